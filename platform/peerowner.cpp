// platform/peerowner.cpp — the owner of a TCP peer's socket from the
// kernel's tables.
#include "platform/peerowner.h"

#include "platform/asciitext.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace plat {
namespace {

// An address as the 16 bytes of its IPv6 form (IPv4 as v4-mapped), so that
// the two tables and both kinds of listener compare alike.
using Address = std::array<std::uint8_t, 16>;

std::optional<Address> parseText(std::string_view text)
{
    const std::string s(text);
    Address out{};
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        out[10] = out[11] = 0xff;
        std::memcpy(out.data() + 12, &v4, 4);
        return out;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
        return out;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parseHex(std::string_view text)
{
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel
// prints each 32-bit word of the address as it lies in memory, read as a
// number of this machine: the word's bytes are the number's bytes here.
bool parseTableEnd(std::string_view text, Address* address, int* port)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view hex = text.substr(0, colon);
    const auto portValue = parseHex(text.substr(colon + 1));
    if (!portValue || *portValue > 0xffff || (hex.size() != 8 && hex.size() != 32))
        return false;
    Address out{};
    std::uint8_t* bytes = out.data();
    if (hex.size() == 8) {
        out[10] = out[11] = 0xff;
        bytes += 12;
    }
    for (std::size_t i = 0; i < hex.size(); i += 8) {
        const auto word = parseHex(hex.substr(i, 8));
        if (!word)
            return false;
        std::memcpy(bytes + i / 2, &*word, 4);
    }
    *address = out;
    *port = static_cast<int>(*portValue);
    return true;
}

constexpr unsigned kTimeWait = 0x06;

std::string readTable(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

bool isLoopbackAddress(std::string_view address)
{
    const auto parsed = parseText(address);
    if (!parsed)
        return false;
    static constexpr Address kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return *parsed == kIpv6Loopback ||
           (std::memcmp(parsed->data(), kMappedPrefix, sizeof kMappedPrefix) == 0 && (*parsed)[12] == 127);
}

std::optional<unsigned> socketOwnerInTable(std::string_view table, const TcpEnd& local, const TcpEnd& remote)
{
    const auto wantLocal = parseText(local.address);
    const auto wantRemote = parseText(remote.address);
    if (!wantLocal || !wantRemote)
        return std::nullopt;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);   // the heading
    while (std::getline(lines, line)) {
        // sl local remote st tx:rx tr:when retransmits uid timeout inode ...
        std::istringstream fields(line);
        std::string slot, localText, remoteText, state, queues, timer, retransmits;
        unsigned long uid = 0, timeout = 0, inode = 0;
        if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        Address lineLocal{}, lineRemote{};
        int localPort = 0, remotePort = 0;
        if (!parseTableEnd(localText, &lineLocal, &localPort) || !parseTableEnd(remoteText, &lineRemote, &remotePort))
            continue;
        if (lineLocal != *wantLocal || localPort != local.port || lineRemote != *wantRemote ||
            remotePort != remote.port)
            continue;
        const auto stateValue = parseHex(state);
        // A socket no process holds any more (closed and waiting out its
        // end) has no inode, and its uid says nothing of who made it.
        if (!stateValue || *stateValue == kTimeWait || inode == 0)
            return std::nullopt;
        return static_cast<unsigned>(uid);
    }
    return std::nullopt;
}

std::optional<unsigned> tcpPeerOwner(const TcpEnd& peer, const TcpEnd& self)
{
    // An IPv4 peer of an IPv6 listener shows as v4-mapped on our side, and
    // its own socket may be in either table.
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const auto owner = socketOwnerInTable(readTable(path), peer, self))
            return owner;
    return std::nullopt;
}

bool tcpPeerIsSameUser(const TcpEnd& peer, const TcpEnd& self)
{
    if (!isLoopbackAddress(peer.address))
        return false;
    const auto owner = tcpPeerOwner(peer, self);
    return owner && *owner == static_cast<unsigned>(::geteuid());
}

} // namespace plat
