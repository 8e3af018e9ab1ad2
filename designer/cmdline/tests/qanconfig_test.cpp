// designer/cmdline/tests/qanconfig_test.cpp — QanConfig as a script runs
// it: usage errors, a missing parameter file or library, the default log
// file in the data home's own log folder, exit codes as a shell sees them.

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's exit code as a shell sees it, with its console output.
int runConfig(const std::string& arguments, std::string* console = nullptr)
{
    const fs::path out = qantest::freshFolder() / "console.txt";
    const std::string command = std::string(QAN_CONFIG_PROGRAM) + " " + arguments + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (console)
        *console = readText(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QanConfig, UsageErrorsLogTheUsageAndFail)
{
    const fs::path log = fs::path(std::getenv("QAN_HOME")) / "log" / "QanConfig.log";
    for (const char* arguments : {"", "export Default out.ini", "EXPORT a b c d e f", "frobnicate a b c"}) {
        fs::remove(log);
        std::string console;
        EXPECT_EQ(runConfig(arguments, &console), 255) << arguments;
        EXPECT_NE(console.find("Usage:"), std::string::npos) << console;
        EXPECT_NE(console.find(log.string()), std::string::npos) << console;
        const std::string logged = readText(log);
        EXPECT_NE(logged.find("Usage:"), std::string::npos) << logged;
        EXPECT_NE(logged.find("QanConfig ended."), std::string::npos) << logged;
    }
    struct stat st {};
    ASSERT_EQ(::stat(log.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(QanConfig, AMissingParameterFileOrLibraryFailsWithItsReason)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path log = folder / "deep" / "er" / "run.log";
    struct Case {
        std::string arguments;
        const char* logged;
    } cases[] = {
        {"Import '" + (folder / "none.ini").string() + "'", "The parameter file"},
        {"analyse Nowhere '" + (folder / "none.ini").string() + "' '" + log.string() + "'", "does not exist"},
        {"export Nowhere '" + (folder / "o" / "out.ini").string() + "' 'Menu' '" + log.string() + "'",
         "cannot be found or logged in"},
    };
    for (const Case& c : cases) {
        std::string console;
        EXPECT_EQ(runConfig(c.arguments, &console), 255) << c.arguments;
        const fs::path used = c.arguments.rfind("Import", 0) == 0
                                  ? fs::path(std::getenv("QAN_HOME")) / "log" / "QanConfig.log"
                                  : log;
        EXPECT_NE(readText(used).find(c.logged), std::string::npos) << c.arguments << "\n" << readText(used);
    }
}

} // namespace
