/*
 * Runs a test body in a forked child that sees a small tmpfs mounted over a fresh folder, so that
 * a full disk can be tried without filling a real one. The parent makes the folder and a pipe,
 * forks, and waits up to a time limit; the child mounts the disk, then runs the body, which may
 * fill the disk and make room again. A mount that fails sends its errno through the pipe, while
 * the body's outcome comes back only as the exit status.
 */
#include "tests/support/smalldisk.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace qantest {
namespace {

constexpr const char* kFillerName = ".filler";
constexpr int kNoDisk = 77;   // the child's exit code when no disk could be made

// The id map files under /proc accept a single write, so the text goes out in one call and a short
// count is a failure. Without O_CREAT the file must exist already.
bool writeWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// In the child, of one thread: a mount namespace of its own with the tmpfs
// on folder; 0 or the errno of the step that failed.
int mountSmallDisk(const std::string& folder, std::uintmax_t bytes)
{
    // The ids are read before unshare: in a new user namespace without a map they would read as
    // the overflow id. User 1000 gives "1000 1000 1", which maps that one id to itself. Root needs
    // no user namespace to mount.
    const bool root = ::geteuid() == 0;
    const std::string uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
    if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return errno;
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
    // this order matters.
    if (!root && !(writeWhole("/proc/self/uid_map", uidMap) && writeWhole("/proc/self/setgroups", "deny") &&
                   writeWhole("/proc/self/gid_map", gidMap)))
        return errno ? errno : EPERM;
    // Private, so that the mount below reaches no other namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errno;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return errno;
    return 0;
}

}  // namespace

std::uintmax_t SmallDisk::freeBytes() const
{
    struct statvfs s{};
    if (::statvfs(folder_.c_str(), &s) != 0)
        return 0;
    // f_bavail counts units of f_frsize: 16 blocks of 4096 bytes are 65536. The 0 returned on
    // failure makes fill() write nothing.
    return static_cast<std::uintmax_t>(s.f_bavail) * s.f_frsize;
}

void SmallDisk::fill(std::uintmax_t room)
{
    const std::string filler = (folder_ / kFillerName).string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Block by block, so that the last block left is taken as well.
    static const std::string block(64 * 1024, 'f');
    // Free space is measured anew before each write. With 200 KiB free and room for 100 KiB, it
    // writes 64 KiB, then 36 KiB. A failed write ends the loop too.
    for (std::uintmax_t free = freeBytes(); free > room; free = freeBytes()) {
        const std::uintmax_t over = free - room;
        const std::size_t n = over < block.size() ? static_cast<std::size_t>(over) : block.size();
        if (::write(fd, block.data(), n) <= 0)
            break;
    }
    ::close(fd);
}

void SmallDisk::makeRoom()
{
    // With the error code given, a filler that is not there passes quietly instead of throwing.
    std::error_code none;
    std::filesystem::remove(folder_ / kFillerName, none);
}

SmallDiskRun SmallDiskRun::of(std::uintmax_t bytes, const std::function<void(SmallDisk&)>& body,
                              std::chrono::seconds within)
{
    SmallDiskRun run;
    SmallDisk disk;
    disk.folder_ = freshFolder("small-disk");
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) {
        run.whyNot = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(told[0]);
        const int failed = mountSmallDisk(disk.folder_.string(), bytes);
        if (failed != 0) {
            [[maybe_unused]] const ssize_t n = ::write(told[1], &failed, sizeof failed);
            ::_exit(kNoDisk);
        }
        // Nothing may leave the body: the child would go on with the test
        // program's other tests as a second copy of it.
        try {
            // The body works on the child's copy of memory, so variables it changes stay unchanged
            // in the caller.
            body(disk);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the body threw: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "the body threw";
        }
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(told[1]);
    int status = -1;
    const auto giveUp = std::chrono::steady_clock::now() + within;
    bool killed = false;
    // WNOHANG keeps the wait from blocking, so the deadline is checked about every 20 ms.
    while (child > 0 && ::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int failed = 0;
    // The child has ended and the parent's write end is closed, so without a mount error this read
    // meets the end of the pipe and returns 0.
    const bool refused = ::read(told[0], &failed, sizeof failed) == static_cast<ssize_t>(sizeof failed);
    ::close(told[0]);
    if (refused) {
        run.mountRefused = true;
        run.whyNot = std::string("no tmpfs of its own can be mounted here: ") + std::strerror(failed);
    } else if (child < 0) {
        run.whyNot = std::string("no child: ") + std::strerror(errno);
    } else if (killed) {
        run.whyNot = "the body did not end within " + std::to_string(within.count()) + " s";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.whyNot = WIFEXITED(status) ? "the body failed (its failures are above)"
                                       : "the body was ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        run.ran = true;
    }
    return run;
}

}  // namespace qantest
