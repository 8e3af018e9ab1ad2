// server/repository/holdfast/objhf/objhf.h — the repository object layer of
// library type 3: the thirteen entry points that the Holdfast driver binds by
// name, and the connection record it passes to each of them.
//
// The driver owns two connection records per driver object (the user's and
// the administrator's), zeroes them, gives each an empty session of library
// type 3, links both to both records and marks the administrator record. A
// record, with the administrator record it points to, serves one call at a
// time. No exception leaves an entry point: repository failures come back as
// 0x80040000 combined with the repository's error id, with the session's
// error block filled.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

// Opaque to the driver: the repository connection and the one cached item.
struct HfDatastore;
struct HfCachedItem;

inline constexpr std::size_t kHfItemIdSize = 27;      // 26 characters
inline constexpr std::size_t kHfVersionIdSize = 10;   // 9 characters
inline constexpr std::size_t kHfClearPasswordSize = 64;

// The connection record.
struct HfConnection {
    HfDatastore* datastore;            // null when not connected
    HfCachedItem* cachedItem;          // the item kept from the last retrieval, or null
    char achCachedItemId[kHfItemIdSize];
    char achCachedVersionId[kHfVersionIdSize];
    void* driver;                      // set by the driver before each log-in; not read here
    LibSession session;                // kind 74, library type 3
    char achClearPassword[kHfClearPasswordSize];   // the password of the connection, in memory only
    LONG lLoggedIn;                    // 1 after a successful log-in
    LONG lAdminRecord;                 // 1 in the administrator's record
    HfConnection* userConnection;      // both records point to the user's
    HfConnection* adminConnection;     // both records point to the administrator's
    utlVyxList* itemTypeCache;         // the driver's item-type cache (18-byte entries)
};

// Sub-commands of the object command record (kind 80).
inline constexpr LONG kObjCmdWrite = 1;
inline constexpr LONG kObjCmdRead = 2;
inline constexpr LONG kObjCmdDelete = 3;

struct ObjectCmd;
struct DocSearchResults;

// ---- The thirteen entry points ------------------------------------------------

QAN_EXPORT_C HRESULT vyxobjhf_ConnectionLogin(HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_ConnectionLogout(HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_ConnectionGetInfo(HfConnection* connection);
// A stamp (NUL-ended, at most size bytes with the NUL) that changes whenever a
// configuration object of the kind may have changed in the repository, by
// any of its servers; S_FALSE with an empty stamp when the kind's objects
// are kept where the repository does not count their changes; E_FAIL when
// not connected or the stamp does not fit.
QAN_EXPORT_C HRESULT vyxobjhf_ConnectionConfigStamp(LONG kind, char* stamp, DWORD size, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_ObjectListRead(ObjectCmd* command, utlVyxList* objects, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_ObjectListWrite(ObjectCmd* command, utlVyxList* objects, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_ObjectListDelete(ObjectCmd* command, utlVyxList* objects, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_NameListRead(DmObj* search, utlVyxList* names, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_AclPrivSetListRead(DmObj* search, utlVyxList* securityList, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_DocCmd(DmObj* docCmd, VARIANT* data, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_FolderCmd(DmObj* folderCmd, VARIANT* result, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_DocSearch(DmObj* search, DocSearchResults* results, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_CfgSearch(DmObj* search, utlVyxList* objects, HfConnection* connection);
QAN_EXPORT_C HRESULT vyxobjhf_CpDocListSearch(DmObj* search, DmObj* node, HfConnection* connection);
