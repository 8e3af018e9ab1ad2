// The library list and library settings dialogs, played headless.

#include "library/libcfgdlg.h"
#include "library/tests/login/login_fixture.h"

namespace {

using namespace logintest;
using namespace libmg;

// Adds a scripted user to the base fixture, which has already replaced the services when this
// constructor runs. Message boxes are answered with OK unless a test says otherwise. A test queues
// its dialog answers first and then calls the function that opens the dialog, since that call
// returns only when the dialog has closed.
class LibraryDialogs : public LoginFixture {
protected:
    LibraryDialogs() { ui.answerMessageBoxes(plat::IDOK); }
    qantest::UiScript ui;
};

// A Holdfast library with every setting the dialog does not show.
void makeStoredLibrary(ClientLib* lib, const char* name)
{
    // Has to come first: makeLibrary zeroes the whole record and names it "Lib1". The lines below
    // change only lib->login and the record's own fields, so the session copy made in there keeps
    // the name "Lib1".
    makeLibrary(lib, vyxLibTypeHoldfastMgr, "secret");
    vyxutil_utlSafeStrcpy(lib->login.hdr.achName, name);
    vyxutil_utlSafeStrcpy(lib->login.holdfast.achLibrarySystem, "HFSYS");
    vyxutil_utlSafeStrcpy(lib->login.achClientCacheServer, "cachehost");
    lib->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibDisabled;
    lib->dwMaxLogFileSizeK = 512;
}

std::string decrypted(const char* text)
{
    // The size goes in as the capacity of the buffer. A failed decryption gives a marker text
    // instead of an empty string, so that a comparison with the expected password fails visibly.
    // The result becomes a std::string before the local buffer goes away.
    char clear[64] = {};
    DWORD size = sizeof clear;
    return vyxutil_utlStringDecrypt(clear, &size, text, nullptr, 0) ? clear : "(not decryptable)";
}

TEST_F(LibraryDialogs, EditingShowsNoPasswordAndKeepsWhatTheDialogDoesNotShow)
{
    Library lib(vyxLibTypeHoldfastMgr);
    makeStoredLibrary(lib.get(), "Lib1");
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kSettingsPassword), "");   // never shown decrypted
        EXPECT_EQ(d.text(kSettingsUser), "alice");
        // The selection is a row index, so the expected row is looked up by the type stored as its
        // item data. The check therefore does not depend on the order of the types in the list.
        EXPECT_EQ(d.selection(kSettingsType), d.control(kSettingsType)->findItemData(vyxLibTypeHoldfastMgr));
        EXPECT_FALSE(d.enabled(kSettingsNetwork));
        EXPECT_FALSE(d.enabled(kSettingsGroup));
        // The colon and the slash each come back as an underscore: "Lib:1/a" is stored as
        // "Lib_1_a".
        d.type(kSettingsName, "Lib:1/a");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxlibmg_libraryConfigureDialog(lib.get(), 1), plat::IDOK);
    EXPECT_STREQ(lib->login.hdr.achName, "Lib_1_a");
    EXPECT_EQ(decrypted(lib->login.holdfast.achPassword), "secret");   // kept when left empty
    // Compares the whole flag word, so a dialog that rebuilt the flags from its own controls and
    // lost one of the three would be noticed.
    EXPECT_EQ(lib->dwFlags, kClientLibSaveLogin | kClientLibEnableLogging | kClientLibDisabled);
    EXPECT_EQ(lib->dwMaxLogFileSizeK, 512u);
    EXPECT_STREQ(lib->login.achClientCacheServer, "cachehost");

    // A new password typed replaces it; Cancel changes nothing.
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        d.type(kSettingsPassword, "other");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxlibmg_libraryConfigureDialog(lib.get(), 1), plat::IDOK);
    EXPECT_EQ(decrypted(lib->login.holdfast.achPassword), "other");
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        d.type(kSettingsName, "Renamed");
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxlibmg_libraryConfigureDialog(lib.get(), 1), plat::IDCANCEL);
    // Still the name from the first round: "Renamed" was typed but left with Cancel.
    EXPECT_STREQ(lib->login.hdr.achName, "Lib_1_a");
    EXPECT_EQ(vyxlibmg_libraryConfigureDialog(nullptr, 1), E_FAIL);
}

TEST_F(LibraryDialogs, BrixomNetworkLoginStoresNoCredentialsAndWithoutItNeedsAUser)
{
    Library lib(vyxLibTypeBrixomDS);
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        d.type(kSettingsName, "Brix");
        d.type(kSettingsMachine, "libhost");
        d.type(kSettingsSystem, "SYS");
        d.type(kSettingsTypeMachine, "MACH");
        d.type(kSettingsUser, "alice");
        // Pressed after the user name was typed, because the check disables that field. This way
        // the test also shows that a name already entered is dropped when the settings are stored.
        d.press(kSettingsNetwork);
        EXPECT_FALSE(d.enabled(kSettingsUser));
        EXPECT_FALSE(d.enabled(kSettingsPassword));
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxlibmg_libraryConfigureDialog(lib.get(), 0), plat::IDOK);
    EXPECT_TRUE(lib->dwFlags & kClientLibAllowNetworkLogin);
    EXPECT_EQ(lib->login.lNetworkLogin, 1);
    EXPECT_STREQ(lib->login.brixom.achUser, "");
    EXPECT_STREQ(lib->login.brixom.achPassword, "");
    // System and machine share one field, joined by a caret: "SYS" and "MACH" become "SYS^MACH".
    EXPECT_STREQ(lib->login.brixom.achSystemAndMachine, "SYS^MACH");

    // The second round starts from what the first one stored, so the network check is on and this
    // press turns it off. One queued answer covers both OK presses, because the refused one leaves
    // the same dialog open.
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kSettingsNetwork), 1);
        d.press(kSettingsNetwork);
        EXPECT_TRUE(d.enabled(kSettingsUser));
        d.type(kSettingsUser, "");
        d.press(plat::IDOK);
        EXPECT_TRUE(d.window().exists());   // refused: the user name is missing
        EXPECT_EQ(d.window().focus(), kSettingsUser);
        d.type(kSettingsUser, "bob");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxlibmg_libraryConfigureDialog(lib.get(), 1), plat::IDOK);
    // Asserted before the first box is read by index. The count spans both rounds, so the first
    // round brought up no message.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Please enter a user name.");
    EXPECT_EQ(ui.messageBoxes()[0].caption, "Library Settings");
    EXPECT_FALSE(lib->dwFlags & kClientLibAllowNetworkLogin);
    EXPECT_STREQ(lib->login.brixom.achUser, "bob");
}

class LibraryList : public LibraryDialogs {
protected:
    LibraryList()
    {
        for (const char* name : {"One", "Two", "Three"}) {
            // This record is freed at the end of each pass while the list is used long after, so
            // the list entry has to stand on its own.
            Library lib(vyxLibTypeHoldfastMgr);
            makeStoredLibrary(lib.get(), name);
            vyxdmobj_ClientLibListAddLib(&list, lib.get());
        }
    }
    // Runs before the base destructors, so the entries are freed while the replaced services and
    // the error display module are still in place.
    ~LibraryList() override { vyxdmobj_ClientLibListFree(&list); }
    // Does no range check; the tests assert dwNumInList before they use an index.
    ClientLib& at(DWORD i) { return vyxutil_utlVyxListItems<ClientLib>(list)[i]; }
    utlVyxList list{};
};

TEST_F(LibraryList, DeletingTheSecondLeavesRowsThatActOnTheirLibraries)
{
    ui.answerOnce(kLibraryListDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kLibraryListView), (std::vector<std::string>{"One", "Two", "Three"}));
        EXPECT_EQ(d.control(kLibraryListView)->itemText(0, 6), "No");
        EXPECT_FALSE(d.enabled(kListEdit));
        d.select(kLibraryListView, 1);
        EXPECT_TRUE(d.enabled(kListEdit));
        // Deleting row 1 moves "Three" from row 2 to row 1. A row that still carried its old list
        // index would now act on the wrong library.
        d.press(kListDelete);
        EXPECT_EQ(d.items(kLibraryListView), (std::vector<std::string>{"One", "Three"}));
        // Log in on the second row logs in "Three".
        d.select(kLibraryListView, 1);
        // No login dialog is scripted here: the stored password "secret" is the one the test
        // driver accepts.
        d.press(kListLogIn);
        EXPECT_EQ(d.control(kLibraryListView)->itemImage(1), 5);   // Holdfast, logged in
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxlibmg_libraryListConfigureDialog(&list, {}), S_OK);
    ASSERT_EQ(list.dwNumInList, 2u);
    EXPECT_STREQ(at(0).login.hdr.achName, "One");
    EXPECT_STREQ(at(1).login.hdr.achName, "Three");
    EXPECT_EQ(at(0).session.lLoggedIn, 0);
    EXPECT_EQ(at(1).session.lLoggedIn, 1);
    EXPECT_EQ(vyxlibmg_libraryListConfigureDialog(nullptr, {}), E_FAIL);
}

TEST_F(LibraryList, AddingUnderAnExistingNameReplacesItWhenConfirmed)
{
    // Overrides the OK set by the fixture's constructor, since the question about replacing is
    // confirmed with Yes.
    ui.answerMessageBoxes(plat::IDYES);
    ui.answerOnce(kLibraryListDialog, [](plat::DialogDriver& d) {
        // Add opens the settings dialog from inside this answer, and the press returns once that
        // dialog has been answered. Its answer is queued further down but still before the list
        // dialog opens, which is what counts.
        d.press(kListAdd);
        // "two" matches "Two" in spite of the case and takes over its row, so the list still has
        // three entries.
        EXPECT_EQ(d.items(kLibraryListView), (std::vector<std::string>{"One", "two", "Three"}));
        EXPECT_EQ(d.control(kLibraryListView)->itemText(1, 1), "otherhost");
        d.press(plat::IDOK);
    });
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kSettingsAutoLogin), 1);
        d.type(kSettingsName, "two");
        d.type(kSettingsMachine, "otherhost");
        d.type(kSettingsSystem, "HF2");
        d.type(kSettingsUser, "alice");
        d.type(kSettingsPassword, "secret");
        d.press(plat::IDOK);
    });
    ASSERT_EQ(vyxlibmg_libraryListConfigureDialog(&list, {}), S_OK);
    ASSERT_EQ(list.dwNumInList, 3u);
    EXPECT_STREQ(at(1).login.hdr.achName, "two");
    EXPECT_STREQ(at(1).login.achVyxLibraryMachine, "otherhost");
    EXPECT_EQ(at(1).session.lLoggedIn, 1);   // AutoLogin: logged in at once
    const auto boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A library named two exists already. Replace it?");
}

} // namespace
