// designer/areas/application/itemkinds.h — the save settings per item kind
// of the two mail hosts: seven entries keyed by kind for the mail client,
// ten keyed by name for the groupware client, each a choice word with an
// optional placeholder text, document template and further choices.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

#include <string>
#include <vector>

namespace cfgtw {

enum ItemKindControl : int {
    kIkList = 23240,
    kIkAdd = 23241,
    kIkRemove = 23242,
    kIkSave = 23245,          // bits 11-12
    kIkMode = 23247,          // bits 13-15
    kIkVariant = 23249,       // bits 4-7
    kIkPlaceholderMode = 23251,   // bits 8-10
    kIkPlaceholder = 23252,
    kIkPlaceholderPick = 23253,
    kIkCheck16 = 23254,
    kIkCheck18 = 23255,
    kIkUseTemplate = 23256,   // bit 17
    kIkTemplate = 23257,
    kIkLinks = 23259,         // bits 19-20
    kIkLinkMode = 23261,      // bits 21-22
    kIkVersions = 23263,      // bits 23-24
    kIkMailKind = 23270,
    kIkFurther = 23276,
    kIkText = 23278,
    kIkKindName = 23280,
};

inline constexpr LONG kTypedKindName = 5;

// What the controls hold when an entry is added.
struct ItemKindChoices {
    DWORD save = 0, mode = 0, variant = 0, placeholderMode = 0;
    std::string placeholder;
    bool check16 = false, check18 = false, useTemplate = false;
    std::string templateName;
    DWORD links = 0, linkMode = 0, versions = 0;
    DWORD kind = 0;          // mail client: the kind chosen
    std::string kindName;    // groupware client: the name typed or chosen
    DWORD further = 0;
    std::string text;
};

// The entry the choices make, as the add-in reads it. For the groupware
// client the kind is that of a listed name (ignoring case), else 5.
AppIntSettingsA itemKindEntry(const ItemKindChoices& c, bool groupware, const std::vector<std::string>& kindNames);
// Puts the entry at the first unused place or over the one with the same
// kind (mail client) or name (groupware client); -1 when all are taken.
int putItemKindEntry(AppIntSettingsA* entries, std::size_t count, const AppIntSettingsA& entry, bool byName);
int findItemKindEntry(const AppIntSettingsA* entries, std::size_t count, DWORD kind, std::string_view name,
                      bool byName);
void removeItemKindEntry(AppIntSettingsA* entries, std::size_t count, std::size_t at);
// The values offered for bits 4-7 of the mail client by item kind, and the
// one selected.
std::vector<DWORD> mailVariants(DWORD kind, DWORD* selected);

// The property name picker: a name offered for the mail client's item kind
// or typed for the groupware client; empty when cancelled.
inline constexpr UINT kPropertyPickerDialog = 23375;
inline constexpr int kPpChoice = 23379, kPpOk = 23381, kPpCancel = 23382, kPpName = 23383;
std::string pickPropertyName(plat::HWND owner, bool groupware, DWORD itemKind);
// The names offered for an item kind of the mail client.
std::vector<UINT> mailPropertyNames(DWORD itemKind);
// The placeholder of a property name, "%name%", at most 256 characters.
std::string placeholderOf(std::string_view name);

} // namespace cfgtw
