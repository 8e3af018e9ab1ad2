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
#include <memory>
#include <string>

namespace prly {

// Connection result codes.
enum : std::uint32_t {
    kConnNotLoggedIn = 0x80000001u,
    kConnAuthPassedRefused = 0x80000009u,
    kConnNoChannelListener = 0x8000000Bu,
    kConnVersionRefused = 0x80000010u,
    kAgentNotStarted = 0x80000240u,
    kAgentNoReadyEvent = 0x80000241u,
    kAgentNotReady = 0x80000242u,
    kAgentNoQueue = 0x80000243u,
};

// The connection's code for a transport result.
std::uint32_t transportResultCode(std::int32_t code);

class WdqkConnection;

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

    const WdqkLoginInfo& ownLogin() const { return ownLogin_; }
    const UserStatus& ownStatus() const { return ownStatus_; }
    const WdqkPrivacy& ownPrivacy() const { return ownPrivacy_; }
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
    virtual void handleSessionMessage(WdqkMsg& message) { (void)message; }
    virtual void handleDestroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data);
    virtual void sendLogin();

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
};

// The connection every component registry of the process shares, counted:
// the first instance() makes it, with the communication manager it runs on,
// on the calling thread, which then runs that manager's loop; the release
// that drops the count from 1 deletes both. Called from the registries'
// construction and destruction only, so the count takes no lock.
class PLYNConnection : public WdqkConnection {
public:
    static PLYNConnection* instance();
    static void release();
    static std::uint32_t references();

protected:
    explicit PLYNConnection(ExrmCommMngr& manager) : WdqkConnection(manager) {}
};

} // namespace prly
