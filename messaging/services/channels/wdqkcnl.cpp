// messaging/services/channels/wdqkcnl.cpp — channels and their managers,
// one-time messages and theirs.

#include "messaging/services/channels/wdqkcnl.h"

#include "messaging/services/core/plynevent.h"

#include "messaging/toolkit/ozmindr.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <thread>

namespace prly {

namespace {

bool notEmpty(const WdqkLoginInfo& info)
{
    return info.loginId.length() != 0 || info.userId.length() != 0 || info.userName.length() != 0;
}

} // namespace

// --- channels ---

WdqkChannel::WdqkChannel(WdqkCnlMgr* manager, std::uint32_t svcType, std::uint32_t prType, std::uint32_t version,
                         std::uint32_t chId)
    : svcType_(svcType), prType_(prType), version_(version), manager_(manager), id_(chId)
{
}

std::int32_t WdqkChannel::open(const WdqkId& target, const OzmiOpaque& data, std::uint16_t level)
{
    level_ = level;
    const WdqkLoginInfo* include = hasCreateLogin_ && notEmpty(createLogin_) ? &createLogin_ : nullptr;
    return manager_->open(this, target, level, data, 0, OzmiOpaque(), include, priority_);
}

std::int32_t WdqkChannel::accept(const OzmiOpaque&, std::uint16_t) { return manager_->accept(this); }
std::int32_t WdqkChannel::redirect(const WdqkId&, const OzmiOpaque&) { return manager_->redirect(this); }

std::int32_t WdqkChannel::send(std::uint16_t msgType, const OzmiOpaque& data, bool encrypt)
{
    return manager_->send(this, msgType, data, encrypt);
}

std::int32_t WdqkChannel::close(std::uint32_t reason, const OzmiOpaque& data)
{
    return manager_->close(this, reason, data, false);
}

void WdqkChannel::setCreateLoginInfo(const WdqkLoginInfo& info)
{
    createLogin_ = info;
    hasCreateLogin_ = true;
}

void WdqkChannel::takeAcceptance(const ChannelReport& report)
{
    state_ = Open;
    acceptanceValue_ = report.flag ? 1u : 0u;
    acceptanceData_ = OzmiOpaque(report.secondData.length(), report.secondData.data(), true);
    level_ = report.level;
    secondLevel_ = report.negotiated;
    priority_ = report.priority;
}

// --- the channel manager ---

WdqkCnlMgr::~WdqkCnlMgr() { dropAll(); }

void WdqkCnlMgr::dropAll()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    while (!table_.empty())
        close(table_.begin()->second, 0, OzmiOpaque(), true);
}

std::int32_t WdqkCnlMgr::open(WdqkChannel* channel, const WdqkId& target, std::uint16_t level, const OzmiOpaque& data,
                              std::uint32_t keySource, const OzmiOpaque& secondData, const WdqkLoginInfo* include,
                              std::uint8_t priority)
{
    std::uint32_t chId = 0;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::int32_t result = createChannel(chId, target, channel->svcType_, channel->prType_, channel->version_,
                                              level, data, keySource, secondData, include, priority);
    opened(channel, chId, result);
    return result;
}

void WdqkCnlMgr::opened(WdqkChannel* channel, std::uint32_t chId, std::int32_t result)
{
    if (result < 0) {
        if (channel->destroyed(static_cast<std::uint32_t>(result), OzmiOpaque()))
            delete channel;
        return;
    }
    channel->state_ = WdqkChannel::Opening;
    if (!find(channel->id_) || find(channel->id_) != channel)
        channel->id_ = chId;
    insert(channel);
    if (channel->master_)
        channel->master_->addChild(channel->id_);
}

void WdqkCnlMgr::insert(WdqkChannel* channel)
{
    table_[channel->id_] = channel;
    channelAdded(channel->id_);
}

void WdqkCnlMgr::remove(WdqkChannel* channel)
{
    const auto found = table_.find(channel->id_);
    if (found == table_.end() || found->second != channel)
        return;
    channelRemoved(channel->id_);
    table_.erase(found);
}

std::int32_t WdqkCnlMgr::accept(WdqkChannel* channel)
{
    return channel->manager_ != this ? static_cast<std::int32_t>(kConnNotLoggedIn)
                                     : static_cast<std::int32_t>(kCnlNotOffered);
}

std::int32_t WdqkCnlMgr::redirect(WdqkChannel* channel) { return accept(channel); }

std::int32_t WdqkCnlMgr::send(WdqkChannel* channel, std::uint16_t msgType, const OzmiOpaque& data, bool encrypt)
{
    return sendOnChannel(channel->id_, msgType, data, encrypt);
}

std::int32_t WdqkCnlMgr::close(WdqkChannel* channel, std::uint32_t reason, const OzmiOpaque& data, bool peerEnded)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    channel->state_ = WdqkChannel::Ended;
    remove(channel);
    const std::uint32_t chId = channel->id_;
    if (channel->master_)
        channel->master_->removeChild(chId);
    if (channel->destroyed(reason, data))
        delete channel;
    return peerEnded ? 0 : destroyChannel(chId, reason, data);
}

void WdqkCnlMgr::closeAll(std::uint32_t reason, const OzmiOpaque& data)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    while (!table_.empty())
        close(std::prev(table_.end())->second, reason, data, false);
}

WdqkChannel* WdqkCnlMgr::find(std::uint32_t chId) const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const auto found = table_.find(chId);
    return found == table_.end() ? nullptr : found->second;
}

std::size_t WdqkCnlMgr::count() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return table_.size();
}

// --- bound to the connection ---

PLYNCnlManager::PLYNCnlManager(ComponentRegistry* registry)
    : PLYNCnlManager(registry ? registry->getConnection() : nullptr)
{
}

PLYNCnlManager::PLYNCnlManager(PLYNConnection* connection) : connection_(connection)
{
    listener_.owner = this;
    if (connection_)
        connection_->addChannelListener(&listener_);
}

PLYNCnlManager::~PLYNCnlManager()
{
    // The peers of channels still open would otherwise keep them forever.
    closeAll(0, OzmiOpaque());
    if (connection_)
        connection_->removeChannelListener(&listener_);
}

std::int32_t PLYNCnlManager::createChannel(std::uint32_t& chId, const WdqkId& target, std::uint32_t svcType,
                                           std::uint32_t prType, std::uint32_t version, std::uint16_t level,
                                           const OzmiOpaque& data, std::uint32_t keySource,
                                           const OzmiOpaque& secondData, const WdqkLoginInfo* include,
                                           std::uint8_t priority)
{
    if (!connection_)
        return static_cast<std::int32_t>(kCnlNotHandled);
    return connection_->createChannel(chId, target, svcType, prType, version, level, data, keySource, secondData,
                                      include, priority);
}

std::int32_t PLYNCnlManager::sendOnChannel(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data,
                                           bool encrypt)
{
    if (!connection_)
        return static_cast<std::int32_t>(kCnlNotHandled);
    return connection_->sendOnChannel(chId, msgType, data, encrypt);
}

std::int32_t PLYNCnlManager::destroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data)
{
    if (!connection_)
        return static_cast<std::int32_t>(kCnlNotHandled);
    connection_->destroyChannel(chId, reason, data);
    return 0;
}

void PLYNCnlManager::onCreated(const ChannelReport& report)
{
    if (WdqkChannel* channel = find(report.chId)) {
        channel->takeAcceptance(report);
        channel->created(report.data, report.login, report.version);
    }
}

void PLYNCnlManager::onAccepted(const ChannelReport& report)
{
    if (WdqkChannel* channel = find(report.chId)) {
        channel->takeAcceptance(report);
        channel->accepted(report.data, report.login);
    }
}

void PLYNCnlManager::onDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data)
{
    if (WdqkChannel* channel = find(chId))
        close(channel, reason, data, true);
}

void PLYNCnlManager::onReceived(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data, bool encrypted)
{
    if (WdqkChannel* channel = find(chId))
        channel->receivedOnChannel(msgType, data, encrypted);
}

// --- one-time messages ---

WdqkOtm::WdqkOtm(WdqkOtmMngr* manager, std::uint32_t svcType, std::uint32_t prType, std::uint32_t version,
                 const WdqkId& target, std::uint32_t value)
    : manager_(manager), svcType_(svcType), prType_(prType), version_(version), target_(target), value_(value)
{
}

std::uint32_t WdqkOtm::send(std::uint16_t msgType, const OzmiOpaque& data, bool expectReply, std::uint32_t timeout,
                            const WdqkId* target)
{
    const std::uint32_t code =
        manager_->sendTo(requestId_, target ? *target : target_, svcType_, prType_, version_, msgType, data);
    if (code == 0 && expectReply)
        manager_->addPending(this, timeout);
    return code;
}

std::uint32_t WdqkOtm::sendBuffer(std::uint16_t msgType, const OzmiNdr& buffer, bool expectReply,
                                  std::uint32_t timeout, const WdqkId* target)
{
    return send(msgType, OzmiOpaque(buffer.offset(), buffer.data(), false), expectReply, timeout, target);
}

void WdqkMasterCnl::removeChild(std::uint32_t chId)
{
    const auto found = std::find(children_.begin(), children_.end(), chId);
    if (found != children_.end())
        children_.erase(found);
}

int WdqkMasterCnl::destroyed(std::uint32_t reason, const OzmiOpaque& data)
{
    while (!children_.empty()) {
        const std::uint32_t chId = children_.front();
        WdqkChannel* child = manager() ? manager()->find(chId) : nullptr;
        if (child && child->master() == this)
            child->close(reason, data);   // takes itself off the list
        else
            removeChild(chId);            // already gone from its manager
    }
    return 1;
}

WdqkOtmMngr::WdqkOtmMngr() : clock_([] { return static_cast<std::uint32_t>(std::time(nullptr)); }) {}

void WdqkOtmMngr::addPending(WdqkOtm* owner, std::uint32_t timeout)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    pending_.push_back(Pending{owner->requestId(), owner, clock_(), timeout});
}

bool WdqkOtmMngr::takePending(std::uint32_t reqId, Pending& out)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->reqId == reqId) {
            out = *it;
            pending_.erase(it);
            return true;
        }
    return false;
}

void WdqkOtmMngr::onSendTo(std::uint16_t msgType, const OzmiOpaque& data, std::uint32_t svcType, std::uint32_t reqId,
                           const WdqkId& sender, std::uint32_t version)
{
    if (msgType & 0x8000) {
        WdqkOtm* handler = nullptr;
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            for (WdqkOtm* h : handlers_)
                if (h->svcType() == svcType) {
                    handler = h;
                    break;
                }
        }
        const std::uint32_t code = handler ? handler->received(msgType, data, reqId, sender, version) : kOtmNoHandler;
        // The requester hears that nobody here took it; a request of our own
        // that happens to carry the same id is none of its business.
        if (code != 0)
            denySendTo(reqId, sender, code);
        return;
    }
    Pending entry{};
    if (takePending(reqId, entry))
        entry.owner->received(msgType, data, reqId, sender, version);
}

void WdqkOtmMngr::onSendToDenied(std::uint32_t reqId, const WdqkId& sender, std::uint32_t reason)
{
    Pending entry{};
    if (takePending(reqId, entry))
        entry.owner->denied(reqId, sender, reason);
}

void WdqkOtmMngr::registerHandler(WdqkOtm* otm)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    handlers_.push_back(otm);
}

void WdqkOtmMngr::unregisterHandler(WdqkOtm* otm)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::erase(handlers_, otm);
}

void WdqkOtmMngr::expirePending()
{
    std::vector<Pending> due;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        const std::uint32_t now = clock_();
        std::erase_if(pending_, [&](const Pending& p) {
            if (static_cast<std::uint32_t>(now - p.made) < p.timeout)
                return false;
            due.push_back(p);
            return true;
        });
    }
    for (const Pending& p : due)
        p.owner->timedOut(p.reqId);
}

std::size_t WdqkOtmMngr::pendingCount() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return pending_.size();
}

// --- bound to the connection ---

namespace {

constexpr std::int32_t kEventExpire = 0x80000100;

// The registry's part that runs the expiry on the dispatcher thread.
class ExpiryPart final : public PLYNComponentPart {
public:
    struct Owner {
        std::recursive_mutex lock;
        WdqkOtmMngr* manager = nullptr;
    };
    ExpiryPart(ComponentRegistry* registry, std::shared_ptr<Owner> owner)
        : PLYNComponentPart(u"", registry), owner_(std::move(owner))
    {
    }
    void processEvent(PLYNEvent& event) override
    {
        if (isDisposeOfMe(event)) {
            delete this;
            return;
        }
        if (event.getSource() != this || event.getType() != kEventExpire || event.isPlain()) {
            PLYNComponentPart::processEvent(event);
            return;
        }
        event.setConsumed();
        std::lock_guard<std::recursive_mutex> hold(owner_->lock);
        if (owner_->manager)
            owner_->manager->expirePending();
    }

private:
    std::shared_ptr<Owner> owner_;
};

struct ExpireEvent final : PLYNEvent {
    explicit ExpireEvent(PLYNComponentPart* source) : PLYNEvent(kEventExpire, source) {}
};

} // namespace

struct PLYNOtmManager::Ticker {
    std::shared_ptr<ExpiryPart::Owner> owner = std::make_shared<ExpiryPart::Owner>();
    ExpiryPart* part = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool ending = false;
    std::thread thread;
};

PLYNOtmManager::PLYNOtmManager(ComponentRegistry* registry, int tickMs)
    : PLYNOtmManager(registry, registry ? registry->getConnection() : nullptr, tickMs)
{
}

PLYNOtmManager::PLYNOtmManager(ComponentRegistry* registry, PLYNConnection* connection, int tickMs)
    : connection_(connection), ticker_(std::make_unique<Ticker>())
{
    listener_.owner = this;
    if (connection_)
        connection_->addConnectionListener(&listener_);
    if (!registry)
        return;
    ticker_->owner->manager = this;
    ticker_->part = new ExpiryPart(registry, ticker_->owner);
    ticker_->thread = std::thread([this, tickMs] {
        Ticker& t = *ticker_;
        std::unique_lock<std::mutex> hold(t.lock);
        while (!t.wake.wait_for(hold, std::chrono::milliseconds(tickMs), [&] { return t.ending; }))
            if (pendingCount() != 0)
                t.part->queueEvent(new ExpireEvent(t.part));
    });
}

PLYNOtmManager::~PLYNOtmManager()
{
    if (ticker_->thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(ticker_->lock);
            ticker_->ending = true;
        }
        ticker_->wake.notify_all();
        ticker_->thread.join();
    }
    if (ticker_->part) {
        {
            std::lock_guard<std::recursive_mutex> hold(ticker_->owner->lock);
            ticker_->owner->manager = nullptr;
        }
        ticker_->part->queueEvent(new PLYNEvent(kEventDisposePart, ticker_->part));
    }
    if (connection_)
        connection_->removeConnectionListener(&listener_);
}

std::uint32_t PLYNOtmManager::sendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t svcType,
                                     std::uint32_t prType, std::uint32_t version, std::uint16_t msgType,
                                     const OzmiOpaque& data)
{
    if (!connection_)
        return kCnlNotHandled;
    return static_cast<std::uint32_t>(connection_->sendTo(reqId, target, svcType, prType, version, msgType, data));
}

void PLYNOtmManager::denySendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t reason)
{
    if (connection_)
        connection_->denySendTo(reqId, target, reason);
}

} // namespace prly
