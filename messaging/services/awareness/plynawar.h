// messaging/services/awareness/plynawar.h — the awareness service: watch
// lists of users, groups and servers whose status and attributes the server
// reports, the attribute filter, and the caller's own attributes.
//
// Callers and listeners see events only. The requests are handed from the
// dispatcher thread to the connection's, where the buddy-list client and its
// channel live; what the client reports comes back as posted events. The
// state the two threads share sits in one locked core.
#pragma once

#include "messaging/services/community/plyncomm.h"

#include <memory>
#include <vector>

namespace prly {

enum : std::int32_t {
    kAwarenessAvailable = static_cast<std::int32_t>(0x80000020u),
    kAwarenessUnavailable = static_cast<std::int32_t>(0x80000030u),
    kAwarenessAddFilter = static_cast<std::int32_t>(0x80000050u),
    kAwarenessRemoveFilter = static_cast<std::int32_t>(0x80000060u),
    kAwarenessRemoveMine = static_cast<std::int32_t>(0x80000070u),
    kAwarenessSetFilter = static_cast<std::int32_t>(0x80000080u),
    kAwarenessChangeMine = static_cast<std::int32_t>(0x80000090u),
    kMyAttributeChangeFailed = 0,
    kMyAttributeChanged = 1,
    kMyAttributeRemoveFailed = 2,
    kMyAttributeRemoved = 3,
    kAttributeChanged = 4,
    kAttributeRemoved = 5,
    kAttributeQueryFailed = 6,
    kAttributeContent = 7,
    kStatusNotice = static_cast<std::int32_t>(0x80000040u),
    kUserStatusChanged = static_cast<std::int32_t>(0x80000050u),
    kWatchAddItem = static_cast<std::int32_t>(0x80000100u),
    kWatchAddItems = static_cast<std::int32_t>(0x80000110u),
    kWatchRemoveItem = static_cast<std::int32_t>(0x80000120u),
    kWatchRemoveItems = static_cast<std::int32_t>(0x80000130u),
    kWatchQuery = static_cast<std::int32_t>(0x80000140u),
    kWatchClose = static_cast<std::int32_t>(0x80000150u),
    kWatchStop = static_cast<std::int32_t>(0x80000160u),
};

// A user seen through a watch list.
class PLYNWatchedUser : public PLYNUser {
public:
    PLYNWatchedUser() = default;
    PLYNWatchedUser(const PLYNUser& user, const PLYNGroup& group) : PLYNUser(user), group_(group) {}
    PLYNWatchedUser(const PLYNUser& user, const PLYNGroup& group, const UserStatusRef& status)
        : PLYNUser(user), group_(group), status_(status)
    {
    }
    PLYNWatchedUser(const PLYNUser& user, const PLYNGroup& group, const PLYNExtendedAttribute& attribute)
        : PLYNUser(user), attributes_{attribute}, group_(group)
    {
    }
    PLYNWatchedUser(const PLYNUser& user, const PLYNGroup& group, const UserStatusRef& status,
                    const std::vector<PLYNExtendedAttribute>& attributes)
        : PLYNUser(user), attributes_(attributes), group_(group), status_(status)
    {
    }
    std::vector<PLYNExtendedAttribute> getAttributes() const { return attributes_; }
    PLYNGroup getGroup() const { return group_; }
    UserStatusRef getStatus() const { return status_; }
    void setAttributes(const std::vector<PLYNExtendedAttribute>& attributes) { attributes_ = attributes; }
    void setGroup(const PLYNGroup& group) { group_ = group; }
    void setStatus(const UserStatusRef& status) { status_ = status; }

private:
    std::vector<PLYNExtendedAttribute> attributes_;
    PLYNGroup group_;
    UserStatusRef status_{0x0020, u"", 0};
};

class PLYNWatchedServer : public PLYNServer {
public:
    PLYNWatchedServer(const PLYNServer& server, const PLYNExtendedAttribute& attribute)
        : PLYNServer(server), attributes_{attribute}
    {
    }
    std::vector<PLYNExtendedAttribute> getAttributes() const { return attributes_; }

private:
    std::vector<PLYNExtendedAttribute> attributes_;
};

// A copy that keeps the exact class of a user, watched user, server,
// watched server or group; null for any other object.
std::unique_ptr<PLYNObject> copyWatchable(const PLYNObject* object);

class AwarenessServiceEvent : public PLYNEvent {
public:
    AwarenessServiceEvent(std::int32_t type, PLYNComponentPart* source) : PLYNEvent(type, source) {}
    std::vector<std::uint32_t> keys;
    std::int32_t key = -1;
    PLYNExtendedAttribute attribute{static_cast<std::uint32_t>(-1)};
};

class AttributeEvent : public PLYNEvent {
public:
    AttributeEvent(std::int32_t type, PLYNComponentPart* source) : PLYNEvent(type, source) {}
    AttributeEvent(const AttributeEvent& other);
    AttributeEvent& operator=(const AttributeEvent&) = delete;
    PLYNExtendedAttribute getAttribute() const { return attribute; }
    const PLYNObject* getWatchedObject() const { return watchedObject.get(); }
    std::uint32_t getKey() const { return key; }
    std::int32_t getValue() const { return value; }

    PLYNExtendedAttribute attribute{static_cast<std::uint32_t>(-1)};
    std::unique_ptr<PLYNObject> watchedObject;   // a watched user or server, or none
    std::uint32_t key = static_cast<std::uint32_t>(-1);
    std::int32_t value = 0;
    std::int32_t listHandle = -1;
};

class StatusEvent : public PLYNEvent {
public:
    StatusEvent(std::int32_t type, PLYNComponentPart* source, std::int32_t listHandle)
        : PLYNEvent(type, source), listHandle(listHandle)
    {
    }
    StatusEvent(const StatusEvent& other);
    StatusEvent& operator=(const StatusEvent&) = delete;
    PLYNWatchedUser getWatchedUser() const { return watchedUser; }
    PLYNGroup getGroup() const { return group; }

    PLYNGroup group;
    std::int32_t listHandle;
    std::unique_ptr<PLYNObject> object;
    std::vector<std::unique_ptr<PLYNObject>> objects;   // an unsupported element kept as null
    PLYNWatchedUser watchedUser;
    std::int32_t value = -1;
};

struct AwarenessServiceListener {
    virtual ~AwarenessServiceListener() = default;
    virtual void serviceAvailable(AwarenessServiceEvent) {}
    virtual void serviceUnavailable(AwarenessServiceEvent) {}
};
struct MyAttributeListener {
    virtual ~MyAttributeListener() = default;
    virtual void myAttributeChangeFailed(AttributeEvent) {}
    virtual void myAttributeChanged(AttributeEvent) {}
    virtual void myAttributeRemoved(AttributeEvent) {}
    virtual void myAttributeRemoveFailed(AttributeEvent) {}
};
struct AttributeListener {
    virtual ~AttributeListener() = default;
    virtual void attributeChanged(AttributeEvent) {}
    virtual void attributeContentReceived(AttributeEvent) {}
    virtual void attributeRemoved(AttributeEvent) {}
    virtual void attributeContentQueryFailed(AttributeEvent) {}
};
struct StatusListener {
    virtual ~StatusListener() = default;
    virtual void statusNotice(StatusEvent) {}
    virtual void userStatusChanged(StatusEvent) {}
};

// The caller's handle on one set of watched objects; copies share the
// handle but not the listeners.
class WatchList : public PLYNComponentPart {
public:
    WatchList(ComponentRegistry* registry, const std::u16string& name, std::int32_t handle);
    WatchList(const WatchList& other);
    ~WatchList() override;

    void addAttributeListener(AttributeListener* l);
    void removeAttributeListener(AttributeListener* l);
    void addStatusListener(StatusListener* l);
    void removeStatusListener(StatusListener* l);
    void addItem(const PLYNObject& object);
    void removeItem(const PLYNObject& object);
    void addItems(const std::vector<const PLYNObject*>& objects);
    void removeItems(const std::vector<const PLYNObject*>& objects);
    void queryAttributeContent(const PLYNObject& object, std::uint32_t key);
    void close();
    void stopWatching();
    std::int32_t handle() const { return handle_; }

    void processEvent(PLYNEvent& event) override;

private:
    void request(std::int32_t type, const PLYNObject* object, std::int32_t value = -1);
    ListenerTable<AttributeListener, AttributeEvent> attributeListeners_;
    ListenerTable<StatusListener, StatusEvent> statusListeners_;
    std::recursive_mutex attributeLock_, statusLock_;
    std::int32_t handle_;
};

struct AwarenessCore;
class AwarenessServiceImpl;
class WatchListImpl;

class AwarenessService : public PLYNComponent {
public:
    static constexpr const char16_t* kName = u"Awareness";

    explicit AwarenessService(ComponentRegistry* registry);
    // On another connection than the registry's (a loopback peer's).
    AwarenessService(ComponentRegistry* registry, PLYNConnection* connection);
    ~AwarenessService() override;

    void addServiceListener(AwarenessServiceListener* l);
    void removeServiceListener(AwarenessServiceListener* l);
    void addMyAttributeListener(MyAttributeListener* l);
    void removeMyAttributeListener(MyAttributeListener* l);
    void addAttributeFilter(const std::vector<std::uint32_t>& keys);
    void removeAttributeFilter(const std::vector<std::uint32_t>& keys);
    void removeMyAttribute(std::uint32_t key);
    void setAttributeFilter(const std::vector<std::uint32_t>& keys);
    void changeMyAttribute(const PLYNExtendedAttribute& attribute);
    // Handle -1 (inert) until the session's client exists.
    WatchList createWatchList();
    bool isServiceAvailable() const;

    void processEvent(PLYNEvent& event) override;
    AwarenessCore& core() const { return *core_; }

private:
    void post(AwarenessServiceEvent* event);
    ListenerTable<AwarenessServiceListener, AwarenessServiceEvent> serviceListeners_;
    ListenerTable<MyAttributeListener, AttributeEvent> myAttributeListeners_;
    std::recursive_mutex serviceLock_, myAttributeLock_;
    std::shared_ptr<AwarenessCore> core_;
    AwarenessServiceImpl* impl_ = nullptr;
    WatchListImpl* watchLists_ = nullptr;
};

} // namespace prly
