// The services' channel and one-time-message managers over a logged-in
// connection that records what it sends: a channel's life from open to its
// end from either side, closing all, a manager going with open channels;
// requests with and without a handler, replies, denials and time-outs.

#include "messaging/services/channels/wdqkcnl.h"
#include "messaging/services/core/plynevent.h"
#include "messaging/toolkit/tests/session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

using namespace prly;
using prly::test::Wired;

struct Probe : WdqkChannel {
    Probe(WdqkCnlMgr* m, std::vector<std::string>* log, Wired* wire = nullptr)
        : WdqkChannel(m, 0x15, 0x15, 0), log(log), wire(wire)
    {
    }
    void created(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version) override
    {
        log->push_back("created " + prly::test::text(data) + " " + peer.userId.c_str() + " " + std::to_string(version));
    }
    void received(std::uint16_t type, const OzmiOpaque& data) override
    {
        log->push_back("received " + std::to_string(type) + " " + prly::test::text(data));
    }
    int destroyed(std::uint32_t reason, const OzmiOpaque&) override
    {
        log->push_back(prly::test::format("destroyed %x after %zu sent", reason, wire ? wire->sent().size() : 0));
        return 1;
    }
    std::vector<std::string>* log;
    Wired* wire;
};

std::vector<std::uint16_t> typesSent(Wired& w)
{
    std::vector<std::uint16_t> out;
    for (const auto& r : w.sent())
        out.push_back(r.message().type());
    return out;
}

TEST(ChannelManager, AChannelFromOpenToItsEnd)
{
    ExrmCommMngr manager;
    Wired wire(manager);
    std::vector<std::string> log;
    auto cnl = std::make_unique<PLYNCnlManager>(&wire);

    auto* ours = new Probe(cnl.get(), &log, &wire);
    ASSERT_EQ(ours->open(WdqkId{"", ""}, OzmiOpaque(3, "req", true), 0), 0);
    EXPECT_EQ(ours->state(), WdqkChannel::Opening);
    EXPECT_EQ(cnl->find(ours->id()), ours);
    const std::uint32_t chId = ours->id();
    EXPECT_EQ(typesSent(wire), std::vector<std::uint16_t>{kMsgCreateChannel});

    AcceptChannelBody accept;
    accept.prVersion = 4;
    accept.data = OzmiOpaque(2, "ok", true);
    accept.hasLoginInfo = true;
    accept.login.userId = "server";
    accept.priority = 9;
    ASSERT_TRUE(wire.receive(prly::test::bytesOf(WdqkMsgAcceptCnl(chId, accept))));
    EXPECT_EQ(ours->state(), WdqkChannel::Open);
    EXPECT_EQ(ours->priority(), 9);
    SendOnChannelBody data;
    data.msgType = 4;
    data.data = OzmiOpaque(4, "rows", true);
    ASSERT_TRUE(wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(chId, data))));
    ASSERT_TRUE(wire.receive(prly::test::bytesOf(WdqkMsgSendOnCnl(chId + 100, data))));   // nobody's: ignored
    EXPECT_EQ(log, (std::vector<std::string>{"created ok server 4", "received 4 rows"}));
    EXPECT_EQ(static_cast<std::uint32_t>(ours->accept(OzmiOpaque(), 0)), kCnlNotOffered);
    EXPECT_EQ(static_cast<std::uint32_t>(ours->redirect(WdqkId{}, OzmiOpaque())), kCnlNotOffered);

    // Ended by the peer: destroyed once, nothing sent back.
    wire.sent().clear();
    log.clear();
    DestroyChannelBody gone;
    gone.reason = 0x8000001D;
    ASSERT_TRUE(wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(chId, gone))));
    EXPECT_EQ(log, std::vector<std::string>{"destroyed 8000001d after 0 sent"});
    EXPECT_TRUE(wire.sent().empty());
    EXPECT_EQ(cnl->count(), 0u);

    // Closed by the service: destroyed first, then DESTROY_CHANNEL; closeAll and
    // the manager's end do the same for each channel left.
    log.clear();
    Probe* a = new Probe(cnl.get(), &log, &wire);
    Probe* b = new Probe(cnl.get(), &log, &wire);
    Probe* c = new Probe(cnl.get(), &log, &wire);
    for (Probe* p : {a, b, c})
        ASSERT_EQ(p->open(WdqkId{}, OzmiOpaque(), 0), 0);
    wire.sent().clear();
    ASSERT_EQ(a->close(7, OzmiOpaque()), 0);
    EXPECT_EQ(log, std::vector<std::string>{"destroyed 7 after 0 sent"});
    EXPECT_EQ(typesSent(wire), std::vector<std::uint16_t>{kMsgDestroyChannel});
    cnl->closeAll(8, OzmiOpaque());
    EXPECT_EQ(typesSent(wire).size(), 3u);
    EXPECT_EQ(cnl->count(), 0u);
    cnl->closeAll(8, OzmiOpaque());   // nothing left: nothing happens
    EXPECT_EQ(typesSent(wire).size(), 3u);

    log.clear();
    wire.sent().clear();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ((new Probe(cnl.get(), &log, &wire))->open(WdqkId{}, OzmiOpaque(), 0), 0);
    wire.sent().clear();
    cnl.reset();
    ASSERT_EQ(wire.sent().size(), 2u);
    for (const auto& r : wire.sent()) {
        DestroyChannelBody body;
        WdqkMsg m = r.message();
        ASSERT_TRUE(WdqkMsgDestroyCnl::read(m, body));
        EXPECT_EQ(body.reason, 0u);
    }
    EXPECT_EQ(wire.channelListenerCount(), 0u);
}

TEST(ChannelManager, AnOpenTheConnectionRefusesEndsTheChannelAtOnce)
{
    ComponentRegistry registry(u"refused");   // its connection is not logged in
    std::vector<std::string> log;
    struct Case {
        const char* what;
        bool bound;
        std::uint32_t code;
    } cases[] = {{"not logged in", true, kConnNotLoggedIn}, {"no connection", false, kCnlNotHandled}};
    for (const Case& c : cases) {
        log.clear();
        PLYNCnlManager cnl(c.bound ? registry.getConnection() : nullptr);
        auto* p = new Probe(&cnl, &log);
        EXPECT_EQ(static_cast<std::uint32_t>(p->open(WdqkId{}, OzmiOpaque(), 0)), c.code) << c.what;
        EXPECT_EQ(log, std::vector<std::string>{prly::test::format("destroyed %x after 0 sent", c.code)}) << c.what;
        EXPECT_EQ(cnl.count(), 0u) << c.what;
    }
}

TEST(ChannelManager, AMasterEndsItsChildrenWithItsReasonAndData)
{
    ExrmCommMngr manager;
    Wired wire(manager);
    std::vector<std::string> log;
    PLYNCnlManager cnl(&wire);
    auto* master = new WdqkMasterCnl(&cnl);
    ASSERT_EQ(master->open(WdqkId{}, OzmiOpaque(), 0), 0);
    Probe* children[3];
    for (Probe*& child : children) {
        child = new Probe(&cnl, &log, &wire);
        child->setMaster(master);
        ASSERT_EQ(child->open(WdqkId{}, OzmiOpaque(), 0), 0);
    }
    const std::uint32_t masterId = master->id(), lastId = children[2]->id();
    EXPECT_EQ(master->children(), (std::vector<std::uint32_t>{children[0]->id(), children[1]->id(), lastId}));
    ASSERT_EQ(children[1]->close(3, OzmiOpaque()), 0);   // ended alone: off the master's list
    EXPECT_EQ(master->children().size(), 2u);

    log.clear();
    wire.sent().clear();
    ASSERT_EQ(master->close(0x44, OzmiOpaque(5, "later", true)), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed 44 after 0 sent", "destroyed 44 after 1 sent"}));
    // Each child's DESTROY_CHANNEL, then the master's own.
    std::vector<std::pair<std::uint32_t, std::string>> ended;
    for (const auto& r : wire.sent()) {
        DestroyChannelBody body;
        WdqkMsg m = r.message();
        ASSERT_TRUE(WdqkMsgDestroyCnl::read(m, body));
        EXPECT_EQ(body.reason, 0x44u);
        ended.emplace_back(m.chId(), prly::test::text(body.data));
    }
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].second, "later");
    EXPECT_EQ(ended[2], std::make_pair(masterId, std::string("later")));
    EXPECT_EQ(cnl.count(), 0u);
}

struct Otm : WdqkOtm {
    Otm(WdqkOtmMngr* m, std::uint32_t svcType, std::uint32_t answer, std::vector<std::string>* log, const char* name)
        : WdqkOtm(m, svcType, 0x80000022, 0, WdqkId{}, 2), answer(answer), log(log), name(name)
    {
    }
    std::uint32_t received(std::uint16_t type, const OzmiOpaque& data, std::uint32_t reqId, const WdqkId& from,
                           std::uint32_t) override
    {
        log->push_back(prly::test::format("%s received %x %u from %s ", name, type, reqId, from.id.c_str()) +
                       prly::test::text(data));
        return answer;
    }
    void denied(std::uint32_t reqId, const WdqkId&, std::uint32_t reason) override
    {
        log->push_back(prly::test::format("%s denied %u %x", name, reqId, reason));
    }
    void timedOut(std::uint32_t reqId) override
    {
        log->push_back(prly::test::format("%s timed out %u", name, reqId));
        thread = std::this_thread::get_id();
    }
    std::uint32_t answer;
    std::vector<std::string>* log;
    const char* name;
    std::thread::id thread;
};

std::vector<std::uint8_t> sendTo(std::uint32_t reqId, std::uint32_t svcType, std::uint16_t msgType, const char* text)
{
    SendToBody body;
    body.reqId = reqId;
    body.id = WdqkId{"@L 77 88", "main"};
    body.svcType = svcType;
    body.msgType = msgType;
    body.data = OzmiOpaque(static_cast<std::uint32_t>(std::strlen(text)), text, true);
    return prly::test::bytesOf(WdqkMsgSendTo(0, body));
}

// The DENY_SEND_TO messages that went out: request id and reason.
std::vector<std::pair<std::uint32_t, std::uint32_t>> denials(Wired& w)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& r : w.sent()) {
        SendToDeniedBody body;
        WdqkMsg m = r.message();
        if (WdqkMsgSendToDenied::read(m, body)) {
            EXPECT_EQ(body.id.id, "@L 77 88");
            out.emplace_back(body.reqId, body.reason);
        }
    }
    return out;
}

TEST(OtmManager, RequestsRepliesDenialsAndTimeOuts)
{
    ComponentRegistry registry(u"otm");
    registry.start();
    ExrmCommMngr manager;
    Wired wire(manager);
    std::uint32_t now = 1000;
    std::vector<std::string> log;
    {
        PLYNOtmManager otm(&registry, &wire, 5);
        otm.setClock([&] { return now; });
        Otm first(&otm, 0x80000026, 0, &log, "first"), second(&otm, 0x80000026, 0, &log, "second");
        Otm picky(&otm, 0x99, 0x80000042, &log, "picky");
        otm.registerHandler(&first);
        otm.registerHandler(&second);
        otm.registerHandler(&picky);

        // Requests: the first handler of a type takes them; a refusal and a
        // type without handler go back to the sender as denials.
        ASSERT_TRUE(wire.receive(sendTo(3, 0x80000026, 0x8003, "keys")));
        ASSERT_TRUE(wire.receive(sendTo(4, 0x99, 0x8001, "no")));
        ASSERT_TRUE(wire.receive(sendTo(5, 0x1234, 0x8001, "nobody")));
        EXPECT_EQ(log, (std::vector<std::string>{"first received 8003 3 from @L 77 88 keys",
                                                 "picky received 8001 4 from @L 77 88 no"}));
        EXPECT_EQ(denials(wire), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 0x80000042u},
                                                                                        {5, kOtmNoHandler}}));

        // Our own requests: a reply, a denial, a reply nobody waits for, a time-out.
        log.clear();
        wire.sent().clear();
        first.setRequestId(10);
        ASSERT_EQ(first.send(1, OzmiOpaque(1, "?", true), true, 30), 0u);
        second.setRequestId(11);
        ASSERT_EQ(second.send(1, OzmiOpaque(), true, 30), 0u);
        picky.setRequestId(12);
        ASSERT_EQ(picky.send(1, OzmiOpaque(), true, 60), 0u);
        ASSERT_EQ(first.send(2, OzmiOpaque(), false, 0), 0u);   // no reply expected: nothing pending
        EXPECT_EQ(wire.sent().size(), 4u);
        EXPECT_EQ(otm.pendingCount(), 3u);
        ASSERT_TRUE(wire.receive(sendTo(10, 0x80000026, 0x0003, "answer")));
        ASSERT_TRUE(wire.receive(sendTo(10, 0x80000026, 0x0003, "again")));   // dropped
        SendToDeniedBody no;
        no.reqId = 11;
        no.reason = 0x80000007;
        ASSERT_TRUE(wire.receive(prly::test::bytesOf(WdqkMsgSendToDenied(0, no))));
        EXPECT_EQ(log, (std::vector<std::string>{"first received 3 10 from @L 77 88 answer", "second denied 11 80000007"}));

        log.clear();
        now += 59;
        registry.getDispatcher()->waitIdle(std::chrono::milliseconds(200));
        EXPECT_EQ(otm.pendingCount(), 1u);   // 59 s of 60: still waiting
        now += 1;
        for (int i = 0; i < 6000 && otm.pendingCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        registry.getDispatcher()->waitIdle(std::chrono::milliseconds(30000));
        EXPECT_EQ(log, std::vector<std::string>{"picky timed out 12"});
        EXPECT_NE(picky.thread, std::this_thread::get_id());   // on the dispatcher's thread
        otm.unregisterHandler(&first);
        ASSERT_TRUE(wire.receive(sendTo(6, 0x80000026, 0x8003, "keys")));
        EXPECT_EQ(log.back(), "second received 8003 6 from @L 77 88 keys");
    }
    EXPECT_EQ(wire.connectionListenerCount(), 1u);   // the event log's only
    registry.stop();
}

TEST(OtmManager, AMarshalledBufferGoesOutAsWrittenSoFar)
{
    ComponentRegistry registry(u"buffer");
    ExrmCommMngr manager;
    Wired wire(manager);
    std::vector<std::string> log;
    PLYNOtmManager otm(&registry, &wire, 1000);
    Otm storage(&otm, 0x80000026, 0, &log, "storage");
    OzmiNdr buffer;
    buffer.putLong(0x01020304, true);
    buffer.putLong(0x05060708, true);
    ASSERT_EQ(storage.sendBuffer(0x8001, buffer, false, 0), 0u);
    ASSERT_EQ(wire.sent().size(), 1u);
    SendToBody body;
    WdqkMsg m = wire.sent()[0].message();
    ASSERT_TRUE(WdqkMsgSendTo::read(m, body));
    EXPECT_EQ(body.msgType, 0x8001);
    EXPECT_EQ(prly::test::text(body.data), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(otm.pendingCount(), 0u);
}

} // namespace
