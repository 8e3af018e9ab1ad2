/*
 * Checks the plat file layer by running it on real files in a fresh folder per test or case, then
 * comparing its answers with what the standard library and Linux calls say is on disk. Many tests
 * walk a table of cases: each case sets up a starting state, makes one plat call, and checks both
 * the error returned and what was left behind, since a refusal with the right number can still
 * have destroyed content. The File and find calls answer with Windows error numbers, while the
 * whole-copy call answers with errno values. Handles must be closed before a file is opened again,
 * copied or deleted, because an open handle takes part in the share checks. The ext4 checks ask
 * the kernel where a file's bytes are and are skipped on other file systems.
 */
#include "platform/file.h"
#include "platform/find.h"
#include "platform/keptfiles.h"
#include "platform/resolvedpath.h"
#include "platform/wholefile.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

namespace {

using plat::File;

// Reads through a plain stream, outside plat's share modes, so it works on a file a File object
// still holds. A file that can't be opened gives an empty string, the same as an empty file.
std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream truncates what was there and closes at the end of the statement, so the
// bytes are flushed and no handle is left when the caller goes on.
void writeText(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

TEST(FileShareModes, AnOpenThatSharesNothingExcludesEveryOtherOpen)
{
    const auto dir = qantest::freshFolder();
    const std::string path = (dir / "held.txt").string();
    writeText(path, "content");

    // The second open succeeds only if both sides share reading. The third case shows the check
    // works in both directions: the second open offers to share, but the first one did not.
    struct Case {
        const char* what;
        unsigned firstShare;
        unsigned secondShare;
        bool secondOpens;
    } cases[] = {
        {"shared, then shared", File::kShareRead, File::kShareRead, true},
        {"shared, then exclusive", File::kShareRead, File::kShareNone, false},
        {"exclusive, then shared", File::kShareNone, File::kShareRead, false},
        {"exclusive, then exclusive", File::kShareNone, File::kShareNone, false},
    };
    for (const auto& c : cases) {
        // New objects for each case, so no handle from one row takes part in the next.
        File first, second;
        ASSERT_EQ(first.open(path, File::kRead, c.firstShare, File::Disposition::kOpenExisting), 0u) << c.what;
        const DWORD e = second.open(path, File::kRead, c.secondShare, File::Disposition::kOpenExisting);
        EXPECT_EQ(e, c.secondOpens ? 0u : plat::ERROR_SHARING_VIOLATION) << c.what;
        first.close();
        // In the first case, second is still open from the call above, so this also opens an
        // object that already holds a file.
        EXPECT_EQ(second.open(path, File::kRead, c.secondShare, File::Disposition::kOpenExisting), 0u)
            << c.what << ": free again once the first open is closed";
    }
}

TEST(FileShareModes, AFileInUseIsNeitherEmptiedNorDeletedNorCopiedOver)
{
    const auto dir = qantest::freshFolder();
    const std::string path = (dir / "in-use.txt").string();
    const std::string other = (dir / "other.txt").string();
    writeText(path, "keep me");
    writeText(other, "replacement");

    File holder;
    ASSERT_EQ(holder.open(path, File::kRead, File::kShareRead, File::Disposition::kOpenExisting), 0u);
    File writer;
    // Create-always would empty the file, so the share check has to come before any truncation. An
    // open that emptied first would still return the expected error, but the "keep me" check below
    // would fail.
    EXPECT_EQ(writer.open(path, File::kWrite, File::kShareNone, File::Disposition::kCreateAlways),
              plat::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(plat::deleteFile(path), plat::ERROR_SHARING_VIOLATION);
    // With false as the last argument an existing target may be replaced, so only the open holder
    // stands in the way. The same call succeeds once the holder is closed.
    EXPECT_EQ(plat::copyFile(other, path, false), plat::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readText(path), "keep me");

    holder.close();
    EXPECT_EQ(plat::copyFile(other, path, false), 0u);
    EXPECT_EQ(readText(path), "replacement");
    EXPECT_EQ(plat::deleteFile(path), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// What each way of opening for writing leaves of a file that holds something,
// one that is empty and one that is not there, and what it refuses.
TEST(FileOperations, OpeningForWritingEmptiesMakesOrRefusesAsAsked)
{
    using D = File::Disposition;
    // The state of the path before the open. Two of these, kReadOnly and kFolder, must be refused
    // with the access error.
    enum Start { kFull, kEmpty, kMissing, kReadOnly, kFolder };
    const struct {
        const char* what;
        Start start;
        D disposition;
        DWORD error;
        const char* left;   // null: nothing there afterwards
    } cases[] = {
        {"made anew over content", kFull, D::kCreateAlways, 0, ""},
        {"made anew over an empty file", kEmpty, D::kCreateAlways, 0, ""},
        {"made anew where missing", kMissing, D::kCreateAlways, 0, ""},
        {"emptied", kFull, D::kTruncateExisting, 0, ""},
        {"emptied where missing", kMissing, D::kTruncateExisting, plat::ERROR_FILE_NOT_FOUND, nullptr},
        {"made new", kMissing, D::kCreateNew, 0, ""},
        {"made new over a file", kFull, D::kCreateNew, plat::ERROR_FILE_EXISTS, "content"},
        {"opened as it is", kFull, D::kOpenExisting, 0, "content"},
        {"read-only, made anew", kReadOnly, D::kCreateAlways, plat::ERROR_ACCESS_DENIED, "content"},
        {"a folder", kFolder, D::kOpenAlways, plat::ERROR_ACCESS_DENIED, nullptr},
    };
    for (const auto& c : cases) {
        // A folder of its own for each case, so kMissing really starts with nothing at the path.
        const auto path = qantest::freshFolder() / "file.txt";
        if (c.start == kFull || c.start == kReadOnly)
            writeText(path, "content");
        else if (c.start == kEmpty)
            writeText(path, "");
        else if (c.start == kFolder)
            std::filesystem::create_directory(path);
        // Done after the content is written, since the write itself needs permission. Root is
        // normally not stopped by file modes, so under root this case passes only if the mode is
        // looked at and not just the system's open result.
        if (c.start == kReadOnly)
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        File file;
        EXPECT_EQ(file.open(path.string(), File::kWrite, File::kShareRead, c.disposition), c.error) << c.what;
        file.close();
        // A null left covers two outcomes: nothing at the path, or the folder still there, which
        // is not a regular file either.
        if (c.left)
            EXPECT_EQ(readText(path), c.left) << c.what;
        else
            EXPECT_FALSE(std::filesystem::is_regular_file(path)) << c.what;
    }
}

// Whether the file's first bytes still wait in memory, not yet given a place
// on disk (ext4's delayed allocation); nullopt where the file system does
// not tell.
std::optional<bool> bytesWaitInMemory(const std::filesystem::path& path)
{
    // A file that can't be opened is reported as unknown, not as false, so a caller can tell "no
    // answer" from "already on disk".
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // fiemap ends in an array of no fixed length, so the buffer holds the header plus room for one
    // extent, aligned for the header. Zeroing it starts the query at offset 0 and leaves the flags
    // clear. With FIEMAP_FLAG_SYNC set, the kernel would write the file out before answering and
    // so change the very state being asked about.
    alignas(fiemap) unsigned char query[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
    auto* map = reinterpret_cast<fiemap*>(query);
    map->fm_length = FIEMAP_MAX_OFFSET;
    // A count of 0 would make the kernel only count extents and fill none in.
    map->fm_extent_count = 1;
    // Just one extent fits, so a file in many pieces also reports 1 and its first piece is judged.
    // An empty file maps none and ends as nullopt.
    const bool told = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1;
    ::close(fd);
    if (!told)
        return std::nullopt;
    return (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_DELALLOC) != 0;
}

bool onExt4(const std::filesystem::path& folder)
{
    // A failing statfs gives false, so the ext4 checks are skipped and not failed.
    struct statfs fs {};
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == 0xEF53;
}

// A whole write makes its file or empties it, and an empty file there (a
// kept one placed anew) is written into as it is: emptied again, ext4 would
// write its bytes out to disk as it closes, a working file's write nobody
// needs, which the next emptying then waits for.
TEST(FileOperations, AWholeWriteEmptiesOrMakesItsFileAndLeavesAnEmptyOneToTheCache)
{
    // The starting states run through both ways of opening, because the stream and the descriptor
    // must treat an existing file alike.
    enum Start { kFull, kEmpty, kMissing };
    const struct {
        const char* what;
        Start start;
        bool stream;   // through openFileStream's "wb", else openForWholeWrite
    } cases[] = {
        {"over content", kFull, false},   {"into an empty file", kEmpty, false}, {"where missing", kMissing, false},
        {"a stream over content", kFull, true}, {"a stream into an empty file", kEmpty, true},
        {"a stream where missing", kMissing, true},
    };
    // The old content is 100000 bytes and the new 8192, so a file that was not emptied would keep
    // a tail of 'o' and fail the comparison.
    for (const auto& c : cases) {
        const auto folder = qantest::freshFolder();
        const auto path = folder / "file.bin";
        if (c.start == kFull)
            writeText(path, std::string(100000, 'o'));
        else if (c.start == kEmpty)
            writeText(path, "");
        const std::string bytes(8192, 'n');
        if (c.stream) {
            std::FILE* stream = plat::openFileStream(path.string(), "wb");
            ASSERT_NE(stream, nullptr) << c.what;
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size()) << c.what;
            // fwrite only fills the stream's buffer. A failed write to the file may show up first
            // at fclose, so its result is checked too.
            EXPECT_EQ(std::fclose(stream), 0) << c.what;
        } else {
            const int fd = plat::openForWholeWrite(path.string(), 0640);
            ASSERT_GE(fd, 0) << c.what;
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << c.what;
            EXPECT_EQ(::close(fd), 0) << c.what;
        }
        EXPECT_EQ(readText(path), bytes) << c.what;
        // A mode counts only when the file is made, and openFileStream is given none, so just one
        // case is checked.
        if (c.start == kMissing && !c.stream) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            // Gets the umask bits back from the mode plat gives fresh files. With a fresh mode of
            // 0600, 0666 & ~0600 is 0066, and 0640 & ~0066 leaves 0600. With 0644 the bits are
            // 0022 and 0640 stays whole. The umask's execute bits are lost here, but 0640 has none
            // to mask.
            const mode_t umasked = 0666 & ~plat::freshFileMode();
            EXPECT_EQ(st.st_mode & 0777, 0640 & ~umasked) << c.what;
        }
        // Asked straight after the close, before the kernel's own later writeback can place the
        // bytes. The result is compared with true, so on ext4 a query that gives no answer fails
        // as well.
        if (c.start == kEmpty && onExt4(folder)) {
            EXPECT_EQ(bytesWaitInMemory(path), true) << c.what << ": written to disk as it closed";
        }
    }
}

// A whole copy writes the source's bytes and permissions into its target as a
// whole write does (an empty target left to the cache), and refuses a copy
// onto the source itself, which its emptying would lose, a folder and a pipe.
TEST(FileOperations, AWholeCopyTakesTheSourcesBytesAndModeAndRefusesItselfAndWhatIsNoFile)
{
    enum Start { kFull, kEmpty, kMissing };
    const struct {
        const char* what;
        Start start;
    } cases[] = {{"over content", kFull}, {"into an empty file", kEmpty}, {"where missing", kMissing}};
    const std::string bytes(8192, 'n');
    for (const auto& c : cases) {
        const auto folder = qantest::freshFolder();
        const auto source = folder / "source.bin";
        const auto target = folder / "target.bin";
        writeText(source, bytes);
        // The mode is set explicitly so that the check on the target does not depend on the umask
        // the source was created under.
        ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
        if (c.start == kFull)
            writeText(target, std::string(100000, 'o'));
        else if (c.start == kEmpty)
            writeText(target, "");
        EXPECT_EQ(plat::copyWholeFile(source.string(), target.string()), 0) << c.what;
        EXPECT_EQ(readText(target), bytes) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // Compared without any masking, unlike the mode of a whole write: even under a strict
        // umask the target must end with exactly the source's 0640.
        EXPECT_EQ(st.st_mode & 0777, 0640u) << c.what;
        if (c.start == kEmpty && onExt4(folder)) {
            EXPECT_EQ(bytesWaitInMemory(target), true) << c.what << ": written to disk as it closed";
        }
    }
    const auto folder = qantest::freshFolder();
    const auto file = folder / "whole.txt";
    writeText(file, "whole");
    // The error is an errno value here. plat::copyFile answers the same situation with a sharing
    // violation.
    EXPECT_EQ(plat::copyWholeFile(file.string(), file.string()), EEXIST);
    EXPECT_EQ(readText(file), "whole");
    EXPECT_EQ(plat::copyWholeFile(folder.string(), (folder / "copy").string()), EINVAL);
    // Opening a pipe normally waits for the other end, and nobody opens it here. The two pipe
    // cases must therefore be refused without a blocking open, or the test would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(plat::copyWholeFile(file.string(), (folder / "pipe").string()), EINVAL);
    EXPECT_EQ(plat::copyWholeFile((folder / "pipe").string(), (folder / "copy").string()), EINVAL);
    EXPECT_EQ(plat::copyWholeFile((folder / "missing").string(), (folder / "copy").string()), ENOENT);
}

TEST(FileShareModes, CopyingAFileOntoItselfLeavesItWhole)
{
    const auto dir = qantest::freshFolder();
    const std::string path = (dir / "self.txt").string();
    writeText(path, "whole");
    // Replacing is allowed by the false, so the refusal comes from source and target being the
    // same file. The content is read back because an emptied source would be lost for good.
    EXPECT_EQ(plat::copyFile(path, path, false), plat::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readText(path), "whole");
}

TEST(FileOperations, DeleteAnswersWithWindowsErrorNumbers)
{
    const auto dir = qantest::freshFolder();
    const auto readOnly = dir / "ro.txt";
    writeText(readOnly, "x");
    ASSERT_EQ(plat::setReadOnly(readOnly.string(), true), 0u);
    // Masked first, so other attributes reported along with the read-only one don't matter.
    EXPECT_EQ(plat::fileAttributes(readOnly.string()) & plat::kAttributeReadOnly, plat::kAttributeReadOnly);

    EXPECT_EQ(plat::deleteFile((dir / "missing.txt").string()), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat::deleteFile(dir.string()), plat::ERROR_ACCESS_DENIED) << "a folder";
    // Linux lets a file be unlinked according to its folder's permissions, not its own. The
    // Windows answer therefore has to come from a look at the file's own mode before the unlink.
    EXPECT_EQ(plat::deleteFile(readOnly.string()), plat::ERROR_ACCESS_DENIED) << "a read-only file";
    File w;
    EXPECT_EQ(w.open(readOnly.string(), File::kWrite, File::kShareNone, File::Disposition::kOpenExisting),
              plat::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::exists(readOnly));
    // The attribute must be cleared first; the same delete was refused while it was set.
    ASSERT_EQ(plat::setReadOnly(readOnly.string(), false), 0u);
    EXPECT_EQ(plat::deleteFile(readOnly.string()), 0u);
}

TEST(FileOperations, BackslashesAreSeparators)
{
    const auto dir = qantest::freshFolder();
    std::string windowsStyle = dir.string();
    // Turns every slash of the absolute path as well, so the leading root and all parent folders
    // go through the conversion, not just the parts added below.
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    EXPECT_EQ(plat::createDirectory(windowsStyle + "\\sub"), 0u);
    EXPECT_EQ(plat::createDirectory(windowsStyle + "\\sub"), plat::ERROR_ALREADY_EXISTS);
    // The folder "no" is missing, which is a different answer from a missing last part: parents
    // are not created along the way.
    EXPECT_EQ(plat::createDirectory(windowsStyle + "\\no\\sub"), plat::ERROR_PATH_NOT_FOUND);
    File f;
    ASSERT_EQ(f.open(windowsStyle + "\\sub\\a.txt", File::kWrite, File::kShareNone, File::Disposition::kCreateNew), 0u);
    ASSERT_EQ(f.write("abc", 3), 0u);
    f.close();
    EXPECT_EQ(readText(dir / "sub" / "a.txt"), "abc");
    // The closed File object is used again, and create-new must see the file under its backslash
    // name.
    EXPECT_EQ(f.open(windowsStyle + "\\sub\\a.txt", File::kWrite, File::kShareNone, File::Disposition::kCreateNew),
              plat::ERROR_FILE_EXISTS);
    // Refused because a.txt is still inside; removal does not reach into the folder.
    EXPECT_EQ(plat::removeDirectory(windowsStyle + "\\sub"), plat::ERROR_DIR_NOT_EMPTY);
}

TEST(FileNames, ConfinedRelativePaths)
{
    // The path is a std::string, not a char pointer, so the last case can carry a null byte. Its
    // length of 7 counts a, the null, the slash, two dots, a slash and b; without it the string
    // would end at "a" and look confined. A part is refused only if it is exactly "." or "..", so
    // "a..b/..c/d.." passes. An empty path and doubled separators pass too, while a leading
    // separator of either kind does not.
    struct Case {
        std::string path;
        bool confined;
    } cases[] = {
        {"libs/lib1/09_classes/09_x.dat", true},
        {"libs\\lib1\\", true},
        {"", true},
        {"a..b/..c/d..", true},
        {"libs//x", true},
        {"..", false},
        {"libs/lib1/..", false},
        {"libs\\..", false},
        {"libs/../x", false},
        {"libs/./x", false},
        {".", false},
        {"libs/.", false},
        {"/etc/passwd", false},
        {"\\share\\x", false},
        {std::string("a\0/../b", 7), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::isConfinedRelativePath(c.path), c.confined) << c.path;
}

TEST(FileOperations, CopyKeepsContentAndLastWriteTime)
{
    const auto dir = qantest::freshFolder();
    const auto source = dir / "source.bin";
    const auto bytes = qantest::randomBytes(200000, 3);
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    // FILETIME counts in steps of 100 ns. The nanoseconds are a multiple of 100, so nothing is
    // lost in the conversion and the stamps can be compared exactly.
    const FILETIME stamp = plat::fileTimeFromUnix(1000000000, 123456700);
    {
        // The block closes the handle before the copy. It was opened sharing nothing, so the copy
        // would otherwise meet a sharing violation.
        File f;
        ASSERT_EQ(f.open(source.string(), File::kWrite, File::kShareNone, File::Disposition::kOpenExisting), 0u);
        // The order is creation, last access, last write; here only the last write time is passed.
        ASSERT_EQ(f.setTimes(nullptr, nullptr, &stamp), 0u);
    }
    const auto copy = dir / "copy.bin";
    ASSERT_EQ(plat::copyFile(source.string(), copy.string(), false), 0u);
    EXPECT_EQ(readText(copy), readText(source));
    // True as the last argument means an existing target is refused, where the call above would
    // have replaced it.
    EXPECT_EQ(plat::copyFile(source.string(), copy.string(), true), plat::ERROR_FILE_EXISTS);

    plat::FileStatus status;
    ASSERT_EQ(plat::fileStatus(copy.string(), &status), 0u);
    EXPECT_EQ(status.lastWriteTime.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(status.lastWriteTime.dwHighDateTime, stamp.dwHighDateTime);
    EXPECT_EQ(status.lastWriteSeconds, 1000000000);
    EXPECT_EQ(status.size, bytes.size());
}

TEST(FileTimes, ConvertBetweenTheTwoEpochs)
{
    // 1970-01-01 is 116444736000000000 ticks of 100 ns after 1601-01-01.
    const FILETIME epoch = plat::fileTimeFromUnix(0, 0);
    // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ((ULONGLONG{epoch.dwHighDateTime} << 32) | epoch.dwLowDateTime, 116444736000000000ull);
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    // 999999900 is the largest nanosecond part that is a whole number of 100 ns steps. Rounding up
    // anywhere on the way there and back would spill into the next second and show in both
    // results.
    plat::unixFromFileTime(plat::fileTimeFromUnix(1700000000, 999999900), &seconds, &nanoseconds);
    EXPECT_EQ(seconds, 1700000000);
    EXPECT_EQ(nanoseconds, 999999900u);
}

TEST(FileTemp, TempFilesGetNamesOfTheirOwn)
{
    const auto dir = qantest::freshFolder();
    // A set drops repeats, so 20 entries at the end prove 20 different names. The files are left
    // in place, so each new name has to avoid those already there.
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        ASSERT_EQ(plat::createTempFile(dir.string(), "qanprefix", &path), 0u);
        // Only the first three letters of the prefix are kept: "qanprefix" gives names starting
        // with "qan".
        EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 3), "qan");
        EXPECT_TRUE(std::filesystem::exists(path));
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(plat::tempFolder().back(), '/');
}

// In a temporary folder other users can write to, every name the suite
// foresees could be theirs first: each user works in a folder of their own
// there, and one that somebody else put at its name is passed over.
TEST(FileTemp, ASharedTemporaryFolderGivesEachUserAFolderOfTheirOwn)
{
    namespace fs = std::filesystem;
    const fs::path shared = qantest::freshFolder("shared");
    // Writable by everyone with the sticky bit, mode 01777, the way a shared /tmp is set up. This
    // is what makes tempFolder move to a folder of the user's own.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    qantest::ScopedEnvironment tmpdir("TMPDIR", shared.string());
    // The name carries the effective user id, so user 1000 gets "qan-1000".
    const fs::path own = shared / ("qan-" + std::to_string(::geteuid()));
    // Uses lstat, which does not follow links, so a link to a proper folder fails the check
    // instead of passing as its target. The mode must be exactly 0700.
    const auto ownOnly = [](const fs::path& folder) {
        struct stat st {};
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 0777) == 0700;
    };
    EXPECT_EQ(plat::tempFolder(), own.string() + "/");
    EXPECT_TRUE(ownOnly(own));

    const fs::path theirs = qantest::freshFolder("theirs");
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a link to another folder", [&] { fs::create_directory_symlink(theirs, own); }},
        {"another user's folder",
         [&] {
             fs::create_directory(own);
             ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        // Giving a folder to another user needs root, so this case is skipped for anyone else.
        if (std::string(c.what) == "another user's folder" && ::geteuid() != 0)
            continue;
        // Clears what the test or the previous case left at the name. For a link, remove_all takes
        // away the link itself and not the folder behind it.
        fs::remove_all(own);
        c.plant();
        // tempFolder ends in a separator, so parent_path strips just that and gives the folder
        // itself, not the one above it.
        const fs::path got = fs::path(plat::tempFolder()).parent_path();
        EXPECT_NE(got, own) << c.what;
        EXPECT_EQ(got.parent_path(), shared) << c.what;
        EXPECT_TRUE(ownOnly(got)) << c.what;
        // Asked twice, since files made by different callers in one process must land in the same
        // folder.
        EXPECT_EQ(fs::path(plat::tempFolder()).parent_path(), got) << c.what << ": one for the whole process";
        fs::remove_all(own);
        // The replacement folder is removed as well, so the next case needs a working one again
        // and can't pass on a remembered name whose folder is gone.
        fs::remove_all(got);
    }
    // Nothing may have been written through the planted link.
    EXPECT_TRUE(fs::is_empty(theirs));

    // A temporary folder of the user's alone is taken as it is.
    fs::permissions(shared, fs::perms::owner_all);
    EXPECT_EQ(plat::tempFolder(), shared.string() + "/");
}

TEST(Find, MatchesWildcardsIgnoringCase)
{
    const auto dir = qantest::freshFolder();
    for (const char* name : {"Plan.DWG", "a1.dwg", "ab.dwg", "notes", "read.me.txt"})
        writeText(dir / name, "x");
    // A folder whose name fits the pattern, which shows that matching goes by name and not by
    // kind.
    std::filesystem::create_directory(dir / "Sub.dwg");

    // "*.*" takes every entry, including names without a dot and the two entries "." and "..". The
    // "*.dwg" pattern leaves those two out, and "A?.DWG" leaves out "Plan.DWG" because "?" stands
    // for one character.
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"*.dwg", {"Plan.DWG", "a1.dwg", "ab.dwg", "Sub.dwg"}},
        {"A?.DWG", {"a1.dwg", "ab.dwg"}},
        {"*.*", {".", "..", "Plan.DWG", "a1.dwg", "ab.dwg", "Sub.dwg", "notes", "read.me.txt"}},
        {"*.txt", {"read.me.txt"}},
        {"plan.dwg", {"Plan.DWG"}},   // no wildcard: the one name, found ignoring case
        {"notes", {"notes"}},
    };
    for (const auto& c : cases) {
        std::vector<plat::FindData> found;
        ASSERT_EQ(plat::findFiles((dir / c.pattern).string(), &found), 0u) << c.pattern;
        // Collected into a set, because the order of the listing is not part of what is checked.
        std::set<std::string> names;
        for (const auto& f : found)
            names.insert(f.name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }

    std::vector<plat::FindData> found;
    ASSERT_EQ(plat::findFiles((dir / "sub.DWG").string(), &found), 0u);
    EXPECT_EQ(found.at(0).attributes & plat::kAttributeDirectory, plat::kAttributeDirectory);
    // No match is an error, not an empty success. The vector still holds the entry of the call
    // before, so the next check also proves that it is cleared on failure.
    EXPECT_EQ(plat::findFiles((dir / "*.pdf").string(), &found), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(found.empty());
    // A missing folder is told apart from a folder in which nothing matches.
    EXPECT_EQ(plat::findFiles((dir / "nowhere" / "*.*").string(), &found), plat::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(plat::findFiles((dir / "").string(), &found), plat::ERROR_FILE_NOT_FOUND)
        << "a folder name ending with a separator names no entry";
}

TEST(Find, LinksAreListedAsLinksWithWhatTheyPointTo)
{
    const auto dir = qantest::freshFolder();
    writeText(dir / "plan.dwg", std::string(1000, 'x'));
    ::chmod((dir / "plan.dwg").c_str(), 0444);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "plan.dwg", dir / "to-plan");
    std::filesystem::create_symlink(dir / "sub", dir / "to-sub");
    std::filesystem::create_symlink(dir / "nothing", dir / "dangling");
    // 500 ns is five FILETIME steps, so the stamp survives the conversion whole.
    const FILETIME stamp = plat::fileTimeFromUnix(1200000000, 500);
    {
        File f;
        ASSERT_EQ(f.open((dir / "sub" / "x").string(), File::kWrite, File::kShareNone, File::Disposition::kCreateNew), 0u);
    }

    // A link carries the attributes and size of its target plus the reparse-point bit. With no
    // target there is nothing to take over, so the dangling link gets the normal attribute and
    // size 0, and is still listed.
    struct Case {
        const char* name;
        DWORD attributes;
        std::uint64_t size;
    } cases[] = {
        {"plan.dwg", plat::kAttributeReadOnly, 1000},
        {"sub", plat::kAttributeDirectory, 0},
        {"to-plan", plat::kAttributeReadOnly | plat::kAttributeReparsePoint, 1000},
        {"to-sub", plat::kAttributeDirectory | plat::kAttributeReparsePoint, 0},
        {"dangling", plat::kAttributeNormal | plat::kAttributeReparsePoint, 0},
    };
    // Each entry is looked up twice, in the listing of the whole folder and by its exact name, and
    // both must tell the same attributes and times.
    std::vector<plat::FindData> all;
    ASSERT_EQ(plat::findFiles((dir / "*").string(), &all), 0u);
    for (const Case& c : cases) {
        const auto listed = std::find_if(all.begin(), all.end(), [&](const plat::FindData& f) { return f.name == c.name; });
        // Stops the test before the iterator is used, as one equal to end must not be
        // dereferenced.
        ASSERT_NE(listed, all.end()) << c.name;
        EXPECT_EQ(listed->attributes, c.attributes) << c.name << ", listed";
        EXPECT_EQ(listed->size, c.size) << c.name << ", listed";
        std::vector<plat::FindData> one;
        ASSERT_EQ(plat::findFiles((dir / c.name).string(), &one), 0u) << c.name;
        ASSERT_EQ(one.size(), 1u) << c.name;
        EXPECT_EQ(one[0].attributes, c.attributes) << c.name << ", by name";
        EXPECT_EQ(one[0].lastWriteTime.dwLowDateTime, listed->lastWriteTime.dwLowDateTime) << c.name;
        EXPECT_EQ(one[0].lastWriteTime.dwHighDateTime, listed->lastWriteTime.dwHighDateTime) << c.name;
    }

    // The times of a listed file are those the file's own status gives.
    {
        File f;
        ASSERT_EQ(f.open((dir / "sub" / "x").string(), File::kWrite, File::kShareNone, File::Disposition::kOpenExisting), 0u);
        // The creation time is passed as null, so below it is compared with what fileStatus
        // reports and not with the stamp.
        ASSERT_EQ(f.setTimes(nullptr, &stamp, &stamp), 0u);
    }
    std::vector<plat::FindData> touched;
    // Asked for as "X" though the file is "x", so the single-name lookup that ignores case has to
    // fill in the times too.
    ASSERT_EQ(plat::findFiles((dir / "sub" / "X").string(), &touched), 0u);
    plat::FileStatus status;
    ASSERT_EQ(plat::fileStatus((dir / "sub" / "x").string(), &status), 0u);
    EXPECT_EQ(touched.at(0).lastWriteTime.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(touched.at(0).lastAccessTime.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(touched.at(0).creationTime.dwLowDateTime, status.creationTime.dwLowDateTime);
    EXPECT_EQ(touched.at(0).creationTime.dwHighDateTime, status.creationTime.dwHighDateTime);
    EXPECT_EQ(status.lastAccessSeconds, 1200000000);
}

TEST(FileStatus, AgreesWithTheSystemsStat)
{
    const auto dir = qantest::freshFolder();
    writeText(dir / "a.bin", std::string(4097, 'a'));
    std::filesystem::create_symlink(dir / "a.bin", dir / "link");
    for (const auto& path : {dir / "a.bin", dir / "link", dir}) {
        // stat follows links, so for "link" the expected values are those of a.bin.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        plat::FileStatus status;
        ASSERT_EQ(plat::fileStatus(path.string(), &status), 0u) << path;
        EXPECT_EQ(status.lastWriteSeconds, st.st_mtim.tv_sec) << path;
        EXPECT_EQ(status.lastAccessSeconds, st.st_atim.tv_sec) << path;
        const FILETIME written = plat::fileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
        EXPECT_EQ(status.lastWriteTime.dwLowDateTime, written.dwLowDateTime) << path;
        // Linux gives folders a size of their own, but plat reports 0 for them.
        EXPECT_EQ(status.size, S_ISDIR(st.st_mode) ? 0u : static_cast<std::uint64_t>(st.st_size)) << path;
        EXPECT_EQ((status.attributes & plat::kAttributeDirectory) != 0, S_ISDIR(st.st_mode)) << path;
    }
    plat::FileStatus status;
    EXPECT_EQ(plat::fileStatus((dir / "none").string(), &status), plat::ERROR_FILE_NOT_FOUND);
    // a.bin is a file used as a folder, which counts as a bad path; where only the last part is
    // missing the answer is file not found.
    EXPECT_EQ(plat::fileStatus((dir / "a.bin" / "x").string(), &status), plat::ERROR_PATH_NOT_FOUND);
}

TEST(ResolvedPath, ExistingPathsResolveAsTheSystemOpensThem)
{
    // Made canonical first: if the temporary folder were itself reached through a link, the
    // resolved paths would not start with dir.
    const auto dir = std::filesystem::canonical(qantest::freshFolder());
    std::filesystem::create_directories(dir / "real" / "inner");
    writeText(dir / "real" / "inner" / "doc.txt", "x");
    std::filesystem::create_directory_symlink(dir / "real", dir / "alias");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    struct Case {
        const char* what;
        std::filesystem::path path;
        const char* expected;   // below dir; nullptr: nothing resolved
    } cases[] = {
        {"a file", dir / "real" / "inner" / "doc.txt", "real/inner/doc.txt"},
        {"a folder with a trailing separator", dir / "real" / "inner" / "", "real/inner"},
        {"through a linked folder", dir / "alias" / "inner" / "doc.txt", "real/inner/doc.txt"},
        {"a link itself is followed", dir / "alias", "real"},
        {"a parent step after a link", dir / "alias" / "inner" / ".." / "inner", "real/inner"},
        {"doubled separators", std::filesystem::path(dir.string() + "//real///inner"), "real/inner"},
        {"a missing file", dir / "real" / "missing.txt", nullptr},
        {"a link to nothing", dir / "dangling", nullptr},
        {"a file taken for a folder", dir / "real" / "inner" / "doc.txt" / "", nullptr},
        {"an empty path", std::filesystem::path(), nullptr},
    };
    for (const Case& c : cases) {
        // The marker shows that a failed call leaves the caller's string alone, even for an empty
        // path.
        std::string resolved = "untouched";
        const bool found = plat::resolveExistingPath(c.path.string(), &resolved);
        EXPECT_EQ(found, c.expected != nullptr) << c.what;
        EXPECT_EQ(resolved, c.expected ? (dir / c.expected).string() : std::string("untouched")) << c.what;
    }
}

TEST(Find, WildcardMatchTable)
{
    // "*x" against "xxxx" needs the star to give way: taking nothing, it matches the first x and
    // leaves three over, so it must grow to cover three characters. "*.*" matches a name without a
    // dot, yet "*.dwg" does not match "dwg", so the dot is optional only in that one pattern among
    // these. "?" needs a character and does not match an empty name.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything", true},       {"*.*", "noext", true},   {"*.dwg", "a.DWG", true},
        {"*.dwg", "a.dwgx", false},    {"*.dwg", "dwg", false},  {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},    {"?", "", false},         {"??", "ab", true},
        {"*x", "xxxx", true},          {"a*", "A", true},        {"*.d?g", "plan.dxg", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

} // namespace
