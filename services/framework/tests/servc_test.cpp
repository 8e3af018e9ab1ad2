// services/framework/tests/servc_test.cpp — the service framework: its
// command line, sessions, recovery, status posts, log files and status pipes,
// run in a real service process, and its blackout periods.

#include "services/framework/servcinternal.h"
#include "services/framework/tests/fuzz/statusrecord_input.h"

#include "platform/messagepipe.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statuswindow.h"
#include "platform/winerror.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A file that can't be opened yields an empty string, not an error. The polling tests depend on
// this: a log that doesn't exist yet simply doesn't contain the text they wait for, and the next
// poll reads the file afresh.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The search resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa". The texts counted in these tests can't overlap themselves.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Polls every 50 ms until the condition holds or the limit has passed. The condition is tested
// before the clock, so it runs at least once and once more after the last sleep. A condition
// already true returns without waiting, and a slow machine costs time rather than a false failure.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s)
{
    // The steady clock keeps the limit right even if the system time is set while a test runs.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// What a test can vary in a library's registry values. The defaults give one session that looks
// every second and a log limit of 64 K, so a test names just what it is about.
struct LibrarySettings {
    std::string name = "Default";
    int sessions = 1;
    // When true, the Sessions value is left out of the registry and the number in sessions is not
    // used. That differs from writing 0, which is a case of its own.
    bool sessionsMissing = false;
    DWORD checkEverySecs = 1;
    DWORD maxLogK = 64;
};

// The library of a service as the console writes it.
void configureLibrary(const std::string& service, const LibrarySettings& s)
{
    const std::string key = "SOFTWARE\\ORV\\Tq5 Corvane\\" + service + "\\Libraries\\" + s.name;
    // The whole tree of the service goes first, so no value of an earlier case survives. The case
    // without a Sessions value needs this: it runs after the one with 25 under the same service
    // name and would otherwise find that 25.
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ORV\\Tq5 Corvane\\" + service).c_str());
    HKEY k{};
    // A fatal assertion needs a void function and leaves just this one. The calling test goes on
    // after it, with the failure recorded.
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
    // String sizes include the closing zero: "HoldfastMgr" has 11 characters, hence 12. The
    // library name below adds one to its size for the same reason.
    plat::regSetValue(k, "LibraryType", plat::REG_SZ, "HoldfastMgr", 12);
    plat::regSetValue(k, "LibraryName", plat::REG_SZ, s.name.c_str(), static_cast<DWORD>(s.name.size() + 1));
    const DWORD one = 1;
    plat::regSetValue(k, "EnableLogging", plat::REG_DWORD, &one, 4);
    plat::regSetValue(k, "CheckEverySecs", plat::REG_DWORD, &s.checkEverySecs, 4);
    plat::regSetValue(k, "MaxLogFileSizeInK", plat::REG_DWORD, &s.maxLogK, 4);
    // Each reader here waits for the pipe: the sessions need not wait for one.
    const DWORD noDelay = 0;
    plat::regSetValue(k, "SessionStartDelayMs", plat::REG_DWORD, &noDelay, 4);
    if (!s.sessionsMissing) {
        const DWORD n = static_cast<DWORD>(s.sessions);
        plat::regSetValue(k, "Sessions", plat::REG_DWORD, &n, 4);
    }
    plat::regCloseKey(k);
}

// Log files number the sessions from 1, while the status pipes and windows number them from 0. The
// log of "_Default_1" therefore belongs to the same session as the pipe "_Default_0".
fs::path logOf(const std::string& service, const std::string& library, int session)
{
    return qantest::dataHome() / "logs" / (service + "_" + library + "_" + std::to_string(session) + ".log");
}

// Takes the list by value, so the service's name can be appended to the test's own variables
// without changing the caller's. Both name variables get the same value, which must be the name
// given to configureLibrary, or the service would look for its library under another key.
std::vector<std::string> serviceEnvironment(const std::string& service,
                                            std::vector<std::pair<std::string, std::string>> more = {})
{
    more.emplace_back("QAN_TEST_SERVICE_NAME", service);
    more.emplace_back("QAN_SERVICE_NAME", service);
    return qantest::environmentWith(more);
}

// ---- Blackout periods ------------------------------------------------------------------

servc::LocalTime at(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    servc::LocalTime t{y, mo, d, h, mi, s, 0, 0};
    // The weekday is worked out from the date by a trip through seconds and back, so no case has
    // to state it and none can state one that contradicts its date. The weekly periods are judged
    // by it.
    t.dayOfWeek = servc::localTimeOf(servc::localSeconds(t)).dayOfWeek;
    return t;
}

// Seconds between two wall-clock times, as Python's time.mktime counts them
// in UTC (no daylight-saving step in between).
long long pythonSecondsBetween(const servc::LocalTime& a, const servc::LocalTime& b)
{
    // The later time b is written first, so the result is b minus a and comes out positive when b
    // follows a. TZ=UTC is set for this one command and leaves the test's own time zone alone.
    char command[512];
    std::snprintf(command, sizeof command,
                  "TZ=UTC python3 -c 'import time; "
                  "print(int(time.mktime((%d,%d,%d,%d,%d,%d,0,0,0)) - time.mktime((%d,%d,%d,%d,%d,%d,0,0,0))))'",
                  b.year, b.month, b.day, b.hour, b.minute, b.second, a.year, a.month, a.day, a.hour, a.minute,
                  a.second);
    std::string out;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[64] = {};
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    // No output, as when python3 is not installed, becomes -999999. The spans compared here are
    // positive, so the comparison fails with a number that stands out, where std::stoll on an
    // empty string would throw.
    return std::stoll(out.empty() ? "-999999" : out);
}

TEST(BlackoutPeriods, InForceOnlyWithinTheirDayWeekOrMonth)
{
    // One moment held against one period. The period's four numbers are its type (0 daily, 1
    // weekly, 2 monthly), its day, its start in seconds after midnight and its length in seconds:
    // {0, 0, 82800, 7200} starts at 23 * 3600 = 82800 and lasts two hours.
    struct Case {
        const char* what;
        ServiceBlackout period;
        servc::LocalTime now;
        bool inForce;
        servc::LocalTime end;   // when in force
    };
    // Weekly days count from 1 for Sunday, one more than the dayOfWeek of a LocalTime, so Monday
    // is 2 here and 1 there. Days out of range move to the nearest valid one: weekly 9 becomes 7,
    // monthly 0 becomes 1, and monthly 31 becomes the month's last day. An end may lie past
    // midnight, though the period is no longer in force on the next day.
    const Case cases[] = {
        {"daily 23:00 for 2 h, at 23:30", {0, 0, 82800, 7200}, at(2026, 3, 10, 23, 30), true, at(2026, 3, 11, 1, 0)},
        {"daily 23:00 for 2 h, at 00:30 (past midnight)", {0, 0, 82800, 7200}, at(2026, 3, 11, 0, 30), false, {}},
        {"daily 23:00, at its start", {0, 0, 82800, 7200}, at(2026, 3, 10, 23, 0), true, at(2026, 3, 11, 1, 0)},
        {"daily, a minute early", {0, 0, 82800, 7200}, at(2026, 3, 10, 22, 59), false, {}},
        {"monthly day 31 in a 30-day month", {2, 31, 3600, 600}, at(2026, 4, 30, 1, 5), true, at(2026, 4, 30, 1, 10)},
        {"monthly day 31 not on day 29", {2, 31, 3600, 600}, at(2026, 4, 29, 1, 5), false, {}},
        {"monthly day 0 is the first", {2, 0, 0, 3600}, at(2026, 2, 1, 0, 30), true, at(2026, 2, 1, 1, 0)},
        {"monthly day 31 in February of a leap year", {2, 31, 0, 86400}, at(2028, 2, 29, 12), true,
         at(2028, 3, 1, 0, 0)},
        {"weekly Monday (2) 08:00 for 1 h", {1, 2, 28800, 3600}, at(2026, 3, 9, 8, 30), true, at(2026, 3, 9, 9, 0)},
        {"weekly day 9 counts as Saturday", {1, 9, 0, 3600}, at(2026, 3, 14, 0, 30), true, at(2026, 3, 14, 1, 0)},
        {"an unknown period type is never in force", {3, 0, 0, 86400}, at(2026, 3, 10, 12), false, {}},
    };
    for (const Case& c : cases) {
        const auto end = servc::blackoutEnd(&c.period, 1, c.now);
        // Fatal, because the lines below read the optional's value and may do so only when there
        // is one. A period that is not in force has no end to compare, so its case stops after
        // this check.
        ASSERT_EQ(end.has_value(), c.inForce) << c.what;
        if (!c.inForce)
            continue;
        EXPECT_EQ(*end, servc::localSeconds(c.end)) << c.what;
        // The line above compares two results of the framework's own calendar, where an error in
        // localSeconds could cancel itself out. Python's count is independent: from 23:30 to 01:00
        // the next day both must give 5400 seconds.
        EXPECT_EQ(*end - servc::localSeconds(c.now), pythonSecondsBetween(c.now, c.end)) << c.what;
    }
}

TEST(BlackoutPeriods, LocalTimesRoundTripWithTheirWeekday)
{
    // The dates are the first day of 1601, the last second of a leap day, and an ordinary
    // afternoon.
    for (const auto& t : {at(1601, 1, 1, 0), at(2024, 2, 29, 23, 59, 59), at(2026, 12, 19, 15)}) {
        const servc::LocalTime back = servc::localTimeOf(servc::localSeconds(t));
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
                  std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second));
    }
    // The loop above leaves the weekday out, since at() gets it from the same two functions and
    // would agree with itself. These two are checked against known weekdays, with Sunday as 0.
    EXPECT_EQ(at(1601, 1, 1, 0).dayOfWeek, 1);    // a Monday
    EXPECT_EQ(at(2026, 12, 19, 0).dayOfWeek, 6);  // a Saturday
}

// After refused logins a session waits twice as long each time, but never
// longer than half a minute, or its own look where it looks more seldom:
// a login mended on the library's side is taken within that.
TEST(ServiceSessions, WaitsAfterRefusedLoginsGrowToHalfAMinuteOrTheSessionsLook)
{
    // The expected wait is the look interval doubled for each failure after the first, capped at
    // 30000 ms or at the interval itself if that is longer.
    struct Case {
        std::uint32_t checkMs;
        unsigned failures;
        std::uint32_t waitMs;
    };
    // With a look every 1000 ms, five failures give 1000 * 16 = 16000, and six would give 32000,
    // so the cap of 30000 applies. At 40 failures plain doubling would overflow 32 bits, yet the
    // wait must stay at the cap. A look of 60000 ms is above the cap and never shrinks to it.
    const Case cases[] = {
        {1000, 0, 1000},   {1000, 1, 1000},   {1000, 2, 2000},   {1000, 5, 16000},  {1000, 6, 30000},
        {1000, 40, 30000}, {30000, 1, 30000}, {30000, 9, 30000}, {60000, 3, 60000}, {20000, 2, 30000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(servc::loginRetryWaitMs(c.checkMs, c.failures), c.waitMs) << c.checkMs << " ms, " << c.failures
                                                                             << " failures";
}

// ---- The command line -----------------------------------------------------------------

TEST(ServiceCommandLine, ReportsInstallsAndRemoves)
{
    // The steps below build on each other: not installed, installed, installed again, removed,
    // removed again. The name must not be installed when the test starts, and a step moved or left
    // out changes what the next one should print.
    const std::string name = "QanCmdLineService";
    const auto env = qantest::environmentWith({{"QAN_TEST_SERVICE_NAME", name}});
    for (const char* v : {"-v", "-V"}) {
        qantest::Child child({QAN_TEST_SERVICE, v}, env);
        // The awaited text is a regular expression, so the dots of the version number are escaped.
        // Both lines must follow each other directly.
        EXPECT_FALSE(child.waitFor(name + " version 8\\.3\\.0\\.61\\nThe service is not installed", 20).empty())
            << v << ": " << child.output();
        EXPECT_EQ(child.end(0), 0);
    }
    {
        qantest::Child child({QAN_TEST_SERVICE, "-I"}, env);
        EXPECT_FALSE(child.waitFor("The service " + name + " was installed").empty()) << child.output();
        EXPECT_EQ(child.end(0), 0);
    }
    EXPECT_TRUE(plat::serviceExists(name.c_str()));
    const fs::path unit = fs::path(plat::serviceUnitFolder()) / (name + ".service");
    const std::string unitText = fileText(unit);
    // Lines the unit file must hold. The User line is matched with the line breaks around it, so a
    // longer account name that begins the same way would not pass. The data folder is quoted in
    // ReadWritePaths, as a path may contain spaces.
    const std::string sandbox[] = {"Type=notify", "Restart=on-failure", "WatchdogSec=", "StartLimitBurst=",
                                   "\nUser=" + plat::serviceAccount() + "\n", "NoNewPrivileges=yes", "PrivateTmp=yes",
                                   "ProtectSystem=strict", "ReadWritePaths=\"" + plat::dataHome() + "\"",
                                   "ProtectHome=read-only", "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6",
                                   "LockPersonality=yes"};
    for (const std::string& line : sandbox)
        EXPECT_NE(unitText.find(line), std::string::npos) << line;
    // Checked where systemd's tool is on the path. Elsewhere the text comparison above is the
    // whole check of the unit file.
    if (!plat::searchPath("systemd-analyze").empty()) {
        const auto run = [](const std::string& command) {
            std::string out;
            if (FILE* p = popen(command.c_str(), "r")) {
                char b[512];
                while (fgets(b, sizeof b, p))
                    out += b;
                pclose(p);
            }
            return out;
        };
        // Error output is merged into the result, so a warning counts as well: an accepted unit
        // makes verify print nothing.
        EXPECT_EQ(run("systemd-analyze verify '" + unit.string() + "' 2>&1"), "");
        // systemd's own rating of the sandbox: at most 4.5 ("OK").
        const std::string rating = run("systemd-analyze security --offline=yes '" + unit.string() + "' 2>&1");
        // The rating is the first captured group. The fatal check below has to come before
        // level[1] is read, because output in another form gives no match at all; the output is
        // then shown in the failure.
        const auto level = qantest::searchPattern(rating, "Overall exposure level for [^:]*: ([0-9.]+)");
        ASSERT_FALSE(level.empty()) << rating;
        std::printf("%s: exposure %s\n", unit.filename().c_str(), level[1].c_str());
        EXPECT_LE(std::stod(level[1]), 4.5) << rating;
    }
    {
        // Installing over an installed service reports that it is there and then installs it
        // again, so both sentences are expected, one line after the other.
        qantest::Child child({QAN_TEST_SERVICE, "-i"}, env);
        EXPECT_FALSE(child.waitFor("already installed.*\\n.*was installed").empty()) << child.output();
        child.end(0);
    }
    {
        qantest::Child child({QAN_TEST_SERVICE, "-v"}, env);
        EXPECT_FALSE(child.waitFor("The service is installed").empty()) << child.output();
        child.end(0);
    }
    {
        qantest::Child child({QAN_TEST_SERVICE, "-u"}, env);
        EXPECT_FALSE(child.waitFor("was removed").empty()) << child.output();
        child.end(0);
    }
    EXPECT_FALSE(plat::serviceExists(name.c_str()));
    // Removal has to take the unit file away too, not just make the service unknown to the
    // platform layer.
    EXPECT_FALSE(fs::exists(unit));
    {
        qantest::Child child({QAN_TEST_SERVICE, "-u"}, env);
        EXPECT_FALSE(child.waitFor("is not installed").empty()) << child.output();
        child.end(0);
    }
    // Any other word starts the dispatcher, which fails outside the service
    // control, and says so in the event log.
    {
        qantest::Child child({QAN_TEST_SERVICE, "/v"}, env);
        // A process can pass on just the low eight bits of its exit code, so the expected error is
        // cut down in the same way. Windows numbers this error 1063, of which 39 is left.
        EXPECT_EQ(child.end(0), static_cast<int>(plat::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT & 0xFF));
    }
    // Read once the children above have ended, so the entries of the install and of the failed
    // start are both in the file.
    const std::string events = fileText(qantest::dataHome() / "logs" / (name + ".events.log"));
    EXPECT_NE(events.find("Error, 111, The service control dispatcher could not be started"), std::string::npos)
        << events;
    EXPECT_NE(events.find("Information, 100, The " + name + " service was installed."), std::string::npos);
}

// ---- Sessions --------------------------------------------------------------------------

TEST(ServiceSessions, SessionsAreClampedAndEachLogsItsPasses)
{
    struct Case {
        const char* what;
        int sessions;
        bool missing;
        int expected;
    };
    // The count is held between 1 and 10, and a missing value counts as 1. The number expected is
    // also the number of the last log file, since sessions are numbered from 1 without gaps.
    for (const Case& c : {Case{"Sessions 0", 0, false, 1}, Case{"Sessions 25", 25, false, 10},
                          Case{"no Sessions value", 0, true, 1}}) {
        const std::string name = "QanSessionsService";
        LibrarySettings s;
        s.sessions = c.sessions;
        s.sessionsMissing = c.missing;
        configureLibrary(name, s);
        std::error_code ignored;
        // The three cases share one service name. Without this, the ten logs of the second case
        // would still be there in the third, which expects no second log.
        fs::remove_all(qantest::dataHome() / "logs", ignored);
        qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
        // Waits for the highest session expected to reach its second pass. By then a session
        // beyond the limit would have had time to open its log, which makes the check for the next
        // file meaningful.
        ASSERT_TRUE(eventually([&] { return fileText(logOf(name, "Default", c.expected)).find("pass 2") != std::string::npos; }))
            << c.what;
        EXPECT_FALSE(fs::exists(logOf(name, "Default", c.expected + 1))) << c.what;
        EXPECT_EQ(child.end(SIGTERM), 0) << c.what;
        const std::string first = fileText(logOf(name, "Default", 1));
        EXPECT_NE(first.find("Session started."), std::string::npos) << c.what;
        EXPECT_NE(first.find("Session ends."), std::string::npos) << c.what;
        // Whether a cache server is in use depends on the machine, so either line is accepted; one
        // of the two must be there.
        EXPECT_TRUE(first.find("     No cache server in use.") != std::string::npos
                    || first.find("     Cache server in use") != std::string::npos)
            << c.what;
    }
}

// One session runs the recovery, fails and ends without a pass, while the other two note the
// failure and work on. Which session gets the recovery is not fixed, so the test counts outcomes
// instead of naming a session number.
TEST(ServiceSessions, AFailingRecoveryEndsOneSessionOfThree)
{
    const std::string name = "QanRecoveryService";
    LibrarySettings s;
    s.sessions = 3;
    configureLibrary(name, s);
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "fail"}}));
    ASSERT_TRUE(eventually([&] {
        int working = 0;
        // The comparison adds 1 for a log that has reached its second pass and 0 for one that
        // hasn't, or that doesn't exist yet.
        for (int i = 1; i <= 3; ++i)
            working += fileText(logOf(name, "Default", i)).find("pass 2") != std::string::npos;
        return working == 2;
    }));
    EXPECT_EQ(child.end(SIGTERM), 0);
    int ended = 0;
    int running = 0;
    for (int i = 1; i <= 3; ++i) {
        const std::string log = fileText(logOf(name, "Default", i));
        // The failure is expected in each of the three logs, including those of the sessions that
        // carry on.
        EXPECT_NE(log.find("Recovery of the library has failed."), std::string::npos) << i;
        if (log.find("pass 1") == std::string::npos)
            ++ended;
        else
            ++running;
        // Ties the two facts together: the session without a pass is the one that ran the
        // recovery, once, and a session that made passes never started it.
        EXPECT_EQ(countOf(log, "Running the recovery"), log.find("pass 1") == std::string::npos ? 1u : 0u) << i;
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(running, 2);
}

// ---- Status posts, the log file and the status pipe --------------------------------------

TEST(ServiceStatus, SameTextLoggedOncePipedTwiceInOrder)
{
    const std::string name = "QanStatusService";
    configureLibrary(name, {});
    qantest::Child child({QAN_TEST_SERVICE},
                         serviceEnvironment(name, {{"QAN_TEST_DUPLICATE", "1"}, {"QAN_TEST_RECOVERY", "none"}}));
    plat::MessagePipeReader reader;
    // The pipe appears some time after the process starts, hence the long limit of 20000 ms. The
    // log of this same session is number 1.
    ASSERT_EQ(reader.connect(name + "_Default_0", 20000), 0u);
    std::vector<std::string> messages;
    // Twelve messages are enough to hold a pass and the repeated text after it, whatever the
    // session posts first. That is why the first pass is searched for below rather than expected
    // at a fixed place.
    while (messages.size() < 12) {
        std::string m;
        ASSERT_EQ(reader.read(&m, 20000), 0u) << messages.size();
        messages.push_back(m);
    }
    EXPECT_EQ(child.end(SIGTERM), 0);
    // Each message is a text and its zero; the same text twice in a row.
    auto pass = std::find_if(messages.begin(), messages.end(),
                             [](const std::string& m) { return m.rfind("     pass ", 0) == 0; });
    ASSERT_NE(pass, messages.end());
    ASSERT_LT(pass + 2, messages.end());
    // The zero is part of the message and has to be added as a character: written inside the
    // literal it would be lost, since the string is built only up to the first zero.
    EXPECT_EQ(pass[1], std::string("          the same text") + '\0');
    EXPECT_EQ(pass[2], pass[1]);
    EXPECT_EQ(pass->back(), '\0');
    const std::string log = fileText(logOf(name, "Default", 1));
    const std::size_t passes = countOf(log, "     pass ");
    // With a single pass the count below could not show that the repeated text is logged again
    // once another text has come between. The log's line is a comma, a space and then the text
    // with its own ten spaces, hence eleven spaces in the pattern.
    EXPECT_GE(passes, 2u);
    // Logged once per pass: the text of the pass between keeps them apart.
    EXPECT_EQ(countOf(log, ",           the same text\n"), passes);
}

TEST(ServiceStatus, LogIsTrimmedAtItsLimitKeepingTheLinesAfterThirtyPercent)
{
    const std::string name = "QanTrimService";
    LibrarySettings s;
    s.maxLogK = 64;
    configureLibrary(name, s);
    // 700 lines of 100 bytes: the log has passed 65 536 bytes before the
    // session's first post.
    const fs::path log = logOf(name, "Default", 1);
    // The service has not run yet and another test may have removed the folder, so it is made
    // here.
    fs::create_directories(log.parent_path());
    {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 700; ++i) {
            // L, four digits, a space, 93 digits and the line break make exactly 100 bytes, plus
            // the closing zero of snprintf. Line n therefore fills the bytes from n * 100 up to n
            // * 100 + 99, and the arithmetic below depends on that.
            char line[101];
            std::snprintf(line, sizeof line, "L%04d %093d\n", i, 0);
            out << line;
        }
    }
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
    ASSERT_TRUE(eventually([&] { return fileText(log).find("pass 1 of") != std::string::npos; }))
        << child.output() << "\nthe log ends: " << [&] {
               const std::string text = fileText(log);
               return text.substr(text.size() > 400 ? text.size() - 400 : 0);
           }();
    EXPECT_EQ(child.end(SIGTERM), 0);
    // Kept: the lines that end after the first 19 660 bytes (line 196 ends at
    // 19 700), then the session's own.
    const std::string text = fileText(log);
    EXPECT_EQ(text.rfind("L0196 ", 0), 0u) << text.substr(0, 120);
    EXPECT_EQ(text.find("L0195 "), std::string::npos);
    EXPECT_NE(text.find("L0699 "), std::string::npos);
    EXPECT_NE(text.find("Session started."), std::string::npos);
    // Dropping 19600 bytes leaves 50400 of the old text, so there is ample room for the session's
    // own lines below the limit.
    EXPECT_LT(fs::file_size(log), 65536u);
    // No second file may remain beside the trimmed log. The extension is changed on a copy because
    // replace_extension alters the path it is called on.
    EXPECT_FALSE(fs::exists(fs::path(log).replace_extension(".000")));
}

TEST(ServiceStatus, AStoppedPausedServiceRunsNoMorePasses)
{
    const std::string name = "QanPausedStopService";
    configureLibrary(name, {});
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
    const fs::path log = logOf(name, "Default", 1);
    ASSERT_TRUE(eventually([&] { return fileText(log).find("pass 1 of") != std::string::npos; }));
    child.signal(SIGUSR1);   // pause
    // A pass may still be running when the signal arrives, so the passes are counted after the log
    // confirms the pause. Counted earlier, that pass would look like one made during the stop.
    ASSERT_TRUE(eventually([&] { return fileText(log).find("The service is paused") != std::string::npos; }));
    const std::size_t passes = countOf(fileText(log), "     pass ");
    EXPECT_EQ(child.end(SIGTERM), 0);
    const std::string text = fileText(log);
    EXPECT_EQ(countOf(text, "     pass "), passes);
    // The stop takes a paused session through its resume on the way to its end, and this must not
    // set off another pass. The equal counts above show that.
    EXPECT_NE(text.find("The service has resumed."), std::string::npos);
    EXPECT_NE(text.find("Session ends."), std::string::npos);
}

// A stop asked twice (a Ctrl-C that reaches the service, and the service
// control's stop) is one stop in the event log, after the one start.
TEST(ServiceStatus, AStopAskedTwiceIsLoggedOnce)
{
    const std::string name = "QanTwiceStoppedService";
    configureLibrary(name, {});
    const fs::path events = qantest::dataHome() / "logs" / (name + ".events.log");
    // The event log outlives a run, and the test expects exactly one start and one stop. Entries
    // of an earlier run would be counted too; a file that isn't there is no error.
    fs::remove(events);
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
    ASSERT_TRUE(eventually([&] { return fileText(logOf(name, "Default", 1)).find("pass 1 of") != std::string::npos; }));
    // Sent once the first pass is logged, so the service is fully started when the two stops
    // arrive one after the other.
    child.signal(SIGINT);
    EXPECT_EQ(child.end(SIGTERM), 0);
    const std::string text = fileText(events);
    EXPECT_EQ(countOf(text, "Information, 105, The " + name + " service was started."), 1u) << text;
    EXPECT_EQ(countOf(text, "Information, 110, The " + name + " service was stopped."), 1u) << text;
}

TEST(ServiceStatus, PipeServesTenReadersAtATime)
{
    const std::string name = "QanTenReadersService";
    configureLibrary(name, {});
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
    std::vector<std::unique_ptr<plat::MessagePipeReader>> readers;
    // The eleventh connect succeeds as well. A reader learns that it has no place from its first
    // read, so connecting proves nothing about being served, and the reads below are the real
    // check.
    for (int i = 0; i < 11; ++i) {
        readers.push_back(std::make_unique<plat::MessagePipeReader>());
        ASSERT_EQ(readers.back()->connect(name + "_Default_0", 20000), 0u) << i;
    }
    // Every one of the first ten hears the session; the eleventh is let go.
    for (int i = 0; i < 10; ++i) {
        std::string m;
        EXPECT_EQ(readers[static_cast<std::size_t>(i)]->read(&m, 20000), 0u) << i;
    }
    std::string m;
    EXPECT_EQ(readers[10]->read(&m, 5000), plat::ERROR_BROKEN_PIPE);
    // A reader that goes makes room for the next.
    readers[0].reset();
    plat::MessagePipeReader next;
    ASSERT_EQ(next.connect(name + "_Default_0", 20000), 0u);
    // The read shows that the new reader was given the free place; its connect alone would succeed
    // even without one.
    EXPECT_EQ(next.read(&m, 20000), 0u);
    EXPECT_EQ(child.end(SIGTERM), 0);
}

TEST(ServiceStatus, PipeRefusesAnotherUser)
{
    const std::string name = "QanPipeUserService";
    configureLibrary(name, {});
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
    const std::string path = plat::messagePipePath(name + "_Default_0");
    ASSERT_TRUE(eventually([&] { return fs::exists(path); }));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Only root can become another user, so elsewhere the permission bits above are the whole
    // check.
    if (geteuid() == 0) {
        // As the user nobody: the socket is the owner's alone.
        const pid_t pid = fork();
        if (pid == 0) {
            // The group is changed first: once the user is no longer root, setgid would be
            // refused. The exit code 2 keeps a failed switch apart from a refused connect, which
            // gives 1.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            // _exit leaves the forked copy at once, without running the exit handlers or flushing
            // the output buffers it shares with the test program. 0 would mean that the other user
            // got in.
            _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    }
    EXPECT_EQ(child.end(SIGTERM), 0);
}

TEST(ServiceStatus, RecordsSentToTheStatusWindowArePostedAsTheSessions)
{
    const std::string name = "QanWindowService";
    configureLibrary(name, {});
    qantest::Child child({QAN_TEST_SERVICE}, serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}}));
    plat::MessagePipeReader reader;
    ASSERT_EQ(reader.connect(name + "_Default_0", 20000), 0u);
    const fs::path windows = qantest::dataHome() / "run" / "statuswindows";
    std::string handle;
    // The window's file name is its handle, and its start is not known beforehand, so the file is
    // found by its ending. The error code turns a folder that doesn't exist yet into an empty
    // listing, and the poll goes on.
    ASSERT_TRUE(eventually([&] {
        std::error_code ignored;
        for (const auto& f : fs::directory_iterator(windows, ignored))
            if (f.path().filename().string().ends_with("." + name + "_Default_0"))
                handle = f.path().filename().string();
        return !handle.empty();
    }));
    EXPECT_EQ(fs::status(windows / handle).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A record of another size is dropped unanswered.
    const char shortRecord[100] = "not a status record";
    // Any result but 0 means that the sender got no answer, here within 2000 ms. The loop below
    // also makes sure that the text of this record never reaches the pipe.
    EXPECT_NE(plat::statusWindowSend(handle, shortRecord, sizeof shortRecord, 2000), 0u);
    // A helper program's text, with its indent and level.
    vyxservc_externalPostStatusMsg(handle.c_str(), "from a helper", 2, 1);
    // The session's own posts go through the same pipe, so the helper's text may come after
    // several others; up to 50 messages are read. An indent of 2 shows as ten spaces, five for
    // each step.
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        std::string m;
        ASSERT_EQ(reader.read(&m, 20000), 0u);
        EXPECT_EQ(m.find("not a status record"), std::string::npos);
        seen = m == std::string("          from a helper") + '\0';
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(child.end(SIGTERM), 0);
    EXPECT_NE(fileText(logOf(name, "Default", 1)).find(",           from a helper\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(windows / handle));   // gone with its session
}

TEST(ServiceStatus, AStepPostingToItsOwnSessionsWindowGoesOnAtOnce)
{
    // Each pass posts to its session's window on the session's thread, where no
    // dispatch can come while it waits: each text must be taken there and then.
    // A text that waited out the window's five-minute wait would miss this bound.
    constexpr auto kBound = 60s;
    const std::string name = "QanOwnWindowService";
    configureLibrary(name, {});
    const fs::path log = logOf(name, "Default", 1);
    fs::remove(log);   // a run before this one's
    qantest::Child child({QAN_TEST_SERVICE},
                         serviceEnvironment(name, {{"QAN_TEST_RECOVERY", "none"}, {"QAN_TEST_OWN_WINDOW", "1"}}));
    // The pattern ends with the line break, so a line that is still being written doesn't count as
    // done.
    const bool twoPasses = eventually([&] { return fileText(log).find(", pass 2 done\n") != std::string::npos; }, kBound);
    if (!twoPasses) {
        child.end(SIGKILL);   // a session stuck in its send would not end by itself
        FAIL() << "two passes not done within the bound:\n" << fileText(log);
    }
    EXPECT_EQ(child.end(SIGTERM), 0);
    // In the order posted, with the step's indent, each once.
    const std::string text = fileText(log);
    std::size_t at = 0;
    // Each search starts where the last match was found, so a line that stands earlier in the log
    // is not accepted and the order is checked along with the presence.
    for (const char* line : {",      step 1.1\n", ",      step 1.2\n", ",      step 1.3\n", ", pass 1 done\n",
                             ",      step 2.1\n", ",      step 2.3\n", ", pass 2 done\n"}) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in\n" << text;
    }
    // The search in order would pass over a repeated line, so one of the texts is also counted.
    EXPECT_EQ(countOf(text, "step 1.2"), 1u);
}

// The fuzzer's seeds and the inputs it found wrong: each send of each is
// answered and posted as its record says (statusrecord_input.h aborts
// otherwise), on a session of this thread.
TEST(StatusRecords, EverySeedIsPostedAsItsRecordSays)
{
    const fs::path folder = qantest::dataHome() / "statusrecords";
    fs::create_directories(folder);
    // One session in this process takes the records of all the files in turn, so what one file
    // leaves behind is still there for the next.
    statusrecordfuzz::Session session(folder);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(QAN_STATUSRECORD_SEEDS)) {
        const std::string bytes = fileText(entry.path());
        // Checks that the file led to at least one send. A file too short for one would otherwise
        // pass without having tested anything.
        EXPECT_GT(statusrecordfuzz::sendRecords(session, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size()),
                  0u)
            << entry.path();
        ++files;
    }
    // Keeps the test from passing on an empty folder, where the loop would never run.
    EXPECT_GE(files, 5);
}

} // namespace
