// server/repository/holdfast/tests/logsync_test.cpp — commits made durable
// together: none is answered before a sync that began after it has ended,
// and a failed sync fails exactly the commits it was to make durable.

#include "server/repository/holdfast/logsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using hf::sql::LogSync;

// Writers on many threads: each commit is answered only after a sync that
// started after it was numbered has ended, and the syncs are shared.
TEST(LogSync, ACommitIsAnsweredOnlyAfterASyncBegunAfterItAndSyncsAreShared)
{
    LogSync sync;
    std::mutex lock;
    int started = 0;        // syncs begun, numbered from 1
    int lastEnded = 0;      // the number of the latest sync that ended
    std::atomic<int> early{0};
    const auto syncLog = [&] {
        int number = 0;
        {
            const std::lock_guard<std::mutex> held(lock);
            number = ++started;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::lock_guard<std::mutex> held(lock);
        lastEnded = std::max(lastEnded, number);
        return 0;
    };
    constexpr int kThreads = 8, kCommits = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kCommits; ++i) {
                int before = 0;
                {
                    const std::lock_guard<std::mutex> held(lock);
                    before = started;
                }
                const std::uint64_t commit = sync.committed();
                if (sync.waitSynced(commit, syncLog) != 0)
                    ++early;
                const std::lock_guard<std::mutex> held(lock);
                if (lastEnded <= before)
                    ++early;   // no sync begun after the commit had ended
            }
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(early.load(), 0);
    EXPECT_LT(started, kThreads * kCommits) << "one sync serves the commits made while another runs";
}

// A sync that fails answers with its error every commit it was to make
// durable, and no other: the next commit is synced afresh.
TEST(LogSync, AFailedSyncFailsTheCommitsItCoveredAndNoLaterOne)
{
    LogSync sync;
    int syncs = 0;
    const std::uint64_t synced = sync.committed();
    EXPECT_EQ(sync.waitSynced(synced, [&] { return ++syncs, 0; }), 0);
    const std::uint64_t first = sync.committed();
    const std::uint64_t second = sync.committed();
    EXPECT_EQ(sync.waitSynced(first, [&] { return ++syncs, 10; }), 10);
    // The failed sync covered the second commit as well: no sync of its own.
    EXPECT_EQ(sync.waitSynced(second, [&] { return ++syncs, 0; }), 10);
    EXPECT_EQ(syncs, 2);
    const std::uint64_t later = sync.committed();
    EXPECT_EQ(sync.waitSynced(later, [&] { return ++syncs, 0; }), 0);
    EXPECT_EQ(syncs, 3);
    // A sync that throws is a failed one.
    const std::uint64_t thrown = sync.committed();
    EXPECT_NE(sync.waitSynced(thrown, []() -> int { throw std::runtime_error("disk gone"); }), 0);
}

}  // namespace
