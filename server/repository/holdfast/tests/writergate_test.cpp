// server/repository/holdfast/tests/writergate_test.cpp — the writers' gate:
// one writer at a time, every leave lets the next one in, and a writer that
// gives up waiting leaves the line as it found it.

#include "server/repository/holdfast/writergate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using hf::sql::WriterGate;
using namespace std::chrono_literals;

// Many writers, each in and out many times: never two inside, and none is
// left waiting (a lost call would stall its writer for the whole patience).
TEST(WriterGate, OneWriterAtATimeAndEveryLeaveLetsTheNextIn)
{
    WriterGate gate;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> refused{0};
    long long total = 0;   // changed inside the gate only
    constexpr int kThreads = 16, kTurns = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kTurns; ++i) {
                if (!gate.enter(20s)) {
                    ++refused;
                    continue;
                }
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                ++total;
                if (i % 50 == 0)
                    std::this_thread::sleep_for(50us);
                inside.fetch_sub(1);
                gate.leave();
            }
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(total, kThreads * kTurns);
}

// A writer that runs out of patience is refused and leaves the line: the
// next leave calls the writer behind it, which gets in at once. Another
// thread than the one that entered may leave.
TEST(WriterGate, AWriterOutOfPatienceLeavesTheLineAndAnyThreadMayLeave)
{
    WriterGate gate;
    ASSERT_TRUE(gate.enter(1s));
    const auto began = std::chrono::steady_clock::now();
    auto impatient = std::async(std::launch::async, [&] { return gate.enter(100ms); });
    std::this_thread::sleep_for(20ms);   // behind the impatient one
    auto patient = std::async(std::launch::async, [&] {
        const bool in = gate.enter(30s);
        return std::make_pair(in, std::chrono::steady_clock::now());
    });
    EXPECT_FALSE(impatient.get());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 100ms);
    const auto left = std::chrono::steady_clock::now();
    std::thread([&] { gate.leave(); }).join();
    const auto [in, at] = patient.get();
    ASSERT_TRUE(in);
    EXPECT_LT(at - left, 5s) << "the leave called the waiter that had given up";
    gate.leave();
    EXPECT_TRUE(gate.enter(0ms)) << "a free gate is taken without waiting";
    gate.leave();
}

}  // namespace
