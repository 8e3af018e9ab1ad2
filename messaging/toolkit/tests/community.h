// messaging/toolkit/tests/community.h — the community server stand-in run by
// a test on a free loopback port with a data home of its own and its users
// (one unless told), and a connection that records its events.
#pragma once

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/wdqkconn.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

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

private:
    std::filesystem::path home_;
    std::unique_ptr<qantest::Child> child_;
    std::uint16_t port_ = 0;
};

// This test program's own path, to run one of its cases as a peer process.
inline std::string thisProgram()
{
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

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

namespace prly::test {

// A port nobody listens on now, for programs that want theirs named.
inline std::uint16_t freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline std::string installed(const char* program)
{
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
        const std::string path = std::string(folder) + program;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// A proxy program of the system on a loopback port with a configuration of
// the test's own; empty program() when the program is not installed.
class ProxyProgram {
public:
    enum Kind { Microsocks, Dante, Tinyproxy };
    ProxyProgram(Kind kind, const std::string& user = {}, const std::string& password = {})
    {
        const char* names[] = {"microsocks", "danted", "tinyproxy"};
        program_ = installed(names[kind]);
        if (program_.empty())
            return;
        port_ = freePort();
        const std::filesystem::path folder = qantest::freshFolder(names[kind]);
        const std::string config = (folder / "proxy.conf").string();
        std::vector<std::string> arguments{program_};
        std::string ready;
        switch (kind) {
        case Microsocks:
            arguments.insert(arguments.end(), {"-i", "127.0.0.1", "-p", std::to_string(port_)});
            if (!user.empty())
                arguments.insert(arguments.end(), {"-u", user, "-P", password});
            break;
        case Dante: {
            std::FILE* f = std::fopen(config.c_str(), "w");
            std::fprintf(f,
                         "logoutput: stderr\ninternal: 127.0.0.1 port = %u\nexternal: 127.0.0.1\n"
                         "clientmethod: none\nsocksmethod: none\n%s"
                         "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                         "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 protocol: tcp }\n",
                         port_, ::geteuid() == 0 ? "user.unprivileged: nobody\n" : "");
            std::fclose(f);
            arguments.insert(arguments.end(), {"-f", config, "-N", "1", "-p", (folder / "danted.pid").string()});
            ready = "running";
            break;
        }
        case Tinyproxy: {
            std::FILE* f = std::fopen(config.c_str(), "w");
            std::fprintf(f, "Port %u\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n%s",
                         port_, user.empty() ? "" : ("BasicAuth " + user + " " + password + "\n").c_str());
            std::fclose(f);
            arguments.insert(arguments.end(), {"-d", "-c", config});
            ready = "listening on fd";
            break;
        }
        }
        child_ = std::make_unique<qantest::Child>(arguments, std::vector<std::string>{});
        if (!ready.empty())
            child_->waitFor(ready, 20);
        // Ready once it takes connections.
        for (int i = 0; i < 200; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port_);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (up)
                break;
            ::usleep(20000);
        }
    }
    const std::string& program() const { return program_; }
    std::uint16_t port() const { return port_; }
    const std::string& output() { return child_->output(); }

private:
    std::string program_;
    std::uint16_t port_ = 0;
    std::unique_ptr<qantest::Child> child_;
};

} // namespace prly::test
