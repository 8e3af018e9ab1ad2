// platform/queuebell.cpp — the queue bells: files under run/bells touched
// by a ring, watched through inotify.

#include "platform/queuebell.h"

#include "platform/module.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::size_t kNameLimit = 200;
// What a ring does to the bell's file: its times touched, or the file made.
// Each ring is one of these, so that one ring wakes a watch once: the file's
// closing after its making is left out, since the listener may read the two
// apart and a wait that took the making would be woken again by the closing.
constexpr std::uint32_t kRingEvents = IN_ATTRIB | IN_CREATE | IN_MOVED_TO;

std::string bellFolder()
{
    const std::string home = dataHome();
    if (home.empty())
        return {};
    const std::string run = home + "/run";
    const std::string folder = run + "/bells";
    ::mkdir(run.c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return folder;
}

// A name that is one file name: ASCII letters folded, anything but letters,
// digits, '.', '-' and '_' made '_', bounded.
std::string leafOf(std::string_view name)
{
    std::string leaf;
    for (char c : name.substr(0, kNameLimit)) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        leaf += plain ? c : '_';
    }
    if (leaf.empty() || leaf == "." || leaf == "..")
        leaf = "_" + leaf;
    return leaf;
}

} // namespace

std::string queueBellName(std::string_view store, long requestKind)
{
    return std::string(store) + "." + std::to_string(requestKind);
}

void ringQueueBell(std::string_view name) noexcept
{
    try {
        const std::string folder = bellFolder();
        if (folder.empty() || name.empty())
            return;
        const std::string path = folder + "/" + leafOf(name);
        if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0 || errno != ENOENT)
            return;
        // The first ring makes the file; when another process made it in
        // between, this ring touches it, so that it is not lost in theirs.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
        else if (errno == EEXIST)
            ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    } catch (...) {
    }
}

namespace {

// The bells of one folder as this process hears them: one inotify watch and
// one thread that reads it for every watch of the process (a watch of its
// own for each session would take one of the few inotify instances a user
// may hold for each), counting the rings of each bell.
class BellHub {
public:
    static BellHub* of(const std::string& folder)
    {
        static std::mutex lock;
        static std::map<std::string, BellHub*> hubs;   // they live as long as the process
        std::lock_guard hold(lock);
        BellHub*& hub = hubs[folder];
        if (!hub) {
            auto made = std::make_unique<BellHub>(folder);
            if (!made->listening())
                return nullptr;
            hub = made.release();
        }
        return hub;
    }

    explicit BellHub(const std::string& folder)
    {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        if (fd_ < 0)
            return;
        if (::inotify_add_watch(fd_, folder.c_str(), kRingEvents | IN_ONLYDIR) < 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::thread([this] { listen(); }).detach();
    }

    bool listening() const { return fd_ >= 0; }

    // The rings of the bell heard so far (and every ring the kernel could
    // not tell apart, which counts for all).
    std::uint64_t rings(const std::string& leaf)
    {
        std::lock_guard hold(lock_);
        return ringsOf(leaf);
    }

    // Waits up to ms for the count to differ from seen; the count then.
    std::uint64_t waitPast(const std::string& leaf, std::uint64_t seen, std::uint32_t ms)
    {
        std::unique_lock hold(lock_);
        rang_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return ringsOf(leaf) != seen; });
        return ringsOf(leaf);
    }

private:
    std::uint64_t ringsOf(const std::string& leaf)
    {
        const auto it = rings_.find(leaf);
        return overflows_ + (it == rings_.end() ? 0 : it->second);
    }

    void listen()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            {
                std::lock_guard hold(lock_);
                for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (e->mask & IN_Q_OVERFLOW)
                        ++overflows_;
                    else if (e->len)
                        ++rings_[std::string(e->name, strnlen(e->name, e->len))];
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            rang_.notify_all();
        }
    }

    int fd_ = -1;
    std::mutex lock_;
    std::condition_variable rang_;
    std::map<std::string, std::uint64_t> rings_;
    std::uint64_t overflows_ = 0;
};

} // namespace

QueueBellWatch::QueueBellWatch(std::string_view name) : leaf_(leafOf(name))
{
    const std::string folder = bellFolder();
    if (folder.empty() || name.empty())
        return;
    hub_ = BellHub::of(folder);
    if (hub_)
        seen_ = static_cast<BellHub*>(hub_)->rings(leaf_);
}

QueueBellWatch::~QueueBellWatch() = default;

bool QueueBellWatch::wait(std::uint32_t ms)
{
    auto* hub = static_cast<BellHub*>(hub_);
    if (!hub) {
        if (ms)
            ::usleep(static_cast<useconds_t>(ms) * 1000);
        return false;
    }
    const std::uint64_t now = hub->waitPast(leaf_, seen_, ms);
    const bool rang = now != seen_;
    seen_ = now;
    return rang;
}

} // namespace plat
