// Rename, render, cache purge and pass-through: the render dialog set from
// rendition configurations in the client cache, the rendition requests as a
// Holdfast library on disk stores them, and the rename dialog's refusals.

#include "client/commands/rendercmd.h"
#include "client/commands/printcmd.h"
#include "client/commands/tests/requestqueue.h"
#include "client/commands/tests/onscreen.h"

#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

namespace {

void storeRenditionCfg(const std::string& library, const char* name, DWORD priority, DWORD word, DWORD offered)
{
    Object cfg(vyxDmObjTypeRenditionCfg, name);
    cfg.setWord(508, priority);
    cfg.setWord(512, word);
    cfg.setWord(9160, offered);
    storeIn(library, cfg);
}


} // namespace

TEST(RenderCommand, AScheduledRenditionIsQueuedPerDocument)
{
    qantest::UiScript ui;
    answerErrors(ui);
    const std::string repo = "render_dialog";
    auto lib = loggedInLibrary(repo);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    storeRenditionCfg(repo, "Quick", 5 | 0x10, 0x8 | 0x1, 0);
    storeRenditionCfg(repo, "Archive", 6, 0, 16);   // not offered
    storeNamesIn(repo, vyxDmObjTypeRenditionCfg, {"Quick", "Archive"});

    DocList docs(clcmdtest::docs(2, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 35);
    setCmdFlags(cmd.get(), flag::kInteractive);
    std::time_t t0 = 0;
    ui.answerOnce(kRenderDialog, [&](plat::DialogDriver& d) {
        t0 = d.as<RenderDialog>()->created;
        EXPECT_EQ(d.items(kRenderConfigs), (std::vector<std::string>{"Quick"}));
        EXPECT_EQ(d.selection(kRenderConfigs), 0) << "the one configuration is chosen at once";
        EXPECT_TRUE(d.enabled(kRenderRender));
        EXPECT_EQ(d.items(kRenderPriority), (std::vector<std::string>{"Low", "Normal"}));
        EXPECT_EQ(d.selection(kRenderPriority), 1);
        EXPECT_TRUE(d.enabled(kRenderPriority));
        EXPECT_EQ(d.checked(kRenderNow), 1);
        EXPECT_FALSE(d.enabled(kRenderMinutes));
        d.press(kRenderLater);
        d.stepSpin(kRenderMinutes, 90);
        d.stepSpin(kRenderDays, 1);
        EXPECT_EQ(d.text(kRenderTime), localTimeText(t0 + 5400));
        EXPECT_EQ(d.text(kRenderDate), localDateText(t0 + 86400));
        d.select(kRenderPriority, 0);
        d.press(kRenderRender);
        EXPECT_EQ(d.items(kRenderResults), (std::vector<std::string>{"D1", "D2"}));
        EXPECT_EQ(d.control(kRenderResults)->itemText(0, 1), "Completed");
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxrendercmd_cmdRender(&docs.list, cmd.get(), {}, lib.get()), S_OK);

    auto stored = storedRequests(lib.get(), kRenditionRequests);
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& r : stored) {
        EXPECT_EQ(textOf(r, kRendReqCfgName), "Quick");
        EXPECT_EQ(wordOf(r, kRendReqOptions) & 0x1F, 4u | 0x10u) << "priority 4, delayed";
        EXPECT_EQ(wordOf(r, kRendReqTime), static_cast<DWORD>(t0 + 5400 + 86400));
        EXPECT_EQ(textOf(r, kRendReqUser), kAdmin) << "the server names the session's user";
    }

    // Not interactive: the caller's request, in batches of two.
    CommandRecord quiet(vyxLibTypeHoldfastMgr, 35);
    auto* request = reinterpret_cast<DmObj*>(textAt(quiet.get(), kCmdData1));
    vyxdmobj_ObjectInitialize(request, vyxLibTypeHoldfastMgr, vyxDmObjTypeRendRequest, nullptr);
    setFieldText(request, kRendReqCfgName, 65, "Nightly");
    setWordAt(request, kRendReqOptions, 6);
    setWordAt(quiet.get(), kCmdDocsPerBatch, 2);
    DocList five(clcmdtest::docs(5, ""));
    EXPECT_EQ(vyxrendercmd_cmdRender(&five.list, quiet.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(wordAt(quiet.get(), kCmdRenderAfterRequest), 0u);
    stored = storedRequests(lib.get(), kRenditionRequests);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const auto& r) { return textOf(r, kRendReqCfgName) == "Nightly"; }),
              5);
    EXPECT_EQ(vyxrendercmd_cmdRender(nullptr, quiet.get(), {}, lib.get()), E_FAIL);
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

// With several configurations offered the first is chosen as the dialog
// opens: Render works at once, as with the only one, and queues it.
TEST(RenderCommand, TheFirstOfSeveralConfigurationsIsChosenAtOnce)
{
    qantest::UiScript ui;
    answerErrors(ui);
    const std::string repo = "render_first";
    auto lib = loggedInLibrary(repo);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    storeRenditionCfg(repo, "PDF", 5, 0, 0);
    storeRenditionCfg(repo, "Thumbnail", 5, 0, 0);
    storeNamesIn(repo, vyxDmObjTypeRenditionCfg, {"PDF", "Thumbnail"});

    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 35);
    setCmdFlags(cmd.get(), flag::kInteractive);
    ui.answerOnce(kRenderDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kRenderConfigs), (std::vector<std::string>{"PDF", "Thumbnail"}));
        EXPECT_EQ(d.selection(kRenderConfigs), 0) << "the first configuration is chosen at once";
        EXPECT_TRUE(d.enabled(kRenderRender));
        d.press(kRenderRender);
        EXPECT_EQ(d.items(kRenderResults), (std::vector<std::string>{"D1"}));
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxrendercmd_cmdRender(&docs.list, cmd.get(), {}, lib.get()), S_OK);
    const auto stored = storedRequests(lib.get(), kRenditionRequests);
    ASSERT_EQ(stored.size(), 1u) << "Render pressed at once queues the first configuration";
    EXPECT_EQ(textOf(stored[0], kRendReqCfgName), "PDF");
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(RenameCommand, NothingIsSentWithoutANewName)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    DocId doc = docId("D1");
    vyxutil_utlSafeStrcpy(doc.achFileName, sizeof doc.achFileName, "plan.dwg");
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 34);
    EXPECT_EQ(vyxrenamecmd_cmdRename(nullptr, &doc, cmd.get(), {}, lib.get()), E_FAIL) << "no name given";
    EXPECT_EQ(vyxrenamecmd_cmdRename(nullptr, &doc, cmd.get(), {}, nullptr), E_FAIL);

    setCmdFlags(cmd.get(), flag::kInteractive);
    std::size_t boxes = 0;
    ui.answerOnce(kRenameDocDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kRenameDocCurrent), "plan.dwg");
        d.press(kRenameDocOk);
        boxes = ui.messageBoxes().size();
        EXPECT_FALSE(static_cast<plat::Dialog&>(d.window()).isEnded()) << "an empty name keeps the dialog";
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxrenamecmd_cmdRename(nullptr, &doc, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(ui.messageBoxes().at(0).text, "Please enter the new name of the document.");

    // A name typed; the library without a driver cannot say whether the
    // document is checked out: nothing is renamed.
    ui.answerOnce(kRenameDocDialog, [&](plat::DialogDriver& d) {
        d.type(kRenameDocNew, "plan-b.dwg");
        d.press(kRenameDocOk);
    });
    DocList refresh;
    EXPECT_NE(vyxrenamecmd_cmdRename(&refresh.list, &doc, cmd.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(fieldText(cmd.get(), kCmdData1, 261), "plan-b.dwg");
    EXPECT_EQ(cmd.get()->cmdId, 34);
    EXPECT_EQ(refresh.list.dwNumInList, 0u);
    ui.takeFailures();
}

TEST(SmallCommands, PurgeAndPassThroughNeedALibrary)
{
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 232);
    EXPECT_EQ(vyxcachecmd_cmdPurgeCache({}, nullptr), E_FAIL);
    EXPECT_EQ(vyxpassthroughcmd_cmdPassThrough(cmd.get(), nullptr, {}, nullptr), E_FAIL);
    auto lib = libraryRecord(true);
    EXPECT_EQ(vyxcachecmd_cmdPurgeCache({}, lib.get()),
              vyxcache_clientPurgeLibraryCache(kLibrary, kCacheHost, ""));
}

TEST(RenderDialogsOnScreen, BothDialogsLayOutTheirControls)
{
    auto lib = libraryRecord(true);
    storeRenditionCfg(kLibrary, "Quick", 5 | 0x30, 0x8, 0);
    storeNamesIn(kLibrary, vyxDmObjTypeRenditionCfg, {"Quick"});
    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 35);
    {
        RenderDialog dialog(&docs.list, cmd.get(), lib.get());
        renderAndCheck(dialog, "render.png");
    }
    DocId doc = docId("D1");
    vyxutil_utlSafeStrcpy(doc.achFileName, sizeof doc.achFileName, "plan.dwg");
    RenameDocDialog rename(&doc, cmd.get());
    renderAndCheck(rename, "rename.png");
}
