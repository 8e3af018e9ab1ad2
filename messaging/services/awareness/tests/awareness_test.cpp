// The awareness service over a logged-in connection that records what it
// sends: the filter and own attributes waiting for the buddy-list channel,
// the inline limit and the server's content requests, the subscribe and
// unsubscribe decisions of several watch lists, what the server sends about
// watched objects, and the watch lists' listeners and handles.

#include "messaging/services/awareness/blproto.h"
#include "messaging/services/awareness/plynawar.h"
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

struct Log : AwarenessServiceListener, MyAttributeListener, StatusListener, AttributeListener {
    explicit Log(prly::test::Wired* wire = nullptr) : wire(wire) {}
    void serviceAvailable(AwarenessServiceEvent) override
    {
        add(wire ? format("available after %zu sent", wire->sent().size()) : "available");
    }
    void serviceUnavailable(AwarenessServiceEvent) override { add("unavailable"); }
    void myAttributeChangeFailed(AttributeEvent e) override { add(format("mine failed %u %x", e.getKey(), e.getValue())); }
    void myAttributeChanged(AttributeEvent e) override { add(format("mine set %u", e.getKey())); }
    void myAttributeRemoved(AttributeEvent e) override { add(format("mine removed %u", e.getKey())); }
    void myAttributeRemoveFailed(AttributeEvent e) override
    {
        add(format("mine remove failed %u %x", e.getKey(), e.getValue()));
    }
    void userStatusChanged(StatusEvent e) override
    {
        const PLYNWatchedUser u = e.getWatchedUser();
        add(format("list %d status %s %x", e.listHandle, prly::test::narrow(u.getId().getIdText()).c_str(),
                   u.getStatus().getStatusType()));
    }
    void attributeChanged(AttributeEvent e) override
    {
        const PLYNObject* o = e.getWatchedObject();
        add(format("list %d %s %s attribute %u %u", e.listHandle,
                   dynamic_cast<const PLYNWatchedServer*>(o) ? "server" : "user",
                   o ? prly::test::narrow(o->getId().getIdText()).c_str() : "-", e.getKey(), e.getAttribute().getValueLength()));
    }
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
    prly::test::Wired* wire;
    std::mutex lock;
    std::vector<std::string> events;
};

// An awareness service on the recorded connection.
struct AwareWire : prly::test::StoreWire {
    AwareWire()
    {
        awareness = new AwarenessService(&registry, &wire);
        awareness->addServiceListener(&log);
        awareness->addMyAttributeListener(&log);
        registry.start();
        settle();
    }
    ~AwareWire()
    {
        awareness->removeServiceListener(&log);
        awareness->removeMyAttributeListener(&log);
    }
    CommunityServiceImpl& community()
    {
        return *static_cast<CommunityService*>(registry.getComponent(CommunityService::kName))->impl();
    }
    void login()
    {
        community().connectionLoggedIn();
        settle();
    }
    void accept(const OzmiOpaque& data) { StoreWire::accept(kBlSvcType, kBlPrType, kBlVersion, data); }
    void acceptWithLimit(std::uint32_t limit)
    {
        OzmiNdr w;
        writeChannelRetData(w, limit);
        accept(OzmiOpaque(w.offset(), w.data(), true));
    }
    void serverSends(std::uint16_t type, const OzmiNdr& body) { StoreWire::serverSends(type, body.data(), body.offset()); }
    void loggedInAndOpen(std::uint32_t limit = 0)
    {
        login();
        sent();
        acceptWithLimit(limit);
        sent();
        log.take();
    }

    AwarenessService* awareness = nullptr;
    Log log{&wire};
};

template <class Write>
std::string body(Write write)
{
    OzmiNdr w;
    write(w);
    return prly::test::writtenHex(w);
}

TEST(AwarenessService, TheFilterAndOwnAttributesWaitForTheChannel)
{
    AwareWire s;
    EXPECT_EQ(s.awareness->createWatchList().handle(), -1);   // no client before the login
    s.awareness->addAttributeFilter({9004});
    s.awareness->addAttributeFilter({9004});
    s.awareness->changeMyAttribute(PLYNExtendedAttribute(9, std::int32_t(5)));
    s.settle();
    EXPECT_TRUE(s.sent().empty());
    EXPECT_FALSE(s.awareness->isServiceAvailable());
    s.login();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"create 11/11/30005"});
    s.acceptWithLimit(0);
    // Everything that waited went out, in order, before the service was announced.
    EXPECT_EQ(s.sent(), (std::vector<std::string>{
                            "203 " + body([](OzmiNdr& w) { writeBlFilter(w, {9004}); }),
                            "203 " + body([](OzmiNdr& w) { writeBlFilter(w, {9004, 9004}); }),
                            "201 " + body([](OzmiNdr& w) {
                                writeBlOwnAttribute(w, OzmiAttributeEx(9, OzmiOpaque(4, "\0\0\0\x05")), true);
                            }),
                        }));
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"available after 4 sent"});
    EXPECT_TRUE(s.awareness->isServiceAvailable());

    // Removing takes every copy of a key; setting replaces the whole filter.
    struct Step {
        std::function<void()> request;
        std::vector<std::uint32_t> sent;
    } steps[] = {
        {[&] { s.awareness->removeAttributeFilter({9004}); }, {}},
        {[&] { s.awareness->setAttributeFilter({1, 2, 1}); }, {1, 2, 1}},
        {[&] { s.awareness->addAttributeFilter({3}); }, {1, 2, 1, 3}},
        {[&] { s.awareness->setAttributeFilter({}); }, {}},
    };
    for (const Step& step : steps) {
        step.request();
        s.settle();
        EXPECT_EQ(s.sent(), std::vector<std::string>{"203 " + body([&](OzmiNdr& w) { writeBlFilter(w, step.sent); })});
    }
}

std::string bytesOfLength(std::size_t n) { return std::string(n, 'v'); }

TEST(AwarenessService, OwnAttributesAgainstTheInlineLimitAndTheServersRequests)
{
    struct Case {
        const char* what;
        bool readable;
        std::uint32_t limit;
        std::size_t length;
        bool withBytes;
    } cases[] = {
        {"longer than the limit", true, 100, 150, false},
        {"as long as the limit: held back too", true, 100, 100, false},
        {"shorter", true, 100, 99, true},
        {"limit 0", true, 0, 150, true},
        {"unreadable acceptance data: no limit", false, 0, 150, true},
    };
    for (const Case& c : cases) {
        AwareWire s;
        s.login();
        s.sent();
        if (c.readable)
            s.acceptWithLimit(c.limit);
        else
            s.accept(OzmiOpaque(2, "\0\x01", true));
        s.sent();
        s.log.take();
        const std::string value = bytesOfLength(c.length);
        s.awareness->changeMyAttribute(PLYNExtendedAttribute(7, PLYNStream(value.data(), std::int64_t(value.size()))));
        s.settle();
        const OzmiAttributeEx attribute(7, OzmiOpaque(static_cast<std::uint32_t>(value.size()), value.data()));
        EXPECT_EQ(s.sent(), std::vector<std::string>{"201 " + body([&](OzmiNdr& w) {
                                                         writeBlOwnAttribute(w, attribute, c.withBytes);
                                                     })})
            << c.what;
        // The server asks for the bytes: only one held back is answered, once.
        OzmiNdr ask;
        BlAttrGetContent{BlId(kBlUser, "alice", "main"), 7, 5}.write(ask);
        s.serverSends(kBlGetContent, ask);
        BlAttrGotContent answer;
        answer.result = c.withBytes ? 0x80000000u : 0;
        answer.reference = 5;
        answer.object = BlId(kBlUser, "", "");   // this login's own id: none on this connection
        answer.key = 7;
        if (!c.withBytes) {
            answer.attribute.setKey(7);
            answer.attribute.setValue(attribute.value());
        }
        EXPECT_EQ(s.sent(), std::vector<std::string>{format("%u ", c.withBytes ? kBlContentFailed : kBlContent) +
                                                     body([&](OzmiNdr& w) { answer.write(w); })})
            << c.what;
        // A removal that succeeds says so, unless the attribute was held back.
        OzmiNdr removed;
        BlAttrUpdResult{7, 0}.write(removed);
        s.awareness->changeMyAttribute(PLYNExtendedAttribute(7, PLYNStream(value.data(), std::int64_t(value.size()))));
        s.settle();
        s.sent();
        s.serverSends(kBlRemoveResult, removed);
        EXPECT_EQ(s.log.take(), c.withBytes ? std::vector<std::string>{"mine removed 7"} : std::vector<std::string>{})
            << c.what;
    }

    // The server's answers to own requests, and the channel's end told once.
    AwareWire s;
    s.loggedInAndOpen(100);
    for (auto [type, key, reason] : {std::tuple{kBlSetResult, 9u, 0u}, std::tuple{kBlSetResultToo, 9u, 5u},
                                     std::tuple{kBlRemoveResultToo, 8u, 6u}}) {
        OzmiNdr m;
        BlAttrUpdResult{key, reason}.write(m);
        s.serverSends(type, m);
    }
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{"mine set 9", "mine failed 9 5", "mine remove failed 8 6"}));
    const std::string held = bytesOfLength(150);
    s.awareness->changeMyAttribute(PLYNExtendedAttribute(7, PLYNStream(held.data(), 150)));
    s.settle();
    ASSERT_TRUE(s.wire.receive(prly::test::bytesOf(WdqkMsgDestroyCnl(s.channel, DestroyChannelBody{0x42, {}}))));
    s.settle();
    s.community().connectionLoggedOut(0);
    s.settle();
    EXPECT_EQ(s.log.take(), std::vector<std::string>{"unavailable"});
    EXPECT_FALSE(s.awareness->isServiceAvailable());
    // Back again: what was held back went with the channel.
    s.login();
    s.sent();
    s.acceptWithLimit(100);
    s.sent();
    OzmiNdr ask;
    BlAttrGetContent{BlId(kBlUser, "alice", "main"), 7, 6}.write(ask);
    s.serverSends(kBlGetContent, ask);
    const std::vector<std::string> answered = s.sent();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].rfind(format("%u ", kBlContentFailed), 0), 0u);
}

std::string request(std::initializer_list<BlId> ids)
{
    BlRequestMsg m;
    for (const BlId& id : ids)
        m.add(id);
    return prly::test::writtenHex(m);
}

TEST(AwarenessService, WatchListsSubscribeOnceAndLetGoWhenTheLastStops)
{
    prly::test::ClientSettings traced(1533, "[Debug]\r\nBl_CHANNEL=1\r\n");
    AwareWire s;
    s.loggedInAndOpen();
    const BlId bob(kBlUser, "bob", "main"), carol(kBlUser, "carol", "main"), host(kBlServer, "host", "main");
    const PLYNUser bobUser(ObjectIdRef(bob.id), u"Bob", u""), carolUser(ObjectIdRef(carol.id), u"Carol", u"");
    WatchList first = s.awareness->createWatchList(), second = s.awareness->createWatchList();
    ASSERT_NE(first.handle(), -1);
    ASSERT_NE(first.handle(), second.handle());
    first.addStatusListener(&s.log);
    second.addStatusListener(&s.log);
    second.addAttributeListener(&s.log);

    // Two users added at once: one subscription for both.
    first.addItems({&bobUser, &carolUser});
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"104 " + request({bob, carol})});
    // A snapshot that promises more records than it holds: those there count.
    OzmiNdr snapshot;
    snapshot.putLong(3);
    BlUserMsg online;
    online.user = bob;
    online.online = true;
    online.status.type = 0x60;
    online.write(snapshot);
    BlUserMsg offline;
    offline.user = carol;
    offline.write(snapshot);
    s.serverSends(kBlSnapshot, snapshot);
    EXPECT_EQ(s.log.take(), (std::vector<std::string>{format("list %d status bob 60", first.handle()),
                                                       format("list %d status carol 0", first.handle())}));

    // Bob watched by a second list: told at once what is known, nothing sent.
    second.addItem(bobUser);
    second.addItem(PLYNServer(ObjectIdRef(host.id), u"", u""));
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"104 " + request({host})});
    EXPECT_EQ(s.log.take(), std::vector<std::string>{format("list %d status bob 60", second.handle())});

    // What the server says of watched objects: a server's attribute (traced
    // with its kind), a group's content (nobody's here), an id change.
    const std::size_t before = prly::test::traceLog().size();
    OzmiNdr change;
    BlObjAttrChanged attributeOfHost;
    attributeOfHost.object = host;
    attributeOfHost.attribute.setKey(9004);
    attributeOfHost.attribute.setValue(OzmiOpaque(1, "\x01"));
    attributeOfHost.write(change);
    s.serverSends(kBlAttributeChanged, change);
    EXPECT_NE(prly::test::traceLog().find("Got Attribute change for Object type 8 host(main)", before), std::string::npos);
    OzmiNdr aboutGroup;
    BlAttrGotContent groupContent;
    groupContent.object = BlId(kBlGroup, "team", "main");
    groupContent.write(aboutGroup);
    s.serverSends(kBlContent, aboutGroup);
    EXPECT_EQ(s.log.take(), std::vector<std::string>{format("list %d server host attribute 9004 1", second.handle())});
    OzmiNdr renamed;
    writeBlIdChanged(renamed, bob, BlId(kBlUser, "robert", "main"));
    s.serverSends(kBlIdChange, renamed);
    for (const char* who : {"bob", "robert"}) {
        OzmiNdr update;
        BlUserMsg m;
        m.user = BlId(kBlUser, who, "main");
        m.online = true;
        m.status.type = 0x30;
        m.write(update);
        s.serverSends(kBlUserUpdate, update);
    }
    auto heard = s.log.take();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{format("list %d status robert 30", first.handle()),
                                                format("list %d status robert 30", second.handle())}));

    // The first list closed: carol is nobody's now, robert still the second's.
    first.close();
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"105 " + request({carol})});
    // Its handle finds nothing any more.
    first.addItem(bobUser);
    s.settle();
    EXPECT_TRUE(s.sent().empty());
    // The last session stopping lets go of everything at once.
    second.stopWatching();
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"105 00000000"});
    first.removeStatusListener(&s.log);
    second.removeStatusListener(&s.log);
    second.removeAttributeListener(&s.log);
}

TEST(AwarenessService, AWatchedGroupsMembersComeAndGoWithIt)
{
    AwareWire s;
    s.loggedInAndOpen();
    const BlId team(kBlGroup, "team", "main"), dave(kBlUser, "dave", "main");
    WatchList list = s.awareness->createWatchList();
    list.addStatusListener(&s.log);
    list.addItem(PLYNGroup(ObjectIdRef(team.id), u"Team", u""));
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"104 " + request({team})});
    // A member online: watched through the group (its own subscription),
    // reported with the group's name for it; offline, let go again.
    auto member = [&](bool online) {
        OzmiNdr m;
        BlUserMsg record;
        record.user = dave;
        record.groupId = "team";
        record.online = online;
        record.status.type = 0x40;
        record.userName = "Dave";
        record.write(m);
        s.serverSends(kBlUserUpdate, m);
    };
    member(true);
    EXPECT_EQ(s.sent(), std::vector<std::string>{"104 " + request({dave})});
    EXPECT_EQ(s.log.take(), std::vector<std::string>{format("list %d status dave 40", list.handle())});
    member(false);
    EXPECT_EQ(s.sent(), std::vector<std::string>{"105 " + request({dave})});
    EXPECT_EQ(s.log.take(), std::vector<std::string>{format("list %d status dave 0", list.handle())});
    // The group emptied by the server: its members go, the group stays watched.
    member(true);
    s.sent();
    s.log.take();
    OzmiNdr clear;
    team.marshal(clear);
    s.serverSends(kBlClearGroup, clear);
    EXPECT_EQ(s.sent(), std::vector<std::string>{"105 " + request({dave})});
    // The group's own session is a session of the client too: stopping the
    // list names the group rather than everything.
    list.stopWatching();
    s.settle();
    EXPECT_EQ(s.sent(), std::vector<std::string>{"105 " + request({team})});
    list.removeStatusListener(&s.log);
}

// Calls the next listener only when told; the first destroys the list.
struct Destroyer : StatusListener {
    void userStatusChanged(StatusEvent) override
    {
        ++calls;
        if (remove)
            list->removeStatusListener(this);
        if (destroy)
            delete list;
    }
    WatchList* list = nullptr;
    bool destroy = false;
    bool remove = false;
    int calls = 0;
};

TEST(WatchList, ListenersHandlesAndCopies)
{
    ComponentRegistry registry(u"VyxPrly");
    registry.start();
    auto post = [&](PLYNEvent* e) {
        registry.getDispatcher()->post(e);
        registry.getDispatcher()->waitIdle(2000ms);
    };
    auto* list = new WatchList(&registry, u"Awareness", 7);
    Log log;
    list->addAttributeListener(&log);
    list->addStatusListener(&log);
    {
        // A copy has no listeners of its own but hears the same handle.
        WatchList copy(*list);
        Log copied;
        copy.addStatusListener(&copied);
        auto* other = new AttributeEvent(kAttributeChanged, nullptr);
        other->listHandle = 8;
        post(other);
        post(new StatusEvent(kUserStatusChanged, nullptr, 7));
        EXPECT_EQ(log.take(), std::vector<std::string>{"list 7 status  20"});
        EXPECT_EQ(copied.take(), std::vector<std::string>{"list 7 status  20"});
        copy.removeStatusListener(&copied);
    }
    // One that removes itself, one after it: each called once.
    Destroyer leaving, after;
    leaving.list = after.list = list;
    leaving.remove = true;
    list->addStatusListener(&leaving);
    list->addStatusListener(&after);
    post(new StatusEvent(kUserStatusChanged, nullptr, 7));
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(after.calls, 1);
    // One that destroys the list: nobody after it is called, nothing touched.
    list->removeStatusListener(&after);
    list->removeStatusListener(&log);
    Destroyer destroyer, never;
    destroyer.list = list;
    destroyer.destroy = true;
    list->addStatusListener(&destroyer);
    list->addStatusListener(&never);
    post(new StatusEvent(kUserStatusChanged, nullptr, 7));
    EXPECT_EQ(destroyer.calls, 1);
    EXPECT_EQ(never.calls, 0);
    registry.stop();
}

} // namespace
