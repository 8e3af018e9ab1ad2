// designer/areas/print/tests/area_test.cpp — the print area: command tables
// over node records of every kind, what each node gets when expanded, and,
// over a Holdfast library on disk, the listing of print configurations,
// drops and the print service's advanced settings.

#include "designer/areas/print/cfgprarea.h"

#include "designer/areas/common/tests/areatest.h"
#include "designer/core/cnfgdialog.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/lists/typedlists.h"
#include "interfaces/cfgtwexports.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

// Exercises the print area at two levels. The plain tests hang node records in an in-memory
// NodeTree and call buildCommandTable and expandNode on them directly, while the PrintAreaLibrary
// tests give every test its own Holdfast library and work down from the library area to the folder
// and its configurations. Dialogs are answered by callbacks registered with ui before the call
// that opens them. The three C entry points are declared here by hand; C linkage carries no
// parameter types, so the linker will not notice when a declaration drifts from its definition.
extern "C" int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* library, plat::HWND parent);
extern "C" int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
extern "C" int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                      plat::TreeItem item);

namespace {

using namespace cfgpr;
using areatest::childNames;
using areatest::childTypes;
using areatest::menuOf;
using areatest::NodeTree;
using V = std::vector<std::string>;

// Each row sets the library rights on the tree and the editable and replicated marks on the node,
// then compares the whole menu. The two kinds of right act separately: a print folder with rights
// but editable 0 loses New and keeps Delete, and without rights it loses both.
TEST(PrintArea, TheCommandTableFollowsRightsTheNodesRightsAndReplicas)
{
    const V all{"New", "-", "Copy", "Modify", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"};
    // The expected lists keep a leading "-" where the first group of commands is empty, because
    // the command table holds its separators whatever is left around them.
    struct Case { SHORT type; LONG stored; bool rights; LONG editable; LONG replicated; V menu; } cases[] = {
        {kNodePrintFolder, 0, true, 1, 0, {"New", "-", "Delete", "-", "Refresh", "-", "About"}},
        {kNodePrintFolder, 0, true, 0, 0, {"-", "Delete", "-", "Refresh", "-", "About"}},
        {kNodePrintFolder, 0, false, 1, 0, {"-", "Refresh", "-", "About"}},
        {kNodePrintCfg, 1, true, 1, 0, all},
        {kNodePrintCfg, 1, true, 0, 0, {"-", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodePrintCfg, 1, false, 1, 0, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodePrintCfg, 1, true, 1, 1,
         {"Delete", "Remove Replicate Flag", "-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodePrintCfg, 1, false, 1, 1, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodePrintMonitor, 0, true, 0, 0, {"View", "-", "About"}},
        {kNodePrintMonitor, 0, false, 0, 0, {"View", "-", "About"}},
    };
    for (const Case& c : cases) {
        NodeTree tree(vyxLibTypeHoldfastMgr, c.rights);
        CfgNode* node = tree.add(tree.library(), kAreaPrint, c.type, c.stored, c.editable, c.replicated, "Queue",
                                 vyxDmObjTypePrintCfg);
        EXPECT_EQ(menuOf(buildCommandTable(node)), c.menu)
            << c.type << " rights " << c.rights << " editable " << c.editable << " replica " << c.replicated;
        const std::vector<LONG> bar = toolbarCommands(buildCommandTable(node));
        // The toolbar is derived from the same table but must not inherit that leading separator.
        // The test for empty comes first because front() on an empty vector is undefined.
        if (!bar.empty()) {
            EXPECT_NE(bar.front(), kCmdSeparator) << c.type;
        }
    }
}

TEST(PrintArea, ExpansionHangsItsNodesWhereTheLibraryAndTheAreaRightsAllow)
{
    // The last column is the editable value expected on the new child, so it counts only in rows
    // that expect one.
    struct Case { const char* what; SHORT parentType; LONG areaAdmin; std::vector<SHORT> children; LONG rights; } cases[] = {
        {"library area", kNodeLibraryArea, 1, {kNodePrintFolder}, 1},
        {"administered area", kNodeAdminArea, 1, {kNodePrintFolder}, 1},
        {"area of someone else", kNodeAdminArea, 0, {}, 0},
        {"monitors", kNodeMonitors, 1, {kNodePrintMonitor}, 0},
        {"another core node", 11, 1, {}, 0},
    };
    for (const Case& c : cases) {
        NodeTree tree(vyxLibTypeHoldfastMgr);
        CfgNode* parent = tree.add(tree.library(), 0, c.parentType);
        // The areaAdmin column reaches the node only for an administration area. In the library
        // area and monitor rows it has no influence on the result.
        if (c.parentType == kNodeAdminArea) {
            parent->stored = 1;
            parent->header.objType = kAdminAreaKind;
            parent->adminStatus = c.areaAdmin;
        }
        expandNode(nullptr, 0, parent);
        EXPECT_EQ(childTypes(parent), c.children) << c.what;
        // A row without children stops here, since there is no child 0 to look at.
        if (!c.children.empty()) {
            const CfgNode* child = vyxcfgNodeChild(parent, 0);
            EXPECT_EQ(child->area, kAreaPrint) << c.what;
            EXPECT_EQ(child->editable, c.rights) << c.what;
            EXPECT_FALSE(std::string(vyxcfgNodeName(child)).empty()) << c.what;
        }
    }
    // Under a stored configuration (not an administration area) the folder
    // offers no New; without a library above nothing is added.
    NodeTree tree(vyxLibTypeHoldfastMgr);
    CfgNode* owner = tree.add(tree.library(), 0, 5999, 1, 1, 0, "Owner", 25);
    CfgNode* area = tree.add(owner, 0, kNodeLibraryArea);
    expandNode(nullptr, 0, area);
    // The folder is still added below the stored owner, but with editable 0, which by the command
    // table test above is what takes New out of its menu.
    ASSERT_EQ(childTypes(area), (std::vector<SHORT>{kNodePrintFolder}));
    EXPECT_EQ(vyxcfgNodeChild(area, 0)->editable, 0);
    // This record belongs to no NodeTree, so the test has to free it itself at the end.
    CfgNode orphan{};
    orphan.nodeType = kNodeLibraryArea;
    expandNode(nullptr, 0, &orphan);
    EXPECT_EQ(orphan.childCount, 0u);
    vyxcfgutil_cfgobjFree(&orphan);
}

TEST(PrintArea, APrintConfigurationHoldsTheLibraryAreasThreeFolders)
{
    NodeTree tree(vyxLibTypeHoldfastMgr);
    CfgNode* config = tree.add(tree.library(), kAreaPrint, kNodePrintCfg, 1, 1, 0, "Queue", vyxDmObjTypePrintCfg);
    expandNode(nullptr, 0, config);
    ASSERT_EQ(childTypes(config), (std::vector<SHORT>{kNodeNotifications, kNodeModifications1, kNodeModifications2}));
    // The object kinds are listed in the order of the children, so kinds[i] is compared with child
    // i; changing the order of the folders means changing both lists.
    const LONG kinds[] = {11, 54, 55};
    for (DWORD i = 0; i < 3; ++i) {
        const CfgNode* f = vyxcfgNodeChild(config, i);
        EXPECT_EQ(f->area, 0) << "served by the library area";
        EXPECT_EQ(f->header.objType, kinds[i]);
        EXPECT_EQ(f->refreshAnchor, 1);
        // The folder has not been expanded yet, so the mark has to be set when the folder is made
        // and not when its contents are read.
        EXPECT_EQ(f->hasChildren, 1);
    }
}

TEST(PrintArea, ThePopupMenuEntryPointNeedsAPointAndAMenu)
{
    plat::Menu menu;
    const LONG point[2] = {1, 1};
    // Both failing calls also pass a null tree, so the missing point or menu has to win over the
    // missing node, which alone gives 0.
    EXPECT_EQ(VyxCfgProcessPopupMenu(nullptr, &menu, nullptr, 0), static_cast<int>(E_FAIL));
    EXPECT_EQ(VyxCfgProcessPopupMenu(point, nullptr, nullptr, 0), static_cast<int>(E_FAIL));
    EXPECT_EQ(VyxCfgProcessPopupMenu(point, &menu, nullptr, 0), 0) << "no node: nothing";
}

// Gives each test a library in a repository of its own: the static counter numbers the folders
// within one run, so configurations written by one test do not turn up in the listing of the next.
class PrintAreaLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        // The library's command server stays loaded for the whole run.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with lib still
        // null.
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgpr_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
    }

    // Members are destroyed in reverse order, so the script outlives the library list; keep ui
    // first if members are added.
    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;
};

TEST_F(PrintAreaLibrary, TheFolderListsTheLibrarysPrintConfigurations)
{
    designertest::writeObjects(lib, vyxDmObjTypePrintCfg, {"Plotter", "Archive", "Office"});
    // Unlike the in-memory tests, the tree is given the library itself, which the second expansion
    // needs to list what is stored there.
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* area = tree.add(tree.library(), 0, kNodeLibraryArea);
    expandNode(nullptr, 0, area);
    CfgNode* folder = vyxcfgNodeChild(area, 0);
    expandNode(nullptr, 0, folder);
    // The names were written as Plotter, Archive, Office, so this also checks that the listing is
    // sorted.
    EXPECT_EQ(childNames(folder), (V{"Archive", "Office", "Plotter"}));
    for (DWORD i = 0; i < folder->childCount; ++i) {
        const CfgNode* c = vyxcfgNodeChild(folder, i);
        EXPECT_EQ(c->nodeType, kNodePrintCfg);
        EXPECT_EQ(c->stored, 1);
        EXPECT_EQ(c->editable, 1) << "listed straight from the library";
        EXPECT_EQ(c->header.objType, vyxDmObjTypePrintCfg);
    }
}

TEST_F(PrintAreaLibrary, ADropWithinOneLibraryDoesNothing)
{
    designertest::writeObjects(lib, vyxDmObjTypePrintCfg, {"Office"});
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* area = tree.add(tree.library(), 0, kNodeLibraryArea);
    expandNode(nullptr, 0, area);
    CfgNode* folder = vyxcfgNodeChild(area, 0);
    expandNode(nullptr, 0, folder);
    ASSERT_EQ(folder->childCount, 1u);
    // Both a single configuration and the whole folder are dropped on the area they came from. The
    // result 0 alone would not prove that nothing happened, so the message boxes and the stored
    // names are checked as well.
    for (CfgNode* dragged : {vyxcfgNodeChild(folder, 0), folder})
        EXPECT_EQ(VyxCfgHandleDropOfNode(nullptr, dragged, area), 0);
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_EQ(designertest::storedNames(lib, vyxDmObjTypePrintCfg), (V{"Office"}));
}

// The rows merge two sources: the library holds Office, Plotter and Archive, the process list
// holds Office and Retired. Office is in both and appears once, which gives four rows.
TEST_F(PrintAreaLibrary, TheAdvancedSettingsStoreOnlyInactiveQueues)
{
    designertest::writeObjects(lib, vyxDmObjTypePrintCfg, {"Office", "Plotter", "Archive"});
    utlVyxList processes{};
    vyxdmobj_ServiceProcessListCreate(&processes, 0);
    areatest::addProcess(processes, "Office", 1);
    areatest::addProcess(processes, "Retired", 0);
    // The callback runs while VyxCfgServiceAdvanced has the dialog open. A failed ASSERT inside it
    // leaves the callback and not the test, so the checks after the call still run.
    ui.answer(26950, [&](plat::DialogDriver& d) {
        const plat::Control* rows = d.control(kSvRows);
        ASSERT_EQ(rows->itemCount(), 4) << "the library's three and the retired queue";
        EXPECT_EQ(rows->itemText(rows->findItemText("Retired"), 1), "Inactive");
        EXPECT_EQ(rows->itemText(rows->findItemText("Office"), 1), "Active");
        ASSERT_TRUE(d.selectItems(kSvRows, {rows->findItemText("Plotter"), rows->findItemText("Archive")}));
        ASSERT_TRUE(d.setCheck(kSvSetTo, false));
        ASSERT_TRUE(d.press(kSvSet));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(VyxCfgServiceAdvanced(&processes, 23, lib, {}), 0);
    // OK rewrites the list: Office went in with 1 and is gone, Plotter and Archive were set
    // inactive in the dialog, and Retired stays as it was. The names are sorted because their
    // order in the list is not what is tested.
    V stored = areatest::processNames(processes);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (V{"Archive-", "Plotter-", "Retired-"})) << "an active queue is never written";

    // The second run makes a change that would show: Office set inactive would be a fourth entry,
    // so a count of three proves that Cancel dropped it.
    ui.answer(26950, [&](plat::DialogDriver& d) {
        const plat::Control* rows = d.control(kSvRows);
        ASSERT_TRUE(d.selectItems(kSvRows, {rows->findItemText("Office")}));
        ASSERT_TRUE(d.setCheck(kSvSetTo, false));
        ASSERT_TRUE(d.press(kSvSet));
        ASSERT_TRUE(d.press(kSvCancel));
    });
    EXPECT_EQ(VyxCfgServiceAdvanced(&processes, 23, lib, {}), 0);
    EXPECT_EQ(processes.dwNumInList, 3u) << "cancel keeps the list";
    vyxdmobj_ServiceProcessListFree(&processes);
}

// Runs the whole designer, with area libraries loaded by name, to see that a stored configuration
// can be reached from the root of the tree.
TEST_F(PrintAreaLibrary, TheDesignerShowsThePrintAndRenditionAreasWithTheirMonitors)
{
    designertest::writeObjects(lib, vyxDmObjTypePrintCfg, {"Office"});
    designertest::writeObjects(lib, vyxDmObjTypeRenditionCfg, {"Pdf"});
    cnfg::setAreaLibraryNames({"QanCfgLb", "", "QanCfgPr", "QanCfgRn", ""});
    // Set by the callback. If the designer dialog never opened, none of the checks in the callback
    // would run and the test could pass without testing anything.
    bool answered = false;
    ui.answer(cnfg::kDesignerDialog, [&](plat::DialogDriver& d) {
        answered = true;
        auto& dialog = *d.as<cnfg::DesignerDialog>();
        const std::string top = "Orv Tq5 Corvane Designer";
        // The tree is opened one level at a time, because the nodes of a level exist only after
        // their parent has been expanded; looking up the full path at once would find nothing.
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, dialog.treeControl()->treeRoot()));
        const V library{top, designertest::kLibraryName};
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, d.treeItem(cnfg::kTreeControl, library)));
        V area = library;
        area.push_back("Library Area - [Administrator]");
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, d.treeItem(cnfg::kTreeControl, area)));
        for (const auto& [folder, config] : {std::pair{"Print Settings", "Office"}, {"Rendition Settings", "Pdf"}}) {
            V path = area;
            path.push_back(folder);
            const plat::TreeItem item = d.treeItem(cnfg::kTreeControl, path);
            ASSERT_NE(item, 0u) << folder << ::testing::PrintToString(d.items(cnfg::kTreeControl));
            ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, item));
            path.push_back(config);
            EXPECT_NE(d.treeItem(cnfg::kTreeControl, path), 0u) << config;
        }
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxConfigure(&libraries.list, {}, 1), 1);
    EXPECT_TRUE(answered);
    // The names set above outlast this test, so the defaults are put back for whatever runs after
    // it.
    cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());
}

} // namespace
