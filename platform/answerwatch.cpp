// platform/answerwatch.cpp — see answerwatch.h.

#include "platform/answerwatch.h"

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace plat {
namespace {

// How often a running exchange is looked at: what the library may read in
// that time past the allowance is all it can take beyond it.
constexpr std::chrono::milliseconds kLookEvery{5};

} // namespace

std::optional<std::uint64_t> socketBytesRead(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    int queued = 0;
    if (::ioctl(fd, SIOCINQ, &queued) != 0 || queued < 0)
        return std::nullopt;
    const std::uint64_t received = info.tcpi_bytes_received;
    return received - std::min<std::uint64_t>(received, static_cast<std::uint64_t>(queued));
}

struct AnswerWatch::State {
    std::mutex lock;
    std::condition_variable changed;
    std::thread looker;
    bool quit = false;
    bool armed = false;
    bool stopped = false;
    Exchange exchange;
    // Where the exchange stood when its library last handed bytes on.
    int socket = -1;
    std::optional<std::uint64_t> readThen;
    std::uint64_t handedThen = 0;

    void look()
    {
        const int fd = exchange.socket();
        if (fd < 0 || stopped)
            return;
        const std::optional<std::uint64_t> read = socketBytesRead(fd);
        if (!read)
            return;
        const std::uint64_t handed = exchange.handedOn();
        if (fd != socket || !readThen || handed != handedThen || *read < *readThen) {
            socket = fd;
            readThen = read;
            handedThen = handed;
            return;
        }
        if (*read - *readThen > kAllowanceBytes) {
            // Reset, not closed: a server blocked sending into a connection
            // whose window its closed end never opens again would wait out
            // the kernel's time-out of a minute before it learnt of the end.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            stopped = true;
            exchange.stop();
        }
    }

    void run()
    {
        std::unique_lock held(lock);
        while (!quit) {
            if (!armed) {
                changed.wait(held, [&] { return armed || quit; });
                continue;
            }
            if (!changed.wait_for(held, kLookEvery, [&] { return !armed || quit; }))
                look();
        }
    }
};

AnswerWatch::AnswerWatch() : state_(std::make_unique<State>()) {}

AnswerWatch::~AnswerWatch()
{
    {
        const std::lock_guard held(state_->lock);
        state_->quit = true;
    }
    state_->changed.notify_all();
    if (state_->looker.joinable())
        state_->looker.join();
}

void AnswerWatch::begin(Exchange exchange)
{
    {
        const std::lock_guard held(state_->lock);
        state_->exchange = std::move(exchange);
        state_->armed = true;
        state_->stopped = false;
        state_->socket = -1;
        state_->readThen.reset();
        state_->handedThen = 0;
        if (!state_->looker.joinable())
            state_->looker = std::thread([state = state_.get()] { state->run(); });
    }
    state_->changed.notify_all();
}

bool AnswerWatch::end()
{
    const std::lock_guard held(state_->lock);
    state_->armed = false;
    state_->exchange = {};
    return state_->stopped;
}

} // namespace plat
