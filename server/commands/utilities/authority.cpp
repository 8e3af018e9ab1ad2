// server/commands/utilities/authority.cpp — the lifecycle authority check:
// whether the class of a document puts a command under lifecycle control,
// and whether the user's roles in the document's state allow the command.
//
// The check never depends on flags that the client sets in its command
// record, and a class that cannot be read refuses the commands that roles
// would decide: an unreadable configuration never lets a command through.
// Where roles decide, the class and state judged are those the document's
// stored profile holds, never those of the id the client sent.

#include "server/commands/utilities/cdutsinternal.h"

#include "interfaces/vyxdms.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <vector>

using namespace cduts;

namespace {

constexpr LONG kSourceNone = 0;
constexpr LONG kSourceCache = 1;
constexpr LONG kSourceLibrary = 2;
constexpr LONG kCmdTransition = 40;
constexpr DWORD kClassKindMask = 0x7;
constexpr DWORD kClassTransitionByRequest = 0x1;
constexpr DWORD kWipRequestStateMask = 0xE0;   // bits 5-7 of the request's status
// The document-id check (command 53) and the words of its argument area
// that say which fields of each id it fills.
constexpr LONG kCmdValidateIds = 53;
constexpr std::size_t kValidateArgs = 3828;
constexpr std::size_t kValidateWantClass = kValidateArgs + 132;
constexpr std::size_t kValidateWantState = kValidateArgs + 136;
constexpr std::size_t kValidateWantVersion = kValidateArgs + 140;
constexpr std::size_t kValidateWantCheckout = kValidateArgs + 144;
constexpr std::size_t kValidateWantFileName = kValidateArgs + 148;

// Commands under lifecycle control: the bit of the class's lifecycle command
// flags, the bit of a role's permissions (0: no role check).
struct CommandRule {
    LONG cmdId;
    DWORD classBit;
    DWORD roleBit;
};
constexpr CommandRule kRules[] = {
    {4, 0x800, 0x01},   {5, 0x800, 0x01},   {6, 0x800, 0x01},   {59, 0x800, 0x01},
    {8, 0x8, 0},        {10, 0x8, 0},       {11, 0x10, 0x02},   {12, 0x10, 0x02},
    {13, 0x20, 0x04},   {14, 0x20, 0x04},   {18, 0x100, 0x08},  {28, 0x200, 0x40},
    {30, 0x80, 0x20},   {34, 0x80, 0x20},   {39, 0x80, 0x20},   {216, 0x80, 0x20},
    {37, 0x2000, 0x10}, {40, 0x1000, 0x80}, {42, 0x40, 0x200},  {50, 0x4000, 0},
    {212, 0x400, 0},
};

const CommandRule* ruleOf(LONG cmdId)
{
    for (const CommandRule& r : kRules)
        if (r.cmdId == cmdId)
            return &r;
    return nullptr;
}

HRESULT& resultOf(DocId* id) { return *reinterpret_cast<HRESULT*>(id->reserved); }
const char* classOf(const DocId* id) { return id->achDisplay2; }
const char* stateOf(const DocId* id) { return id->achDisplay3; }

// A work-in-progress request of the document in request state 0.
bool transitionPending(const DocId* docId, LONG libType, IVyxDmsLibrary* driver)
{
    Record request(libType, vyxDmObjTypeWipRequest);
    if (FAILED(request.hr))
        return false;
    auto* wip = request.as<WipRequest>();
    wip->docId = *docId;
    wip->dwFlags &= ~kWipRequestStateMask;
    if (vyxcduts_cfgRead(request.object, driver, kSourceLibrary) != S_OK)
        return false;
    return (wip->dwFlags & kWipRequestStateMask) == 0;
}

// The roles of the class and state that may grant the command: from the
// cache those naming the user or the group, else every role of the state.
HRESULT rolesOf(std::vector<std::string>& roles, bool cache, const Session& session, const std::string& className,
                const std::string& stateName, IVyxDmsLibrary* driver)
{
    std::string user, group;
    session.userAndGroup(user, group);
    utlVyxList found{};
    HRESULT hr = E_FAIL;
    if (cache) {
        hr = vyxcache_clientReadClassUserGroupRoleList(&found, session.library(), session.cacheMachine(),
                                                       session.soapUrl(), className.c_str(), stateName.c_str(),
                                                       user.c_str(), group.c_str());
        if (FAILED(hr)) {
            vyxdmobj_PartialObjectListFree(&found);
            return kCdUtsRolesNotRead;
        }
    } else {
        Record search(session.libType(), vyxDmObjTypeVyxSearch);
        hr = buildLinkSearch(search, session.libType(),
                             {{vyxDmObjTypeClassCfg, className.c_str()},
                              {vyxDmObjTypeStateCfg, stateName.c_str()},
                              {vyxDmObjTypeRole, nullptr}});
        if (SUCCEEDED(hr))
            hr = vyxcduts_cfgSearch(&found, search.as<VyxSearch>(), driver, kSourceLibrary);
    }
    for (DWORD i = 0; SUCCEEDED(hr) && i < found.dwNumInList && found.pArray.get(); ++i)
        roles.push_back(textOf(partialAt(found, i).hdr.achName));
    vyxdmobj_PartialObjectListFree(&found);
    return S_OK;
}

// Steps a to g of the role check; the verdict.
HRESULT checkRoles(const DocId* docId, const CommandRule& rule, const ClassCfg& classCfg, bool cache,
                   const Session& session, IVyxDmsLibrary* driver)
{
    const LONG libType = session.libType();
    if (rule.cmdId == kCmdTransition && (classCfg.dwLifeCycle & kClassTransitionByRequest) &&
        transitionPending(docId, libType, driver))
        return kCdUtsWipPending;

    const std::string className = textOf(docId->achDisplay2);
    char stateName[sizeof(DmObjHeader::achName)] = {};
    if (FAILED(vyxcduts_stateGetStateCfgNameFromDisplayName(stateName, className.c_str(), stateOf(docId), driver)))
        return kCdUtsStateNotFound;
    Record state(libType, vyxDmObjTypeStateCfg, stateName);
    if (FAILED(state.hr) || FAILED(vyxcduts_cfgRead(state.object, driver, cache ? kSourceCache : kSourceLibrary)))
        return kCdUtsStateNotFound;
    std::string stateKey = textOf(state.object->hdr.achName);
    if (stateKey.empty())
        stateKey = textOf(docId->achDisplay3);

    std::vector<std::string> roles;
    if (HRESULT hr = rolesOf(roles, cache, session, className, stateKey, driver); FAILED(hr))
        return hr;
    std::string user, group;
    session.userAndGroup(user, group);
    for (const std::string& role : roles) {
        if (!cache && vyxcduts_verifyIfUserOrGrpIsMemberOfRoleByLibrary(className.c_str(), stateKey.c_str(),
                                                                        role.c_str(), user.c_str(), group.c_str(),
                                                                        driver) != 1)
            continue;
        Record roleCfg(libType, vyxDmObjTypeRole, role.c_str());
        if (FAILED(roleCfg.hr) || FAILED(vyxcduts_cfgRead(roleCfg.object, driver, cache ? kSourceCache : kSourceLibrary)))
            continue;
        if (roleCfg.as<RoleCfg>()->dwFlags & rule.roleBit)
            return S_OK;
    }
    return kCdUtsNoRoleGrants;
}

// Copies the verdict and the lifecycle bits of one document to another.
void lendOutcome(DocId* to, const DocId* from)
{
    constexpr DWORD kLent = kDocIdUnderLifecycle | kDocIdWipActionMask;
    std::memcpy(to->reserved, from->reserved, sizeof to->reserved);
    to->dwRowFlags = (to->dwRowFlags & ~kLent) | (from->dwRowFlags & kLent);
}

void setWord(DmObj* record, std::size_t at, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(record) + at, &value, sizeof value);
}

} // namespace

HRESULT cduts::storedClassesAndStates(utlVyxList* ids, LONG libType, IVyxDmsLibrary* driver)
{
    if (!ids || !driver)
        return E_POINTER;
    auto* docIds = static_cast<DocId*>(ids->pArray.get());
    for (DWORD i = 0; docIds && i < ids->dwNumInList; ++i)
        docIds[i].achDisplay2[0] = docIds[i].achDisplay3[0] = '\0';
    if (!docIds || !ids->dwNumInList)
        return S_OK;
    Record command(libType, vyxDmObjTypeDmCmd);
    if (FAILED(command.hr))
        return command.hr;
    command.as<DmCmd>()->cmdId = kCmdValidateIds;
    setWord(command.object, kValidateWantClass, 1);
    setWord(command.object, kValidateWantState, 1);
    for (std::size_t at : {kValidateWantVersion, kValidateWantCheckout, kValidateWantFileName})
        setWord(command.object, at, 0);
    const DWORD count = ids->dwNumInList;
    const HRESULT hr = vyxlbcmd_cmdProcessServiceDocumentCmd(ids, command.as<DmCmd>(), driver, 0);
    if (FAILED(hr))
        return hr;
    return ids->dwNumInList == count && ids->pArray.get() ? S_OK : E_FAIL;
}

HRESULT vyxcduts_wipCmdValidationByDocId(DocId* docId, LONG source, LONG checkRolesArg, LONG setFlags, LONG cmdId,
                                         IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_wipCmdValidationByDocId");
    if (!docId) {
        CDUTS_ERROR("Function argument pDocId is NULL");
        return S_OK;
    }
    docId->dwRowFlags &= ~kDocIdUnderLifecycle;
    resultOf(docId) = S_OK;
    const CommandRule* rule = ruleOf(cmdId);
    if (!classOf(docId)[0] || source == kSourceNone || !rule)
        return S_OK;
    const bool rolesDecide = checkRolesArg == 1 && rule->roleBit != 0;
    try {
        Session session(driver);
        Record classCfg(session.libType(), vyxDmObjTypeClassCfg, textOf(docId->achDisplay2).c_str());
        if (FAILED(session.hr) || FAILED(classCfg.hr) ||
            FAILED(vyxcduts_cfgRead(classCfg.object, driver, source == kSourceLibrary ? kSourceLibrary : kSourceCache))) {
            // Fail closed: a class that cannot be read does not let the roles be skipped.
            if (rolesDecide) {
                CDUTS_ERROR("Class configuration of the document cannot be read");
                resultOf(docId) = kCdUtsClassNotRead;
            }
            return resultOf(docId);
        }
        const ClassCfg& cfg = *classCfg.as<ClassCfg>();
        if ((cfg.dwMode & kClassKindMask) != 0)
            return S_OK;
        if (setFlags == 1 && (cfg.dwLifeCycle & rule->classBit)) {
            docId->dwRowFlags |= kDocIdUnderLifecycle;
            docId->dwRowFlags = (docId->dwRowFlags & ~kDocIdWipActionMask) | kDocIdWipActionCheck;
        }
        if (!rolesDecide)
            return S_OK;
        resultOf(docId) = E_FAIL;
        resultOf(docId) = checkRoles(docId, *rule, cfg, source != kSourceLibrary, session, driver);
    } catch (...) {
        CDUTS_ERROR("Unexpected exception");
        resultOf(docId) = E_FAIL;
    }
    return resultOf(docId);
}

HRESULT vyxcduts_wipverifyCmdAuthorityByDocIdList(utlVyxList* docIds, LONG cmdId, LONG checkRolesArg,
                                                  IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_wipverifyCmdAuthorityByDocIdList");
    if (!docIds || !docIds->pArray.get())
        return S_OK;
    auto* ids = static_cast<DocId*>(docIds->pArray.get());
    const DWORD count = docIds->dwNumInList;
    for (DWORD i = 0; i < count; ++i)
        resultOf(&ids[i]) = S_OK;

    // Where the user's roles decide, each document is judged by the class
    // and state it is stored with: the id the client sent could name another
    // class, whose roles would judge it, or none, which skips the roles. The
    // caller's ids keep their names and take the verdicts.
    const CommandRule* rule = ruleOf(cmdId);
    const bool rolesDecide = checkRolesArg == 1 && rule && rule->roleBit != 0;
    utlVyxList stored{};
    DocId* judged = ids;
    if (rolesDecide) {
        HRESULT hr = S_OK;
        for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i)
            hr = vyxdmobj_DocIdListAddObject(&stored, &ids[i]);
        if (SUCCEEDED(hr)) {
            LONG libType = 0;
            hr = driver ? driver->get_LibraryType(&libType) : E_POINTER;
            if (SUCCEEDED(hr))
                hr = storedClassesAndStates(&stored, libType, driver);
        }
        if (FAILED(hr)) {
            // Fail closed: without the stored classes nothing is judged.
            CDUTS_ERROR("The classes and states of the documents cannot be read");
            for (DWORD i = 0; i < count; ++i)
                resultOf(&ids[i]) = hr;
            vyxdmobj_DocIdListFree(&stored);
            return S_OK;
        }
        judged = static_cast<DocId*>(stored.pArray.get());
    }
    for (DWORD i = 0; i < count; ++i) {
        const DocId* partner = nullptr;
        for (DWORD j = 0; j < i && !partner; ++j)
            if (vyxdmobj_DocIdsAreSame(&judged[j], &judged[i]) != 1 &&
                sameText(classOf(&judged[j]), classOf(&judged[i])) && sameText(stateOf(&judged[j]), stateOf(&judged[i])))
                partner = &judged[j];
        if (partner)
            lendOutcome(&judged[i], partner);
        else
            vyxcduts_wipCmdValidationByDocId(&judged[i], kSourceCache, checkRolesArg, 1, cmdId, driver);
    }
    if (judged != ids) {
        for (DWORD i = 0; i < count; ++i)
            lendOutcome(&ids[i], &judged[i]);
        vyxdmobj_DocIdListFree(&stored);
    }
    return S_OK;
}

HRESULT vyxcduts_wipverifyCmdAuthorityByDocId(const DmCmd* /*cmd*/, DocId* docId, LONG cmdId, LONG checkRolesArg,
                                              IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_wipverifyCmdAuthorityByDocId");
    if (!docId)
        return S_OK;
    // The command record's flag bits come from the client: they never skip the check.
    utlVyxList one{};
    if (FAILED(vyxdmobj_DocIdListAddObject(&one, docId)))
        return E_OUTOFMEMORY;
    vyxcduts_wipverifyCmdAuthorityByDocIdList(&one, cmdId, checkRolesArg, driver);
    *docId = *static_cast<DocId*>(one.pArray.get());
    vyxdmobj_DocIdListFree(&one);
    return resultOf(docId);
}
