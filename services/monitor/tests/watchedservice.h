// services/monitor/tests/watchedservice.h — what the monitor's tests look
// at: a service's state in the service table, waits for a condition, and a
// file's text.
#pragma once

#include "platform/service.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace monitortest {

struct Status {
    DWORD state = 0;
    DWORD exit = 0;
    int pid = 0;
};

inline Status statusOf(const char* name)
{
    plat::ServiceStatus s;
    Status out;
    if (plat::serviceQueryStatus(name, &s, &out.pid) == 0) {
        out.state = s.dwCurrentState;
        out.exit = s.dwWin32ExitCode;
    }
    return out;
}

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace monitortest
