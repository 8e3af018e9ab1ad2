// client/commands/macrocmd.h — the application-integration operations: the
// fields of the operation record and its document entries, the steps the
// operations share, and the dialogs they show. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "client/commands/doclistpane.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// ---- Exports of the operations ---------------------------------------------------

QAN_EXPORT_C int vyxmacrocmd_appIntOpProcess(AppIntOperation* operation);
QAN_EXPORT_C LONG vyxmacrocmd_opIdToCmdId(LONG opId);
QAN_EXPORT_C int vyxmacrocmd_desktopIsRunning();
QAN_EXPORT_C int vyxmacrocmd_desktopStart(HWND parent);
QAN_EXPORT_C int vyxmacrocmd_desktopWaitForLogin(LONG reserved, LONG seconds, BOOL show);
QAN_EXPORT_C int vyxmacrocmd_desktopGetWindow(HWND* window);
QAN_EXPORT_C int vyxmacrocmd_desktopOpenPage(const char* page, BOOL wait, DWORD milliseconds);
QAN_EXPORT_C int vyxmacrocmd_appintegrationGetCfg(DmObj* appIntCfg, const char* fileSpec, const char* library,
                                                  LONG appType);
QAN_EXPORT_C int vyxmacrocmd_desktopGetDocList(utlVyxList* documents);
// The links of the application-integration configuration of the library
// and type to profile-update configurations (kind 6), into the list.
QAN_EXPORT_C int vyxmacrocmd_propertyexchangeGetListByLibraryAndAppType(utlVyxList* list, const char* library,
                                                                       LONG appType);
// The profile-update configuration of that name; failures are shown.
QAN_EXPORT_C int vyxmacrocmd_propertyexchangeGetCfg(DmObj* cfg, const char* library, const char* cfgName);
// Shows an 860-byte error record of the library (the current one when
// none is named) in the client error dialog; the library read's result.
QAN_EXPORT_C int vyxmacrocmd_DisplayError(const void* errorRecord, const char* library, LONG value);
// Files a document of the library (the desktop's current one when none is
// named) in the folder of that path, its levels parted by '>' and made
// where they do not exist yet; 0, or the library's error.
QAN_EXPORT_C int vyxmacrocmd_fileIntoFolderPath(const char* library, const DocId* document, const char* path,
                                                HWND parent);
// Whether the person logged in to the library (the desktop's current one
// when none is named) may add a document there at all: one of its classes
// is offered for an add (as the class selection offers them). When none is,
// the reason is shown over the window and E_ACCESSDENIED returned; a
// library or class list that cannot be read refuses nothing (the add then
// says what failed).
QAN_EXPORT_C int vyxmacrocmd_libraryTakesAdds(const char* library, HWND parent);
QAN_EXPORT_C int vyxmacrocmd_writePointerFile(char* path, const char* folder, const utlVyxList* docIds, HWND parent,
                                              ClientLib* lib);

// The view commands (42, 233), the end of a view, the lifecycle map (51)
// and the work assignments (60).
QAN_EXPORT_C HRESULT vyxviewcmd_cmdView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxviewcmd_cmdProcessVyxView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxviewcmd_cmdDocumentView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxviewcmd_cmdViewExit(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxwfmapcmd_cmdLifeCycleView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxwfmapcmd_cmdWorkAssignments(DmCmd* cmd, HWND window, ClientLib* lib);

namespace clcmd {

// ---- The operation record (6656 bytes) ---------------------------------------------

namespace appint {
inline constexpr std::size_t kOpId = 0;
inline constexpr std::size_t kCallerFlags = 4;
inline constexpr std::size_t kResult = 8;
inline constexpr std::size_t kParent = 12;
inline constexpr std::size_t kAppType = 280;
inline constexpr std::size_t kLibraryName = 300;       // char[65]
inline constexpr std::size_t kOpFlags = 368;
inline constexpr std::size_t kFileSpec = 372;          // char[261]
inline constexpr std::size_t kTargetDir = 633;         // char[259]
inline constexpr std::size_t kAddReason = 892;
inline constexpr std::size_t kAddOption = 896;
inline constexpr std::size_t kMaxDocs = 900;
inline constexpr std::size_t kCommandBlock = 484;      // operation 21: id, then two texts
inline constexpr std::size_t kCommandText1 = 488;      // char[65]
inline constexpr std::size_t kCommandText2 = 553;      // char[67]
inline constexpr std::size_t kTrackFile = 368;         // operations 20 and 45: char[261]
inline constexpr std::size_t kTrackKey = 629;          // char[257]
inline constexpr std::size_t kTrackValue = 886;        // char[513]
inline constexpr std::size_t kSelectedLibrary = 368;   // operation 23: char[65]
inline constexpr std::size_t kFileKind = 368;          // operation 26: 1 = pointer file, path at kFileSpec
inline constexpr std::size_t kAddFiles = 640;          // operation 43
inline constexpr std::size_t kLibraryNameSize = 65;
inline constexpr std::size_t kTargetDirSize = 259;
inline constexpr std::size_t kTrackKeySize = 257;
inline constexpr std::size_t kTrackValueSize = 513;

// Bits of dwCallerFlags and dwOpFlags.
inline constexpr DWORD kCallerDocumentsGiven = 0x2;
inline constexpr DWORD kOpQuiet = 0x02;
inline constexpr DWORD kOpSelectOption4 = 0x04;
inline constexpr DWORD kOpSelectWhenNone = 0x08;
inline constexpr DWORD kOpCheckinOptions = 0x10;
inline constexpr DWORD kOpAskCopy = 0x20;
inline constexpr DWORD kOpPointerFile = 0x40;
inline constexpr DWORD kOpItemKindMask = 0xF;

// Selection results in lResult.
inline constexpr LONG kSelectionCancelled = 2;
inline constexpr LONG kSelectionLocalFiles = 4;

inline constexpr LONG kAppTypeWordProcessor = 4;
inline constexpr LONG kAppTypePresentation = 6;
inline constexpr LONG kAppTypeOutlook = 7;
inline constexpr LONG kAppTypeGroupware = 10;

// ---- A document entry (1800 bytes) ------------------------------------------------------
inline constexpr std::size_t kDocFileName = 905;    // char[282]
inline constexpr std::size_t kDocFileNameSize = 282;
inline constexpr std::size_t kDocFileSpec = 1187;   // char[261]
inline constexpr std::size_t kDocLibrary = 1705;    // char[65]
inline constexpr std::size_t kDocFileSize = 1772;
inline constexpr std::size_t kDocFileDate = 1780;
} // namespace appint

inline LONG opWord(const AppIntOperation* op, std::size_t offset) noexcept
{
    return static_cast<LONG>(wordAt(op, offset));
}
inline std::string opText(const AppIntOperation* op, std::size_t offset, std::size_t size)
{
    return fieldText(op, offset, size);
}
inline AppIntDoc* entryAt(AppIntOperation* op, DWORD i) noexcept
{
    return i < op->documents.dwNumInList ? static_cast<AppIntDoc*>(op->documents.pArray.get()) + i : nullptr;
}
inline DocId* entryDocId(AppIntDoc* entry) noexcept { return reinterpret_cast<DocId*>(entry->docId); }
inline std::string entryFile(const AppIntDoc* entry) { return fieldText(entry, appint::kDocFileSpec, kPathSize); }
inline std::string entryLibrary(const AppIntDoc* entry)
{
    return fieldText(entry, appint::kDocLibrary, appint::kLibraryNameSize);
}
bool hasDocumentId(const DocId* id) noexcept;

// A document-id list for the scope.
struct IdList {
    utlVyxList list{};
    IdList() = default;
    explicit IdList(const DocId* id) { vyxdmobj_DocIdListAddObject(&list, id); }
    ~IdList() { vyxdmobj_DocIdListFree(&list); }
    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;
};

// The window an operation's dialogs belong to.
HWND operationParent(const AppIntOperation* op) noexcept;

// The integration's replacement of the thread's message filter is in place.
bool messageFilterReplaced() noexcept;

// Fills an entry from the tracking record of its local file: document id,
// library, size and date. The tracked operation (0 when untracked).
LONG entryFromTracking(AppIntDoc* entry);
// Before an entry of a loop: messages pumped, its child list emptied and its
// local file's tracking record read into it.
void startEntry(AppIntDoc* entry);
// The markup files recorded for the entry's local file become its children.
void attachRecordedMarkups(AppIntDoc* entry);

// The library record an operation's loop holds, read again from the desktop
// whenever an entry names another library.
class OperationLibrary {
public:
    OperationLibrary();
    ~OperationLibrary();
    OperationLibrary(const OperationLibrary&) = delete;
    OperationLibrary& operator=(const OperationLibrary&) = delete;
    // Reads the library (empty name: the desktop's current one) unless it is
    // the one held; with logIn a library without a session is logged in and
    // handed back to the desktop.
    HRESULT change(const std::string& name, bool logIn, HWND window);
    ClientLib* get() const noexcept { return lib_.get(); }
    bool held() const noexcept { return held_; }

private:
    void release();
    std::unique_ptr<ClientLib> lib_;
    std::string name_;
    bool held_ = false;
};

// Logs the library in when its session is closed, and hands it back to the
// desktop after a login.
HRESULT logInWhenNeeded(ClientLib* lib, HWND window);

// The options of every command an integration runs.
void setIntegrationOptions(DmCmd* cmd, bool perDocument);

// Reads the document of an entry from the library: its class and state into
// the entry's id, its check-out state, and the profile (kind 73) filled,
// which the caller owns when profile is given. dataRead, when given, tells
// whether the library gave the document's data (a failure after it is the
// check-out state's).
HRESULT readCurrentData(AppIntDoc* entry, DmObj* profile, HWND window, ClientLib* lib, bool* dataRead = nullptr);

// A command of a return (check in 10, cancel check-out 8, update 50,
// properties 30) for one document through the command table, compound mode 7.
HRESULT runReturnCommand(LONG cmdId, DmCmd* cmd, const DocId* docId, HWND window, ClientLib* lib);

// The local copy of a checked-out document coming back: checked in, or
// what the check-in options dialog chooses when offered and the action
// configuration in the command asks for it. *returned when a command ran.
struct CheckedOutCopy {
    const DocId* docId;
    std::string file;
    LONG size;
    LONG date;
    DmObj* profile;
};
HRESULT returnCheckedOutCopy(DmCmd* cmd, const CheckedOutCopy& copy, bool offerOptions, HWND window, ClientLib* lib,
                             bool* returned);

// The operations of the other groups.
int opRunCommand(AppIntOperation* op, const BYTE* commandBlock, LONG cmdId);
int opFetchAsPointerFile(AppIntOperation* op);
int opGetTrackingValue(AppIntOperation* op);
int opSetTrackingValue(AppIntOperation* op);
int opSelectLibrary(AppIntOperation* op);
int opOpenPointerFile(AppIntOperation* op);
int opGetProfiles(AppIntOperation* op);
int opMultiFileOpen(AppIntOperation* op);
int opCompoundDocument(AppIntOperation* op);
int opPlugin(AppIntOperation* op);
// The selection of the fetch and of operation 42.
int selectDocuments(AppIntOperation* op, bool fromFetch);
// Step 1 and 2 of every fetch: the documents to fetch, or the result to
// return at once (set in *done).
int fetchSelection(AppIntOperation* op, bool* done);

// The clock of the desktop start and the login wait: milliseconds now, and
// a wait that keeps the thread's messages moving. Tests give their own; an
// empty clock puts the real one back.
struct DesktopClock {
    std::function<std::uint64_t()> now;
    std::function<void(DWORD)> wait;
};
void setDesktopClock(DesktopClock clock);

// A path from outside names a file in the user's own folders (home, the
// temporary folder, the data home): absolute, without "..".
bool isUserFile(const std::string& path);

// The end of a view: the local copy of the command's +2972 and its folder.
HRESULT viewExit(const DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib);

// A document's content downloaded into the folder (which the user may
// change when the file is there already): the local path into +2972.
struct CopyTransfer {
    LONG cmdId;         // the command on whose behalf the transfer runs
    UINT statusText;
    bool keepLocal;     // an existing local file is not replaced
};
HRESULT downloadCopy(const DocId* docId, DmCmd* cmd, const CopyTransfer& transfer, const DmObj* client,
                     std::string* folder, HWND window, ClientLib* lib);
// The working folder (+3233) of a download when the command has none: the
// user's preferences or a question by the options word (+3840), else the
// command's default folder (+3844), else the client configuration's folder
// at clientFolder; remembered as the command's last folder.
HRESULT resolveWorkingFolder(DmCmd* cmd, LONG cmdId, const DmObj* client, std::size_t clientFolder, HWND window,
                             ClientLib* lib);

// ---- Dialogs ------------------------------------------------------------------------------

inline constexpr UINT kDesktopStartDialog = 11000;
inline constexpr UINT kCmdChooseDialog = 11100;
inline constexpr int kCmdChooseList = 11101;
inline constexpr UINT kCmdChooseColumnText = 11100;
inline constexpr UINT kCheckoutOrCopyDialog = 11200;
inline constexpr int kCheckoutOrCopyYes = 11201;
inline constexpr int kCheckoutOrCopyNo = 11202;
inline constexpr UINT kPtrFileDocsDialog = 11300;
inline constexpr int kPtrFileDocsList = 11301;
inline constexpr int kPtrFileDocsView = 11302;
inline constexpr std::size_t kClientDocumentMenu = 959;   // client configuration: the document popup menu

// Command ids the chooser may list.
inline constexpr LONG kChooserHighestId = 72;

class CmdChooseDialog : public plat::Dialog {
public:
    CmdChooseDialog(LONG libType, bool withoutDocuments, bool onDocuments);
    LONG chosen = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    LONG libType_;
    bool withoutDocuments_;
    bool onDocuments_;
};

class CheckoutOrCopyDialog : public plat::Dialog {
public:
    CheckoutOrCopyDialog();
    bool copy = false;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
};


class PtrFileDocsDialog : public plat::Dialog {
public:
    PtrFileDocsDialog(const utlVyxList* docIds, ClientLib* lib);
    int viewed = 0;
    DocListPane& list() { return list_; }

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onContextMenu(int x, int y) override;

private:
    void popupMenu(int x, int y);

    const utlVyxList* docIds_;
    ClientLib* lib_;
    DocListPane list_;
    std::string menuName_, user_, group_, libraryName_;
};

inline constexpr UINT kWorkAssignmentDialog = 1400;
inline constexpr int kWorkAssignmentDisplay = 1401;
inline constexpr int kWorkAssignmentUsers = 1403;

class WorkAssignmentDialog : public plat::Dialog {
public:
    explicit WorkAssignmentDialog(ClientLib* lib);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    ClientLib* lib_;
};

class DesktopStartDialog : public plat::Dialog {
public:
    DesktopStartDialog();

protected:
    bool onInitDialog() override;
};

} // namespace clcmd
