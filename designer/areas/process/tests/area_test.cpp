// designer/areas/process/tests/area_test.cpp — the process area's frame: the
// command table over node records of every kind, the folders and monitors
// the expansion adds, and the entry points' answers to null input and drops.

#include "designer/areas/process/cfgpcarea.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/core/tests/nodetree.h"
#include "platform/menu.h"
#include "platform/winerror.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <memory>

// C names carry no parameter types, so a declaration here that disagrees with the definition still
// links and then passes wrong arguments at run time. Change these two together with the exports
// they name.
extern "C" int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                      plat::TreeItem item);
extern "C" int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

namespace {

using namespace cfgpc;

// A library node with a record of the given type above the nodes a test adds.
class NodeTree : public designertest::NodeTree {
public:
    // The rights flag goes straight to the base tree, so a test picks the user's administrator
    // rights when it builds the tree. A test that needs both answers builds two trees, as the
    // folder test does with noRights.
    explicit NodeTree(bool rights = true) : designertest::NodeTree(vyxLibTypeHoldfastMgr, rights) {}
    // The defaults describe a folder of the process area: not stored, editable, no replica, no
    // object type. Mind the order when changing the call below: type comes before area here, while
    // addNode takes the area first, and both are SHORT, so swapping them compiles.
    CfgNode* add(CfgNode* parent, SHORT type, LONG stored = 0, LONG editable = 1, LONG replicated = 0,
                 SHORT area = kAreaProcess, LONG objType = 0)
    {
        return addNode(parent, area, type, stored, editable, replicated, "", objType);
    }
};

// Sends the command table through a real menu and reads the texts back, with "-" for a separator.
// One vector comparison then checks the texts, their order and the place of each separator.
std::vector<std::string> menuOf(CfgNode* node)
{
    plat::Menu menu;
    appendCommandTable(menu, buildCommandTable(node));
    std::vector<std::string> items;
    for (int i = 0; i < menu.count(); ++i)
        items.push_back(menu.item(i).isSeparator() ? "-" : menu.item(i).text);
    return items;
}

// Lists the children by index, so comparing the result also checks the order in which the
// expansion added them.
std::vector<SHORT> childTypes(const CfgNode* node)
{
    std::vector<SHORT> types;
    for (DWORD i = 0; i < node->childCount; ++i)
        types.push_back(vyxcfgNodeChild(node, i)->nodeType);
    return types;
}

TEST(ProcessArea, TheCommandTableFollowsRightsEditableReplicaAndNodeType)
{
    using V = std::vector<std::string>;
    // Three menus recur: all for the job assignments, folder for an editable list folder and
    // object for a stored object that is no replica. The rows that spell out their menu are the
    // ones where rights, the editable flag or the replica flag take entries away.
    const V all{"New", "-", "Copy", "Modify", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"};
    const V folder{"New", "-", "Delete", "-", "Refresh", "-", "About"};
    const V object{"New", "-", "Copy", "Modify", "Delete", "-", "View", "Refresh", "-", "About"};
    // A menu may begin with a separator when the group before it is empty: the jobs folder that is
    // not editable loses New but keeps Delete, which gives "-", "Delete", "-", "Refresh", "-",
    // "About". The toolbar check in the loop covers the same tables, where such an outer separator
    // must not appear.
    struct Case { SHORT type; LONG stored; bool rights; LONG editable; LONG replicated; V menu; } cases[] = {
        {kNodeAreaRoot, 0, true, 1, 0, {}},
        {kNodeProcessMonitor, 0, true, 1, 0, {"View", "-", "About"}},
        {kNodeHoldMonitor, 0, false, 1, 0, {"View", "-", "About"}},
        {kNodeAlarmMonitor, 0, true, 1, 0, {"View", "-", "About"}},
        {kNodeRules, 0, true, 1, 0, folder},
        {kNodeJobs, 0, true, 0, 0, {"-", "Delete", "-", "Refresh", "-", "About"}},
        {kNodeAlarms, 0, false, 1, 0, {"-", "Refresh", "-", "About"}},
        {kNodeAction, 1, true, 1, 0, object},
        {kNodeJob, 1, true, 0, 0, {"-", "Delete", "-", "View", "Refresh", "-", "About"}},
        {kNodeRuleSet, 1, false, 1, 0, {"-", "View", "Refresh", "-", "About"}},
        {kNodeJobAssignments, 0, false, 1, 0, all},
        {kNodeAlarm, 1, true, 1, 1, {"Delete", "Remove Replicate Flag", "-", "View", "Referenced By", "Refresh", "-",
                                     "About"}},
        {kNodeActionSet, 1, false, 1, 1, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
    };
    for (const Case& c : cases) {
        NodeTree tree(c.rights);
        CfgNode* node = tree.add(tree.library(), c.type, c.stored, c.editable, c.replicated);
        EXPECT_EQ(menuOf(node), c.menu) << c.type << " rights " << c.rights << " editable " << c.editable
                                        << " replica " << c.replicated;
        // The area root has an empty table and so an empty bar, and front() and back() on an empty
        // vector are undefined, hence the test before them.
        const std::vector<LONG> bar = toolbarCommands(buildCommandTable(node));
        if (!bar.empty()) {
            EXPECT_NE(bar.front(), kCmdSeparator) << c.type;
            EXPECT_NE(bar.back(), kCmdSeparator) << c.type;
        }
    }
}

TEST(ProcessArea, TheAreaFolderHoldsSevenListFoldersAndEachMonitorsFolderThreeMonitors)
{
    NodeTree tree;
    CfgNode* libraryArea = tree.add(tree.library(), kNodeLibraryArea, 0, 1, 0, kAreaLibrary);
    // No tree control and item 0 are passed, so the expansion works on the node records alone and
    // its result is read from their child lists.
    expandNode(nullptr, 0, libraryArea);
    ASSERT_EQ(childTypes(libraryArea), (std::vector<SHORT>{kNodeAreaRoot}));
    CfgNode* root = vyxcfgNodeChild(libraryArea, 0);
    EXPECT_EQ(root->area, kAreaProcess);
    EXPECT_EQ(root->image, 38);
    EXPECT_EQ(root->openImage, 39);
    expandNode(nullptr, 0, root);
    EXPECT_EQ(childTypes(root), (std::vector<SHORT>{kNodeAlarms, kNodeHolds, kNodeRules, kNodeRuleSets, kNodeActions,
                                                    kNodeActionSets, kNodeJobs}));
    for (DWORD i = 0; i < root->childCount; ++i) {
        const CfgNode* f = vyxcfgNodeChild(root, i);
        EXPECT_FALSE(std::string(f->header.achName).empty()) << f->nodeType;
        EXPECT_EQ(f->editable, 1) << "no stored object above: " << f->nodeType;
        EXPECT_EQ(f->stored, 0);
        EXPECT_EQ(f->hasChildren, 1);
        EXPECT_EQ(f->refreshAnchor, 1);
    }
    CfgNode* monitors = tree.add(tree.library(), kNodeMonitors, 0, 1, 0, kAreaLibrary);
    expandNode(nullptr, 0, monitors);
    EXPECT_EQ(childTypes(monitors), (std::vector<SHORT>{kNodeAlarmMonitor, kNodeHoldMonitor, kNodeProcessMonitor}));

    // An administration area whose administrator the user is not gets no
    // process area; a folder below an environment object is editable, one
    // below another stored object is not.
    NodeTree noRights(false);
    CfgNode* admin = noRights.add(noRights.library(), kNodeAdminArea, 0, 1, 0, kAreaLibrary);
    expandNode(nullptr, 0, admin);
    EXPECT_EQ(admin->childCount, 0u);
    // Both parents are stored objects in the library area, with object type 69 here and 30 below.
    // The folder under type 69 comes out editable and the one under type 30 does not, although
    // both parents are themselves marked editable.
    CfgNode* environment = tree.add(tree.library(), 99, 1, 1, 0, kAreaLibrary, 69);
    CfgNode* underEnvironment = tree.add(environment, kNodeAreaRoot);
    expandNode(nullptr, 0, underEnvironment);
    EXPECT_EQ(vyxcfgNodeChild(underEnvironment, 0)->editable, 1);
    CfgNode* other = tree.add(tree.library(), 98, 1, 1, 0, kAreaLibrary, 30);
    CfgNode* underOther = tree.add(other, kNodeAreaRoot);
    expandNode(nullptr, 0, underOther);
    EXPECT_EQ(vyxcfgNodeChild(underOther, 0)->editable, 0);
}

TEST(ProcessArea, ActionsCannotBeExpandedAndADropChangesNothing)
{
    NodeTree tree;
    CfgNode* action = tree.add(tree.library(), kNodeAction, 1, 1, 0, kAreaProcess, vyxDmObjTypeXActionCfg);
    CfgNode* set = tree.add(tree.library(), kNodeActionSet, 1, 1, 0, kAreaProcess, vyxDmObjTypeActionSetCfg);
    expandNode(nullptr, 0, action);
    expandNode(nullptr, 0, set);
    // Child counts are unsigned, so the sum is 0 here only when neither node received a child.
    EXPECT_EQ(action->childCount + set->childCount, 0u);
    CfgNode* job = tree.add(tree.library(), kNodeJob, 1, 1, 0, kAreaProcess, vyxDmObjTypeJobCfg);
    expandNode(nullptr, 0, job);
    ASSERT_EQ(childTypes(job), (std::vector<SHORT>{kNodeJobAssignments}));
    // The job has one child, its assignments folder, and the groups and users appear only when
    // that folder is expanded in turn. They belong to the library area although their parent is in
    // the process area.
    expandNode(nullptr, 0, vyxcfgNodeChild(job, 0));
    EXPECT_EQ(childTypes(vyxcfgNodeChild(job, 0)), (std::vector<SHORT>{kNodeGroups, kNodeUsers}));
    EXPECT_EQ(vyxcfgNodeChild(vyxcfgNodeChild(job, 0), 0)->area, kAreaLibrary);

    CfgNode* otherLibrary = tree.add(tree.library(), kNodeLibraryArea, 0, 1, 0, kAreaLibrary);
    EXPECT_EQ(VyxCfgHandleDropOfNode(nullptr, action, otherLibrary), 0);
    EXPECT_EQ(otherLibrary->childCount, 0u);
    plat::Menu menu;
    const LONG point[2] = {0, 0};
    // A null point and a null menu each give E_FAIL. With both present and item 0 the call
    // succeeds and adds nothing, so a caller has to look at the menu's count, not just at the
    // result.
    EXPECT_EQ(VyxCfgProcessPopupMenu(nullptr, &menu, nullptr, 0), E_FAIL);
    EXPECT_EQ(VyxCfgProcessPopupMenu(point, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(VyxCfgProcessPopupMenu(point, &menu, nullptr, 0), 0) << "no node: nothing added";
    EXPECT_EQ(menu.count(), 0);
}

} // namespace
