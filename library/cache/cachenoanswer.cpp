// library/cache/cachenoanswer.cpp — the words for a server that does not
// answer: which address was tried, what stood in the way (a name no one
// knows, nothing listening on the port, no route, no answer in time) and
// what the person does about it. The cache client and the library manager
// leave them with their failures, for the error dialog and the script host.

#include "library/cache/vyxcache.h"

#include "core/util/safestring.h"
#include "platform/com.h"
#include "platform/soap/soap.h"
#include "platform/winerror.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

constexpr int kProbeMilliseconds = 3000;

// The host and port of an address such as "http://host:8080/path"; false
// for a text that names none.
bool hostAndPort(const std::string& url, std::string* host, std::string* port)
{
    std::size_t start = url.find("://");
    const bool secure = url.compare(0, 6, "https:") == 0;
    start = start == std::string::npos ? 0 : start + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::size_t colon = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        *host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.find(':');
        *host = authority.substr(0, colon);
    }
    *port = colon == std::string::npos ? (secure ? "443" : "80") : authority.substr(colon + 1);
    return !host->empty() && !port->empty();
}

// What stands between this computer and the host's port, found by trying
// it once more: empty when a connection is made.
std::string whatStandsInTheWay(const std::string& host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return "no computer of the name \"" + host + "\" is known";
    std::string why;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, kProbeMilliseconds);
            socklen_t size = sizeof error;
            if (ready <= 0)
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        ::close(fd);
        if (error == 0) {
            why.clear();
            break;
        }
        if (error == ECONNREFUSED)
            why = "nothing listens on port " + port + " there (the connection was refused)";
        else if (error == EHOSTUNREACH || error == ENETUNREACH)
            why = "this computer has no route to it";
        else if (error == ETIMEDOUT)
            why = "it did not answer within " + std::to_string(kProbeMilliseconds / 1000) + " seconds";
        else if (why.empty())
            why = std::strerror(error);
    }
    ::freeaddrinfo(found);
    return why;
}

bool meansNoAnswer(HRESULT failure)
{
    return failure == plat::soap::SOAP_E_CONNECT || failure == plat::soap::SOAP_E_TIMEOUT || failure == plat::soap::SOAP_E_CANCELLED ||
           failure == plat::RPC_E_SERVER_UNAVAILABLE;
}

} // namespace

LONG vyxcache_clientDescribeNoAnswer(char* text, DWORD size, HRESULT failure, const char* machine,
                                     const char* soapUrl)
{
    if (!text || size == 0)
        return 0;
    text[0] = '\0';
    if (!meansNoAnswer(failure))
        return 0;
    try {
        const bool overSoap = soapUrl && soapUrl[0];
        const std::string address = overSoap ? soapUrl : (machine ? machine : "");
        if (address.empty())
            return 0;
        std::string why;
        std::string host, port;
        if (failure == plat::soap::SOAP_E_TIMEOUT)
            why = "it did not answer in time";
        else if (overSoap && hostAndPort(address, &host, &port))
            why = whatStandsInTheWay(host, port);
        if (why.empty())
            why = "the connection was lost before it answered";
        const std::string words = "No server answers at " + address + ": " + why +
                                  ". Start the server (make run starts it here), or correct the server address in "
                                  "the settings of the desktop or of the library.";
        vyxutil_utlSafeStrcpy(text, size, words.c_str());
        return 1;
    } catch (...) {
        return 0;
    }
}
