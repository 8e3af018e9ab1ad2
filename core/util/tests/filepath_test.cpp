/*
 * Tests the path and folder helpers of the utility library: splitting and building names, creating
 * folder chains, deleting trees, making temporary folders, reading and writing ini settings, and
 * finding modules. The string tests run tables of inputs and expected outputs through one call.
 * The folder tests build real trees with makeTree and touch and look afterwards at what is there
 * and what is gone, including files outside the tree that a link points to. All of them use one
 * fixture that redirects TMPDIR before each test. On failure several of these functions clear
 * their output, and the tests check that as well as the code.
 */
#include "core/util/vyxutil.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string withBackslashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The file is created, or cut back to this one character if it exists, and is closed again when
// the statement ends.
void touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

// Temporary files of these tests go to the data home, not to /tmp.
class FilePaths : public ::testing::Test {
protected:
    // Runs before each test, so the folder exists and the variable is set by the time a test asks
    // for a temporary path. The variable belongs to the whole process and stays set after the
    // test.
    void SetUp() override
    {
        const fs::path tmp = qantest::dataHome() / "tmp";
        fs::create_directories(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
};

TEST_F(FilePaths, SplitsAPathIntoNameAndFolder)
{
    const auto dir = qantest::freshFolder();
    // Two real folders, one with a dot in its name, because the split looks at the disk: a last
    // part that is an existing folder without a dot counts as folder, otherwise as file name.
    fs::create_directory(dir / "dir");
    fs::create_directory(dir / "dir.d");
    const std::string d = dir.string();

    struct Case {
        std::string path;
        std::string name;
        std::string folder;
    } cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:/dir/"},
        {d + "/dir", "", d + "/dir/"},                 // an existing folder is all folder
        {withBackslashes(d) + "\\dir", "", d + "/dir/"},
        {d + "/dir.d", "dir.d", d + "/"},              // ... unless its name has a dot
        {d + "/nothing", "nothing", d + "/"},
        {"a/b//c.txt", "c.txt", "a/b/"},
        {"C:name", "name", "C:/"},
        {"file.txt", "file.txt", ""},
        {"  /x/y.z \t", "y.z", "/x/"},
        {"/x/y/", "", "/x/y/"},
        {"", "", ""},
    };
    // The folder comes back with forward slashes and a separator at its end, whatever the input
    // used; "C:name" gives "C:/" and a doubled separator shrinks to one. The buffers start with
    // "junk" so that an empty result has to be written and is not just left over.
    for (const auto& c : cases) {
        char name[261] = "junk", folder[261] = "junk";
        EXPECT_EQ(vyxutil_utlParseFileName(name, folder, c.path.c_str()), S_OK) << c.path;
        EXPECT_EQ(std::string(name), c.name) << c.path;
        EXPECT_EQ(std::string(folder), c.folder) << c.path;
    }
    char name[261];
    // The folder output may be null, but a null path is a failure.
    EXPECT_EQ(vyxutil_utlParseFileName(name, nullptr, "a\\b.c"), S_OK);
    EXPECT_STREQ(name, "b.c");
    EXPECT_EQ(vyxutil_utlParseFileName(name, nullptr, nullptr), E_FAIL);
}

TEST_F(FilePaths, TrailingSeparators)
{
    struct Case {
        const char* path;
        const char* trimmed;
    } cases[] = {
        {"C:\\", "C:\\"},        {"C:\\dir\\\\", "C:\\dir"}, {"/", "/"},
        {"/a/b//", "/a/b"},      {"a", "a"},                 {"", ""},
    };
    // A separator that makes up the root stays, as in "/" and "C:\", since without it the path
    // would mean something else. Elsewhere a whole run of separators goes.
    for (const auto& c : cases) {
        char buffer[261];
        std::strcpy(buffer, c.path);
        vyxutil_filePathTrimTrailingDirSlash(buffer);
        EXPECT_STREQ(buffer, c.trimmed) << c.path;
    }
    char buffer[8] = "abc";
    // The size counts the terminator: "abc" with a separator needs 3 + 1 + 1 = 5 bytes, so 4 is
    // refused and 5 is just enough.
    EXPECT_EQ(vyxutil_filePathAppendTrailingDirSlash(buffer, 4), E_FAIL) << "no room for the separator";
    EXPECT_EQ(vyxutil_filePathAppendTrailingDirSlash(buffer, 5), S_OK);
    EXPECT_STREQ(buffer, "abc/");
    // A path that already ends in a separator is left alone, so the call can be repeated and needs
    // no extra room.
    EXPECT_EQ(vyxutil_filePathAppendTrailingDirSlash(buffer, 5), S_OK);
    EXPECT_STREQ(buffer, "abc/");
    std::strcpy(buffer, "x\\");
    // A backslash at the end counts as a separator too and is not changed to a forward slash.
    EXPECT_EQ(vyxutil_filePathAppendTrailingDirSlash(buffer, 3), S_OK);
    EXPECT_STREQ(buffer, "x\\");
    buffer[0] = '\0';
    // An empty path is refused; a lone separator would turn it into the root.
    EXPECT_EQ(vyxutil_filePathAppendTrailingDirSlash(buffer, 8), E_FAIL);
}

TEST_F(FilePaths, ExtensionsAndNames)
{
    struct Case {
        const char* source;
        const char* extension;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"C:\\a\\plan.dwg", "pdf", 261, "C:\\a\\plan.pdf"},
        {"C:\\a\\plan.dwg", ".pdf", 261, "C:\\a\\plan.pdf"},
        {"C:\\a.b\\plan", "pdf", 261, "C:\\a.b\\plan.pdf"},
        {"/a.b/c/plan.x.y", "z", 261, "/a.b/c/plan.x.z"},
        {"plan.dwg", "pdf", 7, "plan.p"},
    };
    // The extension may come with or without its dot, and just the last one is replaced: plan.x.y
    // becomes plan.x.z. A dot in a folder name is not an extension. With a size of 7 the result is
    // cut to 6 characters and the terminator, "plan.p", and this still counts as success.
    for (const auto& c : cases) {
        char out[261];
        EXPECT_EQ(vyxutil_fileBuildPathFromFilePathAndExtension(out, c.size, c.source, c.extension), S_OK) << c.source;
        EXPECT_STREQ(out, c.expected) << c.source;
    }
    char out[261];
    EXPECT_EQ(vyxutil_fileBuildPathFromFilePathAndExtension(out, 261, "", "pdf"), E_FAIL);
    EXPECT_EQ(vyxutil_fileBuildPathFromFilePathAndExtension(out, 261, "a.b", nullptr), E_FAIL);
    EXPECT_EQ(vyxutil_fileBuildPathFromFilePathAndExtension(nullptr, 261, "a.b", "c"), E_FAIL);

    // An array and not a pointer to a literal, because the name is changed in place. Each of the
    // nine characters not allowed in Windows file names becomes an underscore, while the blank
    // stays.
    char name[] = "a\\b/c:d*e?f\"g<h>i|j k";
    vyxutil_fileNameNormalize(name);
    EXPECT_STREQ(name, "a_b_c_d_e_f_g_h_i_j k");

    char log[261];
    // Here the blank in the service name is replaced as well, unlike in the plain normalizing
    // above. The parts are joined by underscores, with the thread number last.
    ASSERT_EQ(vyxutil_fileGetServiceThreadLogFileName(log, "C:\\logs\\", "Print Service", "Lib:1", 3), S_OK);
    EXPECT_STREQ(log, "C:\\logs\\Print_Service_Lib_1_3.log");
}

TEST_F(FilePaths, PathSpecsAndUniqueFileNames)
{
    const auto dir = qantest::freshFolder();
    char out[261];
    ASSERT_EQ(vyxutil_fileBuildPathSpec(out, sizeof out, dir.c_str(), "f.txt"), S_OK);
    EXPECT_EQ(std::string(out), (dir / "f.txt").string());
    // An empty folder stands for the temporary folder.
    ASSERT_EQ(vyxutil_fileBuildPathSpec(out, sizeof out, "", "f.txt"), S_OK);
    EXPECT_EQ(std::string(out), plat::tempFolder() + "f.txt");
    EXPECT_EQ(vyxutil_fileBuildPathSpec(out, sizeof out, "x", nullptr), E_FAIL);
    // The failed call emptied the buffer, which held a valid path before, so a caller that ignores
    // the code does not go on with an old path.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(vyxutil_fileBuildPathSpec(nullptr, 10, "x", "y"), E_FAIL);

    char first[261], second[261];
    ASSERT_EQ(vyxutil_utlGenerateUniqueFileName(first, sizeof first, dir.c_str(), "tmp"), S_OK);
    const std::string leaf = fs::path(first).filename().string();
    // 12 characters are 8 digits, the dot and the 3 letters of the extension.
    EXPECT_EQ(leaf.size(), 12u) << leaf;
    EXPECT_EQ(leaf.substr(8), ".tmp");
    EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF"), 8u) << "eight upper-case hexadecimal digits";
    // The call hands out a name and creates no file. Creating it here makes the first name taken
    // before the second is asked for, this time with a dot in the extension.
    touch(first);
    ASSERT_EQ(vyxutil_utlGenerateUniqueFileName(second, sizeof second, dir.c_str(), ".tmp"), S_OK);
    EXPECT_STRNE(first, second);
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(FilePaths, FolderChains)
{
    const auto dir = qantest::freshFolder();
    const std::string d = withBackslashes(dir.string());
    // The last part counts as a file name, so folders are made down to c and file.txt is not
    // created.
    ASSERT_EQ(vyxutil_fileCreatePathDirs((d + "\\a\\b\\c\\file.txt").c_str()), S_OK);
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    EXPECT_FALSE(fs::exists(dir / "a" / "b" / "c" / "file.txt"));

    ASSERT_EQ(vyxutil_fileCreatePathDirs((dir / "x" / "y" / "z").c_str()), S_OK);
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y"));
    EXPECT_FALSE(fs::exists(dir / "x" / "y" / "z")) << "without a trailing separator z is a file name";
    // Joining an empty part adds a separator at the end of the path, which turns z from a file
    // name into a folder to be made.
    ASSERT_EQ(vyxutil_fileCreatePathDirs((dir / "x" / "y" / "z" / "").c_str()), S_OK);
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y" / "z"));

    // A plain file in the middle of the chain cannot become a folder, so the call has to fail.
    touch(dir / "file");
    EXPECT_EQ(vyxutil_fileCreatePathDirs((dir / "file" / "sub" / "").c_str()), E_FAIL);

    // A chain that is there already, also through a link, is left as it is.
    fs::create_directory_symlink(dir / "a", dir / "to-a");
    // The folders reached through the link count as existing. The link stays a link, and since
    // next.txt is a file name, c stays empty.
    ASSERT_EQ(vyxutil_fileCreatePathDirs((dir / "to-a" / "b" / "c" / "next.txt").c_str()), S_OK);
    EXPECT_TRUE(fs::is_symlink(dir / "to-a"));
    EXPECT_TRUE(fs::is_empty(dir / "a" / "b" / "c"));

    char path[261];
    // Blanks are put on both sides. The call trims the caller's buffer itself, so it must be given
    // writable memory.
    std::snprintf(path, sizeof path, "  %s  ", (dir / "x").c_str());
    EXPECT_EQ(vyxutil_fileVerifyDirectory(path), S_OK);
    EXPECT_EQ(std::string(path), (dir / "x").string()) << "blanks are removed in place";
    std::strcpy(path, (dir / "file").c_str());
    EXPECT_EQ(vyxutil_fileVerifyDirectory(path), E_FAIL);
    std::strcpy(path, (dir / "none").c_str());
    // A path with nothing there has its own code, while one that names a file gives E_FAIL, so a
    // caller can tell which of the two it met.
    EXPECT_EQ(vyxutil_fileVerifyDirectory(path), plat::hresult(0x80044A01));
    std::strcpy(path, "   ");
    EXPECT_EQ(vyxutil_fileVerifyDirectory(path), E_FAIL);
}

// A small tree: files, a sub-folder, and a link to a folder outside it.
fs::path makeTree(const fs::path& root, const fs::path& outside)
{
    fs::create_directories(root / "sub" / "deeper");
    touch(root / "a.txt");
    touch(root / "sub" / "b.txt");
    touch(root / "sub" / "deeper" / "c.txt");
    touch(root / ".hidden");
    fs::create_directories(outside);
    touch(outside / "keep.txt");
    // The target comes first in this call: root/link points to outside. The file keep.txt over
    // there shows whether a delete went through the link.
    fs::create_directory_symlink(outside, root / "link");
    return root;
}

TEST_F(FilePaths, GuardedDeleteRefusesAndDeletesNothing)
{
    const auto base = qantest::freshFolder();
    const auto job = makeTree(base / "work" / "job", base / "outside");
    fs::create_directories(base / "a" / ".tmp");
    touch(base / "a" / ".tmp" / "f");
    // Kept as a string because the cases below put other characters in front of the real path.
    const std::string j = job.string();

    // The root and drive names are refused by the rule itself.
    for (const char* path : {"/", "\\", "C:\\", "C:", "C:/x", "", "//", "\\\\server\\share\\dir"})
        EXPECT_EQ(vyxutil_fileValidateDeleteDir(path), 0) << path;
    EXPECT_EQ(vyxutil_fileValidateDeleteDir(nullptr), 0);

    // Spellings that name the real tree, but in refused forms.
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"network share", "\\\\" + withBackslashes(j.substr(1))},
        {"network share, forward", "/" + j},
        {"relative", fs::relative(job).string()},
        {"doubled separator", "/" + j + "/"},
        {"component starting with a dot", (base / "a" / ".tmp").string()},
        {"parent step", (job / "sub" / ".." / "sub").string()},
        {"drive", "C:"},
        {"too long", "/" + std::string(300, 'x')},
    };
    // Both deleting calls are tried on each spelling. On Linux extra slashes at the front still
    // lead to the real tree, and so do the relative path and the parent step, so a refusal that
    // failed to work would show as missing files below. The too-long path has 301 characters.
    for (const auto& c : cases) {
        EXPECT_EQ(vyxutil_fileDeleteDirAndAllFiles(c.path.c_str()), E_FAIL) << c.what;
        EXPECT_EQ(vyxutil_fileDeleteAllContainedFilesAndDirs(c.path.c_str()), E_FAIL) << c.what;
    }
    // The files are checked after the whole loop: the tree must have come through every refused
    // call untouched.
    EXPECT_TRUE(fs::exists(job / "sub" / "deeper" / "c.txt"));
    EXPECT_TRUE(fs::exists(job / "a.txt"));
    EXPECT_TRUE(fs::exists(base / "a" / ".tmp" / "f"));
}

TEST_F(FilePaths, GuardedDeleteRemovesATree)
{
    const auto base = qantest::freshFolder();
    const auto job = makeTree(base / "work" / "job", base / "outside");
    // Backslashes and one separator at the end are an accepted spelling, so this differs from the
    // refused forms in nothing but its shape.
    ASSERT_EQ(vyxutil_fileDeleteDirAndAllFiles((withBackslashes(job.string()) + "\\").c_str()), S_OK);
    EXPECT_FALSE(fs::exists(job));
    EXPECT_TRUE(fs::exists(base / "outside" / "keep.txt")) << "a link is removed, not followed";
    EXPECT_EQ(vyxutil_fileDeleteDirAndAllFiles(job.c_str()), S_OK) << "a missing folder is no failure";

    const auto kept = makeTree(base / "kept", base / "outside2");
    // This variant empties the folder but keeps the folder itself, where the one above removes
    // both.
    ASSERT_EQ(vyxutil_fileDeleteAllContainedFilesAndDirs(kept.c_str()), S_OK);
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_empty(kept));
}

TEST_F(FilePaths, EmptyingWhatIsNoFolderDeletesNothing)
{
    const auto base = qantest::freshFolder();
    const auto file = base / "plan.dwg";
    std::ofstream(file) << "x";
    // The link is there to show that the target's kind matters: it leads to a file, so there is no
    // folder to empty behind it.
    fs::create_symlink(file, base / "to-plan");
    for (const fs::path& path : {file, base / "to-plan", base / "missing"})
        EXPECT_EQ(vyxutil_fileDeleteAllContainedFilesAndDirs(path.c_str()), S_OK) << path;
    // Success here means there was nothing to do, so both the file and the link to it must still
    // be there.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::is_symlink(base / "to-plan"));
}

TEST_F(FilePaths, AnEntryThatStaysFailsTheDeleteButEveryOtherGoes)
{
    const auto base = qantest::freshFolder();
    const auto job = makeTree(base / "job", base / "outside");
    plat::File inUse;
    // A reader that shares reading but not deleting keeps b.txt in place for as long as inUse has
    // it open.
    ASSERT_EQ(inUse.open((job / "sub" / "b.txt").string(), plat::File::kRead, plat::File::kShareRead,
                         plat::File::Disposition::kOpenExisting),
              0u);
    // One entry that stays makes the whole call fail, but the delete does not stop there: its
    // neighbours go, and sub remains because b.txt is still in it.
    EXPECT_EQ(vyxutil_fileDeleteDirAndAllFiles(job.c_str()), E_FAIL);
    EXPECT_TRUE(fs::exists(job / "sub" / "b.txt"));
    EXPECT_FALSE(fs::exists(job / "a.txt"));
    EXPECT_FALSE(fs::exists(job / "sub" / "deeper"));
    EXPECT_FALSE(fs::exists(job / "link"));
    EXPECT_FALSE(fs::exists(job / ".hidden"));
}

TEST_F(FilePaths, UniqueTemporaryFolders)
{
    const auto base = qantest::freshFolder();
    std::set<std::string> made;
    std::vector<std::thread> threads;
    std::mutex m;
    // Six threads ask at the same time, so that several requests fall into one tick of the clock.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                char path[261];
                // A failure is not reported here; it shows later because the set has fewer names.
                // The lock is needed as the threads share the set.
                if (vyxutil_fileCreateUniqueTempDir(path, sizeof path, base.c_str()) == S_OK) {
                    std::lock_guard guard(m);
                    made.insert(path);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 6 threads with 3 folders each make 18. A name given out twice would collapse in the set and
    // lower the count just as a failure would.
    EXPECT_EQ(made.size(), 18u) << "names asked for in the same millisecond differ";
    for (const auto& p : made) {
        EXPECT_TRUE(fs::is_directory(p)) << p;
        EXPECT_EQ(fs::path(p).parent_path(), base) << p;
        EXPECT_NE(p.back(), '/');
    }

    char path[261];
    // A null base stands for the temporary folder. tempFolder ends in a separator and parent_path
    // does not, hence the added slash.
    ASSERT_EQ(vyxutil_fileCreateTempDir(path, sizeof path, nullptr), S_OK);
    EXPECT_EQ(fs::path(path).parent_path().string() + "/", plat::tempFolder());
    char small[16];
    // 16 bytes cannot hold the base path with a name behind it, so the call fails and leaves an
    // empty string.
    EXPECT_EQ(vyxutil_fileCreateUniqueTempDir(small, sizeof small, base.c_str()), E_FAIL);
    EXPECT_STREQ(small, "");

    // The name is built by the same rule as the log file's, with underscores for the blank and the
    // colon, but without an extension; the folder is created as well.
    ASSERT_EQ(vyxutil_fileGetServiceThreadWorkingDir(path, sizeof path, "Print Service", "Lib:1", 3), S_OK);
    EXPECT_EQ(std::string(path), plat::tempFolder() + "Print_Service_Lib_1_3");
    EXPECT_TRUE(fs::is_directory(path));
}

// Another user of the machine can make folders in a shared temporary folder
// ahead of us, at the names a clock would give next: none of them is handed
// out (nor do they use up the names tried), and the folder made is open to
// this user only.
TEST_F(FilePaths, ATemporaryFolderIsNeverOneSomebodyMadeFirst)
{
    const auto base = qantest::freshFolder();
    // The clock in milliseconds, cut to 32 bits, gives the names that would come next when written
    // in hexadecimal.
    const auto now = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count());
    // Takes the names for the next 9000 ms. The loop tests for inequality and not for less-than,
    // so it still runs its 9000 turns when the 32-bit number wraps past zero on the way.
    for (std::uint32_t n = now; n != now + 9000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%x", n);
        fs::create_directory(base / name);
    }

    for (int i = 0; i < 8; ++i) {
        char path[261];
        ASSERT_EQ(vyxutil_fileCreateUniqueTempDir(path, sizeof path, base.c_str()), S_OK);
        EXPECT_FALSE(fs::is_symlink(path)) << path;
        // owner_all is mode 0700. The mask drops the special bits, such as one for the group that
        // a parent folder can pass on.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all) << path;
    }
}

// A service session's folder has a name anyone can work out, in the shared
// temporary folder: what another user put there first is not worked in (nor
// emptied when the session ends), and a folder of this user's own is closed
// to others.
TEST_F(FilePaths, AServiceFolderSomebodyElsePutThereIsNotWorkedIn)
{
    const fs::path theirs = qantest::freshFolder() / "theirs";
    fs::create_directories(theirs);
    struct Case {
        const char* what;
        // Puts something at the path the service folder will have, before the function under test
        // gets to see it.
        std::function<void(const fs::path&)> plant;
        HRESULT result;
    } cases[] = {
        {"a link to another folder", [&](const fs::path& at) { fs::create_directory_symlink(theirs, at); }, E_FAIL},
        {"a link to nothing", [&](const fs::path& at) { fs::create_directory_symlink(theirs / "gone", at); }, E_FAIL},
        {"a file", [](const fs::path& at) { std::ofstream(at) << "x"; }, E_FAIL},
        {"another user's folder",
         [](const fs::path& at) {
             fs::create_directory(at);
             // Giving a folder to another user needs root, which is why the loop leaves this case
             // out for other users. A failed ASSERT in here returns from the lambda and not from
             // the test.
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         },
         E_FAIL},
        {"this user's folder, open to others",
         [](const fs::path& at) {
             fs::create_directory(at);
             // Opens the folder to everybody; the call must accept it as the user's own and narrow
             // it again.
             fs::permissions(at, fs::perms::all);
         },
         S_OK},
    };
    int n = 0;
    for (const auto& c : cases) {
        if (std::string(c.what) == "another user's folder" && ::geteuid() != 0)
            continue;
        // A number per case gives each its own folder name, so nothing left by one case can affect
        // the next.
        const std::string library = "Lib" + std::to_string(++n);
        // Must match the name the function builds itself: service, library and thread number
        // joined by underscores. Otherwise the planted entry would not be in its way.
        const fs::path at = plat::tempFolder() + "Print_Service_" + library + "_1";
        c.plant(at);
        char path[261];
        EXPECT_EQ(vyxutil_fileGetServiceThreadWorkingDir(path, sizeof path, "Print Service", library.c_str(), 1),
                  c.result)
            << c.what;
        if (c.result == S_OK) {
            EXPECT_EQ(fs::path(path), at) << c.what;
            // Mode 0777 was planted and 0700 has to be left.
            EXPECT_EQ(fs::status(at).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
        } else {
            EXPECT_STREQ(path, "") << c.what;
        }
        // Removes a link itself and not what it points to. A real folder has to be empty for this,
        // which these are.
        fs::remove(at);
    }
}

TEST_F(FilePaths, IniSettingsBesideTheLibrary)
{
    // The value comes first, then section, key and file. The equals sign in the key would end it
    // when the line is read back, so it is stored as an underscore.
    ASSERT_EQ(vyxutil_filePutIniFileSetting("value", "Section", "a=b", "settings.ini"), S_OK);
    const auto file = qantest::dataHome() / "settings.ini";
    std::stringstream content;
    // Binary mode keeps the carriage returns, which are part of what is checked.
    content << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(content.str(), "[Section]\r\na_b=value\r\n");

    char value[64];
    // Section and key are matched without regard to case, and the key goes through the same
    // replacement as on writing, so "A=B" finds a_b.
    ASSERT_EQ(vyxutil_fileGetIniFileSetting(value, sizeof value, "section", "A=B", "settings.ini"), S_OK);
    EXPECT_STREQ(value, "value");
    // A full path works as well as a bare file name, which is looked for in the data home.
    ASSERT_EQ(vyxutil_fileGetIniFileSetting(value, sizeof value, "Section", "a_b", file.c_str()), S_OK);
    EXPECT_STREQ(value, "value");
    // A key or a file not there, or an empty value, leaves the caller its
    // default: a failure, but none for the log's error lines (the desktop's
    // preferences once wrote some fifteen at every login); a key the caller
    // did not give is an error.
    const fs::path log = qantest::dataHome() / "logs" / "QanTraceLog.log";
    // The log need not exist yet, in which case it counts as empty.
    const auto logged = [&] { return fs::exists(log) ? qantest::fileContent(log) : std::string(); };
    const std::size_t before = logged().size();
    EXPECT_EQ(vyxutil_fileGetIniFileSetting(value, sizeof value, "Section", "none", "settings.ini"), E_FAIL);
    EXPECT_EQ(vyxutil_fileGetIniFileSetting(value, sizeof value, "Section", "a_b", "missing.ini"), E_FAIL);
    ASSERT_EQ(vyxutil_filePutIniFileSetting("", "Section", "empty", "settings.ini"), S_OK);
    EXPECT_EQ(vyxutil_fileGetIniFileSetting(value, sizeof value, "Section", "empty", "settings.ini"), E_FAIL)
        << "an empty value is a failure";
    // Just the text added since the mark is searched. The minimum guards against a log that has
    // become shorter, since substr throws when the start lies beyond the end.
    const std::string since = logged().substr(std::min(before, logged().size()));
    EXPECT_EQ(since.find(" L1 "), std::string::npos) << since;
    EXPECT_EQ(vyxutil_fileGetIniFileSetting(value, sizeof value, "Section", nullptr, "settings.ini"), E_FAIL);
    // At a lower trace level no error line is written, so there would be none to find.
    if (plat::traceLevel() >= plat::kTraceError) {
        EXPECT_NE(logged().find(" L1 ", std::min(before, logged().size())), std::string::npos);
    }

    char path[261];
    // The last argument tells whether the file has to exist: with 1 a missing other.ini fails,
    // with 0 its path is built anyway.
    ASSERT_EQ(vyxutil_fileGetIniFilePath(path, "settings.ini", 1), S_OK);
    EXPECT_EQ(std::string(path), file.string());
    EXPECT_EQ(vyxutil_fileGetIniFilePath(path, "other.ini", 1), E_FAIL);
    EXPECT_EQ(vyxutil_fileGetIniFilePath(path, "other.ini", 0), S_OK);

    // The setting is a library and a function with a comma between them. Blanks around both are
    // dropped, and the function name comes back in upper case while the library keeps its
    // spelling.
    ASSERT_EQ(vyxutil_filePutIniFileSetting("  QanHook.dll ,  onEvent_x1 ", "Hooks", "After", "settings.ini"), S_OK);
    char library[256], function[256];
    ASSERT_EQ(vyxutil_fileGetCallbackFromIni(library, function, "Hooks", "After", "settings.ini"), S_OK);
    EXPECT_STREQ(library, "QanHook.dll");
    EXPECT_STREQ(function, "ONEVENT_X1");
    ASSERT_EQ(vyxutil_filePutIniFileSetting("no comma", "Hooks", "Bad", "settings.ini"), S_OK);
    // Without a comma there is no function to name. The library output, which still held the
    // earlier result, is cleared.
    EXPECT_EQ(vyxutil_fileGetCallbackFromIni(library, function, "Hooks", "Bad", "settings.ini"), E_FAIL);
    EXPECT_STREQ(library, "");
    EXPECT_EQ(vyxutil_fileGetCallbackFromIni(nullptr, function, "Hooks", "After", "settings.ini"), E_FAIL);
}

TEST_F(FilePaths, ModuleFoldersAndLibraries)
{
    // Any address inside the library identifies it, so one of its own functions serves to get the
    // module handle.
    const plat::ModuleHandle util = plat::moduleOfAddress(reinterpret_cast<const void*>(&vyxutil_fileGetModulePath));
    ASSERT_TRUE(util);
    char folder[261];
    ASSERT_EQ(vyxutil_fileGetModulePath(folder, util), S_OK);
    EXPECT_EQ(std::string(folder), plat::moduleFolder() + "/");
    char path[261];
    ASSERT_EQ(vyxutil_fileBuildPathUsingModule(path, "x.ini", util), S_OK);
    EXPECT_EQ(std::string(path), plat::moduleFolder() + "/x.ini");

    EXPECT_FALSE(vyxutil_fileLoadDLL("nowhere/QanUtil.dll", {})) << "no fallback without a module";
    // The folder in the path does not exist, so the load can succeed just by trying the file name
    // beside the given module.
    const plat::ModuleHandle loaded = vyxutil_fileLoadDLL("nowhere/QanUtil.dll", util);
    ASSERT_TRUE(loaded) << "found beside the module";
    // Compares file names, not handles: what counts is that the same library was found.
    EXPECT_EQ(plat::moduleFileName(loaded), plat::moduleFileName(util));
    // Pairs with the load above; util was not loaded by this test and is not unloaded.
    plat::unloadModule(loaded);
    // Looking beside the module does not help when the library is not there either, and the result
    // is an empty handle.
    EXPECT_FALSE(vyxutil_fileLoadDLL("NoSuchLibrary", util));
}

} // namespace
