// core/util/formatmsg.h — messages formatted from format strings and from
// strings of resource modules.
//
// The message formatter (platform/msgformat.h) names its inserts by number:
// %1, %2 … with an optional printf-style conversion, %1!d!. Given as a
// variable argument list, insert n is the n-th argument, and its type is read
// from the format: no conversion or !s! a text (const char*); c, d and i a
// 32-bit int; u x X o a 32-bit unsigned; d i u x X o with the length I64, ll,
// z, j, t or I a 64-bit number; e E f g G a double. An insert number the format never names is taken to be a
// whole number, so callers pass every insert up to the highest one named.
//
// Every routine is given the whole size of its buffer in characters,
// terminator included. Results are Windows error codes, not HRESULTs.
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

#include <cstdarg>
#include <cstddef>

// Clears the buffer's first character, then formats. Returns 0;
// ERROR_INVALID_PARAMETER for a null buffer, a size of 0, a null format or a
// conversion the formatter refuses; ERROR_INSUFFICIENT_BUFFER when the message
// does not fit. The buffer is left empty on failure.
QAN_EXPORT_C DWORD vyxutil_utlVFormatMsg(char* buffer, std::size_t size, const char* format, va_list arguments);
QAN_EXPORT_C DWORD vyxutil_utlFormatMsg(char* buffer, std::size_t size, const char* format, ...);

// Loads string id of the module (at most 1023 characters) and formats it as
// vyxutil_utlVFormatMsg does. When the string cannot be loaded returns the
// loader's error (ERROR_RESOURCE_NAME_NOT_FOUND for an id the module does not
// hold) and leaves the buffer untouched.
QAN_EXPORT_C DWORD vyxutil_utlRscVFormatMsg(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id,
                                            va_list arguments);
QAN_EXPORT_C DWORD vyxutil_utlRscFormatMsg(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id, ...);

// Clears the buffer's first character, loads string id of the module (at most
// 1023 characters) and formats it printf-style, cut to the buffer. Returns 0,
// also when the text was cut; the loader's error when the string cannot be
// loaded; ERROR_INVALID_PARAMETER for a null buffer or a size of 0.
QAN_EXPORT_C DWORD vyxutil_utlRscVSNPrintf(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id,
                                           va_list arguments);
QAN_EXPORT_C DWORD vyxutil_utlRscSNPrintf(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id, ...);
