// A logged-in connection's channels and session messages, with a recorder in
// place of the transport: the vote on an incoming channel, what goes out on
// channels, the strict channel, the privacy list's differences, multicasts
// and the listener lists of the shared connection.

#include "messaging/toolkit/tests/session.h"

#include <gtest/gtest.h>

namespace {

using namespace prly;
using prly::test::Recorded;
using prly::test::Wired;

// CREATE_CHANNEL as the server passes it on: from "@L c1 c2", offering a level.
struct Offer {
    EncChannel creator;
    std::vector<std::uint8_t> bytes;
};

Offer incomingChannel(std::uint32_t chId, std::uint16_t level, std::uint8_t priority = 7)
{
    Offer o;
    o.creator.creatorId = "@L c1 c2";
    o.creator.acceptorId = prly::test::kOwnLoginId;
    o.creator.enc.level = level;
    EXPECT_EQ(EncMngr::instance().prepareOffer(o.creator), 0);
    CreateChannelBody body;
    body.newChId = chId;
    body.peer = WdqkId{"@L c1 c2", "main"};
    body.svcType = 0x1000;
    body.prType = 0x1000;
    body.prVersion = 3;
    body.data = OzmiOpaque(5, "hello", true);
    body.hasLoginInfo = true;
    body.login.loginId = "@L c1 c2";
    body.login.userId = "carol";
    body.encryption = &o.creator.enc;
    body.priority = priority;
    o.bytes = prly::test::bytesOf(WdqkMsgCreateCnl(0, body));
    return o;
}

constexpr std::int32_t kRefuse = static_cast<std::int32_t>(0x80000005u);
constexpr std::int32_t kSilent = INT32_MIN;

TEST(SessionChannels, TheVoteOnAnIncomingChannel)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> votes;   // one listener per vote; INT32_MIN: writes nothing
        std::uint16_t offered;
        std::uint16_t wanted;
        std::uint16_t sent;          // type of what goes back (0: nothing)
        std::uint32_t reason;        // DESTROY_CHANNEL's reason
        bool continues;              // REDIRECT_CHANNEL's flag
        std::uint16_t redirectLevel; // REDIRECT_CHANNEL's level
        bool stays;                  // the channel is still in the table
        int listenersCalled;
    } cases[] = {
        {"no listener", {}, 0, 0, kMsgDestroyChannel, 0x8000000Bu, false, 0, false, 0},
        {"a listener that does not vote", {kSilent}, 0, 0, kMsgDestroyChannel, 0x8000000Bu, false, 0, false, 1},
        {"accept", {0}, 0, 0, kMsgAcceptChannel, 0, false, 0, true, 1},
        {"the first accept ends the round", {0, kRefuse}, 0, 0, kMsgAcceptChannel, 0, false, 0, true, 1},
        {"the last vote counts", {kRefuse, 0}, 0, 0, kMsgAcceptChannel, 0, false, 0,
         true, 2},
        {"refused", {kRefuse}, 0, 0, kMsgDestroyChannel, 0x80000005u, false, 0, false, 1},
        {"answered later", {1}, 0, 0, 0, 0, false, 0, true, 1},
        {"redirect", {35}, 0, 0, kMsgRedirectChannel, 0, false, 0, false, 1},
        {"redirect at a weaker level than offered", {43}, 0x2000, 0x9000, kMsgDestroyChannel, 0x80000021u, false, 0,
         false, 1},
        {"redirect at the level offered, strict", {43}, 0x1000, 0x9000, kMsgRedirectChannel, 0, true, 0x9000, false, 1},
        {"redirect of a plain channel at a level", {43}, 0, 0x1000, kMsgDestroyChannel, 0x80000021u, false, 0, false, 1},
    };
    for (const Case& c : cases) {
        ExrmCommMngr manager;
        Wired session(manager);
        std::vector<std::unique_ptr<prly::test::Voter>> voters;
        for (std::int32_t vote : c.votes) {
            voters.push_back(std::make_unique<prly::test::Voter>(vote, c.wanted));
            session.addChannelListener(voters.back().get());
        }
        session.listenToChannels();
        const Offer offer = incomingChannel(41, c.offered);
        ASSERT_TRUE(session.receive(offer.bytes)) << c.what;
        int called = 0;
        for (const auto& v : voters)
            called += v->asked;
        EXPECT_EQ(called, c.listenersCalled) << c.what;
        EXPECT_EQ(session.channelCount(), c.stays ? 1u : 0u) << c.what;
        if (c.sent == 0) {
            EXPECT_TRUE(session.sent().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(session.sent().size(), 1u) << c.what;
        Recorded& out = session.sent()[0];
        WdqkMsg m = out.message();
        EXPECT_EQ(m.type(), c.sent) << c.what;
        EXPECT_EQ(m.chId(), 41u) << c.what;
        EXPECT_EQ(out.priority, 7) << c.what;   // the channel's own
        if (c.sent == kMsgDestroyChannel) {
            DestroyChannelBody b;
            ASSERT_TRUE(WdqkMsgDestroyCnl::read(m, b)) << c.what;
            EXPECT_EQ(b.reason, c.reason) << c.what;
        }
        if (c.sent == kMsgRedirectChannel) {
            m.toBody();
            WdqkId to;
            OzmiOpaque data;
            std::uint16_t level = 0xFFFF;
            ASSERT_TRUE(to.unmarshal(m) && data.unmarshal(m) && m.getShort(level, true)) << c.what;
            EXPECT_EQ(to.id, "@L c1 c2") << c.what;
            EXPECT_EQ(level, c.redirectLevel) << c.what;
            RedirectChannelBody b;
            ASSERT_TRUE(WdqkMsgRedirectCnl::read(m, b)) << c.what;
            EXPECT_EQ(b.continues, c.continues) << c.what;
        }
        if (c.sent == kMsgAcceptChannel) {
            EXPECT_EQ(session.events, std::vector<std::string>{"created 29 priority 7"}) << c.what;
        }
    }
}

TEST(SessionChannels, WhatGoesOutOnChannels)
{
    ExrmCommMngr manager;
    Wired session(manager);
    session.listenToChannels();
    // Three channels of ours, accepted at the priorities 3, 7 and 3.
    std::uint32_t ids[3] = {};
    const std::uint8_t priorities[3] = {3, 7, 3};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(session.createChannel(ids[i], WdqkId{"bob", "main"}, 0x1000, 0x1000, 3, 0, OzmiOpaque()), 0);
        AcceptChannelBody accept;
        accept.priority = priorities[i];
        accept.hasLoginInfo = true;
        accept.login.loginId = "@L b1 b2";
        ASSERT_TRUE(session.receive(prly::test::bytesOf(WdqkMsgAcceptCnl(ids[i], accept))));
    }
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[2], 3u);
    EXPECT_EQ(session.events.size(), 3u);
    session.sent().clear();

    ASSERT_EQ(session.multiSendOnChannels({ids[0], ids[1], ids[2], 99}, 5, OzmiOpaque(2, "hi", true), false), 0);
    ASSERT_EQ(session.sent().size(), 2u);
    MultiSendBody first, second;
    WdqkMsg m0 = session.sent()[0].message(), m1 = session.sent()[1].message();
    ASSERT_TRUE(WdqkMsgMultiSendOnCnls::read(m0, first));
    ASSERT_TRUE(WdqkMsgMultiSendOnCnls::read(m1, second));
    EXPECT_EQ(session.sent()[0].priority, 3);
    EXPECT_EQ(first.channels.count(), 2u);
    EXPECT_EQ(first.channels.get(0), ids[2]);   // from the last id to the first
    EXPECT_EQ(session.sent()[1].priority, 7);
    EXPECT_EQ(second.channels.count(), 1u);
    session.sent().clear();

    // The master channel and unknown channels take nothing.
    for (std::uint32_t bad : {session.masterId(), 99u})
        EXPECT_EQ(static_cast<std::uint32_t>(session.sendOnChannel(bad, 1, OzmiOpaque(1, "x", true), false)),
                  0x80000001u)
            << bad;
    // A channel without a level asked to encrypt now does; one with a level is left alone.
    EXPECT_EQ(session.requestChannelEncryption(99, 0x1000), 0);
    EXPECT_TRUE(session.sent().empty());
    ASSERT_EQ(session.requestChannelEncryption(ids[1], 0x1000), 0);
    ASSERT_EQ(session.sent().size(), 1u);
    EXPECT_EQ(session.sent()[0].message().type(), kMsgEncryptChannelRequest);
    EXPECT_EQ(session.sent()[0].priority, 7);
    std::uint16_t level = 0;
    bool strict = false;
    std::uint8_t priority = 0;
    ASSERT_TRUE(session.channelInfo(ids[1], level, strict, priority));
    EXPECT_EQ(level, 0x1000);
    EXPECT_EQ(priority, 7);
    session.sent().clear();
    EXPECT_EQ(session.requestChannelEncryption(ids[1], 0x2000), 0);
    EXPECT_TRUE(session.sent().empty());

    // The peer closing a channel: reported, nothing sent back; an unknown one ignored.
    DestroyChannelBody closed;
    closed.reason = 0x1234;
    session.events.clear();
    ASSERT_TRUE(session.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(ids[0], closed))));
    ASSERT_TRUE(session.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(77, closed))));
    EXPECT_EQ(session.events, std::vector<std::string>{"destroyed 1 reason 1234"});
    EXPECT_TRUE(session.sent().empty());
    EXPECT_EQ(session.channelCount(), 2u);

    // Closing our own: DESTROY_CHANNEL at its priority; an unknown one at 15.
    session.destroyChannel(ids[2], 0, OzmiOpaque());
    session.destroyChannel(55, 0, OzmiOpaque());
    ASSERT_EQ(session.sent().size(), 2u);
    EXPECT_EQ(session.sent()[0].priority, 3);
    EXPECT_EQ(session.sent()[1].priority, 15);
    EXPECT_EQ(session.channelCount(), 1u);

    // A key-source channel that is not there, and a login-info block the login type does not allow.
    std::uint32_t chId = 0;
    EXPECT_EQ(static_cast<std::uint32_t>(
                  session.createChannel(chId, WdqkId{"bob", "main"}, 1, 1, 1, 0, OzmiOpaque(), 1234)),
              0x80000020u);
    const WdqkLoginInfo own = session.ownLogin();
    EXPECT_EQ(static_cast<std::uint32_t>(session.createChannel(chId, WdqkId{"bob", "main"}, 1, 1, 1, 0, OzmiOpaque(),
                                                               0, OzmiOpaque(), &own)),
              0x80000001u);
    // A name change needs the login type's bit 0x800.
    EXPECT_EQ(static_cast<std::uint32_t>(session.setUserName("Alice")), 0x80000001u);
}

TEST(SessionChannels, AStrictChannelTakesOnlyWhatItsCipherSealed)
{
    ExrmCommMngr manager;
    Wired session(manager);
    // Offered at 0x2000 strict by the peer, accepted here.
    prly::test::Voter voter(0, 0x2000);
    session.addChannelListener(&voter);
    session.listenToChannels();
    Offer offer = incomingChannel(8, kEncLevel128 | kEncLevelStrict);
    ASSERT_TRUE(session.receive(offer.bytes));
    ASSERT_EQ(session.sent().size(), 1u);
    AcceptChannelBody accepted;
    WdqkMsg answer = session.sent()[0].message();
    ASSERT_TRUE(WdqkMsgAcceptCnl::read(answer, accepted));
    offer.creator.enc.level = accepted.received.level;
    offer.creator.enc.received = std::move(accepted.received.received);
    std::uint16_t answered = accepted.received.level;
    ASSERT_EQ(EncMngr::instance().completeNegotiation(answered, offer.creator), 0);
    std::uint16_t level = 0;
    bool strict = false;
    std::uint8_t priority = 0;
    ASSERT_TRUE(session.channelInfo(8, level, strict, priority));
    EXPECT_EQ(level, kEncLevel128);
    EXPECT_TRUE(strict);
    session.events.clear();

    auto onChannel = [&](const char* text, bool seal) {
        SendOnChannelBody body;
        body.msgType = 9;
        body.data = OzmiOpaque(static_cast<std::uint32_t>(std::strlen(text)), text, true);
        if (seal) {
            EXPECT_EQ(EncMngr::instance().encrypt(body.data, offer.creator, body.data), 0);
        }
        return prly::test::bytesOf(WdqkMsgSendOnCnl(8, body, seal ? kMsgOptionEncrypted : 0));
    };
    ASSERT_TRUE(session.receive(onChannel("injected", false)));
    ASSERT_TRUE(session.receive(onChannel("sealed", true)));
    MultiSendBody several;
    several.channels.add(8);
    several.channels.add(123);   // no such channel: reported all the same
    several.msgType = 9;
    several.data = OzmiOpaque(4, "many", true);
    ASSERT_TRUE(session.receive(prly::test::bytesOf(WdqkMsgMultiSendOnCnls(0, several))));
    EXPECT_EQ(session.events, (std::vector<std::string>{"message 8 type 9 sealed sealed", "message 7b type 9 many"}));

    // What goes out on it is sealed even when not asked.
    session.sent().clear();
    ASSERT_EQ(session.sendOnChannel(8, 9, OzmiOpaque(5, "reply", true), false), 0);
    ASSERT_EQ(session.sent().size(), 1u);
    WdqkMsg out = session.sent()[0].message();
    EXPECT_EQ(out.options() & kMsgOptionEncrypted, kMsgOptionEncrypted);
    SendOnChannelBody sent;
    ASSERT_TRUE(WdqkMsgSendOnCnl::read(out, sent));
    OzmiOpaque opened;
    bool decrypted = false;
    ASSERT_EQ(EncMngr::instance().decrypt(sent.data, offer.creator, opened, decrypted), 0);
    EXPECT_EQ(prly::test::text(opened), "reply");

    // A payload the cipher cannot open ends the channel both ways.
    session.sent().clear();
    session.events.clear();
    SendOnChannelBody broken;
    broken.data = OzmiOpaque(7, "garbage", true);
    ASSERT_TRUE(session.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(8, broken, kMsgOptionEncrypted))));
    EXPECT_EQ(session.events, std::vector<std::string>{"destroyed 8 reason 8000001d"});
    ASSERT_EQ(session.sent().size(), 1u);
    DestroyChannelBody gone;
    WdqkMsg d = session.sent()[0].message();
    ASSERT_TRUE(WdqkMsgDestroyCnl::read(d, gone));
    EXPECT_EQ(gone.reason, 0x8000001Du);
    EXPECT_EQ(session.channelCount(), 0u);
}

WdqkUserList users(std::initializer_list<const char*> ids)
{
    WdqkUserList out;
    for (const char* id : ids)
        out.add(WdqkItem(WdqkId{id, "main"}));
    return out;
}

TEST(SessionSettings, ThePrivacyListsDifferencesAndTheOtherSettings)
{
    ExrmCommMngr manager;
    Wired session(manager);
    auto privacy = [&](bool exclude, std::initializer_list<const char*> listed, const WdqkUserList* requesters) {
        SetPrivacyListBody body;
        body.list.exclude = exclude;
        body.list.addAll(users(listed));
        body.withChanges = requesters != nullptr;
        if (requesters)
            body.added = *requesters;   // read back as the list after the privacy list: the requesters
        return prly::test::bytesOf(WdqkMsgSetPrivacyList(0, body));
    };
    struct Step {
        const char* what;
        bool exclude;
        std::initializer_list<const char*> listed;
        std::initializer_list<const char*> requesters;
        bool withRequesters;
        std::vector<std::string> events;
    } steps[] = {
        {"two ask", true, {}, {"bob", "carol"}, true, {"added bob carol", "privacy"}},
        {"the same again", true, {}, {"bob", "carol"}, true, {"privacy"}},
        {"no requesters in the message", true, {"x"}, {}, false, {"privacy"}},
        {"carol's request goes, bob is listed", false, {"bob", "carol"}, {"bob"}, true,
         {"kept carol", "privacy"}},
        {"bob's goes, not listed", false, {"carol"}, {}, true, {"dropped bob", "privacy"}},
    };
    for (const Step& s : steps) {
        session.events.clear();
        const WdqkUserList requesters = users(s.requesters);
        ASSERT_TRUE(session.receive(privacy(s.exclude, s.listed, s.withRequesters ? &requesters : nullptr))) << s.what;
        EXPECT_EQ(session.events, s.events) << s.what;
    }

    struct Setting {
        std::vector<std::uint8_t> bytes;
        const char* event;
    } settings[] = {
        {prly::test::bytesOf(WdqkMsgSetStatus(0, StatusBody{UserStatus{0x20, 0, "away"}})), "status 20 away"},
        {prly::test::bytesOf(WdqkMsgSetUserName(0, StringBody{"Alice A."})), "name Alice A."},
        {prly::test::bytesOf(WdqkMsgSetUserNameDenied(0, U32Body{7})), "name denied 7"},
        {prly::test::bytesOf(WdqkMsgSetPrivacyDenied(0, U32Body{8})), "privacy denied 8"},
        {prly::test::bytesOf(WdqkMsgSenseService(0, U32Body{0x1000})), "service 1000"},
        {prly::test::bytesOf(WdqkMsgAdminMsg(0, StringBody{"going down"})), "admin going down"},
    };
    for (const Setting& s : settings) {
        session.events.clear();
        ASSERT_TRUE(session.receive(s.bytes)) << s.event;
        EXPECT_EQ(session.events, std::vector<std::string>{s.event});
    }
    EXPECT_EQ(session.ownStatus().description, "away");
    EXPECT_EQ(session.ownLogin().userName, "Alice A.");
}

TEST(SessionSettings, AMulticastIsReportedOnlyWhenAddressedToTheCommunity)
{
    struct Case {
        std::vector<const char*> to;
        bool sender;
        bool reported;
    } cases[] = {
        {{"@C 0"}, true, true},
        {{"@C 0", "@U bob"}, true, false},
        {{}, true, false},
        {{"@C 0"}, false, false},
        {{"@U bob"}, true, false},
    };
    for (const Case& c : cases) {
        ExrmCommMngr manager;
        Wired session(manager);
        MulticastBody body;
        body.hasSender = c.sender;
        body.sender.loginId = "@L c1 c2";
        body.sender.userId = "carol";
        body.data = OzmiOpaque(3, "all", true);
        for (const char* r : c.to)
            body.recipients.push_back(r);
        ASSERT_TRUE(session.receive(prly::test::bytesOf(WdqkMsgMulticast(0, body))));
        EXPECT_EQ(session.events.size(), c.reported ? 1u : 0u) << c.to.size() << c.sender;
        if (c.reported) {
            EXPECT_EQ(session.events[0], "multicast carol 0 all");
        }
    }
}

// Adds another listener and removes a third during delivery.
struct Meddler : PLYNBaseListener {
    PLYNConnection* connection = nullptr;
    PLYNBaseListener* added = nullptr;
    PLYNBaseListener* removed = nullptr;
    std::vector<std::string>* log = nullptr;
    const char* name = "";
    void onServiceSensed(std::uint32_t) override
    {
        log->push_back(name);
        if (added)
            connection->addConnectionListener(std::exchange(added, nullptr));
        if (removed)
            connection->removeConnectionListener(std::exchange(removed, nullptr));
    }
};

TEST(SessionListeners, AddedTwiceCalledTwiceAndChangesDuringDeliveryAreSafe)
{
    ExrmCommMngr manager;
    Wired session(manager);
    std::vector<std::string> log;
    Meddler a, b, c, late;
    for (auto [m, n] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&late, "late"}}) {
        m->connection = &session;
        m->log = &log;
        m->name = n;
    }
    a.added = &late;
    a.removed = &c;
    session.addConnectionListener(&a);
    session.addConnectionListener(&b);
    session.addConnectionListener(&b);
    session.addConnectionListener(&c);
    const auto sensed = prly::test::bytesOf(WdqkMsgSenseService(0, U32Body{1}));
    ASSERT_TRUE(session.receive(sensed));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b", "late"}));
    log.clear();
    session.removeConnectionListener(&b);   // one entry of the two
    ASSERT_TRUE(session.receive(sensed));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
    EXPECT_EQ(session.connectionListenerCount(), 4u);   // with the event log
}

} // namespace
