// Storage and awareness between two processes through the community server:
// an attribute one session stores is announced to the other session of the
// same account, which loads it; a watcher sees another user come online,
// change status and attribute 9004 (whose bytes the server fetches from him
// when asked), and go.

#include "messaging/services/awareness/plynawar.h"
#include "messaging/services/storage/plynstor.h"
#include "messaging/toolkit/tests/community.h"
#include "messaging/toolkit/tests/session.h"
#include "messaging/services/storage/tests/servicetests.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace prly;
using prly::test::format;

// Name of the environment variable that carries the community server's port to a child process.
// The two peer tests skip themselves when it is unset, so running the disabled tests by hand does
// nothing.
constexpr const char* kPeersPort = "QAN_SERVICES_PEER_PORT";

// What a session's services report, as lines.
struct Heard : LoginListener, StorageServiceListener, AwarenessServiceListener, MyAttributeListener,
               MyStatusListener, MyPrivacyListener, StatusListener, AttributeListener, AnnouncementListener {
    // Events become plain text that the tests compare as whole lines, so a change to a format here
    // must be matched in the strings awaited below.
    void loggedIn(LoginEvent) override { add("logged in"); }
    void loggedOut(LoginEvent) override { add("logged out"); }
    void serviceAvailable(StorageEvent) override { add("storage available"); }
    void attrUpdated(StorageEvent e) override
    {
        add("updated");
        // Null until a Services object sets it. The load asked for here is answered later through
        // attrLoaded, so an update from another session ends up as a "loaded" line without the
        // test asking for it.
        if (storage)
            storage->loadAttributes(e.getKeys());
    }
    void attrLoaded(StorageEvent e) override
    {
        for (const PLYNAttribute& a : e.getAttributes())
            add(format("loaded %u %s", a.getKey(), prly::test::narrow(a.getString()).c_str()));
    }
    // The result is printed in hex, and "stored 0" is the line awaited as success.
    void attrStored(StorageEvent e) override { add(format("stored %x", e.getRequestResult())); }
    void serviceAvailable(AwarenessServiceEvent) override { add("awareness available"); }
    void myAttributeChanged(AttributeEvent e) override { add(format("mine set %u", e.getKey())); }
    void myStatusChanged(MyStatusEvent e) override { add(format("my status %x", e.status.getStatusType())); }
    void myPrivacyChanged(MyPrivacyEvent e) override
    {
        // An exclusive list names those kept out, so one user in it gives "excludes 1" and an
        // empty one, which keeps nobody out, "excludes 0".
        add(format("my privacy %s %zu", e.privacy.isExclusive() ? "excludes" : "admits", e.privacy.getUsers().size()));
    }
    void userStatusChanged(StatusEvent e) override
    {
        const PLYNWatchedUser u = e.getWatchedUser();
        add(format("status %s %x", prly::test::narrow(u.getId().getIdText()).c_str(), u.getStatus().getStatusType()));
    }
    void attributeChanged(AttributeEvent e) override
    {
        // An attribute that comes without its bytes leaves the value empty and the line ends in a
        // space, as in "attribute bob 9004 ". A missing watched object is shown as "-".
        add(format("attribute %s %u %s", e.getWatchedObject() ? prly::test::narrow(e.getWatchedObject()->getId().getIdText()).c_str() : "-",
                   e.getKey(), prly::test::narrow(e.getAttribute().getString()).c_str()));
    }
    void attributeContentReceived(AttributeEvent e) override
    {
        add(format("content %s %u %s", prly::test::narrow(e.getWatchedObject()->getId().getIdText()).c_str(), e.getKey(),
                   prly::test::narrow(e.getAttribute().getString()).c_str()));
    }
    void announcementReceived(AnnouncementEvent e) override { add("announcement " + prly::test::narrow(e.text)); }
    void add(const std::string& line)
    {
        // Guards lines and cursor. Echoing under the same lock keeps the printed order equal to
        // the stored order.
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
        if (echo) {
            std::printf("peer: %s\n", line.c_str());
            // Standard output to a pipe is buffered in blocks, so without the flush the parent
            // could wait for a line that is still held in this process.
            std::fflush(stdout);
        }
    }
    bool has(const std::string& line)
    {
        // Searches all that was heard so far, so a line from long ago still counts. It suits
        // events that happen once; for a line that repeats, use next.
        std::lock_guard<std::mutex> hold(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The line heard after the last one found so.
    bool next(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        // The search starts at the cursor, so the same text can be awaited twice: "status bob 0"
        // is heard before bob logs in and again after he leaves. Lines passed over on the way
        // can't be found by a later call. A failed search leaves the cursor where it was.
        const auto found = std::find(lines.begin() + static_cast<std::ptrdiff_t>(cursor), lines.end(), line);
        if (found == lines.end())
            return false;
        // A line found at index 3 puts the cursor at 4, so it isn't matched again.
        cursor = static_cast<std::size_t>(found - lines.begin()) + 1;
        return true;
    }
    // An index rather than an iterator, since push_back may move the vector's storage. Lines are
    // only appended, so it stays valid.
    std::size_t cursor = 0;
    std::mutex lock;
    std::vector<std::string> lines;
    StorageService* storage = nullptr;
    bool echo = false;
};

// A messenger's services on the process's connection.
struct Services {
    explicit Services(Heard& heard) : heard(heard)
    {
        community = new CommunityService(&registry);
        storage = new StorageService(&registry);
        awareness = new AwarenessService(&registry);
        community->addLoginListener(&heard);
        community->addAnnouncementListener(&heard);
        storage->addStorageListener(&heard);
        awareness->addServiceListener(&heard);
        awareness->addMyAttributeListener(&heard);
        heard.storage = storage;
        // Started last, so that the listeners and heard.storage are in place before the services
        // can report anything.
        registry.start();
    }
    ~Services()
    {
        community->removeLoginListener(&heard);
        community->removeAnnouncementListener(&heard);
        storage->removeStorageListener(&heard);
        awareness->removeServiceListener(&heard);
        awareness->removeMyAttributeListener(&heard);
        registry.stop();
    }
    bool await(const std::string& line, int timeoutMs = 20000)
    {
        // Waits by running the connection's own loop, so traffic goes on while the test waits.
        return loop().runUntil([&] { return heard.has(line); }, timeoutMs);
    }
    bool awaitNext(const std::string& line, int timeoutMs = 20000)
    {
        return loop().runUntil([&] { return heard.next(line); }, timeoutMs);
    }
    ExrmCommMngr& loop() { return registry.getConnection()->manager(); }
    bool login(const char16_t* user)
    {
        // No port is given here: the tests create a ClientSettings with the server's port before
        // they log in.
        community->loginByPassword(u"127.0.0.1", user, u"wonder land");
        // The three lines may arrive in any order, because await looks through the whole history.
        // The first one to time out ends the login as failed.
        return await("logged in", 30000) && await("awareness available") && await("storage available");
    }

    // Used again by the destructor, so the Heard must be declared before the Services and outlive
    // it.
    Heard& heard;
    ComponentRegistry registry{u"VyxPrly"};
    CommunityService* community = nullptr;
    StorageService* storage = nullptr;
    AwarenessService* awareness = nullptr;
};

// The other process: alice's second session, then bob.
TEST(ServicesPeerProcess, DISABLED_Peer)
{
    const char* port = std::getenv(kPeersPort);
    if (!port)
        GTEST_SKIP() << "run by ServicesAcrossProcesses";
    prly::test::ClientSettings settings(static_cast<std::uint16_t>(std::stoi(port)));
    {
        // The block ends alice's session and its services before bob's begin. Bob needs a fresh
        // Heard too: with this one, alice's "logged in" would satisfy his login at once.
        Heard heard;
        heard.echo = true;
        Services alice(heard);
        ASSERT_TRUE(alice.login(u"alice"));
        // Not an event but a signal: echoed as "peer: ready", it tells the parent that this
        // session is up and that it may store the attribute.
        heard.add("ready");
        ASSERT_TRUE(alice.await("loaded 9 hello", 30000));
        alice.community->logout();
        ASSERT_TRUE(alice.await("logged out"));
    }
    Heard heard;
    heard.echo = true;
    Services bob(heard);
    ASSERT_TRUE(bob.login(u"bob"));
    Login* login = bob.community->getLogin();
    ASSERT_NE(login, nullptr);
    // The status listener belongs to the Login, which is fetched only after logging in, so
    // Services can't add it in its constructor.
    login->addMyStatusListener(&heard);
    login->setMyStatus(UserStatusRef(0x60, u"away", 0));
    // Waiting for the status before setting the attribute keeps the order in which the watcher
    // looks for them.
    ASSERT_TRUE(bob.await("my status 60"));
    bob.awareness->changeMyAttribute(PLYNExtendedAttribute(9004, std::u16string(u"in a meeting")));
    ASSERT_TRUE(bob.await("mine set 9004"));
    // Bob has to stay connected until then, since the server fetches the attribute's bytes from
    // him.
    ASSERT_TRUE(bob.await("announcement done", 30000));   // the watcher has seen all it wanted
    login->removeMyStatusListener(&heard);
    bob.community->logout();
    ASSERT_TRUE(bob.await("logged out"));
}

// The other process of the privacy case: bob, hidden from alice until she
// says "look".
TEST(ServicesPeerProcess, DISABLED_HiddenPeer)
{
    const char* port = std::getenv(kPeersPort);
    if (!port)
        GTEST_SKIP() << "run by ServicesAcrossProcesses";
    prly::test::ClientSettings settings(static_cast<std::uint16_t>(std::stoi(port)));
    Heard heard;
    heard.echo = true;
    Services bob(heard);
    ASSERT_TRUE(bob.login(u"bob"));
    Login* login = bob.community->getLogin();
    ASSERT_NE(login, nullptr);
    login->addMyPrivacyListener(&heard);
    PLYNPrivacy hidden(1);   // everybody but alice
    hidden.add(PLYNUser(ObjectIdRef(u"alice", u""), u"Alice", u""));
    login->setMyPrivacy(hidden);
    ASSERT_TRUE(bob.await("my privacy excludes 1"));
    bob.awareness->changeMyAttribute(PLYNExtendedAttribute(9004, std::u16string(u"busy")));
    ASSERT_TRUE(bob.await("mine set 9004"));
    // Signalled only after the privacy list and the attribute are confirmed. Alice starts watching
    // on this line, so she can't catch bob before he is hidden.
    heard.add("hidden");
    ASSERT_TRUE(bob.await("announcement look", 30000));
    // Still an exclusive list, but with nobody in it, so alice is let in.
    login->setMyPrivacy(PLYNPrivacy(1));
    ASSERT_TRUE(bob.await("my privacy excludes 0"));
    ASSERT_TRUE(bob.await("announcement done", 30000));
    login->removeMyPrivacyListener(&heard);
    bob.community->logout();
    ASSERT_TRUE(bob.await("logged out"));
}

class ServicesAcrossProcesses : public ::testing::Test {
protected:
    static std::string self()
    {
        char path[4096] = {};
        // readlink adds no terminating zero, so the string is built from the returned length. A
        // failure gives an empty path.
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
    }
};

TEST_F(ServicesAcrossProcesses, StoredAttributesReachTheOtherSessionAndWatchersSeeAnotherUser)
{
    // The inline limit is what makes the content query below necessary: "in a meeting" has 12
    // characters and so exceeds 8 bytes, and reaches the watcher without its value.
    prly::test::Community server({"--service", "24", "--service", "17", "--inline-limit", "8"}, {"alice", "bob"});
    ASSERT_NE(server.port(), 0);
    prly::test::ClientSettings settings(server.port());
    Heard heard;
    Services alice(heard);
    ASSERT_TRUE(alice.login(u"alice"));
    alice.awareness->addAttributeFilter({9004});
    WatchList list = alice.awareness->createWatchList();
    // A list created before login gets the handle -1, so this also shows that the service was
    // ready.
    ASSERT_NE(list.handle(), -1);
    list.addStatusListener(&heard);
    list.addAttributeListener(&heard);
    const PLYNUser bob(ObjectIdRef(u"bob", u""), u"Bob", u"");
    list.addItem(bob);
    // Takes the first "status bob 0" off the history, so that the same wait at the end needs a
    // second one.
    ASSERT_TRUE(alice.awaitNext("status bob 0"));   // not there yet

    // The test binary runs itself with a filter for one test. That test is marked disabled to keep
    // it out of normal runs, hence the second flag.
    qantest::Child peer({self(), "--gtest_filter=ServicesPeerProcess.DISABLED_Peer", "--gtest_also_run_disabled_tests"},
                        qantest::environmentWith({{kPeersPort, std::to_string(server.port())}}));
    auto peerSays = [&](const std::string& line) {
        // Runs alice's loop while it polls the child's output, so her connection is served
        // meanwhile. The closing newline makes sure the child's line is complete.
        return alice.loop().runUntil([&] { return peer.output().find("peer: " + line + "\n") != std::string::npos; },
                                     30000);
    };
    ASSERT_TRUE(peerSays("ready")) << peer.output();
    alice.storage->storeAttribute(PLYNAttribute(9, std::u16string(u"hello")));
    ASSERT_TRUE(alice.await("stored 0"));
    EXPECT_TRUE(peerSays("loaded 9 hello")) << peer.output();
    EXPECT_TRUE(server.says("attributes updated for @L "));

    // Bob, watched from here: online, away, an attribute too long to come
    // with its bytes, which the server gets from him when asked, and gone.
    for (const char* line : {"status bob 20", "status bob 60", "attribute bob 9004 "})
        EXPECT_TRUE(alice.awaitNext(line)) << line << "\n" << peer.output();
    list.queryAttributeContent(bob, 9004);
    EXPECT_TRUE(alice.awaitNext("content bob 9004 in a meeting")) << peer.output();
    // Lets bob log out, so it must come after his bytes have been received.
    alice.community->sendAnnouncement({&bob}, false, u"done");
    EXPECT_TRUE(alice.awaitNext("status bob 0")) << peer.output();
    // Waits for the child's own test summary. A timeout isn't checked here; the exit code on the
    // next line decides.
    alice.loop().runUntil([&] { return peer.output().find("[  PASSED  ] 1 test") != std::string::npos; }, 20000);
    EXPECT_EQ(peer.end(0), 0) << peer.output();
    list.removeStatusListener(&heard);
    list.removeAttributeListener(&heard);
    alice.community->logout();
    alice.await("logged out");
}

// A user's privacy list decides who sees him: a watcher he leaves out saw
// him online, his status and his attributes all the same. Left out, alice
// sees bob as not there and none of his attributes; once his list lets her,
// she sees him come online with them.
TEST_F(ServicesAcrossProcesses, AWatcherLeftOutOfAPrivacyListSeesNothingOfTheUser)
{
    // No inline limit is passed this time, and the short value "busy" is expected to arrive with
    // the attribute itself.
    prly::test::Community server({"--service", "24", "--service", "17"}, {"alice", "bob"});
    ASSERT_NE(server.port(), 0);
    prly::test::ClientSettings settings(server.port());
    qantest::Child peer({self(), "--gtest_filter=ServicesPeerProcess.DISABLED_HiddenPeer",
                         "--gtest_also_run_disabled_tests"},
                        qantest::environmentWith({{kPeersPort, std::to_string(server.port())}}));
    Heard heard;
    Services alice(heard);
    auto peerSays = [&](const std::string& line) {
        return alice.loop().runUntil([&] { return peer.output().find("peer: " + line + "\n") != std::string::npos; },
                                     30000);
    };
    ASSERT_TRUE(alice.login(u"alice"));
    ASSERT_TRUE(peerSays("hidden")) << peer.output();
    alice.awareness->addAttributeFilter({9004});
    WatchList list = alice.awareness->createWatchList();
    ASSERT_NE(list.handle(), -1);
    list.addStatusListener(&heard);
    list.addAttributeListener(&heard);
    const PLYNUser bob(ObjectIdRef(u"bob", u""), u"Bob", u"");
    list.addItem(bob);
    // Bob is logged in by now, yet a hidden user is reported just like an absent one.
    EXPECT_TRUE(alice.awaitNext("status bob 0")) << peer.output();

    alice.community->sendAnnouncement({&bob}, false, u"look");
    EXPECT_TRUE(alice.awaitNext("status bob 20")) << peer.output();
    EXPECT_TRUE(alice.awaitNext("attribute bob 9004 busy")) << peer.output();
    {
        std::lock_guard<std::mutex> hold(heard.lock);
        const auto shown = std::find(heard.lines.begin(), heard.lines.end(), "status bob 20");
        // awaitNext silently skips lines, so an attribute that came too early would pass unnoticed
        // above. This counts lines starting with "attribute bob", whatever their value, before the
        // first "status bob 20". With "status bob 0", "status bob 20", "attribute bob 9004 busy"
        // the range stops at the second line and the count is 0.
        EXPECT_EQ(std::count_if(heard.lines.begin(), shown,
                                [](const std::string& l) { return l.rfind("attribute bob", 0) == 0; }),
                  0);
    }
    alice.community->sendAnnouncement({&bob}, false, u"done");
    EXPECT_TRUE(alice.awaitNext("status bob 0")) << peer.output();
    alice.loop().runUntil([&] { return peer.output().find("[  PASSED  ] 1 test") != std::string::npos; }, 20000);
    EXPECT_EQ(peer.end(0), 0) << peer.output();
    list.removeStatusListener(&heard);
    list.removeAttributeListener(&heard);
    alice.community->logout();
    alice.await("logged out");
}

} // namespace
