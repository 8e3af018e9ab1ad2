// messaging/toolkit/tests/community.h — the community server stand-in run by
// a test on a free loopback port with a data home of its own and its users
// (one unless told), and a connection that records its events.
#pragma once

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/wdqkconn.h"
#include "messaging/toolkit/tests/proxyprogram.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/this_program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace prly::test {

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "wonder land";

class Community {
public:
    // Every user has the password kPassword.
    explicit Community(std::vector<std::string> options = {}, const std::vector<std::string>& users = {kUser})
    {
        home_ = qantest::freshFolder("community");
        const std::string environment = "QAN_HOME='" + home_.string() + "' QAN_PASSWORD_HASH_COST=minimal ";
        for (const std::string& user : users)
            qantest::commandOutput("printf '%s\\n' '" + std::string(kPassword) + "' | " + environment +
                                   QAN_COMMUNITY_PROGRAM + " --add-user " + user);
        std::vector<std::string> arguments{QAN_COMMUNITY_PROGRAM, "--port", "0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        child_ = std::make_unique<qantest::Child>(
            arguments, std::vector<std::string>{"QAN_HOME=" + home_.string(), "QAN_PASSWORD_HASH_COST=minimal",
                                                "ASAN_OPTIONS=detect_leaks=0"});
        const std::string port = child_->waitFor("listening on 127\\.0\\.0\\.1:(\\d+)", 60);
        port_ = port.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(port));
    }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& home() const { return home_; }
    const std::string& output() { return child_->output(); }
    bool says(const std::string& pattern, int seconds = 10) { return !child_->waitFor(pattern, seconds).empty(); }
    pid_t pid() const { return child_->pid(); }

private:
    std::filesystem::path home_;
    std::unique_ptr<qantest::Child> child_;
    std::uint16_t port_ = 0;
};

using qantest::thisProgram;

// The client's settings file while it lives: the server's port and any
// further lines.
class ClientSettings {
public:
    explicit ClientSettings(std::uint16_t port, const std::string& more = {})
    {
        std::FILE* f = std::fopen(settingsPath().c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f)
            return;
        std::fprintf(f, "[Connectivity]\r\nWDQS_PORT=%u\r\n%s", port, more.c_str());
        std::fclose(f);
    }
    ~ClientSettings() { std::remove(settingsPath().c_str()); }
    ClientSettings(const ClientSettings&) = delete;
    ClientSettings& operator=(const ClientSettings&) = delete;
};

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
