// messaging/services/core/plynevent.cpp — events, parts, the dispatcher and
// the component registry.

#include "messaging/services/core/plynevent.h"

#include "messaging/toolkit/ozmistr.h"
#include "messaging/toolkit/wdqkconn.h"

#include <algorithm>
#include <chrono>

namespace prly {

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(10);
constexpr auto kShutdownPause = std::chrono::milliseconds(90);
constexpr auto kTeardownWait = std::chrono::milliseconds(3000);

} // namespace

// --- parts ---

PLYNComponentPart::PLYNComponentPart(const std::u16string& name, ComponentRegistry* registry)
    : name_(name), registry_(registry)
{
    if (registry_ && registry_->getDispatcher())
        registry_->getDispatcher()->addPart(this);
}

PLYNComponentPart::~PLYNComponentPart()
{
    if (registry_ && registry_->getDispatcher())
        registry_->getDispatcher()->removePart(this);
}

void PLYNComponentPart::processEvent(PLYNEvent& event)
{
    if (!event.isPlain())
        return;
    if (event.getType() == kEventSessionStart)
        active_ = true;
    else if (event.getType() == kEventSessionStop)
        active_ = false;
    else
        return;
    event.setConsumed();
}

void PLYNComponentPart::queueEvent(PLYNEvent* event)
{
    if (registry_ && registry_->getDispatcher())
        registry_->getDispatcher()->post(event);
    else
        delete event;
}

bool PLYNComponentPart::isDisposeOfMe(const PLYNEvent& event)
{
    return event.isPlain() && event.getType() == kEventDisposePart && event.getSource() == this;
}

// --- the dispatcher ---

EventDispatcher::EventDispatcher() { queue_.reserve(kQueueStep); }

EventDispatcher::~EventDispatcher() { shutdown(); }

void EventDispatcher::post(PLYNEvent* event)
{
    if (!event)
        return;
    std::lock_guard<std::recursive_mutex> hold(queueLock_);
    if (queue_.size() == capacity_)
        capacity_ += kQueueStep;
    queue_.push_back(event);
}

void EventDispatcher::start()
{
    if (running_.exchange(true))
        return;
    if (worker_.joinable())
        worker_.join();   // a worker that ended at an earlier stop
    stopping_ = false;
    working_ = true;
    worker_ = std::thread([this] { work(); });
}

void EventDispatcher::stop() { running_ = false; }

void EventDispatcher::shutdown()
{
    running_ = false;
    stopping_ = true;
    std::vector<PLYNEvent*> discarded;
    {
        std::lock_guard<std::recursive_mutex> hold(queueLock_);
        discarded.swap(queue_);
        capacity_ = kQueueStep;
    }
    if (worker_.joinable()) {
        std::this_thread::sleep_for(kShutdownPause);
        worker_.join();
    }
    std::sort(discarded.begin(), discarded.end());
    discarded.erase(std::unique(discarded.begin(), discarded.end()), discarded.end());
    // What is discarded is not delivered, but for the disposals of parts:
    // a part whose disposal never came would never go.
    std::lock_guard<std::recursive_mutex> hold(partsLock_);
    for (PLYNEvent* e : discarded) {
        PLYNComponentPart* part = e->getSource();
        if (e->isPlain() && e->getType() == kEventDisposePart && part &&
            std::any_of(parts_.begin(), parts_.end(), [&](const Node& n) { return n.part == part; }))
            part->processEvent(*e);
        delete e;
    }
    parts_.clear();
}

void EventDispatcher::addPart(PLYNComponentPart* part)
{
    std::lock_guard<std::recursive_mutex> hold(partsLock_);
    for (const Node& n : parts_)
        if (n.part == part)
            return;
    parts_.push_back(Node{part});
}

void EventDispatcher::removePart(PLYNComponentPart* part)
{
    std::lock_guard<std::recursive_mutex> hold(partsLock_);
    const auto it = std::find_if(parts_.begin(), parts_.end(), [&](const Node& n) { return n.part == part; });
    if (it == parts_.end())
        return;
    parts_.erase(it);
    partsChanged_ = true;
}

void EventDispatcher::announceComponent(PLYNComponent& component)
{
    std::lock_guard<std::recursive_mutex> hold(partsLock_);
    std::vector<PLYNComponentPart*> told;
    for (const Node& n : parts_)
        told.push_back(n.part);
    for (PLYNComponentPart* part : told) {
        // A part that left while an earlier one was told is not told.
        if (std::any_of(parts_.begin(), parts_.end(), [&](const Node& n) { return n.part == part; }))
            part->componentRegistered(component);
    }
}

std::size_t EventDispatcher::queued() const
{
    std::lock_guard<std::recursive_mutex> hold(queueLock_);
    return queue_.size();
}

std::size_t EventDispatcher::capacity() const
{
    std::lock_guard<std::recursive_mutex> hold(queueLock_);
    return capacity_;
}

bool EventDispatcher::waitIdle(std::chrono::milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (queued() > 0 || delivering_) {
        // Without a worker what is queued stays queued: no use waiting for it.
        if (std::chrono::steady_clock::now() >= until || (!working_ && !delivering_))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void EventDispatcher::dropQueued(PLYNEvent* event)
{
    queue_.erase(std::remove(queue_.begin(), queue_.end(), event), queue_.end());
}

PLYNEvent* EventDispatcher::take()
{
    std::lock_guard<std::recursive_mutex> hold(queueLock_);
    if (queue_.empty())
        return nullptr;
    PLYNEvent* event = queue_.front();
    queue_.erase(queue_.begin());
    dropQueued(event);   // an event posted twice goes once
    if (capacity_ > queue_.size() + kQueueStep)
        capacity_ = queue_.size() + kQueueStep;
    delivering_ = true;
    return event;
}

void EventDispatcher::deliver(PLYNEvent& event)
{
    if (stopping_)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(queueLock_);
        dropQueued(&event);
    }
    std::lock_guard<std::recursive_mutex> hold(partsLock_);
    for (auto it = parts_.begin(); it != parts_.end();) {
        if (it->visited) {
            ++it;
            continue;
        }
        it->visited = true;
        partsChanged_ = false;
        it->part->processEvent(event);
        // A part left during the call: walk again from the first, skipping
        // those already told.
        it = partsChanged_ ? parts_.begin() : std::next(it);
    }
    for (Node& n : parts_)
        n.visited = false;
}

void EventDispatcher::work()
{
    for (;;) {
        while (PLYNEvent* event = take()) {
            deliver(*event);
            delete event;
            delivering_ = false;
        }
        if (!running_) {
            working_ = false;
            return;
        }
        std::this_thread::sleep_for(kIdlePoll);
    }
}

// --- the registry ---

DuplicateObjectException::DuplicateObjectException(const std::u16string& message)
    : message_(message), text_(utf8::encode(message))
{
}

ComponentRegistry::ComponentRegistry(const std::u16string& name)
    : dispatcher_(std::make_unique<EventDispatcher>()), name_(name), connection_(PLYNConnection::instance())
{
}

ComponentRegistry::~ComponentRegistry()
{
    // What is still queued reaches its parts before they go.
    dispatcher_->waitIdle(kTeardownWait);
    for (Slot& slot : slots_) {
        PLYNComponent* component = slot.component;
        slot.component = nullptr;
        delete component;
    }
    dispatcher_->shutdown();
    dispatcher_.reset();
    PLYNConnection::release();
}

void ComponentRegistry::registerComponent(const std::u16string& name, PLYNComponent* component)
{
    if (getComponent(name))
        throw DuplicateObjectException(u"Duplicate PLYNComponents - " + name);
    for (Slot& slot : slots_) {
        if (!slot.component) {
            slot.name = name;
            slot.component = component;
            break;
        }
    }
    if (component)
        dispatcher_->announceComponent(*component);
}

PLYNComponent* ComponentRegistry::getComponent(const std::u16string& name) const
{
    for (const Slot& slot : slots_)
        if (slot.component && slot.name == name)
            return slot.component;
    return nullptr;
}

void ComponentRegistry::start()
{
    if (!dispatcher_)
        return;
    started_ = true;
    dispatcher_->start();
    dispatcher_->post(new PLYNEvent(kEventSessionStart));
}

void ComponentRegistry::stop()
{
    if (!dispatcher_)
        return;
    dispatcher_->post(new PLYNEvent(kEventSessionStop));
    dispatcher_->stop();
    started_ = false;
}

// --- the service pattern ---

void PLYNServicePart::processEvent(PLYNEvent& event)
{
    if (isDisposeOfMe(event)) {
        event.setConsumed();
        delete this;
        return;
    }
    processServiceEvent(event);
    PLYNComponentPart::processEvent(event);
}

PLYNServiceHandle::PLYNServiceHandle(const std::u16string& name, ComponentRegistry* registry)
    : PLYNComponent(name, registry)
{
    if (registry)
        registry->registerComponent(name, this);
}

PLYNServiceHandle::~PLYNServiceHandle()
{
    if (part_)
        queueEvent(new PLYNEvent(kEventDisposePart, part_));
    part_ = nullptr;
}

std::int32_t PLYNServiceHandle::newRequestId() const
{
    return getRegistry() ? getRegistry()->nextRequestId() : -1;
}

// --- pending requests ---

std::uint32_t PendingRequests::issue(ComponentRegistry* registry)
{
    const std::uint32_t reqId = registry ? static_cast<std::uint32_t>(registry->nextRequestId()) : 0xFFFFFFFFu;
    std::lock_guard<std::mutex> hold(lock_);
    last_ = reqId;
    ids_.push_back(reqId);
    return reqId;
}

bool PendingRequests::contains(std::uint32_t reqId) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return std::find(ids_.begin(), ids_.end(), reqId) != ids_.end();
}

bool PendingRequests::take(std::uint32_t reqId)
{
    std::lock_guard<std::mutex> hold(lock_);
    return std::erase(ids_, reqId) != 0;
}

void PendingRequests::clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    ids_.clear();
}

} // namespace prly
