// The event model: delivery to every part once in order while parts come
// and go, the queue's capacity steps, disposal, listener tables, the
// registry, and eight threads posting at once.

#include "messaging/services/core/plynevent.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace prly;
using namespace std::chrono_literals;

// A part that records what it sees and can be told to act during a delivery.
class Recorder : public PLYNComponentPart {
public:
    Recorder(const std::u16string& name, ComponentRegistry* registry, std::vector<std::string>* log)
        : PLYNComponentPart(name, registry), log_(log)
    {
    }
    void processEvent(PLYNEvent& event) override
    {
        {
            std::lock_guard<std::mutex> hold(logLock());
            const std::u16string name = getName();
            log_->push_back(std::string(name.begin(), name.end()) + ":" + std::to_string(event.getType()));
        }
        if (onEvent)
            onEvent(event);
        PLYNComponentPart::processEvent(event);
    }
    static std::mutex& logLock()
    {
        static std::mutex m;
        return m;
    }
    std::function<void(PLYNEvent&)> onEvent;

private:
    std::vector<std::string>* log_;
};

struct EchoEvent : PLYNEvent {
    using PLYNEvent::PLYNEvent;
};

bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 6000 && !done(); ++i)
        std::this_thread::sleep_for(5ms);
    return done();
}

TEST(EventDispatcher, EveryPartOnceWhilePartsComeAndGo)
{
    std::vector<std::string> log;
    ComponentRegistry registry(u"test");
    auto* a = new Recorder(u"a", &registry, &log);
    auto* b = new Recorder(u"b", &registry, &log);
    auto* c = new Recorder(u"c", &registry, &log);
    Recorder d(u"d", &registry, &log);
    // During event 7, a removes b (not yet told) and c removes itself.
    a->onEvent = [&](PLYNEvent& e) {
        if (e.getType() == 7 && b) {
            delete b;
            b = nullptr;
        }
    };
    c->onEvent = [&](PLYNEvent& e) {
        if (e.getType() == 7)
            delete c;
    };
    // One event posted twice is delivered (and deleted) once.
    auto* twice = new PLYNEvent(7);
    registry.getDispatcher()->post(twice);
    registry.getDispatcher()->post(twice);
    registry.start();
    ASSERT_TRUE(registry.getDispatcher()->waitIdle(2000ms));
    std::vector<std::string> sevens;
    for (const std::string& s : log)
        if (s.back() == '7')
            sevens.push_back(s);
    EXPECT_EQ(sevens, (std::vector<std::string>{"a:7", "c:7", "d:7"}));
    EXPECT_TRUE(d.isActive());   // the session start reached it
    // A service event of type 0 is no session start; a plain stop is.
    log.clear();
    auto* storage = new EchoEvent(1);
    registry.getDispatcher()->post(storage);
    ASSERT_TRUE(registry.getDispatcher()->waitIdle(2000ms));
    EXPECT_TRUE(d.isActive());
    registry.stop();
    ASSERT_TRUE(waitFor([&] { return !d.isActive(); }));
    delete a;
}

TEST(EventDispatcher, TheQueueGrowsAndShrinksByTen)
{
    ComponentRegistry registry(u"queue");
    EventDispatcher& dispatcher = *registry.getDispatcher();
    std::vector<std::string> log;
    Recorder probe(u"probe", &registry, &log);
    std::size_t atNinth = 0;
    probe.onEvent = [&](PLYNEvent& e) {
        if (e.getType() == 108)
            atNinth = dispatcher.capacity();
    };
    for (int i = 0; i < 11; ++i)
        dispatcher.post(new PLYNEvent(100 + i));
    EXPECT_EQ(dispatcher.capacity(), 20u);
    // Nothing delivers before the start: waiting for an empty queue ends at once.
    EXPECT_FALSE(dispatcher.waitIdle(std::chrono::hours(1)));
    dispatcher.start();   // no session start in the queue: just the eleven
    ASSERT_TRUE(dispatcher.waitIdle(2000ms));
    EXPECT_EQ(atNinth, 12u);   // nine taken, two left
    EXPECT_EQ(dispatcher.capacity(), 10u);
    dispatcher.stop();
}

// A service with its hidden part, as every messaging service is built.
class Echo;
struct EchoListener {
    virtual ~EchoListener() = default;
    virtual void answered(EchoEvent event) = 0;
};

class EchoPart : public PLYNServicePart {
public:
    EchoPart(ComponentRegistry* r, bool* gone) : PLYNServicePart(u"Echo", r), gone_(gone) {}
    ~EchoPart() override { *gone_ = true; }

protected:
    void processServiceEvent(PLYNEvent& e) override
    {
        if (auto* request = dynamic_cast<EchoEvent*>(&e); request && request->getType() == 50) {
            request->setConsumed();
            queueEvent(new EchoEvent(0x80000001, this));
        }
    }

private:
    bool* gone_;
};

class Echo : public PLYNServiceHandle {
public:
    Echo(ComponentRegistry* r, bool* partGone) : PLYNServiceHandle(u"Echo", r)
    {
        adoptPart(new EchoPart(r, partGone));
    }
    void add(EchoListener* l)
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners.add(0x80000001, l, &EchoListener::answered);
    }
    void remove(EchoListener* l)
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners.remove(0x80000001, l, &EchoListener::answered);
    }
    std::int32_t ask()
    {
        const std::int32_t id = newRequestId();
        queueEvent(new EchoEvent(50, this));
        return id;
    }
    void processEvent(PLYNEvent& e) override
    {
        if (auto* answer = dynamic_cast<EchoEvent*>(&e)) {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            listeners.fire(static_cast<std::uint32_t>(answer->getType()), *answer);
            return;
        }
        PLYNComponentPart::processEvent(e);
    }
    ListenerTable<EchoListener, EchoEvent> listeners;
};

struct Counting : EchoListener {
    void answered(EchoEvent) override
    {
        ++calls;
        if (onCall)
            onCall();
    }
    std::atomic<int> calls{0};
    std::function<void()> onCall;
};

TEST(Services, HandlesPartsListenersAndTheRegistry)
{
    bool partGone = false;
    {
        ComponentRegistry registry(u"VyxPrly");
        auto* echo = new Echo(&registry, &partGone);
        EXPECT_EQ(registry.getComponent(u"Echo"), echo);
        try {
            Echo second(&registry, &partGone);
            FAIL() << "a second component of one name";
        } catch (const DuplicateObjectException& e) {
            EXPECT_STREQ(e.what(), "Duplicate PLYNComponents - Echo");
        }
        Counting twice, once, leaver;
        echo->add(&twice);
        echo->add(&twice);   // added twice: called twice
        echo->add(&leaver);
        echo->add(&once);
        leaver.onCall = [&] { echo->remove(&leaver); };   // leaves during the call
        registry.start();
        EXPECT_EQ(echo->ask(), 0);
        EXPECT_EQ(echo->ask(), 1);
        ASSERT_TRUE(waitFor([&] { return once.calls == 2; }));
        EXPECT_EQ(twice.calls, 4);
        EXPECT_EQ(leaver.calls, 1);
        echo->remove(&twice);   // one remove takes both
        EXPECT_EQ(echo->listeners.size(), 1u);
        // A dispose aimed at another part is ignored by this one.
        std::vector<std::string> log;
        Recorder bystander(u"bystander", &registry, &log);
        Recorder other(u"other", &registry, &log);
        echo->queueEvent(new PLYNEvent(kEventDisposePart, &other));
        ASSERT_TRUE(registry.getDispatcher()->waitIdle(2000ms));
        EXPECT_FALSE(partGone);
        registry.stop();
    }
    // The registry deleted its component, whose part was then disposed of.
    EXPECT_TRUE(partGone);
}

TEST(EventDispatcher, EightThreadsPostingAtOnce)
{
    struct Counter : PLYNComponentPart {
        using PLYNComponentPart::PLYNComponentPart;
        void processEvent(PLYNEvent& e) override
        {
            if (e.getType() >= 1000) {
                const int thread = (e.getType() - 1000) / 10000;
                const int n = (e.getType() - 1000) % 10000;
                EXPECT_EQ(n, last[thread] + 1) << thread;
                last[thread] = n;
                ++total;
            }
            PLYNComponentPart::processEvent(e);
        }
        int last[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int total = 0;
    };
    ComponentRegistry registry(u"busy");
    Counter counter(u"counter", &registry);
    registry.start();
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t)
        posters.emplace_back([&, t] {
            for (int n = 0; n < 500; ++n) {
                counter.queueEvent(new PLYNEvent(1000 + t * 10000 + n));
                if (n % 100 == 0) {
                    // Parts come and go meanwhile.
                    auto* passing = new PLYNComponentPart(u"passing", &registry);
                    delete passing;
                }
            }
        });
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(registry.getDispatcher()->waitIdle(10000ms));
    EXPECT_EQ(counter.total, 8 * 500);
    registry.stop();
}

} // namespace

namespace {

struct TableProbe;
using ProbeTable = ListenerTable<TableProbe, EchoEvent>;

// Calls a hook once when it hears the event.
struct TableProbe {
    void heard(EchoEvent)
    {
        log->push_back(name);
        if (hook)
            std::exchange(hook, nullptr)();
    }
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> hook;
};

TEST(ListenerTable, CallsEachEntryOnceWhileCallbacksChangeTheTable)
{
    std::vector<std::string> log;
    ProbeTable table;
    TableProbe a{"a", &log, {}}, b{"b", &log, {}}, c{"c", &log, {}}, late{"late", &log, {}};
    const auto add = [&](TableProbe& p) { table.add(7, &p, &TableProbe::heard); };
    add(a);
    add(b);
    add(c);
    // b removes c before c is called and adds late: the iteration starts over
    // at the head, a and b are not called again, late is, c is not.
    b.hook = [&] {
        table.remove(7, &c, &TableProbe::heard);
        add(late);
    };
    EXPECT_FALSE(table.fire(7, EchoEvent(7)));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
    log.clear();
    EXPECT_FALSE(table.fire(7, EchoEvent(7)));   // every entry callable again
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
    EXPECT_FALSE(table.fire(8, EchoEvent(8)));   // another code: nobody
    // The owner torn down during a call: the dispatch stops there.
    log.clear();
    a.hook = [&] { table.clear(); };
    EXPECT_TRUE(table.fire(7, EchoEvent(7)));
    EXPECT_EQ(log, std::vector<std::string>{"a"});
}

struct AnnounceWatcher : PLYNComponentPart {
    AnnounceWatcher(ComponentRegistry* r, std::vector<std::string>* log) : PLYNComponentPart(u"watcher", r), log(log) {}
    void componentRegistered(PLYNComponent& c) override
    {
        const std::u16string name = c.getName();
        log->push_back("watcher announced " + std::string(name.begin(), name.end()));
    }
    std::vector<std::string>* log;
};

TEST(ComponentRegistry, ASixteenthComponentIsAnnouncedButNotEntered)
{
    std::vector<std::string> log;
    ComponentRegistry registry(u"full");
    AnnounceWatcher watcher(&registry, &log);
    std::vector<PLYNComponent*> entered;
    for (std::size_t i = 0; i < ComponentRegistry::kSlots; ++i) {
        auto* c = new PLYNComponent(u"c" + std::u16string(1, char16_t(u'a' + i)), &registry);
        registry.registerComponent(c->getName(), c);
        entered.push_back(c);
    }
    auto extra = std::make_unique<PLYNComponent>(u"extra", &registry);
    registry.registerComponent(u"extra", extra.get());
    EXPECT_EQ(registry.getComponent(u"extra"), nullptr);
    EXPECT_EQ(registry.getComponent(u"ca"), entered[0]);
    EXPECT_EQ(registry.getComponent(u"CA"), nullptr);   // names match exactly
    EXPECT_EQ(std::count(log.begin(), log.end(), "watcher announced extra"), 1);
    EXPECT_EQ(registry.nextRequestId(), 0);
    EXPECT_EQ(registry.nextRequestId(), 1);
    // The registry deletes the fifteen; the sixteenth stays its maker's.
}

} // namespace
