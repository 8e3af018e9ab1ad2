// viewer/frames/tests/mainframe_test.cpp — the main frame's command rules,
// its settings at creation and destruction, its close while an annotation is
// typed, the menu-items dialog, and both as the Qt view shows them.
#include "viewer/frames/mainframe.h"
#include "viewer/frames/menuitemsdlg.h"

#include "tests/support/screen_check.h"
#include "tests/support/testing.h"

#include "platform/comref.h"
#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/menu.h"
#include "platform/storage.h"

#include <QApplication>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

plat::ModuleHandle viewerResources()
{
    static const plat::ModuleHandle module = plat::loadModule("lumovire.dll");
    return module;
}

viewer::SettingsHost plainHost()
{
    viewer::SettingsHost h;
    h.resources = viewerResources();
    return h;
}

struct FrameFixture {
    viewer::ViewSettings settings;
    int maxRows = 0;
    int editing = 0;   // closes that end an annotation's typing first
    bool activeView = false;
    std::vector<bool> updates;
    std::string profile;

    viewer::FrameHost host(viewer::CMenuManager* menus = nullptr)
    {
        viewer::FrameHost h;
        h.settings = &settings;
        h.menus = menus;
        h.settingsHost.resources = viewerResources();
        profile = (qantest::freshFolder("profile") / "v.ini").string();
        h.settingsHost.profile = profile.c_str();
        h.hasActiveView = [this] { return activeView; };
        h.thumbnailMaxRows = [this] { return maxRows; };
        h.endAnnotationEditing = [this] { return editing > 0 && editing-- > 0; };
        h.updateAllDocuments = [this](bool all) { updates.push_back(all); };
        return h;
    }
};

std::string stateText(const viewer::CommandState& s)
{
    if (!s.handled)
        return "passed on";
    return std::string(s.enabled ? "enabled" : "disabled") + (s.checked ? ", checked" : "");
}

} // namespace

TEST(ViewerMainFrame, UpdatesFollowTheMenuManagerFirstAndThenTheirOwnRules)
{
    FrameFixture f;
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    viewer::CMainFrame frame(f.host(&menus));
    ASSERT_TRUE(frame.create());
    f.settings.thumbnailAnnotations = 1;
    f.settings.plainThumbnails = 1;

    struct Case {
        const char* what;
        std::uint32_t id;
        bool barShown;
        bool disabledByClient;
        const char* expected;
    } cases[] = {
        {"toolbar shown", 59392, false, false, "enabled, checked"},
        {"toolbar, client disabled it", 59392, false, true, "disabled"},
        {"comment bar: no window here", 32766, false, false, "passed on"},
        {"page pane without a view", 625, false, false, "disabled"},
        {"plain thumbnails, bar hidden", 32909, false, false, "disabled, checked"},
        {"plain thumbnails, bar shown", 32909, true, false, "enabled, checked"},
        {"plain thumbnails, client disabled it", 32909, true, true, "disabled"},
        {"large thumbnails", 32907, true, false, "enabled"},
        {"thumbnail bar", 32920, true, false, "enabled, checked"},
        {"thumbnail annotations ignore the client", 32908, true, true, "enabled, checked"},
        {"hide annotations while shown", 32887, true, false, "enabled"},
        {"menu items", 32899, false, false, "enabled"},
        {"menu items, client disabled it", 32899, false, true, "disabled"},
        {"help index", 57666, false, false, "disabled"},
        {"a command of the documents", 57601, false, false, "passed on"},
    };
    for (const Case& c : cases) {
        frame.showThumbnailBar(c.barShown);
        menus.EnableID(static_cast<std::int32_t>(c.id), c.disabledByClient ? 0 : 1);
        EXPECT_EQ(stateText(frame.updateCommand(c.id)), c.expected) << c.what;
        menus.EnableID(static_cast<std::int32_t>(c.id), 1);
    }
    f.activeView = true;
    EXPECT_EQ(stateText(frame.updateCommand(635)), "enabled");

    // Hiding annotations everywhere flips both switches and is checked afterwards.
    frame.showThumbnailBar(true);
    ASSERT_TRUE(frame.runCommand(32887));
    EXPECT_EQ(f.settings.annotationsHidden, 1);
    EXPECT_EQ(f.settings.thumbnailAnnotations, 0);
    EXPECT_EQ(stateText(frame.updateCommand(32887)), "enabled, checked");
    EXPECT_EQ(f.updates, std::vector<bool>{true});
    ASSERT_TRUE(frame.runCommand(32887));
    EXPECT_EQ(f.settings.annotationsHidden, 0);
    EXPECT_EQ(f.settings.thumbnailAnnotations, 1);
}

TEST(ViewerMainFrame, RowCommandsAboveTheRoomAreDisabledAndTheCurrentOneChangesNothing)
{
    FrameFixture f;
    viewer::CMainFrame frame(f.host());
    ASSERT_TRUE(frame.create());
    frame.showThumbnailBar(true);
    f.maxRows = 3;
    f.settings.thumbnailRows = 2;
    for (int k = 0; k < 10; ++k) {
        const viewer::CommandState s = frame.updateCommand(viewer::kCmdThumbnailRows1 + static_cast<unsigned>(k));
        EXPECT_EQ(s.enabled, k < 3) << k + 1 << " rows";
        EXPECT_EQ(s.checked, k == 1) << k + 1 << " rows";
    }
    frame.runCommand(viewer::kCmdThumbnailRows1 + 1);   // two rows already
    EXPECT_TRUE(f.updates.empty());
    frame.runCommand(viewer::kCmdThumbnailRows1 + 2);
    EXPECT_EQ(f.settings.thumbnailRows, 3);
    EXPECT_EQ(f.updates, std::vector<bool>{true});
    frame.showThumbnailBar(false);
    EXPECT_FALSE(frame.updateCommand(viewer::kCmdThumbnailRows1).enabled);
}

TEST(ViewerMainFrame, ClosingWhileAnAnnotationIsTypedEndsTheTypingFirst)
{
    FrameFixture f;
    f.editing = 1;
    viewer::CMainFrame frame(f.host());
    ASSERT_TRUE(frame.create());
    plat::sendMessage(frame.handle(), plat::WM_CLOSE);
    EXPECT_TRUE(frame.exists());
    plat::sendMessage(frame.handle(), plat::WM_CLOSE);
    EXPECT_FALSE(frame.exists());
}

TEST(ViewerMainFrame, ReadsTheSettingsWhenMadeAndWritesThemWhenGone)
{
    FrameFixture f;
    const fs::path file = qantest::freshFolder() / "frame.stg";
    {
        viewer::ViewSettings stored;
        stored.thumbnailRows = 6;
        stored.thumbnailBarShown = 1;
        stored.statusBarShown = 0;
        ASSERT_TRUE(viewer::settingsSave(plainHost(), file.string(), stored));
    }
    viewer::FrameHost host = f.host();
    plat::profileWriteString("Settings File", "Path", file.c_str(), f.profile.c_str());
    {
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        EXPECT_EQ(frame.settingsPath(), file.string());
        EXPECT_EQ(f.settings.thumbnailRows, 6);
        EXPECT_TRUE(frame.thumbnailBarVisible());
        EXPECT_FALSE(frame.control(viewer::kStatusBarId)->isVisible());
        frame.runCommand(viewer::kCmdThumbnailBar);   // hidden now
        f.settings.thumbnailRows = 9;
    }
    viewer::ViewSettings read;
    viewer::settingsLoad(plainHost(), file.string(), read);
    EXPECT_EQ(read.thumbnailRows, 9);
    EXPECT_EQ(read.thumbnailBarShown, 0);   // as the bar was at the end
    plat::ComRef<plat::IStorage> storage;
    ASSERT_EQ(plat::openDocfile(file.c_str(), plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, &storage.p), plat::S_OK);
    plat::ComRef<plat::IStream> toolbars;
    EXPECT_EQ(storage->OpenStream(u"Toolbars", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &toolbars.p),
              plat::S_OK);
}

TEST(ViewerMenuItemsDialog, ShowsTheTreeAndSwitchesTheSelectedCommands)
{
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    menus.EnableID(57607, 0);   // File|Print... off
    viewer::CMenuItemsDialog dialog(menus);
    bool looked = false;
    plat::HeadlessUi ui;
    ui.answer(viewer::kMenuItemsDialog, [&](plat::DialogDriver& d) {
        const std::vector<std::string> rows = d.items(viewer::kMenuItemsList);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0], "File");
        EXPECT_EQ(rows[1], "   Open...");
        EXPECT_EQ(rows[2], "   Print...");
        EXPECT_EQ(static_cast<int>(rows.size()), menus.GetMenuItemCount());
        d.selectItems(viewer::kMenuItemsList, {1});   // Open..., on
        EXPECT_EQ(d.checked(viewer::kMenuItemsEnabledBox), 1);
        d.selectItems(viewer::kMenuItemsList, {1, 2});   // and Print..., off
        EXPECT_EQ(d.checked(viewer::kMenuItemsEnabledBox), 2);
        d.press(viewer::kMenuItemsEnabledBox);   // from the mixed state the box reads off
        const int now = d.checked(viewer::kMenuItemsEnabledBox);
        EXPECT_EQ(menus.IsEnabledID(57601), now == 1 ? 1 : 0);
        EXPECT_EQ(menus.IsEnabledID(57607), now == 1 ? 1 : 0);
        d.setCheck(viewer::kMenuItemsEnabledBox, true);
        EXPECT_EQ(menus.IsEnabledID(57601), 1);
        EXPECT_EQ(menus.IsEnabledID(57607), 1);
        looked = true;
        d.press(plat::IDOK);
    });
    dialog.doModal({});
    EXPECT_TRUE(looked);
}

// ---- as people see them ---------------------------------------------------

class ViewerOnScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start"; }
    void TearDown() override { plat::setWindowView(nullptr); }
};

TEST_F(ViewerOnScreen, TheMainFrameAndTheMenuItemsDialog)
{
    FrameFixture f;
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    viewer::CMainFrame frame(f.host(&menus));
    ASSERT_TRUE(frame.create());
    frame.setStatusText("Ready");
    frame.setPageIndicator(3, 12);
    frame.show();
    EXPECT_GE(qantest::checkWindowOnScreen(frame, QStringLiteral(QAN_SCREENSHOT_DIR), "viewer-main-frame.png"), 10);
    // The menu bar has its band above the toolbar, whole.
    QWidget* shown = plat::gui::widgetOfWindow(frame.handle());
    auto* bar = shown ? shown->findChild<QMenuBar*>() : nullptr;
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QWidget* open = plat::gui::widgetOfControl(frame.handle(), 57601);
    ASSERT_NE(open, nullptr);
    EXPECT_LE(bar->geometry().bottom(), open->geometry().top());
    EXPECT_GE(bar->height(), bar->sizeHint().height());
    EXPECT_EQ(bar->actions().size(), 4);

    viewer::CMenuItemsDialog dialog(menus);
    qantest::checkModalOnScreen(QStringLiteral(QAN_SCREENSHOT_DIR), "viewer-menu-items.png", viewer::kMenuItemsDialog,
                                [&] { dialog.doModal(frame.handle()); });
}
