// viewer/app/viewtrace.h — the viewer's optional trace file: one line per
// event, each opened, written and closed on its own so that the file keeps
// every line up to a crash and other processes can read it while we run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {

// The viewer's profile, beside the modules (or under the data home).
inline constexpr const char* kViewerProfile = "lumoview.ini";

// The size of the trace path after expansion, its terminator included.
inline constexpr std::size_t kTracePathSize = 256;

// Reads section TRACE of the profile and writes the run header. A trace file
// named without a folder is kept in the data home's log/ folder. Tracing stays
// off (level 0) without a name, with a level of 0 or less, or when the file
// cannot be opened now.
void traceInit(const char* profile = kViewerProfile);
// Back to "off", for a new start in the same process.
void traceReset() noexcept;

std::int16_t traceLevel() noexcept;
const std::string& tracePath() noexcept;

// "module<TAB>line<TAB>text": dropped silently when the file cannot be opened.
void traceLine(const char* module, int line, std::string_view text);
// "-->ENTERING sig at mm/dd/yy, hh:mm:ss" and "<-- EXITING …".
void traceEntry(const char* module, int line, std::string_view signature);
void traceExit(const char* module, int line, std::string_view signature);

// Names between two percent signs replaced by the variables' values (an
// unknown name stays as written), the result cut to size - 1 characters.
std::string expandEnvironmentText(std::string_view text, std::size_t size);

} // namespace viewer
