// messaging/agent/tests/systemproxy_test.cpp — the proxy the connection
// agent takes from the system's settings, and systemproxy_fuzzer's seeds
// replayed (the input aborts on a proxy no setting names or a port of none).

#include "messaging/agent/tests/fuzz/systemproxy_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace systemproxy_test {

using namespace prly;

prly::ExrmProxyData read(const std::string& settings)
{
    return systemproxyfuzz::readSettings(reinterpret_cast<const std::uint8_t*>(settings.data()), settings.size());
}

TEST(SystemProxy, TheSettingsNameTheProxyItsPortAndWhoIsBypassed)
{
    const struct {
        const char* settings;
        std::uint32_t kind;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"http://proxy.example.org:3128", kProxyHttps, "proxy.example.org", 3128},
        {"\nsocks5h://alice:s3cret@127.0.0.1:1080/", kProxySocks5, "127.0.0.1", 1080},
        {"socks4a://gate", kProxySocks4, "gate", 1080},
        {"proxy.example.org", kProxyHttps, "proxy.example.org", 80},
        {"http://proxy:8080\n\nlocalhost, .example.org\nchat.example.org", kProxyNone, "", 0},
        {"http://proxy:8080\n\nexample.org\nnotexample.org", kProxyHttps, "proxy", 8080},
        {"", kProxyNone, "", 0},
        // A port that is no port names no proxy any connection reaches.
        {"http://127.0.0.1:75536", kProxyHttps, "", 0},
        {"http://127.0.0.1:80x", kProxyHttps, "", 0},
        {"http://127.0.0.1:0", kProxyHttps, "", 0},
    };
    for (const auto& c : cases) {
        const ExrmProxyData proxy = read(c.settings);
        EXPECT_EQ(proxy.kind, c.kind) << c.settings;
        if (proxy.kind == kProxyNone)
            continue;
        EXPECT_STREQ(proxy.proxyHost.c_str(), c.host) << c.settings;
        if (*c.host) {
            EXPECT_EQ(proxy.proxyPortHost(), c.port) << c.settings;
        }
    }
}

TEST(SystemProxy, EverySeedIsReadAsItsSettingsSay)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SYSTEMPROXY_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        read(qantest::fileContent(entry.path()));
        ++seeds;
    }
    EXPECT_GE(seeds, 8);
}

} // namespace systemproxy_test
