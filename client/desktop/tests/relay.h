// client/desktop/tests/relay.h — a relay between the client commands and a
// server on loopback, on a port of its own, that can slow the bytes of
// either direction down: a slow network for the desktop's tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace desktoptest {

// Passes every byte between the commands and the server, on a port of its
// own; each direction's bytes at most at the rate set for it (0: as they
// come). A connection whose server cannot be reached is closed at once.
// Its sockets are not handed to the programs the test starts: the file
// manager's stand-in, started for a drop while a connection was open, kept
// the relay's end of it open after the relay had closed it, and the desktop,
// which saw no end, sent its next request there and waited six minutes for
// the answer.
class Relay {
    using Clock = std::chrono::steady_clock;

public:
    explicit Relay(int serverPort) : serverPort_(serverPort)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    ~Relay()
    {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
        ::close(listener_);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void limitUpload(std::size_t bytesPerSecond) { rate_ = bytesPerSecond; }
    void limitDownload(std::size_t bytesPerSecond) { downloadRate_ = bytesPerSecond; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    void acceptAll()
    {
        while (!stopping_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = loopback(serverPort_);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(server);
                ::close(client);   // the server is gone: so is the connection
                continue;
            }
            connections_.emplace_back([this, client, server] { pass(client, server); });
        }
    }

    static bool writeAll(int fd, const char* data, ssize_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= w;
        }
        return true;
    }

    // How many bytes a direction may pass now at its rate (0: as they come),
    // in slices of 50 ms; 0 when its slice is used up.
    static std::size_t allowance(std::size_t rate, Clock::time_point& slice, std::size_t& sliceBytes,
                                 std::size_t most)
    {
        if (rate == 0)
            return most;
        if (Clock::now() - slice >= std::chrono::milliseconds(50)) {
            slice = Clock::now();
            sliceBytes = 0;
        }
        return std::min(most, rate / 20 > sliceBytes ? rate / 20 - sliceBytes : 0);
    }

    void pass(int client, int server)
    {
        std::vector<char> buffer(64 << 10);
        auto slice = Clock::now();
        std::size_t sliceBytes = 0;
        auto downSlice = Clock::now();
        std::size_t downSliceBytes = 0;
        while (!stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) < 0)
                break;
            if (fds[1].revents) {
                const std::size_t allowed = allowance(downloadRate_, downSlice, downSliceBytes, buffer.size());
                if (allowed == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const ssize_t n = ::read(server, buffer.data(), allowed);
                if (n <= 0 || !writeAll(client, buffer.data(), n))
                    break;
                downSliceBytes += static_cast<std::size_t>(n);
            }
            if (!fds[0].revents)
                continue;
            std::size_t want = buffer.size();
            if (const std::size_t rate = rate_) {
                if (Clock::now() - slice >= std::chrono::milliseconds(50)) {
                    slice = Clock::now();
                    sliceBytes = 0;
                }
                const std::size_t allowed = rate / 20 > sliceBytes ? rate / 20 - sliceBytes : 0;
                if (allowed == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                want = std::min(want, allowed);
            }
            const ssize_t n = ::read(client, buffer.data(), want);
            if (n <= 0 || !writeAll(server, buffer.data(), n))
                break;
            sliceBytes += static_cast<std::size_t>(n);
        }
        ::close(client);
        ::close(server);
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> rate_{0};
    std::atomic<std::size_t> downloadRate_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

} // namespace desktoptest
