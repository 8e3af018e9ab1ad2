// platform/answerwatch.cpp — see answerwatch.h.

#include "platform/answerwatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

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
};

namespace {

// One looker for the whole process looks at every running exchange in turn,
// where a thread of each client's own was woken at each of its calls. It
// starts with the first exchange, sleeps while none runs, and is never
// ended: it holds no resource but its stack. Its state is made anew in a
// child of fork, which has no looker and may have been forked while the
// looker held its lock.
struct Looker {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<AnswerWatch::State*> running;
    bool started = false;
    bool sleeping = false;
    Looker* parents = nullptr;   // in a child of fork, the one left behind (kept reachable)

    void run()
    {
        std::unique_lock held(lock);
        for (;;) {
            if (running.empty()) {
                sleeping = true;
                changed.wait(held, [&] { return !running.empty(); });
                sleeping = false;
                continue;
            }
            changed.wait_for(held, kLookEvery);
            for (AnswerWatch::State* state : running)
                state->look();
        }
    }
};

std::atomic<Looker*>& lookerSlot()
{
    static std::atomic<Looker*> slot{nullptr};
    return slot;
}

Looker& looker()
{
    static const bool forkHandled = [] {
        lookerSlot() = new Looker;
        ::pthread_atfork([] { lookerSlot().load()->lock.lock(); }, [] { lookerSlot().load()->lock.unlock(); },
                         [] {
                             // The parent's, its lock held, is left behind.
                             auto* fresh = new Looker;
                             fresh->parents = lookerSlot().load();
                             lookerSlot() = fresh;
                         });
        return true;
    }();
    (void)forkHandled;
    return *lookerSlot().load();
}

} // namespace

AnswerWatch::AnswerWatch() : state_(std::make_unique<State>()) {}

AnswerWatch::~AnswerWatch()
{
    // Only the owner's begin and end change whether it is armed.
    if (state_->armed)
        end();
}

void AnswerWatch::begin(Exchange exchange)
{
    Looker& l = looker();
    const std::lock_guard held(l.lock);
    State& s = *state_;
    s.exchange = std::move(exchange);
    s.stopped = false;
    s.socket = -1;
    s.readThen.reset();
    s.handedThen = 0;
    if (!s.armed)
        l.running.push_back(&s);
    s.armed = true;
    if (!l.started) {
        std::thread([&l] { l.run(); }).detach();
        l.started = true;
    }
    if (l.sleeping)
        l.changed.notify_one();
}

bool AnswerWatch::end()
{
    Looker& l = looker();
    const std::lock_guard held(l.lock);
    State& s = *state_;
    if (s.armed) {
        l.running.erase(std::find(l.running.begin(), l.running.end(), &s));
        s.armed = false;
    }
    s.exchange = {};
    return s.stopped;
}

} // namespace plat
