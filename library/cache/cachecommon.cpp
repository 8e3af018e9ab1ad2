// library/cache/cachecommon.cpp — the trace logs and small helpers that the
// modules of the cache library share.

#include "library/cache/cacheinternal.h"

#include "core/util/file.h"
#include "platform/file.h"
#include "platform/module.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace vyxcache {

// Each trace log is built on the first call to its function, and later calls return the same
// object. The path helpers work on plain strings and split at either kind of slash. Time is read
// through now(), which a process-wide atomic can pin, so nowSeconds() follows the pinned value
// too.
QanTraceLog& fileTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanCacheFile");   // kept for the life of the process
    return *log;
}

QanTraceLog& clientTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanCacheClient");
    return *log;
}

QanTraceLog& serverTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanCacheServer");
    return *log;
}

std::string moduleFolder()
{
    std::string folder = plat::dataHome();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string lowerCased(std::string text)
{
    // Only ASCII letters change, whatever the locale; bytes of multi-byte characters stay as they
    // are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool holdsParentStep(const std::string& text)
{
    // A plain substring match, so "a../b" counts as well.
    return text.find("..\\") != std::string::npos || text.find("../") != std::string::npos;
}

bool copyOut(char* buffer, DWORD size, const std::string& text)
{
    // The terminator needs room too: size 5 takes "abcd" but refuses "abcde", leaving the buffer
    // untouched.
    if (!buffer || size == 0 || text.size() + 1 > size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    // The slash stays with the folder, so folderOf + fileNameOf rebuilds the path; without a slash
    // the folder is empty.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
// Zero means the real clock runs.
std::atomic<std::int64_t> testClock{0};
} // namespace

std::time_t now()
{
    const std::int64_t fixed = testClock.load();
    return fixed != 0 ? static_cast<std::time_t>(fixed) : std::time(nullptr);
}

void setClockForTesting(std::time_t fixed) { testClock.store(static_cast<std::int64_t>(fixed)); }

DWORD nowSeconds() { return static_cast<DWORD>(now()); }

bool fileExists(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(path);
    // The failure value is ruled out before its bits are read as flags.
    return attributes != plat::kInvalidAttributes && !(attributes & plat::kAttributeDirectory);
}

bool folderExists(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(path);
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory);
}

PathLock::PathLock(const std::string& path) : lock_(VYXUTIL_NO_LOCK), held_(false)
{
    // Failure shows only in held(), which callers must check.
    held_ = vyxutil_fileGetLock(&lock_, path.c_str()) == S_OK;
}

PathLock::~PathLock()
{
    if (held_)
        vyxutil_fileReleaseLock(&lock_);
}

} // namespace vyxcache
