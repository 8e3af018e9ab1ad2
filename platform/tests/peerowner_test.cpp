// platform/tests/peerowner_test.cpp — the owner of a TCP peer's socket: the
// kernel tables' lines as this machine prints them, and real connections
// on loopback of each family asked of the kernel (one of them made under
// another user where this process may).

#include "platform/peerowner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Lines as a little-endian machine prints them: 127.0.0.1 is 0100007F,
// ::1 is 00000000000000000000000001000000, ::ffff:127.0.0.1 ends in
// FFFF0000 0100007F. The server listens on port 0x1F90 (8080).
constexpr const char* kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
std::string line(const char* local, const char* remote, const char* state, unsigned uid, unsigned long inode)
{
    return std::string("   0: ") + local + " " + remote + " " + state +
           " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 " + std::to_string(inode) +
           " 1 0000000000000000 20 4 30 10 -1\n";
}

TEST(PeerOwner, TheTableGivesTheOwnerOfTheSocketWithBothEnds)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the lines below are a little-endian machine's";
    constexpr const char* kLoop6 = "00000000000000000000000001000000";
    constexpr const char* kMapped = "0000000000000000FFFF00000100007F";
    const std::string v4 = std::string(kHeading) +
                           // the server's listening socket and its end of the connection
                           line("0100007F:1F90", "00000000:0000", "0A", 0, 100) +
                           line("0100007F:1F90", "0100007F:A000", "01", 0, 101) +
                           // the same local port to another destination, of another user
                           line("0100007F:A000", "0100007F:0050", "01", 2000, 102) +
                           line("0100007F:A000", "0100007F:1F90", "01", 1000, 103) +
                           // a socket waiting out its close, and one its process left
                           line("0100007F:A001", "0100007F:1F90", "06", 0, 0) +
                           line("0100007F:A002", "0100007F:1F90", "04", 0, 0);
    const std::string v6 = std::string(kHeading) + line((std::string(kLoop6) + ":B000").c_str(),
                                                        (std::string(kLoop6) + ":1F90").c_str(), "01", 1001, 200) +
                           line((std::string(kMapped) + ":B001").c_str(), (std::string(kMapped) + ":1F90").c_str(),
                                "01", 1002, 201);
    // The ends as plain texts: a table of strings built in place draws a
    // false "may be used uninitialized" from GCC at -O3.
    const struct {
        const std::string* table;
        const char* peer;
        int peerPort;
        const char* self;
        int selfPort;
        std::optional<unsigned> owner;
    } cases[] = {
        {&v4, "127.0.0.1", 0xA000, "127.0.0.1", 8080, 1000u},
        {&v4, "::ffff:127.0.0.1", 0xA000, "::ffff:127.0.0.1", 8080, 1000u},   // an IPv4 peer of a dual listener
        {&v4, "127.0.0.1", 0xA000, "127.0.0.1", 80, 2000u},
        {&v4, "127.0.0.1", 0xA000, "127.0.0.1", 81, std::nullopt},
        {&v4, "127.0.0.2", 0xA000, "127.0.0.1", 8080, std::nullopt},
        {&v4, "127.0.0.1", 0xA001, "127.0.0.1", 8080, std::nullopt},
        {&v4, "127.0.0.1", 0xA002, "127.0.0.1", 8080, std::nullopt},
        {&v4, "not an address", 0xA000, "127.0.0.1", 8080, std::nullopt},
        {&v6, "::1", 0xB000, "::1", 8080, 1001u},
        {&v6, "127.0.0.1", 0xB001, "127.0.0.1", 8080, 1002u},
        {&v6, "::1", 0xB000, "::ffff:127.0.0.1", 8080, std::nullopt},
    };
    for (const auto& c : cases) {
        const plat::TcpEnd peer{c.peer, c.peerPort}, self{c.self, c.selfPort};
        EXPECT_EQ(plat::socketOwnerInTable(*c.table, peer, self), c.owner)
            << c.peer << ":" << c.peerPort << " to " << c.self << ":" << c.selfPort;
    }
    const plat::TcpEnd server4{"127.0.0.1", 8080};
    EXPECT_EQ(plat::socketOwnerInTable("", server4, server4), std::nullopt);
    EXPECT_EQ(plat::socketOwnerInTable(std::string(kHeading) + "   0: garbage\n", server4, server4), std::nullopt);
}

TEST(PeerOwner, OnlyLoopbackAddressesAreThisMachines)
{
    for (const char* address : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(plat::isLoopbackAddress(address)) << address;
    for (const char* address : {"192.0.2.2", "::ffff:192.0.2.2", "128.0.0.1", "::2", "", "localhost"})
        EXPECT_FALSE(plat::isLoopbackAddress(address)) << address;
}

// An end of a socket as text and port.
plat::TcpEnd endOf(const sockaddr_storage& a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        return {inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text), ntohs(v4.sin_port)};
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    return {inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text), ntohs(v6.sin6_port)};
}

// A connection on loopback, its listener and its client of the families
// given (an IPv6 listener on ::ffff:127.0.0.1 takes IPv4 clients): the
// listening side's accepted socket, and the ends as the listening side sees
// them; an IPv6 client reaches an IPv4 listener at ::ffff:127.0.0.1. `made`
// is false where this machine has no such loopback.
struct Connection {
    int listening = -1, client = -1, accepted = -1;
    bool made = false;
    plat::TcpEnd peer, self;
    Connection(int listenFamily, int clientFamily, bool otherUser = false)
    {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (listenFamily == AF_INET) {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        } else {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, clientFamily == AF_INET ? "::ffff:127.0.0.1" : "::1", &v6.sin6_addr);
            length = sizeof v6;
        }
        listening = ::socket(listenFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0)
            return;
        EXPECT_EQ(::listen(listening, 1), 0);
        EXPECT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // The listener's address as the client's family writes it.
        sockaddr_storage target = address;
        if (listenFamily == AF_INET6 && clientFamily == AF_INET) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            v4.sin_port = reinterpret_cast<const sockaddr_in6&>(address).sin6_port;
            std::memcpy(&target, &v4, sizeof v4);
        } else if (listenFamily == AF_INET && clientFamily == AF_INET6) {
            sockaddr_in6 v6{};
            v6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &v6.sin6_addr);
            v6.sin6_port = reinterpret_cast<const sockaddr_in&>(address).sin_port;
            std::memcpy(&target, &v6, sizeof v6);
        }
        // A socket is its maker's file-system user's: made under another
        // on this thread alone, the process keeps its own.
        const uid_t own = ::geteuid();
        if (otherUser)
            ::setfsuid(65534);
        client = ::socket(clientFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (otherUser)
            ::setfsuid(own);
        if (client < 0)
            return;
        const socklen_t targetLength = clientFamily == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&target), targetLength), 0);
        sockaddr_storage remote{}, local{};
        socklen_t remoteLength = sizeof remote, localLength = sizeof local;
        accepted = ::accept(listening, reinterpret_cast<sockaddr*>(&remote), &remoteLength);
        EXPECT_GE(accepted, 0);
        EXPECT_EQ(::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &localLength), 0);
        peer = endOf(remote);
        self = endOf(local);
        made = accepted >= 0;
    }
    ~Connection()
    {
        for (int fd : {accepted, client, listening})
            if (fd >= 0)
                ::close(fd);
    }
};

// The kernel's answer for the one socket, and the lookup that asks it first,
// over each kind of loopback connection.
TEST(PeerOwner, ALoopbackPeerIsOfItsMakersUser)
{
    const struct {
        const char* what;
        int listenFamily, clientFamily;
    } kinds[] = {
        {"IPv4", AF_INET, AF_INET},
        {"IPv4 to an IPv6 listener", AF_INET6, AF_INET},
        {"IPv6 to an IPv4 listener", AF_INET, AF_INET6},
        {"IPv6", AF_INET6, AF_INET6},
    };
    const auto own = static_cast<unsigned>(::geteuid());
    for (const auto& kind : kinds) {
        const Connection connection(kind.listenFamily, kind.clientFamily);
        if (!connection.made) {
            EXPECT_TRUE(kind.listenFamily == AF_INET6 || kind.clientFamily == AF_INET6)
                << kind.what << ": IPv4 loopback is always there";
            continue;
        }
        EXPECT_EQ(plat::socketOwnerFromKernel(connection.peer, connection.self), own)
            << kind.what << " " << connection.peer.address << ":" << connection.peer.port;
        EXPECT_EQ(plat::tcpPeerOwner(connection.peer, connection.self), own) << kind.what;
        EXPECT_TRUE(plat::tcpPeerIsSameUser(connection.peer, connection.self)) << kind.what;
        // The listener's own end to a port nothing connected from: the
        // kernel's lookup falls back on the listener, which is no answer.
        const plat::TcpEnd unconnected{connection.peer.address, 1};
        EXPECT_EQ(plat::socketOwnerFromKernel(connection.self, unconnected), std::nullopt) << kind.what;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    const Connection other(AF_INET, AF_INET, true);
    EXPECT_EQ(plat::socketOwnerFromKernel(other.peer, other.self), 65534u);
    EXPECT_EQ(plat::tcpPeerOwner(other.peer, other.self), 65534u);
    EXPECT_FALSE(plat::tcpPeerIsSameUser(other.peer, other.self));
}

} // namespace
