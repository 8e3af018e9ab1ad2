// platform/peerowner.h — who owns the other end of a TCP connection.
//
// A Unix-domain peer tells its user through SO_PEERCRED; a TCP peer does
// not. When the peer is on this machine the kernel's socket diagnostics
// give its socket's user for its four ends, and its tables (/proc/net/tcp
// and tcp6) list it too: their line for the socket whose local end is the
// peer's address and port, and whose remote end is ours, gives the user that
// made it. A server asks this before it lets a request name its own files,
// which only its own user on this machine may do.
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// One end of a TCP connection: a numeric address (IPv4 dotted or IPv6, a
// v4-mapped IPv6 address standing for its IPv4 one) and a port.
struct TcpEnd {
    std::string address;
    int port = 0;
};

// Whether the address is one of the loopback addresses (127.0.0.0/8, ::1,
// and the v4-mapped form of the first).
QAN_EXPORT bool isLoopbackAddress(std::string_view address);

// The uid in the table text (/proc/net/tcp or tcp6 layout, heading line
// first) of the socket whose local end is `local` and remote end `remote`;
// none when the table holds no such socket of a process (a socket waiting
// out its close or left by its process names no user).
QAN_EXPORT std::optional<unsigned> socketOwnerInTable(std::string_view table, const TcpEnd& local,
                                                      const TcpEnd& remote);

// The uid of the socket whose local end is `local` and remote end `remote`
// as the kernel's socket diagnostics give it, asked for that one socket;
// none when the kernel holds no such socket of a process or cannot be
// asked.
QAN_EXPORT std::optional<unsigned> socketOwnerFromKernel(const TcpEnd& local, const TcpEnd& remote);

// The uid of the process socket at the other end of the connection whose
// ends are given (peer: its remote end; self: its local end), asked of the
// kernel and read from this machine's tables only where it gives none; none
// when the peer's socket is in neither.
QAN_EXPORT std::optional<unsigned> tcpPeerOwner(const TcpEnd& peer, const TcpEnd& self);

// Whether the peer of the connection is on this machine (a loopback
// address) and its socket belongs to this process's effective user. An
// address of this machine other than loopback is taken as another
// machine's: the peer cannot be told from a host that forwards to it.
QAN_EXPORT bool tcpPeerIsSameUser(const TcpEnd& peer, const TcpEnd& self);

} // namespace plat
