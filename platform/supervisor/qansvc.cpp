// platform/supervisor/qansvc.cpp — the service control of the suite where
// systemd does not run it (CI, make run, containers): starts, stops, pauses,
// continues and interrogates the services of the service table, and with
// "run" supervises a set of them in the foreground until Ctrl-C.
//
//   qansvc list
//   qansvc status|start|stop|pause|continue|interrogate <service>
//   qansvc run <service>...

#include "platform/service.h"
#include "platform/winerror.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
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

int printStatus(const char* name)
{
    plat::ServiceStatus status;
    int pid = 0;
    if (const DWORD e = plat::serviceQueryStatus(name, &status, &pid)) {
        std::fprintf(stderr, "qansvc: %s: error %u\n", name, e);
        return static_cast<int>(e & 0xFF);
    }
    std::printf("%s %s exit %u pid %d\n", name, stateName(status.dwCurrentState), status.dwWin32ExitCode, pid);
    return 0;
}

volatile std::sig_atomic_t gStop = 0;
void onStop(int) { gStop = 1; }

// Starts the services as children, records how each ends, and stops them
// all on Ctrl-C or SIGTERM.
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
    bool stopping = false;
    auto stopSince = std::chrono::steady_clock::now();
    while (!children.empty()) {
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
                children.erase(it);
            }
            continue;
        }
        if (gStop && !stopping) {
            stopping = true;
            stopSince = std::chrono::steady_clock::now();
            // Ctrl-C reached the services too (same process group); a stop
            // control makes sure of it.
            for (const auto& [child, name] : children)
                plat::serviceControl(name.c_str(), plat::SERVICE_CONTROL_STOP, nullptr);
        }
        if (stopping && std::chrono::steady_clock::now() - stopSince > std::chrono::seconds(60))
            for (const auto& [child, name] : children)
                kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qansvc list | status|start|stop|pause|continue|interrogate <service> | run <service>...\n");
        return 2;
    }
    const std::string verb = argv[1];
    if (verb == "list") {
        for (const std::string& name : plat::serviceNames())
            printStatus(name.c_str());
        return 0;
    }
    if (verb == "run")
        return supervise(std::vector<std::string>(argv + 2, argv + argc));
    if (argc != 3) {
        std::fprintf(stderr, "qansvc %s: one service name\n", verb.c_str());
        return 2;
    }
    const char* name = argv[2];
    if (verb == "status")
        return printStatus(name);
    DWORD e = 0;
    if (verb == "start") {
        e = plat::serviceStart(name, {}, nullptr);
    } else {
        struct Verb {
            const char* word;
            DWORD control;
        };
        constexpr Verb kVerbs[] = {{"stop", plat::SERVICE_CONTROL_STOP},
                                   {"pause", plat::SERVICE_CONTROL_PAUSE},
                                   {"continue", plat::SERVICE_CONTROL_CONTINUE},
                                   {"interrogate", plat::SERVICE_CONTROL_INTERROGATE}};
        DWORD control = 0;
        for (const Verb& v : kVerbs)
            if (verb == v.word)
                control = v.control;
        if (!control) {
            std::fprintf(stderr, "qansvc: unknown command %s\n", verb.c_str());
            return 2;
        }
        e = plat::serviceControl(name, control, nullptr);
    }
    if (e) {
        std::fprintf(stderr, "qansvc %s %s: error %u\n", verb.c_str(), name, e);
        return static_cast<int>(e & 0xFF) ? static_cast<int>(e & 0xFF) : 1;
    }
    return printStatus(name);
}
