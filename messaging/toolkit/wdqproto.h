// messaging/toolkit/wdqproto.h — the framing protocol: one wire message per
// frame behind a 32-bit big-endian length, an optional sequence byte before
// it, keep-alive bytes 0x80 between frames, sixteen send priorities, and the
// HTTP tunnel for networks that let only HTTP through.
#pragma once

#include "messaging/toolkit/exrmtcp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace prly {

constexpr std::int32_t kSendRefused = static_cast<std::int32_t>(0x80000000u);

// The send queue: one ring chain per priority, 0 the most urgent. A run is
// every byte one level held when it was chosen; a more urgent level waits
// for the run to end, so frames never interleave.
class MessagesMgr {
public:
    static constexpr std::uint8_t kLevels = 16;
    static constexpr std::uint8_t kNoLevel = 255;

    std::int32_t queue(std::uint8_t level, const void* bytes, std::uint32_t n);
    std::uint32_t chunk(const std::uint8_t*& data);
    std::int32_t consume(std::uint32_t n);
    std::uint64_t total() const { return total_; }
    std::uint8_t current() const { return current_; }
    // Every byte still queued, the run in progress first, then by level.
    std::vector<std::uint8_t> drainAll();

private:
    std::uint64_t total_ = 0;
    std::uint64_t run_ = 0;
    std::uint8_t current_ = kNoLevel;
    std::uint8_t lowest_ = 15;
    bool urgentArrived_ = false;
    std::array<ExrmOutBuf, kLevels> levels_;
};

// What the framing protocol reports to its owner (the protocol wrapper).
class WdqTransportListener {
public:
    virtual ~WdqTransportListener() = default;
    virtual void transportConnected() = 0;
    virtual void transportResolved(const std::vector<std::uint32_t>& addresses) = 0;
    virtual void transportResolveFailed(std::int32_t code) = 0;
    virtual void transportConnectFailed(std::int32_t code) = 0;
    virtual void transportLost(std::int32_t code) = 0;
    virtual void transportFrame(std::uint32_t length, const std::uint8_t* bytes) = 0;
};

class WdqSlaveProtocol;

class WdqProtocol final : public ExrmTcpHandler {
public:
    enum Mode : std::uint8_t { kFramed = 1, kTunnel = 2 };

    // Without a manager the protocol has no socket: bytes come by feed() and
    // what it sends stays queued (the tests and the fuzzer read it so).
    WdqProtocol(ExrmCommMngr* manager, WdqTransportListener* listener);
    ~WdqProtocol() override;
    WdqProtocol(const WdqProtocol&) = delete;
    WdqProtocol& operator=(const WdqProtocol&) = delete;

    std::int32_t resolve(const std::string& host);
    std::int32_t connect(const std::string& host, std::uint32_t address, std::uint16_t port,
                         const ExrmProxyData& proxy);
    // A frame of the message at a priority 0..15; 0, or 0x80000000 when not
    // connected (nothing is queued then).
    std::int32_t send(std::int64_t length, const void* bytes, std::uint32_t priority);
    // Bytes without a length, at priority 0 (the tunnel's own requests).
    void rawSend(const void* bytes, std::uint32_t n);
    // Graceful: the closing empty frame and what is queued still go out.
    void close();
    // The socket and the listener let go; the protocol may then be deleted.
    void shutdown();
    bool connectedNow() const;
    ExrmTcp* socket() const { return socket_; }
    Mode mode() const { return mode_; }
    bool tunnelEstablished() const { return established_; }
    const OzmiRcString& tunnelSession() const { return session_; }

    // Bytes as reads would bring them, in reads of at most the free space;
    // the first non-zero code, which breaks the connection.
    std::int32_t feed(const void* bytes, std::uint32_t n);
    // For tests: enter tunnel mode as a connect through kind 4 would.
    void setTunnel(const ExrmProxyData& proxy, const std::string& serverHost);
    // For tests: the bytes queued for the main socket, taken out.
    std::vector<std::uint8_t> takeQueued() { return queue_.drainAll(); }
    std::uint64_t tunnelQueued() const { return tunnelQueue_.size(); }

    // ExrmTcpHandler
    void connected() override;
    std::int32_t dataReceived() override;
    ExrmInBuffer& inputBuffer() override { return in_; }
    std::uint32_t peekChunk(const std::uint8_t*& data) override { return queue_.chunk(data); }
    std::uint64_t pending() const override { return queue_.total(); }
    void consume(std::uint32_t n) override { queue_.consume(n); }
    std::int32_t keepAliveCheck(bool sentSinceLastCheck, bool writePending) override;
    void lookupDone(const std::vector<std::uint32_t>& addresses) override;
    void lookupFailed(std::int32_t code) override;
    void connectFailed(std::int32_t code) override;
    void connectionLost(std::int32_t code) override;
    void closed() override;

private:
    friend class WdqSlaveProtocol;
    std::int32_t parseFrames();
    std::int32_t parseTunnelAnswer();
    std::string requestLine(const char* method, std::uint16_t port) const;
    void openSendingRequest();
    void sendingRequestDone(const OzmiRcString& session);
    void sendingRequestFailed(std::int32_t code);
    void startOutput();

    ExrmCommMngr* manager_;
    WdqTransportListener* listener_;
    ExrmTcp* socket_ = nullptr;
    ExrmInBuffer in_;
    MessagesMgr queue_;
    Mode mode_ = kFramed;
    bool established_ = false;
    OzmiRcString session_;
    ExrmProxyData proxy_;
    std::string serverHost_;
    std::uint32_t tunnelAddress_ = 0xFFFFFFFFu;
    std::uint16_t tunnelPort_ = 0;
    ExrmOutBuf tunnelQueue_;
    std::unique_ptr<WdqSlaveProtocol> slave_;
    std::uint32_t frameLength_ = 0;
    std::uint32_t expectedSequence_ = 0;
    std::uint32_t idleChecks_ = 0;
    std::uint32_t maxFrame_;
    bool shut_ = false;
};

// The sending request of the HTTP tunnel: one POST of the frames queued
// when it connects, on a socket of its own.
class WdqSlaveProtocol final : public ExrmTcpHandler {
public:
    explicit WdqSlaveProtocol(WdqProtocol& main);
    ~WdqSlaveProtocol() override;
    std::int32_t open();

    void connected() override;
    std::int32_t dataReceived() override;
    ExrmInBuffer& inputBuffer() override { return in_; }
    std::uint32_t peekChunk(const std::uint8_t*& data) override { return out_.chunk(data); }
    std::uint64_t pending() const override { return out_.size(); }
    void consume(std::uint32_t n) override { out_.consume(n); }
    void connectFailed(std::int32_t code) override;
    void connectionLost(std::int32_t code) override;
    void closed() override;

private:
    WdqProtocol& main_;
    ExrmTcp* socket_ = nullptr;
    ExrmInBuffer in_;
    ExrmOutBuf out_;
    bool done_ = false;
};

// The parts of an HTTP answer the tunnel reads: -1 while the header is not
// whole, else the header's length (through "\n\r\n"); status and the
// content length (-1 when the header has none).
struct TunnelAnswer {
    int headerLength = -1;
    int status = -1;
    long long contentLength = -1;
};
TunnelAnswer readTunnelAnswer(const std::uint8_t* bytes, std::uint32_t n);

} // namespace prly
