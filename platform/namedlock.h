// platform/namedlock.h — named locks shared by every process of the suite
// (named mutexes on Windows).
//
// A name stands for one lock file in the lock folder; holding the lock is
// holding an exclusive flock on that file, so the lock goes free when its
// holder ends, however it ends. Names are compared exactly (case counts).
//
// Ownership is the thread's, as with a mutex: the owning thread may wait
// again and must release as often as it waited; other threads of the same
// process wait like other processes do. Release from a thread that does not
// own the lock fails with ERROR_NOT_OWNER.
//
// Abandonment: the holder marks the file while it holds the lock. A waiter
// that takes the lock and finds the mark knows the holder ended without
// releasing (kAbandoned; the waiter owns the lock all the same). When nobody
// had the lock open any more once its holder ended, the lock is new again for
// the next process that opens it, as a mutex whose last handle closed.
// Closing the last handle of a lock still owned abandons it. A process keeps
// the files of the names it let go of last open for their next opening (a
// log file's lock is taken for every line); they go at its end.
//
// Handles are 32-bit ids in the process-wide Slot table; a stale handle is
// refused with ERROR_INVALID_HANDLE.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr DWORD kInfiniteWait = 0xFFFFFFFF;

enum class LockWait {
    kAcquired,
    kAbandoned,   // acquired; the previous holder ended without releasing
    kTimedOut,
    kFailed,      // a stale handle, or the lock file could not be used
};

// Creates the lock of that name, or opens it when it exists, not owned.
// 0, or ERROR_INVALID_NAME for an empty name, or the file's error.
QAN_EXPORT DWORD namedLockOpen(std::string_view name, std::uint32_t* handle) noexcept;

// The same with its lock file in a folder of the caller's (which must be
// there: ERROR_PATH_NOT_FOUND), for a lock that every process using that folder shares, whatever
// its data home: the lock of a repository in the repository's own folder.
QAN_EXPORT DWORD namedLockOpenIn(std::string_view folder, std::string_view name, std::uint32_t* handle) noexcept;

// Opens the lock of that name as a lock of this process alone, for names no
// other process uses (files of this process's own working folders): its
// threads wait for it as for any named lock, but no lock file is made and
// other processes neither see it nor wait for it. A name is opened one way
// within a process: while any handle of it is open, further openings share
// the lock as its first opening made it.
QAN_EXPORT DWORD namedLockOpenInProcess(std::string_view name, std::uint32_t* handle) noexcept;

// Waits up to timeoutMs (kInfiniteWait: no limit; 0: one try) to own the lock.
QAN_EXPORT LockWait namedLockWait(std::uint32_t handle, DWORD timeoutMs) noexcept;

// Gives up one ownership count of the calling thread.
QAN_EXPORT DWORD namedLockRelease(std::uint32_t handle) noexcept;

// Ends the handle.
QAN_EXPORT DWORD namedLockClose(std::uint32_t handle) noexcept;

// The folder of the lock files: "run/locks" under the data home when that can
// be made, else a folder under $XDG_RUNTIME_DIR or /tmp.
QAN_EXPORT std::string namedLockFolder();

// The lock of a name owned for the life of the object, when it could be had
// within the wait (an abandoned lock counts as had).
class NamedLockHold {
public:
    NamedLockHold(std::string_view name, DWORD timeoutMs) noexcept : NamedLockHold({}, name, timeoutMs) {}
    // In a folder of the caller's (namedLockOpenIn); an empty folder: the
    // lock folder.
    NamedLockHold(std::string_view folder, std::string_view name, DWORD timeoutMs) noexcept
    {
        if ((folder.empty() ? namedLockOpen(name, &handle_) : namedLockOpenIn(folder, name, &handle_)) != 0) {
            handle_ = 0;
            return;
        }
        const LockWait wait = namedLockWait(handle_, timeoutMs);
        held_ = wait == LockWait::kAcquired || wait == LockWait::kAbandoned;
    }
    ~NamedLockHold()
    {
        if (held_)
            namedLockRelease(handle_);
        if (handle_)
            namedLockClose(handle_);
    }
    NamedLockHold(const NamedLockHold&) = delete;
    NamedLockHold& operator=(const NamedLockHold&) = delete;
    bool held() const noexcept { return held_; }

private:
    std::uint32_t handle_ = 0;
    bool held_ = false;
};

} // namespace plat
