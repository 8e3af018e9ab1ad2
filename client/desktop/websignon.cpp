// client/desktop/websignon.cpp — web sign-on over HTTP (cpp-httplib) with
// the answer read by libxml2.

#include "client/desktop/websignon.h"

#include "platform/answerwatch.h"
#include "platform/httpclient.h"
#include "platform/portnumber.h"
#include "platform/tracelog.h"
#include "platform/utf8check.h"
#include "platform/utf16.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace qandsk {

QanTraceLog& trace() noexcept;

namespace {

constexpr std::size_t kSignOnUserChars = 63;
// A credentials answer is a few hundred bytes; more is neither read nor
// taken in.
constexpr std::size_t kMaxCredentialsBytes = 64 * 1024;

struct XmlDocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// "http://host:port/path?query" into the scheme, host and port, and the rest.
bool splitAddress(const std::string& url, std::string& schemeHostPort, std::string& path)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::string name = url.substr(0, scheme);
    if (name != "http" && name != "https")
        return false;
    const std::size_t slash = url.find('/', scheme + 3);
    schemeHostPort = url.substr(0, slash);
    path = slash == std::string::npos ? "/" : url.substr(slash);
    // A port that is no port would reach another one of that host.
    const std::size_t colon = schemeHostPort.rfind(':');
    if (colon > scheme && schemeHostPort.back() != ']' && plat::portNumber(schemeHostPort.substr(colon + 1)) == 0)
        return false;
    return schemeHostPort.size() > scheme + 3;
}

} // namespace

std::string credentialsUserName(const std::string& document)
{
    if (document.empty() || document.size() > kMaxCredentialsBytes)
        return {};
    // No network, no entities, no DTD: the answer comes from outside.
    std::unique_ptr<xmlDoc, XmlDocumentFree> doc(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "credentials.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return {};
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("Credentials")) != 0)
        return {};
    xmlChar* value = xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>("userName"));
    if (!value)
        return {};
    std::string name(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return name;
}

void takeSignOnUser(ClientLib& lib, const std::string& document)
{
    const std::string user = credentialsUserName(document);
    // Cut before a character that does not fit whole: half of one would
    // make a name nobody has.
    char signOnUser[kSignOnUserChars + 1] = {};
    std::memcpy(signOnUser, user.data(), plat::wholeUtf8Prefix(user, kSignOnUserChars));
    std::memcpy(lib.login.achSignOnUser, signOnUser, sizeof signOnUser);
    if (signOnUser[0])
        lib.dwFlags |= kClientLibAutoLogin;
}

void signOnWithWeb(ClientLib& lib, const std::u16string& cookie, bool hasCookie)
{
    try {
        std::string schemeHostPort, path;
        if (!splitAddress(lib.login.holdfast.achSSOCredentialsURL, schemeHostPort, path))
            return;
        const std::unique_ptr<httplib::ClientImpl> made = plat::makeHttpClient(schemeHostPort);
        if (!made || !made->is_valid())
            return;
        httplib::ClientImpl& client = *made;
        client.set_follow_location(false);
        httplib::Headers headers;
        if (hasCookie && !cookie.empty())
            headers.emplace("Cookie", plat::toUtf8(cookie));
        // The answer is taken only up to the size a credentials document can
        // have: a server that sends more, or sends without end, ends the
        // request there rather than filling the desktop's memory.
        // Its head's lines are bounded as they are read; their number, which
        // the connection library does not bound, is watched as it comes.
        std::string document;
        std::atomic<int> socket{-1};
        std::atomic<std::uint64_t> taken{0};
        client.set_socket_options([&socket](socket_t fd) { socket = fd; });
        plat::AnswerWatch watch;
        watch.begin({[&socket] { return socket.load(); }, [&taken] { return taken.load(); }, [&client] { client.stop(); }});
        const httplib::Result answer =
            client.Get(path, headers, [&document, &taken](const char* data, std::size_t length) {
                if (length > kMaxCredentialsBytes - document.size())
                    return false;
                document.append(data, length);
                taken += length;
                return true;
            });
        const bool stopped = watch.end();
        if (plat::httpAnswerHeadOverran(client)) {
            plat::tracef(trace(), plat::kTraceError,
                         "web sign-on of %s: a line of the answer's head, or the head, went on past its bound, and was "
                         "not read further",
                         lib.login.hdr.achName);
            return;
        }
        if (stopped) {
            plat::tracef(trace(), plat::kTraceError,
                         "web sign-on of %s: the answer's head went on past %llu bytes, and was not read further",
                         lib.login.hdr.achName, static_cast<unsigned long long>(plat::AnswerWatch::kAllowanceBytes));
            return;
        }
        if (!answer || answer->status != 200)
            return;
        takeSignOnUser(lib, document);
    } catch (...) {
        plat::tracef(trace(), plat::kTraceError, "web sign-on of %s failed", lib.login.hdr.achName);
    }
}

} // namespace qandsk
