// core/util/textutil.h — routines on the suite's 8-bit texts: trimming,
// replacing, substitution, logical characters, paths, environment
// expansion, sort order, GUID text and attribute-update fields.
//
// Texts are in the multibyte code page, UTF-8 here: a logical character is
// one UTF-8 sequence. A lead byte whose trail bytes are missing counts as a
// character of its own, so stepping never passes a terminator. "Ignoring
// case" folds ASCII letters only.
//
// Every routine that writes into a caller's buffer is given the buffer's
// whole size in bytes, terminator included, and never writes past it. A text
// given with its size must end within that size; one that does not is left
// alone. Where a result is cut to fit, it is cut at a whole character.
// Routines keep no state.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>

// ---- Trimming and replacing ------------------------------------------------

// Removes leading and trailing white space (blank, tab, LF, VT, FF, CR).
QAN_EXPORT_C void vyxutil_utlTrimSpace(char* text);
// Removes every white-space character.
QAN_EXPORT_C void vyxutil_utlTrimAllSpace(char* text);
// Replaces every occurrence of the first logical character of find by the
// first logical character of replacement, cutting the result to size.
// Nothing happens when either has no first character.
QAN_EXPORT_C void vyxutil_utlReplaceChar(char* text, std::size_t size, const char* find, const char* replacement);
// Replaces each line break by the first logical character of replacement. A
// CR or LF followed by another CR or LF is one break. The text never grows:
// the result is cut to the length the text had.
QAN_EXPORT_C void vyxutil_utlReplaceLineReturnChar(char* text, const char* replacement);
// Copies source into destination without the occurrences of character; of a
// doubled character one is kept. The source is left as it is and may be the
// destination itself.
QAN_EXPORT_C void vyxutil_utlRemoveCharFromString(const char* source, char* destination, std::size_t size,
                                                  char character);
// Writes text into destination with every occurrence of search (found
// ignoring case) replaced, cut to size. Returns the number of occurrences
// handled, counting one at which the space ran out; 0 and nothing written for
// a null destination or a size of 0. Text may be the destination itself.
QAN_EXPORT_C int vyxutil_utlSubstituteString(char* destination, std::size_t size, const char* text,
                                             const char* search, const char* replacement);
// 1 when the text holds any logical character of the set, else 0.
QAN_EXPORT_C BOOL vyxutil_utlStringContainsChars(const char* text, const char* characters);

// ---- Logical characters -----------------------------------------------------

// The first byte of the logical character at the 0-based index, or the
// terminator when the index is the length in characters. E_FAIL for a null
// argument or an index outside that range.
QAN_EXPORT_C HRESULT vyxutil_utlLogicalCharByIndex(const char* text, int index, char* character);
// The address of that character (or of the terminator); same results.
QAN_EXPORT_C HRESULT vyxutil_utlLogicalCharPointerByIndex(const char* text, int index, const char** pointer);
// The same into a writable text (C++ callers only).
inline HRESULT vyxutil_utlLogicalCharPointerByIndex(char* text, int index, char** pointer)
{
    return vyxutil_utlLogicalCharPointerByIndex(static_cast<const char*>(text), index,
                                                const_cast<const char**>(pointer));
}
// Puts the whole first logical character of replacement in place of the
// character at the index (at the length: after the last one). An index past
// the end, an empty replacement or a result that does not fit size leaves the
// text as it is.
QAN_EXPORT_C void vyxutil_utlLogicalCharReplaceByIndex(char* text, std::size_t size, int index,
                                                       const char* replacement);
// A number for the character at the pointer: a single byte sign-extended; a
// multibyte character its bytes in order, most significant first, so values
// order as the characters' code points and never meet a single byte's value.
// 0xFFFFFFFF (-1) for a null pointer.
QAN_EXPORT_C UINT vyxutil_utlLogicalCharToUINT(const char* character);
// 1 when a multibyte character starts before the last of the first length
// bytes, else 0 (also for a null text or a length below 2).
QAN_EXPORT_C BOOL vyxutil_utlDoesStringContainDBCSChars(const char* text, std::size_t length);

// ---- Paths, environment, order, GUID ------------------------------------------

// Trims the path, removes its double quotes and, when it holds a blank,
// encloses it in double quotes. E_FAIL for a null path, and E_FAIL with the
// path unchanged when the result does not fit size.
QAN_EXPORT_C HRESULT vyxutil_utlQuotePath(char* path, std::size_t size);
// Replaces each %NAME% by the value of the environment variable NAME. Names
// that are not set, are empty or hold more than 259 characters stay as
// %NAME%. The first 511 characters of the text are read and the result is cut
// to 511 characters, then to size.
QAN_EXPORT_C void vyxutil_utlExpandEnvVariablesInString(char* text, std::size_t size);
// Order of two texts: null and empty first; numerically when both consist of
// decimal digits and '.' only (-1, 0, 1); otherwise by the locale's collation
// of their upper-cased forms, a text before the longer texts it begins
// (negative, 0 or positive).
QAN_EXPORT_C int vyxutil_utlSortByNumberAndString(const char* a, const char* b);
// A new random GUID as 36 lower-case characters in groups 8-4-4-4-12, no
// braces, cut to size. E_FAIL for a null buffer or when no random bytes could
// be had; the safe copy's result otherwise.
QAN_EXPORT_C HRESULT vyxutil_utlGenerateGUID(char* buffer, std::size_t size);

// ---- Attribute-update fields --------------------------------------------------
//
// A field is %TAG% or %TAG[start,length]% in a text; %% is an escaped percent
// sign. Fields are numbered from 0. Contents are read up to 2048 bytes (a
// longer content is cut there), values up to 2048 bytes.

// Start or length of a field that does not give it.
inline constexpr int kAttrUpdateNoNumber = 65535;
// Room for a field's content or tag with its terminator.
inline constexpr std::size_t kAttrUpdateFieldSize = 2049;
// Tags longer than this never match by name.
inline constexpr std::size_t kAttrUpdateTagMaxLength = 99;

// Tag, start and length of field number index (a negative index is 0); each
// out argument may be null. The tag is cut to tagSize. E_FAIL for a null or
// empty text, a missing field, or a tag buffer of size 0; the outs are then
// untouched.
QAN_EXPORT_C HRESULT vyxutil_utlAttrUpdateExtractSpecStringByIndex(char* tag, std::size_t tagSize, int* start,
                                                                   int* length, const char* text, int index);
// Number of the first field whose tag equals tag ignoring case. E_FAIL when
// there is none or an argument is null; index is then kAttrUpdateNoNumber when
// text and tag were given.
QAN_EXPORT_C HRESULT vyxutil_utlAttrUpdateGetSpecIndexByTagName(int* index, const char* text, const char* tag);
// The part of value a field asks for: start and length are logical
// characters, 1-based start; each is read as a signed 16-bit number, a start
// below 2 skipping nothing and a length below 1 taking the rest. E_FAIL for a
// null out buffer or value or a size of 0; STRSAFE_E_INSUFFICIENT_BUFFER when
// the part was cut to size.
QAN_EXPORT_C HRESULT vyxutil_utlAttrUpdateBuildStringFromSpec(char* out, std::size_t size, const char* value,
                                                              int start, int length);
// Replaces field number index, percent signs included, by replacement. E_FAIL
// for a null or empty text, a null replacement or a missing field (text
// unchanged); STRSAFE_E_INSUFFICIENT_BUFFER when the result was cut to size
// (the field is gone all the same).
QAN_EXPORT_C HRESULT vyxutil_utlAttrUpdateReplaceStringByIndex(char* text, std::size_t size,
                                                               const char* replacement, int index);
// Puts the part of value for start and length in place of the first field
// whose tag is tag; nothing happens when there is none or an argument is null.
QAN_EXPORT_C void vyxutil_utlAttrUpdateReplaceSpecWithValue(char* text, std::size_t size, const char* value,
                                                            const char* tag, int start, int length);
