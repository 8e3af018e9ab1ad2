// The community service: logging in again after a recoverable loss on a
// clock the test turns, giving up, logout while waiting; the registry's one
// service of the name; and a session through the community server stand-in
// with the login handle's status, name and server version.

#include "messaging/services/community/plyncomm.h"
#include "messaging/toolkit/tests/community.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace prly;
using namespace std::chrono_literals;

struct ServiceLoginLog : LoginListener {
    void loggedIn(LoginEvent) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back("in");
        ++count;
    }
    void loggedOut(LoginEvent e) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(prly::test::format("out %x%s", e.reason, e.recoverable ? " recoverable" : ""));
        ++count;
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(events, {});
    }
    std::mutex lock;
    std::vector<std::string> events;
    std::atomic<int> count{0};
};

// The registry, its community service and a clock that moves when told.
struct ServiceSession {
    ServiceSession()
    {
        service = new CommunityService(&registry);
        service->addLoginListener(&log);
        service->impl()->setClock([this] { return now.load(); });
        registry.start();
    }
    ~ServiceSession()
    {
        service->removeLoginListener(&log);
        registry.stop();
    }
    void settle() { registry.getDispatcher()->waitIdle(2000ms); }
    void advance(std::uint64_t ms)
    {
        now += ms;
        service->impl()->pollRelogin();
        settle();
    }
    ComponentRegistry registry{u"VyxPrly"};
    CommunityService* service = nullptr;   // the registry's
    ServiceLoginLog log;
    std::atomic<std::uint64_t> now{1000000};
};

TEST(CommunityService, LogsInAgainAfterARecoverableLossAndGivesUpAfter630Seconds)
{
    ServiceSession s;
    CommunityServiceImpl& impl = *s.service->impl();
    s.service->setAutoRelogin(true);
    s.service->loginByPassword(u"chat.example", u"alice", u"secret");
    s.service->loginByPassword(u"other.example", u"alice", u"secret");   // one at a time: dropped
    s.settle();
    EXPECT_EQ(impl.loginAttempts(), 1u);
    EXPECT_EQ(s.service->getLogin(), nullptr);
    impl.connectionLoggedIn();
    s.settle();
    Login* login = s.service->getLogin();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"in"});

    // Lost towards the same host: one report, then quiet retries each tick.
    impl.connectionLoggedOut(0x80000220u);
    s.settle();
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"out 80000220 recoverable"});
    EXPECT_EQ(s.service->getLogin(), nullptr);
    EXPECT_TRUE(impl.reloginTimerRunning());
    s.advance(29999);
    EXPECT_EQ(impl.loginAttempts(), 1u);
    s.advance(1);
    EXPECT_EQ(impl.loginAttempts(), 2u);
    impl.connectionLoggedOut(0x80000221u);   // the attempt failed, recoverably: not reported
    s.advance(30000);
    EXPECT_EQ(impl.loginAttempts(), 3u);
    s.advance(30000);                         // no new failure: no new attempt
    EXPECT_EQ(impl.loginAttempts(), 3u);
    EXPECT_TRUE(s.log.take().empty());

    // A relogin that works keeps the handle of the first session.
    impl.connectionLoggedIn();
    s.settle();
    EXPECT_EQ(s.service->getLogin(), login);
    EXPECT_FALSE(impl.reloginTimerRunning());
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"in"});

    // Lost again and never back: reason 0, not recoverable, 630 s after the loss.
    impl.connectionLoggedOut(0x80000205u);
    s.settle();
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"out 80000205 recoverable"});
    s.advance(600000);
    EXPECT_TRUE(impl.reloginTimerRunning());
    EXPECT_TRUE(s.log.take().empty());
    s.advance(30000);
    EXPECT_FALSE(impl.reloginTimerRunning());
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"out 0"});
}

TEST(CommunityService, WhatCountsAsRecoverableAndLogoutWhileWaiting)
{
    ServiceSession s;
    CommunityServiceImpl& impl = *s.service->impl();
    // Before any good login 0x80000220 is not recoverable; without relogin a
    // recoverable loss is reported as such and nothing waits.
    s.service->loginByPassword(u"chat.example", u"alice", u"secret");
    s.settle();
    EXPECT_FALSE(impl.isRecoverable(0x80000220u));
    EXPECT_TRUE(impl.isRecoverable(0x8000022Fu));
    EXPECT_FALSE(impl.isRecoverable(0));
    impl.connectionLoggedOut(0x8000021Eu);
    s.settle();
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"out 8000021e recoverable"});
    EXPECT_FALSE(impl.reloginTimerRunning());

    // With relogin on, a logout while waiting ends the waiting at once.
    s.service->setAutoRelogin(true);
    s.service->loginByPassword(u"chat.example", u"alice", u"secret");
    s.settle();
    impl.connectionLoggedIn();
    impl.connectionLoggedOut(0x80000220u);
    s.settle();
    EXPECT_TRUE(impl.reloginTimerRunning());
    s.log.take();
    s.service->logout();
    s.settle();
    EXPECT_FALSE(impl.reloginTimerRunning());
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"out 0"});
    const std::uint32_t attempts = impl.loginAttempts();
    s.advance(60000);
    EXPECT_EQ(impl.loginAttempts(), attempts);
}

TEST(CommunityService, OneOfItsNameInARegistry)
{
    ComponentRegistry registry(u"VyxPrly");
    auto* first = new CommunityService(&registry);
    try {
        CommunityService second(&registry);
        FAIL() << "a second community service";
    } catch (const DuplicateObjectException& e) {
        EXPECT_STREQ(e.what(), "Duplicate PLYNComponents - CommunityService");
    }
    EXPECT_EQ(registry.getComponent(u"CommunityService"), first);
    EXPECT_EQ(registry.getConnection(), PLYNConnection::instance());
    PLYNConnection::release();
}

struct OwnStatusLog : MyStatusListener, MyNameListener {
    void myStatusChanged(MyStatusEvent e) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(prly::test::format("status %x", e.status.getStatusType()));
    }
    void myNameChanged(MyNameEvent) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back("name");
    }
    void myNameDenied(MyNameEvent) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back("name denied");
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events.size();
    }
    std::mutex lock;
    std::vector<std::string> events;
};

TEST(ProxySettings, EachKindFillsItsRecord)
{
    struct Case {
        const char* what;
        ProxySettings settings;
        std::uint32_t kind;
        std::uint16_t proxyPort, serverPort;
        std::uint32_t resolveMode, timeout;
    } cases[] = {
        {"direct", ProxySettings(1533, false), kProxyNone, 0, 1533, 1, 60},
        {"desktop's", ProxySettings(1533, true), kProxyBrowser, 0, 1533, 1, 60},
        {"SOCKS4", ProxySettings(u"10.0.0.9", 1080, u"ann"), kProxySocks4, 1080, 0, 1, 60},
        {"SOCKS5", ProxySettings(u"10.0.0.9", 1080, 3, u"ann", u"pw", 2), kProxySocks5, 1080, 0, 2, 60},
        {"CONNECT", ProxySettings(u"10.0.0.9", 3128, 443, true, u"ann", u"pw"), kProxyHttps, 3128, 443, 1, 10},
        {"tunnel", ProxySettings(u"10.0.0.9", 3128, 80, false, u"ann", u"pw"), kProxyTunnel, 3128, 80, 1, 60},
    };
    for (const Case& c : cases) {
        const ProxySettings copy = c.settings;   // a copy holds a record of its own
        EXPECT_EQ(copy.getKind(), c.kind) << c.what;
        EXPECT_EQ(copy.getProxyPort(), c.proxyPort) << c.what;
        EXPECT_EQ(copy.getServerPort(), c.serverPort) << c.what;
        EXPECT_EQ(copy.getResolveMode(), c.resolveMode) << c.what;
        EXPECT_EQ(copy.getTimeout(), c.timeout) << c.what;
        if (c.kind == kProxyNone || c.kind == kProxyBrowser) {
            EXPECT_TRUE(copy.getProxyHost().empty()) << c.what;
        } else {
            EXPECT_EQ(copy.getProxyHost(), u"10.0.0.9") << c.what;
            EXPECT_EQ(copy.getProxyAddress(), dottedAddress("10.0.0.9")) << c.what;
            EXPECT_EQ(copy.getUser(), u"ann") << c.what;
        }
    }
    ProxySettings viaSocks5(u"proxy.example", 1080, 3, u"ann", u"pw", 2);
    EXPECT_EQ(viaSocks5.getSocks5Option(), 3);
    EXPECT_EQ(viaSocks5.getPassword(), u"pw");
    EXPECT_EQ(viaSocks5.getProxyAddress(), 0xFFFFFFFFu);   // a name, for the proxy to resolve
    // The setters keep the record as the wire has it, whatever the kind.
    viaSocks5.setServerPort(1533);
    viaSocks5.setTimeout(7);
    EXPECT_EQ(viaSocks5.getServerPort(), 1533);
    EXPECT_EQ(viaSocks5.record().serverPort, htons(1533));
    EXPECT_EQ(viaSocks5.getTimeout(), 7u);
    ProxySettings tunnel(u"10.0.0.9", 3128, 80, false, u"", u"");
    tunnel.setServerPort(8080);
    EXPECT_EQ(tunnel.record().serverPort, 8080);
}

// The server, once for the tests that log in through it.
class CommunityServiceOnline : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new prly::test::Community({}, {"alice", "bob"});
        settings_ = new prly::test::ClientSettings(server_->port());
    }
    static void TearDownTestSuite()
    {
        delete settings_;
        delete server_;
    }
    static prly::test::Community* server_;
    static prly::test::ClientSettings* settings_;
};
prly::test::Community* CommunityServiceOnline::server_ = nullptr;
prly::test::ClientSettings* CommunityServiceOnline::settings_ = nullptr;

TEST_F(CommunityServiceOnline, ASessionThroughTheServerWithItsLoginHandle)
{
    ASSERT_NE(server_->port(), 0);
    ServiceSession s;
    {
        // A handle without a connection tells nothing of a server.
        Login detached(&s.registry, u"detached", nullptr);
        EXPECT_EQ(detached.getServerVersion(), -1);
        EXPECT_TRUE(detached.getMyPrivacy().isExclusive());
        EXPECT_TRUE(detached.getMyPrivacy().getUsers().empty());
    }
    ExrmCommMngr& loop = s.registry.getConnection()->manager();   // this thread runs the connection
    s.service->setProxy(ProxySettings(0, false));
    s.service->setProxyTimeout(5);
    // The address the client states in its handshake, in network order, as the caller gave it.
    s.service->loginByPassword(u"127.0.0.1", u"alice", u"wonder land", dottedAddress("10.1.2.3"));
    ASSERT_TRUE(loop.runUntil([&] { return s.log.count > 0; }, 30000));
    ASSERT_EQ(s.log.take(), std::vector<std::string>{"in"});
    EXPECT_TRUE(server_->says("logged in: alice @L [0-9a-f ]+, stated at 10\\.1\\.2\\.3\n"));
    Login* login = s.service->getLogin();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->getServerVersion(), (30 << 16) + 30);
    EXPECT_EQ(login->getMyUserInstance().getId().getIdText(), u"alice");

    OwnStatusLog mine;
    login->addMyStatusListener(&mine);
    login->addMyNameListener(&mine);
    // A name change needs a login type with bit 0x800: refused before it leaves, silently.
    login->changeMyName(u"Alice");
    login->setMyStatus(UserStatusRef(0x60, u"busy", 0));
    ASSERT_TRUE(loop.runUntil([&] { return mine.size() > 0; }, 10000));
    s.settle();
    EXPECT_EQ(mine.events, std::vector<std::string>{"status 60"});
    EXPECT_EQ(login->getMyStatus().getDescription(), u"busy");
    login->removeMyStatusListener(&mine);
    login->removeMyNameListener(&mine);

    s.service->logout();
    ASSERT_TRUE(loop.runUntil([&] { return s.log.count > 1; }, 20000));
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"out 0"});
    EXPECT_EQ(s.service->getLogin(), nullptr);
}

} // namespace

#include "messaging/toolkit/tests/session.h"

namespace {

struct PermissionLog : AwarenessPermissionListener {
    void permissionRequested(AwarenessPermissionEvent e) override
    {
        std::vector<std::string> ids;   // in the table's order, which is no order
        for (const PLYNUser& u : *e.users) {
            const std::u16string id = u.getId().getIdText();
            ids.emplace_back(id.begin(), id.end());
        }
        std::sort(ids.begin(), ids.end());
        std::string line = "requested";
        for (const std::string& id : ids)
            line += " " + id;
        add(line);
    }
    void permissionRequestRemoved(AwarenessPermissionEvent e) override
    {
        const std::u16string id = e.user->getId().getIdText();
        add("removed " + std::string(id.begin(), id.end()));
    }
    void permissionChangeDenied(AwarenessPermissionEvent e) override { add(prly::test::format("denied %x", e.value)); }
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::sort(events.begin(), events.end());
        return std::exchange(events, {});
    }
    std::mutex lock;
    std::vector<std::string> events;
};

std::vector<std::uint8_t> requesters(std::initializer_list<const char*> ids)
{
    SetPrivacyListBody body;
    body.withChanges = true;
    for (const char* id : ids)
        body.added.add(WdqkItem(WdqkId{id, "main"}));
    return prly::test::bytesOf(WdqkMsgSetPrivacyList(0, body));
}

TEST(AwarenessPermissions, WhoAsksWhoWentAndWhoIsAllowed)
{
    ComponentRegistry registry(u"VyxPrly");
    registry.start();
    auto settle = [&] { registry.getDispatcher()->waitIdle(2000ms); };
    ExrmCommMngr manager;
    prly::test::Wired wire(manager);
    PermissionLog log;
    {
        AwarnessPermissionManager permissions(&registry, u"", &wire);
        permissions.addAwarenessPermissionListener(&log);
        ASSERT_TRUE(wire.receive(requesters({"bob", "carol", "dave"})));
        settle();
        EXPECT_EQ(log.take(), std::vector<std::string>{"requested bob carol dave"});
        // Two requests go in one message: each is reported.
        ASSERT_TRUE(wire.receive(requesters({"bob"})));
        settle();
        EXPECT_EQ(log.take(), (std::vector<std::string>{"removed carol", "removed dave"}));
        ASSERT_TRUE(wire.receive(prly::test::bytesOf(WdqkMsgSetPrivacyDenied(0, U32Body{0x42}))));
        settle();
        EXPECT_EQ(log.take(), std::vector<std::string>{"denied 42"});

        // Only the asker itself is allowed, not its namesake of another community.
        wire.sent().clear();
        permissions.acceptRequest(PLYNUser(ObjectIdRef(WdqkId{"bob", "elsewhere"}), u"Bob", u""));
        permissions.acceptRequest(PLYNUser(ObjectIdRef(WdqkId{"carol", "main"}), u"Carol", u""));   // no longer asks
        settle();
        manager.pump(0);
        EXPECT_TRUE(wire.sent().empty());
        permissions.acceptRequest(PLYNUser(ObjectIdRef(WdqkId{"bob", "main"}), u"Bob", u""));
        settle();
        ASSERT_TRUE(manager.runUntil([&] { return !wire.sent().empty(); }, 2000));
        SetPrivacyListBody sent;
        WdqkMsg m = wire.sent()[0].message();
        ASSERT_TRUE(WdqkMsgSetPrivacyList::read(m, sent));
        ASSERT_TRUE(sent.hasSecond);   // read back: the users granted
        EXPECT_NE(sent.second.find(WdqkId{"bob", "main"}), nullptr);

        // Copies share the implementation; it goes with the last of them.
        {
            AwarnessPermissionManager copy(permissions);
            EXPECT_EQ(permissions.sharers(), 2);
        }
        EXPECT_EQ(permissions.sharers(), 1);
        wire.sent().clear();
        permissions.declineRequest(PLYNUser(ObjectIdRef(WdqkId{"bob", "main"}), u"Bob", u""));
        settle();
        EXPECT_TRUE(manager.runUntil([&] { return !wire.sent().empty(); }, 2000));
        EXPECT_EQ(wire.connectionListenerCount(), 2u);   // the event log and the implementation
        permissions.removeAwarenessPermissionListener(&log);
    }
    settle();
    EXPECT_EQ(wire.connectionListenerCount(), 1u);
    registry.stop();
}

} // namespace

namespace {

struct AnnouncementLog : AnnouncementListener {
    void announcementReceived(AnnouncementEvent e) override
    {
        const std::u16string from = e.sender.getId().getIdText();
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(std::string(e.flag ? "flagged " : "") + std::string(from.begin(), from.end()) + ": " +
                         std::string(e.text.begin(), e.text.end()));
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events.size();
    }
    std::mutex lock;
    std::vector<std::string> events;
};

// Alice's own session on the connection class, hearing announcements.
struct Hearing : prly::test::Session {
    using prly::test::Session::Session;
    void onMulticast(const WdqkLoginInfo& from, std::uint16_t type, const OzmiOpaque& data) override
    {
        // The flag byte, the text's length and the text.
        const std::string body = prly::test::text(data);
        heard.push_back(prly::test::format("%s %x flag %d ", from.userId.c_str(), type, body.empty() ? -1 : body[0]) +
                        (body.size() > 3 ? body.substr(3) : std::string()));
    }
    std::vector<std::string> heard;
};

TEST_F(CommunityServiceOnline, AnnouncementsToUsersAndGroupsAndFromOthers)
{
    prly::test::Community& server = *server_;
    ASSERT_NE(server.port(), 0);
    ServiceSession s;
    ExrmCommMngr& loop = s.registry.getConnection()->manager();
    ExrmCommMngr aliceLoop;
    Hearing alice(aliceLoop);   // logs in as alice
    ASSERT_TRUE(alice.login("127.0.0.1", prly::test::kPassword));
    s.service->loginByPassword(u"127.0.0.1", u"bob", u"wonder land");
    ASSERT_TRUE(loop.runUntil([&] { return s.log.count > 0; }, 30000));
    AnnouncementLog heard;
    s.service->addAnnouncementListener(&heard);

    // Sent: users as "@U ", groups as "@G "; a server object is no recipient.
    const PLYNUser toAlice(ObjectIdRef(WdqkId{"alice", "main"}), u"Alice", u"");
    const PLYNGroup team(ObjectIdRef(WdqkId{"team", "main"}), u"Team", u"");
    const PLYNServer host(ObjectIdRef(WdqkId{"host", "main"}), u"Host", u"");
    s.service->sendAnnouncement({&toAlice, &team, &host}, true, u"fire drill");
    ASSERT_TRUE(loop.runUntil(
        [&] {
            aliceLoop.pump(5);
            return !alice.heard.empty();
        },
        10000));
    EXPECT_EQ(alice.heard, std::vector<std::string>{"bob 0 flag 1 fire drill"});
    EXPECT_TRUE(server.says("multicast from @L [0-9a-f ]+ to @U alice,@G team\n"));

    // Received: a body of type 0 with its flag and text; another type is not an announcement.
    OzmiNdr body;
    body.putByte(1);
    body.putString("all hands");
    ASSERT_EQ(alice.multicast({"@U bob"}, 3, OzmiOpaque(body.offset(), body.data(), true)), 0);
    ASSERT_EQ(alice.multicast({"@U bob"}, 0, OzmiOpaque(body.offset(), body.data(), true)), 0);
    aliceLoop.pump(50);
    ASSERT_TRUE(loop.runUntil([&] { return heard.size() > 0; }, 10000));
    s.settle();
    EXPECT_EQ(heard.events, std::vector<std::string>{"flagged alice: all hands"});
    s.service->removeAnnouncementListener(&heard);

    s.service->logout();
    loop.runUntil([&] { return s.log.count > 1; }, 20000);
    alice.logoutAndWait();
}

} // namespace
