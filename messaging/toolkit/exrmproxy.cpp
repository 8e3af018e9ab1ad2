// messaging/toolkit/exrmproxy.cpp — the SOCKS4, SOCKS5 and HTTPS CONNECT
// negotiators.

#include "messaging/toolkit/exrmproxy.h"

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmindr.h"
#include "platform/base64.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace prly {

namespace {

OzmiDebug& proxyTrace()
{
    static OzmiDebug category("EXRM_DEBUG", "EXRM");
    return category;
}

constexpr std::uint32_t kUnresolved = 0xFFFFFFFFu;

} // namespace

std::string proxyAuthorizationLines(const OzmiRcString& user, const OzmiRcString& password)
{
    if (user.isEmpty())
        return {};
    const std::string pair = std::string(user.c_str(), user.length()) + ":" +
                             std::string(password.c_str(), password.length());
    return "Proxy-Authorization: Basic " + plat::base64Encode(pair) + "\r\n";
}

bool usableRequestHost(const std::string& host)
{
    if (host.empty())
        return false;
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

int httpStatus(const char* text, std::uint32_t length)
{
    // Only the first line counts; sscanf must not read past the bytes held.
    std::string line(text, length);
    const std::size_t end = line.find('\n');
    if (end != std::string::npos)
        line.resize(end);
    int major = 0, minor = 0, status = 0;
    if (std::sscanf(line.c_str(), "HTTP/%d.%d %d", &major, &minor, &status) != 3)
        return -1;
    return status;
}

ExrmProxyProtocol::ExrmProxyProtocol(std::uint32_t destination, std::uint16_t port, const ExrmProxyData& proxy,
                                     const std::string& serverHost)
    : destination_(destination), port_(port), proxy_(proxy), serverHost_(serverHost)
{
}

void ExrmProxyProtocol::send(const void* bytes, std::uint32_t n)
{
    out_.append(bytes, n);
    if (socket_)
        socket_->startOutput();
}

std::int32_t ExrmProxyProtocol::through(std::uint32_t n, const char* traceFormat)
{
    const std::uint32_t extra = in_.used() - n;
    if (extra)
        proxyTrace().print(traceFormat, static_cast<int>(extra));
    in_.consume(in_.used());
    return kProxyDone;
}

// --- SOCKS4 ---

std::int32_t ExrmSocks4Proxy::start()
{
    Ndr request;
    request.putByte(4);
    request.putByte(1);
    request.putShort(port_, false);   // held in network order already
    const OzmiRcString& user = proxy_.user;
    if (destination_ != kUnresolved) {
        request.putLong(destination_, false);
        request.putBytes(user.c_str(), user.length());
        request.putByte(0);
    } else {
        // 4A: the address 0.0.0.1 asks the proxy to resolve the name after the user.
        if (serverHost_.empty() || serverHost_.find('\0') != std::string::npos)
            return kTcpBadHttp;
        request.putLong(1, true);
        request.putBytes(user.c_str(), user.length());
        request.putByte(0);
        request.putBytes(serverHost_.data(), static_cast<std::uint32_t>(serverHost_.size()));
        request.putByte(0);
    }
    send(request.data(), request.offset());
    return 0;
}

std::int32_t ExrmSocks4Proxy::dataReceived()
{
    if (in_.used() < waitFor_)
        return 0;
    const std::uint8_t* answer = in_.data();
    if (answer[1] != 90) {
        proxyTrace().print("Socks4 attach denied(%d,%d)", answer[0], answer[1]);
        return kTcpBadHttp;
    }
    return through(waitFor_, "Socks4 proxy connected, and %d bytes from the inBuf are discarded");
}

// --- SOCKS5 ---

std::int32_t ExrmSocks5Proxy::start()
{
    const std::uint8_t withAuth[] = {5, 2, 0, 2};
    const std::uint8_t plain[] = {5, 1, 0};
    if (proxy_.socks5Option)
        send(withAuth, sizeof withAuth);
    else
        send(plain, sizeof plain);
    waitFor_ = 2;
    step_ = kMethodAnswer;
    return 0;
}

std::int32_t ExrmSocks5Proxy::sendConnect()
{
    Ndr request;
    request.putByte(5);
    request.putByte(1);
    request.putByte(0);
    if (destination_ != kUnresolved) {
        request.putByte(1);
        request.putLong(destination_, false);
    } else {
        // A name longer than one length byte can say cannot be asked for.
        if (serverHost_.empty() || serverHost_.size() > 255)
            return kTcpBadHttp;
        request.putByte(3);
        request.putByte(static_cast<std::uint8_t>(serverHost_.size()));
        request.putBytes(serverHost_.data(), static_cast<std::uint32_t>(serverHost_.size()));
    }
    request.putShort(port_, false);
    send(request.data(), request.offset());
    waitFor_ = 10;
    step_ = kConnectAnswer;
    return 0;
}

std::int32_t ExrmSocks5Proxy::dataReceived()
{
    if (in_.used() < waitFor_)
        return 0;
    const std::uint8_t* a = in_.data();
    switch (step_) {
    case kMethodAnswer: {
        const bool methodOk = a[1] == 0 || (a[1] == 2 && proxy_.socks5Option);
        if (a[0] != 5 || !methodOk) {
            proxyTrace().print("Socks5 nego denied(%d,%d)", a[0], a[1]);
            return kTcpBadHttp;
        }
        const std::uint8_t method = a[1];
        in_.consume(2);
        if (method == 0)
            return sendConnect();
        const OzmiRcString& user = proxy_.user;
        const OzmiRcString& password = proxy_.password;
        if (user.length() > 255 || password.length() > 255)
            return kTcpBadHttp;
        Ndr request;
        request.putByte(1);
        request.putByte(static_cast<std::uint8_t>(user.length()));
        request.putBytes(user.c_str(), user.length());
        request.putByte(static_cast<std::uint8_t>(password.length()));
        request.putBytes(password.c_str(), password.length());
        send(request.data(), request.offset());
        waitFor_ = 2;
        step_ = kAuthAnswer;
        return 0;
    }
    case kAuthAnswer:
        if (a[0] != 1 || a[1] != 0) {
            proxyTrace().print("Socks5 auth denied(%d,%d)", a[0], a[1]);
            return kTcpBadHttp;
        }
        in_.consume(2);
        return sendConnect();
    case kConnectAnswer:
        if (a[0] != 5 || a[1] != 0 || a[2] != 0 || a[3] != 1) {
            proxyTrace().print("Socks5 attach denied(%d,%d,%d,%d)", a[0], a[1], a[2], a[3]);
            return kTcpBadHttp;
        }
        return through(10, "Socks5 proxy connected, and %d bytes from the inBuf are discarded");
    }
    return kTcpBadHttp;
}

// --- HTTPS CONNECT ---

std::int32_t ExrmHttpsProxy::start()
{
    // The name goes into the request line: a line break in it would write
    // headers of the caller's choosing.
    if (!usableRequestHost(serverHost_))
        return kTcpBadHttp;
    char line[64];
    std::snprintf(line, sizeof line, ":%hu HTTP/1.0\r\n", port_);
    const std::string request =
        "CONNECT " + serverHost_ + line + proxyAuthorizationLines(proxy_.user, proxy_.password) + "\r\n";
    send(request.data(), static_cast<std::uint32_t>(request.size()));
    return 0;
}

std::int32_t ExrmHttpsProxy::dataReceived()
{
    const std::string_view text(reinterpret_cast<const char*>(in_.data()), in_.used());
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return in_.used() >= kExrmBufferSize ? kTcpBadHttp : 0;
    if (httpStatus(text.data(), static_cast<std::uint32_t>(end)) != 200)
        return kTcpBadHttp;
    return through(static_cast<std::uint32_t>(end + 4), "Https proxy connected, and %d bytes from the inBuf are discarded");
}

} // namespace prly
