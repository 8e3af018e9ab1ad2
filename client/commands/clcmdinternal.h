// client/commands/clcmdinternal.h — what the modules of the client command
// library share: the trace log, the language library, field access to the
// raw records, the command flags and the command table. Internal to QanClCmd.
#pragma once

#include "client/commands/vyxclcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "interfaces/vyxdmsresults.h"
#include "platform/imagelist.h"
#include "platform/msgformat.h"
#include "platform/tracelog.h"
#include "platform/window.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace clcmd {

QanTraceLog& trace() noexcept;

// The language library that holds the module's texts and templates; empty
// when it is not loaded.
plat::ModuleHandle resources() noexcept;
// A string of the language library with its inserts; empty when missing.
std::string rscText(UINT id, std::initializer_list<plat::MessageInsert> inserts = {});

// The pictures the document list view draws with, made from the language
// library at start-up (empty handles without one): the sort arrows of its
// header (bitmaps 105 and 106), the row state images (13 pixels wide, from
// bitmap 9000) and the node icons (16 wide, from bitmap 9001).
struct ListViewImages {
    plat::BitmapHandle ascending;
    plat::BitmapHandle descending;
    plat::ImageListHandle states;
    plat::ImageListHandle nodes;
};
const ListViewImages& listViewImages() noexcept;

// The window to own a dialog: the given one, else the active window.
HWND ownerOr(HWND window) noexcept;

// ---- Raw fields of records that cross processes byte for byte ----------------

inline DWORD wordAt(const void* record, std::size_t offset) noexcept
{
    DWORD value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
inline void setWordAt(void* record, std::size_t offset, DWORD value) noexcept
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
inline char* textAt(void* record, std::size_t offset) noexcept
{
    return reinterpret_cast<char*>(record) + offset;
}
inline const char* textAt(const void* record, std::size_t offset) noexcept
{
    return reinterpret_cast<const char*>(record) + offset;
}
// A text field read up to its terminator, never past its size.
std::string fieldText(const void* record, std::size_t offset, std::size_t size);
// Copies text into a field of size bytes, cut to fit and terminated.
void setFieldText(void* record, std::size_t offset, std::size_t size, std::string_view text) noexcept;

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept;

// ---- Document ids ----------------------------------------------------------------------

// True when the two ids name one document of one library.
inline bool sameDocument(const DocId& a, const DocId& b) noexcept { return vyxdmobj_DocIdsAreSame(&a, &b) != 0; }

inline constexpr std::size_t kPathSize = 261;
// The view folder of the client configuration (char[256]).
inline constexpr std::size_t kClientViewFolder = 1364;
inline constexpr std::size_t kPasswordFieldSize = 145;   // an encrypted password as hex text
inline constexpr std::size_t kDocClass = 69;       // DocId: the document's class, char[65]
inline constexpr std::size_t kDocState = 134;      // DocId: its lifecycle state, char[65]
inline constexpr std::size_t kDocSettings = 460;   // DocId: settings word
inline constexpr std::size_t kDocStatus = 464;     // DocId: the command's result for the document

// ---- The command record -------------------------------------------------------

inline constexpr std::size_t kCmdFlags = 504;
inline constexpr std::size_t kCmdArgument1 = 703;
inline constexpr std::size_t kCmdArgument2 = 768;
inline constexpr std::size_t kCmdArgumentSize = 65;
inline constexpr std::size_t kCmdDocsPerBatch = 836;
inline constexpr std::size_t kCmdActionHeader = 840;      // 424 bytes
inline constexpr std::size_t kCmdActionFlags = 1264;      // 4 bytes
inline constexpr std::size_t kCmdActionBody = 1268;       // 975 bytes
inline constexpr std::size_t kCmdActionOptions = 2244;    // 12 bytes
inline constexpr std::size_t kCmdContextMenu = 2256;      // char[72]
inline constexpr std::size_t kCmdDocArea = 2328;          // up to 3815
inline constexpr std::size_t kCmdDocAreaEnd = 3816;
inline constexpr std::size_t kCmdData1 = 3828;
inline constexpr std::size_t kCmdData2 = 3832;
inline constexpr std::size_t kCmdData3 = 3836;
// The view-data command (210): the name of the saved view its rows are read
// in, and the search view they are read in. A search view whose own name is
// the fixed view's is taken as it is (a list's columns of its own, saved
// nowhere); any other is filled from the saved view of that name first.
inline constexpr std::size_t kCmdViewDataViewName = kCmdData1;          // char[65]
inline constexpr std::size_t kCmdViewDataSearchView = 3896;             // viewsettings::kSize bytes
inline constexpr std::size_t kCmdViewDataSearchViewName = kCmdViewDataSearchView + viewsettings::kName;
static_assert(kCmdViewDataSearchViewName == 4156);
static_assert(kCmdViewDataSearchView + viewsettings::kSize <= offsetof(DmCmd, errorDesc));
// The relations command (228): the relations asked for, and the search view
// of the rows it gives.
inline constexpr std::size_t kCmdRelationsWanted = kCmdData1;           // DWORD
inline constexpr std::size_t kCmdRelationsSearchView = kCmdData2;       // viewsettings::kSize bytes
static_assert(kCmdRelationsSearchView + viewsettings::kSize <= offsetof(DmCmd, errorDesc));
inline constexpr const char* kFixedViewName = "<Fixed View>";
inline constexpr std::size_t kCmdOptionsBlock = 3840;     // 260 bytes
inline constexpr std::size_t kCmdDefaultFolder = 3844;
inline constexpr std::size_t kCmdDropItems = 4612;
inline constexpr std::size_t kCmdErrorCode = 10556;

namespace flag {
inline constexpr DWORD kPerDocument = 0x1;
inline constexpr DWORD kWholeList = 0x2;
inline constexpr DWORD kHandBackLibrary = 0x4;
inline constexpr DWORD kAfterCommand = 0x8;
inline constexpr DWORD kRefresh = 0x10;
inline constexpr DWORD kInteractive = 0x20;
inline constexpr DWORD kFromMenu = 0x40;
inline constexpr DWORD kValidate = 0x80;
inline constexpr DWORD kLibraryOption1 = 0x100;
inline constexpr DWORD kLibraryOption2 = 0x200;
inline constexpr DWORD kLibraryOption3 = 0x400;
inline constexpr DWORD kStatusWindow = 0x800;
inline constexpr DWORD kShowErrors = 0x1000;
inline constexpr DWORD kSilent = 0x2000;
} // namespace flag

inline DWORD cmdFlags(const DmCmd* cmd) noexcept { return wordAt(cmd, kCmdFlags); }
inline void setCmdFlags(DmCmd* cmd, DWORD set, DWORD clear = 0) noexcept
{
    setWordAt(cmd, kCmdFlags, (cmdFlags(cmd) & ~clear) | set);
}
inline void assignCmdFlag(DmCmd* cmd, DWORD bit, bool on) noexcept
{
    on ? setCmdFlags(cmd, bit) : setCmdFlags(cmd, 0, bit);
}
inline bool isInteractive(const DmCmd* cmd) noexcept { return (cmdFlags(cmd) & flag::kInteractive) != 0; }

// A fresh command record (kind 76) of the library's type, freed at the end
// of the scope; null when it cannot be made.
class CommandRecord {
public:
    explicit CommandRecord(LONG libType, LONG cmdId = 0) noexcept;
    ~CommandRecord();
    CommandRecord(const CommandRecord&) = delete;
    CommandRecord& operator=(const CommandRecord&) = delete;
    DmCmd* get() const noexcept { return reinterpret_cast<DmCmd*>(object_); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    DmObj* object_ = nullptr;
};

// A configuration object of a kind, allocated for the scope.
class ObjectRecord {
public:
    ObjectRecord(LONG libType, LONG kind) noexcept;
    ~ObjectRecord();
    ObjectRecord(const ObjectRecord&) = delete;
    ObjectRecord& operator=(const ObjectRecord&) = delete;
    DmObj* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    DmObj* object_ = nullptr;
};

// ---- Library records ------------------------------------------------------------

// The three keys of every cache read.
struct CacheKeys {
    const char* library;
    const char* cacheMachine;
    const char* soapUrl;
};
CacheKeys cacheKeys(const ClientLib* lib) noexcept;
// The session's user and group, each cut to chars characters.
void sessionUserAndGroup(const ClientLib* lib, std::size_t chars, std::string& user, std::string& group);
inline bool isLoggedIn(const ClientLib* lib) noexcept { return lib->session.lLoggedIn == 1; }
// The library's type; a session that was logged out keeps it in the login settings.
inline LONG libraryType(const ClientLib* lib) noexcept
{
    return lib->session.hdr.libType ? lib->session.hdr.libType : lib->login.hdr.libType;
}

// The temporary login command that the processor and the library selection
// run before a command: options 6, or 7 when the library does not log in by
// itself.
HRESULT loginBeforeCommand(HWND window, ClientLib* lib);

// The library's start-up after every login and its close at every logout.
QAN_EXPORT_C HRESULT vyxstartupcmd_cmdStartupLibrary(ClientLib* lib, HWND window);
QAN_EXPORT_C HRESULT vyxstartupcmd_cmdCloseLibrary(ClientLib* lib, HWND window);
QAN_EXPORT_C HRESULT vyxstartupcmd_cmdLibraryScheduledPurge(HWND window, ClientLib* lib);

// A document id as a caller outside the desktop may hand it over: a bare id
// without its file name or, with `checkedOutToo`, one marked checked out (a
// mark that may be stale). The document's profile is then read into it: the
// file name and state words as the library has them now, with the checks the
// command id asks of that state (messages when showMessages), under the
// status line `statusText`; the read's answer is returned. S_OK without
// reading when the id already holds what the command needs; `read` (may be
// null) tells whether it was read. An id marked profile-only has no file
// name to miss, so copy and view leave it as it is.
HRESULT refreshDocumentId(DocId* docId, LONG cmdId, UINT statusText, bool checkedOutToo, bool showMessages,
                          HWND window, ClientLib* lib, LONG* statusOpened = nullptr, bool* read = nullptr);

// Reads the action configuration of the class for the command id (the
// session's user and group) into the command's action fields; false when it
// cannot be read.
bool copyActionConfiguration(DmCmd* cmd, const char* className, LONG cmdId, const ClientLib* lib);

// The desktop of another process, reached by name through its dispatch
// object (one reference, held by the adapter).
IVyxDmsDesktop* desktopOverDispatch(plat::IDispatch* target);

// What the person knows a document by in the commands' result lists: its
// file name, else the library's id of it.
std::string documentName(const DocId& id);

// Adds a row of a command's result list with its cells in column order and
// widens each column to fit its cell (never narrowing one), so that a
// document's name and its status are read whole; the row's index. A cell's
// width is its text's in window's font, or 8 pixels a character where that
// cannot be measured.
int addResultRow(plat::Control* list, const std::vector<std::string>& cells, plat::WindowHandle window = {});

// "doc;txt,pdf" becomes ".doc;.txt;.pdf" (the desktop's selection filter).
std::string normaliseExtensionFilter(std::string_view filter);

// The batched run of vyxutilcmd_multidocProcessDocumentCmd with the status
// texts of a list of one document, a batch of one and a longer batch; the
// start of the last batch sent (may be null).
struct BatchTexts {
    UINT single;
    UINT one;
    UINT range;
};
HRESULT multidocRun(utlVyxList* master, DmCmd* cmd, HWND parent, ClientLib* lib, BatchTexts texts, BOOL showErrors,
                    VyxBatchStep step, void* context, DWORD* processed, DWORD* lastStart);

// ---- The command table ------------------------------------------------------------

// What the switch hands a handler, in the contract's terms.
struct HandlerCall {
    utlVyxList* refresh;    // R, may be null
    utlVyxList* docs;       // D, may be null
    DWORD index;            // i
    DmCmd* cmd;             // C
    VARIANT* extra;         // V
    HWND window;            // H, never empty
    ClientLib* lib;         // L
    DocId* current() const noexcept;
    bool hasDocs() const noexcept { return docs && docs->dwNumInList > 0 && docs->pArray.get(); }
};

using Handler = std::function<HRESULT(const HandlerCall&)>;

// What a command id needs before its handler is called.
enum class Needs { kNothing, kCurrentDocument, kDocuments };

// The handler of a command id (the table's default, E_FAIL, when none).
HRESULT runHandler(LONG cmdId, const HandlerCall& call);
// Replaces the handler of an id for the life of the program, or puts the
// table's own back with an empty handler. Used where a command's own Part
// is served elsewhere, and by tests.
void setHandler(LONG cmdId, Handler handler, Needs needs = Needs::kNothing);

} // namespace clcmd

