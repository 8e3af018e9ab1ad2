// What one connection sends the community server: the input's first byte
// says who sends (bit 0: a logged-in session of "alice", else a connection
// that has not logged in), the rest is its bytes (frames, or an HTTP tunnel
// request), arriving in reads of up to 1 + (first byte >> 1) * 64 bytes.
// A login's password is checked on the server's own checking threads, and
// its answer taken as the loop takes it, so that the frames held behind the
// login are read once it is answered.
// A logged-in "bob" is there too, for what alice relays, behind the tunnel
// session "@L 0000000b 0000000b" (a tunnel request may send for him). The server is the
// program itself, compiled in with its main renamed; the input goes through
// its own read of a connection (a socket pair here) and the end of its loop's
// pass. Once every connection has gone, no relay, served channel or stranger
// is left of them.
//
// Include once per program: the server's state is the program's.
#pragma once

#define main qancommunityMain
#include "messaging/community/qancommunity.cpp"
#undef main

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace communityfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "community frames: %s\n", what);
    std::abort();
}

inline constexpr const char* kBobsTunnel = "@L 0000000b 0000000b";

// The services, as the program's main starts them, once.
inline void start()
{
    static const bool started = [] {
        gServices.push_back(qancommunity::makeStorageService(gHost));
        gServices.push_back(qancommunity::makeAwarenessService(gHost, gOptions.inlineLimit));
        return true;
    }();
    (void)started;
}

// A connection of the server over a socket pair; the test's end in *peer.
inline Client& connection(int* peer)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        wrong("no socket pair");
    *peer = ends[1];
    auto owned = std::make_unique<Client>();
    Client& c = *owned;
    c.fd = ends[0];
    c.peer = c.local = htonl(INADDR_LOOPBACK);
    c.deadline = Clock::now() + std::chrono::seconds(gOptions.loginTime);
    gClients.push_back(std::move(owned));
    c.self = std::prev(gClients.end());
    c.stranger = true;
    gStrangers.push_back(&c);
    c.strangerAt = std::prev(gStrangers.end());
    return c;
}

// Logged in as onLogin leaves a session, without the exchange of keys.
inline void logIn(Client& c, const char* user, const char* id)
{
    c.kind = Client::Framed;
    c.handshaken = true;
    c.loggedIn = true;
    c.loginId = id;
    c.login.loginId = id;
    c.login.userId = user;
    c.login.userName = user;
    c.login.community = "";
    leaveStrangers(c);
    changed(c, qancommunity::ServerService::Change::LoggedIn);
}

// The end of the loop's pass, as the server ends each: answers go out,
// ended connections go. No output is watched: the connections are no
// epoll's.
inline void settle() { settleConnections(-1); }

inline void drain(int fd)
{
    char buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// Bytes sent and not yet read by the server.
inline bool pending(const Client& c)
{
    int queued = 0;
    return c.fd >= 0 && ::ioctl(c.fd, FIONREAD, &queued) == 0 && queued > 0;
}

// The answer of the connection's password check, taken as the loop takes
// it once the checking threads wake it.
inline void answerCheckOf(const Client& c)
{
    const auto guard = Clock::now() + std::chrono::minutes(1);
    while (c.checkSerial != 0) {
        if (Clock::now() > guard)
            wrong("a password check was never answered");
        pollfd woken{gChecks.wakeFd(), POLLIN, 0};
        ::poll(&woken, 1, 1000);
        takeCheckAnswers();
    }
}

inline void readFramesOf(const std::uint8_t* data, std::size_t size)
{
    start();
    if (size == 0)
        return;
    const bool loggedIn = data[0] & 1;
    const std::size_t step = 1 + static_cast<std::size_t>(data[0] >> 1) * 64;
    int bobEnd = -1, sender = -1;
    Client& bob = connection(&bobEnd);
    logIn(bob, "bob", "@L 00000000 0000000b");
    // Bob's answers go down a tunnel of a known session, so that what a
    // tunnel request sends for that session reaches bob's session.
    bob.kind = Client::TunnelDown;
    bob.tunnelSession = kBobsTunnel;
    Client& c = connection(&sender);
    if (loggedIn)
        logIn(c, "alice", "@L 00000000 0000000a");
    settle();
    Client* const sending = &c;
    const auto open = [&] {
        return std::any_of(gClients.begin(), gClients.end(), [&](const auto& each) { return each.get() == sending; });
    };
    for (std::size_t at = 1; open() && (at < size || pending(*sending));) {
        if (at < size) {
            const std::size_t n = std::min(step, size - at);
            if (::send(sender, data + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                wrong("the server's connection takes no more");
            at += n;
        }
        onReadable(*sending);
        touch(*sending);
        settle();
        if (open())
            answerCheckOf(*sending);
        settle();
        drain(sender);
        drain(bobEnd);
    }
    // Everyone goes.
    for (auto& each : gClients)
        closeNow(*each);
    settle();
    ::close(sender);
    ::close(bobEnd);
    if (!gClients.empty() || !gStrangers.empty() || !gRelays.empty() || !gServed.empty())
        wrong("something of a connection outlived it");
}

} // namespace communityfuzz
