// tests/support/benchload.h — the machine's load average, as the benchmarks
// print it beside their figures: a figure measured on a busy machine says
// little without it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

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

// The kernel's counts of the whole device under a folder (a partition's
// flushes are its disk's): the stat file in /sys/dev/block, or "" where
// there is none (a folder on tmpfs).
inline std::string diskStatFile(const std::filesystem::path& folder)
{
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0)
        return {};
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)), error);
    if (error)
        return {};
    if (std::filesystem::exists(device / "partition"))
        device = device.parent_path();
    return std::filesystem::exists(device / "stat") ? (device / "stat").string() : std::string();
}

// What a device did so far: its writes and their milliseconds, its cache
// flushes and theirs, and the milliseconds it had a request in flight.
struct DiskCounts {
    double writes = 0, writeMs = 0, flushes = 0, flushMs = 0, busyMs = 0;
    DiskCounts operator-(const DiskCounts& before) const
    {
        return {writes - before.writes, writeMs - before.writeMs, flushes - before.flushes,
                flushMs - before.flushMs, busyMs - before.busyMs};
    }
};

inline DiskCounts diskCounts(const std::string& statFile)
{
    DiskCounts counts;
    if (statFile.empty())
        return counts;
    std::ifstream in(statFile);
    std::vector<double> fields;
    for (double f; in >> f;)
        fields.push_back(f);
    if (fields.size() >= 17)
        counts = {fields[4], fields[7], fields[15], fields[16], fields[9]};
    return counts;
}

} // namespace qantest
