// The user preferences dialog: the record shown in the controls and read
// back unchanged, the folders the client configuration lets the user set,
// classes no longer offered, favourites at their maximum, printers, the tab
// keys, and the dialog as people see it.

#include "client/commands/prefscmd.h"
#include "client/commands/tests/clcmdtest.h"

#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <cstring>
#include <filesystem>

using namespace clcmdtest;
using namespace clcmd;

namespace {

// Byte offset, within a class configuration, of the word that storeClasses sets to 1 for each
// class it offers.
constexpr std::size_t kClassLifecycleWord = 2428;

// The client configuration: the check-out and view folders may be set by the
// user (flag 2), the copy folder may not; favourites at most maxDocs.
void storeClientCfg(const char* checkoutFolder, DWORD maxDocs)
{
    // Fields are written by byte offset. A folder is a flag word with its 256 byte text 4 bytes
    // further on: 1880 and 1884 for check-out, 1620 and 1624 for copies. The view folder gets only
    // its flag at 1360.
    Object client(vyxDmObjTypeClientCfg, "Default Template");
    client.setWord(1880, 2);
    client.setText(1884, 256, checkoutFolder);
    client.setWord(1360, 2);
    // Flag 1 and not 2: the copy folder's field is then disabled in the dialog, which the round
    // trip test relies on.
    client.setWord(1620, 1);
    client.setText(1624, 256, (qantest::dataHome() / "copies").string());
    client.setWord(6028, maxDocs);
    client.setWord(6032, 5);
    std::strcpy(client.as<ClientCfg>()->mainTool.achName, "Main");
    client.store();
}

// Stores a record for each class and then the list of their names. A class missing from the names,
// such as "Retired" in a later test, is one the dialog no longer offers.
void storeClasses(std::initializer_list<const char*> names)
{
    // Zeroed, so that the first entry is added to an empty list.
    utlVyxList list{};
    for (const char* name : names) {
        Object cls(vyxDmObjTypeClassCfg, name);
        cls.setWord(kClassLifecycleWord, 1);
        cls.store();
        const PartialObject entry = partial(vyxDmObjTypeClassCfg, name);
        vyxdmobj_PartialObjectListAddObject(&list, &entry);
    }
    // A failed ASSERT returns only from this helper and not from the test that called it, though
    // the test is still marked as failed.
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &list, kLibrary, vyxDmObjTypeClassCfg, &kNeverCheck, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&list);
}

// Adds to the record's favourites only; the default printer is a separate text field that the
// tests set by themselves.
void addPrinter(ClientPrefsCfg& p, const char* name)
{
    const PartialObject entry = partial(vyxDmObjTypePrintCfg, name);
    vyxdmobj_PartialObjectListAddObject(&p.favouritePrinters, &entry);
}

// Copies the item ids out in list order, so that two lists can be compared by content. The list
// holds an untyped array, so this is only for lists of DocId.
std::vector<std::string> items(const utlVyxList& ids)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < ids.dwNumInList; ++i)
        out.emplace_back(static_cast<const DocId*>(ids.pArray.get())[i].id.holdfast.achItemId);
    return out;
}

} // namespace

// SetUserPrefs carries the record to the controls and GetUserPrefs carries the controls back. The
// first half reads back untouched controls and expects the same record; the second changes
// controls and expects just those fields to follow.
TEST(UserPreferences, RecordAndControlsRoundTrip)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeClientCfg("/work/checkout", 25);
    storeClasses({"Drawing", "Sheet"});
    auto lib = libraryRecord(true);
    // Made here and not through the exported command, so that the script can reach the dialog's
    // record and call its two transfer methods while it is open.
    UserPrefsDialog dialog(nullptr, lib.get());
    ui.answerOnce(kPrefsDialog, [&](plat::DialogDriver& d) {
        // A reference to the dialog's own record: what is written through p is what SetUserPrefs
        // shows, and GetUserPrefs changes p in turn.
        ClientPrefsCfg& p = dialog.prefs();
        // A record as the cache would give it.
        vyxutil_utlSafeStrcpy(p.achDefaultClass, sizeof p.achDefaultClass, "Sheet");
        vyxutil_utlSafeStrcpy(p.achCheckOutFolder, sizeof p.achCheckOutFolder, "/home/j/out");
        vyxutil_utlSafeStrcpy(p.achViewFolder, sizeof p.achViewFolder, "/home/j/view");
        vyxutil_utlSafeStrcpy(p.achCopyFolder, sizeof p.achCopyFolder, "/home/j/copy");
        p.dwFlags = kPrefsPathDialogOnCheckOut | kPrefsPathDialogOnCopy;
        // Bits 5 and 6 hold the mail method: 1 is sending copies, 0 is sending pointers. The other
        // two flags are single bits beside them and must survive a change of method.
        p.dwMailFlags = kPrefsMailShowDialog | (1u << 5) | kPrefsMailCompress;
        vyxutil_utlSafeStrcpy(p.achDefaultPrinter, sizeof p.achDefaultPrinter, "Plotter");
        addPrinter(p, "Plotter");
        addPrinter(p, "Laser");
        for (const char* id : {"F1", "F2"}) {
            const DocId doc = docId(id);
            vyxdmobj_DocIdListAddObject(&p.favouriteDocs, &doc);
        }
        const DocId recent = docId("R1");
        vyxdmobj_DocIdListAddObject(&p.recentDocs, &recent);
        const ClientPrefsCfg before = p;   // fields only; the lists are compared by content
        ASSERT_EQ(dialog.SetUserPrefs(), S_OK);

        EXPECT_EQ(d.text(kPrefsAddClass), "Sheet");
        // Within a folder group, the control at +1 is the folder's text field and the one at +3 is
        // its ask check box.
        EXPECT_EQ(d.text(kPrefsCheckoutGroup + 1), "/home/j/out");
        EXPECT_EQ(d.checked(kPrefsCheckoutGroup + 3), 1);
        EXPECT_TRUE(d.enabled(kPrefsCheckoutGroup + 1));
        EXPECT_FALSE(d.enabled(kPrefsCopyGroup + 1)) << "the client configuration keeps the copy folder";
        EXPECT_EQ(d.checked(kPrefsMailDialog), 1);
        EXPECT_EQ(d.checked(kPrefsMailCopies), 1);
        EXPECT_EQ(d.text(kPrefsDefaultPrinter), "Plotter");
        EXPECT_EQ(d.items(kPrefsPrinters), (std::vector<std::string>{"Plotter", "Laser"}));
        EXPECT_EQ(d.items(kPrefsFavouriteDocs).size(), 2u);

        // No control has been touched since SetUserPrefs, so every difference from before would be
        // a loss in one of the two directions.
        ASSERT_EQ(dialog.GetUserPrefs(), S_OK);
        EXPECT_STREQ(p.achDefaultClass, before.achDefaultClass);
        EXPECT_STREQ(p.achCheckOutFolder, before.achCheckOutFolder);
        EXPECT_STREQ(p.achViewFolder, before.achViewFolder);
        EXPECT_STREQ(p.achCopyFolder, before.achCopyFolder);
        EXPECT_EQ(p.dwFlags, before.dwFlags);
        EXPECT_EQ(p.dwMailFlags, before.dwMailFlags) << "the compress bit is kept";
        EXPECT_STREQ(p.achDefaultPrinter, before.achDefaultPrinter);
        EXPECT_EQ(items(p.favouriteDocs), (std::vector<std::string>{"F1", "F2"}));
        EXPECT_EQ(items(p.recentDocs), (std::vector<std::string>{"R1"}));

        // Controls to record: a changed folder and ask flag, the other mail method.
        d.select(kPrefsTabs, 5);
        d.type(kPrefsViewGroup + 1, "/elsewhere");
        d.setCheck(kPrefsViewGroup + 3, true);
        EXPECT_FALSE(d.type(kPrefsCopyGroup + 1, "/ignored")) << "a disabled field takes no typing";
        // The refused typing is noted by the script as a failure; it was intended, so it is taken
        // out and counted here.
        EXPECT_EQ(ui.takeFailures().size(), 1u);
        // Text 6550 is the entry for no class. It is a display text only and is stored as an empty
        // string, as checked below.
        d.selectText(kPrefsAddClass, rscText(6550));
        d.select(kPrefsTabs, 4);
        d.press(kPrefsMailPointer);
        ASSERT_EQ(dialog.GetUserPrefs(), S_OK);
        EXPECT_STREQ(p.achViewFolder, "/elsewhere");
        EXPECT_TRUE(p.dwFlags & kPrefsPathDialogOnView);
        EXPECT_STREQ(p.achCopyFolder, "/home/j/copy") << "disabled controls leave the record as it was";
        // The mask 3 << 5 covers both method bits. The method was 1, so bit 5 has to be cleared,
        // not just left alone.
        EXPECT_EQ(p.dwMailFlags & (3u << 5), 0u);
        EXPECT_STREQ(p.achDefaultClass, "");

        // Deleting the default printer clears the default.
        d.select(kPrefsTabs, 2);
        // Row 0 is "Plotter", which is also the default printer; deleting "Laser" would not show
        // that the default is cleared.
        d.select(kPrefsPrinters, 0);
        d.press(kPrefsPrintersDelete);
        EXPECT_EQ(d.text(kPrefsDefaultPrinter), "");
        EXPECT_EQ(d.items(kPrefsPrinters), (std::vector<std::string>{"Laser"}));
        d.press(plat::IDCANCEL);
    });
    dialog.doModal();
}

TEST(UserPreferences, StaleClassAndEmptyFolderAndTheFavouritesLimit)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    storeClientCfg("/work/checkout", 25);
    storeClasses({"Drawing"});
    auto lib = libraryRecord(true);
    UserPrefsDialog dialog(nullptr, lib.get());
    ui.answerOnce(kPrefsDialog, [&](plat::DialogDriver& d) {
        ClientPrefsCfg& p = dialog.prefs();
        // Not among the classes stored above. SetUserPrefs clears it in the record as well as
        // showing the entry for no class.
        vyxutil_utlSafeStrcpy(p.achDefaultClass, sizeof p.achDefaultClass, "Retired");
        // An empty folder is shown as the client configuration's folder, while the record stays
        // empty until GetUserPrefs reads the field back.
        p.achCheckOutFolder[0] = '\0';
        dialog.SetUserPrefs();
        EXPECT_EQ(d.text(kPrefsAddClass), rscText(6550));
        EXPECT_STREQ(p.achDefaultClass, "") << "a class no longer offered is cleared";
        EXPECT_EQ(d.text(kPrefsCheckoutGroup + 1), "/work/checkout");
        dialog.GetUserPrefs();
        EXPECT_STREQ(p.achCheckOutFolder, "/work/checkout") << "Apply stores the client configuration's folder";

        // 25 favourites at most: with 25 the whole selection is taken once, with 26 none.
        for (const std::size_t start : {25u, 26u}) {
            // The list is emptied first, as the second round would otherwise start from the 27 of
            // the first.
            vyxdmobj_DocIdListFree(&p.favouriteDocs);
            for (std::size_t i = 0; i < start; ++i) {
                const DocId doc = docId("F" + std::to_string(i));
                vyxdmobj_DocIdListAddObject(&p.favouriteDocs, &doc);
            }
            dialog.SetUserPrefs();
            d.select(kPrefsTabs, 0);
            // What the Add button will take from the desktop. The last one is already in the list
            // as F3 and has to be skipped.
            desktop.selected.assign({docId("N1"), docId("N2"), docId("f3")});
            d.press(kPrefsFavouriteDocsAdd);
            EXPECT_EQ(p.favouriteDocs.dwNumInList, start == 25 ? 27u : 26u)
                << start << ": N1 and N2 added, f3 is F3 ignoring case";
        }
        // Ctrl+Tab from the last tab goes to the first; Ctrl+Shift+Tab stays on the first.
        d.select(kPrefsTabs, 5);
        EXPECT_EQ(dialog.shownTab(), 5);
        EXPECT_TRUE(d.visible(kPrefsAddClass));
        EXPECT_FALSE(d.visible(kPrefsFavouriteDocs));
        // 0x09 is the Tab key. Forwards the pages wrap from 5 to 0, but backwards they stop at 0.
        d.pressKey(0x09, plat::kAcceleratorControl);
        EXPECT_EQ(dialog.shownTab(), 0);
        EXPECT_TRUE(d.visible(kPrefsFavouriteDocs));
        d.pressKey(0x09, plat::kAcceleratorControl | plat::kAcceleratorShift);
        EXPECT_EQ(dialog.shownTab(), 0);
        d.press(plat::IDCANCEL);
    });
    dialog.doModal();
    // No answer is set for a dialog here: without a library the call returns S_OK.
    EXPECT_EQ(vyxuserprefscmd_cmdUserPrefs(nullptr, {}, nullptr), S_OK) << "nothing to show without a library";
}

// Two separate runs of the command share nothing but what Apply stored, so the folder seen in the
// second must have come from there.
TEST(UserPreferences, ApplyWritesTheRecordForTheNextOpening)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeClientCfg("/work/checkout", 25);
    storeClasses({"Drawing"});
    // A user name of its own, so that this test's stored preferences do not mix with those of the
    // other tests.
    auto lib = libraryRecord(true, "prefsuser");
    ui.answerOnce(kPrefsDialog, [&](plat::DialogDriver& d) {
        d.select(kPrefsTabs, 5);
        d.type(kPrefsViewGroup + 1, "/remembered");
        d.press(kPrefsApply);
        // Apply leaves the dialog open. Cancel then only closes it and does not take back what was
        // applied.
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxuserprefscmd_cmdUserPrefs(nullptr, {}, lib.get()), S_OK);
    ui.answerOnce(kPrefsDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kPrefsViewGroup + 1), "/remembered");
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxuserprefscmd_cmdUserPrefs(nullptr, {}, lib.get()), S_OK);
}

TEST(UserPreferencesOnScreen, EveryPageLaysOutItsControls)
{
    storeClientCfg("/work/checkout", 25);
    auto lib = libraryRecord(true);
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    UserPrefsDialog dialog(nullptr, lib.get());
    int page = 0;
    // Checks the page shown, turns to the next one and queues itself again. It is a named
    // std::function because a lambda cannot refer to itself by name in its own initializer through
    // auto, and it has to live until doModal returns.
    std::function<void()> next = [&] {
        const std::string file = "user-preferences-" + std::to_string(page) + ".png";
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), file), 1) << file;
        if (++page < 6) {
            dialog.selectTab(page);
            // Queued and not called directly, so that the event loop gets a turn with the new page
            // before it is measured.
            QTimer::singleShot(0, next);
        } else {
            dialog.endDialog(plat::IDCANCEL);
        }
    };
    // Queued before doModal and run by its event loop, once the dialog is open.
    QTimer::singleShot(0, next);
    dialog.doModal();
    // Takes the Qt view away again, so that tests after this one run with the headless dialogs.
    plat::setWindowView(nullptr);
    // Reaches 6 only if pages 0 to 5 have all had their turn.
    EXPECT_EQ(page, 6);
}
