// designer/areas/application/itemkinds.cpp — the item-kind entries of the
// mail hosts' settings: built from the tab's choices, keyed by kind or by
// name, and moved up when one is removed.

#include "designer/areas/application/itemkinds.h"

#include "designer/areas/application/cfgtwarea.h"

#include "platform/window.h"

#include <cstring>

namespace cfgtw {

// Packs one item kind's save choices into a flag word with its texts, and keeps such entries in a
// caller's fixed-size array, where low four bits of 0 mark a place as unused. putItemKindEntry
// stops at the first unused place, so used entries must stand without gaps, and
// removeItemKindEntry closes the gap it makes. With save 1, mode 2 and kind 1 the word is 0x0800 |
// 0x4000 | 1 = 0x4801. The other functions give the variants and property names per mail kind, and
// run a small modal dialog that hands back one property name.
AppIntSettingsA itemKindEntry(const ItemKindChoices& c, bool groupware, const std::vector<std::string>& kindNames)
{
    AppIntSettingsA e{};
    DWORD w = ((c.save & 0x3u) << 11) | ((c.mode & 0x7u) << 13);
    // With mode 0 the variant bits, the placeholder bits and the placeholder text stay zero,
    // whatever the choices hold.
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
    // The link mode is dropped when no links are chosen or the mode is 2, so those bits read 0.
    if ((c.mode & 0x7u) != 2 && (c.links & 0x3u) != 0)
        w |= (c.linkMode & 0x3u) << 21;
    w |= (c.versions & 0x3u) << 23;
    if (!groupware) {
        w |= c.kind & 0xFu;
    } else {
        const std::string name = trimmed(c.kindName.substr(0, 65));
        DWORD kind = kTypedKindName;
        // The kind is the name's place counted from 1, so the third listed name gives 3. The loop
        // runs on after a match, so the last of several equal names counts.
        for (std::size_t i = 0; i < kindNames.size(); ++i)
            if (equalNoCase(kindNames[i], name))
                kind = static_cast<DWORD>(i + 1);
        // A blank name gives kind 0, which the array functions below read as an unused place.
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
        // Unused places are passed over first, so a blank name or kind 0 never matches one of
        // them.
        if ((e.dwFlags & 0xFu) == 0)
            continue;
        if (byName ? equalNoCase(fieldText(e.achText1), name) : (e.dwFlags & 0xFu) == kind)
            return static_cast<int>(i);
    }
    return -1;
}

// One pass does both adding and replacing, because the first place that is unused or has the same
// key takes the entry. A gap before an entry with the same key would be filled first and leave
// that key in the array twice.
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
    // Also covers a count of 0, where count - at - 1 and count - 1 below would wrap around.
    if (at >= count)
        return;
    // The ranges overlap, hence memmove. With count 7 and at 2, entries 3 to 6 move to 2 to 5 and
    // place 6 is cleared; removing the last entry moves nothing.
    std::memmove(&entries[at], &entries[at + 1], (count - at - 1) * sizeof(AppIntSettingsA));
    entries[count - 1] = AppIntSettingsA{};
}

// The selected result is one of the offered values, not a position in the list: kind 4 offers six
// values and selects the value 6. An unknown kind selects -1, which is not among its values. The
// pointer is written in every case and must not be null.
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

std::vector<UINT> mailPropertyNames(DWORD kind)
{
    switch (kind) {
    case 1: return {23150, 23151, 23152, 23154, 23155};
    case 2: return {23162, 23163, 23164, 23165};
    case 3:
    case 4:
    case 7: return {23150};
    case 5: return {23166};
    case 6: return {23150, 23167};
    default: return {};
    }
}

std::string placeholderOf(std::string_view name)
{
    // The limit counts both percent signs, so a name of up to 254 characters fits whole.
    return ("%" + std::string(name) + "%").substr(0, 256);
}

namespace {

class PropertyPicker : public plat::Dialog {
public:
    PropertyPicker(bool groupware, DWORD kind) : plat::Dialog(pickerTemplate(), areaResources()), groupware_(groupware),
                                                 kind_(kind)
    {
    }
    // Set before the dialog ends with OK, and read by pickPropertyName once doModal has returned.
    std::string chosen;

protected:
    bool onInitDialog() override
    {
        control(kPpName)->setTextLimit(256);
        showControl(kPpChoice, !groupware_);
        showControl(kPpChoice - 1, !groupware_);
        showControl(kPpName, groupware_);
        showControl(kPpName - 1, groupware_);
        plat::Control* names = control(kPpChoice);
        // Filled from the kind in both modes, though the combo is shown only for the mail client;
        // a kind without names leaves it empty.
        for (UINT id : mailPropertyNames(kind_))
            names->addItem(areaString(id));
        names->setSelection(0);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kPpOk || id == plat::IDOK) {
            const std::string taken = groupware_ ? itemText(kPpName) : control(kPpChoice)->text();
            chosen = trimmed(taken.substr(0, 257));
            endDialog(plat::IDOK);
        } else if (id == kPpCancel || id == plat::IDCANCEL) {
            endDialog(plat::IDCANCEL);
        } else {
            plat::Dialog::onCommand(id);
        }
    }

private:
    static const plat::DialogTemplate& pickerTemplate()
    {
        static const plat::DialogTemplate tpl{kPropertyPickerDialog, "Property Name",
                                              {{kPpChoice - 1, plat::ControlKind::kStatic, "Property:"},
                                               {kPpChoice, plat::ControlKind::kCombo},
                                               {kPpName - 1, plat::ControlKind::kStatic, "Property:"},
                                               {kPpName, plat::ControlKind::kEdit},
                                               {kPpOk, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                               {kPpCancel, plat::ControlKind::kButton, "Cancel"}}};
        return tpl;
    }
    bool groupware_;
    DWORD kind_;
};

} // namespace

// A blank name confirmed with OK also comes back empty, so a caller cannot tell it from a
// cancelled dialog.
std::string pickPropertyName(plat::HWND owner, bool groupware, DWORD itemKind)
{
    PropertyPicker picker(groupware, itemKind);
    if (picker.doModal(owner) != plat::IDOK)
        return {};
    return picker.chosen;
}

} // namespace cfgtw
