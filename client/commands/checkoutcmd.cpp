// client/commands/checkoutcmd.cpp — check-out (commands 11 and 12): the
// local working folder, the library's lock and download of the content
// file, the compound-document children chosen for the check-out (a second
// library command, 215), the tracking records of the local copies and, for
// command 12, the file opened in its editing application.

#include "client/commands/doccmdinternal.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/files/tracking.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"

#include <memory>

using namespace clcmd;

namespace {

constexpr UINT kCheckoutRefreshing = 8132;
constexpr UINT kCheckoutPath = 8140;
constexpr UINT kCheckoutRunning = 8142;
constexpr UINT kCheckoutBadName = 8133;
constexpr UINT kCheckoutFolderNotWritable = 8134;
constexpr UINT kCheckoutCaption = 2050;
constexpr UINT kCheckoutOverCheckedOutCopy = 10248;

constexpr std::size_t kCmdOpenAfterwards = 3828;
constexpr std::size_t kCmdFolderOptions = 3840;
constexpr std::size_t kCmdDefaultCheckoutFolder = 3844;
constexpr std::size_t kClientDefaultFolder = 1884;
constexpr std::size_t kClientDefaultFolderSize = 256;
constexpr DWORD kKeepRecentDocuments = 0x2;
constexpr LONG kIntegrationTypeXml = 4;
constexpr DWORD kIntegrationNoSchemaLibrary = 0x10;
constexpr DWORD kChooseFirstChildren = 1u << 6;
constexpr DWORD kChooseSecondChildren = 1u << 9;
constexpr DWORD kCompoundModeMask = 0x7;
constexpr DWORD kFirstPassSelector = 2;
constexpr DWORD kSecondPassSelector = 1024;
constexpr LONG kChildrenDownload = 215;


// Whether the file is there as the copy of a check-out this computer tracks.
bool isTrackedCheckedOutCopy(const char* path)
{
    LONG operation = 0;
    return vyxutil_fileDoesFileExist(path) &&
           vyxtracking_objectGetDataByFileSpec(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, &operation, path) ==
               S_OK &&
           (operation == 11 || operation == 12);
}

// A record of a kind that is lent to a command's slot for a scope: the
// slot is emptied again when the scope ends, the record freed by its owner.
template <class Record>
class Lent {
public:
    Lent(plat::Slot<Record>& slot, Record* record) noexcept : slot_(slot) { slot_ = plat::Slot<Record>::adopt(record); }
    ~Lent() { slot_.release(); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

private:
    plat::Slot<Record>& slot_;
};

// The client configuration of the library's user, read from the cache (a
// record of zeros when it cannot be read).
std::unique_ptr<ObjectRecord> clientConfiguration(ClientLib* lib)
{
    auto client = std::make_unique<ObjectRecord>(libraryType(lib), vyxDmObjTypeClientCfg);
    if (*client)
        vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(client->get(), nullptr, nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, lib);
    return client;
}

// The local working folder of the check-out; false when the user cancelled
// the choice.
bool resolveFolder(DmCmd* cmd, const DmObj* client, HWND window, ClientLib* lib)
{
    char folder[kPathSize] = {};
    const DWORD options = wordAt(cmd, kCmdFolderOptions);
    LONG ask = 1;
    if (options & 0x2)
        vyxutilcmd_userprefGetPathByCmdId(folder, &ask, 11, window, lib);
    else
        ask = (options & 0x1) ? 1 : 0;
    if (ask && vyxutilcmd_inifileGetPathByCmdId(folder, 11, window) != S_OK)
        return false;
    if (!folder[0]) {
        std::string fallback = fieldText(cmd, kCmdDefaultCheckoutFolder, kClientDefaultFolderSize);
        if (fallback.empty())
            fallback = fieldText(client, kClientDefaultFolder, kClientDefaultFolderSize);
        vyxutil_utlSafeStrcpy(folder, sizeof folder, fallback.c_str());
        if (!folder[0] && vyxutilcmd_inifileGetPathByCmdId(folder, 11, window) != S_OK)
            return false;
    }
    vyxutilcmd_inifileGetLastDirectoryByCmdId(folder, 11, 0);
    setFieldText(cmd, kCmdLocalFolder, kPathSize, folder);
    setWordAt(cmd, kCmdTransferOption, wordAt(client, offsetof(ClientCfg, dwFlags2)) & 0x1);
    setWordAt(cmd, kCmdTransferValue, wordAt(client, offsetof(ClientCfg, lValue1)));
    return true;
}

void copyLocalPath(CpDoc* node, const DmCmd* cmd, const DocId* docId)
{
    setFieldText(node, kCpDocLocalPath, kPathSize, fieldText(cmd, kCmdLocalPath, kPathSize));
    std::memcpy(&node->child, docId, sizeof *docId);
    node->lOperation = kCpDocOpCheckout;
}

// One pass over the children that the library gave the document: chosen by
// the user when the action asks for it, else the library's choice stands.
void childrenPass(CpDoc* tree, CpDoc* working, CpDoc* chosen, CpDocFilter* filter, bool prompt, HWND window,
                  ClientLib* lib)
{
    if (prompt) {
        vyxcpdoccmd_cpdocSelectChildren(working, filter, 11, window, lib);
        vyxdmobj_BuildCpDocSetFromSearchAndOpFlag(chosen, working, filter, kCpDocOpCheckout);
    } else {
        vyxdmobj_CpDocSetCpDocOpFlag(working, filter, kCpDocOpNothing);
        vyxdmobj_BuildCpDocSetFromSearchAndOpFlag(chosen, tree, filter, kCpDocOpCheckout);
    }
}

// The children the user chose beyond the library's own set are downloaded
// with command 215; the chosen ones are recorded as checked out.
void processChildren(utlVyxList* refresh, const DocId* docId, CpDoc* tree, DmCmd* cmd, HWND window, ClientLib* lib)
{
    const LONG type = libraryType(lib);
    ObjectRecord chosenRecord(type, vyxDmObjTypeCpDocLink);
    ObjectRecord workingRecord(type, vyxDmObjTypeCpDocLink);
    MemBlock filterBlock(kCpDocFilterSize);
    if (!chosenRecord || !workingRecord || !filterBlock.get())
        return;
    auto* chosen = reinterpret_cast<CpDoc*>(chosenRecord.get());
    auto* working = reinterpret_cast<CpDoc*>(workingRecord.get());
    if (vyxdmobj_ObjectCopy(workingRecord.get(), reinterpret_cast<const DmObj*>(tree)) != S_OK)
        return;
    auto* filter = reinterpret_cast<CpDocFilter*>(filterBlock.get());
    const DWORD options = wordAt(cmd, kCmdActionOptions3);

    // A silent or non-interactive command asks nothing: the library's choice stands.
    const bool mayAsk = isInteractive(cmd) && !isSilent(cmd);
    filter->dwFlags = kFirstPassSelector;
    childrenPass(tree, working, chosen, filter, mayAsk && (options & kChooseFirstChildren), window, lib);
    std::memset(filter, 0, kCpDocFilterSize);
    filter->dwDepthMode = (filter->dwDepthMode | 0x1u) & ~0x2u;
    filter->dwFlags = kSecondPassSelector;
    childrenPass(tree, working, chosen, filter, mayAsk && (options & kChooseSecondChildren), window, lib);

    working->lOperation = kCpDocOpNothing;
    LONG count = 0;
    vyxdmobj_CpDocGetNumberByOpFlag(&count, working, kCpDocOpCopy);
    vyxdmobj_CpDocGetNumberByOpFlag(&count, working, kCpDocOpCheckout);
    if (count > 0) {
        cmd->cmdId = kChildrenDownload;
        setWordAt(cmd, kCmdTransferCmd, 11);
        setWordAt(cmd, kCmdKeepExisting, 1);
        setWordAt(cmd, kCmdDownload, 1);
        setFieldText(cmd, kCmdDocFileName, kPathSize, "");
        cmd->pCpDoc.release();
        {
            Lent<DmObj> lent(cmd->pCpDoc, workingRecord.get());
            // A failed download of the children leaves the parent checked out.
            vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 1, window, lib);
        }
        vyxdmobj_CpDocUpdateProcessAndDocIdFromProcessList(chosen, working);
        cmd->cmdId = 11;
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(tree));
    }
    if (refresh)
        vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(refresh, chosen, kCpDocOpCheckout);
    if (isInteractive(cmd)) {
        copyLocalPath(chosen, cmd, docId);
        copyLocalPath(tree, cmd, docId);
        vyxtracking_cpdocCreateTrackingObjects(chosen, 11, lib->session.hdr.achName);
    }
}

// Whether a file can be made in the folder (a probe file made and removed
// again): the rights, a read-only file system and a locked folder all count.
bool folderTakesFiles(const std::string& folder)
{
    std::string probe;
    if (plat::createTempFile(folder, "qco", &probe) != 0)
        return false;
    plat::deleteFile(probe);
    return true;
}

} // namespace

HRESULT vyxcheckoutcmd_getLibraryAndIntegrationCfg(char* library, DWORD librarySize, char* cacheMachine,
                                                   DWORD cacheMachineSize, char* soapUrl, DWORD soapUrlSize,
                                                   DmObj* appIntCfg)
{
    for (auto [text, size] : {std::pair{library, librarySize}, {cacheMachine, cacheMachineSize}, {soapUrl, soapUrlSize}})
        if (text && size)
            text[0] = '\0';
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    if (vyxdsktpcmd_libraryGetClientLib(lib.get(), nullptr, nullptr) != S_OK)
        return E_FAIL;
    const CacheKeys keys = cacheKeys(lib.get());
    if (library && librarySize)
        vyxutil_utlSafeStrcpy(library, librarySize, keys.library);
    if (cacheMachine && cacheMachineSize)
        vyxutil_utlSafeStrcpy(cacheMachine, cacheMachineSize, keys.cacheMachine);
    if (soapUrl && soapUrlSize)
        vyxutil_utlSafeStrcpy(soapUrl, soapUrlSize, keys.soapUrl);
    HRESULT hr = S_OK;
    if (appIntCfg) {
        std::memset(static_cast<void*>(appIntCfg), 0, sizeof(AppIntegrationCfg));
        ObjectRecord client(libraryType(lib.get()), vyxDmObjTypeClientCfg);
        hr = client ? vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib.get(), nullptr)
                    : E_OUTOFMEMORY;
        const auto* cfg = reinterpret_cast<const ClientCfg*>(client.get());
        const ClientNameEntry* entry = nullptr;
        for (std::size_t i = 0; hr == S_OK && i < kClientNameCount && !entry; ++i)
            if (cfg->names[i].lValue == kIntegrationTypeXml)
                entry = &cfg->names[i];
        if (hr == S_OK && !entry)
            hr = E_FAIL;
        if (hr == S_OK) {
            vyxdmobj_ObjectInitialize(appIntCfg, libraryType(lib.get()), vyxDmObjTypeAppIntegrationCfg, nullptr);
            hr = vyxcache_clientReadObject(appIntCfg, keys.library, keys.cacheMachine, keys.soapUrl,
                                           vyxDmObjTypeAppIntegrationCfg,
                                           fieldText(entry, offsetof(ClientNameEntry, achName), 65).c_str());
        }
    }
    vyxdmobj_ClientLibFree(lib.get());
    return hr == S_OK ? S_OK : E_FAIL;
}

namespace clcmd {

HRESULT refreshDocumentId(DocId* docId, LONG cmdId, UINT statusText, bool checkedOutToo, bool showMessages,
                          HWND window, ClientLib* lib, LONG* statusOpened, bool* read)
{
    if (read)
        *read = false;
    if (!docId)
        return E_FAIL;
    const bool named = docId->achFileName[0] != '\0';
    const bool stale = checkedOutToo ? !named || (wordAt(docId, kDocSettings) & kDocCheckedOut) != 0
                                     : !named && hasContentFile(docId);
    if (!stale)
        return S_OK;
    if (read)
        *read = true;
    statusLine(window, statusOpened, statusText);
    return vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, docId, nullptr, cmdId, lib, showMessages ? 1 : 0,
                                            window);
}

} // namespace clcmd

HRESULT vyxcheckoutcmd_checkoutTransfer(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckoutcmd_checkoutTransfer");
    const HWND window = ownerOr(parent);
    const bool quiet = isSilent(cmd);
    ObjectRecord treeRecord(libraryType(lib), vyxDmObjTypeCpDocLink);
    MemBlock context(sizeof(ExternalFileEntry));
    if (!treeRecord || !context.get())
        return E_OUTOFMEMORY;
    auto* tree = reinterpret_cast<CpDoc*>(treeRecord.get());

    LONG opened = 0;
    bool read = false;
    HRESULT last = refreshDocumentId(docId, 11, kCheckoutRefreshing, true, !quiet, window, lib, &opened, &read);
    const bool known = !read;
    if (read) {
        if (wordAt(docId, kDocSettings) & kDocCheckedOut)
            return S_OK;
        if (last != S_OK)
            return last;
    }
    if (cmdFlags(cmd) & flag::kValidate) {
        last = vyxvalidatecmd_wipcmdValidate(docId, 11, !quiet, window, lib);
        if (last != S_OK)
            return last;
    }
    std::memcpy(cmdDocId(cmd), docId, sizeof *docId);

    const bool content = hasContentFile(docId);
    if (content) {
        // A name the library hands out for a local file must stay in the
        // working folder: one with a folder part or ".." is refused before
        // anything is locked or written.
        if (!plat::isPlainFileName(docId->achFileName)) {
            QAN_TRACE_ERROR(trace(), "The document's file name is not a plain file name.");
            if (!quiet)
                vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckoutCaption, kCheckoutBadName,
                                           docId->achFileName);
            return E_INVALIDARG;
        }
        char path[kPathSize] = {};
        const std::string folder = fieldText(cmd, kCmdLocalFolder, kPathSize);
        LbCmdLocalFileSpec request{path, folder.c_str(), docId->achFileName, 11, window, quiet ? 0 : 1};
        if (vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&request) != S_OK) {
            if (!quiet) {
                // The person is told why nothing is received when the file
                // there is the checked-out copy of a check-out this computer
                // still tracks: its changes are kept, not replaced unasked.
                if (isTrackedCheckedOutCopy(path))
                    vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckoutCaption,
                                               kCheckoutOverCheckedOutCopy, path);
                return known && !(cmdFlags(cmd) & flag::kValidate) ? E_FAIL : last;
            }
            // An existing file is kept unless the action lets the user choose
            // the children (the keep-existing word the command is given below).
            const bool keepExisting = wordAt(cmd, kCmdKeepExisting) == 1 ||
                                      !(wordAt(cmd, kCmdActionOptions3) & kChooseFirstChildren);
            if (keepExisting)
                return E_FAIL;
        }
        setFieldText(cmd, kCmdLocalPath, kPathSize, path);
        // A working folder that takes no file is told before the library
        // locks the document: the download failed after the lock, and the
        // document stayed checked out to the person with no copy, unsaid.
        const DWORD attributes = plat::fileAttributes(folder);
        if (attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory) &&
            !folderTakesFiles(folder)) {
            QAN_TRACE_ERROR(trace(), "The working folder takes no file.");
            if (!quiet)
                vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckoutCaption,
                                           kCheckoutFolderNotWritable, folder.c_str());
            return E_ACCESSDENIED;
        }
    }

    const DWORD options3 = wordAt(cmd, kCmdActionOptions3);
    const bool compound = (options3 & kCompoundModeMask) == 1 || (options3 & kChooseSecondChildren);
    if (compound)
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(treeRecord.get());
    statusLine(window, &opened, kCheckoutRunning);
    if (content)
        statusLine(window, &opened, kCheckoutPath, fieldText(cmd, kCmdLocalPath, kPathSize).c_str());
    setWordAt(cmd, kCmdKeepExisting, (options3 & kChooseFirstChildren) ? 0 : 1);
    setWordAt(cmd, kCmdTransferCmd, 11);
    setWordAt(cmd, kCmdDownload, 1);

    auto* entry = reinterpret_cast<ExternalFileEntry*>(context.get());
    {
        auto appInt = std::make_unique<AppIntegrationCfg>();
        const bool found = vyxcheckoutcmd_getLibraryAndIntegrationCfg(nullptr, 0, nullptr, 0, nullptr, 0,
                                                                      reinterpret_cast<DmObj*>(appInt.get())) == S_OK;
        entry->manageWordMlSchemas = found && (appInt->dwType & kIntegrationNoSchemaLibrary) ? 1 : 0;
    }
    cmd->pExternalFiles = context.lend();
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, quiet ? 0 : 1, window, lib);
    cmd->pExternalFiles.release();
    if (hr != S_OK) {
        cmd->pCpDoc.release();
        return hr;
    }

    std::memcpy(docId, cmdDocId(cmd), sizeof *docId);
    if (refresh)
        vyxdmobj_DocIdListAddObject(refresh, docId);
    if (content) {
        std::string path = fieldText(cmd, kCmdLocalFolder, kPathSize);
        if (!path.empty() && path.back() != '/')
            path += '/';
        setFieldText(cmd, kCmdLocalPath, kPathSize, path + docId->achFileName);
    }

    if (cpdocChildCount(tree) > 0) {
        processChildren(refresh, docId, tree, cmd, window, lib);
    } else if (isInteractive(cmd) || quiet) {
        if (content) {
            copyLocalPath(tree, cmd, docId);
            vyxtracking_cpdocCreateTrackingObjects(tree, 11, lib->session.hdr.achName);
        }
    }

    if (content && wordAt(cmd, kCmdOpenAfterwards) == 1) {
        const auto client = clientConfiguration(lib);
        const auto* cfg = reinterpret_cast<const ClientCfg*>(client->get());
        vyxlaunchcmd_launchDocument(cmd, vyxLaunchModeEdit, 1, cfg ? cfg->tools : nullptr, lib, window);
    }
    cmd->pCpDoc.release();
    return S_OK;
}

HRESULT vyxcheckoutcmd_checkoutDocument(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckoutcmd_checkoutDocument");
    const HWND window = ownerOr(parent);
    const bool quiet = isSilent(cmd);
    const auto client = clientConfiguration(lib);
    if (!*client)
        return E_OUTOFMEMORY;

    if (cmdFlags(cmd) & flag::kValidate)
        if (const HRESULT hr = vyxvalidatecmd_wipcmdValidate(docId, 11, !quiet, window, lib); hr != S_OK)
            return hr;

    if (wordAt(cmd, kCmdActionFlags) & kActionShowProfileForm) {
        ObjectRecord own(libraryType(lib), vyxDmObjTypeDocProfile);
        if (!own)
            return E_OUTOFMEMORY;
        std::memcpy(cmdDocId(cmd), docId, sizeof *docId);
        const bool attached = !cmd->pProfile.get();
        HRESULT hr = S_OK;
        if (attached) {
            cmd->pProfile = plat::Slot<DmObj>::adopt(own.get());
            hr = vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd, 1, 1, 0, 1, window, lib);
        }
        if (hr == S_OK) {
            hr = vyxclientdlg_cmdProcess(docId, cmd->pProfile.get(), 11, cmd,
                                         fieldText(cmd, kCmdActionName, 65).c_str(), lib, window);
            if (hr == S_OK)
                vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd, 5, 1, 0, 1, window, lib);
        }
        if (attached)
            cmd->pProfile.release();
        if (hr != S_OK)
            return hr;
    }

    if (hasContentFile(docId) && !textAt(cmd, kCmdLocalFolder)[0] && !resolveFolder(cmd, client->get(), window, lib))
        return S_OK;

    if (const HRESULT hr = vyxcheckoutcmd_checkoutTransfer(refresh, docId, cmd, window, lib); hr != S_OK)
        return hr;

    if (wordAt(client->get(), offsetof(ClientCfg, dwFlags4)) & kKeepRecentDocuments) {
        utlVyxList one{};
        if (vyxdmobj_DocIdListAddObject(&one, docId) == S_OK)
            vyxdsktpcmd_userprefsAddRecentDocuments(&one, 0, window, lib);
        vyxdmobj_DocIdListFree(&one);
    }
    if (wordAt(cmd, kCmdOpenAfterwards) != 1 && (wordAt(cmd, kCmdActionOptions2) & 0x1))
        vyxutilcmd_cmdDisplayDmCmdConfirmation(docId, 11, window);
    return S_OK;
}

HRESULT vyxcheckoutcmd_cmdCheckout(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckoutcmd_cmdCheckout");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    if (!isInteractive(cmd)) {
        setWordAt(cmd, kCmdActionFlags, wordAt(cmd, kCmdActionFlags) & ~kActionShowProfileForm);
        setCmdFlags(cmd, 0, flag::kValidate);
    }
    const HRESULT hr = vyxcheckoutcmd_checkoutDocument(refresh, docId, cmd, parent, lib);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return hr;
}
