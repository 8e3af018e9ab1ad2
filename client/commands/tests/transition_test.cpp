// The lifecycle transition: voters named by a document property, batches of
// documents with Cancel between them, and the dialog's groups of class and
// state with the routes each role may take.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/doclibrary.h"
#include "client/commands/tests/screentest.h"
#include "client/commands/transition.h"

#include "core/objects/records/entryrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxlist.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "platform/tracelog.h"
#include "tests/support/screen_check.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

using namespace clcmdtest;
using namespace clcmd;
using namespace clcmd::lifecycle;

namespace {

WorkflowRoute route(DWORD type, const char* a, const char* b, const char* c, std::vector<const char*> roles,
                    const char* reject = "", const char* rejectChoice = "")
{
    WorkflowRoute r{};
    r.dwFlags = type;
    for (std::size_t i = 0; i < roles.size(); ++i)
        vyxutil_utlSafeStrcpy(r.roles[i].achName, sizeof r.roles[i].achName, roles[i]);
    vyxutil_utlSafeStrcpy(r.achPrompt, sizeof r.achPrompt, a);
    vyxutil_utlSafeStrcpy(r.achSourceState, sizeof r.achSourceState, b);
    vyxutil_utlSafeStrcpy(r.achDestState, sizeof r.achDestState, c);
    vyxutil_utlSafeStrcpy(r.achBackwardState, sizeof r.achBackwardState, reject);
    vyxutil_utlSafeStrcpy(r.achBackwardPrompt, sizeof r.achBackwardPrompt, rejectChoice);
    return r;
}

DocId document(const char* item, const char* cls, const char* state, bool checkedOut = false)
{
    DocId id = docId(item, cls, state);
    id.dwRowFlags = checkedOut ? kDocIdSettingCheckedOut : 0;
    return id;
}

// The error lines (L1) the commands' log gained since it held `from` bytes.
std::string errorLinesSince(std::size_t from)
{
    const std::filesystem::path log = qantest::dataHome() / "logs" / "QanClCmd.log";
    const std::string text = std::filesystem::exists(log) ? qantest::fileContent(log) : "";
    std::istringstream lines(text.substr(std::min(from, text.size())));
    std::string errors;
    for (std::string line; std::getline(lines, line);)
        if (line.find(" L1 ") != std::string::npos)
            errors += line + "\n";
    return errors;
}

std::size_t commandsLogSize()
{
    const std::filesystem::path log = qantest::dataHome() / "logs" / "QanClCmd.log";
    return std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0;
}


} // namespace

TEST(Transition, VotersComeFromADocumentProperty)
{
    WorkflowRoute r = route(1, "In Review", "Approved", "Approve", {"stale"});
    auto* bytes = reinterpret_cast<BYTE*>(&r);
    EXPECT_EQ(setVotersFromProperty(bytes, "a, ,b,c"), 3u);
    std::vector<std::string> roles;
    for (const WorkflowRole& role : r.roles)
        roles.emplace_back(role.achName);
    EXPECT_EQ(std::vector<std::string>(roles.begin(), roles.begin() + 5), (std::vector<std::string>{"a", "", "b", "c", ""}));
    EXPECT_EQ(setVotersFromProperty(bytes, "  jsmith  "), 1u);
    EXPECT_STREQ(r.roles[0].achName, "jsmith");
    EXPECT_STREQ(r.roles[2].achName, "") << "the old voters are gone";
}

TEST(Transition, FortyDocumentsGoInBatchesOfTenAndCancelStopsTheRest)
{
    auto lib = libraryRecord(true);   // no driver: every batch is answered with an error
    ParentWindow parent;
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    for (bool cancel : {false, true}) {
        qantest::UiScript ui;
        std::vector<std::string> lines;
        constexpr UINT kErrorDialog = 13760;
        ui.answer(kErrorDialog, [&](plat::DialogDriver& d) {
            if (auto status = ui.driver(ui.liveWindow(VYXDMMSG_IDD_STATUS))) {
                lines.push_back(status->text(VYXDMMSG_IDC_STATUS_HISTORY3));
                if (cancel && lines.size() == 1)
                    status->press(plat::IDCANCEL);
            }
            d.press(13766);
        });
        ui.answerMessageBoxes(plat::IDOK);
        DocList docs(clcmdtest::docs(40));
        CommandRecord cmd(vyxLibTypeHoldfastMgr, 40);
        setWordAt(cmd.get(), kCmdDocsPerBatch, 10);
        EXPECT_NE(vyxtransitioncmd_cmdTransition(nullptr, &docs.list, cmd.get(), parent.handle(), lib.get()), S_OK);
        std::vector<std::string> expected;
        for (int first : {1, 11, 21, 31})
            expected.push_back(rscText(2202, {first, first + 9, 40}));
        if (cancel)
            expected.resize(1);
        EXPECT_EQ(lines, expected) << cancel;
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    }
    DocList none;
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 40);
    EXPECT_EQ(vyxtransitioncmd_cmdTransition(nullptr, &none.list, cmd.get(), {}, lib.get()), E_FAIL);
}

TEST(Transition, OneCheckedOutDocumentIsRefused)
{
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    DocList docs({document("D1", "Drawing", "In Work", true)});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 40);
    setCmdFlags(cmd.get(), flag::kInteractive);
    EXPECT_EQ(vyxtransitioncmd_cmdTransition(nullptr, &docs.list, cmd.get(), {}, lib.get()), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(8206));
    EXPECT_TRUE(ui.windows().empty()) << "no dialog";
}

namespace {

// The lifecycle of the class "Drawing" in the cache: states "InWork" (stored
// as "In Work") and "Released"; from "InWork" the engineer may release or
// reject, the reviewer votes; from "Released" only the manager archives.
// jsmith is engineer and reviewer of "InWork".
void storeDrawingLifecycle()
{
    Object drawing(vyxDmObjTypeClassCfg, "Drawing");
    drawing.store();
    Object map(vyxDmObjTypeWFMapCfg, "Drawing");
    auto* cfg = map.as<WFMapCfg>();
    for (const WorkflowRoute& r :
         {route(0, "Release", "InWork", "Released", {"Engineer"}), route(0, "Reject", "InWork", "Rejected", {"Engineer"}),
          route(1, "InWork", "Approved", "Approve", {"Reviewer"}, "Rejected", "Decline"),
          route(0, "Archive", "Released", "Archived", {"Manager"})})
        vyxutil_utlVyxListAdd(&cfg->routes, &r, sizeof r);
    WorkflowState state{};
    vyxutil_utlVyxListAdd(&cfg->states, &state, sizeof state);
    map.store();
    for (const auto& [name, value] : {std::pair{"InWork", "In Work"}, std::pair{"Released", "Released"}}) {
        Object s(vyxDmObjTypeStateCfg, name);
        s.setText(offsetof(StateCfg, achStateName), 65, value);
        s.store();
    }
    storeLinks({{vyxDmObjTypeClassCfg, "Drawing"}}, vyxDmObjTypeStateCfg, nullptr,
               {partial(vyxDmObjTypeStateCfg, "InWork"), partial(vyxDmObjTypeStateCfg, "Released")});
    storeLinks({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "InWork"}, {vyxDmObjTypeRole, nullptr}},
               vyxDmObjTypeUserCfg, "jsmith", {partial(vyxDmObjTypeRole, "Engineer"), partial(vyxDmObjTypeRole, "Reviewer")});
}

// Command 40 on docs with jsmith at the dialog, whom `person` plays; no
// failure of his is expected. The error lines the commands' log gained.
std::string transitionAsJsmith(DocList& docs, const std::function<void(plat::DialogDriver&)>& person)
{
    auto lib = libraryRecord(true, "jsmith", "eng");
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 40);
    setCmdFlags(cmd.get(), flag::kInteractive);
    qantest::UiScript ui;
    answerErrors(ui);
    ui.answerOnce(kTransitionDialog, person);
    const std::size_t logged = commandsLogSize();
    vyxtransitioncmd_cmdTransition(nullptr, &docs.list, cmd.get(), {}, lib.get());
    EXPECT_TRUE(ui.takeFailures().empty());
    return errorLinesSince(logged);
}

} // namespace

TEST(TransitionDialog, GroupsByClassAndStateWithTheRoutesOfEachRole)
{
    storeDrawingLifecycle();
    DocId planned = document("D1", "Drawing", "In Work");
    vyxutil_utlSafeStrcpy(planned.achFileName, sizeof planned.achFileName, "pump-plan.dwg");
    DocList docs({planned, document("S1", "Sheet", "Draft"),
                  document("D3", "Drawing", "In Work", true), document("D4", "Drawing", "Released"),
                  document("D5", "Drawing", "In Work")});
    const std::string errors = transitionAsJsmith(docs, [&](plat::DialogDriver& d) {
        auto* dialog = d.as<TransitionDialog>();
        const plat::Control::Column* header = d.control(kTransitionStatus)->column(0);
        const int headerWide = header ? header->width : 0;
        EXPECT_EQ(dialog->currentClass(), "Drawing");
        EXPECT_EQ(dialog->currentStateName(), "InWork");
        EXPECT_EQ(dialog->shownItems(), (std::vector<std::string>{"D1", "D5"})) << "the checked-out D3 is left out";
        EXPECT_EQ(d.items(kTransitionRoles), (std::vector<std::string>{"Engineer", "Reviewer"}));
        EXPECT_TRUE(d.visible(kTransitionChoice1)) << "two routes: two radio buttons";
        EXPECT_EQ(d.text(kTransitionChoice1), "Release");
        EXPECT_EQ(d.text(kTransitionChoice2), "Reject");
        EXPECT_FALSE(d.visible(kTransitionRoutes));
        d.select(kTransitionRoles, 1);
        EXPECT_EQ(d.text(kTransitionChoice1), "Approve") << "the reviewer votes";
        EXPECT_EQ(d.text(kTransitionChoice2), "Decline");
        d.select(kTransitionRoles, 0);
        d.press(kTransitionChoice1);
        d.press(kTransitionGo);   // sent for D1 and D5; the cursor moves on
        EXPECT_EQ(dialog->sent, 1);
        // A status row per document, named by its file where it has one.
        EXPECT_EQ(d.items(kTransitionStatus), (std::vector<std::string>{"pump-plan.dwg", "D5"}));
        // ... read whole: the column grows from its header's width to the
        // longer name (it once kept the header's and cut the name short).
        ASSERT_TRUE(d.control(kTransitionStatus)->column(0));
        EXPECT_GT(d.control(kTransitionStatus)->column(0)->width, headerWide);
        EXPECT_EQ(dialog->currentStateName(), "Released");
        EXPECT_EQ(dialog->shownItems(), std::vector<std::string>{"D4"});
        EXPECT_TRUE(d.visible(kTransitionNoRole)) << "jsmith has no role there";
        EXPECT_FALSE(d.enabled(kTransitionGo));
        EXPECT_TRUE(d.enabled(kTransitionNext));
        d.press(kTransitionNext);
        EXPECT_EQ(dialog->currentClass(), "Sheet");
        EXPECT_TRUE(dialog->shownItems().empty()) << "a class without a lifecycle";
        EXPECT_FALSE(d.enabled(kTransitionNext));
        EXPECT_FALSE(d.enabled(kTransitionGo)) << "nothing left to send";
        d.press(kTransitionDone);
    });
    // Opening on the first class and Next past a class's last state are the
    // walk's course, no error (the opening once logged one every time).
    EXPECT_EQ(errors.find("m_stateList"), std::string::npos) << errors;
}

// A state whose documents are all checked out is passed over for the class's
// next state (not for the next class), without an error line; a class whose
// lifecycle cannot be read then says so instead of keeping the previous
// class's roles and states, and the walk's end is no error either.
TEST(TransitionDialog, AnEmptyGroupAndAnUnreadLifecycleAreShownForWhatTheyAre)
{
    storeDrawingLifecycle();
    Object sketch(vyxDmObjTypeClassCfg, "Sketch");   // a class without a map
    sketch.store();
    DocList docs({document("D3", "Drawing", "In Work", true), document("D4", "Drawing", "Released"),
                  document("K1", "Sketch", "Draft")});
    const std::string errors = transitionAsJsmith(docs, [&](plat::DialogDriver& d) {
        auto* dialog = d.as<TransitionDialog>();
        EXPECT_EQ(dialog->currentClass(), "Drawing");
        EXPECT_EQ(dialog->currentStateName(), "Released") << "the checked-out In Work group is passed over";
        EXPECT_EQ(dialog->shownItems(), std::vector<std::string>{"D4"});
        EXPECT_TRUE(d.enabled(kTransitionNext));
        d.press(kTransitionNext);
        EXPECT_EQ(dialog->currentClass(), "Sketch");
        EXPECT_EQ(dialog->currentStateName(), "") << "no state of the previous class";
        EXPECT_TRUE(dialog->shownItems().empty());
        EXPECT_TRUE(d.items(kTransitionRoles).empty());
        EXPECT_FALSE(d.visible(kTransitionRoles));
        EXPECT_TRUE(d.visible(kTransitionNoRole));
        EXPECT_NE(d.text(kTransitionNoRole).find("\"Sketch\" cannot be read"), std::string::npos) << d.text(kTransitionNoRole);
        EXPECT_FALSE(d.enabled(kTransitionNext));
        EXPECT_FALSE(d.enabled(kTransitionGo));
        d.press(kTransitionDone);
    });
    EXPECT_EQ(errors, "");
}

// A class whose lifecycle names none of its documents' states shows them in
// no group: that is an error in the log.
TEST(TransitionDialog, AStateTheLifecycleDoesNotNameIsAnError)
{
    storeDrawingLifecycle();
    auto lib = libraryRecord(true, "jsmith", "eng");
    DocList docs({document("D1", "Drawing", "Mislaid")});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 40);
    setCmdFlags(cmd.get(), flag::kInteractive);
    qantest::UiScript ui;
    answerErrors(ui);
    ui.answerOnce(kTransitionDialog, [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.as<TransitionDialog>()->shownItems().empty());
        d.press(kTransitionDone);
    });
    const std::size_t logged = commandsLogSize();
    vyxtransitioncmd_cmdTransition(nullptr, &docs.list, cmd.get(), {}, lib.get());
    ui.takeFailures();
    if (plat::traceLevel() >= plat::kTraceError) {
        EXPECT_NE(errorLinesSince(logged).find("m_stateList"), std::string::npos) << errorLinesSince(logged);
    }
}

TEST(TransitionDialog, OnScreen)
{
    // The list's rows are read through a driver (the fixed view answered here).
    DocumentLibrary library("transition_onscreen");
    ViewRowsAnswered rows;
    storeDrawingLifecycle();
    auto lib = libraryRecord(true, "jsmith", "eng");
    library.lendDriver(lib.get());
    DocList docs({document("D1", "Drawing", "In Work"), document("D2", "Drawing", "In Work")});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 40);
    TransitionDialog dialog(&docs.list, cmd.get(), lib.get());
    renderAndCheck(dialog, "transition.png");
    EXPECT_EQ(dialog.shownItems(), (std::vector<std::string>{"D1", "D2"}));
    // A class whose lifecycle cannot be read: its line shows whole in the
    // place of the role's.
    Object sketch(vyxDmObjTypeClassCfg, "Sketch");
    sketch.store();
    DocList sketches({document("K1", "Sketch", "Draft")});
    TransitionDialog unread(&sketches.list, cmd.get(), lib.get());
    renderAndCheck(unread, "transition-unread.png", [&](QWidget*) {
        EXPECT_TRUE(unread.control(kTransitionNoRole)->isVisible());
    });
    vyxdmobj_ClientLibReleaseDriver(lib.get());
}
