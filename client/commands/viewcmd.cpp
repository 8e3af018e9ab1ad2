// client/commands/viewcmd.cpp — the end of a view: when the application that
// showed a read-only copy reports that it closed it, the copy goes away with
// its tracking record; a copy that got a folder of its own takes the folder
// with it, after the user may move the markup files left in it elsewhere.

#include "client/commands/macrocmd.h"

#include "interfaces/wfmapexports.h"
#include "core/objects/lists/typedlists.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/file.h"
#include "platform/module.h"

#include "core/objects/files/tracking.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "core/util/filedir.h"
#include "core/util/msg/dmmsg.h"

#include <filesystem>
#include <vector>

using namespace clcmd;
namespace fs = std::filesystem;

namespace {

constexpr UINT kStatusViewExit = 8157;
constexpr UINT kStatusPath = 8140;
constexpr UINT kViewReadingProfile = 8153;
constexpr UINT kKeepMarkupsText = 1329;
constexpr UINT kKeepMarkupsFolderTitle = 1330;
constexpr UINT kQuestionCaption = 2049;

// The markup files recorded for the copy that still exist.
std::vector<std::string> markupFiles(const std::string& copy)
{
    std::vector<std::string> files;
    // Each slot is looked up on its own and a failed lookup skips just that slot, so gaps are
    // allowed: records in slots 0 and 2 with nothing in slot 1 still give two paths, in slot
    // order.
    for (LONG slot = 0; slot < kTrackingMarkupSlots; ++slot) {
        char path[kPathSize] = {};
        DocId markup{}, parent{};
        if (vyxtracking_markupGetByParentFileSpecAndSlotNum(path, sizeof path, nullptr, 0, &markup, &parent, nullptr,
                                                            0, nullptr, nullptr, copy.c_str(), slot) != S_OK)
            continue;
        // The error_code overload does not throw: a path that is missing or cannot be queried
        // counts as no file, and so does a directory.
        std::error_code error;
        if (fs::is_regular_file(path, error))
            files.emplace_back(path);
    }
    return files;
}

// Offers to keep the markups that would go with the copy's folder: moved
// into a folder the user picks (a copy first; the source goes only once the
// copy is there). False when the user wants them kept but chose no folder:
// the folder then stays, so that nothing is lost.
bool offerToMoveMarkups(const std::vector<std::string>& markups, HWND window)
{
    // True tells viewExit that the copy's whole folder may be deleted; with no markups there is
    // nothing to ask about.
    if (markups.empty())
        return true;
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    // Any answer but Yes also gives true, so viewExit then deletes the folder together with the
    // markups still in it.
    if (vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_YESNO | plat::MB_ICONQUESTION, kQuestionCaption,
                                   kKeepMarkupsText, static_cast<int>(markups.size())) != plat::IDYES)
        return true;
    char folder[kPathSize] = {};
    if (vyxdmmsg_dialogsPickDirectory(folder, window, resources(), kKeepMarkupsFolderTitle) != S_OK || !folder[0])
        return false;
    bool allMoved = true;
    for (const std::string& markup : markups) {
        // A file the folder holds under the markup's name (a markup kept from
        // an earlier view, say) stays: the markup takes the next free markup
        // name there, and one that finds none stays where it is.
        char target[kPathSize] = {};
        vyxutil_utlSafeStrcpy(target, sizeof target, (fs::path(folder) / fs::path(markup).filename()).string().c_str());
        if (vyxutil_fileDoesFileExist(target))
            vyxutil_fileMakeRedlineNameUnique(target, 0);
        // copyFile answers 0 on success. With failIfExists, a name that is still taken at this
        // point ends as a failed copy and not as an overwritten file.
        if (plat::copyFile(markup, target, /*failIfExists*/ true) == 0)
            vyxutil_fileDeleteFile(markup.c_str());
        else
            allMoved = false;
    }
    // One failed copy makes the whole answer false. If two of three markups move and the third
    // does not, the folder stays with the third in it, and viewExit deletes just the viewed copy.
    return allMoved;
}

} // namespace

namespace clcmd {

// Ends a view by the path in the command's local-file field; the document id and the library
// session are not used. Failed deletions do not change the result, which is S_OK on each path.
HRESULT viewExit(const DocId* /*docId*/, DmCmd* cmd, HWND window, ClientLib* /*lib*/)
{
    const std::string copy = fieldText(cmd, kDmCmdLocalFile, kPathSize);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusSetText, 0, kStatusViewExit);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusAddLine, 0, kStatusPath, copy.c_str());
    if (copy.empty())
        return S_OK;
    // The list has to be taken before anything is deleted: the lookup goes through the tracking
    // data by the copy's path, and a markup counts just while its file is on disk.
    const std::vector<std::string> markups = markupFiles(copy);
    // The result of this call decides how much is deleted. S_OK stands for a copy in a folder of
    // its own, whose parent folder may go as a whole; for a copy in a shared folder, deleting the
    // parent would take unrelated files with it.
    if (vyxutil_fileAddUniqueDirectoryLock(copy.c_str(), 0) != S_OK) {
        vyxutil_fileDeleteFile(copy.c_str());   // no folder of its own: only the copy goes
    } else {
        if (offerToMoveMarkups(markups, window))
            vyxutil_fileDeleteDirAndAllFiles(fs::path(copy).parent_path().string().c_str());
        else
            vyxutil_fileDeleteFile(copy.c_str());
    }
    // The record goes last, after the files, and also when a markup kept the folder in place.
    vyxtracking_objectDeleteByFileSpec(copy.c_str());
    vyxutilcmd_fileCADFileCleanup(copy.c_str());
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

} // namespace clcmd

// ---- Viewing a document -------------------------------------------------------------------------

namespace {

constexpr UINT kViewCommandName = 1267;
constexpr UINT kViewRefusedCaption = 8135;
constexpr UINT kViewRefusedText = 8136;
constexpr UINT kStatusViewing = 8141;
constexpr UINT kPickViewFolderTitle = 10246;
constexpr DWORD kDocNotViewable = 0x2;             // the document id's settings word
constexpr std::size_t kCmdViewAction = 2252;       // compound mode and view options from the action
constexpr DWORD kViewChooseChildren = 0x40;
constexpr DWORD kViewUniqueFolder = 0x80;
constexpr DWORD kViewCompoundMask = 0x7;
constexpr DWORD kViewSecondChildren = 0x400;
constexpr std::size_t kCmdTransferCmd = 2968;
constexpr std::size_t kCmdKeepLocal = 3756;
constexpr std::size_t kCmdDownload = 3760;
constexpr std::size_t kCmdTransferOption = 3776;
constexpr std::size_t kCmdTransferValue = 3784;
constexpr std::size_t kClientTransferWord = 1352;
constexpr std::size_t kClientTransferValue = 1356;
constexpr std::size_t kClientRecentWord = 6020;
constexpr DWORD kAskForViewFolder = 0x1;
constexpr DWORD kViewFolderFromPreferences = 0x2;
constexpr LONG kViewCmd = 42;
constexpr LONG kViewWithoutOpening = 233;

// Reads the client configuration once, in the constructor, and lends out the tool table from it.
// The table belongs to the record, so use it only while this object lives; it is null when the
// record could not be made.
struct ClientTools {
    ObjectRecord client;
    explicit ClientTools(ClientLib* lib) : client(libraryType(lib), vyxDmObjTypeClientCfg)
    {
        if (client)
            vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib, nullptr);
    }
    const ClientToolEntry* table() const
    {
        return client ? reinterpret_cast<const ClientCfg*>(client.get())->tools : nullptr;
    }
};

} // namespace

namespace clcmd {

// Fetches the document's file into *folder by filling in the command record and running the
// library's document command on it. The folder is both input and output: when the user picks
// another one, *folder changes, and the caller must build the copy's path from the new value.
// Returns E_FAIL when no usable path comes about, else the library command's own result.
HRESULT downloadCopy(const DocId* docId, DmCmd* cmd, const CopyTransfer& transfer, const DmObj* client,
                     std::string* folder, HWND window, ClientLib* lib)
{
    const std::string fileName = fieldText(docId, offsetof(DocId, achFileName), kPathSize);
    char path[kPathSize] = {};
    // Questions need both an interactive command and the silent flag off; a silent interactive
    // command takes the unprompted branch below.
    const bool prompt = isInteractive(cmd) && !(cmdFlags(cmd) & flag::kSilent);
    LbCmdLocalFileSpec spec{path, folder->c_str(), fileName.c_str(), transfer.cmdId, window, prompt ? 1 : 0};
    if (vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec) != S_OK) {
        if (prompt) {
            char other[kPathSize] = {};
            vyxutil_utlSafeStrcpy(other, sizeof other, folder->c_str());
            // The user gets one chance to name another folder. A cancel, or a second folder that
            // fails the check as well, ends the download before anything is transferred.
            if (vyxdmmsg_dialogsPickDirectory(other, window, resources(), kPickViewFolderTitle, fileName.c_str()) != S_OK)
                return E_FAIL;
            *folder = other;
            // The assignment to *folder may have moved its text in memory, so the pointer held in
            // spec must be taken again before the second check.
            spec.folder = folder->c_str();
            if (vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec) != S_OK)
                return E_FAIL;
        } else if (wordAt(cmd, kCmdKeepLocal) == 1) {
            return E_FAIL;
        }
    }
    setFieldText(cmd, kDmCmdLocalFile, kPathSize, path);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusSetText, 0, transfer.statusText);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusAddLine, 0, kStatusPath, path);
    // These words are the transfer's input, so they must be set before the library command runs.
    setWordAt(cmd, kCmdKeepLocal, transfer.keepLocal ? 1 : 0);
    setWordAt(cmd, kCmdTransferCmd, static_cast<DWORD>(transfer.cmdId));
    setWordAt(cmd, kCmdDownload, 1);
    if (client) {
        // Just bit 0 of the client's word is passed on: 0x3 gives 1 and 0x2 gives 0. Without a
        // client record both transfer words keep what the command already held.
        setWordAt(cmd, kCmdTransferOption, wordAt(client, kClientTransferWord) & 0x1);
        setWordAt(cmd, kCmdTransferValue, wordAt(client, kClientTransferValue));
    }
    if (const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1,
                                                         window, lib);
        hr != S_OK)
        return hr;
    // The field is set again after the transfer, from the folder finally used and the document's
    // own file name.
    setFieldText(cmd, kDmCmdLocalFile, kPathSize, (fs::path(*folder) / fileName).string());
    return S_OK;
}

// Settles the folder for a command and stores it in the command's working-folder field. The first
// source that gives one wins: the folder already in the command, the user's preferences or answer,
// the command's default folder, the client configuration's folder (clientFolder is its byte offset
// in that record), and at last a question to the user. Declining a question gives E_FAIL and
// leaves the field as it was.
HRESULT resolveWorkingFolder(DmCmd* cmd, LONG cmdId, const DmObj* client, std::size_t clientFolder, HWND window,
                             ClientLib* lib)
{
    char folder[kPathSize] = {};
    vyxutil_utlSafeStrcpy(folder, sizeof folder, fieldText(cmd, kDmCmdWorkingFolder, kPathSize).c_str());
    const auto ask = [&]() { return vyxutilcmd_inifileGetPathByCmdId(folder, cmdId, window) == S_OK; };
    if (!folder[0]) {
        const DWORD options = wordAt(cmd, kCmdOptionsBlock);
        // Bit 0x1 asks the user; bit 0x2 reads the preferences first, and that call can change
        // askUser as well. With options 0 neither happens and the default folders below are tried.
        LONG askUser = (options & kAskForViewFolder) ? 1 : 0;
        if (options & kViewFolderFromPreferences)
            vyxutilcmd_userprefGetPathByCmdId(folder, &askUser, cmdId, window, lib);
        // The question depends on askUser alone, so it also comes up when the preferences have
        // already filled in a folder.
        if (askUser && !ask())
            return E_FAIL;
    }
    // Reached with an empty folder when no question was wanted and the preferences gave nothing,
    // or when the answer came back empty.
    if (!folder[0]) {
        std::string fallback = fieldText(cmd, kCmdDefaultFolder, kPathSize);
        if (fallback.empty() && client)
            fallback = fieldText(client, clientFolder, 256);
        vyxutil_utlSafeStrcpy(folder, sizeof folder, fallback.c_str());
        if (!folder[0] && !ask())
            return E_FAIL;
    }
    setFieldText(cmd, kDmCmdWorkingFolder, kPathSize, folder);
    // The call takes a writable buffer, so it gets a copy; the folder already stored in the
    // command stays as it is.
    char last[kPathSize] = {};
    vyxutil_utlSafeStrcpy(last, sizeof last, folder);
    vyxutilcmd_inifileGetLastDirectoryByCmdId(last, cmdId, 0);
    return S_OK;
}

} // namespace clcmd

// Makes the read-only copy, tracks it and opens it if asked to. The command's working folder may
// point to a temporary folder in between, so each return goes through restore, which puts the
// caller's folder back and closes the status window. docId, cmd and lib are not checked here;
// vyxviewcmd_cmdView does that.
HRESULT vyxviewcmd_cmdDocumentView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    const std::string keptFolder = fieldText(cmd, kDmCmdWorkingFolder, kPathSize);
    ClientTools tools(lib);
    const auto restore = [&](HRESULT hr) {
        setFieldText(cmd, kDmCmdWorkingFolder, kPathSize, keptFolder);
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
        return hr;
    };
    if (cmdFlags(cmd) & flag::kValidate) {
        if (const HRESULT hr = vyxvalidatecmd_wipcmdValidate(docId, kViewCmd, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1,
                                                             window, lib);
            hr != S_OK)
            return restore(hr);
    }
    // The whole id is copied into the command, after validation and before the download, because
    // the library command is handed the document through the command record.
    std::memcpy(textAt(cmd, kDmCmdDocId), docId, sizeof *docId);
    const DWORD action = wordAt(cmd, kCmdViewAction);
    std::string folder = keptFolder;
    std::string uniqueFolder;
    // The new folder is made from the caller's working folder and takes its place in the command,
    // so that the download goes there.
    if (action & kViewUniqueFolder) {
        char unique[kPathSize] = {};
        if (vyxutil_fileCreateUniqueTempDir(unique, sizeof unique, folder.c_str()) != S_OK)
            return restore(E_FAIL);
        folder = uniqueFolder = unique;
        setFieldText(cmd, kDmCmdWorkingFolder, kPathSize, folder);
    }
    // A view that does not come about leaves no folder of its own behind.
    const auto fail = [&](HRESULT hr) {
        // uniqueFolder keeps the path made above even when downloadCopy has switched folder to one
        // the user picked, so this deletes the temporary folder and not the user's.
        if (!uniqueFolder.empty())
            vyxutil_fileDeleteDirAndAllFiles(uniqueFolder.c_str());
        return restore(hr);
    };
    const std::string fileName = fieldText(docId, offsetof(DocId, achFileName), kPathSize);
    // The third value becomes keepLocal: an action with bit 0x40 set, such as 0xC0, gives false,
    // while 0x80 gives true.
    if (const HRESULT hr = downloadCopy(docId, cmd, {kViewCmd, kStatusViewing, (action & kViewChooseChildren) == 0},
                                        tools.client.get(), &folder, window, lib);
        hr != S_OK)
        return fail(hr);
    // folder is read after the download on purpose, since downloadCopy may have replaced it.
    const std::string copy = (fs::path(folder) / fileName).string();
    setFieldText(cmd, kDmCmdLocalFile, kPathSize, copy);
    if (!uniqueFolder.empty())
        vyxutil_fileAddUniqueDirectoryLock(copy.c_str(), 1);
    // Starts as 1 so that a copy that is not opened here is tracked too. When it is opened, the
    // application decides: one that is not integrated sets 0 and no record is added.
    LONG integrated = 1;
    const bool open = wordAt(cmd, kCmdData1) == 1;
    if (open)
        vyxlaunchcmd_isIntegratedApplication(&integrated, copy.c_str(), vyxLaunchModeView, tools.table());
    // The record is added before the launch, so it is already there when the application opens the
    // copy or reports closing it.
    if (isInteractive(cmd) && integrated)
        vyxtracking_objectAdd(copy.c_str(), fileName.c_str(), docId, cacheKeys(lib).library, kViewCmd);
    if (open)
        vyxlaunchcmd_launchDocument(cmd, vyxLaunchModeView, 1, tools.table(), lib, window);
    (void)kViewCompoundMask;
    (void)kViewSecondChildren;
    return restore(S_OK);
}

// Runs the steps of a view in order and stops at the first that fails. The records check comes
// first, so a refused document causes no folder question and no download. The folder settled here
// is the one vyxviewcmd_cmdDocumentView reads from the command and puts back at its end.
HRESULT vyxviewcmd_cmdProcessVyxView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    ClientTools tools(lib);
    if (const HRESULT hr = vyxutilcmd_cmdRMOpenCheck(kViewCommandName, docId, window, lib); hr != S_OK)
        return hr;
    if (const HRESULT hr = resolveWorkingFolder(cmd, kViewCmd, tools.client.get(), kClientViewFolder, window, lib);
        hr != S_OK)
        return hr;
    if (const HRESULT hr = vyxviewcmd_cmdDocumentView(docId, cmd, window, lib); hr != S_OK)
        return hr;
    // Bit 0x2 of the client's word turns the recent list on: 0x6 adds the document, 0x5 does not.
    // Failed views have already returned, and a failure to add does not spoil the view.
    if (tools.client && (wordAt(tools.client.get(), kClientRecentWord) & 0x2)) {
        IdList one(docId);
        vyxdsktpcmd_userprefsAddRecentDocuments(&one.list, 1, window, lib);
    }
    return S_OK;
}

// Entry point of the view command. A command that is not interactive gets just the checks: it
// answers S_OK for a viewable document without making a copy.
HRESULT vyxviewcmd_cmdView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!docId || !lib || !cmd)
        return E_FAIL;
    // A bare id is read from the library first: its file name names the copy,
    // and its state says whether there is anything to view.
    if (isInteractive(cmd)) {
        if (const HRESULT hr = refreshDocumentId(docId, kViewCmd, kViewReadingProfile, false,
                                                 !(cmdFlags(cmd) & flag::kSilent), window, lib);
            hr != S_OK) {
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
            return hr;
        }
    }
    // Tested after the refresh so that the state just read from the library counts: flags 0x3 are
    // refused, 0x5 pass.
    if (docId->dwRowFlags & kDocNotViewable) {
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kViewRefusedCaption, kViewRefusedText);
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    if (isInteractive(cmd)) {
        // Command 233 runs as command 42, so folder lookup and tracking treat both alike, and the
        // caller's id is put back whatever the result. Whether the copy is opened depends on
        // kCmdData1 in vyxviewcmd_cmdDocumentView, not on this id.
        const LONG id = cmd->cmdId;
        if (id == kViewWithoutOpening)
            cmd->cmdId = kViewCmd;
        hr = vyxviewcmd_cmdProcessVyxView(docId, cmd, window, lib);
        cmd->cmdId = id;
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(hr));
    return hr;
}

HRESULT vyxviewcmd_cmdViewExit(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    // Without a command there is no path to clean up, which counts as success.
    return cmd ? viewExit(docId, cmd, window, lib) : S_OK;
}

// ---- The lifecycle map and work assignments ------------------------------------------------------

namespace {

constexpr LONG kLifecycleViewerProduct = 31;
constexpr std::size_t kClassCommandWord = 2424;

// A module of the suite by bare name, else from the folder of the client
// command library; freed at the end of the scope.
class NamedModule {
public:
    explicit NamedModule(const char* name) : module_(plat::loadModule(name)) {}
    ~NamedModule()
    {
        if (module_)
            plat::unloadModule(module_);
    }
    // Copying is ruled out because two owners would unload the same handle twice.
    NamedModule(const NamedModule&) = delete;
    NamedModule& operator=(const NamedModule&) = delete;
    plat::ModuleHandle get() const { return module_; }

private:
    plat::ModuleHandle module_;
};

} // namespace

// E_FAIL is kept for null arguments. A product check that does not pass, a module that does not
// load or a missing function ends the command with S_OK and no view. The viewer's own result is
// not passed on.
HRESULT vyxwfmapcmd_cmdLifeCycleView(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!docId || !lib || !cmd)
        return E_FAIL;
    if (vyxdmplg_processPluginProduct(kLifecycleViewerProduct, lib, 1, 1, 0, 0, 1, window) != S_OK)
        return S_OK;
    // Nothing is called in this module here, but the command goes on only if it loads. It stays
    // loaded during the view, and as the first declared it is unloaded after the viewer.
    NamedModule utilities("QanCfgUt");
    NamedModule viewer("QanWFMap");
    if (!utilities.get() || !viewer.get())
        return S_OK;
    // The three data words are the viewer's input. They overwrite the caller's values and are not
    // put back.
    setWordAt(cmd, kCmdData3, 0);
    setCmdFlags(cmd, flag::kInteractive);
    setWordAt(cmd, kCmdData2, 0);
    setWordAt(cmd, kCmdData1, 10);
    const std::string className = fieldText(docId, kDocClass, 65);
    if (!className.empty()) {
        ObjectRecord cls(libraryType(lib), vyxDmObjTypeClassCfg);
        const CacheKeys keys = cacheKeys(lib);
        // Bit 1 of the class's word becomes the third data word: 0x6 gives 1, 0x5 gives 0. With no
        // class name, or a class that cannot be read, it stays 0.
        if (cls && vyxcache_clientReadObject(cls.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                             vyxDmObjTypeClassCfg, className.c_str()) == S_OK)
            setWordAt(cmd, kCmdData3, (wordAt(cls.get(), kClassCommandWord) >> 1) & 0x1);
    }
    if (auto view = QAN_MODULE_FUNCTION(viewer.get(), VyxWFMapView))
        view(docId, cmd, window, lib);
    return S_OK;
}

namespace clcmd {

// The template is built on the first call and then shared by reference; the user list starts empty
// and is filled in onInitDialog.
const plat::DialogTemplate& workAssignmentTemplate()
{
    static const plat::DialogTemplate tpl{
        kWorkAssignmentDialog,
        "Work Assignments",
        {
            {1402, plat::ControlKind::kStatic, "User:"},
            {kWorkAssignmentUsers, plat::ControlKind::kCombo},
            {kWorkAssignmentDisplay, plat::ControlKind::kButton, "Display", plat::style::kDefaultButton},
        }};
    return tpl;
}

WorkAssignmentDialog::WorkAssignmentDialog(ClientLib* lib) : Dialog(workAssignmentTemplate(), resources()), lib_(lib) {}

bool WorkAssignmentDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* users = control(kWorkAssignmentUsers);
    // Starts zeroed and is freed at the end on both paths, so a failed read leaves an empty list
    // to free.
    utlVyxList names{};
    const CacheKeys keys = cacheKeys(lib_);
    std::string user, group;
    sessionUserAndGroup(lib_, 100, user, group);
    if (vyxcache_clientReadNameList(&names, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypeUserCfg,
                                    nullptr) == S_OK) {
        const auto* entries = static_cast<const NameEntry*>(names.pArray.get());
        // The test of entries covers a list that has a count but no array; it then adds no rows.
        for (DWORD i = 0; entries && i < names.dwNumInList; ++i) {
            const int row = users->addItem(fieldText(&entries[i], offsetof(NameEntry, achDisplayName), 257));
            // Preselects the session's own user, ignoring case, so ADMIN matches admin. If no
            // entry matches, no selection is made here.
            if (equalsIgnoringCase(fieldText(&entries[i], offsetof(NameEntry, achDisplayName), 257), user))
                users->setSelection(row);
        }
    }
    vyxdmobj_NameListFree(&names);
    return true;
}

void WorkAssignmentDialog::onCommand(UINT id)
{
    if (id == kWorkAssignmentDisplay) {
        endDialog(plat::IDOK);
        return;
    }
    Dialog::onCommand(id);
}

} // namespace clcmd

// A null library is an error, while a missing or non-interactive command is S_OK without a dialog,
// as there is nobody to show it to.
HRESULT vyxwfmapcmd_cmdWorkAssignments(DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    if (!cmd || !isInteractive(cmd))
        return S_OK;
    WorkAssignmentDialog dialog(lib);
    dialog.doModal(ownerOr(window));
    return S_OK;
}
