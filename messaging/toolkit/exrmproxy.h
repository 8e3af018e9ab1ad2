// messaging/toolkit/exrmproxy.h — proxy negotiators: SOCKS4 (with 4A for
// names the client did not resolve), SOCKS5 (RFC 1928, with the user name and
// password of RFC 1929) and HTTPS CONNECT. A negotiator talks to the proxy on
// the socket until the way to the server is open, then the socket hands
// itself to the framing protocol.
#pragma once

#include "messaging/toolkit/exrmtcp.h"

#include <cstdint>
#include <string>

namespace prly {

// The credential line of HTTP requests to a proxy: empty for an empty user.
// Only the proxy sees it: it goes out as Proxy-Authorization alone.
std::string proxyAuthorizationLines(const OzmiRcString& user, const OzmiRcString& password);
// A host name that may stand in a request line: no control characters, no
// blanks, not empty.
bool usableRequestHost(const std::string& host);
// The status of an HTTP answer's first line ("HTTP/%d.%d %d"); -1 when it
// does not parse.
int httpStatus(const char* text, std::uint32_t length);

class ExrmProxyProtocol : public ExrmTcpHandler {
public:
    // destination: the server's address in network order, all ones when the
    // proxy is to resolve serverHost; port as the record holds it.
    ExrmProxyProtocol(std::uint32_t destination, std::uint16_t port, const ExrmProxyData& proxy,
                      const std::string& serverHost);

    void attach(ExrmTcp* socket) { socket_ = socket; }
    // Sends the first request; 0, or 12 when it cannot be made.
    virtual std::int32_t start() = 0;

    void connected() override {}
    ExrmInBuffer& inputBuffer() override { return in_; }
    std::uint32_t peekChunk(const std::uint8_t*& data) override { return out_.chunk(data); }
    std::uint64_t pending() const override { return out_.size(); }
    void consume(std::uint32_t n) override { out_.consume(n); }

    // For the tests: what the negotiator has sent and not yet given the socket.
    std::vector<std::uint8_t> takeSent() { return out_.drain(); }

protected:
    void send(const void* bytes, std::uint32_t n);
    // The answer of n bytes is consumed; what came after it is dropped.
    std::int32_t through(std::uint32_t n, const char* traceFormat);

    ExrmTcp* socket_ = nullptr;
    std::uint32_t destination_;
    std::uint16_t port_;
    ExrmProxyData proxy_;
    std::string serverHost_;
    ExrmInBuffer in_;
    ExrmOutBuf out_;
};

class ExrmSocks4Proxy final : public ExrmProxyProtocol {
public:
    using ExrmProxyProtocol::ExrmProxyProtocol;
    std::int32_t start() override;
    std::int32_t dataReceived() override;

private:
    std::uint32_t waitFor_ = 8;
};

class ExrmSocks5Proxy final : public ExrmProxyProtocol {
public:
    using ExrmProxyProtocol::ExrmProxyProtocol;
    std::int32_t start() override;
    std::int32_t dataReceived() override;

private:
    enum Step { kConnectAnswer = 1, kMethodAnswer = 2, kAuthAnswer = 3 };
    std::int32_t sendConnect();
    std::uint32_t waitFor_ = 2;
    Step step_ = kMethodAnswer;
};

class ExrmHttpsProxy final : public ExrmProxyProtocol {
public:
    using ExrmProxyProtocol::ExrmProxyProtocol;
    std::int32_t start() override;
    std::int32_t dataReceived() override;
};

} // namespace prly
