// server/commands/tests/support/contention.h — two processes contending for
// the same stored objects, for the tests of request locks.
#pragma once

#include "server/commands/tests/support/holdfastdriver.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

namespace cmdtest {

// Forks two processes that each open their own driver of the type Driver
// (RealDriver, BrixomDriver) on the repository, wait for a common start and
// try every item in turn: attempt(process, item, driver) gives S_OK for a win
// and `lost` for an item held by the other. The two bit masks of items won;
// -1 for a process that failed otherwise.
template <class Driver = RealDriver>
std::array<int, 2> contend(const std::string& repository, int items,
                           const std::function<HRESULT(int, int, IVyxDmsLibrary*)>& attempt, HRESULT lost)
{
    std::array<int, 2> wins{-1, -1};
    int go[2];
    if (pipe(go) != 0 || items > 7)
        return wins;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        if (children[p] == 0) {
            close(go[1]);
            int won = 0;
            {
                Ref<Driver> own(Driver::open(repository));
                char start;
                if (read(go[0], &start, 1) != 1)
                    _exit(255);
                for (int i = 0; i < items; ++i) {
                    const HRESULT hr = attempt(p, i, own.get());
                    if (hr == S_OK)
                        won |= 1 << i;
                    else if (hr != lost)
                        _exit(255);
                }
            }
            _exit(won);
        }
    }
    close(go[0]);
    EXPECT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    for (int p = 0; p < 2; ++p) {
        int status = 0;
        if (children[p] > 0 && waitpid(children[p], &status, 0) == children[p] && WIFEXITED(status)
            && WEXITSTATUS(status) != 255)
            wins[p] = WEXITSTATUS(status);
    }
    return wins;
}

}  // namespace cmdtest
