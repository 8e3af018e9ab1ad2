// designer/areas/application/tests/action_test.cpp — the action editor: the
// options each command offers by library type, the command entries, the
// actions folder with its default actions, and the dialog over a Holdfast
// library on disk as a user drives it.

#include "designer/areas/application/actiondlg.h"
#include "designer/areas/application/tests/editorfixture.h"
#include "designer/areas/application/tests/editors_fixture.h"
#include "designer/core/tests/nodetree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace cfgtw;

DWORD bitsOf(std::initializer_list<int> list)
{
    DWORD v = 0;
    for (int b : list)
        v |= 1u << b;
    return v;
}

TEST(ActionRules, EachCommandOffersItsOptionsByLibraryTypeAndSelection)
{
    struct Case { LONG command; LONG libType; bool selection; OptionMasks masks; } cases[] = {
        {4, 3, true, {0x3FFF, bitsOf({0, 1, 4, 5, 6}), bitsOf({0, 1, 2, 3, 6, 8, 9})}},
        {4, 1, true, {0x3FFC, bitsOf({0, 1, 4, 5, 6}), bitsOf({0, 1, 2, 3, 6, 7, 8})}},
        {4, 3, false, {0x1555, bitsOf({0, 1, 4, 5, 6}), bitsOf({0, 1, 2, 3, 6, 8, 9})}},   // odd bits dropped
        {10, 2, true, {0x3CFF, bitsOf({0, 4, 5, 6}), 0xFE4F}},
        {10, 3, true, {0x3CFC, bitsOf({0, 4, 5, 6}), 0x1FE4F}},
        {13, 3, false, {bitsOf({8}), bitsOf({0}), bitsOf({0, 3, 6, 8, 9})}},
        {42, 1, true, {0, 0, 0xFC9}},
        {46, 2, true, {0, 0, bitsOf({3, 4, 5, 6, 7, 8, 9, 11, 12, 13})}},
        {46, 3, true, {0, 0, bitsOf({0, 1, 2, 3, 4, 5, 13})}},
        {30, 3, true, {0, 3, 0}},
        {19, 3, true, {0, 2, 0}},
        {50, 2, true, {0x3CC3, bitsOf({0, 1, 4, 5, 6}), 0}},
    };
    for (const Case& c : cases) {
        const OptionMasks m = optionMasks(c.command, c.libType, c.selection);
        EXPECT_EQ(m.a, c.masks.a) << c.command << "/" << c.libType << "/" << c.selection;
        EXPECT_EQ(m.b, c.masks.b) << c.command << "/" << c.libType << "/" << c.selection;
        EXPECT_EQ(m.c, c.masks.c) << c.command << "/" << c.libType << "/" << c.selection;
    }
}

TEST(ActionRules, RowsComeInListOrderAndValueRowsNeedTheirFieldAlone)
{
    std::vector<UINT> labels;
    for (const OptionRow& r : optionRows(4, optionMasks(4, 1, false)))
        labels.push_back(r.label);
    const std::vector<UINT> expected{21512, 21514, 21516, 21518, 21520, 21522, 21535, 21536, 21537, 21538,
                                     21539, 21614, 21615, 21610, 21611, 21612, 21613, 21540};
    EXPECT_EQ(labels, expected) << "command 4, type 1, no selection: no follow-up field, no odd first-word bits";

    OptionMasks overlapping{0, 0, bitsOf({3, 4})};
    const auto rows = optionRows(4, overlapping);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const OptionRow& r) { return r.label == 21613; }))
        << "a value field with more than its lowest bit in the mask is not offered";
}

TEST(ActionRules, TheSendCopyFieldReadsOneAsFourAndStoresByCommand)
{
    const auto rows = optionRows(4, optionMasks(4, 3, true));
    const auto row = std::find_if(rows.begin(), rows.end(), [](const OptionRow& r) { return r.label == 21536; });
    ASSERT_NE(row, rows.end());
    struct Case { DWORD stored; bool set; } reads[] = {{0, false}, {1 << 1, true}, {2 << 1, true}, {4 << 1, true},
                                                     {3 << 1, false}};
    for (const Case& c : reads) {
        DWORD words[3] = {0, c.stored, 0};
        EXPECT_EQ(optionFlagSet(*row, words), c.set) << c.stored;
    }
    DWORD words[3] = {0, 1u, 0};
    setOptionFlag(*row, words, true, 4);
    EXPECT_EQ(words[1], 1u | (4u << 1)) << "the other bits stay";
    setOptionFlag(*row, words, true, 19);
    EXPECT_EQ(words[1], 1u | (2u << 1));
    setOptionFlag(*row, words, false, 4);
    EXPECT_EQ(words[1], 1u);
}

TEST(ActionRules, CommandEntriesFillFreeSlotsAndReplaceTheirOwnText)
{
    ActionValueEntry entries[kActionValueCount]{};
    EXPECT_FALSE(addCommandEntry(entries, 1, "")) << "no text";
    EXPECT_FALSE(addCommandEntry(entries, 0, "Print")) << "the unused type";
    ASSERT_TRUE(addCommandEntry(entries, 1, "Print"));
    ASSERT_TRUE(addCommandEntry(entries, 2, "Mail"));
    ASSERT_TRUE(addCommandEntry(entries, 4, "PRINT")) << "over the type 1 entry of that text";
    EXPECT_EQ(entries[0].lType, 4);
    EXPECT_STREQ(entries[0].u.one.achText, "PRINT");
    ASSERT_TRUE(addCommandEntry(entries, 1, "Mail")) << "a type 2 entry is left alone";
    EXPECT_EQ(entries[2].lType, 1);
    ASSERT_TRUE(addCommandEntry(entries, 1, "A text far longer than twenty"));
    EXPECT_STREQ(entries[3].u.one.achText, "A text far longer th");
    removeCommandEntry(entries, 0);
    EXPECT_STREQ(entries[0].u.one.achText, "Mail");
    EXPECT_EQ(entries[2].lType, 1);
    EXPECT_EQ(entries[3].lType, 0);
    for (int i = 3; i < kActionValueCount; ++i)
        ASSERT_TRUE(addCommandEntry(entries, 5, "Entry " + std::to_string(i)));
    EXPECT_FALSE(addCommandEntry(entries, 5, "One too many"));
    EXPECT_EQ(commandEntryTypes(42), (std::vector<LONG>{3}));
    EXPECT_EQ(commandEntryTypes(4).size(), 9u);
}

TEST(ActionRules, EventPluginsArePackedAndOfferedForTheirCommands)
{
    char slots[3][65] = {"Old one", "Old two", "Old three"};
    putEventPlugins(slots, {"", "Stamp", ""});
    EXPECT_STREQ(slots[0], "Stamp") << "no empty slot before a filled one";
    EXPECT_STREQ(slots[1], "");
    EXPECT_STREQ(slots[2], "");
    putEventPlugins(slots, {"A", "", "C"});
    EXPECT_STREQ(slots[0], "A");
    EXPECT_STREQ(slots[1], "C");
    for (LONG command : {4, 10, 30, 37, 50})
        EXPECT_EQ(actionEventRows(command), (std::vector<int>{0, 1})) << command;
    for (LONG command : {11, 13, 40, 42, 46})
        EXPECT_TRUE(actionEventRows(command).empty()) << command;
}

// Every option offered has a name that says what it does: none is a numbered
// stand-in, and none is nameless.
TEST(ActionRules, EveryOfferedOptionIsNamedNotNumbered)
{
    for (LONG command : {4, 10, 11, 13, 19, 28, 30, 37, 40, 42, 46, 50})
        for (LONG libType : {1, 2, 3})
            for (const OptionRow& row : optionRows(command, optionMasks(command, libType, true))) {
                const std::string label = areaString(row.label);
                EXPECT_FALSE(label.empty()) << row.label;
                EXPECT_EQ(label.find_first_of("0123456789"), std::string::npos)
                    << "command " << command << ", type " << libType << ": " << label;
            }
}

TEST(ActionRules, DefaultNamesStandForTheirCommands)
{
    EXPECT_EQ(defaultActionCommand(areaString(31146)), 4);
    EXPECT_EQ(defaultActionCommand("rz - add"), 4) << "ignoring case";
    EXPECT_EQ(defaultActionCommand(areaString(31151)), 42);
    EXPECT_EQ(defaultActionCommand("Mine"), 0);
    EXPECT_EQ(defaultActionName(12), 31148u);
    EXPECT_EQ(defaultActionName(14), 31149u);
    EXPECT_EQ(defaultActionName(40), 0u);
}

TEST(ActionRules, AnAdministrationAreaListsNoDefaultActions)
{
    for (bool underAdminArea : {false, true}) {
        designertest::NodeTree tree(vyxLibTypeHoldfastMgr);
        CfgNode* parent = underAdminArea ? tree.addNode(tree.library(), kAreaLibrary, kNodeAdminArea, 0, 1, 0, "", 0)
                                         : tree.library();
        CfgNode* folder = tree.addNode(parent, kAreaApplication, kNodeActions, 0, 1, 0, "", vyxDmObjTypeActionCfg);
        actionExpand(folder);
        EXPECT_EQ(folder->childCount, underAdminArea ? 0u : 8u) << underAdminArea;
        for (DWORD i = 0; i < folder->childCount; ++i) {
            EXPECT_EQ(vyxcfgNodeChild(folder, i)->draggable, 0);
            EXPECT_EQ(vyxcfgNodeChild(folder, i)->editable, 1);
        }
    }
}

class ActionEditors : public cfgtwtest::ApplicationEditors {
protected:
    void editor(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kActionDialog, body);
        auto record = blank(name);
        ActionDialog dialog(lib, record.get(), mode, mode == kModeCopy ? name : "");
        dialog.doModal();
        stored = dialog.stored();
    }
    std::unique_ptr<ActionCfg> blank(const char* name)
    {
        auto record = std::make_unique<ActionCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeActionCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        return record;
    }
    void storeAction(const ActionCfg& a)
    {
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(&a), nullptr, kModeNew, lib, {}),
                  S_OK);
    }
    // Stores the action, sets (or clears) the flag of each option row named
    // in its editor and saves it again; the action as the library holds it then.
    auto flagRows(const ActionCfg& a, const std::vector<const char*>& labels, bool on)
    {
        storeAction(a);
        editor(kModeEdit, a.hdr.achName, [&](plat::DialogDriver& d) {
            d.select(kAcTabs, tabOf(d, "Options"));
            const auto rows = d.items(kAcOptions);
            for (const char* label : labels) {
                const auto at = std::find(rows.begin(), rows.end(), label);
                ASSERT_NE(at, rows.end()) << label << " in " << ::testing::PrintToString(rows);
                d.selectItems(kAcOptions, {static_cast<int>(at - rows.begin())});
                d.setCheck(kAcFlag, on);
                d.press(kAcApply);
            }
            d.press(plat::IDOK);
        });
        EXPECT_TRUE(stored) << ::testing::PrintToString(messages());
        return read<ActionCfg>(vyxDmObjTypeActionCfg, a.hdr.achName);
    }
    static int tabOf(plat::DialogDriver& d, const char* text)
    {
        const auto tabs = d.items(kAcTabs);
        const auto at = std::find(tabs.begin(), tabs.end(), text);
        return at == tabs.end() ? -1 : static_cast<int>(at - tabs.begin());
    }
    bool stored = false;
};

TEST_F(ActionEditors, ANewAddActionStoresItsOptionsFormAndCommand)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kAcName, "  Careful add ");
        d.type(kAcDescription, "Asks first");
        ASSERT_GE(tabOf(d, "Document Selection"), 0);
        d.select(kAcTabs, tabOf(d, "Document Selection"));
        d.setCheck(kAcSelectionOn, true);
        EXPECT_EQ(d.items(kAcSubTabs), (std::vector<std::string>{"Form", "Header Fields", "Body Fields"}));
        EXPECT_EQ(d.text(kAcOkText), "OK");
        d.type(kAcTitle, "Choose");
        d.type(kAcWidth, "");
        d.type(kAcHeight, "0");
        d.select(kAcTabs, tabOf(d, "Options"));
        const auto rows = d.items(kAcOptions);
        EXPECT_EQ(rows.size(), 14u + 5u + 7u) << "type 3: bits 0-13, five of the second word, seven of its own";
        // A flag applied to two rows at once.
        const auto rowOf = [&](const char* label) {
            return static_cast<int>(std::find(rows.begin(), rows.end(), label) - rows.begin());
        };
        const int first = rowOf("Keep a local copy: checked at first");
        const int second = rowOf("Draw a revision number (second rule)");
        d.selectItems(kAcOptions, {first, second});
        EXPECT_TRUE(d.visible(kAcFlag));
        d.setCheck(kAcFlag, true);
        d.press(kAcApply);
        // A value row offers its values.
        const int lookup = rowOf("Look up unknown references");
        d.selectItems(kAcOptions, {lookup});
        EXPECT_TRUE(d.visible(kAcValue));
        EXPECT_FALSE(d.visible(kAcFlag));
        d.selectText(kAcValue, "On this computer and in the library");
        d.press(kAcApply);
        EXPECT_EQ(d.control(kAcOptions)->itemText(lookup, 1), "On this computer and in the library");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    const auto a = read<ActionCfg>(vyxDmObjTypeActionCfg, "Careful add");
    EXPECT_EQ(a->dwAction & kActionTypeMask, 4u);
    EXPECT_NE(a->dwAction & kActionSelectionOn, 0u);
    EXPECT_EQ(a->dwAction & kActionBySearch, 0u);
    EXPECT_STREQ(a->achDescription, "Asks first");
    EXPECT_STREQ(a->form.achTitle, "Choose");
    EXPECT_EQ(a->form.lWidth, 300) << "an empty size is stored as 300";
    EXPECT_EQ(a->form.lHeight, 300);
    EXPECT_EQ(a->form.lBodyColumns, 2);
    EXPECT_EQ(a->adwOptions[0], 1u);
    EXPECT_EQ(a->adwOptions[1], 1u << 5);
    EXPECT_EQ((a->adwOptions[2] >> 3) & 7u, 2u);
}

TEST_F(ActionEditors, ChangingTheCommandRebuildsTabsRowsAndEntries)
{
    bool entriesSeen = false;
    ui.answerOnce(kCommandEntryDialog, [&](plat::DialogDriver& d) {
        entriesSeen = true;
        EXPECT_EQ(d.items(kCeType), (std::vector<std::string>{"Markup"})) << "command 42 takes only type 3";
        d.type(kCeText, "Open markup");
        d.press(kCeAdd);
        EXPECT_EQ(d.items(kCeList), (std::vector<std::string>{"Open markup"}));
        d.press(plat::IDOK);
    });
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kAcName, "View it");
        d.select(kAcTabs, tabOf(d, "Options"));
        EXPECT_TRUE(d.visible(kAcEntries));
        const std::size_t checkInRows = d.items(kAcOptions).size();
        d.selectText(kAcCommand, "View");
        EXPECT_LT(tabOf(d, "Document Selection"), 0) << "command 42 has no document selection";
        EXPECT_EQ(d.items(kAcTabs)[static_cast<std::size_t>(d.selection(kAcTabs))], "Options")
            << "the options tab stays chosen";
        EXPECT_NE(d.items(kAcOptions).size(), checkInRows);
        EXPECT_EQ(d.items(kAcOptions).size(), 5u);
        EXPECT_TRUE(d.visible(kAcEntries));
        d.press(kAcEntries);
        EXPECT_EQ(d.as<ActionDialog>()->record().aValues[0].lType, 3);
        d.selectText(kAcCommand, "Change Properties");
        d.select(kAcTabs, tabOf(d, "Options"));
        EXPECT_FALSE(d.visible(kAcEntries)) << "a properties change carries no command entries";
        d.selectText(kAcCommand, "View");
        d.press(plat::IDOK);
    });
    EXPECT_TRUE(entriesSeen);
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    const auto a = read<ActionCfg>(vyxDmObjTypeActionCfg, "View it");
    EXPECT_EQ(a->dwAction & kActionTypeMask, 42u);
    EXPECT_EQ(a->aValues[0].lType, 3);
    EXPECT_STREQ(a->aValues[0].u.one.achText, "Open markup");
}

TEST_F(ActionEditors, AFullFieldListAndAnEmptyNameAreRefused)
{
    auto full = blank("Wide form");
    full->dwAction = 10 | kActionSelectionOn;
    for (int i = 0; i < kHeaderFieldLimit; ++i) {
        full->form.aHeaderFields[i].lType = 1;
        std::snprintf(full->form.aHeaderFields[i].achName, sizeof full->form.aHeaderFields[i].achName, "P%d", i);
    }
    full->form.aBodyFields[0].lType = 9;   // shown without a property
    storeAction(*full);

    editor(kModeEdit, "Wide form", [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kAcName));
        EXPECT_FALSE(d.enabled(kAcCommand));
        d.select(kAcTabs, tabOf(d, "Document Selection"));
        d.select(kAcSubTabs, 1);
        EXPECT_EQ(d.items(kAcHeaderFields).size(), 30u);
        EXPECT_FALSE(d.enabled(kAcHeaderAdd)) << "thirty fields fill the header";
        d.selectItems(kAcHeaderFields, {0});
        d.press(kAcHeaderDown);
        EXPECT_EQ(d.items(kAcHeaderFields)[1], "P0");
        d.selectItems(kAcHeaderFields, {0, 2});
        d.press(kAcHeaderRemove);
        EXPECT_EQ(d.items(kAcHeaderFields).size(), 28u);
        EXPECT_TRUE(d.enabled(kAcHeaderAdd));
        d.select(kAcSubTabs, 2);
        EXPECT_EQ(d.items(kAcBodyFields).size(), 1u);
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored);
    const auto a = read<ActionCfg>(vyxDmObjTypeActionCfg, "Wide form");
    EXPECT_STREQ(a->form.aHeaderFields[0].achName, "P0");
    EXPECT_STREQ(a->form.aHeaderFields[1].achName, "P3");
    EXPECT_EQ(a->form.aHeaderFields[28].lType, 0) << "later fields moved up";

    ui.answerMessageBoxes(plat::IDOK);
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kAcName, "   ");
        d.press(plat::IDOK);
        d.press(kAcClose);
    });
    EXPECT_FALSE(stored);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Please enter a name."}));
}

// Each option row is named for what the desktop does with its bit: the
// first word's pairs are the check boxes of the document form (one bit
// offers the box, the other checks it at first), and the version history's
// rows the commands its list offers.
TEST_F(ActionEditors, OptionRowsAreNamedForWhatTheDesktopDoesWithTheirBits)
{
    struct Row { const char* label; int word; DWORD bit; };
    struct Case { LONG action; std::vector<Row> rows; } cases[] = {
        {4 | kActionSelectionOn,
         {{"Keep a local copy: checked at first", 0, 0x0001}, {"Keep checked out: offered on the form", 0, 0x0008},
          {"Make a new version: checked at first", 0, 0x0010}, {"Update the profile only: offered on the form", 0, 0x0080},
          {"Open the document afterwards: checked at first", 0, 0x0100}, {"Index the content: offered on the form", 0, 0x0800},
          {"Remove the local file: checked at first", 0, 0x1000}}},
        {46, {{"Offers Declare as records", 2, 0x01}, {"Offers View record", 2, 0x04}, {"Offers Copy", 2, 0x10}}},
        {4, {{"Process the file's references that have no link yet", 2, 0x01}, {"A new child document takes the document's properties", 2, 0x02},
             {"Ask what to do next", 2, 0x100}, {"Confirm every new link", 2, 0x40}}},
        {10, {{"Delete the children's local copies afterwards", 2, 0x04}, {"Confirm every new link", 2, 0x200},
              {"Offer the check-in choices for each child", 2, 0x400}, {"The check-in choices offer Update the library", 2, 0x1000},
              {"Then run the lifecycle transition", 2, 0x8000}}},
        {11, {{"Choose the children (first set)", 2, 0x40}, {"Choose the children (second set)", 2, 0x200}}},
        {13, {{"Ask for the folder and file name", 0, 0x100}, {"Choose the children (second set)", 2, 0x100}}},
        {37, {{"Revise the children that have only this parent", 2, 0x01}, {"Revise the markups too", 2, 0x04},
              {"Offer to check out the new revision", 2, 0x08}}},
        {42, {{"View in a folder of its own", 2, 0x80}, {"Markups added take the document's properties", 2, 0x200},
              {"Choose the children (second set)", 2, 0x400}}},
    };
    for (const Case& c : cases) {
        const std::string name = "Named " + std::to_string(&c - cases);
        auto a = blank(name.c_str());
        a->dwAction = c.action;
        std::vector<const char*> labels;
        DWORD expected[3] = {a->adwOptions[0], a->adwOptions[1], a->adwOptions[2]};
        for (const Row& r : c.rows) {
            labels.push_back(r.label);
            expected[r.word] |= r.bit;
        }
        const auto named = flagRows(*a, labels, true);
        for (int word : {0, 2})
            EXPECT_EQ(named->adwOptions[word], expected[word]) << "command " << (c.action & kActionTypeMask) << ", word " << word;
    }
}

// The bits of a command's own word that the commands give no meaning are not
// offered, and an edit keeps what the record holds there and in every other
// bit of the action and option words, through the library's stored form.
TEST_F(ActionEditors, BitsNoOptionOffersKeepWhatTheRecordHolds)
{
    struct Case { LONG command; DWORD stored; const char* row; DWORD bit; DWORD others; } cases[] = {
        {11, 0x7FF, "Choose the children (first set)", 0x40, 0},
        {13, 0x3FF, "Choose the children (second set)", 0x100, 0},
        {42, 0xFFF, "View in a folder of its own", 0x80, 0},
        {46, 0x3FFF, "Offers Copy", 0x10, 0},
        {13, 0xFFFFFFFF, "Choose the children (second set)", 0x100, 0xFFFFC000},
        {46, 0xA5A5A5A5, "Offers Copy", 0x10, 0x5A5A0000},
    };
    for (const Case& c : cases) {
        const std::string name = "Kept " + std::to_string(&c - cases);
        auto a = blank(name.c_str());
        a->dwAction = static_cast<DWORD>(c.command) | (c.others & ~0x3FFu);
        a->adwOptions[0] = c.others;
        a->adwOptions[1] = c.others & ~0x7Fu;
        a->adwOptions[2] = c.stored;
        const auto back = flagRows(*a, {c.row}, false);
        EXPECT_EQ(back->adwOptions[2], c.stored & ~c.bit) << "command " << c.command;
        EXPECT_EQ(back->adwOptions[0], a->adwOptions[0]) << "command " << c.command;
        EXPECT_EQ(back->adwOptions[1], a->adwOptions[1]) << "command " << c.command;
        EXPECT_EQ(back->dwAction, a->dwAction) << "command " << c.command;
    }
}

TEST_F(ActionEditors, ASelectionTurnedOffDropsTheOddRowsAndViewModeOnlyReads)
{
    auto a = blank("Reader");
    a->dwAction = 4 | kActionSelectionOn;
    storeAction(*a);
    editor(kModeView, "Reader", [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kAcSave));
        d.select(kAcTabs, tabOf(d, "Options"));
        EXPECT_TRUE(d.enabled(kAcOptions));
        EXPECT_FALSE(d.enabled(kAcApply));
        EXPECT_EQ(d.as<ActionDialog>()->masks().a, 0x3FFFu);
        d.press(kAcClose);
    });
    editor(kModeEdit, "Reader", [&](plat::DialogDriver& d) {
        d.select(kAcTabs, tabOf(d, "Document Selection"));
        d.setCheck(kAcSelectionOn, false);
        EXPECT_FALSE(d.enabled(kAcByForm));
        d.select(kAcTabs, tabOf(d, "Options"));
        const auto rows = d.items(kAcOptions);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Keep a local copy: offered on the form"), 0);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Keep checked out: checked at first"), 1);
        d.press(plat::IDOK);
    });
    EXPECT_EQ(read<ActionCfg>(vyxDmObjTypeActionCfg, "Reader")->dwAction & kActionSelectionOn, 0u);
}

// The events page names the plug-ins run before and after the command: the
// library's plug-ins of kind 2, chosen for several events at once and
// packed; the events it does not show keep what they hold.
TEST_F(ActionEditors, TheEventsPageSetsThePluginsOfTheShownEvents)
{
    std::vector<std::unique_ptr<cfgtwtest::Record>> plugins;
    for (const auto& [name, kind] : {std::pair<const char*, DWORD>{"Stamp", 2}, {"Notify", 2}, {"Callback", 3}}) {
        plugins.push_back(std::make_unique<cfgtwtest::Record>(vyxDmObjTypePluginCfg, name));
        plugins.back()->as<PluginCfg>().dwFlags = kind;
    }
    designertest::writeRecords(lib, {plugins[0]->object, plugins[1]->object, plugins[2]->object});
    auto a = blank("Checked in");
    a->dwAction = 4;
    std::strcpy(a->aachPlugins[0][0], "Stamp");
    std::strcpy(a->aachPlugins[1][0], "Retired");
    std::strcpy(a->aachPlugins[3][0], "Kept");
    storeAction(*a);

    editor(kModeEdit, "Checked in", [&](plat::DialogDriver& d) {
        ASSERT_GE(tabOf(d, "Events"), 0);
        d.select(kAcTabs, tabOf(d, "Events"));
        EXPECT_TRUE(d.visible(kAcEvents));
        EXPECT_EQ(d.items(kAcEvents), (std::vector<std::string>{"Before the command", "After the command"}));
        EXPECT_EQ(d.control(kAcEvents)->itemText(0, 1), "Stamp");
        EXPECT_EQ(d.items(kAcEventPlugin1), (std::vector<std::string>{"<none>", "Notify", "Stamp"}))
            << "plug-ins of kind 2 only";
        EXPECT_FALSE(d.enabled(kAcEventApply)) << "no event chosen";
        d.selectItems(kAcEvents, {1});
        EXPECT_EQ(d.text(kAcEventPlugin1), "Retired") << "a plug-in no longer offered stays chosen";
        d.selectItems(kAcEvents, {0});
        EXPECT_EQ(d.text(kAcEventPlugin1), "Stamp");
        EXPECT_EQ(d.text(kAcEventPlugin2), "<none>");
        d.selectItems(kAcEvents, {0, 1});
        d.selectText(kAcEventPlugin1, "<none>");
        d.selectText(kAcEventPlugin2, "Notify");
        d.selectText(kAcEventPlugin3, "Stamp");
        d.press(kAcEventApply);
        EXPECT_EQ(d.control(kAcEvents)->itemText(1, 1), "Notify");
        EXPECT_EQ(d.control(kAcEvents)->itemText(1, 2), "Stamp");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    const auto back = read<ActionCfg>(vyxDmObjTypeActionCfg, "Checked in");
    for (int event : {0, 1}) {
        EXPECT_STREQ(back->aachPlugins[event][0], "Notify") << event;
        EXPECT_STREQ(back->aachPlugins[event][1], "Stamp") << event;
        EXPECT_STREQ(back->aachPlugins[event][2], "") << event;
    }
    EXPECT_STREQ(back->aachPlugins[3][0], "Kept");
}

TEST_F(ActionEditors, TheFolderListsTheDefaultActionsFirstOutsideAnAdministrationArea)
{
    auto own = blank("Own action");
    own->dwAction = 10;
    storeAction(*own);
    auto preset = blank("RZ - Copy");
    preset->dwAction = 13;
    storeAction(*preset);
    cfgtwtest::TwoLibraries libs(libraries, kNodeActions, vyxDmObjTypeActionCfg);
    CfgNode* folder = libs.folder(0);
    actionExpand(folder);
    std::vector<std::string> names;
    for (DWORD i = 0; i < folder->childCount; ++i) {
        const CfgNode* child = vyxcfgNodeChild(folder, i);
        names.push_back(vyxcfgNodeName(child));
        EXPECT_EQ(child->draggable, defaultActionCommand(names.back()) ? 0 : 1) << names.back();
        EXPECT_EQ(child->nodeType, kNodeAction);
    }
    // The names the client falls back to when no action is linked.
    const std::vector<std::string> expected{"RZ - Add",    "RZ - Checkin", "RZ - Checkout", "RZ - Copy",
                                            "RZ - Modify", "RZ - Revise",  "RZ - View",     "RZ - Version History"};
    ASSERT_GE(names.size(), expected.size()) << ::testing::PrintToString(names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), expected);
    EXPECT_EQ(std::count(names.begin(), names.end(), "RZ - Copy"), 1) << "the stored one takes its place";
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Own action"), 1);

    // Below an action: groups, users and its value-list links; a default has no members.
    CfgNode* mine = vyxcfgNodeChild(folder, static_cast<DWORD>(
        std::find(names.begin(), names.end(), "Own action") - names.begin()));
    actionExpand(mine);
    ASSERT_EQ(mine->childCount, 3u);
    EXPECT_EQ(vyxcfgNodeChild(mine, 0)->nodeType, kNodeGroups);
    EXPECT_EQ(vyxcfgNodeChild(mine, 2)->nodeType, kNodeListLinks);
    CfgNode* relate = vyxcfgNodeChild(folder, static_cast<DWORD>(
        std::find(names.begin(), names.end(), "RZ - View") - names.begin()));
    actionExpand(relate);
    EXPECT_EQ(relate->childCount, 0u) << "the default view action: no members, no list links";
}

} // namespace
