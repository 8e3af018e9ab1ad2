#include "platform/queuebell.h"

#include <gtest/gtest.h>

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

} // namespace
