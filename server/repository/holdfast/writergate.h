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
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace hf::sql {

class WriterGate {
public:
    // Takes the gate, waiting at most patience; false when it was not had.
    bool enter(std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> held(lock_);
        ++arrived_;
        if (!taken_) {
            taken_ = true;
            return true;
        }
        const auto until = std::chrono::steady_clock::now() + patience;
        Waiter me;
        bool atHead = false;
        for (;;) {
            me.called = false;
            if (atHead)
                line_.push_front(&me);
            else
                line_.push_back(&me);
            if (!me.turn.wait_until(held, until, [&] { return me.called; })) {
                // Not called: still in line, and nobody's call is lost.
                line_.erase(std::find(line_.begin(), line_.end(), &me));
                ++departed_;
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
    // was read are gone once departures() reaches it.
    std::uint64_t arrivals()
    {
        const std::lock_guard<std::mutex> held(lock_);
        return arrived_;
    }
    std::uint64_t departures()
    {
        const std::lock_guard<std::mutex> held(lock_);
        return departed_;
    }

    // True while a writer waits in line for the gate.
    bool waiting()
    {
        const std::lock_guard<std::mutex> held(lock_);
        return !line_.empty();
    }

    void leave()
    {
        // The call is made while the lock is held: a called waiter goes on
        // (and its signal with it) only once it has the lock.
        const std::lock_guard<std::mutex> held(lock_);
        taken_ = false;
        ++departed_;
        if (line_.empty())
            return;
        Waiter* next = line_.front();
        line_.pop_front();
        next->called = true;
        next->turn.notify_one();
    }

private:
    struct Waiter {
        std::condition_variable turn;
        bool called = false;
    };

    std::mutex lock_;
    bool taken_ = false;
    std::deque<Waiter*> line_;   // those waiting, first called first
    std::uint64_t arrived_ = 0;
    std::uint64_t departed_ = 0;
};

}  // namespace hf::sql
