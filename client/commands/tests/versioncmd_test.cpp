// Version, history, groupware and view-data commands: the batches and their
// status texts (as the running desktop's status bar receives them), Cancel
// between batches, and the groupware option dialogs.

#include "client/commands/versioncmd.h"
#include "client/commands/searchcmd.h"
#include "client/commands/tests/onscreen.h"
#include "client/commands/tests/requestqueue.h"
#include "client/commands/tests/statusbar.h"

#include "core/util/msg/dmmsg.h"
#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

// Runs the batch commands against a logged-in library and reads their progress from the status
// bar. The texts count documents from 1, while the start handed back counts from 0.
TEST(VersionCommands, BatchesNameTheirDocumentsAndCancelStopsBeforeTheNext)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    auto lib = loggedInLibrary("version_batches");
    ASSERT_EQ(lib->session.lLoggedIn, 1);

    DocList docs(clcmdtest::docs(25, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 45);
    setWordAt(cmd.get(), kCmdDocsPerBatch, 10);
    // A value no batch of this list can start at, so the 20 expected below proves that the call
    // wrote it.
    DWORD lastStart = 99;
    vyxversioncmd_runBatches(&lastStart, &docs.list, cmd.get(), parent.handle(), lib.get());
    // With 25 documents and 10 per batch the starts are 0, 10 and 20, shown as 1, 11 and 21; the
    // last batch ends at 25, not 30.
    EXPECT_EQ(desktop.lines, (std::vector<std::string>{"Indexing documents 1 to 10 of 25...",
                                                       "Indexing documents 11 to 20 of 25...",
                                                       "Indexing documents 21 to 25 of 25..."}));
    EXPECT_EQ(lastStart, 20u);

    // One document: the single text, one call.
    desktop.lines.clear();
    DocList one(clcmdtest::docs(1, ""));
    CommandRecord archive(vyxLibTypeHoldfastMgr, 49);
    vyxversioncmd_cmdArchive(&one.list, archive.get(), parent.handle(), lib.get());
    EXPECT_EQ(desktop.lines, (std::vector<std::string>{"Archiving the document..."}));

    // A batch of one among more: its number and the total.
    desktop.lines.clear();
    // Eleven documents at 10 per batch leave a second batch holding number 11 alone, which takes
    // the wording for one document instead of "11 to 11".
    DocList eleven(clcmdtest::docs(11, ""));
    CommandRecord permanent(vyxLibTypeHoldfastMgr, 61);
    setWordAt(permanent.get(), kCmdDocsPerBatch, 10);
    vyxversioncmd_cmdPermanent(&eleven.list, permanent.get(), parent.handle(), lib.get());
    ASSERT_EQ(desktop.lines.size(), 2u);
    EXPECT_EQ(desktop.lines[1], "Making document 11 of 11 a permanent version...");

    // Cancel pressed while the second batch is announced: it is not sent.
    desktop.lines.clear();
    // The text is shown before the batch is sent, and Cancel is looked at in between. So two lines
    // appear although the second batch stays unsent, and the third is not even announced.
    desktop.cancelAt = 2;
    vyxversioncmd_runBatches(&lastStart, &docs.list, cmd.get(), parent.handle(), lib.get());
    EXPECT_EQ(desktop.lines.size(), 2u) << "no third batch";

    EXPECT_EQ(vyxversioncmd_cmdIndex(nullptr, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxversioncmd_cmdIndex(&docs.list, cmd.get(), {}, nullptr), E_FAIL);
    ui.takeFailures();
    // Logging out works on the library record, so it has to come before the record is freed.
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

// The dialogs read from and write to the command record: OK stores the choices there, Cancel
// leaves it as it was. Without the interactive flag the versions command returns success and opens
// nothing.
TEST(VersionCommands, GroupwareDialogsFillTheCommand)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    DocList docs(clcmdtest::docs(2, ""));
    CommandRecord versions(vyxLibTypeHoldfastMgr, 32);
    EXPECT_EQ(vyxversioncmd_cmdGroupwareVersions(nullptr, &docs.list, versions.get(), {}, lib.get()), S_OK)
        << "not interactive: nothing to do";
    EXPECT_TRUE(ui.windows().empty());
    setCmdFlags(versions.get(), flag::kInteractive);

    // The answer is registered before the command runs, because the dialog opens and closes inside
    // that call. This first visit checks the starting values and limits, then cancels.
    ui.answerOnce(kGwVersionsDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kGwVersionsAll), 1);
        EXPECT_EQ(d.checked(kGwVersionsKeep), 0);
        EXPECT_EQ(d.text(kGwVersionsCount), "5");
        EXPECT_TRUE(d.enabled(kGwVersionsKeep));
        d.press(kGwVersionsSome);
        EXPECT_FALSE(d.enabled(kGwVersionsKeep));
        // "Some" disables the keep box, so "All" must be pressed again before keep can be.
        d.press(kGwVersionsAll);
        d.press(kGwVersionsKeep);
        // 200 steps up from 5 would be 205; the field stops at 99.
        d.stepSpin(kGwVersionsSpin, 200);
        EXPECT_EQ(d.text(kGwVersionsCount), "99");
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxversioncmd_cmdGroupwareVersions(nullptr, &docs.list, versions.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(wordAt(versions.get(), kCmdData3), 0u) << "cancelled: nothing stored";

    // The dialog starts again from 5, not from the 99 of the cancelled visit, so two steps down
    // give the 3 stored in kCmdData3.
    ui.answerOnce(kGwVersionsDialog, [](plat::DialogDriver& d) {
        d.press(kGwVersionsKeep);
        d.stepSpin(kGwVersionsSpin, -2);
        d.press(kGwVersionsOk);
    });
    // The refresh list is optional: the calls above passed null. When given, it receives the two
    // documents the command worked on.
    DocList refresh;
    vyxversioncmd_cmdGroupwareVersions(&refresh.list, &docs.list, versions.get(), {}, lib.get());
    EXPECT_EQ(wordAt(versions.get(), kCmdData1), 1u);
    EXPECT_EQ(wordAt(versions.get(), kCmdData2), 1u);
    EXPECT_EQ(wordAt(versions.get(), kCmdData3), 3u);
    EXPECT_EQ(refresh.list.dwNumInList, 2u) << "the documents are refreshed";

    CommandRecord workflow(vyxLibTypeHoldfastMgr, 33);
    setCmdFlags(workflow.get(), flag::kInteractive);
    ui.answerOnce(kGwWorkflowDialog, [](plat::DialogDriver& d) {
        // Nothing is selected while the record holds no step; -1 means no row.
        EXPECT_EQ(d.selection(kGwWorkflowList), -1);
        d.selectText(kGwWorkflowList, "Approve");
        d.press(kGwWorkflowOk);
    });
    vyxversioncmd_cmdGroupwareWorkflow(nullptr, &docs.list, workflow.get(), {}, lib.get());
    EXPECT_EQ(fieldText(workflow.get(), kCmdOptionsBlock, 65), "Approve");
    // Same record as before, so the dialog finds the stored text "Approve" in its list and selects
    // that row, index 1.
    ui.answerOnce(kGwWorkflowDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.selection(kGwWorkflowList), 1) << "the stored step is chosen again";
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxversioncmd_cmdGroupwareWorkflow(nullptr, &docs.list, workflow.get(), {}, lib.get()), S_OK);
    ui.takeFailures();
}

// History and view data have paths that end before the library is asked: an interactive history
// without a form succeeds with no window, a missing document fails, and an unreadable saved view
// stops the view command.
TEST(VersionCommands, HistoryAndViewData)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    DocId doc = docId("D1");
    CommandRecord history(vyxLibTypeHoldfastMgr, 46);
    setCmdFlags(history.get(), flag::kInteractive);
    EXPECT_EQ(vyxversioncmd_cmdHistory(&doc, history.get(), nullptr, {}, lib.get()), S_OK)
        << "interactive without a profile form: the library is not asked";
    EXPECT_TRUE(ui.windows().empty());
    EXPECT_EQ(vyxversioncmd_cmdHistory(nullptr, history.get(), nullptr, {}, lib.get()), E_FAIL);

    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord view(vyxLibTypeHoldfastMgr, 210);
    setFieldText(view.get(), kCmdViewDataViewName, 65, "Drawings");
    // A library of its own name: no other test's views are found.
    for (LibSession* s : {&lib->login, &lib->session})
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, "ViewsUnknown");
    // A record of its own receives the direct read, which leaves the one used by the command
    // untouched.
    CommandRecord direct(vyxLibTypeHoldfastMgr, 210);
    // The reader is called directly to learn its error, and the command must then return the same
    // value. This keeps the test free of a fixed error code.
    const HRESULT unread = vyxsearchcmd_SearchViewGet(reinterpret_cast<BYTE*>(textAt(direct.get(), 3896)),
                                                      nullptr, "Drawings", {}, 0, 0, lib.get());
    // A success here would make the comparison below meaningless, so the test stops.
    ASSERT_NE(unread, S_OK) << "this library has no saved views";
    EXPECT_EQ(vyxversioncmd_cmdViewData(&docs.list, view.get(), nullptr, {}, lib.get()), unread)
        << "a saved view that cannot be read ends the command with the view reader's error";
    // With this name the command skips the saved-view lookup. The result depends on the library,
    // so the test pins just that it is not E_NOTIMPL.
    setFieldText(view.get(), kCmdViewDataSearchViewName, 65, "<fixed view>");
    EXPECT_NE(vyxversioncmd_cmdViewData(&docs.list, view.get(), nullptr, {}, lib.get()), plat::E_NOTIMPL)
        << "the fixed view goes straight to the library";
    ui.takeFailures();
}

// Builds the two dialogs directly, without running a command, and renders each to its own image.
// They can share one command record because no choice is made or stored here.
TEST(VersionDialogsOnScreen, BothDialogsLayOutTheirControls)
{
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 32);
    GroupwareVersionsDialog versions(cmd.get());
    renderAndCheck(versions, "groupware-versions.png");
    GroupwareWorkflowDialog workflow(cmd.get());
    renderAndCheck(workflow, "groupware-workflow.png");
}
