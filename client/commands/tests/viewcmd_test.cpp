// The view commands, the lifecycle map and the work assignments.

#include "client/commands/macrocmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/screentest.h"

#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <filesystem>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

// Runs the view, lifecycle map and work assignment commands straight from hand-built command
// records and checks the returned code together with what reached the user. Each test builds its
// own library record and puts a UiScript in the user's place, so it has to queue the answers to
// dialogs before the command that opens them. The interactive flag in the command record steers
// the flow: without it the view and the work assignments return S_OK and show nothing, with it
// they may open boxes and dialogs. The last test also fills the server cache, where the dialog
// finds its users.
TEST(ViewCommand, WhatIsNotViewed)
{
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    DocId doc = docId("V1");
    CommandRecord quiet(vyxLibTypeHoldfastMgr, 42);
    EXPECT_EQ(vyxviewcmd_cmdView(&doc, quiet.get(), {}, lib.get()), S_OK) << "not interactive: nothing to do";
    EXPECT_TRUE(ui.messageBoxes().empty());

    DocId locked = docId("V2");
    locked.dwRowFlags = 0x2;
    CommandRecord view(vyxLibTypeHoldfastMgr, 233);
    setCmdFlags(view.get(), flag::kInteractive);
    EXPECT_EQ(vyxviewcmd_cmdView(&locked, view.get(), {}, lib.get()), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(8136));
    // The refusal leaves the command id in the caller's record as it was.
    EXPECT_EQ(view.get()->cmdId, 233);
    // This call comes after the box count was checked, so a message from it cannot upset that
    // count.
    EXPECT_EQ(vyxviewcmd_cmdView(nullptr, view.get(), {}, lib.get()), E_FAIL);
}

TEST(ViewCommand, AViewThatFailsLeavesNoFolderOfItsOwn)
{
    auto lib = libraryRecord(true);   // no driver: the download fails
    DesktopStandIn desktop;
    qantest::UiScript ui;
    answerErrors(ui);
    const fs::path views = qantest::freshFolder("views-failing");
    DocId doc = docId("V3");
    vyxutil_utlSafeStrcpy(doc.achFileName, sizeof doc.achFileName, "plan.dwg");
    CommandRecord view(vyxLibTypeHoldfastMgr, 42);
    setCmdFlags(view.get(), flag::kInteractive);
    // The command gets the parent folder here and makes its own folder inside it. It must put this
    // field back on failure too, or the record would go on pointing at a folder that has been
    // removed.
    setFieldText(view.get(), kDmCmdWorkingFolder, kPathSize, views.string());
    setWordAt(view.get(), 2252, 0x80);   // a folder of its own
    // Which failure code comes back does not matter here; the two checks on the cleanup do.
    EXPECT_NE(vyxviewcmd_cmdDocumentView(&doc, view.get(), {}, lib.get()), S_OK);
    EXPECT_TRUE(fs::is_empty(views)) << "the unique folder made for the view is gone again";
    EXPECT_EQ(fieldText(view.get(), kDmCmdWorkingFolder, kPathSize), views.string()) << "the working folder is back";
}

TEST(LifecycleMap, WithoutTheViewerNothingIsShown)
{
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    answerErrors(ui);
    DocId doc = docId("W1");
    CommandRecord map(vyxLibTypeHoldfastMgr, 51);
    EXPECT_EQ(vyxwfmapcmd_cmdLifeCycleView(&doc, map.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(vyxwfmapcmd_cmdLifeCycleView(nullptr, map.get(), {}, lib.get()), E_FAIL);
}

TEST(WorkAssignments, TheUsersOfTheLibraryWithTheSessionsUserChosen)
{
    auto lib = libraryRecord(true, "jsmith");
    utlVyxList users{};
    // The session's user is the middle name on purpose: the expected selection is index 1, which a
    // list that merely preselects its first row would miss.
    for (const char* name : {"adavis", "jsmith", "mlee"}) {
        NameEntry entry{};
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, name);
        vyxutil_utlSafeStrcpy(entry.achDisplayName, sizeof entry.achDisplayName, name);
        vyxdmobj_NameListAdd(&users, &entry);
    }
    ASSERT_EQ(vyxcache_serverWriteNameList(&users, kLibrary, vyxDmObjTypeUserCfg, nullptr, &kNeverCheck, 0), S_OK);
    // The list is freed before the command runs, so the names in the dialog can only come from the
    // cache.
    vyxdmobj_NameListFree(&users);
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 60);
    {
        // This script lives in a block of its own, so the window count covers the quiet call alone
        // and the second script starts afresh.
        qantest::UiScript ui;
        EXPECT_EQ(vyxwfmapcmd_cmdWorkAssignments(cmd.get(), {}, lib.get()), S_OK);
        EXPECT_TRUE(ui.windows().empty()) << "not interactive: no dialog";
    }
    setCmdFlags(cmd.get(), flag::kInteractive);
    qantest::UiScript ui;
    ui.answerOnce(kWorkAssignmentDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kWorkAssignmentUsers), (std::vector<std::string>{"adavis", "jsmith", "mlee"}));
        EXPECT_EQ(d.selection(kWorkAssignmentUsers), 1);
        d.press(kWorkAssignmentDisplay);
    });
    EXPECT_EQ(vyxwfmapcmd_cmdWorkAssignments(cmd.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(vyxwfmapcmd_cmdWorkAssignments(cmd.get(), {}, nullptr), E_FAIL);

    WorkAssignmentDialog dialog(lib.get());
    renderAndCheck(dialog, "work-assignments.png");
}
