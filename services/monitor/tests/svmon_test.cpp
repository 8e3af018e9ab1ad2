// services/monitor/tests/svmon_test.cpp — the service monitor: its restart
// policy over a run of deaths, the process killer on real processes, and the
// monitor itself under the suite's service control, restarting a service
// killed with SIGKILL and leaving one stopped on purpose alone.

#include "services/monitor/svmon.h"
#include "services/monitor/tests/watchedservice.h"

#include "platform/registry.h"
#include "platform/service.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using svmon::RestartValues;

namespace {

using monitortest::waitUntil;

// A program started in a session of its own (as the service control starts
// a service) or as a plain child.
int spawnProgram(const std::vector<std::string>& arguments, bool ownSession)
{
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownSession)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

std::vector<int> childPids(int parent)
{
    std::vector<int> out;
    for (const svmon::ProcessEntry& p : svmon::listProcesses())
        if (p.parent == parent)
            out.push_back(p.pid);
    return out;
}

bool gone(int pid) { return svmon::processStart(pid) == 0; }

} // namespace

// ---- the restart policy -------------------------------------------------------------------

// With the defaults a service that dies again and again, each time as a new
// process, is restarted 300, 600 and 900 s after its first three deaths;
// the fourth gets no restart and the next look drops its registration.
TEST(RestartPolicy, RestartsAfterGrowingDelaysUpToTheLimit)
{
    RestartValues v;
    DWORD now = 100000;
    int restarts = 0;
    for (DWORD death = 1; death <= 4; ++death) {
        v.pid = 1000 + death;   // the restarted process's id, as the monitor records it
        const DWORD diedAt = now;
        auto d = svmon::decideRestart(&v, now);
        EXPECT_TRUE(d.endChildren) << death;
        EXPECT_FALSE(d.restartNow) << death;
        if (death == 4) {
            EXPECT_FALSE(v.nextRestart) << "no restart after the fourth death";
            d = svmon::decideRestart(&v, now + 5);
            EXPECT_TRUE(d.unwatch);
            break;
        }
        ASSERT_TRUE(v.nextRestart);
        EXPECT_EQ(*v.nextRestart - diedAt, 300 * death) << death;
        // Looked at every 5 s until the restart is due.
        for (now += 5; now < *v.nextRestart; now += 5)
            ASSERT_FALSE(svmon::decideRestart(&v, now).restartNow) << death << " at " << now;
        d = svmon::decideRestart(&v, now);
        ASSERT_TRUE(d.restartNow) << death;
        ++restarts;
        EXPECT_EQ(v.numRestarts.value_or(0), death);
        EXPECT_FALSE(v.checkedPid);
        // It dies again at once: every death lies within the window.
    }
    EXPECT_EQ(restarts, 3);
    EXPECT_EQ(v.totalRestarts, 3u);
    ASSERT_TRUE(v.restartWindow);
    EXPECT_EQ(*v.restartWindow, 100000u + 1800u) << "the window of the first death, 300 × (1 + 2 + 3)";
}

TEST(RestartPolicy, WindowLimitsAndSettings)
{
    struct Case {
        DWORD maxRestarts, interval, window;
    } cases[] = {{3, 300, 1800}, {3, 60, 900}, {1, 10, 900}, {4, 100, 1000}, {0, 300, 900}};
    for (const Case& c : cases)
        EXPECT_EQ(svmon::restartWindowLength(c.maxRestarts, c.interval), c.window) << c.maxRestarts << " " << c.interval;

    // MaxRestarts 0: the children are ended and nothing else happens.
    RestartValues none;
    none.pid = 7;
    none.maxRestarts = 0;
    auto d = svmon::decideRestart(&none, 5000);
    EXPECT_TRUE(d.endChildren);
    EXPECT_FALSE(none.nextRestart);
    EXPECT_FALSE(none.restartWindow);
    d = svmon::decideRestart(&none, 6000);
    EXPECT_FALSE(d.restartNow || d.unwatch || d.endChildren);

    // No PID recorded: nothing at all.
    RestartValues unknown;
    d = svmon::decideRestart(&unknown, 5000);
    EXPECT_FALSE(d.endChildren || d.restartNow || d.unwatch);
    EXPECT_FALSE(unknown.checkedPid);

    // A window that has passed starts the count again.
    RestartValues late;
    late.pid = 9;
    late.numRestarts = 3;
    late.restartWindow = 1000;
    late.checkedPid = 8;
    d = svmon::decideRestart(&late, 5000);
    EXPECT_EQ(late.numRestarts.value_or(99), 0u);
    EXPECT_EQ(late.nextRestart.value_or(0), 5300u);
    EXPECT_EQ(late.restartWindow.value_or(0), 6800u);
    // A window still open keeps its count: the limit holds.
    RestartValues open;
    open.pid = 10;
    open.numRestarts = 3;
    open.restartWindow = 9000;
    open.checkedPid = 8;
    svmon::decideRestart(&open, 5000);
    EXPECT_FALSE(open.nextRestart);
    EXPECT_EQ(open.restartWindow.value_or(0), 9000u);
}

// ---- the process killer -------------------------------------------------------------------

TEST(ProcessKiller, EndsDirectChildrenOnlyAndNeverItself)
{
    // A parent with two children, one of which has a child of its own.
    const int parent = spawnProgram({"/bin/sh", "-c", "sleep 60 & sh -c 'sleep 60 & wait' & wait"}, false);
    ASSERT_GT(parent, 0);
    ASSERT_TRUE(waitUntil([&] { return childPids(parent).size() == 2; }));
    const std::vector<int> children = childPids(parent);
    std::vector<int> grandchildren;
    ASSERT_TRUE(waitUntil([&] {
        grandchildren.clear();
        for (int c : children)
            for (int g : childPids(c))
                grandchildren.push_back(g);
        return grandchildren.size() == 1;
    }));
    EXPECT_EQ(svmon::endChildren(parent), 2);
    for (int c : children)
        EXPECT_TRUE(waitUntil([&] { return gone(c); })) << c;
    EXPECT_FALSE(gone(grandchildren[0])) << "a grandchild is left";
    ::kill(grandchildren[0], SIGKILL);
    ::waitpid(parent, nullptr, 0);

    // Process id 0 ends nothing; this process is never ended.
    EXPECT_EQ(svmon::endChildren(0), 0);
    EXPECT_TRUE(svmon::endProcess(static_cast<int>(::getpid())));

    // The killer started by a stopping process is its child: it ends the
    // others, started before it was asked, and not itself; the parent's
    // wait returns.
    const std::string script = std::string("sleep 60 & sleep 0.05; \"") + QAN_SVMON + "\" -k $$; wait; echo done";
    qantest::Child shell({"/bin/sh", "-c", script}, qantest::environmentWith({}));
    EXPECT_FALSE(shell.waitFor("done", 20).empty()) << shell.output();
    EXPECT_EQ(shell.end(0), 0);
}

// A child that leads a group of its own (a command a service runs) is asked
// to end with its group before it is killed: a script waiting for a program
// it runs hears of it at once and removes its working folder; one that
// ignores the ask is killed after the wait, with what it runs.
TEST(ProcessKiller, AChildIsAskedWithItsGroupBeforeItIsKilled)
{
    const auto folder = qantest::freshFolder();
    const struct {
        const char* what;
        const char* trap;
        bool cleaned;
    } cases[] = {
        {"cleans up", "rm -r \"$0\"; exit 3", true},
        {"ignores the ask", "", false},
    };
    for (const auto& c : cases) {
        const std::string working = (folder / c.what).string();
        const std::string script = std::string("trap '") + c.trap + "' TERM; mkdir \"$0\"; sleep 300";
        const int child = spawnProgram({"/bin/sh", "-c", script, working}, true);
        ASSERT_GT(child, 0) << c.what;
        ASSERT_TRUE(waitUntil([&] { return fs::exists(working) && childPids(child).size() == 1; })) << c.what;
        const int sleeper = childPids(child)[0];
        EXPECT_TRUE(svmon::endProcess(child, 1000)) << c.what;
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(!fs::exists(working), c.cleaned) << c.what;
        EXPECT_TRUE(waitUntil([&] { return gone(sleeper); })) << c.what << ": what it ran ended with it";
    }
}

// A child that named itself with a bracket and a line break (any process
// may) runs, and is found and ended as a child: its stat line was once read to the
// line break only, and the process taken for one already gone.
TEST(ProcessKiller, AChildNamedWithALineBreakIsSeenAndEnded)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_NAME, "odd) S 1\n2 3", 0, 0, 0);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_NE(svmon::processStart(child), 0u);
    const std::vector<svmon::ProcessEntry> children = svmon::childrenOf(static_cast<int>(::getpid()), {});
    EXPECT_TRUE(std::any_of(children.begin(), children.end(), [&](const svmon::ProcessEntry& e) { return e.pid == child; }));
    EXPECT_TRUE(svmon::endProcess(child, 2000));
    int status = 0;
    const bool ended =
        waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(3));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(ended && WIFSIGNALED(status)) << "the child was left running";
}

// A process that led its group and was killed: the children it left are
// found, though the system has taken them over.
TEST(ProcessKiller, FindsWhatADeadLeaderLeft)
{
    const int leader = spawnProgram({"/bin/sh", "-c", "sleep 60 & sleep 60 & wait"}, true);
    ASSERT_GT(leader, 0);
    ASSERT_TRUE(waitUntil([&] { return childPids(leader).size() == 2; }));
    const std::vector<int> children = childPids(leader);
    ::kill(leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
    ASSERT_TRUE(waitUntil([&] { return childPids(leader).empty(); }));
    EXPECT_EQ(svmon::childrenOf(leader, {}).size(), 2u);
    EXPECT_EQ(svmon::endChildren(leader), 2);
    for (int c : children)
        EXPECT_TRUE(waitUntil([&] { return gone(c); })) << c;
}

// ---- the monitor under the service control -------------------------------------------------

namespace {

constexpr const char* kWatched = "QanMonitoredService";

std::optional<DWORD> restartValue(const char* name)
{
    return plat::regReadDword(HKEY_LOCAL_MACHINE,
                              (std::string("SYSTEM\\CurrentControlSet\\Services\\") + kWatched + "\\Parameters\\Restart")
                                  .c_str(),
                              name);
}

void setDword(const std::string& key, const char* name, DWORD value)
{
    HKEY k{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
    plat::regSetValue(k, name, plat::REG_DWORD, &value, sizeof value);
    plat::regCloseKey(k);
}

using monitortest::fileText;
using monitortest::Status;
using monitortest::statusOf;

} // namespace

TEST(ServiceMonitor, RestartsAKilledServiceAndNotOneStoppedOnPurpose)
{
    // The watched service: a framework service with one library.
    const std::string libraryKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kWatched + "\\Libraries\\Default";
    ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, libraryKey.c_str(), "LibraryType", "HoldfastMgr"), 0u);
    ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, libraryKey.c_str(), "LibraryName", "Default"), 0u);
    setDword(libraryKey, "CheckEverySecs", 1);
    plat::ServiceConfig config;
    config.displayName = kWatched;
    config.binaryPath = QAN_TEST_SERVICE;
    config.serviceType = 0x110;
    plat::serviceDelete(kWatched);
    ASSERT_EQ(plat::serviceCreate(kWatched, config), 0u);
    const std::string restartKey = std::string("SYSTEM\\CurrentControlSet\\Services\\") + kWatched + "\\Parameters\\Restart";
    setDword(restartKey, "RestartInterval", 1);

    // The monitor, installed as "-i" does it, looking every 200 ms.
    {
        qantest::Child install({QAN_SVMON, "-i"}, qantest::environmentWith({}));
        EXPECT_FALSE(install.waitFor("systemd", 20).empty()) << install.output();
        EXPECT_EQ(install.end(0), 0);
    }
    ASSERT_TRUE(plat::serviceExists(svmon::kMonitorName));
    setDword(std::string("SYSTEM\\CurrentControlSet\\Services\\") + svmon::kMonitorName + "\\Parameters",
             "PollMilliseconds", 200);

    // The service under the supervisor, which starts the monitor in a
    // session of its own.
    qantest::Child supervisor({QAN_SUPERVISOR, "run", kWatched}, qantest::environmentWith({{"QAN_TEST_RECOVERY", "none"}}));
    ASSERT_TRUE(waitUntil([] { return statusOf(kWatched).state == plat::SERVICE_RUNNING; })) << supervisor.output();
    ASSERT_TRUE(waitUntil([] { return statusOf(svmon::kMonitorName).state == plat::SERVICE_RUNNING; }));
    const int first = statusOf(kWatched).pid;
    ASSERT_TRUE(waitUntil([&] { return restartValue("PID").value_or(0) == static_cast<DWORD>(first); }))
        << "the monitor records the process it watches";

    // Killed with every process it started: started again after its
    // restart interval, as a new process, by the monitor, which is none of
    // them.
    const int monitor = statusOf(svmon::kMonitorName).pid;
    std::vector<int> tree{first};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const svmon::ProcessEntry& child : svmon::childrenOf(tree[i], {}))
            tree.push_back(child.pid);
    for (const int pid : tree)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitUntil([&] {
        const Status s = statusOf(kWatched);
        return s.state == plat::SERVICE_RUNNING && s.pid != first && s.pid > 0;
    })) << supervisor.output();
    EXPECT_EQ(restartValue("TotalRestarts").value_or(0), 1u);
    EXPECT_EQ(statusOf(svmon::kMonitorName).pid, monitor);
    const int second = statusOf(kWatched).pid;
    EXPECT_TRUE(waitUntil([&] { return restartValue("PID").value_or(0) == static_cast<DWORD>(second); }));
    EXPECT_NE(fileText(qantest::dataHome() / "logs" / "ORVDMServiceMonitor.events.log").find(kWatched),
              std::string::npos);

    // Stopped on purpose: it stays stopped, and the monitor, with nothing
    // left to watch, stops itself.
    ASSERT_EQ(plat::serviceControl(kWatched, plat::SERVICE_CONTROL_STOP, nullptr), 0u);
    ASSERT_TRUE(waitUntil([] { return statusOf(kWatched).state == plat::SERVICE_STOPPED; }));
    EXPECT_EQ(statusOf(kWatched).exit, 0u);
    EXPECT_TRUE(waitUntil([] { return statusOf(svmon::kMonitorName).state == plat::SERVICE_STOPPED; }));
    std::this_thread::sleep_for(600ms);   // three looks of the monitor, had it still run
    EXPECT_EQ(statusOf(kWatched).state, plat::SERVICE_STOPPED);
    EXPECT_EQ(restartValue("TotalRestarts").value_or(0), 1u);

    {
        qantest::Child remove({QAN_SVMON, "-u"}, qantest::environmentWith({}));
        EXPECT_EQ(remove.end(0), 0);
    }
    EXPECT_FALSE(plat::serviceExists(svmon::kMonitorName));
}

// A service found dead whose process id another process has by now (ids
// come round within minutes on a busy machine): the monitor ends nothing of
// that process, whose children once went as what the dead service had left
// (another test's make run script lost its server so).
TEST(ServiceMonitor, ADeadServicesIdGivenToAnotherProcessLeavesThatProcessAlone)
{
    constexpr const char* kDead = "QanServiceFoundDead";
    const std::string serviceKey = std::string("SYSTEM\\CurrentControlSet\\Services\\") + kDead;
    plat::ServiceConfig config;
    config.displayName = kDead;
    config.binaryPath = "/bin/sleep";
    config.serviceType = 0x110;
    plat::serviceDelete(kDead);
    ASSERT_EQ(plat::serviceCreate(kDead, config), 0u);
    // No restart while the test runs: the death's first look is the one
    // that ends what the dead process left.
    setDword(serviceKey + "\\Parameters\\Restart", "RestartInterval", 3600);
    int dead = 0;
    ASSERT_EQ(plat::serviceStart(kDead, {"60"}, &dead, true), 0u);
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);
    ASSERT_EQ(statusOf(kDead).exit, plat::ERROR_PROCESS_ABORTED);

    // The process that has the dead service's id, as far as the monitor can
    // tell, with a child of its own.
    const int other = spawnProgram({"/bin/sh", "-c", "sleep 60 & wait"}, true);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(waitUntil([&] { return childPids(other).size() == 1; }));
    const int child = childPids(other)[0];
    setDword(serviceKey + "\\Parameters\\Restart", "PID", static_cast<DWORD>(other));

    {
        qantest::Child install({QAN_SVMON, "-i"}, qantest::environmentWith({}));
        EXPECT_EQ(install.end(0), 0) << install.output();
    }
    const std::string registration =
        std::string("SYSTEM\\CurrentControlSet\\Services\\") + svmon::kMonitorName + "\\Parameters\\Services\\" + kDead;
    setDword(registration, "CheckedPID", 0);   // registered, its death not seen yet
    ASSERT_EQ(plat::serviceStart(svmon::kMonitorName, {}, nullptr, false), 0u);
    EXPECT_TRUE(waitUntil([&] {
        return plat::regReadDword(HKEY_LOCAL_MACHINE, registration.c_str(), "CheckedPID").value_or(0) ==
               static_cast<DWORD>(other);
    })) << "the monitor took in the death";
    // Stopped, the monitor has finished the look that took it in.
    ASSERT_EQ(plat::serviceControl(svmon::kMonitorName, plat::SERVICE_CONTROL_STOP, nullptr), 0u);
    EXPECT_TRUE(waitUntil([] { return statusOf(svmon::kMonitorName).state == plat::SERVICE_STOPPED; }));
    EXPECT_FALSE(gone(child)) << "the other process's child was ended as what the dead service left";
    ::kill(-other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    {
        qantest::Child remove({QAN_SVMON, "-u"}, qantest::environmentWith({}));
        EXPECT_EQ(remove.end(0), 0);
    }
    plat::serviceDelete(kDead);
}
