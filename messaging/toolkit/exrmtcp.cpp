// messaging/toolkit/exrmtcp.cpp — pooled buffers, the proxy record and the
// non-blocking TCP socket.

#include "messaging/toolkit/exrmtcp.h"

#include "messaging/toolkit/exrmproxy.h"
#include "messaging/toolkit/ozmictl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace prly {

namespace {

OzmiDebug& tcpTrace()
{
    static OzmiDebug category("EXRM_DEBUG", "EXRM");
    return category;
}

OzmiDebug& tcpKernelTrace()
{
    static OzmiDebug category("EXRM_KERNEL", "EXRM");
    return category;
}

OzmiDebug& tcpIoTrace()
{
    static OzmiDebug category("EXRM_MESSAGES", "EXRM");
    return category;
}

constexpr std::uint32_t kInBufferPoolSlots = 3072;

// The thread's free buffers, freed when the thread ends.
struct BufferPool {
    std::vector<std::uint8_t*> free;
    ~BufferPool()
    {
        for (std::uint8_t* b : free)
            delete[] b;
    }
};
thread_local BufferPool tPool;

} // namespace

std::uint8_t* takePooledBuffer()
{
    if (!tPool.free.empty()) {
        std::uint8_t* b = tPool.free.back();
        tPool.free.pop_back();
        return b;
    }
    return new (std::nothrow) std::uint8_t[kExrmBufferSize];
}

void returnPooledBuffer(std::uint8_t* buffer)
{
    if (!buffer)
        return;
    if (tPool.free.size() < kInBufferPoolSlots)
        tPool.free.push_back(buffer);
    else
        delete[] buffer;
}

std::uint32_t pooledBufferCount() { return static_cast<std::uint32_t>(tPool.free.size()); }

// --- ExrmInBuffer ---

ExrmInBuffer::~ExrmInBuffer() { release(); }

void ExrmInBuffer::release()
{
    if (pooled_)
        returnPooledBuffer(data_);
    else
        delete[] data_;
    data_ = nullptr;
    capacity_ = used_ = 0;
    pooled_ = false;
}

std::uint8_t* ExrmInBuffer::writePoint()
{
    if (!data_) {
        data_ = takePooledBuffer();
        if (!data_)
            return nullptr;
        capacity_ = kExrmBufferSize;
        pooled_ = true;
    }
    return data_ + used_;
}

void ExrmInBuffer::added(std::uint32_t n) { used_ = std::min(capacity_, used_ + n); }

void ExrmInBuffer::consume(std::uint32_t n)
{
    if (n >= used_) {
        release();
        return;
    }
    std::memmove(data_, data_ + n, used_ - n);
    used_ -= n;
    if (!pooled_ && used_ <= kExrmBufferSize) {
        // A large frame's buffer is done with: back to a pooled one.
        std::uint8_t* small = takePooledBuffer();
        if (small) {
            std::memcpy(small, data_, used_);
            delete[] data_;
            data_ = small;
            capacity_ = kExrmBufferSize;
            pooled_ = true;
        }
    }
}

bool ExrmInBuffer::growTo(std::uint32_t n)
{
    if (n <= capacity_)
        return true;
    auto* bigger = new (std::nothrow) std::uint8_t[n];
    if (!bigger)
        return false;
    if (used_)
        std::memcpy(bigger, data_, used_);
    const std::uint32_t used = used_;
    release();
    data_ = bigger;
    capacity_ = n;
    used_ = used;
    pooled_ = false;
    return true;
}

// --- ExrmOutBuf ---

ExrmOutBuf::~ExrmOutBuf()
{
    while (head_) {
        Segment* next = head_->next;
        returnPooledBuffer(head_->ring);
        delete head_;
        head_ = next;
    }
}

void ExrmOutBuf::append(const void* bytes, std::uint32_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        if (!tail_ || tail_->used == kExrmBufferSize) {
            auto* s = new Segment;
            s->ring = takePooledBuffer();
            if (!s->ring)
                throw std::bad_alloc();
            if (tail_)
                tail_->next = s;
            else
                head_ = s;
            tail_ = s;
        }
        // From the write point to the ring's end, or, once wrapped, up to the start.
        const std::uint32_t at = (tail_->start + tail_->used) % kExrmBufferSize;
        const std::uint32_t room = at >= tail_->start ? kExrmBufferSize - at : tail_->start - at;
        const std::uint32_t take = std::min(room, n);
        std::memcpy(tail_->ring + at, p, take);
        tail_->used += take;
        size_ += take;
        p += take;
        n -= take;
    }
}

std::uint32_t ExrmOutBuf::chunk(const std::uint8_t*& data) const
{
    if (!head_ || head_->used == 0) {
        data = nullptr;
        return 0;
    }
    data = head_->ring + head_->start;
    return std::min(head_->used, kExrmBufferSize - head_->start);
}

void ExrmOutBuf::consume(std::uint32_t n)
{
    while (n > 0 && head_) {
        const std::uint32_t take = std::min(n, head_->used);
        head_->start = (head_->start + take) % kExrmBufferSize;
        head_->used -= take;
        size_ -= take;
        n -= take;
        if (head_->used == 0) {
            if (head_ == tail_) {
                head_->start = 0;   // the last one stays, emptied
                break;
            }
            Segment* next = head_->next;
            returnPooledBuffer(head_->ring);
            delete head_;
            head_ = next;
        }
    }
}

std::uint32_t ExrmOutBuf::segments() const
{
    std::uint32_t n = 0;
    for (Segment* s = head_; s; s = s->next)
        ++n;
    return n;
}

std::vector<std::uint8_t> ExrmOutBuf::drain()
{
    std::vector<std::uint8_t> out;
    out.reserve(size_);
    const std::uint8_t* p = nullptr;
    for (std::uint32_t n; (n = chunk(p)) > 0;) {
        out.insert(out.end(), p, p + n);
        consume(n);
    }
    return out;
}

// --- ExrmProxyData ---

void ExrmProxyData::setKind(std::uint32_t k)
{
    kind = k;
    timeout = k == kProxyHttps ? 10 : 60;
    if (k != kProxySocks4 && k != kProxySocks5)
        resolveMode = 1;
}

ExrmProxyData ExrmProxyData::none(std::uint16_t port, bool browserSettings)
{
    ExrmProxyData d;
    d.setKind(browserSettings ? kProxyBrowser : kProxyNone);
    d.serverPort = browserSettings ? port : htons(port);
    return d;
}

ExrmProxyData ExrmProxyData::socks4(const OzmiRcString& host, std::uint16_t port, const OzmiRcString& user,
                                    std::uint16_t serverPort, std::uint32_t resolveMode)
{
    ExrmProxyData d;
    d.setKind(kProxySocks4);
    d.proxyHost = host;
    d.proxyPort = htons(port);
    d.proxyAddress = dottedAddress(host.c_str());
    d.user = user;
    d.serverPort = htons(serverPort);
    d.resolveMode = resolveMode;
    return d;
}

ExrmProxyData ExrmProxyData::socks5(const OzmiRcString& host, std::uint16_t port, std::uint16_t option,
                                    const OzmiRcString& user, const OzmiRcString& password,
                                    std::uint32_t resolveMode, std::uint16_t serverPort)
{
    ExrmProxyData d;
    d.setKind(kProxySocks5);
    d.proxyHost = host;
    d.proxyPort = htons(port);
    d.proxyAddress = dottedAddress(host.c_str());
    d.socks5Option = option;
    d.user = user;
    d.password = password;
    d.resolveMode = resolveMode;
    d.serverPort = htons(serverPort);
    return d;
}

ExrmProxyData ExrmProxyData::http(const OzmiRcString& host, std::uint16_t port, std::uint16_t serverPort,
                                  bool connect, const OzmiRcString& user, const OzmiRcString& password)
{
    ExrmProxyData d;
    d.setKind(connect ? kProxyHttps : kProxyTunnel);
    d.proxyHost = host;
    d.proxyPort = htons(port);
    d.proxyAddress = dottedAddress(host.c_str());
    d.serverPort = serverPort;
    d.user = user;
    d.password = password;
    return d;
}

std::uint16_t ExrmProxyData::proxyPortHost() const { return ntohs(proxyPort); }

std::uint16_t ExrmProxyData::serverPortHost() const
{
    return kind <= kProxySocks5 ? ntohs(serverPort) : serverPort;
}

std::uint32_t dottedAddress(const char* text)
{
    in_addr a{};
    if (!text || ::inet_pton(AF_INET, text, &a) != 1)
        return 0xFFFFFFFFu;
    return a.s_addr;
}

std::string dottedText(std::uint32_t networkAddress)
{
    in_addr a{};
    a.s_addr = networkAddress;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// --- ExrmTcp ---

ExrmTcp* ExrmTcp::create(ExrmCommMngr& manager, ExrmTcpHandler* owner, bool blocking)
{
    auto* socket = new ExrmTcp(manager, owner, blocking);
    manager.registerSocket(socket);
    return socket;
}

ExrmTcp::ExrmTcp(ExrmCommMngr& manager, ExrmTcpHandler* owner, bool blocking)
    : ExrmSocket(manager), owner_(owner)
{
    blocking_ = blocking;
    handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle_ < 0) {
        transportCode(errno, kTcpNoBuffers);
        state_ = kClosed;
        return;
    }
    const int flags = ::fcntl(handle_, F_GETFL, 0);
    if (::fcntl(handle_, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0)
        tcpKernelTrace().print(blocking ? "Make blocking (%d) failed (%d)" : "Make non blocking (%d) failed (%d)",
                            handle_, errno);
    const int on = 1;
    ::setsockopt(handle_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

ExrmTcp::~ExrmTcp() = default;

ExrmTcpHandler* ExrmTcp::handler() const
{
    if (negotiator_)
        return negotiator_.get();
    return owner_;
}

std::int32_t ExrmTcp::resolve(const std::string& host)
{
    if (state_ != kCreated)
        return kTcpBadDescriptor;
    const std::uint32_t dotted = dottedAddress(host.c_str());
    if (dotted != 0xFFFFFFFFu || host == "255.255.255.255") {
        if (owner_)
            owner_->lookupDone({dotted});
        return kTcpOk;
    }
    tcpTrace().print("Calling gethostbyname(%s)", host.c_str());
    state_ = kResolving;
    lookupTask_ = manager_.startLookup(*this, host);
    tcpTrace().print("WSAAsyncGetHostByName assigned handle %lu", static_cast<unsigned long>(lookupTask_));
    return kTcpOk;
}

void ExrmTcp::lookupDone(std::uint64_t task, std::int32_t code, const std::vector<std::uint32_t>& addresses)
{
    if (task != lookupTask_ || state_ != kResolving)
        return;   // cancelled
    lookupTask_ = 0;
    state_ = kCreated;
    if (!owner_)
        return;
    if (code != 0)
        owner_->lookupFailed(code);
    else
        owner_->lookupDone(addresses);
}

std::int32_t ExrmTcp::connect(const std::string& host, std::uint32_t address, std::uint16_t port,
                              const ExrmProxyData& proxy)
{
    if (state_ != kCreated || handle_ < 0)
        return kTcpBadDescriptor;
    keepAlive_ = proxy.timeout;
    std::uint32_t target = address;
    std::uint16_t targetPort = port;
    if (proxy.kind != kProxyNone) {
        if (proxy.proxyAddress == 0xFFFFFFFFu)
            return kTcpBadDescriptor;
        if (address == 0xFFFFFFFFu) {
            const bool socks = proxy.kind == kProxySocks4 || proxy.kind == kProxySocks5;
            if ((socks && proxy.resolveMode == 1) || (!socks && proxy.kind != kProxyHttps && proxy.kind != kProxyTunnel))
                return kTcpBadDescriptor;
        }
        target = proxy.proxyAddress;
        targetPort = proxy.proxyPortHost();
        const std::uint16_t serverPort = proxy.serverPort != 0 ? proxy.serverPort
                                         : proxy.kind <= kProxySocks5 ? htons(port)
                                                                      : port;
        switch (proxy.kind) {
        case kProxySocks4:
            negotiator_ = std::make_unique<ExrmSocks4Proxy>(address, serverPort, proxy, host);
            break;
        case kProxySocks5:
            negotiator_ = std::make_unique<ExrmSocks5Proxy>(address, serverPort, proxy, host);
            break;
        case kProxyHttps:
            negotiator_ = std::make_unique<ExrmHttpsProxy>(address, serverPort, proxy, host);
            break;
        default:
            break;
        }
        if (negotiator_)
            negotiator_->attach(this);
    } else {
        if (address == 0xFFFFFFFFu)
            return kTcpBadDescriptor;
        if (proxy.serverPort != 0)
            targetPort = ntohs(proxy.serverPort);
    }
    state_ = kConnecting;
    peerName_ = host.empty() ? dottedText(address) : host;
    tcpTrace().print("Connect: calling (%d)", handle_);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = target;
    peer.sin_port = htons(targetPort);
    if (::connect(handle_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        tcpTrace().print("Connect: synchronously established");
        manager_.select(*this, kNotifyRead | kNotifyClose);
        connectDone();
        return kTcpOk;
    }
    if (errno == EINPROGRESS || errno == EAGAIN || errno == EINTR) {
        tcpTrace().print("Connect: in progress");
        manager_.select(*this, kNotifyAll);
        return kTcpOk;
    }
    const std::int32_t code = transportCode(errno, kTcpRefused);
    tcpTrace().print("Connect: failed %d", code);
    broken(code);
    return code;
}

void ExrmTcp::connectDone()
{
    state_ = kConnected;
    if (negotiator_) {
        if (const std::int32_t code = negotiator_->start())
            broken(code);
        return;
    }
    if (owner_)
        owner_->connected();
}

void ExrmTcp::finishNegotiation()
{
    negotiator_.reset();
    state_ = kConnected;
    if (owner_)
        owner_->connected();
}

void ExrmTcp::startOutput()
{
    if (handle_ < 0)
        return;
    manager_.select(*this, kNotifyRead | kNotifyWrite | kNotifyClose);
    writePending_ = true;
}

std::int32_t ExrmTcp::rawSend(const void* bytes, std::uint32_t n)
{
    if (state_ == kClosing) {
        tcpTrace().print("Send on closed socket %d ignored", handle_);
        return kTcpBadDescriptor;
    }
    if (state_ != kConnected)
        return kTcpBadDescriptor;
    const ssize_t sent = ::send(handle_, bytes, n, MSG_NOSIGNAL);
    if (sent > 0)
        sentData_ = true;
    return sent < 0 ? transportCode(errno, kTcpLost) : static_cast<std::int32_t>(sent) == static_cast<std::int32_t>(n) ? 0 : kTcpLost;
}

void ExrmTcp::readEvent()
{
    if (state_ == kClosing) {
        closingReadEvent();
        return;
    }
    if (state_ != kConnecting && state_ != kConnected) {
        tcpTrace().print("readEvent while not connected ignored");
        return;
    }
    if (inHandler_) {
        rearm_ = true;
        return;
    }
    if (state_ == kConnecting) {
        tcpTrace().print("readEvent: connection async established");
        connectDone();
        if (state_ != kConnected)
            return;
    }
    ExrmTcpHandler* h = handler();
    if (!h)
        return;
    ExrmInBuffer& in = h->inputBuffer();
    std::uint8_t* point = in.writePoint();
    if (!point) {
        broken(kTcpNoMemory);
        return;
    }
    const std::uint32_t room = in.freeSpace();
    const ssize_t n = room ? ::recv(handle_, point, room, 0) : 0;
    tcpIoTrace().print("receive(%d,%lu,%d)", handle_, static_cast<unsigned long>(room), static_cast<int>(n));
    if (room && n == 0) {
        broken(kTcpLost);
        return;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        tcpKernelTrace().print("receive(%s,%d): %s", peerName_.c_str(), handle_, std::strerror(errno));
        broken(transportCode(errno, kTcpLost));
        return;
    }
    in.added(static_cast<std::uint32_t>(n));
    inHandler_ = true;
    const std::int32_t result = h->dataReceived();
    inHandler_ = false;
    if (result == kProxyDone && negotiator_ && h == negotiator_.get())
        finishNegotiation();
    else if (result != 0 && result != kProxyDone)
        broken(result);
    afterHandler();
}

// A socket closing gracefully reads nothing more for its owner, but the
// peer's close still ends it and is told: the socket's close notification
// and its reads share one readiness here, so what still comes is read and
// dropped, and the end of the stream is the close the owner waits for.
// Ignored, a peer's answer and close left the socket readable and the close
// untold (the connection agent never said its link was closed, and a logout
// through it waited in vain).
void ExrmTcp::closingReadEvent()
{
    if (inHandler_) {
        rearm_ = true;
        return;
    }
    // A few reads a pass: a peer that keeps sending does not hold the loop.
    std::uint8_t dropped[4096];
    for (int read = 0; read < 16 && handle_ >= 0; ++read) {
        const ssize_t n = ::recv(handle_, dropped, sizeof dropped, 0);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        tcpTrace().print("closing socket %d: the peer closed", handle_);
        broken(n == 0 ? kTcpLost : transportCode(errno, kTcpLost));
        return;
    }
}

void ExrmTcp::writeEvent()
{
    if (inHandler_) {
        rearm_ = true;
        return;
    }
    if (state_ == kConnecting) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            broken(transportCode(error, kTcpRefused));
            return;
        }
        tcpTrace().print("writeEvent: connection async established");
        manager_.select(*this, kNotifyRead | kNotifyClose);
        connectDone();
    }
    if (state_ != kConnected && state_ != kClosing)
        return;
    ExrmTcpHandler* h = handler();
    inHandler_ = true;
    bool drained = true;
    for (;;) {
        const std::uint8_t* data = nullptr;
        std::uint32_t n = 0;
        if (h)
            n = h->peekChunk(data);
        else if (leftoverSent_ < leftover_.size()) {
            data = leftover_.data() + leftoverSent_;
            n = static_cast<std::uint32_t>(leftover_.size() - leftoverSent_);
        }
        if (n == 0)
            break;
        const ssize_t sent = ::send(handle_, data, n, MSG_NOSIGNAL);
        tcpIoTrace().print("writeEvent0(%d,%u,%u,%u)", handle_, n, static_cast<unsigned>(sent), 0u);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                drained = false;
                break;
            }
            tcpKernelTrace().print("send(%s,%d): %s", peerName_.c_str(), handle_, std::strerror(errno));
            inHandler_ = false;
            broken(transportCode(errno, kTcpLost));
            return;
        }
        if (static_cast<std::uint32_t>(sent) > n) {
            tcpTrace().print("Send %lu bytes returned %d, ignored", static_cast<unsigned long>(n), static_cast<int>(sent));
            drained = false;
            break;
        }
        if (h)
            h->consume(static_cast<std::uint32_t>(sent));
        else
            leftoverSent_ += static_cast<std::uint32_t>(sent);
        sentData_ = true;
    }
    inHandler_ = false;
    if (drained && handle_ >= 0) {
        // Nothing more to write: stop asking until output starts again.
        manager_.select(*this, state_ == kClosing ? kNotifyClose : kNotifyRead | kNotifyClose);
        if (h)
            h->outputEmpty();
    }
    afterHandler();
}

void ExrmTcp::closeEvent(std::int32_t code)
{
    if (inHandler_) {
        deferredClose_ = code;
        return;
    }
    broken(code);
}

void ExrmTcp::afterHandler()
{
    if (deferredClose_) {
        const std::int32_t code = deferredClose_;
        deferredClose_ = 0;
        broken(code);
        return;
    }
    if (rearm_) {
        rearm_ = false;
        if (handle_ >= 0)
            manager_.select(*this, mask_);
    }
}

void ExrmTcp::tickCheck()
{
    const std::uint64_t left = owner_ ? owner_->pending() : leftover_.size() - leftoverSent_;
    if (state_ == kClosing && left == 0) {
        if (manager_.isTime(60))
            closeHandle();
        return;
    }
    if (state_ == kConnected && !negotiator_ && manager_.isTime(keepAlive_)) {
        if (owner_)
            if (const std::int32_t code = owner_->keepAliveCheck(sentData_, writePending_)) {
                broken(code);
                return;
            }
        sentData_ = false;
        writePending_ = false;
    }
}

void ExrmTcp::closeHandle()
{
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
    const bool wasClosed = state_ == kClosed;
    state_ = kClosed;
    // The manager deletes closed sockets: the owner lets go of this one now.
    if (!wasClosed && owner_)
        owner_->closed();
}

void ExrmTcp::close()
{
    tcpTrace().print("Close(%d)", handle_);
    if (state_ == kConnected) {
        state_ = kClosing;
        if (manager_.select(*this, kNotifyWrite | kNotifyClose) != 0)
            tcpKernelTrace().print("Failed to stop write notification on socket %d (%d)", handle_, lastSystemError());
        return;
    }
    lookupTask_ = 0;
    negotiator_.reset();
    closeHandle();
}

void ExrmTcp::closeNow()
{
    tcpTrace().print("immediateClose(%d)", handle_);
    lookupTask_ = 0;
    negotiator_.reset();
    closeHandle();
}

void ExrmTcp::detach(std::vector<std::uint8_t> leftover)
{
    owner_ = nullptr;
    leftover_ = std::move(leftover);
    leftoverSent_ = 0;
    if (state_ == kClosing && !leftover_.empty())
        manager_.select(*this, kNotifyWrite | kNotifyClose);
    else if (state_ != kClosing)
        closeNow();
}

void ExrmTcp::broken(std::int32_t code)
{
    tcpTrace().print("broken %d (%d)", code, handle_);
    if (state_ == kClosed) {
        tcpTrace().print("Duplicate broken event...");
        return;
    }
    // A socket still talking to its proxy has not reached the server yet.
    const State before = negotiator_ ? kConnecting : state_;
    lookupTask_ = 0;
    negotiator_.reset();
    ExrmTcpHandler* owner = owner_;
    closeHandle();
    if (!owner)
        return;
    if (before == kConnecting)
        owner->connectFailed(code);
    else if (before == kConnected || before == kClosing)
        owner->connectionLost(code);
}

} // namespace prly
