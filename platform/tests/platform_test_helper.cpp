// A second process for the platform tests.
//
//   platform_test_helper hold <lock name> <ready file>   takes the named lock,
//                                                          makes the ready file
//                                                          and waits to be killed
//   platform_test_helper exit <code>                      ends with that code
//   platform_test_helper args <out file> <arguments...>   writes each argument
//                                                          on a line of its own
//   platform_test_helper sleep                            waits to be killed
//   platform_test_helper registry <data home> <start file> <rounds>
//                                                          waits for the start
//                                                          file, then makes
//                                                          rounds of calls on
//                                                          the registry store;
//                                                          ends with the number
//                                                          of calls that failed
//   platform_test_helper keptfile                         keeps a file of a
//                                                          working folder of
//                                                          the data home and
//                                                          ends
//   platform_test_helper workfolders <root>               keeps an emptied
//                                                          working folder below
//                                                          root, forks a child
//                                                          that makes and keeps
//                                                          one of its own, and
//                                                          ends with 0 when the
//                                                          child took a fresh
//                                                          one and its kept
//                                                          folder went with it

#include "platform/keptfiles.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void waitForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// One round: makes a key of this process, writes a value, reads it back and
// lists it. Each failed call is counted and told on stderr.
int registryRound(int round)
{
    using namespace plat;
    int failed = 0;
    const auto check = [&](const char* call, DWORD result) {
        if (result != ERROR_SUCCESS) {
            std::fprintf(stderr, "process %d round %d: %s failed with %u\n", static_cast<int>(getpid()), round, call,
                         static_cast<unsigned>(result));
            ++failed;
        }
        return result == ERROR_SUCCESS;
    };
    const std::string path = "Software\\QanTests\\FirstOpen\\" + std::to_string(getpid());
    HKEY key{};
    if (!check("regCreateKey", regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, &key, nullptr)))
        return failed;
    const DWORD written = static_cast<DWORD>(round);
    check("regSetValue", regSetValue(key, "Round", REG_DWORD, &written, sizeof written));
    DWORD read = 0, size = sizeof read;
    if (check("regQueryValue", regQueryValue(key, "Round", nullptr, &read, &size)) && read != written)
        check("regQueryValue (data)", ERROR_INVALID_DATA);
    char name[16];
    DWORD nameSize = sizeof name;
    check("regEnumValue", regEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr));
    check("regCloseKey", regCloseKey(key));
    return failed;
}

std::size_t entriesOf(const std::string& folder)
{
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

// Run in a process of one thread, so that the forked child ends as any
// process does, its static clean-up and all.
int workingFoldersAcrossAFork(const std::string& root)
{
    std::string parents;
    if (plat::createWorkingFolder(root, &parents) != 0 || plat::recycleWorkingFolder(parents) != 0 ||
        entriesOf(root) != 1)
        return 2;
    const pid_t child = ::fork();
    if (child < 0)
        return 3;
    if (child == 0) {
        std::string folder;
        const bool made = plat::createWorkingFolder(root, &folder) == 0 && entriesOf(root) == 2;
        const bool kept = plat::recycleWorkingFolder(folder) == 0 && entriesOf(root) == 2;
        std::exit(made && kept ? 0 : 4);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 5;
    if (WEXITSTATUS(status) != 0)
        return WEXITSTATUS(status);
    return entriesOf(root) == 1 ? 0 : 6;   // the child's kept folder went with it; ours stays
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
    if (argc >= 3 && std::strcmp(argv[1], "lockspare") == 0) {
        // Lets go of a lock, which keeps its file as a spare until the end.
        std::uint32_t handle = 0;
        if (plat::namedLockOpen(argv[2], &handle) != 0)
            return 2;
        return plat::namedLockClose(handle) == 0 ? 0 : 3;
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
    if (argc >= 5 && std::strcmp(argv[1], "registry") == 0) {
        setenv("QAN_HOME", argv[2], 1);
        // Polled often, so that the processes start their calls together.
        for (int i = 0; i < 100000 && !std::filesystem::exists(argv[3]); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        int failed = 0;
        for (int round = 0, rounds = std::atoi(argv[4]); round < rounds; ++round)
            failed += registryRound(round);
        return failed < 100 ? failed : 100;
    }
    if (argc >= 2 && std::strcmp(argv[1], "keptfile") == 0) {
        std::string folder;
        if (plat::createWorkingFolder(plat::workingFolderRoot(), &folder) != 0)
            return 2;
        if (std::FILE* f = std::fopen((folder + "done.bin").c_str(), "w"))
            std::fclose(f);
        if (!plat::keepFileForReuse(folder + "done.bin"))
            return 3;
        return plat::recycleWorkingFolder(folder) == 0 ? 0 : 4;
    }
    if (argc >= 3 && std::strcmp(argv[1], "workfolders") == 0)
        return workingFoldersAcrossAFork(argv[2]);
    return 1;
}
