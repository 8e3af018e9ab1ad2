// Every test program runs with its own data home, a temporary folder set as
// QAN_HOME before any test starts and removed when the program ends, and with
// the headless window view (QAN_UI=headless), and hashes new passwords at the
// least cost (QAN_PASSWORD_HASH_COST=minimal) unless the run sets it. Its
// temporary folder (TMPDIR) lies in the data home, for it and every program
// it starts. Windows drawn by Qt's offscreen platform are drawn on a screen of
// 1280×1024, the least a person has, as on the tests' virtual display.

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qantest {
namespace {

std::filesystem::path& home()
{
    static std::filesystem::path path;
    return path;
}

class DataHomeEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (std::getenv("QAN_KEEP_HOME") == nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(home(), ignored);
        }
    }
};

} // namespace

const std::filesystem::path& dataHome() { return home(); }

} // namespace qantest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (as the build does for ctest) runs none of them.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::string pattern = (std::filesystem::temp_directory_path() / "qanhome.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    qantest::home() = pattern;
    setenv("QAN_HOME", pattern.c_str(), 1);
    // Each test program, and every program it starts, has a temporary folder
    // of its own: the entries of one program run at once, and the services
    // they start name their working folders by service and library alone.
    const std::string temp = pattern + "/tmp";
    if (mkdir(temp.c_str(), 0700) != 0) {
        perror("mkdir");
        return 2;
    }
    setenv("TMPDIR", temp.c_str(), 1);
    // Dialogs are answered by the tests' scripts, never by a person.
    setenv("QAN_UI", "headless", 1);
    // Throw-away users' passwords are hashed at the least cost, unless the
    // run asks for another (the hashing itself is tested at both costs).
    setenv("QAN_PASSWORD_HASH_COST", "minimal", 0);
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && std::string(platform) == "offscreen") {
        const std::string screens = pattern + "/offscreen-screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024, )"
                                  R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }
    ::testing::AddGlobalTestEnvironment(new qantest::DataHomeEnvironment);
    return RUN_ALL_TESTS();
}
