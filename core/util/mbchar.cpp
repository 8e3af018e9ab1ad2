// core/util/mbchar.cpp — access to texts by logical (multibyte) character.

#include "core/util/textutil.h"

#include "core/util/textinternal.h"

#include <cstring>
#include <string>
#include <string_view>

using namespace qanutil;

namespace {

// Byte offset of the logical character at index, or of the terminator when
// index is the length in characters; false past that.
bool offsetOfIndex(std::string_view s, int index, std::size_t& offset)
{
    if (index < 0)
        return false;
    std::size_t i = 0;
    for (int k = 0; k < index; ++k) {
        if (i == s.size())
            return false;
        i += charLength(s, i);
    }
    offset = i;
    return true;
}

} // namespace

HRESULT vyxutil_utlLogicalCharPointerByIndex(const char* text, int index, const char** pointer)
{
    std::size_t offset = 0;
    if (!text || !pointer || !offsetOfIndex(text, index, offset))
        return E_FAIL;
    *pointer = text + offset;
    return S_OK;
}

HRESULT vyxutil_utlLogicalCharByIndex(const char* text, int index, char* character)
{
    const char* at = nullptr;
    if (!character || FAILED(vyxutil_utlLogicalCharPointerByIndex(text, index, &at)))
        return E_FAIL;
    *character = *at;
    return S_OK;
}

void vyxutil_utlLogicalCharReplaceByIndex(char* text, std::size_t size, int index, const char* replacement)
{
    guardedVoid([&] {
        std::string_view s;
        std::size_t at = 0;
        const std::string_view put = firstChar(replacement);
        if (put.empty() || !textWithin(text, size, s) || !offsetOfIndex(s, index, at))
            return;
        std::string result(s.substr(0, at));
        result += put;
        result += s.substr(at + charLength(s, at));
        if (result.size() < size)
            storeBounded(text, size, result);
    });
}

UINT vyxutil_utlLogicalCharToUINT(const char* character)
{
    if (!character)
        return 0xFFFFFFFFu;
    const std::string_view s(character, strnlen(character, 4));
    const std::size_t n = charLength(s, 0);
    if (n <= 1)
        return static_cast<UINT>(static_cast<INT>(static_cast<signed char>(*character)));
    // Big-endian bytes: UTF-8 byte order is code-point order, and a longer
    // sequence's lead byte is greater, so the values order as code points.
    UINT value = 0;
    for (std::size_t k = 0; k < n; ++k)
        value = (value << 8) | static_cast<unsigned char>(s[k]);
    return value;
}

BOOL vyxutil_utlDoesStringContainDBCSChars(const char* text, std::size_t length)
{
    if (!text || length < 2)
        return 0;
    const std::string_view s(text, strnlen(text, length));
    for (std::size_t i = 0; i < s.size() && i + 1 < length; i += charLength(s, i))
        if (isLeadByte(s[i]))
            return 1;
    return 0;
}
