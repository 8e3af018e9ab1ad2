// messaging/agent/systemproxy.cpp — the system's proxy settings, read for
// the connection agent.

#include "messaging/agent/systemproxy.h"
#include "platform/portnumber.h"


namespace prly {

namespace {

const char* environment(const SettingLookup& variable, const char* lower, const char* upper)
{
    const char* v = variable(lower);
    return v && *v ? v : variable(upper);
}

bool bypassed(const SettingLookup& variable, const std::string& host)
{
    const char* list = environment(variable, "no_proxy", "NO_PROXY");
    if (!list)
        return false;
    std::string entries = list;
    for (std::size_t at = 0; at <= entries.size();) {
        std::size_t end = entries.find(',', at);
        if (end == std::string::npos)
            end = entries.size();
        std::string entry = entries.substr(at, end - at);
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty() && entry[0] == '.')
            entry.erase(0, 1);
        if (entry == "*" || (!entry.empty() && (host == entry || (host.size() > entry.size() &&
                                                                   host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
                                                                   host[host.size() - entry.size() - 1] == '.'))))
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

ExrmProxyData systemProxy(const std::string& serverHost, std::uint16_t serverPort, const SettingLookup& variable)
{
    const char* url = environment(variable, "https_proxy", "HTTPS_PROXY");
    if (!url || !*url)
        url = environment(variable, "all_proxy", "ALL_PROXY");
    if (!url || !*url || bypassed(variable, serverHost))
        return ExrmProxyData::none(serverPort);
    std::string rest = url, scheme = "http";
    if (const std::size_t at = rest.find("://"); at != std::string::npos) {
        scheme = rest.substr(0, at);
        rest.erase(0, at + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    std::string user, password;
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        user = rest.substr(0, at);
        rest.erase(0, at + 1);
        if (const std::size_t colon = user.find(':'); colon != std::string::npos) {
            password = user.substr(colon + 1);
            user.resize(colon);
        }
    }
    const bool socks = scheme.rfind("socks", 0) == 0;
    std::uint16_t port = socks ? 1080 : 80;
    if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
        port = static_cast<std::uint16_t>(plat::portNumber(rest.substr(colon + 1)));
        rest.resize(colon);
        // A port that is no number from 1 to 65535 names no proxy: the
        // connection fails as it does for a proxy of no name, rather than
        // going to another port of that host.
        if (port == 0)
            rest.clear();
    }
    const OzmiRcString host(rest.c_str());
    if (scheme == "socks5" || scheme == "socks5h")
        return ExrmProxyData::socks5(host, port, user.empty() ? 0 : 1, user.c_str(), password.c_str(),
                                     scheme == "socks5h" ? 0 : 1, serverPort);
    if (scheme == "socks4" || scheme == "socks4a")
        return ExrmProxyData::socks4(host, port, user.c_str(), serverPort, scheme == "socks4a" ? 0 : 1);
    return ExrmProxyData::http(host, port, serverPort, true, user.c_str(), password.c_str());
}

} // namespace prly
