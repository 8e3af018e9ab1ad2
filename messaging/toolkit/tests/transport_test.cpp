// The framed transport and the proxy negotiators over bytes: frames,
// sequence bytes, keep-alives, the send queue's priorities, the tunnel's
// answers, the proxies' requests and answers; and on loopback sockets, the
// keep-alive byte and a stalled output.

#include "messaging/toolkit/exrmproxy.h"
#include "messaging/toolkit/tests/support.h"
#include "messaging/toolkit/wdqkconn.h"
#include "messaging/toolkit/wdqproto.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <random>

namespace {

using namespace prly;
using prly::test::hex;
using prly::test::unhex;

struct Frames : WdqTransportListener {
    std::vector<std::vector<std::uint8_t>> frames;
    int connectedCount = 0;
    std::int32_t lost = -1;
    void transportConnected() override { ++connectedCount; }
    void transportResolved(const std::vector<std::uint32_t>&) override {}
    void transportResolveFailed(std::int32_t) override {}
    void transportConnectFailed(std::int32_t code) override { lost = code; }
    void transportLost(std::int32_t code) override { lost = code; }
    void transportFrame(std::uint32_t n, const std::uint8_t* bytes) override { frames.emplace_back(bytes, bytes + n); }
};

std::vector<std::uint8_t> frame(std::uint32_t n, std::uint8_t fill, int sequence = -1)
{
    std::vector<std::uint8_t> out;
    if (sequence >= 0)
        out.push_back(static_cast<std::uint8_t>(0x80 | sequence));
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), n, fill);
    return out;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FramedTransport, ReceivesFramesAsTheyArrive)
{
    std::vector<std::uint8_t> cycle;
    for (int i = 1; i <= 127; ++i) {
        const auto f = frame(1, 0, i);
        cycle.insert(cycle.end(), f.begin(), f.end());
    }
    const auto afterWrap = frame(1, 0, 1);
    cycle.insert(cycle.end(), afterWrap.begin(), afterWrap.end());
    const auto large = frame(10000, 0x5a);
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> reads;
        std::vector<std::uint32_t> sizes;   // of the frames delivered
        std::int32_t code;
    } cases[] = {
        {"keep-alives before a frame", {unhex("8080000000050102030405")}, {5}, 0},
        {"two sequenced frames, then a gap", {unhex("81000000020a0b"), unhex("82000000010c"), unhex("8400000001ff")},
         {2, 1}, kTcpBadSequence},
        {"the first sequence number is not 1", {unhex("8200000001ff")}, {}, kTcpBadSequence},
        {"after 127 comes 1", {cycle}, std::vector<std::uint32_t>(128, 1), 0},
        {"a plain frame after sequenced ones", {join({frame(1, 7, 1), frame(1, 8)})}, {1}, kTcpBadSequence},
        {"the empty frame closes", {unhex("0000000300aabb00000000")}, {3}, kTcpDisconnected},
        {"a length beyond the bound is refused unallocated", {unhex("7fffffff00")}, {}, kTcpDisconnected},
        {"10,000 bytes in three reads",
         {std::vector<std::uint8_t>(large.begin(), large.begin() + 3),
          std::vector<std::uint8_t>(large.begin() + 3, large.begin() + 6000),
          std::vector<std::uint8_t>(large.begin() + 6000, large.end())},
         {10000}, 0},
        {"a frame of exactly 8192 bytes and a header cut short",
         {join({frame(8192, 1), unhex("000000")}), unhex("02abcd")}, {8192, 2}, 0},
    };
    for (const auto& c : cases) {
        Frames got;
        WdqProtocol protocol(nullptr, &got);
        std::int32_t code = 0;
        for (const auto& read : c.reads)
            if ((code = protocol.feed(read.data(), static_cast<std::uint32_t>(read.size()))) != 0)
                break;
        EXPECT_EQ(code, c.code) << c.what;
        ASSERT_EQ(got.frames.size(), c.sizes.size()) << c.what;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(got.frames[i].size(), c.sizes[i]) << c.what << " frame " << i;
    }
    // The large frame arrives whole and in order.
    Frames got;
    WdqProtocol protocol(nullptr, &got);
    auto big = frame(10000, 0);
    for (std::size_t i = 4; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t at = 0; at < big.size(); at += 4096)
        protocol.feed(big.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(4096, big.size() - at)));
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_TRUE(std::equal(got.frames[0].begin(), got.frames[0].end(), big.begin() + 4));
}

TEST(FramedTransport, MoreUrgentFramesWaitOnlyForTheRunInProgress)
{
    MessagesMgr queue;
    const std::uint8_t a[] = {'A', 'A'}, b[] = {'B'}, c[] = {'C', 'C', 'C'};
    ASSERT_EQ(queue.queue(5, a, 2), 0);
    const std::uint8_t* p = nullptr;
    ASSERT_EQ(queue.chunk(p), 2u);   // the run of level 5 begins with A
    ASSERT_EQ(queue.consume(1), 0);
    queue.queue(0, c, 3);            // more urgent: after the run
    queue.queue(5, b, 1);            // same level, after the run began: after C
    std::string order;
    for (std::uint32_t n; (n = queue.chunk(p)) > 0;) {
        order.append(reinterpret_cast<const char*>(p), n);
        queue.consume(n);
    }
    EXPECT_EQ(order, "ACCCB");
    EXPECT_EQ(queue.current(), MessagesMgr::kNoLevel);
    EXPECT_EQ(queue.queue(16, a, 2), kSendRefused);
    EXPECT_EQ(queue.queue(3, a, 0), kSendRefused);
    EXPECT_EQ(queue.consume(1), kSendRefused);
}

TEST(FramedTransport, SendQueueRingsKeepEveryByteInOrder)
{
    ExrmOutBuf ring;
    std::deque<std::uint8_t> model;
    std::mt19937 random(5);
    std::uint8_t next = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes(random() % 9000);
        for (auto& b : bytes)
            b = next++;
        ring.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        model.insert(model.end(), bytes.begin(), bytes.end());
        std::uint32_t take = static_cast<std::uint32_t>(random() % 9000);
        while (take > 0 && !ring.empty()) {
            const std::uint8_t* p = nullptr;
            const std::uint32_t n = std::min(ring.chunk(p), take);
            ASSERT_GT(n, 0u);
            ASSERT_LE(n, kExrmBufferSize);
            ASSERT_TRUE(std::equal(p, p + n, model.begin()));
            ring.consume(n);
            model.erase(model.begin(), model.begin() + n);
            take -= n;
        }
        ASSERT_EQ(ring.size(), model.size());
    }
}

TEST(FramedTransport, TunnelAnswers)
{
    const std::string body200 = std::string("\x00\x00\x03" "s-1" "\x7f\x00\x00\x01" "\x00\x02", 12);
    struct Case {
        const char* what;
        std::string answer;
        std::int32_t code;
        bool established;
    } cases[] = {
        {"404", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", kTcpBadHttp, false},
        {"200 without a length", "HTTP/1.0 200 OK\r\n\r\n" + body200, kTcpBadHttp, false},
        {"a body cut short", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n" + body200.substr(0, 5), kTcpBadHttp, false},
        {"a body still coming", "HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n" + body200.substr(0, 5), 0, false},
        {"no end of header in 8192 bytes", "HTTP/1.0 200 OK\r\n" + std::string(8200, 'x'), kTcpBadHttp, false},
        {"the tunnel stands", "HTTP/1.0 200 OK\r\ncontent-LENGTH: 2147483647\r\n\r\n" + body200, 0, true},
        {"fields past the declared body", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n" + std::string(9, '\0'),
         kTcpBadHttp, false},
        {"fields that end the declared body", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n" + body200, 0, true},
    };
    // Each answer reads the same whole and in pieces of every size given (0: whole).
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(7)}) {
            Frames got;
            WdqProtocol protocol(nullptr, &got);
            protocol.setTunnel(ExrmProxyData::http("127.0.0.1", 8080, 1533, false, "", ""), "server.example");
            std::int32_t code = 0;
            const std::size_t step = piece == 0 ? c.answer.size() : piece;
            for (std::size_t at = 0; at < c.answer.size() && code == 0; at += step)
                code = protocol.feed(c.answer.data() + at, static_cast<std::uint32_t>(std::min(step, c.answer.size() - at)));
            EXPECT_EQ(code, c.code) << c.what << " in pieces of " << piece;
            EXPECT_EQ(protocol.tunnelEstablished(), c.established) << c.what << " in pieces of " << piece;
            if (!c.established)
                continue;
            EXPECT_EQ(got.connectedCount, 1);
            EXPECT_EQ(protocol.tunnelSession(), "s-1");
            const auto f = frame(3, 9);
            EXPECT_EQ(protocol.feed(f.data(), static_cast<std::uint32_t>(f.size())), 0);
            ASSERT_EQ(got.frames.size(), 1u);
        }
    }
}

// The negotiator's request, then each answer read in turn.
struct ProxyCase {
    const char* what;
    std::function<std::unique_ptr<ExrmProxyProtocol>()> make;
    std::vector<std::string> exchange;   // what is sent (hex), or "<" and an answer read (hex)
    std::int32_t result;
};

TEST(Proxies, RequestsAndAnswers)
{
    const std::uint32_t server = dottedAddress("10.1.2.3");
    const auto socks4 = [=](std::uint32_t address) {
        return [=] {
            const auto d = ExrmProxyData::socks4("127.0.0.1", 1080, "u", 1533, 0);
            return std::unique_ptr<ExrmProxyProtocol>(new ExrmSocks4Proxy(address, d.serverPort, d, "im.example"));
        };
    };
    const auto socks5 = [=](std::uint32_t address, std::uint16_t option) {
        return [=] {
            const auto d = ExrmProxyData::socks5("127.0.0.1", 1080, option, "ab", "cd", 0, 1533);
            return std::unique_ptr<ExrmProxyProtocol>(new ExrmSocks5Proxy(address, d.serverPort, d, "im.example"));
        };
    };
    const auto https = [](const char* user, const char* host) {
        return [=] {
            const auto d = ExrmProxyData::http("127.0.0.1", 3128, 1533, true, user, "b");
            return std::unique_ptr<ExrmProxyProtocol>(new ExrmHttpsProxy(0xFFFFFFFFu, d.serverPort, d, host));
        };
    };
    const std::string connectRequest = hex(reinterpret_cast<const std::uint8_t*>("CONNECT im.example:1533 HTTP/1.0\r\n\r\n"), 36);
    const std::string withAuth = hex(reinterpret_cast<const std::uint8_t*>(
                                         "CONNECT im.example:1533 HTTP/1.0\r\nProxy-Authorization: Basic YTpi\r\n\r\n"),
                                     69);
    const auto text = [](const std::string& s) { return hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    ProxyCase cases[] = {
        {"SOCKS4 granted in reads of 3 and 5", socks4(server), {"040105fd0a01020375" "00", "<005a00", "<0000000000"}, kProxyDone},
        {"SOCKS4 refused with 91", socks4(server), {"040105fd0a01020375" "00", "<005b000000000000"}, kTcpBadHttp},
        {"SOCKS4A for a name", socks4(0xFFFFFFFFu),
         {"040105fd00000001" "7500" + text("im.example") + "00", "<005a000000000000"}, kProxyDone},
        {"SOCKS5 without authentication", socks5(server, 0),
         {"050100", "<0500", "050100010a01020305fd", "<05000001" "0a010203" "05fd"}, kProxyDone},
        {"SOCKS5 method 2 not offered", socks5(server, 0), {"050100", "<0502"}, kTcpBadHttp},
        {"SOCKS5 user and password, then a name", socks5(0xFFFFFFFFu, 1),
         {"05020002", "<0502", "01026162026364", "<0100", "05010003" "0a" + text("im.example") + "05fd",
          "<05000001000000000000" "ffff"},
         kProxyDone},
        {"SOCKS5 password refused", socks5(server, 1), {"05020002", "<0502", "01026162026364", "<0101"}, kTcpBadHttp},
        {"SOCKS5 answer with address type 3", socks5(server, 0),
         {"050100", "<0500", "050100010a01020305fd", "<05000003" "0a010203" "05fd"}, kTcpBadHttp},
        {"CONNECT refused with 407", https("", "im.example"),
         {connectRequest, "<" + text("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n")}, kTcpBadHttp},
        {"CONNECT granted, 5 bytes more dropped", https("a", "im.example"),
         {withAuth, "<" + text("HTTP/1.1 200 Connection established\r\n"), "<" + text("\r\nhello")}, kProxyDone},
    };
    for (auto& c : cases) {
        auto proxy = c.make();
        ASSERT_EQ(proxy->start(), 0) << c.what;
        std::int32_t result = 0;
        for (std::size_t i = 0; i < c.exchange.size(); ++i) {
            if (c.exchange[i][0] != '<') {
                EXPECT_EQ(hex(proxy->takeSent()), c.exchange[i]) << c.what << " step " << i;
                continue;
            }
            const auto answer = unhex(c.exchange[i].substr(1));
            ExrmInBuffer& in = proxy->inputBuffer();
            std::memcpy(in.writePoint(), answer.data(), answer.size());
            in.added(static_cast<std::uint32_t>(answer.size()));
            result = proxy->dataReceived();
        }
        EXPECT_EQ(result, c.result) << c.what;
        if (result == kProxyDone) {
            EXPECT_EQ(proxy->inputBuffer().used(), 0u) << c.what;   // what followed the answer is dropped
        }
    }
}

TEST(Proxies, CredentialsGoOnlyToTheProxyAndNamesCannotBreakTheRequestLine)
{
    EXPECT_EQ(proxyAuthorizationLines("", "secret"), "");
    EXPECT_EQ(proxyAuthorizationLines("a", "b"), "Proxy-Authorization: Basic YTpi\r\n");
    for (const char* host : {"im.example\r\nX-Injected: 1", "two words", "", "tab\there"}) {
        const auto d = ExrmProxyData::http("127.0.0.1", 3128, 1533, true, "", "");
        ExrmHttpsProxy proxy(0xFFFFFFFFu, d.serverPort, d, host);
        EXPECT_EQ(proxy.start(), kTcpBadHttp) << host;
        EXPECT_TRUE(proxy.takeSent().empty()) << host;
    }
    EXPECT_TRUE(usableRequestHost("im.example"));
    // The tunnel's requests name the server too.
    ExrmCommMngr manager;
    Frames events;
    WdqProtocol tunnel(&manager, &events);
    EXPECT_EQ(tunnel.connect("im.example\r\nX: 1", 0xFFFFFFFFu, 1533,
                             ExrmProxyData::http("127.0.0.1", 3128, 0, false, "", "")),
              kTcpBadHttp);
    EXPECT_EQ(tunnel.takeQueued().size(), 0u);
    const auto d = ExrmProxyData::socks5("127.0.0.1", 1080, 0, "", "", 0, 1533);
    ExrmSocks5Proxy longName(0xFFFFFFFFu, d.serverPort, d, std::string(256, 'h'));
    longName.start();
    longName.takeSent();
    const std::uint8_t method[] = {5, 0};
    std::memcpy(longName.inputBuffer().writePoint(), method, 2);
    longName.inputBuffer().added(2);
    EXPECT_EQ(longName.dataReceived(), kTcpBadHttp);
}

TEST(Proxies, RecordKeepsPortsAndTimeOutsAsTheKindSays)
{
    const auto s4 = ExrmProxyData::socks4("10.0.0.1", 1080, "u", 1533, 0);
    EXPECT_EQ(s4.proxyPort, htons(1080));
    EXPECT_EQ(s4.serverPort, htons(1533));
    EXPECT_EQ(s4.proxyAddress, dottedAddress("10.0.0.1"));
    EXPECT_EQ(s4.timeout, 60u);
    const auto https = ExrmProxyData::http("proxy.example", 3128, 1533, true, "", "");
    EXPECT_EQ(https.serverPort, 1533);
    EXPECT_EQ(https.proxyAddress, 0xFFFFFFFFu);
    EXPECT_EQ(https.timeout, 10u);
    EXPECT_EQ(https.resolveMode, 1u);
    EXPECT_EQ(ExrmProxyData::http("p", 1, 2, false, "", "").timeout, 60u);
}

TEST(TransportCodes, MapToConnectionCodes)
{
    const std::pair<std::int32_t, std::uint32_t> table[] = {
        {0, 0},           {1, 0x80000001u},  {2, 0x80000201u},  {4, 0x80000203u}, {5, 0x80000018u},
        {6, 0x80000204u}, {12, 0x8000020Au}, {31, 0x80000220u}, {32, 0x8000021Fu}, {33, 0x8000021Eu},
        {41, 0x80000221u}, {43, 0x80000223u}, {46, 0x80000226u}, {13, 0x80000000u}, {47, 0x80000000u},
    };
    for (const auto& [code, expected] : table)
        EXPECT_EQ(transportResultCode(code), expected) << code;
    EXPECT_EQ(transportCode(ECONNREFUSED, 41), kTcpRefused);
    EXPECT_EQ(transportCode(ECONNRESET, 41), kTcpReset);
    EXPECT_EQ(transportCode(EDOM, 41), kTcpLost);
}

// A peer on loopback that accepts one connection and reads only when told.
class LoopbackPeer {
public:
    LoopbackPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small window that does not grow: output stalls whatever the
        // machine's buffer limits.
        const int window = 65536;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackPeer()
    {
        if (peer_ >= 0)
            ::close(peer_);
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }
    void accept() { peer_ = ::accept(listener_, nullptr, nullptr); }
    // Bytes sent, then the connection closed.
    void sendAndClose(const std::string& bytes)
    {
        ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(peer_);
        peer_ = -1;
    }
    // What has arrived, without waiting.
    std::string readNow()
    {
        std::string out;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    std::uint16_t port_ = 0;
};

struct Connected {
    ExrmCommMngr manager;
    LoopbackPeer peer;
    Frames events;
    std::unique_ptr<WdqProtocol> protocol;
    Connected() : protocol(std::make_unique<WdqProtocol>(&manager, &events))
    {
        protocol->connect("127.0.0.1", dottedAddress("127.0.0.1"), peer.port(), ExrmProxyData::none(0));
        peer.accept();
        manager.runUntil([&] { return protocol->connectedNow(); }, 5000);
    }
    ~Connected() { protocol.reset(); }
};

TEST(FramedTransport, OneKeepAliveBytePerIdleInterval)
{
    Connected c;
    ASSERT_TRUE(c.protocol->connectedNow());
    ASSERT_EQ(c.protocol->socket()->keepAliveInterval(), 60u);
    // The checks fall on the manager's ticks, which its own five-second
    // timer advances too, between the test's, on a slow machine.
    std::string seen;
    while (c.manager.ticks() < 24) {
        c.manager.tick();
        c.manager.pump(0);
        seen += c.peer.readNow();
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.manager.ticks() / 12)) << "after tick " << c.manager.ticks();
    }
    EXPECT_EQ(seen, std::string("\x80\x80"));
    // A frame sent and read back: the socket carries its length and bytes.
    const std::uint8_t message[] = {1, 2, 3};
    ASSERT_EQ(c.protocol->send(3, message, 7), 0);
    c.manager.runUntil([&] { return c.protocol->pending() == 0; }, 5000);
    c.manager.runUntil([&] { return (seen = c.peer.readNow()).size() >= 7; }, 5000);
    EXPECT_EQ(hex(reinterpret_cast<const std::uint8_t*>(seen.data()), seen.size()), "00000003010203");
    EXPECT_EQ(c.protocol->send(-1, message, 7), kSendRefused);
}

TEST(FramedTransport, StalledOutputBreaksOnTheFifteenthIdleCheck)
{
    Connected c;
    ASSERT_TRUE(c.protocol->connectedNow());
    // More than loopback's buffers hold, to a peer that reads nothing.
    std::vector<std::uint8_t> block(1 << 20, 0x42);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(c.protocol->send(static_cast<std::int64_t>(block.size()), block.data(), 3), 0);
    for (int i = 0; i < 50; ++i)
        c.manager.pump(10);
    ASSERT_GT(c.protocol->pending(), 0u);
    // The manager's tick at the break: the checks fall on its ticks, which its
    // own five-second timer advances too, between the test's, on a slow
    // machine (a break counted in the test's ticks came one early).
    std::uint32_t brokeAt = 0;
    for (int tick = 1; tick <= 400 && c.events.lost < 0; ++tick) {
        c.manager.tick();
        c.manager.pump(0);
        if (c.events.lost >= 0)
            brokeAt = c.manager.ticks();
    }
    EXPECT_EQ(c.events.lost, kTcpLost);
    // The first check sees the bytes written; fifteen idle checks follow.
    EXPECT_EQ(brokeAt, 12u * 16);
}

// A connection closed gracefully ends when the peer closes it too, and the
// owner is told: a closing socket once passed over what the peer sent and
// its close, so the connection agent never told its client that the link
// had closed, and a logout through the agent waited in vain.
TEST(FramedTransport, APeersCloseEndsAGracefulCloseAndIsTold)
{
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the peer answers, then closes" : "the peer closes");
        Connected c;
        ASSERT_TRUE(c.protocol->connectedNow());
        c.protocol->close();
        // The close frame goes out; the socket is closing, not closed.
        std::string seen;
        ASSERT_TRUE(c.manager.runUntil([&] { return !(seen += c.peer.readNow()).empty(); }, 30000));
        c.manager.pump(0);
        EXPECT_EQ(c.events.lost, -1) << "closed before the peer closed";
        const std::vector<std::uint8_t> answer = frame(3, 0x41);
        c.peer.sendAndClose(answers ? std::string(answer.begin(), answer.end()) : std::string());
        EXPECT_TRUE(c.manager.runUntil([&] { return c.events.lost >= 0; }, 30000)) << "the peer's close was not told";
        EXPECT_EQ(c.events.lost, kTcpLost);
        EXPECT_TRUE(c.events.frames.empty()) << "a closing connection hands on what came";
    }
}

TEST(FramedTransport, EventsOfAnUnstartedSocketAreIgnored)
{
    ExrmCommMngr manager;
    LoopbackPeer peer;
    Frames events;
    WdqProtocol protocol(&manager, &events);
    // The connect is asked for before the loop ran the socket's start.
    protocol.connect("127.0.0.1", dottedAddress("127.0.0.1"), peer.port(), ExrmProxyData::none(0));
    EXPECT_FALSE(protocol.socket()->started());
    EXPECT_FALSE(protocol.connectedNow());
    manager.runUntil([&] { return protocol.connectedNow(); }, 5000);
    EXPECT_TRUE(protocol.socket()->started());
    EXPECT_TRUE(protocol.connectedNow());
    EXPECT_EQ(events.connectedCount, 1);
}

} // namespace
