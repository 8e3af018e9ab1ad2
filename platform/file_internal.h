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

// The names in a folder opened for reading (fd; "." and ".." among them), read
// straight from the descriptor: no second look at what was opened as a folder.
class FolderNames {
public:
    explicit FolderNames(int fd) noexcept : fd_(fd) {}
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;

    // The next name; nullptr at the end, or where the folder cannot be read
    // further (as readdir ends there too).
    const char* next() noexcept;

private:
    int fd_;
    long filled_ = 0;
    long at_ = 0;
    alignas(8) char buffer_[8192];
};

} // namespace plat
