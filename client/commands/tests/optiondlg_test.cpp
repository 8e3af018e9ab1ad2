// The option dialogs: their decisions answered by headless scripts, and each
// dialog rendered by the Qt view to a PNG file whose controls lie inside the
// dialog, apart from each other, with their texts fitting.

#include "client/commands/optiondlg.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/onscreen.h"

#include "core/util/encryption.h"
#include "core/util/file.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "client/commands/tests/clscreen.h"
#include "tests/support/ui_script.h"

#include <QApplication>
#include <QTimer>

#include <functional>

using namespace clcmdtest;
using namespace clcmd;

namespace {

// The password is set for the same user name the record is made with, so the dialog has a user and
// a password to compare the typed ones with.
std::unique_ptr<ClientLib> libraryWithPassword(const char* clear)
{
    auto lib = libraryRecord(true, "jsmith");
    vyxdmobj_SessionSetUserGroupPassword(&lib->session, "jsmith", nullptr, clear, 0);
    return lib;
}

// A list entry of the print configuration type with only its name given, which is all the
// selection tests need.
PartialObject printer(const char* name)
{
    return partial(vyxDmObjTypePrintCfg, name);
}

} // namespace

// Covers the limit of four tries in one opening of the dialog. Each wrong password brings one
// error box, so the number of boxes tells how many tries were refused: success at the fourth try
// means 3 boxes, four failures mean 4 boxes and E_FAIL. The "secret-1" in the second case differs
// from the real password only in case and has to count as wrong, or the third try would succeed
// with 2 boxes.
TEST(OptionDialogs, AuthenticateAllowsThreeRetriesInLimitMode)
{
    auto lib = libraryWithPassword("Secret-1");
    struct Case {
        const char* what;
        std::vector<std::string> passwords;
        HRESULT result;
        std::size_t boxes;
    } cases[] = {
        {"right at once", {"Secret-1"}, S_OK, 0},
        {"right at the fourth try", {"a", "b", "secret-1", "Secret-1"}, S_OK, 3},
        {"four wrong tries", {"a", "b", "c", "d"}, E_FAIL, 4},
    };
    for (const Case& c : cases) {
        // A script of its own for each case, so that the boxes counted below come from this case
        // alone.
        qantest::UiScript ui;
        answerErrors(ui);
        ui.answer(kAuthenticateDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kAuthenticateUser), "jsmith");
            // All passwords of a case are typed into the same dialog, and Cancel is not pressed;
            // the result has to come from the tries themselves.
            for (const std::string& p : c.passwords) {
                d.type(kAuthenticatePassword, p);
                d.press(kAuthenticateApply);
            }
        });
        EXPECT_EQ(vyxutilcmd_authenticateUser(lib.get(), 1, {}), c.result) << c.what;
        EXPECT_EQ(ui.messageBoxes().size(), c.boxes) << c.what;
    }
    qantest::UiScript ui;
    answerErrors(ui);
    // The right password with the user name in capitals is refused. One refusal leaves tries over,
    // so the dialog is still open and Cancel has to end it.
    ui.answer(kAuthenticateDialog, [](plat::DialogDriver& d) {
        d.type(kAuthenticateUser, "JSMITH");
        d.type(kAuthenticatePassword, "Secret-1");
        d.press(kAuthenticateApply);
        d.press(kAuthenticateCancel);
    });
    EXPECT_EQ(vyxutilcmd_authenticateUser(lib.get(), 1, {}), E_FAIL) << "user names compare with case";
}

// One script answers a row of dialogs in turn. Each answerOnce is set just before the call that
// opens its dialog, so a new check must keep its answer and its call together.
TEST(OptionDialogs, DecisionsOfTheSmallDialogs)
{
    qantest::UiScript ui;
    ui.answerOnce(kLaunchDialog, [](plat::DialogDriver& d) { d.press(kLaunchCheckoutOpen); });
    // Starts at a value no choice gives, so that the 12 below must have been written by the call.
    LONG launch = -1;
    EXPECT_EQ(vyxutilcmd_cmdGetLaunchOption(&launch, {}), S_OK);
    EXPECT_EQ(launch, 12);
    ui.answerOnce(kLaunchDialog, [](plat::DialogDriver& d) { d.close(); });
    // Closing the dialog is not an error: the call still returns S_OK, and only the 0 in launch,
    // overwriting the earlier 12, tells that nothing was chosen. A caller has to look at the value
    // and not just at the result.
    EXPECT_EQ(vyxutilcmd_cmdGetLaunchOption(&launch, {}), S_OK);
    EXPECT_EQ(launch, 0) << "closed without a button";

    // The buffer is both input and output: its text fills the edit field, and the new name
    // replaces it on Apply.
    char name[261] = "given.dwg";
    ui.answerOnce(kRenameDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kRenameNew), "given.dwg") << "the passed-in name, not the current one";
        d.type(kRenameNew, "new.dwg");
        d.press(kRenameApply);
    });
    EXPECT_EQ(vyxutilcmd_cmdGetNewFileName(name, "current.dwg", {}), S_OK);
    EXPECT_STREQ(name, "new.dwg");
    // Cancel is told by E_FAIL, and the buffer keeps what the call before had put there.
    ui.answerOnce(kRenameDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxutilcmd_cmdGetNewFileName(name, "current.dwg", {}), E_FAIL);
    EXPECT_STREQ(name, "new.dwg");

    char revision[65] = "B";
    // The call passes 0 after the revision, and the field is then shown disabled, so only OK is
    // left to press.
    ui.answerOnce(kRevisionDialog, [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kRevisionEdit));
        d.press(plat::IDOK);
    });
    EXPECT_EQ(vyxutilcmd_cmdDisplayRevNumber(revision, 0, {}), S_OK);

    ui.answerOnce(kAddDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kAddMessage), "A markup file was left after viewing. What should happen to it?");
        EXPECT_TRUE(d.visible(kAddDelete));
        d.press(kAddDelete);
    });
    // The result is the choice itself, 2 for Delete, and not an HRESULT. The button is expected to
    // be visible with the 1 passed here.
    EXPECT_EQ(vyxutilcmd_utlGetAddOption(nullptr, "plan.rdl", -5, 1, {}), 2);

    ui.answerOnce(kConfirmationDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kConfirmationText), "The document has been checked out.");
        d.press(plat::IDOK);
    });
    // The command number picks the sentence: 12 gives the one on check-out. The line below asks
    // the same kind of mapping directly, without a dialog, for command 30.
    EXPECT_EQ(vyxutilcmd_cmdDisplayDmCmdConfirmation(nullptr, 12, {}), S_OK);
    EXPECT_EQ(confirmationTextId(30), 8010u);
}

// The dialog compares the file on disk with the size and time it is given. Figures read from the
// file itself make it unchanged, which offers to cancel the check-out in place of an update.
TEST(OptionDialogs, CheckinOptionsOfAnUnchangedFile)
{
    qantest::UiScript ui;
    const auto file = qantest::freshFolder("checkin") / "plan.dwg";
    // The temporary stream closes at the end of this statement, so the 12 bytes are on disk before
    // the size and time are read.
    std::ofstream(file) << "twelve bytes";
    DWORD size = 0;
    LONG time = 0;
    vyxutil_fileGetFileStats(&size, &time, file.c_str());
    const DocId doc = docId("D1");
    ui.answerOnce(kCheckinDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kCheckinUnchanged), "The file has not changed since it was checked out.");
        EXPECT_FALSE(d.visible(kCheckinUpdate));
        // Enter stands for the default button, which for an unchanged file is the one that gives
        // 2.
        d.pressEnter();
    });
    EXPECT_EQ(vyxutilcmd_cmdDisplayCheckinOptions(&doc, nullptr, nullptr, file.c_str(), static_cast<LONG>(size), time,
                                                  1, 1, 1, 0, {}),
              2)
        << "Enter presses cancel check-out";
    // Here size and time are passed as 0 and so do not match the file. Closing the dialog without
    // a button returns 0, no choice made.
    ui.answerOnce(kCheckinDialog, [](plat::DialogDriver& d) { d.close(); });
    EXPECT_EQ(vyxutilcmd_cmdDisplayCheckinOptions(&doc, nullptr, nullptr, file.c_str(), 0, 0, 1, 1, 1, 1, {}), 0);
}

// The dialog lists the offered entries first and then those already chosen but no longer offered,
// so a favourite that has vanished from the offer can still be kept. Applying replaces the chosen
// list, while leaving without Apply does not touch it.
TEST(OptionDialogs, SelectFromListKeepsToItsMaximum)
{
    qantest::UiScript ui;
    utlVyxList in{}, out{};
    for (const char* n : {"Plotter", "Laser", "Colour"}) {
        const PartialObject p = printer(n);
        vyxdmobj_PartialObjectListAddObject(&in, &p);
    }
    // Chosen earlier but missing from the offered list; it appears last, as row 3.
    const PartialObject extra = printer("Old Printer");
    vyxdmobj_PartialObjectListAddObject(&out, &extra);
    ui.answerOnce(kSelectDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kSelectList),
                  (std::vector<std::string>{"Plotter", "Laser", "Colour", "Old Printer"}));
        // Two rows are asked for with a maximum of 1. Row 3 comes first and stays selected, row 0
        // is refused.
        d.selectItems(kSelectList, {3, 0});
        EXPECT_EQ(d.window().control(kSelectList)->selectedItems(), (std::vector<int>{3})) << "maximum 1";
        d.press(kSelectApply);
    });
    EXPECT_EQ(vyxutilcmd_cmdSelectFromList(&out, &in, 1, 1, "Favourite printers", {}, 0), S_OK);
    // The count must be checked before the array is read, as an empty list might have no first
    // entry.
    ASSERT_EQ(out.dwNumInList, 1u);
    EXPECT_STREQ(static_cast<const PartialObject*>(out.pArray.get())->hdr.achName, "Old Printer");
    EXPECT_EQ(static_cast<const PartialObject*>(out.pArray.get())->hdr.objType, vyxDmObjTypePrintCfg);
    // Done without Apply counts as no selection: E_FAIL, with the one entry from before still in
    // the list.
    ui.answerOnce(kSelectDialog, [](plat::DialogDriver& d) { d.press(kSelectDone); });
    EXPECT_EQ(vyxutilcmd_cmdSelectFromList(&out, &in, 1, 1, nullptr, {}, 0), E_FAIL);
    EXPECT_EQ(out.dwNumInList, 1u);
    EXPECT_EQ(vyxutilcmd_cmdSelectFromList(nullptr, &in, 1, 1, nullptr, {}, 0), E_FAIL);
    // Both lists were filled by the test, and it frees them, including the entry the dialog wrote
    // to the second.
    vyxdmobj_PartialObjectListFree(&in);
    vyxdmobj_PartialObjectListFree(&out);
}

// Both calls pass the same flags and differ only in the candidates. With candidates the user links
// to one of them and the result is 1; without any the list is hidden, Add remains, and the result
// is 2.
TEST(OptionDialogs, LinkToDocumentWithAndWithoutCandidates)
{
    qantest::UiScript ui;
    const auto file = qantest::freshFolder("link") / "ref.dwg";
    std::ofstream(file) << "x";
    DocList candidates({docId("L1"), docId("L2")});
    DocId chosen{};
    ui.answerOnce(kLinkDialog, [](plat::DialogDriver& d) {
        d.selectItems(kLinkList, {0, 1});
        d.press(kLinkLink);   // two rows: nothing happens
        // A single row makes Link work. Row 1 is the second candidate, hence "L2" below.
        d.selectItems(kLinkList, {1});
        d.press(kLinkLink);
    });
    EXPECT_EQ(vyxutilcmd_cmdDisplayLinkToDocumentOptions(&chosen, &candidates.list, file.c_str(), 1, 0, 1, nullptr, 0,
                                                         {}),
              1);
    EXPECT_STREQ(chosen.id.holdfast.achItemId, "L2");
    DocList none;
    ui.answerOnce(kLinkDialog, [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.visible(kLinkList));
        EXPECT_FALSE(d.visible(kLinkDelete));
        EXPECT_TRUE(d.enabled(kLinkAdd));
        d.press(kLinkAdd);
    });
    EXPECT_EQ(vyxutilcmd_cmdDisplayLinkToDocumentOptions(&chosen, &none.list, file.c_str(), 1, 0, 1, nullptr, 0, {}),
              2);
}

// ---- What people see --------------------------------------------------------------------------

TEST(OptionDialogsOnScreen, EveryDialogLaysOutItsControls)
{
    // The records from here to the command are used by reference or pointer in the makers below,
    // so they have to outlive the loop that runs them.
    auto lib = libraryWithPassword("Secret-1");
    const auto file = qantest::freshFolder("screen") / "plan.dwg";
    std::ofstream(file) << "x";
    DocList candidates({docId("L1"), docId("L2")});
    utlVyxList printers{};
    const PartialObject p = printer("Plotter");
    vyxdmobj_PartialObjectListAddObject(&printers, &p);
    utlVyxList chosen{};
    utlVyxList libraries{};
    vyxdmobj_ClientLibListAddLib(&libraries, lib.get());
    CommandRecord command(vyxLibTypeHoldfastMgr, 9);

    // Functions that make the dialogs, not the dialogs themselves: each one is built just before
    // it is rendered and destroyed before the next. To add a dialog, add its picture name and a
    // maker that fills the fields it needs.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<plat::Dialog>()>>> dialogs = {
        {"authenticate.png", [&] { return std::make_unique<AuthenticateDialog>(lib.get(), 1); }},
        {"link-to-document.png",
         [&] {
             auto d = std::make_unique<LinkToDocumentOptionsDialog>();
             d->candidates = &candidates.list;
             d->localPath = file.string();
             d->showDeleteLocal = true;
             return d;
         }},
        {"checkin-options.png",
         [&] {
             auto d = std::make_unique<CheckinOptionsDialog>();
             d->localPath = file.string();
             return d;
         }},
        {"add-options.png",
         [&] {
             auto d = std::make_unique<AddOptionsDialog>();
             d->fileName = file.string();
             d->showDelete = true;
             return d;
         }},
        {"confirmation.png", [] { return std::make_unique<ConfirmationDialog>(11); }},
        {"select-from-list.png",
         [&] {
             auto d = std::make_unique<SelectFromListDialog>();
             d->inList = &printers;
             d->outList = &chosen;
             return d;
         }},
        {"new-file-name.png",
         [] {
             auto d = std::make_unique<FileRenameDialog>();
             d->currentName = "plan.dwg";
             return d;
         }},
        {"revision-number.png",
         [] {
             auto d = std::make_unique<RevVerifyDialog>();
             d->revision = "B";
             return d;
         }},
        {"launch-option.png", [] { return std::make_unique<LaunchOptionDialog>(); }},
        {"library-select.png",
         [&] {
             auto d = std::make_unique<LibrarySelectDialog>();
             d->libraries = &libraries;
             return d;
         }},
        {"change-password.png", [&] { return makePasswordDialog(lib.get(), command.get()); }},
    };
    for (auto& [name, make] : dialogs) {
        std::unique_ptr<plat::Dialog> dialog = make();
        // make_unique never gives null; the check is for makePasswordDialog, which builds its
        // dialog in a function of its own.
        ASSERT_NE(dialog, nullptr) << name;
        renderAndCheck(*dialog, name);
    }
    // Freed only after the loop, since the selection dialogs hold pointers to these lists.
    vyxdmobj_PartialObjectListFree(&printers);
    vyxdmobj_PartialObjectListFree(&chosen);
    vyxdmobj_ClientLibListFree(&libraries);
}
