// platform/wholefile.h — a file written whole, from the start: opened so
// that ext4 leaves its bytes to the cache, and filled from another file.
#pragma once

#include "platform/export.h"

#include <string_view>

namespace plat {

// Opens path for writing it whole (write only, closed on exec), as the "w"
// modes of fopen do: made where nothing is there (with mode, less the
// umask), else emptied; a file that is empty already is left as it is. On
// ext4 emptying a file, even an empty one, has the file system write the
// file's next bytes out to disk as it closes, a write that a working file (a
// kept one placed anew among them) never needs and that the file's next
// emptying waits for. A descriptor, or -1 with errno set.
QAN_EXPORT int openForWholeWrite(std::string_view path, unsigned mode = 0666) noexcept;

// Copies what is left of in, from its position, to out at its position: 0,
// or the errno of the read or write that failed.
QAN_EXPORT int copyFileBytes(int in, int out) noexcept;

// Copies the file source whole into target, opened as openForWholeWrite
// opens it; the target, new or not, takes the source's permissions. Refused
// where both name one file (EEXIST) and where either is there and no plain
// file (EINVAL), as std::filesystem::copy_file refuses them. 0, or the errno
// of what failed.
QAN_EXPORT int copyWholeFile(std::string_view source, std::string_view target) noexcept;

} // namespace plat
