// integration/installer/tests/installer_test.cpp — the integration installer.

#include "integration/installer/acad.h"
#include "integration/installer/addinmenus.h"
#include "integration/installer/autovue.h"
#include "integration/installer/cmdline.h"
#include "integration/installer/root.h"
#include "integration/installer/ustation.h"
#include "integration/installer/tests/crudini.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using integ::RunMode;

// The targets a line names, by their program (all targets: "*").
std::vector<std::string> named(const integ::CommandLine& line)
{
    // Checked first, so a line for all targets reads as "*" whatever its single actions hold.
    if (line.allTargets)
        return {"*"};
    std::vector<std::string> out;
    // The names come out in the order of kTargets, not of the words on the line, so the expected
    // lists below must follow the table's order.
    for (std::size_t t = 0; t < integ::kTargetCount; ++t)
        if (line.actions[t] != integ::kActionNothing)
            out.push_back(integ::kTargets[t].exeName);
    return out;
}

// Each line is read on its own and checked for its mode and its targets. None of them gives a
// root, so the root must stay empty throughout.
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
        {",", RunMode::Usage, {"*"}},   // commas without a word once read a word of none
        {" ,, ", RunMode::Usage, {"*"}},
    };
    for (const Case& c : cases) {
        const integ::CommandLine line = integ::readCommandLine(c.line);
        EXPECT_EQ(line.mode, c.mode) << "\"" << c.line << "\"";
        EXPECT_EQ(named(line), c.targets) << "\"" << c.line << "\"";
        // This holds for the usage rows too: an unknown switch such as "-x" shows the usage
        // without an error text, unlike the malformed roots of the next test.
        EXPECT_TRUE(line.error.empty()) << c.line;
        EXPECT_TRUE(line.root.empty()) << c.line;
    }
}

// Options match in either case ("-U --ROOT") while the folder after them keeps its own, as
// "/srv/Fixture" must on a file system that tells cases apart. Quotes hold a folder with a space
// together and are not part of the result.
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
    // In turn: no folder after the option, the same behind an action, a quote never closed, two
    // roots, and an empty root. Each must fall back to the usage with a reason, even where "-i"
    // asks for an install, so that no run starts without the root it was meant for.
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
    // The rows spell this path in other cases as well: "/OPT/QAN/BIN/qankaddin.dll" counts as the
    // same entry, so install adds nothing and removal takes it out.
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
    // Each row passes through three steps: install into "before", install again, then remove from
    // the installed text. For "given twice" the install leaves both entries standing, and the
    // removal takes both, leaving "/a.dll".
    for (const Case& c : cases) {
        const std::string installed = integ::addInMenusWith(c.before, kEntry);
        EXPECT_EQ(installed, c.installed) << c.what;
        EXPECT_EQ(integ::addInMenusWith(installed, kEntry), installed) << c.what << ": a second install";
        EXPECT_EQ(integ::addInMenusWithout(installed, kEntry), c.removed) << c.what;
    }
    // Removing what was never installed changes nothing, for an empty list as for one with another
    // add-in.
    EXPECT_EQ(integ::addInMenusWithout("", kEntry), "");
    EXPECT_EQ(integ::addInMenusWithout("/a.dll", kEntry), "/a.dll");
}

} // namespace

namespace {

namespace fs = std::filesystem;

using installertest::crudini;

// Writes a viewer settings file whose [Tools] section comes last, so the lines passed in continue
// that section. The stream is a temporary and closes at the end of its statement, so the file is
// complete when its path is returned.
fs::path viewerSettings(const std::string& tools)
{
    const fs::path ini = qantest::freshFolder("avwin") / "avwin.ini";
    std::ofstream(ini) << "[Disable]\r\nSystemTray=0\r\n[Tools]\r\n" << tools;
    return ini;
}

// The viewer's tools around the suite's: two installs give one tool entry
// and keep the viewer's tray setting; removal moves the later tools down.
TEST(InstallerAutoVue, OneToolEntryAndTheViewersSettingsKept)
{
    constexpr const char* kDll = "/root/suite/QanAv15.dll";
    // Tools count from 0, so with Count=2 the suite's entry is expected at index 2, as TOOL2, and
    // Count becomes 3.
    const fs::path ini = viewerSettings("Count=2\r\nTOOL0=[1][Measure]\r\nTOOL0VAL1=m.dll\r\nTOOL0VAL2=Measure\r\n"
                                        "TOOL0VAL3=\r\nTOOL1=[2][Redline]\r\nTOOL1VAL1=r.dll\r\nTOOL1VAL2=Mark\r\n"
                                        "TOOL1VAL3=\r\n");
    // The second run must recognise the first one's work. Otherwise Count would reach 4, and
    // OldSystemTray would take the 1 the first run wrote in place of the viewer's own 0.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(integ::autoVueInstall(ini.string(), kDll)) << run;
        // Not const, because looking up a missing key in the map inserts an empty text. The checks
        // after a removal rely on this: "" stands for a key that is gone as well as for one left
        // empty.
        auto read = crudini(ini);
        EXPECT_EQ(read["Tools/Count"], "3") << run;
        EXPECT_EQ(read["Tools/TOOL2VAL2"], "VyxCmdFunc") << run;
        EXPECT_EQ(read["Tools/TOOL2VAL1"], kDll) << run;
        EXPECT_EQ(read["DMS/DMSDLL"], kDll) << run;
        EXPECT_EQ(read["Disable/SystemTray"], "1") << run;
        EXPECT_EQ(read["Disable/OldSystemTray"], "0") << run << ": the viewer's own setting";
    }
    ASSERT_TRUE(integ::autoVueRemove(ini.string()));
    auto read = crudini(ini);
    EXPECT_EQ(read["Tools/Count"], "2");
    EXPECT_EQ(read["Tools/TOOL1VAL2"], "Mark");
    EXPECT_EQ(read["Tools/TOOL2VAL2"], "");
    EXPECT_EQ(read["DMS/DMSDLL"], "");
    // The saved value is back in place; the install had set it to 1.
    EXPECT_EQ(read["Disable/SystemTray"], "0");

    // The suite's tool between two others: the one after it takes its index.
    const fs::path middle = viewerSettings("Count=3\r\nTOOL0=[1][A]\r\nTOOL0VAL1=a.dll\r\nTOOL0VAL2=A\r\n"
                                           "TOOL0VAL3=\r\nTOOL1=[5][Tq5]\r\nTOOL1VAL1=q.dll\r\nTOOL1VAL2=vyxcmdfunc\r\n"
                                           "TOOL1VAL3=\r\nTOOL2=[2][B]\r\nTOOL2VAL1=b.dll\r\nTOOL2VAL2=B\r\n"
                                           "TOOL2VAL3=\r\n");
    // The middle tool has another DLL than the one installed above and its function name in lower
    // case, yet it must be taken for the suite's.
    ASSERT_TRUE(integ::autoVueRemove(middle.string()));
    read = crudini(middle);
    EXPECT_EQ(read["Tools/Count"], "2");
    EXPECT_EQ(read["Tools/TOOL0VAL2"], "A");
    EXPECT_EQ(read["Tools/TOOL1"], "[2][B]");
    EXPECT_EQ(read["Tools/TOOL1VAL1"], "b.dll");
    EXPECT_EQ(read["Tools/TOOL1VAL2"], "B");
    // The last tool has moved from index 2 to 1, so its old keys must go too, or it would stand in
    // the file twice, once beyond Count.
    EXPECT_EQ(read["Tools/TOOL2"], "");
    EXPECT_EQ(read["Tools/TOOL2VAL1"], "");
}

} // namespace

namespace {

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty text.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The CAD editor's configuration file: the golden file, the old
// integrations' files gone; removal leaves the editor's own files.
TEST(InstallerMicroStation, WritesTheGoldenConfigurationAndTakesItAway)
{
    const fs::path folder = qantest::freshFolder("appl");
    // The first two are files of old integrations, which the install must delete; editor.cfg
    // stands for the editor's own and must outlive both install and removal.
    for (const char* name : {"VYXQUORL.CFG", "VYXTARROW.CFG", "editor.cfg"})
        std::ofstream(folder / name) << "old";
    // The second run meets the file the first one wrote and must end with the same bytes, neither
    // appended to nor refused.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(integ::microStationInstall(folder.string(), "/root/opt/qan/bin/")) << run;
        EXPECT_EQ(fileText(folder / "QanInteg.cfg"), fileText(QAN_INSTALLER_TEST_DATA "/QanInteg.cfg")) << run;
        EXPECT_FALSE(fs::exists(folder / "VYXQUORL.CFG"));
        EXPECT_FALSE(fs::exists(folder / "VYXTARROW.CFG"));
    }
    ASSERT_TRUE(integ::microStationRemove(folder.string()));
    EXPECT_FALSE(fs::exists(folder / "QanInteg.cfg"));
    EXPECT_TRUE(fs::exists(folder / "editor.cfg"));
    EXPECT_FALSE(integ::microStationInstall((folder / "missing").string(), "/s/")) << "no folder, no file";
}

} // namespace

namespace {

constexpr const char* kBlock = ";QANINTEG_BEGIN\n(if (< (atof (getvar \"ACADVER\")) 15)\n"
                               "   (princ (load \"QanInteg.lsp\" \"\\nError: QanInteg.lsp not loaded!\"))\n)\n"
                               ";QANINTEG_END\n\n";

// The start-up script cleaned of earlier integrations (the person's own
// lines kept), its start-up definition made a "defun-q" one, and one
// loader block however often the suite is installed.
TEST(InstallerStartScript, CleansEarlierBlocksAndKeepsOneLoaderBlock)
{
    const fs::path folder = qantest::freshFolder("acad");
    const fs::path script = folder / "Acad.lsp";
    // One sample for several rules: a line of the person's own, an old block followed by two empty
    // lines, an older loader line, and a start-up definition whose command spans two lines. Lines
    // end in CR LF here, while the checks below expect LF alone.
    std::ofstream(script) << "(setq mine 1)\r\n;QANINTEG_BEGIN\r\n(old stuff)\r\n;QANINTEG_END\r\n\r\n\r\n"
                             "(load \"vyxquorl\") ; VyxQuorl\r\n"
                             "(defun S::STARTUP ()\r\n  (command \"zoom\"\r\n    \"e\")\r\n)\r\n(setq after 2)\r\n";
    // Cleaning goes before appending: in the second run it drops the block the first run appended,
    // and the append then puts one back at the end.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(integ::cleanStartScript(script, integ::StartScript::Acad)) << run;
        ASSERT_TRUE(integ::appendLoaderBlock(script, integ::StartScript::Acad)) << run;
    }
    const std::string text = fileText(script);
    // First and last occurrence coincide when there is one block. They would also coincide with
    // none, which the check of the file's ending rules out.
    EXPECT_EQ(text.find(";QANINTEG_BEGIN"), text.rfind(";QANINTEG_BEGIN")) << text;
    EXPECT_EQ(text.find("(old stuff)"), std::string::npos) << text;
    EXPECT_EQ(text.find("vyxquorl"), std::string::npos) << text;
    EXPECT_NE(text.find("(setq mine 1)\n\n"), std::string::npos) << "runs of empty lines shrink to one: " << text;
    // The definition is followed through to its closing parenthesis, past the command's inner one,
    // and the "; Cleanup" part must come after it, not inside it.
    EXPECT_NE(text.find("(defun-q S::STARTUP ()\n  (command \"zoom\"\n    \"e\")\n)\n\n; Cleanup\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("(defun-q defun-q"), std::string::npos) << "rewritten once: " << text;
    EXPECT_EQ(text.substr(text.size() - std::string(kBlock).size()), kBlock);
    // Two cleaning runs leave two numbered backups, so the second does not overwrite the first,
    // which holds the person's original script.
    EXPECT_TRUE(fs::exists(folder / "Acad.000"));
    EXPECT_TRUE(fs::exists(folder / "Acad.001"));
    // The parentheses the CAD program reads balance.
    int depth = 0;
    // A plain count over the whole text, strings and comments included.
    for (char c : text)
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    EXPECT_EQ(depth, 0) << text;
}

TEST(InstallerStartScript, EveryBackupNameTakenLeavesTheScriptUncleaned)
{
    const fs::path folder = qantest::freshFolder("acad-full");
    const fs::path script = folder / "AcadDoc.lsp";
    std::ofstream(script) << ";QANINTEG_BEGIN\n(old)\n;QANINTEG_END\n";
    // Takes the names AcadDoc.000 to AcadDoc.099, after which the cleaning must find no free one.
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "AcadDoc.%03d", i);
        std::ofstream(folder / name) << "backup";
    }
    EXPECT_FALSE(integ::cleanStartScript(script, integ::StartScript::AcadDoc));
    // Without a backup the script must stay byte for byte as it was.
    EXPECT_EQ(fileText(script), ";QANINTEG_BEGIN\n(old)\n;QANINTEG_END\n");
    // Appending does not depend on a free backup name. The old block is still there, so the script
    // now holds two, and the cleaning further down has to remove both.
    ASSERT_TRUE(integ::appendLoaderBlock(script, integ::StartScript::AcadDoc));
    EXPECT_NE(fileText(script).find("(if (>= (atof (getvar \"ACADVER\")) 15)"), std::string::npos);

    // A gap in the middle is enough: the cleaning must find 042 although the names before and
    // after it are taken.
    fs::remove(folder / "AcadDoc.042");
    ASSERT_TRUE(integ::cleanStartScript(script, integ::StartScript::AcadDoc));
    EXPECT_EQ(fileText(script), "\n") << "both blocks gone, one empty line kept";
    // The 15 characters are the length of the marker. Finding it shows that the backup holds the
    // script as it was before cleaning.
    EXPECT_EQ(fileText(folder / "AcadDoc.042").substr(0, 15), ";QANINTEG_BEGIN");
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".clean-"), std::string::npos) << "no temporary left";
}

} // namespace

namespace {

// Whatever path the applications' settings give, the installer reaches
// only what lies under the target root.
TEST(InstallerRoot, PathsLieUnderTheRootOrAreRefused)
{
    // Made canonical because underRoot builds its answer on the canonical root; with a link in the
    // test folder's own path the comparison below would fail otherwise.
    const fs::path root = fs::canonical(qantest::freshFolder("target-root"));
    fs::create_directories(root / "apps");
    const fs::path outside = qantest::freshFolder("outside");
    // A link that lies inside the root but leads out of it. "/apps/away/file" has no "..", so only
    // following the link shows that it must be refused.
    fs::create_directory_symlink(outside, root / "apps" / "away");
    // Most of these files are never created, since a path need not exist to be placed. In
    // "apps/./x/../avwin.ini" the "x" is entered and left again. In "/apps/../../etc/passwd" the
    // first ".." undoes "apps" and the second finds nothing left to climb, so the path is refused
    // rather than cut to "etc/passwd".
    struct Case {
        const char* path;
        const char* placed;   // under the root; null: refused
    } cases[] = {
        {"/apps/acad/acad.exe", "apps/acad/acad.exe"},
        {"C:\\Program Files\\AutoCAD\\acad.exe", "Program Files/AutoCAD/acad.exe"},
        {"apps/./x/../avwin.ini", "apps/avwin.ini"},
        {"/", ""},
        {"/apps/../../etc/passwd", nullptr},
        {"..\\x", nullptr},
        {"/apps/away/file", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<fs::path> placed = integ::underRoot(root, c.path);
        // Null and "" differ: "/" gives "", the root itself, which is accepted.
        if (!c.placed) {
            EXPECT_FALSE(placed) << c.path << " -> " << placed.value_or("");
            continue;
        }
        ASSERT_TRUE(placed) << c.path;
        EXPECT_EQ(fs::path(*placed).lexically_normal(), (root / c.placed).lexically_normal()) << c.path;
    }
    EXPECT_FALSE(integ::underRoot(root / "missing", "/x")) << "a root that is not there";
}

} // namespace

namespace {

TEST(InstallerStartScript, TheLoaderScriptIsTheGoldenOneWithItsParenthesesBalanced)
{
    const fs::path folder = qantest::freshFolder("acad-loader");
    // The same folder in two spellings, the second with backslashes, one of them doubled. Both
    // must give the golden file, so the writer has to bring separators to one form.
    for (const char* suite : {"/root/opt/qan/bin/", "\\root\\\\opt\\qan\\bin\\"}) {
        ASSERT_TRUE(integ::writeLoaderScript(folder / "QanInteg.lsp", suite)) << suite;
        const std::string text = fileText(folder / "QanInteg.lsp");
        EXPECT_EQ(text, fileText(QAN_INSTALLER_TEST_DATA "/QanInteg.lsp")) << suite;
    }
    // Outside comments and strings, as the CAD program reads it.
    int depth = 0;
    // Kept outside the line loop, so a string may run on over a line's end.
    bool inString = false;
    std::istringstream lines(fileText(folder / "QanInteg.lsp"));
    for (std::string line; std::getline(lines, line);)
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (inString) {
                // A backslash takes the next character with it, so an escaped quote does not close
                // the string.
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == ';') {
                // A comment runs to the end of its line; the next line is read as code again.
                break;
            } else if (c == '"') {
                inString = true;
            } else {
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
                // Checked at each character, since ")(" would also end at 0 though it closes what
                // was never opened.
                EXPECT_GE(depth, 0) << line;
            }
        }
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(inString);
}

} // namespace
