// platform/tracelog.cpp — trace files under the data home.
//
// Each thread keeps the files it traces into open; a log that is moved or
// deleted meanwhile is made again at the next line. O_APPEND with one write
// per line keeps lines whole between threads and processes.

#include "platform/tracelog.h"

#include "platform/logfiles.h"
#include "platform/module.h"
#include "platform/processowner.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kFormattedTraceSize = 1024;

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

void appendTimestamp(std::string& line)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[48];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    line.append(stamp, n);
    std::snprintf(stamp, sizeof stamp, ".%03ld", static_cast<long>(now.tv_nsec / 1000000));
    line += stamp;
}

// The log files this thread has open, kept between lines. A file is opened
// again when its path no longer leads to it (removed, or moved aside to be
// rotated). Being per thread, the cache needs no lock, so a process that
// forks while another thread traces cannot inherit a held one.
class OpenTraceFiles {
public:
    ~OpenTraceFiles()
    {
        for (const Entry& e : entries_)
            if (stillOurs(e))
                ::close(e.fd);
    }
    // The open file of path, made in folder when missing, and its size;
    // -1 when it cannot be had.
    int fileFor(const std::string& folder, const std::string& path, std::uint64_t* size)
    {
        struct stat st{};
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].path != path)
                continue;
            // The descriptor must still be the file's (no one closed it and got
            // its number again), and the path must still lead to the file.
            const Entry& e = entries_[i];
            const bool ours = stillOurs(e);
            if (ours && ::stat(path.c_str(), &st) == 0 && st.st_dev == e.device && st.st_ino == e.inode) {
                *size = static_cast<std::uint64_t>(st.st_size);
                return e.fd;
            }
            if (ours)
                ::close(e.fd);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        ::mkdir(folder.c_str(), 0777);
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return -1;
        }
        if (entries_.size() >= kMostOpen) {
            if (stillOurs(entries_.front()))
                ::close(entries_.front().fd);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({path, fd, st.st_dev, st.st_ino});
        *size = static_cast<std::uint64_t>(st.st_size);
        return fd;
    }

private:
    static constexpr std::size_t kMostOpen = 8;
    struct Entry {
        std::string path;
        int fd;
        dev_t device;
        ino_t inode;
    };
    std::vector<Entry> entries_;

    static bool stillOurs(const Entry& e)
    {
        struct stat held{};
        return ::fstat(e.fd, &held) == 0 && held.st_dev == e.device && held.st_ino == e.inode;
    }
};

// The calling thread's id, asked of the system once a thread. A forked child
// runs on in the forking thread under an id of its own: it asks again.
thread_local long traceLineThreadId = 0;

long traceLineThreadIdNow()
{
    static const bool watched = [] {
        ::pthread_atfork(nullptr, nullptr, [] { traceLineThreadId = 0; });
        return true;
    }();
    (void)watched;
    if (traceLineThreadId == 0)
        traceLineThreadId = static_cast<long>(::gettid());
    return traceLineThreadId;
}

void appendWholeLine(const std::string& folder, const std::string& path, const std::string& line)
{
    thread_local OpenTraceFiles files;
    std::uint64_t size = 0;
    const int fd = files.fileFor(folder, path, &size);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Lines of other writers since the size was read only make it larger.
    plat::rotateLogWhenFull(path.c_str(), size + done, fd);
}

// Where this thread last found QAN_TRACE_LEVEL in the environment, with the
// environment's entries up to it (all of them, to the end, when it was not
// there). A trace is checked many times a second and a lookup by name
// compares the start of every entry; setenv, putenv, unsetenv and clearenv
// each put a new pointer in that run of entries (or end it sooner), so when
// the pointers are still the same the setting is still where it was, and its
// text is read there again. Kept trivially (no allocation, nothing to
// destroy), so that a check costs one look at the thread's storage.
class KeptTraceLevelSetting {
public:
    // The setting's text after '=', as getenv gives it; null when it is not set.
    const char* value() noexcept
    {
        char** const entries = environ;
        if (entries == nullptr)
            return nullptr;
        if (count_ == 0 || !sameEntries(entries) || (setting_ && !isSetting(setting_))) {
            if (!find(entries))
                return std::getenv(kName.data());   // an environment too long to keep
        }
        return setting_ ? setting_ + kName.size() + 1 : nullptr;
    }

private:
    static constexpr std::string_view kName = "QAN_TRACE_LEVEL";
    static constexpr std::size_t kMostEntries = 256;

    static bool isSetting(const char* entry)
    {
        return std::strncmp(entry, kName.data(), kName.size()) == 0 && entry[kName.size()] == '=';
    }

    // Stops at the first pointer that differs, so it never reads past the end
    // of a shorter array.
    bool sameEntries(char* const* entries) const noexcept
    {
        std::size_t i = 0;
        for (; i + 4 <= count_; i += 4)
            if (entries[i] != seen_[i] || entries[i + 1] != seen_[i + 1] || entries[i + 2] != seen_[i + 2] ||
                entries[i + 3] != seen_[i + 3])
                return false;
        for (; i < count_; ++i)
            if (entries[i] != seen_[i])
                return false;
        return true;
    }

    // False, keeping nothing, when there are more entries than are kept.
    bool find(char* const* entries) noexcept
    {
        count_ = 0;
        setting_ = nullptr;
        for (std::size_t i = 0; i < kMostEntries; ++i) {
            seen_[i] = entries[i];
            if (entries[i] == nullptr || isSetting(entries[i])) {
                setting_ = entries[i];
                count_ = i + 1;
                return true;
            }
        }
        return false;
    }

    char* seen_[kMostEntries] = {};
    std::size_t count_ = 0;
    const char* setting_ = nullptr;   // its entry, "QAN_TRACE_LEVEL=...", or none
};

// This thread's. Reached through a call of its own, so that the compiler
// keeps the address at hand instead of finding the thread's storage again
// for each entry compared.
[[gnu::noinline]] KeptTraceLevelSetting& threadTraceLevelSetting() noexcept
{
    constinit thread_local KeptTraceLevelSetting kept;
    return kept;
}

} // namespace

QanTraceLog::QanTraceLog(const char* name) noexcept
{
    std::size_t n = 0;
    if (name) {
        for (; name[n] && n + 1 < sizeof name_; ++n)
            name_[n] = isNameCharacter(name[n]) ? name[n] : '_';
    }
    name_[n] = '\0';
    if (n == 0 || name_[0] == '.')   // never an empty, hidden or ".." file name
        std::snprintf(name_, sizeof name_, "%s", n == 0 ? "QanTraceLog" : "_");
}

bool QanTraceLog::isLogging(int level) const noexcept
{
    const int inForce = plat::traceLevel();
    return tracing() && inForce > 0 && level <= inForce;
}

void QanTraceLog::logMessage(const char* text, int level) noexcept
{
    if (!isLogging(level))
        return;
    const int savedErrno = errno;   // tracing must not disturb the caller's error
    try {
        const std::string folder = plat::dataHome() + "/logs";

        std::string line;
        line.reserve(128);
        appendTimestamp(line);
        line += " pid " + std::to_string(plat::processOwnerPid());
        line += " tid " + std::to_string(traceLineThreadIdNow());
        line += ' ';
        line += program_invocation_short_name;
        line += " L" + std::to_string(level) + ' ';
        for (const char* p = text ? text : "(null)"; *p; ++p) {
            if (*p == '\n')
                line += "\\n";
            else if (*p == '\r')
                line += "\\r";
            else
                line += *p;
        }
        line += '\n';
        appendWholeLine(folder, folder + '/' + name_ + ".log", line);
    } catch (...) {
        // A trace that cannot be built is dropped.
    }
    errno = savedErrno;
}

namespace plat {

int traceLevel() noexcept
{
    const char* setting = threadTraceLevelSetting().value();
    if (!setting || *setting < '0' || *setting > '9')
        return kTraceError;
    char* end = nullptr;
    const long level = std::strtol(setting, &end, 10);
    if (*end != '\0')
        return kTraceError;
    return level > kTraceData ? kTraceData : static_cast<int>(level);
}

void traceError(QanTraceLog& log, const char* source, int line, const char* text) noexcept
{
    if (log.isLogging(kTraceError))
        tracef(log, kTraceError, "%s(%d) - %s", source ? source : "", line, text ? text : "(null)");
}

void traceEntered(QanTraceLog& log, const char* function) noexcept
{
    tracef(log, kTraceEntry, "%s - entered", function ? function : "");
}

void traceExiting(QanTraceLog& log, const char* function) noexcept
{
    tracef(log, kTraceEntry, "%s - exiting", function ? function : "");
}

void tracef(QanTraceLog& log, int level, const char* format, ...) noexcept
{
    if (!format || !log.isLogging(level))
        return;
    char text[kFormattedTraceSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log.logMessage(text, level);
}

} // namespace plat
