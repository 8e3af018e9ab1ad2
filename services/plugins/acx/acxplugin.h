// services/plugins/acx/acxplugin.h — the customer action plug-in AcxPlugin:
// what its five commands share. One call of an entry point is one Command:
// the library it logged in to, the request's document, the status window and
// the logging settings of the running command, the control file beside the
// module and the library operations the commands run. Inside the module only.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "platform/types.h"
#include "services/plugins/xmlcommon/xmlcommon.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace acx {

using xmlplg::Record;

// ---- Status texts ------------------------------------------------------------------------

// Ids of the plug-in's own string table.
enum TextId : UINT {
    kExportHeadline = 1000,
    kReadingProfile = 1001,
    kWritingProfile = 1002,
    kCheckingFilter = 1003,
    kReadingExportControls = 1004,
    kReadingExportClass = 1005,
    kReadingAttributeMap = 1006,
    kProcessingClass = 1007,
    kProcessingState = 1008,
    kProcessingAction = 1009,
    kClassNotDefined = 1011,
    kStateNotDefined = 1012,
    kActionNotDefined = 1013,
    kAttributeMapCount = 1014,
    kGeneratingActionFile = 1015,
    kCopyingItemFile = 1016,
    kProcessingDelete = 1017,
    kUpdatingProperty = 1018,
    kUpdatingValue = 1019,
    kProcessingUpdates = 1020,
    kProcessingDocId = 1021,
    kImportHeadline = 1050,
    kReadingImportControls = 1051,
    kExecutingApplication = 1052,
    kExecutingCommandLine = 1053,
    kDocumentsReady = 1054,
    kVerifyingDocument = 1055,
    kQueryingChildren = 1056,
    kIncludingFiles = 1058,
    kIncludingProperties = 1059,
    kProcessingChildren = 1060,
    kProcessingChildId = 1061,
    kProcessingChildClass = 1062,
    kWritingKey = 1063,
    kExecutionComplete = 1064,
    kRegenerateHeadline = 1065,
    kReadingRegenerateControls = 1066,
    kPublishHeadline = 1085,
    kReadingPublishControls = 1086,
    kPublishComplete = 1087,
    kReportHeadline = 1100,
    kReadingReportControls = 1101,
    kProcessingChildType = 1102,
    kChildTypeIdentified = 1103,
    kRemovingLink = 1104,
    kKeepingLink = 1105,
    kAddingInstance = 1106,
    kAddingLink = 1107,
    kAddingChildClass = 1108,
    kLibraryErrorText = 2001,
    kLoginFailed = 2002,
    kNoControlFile = 2003,
    kNoClassProperty = 2004,
    kNoStateProperty = 2005,
    kProfileUnreadable = 2006,
    kNoAttributeMaps = 2007,
    kActionFileExists = 2008,
    kItemFileNotRemoved = 2009,
    kItemFileNotCopied = 2010,
    kClassCfgUnreadable = 2011,
    kItemTypeUnreadable = 2012,
    kProgramNotRun = 2050,
    kLoaderNotReady = 2051,
    kCsvNotFound = 2052,
    kItemNotWritten = 2053,
    kRequestUnreadable = 2054,
    kFilesNotCopied = 2055,
    kNoClassValue = 3000,
    kNoStateValue = 3001,
    kUpdateNotAllowed = 40600,
};

// The version the headlines show.
inline constexpr int kVersion[4] = {8, 3, 0, 61};

// ---- Logging settings and the control file ----------------------------------------------------

struct LogSettings {
    std::string file;          // empty: no log file
    bool errors = false;       // error texts go to the log file too
    bool verbose = false;      // progress texts go to the log file too
    LONG limitKB = 100;
};

inline constexpr const char* kControlFileName = "AcxPlugin.ini";
inline constexpr const char* kDefaultActionFileExt = ".ecmdata";
inline constexpr std::size_t kActionFileExtChars = 32;
inline constexpr std::size_t kPublishActionFileExtChars = 35;
inline constexpr DWORD kProgramLimitSecs = 2000;
inline constexpr DWORD kLoaderLimitSecs = 10000;

// A flag of the control file: "Yes", "True" or "1" in any case.
bool isOn(std::string_view value);
// An extension with its leading dot, cut to the given length; the default
// for an empty one.
std::string actionFileExtension(std::string_view value, std::size_t maxChars);
// A folder path ending with a separator.
std::string withSeparator(std::string folder);
// The text with every backslash doubled, cut to 260 characters.
std::string doubledBackslashes(std::string_view text);

// The keys that the Controls sections of regenerate, publish and report share.
struct OutputControls {
    std::string outputDir;       // with its separator, made when missing
    std::string extension;
    std::string application;
    std::string arguments;
    DWORD limitSecs = kProgramLimitSecs;
};

// ---- One call of an entry point --------------------------------------------------------------

// What an entry point reads of its request.
enum class RequestKind { kLifecycle, kProcess };

class Command {
public:
    explicit Command(std::string requestIni);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Status texts (see the string table): a progress text at its level, an
    // error text at level 3. Arguments as the text's printf conversions.
    void progress(int level, UINT id, ...);
    void error(UINT id, ...);
    // The error text of a failed library command, posted as 2001.
    void libraryError(const VyxErrorBlock& error);

    // The entry steps: the status window, the headline, the login, the
    // request and (when asked) its first document id and the library
    // server object. False when the command cannot run; result() then
    // holds what the entry point returns.
    bool begin(UINT headline, RequestKind kind, bool needsDocId, bool activate);
    LONG& result() { return result_; }

    // ---- The control file ----
    const std::string& controlFile() const { return controlFile_; }
    bool controlFileExists() const;
    // False, with 2003 posted, when the control file does not exist.
    bool requireControlFile();
    // The section <prefix><n> whose Name is the class (ignoring case),
    // n = 1, 2 ... up to the first without a Name; empty when none is.
    // beforeEach runs before each section is read.
    std::string classSection(const std::string& prefix, const std::string& cls, std::size_t nameChars,
                             const std::function<void()>& beforeEach = {}) const;
    // A value of the control file; empty when missing.
    std::string setting(const std::string& section, const std::string& key) const;
    bool flag(const std::string& section, const std::string& key) const { return isOn(setting(section, key)); }
    // Reads LogFile, LogErrors, LogVerbose and LogFileMaxSizeInK.
    void readLogSettings(const std::string& section);
    void setLogSettings(const LogSettings& settings) { log_ = settings; }
    // The keys of the Controls sections of regenerate, publish and report.
    OutputControls readOutputControls(const std::string& section, std::size_t extensionChars);
    // A folder for output: the separator added and the folders made.
    static std::string prepareFolder(std::string folder);

    // ---- What the request gave ----
    ClientLib* lib() { return lib_.get(); }
    LONG libType() const;
    DocId& docId() { return docId_; }
    DmObj* request() { return request_; }
    const std::string& requestIni() const { return requestIni_; }
    const std::string& workingDir() const { return workingDir_; }
    const std::string& window() const { return window_; }

    // ---- Action files ----
    // Names a new file in the folder: the folder, a sequence number and the
    // extension; the file is made empty so that no other call takes the
    // name. nullopt (2008 posted) when no name could be had.
    struct ActionFile {
        std::string path;
        std::string sequence;
    };
    std::optional<ActionFile> nameActionFile(const std::string& folder, const std::string& extension);
    // Writes "ControlData" of an action file.
    void writeControlData(const std::string& file, LONG items);
    // Writes item data section n. E_FAIL without a profile.
    HRESULT writeItemData(const std::string& file, const Record* profile, DocId* id, const std::string& itemFile,
                          LONG n);
    // One key of an action file (posted as 1063 when errors are logged).
    void writeKey(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

    // Runs the program with the arguments; waits at most limitSecs, then
    // ends it. 0 once it ran to its end; else the failure, 2050 posted with
    // the command line shown.
    DWORD runProgram(const std::string& application, const std::vector<std::string>& arguments,
                     const std::string& argumentText, DWORD limitSecs);
    // The program of a Controls section on an action file: its configured
    // arguments, then the file's path, announced with 1052 and 1053.
    DWORD runOutputProgram(const OutputControls& controls, const std::string& actionFile);

    // ---- Library operations ----
    // The library configuration (cache first, then the library).
    bool readLibraryConfig(LibCfgProperties& properties);
    // A configuration object of a kind and name, cache first.
    HRESULT readConfig(Record& object, LONG kind, const std::string& name);
    HRESULT readProfile(Record& profile, const DocId& id);
    HRESULT updateProfile(Record& profile, const DocId& id);
    // An item's class or state: the document id's value, trimmed, or the
    // value of the profile attribute named by the property.
    std::string classOrState(const char* idField, std::size_t size, const Record& profile,
                             const char* property);

    // The compound-document children of an item, those with an empty id
    // dropped.
    struct Child {
        CpDoc* node = nullptr;   // owned by the children list
        std::string localPath;
    };
    struct Children {
        explicit Children(LONG libType);
        ~Children();
        Children(const Children&) = delete;
        Children& operator=(const Children&) = delete;
        Record root;
        std::string localPath;      // of the root's own file, once copied
        std::vector<Child> items;
    };
    HRESULT readChildren(Children& children, const DocId& id);
    // Copies the files of the item and its children into the folder.
    HRESULT copyFiles(Children& children, const DocId& id, const std::string& folder);
    // A new item made from a library document with the profile; its id
    // comes back even after a failure.
    HRESULT newItemFromLibrary(DocId& made, const DocId& source, Record& profile);
    // The link command (16) on a node: operation 1 adds the link, 2 ends it.
    HRESULT linkCommand(LONG operation, const CpDoc& node, const DocId& reportItem);

private:
    void post(int level, UINT id, bool isError, va_list arguments);
    void appendToLog(const std::string& text);

    std::string requestIni_;
    std::string controlFile_;
    std::string window_;
    std::string workingDir_;
    LogSettings log_;
    std::unique_ptr<ClientLib> lib_;
    DmObj* request_ = nullptr;
    DocId docId_{};
    bool activated_ = false;
    bool loggedIn_ = false;
    LONG result_ = -1;
};

// The text cut to at most chars characters.
std::string cutText(std::string text, std::size_t chars);
// A text with leading and trailing white space removed.
std::string trimmed(std::string_view text);
// A document id's item id and version.
std::string itemIdOf(const DocId& id);
std::string versionOf(const DocId& id);

} // namespace acx
