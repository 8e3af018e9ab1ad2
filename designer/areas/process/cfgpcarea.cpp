// designer/areas/process/cfgpcarea.cpp — QanCfgPc's frame: the process area
// folder below each library and administration area, the monitor nodes, the
// list folders of the families, the command table with the context menu and
// toolbar built from it, and the routing of commands by node type.

#include "designer/areas/process/cfgpcarea.h"

#include "designer/areas/process/editorbase.h"
#include "designer/areas/process/holddlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/cnfgexports.h"
#include "platform/langlib.h"
#include "platform/winerror.h"

#include <algorithm>
#include <initializer_list>

namespace cfgpc {
namespace {

// Builds the process branch of the configuration tree and answers what is done on its nodes.
// expandNode adds children according to node type, buildCommandTable decides which commands a node
// offers, and dispatchCommand hands a chosen command to the family that owns the node type. The
// family table links a list folder, the objects listed in it, the folder's name and the object
// kind, so folder and listing code need no switch of their own. New nodes are filled in on the
// stack and passed to vyxcfgutil_cfgobjAddToList together with their parent. The flags set there,
// such as stored, editable and hasChildren, steer the later commands and expansions.
constexpr LONG kScopeRights = 0;
constexpr LONG kScopeAreaAdmin = 36;
constexpr LONG kAdminEnvironmentType = 69;

// A list folder of the area and the objects it lists.
struct ListFamily {
    SHORT folderType;
    SHORT objectType;
    UINT nameId;
    LONG kind;
    // Must agree with expandNode: among the object nodes only kNodeHold and kNodeJob have a case
    // there that adds children.
    bool objectsHaveChildren;
};

// Each type occurs in one row only, so a folder and its objects lead to the same entry: 2260 and
// 2262 both find the holds row with name 27304. A new family also needs its types in isListFolder,
// isObjectNode, the two lists in expandNode and a branch in dispatchCommand.
constexpr ListFamily kFamilies[] = {
    {kNodeAlarms, kNodeAlarm, 27310, vyxDmObjTypeAlarmCfg, false},
    {kNodeHolds, kNodeHold, 27304, vyxDmObjTypeHoldCfg, true},
    {kNodeRules, kNodeRule, 27305, vyxDmObjTypeRuleCfg, false},
    {kNodeRuleSets, kNodeRuleSet, 27306, vyxDmObjTypeRuleSetCfg, false},
    {kNodeActions, kNodeAction, 27307, vyxDmObjTypeXActionCfg, false},
    {kNodeActionSets, kNodeActionSet, 27308, vyxDmObjTypeActionSetCfg, false},
    {kNodeJobs, kNodeJob, 27309, vyxDmObjTypeJobCfg, true},
};

// Accepts the folder type or the object type. Monitors, assignments folders and the area root
// belong to no family and give null.
const ListFamily* familyOf(SHORT type)
{
    for (const ListFamily& f : kFamilies)
        if (f.folderType == type || f.objectType == type)
            return &f;
    return nullptr;
}

bool inList(SHORT type, std::initializer_list<SHORT> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool isListFolder(SHORT t)
{
    return inList(t, {kNodeRules, kNodeRuleSets, kNodeActions, kNodeActionSets, kNodeJobs, kNodeHolds, kNodeAlarms});
}
bool isObjectNode(SHORT t)
{
    return inList(t, {kNodeRule, kNodeRuleSet, kNodeAction, kNodeActionSet, kNodeJob, kNodeHold, kNodeAlarm});
}

CfgNode plainNode(SHORT area, SHORT type, UINT nameId, SHORT image)
{
    // Zeroing the node means every flag a caller does not set stays 0: no children, not stored,
    // not editable.
    CfgNode node{};
    node.area = area;
    node.nodeType = type;
    node.image = image;
    // The open image is the one after the closed image, so 13 gives 14 and 15 gives 16.
    node.openImage = static_cast<SHORT>(image + 1);
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, areaString(nameId, 64).c_str());
    return node;
}

CfgNode* storedOwnerAbove(CfgNode* node)
{
    // The walk begins with the node itself, so a stored node is its own owner. Null means that
    // nothing up to the top of the tree is stored.
    for (CfgNode* n = node; n; n = n->parent.get())
        if (n->stored == 1)
            return n;
    return nullptr;
}

using cfgarea::TableBuilder;

constexpr LONG kIconAbout = 20102, kIconView = 203;

void expandMonitors(CfgNode* monitors)
{
    struct Monitor { SHORT type; UINT nameId; } const monitorNodes[] = {
        {kNodeAlarmMonitor, 27311}, {kNodeHoldMonitor, 27312}, {kNodeProcessMonitor, 27302}};
    for (const Monitor& m : monitorNodes) {
        // hasChildren stays 0, and expandNode has no case for the monitor types, so these nodes
        // are leaves.
        CfgNode node = plainNode(kAreaProcess, m.type, m.nameId, 15);
        vyxcfgutil_cfgobjAddToList(&node, monitors);
    }
}

// The library area's groups and users folders, linking them to the node's object.
void addPeopleFolders(CfgNode* node, UINT groupsName, UINT usersName)
{
    for (auto [type, nameId, kind] :
         {std::tuple{kNodeGroups, groupsName, LONG{30}}, std::tuple{kNodeUsers, usersName, LONG{31}}}) {
        // The folders carry the library area's number, so expandNode here returns without adding
        // anything below them.
        CfgNode folder = plainNode(kAreaLibrary, type, nameId, 13);
        folder.header.objType = kind;
        folder.editable = 1;
        folder.draggable = 1;
        folder.hasChildren = 1;
        folder.refreshAnchor = 1;
        vyxcfgutil_cfgobjAddToList(&folder, node);
    }
}

void expandJob(CfgNode* node)
{
    // Two levels share this function: a job gets one assignments folder, and expanding that folder
    // comes back here for the groups and users.
    if (node->nodeType == kNodeJob) {
        CfgNode assignments = plainNode(kAreaProcess, kNodeJobAssignments, 27316, 13);
        assignments.hasChildren = 1;
        vyxcfgutil_cfgobjAddToList(&assignments, node);
        return;
    }
    // Groups and users linked to the job: the library area's folders.
    addPeopleFolders(node, 27318, 27317);
}

// A hold's assignments and, for a hold of the linked classes, the
// application area's class folder; a hold that cannot be read has none.
void expandHold(CfgNode* node)
{
    if (node->nodeType == kNodeHoldAssignments) {
        addPeopleFolders(node, 27315, 27314);
        return;
    }
    CfgNode assignments = plainNode(kAreaProcess, kNodeHoldAssignments, 27313, 13);
    assignments.hasChildren = 1;
    // Added before the library is looked up, so the assignments folder appears even when the hold
    // itself cannot be read.
    vyxcfgutil_cfgobjAddToList(&assignments, node);
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return;
    // The buffer is made for the library's own type, because the record is read from that library.
    // It frees its contents on each way out.
    RecordBuffer hold(lib->session.hdr.libType, vyxDmObjTypeHoldCfg);
    if (!readConfiguration(lib, vyxDmObjTypeHoldCfg, fieldText(node->header.achName), &hold) ||
        !holdUsesClasses(hold.as<HoldCfg>()->lValue1))
        return;
    CfgNode classes = plainNode(kAreaApplication, kNodeClasses, 27301, 13);
    classes.header.objType = vyxDmObjTypeClassCfg;
    classes.draggable = 1;
    classes.hasChildren = 1;
    classes.refreshAnchor = 1;
    vyxcfgutil_cfgobjAddToList(&classes, node);
}

} // namespace

// Commands without an editor, such as Delete or Refresh, give 0, which is none of the modes.
LONG editorModeOf(LONG command)
{
    switch (command) {
    case kCmdNew: return kModeNew;
    case kCmdCopy: return kModeCopy;
    case kCmdModify: return kModeModify;
    case kCmdView: return kModeView;
    default: return 0;
    }
}

void addListFolder(CfgNode* root, SHORT folderType)
{
    // folderType must be in the family table, as the entry is used without a test.
    const ListFamily* f = familyOf(folderType);
    CfgNode folder = plainNode(kAreaProcess, folderType, f->nameId, 13);
    folder.header.objType = f->kind;
    folder.draggable = 1;
    folder.hasChildren = 1;
    folder.refreshAnchor = 1;
    const CfgNode* owner = storedOwnerAbove(root);
    // The condition as a whole decides between 1 and 0. The folder is editable when nothing stored
    // lies above it, or when the nearest stored node is of type 69; any other stored owner makes
    // it read-only. buildCommandTable later uses this flag to hide commands.
    folder.editable = !owner || owner->header.objType == kAdminEnvironmentType ? 1 : 0;
    vyxcfgutil_cfgobjAddToList(&folder, root);
}

void listObjects(CfgNode* folder)
{
    const ListFamily* f = familyOf(folder->nodeType);
    if (!f)
        return;
    // A pattern for the listed objects, holding what they have in common. Setting stored to 1 lets
    // dispatchCommand send their Delete to the generic routine and makes storedOwnerAbove stop at
    // them.
    CfgNode object{};
    object.area = kAreaProcess;
    object.nodeType = f->objectType;
    object.image = 15;
    object.openImage = 16;
    object.header.objType = f->kind;
    object.stored = 1;
    object.draggable = 1;
    object.hasChildren = f->objectsHaveChildren ? 1 : 0;
    cfgarea::listFolderObjects(folder, object);
}

CfgNode listedCopy(CfgNode* folder) { return cfgarea::listedCopy(folder, listObjects); }

bool libraryAbove(CfgNode* node, ClientLib** lib, std::string* adminArea)
{
    *lib = nullptr;
    // On failure adminArea keeps its old value, so callers must test the result before using it.
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(lib, node)) || !*lib)
        return false;
    char area[65] = {};
    vyxcfgutil_cfgobjGetAdminArea(area, node);
    adminArea->assign(area);
    return true;
}

CfgCommandTable buildCommandTable(CfgNode* node)
{
    TableBuilder b;
    if (!node)
        return b.table();
    const bool rights = SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeRights, {}, 0));
    const SHORT type = node->nodeType;
    // Tested before the node type, so a replicated node gets the reduced entries whatever it is.
    if (node->replicated == 1) {
        cfgarea::addReplicatedEntries(b, rights);
        return b.table();
    }
    if (type == kNodeAreaRoot)
        return b.table();
    if (inList(type, {kNodeProcessMonitor, kNodeHoldMonitor, kNodeAlarmMonitor})) {
        b.add(kCmdView, kIconView);
        b.separator();
        b.add(kCmdAbout, kIconAbout);
        return b.table();
    }
    // From here the table starts full and entries are hidden according to rights and the editable
    // flag.
    cfgarea::addFullEntries(b);
    const bool editable = node->editable == 1;
    if (isListFolder(type)) {
        cfgarea::hideForListFolder(b, rights, editable);
    } else if (isObjectNode(type)) {
        b.hide({kCmdReferencedBy});
        cfgarea::hideForObject(b, rights, editable);
    }
    return b.table();
}

int dispatchCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    *refresh = nullptr;
    // About does not end the dispatch: the command still runs through the branches below, and the
    // refresh target is still worked out.
    if (command == kCmdAbout)
        vyxutilcfg_cmdAbout();
    int result = 0;
    const SHORT type = node->nodeType;
    // Jobs are left out so that their Delete can reach jobCommand. For other stored nodes this
    // test must come before the family branches, which would otherwise receive the Delete.
    if (node->stored == 1 && command == kCmdDelete && type != kNodeJob) {
        result = cfgarea::genericDelete(tree, node);
    } else if (cfgarea::frameCommand(tree, node, command)) {
        result = 0;
    } else if (type == kNodeProcessMonitor) {
        // Only the process monitor is routed by itself; the alarm and hold monitors go to their
        // families' routines.
        result = monitorCommand(tree, node, command, vyxcfgprocessmon_showMonitorDlg);
    } else if (type == kNodeAlarms || type == kNodeAlarm || type == kNodeAlarmMonitor) {
        result = alarmCommand(tree, node, command);
    } else if (type == kNodeRules || type == kNodeRule) {
        result = editorFamilyCommand(tree, node, command, runRuleEditor);
    } else if (type == kNodeRuleSets || type == kNodeRuleSet) {
        result = editorFamilyCommand(tree, node, command, runRuleSetEditor);
    } else if (type == kNodeActions || type == kNodeAction) {
        result = editorFamilyCommand(tree, node, command, runActionEditor);
    } else if (type == kNodeActionSets || type == kNodeActionSet) {
        result = editorFamilyCommand(tree, node, command, runActionSetEditor);
    } else if (type == kNodeJobs || type == kNodeJob) {
        result = jobCommand(tree, node, command);
    } else if (type == kNodeHolds || type == kNodeHold || type == kNodeHoldMonitor) {
        result = holdCommand(tree, node, command);
    }
    *refresh = cfgarea::refreshTarget(node, command);
    // The refresh node is set whatever the result, so the caller decides by the result whether to
    // use it.
    return result;
}

void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node)
{
    const SHORT type = node->nodeType;
    // Nodes of other areas come here too, because the process area hangs its own nodes below them:
    // the monitors below kNodeMonitors, the area root below a library or administration area.
    if (node->area != kAreaProcess) {
        if (type == kNodeMonitors) {
            expandMonitors(node);
            return;
        }
        if (type == kNodeAdminArea && FAILED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeAreaAdmin, {}, 0)))
            return;
        if (type != kNodeLibraryArea && type != kNodeAdminArea)
            return;
        ClientLib* lib = nullptr;
        // The library is only tested for, not used: without one no area root is added.
        if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
            return;
        CfgNode root = plainNode(kAreaProcess, kNodeAreaRoot, 27300, 38);
        root.openImage = 39;
        root.draggable = 1;
        root.hasChildren = 1;
        root.refreshAnchor = 1;
        vyxcfgutil_cfgobjAddToList(&root, node);
        return;
    }
    // Old tree items go first, so that filling the node again does not show its children twice.
    // The area root is exempt, and without a tree or item there is nothing to remove.
    if (node->expanded != 1 && tree && item && type != kNodeAreaRoot)
        vyxcfgutil_cfgobjDeleteTreeChildNodes(tree->tree, item);
    switch (type) {
    case kNodeAreaRoot:
        for (SHORT folder : {kNodeAlarms, kNodeHolds, kNodeRules, kNodeRuleSets, kNodeActions, kNodeActionSets,
                             kNodeJobs})
            addListFolder(node, folder);
        return;
    case kNodeRules:
    case kNodeRuleSets:
    case kNodeActions:
    case kNodeActionSets:
    case kNodeJobs:
    case kNodeHolds:
    case kNodeAlarms:
        listObjects(node);
        return;
    case kNodeJob:
    case kNodeJobAssignments:
        expandJob(node);
        return;
    case kNodeHold:
    case kNodeHoldAssignments:
        expandHold(node);
        return;
    default:
        return;
    }
}

} // namespace cfgpc
