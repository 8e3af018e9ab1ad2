// tests/support/answer_server.h — a loopback HTTP server of the process that
// sends every request the same raw bytes back, status line and headers
// included, for the fuzz programs and tests of the HTTP clients' readers of
// what a server answers.
#pragma once

#include "platform/httpheadbounds.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qantest {

// Answers each request on a connection with the answer set last, then shuts
// its side and reads on until the client closes.
class AnswerServer {
public:
    AnswerServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "answer server: cannot listen\n");
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();   // lives as long as the process
    }
    int port() const { return port_; }
    void answer(std::string bytes)
    {
        const std::lock_guard<std::mutex> held(lock_);
        answer_ = std::move(bytes);
    }

private:
    // Waits for more of the connection; false at its end or after a second.
    static bool receive(int fd, std::string& into)
    {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, 1000);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                return false;
            char buffer[16384];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
    }

    // The request's head and its body as its Content-Length or chunks say.
    static bool readRequest(int fd)
    {
        std::string request;
        std::size_t headEnd;
        while ((headEnd = request.find("\r\n\r\n")) == std::string::npos)
            if (!receive(fd, request))
                return false;
        const std::string head = request.substr(0, headEnd);
        std::string lower = head;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t body = headEnd + 4;
        if (lower.find("transfer-encoding: chunked") != std::string::npos) {
            while (request.find("\r\n0\r\n\r\n", body - 2) == std::string::npos)
                if (!receive(fd, request))
                    return false;
            return true;
        }
        const std::size_t length = lower.find("content-length:");
        const std::size_t want = length == std::string::npos ? 0 : std::strtoull(head.c_str() + length + 15, nullptr, 10);
        while (request.size() - body < want)
            if (!receive(fd, request))
                return false;
        return true;
    }

    void serve()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (readRequest(fd)) {
                std::string out;
                {
                    const std::lock_guard<std::mutex> held(lock_);
                    out = answer_;
                }
                for (std::size_t at = 0; at < out.size();) {
                    const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    at += static_cast<std::size_t>(n);
                }
                ::shutdown(fd, SHUT_WR);
                std::string rest;
                while (receive(fd, rest))
                    rest.clear();
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::string answer_;
};

// The answer with "$LENGTH" in its head made the number of bytes after it.
inline std::string withLengths(std::string_view input)
{
    std::string answer(input);
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return answer;
    const std::string length = std::to_string(answer.size() - headEnd - 4);
    std::string head = answer.substr(0, headEnd);
    for (std::size_t at = 0; (at = head.find("$LENGTH", at)) != std::string::npos; at += length.size())
        head.replace(at, 7, length);
    return head + answer.substr(headEnd);
}

// Whether the answer's first status line says 200 (after any interim
// "100 Continue"), which the client needs to read a call as done. The
// connection object takes an interim answer as its status line and the one
// line after it, whatever that line holds, and reads the next line as the
// answer's status line.
inline bool saysOk(std::string_view answer)
{
    const auto skipLine = [&answer] {
        const std::size_t end = answer.find('\n');
        answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
    };
    while (answer.size() >= 12 && answer.substr(0, 7) == "HTTP/1." && answer.substr(8, 4) == " 100") {
        skipLine();
        skipLine();
    }
    return answer.size() >= 12 && answer.substr(0, 7) == "HTTP/1." && answer.substr(9, 3) == "200";
}

// Whether the answer's first head (to its first empty line) holds a line
// longer than the client connection's bound on a head's line, or runs past
// its bound on the whole head: the exchange then fails however the rest
// reads (platform/httpclient.h).
inline bool headRunsPastItsBound(std::string_view answer)
{
    const std::size_t end = std::min(answer.find("\n\n"), answer.find("\n\r\n"));
    const std::string_view head = answer.substr(0, end);
    if (head.size() > plat::kLongestHead)
        return true;
    for (std::size_t at = 0; at <= head.size();) {
        const std::size_t lineEnd = std::min(head.find('\n', at), head.size());
        if (lineEnd - at > (at == 0 ? plat::kLongestStatusLine : plat::kLongestHeadLine))
            return true;
        at = lineEnd + 1;
    }
    return false;
}

// Answers whose heads run past the client connection's bounds, the body
// given after each ended head; a status line of some 27,000 characters once
// overflowed the stack in the connection library's match of it.
struct OverlongHead {
    const char* what;
    std::string answer;
};

inline std::vector<OverlongHead> answersWithHeadsPastTheirBounds(const std::string& body)
{
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    std::string manyFields;
    while (manyFields.size() <= plat::kLongestHead)
        manyFields += "X-Field: value\r\n";
    return {
        {"a status line of 30,000 characters", "HTTP/1.1 200 " + std::string(30000, 's') + "\r\n" + length + "\r\n" + body},
        {"a status line without end", "HTTP/1.1 200 " + std::string(1u << 20, 's')},
        {"the status line after an interim answer",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 " + std::string(30000, 's') + "\r\n" + length + "\r\n" + body},
        {"a header line", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(plat::kLongestHeadLine, 'h') + "\r\n" + length +
                              "\r\n" + body},
        {"a head of many short lines", "HTTP/1.1 200 OK\r\n" + manyFields + length + "\r\n" + body},
    };
}

} // namespace qantest
