// server/commands/documents/cpdocmanager.cpp — the link manager (command 16),
// which adds, retires, updates, deletes and lists links and rewrites a
// parent's link set, and the fetch of a whole compound-document tree into
// one server download transfer (command 215).

#include "server/commands/documents/cdlinks.h"

#include "server/commands/documents/checkin.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <cstring>
#include <utility>

using namespace cdlinks;

namespace {

// Operation codes of command 16 (first word of the argument area).
enum LinkOperation : LONG {
    kAdd = 1,
    kRetire = 2,
    kUpdate = 3,
    kDelete = 4,
    kList = 5,
    kRewriteSet = 6,
    kFollowLatestOff = 7,
    kFollowLatestOn = 8,
    kCompoundStatus = 10,
};

// The configuration command of a single-link operation.
LONG cfgCommandOf(LONG operationCode)
{
    switch (operationCode) {
    case kAdd: return 3;
    case kRetire:
    case kUpdate: return 5;
    case kDelete: return 9;
    default: return 0;
    }
}

LONG subCommandOf(DmCmd* cmd) { return cdtws::field<LONG>(cmd, kDmCmdSubCommand); }
CpDoc* linkOf(DmCmd* cmd) { return reinterpret_cast<CpDoc*>(cmd->pCpDoc.get()); }

// The link written with a configuration command; on failure the command's
// error block holds the library's answer.
HRESULT writeLink(LONG code, CpDoc* link, DmCmd* cmd, IVyxDmsLibrary* driver)
{
    DmObj* command = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&command, cdtws::libraryType(driver), vyxDmObjTypeCfgCmd, nullptr))) {
        vyxdmobj_ObjectAllocFree(&command);
        return E_OUTOFMEMORY;
    }
    cdtws::field<LONG>(command, kCfgCmdOperation) = code;
    const HRESULT hr = vyxlbcmd_cmdProcessServiceCfgCmd(reinterpret_cast<DmObj*>(link),
                                                        reinterpret_cast<CfgCmd*>(command), driver);
    if (FAILED(hr))
        std::memcpy(cmd->errorDesc, &reinterpret_cast<CfgCmd*>(command)->errorDesc, sizeof(VyxErrorBlock));
    vyxdmobj_ObjectAllocFree(&command);
    return hr;
}

// Operations 7 and 8: the follow-latest flag of every child link of the
// command's document, and the set written again.
HRESULT switchFollowLatest(DmCmd* cmd, bool on, IVyxDmsLibrary* driver)
{
    Node list(driver);
    if (!list)
        return E_OUTOFMEMORY;
    const DocId& document = cdtws::currentDocId(cmd);
    list->parent = document;
    const LinkFilter filter = makeFilter(kDirectionChildren, kMaskChildren, kVersionExact, false, false);
    HRESULT hr = vyxcdcpdocs_getChildrenList(list.get(), &filter, 0, driver);
    if (FAILED(hr) || childCount(list.get()) == 0)
        return hr;
    for (DWORD i = 0; i < childCount(list.get()); ++i) {
        CpDoc* link = childAt(list.get(), i);
        link->dwFlags = on ? (link->dwFlags | kLinkFollowLatest) : (link->dwFlags & ~kLinkFollowLatest);
        operation(link) = kOpKeep;
    }
    list->parent = document;
    return vyxcdcpdocs_cpdocUpdateRelTypeObjects(0, list.object(), 0, driver);
}

} // namespace

HRESULT vyxcdtws_cpdocmanagerDocIdInternal(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_cpdocmanagerDocIdInternal");
    HRESULT hr = E_FAIL;
    CpDoc* given = cmd ? linkOf(cmd) : nullptr;
    const LONG op = cmd ? subCommandOf(cmd) : 0;
    Node link(driver, given ? *given : CpDoc{});
    if (given && link && cfgCommandOf(op)) {
        if (op == kAdd && relationType(link.get()) == kRelationRedline) {
            vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &link->parent, 212, 0, driver);
            if (link->parent.dwRowFlags & cdtws::kDocIdLifecycleControl)
                vyxcdtws_transitionDocId(&link->parent, 1, 212, driver);
        }
        if (linkKind(link.get()) == kLinkDocument && (docIdEmpty(link->parent) || docIdEmpty(link->child))) {
            CDTWS_ERROR("ERROR: a document link needs its parent and its child");
        } else {
            if (op == kRetire)
                sequence(link.get()) = kSequenceRetired;
            const LONG code = cfgCommandOf(op);
            hr = writeLink(code, link.get(), cmd, driver);
            if (relationType(link.get()) == kRelationMutual) {
                // The mutual link's other direction; a failure of either stands.
                std::swap(link->parent, link->child);
                const HRESULT back = writeLink(code, link.get(), cmd, driver);
                if (SUCCEEDED(hr))
                    hr = back;
            }
        }
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_cpdocmanagerDocId(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_cpdocmanagerDocId");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    HRESULT hr = E_FAIL;
    try {
        CpDoc* link = linkOf(cmd);
        const LONG op = subCommandOf(cmd);
        switch (op) {
        case kAdd:
        case kRetire:
        case kUpdate:
        case kDelete: {
            if (!link)
                break;
            const DocId* ids = docIds ? static_cast<const DocId*>(docIds->pArray.get()) : nullptr;
            if (ids && docIds->dwNumInList > 0 && !docIdEmpty(ids[0])) {
                // One write per listed child.
                for (DWORD i = 0; i < docIds->dwNumInList; ++i) {
                    link->child = ids[i];
                    hr = vyxcdtws_cpdocmanagerDocIdInternal(cmd, reserved, driver);
                }
            } else {
                hr = vyxcdtws_cpdocmanagerDocIdInternal(cmd, reserved, driver);
            }
            vyxcdcpdocs_cpdocUpdateVyxSettings(link, 0, driver);
            if (op != kDelete && (link->dwFlags & kLinkOnlineLimit))
                vyxcdcpdocs_processOnlineLimitLinks(link, driver);
            break;
        }
        case kList:
            if (link)
                hr = vyxcdcpdocs_getList(link, cmd, 1, 0, driver);
            break;
        case kRewriteSet:
            if (link)
                hr = vyxcdcpdocs_cpdocUpdateRelTypeObjects(0, reinterpret_cast<DmObj*>(link), 0, driver);
            break;
        case kFollowLatestOff:
        case kFollowLatestOn: hr = switchFollowLatest(cmd, op == kFollowLatestOn, driver); break;
        case kCompoundStatus:
            if (link)
                hr = vyxcdcpdocs_cpdocUpdateVyxSettings(link, 0, driver);
            break;
        default: break;   // nothing to do: answered as a failure
        }
    } catch (...) {
        CDTWS_ERROR("ERROR: exception in the compound-document link manager");
        hr = E_FAIL;
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_retrieveCpDocList(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_retrieveCpDocList");
    HRESULT hr = cdtws::kNoCommandRecord;
    if (cmd) {
        CpDoc* root = linkOf(cmd);
        hr = E_FAIL;
        if (root) {
            IVyxDmsTransferMulti* transfer = nullptr;
            hr = vyxcdtws_cpdocGetDocumentSet(cdtws::errorBlockOf(cmd), &cdtws::field<char>(cmd, cdtws::kDmCmdSecondPath),
                                              &transfer, root, driver);
            if (SUCCEEDED(hr)) {
                hr = vyxcdtws_transferHandBack(cmd, transfer);
                transfer->Release();
            }
        }
        cdtws::failureOf(cmd) = hr;
    }
    timing.end(hr);
    return hr;
}
