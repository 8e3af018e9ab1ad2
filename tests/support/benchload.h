// tests/support/benchload.h — the machine's load average, as the benchmarks
// print it beside their figures: a figure measured on a busy machine says
// little without it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qantest {

// "load average 1.23 1.10 0.98" (the last 1, 5 and 15 minutes), or
// "load average unknown".
inline std::string loadAverageText()
{
    double load[3] = {};
    if (::getloadavg(load, 3) != 3)
        return "load average unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The time a process's threads (those alive now) have run on a processor
// and waited for one while runnable, in seconds (the kernel's scheduler
// statistics); pid 0 is this process. Where the second is many times the
// first, the run waited for the machine's processors.
struct ScheduledTimes {
    double onProcessor = 0;
    double waitingForOne = 0;
};

inline ScheduledTimes scheduledTimes(int pid = 0)
{
    ScheduledTimes times;
    std::error_code ec;
    const std::filesystem::path tasks =
        std::filesystem::path("/proc") / (pid == 0 ? std::string("self") : std::to_string(pid)) / "task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long onCpu = 0, waiting = 0;
        if (stat >> onCpu >> waiting) {
            times.onProcessor += static_cast<double>(onCpu) / 1e9;
            times.waitingForOne += static_cast<double>(waiting) / 1e9;
        }
    }
    return times;
}

} // namespace qantest
