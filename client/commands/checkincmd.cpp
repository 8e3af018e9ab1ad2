// client/commands/checkincmd.cpp — check-in (command 10) and cancel
// check-out (8): the tracked local copy found again, the compound-document
// children and associated files kept in step, the library command, the
// tracking record and the local copy removed, and after a check-in the
// follow-up commands of the action configuration in their fixed order.

#include "client/commands/doccmdinternal.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/files/tracking.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/file.h"
#include "core/util/filedialog.h"
#include "core/util/msg/dmmsg.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"

#include <algorithm>
#include <array>
#include <filesystem>

using namespace clcmd;

namespace {

constexpr UINT kCheckinPath = 8140;
constexpr UINT kCheckinRunning = 8143;
constexpr UINT kCancelRunning = 8145;
constexpr UINT kCheckinLocateTitle = 8125;
constexpr UINT kCheckinFileInUse = 8372;
constexpr UINT kCheckinFileGone = 8373;
constexpr UINT kCheckinCaption = 2050;

constexpr DWORD kCheckinKeepLocalFile = 0x4;
constexpr std::size_t kFilterRelations = 288;
constexpr std::size_t kFilterVersion = 292;
constexpr DWORD kFilterAllRelations = 0x10010;


// The local path the tracking record of the check-out names ("" when none).
std::string trackedPath(const DocId* docId)
{
    char value[kPathSize] = {};
    if (vyxtracking_objectGetValueByDocId(value, sizeof value, "VYXFileSpec", docId, 11) != S_OK)
        return {};
    std::string path = value;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string joinFolder(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

// What a check-in or a cancel attaches to the command for its run, and takes
// over from the caller: detached and freed again when it ends. Whatever the
// caller attached stays attached and stays the caller's.
class Attachments {
public:
    Attachments(DmCmd* cmd, ClientLib* lib, bool alwaysOwnProfile)
        : cmd_(cmd), tree_(libraryType(lib), vyxDmObjTypeCpDocLink), filter_(kCpDocFilterSize),
          profile_(libraryType(lib), vyxDmObjTypeDocProfile), context_(cmd)
    {
        if (!cmd->pCpDoc.get()) {
            // The links of every relation type of the checked-out version, at
            // every level: a cleared filter would gather none of them.
            setWordAt(filter_.get(), kFilterRelations, kFilterAllRelations);
            setWordAt(filter_.get(), kFilterVersion, 1);
            cmd->pCpDoc = plat::Slot<DmObj>::adopt(tree_.get());
            savedBlock_ = cmd->pBlock;
            cmd->pBlock = filter_.lend();
            ownTree_ = true;
        }
        if (alwaysOwnProfile || !cmd->pProfile.get()) {
            savedProfile_ = cmd->pProfile;
            cmd->pProfile = plat::Slot<DmObj>::adopt(profile_.get());
            ownProfile_ = true;
        }
    }
    ~Attachments()
    {
        if (ownTree_) {
            cmd_->pCpDoc.release();
            cmd_->pBlock.release();
            cmd_->pBlock = savedBlock_;
        }
        if (ownProfile_) {
            cmd_->pProfile.release();
            cmd_->pProfile = savedProfile_;
        }
    }
    Attachments(const Attachments&) = delete;
    Attachments& operator=(const Attachments&) = delete;

    bool ok() const noexcept { return tree_ && profile_ && filter_.get() && context_.ok(); }
    CpDoc* tree() const noexcept { return reinterpret_cast<CpDoc*>(cmd_->pCpDoc.get()); }
    DmObj* ownTree() const noexcept { return ownTree_ ? tree_.get() : nullptr; }
    DmObj* ownProfile() const noexcept { return ownProfile_ ? profile_.get() : nullptr; }
    void* filter() const noexcept { return cmd_->pBlock.get(); }
    ReferenceContext& context() noexcept { return context_; }

private:
    DmCmd* cmd_;
    ObjectRecord tree_;
    MemBlock filter_;
    ObjectRecord profile_;
    ReferenceContext context_;
    plat::Slot<BYTE> savedBlock_;
    plat::Slot<DmObj> savedProfile_;
    bool ownTree_ = false;
    bool ownProfile_ = false;
};

// Reads the document's data and check-out state. 1 when the run goes on,
// else the run ends with *result.
bool readState(HRESULT* result, DocId* docId, DmCmd* cmd, const Attachments& parts, HWND window, ClientLib* lib)
{
    if (const HRESULT hr = vyxutilcmd_getDocumentData(docId, parts.ownTree(), parts.filter(), parts.ownProfile(),
                                                      nullptr, window, lib);
        hr != S_OK) {
        *result = hr;
        return false;
    }
    const HRESULT hr = vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, docId, cmd->pProfile.get(), 10, lib,
                                                        !isSilent(cmd), window);
    std::memcpy(cmdDocId(cmd), docId, sizeof *docId);
    if (hr != S_OK) {
        // Not checked out at all: nothing to do. Checked out by another: refused.
        *result = (wordAt(docId, kDocSettings) & kDocCheckedOut) ? hr : S_OK;
        return false;
    }
    return true;
}

// The compound-document processing before the library command. The
// references are read from the local file only where the caller asks
// for it (and handed none); the associated files are processed in every case.
void processCompound(utlVyxList* refresh, Attachments& parts, const std::string& path, bool readReferences,
                     LONG compoundMode, DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (readReferences && (compoundMode & kCompoundReferences))
        parts.context().read(path.c_str(), window);
    processCompoundReferences(refresh, parts.context(), parts.tree(), compoundMode, cmd, window, lib);
}

void copyTransferOptions(DmCmd* cmd, ClientLib* lib)
{
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!client)
        return;
    vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(client.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, lib);
    setWordAt(cmd, kCmdTransferOption, wordAt(client.get(), offsetof(ClientCfg, dwFlags2)) & 0x1);
    setWordAt(cmd, kCmdTransferValue, wordAt(client.get(), offsetof(ClientCfg, lValue1)));
}

void deleteLocalCopy(const std::string& path)
{
    if (path.empty() || fileInUse(path.c_str()))
        return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    vyxutilcmd_fileCADFileCleanup(path.c_str());
}

void addTreeToRefresh(utlVyxList* refresh, const DocId* docId, const CpDoc* tree)
{
    if (!refresh)
        return;
    vyxdmobj_DocIdListAddObject(refresh, docId);
    if (tree)
        for (DWORD i = 0; i < cpdocChildCount(tree); ++i)
            vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(refresh, cpdocChild(tree, i), 0);
}

// ---- Follow-up commands ---------------------------------------------------------------

// One follow-up of a check-in: the command, how its flags differ from the
// check-in's, and whether it sees the document as no longer checked out.
struct CheckinFollowUp {
    LONG cmdId;
    DWORD set;
    DWORD clear;
    bool notCheckedOut;
};

constexpr DWORD kBit0 = 0x1, kBit1 = 0x2, kBit5 = 0x20, kBit6 = 0x40;

// The follow-ups the action configuration asks for, in their fixed order.
std::vector<CheckinFollowUp> followUps(const DmCmd* cmd, bool content)
{
    const DWORD options1 = wordAt(cmd, kCmdActionOptions1);
    const DWORD options3 = wordAt(cmd, kCmdActionOptions3);
    std::vector<CheckinFollowUp> out;
    if (options1 & (1u << 6))
        out.push_back({20, kBit0 | kBit5, kBit1 | kBit6, false});
    if (options1 & (1u << 4))
        out.push_back({39, kBit0 | kBit5 | kBit6, kBit1, false});
    if (content && (options1 & (1u << 12)))
        out.push_back({28, kBit0 | kBit5 | kBit6, kBit1, false});
    if (content && (options1 & (1u << 10)))
        out.push_back({35, kBit0 | kBit5 | kBit6, kBit1, false});
    if (options3 & (1u << 15))
        out.push_back({40, kBit0 | kBit1 | kBit5 | kBit6, 0, true});
    if (const DWORD declare = (options3 >> 16) & 0x7; declare != 0)
        out.push_back({declare == 1 ? 72 : 65, kBit0 | kBit1 | kBit5 | kBit6, 0, true});
    return out;
}

void runCheckinFollowUps(const DocId* docId, const DmCmd* cmd, bool content, HWND window, ClientLib* lib)
{
    for (const CheckinFollowUp& next : followUps(cmd, content)) {
        DocId entry = *docId;
        if (next.notCheckedOut)
            setWordAt(&entry, kDocSettings, wordAt(&entry, kDocSettings) & ~kDocCheckedOut);
        runFollowUpCommand(next.cmdId, entry, cmd, next.set, next.clear, window, lib);
    }
}

} // namespace

HRESULT vyxcheckincmd_checkinDocument(utlVyxList* refresh, DocId* docId, DmCmd* cmd, LONG compoundMode, HWND parent,
                                      ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckincmd_checkinDocument");
    if (!docId || !cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const bool quiet = isSilent(cmd);
    Attachments parts(cmd, lib, false);
    if (!parts.ok())
        return E_OUTOFMEMORY;
    std::memcpy(cmdDocId(cmd), docId, sizeof *docId);

    // A silent caller asks for a check-in without a file by marking its copy
    // of the id as having no content and naming no file. Reading the state
    // replaces that copy with the library's, so the request is taken first.
    const bool askedNoContent = (wordAt(cmd, kCmdDocIdSettings) & kDocNoContent) != 0;
    const bool namedFile = textAt(cmd, kCmdDocFileName)[0] != '\0';

    HRESULT result = S_OK;
    if (!readState(&result, docId, cmd, parts, window, lib))
        return result;
    if (quiet && askedNoContent) {
        const DWORD settings = wordAt(docId, kDocSettings) & ~kDocNoContent;
        setWordAt(docId, kDocSettings, namedFile ? settings : settings | kDocNoContent);
        // The library's command reads the same answer from the command's copy.
        setWordAt(cmd, kCmdDocIdSettings, wordAt(docId, kDocSettings));
    }

    const bool content = hasContentFile(docId);
    std::string path;
    if (content) {
        path = fieldText(cmd, kCmdLocalPath, kPathSize);
        if (path.empty())
            path = trackedPath(docId);
        if (path.empty() || !vyxutil_fileDoesFileExist(path.c_str())) {
            char built[kPathSize] = {};
            const std::string folder = fieldText(cmd, kCmdCheckinFolder, kPathSize);
            LbCmdLocalFileSpec request{built, folder.c_str(), docId->achFileName, 10, window, 1};
            const HRESULT found = vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&request);
            if (found == E_INVALIDARG) {
                QAN_TRACE_ERROR(trace(), "The document's file name is not a plain file name.");
                return E_INVALIDARG;
            }
            if (found == S_OK) {
                path = built;
            } else if (quiet) {
                plat::tracef(trace(), plat::kTraceError, "The local file of %s is not there.", docId->achFileName);
                return kLocalFileNotFound;
            } else {
                char last[kPathSize] = {};
                vyxutilcmd_inifileGetLastDirectoryByCmdId(last, 11, 1);
                char chosen[kPathSize] = {};
                const std::string proposed = joinFolder(last, docId->achFileName);
                const std::string title = rscText(kCheckinLocateTitle);
                if (const HRESULT hr = vyxutil_fileFileSaveAs(chosen, proposed.c_str(), nullptr, last, title.c_str(), window);
                    hr != S_OK)
                    return hr;
                path = chosen;
                // The dialog takes any name: one that is not there would
                // fail the upload unseen, with the document left checked out.
                if (!vyxutil_fileDoesFileExist(path.c_str())) {
                    vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckinCaption,
                                               kCheckinFileGone, path.c_str());
                    return S_OK;
                }
                const std::filesystem::path split(path);
                setFieldText(cmd, kCmdLocalFolder, kPathSize, split.parent_path().string());
                setFieldText(cmd, kCmdDocFileName, kPathSize, split.filename().string());
                std::memcpy(docId, cmdDocId(cmd), sizeof *docId);
            }
        }
        if (fileInUse(path.c_str())) {
            vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckinCaption, kCheckinFileInUse,
                                       path.c_str());
            return S_OK;
        }
        setFieldText(cmd, kCmdLocalPath, kPathSize, path);
    }

    if (wordAt(cmd, kCmdActionFlags) & kActionShowProfileForm)
        if (const HRESULT hr = vyxclientdlg_cmdProcess(docId, cmd->pProfile.get(), 10, cmd,
                                                       fieldText(cmd, kCmdActionName, 65).c_str(), lib, window);
            hr != S_OK)
            return hr;

    if (content)
        processCompound(refresh, parts, path, true, compoundMode, cmd, window, lib);

    LONG opened = 0;
    statusLine(window, &opened, kCheckinRunning);
    if (content)
        statusLine(window, &opened, kCheckinPath, path.c_str());
    setWordAt(cmd, kCmdTransferCmd, 10);
    if (content)
        copyTransferOptions(cmd, lib);
    const DocId checkedOut = *docId;
    HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, quiet ? 0 : 1, window, lib);
    if (const HRESULT library = static_cast<HRESULT>(wordAt(cmd, kCmdLibraryError)); library != S_OK)
        hr = library;
    if (hr != S_OK)
        return hr;

    vyxtracking_objectDeleteByDocId(&checkedOut, 11);
    std::memcpy(docId, cmdDocId(cmd), sizeof *docId);
    if (content && !(wordAt(cmd, kCmdActionOptions1) & kCheckinKeepLocalFile))
        deleteLocalCopy(path);
    runCheckinFollowUps(docId, cmd, content, window, lib);
    addTreeToRefresh(refresh, docId, parts.tree());
    return S_OK;
}

HRESULT vyxcheckincmd_cmdCheckin(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckincmd_cmdCheckin");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    if (!isInteractive(cmd))
        setWordAt(cmd, kCmdActionFlags, wordAt(cmd, kCmdActionFlags) & ~kActionShowProfileForm);
    const HRESULT hr = vyxcheckincmd_checkinDocument(refresh, docId, cmd, isSilent(cmd) ? 0 : 7, parent, lib);
    if (hr == S_OK && (wordAt(cmd, kCmdActionOptions2) & 0x1))
        vyxutilcmd_cmdDisplayDmCmdConfirmation(docId, 10, ownerOr(parent));
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

HRESULT vyxcheckincmd_cancelCheckoutDocument(utlVyxList* refresh, DocId* docId, DmCmd* cmd, LONG compoundMode,
                                             HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckincmd_cancelCheckoutDocument");
    if (!docId || !cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const bool quiet = isSilent(cmd);
    Attachments parts(cmd, lib, true);
    if (!parts.ok())
        return E_OUTOFMEMORY;
    std::memcpy(cmdDocId(cmd), docId, sizeof *docId);

    HRESULT result = S_OK;
    if (!readState(&result, docId, cmd, parts, window, lib))
        return result;
    if (cmdFlags(cmd) & flag::kValidate)
        if (const HRESULT hr = vyxvalidatecmd_wipcmdValidate(docId, 8, !quiet, window, lib); hr != S_OK)
            return hr;

    const bool content = hasContentFile(docId);
    std::string path;
    if (content) {
        path = fieldText(cmd, kCmdLocalPath, kPathSize);
        if (path.empty())
            path = trackedPath(docId);
        const bool usable = !path.empty() && vyxutil_fileDoesFileExist(path.c_str()) && !fileInUse(path.c_str());
        processCompound(refresh, parts, path, usable, compoundMode, cmd, window, lib);
    }

    LONG opened = 0;
    statusLine(window, &opened, kCancelRunning);
    if (content && !path.empty())
        statusLine(window, &opened, kCheckinPath, path.c_str());
    setWordAt(cmd, kCmdTransferCmd, 8);
    // The copy to remove is found as the command was sent: the library
    // answers the command whole, and a folder it names is not the user's.
    const DocId checkedOut = *docId;
    const std::string checkinFolder = fieldText(cmd, kCmdCheckinFolder, kPathSize);
    if (const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, quiet ? 0 : 1, window, lib);
        hr != S_OK)
        return hr;

    if (content && path.empty()) {
        path = trackedPath(&checkedOut);
        if (path.empty() && plat::isPlainFileName(checkedOut.achFileName))
            path = joinFolder(checkinFolder, checkedOut.achFileName);
    }
    vyxtracking_objectDeleteByDocId(&checkedOut, 11);
    std::memcpy(docId, cmdDocId(cmd), sizeof *docId);
    if (content)
        deleteLocalCopy(path);
    addTreeToRefresh(refresh, docId, parts.tree());
    return S_OK;
}

HRESULT vyxcheckincmd_cmdCancelCheckout(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcheckincmd_cmdCancelCheckout");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    const bool interactive = isInteractive(cmd);
    const HRESULT hr = vyxcheckincmd_cancelCheckoutDocument(refresh, docId, cmd, interactive ? 7 : 0, parent, lib);
    if (interactive && hr == S_OK && (wordAt(cmd, kCmdActionOptions2) & 0x1))
        vyxutilcmd_cmdDisplayDmCmdConfirmation(docId, 8, ownerOr(parent));
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return hr;
}
