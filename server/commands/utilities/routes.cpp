// server/commands/utilities/routes.cpp — whether a lifecycle request by
// transition names a route that its login may take.
//
// The judgement rests on what the library holds, never on the request's
// word: the document's class and state are read from its profile, the
// routes from the class's lifecycle map and the roles from the links below
// the class and state.

#include "server/commands/utilities/cdutsinternal.h"

#include "interfaces/vyxdms.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>
#include <vector>

using namespace cduts;

namespace {

constexpr LONG kRoutesFromLibrary = 2;
// The request's mode (bits 5-7 of its flags word): 0 by transition; and
// its command (bits 8-15). A request of another mode for the transition
// command moves the document all the same, to the state it names, and so
// does one for an add, its variants or a revise, which the lifecycle
// service carries out as the transition into the document's first state.
constexpr DWORD kRoutesRequestMode = 0x7u << 5;
constexpr unsigned kRoutesCommandShift = 8;
constexpr DWORD kRoutesCommandMask = 0xFFu << kRoutesCommandShift;
constexpr DWORD kRoutesTransitionCommand = 40;

// The commands whose lifecycle action is a transition into a state where
// documents start, and the start flag such a state carries.
struct StartingCommand {
    DWORD command;
    DWORD startFlag;
};
constexpr StartingCommand kStartingCommands[] = {
    {4, kStateStartsNewDocuments},   {202, kStateStartsNewDocuments}, {203, kStateStartsNewDocuments},
    {204, kStateStartsNewDocuments}, {37, kStateStartsRevisions},
};
// The lifecycle map's option that lets each user route a document himself,
// and the type bits of a route's flags (0: a transition).
constexpr DWORD kRoutesMapAdhoc = 0x2;
constexpr DWORD kRoutesTypeMask = 0x7;
constexpr DWORD kRoutesTransition = 0;

// The document's class and state values as its profile holds them; false
// when either is missing.
bool documentClassAndState(const DocId& document, LONG libType, std::string& className, std::string& state,
                   IVyxDmsLibrary* driver)
{
    utlVyxList ids{};
    bool read = SUCCEEDED(vyxdmobj_DocIdListAddObject(&ids, &document)) &&
                SUCCEEDED(storedClassesAndStates(&ids, libType, driver)) && ids.dwNumInList == 1 &&
                ids.pArray.get();
    if (read) {
        const DocId& back = *static_cast<const DocId*>(ids.pArray.get());
        className = cduts::textOf(back.achDisplay2);
        state = cduts::textOf(back.achDisplay3);
        read = !className.empty() && !state.empty();
    }
    vyxdmobj_DocIdListFree(&ids);
    return read;
}

// Whether the state is one of the class's where the start flag lets a
// document start, as the states linked below the class say.
bool classStartsIn(const std::string& className, const char* stateName, DWORD startFlag, LONG libType,
                   IVyxDmsLibrary* driver)
{
    std::vector<std::string> states;
    if (!stateName[0] || FAILED(linkedNames(states, driver, libType, kRoutesFromLibrary,
                                            {{vyxDmObjTypeClassCfg, className.c_str()}, {vyxDmObjTypeStateCfg, nullptr}})))
        return false;
    for (const std::string& name : states) {
        if (!sameText(name.c_str(), stateName))
            continue;
        Record state(libType, vyxDmObjTypeStateCfg, name.c_str());
        return SUCCEEDED(state.hr) && SUCCEEDED(vyxcduts_cfgRead(state.object, driver, kRoutesFromLibrary)) &&
               (state.as<StateCfg>()->dwFlags968 & startFlag);
    }
    return false;
}

// A request by action of a command that starts a document's lifecycle
// names the document's class and one of its start states for the command.
HRESULT startOffered(const WipRequest& request, DWORD startFlag, IVyxDmsLibrary* driver)
{
    Session session(driver);
    if (FAILED(session.hr))
        return kCdUtsNoRoleGrants;
    std::string className, state;
    if (!documentClassAndState(request.docId, session.libType(), className, state, driver) ||
        !sameText(request.achText1, className.c_str()) ||
        !classStartsIn(className, request.achSubText2, startFlag, session.libType(), driver)) {
        CDUTS_ERROR("Lifecycle action refused: the request names no state the document's class lets it start in.");
        return kCdUtsNoRoleGrants;
    }
    return S_OK;
}

bool routeNamesRole(const WorkflowRoute& route, const char* role)
{
    for (const WorkflowRole& entry : route.roles)
        if (entry.achName[0] && sameText(entry.achName, role))
            return true;
    return false;
}

}  // namespace

HRESULT vyxcduts_transitionRouteOffered(const DmObj* request, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_transitionRouteOffered");
    if (!request || !driver || request->hdr.objType != vyxDmObjTypeWipRequest)
        return E_INVALIDARG;
    const auto* r = reinterpret_cast<const WipRequest*>(request);
    const DWORD command = (r->dwFlags & kRoutesCommandMask) >> kRoutesCommandShift;
    if ((r->dwFlags & kRoutesRequestMode) && command != kRoutesTransitionCommand) {
        for (const StartingCommand& starting : kStartingCommands)
            if (starting.command == command) {
                try {
                    return startOffered(*r, starting.startFlag, driver);
                } catch (...) {
                    CDUTS_ERROR("Unexpected exception");
                    return E_FAIL;
                }
            }
        return S_OK;
    }
    try {
        Session session(driver);
        if (FAILED(session.hr))
            return kCdUtsNoRoleGrants;
        std::string className, state;
        char stateName[sizeof(DmObjHeader::achName)] = {};
        if (!documentClassAndState(r->docId, session.libType(), className, state, driver) ||
            FAILED(vyxcduts_stateGetStateCfgNameFromDisplayName(stateName, className.c_str(), state.c_str(), driver)))
            return kCdUtsNoRoleGrants;
        const char* role = r->achSubText3;
        if (!role[0] || !sameText(r->achText1, className.c_str()) || !sameText(r->achSubText1, stateName))
            return kCdUtsNoRoleGrants;
        Record map(session.libType(), vyxDmObjTypeWFMapCfg, className.c_str());
        if (FAILED(map.hr) || FAILED(vyxcduts_cfgRead(map.object, driver, kRoutesFromLibrary)))
            return kCdUtsNoRoleGrants;
        const auto* cfg = map.as<WFMapCfg>();
        std::string user, group;
        session.userAndGroup(user, group);
        const bool ownName = (cfg->dwOptions & kRoutesMapAdhoc) && sameText(role, user.c_str());
        if (!ownName && vyxcduts_roleHasMember(className.c_str(), stateName, role, user.c_str(), group.c_str(), driver) != 1)
            return kCdUtsNoRoleGrants;
        const auto* routes = static_cast<const WorkflowRoute*>(cfg->routes.pArray.get());
        for (DWORD i = 0; routes && i < cfg->routes.dwNumInList; ++i)
            if ((routes[i].dwFlags & kRoutesTypeMask) == kRoutesTransition && sameText(routes[i].achSourceState, stateName) &&
                sameText(routes[i].achDestState, r->achSubText2) && routeNamesRole(routes[i], role))
                return S_OK;
        CDUTS_ERROR("Transition refused: no route of the user's role leads from the document's state to the target.");
        return kCdUtsNoRoleGrants;
    } catch (...) {
        CDUTS_ERROR("Unexpected exception");
        return E_FAIL;
    }
}
