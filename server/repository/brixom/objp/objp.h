// server/repository/brixom/objp/objp.h — the object layer of library type 2:
// the entry points that the Brixom library driver links, and the session
// context it passes to each of them.
//
// The driver owns the context for the life of its library connection, zeroes
// it, gives it a session record of library type 2 and passes the same
// pointer to every call. The layer fills the logged-in user name and holds
// the repository library object between login and logout. Login and logout
// are serialised process-wide; other calls take no lock.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/session/session.h"
#include "interfaces/vyxdms.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

namespace brx {
struct IBrxLibrary;
}

inline constexpr std::size_t kObjpUserNameSize = 33;

struct ObjpContext {
    IVyxDmsLibrary* driver;               // the driver's own interface, no reference taken
    LibSession session;                   // kind 74, library type 2
    char achUserName[kObjpUserNameSize];  // written at login
    brx::IBrxLibrary* library;            // the repository library; null while logged out
    plat::IDispatch* searchConnection;    // the open search connection, or null
};

// Object-kind range of the storage table.
inline constexpr LONG kObjpFirstKind = 1;
inline constexpr LONG kObjpLastKind = 84;

// A refused logon (wrong user, password or group) as the layer reports it.
inline constexpr HRESULT kObjpLogonRefused = plat::hresult(0x80044D05);

// The name-list command (kind 76) as this layer reads it: command id 2
// users, 3 groups, 4 properties; the driver fills these fields.
inline constexpr std::size_t kNameCmdScope = 504;         // LONG: 0 all, 1 by container
inline constexpr std::size_t kNameCmdUserName = 508;      // char[65]: groups of a user; class of properties
inline constexpr std::size_t kNameCmdGroupName = 573;     // char[65]: users of a group
inline constexpr std::size_t kNameCmdCount = 640;         // LONG, out: the number of names
inline constexpr std::size_t kNameCmdCvlProperty = 644;   // char[65]: the property of a value list
inline constexpr std::size_t kNameCmdCvlMaximum = 712;    // LONG: most values of a value list, 0: 10000
inline constexpr LONG kNameCmdUsers = 2;
inline constexpr LONG kNameCmdGroups = 3;
inline constexpr LONG kNameCmdProperties = 4;

struct ObjectCmd;
struct DocSearchResults;

// ---- Session ----------------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxobjp_SessionLogin(ObjpContext* context, const char* user, const char* encryptedPassword,
                                          const char* group, const char* libraryName, LONG impersonate,
                                          char* userOut, std::size_t userOutSize, VyxErrorBlock* error);
QAN_EXPORT_C HRESULT vyxobjp_SessionLogout(ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_SetVyxError(VyxErrorBlock* error, HRESULT result, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_CatalogGetProperty(char* out, std::size_t size, const char* name,
                                                brx::IBrxLibrary* library);

// ---- Configuration objects ---------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxobjp_ObjectListRead(ObjectCmd* request, utlVyxList* objects, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_ObjectListWrite(ObjectCmd* request, utlVyxList* objects, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_ObjectListDelete(ObjectCmd* request, utlVyxList* objects, ObjpContext* context);

// ---- Folders, name lists, value lists, checked-out documents -------------------------------

QAN_EXPORT_C HRESULT vyxobjp_FolderAccessListGet(utlVyxList* accessList, DmObj* search, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_FolderMemberListGet(utlVyxList* memberList, DmObj* search, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_NameListRead(DmObj* command, utlVyxList* names, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_LibPropCvlListRead(DmObj* command, DmObj* valueList, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_CheckoutListGet(utlVyxList* docIds, DmObj* search, ObjpContext* context);

// ---- Document and folder commands, searches -------------------------------------------------

QAN_EXPORT_C HRESULT vyxobjp_DocCmd(DmObj* docCmd, VARIANT* data, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_FolderCmd(DmObj* folderCmd, VARIANT* data, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_SearchConnectionOpen(plat::IDispatch** connection, LONG libType,
                                                  const char* libraryName, const char* user);
QAN_EXPORT_C HRESULT vyxobjp_SearchConnectionClose(plat::IDispatch** connection);
QAN_EXPORT_C HRESULT vyxobjp_DocSearch(DmObj* search, DocSearchResults* results, LibSession* session,
                                       ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_CfgSearch(DmObj* search, utlVyxList* objects, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_CpDocListSearch(DmObj* search, DmObj* node, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxobjp_LoadStoredSearch(DmObj* search, ObjpContext* context);

// ---- Search internals, also exported ---------------------------------------------------------

struct VyxCriteria;
namespace objp {
struct SearchQuery;
}
QAN_EXPORT_C HRESULT vyxsearchp_SearchConnectionOpen(plat::IDispatch** connection, LONG libType,
                                                     const char* libraryName, const char* user);
QAN_EXPORT_C HRESULT vyxsearchp_SearchConnectionClose(plat::IDispatch** connection);
QAN_EXPORT_C HRESULT vyxsearchp_CfgSearchExec(DmObj* search, utlVyxList* objects, ObjpContext* context);
// A configuration search's query: the custom-object table, its key column
// and the criteria of the search's object type.
QAN_EXPORT_C HRESULT vyxsearchp_CfgSearchInitQuery(objp::SearchQuery* query, DmObj* search);
QAN_EXPORT_C HRESULT vyxsearchp_CpDocListSearchExec(DmObj* search, DmObj* node, ObjpContext* context);
QAN_EXPORT_C HRESULT vyxsearchp_LoadStoredSearch(DmObj* search, ObjpContext* context);
// Reads a criterion's value out of a search text from *position (a quoted
// value to its closing quote, else the next blank-separated token, closing
// parentheses counted) and moves *position past it.
QAN_EXPORT_C HRESULT vyxsearchp_SQLQueryReadValue(VyxCriteria* criterion, const char* text, DWORD* position);
