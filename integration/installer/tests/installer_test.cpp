// integration/installer/tests/installer_test.cpp — the integration installer.

#include "integration/installer/addinmenus.h"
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

namespace {

// The groupware client's menu add-ins: the suite's entry goes in after the
// others and comes out with its one comma, the others as they were.
TEST(InstallerAddInMenus, TheSuitesEntryGoesInAndOutLeavingTheOthers)
{
    constexpr const char* kEntry = "/opt/qan/bin/QanKAddIn.dll";
    struct Case {
        const char* what;
        const char* before;
        const char* installed;
        const char* removed;
    } cases[] = {
        {"none before", "", kEntry, ""},
        {"another add-in", "/opt/Other/Menu.dll", "/opt/Other/Menu.dll,/opt/qan/bin/QanKAddIn.dll",
         "/opt/Other/Menu.dll"},
        {"already at the start", "/OPT/QAN/BIN/qankaddin.dll,/opt/Other/Menu.dll",
         "/OPT/QAN/BIN/qankaddin.dll,/opt/Other/Menu.dll", "/opt/Other/Menu.dll"},
        {"between two others", "/a.dll,/opt/qan/bin/QanKAddIn.dll,/b.dll", "/a.dll,/opt/qan/bin/QanKAddIn.dll,/b.dll",
         "/a.dll,/b.dll"},
        {"given twice", "/opt/qan/bin/QanKAddIn.dll,/a.dll,/opt/qan/bin/QanKAddIn.dll",
         "/opt/qan/bin/QanKAddIn.dll,/a.dll,/opt/qan/bin/QanKAddIn.dll", "/a.dll"},
    };
    for (const Case& c : cases) {
        const std::string installed = integ::addInMenusWith(c.before, kEntry);
        EXPECT_EQ(installed, c.installed) << c.what;
        EXPECT_EQ(integ::addInMenusWith(installed, kEntry), installed) << c.what << ": a second install";
        EXPECT_EQ(integ::addInMenusWithout(installed, kEntry), c.removed) << c.what;
    }
    EXPECT_EQ(integ::addInMenusWithout("", kEntry), "");
    EXPECT_EQ(integ::addInMenusWithout("/a.dll", kEntry), "/a.dll");
}

} // namespace
