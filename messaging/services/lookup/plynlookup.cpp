// messaging/services/lookup/plynlookup.cpp — resolve events, resolvers, the
// shared implementation on its resolve channels, and the lookup service.

#include "messaging/services/lookup/plynlookup.h"

#include "messaging/services/channels/plyncnl.h"
#include "messaging/services/lookup/plyngroup.h"

#include <utility>

namespace prly {

// --- events ---

ResolveEvent::ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                           const std::u16string& name, bool option01, bool option04, bool resolveUsers,
                           bool resolveGroups)
    : PLYNEvent(type, source), name_(name), reqId_(reqId)
{
    setOptions(option01, option04, resolveUsers, resolveGroups);
}

ResolveEvent::ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const NameList& names,
                           bool option01, bool option04, bool resolveUsers, bool resolveGroups)
    : PLYNEvent(type, source), names_(names), reqId_(reqId)
{
    setOptions(option01, option04, resolveUsers, resolveGroups);
}

ResolveEvent::ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const NameList& names,
                           std::uint32_t reason)
    : PLYNEvent(type, source), names_(names), reason_(reason), reqId_(reqId)
{
}

ResolveEvent::ResolveEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                           const std::u16string& name, const std::vector<const PLYNObject*>& objects)
    : PLYNEvent(type, source), name_(name), reqId_(reqId)
{
    addObjects(objects);
}

ResolveEvent::ResolveEvent(const ResolveEvent& o)
    : PLYNEvent(o.getType(), nullptr), names_(o.names_), name_(o.name_), reason_(o.reason_), reqId_(o.reqId_),
      option04_(o.option04_), option01_(o.option01_), resolveGroups_(o.resolveGroups_),
      resolveUsers_(o.resolveUsers_)
{
    if (o.objects_) {
        std::vector<const PLYNObject*> objects;
        for (const auto& object : *o.objects_)
            objects.push_back(object.get());
        addObjects(objects);
    }
}

void ResolveEvent::setOptions(bool option01, bool option04, bool resolveUsers, bool resolveGroups)
{
    option01_ = option01;
    option04_ = option04;
    resolveUsers_ = resolveUsers;
    resolveGroups_ = resolveGroups;
}

void ResolveEvent::addObjects(const std::vector<const PLYNObject*>& objects)
{
    objects_.emplace();
    for (const PLYNObject* object : objects) {
        if (!object)
            continue;
        const ObjectIdRef id = object->getId();
        const std::u16string name = object->getName(), description = object->getDescription();
        if (typeid(*object) == typeid(PLYNGroup))
            objects_->push_back(std::make_unique<PLYNGroup>(id, name, description));
        else if (typeid(*object) == typeid(PLYNUser))
            objects_->push_back(std::make_unique<PLYNUser>(id, name, description));
        else if (typeid(*object) == typeid(PLYNServer))
            objects_->push_back(std::make_unique<PLYNServer>(id, name, description));
    }
}

// --- resolvers ---

LookupService* lookupOf(ComponentRegistry* registry)
{
    return registry ? dynamic_cast<LookupService*>(registry->getComponent(LookupService::kName)) : nullptr;
}

Resolver::Resolver(ComponentRegistry* registry, const std::u16string& name, bool option01, bool option04,
                   bool resolveUsers, bool resolveGroups)
    : PLYNComponentPart(name, registry), option01_(option01), option04_(option04), resolveUsers_(resolveUsers),
      resolveGroups_(resolveGroups)
{
    if (LookupService* service = lookupOf(registry))
        impl_ = service->acquireResolverImpl();
}

Resolver::Resolver(const Resolver& o)
    : Resolver(o.getRegistry(), o.getName(), o.getOption01(), o.getOption04(), o.getResolveUsers(),
               o.getResolveGroups())
{
}

Resolver::~Resolver()
{
    pending_.clear();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners_.clear();
    }
    if (impl_)
        if (LookupService* service = lookupOf(getRegistry()))
            service->releaseResolverImpl();
}

void Resolver::addResolveListener(ResolveListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.add(static_cast<std::uint32_t>(kEventResolved), l, &ResolveListener::resolved);
    listeners_.add(static_cast<std::uint32_t>(kEventResolveConflict), l, &ResolveListener::resolveConflict);
    listeners_.add(static_cast<std::uint32_t>(kEventResolveFailed), l, &ResolveListener::resolveFailed);
}

void Resolver::removeResolveListener(ResolveListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.remove(static_cast<std::uint32_t>(kEventResolved), l, &ResolveListener::resolved);
    listeners_.remove(static_cast<std::uint32_t>(kEventResolveConflict), l, &ResolveListener::resolveConflict);
    listeners_.remove(static_cast<std::uint32_t>(kEventResolveFailed), l, &ResolveListener::resolveFailed);
}

void Resolver::resolve(const std::u16string& name)
{
    const std::uint32_t reqId = pending_.issue(getRegistry());
    queueEvent(new ResolveEvent(kResolveName, this, reqId, name, option01_, option04_, resolveUsers_, resolveGroups_));
}

void Resolver::resolve(const NameList& names)
{
    const std::uint32_t reqId = pending_.issue(getRegistry());
    queueEvent(
        new ResolveEvent(kResolveNames, this, reqId, names, option01_, option04_, resolveUsers_, resolveGroups_));
}

bool Resolver::isPendingRequest(std::uint32_t reqId) { return pending_.contains(reqId); }

void Resolver::processEvent(PLYNEvent& event)
{
    if (!isExactly<ResolveEvent>(event)) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    auto& e = static_cast<ResolveEvent&>(event);
    if (e.getType() < kEventResolved || e.getType() > kEventResolveFailed || !isPendingRequest(e.getRequestId()))
        return;
    e.setOptions(option01_, option04_, resolveUsers_, resolveGroups_);
    fireUnder(lock_, listeners_, e);
}

// --- the implementation ---

// What the implementation's channels on the connection's thread share with it.
struct ResolverImpl::Wire : OwnedChannels<ResolveOwner> {};

ResolverImpl::ResolverImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection)
    : PLYNComponentPart(name, registry), wire_(std::make_shared<Wire>())
{
    wire_->connection = connection;
    wire_->owner = std::make_shared<OwnerLink<ResolveOwner>>(this);
}

ResolverImpl::~ResolverImpl()
{
    // A channel still waiting for its answer finds nobody now; its manager
    // ends it on the connection's thread.
    wire_->owner->cut();
    onConnectionThread(wire_->connection, [wire = wire_](PLYNConnection&) { wire->manager.reset(); });
}

void ResolverImpl::processEvent(PLYNEvent& event)
{
    if (isExactly<ResolveEvent>(event)) {
        handleRequest(static_cast<ResolveEvent&>(event));
        if (event.getType() == kResolveName || event.getType() == kResolveNames)
            event.setConsumed();
        return;
    }
    if (isDisposeOfMe(event)) {
        event.setConsumed();
        delete this;
        return;
    }
    PLYNComponentPart::processEvent(event);
}

void ResolverImpl::handleRequest(const ResolveEvent& e)
{
    if (e.getType() == kResolveName)
        startResolve(e.getRequestId(), NameList{e.getName()}, e.getOption01(), e.getOption04(), e.getResolveUsers(),
                     e.getResolveGroups());
    else if (e.getType() == kResolveNames)
        startResolve(e.getRequestId(), e.getNameList() ? *e.getNameList() : NameList(), e.getOption01(),
                     e.getOption04(), e.getResolveUsers(), e.getResolveGroups());
}

void ResolverImpl::startResolve(std::uint32_t reqId, const NameList& names, bool option01, bool option04,
                                bool resolveUsers, bool resolveGroups)
{
    onConnectionThread(wire_->connection, [=, wire = wire_](PLYNConnection& c) {
        if (!wire->manager)
            wire->manager = std::make_unique<PLYNCnlManager>(&c);
        // A channel that cannot be opened reports through its end.
        auto* channel = new CResolveChannel(wire->manager.get(), wire->owner, names, option01, option04,
                                            resolveUsers, resolveGroups, reqId);
        channel->open(WdqkId{}, OzmiOpaque(), 0);
    });
}

void ResolverImpl::deliverResults(std::uint32_t reqId, const std::vector<WdqResolveMatches>& records)
{
    NameList unmatched;
    for (const WdqResolveMatches& record : records) {
        const std::u16string name = record.name.toWide();
        if (record.code != 0) {
            queueEvent(new ResolveEvent(kEventResolveFailed, this, reqId, NameList{name}, record.code));
            continue;
        }
        std::vector<std::unique_ptr<PLYNObject>> made;
        for (const WdqResolveInfo& match : record.matches) {
            const ObjectIdRef id(WdqkId{match.id.id, OzmiRcString()});
            const std::u16string n = match.name.toWide(), d = match.description.toWide();
            if (match.type == WdqResolveInfo::User)
                made.push_back(std::make_unique<PLYNUser>(id, n, d));
            else if (match.type == WdqResolveInfo::Group)
                made.push_back(std::make_unique<PLYNGroup>(id, n, d));
            else
                made.push_back(std::make_unique<PLYNServer>(id, n, d));
        }
        std::vector<const PLYNObject*> objects;
        for (const auto& object : made)
            objects.push_back(object.get());
        if (objects.empty())
            unmatched.push_back(name);
        else
            queueEvent(new ResolveEvent(objects.size() == 1 ? kEventResolved : kEventResolveConflict, this, reqId,
                                        name, objects));
    }
    if (!unmatched.empty())
        queueEvent(new ResolveEvent(kEventResolveFailed, this, reqId, unmatched, kResolveNoMatch));
}

void ResolverImpl::reportFailure(std::uint32_t reqId, const NameList& names, std::uint32_t reason)
{
    queueEvent(new ResolveEvent(kEventResolveFailed, this, reqId, names, reason));
}

// --- the service ---

LookupService::LookupService(ComponentRegistry* registry)
    : LookupService(registry, registry ? registry->getConnection() : nullptr)
{
}

LookupService::LookupService(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNComponent(kName, registry), connection_(connection)
{
    if (registry)
        registry->registerComponent(kName, this);
}

Resolver LookupService::createResolver(bool option01, bool option04, bool resolveUsers, bool resolveGroups)
{
    return Resolver(getRegistry(), getName(), option01, option04, resolveUsers, resolveGroups);
}

ResolverImpl* LookupService::acquireResolverImpl()
{
    return resolvers_.acquire([&] { return new ResolverImpl(getRegistry(), getName(), connection_); });
}

void LookupService::releaseResolverImpl() { resolvers_.release(*this); }

GroupContentGetter LookupService::createGroupContentGetter() { return GroupContentGetter(getRegistry(), getName()); }

GroupContentGetterImpl* LookupService::acquireGroupContentGetterImpl()
{
    return getters_.acquire([&] { return new GroupContentGetterImpl(getRegistry(), getName(), connection_); });
}

void LookupService::releaseGroupContentGetterImpl() { getters_.release(*this); }

} // namespace prly
