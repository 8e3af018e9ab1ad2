// messaging/services/core/plynevent.h — the event model every messaging
// service runs on: events, component parts, the dispatcher with its one
// worker, listener tables, the component registry, and the small base of the
// service pattern (a public handle, its hidden part, requests and answers as
// events).
//
// Any thread may post; only the worker delivers, every event to every part
// in registration order, the poster included. A part is disposed of by a
// plain event of type 2 whose source it is: it deletes itself when that is
// delivered, so no part goes while the worker may be calling it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace prly {

class PLYNComponentPart;
class PLYNComponent;
class ComponentRegistry;
class PLYNConnection;

// The types every part understands, in a plain PLYNEvent.
enum : std::int32_t {
    kEventSessionStart = 0,
    kEventSessionStop = 1,
    kEventDisposePart = 2,
};

class PLYNEvent {
public:
    explicit PLYNEvent(std::int32_t type, PLYNComponentPart* source = nullptr) : type_(type), source_(source) {}
    PLYNEvent(const PLYNEvent&) = default;
    PLYNEvent& operator=(const PLYNEvent&) = default;
    virtual ~PLYNEvent() = default;

    std::int32_t getType() const { return type_; }
    bool isConsumed() const { return consumed_; }
    void setConsumed(bool consumed = true) { consumed_ = consumed; }
    PLYNComponentPart* getSource() const { return source_; }
    // Only an event of this very class is a start, stop or dispose event.
    bool isPlain() const { return typeid(*this) == typeid(PLYNEvent); }

private:
    std::int32_t type_;
    bool consumed_ = false;
    PLYNComponentPart* source_;
};

// Only an event of exactly that class.
template <class E>
bool isExactly(const PLYNEvent& e)
{
    return typeid(e) == typeid(E);
}

class PLYNEventListener {
public:
    virtual ~PLYNEventListener() = default;
    virtual void processEvent(PLYNEvent& event) = 0;
    virtual void componentRegistered(PLYNComponent& component) = 0;
};

class PLYNComponentPart : public PLYNEventListener {
public:
    // Joins the registry's dispatcher (once).
    PLYNComponentPart(const std::u16string& name, ComponentRegistry* registry);
    ~PLYNComponentPart() override;
    PLYNComponentPart(const PLYNComponentPart&) = delete;
    PLYNComponentPart& operator=(const PLYNComponentPart&) = delete;

    // The default: a plain start or stop sets or clears active and consumes it.
    void processEvent(PLYNEvent& event) override;
    void componentRegistered(PLYNComponent&) override {}
    // Posts an event, which the dispatcher then owns; without a registry it is deleted.
    void queueEvent(PLYNEvent* event);
    ComponentRegistry* getRegistry() const { return registry_; }
    std::u16string getName() const { return name_; }
    bool isActive() const { return active_; }

protected:
    // True, and the event consumed, for the plain dispose event aimed at this part.
    bool isDisposeOfMe(const PLYNEvent& event);

private:
    std::u16string name_;
    ComponentRegistry* registry_;
    std::atomic<bool> active_{false};
};

class PLYNComponent : public PLYNComponentPart {
public:
    using PLYNComponentPart::PLYNComponentPart;
};

class EventDispatcher {
public:
    static constexpr std::size_t kQueueStep = 10;

    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void post(PLYNEvent* event);
    void start();
    // The worker delivers what is queued and ends.
    void stop();
    // Discards what is queued, undelivered, and ends the worker.
    void shutdown();
    void addPart(PLYNComponentPart* part);
    void removePart(PLYNComponentPart* part);
    void announceComponent(PLYNComponent& component);

    std::size_t queued() const;
    std::size_t capacity() const;
    bool running() const { return running_; }
    // Waits until nothing is queued or being delivered, at most timeout.
    bool waitIdle(std::chrono::milliseconds timeout) const;

private:
    struct Node {
        PLYNComponentPart* part;
        bool visited = false;
    };
    void work();
    PLYNEvent* take();
    void deliver(PLYNEvent& event);
    void dropQueued(PLYNEvent* event);

    std::list<Node> parts_;
    bool partsChanged_ = false;
    std::vector<PLYNEvent*> queue_;
    std::size_t capacity_ = kQueueStep;
    mutable std::recursive_mutex queueLock_;
    std::recursive_mutex partsLock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> delivering_{false};
    std::atomic<bool> working_{false};   // a worker thread is there to deliver
    std::thread worker_;
};

// The listeners of a service handle: each entry an event code, a listener
// and the operation to call. The holder's lock guards it.
template <class Listener, class Event>
class ListenerTable {
public:
    using Method = void (Listener::*)(Event);

    void add(std::uint32_t code, Listener* listener, Method method)
    {
        entries_.push_back(Entry{code, false, listener, method});
    }
    // What one listener is entered with: its operation for each code.
    struct Binding {
        std::uint32_t code;
        Method method;
    };
    template <std::size_t N>
    void add(Listener* listener, const Binding (&bindings)[N])
    {
        for (const Binding& b : bindings)
            add(b.code, listener, b.method);
    }
    template <std::size_t N>
    void remove(Listener* listener, const Binding (&bindings)[N])
    {
        for (const Binding& b : bindings)
            remove(b.code, listener, b.method);
    }
    // Every entry of that code, listener and operation.
    void remove(std::uint32_t code, Listener* listener, Method method)
    {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->code == code && it->listener == listener && it->method == method) {
                it = entries_.erase(it);
                changed_ = true;
            } else {
                ++it;
            }
        }
    }
    // Calls each matching listener once with its own copy; true when the
    // table was torn down during a call (the caller then touches nothing).
    bool fire(std::uint32_t code, const Event& event)
    {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->busy) {
                ++it;
                continue;
            }
            changed_ = false;
            bool called = false;
            if (it->code == code && it->listener && it->method) {
                it->busy = true;
                called = true;
                Listener* listener = it->listener;
                const Method method = it->method;
                const std::shared_ptr<bool> alive = alive_;
                (listener->*method)(Event(event));
                if (!*alive || destroyed_)
                    return true;
            }
            if (called && changed_)
                it = entries_.begin();
            else
                ++it;
        }
        for (Entry& e : entries_)
            e.busy = false;
        return false;
    }
    void clear()
    {
        changed_ = true;
        destroyed_ = true;
        entries_.clear();
    }
    ~ListenerTable() { *alive_ = false; }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t code;
        bool busy;
        Listener* listener;
        Method method;
    };
    std::list<Entry> entries_;
    bool changed_ = false;
    bool destroyed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Fires a listener table under its holder's lock, which is not touched
// again when a listener destroyed the holder.
template <class Table, class Event>
void fireUnder(std::recursive_mutex& lock, Table& table, const Event& event)
{
    lock.lock();
    if (!table.fire(static_cast<std::uint32_t>(event.getType()), event))
        lock.unlock();
}

class DuplicateObjectException : public std::exception {
public:
    explicit DuplicateObjectException(const std::u16string& message = u"DuplicateObjectException");
    const char* what() const noexcept override { return text_.c_str(); }
    const std::u16string& message() const { return message_; }

private:
    std::u16string message_;
    std::string text_;
};

// The session of one messenger: its dispatcher, the request counter, the
// named components and one counted share of the process's connection.
class ComponentRegistry {
public:
    static constexpr std::size_t kSlots = 15;

    explicit ComponentRegistry(const std::u16string& name);
    ~ComponentRegistry();
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    // Throws DuplicateObjectException for a name already registered; a
    // component that finds all 15 slots taken is not entered.
    void registerComponent(const std::u16string& name, PLYNComponent* component);
    PLYNComponent* getComponent(const std::u16string& name) const;
    EventDispatcher* getDispatcher() const { return dispatcher_.get(); }
    PLYNConnection* getConnection() const { return connection_; }
    // 0 for the first request of a session.
    std::int32_t nextRequestId() { return requestCounter_.fetch_add(1); }
    void start();
    void stop();
    bool isStarted() const { return started_; }
    std::u16string getName() const { return name_; }

private:
    struct Slot {
        std::u16string name;
        PLYNComponent* component = nullptr;
    };
    std::unique_ptr<EventDispatcher> dispatcher_;
    Slot slots_[kSlots];
    std::u16string name_;
    std::atomic<bool> started_{false};
    std::atomic<std::int32_t> requestCounter_{0};
    PLYNConnection* connection_ = nullptr;
};

// The request ids a handle issued and still listens for, under a lock of
// their own (never held while a listener runs).
class PendingRequests {
public:
    // A new id from the registry's counter (0xFFFFFFFF without a registry), kept.
    std::uint32_t issue(ComponentRegistry* registry);
    bool contains(std::uint32_t reqId) const;
    // Forgets every occurrence; false when it was not there.
    bool take(std::uint32_t reqId);
    void clear();
    std::uint32_t last() const { return last_; }

private:
    mutable std::mutex lock_;
    std::vector<std::uint32_t> ids_;
    std::atomic<std::uint32_t> last_{0};
};

// The implementation part that the handles of a service share: made for the
// first handle, and disposed of on the dispatcher thread when the last one
// lets go, since the dispatcher may be delivering to it at that moment.
template <class Part>
class SharedPart {
public:
    template <class Make>
    Part* acquire(Make make)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (users_++ == 0 || !part_)
            part_ = make();
        return part_;
    }
    // The dispose event goes out through the poster's registry.
    void release(PLYNComponentPart& poster)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (users_ == 0 || --users_ != 0 || !part_)
            return;
        Part* const part = part_;
        part_ = nullptr;
        poster.queueEvent(new PLYNEvent(kEventDisposePart, part));
    }
    std::uint32_t users() const { return users_; }

private:
    std::mutex lock_;
    Part* part_ = nullptr;
    std::atomic<std::uint32_t> users_{0};
};

// The hidden part of a service: it goes when its handle posts its dispose.
class PLYNServicePart : public PLYNComponentPart {
public:
    using PLYNComponentPart::PLYNComponentPart;
    // Deletes itself on its dispose event; gives every other event to the
    // service's own handling first.
    void processEvent(PLYNEvent& event) override;

protected:
    virtual void processServiceEvent(PLYNEvent&) {}
};

// The public handle of a service: registered under its name, holding the
// lock its listener tables are fired under, and disposing of its part.
class PLYNServiceHandle : public PLYNComponent {
public:
    PLYNServiceHandle(const std::u16string& name, ComponentRegistry* registry);
    ~PLYNServiceHandle() override;

    // The id of a new request (-1 without a registry).
    std::int32_t newRequestId() const;

protected:
    void adoptPart(PLYNServicePart* part) { part_ = part; }
    std::recursive_mutex lock_;

private:
    PLYNServicePart* part_ = nullptr;
};

} // namespace prly
