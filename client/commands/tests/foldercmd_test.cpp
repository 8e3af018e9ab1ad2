// Folder commands: assignment without a dialog in batches with their status
// texts, and the folder selection library loaded by name.

#include "client/commands/foldercmd.h"
#include "client/commands/tests/requestqueue.h"
#include "client/commands/tests/statusbar.h"

#include "core/util/filepath.h"
#include "platform/module.h"

using namespace clcmdtest;
using namespace clcmd;

namespace {

// Folder commands are run against a logged-in library, with dialogs and message boxes answered by
// a UiScript. This probe loads the folder selection library and lets it go again, and its answer
// decides which tests run: the dialog test needs the library, the missing-library test needs it
// absent, and the batch test runs either way. Tests that log in also log out and free the record
// at their end.
bool folderLibraryPresent()
{
    const plat::ModuleHandle module = vyxutil_fileLoadDLL("QanClFr.dll", {});
    if (module)
        plat::unloadModule(module);
    // Only the handle's value is looked at here; the module itself is already unloaded.
    return static_cast<bool>(module);
}

} // namespace

TEST(FolderCommands, AssignmentWithoutADialogRunsInBatches)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    auto lib = loggedInLibrary("folder_batches");
    ASSERT_EQ(lib->session.lLoggedIn, 1);

    DocList twelve(clcmdtest::docs(12, ""));
    // The record carries no interactive flag, unlike the one in the dialog test, so the command
    // assigns straight away.
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 20);
    // Twelve documents at five per call take three calls: 1 to 5, 6 to 10, and the two left over.
    setWordAt(cmd.get(), kCmdDocsPerBatch, 5);
    EXPECT_EQ(vyxfoldercmd_cmdFolderAssign(&twelve.list, cmd.get(), parent.handle(), lib.get()), S_OK)
        << "the outcome of each document stays in its id";
    EXPECT_EQ(desktop.lines, (std::vector<std::string>{"Assigning documents 1 to 5 of 12 to folders...",
                                                       "Assigning documents 6 to 10 of 12 to folders...",
                                                       "Assigning documents 11 to 12 of 12 to folders..."}));
    EXPECT_EQ(desktop.cancelShown, (std::vector<bool>{true, true, true}));

    desktop.lines.clear();
    desktop.cancelShown.clear();
    DocList one(clcmdtest::docs(1, ""));
    // The batch size is left unset in this record. The command writes its default of 10 back into
    // it, so the caller's record is changed by the call.
    CommandRecord single(vyxLibTypeHoldfastMgr, 20);
    EXPECT_EQ(vyxfoldercmd_cmdFolderAssign(&one.list, single.get(), parent.handle(), lib.get()), S_OK);
    EXPECT_EQ(desktop.lines, (std::vector<std::string>{"Assigning the document to folders..."}));
    EXPECT_EQ(desktop.cancelShown, (std::vector<bool>{false})) << "no Cancel for one document";
    EXPECT_EQ(wordAt(single.get(), kCmdDocsPerBatch), 10u) << "10 documents per call when none is set";

    EXPECT_EQ(vyxfoldercmd_cmdFolderAssign(nullptr, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxfoldercmd_cmdFolderAssign(&one.list, cmd.get(), {}, nullptr), E_FAIL);
    ui.takeFailures();
    // The logout works on the record, so it comes before the free.
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

// Assign and Remove in the dialog change the folders at once: the list
// shown is read again once the dialog has closed, where it went on showing
// a document moved out of the folder shown.
TEST(FolderCommands, TheListIsReadAgainOnceTheAssignmentDialogHasClosed)
{
    if (!folderLibraryPresent())
        GTEST_SKIP() << "the folder selection library is not part of this build";
    constexpr UINT kFolderDialog = 2320;
    constexpr int kFolderDialogOk = 2328;
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    auto lib = loggedInLibrary("folder_dialog_refresh");
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    // Proves that the dialog really opened; the checks inside the handler count for nothing if it
    // never runs.
    bool shown = false;
    // The answer is set up before the command is called, because the command does not return until
    // the dialog has closed.
    ui.answerOnce(kFolderDialog, [&](plat::DialogDriver& d) {
        shown = true;
        EXPECT_TRUE(desktop.refreshes.empty()) << "nothing is read while the dialog is open";
        d.press(kFolderDialogOk);
    });
    DocList one(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 20);
    setCmdFlags(cmd.get(), flag::kInteractive);
    EXPECT_EQ(vyxfoldercmd_cmdFolderAssign(&one.list, cmd.get(), {}, lib.get()), S_OK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(desktop.refreshes, (std::vector<DesktopStandIn::Refresh>{{17, 0}})) << "the whole list, once";
    ui.takeFailures();
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(FolderCommands, AMissingFolderLibraryIsNamedAndItsErrorReturned)
{
    // The reverse of the dialog test's condition: the load error can only be seen where the
    // library is absent.
    if (folderLibraryPresent())
        GTEST_SKIP() << "the folder selection library is part of this build";
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 19);
    // The load error comes back as a positive number, which the FAILED macro does not count as a
    // failure. Callers have to compare with S_OK.
    const HRESULT hr = vyxfoldercmd_cmdFolderAdmin(cmd.get(), {}, lib.get());
    EXPECT_GT(hr, 0) << "the Windows error of the load";
    // Stops the test here when no box was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_NE(ui.messageBoxes().back().text.find("The library QanClFr.dll could not be loaded."), std::string::npos)
        << ui.messageBoxes().back().text;


    BYTE folderId[488];
    // A recognisable pattern instead of zeros, so that clearing the buffer would show up as a
    // change too.
    std::memset(folderId, 0x5A, sizeof folderId);
    EXPECT_EQ(vyxfoldercmd_cmdCabinetBinderSelect(folderId, 0, -1, 2, 219, {}, lib.get()), hr);
    EXPECT_EQ(folderId[0], 0x5A) << "nothing chosen, nothing changed";
    // Null arguments give E_FAIL and not the load error in hr, so they are refused before the
    // library is loaded.
    EXPECT_EQ(vyxfoldercmd_cmdCabinetBinderSelect(nullptr, 0, -1, 2, 219, {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxfoldercmd_cmdCabinetBinderSelect(folderId, 0, -1, 2, 219, {}, nullptr), E_FAIL);
    EXPECT_EQ(vyxfoldercmd_cmdFolderAdmin(cmd.get(), {}, nullptr), E_FAIL);
}
