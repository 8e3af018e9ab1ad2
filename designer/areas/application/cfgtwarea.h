// designer/areas/application/cfgtwarea.h — the application area's frame
// inside QanCfgTw: its node types, the per-node command table from which
// the context menu and the toolbar are built, the routing of commands,
// expansions and drops to the editor families, and the helpers the
// families share to make folder and object nodes.
#pragma once

#include "designer/areas/frame/areaframe.h"
#include "designer/core/cfgtreectrl.h"

#include "platform/types.h"

#include <string>
#include <vector>

struct ClientLib;
struct CfgLink;

namespace cfgtw {

// Node types of this area, and the core link nodes it adds (area 0).
enum NodeType : SHORT {
    kNodeLibrary = 1,
    kNodeLibraryArea = 10,
    kNodeMonitors = 12,
    kNodeAdminArea = 20,
    kNodeNotifications = 1000,
    kNodeStateLinks1102 = 1102,
    kNodeStateLinks1104 = 1104,
    kNodeGroups = 1220,
    kNodeUsers = 1230,
    kNodeTemplates = 1240,
    kNodeAreaRoot = 5000,
    kNodeRequestMonitor = 5001,
    kNodeItemTypes = 5005,
    kNodeItemType = 5006,
    kNodeItemTypeClass = 5007,
    kNodeClasses = 5010,
    kNodeClass = 5011,
    kNodeLifecycleMap = 5012,
    kNodeXmlGroup = 5013,
    kNodeXmlImports = 5014,
    kNodeXmlImport = 5015,
    kNodeXmlMaps = 5016,
    kNodeXmlMap = 5017,
    kNodeDtdComponents = 5018,
    kNodeDtdComponent = 5019,
    kNodeClassXml = 5020,
    kNodeDtdConfigs = 5021,
    kNodeDtdConfig = 5022,
    kNodeStates = 5120,
    kNodeState = 5121,
    kNodeRoles = 5130,
    kNodeRole = 5131,
    kNodeActions = 5140,
    kNodeAction = 5141,
    kNodeMenus = 5150,
    kNodeMenu = 5151,
    kNodeViews = 5160,
    kNodeView = 5161,
    kNodeSearches = 5170,
    kNodeSearch = 5171,
    kNodeProfileUpdates = 5180,
    kNodeProfileUpdate = 5181,
    kNodeValueListGroup = 5190,
    kNodeValueLists = 5191,
    kNodeValueList = 5192,
    kNodeListLinks = 5193,
    kNodeListLink = 5194,
    kNodeClientSettings = 5200,
    kNodeClientSetting = 5201,
    kNodeIntegrations = 5210,
    kNodeIntegration = 5211,
    kNodeClientSettingsPage = 5220,
    kNodeCacheSettings = 5230,
    kNodeCacheSetting = 5231,
    kNodeXmlSettings = 5240,
    kNodeNumberings = 5270,
    kNodeNumbering = 5271,
};

inline constexpr SHORT kAreaApplication = 1;
inline constexpr SHORT kAreaLibrary = 0;

// Commands of the table and the editor modes they open.
using cfgarea::kCmdSeparator;
using cfgarea::AreaCommand;
using cfgarea::kCmdAbout;
using cfgarea::kCmdNew;
using cfgarea::kCmdCopy;
using cfgarea::kCmdEdit;
using cfgarea::kCmdDelete;
using cfgarea::kCmdRefresh;
using cfgarea::kCmdReferencedBy;
using cfgarea::kCmdRemoveReplicateFlag;
using cfgarea::kCmdCopyNode;
using cfgarea::kCmdPasteNode;
inline constexpr LONG kCmdProperties = cfgarea::kCmdView;
using cfgarea::EditorMode;
using cfgarea::kModeNew;
using cfgarea::kModeCopy;
using cfgarea::kModeEdit;
using cfgarea::kModeView;
using cfgarea::editorModeOf;

using cfgarea::CommandEntry;
using cfgarea::CommandTable;
using cfgarea::kCommandCount;

// The node's table as the context menu and the toolbar read it.
CommandTable buildCommandTable(CfgNode* node);
// The entries as the context menu shows them: a separator only where the
// menu's last item is not one already, enabled commands with their texts.
using cfgarea::appendCommandTable;
// The commands the toolbar gets, in order, with the separators it keeps
// (never first, never two in a row); separators are 1.
using cfgarea::toolbarCommands;

// Routing: the result (1 when the tree must be refreshed) and the node to
// refresh.
int routeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// Expansion of one of this area's nodes (or of core nodes 10, 12, 20).
void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node);
int routeDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

// ---- Shared by the families ----------------------------------------------------

using cfgarea::areaResources;
using cfgarea::areaString;
using cfgarea::treeWindow;

bool adminAreaAbove(CfgNode* node);
// The nearest stored node above (not the node itself); null when none.
CfgNode* storedOwnerAbove(CfgNode* node);

// A folder node of this area (stored 0, drag 1, has children, anchor), its
// editable flag by the rule for folders under stored owners.
CfgNode folderNode(CfgNode* parent, SHORT type, UINT nameId, LONG objectType, bool itemTypeOwnerEditable = false);
// A core link folder (area 0) below one of this area's objects.
CfgNode linkFolderNode(SHORT type, UINT nameId, SHORT image, LONG objectType, bool editable);
// Adds the objects a folder lists: all of the library's objects of its
// type, or those linked to the stored owner above; the template gets
// editable 1 only for the former. True when the folder had no owner.
using cfgarea::listFolderObjects;
// The objects a folder lists, as node records in a scratch folder copy.
// The caller frees them with vyxcfgutil_cfgobjFree.
void listIntoScratch(CfgNode* folder, CfgNode& scratch);

// Commands every family shares: 20040 on a folder deletes what it lists;
// the drop rules for an object and for a folder of objects (whose shared
// answers start with users and groups as given).
int deleteFolderObjects(CVyxCfgTreeCtrl* tree, CfgNode* folder);
int dropByCommonRules(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, SHORT folderType,
                      LONG usersAndGroups = 1);

// ---- The families built here ---------------------------------------------------

void classExpand(CfgNode* node);
// Leaves in an item type's class folder only the classes of that item type
// (and those that name none); any other folder is left as it is.
void keepClassesOfItemType(CfgNode* folder);
int classCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
void stateExpand(CfgNode* node);
int stateCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
void roleExpand(CfgNode* node);
int roleCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int mapNodeCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// What the desktop shows of a library: its menus, views, searches, profile
// update rules and client settings.
int menuCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int viewCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int searchCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int profileUpdateCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int clientSettingsCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// The client settings folder lists the default settings first, stored or not.
void clientSettingsExpand(CfgNode* node);
// A search lists the value-list links of its fields.
void searchExpand(CfgNode* node);
int cacheCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int cacheDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
int numberingCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
void actionExpand(CfgNode* node);
int actionCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int itemTypeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int valueListCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// The value lists branch dropped: every value list, then every list link.
int valueListGroupDrop(CVyxCfgTreeCtrl* tree, CfgNode* group, CfgNode* target);

// The dialog runs of the families (1 when something was stored).
int runClassEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runStateEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner, const char* name, LONG cache);
int runRoleEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runCacheEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runNumberingEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runValueListEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runListLinkEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runItemTypeEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int runActionEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);

// The map request the lifecycle map node hands the viewer, filled in the
// command record (mode 10 read-only or 5 edit).
struct DmCmd* newMapRequest(ClientLib* lib, const char* className, LONG mode, DWORD classOptions);

} // namespace cfgtw
