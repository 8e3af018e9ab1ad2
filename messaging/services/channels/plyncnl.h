// messaging/services/channels/plyncnl.h — the channel service: two-way pipes
// of typed messages between this session and a peer, created and opened
// here or offered by the peer and accepted.
//
// Channel handles post their requests; their implementation carries them
// out on the connection's thread, where every call of the connection runs,
// and what the connection reports comes back as notifications on the
// dispatcher thread. An offer is answered at once on the connection's
// thread, under the service's lock. The last handle of a channel ends it on
// the wire.
#pragma once

#include "messaging/services/community/plyncomm.h"
#include "messaging/services/core/plynevent.h"
#include "messaging/services/core/plynobj.h"
#include "messaging/services/core/plynstream.h"
#include "messaging/toolkit/wdqkconn.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace prly {

class Channel;
class ChannelImpl;
class ChannelServiceImpl;

// Work for the connection's own thread; dropped once the process's shared
// connection went.
void onConnectionThread(PLYNConnection* connection, std::function<void(PLYNConnection&)> work);

enum : std::int32_t {
    kChannelOpen = 0,
    kChannelClose = 1,
    kChannelSend = 2,
    kChannelAccept = 3,
    kEventChannelOpened = static_cast<std::int32_t>(0x80000001u),
    kEventChannelData = static_cast<std::int32_t>(0x80000002u),
    kEventChannelClosed = static_cast<std::int32_t>(0x80000003u),
    kEventChannelReceived = static_cast<std::int32_t>(0x80000004u),
    kEventChannelOpenFailed = static_cast<std::int32_t>(0x80000005u),
};

class ChannelEvent : public PLYNEvent {
public:
    ChannelEvent(std::int32_t type, PLYNComponentPart* source, ChannelImpl* impl, ComponentRegistry* registry);
    ChannelEvent(const ChannelEvent& other);
    ChannelEvent& operator=(const ChannelEvent&) = delete;
    ~ChannelEvent() override;

    // A copy of the channel offered, else a channel of nobody with priority 7.
    Channel getChannel() const;
    ObjectIdRef getRemoteId() const { return remoteId; }
    std::uint32_t getServiceType() const { return serviceType; }
    std::uint32_t getProtocolType() const { return protocolType; }
    std::uint32_t getProtocolVersion() const { return protocolVersion; }
    std::uint32_t getEncryptionLevel() const { return encryptionLevel; }
    PLYNStream getData() const { return data; }
    PLYNUserInstance getRemoteUser() const { return remoteUser; }
    std::int32_t getReason() const { return reason; }
    std::uint16_t getMessageType() const { return messageType; }
    bool isEncrypted() const { return encrypted; }
    std::uint8_t getPriority() const { return priority; }

    ChannelImpl* impl;
    ObjectIdRef remoteId;
    std::uint32_t serviceType = 0, protocolType = 0, protocolVersion = 0, encryptionLevel = 0;
    PLYNStream data;
    PLYNUserInstance remoteUser;
    std::int32_t reason = 0;
    std::uint16_t messageType = 0;
    bool encrypted = false;
    std::unique_ptr<Channel> channel;
    ComponentRegistry* registry;
    std::uint8_t priority = 7;
};

struct ChannelListener {
    virtual ~ChannelListener() = default;
    virtual void channelOpened(ChannelEvent) {}
    virtual void channelOpenFailed(ChannelEvent) {}
    virtual void channelClosed(ChannelEvent) {}
    virtual void dataReceived(ChannelEvent) {}
};

struct ChannelServiceListener {
    virtual ~ChannelServiceListener() = default;
    virtual void channelReceived(ChannelEvent event, PLYNStream* acceptData, std::int32_t* acceptCode) = 0;
};

// A handle: copies share the implementation, each has listeners of its own.
class Channel : public PLYNComponentPart {
public:
    // chId: the wire channel of an offer, taken on the connection's thread.
    Channel(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection,
            std::uint32_t serviceType, std::uint32_t protocolType, std::uint32_t protocolVersion,
            std::uint32_t encryptionLevel, const PLYNStream& createData, const ObjectIdRef& remoteId,
            std::uint8_t priority, std::uint32_t chId = 0);
    Channel(const Channel& other);
    Channel& operator=(const Channel&) = delete;
    ~Channel() override;

    void open();
    void close(std::int32_t reason, const PLYNStream& data);
    void accept(const PLYNStream& acceptData);
    void send(std::uint16_t messageType, const PLYNStream& data, bool encrypted);
    void addChannelListener(ChannelListener* listener);
    void removeChannelListener(ChannelListener* listener);

    std::uint32_t getServiceType() const;
    std::uint32_t getProtocolType() const;
    std::uint32_t getProtocolVersion() const;
    std::uint32_t getEncryptionLevel() const { return encryptionLevel_; }
    PLYNStream getData() const;
    PLYNUserInstance getRemoteUser() const;
    void setRemoteUser(const PLYNUserInstance& user);
    ObjectIdRef getRemoteId() const { return remoteId_; }
    std::uint8_t getPriority() const;
    bool isOpen() const { return open_; }
    ChannelImpl* impl() const { return impl_; }

    void processEvent(PLYNEvent& event) override;

private:
    void post(ChannelEvent* event);

    ListenerTable<ChannelListener, ChannelEvent> listeners_;
    std::uint32_t serviceType_, protocolType_, protocolVersion_, encryptionLevel_;
    PLYNStream data_;
    PLYNUserInstance remoteUser_;
    ObjectIdRef remoteId_;
    std::atomic<bool> open_{false};
    ChannelImpl* impl_;
    mutable std::recursive_mutex lock_;
    std::atomic<int>* handles_;
    std::uint8_t priority_;
};

// The part that carries out one channel's requests against the connection.
class ChannelImpl final : public PLYNComponentPart, public LoginListener {
public:
    ChannelImpl(ComponentRegistry* registry, PLYNConnection* connection, std::uint32_t chId);
    ~ChannelImpl() override;

    void processEvent(PLYNEvent& event) override;
    void loggedOut(LoginEvent event) override;
    // The wire channel (0: none), for the tests.
    std::uint32_t channelId() const;

private:
    struct Wire;
    void request(const ChannelEvent& event);
    PLYNConnection* connection_;
    std::shared_ptr<Wire> wire_;
    CommunityService* community_ = nullptr;
};

class ChannelService : public PLYNComponent {
public:
    static constexpr const char16_t* kName = u"ChannelService";
    // Throws DuplicateObjectException when the registry has one already.
    explicit ChannelService(ComponentRegistry* registry);
    // On another connection than the registry's (a loopback peer's).
    ChannelService(ComponentRegistry* registry, PLYNConnection* connection);
    ~ChannelService() override;

    Channel createChannel(std::uint32_t serviceType, std::uint32_t protocolType, std::uint32_t protocolVersion,
                          std::uint32_t encryptionLevel, const PLYNStream& createData, const ObjectIdRef& remoteId,
                          std::uint8_t priority);
    void addChannelServiceListener(ChannelServiceListener* listener);
    void removeChannelServiceListener(ChannelServiceListener* listener);
    // On the connection's thread: the peer's offer, voted on at once.
    void offer(ChannelRequest& request);
    PLYNConnection* connection() const { return connection_; }
    // The lock an offer holds; the instant-messaging service's comes after it.
    std::recursive_mutex& lock() { return lock_; }

private:
    std::recursive_mutex lock_;
    std::vector<ChannelServiceListener*> listeners_;
    PLYNConnection* connection_;
    ChannelServiceImpl* impl_;
};

} // namespace prly
