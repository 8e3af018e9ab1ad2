/*
 * Tests the trace log by writing through QanTraceLog and the plat trace functions, then reading
 * the files back from a fresh data home. The fixture points QAN_HOME at that folder, and the tests
 * steer level and rotation through environment variables. Its readers check the form of each line
 * and cut it down to "level:text" for comparison. The tests cover line format, level changes, file
 * names, failures, rotation, and several threads and processes writing to one log.
 */
#include "platform/tracelog.h"

#include "platform/module.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test traces into its own data home at a level of its choosing.
class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        savedHome_ = std::getenv("QAN_HOME");
        home_ = qantest::freshFolder();
        setenv("QAN_HOME", home_.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("QAN_HOME", savedHome_.c_str(), 1);
        // Cleared rather than restored, so the next test starts with no level set. Tests that set
        // none rely on the default, which writes level 1 only.
        unsetenv("QAN_TRACE_LEVEL");
    }

    // The lines of the log (suffix ".1" and on: of a log moved aside).
    std::vector<std::string> lines(const char* name, const char* suffix = "") const
    {
        // A file that does not exist reads as no lines rather than an error. The rotation test
        // depends on this when the current log has just been moved.
        std::ifstream in(home_ / "logs" / (std::string(name) + ".log" + suffix));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // The text of each line, after the fixed fields.
    std::vector<std::string> texts(const char* name, const char* suffix = "") const
    {
        // The two groups capture the level and the message, so a line ending in "L2 careful" is
        // returned as "2:careful". The time, process and thread are checked for form only.
        const std::string form = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} pid \d+ tid \d+ \S+ L(-?\d) (.*))";
        std::vector<std::string> out;
        for (const auto& line : lines(name, suffix)) {
            const auto m = qantest::matchPattern(line, form);
            EXPECT_FALSE(m.empty()) << line;
            // A match has three parts, the whole line and the two groups. A line of another form
            // is kept in full, so later comparisons show it too.
            out.push_back(m.size() == 3 ? m[1] + ":" + m[2] : line);
        }
        return out;
    }

    std::string savedHome_;
    fs::path home_;
};

TEST_F(TraceLogTest, WritesTheLineFormsUpToTheLevelInForce)
{
    setenv("QAN_TRACE_LEVEL", "5", 1);
    QanTraceLog log("QanTraceLog");
    // The macro logs its own line number, which the next statement works out as __LINE__ - 1.
    // Nothing may come between the two, not even a comment.
    QAN_TRACE_ERROR(log, "Invalid arguments");
    const int errorLine = __LINE__ - 1;
    plat::traceWarning(log, "careful");
    {
        // The scope logs on entry and again when the block closes, so the braces decide where
        // "exiting" falls among the expected lines.
        plat::TraceScope scope(log, "CVyxConfigIni::Read");
        plat::tracef(log, plat::kTraceDetail, "Return: %d", -3);
    }
    plat::traceData(log, "value not written at level 5");
    // Line breaks in a message are written as the visible characters \r and \n, so that one
    // message stays one line of the file.
    log.logMessage("two\r\nlines", plat::kTraceDetail);

    const std::vector<std::string> expected = {
        "1:tracelog_test.cpp(" + std::to_string(errorLine) + ") - Invalid arguments",
        "2:careful",
        "4:CVyxConfigIni::Read - entered",
        "5:Return: -3",
        "4:CVyxConfigIni::Read - exiting",
        "5:two\\r\\nlines",
    };
    EXPECT_EQ(texts("QanTraceLog"), expected);
    // texts() drops the process and thread, so they are compared here on the raw line.
    const std::string first = lines("QanTraceLog").front();
    EXPECT_NE(first.find(" pid " + std::to_string(getpid()) + " tid " + std::to_string(gettid()) + " "),
              std::string::npos)
        << first;
}

// A line names the process and thread that wrote it: another thread, and a
// child forked by a thread that traced before, name their own.
TEST_F(TraceLogTest, EachLineNamesTheProcessAndThreadThatWroteIt)
{
    QanTraceLog log("writers");
    log.logMessage("parent", plat::kTraceError);
    long threadId = 0;
    std::thread([&] {
        // Read by the main thread only after join, which makes the write visible to it.
        threadId = gettid();
        log.logMessage("thread", plat::kTraceError);
    }).join();
    // The parent has already traced by now, so an id remembered from before the fork would show up
    // in the child's line.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        log.logMessage("child", plat::kTraceError);
        // _exit ends the child without running the test framework's cleanup or flushing output
        // buffers copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    log.logMessage("parent again", plat::kTraceError);

    auto ids = [](long pid, long tid) { return " pid " + std::to_string(pid) + " tid " + std::to_string(tid) + " "; };
    const std::map<std::string, std::string> expected = {
        {"parent", ids(getpid(), gettid())},
        {"thread", ids(getpid(), threadId)},
        {"child", ids(child, child)},
        {"parent again", ids(getpid(), gettid())},
    };
    const auto written = lines("writers");
    ASSERT_EQ(written.size(), expected.size());
    for (const std::string& line : written) {
        // The marker " L1 " is four characters long; what follows it is the message, used as the
        // key to the expected ids.
        const std::string text = line.substr(line.find(" L1 ") + 4);
        ASSERT_TRUE(expected.contains(text)) << line;
        EXPECT_NE(line.find(expected.at(text)), std::string::npos) << line;
    }
}

TEST_F(TraceLogTest, LevelSettingAndSwitchDecideWhatIsWritten)
{
    // Values above 6 are cut to 6. Text that is not wholly a number, such as "3x", gives the
    // default 1 and not its leading digit.
    struct Case {
        const char* setting;   // null: unset
        int highestWritten;
    } cases[] = {{nullptr, 1}, {"0", 0}, {"1", 1}, {"4", 4}, {"6", 6}, {"9", 6}, {"x", 1}, {"3x", 1}, {"", 1}};
    int n = 0;
    for (const auto& c : cases) {
        c.setting ? setenv("QAN_TRACE_LEVEL", c.setting, 1) : unsetenv("QAN_TRACE_LEVEL");
        // A log for each case keeps its lines apart from those of the cases before.
        const std::string name = "level" + std::to_string(n++);
        QanTraceLog log(name.c_str());
        // One message goes out at each level from 1 to 6, so the number of lines equals the
        // highest level let through: four lines for "4", none for "0".
        for (int level = 1; level <= 6; ++level)
            log.logMessage("t", level);
        const auto written = texts(name.c_str());
        ASSERT_EQ(written.size(), static_cast<std::size_t>(c.highestWritten)) << (c.setting ? c.setting : "unset");
        EXPECT_EQ(plat::traceLevel(), c.highestWritten);
    }

    setenv("QAN_TRACE_LEVEL", "6", 1);
    QanTraceLog log("switch");
    // The switch belongs to the log and overrides the level: with the environment at 6, even level
    // 1 is held back until it is turned on again.
    log.setTracing(false);
    log.logMessage("off", 1);
    EXPECT_FALSE(log.isLogging(1));
    log.setTracing(true);
    log.logMessage("on", 1);
    EXPECT_EQ(texts("switch"), std::vector<std::string>{"1:on"});
}

// The level is looked up far more often than the environment changes, so
// what was found is kept; every way the environment can change under it must
// still show at the next check.
TEST_F(TraceLogTest, TheLevelFollowsEveryChangeOfTheEnvironment)
{
    // The environment keeps a pointer to this array, not a copy, so it must be static and
    // writable.
    static char ownText[] = "QAN_TRACE_LEVEL=3";   // putenv makes the caller's text the setting itself
    constexpr int kManyVariables = 300;
    const auto set = [](const char* value) { setenv("QAN_TRACE_LEVEL", value, 1); };
    // The steps build on one another: each level expected depends on the environment the earlier
    // steps left, so their order matters.
    struct Step {
        const char* what;
        std::function<void()> change;
        int level;
    } steps[] = {
        {"unset", [] { unsetenv("QAN_TRACE_LEVEL"); }, 1},
        {"a variable set before it", [] { setenv("QAN_TRACE_TEST_BEFORE", "b", 1); }, 1},
        {"set", [&] { set("5"); }, 5},
        {"set again", [&] { set("6"); }, 6},
        {"set back to an earlier value", [&] { set("5"); }, 5},
        {"a variable set after it", [] { setenv("QAN_TRACE_TEST_AFTER", "a", 1); }, 5},
        {"the variable before it unset", [] { unsetenv("QAN_TRACE_TEST_BEFORE"); }, 5},
        {"set on another thread", [&] { std::thread([&] { set("4"); }).join(); }, 4},
        {"its caller's text put", [] { putenv(ownText); }, 3},
        {"that text changed in place", [] { ownText[16] = '2'; }, 2},
        {"unset again", [] { unsetenv("QAN_TRACE_LEVEL"); }, 1},
        {"one variable unset and it set in its stead", [&] {
             // One variable goes and another comes, so the number of variables stays the same. A
             // check that only counted them would miss the change.
             unsetenv("QAN_TRACE_TEST_AFTER");
             set("6");
         }, 6},
        {"unset on another thread", [] { std::thread([] { unsetenv("QAN_TRACE_LEVEL"); }).join(); }, 1},
        {"a long environment", [&] {
             // Makes the environment much longer, so that the level set in the next step is found
             // after several hundred other entries.
             for (int i = 0; i < kManyVariables; ++i)
                 setenv(("QAN_TRACE_TEST_" + std::to_string(i)).c_str(), "v", 1);
         }, 1},
        {"set at its end", [&] { set("4"); }, 4},
        {"the long part unset", [&] {
             // Removing the variables moves the level's entry to another position while its value
             // stays 4.
             for (int i = 0; i < kManyVariables; ++i)
                 unsetenv(("QAN_TRACE_TEST_" + std::to_string(i)).c_str());
         }, 4},
    };
    for (const Step& step : steps) {
        // The level is asked for after every step, so whatever was remembered from the previous
        // step is there to go stale.
        step.change();
        EXPECT_EQ(plat::traceLevel(), step.level) << step.what;
    }
    unsetenv("QAN_TRACE_TEST_BEFORE");
    unsetenv("QAN_TRACE_TEST_AFTER");
}

TEST_F(TraceLogTest, NamesCannotLeaveTheLogFolder)
{
    for (const char* name : {"../escape", "a/b", "..", ""}) {
        QanTraceLog log(name);
        log.logMessage("x", 1);
        // The name is checked as the log holds it, after any cleaning, for a separator that could
        // lead into another folder.
        EXPECT_EQ(std::string(log.name()).find('/'), std::string::npos) << name;
    }
    // Whatever the names were, the data home may contain nothing but the logs folder. At least one
    // of them must also have fallen back to the name QanTraceLog.
    for (const auto& entry : fs::directory_iterator(home_))
        EXPECT_EQ(entry.path().filename(), "logs") << entry.path();
    EXPECT_TRUE(fs::exists(home_ / "logs" / "QanTraceLog.log"));
}

TEST_F(TraceLogTest, NeverFailsItsCaller)
{
    // An ordinary file stands where the data home should be, so no logs folder can be made under
    // it and every write has to fail.
    const fs::path blocker = home_ / "file";
    std::ofstream(blocker) << "a file where the data home should be";
    setenv("QAN_HOME", blocker.c_str(), 1);
    QanTraceLog log("QanTraceLog");
    // A marker value: callers may trace between a failed call and their look at errno, so logging
    // must leave it as it was. Null messages, files and formats must also pass without a crash.
    errno = 1234;
    log.logMessage("dropped", 1);
    log.logMessage(nullptr, 1);
    plat::traceError(log, nullptr, 0, nullptr);
    EXPECT_EQ(errno, 1234);
}

TEST_F(TraceLogTest, ALogRemovedOrMovedAsideIsMadeAgain)
{
    setenv("QAN_TRACE_LEVEL", "1", 1);
    QanTraceLog log("kept");
    log.logMessage("first", 1);
    log.logMessage("second", 1);
    EXPECT_EQ(texts("kept"), (std::vector<std::string>{"1:first", "1:second"}));

    // A log that went on writing to its open file would add the next line to kept.log.1. The new
    // kept.log must hold the third line alone.
    fs::rename(home_ / "logs" / "kept.log", home_ / "logs" / "kept.log.1");   // rotated
    log.logMessage("third", 1);
    EXPECT_EQ(texts("kept"), std::vector<std::string>{"1:third"});

    fs::remove_all(home_ / "logs");   // the folder too
    log.logMessage("fourth", 1);
    EXPECT_EQ(texts("kept"), std::vector<std::string>{"1:fourth"});
}

// A log that reaches its size is moved aside, the ones before it moved on
// and the oldest dropped beyond the number kept; lines stay whole while
// threads write and move at once. Size 0 lets a log grow.
TEST_F(TraceLogTest, AFullLogIsMovedAsideKeepingAFew)
{
    setenv("QAN_TRACE_LEVEL", "1", 1);
    // A log is moved once it holds 2000 bytes, and two moved files are kept: .1 is the newer and
    // .2 the older.
    setenv("QAN_LOG_ROTATE_BYTES", "2000", 1);
    setenv("QAN_LOG_KEEP", "2", 1);
    const std::string padding(60, 'r');
    const fs::path logs = home_ / "logs";
    const auto expectWholeLines = [&](const std::string& log) {
        // The current file may be missing just after a move and then adds no lines to check; the
        // two moved ones are required below.
        for (const std::string suffix : {"", ".1", ".2"}) {
            std::ifstream in(logs / (log + ".log" + suffix));
            for (std::string line; std::getline(in, line);)
                EXPECT_TRUE(line.ends_with(" " + padding) || line.ends_with(" last")) << log << suffix << ": " << line;
        }
        EXPECT_TRUE(fs::exists(logs / (log + ".log.1"))) << log;
        EXPECT_TRUE(fs::exists(logs / (log + ".log.2"))) << log;
        EXPECT_FALSE(fs::exists(logs / (log + ".log.3"))) << log << ": two are kept";
    };
    // One writer: each file is moved once the line that fills it is in.
    QanTraceLog alone("alone");
    // The messages alone come to 6200 bytes, more than three times the limit. There are thus at
    // least three moves, enough to create a .3 if the oldest file were not dropped.
    for (int i = 0; i < 100; ++i)
        alone.logMessage(("a " + padding).c_str(), 1);
    expectWholeLines("alone");
    for (const std::string suffix : {".1", ".2"}) {
        const auto size = fs::file_size(logs / ("alone.log" + suffix));
        // The size counts after a line is written, so a moved file holds at least 2000 bytes and
        // goes over by less than one line. The 200 bytes allow for that line.
        EXPECT_GE(size, 2000u) << suffix << ": full";
        EXPECT_LT(size, 2000u + 200) << suffix << ": moved once full";
    }
    // Threads writing and moving at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Each thread opens a log object of its own on the same file, so keeping lines whole
            // during a move cannot depend on state held in one object.
            QanTraceLog log("rotated");
            for (int i = 0; i < 100; ++i)
                log.logMessage(("t" + std::to_string(t) + " " + padding).c_str(), 1);
        });
    for (auto& t : threads)
        t.join();
    QanTraceLog log("rotated");
    log.logMessage("last", 1);
    // The line that fills a log moves it aside: the last line is then the
    // last of the log moved.
    std::vector<std::string> written = texts("rotated");
    if (written.empty())
        written = texts("rotated", ".1");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), "1:last");
    expectWholeLines("rotated");

    setenv("QAN_LOG_ROTATE_BYTES", "0", 1);
    QanTraceLog unbounded("unbounded");
    for (int i = 0; i < 100; ++i)
        unbounded.logMessage(padding.c_str(), 1);
    EXPECT_EQ(texts("unbounded").size(), 100u);
    EXPECT_FALSE(fs::exists(logs / "unbounded.log.1"));
    // TearDown resets only the data home and the level, so the rotation settings are cleared here
    // to keep them out of later tests.
    unsetenv("QAN_LOG_ROTATE_BYTES");
    unsetenv("QAN_LOG_KEEP");
}

TEST_F(TraceLogTest, ThreadsAndProcessesKeepTheirLinesWhole)
{
    setenv("QAN_TRACE_LEVEL", "6", 1);
    constexpr int kLines = 200;
    // Long lines make it likelier that text from two writers would mix if a line were not written
    // in one piece.
    const std::string padding(300, 'p');
    auto writeLines = [&](const std::string& who) {
        QanTraceLog log("shared");
        for (int i = 0; i < kLines; ++i)
            log.logMessage((who + " " + std::to_string(i) + " " + padding).c_str(), plat::kTraceData);
    };
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // The children are forked before any thread starts. A child gets only the thread that
        // forked, so a lock held by another thread at that moment would stay locked in it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeLines("process" + std::to_string(p));
            _exit(0);
        }
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(writeLines, "thread" + std::to_string(t));
    for (auto& t : threads)
        t.join();
    // All writers must have finished before the file is read; a child that crashed or returned an
    // error fails here rather than as a puzzling line count.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::map<std::string, int> next;
    const auto written = texts("shared");
    // Two processes and three threads write 200 lines each, 1000 in all.
    ASSERT_EQ(written.size(), 5u * kLines);
    for (const auto& text : written) {
        const auto space = text.find(' ');
        // Skips the two characters "6:" and stops at the space, so "6:thread1 17 ..." gives
        // "thread1".
        const std::string who = text.substr(2, space - 2);
        // Each writer's counter starts at 0 and must match its next line. Writers may interleave
        // freely, but lines lost, repeated or out of order within one writer make the texts
        // differ.
        EXPECT_EQ(text, "6:" + who + " " + std::to_string(next[who]++) + " " + padding);
    }
}

} // namespace
