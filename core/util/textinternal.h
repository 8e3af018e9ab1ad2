// core/util/textinternal.h — UTF-8 stepping and bounded stores shared by the
// text routines of QanUtil. Not offered to other modules.
#pragma once

#include "core/util/guarded.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace qanutil {

inline bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without leading and trailing white space. UTF-8 trail bytes are
// never white space, so the cut falls between whole characters.
inline std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isWhiteSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWhiteSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool isTrailByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes a UTF-8 sequence claims by its first byte; 1 for anything that
// cannot start a longer sequence.
inline std::size_t claimedLength(char lead)
{
    const auto b = static_cast<unsigned char>(lead);
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

inline bool isLeadByte(char c) { return claimedLength(c) > 1; }

// Bytes of the logical character at pos (0 at the end). A lead byte whose
// trail bytes are not all there counts alone.
inline std::size_t charLength(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return 0;
    const std::size_t claimed = claimedLength(s[pos]);
    for (std::size_t k = 1; k < claimed; ++k)
        if (pos + k >= s.size() || !isTrailByte(s[pos + k]))
            return 1;
    return claimed;
}

// The first logical character of a text; empty for a null or empty text.
inline std::string_view firstChar(const char* text)
{
    if (!text)
        return {};
    std::string_view s(text);
    return s.substr(0, charLength(s, 0));
}

// The longest prefix of s, at most limit bytes, that ends on a character
// boundary.
inline std::size_t wholePrefix(std::string_view s, std::size_t limit)
{
    if (limit >= s.size())
        return s.size();
    std::size_t q = limit;
    for (int back = 0; q > 0 && back < 3 && isTrailByte(s[q]); ++back)
        --q;
    if (!isTrailByte(s[q]) && q + charLength(s, q) > limit)
        return q;
    return limit;
}

// Appends what of piece fits in capacity bytes in all; false when it was cut.
inline bool appendBounded(std::string& out, std::string_view piece, std::size_t capacity)
{
    const std::size_t room = capacity > out.size() ? capacity - out.size() : 0;
    const std::size_t take = wholePrefix(piece, room);
    out.append(piece.substr(0, take));
    return take == piece.size();
}

// Stores s as a terminated text in a buffer of size bytes (size >= 1); s may
// lie in that buffer. False when it was cut.
inline bool storeBounded(char* buffer, std::size_t size, std::string_view s)
{
    const std::size_t take = wholePrefix(s, size - 1);
    std::memmove(buffer, s.data(), take);
    buffer[take] = '\0';
    return take == s.size();
}

// The text in a buffer of size bytes; false when it does not end there.
inline bool textWithin(const char* buffer, std::size_t size, std::string_view& text)
{
    if (!buffer || size == 0)
        return false;
    const void* end = std::memchr(buffer, '\0', size);
    if (!end)
        return false;
    text = std::string_view(buffer, static_cast<const char*>(end) - buffer);
    return true;
}

using vyxutil_internal::guarded;
using vyxutil_internal::guardedVoid;

} // namespace qanutil
