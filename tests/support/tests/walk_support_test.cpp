// tests/support/tests/walk_support_test.cpp — what the walks stand on when a
// program under them dies: how it ended is told at once, and a hand on a
// display whose server ended fails its waits at once, saying so, instead of
// waiting each out for windows that cannot come.

#include "platform/module.h"
#include "tests/support/childprocess.h"
#include "tests/support/screen_words.h"
#include "tests/support/textmatch.h"
#include "tests/support/this_program.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ProgramEnd, HowItEndedIsToldWithoutWaitingAndItsEndIsStillWaitedFor)
{
    struct Case {
        const char* script;
        qantest::Child::Reach reach;
        const char* how;
        int code;   // what end() gives
    } const cases[] = {
        {"sleep 0.3; exit 3", qantest::Child::Reach::Program, "exit status 3", 3},
        {"sleep 0.3; exit 3", qantest::Child::Reach::Tree, "exit status 3", 3},
        {"sleep 0.3; kill -9 $$", qantest::Child::Reach::Program, "killed by signal 9 (Killed)", -1},
        {"sleep 0.3; kill -9 $$", qantest::Child::Reach::Tree, "killed by signal 9 (Killed)", -1},
    };
    for (const Case& c : cases) {
        qantest::Child program({"/bin/sh", "-c", c.script}, qantest::environmentWith({}), c.reach);
        EXPECT_EQ(program.endedHow(), "") << c.script << ": while it runs";
        std::string how;
        EXPECT_TRUE(qantest::waitUntil([&] { return !(how = program.endedHow()).empty(); }, 30s)) << c.script;
        EXPECT_EQ(how, c.how) << c.script;
        EXPECT_EQ(program.endedHow(), c.how) << c.script << ": asked again";
        EXPECT_EQ(program.endWithin(10, SIGKILL), c.code) << c.script;
    }
}

// The state letter of /proc/<pid>/stat; 0 when no process has the id.
char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name = text.rfind(')');
    return name == std::string::npos || name + 2 >= text.size() ? 0 : text[name + 2];
}

// A tree's program that ended keeps its id (unreaped) until the test lets
// the tree go, so that ending the tree's group cannot reach another test's
// program handed the same id; what the program left that ends meanwhile is
// reaped at once.
TEST(ProgramEnd, ATreeHoldsItsEndedProgramsIdUntilItGoesAndReapsWhatTheProgramLeft)
{
    pid_t programId = 0, leftId = 0;
    {
        qantest::Child program({"/bin/sh", "-c", "sleep 0.5 & echo left $!; exit 4"}, qantest::environmentWith({}),
                               qantest::Child::Reach::Tree);
        programId = program.pid();
        leftId = static_cast<pid_t>(std::stol(program.waitFor("left ([0-9]+)")));
        EXPECT_EQ(program.endWithin(30, SIGKILL), 4);
        EXPECT_TRUE(qantest::waitUntil([&] { return processState(leftId) == 0; }, 30s))
            << "what the program left was not reaped once it ended";
        EXPECT_EQ(processState(programId), 'Z') << "the ended program's id is free while its tree is held";
    }
    EXPECT_EQ(processState(programId), 0) << "the tree went, its program with it";
}

// A program that cannot be started says so, and why, in its output: a peer
// process that wrote nothing left its test nothing to go on.
TEST(ProgramEnd, AProgramThatCannotStartSaysWhyInItsOutput)
{
    const std::string missing = (qantest::freshFolder("no-program") / "not-there").string();
    for (const auto reach : {qantest::Child::Reach::Program, qantest::Child::Reach::Tree}) {
        qantest::Child program({missing, "--an-argument"}, qantest::environmentWith({}), reach);
        EXPECT_EQ(program.endWithin(30, SIGKILL), 127);
        EXPECT_EQ(program.output(), "cannot start " + missing + ": No such file or directory\n");
    }
}

// A program that does not end when told to is killed once the guard has
// passed, and its output says so: a test's tear-down never waits for ever.
TEST(ProgramEnd, AProgramThatOutlivesItsSignalIsKilledAfterTheGuardAndSaysSo)
{
    for (const auto reach : {qantest::Child::Reach::Program, qantest::Child::Reach::Tree}) {
        qantest::Child program({"/bin/sh", "-c", "trap '' TERM INT; echo ready; while :; do sleep 0.1; done"},
                               qantest::environmentWith({}), reach);
        ASSERT_EQ(program.waitFor("ready"), "ready");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(program.end(SIGTERM, 1), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "killed once the guard passed";
        EXPECT_NE(program.output().find("had not ended 1 s after signal 15"), std::string::npos) << program.output();
    }
}

// The X server this program started (the one display it has).
pid_t serverOfThisProgram()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        long parent = 0;
        if (stat >> pid >> name >> state >> parent && name == "(Xvfb)" && parent == ::getpid())
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

TEST(LostDisplay, TheHandsWaitsFailAtOnceSayingTheDisplayEndedAndHow)
{
    qantest::VirtualScreen screen;
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const qantest::Hand hand{screen, "lost-display", [] { return std::string("\n(the walk's programs said nothing)"); }};
    EXPECT_EQ(screen.lost(), "");
    const pid_t server = serverOfThisProgram();
    ASSERT_GT(server, 0);
    // As a machine short of memory kills it.
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(qantest::waitUntil([&] { return !screen.lost().empty(); }, 30s));
    EXPECT_NE(screen.lost().find("(Xvfb) ended: killed by signal 9"), std::string::npos) << screen.lost();

    const auto started = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(hand.shown("Desktop"), "killed by signal 9");
    // No window shows on a display that ended, which is no window gone.
    bool gone = true;
    EXPECT_NONFATAL_FAILURE(gone = hand.gone("Desktop"), "killed by signal 9");
    EXPECT_FALSE(gone);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the waits ran to their end";
}

// A click in a window is taken in by the window's program before the hand
// goes on: a program held up (as a loaded machine holds one) keeps the hand
// waiting, rather than the walk's next step running before the click was
// seen. The stand-in file manager is a Qt program of its own; the right
// button starts no drag in it.
TEST(Hand, AClickIsTakenInByTheWindowsProgramBeforeTheHandGoesOn)
{
    qantest::VirtualScreen screen;
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    qantest::Child source({plat::moduleFolder() + "/qan_drag_source", "100", "100", "/tmp"},
                          qantest::environmentWith({{"DISPLAY", screen.name()}, {"QT_QPA_PLATFORM", "xcb"}}));
    ASSERT_NE(source.waitFor("ready [0-9]+ [0-9]+ [0-9]+ [0-9]+\n", 60), "") << source.output();
    const qantest::Hand hand{screen, "taken-in", [&] { return source.output(); }};
    ASSERT_GT(hand.shown("Files to drag")[2], 0);

    source.signal(SIGSTOP);
    auto clicked = std::async(std::launch::async, [&] { return hand.clickIn("Files to drag", 40, 20, 3); });
    EXPECT_EQ(clicked.wait_for(2s), std::future_status::timeout) << "the hand went on before the program took the click";
    source.signal(SIGCONT);
    ASSERT_EQ(clicked.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(clicked.get());

    // A window that is gone answers no more, and is not waited for.
    const std::string id = screen.shownId("Files to drag");
    ASSERT_NE(id, "");
    EXPECT_TRUE(screen.caughtUp(id, 10s));
    source.end(SIGKILL);
    const auto started = std::chrono::steady_clock::now();
    screen.caughtUp(id, 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The characters that the key presses xev saw gave, in order (xev tells
// each press's event, then the text it looks up).
std::string typedIn(const std::string& said)
{
    std::string typed;
    for (std::size_t at = said.find("KeyPress event"); at != std::string::npos;
         at = said.find("KeyPress event", at + 1)) {
        const std::size_t lookup = said.find("XLookupString gives 1 bytes: (", at);
        const std::size_t next = said.find("KeyPress event", at + 1);
        if (lookup == std::string::npos || lookup > next)
            continue;
        const std::size_t quote = said.find(") \"", lookup);
        if (quote != std::string::npos && quote + 3 < said.size())
            typed += said[quote + 3];
    }
    return typed;
}

// What the hand types reaches the window as the characters given, those a
// key gives only with Shift among them: a walk typed "tmp-dir" for a file
// under "tmp_dir", and the file dialog found no such path. xev, which comes
// with xwininfo, stands for the window and tells what each key press gave.
TEST(Hand, TypesEachCharacterAsGivenThoseOfAKeysShiftedLevelToo)
{
    qantest::VirtualScreen screen;
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    qantest::Child xev({"/usr/bin/stdbuf", "-oL", "xev", "-name", "typed", "-event", "keyboard"},
                       qantest::environmentWith({{"DISPLAY", screen.name()}}));
    const qantest::Hand hand{screen, "typed", [&] { return xev.output(); }};
    ASSERT_TRUE(hand.clickIn("typed", 30, 30));   // the pointer over it: the keys go there
    const std::string text = "/tmp/work_12/Plan:2~x+y.txt";
    hand.type(text);
    EXPECT_TRUE(qantest::waitUntil([&] { return typedIn(xev.output()).size() >= text.size(); }, 30s));
    EXPECT_EQ(typedIn(xev.output()), text) << xev.output();
}

// The keys go to the window that has the keyboard, or, where no window has
// it (its focus on the screen's root, where it goes when the window that had
// it closes), to the window under the pointer: a walk waits for that before
// it types after a click into a program whose windows answer no ping. Two
// xev windows stand for the programs' windows.
TEST(Screen, TheKeysGoToTheWindowWithTheKeyboardOrWithNoneToTheOneUnderThePointer)
{
    qantest::VirtualScreen screen;
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    qantest::Child left({"/usr/bin/xev", "-name", "left", "-geometry", "200x200+0+0", "-event", "keyboard"},
                        qantest::environmentWith({{"DISPLAY", screen.name()}}));
    qantest::Child right({"/usr/bin/xev", "-name", "right", "-geometry", "200x200+400+0", "-event", "keyboard"},
                         qantest::environmentWith({{"DISPLAY", screen.name()}}));
    ASSERT_TRUE(qantest::waitUntil([&] { return screen.shows("left") && screen.shows("right"); }, 30s));
    const std::string leftId = screen.shownId("left"), rightId = screen.shownId("right");
    const std::string info = qantest::commandOutput("xwininfo -display " + screen.name() + " -root");
    const std::size_t at = info.find("Window id: ");
    ASSERT_NE(at, std::string::npos) << info;
    const std::string root = info.substr(at + 11, info.find(' ', at + 11) - at - 11);
    struct Case {
        bool leftHasIt;   // the left window given the keyboard, else the root
        int pointerX;     // the pointer over the left window (100) or the right one (500)
        bool toLeft, toRight;
    } const cases[] = {
        {true, 500, true, false},
        {false, 500, false, true},
        {false, 100, true, false},
    };
    for (const Case& c : cases) {
        qantest::commandOutput("DISPLAY=" + screen.name() + " xdotool mousemove " + std::to_string(c.pointerX) +
                               " 100 windowfocus " + (c.leftHasIt ? leftId : root) + " 2>&1");
        EXPECT_TRUE(qantest::waitUntil(
            [&] { return screen.takesTheKeys(leftId) == c.toLeft && screen.takesTheKeys(rightId) == c.toRight; }, 10s))
            << (c.leftHasIt ? "the left window" : "none") << " has the keyboard, the pointer at " << c.pointerX;
    }
}

// A failure names the windows the person sees: one its program hid (a form
// closed, kept for its next showing) is still in the display's listing but
// not among those shown.
TEST(Screen, TheWindowsShownLeaveOutOneItsProgramHid)
{
    qantest::VirtualScreen screen;
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    qantest::Child xev({"/usr/bin/xev", "-name", "kept", "-event", "structure"},
                       qantest::environmentWith({{"DISPLAY", screen.name()}}));
    ASSERT_TRUE(qantest::waitUntil([&] { return screen.shows("kept"); }, 30s)) << xev.output();
    EXPECT_NE(screen.shownWindows().find("\"kept\""), std::string::npos) << screen.shownWindows();
    qantest::commandOutput("DISPLAY=" + screen.name() + " xdotool windowunmap " + screen.shownId("kept"));
    ASSERT_TRUE(qantest::waitUntil([&] { return !screen.shows("kept"); }, 30s));
    EXPECT_NE(screen.windows().find("\"kept\""), std::string::npos) << screen.windows();
    EXPECT_EQ(screen.shownWindows().find("\"kept\""), std::string::npos) << screen.shownWindows();
}

// A program a test program left running, with the program's run mark in
// its environment, ends with the test program: it is found by its mark and
// signalled through a descriptor held from before its mark was read.
// A walk clicks where a word was read: read at either enlargement, a word
// lies at the same place of the picture, give or take a pixel.
TEST(ScreenWords, AWordReadAtEitherEnlargementLiesWhereItWasDrawn)
{
    const std::string picture = (qantest::freshFolder("screen-words") / "buttons.png").string();
    // Dark words on the grey of a toolbar, well inside a larger picture.
    qantest::commandOutput("convert -size 400x60 xc:'#efefef' -fill black -font DejaVu-Sans -pointsize 12 "
                           "-annotate +40+36 'New    Copy    Modify    View    Close' '" + picture + "'");
    const qantest::Box part{20, 10, 360, 44};
    const auto first = qantest::wordsIn(picture, part, 45);
    const auto second = qantest::wordsIn(picture, part, 45, false, qantest::kSecondEnlargement);
    for (const char* word : {"New", "Copy", "Modify", "View", "Close"}) {
        const qantest::Word* a = qantest::wordStarting(first, word);
        const qantest::Word* b = qantest::wordStarting(second, word);
        ASSERT_TRUE(a && b) << word << ": read" << qantest::listed(first) << " and" << qantest::listed(second);
        EXPECT_TRUE(a->box.inside(part) && b->box.inside(part)) << word;
        EXPECT_LE(std::abs(a->box.x - b->box.x) + std::abs(a->box.y - b->box.y), 2) << word;
        EXPECT_LE(std::abs(a->box.right() - b->box.right()) + std::abs(a->box.bottom() - b->box.bottom()), 2) << word;
    }
    // Found at the first, the second is not read; found at neither, the
    // first reading is what is given back.
    EXPECT_EQ(qantest::listed(qantest::wordsStartingEach(picture, part, {"View"}, 45)), qantest::listed(first));
    EXPECT_EQ(qantest::listed(qantest::wordsStartingEach(picture, part, {"Viet"}, 45)), qantest::listed(first));
}

// Whether a process runs with `mark` in its command line (its id may have
// been given to another since).
bool runsWith(const std::string& pid, const std::string& mark)
{
    std::ifstream in("/proc/" + pid + "/cmdline");
    const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return line.find(mark) != std::string::npos;
}

TEST(RunEnd, AProgramLeftRunningWithTheRunsMarkEndsWithTheTestProgram)
{
    qantest::Child program({qantest::thisProgram(), "--gtest_filter=RunEnd.DISABLED_LeavesAProgramRunning",
                            "--gtest_also_run_disabled_tests"},
                           qantest::environmentWith({}));
    EXPECT_EQ(program.endWithin(60, SIGKILL), 0) << program.output();
    const auto m = qantest::searchPattern(program.output(), "left ([0-9]+)\n");
    ASSERT_FALSE(m.empty()) << program.output();
    EXPECT_TRUE(qantest::waitUntil([&] { return !runsWith(m[1], "297.25"); }, 30s)) << "the program left behind runs on";
}

// Run by the case above only: a shell's background program, left running.
TEST(RunEnd, DISABLED_LeavesAProgramRunning)
{
    std::fflush(stdout);
    EXPECT_EQ(std::system("sleep 297.25 > /dev/null 2>&1 & echo \"left $!\""), 0);
}

// An interrupted ctest (Ctrl-C at its terminal, or SIGTERM to its process
// group) ends the test program with the signal, before any tear-down: the
// tree a walk started (make run's suite) still ends with it, as the guardian
// that ends it took the signal too and outlived the test.
TEST(RunEnd, ATreeEndsWithATestProgramInterruptedWithItsProcessGroup)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        qantest::Child test({qantest::thisProgram(), "--gtest_filter=RunEnd.DISABLED_StartsATreeAndWaits",
                             "--gtest_also_run_disabled_tests"},
                            qantest::environmentWith({}), qantest::Child::Reach::Tree);
        const std::string left = test.waitFor("tree left ([0-9]+)\n");
        ASSERT_FALSE(left.empty()) << test.output();
        ASSERT_EQ(::kill(-test.pid(), signal), 0) << "the test program's group, as a terminal's Ctrl-C reaches it";
        EXPECT_EQ(test.endWithin(60, SIGKILL), -1) << ::strsignal(signal) << ": " << test.output();
        EXPECT_TRUE(qantest::waitUntil([&] { return !runsWith(left, "297.5"); }, 30s))
            << ::strsignal(signal) << ": the tree of the interrupted test program runs on";
    }
}

// Run by the case above only: a tree started, then a wait for the signal.
TEST(RunEnd, DISABLED_StartsATreeAndWaits)
{
    qantest::Child tree({"/bin/sh", "-c", "sleep 297.5 & echo left $!; wait"}, qantest::environmentWith({}),
                        qantest::Child::Reach::Tree);
    std::printf("tree left %s\n", tree.waitFor("left ([0-9]+)").c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(300s);
}

// A time-out ends a test entry and every process below it with SIGKILL at
// once, where scripts/with-postgres.sh runs no trap: the cluster it made
// for the entry still goes, its server and its folder, and an entry that
// ends by itself leaves nothing either.
TEST(RunEnd, APostgresClusterGoesWithItsScriptEvenKilled)
{
    for (const bool killed : {true, false}) {
        qantest::Child run({QAN_WITH_POSTGRES, "/bin/sh", "-c",
                            "echo \"cluster $$ $QAN_TEST_HOLDFAST_DATABASE\"; exec sleep " + std::string(killed ? "600" : "1")},
                           qantest::environmentWith({}));
        const auto m = qantest::searchPattern(run.waitFor("cluster [0-9]+ host=[^ ]+ .*\n", 120),
                                              "cluster ([0-9]+) host=([^ ]+) ");
        ASSERT_FALSE(m.empty()) << run.output();
        const std::filesystem::path folder = m[2];
        std::ifstream pidFile(folder / "data" / "postmaster.pid");
        std::string server;
        ASSERT_TRUE(std::getline(pidFile, server)) << "no server of the cluster in " << folder;
        if (killed) {
            ASSERT_EQ(::kill(std::stoi(m[1]), SIGKILL), 0);   // the command, then the script, as ctest ends a tree
            ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
        }
        EXPECT_EQ(run.endWithin(60, SIGKILL), killed ? -1 : 0) << run.output();
        EXPECT_TRUE(qantest::waitUntil([&] { return ::kill(std::stoi(server), 0) != 0 && !std::filesystem::exists(folder); }, 30s))
            << (killed ? "killed" : "ended") << ": the cluster's server " << server << " or its folder " << folder
            << " outlived the script";
    }
}

// A run of this program as a ctest entry, its pictures' folder not handed
// down (as ctest starts it).
std::unique_ptr<qantest::Child> entryRun(const std::string& entry)
{
    return std::make_unique<qantest::Child>(
        std::vector<std::string>{qantest::thisProgram(), "--gtest_filter=Screenshots.DISABLED_SaysItsFolderAndWaits",
                                 "--gtest_also_run_disabled_tests"},
        qantest::environmentWith({{"QAN_TEST_ENTRY", entry}, {"QAN_SCREENSHOT_FOLDER", ""}}));
}

// Each ctest entry takes and reads its pictures in a folder of its own,
// emptied when it starts, so that no step reads another entry's picture of
// the same name or one of an earlier run; a second run of the same entry at
// the same time takes a folder beside it and leaves the first one's alone.
TEST(Screenshots, EachEntryTakesAFolderOfItsOwnEmptiedWhenItStarts)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(qantest::screenshotFolder()).parent_path();
    const std::string entry = "tests_support_tests.FolderCheck" + std::to_string(::getpid());
    auto first = entryRun(entry);
    const std::string held = first->waitFor("folder (.+)\n");
    EXPECT_EQ(held, (root / entry).string()) << first->output();
    std::ofstream(fs::path(held) / "left.png") << "a picture";
    ASSERT_TRUE(fs::exists(fs::path(held) / "left.png")) << held;
    auto second = entryRun(entry);
    const std::string beside = second->waitFor("folder (.+)\n");
    EXPECT_EQ(beside, (root / (entry + "." + std::to_string(second->pid()))).string()) << second->output();
    EXPECT_TRUE(fs::exists(fs::path(held) / "left.png")) << "the second run emptied the first one's folder";
    first->end(SIGTERM);
    second->end(SIGTERM);
    auto again = entryRun(entry);
    EXPECT_EQ(again->waitFor("folder (.+)\n"), held) << again->output();
    EXPECT_FALSE(fs::exists(fs::path(held) / "left.png")) << "a picture of the earlier run is left";
    again->end(SIGTERM);
    for (const fs::path& made : {fs::path(held), fs::path(beside), root / (entry + ".lock")})
        fs::remove_all(made);
}

// Run by the case above only: the folder said, then a wait for the end.
TEST(Screenshots, DISABLED_SaysItsFolderAndWaits)
{
    std::printf("folder %s\n", qantest::screenshotFolder());
    std::fflush(stdout);
    std::this_thread::sleep_for(300s);
}

// The leak check runs at the end of a test program's main, before the
// exit's handlers: memory the program lost still fails its run, though
// every case passed.
TEST(LeakCheck, MemoryTheProgramLostFailsItsRunAfterItsCasesPassed)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool kChecked = true;
#else
    constexpr bool kChecked = false;
#endif
#else
    constexpr bool kChecked = false;
#endif
    if (!kChecked)
        GTEST_SKIP() << "built without the address sanitizer";
    qantest::Child program({qantest::thisProgram(), "--gtest_filter=LeakCheck.DISABLED_LosesMemory",
                            "--gtest_also_run_disabled_tests"},
                           qantest::environmentWith({{"ASAN_OPTIONS", "detect_leaks=1"}}));
    const int code = program.endWithin(60, SIGKILL);
    EXPECT_NE(code, 0) << program.output();
    EXPECT_NE(program.output().find("[  PASSED  ] 1 test"), std::string::npos) << program.output();
    EXPECT_NE(program.output().find("LeakSanitizer: detected memory leaks"), std::string::npos) << program.output();
    EXPECT_NE(program.output().find("DISABLED_LosesMemory"), std::string::npos) << "the leak's stack names its case";
}

// Run by the case above only.
TEST(LeakCheck, DISABLED_LosesMemory)
{
    static volatile char* lost = nullptr;
    lost = new char[4096];
    lost = nullptr;
    EXPECT_EQ(lost, nullptr);
}

} // namespace
