// messaging/services/awareness/blclient.h — the buddy-list client: one node
// per watched user, group or server with the attributes last reported, one
// session per watch list, the subscribe and unsubscribe decisions, and the
// buddy-list channel that turns what the server sends into reports.
//
// A session is named by a handle, an id in the client's table of live
// sessions, never by its address: a handle of a session that went finds
// nothing. The client's work runs on the connection's thread; making and
// deleting sessions may come from others, so the client is locked.
#pragma once

#include "messaging/services/awareness/blproto.h"
#include "messaging/services/channels/wdqkcnl.h"
#include "messaging/toolkit/ozmictl.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace prly {

class BlClient;
class BlGroup;
class BlNode;

class BlSession {
public:
    enum Kind : std::uint32_t { GroupInternal = 0, WatchList = 1 };
    BlSession(BlClient& client, Kind kind);
    virtual ~BlSession();
    BlSession(const BlSession&) = delete;
    BlSession& operator=(const BlSession&) = delete;

    // 1 when the node was in the session already.
    int add(BlNode* node);
    void remove(BlNode* node);
    void start();
    void stop();
    void subscribe(BlNode* node);
    void subscribeAll();
    void unsubscribe(BlNode* node);
    void unsubscribeAll();
    void markInactive() { active_ = false; }
    // Nodes and session forget each other, nothing sent or released.
    void detachAll();

    Kind kind() const { return kind_; }
    bool active() const { return active_; }
    std::uint32_t handle() const { return handle_; }
    const std::vector<BlNode*>& nodes() const { return nodes_; }

private:
    void reportState(BlNode* node);
    BlClient& client_;
    Kind kind_;
    std::vector<BlNode*> nodes_;
    bool active_ = false;
    std::uint32_t handle_;
};

class BlNode {
public:
    BlNode(BlClient& client, const BlId& id);   // enters the client's table
    virtual ~BlNode();
    BlNode(const BlNode&) = delete;
    BlNode& operator=(const BlNode&) = delete;

    const BlId& id() const { return id_; }
    std::vector<BlSession*>& sessions() { return sessions_; }
    // Another session that watches it is active: the server sends its updates.
    bool known() const;
    virtual void unlink();
    // Deletes the node when nothing holds it any more.
    virtual void release();
    virtual void attributeSet(const OzmiAttributeEx&, BlSession*) {}
    virtual void contentReceived(std::uint32_t, const OzmiAttributeEx&, std::uint32_t) {}
    virtual void contentFailed(std::uint32_t, std::uint32_t, std::uint32_t) {}
    virtual void attributeDeleted(std::uint32_t) {}
    // Re-keyed under another id (the server's id change).
    void rekey(const BlId& id);

protected:
    BlClient& client_;
    BlId id_;
    std::vector<BlSession*> sessions_;
    bool linked_ = false;
};

// A node with attributes: a server, and the base of a user.
class BlObj : public BlNode {
public:
    using BlNode::BlNode;
    void release() override;
    void attributeSet(const OzmiAttributeEx& attribute, BlSession* session) override;
    void contentReceived(std::uint32_t key, const OzmiAttributeEx& content, std::uint32_t reference) override;
    void contentFailed(std::uint32_t result, std::uint32_t key, std::uint32_t reference) override;
    void attributeDeleted(std::uint32_t key) override;
    const std::map<std::uint32_t, OzmiAttributeEx>& attributes() const { return attributes_; }

protected:
    // Each watching watch-list session with an empty group text, and for a
    // user each session of its groups with the group's id text.
    template <class Report>
    void reportAll(Report report);
    std::map<std::uint32_t, OzmiAttributeEx> attributes_;
};

class BlUser : public BlObj {
public:
    using BlObj::BlObj;
    void release() override;
    void userOnline(const UserStatus& status, const OzmiRcString& groupId);
    void userOffline();
    void reportStatus(BlSession* session, const OzmiRcString& groupId);
    std::vector<BlGroup*>& groups() { return groups_; }
    UserStatus status;
    bool online = false;

private:
    std::vector<BlGroup*> groups_;
};

class BlGroup : public BlNode {
public:
    BlGroup(BlClient& client, const BlId& id);
    ~BlGroup() override;
    void unlink() override;
    void release() override;
    void clearMembers(bool deleteOrphans);
    void memberUpdate(const BlUserMsg& record);
    std::vector<BlUser*>& members() { return members_; }

private:
    std::vector<BlUser*> members_;
    std::unique_ptr<BlSession> internal_;
};

class BlChannel;

class BlClient {
public:
    explicit BlClient(const BlId& own);
    virtual ~BlClient();
    BlClient(const BlClient&) = delete;
    BlClient& operator=(const BlClient&) = delete;

    virtual void addItem(std::uint16_t kind, const OzmiRcString& idText, const OzmiRcString& community,
                         BlSession* session);
    void addUserOrGroup(const OzmiRcString& idText, const OzmiRcString& community, BlSession* session, bool group)
    {
        addItem(group ? kBlGroup : kBlUser, idText, community, session);
    }
    virtual void removeItem(std::uint16_t kind, const OzmiRcString& idText, const OzmiRcString& community,
                            BlSession* session);

    // Reports for the watching sessions, and the answers to own requests.
    virtual void reportUserStatus(const BlId&, const OzmiRcString&, const UserStatus&, BlSession*, bool) {}
    virtual void reportNamedUserStatus(const BlId&, const OzmiRcString&, const OzmiRcString&, const UserStatus&,
                                       BlSession*, bool)
    {
    }
    virtual void channelReset() {}
    virtual void reportAttributeChanged(const BlId&, const OzmiAttributeEx&, const OzmiRcString&, BlSession*) {}
    virtual void reportAttributeRemoved(const BlId&, std::uint32_t, const OzmiRcString&, BlSession*) {}
    virtual void reportAttributeContent(const BlId&, std::uint32_t, const OzmiAttributeEx&, const OzmiRcString&,
                                        std::uint32_t, BlSession*)
    {
    }
    virtual void reportAttributeContentFailed(const BlId&, std::uint32_t, std::uint32_t, const OzmiRcString&,
                                              std::uint32_t, BlSession*)
    {
    }
    virtual void ownAttributeSetResult(std::uint32_t, std::uint32_t) {}
    virtual void ownAttributeRemoveResult(std::uint32_t, std::uint32_t) {}
    // The server asks for an own attribute's content; result 0: attribute holds it.
    virtual void getOwnAttributeContent(std::uint32_t, OzmiAttributeEx&, std::uint32_t&) {}

    virtual std::int32_t open(WdqkCnlMgr& manager);
    virtual void close(std::uint32_t reason);
    virtual void channelOpened(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version);
    virtual void channelClosed(std::uint32_t reason, const OzmiOpaque& data);
    virtual bool attributesSupported() const { return channel_ != nullptr; }
    virtual void reset(std::uint32_t reason);

    bool isOwnSession(const BlSession* session) const;
    // The live session of a handle, or null.
    BlSession* session(std::uint32_t handle) const;
    void startSession(BlSession* session);
    void stopSession(BlSession* session);
    void deleteSession(BlSession* session);
    void stopAllSessions();
    std::size_t sessionCount() const { return sessions_.size(); }
    void sendOwnAttribute(std::uint32_t key, const OzmiOpaque& value);
    void sendRemoveOwnAttribute(std::uint32_t key);
    void sendAttributeFilter(const std::vector<std::uint32_t>& keys);
    void sendContentRequest(const BlId& id, std::uint32_t key, std::uint32_t reference);
    BlNode* findNode(const BlId& id) const;
    std::size_t nodeCount() const { return nodes_.size(); }

    BlChannel* channel() const { return channel_; }
    const BlId& ownId() const { return own_; }
    std::uint32_t inlineLimit() const { return inlineLimit_; }
    void setInlineLimit(std::uint32_t limit) { inlineLimit_ = limit; }
    const OzmiRcString& serverCommunity() const { return serverCommunity_; }
    const OzmiRcString& serverId() const { return serverId_; }
    std::recursive_mutex& lock() { return lock_; }

    OzmiDebug channelTrace{"Bl_CHANNEL"};
    OzmiDebug clientTrace{"BLClient"};
    OzmiDebug nodeTrace{"BL_Node"};

private:
    friend class BlSession;
    friend class BlNode;
    friend class BlChannel;
    void send(std::uint16_t type, const OzmiNdr& body);

    mutable std::recursive_mutex lock_;
    BlChannel* channel_ = nullptr;
    std::multimap<std::string, BlNode*> nodes_;   // by id text
    OzmiRcString serverCommunity_, serverId_;
    std::uint32_t inlineLimit_ = 0;
    std::map<std::uint32_t, BlSession*> sessions_;   // by handle
    std::uint32_t nextHandle_ = 1;
    BlId own_;
};

// The channel of the buddy-list service; what arrives goes to the client.
class BlChannel : public WdqkChannel {
public:
    BlChannel(WdqkCnlMgr* manager, BlClient* client);
    void created(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version) override;
    void received(std::uint16_t msgType, const OzmiOpaque& data) override;
    int destroyed(std::uint32_t reason, const OzmiOpaque& data) override;
    std::int32_t sendMessage(std::uint16_t msgType, const OzmiNdr& message);
    void userUpdate(const BlUserMsg& record);

private:
    BlClient* client_;
};

} // namespace prly
