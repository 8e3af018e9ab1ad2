// Messengers through the community server: in one process (names resolved,
// the list of lists kept) and in two (a contact list stored by one session
// and loaded by the account's next, messages in both formats, and the
// status of a person on the list as its user comes online).

#include "messaging/messenger/tests/messenger.h"
#include "messaging/toolkit/tests/community.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace prly;
using namespace prly::messenger;
using prly::test::EventSink;
using prly::test::TestMessenger;

// Environment variable that hands the server's port to the peer process. Without it DISABLED_Peer
// skips itself.
constexpr const char* kMessengerPeerPort = "QAN_MESSENGER_PEER_PORT";

// Builds the argument of ResolveUsers: a one-dimensional array of VARIANTs whose lower bound is 1,
// so the running index must start at 1 as well.
plat::Variant names(std::initializer_list<const char*> list)
{
    plat::Variant v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = plat::SafeArrayCreateVector(VT_VARIANT, 1, static_cast<ULONG>(list.size()));
    LONG i = 1;
    for (const char* name : list) {
        plat::Variant text = plat::Variant::ofText(name);
        plat::SafeArrayPutElement(v.parray, &i, &text);
        ++i;
    }
    return v;
}

// Builds two references of nine fields each. Every text names its own place, so a swapped index
// shows: field 9 of reference 2 reads "f9r2".
plat::Variant references()
{
    // Each bound is an element count followed by a lower bound: nine fields from 1, then two
    // references from 1.
    const plat::SAFEARRAYBOUND bounds[2] = {{9, 1}, {2, 1}};
    plat::Variant v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG i = 1; i <= 2; ++i)
        for (LONG k = 1; k <= 9; ++k) {
            plat::Variant text = plat::Variant::ofText("f" + std::to_string(k) + "r" + std::to_string(i));
            // The index follows the order of the bounds, field first and reference second.
            const LONG at[2] = {k, i};
            plat::SafeArrayPutElement(v.parray, at, &text);
        }
    return v;
}

// Writes one line for the parent process, whose waits search the captured output for "peer: " and
// the text. The flush matters because redirected stdout is usually buffered, and the parent would
// wait in vain for a line still held here.
void say(const std::string& line)
{
    std::printf("peer: %s\n", line.c_str());
    std::fflush(stdout);
}

// The event line without its time text (the ninth argument of a received message).
std::string withoutTime(const std::string& line)
{
    // Steps to the eighth comma; the ninth argument lies between it and the next one.
    // "1,2,3,4,5,6,7,8,T,10" becomes "1,2,3,4,5,6,7,8,10".
    std::size_t at = 0;
    for (int i = 0; i < 8 && at != std::string::npos; ++i)
        at = line.find(',', at + 1);
    // A line with fewer than nine commas comes back unchanged.
    const std::size_t end = at == std::string::npos ? at : line.find(',', at + 1);
    return at == std::string::npos || end == std::string::npos ? line : line.substr(0, at) + line.substr(end);
}

// Tests of this suite share one server with the users alice and bob, so what one test stores there
// is still present for the next.
class MessengerWithServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new prly::test::Community({}, {"alice", "bob"}); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    static prly::test::Community* server_;
};
prly::test::Community* MessengerWithServer::server_ = nullptr;

TEST_F(MessengerWithServer, ResolvesNamesAndKeepsTheListOfLists)
{
    ASSERT_NE(server_->port(), 0);
    TestMessenger t;
    ASSERT_TRUE(t.login("alice", server_->port()));
    LONG component = 0;
    EXPECT_EQ(t.m->GetDefaultComponentId(&component), S_OK);
    // Compared as unsigned, so an id with its top bit set counts as large and not as negative.
    EXPECT_GT(static_cast<std::uint32_t>(component), 100u);

    // Drops what the login reported, since the next check compares the complete list of events.
    t.sink->take();
    EXPECT_EQ(t.m->ResolveUsers(names({"bob", "nobody"})), S_OK);
    // Checked without waiting: the event must have arrived by the time ResolveUsers returns. The
    // array has four rows and one column for each name.
    ASSERT_EQ(t.sink->lines(), std::vector<std::string>{"6 [4 x 2]"});
    const plat::Variant answer = t.sink->lastArgument();
    // Indexed by column, then row. Row 1 is the name asked for and row 2 is -1 if found or 0 if
    // not; rows 3 and 4 stay empty for a name that was not found.
    const char* expected[2][4] = {{"bob", "-1", "bob", "bob"}, {"nobody", "0", "", ""}};
    for (LONG column = 1; column <= 2; ++column)
        for (LONG row = 1; row <= 4; ++row)
            EXPECT_EQ(prly::test::text(answer, row, column), expected[column - 1][row - 1]) << row << "," << column;
    // An empty variant is no array of names, so the call fails instead of resolving nothing.
    plat::Variant nothing;
    EXPECT_EQ(t.m->ResolveUsers(nothing), E_FAIL);

    // Bob is not online: the message cannot go, in either format.
    plat::Bstr bob = plat::Bstr::fromUtf8("bob"), hi = plat::Bstr::fromUtf8("hi");
    for (SHORT format : {0, 1}) {
        t.sink->take();
        // The call itself succeeds. That the message could not go is told afterwards by event 5,
        // with the queue, the message id and the sender's component number, here 9.
        ASSERT_EQ(t.m->SendMessagingMessage(1, 9, format, 1, 0, 2, bob.get(), hi.get(), 0, 0, plat::Variant()), S_OK);
        ASSERT_TRUE(t.await("5 1,")) << format << ::testing::PrintToString(t.sink->lines());
        EXPECT_EQ(t.sink->find("5 1,"), "5 1," + std::to_string(t.inner().lastMessageId(1)) + ",9") << format;
    }

    plat::Bstr lists = plat::Bstr::fromUtf8("3,10 Team list");
    t.sink->take();
    ASSERT_EQ(t.m->StoreListOfLists(lists.get()), S_OK);
    ASSERT_TRUE(t.await("10 "));
    // Event 10 reports the list of lists under number 1, followed by -1 for success. A stored
    // contact list reports its own number there, as in "10 3,-1".
    EXPECT_EQ(t.sink->find("10 "), "10 1,-1");
    BSTR back = nullptr;
    EXPECT_EQ(t.m->GetListOfLists(&back), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(back), "3,10 Team list");
    // The string handed back belongs to the caller.
    plat::SysFreeString(back);
    EXPECT_TRUE(t.logout());
}

TEST_F(MessengerWithServer, AServerGroupIsStoredByItsIdAndBringsItsMembers)
{
    {
        // The server has been running since SetUpTestSuite, so this test relies on the file being
        // read after start-up. A line holds the id, the name and the members, separated by tabs.
        std::FILE* f = std::fopen((server_->home() / "community" / "groups").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("team\tThe Team\talice,bob\n", f);
        std::fclose(f);
    }
    TestMessenger t;
    ASSERT_TRUE(t.login("alice", server_->port()));
    plat::Variant text;
    // The group is given by its name alone, with an empty id. The server has to supply the id
    // "team" that appears in the stored text.
    plat::Bstr none = plat::Bstr::fromUtf8(""), team = plat::Bstr::fromUtf8("The Team"),
               unknown = plat::Bstr::fromUtf8("No Such Team");
    ASSERT_EQ(t.m->AddToListStorageFmt(11, 2, 2, none.get(), team.get(), none.get(), &text), S_OK);
    ASSERT_EQ(t.m->AddToListStorageFmt(11, 2, 2, none.get(), unknown.get(), none.get(), &text), S_OK);
    // The unknown group added nothing, though its call succeeded. The digit after a group's id is
    // one more than the type passed in, so type 2 gives "team3".
    EXPECT_EQ(plat::bstrToUtf8(text.bstrVal), "Version=3.1.3\nG team3 The;Team O\n");
    ASSERT_EQ(t.m->InitList(11), S_OK);
    ASSERT_EQ(t.m->StoreList(11, &text), S_OK);
    ASSERT_TRUE(t.await("10 11,"));
    t.sink->take();
    // Loaded again: the group is resolved and its members become persons.
    ASSERT_EQ(t.m->UpdateList(11, 0), S_OK);
    ASSERT_EQ(t.m->UpdateList(11, -1), S_OK);
    // Event 9 gives the list, 1 for a person, the status, the type and name of the group, then the
    // person's id, name and nick.
    ASSERT_TRUE(t.await("9 11,1,1,2,The Team,bob,bob,"));
    EXPECT_FALSE(t.sink->find("9 11,1,1,2,The Team,alice,alice,").empty());
    EXPECT_TRUE(t.logout());
}

// The other process: alice's next session loads her list; then bob takes
// her messages.
TEST(MessengerPeerProcess, DISABLED_Peer)
{
    const char* peerPort = std::getenv(kMessengerPeerPort);
    if (!peerPort)
        GTEST_SKIP() << "run by MessengerAcrossProcesses";
    const auto port = static_cast<std::uint16_t>(std::stoi(peerPort));
    {
        // The inner scope ends alice's messenger before bob's is made.
        TestMessenger alice;
        ASSERT_TRUE(alice.login("alice", port));
        ASSERT_EQ(alice.m->InitList(3), S_OK);
        ASSERT_EQ(alice.m->UpdateList(3, -1), S_OK);
        ASSERT_TRUE(alice.await("9 3,1,"));
        say("list " + alice.sink->find("9 3,1,"));
        ASSERT_TRUE(alice.logout());
    }
    TestMessenger bob;
    ASSERT_TRUE(bob.login("bob", port));
    // A messenger starts with both receive formats off, so they must be on before "ready" is said:
    // the parent sends only after that line.
    ASSERT_EQ(bob.m->SetReceiveFormat(0, 0, -1), S_OK);
    ASSERT_EQ(bob.m->SetReceiveFormat(0, 1, -1), S_OK);
    say("ready");
    ASSERT_TRUE(bob.await("3 0,", 60000));
    const std::string block = bob.sink->find("3 0,");
    say("block " + withoutTime(block));
    // Read before the loop runs again, because a later event would replace the last argument.
    const plat::Variant refs = bob.sink->lastArgument();
    say("refs " + EventSink::describe(refs) + " " + prly::test::text(refs, 1, 1) + " " + prly::test::text(refs, 9, 2));
    const LONG id = bob.inner().lastMessageId(0);
    BSTR from = nullptr;
    EXPECT_EQ(bob.m->GetOriginatorName(0, -1, id, &from), S_OK);
    say("from " + plat::bstrToUtf8(from));
    plat::SysFreeString(from);
    // Forgets the first message, as the next wait looks for the same prefix and would otherwise be
    // satisfied at once.
    bob.sink->take();
    ASSERT_TRUE(bob.await("3 0,", 60000));
    std::string text = withoutTime(bob.sink->find("3 0,"));
    // The parent looks for a single line, so the line breaks of the composed text are made
    // visible: "\nMessage:\nhello bob" turns into "|Message:|hello bob".
    for (char& c : text)
        if (c == '\n')
            c = '|';
    say("text " + text);
    // The condition is never true, so the loop simply runs for its 200 ms before the logout.
    bob.inner().loop()->runUntil([] { return false; }, 200);
    ASSERT_TRUE(bob.logout());
}

class MessengerAcrossProcesses : public ::testing::Test {};

TEST_F(MessengerAcrossProcesses, ListsAndMessagesReachTheOtherSession)
{
    prly::test::Community server({}, {"alice", "bob"});
    ASSERT_NE(server.port(), 0);
    const std::uint16_t port = server.port();
    TestMessenger alice;
    ASSERT_TRUE(alice.login("alice", port));

    // A list stored here is what alice's next session loads.
    ASSERT_EQ(alice.m->InitList(3), S_OK);
    plat::Variant text;
    plat::Bstr bob = plat::Bstr::fromUtf8("bob"), shortName = plat::Bstr::fromUtf8("Bob B"),
               nick = plat::Bstr::fromUtf8("BB");
    ASSERT_EQ(alice.m->AddToListStorageFmt(3, 1, 1, bob.get(), shortName.get(), nick.get(), &text), S_OK);
    ASSERT_EQ(alice.m->StoreList(3, &text), S_OK);
    // The peer may start only once the list is stored; otherwise it could load the list too early
    // and find nothing.
    ASSERT_TRUE(alice.await("10 "));
    EXPECT_EQ(alice.sink->find("10 "), "10 3,-1");

    // Runs this same test program again, narrowed to the one disabled test, which needs the second
    // flag to run at all.
    qantest::Child peer({prly::test::thisProgram(), "--gtest_filter=MessengerPeerProcess.DISABLED_Peer",
                         "--gtest_also_run_disabled_tests"},
                        qantest::environmentWith({{kMessengerPeerPort, std::to_string(server.port())}}));
    // Waits by running alice's own loop, so her events are still delivered meanwhile. The line
    // break in the search keeps a half-written line from matching.
    auto peerSays = [&](const std::string& line) {
        return alice.inner().loop()->runUntil(
            [&] { return peer.output().find("peer: " + line + "\n") != std::string::npos; }, 60000);
    };
    // What the peer wrote, whether it still runs or how it ended, and what
    // the server wrote.
    auto peerTold = [&] {
        const std::string how = peer.endedHow();
        return "the peer wrote:\n" + peer.output() + (how.empty() ? "(still running)" : "(" + how + ")") +
               "\nthe server wrote:\n" + server.output();
    };
    EXPECT_TRUE(peerSays("list 9 3,1,1,0,,bob,Bob B,BB")) << peerTold();
    ASSERT_TRUE(peerSays("ready")) << peerTold();

    // Here the list is loaded too, its person resolved while this caller
    // waits for answers of its own; bob is online.
    alice.sink->take();
    // The loop is not run between these two calls, so the list's load and the names asked for
    // below are under way together.
    ASSERT_EQ(alice.m->UpdateList(3, -1), S_OK);
    EXPECT_EQ(alice.m->ResolveUsers(names({"alice", "nobody", "bob"})), S_OK);
    const plat::Variant answer = alice.sink->lastArgument();
    EXPECT_EQ(prly::test::text(answer, 3, 1), "alice");
    EXPECT_EQ(prly::test::text(answer, 2, 2), "0");
    EXPECT_EQ(prly::test::text(answer, 3, 3), "bob");
    // The status is now 4, online, where the peer saw 1 before bob had logged in. The 0 and the
    // empty field after it mean that he is in no group.
    ASSERT_TRUE(alice.await("9 3,1,4,0,,bob,Bob B,BB")) << ::testing::PrintToString(alice.sink->lines());

    // The suite's own format with two references, to the person of the list.
    plat::Bstr build = plat::Bstr::fromUtf8("Build done");
    alice.sink->take();
    ASSERT_EQ(alice.m->SendMessagingMessage(1, 7, 1, 1, 1, 3, bob.get(), build.get(), 2, 300, references()), S_OK);
    ASSERT_TRUE(alice.await("4 1,")) << ::testing::PrintToString(alice.sink->lines()) << peerTold();
    const LONG sent = alice.inner().lastMessageId(1);
    EXPECT_EQ(alice.sink->find("4 1,"), "4 1," + std::to_string(sent) + ",7");
    // The peer writes its "block" line before "refs", so once the latter shows, the former can be
    // checked without a wait.
    ASSERT_TRUE(alice.inner().loop()->runUntil(
        [&] { return peer.output().find("peer: refs ") != std::string::npos; }, 30000));
    EXPECT_NE(peer.output().find(",7,1,1,2,300,Build done,[9 x 2]\n"), std::string::npos) << peerTold();
    EXPECT_TRUE(peerSays("refs [9 x 2] f1r1 f9r2")) << peerTold();
    EXPECT_TRUE(peerSays("from alice")) << peerTold();

    // A plain text to a name, with the labels composed before it.
    plat::Bstr hello = plat::Bstr::fromUtf8("hello bob");
    alice.sink->take();
    // Priority 1 and code 5 do not reach bob, because the text header is off: he sees component 99
    // and zeros, the values for a text without a header.
    ASSERT_EQ(alice.m->SendMessagingMessage(1, 8, 0, 1, 0, 2, bob.get(), hello.get(), 1, 5, plat::Variant()), S_OK);
    ASSERT_TRUE(alice.inner().loop()->runUntil(
        [&] { return peer.output().find("peer: text ") != std::string::npos; }, 30000))
        << peerTold();
    EXPECT_NE(peer.output().find(",99,0,0,0,0,|Message:|hello bob,-\n"), std::string::npos) << peerTold();
    // The outcome of this wait is not checked; the exit code below decides.
    alice.inner().loop()->runUntil([&] { return peer.output().find("[  PASSED  ] 1 test") != std::string::npos; },
                                   30000);
    EXPECT_EQ(peer.end(0), 0) << peerTold();
    // A delivered plain text ends without a word on how it went.
    for (const std::string& line : alice.sink->lines())
        EXPECT_TRUE(line.rfind("4 ", 0) != 0 && line.rfind("5 ", 0) != 0) << line;
    EXPECT_TRUE(alice.logout());
}

} // namespace
