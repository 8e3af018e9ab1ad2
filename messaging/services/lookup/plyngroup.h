// messaging/services/lookup/plyngroup.h — a group's members: getters post
// their queries, the one implementation part that all getters of the lookup
// service share asks the server on a group-content channel (once more on
// the directory browse channel when that service cannot answer), and each
// getter hands its listeners the answers to its own queries.
#pragma once

#include "messaging/services/core/plynevent.h"
#include "messaging/services/core/plynobj.h"
#include "messaging/services/lookup/wdqlookup.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace prly {

class GroupContentGetterImpl;

enum : std::int32_t {
    kQueryGroupContent = 0,
    kEventGroupContent = static_cast<std::int32_t>(0x80000001u),
    kEventGroupContentFailed = static_cast<std::int32_t>(0x80000002u),
};
// The group-content service's answer when only the directory service can tell.
constexpr std::uint32_t kGroupContentElsewhere = 0x8000000Du;

class GroupContentEvent : public PLYNEvent {
public:
    GroupContentEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const PLYNGroup& group);
    // The members are copied by their class: users and groups only.
    GroupContentEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const PLYNGroup& group,
                      const std::vector<const PLYNObject*>& members);
    GroupContentEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const PLYNGroup& group,
                      std::uint32_t reason);
    // Without a source and not consumed.
    GroupContentEvent(const GroupContentEvent& other);
    GroupContentEvent& operator=(const GroupContentEvent&) = delete;

    PLYNGroup getGroupCopy() const { return group_; }
    const std::vector<std::unique_ptr<PLYNObject>>* getMembers() const { return members_ ? &*members_ : nullptr; }
    std::uint32_t getReason() const { return reason_; }
    std::uint32_t getRequestId() const { return reqId_; }

private:
    void addMembers(const std::vector<const PLYNObject*>& members);
    PLYNGroup group_;
    std::optional<std::vector<std::unique_ptr<PLYNObject>>> members_;
    std::uint32_t reason_ = 0;
    std::uint32_t reqId_;
};

struct GroupContentListener {
    virtual ~GroupContentListener() = default;
    virtual void groupContentReceived(GroupContentEvent) {}
    virtual void groupContentFailed(GroupContentEvent) {}
};

// A handle of its caller: its own listeners and pending queries, the
// service's shared implementation.
class GroupContentGetter : public PLYNComponentPart {
public:
    GroupContentGetter(ComponentRegistry* registry, const std::u16string& name);
    // Neither the listeners nor the pending queries are copied.
    GroupContentGetter(const GroupContentGetter& other);
    ~GroupContentGetter() override;

    void addGroupContentListener(GroupContentListener* listener);
    void removeGroupContentListener(GroupContentListener* listener);
    void queryGroupContent(const PLYNGroup& group);
    bool isPendingRequest(std::uint32_t reqId);
    // The id of the last query (0xFFFFFFFF without a registry).
    std::uint32_t lastRequestId() const { return pending_.last(); }
    void processEvent(PLYNEvent& event) override;

private:
    ListenerTable<GroupContentListener, GroupContentEvent> listeners_;
    GroupContentGetterImpl* impl_ = nullptr;
    std::recursive_mutex lock_;   // the listeners'
    PendingRequests pending_;     // a request id stays pending for the getter's life
};

// The part that serves every group-content query of the registry.
class GroupContentGetterImpl final : public PLYNComponentPart, public GroupContentOwner {
public:
    GroupContentGetterImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection);
    ~GroupContentGetterImpl() override;

    void processEvent(PLYNEvent& event) override;
    void handleRequest(GroupContentEvent& event);
    void startQuery(std::uint32_t reqId, const PLYNGroup& group);
    // On the connection's thread: they only post, or ask once more.
    void deliverContent(std::uint32_t reqId, const WdqkGroupItem& group, const GroupContentEntries& entries) override;
    void reportFailure(std::uint32_t reqId, const WdqkGroupItem& group, std::uint32_t reason,
                       bool fallbackAllowed) override;

private:
    struct Wire;
    std::shared_ptr<Wire> wire_;
};

} // namespace prly
