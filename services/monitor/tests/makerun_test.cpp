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
#include <string>
#include <thread>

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
