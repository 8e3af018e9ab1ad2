// platform/procstat.h — a process's line in /proc/<pid>/stat.
//
// The command name (field 2, in parentheses) is what the process called
// itself: it may hold blanks, parentheses and line breaks, so the file is
// read whole and the fields after the name are counted from its last ')'.
// A reader that took the first line only lost every field of a process
// whose name held a line break, and took it for one that had gone.
#pragma once

#include "platform/export.h"

#include <optional>
#include <string_view>

namespace plat {

struct ProcStat {
    char state = 0;                 // field 3: 'R', 'S', 'Z' ...
    long parent = 0;                // field 4
    long group = 0;                 // field 5: the process group
    unsigned long long start = 0;   // field 22: clock ticks since boot
};

// The fields of a stat text; none when it has fewer than 22 fields or one
// of those above is no number.
QAN_EXPORT std::optional<ProcStat> parseProcStat(std::string_view text) noexcept;

// The stat line of process pid; none when there is no such process.
QAN_EXPORT std::optional<ProcStat> readProcStat(long pid) noexcept;

// Whether the process that had id pid and started at start still runs: an
// id is given again once its process has been reaped (within a minute on a
// busy machine), to a process that started later. A zombie runs no more.
QAN_EXPORT bool processStillRuns(long pid, unsigned long long start) noexcept;

} // namespace plat
