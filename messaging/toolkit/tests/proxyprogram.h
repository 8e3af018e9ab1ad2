// messaging/toolkit/tests/proxyprogram.h — the system's proxy programs
// (microsocks, danted, tinyproxy) started by a test on a free loopback port
// with a configuration of its own, for logins that go through a proxy.
#pragma once

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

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
