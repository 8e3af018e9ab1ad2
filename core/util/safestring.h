// core/util/safestring.h — bounded string copy, append and format; case-
// insensitive comparison and duplication.
//
// The size given to the safe routines is the whole capacity of the
// destination in characters, terminator included. They never write past it
// and always leave a terminated text, except when they refuse the size
// (E_INVALIDARG), when they write nothing. A text that had to be cut gives
// STRSAFE_E_INSUFFICIENT_BUFFER (0x8007007A).
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdarg>
#include <cstddef>

QAN_EXPORT_C HRESULT vyxutil_utlSafeStrcpy(char* destination, std::size_t size, const char* source);
QAN_EXPORT_C HRESULT vyxutil_utlSafeStrncpy(char* destination, std::size_t size, const char* source, std::size_t n);
QAN_EXPORT_C HRESULT vyxutil_utlSafeStrcat(char* destination, std::size_t size, const char* source);
QAN_EXPORT_C HRESULT vyxutil_utlSafeVSNPrintf(char* destination, std::size_t size, const char* format,
                                              va_list arguments) __attribute__((format(printf, 3, 0)));
QAN_EXPORT_C HRESULT vyxutil_utlSafeSNPrintf(char* destination, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies into a fixed character array, cutting to its size.
template <std::size_t N>
HRESULT vyxutil_utlSafeStrcpy(char (&destination)[N], const char* source)
{
    return vyxutil_utlSafeStrcpy(destination, N, source);
}

// Compare ignoring the case of ASCII letters; a null text is the empty text.
// Multibyte characters (UTF-8 here) order by their bytes, that is by code point.
QAN_EXPORT_C int vyxutil_utlStricmp(const char* a, const char* b);
// The same over at most the first n bytes.
QAN_EXPORT_C int vyxutil_utlStrnicmp(const char* a, const char* b, std::size_t n);
// A new memory block holding a copy of text; the variable is null on failure.
QAN_EXPORT_C HRESULT vyxutil_utlStrdup(char** copy, const char* text);
