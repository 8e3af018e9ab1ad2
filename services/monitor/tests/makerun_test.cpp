// services/monitor/tests/makerun_test.cpp — the suite as `make run` starts
// it (scripts/run.sh over this build's programs, a new data home): the six
// services run on the new library without logging a failure at every pass;
// each of them, killed, is running again (the time it took printed: the
// monitor's next look, a second, on a quiet machine), and Ctrl-C then
// stops every one of them cleanly; a desktop that cannot start is told,
// and so is a port another program holds, with the setting that chooses
// another.

#include "services/monitor/tests/watchedservice.h"

#include "platform/module.h"
#include "platform/service.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using monitortest::fileText;
using monitortest::Status;
using monitortest::statusOf;
using monitortest::waitUntil;

constexpr const char* kServices[] = {"ORVDMPrintPlotManager",    "ORVDMRenditionManager", "ORVDMLifeCycleManager",
                                     "ORVDMProcessManager",      "ORVDMNotificationManager", "ORVDMCacheManager"};
constexpr const char* kPrograms[] = {"QanPrSrv", "QanRnSrv", "QanWpSrv", "QanPcSrv", "QanNtSrv", "QanCaSrv"};

// Where each library trace file of the data home ends now.
std::map<std::filesystem::path, std::uintmax_t> logEnds()
{
    std::map<std::filesystem::path, std::uintmax_t> ends;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(qantest::dataHome() / "logs", ec))
        if (entry.path().extension() == ".log")
            ends[entry.path()] = entry.file_size(ec);
    return ends;
}

// The lines a service program wrote into the trace files after `since` at
// the error level (L1): how many for each program, and one of them.
std::map<std::string, std::pair<int, std::string>> failuresSince(const std::map<std::filesystem::path, std::uintmax_t>& since)
{
    std::map<std::string, std::pair<int, std::string>> failures;
    for (const auto& [path, end] : logEnds()) {
        const auto was = since.find(path);
        std::ifstream in(path);
        in.seekg(static_cast<std::streamoff>(was == since.end() || was->second > end ? 0 : was->second));
        std::string line;
        while (std::getline(in, line)) {
            for (const char* program : kPrograms)
                if (line.find(std::string(" ") + program + " L1 ") != std::string::npos) {
                    auto& [count, sample] = failures[program];
                    if (count++ == 0)
                        sample = path.filename().string() + ": " + line;
                }
        }
    }
    return failures;
}

// The environment of scripts/run.sh on a data home of its own, without a
// display (no desktop).
std::vector<std::string> runEnvironment(const std::filesystem::path& home,
                                        std::vector<std::pair<std::string, std::string>> more = {})
{
    more.insert(more.begin(), {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    return qantest::environmentWith(qantest::servedLibrarySettings(home.string(), "admin", "make-run-secret", more));
}

// What `qansvc status` tells of a service of that data home: its state and
// process id; 0 when it runs in no process.
Status statusIn(const std::filesystem::path& home, const char* name)
{
    qantest::Child status({plat::moduleFolder() + "/qansvc", "status", name},
                          qantest::environmentWith({{"QAN_HOME", home.string()}}));
    status.endWithin(60, SIGKILL);
    Status out;
    std::smatch m;
    const std::string& said = status.output();
    if (std::regex_search(said, m, std::regex(" (RUNNING|STOPPED) exit ([0-9]+) pid ([0-9]+)"))) {
        out.state = m[1] == "RUNNING" ? plat::SERVICE_RUNNING : plat::SERVICE_STOPPED;
        out.exit = static_cast<DWORD>(std::stoul(m[2]));
        out.pid = std::stoi(m[3]);
    }
    return out;
}

// Whether the six services and the monitor of that data home all run.
bool allRunIn(const std::filesystem::path& home)
{
    for (const char* name : kServices)
        if (statusIn(home, name).state != plat::SERVICE_RUNNING)
            return false;
    return statusIn(home, "ORVDMServiceMonitor").state == plat::SERVICE_RUNNING;
}

// A port on loopback that another program listens on while the object lives.
class HeldPort {
public:
    HeldPort()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = std::to_string(ntohs(a.sin_port));
    }
    ~HeldPort() { ::close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    const std::string& port() const { return port_; }

private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string port_;
};

} // namespace

TEST(MakeRun, EveryKilledServiceIsBackAndCtrlCStopsThemAll)
{
    // The display named is one no X server serves: the desktop cannot start,
    // which the script tells, and the rest serves on.
    qantest::Child run({"/bin/bash", QAN_RUN_SCRIPT},
                       qantest::environmentWith(qantest::servedLibrarySettings(
                           qantest::dataHome().string(), "admin", "make-run-secret",
                           {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", ":65535"}, {"WAYLAND_DISPLAY", ""},
                            {"QT_QPA_PLATFORM", "xcb"}})),
                       qantest::Child::Reach::Tree);
    // However the test ends, the suite ends as Ctrl-C ends it, services
    // the monitor started again among them; should the program die, what
    // the script started is killed with it.
    struct Stop {
        qantest::Child& run;
        ~Stop()
        {
            run.signal(SIGINT);
            run.end(0);
        }
    } stop{run};
    ASSERT_FALSE(run.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << run.output();
    EXPECT_FALSE(run.waitFor("the desktop ended with exit status ([0-9]+); the server serves on", 120).empty())
        << run.output();
    for (const char* name : kServices)
        ASSERT_TRUE(waitUntil([&] { return statusOf(name).state == plat::SERVICE_RUNNING; }, 120s))
            << name << " " << statusOf(name).state << " " << statusOf(name).exit << "\n" << run.output() << "\n"
            << fileText(qantest::dataHome() / "logs" / (std::string(name) + ".events.log"));

    // Running on the new library, no service logs an error: one that polls
    // a library call that fails, or that its login takes for a failure (a
    // user in no group, a library whose configuration names no
    // administrator login, a settings file that is not there), logs it at
    // every pass, some lines a second, until the disk is full.
    // Measured over two windows of five seconds after the sessions' first
    // looks (each waits its start delay first): the cache manager's first
    // pass reads the library's cache configuration, which a new library has
    // none of, and says so once, which a loaded machine may bring into the
    // first window. An error of every pass is in both.
    std::this_thread::sleep_for(8s);
    const auto before = logEnds();
    std::this_thread::sleep_for(5s);
    const auto between = logEnds();
    const auto first = failuresSince(before);
    std::this_thread::sleep_for(5s);
    for (const auto& [program, failed] : failuresSince(between))
        if (first.count(program))
            ADD_FAILURE() << program << " logged " << first.at(program).first << " and then " << failed.first
                          << " errors in two windows of five seconds, such as\n" << failed.second;

    // All killed at once: each is back, started again by the monitor. The
    // two minutes are a guard against a restart that never comes: six
    // sanitized services starting at once on two loaded cores take
    // seconds.
    std::map<std::string, int> firsts;
    for (const char* name : kServices) {
        firsts[name] = statusOf(name).pid;
        ASSERT_GT(firsts[name], 0) << name;
    }
    for (const char* name : kServices)
        ::kill(firsts[name], SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    for (const char* name : kServices) {
        const int first = firsts[name];
        const bool back = waitUntil(
            [&] {
                const Status s = statusOf(name);
                return s.state == plat::SERVICE_RUNNING && s.pid > 0 && s.pid != first;
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(killed + 120s - std::chrono::steady_clock::now()));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
        std::printf("%s: killed, running again after %lld ms\n", name, static_cast<long long>(took.count()));
        EXPECT_TRUE(back) << name << "\n" << run.output() << "\nthe monitor's events:\n"
                          << fileText(qantest::dataHome() / "logs" / "ORVDMServiceMonitor.events.log")
                          << "\nits own events:\n"
                          << fileText(qantest::dataHome() / "logs" / (std::string(name) + ".events.log"));
    }

    // Ctrl-C: every service, those the monitor started again among them,
    // ends STOPPED with exit 0, and the monitor with them.
    run.signal(SIGINT);
    EXPECT_GE(run.end(0), 0);
    for (const char* name : kServices) {
        const Status s = statusOf(name);
        EXPECT_EQ(s.state, plat::SERVICE_STOPPED) << name;
        EXPECT_EQ(s.exit, 0u) << name << "\n" << run.output();
    }
    EXPECT_TRUE(waitUntil([] { return statusOf("ORVDMServiceMonitor").state == plat::SERVICE_STOPPED; }, 10s));
}

// A person whose machine already serves on the port make run uses is told
// which setting chooses another: for the library server, whose start then
// ends, and for the community server, without which the suite serves on.
TEST(MakeRun, APortAnotherProgramHoldsIsToldWithTheSettingThatChoosesAnother)
{
    const HeldPort server, community;
    ASSERT_FALSE(server.port().empty());
    ASSERT_FALSE(community.port().empty());
    const auto runWith = [](const std::string& serverPort, const std::string& communityPort) {
        return qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                         {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                         {"QAN_LISTENER_PORT", serverPort},
                                         {"QAN_COMMUNITY_PORT", communityPort},
                                         {"QAN_HOLDFAST_ADMIN_PASSWORD", "make-run-secret"},
                                         {"QAN_BIN", plat::moduleFolder()},
                                         {"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""}});
    };

    qantest::Child served({"/bin/bash", QAN_RUN_SCRIPT}, runWith("0", community.port()), qantest::Child::Reach::Tree);
    EXPECT_FALSE(served.waitFor("another program listens on port " + community.port() +
                                    "; QAN_COMMUNITY_PORT chooses the community server's port",
                                300)
                     .empty())
        << served.output();
    EXPECT_FALSE(served.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << served.output();
    EXPECT_EQ(served.output().find("qancommunity: qancommunity:"), std::string::npos)
        << "each line is named once:\n" << served.output();
    served.signal(SIGINT);
    EXPECT_EQ(served.endWithin(60, SIGKILL), 0) << served.output();

    qantest::Child refused({"/bin/bash", QAN_RUN_SCRIPT}, runWith(server.port(), "0"), qantest::Child::Reach::Tree);
    EXPECT_NE(refused.endWithin(120, SIGKILL), 0) << refused.output();
    EXPECT_NE(refused.output().find("another program listens on port " + server.port() +
                                    "; QAN_LISTENER_PORT chooses the library server's port, as in: "
                                    "QAN_LISTENER_PORT=8081 make run"),
              std::string::npos)
        << refused.output();

    // Without them in the environment the ports are the lines of run.conf
    // beside the script, which the sentence names; a line that is no port
    // number is told, and the default port taken.
    const std::filesystem::path scripts = qantest::freshFolder("make-run-conf");
    std::filesystem::copy_file(QAN_RUN_SCRIPT, scripts / "run.sh");
    std::ofstream(scripts / "run.conf") << "QAN_LISTENER_PORT = " << server.port() << "\nQAN_COMMUNITY_PORT=15x3\n";
    qantest::Child configured({"/bin/bash", (scripts / "run.sh").string()}, runWith("", ""), qantest::Child::Reach::Tree);
    EXPECT_NE(configured.endWithin(120, SIGKILL), 0) << configured.output();
    const std::string conf = (scripts / "run.conf").string();
    EXPECT_NE(configured.output().find("run.sh: " + conf + ": QAN_COMMUNITY_PORT=15x3 is no port number from 0 to "
                                       "65535; the default port 1533 is used"),
              std::string::npos)
        << configured.output();
    EXPECT_NE(configured.output().find("another program listens on port " + server.port() +
                                       "; QAN_LISTENER_PORT chooses the library server's port, as in: "
                                       "QAN_LISTENER_PORT=8081 make run (or its line in " + conf + ")"),
              std::string::npos)
        << configured.output();
}

// The registry store's syncs of each program of a first start, from strace's
// record of the run: the program of each process and thread (its last
// execve, or its parent's), and the syncs of the store's files it made.
struct SyncsOfAProgram {
    std::string program;   // the program's name and first argument
    int syncs = 0;
};
std::map<pid_t, SyncsOfAProgram> registrySyncs(const std::filesystem::path& trace)
{
    std::map<pid_t, pid_t> programOf;   // process or thread -> the process that ran its program
    std::map<pid_t, SyncsOfAProgram> programs;
    const std::regex line("^([0-9]+) +(.*)$");
    const std::regex exec("^execve\\(\"([^\"]*)\", \\[\"[^\"]*\"(, \"([^\"]*)\")?");
    const std::regex child("(clone3?|vfork|fork)(\\(| resumed>).* = ([0-9]+)$");
    const std::regex sync("^(fsync|fdatasync)\\([0-9]+<[^>]*/registry/registry\\.db");
    std::ifstream in(trace);
    std::string text;
    std::smatch m, what;
    while (std::getline(in, text)) {
        if (!std::regex_match(text, m, line))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stoi(m[1]));
        const std::string call = m[2];
        if (std::regex_search(call, what, exec) && call.find(" = -1 ") == std::string::npos) {
            programOf[pid] = pid;
            programs[pid].program = std::filesystem::path(what[1].str()).filename().string() +
                                    (what[3].matched ? " " + what[3].str() : std::string());
        } else if (std::regex_search(call, what, child)) {
            const auto parent = programOf.find(pid);
            programOf[static_cast<pid_t>(std::stoi(what[3]))] = parent == programOf.end() ? pid : parent->second;
        } else if (std::regex_search(call, what, sync)) {
            const auto owner = programOf.find(pid);
            ++programs[owner == programOf.end() ? pid : owner->second].syncs;
        }
    }
    return programs;
}

// A first start writes hundreds of values into the registry store (the
// server's classes, the new library's record and set-up, the services'
// entries, the viewer's file types). Each program of it makes them durable
// together, a few syncs of the store's log, rather than one sync a value:
// the server's start once took 1,430 of them and the viewer's installation
// 32. The server's some 700 commits still copy the log back into the store
// every 128 pages, two syncs each, which keeps its file small on a nearly
// full disk. The run is traced by strace; the first start's programs are
// the server and the installations before and beside it.
TEST(MakeRun, AFirstStartSyncsTheRegistryStoreAFewTimesAProgramRatherThanOnceAValue)
{
    if (std::system("strace -f -qq -o /dev/null true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here (scripts/deps.sh installs it; a container may forbid ptrace)";
    const std::filesystem::path home = qantest::freshFolder("first-start-syncs");
    const std::filesystem::path trace = qantest::freshFolder("first-start-trace") / "run.strace";
    // strace, given the program to run and a file, ignores Ctrl-C; the
    // script is its child, told to end as Ctrl-C tells it. The sanitized
    // build's leak check cannot run under a tracer, and fails every
    // program's end there: it is left out.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = runEnvironment(
        home, {{"ASAN_OPTIONS", (sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0"}});
    qantest::Child run({"/usr/bin/env", "strace", "-f", "--seccomp-bpf", "-qq", "-y", "-s", "4096", "-e", "trace=execve,fork,vfork,clone,clone3,fsync,fdatasync",
                        "-o", trace.string(), "/bin/bash", QAN_RUN_SCRIPT},
                       environment, qantest::Child::Reach::Tree);
    ASSERT_FALSE(run.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << run.output();
    EXPECT_TRUE(waitUntil([&] { return allRunIn(home); }, 120s)) << run.output();
    std::string children;
    std::getline(std::ifstream("/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid()) + "/children"),
                 children);
    ASSERT_FALSE(children.empty()) << "the script under strace";
    ::kill(static_cast<pid_t>(std::stoi(children)), SIGINT);
    EXPECT_EQ(run.endWithin(120, SIGKILL), 0) << run.output();

    // The programs of the first start, each run by the script.
    const std::regex firstStart("^(qanserver|Qan[A-Za-z]+ -i|qansvc restart-policy|lumoview /INSTALL)$");
    constexpr int kFewSyncs = 20, kServerSyncs = 160;
    int programs = 0, syncs = 0;
    std::ostringstream table;
    for (const auto& [pid, p] : registrySyncs(trace)) {
        if (!std::regex_match(p.program, firstStart))
            continue;
        ++programs;
        syncs += p.syncs;
        table << "  " << p.program << " (process " << pid << "): " << p.syncs << "\n";
        EXPECT_LE(p.syncs, p.program == "qanserver" ? kServerSyncs : kFewSyncs)
            << p.program << " syncs the registry store about once a value it writes";
    }
    std::printf("the first start's registry syncs: %d in %d programs\n%s", syncs, programs, table.str().c_str());
    EXPECT_GE(programs, 8) << "the server, the six services' and the monitor's installations:\n" << table.str();
}

// A second make run on a data home the suite runs on says so and ends,
// installing nothing and starting nothing: without that it installed the
// services again under those that ran and started a second server on the
// same library.
TEST(MakeRun, ASecondRunOnTheSameDataHomeIsToldAndLeavesTheFirstServing)
{
    const std::filesystem::path home = qantest::freshFolder("second-run");
    qantest::Child first({"/bin/bash", QAN_RUN_SCRIPT}, runEnvironment(home), qantest::Child::Reach::Tree);
    ASSERT_FALSE(first.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << first.output();
    ASSERT_TRUE(waitUntil([&] { return allRunIn(home); }, 120s)) << first.output();
    std::map<std::string, int> pids;
    for (const char* name : kServices)
        pids[name] = statusIn(home, name).pid;

    qantest::Child second({"/bin/bash", QAN_RUN_SCRIPT}, runEnvironment(home), qantest::Child::Reach::Tree);
    EXPECT_EQ(second.endWithin(60, SIGKILL), 1) << second.output();
    EXPECT_NE(second.output().find("run.sh: the suite runs already on the data home " + home.string() +
                                   " (make run, process " + std::to_string(first.pid()) + "); Ctrl-C in its terminal stops it"),
              std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("qanserver"), std::string::npos) << second.output();
    for (const char* name : kServices) {
        const Status now = statusIn(home, name);
        EXPECT_EQ(now.state, plat::SERVICE_RUNNING) << name;
        EXPECT_EQ(now.pid, pids[name]) << name << " was started again";
    }
    EXPECT_EQ(first.output().find("stopping"), std::string::npos) << first.output();
    first.signal(SIGINT);
    EXPECT_EQ(first.endWithin(120, SIGKILL), 0) << first.output();
}

// Every program of a run killed at once (a machine's power cut short of the
// disk, an out-of-memory killer) leaves its sockets, locks and service
// records behind: the next make run comes up all the same, with nothing
// cleared by hand, and Ctrl-C then stops each service once, cleanly.
TEST(MakeRun, AStartAfterEveryProgramWasKilledComesUpAndCtrlCStopsEachServiceOnce)
{
    const std::filesystem::path home = qantest::freshFolder("killed-run");
    {
        qantest::Child killed({"/bin/bash", QAN_RUN_SCRIPT}, runEnvironment(home), qantest::Child::Reach::Tree);
        ASSERT_FALSE(killed.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << killed.output();
        ASSERT_TRUE(waitUntil([&] { return allRunIn(home); }, 120s)) << killed.output();
        // Killed until none is left: the monitor, killed after a service,
        // may have started it again meanwhile.
        // Those whose environment names the data home, however they left the
        // script's tree.
        EXPECT_TRUE(waitUntil(
            [&] {
                return qantest::forEachProcessWith("QAN_HOME=" + home.string(), [](int held, int pid) {
                    qantest::signalThrough(held, pid, SIGKILL);
                }) == 0;
            },
            60s));
        killed.endWithin(60, SIGKILL);
    }

    qantest::Child again({"/bin/bash", QAN_RUN_SCRIPT}, runEnvironment(home), qantest::Child::Reach::Tree);
    ASSERT_FALSE(again.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << again.output();
    EXPECT_TRUE(waitUntil([&] { return allRunIn(home); }, 120s)) << again.output();
    EXPECT_FALSE(again.waitFor("qancommunity: listening on", 60).empty()) << again.output();
    again.signal(SIGINT);
    EXPECT_EQ(again.endWithin(120, SIGKILL), 0) << again.output();
    for (const char* name : kServices) {
        const Status s = statusIn(home, name);
        EXPECT_EQ(s.state, plat::SERVICE_STOPPED) << name;
        EXPECT_EQ(s.exit, 0u) << name;
        // The killed run's services wrote no line of their end; this run's one each.
        const std::string events = fileText(home / "logs" / (std::string(name) + ".events.log"));
        const std::string stopped = std::string("The ") + name + " service was stopped.";
        std::size_t lines = 0;
        for (auto at = events.find(stopped); at != std::string::npos; at = events.find(stopped, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << name << ":\n" << events << again.output();
    }
}

// The administrator's password changed while the suite runs: the command
// names the services it gave the new password, and the running services,
// the same processes, take it without a restart: each session's next login
// with the old one is refused (told in the service's event log with the
// library's reason), and the one after it takes the new one.
TEST(MakeRun, ANewAdministratorsPasswordIsTakenByTheRunningServicesAfterTheOldOnesRefusal)
{
    const std::filesystem::path home = qantest::freshFolder("new-password");
    qantest::Child run({"/bin/bash", QAN_RUN_SCRIPT}, runEnvironment(home), qantest::Child::Reach::Tree);
    ASSERT_FALSE(run.waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << run.output();
    ASSERT_TRUE(waitUntil([&] { return allRunIn(home); }, 120s)) << run.output();
    std::map<std::string, int> pids;
    std::map<std::string, std::size_t> told;
    const auto events = [&](const char* name) {
        return fileText(home / "logs" / (std::string(name) + ".events.log")).substr(told[name]);
    };
    for (const char* name : kServices) {
        pids[name] = statusIn(home, name).pid;
        told[name] = events(name).size();
    }

    const std::string said = qantest::commandOutput("printf '%s\\n' 'the-new-secret' | QAN_HOME='" + home.string() +
                                                    "' '" + plat::moduleFolder() + "/qanserver' --set-password admin 2>&1");
    for (const char* name : kServices)
        EXPECT_NE(said.find(name), std::string::npos) << name << " is not named: " << said;
    EXPECT_NE(said.find("log in as admin and are given it; the running ones take it once the library refuses the old one"),
              std::string::npos) << said;

    // The slowest session looks every 30 seconds, and again as long after a refusal.
    const std::string refused = "The library Default cannot be logged in to as \"admin\": ";
    const std::string again = "The library Default is logged in to again, after ";
    for (const char* name : kServices) {
        EXPECT_TRUE(waitUntil([&] {
            const std::string text = events(name);
            return text.find(refused) != std::string::npos && text.find(again, text.rfind(refused)) != std::string::npos;
        }, 180s)) << name << ":\n" << events(name);
        const std::string text = events(name);
        EXPECT_EQ(text.find(refused + "The user id or password is not valid for this library (error 0x80044D05)."),
                  text.find(refused)) << name << ":\n" << text;
        // The service writes its login's line first and then its status, which
        // a read between the two still found telling of the refusal.
        Status now = statusIn(home, name);
        EXPECT_TRUE(waitUntil([&] { return (now = statusIn(home, name)).exit == 0; }, 30s))
            << name << " says its login is refused";
        EXPECT_EQ(now.state, plat::SERVICE_RUNNING) << name;
        EXPECT_EQ(now.pid, pids[name]) << name << " was started again";
        EXPECT_EQ(text.find("the-new-secret"), std::string::npos) << name << ":\n" << text;
    }
    run.signal(SIGINT);
    EXPECT_EQ(run.endWithin(120, SIGKILL), 0) << run.output();
}
