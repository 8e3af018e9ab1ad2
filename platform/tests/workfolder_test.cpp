// platform/tests/workfolder_test.cpp — working folders named after their
// maker, and the removal of those whose maker no longer runs.
#include "platform/workfolder.h"

#include "platform/process.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Field 22 of the process's stat line: its start time.
std::string startTimeOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return field;
}

TEST(WorkingFolders, OnlyThoseOfProcessesThatNoLongerRunAreRemoved)
{
    const fs::path root = qantest::freshFolder() / "daveruva" / "tmp";
    const fs::path outside = qantest::freshFolder();
    std::ofstream(outside / "kept.txt") << "not in the root";

    std::string ours;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &ours), 0u);
    std::string second;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &second), 0u);
    EXPECT_NE(ours, second);
    EXPECT_EQ(ours.back(), '/');
    EXPECT_EQ(fs::path(ours).parent_path().parent_path(), root);

    plat::Process child;
    ASSERT_EQ(child.start({"sleep", "30"}), 0u);
    const std::string ended = std::to_string(child.id()) + "-" + startTimeOf(child.id());
    child.terminate(1);
    ASSERT_TRUE(child.wait(5000));
    const std::string self = std::to_string(::getpid()) + "-";

    struct Case {
        const char* what;
        std::string name;
        enum { kFolder, kFile, kLink } kind;
        bool removed;
    } cases[] = {
        {"of a process that ended, with files", ended + "-0", Case::kFolder, true},
        {"of this id, started at another time", self + "1-a", Case::kFolder, true},
        {"named otherwise", "1a2b3c", Case::kFolder, false},
        {"two fields only", "12-34", Case::kFolder, false},
        {"a file, not a folder", ended + "-1", Case::kFile, false},
        {"a link to a folder elsewhere", ended + "-2", Case::kLink, false},
    };
    for (const Case& c : cases) {
        const fs::path path = root / c.name;
        if (c.kind == Case::kFolder) {
            fs::create_directories(path / "inner");
            std::ofstream(path / "inner" / "upload.bin") << "user's file";
        } else if (c.kind == Case::kFile) {
            std::ofstream(path) << "a file";
        } else {
            fs::create_directory_symlink(outside, path);
        }
    }
    EXPECT_EQ(plat::removeAbandonedWorkingFolders(root.string()), 2u);
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(root / c.name)), c.removed) << c.what;
    EXPECT_TRUE(fs::is_directory(ours)) << "this process's own";
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_TRUE(fs::exists(outside / "kept.txt")) << "nothing outside the root";
}

} // namespace
