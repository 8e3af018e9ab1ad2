// messaging/toolkit/tests/fuzz/transportany.h — any bytes through what reads
// the transport's input: the framing's receive path (framed and behind the
// tunnel's HTTP answer), the proxies' answer readers, and the agent queue's
// fragment combiner. Shared by the libFuzzer programs and the sanitized
// test that runs them over mutations.
#pragma once

#include "messaging/toolkit/agentlink.h"
#include "messaging/toolkit/exrmproxy.h"
#include "messaging/toolkit/wdqproto.h"

#include <cstring>

namespace prly::test {

struct NoListener : WdqTransportListener {
    void transportConnected() override {}
    void transportResolved(const std::vector<std::uint32_t>&) override {}
    void transportResolveFailed(std::int32_t) override {}
    void transportConnectFailed(std::int32_t) override {}
    void transportLost(std::int32_t) override {}
    void transportFrame(std::uint32_t n, const std::uint8_t* bytes) override
    {
        if (n)
            sum += bytes[0] + bytes[n - 1];
    }
    unsigned sum = 0;
};

// The reads are cut where the first byte says, so that headers straddle them.
inline void feedInReads(const std::uint8_t* data, std::size_t size, const std::function<bool(const std::uint8_t*, std::uint32_t)>& read)
{
    const std::size_t step = size ? 1 + data[0] % 64 : 1;
    for (std::size_t at = 0; at < size; at += step)
        if (!read(data + at, static_cast<std::uint32_t>(std::min(step, size - at))))
            return;
}

inline void readTransportAnything(const std::uint8_t* data, std::size_t size)
{
    for (bool tunnel : {false, true}) {
        NoListener listener;
        WdqProtocol protocol(nullptr, &listener);
        if (tunnel)
            protocol.setTunnel(ExrmProxyData::http("127.0.0.1", 8080, 1533, false, "", ""), "server.example");
        feedInReads(data, size, [&](const std::uint8_t* p, std::uint32_t n) { return protocol.feed(p, n) == 0; });
    }
}

inline void readProxyAnswersAnything(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t server = dottedAddress("10.0.0.1");
    const auto socks4 = ExrmProxyData::socks4("127.0.0.1", 1080, "u", 1533, 0);
    const auto socks5 = ExrmProxyData::socks5("127.0.0.1", 1080, 1, "u", "p", 0, 1533);
    const auto plain5 = ExrmProxyData::socks5("127.0.0.1", 1080, 0, "", "", 0, 1533);
    const auto https = ExrmProxyData::http("127.0.0.1", 3128, 1533, true, "u", "p");
    std::unique_ptr<ExrmProxyProtocol> proxies[] = {
        std::make_unique<ExrmSocks4Proxy>(server, socks4.serverPort, socks4, "im.example"),
        std::make_unique<ExrmSocks4Proxy>(0xFFFFFFFFu, socks4.serverPort, socks4, "im.example"),
        std::make_unique<ExrmSocks5Proxy>(0xFFFFFFFFu, socks5.serverPort, socks5, "im.example"),
        std::make_unique<ExrmSocks5Proxy>(server, plain5.serverPort, plain5, "im.example"),
        std::make_unique<ExrmHttpsProxy>(0xFFFFFFFFu, https.serverPort, https, "im.example"),
    };
    for (auto& proxy : proxies) {
        if (proxy->start() != 0)
            continue;
        feedInReads(data, size, [&](const std::uint8_t* p, std::uint32_t n) {
            ExrmInBuffer& in = proxy->inputBuffer();
            std::uint8_t* point = in.writePoint();
            const std::uint32_t take = std::min(n, in.freeSpace());
            if (!point || take == 0)
                return false;
            std::memcpy(point, p, take);
            in.added(take);
            proxy->takeSent();
            return proxy->dataReceived() == 0;
        });
    }
}

// Each 16 bytes a fragment's id, index and count as the other process might
// have written them, then data; and the whole as one record of the queues.
inline void readFragmentsAnything(const std::uint8_t* data, std::size_t size)
{
    MessageCombiner combiner([](CommMsg&) {}, std::chrono::milliseconds(1000));
    for (std::size_t at = 0; at + 12 <= size; at += 16) {
        Fragment f;
        std::memcpy(&f.id, data + at, 4);
        std::memcpy(&f.index, data + at + 4, 4);
        std::memcpy(&f.count, data + at + 8, 4);
        f.id %= 4;
        f.count %= 8;   // small counts complete now and then; others are refused
        if (data[at + 11] & 0x80)
            f.count |= 0x80000000u;
        f.index %= 9;
        std::memcpy(f.data, data, std::min<std::size_t>(size, kFragmentData));
        combiner.add(f);
    }
    OzmiNdr reader(static_cast<std::uint32_t>(size), data);
    CommMsg message;
    message.unmarshal(reader);
}

} // namespace prly::test
