// platform/utf16.cpp — UTF-8 and UTF-16 conversions.
//
// Malformed UTF-8 is replaced one "maximal subpart" at a time (the longest
// prefix of a valid sequence counts as one error), the practice Unicode
// recommends, so that the count of replacement characters does not depend on
// how far a decoder happened to read.

#include "platform/utf16.h"
#include "platform/utf8check.h"

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the character at text[i] and advances i past it (or past the
// malformed part that became U+FFFD).
char32_t decodeUtf8(std::string_view text, std::size_t& i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i++);
    if (lead < 0x80)
        return lead;

    int trailing = 0;
    unsigned char low = 0x80, high = 0xBF;   // range of the second byte
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;                      // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;                     // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;                     // nothing above U+10FFFF
    } else {
        return kReplacement;
    }

    for (int k = 0; k < trailing; ++k) {
        if (i >= text.size())
            return kReplacement;
        const unsigned char b = at(i);
        const bool ok = k == 0 ? (b >= low && b <= high) : isContinuation(b);
        if (!ok)
            return kReplacement;
        value = (value << 6) | (b & 0x3F);
        ++i;
    }
    return value;
}

// Decodes the character at text[i] and advances i past it.
char32_t decodeUtf16(std::u16string_view text, std::size_t& i)
{
    const char16_t unit = text[i++];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t low = text[i++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

std::size_t utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

std::size_t utf8Bytes(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

} // namespace

std::size_t utf16LengthOf(std::string_view utf8) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();)
        n += utf16Units(decodeUtf8(utf8, i));
    return n;
}

std::size_t utf8ToUtf16(char16_t* out, std::size_t capacity, std::string_view utf8) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = decodeUtf8(utf8, i);
        if (n + utf16Units(c) > capacity)
            break;
        if (c >= 0x10000) {
            out[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    return n;
}

std::size_t utf8LengthOf(std::u16string_view utf16) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf16.size();)
        n += utf8Bytes(decodeUtf16(utf16, i));
    return n;
}

std::size_t utf16ToUtf8(char* out, std::size_t capacity, std::u16string_view utf16) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf16.size();) {
        const char32_t c = decodeUtf16(utf16, i);
        const std::size_t len = utf8Bytes(c);
        if (n + len > capacity)
            break;
        auto put = [&](char32_t byte) { out[n++] = static_cast<char>(static_cast<unsigned char>(byte)); };
        switch (len) {
        case 1:
            put(c);
            break;
        case 2:
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
            break;
        case 3:
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
            break;
        default:
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
            break;
        }
    }
    return n;
}

std::size_t firstMalformedUtf8(std::string_view text) noexcept
{
    static constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (decodeUtf8(text, i) == kReplacement && text.substr(start, i - start) != kEncodedReplacement)
            return start;
    }
    return std::string_view::npos;
}

std::size_t wholeUtf8Prefix(std::string_view text, std::size_t limit) noexcept
{
    if (limit >= text.size())
        return text.size();
    const auto trail = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    std::size_t lead = limit;
    for (int back = 0; lead > 0 && back < 3 && trail(lead); ++back)
        --lead;
    const auto b = static_cast<unsigned char>(text[lead]);
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    return lead > 0 && lead < limit && lead + length > limit ? lead : limit;
}

} // namespace plat
