// services/monitor/processkiller.cpp — ending the direct children of a
// process: what a stopping service leaves running, and what a dead one left.
//
// A process that ends hands its children to the system's reaper, so their
// parent id no longer names it. What it left is still found: the children
// the monitor saw it run, and the orphans of the process group it led (a
// service started by the service control leads its own).

#include "services/monitor/svmon.h"

#include "platform/procstat.h"
#include "platform/service.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace svmon {

namespace {

constexpr std::size_t kMaxProcesses = 4096;

// Fields 4 (parent), 5 (process group) and 22 (start) of /proc/<pid>/stat,
// and whether it is a zombie; false when the process is not there.
bool readStat(int pid, ProcessEntry* entry, bool* zombie)
{
    const std::optional<plat::ProcStat> stat = plat::readProcStat(pid);
    if (!stat)
        return false;
    entry->pid = pid;
    entry->parent = static_cast<int>(stat->parent);
    entry->group = static_cast<int>(stat->group);
    entry->start = stat->start;
    *zombie = stat->state == 'Z';
    return entry->start != 0;
}

bool runs(int pid, unsigned long long start)
{
    ProcessEntry e;
    bool zombie = false;
    return readStat(pid, &e, &zombie) && !zombie && (start == 0 || e.start == start);
}

} // namespace

std::vector<ProcessEntry> listProcesses()
{
    std::vector<ProcessEntry> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (dirent* d = ::readdir(proc)) {
        if (out.size() >= kMaxProcesses)
            break;
        char* end = nullptr;
        const long pid = std::strtol(d->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        ProcessEntry e;
        bool zombie = false;
        if (readStat(static_cast<int>(pid), &e, &zombie) && !zombie)
            out.push_back(e);
    }
    ::closedir(proc);
    return out;
}

unsigned long long processStart(int pid)
{
    ProcessEntry e;
    bool zombie = false;
    return readStat(pid, &e, &zombie) && !zombie ? e.start : 0;
}

std::vector<ProcessEntry> childrenOf(int process, const std::vector<ProcessEntry>& remembered, Known known)
{
    std::vector<ProcessEntry> children;
    if (process <= 0)
        return children;
    const std::vector<ProcessEntry> all = listProcesses();
    const bool alive = processStart(process) != 0;
    // A process with the id of one that ended was given the id since: what
    // it runs is not what the dead one left, and the dead one's group has no
    // member left (while it had one, the id could not be handed on). Only
    // what was seen below the dead one may still run.
    const bool another = alive && known == Known::Ended;
    std::set<int> taken;
    if (!another) {
        std::set<int> inGroup;
        for (const ProcessEntry& p : all)
            if (p.group == process)
                inGroup.insert(p.pid);
        for (const ProcessEntry& p : all) {
            if (p.pid == process)
                continue;
            bool child = p.parent == process;
            // An orphan of the dead leader's group: its parent is no longer in it.
            if (!alive && !child && p.group == process && !inGroup.count(p.parent))
                child = true;
            if (child && taken.insert(p.pid).second)
                children.push_back(p);
        }
    }
    if (!alive || another)
        for (const ProcessEntry& r : remembered)
            if (!taken.count(r.pid) && runs(r.pid, r.start) && taken.insert(r.pid).second)
                children.push_back(r);
    return children;
}

bool endProcess(int pid, DWORD closeWaitMs)
{
    if (pid <= 0)
        return false;
    if (pid == static_cast<int>(::getpid()))
        return true;
    ProcessEntry entry;
    bool zombie = false;
    if (!readStat(pid, &entry, &zombie) || zombie)
        return true;
    const unsigned long long start = entry.start;
    // Asked first, as closing its window asks a program (a program with a
    // window and one without alike): it may finish its work or remove its
    // working files. A process that leads a group of its own (a command a
    // service runs, with what it runs) is asked with its group, so that a
    // script hears of it beside the program it waits for.
    const int target = entry.group == pid ? -pid : pid;
    ::kill(target, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(closeWaitMs);
    while (runs(pid, start) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (runs(pid, start))
        ::kill(target, SIGKILL);
    for (int i = 0; i < 100 && runs(pid, start); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !runs(pid, start);
}

namespace {

// The processes that run as services of the service table. A service that
// another one started (the monitor, which each service starts when it does
// not run) is its child here, as it would not be on Windows, where the
// service control starts every service: it is not what the dead or stopping
// process left behind.
std::set<int> serviceProcesses()
{
    std::set<int> pids;
    for (const std::string& name : plat::serviceNames()) {
        plat::ServiceStatus status;
        int pid = 0;
        if (plat::serviceQueryStatus(name.c_str(), &status, &pid) == 0 && pid > 0)
            pids.insert(pid);
    }
    return pids;
}

} // namespace

int endChildren(int process, const std::vector<ProcessEntry>& remembered, unsigned long long startedBefore,
                Known known)
{
    int ended = 0;
    const std::vector<ProcessEntry> children = childrenOf(process, remembered, known);
    if (children.empty())
        return 0;
    const std::set<int> services = serviceProcesses();
    for (const ProcessEntry& child : children)
        if (child.pid != static_cast<int>(::getpid()) && (startedBefore == 0 || child.start < startedBefore)
            && !services.count(child.pid) && endProcess(child.pid))
            ++ended;
    return ended;
}

} // namespace svmon
