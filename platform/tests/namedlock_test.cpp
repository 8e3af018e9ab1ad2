/*
 * Exercises locks shared by name between threads and processes, and the process class that starts,
 * watches and ends programs. Locks are backed by files in one folder, so the lock tests look at
 * file names, inodes and modes as well as at wait results. A helper program plays the other
 * process; it reports through marker files or its exit code. Files of names let go of are kept for
 * reuse by the running process, so the lock tests share that state and use names of their own.
 */
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using plat::LockWait;

// Opens a lock and closes it at the end of the scope.
class LockHandle {
public:
    // A failed open is recorded but does not stop the test, so the handle may hold no usable id.
    explicit LockHandle(const std::string& name) { EXPECT_EQ(plat::namedLockOpen(name, &id_), 0u) << name; }
    // Closing does not release first: a scope that ends while its thread owns the lock closes it
    // owned, which some tests do on purpose.
    ~LockHandle() { plat::namedLockClose(id_); }
    std::uint32_t id() const { return id_; }

private:
    std::uint32_t id_ = 0;
};

// Starts the helper holding the lock and waits until it holds it.
plat::Process startHolder(const std::string& name)
{
    // The marker file is the helper's signal that it has the lock; that the process has started
    // says nothing about it.
    const std::string ready = (qantest::freshFolder() / "ready").string();
    plat::Process p;
    EXPECT_EQ(p.start({QAN_TEST_HELPER, "hold", name, ready}), 0u);
    // Looks up to 1000 times with waits of 10 ms, about ten seconds. A true wait means the helper
    // has already ended, so no marker will come and the loop stops early.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) {
        if (p.wait(10))
            break;
    }
    EXPECT_TRUE(std::filesystem::exists(ready)) << "helper did not take the lock";
    // The helper still holds the lock here; the tests end it with terminate, which gives it no
    // chance to release.
    return p;
}

TEST(NamedLock, ThreadsOfOneProcessExcludeEachOther)
{
    LockHandle lock("thread-test");
    ASSERT_EQ(plat::namedLockWait(lock.id(), 0), LockWait::kAcquired);
    // Waits by the owner are counted: after this second one the lock needs two releases before
    // another thread can have it.
    EXPECT_EQ(plat::namedLockWait(lock.id(), 0), LockWait::kAcquired) << "the owner may wait again";

    LockWait other = LockWait::kFailed;
    DWORD otherRelease = 0;
    // Ownership belongs to the thread, not to the handle or the process, so a second handle on the
    // same name is shut out too. Joining at once makes the results readable without further
    // locking.
    std::thread([&] {
        LockHandle second("thread-test");
        other = plat::namedLockWait(second.id(), 50);
        otherRelease = plat::namedLockRelease(second.id());
    }).join();
    EXPECT_EQ(other, LockWait::kTimedOut);
    // A release by a thread that does not own the lock is refused and leaves the owner's count at
    // two.
    EXPECT_EQ(otherRelease, plat::ERROR_NOT_OWNER);

    // The count goes from two to one, so the next thread still times out.
    EXPECT_EQ(plat::namedLockRelease(lock.id()), 0u);
    std::thread([&] { other = plat::namedLockWait(lock.id(), 0); }).join();
    EXPECT_EQ(other, LockWait::kTimedOut) << "still owned once more";

    EXPECT_EQ(plat::namedLockRelease(lock.id()), 0u);
    // This thread gets the lock and must release it before it ends, or it would leave it owned.
    std::thread([&] {
        other = plat::namedLockWait(lock.id(), 0);
        plat::namedLockRelease(lock.id());
    }).join();
    EXPECT_EQ(other, LockWait::kAcquired);
}

TEST(NamedLock, AWaiterIsWokenWhenTheOwnerReleases)
{
    LockHandle lock("handover");
    ASSERT_EQ(plat::namedLockWait(lock.id(), 0), LockWait::kAcquired);
    LockWait other = LockWait::kFailed;
    // The limit of ten seconds is far above the pause below, so a time-out here means that the
    // release did not wake the waiter.
    std::thread waiter([&] {
        other = plat::namedLockWait(lock.id(), 10000);
        plat::namedLockRelease(lock.id());
    });
    // Gives the waiter time to block first. Should it start late, it finds the lock free and the
    // test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    plat::namedLockRelease(lock.id());
    waiter.join();
    EXPECT_EQ(other, LockWait::kAcquired);
}

TEST(NamedLock, AnotherProcessHoldingTheLockMakesAWaitTimeOutUntilItEnds)
{
    const std::string name = "vyxfmtx_c:/temp/job";
    // Opened before the helper starts and kept open over its death: that is what makes the later
    // wait report an abandoned lock.
    LockHandle lock(name);
    plat::Process holder = startHolder(name);

    // Taken before the wait, so that the measured time cannot come out shorter than the wait
    // itself.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::namedLockWait(lock.id(), 200), LockWait::kTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_EQ(plat::namedLockWait(lock.id(), 0), LockWait::kTimedOut);

    ASSERT_EQ(holder.terminate(9), 0u);
    // Abandoned still hands over the lock: the release that follows succeeds, and it clears the
    // mark, so the next wait is a plain acquire.
    EXPECT_EQ(plat::namedLockWait(lock.id(), 5000), LockWait::kAbandoned)
        << "the holder ended without releasing while this process had the lock open";
    EXPECT_EQ(plat::namedLockRelease(lock.id()), 0u);
    EXPECT_EQ(plat::namedLockWait(lock.id(), 0), LockWait::kAcquired) << "released properly this time";
    EXPECT_EQ(plat::namedLockRelease(lock.id()), 0u);
}

TEST(NamedLock, ALockNobodyHadOpenWhenItsHolderDiedIsNewAgain)
{
    // This process never had the name, or let go of it (its file kept open here).
    for (const bool letGoHere : {false, true}) {
        // The two passes use different names, so that the second does not meet the lock left by
        // the first.
        const std::string name = letGoHere ? "forgotten lock kept" : "forgotten lock";
        // The handle lives for this one statement, so the name is already closed again when the
        // helper starts.
        if (letGoHere)
            LockHandle once(name);
        plat::Process holder = startHolder(name);
        ASSERT_EQ(holder.terminate(9), 0u);
        LockHandle lock(name);
        // Plain acquired, not abandoned: this process opened the name only after the holder had
        // died, so there was no one to tell.
        EXPECT_EQ(plat::namedLockWait(lock.id(), 1000), LockWait::kAcquired) << name;
        EXPECT_EQ(plat::namedLockRelease(lock.id()), 0u);
    }
}

// Two processes of two threads each take turns on a name, opening and closing
// it every turn as a log's writer does; a turn beside another loses a count.
TEST(NamedLock, ThreadsAndProcessesTakingTurnsNeverOverlap)
{
    const auto folder = qantest::freshFolder();
    // The start file does not exist yet; its path goes to both helpers, and it is made once both
    // have been started, so that their turns fall together.
    const std::string counter = (folder / "counter").string(), start = (folder / "start").string();
    constexpr int kRounds = 150, kThreads = 2, kProcesses = 2;
    std::vector<plat::Process> counters(kProcesses);
    for (plat::Process& p : counters)
        ASSERT_EQ(p.start({QAN_TEST_HELPER, "count", "counted turns", counter, std::to_string(kRounds),
                           std::to_string(kThreads), start}),
                  0u);
    std::ofstream(start).put('\n');
    for (plat::Process& p : counters) {
        ASSERT_TRUE(p.wait(120000));
        EXPECT_EQ(p.exitCode(), 0u);
    }
    std::ifstream in(counter);
    long n = 0;
    in >> n;
    // 150 rounds of 2 threads in 2 processes make 600. Two turns that overlapped would read the
    // same number and write the same successor, leaving the total lower.
    EXPECT_EQ(n, long{kRounds} * kThreads * kProcesses);
}

TEST(NamedLock, AForkedChildKeepsApartFromItsParentOnANameTheParentLetGoOf)
{
    plat::Process p;
    // The forking and the checks happen inside the helper; its exit code 0 is the whole result.
    ASSERT_EQ(p.start({QAN_TEST_HELPER, "forkedlock", "forked lock"}), 0u);
    ASSERT_TRUE(p.wait(30000));
    EXPECT_EQ(p.exitCode(), 0u);
}

TEST(NamedLock, ANameLetGoOfWhoseFileWasRemovedOpensTheNewFile)
{
    const std::string name = "removed under its keeper";
    // A temporary that is opened and closed by the end of this statement.
    LockHandle{name};   // let go of: its file stays open here
    // Spaces in a lock name become %20 in its file name.
    const std::filesystem::path file = std::filesystem::path(plat::namedLockFolder()) / "removed%20under%20its%20keeper.lock";
    ASSERT_TRUE(std::filesystem::remove(file));
    // With the old file gone, the helper makes a new one under the same name. The file kept here
    // is now another inode, and a lock on it would exclude nobody.
    plat::Process holder = startHolder(name);
    {
        LockHandle lock(name);
        // Had the kept file been used again, this wait would have got the lock although the helper
        // holds it.
        EXPECT_EQ(plat::namedLockWait(lock.id(), 0), LockWait::kTimedOut) << "held by the helper in the new file";
    }
    holder.terminate(9);
}

// Every account may put names in the lock folder. A link at a lock's name is
// no lock: the file it leads to (one of this user's) is neither marked, cut
// nor opened to all accounts.
TEST(NamedLock, ALinkAtALocksNameIsNoLock)
{
    const std::filesystem::path mine = qantest::freshFolder() / "mine.txt";
    std::ofstream(mine) << "the user's own";
    // Mode 0600, so that any widening to the mode of lock files shows in the check below.
    std::filesystem::permissions(mine, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::path link = std::filesystem::path(plat::namedLockFolder()) / "planted%20link.lock";
    std::filesystem::create_symlink(mine, link);
    std::uint32_t id = 0;
    // The open must fail rather than follow the link to its target.
    EXPECT_NE(plat::namedLockOpen("planted link", &id), 0u);
    if (id)
        plat::namedLockClose(id);
    std::ifstream in(mine);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own");
    struct stat st {};
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    // The mask keeps the permission bits with set-id and sticky bits and drops the file type,
    // which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::filesystem::remove(link);
}

TEST(NamedLock, EveryAccountMayUseALockFileWhateverTheUmask)
{
    // This umask would cut a file created with 0666 down to 0600, so the expected mode shows that
    // the umask does not decide it.
    const mode_t saved = ::umask(077);
    for (const std::string name : {"umask-lock-one", "umask-lock-two"}) {   // made anew, or from a spare
        LockHandle lock(name);
        struct stat st {};
        const std::string file = plat::namedLockFolder() + "/" + name + ".lock";
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0666u) << name;
    }
    ::umask(saved);
}

TEST(NamedLock, NamesAreExactAndHandlesAreChecked)
{
    LockHandle upper("Name"), lower("name");
    ASSERT_EQ(plat::namedLockWait(upper.id(), 0), LockWait::kAcquired);
    LockWait other = LockWait::kFailed;
    // Needs another thread: the owner may wait again on its own lock, so on this thread the wait
    // would succeed even if both names led to one lock.
    std::thread([&] {
        other = plat::namedLockWait(lower.id(), 0);
        plat::namedLockRelease(lower.id());
    }).join();
    EXPECT_EQ(other, LockWait::kAcquired) << "case counts in lock names";
    plat::namedLockRelease(upper.id());

    std::uint32_t h = 0;
    EXPECT_EQ(plat::namedLockOpen("", &h), plat::ERROR_INVALID_NAME);
    // Longer than the 255 bytes a file name may usually have, and with steps to parent folders;
    // the open still succeeds.
    EXPECT_EQ(plat::namedLockOpen(std::string(600, 'x') + "/../..", &h), 0u) << "any name maps to one file";
    EXPECT_EQ(plat::namedLockClose(h), 0u);
    // The number stays in h after the close, and close, wait and release each refuse it.
    EXPECT_EQ(plat::namedLockClose(h), plat::ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat::namedLockWait(h, 0), LockWait::kFailed);
    EXPECT_EQ(plat::namedLockRelease(h), plat::ERROR_INVALID_HANDLE);
}

// The lock files in the lock folder whose names hold the text.
int lockFilesNamed(const std::string& text)
{
    int n = 0;
    // Compares with names as they stand in the folder, so callers pass a space as %20. Each match
    // adds one.
    for (const auto& e : std::filesystem::directory_iterator(plat::namedLockFolder()))
        n += e.path().filename().string().find(text) != std::string::npos;
    return n;
}

// Lets go of names enough that the process keeps none it let go of before.
void letGoOfManyNames()
{
    // Each handle is a temporary closed at once. The number must stay above how many names the
    // process keeps, or older ones would not be pushed out.
    for (int i = 0; i < 64; ++i)
        LockHandle("filler " + std::to_string(i));
}

TEST(NamedLock, ALockFileStaysForItsNextOpeningAndGoesWithTheLastProcessThatHadIt)
{
    ino_t inode = 0;
    {
        // Two handles on one name share one lock file, hence the count of one below.
        LockHandle first("short-lived"), second("short-lived");
        ASSERT_EQ(plat::namedLockWait(first.id(), 0), LockWait::kAcquired);
        EXPECT_EQ(lockFilesNamed("short-lived"), 1);
        struct stat st {};
        ASSERT_EQ(::stat((plat::namedLockFolder() + "/short-lived.lock").c_str(), &st), 0);
        // Remembered to tell the same file from a new one made under the same name.
        inode = st.st_ino;
    }
    EXPECT_EQ(lockFilesNamed("short-lived"), 1) << "kept for the next opening";
    {
        LockHandle again("short-lived");
        // The scope above closed the lock while this thread owned it, yet the wait gives plain
        // acquired, not abandoned.
        EXPECT_EQ(plat::namedLockWait(again.id(), 0), LockWait::kAcquired) << "closing while owned left it free";
        plat::namedLockRelease(again.id());
        struct stat st {};
        ASSERT_EQ(::stat((plat::namedLockFolder() + "/short-lived.lock").c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode) << "the kept file served";
    }
    letGoOfManyNames();
    // Closing alone kept the file under its name; only the 64 newer names push it out.
    EXPECT_EQ(lockFilesNamed("short-lived"), 0) << "the names let go of longest ago go";

    plat::Process helper;
    ASSERT_EQ(helper.start({QAN_TEST_HELPER, "lockspare", "helper's own lock"}), 0u);
    ASSERT_TRUE(helper.wait(30000));
    EXPECT_EQ(helper.exitCode(), 0u);
    // Looked for in the escaped form, as the file name would hold it.
    EXPECT_EQ(lockFilesNamed("own%20lock"), 0);
    EXPECT_EQ(lockFilesNamed("helper%20filler"), 0) << "the files the helper kept went with it";
}

// The lock folder's spare files (kept lock files) by inode.
std::map<std::string, ino_t> spareLockFiles()
{
    std::map<std::string, ino_t> spares;
    // Only names that begin with the prefix count; rfind from position 0 tests just the start.
    for (const auto& e : std::filesystem::directory_iterator(plat::namedLockFolder()))
        if (e.path().filename().string().rfind(".spare-", 0) == 0) {
            struct stat st {};
            // A file that went between the listing and this call is left out.
            if (::stat(e.path().c_str(), &st) == 0)
                spares[e.path().filename().string()] = st.st_ino;
        }
    return spares;
}

ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat st {};
    // Gives 0 when the file cannot be examined, for instance because it is not there.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(NamedLock, ALockFileLetGoOfServesTheNextNewLockEmptied)
{
    {
        LockHandle gone("let go while owned");
        ASSERT_EQ(plat::namedLockWait(gone.id(), 0), LockWait::kAcquired);
    }   // closed while owned: abandoned, and nobody has the name open
    // Pushes the name out of those kept, so that its file turns into a spare, and fills the folder
    // with other spares.
    letGoOfManyNames();
    const auto kept = spareLockFiles();
    ASSERT_FALSE(kept.empty()) << "the file was kept";

    LockHandle next("next new lock");
    const auto now = spareLockFiles();
    // Opening the new lock uses up exactly one spare: with five before, four remain.
    EXPECT_EQ(now.size() + 1, kept.size()) << "a spare was taken";
    const ino_t inode = inodeOf(std::filesystem::path(plat::namedLockFolder()) / "next%20new%20lock.lock");
    // A spare gets a new name when it is taken, so only the inode can show that it is the same
    // file. Which of the spares was taken does not matter.
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& spare) { return spare.second == inode; }))
        << "the new lock's file is a kept one";
    EXPECT_EQ(plat::namedLockWait(next.id(), 0), LockWait::kAcquired) << "a kept file carries no holder's mark";
    EXPECT_EQ(plat::namedLockRelease(next.id()), 0u);
}

TEST(NamedLock, SparesGoWithTheirProcessAndThoseOfEndedProcessesAreRemoved)
{
    const std::filesystem::path folder = plat::namedLockFolder();
    // The first number in a spare's name is the process id of its owner. This one lies above the
    // highest id Linux gives out, 4194304, so no running process can match.
    const std::filesystem::path ended = folder / ".spare-999999999-1-0";   // no such process
    std::ofstream(ended).put('\n');
    // Has the prefix but no process id after it, so the clean-up must leave it alone.
    const std::filesystem::path lookalike = folder / ".spare-notes";   // not named after a process
    std::ofstream(lookalike).put('\n');
    plat::Process helper;
    // The helper does the clean-up while it runs, so both files are looked at after it has ended.
    ASSERT_EQ(helper.start({QAN_TEST_HELPER, "lockspare", "helper's lock"}), 0u);
    ASSERT_TRUE(helper.wait(30000));
    EXPECT_EQ(helper.exitCode(), 0u);
    EXPECT_FALSE(std::filesystem::exists(ended)) << "the ended process's spare was removed";
    EXPECT_TRUE(std::filesystem::exists(lookalike));
    for (const auto& [name, inode] : spareLockFiles()) {
        const std::string owner = name.substr(std::string(".spare-").size());
        // The dash belongs to the comparison: without it, helper 123 would also match a spare of
        // process 1234.
        EXPECT_EQ(owner.rfind(std::to_string(helper.id()) + "-", 0), std::string::npos)
            << name << ": the helper's spares went with it";
    }
    // Removed by hand, since nothing else takes it away and it would count as a spare in later
    // listings.
    std::filesystem::remove(lookalike);
}

TEST(Process, StartsFromAnArgumentVectorAndReportsTheExitCode)
{
    const auto out = qantest::freshFolder() / "args.txt";
    plat::Process p;
    // The third text would be expanded or split by a shell; the empty last argument must not be
    // dropped.
    ASSERT_EQ(p.start({QAN_TEST_HELPER, "args", out.string(), "two words", "$(echo no) ; `x` \"q\"", ""}), 0u);
    ASSERT_TRUE(p.wait(10000));
    EXPECT_EQ(p.exitCode(), 0u);
    std::ifstream in(out);
    std::string a, b, c;
    // The helper writes its arguments one to a line, so each line read is one argument.
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    EXPECT_EQ(a, "two words");
    EXPECT_EQ(b, "$(echo no) ; `x` \"q\"") << "arguments reach the program untouched";
    EXPECT_EQ(c, "");

    plat::Process code;
    ASSERT_EQ(code.start({QAN_TEST_HELPER, "exit", "7"}), 0u);
    ASSERT_TRUE(code.wait(10000));
    EXPECT_EQ(code.exitCode(), 7u);

    plat::Process missing;
    // A program that cannot be found is reported by start itself, not later by an exit code.
    EXPECT_EQ(missing.start({"/no/such/program"}), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.start({}), plat::ERROR_INVALID_PARAMETER);
}

TEST(Process, WaitsWithATimeOutAndEndsAProcess)
{
    plat::Process p;
    ASSERT_EQ(p.start({QAN_TEST_HELPER, "sleep"}), 0u);
    EXPECT_FALSE(p.wait(30));
    EXPECT_EQ(p.exitCode(), plat::kStillActive);
    // The number given to terminate is what exitCode reports afterwards.
    EXPECT_EQ(p.terminate(42), 0u);
    // A wait of zero succeeds, so the end is already known when terminate returns.
    EXPECT_TRUE(p.wait(0));
    EXPECT_EQ(p.exitCode(), 42u);
}

// A wait that also watches a descriptor ends with the program, or without
// it as soon as the descriptor is readable; a descriptor that is no longer
// open leaves the program alone to wait for, not a wait that never sleeps.
TEST(Process, WaitsForItsEndOrForADescriptorToBeReadable)
{
    // An eventfd is readable while its counter is above zero: writing 1 makes it so, and reading
    // sets it back to zero.
    const int bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(bell, 0);
    plat::Process sleeper;
    ASSERT_EQ(sleeper.start({QAN_TEST_HELPER, "sleep"}), 0u);
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(bell, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    // False means that the program has not ended. The limit is ten minutes, so a quick return can
    // only come from the descriptor.
    EXPECT_FALSE(sleeper.waitOrReadable(bell, 600000)) << "the readable descriptor ends the wait";
    EXPECT_EQ(sleeper.exitCode(), plat::kStillActive);
    std::uint64_t count = 0;
    // Empties the counter, or the next wait would also return at once instead of running into its
    // 30 ms limit.
    ASSERT_EQ(::read(bell, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_FALSE(sleeper.waitOrReadable(bell, 30)) << "nothing to read: the time-out ends it";
    EXPECT_EQ(sleeper.exitCode(), plat::kStillActive);
    EXPECT_EQ(sleeper.terminate(9), 0u);
    EXPECT_TRUE(sleeper.waitOrReadable(bell, 0));

    // Keeps the number of a descriptor that is closed before it is used below.
    const int closed = ::eventfd(0, EFD_CLOEXEC);
    ::close(closed);
    struct Case {
        const char* what;
        int handle;
    } cases[] = {{"a descriptor with nothing to read", bell}, {"no descriptor", -1}, {"a closed descriptor", closed}};
    for (const Case& c : cases) {
        plat::Process ending;
        ASSERT_EQ(ending.start({QAN_TEST_HELPER, "exit", "7"}), 0u) << c.what;
        // Whatever the descriptor is, true must come from the program's end, and the exit code
        // must still be collected.
        EXPECT_TRUE(ending.waitOrReadable(c.handle, 600000)) << c.what;
        EXPECT_EQ(ending.exitCode(), 7u) << c.what;
    }
    ::close(bell);
}

// A program asked to end may end in its own time, or go on until it is ended.
TEST(Process, AskedToEndItEndsOrIsEndedAfterwards)
{
    const auto folder = qantest::freshFolder();
    // Waits up to about ten seconds for the script's marker file, and stops early if the script
    // ends. Returns whether the marker is there.
    const auto ready = [](const std::filesystem::path& marker, plat::Process& p) {
        for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i)
            if (p.wait(10))
                break;
        return std::filesystem::exists(marker);
    };
    plat::Process polite;
    const auto politeReady = folder / "polite";
    // The path is the script's $0. The trap is set before the marker is made, so a request sent
    // after the marker is handled. The sleep runs in the background because a shell leaves its
    // wait at once for a trapped signal, but would finish a foreground program first; the trap
    // then ends the sleep and exits with 3.
    ASSERT_EQ(polite.start({"/bin/sh", "-c", "trap 'kill $!; exit 3' TERM; : > \"$0\"; sleep 30 & wait", politeReady.string()}),
              0u);
    ASSERT_TRUE(ready(politeReady, polite));
    EXPECT_EQ(polite.askToEnd(), 0u);
    ASSERT_TRUE(polite.wait(10000));
    EXPECT_EQ(polite.exitCode(), 3u);
    // Once the program has ended there is nothing left to ask, and the call says so.
    EXPECT_EQ(polite.askToEnd(), plat::ERROR_ACCESS_DENIED);

    plat::Process deaf;
    const auto deafReady = folder / "deaf";
    // An ignored signal stays ignored across exec, so the sleep that replaces the shell does not
    // react to the request either.
    ASSERT_EQ(deaf.start({"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; exec sleep 30", deafReady.string()}), 0u);
    ASSERT_TRUE(ready(deafReady, deaf));
    // Success means only that the request was delivered; the wait that follows shows the program
    // still running.
    EXPECT_EQ(deaf.askToEnd(), 0u);
    EXPECT_FALSE(deaf.wait(300));
    EXPECT_EQ(deaf.terminate(1), 0u);
    EXPECT_TRUE(deaf.wait(0));
    EXPECT_EQ(deaf.exitCode(), 1u);
}

// A program that leads its own group takes what it started with it.
TEST(Process, EndingItsGroupEndsWhatItStarted)
{
    const auto started = qantest::freshFolder() / "child";
    plat::Process leader;
    // Started to lead a group of its own, which the background sleep joins. The script writes that
    // sleep's process id to the file, then sleeps itself so that the leader stays alive.
    ASSERT_EQ(leader.start({"/bin/sh", "-c", "sleep 300 & echo $! > \"$0\"; sleep 300", started.string()}, nullptr, true,
                           true),
              0u);
    int child = 0;
    // The shell creates the file before it writes the number, so existence is not enough: the loop
    // goes on until a number can be read.
    for (int i = 0; i < 1000 && !(std::ifstream(started) >> child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(child, 0);
    EXPECT_EQ(leader.terminateGroup(9), 0u);
    EXPECT_TRUE(leader.wait(0));
    EXPECT_EQ(leader.exitCode(), 9u);
    // The child, killed with its group, is reaped by whoever adopted it.
    const auto runs = [](int pid) {
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    };
    // The child is not this process's own, so it cannot be waited for; its state is looked at for
    // up to five seconds.
    for (int i = 0; i < 500 && runs(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runs(child));

    plat::Process alone;
    ASSERT_EQ(alone.start({"/bin/sh", "-c", "exit 0"}), 0u);
    // Refused whether or not the short script has already ended.
    EXPECT_EQ(alone.terminateGroup(1), plat::ERROR_INVALID_HANDLE) << "it leads no group of its own";
    EXPECT_TRUE(alone.wait(10000));
}

// A script asked with its group to end learns of it while a program it waits
// for runs (that program ends with the group), and cleans up before it ends:
// asked alone, the shell would wait for that program first.
TEST(Process, AGroupAskedToEndLetsTheScriptItLeadsCleanUp)
{
    const auto folder = qantest::freshFolder();
    const auto working = folder / "working";
    plat::Process script;
    // The trap is set before the folder is made, so once the folder exists the script can clean
    // up. The sleep runs in the foreground, and the shell runs its trap only after that sleep has
    // ended.
    ASSERT_EQ(script.start({"/bin/sh", "-c", "trap 'rm -r \"$0\"; exit 5' TERM; mkdir \"$0\"; sleep 300", working.string()},
                           nullptr, true, true),
              0u);
    for (int i = 0; i < 1000 && !std::filesystem::exists(working); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(working));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // into its sleep
    EXPECT_EQ(script.askGroupToEnd(), 0u);
    ASSERT_TRUE(script.wait(10000)) << "the sleep it waited for ended with the group";
    EXPECT_EQ(script.exitCode(), 5u);
    // The folder is gone and the code is 5, so the trap ran to its end and the script was not
    // simply killed.
    EXPECT_FALSE(std::filesystem::exists(working));
    // The same answer as for a single program that has already ended.
    EXPECT_EQ(script.askGroupToEnd(), plat::ERROR_ACCESS_DENIED);

    plat::Process alone;
    ASSERT_EQ(alone.start({"/bin/sh", "-c", "exit 0"}), 0u);
    EXPECT_EQ(alone.askGroupToEnd(), plat::ERROR_INVALID_HANDLE) << "it leads no group of its own";
    EXPECT_TRUE(alone.wait(10000));
}

} // namespace
