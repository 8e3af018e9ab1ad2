// The channel service against a server the test plays on a recorded
// connection: a channel's life with copies and listeners, the ends that
// notify once, the last handle ending the wire channel, a refused create,
// and offers voted on by the service's listeners.

#include "messaging/services/channels/plyncnl.h"
#include "messaging/toolkit/tests/services.h"

#include <gtest/gtest.h>

namespace {

using namespace prly;
using prly::test::opaqueOf;

struct ChannelLog : ChannelListener {
    explicit ChannelLog(const char* who) : who(who) {}
    void channelOpened(ChannelEvent e) override
    {
        heard.add(who + " opened " + prly::test::text(e.getData().toOpaque()) + " from " +
                  prly::test::narrow(e.getRemoteUser().getId().getIdText()));
    }
    void channelOpenFailed(ChannelEvent e) override { heard.add(who + prly::test::format(" failed %x", e.getReason())); }
    void channelClosed(ChannelEvent e) override
    {
        heard.add(who + prly::test::format(" closed %x ", e.getReason()) + prly::test::text(e.getData().toOpaque()));
    }
    void dataReceived(ChannelEvent e) override
    {
        heard.add(who + prly::test::format(" data %u ", e.getMessageType()) + prly::test::text(e.getData().toOpaque()));
    }
    std::string who;
    prly::test::Heard heard;
};

std::vector<std::string> both(ChannelLog& a, ChannelLog& b)
{
    std::vector<std::string> out = a.heard.take();
    for (const std::string& line : b.heard.take())
        out.push_back(line);
    return out;
}

class ChannelServiceOnWire : public ::testing::Test {
protected:
    ChannelServiceOnWire()
        : community(new CommunityService(&s.registry)), service(new ChannelService(&s.registry, &s.wire))
    {
        s.settle();   // the service hears the connection's offers from now on
    }
    // A channel of ours opened and accepted by bob; its wire id.
    std::uint32_t openAccepted(Channel& channel)
    {
        channel.open();
        CreateChannelBody create;
        std::uint32_t chId = 0;
        EXPECT_TRUE(s.awaitCreate(create, chId));
        const WdqkLoginInfo bob = prly::test::peerLogin("bob");
        s.acceptIn(chId, create.svcType, create.prType, create.prVersion, opaqueOf("back"), &bob);
        s.settle();
        return chId;
    }
    prly::test::ServiceWire s;
    CommunityService* community;   // the registry's, as the service
    ChannelService* service;
};

TEST_F(ChannelServiceOnWire, AChannelsLifeReachesEveryCopyAndEndsOnce)
{
    Channel channel = service->createChannel(0x2000, 0x2001, 4, 0, PLYNStream(opaqueOf("hi")),
                                             ObjectIdRef(u"bob", u"main"), 5);
    ChannelLog first("first"), second("second");
    channel.addChannelListener(&first);
    channel.addChannelListener(&first);   // twice: told twice
    Channel copy(channel);
    copy.addChannelListener(&second);

    // Closing what never got a wire channel changes nothing.
    channel.close(0, PLYNStream());
    s.settle();
    EXPECT_TRUE(s.wire.sent().empty());
    EXPECT_EQ(first.heard.size(), 0u);

    channel.open();
    CreateChannelBody create;
    std::uint32_t chId = 0;
    ASSERT_TRUE(s.awaitCreate(create, chId));
    EXPECT_EQ(create.peer.id, OzmiRcString("bob"));
    EXPECT_EQ(create.svcType * 0x10000 + create.prType, 0x20002001u);
    EXPECT_EQ(create.prVersion, 4u);
    EXPECT_EQ(prly::test::text(create.data), "hi");
    EXPECT_EQ(create.priority, 5);
    const WdqkLoginInfo bob = prly::test::peerLogin("bob");
    s.acceptIn(chId, 0x2000, 0x2001, 4, opaqueOf("back"), &bob);
    s.sendIn(chId, 7, opaqueOf("x"));
    s.settle();
    EXPECT_EQ(both(first, second), (std::vector<std::string>{"first opened back from bob", "first opened back from bob",
                                                             "first data 7 x", "first data 7 x",
                                                             "second opened back from bob", "second data 7 x"}));
    EXPECT_TRUE(channel.isOpen());
    EXPECT_TRUE(copy.isOpen());
    EXPECT_EQ(prly::test::text(copy.getData().toOpaque()), "back");

    channel.send(9, PLYNStream(opaqueOf("y")), false);
    const auto sent = s.awaitSends(chId);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgType, 9);

    // One listener removal takes both of its registrations.
    channel.removeChannelListener(&first);
    copy.close(0x55, PLYNStream(opaqueOf("bye")));
    EXPECT_EQ(s.destroysOf(chId), std::vector<std::uint32_t>{0x55});
    EXPECT_EQ(both(first, second), std::vector<std::string>{"second closed 55 bye"});
    EXPECT_FALSE(channel.isOpen());
    // A logout after the close, and the old id's end, add nothing.
    community->impl()->connectionLoggedOut(0x80000205u);
    s.destroyIn(chId, 0x56);
    s.settle();
    EXPECT_EQ(second.heard.size(), 0u);
    copy.removeChannelListener(&second);
}

TEST_F(ChannelServiceOnWire, ALogoutEndsAnOpenChannelOnceAndTheLastHandleEndsItOnTheWire)
{
    ChannelLog log("log");
    std::uint32_t chId = 0;
    {
        Channel channel = service->createChannel(0x2000, 0x2000, 1, 0, PLYNStream(), ObjectIdRef(u"bob", u"main"), 7);
        channel.addChannelListener(&log);
        chId = openAccepted(channel);
        community->impl()->connectionLoggedOut(0x80000205u);
        s.destroyIn(chId, 0x80000205u);   // the connection's own end of it
        s.settle();
        EXPECT_EQ(log.heard.take(), (std::vector<std::string>{"log opened back from bob", "log closed 80000205 "}));
        channel.removeChannelListener(&log);
    }
    s.settle();
    EXPECT_TRUE(s.destroysOf(chId).empty());   // ended already: nothing more to say

    // Dropped while open: the peer hears it ended.
    {
        Channel channel = service->createChannel(0x2000, 0x2000, 1, 0, PLYNStream(), ObjectIdRef(u"bob", u"main"), 7);
        chId = openAccepted(channel);
        EXPECT_TRUE(channel.isOpen());
    }
    EXPECT_EQ(s.destroysOf(chId), std::vector<std::uint32_t>{0});

    // An event without a channel hands out one of nobody, priority 7, no wire channel.
    const ChannelEvent bare(kEventChannelReceived, nullptr, nullptr, &s.registry);
    const Channel none = bare.getChannel();
    EXPECT_EQ(none.getPriority(), 7);
    EXPECT_EQ(none.impl()->channelId(), 0u);
}

TEST(ChannelService, AChannelTheConnectionRefusesFailsToOpenWithItsCode)
{
    ComponentRegistry registry(u"VyxPrly");   // the shared connection, not logged in
    registry.start();
    auto* service = new ChannelService(&registry);
    Channel channel = service->createChannel(0x2000, 0x2000, 1, 0, PLYNStream(), ObjectIdRef(u"bob", u"main"), 7);
    ChannelLog log("log");
    channel.addChannelListener(&log);
    channel.open();
    ExrmCommMngr& loop = registry.getConnection()->manager();
    EXPECT_TRUE(loop.runUntil(
        [&] {
            registry.getDispatcher()->waitIdle(std::chrono::milliseconds(100));
            return log.heard.size() > 0;
        },
        5000));
    EXPECT_EQ(log.heard.take(), std::vector<std::string>{"log failed 80000001"});
    EXPECT_FALSE(channel.isOpen());
    channel.removeChannelListener(&log);
}

// Writes its text into the accept data and votes its code, keeping the channel.
struct Voter : ChannelServiceListener {
    Voter(const char* text, std::int32_t vote) : text(text), vote(vote) {}
    void channelReceived(ChannelEvent e, PLYNStream* acceptData, std::int32_t* code) override
    {
        ++asked;
        acceptData->append(PLYNStream(opaqueOf(text)));
        if (vote != 1)
            *code = vote;
        kept = std::make_unique<Channel>(e.getChannel());
    }
    std::string text;
    std::int32_t vote;
    int asked = 0;
    std::unique_ptr<Channel> kept;
};

TEST_F(ChannelServiceOnWire, OneAcceptDataServesEveryListenerOfAnOffer)
{
    Voter writes("one ", 1), takes("two", 0), never("three", 0);
    service->addChannelServiceListener(&writes);
    service->addChannelServiceListener(&takes);
    service->addChannelServiceListener(&never);
    const WdqkLoginInfo carol = prly::test::peerLogin("carol");
    s.createIn(0x80000001u, 0x3000, 0x3000, 2, opaqueOf("hello"), carol);
    // Accepted at once with both writes in their order; the third was not asked.
    std::vector<prly::test::Recorded> accepts = s.takeSent(kMsgAcceptChannel);
    ASSERT_EQ(accepts.size(), 1u);
    WdqkMsg m = accepts[0].message();
    AcceptChannelBody body;
    ASSERT_TRUE(WdqkMsgAcceptCnl::read(m, body));
    EXPECT_EQ(prly::test::text(body.data), "one two");
    EXPECT_EQ(never.asked, 0);
    ASSERT_TRUE(takes.kept);
    ChannelLog log("kept");
    takes.kept->addChannelListener(&log);
    EXPECT_EQ(takes.kept->getRemoteUser().getId().getIdText(), u"carol");
    s.sendIn(0x80000001u, 3, opaqueOf("first words"));
    s.settle();
    EXPECT_EQ(log.heard.take(), (std::vector<std::string>{"kept opened hello from carol", "kept data 3 first words"}));
    takes.kept->removeChannelListener(&log);

    // An offer nobody takes is refused with the connection's own code.
    service->removeChannelServiceListener(&takes);
    service->removeChannelServiceListener(&never);
    s.createIn(0x80000002u, 0x3000, 0x3000, 2, OzmiOpaque(), carol);
    EXPECT_EQ(s.destroysOf(0x80000002u), std::vector<std::uint32_t>{0x8000000B});
    service->removeChannelServiceListener(&writes);
}

} // namespace
