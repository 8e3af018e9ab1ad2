// platform/queuebell.cpp — the queue bells: files under run/bells touched
// by a ring, watched through inotify.

#include "platform/queuebell.h"

#include "platform/module.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::size_t kNameLimit = 200;
// What a ring does to the bell's file: its times touched, or the file made.
constexpr std::uint32_t kRingEvents = IN_ATTRIB | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO;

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
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
    } catch (...) {
    }
}

QueueBellWatch::QueueBellWatch(std::string_view name) : leaf_(leafOf(name))
{
    const std::string folder = bellFolder();
    if (folder.empty() || name.empty())
        return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), kRingEvents | IN_ONLYDIR) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

QueueBellWatch::~QueueBellWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool QueueBellWatch::wait(std::uint32_t ms)
{
    if (fd_ < 0) {
        if (ms)
            ::usleep(static_cast<useconds_t>(ms) * 1000);
        return false;
    }
    // Waits once; then takes every event there is, the folder's other bells'
    // included.
    bool rang = false;
    for (int timeout = static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX));; timeout = 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout) <= 0)
            return rang;
        alignas(inotify_event) char buffer[8192];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            return rang;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((e->mask & IN_Q_OVERFLOW) || (e->len && std::strncmp(e->name, leaf_.c_str(), e->len) == 0))
                rang = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

} // namespace plat
