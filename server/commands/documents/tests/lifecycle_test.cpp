// server/commands/documents/tests/lifecycle_test.cpp — transitions and votes
// sent the client's way (driver DocIdCmd → QanCmdS → QanCdTwS), with the
// requests and lifecycle histories kept by the configuration server on a
// scratch repository.

#include "server/commands/documents/tests/lifecycletest.h"

#include "server/commands/areas/cftws/vyxcftws.h"

#include "core/objects/errors/dmerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace cdtwstest;
using namespace lifecycletest;

namespace {

// One role slot of a vote route with the answer already stored in it. In the cases below 0 is a
// voter who has not answered yet, 1 an approval and 2 a rejection.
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
    // A vote route keeps the state reached by approval in achSourceState and the one reached by
    // rejection in achBackwardState. The plain routes built further down use the same
    // achSourceState for the state a document leaves, so the two kinds of route must not be filled
    // alike.
    vyxutil_utlSafeStrcpy(route.achSourceState, sizeof route.achSourceState, "Approved");
    vyxutil_utlSafeStrcpy(route.achBackwardState, sizeof route.achBackwardState, "Rejected");
    // The rule starts at bit 3 and the required count at bit 6. Rule 2 with 3 required votes gives
    // 16 | 192 = 208. A rule above 7 would run into the bits of the count.
    route.dwVote = static_cast<DWORD>(rule << 3) | static_cast<DWORD>(required << 6);
    // The index is not checked against the size of route.roles, so the list must fit the array.
    // Slots beyond the list stay zeroed by the initialization of route.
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
    // The voter's name opens the vote block and the answer lies 72 bytes after it. The prompt and
    // both states go into a separate record and repeat the names that reviewMap gives its route,
    // so a name changed there has to be changed here too.
    setText(vote.object, kVoteBlock, "admin");
    vote.at<LONG>(kVoteBlock + 72) = answer;
    setText(vote.object, kVoteRecord, "Review");
    setText(vote.object, kVoteRecord + 65, "Approved");
    setText(vote.object, kVoteRecord + 256, "Rejected");
}

// Command 40 by transition from InWork to the target.
void fillTransition(Command& transition, const std::string& target)
{
    // setText takes a record and a byte offset, hence offsetof on the template inside the command.
    // User, group and role are left alone here; a test that needs them sets them after this call.
    auto& r = transition.at<WipRequest>(kTemplate);
    setText(&r, offsetof(WipRequest, achText1), "Drawing");
    setText(&r, offsetof(WipRequest, achSubText1), "InWork");
    setText(&r, offsetof(WipRequest, achSubText2), target);
}

using Lifecycle = Lifecycles;

}  // namespace

// Each case stores a map whose voters have already answered in part, casts the administrator's
// vote with command 200, and checks both the result left in the document id and the request that a
// decision should queue.
TEST_F(Lifecycle, VotesAreDecidedByTheRoutesRule)
{
    // The vote being cast counts together with the stored ones. For "count 3 of 5", a rejection
    // added to those of v1 and v2 makes three and decides, while added to v1 alone it makes two
    // and the vote stays open. For the majority, 2 to 2 is not more than half of 4.
    const struct Case {
        const char* what;
        LONG rule;
        LONG required;
        // An initializer_list only refers to its elements. As cases is initialized with braces as
        // an aggregate, the arrays behind the lists live as long as cases does, so the loop may
        // still read them.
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
        // The map is written again under the same name for each case, so the vote is judged by
        // this case's rule and voters and not by those of the round before.
        Object map = reviewMap(c.rule, c.required, c.voters);
        ASSERT_EQ(driver->writeObject(map.get()), S_OK);
        // A new document per case keeps the histories and requests of earlier rounds out of the
        // check: with a shared one, a request queued by the first case would still be found in the
        // second.
        const DocId doc = part("vote" + std::to_string(++n) + ".txt", "InWork");
        Command vote(200);
        fillVote(vote, c.answer);
        DocIds ids;
        ids.add(doc);
        Reply reply;
        send(driver.get(), vote, &ids, reply);
        // The reply tells whether the command ran; the outcome of the vote is stored per document
        // in its id and is read with resultOf.
        EXPECT_EQ(reply.hr, S_OK);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(resultOf(ids[0]), c.expected);
        // A decision queues the request that moves the document.
        Object request = storedRequest(doc);
        // An open vote must leave the document without a request. A queued one here would mean
        // that the document moves before the voters have decided.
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
    // The flag is set on the local id that the client sends, not on the stored item, which is why
    // this id is not const.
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
    // One refused document does not fail the command: the reply stays S_OK, the refusal appears in
    // that document's own result, and the document after it is still processed.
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
    // r points into the object held by queued, so queued has to stay in scope for all the checks
    // that follow.
    const auto* r = as<WipRequest>(queued);
    // Layout of the flag word: the kind in bits 0-3, the mode in bits 5-7 (0 for a transition, 1
    // for an action), the command type in bits 8-15.
    EXPECT_EQ(r->dwFlags & 0xF, 5u);
    EXPECT_EQ((r->dwFlags >> 5) & 0x7, 0u);
    // The character '(' has the code 40, the number of the transition command. With kind 5 and
    // mode 0 these fields make 0x2805.
    EXPECT_EQ((r->dwFlags >> 8) & 0xFF, static_cast<DWORD>('('));
    // fillTransition names no user, so this value can only have come from the session.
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
    // The object returned by storedRequest is a temporary that lives until the comparison is done,
    // so its text can be read here without a variable. Keeping the pointer for a later statement
    // would leave it dangling.
    EXPECT_STREQ(as<WipRequest>(storedRequest(first))->achSubText2, "Approved");
}

TEST_F(Lifecycle, ChildrenStatesAllowTheTransitionByTheTargetsRule)
{
    // The second argument is the kind of the state. The three child states have different kinds,
    // which lets the cases below tell the rules apart.
    state("Draft", 0);
    state("Review", 2);
    state("Checked", 1);
    // Rule 0 leaves the rule word of T0 unset. The others get bit 13 plus the rule from bit 14 on:
    // T2, for instance, holds 8192 + 32768 = 40960.
    for (DWORD rule = 0; rule <= 4; ++rule)
        state("T" + std::to_string(rule), 3, rule);
    // Rules 1 to 4 are each tried with a child state that passes and one that does not. T1 takes a
    // child of kind 0, T2 one of kind 2, T3 one of kind 1, and T4 one that is already in the
    // target state. The refusal codes follow the rules in order, from 0x8004510F for rule 1 to
    // 0x80045112 for rule 4.
    const struct Case {
        const char* target;
        const char* childState;
        HRESULT expected;
    } cases[] = {
        {"T0", "Review", S_OK},                             // no rule on the target
        {"T1", "Draft", S_OK},   {"T1", "Review", plat::hresult(0x8004510F)},
        {"T2", "Review", S_OK},  {"T2", "Draft", plat::hresult(0x80045110)},
        {"T3", "Checked", S_OK}, {"T3", "Draft", plat::hresult(0x80045111)},
        {"T4", "T4", S_OK},      {"T4", "Draft", plat::hresult(0x80045112)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " with a child in " + c.childState);
        ++n;
        const DocId parent = part("parent" + std::to_string(n) + ".txt", "Draft");
        // The child's class and state come from its profile: the link knows neither.
        const DocId child = part("child" + std::to_string(n) + ".txt", c.childState);
        ASSERT_EQ(linkDocuments(parent, child), S_OK);

        Command transition(40);
        fillTransition(transition, c.target);
        transition.at<LONG>(3828) = 1;   // operation 1 with an option: check the children
        transition.at<LONG>(3832) = 1;
        DocIds ids;
        ids.add(parent);
        Reply reply;
        send(driver.get(), transition, &ids, reply);
        EXPECT_EQ(resultOf(ids[0]), c.expected);
        // A refusal has to come before anything is queued, so a request may exist exactly when the
        // result is S_OK.
        EXPECT_EQ(storedRequest(parent) != nullptr, c.expected == S_OK);
    }
}

namespace {

// Documents of class "Drawing" told apart by their title (the class's key property).
class OtherVersions : public Lifecycles {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the library configuration and sets up the driver through
        // which the class is written below. A fatal failure in SetUp keeps the test body from
        // running.
        Lifecycles::SetUp();
        Object cls = make(vyxDmObjTypeClassCfg, "Drawing");
        // Marking the first key slot and naming DcTitle in it makes the title the value by which
        // commands 221 and 222 recognize versions of one document.
        as<ClassCfg>(cls)->aKeyProperties[0].dwFlags = 1;
        vyxutil_utlSafeStrcpy(as<ClassCfg>(cls)->aKeyProperties[0].achName, 33, "DcTitle");
        ASSERT_EQ(driver->writeObject(cls.get()), S_OK);
    }
    DocId titled(const std::string& name, const std::string& title, const std::string& inState)
    {
        const DocId id = part(name, inState);
        // The title is stored on the item after part has saved class and state, and needs its own
        // update. The returned id does not carry the title; the server has to find it in the
        // library.
        auto item = setup.itemFromPid(id.id.holdfast.achItemId);
        item->setAttribute("DcTitle", hf::Value::text(title));
        item->update();
        return id;
    }
    // Command 221 or 222 for the current document, its profile titled.
    void fill(Command& command, const DocId& current, const char* stateName, const char* target, DWORD options)
    {
        // The text fields lie 65 bytes apart except after the target, where the user starts at 196
        // and not at 195, so the offsets cannot be computed as multiples of 65. A test that wants
        // another class, user, group or role must overwrite it after this call, which sets them
        // all.
        command.docId() = current;
        setText(command.object, kLifecycleArgs, stateName);
        setText(command.object, kLifecycleArgs + 65, "Drawing");
        setText(command.object, kLifecycleArgs + 130, target);
        setText(command.object, kLifecycleArgs + 196, "clerk");
        setText(command.object, kLifecycleArgs + 261, "office");
        setText(command.object, kLifecycleArgs + 326, "release board");
        command.at<DWORD>(kLifecycleArgs + 396) = options;
    }
    std::string message(Command& command)
    {
        char text[1024] = {};
        // The server leaves its message in the command's error block on success as well, so the
        // tests read it after an S_OK reply. It is there only once the command has been sent.
        vyxdmerror_formatVyxMsg(text, sizeof text, reinterpret_cast<VyxErrorBlock*>(command.cmd()->errorDesc));
        return text;
    }
};

}  // namespace

TEST_F(OtherVersions, PreviousVersionsAreFoundAndMovedOn)
{
    state("Released", 3);
    state("Superseded", 3);
    // Of the four documents, one is the current one, one matches it in title and state, one
    // differs in title and one in state. Only the second may be found.
    const DocId current = titled("current.txt", "Bracket", "Released");
    const DocId previous = titled("previous.txt", "Bracket", "Released");
    titled("other.txt", "Housing", "Released");
    titled("draft.txt", "Bracket", "InWork");

    Command command(221);
    TitleProfile profile(command, "Bracket");
    fill(command, current, "Released", "Superseded", 0);
    // The list goes in empty; the server fills it with the versions it found.
    DocIds found;
    Reply reply;
    send(driver.get(), command, &found, reply);
    EXPECT_EQ(reply.hr, S_OK);
    ASSERT_EQ(found.size(), 1u) << "not the current document, nor other titles or states";
    EXPECT_STREQ(found[0].id.holdfast.achItemId, previous.id.holdfast.achItemId);
    EXPECT_STREQ(found[0].achDisplay3, "Released") << "completed from its profile";
    EXPECT_EQ(message(command), "1 previous versions were moved to state Superseded.");

    Object request = storedRequest(previous);
    ASSERT_NE(request, nullptr);
    const auto* r = as<WipRequest>(request);
    // The mask takes in the mode bits as well as the kind. A request by action would have bit 5
    // set and read 38 instead of 6.
    EXPECT_EQ(r->dwFlags & 0xFF, 6u) << "kind 6 by transition";
    // The request carries 40, the type of a transition, although command 221 was sent.
    EXPECT_EQ((r->dwFlags >> 8) & 0xFF, static_cast<DWORD>('('));
    EXPECT_STREQ(r->achSubText1, "Released");
    EXPECT_STREQ(r->achSubText2, "Superseded");
    EXPECT_STREQ(r->achText1, "Drawing");
    EXPECT_STREQ(r->achSubText3, "release board");
    EXPECT_EQ(storedRequest(current), nullptr);
}

TEST_F(OtherVersions, PreviousVersionsRefuseWhatTheyCannotRead)
{
    state("Released", 3);
    const DocId current = titled("current.txt", "Bracket", "Released");
    // Each case spoils one input and keeps the others valid, so the code returned belongs to that
    // input alone.
    const struct Case {
        const char* what;
        const char* stateName;
        const char* className;
        bool profile;
        HRESULT expected;
    } cases[] = {
        {"no profile", "Released", "Drawing", false, plat::hresult(0x80044807)},
        {"an unknown state", "Nowhere", "Drawing", true, plat::hresult(0x80045109)},
        {"an unknown class", "Released", "Nothing", true, plat::hresult(0x8004510A)},
    };
    for (const Case& c : cases) {
        Command command(221);
        // Declared outside the condition so that a profile, when there is one, still exists while
        // the command is sent.
        std::unique_ptr<TitleProfile> profile;
        if (c.profile)
            profile = std::make_unique<TitleProfile>(command, "Bracket");
        fill(command, current, c.stateName, "Superseded", 0);
        // Must follow fill, which has just written "Drawing" into this field.
        setText(command.object, kLifecycleArgs + 65, c.className);
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, c.expected) << c.what;
    }
    // One check after the loop is enough, because a request queued by any of the cases would still
    // be waiting.
    EXPECT_TRUE(queuedStateWords().empty());
}

TEST_F(OtherVersions, CompoundChildrenAreNeverPreviousVersions)
{
    state("Released", 3);
    const DocId current = titled("current.txt", "Bracket", "Released");
    const DocId previous = titled("previous.txt", "Bracket", "Released");
    // The child matches the current document in title and state just as the previous version does;
    // the link made below is all that sets it apart.
    const DocId child = titled("child.txt", "Bracket", "Released");
    ASSERT_EQ(linkDocuments(current, child), S_OK);

    Command command(221);
    TitleProfile profile(command, "Bracket");
    fill(command, current, "Released", "", 0);
    DocIds found;
    Reply reply;
    send(driver.get(), command, &found, reply);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].id.holdfast.achItemId, previous.id.holdfast.achItemId);
    EXPECT_TRUE(queuedStateWords().empty()) << "no target state: nothing moves";
}

TEST_F(OtherVersions, OtherWorkInProgressMovesByTheKindOfItsState)
{
    // Draft and Editing share kind 0, while Review and Obsolete have other kinds. Command 222
    // selects by this kind and not by the state's name, so the document in Editing moves along
    // with the one in Draft.
    state("Draft", 0);
    state("Editing", 0);
    state("Review", 2);
    state("Obsolete", 3);
    const DocId current = titled("current.txt", "Bracket", "Draft");
    const DocId draft = titled("draft.txt", "Bracket", "Draft");
    const DocId review = titled("review.txt", "Bracket", "Review");
    const DocId editing = titled("editing.txt", "Bracket", "Editing");
    const DocId housing = titled("housing.txt", "Housing", "Draft");

    // Command 221 accepts an empty target and then merely lists what it finds; command 222 refuses
    // it.
    Command none(222);
    TitleProfile noneProfile(none, "Bracket");
    fill(none, current, "Draft", "", 0);
    Reply refused;
    send(driver.get(), none, nullptr, refused);
    EXPECT_EQ(refused.hr, E_FAIL) << "no target state";

    Command command(222);
    TitleProfile profile(command, "Bracket");
    fill(command, current, "Draft", "Obsolete", 0);   // kind 0: work in progress
    Reply reply;
    send(driver.get(), command, nullptr, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_EQ(message(command), "2 documents were moved to the target state.");
    EXPECT_NE(storedRequest(draft), nullptr);
    EXPECT_NE(storedRequest(editing), nullptr);
    EXPECT_EQ(storedRequest(review), nullptr) << "a state of another kind";
    EXPECT_EQ(storedRequest(housing), nullptr) << "another title";
    EXPECT_EQ(storedRequest(current), nullptr);
    EXPECT_STREQ(as<WipRequest>(storedRequest(draft))->achSubText2, "Obsolete");

    // A document alone with its title has no others.
    const DocId alone = titled("alone.txt", "Lever", "Draft");
    Command single(222);
    TitleProfile singleProfile(single, "Lever");
    fill(single, alone, "Draft", "Obsolete", 0);
    Reply nothing;
    send(driver.get(), single, nullptr, nothing);
    // Finding nothing to move is a success, told apart from a real move by the message alone.
    EXPECT_EQ(nothing.hr, S_OK);
    EXPECT_EQ(message(single), "There are no other work-in-progress documents.");
}

TEST_F(Lifecycle, AnActionQueuesARequestForEachDocumentUnderALifecycle)
{
    DocId under = part("under.txt", "InWork");
    // The id keeps the request kind from bit 5 on, whereas the queued request keeps it in bits
    // 0-3. Here 16 | 192 = 208 goes in and a 6 in the lowest bits comes out.
    under.dwRowFlags |= kUnderLifecycle | (6u << 5);   // request kind 6
    DocId plain = part("plain.txt", "InWork");
    DocId defaulted = part("defaulted.txt", "InWork");
    defaulted.dwRowFlags |= kUnderLifecycle;             // kind 0: the default 5

    Command action(40);
    auto& r = action.at<WipRequest>(kTemplate);
    // Bit 4 is set on purpose to show that it is not passed on: the template holds 32 + 2816 + 16
    // = 2864, and the queued words are 2853 and 2854.
    r.dwFlags = (1u << 5) | (11u << 8) | (1u << 4);    // by action, for a check-out (11)
    DocIds ids;
    ids.add(under);
    ids.add(plain);
    ids.add(defaulted);
    Reply reply;
    send(driver.get(), action, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    EXPECT_EQ(resultOf(ids[0]), S_OK);
    // An id without the lifecycle flag reports success but queues nothing. The comparison of the
    // whole list below proves it, as a third word would make it fail.
    EXPECT_EQ(resultOf(ids[1]), S_OK) << "left alone";
    EXPECT_EQ(resultOf(ids[2]), S_OK);
    std::vector<DWORD> words = queuedStateWords();
    // Sorted so that the comparison does not depend on the order of the queue.
    std::sort(words.begin(), words.end());
    const DWORD byAction = (1u << 5) | (11u << 8);
    EXPECT_EQ(words, (std::vector<DWORD>{byAction | 5u, byAction | 6u})) << "bit 4 cleared, mode 1, the id's kind";
}

TEST_F(Lifecycle, ACommandUnderLifecycleControlQueuesItsTransition)
{
    // Class "Drawing" puts property writes (command 30) under lifecycle control.
    Object cls = make(vyxDmObjTypeClassCfg, "Drawing");
    as<ClassCfg>(cls)->dwLifeCycle = 0x80;
    ASSERT_EQ(driver->writeObject(cls.get()), S_OK);
    const DocId controlled = part("controlled.txt", "InWork");
    // "Sketch" gets no class configuration in this test, so the same write on this document must
    // not queue anything.
    const DocId free = part("free.txt", "InWork", "Sketch");

    for (const DocId* doc : {&controlled, &free}) {
        Command write(216);
        write.at<LONG>(3828) = 5;        // write
        write.at<DWORD>(3832) = 1u << 3; // with the post-step
        Reply reply;
        sendFor(driver.get(), write, *doc, reply);
        EXPECT_EQ(reply.hr, S_OK);
    }
    // One request by action, of kind 4, for the command that was run.
    EXPECT_EQ(queuedStateWords(), (std::vector<DWORD>{(1u << 5) | (30u << 8) | 4u}));
}

TEST_F(Lifecycle, AVoteKeepsTheHistoryThatADeleteRemoves)
{
    for (const char* s : {"InWork", "Approved", "Rejected"})
        link("Drawing", s);
    // Under rule 0 both voters have to approve. As v1 has not answered, the administrator's vote
    // is recorded without a decision, and the document stays where it is with its history begun.
    Object map = reviewMap(0, 0, {{"admin", 0}, {"v1", 0}});
    ASSERT_EQ(driver->writeObject(map.get()), S_OK);
    Object cls = make(vyxDmObjTypeClassCfg, "Drawing");
    as<ClassCfg>(cls)->dwMode = 1;   // a class whose commands no role decides
    ASSERT_EQ(driver->writeObject(cls.get()), S_OK);
    const DocId doc = part("voted.txt", "InWork");
    // Reads the history by document id into a new object at each call and returns the status, so
    // the same check serves before and after the delete.
    auto history = [&] {
        Object lc = make(vyxDmObjTypeDocLifeCycle);
        as<DocLifeCycle>(lc)->docId = doc;
        return driver->readObject(lc.get());
    };
    Command vote(200);
    fillVote(vote, 1);
    DocIds ids;
    ids.add(doc);
    Reply voted;
    send(driver.get(), vote, &ids, voted);
    EXPECT_EQ(resultOf(ids[0]), kVyxVoteRecorded);
    // Without this check the failing read at the end would prove nothing, since a history that was
    // never written cannot be read either.
    EXPECT_EQ(history(), S_OK);

    Command remove(18);
    DocIds gone;
    gone.add(doc);
    Reply deleted;
    send(driver.get(), remove, &gone, deleted);
    EXPECT_EQ(deleted.hr, S_OK);
    EXPECT_TRUE(FAILED(history())) << "the history goes with its document";
}

TEST_F(OtherVersions, TheSinglePreviousVersionIsSuperseded)
{
    // SetUp has already written this class, but the object here is built afresh, so the key
    // property must be set again along with the mode; otherwise titles would no longer identify
    // versions.
    Object cls = make(vyxDmObjTypeClassCfg, "Drawing");
    as<ClassCfg>(cls)->aKeyProperties[0].dwFlags = 1;
    vyxutil_utlSafeStrcpy(as<ClassCfg>(cls)->aKeyProperties[0].achName, 33, "DcTitle");
    as<ClassCfg>(cls)->dwMode = 1;   // no role decides the delete
    ASSERT_EQ(driver->writeObject(cls.get()), S_OK);
    state("Released", 3);
    const DocId current = titled("current.txt", "Bracket", "Released");
    const DocId previous = titled("previous.txt", "Bracket", "Released");

    // Supersede (3), transition the previous version (6), delete the current
    // document (7) and bit 8, which brings bit 11.
    const DWORD asked = (1u << 3) | (1u << 6) | (1u << 7) | (1u << 8);
    Command command(221);
    TitleProfile profile(command, "Bracket");
    fill(command, current, "Released", "", asked);
    DocIds found;
    Reply reply;
    send(driver.get(), command, &found, reply);
    EXPECT_EQ(reply.hr, S_OK);
    ASSERT_EQ(found.size(), 1u);
    // The options field is both input and output. 8 + 64 + 128 + 256 = 456 goes in, and with bits
    // 11 and 12 added it comes back as 456 + 2048 + 4096 = 6600.
    EXPECT_EQ(command.at<DWORD>(kLifecycleArgs + 396), asked | (1u << 11) | (1u << 12));
    EXPECT_EQ(message(command), "The previous version was superseded.");
    EXPECT_THROW(setup.itemFromPid(current.id.holdfast.achItemId), std::exception) << "the current document is deleted";
    Object request = storedRequest(previous);
    ASSERT_NE(request, nullptr);
    // The command gave no target, and the request names Released, the state passed in the
    // command's state field.
    EXPECT_STREQ(as<WipRequest>(request)->achSubText2, "Released");
}

// A transition's request is filed under its login's user and group, whoever
// the command names: command 40's request template and the user and group of
// commands 221 and 222 come from the client.
TEST_F(OtherVersions, ATransitionIsFiledUnderItsLoginWhoeverTheCommandNames)
{
    constexpr const char* kClerk = "clerk";
    constexpr const char* kClerkPassword = "clerk-secret";
    state("Released", 3);
    state("Superseded", 3);
    driver->addUser(kClerk, kClerkPassword);
    // The clerk's role "Checkers" takes drawings from InWork to Approved,
    // his "release board" previous versions from Released to Superseded.
    Object map = make(vyxDmObjTypeWFMapCfg, "Drawing");
    // std::tuple deduces const char* from the literals whatever their lengths, so both entries
    // have one type, as the braced list of the loop requires.
    for (const auto& [role, from, to] : {std::tuple{"Checkers", "InWork", "Approved"},
                                         std::tuple{"release board", "Released", "Superseded"}}) {
        WorkflowRoute route{};
        vyxutil_utlSafeStrcpy(route.roles[0].achName, sizeof route.roles[0].achName, role);
        vyxutil_utlSafeStrcpy(route.achSourceState, sizeof route.achSourceState, from);
        vyxutil_utlSafeStrcpy(route.achDestState, sizeof route.achDestState, to);
        vyxutil_utlVyxListAdd(&as<WFMapCfg>(map)->routes, &route, sizeof route);
    }
    ASSERT_EQ(driver->writeObject(map.get()), S_OK);
    for (const char* s : {"InWork", "Approved", "Released", "Superseded"})
        link("Drawing", s);
    // The path runs from class to state to role to user and gives the clerk the role for drawings
    // in that state. He gets "Checkers" in InWork and "release board" in Released, the source
    // states of the two routes.
    linkPath({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "InWork"}, {vyxDmObjTypeRole, "Checkers"},
              {vyxDmObjTypeUserCfg, kClerk}});
    linkPath({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "Released"},
              {vyxDmObjTypeRole, "release board"}, {vyxDmObjTypeUserCfg, kClerk}});

    const struct Case {
        const char* what;
        LONG command;
        const char* login;   // null: the administrator
        const char* namedUser;
        const char* namedGroup;
    } cases[] = {
        {"a user names the administrator", 40, kClerk, cmdtest::kAdminUser, "Admins"},
        {"a user names another for previous versions", 221, kClerk, "requester", "office"},
        {"a user names no one", 40, kClerk, "", ""},
        {"the administrator names another", 40, nullptr, "requester", "office"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string title = "Part" + std::to_string(++n);
        const DocId current = titled(title + "-current.txt", title, c.command == 40 ? "InWork" : "Released");
        // Command 40 moves the very document it is sent for, while command 221 moves a second one
        // with the same title. The request is looked up for whichever of them moves.
        const DocId moved = c.command == 40 ? current : titled(title + "-previous.txt", title, "Released");
        // The documents are created before the login changes, and the administrator is logged in
        // again at the end of the round, so that the next round starts from the same session.
        if (c.login) {
            ASSERT_EQ(driver->loginAs(c.login, kClerkPassword), S_OK);
        }
        // The expected group is read from the session after the login, so the check holds whatever
        // group the login has.
        char loginUser[257] = {}, loginGroup[257] = {};
        vyxdmobj_SessionGetUserAndGroup(loginUser, sizeof loginUser, loginGroup, sizeof loginGroup,
                                        &driver->session());

        Command command(c.command);
        TitleProfile profile(command, title.c_str());
        DocIds ids;
        if (c.command == 40) {
            fillTransition(command, "Approved");
            auto& r = command.at<WipRequest>(kTemplate);
            setText(&r, offsetof(WipRequest, achSubText3), "Checkers");
            setText(&r, offsetof(WipRequest, achTextA), c.namedUser);
            setText(&r, offsetof(WipRequest, achTextB), c.namedGroup);
            ids.add(current);
        } else {
            fill(command, current, "Released", "Superseded", 0);
            // These overwrite the user and group that fill has just set, so they must come after
            // it.
            setText(command.object, kLifecycleArgs + 196, c.namedUser);
            setText(command.object, kLifecycleArgs + 261, c.namedGroup);
        }
        Reply reply;
        send(driver.get(), command, &ids, reply);
        ASSERT_EQ(reply.hr, S_OK);

        Object request = storedRequest(moved);
        ASSERT_NE(request, nullptr);
        EXPECT_STREQ(as<WipRequest>(request)->achTextA, c.login ? c.login : cmdtest::kAdminUser);
        EXPECT_STREQ(as<WipRequest>(request)->achTextB, loginGroup);
        if (c.login) {
            ASSERT_EQ(driver->loginAs(cmdtest::kAdminUser, cmdtest::kAdminPassword), S_OK);
        }
    }
}

// Commands 221 and 222 move other documents (previous versions, other work
// in progress) of the current one's key values to the state they name; the
// lifecycle service sends them as the administrator. A user's moves them
// only along a route the role he names offers him from their state, as if
// he filed their transitions himself: the clerk's "release board" takes
// released drawings to Superseded and nowhere else.
TEST_F(OtherVersions, AUserMovesOtherDocumentsOnlyAlongARouteHisRoleOffers)
{
    constexpr const char* kClerk = "clerk";
    constexpr const char* kClerkPassword = "clerk-secret";
    state("Draft", 0);
    state("Released", 3);
    state("Superseded", 3);
    state("Obsolete", 3);
    driver->addUser(kClerk, kClerkPassword);
    Object map = make(vyxDmObjTypeWFMapCfg, "Drawing");
    WorkflowRoute route{};
    vyxutil_utlSafeStrcpy(route.roles[0].achName, sizeof route.roles[0].achName, "release board");
    vyxutil_utlSafeStrcpy(route.achSourceState, sizeof route.achSourceState, "Released");
    vyxutil_utlSafeStrcpy(route.achDestState, sizeof route.achDestState, "Superseded");
    vyxutil_utlVyxListAdd(&as<WFMapCfg>(map)->routes, &route, sizeof route);
    ASSERT_EQ(driver->writeObject(map.get()), S_OK);
    for (const char* s : {"Draft", "Released", "Superseded", "Obsolete"})
        link("Drawing", s);
    // The clerk holds the role in Draft too, although no route leaves that state. The refusal in
    // the case of work in progress therefore comes from the missing route and not from a missing
    // role.
    for (const char* s : {"Draft", "Released"})
        linkPath({{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, s}, {vyxDmObjTypeRole, "release board"},
                  {vyxDmObjTypeUserCfg, kClerk}});

    // For the clerk just one combination queues a request. The others change the target, the role
    // or the starting state, one reason for refusal at a time. The administrator names no role and
    // is not bound to the routes.
    const struct Case {
        const char* what;
        bool clerk;        // else the administrator
        LONG command;
        const char* from;  // the current document's state, and the other's
        const char* target;
        const char* role;
        bool queued;
    } cases[] = {
        {"previous versions along his route", true, 221, "Released", "Superseded", "release board", true},
        {"previous versions to a state his role has no route to", true, 221, "Released", "Obsolete", "release board",
         false},
        {"previous versions by a role he does not have", true, 221, "Released", "Superseded", "Managers", false},
        {"other work in progress with no route", true, 222, "Draft", "Obsolete", "release board", false},
        {"the administrator's previous versions anywhere", false, 221, "Released", "Obsolete", "", true},
        {"the administrator's work in progress", false, 222, "Draft", "Obsolete", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string title = "Bolt" + std::to_string(++n);
        const DocId current = titled(title + "-current.txt", title, c.from);
        const DocId other = titled(title + "-other.txt", title, c.from);
        if (c.clerk) {
            ASSERT_EQ(driver->loginAs(kClerk, kClerkPassword), S_OK);
        }
        Command command(c.command);
        TitleProfile profile(command, title.c_str());
        fill(command, current, c.from, c.target, 0);
        // Replaces the "release board" that fill writes by default. Without this the "Managers"
        // case would run with the role the clerk does have.
        setText(command.object, kLifecycleArgs + 326, c.role);
        DocIds found;
        Reply reply;
        send(driver.get(), command, &found, reply);
        // A move that the role does not offer is not reported as an error: the command still
        // returns S_OK, and just the absence of a request for the other document shows that it was
        // held back.
        EXPECT_EQ(reply.hr, S_OK);
        EXPECT_EQ(storedRequest(other) != nullptr, c.queued);
        if (c.clerk) {
            ASSERT_EQ(driver->loginAs(cmdtest::kAdminUser, cmdtest::kAdminPassword), S_OK);
        }
    }
}
