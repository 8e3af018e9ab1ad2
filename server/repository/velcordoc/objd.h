// server/repository/velcordoc/objd.h — the object layer of library type 1:
// the entry points that the document-library driver links, and the
// connection context it passes to each of them.
//
// The layer keeps nothing between calls. Everything it reaches goes through
// two outside components called late-bound by member name: the document
// library's interface (its library object) and the groupware client bridge
// (its session). The driver fills the first five fields at login; the six
// product database slots fill on first use and the driver releases them at
// logout (vyxobjd_ContextRelease), as does the searches' cabinet cache.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/session.h"
#include "interfaces/vyxdms.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

// The product databases of a library, by slot (the number less one).
enum ObjdDatabase : LONG {
    kObjdCfgDatabase = 1,
    kObjdCpDocDatabase = 2,
    kObjdQueueDatabase = 3,
    kObjdFolderDatabase = 4,
    kObjdLifeCycleDatabase = 5,
    kObjdRenditionDatabase = 6,
};
inline constexpr int kObjdDatabaseCount = 6;

struct ObjdContext {
    LibSession* session;                            // the driver's session record (library type 1)
    plat::IDispatch* bridge;                              // the groupware client bridge
    plat::IDispatch* api;                                 // the document library's interface
    plat::IDispatch* library;                             // its library object of this login
    plat::IDispatch* gwSession;                           // the groupware session of this login
    plat::IDispatch* databases[kObjdDatabaseCount];       // opened on first use
    IVyxDmsLibrary* driver;                         // the driver's own interface, no reference taken
    char achSessionServer[65];                      // the server the groupware session runs on
    struct ObjdSearchCache* searchCache;            // the document searches' cabinets, kept until logout
};

// Releases the six database slots (the driver's logout).
QAN_EXPORT_C void vyxobjd_ContextRelease(ObjdContext* context);

// The object request (kind 80) as this layer reads it.
inline constexpr std::size_t kObjdRequestOptions = 504;      // LONG, bit 0: files travel with the objects
inline constexpr std::size_t kObjdRequestFileFolder = 508;   // char[261]: where reads put files
inline constexpr std::size_t kObjdRequestFileFolderSize = 261;

struct ObjectCmd;

// ---- Document commands ---------------------------------------------------------

QAN_EXPORT_C HRESULT vyxobjd_DocCmd(DmObj* docCmd, VARIANT* result, ObjdContext* context);

// Folder command 2: the rooms of the library (parent the root), the cabinets
// of a room or the binders of a cabinet, as a cache folder list.
QAN_EXPORT_C HRESULT vyxobjd_FolderCmd(DmObj* folderCmd, VARIANT* result, ObjdContext* context);

// ---- Document searches ---------------------------------------------------------

struct DocSearchResults;

// Search kind 7, a page at a time: the contents of a folder (flags type 0),
// a criteria search (1) or the checked-out documents (2). The record comes
// back with its paging fields moved on; the caller repeats it for the next page.
QAN_EXPORT_C HRESULT vyxobjd_DocSearch(DmObj* search, DocSearchResults* results, ObjdContext* context);

// ---- Configuration objects ------------------------------------------------------

QAN_EXPORT_C HRESULT vyxobjd_ObjectListRead(ObjectCmd* request, utlVyxList* objects, ObjdContext* context);
QAN_EXPORT_C HRESULT vyxobjd_ObjectListWrite(ObjectCmd* request, utlVyxList* objects, ObjdContext* context);
QAN_EXPORT_C HRESULT vyxobjd_ObjectListDelete(ObjectCmd* request, utlVyxList* objects, ObjdContext* context);

// ---- Configuration searches ------------------------------------------------------

// Search kind 1 (selector 0 configuration objects by key, 12 nothing) and 11
// (folder members); whole objects (result kind 1) are read in place. E_FAIL
// for a kind or selector that does not exist.
QAN_EXPORT_C HRESULT vyxobjd_CfgSearch(DmObj* search, utlVyxList* objects, ObjdContext* context);
// The compound-document links of a search (result kind 20) into the compound
// object; E_NOTIMPL until the link views are searched.
QAN_EXPORT_C HRESULT vyxobjd_CpDocListSearch(DmObj* search, DmObj* compound, ObjdContext* context);

// ---- Name lists -----------------------------------------------------------------

// Search kinds 2 users (mode 0 all, 1 of the group named at 1844), 3 groups
// (mode 0 all, 1 of the user named at 1844), 4 property names (mode 0 view
// columns, 1 properties) and 13 document types; E_FAIL for any other.
QAN_EXPORT_C HRESULT vyxobjd_NameListRead(DmObj* search, utlVyxList* names, ObjdContext* context);

// ---- Thumbnails ------------------------------------------------------------------

// The document id texts: item id (65 characters), version at 65, draft at 75.
inline constexpr std::size_t kObjdIdTextVersion = 65;
inline constexpr std::size_t kObjdIdTextDraft = 75;
inline constexpr std::size_t kObjdIdTextsSize = 85;

QAN_EXPORT_C HRESULT vyxobjd_ThumbnailAdd(const char* imagePath, const char* idTexts, ObjdContext* context);
QAN_EXPORT_C HRESULT vyxobjd_ThumbnailGet(char* resultTexts, char* path, std::size_t pathSize, const char* folder,
                                          const char* idTexts, DmObj* docCmd, ObjdContext* context);
// "<item id>-<version>-<draft>:2", at most size - 1 characters; E_FAIL for an
// empty item id or a key that does not fit.
QAN_EXPORT_C HRESULT vyxobjd_ThumbnailBuildKey(char* key, std::size_t size, const char* itemId, const char* draft,
                                               const char* version);
QAN_EXPORT_C HRESULT vyxsearchd_ThumbnailsSearchDelete(const char* idTexts, ObjdContext* context);
