// platform/logfiles.cpp — moving full trace and log files aside (see
// logfiles.h).

#include "platform/logfiles.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint64_t kDefaultRotationBytes = 16u << 20;
constexpr int kDefaultKept = 3;
constexpr int kMostKept = 99;

// A whole decimal number of the setting, else nothing.
bool settingNumber(const char* name, unsigned long long* value)
{
    const char* text = std::getenv(name);
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *value = n;
    return true;
}

} // namespace

namespace plat {

std::uint64_t logRotationBytes() noexcept
{
    unsigned long long n = 0;
    return settingNumber("QAN_LOG_ROTATE_BYTES", &n) ? n : kDefaultRotationBytes;
}

int logFilesKept() noexcept
{
    unsigned long long n = 0;
    if (!settingNumber("QAN_LOG_KEEP", &n) || n < 1)
        return kDefaultKept;
    return n > kMostKept ? kMostKept : static_cast<int>(n);
}

void rotateLogWhenFull(const char* path, std::uint64_t size, int fd) noexcept
{
    const std::uint64_t limit = logRotationBytes();
    if (!path || limit == 0 || size < limit)
        return;
    const int savedErrno = errno;
    try {
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                errno = savedErrno;
                return;   // another writer is moving it
            }
            // Moved already by the writer before (the path leads to a new file).
            struct stat held{}, named{};
            if (::fstat(fd, &held) != 0 || ::stat(path, &named) != 0 || held.st_dev != named.st_dev ||
                held.st_ino != named.st_ino) {
                ::flock(fd, LOCK_UN);
                errno = savedErrno;
                return;
            }
        }
        const std::string name = path;
        const int kept = logFilesKept();
        std::remove((name + "." + std::to_string(kept)).c_str());
        for (int i = kept - 1; i >= 1; --i)
            std::rename((name + "." + std::to_string(i)).c_str(), (name + "." + std::to_string(i + 1)).c_str());
        std::rename(name.c_str(), (name + ".1").c_str());
        if (fd >= 0)
            ::flock(fd, LOCK_UN);
    } catch (...) {
        // A log that cannot be moved aside grows on.
    }
    errno = savedErrno;
}

} // namespace plat
