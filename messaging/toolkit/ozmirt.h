// messaging/toolkit/ozmirt.h — the toolkit's run-time helpers: thread exit
// callbacks, running out of memory, reports, per-thread text buffers, the
// program folder, and the test of numeric id texts.
#pragma once

#include <cstdint>
#include <string>

class QanTraceLog;

namespace prly {

// The suite's trace log of the toolkit (logs/QanPrly.log).
QanTraceLog& toolkitLog();

using ExitCallback = void (*)();

// Pushed onto the calling thread's list; run newest first by runExitCallbacks.
void registerExitCallback(ExitCallback callback);
// The one callback run after the list.
void setFinalExitCallback(ExitCallback callback);
void runExitCallbacks();
// runExitCallbacks, then the thread ends with code.
[[noreturn]] void exitThread(std::uint32_t code);

using OutOfMemoryHandler = void (*)();
void setOutOfMemoryHandler(OutOfMemoryHandler handler);
// The thread's handler, the trace "Out of virtual memory." and the end of the
// process: a thread that ends on its own would keep the locks it holds.
[[noreturn]] void outOfMemory();

// A message box without owner: "E" error, "I" information, "W" warning, any
// other a question; the caption is the time text. Formatted into 2048 bytes.
void report(char kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "%d/%b/%y, %H:%M:%S" of now, and "%d" of n, in per-thread buffers that the
// thread's exit frees.
const char* timeText();
const char* numberText(std::int32_t n);

// The folder the settings file and the trace folder live in, with a
// trailing '/': the data home.
const std::string& programFolder();
// The host program's name, without folder and extension.
const std::string& programName();

// "@L " and at least 4 bytes, or exactly two hexadecimal numbers with white
// space between and nothing after.
bool isNumericIdText(const char* text);

} // namespace prly
