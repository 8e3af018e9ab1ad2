// platform/tracelog.h — the trace log (class QanTraceLog of the trace library).
//
// Every module keeps a QanTraceLog and writes its traces through
// logMessage(text, level). Levels: 1 errors, 2 warnings, 4 function entry and
// exit, 5 details, 6 data values. A trace is written when its level is not
// above the level in force, taken from the environment variable
// QAN_TRACE_LEVEL (0 writes nothing; default 1, errors only), and the log's own
// switch is on (it is on from the start).
//
// Traces go to <dataHome>/logs/<name>.log (see platform/module.h for the data
// home), one line each:
//
//     2024-05-03 14:07:31.042 pid 4711 tid 4713 QanConfig L1 config.cpp(88) - Invalid arguments
//
// local time, process id, thread id, program name, level, text (line breaks in
// the text are written as \r and \n). Each line is appended with a single
// write, so threads and processes sharing one log never mix their lines. A
// log that has grown to its size is moved aside (platform/logfiles.h).
// Tracing never throws and never fails its caller; a trace that cannot be
// written is dropped.
#pragma once

#include "platform/export.h"

#include <atomic>

class QAN_EXPORT QanTraceLog {
public:
    // name names the log file; characters other than letters, digits, '.',
    // '_' and '-' are written as '_'.
    explicit QanTraceLog(const char* name) noexcept;

    QanTraceLog(const QanTraceLog&) = delete;
    QanTraceLog& operator=(const QanTraceLog&) = delete;

    void logMessage(const char* text, int level) noexcept;

    // Whether a trace of this level would be written now; lets a caller skip
    // building a trace nobody reads.
    bool isLogging(int level) const noexcept;

    // The log's own switch.
    void setTracing(bool on) noexcept { on_.store(on, std::memory_order_relaxed); }
    bool tracing() const noexcept { return on_.load(std::memory_order_relaxed); }

    const char* name() const noexcept { return name_; }

private:
    char name_[64];
    std::atomic<bool> on_{true};
};

namespace plat {

enum TraceLevel : int {
    kTraceError = 1,
    kTraceWarning = 2,
    kTraceEntry = 4,   // function entry and exit
    kTraceDetail = 5,
    kTraceData = 6,
};

// The level in force: QAN_TRACE_LEVEL, 0 to 6; 1 when unset or not a number.
QAN_EXPORT int traceLevel() noexcept;

// The line forms every module uses.
// Level 1: "<source>(<line>) - <text>".
QAN_EXPORT void traceError(QanTraceLog& log, const char* source, int line, const char* text) noexcept;
// Level 4: "<function> - entered" and "<function> - exiting".
QAN_EXPORT void traceEntered(QanTraceLog& log, const char* function) noexcept;
QAN_EXPORT void traceExiting(QanTraceLog& log, const char* function) noexcept;
// A printf-style trace, formatted into 1024 characters (cut beyond) and only
// when it would be written.
QAN_EXPORT void tracef(QanTraceLog& log, int level, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));

inline void traceWarning(QanTraceLog& log, const char* text) noexcept { log.logMessage(text, kTraceWarning); }
inline void traceDetail(QanTraceLog& log, const char* text) noexcept { log.logMessage(text, kTraceDetail); }
inline void traceData(QanTraceLog& log, const char* text) noexcept { log.logMessage(text, kTraceData); }

// The file name part of a source path, for the error form.
constexpr const char* traceSourceName(const char* path) noexcept
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Traces entry when made and exit when the scope ends.
class TraceScope {
public:
    TraceScope(QanTraceLog& log, const char* function) noexcept : log_(log), function_(function)
    {
        traceEntered(log_, function_);
    }
    ~TraceScope() { traceExiting(log_, function_); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    QanTraceLog& log_;
    const char* function_;
};

} // namespace plat

// An error trace naming this source file and line.
#define QAN_TRACE_ERROR(log, text) ::plat::traceError((log), ::plat::traceSourceName(__FILE__), __LINE__, (text))
