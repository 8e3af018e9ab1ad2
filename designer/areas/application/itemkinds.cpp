// designer/areas/application/itemkinds.cpp — the item-kind entries of the
// mail hosts' settings: built from the tab's choices, keyed by kind or by
// name, and moved up when one is removed.

#include "designer/areas/application/itemkinds.h"

#include <cstring>

namespace cfgtw {

AppIntSettingsA itemKindEntry(const ItemKindChoices& c, bool groupware, const std::vector<std::string>& kindNames)
{
    AppIntSettingsA e{};
    DWORD w = ((c.save & 0x3u) << 11) | ((c.mode & 0x7u) << 13);
    if ((c.mode & 0x7u) != 0) {
        w |= (c.variant & 0xFu) << 4;
        w |= (c.placeholderMode & 0x7u) << 8;
        if ((c.placeholderMode & 0x7u) == 2)
            putField(e.achText3, trimmed(c.placeholder.substr(0, 257)));
    }
    if (c.check16)
        w |= 1u << 16;
    if (c.check18)
        w |= 1u << 18;
    if (c.useTemplate) {
        w |= 1u << 17;
        putField(e.achText4, c.templateName.substr(0, 65));
    }
    w |= (c.links & 0x3u) << 19;
    if ((c.mode & 0x7u) != 2 && (c.links & 0x3u) != 0)
        w |= (c.linkMode & 0x3u) << 21;
    w |= (c.versions & 0x3u) << 23;
    if (!groupware) {
        w |= c.kind & 0xFu;
    } else {
        const std::string name = trimmed(c.kindName.substr(0, 65));
        DWORD kind = kTypedKindName;
        for (std::size_t i = 0; i < kindNames.size(); ++i)
            if (equalNoCase(kindNames[i], name))
                kind = static_cast<DWORD>(i + 1);
        w |= name.empty() ? 0u : kind;
        putField(e.achText1, name);
        if ((c.mode & 0x7u) != 0 && ((c.variant & 0xFu) == 1 || (c.variant & 0xFu) == 3))
            e.dwFlags2 = c.further & 0x3u;
        putField(e.achText2, trimmed(c.text.substr(0, 257)));
    }
    e.dwFlags = w;
    return e;
}

int findItemKindEntry(const AppIntSettingsA* entries, std::size_t count, DWORD kind, std::string_view name,
                      bool byName)
{
    for (std::size_t i = 0; i < count; ++i) {
        const AppIntSettingsA& e = entries[i];
        if ((e.dwFlags & 0xFu) == 0)
            continue;
        if (byName ? equalNoCase(fieldText(e.achText1), name) : (e.dwFlags & 0xFu) == kind)
            return static_cast<int>(i);
    }
    return -1;
}

int putItemKindEntry(AppIntSettingsA* entries, std::size_t count, const AppIntSettingsA& entry, bool byName)
{
    for (std::size_t i = 0; i < count; ++i) {
        AppIntSettingsA& e = entries[i];
        const bool unused = (e.dwFlags & 0xFu) == 0;
        const bool same = !unused && (byName ? equalNoCase(fieldText(e.achText1), fieldText(entry.achText1))
                                             : (e.dwFlags & 0xFu) == (entry.dwFlags & 0xFu));
        if (unused || same) {
            e = entry;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void removeItemKindEntry(AppIntSettingsA* entries, std::size_t count, std::size_t at)
{
    if (at >= count)
        return;
    std::memmove(&entries[at], &entries[at + 1], (count - at - 1) * sizeof(AppIntSettingsA));
    entries[count - 1] = AppIntSettingsA{};
}

std::vector<DWORD> mailVariants(DWORD kind, DWORD* selected)
{
    switch (kind) {
    case 1: *selected = 4; return {0, 1, 3, 4};
    case 2: *selected = 5; return {0, 1, 2, 3, 4, 5};
    case 4: *selected = 6; return {0, 1, 2, 3, 4, 6};
    case 3:
    case 5:
    case 6:
    case 7: *selected = 2; return {0, 1, 2, 3, 4};
    default: *selected = static_cast<DWORD>(-1); return {0};
    }
}

} // namespace cfgtw
