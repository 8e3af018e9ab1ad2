// client/loader/loaddef.h — the load definition: what every item of a load
// gets unless its own row says otherwise, its text forms of folder and
// security actions, and its file (".vld", an INI file).
#pragma once

#include "designer/cfgutil/vyxcfgutil.h"

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "platform/types.h"
#include "platform/winerror.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

struct DocPropDef;
struct ProfileAttr;

namespace loader {

inline constexpr int kSecurityEntries = 20;
inline constexpr int kFolderEntries = 10;
inline constexpr int kUniqueProperties = 6;
inline constexpr std::size_t kUniquePropertySize = 40;
inline constexpr int kDefaultWorkers = 5;
inline constexpr int kMostWorkers = 10;

inline constexpr const char* kDefaultDateFormat = "yyyy-MM-dd";
inline constexpr const char* kDefaultTimeFormat = "HH.mm.ss";
inline constexpr const char* kDefaultTimeStampFormat = "yyyy-MM-dd-HH.mm.ss";

// Language strings of the loader (the language library QanRscs).
namespace ids {
inline constexpr UINT kYes = 18290, kNo = 18291;
inline constexpr UINT kTypeGroup = 18292, kTypeUser = 18293, kTypeAccessList = 18294;
inline constexpr UINT kLevelFirst = 18295;   // levels 0 to 4: 18295 to 18299
inline constexpr UINT kDefinitionFilter = 14894, kItemListFilter = 14895, kSaveTitle = 14896;
inline constexpr UINT kLoaderTitle = 14897, kReplaceQuestion = 14898;
inline constexpr UINT kImportTitle = 14899, kImportFilter = 14900;
inline constexpr UINT kOpenFilter = 14901, kOpenTitle = 14902, kOtherLibrary = 14903;
inline constexpr UINT kLogLineWithId = 14904, kLogLine = 14905;
inline constexpr UINT kTemplateUnread = 14916;
} // namespace ids

// A language string of QanRscs (empty when it cannot be loaded).
std::string languageText(UINT id);

// A property definition (kind 2) as the loader reads it.
struct PropertyInfo {
    std::string name;
    std::string displayName;   // the display name, or the name when it has none
    bool hidden = false;
    bool required = false;
    int dataType = 0;          // the repository's data-type code
    bool dated = false;        // its values are dates (and times)
};
// Whether a definition's value is a date, a time or both (repository type 3
// codes 7, 8, 9).
bool isDateTimeType(LONG libType, int dataType);
inline constexpr int kSubTypeDate = 7;
inline constexpr int kSubTypeTime = 8;
// Whether a library's property definition holds dates: on repository type 3
// by its data-type code; on types 1 and 2 by the value type the library
// gives it (its date fields, its date property descriptions).
bool isDatedDefinition(LONG libType, const ::DocPropDef& def);

// The uniqueness checks, as they travel in the add command.
struct UniquenessChecks {
    LONG processMode = 0;   // 0 none, 1 refuse matches, 3 new version of a match
    LONG newVersionProperties = 0;
    LONG newVersionSecurity = 0;
    LONG newVersionFolders = 0;
    LONG newVersionRequests = 0;
    DWORD reserved[2] = {0, 0};
    char property[kUniqueProperties][kUniquePropertySize] = {};
};

struct CpDocSettings {
    LONG processMode = 0;     // 1: extract references and link the items
    LONG notFoundMode = 0;    // 0: fail; 1: warn and skip
    LONG notInListMode = 0;   // 0: fail; 1: add the file as a new row
    LONG resolveMode = 0;     // 0 local, 1 local then library, 2 library, 3 library then local
};

// The profile (kind 73) a definition owns.
class OwnedProfile {
public:
    OwnedProfile() = default;
    ~OwnedProfile() { reset(); }
    OwnedProfile(const OwnedProfile&) = delete;
    OwnedProfile& operator=(const OwnedProfile&) = delete;
    OwnedProfile(OwnedProfile&& other) noexcept : object_(other.object_), copiedFrom_(other.copiedFrom_)
    {
        other.object_ = nullptr;
        other.copiedFrom_ = nullptr;
    }
    OwnedProfile& operator=(OwnedProfile&& other) noexcept;
    // A new blank profile of the type; false when none could be made.
    bool create(LONG libType);
    // A deep copy of source (or nothing for null): the profile its form
    // gives when it is written and read back.
    bool copyOf(const DmObj* source);
    void reset();
    DmObj* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The profile this one was copied from (null when made blank).
    const DmObj* copiedFrom() const { return copiedFrom_; }
    // The attribute's value; empty when it has none or is missing.
    std::string value(const std::string& name) const;
    static std::string valueOf(const ProfileAttr* attr);
    bool has(const std::string& name) const;
    bool set(const std::string& name, const std::string& value);

private:
    DmObj* object_ = nullptr;
    const DmObj* copiedFrom_ = nullptr;
};

// Where the attributes a load asks for by name sit in the profile every
// item's profile is copied from. An item's checks, its cells and the list's
// import ask for the same few dozen names in every item, and each look-up
// by name walks the attribute lists comparing both names of every
// attribute; a copy keeps its source's attributes in the same places, so
// the walk is made once a load, in the source, and an item's attribute is
// then taken from its place. A profile that is no copy of the source, or
// whose lists no longer have the source's length, is not served.
class ProfilePlaces {
public:
    // Resolves the names in source; profiles copied from it are served
    // until clear.
    void build(const OwnedProfile& source, const std::vector<std::string>& names);
    void clear();
    // True when the name's place is known for this profile: attr is then its
    // attribute, or null when the profile has none of that name.
    bool find(const OwnedProfile& profile, const std::string& name, const ProfileAttr** attr) const;

private:
    struct Place {
        int list = -1;        // -1: no attribute answers to the name
        DWORD index = 0;
        char name[65] = {};   // the attribute's own name, checked in the copy
    };
    const DmObj* source_ = nullptr;   // compared, never read: it may go before clear
    LONG libType_ = 0;
    std::vector<std::size_t> lists_;   // offsets of the attribute lists in the record
    std::vector<DWORD> counts_;        // and their lengths in the source
    std::unordered_map<std::string, Place> places_;
};

struct LoadDefinition {
    LoadDefinition() { clearAll(); }

    // Process settings.
    LONG numberThreads = 0;
    LONG generateLogFile = 0;
    LONG useCompression = 0;
    LONG deleteFiles = 0;
    std::string logFile;   // 260

    CpDocSettings cpdoc;
    UniquenessChecks unique;

    std::string dateFormat, timeFormat, timeStampFormat;   // 256 each
    std::string docTemplate;                              // 64
    std::string numberingCfg, numberingProperty;          // 64 each
    LONG rename = 0;
    LONG submitTrigger = 0;
    std::string renditionCfg, printCfg;                   // 64 each

    OwnedProfile profile;
    std::array<CfgSecurityAction, kSecurityEntries> security{};
    std::array<CfgFolderAction, kFolderEntries> folders{};

    // The state of a new window: everything 0 or empty but the formats.
    void clearAll();
    // The state after a login: the defaults of a fresh definition; the
    // formats are kept and the profile left to the caller.
    void resetToDefaults();
    // The workers a run starts.
    int workerCount() const;
};

// ---- Text forms of the actions ---------------------------------------------------------

bool folderActionInUse(const CfgFolderAction& action);
bool securityActionInUse(const CfgSecurityAction& action);
// Empty when the entry has no text form.
std::string folderActionToText(const CfgFolderAction& action);
std::string securityActionToText(const CfgSecurityAction& action, LONG libType);
// E_FAIL (target unchanged) for a text without two ':'.
HRESULT folderActionFromText(CfgFolderAction* action, const std::string& text);
HRESULT securityActionFromText(CfgSecurityAction* action, const std::string& text, LONG libType);

// Splits at the first two ':' (a third ends the third field) and trims each
// field; false when the text has fewer than two ':'.
bool splitActionText(const std::string& text, std::string fields[3]);

// ---- The file --------------------------------------------------------------------------

// What the writer puts in the header and the reader checks against.
struct DefinitionContext {
    std::string libraryName;
    LONG libType = 0;
    std::string author;        // the user of the session
    std::string columnOrder;   // titles joined with ","
    const std::vector<PropertyInfo>* properties = nullptr;
};

// Writes the definition as a whole new file: into a temporary file beside
// the target, which then replaces it, so that a failed write leaves the old
// file as it was and no key of an older definition survives. 0 or E_FAIL.
HRESULT writeDefinitionFile(const std::string& path, const LoadDefinition& definition,
                            const DefinitionContext& context);

// What reading found in the header.
struct DefinitionHeader {
    std::string libraryName;
    LONG libType = 0;
    std::string columnOrder;
    bool otherLibrary = false;
};
// A definition file larger than an INI file may be (platform/profile.h): it
// is refused before it is read.
inline constexpr HRESULT kDefinitionTooLarge = plat::hresultFromWin32(plat::ERROR_FILE_TOO_LARGE);

// Reads the file into the definition; the folder actions only when the file
// was made for the current library. E_FAIL when the file does not exist,
// kDefinitionTooLarge for a file past the limit.
HRESULT readDefinitionFile(const std::string& path, LoadDefinition* definition, const DefinitionContext& context,
                           DefinitionHeader* header);

} // namespace loader
