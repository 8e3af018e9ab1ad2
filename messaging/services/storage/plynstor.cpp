// messaging/services/storage/plynstor.cpp — the storage service, its part and
// the part's core on the connection's thread.

#include "messaging/services/storage/plynstor.h"

#include "messaging/services/storage/wdqstor.h"
#include "messaging/toolkit/exrmcomm.h"

#include <algorithm>
#include <deque>
#include <typeinfo>

namespace prly {

namespace {

bool isStorageEvent(const PLYNEvent& e) { return typeid(e) == typeid(StorageEvent); }

bool isRequest(const PLYNEvent& e)
{
    return isStorageEvent(e) && e.getType() >= kStorageLoadOne && e.getType() <= kStorageStoreSeveral;
}

bool isLoad(std::int32_t type) { return type == kStorageLoadOne || type == kStorageLoadSeveral; }

// The keys a request names, as its answer reports them.
std::vector<std::uint32_t> keysOf(const StorageEvent& r)
{
    switch (r.getType()) {
    case kStorageLoadOne:
        return {static_cast<std::uint32_t>(r.value)};
    case kStorageLoadSeveral:
        return r.keys;
    case kStorageStoreOne:
        if (r.attributes.empty())
            return {};
        return {r.attributes.front().getKey()};
    default: {
        std::vector<std::uint32_t> keys;
        for (const PLYNAttribute& a : r.attributes)
            keys.push_back(a.getKey());
        return keys;
    }
    }
}

} // namespace

// --- the handle ---

StorageService::StorageService(ComponentRegistry* registry)
    : StorageService(registry, registry ? registry->getConnection() : nullptr)
{
}

StorageService::StorageService(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNServiceHandle(kName, registry), impl_(new StorageImpl(kName, registry, connection))
{
    adoptPart(impl_);
}

StorageService::~StorageService()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.clear();
}

std::int32_t StorageService::post(StorageEvent* e)
{
    e->requestId = newRequestId();
    const std::int32_t id = e->requestId;
    queueEvent(e);
    return id;
}

std::int32_t StorageService::loadAttribute(std::uint32_t key)
{
    auto* e = new StorageEvent(kStorageLoadOne, this);
    e->value = static_cast<std::int32_t>(key);
    return post(e);
}

std::int32_t StorageService::loadAttributes(const std::vector<std::uint32_t>& keys)
{
    auto* e = new StorageEvent(kStorageLoadSeveral, this);
    e->keys = keys;
    return post(e);
}

std::int32_t StorageService::storeAttribute(const PLYNAttribute& attribute)
{
    auto* e = new StorageEvent(kStorageStoreOne, this);
    e->attributes.push_back(attribute);
    return post(e);
}

std::int32_t StorageService::storeAttributes(const std::vector<PLYNAttribute>& attributes)
{
    auto* e = new StorageEvent(kStorageStoreSeveral, this);
    e->attributes = attributes;
    return post(e);
}

namespace {

using StorageTable = ListenerTable<StorageServiceListener, StorageEvent>;
constexpr StorageTable::Binding kStorageBindings[] = {
    {kStorageUpdatedEvent, &StorageServiceListener::attrUpdated},
    {kStorageLoadedEvent, &StorageServiceListener::attrLoaded},
    {kStorageAvailableEvent, &StorageServiceListener::serviceAvailable},
    {kStorageUnavailableEvent, &StorageServiceListener::serviceUnavailable},
    {kStorageStoredEvent, &StorageServiceListener::attrStored},
};

} // namespace

void StorageService::addStorageListener(StorageServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.add(l, kStorageBindings);
}

void StorageService::removeStorageListener(StorageServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.remove(l, kStorageBindings);
}

void StorageService::setQueueWhileUnavailable(bool on) { impl_->setQueueWhileUnavailable(on); }

void StorageService::processEvent(PLYNEvent& event)
{
    if (!isStorageEvent(event)) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    lock_.lock();
    if (!listeners_.fire(static_cast<std::uint32_t>(event.getType()), static_cast<StorageEvent&>(event)))
        lock_.unlock();
}

// --- the core: channel, one-time messages and the requests in flight ---

class StorageChannel;

struct StorageImpl::Core {
    struct Pending {
        std::int32_t requestId;
        bool load;
        std::vector<std::uint32_t> keys;
    };

    std::recursive_mutex lock;
    StorageImpl* part = nullptr;   // null once the part went
    bool processConnection = false;
    std::unique_ptr<PLYNCnlManager> channels;
    std::unique_ptr<PLYNOtmManager> otms;
    std::unique_ptr<WdqStorageClientOtm> otm;
    StorageChannel* channel = nullptr;
    std::deque<StorageEvent> queue;
    std::vector<Pending> pending;
    std::atomic<bool> queueWhileUnavailable{false};
    bool channelOpen = false;
    bool unavailable = false;
    std::int32_t lastRequestId = -1;

    bool gone() const { return !part || (processConnection && PLYNConnection::references() == 0); }
    void post(StorageEvent* e)
    {
        if (part)
            part->queueEvent(e);
        else
            delete e;
    }
    StorageEvent* event(std::int32_t type)
    {
        auto* e = new StorageEvent(type, part);
        return e;
    }
    void notice(std::int32_t type)
    {
        StorageEvent* e = event(type);
        post(e);
    }

    void request(const StorageEvent& r);
    void openChannel();
    void sendQueued();
    void closeChannelWhenIdle();
    void failAll(std::uint32_t result);
    void answer(const Pending& p, std::uint32_t result, std::vector<PLYNAttribute> attributes);
    bool takePending(std::int32_t requestId, Pending& out);

    // The channel's and the one-time message's reports.
    void opened();
    void closed(std::uint32_t reason);
    void getAnswered(std::uint32_t requestId, std::uint32_t result, std::vector<OzmiAttribute>& attributes);
    void setAnswered(std::uint32_t requestId, std::uint32_t result);
    void unreadable();
    void updated(const std::vector<std::uint32_t>& keys);
};

class StorageChannel final : public WdqStorageCnl {
public:
    StorageChannel(WdqkCnlMgr* manager, StorageImpl::Core* core) : WdqStorageCnl(manager), core_(core) {}
    int destroyed(std::uint32_t reason, const OzmiOpaque& data) override
    {
        WdqStorageCnl::destroyed(reason, data);
        core_->closed(reason);
        return 1;
    }

protected:
    void opened() override { core_->opened(); }
    void onGet(std::uint32_t id, std::uint32_t result, std::vector<OzmiAttribute>& attributes) override
    {
        core_->getAnswered(id, result, attributes);
    }
    void onSet(std::uint32_t id, std::uint32_t result) override { core_->setAnswered(id, result); }
    void onRemove(std::uint32_t, std::uint32_t, const std::vector<std::uint32_t>&) override {}
    void handleGetAnswer(OzmiNdr& r) override
    {
        const std::uint32_t start = r.offset();
        StorageAnswerBody probe;
        const bool readable = probe.readGet(r);
        r.setOffset(start);
        WdqStorageCnl::handleGetAnswer(r);
        if (!readable)
            core_->unreadable();
    }
    void handleSetAnswer(OzmiNdr& r) override
    {
        const bool readable = r.remaining() >= 8;
        WdqStorageCnl::handleSetAnswer(r);
        if (!readable)
            core_->unreadable();
    }

private:
    StorageImpl::Core* core_;
};

class StorageOtm final : public WdqStorageClientOtm {
public:
    StorageOtm(WdqkOtmMngr* manager, StorageImpl::Core* core) : WdqStorageClientOtm(manager), core_(core) {}

protected:
    void updated(const std::vector<std::uint32_t>& keys) override { core_->updated(keys); }

private:
    StorageImpl::Core* core_;
};

void StorageImpl::Core::request(const StorageEvent& r)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (gone())
        return;
    if (unavailable) {
        if (queueWhileUnavailable)
            queue.push_back(r);
        return;   // the session is not there to carry it
    }
    queue.push_back(r);
    openChannel();
    sendQueued();
}

void StorageImpl::Core::openChannel()
{
    if (channel || !channels)
        return;
    channel = new StorageChannel(channels.get(), this);
    channel->open(WdqkId{}, OzmiOpaque(), 0);   // a refusal ends it at once, in closed()
}

void StorageImpl::Core::sendQueued()
{
    if (!channelOpen || !channel)
        return;
    while (!queue.empty()) {
        const StorageEvent r = std::move(queue.front());
        queue.pop_front();
        const Pending p{r.requestId, isLoad(r.getType()), keysOf(r)};
        const auto id = static_cast<std::uint32_t>(r.requestId);
        pending.push_back(p);
        lastRequestId = r.requestId;
        if (p.load) {
            channel->get(id, p.keys);
        } else {
            std::vector<const OzmiAttribute*> attributes;
            for (const PLYNAttribute& a : r.attributes) {
                attributes.push_back(&a.attribute());
                if (r.getType() == kStorageStoreOne)
                    break;
            }
            channel->set(id, attributes);
        }
        if (!channel)
            return;   // the send ended the channel
    }
}

void StorageImpl::Core::closeChannelWhenIdle()
{
    // Not before every request sent has its answer.
    if (!queue.empty() || !pending.empty() || !channel)
        return;
    StorageChannel* c = channel;
    channel = nullptr;
    channelOpen = false;
    c->close(0, OzmiOpaque());
}

void StorageImpl::Core::answer(const Pending& p, std::uint32_t result, std::vector<PLYNAttribute> attributes)
{
    StorageEvent* e = event(p.load ? kStorageLoadedEvent : kStorageStoredEvent);
    e->requestId = p.requestId;
    e->value = static_cast<std::int32_t>(result);
    if (p.load) {
        if (result != 0) {
            e->failedKeys = p.keys;
            std::erase_if(e->failedKeys, [&](std::uint32_t k) {
                return std::any_of(attributes.begin(), attributes.end(),
                                   [&](const PLYNAttribute& a) { return a.getKey() == k; });
            });
        }
        e->attributes = std::move(attributes);
    } else {
        e->keys = p.keys;
    }
    post(e);
}

void StorageImpl::Core::failAll(std::uint32_t result)
{
    std::vector<Pending> unanswered;
    unanswered.swap(pending);
    for (const StorageEvent& r : queue)
        unanswered.push_back(Pending{r.requestId, isLoad(r.getType()), keysOf(r)});
    queue.clear();
    for (const Pending& p : unanswered)
        answer(p, result, {});
}

bool StorageImpl::Core::takePending(std::int32_t requestId, Pending& out)
{
    const auto found =
        std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.requestId == requestId; });
    if (found == pending.end())
        return false;
    out = std::move(*found);
    pending.erase(found);
    return true;
}

void StorageImpl::Core::opened()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    channelOpen = true;
    sendQueued();
}

void StorageImpl::Core::closed(std::uint32_t reason)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    channel = nullptr;
    channelOpen = false;
    // What was sent on it will not be answered now.
    std::vector<Pending> unanswered;
    unanswered.swap(pending);
    const std::uint32_t failure = (reason & 0x80000000u) ? reason : kStorageSessionEnded;
    for (const Pending& p : unanswered)
        answer(p, failure, {});
    // A channel refused for want of a session waits for the login; one the
    // server ended or would not speak fails what waited for it, unless the
    // caller asked requests to wait for the service.
    const bool keepQueue = reason == kConnNotLoggedIn || (reason == kOtmNoHandler && queueWhileUnavailable);
    if (!keepQueue && reason != 0) {
        for (const StorageEvent& r : queue)
            answer(Pending{r.requestId, isLoad(r.getType()), keysOf(r)}, failure, {});
        queue.clear();
    }
    if (reason == kOtmNoHandler && part && !gone()) {
        if (CommunityService* c = part->community())
            c->senseService(kStorageSvcType);
        notice(kStorageUnavailableEvent);
        unavailable = true;
    }
}

void StorageImpl::Core::getAnswered(std::uint32_t requestId, std::uint32_t result,
                                    std::vector<OzmiAttribute>& attributes)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    Pending p;
    if (!takePending(static_cast<std::int32_t>(requestId), p))
        return;
    std::vector<PLYNAttribute> typed;
    for (const OzmiAttribute& a : attributes)
        typed.emplace_back(a.key(), PLYNStream(a.value()));
    answer(p, result, std::move(typed));
    closeChannelWhenIdle();
}

void StorageImpl::Core::setAnswered(std::uint32_t requestId, std::uint32_t result)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    Pending p;
    if (!takePending(static_cast<std::int32_t>(requestId), p))
        return;
    answer(p, result, {});
    closeChannelWhenIdle();
}

void StorageImpl::Core::unreadable()
{
    // Which request it answered is unknown: each sent on this channel fails,
    // and a channel that says such things is not used again.
    std::lock_guard<std::recursive_mutex> hold(lock);
    std::vector<Pending> unanswered;
    unanswered.swap(pending);
    for (const Pending& p : unanswered)
        answer(p, kStorageAnswerUnreadable, {});
    if (StorageChannel* c = channel) {
        channel = nullptr;
        channelOpen = false;
        c->close(kStorageAnswerUnreadable, OzmiOpaque());
    }
}

void StorageImpl::Core::updated(const std::vector<std::uint32_t>& keys)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    StorageEvent* e = event(kStorageUpdatedEvent);
    e->keys = keys;
    e->requestId = -1;
    e->value = 0;
    post(e);
}

// --- the part ---

StorageImpl::StorageImpl(const std::u16string& name, ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNServicePart(name, registry), connection_(connection), core_(std::make_shared<Core>())
{
    core_->part = this;
    core_->processConnection = registry && connection == registry->getConnection();
    core_->channels = std::make_unique<PLYNCnlManager>(connection);
    core_->otms = std::make_unique<PLYNOtmManager>(nullptr, connection, 0);
    core_->otm = std::make_unique<StorageOtm>(core_->otms.get(), core_.get());
    core_->otms->registerHandler(core_->otm.get());
    CommunityService* c = community();
    if (!c && registry)
        c = new CommunityService(registry);
    if (c) {
        c->addLoginListener(this);
        c->addServiceListener(this);
    }
    onConnection([](Core& core) { core.otm->attach(); });
}

StorageImpl::~StorageImpl()
{
    if (CommunityService* c = community()) {
        c->removeLoginListener(this);
        c->removeServiceListener(this);
    }
    std::unique_ptr<PLYNCnlManager> channels;
    std::unique_ptr<PLYNOtmManager> otms;
    std::unique_ptr<WdqStorageClientOtm> otm;
    {
        std::lock_guard<std::recursive_mutex> hold(core_->lock);
        core_->part = nullptr;
        channels = std::move(core_->channels);
        otms = std::move(core_->otms);
        otm = std::move(core_->otm);
        core_->channel = nullptr;
    }
    otms->unregisterHandler(otm.get());
    channels.reset();   // its channels end with reason 0
}

CommunityService* StorageImpl::community() const
{
    return getRegistry() ? dynamic_cast<CommunityService*>(getRegistry()->getComponent(CommunityService::kName))
                         : nullptr;
}

void StorageImpl::onConnection(std::function<void(Core&)> work)
{
    if (!connection_)
        return;
    connection_->manager().post([core = core_, work = std::move(work)] {
        std::lock_guard<std::recursive_mutex> hold(core->lock);
        if (!core->gone() && core->channels)
            work(*core);
    });
}

void StorageImpl::setQueueWhileUnavailable(bool on) { core_->queueWhileUnavailable = on; }

void StorageImpl::loggedIn(LoginEvent)
{
    CommunityService* c = community();
    Login* login = c ? c->getLogin() : nullptr;
    const std::int32_t version = login ? login->getServerVersion() : -1;
    const bool offered = version >= 0 && (version >> 16) == 30 && (version & 0xFFFF) > 24;
    if (offered)
        c->senseService(kStorageSvcType);   // answered when the server offers it
    onConnection([offered](Core& core) {
        core.unavailable = false;
        core.otm->attach();
        if (!offered) {
            core.notice(kStorageUnavailableEvent);
            core.unavailable = true;
        }
    });
}

void StorageImpl::loggedOut(LoginEvent)
{
    onConnection([](Core& core) {
        core.channels->closeAll(0, OzmiOpaque());
        core.failAll(kStorageSessionEnded);
        core.notice(kStorageUnavailableEvent);
        core.unavailable = true;
    });
}

void StorageImpl::serviceAvailable(ServiceEvent event)
{
    if (event.serviceType != kStorageSvcType)
        return;
    onConnection([](Core& core) {
        core.notice(kStorageAvailableEvent);
        core.unavailable = false;
        core.openChannel();
        core.sendQueued();
    });
}

void StorageImpl::processServiceEvent(PLYNEvent& event)
{
    if (!isRequest(event))
        return;
    event.setConsumed();
    const StorageEvent copy(static_cast<StorageEvent&>(event));
    onConnection([copy](Core& core) { core.request(copy); });
}

} // namespace prly
