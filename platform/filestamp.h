// platform/filestamp.h — what tells one state of a file from another, for
// readers that keep what they read of a file while it stays as it was.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <string_view>

namespace plat {

// A file replaced, rewritten or written in place shows another stamp,
// provided the earlier stamp had settled (see fileStampSettled).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;   // since 1970
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file (a symbolic link is followed), or of an open
// descriptor whatever its name holds by now; 0 or the Windows error.
QAN_EXPORT DWORD fileStamp(std::string_view path, FileStamp* stamp) noexcept;
QAN_EXPORT DWORD descriptorStamp(int fd, FileStamp* stamp) noexcept;

// Whether the file was last changed long enough before nowSeconds (since
// 1970) that its next change shows in its stamp: file times tick coarsely,
// so a second change within the tick of the first can leave them, and the
// size, as they were.
QAN_EXPORT bool fileStampSettled(const FileStamp& stamp, std::int64_t nowSeconds) noexcept;

} // namespace plat
