// platform/supervisor/qansvc.cpp — the service control of the suite where
// systemd does not run it (CI, make run, containers): starts, stops, pauses,
// continues and interrogates the services of the service table, and with
// "run" supervises a set of them in the foreground until Ctrl-C.
//
//   qansvc list
//   qansvc status|start|stop|pause|continue|interrogate <service>
//   qansvc run <service>...
//   qansvc restart-policy <service> <max-restarts> <interval-seconds>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/sharedsyncs.h"
#include "platform/winerror.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* stateName(DWORD state)
{
    switch (state) {
    case plat::SERVICE_STOPPED: return "STOPPED";
    case plat::SERVICE_START_PENDING: return "START_PENDING";
    case plat::SERVICE_STOP_PENDING: return "STOP_PENDING";
    case plat::SERVICE_RUNNING: return "RUNNING";
    case plat::SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case plat::SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case plat::SERVICE_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
    }
}

// What a person reads beside the code of a control that failed.
const char* controlFailure(DWORD e)
{
    switch (e) {
    case plat::ERROR_SERVICE_DOES_NOT_EXIST:
        return "no service of that name is installed (qansvc list names those that are)";
    case plat::ERROR_SERVICE_ALREADY_RUNNING:
        return "the service runs already";
    case plat::ERROR_SERVICE_NOT_ACTIVE:
        return "the service does not run";
    case plat::ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
        return "the service cannot take that control now";
    default:
        return "the control failed";
    }
}

// Waits for the state a control leads to (a stop ends when the sessions
// have), so that the line printed after it tells what it did, not the state
// the service was in when it was asked. A service that has not got there in
// that time is told in the state it is in then (STOP_PENDING, say), and
// one that ended meanwhile at once.
void waitForState(const char* name, DWORD wanted)
{
    constexpr auto kWaitAtMost = std::chrono::seconds(30);
    const auto until = std::chrono::steady_clock::now() + kWaitAtMost;
    plat::ServiceStatus status;
    while (plat::serviceQueryStatus(name, &status, nullptr) == 0 && status.dwCurrentState != wanted
           && status.dwCurrentState != plat::SERVICE_STOPPED && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int printStatus(const char* name)
{
    plat::ServiceStatus status;
    int pid = 0;
    if (const DWORD e = plat::serviceQueryStatus(name, &status, &pid)) {
        std::fprintf(stderr, "qansvc status %s: %s (error %u)\n", name, controlFailure(e), e);
        return static_cast<int>(e & 0xFF);
    }
    std::printf("%s %s exit %u pid %d\n", name, stateName(status.dwCurrentState), status.dwWin32ExitCode, pid);
    return 0;
}

volatile std::sig_atomic_t gStop = 0;
void onStop(int) { gStop = 1; }

constexpr const char* kMonitorName = "ORVDMServiceMonitor";

bool runs(const std::string& name, int* pid = nullptr)
{
    plat::ServiceStatus s;
    return plat::serviceQueryStatus(name.c_str(), &s, pid) == 0 && s.dwCurrentState != plat::SERVICE_STOPPED;
}

// The service monitor, when it is installed, watching the services: they
// are registered with it first (so that its first look finds them), then
// it is started in a session of its own by the service control, never by a
// service, so that a service killed with all its children does not take
// the monitor that would start it again.
void startMonitor(const std::vector<std::string>& names)
{
    const std::string monitorKey = std::string(plat::kServiceTableKey) + "\\" + kMonitorName;
    plat::RegistryKey monitor{};
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, monitorKey.c_str(), plat::KEY_ALL_ACCESS, &monitor) != 0)
        return;
    for (const std::string& name : names) {
        plat::RegistryKey watched{};
        if (plat::regCreateKey(monitor, ("Parameters\\Services\\" + name).c_str(), plat::KEY_READ, &watched, nullptr) == 0)
            plat::regCloseKey(watched);
    }
    plat::regCloseKey(monitor);
    if (!runs(kMonitorName))
        plat::serviceStart(kMonitorName, {}, nullptr, false);
}

// Starts the services as children, records how each ends, and stops them
// all on Ctrl-C or SIGTERM. A service that dies is started again by the
// service monitor (when it is installed) under its restart policy, as a
// process of its own; the supervisor stops those as well, and the monitor,
// and ends once none of them runs any more.
int supervise(const std::vector<std::string>& names)
{
    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::map<int, std::string> children;
    for (const std::string& name : names) {
        int pid = 0;
        if (const DWORD e = plat::serviceStart(name.c_str(), {}, &pid, true)) {
            std::fprintf(stderr, "qansvc: %s could not be started (error %u)\n", name.c_str(), e);
            continue;
        }
        children[pid] = name;
        std::printf("qansvc: %s started, pid %d\n", name.c_str(), pid);
        std::fflush(stdout);
    }
    startMonitor(names);
    std::vector<std::string> watched = names;
    watched.push_back(kMonitorName);
    std::map<std::string, int> seen;   // the process each service last ran as
    bool stopping = false;
    auto stopSince = std::chrono::steady_clock::now();
    for (unsigned round = 0;; ++round) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            auto it = children.find(pid);
            if (it != children.end()) {
                plat::serviceRecordChildEnd(it->second.c_str(), pid, status);
                plat::ServiceStatus s;
                plat::serviceQueryStatus(it->second.c_str(), &s, nullptr);
                std::printf("qansvc: %s ended, exit %u\n", it->second.c_str(), s.dwWin32ExitCode);
                std::fflush(stdout);
                // The monitor looks at once, rather than at its next round.
                if (!stopping && s.dwWin32ExitCode != 0)
                    plat::serviceControl(kMonitorName, plat::SERVICE_CONTROL_INTERROGATE, nullptr);
                seen.erase(it->second);
                children.erase(it);
            }
            continue;
        }
        // The services running as processes of their own (restarted by the
        // monitor): their starts and ends, as the table shows them, looked
        // at twice a second.
        if (round % 5 != 0 && !gStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        bool any = !children.empty();
        for (const std::string& name : watched) {
            int running = 0;
            const bool up = runs(name, &running);
            bool child = false;
            for (const auto& [c, n] : children)
                child = child || n == name;
            if (up && !child) {
                if (seen[name] != running) {
                    seen[name] = running;
                    std::printf("qansvc: %s runs, pid %d\n", name.c_str(), running);
                    std::fflush(stdout);
                }
            } else if (!up && !child && seen.count(name)) {
                plat::ServiceStatus s;
                plat::serviceQueryStatus(name.c_str(), &s, nullptr);
                std::printf("qansvc: %s ended, exit %u\n", name.c_str(), s.dwWin32ExitCode);
                std::fflush(stdout);
                if (!stopping && s.dwWin32ExitCode != 0 && name != kMonitorName)
                    plat::serviceControl(kMonitorName, plat::SERVICE_CONTROL_INTERROGATE, nullptr);
                seen.erase(name);
            }
            // The monitor alone does not keep the supervisor running.
            if (up && name != kMonitorName)
                any = true;
        }
        if (!any && !stopping) {
            // Nothing of the suite runs: unless the monitor is about to
            // start a service again, the run is over.
            if (!runs(kMonitorName))
                break;
        } else if (!any && stopping) {
            break;
        }
        if (gStop && !stopping) {
            stopping = true;
            stopSince = std::chrono::steady_clock::now();
            // Ctrl-C reached the children too (same process group); a stop
            // control makes sure of it, and reaches those that run in a
            // session of their own. The monitor goes first, so that it
            // starts nothing again.
            plat::serviceControl(kMonitorName, plat::SERVICE_CONTROL_STOP, nullptr);
            for (const std::string& name : names)
                plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_STOP, nullptr);
        }
        if (stopping && std::chrono::steady_clock::now() - stopSince > std::chrono::seconds(60)) {
            for (const std::string& name : watched)
                if (int running = 0; runs(name, &running) && running > 0)
                    kill(running, SIGKILL);
            for (const auto& [child, name] : children)
                kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // What the monitor left (it stops itself once nothing runs).
    if (int running = 0; runs(kMonitorName, &running)) {
        plat::serviceControl(kMonitorName, plat::SERVICE_CONTROL_STOP, nullptr);
        for (int i = 0; i < 100 && runs(kMonitorName); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The restart policy of a service, as the service monitor applies it: how
// often (MaxRestarts, 0 = never) and how far apart (RestartInterval, in
// seconds; the n-th restart of a window waits n times as long).
int setRestartPolicy(const char* name, const char* maxText, const char* intervalText)
{
    char* end = nullptr;
    const unsigned long maxRestarts = std::strtoul(maxText, &end, 10);
    const bool maxOk = end != maxText && *end == '\0' && maxRestarts <= 1000;
    const unsigned long interval = std::strtoul(intervalText, &end, 10);
    const bool intervalOk = end != intervalText && *end == '\0' && interval >= 1 && interval <= 86400;
    if (!maxOk || !intervalOk) {
        std::fprintf(stderr, "qansvc restart-policy: MaxRestarts 0 to 1000 and RestartInterval 1 to 86400 seconds\n");
        return 2;
    }
    if (!plat::serviceExists(name)) {
        std::fprintf(stderr, "qansvc restart-policy %s: %s (error %u)\n", name,
                     controlFailure(plat::ERROR_SERVICE_DOES_NOT_EXIST), plat::ERROR_SERVICE_DOES_NOT_EXIST);
        return 1;
    }
    const std::string key = std::string(plat::kServiceTableKey) + "\\" + name + "\\Parameters\\Restart";
    HKEY k{};
    plat::SharedSyncs policy;   // the key and its two values durable by one sync
    DWORD e = plat::regCreateKey(HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr);
    if (e == 0) {
        const DWORD values[2] = {static_cast<DWORD>(maxRestarts), static_cast<DWORD>(interval)};
        e = plat::regSetValue(k, "MaxRestarts", plat::REG_DWORD, &values[0], sizeof(DWORD));
        if (e == 0)
            e = plat::regSetValue(k, "RestartInterval", plat::REG_DWORD, &values[1], sizeof(DWORD));
        plat::regCloseKey(k);
    }
    if (policy.sync() != 0 && e == 0)
        e = plat::ERROR_CANTWRITE;
    if (e) {
        std::fprintf(stderr, "qansvc restart-policy %s: error %u\n", name, e);
        return 1;
    }
    std::printf("%s MaxRestarts %lu RestartInterval %lu\n", name, maxRestarts, interval);
    return 0;
}

void printUsage(std::FILE* to)
{
    std::fprintf(to, "usage: qansvc list | status|start|stop|pause|continue|interrogate <service> | run <service>... | "
                     "restart-policy <service> <max-restarts> <interval-seconds>\n"
                     "A service is named as qansvc list names it (ORVDMPrintPlotManager), not by its program.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string verb = argv[1];
    if (verb == "--help" || verb == "-h" || verb == "help") {
        printUsage(stdout);
        return 0;
    }
    constexpr const char* kKnown[] = {"list", "run", "restart-policy", "status", "start",
                                      "stop", "pause", "continue", "interrogate"};
    if (std::find(std::begin(kKnown), std::end(kKnown), verb) == std::end(kKnown)) {
        std::fprintf(stderr, "qansvc: unknown command %s\n", verb.c_str());
        printUsage(stderr);
        return 2;
    }
    if (verb == "list") {
        for (const std::string& name : plat::serviceNames())
            printStatus(name.c_str());
        return 0;
    }
    if (verb == "run")
        return supervise(std::vector<std::string>(argv + 2, argv + argc));
    if (verb == "restart-policy") {
        if (argc != 5) {
            std::fprintf(stderr, "qansvc restart-policy <service> <max-restarts> <interval-seconds>\n");
            return 2;
        }
        return setRestartPolicy(argv[2], argv[3], argv[4]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "qansvc %s: give one service name, as in: qansvc %s ORVDMPrintPlotManager\n", verb.c_str(),
                     verb.c_str());
        return 2;
    }
    const char* name = argv[2];
    if (verb == "status")
        return printStatus(name);
    DWORD e = 0;
    DWORD reached = 0;   // the state the command leads to; 0: none
    if (verb == "start") {
        e = plat::serviceStart(name, {}, nullptr);
        if (e == 0 && std::string(name) != kMonitorName)
            startMonitor({name});
        reached = plat::SERVICE_RUNNING;
    } else {
        struct Verb {
            const char* word;
            DWORD control;
            DWORD reached;
        };
        constexpr Verb kVerbs[] = {{"stop", plat::SERVICE_CONTROL_STOP, plat::SERVICE_STOPPED},
                                   {"pause", plat::SERVICE_CONTROL_PAUSE, plat::SERVICE_PAUSED},
                                   {"continue", plat::SERVICE_CONTROL_CONTINUE, plat::SERVICE_RUNNING},
                                   {"interrogate", plat::SERVICE_CONTROL_INTERROGATE, 0}};
        DWORD control = 0;
        for (const Verb& v : kVerbs)
            if (verb == v.word) {
                control = v.control;
                reached = v.reached;
            }
        if (!control) {
            std::fprintf(stderr, "qansvc: unknown command %s\n", verb.c_str());
            return 2;
        }
        e = plat::serviceControl(name, control, nullptr);
    }
    if (e) {
        std::fprintf(stderr, "qansvc %s %s: %s (error %u)\n", verb.c_str(), name, controlFailure(e), e);
        return static_cast<int>(e & 0xFF) ? static_cast<int>(e & 0xFF) : 1;
    }
    if (reached)
        waitForState(name, reached);
    return printStatus(name);
}
