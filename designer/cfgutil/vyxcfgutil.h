// designer/cfgutil/vyxcfgutil.h — QanCfgUt, the configuration utilities that
// the designer core, the area libraries, the client and the item loader
// share: configuration objects, links and lists read cache-first and
// changed through configuration commands; the node records of the
// configuration tree and the tree items that show them; link paths; object
// operations with their checks and messages; the selection dialogs and the
// commands every node offers.
//
// Results are HRESULTs (0 success, E_FAIL or the library's code) unless a
// function says otherwise. "tree" is the handle of the tree control whose
// items carry node handles (vyxcfgutil_cfgobjNodeHandle) as item data; the
// reload and paste messages of cfgnode.h go to the window that holds it.
// An empty window handle means the active window.
#pragma once

#include "designer/cfgutil/cfgnode.h"
#include "interfaces/cfgutilexports.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "platform/control.h"
#include "platform/export.h"
#include "platform/menu.h"
#include "platform/types.h"

#include <cstddef>

struct ClientLib;

// ---- Command and search records ----------------------------------------------------

// Configuration command codes (the command record's code).
enum VyxDmCfgCmdCode : LONG {
    vyxDmCfgCmdRead = 1,
    vyxDmCfgCmdUpdate = 2,
    vyxDmCfgCmdAdd = 3,
    vyxDmCfgCmdCopy = 4,
    vyxDmCfgCmdModify = 5,
    vyxDmCfgCmdDelete = 9,
    vyxDmCfgCmdLink = 11,
    vyxDmCfgCmdCheckIfExists = 14,
    vyxDmCfgCmdReplicate = 15,
    vyxDmCfgCmdClearReplicateFlag = 16,
    vyxDmCfgCmdIsUserAdmin = 17,
};

// Link sub-codes.
inline constexpr LONG kCfgLinkAdd = 3;
inline constexpr LONG kCfgLinkAddWithLinks = 4;
inline constexpr LONG kCfgLinkDelete = 9;

// Fields of the configuration command record (offsets in the record).
inline constexpr std::size_t kCfgCmdDocumentFlag = kCfgCmdFileTransfer;   // 1024
inline constexpr std::size_t kCfgCmdCode = kCfgCmdOperation;              // 1036
inline constexpr std::size_t kCfgCmdSubCode = 1040;        // link sub-code; copy source name; admin result
inline constexpr std::size_t kCfgCmdParameters = 1044;     // four words; admin: type, then the name
inline constexpr std::size_t kCfgCmdSecondPath = 1044;     // link commands: five path elements
inline constexpr std::size_t kCfgCmdSecondPathCount = 3164;

// Fields of the search record used by configuration searches.
inline constexpr std::size_t kCfgSearchScope = 500;        // 1 objects, 2 users, 3 groups, 4 properties
inline constexpr std::size_t kCfgSearchType = 504;         // 1 full records, 2 partial objects
inline constexpr std::size_t kCfgSearchErrorText = 508;    // char[257] after a failure
inline constexpr std::size_t kCfgSearchObjectType = 1280;
inline constexpr std::size_t kCfgSearchMoreResults = 1544;
inline constexpr std::size_t kCfgSearchMaxResults = 1556;
inline constexpr std::size_t kCfgSearchSubKind = 1840;     // scope 1: 0 objects, 1 links
inline constexpr std::size_t kCfgSearchPathCount = 1844;
inline constexpr std::size_t kCfgSearchPath = 1848;        // five 424-byte headers (link searches)
// Object searches: the area fields after the path count.
inline constexpr std::size_t kCfgSearchGlobalObjects = 1848;
inline constexpr std::size_t kCfgSearchAreaFlag = 1852;
inline constexpr std::size_t kCfgSearchAllObjects = 1856;
inline constexpr std::size_t kCfgSearchAreaName = 1860;    // char[65]
inline constexpr std::size_t kCfgSearchItemTypeFlag = 1928;
inline constexpr std::size_t kCfgSearchItemTypeName = 1932;   // char[65]
// Link searches: after the five path elements.
inline constexpr std::size_t kCfgSearchParentsFlag = 3968;
inline constexpr std::size_t kCfgSearchLinkListFlag = 3972;

inline constexpr LONG kCfgSearchPageSize = 500;
inline constexpr LONG kCfgSearchReferringMax = 1000;

// Message codes of the utilities (texts in the message resources).
inline constexpr HRESULT VYXCFG_E_NAME_TOO_LONG = plat::hresult(0x80044E0E);
inline constexpr HRESULT VYXCFG_E_DROP_OUTSIDE_AREA = plat::hresult(0x80044E0F);
inline constexpr HRESULT VYXCFG_E_DROP_AREA_OTHER_LIBRARY = plat::hresult(0x80044E10);
inline constexpr HRESULT VYXCFG_E_EXISTS_OTHER_AREA = plat::hresult(0x80044E11);
inline constexpr HRESULT VYXCFG_E_CLASS_OTHER_ITEM_TYPE = plat::hresult(0x80044E12);
inline constexpr HRESULT VYXCFG_Q_REPLACE = plat::hresult(0x80044E13);
inline constexpr HRESULT VYXCFG_E_LIBRARY_ERROR = plat::hresult(0x80044E16);
inline constexpr HRESULT VYXCFG_E_CALLBACK_NAME = plat::hresult(0x80044E19);
inline constexpr HRESULT VYXCFG_E_CALLBACK_LENGTH = plat::hresult(0x80044E1B);
inline constexpr HRESULT VYXCFG_E_POSITIONS = plat::hresult(0x80044E1C);
inline constexpr HRESULT VYXCFG_E_NAME_CHARACTERS = plat::hresult(0x80044E1E);
inline constexpr HRESULT VYXCFG_E_ALREADY_LINKED = plat::hresult(0x80044E1F);

// The cache server holds no such object.
inline constexpr HRESULT VYXCFG_CACHE_NOT_AVAILABLE = plat::hresult(0x80044C06);

// ---- Configuration object access -------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjCmd(char* errorText, DmObj* object, CfgCmd* command, ClientLib* lib,
                                          plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjSearch(char* errorText, utlVyxList* results, VyxSearch* search,
                                             ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgRead(DmObj* object, ClientLib* lib, LONG cache);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgSearch(utlVyxList* results, VyxSearch* search, ClientLib* lib, LONG cache);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetCfgList(utlVyxList* results, LONG objectType, LONG allObjects,
                                                 LONG globalObjects, LONG areaFlag, const char* areaName,
                                                 ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetFullCfgObjList(utlVyxList* results, LONG objectType, LONG allObjects,
                                                        LONG globalObjects, LONG areaFlag, const char* areaName,
                                                        ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetParentList(utlVyxList* results, const char* name, LONG objectType,
                                                    ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetCfgLinkList(utlVyxList* results, const DmObj* link, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgGetLibNameList(void* ignored, VyxSearch* search, utlVyxList* names,
                                                  ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgGetUserList(void* ignored, utlVyxList* names, ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgGetGroupList(void* ignored, utlVyxList* names, ClientLib* lib,
                                                plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgGetPropertyList(void* ignored, utlVyxList* names, ClientLib* lib, LONG flag,
                                                   plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgFindPropertyInServer(const char* name, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcfgutil_GetDocPropDefList(utlVyxList* objects, ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetLibraryAdminStatus(LONG* status, LONG objectType, const char* name,
                                                            ClientLib* lib);

// ---- Node records --------------------------------------------------------------------------

// The 32-bit handle of a node record (a tree item's data); 0 for null. The
// handle reads back as null once the record has been freed.
QAN_EXPORT_C DWORD vyxcfgutil_cfgobjNodeHandle(CfgNode* node);
QAN_EXPORT_C CfgNode* vyxcfgutil_cfgobjNodeFromHandle(DWORD handle);

QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjAddToList(const CfgNode* node, CfgNode* parent);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjDeleteFromList(DWORD index, utlVyxList* children);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjFree(CfgNode* node);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetParentCfgNode(CfgNode** result, CfgNode* node);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetParentNodeByType(CfgNode** result, CfgNode* node, SHORT nodeType);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetChildNodeByType(CfgNode** result, CfgNode* node, SHORT nodeType);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjFindNodeByTypeAndName(CfgNode** result, CfgNode* node, const char* name,
                                                            SHORT nodeType);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(ClientLib** result, CfgNode* node);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetLibType(LONG* libType, CfgNode* node);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetAdminArea(char* name, CfgNode* node);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(LONG* objectType, SHORT nodeType);
// The name that link paths, deletes and replicate-mark requests use for the node.
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGetPathName(char* name, CfgNode* node);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjBuildCfgList(const CfgNode* templateNode, CfgNode* parent, LONG objectType);

// ---- Tree items ----------------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjDeleteTreeChildNodes(plat::HWND tree, plat::TreeItem item);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjNodeRefreshByCfgObj(CfgNode* node, plat::TreeItem start, LONG keepSelection,
                                                          plat::HWND tree);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjRefreshNodeInTree(plat::TreeItem start, const CfgNode* node,
                                                        SHORT childNodeType, LONG keepSelection, plat::HWND tree);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjTransferNodeInTree(plat::HWND tree, plat::TreeItem item,
                                                         plat::TreeItem newParent, LONG recursive, LONG deleteOld);
QAN_EXPORT_C plat::TreeItem vyxcfgutil_treeviewFindByItemData(plat::HWND tree, plat::TreeItem start, DWORD value);
QAN_EXPORT_C LONG vyxcfgutil_treeviewSetCurSelByItemData(plat::HWND tree, DWORD value);

// ---- Checks --------------------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjVerifyAdminRights(CfgNode* node, LONG scope, plat::HWND ignored1,
                                                        LONG ignored2);
QAN_EXPORT_C HRESULT vyxcfgutil_verifyNameLengthByLibraryType(const char* name, LONG libType);
QAN_EXPORT_C LONG vyxcfgutil_editLimitNameLengthByLibraryType(plat::HWND edit, LONG libType);

// ---- Configuration links -------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjBuildCfgLinkPath(CfgLink* link, CfgNode* node);
QAN_EXPORT_C void vyxcfgutil_BuildCfgLinkFromParentPath(CfgLink* link, char* parentPath);
QAN_EXPORT_C HRESULT vyxcfgutil_verifyCorrectDestType(CfgLink* link, LONG linkedType);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjProcessCfgLinkCmd(const CfgLink* link, const CfgLink* source, ClientLib* lib,
                                                        plat::HWND window, LONG subCode);
QAN_EXPORT_C void vyxcfgutil_cfgobjAddDeleteLink(utlVyxList* referring, const char* parentName, LONG parentType,
                                                 const char* childName, LONG childType, LONG subCode,
                                                 ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjBuildCfgLinkList(const CfgNode* templateNode, const CfgLink* link,
                                                       CfgNode* parent);
QAN_EXPORT_C void vyxcfgutil_cfgobjReferencedBy(CfgNode* node, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_BuildUserCfgLink(const CfgLink* link, ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_BuildGroupCfgLink(const CfgLink* link, ClientLib* lib, plat::HWND window);

// ---- Selection dialogs and field helpers ------------------------------------------------------

// vyxcfgutil_SelectUsers, vyxcfgutil_SelectGroups, vyxcfgutil_CfgNameList: interfaces/cfgutilexports.h.
// The property reference text holds 256 bytes; a reference that would not fit is refused.
QAN_EXPORT_C HRESULT vyxcfgutil_libpropertySelectUpdateSpec(char* spec, ClientLib* lib, plat::HWND window,
                                                            LONG extraEntries);
// The file's name without its folder comes back; the picker opens in the folder of the file given.
QAN_EXPORT_C HRESULT vyxcfgutil_iconFileSelect(char* file, plat::HWND window);
// The colour dialog starting at the colour (COLORREF, 0x00BBGGRR); the chosen one after OK.
QAN_EXPORT_C HRESULT vyxcfgutil_selectColor(DWORD* colour);
QAN_EXPORT_C HRESULT vyxcfgutil_requestProcessTimeGet(LONG* time, const char* title, plat::HWND window);
QAN_EXPORT_C void vyxcfgutil_callbackSelect(char* name, char* file, const char* filter, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjConfirmation(LONG* answer, LONG mode, plat::HWND window);
QAN_EXPORT_C LONG vyxutilcfg_cmdAbout();
QAN_EXPORT_C void vyxcfgutil_objtypeGetDisplayName(char* text, LONG objectType);
QAN_EXPORT_C void vyxcfgutil_apptypeGetDisplayName(char* text, LONG appType);
QAN_EXPORT_C void vyxcfgutil_comboboxSetCurSelByItemData(plat::HWND combo, DWORD value);
QAN_EXPORT_C HRESULT vyxcfgutil_comboboxNameListFill(plat::HWND combo, const utlVyxList* names);
QAN_EXPORT_C LONG vyxcfgutil_comboboxNameListSelectByName(plat::HWND combo, const char* name,
                                                          const utlVyxList* names);
QAN_EXPORT_C HRESULT vyxcfgutil_comboboxNameListGetSelectedName(plat::HWND combo, char* buffer, DWORD size,
                                                                const utlVyxList* names);

// ---- Configuration object operations --------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(DmObj* object, ClientLib* lib, plat::HWND window,
                                                               LONG showError);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjRetrieveCfg(DmObj* object, ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjVerifyIfExists(const DmObj* object, ClientLib* lib, plat::HWND window);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjAddToLibraryCmd(const DmObj* object, const char* copiedFrom, LONG code,
                                                      ClientLib* lib, plat::HWND window);
QAN_EXPORT_C LONG vyxcfgutil_cfgobjDelete(const DmObj* object, ClientLib* lib, LONG askIfReferenced,
                                          plat::HWND window);
QAN_EXPORT_C LONG vyxcfgutil_cfgobjRemoveReplicateFlag(CfgNode* node, plat::HWND tree);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjReplicate(const DmObj* object, ClientLib* target, ClientLib* source,
                                                LONG* ask, LONG* independent, LONG* overwrite, LONG* links,
                                                LONG* usersAndGroups, LONG showLinkOptions, plat::HWND window);

// ---- Tree commands --------------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfgutil_CmdProcess(plat::HWND tree, CfgNode* node, LONG command);
QAN_EXPORT_C void vyxcfgutil_popupmenuCommon(plat::Menu* menu, CfgNode* node);
// Where a window's pop-up menu opens, in screen pixels: at the pointer when it
// lies on the window (the right button was pressed there), otherwise (the
// menu key, the pointer elsewhere) at the window's middle.
QAN_EXPORT void vyxcfgutil_popupPoint(const plat::Rect& window, int* x, int* y) noexcept;
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjVerifyAdminEnviromentRequirement(CfgNode* dragged, CfgNode* target);
QAN_EXPORT_C LONG vyxcfgutil_cfgobjHandleGenericDelete(plat::HWND tree, CfgNode* node, LONG objectType,
                                                       LONG* confirmAgain, LONG askIfReferenced, LONG checkAdmin);
QAN_EXPORT_C HRESULT vyxcfgutil_cfgobjGenericHandleDrop(plat::HWND tree, CfgNode* dragged, CfgNode* target,
                                                        LONG refresh, LONG* ask, LONG* noMark, LONG* overwrite,
                                                        LONG* links, LONG* usersAndGroups, LONG objectType,
                                                        SHORT childNodeType);
QAN_EXPORT_C LONG vyxcfgutil_cfgobjHandlePublishCfgDelete(plat::HWND tree, CfgNode* node, LONG* confirmAgain);

// ---- Folder-action and security-action editors ----------------------------------------------

// A security action: grant, change or take away access of a user, group or
// access list (136 bytes).
struct CfgSecurityAction {
    char achName[65];    // the user, group or access list
    char achName2[65];   // Holdfast outside folder actions: the access level's name
    BYTE pad[2];
    DWORD dwFlags;       // kCfgSecurity… bits
};
static_assert(sizeof(CfgSecurityAction) == 136);
static_assert(offsetof(CfgSecurityAction, dwFlags) == 132);
inline constexpr DWORD kCfgSecurityUserKindMask = 0x7;        // 1 user, 2 group, 3 access list
inline constexpr unsigned kCfgSecurityLevelShift = 3;         // bits 3-5: the access level
inline constexpr DWORD kCfgSecurityLevelMask = 0x7;
inline constexpr unsigned kCfgSecurityKindShift = 6;          // bits 6-10: the action kind (0: empty)
inline constexpr DWORD kCfgSecurityKindMask = 0x1F;
inline constexpr int kCfgSecurityActionsPerFolderAction = 20;

// A folder action: file a document in a folder, take it out ... (2996 bytes).
struct CfgFolderAction {
    DWORD dwFlags;                                                  // kind bits 0-3 (0: empty), bit 4
    DWORD dwReserved;
    CfgSecurityAction aSecurity[kCfgSecurityActionsPerFolderAction];
    char achFolderId[11];
    char achText[256];   // the folder's name, or the entered name (kind 2)
    BYTE pad;
};
static_assert(sizeof(CfgFolderAction) == 2996);
static_assert(offsetof(CfgFolderAction, aSecurity) == 8);
static_assert(offsetof(CfgFolderAction, achFolderId) == 2728);
static_assert(offsetof(CfgFolderAction, achText) == 2739);
inline constexpr DWORD kCfgFolderActionKindMask = 0xF;
inline constexpr DWORD kCfgFolderActionNative = 1u << 4;   // the folder is the repository's own

// Editing modes and the owners of the lists (contexts).
inline constexpr LONG kCfgActionModeView = 10;
inline constexpr LONG kCfgActionContextFolderAction = 7;

// Opens the editor on a copy of the records; the copy is written back unless
// cancelled (folder actions) or when OK ended it or an apply came before a
// cancel (security actions). E_FAIL when cancelled or the copy cannot be made.
QAN_EXPORT_C HRESULT vyxcfgutil_folderactionSet(LONG mode, LONG context, LONG count, CfgFolderAction* actions,
                                                ClientLib* lib, plat::HWND parent);
QAN_EXPORT_C HRESULT vyxcfgutil_folderactionGetDisplayString(char* text, LONG kind);
QAN_EXPORT_C HRESULT vyxcfgutil_securityactionSet(LONG mode, LONG context, LONG count, CfgSecurityAction* actions,
                                                  ClientLib* lib, plat::HWND parent);
QAN_EXPORT_C HRESULT vyxcfgutil_securityactionGetDisplayString(char* text, LONG kind);
QAN_EXPORT_C HRESULT vyxcfgutil_securityactionGetUserTypeDisplayString(char* text, LONG userKind);
QAN_EXPORT_C HRESULT vyxcfgutil_securityactionGetAccessLevelDisplayString(char* text, LONG level, LONG libType,
                                                                          LONG context);
QAN_EXPORT_C HRESULT vyxcfgutil_securityactionBuildAccessLevelCombo(plat::HWND combo, ClientLib* lib, LONG context);
