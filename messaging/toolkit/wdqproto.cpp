// messaging/toolkit/wdqproto.cpp — framing, the send queue, keep-alives and
// the HTTP tunnel.

#include "messaging/toolkit/wdqproto.h"

#include "messaging/toolkit/exrmproxy.h"
#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmindr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace prly {

namespace {

OzmiDebug& framingTrace()
{
    static OzmiDebug category("WDQ_MESSAGES", "WDQK");
    return category;
}

OzmiDebug& framingErrors()
{
    static OzmiDebug category("WDQ_DEBUG", "WDQK");
    return category;
}

constexpr std::uint8_t kKeepAlive = 0x80;
constexpr std::uint8_t kSequenceBit = 0x80;
constexpr const char* kTunnelPath = "/communityCBR/";

// Idle keep-alive checks with output pending before the connection counts as
// stalled; read once per process.
std::uint32_t stallLimit()
{
    static const std::uint32_t limit = [] {
        const std::uint16_t n = OzmiControlUshort("EXRM_TIMER_COUNT", 15).value();
        return n == 0 ? 65535u : n;
    }();
    return limit;
}

std::uint32_t readBigEndian(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

// --- MessagesMgr ---

std::int32_t MessagesMgr::queue(std::uint8_t level, const void* bytes, std::uint32_t n)
{
    if (level >= kLevels || n == 0)
        return kSendRefused;
    levels_[level].append(bytes, n);
    total_ += n;
    if (level < lowest_)
        lowest_ = level;
    if (run_ > 0 && level < current_)
        urgentArrived_ = true;
    return 0;
}

std::uint32_t MessagesMgr::chunk(const std::uint8_t*& data)
{
    data = nullptr;
    if (total_ == 0) {
        run_ = 0;
        current_ = kNoLevel;
        return 0;
    }
    if (run_ > 0 && urgentArrived_ && current_ != kNoLevel) {
        const std::uint32_t n = levels_[current_].chunk(data);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, run_));
    }
    urgentArrived_ = false;
    for (std::uint8_t level = lowest_; level < kLevels; ++level) {
        if (levels_[level].empty())
            continue;
        lowest_ = level;
        current_ = level;
        run_ = levels_[level].size();
        return levels_[level].chunk(data);
    }
    return 0;
}

std::int32_t MessagesMgr::consume(std::uint32_t n)
{
    if (current_ == kNoLevel || n > run_)
        return kSendRefused;
    run_ -= n;
    total_ -= n;
    levels_[current_].consume(n);
    return 0;
}

std::vector<std::uint8_t> MessagesMgr::drainAll()
{
    std::vector<std::uint8_t> out;
    const std::uint8_t* p = nullptr;
    for (std::uint32_t n; (n = chunk(p)) > 0;) {
        out.insert(out.end(), p, p + n);
        consume(n);
    }
    return out;
}

// --- tunnel answers ---

TunnelAnswer readTunnelAnswer(const std::uint8_t* bytes, std::uint32_t n)
{
    TunnelAnswer a;
    const std::string_view text(reinterpret_cast<const char*>(bytes), n);
    const std::size_t end = text.find("\n\r\n");
    if (end == std::string_view::npos)
        return a;
    a.headerLength = static_cast<int>(end + 3);
    a.status = httpStatus(text.data(), static_cast<std::uint32_t>(end));
    const std::string header(text.substr(0, end));
    for (std::size_t at = 0; at < header.size();) {
        std::size_t next = header.find('\n', at);
        if (next == std::string::npos)
            next = header.size();
        const std::string line = header.substr(at, next - at);
        constexpr const char* kKey = "content-length:";
        if (line.size() >= std::strlen(kKey) && ::strncasecmp(line.c_str(), kKey, std::strlen(kKey)) == 0) {
            char* stop = nullptr;
            const long long value = std::strtoll(line.c_str() + std::strlen(kKey), &stop, 10);
            a.contentLength = value >= 0 ? value : -1;
        }
        at = next + 1;
    }
    return a;
}

// --- WdqProtocol ---

WdqProtocol::WdqProtocol(ExrmCommMngr* manager, WdqTransportListener* listener)
    : manager_(manager), listener_(listener),
      maxFrame_(OzmiControlUlong("WDQ_MAX_FRAME_LENGTH", 16u << 20, "Connectivity").value())
{
    if (manager_)
        socket_ = ExrmTcp::create(*manager_, this);
}

WdqProtocol::~WdqProtocol() { shutdown(); }

void WdqProtocol::shutdown()
{
    shut_ = true;
    listener_ = nullptr;
    slave_.reset();
    if (socket_) {
        // What is still queued goes out before the socket closes.
        socket_->detach(socket_->state() == ExrmTcp::kClosing ? queue_.drainAll() : std::vector<std::uint8_t>{});
        socket_ = nullptr;
    }
}

bool WdqProtocol::connectedNow() const
{
    if (!manager_)
        return !shut_;   // fed by hand
    return socket_ && socket_->state() == ExrmTcp::kConnected && !socket_->negotiating();
}

std::int32_t WdqProtocol::resolve(const std::string& host)
{
    return socket_ ? socket_->resolve(host) : kTcpBadDescriptor;
}

std::int32_t WdqProtocol::connect(const std::string& host, std::uint32_t address, std::uint16_t port,
                                  const ExrmProxyData& proxy)
{
    if (!socket_)
        return kTcpBadDescriptor;
    if (proxy.kind == kProxyTunnel)
        setTunnel(proxy, host);
    proxy_ = proxy;
    serverHost_ = host;
    tunnelAddress_ = address;
    tunnelPort_ = proxy.serverPort != 0 ? proxy.serverPortHost() : port;
    if (mode_ == kTunnel && !usableRequestHost(host))
        return kTcpBadHttp;
    return socket_->connect(host, address, port, proxy);
}

void WdqProtocol::setTunnel(const ExrmProxyData& proxy, const std::string& serverHost)
{
    mode_ = kTunnel;
    established_ = false;
    proxy_ = proxy;
    serverHost_ = serverHost;
    if (tunnelPort_ == 0)
        tunnelPort_ = proxy.serverPortHost();
}

void WdqProtocol::startOutput()
{
    if (socket_)
        socket_->startOutput();
}

std::int32_t WdqProtocol::send(std::int64_t length, const void* bytes, std::uint32_t priority)
{
    framingTrace().print("Send(%d,%lu)", socket_ ? socket_->handle() : -1, static_cast<unsigned long>(length));
    if (!connectedNow())
        return kSendRefused;
    if (length < 0 || length > 0xFFFFFFFFll) {
        framingErrors().print("Attempt to send message of len %lu ignored", static_cast<unsigned long>(length));
        return kSendRefused;
    }
    if (priority >= MessagesMgr::kLevels)
        return kSendRefused;
    const auto n = static_cast<std::uint32_t>(length);
    const std::uint8_t prefix[4] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                                    std::uint8_t(n)};
    if (mode_ == kTunnel) {
        if (!established_)
            return 0;   // dropped until the tunnel stands
        tunnelQueue_.append(prefix, 4);
        if (n)
            tunnelQueue_.append(bytes, n);
        if (!slave_)
            openSendingRequest();
        return 0;
    }
    const bool wasEmpty = queue_.total() == 0;
    queue_.queue(static_cast<std::uint8_t>(priority), prefix, 4);
    if (n)
        queue_.queue(static_cast<std::uint8_t>(priority), bytes, n);
    if (wasEmpty)
        startOutput();
    return 0;
}

void WdqProtocol::rawSend(const void* bytes, std::uint32_t n)
{
    const bool wasEmpty = queue_.total() == 0;
    if (queue_.queue(0, bytes, n) == 0 && wasEmpty)
        startOutput();
}

void WdqProtocol::close()
{
    if (mode_ == kFramed && connectedNow()) {
        const std::uint8_t empty[4] = {0, 0, 0, 0};
        const bool wasEmpty = queue_.total() == 0;
        queue_.queue(15, empty, 4);
        if (wasEmpty)
            startOutput();
    }
    if (socket_)
        socket_->close();
}

std::int32_t WdqProtocol::feed(const void* bytes, std::uint32_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (n > 0 && !shut_) {
        std::uint8_t* point = in_.writePoint();
        if (!point)
            return kTcpNoMemory;
        const std::uint32_t take = std::min(n, in_.freeSpace());
        if (take == 0)
            return kTcpBadHttp;   // a reader that can take nothing more
        std::memcpy(point, p, take);
        in_.added(take);
        p += take;
        n -= take;
        if (const std::int32_t code = dataReceived())
            return code;
    }
    return 0;
}

void WdqProtocol::connected()
{
    if (mode_ == kTunnel) {
        if (in_.used())
            framingErrors().print("Http proxy connected, and %d bytes from the inBuf are discarded",
                                  static_cast<int>(in_.used()));
        in_.consume(in_.used());
        const std::string request =
            requestLine("GET", tunnelPort_) + proxyAuthorizationLines(proxy_.user, proxy_.password) +
            "Pragma: No-Cache\r\n\r\n";
        rawSend(request.data(), static_cast<std::uint32_t>(request.size()));
        return;
    }
    if (listener_)
        listener_->transportConnected();
}

std::string WdqProtocol::requestLine(const char* method, std::uint16_t port) const
{
    const bool proxyIsServer = proxy_.proxyHost == serverHost_.c_str() && proxy_.proxyPortHost() == port;
    if (proxyIsServer)
        return std::string(method) + " " + kTunnelPath + " HTTP/1.0\r\n";
    char tail[64];
    std::snprintf(tail, sizeof tail, ":%hu%s HTTP/1.0\r\n", port, kTunnelPath);
    return std::string(method) + " http://" + serverHost_ + tail;
}

std::int32_t WdqProtocol::dataReceived()
{
    if (mode_ == kTunnel && !established_) {
        if (const std::int32_t code = parseTunnelAnswer())
            return code;
        if (!established_)
            return 0;
    }
    return parseFrames();
}

std::int32_t WdqProtocol::parseTunnelAnswer()
{
    const TunnelAnswer a = readTunnelAnswer(in_.data(), in_.used());
    if (a.headerLength < 0)
        return in_.used() >= kExrmBufferSize ? kTcpBadHttp : 0;
    if (a.status != 200 || a.contentLength < 0)
        return kTcpBadHttp;
    const std::uint32_t bodyHeld = in_.used() - static_cast<std::uint32_t>(a.headerLength);
    // The fields lie within the body the answer declares: bytes past its
    // length are not read as fields, so the answer reads the same however
    // its bytes arrive.
    const std::uint32_t fieldBytes =
        static_cast<std::uint32_t>(std::min<long long>(bodyHeld, a.contentLength));
    OzmiNdr body(fieldBytes, in_.data() + a.headerLength);
    std::uint8_t kind = 0;
    OzmiRcString session;
    std::uint32_t address = 0;
    std::uint16_t offset = 0;
    if (!body.getByte(kind) || !body.getString(session) || !body.getLong(address, false) ||
        !body.getShort(offset, true)) {
        const bool complete = static_cast<long long>(bodyHeld) >= a.contentLength;
        return complete || in_.used() >= kExrmBufferSize ? kTcpBadHttp : 0;
    }
    session_ = session;
    tunnelAddress_ = address;
    tunnelPort_ = static_cast<std::uint16_t>(tunnelPort_ + offset);
    in_.consume(static_cast<std::uint32_t>(a.headerLength) + body.offset());
    established_ = true;
    if (listener_)
        listener_->transportConnected();
    return 0;
}

std::int32_t WdqProtocol::parseFrames()
{
    while (!shut_ && connectedNow()) {
        if (frameLength_ == 0) {
            std::uint32_t skip = 0;
            while (skip < in_.used() && in_.data()[skip] == kKeepAlive)
                ++skip;
            if (skip) {
                framingTrace().print("RecvKeep(%d,%lu)", socket_ ? socket_->handle() : -1,
                                     static_cast<unsigned long>(skip));
                in_.consume(skip);
            }
            if (in_.used() == 0)
                return 0;
            const std::uint8_t* p = in_.data();
            const bool sequenced = (p[0] & kSequenceBit) != 0;
            const std::uint32_t headerLength = sequenced ? 5 : 4;
            if (in_.used() < headerLength)
                return 0;
            const std::string peer = socket_ ? socket_->peerName() : std::string();
            if (sequenced) {
                const std::uint32_t number = p[0] & 0x7F;
                const std::uint32_t wanted = expectedSequence_ == 0 ? 1 : expectedSequence_;
                if (number != wanted) {
                    framingErrors().print("Bad sequence number %lu instead of %lu from ip %s",
                                          static_cast<unsigned long>(number), static_cast<unsigned long>(wanted),
                                          peer.c_str());
                    return kTcpBadSequence;
                }
                expectedSequence_ = wanted == 127 ? 1 : wanted + 1;
                ++p;
            } else if (expectedSequence_ != 0) {
                framingErrors().print("Missing sequencial number %lu from %s",
                                      static_cast<unsigned long>(expectedSequence_), peer.c_str());
                return kTcpBadSequence;
            }
            const std::uint32_t length = readBigEndian(p);
            if (length == 0)
                return kTcpDisconnected;
            // A length from the peer is no reason to allocate gigabytes.
            if (length > maxFrame_) {
                framingErrors().print("Frame of %lu bytes from %s refused", static_cast<unsigned long>(length),
                                      peer.c_str());
                return kTcpDisconnected;
            }
            in_.consume(headerLength);
            if (length > kExrmBufferSize && !in_.growTo(length)) {
                framingErrors().print("allocMsg(%s,%d): %lu", peer.c_str(), socket_ ? socket_->handle() : -1,
                                      static_cast<unsigned long>(length));
                return kTcpNoMemory;
            }
            frameLength_ = length;
        }
        if (in_.used() < frameLength_)
            return 0;
        const std::uint32_t length = frameLength_;
        frameLength_ = 0;
        if (length <= kExrmBufferSize) {
            std::uint8_t copy[kExrmBufferSize];
            std::memcpy(copy, in_.data(), length);
            in_.consume(length);
            if (listener_)
                listener_->transportFrame(length, copy);
        } else {
            if (listener_)
                listener_->transportFrame(length, in_.data());
            in_.consume(length);
        }
    }
    return 0;
}

std::int32_t WdqProtocol::keepAliveCheck(bool sentSinceLastCheck, bool writePending)
{
    if (queue_.total() == 0 && (mode_ == kFramed || tunnelQueue_.empty())) {
        idleChecks_ = 0;
        if (mode_ == kFramed && !writePending && socket_) {
            const std::uint8_t keep = kKeepAlive;
            const std::int32_t r = socket_->rawSend(&keep, 1);
            framingTrace().print("SendKeep(%d,%d)", socket_->handle(), r);
        }
        return 0;
    }
    if (sentSinceLastCheck) {
        idleChecks_ = 0;
        return 0;
    }
    return ++idleChecks_ >= stallLimit() ? kTcpLost : 0;
}

void WdqProtocol::lookupDone(const std::vector<std::uint32_t>& addresses)
{
    if (listener_)
        listener_->transportResolved(addresses);
}

void WdqProtocol::lookupFailed(std::int32_t code)
{
    if (listener_)
        listener_->transportResolveFailed(code);
}

void WdqProtocol::connectFailed(std::int32_t code)
{
    if (listener_)
        listener_->transportConnectFailed(code);
}

void WdqProtocol::connectionLost(std::int32_t code)
{
    slave_.reset();
    if (listener_)
        listener_->transportLost(code);
}

void WdqProtocol::closed() { socket_ = nullptr; }

void WdqProtocol::openSendingRequest()
{
    if (!manager_ || tunnelQueue_.empty())
        return;
    slave_ = std::make_unique<WdqSlaveProtocol>(*this);
    if (const std::int32_t code = slave_->open(); code && slave_)
        sendingRequestFailed(code);
}

void WdqProtocol::sendingRequestDone(const OzmiRcString& session)
{
    session_ = session;
    // The slave is inside its own handler: it goes once the loop is back.
    if (manager_ && slave_)
        manager_->post([gone = slave_.release()] { delete gone; });
    if (!tunnelQueue_.empty())
        openSendingRequest();
}

void WdqProtocol::sendingRequestFailed(std::int32_t code)
{
    if (manager_ && slave_)
        manager_->post([gone = slave_.release()] { delete gone; });
    if (socket_)
        socket_->broken(code);
}

// --- WdqSlaveProtocol ---

WdqSlaveProtocol::WdqSlaveProtocol(WdqProtocol& main) : main_(main) {}

WdqSlaveProtocol::~WdqSlaveProtocol()
{
    if (socket_)
        socket_->detach({});
}

std::int32_t WdqSlaveProtocol::open()
{
    socket_ = ExrmTcp::create(*main_.manager_, this);
    return socket_->connect(main_.serverHost_, main_.tunnelAddress_, main_.tunnelPort_, main_.proxy_);
}

void WdqSlaveProtocol::connected()
{
    OzmiNdr bodyHeader;
    bodyHeader.putByte(0xFF);
    bodyHeader.putString(main_.session_);
    const std::vector<std::uint8_t> frames = main_.tunnelQueue_.drain();
    char length[64];
    std::snprintf(length, sizeof length, "Content-Length: %d\r\n\r\n",
                  static_cast<int>(bodyHeader.offset() + frames.size()));
    const std::string head = main_.requestLine("POST", main_.tunnelPort_) +
                             proxyAuthorizationLines(main_.proxy_.user, main_.proxy_.password) +
                             "Pragma: No-Cache\r\n" + length;
    out_.append(head.data(), static_cast<std::uint32_t>(head.size()));
    out_.append(bodyHeader.data(), bodyHeader.offset());
    if (!frames.empty())
        out_.append(frames.data(), static_cast<std::uint32_t>(frames.size()));
    socket_->startOutput();
}

std::int32_t WdqSlaveProtocol::dataReceived()
{
    if (done_)
        return 0;
    const TunnelAnswer a = readTunnelAnswer(in_.data(), in_.used());
    if (a.headerLength < 0)
        return in_.used() >= kExrmBufferSize ? kTcpBadHttp : 0;
    if (a.status != 200 || a.contentLength < 0)
        return kTcpBadHttp;
    const std::uint32_t bodyHeld = in_.used() - static_cast<std::uint32_t>(a.headerLength);
    if (static_cast<long long>(bodyHeld) < a.contentLength)
        return in_.used() >= kExrmBufferSize ? kTcpBadHttp : 0;
    OzmiNdr body(bodyHeld, in_.data() + a.headerLength);
    std::uint8_t kind = 0;
    OzmiRcString session;
    if (!body.getByte(kind) || !body.getString(session))
        return kTcpBadHttp;
    done_ = true;
    in_.consume(in_.used());
    if (ExrmTcp* socket = socket_) {
        socket_ = nullptr;
        socket->detach({});
    }
    main_.sendingRequestDone(session);
    return 0;
}

void WdqSlaveProtocol::closed() { socket_ = nullptr; }

void WdqSlaveProtocol::connectFailed(std::int32_t code)
{
    socket_ = nullptr;
    main_.sendingRequestFailed(code);
}

void WdqSlaveProtocol::connectionLost(std::int32_t code)
{
    socket_ = nullptr;
    if (!done_)
        main_.sendingRequestFailed(code);
}

} // namespace prly
