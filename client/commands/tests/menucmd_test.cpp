// Menus: which entries a popup shows (filters, selection rules, the limit of
// entries, submenus from the cache), the selection rule when an entry runs,
// and an entry chosen in a dialog's popup running through the processor.

#include "client/commands/aboutcmd.h"
#include "client/commands/tests/clcmdtest.h"

#include "platform/menu.h"
#include "platform/viewservices.h"
#include "tests/support/ui_script.h"

using namespace clcmdtest;

namespace clcmd {
// These three are declared here so that the tests can call them directly. The parameter types must
// stay the same as in the definitions, or the test program does not link.
bool menuItemIsEnabled(LONG rule, DWORD documents, DWORD folders) noexcept;
bool menuItemIsFiltered(LONG cmdId, LONG filter) noexcept;
// Fills two things side by side: target receives the visible menu tree, and entries receives its
// entries as one flat list in tree order. The id of a menu item is its place in that list, counted
// from 1.
void menuBuild(plat::Menu& target, std::vector<MenuItem>& entries, const MenuCfg& menu, const CacheKeys& keys,
               LONG filter, DWORD documents, DWORD folders);
} // namespace clcmd

namespace {

// Builds one menu entry. With the default rule 3 the tests below run an entry with two documents
// selected and also on a desktop without a library; rule 1 wants exactly one document.
MenuItem entry(LONG type, LONG cmdId, const std::string& label, LONG rule = 3)
{
    // Zeroed first, so that the fields not set below have a defined value when the entry is copied
    // into a configuration.
    MenuItem e{};
    e.lType = type;
    e.lValue1 = rule;
    e.area.type1.lValue = cmdId;
    vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, label.c_str());
    return e;
}

// A submenu entry refers to its menu by name, and menuBuild looks that name up in the cache while
// building. The name is written after entry() has run, because both write into area.
MenuItem submenu(const std::string& label, const std::string& menuName)
{
    MenuItem e = entry(vyxMenuItemTypeMenu, 0, label);
    vyxutil_utlSafeStrcpy(e.area.achText100, sizeof e.area.achText100, menuName.c_str());
    return e;
}

// Stores a menu configuration under the name by which submenus and popups find it. The copy does
// no bounds check, so the list must fit the entries array of the configuration.
void storeMenu(const std::string& name, const std::vector<MenuItem>& entries)
{
    Object menu(vyxDmObjTypeMenuCfg, name);
    auto* m = menu.as<MenuCfg>();
    m->lEntryCount = static_cast<LONG>(entries.size());
    std::copy(entries.begin(), entries.end(), m->entries);
    menu.store();
}

// Reduces the flat list to command ids for comparison. A separator appears as 0, while a submenu
// adds its contents but no entry for itself.
std::vector<LONG> shownCommands(const std::vector<MenuItem>& entries)
{
    std::vector<LONG> out;
    for (const MenuItem& e : entries)
        out.push_back(e.area.type1.lValue);
    return out;
}

} // namespace

// Checks each filter against the whole id list, so hiding too much fails as well as hiding too
// little. Filter 10, for example, must hide 11 and leave 8, while filter 8 must hide 8 and leave
// 10.
TEST(MenuFilter, ADialogsOwnCommandAndItsConflictsAreHidden)
{
    const std::vector<LONG> all = {4, 8, 10, 11, 12, 13, 26, 38, 42, 44, 47, 48, 49, 56, 57, 58, 59};
    struct Case {
        LONG filter;
        std::vector<LONG> hidden;
    } cases[] = {
        {0, {}},
        {10, {10, 11, 12, 26, 38, 56, 57, 58}},
        {8, {8, 11, 12, 26, 38, 56, 57, 58}},
        {11, {11, 12, 26, 38, 56, 57, 58}},
        {12, {11, 12, 26, 38, 56, 57, 58}},
        {46, {26, 38, 44, 47, 48, 49, 56, 57, 58}},
    };
    for (const Case& c : cases)
        for (LONG id : all) {
            // Ids missing from the row's list are expected to stay visible.
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end();
            EXPECT_EQ(clcmd::menuItemIsFiltered(id, c.filter), hidden) << "filter " << c.filter << " command " << id;
        }
}

// Builds one small tree that holds the different kinds of entry, then one far over the limit.
// Entries that cannot work are left out, while entries whose selection rule is not met stay in but
// greyed.
TEST(MenuBuild, EntriesSubmenusGreyingAndTheLimit)
{
    storeMenu("Tools", {entry(1, 42, "View", 1), entry(4, 0, "", 0), entry(1, 10, "Check In", 2)});
    Object top(vyxDmObjTypeMenuCfg, "Main");
    auto* m = top.as<MenuCfg>();
    m->lEntryCount = 6;
    m->entries[0] = entry(1, 11, "Check Out", 1);
    // Left out for its missing command id; the next entry is left out for its empty label.
    m->entries[1] = entry(1, 0, "No id");
    m->entries[2] = entry(1, 13, "");
    m->entries[3] = submenu("Tools", "Tools");
    // No menu of this name is stored, so the submenu is dropped and the build goes on to Search.
    m->entries[4] = submenu("Gone", "No such menu");
    m->entries[5] = entry(1, 38, "Search");
    const clcmd::CacheKeys keys{kLibrary, kCacheHost, ""};
    plat::Menu popup;
    std::vector<MenuItem> entries;
    // The arguments after keys are filter 0, two documents and no folders.
    clcmd::menuBuild(popup, entries, *m, keys, 0, 2, 0);
    // Check out comes first, then the three entries of Tools in the place where the submenu
    // stands, then Search. The two incomplete entries and the unknown submenu leave no gap.
    EXPECT_EQ(shownCommands(entries), (std::vector<LONG>{11, 42, 0, 10, 38}));
    // An ASSERT, because the lines below index into the popup.
    ASSERT_EQ(popup.count(), 3) << "check out, the Tools submenu, search";
    EXPECT_FALSE(popup.item(0).isEnabled()) << "one document needed, two selected";
    const plat::Menu& tools = *popup.item(1).popup;
    ASSERT_EQ(tools.count(), 3);
    EXPECT_FALSE(tools.item(1).isEnabled()) << "a separator whose rule is not met is greyed";
    EXPECT_TRUE(tools.item(2).isEnabled());
    // Search is third in the popup but fifth in the flat list, after 11, 42, the separator and 10,
    // so its id is 5.
    EXPECT_EQ(popup.item(2).id, 5u) << "ids are places in the whole tree";

    // A tree of more than 125 entries stops at the 125th.
    std::vector<MenuItem> leaf;
    for (int i = 1; i <= 20; ++i)
        leaf.push_back(entry(1, 100 + i, "Entry " + std::to_string(i)));
    storeMenu("Leaf", leaf);
    Object big(vyxDmObjTypeMenuCfg, "Big");
    big.as<MenuCfg>()->lEntryCount = 20;
    // Twenty submenus with twenty entries each offer 400 entries, well over the limit. The same
    // menu may be used repeatedly side by side, since no copy of it lies inside another.
    for (int i = 0; i < 20; ++i)
        big.as<MenuCfg>()->entries[i] = submenu("Leaf", "Leaf");
    plat::Menu bigPopup;
    // Drops the five entries of the first build, so that the size below counts this tree alone.
    entries.clear();
    clcmd::menuBuild(bigPopup, entries, *big.as<MenuCfg>(), keys, 0, 0, 0);
    // Six full submenus give 120 entries and the seventh adds five.
    EXPECT_EQ(entries.size(), 125u);
    EXPECT_EQ(bigPopup.count(), 7) << "the seventh submenu is cut at its fifth entry, the rest are not shown";
}

// A configuration that names itself, or a menu above it, as a submenu shows
// that submenu once, where it was built inside itself until the stack ran out.
TEST(MenuBuild, ASubmenuAlreadyOpenOnTheWayIsLeftOut)
{
    storeMenu("Loop", {submenu("Again", "Loop")});
    storeMenu("Inner", {entry(1, 42, "View"), submenu("Back", "Outer")});
    // Traced from Outer: Search gives 38, Inner opens and gives 42, and Back names Outer, which is
    // still open, so it is left out. The list ends as 38, 42.
    storeMenu("Outer", {entry(1, 38, "Search"), submenu("In", "Inner")});
    const clcmd::CacheKeys keys{kLibrary, kCacheHost, ""};
    struct Case {
        const char* top;
        std::vector<LONG> shown;
    } cases[] = {{"Loop", {}}, {"Outer", {38, 42}}};
    for (const Case& c : cases) {
        Object top(vyxDmObjTypeMenuCfg, c.top);
        // Read back from the cache, so the build starts from the configuration as it was stored.
        ASSERT_EQ(vyxcache_clientReadObject(top.object, kLibrary, kCacheHost, "", vyxDmObjTypeMenuCfg, c.top), S_OK);
        plat::Menu popup;
        std::vector<MenuItem> entries;
        clcmd::menuBuild(popup, entries, *top.as<MenuCfg>(), keys, 0, 1, 0);
        // Loop gives an empty list, because its one entry is a submenu and submenus add no entry
        // for themselves.
        EXPECT_EQ(shownCommands(entries), c.shown) << c.top;
    }
}

TEST(MenuRun, SelectionRulesAndADialogPopupRunThroughTheProcessor)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    vyxdmobj_ClientLibCopy(&desktop.library, libraryRecord(true).get());
    // These two selected documents break the one-document rule below and later form the list that
    // the handler receives.
    desktop.selected.assign(docs(2));
    answerErrors(ui);
    const MenuItem one = entry(1, 42, "View", 1);
    // The rule is checked when the entry runs, not just when the menu is drawn, so an entry run
    // without an open menu is refused too.
    EXPECT_EQ(vyxDmMenuCmd(nullptr, &one, {}), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "message 10141: two documents for a one-document entry";

    std::vector<LONG> ran;
    // Set without a guard object, so it has to be taken out by hand below, before ran goes out of
    // scope.
    clcmd::setHandler(31, [&](const clcmd::HandlerCall& c) {
        // Notes how many documents came in; -1 would mean that no list was passed.
        ran.push_back(c.docs ? static_cast<LONG>(c.docs->dwNumInList) : -1);
        return S_OK;
    });
    const MenuItem any = entry(1, 31, "No operation", 3);
    EXPECT_EQ(vyxDmMenuCmd(nullptr, &any, {}), S_OK);

    // Run with filter 10, the popup loses Check In and keeps the entry for command 31.
    storeMenu("Dialog", {entry(1, 10, "Check In", 2), entry(1, 31, "Nothing", 2)});
    auto lib = libraryRecord(true);
    ui.answerMenuOnce([](const plat::Menu& menu) {
        EXPECT_EQ(menu.count(), 1) << "check-in hides itself in its own dialog";
        // Answers with the item's own id, which is how the popup learns which entry was chosen.
        return menu.item(0).id;
    });
    DocList three(docs(3));
    plat::setCursorPosition(210, 95);
    // The dialog passes its own list of three documents, and that list is used although the
    // desktop has two selected.
    vyxDmDialogPopupMenu(nullptr, "Dialog", 10, &three.list, {}, lib.get());
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(ui.menus()[0].x, 210) << "without a point the menu opens at the pointer";
    EXPECT_EQ(ui.menus()[0].y, 95);
    clcmd::setHandler(31, {});
    // 2 came from the desktop's selection, 3 from the dialog's list.
    EXPECT_EQ(ran, (std::vector<LONG>{2, 3}));
}

// Before the person has chosen a library (the desktop's tree shows its root
// selected, as at the start) About and Help topics still run, on an empty
// library record; a command that needs a library runs nothing.
TEST(MenuRun, AboutAndHelpRunWhileTheDesktopHasNoLibraryChosen)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;   // answers no current library
    ui.answerMessageBoxes(plat::IDOK);
    int aboutShown = 0;
    ui.answerOnce(clcmd::kAboutDialog, [&](plat::DialogDriver& d) {
        ++aboutShown;
        EXPECT_FALSE(d.enabled(clcmd::kAboutCopy)) << "no session to copy from";
        // Closes the modal dialog; the menu call below returns after that.
        d.press(plat::IDOK);
    });
    const MenuItem about = entry(1, 3, "About", 3);
    EXPECT_EQ(vyxDmMenuCmd(nullptr, &about, {}), S_OK);
    EXPECT_EQ(aboutShown, 1) << "Help -> About did nothing";

    // The stand-in names no help page: the opener's failure is said.
    const MenuItem help = entry(1, 21, "Help topics", 3);
    EXPECT_EQ(vyxDmMenuCmd(nullptr, &help, {}), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "Help -> Help topics did nothing";
    EXPECT_EQ(ui.messageBoxes()[0].text, clcmd::rscText(14702));

    bool ran = false;
    // A handler is installed on purpose: with one in place, the E_FAIL below cannot be put down to
    // a command that nobody handles.
    clcmd::setHandler(31, [&](const clcmd::HandlerCall&) {
        ran = true;
        return S_OK;
    });
    const MenuItem other = entry(1, 31, "No operation", 3);
    EXPECT_EQ(vyxDmMenuCmd(nullptr, &other, {}), E_FAIL);
    clcmd::setHandler(31, {});
    EXPECT_FALSE(ran) << "a command that needs a library ran without one";
}

// The desktop's menu the person clicked opens from the library's menu
// configuration; one the cache cannot give him is named in a message, where
// the click once showed nothing at all.
TEST(MenuRun, APopupMenuThatCannotBeReadIsNamedInAMessage)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    vyxdmobj_ClientLibCopy(&desktop.library, libraryRecord(true).get());
    ui.answerMessageBoxes(plat::IDOK);
    // Ids start at 1, so 0 stands for a menu closed without a choice.
    ui.answerMenuOnce([](const plat::Menu&) { return 0u; });
    storeMenu("documents", {entry(1, 31, "Nothing", 3)});
    auto lib = libraryRecord(true);
    // The lookup uses the same library, machine and address as the record, so it searches where
    // storeMenu has put the menu.
    const clcmd::CacheKeys keys = clcmd::cacheKeys(lib.get());
    const VyxPoint at{40, 20};
    // Closing the menu without a choice is not an error.
    EXPECT_EQ(vyxDmCmdPopupMenu(nullptr, &at, nullptr, keys.library, keys.cacheMachine, keys.soapUrl, "documents", 0,
                                0, 0, nullptr, {}),
              S_OK);
    EXPECT_EQ(ui.menus().size(), 1u) << "the stored menu opens";
    EXPECT_TRUE(ui.messageBoxes().empty());

    // A menu that cannot be read also returns S_OK, so the message box is the one sign the person
    // gets.
    EXPECT_EQ(vyxDmCmdPopupMenu(nullptr, &at, nullptr, keys.library, keys.cacheMachine, keys.soapUrl, "no such menu",
                                0, 0, 0, nullptr, {}),
              S_OK);
    // Still one from the call before: no empty menu opened for the unknown name.
    EXPECT_EQ(ui.menus().size(), 1u);
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the click showed nothing";
    EXPECT_NE(ui.messageBoxes()[0].text.find("no such menu"), std::string::npos) << ui.messageBoxes()[0].text;
}
