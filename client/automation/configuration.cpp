// client/automation/configuration.cpp — the configuration of a library as
// its client cache holds it, read for scripts: system property names,
// property and view definitions, the names of configuration objects, roles,
// the states of a class and the routes of its lifecycle map; and the display
// view, a detached copy of one view definition.

#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qanapi {

namespace {

// Answers a script's questions about a library's configuration by reading records through the
// client cache and copying what is wanted into names, properties or a view. A configuration object
// reaches the cache through the session of the library it holds, so it needs setLibrary, which
// newConfiguration calls, before its reads can work. Most queries share one path: read a record or
// list, build a collection item by item, free the list, and hand the collection over only if no
// step failed. Transition queries instead read the class's lifecycle map and walk its routes. A
// display view owns its record, and its setters change that copy alone.
constexpr const char* kLibraryConfigurationName = "Library Configuration";
// Room for 64 characters and the terminating null, which is why class names are cut with substr(0,
// kConfigNameSize - 1) before a lookup.
constexpr std::size_t kConfigNameSize = 65;
constexpr DWORD kStateOfferedForAdd = 1u << 0;
// The route type sits in the low three bits of dwFlags, and the other bits are ignored: flags of
// 0x9 give 0x9 & 0x7 = 1, a vote.
constexpr DWORD kMapRouteTypeMask = 0x7;
constexpr DWORD kMapRouteTransition = 0;
constexpr DWORD kMapRouteVote = 1;
constexpr std::size_t kViewNames = kViewTextCount;

// The name-list search of privilege sets and access-control list names.
constexpr LONG kNameListSearchSecurity = 20;
constexpr std::size_t kNameListSecurityType = 508 + 68;
constexpr LONG kSecuritySelectorAcls = 0;
constexpr LONG kSecuritySelectorPrivilegeSets = 3;

// dmSystemProperty and dmConfigType values.
constexpr LONG dmSystemPropertyClass = 0, dmSystemPropertyState = 1, dmSystemPropertyRecordIndicator = 2;

// State and role names in both map walks are compared here, so a change to the matching rule
// affects targets and labels alike.
bool sameText(const std::string& a, const std::string& b) noexcept
{
    return vyxutil_utlStricmp(a.c_str(), b.c_str()) == 0;
}

// An allocated record freed with the scope.
struct Record {
    // Filled through its address by readObject, which leaves null after a failure, so the
    // destructor frees exactly what was read. A Record must not be copied, since both copies would
    // free the same object.
    DmObj* object = nullptr;
    ~Record()
    {
        if (object)
            vyxdmobj_ObjectAllocFree(&object);
    }
};

// Makes one name object and adds it to the collection. Setting the texts can throw when memory
// runs out, and that must be caught here because an exception leaving a noexcept function ends the
// process. The local reference is dropped whether or not Add succeeded.
HRESULT appendName(IDMNames* names, const std::string& name, const std::string& display) noexcept
{
    IDMName* made = nullptr;
    if (const HRESULT hr = createObject<NameObject>(&made); FAILED(hr))
        return hr;
    try {
        static_cast<NameObject*>(made)->set(name, display);
    } catch (...) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = names->Add(made);
    made->Release();
    return hr;
}

// The index must lie below the held count taken with the same item size. The result points into
// the map's own list, so it is good only while the map record lives.
const WorkflowRoute* routeAt(const WFMapCfg& map, DWORD i) noexcept
{
    return static_cast<const WorkflowRoute*>(vyxutil_utlVyxListItem(&map.routes, i, sizeof(WorkflowRoute)));
}

// Hands out a names collection, or drops it after a failure.
HRESULT giveNames(IDMNames* names, HRESULT hr, IDMNames** out) noexcept
{
    // The caller's reference to the collection is used up either way: released on failure, passed
    // on through out on success. On failure out is not touched, so callers set it to null
    // beforehand.
    if (FAILED(hr)) {
        names->Release();
        return hr;
    }
    *out = names;
    return S_OK;
}

} // namespace

// ---- Lifecycle map walks ----------------------------------------------------------------------

HRESULT transitionTargets(const WFMapCfg& map, const std::string& from, const std::string& role,
                          std::vector<std::string>* targets) noexcept
{
    // Collects the states a role can move to from one state, in route order. Nothing removes
    // duplicates, so two routes to the same state list it twice.
    try {
        const DWORD count = vyxutil_utlVyxListHeldCount(&map.routes, sizeof(WorkflowRoute));
        for (DWORD i = 0; i < count; ++i) {
            const WorkflowRoute* r = routeAt(map, i);
            const DWORD type = r->dwFlags & kMapRouteTypeMask;
            // An unknown route type fails the whole walk, even if the route starts from another
            // state. Targets found earlier are still in the vector then, so the caller must
            // discard it on failure.
            if (type != kMapRouteTransition && type != kMapRouteVote)
                return E_UNEXPECTED;
            // A vote route uses the fields differently from a transition: achPrompt holds the
            // state being voted in, while achSourceState and achBackwardState hold the two
            // outcomes. With achPrompt "Review", achSourceState "Approved" and achBackwardState
            // "Draft", starting from "Review" gives Approved and then Draft.
            const std::string source = type == kMapRouteTransition ? fieldString(r->achSourceState, kConfigNameSize)
                                                                : fieldString(r->achPrompt, kConfigNameSize);
            if (!sameText(source, from))
                continue;
            // The role is tested slot by slot, and a match does not end the loop, so a role named
            // in two slots of one route adds its targets twice.
            for (const WorkflowRole& slot : r->roles) {
                if (slot.achName[0] == '\0')
                    break;   // the first empty slot ends the roles
                if (!sameText(fieldString(slot.achName, sizeof slot.achName), role))
                    continue;
                if (type == kMapRouteTransition) {
                    targets->push_back(fieldString(r->achDestState, kConfigNameSize));
                } else {
                    targets->push_back(fieldString(r->achSourceState, kConfigNameSize));   // first outcome
                    targets->push_back(fieldString(r->achBackwardState, kConfigNameSize));
                }
            }
        }
        return S_OK;
    } catch (...) {
        // The strings and the vector allocate, and nothing may be thrown out of a noexcept
        // function.
        return E_OUTOFMEMORY;
    }
}

HRESULT transitionLabel(const WFMapCfg& map, const std::string& from, const std::string& to,
                        std::string* label) noexcept
{
    // Finds the label shown for moving between two states. The walk goes on after a match, so the
    // last matching route wins: two routes from Draft to Review labelled "Send" and "Submit" give
    // "Submit". Going on also means that an unknown route type later in the map still fails the
    // call.
    try {
        bool found = false;
        const DWORD count = vyxutil_utlVyxListHeldCount(&map.routes, sizeof(WorkflowRoute));
        for (DWORD i = 0; i < count; ++i) {
            const WorkflowRoute* r = routeAt(map, i);
            const DWORD type = r->dwFlags & kMapRouteTypeMask;
            if (type == kMapRouteTransition) {
                if (sameText(fieldString(r->achSourceState, kConfigNameSize), from) &&
                    sameText(fieldString(r->achDestState, kConfigNameSize), to)) {
                    *label = fieldString(r->achPrompt, kConfigNameSize);
                    found = true;
                }
            } else if (type == kMapRouteVote) {
                // In a vote route achPrompt is the state being left, not a label; the labels are
                // in achDestState for the first outcome and achBackwardPrompt for the second.
                if (!sameText(fieldString(r->achPrompt, kConfigNameSize), from))
                    continue;
                // If both outcomes name the same state, the first one's label is used, because the
                // second is looked at only when the first does not match.
                if (sameText(fieldString(r->achSourceState, kConfigNameSize), to)) {
                    *label = fieldString(r->achDestState, kConfigNameSize);   // the first outcome's label
                    found = true;
                } else if (sameText(fieldString(r->achBackwardState, kConfigNameSize), to)) {
                    *label = fieldString(r->achBackwardPrompt, kConfigNameSize);
                    found = true;
                }
            } else {
                return E_UNEXPECTED;
            }
        }
        // A flag rather than a test for empty text tells whether a route matched, so a matching
        // route with an empty label still succeeds.
        return found ? S_OK : E_FAIL;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// ---- The configuration object -----------------------------------------------------------------

const plat::DispatchTable& configurationTable()
{
    using T = plat::DispatchTableOf<IDMConfiguration>;
    using C = IDMConfiguration;
    // The types entry marks the second argument of GetPropertyDefinition as a boolean, since its
    // C++ type is LONG and would not tell. ListObjectNames can be called without its class name.
    static const plat::DispatchTable table(IID_IDMConfiguration, {
        T::propget<&C::get_Library>("Library", 1),
        T::method<&C::GetDMSystemPropertyName>("GetDMSystemPropertyName", 2, {.result = true}),
        T::method<&C::GetPropertyDefinition>("GetPropertyDefinition", 3, {.result = true, .types = {0, plat::VT_BOOL, 0}}),
        T::method<&C::GetPropertyDefinitions>("GetPropertyDefinitions", 4, {.result = true}),
        T::method<&C::GetViewDefinition>("GetViewDefinition", 5, {.result = true}),
        T::method<&C::LabelNameForTransition>("LabelNameForTransition", 6, {.result = true}),
        T::method<&C::ListObjectNames>("ListObjectNames", 7, {.optional = 1, .result = true}),
        T::method<&C::ListUserRoleNames>("ListUserRoleNames", 8, {.result = true}),
        T::method<&C::StateNamesForAdd>("StateNamesForAdd", 9, {.result = true}),
        T::method<&C::StateNamesForTransition>("StateNamesForTransition", 10, {.result = true}),
    });
    return table;
}

// Gives back the library reference that setLibrary took; it is null if no library was ever set.
ConfigurationObject::~ConfigurationObject()
{
    if (library_)
        library_->Release();
}

HRESULT ConfigurationObject::setLibrary(IDMLibrary* library) noexcept { return holdLibrary(&library_, library); }

// The record belongs to the library object, so the pointer is borrowed and must not be freed. It
// is null when there is no library, and the methods that read test for that first.
ClientLib* ConfigurationObject::lib() const noexcept { return libraryRecordOf(library_); }

// Allocates an empty record of the wanted kind for the library's type, then has the cache fill it
// by name. On success the caller owns the record, usually through a Record; on failure out stays
// null and nothing is left to free.
HRESULT ConfigurationObject::readObject(LONG kind, const std::string& name, DmObj** out)
{
    *out = nullptr;
    ClientLib* l = lib();
    if (!l)
        return E_UNEXPECTED;   // a configuration a script made itself belongs to no library
    DmObj* record = nullptr;
    // The record must be initialized for its kind before the cache reads into it. A failure code
    // and a null record are both answered as lack of memory.
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, commandLibType(l), kind, nullptr)) || !record)
        return E_OUTOFMEMORY;
    const HRESULT hr = vyxcache_clientReadObject(record, l->session.hdr.achName, l->session.achClientCacheServer,
                                                 l->session.achSOAPServerURL, kind, name.c_str());
    if (FAILED(hr)) {
        // Freed here because the caller sees only null and could not do it.
        vyxdmobj_ObjectAllocFree(&record);
        return report(hr);
    }
    *out = record;
    return S_OK;
}

HRESULT ConfigurationObject::get_Library(IDMLibrary** library) { return giveLibrary(library_, library); }

// Unlike the other queries, this one gives the caller a string even when it fails, so the result
// code has to be checked and not the pointer.
HRESULT ConfigurationObject::GetDMSystemPropertyName(LONG property, BSTR* name)
{
    if (name == nullptr)
        return E_POINTER;
    std::string text;
    HRESULT hr = S_OK;
    Record cfg;
    // Only 0, 1 and 2 are known; 3 or -1 gives E_UNEXPECTED without reading the cache.
    if (property != dmSystemPropertyClass && property != dmSystemPropertyState &&
        property != dmSystemPropertyRecordIndicator)
        hr = E_UNEXPECTED;
    else
        hr = readObject(vyxDmObjTypeLibCfg, kLibraryConfigurationName, &cfg.object);
    if (SUCCEEDED(hr)) {
        const LibCfgProperties& p = reinterpret_cast<const LibCfg*>(cfg.object)->properties;
        // The three names are fields of the same record, so one read serves whichever is asked
        // for. The size of achClass bounds the read of all three, so they must not be declared
        // shorter than it.
        const char* field = property == dmSystemPropertyClass ? p.achClass
                          : property == dmSystemPropertyState ? p.achState
                                                              : p.achRecordIndicator;
        text = fieldString(field, sizeof p.achClass);
    }
    // The name is always written: empty after a failure.
    *name = newBstr(text.c_str(), text.size());
    // A failed allocation replaces whatever result came before, since the promised string could
    // not be given.
    if (*name == nullptr)
        return E_OUTOFMEMORY;
    return hr;
}

// Fills the list with all property definitions of the library. After success the caller must free
// it with vyxdmobj_ObjectListFree; after failure it has been freed and reset here, so callers
// simply return.
HRESULT ConfigurationObject::readDefinitions(utlVyxList* definitions)
{
    ClientLib* l = lib();
    if (!l)
        return E_UNEXPECTED;
    const HRESULT hr = vyxcache_clientReadDocPropDefList(definitions, l->session.hdr.achName,
                                                         l->session.achClientCacheServer, l->session.achSOAPServerURL,
                                                         commandLibType(l), 0);
    if (FAILED(hr)) {
        vyxdmobj_ObjectListFree(definitions);
        *definitions = {};
        return report(hr);
    }
    return S_OK;
}

// Reads the whole definition list, finds one entry by name and gives it to a new property object.
HRESULT ConfigurationObject::GetPropertyDefinition(BSTR propertyName, LONG isDisplayName, IDMProperty** property)
{
    if (property == nullptr)
        return E_POINTER;
    *property = nullptr;
    utlVyxList definitions{};
    HRESULT hr = readDefinitions(&definitions);
    if (FAILED(hr))
        return hr;
    const std::string name = ansiOf(propertyName);
    // Points into the definitions list and is not owned, so the property object must take the
    // definition before the list is freed below.
    DmObj* found = nullptr;
    // Only VARIANT_TRUE itself looks the name up as a display name.
    hr = vyxdmobj_DocPropDefListGetPropDefPtr(&found, &definitions, name.c_str(),
                                              isDisplayName == plat::VARIANT_TRUE ? 1 : 0);
    if (FAILED(hr)) {
        // Whatever the lookup failed with, the script sees E_FAIL with error information.
        hr = report(E_FAIL);
    } else {
        hr = createObject<PropertyObject>(property);
        // A property that could not take its definition is released and the caller's pointer set
        // back to null, so a failure never leaves a half-made object behind.
        if (SUCCEEDED(hr) && FAILED(hr = static_cast<PropertyObject*>(*property)->setDefinition(found))) {
            (*property)->Release();
            *property = nullptr;
        }
    }
    vyxdmobj_ObjectListFree(&definitions);
    return hr;
}

HRESULT ConfigurationObject::GetPropertyDefinitions(IDMProperties** properties)
{
    if (properties == nullptr)
        return E_POINTER;
    *properties = nullptr;
    utlVyxList definitions{};
    HRESULT hr = readDefinitions(&definitions);
    if (FAILED(hr))
        return hr;
    IDMProperties* collection = nullptr;
    hr = createObject<PropertiesObject>(&collection);
    // Stays 0 if the collection could not be made, which skips the loop but still reaches the code
    // that frees the list. The item size must be the same here and in the item call, as it sets
    // the step between entries.
    const DWORD count = SUCCEEDED(hr) ? vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize) : 0;
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* definition = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&definitions, i, kDmObjLargestSize));
        IDMProperty* p = nullptr;
        hr = createObject<PropertyObject>(&p);
        if (SUCCEEDED(hr))
            hr = static_cast<PropertyObject*>(p)->setDefinition(definition);
        if (SUCCEEDED(hr))
            hr = collection->Add(p);
        // p is null if its creation failed. Otherwise this drops the local reference, and a
        // collection that keeps the item holds its own.
        if (p)
            p->Release();
    }
    vyxdmobj_ObjectListFree(&definitions);
    // A failure part of the way through drops the whole collection; a script never receives a
    // shortened one.
    if (FAILED(hr)) {
        if (collection)
            collection->Release();
        return hr;
    }
    *properties = collection;
    return S_OK;
}

HRESULT ConfigurationObject::GetViewDefinition(BSTR viewName, IDMDisplayView** view)
{
    if (view == nullptr)
        return E_POINTER;
    *view = nullptr;
    // Needed only until setView has copied it; the scope then frees it on success and failure
    // alike.
    Record record;
    if (const HRESULT hr = readObject(vyxDmObjTypeViewCfg, ansiOf(viewName), &record.object); FAILED(hr))
        return hr;
    if (const HRESULT hr = createObject<DisplayViewObject>(view); FAILED(hr))
        return hr;
    // The object already stands in the caller's pointer at this point, so a failure must both
    // release it and clear the pointer.
    if (const HRESULT hr = static_cast<DisplayViewObject*>(*view)->setView(record.object); FAILED(hr)) {
        (*view)->Release();
        *view = nullptr;
        return hr;
    }
    return S_OK;
}

// Gives the text shown for a configuration object. Kinds without a title of their own use the name
// and cost no read; states and item types need their record read. Any other kind is refused and
// leaves display untouched.
HRESULT ConfigurationObject::configDisplayName(LONG kind, const std::string& name, std::string* display)
{
    switch (kind) {
    case vyxDmObjTypeRole:
    case vyxDmObjTypeClassCfg:
    case vyxDmObjTypeViewCfg:
    case vyxDmObjTypePrintCfg:
    case vyxDmObjTypeRenditionCfg:
    case vyxDmObjTypeGroupCfg: *display = name; return S_OK;
    case vyxDmObjTypeStateCfg: {
        Record state;
        if (const HRESULT hr = readObject(kind, name, &state.object); FAILED(hr))
            return hr;
        const StateCfg* s = reinterpret_cast<const StateCfg*>(state.object);
        *display = fieldString(s->achStateName, sizeof s->achStateName);
        // An empty title falls back to the name, so a state "S1" without one is shown as "S1".
        if (display->empty())
            *display = name;
        return S_OK;
    }
    case vyxDmObjTypeHFItemTypeCfg: {
        Record type;
        if (const HRESULT hr = readObject(kind, name, &type.object); FAILED(hr))
            return hr;
        *display = fieldString(type.object->hdr.achName2, sizeof type.object->hdr.achName2);
        if (display->empty())
            *display = name;
        return S_OK;
    }
    default: return E_UNEXPECTED;
    }
}

// Lists the objects of one kind from the cache. With ownDisplayName set, configDisplayName is
// asked for each entry, and for states and item types that means one more read per object: 20
// states take 21 reads.
HRESULT ConfigurationObject::namesOfKind(LONG kind, bool ownDisplayName, IDMNames* names)
{
    ClientLib* l = lib();
    if (!l)
        return E_UNEXPECTED;
    utlVyxList objects{};
    HRESULT hr = vyxcache_clientReadObjectNamesList(&objects, l->session.hdr.achName, l->session.achClientCacheServer,
                                                    l->session.achSOAPServerURL, kind);
    if (FAILED(hr)) {
        vyxdmobj_PartialObjectListFree(&objects);
        return report(hr);
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&objects, sizeof(PartialObject));
    // Stops at the first failure and leaves the names already added; the caller drops the
    // collection through giveNames.
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* o = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&objects, i, sizeof(PartialObject)));
        const std::string name = fieldString(o->hdr.achName, sizeof o->hdr.achName);
        std::string display = name;
        if (ownDisplayName)
            hr = configDisplayName(kind, name, &display);
        if (SUCCEEDED(hr))
            hr = appendName(names, name, display);
    }
    vyxdmobj_PartialObjectListFree(&objects);
    return hr;
}

// Gets names through a library search, not a cached object list. Here the entries bring their own
// display names, so no further reads follow.
HRESULT ConfigurationObject::namesBySearch(LONG selector, IDMNames* names)
{
    ClientLib* l = lib();
    if (!l)
        return E_UNEXPECTED;
    Record search;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&search.object, commandLibType(l), vyxDmObjTypeVyxSearch, nullptr)) ||
        !search.object)
        return E_OUTOFMEMORY;
    auto* s = reinterpret_cast<VyxSearch*>(search.object);
    s->lSearchType = kNameListSearchSecurity;
    // The selector decides which list comes back: 0 for access-control lists, 3 for privilege
    // sets. It has to be in place before the search is run.
    setWordAt(s, kNameListSecurityType, static_cast<DWORD>(selector));
    utlVyxList found{};
    HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(&found, s, {}, l);
    if (FAILED(hr)) {
        vyxdmobj_NameListFree(&found);
        return report(hr);
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&found, sizeof(NameEntry));
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* e = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&found, i, sizeof(NameEntry)));
        hr = appendName(names, fieldString(e->achName, sizeof e->achName),
                        fieldString(e->achDisplayName, sizeof e->achDisplayName));
    }
    vyxdmobj_NameListFree(&found);
    return hr;
}

// Picks one of three ways to list names from a table indexed by configType: the objects of a kind,
// a name-list search, or the property definitions.
HRESULT ConfigurationObject::ListObjectNames(LONG configType, VARIANT className, IDMNames** names)
{
    if (names == nullptr)
        return E_POINTER;
    *names = nullptr;
    char ignored[kConfigNameSize] = {};
    int given = 0;
    if (const HRESULT hr = getOptionalString(ignored, sizeof ignored, className, &given); FAILED(hr))
        return hr;   // the class name narrows none of the lists
    struct Source {
        LONG kind;            // 0: the property list; -1: a name-list search
        // Passed on to namesOfKind, so it matters only for entries with a positive kind.
        bool ownDisplayName;
        // Read only when kind is -1. The 0 in the other entries has no effect, though it equals
        // kSecuritySelectorAcls.
        LONG selector;
    };
    // The position is the configType value, so entries must not be reordered and new ones go at
    // the end. For example 2 lists states, 3 properties, 4 privilege sets and 8 access-control
    // lists.
    static constexpr Source kSources[] = {
        {vyxDmObjTypeHFItemTypeCfg, true, 0}, {vyxDmObjTypeClassCfg, false, 0}, {vyxDmObjTypeStateCfg, true, 0},
        {0, false, 0}, {-1, false, kSecuritySelectorPrivilegeSets}, {vyxDmObjTypeViewCfg, false, 0},
        {vyxDmObjTypePrintCfg, false, 0}, {vyxDmObjTypeRenditionCfg, false, 0}, {-1, false, kSecuritySelectorAcls},
    };
    // Nine entries allow 0 to 8; the size comes from the table, so the check follows when an entry
    // is added.
    if (configType < 0 || configType >= static_cast<LONG>(std::size(kSources)))
        return E_UNEXPECTED;
    const Source& source = kSources[configType];
    IDMNames* collection = nullptr;
    if (const HRESULT hr = createObject<NamesObject>(&collection); FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    if (source.kind > 0) {
        hr = namesOfKind(source.kind, source.ownDisplayName, collection);
    } else if (source.kind < 0) {
        hr = namesBySearch(source.selector, collection);
    } else {
        IDMProperties* properties = nullptr;
        hr = GetPropertyDefinitions(&properties);
        LONG count = 0;
        if (SUCCEEDED(hr))
            hr = properties->get_Count(&count);
        // Collection items count from 1, so the last index is count itself.
        for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
            IDMProperty* p = nullptr;
            hr = properties->get_Item(plat::Variant::ofI4(i), &p);
            if (FAILED(hr))
                break;
            // The cast holds because GetPropertyDefinitions adds only PropertyObject items. The
            // definition is reached through p, so p is released only after both names have been
            // copied out.
            const DocPropDef& d = *reinterpret_cast<const DocPropDef*>(static_cast<PropertyObject*>(p)->definition());
            hr = appendName(collection, fieldString(d.hdr.achName, sizeof d.hdr.achName),
                            fieldString(d.achDisplayName, sizeof d.achDisplayName));
            p->Release();
        }
        if (properties)
            properties->Release();
    }
    return giveNames(collection, hr, names);
}

// Lists the roles that the session's own user and group have for a class in a given state; the
// script cannot ask for another user. The role name also serves as display text.
HRESULT ConfigurationObject::ListUserRoleNames(BSTR className, BSTR stateName, IDMNames** names)
{
    if (names == nullptr)
        return E_POINTER;
    *names = nullptr;
    ClientLib* l = lib();
    if (!l)
        return E_UNEXPECTED;
    char user[256] = {};
    char group[256] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &l->session);
    utlVyxList roles{};
    const std::string cls = ansiOf(className);
    const std::string state = ansiOf(stateName);
    HRESULT hr = vyxcache_clientReadClassUserGroupRoleList(&roles, l->session.hdr.achName,
                                                           l->session.achClientCacheServer,
                                                           l->session.achSOAPServerURL, cls.c_str(), state.c_str(),
                                                           user, group);
    if (FAILED(hr)) {
        vyxdmobj_PartialObjectListFree(&roles);
        return report(hr);
    }
    IDMNames* collection = nullptr;
    hr = createObject<NamesObject>(&collection);
    // If the collection could not be made the count is 0, so control still reaches the line that
    // frees the roles.
    const DWORD count = SUCCEEDED(hr) ? vyxutil_utlVyxListHeldCount(&roles, sizeof(PartialObject)) : 0;
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* o = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&roles, i, sizeof(PartialObject)));
        const std::string role = fieldString(o->hdr.achName, sizeof o->hdr.achName);
        hr = appendName(collection, role, role);
    }
    vyxdmobj_PartialObjectListFree(&roles);
    // giveNames calls Release on the collection, so a null one has to return before it.
    if (!collection)
        return hr;
    return giveNames(collection, hr, names);
}

// Lists the states a new item of the class may start in: reads the class, asks for the states
// linked to it, and keeps those whose own record carries kStateOfferedForAdd.
HRESULT ConfigurationObject::StateNamesForAdd(BSTR className, IDMNames** names)
{
    if (names == nullptr)
        return E_POINTER;
    *names = nullptr;
    const std::string cls = ansiOf(className).substr(0, kConfigNameSize - 1);
    Record classCfg;
    if (const HRESULT hr = readObject(vyxDmObjTypeClassCfg, cls, &classCfg.object); FAILED(hr))
        return hr;
    IDMNames* collection = nullptr;
    if (const HRESULT hr = createObject<NamesObject>(&collection); FAILED(hr))
        return hr;
    // Modes 1 and 2 end with an empty collection and S_OK, so a script sees zero names and not an
    // error.
    const DWORD mode = reinterpret_cast<const ClassCfg*>(classCfg.object)->dwMode & kClassControlModeMask;
    if (mode == 1 || mode == 2)
        return giveNames(collection, S_OK, names);   // the class has no states to choose from

    ClientLib* l = lib();
    // A link record serves as the search pattern: one node naming the class, with lNodeCount 1,
    // asks for the state objects linked to it.
    CfgLink query{};
    query.hdr.objType = vyxDmObjTypeCfgLink;
    query.aNodes[0].objType = vyxDmObjTypeClassCfg;
    vyxutil_utlSafeStrcpy(query.aNodes[0].achName, sizeof query.aNodes[0].achName, cls.c_str());
    query.lNodeCount = 1;
    utlVyxList links{};
    HRESULT hr = vyxcache_clientReadCfgLinksList(&links, l->session.hdr.achName, l->session.achClientCacheServer,
                                                 l->session.achSOAPServerURL, reinterpret_cast<DmObj*>(&query),
                                                 vyxDmObjTypeStateCfg, nullptr);
    if (FAILED(hr)) {
        vyxdmobj_PartialObjectListFree(&links);
        // giveNames releases the empty collection and passes the reported failure on.
        return giveNames(collection, report(hr), names);
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&links, sizeof(PartialObject));
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* o = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&links, i, sizeof(PartialObject)));
        const std::string name = fieldString(o->hdr.achName, sizeof o->hdr.achName);
        if (name.empty())
            continue;
        // Declared inside the loop so that each state's record is freed before the next is read.
        Record state;
        hr = readObject(vyxDmObjTypeStateCfg, name, &state.object);
        // Leaves the loop with hr set, so the links are still freed and the collection dropped
        // below.
        if (FAILED(hr))
            break;
        const StateCfg* s = reinterpret_cast<const StateCfg*>(state.object);
        // With Draft carrying the flag and Released not, only Draft is listed.
        if (!(s->dwFlags968 & kStateOfferedForAdd))
            continue;
        std::string display = fieldString(s->achStateName, sizeof s->achStateName);
        // Same fallback as in configDisplayName, done here because the record is already at hand
        // and a second read would be wasted.
        hr = appendName(collection, name, display.empty() ? name : display);
    }
    vyxdmobj_PartialObjectListFree(&links);
    return giveNames(collection, hr, names);
}

// The lifecycle map is looked up under the class's own name, cut to 64 characters as in
// StateNamesForAdd. The caller owns the map and keeps it in a Record.
HRESULT ConfigurationObject::readMap(BSTR className, DmObj** map)
{
    return readObject(vyxDmObjTypeWFMapCfg, ansiOf(className).substr(0, kConfigNameSize - 1), map);
}

HRESULT ConfigurationObject::StateNamesForTransition(BSTR className, BSTR sourceStateName, BSTR roleName,
                                                     IDMNames** names)
{
    if (names == nullptr)
        return E_POINTER;
    *names = nullptr;
    Record map;
    if (const HRESULT hr = readMap(className, &map.object); FAILED(hr))
        return hr;
    // Worked out before the collection exists, so a failed walk has only the map to free, which
    // its scope does.
    std::vector<std::string> targets;
    if (const HRESULT hr = transitionTargets(*reinterpret_cast<const WFMapCfg*>(map.object), ansiOf(sourceStateName),
                                             ansiOf(roleName), &targets);
        FAILED(hr))
        return hr;   // a route of an unknown type: no collection
    IDMNames* collection = nullptr;
    if (const HRESULT hr = createObject<NamesObject>(&collection); FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    for (const std::string& target : targets) {
        std::string display;
        // The map holds only state names, so each target's record is read for its title. One state
        // that cannot be read fails the whole list.
        hr = configDisplayName(vyxDmObjTypeStateCfg, target, &display);
        if (SUCCEEDED(hr))
            hr = appendName(collection, target, display);
        if (FAILED(hr))
            break;
    }
    return giveNames(collection, hr, names);
}

// Both state names are compared with the names stored in the map, so a script must pass a state's
// name and not its display text.
HRESULT ConfigurationObject::LabelNameForTransition(BSTR className, BSTR sourceStateName, BSTR destStateName,
                                                    BSTR* labelName)
{
    if (labelName == nullptr)
        return E_POINTER;
    *labelName = nullptr;
    Record map;
    if (const HRESULT hr = readMap(className, &map.object); FAILED(hr))
        return hr;
    std::string label;
    if (const HRESULT hr = transitionLabel(*reinterpret_cast<const WFMapCfg*>(map.object), ansiOf(sourceStateName),
                                           ansiOf(destStateName), &label);
        FAILED(hr))
        return hr;   // no route: E_FAIL without error information
    return giveText(labelName, label.c_str(), label.size());
}

// Creates a configuration tied to a library. If the library cannot be set, the new object is
// released and the pointer cleared, so the caller gets either a usable object or null.
HRESULT newConfiguration(IDMLibrary* library, IDMConfiguration** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    if (const HRESULT hr = createObject<ConfigurationObject>(out); FAILED(hr))
        return hr;
    if (const HRESULT hr = static_cast<ConfigurationObject*>(*out)->setLibrary(library); FAILED(hr)) {
        (*out)->Release();
        *out = nullptr;
        return hr;
    }
    return S_OK;
}

// ---- The display view ------------------------------------------------------------------------------

const plat::DispatchTable& displayViewTable()
{
    using T = plat::DispatchTableOf<IDMDisplayView>;
    using V = IDMDisplayView;
    // Id 0 is the automation default member, so a script that uses the view as a value gets Name.
    // Each get and put pair must share one id to act as a single property.
    static const plat::DispatchTable table(IID_IDMDisplayView, {
        T::propget<&V::get_Name>("Name", 0),
        T::propput<&V::put_Name>("Name", 0),
        T::propget<&V::get_ItemsReturnedIncrement>("ItemsReturnedIncrement", 1),
        T::propput<&V::put_ItemsReturnedIncrement>("ItemsReturnedIncrement", 1),
        T::propget<&V::get_MaxColumnWidth>("MaxColumnWidth", 2),
        T::propput<&V::put_MaxColumnWidth>("MaxColumnWidth", 2),
        T::propget<&V::get_MaxItemsReturned>("MaxItemsReturned", 3),
        T::propput<&V::put_MaxItemsReturned>("MaxItemsReturned", 3),
        T::propget<&V::get_PropertyNames>("PropertyNames", 4),
        T::propput<&V::put_PropertyNames>("PropertyNames", 4),
    });
    return table;
}

DisplayViewObject::DisplayViewObject()
{
    // Gives view_ a valid empty record, so that the getters, the destructor and the free in
    // setView can work on it before any view has been set.
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&view_), vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg, nullptr);
}
DisplayViewObject::~DisplayViewObject() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&view_)); }

// Replaces the held record with a copy, which leaves the view independent of the source and lets
// GetViewDefinition free its record. Null is refused before anything is freed, so the old content
// survives that case.
HRESULT DisplayViewObject::setView(const DmObj* view) noexcept
{
    if (view == nullptr)
        return E_POINTER;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&view_));
    return SUCCEEDED(vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&view_), view)) ? S_OK : E_FAIL;
}

HRESULT DisplayViewObject::get_Name(IDMName** name)
{
    if (name == nullptr)
        return E_POINTER;
    *name = nullptr;
    if (const HRESULT hr = createObject<NameObject>(name); FAILED(hr))
        return hr;
    try {
        // The title is passed first and the configuration name second; put_Name stores into the
        // title.
        static_cast<NameObject*>(*name)->set(fieldString(view_.achName, sizeof view_.achName),
                                             fieldString(view_.hdr.achName, sizeof view_.hdr.achName));
    } catch (...) {
        (*name)->Release();
        *name = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT DisplayViewObject::put_Name(IDMName* name)
{
    if (name == nullptr)
        return E_POINTER;
    IDMName* held = nullptr;
    // Takes a counted IDMName from the object passed in, released as soon as its text has been
    // fetched.
    if (const HRESULT hr = name->QueryInterface(IID_IDMName, reinterpret_cast<void**>(&held)); FAILED(hr))
        return hr;
    BSTR text = nullptr;
    const HRESULT hr = held->get_Name(&text);
    held->Release();
    if (FAILED(hr))
        return hr;
    copyToField(view_.achName, sizeof view_.achName, text);   // the title; the configuration name stays
    // The string returned by get_Name belongs to the caller, and view_ already has its copy.
    plat::SysFreeString(text);
    return S_OK;
}

HRESULT DisplayViewObject::get_ItemsReturnedIncrement(LONG* value) { return giveLong(value, view_.lValue4); }
// The limit is lValue3, as set by put_MaxItemsReturned. With a limit of 100, values 1 to 100 pass
// and 0 or 101 fail. To raise both, a script must raise the limit first; with a limit of 0 no
// increment is accepted.
HRESULT DisplayViewObject::put_ItemsReturnedIncrement(LONG value)
{
    // An increment returns at least one row and no more than the limit.
    if (value < 1 || value > view_.lValue3)
        return E_INVALIDARG;
    view_.lValue4 = value;
    return S_OK;
}
HRESULT DisplayViewObject::get_MaxColumnWidth(LONG* value) { return giveLong(value, view_.lValue2); }
// Zero is accepted here, as it is for the row limit; only negative values are refused.
HRESULT DisplayViewObject::put_MaxColumnWidth(LONG value)
{
    if (value < 0)
        return E_INVALIDARG;
    view_.lValue2 = value;
    return S_OK;
}
HRESULT DisplayViewObject::get_MaxItemsReturned(LONG* value) { return giveLong(value, view_.lValue3); }
HRESULT DisplayViewObject::put_MaxItemsReturned(LONG value)
{
    if (value < 0)
        return E_INVALIDARG;
    view_.lValue3 = value;
    return S_OK;
}

// Returns the names as a one-dimensional array of variants starting at index 0, each holding a
// string.
HRESULT DisplayViewObject::get_PropertyNames(VARIANT* names)
{
    if (names == nullptr)
        return E_POINTER;
    // Frees what the variant held before, so the caller must pass an initialized one.
    plat::VariantClear(names);
    // Keeps the stored count within the rows of achTexts: -1 becomes 0, and anything above
    // kViewNames becomes kViewNames.
    const LONG stored = std::clamp<LONG>(view_.lTextCount, 0, static_cast<LONG>(kViewNames));
    plat::SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, static_cast<ULONG>(stored));
    if (array == nullptr)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < stored; ++i) {
        plat::Variant text;
        text.vt = plat::VT_BSTR;
        text.bstrVal = newBstr(view_.achTexts[i], sizeof view_.achTexts[i]);
        // SafeArrayPutElement stores a copy, so text frees its own string at the end of each pass.
        if (FAILED(plat::SafeArrayPutElement(array, &i, &text))) {
            plat::SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
    }
    // Set only once the array is complete; from here on the caller's variant owns it.
    names->vt = plat::VT_ARRAY | plat::VT_VARIANT;
    names->parray = array;
    return S_OK;
}

HRESULT DisplayViewObject::put_PropertyNames(VARIANT names)
{
    // An array of strings, or of variants holding strings, by value or by reference.
    const bool byRef = (names.vt & plat::VT_BYREF) != 0;
    const VARTYPE type = static_cast<VARTYPE>(names.vt & ~plat::VT_BYREF);
    if (type != (plat::VT_ARRAY | plat::VT_VARIANT) && type != (plat::VT_ARRAY | plat::VT_BSTR))
        return E_INVALIDARG;
    // A by-reference variant holds a pointer to the array pointer, so it is followed one step
    // further, with a null check on the way.
    plat::SAFEARRAY* array = byRef ? (names.pparray ? *names.pparray : nullptr) : names.parray;
    if (array == nullptr || plat::SafeArrayGetDim(array) != 1)
        return E_INVALIDARG;
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(array, 1, &low);
    plat::SafeArrayGetUBound(array, 1, &high);
    // Lower bounds other than 0 are allowed: bounds 1 to 3 give 3 - 1 + 1 = 3 names, read at
    // indexes 1, 2 and 3. An empty array gives 0 and clears the list.
    const LONG count = high - low + 1;
    if (count > static_cast<LONG>(kViewNames))
        return E_INVALIDARG;   // the view holds no more names than that
    // Names are gathered here first, so an element that cannot be read leaves the view as it was.
    // Starting from zeros also makes the rows after the last name empty.
    char read[kViewNames][kConfigNameSize] = {};
    for (LONG i = 0; i < count; ++i) {
        const LONG at = low + i;
        // The element type decides what SafeArrayGetElement writes: a bare string that must be
        // freed here, or a variant that frees itself.
        if ((type & plat::VT_TYPEMASK) == plat::VT_BSTR) {
            BSTR text = nullptr;
            if (FAILED(plat::SafeArrayGetElement(array, &at, &text)))
                return E_INVALIDARG;
            copyToField(read[i], kConfigNameSize, text);
            plat::SysFreeString(text);
        } else {
            plat::Variant element;
            if (FAILED(plat::SafeArrayGetElement(array, &at, &element)))
                return E_INVALIDARG;
            plat::Variant text;
            // Elements that are not strings are converted where automation can do so, so the
            // number 12 becomes "12"; one that cannot be converted refuses the whole array.
            if (FAILED(plat::VariantChangeType(&text, &element, 0, plat::VT_BSTR)))
                return E_INVALIDARG;
            copyToField(read[i], kConfigNameSize, text.bstrVal);
        }
    }
    // Copies all rows and not just count, so names left from a longer earlier list are wiped. The
    // count is stored along with them, since get_PropertyNames relies on it.
    std::memcpy(view_.achTexts, read, sizeof read);
    view_.lTextCount = count;
    return S_OK;
}

} // namespace qanapi
