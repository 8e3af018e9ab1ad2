// client/commands/copycmd.cpp — copy (13) and copy-and-open (14): a
// document's content downloaded into a local folder without a lock, saved
// under a name the user picks when the action asks; and the designer (15)
// and the monitors (56, 57), loaded by name and handed the user's libraries.

#include "client/commands/copycmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/filedialog.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "interfaces/cnfgexports.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/module.h"

#include <filesystem>
#include <type_traits>

using namespace clcmd;
namespace fs = std::filesystem;

namespace {

// Checks, names, downloads and optionally opens a copy of a document, and runs the configuration
// and monitor dialogs out of modules loaded on demand. A copy goes from vyxcopycmd_cmdCopy through
// vyxcopycmd_copyDocument to vyxcopycmd_copyTransfer; the three share one document id and one
// command record, through which the chosen folder and name reach the download. A check, dialog or
// transfer that does not return S_OK ends the chain. The dialogs are picked from a table and go
// through runProduct, which holds the loaded modules for the length of the call.
constexpr LONG kCopyCmd = 13;
constexpr DWORD kNoContentFileBit = 0x2;           // the document id's settings word
constexpr std::size_t kCmdSaveAsWord = 2244;       // bit 8: ask for folder and file name
constexpr DWORD kSaveAs = 0x100;
constexpr std::size_t kCmdCopyAction = 2252;
constexpr DWORD kCopyChooseChildren = 0x40;
constexpr std::size_t kCmdCopyConfirm = 2248;
constexpr std::size_t kClientCopyFolder = 1624;
constexpr std::size_t kClientRecentWord6020 = 6020;
constexpr UINT kCopyName = 1236;
constexpr UINT kCopyOpenName = 1237;
constexpr UINT kSaveAsTitle = 151;
constexpr UINT kCopyStatus = 8144;
constexpr UINT kCopyReadingProfile = 8153;
constexpr UINT kCopyRefusedCaption = 8135;
constexpr UINT kCopyRefusedText = 8136;
constexpr UINT kLoadFailedText = 2100;
constexpr UINT kEntryMissingText = 2101;

// One row ties a command id to the product number that is checked before loading, the module to
// load and the entry point looked up in it.
struct ProductCall {
    LONG cmdId;
    LONG product;
    const char* library;
    const char* entry;
};
// The run functions below address these rows by position (0 designer, 1 alarm monitor, 2 process
// monitor), so inserting or reordering rows changes what they start; vyxconfigcmd_cmdConfigure
// searches by cmdId instead.
constexpr ProductCall kProducts[] = {
    {15, 30, "QanCnfg.dll", "vyxConfigure"},
    {56, 9, "QanCfgPc.dll", "vyxcfgalarmmon_showMonitorDlg"},
    {57, 9, "QanCfgPc.dll", "vyxcfgprocessmon_showMonitorDlg"},
};

// runProduct picks one of the two monitor entries in a conditional expression and calls it through
// a single pointer type, which works only while both exports have the same signature.
static_assert(std::is_same_v<decltype(&vyxcfgalarmmon_showMonitorDlg), decltype(&vyxcfgprocessmon_showMonitorDlg)>);

// The Windows errors of a module that cannot be loaded or lacks the entry
// point, as HRESULTs of facility Win32.
constexpr HRESULT kModuleNotFound = static_cast<HRESULT>(0x8007007Eu);
constexpr HRESULT kEntryNotFound = static_cast<HRESULT>(0x8007007Fu);

} // namespace

// Expects the working folder and the file name to be settled and docId and cmd to be non-null. The
// outcome of the launch at the end does not change the S_OK of a finished download.
HRESULT vyxcopycmd_copyTransfer(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (client)
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib, nullptr);
    // Validation runs only when the command asks for it; the silent flag turns the third argument
    // from 1 into 0.
    if (cmdFlags(cmd) & flag::kValidate) {
        if (const HRESULT hr = vyxvalidatecmd_wipcmdValidate(docId, kCopyCmd, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1,
                                                             window, lib);
            hr != S_OK)
            return hr;
    }
    // The launch below is handed the command and not docId, so the id has to be in the command
    // first.
    std::memcpy(textAt(cmd, kDmCmdDocId), docId, sizeof *docId);
    std::string folder = fieldText(cmd, kDmCmdWorkingFolder, kPathSize);
    // True only for an interactive command without the 0x40 bit; an action word of 0x40 makes it
    // false even when the user is present.
    const bool keepLocal = isInteractive(cmd) && !(wordAt(cmd, kCmdCopyAction) & kCopyChooseChildren);
    if (const HRESULT hr = downloadCopy(docId, cmd, {kCopyCmd, kCopyStatus, keepLocal}, client.get(), &folder, window,
                                        lib);
        hr != S_OK)
        return hr;
    // The value 1 marks copy-and-open; with another value the work ends once the file is saved.
    if (wordAt(cmd, kCmdData1) == 1) {
        // Without a client settings record the launch goes ahead with no tool list.
        const ClientToolEntry* tools = client ? reinterpret_cast<const ClientCfg*>(client.get())->tools : nullptr;
        vyxlaunchcmd_launchDocument(cmd, vyxLaunchModeEdit, 1, tools, lib, window);
    }
    return S_OK;
}

HRESULT vyxcopycmd_copyDocument(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (client)
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib, nullptr);
    if (const HRESULT hr =
            vyxutilcmd_cmdRMOpenCheck(wordAt(cmd, kCmdData1) ? kCopyOpenName : kCopyName, docId, window, lib);
        hr != S_OK)
        return hr;
    // Without this bit the file name in the id and the working folder in the command stay as the
    // caller set them.
    if (wordAt(cmd, kCmdSaveAsWord) & kSaveAs) {
        char folder[kPathSize] = {};
        vyxutil_utlSafeStrcpy(folder, sizeof folder, fieldText(cmd, kDmCmdWorkingFolder, kPathSize).c_str());
        // The last folder used for copies only fills in when the command brings none of its own.
        if (!folder[0])
            vyxutilcmd_inifileGetLastDirectoryByCmdId(folder, kCopyCmd, 1);
        if (isInteractive(cmd)) {
            char chosen[kPathSize] = {};
            const std::string name = fieldText(docId, offsetof(DocId, achFileName), kPathSize);
            if (const HRESULT hr = vyxutil_fileFileSaveAs(chosen, name.c_str(), nullptr, folder,
                                                          rscText(kSaveAsTitle).c_str(), window);
                hr != S_OK)
                return hr;
            // The picked path goes into the same field a non-interactive caller fills beforehand,
            // so the split below serves both cases.
            setFieldText(cmd, kDmCmdLocalFile, kPathSize, chosen);
        }
        const fs::path target = fieldText(cmd, kDmCmdLocalFile, kPathSize);
        // A target of "/out/" has no file name and is refused; "/out/a.dwg" gives the id the name
        // a.dwg and the command the folder /out.
        if (target.empty() || !target.has_filename())
            return E_FAIL;
        setFieldText(docId, offsetof(DocId, achFileName), kPathSize, target.filename().string());
        setFieldText(cmd, kDmCmdWorkingFolder, kPathSize, target.parent_path().string());
    }
    // Has to follow the save-as step, so that a folder chosen there is already in the command.
    if (const HRESULT hr = resolveWorkingFolder(cmd, kCopyCmd, client.get(), kClientCopyFolder, window, lib); hr != S_OK)
        return hr;
    if (const HRESULT hr = vyxcopycmd_copyTransfer(docId, cmd, window, lib); hr != S_OK)
        return hr;
    // Reached only after a successful transfer, so a failed or cancelled copy is not added to the
    // recent documents.
    if (client && (wordAt(client.get(), kClientRecentWord6020) & 0x2)) {
        IdList one(docId);
        vyxdsktpcmd_userprefsAddRecentDocuments(&one.list, 1, window, lib);
    }
    // Copy-and-open shows no confirmation, even when the action's confirm bit is set.
    if (wordAt(cmd, kCmdData1) != 1 && (wordAt(cmd, kCmdCopyConfirm) & 0x1))
        vyxutilcmd_cmdDisplayDmCmdConfirmation(docId, kCopyCmd, window);
    return S_OK;
}

HRESULT vyxcopycmd_cmdCopy(DocId* docId, DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!lib || !docId || !cmd)
        return E_FAIL;
    // A bare id is read from the library first: its file name names the copy,
    // and its state says whether there is content to copy at all.
    HRESULT hr = refreshDocumentId(docId, kCopyCmd, kCopyReadingProfile, false, !(cmdFlags(cmd) & flag::kSilent), window,
                                   lib);
    // Tests the row flags after the refresh, because a bare id does not carry them yet.
    if (hr == S_OK && (docId->dwRowFlags & kNoContentFileBit)) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCopyRefusedCaption, kCopyRefusedText);
        hr = E_FAIL;
    }
    if (hr == S_OK)
        hr = vyxcopycmd_copyDocument(docId, cmd, window, lib);
    // Runs after success, refusal and failure alike, so the status window does not stay open; only
    // the null check above returns without it.
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

// ---- Designer and monitors ---------------------------------------------------------------------

namespace {

// Returns the product check's own error, one of the two module errors after showing it, or the
// result of the dialog.
HRESULT runProduct(const ProductCall& call, HWND window, ClientLib* lib)
{
    if (const HRESULT hr = vyxdmplg_processPluginProduct(call.product, lib, 1, 1, 0, 0, 1, window); hr != S_OK)
        return hr;
    // Loaded before the product's module and unloaded after it, so it stays available for as long
    // as that module is in use.
    const plat::ModuleHandle utilities = vyxutil_fileLoadDLL("QanCfgUt.dll", resources());
    if (!utilities) {
        const HRESULT hr = kModuleNotFound;
        vyxdmmsg_dialogsDisplayError(window, resources(), hr, 0, kLoadFailedText, "QanCfgUt.dll");
        return hr;
    }
    HRESULT result = S_OK;
    const plat::ModuleHandle second = vyxutil_fileLoadDLL(call.library, resources());
    if (!second) {
        result = kModuleNotFound;
        vyxdmmsg_dialogsDisplayError(window, resources(), result, 0, kLoadFailedText, call.library);
    } else if (void* entry = plat::moduleSymbol(second, call.entry); !entry) {
        result = kEntryNotFound;
        vyxdmmsg_dialogsDisplayError(window, resources(), result, 0, kEntryMissingText, call.entry, call.library);
    } else if (call.cmdId == 15) {
        // The designer gets a list of libraries filled here and freed once its dialog returns; the
        // monitors get the caller's lib itself.
        utlVyxList libraries{};
        vyxdsktpcmd_libraryGetList(&libraries, 2, nullptr);
        if (const auto configure = QAN_MODULE_FUNCTION(second, vyxConfigure))
            result = configure(&libraries, window, 0);
        vyxdmobj_ClientLibListFree(&libraries);
    } else {
        const auto monitor = plat::moduleFunction(second, call.cmdId == 56 ? QAN_EXPORT_NAME(vyxcfgalarmmon_showMonitorDlg)
                                                                           : QAN_EXPORT_NAME(vyxcfgprocessmon_showMonitorDlg));
        if (monitor)
            result = monitor(lib, window, 0);
    }
    // Also reached when the entry point is missing, so a module that did load is released in that
    // case too.
    if (second)
        plat::unloadModule(second);
    plat::unloadModule(utilities);
    return result;
}

} // namespace

HRESULT vyxconfigcmd_runDesigner(HWND window, ClientLib* lib)
{
    return runProduct(kProducts[0], window, lib);
}

HRESULT vyxconfigcmd_runAlarmMonitor(HWND window, ClientLib* lib)
{
    return runProduct(kProducts[1], window, lib);
}

HRESULT vyxconfigcmd_runProcessMonitor(HWND window, ClientLib* lib)
{
    return runProduct(kProducts[2], window, lib);
}

// Fails with E_FAIL for a null command or an id that has no row in kProducts.
HRESULT vyxconfigcmd_cmdConfigure(DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!cmd)
        return E_FAIL;
    for (const ProductCall& call : kProducts)
        if (call.cmdId == cmd->cmdId)
            return runProduct(call, window, lib);
    return E_FAIL;
}
