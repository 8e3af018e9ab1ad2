// services/monitor/tests/childtree_test.cpp — a test's program started with
// its whole tree in reach (as the suite's script is, which starts servers
// and services that start more): whatever it started, in its process group
// or in a session of its own, goes when the test's process dies or the
// program's object goes, and its exit code still comes through.

#include "tests/support/childprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts the background processes of the tree: one in the script's process
// group, one in a session of its own (as a service that leaves its group
// does); the script prints their ids and waits.
const std::vector<std::string> kTree{"/bin/bash", "-c",
                                     "sleep 300 & echo \"group $!\"; setsid sleep 300 & echo \"session $!\"; "
                                     "echo ready; wait"};

bool gone(pid_t pid, std::chrono::seconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (::kill(pid, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

pid_t idAfter(const std::string& output, const std::string& word)
{
    const auto at = output.find(word + " ");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(output.substr(at + word.size() + 1)));
}

} // namespace

TEST(ChildTree, WhatTheProgramStartedGoesWhenTheTestsProcessDies)
{
    // The test's process: a fork that starts the tree, hands over its
    // output and is killed as ctest or a crash would end it.
    int ids[2];
    ASSERT_EQ(::pipe2(ids, O_CLOEXEC), 0);
    const pid_t test = ::fork();
    if (test == 0) {
        ::close(ids[0]);
        qantest::Child tree(kTree, qantest::environmentWith({}), qantest::Child::Reach::Tree);
        tree.waitFor("ready\n", 30);
        const std::string& out = tree.output();
        (void)!::write(ids[1], out.data(), out.size());
        ::close(ids[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(ids[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(ids[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(ids[0]);
    const pid_t inGroup = idAfter(output, "group"), inSession = idAfter(output, "session");
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    ASSERT_GT(inGroup, 0) << output;
    ASSERT_GT(inSession, 0) << output;
    EXPECT_TRUE(gone(inGroup, 10s)) << output;
    EXPECT_TRUE(gone(inSession, 10s)) << output;
}

TEST(ChildTree, TheExitCodeComesThroughAndTheRestGoesWithTheObject)
{
    pid_t left = -1;
    {
        qantest::Child tree({"/bin/bash", "-c", "setsid sleep 300 & echo \"session $!\"; exit 7"},
                            qantest::environmentWith({}), qantest::Child::Reach::Tree);
        EXPECT_FALSE(tree.waitFor("session [0-9]+\n", 30).empty()) << tree.output();
        left = idAfter(tree.output(), "session");
        EXPECT_EQ(tree.end(0), 7);
        ASSERT_GT(left, 0);
        EXPECT_EQ(::kill(left, 0), 0) << "the program's end alone leaves the rest running";
    }
    EXPECT_TRUE(gone(left, 10s));

    // A signal reaches the program itself; a program that died of one has no
    // exit code.
    qantest::Child waiting({"/bin/sleep", "300"}, qantest::environmentWith({}), qantest::Child::Reach::Tree);
    EXPECT_EQ(waiting.end(SIGKILL), -1);
}
