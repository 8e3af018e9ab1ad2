// server/commands/documents/transition.cpp — lifecycle transitions: command
// 40 (by transition or by action), the vote (200), the children-state check
// and the transition that follows a command on one document.
//
// A transition is a work-in-progress request queued in the library for the
// lifecycle service. A document whose request of the same kind still waits
// is refused with 0x8004510D; per-document failures land in each document's
// result field and never stop a list.

#include "server/commands/documents/lifecycle.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/documents/docdata.h"
#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/drivers/librarylog.h"

#include <cstring>
#include <string>

using namespace lifecycle;
using cdlinks::kChildrenMask;
using cdlinks::kFilterDepth;
using cdlinks::kFilterDirection;
using cdlinks::kFilterRelationMask;
using cdlinks::kFilterSingleParent;
using cdlinks::kFilterVersionMode;
using docdata::get;
using docdata::put;
using docdata::resultOf;
using docdata::textAt;

namespace {

// Argument area of command 40.
constexpr std::size_t kTransitionArgOperation = 3828;   // LONG, 1 with a non-zero option: check the children
constexpr std::size_t kTransitionArgOption = 3832;      // LONG
constexpr std::size_t kTransitionArgTemplate = 3836;    // a WipRequest record
// Fields of the template, from the start of the command record.
constexpr std::size_t kTemplateField(std::size_t requestOffset) { return kTransitionArgTemplate + requestOffset; }
constexpr std::size_t kTemplateUser = kTemplateField(offsetof(WipRequest, achTextA));
constexpr std::size_t kTemplateGroup = kTemplateField(offsetof(WipRequest, achTextB));
static_assert(kTemplateField(offsetof(WipRequest, dwFlags)) == 4976 && kTemplateUser == 4980 &&
              kTemplateGroup == 5045);

// Argument area of command 200.
constexpr std::size_t kVoteFirst = 3828;          // char[65]
constexpr std::size_t kVoteSecond = 3893;         // char[65]
constexpr std::size_t kVoteCheckChildren = 3960;  // LONG, 1 = check
constexpr std::size_t kVoteCheckOther = 3964;     // LONG, non-zero = check
constexpr std::size_t kVoteBlock = 3968;          // 80 bytes
constexpr std::size_t kVoteValue = 4040;          // LONG, 2 = reject (inside the block)
constexpr std::size_t kVoteRecord = 4048;         // 588 bytes
constexpr std::size_t kVoteApproveState = 65;     // in the vote record
constexpr std::size_t kVoteRejectState = 256;
constexpr LONG kVoteReject = 2;
static_assert(kVoteBlock + 72 == kVoteValue && kVoteRecord + kVoteApproveState == 4113 &&
              kVoteRecord + kVoteRejectState == 4304);

// The state configuration's rule word (bit 13: check the children; bits
// 14-16: the rule) and kind word (bits 0-2).
constexpr DWORD kStateCheckChildren = 1u << 13;
constexpr unsigned kStateRuleShift = 14;
constexpr DWORD kStateRuleMask = 0x7;

// The data flag of command 216 that reads the compound-document set.
constexpr std::size_t kDataMode = docdata::kArgs;
constexpr std::size_t kDataFlags = docdata::kArgs + 4;
constexpr std::size_t kLinkFilterSize = 376;

void copyName(char* to, const char* from) { vyxutil_utlSafeStrncpy(to, kNameSize, from, kNameSize); }

bool textEmpty(const char* text) { return !text || !text[0]; }

DWORD requestKindOf(DWORD flags) { return flags & kRequestKindMask; }
bool validRequestKind(DWORD kind) { return kind >= 4 && kind <= 6; }

// A request made from the command's template: a fresh header of the
// library's type, the template's fields from the document id on.
bool requestFromTemplate(Record& request, const DmCmd* cmd)
{
    if (!request.object)
        return false;
    constexpr std::size_t from = offsetof(WipRequest, docId);
    std::memcpy(reinterpret_cast<BYTE*>(request.object) + from, textAt(cmd, kTransitionArgTemplate + from),
                sizeof(WipRequest) - from);
    return true;
}

void setCmdType(WipRequest* r, BYTE cmdType)
{
    r->dwFlags = (r->dwFlags & ~kRequestCmdTypeMask) | (static_cast<DWORD>(cmdType) << kRequestCmdTypeShift);
}
BYTE cmdTypeOf(const WipRequest* r) { return static_cast<BYTE>((r->dwFlags & kRequestCmdTypeMask) >> kRequestCmdTypeShift); }

// The document and its version text into the request.
void takeDocument(WipRequest* r, const DocId* id)
{
    r->docId = *id;
    std::memset(r->achTextC, 0, sizeof r->achTextC);
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, r->achTextC, sizeof r->achTextC, id);
}

// Writes the request as a new configuration object.
HRESULT queue(DmObj* request, IVyxDmsLibrary* driver)
{
    Record command(driver, vyxDmObjTypeCfgCmd);
    if (!command.object)
        return E_OUTOFMEMORY;
    put<LONG>(command.object, kCfgCmdOperation, vyxDmCfgCmdNew);
    return vyxlbcmd_cmdProcessServiceCfgCmd(request, command.as<CfgCmd>(), driver);
}

// Whether a request of the same key (the document's, by transition) still
// waits in the library. A request the lifecycle service has taken up carries
// status bits above the request kind; the command-type character in bits
// 8-15 says nothing about that, so it is left out of the test.
bool requestPending(const WipRequest* request, IVyxDmsLibrary* driver)
{
    Record stored(driver, vyxDmObjTypeWipRequest);
    if (!stored.object)
        return false;
    auto* s = stored.as<WipRequest>();
    s->docId = request->docId;
    s->dwFlags = request->dwFlags;
    if (vyxcduts_cfgRead(stored.object, driver, 2) != S_OK)
        return false;
    return (s->dwFlags & ~kRequestCmdTypeMask) <= 31;
}

// The session's user and group.
void sessionUser(IVyxDmsLibrary* driver, char* user, char* group)
{
    LibSession session{};
    plat::Variant form;
    if (SUCCEEDED(driver->get_Session(&form)) &&
        SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&session), &form)))
        vyxdmobj_SessionGetUserAndGroup(user, kNameSize, group, kNameSize, &session);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&session));
}

// The state configuration of the class's state with this display name.
HRESULT readState(Record& state, const char* className, const char* displayName, IVyxDmsLibrary* driver)
{
    char name[kNameSize] = {};
    if (!state.object || FAILED(vyxcduts_stateGetStateCfgNameFromDisplayName(name, className, displayName, driver)))
        return kStateUnreadable;
    copyName(state.object->hdr.achName, name);
    return SUCCEEDED(vyxcduts_cfgRead(state.object, driver, 2)) ? S_OK : kStateUnreadable;
}

const char* groupOf(const StateCfg* s) { return s->achStateName[0] ? s->achStateName : s->hdr.achName; }

// Whether a child's state satisfies the rule of the target state.
HRESULT childVerdict(DWORD rule, const StateCfg* child, const StateCfg* target)
{
    const DWORD kind = child->dwFlags3800 & kStateKindMask;
    switch (rule) {
    case 1: return kind == 0 ? S_OK : kChildNotInWork;
    case 2: return kind == 2 ? S_OK : kChildNotKind2;
    case 3: return kind == 1 ? S_OK : kChildNotKind1;
    case 4: return vyxutil_utlStricmp(groupOf(child), groupOf(target)) == 0 ? S_OK : kChildOtherGroup;
    default: return S_OK;
    }
}

// Fills class and state of the id from its profile when either is missing.
void completeClassAndState(DocId* id, IVyxDmsLibrary* driver)
{
    if (textEmpty(id->achDisplay2) || textEmpty(id->achDisplay3))
        vyxcdtws_validateDocIdData(id, nullptr, 1, 1, 0, 0, 0, nullptr, driver);
}

// The child documents of the tree below the node, depth first.
void addChildren(utlVyxList* children, const CpDoc* node)
{
    for (DWORD i = 0; i < node->children.dwNumInList && node->children.pArray.get(); ++i) {
        const CpDoc& child = static_cast<const CpDoc*>(node->children.pArray.get())[i];
        vyxdmobj_DocIdListAddObject(children, const_cast<DocId*>(&child.child));
        addChildren(children, &child);
    }
}

// The documents of a list and their count.
DocId* idsOf(utlVyxList* docIds, DWORD& count)
{
    count = docIds && docIds->pArray.get() ? docIds->dwNumInList : 0;
    return count ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
}

// One request per document of the list, made from the command's template
// and adjusted by prepare; a declared record gets E_FAIL, every other
// document the result of each.
template <class Prepare, class Each>
HRESULT queueForList(const char* name, DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver, Prepare prepare,
                     Each each)
{
    qan::LibraryLogTiming timing(driver, name);
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    DWORD count = 0;
    DocId* ids = idsOf(docIds, count);
    for (DWORD i = 0; i < count; ++i) {
        DocId* id = &ids[i];
        if (id->dwRowFlags & kIdRecord) {
            resultOf(id) = E_FAIL;
            continue;
        }
        // Each document's request is a new one, made from the template.
        Record request(driver, vyxDmObjTypeWipRequest);
        if (!requestFromTemplate(request, cmd)) {
            resultOf(id) = E_OUTOFMEMORY;
            continue;
        }
        prepare(request.as<WipRequest>());
        resultOf(id) = each(id, request);
    }
    timing.end(S_OK);
    return S_OK;
}

// Command 40 by transition; with checkRoutes each document's request must
// name a route that the caller's role offers (vyxcduts_transitionRouteOffered).
HRESULT byTransition(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver, bool checkRoutes)
{
    const bool checkChildren =
        cmd && get<LONG>(cmd, kTransitionArgOperation) == 1 && get<LONG>(cmd, kTransitionArgOption) != 0;
    auto prepare = [](WipRequest* r) {
        if (!validRequestKind(requestKindOf(r->dwFlags)))
            r->dwFlags = (r->dwFlags & ~0xAu) | 0x5u;
        if (cmdTypeOf(r) == 0)
            setCmdType(r, kTransitionCmdType);
    };
    auto each = [&](DocId* id, Record& request) -> HRESULT {
        auto* r = request.as<WipRequest>();
        takeDocument(r, id);
        if (checkRoutes) {
            const HRESULT refused = vyxcduts_transitionRouteOffered(request.object, driver);
            if (refused != S_OK)
                return refused;
        }
        if (checkChildren) {
            const HRESULT refused = vyxcdtws_transitionDocIdVerifyChildrenState(cmd, r->achSubText2, id, nullptr,
                                                                                driver);
            if (refused != S_OK)
                return refused;
        }
        return requestPending(r, driver) ? kRequestPending : queue(request.object, driver);
    };
    return queueForList("vyxcdtws_transitionDocIdListByTransition", cmd, docIds, driver, prepare, each);
}

// Command 40 by action: a request per document under lifecycle control for
// the command its template names. With checkRoutes the transition command
// itself is refused there: filed as an action it would move the documents
// to the state it names along no route; and an add's, its variants' or a
// revise's is queued only into a state the class lets it start in
// (vyxcduts_transitionRouteOffered).
HRESULT byAction(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver, bool checkRoutes)
{
    auto prepare = [](WipRequest* r) {
        DmCmdTypeData action{};
        vyxdmobj_DmCmdGetDataByCmdType(&action, cmdTypeOf(r));
        copyName(r->achSubText1, action.achName);
    };
    auto each = [&](DocId* id, Record& request) -> HRESULT {
        auto* r = request.as<WipRequest>();
        if (checkRoutes && cmdTypeOf(r) == static_cast<BYTE>(kTransitionCmdType)) {
            CDTWS_ERROR("Transition refused: a transition filed as a lifecycle action takes no route.");
            return kCdUtsNoRoleGrants;
        }
        const bool underLifecycle = id->dwRowFlags & kIdUnderLifecycle;   // as the client's list says
        takeDocument(r, id);
        DWORD kind = (id->dwRowFlags & kIdRequestKindMask) >> kIdRequestKindShift;
        if (!validRequestKind(kind))
            kind = kDefaultRequestKind;
        r->dwFlags &= ~(kRequestBit4 | kRequestModeMask | kRequestKindMask);
        r->dwFlags |= (static_cast<DWORD>(kModeByAction) << kRequestModeShift) | kind;
        if (checkRoutes) {
            const HRESULT refused = vyxcduts_transitionRouteOffered(request.object, driver);
            if (refused != S_OK)
                return refused;
        }
        if (!underLifecycle)
            return resultOf(id);   // left alone
        return queue(request.object, driver);
    };
    return queueForList("vyxcdtws_transitionDocIdListByAction", cmd, docIds, driver, prepare, each);
}

// Command 40 by its mode; with checkRoutes a request by transition is
// queued only for a route the caller's role offers, and none by action for
// the transition itself.
HRESULT transitionList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver, bool checkRoutes)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transitionDocIdList");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    char* user = textAt(cmd, kTemplateUser);
    if (!user[0])
        sessionUser(driver, user, textAt(cmd, kTemplateGroup));
    const DWORD flags = get<DWORD>(cmd, kTemplateField(offsetof(WipRequest, dwFlags)));
    HRESULT hr = E_INVALIDARG;   // modes 2 to 7 queue nothing
    switch ((flags & kRequestModeMask) >> kRequestModeShift) {
    case kModeByTransition: hr = byTransition(cmd, docIds, driver, checkRoutes); break;
    case kModeByAction: hr = byAction(cmd, docIds, driver, checkRoutes); break;
    default: CDTWS_ERROR("ERROR: transition mode not supported"); break;
    }
    timing.end(hr);
    return hr;
}

}  // namespace

HRESULT lifecycle::readChildren(utlVyxList* children, DocId* docId, DWORD relationMask, bool oneLevel,
                                IVyxDmsLibrary* driver)
{
    docdata::Command read(driver, cdtws::kCmdDocumentData);
    if (!read)
        return E_OUTOFMEMORY;
    read.setCurrent(*docId);
    put<LONG>(read.get(), kDataMode, docdata::kDataRead);
    put<DWORD>(read.get(), kDataFlags, docdata::kDataCpDocs);
    if (FAILED(vyxutil_utlMemAlloc(&read->pCpDoc, 1, 1, sizeof(CpDoc))) ||
        FAILED(vyxutil_utlMemAlloc(&read->pBlock, 1, 1, kCmdBlockSize)))
        return E_OUTOFMEMORY;
    vyxdmobj_ObjectInitialize(read->pCpDoc.get(), cdtws::libraryType(driver), vyxDmObjTypeCpDocLink, nullptr);
    reinterpret_cast<CpDoc*>(read->pCpDoc.get())->parent = *docId;
    // The links whose parent is the document, of this exact version.
    BYTE* filter = read->pBlock.get();
    static_assert(kLinkFilterSize <= kCmdBlockSize);
    put<LONG>(filter, kFilterDirection, 0);
    put<DWORD>(filter, kFilterRelationMask, relationMask);
    put<DWORD>(filter, kFilterVersionMode, 1);
    put<DWORD>(filter, kFilterDepth, oneLevel ? 1u : 0u);
    put<DWORD>(filter, kFilterSingleParent, 0);
    const HRESULT hr = vyxcdtws_documentData(read.get(), nullptr, driver);
    if (FAILED(hr))
        return hr;
    addChildren(children, reinterpret_cast<const CpDoc*>(read->pCpDoc.get()));
    return S_OK;
}

LONG lifecycle::transitionToState(const DmCmd* cmd, utlVyxList* docIds, const char* fromState, const char* target,
                                  IVyxDmsLibrary* driver)
{
    docdata::Command transition(driver, 40);
    if (!transition || !docIds)
        return 0;
    auto* r = reinterpret_cast<WipRequest*>(textAt(transition.get(), kTransitionArgTemplate));
    r->dwFlags = 6u | (static_cast<DWORD>(kTransitionCmdType) << kRequestCmdTypeShift);
    copyName(r->achSubText1, fromState);
    copyName(r->achSubText2, target);
    copyName(r->achText1, textAt(cmd, kArgClass));
    copyName(r->achTextA, textAt(cmd, kArgUser));
    copyName(r->achTextB, textAt(cmd, kArgGroup));
    copyName(r->achSubText3, textAt(cmd, kArgFurther));
    // The lifecycle service sends these as the administrator; anyone else
    // moves the other documents only along routes his role offers, as when
    // he files their transitions himself.
    byTransition(transition.get(), docIds, driver, !vyxcfuts_sessionIsLibraryAdmin(driver));
    LONG queued = 0;
    DWORD count = 0;
    DocId* ids = idsOf(docIds, count);
    for (DWORD i = 0; i < count; ++i)
        queued += resultOf(&ids[i]) == S_OK;
    return queued;
}

HRESULT vyxcdtws_transitionDocIdVerifyChildrenState(DmCmd*, const char* targetState, DocId* docId, VARIANT*,
                                                    IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transitionDocIdVerifyChildrenState");
    if (!docId || !targetState) {
        timing.end(E_INVALIDARG);
        return E_INVALIDARG;
    }
    Record library(driver, vyxDmObjTypeLibCfg);
    if (!library.object || FAILED(vyxcduts_cfgRead(library.object, driver, 1)) ||
        !library.as<LibCfg>()->properties.achState[0]) {
        timing.end(S_OK);
        return S_OK;
    }
    completeClassAndState(docId, driver);
    Record target(driver, vyxDmObjTypeStateCfg);
    // A target state without a configuration has no rule for the children.
    HRESULT hr = readState(target, docId->achDisplay2, targetState, driver);
    const DWORD ruleWord = SUCCEEDED(hr) ? target.as<StateCfg>()->dwFlags3696 : 0;
    const DWORD rule = (ruleWord >> kStateRuleShift) & kStateRuleMask;
    if (!(ruleWord & kStateCheckChildren) || rule == 0) {
        timing.end(S_OK);
        return S_OK;
    }
    utlVyxList children{};
    hr = readChildren(&children, docId, kChildrenMask, true, driver);
    DWORD count = 0;
    DocId* kids = idsOf(&children, count);
    for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i) {
        completeClassAndState(&kids[i], driver);
        Record state(driver, vyxDmObjTypeStateCfg);
        hr = readState(state, kids[i].achDisplay2, kids[i].achDisplay3, driver);
        if (SUCCEEDED(hr))
            hr = childVerdict(rule, state.as<StateCfg>(), target.as<StateCfg>());
    }
    vyxdmobj_DocIdListFree(&children);
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_transitionDocIdListByTransition(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    return byTransition(cmd, docIds, driver, false);
}

HRESULT vyxcdtws_transitionDocIdListByAction(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    return byAction(cmd, docIds, driver, false);
}

HRESULT vyxcdtws_transitionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver)
{
    return transitionList(cmd, docIds, reserved, driver, false);
}

HRESULT lifecycle::transitionAsFiled(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver)
{
    return transitionList(cmd, docIds, reserved, driver, !vyxcfuts_sessionIsLibraryAdmin(driver));
}

HRESULT vyxcdtws_transitionDocIdListByVote(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transitionDocIdListByVote");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    const BYTE* record = reinterpret_cast<const BYTE*>(textAt(cmd, kVoteRecord));
    const bool checkChildren = get<LONG>(cmd, kVoteCheckChildren) == 1 && get<LONG>(cmd, kVoteCheckOther) != 0;
    // The state the vote leads to.
    char reached[kNameSize] = {};
    copyName(reached, reinterpret_cast<const char*>(record) +
                          (get<LONG>(cmd, kVoteValue) == kVoteReject ? kVoteRejectState : kVoteApproveState));
    DWORD count = 0;
    DocId* ids = idsOf(docIds, count);
    for (DWORD i = 0; i < count; ++i) {
        DocId* id = &ids[i];
        if (id->dwRowFlags & kIdRecord) {
            resultOf(id) = E_FAIL;
            continue;
        }
        if (checkChildren) {
            const HRESULT refused = vyxcdtws_transitionDocIdVerifyChildrenState(cmd, reached, id, nullptr, driver);
            if (refused != S_OK) {
                resultOf(id) = refused;
                continue;
            }
        }
        resultOf(id) = vyxcddochists_lifecycleSubmitVote(id, record, reinterpret_cast<const BYTE*>(textAt(cmd, kVoteBlock)),
                                                         textAt(cmd, kVoteFirst), textAt(cmd, kVoteSecond), driver);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_transitionDocId(DocId* docId, LONG mode, LONG cmdId, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transitionDocId");
    if (!docId || !driver || !(docId->dwRowFlags & kIdUnderLifecycle)) {
        timing.end(E_FAIL);
        return E_FAIL;
    }
    docdata::Command transition(driver, 40);
    if (!transition) {
        timing.end(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    DmCmd* cmd = transition.get();
    if (vyxdmobj_DocIdVersionIsEmpty(docId))
        vyxcdtws_validateDocIdData(docId, nullptr, 1, 1, 1, 1, 0, nullptr, driver);
    auto* r = reinterpret_cast<WipRequest*>(textAt(cmd, kTransitionArgTemplate));
    sessionUser(driver, r->achTextA, r->achTextB);
    r->dwFlags = (r->dwFlags & ~kRequestModeMask) | ((static_cast<DWORD>(mode) & 0x7u) << kRequestModeShift);
    setCmdType(r, static_cast<BYTE>(cmdId));
    copyName(r->achText1, docId->achDisplay2);
    DocId id = *docId;
    if (mode == kModeByTransition) {
        char state[kNameSize] = {};
        vyxcduts_stateGetStateCfgNameFromDisplayName(state, docId->achDisplay2, docId->achDisplay3, driver);
        copyName(r->achSubText1, state);
        copyName(r->achSubText2, state);
    } else if (mode == kModeByAction) {
        id.dwRowFlags = (id.dwRowFlags & ~kIdRequestKindMask) | (4u << kIdRequestKindShift);
    }
    utlVyxList one{};
    HRESULT hr = vyxdmobj_DocIdListAddObject(&one, &id);
    if (SUCCEEDED(hr)) {
        resultOf(static_cast<DocId*>(one.pArray.get())) = S_OK;
        hr = vyxcdtws_transitionDocIdList(cmd, &one, nullptr, driver);
        if (SUCCEEDED(hr))
            hr = resultOf(static_cast<DocId*>(one.pArray.get()));
    }
    vyxdmobj_DocIdListFree(&one);
    timing.end(hr);
    return hr;
}
