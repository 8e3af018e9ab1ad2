// Logins to the community server stand-in through the system's proxy
// programs, each started on loopback with a configuration of the test's own:
// microsocks (SOCKS5 with user and password), danted (SOCKS4 and SOCKS5) and
// tinyproxy (CONNECT and the HTTP tunnel).

#include "messaging/toolkit/tests/community.h"

namespace {

using namespace prly;
using prly::test::Community;
using prly::test::ProxyProgram;
using prly::test::Session;

struct ProxiedCase {
    const char* what;
    ProxyProgram::Kind program;
    const char* proxyUser;       // what the proxy requires
    std::function<ExrmProxyData(std::uint16_t proxyPort, std::uint16_t serverPort)> record;
    std::uint32_t endsWith;      // 0: logs in
};

const ProxiedCase kProxiedCases[] = {
    {"microsocks, user and password, the proxy resolves", ProxyProgram::Microsocks, "mu",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::socks5("127.0.0.1", p, 1, "mu", "mp", 0, 0); }, 0},
    {"microsocks, the client resolves", ProxyProgram::Microsocks, "mu",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::socks5("127.0.0.1", p, 1, "mu", "mp", 1, 0); }, 0},
    {"microsocks, a wrong password", ProxyProgram::Microsocks, "mu",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::socks5("127.0.0.1", p, 1, "mu", "xx", 0, 0); },
     0x8000020Au},
    {"microsocks, no authentication offered", ProxyProgram::Microsocks, "mu",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::socks5("127.0.0.1", p, 0, "", "", 0, 0); },
     0x8000020Au},
    {"danted, SOCKS4 with the address", ProxyProgram::Dante, "",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::socks4("127.0.0.1", p, "", 0, 1); }, 0},
    {"danted, SOCKS5", ProxyProgram::Dante, "",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::socks5("127.0.0.1", p, 0, "", "", 0, 0); }, 0},
    {"tinyproxy, CONNECT with credentials", ProxyProgram::Tinyproxy, "tu",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::http("127.0.0.1", p, 0, true, "tu", "tp"); }, 0},
    {"tinyproxy, CONNECT refused with 407", ProxyProgram::Tinyproxy, "tu",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::http("127.0.0.1", p, 0, true, "tu", "no"); },
     0x8000020Au},
    {"tinyproxy, the HTTP tunnel", ProxyProgram::Tinyproxy, "",
     [](std::uint16_t p, std::uint16_t) { return ExrmProxyData::http("127.0.0.1", p, 0, false, "", ""); }, 0},
};

TEST(ProxiedLogin, ThroughTheSystemsProxies)
{
    Community server;
    ASSERT_NE(server.port(), 0);
    const prly::test::ClientSettings settings(server.port());
    for (const auto& c : kProxiedCases) {
        ProxyProgram proxy(c.program, c.proxyUser, std::string(c.proxyUser).empty() ? "" : std::string(1, c.proxyUser[0]) + "p");
        if (proxy.program().empty()) {
            std::printf("skipped (%s): the proxy program is not installed\n", c.what);
            continue;
        }
        ExrmCommMngr manager;
        Session session(manager);
        const bool in = session.login("127.0.0.1", prly::test::kPassword, c.record(proxy.port(), server.port()));
        EXPECT_EQ(in, c.endsWith == 0) << c.what << "\n" << proxy.output();
        if (in) {
            EXPECT_EQ(session.ownLogin().userId, prly::test::kUser) << c.what;
            // The way went through the proxy.
            const char* seen[] = {"connected to 127.0.0.1", "", "Established connection"};
            EXPECT_NE(proxy.output().find(seen[c.program]), std::string::npos) << c.what << "\n" << proxy.output();
            const ExrmProxyData record = c.record(proxy.port(), server.port());
            if (record.kind == kProxyTunnel) {
                EXPECT_TRUE(dynamic_cast<WdqProtocolWrapper*>(session.protocol())->transport().tunnelEstablished());
            }
            EXPECT_TRUE(session.logoutAndWait()) << c.what;
            EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{0}) << c.what;
        } else {
            EXPECT_EQ(session.loggedOut, std::vector<std::uint32_t>{c.endsWith}) << c.what;
        }
    }
}

TEST(ProxiedLogin, TheTunnelToTheServerItself)
{
    Community server;
    const prly::test::ClientSettings settings(server.port());
    ExrmCommMngr manager;
    Session session(manager);
    ASSERT_TRUE(session.login("127.0.0.1", prly::test::kPassword,
                              ExrmProxyData::http("127.0.0.1", server.port(), 0, false, "", "")));
    auto* wrapper = dynamic_cast<WdqProtocolWrapper*>(session.protocol());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->transport().tunnelEstablished());
    EXPECT_TRUE(session.logoutAndWait());
}

TEST(ProxiedLogin, AServerNameOnlyTheProxyMayResolve)
{
    ProxyProgram proxy(ProxyProgram::Microsocks);
    if (proxy.program().empty())
        GTEST_SKIP() << "microsocks is not installed";
    const prly::test::ClientSettings settings(9);
    ExrmCommMngr manager;
    // Resolve mode 2: the client's lookup fails, the proxy is asked by name
    // (and cannot find it either); mode 1: the lookup's failure ends it.
    struct Case {
        std::uint32_t mode;
        bool proxyAsked;
    } cases[] = {{2, true}, {1, false}};
    for (const auto& c : cases) {
        Session session(manager);
        EXPECT_FALSE(session.login("no-such-host.invalid", "x",
                                   ExrmProxyData::socks5("127.0.0.1", proxy.port(), 0, "", "", c.mode, 0)));
        ASSERT_EQ(session.loggedOut.size(), 1u) << c.mode;
        if (c.proxyAsked)
            EXPECT_EQ(session.loggedOut[0], 0x8000020Au) << c.mode;   // the proxy's refusal
        else
            EXPECT_GE(session.loggedOut[0], 0x8000021Eu) << c.mode;   // a lookup code
    }
}

} // namespace
