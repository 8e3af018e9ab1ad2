// messaging/services/awareness/plynawar.cpp — the awareness service, watch
// lists, their two implementation parts and the awareness client, around one
// core that the dispatcher thread and the connection's share.

#include "messaging/services/awareness/plynawar.h"

#include "messaging/services/awareness/blclient.h"
#include "messaging/toolkit/exrmcomm.h"

#include <algorithm>
#include <functional>
#include <typeinfo>
#include <utility>

namespace prly {

namespace {

template <class E>
bool isA(const PLYNEvent& e)
{
    return typeid(e) == typeid(E);
}

template <class Table, class Event>
void fireLocked(std::recursive_mutex& lock, Table& table, const Event& event)
{
    lock.lock();
    if (!table.fire(static_cast<std::uint32_t>(event.getType()), event))
        lock.unlock();   // else the holder went during a call, its lock with it
}

// The kind an object is named under: by its exact class.
std::uint16_t kindOf(const PLYNObject* o)
{
    if (!o)
        return 0;
    const std::type_info& t = typeid(*o);
    if (t == typeid(PLYNUser) || t == typeid(PLYNWatchedUser))
        return kBlUser;
    if (t == typeid(PLYNGroup))
        return kBlGroup;
    if (t == typeid(PLYNServer) || t == typeid(PLYNWatchedServer))
        return kBlServer;
    return 0;
}

PLYNExtendedAttribute typedOf(const OzmiAttributeEx& a)
{
    return PLYNExtendedAttribute(a.key(), PLYNStream(a.value()));
}

} // namespace

std::unique_ptr<PLYNObject> copyWatchable(const PLYNObject* o)
{
    if (!o)
        return nullptr;
    const std::type_info& t = typeid(*o);
    if (t == typeid(PLYNUser))
        return std::make_unique<PLYNUser>(static_cast<const PLYNUser&>(*o));
    if (t == typeid(PLYNWatchedUser))
        return std::make_unique<PLYNWatchedUser>(static_cast<const PLYNWatchedUser&>(*o));
    if (t == typeid(PLYNServer))
        return std::make_unique<PLYNServer>(static_cast<const PLYNServer&>(*o));
    if (t == typeid(PLYNWatchedServer))
        return std::make_unique<PLYNWatchedServer>(static_cast<const PLYNWatchedServer&>(*o));
    if (t == typeid(PLYNGroup))
        return std::make_unique<PLYNGroup>(static_cast<const PLYNGroup&>(*o));
    return nullptr;
}

AttributeEvent::AttributeEvent(const AttributeEvent& o)
    : PLYNEvent(o), attribute(o.attribute), watchedObject(copyWatchable(o.watchedObject.get())), key(o.key),
      value(o.value), listHandle(o.listHandle)
{
}

StatusEvent::StatusEvent(const StatusEvent& o)
    : PLYNEvent(o), group(o.group), listHandle(o.listHandle), object(copyWatchable(o.object.get())),
      watchedUser(o.watchedUser), value(o.value)
{
    for (const auto& e : o.objects)
        objects.push_back(copyWatchable(e.get()));
}

// --- the core ---

class AwarenessClient;

struct AwarenessCore {
    std::recursive_mutex lock;
    PLYNConnection* connection = nullptr;
    bool processConnection = false;
    ComponentRegistry* registry = nullptr;
    AwarenessServiceImpl* impl = nullptr;       // null once gone
    WatchListImpl* watchLists = nullptr;        // null once gone
    std::unique_ptr<PLYNCnlManager> channels;
    std::unique_ptr<AwarenessClient> client;

    // The implementation's.
    bool available = false;
    std::vector<AwarenessServiceEvent> pending;
    std::vector<PLYNExtendedAttribute> heldBack;
    std::vector<std::uint32_t> filter;
    std::uint32_t inlineLimit = 0;
    // The watch-list implementation's.
    bool listsAvailable = false;
    std::vector<std::unique_ptr<StatusEvent>> listQueue;

    bool gone() const { return processConnection && PLYNConnection::references() == 0; }
    // Work on the connection's thread, under the lock, while the client's manager is there.
    static void post(const std::shared_ptr<AwarenessCore>& core, std::function<void(AwarenessCore&)> work)
    {
        if (!core->connection)
            return;
        core->connection->manager().post([core, work = std::move(work)] {
            std::lock_guard<std::recursive_mutex> hold(core->lock);
            if (!core->gone() && core->channels)
                work(*core);
        });
    }
    void postFromImpl(PLYNEvent* e);
    void postFromLists(PLYNEvent* e);

    void flush();
    void flushLists();
    void sendFilter();
    void setOwnAttribute(const PLYNExtendedAttribute& attribute);
    void dropHeldBack(std::uint32_t key);
    void channelUp(const OzmiOpaque& data);
    void channelDown(std::uint32_t reason);
    void carryOut(const StatusEvent& request);
};

class AwarenessServiceImpl final : public PLYNServicePart, public LoginListener, public ServiceListener {
public:
    AwarenessServiceImpl(ComponentRegistry* registry, const std::u16string& name, std::shared_ptr<AwarenessCore> core);
    ~AwarenessServiceImpl() override;
    void loggedIn(LoginEvent) override { start(); }
    void loggedOut(LoginEvent e) override
    {
        const std::uint32_t reason = e.reason;
        AwarenessCore::post(core_, [reason](AwarenessCore& c) { c.channels->closeAll(reason, OzmiOpaque()); });
    }
    void serviceAvailable(ServiceEvent e) override
    {
        if (e.serviceType == kBlSvcType)
            start();
    }
    void start();
    CommunityService* community() const
    {
        return getRegistry() ? dynamic_cast<CommunityService*>(getRegistry()->getComponent(CommunityService::kName))
                             : nullptr;
    }

protected:
    void processServiceEvent(PLYNEvent& event) override;

private:
    std::shared_ptr<AwarenessCore> core_;
};

class WatchListImpl final : public PLYNServicePart {
public:
    WatchListImpl(ComponentRegistry* registry, const std::u16string& name, std::shared_ptr<AwarenessCore> core)
        : PLYNServicePart(name, registry), core_(std::move(core))
    {
        core_->watchLists = this;
    }
    ~WatchListImpl() override
    {
        std::lock_guard<std::recursive_mutex> hold(core_->lock);
        core_->watchLists = nullptr;
        core_->listQueue.clear();
    }

protected:
    void processServiceEvent(PLYNEvent& event) override
    {
        if (!isA<StatusEvent>(event))
            return;
        const std::int32_t t = event.getType();
        if (t < kWatchAddItem || t > kWatchStop || (t - kWatchAddItem) % 0x10 != 0)
            return;
        event.setConsumed();
        {
            std::lock_guard<std::recursive_mutex> hold(core_->lock);
            core_->listQueue.push_back(std::make_unique<StatusEvent>(static_cast<StatusEvent&>(event)));
        }
        AwarenessCore::post(core_, [](AwarenessCore& c) { c.flushLists(); });
    }

private:
    std::shared_ptr<AwarenessCore> core_;
};

// The buddy-list client of a session: its reports become events.
class AwarenessClient final : public BlClient {
public:
    AwarenessClient(AwarenessCore& core, const BlId& own) : BlClient(own), core_(core) {}

    BlSession* newSession() { return new BlSession(*this, BlSession::WatchList); }

    void reportUserStatus(const BlId& user, const OzmiRcString& group, const UserStatus& status, BlSession* s,
                          bool online) override
    {
        reportStatus(user, OzmiRcString(), group, status, s, online);
    }
    void reportNamedUserStatus(const BlId& user, const OzmiRcString& name, const OzmiRcString& group,
                               const UserStatus& status, BlSession* s, bool online) override
    {
        reportStatus(user, name, group, status, s, online);
    }
    void reportAttributeChanged(const BlId& object, const OzmiAttributeEx& a, const OzmiRcString& group,
                                BlSession* s) override
    {
        reportAttribute(kAttributeChanged, object, a.key(), &a, group, s, 0);
    }
    void reportAttributeRemoved(const BlId& object, std::uint32_t key, const OzmiRcString& group,
                                BlSession* s) override
    {
        reportAttribute(kAttributeRemoved, object, key, nullptr, group, s, 0);
    }
    void reportAttributeContent(const BlId& object, std::uint32_t key, const OzmiAttributeEx& content,
                                const OzmiRcString& group, std::uint32_t, BlSession* s) override
    {
        reportAttribute(kAttributeContent, object, key, &content, group, s, 0);
    }
    void reportAttributeContentFailed(const BlId& object, std::uint32_t result, std::uint32_t key,
                                      const OzmiRcString& group, std::uint32_t, BlSession* s) override
    {
        reportAttribute(kAttributeQueryFailed, object, key, nullptr, group, s, static_cast<std::int32_t>(result));
    }
    void ownAttributeSetResult(std::uint32_t reason, std::uint32_t key) override
    {
        own(reason != 0 ? kMyAttributeChangeFailed : kMyAttributeChanged, key, reason);
    }
    void ownAttributeRemoveResult(std::uint32_t reason, std::uint32_t key) override
    {
        if (reason == 0) {
            const bool held = std::any_of(core_.heldBack.begin(), core_.heldBack.end(),
                                          [&](const PLYNExtendedAttribute& a) { return a.getKey() == key; });
            if (held) {
                core_.dropHeldBack(key);
                return;
            }
        }
        own(reason != 0 ? kMyAttributeRemoveFailed : kMyAttributeRemoved, key, reason);
    }
    // The server asks for an attribute kept back: answered from what is held.
    void getOwnAttributeContent(std::uint32_t key, OzmiAttributeEx& attribute, std::uint32_t& result) override
    {
        for (const PLYNExtendedAttribute& a : core_.heldBack)
            if (a.getKey() == key) {
                attribute.setValue(a.attribute().value());
                core_.dropHeldBack(key);
                result = 0;
                return;
            }
        result = 0x80000000u;
    }
    void channelOpened(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version) override
    {
        BlClient::channelOpened(data, peer, version);
        core_.channelUp(data);
    }
    void channelClosed(std::uint32_t reason, const OzmiOpaque& data) override
    {
        BlClient::channelClosed(reason, data);
        core_.channelDown(reason);
    }

private:
    void reportStatus(const BlId& user, const OzmiRcString& name, const OzmiRcString& group, const UserStatus& status,
                      BlSession* s, bool known)
    {
        const PLYNUser u(ObjectIdRef(user.id), name.toWide(), u"");
        const PLYNGroup g(ObjectIdRef(group.toWide(), u""), u"", u"");
        auto* e = new StatusEvent(kUserStatusChanged, core_.watchLists, static_cast<std::int32_t>(s->handle()));
        e->watchedUser = PLYNWatchedUser(u, g, known ? UserStatusRef(status) : UserStatusRef(0, u"", 0));
        core_.postFromLists(e);
    }
    void reportAttribute(std::int32_t type, const BlId& object, std::uint32_t key, const OzmiAttributeEx* a,
                         const OzmiRcString& group, BlSession* s, std::int32_t value)
    {
        auto* e = new AttributeEvent(type, core_.watchLists);
        e->listHandle = static_cast<std::int32_t>(s->handle());
        e->key = key;
        e->value = value;
        if (a)
            e->attribute = typedOf(*a);
        const PLYNExtendedAttribute carried = a ? typedOf(*a) : PLYNExtendedAttribute(static_cast<std::uint32_t>(-1));
        if (object.kind == kBlUser) {
            const PLYNUser u(ObjectIdRef(object.id), u"", u"");
            const PLYNGroup g(ObjectIdRef(WdqkId{group, object.id.community}), u"", u"");
            if (a)
                e->watchedObject = std::make_unique<PLYNWatchedUser>(u, g, carried);
            else
                e->watchedObject = std::make_unique<PLYNWatchedUser>(u, g);
        } else if (object.kind == kBlServer) {
            e->watchedObject = std::make_unique<PLYNWatchedServer>(PLYNServer(ObjectIdRef(object.id), u"", u""), carried);
        }
        core_.postFromLists(e);
    }
    void own(std::int32_t type, std::uint32_t key, std::uint32_t reason)
    {
        auto* e = new AttributeEvent(type, core_.impl);
        e->key = key;
        e->value = static_cast<std::int32_t>(reason);
        core_.postFromImpl(e);
    }
    AwarenessCore& core_;
};

void AwarenessCore::postFromImpl(PLYNEvent* e)
{
    if (impl)
        impl->queueEvent(e);
    else
        delete e;
}

void AwarenessCore::postFromLists(PLYNEvent* e)
{
    if (watchLists)
        watchLists->queueEvent(e);
    else
        delete e;
}

void AwarenessCore::sendFilter()
{
    if (client)
        client->sendAttributeFilter(filter);
}

void AwarenessCore::dropHeldBack(std::uint32_t key)
{
    const auto first = std::find_if(heldBack.begin(), heldBack.end(),
                                    [&](const PLYNExtendedAttribute& a) { return a.getKey() == key; });
    if (first != heldBack.end())
        heldBack.erase(first);
}

void AwarenessCore::setOwnAttribute(const PLYNExtendedAttribute& attribute)
{
    if (!client)
        return;
    dropHeldBack(attribute.getKey());
    // One as long as the limit or longer goes without its bytes (its has-value
    // word tells they exist) and is held back for the server to ask.
    if (inlineLimit != 0 && attribute.getHasValue() >= inlineLimit)
        heldBack.push_back(attribute);
    client->sendOwnAttribute(attribute.getKey(), attribute.attribute().value());
}

void AwarenessCore::flush()
{
    if (!available)
        return;
    std::vector<AwarenessServiceEvent> requests = std::exchange(pending, {});
    for (const AwarenessServiceEvent& r : requests) {
        switch (r.getType()) {
        case kAwarenessAddFilter:
            filter.insert(filter.end(), r.keys.begin(), r.keys.end());
            sendFilter();
            break;
        case kAwarenessRemoveFilter:
            for (std::uint32_t k : r.keys)
                std::erase(filter, k);
            sendFilter();
            break;
        case kAwarenessRemoveMine:
            if (client)
                client->sendRemoveOwnAttribute(static_cast<std::uint32_t>(r.key));
            break;
        case kAwarenessSetFilter:
            filter = r.keys;
            sendFilter();
            break;
        case kAwarenessChangeMine:
            setOwnAttribute(r.attribute);
            break;
        default:
            break;
        }
    }
}

void AwarenessCore::channelUp(const OzmiOpaque& data)
{
    OzmiNdr r(data.length(), data.data());
    std::uint32_t limit = 0;
    inlineLimit = readChannelRetData(r, limit) ? limit : 0;   // unreadable: no limit
    available = true;
    flush();
    postFromImpl(new AwarenessServiceEvent(kAwarenessAvailable, impl));
    listsAvailable = true;
    flushLists();
}

void AwarenessCore::channelDown(std::uint32_t)
{
    const bool was = available;
    available = false;
    heldBack.clear();
    listsAvailable = false;
    if (!was)
        return;   // a channel that never came up was never announced
    postFromImpl(new AwarenessServiceEvent(kAwarenessUnavailable, impl));
    if (impl)
        if (CommunityService* c = impl->community())
            c->senseService(kBlSvcType);
}

void AwarenessCore::flushLists()
{
    if (!listsAvailable || !client)
        return;
    std::vector<std::unique_ptr<StatusEvent>> requests = std::exchange(listQueue, {});
    for (const auto& r : requests)
        carryOut(*r);
}

void AwarenessCore::carryOut(const StatusEvent& r)
{
    BlSession* session = client->session(static_cast<std::uint32_t>(r.listHandle));
    if (!session)
        return;   // -1, or a list closed: nothing of it is left
    auto item = [&](const PLYNObject& o, bool add) {
        const ObjectIdRef id = o.getId();
        const OzmiRcString text(id.getIdText()), community(id.getCommunity());
        if (add)
            client->addItem(kindOf(&o), text, community, session);
        else
            client->removeItem(kindOf(&o), text, community, session);
    };
    switch (r.getType()) {
    case kWatchAddItem:
        if (r.object) {
            item(*r.object, true);
            client->startSession(session);
        }
        break;
    case kWatchAddItems:
        for (const auto& o : r.objects) {
            if (!o)
                return;   // an unsupported object ends the request, the list not opened
            item(*o, true);
        }
        client->startSession(session);
        break;
    case kWatchRemoveItem:
        if (r.object)
            item(*r.object, false);
        break;
    case kWatchRemoveItems:
        for (const auto& o : r.objects) {
            if (!o)
                return;
            item(*o, false);
        }
        break;
    case kWatchQuery:
        if (r.object) {
            const std::uint16_t kind = kindOf(r.object.get()) == kBlServer ? kBlServer : kBlUser;
            client->sendContentRequest(BlId(kind, r.object->getId().toWdqkId()), static_cast<std::uint32_t>(r.value),
                                       0xFFFFFFFFu);
        }
        break;
    case kWatchClose:
        client->deleteSession(session);
        break;
    case kWatchStop:
        client->stopSession(session);
        break;
    default:
        break;
    }
}

// --- the implementation part ---

AwarenessServiceImpl::AwarenessServiceImpl(ComponentRegistry* registry, const std::u16string& name,
                                           std::shared_ptr<AwarenessCore> core)
    : PLYNServicePart(name, registry), core_(std::move(core))
{
    core_->impl = this;
    CommunityService* c = community();
    if (!c && registry)
        c = new CommunityService(registry);
    if (c) {
        c->addLoginListener(this);
        c->addServiceListener(this);
    }
    core_->channels = std::make_unique<PLYNCnlManager>(core_->connection);
    start();
}

AwarenessServiceImpl::~AwarenessServiceImpl()
{
    if (CommunityService* c = community()) {
        c->removeLoginListener(this);
        c->removeServiceListener(this);
    }
    std::unique_ptr<PLYNCnlManager> channels;
    std::unique_ptr<AwarenessClient> client;
    {
        std::lock_guard<std::recursive_mutex> hold(core_->lock);
        core_->impl = nullptr;
        channels = std::move(core_->channels);
        client = std::move(core_->client);
    }
    if (channels)
        channels->closeAll(0, OzmiOpaque());
    if (client) {
        std::lock_guard<std::recursive_mutex> hold(core_->lock);
        client.reset();
    }
}

void AwarenessServiceImpl::start()
{
    std::lock_guard<std::recursive_mutex> hold(core_->lock);
    if (!core_->channels)
        return;
    CommunityService* c = community();
    if (!core_->client) {
        Login* login = c ? c->getLogin() : nullptr;
        if (!login)
            return;
        const WdqkLoginInfo own = login->getMyUserInstance().toLoginInfo();
        core_->client = std::make_unique<AwarenessClient>(*core_, BlId(kBlUser, own.userId, own.community));
        AwarenessCore::post(core_, [](AwarenessCore& core) { core.flushLists(); });
    }
    if (c && c->isLoggedIn())
        AwarenessCore::post(core_, [](AwarenessCore& core) {
            if (core.client)
                core.client->open(*core.channels);
        });
}

void AwarenessServiceImpl::processServiceEvent(PLYNEvent& event)
{
    if (!isA<AwarenessServiceEvent>(event))
        return;
    const std::int32_t t = event.getType();
    if (t != kAwarenessAddFilter && t != kAwarenessRemoveFilter && t != kAwarenessRemoveMine &&
        t != kAwarenessSetFilter && t != kAwarenessChangeMine)
        return;
    event.setConsumed();
    {
        std::lock_guard<std::recursive_mutex> hold(core_->lock);
        core_->pending.push_back(static_cast<AwarenessServiceEvent&>(event));
    }
    AwarenessCore::post(core_, [](AwarenessCore& core) { core.flush(); });
}

// --- the service ---

AwarenessService::AwarenessService(ComponentRegistry* registry)
    : AwarenessService(registry, registry ? registry->getConnection() : nullptr)
{
}

AwarenessService::AwarenessService(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNComponent(kName, registry), core_(std::make_shared<AwarenessCore>())
{
    if (registry)
        registry->registerComponent(kName, this);
    core_->connection = connection;
    core_->registry = registry;
    core_->processConnection = registry && connection == registry->getConnection();
    watchLists_ = new WatchListImpl(registry, kName, core_);
    impl_ = new AwarenessServiceImpl(registry, kName, core_);
}

AwarenessService::~AwarenessService()
{
    if (watchLists_)
        queueEvent(new PLYNEvent(kEventDisposePart, watchLists_));
    if (impl_)
        queueEvent(new PLYNEvent(kEventDisposePart, impl_));
    watchLists_ = nullptr;
    impl_ = nullptr;
    std::lock_guard<std::recursive_mutex> a(serviceLock_), b(myAttributeLock_);
    serviceListeners_.clear();
    myAttributeListeners_.clear();
}

namespace {

constexpr ListenerTable<AwarenessServiceListener, AwarenessServiceEvent>::Binding kServiceBindings[] = {
    {static_cast<std::uint32_t>(kAwarenessAvailable), &AwarenessServiceListener::serviceAvailable},
    {static_cast<std::uint32_t>(kAwarenessUnavailable), &AwarenessServiceListener::serviceUnavailable},
};
constexpr ListenerTable<MyAttributeListener, AttributeEvent>::Binding kMyAttributeBindings[] = {
    {kMyAttributeChangeFailed, &MyAttributeListener::myAttributeChangeFailed},
    {kMyAttributeChanged, &MyAttributeListener::myAttributeChanged},
    {kMyAttributeRemoveFailed, &MyAttributeListener::myAttributeRemoveFailed},
    {kMyAttributeRemoved, &MyAttributeListener::myAttributeRemoved},
};
constexpr ListenerTable<AttributeListener, AttributeEvent>::Binding kAttributeBindings[] = {
    {kAttributeChanged, &AttributeListener::attributeChanged},
    {kAttributeRemoved, &AttributeListener::attributeRemoved},
    {kAttributeQueryFailed, &AttributeListener::attributeContentQueryFailed},
    {kAttributeContent, &AttributeListener::attributeContentReceived},
};
constexpr ListenerTable<StatusListener, StatusEvent>::Binding kStatusBindings[] = {
    {static_cast<std::uint32_t>(kUserStatusChanged), &StatusListener::userStatusChanged},
    {static_cast<std::uint32_t>(kStatusNotice), &StatusListener::statusNotice},
};

} // namespace

void AwarenessService::addServiceListener(AwarenessServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(serviceLock_);
    serviceListeners_.add(l, kServiceBindings);
}

void AwarenessService::removeServiceListener(AwarenessServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(serviceLock_);
    serviceListeners_.remove(l, kServiceBindings);
}

void AwarenessService::addMyAttributeListener(MyAttributeListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(myAttributeLock_);
    myAttributeListeners_.add(l, kMyAttributeBindings);
}

void AwarenessService::removeMyAttributeListener(MyAttributeListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(myAttributeLock_);
    myAttributeListeners_.remove(l, kMyAttributeBindings);
}

void AwarenessService::post(AwarenessServiceEvent* event) { queueEvent(event); }

void AwarenessService::addAttributeFilter(const std::vector<std::uint32_t>& keys)
{
    auto* e = new AwarenessServiceEvent(kAwarenessAddFilter, this);
    e->keys = keys;
    post(e);
}

void AwarenessService::removeAttributeFilter(const std::vector<std::uint32_t>& keys)
{
    auto* e = new AwarenessServiceEvent(kAwarenessRemoveFilter, this);
    e->keys = keys;
    post(e);
}

void AwarenessService::removeMyAttribute(std::uint32_t key)
{
    auto* e = new AwarenessServiceEvent(kAwarenessRemoveMine, this);
    e->key = static_cast<std::int32_t>(key);
    post(e);
}

void AwarenessService::setAttributeFilter(const std::vector<std::uint32_t>& keys)
{
    auto* e = new AwarenessServiceEvent(kAwarenessSetFilter, this);
    e->keys = keys;
    post(e);
}

void AwarenessService::changeMyAttribute(const PLYNExtendedAttribute& attribute)
{
    auto* e = new AwarenessServiceEvent(kAwarenessChangeMine, this);
    e->attribute = attribute;
    post(e);
}

WatchList AwarenessService::createWatchList()
{
    if (!impl_)
        return WatchList(nullptr, u"", -1);
    std::int32_t handle = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(core_->lock);
        if (core_->client)
            handle = static_cast<std::int32_t>(core_->client->newSession()->handle());
    }
    return WatchList(getRegistry(), kName, handle);
}

bool AwarenessService::isServiceAvailable() const
{
    std::lock_guard<std::recursive_mutex> hold(core_->lock);
    return impl_ && core_->available;
}

void AwarenessService::processEvent(PLYNEvent& event)
{
    if (isA<AwarenessServiceEvent>(event)) {
        fireLocked(serviceLock_, serviceListeners_, static_cast<AwarenessServiceEvent&>(event));
    } else if (isA<AttributeEvent>(event) && event.getType() >= 0 && event.getType() <= 3) {
        fireLocked(myAttributeLock_, myAttributeListeners_, static_cast<AttributeEvent&>(event));
    } else {
        PLYNComponentPart::processEvent(event);
    }
}

// --- watch lists ---

WatchList::WatchList(ComponentRegistry* registry, const std::u16string& name, std::int32_t handle)
    : PLYNComponentPart(name, registry), handle_(handle)
{
}

WatchList::WatchList(const WatchList& other) : WatchList(other.getRegistry(), other.getName(), other.handle_) {}

WatchList::~WatchList()
{
    std::lock_guard<std::recursive_mutex> a(attributeLock_), b(statusLock_);
    attributeListeners_.clear();
    statusListeners_.clear();
}

void WatchList::addAttributeListener(AttributeListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(attributeLock_);
    attributeListeners_.add(l, kAttributeBindings);
}

void WatchList::removeAttributeListener(AttributeListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(attributeLock_);
    attributeListeners_.remove(l, kAttributeBindings);
}

void WatchList::addStatusListener(StatusListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(statusLock_);
    statusListeners_.add(l, kStatusBindings);
}

void WatchList::removeStatusListener(StatusListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(statusLock_);
    statusListeners_.remove(l, kStatusBindings);
}

void WatchList::request(std::int32_t type, const PLYNObject* object, std::int32_t value)
{
    auto* e = new StatusEvent(type, this, handle_);
    e->object = copyWatchable(object);
    e->value = value;
    if (object && !e->object) {
        delete e;   // an object of no watchable class
        return;
    }
    queueEvent(e);
}

void WatchList::addItem(const PLYNObject& object) { request(kWatchAddItem, &object); }
void WatchList::removeItem(const PLYNObject& object) { request(kWatchRemoveItem, &object); }

void WatchList::addItems(const std::vector<const PLYNObject*>& objects)
{
    auto* e = new StatusEvent(kWatchAddItems, this, handle_);
    for (const PLYNObject* o : objects)
        e->objects.push_back(copyWatchable(o));
    queueEvent(e);
}

void WatchList::removeItems(const std::vector<const PLYNObject*>& objects)
{
    auto* e = new StatusEvent(kWatchRemoveItems, this, handle_);
    for (const PLYNObject* o : objects)
        e->objects.push_back(copyWatchable(o));
    queueEvent(e);
}

void WatchList::queryAttributeContent(const PLYNObject& object, std::uint32_t key)
{
    request(kWatchQuery, &object, static_cast<std::int32_t>(key));
}

void WatchList::close() { request(kWatchClose, nullptr); }
void WatchList::stopWatching() { request(kWatchStop, nullptr); }

void WatchList::processEvent(PLYNEvent& event)
{
    if (isA<AttributeEvent>(event) && event.getType() >= kAttributeChanged && event.getType() <= kAttributeContent) {
        if (static_cast<AttributeEvent&>(event).listHandle != handle_)
            return;
        fireLocked(attributeLock_, attributeListeners_, static_cast<AttributeEvent&>(event));
    } else if (isA<StatusEvent>(event)) {
        if (static_cast<StatusEvent&>(event).listHandle != handle_)
            return;
        fireLocked(statusLock_, statusListeners_, static_cast<StatusEvent&>(event));
    } else {
        PLYNComponentPart::processEvent(event);
    }
}

} // namespace prly
