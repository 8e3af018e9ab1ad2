// platform/file_internal.h — what the file routines of the platform share
// among themselves.
#pragma once

#include "platform/file.h"

#include <string>

namespace plat {

// The status of a listed entry, asking the system once where the entry is no
// symbolic link: *isLink tells whether it is one, and status is that of what
// it points to (as fileStatus gives it) with its error when there is nothing.
DWORD entryStatus(const std::string& path, FileStatus* status, bool* isLink) noexcept;

} // namespace plat
