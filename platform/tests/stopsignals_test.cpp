// platform/tests/stopsignals_test.cpp — a program's stop on SIGINT and
// SIGTERM: the first is handed to the program and ends nothing by itself, a
// second ends the program at once.

#include "platform/stopsignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether a byte comes through the pipe within ten seconds.
bool byteWithin(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1;
}

TEST(StopSignals, TheFirstIsHandedToTheProgramAndASecondEndsItAtOnce)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A program that takes no notice of the stop: only a second
            // signal can end it.
            plat::endOnStopSignals([&] {
                const char c = plat::stopAsked() ? 's' : '?';
                (void)!::write(told[1], &c, 1);
            });
            const char ready = 'r';
            (void)!::write(told[1], &ready, 1);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        ::close(told[1]);
        ASSERT_TRUE(byteWithin(told[0])) << "the child did not start";
        ::kill(child, signal);
        char c = 0;
        pollfd p{told[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
        ASSERT_EQ(::read(told[0], &c, 1), 1);
        EXPECT_EQ(c, 's') << "stopAsked() is true when the program is told";
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the first signal ended the program";
        ::kill(child, signal);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
        ::close(told[0]);
    }
}

} // namespace
