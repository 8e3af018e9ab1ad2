// services/lifecycle/tests/lifecycle_e2e_test.cpp — the lifecycle service
// on a library that qanserver serves: a document's transition sent through
// the client's transition command over SOAP, carried out by the service
// program (the document's state, its number, the print and notification
// requests it queues), a user's transition queued only along a route
// his role offers, and his history events only for documents he may read.

#include "services/lifecycle/tests/lifecycleserved.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "server/repository/holdfast/holdfast.h"

#include <ctime>

using namespace lifetest;

TEST(LifecycleOverTheServer, AClientTransitionIsCarriedOutByTheService)
{
    Server server;
    ASSERT_FALSE(server.url().empty());
    XmlLibrary l("LifeServed", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    serveLibrary(l, server.url(), kLifecycle);
    const DocId id = l.add("Drawing", {{"DcTitle", "pump"}, {kStateProperty, "InWork"}}, "pump.dwg", "pump");

    ASSERT_EQ(transition(l, id, "InWork", "Released"), S_OK);
    ASSERT_EQ(lifecycleRequests(l), 1) << "queued by the server";
    EXPECT_EQ(l.value(id, kStateProperty), "InWork") << "the service moves it, not the command";

    qantest::Child service({plat::moduleFolder() + "/QanWpSrv"},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
    const auto log = [&] { return sessionLog(l.name(), kLifecycle) + service.output(); };
    ASSERT_TRUE(eventually([&] { return lifecycleRequests(l) == 0; }, 60s)) << log();
    EXPECT_EQ(service.end(SIGTERM), 0);

    EXPECT_EQ(l.value(id, kStateProperty), "Released");
    EXPECT_EQ(l.value(id, kNumberProperty), "0100");
    EXPECT_EQ(requestsFor(l, vyxDmObjTypePrintRequest, 980, 5, 2, id), 1) << log();
    EXPECT_EQ(requestsFor(l, vyxDmObjTypeNotificationRequest, 912, 11, 11, id), 1) << log();
}

namespace {

constexpr HRESULT kNoRoleGrants = static_cast<HRESULT>(0x8004510C);
// A request's mode: by transition, or as a lifecycle action of its command.
constexpr DWORD kByTransition = 0, kByAction = 1;

// A transition route of the map of "Drawing" for one role.
WorkflowRoute route(const char* name, const char* from, const char* to, const char* role)
{
    WorkflowRoute r{};
    r.dwFlags = clcmd::lifecycle::kRouteTransition | (5u << 3);
    put(r.roles[0].achName, role);
    put(r.achPrompt, name);
    put(r.achSourceState, from);
    put(r.achDestState, to);
    return r;
}

// The server's answer for the document to a transition the login files.
HRESULT fileTransition(ClientLib* lib, const DocId& id, const char* role, const char* from, const char* to,
                       DWORD mode, LONG command = kTransition)
{
    HRESULT answer = E_UNEXPECTED;
    EXPECT_EQ(transitionBy(lib, id, from, to, role, &answer, mode, command), S_OK);
    return answer;
}

// The same request written straight, as a new configuration object; the
// server's answer.
HRESULT writeTransition(ClientLib* lib, const DocId& id, const char* role, const char* from, const char* to,
                        DWORD mode, LONG commandId = kTransition)
{
    Cfg request(vyxDmObjTypeWipRequest, "");
    auto& r = request.as<WipRequest>();
    r.docId = id;
    r.dwFlags = 5u | (mode << 5) | (static_cast<DWORD>(commandId) << 8);
    put(r.achSubText3, role);
    put(r.achText1, "Drawing");
    put(r.achSubText1, from);
    put(r.achSubText2, to);
    Cfg command(vyxDmObjTypeCfgCmd, "");
    const LONG code = 3;   // new
    std::memcpy(reinterpret_cast<BYTE*>(command.object) + 1036, &code, sizeof code);
    return vyxlbcmd_cmdProcessCfgCmd(request.object, reinterpret_cast<CfgCmd*>(command.object), {}, lib);
}

} // namespace

// A user who is no administrator has a transition queued only along a route
// that his role offers from the document's state, as the library's map and
// roles say: another role's route, a target his role has no route to, a
// state the document is not in, or a role he is not a member of is refused
// and queues nothing, sent by the transition command or written straight as
// a request, as a transition or as the transition command's lifecycle
// action (which the service would carry out as a transition all the same);
// the route his role offers is carried out by the service. An add's, a bulk
// load's or a revise's lifecycle action, which the service carries out as a
// transition too, goes only into a state of the class where the command's
// documents start.
TEST(LifecycleOverTheServer, AUserTakesOnlyTheRoutesHisRoleOffers)
{
    Server server;
    ASSERT_FALSE(server.url().empty());
    XmlLibrary l("LifeRoutes", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l, "DcTitle");
    // New drawings start in work, revisions released; "Elsewhere" is no
    // state of the class.
    state(l, "InWork", 0, {}, kStateStartsNewDocuments);
    state(l, "Released", kNumbering | kPrints, {"Plotter"}, kStateStartsRevisions);
    state(l, "Elsewhere", 0, {}, kStateStartsNewDocuments | kStateStartsRevisions);
    {
        Cfg map(vyxDmObjTypeWFMapCfg, "Drawing");
        auto& cfg = map.as<WFMapCfg>();
        for (const WorkflowRoute& r : {route("Release", "InWork", "Released", "Checkers"),
                                       route("Scrap", "InWork", "Obsolete", "Managers"),
                                       route("Retire", "Released", "Obsolete", "Checkers")})
            vyxutil_utlVyxListAdd(&cfg.routes, &r, sizeof r);
        for (const char* name : {"InWork", "Released", "Obsolete"}) {
            WorkflowState state{};
            put(state.achName, name);
            vyxutil_utlVyxListAdd(&cfg.states, &state, sizeof state);
        }
        l.store(map);
        for (const char* role : {"Checkers", "Managers"}) {
            Cfg roleCfg(vyxDmObjTypeRole, role);
            l.store(roleCfg);
        }
        for (const char* state : {"InWork", "Released", "Obsolete"})
            link(l, vyxDmObjTypeClassCfg, "Drawing", vyxDmObjTypeStateCfg, state);
        // Ann checks drawings in work; carl manages them.
        for (const auto& [role, user] : {std::pair{"Checkers", "ann"}, std::pair{"Managers", "carl"}})
            for (const char* state : {"InWork", "Released"})
                linkPath(l, {{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, state}, {vyxDmObjTypeRole, role},
                             {vyxDmObjTypeUserCfg, user}});
    }
    serveLibrary(l, server.url(), kLifecycle);
    {
        hf::Connection repo;
        repo.connect(l.name(), kAdmin, kPassword);
        repo.users().addUser({"ann", "Ann", "", "", "ClientUserEdit"}, "ann-secret");
    }
    const DocId id = l.add("Drawing", {{"DcTitle", "gear"}, {kStateProperty, "InWork"}}, "gear.dwg", "gear");

    UserLogin ann(l.name(), "ann", "ann-secret", server.url());
    const struct Case {
        const char* what;
        const char* role;
        const char* from;
        const char* to;
        DWORD mode;
        LONG command = kTransition;
    } refused[] = {
        {"another role's route", "Managers", "InWork", "Obsolete", kByTransition},
        {"a target his role has no route to", "Checkers", "InWork", "Obsolete", kByTransition},
        {"from a state the document is not in", "Checkers", "Released", "Obsolete", kByTransition},
        {"no role named", "", "InWork", "Released", kByTransition},
        {"another role's route as an action", "Managers", "InWork", "Obsolete", kByAction},
        {"no role named as an action", "", "InWork", "Released", kByAction},
        {"an add's action into a state no new document starts in", "", "InWork", "Obsolete", kByAction, 4},
        {"a bulk load's add into a revision's start", "", "InWork", "Released", kByAction, 202},
        {"an add's action into a start of no state of the class", "", "InWork", "Elsewhere", kByAction, 204},
        {"a revise's action into a new document's start", "", "InWork", "InWork", kByAction, 37},
        {"an add's action into no state", "", "InWork", "", kByAction, 4},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(fileTransition(ann.lib(), id, c.role, c.from, c.to, c.mode, c.command), kNoRoleGrants) << c.what;
        EXPECT_EQ(writeTransition(ann.lib(), id, c.role, c.from, c.to, c.mode, c.command), kNoRoleGrants)
            << c.what << ", written straight";
        EXPECT_EQ(lifecycleRequests(l), 0) << c.what;
    }
    // Commands 221 and 222, which the lifecycle service sends to move a
    // drawing's previous versions or other drawings in work, move another
    // drawing of hers only along a route her role offers: none goes to
    // Obsolete for a checker.
    const DocId other = l.add("Drawing", {{"DcTitle", "gear"}, {kStateProperty, "InWork"}}, "gear2.dwg", "gear");
    for (const LONG command : {LONG{221}, LONG{222}}) {
        cdtwstest::Command moveOthers(command);
        moveOthers.docId() = id;
        cdtwstest::TitleProfile profile(moveOthers, "gear");
        for (const auto& [offset, value] : {std::pair{0, "InWork"}, std::pair{65, "Drawing"}, std::pair{130, "Obsolete"},
                                            std::pair{326, "Checkers"}})
            vyxutil_utlSafeStrcpy(moveOthers.text(cdtwstest::kArgs + offset), 65, value);
        // The answer is the message that tells what was moved.
        vyxlbcmd_cmdProcessDocumentCmd(nullptr, moveOthers.cmd(), nullptr, 0, {}, ann.lib());
        EXPECT_EQ(lifecycleRequests(l), 0) << "command " << command << " moved the other drawing";
    }
    EXPECT_EQ(l.value(other, kStateProperty), "InWork");

    ASSERT_EQ(fileTransition(ann.lib(), id, "Checkers", "InWork", "Released", kByTransition), S_OK);
    ASSERT_EQ(lifecycleRequests(l), 1);
    qantest::Child service({plat::moduleFolder() + "/QanWpSrv"},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
    const auto log = [&] { return sessionLog(l.name(), kLifecycle) + service.output(); };
    ASSERT_TRUE(eventually([&] { return lifecycleRequests(l) == 0; }, 60s)) << log();
    EXPECT_EQ(service.end(SIGTERM), 0);
    EXPECT_EQ(l.value(id, kStateProperty), "Released") << log();

    // A revise's action into the state where the class's revisions start is
    // queued.
    EXPECT_EQ(writeTransition(ann.lib(), id, "", "Released", "Released", kByAction, 37), S_OK);
    EXPECT_EQ(lifecycleRequests(l), 1);
}

namespace {

constexpr LONG kLifecycleCmd = 22, kAddEvent = 2;
constexpr std::size_t kLifecycleDocId = 1040, kLifecycleEvent = 1680;
constexpr LONG kSomeEvent = 225;

// An event the login adds to the document's history; the server's answer.
HRESULT addEvent(ClientLib* lib, const DocId& id)
{
    Cfg lifecycle(vyxDmObjTypeDocLifeCycle, "");
    Cfg command(vyxDmObjTypeCfgCmd, "");
    BYTE* c = reinterpret_cast<BYTE*>(command.object);
    std::memcpy(c + kCfgCmdOperation, &kLifecycleCmd, sizeof kLifecycleCmd);
    std::memcpy(c + kCfgCmdMode2, &kAddEvent, sizeof kAddEvent);
    std::memcpy(c + kLifecycleDocId, &id, sizeof id);
    DocHistoryEvent event{};
    event.lCmdId = kSomeEvent;
    event.lTime = static_cast<LONG>(std::time(nullptr));
    std::memcpy(c + kLifecycleEvent, &event, sizeof event);
    return vyxlbcmd_cmdProcessCfgCmd(lifecycle.object, reinterpret_cast<CfgCmd*>(command.object), {}, lib);
}

// The number of events in the document's history, as the login reads it;
// -1 when the read is refused.
LONG historyEvents(ClientLib* lib, const DocId& id)
{
    Cfg lifecycle(vyxDmObjTypeDocLifeCycle, "");
    lifecycle.as<DocLifeCycle>().docId = id;
    Cfg get(vyxDmObjTypeCfgCmd, "");
    BYTE* c = reinterpret_cast<BYTE*>(get.object);
    const LONG read = 1, withFiles = 1;
    std::memcpy(c + kCfgCmdOperation, &read, sizeof read);
    std::memcpy(c + kCfgCmdFileTransfer, &withFiles, sizeof withFiles);
    const std::string folder = qantest::freshFolder("history").string();
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(c + kCfgCmdWorkingFolder), 261, folder.c_str());
    if (FAILED(vyxlbcmd_cmdProcessCfgCmd(lifecycle.object, reinterpret_cast<CfgCmd*>(get.object), {}, lib)))
        return -1;
    LONG next = 1;
    vyxdochistory_readNextEventNumber(&next, lifecycle.object->hdr.achFilePath);
    return next - 1;
}

} // namespace

// A login reads and adds to the history only of a document it may read: of
// a drawing whose access list keeps her out, Ann's read and event are
// refused and the history stays as it was; of one she may read she reads
// it, and her event is added.
TEST(LifecycleOverTheServer, OnlyALoginThatMayReadTheDocumentReadsOrAddsToItsHistory)
{
    Server server;
    ASSERT_FALSE(server.url().empty());
    XmlLibrary l("LifeEvents", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    serveLibrary(l, server.url(), kLifecycle);
    const DocId open = l.add("Drawing", {{"DcTitle", "open"}, {kStateProperty, "InWork"}}, "open.dwg", "open");
    const DocId guarded = l.add("Drawing", {{"DcTitle", "guarded"}, {kStateProperty, "InWork"}}, "guarded.dwg", "guarded");
    ASSERT_EQ(addEvent(l.lib(), guarded), S_OK);
    {
        hf::Connection repo;
        repo.connect(l.name(), kAdmin, kPassword);
        repo.users().addUser({"ann", "Ann", "", "", "ClientUserEdit"}, "ann-secret");
        repo.authorization().addAcl({0, "AdminOnlyACL", "", {{kAdmin, hf::kPatronUser, "AllPrivs"}}});
        auto item = repo.itemFromPid(guarded.id.holdfast.achItemId);
        item->retrieve();
        item->setProperty(hf::kAclCodeProperty, hf::Value::text("AdminOnlyACL"));
        item->update();
    }
    UserLogin ann(l.name(), "ann", "ann-secret", server.url());

    EXPECT_EQ(historyEvents(ann.lib(), guarded), -1) << "the guarded drawing's history read";
    EXPECT_TRUE(FAILED(addEvent(ann.lib(), guarded)));
    EXPECT_EQ(historyEvents(l.lib(), guarded), 1);
    EXPECT_EQ(addEvent(ann.lib(), open), S_OK);
    EXPECT_EQ(historyEvents(ann.lib(), open), 1) << "the open drawing's history read";
    EXPECT_EQ(historyEvents(l.lib(), open), 1);
}
