// core/util/debugout.cpp — printf-style debugging output.

#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "platform/messagebox.h"
#include "platform/tracelog.h"
#include "platform/viewservices.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr std::size_t kDebugTextSize = 1024;       // 1023 characters and the terminator
constexpr std::size_t kClipboardTextSize = 2056;   // 2055 characters and the terminator
constexpr std::int64_t kNoPreviousCall = -1;

QanTraceLog& debugTrace()
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

void debugOutput(const char* text) { debugTrace().logMessage(text, plat::kTraceDetail); }

// Nanoseconds of the previous timed message; kNoPreviousCall before the first
// and after a reset. Process-wide, without a lock.
std::atomic<std::int64_t> previousTimedCall{kNoPreviousCall};

std::int64_t nowNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void vyxutil_utlPrintfDebug(const char* format, ...)
{
    if (!debugTrace().isLogging(plat::kTraceDetail))
        return;
    char text[kDebugTextSize];
    va_list arguments;
    va_start(arguments, format);
    vyxutil_utlSafeVSNPrintf(text, sizeof text, format, arguments);
    va_end(arguments);
    debugOutput(text);
}

int vyxutil_utlPrintfMessageBox(HWND owner, const char* caption, UINT flags, const char* format, ...)
{
    try {
        char text[kDebugTextSize];
        va_list arguments;
        va_start(arguments, format);
        vyxutil_utlSafeVSNPrintf(text, sizeof text, format, arguments);
        va_end(arguments);
        if (vyxutil_utilIsCurrentLanguageRTL())
            flags |= plat::MB_RIGHT | plat::MB_RTLREADING;
        return plat::messageBox(owner, text, caption ? caption : "", flags);
    } catch (...) {
        return 0;
    }
}

void vyxutil_utlPrintfDebugTimeElapsedMsg(int reset, const char* format, ...)
{
    const std::int64_t now = nowNanoseconds();
    if (reset)
        previousTimedCall.store(kNoPreviousCall, std::memory_order_relaxed);
    const std::int64_t previous = previousTimedCall.exchange(now, std::memory_order_relaxed);
    const double seconds = previous == kNoPreviousCall ? 0.0 : static_cast<double>(now - previous) / 1e9;

    char text[kDebugTextSize];
    vyxutil_utlSafeSNPrintf(text, sizeof text, "[%8.4lf] ", seconds);
    const std::size_t prefix = std::char_traits<char>::length(text);
    va_list arguments;
    va_start(arguments, format);
    vyxutil_utlSafeVSNPrintf(text + prefix, sizeof text - prefix, format, arguments);
    va_end(arguments);
    debugOutput(text);
}

void vyxutil_utlPrintfDebugMsgToClipboard(const char* format, ...)
{
    try {
        char text[kClipboardTextSize];
        va_list arguments;
        va_start(arguments, format);
        vyxutil_utlSafeVSNPrintf(text, sizeof text, format, arguments);
        va_end(arguments);
        // When the clipboard cannot be had, nothing happens.
        plat::setClipboardText(text);
    } catch (...) {
    }
}
