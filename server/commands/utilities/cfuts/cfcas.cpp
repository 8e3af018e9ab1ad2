// server/commands/utilities/cfuts/cfcas.cpp — after a change of a cached
// configuration object, its cache data type is marked pending in every cache
// configuration so that the cache servers refresh it; and the records the
// module makes for one call.

#include "server/commands/utilities/cfuts/cfutsinternal.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"

#include <algorithm>

namespace cfuts {

QanTraceLog& trace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanCfUtS");   // kept for the life of the process
    return *log;
}

ObjectPtr makeObject(LONG kind, IVyxDmsLibrary* driver)
{
    LONG libType = vyxLibTypeNone;
    if (driver)
        driver->get_LibraryType(&libType);
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, libType, kind, nullptr)))
        return nullptr;
    return ObjectPtr(obj);
}

ObjectPtr copyObject(const DmObj* object)
{
    const DmObjKind* row = nullptr;
    const bool known = SUCCEEDED(vyxdmobj_ObjectKindLookup(&row, object->hdr.objType));
    DmObj* copy = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&copy, object->hdr.libType,
                                              known ? object->hdr.objType : vyxDmObjTypeNone, nullptr)))
        return nullptr;
    ObjectPtr owned(copy);
    if (known)
        vyxdmobj_ObjectCopy(copy, object);
    return owned;
}

std::unique_ptr<LibSession> sessionOf(IVyxDmsLibrary* driver)
{
    if (!driver)
        return nullptr;
    plat::Variant form;
    if (FAILED(driver->get_Session(&form)))
        return nullptr;
    auto session = std::make_unique<LibSession>();
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(asDmObj(session.get()), &form))
        || session->hdr.objType != vyxDmObjTypeSession) {
        vyxdmobj_ObjectFree(asDmObj(session.get()));
        return nullptr;
    }
    return session;
}

std::unique_ptr<LibSession> sessionUserAndGroup(IVyxDmsLibrary* driver, char (&user)[257], char (&group)[257])
{
    user[0] = group[0] = '\0';
    auto session = sessionOf(driver);
    if (session)
        vyxdmobj_SessionGetUserAndGroup(user, 256, group, 256, session.get());
    return session;
}

ObjectPtr makeSearch(IVyxDmsLibrary* driver, LONG resultKind, LONG objectKind, LONG rows)
{
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, driver);
    if (!search)
        return search;
    auto* s = as<VyxSearch>(search);
    setField(s, kSearchClass, 1);
    setField(s, kSearchResultKind, resultKind);
    setField(s, kSearchObjectKind, objectKind);
    setField(s, kSearchLimit, rows);
    setField(s, kSearchMore, 0);
    return search;
}

void setHoldfastLinkMode(VyxSearch* search, LONG mode, IVyxDmsLibrary* driver)
{
    LONG libType = vyxLibTypeNone;
    if (driver && SUCCEEDED(driver->get_LibraryType(&libType)) && libType == vyxLibTypeHoldfastMgr)
        setField(search, kSearchHoldfastLinkMode, mode);
}

}  // namespace cfuts

void vyxcfuts_searchAllObjects(VyxSearch* search, IVyxDmsLibrary* driver)
{
    if (!search)
        return;
    cfuts::setField(search, kSearchPathCount, 1);
    cfuts::setField(search, kSearchRequestAll, 1);
    LONG libType = vyxLibTypeNone;
    // Without it those object layers keep only the objects their owner
    // options ask for, and a search for every object finds none.
    if (driver && SUCCEEDED(driver->get_LibraryType(&libType)) &&
        (libType == vyxLibTypeHoldfastMgr || libType == vyxLibTypeBrixomDS || libType == vyxLibTypeVelcorDoc))
        cfuts::setField(search, kSearchObjectLayerIncludeAll, 1);
}

namespace cfuts {

void searchAddPathElement(VyxSearch* search, LONG kind, const char* name)
{
    const LONG count = field(search, kSearchPathCount);
    if (count < 0 || count >= kSearchPathMax)
        return;
    DmObjHeader node{};
    node.objType = kind;
    vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name ? name : "");
    std::memcpy(text(search, kSearchPath + static_cast<std::size_t>(count) * sizeof(DmObjHeader)), &node, sizeof node);
    setField(search, kSearchPathCount, count + 1);
}

namespace {

// Each holder makes one read and one write.
constexpr DWORD kCacheCfgLockWaitMs = 30000;

}  // namespace

// One name for every library: the lock is the repository's own where there
// is one, and the name a client gives its library may differ from another's.
CacheCfgLock::CacheCfgLock(IVyxDmsLibrary* driver) : hold_(driver, "QanCacheCfg", kCacheCfgLockWaitMs)
{
    // Without it the write goes ahead: a mark written is better than none.
    if (!hold_.held())
        CFCAS_ERROR("The cache configuration lock could not be taken.");
}

bool isQueuedRequest(LONG kind)
{
    switch (kind) {
    case 24: case 26: case 28: case 29: case 52: case 61: case 62: case 63: case 64: case 68:
        return true;
    default:
        return false;
    }
}

bool isRequestOrCacheCfg(LONG kind)
{
    return isQueuedRequest(kind) || kind == vyxDmObjTypeCacheCfg || kind == vyxDmObjTypePublishCfg;
}

}  // namespace cfuts

using namespace cfuts;

namespace {

// The key of a folder id in a folder id list: its parent path, after the short id.
constexpr std::size_t kFolderIdKey = offsetof(FolderId, achLocalId) + sizeof(FolderId::achLocalId);
constexpr std::size_t kFolderIdKeySize = 257;

// Reads an object and, when it exists, writes it back unchanged: its stored
// time moves on, which is what the cache servers look at.
void touch(DmObj* object, IVyxDmsLibrary* driver)
{
    if (SUCCEEDED(vyxcfuts_libraryObjectGet(nullptr, object, driver)))
        vyxcfuts_libraryObjectPut(nullptr, object, driver);
}

void touchFolderLinksOf(const DmObj* folder, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, driver);
    if (!search)
        return;
    auto* s = as<VyxSearch>(search);
    setField(s, kSearchClass, 8);
    setField(s, kSearchResultKind, 16);
    setField(s, kSearchObjectKind, vyxDmObjTypeFolderLink);
    setField(s, kSearchLimit, 2000);
    DWORD mode = static_cast<DWORD>(field(s, kSearchPathMark));
    mode = (mode & ~0x1Fu) | 0x20u;
    setField(s, kSearchPathMark, static_cast<LONG>(mode));
    setField(s, kSearchPathCount, 1);
    FolderId id{};
    vyxutil_utlSafeStrcpy(id.achLocalId, sizeof id.achLocalId, folder->hdr.achShortId);
    vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, folder->hdr.achName);
    std::memcpy(text(s, kSearchPath), &id, sizeof id);
    utlVyxList ids{};
    if (FAILED(vyxcfuts_libraryObjectsSearch(s, &ids, driver))) {
        CFCAS_ERROR("Search failed!");
        return;
    }
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&ids, sizeof(FolderId)); ++i) {
        const auto* found = static_cast<const FolderId*>(vyxutil_utlVyxListItem(&ids, i, sizeof(FolderId)));
        char parent[kFolderIdKeySize] = {};
        vyxutil_utlSafeStrcpy(parent, sizeof parent, text(found, kFolderIdKey));
        ObjectPtr link = makeObject(vyxDmObjTypeFolderLink, driver);
        if (link && parent[0] && SUCCEEDED(vyxdataobj_folderlinkParseParentIntoLink(link.get(), parent)))
            touch(link.get(), driver);
    }
    vyxutil_utlVyxListFree(&ids, nullptr, sizeof(FolderId));
}

// A folder link deep in the tree: the links one and two levels up change too.
void touchShorterFolderLinks(const FolderLink* link, IVyxDmsLibrary* driver)
{
    LONG count = std::clamp<LONG>(link->lNodeCount, 0, kFolderLinkMaxNodes);
    for (int step = 0; step < 2 && count >= 3; ++step) {
        --count;
        ObjectPtr shorter = copyObject(reinterpret_cast<const DmObj*>(link));
        if (!shorter)
            return;
        as<FolderLink>(shorter)->lNodeCount = count;
        touch(shorter.get(), driver);
    }
}

}  // namespace

LONG vyxcfcas_cachecfgGetCacheTypeFromDmType(LONG objType)
{
    switch (objType) {
    case 2: return 0;
    case 7: case 57: case 58: return 3;
    case 6: return 5;
    case 1: return 6;
    case 9: case 27: case 37: return 7;
    case 10: return 8;
    case 8: return 9;
    case 21: return 10;
    case 22: return 11;
    case 13: return 12;
    case 20: return 13;
    case 19: return 14;
    case 18: return 15;
    case 33: return 16;
    case 34: return 17;
    case 11: return 18;
    case 12: return 19;
    case 15: case 25: return 20;
    case 23: return 21;
    case 44: case 45: case 46: case 47: case 48: case 49: case 50: return 22;
    case 51: return 23;
    case 60: return 24;
    case 16: case 17: return 25;
    case 65: case 66: return 26;
    case 14: return 27;
    case 38: case 39: case 70: case 71: case 72: return 29;
    default: return -1;
    }
}

HRESULT vyxcfcas_cachecfgSetUpdate(DmObj* object, IVyxDmsLibrary* driver)
{
    if (!object)
        return S_OK;
    const LONG type = vyxcfcas_cachecfgGetCacheTypeFromDmType(object->hdr.objType);
    if (type < 0) {
        // A document's profile, say: no part of the cache holds the kind,
        // so there is nothing to mark.
        plat::traceDetail(trace(), "No cache part holds objects of this kind: nothing to mark.");
        return S_OK;
    }
    if (object->hdr.objType == vyxDmObjTypeFolder) {
        touchFolderLinksOf(object, driver);
    } else if (object->hdr.objType == vyxDmObjTypeFolderLink) {
        touchShorterFolderLinks(reinterpret_cast<const FolderLink*>(object), driver);
    } else if (ObjectPtr same = makeObject(object->hdr.objType, driver)) {
        plat::traceDetail(trace(), "Trying to retrieve object for lib server.");
        vyxutil_utlSafeStrcpy(same->hdr.achName, sizeof same->hdr.achName, object->hdr.achName);
        touch(same.get(), driver);
    }
    plat::traceDetail(trace(), "Setting lUdateTime to vyxCacheServerUpdatePending.");
    vyxcfcas_cachecfgSetPendingForAllCacheCfgs(type, vyxCacheServerUpdatePending, driver);
    return S_OK;
}

HRESULT vyxcfcas_cachecfgSetPendingForAllCacheCfgs(LONG cacheType, LONG time, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeSearch(driver, 2, vyxDmObjTypeCacheCfg, 500);
    if (!search)
        return S_OK;
    auto* s = as<VyxSearch>(search);
    setField(s, kSearchPathMark, 0);
    vyxcfuts_searchAllObjects(s, driver);
    do {
        PartialResults results;
        if (FAILED(vyxcfuts_libraryObjectsSearch(s, &results.list, driver))) {
            CFCAS_ERROR("Library object search failed.");
            break;
        }
        for (DWORD i = 0; i < results.count(); ++i)
            if (const PartialObject* r = results.at(i); r && r->hdr.achName[0])
                vyxcfcas_cachecfgSetUpdateTimeByType(r->hdr.achName, cacheType, time, driver);
    } while (field(s, kSearchMore) != 0);
    return S_OK;
}

HRESULT vyxcfcas_cachecfgSetUpdateTimeByType(const char* cacheCfgName, LONG cacheType, LONG time,
                                             IVyxDmsLibrary* driver)
{
    if (cacheType < 0 || cacheType >= kCacheDataTypeCount)
        return E_FAIL;
    ObjectPtr config = makeObject(vyxDmObjTypeCacheCfg, driver);
    if (!config)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(config->hdr.achName, sizeof config->hdr.achName, cacheCfgName ? cacheCfgName : "");
    CacheCfgLock hold(driver);
    HRESULT hr = vyxcfuts_libraryObjectGet(nullptr, config.get(), driver);
    if (FAILED(hr))
        return hr;
    as<CacheCfg>(config)->aSchedule[cacheType].lValue28 = time;
    return vyxcfuts_libraryObjectPut(nullptr, config.get(), driver);
}
