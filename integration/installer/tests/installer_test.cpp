// integration/installer/tests/installer_test.cpp — the integration installer.

#include "integration/installer/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using integ::RunMode;

// The targets a line names, by their program (all targets: "*").
std::vector<std::string> named(const integ::CommandLine& line)
{
    if (line.allTargets)
        return {"*"};
    std::vector<std::string> out;
    for (std::size_t t = 0; t < integ::kTargetCount; ++t)
        if (line.actions[t] != integ::kActionNothing)
            out.push_back(integ::kTargets[t].exeName);
    return out;
}

TEST(InstallerCommandLine, ChoosesTheModeAndTheTargets)
{
    struct Case {
        const char* line;
        RunMode mode;
        std::vector<std::string> targets;
    } cases[] = {
        {"", RunMode::Dialog, {"*"}},
        {"   ", RunMode::Dialog, {"*"}},
        {"-i", RunMode::Install, {"*"}},
        {"/I", RunMode::Usage, {"*"}},   // only "-i" installs
        {" -I ", RunMode::Install, {"*"}},
        {"-u", RunMode::Remove, {"*"}},
        {"-u acad.exe", RunMode::Remove, {"ACAD.EXE"}},
        {"-i all", RunMode::Install, {"*"}},
        {"-i acad.exe all", RunMode::Install, {"*"}},   // the last word decides
        {"-i all acad.exe", RunMode::Install, {"ACAD.EXE"}},
        {"-i ACAD.EXE  WinWord.exe", RunMode::Install, {"ACAD.EXE", "WINWORD.EXE"}},
        {"-i acad.exe,winword.exe", RunMode::Install, {"ACAD.EXE", "WINWORD.EXE"}},
        {"-i notepad.exe", RunMode::Install, {}},   // a program that is no target: none runs
        {"-x", RunMode::Usage, {"*"}},
        {"-h", RunMode::Usage, {"*"}},
        {"-h acad.exe", RunMode::Usage, {"*"}},
    };
    for (const Case& c : cases) {
        const integ::CommandLine line = integ::readCommandLine(c.line);
        EXPECT_EQ(line.mode, c.mode) << "\"" << c.line << "\"";
        EXPECT_EQ(named(line), c.targets) << "\"" << c.line << "\"";
        EXPECT_TRUE(line.error.empty()) << c.line;
        EXPECT_TRUE(line.root.empty()) << c.line;
    }
}

TEST(InstallerCommandLine, TakesTheRootWithItsCase)
{
    struct Case {
        const char* line;
        std::string root;
        RunMode mode;
        std::vector<std::string> targets;
    } cases[] = {
        {"--root /srv/Fixture -i acad.exe", "/srv/Fixture", RunMode::Install, {"ACAD.EXE"}},
        {"-U --ROOT /srv/Fixture", "/srv/Fixture", RunMode::Remove, {"*"}},
        {"--root \"/srv/Two Words\" -i", "/srv/Two Words", RunMode::Install, {"*"}},
        {"--root /r", "/r", RunMode::Dialog, {"*"}},
        {"-i my--root.exe", "", RunMode::Install, {}},   // part of a word is no option
    };
    for (const Case& c : cases) {
        const integ::CommandLine line = integ::readCommandLine(c.line);
        EXPECT_EQ(line.root, c.root) << c.line;
        EXPECT_EQ(line.mode, c.mode) << c.line;
        EXPECT_EQ(named(line), c.targets) << c.line;
    }
    for (const char* bad : {"--root", "-i --root", "--root \"/open", "--root /a --root /b -i", "--root \"\" -i"}) {
        const integ::CommandLine line = integ::readCommandLine(bad);
        EXPECT_EQ(line.mode, RunMode::Usage) << bad;
        EXPECT_FALSE(line.error.empty()) << bad;
    }
}

} // namespace
