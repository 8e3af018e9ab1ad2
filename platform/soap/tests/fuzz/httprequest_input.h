// What a caller sends the listener's HTTP server, before any SOAP envelope is
// read: the input's bytes go whole down one loopback connection, whose
// sending side is then shut, to a server of small limits (bodies above 2 KiB
// go to files). The server answers with a status line or closes; either way
// the connection ends, and a request it runs has all the body it announced,
// in memory or in its files; what the server tells of a connection it ends
// is a line of its own.
#pragma once

#include "platform/soap/soaphttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace httpfuzz {

namespace detail = plat::soap::detail;

[[noreturn]] inline void wrong(const char* what, std::string_view detail = {})
{
    std::fprintf(stderr, "raw HTTP: %s %.*s\n", what, static_cast<int>(std::min<std::size_t>(detail.size(), 80)),
                 detail.data());
    std::abort();
}

// The server, once per process; its spool folder under folder.
inline detail::HttpServer& server(const std::filesystem::path& folder)
{
    static std::unique_ptr<detail::HttpServer> running = [&] {
        detail::HttpLimits limits;
        limits.threads = 2;
        limits.headerTimeoutMs = 2000;
        limits.bodyTimeoutMs = 2000;
        limits.idleTimeoutMs = 1000;
        limits.memoryBodyBytes = 2048;
        limits.spoolRoot = (folder / "spool").string();
        // What the server tells of a connection it ends is one line, of its
        // own words and numbers, whatever the peer sent.
        limits.note = [](const std::string& line) {
            if (line.rfind("the connection from 127.0.0.1:", 0) != 0 || line.find_first_of("\r\n") != std::string::npos)
                wrong("a note that is not one line of a connection", line);
        };
        auto made = std::make_unique<detail::HttpServer>(
            limits,
            [](const detail::HttpRequest& request, detail::HttpResponse& response) {
                std::uint64_t held = request.body.size();
                for (const std::string& file : request.bodyFiles) {
                    std::error_code ec;
                    held += std::filesystem::file_size(file, ec);
                    if (ec)
                        wrong("a body file is missing", file);
                }
                if (held != request.bodyLength)
                    wrong("a request ran without its whole body", request.path);
                response.contentType = "text/plain";
                response.body = request.method + " " + request.path + " " + std::to_string(held);
            },
            [](const detail::HttpRequest& request) {
                return request.path == "/small" ? std::uint64_t{16} : std::uint64_t{1} << 20;
            });
        if (made->bind("127.0.0.1", 0, "", "") != 0)
            wrong("the server does not bind");
        made->start();
        return made;
    }();
    return *running;
}

// Sends the bytes and reads until the server closes; the answer.
inline std::string exchange(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server(folder).port()));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // Ended by a reset once the server has closed, so that thousands of
    // connections a second leave no ports waiting out their time.
    const linger reset{1, 0};
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0)
        wrong("no socket");
    int connected = -1;
    do
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (connected != 0 && (errno == EINTR || errno == EALREADY));
    if (connected != 0 && errno != EISCONN)
        wrong("no connection", std::strerror(errno));
    // What the server does not read (it refused and closed) is not sent.
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        // A signal (libFuzzer's timer) cuts a wait short: it goes on.
        const int ready = left <= 0 ? 0 : ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            wrong("the connection did not end", std::string_view(reinterpret_cast<const char*>(data), size));
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// One input: every answer on the connection begins with a status line.
inline std::string readRequest(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder)
{
    const std::string answer = exchange(data, size, folder);
    if (!answer.empty() && (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12 ||
                            !std::isdigit(static_cast<unsigned char>(answer[9])) ||
                            !std::isdigit(static_cast<unsigned char>(answer[10])) ||
                            !std::isdigit(static_cast<unsigned char>(answer[11]))))
        wrong("an answer without a status line", answer);
    return answer;
}

} // namespace httpfuzz
