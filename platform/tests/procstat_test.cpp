// platform/tests/procstat_test.cpp — a process's stat line, read whatever
// the process called itself.

#include "platform/procstat.h"
#include "platform/tests/fuzz/procstat_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The fuzzer's seeds and finds (tests/fuzz/procstat_input.h aborts on a
// wrong reading).
TEST(ProcStatLines, EverySeedReadsItsFields)
{
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_PROCSTAT_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        procstatfuzz::readLine(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5u);
}

// A process that named itself with a bracket and a line break is read as
// the running child of this one.
TEST(ProcStatLines, AProcessNamedWithALineBreakIsRead)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "odd) S 1\n2 3", 0, 0, 0);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const std::optional<plat::ProcStat> stat = plat::readProcStat(child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->parent, getpid());
    EXPECT_NE(stat->state, 'Z');
    EXPECT_GT(stat->start, 0u);
    EXPECT_FALSE(plat::readProcStat(0));
}

} // namespace
