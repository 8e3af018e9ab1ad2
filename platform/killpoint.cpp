// platform/killpoint.cpp — the kill points of the tests.

#include "platform/killpoint.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

void killPoint(const char* name) noexcept
{
    const char* at = std::getenv("QAN_TEST_KILL_AT");
    const char* budget = std::getenv("QAN_TEST_KILL_BUDGET");
    if (!name || !at || !budget || std::strcmp(at, name) != 0)
        return;
    const int fd = ::open(budget, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    // Several processes may reach the point at once: one takes each kill.
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return;
    }
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    const long left = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    if (left <= 0) {
        ::close(fd);
        return;
    }
    char next[32];
    const int length = std::snprintf(next, sizeof next, "%ld\n", left - 1);
    // Written over the old number before the rest is cut, so that a reader
    // never finds the file empty.
    if (::pwrite(fd, next, static_cast<std::size_t>(length), 0) != length || ::ftruncate(fd, length) != 0) {
        ::close(fd);
        return;
    }
    ::fsync(fd);
    ::close(fd);
    ::kill(::getpid(), SIGKILL);
}

} // namespace plat
