// messaging/services/directory/plyndir.cpp — directory events, the handles,
// and the two implementations on their browse channels.

#include "messaging/services/directory/plyndir.h"

#include "messaging/services/channels/plyncnl.h"
#include "messaging/services/directory/dirbrowse.h"

#include <utility>

namespace prly {

// --- events ---

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId)
    : PLYNEvent(type, source), reqId_(reqId)
{
}

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t reason)
    : PLYNEvent(type, source), reason_(reason), reqId_(reqId)
{
}

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                               std::int32_t pageSize, const std::u16string& startName, std::int32_t handle)
    : PLYNEvent(type, source), pageSize_(pageSize), reqId_(reqId), handle_(handle), startName_(startName)
{
}

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t handle,
                               std::int16_t maxEntries, std::int32_t openValue)
    : PLYNEvent(type, source), maxEntries_(maxEntries), openValue_(openValue), reqId_(reqId), handle_(handle)
{
}

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                               const std::vector<const Directory*>& directories)
    : PLYNEvent(type, source), reqId_(reqId)
{
    copyDirectories(directories);
}

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t handle,
                               bool bit1, bool bit2, const std::vector<const PLYNObject*>& entries)
    : PLYNEvent(type, source), reqId_(reqId), handle_(handle), bit2_(bit2), bit1_(bit1)
{
    copyEntries(entries);
}

DirectoryEvent::DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                               const std::u16string& s1, const std::u16string& s2, const std::u16string& s3,
                               const std::u16string& s4)
    : PLYNEvent(type, source), reqId_(reqId), s1_(s1), s2_(s2), s3_(s3), s4_(s4)
{
}

DirectoryEvent::DirectoryEvent(const DirectoryEvent& o)
    : PLYNEvent(o.getType(), nullptr), maxEntries_(o.maxEntries_), pageSize_(o.pageSize_), openValue_(o.openValue_),
      reason_(o.reason_), reqId_(o.reqId_), handle_(o.handle_), bit2_(o.bit2_), bit1_(o.bit1_),
      startName_(o.startName_), s1_(o.s1_), s2_(o.s2_), s3_(o.s3_), s4_(o.s4_), directory_(o.directory_)
{
    if (o.directories_) {
        std::vector<const Directory*> directories;
        for (const auto& d : *o.directories_)
            directories.push_back(d.get());
        copyDirectories(directories);
    }
    if (o.entries_) {
        std::vector<const PLYNObject*> entries;
        for (const auto& e : *o.entries_)
            entries.push_back(e.get());
        copyEntries(entries);
    }
}

DirectoryEvent::~DirectoryEvent() = default;

void DirectoryEvent::copyDirectories(const std::vector<const Directory*>& directories)
{
    directories_ = std::make_unique<Directories>();
    for (const Directory* d : directories)
        if (d)
            directories_->push_back(std::make_unique<Directory>(d->getRegistry(), d->PLYNComponentPart::getName(),
                                                                d->getRecordString1(), d->getRecordString2(),
                                                                d->getRecordString3(), d->getName()));
}

void DirectoryEvent::copyEntries(const std::vector<const PLYNObject*>& entries)
{
    entries_ = std::make_unique<Entries>();
    for (const PLYNObject* e : entries) {
        if (!e)
            continue;
        if (typeid(*e) == typeid(PLYNUserEntry))
            entries_->push_back(std::make_unique<PLYNUserEntry>(static_cast<const PLYNUserEntry&>(*e)));
        else if (typeid(*e) == typeid(PLYNGroup))
            entries_->push_back(std::make_unique<PLYNGroup>(static_cast<const PLYNGroup&>(*e)));
    }
}

namespace {

DirectoryService* serviceOf(ComponentRegistry* registry)
{
    return registry ? dynamic_cast<DirectoryService*>(registry->getComponent(DirectoryService::kName)) : nullptr;
}

CommunityService* communityOf(ComponentRegistry* registry)
{
    return registry ? dynamic_cast<CommunityService*>(registry->getComponent(CommunityService::kName)) : nullptr;
}

} // namespace

// --- directories ---

Directory::Directory(ComponentRegistry* registry, const std::u16string& name, const std::u16string& s1,
                     const std::u16string& s2, const std::u16string& s3, const std::u16string& s4)
    : PLYNComponentPart(name, registry), s1_(s1), s2_(s2), s3_(s3), s4_(s4)
{
    if (DirectoryService* service = serviceOf(registry))
        impl_ = service->acquireDirectoryImpl();
}

Directory::Directory(const Directory& o)
    : Directory(o.getRegistry(), o.PLYNComponentPart::getName(), o.s1_, o.s2_, o.s3_, o.s4_)
{
    handle_ = o.handle_.load();
    maxEntries_ = o.maxEntries_.load();
}

Directory::~Directory()
{
    {
        std::lock_guard<std::recursive_mutex> hold(listenerLock_);
        listeners_.clear();
    }
    pending_.clear();
    if (impl_)
        if (DirectoryService* service = serviceOf(getRegistry()))
            service->releaseDirectoryImpl();
}

void Directory::addDirectoryListener(DirectoryListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(listenerLock_);
    listeners_.add(kEventDirectoryOpenFailed, l, &DirectoryListener::onOpenFailed);
    listeners_.add(kEventDirectoryClosed, l, &DirectoryListener::onClosed);
    listeners_.add(kEventDirectoryOpened, l, &DirectoryListener::onOpened);
    listeners_.add(kEventDirectoryEntriesFailed, l, &DirectoryListener::onEntriesFailed);
    listeners_.add(kEventDirectoryEntries, l, &DirectoryListener::onEntries);
}

void Directory::removeDirectoryListener(DirectoryListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(listenerLock_);
    listeners_.remove(kEventDirectoryOpenFailed, l, &DirectoryListener::onOpenFailed);
    listeners_.remove(kEventDirectoryClosed, l, &DirectoryListener::onClosed);
    listeners_.remove(kEventDirectoryOpened, l, &DirectoryListener::onOpened);
    listeners_.remove(kEventDirectoryEntriesFailed, l, &DirectoryListener::onEntriesFailed);
    listeners_.remove(kEventDirectoryEntries, l, &DirectoryListener::onEntries);
}

void Directory::open()
{
    const std::uint32_t reqId = pending_.issue(getRegistry());
    queueEvent(new DirectoryEvent(kRequestDirectoryOpen, this, reqId, s1_, s2_, s3_, s4_));
}

void Directory::close()
{
    const std::uint32_t reqId = pending_.issue(getRegistry());
    queueEvent(new DirectoryEvent(kRequestDirectoryClose, this, reqId, -1, std::u16string(), handle_));
}

std::uint32_t Directory::queryEntries(bool forward)
{
    const std::uint32_t reqId = pending_.issue(getRegistry());
    queueEvent(new DirectoryEvent(forward ? kRequestEntriesForward : kRequestEntriesBackward, this, reqId,
                                  maxEntries_, std::u16string(), handle_));
    return reqId;
}

std::uint32_t Directory::queryEntriesFrom(const std::u16string& startName)
{
    const std::uint32_t reqId = pending_.issue(getRegistry());
    queueEvent(new DirectoryEvent(kRequestEntriesFrom, this, reqId, maxEntries_, startName, handle_));
    return reqId;
}

bool Directory::isPendingRequest(std::uint32_t reqId) { return pending_.contains(reqId); }

void Directory::processEvent(PLYNEvent& event)
{
    auto* e = dynamic_cast<DirectoryEvent*>(&event);
    if (!e || e->getType() < kEventDirectoryOpenFailed || e->getType() > kEventDirectoryEntries ||
        !isPendingRequest(e->getRequestId())) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    pending_.take(e->getRequestId());
    if (e->getType() == kEventDirectoryOpened) {
        handle_ = e->getHandle();
        maxEntries_ = e->getMaxEntries();
        e->setDirectory(this);
    }
    fireUnder(listenerLock_, listeners_, *e);
}

// --- the service ---

DirectoryService::DirectoryService(ComponentRegistry* registry)
    : DirectoryService(registry, registry ? registry->getConnection() : nullptr)
{
}

DirectoryService::DirectoryService(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNComponent(kName, registry), connection_(connection)
{
    if (registry)
        registry->registerComponent(kName, this);
    impl_ = new DirectoryServiceImpl(registry, kName, connection);
}

DirectoryService::~DirectoryService()
{
    queueEvent(new PLYNEvent(kEventDisposePart, std::exchange(impl_, nullptr)));
    std::lock_guard<std::recursive_mutex> hold(listenerLock_);
    listeners_.clear();
}

void DirectoryService::addDirectoryServiceListener(DirectoryServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(listenerLock_);
    listeners_.add(kEventDirectoryList, l, &DirectoryServiceListener::onDirectoryList);
    listeners_.add(kEventDirectoryListFailed, l, &DirectoryServiceListener::onDirectoryListFailed);
    listeners_.add(kEventDirectoryServiceUp, l, &DirectoryServiceListener::onServiceUp);
    listeners_.add(kEventDirectoryServiceDown, l, &DirectoryServiceListener::onServiceDown);
}

void DirectoryService::removeDirectoryServiceListener(DirectoryServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(listenerLock_);
    listeners_.remove(kEventDirectoryList, l, &DirectoryServiceListener::onDirectoryList);
    listeners_.remove(kEventDirectoryListFailed, l, &DirectoryServiceListener::onDirectoryListFailed);
    listeners_.remove(kEventDirectoryServiceUp, l, &DirectoryServiceListener::onServiceUp);
    listeners_.remove(kEventDirectoryServiceDown, l, &DirectoryServiceListener::onServiceDown);
}

void DirectoryService::queryAllDirectories()
{
    queueEvent(new DirectoryEvent(kRequestDirectoryList, this, pending_.issue(getRegistry())));
}

DirectoryImpl* DirectoryService::acquireDirectoryImpl()
{
    return directories_.acquire([&] { return new DirectoryImpl(getRegistry(), getName(), connection_); });
}

void DirectoryService::releaseDirectoryImpl() { directories_.release(*this); }

void DirectoryService::processEvent(PLYNEvent& event)
{
    auto* e = dynamic_cast<DirectoryEvent*>(&event);
    if (!e) {
        PLYNComponentPart::processEvent(event);
        return;
    }
    const bool answer = e->getType() == kEventDirectoryList || e->getType() == kEventDirectoryListFailed;
    if (answer && pending_.take(e->getRequestId()))
        fireUnder(listenerLock_, listeners_, *e);
    else if (e->getType() == kEventDirectoryServiceUp || e->getType() == kEventDirectoryServiceDown)
        fireUnder(listenerLock_, listeners_, *e);
}

// --- the implementations' channel state, on the connection's thread ---

namespace {

// What a browse channel reports to its owner.
struct DirectoryChannelConnector {
    virtual ~DirectoryChannelConnector() = default;
    virtual void channelOpened() {}
    // From a channel that may no longer be the owner's current one.
    virtual void channelClosed(const DirBrowseChannel*, std::uint32_t) {}
    virtual void directoriesReceived(std::uint32_t, const std::vector<DirAddressBook>&) {}
    virtual void directoriesFailed(std::uint32_t, std::uint32_t) {}
    virtual void directoryOpened(std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t) {}
    virtual void directoryOpenFailed(std::uint32_t, std::uint32_t) {}
    virtual void entriesReceived(std::uint32_t, std::uint32_t, DirEntriesBuf&, bool, bool) {}
    virtual void entriesFailed(std::uint32_t, std::uint32_t) {}
};

class DirectoryChannel final : public DirBrowseChannel {
public:
    DirectoryChannel(WdqkCnlMgr* manager, DirectoryChannelConnector* connector)
        : DirBrowseChannel(manager), connector_(connector)
    {
    }
    ~DirectoryChannel() override { connector_ = nullptr; }
    void opened() override { connector_->channelOpened(); }
    void channelClosed(std::uint32_t reason) override { connector_->channelClosed(this, reason); }
    void directoriesReceived(std::uint32_t reqId, const std::vector<DirAddressBook>& books) override
    {
        connector_->directoriesReceived(reqId, books);
    }
    void directoriesFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        connector_->directoriesFailed(reqId, code);
    }
    void directoryOpened(std::uint32_t reqId, std::uint32_t handle, std::uint32_t openValue,
                         std::uint16_t pageSize) override
    {
        connector_->directoryOpened(reqId, handle, openValue, pageSize);
    }
    void directoryOpenFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        connector_->directoryOpenFailed(reqId, code);
    }
    void entriesReceived(std::uint32_t reqId, std::uint32_t handle, DirEntriesBuf& entries, bool bit1,
                         bool bit2) override
    {
        connector_->entriesReceived(reqId, handle, entries, bit1, bit2);
    }
    void entriesFailed(std::uint32_t reqId, std::uint32_t code) override { connector_->entriesFailed(reqId, code); }

private:
    DirectoryChannelConnector* connector_;   // outlives the channel: it owns the manager
};

} // namespace

// One implementation's browse channel and what waits for it. Requests,
// logins and the channel's notices all reach it on the connection's thread;
// once its part went it posts nothing more.
struct DirectoryWire : DirectoryChannelConnector {
    PLYNConnection* connection = nullptr;
    PLYNComponentPart* part = nullptr;   // the source of what it posts
    std::atomic<bool> detached{false};
    std::unique_ptr<PLYNCnlManager> manager;
    DirectoryChannel* channel = nullptr;   // the manager owns it
    bool open = false;

    ~DirectoryWire() override
    {
        if (manager && PLYNConnection::references() == 0)
            manager->forgetConnection();
    }
    void post(PLYNEvent* event)
    {
        if (detached)
            delete event;
        else
            part->queueEvent(event);
    }
    void ensureChannel(PLYNConnection& c)
    {
        if (detached || channel)
            return;
        if (!manager)
            manager = std::make_unique<PLYNCnlManager>(&c);
        channel = new DirectoryChannel(manager.get(), this);
        // A channel refused at once has ended by now and is forgotten again.
        DirectoryChannel* const made = channel;
        made->openToServer();
    }
    // Runs work with this wire on the connection's thread.
    template <class Wire, class Work>
    static void later(const std::shared_ptr<Wire>& wire, Work work)
    {
        onConnectionThread(wire->connection, [wire, work](PLYNConnection& c) mutable {
            if (!wire->detached)
                work(*wire, c);
        });
    }
    // The part goes: nothing reaches it any more, and the channel ends on
    // the connection's thread without reporting.
    template <class Wire>
    static void detach(const std::shared_ptr<Wire>& wire)
    {
        wire->detached = true;
        onConnectionThread(wire->connection, [wire](PLYNConnection&) {
            wire->channel = nullptr;
            wire->manager.reset();
        });
    }
};

struct DirectoryServiceImpl::Wire : DirectoryWire {
    ComponentRegistry* registry = nullptr;
    std::u16string name;
    std::vector<std::uint32_t> pending;   // list queries not sent yet

    void sendPending(PLYNConnection& c)
    {
        ensureChannel(c);
        if (!open || !channel)
            return;
        for (std::uint32_t reqId : std::exchange(pending, {}))
            channel->sendQueryDirectories(reqId);
    }
    void channelOpened() override
    {
        open = true;
        post(new DirectoryEvent(kEventDirectoryServiceUp, part, 0));
        if (channel)
            for (std::uint32_t reqId : std::exchange(pending, {}))
                channel->sendQueryDirectories(reqId);
    }
    void channelClosed(const DirBrowseChannel* from, std::uint32_t reason) override
    {
        // A channel forgotten at a logout reports its end no more.
        if (from != channel)
            return;
        open = false;
        channel = nullptr;
        if (detached)
            return;
        post(new DirectoryEvent(kEventDirectoryServiceDown, part, 0, static_cast<std::int32_t>(reason)));
        // Told again when the server offers the service.
        if (CommunityService* community = communityOf(registry))
            community->senseService(kDirectoryService);
    }
    void directoriesReceived(std::uint32_t reqId, const std::vector<DirAddressBook>& books) override
    {
        std::vector<std::unique_ptr<Directory>> made;
        for (const DirAddressBook& b : books)
            made.push_back(std::make_unique<Directory>(registry, name, b.s1.toWide(), b.s2.toWide(), b.s3.toWide(),
                                                       b.s4.toWide()));
        std::vector<const Directory*> directories;
        for (const auto& d : made)
            directories.push_back(d.get());
        post(new DirectoryEvent(kEventDirectoryList, part, reqId, directories));
    }
    void directoriesFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        post(new DirectoryEvent(kEventDirectoryListFailed, part, reqId, static_cast<std::int32_t>(code)));
    }
};

struct DirectoryImpl::Wire : DirectoryWire {
    std::vector<std::unique_ptr<DirectoryEvent>> queue;   // requests not sent yet

    void sendQueued(PLYNConnection& c)
    {
        ensureChannel(c);
        if (open)
            sendAll();
    }
    void sendAll()
    {
        for (const auto& e : std::exchange(queue, {})) {
            const auto handle = static_cast<std::uint32_t>(e->getHandle());
            const auto pageSize = static_cast<std::uint32_t>(e->getPageSize());
            switch (e->getType()) {
            case kRequestDirectoryOpen:
                if (channel)
                    channel->sendOpenDirectory(
                        e->getRequestId(), DirAddressBook{OzmiRcString(e->getRecordString1()),
                                                          OzmiRcString(e->getRecordString2()),
                                                          OzmiRcString(e->getRecordString3()),
                                                          OzmiRcString(e->getRecordString4())});
                break;
            case kRequestDirectoryClose:
                if (channel)
                    channel->sendCloseDirectory(e->getRequestId(), handle);
                // The server's answer to a close says nothing more.
                post(new DirectoryEvent(kEventDirectoryClosed, part, e->getRequestId(), 0));
                break;
            case kRequestEntriesBackward:
            case kRequestEntriesForward:
                if (channel)
                    channel->sendQueryPage(e->getRequestId(), handle, pageSize,
                                           e->getType() == kRequestEntriesForward);
                break;
            case kRequestEntriesFrom:
                if (channel)
                    channel->sendQueryFrom(e->getRequestId(), handle, pageSize, OzmiRcString(e->getStartName()));
                break;
            default:
                break;
            }
        }
    }
    void channelOpened() override
    {
        open = true;
        sendAll();
    }
    void channelClosed(const DirBrowseChannel* from, std::uint32_t reason) override
    {
        if (from != channel)
            return;
        open = false;
        channel = nullptr;
        post(new DirectoryEvent(kEventDirectoryClosed, part, 0, static_cast<std::int32_t>(reason)));
    }
    void directoryOpened(std::uint32_t reqId, std::uint32_t handle, std::uint32_t openValue,
                         std::uint16_t pageSize) override
    {
        post(new DirectoryEvent(kEventDirectoryOpened, part, reqId, static_cast<std::int32_t>(handle),
                                static_cast<std::int16_t>(pageSize), static_cast<std::int32_t>(openValue)));
    }
    void directoryOpenFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        post(new DirectoryEvent(kEventDirectoryOpenFailed, part, reqId, static_cast<std::int32_t>(code)));
    }
    void entriesFailed(std::uint32_t reqId, std::uint32_t code) override
    {
        post(new DirectoryEvent(kEventDirectoryEntriesFailed, part, reqId, static_cast<std::int32_t>(code)));
    }
    void entriesReceived(std::uint32_t reqId, std::uint32_t handle, DirEntriesBuf& reader, bool bit1,
                         bool bit2) override
    {
        reader.rewind();
        // A record that cannot be read ends the page: the ones before it
        // are delivered, as a cut directory list is.
        std::vector<std::unique_ptr<PLYNObject>> made;
        std::unique_ptr<DirEntry> entry;
        while (reader.next(entry)) {
            const ObjectIdRef id(WdqkId{entry->a, OzmiRcString()});
            if (entry->kind == kDirUserKind)
                made.push_back(std::make_unique<PLYNUserEntry>(
                    id, entry->b.toWide(), std::u16string(), std::u16string(),
                    static_cast<const DirUserEntry&>(*entry).c.toWide()));
            else
                made.push_back(std::make_unique<PLYNGroup>(id, entry->b.toWide(),
                                                           static_cast<const DirGroupEntry&>(*entry).c.toWide()));
        }
        std::vector<const PLYNObject*> entries;
        for (const auto& o : made)
            entries.push_back(o.get());
        post(new DirectoryEvent(kEventDirectoryEntries, part, reqId, static_cast<std::int32_t>(handle), bit1, bit2,
                                entries));
    }
};

// --- the implementations ---

DirectoryServiceImpl::DirectoryServiceImpl(ComponentRegistry* registry, const std::u16string& name,
                                           PLYNConnection* connection)
    : PLYNComponentPart(name, registry), wire_(std::make_shared<Wire>())
{
    wire_->connection = connection;
    wire_->part = this;
    wire_->registry = registry;
    wire_->name = name;
    if (CommunityService* community = communityOf(registry)) {
        community->addLoginListener(this);
        community->addServiceListener(this);
    }
}

DirectoryServiceImpl::~DirectoryServiceImpl()
{
    if (CommunityService* community = communityOf(getRegistry())) {
        community->removeLoginListener(this);
        community->removeServiceListener(this);
    }
    DirectoryWire::detach(wire_);
}

void DirectoryServiceImpl::processEvent(PLYNEvent& event)
{
    if (auto* e = dynamic_cast<DirectoryEvent*>(&event)) {
        if (e->getType() != kRequestDirectoryList)
            return;
        e->setConsumed();
        DirectoryWire::later(wire_, [reqId = e->getRequestId()](Wire& w, PLYNConnection& c) {
            w.pending.push_back(reqId);
            w.sendPending(c);
        });
        return;
    }
    if (isDisposeOfMe(event)) {
        event.setConsumed();
        delete this;
        return;
    }
    PLYNComponentPart::processEvent(event);
}

void DirectoryServiceImpl::loggedIn(LoginEvent)
{
    DirectoryWire::later(wire_, [](Wire& w, PLYNConnection& c) { w.ensureChannel(c); });
}

void DirectoryServiceImpl::loggedOut(LoginEvent event)
{
    DirectoryWire::later(wire_, [reason = event.reason](Wire& w, PLYNConnection&) {
        w.channel = nullptr;
        w.open = false;
        w.post(new DirectoryEvent(kEventDirectoryServiceDown, w.part, 0, static_cast<std::int32_t>(reason)));
    });
}

void DirectoryServiceImpl::serviceAvailable(ServiceEvent event)
{
    if (event.serviceType == kDirectoryService)
        DirectoryWire::later(wire_, [](Wire& w, PLYNConnection& c) { w.ensureChannel(c); });
}

DirectoryImpl::DirectoryImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection)
    : PLYNComponentPart(name, registry), wire_(std::make_shared<Wire>())
{
    wire_->connection = connection;
    wire_->part = this;
    if (CommunityService* community = communityOf(registry))
        community->addLoginListener(this);
}

DirectoryImpl::~DirectoryImpl()
{
    if (CommunityService* community = communityOf(getRegistry()))
        community->removeLoginListener(this);
    DirectoryWire::detach(wire_);
}

void DirectoryImpl::processEvent(PLYNEvent& event)
{
    if (auto* e = dynamic_cast<DirectoryEvent*>(&event)) {
        switch (e->getType()) {
        case kRequestDirectoryOpen:
        case kRequestDirectoryClose:
        case kRequestEntriesBackward:
        case kRequestEntriesForward:
        case kRequestEntriesFrom:
            break;
        default:
            return;
        }
        e->setConsumed();
        auto copy = std::make_shared<DirectoryEvent>(*e);
        DirectoryWire::later(wire_, [copy](Wire& w, PLYNConnection& c) {
            w.queue.push_back(std::make_unique<DirectoryEvent>(*copy));
            w.sendQueued(c);
        });
        return;
    }
    if (isDisposeOfMe(event)) {
        event.setConsumed();
        delete this;
        return;
    }
    PLYNComponentPart::processEvent(event);
}

void DirectoryImpl::loggedOut(LoginEvent)
{
    DirectoryWire::later(wire_, [](Wire& w, PLYNConnection&) {
        w.post(new DirectoryEvent(kEventDirectoryClosed, w.part, 0, kDirectoryLoggedOut));
        w.channel = nullptr;
        w.open = false;
    });
}

void write(PLYNStream& s, const PLYNUserEntry& entry)
{
    write(s, static_cast<const PLYNUser&>(entry));
    s.writeWideString(entry.getEntryInfo());
}

void read(PLYNStream& s, PLYNUserEntry& entry)
{
    read(s, static_cast<PLYNUser&>(entry));
    WideString info;
    s.readWideString(info);
    entry.setEntryInfo(info);
}

} // namespace prly
