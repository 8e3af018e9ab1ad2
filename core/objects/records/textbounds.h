// core/objects/records/textbounds.h — texts in fixed record fields and bounded
// buffers, for the units of QanObj. Not offered to other modules.
//
// A record may come from another process or a file, so a text field is read
// up to its terminator or its width, whichever comes first. Texts are UTF-8;
// a text that must be cut is cut between whole characters.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qanobj {

// The text of a field of width bytes: at most width - 1 characters, as the
// last byte belongs to the terminator, whether it is there or not.
inline std::string_view fieldText(const char* field, std::size_t width)
{
    return std::string_view(field, strnlen(field, width - 1));
}

inline bool isTrailByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the character at pos: a lead byte followed by all the trail bytes
// it claims makes one character, any other byte counts alone.
inline std::size_t charLength(std::string_view s, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t claimed = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        claimed = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        claimed = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        claimed = 4;
    for (std::size_t k = 1; k < claimed; ++k)
        if (pos + k >= s.size() || !isTrailByte(s[pos + k]))
            return 1;
    return claimed;
}

// The longest prefix of s of at most limit bytes that ends between characters.
inline std::size_t wholeCharPrefix(std::string_view s, std::size_t limit)
{
    std::size_t end = 0;
    while (end < s.size()) {
        const std::size_t n = charLength(s, end);
        if (end + n > limit)
            break;
        end += n;
    }
    return end;
}

// Stores s as a terminated text in a buffer of size bytes (size >= 1), cut
// to fit.
inline void storeText(char* buffer, std::size_t size, std::string_view s)
{
    const std::size_t n = wholeCharPrefix(s, size - 1);
    std::memmove(buffer, s.data(), n);
    buffer[n] = '\0';
}

// Joins texts; used in place of chains of '+', which g++ 12 misreads at -O3.
inline std::string joined(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view part : parts)
        out.append(part);
    return out;
}

} // namespace qanobj
