// platform/httpclient.h — the suite's HTTP client connections: cpp-httplib's
// client with every answer's head read under a bound.
//
// cpp-httplib 0.11, as Debian 12 ships it, matches an answer's status line
// with a std::regex whose match recurses once a character: a status line of
// some tens of thousands of characters overflows the calling thread's stack
// and the process dies, well before any watch from outside could stop the
// exchange. The connection made here hands the library, for each exchange, a
// stream over the connection that fails the read as soon as a line of the
// answer's head runs past its bound or the head past kLongestHead
// (the library then ends the exchange as a failed read); the body, and the
// next exchange on a kept connection, read as before. Reads and writes keep
// the library's own time-outs.
//
// Included only by the modules that speak HTTP through the library; the
// header pulls the library in.
#pragma once

#include "platform/httpheadbounds.h"
#include "platform/portnumber.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

// Whether the last exchange of a connection ended because its answer's head
// ran past a bound.
class HttpAnswerHeads {
public:
    bool headOverran() const noexcept { return overran_; }

protected:
    bool overran_ = false;
};

namespace http_detail {

inline int timeoutMs(time_t sec, time_t usec)
{
    const long long ms = static_cast<long long>(sec) * 1000 + usec / 1000;
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

inline bool waitForSocket(socket_t sock, short events, int ms)
{
    pollfd ready{sock, events, 0};
    int n = 0;
    while ((n = ::poll(&ready, 1, ms)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

inline void socketAddress(socket_t sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ip.clear();
    port = 0;
    if (got != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// A TLS connection's stream, read and written as the library's own is, under
// its time-outs (the library offers no way to make one of its own).
class TlsStream final : public httplib::Stream {
public:
    TlsStream(socket_t sock, SSL* ssl, int readMs, int writeMs) : sock_(sock), ssl_(ssl), readMs_(readMs), writeMs_(writeMs)
    {
        SSL_clear_mode(ssl, SSL_MODE_AUTO_RETRY);
    }

    bool is_readable() const override { return SSL_pending(ssl_) > 0 || waitForSocket(sock_, POLLIN, readMs_); }
    bool is_writable() const override { return waitForSocket(sock_, POLLOUT, writeMs_); }

    ssize_t read(char* ptr, size_t size) override
    {
        const int length = static_cast<int>(std::min<size_t>(size, INT_MAX));
        if (!is_readable())
            return -1;
        int got = SSL_read(ssl_, ptr, length);
        // A record not yet whole: wait for the rest of it.
        for (int tries = kRetries; got < 0 && SSL_get_error(ssl_, got) == SSL_ERROR_WANT_READ && tries > 0; --tries) {
            if (!is_readable())
                return -1;
            got = SSL_read(ssl_, ptr, length);
        }
        return got;
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        const int length = static_cast<int>(std::min<size_t>(size, INT_MAX));
        if (!is_writable())
            return -1;
        int put = SSL_write(ssl_, ptr, length);
        for (int tries = kRetries; put < 0 && SSL_get_error(ssl_, put) == SSL_ERROR_WANT_WRITE && tries > 0; --tries) {
            if (!is_writable())
                return -1;
            put = SSL_write(ssl_, ptr, length);
        }
        return put;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { socketAddress(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { socketAddress(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    static constexpr int kRetries = 1000;
    socket_t sock_;
    SSL* ssl_;
    int readMs_;
    int writeMs_;
};

// The connection's stream for one exchange, its answer's head bounded.
class BoundedHeadStream final : public httplib::Stream {
public:
    BoundedHeadStream(httplib::Stream& inner, bool& overran) : inner_(inner), overran_(overran) {}

    bool is_readable() const override { return inner_.is_readable(); }
    bool is_writable() const override { return inner_.is_writable(); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (headRead_)
            return inner_.read(ptr, size);
        if (overran_)
            return -1;
        const ssize_t got = inner_.read(ptr, size);
        if (got > 0 && !look(ptr, static_cast<std::size_t>(got))) {
            overran_ = true;
            return -1;
        }
        return got;
    }

    ssize_t write(const char* ptr, size_t size) override { return inner_.write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { inner_.get_remote_ip_and_port(ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { inner_.get_local_ip_and_port(ip, port); }
    socket_t socket() const override { return inner_.socket(); }

private:
    // Follows the head through bytes read; false once it runs past a bound.
    // As the library reads an interim answer ("HTTP/1.1 100 ..."): its status
    // line, one line more whatever it holds, then the answer's own status
    // line, all within the same bounds.
    bool look(const char* data, std::size_t length)
    {
        for (std::size_t i = 0; i < length && !headRead_; ++i) {
            const char c = data[i];
            if (++headBytes_ > kLongestHead)
                return false;
            if (c != '\n') {
                if (++lineBytes_ > (line_ == 0 ? kLongestStatusLine : kLongestHeadLine))
                    return false;
                if (line_ == 0 && lineBytes_ <= sizeof statusStart_)
                    statusStart_[lineBytes_ - 1] = c;
                lastWasReturn_ = c == '\r';
                continue;
            }
            const bool blank = lineBytes_ == 0 || (lineBytes_ == 1 && lastWasReturn_);
            if (line_ == 0 && interim()) {
                line_ = kLineAfterInterim;
            } else if (line_ == kLineAfterInterim) {
                line_ = 0;
                std::fill(std::begin(statusStart_), std::end(statusStart_), '\0');
            } else if (blank && line_ > 0) {
                headRead_ = true;
            } else {
                ++line_;
            }
            lineBytes_ = 0;
            lastWasReturn_ = false;
        }
        return true;
    }

    bool interim() const { return std::string_view(statusStart_ + 8, 4) == " 100"; }

    static constexpr int kLineAfterInterim = -1;
    httplib::Stream& inner_;
    bool& overran_;
    std::size_t headBytes_ = 0;
    std::size_t lineBytes_ = 0;
    int line_ = 0;   // of the head: 0 its status line
    bool lastWasReturn_ = false;
    bool headRead_ = false;
    char statusStart_[12] = {};
};

// The library's client whose exchanges read through a BoundedHeadStream.
template <class Library>
class BoundedClient final : public Library, public HttpAnswerHeads {
public:
    using Library::Library;

private:
    bool process_socket(const typename Library::Socket& socket,
                        std::function<bool(httplib::Stream& strm)> callback) override
    {
        overran_ = false;
        const auto bounded = [&](httplib::Stream& stream) {
            BoundedHeadStream head(stream, overran_);
            return callback(head);
        };
        const int readMs = timeoutMs(this->read_timeout_sec_, this->read_timeout_usec_);
        const int writeMs = timeoutMs(this->write_timeout_sec_, this->write_timeout_usec_);
        if constexpr (std::is_same_v<Library, httplib::ClientImpl>) {
            (void)readMs;
            (void)writeMs;
            return httplib::detail::process_client_socket(socket.sock, this->read_timeout_sec_, this->read_timeout_usec_,
                                                          this->write_timeout_sec_, this->write_timeout_usec_, bounded);
        } else {
            if (!socket.ssl)
                return false;
            TlsStream tls(socket.sock, socket.ssl, readMs, writeMs);
            return bounded(tls);
        }
    }
};

} // namespace http_detail

// A client connection to "http://host[:port]" or "https://host[:port]" (the
// host may be "[v6 address]"); none for another scheme, or an address that
// names no host or port. Made as httplib::Client makes one, and used as one.
inline std::unique_ptr<httplib::ClientImpl> makeHttpClient(std::string_view schemeHostPort)
{
    std::string_view rest = schemeHostPort;
    bool tls = false;
    if (const std::size_t end = rest.find("://"); end != std::string_view::npos) {
        std::string scheme(rest.substr(0, end));
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (scheme != "http" && scheme != "https")
            return nullptr;
        tls = scheme == "https";
        rest.remove_prefix(end + 3);
    }
    std::string host;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return nullptr;
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
    }
    if (host.empty() || host.find_first_of("/?#@") != std::string::npos)
        return nullptr;
    int port = tls ? 443 : 80;
    if (!rest.empty()) {
        if (rest.front() != ':' || (port = portNumber(rest.substr(1))) == 0)
            return nullptr;
    }
    if (tls)
        return std::make_unique<http_detail::BoundedClient<httplib::SSLClient>>(host, port);
    return std::make_unique<http_detail::BoundedClient<httplib::ClientImpl>>(host, port);
}

// Whether the last exchange of a connection made by makeHttpClient ended
// because its answer's head ran past its bound.
inline bool httpAnswerHeadOverran(const httplib::ClientImpl& client)
{
    const auto* heads = dynamic_cast<const HttpAnswerHeads*>(&client);
    return heads && heads->headOverran();
}

} // namespace plat
