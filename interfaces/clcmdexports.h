// interfaces/clcmdexports.h — the exports of the client commands (QanClCmd)
// that other libraries load by name and bind: the client dialogs, the folder
// library, the lifecycle map and the library manager sit below the client
// commands, or beside them, and may not include their headers.
//
// The client commands define these functions from the declarations here
// (client/commands/vyxclcmd.h includes this header), and every caller binds
// them through the same declarations (QAN_MODULE_FUNCTION, platform/module.h),
// so a caller's pointer cannot differ from the function it reaches. Records
// travel as pointers; their layouts are the core objects'.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "platform/window.h"

struct AppIntOperation;
struct ClientLib;
struct DmCmd;
struct DmObj;
struct DocId;
struct DocListViewState;
struct IVyxDmsDesktop;
struct utlVyxList;

// A screen point.
struct VyxPoint {
    LONG x;
    LONG y;
};

// A rectangle of a window.
struct VyxRect {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// The processor every client command runs through.
QAN_EXPORT_C int vyxmaincmd_cmdProcess(utlVyxList* docIds, DmCmd* cmd, plat::VARIANT* extra, HWND parent,
                                       ClientLib* lib);
QAN_EXPORT_C HRESULT vyxvalidatecmd_wipcmdValidate(DocId* docId, LONG cmdId, BOOL showMessages, HWND parent,
                                                   ClientLib* lib);
// The context menu of a dialog's documents.
QAN_EXPORT_C void vyxDmDialogPopupMenu(const VyxPoint* point, const char* menuName, LONG filterCmdId,
                                       utlVyxList* docIds, HWND parent, ClientLib* lib);

// The library's configurations and the keys of its client cache.
QAN_EXPORT_C HRESULT vyxdsktpcmd_clientLibraryGetLibAndClientCfg(DmObj* libraryCfg, DmObj* clientCfg,
                                                                 const ClientLib* lib, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(
    DmObj* clientCfg, LONG* libType, char* library, char* cacheMachine, char* soapUrl, char* user, char* group,
    const ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdsktpcmd_librarySetClientLib(ClientLib* lib, BOOL makeActive, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_refreshFolderList(const DmObj* folderLink, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_documentSelectDocuments(utlVyxList* docIds, ClientLib* lib, LONG maxDocs,
                                                         const DmObj* search, const char* extensionFilter,
                                                         LONG flags, LONG* status, HWND parent,
                                                         IVyxDmsDesktop* desktop);
// Runs one application-integration operation in the running desktop.
QAN_EXPORT_C int vyxmacrocmd_appIntOpProcess(AppIntOperation* operation);

// The process-hold window for the documents, or (with none) the overview of
// the user's holds in the library.
QAN_EXPORT_C HRESULT vyxprocessholdcmd_cmdProcessHold(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                       HWND parent, ClientLib* lib);

// Documents, users and groups, tree images.
QAN_EXPORT_C HRESULT vyxutilcmd_getDocumentData(const DocId* docId, DmObj* cpDocTree, void* cpDocFilter,
                                                DmObj* profile, void* extra, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxutilcmd_selectGroupOrUserList(utlVyxList* names, LONG kind, LONG mode, HWND parent,
                                                      ClientLib* lib);
// The library tree's 37 icons of the language library become the tree
// control's image list (16 × 16); the list it had is destroyed.
QAN_EXPORT_C void vyxutilcmd_loadLibraryTreeViewImages(HWND treeView);
// The folder id (488 bytes) chosen, into folderId; unchanged when nothing is chosen.
QAN_EXPORT_C HRESULT vyxfoldercmd_cmdCabinetBinderSelect(void* folderId, LONG unused, LONG firstOption,
                                                         LONG secondOption, LONG mode, HWND parent, ClientLib* lib);

// The document list of a dialog.
QAN_EXPORT_C void vyxdoclistview_ClearResults(DocListViewState* state);
QAN_EXPORT_C void vyxdoclistview_Free(DocListViewState* state);
// The search view (6656 bytes) of a view configuration: its properties with
// the names and sizes the library's property definitions give them.
QAN_EXPORT_C HRESULT vyxsearchcmd_SearchViewGetFromViewCfg(BYTE* view, const DmObj* viewCfg, const DmObj* libraryCfg,
                                                           HWND window, BOOL closeStatus, BOOL showErrors,
                                                           ClientLib* lib);

// Reports: the report dialog over a list control (source 1: the desktop's
// document list), and a window's picture (from its corner, area's right and
// bottom as the size) on one page.
QAN_EXPORT_C HRESULT vyxreportcmd_cmdReport(HWND list, LONG source, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxreportcmd_processPrintWnd(HWND window, const VyxRect* area);
