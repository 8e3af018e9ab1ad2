// platform/peerowner.cpp — the owner of a TCP peer's socket, asked of the
// kernel's socket diagnostics or read from its tables.
#include "platform/peerowner.h"

#include "platform/asciitext.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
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
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

bool isMapped(const Address& a)
{
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

// The end as the diagnostics' identity holds it: an IPv4 address in the
// first word, an IPv6 one in all four, the port in network order.
void putEnd(const Address& address, int port, bool v4, __be32 (&out)[4], __be16* outPort)
{
    if (v4)
        std::memcpy(out, address.data() + 12, 4);
    else
        std::memcpy(out, address.data(), 16);
    *outPort = htons(static_cast<std::uint16_t>(port));
}

// An address as the diagnostics give it for a socket of the family.
Address diagAddress(std::uint8_t family, const __be32 (&words)[4])
{
    Address out{};
    if (family == AF_INET) {
        out[10] = out[11] = 0xff;
        std::memcpy(out.data() + 12, words, 4);
    } else {
        std::memcpy(out.data(), words, 16);
    }
    return out;
}

// One file descriptor, closed on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<unsigned> socketOwnerFromKernel(const TcpEnd& local, const TcpEnd& remote)
{
    const auto localAddress = parseText(local.address);
    const auto remoteAddress = parseText(remote.address);
    if (!localAddress || !remoteAddress || local.port <= 0 || local.port > 0xffff || remote.port <= 0 ||
        remote.port > 0xffff)
        return std::nullopt;
    const Descriptor diag{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (diag.fd < 0)
        return std::nullopt;
    // The kernel answers at once; a request served waits no longer than this.
    const timeval patience{1, 0};
    ::setsockopt(diag.fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // One socket asked for by its four ends, which the kernel finds in its
    // hash at the cost of one connection however many the machine holds.
    // Both ends v4-mapped: asked as IPv4, which finds the socket of either
    // family that carries the connection.
    const bool v4 = isMapped(*localAddress) && isMapped(*remoteAddress);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    inet_diag_req_v2& request = message.request;
    request.sdiag_family = v4 ? AF_INET : AF_INET6;
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0u;
    putEnd(*localAddress, local.port, v4, request.id.idiag_src, &request.id.idiag_sport);
    putEnd(*remoteAddress, remote.port, v4, request.id.idiag_dst, &request.id.idiag_dport);
    request.id.idiag_cookie[0] = request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message))
        return std::nullopt;
    alignas(nlmsghdr) char answer[8192];
    sockaddr_nl sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t received =
        ::recvfrom(diag.fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received <= 0 || sender.nl_pid != 0)
        return std::nullopt;   // only the kernel answers
    int left = static_cast<int>(received);
    // The kernel's macros compare its unsigned lengths with the int they count down.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    for (auto* h = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_seq != message.header.nlmsg_seq ||
            h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;   // an error (no such socket) or what was not asked
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // The very socket asked for, not a listener the lookup fell back on
        // (an IPv6 socket's ends come whole, v4-mapped where they are IPv4).
        if (diagAddress(found->idiag_family, found->id.idiag_src) != *localAddress ||
            diagAddress(found->idiag_family, found->id.idiag_dst) != *remoteAddress ||
            found->id.idiag_sport != request.id.idiag_sport || found->id.idiag_dport != request.id.idiag_dport)
            continue;
        if (found->idiag_state == kTimeWait || found->idiag_inode == 0)
            return std::nullopt;
        return static_cast<unsigned>(found->idiag_uid);
    }
#pragma GCC diagnostic pop
    return std::nullopt;
}

bool isLoopbackAddress(std::string_view address)
{
    const auto parsed = parseText(address);
    if (!parsed)
        return false;
    static constexpr Address kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return *parsed == kIpv6Loopback || (isMapped(*parsed) && (*parsed)[12] == 127);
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
    // The kernel asked for the one socket first: the tables list every
    // socket of the machine, thousands on a busy one, and a server asks for
    // each request it serves. They are read only when it gives no owner (a
    // kernel without the diagnostics, or a socket it no longer holds).
    if (const auto owner = socketOwnerFromKernel(peer, self))
        return owner;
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
