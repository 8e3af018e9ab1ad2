// tests/support/hostaddress.h — an address of this machine that is not
// loopback, for tests of what a server does for callers from elsewhere.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>
#include <string_view>

namespace qantest {

// The first IPv4 address of this machine that is not loopback; empty when none.
inline std::string otherAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (!std::string_view(text).starts_with("127."))
            found = text;
    }
    freeifaddrs(list);
    return found;
}

} // namespace qantest
