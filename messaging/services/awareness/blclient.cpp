// messaging/services/awareness/blclient.cpp — the buddy-list client, its
// sessions and nodes, and the buddy-list channel's dispatch.

#include "messaging/services/awareness/blclient.h"

#include <algorithm>

namespace prly {

namespace {

// The key is the id text alone, without kind or community, so different nodes can share one. The
// explicit length keeps the whole text even if it holds a zero byte.
std::string keyOf(const OzmiRcString& text) { return std::string(text.c_str(), text.length()); }

// Removes the first match and does nothing when the item is absent, so callers may unlink both
// sides without checking first.
template <class T>
void eraseOne(std::vector<T*>& list, const T* item)
{
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end())
        list.erase(found);
}

template <class T>
bool holds(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// --- sessions ---

BlSession::BlSession(BlClient& client, Kind kind) : client_(client), kind_(kind)
{
    // Handles stay positive 32-bit values (a watch list's -1 names none) and
    // are never those of live sessions.
    do {
        // After 0x7FFFFFFE the counter wraps to 1, and the loop then steps over handles still in
        // the map. If 1 and 2 are live, the next session gets 3.
        handle_ = client.nextHandle_;
        client.nextHandle_ = client.nextHandle_ >= 0x7FFFFFFEu ? 1 : client.nextHandle_ + 1;
    } while (client.sessions_.count(handle_));
    client.sessions_[handle_] = this;
}

// Sends no unsubscribe request; BlClient::deleteSession stops the session first for that. The
// entry in sessions_ goes before the nodes are released, so the client no longer counts this
// session as its own.
BlSession::~BlSession()
{
    client_.sessions_.erase(handle_);
    // The nodes it still lists no longer name it.
    const std::vector<BlNode*> left = std::exchange(nodes_, {});
    // All links are cut before the first release, because releasing a node depends on its session
    // list being empty.
    for (BlNode* node : left)
        eraseOne(node->sessions(), this);
    for (BlNode* node : left)
        if (client_.findNode(node->id()) == node && node->sessions().empty())
            node->release();
}

// Cuts the links on both sides without releasing a node or sending a request. The client's
// destructor uses it just before it deletes the nodes itself.
void BlSession::detachAll()
{
    for (BlNode* node : nodes_)
        eraseOne(node->sessions(), this);
    nodes_.clear();
}

// Returns 0 for a new link and 1 if the session already lists the node. Adding a listed node to an
// active session still replays its stored state, since subscribe runs before the duplicate check.
int BlSession::add(BlNode* node)
{
    // Must come before the link is made: once an active session is in the node's list, known() is
    // true and the subscribe request would be skipped.
    if (active_)
        subscribe(node);
    if (holds(node->sessions(), this))
        return 1;
    node->sessions().push_back(this);
    nodes_.push_back(node);
    return 0;
}

// The caller must not use the node afterwards, as the last session to leave may delete it. A user
// that still belongs to a group survives.
void BlSession::remove(BlNode* node)
{
    // Comes before the unlink because unsubscribe looks for a list of exactly one session, which
    // is this one.
    if (active_)
        unsubscribe(node);
    eraseOne(node->sessions(), this);
    eraseOne(nodes_, node);
    if (node->sessions().empty())
        node->release();
}

void BlSession::start()
{
    if (active_)
        return;
    // active_ is still false here on purpose. Set earlier, it would make every listed node known,
    // so stored state would be replayed and no subscription requested.
    subscribeAll();
    active_ = true;
}

// Also empties the session's node list, so a session that is started again begins without nodes
// and needs its items added anew.
void BlSession::stop()
{
    if (!active_)
        return;
    unsubscribeAll();
    active_ = false;
}

// Replays what the client already stores to one session, without asking the server. For a group
// this is the status of each member under the group's id.
void BlSession::reportState(BlNode* node)
{
    // Users are tested before plain objects because a user is also a BlObj; the other order would
    // lose its status report.
    if (auto* user = dynamic_cast<BlUser*>(node)) {
        user->reportStatus(this, OzmiRcString());
        // attributeSet gets a copy of an entry that already exists, so it updates in place and
        // inserts nothing into the map being walked.
        for (const auto& [key, attribute] : user->attributes())
            user->attributeSet(OzmiAttributeEx(attribute), this);
    } else if (auto* group = dynamic_cast<BlGroup*>(node)) {
        for (BlUser* member : group->members())
            member->reportStatus(this, group->id().id.id);
    } else if (auto* obj = dynamic_cast<BlObj*>(node)) {
        for (const auto& [key, attribute] : obj->attributes())
            obj->attributeSet(OzmiAttributeEx(attribute), this);
    }
}

void BlSession::subscribe(BlNode* node)
{
    // Another active session already has this node subscribed, so the stored state serves the
    // newcomer and no second request goes out.
    if (node->known()) {
        reportState(node);
        return;
    }
    if (!client_.channel_)
        return;
    BlRequestMsg m;
    m.add(node->id());
    client_.send(kBlSubscribe, m);
}

// Gathers the nodes no active session knows into a single request, and replays the stored state of
// the others. With nodes A known and B unknown, A is reported and the request holds B alone.
void BlSession::subscribeAll()
{
    BlRequestMsg m;
    for (BlNode* node : nodes_) {
        if (node->known())
            reportState(node);
        else
            m.add(node->id());
    }
    if (m.count() != 0)
        client_.send(kBlSubscribe, m);
}

void BlSession::unsubscribe(BlNode* node)
{
    // Only the last session listing the node ends the subscription; with two sessions on it, the
    // first to leave sends nothing.
    if (node->sessions().size() == 1 && client_.channel_) {
        BlRequestMsg m;
        m.add(node->id());
        client_.send(kBlUnsubscribe, m);
    }
}

void BlSession::unsubscribeAll()
{
    // Groups' internal sessions count too, so this is false while a group node exists. It is taken
    // before the releases below, which can delete groups and their sessions.
    const bool only = client_.sessions_.size() == 1;
    const std::vector<BlNode*> left = std::exchange(nodes_, {});
    // With this session gone from every node, known() below answers for the other sessions alone,
    // although active_ is still true.
    for (BlNode* node : left)
        eraseOne(node->sessions(), this);
    BlRequestMsg m;
    // The ids are collected before the release loop, since that loop may delete the nodes they are
    // read from.
    if (!only)
        for (BlNode* node : left)
            if (!node->known())
                m.add(node->id());
    for (BlNode* node : left)
        if (client_.findNode(node->id()) == node && node->sessions().empty())
            node->release();
    // When other sessions exist, an empty list must not be sent, because it would end their
    // subscriptions as well.
    if (only || m.count() != 0)
        client_.send(kBlUnsubscribe, m);   // a count of 0: everything
}

// --- nodes ---

BlNode::BlNode(BlClient& client, const BlId& id) : client_(client), id_(id)
{
    client_.nodes_.emplace(keyOf(id_.id.id), this);
    linked_ = true;
}

// The qualified call removes just the map entry. A group has cleared its members in its own
// destructor by the time this runs.
BlNode::~BlNode()
{
    if (linked_)
        BlNode::unlink();
}

// True while at least one active session lists the node, which means its state is being kept up to
// date. A link from a session not yet started does not count.
bool BlNode::known() const
{
    return std::any_of(sessions_.begin(), sessions_.end(), [](const BlSession* s) { return s->active(); });
}

void BlNode::unlink()
{
    if (!linked_)
        return;
    auto [from, to] = client_.nodes_.equal_range(keyOf(id_.id.id));
    // Several nodes can share the id text, so the entry is picked by pointer. The loop must end
    // after the erase, which invalidates the iterator.
    for (auto it = from; it != to; ++it)
        if (it->second == this) {
            client_.nodes_.erase(it);
            break;
        }
    linked_ = false;
}

void BlNode::release()
{
    // A virtual call: for a group it also lets the members go. The object is deleted right after,
    // so callers must drop their pointer.
    unlink();
    delete this;
}

void BlNode::rekey(const BlId& id)
{
    // Must run before id_ changes, as the entry is looked up under the old id. The qualified call
    // bypasses BlGroup::unlink, so a renamed group keeps its members.
    BlNode::unlink();
    id_ = id;
    client_.nodes_.emplace(keyOf(id_.id.id), this);
    linked_ = true;
}

// Reports to watch lists that hold the object directly with an empty group id, then, for a user,
// to those watching its groups with that group's id. A list holding both the user and one of its
// groups gets two reports. The session lists are copied so that a change made during a report
// cannot upset the loop.
template <class Report>
void BlObj::reportAll(Report report)
{
    for (BlSession* s : std::vector<BlSession*>(sessions_))
        if (s->kind() == BlSession::WatchList)
            report(OzmiRcString(), s);
    if (auto* user = dynamic_cast<BlUser*>(this))
        for (BlGroup* g : user->groups())
            for (BlSession* s : std::vector<BlSession*>(g->sessions()))
                if (s->kind() == BlSession::WatchList)
                    report(g->id().id.id, s);
}

// Does nothing while a session still lists the object.
void BlObj::release()
{
    if (sessions_.empty())
        BlNode::release();
}

// With a null session this is fresh news, reported to all watch lists concerned; with a session it
// is a replay for that one alone. Either way the value is stored first, so the report carries the
// stored entry.
void BlObj::attributeSet(const OzmiAttributeEx& attribute, BlSession* session)
{
    auto found = attributes_.find(attribute.key());
    if (found == attributes_.end()) {
        found = attributes_.emplace(attribute.key(), OzmiAttributeEx(attribute)).first;
    } else if (&found->second != &attribute) {
        found->second.setValue(attribute.value());
        found->second.setHasValue(attribute.hasValue());
    }
    const OzmiAttributeEx& stored = found->second;
    if (!session) {
        reportAll([&](const OzmiRcString& group, BlSession* s) {
            client_.reportAttributeChanged(id_, stored, group, s);
        });
        return;
    }
    if (session->kind() == BlSession::WatchList)
        client_.reportAttributeChanged(id_, stored, OzmiRcString(), session);
    if (auto* user = dynamic_cast<BlUser*>(this))
        for (std::size_t i = 0; i < user->groups().size(); ++i)
            client_.reportAttributeChanged(id_, stored, OzmiRcString(), session);
}

// Content is accepted just for an attribute already stored; otherwise it is traced and dropped.
// The reference is handed on so that the receiver can match it to its request.
void BlObj::contentReceived(std::uint32_t key, const OzmiAttributeEx& content, std::uint32_t reference)
{
    const auto found = attributes_.find(key);
    if (found == attributes_.end()) {
        client_.nodeTrace.print("Got content for nonexitent attr %ld", static_cast<long>(key));
        return;
    }
    found->second.setValue(content.value());
    found->second.setHasValue(content.hasValue());
    reportAll([&](const OzmiRcString& group, BlSession* s) {
        client_.reportAttributeContent(id_, key, content, group, reference, s);
    });
}

// The stored value stays as it was; only the failure is reported.
void BlObj::contentFailed(std::uint32_t result, std::uint32_t key, std::uint32_t reference)
{
    if (!attributes_.count(key)) {
        client_.nodeTrace.print("Got getContentFailed for nonexitent attr %ld", static_cast<long>(key));
        return;
    }
    reportAll([&](const OzmiRcString& group, BlSession* s) {
        client_.reportAttributeContentFailed(id_, result, key, group, reference, s);
    });
}

void BlObj::attributeDeleted(std::uint32_t key)
{
    // erase returns the number of entries removed, so 0 means the key was not stored and nobody is
    // told.
    if (!attributes_.erase(key)) {
        client_.nodeTrace.print("Got delete attr %ld for nonexistent attribute", static_cast<long>(key));
        return;
    }
    reportAll([&](const OzmiRcString& group, BlSession* s) { client_.reportAttributeRemoved(id_, key, group, s); });
}

// Group membership keeps a user alive as well as a session does, which lets a group drop its
// session link before its membership link.
void BlUser::release()
{
    if (sessions_.empty() && groups_.empty())
        BlNode::release();
}

void BlUser::userOnline(const UserStatus& s, const OzmiRcString& groupId)
{
    client_.nodeTrace.print("User %s(%s) created an update online uStatus = %d. %s", id_.id.id.c_str(),
                            id_.id.community.c_str(), s.type, groupId.c_str());
    online = true;
    // The replacement of type 0 by 0xFFFF is made in a copy, so the stored status, which
    // reportStatus replays, keeps its 0.
    UserStatus reported = s;
    if (reported.type == 0)
        reported.type = 0xFFFF;
    for (BlSession* session : std::vector<BlSession*>(sessions_))
        if (session->kind() == BlSession::WatchList)
            client_.reportUserStatus(id_, groupId, reported, session, true);
}

// Clears the online flag but leaves the stored status alone; the report carries a default status
// instead.
void BlUser::userOffline()
{
    client_.nodeTrace.print("User %s created is offline", id_.id.id.c_str());
    online = false;
    for (BlSession* session : std::vector<BlSession*>(sessions_))
        if (session->kind() == BlSession::WatchList)
            client_.reportUserStatus(id_, OzmiRcString(), UserStatus(), session, false);
}

void BlUser::reportStatus(BlSession* session, const OzmiRcString& groupId)
{
    client_.nodeTrace.print("User %s is %s.", id_.id.id.c_str(), online ? "online" : "offline");
    client_.reportUserStatus(id_, groupId, status, session, online);
}

BlGroup::BlGroup(BlClient& client, const BlId& id)
    : BlNode(client, id), internal_(std::make_unique<BlSession>(client, BlSession::GroupInternal))
{
    // Nothing is listed yet, so this sends no request. Being active already, the session
    // subscribes members one by one as memberUpdate adds them, and makes them known to other
    // sessions.
    internal_->start();
}

BlGroup::~BlGroup()
{
    // Has to happen here, while the object is still a BlGroup: in the base destructor the members
    // would no longer be cleared. The internal session must outlive this step, since clearMembers
    // uses it.
    if (linked_)
        unlink();
    internal_.reset();
}

void BlGroup::unlink()
{
    clearMembers(false);
    BlNode::unlink();
}

void BlGroup::release() { BlNode::release(); }

// Drops all members without reporting them offline. With deleteOrphans, a member left in no group
// and no session is deleted; without it, the member stays in the client's map, where reset's last
// pass can find it.
void BlGroup::clearMembers(bool deleteOrphans)
{
    const std::vector<BlUser*> members = std::exchange(members_, {});
    for (BlUser* member : members) {
        // The member still names this group at this point, so losing its last session does not
        // delete it yet.
        internal_->remove(member);
        if (client_.findNode(member->id()) != member)
            continue;   // gone with the session
        eraseOne(member->groups(), static_cast<BlGroup*>(this));
        if (member->groups().empty() && deleteOrphans)
            member->release();
    }
}

// Online adds an absent member and offline removes a present one; an update for a present member
// that stays online, or an offline record for an unknown one, changes no list. In all four cases
// the group's watch lists get the report.
void BlGroup::memberUpdate(const BlUserMsg& record)
{
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [&](const BlUser* m) { return m->id().id.id == record.user.id.id; });
    BlUser* member = found == members_.end() ? nullptr : *found;
    if (member && !record.online) {
        members_.erase(found);
        internal_->remove(member);
        if (client_.findNode(member->id()) == member) {
            eraseOne(member->groups(), static_cast<BlGroup*>(this));
            if (member->groups().empty())
                member->release();
        }
        // The member may just have been deleted, so the pointer must not reach the reporting loop.
        member = nullptr;
    } else if (!member && record.online) {
        const BlId userId(kBlUser, record.user.id);
        member = dynamic_cast<BlUser*>(client_.findNode(userId));
        if (!member)
            member = new BlUser(client_, userId);
        // Set before the add, because adding a user that is already known replays its online state
        // at once.
        member->online = true;
        internal_->add(member);
        if (!holds(member->groups(), static_cast<BlGroup*>(this)))
            member->groups().push_back(this);
        members_.push_back(member);
    }
    for (BlSession* s : std::vector<BlSession*>(sessions_)) {
        if (s->kind() != BlSession::WatchList)
            continue;
        client_.reportNamedUserStatus(record.user, record.userName, id_.id.id, record.status, s, record.online);
        // A status report is followed by the stored attributes, so a list watching the group alone
        // also learns them.
        if (record.online && member)
            for (const auto& [key, attribute] : member->attributes())
                client_.reportAttributeChanged(member->id(), attribute, id_.id.id, s);
    }
}

// --- the client ---

BlClient::BlClient(const BlId& own) : own_(own) {}

BlClient::~BlClient()
{
    if (channel_)
        reset(0x80000000u);
    // Groups own their sessions; the others are let go of their nodes first.
    for (const auto& [handle, s] : sessions_)
        if (s->kind() == BlSession::WatchList)
            s->detachAll();
    // Deletes directly, ignoring the conditions of release. The first entry is read afresh each
    // time because deleting a node changes the map.
    while (!nodes_.empty()) {
        BlNode* node = nodes_.begin()->second;
        node->unlink();
        delete node;
    }
    // Groups have taken their internal sessions with them. Each destructor erases its own entry,
    // which is what ends this loop.
    while (!sessions_.empty())
        delete sessions_.begin()->second;
}

void BlClient::addItem(std::uint16_t kind, const OzmiRcString& idText, const OzmiRcString& community,
                       BlSession* session)
{
    if (!isOwnSession(session))
        return;
    // An empty server id or community stands for the connected server's own, as stored by
    // channelOpened. removeItem fills them in the same way, so both find the same node.
    const OzmiRcString text = kind == kBlServer && idText.length() == 0 ? serverId_ : idText;
    const BlId id(kind, text, community.length() == 0 ? serverCommunity_ : community);
    BlNode* node = findNode(id);
    if (!node) {
        if (kind == kBlGroup)
            node = new BlGroup(*this, id);
        else if (kind == kBlUser)
            node = new BlUser(*this, id);
        else if (kind == kBlServer)
            node = new BlObj(*this, id);
        else
            return;
    }
    session->add(node);
}

void BlClient::removeItem(std::uint16_t kind, const OzmiRcString& idText, const OzmiRcString& community,
                          BlSession* session)
{
    if (!isOwnSession(session))
        return;
    const OzmiRcString text = kind == kBlServer && idText.length() == 0 ? serverId_ : idText;
    if (BlNode* node = findNode(BlId(kind, text, community.length() == 0 ? serverCommunity_ : community)))
        session->remove(node);
}

// Returns 0 at once if a channel is already set. On failure the reset forgets the new channel, so
// a later call can try again.
std::int32_t BlClient::open(WdqkCnlMgr& manager)
{
    if (channel_)
        return 0;
    channel_ = new BlChannel(&manager, this);
    const std::int32_t result = channel_->open(WdqkId{}, OzmiOpaque(), 0);
    if (result != 0)
        reset(static_cast<std::uint32_t>(result));
    return result;
}

// Resets here only if the channel refuses to close; otherwise the cleanup is left to
// channelClosed.
void BlClient::close(std::uint32_t reason)
{
    if (channel_ && channel_->close(reason, OzmiOpaque()) != 0)
        reset(reason);
}

void BlClient::channelOpened(const OzmiOpaque&, const WdqkLoginInfo& peer, std::uint32_t)
{
    clientTrace.print("Channel %d created", channel_ ? static_cast<int>(channel_->id()) : 0);
    serverCommunity_ = peer.community;
    serverId_ = peer.userId;
}

void BlClient::channelClosed(std::uint32_t reason, const OzmiOpaque&)
{
    clientTrace.print("Channel destroyed. Reason = %x", reason);
    if (channel_)
        reset(reason);
}

void BlClient::reset(std::uint32_t)
{
    if (channel_) {
        channelReset();
        // Cleared before the sessions stop, so that send drops their unsubscribe requests instead
        // of using a dead channel.
        channel_ = nullptr;
        stopAllSessions();
    }
    std::vector<BlNode*> all;
    for (const auto& [text, node] : nodes_)
        all.push_back(node);
    // Compares addresses without touching the node, since an earlier release may have deleted it.
    auto present = [&](BlNode* n) {
        return std::any_of(nodes_.begin(), nodes_.end(), [&](const auto& e) { return e.second == n; });
    };
    for (BlNode* node : all)
        if (present(node))
            if (auto* group = dynamic_cast<BlGroup*>(node)) {
                // Groups go in a first pass because membership keeps users alive; the second pass
                // can then release the users.
                group->clearMembers(false);
                group->release();
            }
    for (BlNode* node : all)
        if (present(node))
            node->release();
}

// Tests the pointer against the live sessions without following it, so a stale or null pointer
// simply gives false.
bool BlClient::isOwnSession(const BlSession* session) const
{
    return session && std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& e) { return e.second == session; });
}

BlSession* BlClient::session(std::uint32_t handle) const
{
    const auto found = sessions_.find(handle);
    return found == sessions_.end() ? nullptr : found->second;
}

// Ignored without a channel, so a session asked to start before open has to be started again
// later.
void BlClient::startSession(BlSession* s)
{
    if (isOwnSession(s) && channel_)
        s->start();
}

void BlClient::stopSession(BlSession* s)
{
    if (isOwnSession(s) && channel_)
        s->stop();
}

void BlClient::deleteSession(BlSession* s)
{
    if (!isOwnSession(s))
        return;
    // Stopping first sends the unsubscribe requests, which the destructor does not do.
    stopSession(s);
    delete s;
}

void BlClient::stopAllSessions()
{
    std::vector<BlSession*> all;
    for (const auto& [handle, s] : sessions_)
        all.push_back(s);
    // Stopping one session can delete a group and with it the group's internal session, so each
    // saved pointer is checked again before use.
    for (BlSession* s : all)
        if (isOwnSession(s))
            s->stop();
}

// Without a channel the message is dropped silently and the caller is not told.
void BlClient::send(std::uint16_t type, const OzmiNdr& body)
{
    if (channel_)
        channel_->sendMessage(type, body);
}

void BlClient::sendOwnAttribute(std::uint32_t key, const OzmiOpaque& value)
{
    const OzmiAttributeEx attribute(key, value);
    WdqkNdr m;
    // A limit of 0 means none. With a limit of 100, a value of 99 bytes passes the test and one of
    // 100 does not.
    writeBlOwnAttribute(m, attribute, inlineLimit_ == 0 || value.length() < inlineLimit_);
    send(kBlSetAttribute, m);
}

void BlClient::sendRemoveOwnAttribute(std::uint32_t key)
{
    if (!attributesSupported())
        return;
    WdqkNdr m;
    writeBlKey(m, key);
    send(kBlRemoveAttribute, m);
}

void BlClient::sendAttributeFilter(const std::vector<std::uint32_t>& keys)
{
    if (!attributesSupported())
        return;
    WdqkNdr m;
    writeBlFilter(m, keys);
    send(kBlAttributeFilter, m);
}

// The answer arrives as kBlContent or kBlContentFailed and carries the same reference through to
// the report.
void BlClient::sendContentRequest(const BlId& id, std::uint32_t key, std::uint32_t reference)
{
    if (!attributesSupported())
        return;
    WdqkNdr m;
    BlAttrGetContent{id, key, reference}.write(m);
    send(kBlGetContent, m);
}

BlNode* BlClient::findNode(const BlId& id) const
{
    auto [from, to] = nodes_.equal_range(keyOf(id.id.id));
    for (auto it = from; it != to; ++it) {
        const BlId& n = it->second->id();
        // A user matches on its text whatever the community; other kinds must match in both.
        // Looking up user "ann" of community "x" therefore finds "ann" of "y".
        if (n.kind == id.kind && (id.kind == kBlUser || n.id.community == id.id.community))
            return it->second;
    }
    return nullptr;
}

// --- the channel ---

BlChannel::BlChannel(WdqkCnlMgr* manager, BlClient* client)
    : WdqkChannel(manager, kBlSvcType, kBlPrType, kBlVersion, 0), client_(client)
{
}

void BlChannel::created(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version)
{
    // The lock is recursive, so code called while it is held may take it again on the same thread.
    std::lock_guard<std::recursive_mutex> hold(client_->lock());
    client_->channelOpened(data, peer, version);
    if (!client_->attributesSupported())
        return;
    OzmiNdr r(data.length(), data.data());
    std::uint32_t limit = 0;
    if (!readChannelRetData(r, limit)) {
        // Nothing known of a limit: none.
        client_->channelTrace.print("Unreadable channel acceptance data; no inline attribute limit.");
        limit = 0;
    }
    client_->setInlineLimit(limit);
}

int BlChannel::destroyed(std::uint32_t reason, const OzmiOpaque& data)
{
    std::lock_guard<std::recursive_mutex> hold(client_->lock());
    client_->channelClosed(reason, data);
    return 1;
}

std::int32_t BlChannel::sendMessage(std::uint16_t msgType, const OzmiNdr& message)
{
    // The offset is the length written so far, so just the filled part of the buffer is sent.
    return send(msgType, OzmiOpaque(message.offset(), message.data(), false), false);
}

// A record with a group id updates that group, one without updates the user itself. Records for
// nodes the client does not hold are dropped.
void BlChannel::userUpdate(const BlUserMsg& record)
{
    OzmiDebug& trace = client_->channelTrace;
    if (record.groupId.length() != 0) {
        auto* group = dynamic_cast<BlGroup*>(client_->findNode(BlId(kBlGroup, record.groupId, record.user.id.community)));
        if (!group)
            return;
        if (record.online)
            trace.print("Got group %.100s online update (status = %d) for %.100s", record.groupId.c_str(),
                        record.status.type, record.user.id.id.c_str());
        else
            trace.print("Got group %.100s offline update for %.100s", record.groupId.c_str(),
                        record.user.id.id.c_str());
        group->memberUpdate(record);
        return;
    }
    auto* user = dynamic_cast<BlUser*>(client_->findNode(BlId(kBlUser, record.user.id)));
    if (!user)
        return;
    if (record.online) {
        // Stored before the report so that sessions joining later get this status from
        // reportState.
        user->status = record.status;
        trace.print("Got user update for %.100s (status = %d)", record.user.id.id.c_str(), record.status.type);
        user->userOnline(record.status, record.groupId);
    } else {
        trace.print("Got user offline event for %.100s", record.user.id.id.c_str());
        user->userOffline();
    }
}

namespace {

void traceObject(OzmiDebug& trace, const BlId& id)
{
    if (id.kind == kBlUser)
        trace.print("Got Attribute change for user %.100s(%.100s)", id.id.id.c_str(), id.id.community.c_str());
    else
        trace.print("Got Attribute change for Object type %d %.100s(%.100s)", id.kind, id.id.id.c_str(),
                    id.id.community.c_str());
}

} // namespace

void BlChannel::received(std::uint16_t msgType, const OzmiOpaque& data)
{
    std::lock_guard<std::recursive_mutex> hold(client_->lock());
    OzmiDebug& trace = client_->channelTrace;
    OzmiNdr r(data.length(), data.data());
    switch (msgType) {
    case kBlGetContent: {
        BlAttrGetContent asked;
        if (!asked.read(r))
            return;
        trace.print("Got Req Attribute content.");
        OzmiAttributeEx attribute;
        // The starting value is not 0, so a request the client leaves unanswered goes back as
        // kBlContentFailed.
        std::uint32_t result = kBlGetContent;   // unless the client answers
        client_->getOwnAttributeContent(asked.key, attribute, result);
        BlAttrGotContent answer;
        answer.result = result;
        answer.reference = asked.reference;
        answer.object = client_->ownId();
        answer.key = asked.key;
        if (result == 0)
            answer.attribute.setValue(attribute.value());
        answer.attribute.setKey(asked.key);
        WdqkNdr m;
        answer.write(m);
        client_->send(result == 0 ? kBlContent : kBlContentFailed, m);
        return;
    }
    case kBlSnapshot: {
        trace.print("Got snapshot.");
        std::uint32_t n = 0;
        if (!r.getLong(n, true))
            return;
        BlUserMsg record;
        // Stops at the first record that cannot be read, so a count larger than the data does no
        // more than end early; records before it remain applied.
        for (std::uint32_t i = 0; i < n && record.read(r); ++i)
            userUpdate(record);
        return;
    }
    case kBlUserUpdate: {
        BlUserMsg record;
        if (record.read(r))
            userUpdate(record);
        return;
    }
    case kBlClearGroup: {
        BlId id;
        if (!id.unmarshal(r) || id.kind != kBlGroup)
            return;
        trace.print("Got clear group content.");
        if (auto* group = dynamic_cast<BlGroup*>(client_->findNode(id)))
            group->clearMembers(true);
        return;
    }
    case kBlIdChange: {
        BlId from, to;
        if (!readBlIdChanged(r, from, to))
            return;
        trace.print("Got Id change.");
        BlNode* node = client_->findNode(from);
        // Keyed under the new id, as every node is, so that it is found again.
        if (node && node->id().kind != kBlServer)
            node->rekey(BlId(node->id().kind, to.id));
        return;
    }
    case kBlAttributeChanged:
    case kBlAttributeDeleted: {
        BlObjAttrChanged change;
        change.deleted = msgType == kBlAttributeDeleted;
        if (!change.read(r))
            return;
        traceObject(trace, change.object);
        BlNode* node = client_->findNode(change.object);
        if (!node)
            return;
        if (change.deleted)
            node->attributeDeleted(change.key);
        else
            node->attributeSet(change.attribute, nullptr);
        return;
    }
    case kBlSetResult:
    case kBlSetResultToo:
    case kBlRemoveResult:
    case kBlRemoveResultToo: {
        BlAttrUpdResult result;
        if (!result.read(r))
            return;
        const bool set = msgType == kBlSetResult || msgType == kBlSetResultToo;
        trace.print(set ? "Got Attribute set %s for key %ld reason %d" : "Got Attribute del %s for key %ld reason %d",
                    result.reason != 0 ? "failed" : "succeeded", static_cast<long>(result.key),
                    static_cast<int>(result.reason));
        if (set)
            client_->ownAttributeSetResult(result.reason, result.key);
        else
            client_->ownAttributeRemoveResult(result.reason, result.key);
        return;
    }
    case kBlContentFailed:
    case kBlContent: {
        BlAttrGotContent content;
        if (!content.read(r))
            return;
        const std::uint16_t kind = content.object.kind;
        if (kind == 0 || kind == kBlLogin || kind == kBlGroup || kind == kBlInternal || kind == kBlForeign)
            return;
        trace.print("Got Response of Attribute content.");
        BlNode* node = client_->findNode(content.object);
        if (!node)
            return;
        // The result inside the record decides between success and failure, not which of the two
        // message types brought it.
        if (content.result == 0) {
            node->contentReceived(content.key, content.attribute, content.reference);
            trace.print("  Response is WDQK_OK");
        } else {
            trace.print("  Response is 0x%x", content.result);
            node->contentFailed(content.result, content.key, content.reference);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace prly
