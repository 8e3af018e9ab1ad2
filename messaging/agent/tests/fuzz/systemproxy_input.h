// messaging/agent/tests/fuzz/systemproxy_input.h — one input as the
// system's proxy settings: its lines are https_proxy, all_proxy, no_proxy
// and the server's name (a line not there leaves its setting unset). The
// record read is no proxy when neither proxy setting is there, and otherwise
// names its proxy by a host of no "/" or "@" with a port from 1 to 65535, or
// by no name at all; the server's port is the one asked for.
// Shared by systemproxy_fuzzer and the seed replay of messaging_toolkit_tests.
#pragma once

#include "messaging/agent/systemproxy.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace systemproxyfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "system proxy: %s\n", what);
    std::abort();
}

inline constexpr const char* kNames[] = {"https_proxy", "all_proxy", "no_proxy"};
inline constexpr std::uint16_t kServerPort = 1533;

inline prly::ExrmProxyData readSettings(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> lines;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at <= text.size() && lines.size() < 4;) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const std::string server = lines.size() > 3 ? lines[3] : "community.example.org";
    const prly::ExrmProxyData proxy = prly::systemProxy(server, kServerPort, [&](const char* name) -> const char* {
        for (std::size_t i = 0; i < 3; ++i)
            if (std::strcmp(name, kNames[i]) == 0)
                return i < lines.size() ? lines[i].c_str() : nullptr;
        return nullptr;   // the upper-case names: not set
    });
    const bool named = (lines.size() > 0 && !lines[0].empty() && lines[0][0] != '\0') ||
                       (lines.size() > 1 && !lines[1].empty() && lines[1][0] != '\0');
    if (!named && proxy.kind != prly::kProxyNone)
        wrong("a proxy no setting names");
    if (proxy.serverPortHost() != kServerPort)
        wrong("the server's port is another one");
    if (proxy.kind != prly::kProxyNone) {
        const std::string host = proxy.proxyHost.c_str();
        if (host.find_first_of("/@") != std::string::npos)
            wrong("the proxy's name holds a part of the address that is not its name");
        if (!host.empty() && proxy.proxyPortHost() == 0)
            wrong("a named proxy without a port");
    }
    return proxy;
}

} // namespace systemproxyfuzz
