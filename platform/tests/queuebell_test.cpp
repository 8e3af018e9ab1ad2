#include "platform/queuebell.h"

#include <gtest/gtest.h>

namespace {

// A watch keeps the rings of its bell from its making on, until a wait
// takes them; the folder's other bells, and rings before the watch, do not
// count for it; names differing only in ASCII case are one bell.
TEST(QueueBell, AWatchHearsOnlyItsOwnBellAndKeepsItsRingsUntilAWait)
{
    const std::string name = plat::queueBellName("Print_Repository", 24);
    plat::ringQueueBell(name);
    plat::QueueBellWatch watch(name);
    ASSERT_TRUE(watch.watching());
    EXPECT_FALSE(watch.wait(0)) << "a ring before the watch was made";

    plat::ringQueueBell(plat::queueBellName("print_repository", 29));
    plat::ringQueueBell(plat::queueBellName("other", 24));
    EXPECT_FALSE(watch.wait(50)) << "another bell";

    plat::ringQueueBell(plat::queueBellName("PRINT_REPOSITORY", 24));
    plat::ringQueueBell(name);
    EXPECT_TRUE(watch.wait(0)) << "rings kept until the wait";
    EXPECT_FALSE(watch.wait(0)) << "the wait took every ring";
}

} // namespace
