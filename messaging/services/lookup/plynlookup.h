// messaging/services/lookup/plynlookup.h — name resolution: resolvers post
// their requests, the one implementation part that all resolvers of the
// lookup service share asks the server on a resolve channel, and each
// resolver hands its listeners the answers to its own requests.
//
// The implementation's channels live on the connection's thread; it goes by
// its own disposal event on the dispatcher thread when the last resolver
// lets it go, and a late answer then finds nobody.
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

class GroupContentGetter;
class GroupContentGetterImpl;
class LookupService;
class ResolverImpl;

enum : std::int32_t {
    kResolveName = 0,
    kResolveNames = 1,
    kEventResolved = static_cast<std::int32_t>(0x80000001u),
    kEventResolveConflict = static_cast<std::int32_t>(0x80000002u),
    kEventResolveFailed = static_cast<std::int32_t>(0x80000003u),
};
constexpr std::uint32_t kResolveNoMatch = 0x80030000u;

using NameList = std::vector<std::u16string>;

class ResolveEvent : public PLYNEvent {
public:
    // A request for one name, or for a list.
    ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const std::u16string& name,
                 bool option01, bool option04, bool resolveUsers, bool resolveGroups);
    ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const NameList& names,
                 bool option01, bool option04, bool resolveUsers, bool resolveGroups);
    // A failure of the names.
    ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const NameList& names,
                 std::uint32_t reason);
    // One name with its matches; each is copied by its class.
    ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const std::u16string& name,
                 const std::vector<const PLYNObject*>& objects);
    // Without a source and not consumed.
    ResolveEvent(const ResolveEvent& other);
    ResolveEvent& operator=(const ResolveEvent&) = delete;

    const NameList* getNameList() const { return names_ ? &*names_ : nullptr; }
    std::u16string getName() const { return name_; }
    std::uint32_t getReason() const { return reason_; }
    const std::vector<std::unique_ptr<PLYNObject>>* getResolved() const { return objects_ ? &*objects_ : nullptr; }
    const PLYNObject* getResolvedObject() const
    {
        return objects_ && !objects_->empty() ? objects_->front().get() : nullptr;
    }
    std::uint32_t getRequestId() const { return reqId_; }
    bool getOption01() const { return option01_; }
    bool getOption04() const { return option04_; }
    bool getResolveUsers() const { return resolveUsers_; }
    bool getResolveGroups() const { return resolveGroups_; }
    void setOptions(bool option01, bool option04, bool resolveUsers, bool resolveGroups);

private:
    void addObjects(const std::vector<const PLYNObject*>& objects);
    std::optional<NameList> names_;
    std::u16string name_;
    std::uint32_t reason_ = 0;
    std::optional<std::vector<std::unique_ptr<PLYNObject>>> objects_;
    std::uint32_t reqId_;
    bool option04_ = false, option01_ = false, resolveGroups_ = false, resolveUsers_ = false;
};

struct ResolveListener {
    virtual ~ResolveListener() = default;
    virtual void resolveConflict(ResolveEvent) {}
    virtual void resolved(ResolveEvent) {}
    virtual void resolveFailed(ResolveEvent) {}
};

// A handle of its caller: its own listeners and pending requests, the
// service's shared implementation.
class Resolver : public PLYNComponentPart {
public:
    Resolver(ComponentRegistry* registry, const std::u16string& name, bool option01, bool option04,
             bool resolveUsers, bool resolveGroups);
    // Neither the listeners nor the pending requests are copied.
    Resolver(const Resolver& other);
    ~Resolver() override;

    void addResolveListener(ResolveListener* listener);
    void removeResolveListener(ResolveListener* listener);
    void resolve(const std::u16string& name);
    void resolve(const NameList& names);
    bool getOption01() const { return option01_; }
    bool getOption04() const { return option04_; }
    bool getResolveUsers() const { return resolveUsers_; }
    bool getResolveGroups() const { return resolveGroups_; }
    bool isPendingRequest(std::uint32_t reqId);
    // The id of the last request (0xFFFFFFFF without a registry).
    std::uint32_t lastRequestId() const { return pending_.last(); }
    void processEvent(PLYNEvent& event) override;

private:
    ListenerTable<ResolveListener, ResolveEvent> listeners_;
    ResolverImpl* impl_ = nullptr;
    std::recursive_mutex lock_;   // the listeners'
    PendingRequests pending_;
    bool option01_, option04_, resolveUsers_, resolveGroups_;
};

// The part that serves every resolve request of the registry.
class ResolverImpl final : public PLYNComponentPart, public ResolveOwner {
public:
    ResolverImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection);
    ~ResolverImpl() override;

    void processEvent(PLYNEvent& event) override;
    void handleRequest(const ResolveEvent& event);
    void startResolve(std::uint32_t reqId, const NameList& names, bool option01, bool option04, bool resolveUsers,
                      bool resolveGroups);
    // On the connection's thread: they only post.
    void deliverResults(std::uint32_t reqId, const std::vector<WdqResolveMatches>& records) override;
    void reportFailure(std::uint32_t reqId, const NameList& names, std::uint32_t reason) override;

private:
    struct Wire;
    std::shared_ptr<Wire> wire_;
};

class LookupService : public PLYNComponent {
public:
    static constexpr const char16_t* kName = u"LookupService";
    // Throws DuplicateObjectException when the registry has one already.
    explicit LookupService(ComponentRegistry* registry);
    // On another connection than the registry's (a loopback peer's).
    LookupService(ComponentRegistry* registry, PLYNConnection* connection);

    Resolver createResolver(bool option01, bool option04, bool resolveUsers, bool resolveGroups);
    ResolverImpl* acquireResolverImpl();
    // The last release disposes of the implementation on the dispatcher thread.
    void releaseResolverImpl();
    std::uint32_t resolverCount() const { return resolvers_.users(); }
    GroupContentGetter createGroupContentGetter();
    GroupContentGetterImpl* acquireGroupContentGetterImpl();
    // As for resolvers: the last release disposes on the dispatcher thread.
    void releaseGroupContentGetterImpl();
    std::uint32_t groupContentGetterCount() const { return getters_.users(); }
    PLYNConnection* connection() const { return connection_; }

private:
    SharedPart<ResolverImpl> resolvers_;
    SharedPart<GroupContentGetterImpl> getters_;
    PLYNConnection* connection_;
};

// The registry's lookup service, or null when it has none (or no registry).
LookupService* lookupOf(ComponentRegistry* registry);

} // namespace prly
