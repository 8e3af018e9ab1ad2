// server/commands/documents/retrieve.cpp — view (42), check-out (11, 12),
// copy (13, 14) and cancel check-out (8).
//
// View, check-out and copy are one procedure: the document's compound set is
// gathered when the command asks for it, its nodes are marked for check-out
// or copy, and the marked documents are fetched into one server download
// transfer that goes back in the command record's transfer slot.

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/cdlinks.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/util/memory.h"

#include <algorithm>
#include <cstring>

using namespace cdtws;
using cdlinks::kFilterDepth;
using cdlinks::kFilterRelationMask;
using cdlinks::kFilterSingleParent;
using cdlinks::kFilterVersionMode;

namespace {

enum class Kind { View, Checkout, Copy };

// Retrieval options of the command record.
constexpr DWORD kOptChildren = 0x7;           // bits 0-2: gather the children
constexpr int kOptFilterShift = 3;            // bits 3-4: into the filter's depth word
constexpr DWORD kOptRootOnly = 1u << 6;
constexpr DWORD kOptSingleParents = 1u << 7;  // check-out only

// The relationship-mask pass and its companion (a first pass of its own).
struct MaskPass {
    DWORD pass;
    DWORD ownPass;
};
MaskPass maskPassOf(Kind kind)
{
    switch (kind) {
    case Kind::View: return {1u << 10, 1u << 11};
    case Kind::Checkout: return {1u << 9, 1u << 10};
    case Kind::Copy: return {1u << 8, 1u << 9};
    }
    return {0, 0};
}

constexpr DWORD kRelatedMask = 0x400;
constexpr DWORD kChildLinksMask = 0x2;
constexpr LONG kOperationCheckout = 1, kOperationCopy = 2;
constexpr LONG kGatherMode = 5;
constexpr LONG kCpDocManagerCmd = 16;

// The filter record of the compound-document commands (the tree routines
// read a larger view of it; the block is big enough for both).
constexpr std::size_t kFilterSize = std::max<std::size_t>(kCmdBlockSize, sizeof(CpDocFilter));
constexpr std::size_t kFilterWord4 = 4, kFilterByCmd = 20, kFilterCmdId = 24;

// A zeroed block of the memory allocator, freed when it goes.
struct Block {
    plat::Slot<BYTE> slot;
    explicit Block(std::size_t size) { vyxutil_utlMemAlloc(&slot, 1, 1, static_cast<DWORD>(size)); }
    ~Block() { vyxutil_utlMemFree(&slot); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    BYTE* get() const { return slot.get(); }
    template <class T>
    T& at(std::size_t offset) const { return *reinterpret_cast<T*>(get() + offset); }
};


// Marks every node below the root (that relation filter mask 2 passes) with op.
void markAll(CpDoc* set, LONG op)
{
    Block filter(kFilterSize);
    if (!filter.get())
        return;
    filter.at<DWORD>(kFilterRelationMask) = kChildLinksMask;
    vyxdmobj_CpDocSetCpDocOpFlag(set, reinterpret_cast<const CpDocFilter*>(filter.get()), op);
}

// Gathers the compound set of the command's document into the command's own
// set through the link manager (command 16, mode 5). A pass that fails is not
// checked: the set stays as the pass left it.
void gather(DmCmd* cmd, Kind kind, DWORD options, VARIANT* extra, IVyxDmsLibrary* driver)
{
    CpDoc* set = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get());
    Block filter(kFilterSize);
    Record sub(driver, vyxDmObjTypeDmCmd);
    if (!set || !filter.get() || !sub.object)
        return;
    const LONG filterCmd = kind == Kind::View ? 42 : kind == Kind::Checkout ? 11 : cdtws::field<LONG>(cmd, kDmCmdFilterCmdId);
    const DWORD depth = (options >> kOptFilterShift) & 0x3;
    filter.at<LONG>(kFilterWord4) = 1;
    filter.at<LONG>(kFilterByCmd) = 1;
    filter.at<LONG>(kFilterCmdId) = filterCmd;
    filter.at<DWORD>(kFilterVersionMode) = 1;
    filter.at<DWORD>(kFilterDepth) = depth;
    if (kind == Kind::Checkout && (options & kOptSingleParents))
        filter.at<DWORD>(kFilterSingleParent) |= 1u << 5;

    DmCmd* subCmd = reinterpret_cast<DmCmd*>(sub.object);
    subCmd->cmdId = kCpDocManagerCmd;
    cdtws::field<LONG>(subCmd, kDmCmdSubCommand) = kGatherMode;
    subCmd->pCpDoc = cmd->pCpDoc;
    subCmd->pBlock = filter.slot;
    auto pass = [&] {
        set->parent = cdtws::currentDocId(cmd);
        VyxDmCmdServerDocIdCmd(subCmd, nullptr, extra, driver);
    };

    const MaskPass maskPass = maskPassOf(kind);
    DWORD mask = 0;
    if (options & maskPass.pass) {
        if (options & maskPass.ownPass) {
            filter.at<DWORD>(kFilterVersionMode) = 0;
            filter.at<DWORD>(kFilterDepth) = (depth & ~0x2u) | 0x1u;
            filter.at<DWORD>(kFilterRelationMask) = kRelatedMask;
            pass();
            filter.at<DWORD>(kFilterVersionMode) = 1;
            filter.at<DWORD>(kFilterDepth) = depth;
        } else {
            mask = kRelatedMask;
        }
    }
    if (options & kOptChildren)
        mask += kChildLinksMask;
    if (mask) {
        filter.at<DWORD>(kFilterRelationMask) = mask;
        pass();
    }
    // The set and the filter stay with their owners.
    subCmd->pCpDoc = {};
    subCmd->pBlock = {};
    if (kind != Kind::Checkout && !(options & kOptRootOnly))
        markAll(set, kOperationCopy);
}

// The lifecycle transition of the command when the document is under lifecycle control.
void transitionIfControlled(DocId* docId, LONG cmdId, IVyxDmsLibrary* driver)
{
    if (docId->dwRowFlags & kDocIdLifecycleControl)
        vyxcdtws_transitionDocId(docId, 1, cmdId, driver);
}

HRESULT retrieve(DmCmd* cmd, Kind kind, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    if (!cmd)
        return cdtws::kNoCommandRecord;
    Record own(driver, vyxDmObjTypeCpDocLink);
    if (!own.object)
        return E_OUTOFMEMORY;
    DocId& docId = cdtws::currentDocId(cmd);

    // The authority to run the command on the document.
    HRESULT hr = S_OK;
    if (kind == Kind::Checkout)
        hr = vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &docId, cmd->cmdId, 0, driver);
    else if (kind == Kind::View || postSteps)
        hr = vyxcduts_wipverifyCmdAuthorityByDocId(cmd, &docId, cmd->cmdId, 1, driver);
    if (hr != S_OK)
        return hr;

    const DWORD options = cdtws::field<DWORD>(cmd, kDmCmdRetrieveOptions);
    CpDoc* set = reinterpret_cast<CpDoc*>(own.object);
    if (((options & kOptChildren) || (options & maskPassOf(kind).pass)) && cmd->pCpDoc.get()) {
        gather(cmd, kind, options, extra, driver);
        set = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get());
    }

    markAll(set, kOperationCopy);
    if (kind == Kind::Checkout) {
        vyxdmobj_CpDocSetCpDocOpFlagByLinkCheckoutFlag(set);
        if ((options & kOptSingleParents) && set->children.dwNumInList)
            vyxcdcpdocs_verifySingleParentsForCpDocSet(set, 1, driver);
        set->child = docId;
        set->lOperation = kOperationCheckout;
    } else {
        set->child = docId;
        set->dwFlags &= ~(1u << 3);
        set->lOperation = kOperationCopy;
    }
    const DWORD children = set->children.dwNumInList;
    if (options & kOptRootOnly)
        set->children.dwNumInList = 0;

    IVyxDmsTransferMulti* transfer = nullptr;
    hr = vyxcdtws_cpdocGetDocumentSet(cdtws::errorBlockOf(cmd), &cdtws::field<char>(cmd, kDmCmdSecondPath), &transfer,
                                      set, driver);
    set->children.dwNumInList = children;
    if (FAILED(hr))
        return hr;

    docId = set->child;
    hr = vyxcdtws_transferHandBack(cmd, transfer);
    transfer->Release();
    if (FAILED(hr))
        return hr;
    if (kind == Kind::View)
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &docId, cmd->cmdId, 0, driver);
    if (kind != Kind::Copy || postSteps)
        transitionIfControlled(&docId, cmd->cmdId, driver);
    return S_OK;
}

// Runs a handler between its library-log lines.
template <class Handler>
HRESULT timed(IVyxDmsLibrary* driver, const char* name, Handler handler)
{
    qan::LibraryLogTiming timing(driver, name);
    const HRESULT hr = handler();
    timing.end(hr);
    return hr;
}

} // namespace

HRESULT vyxcdtws_viewDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timed(driver, "vyxcdtws_viewDocId", [&] { return retrieve(cmd, Kind::View, 1, extra, driver); });
}

HRESULT vyxcdtws_checkoutDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timed(driver, "vyxcdtws_checkoutDocId", [&] { return retrieve(cmd, Kind::Checkout, 1, extra, driver); });
}

HRESULT vyxcdtws_copyDocId(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timed(driver, "vyxcdtws_copyDocId", [&] { return retrieve(cmd, Kind::Copy, postSteps, extra, driver); });
}

HRESULT vyxcdtws_cancelCheckoutDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timed(driver, "vyxcdtws_cancelCheckoutDocId", [&]() -> HRESULT {
        if (!cmd)
            return cdtws::kNoCommandRecord;
        DocId& docId = cdtws::currentDocId(cmd);
        cdtws::DocCommand command(driver, vyxDmDocCmdCancelCheckout, &docId);
        const HRESULT hr = command.send(extra);
        if (hr < 0)
            return hr;
        docId = command->docId;
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &docId, cmd->cmdId, 0, driver);
        transitionIfControlled(&docId, cmd->cmdId, driver);
        return S_OK;
    });
}
