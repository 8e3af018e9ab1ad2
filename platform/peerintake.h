// platform/peerintake.h — connections of a local listening socket that wait
// together for their first message.
//
// A listener that took one connection at a time and waited for its message
// let each peer that connects and says nothing hold every sender behind it
// for the whole wait. Here the connections whose message has not come are
// watched beside the listener, each with a deadline of its own, at most a
// fixed number of them (beyond it the oldest makes room), and a process out
// of descriptors lets the oldest waiting peer make room, or waits a moment,
// rather than finding the listener ready again at once and spinning.
#pragma once

#include "platform/export.h"

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// accept4 for a loop that polls the listener: when the process or the
// system is out of descriptors the connection stays queued and the listener
// reads ready again at once, so the call waits a moment before it returns
// -1. The descriptor, or -1 (errno kept).
QAN_EXPORT int acceptWithoutSpinning(int listener, int flags);

class QAN_EXPORT PeerIntake {
public:
    using Clock = std::chrono::steady_clock;
    struct Arriving {
        int fd = -1;
        Clock::time_point until;
        std::string bytes;   // what came so far, for the step to keep
    };
    // What the step made of a peer that had something to read.
    enum class Step {
        kWaitMore,   // keep it, with its deadline
        kDone,       // the step took the descriptor over, or closed it
    };

    PeerIntake(std::size_t most, std::chrono::milliseconds patience) : most_(most), patience_(patience) {}
    ~PeerIntake();
    PeerIntake(const PeerIntake&) = delete;
    PeerIntake& operator=(const PeerIntake&) = delete;

    // Appends a read watch for each waiting peer, in order.
    void watch(std::vector<pollfd>& fds) const;
    // The poll time-out until the first deadline; -1 when nobody waits.
    int pollTimeout() const;
    // After a poll over what watch appended (from `watched` on): each peer
    // with something to read goes to the step; one whose time ran out
    // without it is closed.
    void serve(const pollfd* watched, const std::function<Step(Arriving&)>& step);
    // Accepts one connection from the listener and keeps it waiting when
    // admit (its peer's credentials) lets it in; admit closes nothing.
    void acceptFrom(int listener, const std::function<bool(int fd)>& admit);
    std::size_t waiting() const noexcept { return arriving_.size(); }
    void closeAll();

private:
    void dropOldest();

    std::size_t most_;
    std::chrono::milliseconds patience_;
    std::vector<Arriving> arriving_;   // in the order they came: the first ends first
};

} // namespace plat
