// services/monitor/svmon.h — the service monitor QanSvMon: its restart
// policy and its process killer, apart from the program around them so that
// both can be tested as they are.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svmon {

inline constexpr const char* kMonitorName = "ORVDMServiceMonitor";
inline constexpr const char* kMonitorDisplayName = "ORV RZ Service Monitor";
inline constexpr DWORD kDefaultMaxRestarts = 3;
inline constexpr DWORD kDefaultRestartInterval = 300;   // seconds
inline constexpr DWORD kShortestWindow = 900;           // seconds

// The values the policy keeps for one watched service: those of its monitor
// registration key and those of its restart key. A value that is missing is
// nullopt (it reads as 0).
struct RestartValues {
    // restart key
    DWORD pid = 0;
    std::optional<DWORD> maxRestarts;
    std::optional<DWORD> restartInterval;
    DWORD totalRestarts = 0;
    // monitor registration key
    std::optional<DWORD> checkedPid;
    std::optional<DWORD> numRestarts;
    std::optional<DWORD> nextRestart;
    std::optional<DWORD> restartWindow;
};

struct RestartDecision {
    bool endChildren = false;   // a new death: end what the dead process left
    bool restartNow = false;    // start the service again (counts already added)
    bool unwatch = false;       // the limit is reached: drop the registration
};

// One look at a service that ended abnormally, at now (seconds since 1970):
// changes the values as the monitor stores them back and says what to do.
RestartDecision decideRestart(RestartValues* values, DWORD now);

// The window of restarts: RestartInterval × (1 + 2 + … + MaxRestarts), at
// least kShortestWindow seconds.
DWORD restartWindowLength(DWORD maxRestarts, DWORD restartInterval);

// ---- the process killer ------------------------------------------------------------

struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    int group = 0;
    unsigned long long start = 0;   // start time in clock ticks since boot
};

// The processes of the machine (at most 4096), as far as they can be read.
std::vector<ProcessEntry> listProcesses();
// The start time of a running process; 0 when it runs no more.
unsigned long long processStart(int pid);

// What the caller knows of the process it names by its id: only that the id
// named it (it may run still, as a stopping service that asked for its
// children to be ended), or that it has ended (a service found dead). A
// process that has the id of one that ended is another one, which was given
// the id since: process ids come round within minutes on a busy machine.
enum class Known { ItsId, Ended };

// The direct children of process: those whose parent it is and, once it has
// ended, those it left behind: the ones seen as its children before
// (remembered, while they still run with the same start) and the orphans of
// the process group it led. Of a process known to have ended whose id
// another one has now, only the remembered ones.
std::vector<ProcessEntry> childrenOf(int process, const std::vector<ProcessEntry>& remembered,
                                     Known known = Known::ItsId);

// Ends one process: nothing for 0, success for this process itself. It is
// asked to end first (SIGTERM; with its group when it leads one, and a
// titled window of it is closed) and given about closeWaitMs to do so; then
// it is ended at once (SIGKILL, with the group it leads). True when it is gone.
bool endProcess(int pid, DWORD closeWaitMs = 10000);

// Ends the direct children of process (see childrenOf); how many were ended.
// With startedBefore (a start time, as ProcessEntry::start), only children
// started before it: what a process left when the killer was asked, not what
// it starts while it ends (such as a sanitizer's leak checker).
int endChildren(int process, const std::vector<ProcessEntry>& remembered = {}, unsigned long long startedBefore = 0,
                Known known = Known::ItsId);

} // namespace svmon
