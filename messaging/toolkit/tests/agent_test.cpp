// The agent link: the shared-memory queues and their fragments, what the
// other process may have written into them, the agent wrapper's dispatch,
// and logins through qanconnagent (directly, through the proxy it was
// given, and through the system's proxy settings), an agent that never gets
// ready and one that is not there.

#include "messaging/toolkit/agentlink.h"
#include "messaging/toolkit/tests/community.h"
#include "platform/namedlock.h"
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

using namespace prly;
using prly::test::Community;
using prly::test::ProxyProgram;
using prly::test::Session;

std::string uniqueQueueName(const char* what)
{
    static int n = 0;
    return std::string("test-queue-") + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

CommMsg messageOf(std::uint32_t kind, std::size_t dataLength, std::uint8_t fill)
{
    CommMsg m;
    m.kind = kind;
    m.value = 7;
    const std::vector<std::uint8_t> data(dataLength, fill);
    m.data.assignCopy(static_cast<std::uint32_t>(data.size()), data.data());
    return m;
}

TEST(AgentQueues, MessagesTravelInFragmentsThroughTheSegment)
{
    // [u32 link][u16 + no name][u32 kind][u32 value][u32 + 994 bytes]: 1,012 bytes.
    const CommMsg exact = messageOf(12, 994, 0xAB);
    const auto fragments = splitMessage(exact, 5);
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[1].index, 1u);
    EXPECT_EQ(fragments[1].count, 2u);
    EXPECT_TRUE(std::all_of(std::begin(fragments[1].data), std::end(fragments[1].data), [](std::uint8_t b) { return b == 0; }));

    const std::string name = uniqueQueueName("travel");
    std::vector<CommMsg> got;
    std::mutex lock;
    {
        SharedMemoryConsumer consumer(name);
        ASSERT_TRUE(consumer.start([&](CommMsg& m) {
            std::lock_guard<std::mutex> hold(lock);
            got.push_back(m);
        }));
        SharedMemoryProducer producer;
        ASSERT_TRUE(producer.open(name));
        ASSERT_TRUE(producer.send(exact));
        ASSERT_TRUE(producer.send(messageOf(6, 60000, 0x11)));   // 60 fragments: more than the slots
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (got.size() == 2)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(consumer.packets().produced(), 2u + 60u);
        // The objects are the user's alone.
        struct stat info {};
        ASSERT_EQ(::stat(("/dev/shm" + systemObjectName(name, "")).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(("/dev/shm/sem." + systemObjectName(name, "produced.semaphore.suffix").substr(1)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_NE(systemObjectName(name, "").find("-" + std::to_string(::getuid()) + "-"), std::string::npos);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 12u);
    EXPECT_EQ(got[0].data.length(), 994u);
    EXPECT_EQ(got[1].data.length(), 60000u);
    EXPECT_EQ(got[1].data.data()[59999], 0x11);
    // The consumer's end took its names with it.
    SharedMemoryProducer late;
    EXPECT_FALSE(late.open(name));
}

// Queue names are open to every user of the machine. A segment at a queue's
// name that is open to others, or (for a test run as root) another user's,
// is not written to: it would hand this user's messages to whoever made it.
TEST(AgentQueues, AQueueOthersCanReadIsNotOpened)
{
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
    } cases[] = {
        {"this user's, open to others", 0666, ::getuid()},
        {"this user's, readable by its group", 0640, ::getuid()},
        {"another user's", 0600, 65534},
    };
    for (const auto& c : cases) {
        if (c.owner != ::getuid() && ::geteuid() != 0)
            continue;
        const std::string name = uniqueQueueName("planted");
        const std::string segment = systemObjectName(name, "");
        const int fd = ::shm_open(segment.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(::ftruncate(fd, kSegmentSize), 0);
        ASSERT_EQ(::fchmod(fd, c.mode), 0);
        ASSERT_EQ(::fchown(fd, c.owner, static_cast<gid_t>(-1)), 0);
        ::close(fd);
        // Its semaphores too, so that nothing but the segment's owner and
        // mode tells it from a queue of ours.
        std::vector<std::string> semaphores;
        for (const char* suffix : {"produced.semaphore.suffix", "waiting.msg.event.suffix"}) {
            semaphores.push_back(systemObjectName(name, suffix));
            sem_t* made = ::sem_open(semaphores.back().c_str(), O_CREAT | O_EXCL, 0600, 1);
            ASSERT_NE(made, SEM_FAILED) << c.what;
            ::sem_close(made);
        }
        SharedMemoryProducer producer;
        EXPECT_FALSE(producer.open(name)) << c.what;
        ::shm_unlink(segment.c_str());
        for (const std::string& semaphore : semaphores)
            ::sem_unlink(semaphore.c_str());
    }
}

TEST(AgentQueues, ASendWaitsForAFreeSlotOnlySoLong)
{
    const std::string name = uniqueQueueName("full");
    PacketConsumer consumer(name);   // started, but nobody takes
    ASSERT_TRUE(consumer.start());
    PacketProducer producer(name);
    ASSERT_TRUE(producer.open());
    Fragment f;
    f.count = 1;
    for (std::uint32_t i = 0; i < kSegmentSlots; ++i)
        ASSERT_TRUE(producer.send(f, 100)) << i;
    EXPECT_FALSE(producer.send(f, 100));   // 50 slots filled
    Fragment taken;
    ASSERT_TRUE(consumer.take(taken));
    EXPECT_TRUE(producer.send(f, 100));
}

TEST(AgentQueues, FragmentsAreCombinedAndCheckedAgainstTheSegment)
{
    std::vector<CommMsg> got;
    MessageCombiner combiner([&](CommMsg& m) { got.push_back(m); }, std::chrono::milliseconds(1000));
    const auto a = splitMessage(messageOf(12, 3000, 0xAA), 1);
    const auto b = splitMessage(messageOf(12, 2500, 0xBB), 2);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        combiner.add(b[2 - i]);
        combiner.add(a[i]);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data.length(), 2500u);   // b's last fragment came first
    EXPECT_EQ(got[0].data.data()[0], 0xBB);
    EXPECT_EQ(got[1].data.length(), 3000u);
    EXPECT_EQ(got[1].data.data()[2999], 0xAA);

    struct Case {
        const char* what;
        std::function<void(Fragment&)> damage;
    } cases[] = {
        {"index outside the count", [](Fragment& f) { f.index = f.count; }},
        {"no fragments", [](Fragment& f) { f.count = 0; }},
        {"more fragments than any message has", [](Fragment& f) { f.count = 0xFFFFFFFFu; }},
    };
    for (const auto& c : cases) {
        Fragment f = a[0];
        f.id = 40;
        c.damage(f);
        combiner.add(f);
        EXPECT_EQ(combiner.pending(), 0u) << c.what;
    }
    // A count that changes, or a fragment twice, is no message.
    Fragment one = a[0], again = a[0], other = a[1];
    one.id = again.id = other.id = 41;
    other.count = 2;
    combiner.add(one);
    combiner.add(again);
    combiner.add(other);
    EXPECT_EQ(combiner.pending(), 1u);
    EXPECT_EQ(got.size(), 2u);
    // Fragments that never complete are dropped after the time-out.
    combiner.expire(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    EXPECT_EQ(combiner.pending(), 0u);
}

TEST(AgentQueues, ASegmentDamagedByTheOtherSideIsNotTrusted)
{
    const std::string name = uniqueQueueName("damaged");
    PacketConsumer consumer(name);
    ASSERT_TRUE(consumer.start());
    PacketProducer producer(name);
    ASSERT_TRUE(producer.open());
    Fragment f;
    f.count = 1;
    ASSERT_TRUE(producer.send(f, 100));
    const int fd = ::shm_open(systemObjectName(name, "").c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    auto* view = static_cast<std::uint8_t*>(::mmap(nullptr, kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t value;
    } cases[] = {
        {"head outside the queue", 136, 99},
        {"count above the capacity", 136 + 8, 51},
        {"capacity changed", 136 + 112, 1000},
    };
    for (const auto& c : cases) {
        std::uint32_t saved = 0;
        std::memcpy(&saved, view + c.offset, 4);
        std::memcpy(view + c.offset, &c.value, 4);
        Fragment out;
        EXPECT_FALSE(consumer.take(out)) << c.what;
        std::memcpy(view + c.offset, &saved, 4);
    }
    // A slot number outside the slots.
    std::uint32_t head = 0;
    std::memcpy(&head, view + 136, 4);
    std::uint16_t savedSlot = 0;
    std::memcpy(&savedSlot, view + 136 + 12 + head * 2, 2);
    const std::uint16_t bad = 77;
    std::memcpy(view + 136 + 12 + head * 2, &bad, 2);
    Fragment out;
    EXPECT_FALSE(consumer.take(out));
    std::memcpy(view + 136 + 12 + head * 2, &savedSlot, 2);
    EXPECT_TRUE(consumer.take(out));
    ::munmap(view, kSegmentSize);
}

class CountingSession : public Session {
public:
    using Session::Session;
    std::vector<std::uint32_t> lengths;
    bool processMessage(std::uint32_t length, const std::uint8_t* bytes) override
    {
        lengths.push_back(length);
        return Session::processMessage(length, bytes);
    }
};

void setAgentProgram(const std::string& path)
{
    const std::string key = AgentProtocolWrapper::registryKey("");
    if (path.empty()) {
        plat::regDeleteTree(plat::HKEY_LOCAL_MACHINE, key.c_str());
        return;
    }
    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, key.c_str(), "", path), 0u);
}

TEST(AgentLinkDispatch, DataFromTheAgentIsCutIntoWireMessages)
{
    setAgentProgram("");
    ExrmCommMngr manager;
    CountingSession session(manager);
    AgentProtocolWrapper wrapper(&session, manager, "127.0.0.1", 1533, "", 0, true, "", "", "");
    ASSERT_NE(wrapper.link(), nullptr);
    const auto failed = wrapper.link()->takeIncoming();
    ASSERT_EQ(failed.size(), 1u);   // no agent is registered
    EXPECT_EQ(failed[0].kind, kCommConnectFailed);
    EXPECT_EQ(failed[0].value, kAgentNotStarted);
    // Two messages and three bytes too few for a third.
    WdqkMsg first(std::uint16_t(14), 0u), second(std::uint16_t(15), 0u);
    OzmiNdr data;
    for (const WdqkMsg* m : {&first, &second}) {
        data.putLong(m->offset(), true);
        data.putBytes(m->data(), m->offset());
    }
    data.putBytes("\x00\x00\x01", 3);
    CommMsg incoming;
    incoming.kind = kCommIncoming;
    incoming.data.assignCopy(data.offset(), data.data());
    wrapper.link()->arrived(incoming);
    wrapper.dispatch();
    EXPECT_EQ(session.lengths, (std::vector<std::uint32_t>{8, 8}));
    wrapper.close();
}

// Waits until the agent of a link name has ended (it ends a few seconds
// after its last link, and 15 s after its start when no link came); true
// when it did. The guard is well past those 15 s: a login that gave the
// agent up before it linked, on a loaded machine, left an agent that ended
// just after a guard of 15 s.
bool agentEnded(const std::string& linkName, int timeoutMs = 60000)
{
    std::uint32_t lock = 0;
    if (plat::namedLockOpen(systemObjectName(kAgentExistPrefix + linkName, "").substr(1), &lock) != 0)
        return false;
    const plat::LockWait w = plat::namedLockWait(lock, static_cast<DWORD>(timeoutMs));
    const bool ended = w == plat::LockWait::kAcquired || w == plat::LockWait::kAbandoned;
    if (ended)
        plat::namedLockRelease(lock);
    plat::namedLockClose(lock);
    return ended;
}

// The agent's logins: each case its own link name, so that no agent of an
// earlier case serves it.
TEST(AgentLogin, ThroughQanconnagent)
{
    Community server;
    ASSERT_NE(server.port(), 0);
    const prly::test::ClientSettings settings(server.port());
    setAgentProgram(QAN_CONNAGENT_PROGRAM);
    ProxyProgram tinyproxy(ProxyProgram::Tinyproxy);
    ExrmCommMngr manager;
    {
        // The system's settings, no proxy set: straight to the server.
        qantest::ScopedEnvironment https("https_proxy", std::nullopt), all("all_proxy", std::nullopt);
        Session session(manager);
        ASSERT_TRUE(session.login("127.0.0.1", prly::test::kPassword, ExrmProxyData::none(0, true)));
        EXPECT_TRUE(session.protocol()->isAgent());
        EXPECT_EQ(session.authentication().authType, 4);
        EXPECT_TRUE(session.logoutAndWait());
        EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{0});
    }
    if (tinyproxy.program().empty()) {
        std::printf("skipped: tinyproxy is not installed\n");
        return;
    }
    {
        // The system's settings name tinyproxy.
        qantest::ScopedEnvironment https("https_proxy", "http://127.0.0.1:" + std::to_string(tinyproxy.port()));
        Session session(manager);
        ASSERT_TRUE(session.login("localhost", prly::test::kPassword, ExrmProxyData::none(0, true)));
        EXPECT_TRUE(session.protocol()->isAgent());
        EXPECT_TRUE(session.logoutAndWait());
        EXPECT_NE(tinyproxy.output().find("CONNECT localhost:" + std::to_string(server.port())), std::string::npos)
            << tinyproxy.output();
        // That agent keeps the settings it started with: none of it may serve a later run.
        EXPECT_TRUE(agentEnded("@localhost@@"));
    }
    {
        // A port past 65535 is no port of tinyproxy's, nor any other: the
        // login fails, where it once went to the port 65536 below.
        qantest::ScopedEnvironment https("https_proxy",
                                         "http://127.0.0.1:" + std::to_string(tinyproxy.port() + 65536));
        const std::size_t before = tinyproxy.output().size();
        Session session(manager);
        EXPECT_FALSE(session.login("localhost", prly::test::kPassword, ExrmProxyData::none(0, true)));
        EXPECT_EQ(tinyproxy.output().find("CONNECT", before), std::string::npos) << tinyproxy.output();
        EXPECT_TRUE(agentEnded("@localhost@@"));
    }
    {
        // The tunnel's kind: the agent goes through the proxy it is given.
        Session session(manager);
        ASSERT_TRUE(session.login("127.0.0.1", prly::test::kPassword,
                                  ExrmProxyData::http("127.0.0.1", tinyproxy.port(), 0, false, "", "")));
        EXPECT_TRUE(session.protocol()->isAgent());
        EXPECT_TRUE(session.logoutAndWait());
        EXPECT_NE(tinyproxy.output().find("CONNECT 127.0.0.1:" + std::to_string(server.port())), std::string::npos);
    }
}

TEST(AgentLogin, AnAgentThatNeverGetsReadyOrIsNotThere)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    {
        setAgentProgram("");
        Session session(manager);
        EXPECT_FALSE(session.login("127.0.0.1", prly::test::kPassword, ExrmProxyData::none(0, true)));
        EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{kAgentNotStarted});
    }
    // A program that starts and stays silent.
    const std::string fake = (qantest::freshFolder("agent") / "silent-agent").string();
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\nexec sleep 12\n";
    }
    ::chmod(fake.c_str(), 0700);
    setAgentProgram(fake);
    Session session(manager);
    const auto started = std::chrono::steady_clock::now();
    // The tunnel's kind falls back to the toolkit's own tunnel, here to the server itself.
    ASSERT_TRUE(session.login("localhost", prly::test::kPassword,
                              ExrmProxyData::http("localhost", server.port(), 0, false, "", ""), 40000));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(AgentProtocolWrapper::kReadyWaitMs));
    EXPECT_EQ(session.lastConnectFailure(), kAgentNotReady);
    EXPECT_FALSE(session.protocol()->isAgent());
    auto* wrapper = dynamic_cast<WdqProtocolWrapper*>(session.protocol());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->transport().tunnelEstablished());
    EXPECT_TRUE(session.logoutAndWait());
}

} // namespace
