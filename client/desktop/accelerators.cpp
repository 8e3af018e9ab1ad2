// client/desktop/accelerators.cpp — the Alt-letter accelerator of a menu
// label: the character after its first single "&" ("&&" is a literal
// ampersand), upper-cased; a character of several bytes counts as one.

#include "client/desktop/desktop.h"

#include <cctype>

namespace qandsk {
namespace {

// The length of the UTF-8 character that starts with this byte.
std::size_t acceleratorCharLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

UINT acceleratorKey(const char* label) noexcept
{
    if (label == nullptr)
        return 0;
    for (const char* p = label; *p;) {
        if (*p != '&') {
            p += acceleratorCharLength(static_cast<unsigned char>(*p));
            continue;
        }
        if (p[1] == '&') {   // a literal ampersand
            p += 2;
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(p[1]);
        if (next == 0)
            return 0;
        if (next < 0x80)
            return static_cast<UINT>(std::toupper(next));
        // A character of several bytes counts as one: its code point.
        const std::size_t n = acceleratorCharLength(next);
        UINT code = next & (0xFFu >> (n + 1));
        for (std::size_t i = 1; i < n && p[1 + i]; ++i)
            code = (code << 6) | (static_cast<unsigned char>(p[1 + i]) & 0x3Fu);
        return code;
    }
    return 0;
}

} // namespace qandsk
