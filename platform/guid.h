// platform/guid.h — 16-byte globally unique identifiers (GUID, IID, CLSID).
//
// The in-memory layout is the binary form that records and file headers
// carry: Data1, Data2 and Data3 little-endian, then the eight Data4 bytes.
// Text forms are the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (upper case) and the plain form without braces (lower case). The parser is
// strict: either form, nothing before or after, every digit hexadecimal.
#pragma once

#include "platform/export.h"
#include "platform/asciitext.h"
#include "platform/types.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16 && alignof(GUID) == 4);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

constexpr bool operator==(const GUID& a, const GUID& b) noexcept
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) noexcept { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) noexcept { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) noexcept { return a == b; }

namespace guid_detail {

using plat::hexDigitValue;

// Reads `digits` hex digits at text[pos]; false when any is not a hex digit.
constexpr bool readHex(std::string_view text, std::size_t pos, int digits, std::uint32_t& out) noexcept
{
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexDigitValue(text[pos + static_cast<std::size_t>(i)]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    out = v;
    return true;
}

} // namespace guid_detail

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" or the same without braces,
// hex digits in either case. Anything else (spaces, a missing or extra
// character, one brace only) is refused and *out is left as it was.
constexpr bool guidParse(std::string_view text, GUID* out) noexcept
{
    if (out == nullptr)
        return false;
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return false;
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    GUID g{};
    std::uint32_t v = 0;
    if (!guid_detail::readHex(text, 0, 8, v))
        return false;
    g.Data1 = v;
    if (!guid_detail::readHex(text, 9, 4, v))
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!guid_detail::readHex(text, 14, 4, v))
        return false;
    g.Data3 = static_cast<WORD>(v);
    constexpr std::size_t kData4At[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!guid_detail::readHex(text, kData4At[i], 2, v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *out = g;
    return true;
}

// A GUID constant written in text; a malformed text does not compile.
consteval GUID guidLiteral(std::string_view text)
{
    GUID g{};
    if (!guidParse(text, &g))
        throw "malformed GUID literal";
    return g;
}

enum class GuidForm {
    Registry,   // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 38 characters
    Plain,      // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case, 36 characters
};

// Room for either text form and its NUL.
inline constexpr std::size_t kGuidTextSize = 39;

// Writes the text form and a NUL; false (and an empty text when size > 0)
// when the buffer is too small.
QAN_EXPORT bool guidFormat(char* out, std::size_t size, const GUID& guid, GuidForm form) noexcept;

inline std::string guidToString(const GUID& guid, GuidForm form = GuidForm::Registry)
{
    char text[kGuidTextSize];
    guidFormat(text, sizeof text, guid, form);
    return text;
}

// A new random (version 4) GUID; E_FAIL when the system has no randomness to give.
QAN_EXPORT HRESULT CoCreateGuid(GUID* out) noexcept;

// The registry form as UTF-16 with its NUL; returns 39, or 0 when cchMax is too small.
QAN_EXPORT int StringFromGUID2(REFGUID guid, OLECHAR* out, int cchMax) noexcept;

} // namespace plat

template <>
struct std::hash<plat::GUID> {
    std::size_t operator()(const plat::GUID& g) const noexcept
    {
        std::uint64_t h = 14695981039346656037ull;   // FNV-1a over the 16 bytes
        auto mix = [&h](std::uint64_t byte) { h = (h ^ byte) * 1099511628211ull; };
        for (int i = 0; i < 4; ++i)
            mix((g.Data1 >> (8 * i)) & 0xFF);
        mix(g.Data2 & 0xFF), mix(g.Data2 >> 8), mix(g.Data3 & 0xFF), mix(g.Data3 >> 8);
        for (BYTE b : g.Data4)
            mix(b);
        return static_cast<std::size_t>(h);
    }
};

using plat::CLSID;
using plat::GUID;
using plat::GUID_NULL;
using plat::IID;
using plat::IsEqualCLSID;
using plat::IsEqualGUID;
using plat::IsEqualIID;
using plat::REFCLSID;
using plat::REFGUID;
using plat::REFIID;
