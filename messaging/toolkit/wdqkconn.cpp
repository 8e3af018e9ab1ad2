// messaging/toolkit/wdqkconn.cpp — the connection: resolving, connecting with
// address fall-back, handshake, login protection, login, fast reconnect,
// logout and the receive dispatcher.

#include "messaging/toolkit/wdqkconn.h"

#include "messaging/toolkit/agentlink.h"
#include "messaging/toolkit/ozmictl.h"
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace prly {

OzmiDebug& connectionTrace()
{
    static OzmiDebug category("WDQK_DEBUG", "WDQK");
    return category;
}

namespace {

OzmiDebug& connTrace() { return connectionTrace(); }

constexpr std::uint32_t kConnAllOnes = 0xFFFFFFFFu;

std::uint32_t connNow() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// Types handled by the channel and session layer; each counts as known.
constexpr std::uint16_t kSessionTypes[] = {
    kMsgCreateChannel, kMsgSendOnChannel, kMsgMultiSendOnChannels, kMsgAcceptChannel, kMsgSendTo,
    kMsgSendToDenied, kMsgSetStatus, kMsgSetPrivacyMode, kMsgSetPrivacyList, kMsgSetPrivacyDenied,
    kMsgSenseService, kMsgAdminMsg, kMsgQueryCommunities, kMsgSetUserName, kMsgSetUserNameDenied,
    kMsgMulticast, kMsgEncryptChannelRequest, kMsgEncryptChannelResponse,
};

struct CodeRange {
    std::int32_t first, last;
    std::uint32_t code;
};
constexpr CodeRange kTransportCodes[] = {
    {0, 0, 0},
    {1, 1, 0x80000001u},
    {2, 4, 0x80000201u},
    {5, 5, 0x80000018u},
    {6, 12, 0x80000204u},
    {31, 31, 0x80000220u},
    {32, 32, 0x8000021Fu},
    {33, 33, 0x8000021Eu},
    {41, 46, 0x80000221u},
};

// Authentication of type 0 (password) or 1 (token): the secret as one NDR string.
WdqkAuthInfo secretAuth(std::uint16_t type, const OzmiRcString& secret)
{
    WdqkAuthInfo auth;
    OzmiNdr data;
    data.putString(secret);
    auth.authData.assignCopy(data.offset(), data.data());
    auth.authType = type;
    return auth;
}

} // namespace

std::uint32_t transportResultCode(std::int32_t code)
{
    for (const CodeRange& r : kTransportCodes)
        if (code >= r.first && code <= r.last)
            return r.code == 0 ? 0u : r.code + static_cast<std::uint32_t>(code - r.first);
    return 0x80000000u;
}

std::uint32_t WdqkProtocol::nextChannelId()
{
    if (++channelCounter_ == 0)
        channelCounter_ = 1;
    return channelCounter_;
}

// --- WdqProtocolWrapper ---

WdqProtocolWrapper::WdqProtocolWrapper(WdqkConnection* owner, const OzmiRcString& serverHost, ExrmCommMngr& manager)
    : WdqkProtocol(owner), host_(serverHost), transport_(std::make_unique<WdqProtocol>(&manager, this))
{
}

WdqProtocolWrapper::~WdqProtocolWrapper() { close(); }

std::uint32_t WdqProtocolWrapper::resolve(const OzmiRcString& host)
{
    return transportResultCode(transport_->resolve(host.c_str()));
}

std::uint32_t WdqProtocolWrapper::connect(std::uint32_t address, const ExrmProxyData& proxy)
{
    proxy_ = proxy;
    const std::uint16_t loginType = owner_ ? owner_->ownLogin().loginType : std::uint16_t(kLoginUserClient);
    const std::uint16_t port =
        OzmiControlUshort("WDQS_PORT", (loginType & kLoginUserClient) ? 1533 : 1516, "Connectivity").value();
    return transportResultCode(transport_->connect(host_.c_str(), address, port, proxy));
}

void WdqProtocolWrapper::send(const WdqkMsg& message, std::uint8_t priority)
{
    if (transport_->connectedNow())
        transport_->send(message.offset(), message.data(), priority);
}

void WdqProtocolWrapper::closeTransport() { transport_->close(); }

void WdqProtocolWrapper::close()
{
    if (!owner_ && host_.isEmpty())
        return;
    closeTransport();
    transport_->shutdown();
    host_ = OzmiRcString();
    proxy_ = ExrmProxyData();
    owner_ = nullptr;
}

void WdqProtocolWrapper::transportConnected()
{
    if (owner_)
        owner_->sendHandshake();
}

void WdqProtocolWrapper::transportResolved(const std::vector<std::uint32_t>& addresses)
{
    if (owner_)
        owner_->onResolved(addresses);
}

void WdqProtocolWrapper::transportResolveFailed(std::int32_t code)
{
    if (owner_)
        owner_->onResolveFailed(transportResultCode(code));
}

void WdqProtocolWrapper::transportConnectFailed(std::int32_t code)
{
    if (owner_)
        owner_->onConnectFailed(transportResultCode(code));
}

void WdqProtocolWrapper::transportLost(std::int32_t code)
{
    if (owner_)
        owner_->onConnectionBroken(transportResultCode(code));
}

void WdqProtocolWrapper::transportFrame(std::uint32_t length, const std::uint8_t* bytes)
{
    if (owner_)
        owner_->processMessage(length, bytes);
}

// --- AgentProtocolWrapper ---

AgentProtocolWrapper::AgentProtocolWrapper(WdqkConnection* owner, ExrmCommMngr& manager,
                                           const OzmiRcString& serverHost, std::uint16_t serverPort,
                                           const OzmiRcString& proxyHost, std::uint16_t proxyPort,
                                           bool browserSettings, const OzmiRcString& proxyUser,
                                           const OzmiRcString& proxyPassword, const OzmiRcString& agentName)
    : WdqkProtocol(owner), manager_(manager), host_(serverHost), link_(std::make_unique<AgentLink>())
{
    const std::string linkName = std::string("@") + serverHost.c_str() + "@" +
                                 (browserSettings ? proxyHost.c_str() : "NULL") + "@";
    const std::uint32_t code = startAgent(linkName, agentName);
    if (code) {
        CommMsg failed;
        failed.kind = kCommConnectFailed;
        failed.value = code;
        link_->arrived(failed);
    } else {
        OzmiNdr parameters;
        for (int twice = 0; twice < 2; ++twice) {
            parameters.putString(serverHost);
            parameters.putShort(serverPort, true);
        }
        parameters.putByte(browserSettings ? 1 : 0);
        if (!browserSettings) {
            parameters.putString(proxyHost);
            parameters.putShort(proxyPort, true);
        }
        parameters.putByte(browserSettings ? 1 : 0);
        if (!browserSettings) {
            parameters.putString(proxyUser);
            parameters.putString(proxyPassword);
        }
        parameters.putShort(0, true);
        queue(kCommOpen, OzmiOpaque(parameters.offset(), parameters.data(), true));
    }
    manager_.registerDispatch(this);
    registered_ = true;
}

AgentProtocolWrapper::~AgentProtocolWrapper() { close(); }

std::string AgentProtocolWrapper::registryKey(const OzmiRcString& agentName)
{
    return std::string("SOFTWARE\\Nerin\\Parleyon Client\\PlynConnAgent\\") + agentName.c_str();
}

std::uint32_t AgentProtocolWrapper::startAgent(const std::string& linkName, const OzmiRcString& agentName)
{
    if (!AgentLink::startReplyQueue())
        return kAgentNoQueue;
    // The agent holds its lock while it runs.
    bool running = true;
    std::uint32_t exist = 0;
    if (plat::namedLockOpen(systemObjectName(kAgentExistPrefix + linkName, "").substr(1), &exist) == 0) {
        const plat::LockWait w = plat::namedLockWait(exist, 0);
        if (w == plat::LockWait::kAcquired || w == plat::LockWait::kAbandoned) {
            running = false;
            plat::namedLockRelease(exist);
        }
        plat::namedLockClose(exist);
    }
    const std::string readyName = systemObjectName(kAgentReadyPrefix + linkName, "");
    if (!running) {
        const auto program = plat::regReadText(plat::HKEY_LOCAL_MACHINE, registryKey(agentName).c_str(), "");
        struct stat info {};
        if (!program || program->empty() || ::stat(program->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return kAgentNotStarted;
        ::sem_unlink(readyName.c_str());   // the mark of an agent that is gone
        // The link name comes from the server's name: an argument of its own, never a command text.
        if (plat::startDetachedProcess({*program, linkName}) != 0)
            return kAgentNotStarted;
    }
    sem_t* ready = ::sem_open(readyName.c_str(), O_CREAT, 0600, 0);
    if (ready == SEM_FAILED)
        return kAgentNoReadyEvent;
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += kReadyWaitMs / 1000;
    int rc = 0;
    while ((rc = ::sem_timedwait(ready, &until)) != 0 && errno == EINTR) {
    }
    if (rc == 0)
        ::sem_post(ready);   // it stays set for the next link
    ::sem_close(ready);
    if (rc != 0)
        return kAgentNotReady;
    if (!link_->open(linkName))
        return kAgentNoQueue;
    queue(kCommRegister);
    return 0;
}

void AgentProtocolWrapper::queue(std::uint32_t kind, const OzmiOpaque& data)
{
    if (!link_)
        return;
    CommMsg message;
    message.kind = kind;
    message.data = data;
    link_->queue(std::move(message));
}

std::uint32_t AgentProtocolWrapper::resolve(const OzmiRcString&)
{
    if (owner_)
        owner_->onResolved({kConnAllOnes});   // the agent resolves
    return 0;
}

std::uint32_t AgentProtocolWrapper::connect(std::uint32_t, const ExrmProxyData&)
{
    queue(kCommConnect);
    return 0;
}

void AgentProtocolWrapper::send(const WdqkMsg& message, std::uint8_t)
{
    OzmiNdr data;
    data.putLong(message.offset(), true);
    data.putBytes(message.data(), message.offset());
    queue(kCommData, OzmiOpaque(data.offset(), data.data(), true));
}

void AgentProtocolWrapper::closeGracefully() { queue(kCommClose); }

void AgentProtocolWrapper::closeTransport()
{
    if (registered_) {
        manager_.unregisterDispatch(this);
        registered_ = false;
    }
    if (!link_)
        return;
    queue(kCommClose);
    std::fprintf(stderr, "DestroyPeer: destroying %lx\n", static_cast<unsigned long>(link_->id()));
    queue(kCommDestroy);
    link_.reset();   // the sender sends what is queued, then the link says it closes
}

void AgentProtocolWrapper::close()
{
    host_ = OzmiRcString();
    owner_ = nullptr;
    closeTransport();
}

void AgentProtocolWrapper::dispatch()
{
    if (!link_)
        return;
    std::deque<CommMsg> incoming = link_->takeIncoming();
    while (!incoming.empty() && owner_) {
        CommMsg message = std::move(incoming.front());
        incoming.pop_front();
        switch (message.kind) {
        case kCommConnected:
            owner_->sendHandshake();
            break;
        case kCommConnectFailed:
            owner_->onConnectFailed(message.value);
            break;
        case kCommClosed:
            // The end of this round: what follows waits for the next.
            if (link_)
                link_->requeue(std::move(incoming));
            incoming.clear();
            owner_->onConnectionBroken(message.value);
            break;
        case kCommIncoming: {
            OzmiNdr records(message.data.length(), message.data.data());
            std::uint32_t length = 0;
            const std::uint8_t* bytes = nullptr;
            while (owner_ && records.remaining() >= 4) {
                const std::uint32_t at = records.offset();
                if (!records.getLong(length, true) || !records.getPointer(length, bytes)) {
                    records.setOffset(at);
                    break;
                }
                owner_->processMessage(length, bytes);
            }
            if (records.remaining())
                connTrace().print("Bad Agent Protocol: remaining %d bytes in message",
                                  static_cast<int>(records.remaining()));
            break;
        }
        default:
            break;   // notices and texts
        }
    }
}

// --- WdqkConnection ---

WdqkConnection::WdqkConnection(ExrmCommMngr& manager) : OzmiLongEntry(0), manager_(manager) {}

WdqkConnection::~WdqkConnection()
{
    logout(0);
    reset(0);
}

std::uint32_t WdqkConnection::nextRequestId()
{
    if (++requestCounter_ == 0)
        requestCounter_ = 1;
    return requestCounter_;
}

std::uint32_t WdqkConnection::loginByPassword(const OzmiRcString& serverHost, std::uint16_t loginType,
                                              const OzmiRcString& loginName, const OzmiRcString& password,
                                              std::uint32_t handshakeFlag, const UserStatus& status,
                                              const ExrmProxyData& proxy, const OzmiRcString& community)
{
    password_ = password;
    return loginWithAuthInfo(serverHost, loginType, loginName, secretAuth(0, password), handshakeFlag, status, proxy,
                             community);
}

std::uint32_t WdqkConnection::loginByToken(const OzmiRcString& serverHost, std::uint16_t loginType,
                                           const OzmiRcString& loginName, const OzmiRcString& token,
                                           std::uint32_t handshakeFlag, const UserStatus& status,
                                           const ExrmProxyData& proxy, const OzmiRcString& community)
{
    password_ = OzmiRcString();
    return loginWithAuthInfo(serverHost, loginType, loginName, secretAuth(1, token), handshakeFlag, status, proxy,
                             community);
}

std::uint32_t WdqkConnection::loginWithAuthInfo(const OzmiRcString& serverHost, std::uint16_t loginType,
                                                const OzmiRcString& loginName, const WdqkAuthInfo& auth,
                                                std::uint32_t handshakeFlag, const UserStatus& status,
                                                const ExrmProxyData& proxy, const OzmiRcString& community)
{
    localAddress_ = localAddress();
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    if (char* dot = std::strchr(name, '.'))
        *dot = '\0';
    localHostName_.assignCopy(static_cast<std::uint32_t>(std::strlen(name)), name);
    if (!(loginType & kLoginUserClient))
        return kConnNotLoggedIn;
    loginName_ = loginName;
    auth_ = auth;
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        ownStatus_ = status;
    }
    handshakeFlag_ = handshakeFlag;
    connect(loginType, serverHost, proxy, community);
    return 0;
}

void WdqkConnection::connect(std::uint16_t loginType, const OzmiRcString& serverHost, const ExrmProxyData& proxy,
                             const OzmiRcString& community)
{
    connTrace().print("Trying to connect (tcp-wise) to server=%s", serverHost.c_str());
    reset(0);
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        ownLogin_.loginType = loginType;
        ownLogin_.community = community;
    }
    serverHost_ = serverHost;
    proxy_ = proxy;
    state_ = ConnectionState::Connecting;
    protocol_ = makeProtocol();
    startResolving();
}

std::unique_ptr<WdqkProtocol> WdqkConnection::makeProtocol()
{
    if (proxy_.kind == kProxyTunnel || proxy_.kind == kProxyBrowser) {
        const bool browser = proxy_.kind == kProxyBrowser;
        const std::uint16_t serverPort =
            proxy_.serverPort ? proxy_.serverPortHost()
                              : OzmiControlUshort("WDQS_PORT", (ownLogin_.loginType & kLoginUserClient) ? 1533 : 1516,
                                                  "Connectivity")
                                    .value();
        const std::uint16_t proxyPort = proxy_.proxyPortHost();
        const bool proxyIsServer = proxy_.proxyHost == serverHost_ && proxyPort == serverPort;
        const OzmiRcString proxyName = browser || proxyIsServer ? OzmiRcString() : proxy_.proxyHost;
        connTrace().print("Constructing agent protocol: serverName=%s, serverPort=%d, proxyName=%s,  proxyPort=%d "
                          ",useIeBrowserSetting %sSET.",
                          serverHost_.c_str(), serverPort, proxyName.c_str(), proxyPort, browser ? "" : "NOT ");
        return std::make_unique<AgentProtocolWrapper>(this, manager_, serverHost_, serverPort, proxyName, proxyPort,
                                                      browser, proxy_.user, proxy_.password, agentName_);
    }
    return std::make_unique<WdqProtocolWrapper>(this, serverHost_, manager_);
}

void WdqkConnection::retire(std::unique_ptr<WdqkProtocol> protocol)
{
    if (!protocol)
        return;
    protocol->close();
    // It may be inside one of its own callbacks: it goes once the loop is back.
    manager_.post([gone = protocol.release()] { delete gone; });
}

void WdqkConnection::startResolving()
{
    if (!protocol_)
        return;
    std::uint32_t code = 0;
    if (!protocol_->isAgent() && proxy_.kind != kProxyNone) {
        state_ = ConnectionState::ResolvingProxy;
        code = protocol_->resolve(proxy_.proxyHost);
    } else {
        state_ = ConnectionState::ResolvingServer;
        code = protocol_->resolve(serverHost_);
    }
    if (code)
        onResolveFailed(code);
}

void WdqkConnection::onResolved(const std::vector<std::uint32_t>& addresses)
{
    if (state_ == ConnectionState::ResolvingProxy) {
        state_ = ConnectionState::ResolvingServer;
        if (!addresses.empty())
            proxy_.proxyAddress = addresses.front();
        const bool socks = proxy_.kind == kProxySocks4 || proxy_.kind == kProxySocks5;
        if ((!socks || proxy_.resolveMode != 0) && proxy_.kind != kProxyHttps && proxy_.kind != kProxyTunnel) {
            if (const std::uint32_t code = protocol_->resolve(serverHost_))
                onResolveFailed(code);
            return;
        }
        onResolved({kConnAllOnes});   // the proxy resolves the server's name
        return;
    }
    if (state_ != ConnectionState::ResolvingServer)
        return;
    for (std::uint32_t a : addresses)
        addressQueue_.push_back(a);
    if (addressQueue_.empty()) {
        onResolveFailed(transportResultCode(kTcpNoRecovery));
        return;
    }
    const std::uint32_t first = addressQueue_.front();
    addressQueue_.pop_front();
    connectNext(first);
}

void WdqkConnection::connectNext(std::uint32_t address)
{
    currentAddress_ = address;
    state_ = ConnectionState::Connecting;
    if (const std::uint32_t code = protocol_->connect(address, proxy_))
        onConnectFailed(code);
}

void WdqkConnection::onResolveFailed(std::uint32_t code)
{
    if (state_ == ConnectionState::ResolvingProxy) {
        handleDestroyChannel(masterId(), code, OzmiOpaque());
        return;
    }
    const bool socks = proxy_.kind == kProxySocks4 || proxy_.kind == kProxySocks5;
    if (socks && proxy_.resolveMode == 2) {
        connectNext(kConnAllOnes);
        return;
    }
    handleDestroyChannel(masterId(), code, OzmiOpaque());
}

void WdqkConnection::onConnectFailed(std::uint32_t code)
{
    lastConnectFailure_ = code;
    if (protocol_ && protocol_->isAgent() && proxy_.kind == kProxyTunnel) {
        retire(std::move(protocol_));
        protocol_ = std::make_unique<WdqProtocolWrapper>(this, serverHost_, manager_);
        startResolving();
        return;
    }
    if (!addressQueue_.empty()) {
        retire(std::move(protocol_));
        protocol_ = std::make_unique<WdqProtocolWrapper>(this, serverHost_, manager_);
        const std::uint32_t next = addressQueue_.front();
        addressQueue_.pop_front();
        connectNext(next);
        return;
    }
    handleDestroyChannel(masterId(), code, OzmiOpaque());
}

void WdqkConnection::onConnectionBroken(std::uint32_t code)
{
    if (state_ == ConnectionState::Connecting)
        onConnectFailed(code);
    else
        handleDestroyChannel(masterId(), code, OzmiOpaque());
}

bool WdqkConnection::fastReconnectBlock(HandshakeBody& handshake)
{
    const bool usable = loginName_ == cachedLoginName_ && ownLogin_.community == cachedCommunity_ &&
                        password_ == cachedPassword_ && !password_.isEmpty() && sessionKey_.size() != 0 &&
                        serverToken_.length() != 0 && !cachedLoginId_.isEmpty() && tokenLifetime_ != 0 &&
                        static_cast<std::uint64_t>(connNow()) < std::uint64_t(disconnectTime_) + tokenLifetime_;
    if (!usable)
        return false;
    OzmiOpaque token;
    if (EncMngr::instance().decryptWithKey(sessionKey_, serverToken_, token, 1) != kEncOk)
        return false;
    OzmiNdr plain;
    plain.putLong(connNow(), true);
    plain.putBytes(token.data(), token.length());
    plain.putString(cachedLoginId_);
    OzmiOpaque block;
    if (EncMngr::instance().encryptWithKey(sessionKey_, OzmiOpaque(plain.offset(), plain.data(), true), block, 1) !=
        kEncOk)
        return false;
    handshake.hasToken = true;
    handshake.loginId = cachedLoginId_;
    handshake.token = block;
    return true;
}

void WdqkConnection::sendHandshake()
{
    state_ = ConnectionState::Handshaking;
    connTrace().print("WDQK_CONNECTED (tcp-wise). Sending HANDSHAKE message. eType=%x, serverName=%s",
                      ownLogin_.loginType, protocol_ ? protocol_->serverHost().c_str() : "");
    HandshakeBody body;
    body.loginType = ownLogin_.loginType;
    body.clientAddress = clientAddressOverride_ ? clientAddressOverride_ : htonl(localAddress_);
    body.hostName = clientHostOverride_.length() ? clientHostOverride_ : localHostName_;
    body.loginFlag = static_cast<std::uint8_t>(handshakeFlag_ ? 1 : 0);
    body.status = ownStatus_;
    fastReconnectBlock(body);
    // Used once at most: a second reconnect never carries the block.
    cachedLoginName_ = cachedCommunity_ = cachedPassword_ = cachedLoginId_ = OzmiRcString();
    serverToken_ = OzmiOpaque();
    WdqkMsgHandshake message(0, body);
    sendMessage(message, 0);
}

void WdqkConnection::handleHandshakeAck(WdqkMsg& message)
{
    // An answer to no handshake of ours would skip steps of the login.
    if (state_ != ConnectionState::Handshaking)
        return;
    message.toBody();
    std::uint16_t major = 0, minor = 0;
    std::uint32_t seen = 0;
    if (!message.getShort(major, true) || !message.getShort(minor, true) || !message.getLong(seen, false))
        return;
    serverSeenAddress_ = seen;
    if (major != 30 || minor < 24) {
        handleDestroyChannel(masterId(), kConnVersionRefused, OzmiOpaque());
        return;
    }
    const bool secret = auth_.authType == 0 || auth_.authType == 1;
    if (secret && minor <= 25) {
        // The time-keyed 40-bit key is guessable and a token would go in the
        // clear: a server claiming 24 or 25 is refused unless allowed.
        const bool allowed = OzmiControlInt("WDQK_ALLOW_TIME_KEYED_LOGIN", 0, "Config").value() != 0;
        if (!allowed) {
            connTrace().print("Server version 30.%u refused: its login protection is weak", minor);
            handleDestroyChannel(masterId(), kConnVersionRefused, OzmiOpaque());
            return;
        }
        connTrace().print("Warning: server version 30.%u, the login is protected by a time-keyed 40-bit key", minor);
    }
    serverVersion_ = 0x1E0000u + minor;
    connTrace().print("Got HANDSHAKE_ACK message. major=%x, minor=%x, ip=%x", major, minor, seen);
    if (secret) {
        OzmiNdr data(auth_.authData.length(), auth_.authData.data());
        OzmiRcString s;
        data.getString(s);
        if (minor > 25) {
            std::uint32_t serverValue = 0;
            OzmiOpaque serverKey;
            if (!message.getLong(serverValue, true) || !serverKey.unmarshal(message))
                return;   // no LOGIN: the state stays Handshaking
            ProtectedLogin protectedLogin;
            if (protectLogin(serverValue, s, auth_.authType == 1, serverKey, protectedLogin) != kEncOk)
                return;
            auth_.authData = protectedLogin.authData;
            auth_.authType = protectedLogin.authType;
            sessionKey_ = protectedLogin.sessionKey;
        } else if (auth_.authType == 0) {
            ProtectedLogin protectedLogin;
            protectOldLogin(s, std::time(nullptr), protectedLogin);
            auth_.authData = protectedLogin.authData;
            auth_.authType = protectedLogin.authType;
        }
    }
    sendLogin();
    state_ = ConnectionState::LoggingIn;
}

void WdqkConnection::sendLogin()
{
    if (state_ == ConnectionState::ContinuingLogin)
        return;
    connTrace().print("Sending LOGIN message. type=%x, serverName=%s, loginName=%s, authType=%x", ownLogin_.loginType,
                      serverHost_.c_str(), loginName_.c_str(), auth_.authType);
    LoginBody body;
    body.loginType = ownLogin_.loginType;
    body.loginName = loginName_;
    body.auth = auth_;
    body.community = ownLogin_.community;
    WdqkMsgLogin message(masterId(), body);
    sendMessage(message, 0);
}

void WdqkConnection::handleAuthPassed(WdqkMsg& message)
{
    if (state_ != ConnectionState::LoggingIn)
        return;
    if (!(ownLogin_.loginType & kLoginUserClient)) {
        handleDestroyChannel(masterId(), kConnAuthPassedRefused, OzmiOpaque());
        return;
    }
    message.toBody();
    OzmiRcString home;
    if (!message.getString(home))
        return;
    serverHost_ = home;
    connTrace().print("Got AUTH_PASSED message. homeServerHostName=%.100s", home.c_str());
    if (homeServerRedirect_) {
        loginWithAuthInfo(serverHost_, ownLogin_.loginType, loginName_, auth_, handshakeFlag_, ownStatus_, proxy_,
                          ownLogin_.community);
        return;
    }
    connTrace().print("Sending LOGIN_CONTINUE message.");
    state_ = ConnectionState::ContinuingLogin;
    WdqkMsgLoginCont next(masterId(), EmptyBody{});
    sendMessage(next, 0);
}

void WdqkConnection::handleLoginAck(WdqkMsg& message)
{
    if (state_ != ConnectionState::LoggingIn && state_ != ConnectionState::ContinuingLogin)
        return;   // no login of ours is waiting for it
    LoginAckBody body;
    if (!WdqkMsgLoginAck::read(message, body))
        return;
    cachedLoginName_ = loginName_;
    cachedCommunity_ = ownLogin_.community;
    cachedLoginId_ = body.login.loginId;
    cachedPassword_ = password_;
    password_ = OzmiRcString();
    extraLoginText_ = body.optionalText;
    serverToken_ = body.token;
    tokenLifetime_ = body.tokenLifetime;
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        ownLogin_ = body.login;
        ownPrivacy_.type = body.privacy.type;
        ownPrivacy_.list = body.privacy.list;
        ownPrivacy_.second = body.privacy.second;
        ownStatus_ = body.status;
    }
    state_ = ConnectionState::LoggedIn;
    connTrace().print("Got LOGIN_ACK message. eId=%s, uId=%s, status=%x, privMode=%x", ownLogin_.loginId.c_str(),
                      ownLogin_.userId.c_str(), ownStatus_.type, ownPrivacy_.type);
    onLoggedIn();
}

void WdqkConnection::logout(std::uint32_t reason) { destroyChannel(masterId(), reason, OzmiOpaque()); }

void WdqkConnection::endSession(std::uint32_t reason, const OzmiOpaque& data)
{
    const std::uint32_t chId = masterId();
    connTrace().print("Sending DESTROY_CHANNEL message. chId=%x, reason=%x", chId, reason);
    if (state_ == ConnectionState::LoggedIn) {
        state_ = ConnectionState::LoggingOut;
        DestroyChannelBody body;
        body.reason = reason;
        body.data = data;
        WdqkMsgDestroyCnl message(chId, body);
        sendMessage(message, 15);
    }
    if (protocol_)
        protocol_->closeGracefully();
}

void WdqkConnection::handleDestroyChannel(std::uint32_t chId, std::uint32_t reason, const OzmiOpaque& data)
{
    connTrace().print("Got DESTROY_CHANNEL message. chId=%x, reason=%x, data(len)=%d", chId, reason,
                      static_cast<int>(data.length()));
    if (chId == masterId()) {
        reset(reason);
        return;
    }
    if (takeChannel(chId))
        onChannelDestroyed(chId, reason, data);
}

void WdqkConnection::reset(std::uint32_t reason)
{
    const ConnectionState before = state_;
    retire(std::move(protocol_));
    state_ = ConnectionState::Idle;
    {
        std::lock_guard<std::mutex> hold(ownLock_);
        ownLogin_ = WdqkLoginInfo();
        ownPrivacy_ = WdqkPrivacy();
    }
    channels_.clear();
    lastPrivacyUsers_ = WdqkUserList();
    addressQueue_.clear();
    if (before == ConnectionState::Idle)
        return;
    if (keepId_ == 0)
        setKey(0);
    disconnectTime_ = connNow();
    onLoggedOut(before == ConnectionState::LoggingOut ? 0 : reason);
}

void WdqkConnection::sendMessage(WdqkMsg& message, std::uint8_t priority)
{
    if (!protocol_ || priority > 15)
        return;
    if (message.chId() == 0)
        message.setChannelId(masterId());
    if (message.type() == kMsgHandshake) {
        std::uint32_t master = 0;
        if (message.bodyLong(master) && master == 0)
            message.setBodyLong(masterId());
    }
    protocol_->send(message, priority);
}

namespace {

struct SharedConnection {
    std::unique_ptr<ExrmCommMngr> manager;
    std::unique_ptr<PLYNConnection> connection;
    std::uint32_t references = 0;
};
SharedConnection gShared;

} // namespace

PLYNConnection* PLYNConnection::instance()
{
    if (gShared.references++ == 0) {
        struct Made : PLYNConnection {
            explicit Made(ExrmCommMngr& m) : PLYNConnection(m) {}
        };
        gShared.manager = std::make_unique<ExrmCommMngr>();
        gShared.connection = std::make_unique<Made>(*gShared.manager);
    }
    return gShared.connection.get();
}

void PLYNConnection::release()
{
    if (gShared.references == 0)
        return;
    if (--gShared.references == 0) {
        gShared.connection.reset();   // logs out and resets first
        gShared.manager.reset();
    }
}

std::uint32_t PLYNConnection::references() { return gShared.references; }

bool WdqkConnection::processMessage(std::uint32_t length, const std::uint8_t* bytes)
{
    WdqkMsg message(length, bytes);
    if (!message.valid()) {
        connTrace().print("Got message with bad header: len=%d", static_cast<int>(length));
        return false;
    }
    connTrace().print("Got message: len=%d, type=%d", static_cast<int>(length), message.type());
    switch (message.type()) {
    case kMsgHandshakeAck:
        handleHandshakeAck(message);
        return true;
    case kMsgLoginAck:
        handleLoginAck(message);
        return true;
    case kMsgAuthPassed:
        handleAuthPassed(message);
        return true;
    case kMsgDestroyChannel: {
        DestroyChannelBody body;
        if (WdqkMsgDestroyCnl::read(message, body))
            handleDestroyChannel(message.chId(), body.reason, body.data);
        return true;
    }
    case 14:
    case 15:
        return true;
    default:
        break;
    }
    for (std::uint16_t type : kSessionTypes)
        if (type == message.type()) {
            handleSessionMessage(message);
            return true;
        }
    connTrace().print("Got message with unknown type %x. Ignored..", message.type());
    return false;
}

} // namespace prly
