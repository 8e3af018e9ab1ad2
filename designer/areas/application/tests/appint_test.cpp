// designer/areas/application/tests/appint_test.cpp — the application-
// integration settings: the tab set of each application type, extension
// lists as stored, the wrapping spins, the choice word, the menu entries of
// the office and mail hosts, and the editor over a Holdfast library.

#include "designer/areas/application/appintdlg.h"
#include "designer/areas/application/dbmaps.h"
#include "designer/areas/application/itemkinds.h"
#include "designer/areas/application/tests/editorfixture.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/dmobj.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/module.h"
#include "platform/viewservices.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace cfgtw;

DWORD at(const AppIntegrationCfg& c, std::size_t offset)
{
    DWORD v = 0;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(&c) + offset, sizeof v);
    return v;
}

TEST(AppIntRules, EachTypeHasItsTabs)
{
    const UINT G = kTabGeneral, M = kTabMenus, O = kTabOptions, I = kTabItemKinds, C = kTabChoice, R = kTabReplica,
               D = kTabDatabases;
    struct Case { LONG type, lib; bool replica; std::vector<UINT> tabs; } cases[] = {
        {2, vyxLibTypeHoldfastMgr, false, {G, O}},
        {4, vyxLibTypeHoldfastMgr, false, {G, M, O}},
        {7, vyxLibTypeHoldfastMgr, true, {G, M, O, I, C, R}},
        {8, vyxLibTypeHoldfastMgr, false, {G}},
        {10, vyxLibTypeHoldfastMgr, false, {G, M, I, C, D}},
        {10, vyxLibTypeBrixomDS, false, {G, M, I, C}},
        {10, vyxLibTypeVelcorDoc, true, {G, M, I, C, D, R}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appIntTabs(c.type, c.lib, c.replica), c.tabs) << c.type << "/" << c.lib;
    // Tabs that stay keep their place; the missing ones come after them.
    EXPECT_EQ(adjustAppIntTabs({G, M, O}, 10, vyxLibTypeHoldfastMgr, false), (std::vector<UINT>{G, M, I, C, D}));
    EXPECT_EQ(adjustAppIntTabs({G, O}, 7, vyxLibTypeHoldfastMgr, true), (std::vector<UINT>{G, O, M, I, C, R}));
}

TEST(AppIntRules, ExtensionListsSpinsAndTheChoiceWord)
{
    struct Case { const char* typed; const char* stored; } lists[] = {
        {"*.dgn;*.dwg", "dgn;dwg"}, {"*.doc, *.dot", "doc,;dot"}, {"a.b.c", "b.c"}, {";;doc", "doc"},
        {"dwg", "dwg"}, {"", ""}, {"*.a *.b", "a;b"}, {"*.x;", "x"},
    };
    for (const Case& c : lists)
        EXPECT_EQ(normaliseExtensions(c.typed), c.stored) << c.typed;

    struct Spin { int position, step, low, high, shown; } spins[] = {
        {20, 1, 1, 20, 1}, {1, -1, 1, 20, 20}, {5, 1, 1, 20, 6}, {10, 1, 1, 10, 1}, {40, 1, 1, 40, 1},
    };
    for (const Spin& s : spins)
        EXPECT_EQ(wrapSpin(s.position, s.step, s.low, s.high), s.shown) << s.position << "+" << s.step;

    struct Choice { int button; DWORD word; } choices[] = {{23287, 0}, {23288, 1}, {23285, 2}, {23286, 2 | 8}};
    for (const Choice& c : choices) {
        EXPECT_EQ(choiceWordOf(c.button), c.word) << c.button;
        EXPECT_EQ(choiceButtonOf(c.word), c.button) << c.word;
    }
    EXPECT_EQ(choiceButtonOf(3), 0) << "no button stands for it";
    EXPECT_EQ(choiceButtonOf(1 | 8), 0);
}

AppLinkEntry menuEntry(LONG kind, const char* menu, LONG context = 0, const char* label = "")
{
    AppLinkEntry e{};
    e.lValue1 = kind;
    e.lValue3 = context;
    putField(e.achText1, menu);
    putField(e.achText2, label);
    return e;
}

TEST(AppIntRules, MenuEntriesAreKeyedByKindAndForMailByContext)
{
    AppLinkEntry word[kAppIntLinkCount] = {};
    EXPECT_EQ(putMenuEntry(word, kAppIntLinkCount, menuEntry(3, "M", 0, "first"), false), 0);
    EXPECT_EQ(putMenuEntry(word, kAppIntLinkCount, menuEntry(3, "M", 0, "second"), false), 0);
    EXPECT_STREQ(word[0].achText2, "second");
    EXPECT_EQ(word[1].achText1[0], 0);

    AppLinkEntry mail[kAppIntManyLinkCount] = {};
    EXPECT_EQ(putMenuEntry(mail, kAppIntManyLinkCount, menuEntry(1, "M", 8), true), 0);
    EXPECT_EQ(putMenuEntry(mail, kAppIntManyLinkCount, menuEntry(1, "M", 1), true), 1) << "another context";
    EXPECT_EQ(putMenuEntry(mail, kAppIntManyLinkCount, menuEntry(1, "N", 8), true), 0);
    EXPECT_STREQ(mail[0].achText1, "N");

    AppLinkEntry full[kAppIntLinkCount] = {};
    for (LONG k = 1; k <= 7; ++k)
        putMenuEntry(full, kAppIntLinkCount, menuEntry(k, "M"), false);
    AppLinkEntry extra = menuEntry(1, "Other");
    extra.lValue1 = 8;
    EXPECT_EQ(putMenuEntry(full, kAppIntLinkCount, extra, false), -1) << "full and no match";

    AppLinkEntry three[kAppIntLinkCount] = {};
    for (LONG k = 1; k <= 3; ++k)
        putMenuEntry(three, kAppIntLinkCount, menuEntry(k, "M"), false);
    removeMenuEntry(three, kAppIntLinkCount, 2);
    removeMenuEntry(three, kAppIntLinkCount, 0);
    EXPECT_EQ(three[0].lValue1, 2);
    EXPECT_EQ(three[1].achText1[0], 0);
    EXPECT_EQ(three[2].lValue1, 0);
}

TEST(AppIntRules, ASwitchOfTypeCarriesTheFirstSevenMenuEntries)
{
    auto c = std::make_unique<AppIntegrationCfg>();
    std::memset(c.get(), 0, sizeof *c);
    putMenuEntry(c->area.linked.links, kAppIntLinkCount, menuEntry(2, "Word menu"), false);
    moveMenuEntries(*c, 4, 7, kModeNew);
    EXPECT_STREQ(c->area.many.links[0].achText1, "Word menu") << "word processor to mail";

    std::memset(c.get(), 0, sizeof *c);
    std::memset(c->area.linked.links, 0x41, sizeof c->area.linked.links);
    moveMenuEntries(*c, 2, 5, kModeNew);
    for (const AppLinkEntry& e : c->area.linked.links)
        EXPECT_EQ(e.lValue1, 0) << "a new record starting from a type without menus";
}

class AppIntEditor : public cfgtwtest::EditorFixture {
protected:
    AppIntEditor() : EditorFixture("cfgtw_appint_repository_") {}
    std::unique_ptr<AppIntegrationCfg> blank(const char* name = "")
    {
        auto c = std::make_unique<AppIntegrationCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(c.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeAppIntegrationCfg, nullptr);
        putField(c->hdr.achName, name);
        return c;
    }
    std::unique_ptr<AppIntegrationCfg> stored(const char* name)
    {
        auto c = blank(name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(c.get()), lib, {}), S_OK) << name;
        return c;
    }
    bool edit(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kAppIntDialog, body);
        auto record = blank(mode == kModeNew ? "" : name);
        AppIntDialog dialog(lib, record.get(), mode, "");
        dialog.doModal();
        return dialog.stored();
    }
};

TEST_F(AppIntEditor, NewRecordsStoreTheDefaultsOfTheirType)
{
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_FALSE(edit(kModeNew, "", [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kAiTabs), (std::vector<std::string>{areaString(kTabGeneral), areaString(kTabOptions)}))
            << "the first type offered";
        d.type(kAiName, "   ");
        d.press(kAiSave);
        EXPECT_EQ(d.text(kAiName), "   ") << "still open";
        d.press(kAiClose);
    }));
    ASSERT_FALSE(ui.messageBoxes().empty()) << "a name of blanks is refused";

    for (auto [type, name] : {std::pair{4, "Word"}, std::pair{6, "Slides"}}) {
        EXPECT_TRUE(edit(kModeNew, "", [type = type, name = name](plat::DialogDriver& d) {
            d.selectText(kAiType, areaString(30780 + static_cast<UINT>(type)));
            d.type(kAiName, name);
            d.press(plat::IDOK);
        })) << name;
        auto c = stored(name);
        EXPECT_EQ(c->dwType & 0xFu, static_cast<DWORD>(type));
        EXPECT_EQ(at(*c, 508), 4u) << "first choice";
        EXPECT_EQ(at(*c, 512), 0u) << "second choice";
        EXPECT_EQ(at(*c, 520), 1u) << "number";
        if (type == 6) {
            EXPECT_EQ(at(*c, 516) & (1u << 2), 1u << 2) << "the slides host always stores bit 2";
        }
    }
}

TEST_F(AppIntEditor, StoredValuesAreShownAndKeptByTheirRules)
{
    auto c = blank("Groupware");
    c->dwType = 10;
    std::memcpy(reinterpret_cast<BYTE*>(c.get()) + 504, "\x03\0\0\0", 4);   // a choice word no button stands for
    putField(c->area.settings.achText, "old text");
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(c.get()), nullptr, kModeNew, lib, {}),
              S_OK);
    EXPECT_TRUE(edit(kModeEdit, "Groupware", [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kAiType));
        EXPECT_FALSE(d.enabled(kAiName));
        EXPECT_FALSE(d.enabled(23101)) << "the text while its box is clear";
        d.select(kAiTabs, 3);
        EXPECT_EQ(d.checked(kAiChoice0), 1) << "the buttons as initialised";
        d.press(plat::IDOK);
    }));
    auto after = stored("Groupware");
    EXPECT_EQ(at(*after, 504), 2u) << "saved as 2/0";
    EXPECT_STREQ(after->area.settings.achText, "old text");

    auto drawing = blank("Drawing");
    drawing->dwType = 2;
    drawing->area.documents.dwFlags2 = 1u << 3;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(drawing.get()), nullptr, kModeNew, lib,
                                               {}),
              S_OK);
    EXPECT_TRUE(edit(kModeEdit, "Drawing", [](plat::DialogDriver& d) {
        EXPECT_TRUE(d.enabled(23024));
        d.type(23024, "*.dgn;*.dwg");
        d.press(plat::IDOK);
    }));
    EXPECT_STREQ(stored("Drawing")->area.documents.achText, "dgn;dwg");

    EXPECT_FALSE(edit(kModeView, "Drawing", [](plat::DialogDriver& d) {
        for (int id : {int(kAiName), int(kAiDescription), 23020, 23024, int(kAiSave), int(plat::IDOK)})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_TRUE(d.enabled(kAiClose));
        d.press(kAiClose);
    }));
}

TEST_F(AppIntEditor, TheGroupwareCommandsAreSavedInListOrder)
{
    EXPECT_TRUE(edit(kModeNew, "", [](plat::DialogDriver& d) {
        d.selectText(kAiType, areaString(30790));
        d.type(kAiName, "Commands");
        d.select(kAiTabs, 1);
        for (int kind : {0, 1, 2}) {
            d.select(kAiCommandKind, kind);
            d.type(kAiCommandName, kind == 1 ? "" : "  Named  ");
            d.press(kAiCommandAdd);
        }
        d.select(kAiCommandKind, 0);
        d.type(kAiCommandName, "Renamed");
        d.press(kAiCommandAdd);
        ASSERT_EQ(d.items(kAiCommands).size(), 3u) << "an existing kind renames its row";
        d.select(kAiCommands, 0);
        EXPECT_FALSE(d.enabled(kAiCommandUp)) << "the first row cannot move up";
        d.select(kAiCommands, 2);
        d.press(kAiCommandUp);
        d.press(kAiCommandUp);
        EXPECT_EQ(d.selection(kAiCommands), 0);
        d.press(plat::IDOK);
    }));
    auto c = stored("Commands");
    const AppIntSettingsC* e = c->area.settings.settingsC;
    EXPECT_EQ(e[0].dwFlags, 3u);
    EXPECT_STREQ(e[0].achName, "Named");
    EXPECT_EQ(e[1].dwFlags, 1u);
    EXPECT_STREQ(e[1].achName, "Renamed");
    EXPECT_EQ(e[2].dwFlags, 2u);
    EXPECT_EQ(fieldText(e[2].achName), areaString(23201)) << "a row without a name keeps the kind's text";
    EXPECT_EQ(e[3].dwFlags, 0u);
}

} // namespace

namespace {

using namespace cfgtw;

TEST(ItemKindRules, EntriesAreKeyedByKindOrByNameAndBuiltFromTheChoices)
{
    const std::vector<std::string> listed = {"Mail", "Appointment", "Task", "Note"};
    ItemKindChoices first;
    first.kind = 3;
    first.mode = 1;
    first.save = 2;
    ItemKindChoices second = first;
    second.save = 1;
    AppIntSettingsA mail[kAppIntSettingsBCount] = {};
    EXPECT_EQ(putItemKindEntry(mail, kAppIntSettingsBCount, itemKindEntry(first, false, listed), false), 0);
    EXPECT_EQ(putItemKindEntry(mail, kAppIntSettingsBCount, itemKindEntry(second, false, listed), false), 0);
    EXPECT_EQ((mail[0].dwFlags >> 11) & 0x3u, 1u) << "the second one's values";
    EXPECT_EQ(mail[1].dwFlags, 0u);

    struct Case { const char* name; DWORD kind; int at; } cases[] = {
        {"Task", 3, 0}, {"Memo", kTypedKindName, 1}, {"MEMO", kTypedKindName, 1}, {" note ", 4, 2},
    };
    AppIntSettingsA groupware[kAppIntSettingsACount] = {};
    for (const Case& c : cases) {
        ItemKindChoices k;
        k.kindName = c.name;
        k.text = "  text  ";
        const AppIntSettingsA e = itemKindEntry(k, true, listed);
        EXPECT_EQ(e.dwFlags & 0xFu, c.kind) << c.name;
        EXPECT_STREQ(e.achText2, "text");
        EXPECT_EQ(putItemKindEntry(groupware, kAppIntSettingsACount, e, true), c.at) << c.name;
    }
    EXPECT_STREQ(groupware[1].achText1, "MEMO") << "the same name in other letters replaces it";
    removeItemKindEntry(groupware, kAppIntSettingsACount, 0);
    EXPECT_STREQ(groupware[0].achText1, "MEMO");
    EXPECT_EQ(groupware[2].dwFlags, 0u);

    // Filing switched off: the variant, the name choice and the further choice are not stored.
    ItemKindChoices off;
    off.kindName = "Mail";
    off.mode = 0;
    off.variant = 3;
    off.placeholderMode = 2;
    off.placeholder = "%Subject%";
    off.further = 2;
    const AppIntSettingsA e = itemKindEntry(off, true, listed);
    EXPECT_EQ((e.dwFlags >> 4) & 0x7Fu, 0u);
    EXPECT_EQ(e.dwFlags2, 0u);
    EXPECT_EQ(e.achText3[0], 0);

    struct Variant { DWORD kind; std::vector<DWORD> offered; DWORD selected; } variants[] = {
        {1, {0, 1, 3, 4}, 4}, {2, {0, 1, 2, 3, 4, 5}, 5}, {4, {0, 1, 2, 3, 4, 6}, 6}, {5, {0, 1, 2, 3, 4}, 2},
    };
    for (const Variant& v : variants) {
        DWORD selected = 0;
        EXPECT_EQ(mailVariants(v.kind, &selected), v.offered) << v.kind;
        EXPECT_EQ(selected, v.selected) << v.kind;
    }
}

TEST_F(AppIntEditor, AnEleventhGroupwareItemKindIsRefused)
{
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_TRUE(edit(kModeNew, "", [](plat::DialogDriver& d) {
        d.selectText(kAiType, areaString(30790));
        d.type(kAiName, "Kinds");
        d.select(kAiTabs, 2);
        ASSERT_TRUE(d.visible(kIkKindName));
        d.select(kIkMode, 0);
        d.select(kIkPlaceholderMode, 2);
        EXPECT_TRUE(d.enabled(kIkPlaceholder));
        d.type(kIkPlaceholder, "%Subject%");
        d.select(kIkPlaceholderMode, 0);
        EXPECT_EQ(d.text(kIkPlaceholder), "") << "another choice empties the name text";
        for (int i = 1; i <= 11; ++i) {
            d.type(kIkKindName, "Kind " + std::to_string(i));
            d.press(kIkAdd);
        }
        EXPECT_EQ(d.items(kIkList).size(), 10u);
        d.select(kIkList, 1);
        EXPECT_EQ(d.text(kIkKindName), "Kind 2") << "a row shows its entry";
        d.press(plat::IDOK);
    }));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, areaString(23383));
    auto c = stored("Kinds");
    EXPECT_STREQ(c->area.settings.settingsA[9].achText1, "Kind 10");
    EXPECT_EQ(c->area.settings.settingsA[9].dwFlags & 0xFu, static_cast<DWORD>(kTypedKindName));
}

} // namespace

namespace {

using namespace cfgtw;

TEST(DbMapRules, MappingsAreTheSameByKindAndNamesAndCheckBoxesStandForTheirValues)
{
    auto named = [](DWORD kind, const char* first, const char* second = "") {
        DbMapChoices c;
        c.kind = kind;
        c.firstName = first;
        c.secondName = second;
        return dbMapping(c);
    };
    AppIntSettingsD maps[kAppIntSettingsDCount] = {};
    struct Case { DWORD kind; const char* first; const char* second; int at; } cases[] = {
        {0, "Mail", "", 0},
        {1, "Mail", "Box", 1},        // the same first name in the other kind: another mapping
        {0, " MAIL ", "", 0},         // same kind and name in other letters: replaced in place
        {1, "mail", "box", 1},
        {1, "Mail", "Other", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(putDbMapping(maps, kAppIntSettingsDCount, named(c.kind, c.first, c.second)), c.at)
            << c.kind << " " << c.first << " " << c.second;
    EXPECT_STREQ(maps[0].achText1, "MAIL");
    EXPECT_EQ(dbMappingName(maps[1]), "mail / box");
    EXPECT_EQ(findDbMapping(maps, kAppIntSettingsDCount, "MAIL / BOX"), 1);
    removeDbMapping(maps, kAppIntSettingsDCount, 1);
    EXPECT_EQ(dbMappingName(maps[1]), "Mail / Other") << "removed from the record";
    EXPECT_EQ(maps[2].achText1[0], 0);

    DbMapChoices byDefault;
    byDefault.firstName = "A";
    byDefault.useDefault = true;
    byDefault.mode = 10;
    byDefault.level = 101;
    byDefault.firstNumber = "12";
    byDefault.secondNumber = "x";
    const AppIntSettingsD d = dbMapping(byDefault);
    EXPECT_EQ(d.lValue1, 0);
    EXPECT_EQ(d.lValue2, 101) << "the level is read while its own box is clear";
    EXPECT_EQ(d.lValue3, 12);
    EXPECT_EQ(d.lValue4, 0) << "text that is not a number";

    DbMapChoices low;
    low.firstName = "B";
    low.mode = 2;
    low.modeDefault = true;
    low.firstNumber = "5";
    const AppIntSettingsD l = dbMapping(low);
    EXPECT_EQ(l.lValue1, 2);
    EXPECT_EQ((l.dwFlags2 >> 13) & 0x7u, 0u) << "mode 2 skips the rest of the page";
    EXPECT_EQ(l.lValue2, 0);
    EXPECT_EQ(l.lValue3, 0);
}

TEST_F(AppIntEditor, AnEleventhDatabaseMappingIsRefused)
{
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_TRUE(edit(kModeNew, "", [](plat::DialogDriver& d) {
        d.selectText(kAiType, areaString(30790));
        d.type(kAiName, "Databases");
        d.select(kAiTabs, 4);
        ASSERT_TRUE(d.visible(kDbName));
        for (int i = 1; i <= 11; ++i) {
            d.type(kDbName, "Db " + std::to_string(i));
            d.press(kDbAdd);
        }
        EXPECT_EQ(d.items(kDbList).size(), 10u);
        d.select(kDbList, 3);
        EXPECT_EQ(d.text(kDbName), "Db 4");
        d.press(kDbRemove);
        d.press(plat::IDOK);
    }));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, areaString(23384));
    auto c = stored("Databases");
    EXPECT_STREQ(c->area.settings.settingsD[3].achText1, "Db 5");
    EXPECT_EQ(c->area.settings.settingsD[9].achText1[0], 0);
}

} // namespace

namespace {

using namespace cfgtw;

TEST_F(AppIntEditor, APickedPropertyIsInsertedThroughTheClipboard)
{
    EXPECT_TRUE(plat::setClipboardText("earlier"));
    ui.answerOnce(kPropertyPickerDialog, [](plat::DialogDriver& d) {
        EXPECT_TRUE(d.visible(kPpChoice)) << "the mail client's names are offered";
        EXPECT_FALSE(d.visible(kPpName));
        EXPECT_EQ(d.items(kPpChoice).size(), 5u) << "kind 1";
        d.selectText(kPpChoice, areaString(23151));
        d.press(kPpOk);
    });
    EXPECT_FALSE(edit(kModeNew, "", [](plat::DialogDriver& d) {
        d.selectText(kAiType, areaString(30787));
        d.select(kAiTabs, 3);
        d.select(kIkMode, 0);
        d.select(kIkPlaceholderMode, 2);
        d.type(kIkPlaceholder, "Mail from ");
        d.press(kIkPlaceholderPick);
        EXPECT_EQ(d.text(kIkPlaceholder), "Mail from %" + areaString(23151) + "%");
        d.press(kAiClose);
    }));
    EXPECT_EQ(plat::clipboardText().value_or(""), "%" + areaString(23151) + "%") << "the clipboard's old text is gone";
    for (DWORD kind : {1u, 2u, 5u, 6u, 8u})
        EXPECT_EQ(mailPropertyNames(kind).size(), kind == 1 ? 5u : kind == 2 ? 4u : kind == 5 ? 1u : kind == 6 ? 2u : 0u);
    EXPECT_EQ(placeholderOf(std::string(300, 'n')).size(), 256u);
}

} // namespace

namespace {

using namespace cfgtw;

TEST_F(AppIntEditor, AReplicatedRecordShowsItsReplicaTabLast)
{
    auto c = std::make_unique<AppIntegrationCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(c.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeAppIntegrationCfg,
                              nullptr);
    putField(c->hdr.achName, "Copied");
    c->dwType = 4;
    c->hdr.dwFlags |= kDmObjFlagStored;
    putField(c->cfg.achReplicatedFrom, "Headquarters");
    c->cfg.lReplicatedTime = 1700000000;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(c.get()), nullptr, kModeNew, lib, {}),
              S_OK);
    EXPECT_FALSE(edit(kModeView, "Copied", [](plat::DialogDriver& d) {
        const auto tabs = d.items(kAiTabs);
        ASSERT_FALSE(tabs.empty());
        EXPECT_EQ(tabs.back(), areaString(kTabReplica));
        d.select(kAiTabs, static_cast<int>(tabs.size()) - 1);
        EXPECT_EQ(d.text(kAiSource), "Headquarters");
        EXPECT_EQ(d.text(kAiTime), replicaTimeText(1700000000));
        EXPECT_FALSE(d.text(kAiTime).empty());
        d.press(kAiClose);
    }));
}

} // namespace
