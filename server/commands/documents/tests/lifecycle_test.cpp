// server/commands/documents/tests/lifecycle_test.cpp — transitions and votes
// sent the client's way (driver DocIdCmd → QanCmdS → QanCdTwS), with the
// requests and lifecycle histories kept by the configuration server on a
// scratch repository.

#include "server/commands/documents/tests/lifecycletest.h"

#include "server/commands/areas/cftws/vyxcftws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cdtwstest;
using namespace lifecycletest;

namespace {

struct Voter {
    const char* name;
    LONG vote;
};

// The lifecycle map of class "Drawing" with one vote route "Review" that
// approves to "Approved" and rejects to "Rejected".
Object reviewMap(LONG rule, LONG required, std::initializer_list<Voter> voters)
{
    Object map = make(vyxDmObjTypeWFMapCfg, "Drawing");
    for (const char* name : {"InWork", "Approved", "Rejected"}) {
        WorkflowState s{};
        vyxutil_utlSafeStrcpy(s.achName, sizeof s.achName, name);
        vyxutil_utlVyxListAdd(&as<WFMapCfg>(map)->states, &s, sizeof s);
    }
    WorkflowRoute route{};
    route.dwFlags = vyxWFMapRouteTypeVote;
    vyxutil_utlSafeStrcpy(route.achPrompt, sizeof route.achPrompt, "Review");
    vyxutil_utlSafeStrcpy(route.achSourceState, sizeof route.achSourceState, "Approved");
    vyxutil_utlSafeStrcpy(route.achBackwardState, sizeof route.achBackwardState, "Rejected");
    route.dwVote = static_cast<DWORD>(rule << 3) | static_cast<DWORD>(required << 6);
    std::size_t i = 0;
    for (const Voter& v : voters) {
        vyxutil_utlSafeStrcpy(route.roles[i].achName, sizeof route.roles[i].achName, v.name);
        route.roles[i++].lVoteAnswer = v.vote;
    }
    vyxutil_utlVyxListAdd(&as<WFMapCfg>(map)->routes, &route, sizeof route);
    return map;
}

// Command 200 for the session's user ("admin") on the route "Review".
void fillVote(Command& vote, LONG answer)
{
    setText(vote.object, kVoteBlock, "admin");
    vote.at<LONG>(kVoteBlock + 72) = answer;
    setText(vote.object, kVoteRecord, "Review");
    setText(vote.object, kVoteRecord + 65, "Approved");
    setText(vote.object, kVoteRecord + 256, "Rejected");
}

// Command 40 by transition from InWork to the target.
void fillTransition(Command& transition, const std::string& target)
{
    auto& r = transition.at<WipRequest>(kTemplate);
    setText(&r, offsetof(WipRequest, achText1), "Drawing");
    setText(&r, offsetof(WipRequest, achSubText1), "InWork");
    setText(&r, offsetof(WipRequest, achSubText2), target);
}

using Lifecycle = Lifecycles;

}  // namespace

TEST_F(Lifecycle, VotesAreDecidedByTheRoutesRule)
{
    const struct Case {
        const char* what;
        LONG rule;
        LONG required;
        std::initializer_list<Voter> voters;   // admin votes now
        LONG answer;
        HRESULT expected;
    } cases[] = {
        {"all: the last of 3 approves", 0, 0, {{"admin", 0}, {"v1", 1}, {"v2", 1}}, 1, kVyxVoteApproved},
        {"all: 2 of 3 so far", 0, 0, {{"admin", 0}, {"v1", 1}, {"v2", 0}}, 1, kVyxVoteRecorded},
        {"all: one rejection rejects", 0, 0, {{"admin", 0}, {"v1", 1}, {"v2", 1}}, 2, kVyxVoteRejected},
        {"majority: 3 of 4 approve", 1, 0, {{"admin", 0}, {"v1", 1}, {"v2", 1}, {"v3", 0}}, 1, kVyxVoteApproved},
        {"majority: 2 to 2 stays open", 1, 0, {{"admin", 0}, {"v1", 1}, {"v2", 2}, {"v3", 2}}, 1, kVyxVoteRecorded},
        {"majority: 3 of 4 reject", 1, 0, {{"admin", 0}, {"v1", 2}, {"v2", 2}, {"v3", 1}}, 2, kVyxVoteRejected},
        {"count 3 of 5: 3 approvals", 2, 3, {{"admin", 0}, {"v1", 1}, {"v2", 1}, {"v3", 0}, {"v4", 0}}, 1,
         kVyxVoteApproved},
        {"count 3 of 5: 3 rejections reject", 2, 3, {{"admin", 0}, {"v1", 2}, {"v2", 2}, {"v3", 0}, {"v4", 0}}, 2,
         kVyxVoteRejected},
        {"count 3 of 5: 2 rejections stay open", 2, 3, {{"admin", 0}, {"v1", 2}, {"v2", 0}, {"v3", 0}, {"v4", 0}},
         2, kVyxVoteRecorded},
        {"rule 3 never decides", 3, 0, {{"admin", 0}}, 1, kVyxVoteRecorded},
    };
    for (const char* s : {"InWork", "Approved", "Rejected"})
        link("Drawing", s);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object map = reviewMap(c.rule, c.required, c.voters);
        ASSERT_EQ(driver->writeObject(map.get()), S_OK);
        const DocId doc = part("vote" + std::to_string(++n) + ".txt", "InWork");
        Command vote(200);
        fillVote(vote, c.answer);
        DocIds ids;
        ids.add(doc);
        Reply reply;
        send(driver.get(), vote, &ids, reply);
        EXPECT_EQ(reply.hr, S_OK);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(resultOf(ids[0]), c.expected);
        // A decision queues the request that moves the document.
        Object request = storedRequest(doc);
        if (c.expected == kVyxVoteRecorded) {
            EXPECT_EQ(request, nullptr);
        } else {
            ASSERT_NE(request, nullptr);
            EXPECT_STREQ(as<WipRequest>(request)->achSubText2,
                         c.expected == kVyxVoteApproved ? "Approved" : "Rejected");
        }
    }
}

TEST_F(Lifecycle, ATransitionWaitsForTheRequestBeforeIt)
{
    const DocId first = part("first.txt", "InWork");
    DocId record = part("record.txt", "InWork");
    record.dwRowFlags |= kDeclaredRecord;
    const DocId third = part("third.txt", "InWork");

    Command transition(40);
    fillTransition(transition, "Approved");
    DocIds ids;
    ids.add(first);
    ids.add(record);
    ids.add(third);
    Reply reply;
    send(driver.get(), transition, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(resultOf(ids[0]), S_OK);
    EXPECT_EQ(resultOf(ids[1]), E_FAIL) << "a declared record is not moved";
    EXPECT_EQ(resultOf(ids[2]), S_OK);
    EXPECT_EQ(storedRequest(record), nullptr);

    // The queued request: kind 5 by default, the command-type character of
    // the transition, the session's user, the states and class named.
    Object queued = storedRequest(first);
    ASSERT_NE(queued, nullptr);
    const auto* r = as<WipRequest>(queued);
    EXPECT_EQ(r->dwFlags & 0xF, 5u);
    EXPECT_EQ((r->dwFlags >> 5) & 0x7, 0u);
    EXPECT_EQ((r->dwFlags >> 8) & 0xFF, static_cast<DWORD>('('));
    EXPECT_STREQ(r->achTextA, cmdtest::kAdminUser);
    EXPECT_STREQ(r->achText1, "Drawing");
    EXPECT_STREQ(r->achSubText1, "InWork");
    EXPECT_STREQ(r->achSubText2, "Approved");
    EXPECT_STREQ(r->achTextC, first.id.holdfast.achVersion);

    // A second transition while the first request waits is refused, and the
    // waiting request is left as it was.
    Command again(40);
    fillTransition(again, "Rejected");
    DocIds second;
    second.add(first);
    Reply refused;
    send(driver.get(), again, &second, refused);
    EXPECT_EQ(resultOf(second[0]), plat::hresult(0x8004510D));
    EXPECT_STREQ(as<WipRequest>(storedRequest(first))->achSubText2, "Approved");
}
