// services/cache/caprc.cpp — the build pass of the cache-manager service: the
// cache items that are due, in item order, each rebuilt by the update
// procedures of its row and stamped in the library's cache configuration.

#include "services/cache/caprc.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "services/framework/vyxservc.h"

#include <cstring>
#include <ctime>
#include <memory>

namespace casrv {

namespace {

enum : UINT {
    kMsgPassStarts = 11720,
    kMsgPassEnds = 11721,
    kMsgReadingCacheCfg = 11725,
    kMsgWritingCacheCfg = 11727,
};

constexpr LONG kObjectCmdRead = 2;
constexpr LONG kObjectCmdWrite = 1;
constexpr LONG kCfgCmdPut = 2;

// The table: one row per cache item (update procedures, object type, links
// flag, per-object message, start message).
constexpr CacheItemRow kItems[] = {
    {0, 1, {{docPropDefsUpdate, 2, 0, 11775, 11774}}},
    {1, 1, {{cfgDataUpdate, 18, 1, 11779, 11778}}},
    {2, 2, {{usersAndGroupsUpdate, 31, 1, 11781, 11780}, {usersAndGroupsUpdate, 30, 1, 11783, 11782}}},
    {3, 1, {{vyxFoldersUpdate, 7, 0, 11785, 11784}}},
    {4, 1, {{nativeFoldersUpdate, 7, 0, 11787, 11786}}},
    {5, 1, {{cfgDataUpdate, 6, 0, 11789, 11788}}},
    {6, 1, {{libCfgUpdate, 1, 0, 11791, 11790}}},
    {7, 3, {{cfgDataUpdate, 9, 1, 11793, 11792}, {cfgDataUpdate, 27, 0, 11799, 11798},
            {cfgDataUpdateType3, 37, 0, 11854, 11853}}},
    {8, 1, {{cfgDataUpdate, 10, 1, 11795, 11794}}},
    {9, 1, {{cfgDataUpdate, 8, 1, 11797, 11796}}},
    {10, 1, {{cfgDataUpdate, 21, 1, 11801, 11800}}},
    {11, 1, {{noOpUpdate, 22, 0, 11803, 11802}}},
    {12, 1, {{cfgDataUpdate, 13, 1, 11805, 11804}}},
    {13, 1, {{cfgDataUpdate, 20, 0, 11807, 11806}}},
    {14, 1, {{cfgDataUpdate, 19, 0, 11809, 11808}}},
    {15, 1, {{cfgDataUpdate, 18, 1, 11811, 11810}}},
    {16, 1, {{cfgDataUpdate, 33, 1, 11813, 11812}}},
    {17, 1, {{cfgDataUpdate, 34, 0, 11815, 11814}}},
    {18, 1, {{cfgDataUpdate, 11, 1, 11817, 11816}}},
    {19, 1, {{cfgDataUpdate, 12, 0, 11819, 11818}}},
    {20, 2, {{cfgDataUpdate, 25, 1, 11821, 11820}, {cfgDataUpdate, 15, 0, 11823, 11822}}},
    {21, 1, {{cfgDataUpdate, 23, 1, 11825, 11824}}},
    {22, 7, {{cfgDataUpdate, 44, 0, 11833, 11832}, {cfgDataUpdate, 45, 1, 11835, 11834},
             {cfgDataUpdate, 46, 0, 11837, 11836}, {cfgDataUpdate, 47, 0, 11839, 11838},
             {cfgDataUpdate, 48, 0, 11841, 11840}, {cfgDataUpdate, 49, 0, 11844, 11843},
             {cfgDataUpdate, 50, 1, 11846, 11845}}},
    {23, 1, {{cfgDataUpdate, 51, 1, 0, 0}}},
    {24, 1, {{cfgDataUpdate, 60, 0, 11827, 11826}}},
    {25, 2, {{cvlListUpdate, 16, 0, 11829, 11828}, {cfgDataUpdate, 17, 0, 11831, 11830}}},
    {26, 2, {{errorMsgUpdate, 65, 0, 11848, 11847}, {statusMsgUpdate, 66, 0, 11850, 11849}}},
    {27, 1, {{cfgDataUpdate, 14, 0, 11852, 11851}}},
    {28, 1, {{docPropValuesUpdate, 2, 0, 11777, 11774}}},
    {29, 5, {{cfgDataUpdate, 38, 0, 11856, 11855}, {cfgDataUpdate, 70, 0, 11860, 11859},
             {cfgDataUpdate, 71, 0, 11862, 11861}, {cfgDataUpdate, 72, 0, 11864, 11863},
             {cfgDataUpdate, 39, 1, 11858, 11857}}},
};
static_assert(sizeof kItems / sizeof kItems[0] == kCacheScheduleCount);

std::string localMachine()
{
    char name[65] = {};
    vyxutil_utlGetLocalMachineName(name, sizeof name);
    return name;
}

// One object command over the list; the list replaced by the returned one.
HRESULT objectCommand(utlVyxList* objects, ClientLib* lib, LONG operation)
{
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    if (!objects || !driver)
        return E_FAIL;
    DmObj* command = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&command, libraryTypeOf(lib), vyxDmObjTypeObjectCmd, nullptr);
    if (FAILED(hr))
        return hr;
    reinterpret_cast<ObjectCmd*>(command)->lOperation = operation;
    plat::Variant form, list;
    hr = vyxdmobj_ObjectWriteToVariant(&form, command);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectListWriteToVariant(&list, objects);
    if (SUCCEEDED(hr))
        hr = driver->ObjectCmd(&form, &list);
    if (SUCCEEDED(hr) && SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(command, &form))
        && FAILED(reinterpret_cast<ObjectCmd*>(command)->errorDesc.hrCode))
        hr = reinterpret_cast<ObjectCmd*>(command)->errorDesc.hrCode;
    if (SUCCEEDED(hr)) {
        utlVyxList returned{};
        if (SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&returned, &list))) {
            vyxdmobj_ObjectListFree(objects);
            *objects = returned;
        }
    }
    vyxdmobj_ObjectAllocFree(&command);
    return hr;
}

// A stop of the service; never outside a service's session (a tool or a
// test running a pass).
bool shutdownRequested()
{
    ServiceThread* session = nullptr;
    if (FAILED(vyxservc_GetServiceThreadData(&session)) || !session)
        return false;
    return vyxservc_CheckForShutdown(0) != 0;
}

} // namespace

QanTraceLog& trace()
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

const CacheItemRow* cacheItemTable() { return kItems; }

const char* cacheLibraryName(const ClientLib* lib) { return lib->session.hdr.achName; }
LONG libraryTypeOf(const ClientLib* lib) { return lib->session.hdr.libType; }

int cacheUpdateNeeded(const CacheScheduleEntry& item, std::int64_t now) { return cacheRebuildDue(item, now) ? 1 : 0; }

HRESULT libraryObjectsGet(utlVyxList* objects, ClientLib* lib) { return objectCommand(objects, lib, kObjectCmdRead); }

HRESULT libraryObjectsPut(utlVyxList* objects, ClientLib* lib)
{
    const HRESULT hr = objectCommand(objects, lib, kObjectCmdWrite);
    return SUCCEEDED(hr) ? S_OK : hr;
}

void initCacheCfg(CacheCfg* cfg, LONG libType)
{
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg), libType, vyxDmObjTypeCacheCfg, nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, localMachine().c_str());
}

void libraryCacheCfgRead(CacheCfg* cfg, ClientLib* lib, bool announce)
{
    if (cfg->hdr.achName[0] == '\0')
        initCacheCfg(cfg, libraryTypeOf(lib));
    if (announce)
        vyxservc_PostRscStatusMsg(kMsgReadingCacheCfg, {}, 1, kDetail, cfg->hdr.achName);
    utlVyxList list{};
    if (FAILED(vyxdmobj_ObjectListCreate(&list, 0))
        || FAILED(vyxdmobj_ObjectListAddObject(&list, reinterpret_cast<DmObj*>(cfg))))
        return;
    if (SUCCEEDED(libraryObjectsGet(&list, lib)) && list.dwNumInList > 0) {
        const auto* object = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize));
        if (object && object->hdr.objType == vyxDmObjTypeCacheCfg) {
            if (object->hdr.achName[0] == '\0')
                initCacheCfg(cfg, libraryTypeOf(lib));
            else
                std::memcpy(static_cast<void*>(cfg), object, sizeof *cfg);
        }
    }
    vyxdmobj_ObjectListFree(&list);
}

HRESULT libraryCacheCfgWrite(CacheCfg* cfg, ClientLib* lib, bool announce)
{
    if (announce)
        vyxservc_PostRscStatusMsg(kMsgWritingCacheCfg, {}, 1, kDetail, cfg->hdr.achName);
    // The copy was read a few calls before: a save in between has marked its
    // item pending in the library's copy. A plain object write would put the
    // old value back and the save would never reach the cache; the
    // configuration server's put keeps such marks, under the lock that the
    // marking takes too.
    return cfgCommand(reinterpret_cast<DmObj*>(cfg), lib, kCfgCmdPut);
}

HRESULT cacheFilesBuild(ClientLib* lib, LibraryCacheSettings* settings)
{
    plat::traceEntered(trace(), "vyxcaprc_CacheFilesBuild");
    const std::int64_t now = std::time(nullptr);
    vyxservc_PostRscStatusMsg(kMsgPassStarts, {}, 0, kDetail);
    CacheCfg& cfg = settings->cfg;
    if (!shutdownRequested()) {
        libraryCacheCfgRead(&cfg, lib, true);
        defaultFilesUpdate(vyxcache_serverDoesCacheDirExist() == 0);
        if (!vyxcache_serverDoesLibraryDirExist(cacheLibraryName(lib)))
            for (CacheScheduleEntry& item : cfg.aSchedule)
                item.lValue28 = kRebuildNow;
        vyxcache_serverWriteCachePurgeCfg(&cfg.purge, cacheLibraryName(lib));
        for (int i = 0; i < kCacheScheduleCount && !shutdownRequested(); ++i) {
            CacheScheduleEntry& item = cfg.aSchedule[i];
            if (!cacheUpdateNeeded(item, now))
                continue;
            // Stamped before the rebuild, in a fresh copy so that an
            // administrator's changes of other items meanwhile are kept: a
            // change saved while the item is rebuilt marks it again, and the
            // next pass takes it. (Stamped after, the stamp would overwrite
            // that mark, and the change would wait for the schedule.)
            auto fresh = std::make_unique<CacheCfg>(cfg);
            libraryCacheCfgRead(fresh.get(), lib, false);
            fresh->aSchedule[i].lValue28 = static_cast<LONG>(now);
            fresh->aSchedule[i].lValue32 = static_cast<LONG>(now);
            libraryCacheCfgWrite(fresh.get(), lib, true);
            const CacheItemRow& row = kItems[i];
            if (row.item != kSkippedItem) {
                const UpdateContext context{lib, &cfg, &item};
                for (int e = 0; e < row.count; ++e)
                    if (row.entries[e].procedure(context, row.entries[e]) != 0)
                        plat::traceError(trace(), "QanCaPrc", __LINE__, "Update call returns an error");
            }
            item.lValue28 = static_cast<LONG>(now);
            item.lValue32 = static_cast<LONG>(now);
        }
    }
    vyxservc_PostRscStatusMsg(kMsgPassEnds, {}, 0, kDetail);
    plat::traceExiting(trace(), "vyxcaprc_CacheFilesBuild");
    return 0;
}

} // namespace casrv
