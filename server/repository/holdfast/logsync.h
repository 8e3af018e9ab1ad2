// server/repository/holdfast/logsync.h — the commits of this process to
// one database file reach the disk together.
//
// A writer commits without waiting for the disk (the log is written, not
// yet synced), leaves the writers' gate, and then waits until a sync of the
// log that began after its commit has ended: the first writer to wait
// syncs, and every commit made meanwhile is synced by the next one. So the
// gate is never held across a sync, and under load one sync serves several
// commits; no caller hears of a commit before it is on disk. (Another
// connection may read a commit a moment before it is synced; anything it
// writes because of it comes later in the log, so no sync keeps the one
// without the other.)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace hf::sql {

class LogSync {
public:
    // Numbers a commit whose log is written; its writer must then wait for
    // it (waitSynced).
    std::uint64_t committed()
    {
        const std::lock_guard<std::mutex> held(lock_);
        open_.insert(++committed_);
        return committed_;
    }

    // Returns once the commit is synced: 0, or the error of the sync that
    // should have made it durable. syncLog syncs the log (through the
    // caller's own connection) and returns 0 or an error.
    int waitSynced(std::uint64_t commit, const std::function<int()>& syncLog)
    {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            if (settled_ >= commit)
                return answered(commit);
            if (!syncing_)
                break;
            ended_.wait(held);
        }
        syncing_ = true;
        const std::uint64_t from = settled_ + 1;
        const std::uint64_t through = committed_;
        held.unlock();
        int rc = -1;
        try {
            rc = syncLog();
        } catch (...) {
        }
        held.lock();
        syncing_ = false;
        if (rc != 0)
            failures_.push_back({from, through, rc});
        settled_ = through;
        const int answer = answered(commit);
        // The waiters are told once the lock is left: telling them may wait
        // until those told before have run, which no committer should wait
        // for.
        held.unlock();
        ended_.notify_all();
        return answer;
    }

private:
    struct Failure {
        std::uint64_t from, through;
        int rc;
    };

    // The answer of a settled commit, which is no longer waited for; a
    // failure is forgotten once no commit that it covers is.
    int answered(std::uint64_t commit)
    {
        int rc = 0;
        for (const Failure& f : failures_)
            if (commit >= f.from && commit <= f.through)
                rc = f.rc;
        if (const auto it = open_.find(commit); it != open_.end())
            open_.erase(it);
        std::erase_if(failures_, [&](const Failure& f) { return open_.empty() || f.through < *open_.begin(); });
        return rc;
    }

    std::mutex lock_;
    std::condition_variable ended_;
    std::uint64_t committed_ = 0;      // commits numbered so far
    std::uint64_t settled_ = 0;        // commits whose sync has ended
    bool syncing_ = false;
    std::set<std::uint64_t> open_;   // commits numbered and not yet answered
    std::vector<Failure> failures_;
};

}  // namespace hf::sql
