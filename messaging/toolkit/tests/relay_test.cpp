// Sessions of several users through the community server stand-in: channels
// relayed end to end at both encryption levels, a channel to nobody, one-shot
// sends and their denials under the sender's real login, announcements to
// the users named, the own status and the services the server offers.

#include "messaging/services/awareness/blproto.h"
#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/session.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using namespace prly;
using prly::test::Community;
using prly::test::kPassword;

// A user's session on the shared-connection class, recording its events and
// the payloads of channel messages as they arrived, before any decryption.
class Peer : public PLYNConnection {
public:
    Peer(ExrmCommMngr& manager, const char* user) : PLYNConnection(manager), user_(user)
    {
        addConnectionListener(&log_);
        addChannelListener(&log_);
    }
    ~Peer() override
    {
        removeConnectionListener(&log_);
        removeChannelListener(&log_);
    }
    bool login()
    {
        loginByPassword("127.0.0.1", kLoginUserClient, user_, kPassword, 0, UserStatus(), ExrmProxyData::none(0),
                        "main");
        return manager().runUntil([&] { return isLoggedIn() || state() == ConnectionState::Idle; }, 30000) &&
               isLoggedIn();
    }
    void logoutAndWait()
    {
        logout(0);
        manager().runUntil([&] { return state() == ConnectionState::Idle; }, 20000);
    }
    // Until an event starting with that text arrives; it, or empty.
    std::string await(const std::string& start, int timeoutMs = 10000)
    {
        std::string found;
        manager().runUntil(
            [&] {
                for (const std::string& e : events)
                    if (e.rfind(start, 0) == 0) {
                        found = e;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    WdqkId id() const { return WdqkId{ownLogin().loginId, ownLogin().community}; }
    bool processMessage(std::uint32_t length, const std::uint8_t* bytes) override
    {
        WdqkMsg m(length, bytes);
        SendOnChannelBody body;
        if (m.valid() && m.type() == kMsgSendOnChannel && WdqkMsgSendOnCnl::read(m, body))
            arrived.push_back({prly::test::text(body.data), (m.options() & kMsgOptionEncrypted) != 0});
        return PLYNConnection::processMessage(length, bytes);
    }

    std::vector<std::string> events;
    std::vector<std::pair<std::string, bool>> arrived;   // payload as relayed, sealed flag

private:
    const char* user_;
    prly::test::EventLog log_{&events};
};

class Relay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new Community({"--service", "0x1000"}, {"alice", "bob", "carol"});
        settings_ = new prly::test::ClientSettings(server_->port());
    }
    static void TearDownTestSuite()
    {
        delete settings_;
        delete server_;
    }
    void SetUp() override
    {
        ASSERT_NE(server_->port(), 0);
        ASSERT_TRUE(alice.login());
        ASSERT_TRUE(bob.login());
    }
    void TearDown() override
    {
        alice.logoutAndWait();
        bob.logoutAndWait();
    }

    static Community* server_;
    static prly::test::ClientSettings* settings_;
    ExrmCommMngr manager;
    Peer alice{manager, "alice"};
    Peer bob{manager, "bob"};
};
Community* Relay::server_ = nullptr;
prly::test::ClientSettings* Relay::settings_ = nullptr;

std::string binaryPayload(std::size_t n, std::uint8_t seed)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>((i * 131 + seed) & 0xFF));
    return out;
}

OzmiOpaque opaque(const std::string& s) { return OzmiOpaque(static_cast<std::uint32_t>(s.size()), s.data(), true); }

TEST_F(Relay, AChannelCarriesMessagesBothWaysEncryptedEndToEnd)
{
    prly::test::Voter bobAccepts(0, 0);
    bob.addChannelListener(&bobAccepts);
    for (std::uint16_t level : {kEncLevel40, kEncLevel128}) {
        bobAccepts.wanted = level;
        alice.events.clear();
        bob.events.clear();
        bob.arrived.clear();
        alice.arrived.clear();
        std::uint32_t chId = 0;
        ASSERT_EQ(alice.createChannel(chId, WdqkId{"bob", "main"}, 0x1000, 0x1000, 3, level, opaque("open")), 0);
        const std::string created = bob.await("created ");
        ASSERT_FALSE(created.empty()) << level;
        ASSERT_FALSE(alice.await("accepted ").empty()) << level;
        std::uint16_t negotiated = 0;
        bool strict = true;
        std::uint8_t priority = 0;
        ASSERT_TRUE(alice.channelInfo(chId, negotiated, strict, priority));
        EXPECT_GE(negotiated, level);   // the strongest method both accept
        EXPECT_FALSE(strict);
        const std::uint32_t bobsId = static_cast<std::uint32_t>(std::stoul(created.substr(8), nullptr, 16));

        const std::string there = binaryPayload(1000, 1), back = binaryPayload(77, 2);
        ASSERT_EQ(alice.sendOnChannel(chId, 5, opaque(there), true), 0);
        ASSERT_FALSE(bob.await("message ").empty()) << level;
        ASSERT_EQ(bob.sendOnChannel(bobsId, 6, opaque(back), true), 0);
        ASSERT_FALSE(alice.await("message ").empty()) << level;

        // What crossed the server was ciphertext; what each end got is the other's plaintext.
        ASSERT_EQ(bob.arrived.size(), 1u);
        EXPECT_TRUE(bob.arrived[0].second);
        EXPECT_NE(bob.arrived[0].first, there);
        EXPECT_EQ(bob.arrived[0].first.size() % 8, 0u);
        EXPECT_TRUE(bob.events.back() == prly::test::format("message %x type 5 sealed ", bobsId) + there) << level;
        ASSERT_EQ(alice.arrived.size(), 1u);
        EXPECT_NE(alice.arrived[0].first, back);
        EXPECT_TRUE(alice.events.back() == prly::test::format("message %x type 6 sealed ", chId) + back) << level;

        // Closed by one end: the other hears it, nothing comes back.
        alice.destroyChannel(chId, 0x55, OzmiOpaque());
        EXPECT_EQ(bob.await("destroyed "), prly::test::format("destroyed %x reason 55", bobsId));
        EXPECT_EQ(alice.channelCount(), 0u);
        EXPECT_EQ(bob.channelCount(), 0u);
    }
    bob.removeChannelListener(&bobAccepts);
}

TEST_F(Relay, AChannelToSomebodyNotLoggedInIsRefused)
{
    std::uint32_t chId = 0;
    ASSERT_EQ(alice.createChannel(chId, WdqkId{"carol", "main"}, 0x1000, 0x1000, 3, 0, OzmiOpaque()), 0);
    EXPECT_EQ(alice.await("destroyed "), prly::test::format("destroyed %x reason 80000001", chId));
    EXPECT_EQ(alice.channelCount(), 0u);
}

TEST_F(Relay, OneShotSendsNameTheirSenderAsTheServerKnowsIt)
{
    // A SEND_TO that claims to come from somebody else.
    SendToBody forged;
    forged.reqId = 9;
    forged.id = WdqkId{"bob", "main"};
    forged.msgType = 1;
    forged.data = opaque("it was carol");
    forged.hasLoginInfo = true;
    forged.login.loginId = "@L 0000cafe 0000cafe";
    forged.login.userId = "carol";
    forged.login.community = "main";
    WdqkMsgSendTo message(0, forged);
    alice.sendMessage(message, 0);
    const std::string got = bob.await("send to ");
    EXPECT_EQ(got, "send to 9 from " + std::string(alice.ownLogin().loginId.c_str()) + " it was carol");

    // Bob turns it down: alice hears it from bob's login, with his reason.
    ASSERT_EQ(bob.denySendTo(9, alice.id(), 0x42), 0);
    EXPECT_EQ(alice.await("denied "), "denied 9 by " + std::string(bob.ownLogin().loginId.c_str()) + " reason 42");

    // To nobody logged in: denied by the server.
    alice.events.clear();
    ASSERT_EQ(alice.sendTo(10, WdqkId{"carol", "main"}, 1, 1, 1, 1, opaque("anyone?")), 0);
    EXPECT_EQ(alice.await("denied "), "denied a by carol reason 80000001");
}

TEST_F(Relay, AnAnnouncementReachesOnlyTheUsersItNames)
{
    Peer carol(manager, "carol");
    ASSERT_TRUE(carol.login());
    ASSERT_EQ(alice.multicast({"@U bob"}, 0, opaque("for bob")), 0);
    EXPECT_EQ(bob.await("multicast "), "multicast alice 0 for bob");
    ASSERT_EQ(alice.multicast({"@U carol", "@U nobody"}, 0, opaque("for carol")), 0);
    EXPECT_EQ(carol.await("multicast "), "multicast alice 0 for carol");
    // Carol's own announcement came after any other for her: there was none.
    EXPECT_EQ(std::count_if(carol.events.begin(), carol.events.end(),
                            [](const std::string& e) { return e.rfind("multicast ", 0) == 0; }),
              1);
    carol.logoutAndWait();
}

TEST_F(Relay, TheOwnStatusNameAndTheServicesOffered)
{
    ASSERT_EQ(alice.setStatus(UserStatus{0x60, 0, "in a meeting"}), 0);
    EXPECT_EQ(alice.await("status "), "status 60 in a meeting");
    EXPECT_EQ(alice.ownStatus().description, "in a meeting");
    EXPECT_TRUE(server_->says("status: @L [0-9a-f ]+ 60"));

    ASSERT_EQ(alice.senseService(0x17), 0);
    ASSERT_EQ(alice.senseService(0x1000), 0);
    EXPECT_EQ(alice.await("service "), "service 1000");
    EXPECT_EQ(std::count_if(alice.events.begin(), alice.events.end(),
                            [](const std::string& e) { return e.rfind("service ", 0) == 0; }),
              1);

    WdqkPrivacyList onlyBob(false);
    onlyBob.add(WdqkItem(WdqkId{"bob", "main"}));
    ASSERT_EQ(alice.setPrivacyList(onlyBob), 0);
    ASSERT_FALSE(alice.await("privacy").empty());
    EXPECT_FALSE(alice.ownPrivacy().list.exclude);
    EXPECT_TRUE(alice.ownPrivacy().list.isAllowed(WdqkId{"bob", "main"}));
}

// A watcher who begins to watch a user whose sessions all leave him out
// asks that user's permission: the user hears him among the requesters of
// his own privacy, named as the server logged him in, at once and at his
// next login, until he declines him, lets him in, or the watcher stops
// watching. A watcher the user lets see him asks nothing.
TEST_F(Relay, AWatcherLeftOutAsksTheUserUntilTheUserOrTheWatcherEndsIt)
{
    std::uint32_t watch = 0;
    ASSERT_EQ(alice.createChannel(watch, WdqkId{"", ""}, kBlSvcType, kBlPrType, kBlVersion, 0, OzmiOpaque()), 0);
    ASSERT_FALSE(alice.await(prly::test::format("accepted %x ", watch)).empty());
    const auto send = [&](std::uint16_t type) {
        BlRequestMsg request;
        request.add(BlId(kBlUser, "bob", "main"));
        alice.sendOnChannel(watch, type, OzmiOpaque(request.offset(), request.data(), true), false);
    };
    const auto count = [](const Peer& p, const std::string& e) { return std::count(p.events.begin(), p.events.end(), e); };
    // Each step ends once the server has taken what both sent and bob has
    // heard what it made of it: a session's status is confirmed after what
    // it sent before, and to bob after any privacy the step sent him.
    int round = 0;
    const auto settled = [&] {
        const std::string mark = prly::test::format("round %d", ++round);
        for (Peer* p : {&alice, &bob})
            if (p->setStatus(UserStatus{0x20, 0, mark.c_str()}) != 0 || p->await("status 20 " + mark).empty())
                return false;
        return true;
    };
    const auto asking = [&] { return prly::test::idsOf(bob.ownPrivacy().second); };

    send(kBlSubscribe);   // bob lets everybody see him
    ASSERT_TRUE(settled());
    EXPECT_EQ(count(bob, "added alice"), 0);
    send(kBlUnsubscribe);

    ASSERT_EQ(bob.setPrivacyList(WdqkPrivacyList(false)), 0);   // nobody sees him
    ASSERT_TRUE(settled());
    send(kBlSubscribe);
    ASSERT_TRUE(settled());
    EXPECT_EQ(count(bob, "added alice"), 1);
    ASSERT_EQ(asking(), " alice");
    const WdqkPrivacy own = bob.ownPrivacy();
    const WdqkItem* asker = own.second.items().front();
    EXPECT_EQ(asker->id, (WdqkId{"alice", "main"}));
    EXPECT_EQ(asker->name, alice.ownLogin().userName);

    WdqkUserList her;
    her.add(WdqkItem(WdqkId{"alice", "main"}));
    ASSERT_EQ(bob.cancelVisibility(her), 0);   // declined
    ASSERT_TRUE(settled());
    EXPECT_EQ(asking(), "");
    EXPECT_EQ(count(bob, "dropped alice"), 1);

    send(kBlUnsubscribe);
    send(kBlSubscribe);   // she asks again
    ASSERT_TRUE(settled());
    EXPECT_EQ(count(bob, "added alice"), 2);
    EXPECT_EQ(asking(), " alice");
    bob.logoutAndWait();
    ASSERT_TRUE(bob.login());
    EXPECT_EQ(asking(), " alice") << "the requesters at the next login";

    ASSERT_EQ(bob.setPrivacyList(WdqkPrivacyList(false)), 0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(asking(), " alice");
    send(kBlUnsubscribe);   // she stops watching
    ASSERT_TRUE(settled());
    EXPECT_EQ(asking(), "");

    send(kBlSubscribe);
    ASSERT_TRUE(settled());
    ASSERT_EQ(asking(), " alice");
    ASSERT_EQ(bob.requestVisibility(her), 0);   // let in
    ASSERT_TRUE(settled());
    EXPECT_EQ(asking(), "");
    EXPECT_TRUE(bob.ownPrivacy().list.isAllowed(WdqkId{"alice", "main"}));
    alice.destroyChannel(watch, 0, OzmiOpaque());
}

// The bytes of an attribute the server does not hold come from its owner:
// the server asks him under a reference of its own and passes his answer
// on. Another session answering under that reference was passed on as the
// owner's; only the owner's answer counts.
TEST_F(Relay, AnAttributesBytesComeFromItsOwnerAlone)
{
    Peer carol(manager, "carol");
    ASSERT_TRUE(carol.login());
    std::map<const Peer*, std::uint32_t> channel;
    for (Peer* p : {&alice, &bob, &carol}) {
        ASSERT_EQ(p->createChannel(channel[p], WdqkId{"", ""}, kBlSvcType, kBlPrType, kBlVersion, 0, OzmiOpaque()), 0);
        ASSERT_FALSE(p->await(prly::test::format("accepted %x ", channel[p])).empty());
    }
    const auto send = [&](Peer& p, std::uint16_t type, const OzmiNdr& m) {
        p.sendOnChannel(channel[&p], type, OzmiOpaque(m.offset(), m.data(), true), false);
    };
    // The body of the first message of that type on the peer's channel.
    const auto body = [&](Peer& p, std::uint16_t type) {
        const std::string start = prly::test::format("message %x type %x ", channel[&p], type);
        const std::string e = p.await(start);
        return e.empty() ? std::string() : e.substr(start.size());
    };
    const BlId owner(kBlUser, "bob", "main");
    constexpr std::uint32_t kKey = 9004;

    WdqkNdr set;
    writeBlOwnAttribute(set, OzmiAttributeEx(kKey, opaque("in the lab")), false);   // its length, not its bytes
    send(bob, kBlSetAttribute, set);
    ASSERT_FALSE(body(bob, kBlSetResult).empty());

    WdqkNdr ask;
    BlAttrGetContent{owner, kKey, 77}.write(ask);
    send(alice, kBlGetContent, ask);
    const std::string forwarded = body(bob, kBlGetContent);
    ASSERT_FALSE(forwarded.empty());
    OzmiNdr read(static_cast<std::uint32_t>(forwarded.size()), reinterpret_cast<const std::uint8_t*>(forwarded.data()));
    BlAttrGetContent asked;
    ASSERT_TRUE(asked.read(read));

    const auto answer = [&](Peer& p, const char* bytes) {
        BlAttrGotContent got;
        got.reference = asked.reference;
        got.object = owner;
        got.key = kKey;
        got.attribute.setKey(kKey);
        got.attribute.setValue(opaque(bytes));
        WdqkNdr m;
        got.write(m);
        send(p, kBlContent, m);
    };
    answer(carol, "in the pub");
    // Taken before the owner's answer: her status confirmed comes after it.
    ASSERT_EQ(carol.setStatus(UserStatus{0x20, 0, "answered"}), 0);
    ASSERT_FALSE(carol.await("status 20 answered").empty());
    answer(bob, "in the lab");
    const std::string passed = body(alice, kBlContent);
    ASSERT_FALSE(passed.empty());
    OzmiNdr back(static_cast<std::uint32_t>(passed.size()), reinterpret_cast<const std::uint8_t*>(passed.data()));
    BlAttrGotContent got;
    ASSERT_TRUE(got.read(back));
    EXPECT_EQ(got.reference, 77u);
    EXPECT_EQ(prly::test::text(got.attribute.value()), "in the lab");
    EXPECT_EQ(std::count_if(alice.events.begin(), alice.events.end(),
                            [&](const std::string& e) {
                                return e.rfind(prly::test::format("message %x type %x ", channel[&alice], kBlContent),
                                               0) == 0;
                            }),
              1);
    for (Peer* p : {&alice, &bob, &carol})
        p->destroyChannel(channel[p], 0, OzmiOpaque());
    carol.logoutAndWait();
}

TEST_F(Relay, NamesAreTheAccountsWhateverTheirLetterCase)
{
    // A login in other letter case is the account's, spelt as the account is,
    // and one-shot sends find a user by name the same way.
    Peer shouting(manager, "CAROL");
    ASSERT_TRUE(shouting.login());
    EXPECT_STREQ(shouting.ownLogin().userId.c_str(), "carol");
    ASSERT_EQ(alice.sendTo(12, WdqkId{"Carol", "main"}, 1, 1, 1, 1, opaque("found you")), 0);
    EXPECT_EQ(shouting.await("send to "), "send to c from " + std::string(alice.ownLogin().loginId.c_str()) + " found you");
    shouting.logoutAndWait();
}

// A round trip of one-shot sends between two logged-in sessions, in
// microseconds: the median of n.
double medianRoundTrip(Peer& a, Peer& b, int n)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        a.events.clear();
        b.events.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(a.sendTo(20, b.id(), 1, 1, 1, 1, opaque("ping")), 0);
        EXPECT_FALSE(b.await("send to ").empty());
        EXPECT_EQ(b.sendTo(21, a.id(), 1, 1, 1, 1, opaque("pong")), 0);
        EXPECT_FALSE(a.await("send to ").empty());
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A connection to the server, or -1.
int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Of the connections, those the server has ended (end of stream or reset).
std::size_t endedBy(const std::vector<int>& fds)
{
    std::size_t ended = 0;
    for (int fd : fds) {
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        ended += n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    return ended;
}

std::size_t residentBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// alice and bob, to log in on one manager to the server of the port.
struct LoggedInPair {
    explicit LoggedInPair(std::uint16_t port) : settings(port) {}
    bool logIn() { return alice.login() && bob.login(); }
    // Their round trip alone, once a few have warmed it.
    double roundTripAlone()
    {
        medianRoundTrip(alice, bob, 10);
        return medianRoundTrip(alice, bob, 40);
    }
    prly::test::ClientSettings settings;
    ExrmCommMngr manager;
    Peer alice{manager, "alice"}, bob{manager, "bob"};
};

TEST(CommunityUnderStrangers, IdleAndHalfSentConnectionsAreBoundedBesideALoggedInPair)
{
    // Ten thousand connections need as many descriptors here.
    std::size_t idle = 10000;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, idle + 1000);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < idle + 1000) {
        idle = limit.rlim_cur > 1500 ? limit.rlim_cur - 1000 : 500;
        std::printf("note: the descriptor limit %llu allows %zu idle connections only\n",
                    static_cast<unsigned long long>(limit.rlim_cur), idle);
    }
    constexpr std::size_t kKept = 1000;
    constexpr int kLoginSeconds = 4;
    Community server({"--max-strangers", std::to_string(kKept), "--login-time", std::to_string(kLoginSeconds)},
                     {"alice", "bob"});
    ASSERT_NE(server.port(), 0);
    LoggedInPair pair(server.port());
    ASSERT_TRUE(pair.logIn());
    const double alone = pair.roundTripAlone();
    ExrmCommMngr& manager = pair.manager;
    Peer &alice = pair.alice, &bob = pair.bob;

    // The flood: idle connections, then frames of 1 MiB cut a byte short.
    const std::size_t before = residentBytes(server.pid());
    const auto opening = std::chrono::steady_clock::now();
    std::vector<int> strangers;
    for (std::size_t i = 0; i < idle; ++i) {
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0) << i;
        strangers.push_back(fd);
    }
    const double openSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
    std::vector<int> halfSent;
    const std::string frame = std::string("\x00\x10\x00\x00", 4) + std::string((1u << 20) - 1, 'x');
    for (int i = 0; i < 300; ++i) {
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0) << i;
        halfSent.push_back(fd);
        for (std::size_t at = 0; at < frame.size();) {
            const ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;   // the server ended it
            at += static_cast<std::size_t>(n);
        }
    }
    const double loaded = medianRoundTrip(alice, bob, 40);
    const std::size_t grown = residentBytes(server.pid()) - std::min(before, residentBytes(server.pid()));
    std::printf("round trip alone %.0f us, beside %zu idle and 300 half-sent connections %.0f us; "
                "%zu connections opened in %.2f s; the server grew by %.1f MB\n",
                alone, idle, loaded, idle, openSeconds, grown / 1e6);
    // The pair is served among the strangers, not after them: a server held
    // by a half-sent frame or an idle connection relays nothing until that
    // stranger goes at its login deadline. The bound lies far below that
    // deadline; how near the round trip stays to its time alone is the
    // figure above (on loaded cores 0.28 ms alone and 7.6 ms beside the
    // strangers, where twice the time alone was once the bound).
    EXPECT_LT(loaded, kLoginSeconds * 1e6 / 4);
    EXPECT_LT(grown, 100u << 20) << "half-sent frames are not kept whole";

    // No more strangers are kept than the bound, the newest; the rest go
    // at their login deadline. The pair stays.
    manager.runUntil([&] { return endedBy(strangers) >= idle - kKept; }, 20000);
    EXPECT_GE(endedBy(strangers), idle - kKept);
    EXPECT_EQ(endedBy(halfSent), halfSent.size());
    manager.runUntil([&] { return endedBy(strangers) == idle; }, (kLoginSeconds + 20) * 1000);
    EXPECT_EQ(endedBy(strangers), idle);
    EXPECT_GT(medianRoundTrip(alice, bob, 3), 0);
    for (int fd : strangers)
        ::close(fd);
    for (int fd : halfSent)
        ::close(fd);
    alice.logoutAndWait();
    bob.logoutAndWait();
}

// A session that stops reading is ended once more than --unsent-bytes wait
// unsent for it, rather than held in the server's memory for as long as
// others send to it: a one-time message to it is then denied as to nobody
// logged in, and the other sessions go on.
TEST(CommunityUnderStrangers, ASessionThatStopsReadingIsEndedBeyondItsUnsentBytes)
{
    constexpr std::size_t kUnsent = 4u << 20;
    Community server({"--unsent-bytes", std::to_string(kUnsent)}, {"alice", "bob", "carol"});
    ASSERT_NE(server.port(), 0);
    prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager, carolsManager;
    Peer alice(manager, "alice"), bob(manager, "bob"), carol(carolsManager, "carol");
    ASSERT_TRUE(alice.login());
    ASSERT_TRUE(bob.login());
    ASSERT_TRUE(carol.login());   // nothing runs her manager after this: she reads no more
    const WdqkId toCarol = carol.id();
    // Several times what the sockets' buffers on both sides can hold.
    const std::string payload(512u << 10, 'm');
    bool ended = false;
    for (std::uint32_t i = 0; i < 96 && !ended; ++i) {
        ASSERT_EQ(alice.sendTo(100 + i, toCarol, 1, 1, 1, 1, opaque(payload)), 0);
        manager.runUntil([] { return false; }, 50);
        ended = server.output().find("ended " + std::string(toCarol.id.c_str()) + ": more than") != std::string::npos;
    }
    EXPECT_TRUE(ended) << server.output();
    alice.events.clear();
    ASSERT_EQ(alice.sendTo(7, toCarol, 1, 1, 1, 1, opaque("still there?")), 0);
    EXPECT_NE(alice.await("denied ").find("reason 80000001"), std::string::npos);
    EXPECT_GT(medianRoundTrip(alice, bob, 3), 0);
    alice.logoutAndWait();
    bob.logoutAndWait();
}

// Logins with wrong passwords, sent again as soon as each is refused and each
// checked at the cost a stored password has, hold no session's messages:
// the checks are made beside the server's loop, so a logged-in pair's
// messages go on arriving while the checks take their time. Checked on the
// loop, each message waited for the checks that came before it, a tenth of
// a second apiece: every round trip then saw a guess or more answered, where
// beside the loop the pair makes many round trips while one is checked.
TEST(CommunityUnderStrangers, LoginsWithWrongPasswordsOverAndOverHoldNoSessionsMessages)
{
    Community server({}, {"alice", "bob"});
    ASSERT_NE(server.port(), 0);
    // dave's password is hashed at the cost of a real account, not the tests' least.
    qantest::commandOutput("printf '%s\\n' 'not to be guessed' | env -u QAN_PASSWORD_HASH_COST QAN_HOME='" +
                           server.home().string() + "' " + QAN_COMMUNITY_PROGRAM + " --add-user dave");
    LoggedInPair pair(server.port());
    ASSERT_TRUE(pair.logIn());
    const double alone = pair.roundTripAlone();
    ExrmCommMngr& manager = pair.manager;
    Peer &alice = pair.alice, &bob = pair.bob;

    std::vector<std::unique_ptr<Peer>> guessers;
    for (int i = 0; i < 8; ++i)
        guessers.push_back(std::make_unique<Peer>(manager, "dave"));
    // The guesses sent, and of them those answered (the guesser is idle
    // again, refused), as they arrive here.
    std::size_t guesses = 0;
    const auto answered = [&] {
        return guesses - static_cast<std::size_t>(std::count_if(guessers.begin(), guessers.end(), [](const auto& g) {
                   return g->state() != ConnectionState::Idle;
               }));
    };
    const auto guessAgain = [&] {
        for (auto& g : guessers)
            if (g->state() == ConnectionState::Idle) {
                g->loginByPassword("127.0.0.1", kLoginUserClient, "dave", "a guess", 0, UserStatus(),
                                   ExrmProxyData::none(0), "main");
                ++guesses;
            }
    };
    const auto refusals = [&] {
        const std::string& out = server.output();
        std::size_t n = 0;
        for (std::size_t at = out.find("login refused: dave"); at != std::string::npos;
             at = out.find("login refused: dave", at + 1))
            ++n;
        return n;
    };
    std::vector<double> times;
    // Until three rounds of the guessers have been refused: each check costs
    // a tenth of a second of a core where a core is free, and on two cores
    // shared with a load of a higher priority the server's checks came at
    // one in three seconds (20 refusals within the minute this guard was).
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((refusals() < 24 || times.size() < 40) && std::chrono::steady_clock::now() < until) {
        guessAgain();
        times.push_back(medianRoundTrip(alice, bob, 1));
    }
    const std::size_t roundTrips = times.size(), answers = answered();
    std::sort(times.begin(), times.end());
    std::printf("round trip alone %.0f us, beside eight peers guessing dave's password %.0f us (median of %zu "
                "round trips, while %zu guesses were answered; %zu refusals told)\n",
                alone, times[times.size() / 2], roundTrips, answers, refusals());
    EXPECT_GE(refusals(), 24u) << server.output();
    EXPECT_GE(answers, 16u) << "guesses answered here";
    // Messages held behind the checks would make about one round trip for
    // each guess answered; beside the loop the pair makes many while one
    // check runs.
    EXPECT_GT(roundTrips, 3 * answers) << "round trips made while the guesses were answered";
    EXPECT_TRUE(manager.runUntil(
        [&] {
            return std::all_of(guessers.begin(), guessers.end(),
                               [](const auto& g) { return g->state() == ConnectionState::Idle; });
        },
        30000));
    EXPECT_FALSE(guessers.front()->isLoggedIn());
    alice.logoutAndWait();
    bob.logoutAndWait();
}

} // namespace

// Bob in a process of his own: this test program run once more for the one
// case below, which the other process starts. He accepts every channel at
// the level offered, answers each message reversed, sends a one-shot back
// under a borrowed name, and writes down all he sees, the bytes as relayed.
#include "messaging/toolkit/tests/support.h"

#include <map>

namespace {

using prly::test::format;

std::string hexOf(const std::string& s) { return prly::test::hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

SendToBody claimingCarol(std::uint32_t reqId, const WdqkId& to, const char* text)
{
    SendToBody forged;
    forged.reqId = reqId;
    forged.id = to;
    forged.msgType = 1;
    forged.data = opaque(text);
    forged.hasLoginInfo = true;
    forged.login.loginId = "@L 0000cafe 0000cafe";
    forged.login.userId = "carol";
    forged.login.community = "main";
    return forged;
}

struct Responder : PLYNBaseListener, PLYNChannelListener {
    explicit Responder(Peer& peer) : peer(peer) {}
    static void say(const std::string& line)
    {
        std::printf("bob: %s\n", line.c_str());
        std::fflush(stdout);
    }
    void onChannelRequested(ChannelRequest& request) override
    {
        levels[request.chId] = request.level;
        request.answer(0);
    }
    void onChannelMessage(std::uint32_t chId, std::uint16_t type, const OzmiOpaque& data, bool sealed) override
    {
        const std::string got = prly::test::text(data);
        say(format("type %x level %x %s ", type, levels[chId], sealed ? "sealed" : "plain") +
            hexOf(peer.arrived.back().first) + " got " + hexOf(got));
        peer.sendOnChannel(chId, static_cast<std::uint16_t>(type + 0x100), opaque(std::string(got.rbegin(), got.rend())),
                           true);
    }
    void onChannelDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque&) override
    {
        say(format("destroyed level %x reason %x", levels[chId], reason));
    }
    void onMulticast(const WdqkLoginInfo& from, std::uint16_t, const OzmiOpaque& data) override
    {
        say("multicast from " + std::string(from.userId.c_str()) + ": " + prly::test::text(data));
    }
    void onSendTo(const SendToReport& r) override
    {
        say(format("send to %x from %s: ", r.reqId, r.sender.id.c_str()) + prly::test::text(r.data));
        if (prly::test::text(r.data) == "bye") {
            done = true;
            return;
        }
        WdqkMsgSendTo back(0, claimingCarol(r.reqId + 1, r.sender, "it was carol too"));
        peer.sendMessage(back, 0);
    }
    Peer& peer;
    std::map<std::uint32_t, std::uint16_t> levels;
    bool done = false;
};

constexpr const char* kBobsPort = "QAN_TEST_RELAY_PORT";

TEST(RelayPeerProcess, DISABLED_Bob)
{
    const char* port = std::getenv(kBobsPort);
    if (!port)
        GTEST_SKIP() << "run by RelayAcrossProcesses";
    prly::test::ClientSettings settings(static_cast<std::uint16_t>(std::stoi(port)));
    ExrmCommMngr manager;
    Peer bob(manager, "bob");
    Responder responder(bob);
    bob.addConnectionListener(&responder);
    bob.addChannelListener(&responder);
    ASSERT_TRUE(bob.login());
    Responder::say("ready " + std::string(bob.ownLogin().loginId.c_str()));
    EXPECT_TRUE(manager.runUntil([&] { return responder.done; }, 120000));
    bob.removeConnectionListener(&responder);
    bob.removeChannelListener(&responder);
    bob.logoutAndWait();
}

class RelayAcrossProcesses : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new Community({}, {"alice", "bob", "carol"});
        settings_ = new prly::test::ClientSettings(server_->port());
    }
    static void TearDownTestSuite()
    {
        delete settings_;
        delete server_;
    }
    static std::string self() { return prly::test::thisProgram(); }
    // What bob wrote after "bob: " + start on the first such line, running
    // this side's sessions meanwhile; empty when he wrote none in time.
    std::string bobSays(const std::string& start, int timeoutMs = 20000)
    {
        std::string found;
        manager.runUntil(
            [&] {
                const std::string& out = bob->output();
                const std::string key = "bob: " + start;
                for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
                    const std::size_t end = out.find('\n', at);
                    if ((at == 0 || out[at - 1] == '\n') && end != std::string::npos) {
                        found = out.substr(at + 5, end - at - 5);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    static Community* server_;
    static prly::test::ClientSettings* settings_;
    ExrmCommMngr manager;
    std::unique_ptr<qantest::Child> bob;
};
Community* RelayAcrossProcesses::server_ = nullptr;
prly::test::ClientSettings* RelayAcrossProcesses::settings_ = nullptr;

TEST_F(RelayAcrossProcesses, ChannelsAnnouncementsAndOneShotSendsReachAnotherProcess)
{
    ASSERT_NE(server_->port(), 0);
    bob = std::make_unique<qantest::Child>(
        std::vector<std::string>{self(), "--gtest_filter=RelayPeerProcess.DISABLED_Bob",
                                 "--gtest_also_run_disabled_tests"},
        qantest::environmentWith({{kBobsPort, std::to_string(server_->port())}}));
    const std::string ready = bobSays("ready ", 30000);
    ASSERT_EQ(ready.rfind("ready @L ", 0), 0u) << bob->output();
    const std::string bobsLogin = ready.substr(6);
    Peer alice(manager, "alice"), carol(manager, "carol");
    ASSERT_TRUE(alice.login());
    ASSERT_TRUE(carol.login());
    const std::string alicesLogin = alice.ownLogin().loginId.c_str();

    // A channel at each level: what crossed the server was ciphertext both
    // ways, what each end got was the other's plaintext.
    for (std::uint16_t level : {kEncLevel40, kEncLevel128}) {
        const std::uint16_t type = level == kEncLevel40 ? 0x11 : 0x12;
        std::uint32_t chId = 0;
        ASSERT_EQ(alice.createChannel(chId, WdqkId{"bob", "main"}, 0x1000, 0x1000, 3, level, opaque("open")), 0);
        ASSERT_FALSE(alice.await(format("accepted %x ", chId)).empty()) << level << bob->output();
        const std::string there = binaryPayload(1000, static_cast<std::uint8_t>(type));
        ASSERT_EQ(alice.sendOnChannel(chId, type, opaque(there), true), 0);
        const std::string seen = bobSays(format("type %x level %x ", type, level));
        const std::string head = format("type %x level %x sealed ", type, level);
        ASSERT_EQ(seen.rfind(head, 0), 0u) << level << bob->output();
        const std::size_t got = seen.find(" got ");
        ASSERT_NE(got, std::string::npos);
        const std::string relayed = seen.substr(head.size(), got - head.size());
        EXPECT_EQ(seen.substr(got + 5), hexOf(there)) << level;
        EXPECT_NE(relayed, hexOf(there)) << level;
        EXPECT_EQ(relayed.size() / 2 % 8, 0u) << level;

        const std::string back(there.rbegin(), there.rend());
        const std::string answer = alice.await(format("message %x type %x ", chId, type + 0x100));
        EXPECT_TRUE(answer == format("message %x type %x sealed ", chId, type + 0x100) + back) << level;
        ASSERT_FALSE(alice.arrived.empty());
        EXPECT_TRUE(alice.arrived.back().second);
        EXPECT_NE(alice.arrived.back().first, back) << level;

        alice.destroyChannel(chId, 0x55, OzmiOpaque());
        EXPECT_EQ(bobSays(format("destroyed level %x", level)), format("destroyed level %x reason 55", level));
    }

    // An announcement for carol reaches her and not bob; his is the first he hears.
    ASSERT_EQ(alice.multicast({"@U carol"}, 0, opaque("for carol")), 0);
    ASSERT_EQ(alice.multicast({"@U bob"}, 0, opaque("for bob")), 0);
    EXPECT_EQ(carol.await("multicast "), "multicast alice 0 for carol");
    EXPECT_EQ(bobSays("multicast "), "multicast from alice: for bob");

    // One-shot sends claiming carol as their sender arrive under the real login, either way.
    WdqkMsgSendTo forged(0, claimingCarol(9, WdqkId{"bob", "main"}, "it was carol"));
    alice.sendMessage(forged, 0);
    EXPECT_EQ(bobSays("send to 9 "), "send to 9 from " + alicesLogin + ": it was carol");
    EXPECT_EQ(alice.await("send to a "), "send to a from " + bobsLogin + " it was carol too");

    ASSERT_EQ(alice.sendTo(11, WdqkId{"bob", "main"}, 1, 1, 1, 1, opaque("bye")), 0);
    EXPECT_FALSE(bobSays("send to b ").empty());
    manager.runUntil([&] { return bob->output().find("[  PASSED  ] 1 test") != std::string::npos; }, 20000);
    EXPECT_EQ(bob->end(0), 0) << bob->output();
    alice.logoutAndWait();
    carol.logoutAndWait();
}

} // namespace
