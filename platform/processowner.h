// platform/processowner.h — how a process names what it leaves on disk.
//
// Files and folders a process makes for itself alone carry "<pid>-<start>",
// start being the process's start time as the system counts it, so that a
// later process given the same id is never taken for their maker, and what a
// killed process left can be told from what a running one uses. What such a
// process keeps for reuse it takes back and hands out by renaming.
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct ProcessOwner {
    long pid = 0;
    unsigned long long start = 0;
};

// This process's id, asked of the system once and again after a fork.
long processOwnerPid();

// This process's id and start (a forked child's own, once it is one).
ProcessOwner thisProcessOwner();

// "<pid>-<start>" of this process (a forked child names things after itself).
std::string processOwnerName();

// The maker named by "<pid>-<start>-<hex>"; nullopt for any other name.
std::optional<ProcessOwner> processOwnerOf(std::string_view name);

// Whether that process still runs (the same id and the same start).
bool isRunning(const ProcessOwner& owner);

// Renames from to to unless something is at to already (errno EEXIST).
QAN_EXPORT bool renameNoReplace(const std::string& from, const std::string& to);

} // namespace plat
