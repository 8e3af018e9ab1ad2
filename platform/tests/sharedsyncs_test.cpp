// platform/tests/sharedsyncs_test.cpp — commits handed to a caller's shared
// syncs: kept only inside a scope, each made durable once by the scope's sync
// in order, the first failure answered; and those of a store that went away
// on another thread are synced before the scope's sync answers.

#include "platform/sharedsyncs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

const int kStore = 0;   // an owner's address

TEST(SharedSyncs, AScopeSyncsWhatItWasHandedOnceInOrderAndTellsTheFirstFailure)
{
    std::string ran;
    const auto hand = [&](char name, int rc) {
        return plat::deferSync(&kStore, [&ran, name, rc] {
            ran += name;
            return rc;
        });
    };
    EXPECT_FALSE(plat::syncsShared());
    EXPECT_FALSE(hand('-', 0)) << "kept with no scope open";
    {
        plat::SharedSyncs outer;
        EXPECT_TRUE(plat::syncsShared());
        EXPECT_TRUE(hand('a', 0));
        EXPECT_TRUE(hand('b', 5));
        EXPECT_TRUE(hand('c', 7));
        EXPECT_EQ(ran, "");
        EXPECT_EQ(outer.sync(), 5);
        EXPECT_EQ(ran, "abc");
        EXPECT_EQ(outer.sync(), 0) << "a failure told twice, or a commit synced twice";
        EXPECT_EQ(ran, "abc");
        {
            plat::SharedSyncs inner;
            EXPECT_TRUE(hand('i', 0));
        }
        EXPECT_EQ(ran, "abci") << "the inner scope's end syncs its own";
        EXPECT_TRUE(hand('o', 0));
    }
    EXPECT_EQ(ran, "abcio") << "the scope's end syncs what is left";
    EXPECT_FALSE(plat::syncsShared());
}

TEST(SharedSyncs, AStoreGoneOnAnotherThreadIsSyncedBeforeTheScopesSyncAnswers)
{
    plat::SharedSyncs scope;
    std::atomic<bool> started{false}, done{false};
    const int other = 0;
    ASSERT_TRUE(plat::deferSync(&kStore, [&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        done = true;
        return 9;
    }));
    int otherRan = 0;
    ASSERT_TRUE(plat::deferSync(&other, [&] {
        ++otherRan;
        return 0;
    }));
    std::thread gone([] { plat::syncNowFor(&kStore); });
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(scope.sync(), 9) << "the failure of the gone store's sync";
    EXPECT_TRUE(done) << "answered before the gone store's commits were synced";
    EXPECT_EQ(otherRan, 1) << "another store's commits were taken with it";
    gone.join();
    EXPECT_EQ(scope.sync(), 0);
}

}  // namespace
