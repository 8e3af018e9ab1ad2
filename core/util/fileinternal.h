// core/util/fileinternal.h — what the file units of QanUtil share among
// themselves: their trace log, the strings of the resource library and the
// small path scans. Not part of the library's interface.
#pragma once

#include "core/util/guarded.h"
#include "platform/tracelog.h"
#include "platform/types.h"

#include <cstddef>
#include <string>

namespace vyxutil_internal {

// Paths are at most this long; working buffers hold one more for the zero.
inline constexpr std::size_t kMaxPath = 260;
inline constexpr std::size_t kPathBufferSize = kMaxPath + 1;

// E_FAIL's companion: a file or directory whose status cannot be read.
inline constexpr HRESULT kFileStatusUnreadable = plat::hresult(0x80044A01);

// The trace log of the file units.
QanTraceLog& fileTrace() noexcept;

// An error trace "QanFile(<line>) - <text>", formatted printf-style.
void fileTraceError(int line, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

// A string of the resource library (QanRscs); the library's built-in text
// when the resource library holds none.
std::string resourceString(UINT id);

// Whether a text is missing or has no characters.
inline bool isEmpty(const char* text) { return text == nullptr || *text == '\0'; }

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Blanks as isspace sees them in the C locale.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Drops the trailing separators of path; a root ("/") and a drive root
// ("X:/") keep theirs.
void trimTrailingSeparators(char* path) noexcept;
// The first max bytes (at most) of path, without trailing separators.
std::string trimmedCopy(const char* path, std::size_t max);

// vyxutil_fileVerifyDirectory: trims blanks around path in the caller's
// buffer; S_OK when the path names a folder, E_FAIL when it names a file or
// is empty, kFileStatusUnreadable when nothing is there. Here so that the
// path units below the folder units can ask it.
HRESULT verifyDirectory(char* path) noexcept;

// Offset of the last component of a path (after the last '\' or '/').
std::size_t lastComponent(const char* path) noexcept;
// Offset of the '.' of the last component's extension, or npos.
std::size_t extensionDot(const char* path) noexcept;
// The path with its last component's extension replaced by (or, without an
// extension, followed by) newExtension, which starts with its '.'; cut to
// kMaxPath characters.
std::string replaceExtension(const char* path, const char* newExtension);

} // namespace vyxutil_internal

#define VYX_FILE_ERROR(...) ::vyxutil_internal::fileTraceError(__LINE__, __VA_ARGS__)
