// Wire messages: every message's bytes beside an encoder written from the
// message table with Python's struct, the header and its option bits, the
// optional trailing groups, and what the receiver does with each message.

#include "messaging/toolkit/tests/support.h"
#include "messaging/toolkit/wdqkmsg.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using namespace prly;

OzmiRcString S(const char* t) { return OzmiRcString(t); }

WdqkLoginInfo loginInfo(bool longForm)
{
    WdqkLoginInfo l;
    l.loginId = S("@L 1 2");
    l.loginType = kLoginUserClient;
    l.userId = S("user1");
    l.userName = S("User One");
    l.community = S("main");
    l.hasExtra = longForm;
    l.extraHost = S("host");
    const std::uint8_t address[4] = {127, 0, 0, 1};
    std::memcpy(&l.address, address, 4);
    l.extraName = S("extra");
    return l;
}

std::string bytesOf(const WdqkMsg& m) { return test::hex(m.data(), m.offset()); }

std::map<std::string, std::string> ourMessages()
{
    std::map<std::string, std::string> out;
    const std::uint8_t local[4] = {10, 0, 0, 5};
    std::uint32_t address = 0;
    std::memcpy(&address, local, 4);
    {
        HandshakeBody h;
        h.clientAddress = address;
        h.hostName = OzmiOpaque(6, "myhost");
        h.loginFlag = 2;
        out["handshake"] = bytesOf(WdqkMsgHandshake(0, h));
        h.hasToken = true;
        h.loginId = S("@L 1 2");
        h.token = OzmiOpaque(3, "TOK");
        h.loginFlag = 0;
        out["handshake-token"] = bytesOf(WdqkMsgHandshake(0, h));
    }
    {
        LoginBody l;
        l.loginName = S("alice");
        l.auth.authData = OzmiOpaque(2, "\x01\x02");
        l.auth.authType = 4;
        l.community = S("main");
        out["login"] = bytesOf(WdqkMsgLogin(7, l));
    }
    {
        LoginAckBody a;
        a.login = loginInfo(true);
        a.privacy.list.add(WdqkItem(WdqkId{S("bob"), S("main")}, S("Bob")));
        a.status.time = 5;
        a.status.description = S("here");
        a.optionalText = S("srv");
        a.token = OzmiOpaque(2, "tk");
        a.tokenLifetime = 3600;
        out["login-ack"] = bytesOf(WdqkMsgLoginAck(7, a));
    }
    {
        CreateChannelBody c;
        c.newChId = 0x101;
        c.peer = WdqkId{S("bob"), S("main")};
        c.svcType = 0x11;
        c.prType = 2;
        c.prVersion = 3;
        c.data = OzmiOpaque(2, "hi");
        c.hasLoginInfo = true;
        c.login = loginInfo(true);
        out["create-channel"] = bytesOf(WdqkMsgCreateCnl(7, c));
    }
    out["destroy-channel"] = bytesOf(WdqkMsgDestroyCnl(0x101, DestroyChannelBody{0x80000200, OzmiOpaque(3, "bye")}));
    out["send-on-channel"] = bytesOf(WdqkMsgSendOnCnl(0x101, SendOnChannelBody{9, OzmiOpaque(7, "payload")},
                                                      kMsgOptionEncrypted));
    {
        MultiSendBody m;
        m.channels.add(0x101);
        m.channels.add(0x102);
        m.msgType = 9;
        m.data = OzmiOpaque(3, "all");
        out["multi-send"] = bytesOf(WdqkMsgMultiSendOnCnls(7, m));
    }
    {
        AcceptChannelBody a;
        a.svcType = 0x11;
        a.prType = 2;
        a.prVersion = 3;
        a.priority = 5;
        out["accept-channel"] = bytesOf(WdqkMsgAcceptCnl(0x101, a));
    }
    {
        SendToBody s;
        s.reqId = 42;
        s.id = WdqkId{S("bob"), S("main")};
        s.svcType = 0x11;
        s.prType = 1;
        s.prVersion = 1;
        s.msgType = 3;
        s.data = OzmiOpaque(1, "x");
        out["send-to"] = bytesOf(WdqkMsgSendTo(7, s));
        SendToDeniedBody d;
        d.reqId = 42;
        d.id = s.id;
        d.reason = 0x80000001;
        out["send-to-denied"] = bytesOf(WdqkMsgSendToDenied(7, d));
    }
    {
        StatusBody s;
        s.status.type = 0x40;
        s.status.time = 100;
        s.status.description = S("busy");
        out["set-status"] = bytesOf(WdqkMsgSetStatus(7, s));
    }
    out["set-privacy-mode"] = bytesOf(WdqkMsgSetPrivacyMode(7, U16Body{2}));
    {
        SetPrivacyListBody p;
        p.list.exclude = false;
        p.list.add(WdqkItem(WdqkId{S("bob"), S("main")}, S("Bob")));
        out["set-privacy-list"] = bytesOf(WdqkMsgSetPrivacyList(7, p));
        SetPrivacyListBody q;
        q.withChanges = true;
        q.added.add(WdqkItem(WdqkId{S("eve"), S("main")}, S("Eve")));
        out["set-privacy-list-changes"] = bytesOf(WdqkMsgSetPrivacyList(7, q));
    }
    out["set-privacy-denied"] = bytesOf(WdqkMsgSetPrivacyDenied(7, U32Body{5}));
    out["sense-service"] = bytesOf(WdqkMsgSenseService(7, U32Body{0x11}));
    {
        RedirectChannelBody r;
        r.toId = WdqkId{S("carol"), S("main")};
        r.data = OzmiOpaque(1, "r");
        r.continues = true;
        out["redirect-channel"] = bytesOf(WdqkMsgRedirectCnl(0x101, r));
    }
    out["login-continue"] = bytesOf(WdqkMsgLoginCont(7, EmptyBody{}));
    out["auth-passed"] = bytesOf(WdqkMsgAuthPassed(7, AuthPassedBody{S("home.example"), S("")}));
    out["admin-msg"] = bytesOf(WdqkMsgAdminMsg(7, StringBody{S("maintenance at noon")}));
    out["query-communities"] = bytesOf(WdqkMsg(kMsgQueryCommunities, 7));
    out["set-user-name"] = bytesOf(WdqkMsgSetUserName(7, StringBody{S("Alice A.")}));
    out["set-user-name-denied"] = bytesOf(WdqkMsgSetUserNameDenied(7, U32Body{9}));
    {
        MulticastBody m;
        m.msgType = 0x55;
        m.data = OzmiOpaque(1, "m");
        m.recipients = {S("@C 0")};
        out["multicast"] = bytesOf(WdqkMsgMulticast(7, m));
    }
    out["encrypt-request"] = bytesOf(WdqkMsgEncryptCnlRequest(0x101, EncryptChannelBody{}));
    out["encrypt-response"] = bytesOf(WdqkMsgEncryptCnlResponse(0x101, EncryptChannelBody{}));
    return out;
}

TEST(WireMessages, EveryMessageIsTheBytesTheTableGives)
{
    const std::string theirs = test::output(test::python() + " '" + QAN_PRLY_TEST_DATA + "/wire_encoder.py'");
    ASSERT_FALSE(theirs.empty());
    const auto ours = ourMessages();
    std::istringstream lines(theirs);
    std::size_t compared = 0;
    for (std::string name, bytes; lines >> name >> bytes; ++compared) {
        ASSERT_TRUE(ours.count(name)) << name;
        EXPECT_EQ(ours.at(name), bytes) << name;
        // What we write, we read back whole (a MULTICAST without sender is dropped: see below).
        const auto raw = test::unhex(bytes);
        if (name != "query-communities" && name != "handshake" && name != "handshake-token" && name != "login" &&
            name != "redirect-channel" && name != "login-continue" && name != "multicast") {
            EXPECT_EQ(examineReceived(std::uint32_t(raw.size()), raw.data()), MsgVerdict::Accepted) << name;
        }
    }
    EXPECT_EQ(compared, ours.size());
}

TEST(WireMessages, HeadersAndOptionBits)
{
    const std::uint8_t seven[7] = {0, 9, 0, 0, 0, 0, 0};
    EXPECT_FALSE(WdqkMsg(7, seven).valid());
    OzmiNdr skipTooLong;
    skipTooLong.putShort(9);
    skipTooLong.putShort(kMsgOptionSkip);
    skipTooLong.putLong(7);
    skipTooLong.putLong(100);
    skipTooLong.putLong(1);
    EXPECT_FALSE(WdqkMsg(skipTooLong.offset(), skipTooLong.data()).valid());
    OzmiNdr skipNone;
    skipNone.putShort(kMsgSetStatus);
    skipNone.putShort(kMsgOptionSkip);
    skipNone.putLong(7);
    skipNone.putLong(0);
    UserStatus().marshal(skipNone);
    WdqkMsg skipped(skipNone.offset(), skipNone.data());
    ASSERT_TRUE(skipped.valid());
    EXPECT_EQ(skipped.bodyOffset(), 12u);
    StatusBody body;
    EXPECT_TRUE(WdqkMsgSetStatus::read(skipped, body));

    const auto encrypted = test::unhex(ourMessages().at("send-on-channel"));
    WdqkMsg onChannel(std::uint32_t(encrypted.size()), encrypted.data());
    EXPECT_TRUE(onChannel.options() & kMsgOptionEncrypted);

    // The patches before sending.
    WdqkMsgHandshake hs(0, HandshakeBody{});
    hs.setChannelId(0x55);
    hs.setBodyLong(0x77);
    std::uint32_t master = 0;
    ASSERT_TRUE(hs.bodyLong(master));
    EXPECT_EQ(master, 0x77u);
    WdqkMsg parsed(hs.offset(), hs.data());
    EXPECT_EQ(parsed.chId(), 0x55u);
}

TEST(WireMessages, OptionalGroupsAndWhatTheReceiverDrops)
{
    // A LOGIN_ACK that ends after the own status.
    LoginAckBody full;
    full.login = loginInfo(false);
    WdqkMsgLoginAck ack(7, full);
    OzmiNdr cut;
    {
        WdqkMsg m(ack.offset(), ack.data());
        LoginAckBody probe;
        m.toBody();
        probe.login.unmarshal(m);
        std::uint16_t t = 0;
        m.getShort(t);
        probe.privacy.list.unmarshal(m);
        probe.status.unmarshal(m);
        cut.putBytes(ack.data(), m.offset());
    }
    WdqkMsg shortAck(cut.offset(), cut.data());
    LoginAckBody read;
    read.tokenLifetime = 99;
    ASSERT_TRUE(WdqkMsgLoginAck::read(shortAck, read));
    EXPECT_TRUE(read.optionalText.isEmpty());
    EXPECT_EQ(read.token.length(), 0u);
    EXPECT_EQ(read.tokenLifetime, 0u);

    // ACCEPT_CHANNEL without the optional group and priority: 7.
    AcceptChannelBody accept;
    WdqkMsgAcceptCnl sent(0x101, accept);
    OzmiNdr noTail;
    noTail.putBytes(sent.data(), sent.offset() - (4 + 1 + 4 + 1));
    WdqkMsg m(noTail.offset(), noTail.data());
    AcceptChannelBody got;
    got.priority = 0;
    ASSERT_TRUE(WdqkMsgAcceptCnl::read(m, got));
    EXPECT_EQ(got.priority, kDefaultPriority);

    // MULTICAST is delivered only to the community with value 0.
    struct Cast { std::vector<const char*> to; bool sender; bool delivered; };
    for (const Cast& c : {Cast{{"@C 0"}, true, true}, Cast{{"@c 00"}, true, true}, Cast{{"@C 1"}, true, false},
                          Cast{{"bob"}, true, false}, Cast{{"@C 0", "@C 0"}, true, false},
                          Cast{{"@C 0"}, false, false}}) {
        MulticastBody b;
        b.hasSender = c.sender;
        b.sender = loginInfo(false);
        for (const char* r : c.to)
            b.recipients.push_back(S(r));
        WdqkMsgMulticast cast(7, b);
        EXPECT_EQ(examineReceived(cast.offset(), cast.data()) == MsgVerdict::Accepted, c.delivered) << c.to[0];
    }

    const std::uint8_t fourteen[8] = {0, 14, 0, 0, 0, 0, 0, 7};
    const std::uint8_t thirteen[8] = {0, 13, 0, 0, 0, 0, 0, 7};
    EXPECT_EQ(examineReceived(8, fourteen), MsgVerdict::Ignored);
    EXPECT_EQ(examineReceived(8, thirteen), MsgVerdict::UnknownType);
    EXPECT_EQ(examineReceived(5, fourteen), MsgVerdict::BadHeader);
    const std::uint8_t cutStatus[10] = {0, 9, 0, 0, 0, 0, 0, 7, 0, 32};
    EXPECT_EQ(examineReceived(10, cutStatus), MsgVerdict::BadBody);
    EXPECT_STREQ(loginTypeName(0x1234), "Unknown login");
}

} // namespace
