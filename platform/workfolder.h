// platform/workfolder.h — working folders that belong to the process that
// made them.
//
// A working folder is made below a root folder (the servers' and transfers'
// root is "daveruva/tmp/" of the data home) and its name says who made it:
// "<process id>-<start>-<n>", where start is the process's start time as the
// system counts it, so that a later process that got the same id is never
// taken for the maker. A process that is killed cannot remove its folders;
// removeAbandonedWorkingFolders, run when a server starts, removes those whose
// makers no longer run. Folders of running processes, and anything in the
// root that is not named so (or is no plain folder), are left alone.
//
// Making and removing a folder is dear on a busy disk, so a folder that its
// user has emptied may be handed back (recycleWorkingFolder): its path goes
// at once, and the folder waits under a name of this process kept for that
// until the next createWorkingFolder below the same root hands it out under
// a fresh name; handing out and back leaves the root as it was. The few kept
// so are removed when the process ends, or by the next server's start when
// it is killed.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// "<data home>/daveruva/tmp/".
QAN_EXPORT std::string workingFolderRoot();

// Makes the root when missing and a new working folder of this process below
// it; *path receives the folder with a trailing '/'. 0, or a Windows error
// number.
QAN_EXPORT DWORD createWorkingFolder(const std::string& root, std::string* path) noexcept;

// Whether path names an entry directly in a working folder of this process
// below workingFolderRoot(); with ignoreCase, letters of the path are
// compared ignoring case (as a lower-cased lock name's are).
QAN_EXPORT bool isInOwnWorkingFolder(std::string_view path, bool ignoreCase = false) noexcept;

// Takes back an empty working folder of this process (with or without its
// trailing '/'): on 0 its path no longer exists, the folder being kept for a
// later createWorkingFolder or removed. A folder that is not this process's
// working folder, or not empty, is removed as removeDirectory would (and
// stays, with that error, while it holds anything). One already gone is 0.
QAN_EXPORT DWORD recycleWorkingFolder(const std::string& folder) noexcept;

// Removes, with everything in them, the working folders in root whose makers
// no longer run; how many were removed.
QAN_EXPORT std::size_t removeAbandonedWorkingFolders(const std::string& root) noexcept;

} // namespace plat
