// designer/areas/application/dbmaps.cpp — database mappings as the
// groupware integration reads them: built from the tab's choices, a check
// box standing for its companion value, which then stays 0 or empty.

#include "designer/areas/application/dbmaps.h"

#include <cstdlib>
#include <cstring>

namespace cfgtw {

// Packs the tab's choices into mapping records and keeps them in a fixed array without gaps. A
// record with an empty first name is an unused place, so adding stops at the first one, and
// removing moves the later records up. Two mappings are the same when their kind and the names
// that kind uses agree, ignoring case.
AppIntSettingsD dbMapping(const DbMapChoices& c)
{
    AppIntSettingsD m{};
    m.dwFlags1 = c.kind & 0x3u;
    putField(m.achText1, trimmed(c.firstName.substr(0, 257)));
    if (m.dwFlags1 == 1)
        putField(m.achText2, trimmed(c.secondName.substr(0, 257)));
    putField(m.achText3, trimmed(c.text.substr(0, 257)));
    putField(m.achText4, trimmed(c.longText.substr(0, 512)));
    DWORD w = 0;
    for (int i = 0; i < 5; ++i)
        w |= (c.tri1288[i] & 0x3u) << (2 * i);
    // The sixth choice counts only while the fifth is not 0: a fifth of 2 and a sixth of 1 give
    // 0x200 | 0x400.
    if ((c.tri1288[4] & 0x3u) != 0)
        w |= (c.tri1288[5] & 0x3u) << 10;
    bool rest = true;
    if (c.useDefault) {
        w |= 1u << 12;
    } else {
        m.lValue1 = c.mode;
        // A mode below 3 has no level or numbers, so their values and default bits all stay 0.
        rest = c.mode >= 3;
    }
    if (rest) {
        if (c.modeDefault)
            w |= 1u << 13;
        else
            m.lValue2 = c.level;
        // With useDefault set, lValue1 is still 0, so the flag has to be tested beside mode 10.
        if (c.useDefault || m.lValue1 == 10) {
            if (c.firstDefault)
                w |= 1u << 14;
            else
                m.lValue3 = std::atoi(c.firstNumber.c_str());
            if (c.secondDefault)
                w |= 1u << 15;
            else
                m.lValue4 = std::atoi(c.secondNumber.c_str());
        }
    }
    m.dwFlags2 = w;
    DWORD w3 = 0;
    for (int i = 0; i < 3; ++i)
        w3 |= (c.tri1308[i] & 0x3u) << (2 * i);
    if (c.sixthDefault)
        w3 |= 1u << 6;
    else
        putField(m.achText6, trimmed(c.sixthText.substr(0, 257)));
    if (c.seventhDefault)
        w3 |= 1u << 7;
    else
        putField(m.achText5, trimmed(c.seventhText.substr(0, 257)));
    m.dwFlags3 = w3;
    m.dwFlags4 = (c.tri1828[0] & 0x3u) | ((c.tri1828[1] & 0x3u) << 2);
    return m;
}

std::string dbMappingName(const AppIntSettingsD& m)
{
    const bool pair = (m.dwFlags1 & 0x3u) == 1;
    std::string form = areaString(pair ? 23371 : 23370);
    if (form.empty())
        form = pair ? "%1 / %2" : "%1";
    // Replaces the first occurrence only; both marks are two characters long.
    auto replace = [&](const char* mark, const std::string& value) {
        if (const std::size_t at = form.find(mark); at != std::string::npos)
            form.replace(at, 2, value);
    };
    replace("%1", fieldText(m.achText1));
    if (pair)
        replace("%2", fieldText(m.achText2));
    return form;
}

bool sameDbMapping(const AppIntSettingsD& a, const AppIntSettingsD& b)
{
    const DWORD kind = a.dwFlags1 & 0x3u;
    return kind == (b.dwFlags1 & 0x3u) && equalNoCase(fieldText(a.achText1), fieldText(b.achText1)) &&
           (kind != 1 || equalNoCase(fieldText(a.achText2), fieldText(b.achText2)));
}

int putDbMapping(AppIntSettingsD* maps, std::size_t count, const AppIntSettingsD& m)
{
    // The search ends at the first unused place, so it relies on the used records standing
    // together at the front.
    for (std::size_t i = 0; i < count; ++i)
        if (!maps[i].achText1[0] || sameDbMapping(maps[i], m)) {
            maps[i] = m;
            return static_cast<int>(i);
        }
    return -1;
}

int findDbMapping(const AppIntSettingsD* maps, std::size_t count, std::string_view displayName)
{
    for (std::size_t i = 0; i < count; ++i)
        if (maps[i].achText1[0] && equalNoCase(dbMappingName(maps[i]), displayName))
            return static_cast<int>(i);
    return -1;
}

void removeDbMapping(AppIntSettingsD* maps, std::size_t count, std::size_t at)
{
    if (at >= count)
        return;
    // With count 10 and at 3, six records move up and the last place is cleared; for the last
    // record nothing moves.
    std::memmove(&maps[at], &maps[at + 1], (count - at - 1) * sizeof(AppIntSettingsD));
    maps[count - 1] = AppIntSettingsD{};
}

} // namespace cfgtw
