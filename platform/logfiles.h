// platform/logfiles.h — trace and log files are kept to a size.
//
// A trace or log file that reaches QAN_LOG_ROTATE_BYTES (bytes; default 16
// MiB; 0 lets files grow without end) is moved aside as "<name>.1", the one
// before it to "<name>.2" and so on; QAN_LOG_KEEP of them are kept (1 to 99,
// default 3), the oldest goes. The next line starts a new file under the
// name. Writers that hold the file open find the name leading elsewhere and
// open it again (platform/tracelog.cpp; the library log opens it each line).
#pragma once

#include "platform/export.h"

#include <cstdint>

namespace plat {

// The size at which a log is moved aside; 0: never.
QAN_EXPORT std::uint64_t logRotationBytes() noexcept;
// How many moved-aside files a log keeps.
QAN_EXPORT int logFilesKept() noexcept;

// After a line was appended to the log at path, which now holds size
// bytes: moves it aside when it has reached the size. fd, when not -1, is
// the caller's open descriptor of the file: the log is moved only while the
// path still leads to it, and only by one writer at a time (a lock of the
// file, not waited for: a writer that finds it taken leaves the move to the
// one holding it). Without fd the caller serialises its writers itself.
QAN_EXPORT void rotateLogWhenFull(const char* path, std::uint64_t size, int fd = -1) noexcept;

} // namespace plat
