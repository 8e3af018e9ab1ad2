// messaging/services/lookup/plyngroup.cpp — group-content events, getters,
// and the shared implementation on its group-content and browse channels.

#include "messaging/services/lookup/plyngroup.h"

#include "messaging/services/channels/plyncnl.h"
#include "messaging/services/directory/dirbrowse.h"
#include "messaging/services/lookup/plynlookup.h"

namespace prly {

// --- events ---

GroupContentEvent::GroupContentEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                                     const PLYNGroup& group)
    : PLYNEvent(type, source), group_(group), reqId_(reqId)
{
}

// The members are copied, so the caller may free its own objects as soon as the constructor
// returns; deliverContent() relies on that.
GroupContentEvent::GroupContentEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                                     const PLYNGroup& group, const std::vector<const PLYNObject*>& members)
    : PLYNEvent(type, source), group_(group), reqId_(reqId)
{
    addMembers(members);
}

// The member list stays absent here, which tells a failure from a group that has no members.
GroupContentEvent::GroupContentEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                                     const PLYNGroup& group, std::uint32_t reason)
    : PLYNEvent(type, source), group_(group), reason_(reason), reqId_(reqId)
{
}

// The copy has no source. The members are held by unique_ptr and cannot simply be copied, so plain
// pointers to them are collected and addMembers() clones them; an absent list stays absent.
GroupContentEvent::GroupContentEvent(const GroupContentEvent& o)
    : PLYNEvent(o.getType(), nullptr), group_(o.group_), reason_(o.reason_), reqId_(o.reqId_)
{
    if (o.members_) {
        std::vector<const PLYNObject*> members;
        for (const auto& m : *o.members_)
            members.push_back(m.get());
        addMembers(members);
    }
}

void GroupContentEvent::addMembers(const std::vector<const PLYNObject*>& members)
{
    // Drops any earlier list and makes an empty one, so the list is present even when there is
    // nothing to add.
    members_.emplace();
    for (const PLYNObject* m : members) {
        if (!m)
            continue;
        // Compares exact types: null pointers, classes derived from these two and other objects
        // are left out, so the list can be shorter than the input. A clone carries the id, name
        // and description, nothing more.
        if (typeid(*m) == typeid(PLYNGroup))
            members_->push_back(std::make_unique<PLYNGroup>(m->getId(), m->getName(), m->getDescription()));
        else if (typeid(*m) == typeid(PLYNUser))
            members_->push_back(std::make_unique<PLYNUser>(m->getId(), m->getName(), m->getDescription()));
    }
}

// --- getters ---

namespace {

PLYNGroup groupOf(const WdqkGroupItem& item)
{
    return PLYNGroup(ObjectIdRef(item.id), item.name.toWide(), std::u16string());
}

} // namespace

// impl_ is left as it was declared when the registry has no lookup service. Otherwise this acquire
// is matched by the release in the destructor.
GroupContentGetter::GroupContentGetter(ComponentRegistry* registry, const std::u16string& name)
    : PLYNComponentPart(name, registry)
{
    if (LookupService* service = lookupOf(registry))
        impl_ = service->acquireGroupContentGetterImpl();
}

// Builds a fresh getter with an acquire of its own; listeners and pending requests stay with the
// original.
GroupContentGetter::GroupContentGetter(const GroupContentGetter& o) : GroupContentGetter(o.getRegistry(), o.getName())
{
}

GroupContentGetter::~GroupContentGetter()
{
    // Forgetting the requests first makes processEvent() turn away answers that still arrive. The
    // listeners then go under the same lock that guards their calls.
    pending_.clear();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        listeners_.clear();
    }
    // The service is looked up again instead of being remembered, as it may have left the registry
    // by now; then there is nothing to release to.
    if (impl_)
        if (LookupService* service = lookupOf(getRegistry()))
            service->releaseGroupContentGetterImpl();
}

void GroupContentGetter::addGroupContentListener(GroupContentListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // One listener takes two entries, one for each event type; removal has to name the same pairs.
    listeners_.add(static_cast<std::uint32_t>(kEventGroupContent), l, &GroupContentListener::groupContentReceived);
    listeners_.add(static_cast<std::uint32_t>(kEventGroupContentFailed), l, &GroupContentListener::groupContentFailed);
}

void GroupContentGetter::removeGroupContentListener(GroupContentListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.remove(static_cast<std::uint32_t>(kEventGroupContent), l, &GroupContentListener::groupContentReceived);
    listeners_.remove(static_cast<std::uint32_t>(kEventGroupContentFailed), l,
                      &GroupContentListener::groupContentFailed);
}

void GroupContentGetter::queryGroupContent(const PLYNGroup& group)
{
    // The id is pending before the event is queued, so even a very quick answer is recognised. The
    // event holds its own copy of the group.
    queueEvent(new GroupContentEvent(kQueryGroupContent, this, pending_.issue(getRegistry()), group));
}

bool GroupContentGetter::isPendingRequest(std::uint32_t reqId) { return pending_.contains(reqId); }

void GroupContentGetter::processEvent(PLYNEvent& event)
{
    if (!isExactly<GroupContentEvent>(event)) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    auto& e = static_cast<GroupContentEvent&>(event);
    // The implementation is shared between getters, so answers to another getter's requests can
    // come by; the id check keeps them from this one's listeners.
    if (e.getType() < kEventGroupContent || e.getType() > kEventGroupContentFailed ||
        !isPendingRequest(e.getRequestId()))
        return;
    fireUnder(lock_, listeners_, e);
}

// --- the implementation ---

struct GroupContentGetterImpl::Wire : OwnedChannels<GroupContentOwner> {};

// The wire is shared, because work posted to the connection's thread holds it and may run after
// this object is gone.
GroupContentGetterImpl::GroupContentGetterImpl(ComponentRegistry* registry, const std::u16string& name,
                                               PLYNConnection* connection)
    : PLYNComponentPart(name, registry), wire_(std::make_shared<Wire>())
{
    wire_->connection = connection;
    wire_->owner = std::make_shared<OwnerLink<GroupContentOwner>>(this);
}

GroupContentGetterImpl::~GroupContentGetterImpl()
{
    // A channel still waiting for its answer finds nobody now.
    wire_->owner->cut();
    // The channel manager is created on the connection's thread and is dropped there too. The task
    // owns a reference to the wire, so it does not need this object.
    onConnectionThread(wire_->connection, [wire = wire_](PLYNConnection&) { wire->manager.reset(); });
}

void GroupContentGetterImpl::processEvent(PLYNEvent& event)
{
    if (isExactly<GroupContentEvent>(event)) {
        handleRequest(static_cast<GroupContentEvent&>(event));
        return;
    }
    if (isDisposeOfMe(event)) {
        // Nothing may touch a member after the delete, so the event is marked first and the
        // function returns at once.
        event.setConsumed();
        delete this;
        return;
    }
    PLYNComponentPart::processEvent(event);
}

void GroupContentGetterImpl::handleRequest(GroupContentEvent& e)
{
    // Answers are events of this same class; they pass by without being consumed.
    if (e.getType() != kQueryGroupContent)
        return;
    startQuery(e.getRequestId(), e.getGroupCopy());
    e.setConsumed();
}

void GroupContentGetterImpl::startQuery(std::uint32_t reqId, const PLYNGroup& group)
{
    // Made before the task is posted, since group is a reference that may not last until then. The
    // task captures copies and the wire, but not this object.
    const WdqkGroupItem item(group.getId().toWdqkId(), OzmiRcString(group.getName()));
    onConnectionThread(wire_->connection, [=, wire = wire_](PLYNConnection& c) {
        // The first query creates the manager and later ones reuse it. Testing and creating it on
        // the connection's thread alone needs no lock.
        if (!wire->manager)
            wire->manager = std::make_unique<PLYNCnlManager>(&c);
        // A channel that cannot be opened reports through its end.
        auto* channel = new CGroupContentCnl(wire->manager.get(), wire->owner, reqId, item);
        channel->open(WdqkId{}, OzmiOpaque(), 0);
    });
}

void GroupContentGetterImpl::deliverContent(std::uint32_t reqId, const WdqkGroupItem& group,
                                            const GroupContentEntries& entries)
{
    DirEntriesBuf reader(entries);
    std::vector<std::unique_ptr<PLYNObject>> made;
    std::unique_ptr<DirEntry> entry;
    while (reader.next(entry)) {
        // The entry gives just the first part of the id; the second is left empty.
        const ObjectIdRef id(WdqkId{entry->a, OzmiRcString()});
        // Whatever is not of the user kind becomes a group; no entry is dropped.
        if (entry->kind == kDirUserKind)
            made.push_back(std::make_unique<PLYNUser>(id, entry->b.toWide(), std::u16string()));
        else
            made.push_back(std::make_unique<PLYNGroup>(id, entry->b.toWide(), std::u16string()));
    }
    // Borrowed pointers for the event's constructor, which clones the objects before made frees
    // them on return.
    std::vector<const PLYNObject*> members;
    for (const auto& m : made)
        members.push_back(m.get());
    queueEvent(new GroupContentEvent(kEventGroupContent, this, reqId, groupOf(group), members));
}

void GroupContentGetterImpl::reportFailure(std::uint32_t reqId, const WdqkGroupItem& group, std::uint32_t reason,
                                           bool fallbackAllowed)
{
    // This reason is not reported as long as a fallback is allowed: the request stays open and the
    // same members are sought through a browse channel. Any other reason, or this one with no
    // fallback left, ends in the failure event below.
    if (reason == kGroupContentElsewhere && fallbackAllowed) {
        // Later, not from inside the failed channel's report: a browse channel
        // refused at once reports through the same owner link.
        onConnectionThread(wire_->connection, [reqId, group, wire = wire_](PLYNConnection&) {
            // The destructor may have dropped the manager while this task waited. Unlike a new
            // query, the fallback does not make another one and gives up silently.
            if (!wire->manager)
                return;
            // Gets the same owner link and request id, so its outcome reaches the getter as the
            // answer to the original query.
            auto* channel = new CBrowseChannel(wire->manager.get(), wire->owner, reqId, group);
            channel->openToServer();
        });
        return;
    }
    queueEvent(new GroupContentEvent(kEventGroupContentFailed, this, reqId, groupOf(group), reason));
}

} // namespace prly
