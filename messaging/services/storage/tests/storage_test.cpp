// The storage service over a logged-in connection that records what it
// sends: requests queued until the channel opens and sent in order on one
// channel that closes after the last answer, the answers and their failed
// keys, what the server may send wrong, the update message, and the session
// going with requests in flight.

#include "messaging/services/storage/plynstor.h"
#include "messaging/services/storage/wdqstor.h"
#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmirt.h"
#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/session.h"
#include "messaging/services/storage/tests/servicetests.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>


namespace {

using namespace prly;
using namespace std::chrono_literals;
using prly::test::format;

std::string keysText(const std::vector<std::uint32_t>& keys)
{
    std::string out;
    for (std::uint32_t k : keys)
        out += (out.empty() ? "" : ",") + std::to_string(k);
    return out.empty() ? "-" : out;
}

struct StorageLog : StorageServiceListener {
    void attrLoaded(StorageEvent e) override
    {
        std::vector<std::uint32_t> keys;
        for (const PLYNAttribute& a : e.getAttributes())
            keys.push_back(a.getKey());
        add(format("loaded %d result %x attrs %s failed %s", e.getRequestId(), e.getRequestResult(),
                   keysText(keys).c_str(), keysText(e.getFailedKeys()).c_str()));
    }
    void attrStored(StorageEvent e) override
    {
        add(format("stored %d result %x keys %s", e.getRequestId(), e.getRequestResult(), keysText(e.getKeys()).c_str()));
    }
    void attrUpdated(StorageEvent e) override { add("updated " + keysText(e.getKeys())); }
    void serviceAvailable(StorageEvent) override { add("available"); }
    void serviceUnavailable(StorageEvent) override { add("unavailable"); }
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(events, {});
    }
    std::mutex lock;
    std::vector<std::string> events;
};

// A storage service on the recorded connection.
struct StorageWire : prly::test::StoreWire {
    StorageWire()
    {
        storage = new StorageService(&registry, &wire);
        storage->addStorageListener(&log);
        registry.start();
        settle();
    }
    ~StorageWire() { storage->removeStorageListener(&log); }
    void accept(std::uint32_t version = kStorageVersion)
    {
        StoreWire::accept(kStorageSvcType, kStoragePrType, version);
    }
    void answer(std::uint16_t type, const std::string& hex)
    {
        const auto bytes = prly::test::unhex(hex);
        serverSends(type, bytes.data(), bytes.size());
    }
    void skipIdsTo(std::int32_t id)
    {
        while (registry.nextRequestId() + 1 < id) {
        }
    }

    StorageService* storage = nullptr;   // the registry's
    StorageLog log;
};

TEST(StorageService, RequestsWaitForTheChannelAndGoOutInOrderOnOne)
{
    StorageWire s;
    EXPECT_EQ(s.sent(), std::vector<std::string>{"otm 80000026 8001"});   // attach, once made
    s.skipIdsTo(3);
    EXPECT_EQ(s.storage->loadAttributes({7, 9}), 3);
    EXPECT_EQ(s.storage->loadAttribute(1), 4);
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"create 18/25/1"});
    s.accept();
    EXPECT_EQ(s.sent(), (std::vector<std::string>{"4 00000003000000020000000700000009",
                                                   "4 000000040000000100000001"}));
    // The first answered: the second is still out, so the channel stays.
    s.answer(kStorageGetAnswer, "0000000300000000000000010000001a00000007000000026162");
    s.answer(kStorageGetAnswer, "00000063000000000000000000");   // nobody's request
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"loaded 3 result 0 attrs 7 failed -"});
    EXPECT_TRUE(s.sent().empty());
    s.answer(kStorageGetAnswer, "000000040000000500000000");
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"loaded 4 result 5 attrs - failed 1"});
    EXPECT_EQ(s.sent(), std::vector<std::string>{"destroy 0"});
    // The next request opens a new channel.
    s.storage->loadAttribute(2);
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"create 18/25/1"});
}

TEST(StorageService, AnswersTheirResultsAndTheKeysThatFailed)
{
    StorageWire s;
    s.sent();
    struct Case {
        const char* what;
        std::function<std::int32_t()> request;
        const char* sent;       // the body of the request
        std::uint16_t answerType;
        const char* answer;     // after the request id
        const char* reported;
    } cases[] = {
        {"load answered whole", [&] { return s.storage->loadAttributes({1, 2, 3}); },
         "4 %08x00000003000000010000000200000003", kStorageGetAnswer,
         "0000000000000002" "000000180000000100000000" "000000240000000300000000",
         "loaded %d result 0 attrs 1,3 failed -"},
        {"load failed in part", [&] { return s.storage->loadAttributes({1, 2, 3}); },
         "4 %08x00000003000000010000000200000003", kStorageGetAnswer,
         "0000000500000002" "000000180000000100000000" "000000240000000300000000",
         "loaded %d result 5 attrs 1,3 failed 2"},
        {"three stored, in order",
         [&] { return s.storage->storeAttributes({PLYNAttribute(5, true), PLYNAttribute(3, std::int16_t(2)),
                                                  PLYNAttribute(9)}); },
         "6 %08x00000003" "000000150000000500000001" "01" "000000230000000300000002" "0002"
         "0000002f0000000900000000",
         kStorageSetAnswer, "00000000", "stored %d result 0 keys 5,3,9"},
        {"an empty value with length 0", [&] { return s.storage->storeAttribute(PLYNAttribute(10)); },
         "6 %08x00000001000000140000000a00000000", kStorageSetAnswer, "00000007", "stored %d result 7 keys 10"},
    };
    for (const Case& c : cases) {
        const std::int32_t id = c.request();
        s.settle();
        if (s.sent() == std::vector<std::string>{"create 18/25/1"})
            s.accept();
        EXPECT_EQ(s.sent(), std::vector<std::string>{format(c.sent, id)}) << c.what;
        s.answer(c.answerType, format("%08x", id) + c.answer);
        EXPECT_EQ(s.log.take(), std::vector<std::string>{format(c.reported, id)}) << c.what;
        EXPECT_EQ(s.sent(), std::vector<std::string>{"destroy 0"}) << c.what;
    }
}

TEST(StorageService, WhatTheServerMaySendWrong)
{
    prly::test::ClientSettings traced(1533, "[Config]\r\nWDQ_PROT_STORAGE_TRACE=1\r\n");
    StorageWire s;
    s.sent();
    s.skipIdsTo(3);
    s.storage->loadAttributes({7, 9});
    s.settle();
    s.sent();
    s.accept();
    s.sent();
    // A type no storage message has: dropped, the channel kept.
    s.answer(8, "00000003");
    EXPECT_TRUE(s.log.take().empty());
    EXPECT_TRUE(s.sent().empty());
    // A count of 2 with one attribute: traced, and the request fails once
    // instead of waiting for ever; the channel is not trusted again.
    const std::size_t before = prly::test::traceLog().size();
    s.answer(kStorageGetAnswer, "000000030000000000000002000000180000000700000000");
    EXPECT_NE(prly::test::traceLog().find("WdqStorageCnl::handleGet: protocol error", before), std::string::npos);
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"loaded 3 result 80000000 attrs - failed 7,9"});
    EXPECT_EQ(s.sent(), std::vector<std::string>{"destroy 80000000"});

    // A server of version 0: the channel is closed at once and the request fails.
    s.storage->loadAttribute(1);
    s.settle();
    s.sent();
    s.accept(0);
    EXPECT_EQ(s.sent(), std::vector<std::string>{"destroy 80000010"});
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"loaded 4 result 80000010 attrs - failed 1"});
}

TEST(StorageService, UpdatesAndTheSessionGoingWithRequestsInFlight)
{
    StorageWire s;
    s.sent();
    SendToBody update;
    update.svcType = kStorageOtmSvcType;
    update.prType = kStorageOtmPrType;
    update.msgType = kStorageUpdated;
    update.data = OzmiOpaque(8, "\0\0\0\x01\0\0\0\x0a", true);
    ASSERT_TRUE(s.wire.receive(prly::test::bytesOf(WdqkMsgSendTo(0, update))));
    update.data = OzmiOpaque(6, "\0\0\0\x02\0\0", true);   // cut short: not taken, denied
    ASSERT_TRUE(s.wire.receive(prly::test::bytesOf(WdqkMsgSendTo(0, update))));
    s.settle();
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"updated 10"});
    EXPECT_EQ(s.sent(), std::vector<std::string>{format("message %u", kMsgSendToDenied)});

    // Logged out with a load and a store out: each answered once, failed.
    const std::int32_t sentLoad = s.storage->loadAttribute(1);
    s.settle();
    s.accept();
    const std::int32_t waiting = s.storage->storeAttribute(PLYNAttribute(2, true));
    CommunityServiceImpl& community = *static_cast<CommunityService*>(s.registry.getComponent(u"CommunityService"))->impl();
    community.connectionLoggedOut(0);
    s.settle();
    auto events = s.log.take();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{format("loaded %d result 80000001 attrs - failed 1", sentLoad),
                                                 format("stored %d result 80000001 keys 2", waiting),
                                                 "unavailable"}));

    // While unavailable a request is dropped, unless asked to wait; then it
    // goes once the service is back.
    s.sent();
    s.storage->loadAttribute(5);
    s.settle();
    EXPECT_TRUE(s.sent().empty());
    s.storage->setQueueWhileUnavailable(true);
    const std::int32_t queued = s.storage->loadAttribute(6);
    s.settle();
    EXPECT_TRUE(s.sent().empty());
    community.queueEvent(new ServiceEvent(kEventArrived, &community, kStorageSvcType));
    s.settle();
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"available"});
    EXPECT_EQ(s.sent(), std::vector<std::string>{"create 18/25/1"});
    s.accept();
    EXPECT_EQ(s.sent(), std::vector<std::string>{format("4 %08x0000000100000006", queued)});
}

} // namespace
