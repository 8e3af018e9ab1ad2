#include "platform/queuebell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A watch keeps the rings of its bell until a wait takes them; the folder's
// other bells do not count for it; names differing only in ASCII case are
// one bell; watches of one bell each hear it.
TEST(QueueBell, AWatchHearsOnlyItsOwnBellAndKeepsItsRingsUntilAWait)
{
    const std::string name = plat::queueBellName("Print_Repository", 24);
    plat::QueueBellWatch watch(name), second(name);
    ASSERT_TRUE(watch.watching());

    plat::ringQueueBell(plat::queueBellName("print_repository", 29));
    plat::ringQueueBell(plat::queueBellName("other", 24));
    EXPECT_FALSE(watch.wait(100)) << "another bell";

    plat::ringQueueBell(plat::queueBellName("PRINT_REPOSITORY", 24));
    EXPECT_TRUE(watch.wait(10000)) << "its own bell, named in other case";
    EXPECT_FALSE(watch.wait(100)) << "the wait took the ring";
    EXPECT_TRUE(second.wait(0)) << "the other watch kept it";
}

// One ring is one wake, also the first ring of a bell, which makes its file:
// a wait that took it is not woken again by what is left of the same ring.
// The process hears the folder's events in the order they came, so once a
// later bell is heard everything of the ring before it has been counted.
// The first wait may come between the file's making and its closing, which
// the listener can read apart; so many new bells are rung, for the listener
// to fall between them at least once where it could.
TEST(QueueBell, TheFirstRingOfABellWakesItsWatchOnce)
{
    plat::QueueBellWatch after("after");
    ASSERT_TRUE(after.watching());
    int woken = 0, wokenAgain = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string name = plat::queueBellName("once", i);
        plat::QueueBellWatch watch(name);
        plat::ringQueueBell(name);
        woken += watch.wait(10000);
        plat::ringQueueBell("after");
        ASSERT_TRUE(after.wait(10000)) << "the later bell, ring " << i;
        wokenAgain += watch.wait(0);
    }
    EXPECT_EQ(woken, 300);
    EXPECT_EQ(wokenAgain, 0) << "rings heard twice";
}

} // namespace
