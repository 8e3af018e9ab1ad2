// messaging/toolkit/tests/community.h — the community server stand-in run by
// a test on a free loopback port with a data home of its own and one user,
// and a connection that records its events.
#pragma once

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/wdqkconn.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace prly::test {

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "wonder land";

class Community {
public:
    explicit Community(std::vector<std::string> options = {})
    {
        home_ = qantest::freshFolder("community");
        const std::string environment = "QAN_HOME='" + home_.string() + "' QAN_PASSWORD_HASH_COST=minimal ";
        qantest::commandOutput("printf '%s\\n' '" + std::string(kPassword) + "' | " + environment +
                               QAN_COMMUNITY_PROGRAM + " --add-user " + kUser);
        std::vector<std::string> arguments{QAN_COMMUNITY_PROGRAM, "--port", "0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        child_ = std::make_unique<qantest::Child>(
            arguments, std::vector<std::string>{"QAN_HOME=" + home_.string(), "QAN_PASSWORD_HASH_COST=minimal",
                                                "ASAN_OPTIONS=detect_leaks=0"});
        const std::string port = child_->waitFor(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"), 60);
        port_ = port.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(port));
    }
    std::uint16_t port() const { return port_; }
    const std::string& output() { return child_->output(); }
    bool says(const std::string& pattern, int seconds = 10) { return !child_->waitFor(std::regex(pattern), seconds).empty(); }

private:
    std::filesystem::path home_;
    std::unique_ptr<qantest::Child> child_;
    std::uint16_t port_ = 0;
};

// The client's settings file: the server's port and any further lines.
inline void writeClientSettings(std::uint16_t port, const std::string& more = {})
{
    std::FILE* f = std::fopen(settingsPath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[Connectivity]\r\nWDQS_PORT=%u\r\n%s", port, more.c_str());
    std::fclose(f);
}

class Session : public WdqkConnection {
public:
    using WdqkConnection::WdqkConnection;
    int loggedIn = 0;
    std::vector<std::uint32_t> loggedOut;

    // Logs in and waits for the login or its end; true when logged in.
    bool login(const char* host, const char* password, const ExrmProxyData& proxy = ExrmProxyData::none(0),
               int timeoutMs = 30000)
    {
        const int in = loggedIn;
        const std::size_t out = loggedOut.size();
        EXPECT_EQ(loginByPassword(host, kLoginUserClient, kUser, password, 0, UserStatus(), proxy, "main"), 0u);
        manager().runUntil([&] { return loggedIn > in || loggedOut.size() > out; }, timeoutMs);
        return loggedIn > in;
    }
    // Logs out and waits until the server closed the session.
    bool logoutAndWait(int timeoutMs = 20000)
    {
        const std::size_t out = loggedOut.size();
        logout(0);
        return manager().runUntil([&] { return loggedOut.size() > out; }, timeoutMs);
    }

protected:
    void onLoggedIn() override { ++loggedIn; }
    void onLoggedOut(std::uint32_t reason) override { loggedOut.push_back(reason); }
};

} // namespace prly::test
