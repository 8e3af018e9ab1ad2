// client/desktop/tests/routing_test.cpp — the desktop's message routing as
// its children hand their messages on: which route keeps which message of
// which map, the handled flag, focus memory, the accelerators' toolbar and
// button, the toolbar commands the rebars take, and the context menus of
// the tree and the document list (where they open, what they offer).

#include "client/desktop/tests/desktoptest.h"

#include "platform/menu.h"
#include "platform/winuser.h"

#include <gtest/gtest.h>

namespace {

using namespace desktoptest;

constexpr UINT kRoutingLoginDialog = 15200;

class Routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        ui.answerMessageBoxes(plat::IDOK);
        ui.answer(13760, [](plat::DialogDriver& d) { d.press(13766); });   // errors of reads no library answers
        ui.answer(kRoutingLoginDialog, [this](plat::DialogDriver& d) {
            ++logins;
            d.press(plat::IDCANCEL);
        });
        ui.answerMenu([this](const plat::Menu& menu) {
            std::vector<bool> enabled;
            for (int i = 0; i < menu.count(); ++i)
                enabled.push_back(menu.item(i).isEnabled());
            menuEnabled.push_back(enabled);
            return 0u;
        });
        writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents"), submenuEntry("&Tools", "tools")});
        writeMenu("", "documents", {{"&New", 3}});
        writeMenu("", "tools", {{"&Options", 3}, {"&Refresh", 43}});
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        writeLibraryList("Routes", {{"Pumps"}});
        start("Routes");
    }
    void start(const std::string& group)
    {
        desktop = std::make_unique<Desktop>();
        ASSERT_EQ(desktop->start(group), S_OK);
        desktop->window->move({40, 30, 900, 640});
    }
    // A child's message through the routing: whether a route kept it.
    bool route(RouteCall& call)
    {
        plat::sendMessage(desktop->window->handle(), kRouteMessage, 0, reinterpret_cast<LPARAM>(&call));
        return call.handled;
    }
    bool routeNotify(int map, RouteNotify& n, LRESULT* result = nullptr)
    {
        RouteCall call{map, wm::kNotify, static_cast<WPARAM>(n.from), reinterpret_cast<LPARAM>(&n)};
        const bool kept = route(call);
        if (result)
            *result = call.result;
        return kept;
    }
    std::vector<std::string> menuItems(std::size_t i) { return ui.menus().at(i).items; }
    plat::Rect screenRect(int id)
    {
        const plat::ControlRect r = *desktop->control(id)->placement();
        const plat::Rect w = desktop->window->rect();
        return {w.x + r.left, w.y + r.top, r.width(), r.height()};
    }

    qantest::UiScript ui;
    int logins = 0;
    std::vector<std::vector<bool>> menuEnabled;
    std::unique_ptr<Desktop> desktop;
};

// Which map takes which message: notifications of maps 0 and 208 by sender
// and code, of the other maps by code; unknown ones go on to the child.
TEST_F(Routing, EachMapKeepsItsOwnMessagesAndLetsTheRestGoOn)
{
    struct Case {
        const char* what;
        int map;
        UINT message;
        WPARAM wParam;
        int from;   // notifications: the sender and the code
        int code;
        LPARAM lParam;
        bool kept;
    } cases[] = {
        {"erasing the control's ground", 0, wm::kEraseBackground, 0, 0, 0, 0, true},
        {"the rebar asked for its drop target", 0, wm::kNotify, 0, kOuterRebar, nm::kRebarGetObject, 0, true},
        {"another notification of the rebar", 0, wm::kNotify, 0, kOuterRebar, -831, 0, false},
        {"a band drag told by another sender", 0, wm::kNotify, 0, kInnerRebar, nm::kRebarEndDrag, 0, false},
        {"a tree notification with the list's id", 0, wm::kNotify, 0, kDocList, nm::kTreeItemExpanding, 0, false},
        {"the last toolbar command of the list rebar", kInnerRebar, wm::kCommand, 1044, 0, 0, kListToolbar, true},
        {"one past it", kInnerRebar, wm::kCommand, 1045, 0, 0, kListToolbar, false},
        {"one before the first", kOuterRebar, wm::kCommand, 1023, 0, 0, kLibraryToolbar, false},
        {"the last of the main rebar", kOuterRebar, wm::kCommand, 1044, 0, 0, kLibraryToolbar, true},
        {"a map without routes", kMainToolbar, wm::kCommand, 1030, 0, 0, 0, false},
        {"a cell of the list from the list", kRightPane, wm::kNotify, 0, kDocList, nm::kListGetDispInfo, 0, true},
        {"a cell code from another sender", kRightPane, wm::kNotify, 0, kStatusBar, nm::kListGetDispInfo, 0, false},
        {"the tree's tip shows itself", kTree, wm::kNotify, 0, kTree, nm::kTipShow, 0, false},
        {"focus memory lets the child see the loss", kTree, wm::kKillFocus, 0, 0, 0, 0, false},
        {"the view combo's choice", kViewBox, wm::kCommand, kViewCombo | (nm::kComboSelChange << 16), 0, 0, 0, true},
        {"another command of the view combo", kViewBox, wm::kCommand, kViewCombo | (5u << 16), 0, 0, 0, false},
        {"the up-down works as its class does", kRowSpin, wm::kKillFocus, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        RouteNotify n;
        n.from = c.from;
        n.code = c.code;
        RouteCall call{c.map, c.message, c.wParam, c.message == wm::kNotify ? reinterpret_cast<LPARAM>(&n) : c.lParam};
        EXPECT_EQ(route(call), c.kept) << c.what;
        if (c.message == wm::kEraseBackground) {
            EXPECT_EQ(call.result, 1) << c.what;
        }
    }
    plat::pumpMessages();
    EXPECT_EQ(logins, 0) << "the rebars' toolbar commands beyond the menus ran nothing";
}

// Tips and drawing answered through the routes.
TEST_F(Routing, ToolbarsAskTheirTipsAndColoursThroughTheirRoutes)
{
    RouteNotify tip;
    tip.code = nm::kTipGetDispInfo;
    tip.item = 1025;
    ASSERT_TRUE(routeNotify(kLibraryToolbar, tip));
    EXPECT_EQ(tip.text, "Log &out");
    RouteNotify listTip;
    listTip.code = nm::kTipGetDispInfo;
    ASSERT_TRUE(routeNotify(kListToolbar, listTip));
    EXPECT_EQ(listTip.text, "Refresh the document list");

    RouteNotify draw;
    draw.from = kMainToolbar;
    draw.code = nm::kCustomDraw;
    draw.drawStage = kDrawItemPrePaint;
    draw.itemState = kItemHot;
    LRESULT answer = 0;
    ASSERT_TRUE(routeNotify(0, draw, &answer));
    EXPECT_EQ(static_cast<DWORD>(answer), kDrawNoEdges);
    EXPECT_EQ(draw.textColour, kHotToolbarText);
}

// A band drag of the main rebar: between its begin and its end a mouse move
// over the rebar moves the border between the tree and the list along their
// row; before and after, the move is not the rebar's to keep.
TEST_F(Routing, TheBandDragFlagHoldsFromItsBeginToItsEnd)
{
    const plat::ControlRect tree = *desktop->control(kTree)->placement();
    RouteCall move{kOuterRebar, wm::kMouseMove, static_cast<WPARAM>(static_cast<LPARAM>(40))};
    EXPECT_FALSE(route(move)) << "no band is dragged";
    EXPECT_EQ(desktop->control(kTree)->placement()->width(), tree.width());

    RouteNotify begin;
    begin.from = kOuterRebar;
    begin.code = nm::kRebarBeginDrag;
    EXPECT_FALSE(routeNotify(0, begin)) << "the rebar goes on with its own drag";
    move = {kOuterRebar, wm::kMouseMove, static_cast<WPARAM>(static_cast<LPARAM>(40))};
    EXPECT_TRUE(route(move));
    const plat::ControlRect moved = *desktop->control(kTree)->placement();
    EXPECT_EQ(moved.width(), tree.width() + 40);
    EXPECT_EQ(moved.top, tree.top);
    EXPECT_EQ(moved.bottom, tree.bottom);
    EXPECT_EQ(desktop->control(kDocList)->placement()->left, moved.right + 4) << "the list follows on its row";

    RouteNotify end;
    end.from = kOuterRebar;
    end.code = nm::kRebarEndDrag;
    EXPECT_TRUE(routeNotify(0, end));
    move = {kOuterRebar, wm::kMouseMove, static_cast<WPARAM>(static_cast<LPARAM>(40))};
    EXPECT_FALSE(route(move));
    EXPECT_EQ(desktop->control(kTree)->placement()->width(), moved.width());
}

// The child that lost the focus to another window gets it back when the
// control gets the focus; a move inside the window forgets it.
TEST_F(Routing, TheFocusComesBackToTheChildThatLostItToAnotherWindow)
{
    plat::Window& w = *desktop->window;
    const HWND window = w.handle();
    struct Case {
        const char* what;
        std::vector<int> focusPath;   // 0: the focus leaves the control's window
        int focusedAfter;             // once the control gets the focus again
    } cases[] = {
        {"left from the tree", {kTree, 0}, kTree},
        {"left from the view combo", {kViewCombo, 0}, kViewCombo},
        {"left from the document list", {kDocList, 0}, kDocList},
        {"left from the row limit", {kRowEdit, 0}, kRowEdit},
        {"moved inside the window", {kViewCombo, kDocList}, kTree},
        {"left, came back, moved inside", {kDocList, 0, kViewCombo}, kTree},
        {"left from a child without memory", {kRowSpin, 0}, kTree},
    };
    for (const Case& c : cases) {
        w.setFocus(kTree);
        w.setFocus(kRowSpin);   // a move inside: nothing remembered
        for (int id : c.focusPath) {
            if (id != 0 && w.focus() == 0)
                plat::sendMessage(window, wm::kSetFocus);   // the control comes back first
            w.setFocus(id);
        }
        plat::sendMessage(window, wm::kSetFocus);
        EXPECT_EQ(w.focus(), c.focusedAfter) << c.what;
    }
}

// Accelerators name the toolbar in bits 8 to 10 and the button in the low
// byte: the main toolbar's open their drop-down menus, the others run
// their entry's command; anything beyond a menu does nothing.
TEST_F(Routing, AcceleratorsPressTheButtonOfTheirToolbar)
{
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.selectTreeItem(kTree, desktop->libraryNode("Pumps")));
    plat::pumpMessages();
    logins = 0;
    struct Case {
        UINT id;
        std::vector<std::string> menu;   // the drop-down shown; empty: none
        int logins;                      // the login command ran
    } cases[] = {
        {0x101, {"&Options", "&Refresh"}, 0},
        {0x100, {"&New"}, 0},
        {0x900, {"&New"}, 0},   // bit 11 is not the toolbar's
        {0x102, {}, 0},
        {0x200, {}, 1},
        {0x202, {}, 0},
        {0x300, {}, 0},         // the lower toolbar is empty
        {0x401, {}, 0},         // the list toolbar has one button
        {0x500, {}, 0},
        {0x0, {}, 0},
    };
    for (const Case& c : cases) {
        const std::size_t shown = ui.menus().size();
        logins = 0;
        plat::postMessage(desktop->window->handle(), plat::WM_COMMAND, c.id);
        plat::pumpMessages();
        plat::pumpMessages();
        if (c.menu.empty()) {
            EXPECT_EQ(ui.menus().size(), shown) << std::hex << c.id;
        } else {
            ASSERT_EQ(ui.menus().size(), shown + 1) << std::hex << c.id;
            EXPECT_EQ(menuItems(shown), c.menu) << std::hex << c.id;
        }
        EXPECT_EQ(logins, c.logins) << std::hex << c.id;
    }
    // Alt and the marked letter, wherever the focus is.
    const std::size_t shown = ui.menus().size();
    ASSERT_TRUE(user.pressKey('T', plat::kAcceleratorAlt)) << user.error();
    plat::pumpMessages();
    ASSERT_EQ(ui.menus().size(), shown + 1);
    EXPECT_EQ(menuItems(shown), (std::vector<std::string>{"&Options", "&Refresh"}));
    logins = 0;
    ASSERT_TRUE(user.pressKey('I', plat::kAcceleratorAlt));
    plat::pumpMessages();
    EXPECT_EQ(logins, 1) << "Log &in";
}

// The tree's menu opens where the mouse was clicked, or at the selected
// node for the keyboard's key; a mouse point outside the tree opens nothing.
TEST_F(Routing, TheTreesMenuOpensAtTheClickOrAtTheSelectedNode)
{
    plat::UserInput user(*desktop->window);
    const plat::Rect tree = screenRect(kTree);
    ASSERT_TRUE(user.rightClickTreeItem(kTree, desktop->libraryNode("Pumps"), 25, 33)) << user.error();
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(desktop->control(kTree)->treeSelection(), desktop->libraryNode("Pumps")) << "the node under the click";
    EXPECT_EQ(menuItems(0), (std::vector<std::string>{"Log &in", "Log &out"}));
    EXPECT_EQ(ui.menus()[0].x, tree.x + 25);
    EXPECT_EQ(ui.menus()[0].y, tree.y + 33);

    ASSERT_TRUE(user.contextMenuKey(kTree, 12, 18)) << user.error();
    ASSERT_EQ(ui.menus().size(), 2u);
    EXPECT_EQ(ui.menus()[1].x, tree.x + 12) << "where the view shows the selected node";
    EXPECT_EQ(ui.menus()[1].y, tree.y + 18);
    ASSERT_TRUE(user.contextMenuKey(kTree));
    ASSERT_EQ(ui.menus().size(), 3u);
    EXPECT_EQ(ui.menus()[2].x, tree.x) << "at the tree when the view tells no place";
    EXPECT_EQ(ui.menus()[2].y, tree.y);

    RouteCall outside{kTree, wm::kContextMenu, 0, packPoint(tree.x + tree.width + 5, tree.y + 5)};
    EXPECT_TRUE(route(outside));
    EXPECT_EQ(ui.menus().size(), 3u) << "a mouse point beside the tree";
}

// The document list's menu: the client configuration's list menu, only for
// selected rows, its entries enabled by how many are selected.
class ListMenus : public Routing {
protected:
    void SetUp() override
    {
        writeLibrarySettings("Lists", "docmenu");
        writeMenuEntries("Lists", "docmenu", {entryFor("&Check out", 11, 1), entryFor("&Copy", 13, 2)});
        writeLibraryList("ListGroup", {{"Lists"}});
        Routing::SetUp();
        start("ListGroup");
        ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Lists")), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
        plat::Variant search = searchVariant("Engineering", 3, 3, 3);
        plat::Variant results = resultsVariant(3);
        ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
        ASSERT_EQ(desktop->control(kDocList)->itemCount(), 3);
    }
    // A command entry with its selection rule: 1 exactly one document, 2 any.
    static MenuEntry entryFor(const std::string& label, LONG command, LONG rule)
    {
        MenuEntry entry = commandEntry(label, command);
        entry.lValue1 = rule;
        return entry;
    }
};

TEST_F(ListMenus, TheListsMenuOffersItsEntriesByTheSelection)
{
    plat::UserInput user(*desktop->window);
    plat::Control* list = desktop->control(kDocList);
    const plat::Rect at = screenRect(kDocList);
    ASSERT_TRUE(user.rightClick(kDocList, 1, 30, 40)) << user.error();
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(menuItems(0), (std::vector<std::string>{"&Check out", "&Copy"}));
    EXPECT_EQ(menuEnabled.at(0), (std::vector<bool>{true, true})) << "one row selected";
    EXPECT_EQ(ui.menus()[0].x, at.x + 30);
    EXPECT_EQ(ui.menus()[0].y, at.y + 40);

    ASSERT_TRUE(user.selectItems(kDocList, {0, 2}));
    ASSERT_TRUE(user.contextMenuKey(kDocList, 8, 60));
    ASSERT_EQ(ui.menus().size(), 2u);
    EXPECT_EQ(menuEnabled.at(1), (std::vector<bool>{false, true})) << "two rows selected";
    EXPECT_EQ(ui.menus()[1].x, at.x + 8) << "at the selected row, for the keyboard";
    EXPECT_EQ(ui.menus()[1].y, at.y + 60);

    list->setSelection(-1);
    ASSERT_TRUE(user.rightClick(kDocList, -1, 30, 200));
    EXPECT_EQ(ui.menus().size(), 2u) << "no selected row, no menu";
}

} // namespace
