// Sessions of several users through the community server stand-in: channels
// relayed end to end at both encryption levels, a channel to nobody, one-shot
// sends and their denials under the sender's real login, announcements to
// the users named, the own status and the services the server offers.

#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/session.h"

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

} // namespace
