// services/cache/caprc.h — the cache-manager service QanCaSrv: its build
// pass over the thirty cache items of a library's cache configuration, the
// schedule test, the library groups file, the default menus, and the update
// procedures that read one configuration area out of the library and write
// it into the server cache.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/clientlib.h"
#include "core/util/vyxlist.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

class QanTraceLog;
struct ServiceThread;
struct CacheFolder;
struct FolderLink;

namespace casrv {

// The service's settings of one library (1992 bytes), kept with the library
// for the life of the service.
struct LibraryCacheSettings {
    DWORD dwSource;       // 0: this service builds the cache; 1: another cache server does
    union {
        CacheCfg cfg;                 // source 0: this machine's cache configuration
        char achCacheServer[257];     // source 1
    };
    DWORD dwReserved;
};
static_assert(sizeof(LibraryCacheSettings) == 1992);

inline constexpr DWORD kSourceThisService = 0;
inline constexpr DWORD kSourceOtherServer = 1;

// Log classes of the status messages: never logged, logged, detail.
inline constexpr int kLogNever = 0;
inline constexpr int kLogged = 1;
inline constexpr int kDetail = 2;

// Messages several steps post.
enum : UINT {
    kMsgFailed = 11753,          // a failure with its code
    kMsgNothingDefined = 11754,
    kMsgWriteError = 11755,      // a write error with its code and the name
    kMsgObjectRemoved = 11757,   // removed from the cache
};

// The last-build time of an item that is to be rebuilt at the next pass.
inline constexpr LONG kRebuildNow = kCacheRebuildNow;

struct UpdateEntry;

// What every update procedure receives.
struct UpdateContext {
    ClientLib* lib;
    CacheCfg* cfg;
    CacheScheduleEntry* item;
};

using UpdateProcedure = HRESULT (*)(const UpdateContext& context, const UpdateEntry& entry);

struct UpdateEntry {
    UpdateProcedure procedure;
    LONG objectType;
    LONG links;             // 1: rebuild the configuration links below each object written
    UINT perObjectMessage;
    UINT startMessage;
};

inline constexpr int kMaxUpdateEntries = 7;
struct CacheItemRow {
    int item;
    int count;
    UpdateEntry entries[kMaxUpdateEntries];
};
inline constexpr int kSkippedItem = 23;   // publishing: never updated, only stamped

// The program's one trace log.
QanTraceLog& trace();

// The table of the thirty cache items, in item order.
const CacheItemRow* cacheItemTable();

// ---- the build pass ------------------------------------------------------------------

// 1 when the item is to be rebuilt at now (seconds since 1970).
int cacheUpdateNeeded(const CacheScheduleEntry& item, std::int64_t now);
// The build pass over the due items of the library (the library logged in).
HRESULT cacheFilesBuild(ClientLib* lib, LibraryCacheSettings* settings);

// The machine's cache configuration read from and written to the library.
void libraryCacheCfgRead(CacheCfg* cfg, ClientLib* lib, bool announce);
HRESULT libraryCacheCfgWrite(CacheCfg* cfg, ClientLib* lib, bool announce);
// A fresh cache configuration of the library type, named after this machine.
void initCacheCfg(CacheCfg* cfg, LONG libType);

// One object command of the driver over an object list: sub-command 2
// reads the listed objects, 1 writes them; the list is replaced by the
// returned one on success.
HRESULT libraryObjectsGet(utlVyxList* objects, ClientLib* lib);
HRESULT libraryObjectsPut(utlVyxList* objects, ClientLib* lib);

// ---- the library groups file and the default menus -------------------------------

// The groups step: with force (or a changed file) the library list of every
// group is rewritten into the server cache, the lists of groups no longer
// named are removed, and the default menus are written.
void defaultFilesUpdate(bool force);
HRESULT defaultMenusUpdate();
// The file's path, or empty when it does not exist.
std::string groupsFilePath();
// Records the file's last-write time in its section "Update", leaving that
// time as it was: the write goes to a temporary file that replaces the file
// under the file's lock, so that several library threads never interleave.
bool stampGroupsFile(const std::string& path);
// True when the file's last-write time equals the time recorded in it.
bool groupsFileUnchanged(const std::string& path);

// ---- helpers of the update procedures ----------------------------------------------

// The partial objects of one search batch; more says whether the search has
// more; the search record is kept between batches.
class ObjectSearch {
public:
    ObjectSearch(ClientLib* lib, LONG objectType, LONG batch);
    ~ObjectSearch();
    ObjectSearch(const ObjectSearch&) = delete;
    ObjectSearch& operator=(const ObjectSearch&) = delete;
    // The next batch (empty and S_OK when no more).
    HRESULT next(utlVyxList* batch);
    bool more() const { return more_; }

private:
    ClientLib* lib_;
    DmObj* search_ = nullptr;
    bool more_ = true;
};

// Configuration links below (children) or above (parents) a path.
HRESULT linkSearch(utlVyxList* links, ClientLib* lib, const CfgLink& path, bool parents, LONG maximum);
// A name search (users 2, groups 3, properties 4) with its selector.
HRESULT nameSearch(utlVyxList* names, ClientLib* lib, LONG scope, LONG selector, const char* itemType = nullptr);
// Reads one object with a configuration command (1 read, 21 refresh a value list).
HRESULT cfgCommand(DmObj* object, ClientLib* lib, LONG command);

// The client policy of an item's cache files.
inline const ClientCheck* policyOf(const CacheScheduleEntry& item) { return &item.check; }
// The library's name as the cache writers take it (the session's).
const char* cacheLibraryName(const ClientLib* lib);
LONG libraryTypeOf(const ClientLib* lib);

// The names list entry's summary of an object read (folders, states,
// views, menus: display name; actions: the action code; holds: text, name,
// number).
void copySummary(PartialObject* entry, const DmObj* object);

// A cache folder's access block from its folder access list: at most 40
// entries; a 41st sets the bit that sends the desktop to the library.
void fillAccessBlock(CacheFolder* folder, const utlVyxList* accessList);
// The key of a folder link: its own, or (when it has none) one made from the
// tick count, in which case keyMade is set and the link must be written back.
std::string folderLinkKey(FolderLink* link, bool* keyMade);

// The update procedures of the item table.
HRESULT cfgDataUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT cfgDataUpdateType3(const UpdateContext& c, const UpdateEntry& e);
HRESULT noOpUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT usersAndGroupsUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT vyxFoldersUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT nativeFoldersUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT libCfgUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT docPropDefsUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT docPropValuesUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT cvlListUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT errorMsgUpdate(const UpdateContext& c, const UpdateEntry& e);
HRESULT statusMsgUpdate(const UpdateContext& c, const UpdateEntry& e);

// The links below a path, down to five nodes.
HRESULT cfgLinksUpdate(ClientLib* lib, CfgLink* path, const ClientCheck* policy);

} // namespace casrv
