// messaging/services/channels/plyncnl.cpp — channel handles, their
// implementation on the connection's thread, and the service that makes
// channels and votes on offers.

#include "messaging/services/channels/plyncnl.h"

#include "messaging/toolkit/exrmcomm.h"

#include <utility>

namespace prly {

// Runs channels across threads: handles and listeners work through queued events, while requests
// to the PLYNConnection are handed to its own thread by this function. A Channel turns open,
// accept, send and close into a ChannelEvent; ChannelImpl takes it and posts the matching
// connection call. Reports come back through the shared Wire, which makes notices that the
// channel's handles pass to their listeners. For offers, the service's listeners vote. Posted work
// holds a raw connection pointer and runs only if references() is not zero by then; a null
// connection drops the work silently.
void onConnectionThread(PLYNConnection* connection, std::function<void(PLYNConnection&)> work)
{
    if (!connection)
        return;
    connection->manager().post([c = connection, work = std::move(work)] {
        if (PLYNConnection::references() != 0)
            work(*c);
    });
}

namespace {

CommunityService* communityOf(ComponentRegistry* registry)
{
    return registry ? dynamic_cast<CommunityService*>(registry->getComponent(CommunityService::kName)) : nullptr;
}

} // namespace

// --- events ---

ChannelEvent::ChannelEvent(std::int32_t type, PLYNComponentPart* source, ChannelImpl* impl,
                           ComponentRegistry* registry)
    : PLYNEvent(type, source), impl(impl), registry(registry)
{
}

// The carried channel is copied into a handle of its own, so the two events can be destroyed
// independently; the copy adds one to that channel's handle count. impl stays a plain shared
// pointer.
ChannelEvent::ChannelEvent(const ChannelEvent& o)
    : PLYNEvent(o), impl(o.impl), remoteId(o.remoteId), serviceType(o.serviceType), protocolType(o.protocolType),
      protocolVersion(o.protocolVersion), encryptionLevel(o.encryptionLevel), data(o.data), remoteUser(o.remoteUser),
      reason(o.reason), messageType(o.messageType), encrypted(o.encrypted),
      channel(o.channel ? std::make_unique<Channel>(*o.channel) : nullptr), registry(o.registry), priority(o.priority)
{
}

ChannelEvent::~ChannelEvent() = default;

Channel ChannelEvent::getChannel() const
{
    if (channel)
        return *channel;
    return Channel(registry, u"", registry ? registry->getConnection() : nullptr, 0, 0, 0, 0, PLYNStream(),
                   ObjectIdRef(), 7);
}

// --- the implementation ---

// What the connection's thread and the dispatcher's share of one channel.
struct ChannelImpl::Wire final : PLYNChannelListener {
    // Guards the state below, which the connection's callbacks, posted requests and loggedOut()
    // touch. notice() and opens() expect the caller to hold it; the mutex is not recursive, so
    // they must not take it again.
    std::mutex lock;
    ChannelImpl* impl = nullptr;   // null once the implementation went
    ComponentRegistry* registry = nullptr;
    // 0 means there is no live channel: not created yet, refused, closed or logged out. Reports
    // and requests check for 0 before they use it.
    std::uint32_t chId = 0;
    // opened runs from the open notice to the end of the channel. created marks a channel made
    // from this side, which opens on the peer's acceptance and not on onChannelCreated.
    bool opened = false, created = false;

    void post(ChannelEvent* event)
    {
        if (registry && registry->getDispatcher())
            registry->getDispatcher()->post(event);
        else
            delete event;
    }
    ChannelEvent* notice(std::int32_t type)
    {
        return impl ? new ChannelEvent(type, impl, impl, registry) : nullptr;
    }
    void opens(const ChannelReport& r)
    {
        opened = true;
        if (ChannelEvent* e = notice(kEventChannelOpened)) {
            e->serviceType = r.svcType;
            e->protocolType = r.prType;
            e->protocolVersion = r.version;
            e->data = PLYNStream(r.data);
            e->remoteUser = PLYNUserInstance(r.login);
            e->priority = r.priority;
            post(e);
        }
    }
    // The peer accepted a channel created here.
    void onChannelAccepted(const ChannelReport& r) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (chId != 0 && r.chId == chId)
            opens(r);
    }
    // A channel offered here was accepted.
    void onChannelCreated(const ChannelReport& r) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // created keeps out channels made here, which wait for onChannelAccepted; opened keeps an
        // accepted offer from opening twice.
        if (chId != 0 && r.chId == chId && !opened && !created)
            opens(r);
    }
    void onChannelDestroyed(std::uint32_t id, std::uint32_t reason, const OzmiOpaque& data) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (chId == 0 || id != chId)
            return;
        // The same report has two meanings: with id 5 created but not yet accepted, opened is
        // false and listeners get an open failure; after acceptance it gives a close.
        if (ChannelEvent* e = notice(opened ? kEventChannelClosed : kEventChannelOpenFailed)) {
            e->reason = static_cast<std::int32_t>(reason);
            e->data = PLYNStream(data);
            post(e);
        }
        chId = 0;
        opened = false;
    }
    void onChannelMessage(std::uint32_t id, std::uint16_t type, const OzmiOpaque& data, bool sealed) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (chId == 0 || id != chId)
            return;
        if (ChannelEvent* e = notice(kEventChannelData)) {
            e->messageType = type;
            e->data = PLYNStream(data);
            e->encrypted = sealed;
            post(e);
        }
    }
};

// chId is 0 for a channel to be opened from here, and the offered channel's id otherwise. The Wire
// is shared so that work already posted to the connection's thread can outlast this object.
ChannelImpl::ChannelImpl(ComponentRegistry* registry, PLYNConnection* connection, std::uint32_t chId)
    : PLYNComponentPart(ChannelService::kName, registry), connection_(connection), wire_(std::make_shared<Wire>())
{
    wire_->impl = this;
    wire_->registry = registry;
    wire_->chId = chId;
    if (chId != 0 && connection_) {
        // An offer, on the connection's thread: its acceptance follows at once.
        connection_->addChannelListener(wire_.get());
    } else {
        onConnectionThread(connection_, [wire = wire_](PLYNConnection& c) { c.addChannelListener(wire.get()); });
    }
    community_ = communityOf(registry);
    if (community_)
        community_->addLoginListener(this);
}

// Reached from processEvent() once the last handle is gone. Clearing wire_->impl stops further
// notices for this object, and the rest of the clean-up is posted because the connection is called
// on its own thread.
ChannelImpl::~ChannelImpl()
{
    // The service is looked up again and compared before use, because community_ may point to one
    // that has gone since; the old pointer is not followed then.
    if (community_ && communityOf(getRegistry()) == community_)
        community_->removeLoginListener(this);
    {
        std::lock_guard<std::mutex> hold(wire_->lock);
        wire_->impl = nullptr;
    }
    // Nobody holds the channel any more: the peer hears that it ended.
    onConnectionThread(connection_, [wire = wire_](PLYNConnection& c) {
        std::uint32_t chId = 0;
        {
            std::lock_guard<std::mutex> hold(wire->lock);
            chId = std::exchange(wire->chId, 0);
        }
        std::uint16_t level = 0;
        bool strict = false;
        std::uint8_t priority = 0;
        // The connection is asked whether it still knows the channel, so one that already ended is
        // not destroyed again; the three values it fills in are not used.
        if (chId != 0 && c.channelInfo(chId, level, strict, priority))
            c.destroyChannel(chId, 0, OzmiOpaque());
        c.removeChannelListener(wire.get());
    });
}

std::uint32_t ChannelImpl::channelId() const
{
    std::lock_guard<std::mutex> hold(wire_->lock);
    return wire_->chId;
}

void ChannelImpl::processEvent(PLYNEvent& event)
{
    // The object deletes itself here, so it must be allocated with new, and nothing may touch a
    // member after this.
    if (isDisposeOfMe(event)) {
        event.setConsumed();
        delete this;
        return;
    }
    if (!isExactly<ChannelEvent>(event) || static_cast<ChannelEvent&>(event).impl != this) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    const auto& e = static_cast<ChannelEvent&>(event);
    // The range check needs the request types to lie together between kChannelOpen and
    // kChannelAccept; a new one outside that range would be consumed without being carried out.
    if (e.getType() >= kChannelOpen && e.getType() <= kChannelAccept)
        request(e);
    event.setConsumed();
}

// Copies what it needs out of the event, which may be gone by the time the work runs, and captures
// wire_ and not this, as the impl may be deleted in the meantime. Results come back as notices,
// not as a return value.
void ChannelImpl::request(const ChannelEvent& e)
{
    const std::int32_t type = e.getType();
    const OzmiOpaque data = e.data.toOpaque();
    onConnectionThread(connection_, [wire = wire_, type, data, target = e.remoteId.toWdqkId(), svc = e.serviceType,
                                     pr = e.protocolType, version = e.protocolVersion,
                                     level = static_cast<std::uint16_t>(e.encryptionLevel), priority = e.priority,
                                     reason = e.reason, msgType = e.messageType,
                                     sealed = e.encrypted](PLYNConnection& c) {
        std::lock_guard<std::mutex> hold(wire->lock);
        switch (type) {
        case kChannelOpen: {
            std::uint32_t chId = 0;
            const std::int32_t r = c.createChannel(chId, target, svc, pr, version, level, data, 0, OzmiOpaque(),
                                                   nullptr, priority);
            if (r < 0) {
                // Refused before it left (not logged in, say): said so, not left opening.
                if (ChannelEvent* failed = wire->notice(kEventChannelOpenFailed)) {
                    failed->reason = r;
                    wire->post(failed);
                }
                return;
            }
            // Stored only once the call has succeeded: a refusal leaves the wire as it was, and
            // reports for this id are matched from here on.
            wire->chId = chId;
            wire->created = true;
            return;
        }
        case kChannelClose:
            if (wire->chId == 0)
                return;
            // The closed notice is made here without waiting for the connection, and clearing the
            // id afterwards keeps a later report from giving a second one. A channel still waiting
            // for acceptance also ends in a close, not in an open failure.
            c.destroyChannel(wire->chId, static_cast<std::uint32_t>(reason), data);
            if (ChannelEvent* closed = wire->notice(kEventChannelClosed)) {
                closed->reason = reason;
                closed->data = PLYNStream(data);
                wire->post(closed);
            }
            wire->chId = 0;
            wire->opened = false;
            return;
        case kChannelSend:
            if (wire->chId != 0)
                c.sendOnChannel(wire->chId, msgType, data, sealed);
            return;
        case kChannelAccept:
            if (wire->chId != 0) {
                // The captured level is const in this lambda, so the call is given a variable of
                // its own. No notice is made here; the opening is announced from onChannelCreated.
                std::uint16_t accepted = level;
                c.acceptChannel(wire->chId, svc, pr, version, accepted, data, 0, OzmiOpaque(), nullptr, priority);
            }
            return;
        default:
            return;
        }
    });
}

// A channel still waiting for acceptance is left alone here. An open one gets its close with the
// login event's reason, directly under the lock and without a trip to the connection's thread.
void ChannelImpl::loggedOut(LoginEvent event)
{
    std::lock_guard<std::mutex> hold(wire_->lock);
    if (!wire_->opened)
        return;
    // Once: a close or the connection's own end of the channel may come too.
    wire_->opened = false;
    wire_->chId = 0;
    if (ChannelEvent* closed = wire_->notice(kEventChannelClosed)) {
        closed->reason = static_cast<std::int32_t>(event.reason);
        wire_->post(closed);
    }
}

// --- handles ---

Channel::Channel(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection,
                 std::uint32_t serviceType, std::uint32_t protocolType, std::uint32_t protocolVersion,
                 std::uint32_t encryptionLevel, const PLYNStream& createData, const ObjectIdRef& remoteId,
                 std::uint8_t priority, std::uint32_t chId)
    : PLYNComponentPart(name, registry), serviceType_(serviceType), protocolType_(protocolType),
      protocolVersion_(protocolVersion), encryptionLevel_(encryptionLevel), data_(createData), remoteId_(remoteId),
      impl_(new ChannelImpl(registry, connection, chId)), handles_(new std::atomic<int>(1)), priority_(priority)
{
}

// Shares the impl and the handle count with the original but starts with no listeners, so a copy
// needs its own. The getters lock the source while its fields are read.
Channel::Channel(const Channel& o)
    : PLYNComponentPart(o.getName(), o.getRegistry()), serviceType_(o.getServiceType()),
      protocolType_(o.getProtocolType()), protocolVersion_(o.getProtocolVersion()),
      encryptionLevel_(o.encryptionLevel_), data_(o.getData()), remoteUser_(o.getRemoteUser()),
      remoteId_(o.remoteId_), open_(o.open_.load()), impl_(o.impl_), handles_(o.handles_),
      priority_(o.getPriority())
{
    ++*handles_;
}

// Of several handles, only the one that brings the count from 1 to 0 frees the counter and ends
// the channel. The impl is not deleted here but gets a dispose event, which it handles in its own
// processEvent().
Channel::~Channel()
{
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners_.clear();
    }
    if (--*handles_ == 0) {
        delete handles_;
        if (impl_)
            queueEvent(new PLYNEvent(kEventDisposePart, impl_));
    }
}

// Stamps the handle's own settings over the event, so callers fill in just what is special to the
// request, such as data or reason.
void Channel::post(ChannelEvent* event)
{
    event->remoteId = remoteId_;
    event->serviceType = serviceType_;
    event->protocolType = protocolType_;
    event->protocolVersion = protocolVersion_;
    event->encryptionLevel = encryptionLevel_;
    event->priority = priority_;
    queueEvent(event);
}

void Channel::open()
{
    auto* e = new ChannelEvent(kChannelOpen, this, impl_, getRegistry());
    e->data = getData();
    post(e);
}

void Channel::close(std::int32_t reason, const PLYNStream& data)
{
    auto* e = new ChannelEvent(kChannelClose, this, impl_, getRegistry());
    e->reason = reason;
    e->data = data;
    post(e);
}

void Channel::accept(const PLYNStream& acceptData)
{
    auto* e = new ChannelEvent(kChannelAccept, this, impl_, getRegistry());
    e->data = acceptData;
    post(e);
}

void Channel::send(std::uint16_t messageType, const PLYNStream& data, bool encrypted)
{
    auto* e = new ChannelEvent(kChannelSend, this, impl_, getRegistry());
    e->messageType = messageType;
    e->data = data;
    e->encrypted = encrypted;
    post(e);
}

// One listener is entered four times, under each event type with the method that serves it.
// removeChannelListener() must undo the same four pairs, so a new type belongs in both.
void Channel::addChannelListener(ChannelListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.add(static_cast<std::uint32_t>(kEventChannelOpened), l, &ChannelListener::channelOpened);
    listeners_.add(static_cast<std::uint32_t>(kEventChannelData), l, &ChannelListener::dataReceived);
    listeners_.add(static_cast<std::uint32_t>(kEventChannelClosed), l, &ChannelListener::channelClosed);
    listeners_.add(static_cast<std::uint32_t>(kEventChannelOpenFailed), l, &ChannelListener::channelOpenFailed);
}

void Channel::removeChannelListener(ChannelListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.remove(static_cast<std::uint32_t>(kEventChannelOpened), l, &ChannelListener::channelOpened);
    listeners_.remove(static_cast<std::uint32_t>(kEventChannelData), l, &ChannelListener::dataReceived);
    listeners_.remove(static_cast<std::uint32_t>(kEventChannelClosed), l, &ChannelListener::channelClosed);
    listeners_.remove(static_cast<std::uint32_t>(kEventChannelOpenFailed), l, &ChannelListener::channelOpenFailed);
}

// Gives the value from construction until the open notice arrives, then the one from the
// connection's report. The same holds for the two protocol getters, and the lock keeps a read from
// meeting that change.
std::uint32_t Channel::getServiceType() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return serviceType_;
}
std::uint32_t Channel::getProtocolType() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return protocolType_;
}
std::uint32_t Channel::getProtocolVersion() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return protocolVersion_;
}
PLYNStream Channel::getData() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return data_;
}
PLYNUserInstance Channel::getRemoteUser() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return remoteUser_;
}
void Channel::setRemoteUser(const PLYNUserInstance& user)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    remoteUser_ = user;
}
std::uint8_t Channel::getPriority() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return priority_;
}

void Channel::processEvent(PLYNEvent& event)
{
    if (!isExactly<ChannelEvent>(event) || static_cast<ChannelEvent&>(event).impl != impl_) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    const auto& e = static_cast<ChannelEvent&>(event);
    switch (e.getType()) {
    case kEventChannelOpened:
        // Locked by hand so that the fields change together and the lock is released again before
        // fireUnder() is given it.
        lock_.lock();
        serviceType_ = e.serviceType;
        protocolType_ = e.protocolType;
        protocolVersion_ = e.protocolVersion;
        data_ = e.data;
        remoteUser_ = e.remoteUser;
        priority_ = e.priority;
        open_ = true;
        lock_.unlock();
        break;
    case kEventChannelClosed:
        open_ = false;
        break;
    case kEventChannelData:
    case kEventChannelOpenFailed:
        break;
    // The handles' own requests carry the same impl and end here, with no listener called.
    default:
        return;
    }
    // Every copy of the channel sees the notice: it is not consumed.
    fireUnder(lock_, listeners_, e);
}

// --- the service ---

// Hears the connection's offers for its service, which may go first.
class ChannelServiceImpl final : public PLYNComponentPart {
public:
    ChannelServiceImpl(ComponentRegistry* registry, ChannelService* owner, PLYNConnection* connection)
        : PLYNComponentPart(ChannelService::kName, registry), connection_(connection),
          link_(std::make_shared<Link>())
    {
        link_->owner = owner;
        onConnectionThread(connection_, [link = link_](PLYNConnection& c) { c.addChannelListener(link.get()); });
    }
    ~ChannelServiceImpl() override
    {
        onConnectionThread(connection_, [link = link_](PLYNConnection& c) { c.removeChannelListener(link.get()); });
    }
    void processEvent(PLYNEvent& event) override
    {
        if (isDisposeOfMe(event)) {
            event.setConsumed();
            delete this;
            return;
        }
        PLYNComponentPart::processEvent(event);
    }
    // The service going: no offer reaches it from now on.
    void detach()
    {
        // Waits for an offer in progress, since onChannelRequested() holds this lock throughout;
        // once this returns, no offer is using the service.
        std::lock_guard<std::mutex> hold(link_->lock);
        link_->owner = nullptr;
    }

private:
    struct Link final : PLYNChannelListener {
        std::mutex lock;
        ChannelService* owner = nullptr;
        void onChannelRequested(ChannelRequest& request) override
        {
            std::lock_guard<std::mutex> hold(lock);
            if (owner)
                owner->offer(request);
        }
    };
    PLYNConnection* connection_;
    std::shared_ptr<Link> link_;
};

ChannelService::ChannelService(ComponentRegistry* registry)
    : ChannelService(registry, registry ? registry->getConnection() : nullptr)
{
}

ChannelService::ChannelService(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNComponent(kName, registry), connection_(connection), impl_(nullptr)
{
    if (registry)
        registry->registerComponent(kName, this);
    impl_ = new ChannelServiceImpl(registry, this, connection);
}

ChannelService::~ChannelService()
{
    // Comes first, so that no offer is going through the listeners when they are cleared.
    impl_->detach();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners_.clear();
    }
    queueEvent(new PLYNEvent(kEventDisposePart, impl_));
}

Channel ChannelService::createChannel(std::uint32_t serviceType, std::uint32_t protocolType,
                                      std::uint32_t protocolVersion, std::uint32_t encryptionLevel,
                                      const PLYNStream& createData, const ObjectIdRef& remoteId,
                                      std::uint8_t priority)
{
    return Channel(getRegistry(), kName, connection_, serviceType, protocolType, protocolVersion, encryptionLevel,
                   createData, remoteId, priority);
}

void ChannelService::addChannelServiceListener(ChannelServiceListener* listener)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.push_back(listener);
}

void ChannelService::removeChannelServiceListener(ChannelServiceListener* listener)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::erase(listeners_, listener);
}

// Called with the link's lock held. Listeners are asked in turn, and a code of 0 accepts. If none
// of them keeps a copy of the channel, the handles made here are the last ones, so the impl is
// disposed of and destroys the channel if the connection still knows it.
void ChannelService::offer(ChannelRequest& request)
{
    Channel offered(getRegistry(), kName, connection_, request.svcType, request.prType, request.version,
                    request.level, PLYNStream(request.data), ObjectIdRef(request.creator), request.priority,
                    request.chId);
    offered.setRemoteUser(PLYNUserInstance(request.creatorLogin));
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ChannelEvent received(kEventChannelReceived, this, nullptr, getRegistry());
    received.channel = std::make_unique<Channel>(offered);
    PLYNStream acceptData;
    const std::int32_t before =
        request.answered ? request.acceptCode : static_cast<std::int32_t>(kConnNoChannelListener);
    std::int32_t code = before;
    // Goes by index, since the lock is recursive and a listener may add or remove listeners during
    // its call, which could invalidate an iterator.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->channelReceived(ChannelEvent(received), &acceptData, &code);
        if (code == 0)
            break;
    }
    if (code == 0)
        request.reply = acceptData.toOpaque();
    // An unchanged code is not answered: with no listeners and no earlier answer, both are
    // kConnNoChannelListener and the request is left as it came. When a listener changes the code
    // to 0, its accept data is already in reply by now.
    if (code != before)
        request.answer(code);
}

} // namespace prly
