// server/repository/holdfast/logsync.h — the commits of this process to
// one database file reach the disk together.
//
// A writer commits without waiting for the disk (the log is written, not
// yet synced), leaves the writers' gate, and then waits until a sync of the
// log that began after its commit has ended (repo::SyncGroup says how the
// syncs are shared). So the gate is never held across a sync, and under load
// one sync serves several commits; no caller hears of a commit before it is
// on disk. The one about to start a sync that would answer its own commit
// alone first waits briefly for the writers that were at the gate when it
// committed and the saves on their way (SyncGroup's gathering), so that
// writers arriving together share one sync. The writes of a group that one
// commit holds are numbered once, by their committer, and one sync answers
// them all. (Another connection may read a commit a moment before it is
// synced; anything it writes because of it comes later in the log, so no
// sync keeps the one without the other.)
#pragma once

#include "server/repository/common/syncgroup.h"

#include <atomic>
#include <cstdint>

namespace hf::sql {

// The saves of this process on their way to their commit (storing their
// content files first), counted until they commit: a sync of the log also
// waits briefly for them. One that has committed only waits for the sync
// itself, and nobody waits for it. A thread's own save is counted apart.
class SavesComing {
public:
    SavesComing() : before_(own())
    {
        all().fetch_add(1, std::memory_order_relaxed);
        ++own();
    }
    ~SavesComing()
    {
        if (own() > before_)
            committed();
    }
    SavesComing(const SavesComing&) = delete;
    SavesComing& operator=(const SavesComing&) = delete;
    // True while a save of another thread has yet to commit.
    static bool others() { return all().load(std::memory_order_relaxed) > own(); }
    // This thread's save has committed: from now on it only waits for its
    // sync, which nobody need wait for.
    static void committed()
    {
        if (own() == 0)
            return;
        --own();
        all().fetch_sub(1, std::memory_order_relaxed);
    }
    // This thread's save has left its work in a transaction that another
    // writer commits: that writer counts it from now on (true), and tells
    // when it committed (groupCommitted, once for all it took on).
    static bool handedOver()
    {
        if (own() == 0)
            return false;
        --own();
        return true;
    }
    static void groupCommitted(int saves) { all().fetch_sub(saves, std::memory_order_relaxed); }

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
    int before_;
};

// One sync of the log at a time: a commit that finds one running waits for
// the next, which covers every commit made meanwhile. (Two at once would
// each serve half as many commits, and ten adds at once would sync the log
// twice as often for no shorter wait: a sync takes a fraction of a
// request's time.)
class LogSync : public repo::SyncGroup {
public:
    LogSync() : SyncGroup(1, true) {}
    // Numbers a commit whose log is written; its writers (one, or each
    // whose work a group's commit holds) must then wait for it (waitSynced,
    // whose sync syncs the log through the caller's own connection).
    std::uint64_t committed(int writers = 1) { return changed(writers); }
};

// When a commit copies the log back into the database, as SQLite's own
// checkpoint does once the log holds a copy's worth of pages.
//
// A copy leaves the log at its size: only a later commit that finds every
// reader off it begins it again from its start, which under load may take a
// while. So a copy is due once the log has grown by a copy's worth since the
// last one began, not for as long as it is large: every commit meanwhile
// would begin another copy, each syncing the log and the database (ten
// clients adding at once copied at four commits in five).
class LogCopies {
public:
    explicit LogCopies(int every) : every_(every) {}

    // The log's size after a commit.
    void committed(int pages) { pages_.store(pages, std::memory_order_relaxed); }

    enum class Copy {
        none,
        // Copied back as far as its readers allow, waiting for no one.
        passive,
        // The log was not begun again since the last copy: its readers
        // overlapped all the while, so it grows by every commit. The copy
        // waits a moment for the readers in it, so the next commit begins it
        // again from its start.
        beginAgain,
    };

    // The copy that the one commit that is to begin it now makes; none for
    // every other.
    Copy due()
    {
        const int now = pages_.load(std::memory_order_relaxed);
        int last = copiedAt_.load(std::memory_order_relaxed);
        // A log smaller than at the last copy was begun again since.
        const int from = now < last ? 0 : last;
        if (now - from < every_ || !copiedAt_.compare_exchange_strong(last, now, std::memory_order_relaxed))
            return Copy::none;
        return from > 0 ? Copy::beginAgain : Copy::passive;
    }

private:
    const int every_;
    std::atomic<int> pages_{0};      // after the latest commit
    std::atomic<int> copiedAt_{0};   // when the last copy began
};

}  // namespace hf::sql
