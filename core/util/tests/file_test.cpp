/*
 * Tests the file helpers and the named lock of the utility library against real files in fresh
 * folders. The file tests build a small situation on disk, call the exported functions and then
 * look at both the result code and what is left on disk. The lock tests hold a lock on one thread
 * and try for it from another, through takeInThread, or from a helper process that is killed while
 * it holds the lock. Results are a mix of 0 or 1 answers, Win32 error codes and HRESULTs, so the
 * kind expected differs from call to call.
 */
#include "core/util/vyxutil.h"
#include "platform/file.h"
#include "platform/namedlock.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that comparisons are byte for byte. A file that cannot be opened gives
// an empty string, just as an empty file does, so a caller that needs the difference has to check
// for existence.
std::string fileTestText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is written out before the next call opens the file.
void writeText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

std::string backslashed(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(FileTests, ExistenceAndFolders)
{
    const auto dir = qantest::freshFolder();
    writeText(dir / "Plan.dwg", "x");
    fs::create_directory(dir / "sub");
    const std::string d = dir.string();

    struct Case {
        std::string path;
        int exists;
        int isDirectory;
    } cases[] = {
        {d + "/Plan.dwg", 1, 0},
        {backslashed(d) + "\\PLAN.DWG", 1, 0},   // either separator, any case
        {d + "//Plan.dwg", 1, 0},               // a pair of '/' is one separator
        {d + "/*.dwg", 1, 0},                   // a pattern that matches
        {d + "/*.pdf", 0, 0},
        {d + "/sub", 1, 1},
        {d + "/missing.dwg", 0, 0},
        {"", 0, 0},
    };
    // Both questions are put to each path, which shows that a folder exists and is a directory,
    // while a pattern that matches a file merely exists.
    for (const auto& c : cases) {
        EXPECT_EQ(vyxutil_fileDoesFileExist(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(vyxutil_fileIsDirectory(c.path.c_str()), c.isDirectory) << c.path;
    }
    // A null path is answered like a missing file.
    EXPECT_EQ(vyxutil_fileDoesFileExist(nullptr), 0);
}

TEST(FileTests, OpenElsewhereOrMissing)
{
    const auto dir = qantest::freshFolder();
    const std::string path = (dir / "doc.txt").string();
    writeText(path, "x");

    EXPECT_EQ(vyxutil_fileCanFileBeCopiedOver(path.c_str()), 1);
    EXPECT_EQ(vyxutil_fileExistsAndHaveExclusive(path.c_str()), S_OK);
    {
        plat::File elsewhere;
        // This handle reads and lets others read, nothing more. That is enough to turn around both
        // answers given above for the same file.
        ASSERT_EQ(elsewhere.open(path, plat::File::kRead, plat::File::kShareRead,
                                 plat::File::Disposition::kOpenExisting), 0u);
        EXPECT_EQ(vyxutil_fileCanFileBeCopiedOver(path.c_str()), 0);
        EXPECT_EQ(vyxutil_fileExistsAndHaveExclusive(path.c_str()), E_FAIL);
    }
    const std::string missing = (dir / "missing.txt").string();
    // The two functions part ways on a missing file: nothing stands in the way of a copy, but
    // there is nothing to hold exclusively. An empty name, in contrast, is no place to copy to.
    EXPECT_EQ(vyxutil_fileCanFileBeCopiedOver(missing.c_str()), 1);
    EXPECT_EQ(vyxutil_fileExistsAndHaveExclusive(missing.c_str()), E_FAIL);
    EXPECT_EQ(vyxutil_fileCanFileBeCopiedOver(""), 0);
}

TEST(FileTests, CopyRenameAndDelete)
{
    const auto dir = qantest::freshFolder();
    const std::string a = (dir / "a.txt").string(), b = (dir / "b.txt").string(), c = (dir / "c.txt").string();
    writeText(a, "first");
    writeText(b, "old");

    // The destination is the first argument and the source the second, here and in the rename
    // below. Swapping them would leave "old" in both files.
    EXPECT_EQ(vyxutil_fileCopyFile(b.c_str(), a.c_str()), S_OK);
    EXPECT_EQ(fileTestText(b), "first") << "the destination is overwritten";
    EXPECT_EQ(vyxutil_fileCopyFile(c.c_str(), (dir / "none").string().c_str()), E_FAIL);

    EXPECT_EQ(vyxutil_fileRenameFile(c.c_str(), a.c_str()), S_OK);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(fileTestText(c), "first");
    EXPECT_EQ(vyxutil_fileRenameFile(c.c_str(), a.c_str()), E_FAIL) << "the source is gone";

    // Deleting answers with a Win32 error code, not an HRESULT: 0 the first time, and the code for
    // a missing file once it is gone.
    EXPECT_EQ(vyxutil_fileDeleteFile(b.c_str()), 0u);
    EXPECT_EQ(vyxutil_fileDeleteFile(b.c_str()), plat::ERROR_FILE_NOT_FOUND);
}

TEST(FileTests, ARenameWhoseSourceCannotGoSaysSo)
{
    const auto dir = qantest::freshFolder();
    const std::string source = (dir / "source.txt").string(), target = (dir / "target.txt").string();
    writeText(source, "data");
    plat::File reader;   // another reader keeps the source in use
    ASSERT_EQ(reader.open(source, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting),
              0u);
    // The sharing violation comes back wrapped in an HRESULT, whereas a source that is missing
    // gives plain E_FAIL, so a caller can tell a busy file from one that is gone.
    EXPECT_EQ(vyxutil_fileRenameFile(target.c_str(), source.c_str()),
              plat::hresultFromWin32(plat::ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(fs::exists(source));
}

TEST(FileTests, TimesAndStatus)
{
    const auto dir = qantest::freshFolder();
    const std::string path = (dir / "t.txt").string();
    writeText(path, std::string(1234, 'x'));

    // The two times differ, so a mix-up of the access and write arguments would show in the checks
    // below.
    const FILETIME access = plat::fileTimeFromUnix(1100000000, 0);
    const FILETIME write = plat::fileTimeFromUnix(1200000000, 500000000);
    // The null creation time means that this one is not to be set. The order of the times is
    // creation, access, write, in the setter and the getter alike.
    ASSERT_EQ(vyxutil_fileSetFileAccessTimes(path.c_str(), nullptr, &access, &write), 0u);
    FILETIME gotAccess{}, gotWrite{}, created{};
    ASSERT_EQ(vyxutil_fileGetFileAccessTimes(&created, &gotAccess, &gotWrite, path.c_str()), 0u);
    EXPECT_EQ(gotWrite.dwLowDateTime, write.dwLowDateTime);
    EXPECT_EQ(gotWrite.dwHighDateTime, write.dwHighDateTime);
    // Just the high half is compared. One unit of it is 2^32 steps of 100 ns, about 429 seconds;
    // the access time in whole seconds is checked further down through lastAccess.
    EXPECT_EQ(gotAccess.dwHighDateTime, access.dwHighDateTime);
    // The outputs are optional, so a call with none of them is still a success for a file that
    // exists.
    EXPECT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, nullptr, nullptr, path.c_str()), 0u);

    DWORD size = 0;
    LONG lastAccess = 0;
    ASSERT_EQ(vyxutil_fileGetFileStats(&size, &lastAccess, path.c_str()), S_OK);
    EXPECT_EQ(size, 1234u);
    // The stats call gives the access time as seconds since 1970, the same number that went into
    // the FILETIME above.
    EXPECT_EQ(lastAccess, 1100000000);
    EXPECT_EQ(vyxutil_fileGetFileStats(nullptr, nullptr, path.c_str()), S_OK);

    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(vyxutil_fileGetFileAccessTimes(nullptr, &gotAccess, nullptr, missing.c_str()),
              plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(vyxutil_fileSetFileAccessTimes(missing.c_str(), nullptr, &access, nullptr), plat::ERROR_FILE_NOT_FOUND);
    // A missing file has an HRESULT of its own here, where the two calls above report the Win32
    // code.
    EXPECT_EQ(vyxutil_fileGetFileStats(&size, &lastAccess, missing.c_str()), plat::hresult(0x80044A01));
}

TEST(FileTests, DirectoryLockFiles)
{
    const auto dir = qantest::freshFolder();
    fs::create_directory(dir / "job");
    const std::string job = backslashed((dir / "job").string());
    // The lock file lies beside the folder and not in it: the lock for job is job.VWL in the
    // parent folder.
    const auto lockFile = dir / "job.VWL";

    EXPECT_EQ(vyxutil_fileAddUniqueDirectoryLock(job.c_str(), 0), E_FAIL) << "nothing to remove";
    ASSERT_EQ(vyxutil_fileAddUniqueDirectoryLock(job.c_str(), 1), S_OK);
    // The text of a single lock is kept as a sample, to be counted after the second lock. It must
    // not be empty, as an empty sample would match at every position.
    const std::string once = fileTestText(lockFile);
    ASSERT_FALSE(once.empty());
    ASSERT_EQ(vyxutil_fileAddUniqueDirectoryLock(job.c_str(), 1), S_OK);
    EXPECT_EQ(occurrences(fileTestText(lockFile), once), 2u) << "the text is appended at each lock";
    // One call with 2 takes the whole file away although two locks were written to it. Removal
    // with nothing there, tried first with 0, is a failure.
    EXPECT_EQ(vyxutil_fileAddUniqueDirectoryLock(job.c_str(), 2), S_OK);
    EXPECT_FALSE(fs::exists(lockFile));

    const std::string drawing = (dir / "a.dwg").string();
    ASSERT_EQ(vyxutil_fileAddUniqueDirectoryLock(drawing.c_str(), 1), S_OK);
    EXPECT_TRUE(fs::exists(dir / "a.VWL")) << "the extension is replaced";
    EXPECT_EQ(vyxutil_fileAddUniqueDirectoryLock("", 1), E_FAIL);
    EXPECT_EQ(vyxutil_fileAddUniqueDirectoryLock(nullptr, 0), E_FAIL);
}

TEST(FileTests, CadSideFiles)
{
    const auto dir = qantest::freshFolder();
    writeText(dir / "plan.DWK", "lock");
    writeText(dir / "plan.BAK", "backup");
    // The drawing itself is not created: the names of the side files come from its path alone.
    // Each call removes its own side file, so the backup has to outlive the first one.
    const std::string drawing = (dir / "plan.dwg").string();
    EXPECT_EQ(vyxutil_fileCheckForAcadLockFile(drawing.c_str()), S_OK);
    EXPECT_FALSE(fs::exists(dir / "plan.DWK"));
    EXPECT_TRUE(fs::exists(dir / "plan.BAK"));
    EXPECT_EQ(vyxutil_fileDeleteAcadBakFile(drawing.c_str()), S_OK);
    EXPECT_FALSE(fs::exists(dir / "plan.BAK"));
    EXPECT_EQ(vyxutil_fileCheckForAcadLockFile(drawing.c_str()), S_OK) << "nothing there is no failure";
}

TEST(FileTests, RedlineNames)
{
    const auto dir = qantest::freshFolder();
    fs::create_directory(dir / "x.y");
    // plan.d01 takes number 1 in mode 0, and plan.d02_S does not stop plan.d02, because the suffix
    // makes it another name. So plan.dwg becomes plan.d02 in mode 0 but plan.d01_S in mode 1.
    writeText(dir / "plan.d01", "");
    writeText(dir / "plan.d02_S", "");
    const std::string d = dir.string();

    struct Case {
        std::string name;
        int mode;
        std::string expected;
    } cases[] = {
        {d + "/plan.dwg", 0, d + "/plan.d02"},     // plan.d01 is taken
        {d + "/plan", 0, d + "/plan.m01"},         // no extension: letter m
        {d + "/plan.", 0, d + "/plan.m01"},        // empty extension: letter m
        {d + "/plan.dwg", 1, d + "/plan.d01_S"},
        {d + "/plan.d01_S", 1, d + "/plan.d01_S"},  // the letter is the extension's first
        {d + "/x.y/plan", 0, d + "/x.y/plan.m01"}, // a dot in a folder is no extension
        {backslashed(d) + "\\plan.DWG", 0, backslashed(d) + "\\plan.D02"},   // names match ignoring case
    };
    for (const auto& c : cases) {
        // The name is rewritten in place, so the buffer needs room for a longer one. It starts
        // zeroed and at most 260 characters are copied, which keeps the last byte as terminator.
        char buffer[261] = {};
        std::strncpy(buffer, c.name.c_str(), 260);
        vyxutil_fileMakeRedlineNameUnique(buffer, c.mode);
        EXPECT_EQ(std::string(buffer), c.expected) << c.name << " mode " << c.mode;
    }

    const auto full = qantest::freshFolder();
    // Fills p.r01 to p.r99. The letter r is the first of the extension rvt used below, so these
    // are the very names that would be tried for it.
    for (int n = 1; n <= 99; ++n) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "p.r%02d", n);
        writeText(full / leaf, "");
    }
    char buffer[261] = {};
    const std::string taken = (full / "p.rvt").string();
    std::strncpy(buffer, taken.c_str(), 260);
    vyxutil_fileMakeRedlineNameUnique(buffer, 0);
    EXPECT_EQ(std::string(buffer), taken) << "every number taken: the name stays";
}

TEST(FileTests, LogTrimKeepsTheNewestPart)
{
    const auto dir = qantest::freshFolder();
    const auto log = dir / "service.log";
    // 1536 lines of 100 bytes: 150 KB.
    std::string content;
    for (int i = 0; i < 1536; ++i) {
        char line[101];
        // Each line is exactly 100 bytes: "line " is 5, the number 5, a blank 1, the zeros 88 and
        // the newline 1. The buffer has one byte more for the terminator.
        std::snprintf(line, sizeof line, "line %05d %088d\n", i, 0);
        content += line;
    }
    ASSERT_EQ(content.size(), 153600u);
    writeText(log, content);

    // The sizes are in units of 1024 bytes. 153600 bytes are more than 100 units, so the first
    // 51200 bytes go, which is 512 whole lines, and 102400 bytes stay.
    ASSERT_EQ(vyxutil_fileLogFileTrim(log.string().c_str(), 100, 50), S_OK);
    // The lines that end beyond byte 51200 stay: line 512 ends at 51300.
    EXPECT_EQ(fileTestText(log), content.substr(51200));
    EXPECT_FALSE(fs::exists(dir / "service.000"));

    const std::string small = fileTestText(log);
    // What is left is 100 units long, below the limit of 200, so the second call has nothing to
    // cut.
    ASSERT_EQ(vyxutil_fileLogFileTrim(log.string().c_str(), 200, 50), S_OK);
    EXPECT_EQ(fileTestText(log), small) << "under the limit nothing changes";
}

TEST(FileTests, LogTrimCutsLongLinesIntoPieces)
{
    const auto dir = qantest::freshFolder();
    const auto log = dir / "long";
    writeText(log, std::string(600, 'a') + "\n" + std::string(10, 'b'));
    // With both sizes zero the file counts as too long but no text is dropped. The 600 characters
    // come back as 255 + 255 + 90, and the last line, written without a newline, gains one.
    ASSERT_EQ(vyxutil_fileLogFileTrim(log.string().c_str(), 0, 0), S_OK);
    EXPECT_EQ(fileTestText(log), std::string(255, 'a') + "\n" + std::string(255, 'a') + "\n" + std::string(90, 'a') +
                                 "\n" + std::string(10, 'b') + "\n");
    EXPECT_FALSE(fs::exists(dir / "long.000")) << "the backup name is appended when there is no extension";
}

// --- the named lock -------------------------------------------------------------

HRESULT takeInThread(const char* name, DWORD timeoutMs, DWORD* lockOut = nullptr)
{
    // The attempt runs on a thread of its own because the calling thread may be the holder.
    // Joining before the return keeps the captured locals alive for the thread and makes hr and
    // lock readable afterwards.
    HRESULT hr = S_OK;
    // An arbitrary start value, which the call has to overwrite even when it fails.
    DWORD lock = 12345;
    std::thread([&] {
        hr = vyxutil_fileGetLockTimeout(&lock, name, timeoutMs);
        // A lock that was taken is released by the thread that took it, unless the caller asks for
        // the handle. In that case it is still held on return; the one test that passes lockOut
        // expects the wait to fail.
        if (hr == S_OK && !lockOut)
            vyxutil_fileReleaseLock(&lock);
    }).join();
    if (lockOut)
        *lockOut = lock;
    return hr;
}

TEST(NamedFileLock, EverySpellingOfAPathTakesTheSameLock)
{
    DWORD lock = VYXUTIL_NO_LOCK;
    ASSERT_EQ(vyxutil_fileGetLock(&lock, "C:\\Temp\\Job"), S_OK);
    ASSERT_NE(lock, VYXUTIL_NO_LOCK);

    // The spellings vary the case and the separator, separately and together, against a lock held
    // by this thread under a third form.
    for (const char* spelling : {"c:/temp/job", "C:/TEMP/JOB", "c:\\temp\\Job"}) {
        DWORD other = 0;
        EXPECT_EQ(takeInThread(spelling, 30, &other), E_FAIL) << spelling;
        EXPECT_EQ(other, VYXUTIL_NO_LOCK) << "a failed wait leaves no handle: " << spelling;
    }
    EXPECT_EQ(takeInThread("c:/temp/job2", 0), S_OK) << "another name is another lock";

    vyxutil_fileReleaseLock(&lock);
    EXPECT_EQ(lock, VYXUTIL_NO_LOCK);
    EXPECT_EQ(takeInThread("c:/temp/job", 0), S_OK);

    vyxutil_fileReleaseLock(&lock);   // already released: nothing happens
    vyxutil_fileReleaseLock(nullptr);
    EXPECT_EQ(vyxutil_fileGetLock(nullptr, "x"), E_FAIL);
    // The output is reset even when the name is missing, so a later release with the same variable
    // does nothing.
    EXPECT_EQ(vyxutil_fileGetLock(&lock, nullptr), E_FAIL);
    EXPECT_EQ(lock, VYXUTIL_NO_LOCK);
}

// Lock files of the lock folder whose names hold part.
int lockFilesNaming(const std::string& part)
{
    // The comparison is true or false and adds 1 or 0. Matching a part of the file name is enough,
    // as the lock file's full name is not known to the test.
    int n = 0;
    for (const auto& e : fs::directory_iterator(plat::namedLockFolder()))
        n += e.path().filename().string().find(part) != std::string::npos;
    return n;
}

TEST(NamedFileLock, OnlyAFileOfThisProcesssOwnWorkingFolderGoesWithoutALockFile)
{
    std::string own;
    // The folder name comes back with its separator at the end, so the cases below append the file
    // name directly.
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &own), 0u);
    const struct {
        std::string path;
        bool lockFile;
    } cases[] = {
        {own + "lockcase.dwg", false},
        {backslashed(own + "LOCKCASE.DWG"), false},                             // the same lock, spelled otherwise
        {own + "sub/lockcase.dwg", true},                                       // not directly in it
        {plat::workingFolderRoot() + "999999999-1-0/lockcase.dwg", true},       // another process's
        {(qantest::freshFolder() / "lockcase.dwg").string(), true},             // the user's
    };
    for (const auto& c : cases) {
        // The files of locks let go of stay for the process's next use of them.
        const int before = lockFilesNaming("lockcase.dwg");
        DWORD lock = VYXUTIL_NO_LOCK;
        ASSERT_EQ(vyxutil_fileGetLock(&lock, c.path.c_str()), S_OK) << c.path;
        EXPECT_EQ(lockFilesNaming("lockcase.dwg") - before, c.lockFile ? 1 : 0) << c.path;
        // Leaving out the lock file must not loosen the lock inside the process: another thread
        // still runs into its 30 ms limit.
        EXPECT_EQ(takeInThread(c.path.c_str(), 30), E_FAIL) << "other threads still wait: " << c.path;
        vyxutil_fileReleaseLock(&lock);
        EXPECT_EQ(takeInThread(c.path.c_str(), 0), S_OK) << "released: " << c.path;
    }
}

TEST(NamedFileLock, AnotherProcessHoldsItUntilItIsKilled)
{
    const std::string ready = (qantest::freshFolder() / "ready").string();
    plat::Process holder;
    ASSERT_EQ(holder.start({QAN_UTIL_TEST_HELPER, "hold", "C:\\Temp\\Shared\\Job", ready}), 0u);
    // The waiting is done by the condition, so the body is empty. The ready file is the helper's
    // sign that it has the lock; if it does not come, the loop gives up after 1000 turns at most
    // and the assertion below reports it.
    for (int i = 0; i < 1000 && !fs::exists(ready) && !holder.wait(10); ++i) {
    }
    ASSERT_TRUE(fs::exists(ready)) << "the helper did not take the lock";

    DWORD lock = 0;
    // The helper took the lock under another spelling with backslashes, so this also shows that
    // spellings are made equal across processes.
    EXPECT_EQ(vyxutil_fileGetLockTimeout(&lock, "c:/temp/shared/job", 200), E_FAIL);
    EXPECT_EQ(lock, VYXUTIL_NO_LOCK);

    // A waiter of a process that has the lock open when its holder dies is
    // told so, and the lock is free afterwards. The lock is open here before
    // the holder is killed, however late the waiter's thread comes to it (a
    // lock nobody had open when its holder died is new again).
    DWORD open = 0;
    ASSERT_EQ(vyxutil_fileCreateMutex(&open, "c:/temp/shared/job"), S_OK);
    HRESULT waited = S_OK;
    std::thread waiter([&] {
        DWORD l = 0;
        // The limit of 20 seconds is far beyond the time until the kill, so that the wait is meant
        // to end by the holder's death and not by running out.
        waited = vyxutil_fileGetLockTimeout(&l, "c:/temp/shared/job", 20000);
        vyxutil_fileReleaseLock(&l);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // mostly waiting by now, or not yet come
    ASSERT_EQ(holder.terminate(1), 0u);
    // waited is written by the thread and may be read after the join. The extra handle is closed
    // after it as well, so the lock stays open in this process through the whole wait.
    waiter.join();
    plat::namedLockClose(open);
    EXPECT_EQ(waited, E_FAIL) << "an abandoned lock is a failure";

    // With a limit of 0 there is no waiting at all: the lock has to be free at this moment.
    ASSERT_EQ(vyxutil_fileGetLockTimeout(&lock, "c:/temp/shared/job", 0), S_OK) << "killing the holder freed it";
    vyxutil_fileReleaseLock(&lock);
}

} // namespace
