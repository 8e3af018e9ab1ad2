// viewer/app/tests/menumanager_test.cpp — the menu tree, its paths and the
// enable states clients set, and the system-menu switches.
#include "viewer/app/menumanager.h"

#include "platform/menu.h"
#include "platform/winuser.h"

#include <gtest/gtest.h>

namespace {

// File (Open, a hidden command, Print with a shortcut, View (Toolbar, Zoom (In, Out))), Help.
plat::Menu sampleMenu()
{
    plat::Menu menu;
    plat::Menu& file = menu.appendPopup("&File");
    file.append(57601, "&Open...\tCtrl+O");
    file.append(32814, "Hidden");
    file.appendSeparator();
    file.append(57607, "&Print...\tCtrl+P");
    plat::Menu& view = menu.appendPopup("&View");
    view.append(32815, "Hidden first");
    view.append(32766, "Hidden second");
    view.append(59392, "&Toolbar");
    plat::Menu& zoom = view.appendPopup("&Zoom");
    zoom.append(32801, "Zoom &In");
    zoom.append(32802, "Zoom &Out");
    plat::Menu& help = menu.appendPopup("&Help");
    help.append(57664, "&About Viewer...");
    return menu;
}

struct Posted {
    std::vector<std::uint32_t> commands;
};

viewer::MenuHost hostFor(Posted& posted)
{
    viewer::MenuHost host;
    host.postCommand = [&posted](std::uint32_t id) {
        posted.commands.push_back(id);
        return true;
    };
    return host;
}

} // namespace

TEST(MenuManager, ReadsTheMenuIntoATreeOfPathsWithoutHiddenCommands)
{
    Posted posted;
    const plat::Menu menu = sampleMenu();
    viewer::CMenuManager manager(hostFor(posted), &menu);
    const std::vector<std::string> expected = {
        "File", "File|Open...", "File|Print...", "View", "View|Toolbar", "View|Zoom", "View|Zoom|Zoom In",
        "View|Zoom|Zoom Out", "Help", "Help|About Viewer..."};
    ASSERT_EQ(manager.GetMenuItemCount(), static_cast<std::int16_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(manager.GetMenuItem(static_cast<std::int16_t>(i)), expected[i]) << i;
    EXPECT_EQ(manager.GetMenuItem(-1), "");
    EXPECT_EQ(manager.GetMenuItem(static_cast<std::int16_t>(expected.size())), "");
    EXPECT_EQ(manager.findId(32814), nullptr);
    EXPECT_EQ(menu.find(32814) != nullptr, true);   // the caller's menu is left alone

    // The window's own menu loses its hidden commands when merged; nothing is added twice.
    plat::Menu window = sampleMenu();
    window.item(2).popup->append(57665, "&Index");
    ASSERT_TRUE(manager.MergeWindowMenu(&window));
    EXPECT_EQ(window.find(32815), nullptr);
    EXPECT_EQ(window.find(32766), nullptr);
    EXPECT_EQ(manager.GetMenuItemCount(), static_cast<std::int16_t>(expected.size() + 1));
    EXPECT_EQ(manager.GetMenuItem(static_cast<std::int16_t>(expected.size())), "Help|Index");
    EXPECT_FALSE(manager.MergeWindowMenu(nullptr));
}

TEST(MenuManager, PathsAndIdsEnableAndRunCommands)
{
    Posted posted;
    const plat::Menu menu = sampleMenu();
    viewer::CMenuManager manager(hostFor(posted), &menu);
    struct Case {
        const char* path;
        std::int16_t state;
        std::int16_t answer;   // of Enable
        std::int16_t after;    // IsEnabled afterwards
    } cases[] = {
        {"view|zoom|zoom in", 0, 0, 0},   // letter case is ignored
        {"FILE|PRINT...", 0, 0, 0},
        {"File|Print...", 1, 1, 1},
        {"File|Open...", 2, -2, 1},       // no such state: nothing changes
        {"Help|About Viewer...|More", 0, -1, -1},   // no sub-menu there
        {"Window", 0, -1, -1},
        {"View|Zoom", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.Enable(c.path, c.state), c.answer) << c.path;
        EXPECT_EQ(manager.IsEnabled(c.path), c.after) << c.path;
    }
    EXPECT_FALSE(manager.IsMenuIDEnabled(static_cast<std::int16_t>(32801)));
    EXPECT_TRUE(manager.IsMenuIDEnabled(static_cast<std::int16_t>(32802)));
    EXPECT_TRUE(manager.IsMenuIDEnabled(12345));   // not in the tree
    EXPECT_EQ(manager.IsEnabledID(32801), 0);
    EXPECT_EQ(manager.IsEnabledID(12345), -1);
    EXPECT_FALSE(manager.EnableID(32802, 2));
    EXPECT_FALSE(manager.EnableID(12345, 0));
    EXPECT_TRUE(manager.EnableID(32802, 0));
    EXPECT_FALSE(manager.IsMenuIDEnabled(static_cast<std::int16_t>(32802)));

    EXPECT_TRUE(manager.Execute("file|open..."));
    EXPECT_TRUE(manager.ExecuteID(57664));
    EXPECT_TRUE(manager.Execute("View"));   // a sub-menu runs command 0
    EXPECT_FALSE(manager.Execute("Nothing"));
    EXPECT_FALSE(manager.ExecuteID(1));
    EXPECT_EQ(posted.commands, (std::vector<std::uint32_t>{57601, 57664, 0}));

    viewer::CMenuManager lonely({}, &menu);   // no window to post to
    EXPECT_FALSE(lonely.ExecuteID(57601));
}

TEST(MenuManager, SystemMenusAreDisabledWithoutGraying)
{
    plat::Menu mainMenu, frameMenu;
    for (plat::Menu* m : {&mainMenu, &frameMenu}) {
        m->append(61536, "Close");
        m->append(61488, "Maximize", plat::MF_GRAYED);
    }
    bool frameThere = true;
    viewer::MenuHost host;
    host.mainSystemMenu = [&] { return &mainMenu; };
    host.frameSystemMenu = [&]() -> plat::Menu* { return frameThere ? &frameMenu : nullptr; };
    viewer::CMenuManager manager(host, nullptr);

    EXPECT_EQ(manager.SysIsEnabled(61488, 1), 0);   // grayed
    EXPECT_EQ(manager.SysIsEnabled(61536, 2), 1);
    EXPECT_EQ(manager.SysIsEnabled(61536, 0), -1);
    EXPECT_EQ(manager.SysIsEnabled(1, 1), -1);
    EXPECT_FALSE(manager.SysEnable(61536, false, 3));

    ASSERT_TRUE(manager.SysEnable(61536, false, 1));
    EXPECT_FALSE(mainMenu.isEnabled(61536));
    EXPECT_TRUE(frameMenu.isEnabled(61536));
    EXPECT_EQ(manager.SysIsEnabled(61536, 1), 1);   // disabled, not grayed: read again as 1
    ASSERT_TRUE(manager.SysEnable(61536, false, 2));
    EXPECT_FALSE(frameMenu.isEnabled(61536));
    ASSERT_TRUE(manager.SysEnable(61536, true, 0));
    EXPECT_TRUE(mainMenu.isEnabled(61536));
    EXPECT_TRUE(frameMenu.isEnabled(61536));
    EXPECT_TRUE(manager.SysEnable(4242, false, 0));   // an id the frame lacks

    frameThere = false;
    EXPECT_FALSE(manager.SysEnable(61536, false, 1));   // no active frame's menu
    EXPECT_FALSE(mainMenu.isEnabled(61536));            // though the main menu's entry changed

    viewer::MenuHost noWindow;   // no main window's system menu: nothing to switch or read
    viewer::CMenuManager alone(noWindow, nullptr);
    EXPECT_FALSE(alone.SysEnable(61536, false, 0));
    EXPECT_EQ(alone.SysIsEnabled(61536, 1), -1);
}
