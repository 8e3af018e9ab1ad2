// messaging/toolkit/exrmtcp.h — non-blocking TCP for the messaging
// transport: pooled buffers, the proxy settings record, the handler a socket
// reports to, and the socket itself.
//
// A socket reports to one handler at a time: the proxy negotiator while one
// opens the way through a proxy, then the protocol that owns the socket. The
// handler gives the buffer to read into and the bytes to write; the socket
// does the system calls and reports what became of the connection.
#pragma once

#include "messaging/toolkit/exrmcomm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace prly {

constexpr std::uint32_t kExrmBufferSize = 8192;

// 8 KiB buffers from the calling thread's pool (at most 3072 kept free).
std::uint8_t* takePooledBuffer();
void returnPooledBuffer(std::uint8_t* buffer);
std::uint32_t pooledBufferCount();

// Where a socket reads to: a pooled 8 KiB buffer taken on first use and given
// back when emptied, or a heap buffer of exactly one large frame.
class ExrmInBuffer {
public:
    ExrmInBuffer() = default;
    ~ExrmInBuffer();
    ExrmInBuffer(const ExrmInBuffer&) = delete;
    ExrmInBuffer& operator=(const ExrmInBuffer&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::uint32_t used() const { return used_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t freeSpace() const { return capacity_ - used_; }
    // The free space to read into (a pooled buffer is taken when none is held).
    std::uint8_t* writePoint();
    void added(std::uint32_t n);
    // Removes the first n bytes; an emptied buffer goes back (to the pool).
    void consume(std::uint32_t n);
    // The held bytes moved into a heap buffer of exactly n bytes; false when
    // that much cannot be had.
    bool growTo(std::uint32_t n);
    bool pooled() const { return pooled_; }

private:
    void release();
    std::uint8_t* data_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t used_ = 0;
    bool pooled_ = false;
};

// A chain of 8 KiB rings; bytes are written at the tail and taken at the head.
class ExrmOutBuf {
public:
    ExrmOutBuf() = default;
    ~ExrmOutBuf();
    ExrmOutBuf(const ExrmOutBuf&) = delete;
    ExrmOutBuf& operator=(const ExrmOutBuf&) = delete;

    void append(const void* bytes, std::uint32_t n);
    // The first contiguous chunk: at most up to the end of the head's ring.
    std::uint32_t chunk(const std::uint8_t*& data) const;
    // n bytes taken from the head (no more than held).
    void consume(std::uint32_t n);
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint32_t segments() const;
    // Every byte, in order (for taking the queue elsewhere).
    std::vector<std::uint8_t> drain();

private:
    struct Segment {
        std::uint8_t* ring = nullptr;
        std::uint32_t used = 0;
        std::uint32_t start = 0;
        Segment* next = nullptr;
    };
    Segment* head_ = nullptr;
    Segment* tail_ = nullptr;
    std::uint64_t size_ = 0;
};

// Proxy kinds.
enum : std::uint32_t {
    kProxyNone = 0,
    kProxySocks4 = 1,
    kProxySocks5 = 2,
    kProxyHttps = 3,
    kProxyTunnel = 4,
    kProxyBrowser = 5,
};

// The proxy settings a connection and its transport share. Ports follow the
// record's convention: the proxy port in network order; the server port in
// network order for kinds 0 to 2 and in host order for 3 to 5.
struct ExrmProxyData : public OzmiObject {
    std::uint32_t kind = kProxyNone;
    OzmiRcString proxyHost;
    std::uint16_t proxyPort = 0;
    std::uint16_t serverPort = 0;
    std::uint32_t proxyAddress = 0xFFFFFFFFu;   // network order; all ones: a name
    std::uint32_t reserved = 0;
    std::uint16_t socks5Option = 0;
    OzmiRcString user;
    OzmiRcString password;
    std::uint32_t resolveMode = 1;
    std::uint32_t timeout = 60;

    ExrmProxyData() = default;
    void setKind(std::uint32_t k);
    // Ports are given in host order and stored as the record holds them.
    static ExrmProxyData none(std::uint16_t serverPort, bool browserSettings = false);
    static ExrmProxyData socks4(const OzmiRcString& host, std::uint16_t port, const OzmiRcString& user,
                                std::uint16_t serverPort, std::uint32_t resolveMode);
    static ExrmProxyData socks5(const OzmiRcString& host, std::uint16_t port, std::uint16_t option,
                                const OzmiRcString& user, const OzmiRcString& password, std::uint32_t resolveMode,
                                std::uint16_t serverPort);
    static ExrmProxyData http(const OzmiRcString& host, std::uint16_t port, std::uint16_t serverPort, bool connect,
                              const OzmiRcString& user, const OzmiRcString& password);

    std::uint16_t proxyPortHost() const;
    std::uint16_t serverPortHost() const;
};

// A dotted IPv4 text as a network-order address; all ones when it is none.
std::uint32_t dottedAddress(const char* text);
std::string dottedText(std::uint32_t networkAddress);

// What a socket reports to.
class ExrmTcpHandler {
public:
    virtual ~ExrmTcpHandler() = default;
    virtual void connected() = 0;
    // New bytes are in the input buffer: 0 goes on, non-zero breaks the
    // connection with that code (a negotiator returns kProxyDone when through).
    virtual std::int32_t dataReceived() = 0;
    virtual ExrmInBuffer& inputBuffer() = 0;
    // The next chunk to send: its length (0: nothing) and bytes.
    virtual std::uint32_t peekChunk(const std::uint8_t*& data) = 0;
    virtual std::uint64_t pending() const = 0;
    virtual void consume(std::uint32_t n) = 0;
    virtual void outputEmpty() {}
    virtual std::int32_t keepAliveCheck(bool sentSinceLastCheck, bool writePending)
    {
        (void)sentSinceLastCheck;
        (void)writePending;
        return 0;
    }
    virtual void lookupDone(const std::vector<std::uint32_t>& addresses) { (void)addresses; }
    virtual void lookupFailed(std::int32_t code) { (void)code; }
    virtual void connectFailed(std::int32_t code) { (void)code; }
    virtual void connectionLost(std::int32_t code) { (void)code; }
    virtual void closed() {}
};

constexpr std::int32_t kProxyDone = -1;

class ExrmProxyProtocol;

class ExrmTcp final : public ExrmSocket {
public:
    enum State : std::uint32_t {
        kCreated = 0,
        kResolving = 1,
        kConnecting = 2,
        kConnected = 3,
        kClosing = 4,
        kClosed = 5,
    };

    // A new socket registered with the manager, which owns it; it reports to owner.
    static ExrmTcp* create(ExrmCommMngr& manager, ExrmTcpHandler* owner, bool blocking = false);

    State state() const { return state_; }
    bool disposable() const override { return state_ == kClosed && !inHandler_; }
    const std::string& peerName() const { return peerName_; }
    std::uint32_t keepAliveInterval() const { return keepAlive_; }
    bool negotiating() const { return negotiator_ != nullptr; }

    // A dotted text answers at once (before the call returns); a name is
    // looked up on the lookup thread. 0, or a transport code.
    std::int32_t resolve(const std::string& host);
    // Through the proxy of the record when it names one. 0, or a code (the
    // connection then breaks as well).
    std::int32_t connect(const std::string& host, std::uint32_t address, std::uint16_t port,
                         const ExrmProxyData& proxy);
    // The handler has bytes to send.
    void startOutput();
    // Bytes straight to the socket (the keep-alive byte, tunnel requests):
    // only when connected.
    std::int32_t rawSend(const void* bytes, std::uint32_t n);
    // Graceful in state 3 (what is queued still goes out), else at once.
    void close();
    void closeNow();
    // The owner goes; bytes it still had queued go out before the close.
    void detach(std::vector<std::uint8_t> leftover);
    // A failure: the handle closes and the owner hears of it once.
    void broken(std::int32_t code);

protected:
    void readEvent() override;
    void writeEvent() override;
    void closeEvent(std::int32_t code) override;
    void tickCheck() override;
    void lookupDone(std::uint64_t task, std::int32_t code, const std::vector<std::uint32_t>& addresses) override;

private:
    ExrmTcp(ExrmCommMngr& manager, ExrmTcpHandler* owner, bool blocking);
    ~ExrmTcp() override;
    ExrmTcpHandler* handler() const;
    void connectDone();
    void closingReadEvent();
    void closeHandle();
    void afterHandler();
    void finishNegotiation();

    ExrmTcpHandler* owner_;
    std::unique_ptr<ExrmProxyProtocol> negotiator_;
    State state_ = kCreated;
    std::uint64_t lookupTask_ = 0;
    bool inHandler_ = false;
    std::int32_t deferredClose_ = 0;
    bool rearm_ = false;
    bool sentData_ = false;
    bool writePending_ = false;
    std::string peerName_;
    std::uint32_t keepAlive_ = 60;
    // What a departed owner left to send.
    std::vector<std::uint8_t> leftover_;
    std::uint32_t leftoverSent_ = 0;
};

} // namespace prly
