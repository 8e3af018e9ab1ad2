// platform/guid.cpp — GUID text and new GUIDs.

#include "platform/guid.h"

#include <cstring>
#include <unistd.h>

namespace plat {
namespace {

// Turns GUIDs into text and makes new random ones. guidFormat picks the length, braces and letter
// case for a form, and writeDigits fills the 36 characters both forms share. StringFromGUID2
// formats into a char buffer first, then widens it.
constexpr std::size_t kRegistryLength = 38;
constexpr std::size_t kPlainLength = 36;

// Writes the 36 characters of the plain layout at out.
void writeDigits(char* out, const GUID& g, const char* digits)
{
    // Emits the highest digit first: 0x1A2B with count 4 shifts by 12, 8, 4 and 0, giving 1, A, 2,
    // B.
    auto put = [&](std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            *out++ = digits[(value >> (4 * i)) & 0xF];
    };
    put(g.Data1, 8);
    *out++ = '-';
    put(g.Data2, 4);
    *out++ = '-';
    put(g.Data3, 4);
    *out++ = '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    *out++ = '-';
    for (int i = 2; i < 8; ++i)
        put(g.Data4[i], 2);
}

} // namespace

bool guidFormat(char* out, std::size_t size, const GUID& guid, GuidForm form) noexcept
{
    const bool registry = form == GuidForm::Registry;
    const std::size_t length = registry ? kRegistryLength : kPlainLength;
    if (out == nullptr)
        return false;
    // The length excludes the NUL, so the registry form needs 39 bytes and the plain form 37.
    if (size < length + 1) {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    char* p = out;
    if (registry)
        *p++ = '{';
    writeDigits(p, guid, registry ? "0123456789ABCDEF" : "0123456789abcdef");
    p += kPlainLength;
    if (registry)
        *p++ = '}';
    *p = '\0';
    return true;
}

HRESULT CoCreateGuid(GUID* out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    BYTE raw[16];
    if (getentropy(raw, sizeof raw) != 0)
        return E_FAIL;
    GUID g;
    std::memcpy(&g, raw, sizeof g);
    // Replaces only the top digit: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);        // version 4: random
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);      // the standard variant
    *out = g;
    return S_OK;
}

int StringFromGUID2(REFGUID guid, OLECHAR* out, int cchMax) noexcept
{
    // Compared as int, so a negative cchMax is refused too instead of turning into a huge unsigned
    // size.
    if (out == nullptr || cchMax < static_cast<int>(kGuidTextSize))
        return 0;
    char text[kGuidTextSize];
    guidFormat(text, sizeof text, guid, GuidForm::Registry);
    for (std::size_t i = 0; i < kGuidTextSize; ++i)
        out[i] = static_cast<OLECHAR>(text[i]);
    return static_cast<int>(kGuidTextSize);
}

} // namespace plat
