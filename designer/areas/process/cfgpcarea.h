// designer/areas/process/cfgpcarea.h — the process area's frame inside
// QanCfgPc: its node types, the per-node command table from which the
// context menu and the toolbar are built, the routing of commands and
// expansions to the editor families, and what the families share to make
// folder and object nodes.
#pragma once

#include "designer/areas/frame/areaframe.h"
#include "designer/core/cfgtreectrl.h"

#include "platform/types.h"

#include <string>
#include <vector>

struct ClientLib;

namespace cfgpc {

enum NodeType : SHORT {
    kNodeLibraryArea = 10,
    kNodeMonitors = 12,
    kNodeAdminArea = 20,
    kNodeGroups = 1220,
    kNodeUsers = 1230,
    kNodeAreaRoot = 2200,
    kNodeProcessMonitor = 2201,
    kNodeRules = 2210,
    kNodeRule = 2211,
    kNodeRuleSets = 2220,
    kNodeRuleSet = 2221,
    kNodeActions = 2230,
    kNodeAction = 2231,
    kNodeActionSets = 2240,
    kNodeActionSet = 2241,
    kNodeJobs = 2250,
    kNodeJob = 2251,
    kNodeJobAssignments = 2252,
    kNodeHolds = 2260,
    kNodeHoldMonitor = 2261,
    kNodeHold = 2262,
    kNodeHoldAssignments = 2263,
    kNodeAlarms = 2270,
    kNodeAlarmMonitor = 2271,
    kNodeAlarm = 2272,
};

inline constexpr SHORT kAreaProcess = 4;
inline constexpr SHORT kAreaLibrary = 0;
inline constexpr SHORT kAreaApplication = 1;
// The application area's document class folder.
inline constexpr SHORT kNodeClasses = 5010;

using cfgarea::kCmdSeparator;
enum AreaCommand : LONG {
    kCmdAbout = 20032,
    kCmdNew = 20037,
    kCmdCopy = 20038,
    kCmdModify = 20039,
    kCmdDelete = 20040,
    kCmdRefresh = 20041,
    kCmdView = 20042,
    kCmdReferencedBy = 20043,
    kCmdRemoveReplicateFlag = 20045,
};

// Editor modes, equal to the configuration command with which OK stores.
enum EditorMode : LONG { kModeNew = 3, kModeCopy = 4, kModeModify = 5, kModeView = 10 };
LONG editorModeOf(LONG command);

using CfgCommandEntry = cfgarea::CommandEntry;
using CfgCommandTable = cfgarea::CommandTable;

CfgCommandTable buildCommandTable(CfgNode* node);
using cfgarea::appendCommandTable;
using cfgarea::toolbarCommands;

// The dispatch: its result (1 when the tree must be refreshed) and the node to refresh.
int dispatchCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node);

// ---- Shared by the families ----------------------------------------------------

using cfgarea::areaResources;
using cfgarea::areaString;
using cfgarea::treeWindow;

// The list folder of a family below the area root.
void addListFolder(CfgNode* root, SHORT folderType);
// The objects a list folder shows, as the expansion adds them.
void listObjects(CfgNode* folder);
// A fresh listing of a folder into a copy of it; freed with vyxcfgutil_cfgobjFree.
CfgNode listedCopy(CfgNode* folder);
// The library above a node and the administration area it lies in.
bool libraryAbove(CfgNode* node, ClientLib** lib, std::string* adminArea);

// The editor of a family's object: opened on the node's library in a mode,
// with the old name for Copy, Modify and View; 1 when it stored something.
using FamilyEditor = int (*)(ClientLib* lib, const std::string& adminArea, const std::string& name, LONG mode,
                             plat::HWND owner);
int runActionEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);
int runActionSetEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);
int runRuleEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);
int runRuleSetEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);
int runJobEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);
int runAlarmEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);
int runHoldEditor(ClientLib*, const std::string&, const std::string&, LONG, plat::HWND);

// The families' command routines (result 1: refresh).
int editorFamilyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, FamilyEditor editor);
// The holds folder, a hold and the hold monitor.
int holdCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int jobCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int alarmCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// View on a monitor node: the monitor of the node's library, modeless over the tree.
int monitorCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, HRESULT (*show)(ClientLib*, plat::HWND, LONG));
// Deleting one job (asked first), then its queued requests; 1 when deleted.
int deleteJob(CVyxCfgTreeCtrl* tree, CfgNode* job);

// A new alarm made from another editor: the dialog in mode New on the
// library; the new alarm's name on success.
bool newAlarmFromEditor(ClientLib* lib, const std::string& adminArea, plat::HWND owner, std::string* name);

} // namespace cfgpc
