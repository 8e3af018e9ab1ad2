// platform/utf16.h — UTF-8 and UTF-16 text conversions at COM boundaries.
//
// The suite's 8-bit texts are UTF-8; COM texts (BSTR) are UTF-16. Both
// directions accept any input: a malformed UTF-8 sequence (stray continuation
// byte, overlong form, encoded surrogate, value above U+10FFFF, sequence cut
// short) and an unpaired UTF-16 surrogate each become U+FFFD, so converted
// text is always well formed. Writers emit whole characters only, never half
// a sequence or half a surrogate pair.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Number of UTF-16 units the UTF-8 text converts to.
QAN_EXPORT std::size_t utf16LengthOf(std::string_view utf8) noexcept;
// Converts whole characters while they fit in `capacity` units; returns the units written.
QAN_EXPORT std::size_t utf8ToUtf16(char16_t* out, std::size_t capacity, std::string_view utf8) noexcept;

// Number of UTF-8 bytes the UTF-16 text converts to.
QAN_EXPORT std::size_t utf8LengthOf(std::u16string_view utf16) noexcept;
// Converts whole characters while they fit in `capacity` bytes; returns the bytes written.
QAN_EXPORT std::size_t utf16ToUtf8(char* out, std::size_t capacity, std::u16string_view utf16) noexcept;

inline std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out(utf16LengthOf(utf8), u'\0');
    out.resize(utf8ToUtf16(out.data(), out.size(), utf8));
    return out;
}

inline std::string toUtf8(std::u16string_view utf16)
{
    std::string out(utf8LengthOf(utf16), '\0');
    out.resize(utf16ToUtf8(out.data(), out.size(), utf16));
    return out;
}

} // namespace plat
