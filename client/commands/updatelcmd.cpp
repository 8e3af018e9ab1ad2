// client/commands/updatelcmd.cpp — update library (command 50): the local
// copy of a checked-out document goes to the library as its new content
// while the document stays checked out and tracked. The one-document step
// is shared with the check-in options of the integration, the batch
// commands and the compound-document processing.

#include "client/commands/doccmd.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/files/tracking.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/file.h"
#include "core/util/filedialog.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <array>
#include <filesystem>
#include <iterator>

using namespace clcmd;

namespace {

constexpr LONG kCheckinCommand = 10;
constexpr LONG kUpdateLibrary = 50;
constexpr LONG kUpdateCheckoutOperation = 11;
constexpr std::size_t kUpdateDefaultFolderField = kCmdData3;   // char[256]
constexpr std::size_t kUpdateTransferOptions = 1352;
constexpr std::size_t kUpdateTransferValue = 1356;
constexpr DWORD kUpdateNoContent = 0x2;
constexpr UINT kStatusUpdateLibrary = 8150;
constexpr UINT kStatusUpdateFile = 8140;
constexpr UINT kUpdatePickFileTitle = 8125;
constexpr HRESULT kUpdateFileMissing = plat::hresult(0x80044A01);

// Folder assignment, security, print and rendition after an update; the
// flags of the update plus "per document" and "interactive", without "whole list".
constexpr DWORD kUpdateFollowSet = flag::kPerDocument | flag::kInteractive;
const FollowUp kUpdateFollowUps[] = {
    {action::kFolderAssign, 20, kUpdateFollowSet, flag::kWholeList | flag::kFromMenu, false},
    {action::kSecurity, 39, kUpdateFollowSet | flag::kFromMenu, flag::kWholeList, false},
    {action::kPrint, 28, kUpdateFollowSet | flag::kFromMenu, flag::kWholeList, true},
    {action::kRendition, 35, kUpdateFollowSet | flag::kFromMenu, flag::kWholeList, true},
};

// Finds the local copy: the command's path, the check-out record's, the
// document's file in the default folder, or (interactive) the file the user
// picks. E_FAIL-like results end the update.
HRESULT findLocalFile(std::string& path, DocId* docId, DmCmd* cmd, HWND window)
{
    path = fieldText(cmd, kDmCmdLocalFile, kPathSize);
    if (path.empty()) {
        char tracked[kPathSize] = {};
        vyxtracking_objectGetValueByDocId(tracked, sizeof tracked, "VYXFileSpec", docId, kUpdateCheckoutOperation);
        path = plat::nativePath(tracked);
    }
    if (!path.empty() && vyxutil_fileDoesFileExist(path.c_str()) == 1)
        return S_OK;

    // The document's own file name in the default folder. The name comes from
    // the library: one that would leave the folder is not used.
    setFieldText(cmd, kDmCmdWorkingFolder, kPathSize, fieldText(cmd, kUpdateDefaultFolderField, 256));
    const std::string folder = fieldText(cmd, kDmCmdWorkingFolder, kPathSize);
    const std::string name = docId->achFileName;
    path.clear();
    if (!folder.empty() && isSafeFileName(name)) {
        char built[kPathSize] = {};
        LbCmdLocalFileSpec spec{built, folder.c_str(), name.c_str(), kCheckinCommand, window, 1};
        if (vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec) == S_OK)
            path = built;
    }
    if (!path.empty() && vyxutil_fileDoesFileExist(path.c_str()) == 1)
        return S_OK;
    if (!isInteractive(cmd))
        return kUpdateFileMissing;

    char chosen[kPathSize] = {};
    char start[kPathSize] = {};
    vyxutilcmd_inifileGetLastDirectoryByCmdId(start, kUpdateCheckoutOperation, 1);
    const std::string title = rscText(kUpdatePickFileTitle);
    if (vyxutil_fileFileSaveAs(chosen, name.c_str(), nullptr, start, title.c_str(), window) != S_OK || !chosen[0]) {
        traceNotSuccessful("vyxutil_fileFileSaveAs");
        return E_FAIL;
    }
    const std::filesystem::path picked(chosen);
    setFieldText(cmd, kDmCmdWorkingFolder, kPathSize, picked.parent_path().string());
    vyxutil_utlSafeStrcpy(docId->achFileName, sizeof docId->achFileName, picked.filename().string().c_str());
    path = chosen;
    return S_OK;
}

} // namespace

HRESULT vyxupdatelcmd_cmdUpdateLibrary(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxupdatelcmd_cmdUpdateLibrary");
    if (!lib || !docId || !cmd) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL or 'pDocId' = NULL.");
        return E_FAIL;
    }
    if (!isInteractive(cmd))
        reinterpret_cast<BYTE*>(cmd)[kCmdProfileFormByte] &= ~0x1;
    const HRESULT result = vyxupdatelcmd_cmdProcessVyxUpdateLibrary(refresh, docId, cmd, parent, lib);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(result));
    return result;
}

HRESULT vyxupdatelcmd_cmdProcessVyxUpdateLibrary(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                 ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxupdatelcmd_cmdProcessVyxUpdateLibrary");
    if (!lib || !docId || !cmd) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' = NULL or 'pDocId' = NULL.");
        return E_FAIL;
    }
    const HWND window = ownerOr(parent);
    // The update works with the check-in's action configuration.
    std::string user, group;
    sessionUserAndGroup(lib, 100, user, group);
    copyActionCfg(cmd, docId->achDisplay2, kCheckinCommand, lib, user, group);
    const HRESULT result = vyxupdatelcmd_cmdDocumentUpdateLibrary(refresh, docId, cmd, 7, window, lib);
    if (result != S_OK)
        traceNotSuccessful("vyxupdatelcmd_cmdDocumentUpdateLibrary");
    else if (actionOptions2(cmd) & 0x1)
        vyxutilcmd_cmdDisplayDmCmdConfirmation(docId, kUpdateLibrary, window);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return result;
}

HRESULT vyxupdatelcmd_cmdDocumentUpdateLibrary(utlVyxList* refresh, DocId* docId, DmCmd* cmd, LONG compoundFlags,
                                               HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxupdatelcmd_cmdDocumentUpdateLibrary");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const LONG type = libraryType(lib);
    const bool silent = (cmdFlags(cmd) & flag::kSilent) != 0;

    // 1. A tree and a profile of its own where the command has none; a
    // reference context the caller attached is taken over.
    DmObj* tree = nullptr;
    DmObj* profile = nullptr;
    CommandBlock filter;
    vyxdmobj_ObjectAllocInitialize(&tree, type, vyxDmObjTypeCpDocLink, nullptr);
    vyxdmobj_ObjectAllocInitialize(&profile, type, vyxDmObjTypeDocProfile, nullptr);
    if (!tree || !profile || !filter.get()) {
        vyxdmobj_ObjectAllocFree(&tree);
        vyxdmobj_ObjectAllocFree(&profile);
        return E_OUTOFMEMORY;
    }
    const bool ownTree = !cmd->pCpDoc.get();
    const bool ownProfile = !cmd->pProfile.get();
    if (ownTree) {
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(tree);
        cmd->pBlock = plat::Slot<BYTE>::adopt(filter.get());
    }
    if (ownProfile)
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile);
    ReferenceContext context(cmd);
    DmObj* usedTree = cmd->pCpDoc.get();
    DmObj* usedProfile = cmd->pProfile.get();
    std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);

    HRESULT result = S_OK;
    do {
        // 2, 3, 4. The document's data and its check-out state.
        // A document that is not checked out is left alone; one checked out
        // to another user is refused as a check-in would be.
        vyxutilcmd_getDocumentData(docId, usedTree, nullptr, usedProfile, nullptr, window, lib);
        vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, docId, usedProfile, 0, lib, 0, window);
        if (!(docId->dwRowFlags & 0x1)) {
            plat::tracef(trace(), plat::kTraceError, "'pDocId->settings.bCheckedOut' != TRUE.");
            break;
        }
        if (const HRESULT hr = vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, docId, usedProfile, kCheckinCommand,
                                                                lib, silent ? 0 : 1, window);
            hr != S_OK) {
            traceNotSuccessful("vyxutilcmd_getCheckoutStatusData");
            result = hr;
            break;
        }
        const bool hasContent = !(docId->dwRowFlags & kUpdateNoContent);

        // 5. The local copy.
        std::string path;
        if (hasContent) {
            if (const HRESULT hr = findLocalFile(path, docId, cmd, window); hr != S_OK) {
                if (hr == kUpdateFileMissing)
                    vyxclientdlg_FillOutAndDisplayError(hr, 0, lib, window, docId->achFileName, nullptr, nullptr,
                                                        nullptr, nullptr);
                result = hr;
                break;
            }
            setFieldText(cmd, kDmCmdLocalFile, kPathSize, path);
        }

        // 6. The profile form.
        if (profileFormAsked(cmd)) {
            const HRESULT hr = vyxclientdlg_cmdProcess(docId, usedProfile, kCheckinCommand, cmd,
                                                       fieldText(cmd, kCmdActionName, 65).c_str(), lib, window);
            if (hr != S_OK) {
                traceNotSuccessful("vyxclientdlg_cmdProcess");
                result = hr;
                break;
            }
        }

        // 7. References and associated files of the local copy.
        if (hasContent) {
            if (compoundFlags & 0x1)
                context.read(path.c_str(), window);
            processCompoundReferences(refresh, context, reinterpret_cast<CpDoc*>(usedTree), compoundFlags, cmd, window,
                                      lib);
        }

        // 8, 9. The update itself; the library command layer shows its errors.
        LONG opened = 0;
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kStatusUpdateLibrary);
        if (!path.empty())
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kStatusUpdateFile,
                                             path.c_str());
        setWordAt(cmd, kDmCmdCpDocCmdId, kUpdateLibrary);
        if (hasContent) {
            ObjectRecord client(type, vyxDmObjTypeClientCfg);
            if (client && vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(client.get(), nullptr, nullptr,
                                                                                 nullptr, nullptr, nullptr, nullptr,
                                                                                 lib) == S_OK) {
                setWordAt(cmd, kCmdTransferOption, wordAt(client.get(), kUpdateTransferOptions) & 0x1);
                setWordAt(cmd, kCmdTransferValue, wordAt(client.get(), kUpdateTransferValue));
            }
        }
        vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, silent ? 0 : 1, window, lib);
        DocId updated{};
        std::memcpy(&updated, textAt(cmd, kCmdDocArea), sizeof updated);
        if (updated.lLibType == 0)
            updated = *docId;

        // 10. The check-out record is written again for the document and its
        // tree, so that the document stays tracked as checked out.
        vyxtracking_objectDeleteByDocId(docId, kUpdateCheckoutOperation);
        if (auto* root = reinterpret_cast<CpDoc*>(usedTree); root && !path.empty()) {
            setFieldText(root, kCpDocLocalPath, kPathSize, path);
            root->child = updated;
            root->lOperation = 1;
            vyxtracking_cpdocCreateTrackingObjects(root, kUpdateCheckoutOperation, cacheKeys(lib).library);
        }
        *docId = updated;

        // 11. Follow-ups.
        runFollowUps(kUpdateFollowUps, std::size(kUpdateFollowUps), updated, cmd, hasContent, window, lib);

        // 12. The refresh list.
        addToRefresh(refresh, updated, usedTree);
    } while (false);

    // 13. What was lent to the command goes back.
    if (ownTree) {
        cmd->pCpDoc.release();
        cmd->pBlock.release();
    }
    if (ownProfile)
        cmd->pProfile.release();
    vyxdmobj_ObjectFree(tree);
    vyxdmobj_ObjectAllocFree(&tree);
    vyxdmobj_ObjectAllocFree(&profile);
    return result;
}
