// designer/cfgutil/cfgaccess.cpp — configuration objects, links and name
// lists of a library: commands and searches through the library command
// layer, reads and two kinds of lists from the client cache first.

#include "designer/cfgutil/cfginternal.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/asciitext.h"

using namespace cfgutil;

namespace {

// Both message formatters below are given this size, so a caller that passes errorText must supply
// a buffer of at least 256 bytes.
constexpr std::size_t kErrorTextSize = 256;
constexpr LONG kScopeObjects = 1;
constexpr LONG kScopeUsers = 2;
constexpr LONG kScopeGroups = 3;
constexpr LONG kScopeProperties = 4;
constexpr LONG kTypeFull = 1;
constexpr LONG kTypePartial = 2;
constexpr LONG kSubKindObjects = 0;
constexpr LONG kSubKindLinks = 1;
// A Holdfast property search's scope (its parameter area follows the result
// kind): 2 lists the library's attributes without the suite's own.
constexpr std::size_t kHoldfastPropertyScope = 508;
constexpr LONG kHoldfastLibraryAttributes = 2;

// Success codes other than S_OK are folded into S_OK, so S_FALSE (1) comes back as 0 while a
// failure code passes through unchanged. Callers can then compare with S_OK directly.
HRESULT asResult(HRESULT hr) { return hr >= 0 ? S_OK : hr; }

// These three strings tell the cache which library a request concerns. They point into the session
// record of lib and are valid no longer than it is.
const char* cacheLibrary(const ClientLib* lib) { return lib->session.hdr.achName; }
const char* cacheMachine(const ClientLib* lib) { return lib->session.achServerCacheMachine; }
const char* cacheAddress(const ClientLib* lib) { return lib->session.achSOAPServerURL; }

// The path is an array of object headers embedded in the search record at kCfgSearchPath. The
// index counts headers, not bytes, and is not checked here: callers pass 0 or clamp their count to
// kCfgLinkMaxNodes first.
DmObjHeader* searchPathElement(DmObj* search, LONG index)
{
    return reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(search) + kCfgSearchPath) + index;
}

void setPathElement(DmObj* search, LONG index, LONG objectType, const char* name)
{
    DmObjHeader* element = searchPathElement(search, index);
    element->objType = objectType;
    element->libType = search->hdr.libType;   // the library builds its keys with it
    // A null name becomes an empty one, because setField takes a std::string and building that
    // from a null pointer is undefined. A name longer than the field is cut to leave room for the
    // terminator.
    setField(element->achName, name ? name : "");
}

// One object search: scope 1, sub-kind 0, with the area fields.
HRESULT objectListSearch(utlVyxList* results, LONG searchType, LONG objectType, LONG allObjects,
                         LONG globalObjects, LONG areaFlag, const char* areaName, ClientLib* lib)
{
    if (!results || !lib)
        return E_INVALIDARG;
    ObjectPtr search = newSearch(lib, kScopeObjects, searchType, kSubKindObjects, objectType, kCfgSearchPageSize);
    if (!search)
        return E_OUTOFMEMORY;
    setLongAt(search.get(), kCfgSearchPathCount, 1);
    // With allObjects set, the global flag and the area arguments are ignored and their fields
    // stay as the new record had them.
    if (allObjects == 0) {
        // An area flag counts only together with a name: areaFlag 1 with a null or empty areaName
        // is sent as flag 0 and an empty name. The field of 65 bytes holds 64 characters and the
        // terminator.
        const bool named = areaName && areaName[0];
        setLongAt(search.get(), kCfgSearchGlobalObjects, globalObjects);
        setLongAt(search.get(), kCfgSearchAreaFlag, named ? areaFlag : 0);
        setTextAt(search.get(), kCfgSearchAreaName, 65, named ? areaName : "");
    } else {
        setLongAt(search.get(), kCfgSearchAllObjects, 1);
    }
    return vyxcfgutil_cfgobjSearch(nullptr, results, as<VyxSearch>(search), lib, {});
}

// A name search of a scope; the sub-kind as given.
HRESULT nameSearch(utlVyxList* names, LONG scope, LONG subKind, ClientLib* lib, plat::HWND window)
{
    if (!names || !lib)
        return E_INVALIDARG;
    // Type, object type and maximum are all 0 here, since a name search is told apart by its scope
    // and sub-kind. The results are name entries, which the callers release with
    // vyxdmobj_NameListFree.
    ObjectPtr search = newSearch(lib, scope, 0, subKind, 0, 0);
    if (!search)
        return E_OUTOFMEMORY;
    // The Holdfast object layer reads which attributes a property search
    // lists from the parameter area: without it every attribute comes back,
    // the ones the suite keeps its configuration objects in among them, and
    // the editors offer those raw ids as properties.
    if (scope == kScopeProperties && libraryType(lib) == vyxLibTypeHoldfastMgr)
        setLongAt(search.get(), kHoldfastPropertyScope, kHoldfastLibraryAttributes);
    return vyxcfgutil_cfgGetLibNameList(nullptr, as<VyxSearch>(search), names, lib, window);
}

// Picks the sub-kind a property search needs for a library type. The flag matters for
// vyxLibTypeVelcorDoc alone: flag 0 gives 1 and any other value gives 0. A type without a case of
// its own gets 0.
LONG propertySubKind(LONG libType, LONG flag)
{
    switch (libType) {
    case vyxLibTypeBrixomDS: return 0;
    case vyxLibTypeHoldfastMgr: return 2;
    case vyxLibTypeVelcorDoc: return flag == 0 ? 1 : 0;
    default: return 0;
    }
}

}  // namespace

// Runs one command and reduces the outcome to S_OK or the failure code. The error text comes from
// the command's own errorDesc, not from the code, so the command record must outlive the call. On
// success errorText is left untouched. The object may be null for a command that needs none, as
// the admin status query below shows.
HRESULT vyxcfgutil_cfgobjCmd(char* errorText, DmObj* object, CfgCmd* command, ClientLib* lib, plat::HWND window)
{
    if (!command || !lib)
        return E_INVALIDARG;
    HRESULT hr;
    {
        // The inner block ends the frame before any error text is built, so the cursor and the
        // status mode are back to normal by then.
        LibraryCallFrame frame(window);
        hr = vyxlbcmd_cmdProcessCfgCmd(object, command, window, lib);
    }
    if (hr >= 0)
        return S_OK;
    if (errorText) {
        errorText[0] = '\0';
        vyxdmerror_formatVyxMsg(errorText, kErrorTextSize, &command->errorDesc);
    }
    return hr;
}

HRESULT vyxcfgutil_cfgobjSearch(char* errorText, utlVyxList* results, VyxSearch* search, ClientLib* lib,
                                plat::HWND window)
{
    if (!results || !search || !lib)
        return E_INVALIDARG;
    HRESULT hr;
    {
        LibraryCallFrame frame(window);
        hr = vyxlbcmd_cmdProcessCfgSearch(results, search, window, lib);
    }
    if (hr >= 0)
        return S_OK;
    // A search has no error description to read here, so the text is looked up from the result
    // code itself. The buffer is emptied first so that it holds a valid string even if the lookup
    // writes nothing.
    if (errorText) {
        errorText[0] = '\0';
        vyxdmmsg_messagesGetVyxMsgStringFromInternalError(errorText, kErrorTextSize, hr);
    }
    return hr;
}

HRESULT vyxcfgutil_cfgRead(DmObj* object, ClientLib* lib, LONG cache)
{
    if (!object || !lib)
        return E_INVALIDARG;
    const LONG kind = object->hdr.objType;
    // The record must already say what to read: a type other than 0 and a name. The library
    // configuration object, vyxDmObjTypeLibCfg, is the one type accepted without a name.
    if (kind == 0 || (kind != vyxDmObjTypeLibCfg && object->hdr.achName[0] == '\0'))
        return E_FAIL;
    // The header is copied before the cache call because that call works on the same record, and
    // the fallback below has to start again from the original type and name.
    const DmObjHeader request = object->hdr;
    LibraryCallFrame frame({});
    if (cache == 1) {
        const HRESULT hr = vyxcache_clientReadObject(object, cacheLibrary(lib), cacheMachine(lib), cacheAddress(lib),
                                                     kind, request.achName);
        // An unavailable cache ends the read and its code reaches the caller as it is, with no
        // attempt at the library. Other results apart from S_OK go on to the library read.
        if (hr == S_OK || hr == VYXCFG_CACHE_NOT_AVAILABLE)
            return hr;
        // Whatever the cache left in the record gives way to the request.
        vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectInitialize(object, request.libType, kind, nullptr);
        // The record was initialised with a null last argument, so the saved header puts the
        // requested name back before the library is asked.
        object->hdr = request;
    }
    ObjectPtr command = newCommand(lib, vyxDmCfgCmdRead);
    if (!command)
        return E_OUTOFMEMORY;
    return asResult(vyxlbcmd_cmdProcessCfgCmd(object, as<CfgCmd>(command), {}, lib));
}

HRESULT vyxcfgutil_cfgSearch(utlVyxList* results, VyxSearch* search, ClientLib* lib, LONG cache)
{
    if (!results || !search || !lib)
        return E_INVALIDARG;
    DmObj* record = reinterpret_cast<DmObj*>(search);
    LibraryCallFrame frame({});
    // The cache is consulted only for object-scope searches when cache is 1. User, group and
    // property searches go straight to the library.
    if (cache == 1 && longAt(search, kCfgSearchScope) == kScopeObjects) {
        const LONG subKind = longAt(search, kCfgSearchSubKind);
        HRESULT hr = E_FAIL;
        // Stays false when the sub-kind has no cache list or the link record could not be
        // allocated, in which case hr says nothing about the cache and the library search runs.
        bool asked = false;
        if (subKind == kSubKindLinks) {
            ObjectPtr link = newObject(libraryType(lib), vyxDmObjTypeCfgLink);
            if (link) {
                auto* path = as<CfgLink>(link);
                // The count comes from the caller's record, so it is clamped before it drives the
                // copy into aNodes, which is used for at most kCfgLinkMaxNodes entries.
                const LONG count = std::clamp<LONG>(longAt(search, kCfgSearchPathCount), 0, kCfgLinkMaxNodes);
                // The last path element gives just its type; those before it are the parents. With
                // a count of 3, elements 0 and 1 are copied, lNodeCount becomes 2 and element 2
                // supplies lastType. A count of 0 gives no parents and type 0.
                const LONG parents = count > 0 ? count - 1 : 0;
                for (LONG i = 0; i < parents; ++i)
                    path->aNodes[i] = *searchPathElement(record, i);
                path->lNodeCount = parents;
                const LONG lastType = count > 0 ? searchPathElement(record, count - 1)->objType : 0;
                hr = vyxcache_clientReadCfgLinksList(results, cacheLibrary(lib), cacheMachine(lib),
                                                     cacheAddress(lib), link.get(), lastType, nullptr);
                asked = true;
            }
        } else if (subKind == kSubKindObjects) {
            hr = vyxcache_clientReadObjectNamesList(results, cacheLibrary(lib), cacheMachine(lib), cacheAddress(lib),
                                                    longAt(search, kCfgSearchObjectType));
            asked = true;
        }
        // Unlike vyxcfgutil_cfgRead, a search reports an unavailable cache as success with an
        // empty list, so the caller cannot tell it from a library with no matches.
        if (asked && hr == VYXCFG_CACHE_NOT_AVAILABLE) {
            *results = {};
            return S_OK;
        }
        if (asked && hr == S_OK)
            return S_OK;
    }
    return asResult(vyxlbcmd_cmdProcessCfgSearch(results, search, {}, lib));
}

// Produces partial objects, which are released with vyxdmobj_PartialObjectListFree; the full
// variant below needs vyxdmobj_ObjectListFree instead.
HRESULT vyxcfgutil_cfgobjGetCfgList(utlVyxList* results, LONG objectType, LONG allObjects, LONG globalObjects,
                                    LONG areaFlag, const char* areaName, ClientLib* lib)
{
    return objectListSearch(results, kTypePartial, objectType, allObjects, globalObjects, areaFlag, areaName, lib);
}

HRESULT vyxcfgutil_cfgobjGetFullCfgObjList(utlVyxList* results, LONG objectType, LONG allObjects,
                                           LONG globalObjects, LONG areaFlag, const char* areaName, ClientLib* lib)
{
    return objectListSearch(results, kTypeFull, objectType, allObjects, globalObjects, areaFlag, areaName, lib);
}

HRESULT vyxcfgutil_cfgobjGetParentList(utlVyxList* results, const char* name, LONG objectType, ClientLib* lib,
                                       plat::HWND window)
{
    if (!results || !lib)
        return E_INVALIDARG;
    // Earlier entries are freed before the search, so results must be an initialised list on
    // entry, even if it is empty.
    vyxdmobj_PartialObjectListFree(results);
    ObjectPtr search = newSearch(lib, kScopeObjects, kTypePartial, kSubKindLinks, vyxDmObjTypeCfgLink,
                                 kCfgSearchReferringMax);
    if (!search)
        return E_OUTOFMEMORY;
    // The parents flag turns the link search round: the single path element is the object whose
    // parents are wanted. The link list function below sends 0 here along with a whole path.
    setLongAt(search.get(), kCfgSearchParentsFlag, 1);
    setLongAt(search.get(), kCfgSearchLinkListFlag, 1);
    setLongAt(search.get(), kCfgSearchPathCount, 1);
    setPathElement(search.get(), 0, objectType, name);
    return vyxcfgutil_cfgobjSearch(nullptr, results, as<VyxSearch>(search), lib, window);
}

HRESULT vyxcfgutil_cfgobjGetCfgLinkList(utlVyxList* results, const DmObj* link, ClientLib* lib)
{
    if (!results || !link || !lib)
        return E_INVALIDARG;
    ObjectPtr search = newSearch(lib, kScopeObjects, kTypePartial, kSubKindLinks, vyxDmObjTypeCfgLink,
                                 kCfgSearchPageSize);
    if (!search)
        return E_OUTOFMEMORY;
    const auto* path = reinterpret_cast<const CfgLink*>(link);
    const LONG count = std::clamp<LONG>(path->lNodeCount, 0, kCfgLinkMaxNodes);
    setLongAt(search.get(), kCfgSearchParentsFlag, 0);
    setLongAt(search.get(), kCfgSearchLinkListFlag, 1);
    setLongAt(search.get(), kCfgSearchPathCount, count);
    for (LONG i = 0; i < count; ++i)
        setPathElement(search.get(), i, path->aNodes[i].objType, path->aNodes[i].achName);
    *results = {};
    HRESULT hr;
    // The same search record is sent again for each page, and its more-results field is read after
    // the call to decide whether to go on. The loop ends at the first failure or when that field
    // is no longer 1.
    do {
        utlVyxList page{};
        hr = vyxcfgutil_cfgobjSearch(nullptr, &page, as<VyxSearch>(search), lib, {});
        // Empty pages are skipped. The element size matches the partial type the search asked for,
        // so changing that type means changing this size and the free call below too.
        if (SUCCEEDED(hr) && page.dwNumInList > 0)
            hr = vyxutil_utlVyxListAppend(results, &page, sizeof(PartialObject));
        vyxdmobj_PartialObjectListFree(&page);
    } while (SUCCEEDED(hr) && longAt(search.get(), kCfgSearchMoreResults) == 1);
    // A failure on a later page leaves the earlier pages in results, so the caller has to free the
    // list whatever code is returned.
    return hr;
}

// The first parameter is unused. The library's result is returned as it is, so a success code
// other than S_OK can reach the caller; test it with SUCCEEDED.
HRESULT vyxcfgutil_cfgGetLibNameList(void*, VyxSearch* search, utlVyxList* names, ClientLib* lib, plat::HWND window)
{
    if (!search || !names || !lib)
        return E_INVALIDARG;
    LibraryCallFrame frame(window);
    return vyxlbcmd_cmdProcessCfgSearch(names, search, window, lib);
}

HRESULT vyxcfgutil_cfgGetUserList(void*, utlVyxList* names, ClientLib* lib, plat::HWND window)
{
    return nameSearch(names, kScopeUsers, 0, lib, window);
}

HRESULT vyxcfgutil_cfgGetGroupList(void*, utlVyxList* names, ClientLib* lib, plat::HWND window)
{
    return nameSearch(names, kScopeGroups, 0, lib, window);
}

HRESULT vyxcfgutil_cfgGetPropertyList(void*, utlVyxList* names, ClientLib* lib, LONG flag, plat::HWND window)
{
    if (!lib)
        return E_INVALIDARG;
    return nameSearch(names, kScopeProperties, propertySubKind(libraryType(lib), flag), lib, window);
}

// S_OK means the name was found. Bad arguments, a failed search and a missing name all give
// E_FAIL, so the result cannot tell them apart.
HRESULT vyxcfgutil_cfgFindPropertyInServer(const char* name, ClientLib* lib)
{
    if (!name || !lib)
        return E_FAIL;
    utlVyxList names{};
    HRESULT found = E_FAIL;
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib, 0, {}))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        // The comparison ignores letter case and stops at the first match. The entries belong to
        // names, which is why the list is freed only after the loop.
        for (DWORD i = 0; i < count && found != S_OK; ++i)
            if (plat::equalsIgnoringCase(fieldText(entries[i].achName), name))
                found = S_OK;
    }
    vyxdmobj_NameListFree(&names);
    return found;
}

HRESULT vyxcfgutil_GetDocPropDefList(utlVyxList* objects, ClientLib* lib, plat::HWND window)
{
    if (!objects || !lib)
        return E_INVALIDARG;
    const LONG libType = libraryType(lib);
    utlVyxList names{};
    // The Velcor type is set to sub-kind 1 directly because propertySubKind with flag 1 would
    // return 0 for it. For the other types that flag has no effect.
    const LONG subKind = libType == vyxLibTypeVelcorDoc ? 1 : propertySubKind(libType, 1);
    if (SUCCEEDED(nameSearch(&names, kScopeProperties, subKind, lib, window))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        // The object list is created only when there are names. Otherwise objects stays as the
        // caller passed it and the function still returns S_OK, so it should be initialised
        // beforehand.
        if (count > 0 && SUCCEEDED(vyxdmobj_ObjectListCreate(objects, 0))) {
            for (DWORD i = 0; i < count; ++i) {
                ObjectPtr definition = newObject(libType, vyxDmObjTypeDocPropDef);
                if (!definition)
                    break;
                setField(definition->hdr.achName, fieldText(entries[i].achName));
                vyxdmobj_ObjectListAddObject(objects, definition.get());
            }
            // Until this call the entries carry little more than library type, object type and
            // name; the definitions are then requested for the whole list in one go.
            vyxlbcmd_getMultiObjectListFromLibrary(objects, lib);
        }
    }
    vyxdmobj_NameListFree(&names);
    return S_OK;
}

HRESULT vyxcfgutil_cfgobjGetLibraryAdminStatus(LONG* status, LONG objectType, const char* name, ClientLib* lib)
{
    if (!status || !lib)
        return E_INVALIDARG;
    ObjectPtr command = newCommand(lib, vyxDmCfgCmdIsUserAdmin);
    if (!command)
        return E_OUTOFMEMORY;
    // The parameter area starts with the object type as a 4-byte LONG, and the name follows it
    // directly, hence the offset of 4.
    setLongAt(command.get(), kCfgCmdParameters, objectType);
    setTextAt(command.get(), kCfgCmdParameters + 4, 65, name ? name : "");
    // The answer comes back in the command's sub-code. It is copied to status after a failure too,
    // so check the returned code before using it.
    const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, nullptr, as<CfgCmd>(command), lib, {});
    *status = longAt(command.get(), kCfgCmdSubCode);
    return hr;
}
