// designer/areas/library/cfglbarea.h — the library area's frame inside
// QanCfgLb: the per-node command table from which the context menu and the
// toolbar are built, the node records the frame makes, and the families
// of editors it dispatches to by node type.
#pragma once

#include "designer/areas/frame/areaframe.h"
#include "designer/core/cfgtreectrl.h"

#include "platform/types.h"

struct ClientLib;

namespace cfglb {

// Node types of this area.
inline constexpr SHORT kNodeRoot = 0;
inline constexpr SHORT kNodeLibrary = 1;
inline constexpr SHORT kNodeLibraryArea = 10;
inline constexpr SHORT kNodeAdminAreas = 11;
inline constexpr SHORT kNodeMonitors = 12;
inline constexpr SHORT kNodeAdminArea = 20;
inline constexpr SHORT kNodeAdministrators = 21;
inline constexpr SHORT kNodePropDefFolder = 900;
inline constexpr SHORT kNodePropDef = 901;
inline constexpr SHORT kNodeNotificationFolder = 1000;
inline constexpr SHORT kNodeNotificationMonitor = 1001;
inline constexpr SHORT kNodeNotification = 1002;
inline constexpr SHORT kNodePluginFolder = 1020;
inline constexpr SHORT kNodePlugin = 1021;
inline constexpr SHORT kNodePropModFolder = 1100;
inline constexpr SHORT kNodePropMod = 1101;
inline constexpr SHORT kNodePropModFirstLinks = 1102;
inline constexpr SHORT kNodePropModFirstLink = 1103;
inline constexpr SHORT kNodePropModSecondLinks = 1104;
inline constexpr SHORT kNodePropModSecondLink = 1105;
inline constexpr SHORT kNodeAdminGroups = 1220;
inline constexpr SHORT kNodeAdminGroup = 1221;
inline constexpr SHORT kNodeAdminUsers = 1230;
inline constexpr SHORT kNodeAdminUser = 1231;
inline constexpr SHORT kNodeDocTemplateFolder = 1240;
inline constexpr SHORT kNodeDocTemplate = 1241;
inline constexpr SHORT kNodeMessagesFolder = 1250;
inline constexpr SHORT kNodeErrorMsgFolder = 1251;
inline constexpr SHORT kNodeStatusMsgFolder = 1252;
inline constexpr SHORT kNodeErrorMsg = 1253;
inline constexpr SHORT kNodeStatusMsg = 1254;

// Commands as this area names them.
enum AreaCommand : LONG {
    kAreaCmdSeparator = 1,
    kAreaCmdLibraryList = 20030,
    kAreaCmdLibrarySettings = 20031,
    kAreaCmdAbout = 20032,
    kAreaCmdExport = 20034,
    kAreaCmdImport = 20035,
    kAreaCmdCoreMenu = 20036,
    kAreaCmdNew = 20037,
    kAreaCmdCopy = 20038,
    kAreaCmdModify = 20039,
    kAreaCmdDelete = 20040,
    kAreaCmdRefresh = 20041,
    kAreaCmdView = 20042,
    kAreaCmdReferencedBy = 20043,
    kAreaCmdRemoveReplicateFlag = 20045,
    kAreaCmdCopyNode = 20046,
    kAreaCmdPasteNode = 20047,
};

// The framework's menus send the area's commands.
constexpr bool sameCommand(AreaCommand area, VyxCfgCommand framework) { return area == static_cast<LONG>(framework); }
static_assert(sameCommand(kAreaCmdModify, kCfgCmdEditObject) && sameCommand(kAreaCmdView, kCfgCmdViewObject));
static_assert(sameCommand(kAreaCmdNew, kCfgCmdNewObject) && sameCommand(kAreaCmdCopy, kCfgCmdCopyObject) &&
              sameCommand(kAreaCmdDelete, kCfgCmdDeleteObject) && sameCommand(kAreaCmdRefresh, kCfgCmdReloadNode));

// Editor modes, equal to the configuration command kind sent on OK.
enum EditorMode : LONG { kModeNew = 3, kModeCopy = 4, kModeModify = 5, kModeView = 10 };

// The command table of the areas' frame.
using CfgCommandEntry = cfgarea::CommandEntry;
using CfgCommandTable = cfgarea::CommandTable;
inline constexpr int kCfgCommandCount = cfgarea::kCommandCount;

// The node's table as the menu and the toolbar are built from it.
CfgCommandTable buildCommandTable(CfgNode* node, const CVyxCfgTreeCtrl* tree);

// The command dispatch: its result (1 when the tree must be refreshed) and
// the node to refresh.
int dispatchCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);

// The property definition family (node types 900 and 901).
void propDefExpand(CfgNode* node);
int propDefCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int propDefDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
// The editor of one definition in a mode; 1 when it stored something.
int runPropDefEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);

// The property modification family (node types 1100 to 1105).
bool isPropModNode(SHORT nodeType);
void propModExpand(CfgNode* node);
int propModCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int propModDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
// The editor of one modification in a mode, always on a kind 12 record.
int runPropModEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);

// The document template family (node types 1240 and 1241).
void docTemplateExpand(CfgNode* node);
int docTemplateCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int docTemplateDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
int runDocTemplateEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);

// The error and status message family (node types 1250 to 1254).
bool isMessageNode(SHORT nodeType);
void messagesExpand(CfgNode* node);
int messagesCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int messagesDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

// The administrators of a library or area (node types 21, 1220 to 1231).
bool isAdministratorsNode(SHORT nodeType);
void administratorsExpand(CfgNode* node);
int administratorsCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int administratorsDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

// The plug-in family (node types 1020 and 1021).
void pluginsExpand(CfgNode* node);
int pluginsCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int pluginsDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

// The notification family (node types 1000 and 1002) and the queue
// monitor below a library's monitors (1001).
void notificationsExpand(CfgNode* node);
int notificationsCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int notificationsDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

// The administration areas (node types 11 and 20).
void adminAreasExpand(CfgNode* node);
int adminAreasCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);

// The export and import dialogs of a library.
int runExportDialog(ClientLib* lib, plat::HWND owner);
int runImportDialog(ClientLib* lib, plat::HWND owner);

// The window that owns the area's dialogs and message boxes.
using cfgarea::treeWindow;

} // namespace cfglb
