// designer/core/tests/cnfg_test.cpp — the designer core with the test area
// libraries loaded by name: the top item, merged children of two areas,
// loading once and reloading, the selection timer, the toolbar, drops; and a
// library on a Holdfast repository on disk listed, added to, renamed in and
// deleted from through the tree.

#include "designer/core/cnfgdialog.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"
#include "designer/core/tests/holdfastlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using cnfg::DesignerDialog;
using cnfg::kTreeControl;

constexpr const char* kAreaA = "QanCfgTestAreaA";
constexpr const char* kAreaB = "QanCfgTestAreaB";

struct AreaLibrary {
    explicit AreaLibrary(const char* name) : module(plat::loadModule(name)) {}
    ~AreaLibrary() { plat::unloadModule(module); }
    int calls(const char* entry) const
    {
        return plat::moduleFunction<int (*)(const char*)>(module, "TestAreaCalls")(entry);
    }
    int lastCommand() const { return plat::moduleFunction<int (*)()>(module, "TestAreaLastCommand")(); }
    void setNewName(const char* name) const
    {
        plat::moduleFunction<void (*)(const char*)>(module, "TestAreaSetNewName")(name);
    }
    void reset() const { plat::moduleFunction<void (*)()>(module, "TestAreaReset")(); }
    plat::ModuleHandle module;
};

class Designer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(a.module) << plat::moduleErrorText();
        ASSERT_TRUE(b.module) << plat::moduleErrorText();
        a.reset();
        b.reset();
        cnfg::setAreaLibraryNames({kAreaA, kAreaB, "", "", ""});
    }
    void TearDown() override { cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames()); }

    // Runs the designer over the libraries; the body plays the user.
    void run(utlVyxList* libraries, std::function<void(plat::DialogDriver&, DesignerDialog&)> body)
    {
        qantest::UiScript script;
        ui = &script;
        bool answered = false;
        script.answer(cnfg::kDesignerDialog, [&](plat::DialogDriver& d) {
            answered = true;
            body(d, *d.as<DesignerDialog>());
            d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(vyxConfigure(libraries, {}, 1), 1);
        EXPECT_TRUE(answered);
        ui = nullptr;
    }

    AreaLibrary a{kAreaA};
    AreaLibrary b{kAreaB};
    qantest::UiScript* ui = nullptr;
};

std::vector<std::string> treeTexts(plat::DialogDriver& d) { return d.items(kTreeControl); }

TEST_F(Designer, WithoutAreaLibrariesOnlyTheTopItemShows)
{
    cnfg::setAreaLibraryNames({"QanCfgMissingA", "", "QanCfgMissingB", "", ""});
    run(nullptr, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        EXPECT_EQ(treeTexts(d), std::vector<std::string>{"Orv Tq5 Corvane Designer"});
        const plat::TreeItem top = dialog.treeControl()->treeRoot();
        EXPECT_TRUE(d.expandTreeItem(kTreeControl, top));
        EXPECT_EQ(treeTexts(d).size(), 1u) << "expanding adds nothing";
        EXPECT_FALSE(d.visible(cnfg::kFirstToolbarButton)) << "no toolbar without an area library";
    });
}

TEST_F(Designer, TwoAreasFillOneNodeAndSameNamedChildrenMerge)
{
    run(nullptr, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        EXPECT_EQ(treeTexts(d), (std::vector<std::string>{"Orv Tq5 Corvane Designer", "SHARED"}))
            << "\"Shared\" of the first area and \"SHARED\" of the second are one node";
        const plat::TreeItem shared = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED"});
        ASSERT_NE(shared, 0u);
        EXPECT_EQ(dialog.nodeOf(shared)->area, 1) << "the later area's record replaced the earlier one";
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, shared));
        EXPECT_EQ(treeTexts(d),
                  (std::vector<std::string>{"Orv Tq5 Corvane Designer", "SHARED", "A1", "A2", "B1"}));
    });
}

TEST_F(Designer, ChildrenLoadOnceUntilTheNodeIsReloaded)
{
    run(nullptr, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const plat::TreeItem shared = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED"});
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, shared));
        const int loaded = a.calls("expand") + b.calls("expand");
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, shared, false));
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, shared));
        EXPECT_EQ(a.calls("expand") + b.calls("expand"), loaded) << "an opened node is not loaded again";

        plat::sendMessage(dialog.handle(), WM_VYXCFG_RELOAD, 0, static_cast<LPARAM>(shared));
        EXPECT_EQ(a.calls("expand") + b.calls("expand"), loaded + 2) << "a reload asks every area again";
        EXPECT_EQ(treeTexts(d),
                  (std::vector<std::string>{"Orv Tq5 Corvane Designer", "SHARED", "A1", "A2", "B1"}));
        EXPECT_TRUE(dialog.treeControl()->treeItemExpanded(shared));

        // A node that cannot have children is never opened.
        const plat::TreeItem a1 = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED", "A1"});
        const int before = a.calls("expand");
        EXPECT_EQ(dialog.nodeOf(a1)->hasChildren, 0);
        d.doubleClickTreeItem(kTreeControl, a1);
        EXPECT_EQ(a.calls("expand"), before);
    });
}

TEST_F(Designer, MovingThroughTheTreeRebuildsTheToolbarOnceAfterTheUserRests)
{
    run(nullptr, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const plat::TreeItem top = dialog.treeControl()->treeRoot();
        const plat::TreeItem shared = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED"});
        const int rebuilds = dialog.toolbarRebuilds();
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(d.selectTreeItem(kTreeControl, i % 2 ? shared : top, plat::ControlEvent::kByKeyboard));
        EXPECT_EQ(dialog.toolbarRebuilds(), rebuilds) << "nothing while the arrow keys move the selection";
        EXPECT_TRUE(d.fireTimer(cnfg::kSelectTimer));
        EXPECT_EQ(dialog.toolbarRebuilds(), rebuilds + 1);
        EXPECT_FALSE(dialog.hasTimer(cnfg::kSelectTimer)) << "the timer fires once";
        EXPECT_TRUE(dialog.treeControl()->treeItemExpanded(shared)) << "the item rested on is opened";

        // A click rebuilds at once and waits for nothing.
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, top, plat::ControlEvent::kByKeyboard));
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, shared));
        EXPECT_EQ(dialog.toolbarRebuilds(), rebuilds + 2);
        EXPECT_FALSE(dialog.hasTimer(cnfg::kSelectTimer)) << "the click stopped the keyboard's timer";

        // The area's button runs its command through the dialog.
        ASSERT_TRUE(d.visible(cnfg::kFirstToolbarButton));
        EXPECT_EQ(d.text(cnfg::kFirstToolbarButton), "Reload");
        EXPECT_FALSE(d.visible(cnfg::kFirstToolbarButton + 1));
        ASSERT_TRUE(d.press(cnfg::kFirstToolbarButton));
        d.pump();
        EXPECT_EQ(b.lastCommand(), kCfgCmdReloadNode) << "the node belongs to the second area";
    });
}

TEST_F(Designer, DropsOntoTheNodeItselfItsParentOrItsDescendantsAreRefused)
{
    run(nullptr, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const plat::TreeItem top = dialog.treeControl()->treeRoot();
        const plat::TreeItem shared = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED"});
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, shared));
        const plat::TreeItem a1 = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED", "A1"});
        dialog.nodeOf(shared)->draggable = 1;
        EXPECT_FALSE(dialog.drop(a1, a1));
        EXPECT_FALSE(dialog.drop(a1, shared));
        EXPECT_FALSE(dialog.drop(shared, a1));
        EXPECT_EQ(ui->beeps(), 3);
        EXPECT_FALSE(dialog.drop(a1, top)) << "nodes outside any library drop nothing";
        EXPECT_EQ(a.calls("drop") + b.calls("drop"), 0);

        // The same refusals with the mouse: the drag starts, the drop beeps.
        ASSERT_TRUE(d.dragTreeItem(kTreeControl, a1, shared));
        EXPECT_EQ(ui->beeps(), 4);
        EXPECT_EQ(dialog.treeObject().dragging, 0);
        EXPECT_EQ(dialog.treeObject().dragTimer, -1);
        // A node that may not move does not start a drag, but is selected.
        plat::UserInput mouse(dialog);
        dialog.nodeOf(shared)->draggable = 0;
        EXPECT_FALSE(mouse.beginTreeDrag(kTreeControl, shared));
        EXPECT_EQ(dialog.treeControl()->treeSelection(), shared);
        EXPECT_EQ(dialog.treeObject().dragItem, 0u);
        EXPECT_EQ(dialog.treeControl()->treeDragItem(), 0u);
    });
}

TEST_F(Designer, CtrlCAndCtrlVPasteTheCopiedNodeThroughItsArea)
{
    run(nullptr, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const plat::TreeItem shared = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED"});
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, shared));
        const plat::TreeItem a1 = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED", "A1"});
        const plat::TreeItem b1 = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", "SHARED", "B1"});
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, a1));
        ASSERT_TRUE(d.pressKey('C', plat::kAcceleratorControl));
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, b1));
        ASSERT_TRUE(d.pressKey('V', plat::kAcceleratorControl));
        d.pump();
        EXPECT_EQ(a.calls("drop"), 1) << "the copied node's area takes the paste";
        EXPECT_EQ(b.calls("drop"), 0);
        EXPECT_EQ(a.calls("command") + b.calls("command"), 0) << "the keys go to the utilities, not the areas";
        ASSERT_TRUE(d.pressKey('V', plat::kAcceleratorControl));
        d.pump();
        EXPECT_EQ(a.calls("drop"), 1) << "a copy pastes once";
        (void)dialog;
    });
}

// ---- A library on a Holdfast repository ---------------------------------------------------------

TEST_F(Designer, ListsAddsRenamesAndDeletesTheConfigurationOfAHoldfastLibrary)
{
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");   // its trace logs live on
    ASSERT_TRUE(pinned) << plat::moduleErrorText();
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "designer_repository");
    ClientLib* lib = libraries.at(0);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    // One role made before the designer opens.
    DmObj* role = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&role, vyxLibTypeHoldfastMgr, 8, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(role->hdr.achName, sizeof role->hdr.achName, "Author");
    {
        qantest::UiScript quiet;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(role, nullptr, 3, lib, {}), S_OK);
    }
    vyxdmobj_ObjectAllocFree(&role);

    const std::vector<std::string> top{"Orv Tq5 Corvane Designer"};
    auto path = [&](std::initializer_list<const char*> below) {
        std::vector<std::string> p{"Orv Tq5 Corvane Designer", designertest::kLibraryName, "Roles"};
        p.insert(p.end(), below.begin(), below.end());
        return p;
    };
    run(&libraries.list, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const plat::TreeItem library = d.treeItem(kTreeControl, {"Orv Tq5 Corvane Designer", designertest::kLibraryName});
        ASSERT_NE(library, 0u);
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, library));
        const plat::TreeItem roles = d.treeItem(kTreeControl, path({}));
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, roles));
        EXPECT_NE(d.treeItem(kTreeControl, path({"Author"})), 0u) << "the library's role is listed";

        // Add: the group's toolbar button; the group reloads with the new role.
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, roles));   // a click rebuilds the toolbar at once
        a.setNewName("Approver");
        ASSERT_EQ(d.text(cnfg::kFirstToolbarButton), "New role");
        ASSERT_TRUE(d.press(cnfg::kFirstToolbarButton));
        d.pump();
        EXPECT_NE(d.treeItem(kTreeControl, path({"Approver"})), 0u);

        // Rename: a copy under the new name, then the old one deleted.
        const plat::TreeItem approver = d.treeItem(kTreeControl, path({"Approver"}));
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, approver));
        a.setNewName("Reviewer");
        dialog.runCommand(kCfgCmdCopyObject);
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, d.treeItem(kTreeControl, path({"Approver"}))));
        dialog.runCommand(kCfgCmdDeleteObject);
        EXPECT_EQ(d.treeItem(kTreeControl, path({"Approver"})), 0u);
        EXPECT_NE(d.treeItem(kTreeControl, path({"Reviewer"})), 0u);

        // Delete the role that was there before.
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, d.treeItem(kTreeControl, path({"Author"}))));
        dialog.runCommand(kCfgCmdDeleteObject);
        EXPECT_EQ(d.treeItem(kTreeControl, path({"Author"})), 0u);

        // A role dragged onto its library goes to the role's area to copy.
        ASSERT_TRUE(d.dragTreeItem(kTreeControl, d.treeItem(kTreeControl, path({"Reviewer"})), library));
        EXPECT_EQ(a.calls("drop"), 1);
    });
    EXPECT_EQ(designertest::storedNames(lib, 8), std::vector<std::string>{"Reviewer"}) << "the library holds exactly that";
}

}  // namespace
