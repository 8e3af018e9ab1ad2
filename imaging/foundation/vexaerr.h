// imaging/foundation/vexaerr.h — how the toolkit's code makes and passes on
// error handles.
//
// Every source unit names itself once, after its includes:
//
//     #undef VEXA_UNIT
//     #define VEXA_UNIT "array"
//
// (the undef lets units be compiled together in one batch); the macros then
// record the caller's line and that name. A
// function that receives a non-zero handle from a callee passes it up with
// its own call site: VEXA_PASS returns true when the handle is an error, so
// the function stops; for a warning it goes on.
#pragma once

#include "platform/vexamem/vexamem.h"

namespace vexa {

using Error = VexaError;

// Internal error codes shared by the toolkit.
enum : std::uint16_t {
    kErrNoMemory = 1,
    kErrBadArgument = 2,
    kErrSystem = 4,
    kErrLineTooLong = 5,
    kErrDataEnded = 6,
    kErrIndexBeyondCount = 10,
    kErrBadValue = 14,
    kErrLockTimeout = 16,
    kErrOutOfPlace = 1106,   // a field or parameter where the stream's order has no place for it
    kErrMalformed = 1107,
    kErrReplaced = 1108,     // a warning: a value the format cannot hold was replaced
    kErrListFull = 0x250,
    kErrListEmpty = 0x251,
    kErrNullElement = 0x252,
};

inline Error makeError(std::uint16_t code, const char* unit, int line, std::uint32_t detail = 0, Error previous = 0)
{
    return vexamem_CreateError(kVexaSeverityError, code, detail, previous, line, unit);
}

inline Error makeWarning(std::uint16_t code, const char* unit, int line, std::uint32_t detail = 0)
{
    return vexamem_CreateError(kVexaSeverityWarning, code, detail, 0, line, unit);
}

// Adds the call site to h and leaves the handle to pass up in chain (when h
// is not 0). True when h is an error.
inline bool passOn(Error& chain, Error h, const char* unit, int line)
{
    return vexamem_AppendCallSite(&chain, h, line, unit) != 0;
}

// The same handle with this call site, for a function that returns it at once.
inline Error withSite(Error h, const char* unit, int line)
{
    Error chain = h;
    passOn(chain, h, unit, line);
    return chain;
}

inline bool isError(Error h) { return vexaIsError(h); }
inline std::uint16_t codeOf(Error h) { return vexaErrorCode(h); }

} // namespace vexa

#define VEXA_ERROR(code) ::vexa::makeError((code), VEXA_UNIT, __LINE__)
#define VEXA_WARNING(code) ::vexa::makeWarning((code), VEXA_UNIT, __LINE__)
#define VEXA_PASS(chain, h) ::vexa::passOn((chain), (h), VEXA_UNIT, __LINE__)
#define VEXA_SITE(h) ::vexa::withSite((h), VEXA_UNIT, __LINE__)
