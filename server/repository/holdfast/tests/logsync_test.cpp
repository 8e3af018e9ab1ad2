// server/repository/holdfast/tests/logsync_test.cpp — commits made durable
// together: none is answered before a sync that began after it has ended,
// and a failed sync fails exactly the commits it was to make durable.

#include "server/repository/holdfast/logsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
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

    // A commit that several writers wait for (a group's): each hears of the
    // failure, the last as well as the first.
    const std::uint64_t shared = sync.committed(3);
    EXPECT_EQ(sync.waitSynced(shared, [&] { return ++syncs, 20; }), 20);
    EXPECT_EQ(sync.waitSynced(shared, [&] { return ++syncs, 0; }), 20);
    EXPECT_EQ(sync.waitSynced(shared, [&] { return ++syncs, 0; }), 20);
    EXPECT_EQ(syncs, 4);
    EXPECT_EQ(sync.waitSynced(sync.committed(), [&] { return ++syncs, 0; }), 0);
}

// Syncs that the test holds until it lets each end, numbered as they start.
class HeldSyncs {
public:
    std::function<int()> sync(int rc)
    {
        return [this, rc] {
            std::unique_lock<std::mutex> held(lock_);
            const int number = ++started_;
            ++running_;
            mostRunning_ = std::max(mostRunning_, running_);
            changed_.notify_all();
            // Not for ever: a test that failed before letting it end ends.
            changed_.wait_for(held, std::chrono::seconds(10), [&] { return released_.count(number) != 0; });
            --running_;
            return rc;
        };
    }
    // Waits until as many syncs have started.
    bool started(int count)
    {
        std::unique_lock<std::mutex> held(lock_);
        return changed_.wait_for(held, std::chrono::seconds(10), [&] { return started_ >= count; });
    }
    int startedSoFar()
    {
        const std::lock_guard<std::mutex> held(lock_);
        return started_;
    }
    void release(int number)
    {
        const std::lock_guard<std::mutex> held(lock_);
        released_.insert(number);
        changed_.notify_all();
    }
    int mostRunning()
    {
        const std::lock_guard<std::mutex> held(lock_);
        return mostRunning_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int started_ = 0, running_ = 0, mostRunning_ = 0;
    std::set<int> released_;
};

bool answeredWithin(std::future<int>& answer, std::chrono::milliseconds time)
{
    return answer.wait_for(time) == std::future_status::ready;
}

// In a group of two syncs at once (a content folder's): a commit that no
// running sync covers starts its own at once, beside the one running; a
// third waits, and is called to start the next sync as soon as either ends.
// Each is answered by the sync that covers it.
TEST(LogSync, ACommitStartsASyncBesideARunningOneAndAtMostTwoRun)
{
    using namespace std::chrono_literals;
    repo::SyncGroup sync;
    HeldSyncs syncs;
    const auto commitAndWait = [&](int rc) {
        const std::uint64_t commit = sync.changed();
        return std::async(std::launch::async, [&sync, &syncs, commit, rc] { return sync.waitSynced(commit, syncs.sync(rc)); });
    };
    std::future<int> first = commitAndWait(0);
    ASSERT_TRUE(syncs.started(1));
    std::future<int> second = commitAndWait(0);
    ASSERT_TRUE(syncs.started(2)) << "the second commit did not wait for the first sync to end";
    std::future<int> third = commitAndWait(0);
    EXPECT_FALSE(answeredWithin(third, 50ms));
    EXPECT_EQ(syncs.startedSoFar(), 2);

    syncs.release(2);   // the later sync ends first: it covers the first two commits
    EXPECT_EQ(second.get(), 0);
    ASSERT_TRUE(syncs.started(3)) << "the third commit was not called to start the next sync";
    EXPECT_FALSE(answeredWithin(third, 50ms));
    syncs.release(3);
    EXPECT_EQ(third.get(), 0);
    // The first commit's own sync still runs: its writer hears of it then.
    syncs.release(1);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(syncs.mostRunning(), 2);
}

// With two syncs running (a group of two at once), a failure fails every
// commit not yet answered that it covered, also one that the other running
// sync covers; a success answers the commits made before it began, whatever
// another sync did.
TEST(LogSync, AFailureBesideARunningSyncFailsEveryCommitItCovered)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        int firstRc, secondRc;
        int firstAnswer, secondAnswer;
    } cases[] = {
        {"the later sync fails first", 0, 5, 5, 5},
        {"the earlier sync fails after the later succeeded", 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        repo::SyncGroup sync;
        HeldSyncs syncs;
        const std::uint64_t firstCommit = sync.changed();
        std::future<int> first = std::async(std::launch::async, [&] { return sync.waitSynced(firstCommit, syncs.sync(c.firstRc)); });
        ASSERT_TRUE(syncs.started(1)) << c.what;
        const std::uint64_t secondCommit = sync.changed();
        std::future<int> second = std::async(std::launch::async, [&] { return sync.waitSynced(secondCommit, syncs.sync(c.secondRc)); });
        ASSERT_TRUE(syncs.started(2)) << c.what;
        syncs.release(2);
        EXPECT_EQ(second.get(), c.secondAnswer) << c.what;
        syncs.release(1);
        EXPECT_EQ(first.get(), c.firstAnswer) << c.what;
        // Whatever the running syncs did, a later commit is synced afresh.
        EXPECT_EQ(sync.waitSynced(sync.changed(), [] { return 0; }), 0) << c.what;
    }
}

// The log is synced once at a time: commits that come while a sync runs
// start none of their own, and the next sync, once it ends, covers them all.
TEST(LogSync, CommitsThatFindASyncRunningShareTheNextOne)
{
    using namespace std::chrono_literals;
    LogSync sync;
    HeldSyncs syncs;
    const auto commitAndWait = [&] {
        const std::uint64_t commit = sync.committed();
        return std::async(std::launch::async, [&sync, &syncs, commit] { return sync.waitSynced(commit, syncs.sync(0)); });
    };
    std::future<int> first = commitAndWait();
    ASSERT_TRUE(syncs.started(1));
    std::vector<std::future<int>> meanwhile;
    for (int i = 0; i < 3; ++i)
        meanwhile.push_back(commitAndWait());
    EXPECT_FALSE(answeredWithin(meanwhile.back(), 50ms));
    EXPECT_EQ(syncs.startedSoFar(), 1) << "a commit started a sync beside the running one";
    syncs.release(1);
    EXPECT_EQ(first.get(), 0);
    ASSERT_TRUE(syncs.started(2)) << "nobody started the sync of the commits that came meanwhile";
    syncs.release(2);
    for (std::future<int>& answer : meanwhile)
        EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(syncs.startedSoFar(), 2);
    EXPECT_EQ(syncs.mostRunning(), 1);
}

// The sync about to start waits for the writers on their way only where it
// would answer one writer alone: one that answers other commits too, or a
// group's commit of several writes, starts at once (the next sync gathers
// whoever comes meanwhile).
TEST(LogSync, OnlyASyncThatWouldAnswerOneWriterWaitsForThoseComing)
{
    struct Case {
        const char* what;
        std::vector<int> commits;   // the writers of each commit before the sync
        bool waits;
    } cases[] = {
        {"one commit of one writer", {1}, true},
        {"two commits", {1, 1}, false},
        {"a group's commit of three writes", {3}, false},
    };
    for (const Case& c : cases) {
        LogSync sync;
        std::vector<std::uint64_t> numbers;
        for (const int writers : c.commits)
            numbers.push_back(sync.committed(writers));
        int asked = 0;   // how often the sync asked whether others come
        int syncs = 0;
        EXPECT_EQ(sync.waitSynced(numbers.front(), [&] { return ++syncs, 0; }, [&] { return ++asked, true; }), 0)
            << c.what;
        EXPECT_EQ(asked > 0, c.waits) << c.what << ": asked " << asked << " times";
        for (std::size_t i = 0; i < numbers.size(); ++i)
            for (int w = 0; w < c.commits[i]; ++w)
                EXPECT_EQ(sync.waitSynced(numbers[i], [&] { return ++syncs, 0; }), 0) << c.what;
        EXPECT_EQ(syncs, 1) << c.what;
    }
}

// A save that has left its work to another writer's group is counted until
// the group commits, and once only.
TEST(SavesComing, ASaveHandedToAGroupIsWaitedForUntilTheGroupCommits)
{
    using hf::sql::SavesComing;
    std::promise<void> handed, groupDone, ended;
    std::thread member([&] {
        const SavesComing save;
        EXPECT_TRUE(SavesComing::handedOver());
        EXPECT_FALSE(SavesComing::handedOver()) << "handed over twice";
        handed.set_value();
        groupDone.get_future().wait();
        SavesComing::committed();   // as its wait for the sync begins: nothing left to count
    });
    handed.get_future().wait();
    EXPECT_TRUE(SavesComing::others()) << "a save the group has not committed yet";
    SavesComing::groupCommitted(1);
    EXPECT_FALSE(SavesComing::others());
    groupDone.set_value();
    member.join();
    std::promise<void> looked;
    std::thread later([&] {
        const SavesComing save;
        ended.set_value();
        looked.get_future().wait();
    });
    ended.get_future().wait();
    EXPECT_TRUE(SavesComing::others()) << "the handed-over save was counted off twice";
    looked.set_value();
    later.join();
}

// A save that has committed only waits for its sync: a sync about to start
// waits for the saves still on their way to their commit, not for it.
TEST(SavesComing, ASaveIsWaitedForUntilItHasCommitted)
{
    using hf::sql::SavesComing;
    std::promise<void> begun, committed, done;
    std::promise<void> mayCommit, mayEnd;
    std::thread other([&] {
        const SavesComing save;
        begun.set_value();
        mayCommit.get_future().wait();
        SavesComing::committed();
        committed.set_value();
        mayEnd.get_future().wait();
    });
    begun.get_future().wait();
    EXPECT_TRUE(SavesComing::others()) << "a save on its way to its commit";
    {
        const SavesComing own;
        EXPECT_TRUE(SavesComing::others()) << "this thread's own save counts apart";
    }
    mayCommit.set_value();
    committed.get_future().wait();
    EXPECT_FALSE(SavesComing::others()) << "a save that only waits for its sync";
    mayEnd.set_value();
    other.join();
    EXPECT_FALSE(SavesComing::others());
}

// A commit copies the log back into the database once it has grown by a
// copy's worth since the last copy began; a log left large by a copy (its
// readers kept it from beginning again) is not copied at every commit, and
// its next copy is one that begins it again.
TEST(LogCopies, ALogLeftLargeIsCopiedAgainOnlyOnceItHasGrownByACopysWorth)
{
    using Copy = hf::sql::LogCopies::Copy;
    hf::sql::LogCopies copies(1000);
    struct Step {
        int pages;
        Copy due;
    } steps[] = {
        {10, Copy::none}, {999, Copy::none}, {1000, Copy::passive},
        {1001, Copy::none}, {1500, Copy::none}, {1999, Copy::none},   // left large after the copy
        {2000, Copy::beginAgain},
        {30, Copy::none}, {999, Copy::none},   // begun again from its start
        {1000, Copy::passive}, {1001, Copy::none},
    };
    for (const Step& s : steps) {
        copies.committed(s.pages);
        EXPECT_EQ(copies.due(), s.due) << s.pages << " pages";
        // Another commit that saw the same log begins no second copy.
        EXPECT_EQ(copies.due(), Copy::none) << s.pages << " pages, asked twice";
    }
}

}  // namespace
