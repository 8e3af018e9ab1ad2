// platform/vexamem/vexamem.h — the imaging toolkit's memory and error-record
// library.
//
// The toolkit takes all its memory and reports all its failures through this
// library. An error handle is a 32-bit value: 0 is success; otherwise bit 31
// set is an error and clear a warning, and the low 16 bits are the internal
// error code. The bits between name the record kept for diagnostics, which
// holds the call sites that passed the failure up (its chain). Handles are
// never freed: the records live in a ring of the latest ones, and a handle
// whose record was overwritten still tells its severity and code.
//
// Line and source in the argument lists are the caller's source line and
// source-unit name (without extension), kept for diagnostics only.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>

using VexaError = std::uint32_t;

enum : std::uint32_t {
    kVexaSeverityError = 1,
    kVexaSeverityWarning = 2,
};

constexpr std::uint32_t kVexaErrorBit = 0x80000000u;
constexpr bool vexaIsError(VexaError h) { return (h & kVexaErrorBit) != 0; }
constexpr std::uint16_t vexaErrorCode(VexaError h) { return static_cast<std::uint16_t>(h & 0xFFFFu); }

extern "C" {

// Blocks: allocate, reallocate and free work through the caller's pointer
// variable; a failed allocation leaves it null (a failed reallocation leaves
// the old block in it) and returns an error record of code 1 (no memory).
QAN_EXPORT VexaError vexamem_Allocate(std::uint32_t size, void** block, int line, const char* source);
QAN_EXPORT VexaError vexamem_Reallocate(std::uint32_t size, void** block, int line, const char* source);
QAN_EXPORT VexaError vexamem_Free(void** block, int line, const char* source);
// The second allocation form, behind the toolkit's 16-bit-era allocation
// export and the bilevel coder buffers: the same as vexamem_Allocate.
QAN_EXPORT VexaError vexamem_Allocate2(std::uint32_t size, void** block, int line, const char* source);
QAN_EXPORT VexaError vexamem_Copy(void* target, const void* source, std::uint32_t count);
QAN_EXPORT VexaError vexamem_Move(void* target, const void* source, std::uint32_t count);
// Sets count bytes to the low byte of value.
QAN_EXPORT VexaError vexamem_Fill(void* target, std::uint16_t value, std::uint32_t count);

QAN_EXPORT VexaError vexamem_Start();
QAN_EXPORT void vexamem_Stop();

// String and object memory: a pointer, or null when memory ran out; released
// with vexamem_Release.
QAN_EXPORT void* vexamem_StringMemory(std::uint32_t size, int line, const char* source);
QAN_EXPORT void* vexamem_ObjectMemory(std::uint32_t size);
QAN_EXPORT void* vexamem_ObjectMemoryAt(std::uint32_t size, int line, const char* source);
QAN_EXPORT void vexamem_Release(void* memory);

// Error records. Create: a record of the severity and internal code, with a
// 32-bit detail and the previous handle it follows (0 for none); a code of 0
// with a previous handle stands for that earlier failure (its severity and
// code). Always returns a non-zero handle.
QAN_EXPORT VexaError vexamem_CreateError(std::uint32_t severity, std::uint16_t code, std::uint32_t detail,
                                         VexaError previous, int line, const char* source);
// Append: adds the caller's call site to a handle it received and merges it
// into the caller's chain *chain: the new handle has the callee's code, is
// an error when either was one, and keeps the chain held before (earlier).
// Returns non-zero when the callee's handle is an error (the caller stops),
// zero for a warning or 0 (it goes on); a 0 handle leaves *chain as it was.
QAN_EXPORT int vexamem_AppendCallSite(VexaError* chain, VexaError handle, int line, const char* source);

// What a record holds: its severity and code, its detail, the status it
// passes on (previous, 0 for the record that raised the failure), the chain
// the caller held when the status joined it (earlier), and its call site.
struct VexaErrorRecord {
    std::uint32_t severity;
    std::uint16_t code;
    std::uint32_t detail;
    VexaError previous;
    VexaError earlier;
    int line;
    const char* source;
};

// The record of a handle; 0 when the handle is 0 or its record was
// overwritten since.
QAN_EXPORT int vexamem_QueryError(VexaError handle, VexaErrorRecord* out);
// The record that raised a failure of the code somewhere in the handle's
// chain or the chains it joined (its detail and call site); 0 when none.
QAN_EXPORT int vexamem_FindError(VexaError handle, std::uint16_t code, VexaErrorRecord* out);

// Diagnostics: the record's chain as text, newest call site first
// ("error 515 at simtsrc:88 <- file:212 (detail 2)"); the text is cut to
// size bytes with a terminating zero. Returns the length written.
QAN_EXPORT std::uint32_t vexamem_DescribeError(VexaError handle, char* text, std::uint32_t size);

} // extern "C"
