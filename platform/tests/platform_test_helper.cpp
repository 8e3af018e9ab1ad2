// A second process for the platform tests.
//
//   platform_test_helper hold <lock name> <ready file>   takes the named lock,
//                                                          makes the ready file
//                                                          and waits to be killed
//   platform_test_helper exit <code>                      ends with that code
//   platform_test_helper args <out file> <arguments...>   writes each argument
//                                                          on a line of its own
//   platform_test_helper sleep                            waits to be killed

#include "platform/namedlock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

[[noreturn]] void waitForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "hold") == 0) {
        std::uint32_t handle = 0;
        if (plat::namedLockOpen(argv[2], &handle) != 0)
            return 2;
        const plat::LockWait w = plat::namedLockWait(handle, plat::kInfiniteWait);
        if (w != plat::LockWait::kAcquired && w != plat::LockWait::kAbandoned)
            return 3;
        if (std::FILE* f = std::fopen(argv[3], "w"))
            std::fclose(f);
        waitForever();
    }
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0)
        return std::atoi(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
        std::FILE* f = std::fopen(argv[2], "w");
        if (!f)
            return 2;
        for (int i = 3; i < argc; ++i)
            std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "sleep") == 0)
        waitForever();
    return 1;
}
