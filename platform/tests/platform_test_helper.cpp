// A second process for the platform tests.
//
//   platform_test_helper lockspare <lock name>            lets go of the lock
//                                                          and of many more
//   platform_test_helper hold <lock name> <ready file>   takes the named lock,
//                                                          makes the ready file
//                                                          and waits to be killed
//   platform_test_helper count <lock name> <counter file> <rounds> <threads> <start file>
//                                                          waits for the start
//                                                          file, then each thread
//                                                          adds 1 to the counter
//                                                          under the lock, rounds
//                                                          times; 0 when all did
//   platform_test_helper forkedlock <lock name>           lets go of the lock,
//                                                          forks a child that
//                                                          holds it; ends with 0
//                                                          when the two kept apart
//   platform_test_helper docfile <path> <mode>           opens the compound
//                                                          file in the mode
//                                                          (hexadecimal): 0 when
//                                                          it opened, 1 for a
//                                                          share violation, 2
//                                                          for another failure
//   platform_test_helper holddocfile <path> <mode> <ready file>
//                                                          opens it, makes the
//                                                          ready file and waits
//                                                          to be killed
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
#include "platform/storage.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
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

// One turn: takes the lock, adds 1 to the number in the counter file, slowly
// enough that a turn taken beside it would lose an addition.
bool countUnderLock(const std::string& name, const std::string& counter)
{
    std::uint32_t handle = 0;
    if (plat::namedLockOpen(name, &handle) != 0)
        return false;
    const plat::LockWait w = plat::namedLockWait(handle, 60000);
    bool done = w == plat::LockWait::kAcquired;
    if (done) {
        long n = 0;
        if (std::FILE* f = std::fopen(counter.c_str(), "r")) {
            if (std::fscanf(f, "%ld", &n) != 1)
                n = 0;
            std::fclose(f);
        }
        std::this_thread::yield();
        std::FILE* f = std::fopen(counter.c_str(), "w");
        done = f && std::fprintf(f, "%ld\n", n + 1) > 0;
        if (f)
            std::fclose(f);
        plat::namedLockRelease(handle);
    }
    plat::namedLockClose(handle);
    return done;
}

// Run in a process of one thread. The parent's kept file of the name must
// not serve the child: their descriptor would share one lock.
int lockAcrossAFork(const std::string& name)
{
    std::uint32_t handle = 0;
    if (plat::namedLockOpen(name, &handle) != 0 || plat::namedLockWait(handle, 0) != plat::LockWait::kAcquired ||
        plat::namedLockRelease(handle) != 0 || plat::namedLockClose(handle) != 0)
        return 2;
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
        return 3;
    const pid_t child = ::fork();
    if (child < 0)
        return 4;
    char byte = 0;
    if (child == 0) {
        std::uint32_t mine = 0;
        const bool held = plat::namedLockOpen(name, &mine) == 0 && plat::namedLockWait(mine, 0) == plat::LockWait::kAcquired;
        byte = held ? 'h' : 'x';
        if (::write(toParent[1], &byte, 1) != 1 || ::read(toChild[0], &byte, 1) != 1)
            std::_Exit(5);
        std::exit(held && plat::namedLockRelease(mine) == 0 && plat::namedLockClose(mine) == 0 ? 0 : 6);
    }
    if (::read(toParent[0], &byte, 1) != 1 || byte != 'h')
        return 7;
    const bool apart = plat::namedLockOpen(name, &handle) == 0 && plat::namedLockWait(handle, 0) == plat::LockWait::kTimedOut;
    byte = 'r';
    if (::write(toChild[1], &byte, 1) != 1)
        return 8;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 9;
    if (WEXITSTATUS(status) != 0)
        return WEXITSTATUS(status);
    if (!apart)
        return 10;   // the parent took the lock its child held
    return plat::namedLockWait(handle, 5000) == plat::LockWait::kAcquired ? 0 : 11;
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
        // Lets go of a lock and of more names than the process keeps open, so
        // that the first names' files are kept as spares until the end.
        std::uint32_t handle = 0;
        if (plat::namedLockOpen(argv[2], &handle) != 0 || plat::namedLockClose(handle) != 0)
            return 2;
        for (int i = 0; i < 64; ++i) {
            const std::string filler = "helper filler " + std::to_string(i);
            if (plat::namedLockOpen(filler, &handle) != 0 || plat::namedLockClose(handle) != 0)
                return 3;
        }
        return 0;
    }
    if (argc >= 7 && std::strcmp(argv[1], "count") == 0) {
        for (int i = 0; i < 100000 && !std::filesystem::exists(argv[6]); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0, n = std::atoi(argv[5]); t < n; ++t)
            threads.emplace_back([&, rounds = std::atoi(argv[4])] {
                for (int round = 0; round < rounds; ++round)
                    if (!countUnderLock(argv[2], argv[3]))
                        ++failed;
            });
        for (std::thread& t : threads)
            t.join();
        return failed == 0 ? 0 : 2;
    }
    if (argc >= 3 && std::strcmp(argv[1], "forkedlock") == 0)
        return lockAcrossAFork(argv[2]);
    if (argc >= 4 && (std::strcmp(argv[1], "docfile") == 0 || std::strcmp(argv[1], "holddocfile") == 0)) {
        IStorage* storage = nullptr;
        const HRESULT hr = plat::openDocfile(argv[2], plat::DWORD(std::strtoul(argv[3], nullptr, 16)), &storage);
        if (hr != plat::S_OK)
            return hr == plat::STG_E_SHAREVIOLATION ? 1 : 2;
        if (argc >= 5 && std::strcmp(argv[1], "holddocfile") == 0) {
            if (std::FILE* f = std::fopen(argv[4], "w"))
                std::fclose(f);
            waitForever();
        }
        storage->Release();
        return 0;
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
