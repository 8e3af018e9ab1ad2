// designer/areas/application/dbmaps.h — the groupware client's database
// mappings: up to ten, each naming a database by one name or a pair, with
// its choices, numbers and texts.
#pragma once

#include "designer/areas/application/editorbase.h"

#include "core/objects/records/clientcfgrecords.h"

#include <string>

namespace cfgtw {

enum DbMapControl : int {
    kDbList = 23305,
    kDbPages = 23311,
    kDbAdd = 23312,
    kDbRemove = 23313,
    kDbKind0 = 23314,
    kDbName = 23315,
    kDbKind1 = 23317,
    kDbFirstName = 23318,
    kDbSecondName = 23320,
    kDbText = 23322,
    kDbLongText = 23324,
    kDbChoiceC = 23334,       // bits 8-9, with 23336 after it
    kDbDefault = 23337,       // bit 12
    kDbMode = 23338,          // 1292
    kDbModeDefault = 23339,   // bit 13
    kDbLevel = 23340,         // 1296
    kDbFirstDefault = 23341,  // bit 14
    kDbFirstNumber = 23342,   // 1300
    kDbSecondDefault = 23343, // bit 15
    kDbSecondNumber = 23344,  // 1304
    kDbSixthDefault = 23351,  // bit 6 of 1308
    kDbSixthText = 23352,     // 1569
    kDbSeventhDefault = 23353,// bit 7 of 1308
    kDbSeventhText = 23354,   // 1312
};

// The tri-state combos of each word, in the order of their two-bit fields.
inline constexpr int kDbTriStates1288[6] = {23326, 23328, 23330, 23332, 23334, 23336};
inline constexpr int kDbTriStates1308[3] = {23346, 23348, 23350};
inline constexpr int kDbTriStates1828[2] = {23356, 23358};

// What the mapping tab's controls hold when a mapping is added.
struct DbMapChoices {
    DWORD kind = 0;
    std::string firstName, secondName, text, longText;
    DWORD tri1288[6] = {}, tri1308[3] = {}, tri1828[2] = {};
    bool useDefault = false, modeDefault = false, firstDefault = false, secondDefault = false;
    LONG mode = 1, level = 100;
    std::string firstNumber, secondNumber;
    bool sixthDefault = false, seventhDefault = false;
    std::string sixthText, seventhText;
};

AppIntSettingsD dbMapping(const DbMapChoices& c);
// Kind 0 the first name, kind 1 both names, as the list shows them.
std::string dbMappingName(const AppIntSettingsD& m);
bool sameDbMapping(const AppIntSettingsD& a, const AppIntSettingsD& b);
// The first unused place or the same mapping's; -1 when all ten are taken.
int putDbMapping(AppIntSettingsD* maps, std::size_t count, const AppIntSettingsD& m);
int findDbMapping(const AppIntSettingsD* maps, std::size_t count, std::string_view displayName);
void removeDbMapping(AppIntSettingsD* maps, std::size_t count, std::size_t at);

} // namespace cfgtw
