// messaging/services/channels/wdqkcnl.h — how the services talk to their
// counterparts over the session's connection: channels kept by a manager per
// service, and one-time messages (a SEND_TO, perhaps answered) through an OTM
// manager.
//
// A channel's events come on the connection's thread while the service asks
// on the dispatcher's: the managers' tables are locked. An incoming one-time
// request that no handler takes is denied to its sender; pending requests
// time out on the dispatcher thread.
#pragma once

#include "messaging/toolkit/wdqkconn.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace prly {

class ComponentRegistry;
class OzmiNdr;
class WdqkCnlMgr;
class WdqkMasterCnl;

// Codes of the channel layer.
enum : std::uint32_t {
    kCnlNotHandled = 0x80000000u,
    kCnlNotOffered = 0x80000008u,
    kOtmNoHandler = 0x8000000Du,
    kCnlRedirected = 35,
};

class WdqkChannel {
public:
    enum State : std::uint32_t { New = 1, Opening = 2, Open = 3, Ended = 4 };

    WdqkChannel(WdqkCnlMgr* manager, std::uint32_t svcType, std::uint32_t prType, std::uint32_t version,
                std::uint32_t chId = 0);
    virtual ~WdqkChannel() = default;
    WdqkChannel(const WdqkChannel&) = delete;
    WdqkChannel& operator=(const WdqkChannel&) = delete;

    // The other side accepted a channel of ours.
    virtual void created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t) {}
    // We accepted an incoming one.
    virtual void accepted(const OzmiOpaque&, const WdqkLoginInfo&) {}
    virtual void received(std::uint16_t, const OzmiOpaque&) {}
    virtual void receivedOnChannel(std::uint16_t msgType, const OzmiOpaque& data, bool) { received(msgType, data); }
    // Ended from either side; non-zero: the manager deletes the object.
    virtual int destroyed(std::uint32_t, const OzmiOpaque&) { return 1; }

    std::int32_t open(const WdqkId& target, const OzmiOpaque& data, std::uint16_t level);
    std::int32_t accept(const OzmiOpaque& data, std::uint16_t level);
    std::int32_t redirect(const WdqkId& target, const OzmiOpaque& data);
    std::int32_t send(std::uint16_t msgType, const OzmiOpaque& data, bool encrypt);
    std::int32_t close(std::uint32_t reason, const OzmiOpaque& data);
    void setCreateLoginInfo(const WdqkLoginInfo& info);
    // A channel opened with a master is ended with it.
    void setMaster(WdqkMasterCnl* master) { master_ = master; }
    WdqkMasterCnl* master() const { return master_; }

    std::uint32_t id() const { return id_; }
    std::uint32_t state() const { return state_; }
    std::uint32_t svcType() const { return svcType_; }
    std::uint32_t prType() const { return prType_; }
    std::uint32_t version() const { return version_; }
    std::uint16_t level() const { return level_; }
    std::uint16_t secondLevel() const { return secondLevel_; }
    std::uint8_t priority() const { return priority_; }
    std::uint32_t acceptanceValue() const { return acceptanceValue_; }
    const OzmiOpaque& acceptanceData() const { return acceptanceData_; }
    WdqkCnlMgr* manager() const { return manager_; }

private:
    friend class WdqkCnlMgr;
    friend class PLYNCnlManager;
    void takeAcceptance(const ChannelReport& report);

    bool hasCreateLogin_ = false;
    WdqkLoginInfo createLogin_;
    std::uint32_t svcType_, prType_, version_;
    std::uint32_t state_ = New;
    std::uint16_t level_ = 0, secondLevel_ = 0;
    std::uint8_t priority_ = kDefaultPriority;
    WdqkMasterCnl* master_ = nullptr;
    WdqkCnlMgr* manager_;
    std::uint32_t acceptanceValue_ = 0;
    OzmiOpaque acceptanceData_;
    std::uint32_t id_;
};

// A channel that others are opened under: ending it ends each of them with
// the same reason and data.
class WdqkMasterCnl : public WdqkChannel {
public:
    explicit WdqkMasterCnl(WdqkCnlMgr* manager, std::uint32_t chId = 0) : WdqkChannel(manager, 1, 1, 0, chId) {}
    int destroyed(std::uint32_t reason, const OzmiOpaque& data) override;
    void addChild(std::uint32_t chId) { children_.push_back(chId); }
    void removeChild(std::uint32_t chId);
    const std::vector<std::uint32_t>& children() const { return children_; }

private:
    std::vector<std::uint32_t> children_;
};

// The channels of one service, by id.
class WdqkCnlMgr {
public:
    WdqkCnlMgr() = default;
    virtual ~WdqkCnlMgr();
    WdqkCnlMgr(const WdqkCnlMgr&) = delete;
    WdqkCnlMgr& operator=(const WdqkCnlMgr&) = delete;

    virtual std::int32_t createChannel(std::uint32_t&, const WdqkId&, std::uint32_t, std::uint32_t, std::uint32_t,
                                       std::uint16_t, const OzmiOpaque&, std::uint32_t, const OzmiOpaque&,
                                       const WdqkLoginInfo*, std::uint8_t)
    {
        return static_cast<std::int32_t>(kCnlNotOffered);
    }
    virtual std::int32_t open(WdqkChannel* channel, const WdqkId& target, std::uint16_t level, const OzmiOpaque& data,
                              std::uint32_t keySource, const OzmiOpaque& secondData, const WdqkLoginInfo* include,
                              std::uint8_t priority);
    virtual std::int32_t sendOnChannel(std::uint32_t, std::uint16_t, const OzmiOpaque&, bool)
    {
        return static_cast<std::int32_t>(kCnlNotOffered);
    }
    virtual std::int32_t destroyChannel(std::uint32_t, std::uint32_t, const OzmiOpaque&)
    {
        return static_cast<std::int32_t>(kCnlNotOffered);
    }
    virtual void channelAdded(std::uint32_t) {}
    virtual void channelRemoved(std::uint32_t) {}

    // Neither is offered by the managers of this system.
    std::int32_t accept(WdqkChannel* channel);
    std::int32_t redirect(WdqkChannel* channel);
    std::int32_t send(WdqkChannel* channel, std::uint16_t msgType, const OzmiOpaque& data, bool encrypt);
    // Ended by the peer: destroyed() only; else DESTROY_CHANNEL after it.
    std::int32_t close(WdqkChannel* channel, std::uint32_t reason, const OzmiOpaque& data, bool peerEnded);
    void closeAll(std::uint32_t reason, const OzmiOpaque& data);
    WdqkChannel* find(std::uint32_t chId) const;
    std::size_t count() const;

protected:
    // Ends whatever is left without telling the peer (the form with a
    // connection tells it first).
    void dropAll();

private:
    void opened(WdqkChannel* channel, std::uint32_t chId, std::int32_t result);
    void insert(WdqkChannel* channel);
    void remove(WdqkChannel* channel);

    std::map<std::uint32_t, WdqkChannel*> table_;
    mutable std::recursive_mutex lock_;
};

// A channel manager bound to the session's connection, hearing its channel
// events.
class PLYNCnlManager : public WdqkCnlMgr {
public:
    explicit PLYNCnlManager(ComponentRegistry* registry);
    explicit PLYNCnlManager(PLYNConnection* connection);
    // Every open channel gets DESTROY_CHANNEL with reason 0 first.
    ~PLYNCnlManager() override;

    std::int32_t createChannel(std::uint32_t& chId, const WdqkId& target, std::uint32_t svcType, std::uint32_t prType,
                               std::uint32_t version, std::uint16_t level, const OzmiOpaque& data,
                               std::uint32_t keySource, const OzmiOpaque& secondData, const WdqkLoginInfo* include,
                               std::uint8_t priority) override;
    std::int32_t sendOnChannel(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data,
                               bool encrypt) override;
    std::int32_t destroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data) override;

    // The connection went first: the manager ends its channels without it.
    void forgetConnection() { connection_ = nullptr; }

    void onCreated(const ChannelReport& report);
    void onAccepted(const ChannelReport& report);
    void onDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data);
    void onReceived(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data, bool encrypted);

private:
    struct Listener : PLYNChannelListener {
        PLYNCnlManager* owner = nullptr;
        void onChannelAccepted(const ChannelReport& r) override { owner->onCreated(r); }
        void onChannelCreated(const ChannelReport& r) override { owner->onAccepted(r); }
        void onChannelDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data) override
        {
            owner->onDestroyed(chId, reason, data);
        }
        void onChannelMessage(std::uint32_t chId, std::uint16_t type, const OzmiOpaque& data, bool sealed) override
        {
            owner->onReceived(chId, type, data, sealed);
        }
        // A manager never takes an incoming channel: it leaves the vote alone.
    };
    PLYNConnection* connection_;
    Listener listener_;
};

class WdqkOtmMngr;

// One kind of one-time message of a service, keyed by its service type.
class WdqkOtm {
public:
    WdqkOtm(WdqkOtmMngr* manager, std::uint32_t svcType, std::uint32_t prType, std::uint32_t version,
            const WdqkId& target, std::uint32_t value = 0);
    virtual ~WdqkOtm() = default;

    // A request for this service type, or a reply to one of ours; 0: taken.
    virtual std::uint32_t received(std::uint16_t, const OzmiOpaque&, std::uint32_t, const WdqkId&, std::uint32_t)
    {
        return kCnlNotHandled;
    }
    virtual void denied(std::uint32_t, const WdqkId&, std::uint32_t) {}
    virtual void timedOut(std::uint32_t) {}

    // With a reply expected, the request waits for it at most timeout seconds.
    std::uint32_t send(std::uint16_t msgType, const OzmiOpaque& data, bool expectReply, std::uint32_t timeout,
                       const WdqkId* target = nullptr);
    // The bytes written so far into a marshalling buffer, sent as they lie.
    std::uint32_t sendBuffer(std::uint16_t msgType, const OzmiNdr& buffer, bool expectReply, std::uint32_t timeout,
                             const WdqkId* target = nullptr);
    std::uint32_t svcType() const { return svcType_; }
    std::uint32_t requestId() const { return requestId_; }
    void setRequestId(std::uint32_t id) { requestId_ = id; }

private:
    WdqkOtmMngr* manager_;
    std::uint32_t svcType_, prType_, version_;
    WdqkId target_;
    std::uint32_t requestId_ = 0;
    std::uint32_t value_;
};

class WdqkOtmMngr {
public:
    using Clock = std::function<std::uint32_t()>;   // seconds
    WdqkOtmMngr();
    virtual ~WdqkOtmMngr() = default;
    WdqkOtmMngr(const WdqkOtmMngr&) = delete;
    WdqkOtmMngr& operator=(const WdqkOtmMngr&) = delete;

    virtual std::uint32_t sendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t svcType,
                                 std::uint32_t prType, std::uint32_t version, std::uint16_t msgType,
                                 const OzmiOpaque& data)
    {
        (void)reqId, (void)target, (void)svcType, (void)prType, (void)version, (void)msgType, (void)data;
        return kCnlNotOffered;
    }
    // Tells a requester its request was not taken.
    virtual void denySendTo(std::uint32_t, const WdqkId&, std::uint32_t) {}

    void addPending(WdqkOtm* owner, std::uint32_t timeout);
    void onSendTo(std::uint16_t msgType, const OzmiOpaque& data, std::uint32_t svcType, std::uint32_t reqId,
                  const WdqkId& sender, std::uint32_t version);
    void onSendToDenied(std::uint32_t reqId, const WdqkId& sender, std::uint32_t reason);
    // The first of several handlers of one service type gets the requests.
    void registerHandler(WdqkOtm* otm);
    void unregisterHandler(WdqkOtm* otm);
    void expirePending();
    std::size_t pendingCount() const;
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    struct Pending {
        std::uint32_t reqId;
        WdqkOtm* owner;
        std::uint32_t made, timeout;
    };
    bool takePending(std::uint32_t reqId, Pending& out);

    std::vector<WdqkOtm*> handlers_;
    std::vector<Pending> pending_;
    Clock clock_;
    mutable std::recursive_mutex lock_;
};

// The OTM manager of a session: SEND_TO through the connection, the
// connection's one-shot events to it, and a ticker that lets pending requests
// time out on the registry's dispatcher thread.
class PLYNOtmManager : public WdqkOtmMngr {
public:
    explicit PLYNOtmManager(ComponentRegistry* registry, int tickMs = 1000);
    // On another connection than the registry's (a loopback peer's).
    PLYNOtmManager(ComponentRegistry* registry, PLYNConnection* connection, int tickMs);
    ~PLYNOtmManager() override;

    std::uint32_t sendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t svcType, std::uint32_t prType,
                         std::uint32_t version, std::uint16_t msgType, const OzmiOpaque& data) override;
    void denySendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t reason) override;

private:
    struct Listener : PLYNBaseListener {
        PLYNOtmManager* owner = nullptr;
        void onSendTo(const SendToReport& r) override
        {
            owner->onSendTo(r.msgType, r.data, r.svcType, r.reqId, r.sender, r.version);
        }
        void onSendToDenied(const SendToReport& r) override { owner->onSendToDenied(r.reqId, r.sender, r.reason); }
    };
    struct Ticker;

    PLYNConnection* connection_;
    Listener listener_;
    std::unique_ptr<Ticker> ticker_;
};

} // namespace prly
