// messaging/agent/qanconnagent.cpp — the connection agent: makes the
// messaging server connections of the clients that ask it, through the
// shared-memory queues of the agent link.
//
//   qanconnagent LINKNAME
//
// One agent serves one link name ("@server@proxy@"): it holds the lock of
// that name while it runs, owns the queue the clients write to, and marks
// itself ready. Each client link gets a connection of its own, directly or
// through the proxy the client named (CONNECT); with the system's settings
// it follows https_proxy or all_proxy (http://, socks4://, socks4a://,
// socks5://, socks5h://) and no_proxy, as other Linux programs do. It ends a
// few seconds after its last link closed.

#include "messaging/agent/systemproxy.h"
#include "messaging/toolkit/agentlink.h"
#include "messaging/toolkit/wdqkconn.h"
#include "platform/commandline.h"
#include "platform/namedlock.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace prly;

namespace {

constexpr auto kIdleEnd = std::chrono::seconds(3);
constexpr auto kFirstLinkWait = std::chrono::seconds(15);

struct Parameters {
    std::string serverHost;
    std::uint16_t serverPort = 0;
    bool browser = false;
    std::string proxyHost;
    std::uint16_t proxyPort = 0;
    std::string user, password;
};

bool readParameters(const OzmiOpaque& data, Parameters& p)
{
    OzmiNdr r(data.length(), data.data());
    OzmiRcString host, again, proxy, user, password;
    std::uint16_t port = 0, portAgain = 0;
    std::uint8_t browser = 0, browserAgain = 0;
    if (!r.getString(host) || !r.getShort(port, true) || !r.getString(again) || !r.getShort(portAgain, true) ||
        !r.getByte(browser))
        return false;
    if (!browser && (!r.getString(proxy) || !r.getShort(p.proxyPort, true)))
        return false;
    if (!r.getByte(browserAgain))
        return false;
    if (!browserAgain && (!r.getString(user) || !r.getString(password)))
        return false;
    p.serverHost = host.c_str();
    p.serverPort = port;
    p.browser = browser != 0;
    p.proxyHost = proxy.c_str();
    p.user = user.c_str();
    p.password = password.c_str();
    return !p.serverHost.empty();
}

class Agent;

// One client link: its connection to the server.
class Peer final : public WdqTransportListener {
public:
    Peer(Agent& agent, std::uint32_t linkId, std::string replyTo) : agent_(agent), linkId_(linkId), replyTo_(std::move(replyTo)) {}
    Parameters parameters;
    void connect(ExrmCommMngr& manager);
    void send(const OzmiOpaque& data);
    void close()
    {
        if (transport_)
            transport_->close();
    }
    const std::string& replyTo() const { return replyTo_; }

    void transportConnected() override { reply(kCommConnected, 0); }
    void transportResolved(const std::vector<std::uint32_t>& addresses) override;
    void transportResolveFailed(std::int32_t code) override { reply(kCommConnectFailed, transportResultCode(code)); }
    void transportConnectFailed(std::int32_t code) override { reply(kCommConnectFailed, transportResultCode(code)); }
    void transportLost(std::int32_t code) override { reply(kCommClosed, transportResultCode(code)); }
    void transportFrame(std::uint32_t length, const std::uint8_t* bytes) override;

private:
    void reply(std::uint32_t kind, std::uint32_t value, const OzmiOpaque& data = OzmiOpaque());
    Agent& agent_;
    std::uint32_t linkId_;
    std::string replyTo_;
    ExrmProxyData proxy_;
    bool resolvingProxy_ = false;
    std::unique_ptr<WdqProtocol> transport_;
};

class Agent {
public:
    explicit Agent(ExrmCommMngr& manager) : manager_(manager) {}
    void handle(CommMsg& message);
    bool idleLongEnough() const
    {
        const auto now = std::chrono::steady_clock::now();
        return peers_.empty() && now - lastActivity_ > (everLinked_ ? std::chrono::steady_clock::duration(kIdleEnd)
                                                                     : std::chrono::steady_clock::duration(kFirstLinkWait));
    }
    void reply(const std::string& replyTo, const CommMsg& message)
    {
        auto& producer = producers_[replyTo];
        if (!producer) {
            producer = std::make_unique<SharedMemoryProducer>();
            if (!producer->open(replyTo)) {
                producers_.erase(replyTo);
                return;
            }
        }
        producer->send(message);
    }

private:
    ExrmCommMngr& manager_;
    std::map<std::uint32_t, std::unique_ptr<Peer>> peers_;
    std::map<std::string, std::unique_ptr<SharedMemoryProducer>> producers_;
    std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
    bool everLinked_ = false;
};

void Peer::reply(std::uint32_t kind, std::uint32_t value, const OzmiOpaque& data)
{
    CommMsg message;
    message.linkId = linkId_;
    message.kind = kind;
    message.value = value;
    message.data = data;
    agent_.reply(replyTo_, message);
}

void Peer::connect(ExrmCommMngr& manager)
{
    if (parameters.browser)
        proxy_ = systemProxy(parameters.serverHost, parameters.serverPort);
    else if (!parameters.proxyHost.empty())
        proxy_ = ExrmProxyData::http(parameters.proxyHost.c_str(), parameters.proxyPort, parameters.serverPort, true,
                                     parameters.user.c_str(), parameters.password.c_str());
    else
        proxy_ = ExrmProxyData::none(parameters.serverPort);
    transport_ = std::make_unique<WdqProtocol>(&manager, this);
    resolvingProxy_ = proxy_.kind != kProxyNone;
    const std::int32_t code = transport_->resolve(resolvingProxy_ ? proxy_.proxyHost.c_str() : parameters.serverHost);
    if (code)
        transportResolveFailed(code);
}

void Peer::transportResolved(const std::vector<std::uint32_t>& addresses)
{
    std::uint32_t server = addresses.empty() ? 0xFFFFFFFFu : addresses.front();
    if (resolvingProxy_) {
        resolvingProxy_ = false;
        proxy_.proxyAddress = server;
        server = 0xFFFFFFFFu;   // the proxy resolves the server's name
        if ((proxy_.kind == kProxySocks4 || proxy_.kind == kProxySocks5) && proxy_.resolveMode != 0) {
            const std::int32_t code = transport_->resolve(parameters.serverHost);
            if (code)
                transportResolveFailed(code);
            return;
        }
    }
    const std::int32_t code = transport_->connect(parameters.serverHost, server, parameters.serverPort, proxy_);
    if (code && transport_->socket())
        transportConnectFailed(code);
}

void Peer::send(const OzmiOpaque& data)
{
    OzmiNdr r(data.length(), data.data());
    std::uint32_t length = 0;
    const std::uint8_t* bytes = nullptr;
    if (transport_ && r.getLong(length, true) && r.getPointer(length, bytes))
        transport_->send(length, bytes, 0);
}

void Peer::transportFrame(std::uint32_t length, const std::uint8_t* bytes)
{
    OzmiNdr data;
    data.putLong(length, true);
    data.putBytes(bytes, length);
    reply(kCommIncoming, 0, OzmiOpaque(data.offset(), data.data(), true));
}

void Agent::handle(CommMsg& message)
{
    lastActivity_ = std::chrono::steady_clock::now();
    const std::string replyTo = message.replyTo;
    switch (message.kind) {
    case kCommRegister:
        everLinked_ = true;
        return;
    case kCommLinkClosing:
        for (auto it = peers_.begin(); it != peers_.end();)
            it = it->second->replyTo() == replyTo ? peers_.erase(it) : std::next(it);
        producers_.erase(replyTo);
        return;
    case kCommOpen: {
        auto peer = std::make_unique<Peer>(*this, message.linkId, replyTo);
        if (!readParameters(message.data, peer->parameters)) {
            CommMsg failed;
            failed.linkId = message.linkId;
            failed.kind = kCommConnectFailed;
            failed.value = kAgentNoQueue;
            reply(replyTo, failed);
            return;
        }
        everLinked_ = true;
        peers_[message.linkId] = std::move(peer);
        return;
    }
    default:
        break;
    }
    const auto found = peers_.find(message.linkId);
    if (found == peers_.end() || found->second->replyTo() != replyTo)
        return;   // a link this agent does not serve
    Peer& peer = *found->second;
    switch (message.kind) {
    case kCommConnect:
        peer.connect(manager_);
        break;
    case kCommData:
        peer.send(message.data);
        break;
    case kCommClose:
        peer.close();
        break;
    case kCommDestroy:
        // Not inside its own callbacks: this runs from posted work.
        peers_.erase(found);
        break;
    default:
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The messenger starts it with the name of its link; a word that begins
    // with - is no such name, and is answered at once rather than served.
    const char* usage = "usage: qanconnagent LINKNAME\n"
                        "The messenger's connection agent, started by the messenger for the link of that name.\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "qanconnagent", usage, 2))
        return *code;
    if (argc != 2 || !*argv[1]) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string linkName = argv[1];
    std::uint32_t exist = 0;
    if (plat::namedLockOpen(systemObjectName(kAgentExistPrefix + linkName, "").substr(1), &exist) != 0)
        return 1;
    const plat::LockWait held = plat::namedLockWait(exist, 0);
    if (held != plat::LockWait::kAcquired && held != plat::LockWait::kAbandoned)
        return 0;   // an agent of this name runs already
    const std::string queueName = kAgentQueuePrefix + linkName;
    // No agent of this name runs: a queue left behind is a dead one's.
    ::shm_unlink(systemObjectName(queueName, "").c_str());
    ExrmCommMngr manager;
    Agent agent(manager);
    SharedMemoryConsumer queue(queueName);
    if (!queue.start([&manager, &agent](CommMsg& message) {
            manager.post([&agent, message = std::move(message)]() mutable { agent.handle(message); });
        }))
        return 1;
    const std::string readyName = systemObjectName(kAgentReadyPrefix + linkName, "");
    sem_t* ready = ::sem_open(readyName.c_str(), O_CREAT, 0600, 0);
    if (ready == SEM_FAILED)
        return 1;
    ::sem_post(ready);
    while (!agent.idleLongEnough())
        manager.pump(500);
    // Not ready any more before the lock goes.
    ::sem_unlink(readyName.c_str());
    ::sem_close(ready);
    plat::namedLockRelease(exist);
    plat::namedLockClose(exist);
    return 0;
}
