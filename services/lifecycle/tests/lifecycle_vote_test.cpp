// services/lifecycle/tests/lifecycle_vote_test.cpp — a collective vote on a
// library that qanserver serves: two users, each with a login of their own,
// vote through the client's command; the first vote leaves the document
// where it is, the second has the lifecycle service move it.

#include "services/lifecycle/tests/lifecycleserved.h"

#include "core/objects/records/entryrecords.h"
#include "core/objects/records/wfpublishrecords.h"

using namespace lifetest;

namespace {

constexpr LONG kVote = 200;
constexpr std::size_t kVoteUser = 3828, kVoteGroup = 3893, kVoteRole = 3968, kVoteRoute = 4048;
constexpr std::size_t kRouteRecordStart = offsetof(WorkflowRoute, achPrompt);
constexpr LONG kApprove = 1;
constexpr std::size_t kDocResult = 464;   // the server's answer in each document id
constexpr HRESULT kVoteRecorded = static_cast<HRESULT>(0x80045113), kVoteApproved = static_cast<HRESULT>(0x80045114);

// The vote from "InWork": both "ann" and "bob" approve for "Released".
WorkflowRoute voteRoute()
{
    WorkflowRoute r{};
    r.dwFlags = clcmd::lifecycle::kRouteVote | (5u << 3);   // of normal priority
    put(r.roles[0].achName, "ann");
    put(r.roles[1].achName, "bob");
    put(r.achPrompt, "InWork");
    put(r.achSourceState, "Released");
    put(r.achDestState, "Approve");
    put(r.achBackwardState, "Obsolete");
    put(r.achBackwardPrompt, "Decline");
    r.dwVote = 0;   // every voter named, every one must approve
    return r;
}

void storeVoteMap(XmlLibrary& l, const char* className = "Drawing")
{
    Cfg map(vyxDmObjTypeWFMapCfg, className);
    auto& cfg = map.as<WFMapCfg>();
    const WorkflowRoute r = voteRoute();
    vyxutil_utlVyxListAdd(&cfg.routes, &r, sizeof r);
    for (const char* name : {"InWork", "Released", "Obsolete"}) {
        WorkflowState state{};
        put(state.achName, name);
        vyxutil_utlVyxListAdd(&cfg.states, &state, sizeof state);
    }
    l.store(map);
    // The server keeps the map's states that the library links below the class.
    for (const char* s : {"InWork", "Released", "Obsolete"})
        link(l, vyxDmObjTypeClassCfg, className, vyxDmObjTypeStateCfg, s);
}

// An approving vote as the client's command sends it, the voter's name in
// the command as the sender wrote it, the document listed of the class;
// the server's answer for the document.
HRESULT vote(ClientLib* lib, const DocId& id, const std::string& namedVoter, const char* listedClass = "Drawing")
{
    const WorkflowRoute r = voteRoute();
    cdtwstest::Command cmd(kVote);
    WorkflowRole role = r.roles[namedVoter == "bob" ? 1 : 0];
    role.lVoteAnswer = kApprove;
    std::memcpy(cmd.text(kVoteRole), &role, sizeof role);
    put(reinterpret_cast<char(&)[65]>(*cmd.text(kVoteUser)), namedVoter);
    put(reinterpret_cast<char(&)[65]>(*cmd.text(kVoteGroup)), "");
    std::memcpy(cmd.text(kVoteRoute), reinterpret_cast<const BYTE*>(&r) + kRouteRecordStart,
                sizeof r - kRouteRecordStart);
    clcmd::setWordAt(cmd.cmd(), clcmd::kCmdDocsPerBatch, 10);
    clcmd::setCmdFlags(cmd.cmd(), clcmd::flag::kSilent);
    DocId listed = id;
    put(listed.achDisplay2, listedClass);
    put(listed.achDisplay3, "InWork");
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &listed);
    const HRESULT hr = vyxtransitioncmd_cmdTransition(nullptr, &ids, cmd.cmd(), {}, lib);
    EXPECT_EQ(hr, S_OK);
    const HRESULT answer = *reinterpret_cast<const HRESULT*>(reinterpret_cast<const BYTE*>(ids.pArray.get()) + kDocResult);
    vyxdmobj_DocIdListFree(&ids);
    return answer;
}

} // namespace

TEST(LifecycleOverTheServer, ACollectiveVoteCompletesOnlyAfterBothVoters)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary l("LifeVote", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    storeVoteMap(l);
    serveLibrary(l, server.url(), kLifecycle);
    {
        hf::Connection repo;
        repo.connect(l.name(), kAdmin, kPassword);
        repo.users().addUser({"ann", "Ann", "", "", "ClientUserEdit"}, "ann-secret");
        repo.users().addUser({"bob", "Bob", "", "", "ClientUserEdit"}, "bob-secret");
    }
    const DocId id = l.add("Drawing", {{"DcTitle", "valve"}, {kStateProperty, "InWork"}}, "valve.dwg", "valve");

    qantest::Child service({plat::moduleFolder() + "/QanWpSrv"},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
    const auto log = [&] { return sessionLog(l.name(), kLifecycle) + service.output(); };

    // Ann's vote, sent as if Bob's: the server counts it as Ann's, and one
    // vote of two moves nothing.
    {
        UserLogin ann(l.name(), "ann", "ann-secret", server.url());
        ASSERT_EQ(vote(ann.lib(), id, "bob"), kVoteRecorded);
    }
    std::this_thread::sleep_for(3s);   // three passes of the service over its queue
    EXPECT_EQ(lifecycleRequests(l), 0) << log();
    EXPECT_EQ(l.value(id, kStateProperty), "InWork") << log();

    // Bob's vote completes it: the service carries the transition out.
    {
        UserLogin bob(l.name(), "bob", "bob-secret", server.url());
        ASSERT_EQ(vote(bob.lib(), id, "bob"), kVoteApproved) << "Ann's vote was counted as hers";
    }
    ASSERT_TRUE(eventually([&] { return l.value(id, kStateProperty) == "Released"; }, 60s)) << log();
    ASSERT_TRUE(eventually([&] { return lifecycleRequests(l) == 0; }, 30s)) << log();
    EXPECT_EQ(service.end(SIGTERM), 0);
    EXPECT_EQ(l.value(id, kNumberProperty), "0100");
    EXPECT_EQ(requestsFor(l, vyxDmObjTypePrintRequest, 980, 5, 2, id), 1) << log();
}

// A vote goes by the map of the document's class as the library holds it,
// whatever class the client lists the document of: votes on a drawing sent
// as if of a part, whose map has the vote, count for nothing and queue no
// transition; once the drawings' map has the vote, the same vote counts.
TEST(LifecycleOverTheServer, AVoteGoesByTheMapOfTheDocumentsOwnClass)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary l("LifeVoteClass", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    storeVoteMap(l, "Part");
    serveLibrary(l, server.url(), kLifecycle);
    {
        hf::Connection repo;
        repo.connect(l.name(), kAdmin, kPassword);
        repo.users().addUser({"ann", "Ann", "", "", "ClientUserEdit"}, "ann-secret");
        repo.users().addUser({"bob", "Bob", "", "", "ClientUserEdit"}, "bob-secret");
    }
    const DocId id = l.add("Drawing", {{"DcTitle", "shaft"}, {kStateProperty, "InWork"}}, "shaft.dwg", "shaft");
    UserLogin ann(l.name(), "ann", "ann-secret", server.url());
    UserLogin bob(l.name(), "bob", "bob-secret", server.url());

    EXPECT_NE(vote(ann.lib(), id, "ann", "Part"), kVoteRecorded);
    EXPECT_NE(vote(bob.lib(), id, "bob", "Part"), kVoteApproved);
    EXPECT_EQ(lifecycleRequests(l), 0) << "no part's vote moves a drawing";

    storeVoteMap(l, "Drawing");
    EXPECT_EQ(vote(ann.lib(), id, "ann", "Part"), kVoteRecorded);
    EXPECT_EQ(vote(bob.lib(), id, "bob", "Part"), kVoteApproved);
    EXPECT_EQ(lifecycleRequests(l), 1);
}
