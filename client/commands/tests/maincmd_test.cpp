// The processor: one command over many documents with Cancel between them,
// the refresh it asks of the desktop afterwards, the login before a command,
// the item-type filter of Holdfast libraries, and the command data filled
// per command id.

#include "client/commands/tests/clcmdtest.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/util/msg/dmmsg.h"
#include "tests/support/ui_script.h"

using namespace clcmdtest;
using clcmd::flag::kInteractive;
using clcmd::flag::kPerDocument;
using clcmd::flag::kRefresh;
using clcmd::flag::kStatusWindow;

namespace {

// A handler for the length of one test; the table's own comes back after.
struct TestHandler {
    // Kept so that the destructor can reset the same command id the constructor changed.
    LONG id;
    // Installs the handler for one command id; needs defaults to kNothing. The lambdas passed in
    // capture locals of the test by reference, so declare those locals before the TestHandler:
    // destruction runs in reverse order, and the handler is then gone before what it refers to.
    TestHandler(LONG cmdId, clcmd::Handler handler, clcmd::Needs needs = clcmd::Needs::kNothing) : id(cmdId)
    {
        clcmd::setHandler(id, std::move(handler), needs);
    }
    // An empty handler takes the test's one out again, also when an ASSERT leaves the test early.
    ~TestHandler() { clcmd::setHandler(id, {}); }
};

// Sets the flags word and returns the pointer held by the record, so the record has to outlive the
// processor call that uses it. The non-const reference keeps a temporary from being passed.
DmCmd* command(clcmd::CommandRecord& record, DWORD flags)
{
    clcmd::setWordAt(record.get(), clcmd::kCmdFlags, flags);
    return record.get();
}

} // namespace

// The cancel comes from inside the handler, because the processor runs the documents within one
// blocking call. The press therefore happens while D3 is still running, and the processor acts on
// it once that handler has returned.
TEST(Processor, CancelDuringTheThirdOfFiveDocumentsStopsBeforeTheFourth)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    plat::Window parent;
    parent.create();
    parent.show();
    auto lib = libraryRecord(true);
    DocList list(docs(5));
    std::vector<std::string> seen;
    TestHandler handler(11, [&](const clcmd::HandlerCall& call) {
        seen.push_back(call.current()->id.holdfast.achItemId);
        if (seen.size() == 3) {
            // The user presses Cancel in the status window while the third runs.
            LONG opened = 0;
            // This message goes out before the lookup below, which needs a live status window to
            // press the button in.
            vyxdmmsg_dialogsStatusMsgDisplay(call.window, &opened, {}, kVyxStatusSetText, 0, 0);
            const HWND status = ui.liveWindow(VYXDMMSG_IDD_STATUS);
            EXPECT_TRUE(status);
            if (status) {
                EXPECT_TRUE(ui.driver(status)->press(plat::IDCANCEL));
            }
        }
        // The third document still reports success: cancelling does not break off the document
        // that is running.
        return S_OK;
    });
    clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, 11);
    // Stopping on Cancel is not an error, so the result is S_OK although two of the five documents
    // were not run.
    EXPECT_EQ(vyxmaincmd_cmdProcess(&list.list, command(record, kPerDocument | kStatusWindow), nullptr,
                                    parent.handle(), lib.get()),
              S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"D1", "D2", "D3"}));
    EXPECT_EQ(clcmd::wordAt(&list[3], clcmd::kDocStatus), 0u) << "documents not processed keep their status";
}

// A failing document does not end the loop. Its code goes into its own status word, and the
// command as a whole returns it after the last document.
TEST(Processor, EveryDocumentRunsAfterAFailureAndTheFirstFailureIsTheResult)
{
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    DocList list(docs(3));
    int call = 0;
    // The counter rises before the comparison, so with three documents the calls see 1, 2 and 3,
    // and just the second, list[1], fails.
    TestHandler handler(11, [&](const clcmd::HandlerCall&) { return ++call == 2 ? HRESULT(0x80041234) : S_OK; });
    clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, 11);
    EXPECT_EQ(vyxmaincmd_cmdProcess(&list.list, command(record, kPerDocument), nullptr, {}, lib.get()),
              HRESULT(0x80041234));
    // Three calls show that the third document ran after the second had failed.
    EXPECT_EQ(call, 3);
    EXPECT_EQ(clcmd::wordAt(&list[0], clcmd::kDocStatus), 0u);
    // The status word is unsigned, hence the u suffix on the same bits that were returned as an
    // HRESULT.
    EXPECT_EQ(clcmd::wordAt(&list[1], clcmd::kDocStatus), 0x80041234u);
}

TEST(Processor, RefreshRulesAfterTheCommand)
{
    struct Case {
        const char* what;
        int documents;
        // Counted from 1, as it is compared with the handler's call counter: 5 makes the fifth
        // document fail.
        int failing;   // 0: none
        // In these cases the second number is 3 when three rows are refreshed and 0 when the whole
        // list is.
        std::vector<DesktopStandIn::Refresh> expected;
    } cases[] = {
        {"twelve documents, all fine: the whole list", 12, 0, {{17, 0}}},
        {"twelve documents, one failed: nothing", 12, 5, {}},
        {"three documents: their rows only, even with a failure", 3, 2, {{33, 3}}},
    };
    for (const Case& c : cases) {
        DesktopStandIn desktop;
        auto lib = libraryRecord(true);
        DocList list(docs(c.documents));
        int call = 0;
        TestHandler handler(11, [&](const clcmd::HandlerCall& h) {
            // The document is added before the handler decides whether it fails. That is why the
            // case of three documents with one failure still expects three rows, not two.
            vyxdmobj_DocIdListAddObject(h.refresh, h.current());
            return ++call == c.failing ? E_FAIL : S_OK;
        });
        clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, 11);
        // The result is left unchecked, since one of the cases is meant to fail and the refresh is
        // what counts here.
        vyxmaincmd_cmdProcess(&list.list, command(record, kPerDocument | kRefresh), nullptr, {}, lib.get());
        EXPECT_EQ(desktop.refreshes, c.expected) << c.what;
    }
}

TEST(Processor, SessionlessCommands)
{
    DesktopStandIn desktop;
    auto lib = libraryRecord(false);
    bool logoutCalled = false;
    TestHandler logout(24, [&](const clcmd::HandlerCall&) {
        logoutCalled = true;
        return S_OK;
    });
    clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, 24);
    // Logging out a library that has no session succeeds without reaching the handler, yet the
    // hand-back flag is still honoured.
    EXPECT_EQ(vyxmaincmd_cmdProcess(nullptr, command(record, clcmd::flag::kHandBackLibrary), nullptr, {}, lib.get()),
              S_OK);
    EXPECT_FALSE(logoutCalled) << "logout without a session";
    // The second value is false here because the library goes back without a session; the login
    // test below expects true after a successful login.
    EXPECT_EQ(desktop.handedBack, (std::vector<DesktopStandIn::HandBack>{{kLibrary, false}}));

    int about = 0;
    TestHandler aboutHandler(3, [&](const clcmd::HandlerCall& c) {
        ++about;
        EXPECT_FALSE(c.lib->pIVyxDmsLibrary.get()) << "no driver for about";
        return S_OK;
    });
    clcmd::CommandRecord aboutRecord(vyxLibTypeHoldfastMgr, 3);
    EXPECT_EQ(vyxmaincmd_cmdProcess(nullptr, aboutRecord.get(), nullptr, {}, lib.get()), S_OK);
    EXPECT_EQ(about, 1);

    clcmd::CommandRecord unknown(vyxLibTypeHoldfastMgr, 17);
    // Marked as logged in so that the processor does not try a login first. The E_FAIL of the next
    // call then comes from the command itself.
    lib->session.lLoggedIn = 1;
    EXPECT_EQ(vyxmaincmd_cmdProcess(nullptr, unknown.get(), nullptr, {}, lib.get()), E_FAIL) << "no handler";
    clcmd::CommandRecord needsDocument(vyxLibTypeHoldfastMgr, 34);
    // A per-document command given no list ends in E_FAIL; it does not count as a successful run
    // over zero documents.
    EXPECT_EQ(vyxmaincmd_cmdProcess(nullptr, command(needsDocument, kPerDocument), nullptr, {}, lib.get()), E_FAIL);
}

// Runs the same record and library twice, first with a wrong stored password and then with the
// right one. This also shows that a failed login leaves both usable for another attempt.
TEST(Processor, ACommandForALibraryWithoutSessionLogsInFirstAndAFailedLoginEndsIt)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = holdfastLibrary("processor_login");
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, "wrong", 0);
    bool ran = false;
    TestHandler handler(31, [&](const clcmd::HandlerCall&) {
        ran = true;
        return S_OK;
    });
    lib->dwFlags |= kClientLibAutoLogin;   // a silent login with the stored password
    clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, 31);
    answerErrors(ui);
    // Any failure code will do; what matters is that it reaches the caller and that the handler
    // was skipped.
    EXPECT_NE(vyxmaincmd_cmdProcess(nullptr, record.get(), nullptr, {}, lib.get()), S_OK);
    EXPECT_FALSE(ran);

    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
    EXPECT_EQ(vyxmaincmd_cmdProcess(nullptr, record.get(), nullptr, {}, lib.get()), S_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    // Exactly one hand-back after two runs: the failed login handed nothing to the desktop.
    EXPECT_EQ(desktop.handedBack, (std::vector<DesktopStandIn::HandBack>{{"processor_login", true}}))
        << "the logged-in library becomes the desktop's active one";
    // Log out first, while the record still holds the session, and free the record afterwards.
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

// The filter follows two links: document to class, then class to item type, whose base type
// decides. With base type 3, command 12 is turned into command 30 and command 34 is answered with
// a message; with base type 1 the command runs as given.
TEST(Processor, HoldfastItemTypeFilter)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    // The class "Sheet" keeps its documents in an item type of base type 3.
    Object sheet(vyxDmObjTypeClassCfg, "Sheet");
    // The text at 1412 names the item type configuration stored below; this name is the one link
    // between the two objects.
    sheet.setText(1412, 65, "SheetItems");
    sheet.store();
    Object items(vyxDmObjTypeHFItemTypeCfg, "SheetItems");
    // The word at 500 holds the base type: 3 here, 1 for "PlainItems".
    items.setWord(500, 3);
    items.store();
    Object plain(vyxDmObjTypeClassCfg, "Plain");
    plain.setText(1412, 65, "PlainItems");
    plain.store();
    Object plainItems(vyxDmObjTypeHFItemTypeCfg, "PlainItems");
    plainItems.setWord(500, 1);
    plainItems.store();

    auto lib = libraryRecord(true);
    std::vector<LONG> propertiesRuns;
    TestHandler properties(30, [&](const clcmd::HandlerCall& c) {
        // The record was made for command 12, but the handler reads 30 from it: the processor
        // changes the id in the caller's record for the length of the call.
        propertiesRuns.push_back(c.cmd->cmdId);
        EXPECT_TRUE(clcmd::isInteractive(c.cmd));
        return E_FAIL;   // not passed on
    }, clcmd::Needs::kCurrentDocument);
    int checkouts = 0;
    TestHandler checkout(12, [&](const clcmd::HandlerCall&) {
        ++checkouts;
        return S_OK;
    });

    DocList sheets({docId("S1", "Sheet")});
    clcmd::CommandRecord open(vyxLibTypeHoldfastMgr, 12);
    // S_OK although the handler of command 30 returned E_FAIL.
    EXPECT_EQ(vyxmaincmd_cmdProcess(&sheets.list, command(open, kPerDocument), nullptr, {}, lib.get()), S_OK);
    EXPECT_EQ(propertiesRuns, (std::vector<LONG>{30}));
    EXPECT_EQ(checkouts, 0);
    EXPECT_EQ(open.get()->cmdId, 12) << "the command's own id is put back";

    clcmd::CommandRecord rename(vyxLibTypeHoldfastMgr, 34);
    answerErrors(ui);
    EXPECT_EQ(vyxmaincmd_cmdProcess(&sheets.list, command(rename, kPerDocument), nullptr, {}, lib.get()), S_OK);
    // The count covers the whole test so far, so the redirected command above showed no message
    // and the refused command 34 showed one.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);

    DocList others({docId("P1", "Plain")});
    // Reuses the record that was redirected before. It reaches the handler of command 12 because
    // its id was restored.
    EXPECT_EQ(vyxmaincmd_cmdProcess(&others.list, command(open, kPerDocument), nullptr, {}, lib.get()), S_OK);
    EXPECT_EQ(checkouts, 1) << "other base item types run the command";
}

// Starts from known flags and checks which bits the call switches on and off. Row 58 starts at
// 0xF: 0x2 stays, 0x10 is added, and 0x1, 0x4 and 0x8 go.
TEST(Processor, CommandDataByCommandId)
{
    auto lib = libraryRecord(true);
    struct Case {
        LONG id;
        DWORD before;
        // Bits that must be on afterwards, whether they were on before or not.
        DWORD set;
        // Bits that must be off afterwards. A bit in neither mask is not checked, such as 0x2 in
        // the row for command 24.
        DWORD clear;
    } cases[] = {
        {4, kPerDocument, 0x2, 0x1},
        {16, 0x4 | 0x8 | kPerDocument, 0x2 | 0x10, 0x4 | 0x8},
        {58, 0xF, 0x2 | 0x10, 0x1 | 0x4 | 0x8},
        {71, 0xF, 0x1 | 0x10, 0x2 | 0x4 | 0x8},
        {24, 0x1F, 0x4, 0x1 | 0x8 | 0x10},
    };
    for (const Case& c : cases) {
        clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, c.id);
        clcmd::setWordAt(record.get(), clcmd::kCmdFlags, c.before);
        vyxutilcmd_dmcmdSetVyxCommandData(record.get(), nullptr, lib.get());
        const DWORD flags = clcmd::cmdFlags(record.get());
        // Compared with the mask itself, since a plain non-zero check would pass with one of two
        // bits set.
        EXPECT_EQ(flags & c.set, c.set) << c.id;
        EXPECT_EQ(flags & c.clear, 0u) << c.id;
        EXPECT_TRUE(flags & clcmd::flag::kValidate) << c.id;
    }
    clcmd::CommandRecord checkout(vyxLibTypeHoldfastMgr, 12);
    DocList two(docs(2));
    vyxutilcmd_dmcmdSetVyxCommandData(checkout.get(), &two.list, lib.get());
    EXPECT_EQ(clcmd::wordAt(checkout.get(), clcmd::kCmdData1), 1u);
    // The word is read back unsigned, so the cast is needed to see 0xFFFFFFFE as -2.
    EXPECT_EQ(static_cast<LONG>(clcmd::wordAt(checkout.get(), clcmd::kCmdData2)), -2);
    EXPECT_EQ(clcmd::wordAt(checkout.get(), clcmd::kCmdData3), 2u);
    clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
    vyxutilcmd_dmcmdSetVyxCommandData(login.get(), nullptr, lib.get());
    EXPECT_EQ(clcmd::wordAt(login.get(), clcmd::kCmdData1), 7u) << "a library that does not log in by itself prompts";
}
