// library/cache/vyxcache.h — the cache library QanCache: cache files, the
// client cache that keeps local copies of the cache server's files, the
// server cache that the cache manager service writes, and the typed
// configuration reads built on them.
//
// A cache file is an 80-byte header (CacheFileHeader) followed by the bytes
// of an object variant. Every cache file lives under one of two roots in the
// data home: "zevozizi/" for the client, "daveruva/" for the cache server.
// Relative cache names ("libs/lib1/09_classes/09_drawing.dat") are the same
// on both sides; they are lower-cased when a full path is built from them,
// and a name holding a parent step ("../" or "..\") is never opened.
//
// Results are HRESULTs unless a function says 1/0. Buffers are 8-bit texts
// with their sizes in bytes; callers pass 261-byte buffers for paths.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/dmobj.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

struct IVyxDmsCache;
struct ClientLib;

// ---- errors of the cache --------------------------------------------------------

inline constexpr HRESULT VYXCACHE_E_PATH = plat::hresult(0x80044C01);          // a path could not be built
inline constexpr HRESULT VYXCACHE_E_HEADER_WRITE = plat::hresult(0x80044C02);  // header written short
inline constexpr HRESULT VYXCACHE_E_PARENT_STEP = plat::hresult(0x80044C03);   // full path holds a parent step
inline constexpr HRESULT VYXCACHE_E_LOCK = plat::hresult(0x80044C04);          // the file's lock not had
inline constexpr HRESULT VYXCACHE_E_MAGIC = plat::hresult(0x80044C05);
inline constexpr HRESULT VYXCACHE_E_NOT_AVAILABLE = plat::hresult(0x80044C06); // no such file, or a placeholder
inline constexpr HRESULT VYXCACHE_E_SHORT_DATA = plat::hresult(0x80044C07);
inline constexpr HRESULT VYXCACHE_E_FORMAT = plat::hresult(0x80044C09);
inline constexpr HRESULT VYXCACHE_E_HEADER_SIZE = plat::hresult(0x80044C0A);
inline constexpr HRESULT VYXCACHE_E_VERSION = plat::hresult(0x80044C0C);
inline constexpr HRESULT VYXCACHE_E_LENGTH = plat::hresult(0x80044C0D);        // or not a byte array

// ---- the cache file header ------------------------------------------------------

inline constexpr DWORD kCacheFileFormat = 0x50000;
inline constexpr DWORD kCacheFileHeaderSize = 80;
inline constexpr DWORD kCacheFlagPlaceholder = 1u << 1;   // no payload: the server lacks the file
inline constexpr DWORD kCacheFlagAttachedFile = 1u << 2;  // a file of the object lies beside it
// {56595823-524B-11D3-A495-00104BF94A28} in its in-memory form.
inline constexpr BYTE kCacheFileMagic[16] = {0x23, 0x58, 0x59, 0x56, 0x4B, 0x52, 0xD3, 0x11,
                                             0xA4, 0x95, 0x00, 0x10, 0x4B, 0xF9, 0x4A, 0x28};

// Little-endian 32-bit words, as written on disk.
struct CacheFileHeader {
    BYTE magic[16];
    DWORD reserved1;
    DWORD formatVersion;    // kCacheFileFormat
    DWORD headerSize;       // kCacheFileHeaderSize
    DWORD writeTime;        // seconds since 1970 UTC when the header was built
    DWORD lastCheckTime;    // client: last successful check with the cache server
    DWORD versionWord;      // kCacheFileFormat | low 16 bits of the payload version
    DWORD payloadLength;    // bytes after the header
    ClientCheck check;      // how a client keeps its copy fresh
    DWORD flags;            // kCacheFlag… bits
    BYTE reserved2[20];
};
static_assert(sizeof(CacheFileHeader) == 80);
static_assert(offsetof(CacheFileHeader, formatVersion) == 20);
static_assert(offsetof(CacheFileHeader, writeTime) == 28);
static_assert(offsetof(CacheFileHeader, lastCheckTime) == 32);
static_assert(offsetof(CacheFileHeader, versionWord) == 36);
static_assert(offsetof(CacheFileHeader, payloadLength) == 40);
static_assert(offsetof(CacheFileHeader, check) == 44);
static_assert(offsetof(CacheFileHeader, flags) == 56);
static_assert(offsetof(CacheFileHeader, reserved2) == 60);

// ---- folders and cache files ------------------------------------------------------------

// The client and server plug-in folders; 1, or 0 for a null or short buffer.
QAN_EXPORT_C int vyxcache_fileClientGetPluginPath(char* path, DWORD size);
QAN_EXPORT_C int vyxcache_fileServerPluginRootGet(char* path, DWORD size);

// The file attached to a cache file on disk: in the cache file's folder, named
// after the cache file's name without its leading hexadecimal digits, the
// character after them and its extension, with one extension of its own.
// 1 and the path, or 0 when there is none or the buffer is too small.
QAN_EXPORT_C int vyxcache_fileFindAttachedFile(char* path, DWORD size, const char* cacheFilePath);

// 1 when relative (a name below the server's folder, "/"-separated and
// lower-cased, as a cache server receives it) names the user preference file
// of the user in the library, below any one cache-server level or none;
// else 0 (also for an empty user).
QAN_EXPORT_C int vyxcache_fileIsUserPrefsFileOf(const char* relative, const char* library, const char* user);

// Whole-file read under the file's lock; variant null: header only.
QAN_EXPORT_C HRESULT vyxcache_fileCacheFileRead(VARIANT* variant, CacheFileHeader* header, const char* path);

// ---- client reads and update checks ----------------------------------------------------

QAN_EXPORT_C LONG vyxcache_clientSetLibrarySessionId(const char* library, int newSession);
QAN_EXPORT_C LONG vyxcache_clientGetLibrarySessionId(DWORD* sessionId, const char* library);
// 1 when the copy must be checked with the cache server.
QAN_EXPORT_C int vyxcache_clientCheckForUpdate(ClientCheck* check, DWORD lastCheckTime, DWORD storedSessionId,
                                               const char* library);
QAN_EXPORT_C HRESULT vyxcache_clientReadCachePurgeCfg(CachePurgeCfg* purge, const char* library,
                                                      const char* cacheMachine, const char* soapUrl, LONG readMode);
QAN_EXPORT_C HRESULT vyxcache_clientWriteCachePurgeCfg(const CachePurgeCfg* purge, const char* library,
                                                       const char* cacheMachine);
QAN_EXPORT_C HRESULT vyxcache_clientPurgeLibraryCache(const char* library, const char* cacheMachine,
                                                      const char* soapUrl);
QAN_EXPORT_C HRESULT vyxcache_clientPurgeCache();
QAN_EXPORT_C HRESULT vyxcache_clientGetCacheServerVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch,
                                                          LONG unused, const char* cacheMachine,
                                                          const char* soapUrl);
// The words for a failure that means no server answered at the address
// (the SOAP URL, else the machine): the address, what stood in the way and
// what to do; 1 when the text was written, 0 (an empty text) for another
// failure. A failed version query leaves them as the thread's error object.
QAN_EXPORT_C LONG vyxcache_clientDescribeNoAnswer(char* text, DWORD size, HRESULT failure, const char* machine,
                                                  const char* soapUrl);

// ---- server cache writes and clean-up --------------------------------------------------

QAN_EXPORT_C HRESULT vyxcache_serverWriteLibList(const char* listName, const utlVyxList* libraries,
                                                 const ClientCheck* check, DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteObject(const DmObj* object, const char* library, const ClientCheck* check,
                                                DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteObjectList(const utlVyxList* objects, const char* library, LONG kind,
                                                    const char* listName, const ClientCheck* check, DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteObjectNamesList(utlVyxList* removed, const utlVyxList* names,
                                                         const char* library, LONG kind, const ClientCheck* check,
                                                         DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteNameList(const utlVyxList* names, const char* library, LONG kind,
                                                  const char* listName, const ClientCheck* check, DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteCfgLinksList(utlVyxList* removed, const utlVyxList* links,
                                                      const char* library, const DmObj* link, LONG targetKind,
                                                      const char* targetName, const ClientCheck* check,
                                                      DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteCachePurgeCfg(const CachePurgeCfg* purge, const char* library);
QAN_EXPORT_C HRESULT vyxcache_serverWriteCacheFolderList(const utlVyxList* folders, const char* library,
                                                         const void* descriptor, const ClientCheck* check,
                                                         DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteViewPropDefList(const utlVyxList* objects, const char* library,
                                                         const ClientCheck* check, DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverWriteLibPropCvlList(DmObj* object, const char* library,
                                                        const ClientCheck* check, DWORD unused);
QAN_EXPORT_C HRESULT vyxcache_serverCleanupLibLists(utlVyxList* removed, const utlVyxList* valid);
QAN_EXPORT_C HRESULT vyxcache_serverCleanupListObjects(utlVyxList* removed, const utlVyxList* valid,
                                                       const char* folder, const char* listFile, LONG kind);
QAN_EXPORT_C HRESULT vyxcache_serverCleanupLinkNames(utlVyxList* removed, const utlVyxList* valid,
                                                     const char* folder, LONG targetKind);
QAN_EXPORT_C HRESULT vyxcache_serverCleanupLinkLists(utlVyxList* removed, const utlVyxList* kinds,
                                                     const char* library, const DmObj* link);
// valid: a counted list of 76-byte entries, the name at offset 8.
QAN_EXPORT_C HRESULT vyxcache_serverCleanupUsersGroupsLinks(utlVyxList* removed, const utlVyxList* valid,
                                                            const char* library, const DmObj* link,
                                                            LONG targetKind);
// A library configuration keeps the login that the server's commands and
// services take as the library's administrator, and a rendition output into
// another library the login to that library, their passwords encrypted with
// the installation's key, which every client holds. The copy at path of a
// cache file that goes to a login without the administrator right loses
// that password, whatever the library's type; its header stays as it was
// but for the payload's length, so the client's copy is current as long as
// the server's is. S_OK when the password was taken out, S_FALSE when the
// copy held none (another file among them), else the failure, the copy
// then unusable.
QAN_EXPORT_C HRESULT vyxcache_serverCopyWithoutServicePassword(const char* path);
// The records of every library list in the server cache that name library
// (letter case aside, as the cache's folders are named), into found (a
// library list, freed by the caller; empty when no list names it, as for
// an empty name). A list file that cannot be read might name it as well:
// the look-up then fails with the reading's failure (found empty), and the
// file is logged; a list removed while the look-up runs names nothing.
QAN_EXPORT_C HRESULT vyxcache_serverFindListedLibrary(utlVyxList* found, const char* library);
QAN_EXPORT_C HRESULT vyxcache_serverGetCacheFileDir(char* folder, DWORD size, const DmObj* object,
                                                    const char* library);
QAN_EXPORT_C int vyxcache_serverDoesCacheDirExist();
QAN_EXPORT_C int vyxcache_serverDoesLibraryDirExist(const char* library);

// ---- typed configuration reads ---------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcache_clientReadObject(DmObj* object, const char* library, const char* cacheMachine,
                                               const char* soapUrl, LONG kind, const char* name);
QAN_EXPORT_C HRESULT vyxcache_clientReadLibList(utlVyxList* libraries, const char* listName,
                                                const char* cacheMachine, const char* soapUrl);
QAN_EXPORT_C HRESULT vyxcache_clientReadObjectList(utlVyxList* objects, const char* library,
                                                   const char* cacheMachine, const char* soapUrl, LONG kind,
                                                   const char* listName);
// The list file of vyxcache_clientReadObjectList as it is stored, not
// decoded: a caller that keeps what it made from a list can tell by these
// bytes whether the list is still the one it made it from.
QAN_EXPORT_C HRESULT vyxcache_clientReadObjectListForm(VARIANT* form, const char* library, const char* cacheMachine,
                                                       const char* soapUrl, LONG kind, const char* listName);
QAN_EXPORT_C HRESULT vyxcache_clientReadObjectNamesList(utlVyxList* names, const char* library,
                                                        const char* cacheMachine, const char* soapUrl, LONG kind);
QAN_EXPORT_C HRESULT vyxcache_clientReadNameList(utlVyxList* names, const char* library, const char* cacheMachine,
                                                 const char* soapUrl, LONG kind, const char* listName);
QAN_EXPORT_C HRESULT vyxcache_clientReadCfgLinksList(utlVyxList* links, const char* library,
                                                     const char* cacheMachine, const char* soapUrl,
                                                     const DmObj* link, LONG targetKind, const char* targetName);
QAN_EXPORT_C HRESULT vyxcache_clientReadHoldCfgList(utlVyxList* names, const char* library,
                                                    const char* cacheMachine, const char* soapUrl, LONG kind,
                                                    const char* listName);
QAN_EXPORT_C HRESULT vyxcache_clientReadDocPropDefList(utlVyxList* objects, const char* library,
                                                       const char* cacheMachine, const char* soapUrl, LONG libType,
                                                       LONG viewFlag);
QAN_EXPORT_C HRESULT vyxcache_clientReadLibPropCvlList(DmObj* object, const char* library, const char* cacheMachine,
                                                       const char* soapUrl, LONG kind, const char* propertyName);
QAN_EXPORT_C HRESULT vyxcache_clientReadUserGroupClientCfgList(utlVyxList* list, const char* library,
                                                               const char* cacheMachine, const char* soapUrl,
                                                               const char* user, const char* group);
QAN_EXPORT_C HRESULT vyxcache_clientReadUserGroupHoldCfgList(utlVyxList* list, const char* library,
                                                             const char* cacheMachine, const char* soapUrl,
                                                             const char* user, const char* group);
QAN_EXPORT_C HRESULT vyxcache_clientReadUserGroupJobCfgList(utlVyxList* list, const char* library,
                                                            const char* cacheMachine, const char* soapUrl,
                                                            const char* user, const char* group);
QAN_EXPORT_C HRESULT vyxcache_clientReadClassUserGroupActionList(utlVyxList* list, const char* library,
                                                                 const char* cacheMachine, const char* soapUrl,
                                                                 const char* className, const char* user,
                                                                 const char* group);
QAN_EXPORT_C HRESULT vyxcache_clientReadClassUserGroupRoleList(utlVyxList* list, const char* library,
                                                               const char* cacheMachine, const char* soapUrl,
                                                               const char* className, const char* stateName,
                                                               const char* user, const char* group);
QAN_EXPORT_C HRESULT vyxcache_clientReadGetActionCfg(DmObj* action, const char* className, const char* library,
                                                     const char* cacheMachine, const char* soapUrl,
                                                     const char* user, const char* group, LONG commandId);
QAN_EXPORT_C HRESULT vyxcache_clientReadStateObjectByClassAndStateDisplayName(DmObj* state, const char* library,
                                                                              const char* cacheMachine,
                                                                              const char* soapUrl,
                                                                              const char* className,
                                                                              const char* displayName);
QAN_EXPORT_C HRESULT vyxcache_clientCreateBlankDocProfile(DmObj* profile, LONG unused, const ClientLib* library);
// A blank document profile of the library type made from the property
// definitions the library's cache holds: one attribute for each definition
// that take accepts, in list order, after the repository's word of the new
// profile is cleared as clearWords asks (kBlankProfileClear...). selection
// names what take accepts. A thread keeps the profile it made last with what
// it was made from (the type, the words cleared, the selection and the list
// file's bytes): while the file holds the same bytes, the next call made from
// the same gets a copy of it without the list decoded again. The failure of
// the list's read as it is.
enum : DWORD { kBlankProfileClearHoldfastWord = 1u, kBlankProfileClearOtherWords = 2u };
QAN_EXPORT_C HRESULT vyxcache_clientMakeBlankDocProfile(DmObj* profile, LONG libType, DWORD clearWords,
                                                        const char* library, const char* cacheMachine,
                                                        const char* soapUrl, const char* selection,
                                                        BOOL (*take)(const DmObj* definition, void* context),
                                                        void* context);
QAN_EXPORT_C HRESULT vyxcache_clientCreateBlankDocProfileFromPropertyNames(DmObj* profile,
                                                                           const utlVyxList* propertyNames,
                                                                           const ClientLib* library);
// descriptor: the desktop's folder record; its name is set to "{VYXROOT}" for
// the root folder. The cached folders pass the object layer's folder
// security filter.
QAN_EXPORT_C HRESULT vyxcache_clientReadDesktopFolderList(utlVyxList* folders, LONG securityFlags,
                                                          const ClientLib* library, void* descriptor);
QAN_EXPORT_C HRESULT vyxcache_clientReadUserPrefs(DmObj* prefs, const char* library, const char* cacheMachine,
                                                  const char* soapUrl, LONG libType, const char* user,
                                                  LONG readMode);
QAN_EXPORT_C HRESULT vyxcache_clientWriteUserPrefs(const DmObj* prefs, const char* library, const char* cacheMachine,
                                                   const char* soapUrl, LONG send);
QAN_EXPORT_C void vyxcache_clientGetDesktopRedirectDir(char* folder, DWORD size);
QAN_EXPORT_C HRESULT vyxcache_clientGetDesktopIniValue(char* value, DWORD size, const char* section,
                                                       const char* key);
QAN_EXPORT_C HRESULT vyxcache_clientSetDesktopIniValue(const char* value, const char* section, const char* key);
