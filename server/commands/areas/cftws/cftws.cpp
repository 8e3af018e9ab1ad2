// server/commands/areas/cftws/cftws.cpp — QanCfTwS: the object command and
// search entries of the general domain, and the kinds that need more than
// the generic command: classes (with their lifecycle map and DTD
// configuration of the same name), lifecycle maps (brought in line with the
// states linked below their class), repository item types and
// work-in-progress requests.

#include "server/commands/areas/cftws/cftwsinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace cftws {

QanTraceLog& trace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanCfTwS");   // kept for the life of the process
    return *log;
}

void setText(void* record, std::size_t offset, std::size_t size, const char* value)
{
    vyxutil_utlSafeStrcpy(textAt(record, offset), size, value ? value : "");
}

LONG libraryType(IVyxDmsLibrary* driver)
{
    LONG type = 0;
    if (driver)
        driver->get_LibraryType(&type);
    return type;
}

ObjectPtr makeObject(LONG kind, IVyxDmsLibrary* driver, const char* name)
{
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, libraryType(driver), kind, nullptr)))
        return nullptr;
    vyxutil_utlSafeStrcpy(obj->hdr.achName, sizeof obj->hdr.achName, name ? name : "");
    return ObjectPtr(obj);
}

ObjectPtr makeCommand(LONG code, IVyxDmsLibrary* driver)
{
    ObjectPtr command = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (command)
        setCode(as<CfgCmd>(command), code);
    return command;
}

namespace {

// The driver's session record, freed with its owned parts; null when it
// cannot be read.
struct SessionFree {
    void operator()(LibSession* session) const noexcept
    {
        vyxdmobj_ObjectFree(asDmObj(session));
        delete session;
    }
};
std::unique_ptr<LibSession, SessionFree> sessionOf(IVyxDmsLibrary* driver)
{
    plat::Variant form;
    if (!driver || FAILED(driver->get_Session(&form)))
        return nullptr;
    std::unique_ptr<LibSession, SessionFree> session(new LibSession{});
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(asDmObj(session.get()), &form))
        || session->hdr.objType != vyxDmObjTypeSession)
        return nullptr;
    return session;
}

}  // namespace

void sessionUser(IVyxDmsLibrary* driver, std::string& user, std::string& group)
{
    user.clear();
    group.clear();
    if (auto session = sessionOf(driver)) {
        char u[257] = {};
        char g[257] = {};
        vyxdmobj_SessionGetUserAndGroup(u, sizeof u, g, sizeof g, session.get());
        user = u;
        group = g;
    }
}

std::string sessionLibrary(IVyxDmsLibrary* driver)
{
    auto session = sessionOf(driver);
    return session ? std::string(session->hdr.achName, strnlen(session->hdr.achName, sizeof session->hdr.achName))
                   : std::string();
}

}  // namespace cftws

using namespace cftws;

namespace {

constexpr std::size_t kNameSize = sizeof(DmObjHeader::achName);
constexpr std::size_t kHeaderSize = sizeof(DmObjHeader);
constexpr std::size_t kClassItemType = 1412;            // char[65], libraries of type 3
constexpr std::size_t kSearchItemTypeFilter = 1868;     // LONG, 1: filter classes by item type
constexpr std::size_t kSearchItemTypeName = 1937;       // char[65]
constexpr std::size_t kSearchNoBareItemTypes = 1860;    // LONG, 1: only configured item types
constexpr LONG kSearchByNames = 16;
constexpr LONG kSearchItemTypeNames = 201;
// Name list searches read their parameters from 508 on; the item type list
// reads its scope from the first word there.
constexpr std::size_t kNameListScope = 508;

bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A configuration search of the driver's library: class 1, partial results.
ObjectPtr makeSearch(IVyxDmsLibrary* driver, LONG objectKind, LONG flags, LONG rows)
{
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, driver);
    if (!search)
        return search;
    auto* s = as<VyxSearch>(search);
    s->lSearchType = 1;
    s->lSubType = 2;
    s->lObjKind = objectKind;
    s->dwCriteriaFlags = static_cast<DWORD>(flags);
    setLongAt(s, kSearchLimit, rows);
    return search;
}

void addPathElement(VyxSearch* search, LONG kind, const char* name, LONG libType)
{
    const LONG count = std::clamp<LONG>(longAt(search, kSearchPathCount), 0, kSearchPathMax);
    if (count >= kSearchPathMax)
        return;
    DmObjHeader node{};
    node.objType = kind;
    node.libType = libType;
    vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
    std::memcpy(textAt(search, kSearchPath + count * kHeaderSize), &node, sizeof node);
    setLongAt(search, kSearchPathCount, count + 1);
}

struct Partials {
    utlVyxList list{};
    ~Partials() { vyxdmobj_PartialObjectListFree(&list); }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list, sizeof(PartialObject)); }
    const PartialObject* at(DWORD i) const
    {
        return static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&list, i, sizeof(PartialObject)));
    }
};

// Reads a configuration object of the kind and name; null when there is none.
ObjectPtr readNamed(LONG kind, const char* name, IVyxDmsLibrary* driver)
{
    ObjectPtr object = makeObject(kind, driver, name);
    ObjectPtr get = makeCommand(vyxDmCfgCmdGet, driver);
    if (!object || !get || FAILED(vyxcfuts_ObjectGet(as<CfgCmd>(get), object.get(), driver)))
        return nullptr;
    return object;
}

// ---- Lifecycle maps (kind 27) -----------------------------------------------------------

bool inNames(const std::vector<std::string>& names, const char* name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n.c_str(), name); });
}

// The names of the states linked below the class named like the map.
std::vector<std::string> linkedStates(const char* mapName, IVyxDmsLibrary* driver)
{
    std::vector<std::string> names;
    ObjectPtr search = makeSearch(driver, vyxDmObjTypeCfgLink, 1, 1000);
    if (!search)
        return names;
    auto* s = as<VyxSearch>(search);
    setLongAt(s, kSearchLinkStart, 1);
    setLongAt(s, kSearchLinkEnd, 0);
    addPathElement(s, vyxDmObjTypeClassCfg, mapName, libraryType(driver));
    addPathElement(s, vyxDmObjTypeStateCfg, "", libraryType(driver));
    Partials found;
    if (FAILED(vyxcfuts_libraryObjectsSearch(s, &found.list, driver)))
        return names;
    for (DWORD i = 0; i < found.count(); ++i)
        if (const PartialObject* r = found.at(i); r && r->hdr.achName[0] && !inNames(names, r->hdr.achName))
            names.emplace_back(r->hdr.achName);
    return names;
}

bool routeTouches(const WorkflowRoute& route, const std::vector<std::string>& states)
{
    switch (route.dwFlags & 7u) {
    case vyxWFMapRouteTypeTransition:
        return inNames(states, route.achSourceState) || inNames(states, route.achDestState);
    case vyxWFMapRouteTypeVote:
        return inNames(states, route.achSourceState) || inNames(states, route.achBackwardState)
               || inNames(states, route.achElapsedTimeState);
    default:
        return false;
    }
}

// VyxCfgServerWFMapCfgCmd, code 1: the map read, its states and routes kept
// to the states linked below its class.
HRESULT wfMapGet(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    char name[kNameSize] = {};
    vyxutil_utlSafeStrcpy(name, sizeof name, object->hdr.achName);
    vyxcfuts_ObjectGet(command, object, driver);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
    if (object->hdr.objType != vyxDmObjTypeWFMapCfg)
        return S_OK;
    auto* map = reinterpret_cast<WFMapCfg*>(object);
    const std::vector<std::string> linked = linkedStates(name, driver);

    utlVyxList states{};
    std::vector<std::string> kept;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&map->states, sizeof(WorkflowState)); ++i) {
        const auto* state = static_cast<const WorkflowState*>(vyxutil_utlVyxListItem(&map->states, i, sizeof(WorkflowState)));
        if (inNames(linked, state->achName)) {
            vyxutil_utlVyxListAdd(&states, state, sizeof(WorkflowState));
            kept.emplace_back(state->achName);
        }
    }
    for (const std::string& n : linked) {
        if (inNames(kept, n.c_str()))
            continue;
        WorkflowState state{};
        vyxutil_utlSafeStrcpy(state.achName, sizeof state.achName, n.c_str());
        state.lX = -1;
        state.lY = -1;
        vyxutil_utlVyxListAdd(&states, &state, sizeof(WorkflowState));
        kept.push_back(n);
    }
    utlVyxList routes{};
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&map->routes, sizeof(WorkflowRoute)); ++i) {
        const auto* route = static_cast<const WorkflowRoute*>(vyxutil_utlVyxListItem(&map->routes, i, sizeof(WorkflowRoute)));
        if (routeTouches(*route, kept))
            vyxutil_utlVyxListAdd(&routes, route, sizeof(WorkflowRoute));
    }
    vyxutil_utlVyxListFree(&map->states, nullptr, sizeof(WorkflowState));
    vyxutil_utlVyxListFree(&map->routes, nullptr, sizeof(WorkflowRoute));
    map->states = states;
    map->routes = routes;
    return S_OK;
}

HRESULT wfMapCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: return wfMapGet(command, object, driver);
    case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify: case vyxDmCfgCmdDelete:
    case vyxDmCfgCmdExists: case vyxDmCfgCmdClearReplicate:
        return vyxcfuts_CfgCommand(command, object, driver);
    default: return E_FAIL;
    }
}

// ---- Classes (kind 9) ---------------------------------------------------------------------

constexpr LONG kClassCompanions[] = {vyxDmObjTypeWFMapCfg, vyxDmObjTypeDTDCfg};

// Copies the lifecycle map and the DTD configuration of the source class
// under the new class's name.
void copyCompanions(const char* source, const char* target, IVyxDmsLibrary* driver)
{
    for (LONG kind : kClassCompanions) {
        ObjectPtr companion = readNamed(kind, source, driver);
        ObjectPtr put = makeCommand(vyxDmCfgCmdPut, driver);
        if (!companion || !put)
            continue;
        vyxutil_utlSafeStrcpy(companion->hdr.achName, sizeof companion->hdr.achName, target);
        vyxcfuts_ObjectPut(as<CfgCmd>(put), companion.get(), driver);
    }
}

// The same command applied to the lifecycle map and DTD configuration named
// like the class; their results are not used.
void applyToCompanions(CfgCmd* command, const char* name, IVyxDmsLibrary* driver)
{
    for (LONG kind : kClassCompanions)
        if (ObjectPtr companion = makeObject(kind, driver, name))
            vyxcfuts_CfgCommand(command, companion.get(), driver);
}

HRESULT classCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdModify:
        return vyxcfuts_CfgCommand(command, object, driver);
    case vyxDmCfgCmdCopy: {
        char source[kNameSize] = {};
        vyxutil_utlSafeStrcpy(source, sizeof source, textAt(command, kCfgCmdCopySourceName));
        const HRESULT hr = vyxcfuts_ObjectCopy(command, object, driver);
        if (SUCCEEDED(hr))
            copyCompanions(source, object->hdr.achName, driver);
        return hr;
    }
    case vyxDmCfgCmdDelete:
        applyToCompanions(command, object->hdr.achName, driver);
        return vyxcfuts_ObjectDelete(command, object, driver);
    case vyxDmCfgCmdExists: {
        HRESULT hr = vyxcfuts_CfgCommand(command, object, driver);
        if (SUCCEEDED(hr) && libraryType(driver) == vyxLibTypeHoldfastMgr) {
            // A class of such a library is complete only with its item type.
            ObjectPtr stored = readNamed(vyxDmObjTypeClassCfg, object->hdr.achName, driver);
            if (!stored || !textAt(stored.get(), kClassItemType)[0])
                hr = E_FAIL;
        }
        return hr;
    }
    case vyxDmCfgCmdReplicate:
    case vyxDmCfgCmdClearReplicate: {
        const HRESULT hr = vyxcfuts_CfgCommand(command, object, driver);
        if (SUCCEEDED(hr))
            applyToCompanions(command, object->hdr.achName, driver);
        return hr;
    }
    default: return E_FAIL;
    }
}

// ---- Repository item types (kind 37) ----------------------------------------------------

HRESULT itemTypeCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify:
    case vyxDmCfgCmdExists:
        return vyxcfuts_CfgCommand(command, object, driver);
    case vyxDmCfgCmdDelete: {
        ObjectPtr search = makeSearch(driver, vyxDmObjTypeClassCfg, 0, 500);
        if (search) {
            auto* s = as<VyxSearch>(search);
            vyxcfuts_searchAllObjects(s, driver);
            setLongAt(s, kSearchItemTypeFilter, 1);
            setText(s, kSearchItemTypeName, kNameSize, object->hdr.achName);
            Partials classes;
            if (SUCCEEDED(VyxTarrowCfgServerSearchCmd(s, &classes.list, driver))) {
                for (DWORD i = 0; i < classes.count(); ++i) {
                    // The search also lists classes without an item type; only
                    // those of this item type go with it.
                    ObjectPtr klass = readNamed(vyxDmObjTypeClassCfg, classes.at(i)->hdr.achName, driver);
                    if (klass && sameName(textAt(klass.get(), kClassItemType), object->hdr.achName))
                        VyxTarrowCfgServerObjectCmd(command, klass.get(), driver);
                }
            }
        }
        return vyxcfuts_ObjectDelete(command, object, driver);
    }
    default: return E_FAIL;
    }
}

// ---- Work-in-progress requests (kind 28) --------------------------------------------------

// vyxcftws_wiprequestLock: the lock of the request protocol.
HRESULT vyxcftws_wiprequestLock(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return vyxcfuts_requestLock(command, request, driver);
}

// VyxCfgServerWipRequestCmd.
HRESULT wipRequestCommand(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdModify: case vyxDmCfgCmdDelete: case vyxDmCfgCmdExists:
        return vyxcfuts_CfgCommand(command, request, driver);
    case vyxDmCfgCmdNew: {
        // A new request is filed under the session's user and group.
        std::string user;
        std::string group;
        sessionUser(driver, user, group);
        if (user.empty())
            return E_FAIL;
        auto* r = reinterpret_cast<WipRequest*>(request);
        vyxutil_utlSafeStrcpy(r->achTextA, sizeof r->achTextA, user.c_str());
        vyxutil_utlSafeStrcpy(r->achTextB, sizeof r->achTextB, group.c_str());
        return vyxcfuts_requestNew(command, request, driver);
    }
    case vyxDmCfgCmdSetStatus: return vyxcfuts_requestSetStatus(command, request, driver);
    case vyxDmCfgCmdCopyField: return vyxcfuts_requestCopyField(command, request, driver);
    case kCfgCmdRequestLock: return vyxcftws_wiprequestLock(command, request, driver);
    default: return E_FAIL;
    }
}

// ---- Searches ----------------------------------------------------------------------------

// VyxCfgServerClassSearchCmd's filter: drops each class whose item type is
// set and differs from the one asked for.
void filterClassesByItemType(const VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    const DWORD size = search->lSubType == 2 ? sizeof(PartialObject) : search->lSubType == 1 ? kDmObjLargestSize : 0;
    if (!size || !results)
        return;
    const char* wanted = textAt(search, kSearchItemTypeName);
    for (DWORD i = vyxutil_utlVyxListHeldCount(results, size); i-- > 0;) {
        const auto* entry = static_cast<const DmObj*>(vyxutil_utlVyxListItem(results, i, size));
        ObjectPtr klass = entry ? readNamed(vyxDmObjTypeClassCfg, entry->hdr.achName, driver) : nullptr;
        if (!klass)
            continue;
        const char* itemType = textAt(klass.get(), kClassItemType);
        if (itemType[0] && !sameName(itemType, wanted))
            vyxutil_utlVyxListDeleteItem(results, i, size);
    }
}

// The names of the repository's item types.
HRESULT itemTypeNames(std::vector<std::string>& names, IVyxDmsLibrary* driver)
{
    ObjectPtr request = makeObject(vyxDmObjTypeVyxSearch, driver);
    if (!request)
        return E_OUTOFMEMORY;
    as<VyxSearch>(request)->lSearchType = kSearchByNames;
    as<VyxSearch>(request)->dwCriteriaFlags = kSearchItemTypeNames;
    // Without the scope the repository lists no item types at all.
    setLongAt(request.get(), kNameListScope, kSearchItemTypeNames);
    plat::Variant searchForm;
    plat::Variant resultForm;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchForm, request.get());
    if (SUCCEEDED(hr))
        hr = driver->VyxSearchCmd(&searchForm, &resultForm);
    if (FAILED(hr))
        return hr;
    utlVyxList list{};
    if (SUCCEEDED(vyxdmobj_NameListCreateFromVariant(&list, &resultForm)))
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(NameEntry)); ++i)
            names.emplace_back(static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(NameEntry)))->achName);
    vyxdmobj_NameListFree(&list);
    return S_OK;
}

HRESULT itemTypeSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    std::vector<std::string> names;
    HRESULT hr = itemTypeNames(names, driver);
    if (FAILED(hr)) {
        CFTWS_ERROR("Search command failed.");
        return hr;
    }
    Partials configured;
    vyxcfuts_CfgSearch(search, &configured.list, driver);
    for (const std::string& name : names) {
        const PartialObject* found = nullptr;
        for (DWORD i = 0; i < configured.count() && !found; ++i)
            if (sameName(configured.at(i)->hdr.achName, name.c_str()))
                found = configured.at(i);
        if (found) {
            vyxdmobj_PartialObjectListAddObject(results, found);
        } else if (longAt(search, kSearchNoBareItemTypes) != 1) {
            PartialObject entry{};
            entry.hdr.objType = vyxDmObjTypeHFItemTypeCfg;
            entry.hdr.libType = libraryType(driver);
            vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, name.c_str());
            vyxdmobj_PartialObjectListAddObject(results, &entry);
        }
    }
    return S_OK;
}

}  // namespace

HRESULT VyxTarrowCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(trace(), "VyxTarrowCfgServerObjectCmd");
    if (!command)
        return E_POINTER;
    if (!object)
        return vyxcfuts_CfgCommand(command, nullptr, driver);
    switch (object->hdr.objType) {
    case 1: case 6: case 8: case 10: case 13: case 18: case 19: case 20: case 21: case 22: case 32: case 33: case 38:
    case 39: case 60: case 70: case 71: case 72:
        return vyxcfuts_CfgCommand(command, object, driver);
    case vyxDmObjTypeClassCfg: return classCommand(command, object, driver);
    case vyxDmObjTypeWFMapCfg: return wfMapCommand(command, object, driver);
    case vyxDmObjTypeWipRequest: return wipRequestCommand(command, object, driver);
    case vyxDmObjTypeHFItemTypeCfg: return itemTypeCommand(command, object, driver);
    case vyxDmObjTypeDocLifeCycle: return lifeCycleCmd(command, object, driver);
    default: return E_FAIL;
    }
}

HRESULT VyxTarrowCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(trace(), "VyxTarrowCfgServerSearchCmd");
    if (!search)
        return E_POINTER;
    switch (search->lObjKind) {
    case vyxDmObjTypeClassCfg: return VyxCfgServerClassSearchCmd(search, results, driver);
    case vyxDmObjTypeHFItemTypeCfg: return VyxCfgServerCMItemTypeCfgSearchCmd(search, results, driver);
    default: return vyxcfuts_CfgSearch(search, results, driver);
    }
}

HRESULT VyxCfgServerClassSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(trace(), "VyxCfgServerClassSearchCmd");
    if (!search)
        return E_POINTER;
    HRESULT hr = vyxcfuts_CfgSearch(search, results, driver);
    if (libraryType(driver) == vyxLibTypeHoldfastMgr && longAt(search, kSearchItemTypeFilter) == 1) {
        filterClassesByItemType(search, results, driver);
        hr = S_OK;
    }
    return hr;
}

HRESULT VyxCfgServerCMItemTypeCfgSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(trace(), "VyxCfgServerCMItemTypeCfgSearchCmd");
    if (!search || !driver)
        return E_POINTER;
    return itemTypeSearch(search, results, driver);
}
