// server/repository/holdfast/writergate.h — the writers of this process
// take turns at one database file.
//
// The writers queue here rather than in SQLite's busy handler, which sleeps
// ever longer (up to a tenth of a second) between tries while the lock lies
// free: the next writer starts the moment the last one ends. A writer that
// finds the gate free takes it at once; the others wait in line, each on a
// signal of its own, and the one leaving calls the first in line only. (With
// one condition shared by every waiter, a leaving writer must wait, inside
// the C library, until the waiters it woke before have run; with many
// writers queued on a busy machine the gate then stands free while nobody
// has been told.) A called writer that finds the gate taken again — someone
// who just came took it — goes back to the head of the line. Any thread may
// leave the gate.
//
// The one leaving calls the next once it has let go of the gate's lock: the
// woken writer, often run at once on the leaver's processor, then finds the
// lock free, rather than waiting for a leaver it has pushed off its
// processor. A waiter's signal is shared with the leaver calling it, so
// that the call may come after the waiter has gone.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace hf::sql {

class WriterGate {
public:
    // Takes the gate, waiting at most patience; false when it was not had.
    bool enter(std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> held(lock_);
        arrived_.fetch_add(1, std::memory_order_relaxed);
        if (!taken_) {
            taken_ = true;
            return true;
        }
        const auto until = std::chrono::steady_clock::now() + patience;
        const auto me = std::make_shared<Waiter>();
        bool atHead = false;
        for (;;) {
            me->called = false;
            if (atHead)
                line_.push_front(me);
            else
                line_.push_back(me);
            lineLength_.store(line_.size(), std::memory_order_relaxed);
            if (!me->turn.wait_until(held, until, [&] { return me->called; })) {
                // Not called: still in line, and nobody's call is lost.
                line_.erase(std::find(line_.begin(), line_.end(), me));
                lineLength_.store(line_.size(), std::memory_order_relaxed);
                departed_.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
            if (!taken_) {
                taken_ = true;
                return true;
            }
            atHead = true;
        }
    }

    // Writers that have come to the gate so far, and those gone from it
    // (left, or given up waiting): the writers at the gate when arrivals()
    // was read are gone once departures() reaches it. These and waiting()
    // are read without the lock, so that the holder finds it free when it
    // leaves: the log's sync asks them again and again while it gathers.
    std::uint64_t arrivals() const { return arrived_.load(std::memory_order_relaxed); }
    std::uint64_t departures() const { return departed_.load(std::memory_order_relaxed); }

    // True while a writer waits in line for the gate.
    bool waiting() const { return lineLength_.load(std::memory_order_relaxed) != 0; }

    void leave()
    {
        std::shared_ptr<Waiter> next;
        {
            const std::lock_guard<std::mutex> held(lock_);
            taken_ = false;
            departed_.fetch_add(1, std::memory_order_relaxed);
            if (line_.empty())
                return;
            next = std::move(line_.front());
            line_.pop_front();
            lineLength_.store(line_.size(), std::memory_order_relaxed);
            next->called = true;
        }
        // A waiter woken by a call meant for an earlier wait of its own
        // finds itself not called and waits on.
        next->turn.notify_one();
    }

private:
    struct Waiter {
        std::condition_variable turn;
        bool called = false;
    };

    std::mutex lock_;
    bool taken_ = false;
    std::deque<std::shared_ptr<Waiter>> line_;   // those waiting, first called first
    // Changed under the lock only.
    std::atomic<std::size_t> lineLength_{0};
    std::atomic<std::uint64_t> arrived_{0};
    std::atomic<std::uint64_t> departed_{0};
};

}  // namespace hf::sql
