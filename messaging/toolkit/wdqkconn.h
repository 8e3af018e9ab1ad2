// messaging/toolkit/wdqkconn.h — the client end of a session with the
// messaging server: the protocol objects that carry it (directly or through
// the connection agent) and the connection's state machine, handshake and
// login.
//
// Every operation and every callback of a connection runs on the thread of
// its communication manager: callers on other threads post to it. So the
// connection needs no lock of its own. The manager outlives the connections
// made on it: it owns their sockets and deletes what they hand back.
#pragma once

#include "messaging/toolkit/wdqkmsg.h"
#include "messaging/toolkit/wdqproto.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace prly {

class OzmiDebug;
// The connection's trace category, WDQK_DEBUG.
OzmiDebug& connectionTrace();

// Connection result codes.
enum : std::uint32_t {
    kConnNotLoggedIn = 0x80000001u,
    kConnAuthPassedRefused = 0x80000009u,
    kConnNoChannelListener = 0x8000000Bu,
    kConnUnknownKeySource = 0x80000020u,
    kConnLevelRefused = 0x80000021u,
    kConnChannelCipherFailed = 0x8000001Du,
    kConnVersionRefused = 0x80000010u,
    kAgentNotStarted = 0x80000240u,
    kAgentNoReadyEvent = 0x80000241u,
    kAgentNotReady = 0x80000242u,
    kAgentNoQueue = 0x80000243u,
};

// The connection's code for a transport result.
std::uint32_t transportResultCode(std::int32_t code);

class WdqkConnection;

// Accept codes of a channel vote besides 0 and the negative refusals.
enum : std::int32_t {
    kVoteLater = 1,        // the listener answers later itself
    kVoteRedirect = 35,    // sent back to its creator
    kVoteRedirectAt = 43,  // the same, at the level the listener wants
};

// One open channel: its two ends' ids and encryption (the key material of
// the 40-bit method) and the priority of what is sent on it.
struct WdqkTransCnl : EncChannel {
    std::uint32_t id = 0;
    std::uint8_t priority = kDefaultPriority;
};

// What the listeners of an incoming channel are asked; they vote with answer().
struct ChannelRequest {
    std::uint32_t chId = 0;
    WdqkId creator;
    std::uint32_t svcType = 0, prType = 0;
    std::uint32_t version = 0;   // in: asked; out: granted
    std::uint16_t level = 0;     // in: offered; out: wanted
    OzmiOpaque data;
    OzmiOpaque reply;
    WdqkLoginInfo creatorLogin;
    bool flag = false;
    OzmiOpaque secondData;
    bool includeOwnLogin = false;
    std::uint8_t priority = kDefaultPriority;   // in: asked; out: wanted

    void answer(std::int32_t code)
    {
        answered = true;
        acceptCode = code;
    }
    bool answered = false;
    std::int32_t acceptCode = 0;
};

// What an accepted or created channel is reported with.
struct ChannelReport {
    std::uint32_t chId = 0;
    std::uint32_t svcType = 0, prType = 0, version = 0;
    OzmiOpaque data;
    WdqkLoginInfo login;   // the other end's
    bool flag = false;
    OzmiOpaque secondData;
    std::uint16_t level = 0, negotiated = 0;
    std::uint8_t priority = kDefaultPriority;
};

// A message sent to this login, its sender as the server names it.
struct SendToReport {
    std::uint32_t reqId = 0;
    WdqkId sender;
    std::uint32_t svcType = 0, prType = 0, version = 0;
    std::uint16_t msgType = 0;
    OzmiOpaque data;
    std::uint32_t reason = 0;   // a denial's
};

// What a connection talks through.
class WdqkProtocol : public OzmiObject {
public:
    explicit WdqkProtocol(WdqkConnection* owner) : owner_(owner) {}
    virtual const OzmiRcString& serverHost() const = 0;
    virtual bool isAgent() const = 0;
    virtual std::uint32_t resolve(const OzmiRcString& host) = 0;
    virtual std::uint32_t connect(std::uint32_t address, const ExrmProxyData& proxy) = 0;
    virtual void send(const WdqkMsg& message, std::uint8_t priority) = 0;
    virtual void closeGracefully() = 0;
    virtual void closeTransport() = 0;
    virtual void close() = 0;
    // 1, 2, ...; after all ones 1 again.
    std::uint32_t nextChannelId();

protected:
    WdqkConnection* owner_;
    std::uint32_t channelCounter_ = 0;
};

// The direct path: the framing protocol over TCP, through a SOCKS or HTTPS
// proxy or the HTTP tunnel when the proxy settings ask for one.
class WdqProtocolWrapper final : public WdqkProtocol, public WdqTransportListener {
public:
    WdqProtocolWrapper(WdqkConnection* owner, const OzmiRcString& serverHost, ExrmCommMngr& manager);
    ~WdqProtocolWrapper() override;
    const OzmiRcString& serverHost() const override { return host_; }
    bool isAgent() const override { return false; }
    std::uint32_t resolve(const OzmiRcString& host) override;
    std::uint32_t connect(std::uint32_t address, const ExrmProxyData& proxy) override;
    void send(const WdqkMsg& message, std::uint8_t priority) override;
    void closeGracefully() override {}
    void closeTransport() override;
    void close() override;
    WdqProtocol& transport() { return *transport_; }

    void transportConnected() override;
    void transportResolved(const std::vector<std::uint32_t>& addresses) override;
    void transportResolveFailed(std::int32_t code) override;
    void transportConnectFailed(std::int32_t code) override;
    void transportLost(std::int32_t code) override;
    void transportFrame(std::uint32_t length, const std::uint8_t* bytes) override;

private:
    OzmiRcString host_;
    ExrmProxyData proxy_;
    std::unique_ptr<WdqProtocol> transport_;
};

class AgentLink;

// The agent path: a local program makes the server connection; messages go
// to it and come back through shared-memory queues, and reach the
// connection on the manager's thread with its 500 ms dispatch.
class AgentProtocolWrapper final : public WdqkProtocol, public ExrmDispatchable {
public:
    static constexpr int kReadyWaitMs = 10000;

    AgentProtocolWrapper(WdqkConnection* owner, ExrmCommMngr& manager, const OzmiRcString& serverHost,
                         std::uint16_t serverPort, const OzmiRcString& proxyHost, std::uint16_t proxyPort,
                         bool browserSettings, const OzmiRcString& proxyUser, const OzmiRcString& proxyPassword,
                         const OzmiRcString& agentName);
    ~AgentProtocolWrapper() override;
    const OzmiRcString& serverHost() const override { return host_; }
    bool isAgent() const override { return true; }
    std::uint32_t resolve(const OzmiRcString& host) override;
    std::uint32_t connect(std::uint32_t address, const ExrmProxyData& proxy) override;
    void send(const WdqkMsg& message, std::uint8_t priority) override;
    void closeGracefully() override;
    void closeTransport() override;
    void close() override;
    void dispatch() override;

    AgentLink* link() const { return link_.get(); }
    // The registry key that names the agent program.
    static std::string registryKey(const OzmiRcString& agentName);

private:
    std::uint32_t startAgent(const std::string& linkName, const OzmiRcString& agentName);
    void queue(std::uint32_t kind, const OzmiOpaque& data = OzmiOpaque());

    ExrmCommMngr& manager_;
    OzmiRcString host_;
    std::unique_ptr<AgentLink> link_;
    bool registered_ = false;
};

enum class ConnectionState : std::uint32_t {
    Idle = 0,
    ResolvingProxy = 1,
    ResolvingServer = 2,
    Connecting = 3,
    Handshaking = 4,
    LoggingIn = 5,
    ContinuingLogin = 6,
    LoggedIn = 7,
    LoggingOut = 8,
};

class WdqkConnection : public OzmiLongEntry {
public:
    explicit WdqkConnection(ExrmCommMngr& manager);
    ~WdqkConnection() override;
    WdqkConnection(const WdqkConnection&) = delete;
    WdqkConnection& operator=(const WdqkConnection&) = delete;

    std::uint32_t loginByPassword(const OzmiRcString& serverHost, std::uint16_t loginType,
                                  const OzmiRcString& loginName, const OzmiRcString& password,
                                  std::uint32_t handshakeFlag, const UserStatus& status, const ExrmProxyData& proxy,
                                  const OzmiRcString& community);
    std::uint32_t loginByToken(const OzmiRcString& serverHost, std::uint16_t loginType, const OzmiRcString& loginName,
                               const OzmiRcString& token, std::uint32_t handshakeFlag, const UserStatus& status,
                               const ExrmProxyData& proxy, const OzmiRcString& community);
    virtual std::uint32_t loginWithAuthInfo(const OzmiRcString& serverHost, std::uint16_t loginType,
                                            const OzmiRcString& loginName, const WdqkAuthInfo& auth,
                                            std::uint32_t handshakeFlag, const UserStatus& status,
                                            const ExrmProxyData& proxy, const OzmiRcString& community);
    void logout(std::uint32_t reason);
    virtual void destroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data);

    // Channels and the session's own settings; each needs the session
    // logged in (else kConnNotLoggedIn) unless said otherwise.
    std::int32_t createChannel(std::uint32_t& chId, const WdqkId& target, std::uint32_t svcType,
                               std::uint32_t prType, std::uint32_t version, std::uint16_t level,
                               const OzmiOpaque& data, std::uint32_t keySource = 0,
                               const OzmiOpaque& secondData = OzmiOpaque(), const WdqkLoginInfo* include = nullptr,
                               std::uint8_t priority = kDefaultPriority);
    std::int32_t acceptChannel(std::uint32_t chId, std::uint32_t svcType, std::uint32_t prType, std::uint32_t version,
                               std::uint16_t& level, const OzmiOpaque& reply, std::uint32_t keySource = 0,
                               const OzmiOpaque& secondData = OzmiOpaque(), const WdqkLoginInfo* include = nullptr,
                               std::uint8_t priority = kDefaultPriority);
    std::int32_t redirectChannel(std::uint32_t chId, const WdqkId& target, const OzmiOpaque& data, bool continues);
    std::int32_t sendOnChannel(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data, bool encrypt);
    std::int32_t multiSendOnChannels(const std::vector<std::uint32_t>& chIds, std::uint16_t msgType,
                                     const OzmiOpaque& data, bool encrypt);
    std::int32_t sendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t svcType, std::uint32_t prType,
                        std::uint32_t version, std::uint16_t msgType, const OzmiOpaque& data);
    std::int32_t denySendTo(std::uint32_t reqId, const WdqkId& target, std::uint32_t reason);
    std::int32_t multicast(const std::vector<OzmiRcString>& recipients, std::uint16_t msgType,
                           const OzmiOpaque& data);
    // The own status changes when the server answers.
    std::int32_t setStatus(const UserStatus& status);
    std::int32_t setPrivacyMode(std::uint16_t mode);
    std::int32_t setPrivacyList(const WdqkPrivacyList& list);
    std::int32_t requestVisibility(const WdqkUserList& users);
    std::int32_t cancelVisibility(const WdqkUserList& users);
    // Also needs login type bits 0x1000 and 0x800.
    std::int32_t setUserName(const OzmiRcString& name);
    std::int32_t senseService(std::uint32_t svcType);
    std::int32_t queryCommunities();
    // In any state; nothing for an unknown channel, one with a level already,
    // or level 0.
    std::int32_t requestChannelEncryption(std::uint32_t chId, std::uint16_t level);
    // A copy of the channel's record; false when there is none.
    bool channelInfo(std::uint32_t chId, std::uint16_t& level, bool& strict, std::uint8_t& priority) const;
    std::size_t channelCount() const { return channels_.size(); }

    bool isLoggedIn() const { return state_ == ConnectionState::LoggedIn; }
    bool isLoggedInOrLoggingIn() const
    {
        return state_ == ConnectionState::LoggedIn || state_ == ConnectionState::LoggingIn;
    }
    bool isConnecting() const { return state_ == ConnectionState::Connecting; }
    ConnectionState state() const { return state_; }
    std::uint32_t nextRequestId();
    void setRequestCounter(std::uint32_t value) { requestCounter_ = value; }

    // One complete wire message from the protocol object; false for a bad
    // header or a type the connection does not know.
    virtual bool processMessage(std::uint32_t length, const std::uint8_t* bytes);
    void sendMessage(WdqkMsg& message, std::uint8_t priority);

    // The session's own login, status and privacy, as copies: the event
    // thread of the services asks for them while the connection's thread
    // may be changing them.
    WdqkLoginInfo ownLogin() const
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        return ownLogin_;
    }
    UserStatus ownStatus() const
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        return ownStatus_;
    }
    WdqkPrivacy ownPrivacy() const
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        return ownPrivacy_;
    }
    std::uint32_t serverVersion() const { return serverVersion_; }
    std::uint32_t serverSeenAddress() const { return serverSeenAddress_; }
    const OzmiRcString& serverHost() const { return serverHost_; }
    const WdqkAuthInfo& authentication() const { return auth_; }
    const WdqkSecurityKey& sessionKey() const { return sessionKey_; }
    std::uint32_t tokenLifetime() const { return tokenLifetime_; }
    const OzmiOpaque& serverToken() const { return serverToken_; }
    const OzmiRcString& extraLoginText() const { return extraLoginText_; }
    WdqkProtocol* protocol() const { return protocol_.get(); }
    ExrmCommMngr& manager() const { return manager_; }
    // The fast reconnect's cache is filled (for the tests).
    bool hasReconnectCache() const { return !cachedLoginId_.isEmpty(); }
    // For the tests: the time a fast reconnect counts from.
    void setDisconnectTime(std::uint32_t seconds) { disconnectTime_ = seconds; }
    std::uint32_t masterId() const { return key(); }
    // The code of the last failed connect attempt (0: none yet).
    std::uint32_t lastConnectFailure() const { return lastConnectFailure_; }

    // Callbacks of the protocol object, on the manager's thread.
    void onResolved(const std::vector<std::uint32_t>& addresses);
    void onResolveFailed(std::uint32_t code);
    void onConnectFailed(std::uint32_t code);
    void onConnectionBroken(std::uint32_t code);
    void sendHandshake();

protected:
    // The events; a reason of 0 is none.
    virtual void onLoggedIn() {}
    virtual void onLoggedOut(std::uint32_t reason) { (void)reason; }
    // The session messages of channels, sends and session settings; every
    // such type counts as known.
    virtual void handleSessionMessage(WdqkMsg& message);
    virtual void handleDestroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data);
    virtual void sendLogin();

    // The session events, on the manager's thread.
    virtual void onMyStatusChanged(const UserStatus&) {}
    virtual void onMyPrivacyModeChanged(std::uint16_t) {}
    virtual void onMyPrivacyChanged(const WdqkPrivacy&) {}
    virtual void onPrivacyUsersAdded(const WdqkUserList&) {}
    virtual void onPrivacyUsersDropped(const WdqkUserList&) {}
    virtual void onPrivacyUsersKept(const WdqkUserList&) {}
    virtual void onPrivacyDenied(std::uint32_t) {}
    virtual void onMyUserNameChanged(const OzmiRcString&) {}
    virtual void onUserNameDenied(std::uint32_t) {}
    virtual void onChannelAccepted(const ChannelReport&) {}
    virtual void onChannelDestroyed(std::uint32_t, std::uint32_t, const OzmiOpaque&) {}
    virtual void onChannelCreated(const ChannelReport&) {}
    virtual void onChannelEncrypted(std::uint32_t, std::uint16_t) {}
    // No answer leaves the channel refused with kConnNoChannelListener.
    virtual void onChannelRequested(ChannelRequest&) {}
    virtual void onSendTo(const SendToReport&) {}
    virtual void onSendToDenied(const SendToReport&) {}
    virtual void onServiceSensed(std::uint32_t) {}
    virtual void onCommunities(const std::vector<OzmiRcString>&) {}
    virtual void onAdminMessage(const OzmiRcString&) {}
    virtual void onChannelMessage(std::uint32_t, std::uint16_t, const OzmiOpaque&, bool) {}
    virtual void onMulticast(const WdqkLoginInfo&, std::uint16_t, const OzmiOpaque&) {}

    // A session over a transport made elsewhere (a loopback peer), taken as
    // logged in with that login.
    void adoptSession(std::unique_ptr<WdqkProtocol> protocol, const WdqkLoginInfo& own);

private:
    void connect(std::uint16_t loginType, const OzmiRcString& serverHost, const ExrmProxyData& proxy,
                 const OzmiRcString& community);
    void startResolving();
    void connectNext(std::uint32_t address);
    std::unique_ptr<WdqkProtocol> makeProtocol();
    void retire(std::unique_ptr<WdqkProtocol> protocol);
    void reset(std::uint32_t reason);
    void handleHandshakeAck(WdqkMsg& message);
    void handleLoginAck(WdqkMsg& message);
    void handleAuthPassed(WdqkMsg& message);
    bool fastReconnectBlock(HandshakeBody& handshake);

    // Logs the session out: DESTROY_CHANNEL on the master channel.
    void endSession(std::uint32_t reason, const OzmiOpaque& data);
    // The channel layer (wdqkchan.cpp).
    WdqkTransCnl* channel(std::uint32_t chId) const;
    std::unique_ptr<WdqkTransCnl> takeChannel(std::uint32_t chId);
    bool requireLoggedIn() const { return state_ == ConnectionState::LoggedIn; }
    bool canInclude(const WdqkLoginInfo* include) const;
    void channelFailed(std::uint32_t chId, std::uint32_t code);
    void sendPrivacyChange(const WdqkPrivacyList& list, const WdqkUserList* added, const WdqkUserList* removed);
    void handleCreateChannel(WdqkMsg& message);
    void handleAcceptChannel(WdqkMsg& message);
    void handleChannelData(WdqkMsg& message);
    void handleMultiChannelData(WdqkMsg& message);
    void handleEncryptChannelRequest(WdqkMsg& message);
    void handleEncryptChannelResponse(WdqkMsg& message);
    void handleSendTo(WdqkMsg& message);
    void handleSendToDenied(WdqkMsg& message);
    void handleMulticast(WdqkMsg& message);
    void handlePrivacyList(WdqkMsg& message);
    void handleSettings(WdqkMsg& message);

    std::map<std::uint32_t, std::unique_ptr<WdqkTransCnl>> channels_;
    WdqkUserList lastPrivacyUsers_;

    ExrmCommMngr& manager_;
    std::uint16_t keepId_ = 0;
    std::unique_ptr<WdqkProtocol> protocol_;
    OzmiRcString loginName_;
    std::uint32_t clientAddressOverride_ = 0;
    OzmiOpaque clientHostOverride_;
    std::uint32_t localAddress_ = 0xFFFFFFFFu;
    OzmiOpaque localHostName_;
    WdqkAuthInfo auth_;
    ConnectionState state_ = ConnectionState::Idle;
    std::uint32_t homeServerRedirect_ = 0;
    OzmiRcString serverHost_;
    std::uint32_t serverVersion_ = 0;
    ExrmProxyData proxy_;
    std::uint32_t currentAddress_ = 0xFFFFFFFFu;
    std::uint32_t serverSeenAddress_ = 0xFFFFFFFFu;
    std::deque<std::uint32_t> addressQueue_;
    std::uint32_t requestCounter_ = 0;
    OzmiRcString cachedLoginName_, cachedCommunity_, cachedPassword_, cachedLoginId_;
    std::uint32_t disconnectTime_ = 0;
    WdqkSecurityKey sessionKey_;
    OzmiOpaque serverToken_;
    std::uint32_t tokenLifetime_ = 0;
    OzmiRcString password_;
    // Written on the connection's thread under ownLock_, which the getters take.
    mutable std::mutex ownLock_;
    WdqkLoginInfo ownLogin_;
    std::uint32_t handshakeFlag_ = 0;
    UserStatus ownStatus_;
    WdqkPrivacy ownPrivacy_;
    OzmiRcString extraLoginText_;
    OzmiRcString agentName_;
    std::uint32_t lastConnectFailure_ = 0;

public:
    // The sub-key of the agent's registry entry (empty in this system).
    void setAgentName(const OzmiRcString& name) { agentName_ = name; }
    // The address HANDSHAKE gives for this client (network order); 0 lets
    // the connection give the local host's.
    void setClientAddressOverride(std::uint32_t networkAddress) { clientAddressOverride_ = networkAddress; }
};

// What a connection listener hears of the session; every operation empty
// unless overridden. The three reserved ones are never called.
class PLYNBaseListener {
public:
    virtual void onLoggedIn() {}
    virtual void onLoggedOut(std::uint32_t) {}
    virtual void onMyStatusChanged(const UserStatus&) {}
    virtual void onMyPrivacyModeChanged(std::uint16_t) {}
    virtual void onMyPrivacyChanged(const WdqkPrivacy&) {}
    virtual void reserved5() {}
    virtual void reserved6() {}
    virtual void reserved7() {}
    virtual void onPrivacyUsersKept(const WdqkUserList&) {}
    virtual void onPrivacyUsersAdded(const WdqkUserList&) {}
    virtual void onPrivacyUsersDropped(const WdqkUserList&) {}
    virtual void onPrivacyDenied(std::uint32_t) {}
    virtual void onMyUserNameChanged(const OzmiRcString&) {}
    virtual void onUserNameDenied(std::uint32_t) {}
    virtual void onServiceSensed(std::uint32_t) {}
    virtual void onCommunities(const std::vector<OzmiRcString>&) {}
    virtual void onAdminMessage(const OzmiRcString&) {}
    virtual void onMulticast(const WdqkLoginInfo&, std::uint16_t, const OzmiOpaque&) {}
    virtual void onSendTo(const SendToReport&) {}
    virtual void onSendToDenied(const SendToReport&) {}

protected:
    ~PLYNBaseListener() = default;
};

class PLYNChannelListener {
public:
    virtual void onChannelAccepted(const ChannelReport&) {}
    virtual void onChannelDestroyed(std::uint32_t, std::uint32_t, const OzmiOpaque&) {}
    virtual void onChannelCreated(const ChannelReport&) {}
    virtual void onChannelRequested(ChannelRequest&) {}
    virtual void onChannelMessage(std::uint32_t, std::uint16_t, const OzmiOpaque&, bool) {}

protected:
    ~PLYNChannelListener() = default;
};

// Listeners in the order added (one added twice is called twice). Removing
// one while an event is delivered neither calls it afterwards nor skips
// another; one added then is reached in the same delivery.
template <class Listener>
class PLYNListenerList {
public:
    void add(Listener* listener)
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        entries_.push_back(listener);
    }
    void remove(Listener* listener)
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& e : entries_)
            if (e == listener) {
                e = nullptr;
                break;
            }
        compact();
    }
    std::size_t count() const
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        std::size_t n = 0;
        for (Listener* e : entries_)
            n += e != nullptr;
        return n;
    }
    // Calls each in turn until one returns true, under the list's lock.
    template <class Call>
    void each(Call call)
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        ++depth_;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i] && call(*entries_[i]))
                break;
        --depth_;
        compact();
    }

private:
    void compact()
    {
        if (depth_ == 0)
            std::erase(entries_, nullptr);
    }
    std::vector<Listener*> entries_;
    int depth_ = 0;
    mutable std::recursive_mutex lock_;
};

// The connection every component registry of the process shares, counted:
// the first instance() makes it, with the communication manager it runs on,
// on the calling thread, which then runs that manager's loop; the release
// that drops the count from 1 deletes both. Called from the registries'
// construction and destruction only, so the count takes no lock. It hands
// its events on to its connection and channel listeners.
class PLYNConnection : public WdqkConnection {
public:
    static PLYNConnection* instance();
    static void release();
    static std::uint32_t references();

    void addConnectionListener(PLYNBaseListener* listener) { connectionListeners_.add(listener); }
    void removeConnectionListener(PLYNBaseListener* listener) { connectionListeners_.remove(listener); }
    void addChannelListener(PLYNChannelListener* listener) { channelListeners_.add(listener); }
    void removeChannelListener(PLYNChannelListener* listener) { channelListeners_.remove(listener); }
    std::size_t connectionListenerCount() const { return connectionListeners_.count(); }
    std::size_t channelListenerCount() const { return channelListeners_.count(); }

protected:
    explicit PLYNConnection(ExrmCommMngr& manager) : WdqkConnection(manager) {}

    void onLoggedIn() override;
    void onLoggedOut(std::uint32_t reason) override;
    void onMyStatusChanged(const UserStatus& status) override;
    void onMyPrivacyModeChanged(std::uint16_t mode) override;
    void onMyPrivacyChanged(const WdqkPrivacy& privacy) override;
    void onPrivacyUsersAdded(const WdqkUserList& users) override;
    void onPrivacyUsersDropped(const WdqkUserList& users) override;
    void onPrivacyUsersKept(const WdqkUserList& users) override;
    void onPrivacyDenied(std::uint32_t reason) override;
    void onMyUserNameChanged(const OzmiRcString& name) override;
    void onUserNameDenied(std::uint32_t reason) override;
    void onChannelAccepted(const ChannelReport& report) override;
    void onChannelDestroyed(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data) override;
    void onChannelCreated(const ChannelReport& report) override;
    void onChannelRequested(ChannelRequest& request) override;
    void onSendTo(const SendToReport& report) override;
    void onSendToDenied(const SendToReport& report) override;
    void onServiceSensed(std::uint32_t svcType) override;
    void onCommunities(const std::vector<OzmiRcString>& communities) override;
    void onAdminMessage(const OzmiRcString& text) override;
    void onChannelMessage(std::uint32_t chId, std::uint16_t msgType, const OzmiOpaque& data, bool encrypted) override;
    void onMulticast(const WdqkLoginInfo& sender, std::uint16_t msgType, const OzmiOpaque& data) override;

private:
    PLYNListenerList<PLYNBaseListener> connectionListeners_;
    PLYNListenerList<PLYNChannelListener> channelListeners_;
};

} // namespace prly
