// server/repository/holdfast/logsync.h — the commits of this process to
// one database file reach the disk together.
//
// A writer commits without waiting for the disk (the log is written, not
// yet synced), leaves the writers' gate, and then waits until a sync of the
// log that began after its commit has ended (repo::SyncGroup says how the
// syncs are shared). So the gate is never held across a sync, and under load
// one sync serves several commits; no caller hears of a commit before it is
// on disk. The one about to start a sync first waits briefly for the
// writers that were at the gate when it committed (SyncGroup's gathering),
// so that writers arriving together share one sync. (Another connection may read a commit a moment before it is
// synced; anything it writes because of it comes later in the log, so no
// sync keeps the one without the other.)
#pragma once

#include "server/repository/common/syncgroup.h"

#include <atomic>
#include <cstdint>

namespace hf::sql {

// The saves of this process on their way to their commit (storing their
// content files first), counted while they run: a sync of the log also
// waits briefly for them. A thread's own save is counted apart.
class SavesComing {
public:
    SavesComing()
    {
        all().fetch_add(1, std::memory_order_relaxed);
        ++own();
    }
    ~SavesComing()
    {
        all().fetch_sub(1, std::memory_order_relaxed);
        --own();
    }
    SavesComing(const SavesComing&) = delete;
    SavesComing& operator=(const SavesComing&) = delete;
    // True while a save of another thread runs.
    static bool others() { return all().load(std::memory_order_relaxed) > own(); }

private:
    static std::atomic<int>& all()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static int& own()
    {
        thread_local int count = 0;
        return count;
    }
};

class LogSync : public repo::SyncGroup {
public:
    // Numbers a commit whose log is written; its writer must then wait for
    // it (waitSynced, whose sync syncs the log through the caller's own
    // connection).
    std::uint64_t committed() { return changed(); }
};

}  // namespace hf::sql
