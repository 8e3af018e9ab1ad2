// server/repository/common/syncgroup.h — changes of this process to one
// file (a database's log, a content folder) reach the disk together.
//
// A writer makes its change without waiting for the disk, numbers it
// (changed), and then waits until a sync that began after it has ended
// (waitSynced): one sync serves every change made before it began, and no
// caller hears of a change before it is on disk.
//
// A sync starts the moment a change finds none running that covers it. By
// default that is so even while an earlier one still runs: the disk then
// always has the next sync in hand when one ends, instead of standing idle
// until a waiter has been woken to start it, and at most two run at once.
// A group made for one sync at a time (as the database's log is, where
// every sync counts) lets a change that finds a sync running wait for the
// next, which then covers every change that came meanwhile. Each waiter has
// a signal of its own and is called only when its answer is ready, or when
// it is to start the next sync; nobody else is woken. The answer is made
// for it before it is called, and the call comes once the group's lock is
// left: the waiters a sync answers go on without taking that lock in turn,
// each pushed off its processor by the next one woken while the one
// calling them still held it.
//
// Requests that arrive together seldom make their changes within the same
// few microseconds, so a sync begun at once would serve one change and the
// next would each need their own. When the caller says that other changes
// are on their way (othersComing), the one about to start a sync first
// gathers them: it waits while others are coming, at most kGatherMost, and
// the sync then covers all of them. Nobody is answered sooner for it, and
// a lone writer never waits. A group made to gather only for one writer
// (the database's log) skips the wait where the sync already answers more
// than one: there the writers came while the last sync ran, and those still
// on their way come while this one runs and share the next; a wait would
// only add to every waiter's time (at 32 clients the log's sync waited its
// longest nearly every time, as someone always had a save on its way).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace repo {

class SyncGroup {
public:
    // mostRunning: the syncs that may run at once (1 or 2); gatherAloneOnly:
    // whether a sync waits for the changes on their way only where it would
    // answer one writer alone.
    explicit SyncGroup(int mostRunning = 2, bool gatherAloneOnly = false)
        : mostRunning_(std::clamp(mostRunning, 1, 2)), gatherAloneOnly_(gatherAloneOnly) {}

    // Numbers a change that is written; its writers (one, or each writer
    // whose work one commit holds) must then each wait for it (waitSynced).
    std::uint64_t changed(int writers = 1)
    {
        std::uint64_t number = 0;
        bool gathering = false;
        {
            const std::lock_guard<std::mutex> held(lock_);
            number = ++numbered_;
            for (int i = 0; i < writers; ++i)
                open_.insert(numbered_);
            gathering = gathering_;
        }
        if (gathering)
            gathered_.notify_one();
        return number;
    }

    // Returns once the change is synced: 0, or the error of a sync that
    // should have made it durable. sync syncs the file (through the caller's
    // own handle) and returns 0 or an error; it runs on the caller's thread,
    // when no running sync covers the change.
    // othersComing, when given, is asked under this group's lock whether
    // other changes are on their way (it must not wait for this group).
    int waitSynced(std::uint64_t change, const std::function<int()>& sync,
                   const std::function<bool()>& othersComing = {})
    {
        std::unique_lock<std::mutex> held(lock_);
        while (settled_ < change) {
            if (change > started_ && running_ < mostRunning_ && !gathering_) {
                runSync(held, sync, othersComing);
                continue;
            }
            const auto me = std::make_shared<Waiter>();
            me->change = change;
            waiting_.push_back(me);
            held.unlock();
            {
                std::unique_lock<std::mutex> own(me->lock);
                me->turn.wait(own, [&] { return me->called; });
                if (me->answered)
                    return me->rc;
            }
            // Called to start the next sync.
            held.lock();
        }
        return answered(change);
    }

private:
    static constexpr std::chrono::microseconds kGatherStep{100};
    static constexpr std::chrono::microseconds kGatherMost{1000};

    struct Waiter {
        std::uint64_t change = 0;
        std::mutex lock;   // called, answered, rc
        std::condition_variable turn;
        bool called = false;
        bool answered = false;   // else called to start the next sync
        int rc = 0;
    };
    struct Failure {
        std::uint64_t from, through;
        int rc;
    };

    // Syncs every change numbered so far; the lock is left meanwhile.
    void runSync(std::unique_lock<std::mutex>& held, const std::function<int()>& sync,
                 const std::function<bool()>& othersComing)
    {
        ++running_;
        if (othersComing && (!gatherAloneOnly_ || aloneInSync()) && othersComing()) {
            // Those who come meanwhile wait for this sync rather than
            // starting their own.
            gathering_ = true;
            // Those coming say so through othersComing alone, which is
            // asked again at each change and every kGatherStep.
            const auto until = std::chrono::steady_clock::now() + kGatherMost;
            while (othersComing() && std::chrono::steady_clock::now() < until) {
                const std::uint64_t seen = numbered_;
                gathered_.wait_for(held, kGatherStep, [&] { return numbered_ != seen; });
            }
            gathering_ = false;
        }
        const std::uint64_t through = numbered_;
        started_ = through;
        held.unlock();
        int rc = -1;
        try {
            rc = sync();
        } catch (...) {
        }
        held.lock();
        --running_;
        // A failure fails every change not yet answered up to this sync's
        // last, even one that a sync still running may yet make durable:
        // nothing is answered as durable that a failed sync was to cover.
        if (rc != 0 && through > settled_)
            failures_.push_back({settled_ + 1, through, rc});
        settled_ = std::max(settled_, through);
        std::vector<std::shared_ptr<Waiter>> called = takeCalled();
        held.unlock();
        for (const std::shared_ptr<Waiter>& w : called) {
            {
                const std::lock_guard<std::mutex> own(w->lock);
                w->called = true;
            }
            w->turn.notify_one();
        }
        held.lock();
    }

    // Under the lock, once a sync has ended: takes from the line the waiters
    // it answered, their answers made, and one of those that no running
    // sync covers, to start the next; the caller calls them.
    std::vector<std::shared_ptr<Waiter>> takeCalled()
    {
        std::vector<std::shared_ptr<Waiter>> called;
        bool starterCalled = false;
        std::erase_if(waiting_, [&](const std::shared_ptr<Waiter>& w) {
            const bool answer = w->change <= settled_;
            if (!answer && (starterCalled || w->change <= started_ || running_ >= mostRunning_ || gathering_))
                return false;
            starterCalled = starterCalled || !answer;
            if (answer) {
                // Not yet called: the waiter reads these only once it is.
                w->answered = true;
                w->rc = answered(w->change);
            }
            called.push_back(w);
            return true;
        });
        return called;
    }

    // The answer of a settled change, which its caller no longer waits for;
    // a failure is forgotten once no change that it covers is waited for by
    // anyone (a change of several writers stays until each has heard).
    int answered(std::uint64_t change)
    {
        int rc = 0;
        for (const Failure& f : failures_)
            if (change >= f.from && change <= f.through)
                rc = f.rc;
        if (const auto it = open_.find(change); it != open_.end())
            open_.erase(it);
        std::erase_if(failures_, [&](const Failure& f) { return open_.empty() || f.through < *open_.begin(); });
        return rc;
    }

    // Under the lock: whether the sync about to start would answer one
    // writer only.
    bool aloneInSync() const { return numbered_ == started_ + 1 && open_.count(numbered_) == 1; }

    const int mostRunning_;
    const bool gatherAloneOnly_;
    std::mutex lock_;
    std::uint64_t numbered_ = 0;   // changes numbered so far
    std::uint64_t started_ = 0;    // the last change that a sync begun covers
    std::uint64_t settled_ = 0;    // the last change that an ended sync covers
    int running_ = 0;              // syncs running, or gathering to run
    bool gathering_ = false;       // one waits for the changes on their way
    std::condition_variable gathered_;   // a change was numbered while gathering
    std::vector<std::shared_ptr<Waiter>> waiting_;
    std::multiset<std::uint64_t> open_;   // changes numbered and not yet answered, once a writer
    std::vector<Failure> failures_;
};

}  // namespace repo
