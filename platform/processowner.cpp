// platform/processowner.cpp — process ids with their start times.

#include "platform/processowner.h"
#include "platform/procstat.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

namespace plat {

namespace {

// The start time of a running process, in the system's clock ticks since
// boot (field 22 of its stat line); nullopt when there is no such process.
std::optional<unsigned long long> processStartTime(long pid)
{
    const std::optional<ProcStat> stat = readProcStat(pid);
    if (!stat)
        return std::nullopt;
    return stat->start;
}

std::atomic<long> cachedOwnerPid{0};

} // namespace

long processOwnerPid()
{
    // The static initializer registers the fork handler once, however many threads call. In a
    // forked child the handler zeroes the cache, so the child's next call asks getpid() again
    // instead of answering with its parent's id.
    static const bool watched = [] {
        ::pthread_atfork(nullptr, nullptr, [] { cachedOwnerPid.store(0); });
        return true;
    }();
    (void)watched;
    // Relaxed order is enough: no other data hangs on this value, and threads that both find 0
    // store the same id.
    long pid = cachedOwnerPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = static_cast<long>(::getpid());
        cachedOwnerPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

ProcessOwner thisProcessOwner()
{
    static std::mutex m;
    static ProcessOwner owner;
    const long self = processOwnerPid();
    std::lock_guard guard(m);
    // The id is 0 at first and differs after a fork, so both cases read the start time anew. A
    // start that cannot be read is kept as 0.
    if (owner.pid != self)
        owner = ProcessOwner{self, processStartTime(self).value_or(0)};
    return owner;
}

std::string processOwnerName()
{
    const ProcessOwner self = thisProcessOwner();
    return std::to_string(self.pid) + "-" + std::to_string(self.start);
}

// "412-9731-1f" gives pid 412 and start 9731; "412-9731" is refused, since a second dash and a hex
// part must follow.
std::optional<ProcessOwner> processOwnerOf(std::string_view name)
{
    ProcessOwner owner;
    const char* at = name.data();
    const char* end = name.data() + name.size();
    auto r = std::from_chars(at, end, owner.pid);
    // from_chars takes a minus sign for a signed type, hence the test for ids below 1.
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-' || owner.pid <= 0)
        return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, owner.start);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-')
        return std::nullopt;
    unsigned long long serial = 0;
    // The last part is read only to check the name's form; its value is dropped.
    r = std::from_chars(r.ptr + 1, end, serial, 16);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return owner;
}

bool isRunning(const ProcessOwner& owner)
{
    const auto start = processStartTime(owner.pid);
    return start && *start == owner.start;
}

bool renameNoReplace(const std::string& from, const std::string& to)
{
    // The kernel tests for the target and renames in one step, so of two processes racing for one
    // name only one succeeds.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace plat
