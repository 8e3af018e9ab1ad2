// designer/areas/application/tests/screen/makerun_screen_test.cpp — the
// designer and the desktop on the library that scripts/run.sh serves, the
// suite started as `make run` starts it on a new machine (the background
// services installed before the server's first start, which gives them the
// new library, and run beside it with no other settings): an entry added to
// the starter's document menu in the menu editor is in the desktop's
// Documents menu once the cache manager's pass has rebuilt the library's
// cache, and opens the search dialog; the desktop shows the library's own
// menus, not those of no library.

#include "designer/areas/application/tests/screen/desktop_session.h"

#include "designer/areas/application/menudlg.h"

namespace {

using namespace designertest;

const bool kStartsAsMakeRun = screentest::startsAsMakeRun("MakeRun");

constexpr const char* kDocumentMenu = "documents";   // the starter's, under "Documents" on the desktop
constexpr const char* kNewEntry = "Look for documents";

// The texts of the window's buttons that show, without their accelerators.
std::vector<std::string> buttonTexts(QWidget* window)
{
    std::vector<std::string> texts;
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
            texts.push_back(screentest::plainText(button->text()).toStdString());
    return texts;
}

bool menuHolds(const DmObj& object, const char* label)
{
    const auto& menu = reinterpret_cast<const MenuCfg&>(object);
    for (LONG i = 0; i < menu.lEntryCount && i < static_cast<LONG>(kMenuEntryCount); ++i)
        if (cfgtw::fieldText(menu.entries[i].achText, sizeof menu.entries[i].achText) == label)
            return true;
    return false;
}

} // namespace

TEST(MakeRun, AMenuEntryAddedInTheDesignerShowsOnTheDesktopAfterTheCacheManagersPass)
{
    if (!screentest::session().unavailable().empty())
        GTEST_SKIP() << screentest::session().unavailable();
    if (!screentest::session().makeRun())
        GTEST_SKIP() << "the suite started by scripts/run.sh needs a run of its own";
    ASSERT_TRUE(kStartsAsMakeRun);
    ASSERT_EQ(screentest::session().failure(), "");
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC", "QanDsk"})
        qantest::registerComServer(module);
    ASSERT_TRUE(plat::gui::useQtView());

    DesignerSession designer;
    EXPECT_TRUE(designer.run([&](Administrator& admin, cnfg::DesignerDialog&) {
        const plat::TreeItem menu = admin.item(under(kArea, {"Menus", kDocumentMenu}));
        ASSERT_NE(menu, 0u) << ::testing::PrintToString(admin.children(admin.item(under(kArea, {"Menus"}))));
        EXPECT_TRUE(admin.command(menu, "Modify", [&](plat::Dialog& editor) {
            EXPECT_EQ(editor.templateId(), cfgtw::kMenuDialog);
            plat::UserInput in(editor);
            in.select(cfgtw::kMnTabs, 1);
            const int entries = editor.control(cfgtw::kMnItems)->itemCount();
            choose(editor, cfgtw::kMnChoice, "Search");
            typeInto(cfgtw::kMnLabel, kNewEntry);
            in.click(cfgtw::kMnAdd);
            EXPECT_EQ(editor.control(cfgtw::kMnItems)->itemCount(), entries + 1);
            photograph(editor, "make-run-menu-editor.png");
            pressOk();
        }));
    })) << "windows seen: " << ::testing::PrintToString(designer.seen());
    EXPECT_TRUE(waitUntil([] {
        return cached(vyxDmObjTypeMenuCfg, kDocumentMenu, [](const DmObj& m) { return menuHolds(m, kNewEntry); });
    }, 120)) << "the cache manager did not rebuild the menu:\n" << screentest::session().server().output();

    DesktopSession desk;
    desk.pictures = "make-run-desktop-";
    ASSERT_NE(desk.window, nullptr);
    ASSERT_TRUE(desk.openFolder("Reports", 0)) << "the library's folders";
    // The library's menus, which its client configuration names, and not
    // the menus of no library that the cache manager keeps for a desktop
    // before its login.
    const std::vector<std::string> buttons = buttonTexts(desk.window);
    EXPECT_TRUE(has(buttons, "Documents")) << ::testing::PrintToString(buttons);
    EXPECT_TRUE(has(buttons, "Folders")) << ::testing::PrintToString(buttons);
    EXPECT_FALSE(has(buttons, "Help")) << ::testing::PrintToString(buttons);
    desk.photograph(desk.window, "menus");

    // The new entry opens the search dialog, which the person closes.
    bool searched = false;
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || searched)
            return;
        searched = true;
        QTimer::singleShot(0, [&desk, modal] {
            desk.photograph(modal, "search-dialog");
            modal->close();
        });
    });
    close.start(100);
    EXPECT_EQ(screentest::chooseFromMenu(desk.window, "Documents", kNewEntry), "");
    EXPECT_TRUE(waitUntil([&] { return searched && QApplication::activeModalWidget() == nullptr; }, 60));
    EXPECT_EQ(desk.logins(), 1);
}
