// services/framework/tests/daemon_test.cpp — a service program under the
// service control (start, pause, continue, stop, an abnormal end) and under
// systemd's notify protocol (ready, status, watchdog, stopping).

#include "services/framework/servcinternal.h"

#include "platform/messagepipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct LibrarySettings {
    std::string name = "Default";
    int sessions = 1;
    bool sessionsMissing = false;
    DWORD checkEverySecs = 1;
    DWORD maxLogK = 64;
    // No reader of the status pipes waits here; missing: the default wait.
    std::optional<DWORD> sessionStartDelayMs = 0;
};

// The library of a service as the console writes it.
void configureLibrary(const std::string& service, const LibrarySettings& s)
{
    const std::string key = "SOFTWARE\\ORV\\Tq5 Corvane\\" + service + "\\Libraries\\" + s.name;
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ORV\\Tq5 Corvane\\" + service).c_str());
    HKEY k{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
    plat::regSetValue(k, "LibraryType", plat::REG_SZ, "HoldfastMgr", 12);
    plat::regSetValue(k, "LibraryName", plat::REG_SZ, s.name.c_str(), static_cast<DWORD>(s.name.size() + 1));
    const DWORD one = 1;
    plat::regSetValue(k, "EnableLogging", plat::REG_DWORD, &one, 4);
    plat::regSetValue(k, "CheckEverySecs", plat::REG_DWORD, &s.checkEverySecs, 4);
    plat::regSetValue(k, "MaxLogFileSizeInK", plat::REG_DWORD, &s.maxLogK, 4);
    if (s.sessionStartDelayMs)
        plat::regSetValue(k, "SessionStartDelayMs", plat::REG_DWORD, &*s.sessionStartDelayMs, 4);
    if (!s.sessionsMissing) {
        const DWORD n = static_cast<DWORD>(s.sessions);
        plat::regSetValue(k, "Sessions", plat::REG_DWORD, &n, 4);
    }
    plat::regCloseKey(k);
}

fs::path logOf(const std::string& service, const std::string& library, int session)
{
    return qantest::dataHome() / "logs" / (service + "_" + library + "_" + std::to_string(session) + ".log");
}

// ---- Under the supervisor and under systemd ---------------------------------------------

void installTestService(const std::string& name)
{
    plat::ServiceConfig config;
    config.displayName = name;
    config.binaryPath = QAN_TEST_SERVICE;
    config.serviceType = kServiceTypeOwnInteractive;
    plat::serviceDelete(name.c_str());
    ASSERT_EQ(plat::serviceCreate(name.c_str(), config), 0u);
}

// The test service installed under its name, its library configured, and
// steered by the test's environment to run under that name with no recovery.
struct InstalledService {
    explicit InstalledService(const std::string& serviceName) : name(serviceName)
    {
        configureLibrary(name, {});
        installTestService(name);
    }
    const std::string name;
    qantest::ScopedEnvironment service{"QAN_TEST_SERVICE_NAME", name};
    qantest::ScopedEnvironment recovery{"QAN_TEST_RECOVERY", "none"};
};

TEST(ServiceControl, StartPauseStopAndAbnormalEnd)
{
    const InstalledService installed("QanControlledService");
    const std::string& name = installed.name;
    int pid = 0;
    ASSERT_EQ(plat::serviceStart(name.c_str(), {}, &pid, true), 0u);
    plat::ServiceStatus status;
    const auto stateIs = [&](DWORD state) {
        return eventually([&] { return plat::serviceQueryStatus(name.c_str(), &status, nullptr) == 0
                                       && status.dwCurrentState == state; });
    };
    ASSERT_TRUE(stateIs(plat::SERVICE_RUNNING));
    EXPECT_EQ(plat::serviceStart(name.c_str(), {}, nullptr, true), plat::ERROR_SERVICE_ALREADY_RUNNING);
    {
        // A second instance started by hand ends at once and leaves the
        // running one's record alone.
        qantest::Child second({QAN_TEST_SERVICE}, qantest::environmentWith({{"QAN_SERVICE_NAME", name}}));
        EXPECT_EQ(second.end(0), static_cast<int>(plat::ERROR_SERVICE_ALREADY_RUNNING & 0xFF));
        int running = 0;
        ASSERT_EQ(plat::serviceQueryStatus(name.c_str(), &status, &running), 0u);
        EXPECT_EQ(status.dwCurrentState, plat::SERVICE_RUNNING);
        EXPECT_EQ(running, pid);
    }
    ASSERT_EQ(plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_PAUSE, nullptr), 0u);
    ASSERT_TRUE(stateIs(plat::SERVICE_PAUSED));
    const fs::path log = logOf(name, "Default", 1);
    ASSERT_TRUE(eventually([&] { return fileText(log).find("The service is paused") != std::string::npos; }));
    ASSERT_EQ(plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_CONTINUE, nullptr), 0u);
    ASSERT_TRUE(stateIs(plat::SERVICE_RUNNING));
    ASSERT_TRUE(eventually([&] { return fileText(log).find("The service has resumed") != std::string::npos; }));
    ASSERT_EQ(plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_STOP, nullptr), 0u);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0);
    ASSERT_EQ(plat::serviceQueryStatus(name.c_str(), &status, nullptr), 0u);
    EXPECT_EQ(status.dwCurrentState, plat::SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_EQ(plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_STOP, nullptr), plat::ERROR_SERVICE_NOT_ACTIVE);

    // Killed: reported as ended abnormally, by pid alone and by its parent.
    for (bool parentSees : {false, true}) {
        ASSERT_EQ(plat::serviceStart(name.c_str(), {}, &pid, true), 0u);
        ASSERT_TRUE(stateIs(plat::SERVICE_RUNNING));
        kill(pid, SIGKILL);
        waitpid(pid, &waitStatus, 0);
        if (parentSees)
            plat::serviceRecordChildEnd(name.c_str(), pid, waitStatus);
        ASSERT_EQ(plat::serviceQueryStatus(name.c_str(), &status, nullptr), 0u);
        EXPECT_EQ(status.dwCurrentState, plat::SERVICE_STOPPED) << parentSees;
        EXPECT_EQ(status.dwWin32ExitCode, plat::ERROR_PROCESS_ABORTED) << parentSees;
    }
    plat::serviceDelete(name.c_str());
}

// A stop sent while the service still starts, before it could take a
// control (Ctrl-C just after make run's start), stops it once it can: it
// once ended the program at once, recorded as an abnormal end.
TEST(ServiceControl, AStopSentWhileTheServiceStartsStopsItCleanly)
{
    const InstalledService installed("QanStoppedAtOnceService");
    const std::string& name = installed.name;
    for (const int signal : {SIGTERM, SIGINT}) {
        int pid = 0;
        ASSERT_EQ(plat::serviceStart(name.c_str(), {}, &pid, true), 0u);
        if (signal == SIGTERM)
            ASSERT_EQ(plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_STOP, nullptr), 0u);
        else
            kill(pid, signal);
        int waitStatus = 0;
        if (!eventually([&] { return waitpid(pid, &waitStatus, WNOHANG) == pid; }, 60s)) {
            kill(pid, SIGKILL);
            waitpid(pid, &waitStatus, 0);
            ADD_FAILURE() << "signal " << signal << ": the service did not stop";
        }
        plat::serviceRecordChildEnd(name.c_str(), pid, waitStatus);
        EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) << signal << ": " << waitStatus;
        plat::ServiceStatus status;
        ASSERT_EQ(plat::serviceQueryStatus(name.c_str(), &status, nullptr), 0u);
        EXPECT_EQ(status.dwCurrentState, plat::SERVICE_STOPPED) << signal;
        EXPECT_EQ(status.dwWin32ExitCode, 0u) << signal;
    }
    plat::serviceDelete(name.c_str());
}

// Each control of the service control's command line tells the state the
// service reached, never the one it was in when asked.
TEST(ServiceControl, EachCommandTellsTheStateItLedTo)
{
    const std::string name = "QanCommandedService";
    configureLibrary(name, {});
    installTestService(name);
    const auto environment = qantest::environmentWith({{"QAN_TEST_SERVICE_NAME", name}, {"QAN_TEST_RECOVERY", "none"}});
    const struct {
        const char* verb;
        const char* state;
    } steps[] = {{"start", "RUNNING"}, {"pause", "PAUSED"}, {"continue", "RUNNING"}, {"stop", "STOPPED"}};
    for (const auto& step : steps) {
        qantest::Child command({QAN_SUPERVISOR, step.verb, name}, environment);
        EXPECT_EQ(command.end(0), 0) << step.verb << ": " << command.output();
        EXPECT_EQ(command.output().substr(0, command.output().find(" exit")), name + " " + step.state)
            << step.verb << ": " << command.output();
    }
    plat::serviceDelete(name.c_str());
}

TEST(ServiceControl, TheSupervisorReportsAKilledServiceAndStopsTheRestOnCtrlC)
{
    const std::string a = "QanSupervisedA";
    const std::string b = "QanSupervisedB";
    for (const std::string& name : {a, b}) {
        configureLibrary(name, {});
        installTestService(name);
    }
    qantest::Child supervisor({QAN_SUPERVISOR, "run", a, b},
                              qantest::environmentWith({{"QAN_TEST_RECOVERY", "none"}}));
    const std::string pidText = supervisor.waitFor(a + " started, pid ([0-9]+)");
    ASSERT_FALSE(pidText.empty()) << supervisor.output();
    ASSERT_FALSE(supervisor.waitFor(b + " started").empty()) << supervisor.output();
    plat::ServiceStatus status;
    ASSERT_TRUE(eventually([&] { return plat::serviceQueryStatus(a.c_str(), &status, nullptr) == 0
                                        && status.dwCurrentState == plat::SERVICE_RUNNING; }));
    kill(std::stoi(pidText), SIGKILL);
    EXPECT_FALSE(supervisor.waitFor(a + " ended, exit 1067").empty()) << supervisor.output();
    ASSERT_EQ(plat::serviceQueryStatus(a.c_str(), &status, nullptr), 0u);
    EXPECT_EQ(status.dwWin32ExitCode, plat::ERROR_PROCESS_ABORTED);
    // Ctrl-C: the other service stops cleanly and the supervisor ends.
    supervisor.signal(SIGINT);
    EXPECT_FALSE(supervisor.waitFor(b + " ended, exit 0").empty()) << supervisor.output();
    EXPECT_EQ(supervisor.end(0), 0);
    for (const std::string& name : {a, b})
        plat::serviceDelete(name.c_str());
}

// Ctrl-C reaches the service and the supervisor at once, and the
// supervisor's own stop control follows: however the stops cross, the
// service ends STOPPED with exit 0, never as an abnormal end. Further stops
// sent while it ends make the crossing as likely as it gets.
TEST(ServiceControl, EveryCtrlCEndsTheServiceStoppedAndClean)
{
    const std::string name = "QanStoppedCleanly";
    configureLibrary(name, {});
    installTestService(name);
    for (int round = 1; round <= 20; ++round) {
        qantest::Child supervisor({QAN_SUPERVISOR, "run", name}, qantest::environmentWith({{"QAN_TEST_RECOVERY", "none"}}));
        const std::string pidText = supervisor.waitFor(name + " started, pid ([0-9]+)");
        ASSERT_FALSE(pidText.empty()) << supervisor.output();
        const int pid = std::stoi(pidText);
        plat::ServiceStatus status;
        ASSERT_TRUE(eventually([&] { return plat::serviceQueryStatus(name.c_str(), &status, nullptr) == 0
                                            && status.dwCurrentState == plat::SERVICE_RUNNING; }));
        // Signalled through a descriptor of the service's process, taken
        // while it runs: once the supervisor has reaped it, its number may
        // be given to another test's program.
        const int service = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(service, 0) << std::strerror(errno);
        const auto send = [service](int signal) {
            return ::syscall(SYS_pidfd_send_signal, service, signal, nullptr, 0) == 0;
        };
        send(SIGINT);
        supervisor.signal(SIGINT);
        std::thread more([&send, round] {
            for (int i = 0; i < 2000 && send(round % 2 ? SIGTERM : SIGINT); ++i)
                std::this_thread::sleep_for(1ms);
        });
        EXPECT_FALSE(supervisor.waitFor(name + " ended, exit 0").empty())
            << "round " << round << ": " << supervisor.output();
        more.join();
        ::close(service);
        EXPECT_EQ(supervisor.end(0), 0) << round;
        ASSERT_EQ(plat::serviceQueryStatus(name.c_str(), &status, nullptr), 0u);
        EXPECT_EQ(status.dwCurrentState, plat::SERVICE_STOPPED) << round;
        EXPECT_EQ(status.dwWin32ExitCode, 0u) << round;
    }
    plat::serviceDelete(name.c_str());
}

// A listener in systemd's place: the datagrams of the notify socket.
class NotifyListener {
public:
    NotifyListener()
    {
        path_ = (qantest::dataHome() / "notify.sock").string();
        ::unlink(path_.c_str());
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~NotifyListener()
    {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    // The next datagram within ms; the file descriptors that come with it
    // (the barrier's) are closed, as systemd does.
    std::optional<std::string> next(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return std::nullopt;
        char buffer[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        iovec io{buffer, sizeof buffer};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &m, MSG_CMSG_CLOEXEC);
        if (n < 0)
            return std::nullopt;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
                for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i)
                    ::close(fds[i]);
            }
        return std::string(buffer, static_cast<std::size_t>(n));
    }

private:
    std::string path_;
    int fd_ = -1;
};

TEST(ServiceUnderSystemd, ReportsReadyStatusWatchdogStoppingInOrder)
{
    const std::string name = "QanNotifyService";
    configureLibrary(name, {});
    NotifyListener listener;
    qantest::Child child({QAN_TEST_SERVICE},
                         qantest::environmentWith({{"QAN_TEST_SERVICE_NAME", name},
                                                   {"QAN_TEST_RECOVERY", "none"},
                                                   {"NOTIFY_SOCKET", listener.path()},
                                                   {"WATCHDOG_USEC", "1000000"}}));
    std::vector<std::string> seen;
    const auto waitFor = [&](const std::string& part) {
        for (int i = 0; i < 200; ++i) {
            auto m = listener.next(10000);
            if (!m)
                return false;
            seen.push_back(*m);
            if (m->find(part) != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor("READY=1"));
    EXPECT_NE(seen.back().find("STATUS=Running"), std::string::npos);
    ASSERT_TRUE(waitFor("WATCHDOG=1"));
    ASSERT_TRUE(waitFor("WATCHDOG=1"));
    // Stopped, it misses its watchdog: nothing comes for several intervals.
    child.signal(SIGSTOP);
    while (listener.next(100)) {
    }
    EXPECT_FALSE(listener.next(3000).has_value());
    child.signal(SIGCONT);
    ASSERT_TRUE(waitFor("WATCHDOG=1"));
    child.signal(SIGTERM);
    ASSERT_TRUE(waitFor("STOPPING=1"));
    ASSERT_TRUE(waitFor("STATUS=Stopped"));
    // Its last word waits for systemd to have read all before: the listener
    // answers it as systemd does, by closing what came with it.
    ASSERT_TRUE(waitFor("BARRIER=1"));
    EXPECT_EQ(child.end(0), 0);
}

TEST(ServiceUnderSystemd, AStuckPassTripsTheWatchdog)
{
    const std::string name = "QanStuckService";
    configureLibrary(name, {.sessionStartDelayMs = std::nullopt});
    NotifyListener listener;
    const fs::path stuck = qantest::freshFolder("stuck") / "stuck";
    qantest::Child child({QAN_TEST_SERVICE},
                         qantest::environmentWith({{"QAN_TEST_SERVICE_NAME", name},
                                                   {"QAN_TEST_RECOVERY", "none"},
                                                   {"QAN_TEST_STUCK", stuck.string()},
                                                   {"NOTIFY_SOCKET", listener.path()},
                                                   {"WATCHDOG_USEC", "1000000"}}));
    // The session starts its first pass 2.5 s in and never returns from it.
    // Fed until then (a feed every quarter of the watchdog's second), the
    // watchdog is fed no more once the pass has been stuck a second: a
    // silence of three seconds comes, which a service fed on would not keep.
    bool fed = false;
    for (const auto begun = std::chrono::steady_clock::now();
         !fs::exists(stuck) && std::chrono::steady_clock::now() - begun < 60s;)
        if (auto m = listener.next(100); m && m->find("WATCHDOG=1") != std::string::npos)
            fed = true;
    ASSERT_TRUE(fs::exists(stuck)) << "the pass did not start";
    EXPECT_TRUE(fed) << "no feed before the pass stuck";
    const auto stuckAt = std::chrono::steady_clock::now();
    auto lastFeed = stuckAt;
    bool silent = false;
    while (!silent && std::chrono::steady_clock::now() - stuckAt < 60s) {
        if (auto m = listener.next(100); m && m->find("WATCHDOG=1") != std::string::npos)
            lastFeed = std::chrono::steady_clock::now();
        silent = std::chrono::steady_clock::now() - lastFeed >= 3s;
    }
    EXPECT_TRUE(silent) << "the watchdog was fed on through a minute of the stuck pass";
    child.end(SIGKILL);
}

} // namespace
