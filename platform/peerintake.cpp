// platform/peerintake.cpp — connections that wait together for their first
// message.
#include "platform/peerintake.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace plat {

namespace {

// How long a loop out of descriptors waits before it looks at its listener
// again: short enough that a freed descriptor is used soon, long enough that
// the loop costs nothing while none is.
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{10};

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

} // namespace

int acceptWithoutSpinning(int listener, int flags)
{
    const int fd = ::accept4(listener, nullptr, nullptr, flags);
    if (fd < 0 && outOfDescriptors(errno)) {
        const int error = errno;
        std::this_thread::sleep_for(kOutOfDescriptorsPause);
        errno = error;
    }
    return fd;
}

PeerIntake::~PeerIntake() { closeAll(); }

void PeerIntake::watch(std::vector<pollfd>& fds) const
{
    for (const Arriving& a : arriving_)
        fds.push_back({a.fd, POLLIN, 0});
}

int PeerIntake::pollTimeout() const
{
    if (arriving_.empty())
        return -1;
    const auto left = arriving_.front().until - Clock::now();
    return static_cast<int>(std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

void PeerIntake::serve(const pollfd* watched, const std::function<Step(Arriving&)>& step)
{
    const auto now = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < arriving_.size(); ++i) {
        Arriving& a = arriving_[i];
        // What has come is taken even when the deadline passed meanwhile
        // (the owner was busy with an earlier peer's message).
        if (watched[i].revents) {
            if (step(a) == Step::kDone)
                continue;
        } else if (now >= a.until) {
            ::close(a.fd);
            continue;
        }
        if (kept != i)
            arriving_[kept] = std::move(a);
        ++kept;
    }
    arriving_.resize(kept);
}

void PeerIntake::acceptFrom(int listener, const std::function<bool(int fd)>& admit)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (outOfDescriptors(errno)) {
            if (!arriving_.empty())
                dropOldest();   // the newcomer takes its place at the next look
            else
                std::this_thread::sleep_for(kOutOfDescriptorsPause);
        }
        return;
    }
    if (!admit(fd)) {
        ::close(fd);
        return;
    }
    if (arriving_.size() >= most_)
        dropOldest();
    arriving_.push_back({fd, Clock::now() + patience_, {}});
}

void PeerIntake::dropOldest()
{
    ::close(arriving_.front().fd);
    arriving_.erase(arriving_.begin());
}

void PeerIntake::closeAll()
{
    for (const Arriving& a : arriving_)
        ::close(a.fd);
    arriving_.clear();
}

} // namespace plat
