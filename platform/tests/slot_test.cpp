/*
 * Checks that an id from plat::Slot leads to its object only while it is live and only under its
 * own type. The tests adopt a pointer, keep the id or a copy of the record, then repoint or
 * release and see what the id still gives. The threaded tests compare plat::slots::liveCount()
 * before and after, so slots alive elsewhere in the process do not disturb them.
 */
#include "platform/slot.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Widget {
    int value;
};
// Laid out exactly like Widget, so in the wrong-type test only the type itself can cause the
// refusal.
struct Gadget {
    int value;
};

TEST(Slot, ResolvesUntilReleasedThenRefusesTheStaleId)
{
    Widget w{7};
    auto slot = plat::Slot<Widget>::adopt(&w);
    ASSERT_FALSE(slot.empty());
    EXPECT_EQ(slot.get(), &w);
    EXPECT_EQ(slot->value, 7);

    auto copy = slot;   // a record copied byte for byte keeps the same id
    // The copy is not touched here and still holds the id, so its null answers below must come
    // from looking that id up.
    EXPECT_EQ(slot.release(), &w);
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(copy.get(), nullptr) << "stale id must not resolve";
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.release(), nullptr) << "a stale id cannot be released twice";
}

TEST(Slot, StaleIdStaysRefusedWhenItsIndexIsReused)
{
    Widget w{1};
    auto first = plat::Slot<Widget>::adopt(&w);
    const auto staleId = first.id();
    first.release();
    // Cycle far past the reuse delay so the index comes round again.
    for (int i = 0; i < 5000; ++i) {
        auto s = plat::Slot<Widget>::adopt(&w);
        // Checked while s is live, because a reused index is occupied only between adopt() and
        // release().
        EXPECT_EQ(plat::Slot<Widget>::fromId(staleId).get(), nullptr);
        s.release();
    }
}

TEST(Slot, AnIdIsNotReadableAsAnotherType)
{
    Widget w{3};
    auto slot = plat::Slot<Widget>::adopt(&w);
    EXPECT_EQ(plat::Slot<Gadget>::fromId(slot.id()).get(), nullptr);
    // A release under the wrong type must also leave the entry alone, which the next check shows.
    EXPECT_EQ(plat::Slot<Gadget>::fromId(slot.id()).release(), nullptr);
    EXPECT_EQ(slot.get(), &w);
    slot.release();
}

TEST(Slot, RepointFollowsAMovedObjectAndNullAndGarbageIdsReadAsNull)
{
    Widget a{1}, b{2};
    auto slot = plat::Slot<Widget>::adopt(&a);
    ASSERT_TRUE(slot.repoint(&b));
    EXPECT_EQ(slot->value, 2);
    slot.release();
    EXPECT_FALSE(slot.repoint(&a));

    EXPECT_EQ(plat::Slot<Widget>().get(), nullptr);
    EXPECT_TRUE(plat::Slot<Widget>::adopt(nullptr).empty());
    for (std::uint32_t garbage : {0xFFFFFFFFu, 0x12345678u, 1u, 0x003FFFFFu})
        EXPECT_EQ(plat::Slot<Widget>::fromId(garbage).get(), nullptr) << garbage;
}

TEST(Slot, ThreadsAddAndRemoveConcurrently)
{
    const auto before = plat::slots::liveCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // Sized once and never grown, so the adopted addresses stay valid until the slots are
            // released.
            std::vector<Widget> objects(500);
            std::vector<plat::Slot<Widget>> slots;
            for (auto& o : objects)
                slots.push_back(plat::Slot<Widget>::adopt(&o));
            for (std::size_t i = 0; i < objects.size(); ++i)
                EXPECT_EQ(slots[i].get(), &objects[i]);
            for (auto& s : slots)
                s.release();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plat::slots::liveCount(), before);
}

// Each thread adds through a shard of its own; an id made on one thread is
// still read, repointed and ended on another, and stays refused after.
TEST(Slot, AnIdMadeOnOneThreadIsEndedOnAnother)
{
    const auto before = plat::slots::liveCount();
    constexpr int kThreads = 6, kEach = 3000;
    std::vector<Widget> objects(kThreads * kEach), moved(kThreads * kEach);
    std::vector<std::uint32_t> ids(objects.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The temporary Slot is gone after this statement, yet the count below expects 18000
            // more live, so destroying a Slot must not release its id. Each thread writes its own
            // range of ids, so no lock is needed.
            for (int i = t * kEach; i < (t + 1) * kEach; ++i)
                ids[static_cast<std::size_t>(i)] = plat::Slot<Widget>::adopt(&objects[static_cast<std::size_t>(i)]).id();
        });
    for (auto& t : threads)
        t.join();
    // Joining a joined thread again would throw, so the first batch is dropped.
    threads.clear();
    EXPECT_EQ(plat::slots::liveCount(), before + objects.size());
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread ends the ids another thread made.
            const int from = ((t + 1) % kThreads) * kEach;
            // Thread 0 takes 3000 to 5999; thread 5 wraps round to 0 to 2999.
            for (int i = from; i < from + kEach; ++i) {
                const auto at = static_cast<std::size_t>(i);
                auto slot = plat::Slot<Widget>::fromId(ids[at]);
                EXPECT_EQ(slot.get(), &objects[at]);
                EXPECT_TRUE(slot.repoint(&moved[at]));
                EXPECT_EQ(slot.release(), &moved[at]);
                EXPECT_EQ(plat::Slot<Widget>::fromId(ids[at]).get(), nullptr);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plat::slots::liveCount(), before);
}

} // namespace
