// messaging/services/im/plynim.cpp — conversations, their implementation
// over a channel, and the service that makes them and takes offered ones.

#include "messaging/services/im/plynim.h"

#include <algorithm>
#include <utility>

namespace prly {

// --- payloads ---

PLYNStream imCreateData(std::uint32_t imType)
{
    // The leading 1 is the marker that channelReceived looks for before it treats an offered
    // channel as a conversation; the type follows it. For type 5 the payload is the longs 1, 5.
    PLYNStream s;
    s.writeLong(1).writeLong(imType);
    return s;
}

// Goes back to the caller with the acceptance. Three longs (1, the type, 2) come before the
// status, and readImAcceptStatus skips exactly these three, so the two must change together.
PLYNStream imAcceptData(std::uint32_t imType, const UserStatusRef& own)
{
    PLYNStream s;
    s.writeLong(1).writeLong(imType).writeLong(2);
    s.writeShort(own.getStatusType()).writeLong(own.getTime()).writeWideString(own.getDescription());
    return s;
}

PLYNStream imTextMessage(const std::u16string& text)
{
    PLYNStream s;
    s.writeLong(kImKindText).writeWideString(text);
    return s;
}

PLYNStream imDataMessage(std::uint32_t type, std::uint32_t subtype, const PLYNStream& data)
{
    PLYNStream s;
    s.writeLong(kImKindData).writeLong(type).writeLong(subtype).writeStream(data);
    return s;
}

bool readImMessage(const PLYNStream& body, ImMessage& out)
{
    PLYNStream r(body);
    out = ImMessage();
    r.readLong(out.kind);
    if (out.kind == kImKindText) {
        r.readWideString(out.text);
        return true;
    }
    if (out.kind == kImKindData) {
        r.readLong(out.type).readLong(out.subtype).readStream(out.data);
        return true;
    }
    return false;
}

// Reads from a copy, as body is const, and throws away the three leading longs to reach the
// status.
UserStatusRef readImAcceptStatus(const PLYNStream& body)
{
    PLYNStream r(body);
    std::uint32_t skipped = 0;
    std::uint16_t type = 0;
    std::uint32_t time = 0;
    std::u16string description;
    r.readLong(skipped).readLong(skipped).readLong(skipped);
    r.readShort(type).readLong(time).readWideString(description);
    // The constructor takes the description before the time, whereas the payload carries the time
    // first.
    return UserStatusRef(type, description, time);
}

namespace {

// Gives null for a null registry, for a missing component and for one of another class, so callers
// need a single test.
ChannelService* channelServiceOf(ComponentRegistry* registry)
{
    return registry ? dynamic_cast<ChannelService*>(registry->getComponent(ChannelService::kName)) : nullptr;
}

InstantMessagingService* imServiceOf(ComponentRegistry* registry)
{
    return registry ? dynamic_cast<InstantMessagingService*>(registry->getComponent(InstantMessagingService::kName))
                    : nullptr;
}

} // namespace

// --- the implementation ---

class ImImpl final : public PLYNComponentPart, public ChannelListener {
public:
    // An incoming conversation copies the offered channel and listens to it at once. An outgoing
    // one has no channel until a kImOpen event is processed.
    ImImpl(ComponentRegistry* registry, const PLYNUser& partner, std::uint32_t level, std::uint32_t imType,
           const Channel* offered)
        : PLYNComponentPart(InstantMessagingService::kName, registry), partner_(partner), level_(level),
          imType_(imType)
    {
        if (offered)
            bind(std::make_unique<Channel>(*offered));
    }
    // Stops listening before the object goes, or the channel would keep a pointer to a dead
    // listener.
    ~ImImpl() override { bind(nullptr); }

    // Handles never call the channel themselves: they queue kIm commands that name this object in
    // impl, and the commands are carried out here. Without a channel, close and send commands are
    // consumed with no effect.
    void processEvent(PLYNEvent& event) override
    {
        if (isDisposeOfMe(event)) {
            event.setConsumed();
            // No member may be touched after this, hence the immediate return.
            delete this;
            return;
        }
        if (!isExactly<ImEvent>(event) || static_cast<ImEvent&>(event).impl != this) {
            PLYNComponentPart::processEvent(event);
            return;
        }
        const auto& e = static_cast<ImEvent&>(event);
        switch (e.getType()) {
        case kImClose:
            if (channel_)
                channel_->close(e.reason, PLYNStream());
            break;
        case kImOpen:
            open();
            break;
        case kImSendText:
            if (channel_)
                channel_->send(kImMessage, imTextMessage(e.text), e.encrypted);
            break;
        case kImSendData:
            if (channel_)
                channel_->send(kImMessage, imDataMessage(e.dataType, e.dataSubtype, e.data), e.encrypted);
            break;
        default:
            // Notices made by notice() also name this object in impl and may arrive here. They
            // stay unconsumed because they are meant for the Im handles.
            return;
        }
        event.setConsumed();
    }

    void channelOpened(ChannelEvent e) override
    {
        {
            // Handles read the status through partnerStatus(), so it is written under the lock,
            // and before the notice is queued: a listener told of the opening already finds it.
            std::lock_guard<std::mutex> hold(lock_);
            partnerStatus_ = readImAcceptStatus(e.data);
        }
        // It only describes the conversation: listeners act on their own handle.
        ImEvent* opened = notice(kEventImOpened);
        // This Im gets a new ImImpl without a channel, so isOpen() on it is false.
        opened->im = std::make_unique<Im>(getRegistry(), partner_, level_, imType_);
        opened->data = e.data;
        queueEvent(opened);
    }
    void channelOpenFailed(ChannelEvent e) override { ended(kEventImOpenFailed, e); }
    void channelClosed(ChannelEvent e) override { ended(kEventImClosed, e); }
    void dataReceived(ChannelEvent e) override
    {
        // Messages of another type or of an unknown kind are dropped without a notice.
        ImMessage m;
        if (e.messageType != kImMessage || !readImMessage(e.data, m))
            return;
        ImEvent* got = notice(m.kind == kImKindText ? kEventImText : kEventImData);
        got->text = m.text;
        got->dataType = m.type;
        got->dataSubtype = m.subtype;
        got->data = m.data;
        got->encrypted = e.encrypted;
        queueEvent(got);
    }

    // Answers with a default instance as long as no channel is bound.
    PLYNUserInstance partnerInstance() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return channel_ ? channel_->getRemoteUser() : PLYNUserInstance();
    }
    UserStatusRef partnerStatus() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return partnerStatus_;
    }
    bool isOpen() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return channel_ && channel_->isOpen();
    }
    // Hands out a copy that the caller owns, or null when there is no channel, so channel_ itself
    // never leaves the lock.
    std::unique_ptr<Channel> channel() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return channel_ ? std::make_unique<Channel>(*channel_) : nullptr;
    }

    // Const after construction, which is why the Im getters read these without taking lock_.
    const PLYNUser partner_;
    const std::uint32_t level_, imType_;

private:
    // The handle is left null here; Im::processEvent fills it in for each handle that receives the
    // notice. The returned event is handed on to queueEvent by the callers.
    ImEvent* notice(std::int32_t type) { return new ImEvent(type, this, this, nullptr, getRegistry()); }
    void ended(std::int32_t type, const ChannelEvent& e)
    {
        ImEvent* n = notice(type);
        n->reason = e.reason;
        n->data = e.data;
        queueEvent(n);
    }
    void open()
    {
        InstantMessagingService* service = imServiceOf(getRegistry());
        // An unregistered type is reported as a failed opening before any channel is made. If no
        // messaging service is found, the type is not checked at all.
        if (service && !service->isImTypeRegistered(imType_)) {
            ImEvent* failed = notice(kEventImOpenFailed);
            failed->reason = static_cast<std::int32_t>(kImTypeUnknown);
            queueEvent(failed);
            return;
        }
        ChannelService* channels = channelServiceOf(getRegistry());
        if (!channels)
            return;
        // Binding comes before opening, so this object is already listening when the outcome
        // arrives. A repeated open replaces the earlier channel and stops listening to it.
        bind(std::make_unique<Channel>(channels->createChannel(kImService, kImProtocol, kImVersion, level_,
                                                               imCreateData(imType_), partner_.getId(), 7)));
        std::lock_guard<std::mutex> hold(lock_);
        channel_->open();
    }
    // Swaps the channel in steps: listen to the new one, exchange under lock_, then leave the old
    // one. Passing null only detaches.
    void bind(std::unique_ptr<Channel> channel)
    {
        if (channel)
            channel->addChannelListener(this);
        // Declared outside the locked block so that the old channel is left and destroyed after
        // lock_ is released; channelOpened takes the same lock, which is not recursive.
        std::unique_ptr<Channel> old;
        {
            std::lock_guard<std::mutex> hold(lock_);
            old = std::exchange(channel_, std::move(channel));
        }
        if (old)
            old->removeChannelListener(this);
    }

    // Guards partnerStatus_ and channel_ against handles asking from other threads; mutable
    // because the const getters lock it too.
    mutable std::mutex lock_;
    UserStatusRef partnerStatus_;
    std::unique_ptr<Channel> channel_;
};

// --- events ---

ImEvent::ImEvent(std::int32_t type, PLYNComponentPart* source, ImImpl* impl, Im* handle, ComponentRegistry* registry)
    : PLYNEvent(type, source), registry(registry), impl(impl), handle(handle)
{
}

// Copies the Im as a further handle on the same conversation, so a copied event also keeps that
// conversation alive.
ImEvent::ImEvent(const ImEvent& o)
    : PLYNEvent(o), data(o.data), dataSubtype(o.dataSubtype), dataType(o.dataType),
      im(o.im ? std::make_unique<Im>(*o.im) : nullptr), reason(o.reason), text(o.text), encrypted(o.encrypted),
      registry(o.registry), impl(o.impl), handle(o.handle)
{
}

ImEvent::~ImEvent() = default;

// When the event carries no Im, as with text, data and closing notices, the result is a new,
// unconnected conversation with an empty user, not the one the event came from.
Im ImEvent::getIm() const
{
    if (im)
        return *im;
    return Im(registry, PLYNUser(), 0, 0);
}

// --- handles ---

Im::Im(ComponentRegistry* registry, const PLYNUser& partner, std::uint32_t level, std::uint32_t imType,
       const Channel* offered)
    : PLYNComponentPart(InstantMessagingService::kName, registry),
      impl_(new ImImpl(registry, partner, level, imType, offered)), handles_(new std::atomic<int>(1))
{
}

// Shares the implementation and the count, but not the listeners: a copy starts with none and must
// have its own added.
Im::Im(const Im& o)
    : PLYNComponentPart(o.getName(), o.getRegistry()), impl_(o.impl_), handles_(o.handles_)
{
    ++*handles_;
}

// With two handles, the first to go lowers the count from 2 to 1 and leaves the rest alone; the
// second reaches 0 and frees the count. The decrement is atomic, so just one handle sees 0.
Im::~Im()
{
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners_.clear();
    }
    if (--*handles_ == 0) {
        delete handles_;
        // The implementation is not deleted here: it deletes itself when its processEvent receives
        // this event.
        queueEvent(new PLYNEvent(kEventDisposePart, impl_));
    }
}

void Im::post(ImEvent* event) { queueEvent(event); }

// Returns before anything is opened. The outcome comes later, through imOpened or openImFailed.
void Im::open() { post(new ImEvent(kImOpen, this, impl_, this, getRegistry())); }

// Tests the state at the time of the call, so a close made while the open command is still queued
// is ignored.
void Im::close(std::int32_t reason)
{
    if (!isOpen())
        return;
    auto* e = new ImEvent(kImClose, this, impl_, this, getRegistry());
    e->reason = reason;
    post(e);
}

// Not checked for an open channel here; whether there is a channel to send on is decided when the
// command is processed.
void Im::sendText(bool encrypted, const std::u16string& text)
{
    auto* e = new ImEvent(kImSendText, this, impl_, this, getRegistry());
    e->encrypted = encrypted;
    e->text = text;
    post(e);
}

void Im::sendData(bool encrypted, std::uint32_t type, std::uint32_t subtype, const PLYNStream& data)
{
    auto* e = new ImEvent(kImSendData, this, impl_, this, getRegistry());
    e->encrypted = encrypted;
    e->dataType = type;
    e->dataSubtype = subtype;
    e->data = data;
    post(e);
}

// Binds each notice type to one listener method. removeImListener must name the same pairs, so a
// new notice needs a line in both.
void Im::addImListener(ImListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.add(static_cast<std::uint32_t>(kEventImClosed), l, &ImListener::imClosed);
    listeners_.add(static_cast<std::uint32_t>(kEventImData), l, &ImListener::dataReceived);
    listeners_.add(static_cast<std::uint32_t>(kEventImOpenFailed), l, &ImListener::openImFailed);
    listeners_.add(static_cast<std::uint32_t>(kEventImOpened), l, &ImListener::imOpened);
    listeners_.add(static_cast<std::uint32_t>(kEventImText), l, &ImListener::textReceived);
}

void Im::removeImListener(ImListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.remove(static_cast<std::uint32_t>(kEventImClosed), l, &ImListener::imClosed);
    listeners_.remove(static_cast<std::uint32_t>(kEventImData), l, &ImListener::dataReceived);
    listeners_.remove(static_cast<std::uint32_t>(kEventImOpenFailed), l, &ImListener::openImFailed);
    listeners_.remove(static_cast<std::uint32_t>(kEventImOpened), l, &ImListener::imOpened);
    listeners_.remove(static_cast<std::uint32_t>(kEventImText), l, &ImListener::textReceived);
}

PLYNUserInstance Im::getPartner() const { return impl_->partnerInstance(); }
PLYNUser Im::getPartnerUser() const { return impl_->partner_; }
std::uint32_t Im::getImType() const { return impl_->imType_; }
std::uint32_t Im::getEncryptionLevel() const { return impl_->level_; }
UserStatusRef Im::getPartnerStatus() const { return impl_->partnerStatus(); }
bool Im::isOpen() const { return impl_->isOpen(); }
std::unique_ptr<Channel> Im::getChannel() const { return impl_->channel(); }

// Passes on only notices of its own conversation. The range test keeps out the commands that
// handles post with the same impl, and it relies on the notice types being numbered between
// kEventImClosed and kEventImText.
void Im::processEvent(PLYNEvent& event)
{
    if (!isExactly<ImEvent>(event)) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    auto& e = static_cast<ImEvent&>(event);
    if (e.impl != impl_ || e.getType() < kEventImClosed || e.getType() > kEventImText)
        return;
    // Several handles may share one conversation, so each puts itself in before firing, and its
    // listeners see the handle they were added to. The event stays unconsumed for the others.
    e.handle = this;
    fireUnder(lock_, listeners_, e);
}

// --- the service ---

class InstantMessagingServiceImpl final : public PLYNComponent, public ChannelServiceListener {
public:
    InstantMessagingServiceImpl(ComponentRegistry* registry, InstantMessagingService* owner,
                                PLYNConnection* connection)
        : PLYNComponent(InstantMessagingService::kName, registry), owner_(owner), types_{kImTypeText, kImTypeBuiltIn}
    {
        ChannelService* channels = channelServiceOf(registry);
        if (!channels)
            channels = new ChannelService(registry, connection);   // the registry's from now on
        channels->addChannelServiceListener(this);
    }
    void processEvent(PLYNEvent& event) override
    {
        if (isDisposeOfMe(event)) {
            event.setConsumed();
            delete this;
            return;
        }
        PLYNComponent::processEvent(event);
    }
    // Looks the channel service up again instead of keeping a pointer, so nothing happens if the
    // registry no longer has one.
    void leaveChannelService()
    {
        if (ChannelService* channels = channelServiceOf(getRegistry()))
            channels->removeChannelServiceListener(this);
    }

    // Decides in order: is it a conversation, is its type known, what status to send back, and
    // last whether a listener takes it. An unknown type is refused without asking the listeners.
    void channelReceived(ChannelEvent event, PLYNStream* acceptData, std::int32_t* acceptCode) override
    {
        const Channel offered = event.getChannel();
        PLYNStream create = offered.getData();
        std::uint32_t marker = 0, imType = 0;
        create.readLong(marker).readLong(imType);
        if (marker != 1)
            return;   // no conversation: other listeners may take it
        if (!isRegistered(imType)) {
            *acceptCode = static_cast<std::int32_t>(kImTypeUnknown);
            return;
        }
        // The own status is added before anyone has accepted, and only when logged in; otherwise
        // acceptData stays as it came.
        auto* community = dynamic_cast<CommunityService*>(getRegistry()->getComponent(CommunityService::kName));
        if (community && community->isLoggedIn())
            if (Login* login = community->getLogin())
                acceptData->append(imAcceptData(imType, login->getMyStatus()));
        const PLYNUserInstance remote = offered.getRemoteUser();
        // This handle lives only until the method returns. A listener that accepts must keep a
        // copy, or the count drops to 0 and the conversation is disposed of.
        const Im im(getRegistry(), PLYNUser(remote.getId(), remote.getName(), remote.getDescription()),
                    offered.getEncryptionLevel(), imType, &offered);
        if (owner_)
            owner_->offer(im, acceptCode);
    }

    // The two built-in types are answered without the lock, since they can be neither added nor
    // removed.
    bool isRegistered(std::uint32_t type) const
    {
        if (type == kImTypeText || type == kImTypeBuiltIn)
            return true;
        std::lock_guard<std::mutex> hold(typesLock_);
        return std::find(types_.begin(), types_.end(), type) != types_.end();
    }
    // Returns 0 on success. Registering the same custom type twice gives 0, then kImTypeTaken; a
    // built-in type gives kImBuiltInType.
    std::uint32_t registerType(std::uint32_t type)
    {
        if (type == kImTypeText || type == kImTypeBuiltIn)
            return kImBuiltInType;
        std::lock_guard<std::mutex> hold(typesLock_);
        if (std::find(types_.begin(), types_.end(), type) != types_.end())
            return kImTypeTaken;
        types_.push_back(type);
        return 0;
    }
    std::uint32_t unregisterType(std::uint32_t type)
    {
        if (type == kImTypeText || type == kImTypeBuiltIn)
            return kImBuiltInType;
        std::lock_guard<std::mutex> hold(typesLock_);
        // The erase yields the number removed: 1 becomes 0 for success, and 0 becomes
        // kImTypeUnknown.
        return std::erase(types_, type) ? 0u : static_cast<std::uint32_t>(kImTypeUnknown);
    }

    // Set to null by the service's destructor, as this object lives on until its dispose event is
    // processed.
    InstantMessagingService* owner_;

private:
    // Read on the connection's thread, changed on the caller's: the last lock
    // of the offer's order, taken alone.
    mutable std::mutex typesLock_;
    std::vector<std::uint32_t> types_;
};

InstantMessagingService::InstantMessagingService(ComponentRegistry* registry)
    : InstantMessagingService(registry, registry ? registry->getConnection() : nullptr)
{
}

// Registers itself before making the implementation, whose constructor starts listening for
// offered channels.
InstantMessagingService::InstantMessagingService(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNComponent(kName, registry), impl_(nullptr)
{
    if (registry)
        registry->registerComponent(kName, this);
    impl_ = new InstantMessagingServiceImpl(registry, this, connection);
}

InstantMessagingService::~InstantMessagingService()
{
    // Off the channel service first, which waits for an offer under way.
    impl_->leaveChannelService();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners_.clear();
        impl_->owner_ = nullptr;
    }
    queueEvent(new PLYNEvent(kEventDisposePart, impl_));
}

void InstantMessagingService::addImServiceListener(ImServiceListener* listener)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.push_back(listener);
}

void InstantMessagingService::removeImServiceListener(ImServiceListener* listener)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Removes every entry of this listener, even if it was added more than once.
    std::erase(listeners_, listener);
}

// Only makes the handle: nothing is sent until open(), which is also when the type is checked.
Im InstantMessagingService::createIm(const PLYNUser& partner, std::uint32_t level, std::uint32_t imType)
{
    return Im(getRegistry(), partner, level, imType);
}

Im InstantMessagingService::createIm(const PLYNUserInstance& partner, std::uint32_t level, std::uint32_t imType)
{
    return Im(getRegistry(), PLYNUser(partner.getLoginId(), partner.getName(), partner.getDescription()), level,
              imType);
}

std::uint32_t InstantMessagingService::registerImType(std::uint32_t type) { return impl_->registerType(type); }
std::uint32_t InstantMessagingService::unregisterImType(std::uint32_t type) { return impl_->unregisterType(type); }
bool InstantMessagingService::isImTypeRegistered(std::uint32_t type) const { return impl_->isRegistered(type); }

// Runs directly, not through the queue, because the code must be settled before channelReceived
// returns. Listeners are asked in the order added until one sets the code to 0: if the second of
// three does, the third is not asked. A code already 0 on entry means nobody is asked.
void InstantMessagingService::offer(const Im& im, std::int32_t* acceptCode)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ImEvent received(kEventImReceived, this, nullptr, nullptr, getRegistry());
    received.im = std::make_unique<Im>(im);
    // The lock is recursive, so a listener may add another during the call; an index and a fresh
    // size survive the vector growing, where an iterator would not.
    for (std::size_t i = 0; i < listeners_.size() && *acceptCode != 0; ++i)
        listeners_[i]->imReceived(ImEvent(received), acceptCode);
}

} // namespace prly
