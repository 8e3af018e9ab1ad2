// Two users through the community server stand-in, each in a process of
// its own with the real services: a conversation of a registered type whose
// texts and data arrive byte for byte both ways, names resolved against the
// server's accounts and groups, and the partner's logout ending the
// conversation once.

#include "messaging/services/im/plynim.h"
#include "messaging/services/lookup/plynlookup.h"
#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/services.h"
#include "messaging/toolkit/tests/support.h"

#include <fstream>

namespace {

using namespace prly;
using prly::test::format;

// Each process registers this type with its own service before any conversation starts. An
// unregistered type fails to open on the calling side and is refused with 80002005 on the called
// side.
constexpr std::uint32_t kConversationType = 200001;
// Hands the server's port to the child process; when it is absent, the peer test knows nobody
// started it for a conversation and skips.
constexpr const char* kPeerPort = "QAN_TEST_IM_PORT";

// Four digits for each UTF-16 unit, so that a NUL or a non-ASCII character survives the trip
// through Bob's line-based output: u"a\0" of length 2 becomes "00610000".
std::string utf16Hex(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += format("%04x", static_cast<unsigned>(c));
    return out;
}

// Each toOpaque() result lives to the end of the full expression, so the pointer stays valid
// during the call. Empty data gives an empty string, which leaves "data 1/2 " with its trailing
// space.
std::string bytesHex(const PLYNStream& s) { return prly::test::hex(s.toOpaque().data(), s.toOpaque().length()); }

// Logins and logouts share one log. The entries are taken out after each wait, so that a later
// size() > 0 means something new.
struct LoginLog : LoginListener {
    void loggedIn(LoginEvent) override { heard.add("in"); }
    void loggedOut(LoginEvent e) override { heard.add(format("out %x", e.reason)); }
    prly::test::Heard heard;
};

// What one side hears of its conversation, as text.
struct Talk : ImListener {
    void imOpened(ImEvent) override { heard.add("opened"); }
    void openImFailed(ImEvent e) override { heard.add(format("failed %x", e.getReason())); }
    void imClosed(ImEvent e) override { heard.add(format("closed %x", e.getReason())); }
    void textReceived(ImEvent e) override { heard.add("text " + utf16Hex(e.getText())); }
    void dataReceived(ImEvent e) override
    {
        heard.add(format("data %x/%x ", e.getDataType(), e.getDataSubType()) + bytesHex(e.getData()));
    }
    prly::test::Heard heard;
};

// Bob's side: takes every conversation, writes down what arrives and sends
// it back; "bye" logs him out.
struct Bob : ImServiceListener, ImListener {
    explicit Bob(CommunityService* community) : community(community) {}
    // The prefix and the newline are what bobSaid() looks for. The flush matters because output to
    // a pipe is buffered, and unflushed lines could reach the parent after its wait has expired.
    static void say(const std::string& line)
    {
        std::printf("bob: %s\n", line.c_str());
        std::fflush(stdout);
    }
    void imReceived(ImEvent e, std::int32_t* code) override
    {
        // The event's conversation goes away with the event, so a copy is kept. Listeners belong
        // to a handle and not to the conversation, hence this copy gets its own, before code 0
        // accepts and the opened notice can follow.
        kept = std::make_unique<Im>(e.getIm());
        kept->addImListener(this);
        *code = 0;
    }
    void imOpened(ImEvent) override { say("opened"); }
    void textReceived(ImEvent e) override
    {
        say("text " + utf16Hex(e.getText()));
        // "bye" is not echoed: the next thing Alice hears has to be the close.
        if (e.getText() == u"bye") {
            community->logout();
            return;
        }
        kept->sendText(false, e.getText());
    }
    void dataReceived(ImEvent e) override
    {
        say(format("data %x/%x ", e.getDataType(), e.getDataSubType()) + bytesHex(e.getData()));
        // Echoed unencrypted even when it came encrypted; neither side's log notes the difference,
        // so the expected lines are the same in both directions.
        kept->sendData(false, e.getDataType(), e.getDataSubType(), e.getData());
    }
    CommunityService* community;
    std::unique_ptr<Im> kept;
};

// The DISABLED_ prefix keeps this out of ordinary runs; the parent test starts it by name with
// disabled tests switched on. The type and the service listener are in place before the login, so
// a conversation offered as soon as Bob is online can be taken.
TEST(ConversationPeerProcess, DISABLED_Bob)
{
    const char* port = std::getenv(kPeerPort);
    if (!port)
        GTEST_SKIP() << "run by Conversations";
    prly::test::ClientSettings settings(static_cast<std::uint16_t>(std::stoi(port)));
    ComponentRegistry registry(u"VyxPrly");
    auto* community = new CommunityService(&registry);
    auto* im = new InstantMessagingService(&registry);
    ASSERT_EQ(im->registerImType(kConversationType), 0u);
    LoginLog login;
    Bob bob(community);
    community->addLoginListener(&login);
    im->addImServiceListener(&bob);
    registry.start();
    community->loginByPassword(u"127.0.0.1", u"bob", u"wonder land");
    ExrmCommMngr& loop = registry.getConnection()->manager();
    ASSERT_TRUE(loop.runUntil([&] { return login.heard.size() > 0; }, 30000));
    ASSERT_EQ(login.heard.take(), std::vector<std::string>{"in"});
    // Printed after the login has succeeded, since the parent opens its conversation on seeing
    // this line.
    Bob::say("ready");
    // Keeps the session running until the logout that "bye" causes; two minutes cover the parent's
    // whole exchange.
    EXPECT_TRUE(loop.runUntil([&] { return login.heard.size() > 0; }, 120000));
    im->removeImServiceListener(&bob);
    // Null when no conversation was offered before the wait ended.
    if (bob.kept)
        bob.kept->removeImListener(&bob);
    community->removeLoginListener(&login);
    registry.stop();
}

// The server and its settings serve the whole suite, while each test gets its own registry and its
// own peer process.
class Conversations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new prly::test::Community({}, {"alice", "bob", "carol"});
        // Tab-separated fields. Two groups share the name Support, which gives the name lookup its
        // conflict. The temporary stream closes at the end of this statement, so the file is
        // complete before the next step.
        std::ofstream(server_->home() / "community" / "groups")
            << "# id, display name, members\nteam\tThe Team\talice,bob\nhelp1\tSupport\nhelp2\tSupport\n";
        settings_ = new prly::test::ClientSettings(server_->port());
    }
    static void TearDownTestSuite()
    {
        delete settings_;
        delete server_;
    }
    static std::string self() { return prly::test::thisProgram(); }
    // Runs this side's session until done() holds.
    bool until(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        // Runs the connection's loop on this thread and, before each check, gives the dispatcher
        // up to 20 ms to go idle, so that done() sees events which the loop has just handed over.
        return registry.getConnection()->manager().runUntil(
            [&] {
                registry.getDispatcher()->waitIdle(std::chrono::milliseconds(20));
                return done();
            },
            timeoutMs);
    }
    // Bob's lines after "bob: ", waiting for n of them.
    std::vector<std::string> bobSaid(std::size_t n)
    {
        // The output is parsed afresh from its start on every check, so the result holds all of
        // Bob's lines and not just new ones. After a timeout it holds what came, and the caller's
        // comparison shows what is absent.
        std::vector<std::string> lines;
        until([&] {
            lines.clear();
            const std::string& out = peer->output();
            for (std::size_t at = out.find("bob: "); at != std::string::npos; at = out.find("bob: ", at + 1)) {
                const std::size_t end = out.find('\n', at);
                // Counts a line only when it starts at a line start and its newline has arrived:
                // "bob: ready\nbob: ope" yields just "ready", and the rest is picked up by a later
                // check.
                if ((at == 0 || out[at - 1] == '\n') && end != std::string::npos)
                    lines.push_back(out.substr(at + 5, end - at - 5));
            }
            return lines.size() >= n;
        });
        return lines;
    }

    static prly::test::Community* server_;
    static prly::test::ClientSettings* settings_;
    ComponentRegistry registry{u"VyxPrly"};
    std::unique_ptr<qantest::Child> peer;
};
prly::test::Community* Conversations::server_ = nullptr;
prly::test::ClientSettings* Conversations::settings_ = nullptr;

struct Names : ResolveListener {
    static std::string objects(const ResolveEvent& e)
    {
        std::string out;
        for (const auto& o : *e.getResolved()) {
            // typeid on this reference gives the object's dynamic type, so exactly a PLYNUser
            // prints as user and anything else as group.
            const auto& object = *o;
            out += std::string(typeid(object) == typeid(PLYNUser) ? " user:" : " group:") +
                   prly::test::narrow(o->getId().getIdText()) + "/" + prly::test::narrow(o->getName());
        }
        return out;
    }
    void resolved(ResolveEvent e) override { heard.add("resolved " + prly::test::narrow(e.getName()) + objects(e)); }
    void resolveConflict(ResolveEvent e) override
    {
        heard.add("conflict " + prly::test::narrow(e.getName()) + objects(e));
    }
    void resolveFailed(ResolveEvent e) override
    {
        std::string names;
        for (const std::u16string& n : *e.getNameList())
            names += (names.empty() ? "" : ",") + prly::test::narrow(n);
        heard.add("failed [" + names + format("] %x", e.getReason()));
    }
    prly::test::Heard heard;
};

TEST_F(Conversations, TwoUsersTalkAndResolveNamesThroughTheServer)
{
    ASSERT_NE(server_->port(), 0);
    auto* community = new CommunityService(&registry);
    auto* im = new InstantMessagingService(&registry);
    auto* lookup = new LookupService(&registry);
    LoginLog login;
    community->addLoginListener(&login);
    registry.start();
    community->loginByPassword(u"127.0.0.1", u"alice", u"wonder land");
    ASSERT_TRUE(until([&] { return login.heard.size() > 0; }, 30000));
    ASSERT_EQ(login.heard.take(), std::vector<std::string>{"in"});
    peer = std::make_unique<qantest::Child>(
        std::vector<std::string>{self(), "--gtest_filter=ConversationPeerProcess.DISABLED_Bob",
                                 "--gtest_also_run_disabled_tests"},
        qantest::environmentWith({{kPeerPort, std::to_string(server_->port())}}));
    // Without this wait the conversation could be opened before Bob is logged in and listening.
    ASSERT_EQ(bobSaid(1), std::vector<std::string>{"ready"}) << peer->output();

    // A conversation of a registered type, opened here and taken there.
    ASSERT_EQ(im->registerImType(kConversationType), 0u);
    Im talk = im->createIm(PLYNUser(ObjectIdRef(u"bob", u""), u"Bob", u""), 0, kConversationType);
    Talk alice;
    // Added before open(), so that the opened or failed notice cannot slip past.
    talk.addImListener(&alice);
    talk.open();
    ASSERT_TRUE(until([&] { return alice.heard.size() > 0; }));
    ASSERT_EQ(alice.heard.take(), std::vector<std::string>{"opened"});
    EXPECT_EQ(talk.getPartner().getId().getIdText(), u"bob");

    // The explicit length 6 keeps what follows the NUL; without it the string would end at "nul".
    // The last text has characters that take two and three bytes in UTF-8.
    const std::u16string texts[] = {u"plain", std::u16string(u"nul\0in", 6), u"Gr\u00fc\u00dfe, \u65e5\u672c"};
    PLYNStream binary;
    // 131 is odd, so the low byte runs through all 256 values before it repeats: 7, 138, 13 and so
    // on. A thousand bytes contain each value at least three times.
    for (int i = 0; i < 1000; ++i)
        binary.writeByte(static_cast<std::uint8_t>(i * 131 + 7));
    std::vector<std::string> expected;
    for (const std::u16string& t : texts) {
        talk.sendText(false, t);
        expected.push_back("text " + utf16Hex(t));
    }
    talk.sendData(false, 1, 2, PLYNStream());
    expected.push_back("data 1/2 ");
    talk.sendData(true, 3, 4, binary);
    expected.push_back("data 3/4 " + bytesHex(binary));
    // bobSaid() returns everything since Bob started, so his two earlier lines go in front, making
    // seven in all. They come off again below, and the remaining five are what Alice must hear
    // back, in the same order.
    expected.insert(expected.begin(), {"ready", "opened"});
    std::vector<std::string> bobHeard = bobSaid(expected.size());
    EXPECT_EQ(bobHeard, expected) << peer->output();
    expected.erase(expected.begin(), expected.begin() + 2);
    // Back the other way, as bob got them.
    ASSERT_TRUE(until([&] { return alice.heard.size() >= expected.size(); }));
    EXPECT_EQ(alice.heard.take(), expected);

    // Names against the server's accounts and groups file.
    Resolver resolver = lookup->createResolver(true, false, true, true);
    Names names;
    resolver.addResolveListener(&names);
    // One name for each outcome: a user found regardless of case, a group by display name, an
    // ambiguous name, an unknown one, and one with a tab in it.
    resolver.resolve(NameList{u"BOB", u"the team", u"Support", u"nobody", u"bad\tname"});
    ASSERT_TRUE(until([&] { return names.heard.size() >= 5; }));
    // The order is that of the reports, not of the request: the name with the tab was asked last
    // but fails before "nobody".
    EXPECT_EQ(names.heard.take(), (std::vector<std::string>{
                                      "resolved BOB user:bob/bob",
                                      "resolved the team group:team/The Team",
                                      "conflict Support group:help1/Support group:help2/Support",
                                      "failed [bad\tname] 80000001",
                                      "failed [nobody] 80030000",
                                  }));
    // names is destroyed before resolver, being declared later, so it must be taken off first.
    resolver.removeResolveListener(&names);

    // Bob logs out: the conversation ends once, with the server's reason.
    talk.sendText(false, u"bye");
    ASSERT_TRUE(until([&] { return alice.heard.size() > 0; }));
    until([&] { return peer->output().find("[  PASSED  ] 1 test") != std::string::npos; });
    // The condition never holds, so this simply runs the session for 300 ms more. A second close
    // would arrive in that time and spoil the comparison below.
    until([] { return false; }, 300);
    EXPECT_EQ(alice.heard.take(), std::vector<std::string>{"closed 80000001"});
    EXPECT_FALSE(talk.isOpen());
    EXPECT_EQ(peer->end(0), 0) << peer->output();
    talk.removeImListener(&alice);
    community->logout();
    // The result is not checked; shutting down goes on even if the logout notice does not come.
    until([&] { return login.heard.size() > 0; });
    community->removeLoginListener(&login);
    registry.stop();
}

} // namespace
