// server/commands/utilities/cduts.h — QanCdUtS, the shared library of the
// server command libraries.
//
// Every function works through the calling driver's IVyxDmsLibrary (its last
// argument, used without taking a reference): server working folders,
// configuration reads and searches (the server's client cache first where
// the source argument asks for it), blank document profiles, the switch to
// the library's administrator session, and the lifecycle authority check of
// a command on a document.
//
// The source argument of the reading functions: 1 = the server's client
// cache first, then the library; any other value = the library only. In the
// lifecycle check, 2 selects the library, 1 the cache and 0 no check.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

struct IVyxDmsLibrary;

// ---- results of the authority check, in a DocId's result -----------------------------

inline constexpr HRESULT kCdUtsStateNotFound = plat::hresult(0x80045109);     // state configuration unreadable
inline constexpr HRESULT kCdUtsClassNotRead = plat::hresult(0x8004510A);      // class configuration unreadable
inline constexpr HRESULT kCdUtsRolesNotRead = plat::hresult(0x8004510B);      // cached role list unreadable
inline constexpr HRESULT kCdUtsNoRoleGrants = plat::hresult(0x8004510C);      // no role grants the command
inline constexpr HRESULT kCdUtsWipPending = plat::hresult(0x8004510D);        // transition: request pending

// Bits of a DocId's flag word that the check sets.
inline constexpr DWORD kDocIdUnderLifecycle = 0x10;
inline constexpr DWORD kDocIdWipActionMask = 0x1E0;
inline constexpr DWORD kDocIdWipActionCheck = 0x80;   // action code 4

// ---- working folders and client paths ---------------------------------------------

// A new uniquely named folder below "daveruva/tmp/" of the data home (the
// module-relative data of the given module), marked as this process's
// (platform/workfolder.h); the path ends with a separator.
// 0, or the failure of the folder creation.
QAN_EXPORT_C HRESULT vyxcduts_createServerTempDir(char* path, DWORD size, plat::ModuleHandle module);

// Whether a file path that a client's command names may be used by the
// server: 0 when the path, with its "." and ".." steps and links resolved,
// lies inside the working folder of the command's transfer object (the
// record's transfer slot) or inside workingFolder, when that is a server
// working folder. E_ACCESSDENIED otherwise, E_INVALIDARG for an empty path.
QAN_EXPORT_C HRESULT vyxcduts_fileVerifyClientPath(const char* path, const DmCmd* cmd, const char* workingFolder);

// ---- configuration reads -------------------------------------------------------------

// The library's document property definitions from the client cache (the
// "viewprops" list for a library of type 1).
QAN_EXPORT_C HRESULT vyxcduts_getDocPropDefList(utlVyxList* definitions, IVyxDmsLibrary* driver);
// One configuration object, named by its kind and name (kinds 1 and 28 need
// no name); the object is replaced by what was read.
QAN_EXPORT_C HRESULT vyxcduts_cfgRead(DmObj* object, IVyxDmsLibrary* driver, LONG source);
// A document command runs between these two (nested calls count): the
// library configuration it reads cache first is read once in it.
QAN_EXPORT_C void vyxcduts_commandScopeEnter();
QAN_EXPORT_C void vyxcduts_commandScopeLeave();
// A configuration search; configuration-link searches may come from the cache.
QAN_EXPORT_C HRESULT vyxcduts_cfgSearch(utlVyxList* results, VyxSearch* search, IVyxDmsLibrary* driver, LONG source);

// A profile (860 bytes) with one attribute per property definition.
QAN_EXPORT_C HRESULT vyxcduts_createBlankDocProfile(DmObj* profile, LONG reserved, IVyxDmsLibrary* driver);
// A profile with only the class, state, compound-status and file-name properties.
QAN_EXPORT_C HRESULT vyxcduts_createBlankPartialDocProfile(DmObj* profile, IVyxDmsLibrary* driver);

// Switches the driver to (on 1) or from (on 0) the library's administrator
// session; the credentials are the caller's (password encrypted) or those of
// the library configuration. 0 or E_FAIL.
QAN_EXPORT_C HRESULT vyxcduts_LibrarySetAdmin(LONG on, const char* user, const char* password,
                                              IVyxDmsLibrary* driver);

// The name of the class's state whose display name is given (65 bytes out);
// the display name itself when no state carries it. 0, or E_FAIL for a
// missing argument.
QAN_EXPORT_C HRESULT vyxcduts_stateGetStateCfgNameFromDisplayName(char* stateName, const char* className,
                                                                  const char* displayName, IVyxDmsLibrary* driver);

// 1 when the user or the group is linked to the role of the class and state
// in the library, 0 when not, E_FAIL for a missing argument.
QAN_EXPORT_C HRESULT vyxcduts_verifyIfUserOrGrpIsMemberOfRoleByLibrary(const char* className, const char* stateName,
                                                                       const char* roleName, const char* userName,
                                                                       const char* groupName, IVyxDmsLibrary* driver);
// The same test for a login that may have no group: 1 when the user, or the
// group where one is given, is linked to the role; 0 when not; E_FAIL for a
// missing class, state or role.
QAN_EXPORT_C HRESULT vyxcduts_roleHasMember(const char* className, const char* stateName, const char* roleName,
                                            const char* userName, const char* groupName, IVyxDmsLibrary* driver);

// ---- the lifecycle authority check -----------------------------------------------------

// Whether a lifecycle request (kind 28) by transition names a route that the
// driver's login may take: its class and from-state are the document's as
// its profile holds them, and a transition route of the class's lifecycle
// map leads from that state to its target state for its role, a role of the
// state whose member the login's user or group is (or, where the map allows
// ad hoc routing, the user's own name). A request by action of an add, its
// variants (202 to 204) or a revise (37), which the lifecycle service
// carries out as a transition as well, names the document's class and a
// state linked below it whose flags let a new document (or a revision)
// start there. 0 when it does, and for a request by action of any other
// command but the transition (40); 0x8004510C when not.
QAN_EXPORT_C HRESULT vyxcduts_transitionRouteOffered(const DmObj* request, IVyxDmsLibrary* driver);

// Checks one document: sets its lifecycle-control flag (setFlags 1) and,
// with checkRoles 1, decides from the user's roles in the document's state
// whether the command is allowed. The verdict is the DocId's result.
QAN_EXPORT_C HRESULT vyxcduts_wipCmdValidationByDocId(DocId* docId, LONG source, LONG checkRoles, LONG setFlags,
                                                      LONG cmdId, IVyxDmsLibrary* driver);
// Checks every document of the list (from the cache); documents of a class
// and state already checked take the earlier verdict. 0; verdicts in the list.
QAN_EXPORT_C HRESULT vyxcduts_wipverifyCmdAuthorityByDocIdList(utlVyxList* docIds, LONG cmdId, LONG checkRoles,
                                                               IVyxDmsLibrary* driver);
// Checks one document as the list form does; the command record may be null.
QAN_EXPORT_C HRESULT vyxcduts_wipverifyCmdAuthorityByDocId(const DmCmd* cmd, DocId* docId, LONG cmdId,
                                                           LONG checkRoles, IVyxDmsLibrary* driver);
