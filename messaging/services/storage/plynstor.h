// messaging/services/storage/plynstor.h — the storage service: the logged-in
// user's attributes kept on the messaging server, stored and loaded again
// from any client, and the server's word when stored attributes change.
//
// Requests are events handled on the dispatcher thread; the channel and the
// one-time messages live on the connection's thread, where the requests are
// handed over, so the two threads meet only at the part's locked core. Every
// request sent gets exactly one answer: a failure (bit 31 set) when the
// session or the channel ends first or the server's answer cannot be read.
#pragma once

#include "messaging/services/community/plyncomm.h"

#include <functional>
#include <memory>
#include <vector>

namespace prly {

enum : std::int32_t {
    kStorageLoadOne = static_cast<std::int32_t>(0x80000006u),
    kStorageLoadSeveral = static_cast<std::int32_t>(0x80000007u),
    kStorageStoreOne = static_cast<std::int32_t>(0x80000008u),
    kStorageStoreSeveral = static_cast<std::int32_t>(0x80000009u),
    kStorageUpdatedEvent = 0,
    kStorageLoadedEvent = 1,
    kStorageAvailableEvent = 2,
    kStorageUnavailableEvent = 3,
    kStorageStoredEvent = 4,
};

// Results of requests the server never answered.
enum : std::uint32_t {
    kStorageAnswerUnreadable = 0x80000000u,
    kStorageSessionEnded = 0x80000001u,
};

class StorageEvent : public PLYNEvent {
public:
    using PLYNEvent::PLYNEvent;
    std::vector<PLYNAttribute> getAttributes() const { return attributes; }
    std::vector<std::uint32_t> getFailedKeys() const { return failedKeys; }
    std::vector<std::uint32_t> getKeys() const { return keys; }
    std::int32_t getRequestId() const { return requestId; }
    std::int32_t getRequestResult() const { return value; }

    std::vector<PLYNAttribute> attributes;
    std::vector<std::uint32_t> failedKeys;
    std::vector<std::uint32_t> keys;
    std::int32_t requestId = -1;
    std::int32_t value = -1;   // the result of an answer; the key of a single load
};

struct StorageServiceListener {
    virtual ~StorageServiceListener() = default;
    virtual void attrLoaded(StorageEvent) {}
    virtual void attrStored(StorageEvent) {}
    virtual void attrUpdated(StorageEvent) {}
    virtual void serviceAvailable(StorageEvent) {}
    virtual void serviceUnavailable(StorageEvent) {}
};

class StorageImpl;

class StorageService : public PLYNServiceHandle {
public:
    static constexpr const char16_t* kName = u"Storage";

    explicit StorageService(ComponentRegistry* registry);
    // On another connection than the registry's (a loopback peer's).
    StorageService(ComponentRegistry* registry, PLYNConnection* connection);
    ~StorageService() override;

    std::int32_t loadAttribute(std::uint32_t key);
    std::int32_t loadAttributes(const std::vector<std::uint32_t>& keys);
    std::int32_t storeAttribute(const PLYNAttribute& attribute);
    std::int32_t storeAttributes(const std::vector<PLYNAttribute>& attributes);
    void addStorageListener(StorageServiceListener* l);
    void removeStorageListener(StorageServiceListener* l);
    void setQueueWhileUnavailable(bool on);

    void processEvent(PLYNEvent& event) override;
    StorageImpl* impl() const { return impl_; }

private:
    // Gives the request its id and posts it.
    std::int32_t post(StorageEvent* e);
    ListenerTable<StorageServiceListener, StorageEvent> listeners_;
    StorageImpl* impl_;
};

class StorageImpl : public PLYNServicePart, public LoginListener, public ServiceListener {
public:
    StorageImpl(const std::u16string& name, ComponentRegistry* registry, PLYNConnection* connection);
    ~StorageImpl() override;

    void setQueueWhileUnavailable(bool on);
    void loggedIn(LoginEvent) override;
    void loggedOut(LoginEvent) override;
    void serviceAvailable(ServiceEvent event) override;

    struct Core;
    CommunityService* community() const;

protected:
    void processServiceEvent(PLYNEvent& event) override;

private:
    // Work for the core on the connection's thread; none once the part went.
    void onConnection(std::function<void(Core&)> work);
    PLYNConnection* connection_;
    std::shared_ptr<Core> core_;
};

} // namespace prly
