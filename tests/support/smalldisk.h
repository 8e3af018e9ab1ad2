// tests/support/smalldisk.h — a filesystem of a few MiB that fills up for
// real, for the tests of what a full disk does.
//
// The test's body runs in a child process with a mount namespace of its own
// (inside a user namespace of its own when the test does not run as root),
// where a tmpfs of the size asked is mounted on a fresh folder: nothing of it
// is seen by the rest of the machine, and it goes with the child. Programs
// the body starts see it as well. Whatever the body does outside that folder
// (a file of results, the data home's other folders) is the machine's as
// usual.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace qantest {

class SmallDisk {
public:
    // The disk's top folder.
    const std::filesystem::path& folder() const { return folder_; }
    // The bytes still free on it.
    std::uintmax_t freeBytes() const;
    // Fills it up, leaving room bytes free (a file of its own takes the
    // rest); fill(0) leaves no block free.
    void fill(std::uintmax_t room = 0);
    // Frees what fill took.
    void makeRoom();

private:
    friend struct SmallDiskRun;
    std::filesystem::path folder_;
};

// How a body run on a small disk ended.
struct SmallDiskRun {
    bool ran = false;            // the disk was made and the body ran to its end
    bool mountRefused = false;   // no namespace or mount is allowed here: the test skips
    std::string whyNot;          // why it did not run, or how the body ended
    // Runs body in a forked child on a disk of bytes. The body's own
    // failures (gtest assertions in it) make it fail: their messages show
    // in the test's output, and ran is false. A body still running after
    // within is killed.
    static SmallDiskRun of(std::uintmax_t bytes, const std::function<void(SmallDisk&)>& body,
                           std::chrono::seconds within = std::chrono::seconds(240));
};

}  // namespace qantest
