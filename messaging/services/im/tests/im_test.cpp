// Conversations against a peer the test plays on a recorded connection:
// the IM types, a conversation opened here with its payloads both ways,
// one close however it ends, and conversations offered by the peer.

#include "messaging/services/im/plynim.h"
#include "messaging/toolkit/tests/services.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

namespace {

using namespace prly;
using prly::test::opaqueOf;

// Not a built-in type, so it needs registering. In hex it is 0x30d41, which is how it appears in
// the create data below.
constexpr std::uint32_t kType = 200001;

std::string imHex(const OzmiOpaque& o) { return prly::test::hex(o.data(), o.length()); }
std::string imHex(const PLYNStream& s) { return imHex(s.toOpaque()); }

struct ImLog : ImListener {
    void imOpened(ImEvent e) override
    {
        // Stored before "opened" is logged, so a test that has seen the entry finds the copy in
        // place.
        carried = std::make_unique<Im>(e.getIm());
        heard.add("opened");
    }
    void openImFailed(ImEvent e) override { heard.add(prly::test::format("failed %x", e.getReason())); }
    void imClosed(ImEvent e) override { heard.add(prly::test::format("closed %x", e.getReason())); }
    void textReceived(ImEvent e) override
    {
        // The raw bytes of the UTF-16 units, two for each, NULs included. On a little-endian
        // machine "hi" reads 68006900.
        heard.add("text " + prly::test::hex(reinterpret_cast<const std::uint8_t*>(e.getText().data()),
                                            e.getText().size() * 2) +
                  (e.isEncrypted() ? " sealed" : ""));
    }
    void dataReceived(ImEvent e) override
    {
        heard.add(prly::test::format("data %x/%x ", e.getDataType(), e.getDataSubType()) + imHex(e.getData()));
    }
    prly::test::Heard heard;
    std::unique_ptr<Im> carried;
};

// Plays the application that is offered conversations. A vote of 1 leaves the accept code
// untouched and keeps nothing; other votes are written to the code after the conversation has been
// copied.
struct Taker : ImServiceListener {
    explicit Taker(std::int32_t vote) : vote(vote) {}
    void imReceived(ImEvent e, std::int32_t* code) override
    {
        ++asked;
        if (vote == 1)
            return;
        kept = std::make_unique<Im>(e.getIm());
        // Listening starts before the vote is given, so the opened notice that follows acceptance
        // is heard.
        kept->addImListener(&log);
        *code = vote;
    }
    ~Taker() override
    {
        if (kept)
            kept->removeImListener(&log);
    }
    std::int32_t vote;
    int asked = 0;
    ImLog log;
    std::unique_ptr<Im> kept;
};

class ImOnWire : public ::testing::Test {
protected:
    // s is declared first because both services are built from it. The messaging service runs on
    // the recorded wire instead of the registry's own connection.
    ImOnWire() : community(new CommunityService(&s.registry)), service(new InstantMessagingService(&s.registry, &s.wire))
    {
        s.settle();   // the channel service hears the connection from now on
    }
    // Settles once more after the n-th entry, so that surplus events are in the returned list too
    // and fail an exact comparison. A timeout shows as a list that is too short.
    std::vector<std::string> heardAfter(ImLog& log, std::size_t n)
    {
        s.until([&] { return log.heard.size() >= n; });
        s.settle();
        return log.heard.take();
    }
    prly::test::ServiceWire s;
    CommunityService* community;
    InstantMessagingService* service;   // the registry's, with the channel service it made
};

TEST_F(ImOnWire, TheTypesAConversationMayHave)
{
    // The fixture did not make a channel service itself; the messaging service's constructor did,
    // finding none in the registry.
    EXPECT_NE(s.registry.getComponent(ChannelService::kName), nullptr);
    // The order matters: the second registration of 200001 is refused because the first one
    // succeeded. As lambdas, the calls run in the loop and not while the table is built.
    struct Case {
        const char* what;
        std::function<std::uint32_t()> call;
        std::uint32_t result;
    } cases[] = {
        {"register 1", [&] { return service->registerImType(1); }, 0x80002003},
        {"register 3", [&] { return service->registerImType(3); }, 0x80002003},
        {"unregister 3", [&] { return service->unregisterImType(3); }, 0x80002003},
        {"register 200001", [&] { return service->registerImType(kType); }, 0},
        {"register 200001 again", [&] { return service->registerImType(kType); }, 0x80002004},
        {"unregister one never registered", [&] { return service->unregisterImType(7); }, 0x80002005},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_TRUE(service->isImTypeRegistered(1));
    EXPECT_TRUE(service->isImTypeRegistered(3));
    EXPECT_TRUE(service->isImTypeRegistered(kType));
    // Also sets up the next part, which needs the type to be unregistered.
    EXPECT_EQ(service->unregisterImType(kType), 0u);
    EXPECT_FALSE(service->isImTypeRegistered(kType));

    // Not registered: it fails to open and makes no channel.
    Im im = service->createIm(PLYNUser(ObjectIdRef(u"bob", u"main"), u"Bob", u""), 0, kType);
    ImLog log;
    im.addImListener(&log);
    im.open();
    // open() returns nothing; the refusal arrives later as an event whose reason is
    // kImTypeUnknown.
    EXPECT_EQ(heardAfter(log, 1), std::vector<std::string>{"failed 80002005"});
    EXPECT_TRUE(s.takeSent(kMsgCreateChannel).empty());
    im.removeImListener(&log);
}

TEST_F(ImOnWire, AConversationOpenedHereCarriesTextsAndDataBothWays)
{
    ASSERT_EQ(service->registerImType(kType), 0u);
    Im im = service->createIm(PLYNUser(ObjectIdRef(u"bob", u"main"), u"Bob", u""), 0, kType);
    ImLog log;
    im.addImListener(&log);
    im.open();
    im.close(0);   // not open yet: nothing, and it opens all the same
    CreateChannelBody create;
    std::uint32_t chId = 0;
    ASSERT_TRUE(s.awaitCreate(create, chId));
    // Checks both numbers at once: 0x1000 * 0x10000 + 0x1000 = 0x10001000.
    EXPECT_EQ(create.svcType * 0x10000 + create.prType, 0x10001000u);
    EXPECT_EQ(create.prVersion, 3u);
    EXPECT_EQ(create.priority, 7);
    // Two four-byte numbers, high byte first: 1, which marks a conversation, then the type 200001
    // as 00030d41.
    EXPECT_EQ(imHex(create.data), "0000000100030d41");
    const WdqkLoginInfo bob = prly::test::peerLogin("bob");
    // The partner's status travels in the accept data, and getPartnerStatus() reads it from there.
    s.acceptIn(chId, 0x1000, 0x1000, 3, imAcceptData(kType, UserStatusRef(0x20, u"here", 5)).toOpaque(), &bob);
    EXPECT_EQ(heardAfter(log, 1), std::vector<std::string>{"opened"});
    EXPECT_TRUE(im.isOpen());
    EXPECT_EQ(im.getPartnerStatus().getStatusType(), 0x20);
    EXPECT_EQ(im.getPartnerStatus().getDescription(), u"here");
    EXPECT_EQ(im.getPartner().getId().getIdText(), u"bob");
    // The early close(0) was dropped and not put off until the channel opened.
    EXPECT_TRUE(s.destroysOf(chId).empty());

    // The conversation the opened notice carries only describes it.
    ASSERT_TRUE(log.carried);
    EXPECT_FALSE(log.carried->isOpen());
    // If this text went out, it would be a fifth message and shift the comparison below.
    log.carried->sendText(false, u"lost");
    // What goes out: an empty text as kind 1 of length 0, NUL and all.
    // The toolkit's UTF-8 writes U+0000 in two bytes, so that no string holds a zero byte.
    im.sendText(false, u"");
    // Goes out as 61, c080 and c3a9, five bytes in all, hence the length 0005. The encryption flag
    // leaves no trace in the body.
    im.sendText(true, std::u16string(u"a\0\u00e9", 3));
    im.sendData(false, 0x11, 0x22, PLYNStream());
    im.sendData(false, 0x11, 0x23, PLYNStream(opaqueOf("\x01\x02")));
    const auto sent = s.awaitSends(chId, 4);
    // Must stop the test on a mismatch, since the loop indexes four entries.
    ASSERT_EQ(sent.size(), 4u);
    // A text is its kind, a two-byte length and UTF-8. Data is its kind, type, subtype, a
    // four-byte length and the bytes: 2, 0x11, 0x22 and 0 for the third message.
    const std::string expected[] = {"000000010000", "00000001000561c080c3a9", "00000002000000110000002200000000",
                                    "0000000200000011000000230000000201 02"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].msgType, 100) << i;
        std::string e = expected[i];
        std::erase(e, ' ');
        EXPECT_EQ(imHex(sent[i].data), e) << i;
    }

    // What comes in: texts and data; other kinds and message types are nobody's.
    im.addImListener(&log);   // twice: told twice
    s.sendIn(chId, 100, imTextMessage(std::u16string(u"\u00fc\0", 2)).toOpaque());
    s.sendIn(chId, 100, imDataMessage(5, 6, PLYNStream()).toOpaque());
    // The length is given because the data begins with a zero byte, which would otherwise end the
    // string at once.
    s.sendIn(chId, 100, imDataMessage(5, 7, PLYNStream(opaqueOf(std::string("\x00\xff", 2)))).toOpaque());
    // Laid out like a text but with kind 3, so it is the kind alone that gets it ignored. The
    // message after it is the reverse: a proper text under message type 101.
    PLYNStream kind3;
    kind3.writeLong(3).writeWideString(u"no");
    s.sendIn(chId, 100, kind3.toOpaque());
    s.sendIn(chId, 101, imTextMessage(u"no").toOpaque());
    // Three valid messages heard by two registrations make six entries; an ignored message that
    // got through would add more.
    const std::vector<std::string> in = heardAfter(log, 6);
    EXPECT_EQ(in, (std::vector<std::string>{"text fc000000", "text fc000000", "data 5/6 ", "data 5/6 ",
                                            "data 5/7 00ff", "data 5/7 00ff"}));
    im.removeImListener(&log);   // both registrations

    ImLog once;
    im.addImListener(&once);
    s.destroyIn(chId, 0x77);
    // A second ending, right after the channel's own. Only the first is reported, with its reason
    // 0x77.
    community->impl()->connectionLoggedOut(0x80000205u);
    EXPECT_EQ(heardAfter(once, 1), std::vector<std::string>{"closed 77"});
    EXPECT_EQ(log.heard.size(), 0u);
    im.removeImListener(&once);
}

TEST_F(ImOnWire, ConversationsOfferedByThePeer)
{
    Taker takes(0);
    service->addImServiceListener(&takes);
    const WdqkLoginInfo carol = prly::test::peerLogin("carol");
    // The refused offers come first, because they expect that the listener has not been asked at
    // all; the accepted one then expects exactly one question.
    struct Case {
        const char* what;
        PLYNStream create;
        std::uint32_t refusedWith;   // 0: accepted
    } cases[] = {
        {"a type not registered", imCreateData(kType), 0x80002005},
        {"no conversation: left to others", [] {
             PLYNStream s;
             s.writeLong(2).writeLong(kType);
             return s;
         }(),
         0x8000000B},
        {"a built-in type", imCreateData(1), 0},
    };
    std::uint32_t chId = 0x80000010u;
    for (const Case& c : cases) {
        // The number is raised before use, so the first channel is 0x80000011 and each case has a
        // channel of its own.
        s.createIn(++chId, 0x1000, 0x1000, 3, c.create.toOpaque(), carol);
        s.settle();
        if (c.refusedWith != 0) {
            // A refusal goes out as a destroy of the offered channel with the reason in it.
            EXPECT_EQ(s.destroysOf(chId), std::vector<std::uint32_t>{c.refusedWith}) << c.what;
            EXPECT_EQ(takes.asked, 0) << c.what;
            continue;
        }
        // Taken: accepted at once, without accept data while not logged in.
        const auto accepts = s.takeSent(kMsgAcceptChannel);
        ASSERT_EQ(accepts.size(), 1u) << c.what;
        WdqkMsg m = accepts[0].message();
        AcceptChannelBody body;
        ASSERT_TRUE(WdqkMsgAcceptCnl::read(m, body));
        EXPECT_EQ(body.data.length(), 0u);
        EXPECT_EQ(takes.asked, 1);
        ASSERT_TRUE(takes.kept);
        EXPECT_EQ(takes.kept->getPartnerUser().getId().getIdText(), u"carol");
        EXPECT_EQ(takes.kept->getImType(), 1u);
        s.sendIn(chId, 100, imTextMessage(u"hi").toOpaque());
        // The peer may send straight after the accept; "opened" still has to be heard ahead of the
        // text.
        EXPECT_EQ(heardAfter(takes.log, 2), (std::vector<std::string>{"opened", "text 68006900"}));
        EXPECT_TRUE(takes.kept->isOpen());
        takes.kept->sendText(false, u"back");
        EXPECT_EQ(s.awaitSends(chId).size(), 1u);
    }
    // The service keeps a plain pointer and outlives takes, which is local to this test.
    service->removeImServiceListener(&takes);
}

} // namespace
