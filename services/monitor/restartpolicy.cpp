// services/monitor/restartpolicy.cpp — when a service that ended abnormally
// is started again: after 1, 2, … MaxRestarts times RestartInterval seconds,
// counted within a window of at least 900 seconds.

#include "services/monitor/svmon.h"

#include <algorithm>
#include <cstdint>

namespace svmon {

// Works out, from the values kept for one service and the time in seconds, whether its death is
// new, due for a restart or finished with. decideRestart changes only the values handed to it and
// returns what to do; storing and acting are the caller's part. The window length bounds how long
// a restart count holds: 3 restarts at 300 seconds give 300 * 6 = 1800.
DWORD restartWindowLength(DWORD maxRestarts, DWORD restartInterval)
{
    const std::uint64_t steps = std::uint64_t{maxRestarts} * (std::uint64_t{maxRestarts} + 1) / 2;
    const std::uint64_t length = std::max<std::uint64_t>(std::uint64_t{restartInterval} * steps, kShortestWindow);
    return static_cast<DWORD>(std::min<std::uint64_t>(length, 0xFFFFFFFFu));
}

RestartDecision decideRestart(RestartValues* v, DWORD now)
{
    RestartDecision decision;
    if (v->pid == 0)
        return decision;
    const DWORD oldChecked = v->checkedPid.value_or(0);
    v->checkedPid = v->pid;
    DWORD restarts = v->numRestarts.value_or(0);
    const DWORD next = v->nextRestart.value_or(0);

    if (v->pid != oldChecked) {
        // A death not seen before.
        decision.endChildren = true;
        const DWORD maxRestarts = v->maxRestarts.value_or(kDefaultMaxRestarts);
        if (maxRestarts == 0)
            return decision;
        const DWORD interval = v->restartInterval.value_or(kDefaultRestartInterval);
        const DWORD windowEnd = now + restartWindowLength(maxRestarts, interval);
        if (!v->restartWindow) {
            v->restartWindow = windowEnd;
        } else if (*v->restartWindow < now) {
            restarts = 0;
            v->numRestarts = 0;
            v->restartWindow = windowEnd;
        }
        // With one restart counted and an interval of 60, the next is due at now + 120; with the
        // limit reached, no time is set.
        if (restarts < maxRestarts)
            v->nextRestart = now + (restarts + 1) * interval;
        return decision;
    }
    // The same death again.
    if (next != 0 && next <= now) {
        v->nextRestart.reset();
        // Forgetting the process makes a start that fails, and so leaves the same PID, count as a
        // new death.
        v->checkedPid.reset();
        v->numRestarts = restarts + 1;
        v->totalRestarts += 1;
        decision.restartNow = true;
    } else if (next == 0 && restarts != 0) {
        decision.unwatch = true;
    }
    return decision;
}

} // namespace svmon
