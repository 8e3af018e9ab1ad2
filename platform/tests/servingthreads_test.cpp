// platform/tests/servingthreads_test.cpp — the process's turns at costly work.

#include "platform/servingthreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// True once done() holds, false when it did not within a minute.
template <typename Done>
bool within(Done done)
{
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (done())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

}  // namespace

// Askers of several lanes at once, as the logins of several libraries are:
// no more than the process's turns run at once, and every asker gets one.
TEST(CostlyTurns, NoMoreRunAtOnceThanTheProcessHasWhicheverLanesAsk)
{
    std::atomic<int> inside{0}, most{0}, done{0};
    std::vector<std::thread> askers;
    for (int a = 0; a < 12; ++a)
        askers.emplace_back([&, a] {
            for (int i = 0; i < 40; ++i) {
                const plat::CostlyTurn turn("library " + std::to_string(a % 3), std::nullopt);
                ASSERT_TRUE(turn.taken());
                const int now = ++inside;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::yield();
                --inside;
                ++done;
            }
        });
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(done, 12 * 40);
    EXPECT_LE(most, plat::costlyTurnsAtOnce());
    EXPECT_GE(most, 1);
    EXPECT_EQ(plat::costlyTurnsRunning(), 0);
    EXPECT_EQ(plat::costlyTurnsWaiting(), 0);
}

// A flood of one lane's askers waiting, and one of another lane's behind
// them: the turns that come free go to the lanes in rotation, so the other
// lane's asker is served within a turn, not after the whole flood.
TEST(CostlyTurns, AFreedTurnGoesToTheNextLaneNotToTheWholeFloodFirst)
{
    std::vector<std::optional<plat::CostlyTurn>> held(plat::costlyTurnsAtOnce());
    for (auto& turn : held)
        turn.emplace("flood", std::nullopt);
    std::mutex guard;
    std::vector<std::string> served;
    std::vector<std::thread> askers;
    const auto ask = [&](std::string lane) {
        askers.emplace_back([&, lane] {
            const plat::CostlyTurn turn(lane, std::nullopt);
            std::lock_guard hold(guard);
            served.push_back(lane);
        });
    };
    constexpr int kFlood = 6;
    for (int i = 0; i < kFlood; ++i)
        ask("flood");
    ASSERT_TRUE(within([] { return plat::costlyTurnsWaiting() == kFlood; }));
    ask("other library");
    ASSERT_TRUE(within([] { return plat::costlyTurnsWaiting() == kFlood + 1; }));
    // One turn goes round: the askers are served one after the other.
    held.back().reset();
    ASSERT_TRUE(within([&] {
        std::lock_guard hold(guard);
        return served.size() == kFlood + 1;
    }));
    held.clear();
    for (std::thread& asker : askers)
        asker.join();
    const auto other = std::find(served.begin(), served.end(), "other library") - served.begin();
    EXPECT_LE(other, 1) << "served after " << other << " of the flood";
    EXPECT_EQ(plat::costlyTurnsRunning(), 0);
}

// An asker that may wait only so long goes without a turn once that has
// passed, and leaves nothing behind: the next asker gets the next turn.
TEST(CostlyTurns, AnAskerThatWaitedItsLongestGoesWithoutATurnAndLeavesItsPlace)
{
    {
        std::vector<std::optional<plat::CostlyTurn>> held(plat::costlyTurnsAtOnce());
        for (auto& turn : held)
            turn.emplace("flood", std::nullopt);
        const plat::CostlyTurn late("other library", 20ms);
        EXPECT_FALSE(late.taken());
        EXPECT_EQ(plat::costlyTurnsWaiting(), 0);
        EXPECT_EQ(plat::costlyTurnsRunning(), plat::costlyTurnsAtOnce());
    }
    EXPECT_EQ(plat::costlyTurnsRunning(), 0);
    const plat::CostlyTurn next("other library", 20ms);
    EXPECT_TRUE(next.taken());
}
