// designer/areas/application/tests/desktop_editors_test.cpp — the editors of
// what the desktop shows: the command rules of each menu kind, the item
// list of a menu, a view's columns, sort keys, counts and colour rules, and
// both editors driven as a user drives them over a Holdfast library.

#include "designer/areas/application/editorrun.h"
#include "designer/areas/application/clientdlg.h"
#include "designer/areas/application/menudlg.h"
#include "designer/areas/application/profiledlg.h"
#include "designer/areas/application/searchdlg.h"
#include "designer/areas/application/formfielddlg.h"
#include "designer/areas/application/viewdlg.h"

#include "designer/core/tests/holdfastlib.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "platform/colordialog.h"
#include "platform/filedialog.h"
#include "platform/module.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace cfgtw;

// Makes a command row. The id sits in area.type1 and the label in achText. addMenuItem matches
// rows by label while dropDisallowedItems goes by id, so the tests vary the two separately.
MenuEntry command(LONG id, const char* label)
{
    MenuEntry e{};
    e.lType = kItemCommand;
    e.lValue1 = 2;
    e.area.type1.lValue = id;
    putField(e.achText, label);
    return e;
}

// Makes a submenu row. It carries a name in place of a command id, so the command rules do not
// apply to it and a change of kind keeps it.
MenuEntry submenu(const char* name)
{
    MenuEntry e{};
    e.lType = kItemSubmenu;
    e.lValue1 = 3;
    putField(e.achText, name);
    putField(e.area.achText100, 65, name);
    return e;
}

// Reads the labels in slot order. Empty slots at the end are trimmed, but one in the middle stays
// as an empty string, so a comparison with the expected list also proves that no gap was left.
std::vector<std::string> labels(const MenuEntry (&items)[kMenuEntryCount])
{
    std::vector<std::string> out;
    for (const MenuEntry& e : items)
        out.push_back(e.lType ? fieldText(e.achText) : std::string());
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

TEST(MenuRules, EachKindAllowsItsCommandsAndTheSwitchOpensThree)
{
    // Each row is menu kind, command id, switch and expected answer. The switch opens 65, 72 and
    // 73, but only in a kind that takes them: 65 turns on for kind 0 and stays refused for kind 2.
    // It does nothing for 56 in kind 0. Kind 2 has its own set, with 13, 31 and 71 but not 5, and
    // kind 3 refuses 5, which kinds 0 and 1 both take.
    struct Case { LONG kind; LONG id; bool libSwitch; bool allowed; } cases[] = {
        {0, 5, false, true},  {0, 31, false, false}, {0, 56, true, false},  {0, 70, false, false},
        {0, 65, false, false}, {0, 65, true, true},  {0, 73, true, true},   {1, 72, false, false},
        {1, 72, true, true},  {1, 3, true, false},   {1, 71, false, false}, {1, 5, false, true},
        {2, 13, false, true}, {2, 31, false, true},  {2, 65, true, false},  {2, 5, false, false},
        {2, 71, false, true}, {3, 5, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menuCommandAllowed(c.kind, c.id, c.libSwitch), c.allowed) << c.kind << "/" << c.id << "/" << c.libSwitch;
}

TEST(MenuRules, AKindChangeDropsWhatTheKindRefusesAndKeepsTheRestInOrder)
{
    MenuEntry items[kMenuEntryCount] = {};
    items[0] = command(13, "Refresh");
    items[1] = command(5, "Open");
    items[2] = submenu("Tools");
    items[3] = command(31, "Kept");
    items[4] = command(65, "Gated");
    items[5] = command(37, "Last");
    // Kind 2 refuses 5 and 65, the latter even with the switch on, so two rows go, and the return
    // value is the number dropped. The rows left close up: Last moves from slot 5 to slot 3, which
    // frees slots 4 and 5.
    EXPECT_EQ(dropDisallowedItems(items, 2, true), 2);
    EXPECT_EQ(labels(items), (std::vector<std::string>{"Refresh", "Tools", "Kept", "Last"}));
    EXPECT_EQ(items[4].lType, 0) << "the freed slots are cleared";

    MenuEntry gated[kMenuEntryCount] = {};
    gated[0] = command(72, "Gated");
    gated[1] = command(5, "Open");
    // With the switch off, 72 goes from a kind 0 menu, and Open moves up into slot 0.
    EXPECT_EQ(dropDisallowedItems(gated, 0, false), 1);
    EXPECT_EQ(labels(gated), (std::vector<std::string>{"Open"}));
}

TEST(MenuRules, AnItemWithALabelTakenReplacesThatItemAndTwentyIsTheLimit)
{
    MenuEntry items[kMenuEntryCount] = {};
    // addMenuItem gives the slot it used, or -1 when it refuses. A label that is already there
    // means replacement in its slot, so OPEN with id 9 overwrites Open with id 5 and the next new
    // row still gets slot 2.
    EXPECT_EQ(addMenuItem(items, command(5, "Open")), 0);
    EXPECT_EQ(addMenuItem(items, command(8, "Print")), 1);
    EXPECT_EQ(addMenuItem(items, command(9, "OPEN")), 0) << "same label ignoring case";
    EXPECT_EQ(items[0].area.type1.lValue, 9);
    MenuEntry separator{};
    separator.lType = kItemSeparator;
    putField(separator.achText, " ");
    EXPECT_EQ(addMenuItem(items, separator), 2);
    // Both separators carry the same label, a single space, so the label rule must not apply to
    // them; otherwise a menu could hold only one.
    EXPECT_EQ(addMenuItem(items, separator), 3) << "separators are always appended";
    // Fills slots 4 to 19. The labels have to differ, since a repeated one would replace a row
    // instead of adding one.
    for (int i = 4; i < kMenuItemMax; ++i)
        EXPECT_EQ(addMenuItem(items, command(5, ("Item " + std::to_string(i)).c_str())), i);
    EXPECT_EQ(addMenuItem(items, command(5, "Twenty-first")), -1);
    // The limit counts before the label does: Item 7 is in the list and would otherwise be
    // replaced.
    EXPECT_EQ(addMenuItem(items, command(5, "Item 7")), -1) << "a full list takes nothing";
    // The rows after the removed one move up, so Print becomes the first and the count falls from
    // 20 to 19.
    removeMenuItem(items, 0);
    EXPECT_EQ(labels(items).front(), "Print");
    EXPECT_EQ(menuItemCount(items), kMenuItemMax - 1);
}

TEST(MenuRules, TheBatchSpinFollowsTheCommandsDefaultSize)
{
    // Only a command with both settings[2] and settings[4] on gets its spin from lCount. The high
    // end is then the size, and the start is 10 or the size if that is smaller: size 5 gives 1 to
    // 5 starting at 5, size 20 gives 1 to 20 starting at 10. With either setting off the spin is 1
    // to 100 starting at 10, whatever the size.
    struct Case { LONG rule2; LONG batching; LONG size; BatchSpin spin; } cases[] = {
        {1, 1, 5, {1, 5, 5}}, {1, 1, 100, {1, 100, 10}}, {1, 1, 20, {1, 20, 10}},
        {1, 0, 5, {1, 100, 10}}, {0, 1, 5, {1, 100, 10}},
    };
    for (const Case& c : cases) {
        DmCmdTypeData d{};
        d.settings[2] = c.rule2;
        d.settings[4] = c.batching;
        d.lCount = c.size;
        const BatchSpin spin = batchSpinOf(d);
        EXPECT_EQ(spin.high, c.spin.high) << c.size;
        EXPECT_EQ(spin.start, c.spin.start) << c.size;
        EXPECT_EQ(spin.low, 1);
    }
    // The table is indexed by id less one. A command that this library type does not offer
    // therefore keeps its row with an empty name; taking the row out would shift the ids after it.
    const std::vector<DmCmdTypeData> table = menuCommandTable(vyxLibTypeHoldfastMgr);
    ASSERT_EQ(table.size(), 73u);
    for (LONG id : {6, 44, 48, 49, 61, 32, 33})
        EXPECT_EQ(table[id - 1].achName[0], '\0') << id << " is not offered in this library type";
}

TEST(ViewRules, ColumnsAreUniqueUpToFortyAndKeysChangeDirectionInPlace)
{
    OwnedRecord<ViewCfg> view(vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg);
    ViewCfg& v = *view.get();
    EXPECT_TRUE(addViewColumn(v, "Title"));
    EXPECT_FALSE(addViewColumn(v, "TITLE")) << "already a column";
    // Title is the first column, so P1 to P39 bring the count to forty and P40 finds no room.
    for (int i = 1; i < kViewColumnMax; ++i)
        EXPECT_TRUE(addViewColumn(v, "P" + std::to_string(i)));
    EXPECT_FALSE(addViewColumn(v, "P40"));
    EXPECT_EQ(v.lTextCount, kViewColumnMax);
    removeViewColumn(v, 0);
    EXPECT_EQ(viewColumns(v).front(), "P1");
    EXPECT_EQ(v.lTextCount, kViewColumnMax - 1);

    // putSortKey gives the key's slot, or -1 when there is no room. Properties are matched without
    // case, so title finds Title in slot 0 and only turns its direction, held as 1 in lValue.
    // Title, Date, A, B and C then make the five keys, which leaves none for D.
    EXPECT_EQ(putSortKey(v, "Title", false), 0);
    EXPECT_EQ(putSortKey(v, "Date", true), 1);
    EXPECT_EQ(putSortKey(v, "title", true), 0) << "a second key for a property changes its direction";
    EXPECT_EQ(v.values[0].lValue, 1);
    for (const char* p : {"A", "B", "C"})
        EXPECT_GE(putSortKey(v, p, false), 0);
    EXPECT_EQ(putSortKey(v, "D", false), -1) << "five keys at most";
    // The keys behind the removed one move up, so Date, which was second, now leads the sort.
    removeSortKey(v, 0);
    EXPECT_EQ(fieldText(v.values[0].achName), "Date");
    EXPECT_EQ(sortKeyCount(v), 4);
}

TEST(ViewRules, ATypeTwoPropertyIsAColumnOrAlsoASortKeyByItsDefinition)
{
    // Bit 0x400 gives both uses and bit 0x2 alone gives a column only. Bit 0x200 counts for
    // nothing here, although the search rules further down take the same bit, written there as 1u
    // << 9, as what makes a property searchable.
    struct Case { DWORD bits; bool column, sort; } cases[] = {
        {0x400, true, true}, {0x402, true, true}, {0x2, true, false}, {0x200, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        const ViewPropertyUse use = brixomViewPropertyUse(c.bits);
        EXPECT_EQ(use.column, c.column) << std::hex << c.bits;
        EXPECT_EQ(use.sort, c.sort) << std::hex << c.bits;
    }
}

TEST(ViewRules, AColourRuleOfTheSameKindColumnAndValueIsChangedNotAdded)
{
    OwnedRecord<ViewCfg> view(vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg);
    ViewCfg& v = *view.get();
    // A rule is found by kind, column and value, the last two without case; operator and colour
    // are what a second call changes. So the third call, with operator 8 and blue, lands in slot
    // 0, while the second, being of kind 1, gets a slot of its own.
    EXPECT_EQ(putColourRule(v, colourRule(0, 1, "Status", "Late", plat::rgb(255, 0, 0), "")), 0);
    EXPECT_EQ(putColourRule(v, colourRule(1, 7, "Status", "Late", 0, "late.png")), 1) << "another kind";
    EXPECT_EQ(putColourRule(v, colourRule(0, 8, "STATUS", "late", plat::rgb(0, 0, 255), "")), 0);
    ASSERT_EQ(colourRuleCount(v), 2);
    // The rules live in a list held by the record and this pointer goes straight into it, so it is
    // used only up to the removal below. The operator sits in bits 4 to 7 of dwFlags.
    const ViewColumn* rules = vyxutil_utlVyxListItems<ViewColumn>(v.columns);
    EXPECT_EQ((rules[0].dwFlags >> 4) & 0xF, 8u) << "its operator changed";
    EXPECT_EQ(colourRuleDetail(rules[0]), "RGB (0,0,255)");
    EXPECT_EQ(colourRuleDetail(colourRule(0, 1, "S", "x", plat::rgb(255, 0, 0), "")), "RGB (255,0,0)");
    EXPECT_EQ(colourRuleDetail(rules[1]), "late.png");
    // The kind decides what the detail shows: kind 0 its colour, kind 1 its text, and kind 2
    // nothing, even when both are given as here.
    EXPECT_EQ(colourRuleDetail(colourRule(2, 1, "S", "x", plat::rgb(255, 0, 0), "t")), "");
    removeColourRule(v, 0);
    EXPECT_EQ(colourRuleCount(v), 1);
}

TEST(ViewRules, GroupedOptionsNeedTheGroupBitAndTypedCountsAreClamped)
{
    // Bit 0x10 is the group option, and bits 0x20 to 0x100 depend on it. 0x1EF lacks it, so 0x1E0
    // is taken away and 0x00F is left; 0x0E0 loses everything. The low four bits pass either way.
    struct Flags { DWORD in, out; } flags[] = {{0x1FF, 0x1FF}, {0x1EF, 0x00F}, {0x0E0, 0}, {0x10, 0x10}};
    for (const Flags& f : flags)
        EXPECT_EQ(displayOptions(f.in), f.out) << f.in;
    // The first count is held to 1 to 10000 and the other two to 1 to 1000, so 0 and -5 both come
    // back as 1, and 25000 as 10000.
    struct Counts { LONG a, b, c; ViewCounts out; } counts[] = {
        {1000, 100, 100, {1000, 100, 100}}, {0, 0, -5, {1, 1, 1}}, {25000, 5000, 1001, {10000, 1000, 1000}}};
    for (const Counts& c : counts) {
        const ViewCounts got = clampedCounts(c.a, c.b, c.c);
        EXPECT_EQ(got.first, c.out.first);
        EXPECT_EQ(got.second, c.out.second);
        EXPECT_EQ(got.third, c.out.third);
    }
}

TEST(ProfileUpdateRules, SourcesFieldsAndTheRuleList)
{
    // Each row is an update type, the sources it offers and the one a new rule starts with. Types
    // 7 and 10 have only sources 0 and 1 and start at 1; the other types tried here have all four
    // and start at 3.
    struct Case { LONG type; std::vector<LONG> sources; LONG start; } cases[] = {
        {7, {0, 1}, 1}, {10, {0, 1}, 1}, {4, {0, 1, 2, 3}, 3}, {2, {0, 1, 2, 3}, 3}, {11, {0, 1, 2, 3}, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(profileSources(c.type), c.sources) << c.type;
        EXPECT_EQ(profileDefaultSource(c.type), c.start) << c.type;
    }
    EXPECT_EQ(substringField("Name", 1, 2056), "%Name[1,2056]%");
    EXPECT_EQ(withField("", "%A[2,3]%"), "%A[2,3]%");
    EXPECT_EQ(withField("x-", "%A[2,3]%"), "x-%A[2,3]%");
    // The field text is 8 characters long, so the sum would be 258.
    EXPECT_EQ(withField(std::string(250, 'a'), "%A[2,3]%").size(), 255u) << "the combined text is cut";

    OwnedRecord<ProfUpdateCfg> record(vyxLibTypeHoldfastMgr, vyxDmObjTypeProfUpdateCfg);
    ProfUpdateCfg& c = *record.get();
    // The flags hold two values: the type in the low five bits, here 4, and the apply option from
    // bit 5 up, here 2. changeProfileType has to replace the first and leave the second alone, so
    // 4 | 64 becomes 5 | 64.
    c.dwFlags = 4 | (2u << 5);
    for (int i = 0; i < kProfileRuleMax; ++i)
        putField(c.entries[i].achText1, "P" + std::to_string(i));
    EXPECT_EQ(profileRuleCount(c), kProfileRuleMax);
    // The later rules move up by one, so P1 comes first. The last slot must then be emptied, or
    // the tenth rule would be there twice.
    deleteProfileRule(c, 0);
    EXPECT_EQ(fieldText(c.entries[0].achText1), "P1");
    EXPECT_EQ(c.entries[kProfileRuleMax - 1].achText1[0], '\0') << "the tenth is cleared";
    changeProfileType(c, 4);
    EXPECT_EQ(profileRuleCount(c), kProfileRuleMax - 1) << "the same type keeps its rules";
    changeProfileType(c, 5);
    EXPECT_EQ(profileRuleCount(c), 0) << "rules of another type go";
    EXPECT_EQ(c.dwFlags, 5u | (2u << 5)) << "the apply option stays";
}

TEST(SearchRules, SizesFieldsAndItemTypes)
{
    // A size of 0 becomes 300 both when shown and when stored. The other sizes are shown as they
    // are, even out of range, and are brought within 100 to 2000 only on storing: 2500 is shown,
    // but 2000 goes into the record.
    struct Size { LONG in, shown, stored; } sizes[] = {
        {0, 300, 300}, {700, 700, 700}, {2500, 2500, 2000}, {50, 50, 100}, {2000, 2000, 2000}};
    for (const Size& c : sizes) {
        EXPECT_EQ(shownSearchSize(c.in), c.shown) << c.in;
        EXPECT_EQ(storedSearchSize(c.in), c.stored) << c.in;
    }
    // 0 becomes 2 columns while -1 is raised to 1 and 9 cut to 4, so zero has to be handled apart
    // from the clamp to 1 to 4.
    struct Columns { LONG in, out; } columns[] = {{0, 2}, {1, 1}, {4, 4}, {9, 4}, {-1, 1}};
    for (const Columns& c : columns)
        EXPECT_EQ(storedSearchColumns(c.in), c.out) << c.in;

    OwnedRecord<SearchCfg> record(vyxLibTypeHoldfastMgr, vyxDmObjTypeSearchCfg);
    SearchCfg& s = *record.get();
    PropertyEntry field{};
    putField(field.achName, "TITLE");
    field.lType = 1;
    EXPECT_EQ(putSearchField(s, field), 0);
    putField(field.achName, "AUTHOR");
    EXPECT_EQ(putSearchField(s, field), 1);
    putField(field.achName, "Title");
    field.lType = 2;
    // Fields are matched by property name without case, so Title finds TITLE in slot 0. The whole
    // entry is replaced, which is why lType is now 2, and AUTHOR keeps slot 1, so the loop below
    // goes on from slot 2.
    EXPECT_EQ(putSearchField(s, field), 0) << "the same property again replaces its field";
    EXPECT_EQ(s.aFields[0].lType, 2);
    for (int i = 2; i < kSearchFieldCount; ++i) {
        putField(field.achName, "P" + std::to_string(i));
        EXPECT_EQ(putSearchField(s, field), i);
    }
    putField(field.achName, "ONE_TOO_MANY");
    EXPECT_EQ(putSearchField(s, field), -1);
    removeSearchField(s, 0);
    EXPECT_EQ(fieldText(s.aFields[0].achName), "AUTHOR");
    EXPECT_EQ(searchFieldCount(s), kSearchFieldCount - 1);

    EXPECT_EQ(addSearchItemType(s, "Drawing"), 0);
    EXPECT_EQ(addSearchItemType(s, "DRAWING"), -1) << "a type is listed once";
    EXPECT_EQ(addSearchItemType(s, "Invoice"), 1);
    // Removal closes the gap: Invoice moves to slot 0, which is why Letter gets slot 1 and not
    // slot 0.
    removeSearchItemType(s, 0);
    EXPECT_EQ(addSearchItemType(s, "Letter"), 1) << "the first empty slot";
    for (int i = 2; i < kSearchItemTypeCount; ++i)
        EXPECT_EQ(addSearchItemType(s, "T" + std::to_string(i)), i);
    EXPECT_EQ(addSearchItemType(s, "Beyond"), -1);
}

TEST(SearchRules, FoldersTakeTheirOwnSlotOrTheFirstFreeOne)
{
    OwnedRecord<SearchCfg> record(vyxLibTypeVelcorDoc, vyxDmObjTypeSearchCfg);
    SearchCfg& s = *record.get();
    // Makes a folder entry of this library type. putSearchFolder recognises a folder by its id and
    // not by its name, as the renamed folder below shows.
    const auto folder = [](const char* id, const char* name) {
        FolderId f{};
        f.lLibType = vyxLibTypeVelcorDoc;
        putField(f.achLocalId, id);
        putField(f.achName, name);
        return f;
    };
    EXPECT_EQ(putSearchFolder(s, folder("1", "Drawings")), 0);
    EXPECT_EQ(putSearchFolder(s, folder("2", "Letters")), 1);
    // Empties slot 0 by hand, leaving a gap in front of folder 2. The folder's own slot has to be
    // looked for through the whole array before a free one is taken; otherwise folder 2 would also
    // go into slot 0 and be listed twice.
    s.library.aFolders[0] = FolderId{};
    EXPECT_EQ(putSearchFolder(s, folder("2", "Letters renamed")), 1) << "the same folder keeps its slot";
    EXPECT_EQ(fieldText(s.library.aFolders[1].achName), "Letters renamed");
    EXPECT_EQ(putSearchFolder(s, folder("3", "Plans")), 0) << "into the first free slot";
    // The ids start at 12, so they match none of the folders already there and each call takes the
    // next free slot.
    for (int i = 2; i < kSearchFolderCount; ++i)
        EXPECT_EQ(putSearchFolder(s, folder(std::to_string(10 + i).c_str(), "More")), i);
    EXPECT_EQ(putSearchFolder(s, folder("99", "One too many")), -1);

    // Each library type reads the definition in its own way: the first goes by bit 9, the second
    // by bit 2, and the third offers Subject with no bit set. versionid is refused by name,
    // although its row has the bit that lets TITLE through.
    struct Case { LONG libType; DWORD bits; const char* name; bool offered; } cases[] = {
        {vyxLibTypeBrixomDS, 1u << 9, "brxName", true},      {vyxLibTypeBrixomDS, 1u << 1, "brxName", false},
        {vyxLibTypeHoldfastMgr, 1u << 2, "TITLE", true},     {vyxLibTypeHoldfastMgr, 1u << 9, "TITLE", false},
        {vyxLibTypeHoldfastMgr, 1u << 2, "versionid", false}, {vyxLibTypeVelcorDoc, 0, "Subject", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxdmobj_DocPropDefIsSearchable(c.libType, c.bits, c.name), c.offered) << c.libType << " " << c.name;
}

TEST(SearchRules, ASearchNodeListsItsValueListLinks)
{
    // A hand-made tree node takes the place of a stored search. Expanding it hangs a single folder
    // of links under it. That folder cannot be edited itself but is marked as having children, so
    // it can be opened in its turn.
    CfgNode search{};
    search.area = kAreaApplication;
    search.nodeType = kNodeSearch;
    search.stored = 1;
    search.header.objType = vyxDmObjTypeSearchCfg;
    searchExpand(&search);
    ASSERT_EQ(search.childCount, 1u);
    const CfgNode* links = vyxcfgNodeChild(&search, 0);
    EXPECT_EQ(links->nodeType, kNodeListLinks);
    EXPECT_EQ(links->header.objType, vyxDmObjTypeCvlLinkCfg);
    EXPECT_EQ(links->editable, 0);
    EXPECT_EQ(links->hasChildren, 1);
    // The search node is a local variable, but searchExpand gave it a child, which has to be freed
    // through the tree's own call.
    vyxcfgutil_cfgobjFree(&search);
}

ClientTextEntry named(const char* name)
{
    ClientTextEntry e{};
    putField(e.achText, name);
    return e;
}

TEST(ClientSettingsRules, MissingNamesGoAndTheDefaultFollowsTheChosen)
{
    // Names that still exist move up over the two that are gone, in their old order, and the
    // return value is how many are left. Case is ignored in the comparison, but the slot keeps its
    // own spelling: b stays b although the library has B. The slots behind the kept names are
    // cleared, so Gone2 does not linger in slot 3.
    ClientTextEntry slots[kClientTextCount] = {named("A"), named("Gone"), named("b"), named("Gone2"), named("C")};
    EXPECT_EQ(keepExistingNames(slots, {"a", "B", "C"}), 3);
    EXPECT_EQ(fieldText(slots[1].achText), "b");
    EXPECT_EQ(fieldText(slots[2].achText), "C");
    EXPECT_EQ(slots[3].achText[0], '\0');
    // The default survives only if it is among the chosen names, and it takes their spelling: b
    // becomes B, the opposite of what keepExistingNames does. Map against Map2 shows that the
    // whole name must match and not just its beginning.
    struct Case { const char* remembered; std::vector<std::string> chosen; const char* kept; } cases[] = {
        {"B", {"A", "B"}, "B"}, {"b", {"A", "B"}, "B"}, {"Gone", {"A"}, ""}, {"", {"A"}, ""}, {"Map", {"Map2"}, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(keptDefault(c.remembered, c.chosen), c.kept) << c.remembered;
}

TEST(ClientSettingsRules, ProgramEntriesByExtensionAndOperationCadByKind)
{
    // Packs the flags as the entries hold them: bit 0 for the registered program, the operation
    // from bit 1 and the kind from bit 4. A path is filled in only when the program is not the
    // registered one.
    const auto entry = [](const char* ext, DWORD op, DWORD kind, bool registered) {
        ClientToolEntry e{};
        putField(e.achName, ext);
        if (!registered)
            putField(e.achText1, "/opt/viewer");
        e.dwFlags = (registered ? 1u : 0u) | (op << 1) | (kind << 4);
        return e;
    };
    // With false as the last argument an entry is found by extension, without case, and operation.
    // DOC with operation 1 is therefore a second entry, while DOC with operation 0 replaces doc in
    // slot 0 and brings its path along.
    ClientToolEntry tools[kClientToolCount] = {};
    EXPECT_EQ(putProgramEntry(tools, kProgramMax, entry("doc", 0, 0, true), false), 0);
    EXPECT_EQ(putProgramEntry(tools, kProgramMax, entry("DOC", 1, 0, true), false), 1) << "another operation";
    EXPECT_EQ(putProgramEntry(tools, kProgramMax, entry("DOC", 0, 0, false), false), 0) << "the same two replace";
    EXPECT_EQ(fieldText(tools[0].achText1), "/opt/viewer");
    removeProgramEntry(tools, kProgramMax, 0);
    EXPECT_EQ(programEntryCount(tools, kProgramMax, false), 1);

    ClientToolEntry cad[kClientExtraToolCount] = {};
    // With true as the last argument the key is kind and operation instead of the extension, which
    // is empty here. Two kinds by two operations fill slots 0 to 3, with kind 2 and operation 1 in
    // slot 3. That is where the replacement below lands, while kind 5 is new and finds no room.
    int slot = 0;
    for (DWORD kind : {3u, 2u})
        for (DWORD op : {0u, 1u})
            EXPECT_EQ(putProgramEntry(cad, kCadMax, entry("", op, kind, true), true), slot++);
    EXPECT_EQ(putProgramEntry(cad, kCadMax, entry("", 1, 2, false), true), 3) << "kind and operation replace";
    EXPECT_EQ(programEntryCount(cad, kCadMax, true), kCadMax);
    EXPECT_EQ(putProgramEntry(cad, kCadMax, entry("", 0, 5, true), true), -1) << "four at most";
}

TEST(ClientSettingsRules, StoredNumbersLoadAndStoreWithinTheirRanges)
{
    // Loading only raises a value to the minimum of 20 and lets 150 through; storing also cuts it
    // to 100. A value above the range is thus shown as it was until it is saved.
    struct Extra { LONG in, loaded, stored; } extras[] = {{5, 20, 20}, {50, 50, 50}, {150, 150, 100}, {0, 20, 20}};
    for (const Extra& e : extras) {
        EXPECT_EQ(loadedExtraValue(e.in), e.loaded) << e.in;
        EXPECT_EQ(storedExtraValue(e.in), e.stored) << e.in;
    }
    // The position is the stored value divided by 25 in whole numbers, and the value shown is the
    // position times 25, so 26 gives position 1 and shows 25. Position 0 is the exception and
    // shows 250, so a stored 10 appears as 250 and not as 0.
    struct Cmd { LONG stored; int position; LONG shown; } cmds[] = {
        {10, 0, 250}, {25000, 1000, 25000}, {250, 10, 250}, {26, 1, 25}};
    for (const Cmd& c : cmds) {
        EXPECT_EQ(commandOptionPosition(c.stored), c.position) << c.stored;
        EXPECT_EQ(commandOptionShown(c.position), c.shown) << c.stored;
    }
    // Storing keeps the value within 25 to 25000, which are the values of positions 1 and 1000.
    EXPECT_EQ(storedCommandOption(99999), 25000);
    EXPECT_EQ(storedCommandOption(3), 25);
}

// ---- Over a library ------------------------------------------------------------------------------

class DesktopEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts over all tests of the process, so each test gets a library under its own name and
        // does not meet the objects of the one before.
        static int repositories = 0;
        // Loaded at the first test only and held by the static for the rest of the run. If the
        // load fails, the fatal check ends SetUp and the test body is not run.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgtw_desktop_" + std::to_string(++repositories));
        lib = libraries.at(0);
    }
    // Retrieves an object by the name put into its header, so an object that was not stored fails
    // here. ASSERT_EQ leaves only this function and not the test that called it, so the test goes
    // on with a record that was not filled.
    template <class Record> void read(Record& record, const char* name)
    {
        putField(record.hdr.achName, name);
        ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(&record), lib, {}), S_OK) << name;
    }
    // Runs one dialog under a script and says whether it stored anything. The script is queued
    // first, because doModal does not return until the dialog is closed. In every mode but
    // kModeNew the name goes into the record; a copy also hands it to the dialog as the source,
    // and the script then types the new name.
    template <class Record, class Dialog> bool run(LONG kind, LONG mode, const char* name, UINT tpl,
                                                   const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(tpl, body);
        OwnedRecord<Record> record(vyxLibTypeHoldfastMgr, kind);
        if (mode != kModeNew)
            putField(record.get()->hdr.achName, name);
        Dialog dialog(lib, record.get(), mode, mode == kModeCopy ? name : "");
        dialog.doModal();
        return dialog.stored();
    }

    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;
};

TEST_F(DesktopEditors, AMenuIsStoredWithItsItemsAndItsNameAsMenuText)
{
    // The extra parentheses around the call keep the comma between the template arguments from
    // splitting the macro's argument.
    EXPECT_TRUE((run<MenuCfg, MenuDialog>(vyxDmObjTypeMenuCfg, kModeNew, "", kMenuDialog, [](plat::DialogDriver& d) {
        // The blanks around the name are cut before it is stored: it is read back below as plain
        // Documents.
        d.type(kMnName, "  Documents  ");
        d.select(kMnTabs, 1);
        ASSERT_GT(d.items(kMnChoice).size(), 0u);
        for (const std::string& offered : d.items(kMnChoice))
            EXPECT_NE(offered, "") << "every offered command has a name";
        d.press(kMnAdd);
        d.select(kMnChoice, 1);
        d.press(kMnAdd);
        d.press(kMnIsSeparator);
        d.press(kMnAdd);
        EXPECT_EQ(d.items(kMnItems).size(), 3u);
        d.press(kMnIsCommand);
        // Back to the command of the first add. Its label is in the list already, so the row is
        // replaced as in addMenuItem and the count stays at three.
        d.select(kMnChoice, 0);
        d.press(kMnAdd);
        EXPECT_EQ(d.items(kMnItems).size(), 3u) << "the first command's label again replaces its row";
        d.press(plat::IDOK);
    })));
    OwnedRecord<MenuCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg);
    read(*stored.get(), "Documents");
    const MenuCfg& m = *stored.get();
    EXPECT_EQ(fieldText(m.achName), "Documents") << "an empty menu text is the name";
    EXPECT_EQ(m.lValue, 0);
    EXPECT_EQ(menuItemCount(m.entries), 3);
    EXPECT_EQ(m.entries[0].lType, kItemCommand);
    EXPECT_EQ(m.entries[2].lType, kItemSeparator);

    // Edit: neither name nor kind can change; a kind 2 copy drops what kind 2 refuses.
    EXPECT_FALSE((run<MenuCfg, MenuDialog>(vyxDmObjTypeMenuCfg, kModeEdit, "Documents", kMenuDialog,
                                           [](plat::DialogDriver& d) {
                                               EXPECT_FALSE(d.enabled(kMnName));
                                               EXPECT_FALSE(d.enabled(kMnKind));
                                               d.press(kMnClose);
                                           })));
    // A copy is a new object, so its name and kind can be set where the edit above refused both.
    // The source menu is of kind 0, and choosing kind 2 has to filter the items it brought along.
    EXPECT_TRUE((run<MenuCfg, MenuDialog>(vyxDmObjTypeMenuCfg, kModeCopy, "Documents", kMenuDialog,
                                          [](plat::DialogDriver& d) {
                                              d.type(kMnName, "Folders");
                                              d.select(kMnKind, 2);
                                              d.select(kMnTabs, 1);
                                              for (const std::string& offered : d.items(kMnItems))
                                                  EXPECT_NE(offered, "") << "rows keep a label";
                                              d.press(plat::IDOK);
                                          })));
    OwnedRecord<MenuCfg> copy(vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg);
    read(*copy.get(), "Folders");
    // The two commands were picked by their place in the choice box, so the test does not know
    // which of them kind 2 lets through and asks only that each one left is allowed.
    for (const MenuEntry& e : copy.get()->entries) {
        if (e.lType == kItemCommand) {
            EXPECT_TRUE(menuCommandAllowed(2, e.area.type1.lValue, false)) << e.area.type1.lValue;
        }
    }
    // The separator is not a command and so survives the change of kind. It keeps its place behind
    // the commands, and it also keeps the count above zero, which makes this index valid.
    EXPECT_EQ(copy.get()->entries[menuItemCount(copy.get()->entries) - 1].lType, kItemSeparator);
}

// Command 59 opens a document from a template: the item needs both, the
// document is picked in the running desktop (none runs here, which is
// said) and an empty id has no properties to show.
TEST_F(DesktopEditors, ACommandWithATemplateNeedsItsTemplateAndDocument)
{
    // The one template in the library is what the template box offers, and so it is already chosen
    // when the command is picked.
    designertest::writeObjects(lib, vyxDmObjTypeDocTemplateCfg, {"Letter"});
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_TRUE((run<MenuCfg, MenuDialog>(vyxDmObjTypeMenuCfg, kModeNew, "", kMenuDialog, [&](plat::DialogDriver& d) {
        d.type(kMnName, "Templates");
        d.select(kMnTabs, 1);
        // Looked up by command id, because its place in the box depends on which commands are
        // offered. A negative result means that the command is not there.
        const int at = d.control(kMnChoice)->findItemData(kCommandWithTemplate);
        ASSERT_GE(at, 0) << "command 59 is offered";
        d.select(kMnChoice, at);
        for (int id : {kMnTemplate, kMnDocument, kMnPickDocument, kMnShowDocument})
            EXPECT_TRUE(d.visible(id)) << id;
        EXPECT_EQ(d.text(kMnTemplate), "Letter");
        d.press(kMnAdd);
        EXPECT_TRUE(d.items(kMnItems).empty()) << "no document yet";
        d.press(kMnShowDocument);
        // This covers the refused add as well: no message box had appeared by then, so an add
        // without a document is turned down silently.
        EXPECT_TRUE(ui.messageBoxes().empty()) << "an empty id shows nothing";
        d.type(kMnDocument, "4711");
        d.press(kMnPickDocument);
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].text, "The documents of the library could not be chosen.");
        EXPECT_EQ(d.text(kMnDocument), "4711") << "the typed id stays";
        d.press(kMnAdd);
        EXPECT_EQ(d.items(kMnItems).size(), 1u);
        // Any other command will do to see the document controls go away again. The row already
        // added must not lose its template and document through this, which the stored record
        // shows.
        d.select(kMnChoice, at == 0 ? 1 : 0);
        EXPECT_FALSE(d.visible(kMnPickDocument));
        d.press(plat::IDOK);
    })));
    OwnedRecord<MenuCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg);
    read(*stored.get(), "Templates");
    const MenuEntry& e = stored.get()->entries[0];
    EXPECT_EQ(e.area.type1.lValue, kCommandWithTemplate);
    EXPECT_EQ(fieldText(e.area.type1.achText1), "Letter");
    EXPECT_EQ(fieldText(e.area.type1.achText2), "4711");
}

TEST_F(DesktopEditors, TheAddButtonStopsAtTwentyItems)
{
    run<MenuCfg, MenuDialog>(vyxDmObjTypeMenuCfg, kModeNew, "", kMenuDialog, [](plat::DialogDriver& d) {
        d.type(kMnName, "Full");
        d.select(kMnTabs, 1);
        // Separators do not replace one another, so each press adds a row and twenty presses fill
        // the menu. The same command pressed twenty times would stay a single row.
        d.press(kMnIsSeparator);
        for (int i = 0; i < kMenuItemMax; ++i)
            d.press(kMnAdd);
        EXPECT_EQ(d.items(kMnItems).size(), static_cast<std::size_t>(kMenuItemMax));
        EXPECT_FALSE(d.enabled(kMnAdd));
        d.press(kMnClose);
    });
}

TEST_F(DesktopEditors, AViewKeepsItsColumnsCountsAndColourRules)
{
    EXPECT_TRUE((run<ViewCfg, ViewDialog>(vyxDmObjTypeViewCfg, kModeNew, "", kViewDialog, [&](plat::DialogDriver& d) {
        d.type(kVwName, "Late work");
        EXPECT_EQ(d.text(kVwCount1), "1000");
        EXPECT_EQ(d.text(kVwCount2), "100");
        EXPECT_FALSE(d.enabled(kVwCount3)) << "follows the switch";
        // Typed above the range on purpose of the later check: the stored record has 10000, the
        // limit clampedCounts sets for the first count.
        d.type(kVwCount1, "25000");
        d.select(kVwTabs, 1);
        ASSERT_GE(d.items(kVwAvailable).size(), 2u);
        d.selectItems(kVwAvailable, {0, 1});
        d.press(kVwColumnAdd);
        // The available list still has a property after it was added, so row 1 can be chosen
        // again, and the second add has to be turned down because the column exists.
        d.selectItems(kVwAvailable, {1});
        d.press(kVwColumnAdd);
        EXPECT_EQ(d.items(kVwColumns).size(), 2u) << "a column is not added twice";
        // Queued before the button is pressed, because the press runs the nested dialog to its end
        // before it returns.
        ui.answerOnce(kDisplayRulesDialog, [](plat::DialogDriver& r) {
            // Box 7 depends on box 4, the group option. Taking 4 off after 7 was set makes 7
            // unavailable, and the check of kDisplayGroupedBits on the stored view proves that it
            // is not saved either.
            r.setCheck(kDisplayOptionBoxes[4], true);
            r.setCheck(kDisplayOptionBoxes[7], true);
            r.setCheck(kDisplayOptionBoxes[4], false);
            EXPECT_FALSE(r.enabled(kDisplayOptionBoxes[7]));
            r.select(kDrTabs, 1);
            r.select(kDrColumn, 0);
            r.type(kDrValue, "Late");
            r.press(kDrAdd);
            r.press(kDrAdd);
            EXPECT_EQ(r.items(kDrRules).size(), 1u) << "the same rule is changed, not added";
            r.press(plat::IDOK);
        });
        d.press(kVwDisplayRules);
        d.press(plat::IDOK);
    })));
    OwnedRecord<ViewCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg);
    read(*stored.get(), "Late work");
    const ViewCfg& v = *stored.get();
    EXPECT_EQ(fieldText(v.achName), "Late work") << "an empty display name is the name";
    EXPECT_EQ(v.lValue3, 10000) << "a typed count is kept to its range";
    EXPECT_EQ(v.lValue4, 100);
    EXPECT_EQ(viewColumns(v).size(), 2u);
    EXPECT_EQ(v.dwFlags & kDisplayGroupedBits, 0u) << "no grouped options without the group option";
    ASSERT_EQ(colourRuleCount(v), 1);
    const ViewColumn& rule = vyxutil_utlVyxListItems<ViewColumn>(v.columns)[0];
    // Column 0 of the rules dialog is the view's first column. The view had not been stored when
    // that dialog opened, so it was working with the columns as edited so far.
    EXPECT_EQ(fieldText(rule.achName), viewColumns(v)[0]);
    EXPECT_EQ(fieldText(rule.achText), "Late");
    EXPECT_EQ((rule.dwFlags >> 4) & 0xF, 7u) << "contains, the first choice";

    // Read-only: the rules can be looked at, not changed.
    run<ViewCfg, ViewDialog>(vyxDmObjTypeViewCfg, kModeView, "Late work", kViewDialog, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kVwName));
        d.select(kVwTabs, 1);
        EXPECT_TRUE(d.enabled(kVwDisplayRules));
        ui.answerOnce(kDisplayRulesDialog, [](plat::DialogDriver& r) {
            r.select(kDrTabs, 1);
            EXPECT_EQ(r.items(kDrRules).size(), 1u);
            EXPECT_TRUE(r.enabled(kDrRules));
            EXPECT_FALSE(r.enabled(kDrAdd));
            EXPECT_FALSE(r.enabled(kDrDelete));
            r.press(kDrClose);
        });
        d.press(kVwDisplayRules);
        d.press(kVwClose);
    });
}

TEST_F(DesktopEditors, ASearchFormIsStoredWithItsSizeLabelsAndFields)
{
    EXPECT_TRUE((run<SearchCfg, SearchDialog>(vyxDmObjTypeSearchCfg, kModeNew, "", kSearchDialog, [&](plat::DialogDriver& d) {
        d.type(kSrName, "Drawings");
        EXPECT_EQ(d.text(kSrSearchLabel), "Search");
        EXPECT_EQ(d.text(kSrClearText), "Clear All");
        EXPECT_FALSE(d.enabled(kSrSaveText)) << "follows its check";
        d.setCheck(kSrSaveShown, true);
        EXPECT_TRUE(d.enabled(kSrSaveText));
        EXPECT_EQ(d.items(kSrTabs).size(), 3u) << "form, fields and scope in a Holdfast library";
        d.select(kSrTabs, 1);
        // The field dialog is accepted as it opens both times, so the same first property comes
        // back and its field is replaced, as putSearchField does.
        for (int i = 0; i < 2; ++i) {
            ui.answerOnce(kFormFieldDialog, [](plat::DialogDriver& f) { f.press(plat::IDOK); });
            d.press(kSrFieldAdd);
        }
        EXPECT_EQ(d.items(kSrFields).size(), 1u) << "the first property twice is one field";
        d.press(plat::IDOK);
    })));
    OwnedRecord<SearchCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeSearchCfg);
    read(*stored.get(), "Drawings");
    const SearchCfg& s = *stored.get();
    EXPECT_EQ(s.lWidth, 700);
    EXPECT_EQ(s.lHeight, 600);
    EXPECT_EQ(s.lColumns, 1);
    // Among the low four bits only bit 1 is set, from the one check made above. The caption stored
    // with it is the dialog's starting text, as the script typed none.
    EXPECT_EQ(s.dwDisplayFlags & 0xFu, 1u << 1) << "the save button";
    EXPECT_EQ(fieldText(s.achSaveCaption), "Save...");
    EXPECT_EQ(searchFieldCount(s), 1);

    EXPECT_TRUE((run<SearchCfg, SearchDialog>(vyxDmObjTypeSearchCfg, kModeEdit, "Drawings", kSearchDialog,
                                              [&](plat::DialogDriver& d) {
                                                  EXPECT_FALSE(d.enabled(kSrName));
                                                  d.type(kSrWidth, "2500");
                                                  // kSrSave stores and leaves the dialog open, so it
                                                  // is closed separately, and run still reports that
                                                  // something was stored.
                                                  d.press(kSrSave);
                                                  d.press(kSrClose);
                                              })));
    OwnedRecord<SearchCfg> wide(vyxLibTypeHoldfastMgr, vyxDmObjTypeSearchCfg);
    read(*wide.get(), "Drawings");
    EXPECT_EQ(wide.get()->lWidth, 2000) << "a typed size is kept to the spin's range";

    run<SearchCfg, SearchDialog>(vyxDmObjTypeSearchCfg, kModeView, "Drawings", kSearchDialog, [](plat::DialogDriver& d) {
        for (int id : {int(kSrName), int(kSrTitle), int(kSrFieldAdd), int(kSrSave)})
            EXPECT_FALSE(d.enabled(id)) << id;
        d.select(kSrTabs, 1);
        EXPECT_TRUE(d.enabled(kSrFields));
        EXPECT_TRUE(d.enabled(kSrClose));
        d.press(kSrClose);
    });
}

// The fields offer the properties the library can search; the preview
// shows the form as the client does and the size it was left at comes back.
TEST_F(DesktopEditors, ASearchOffersSearchablePropertiesAndPreviewsItsForm)
{
    std::vector<std::string> offered;
    // Set only by the preview's script. Without it, a preview that did not open would show up just
    // as a wrong width and height.
    bool previewed = false;
    EXPECT_TRUE((run<SearchCfg, SearchDialog>(vyxDmObjTypeSearchCfg, kModeNew, "", kSearchDialog,
                                              [&](plat::DialogDriver& d) {
        d.type(kSrName, "Finder");
        d.select(kSrTabs, 1);
        ui.answerOnce(kFormFieldDialog, [&](plat::DialogDriver& f) {
            // Taken while the field dialog is open and checked after all dialogs are gone. The
            // dialog is then cancelled, as the test needs only its list.
            offered = f.items(kFfProperty);
            f.press(plat::IDCANCEL);
        });
        d.press(kSrFieldAdd);
        ui.answerOnce(13800, [&](plat::DialogDriver& form) {
            previewed = true;
            plat::Rect r = form.window().rect();
            // 777 by 555 differs from the starting 700 by 600 and lies within the range kept on
            // storing, so the same numbers must arrive in the edits and then in the record.
            r.width = 777;
            r.height = 555;
            form.window().move(r);
            form.press(13806);
        });
        d.press(kSrPreview);
        d.select(kSrTabs, 0);
        EXPECT_EQ(d.text(kSrWidth), "777");
        EXPECT_EQ(d.text(kSrHeight), "555");
        d.press(plat::IDOK);
    })));
    const auto has = [&](const char* name) { return std::find(offered.begin(), offered.end(), name) != offered.end(); };
    EXPECT_TRUE(has("Item ID")) << ::testing::PrintToString(offered);
    EXPECT_FALSE(has("Checked Out By")) << "not searchable";
    EXPECT_FALSE(has("Persistent ID")) << "not searchable";
    // The list shows display names. Version ID is missing from it in line with the searchable
    // rule, which refuses versionid by name.
    EXPECT_FALSE(has("Version ID"));
    EXPECT_TRUE(previewed);
    OwnedRecord<SearchCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeSearchCfg);
    read(*stored.get(), "Finder");
    EXPECT_EQ(stored.get()->lWidth, 777);
    EXPECT_EQ(stored.get()->lHeight, 555);
}

TEST_F(DesktopEditors, ClientSettingsDropMissingViewsAndTheCadDialogsCancelDiscards)
{
    for (const char* name : {"Open work", "Closed work"}) {
        OwnedRecord<ViewCfg> view(vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg);
        putField(view.get()->hdr.achName, name);
        putField(view.get()->achName, name);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(view.get()), nullptr, kModeNew, lib, {}),
                  S_OK);
    }
    // The seed holds three values that change on loading: a chosen view that does not exist, a
    // default naming that same view, and an lValue2 of 5, below its minimum of 20.
    // mainTool.dwFlags 1 marks the registered viewer, without which the library would not store
    // the record.
    OwnedRecord<ClientCfg> seed(vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg);
    ClientCfg& c = *seed.get();
    putField(c.hdr.achName, "Engineering");
    c.texts81[0] = named("Gone");
    c.texts81[1] = named("Closed work");
    c.lText81Count = 2;
    putField(c.achText80, "Gone");
    c.mainTool.dwFlags = 1;
    c.lValue2 = 5;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(&c), nullptr, kModeNew, lib, {}), S_OK);

    EXPECT_TRUE((run<ClientCfg, ClientSettingsDialog>(
        vyxDmObjTypeClientCfg, kModeEdit, "Engineering", kClientSettingsDialog, [&](plat::DialogDriver& d) {
            EXPECT_FALSE(d.enabled(kCsName));
            d.select(kCsTabs, 2);
            EXPECT_EQ(d.items(kCsViews), (std::vector<std::string>{"Closed work"})) << "a view gone is dropped";
            EXPECT_EQ(d.selection(kCsDefaultView), 0) << "a default no longer chosen is reset";
            // Row 0 is Closed work, which is chosen already, so the add stops there and does not
            // reach row 1. Selecting row 1 alone then adds Open work.
            d.selectItems(kCsAllViews, {0, 1});
            d.press(kCsViewAdd);
            EXPECT_EQ(d.items(kCsViews).size(), 1u) << "the add stops at a view chosen already";
            d.selectItems(kCsAllViews, {1});
            d.press(kCsViewAdd);
            EXPECT_EQ(d.items(kCsViews).size(), 2u);
            d.selectText(kCsDefaultView, "Open work");
            d.select(kCsTabs, 6);
            EXPECT_EQ(d.text(30264), "20") << "a stored 5 loads as 20";
            d.select(kCsTabs, 8);
            EXPECT_EQ(d.items(30285).size(), 1u) << "a Holdfast library offers one choice there";
            EXPECT_TRUE(d.visible(30291)) << "and the value lists of kinds 6 and 7";
            d.select(kCsTabs, 9);
            // The first opening adds an entry and cancels. The second one starts from an empty
            // list, so entries reach the client settings only through the CAD dialog's OK.
            ui.answerOnce(kCadProgramsDialog, [](plat::DialogDriver& cad) {
                cad.press(kCadAdd);
                EXPECT_EQ(cad.items(kCadList).size(), 1u);
                cad.press(plat::IDCANCEL);
            });
            d.press(kCsCadPrograms);
            ui.answerOnce(kCadProgramsDialog, [](plat::DialogDriver& cad) {
                EXPECT_TRUE(cad.items(kCadList).empty()) << "cancel kept nothing";
                // CAD entries are matched by kind and operation, so two operations make two
                // entries; adding the same operation twice would leave one.
                for (int i = 0; i < 2; ++i) {
                    cad.select(kCadOperation, i);
                    cad.press(kCadAdd);
                }
                cad.press(kCadOk);
            });
            d.press(kCsCadPrograms);
            d.press(plat::IDOK);
        })));
    OwnedRecord<ClientCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg);
    read(*stored.get(), "Engineering");
    const ClientCfg& s = *stored.get();
    // Closed work was in slot 1 of the seed and moved up when Gone was dropped, and the view added
    // later follows it.
    EXPECT_EQ(fieldText(s.texts81[0].achText), "Closed work");
    EXPECT_EQ(fieldText(s.texts81[1].achText), "Open work");
    EXPECT_EQ(fieldText(s.achText80), "Open work");
    EXPECT_EQ(s.lValue2, 20);
    EXPECT_EQ(programEntryCount(s.extraTools, kCadMax, true), 2);
    // The seed left lValue1 at 0. That loads as position 0, which is shown as 250, and what is
    // shown is what gets stored.
    EXPECT_EQ(s.lValue1, 250) << "the command option as shown";
    EXPECT_EQ((s.dwFlags3 >> 2) & 7u, 1u) << "the one choice a Holdfast library has";
}

// The program paths are chosen with the open dialog: a chosen file replaces
// the path, cancelling keeps it; each browse button is there only while its
// path is in use.
TEST_F(DesktopEditors, ProgramPathsAreChosenWithTheOpenDialog)
{
    const auto folder = qantest::freshFolder("programs");
    for (const char* name : {"viewer", "editor", "cad"})
        std::ofstream(folder / name) << "#!/bin/sh\n";
    // Queues the answer for the next open dialog, so it has to be called before the browse button
    // is pressed. The name is captured by value because the script runs after this call has
    // returned and its parameter is gone; folder outlives the scripts and is taken by reference.
    const auto choose = [&](const char* name) {
        ui.answerOnce(plat::kFileDialogTemplate, [&, name](plat::DialogDriver& f) {
            f.type(plat::kFileDialogName, (folder / name).string());
            f.press(plat::IDOK);
        });
    };
    const auto cancel = [&] {
        ui.answerOnce(plat::kFileDialogTemplate, [](plat::DialogDriver& f) { f.press(plat::IDCANCEL); });
    };
    run<ClientCfg, ClientSettingsDialog>(vyxDmObjTypeClientCfg, kModeNew, "", kClientSettingsDialog,
                                         [&](plat::DialogDriver& d) {
        d.select(kCsTabs, 9);
        EXPECT_FALSE(d.enabled(kCsProgramBrowse)) << "the registered program needs no path";
        d.setCheck(kCsRegistered, false);
        ASSERT_TRUE(d.enabled(kCsProgramBrowse));
        choose("editor");
        d.press(kCsProgramBrowse);
        EXPECT_EQ(d.text(kCsProgramPath), (folder / "editor").string());
        cancel();
        d.press(kCsProgramBrowse);
        EXPECT_EQ(d.text(kCsProgramPath), (folder / "editor").string()) << "cancelling keeps the path";

        ASSERT_TRUE(d.enabled(kCsViewerBrowse));
        choose("viewer");
        d.press(kCsViewerBrowse);
        EXPECT_EQ(d.text(kCsViewerPath), (folder / "viewer").string());
        // Choosing the registered viewer puts the path out of use, so the radio for the path goes
        // off and the browse button with it.
        d.press(kCsViewerRegistered);
        EXPECT_EQ(d.checked(kCsViewerByPath), 0) << "one viewer radio at a time";
        EXPECT_FALSE(d.enabled(kCsViewerBrowse));

        // The CAD dialog opens a file dialog of its own, three dialogs deep. Its answer is queued
        // from within this script, right before the press that needs it.
        ui.answerOnce(kCadProgramsDialog, [&](plat::DialogDriver& cad) {
            EXPECT_FALSE(cad.enabled(kCadBrowse));
            cad.setCheck(kCadRegistered, false);
            ASSERT_TRUE(cad.enabled(kCadBrowse));
            choose("cad");
            cad.press(kCadBrowse);
            EXPECT_EQ(cad.text(kCadPath), (folder / "cad").string());
            cad.press(plat::IDCANCEL);
        });
        d.press(kCsCadPrograms);
        d.press(kCsClose);
    });
}

// A new record starts with a default viewer by path, which the library cannot
// store: OK says what to set and stores nothing until the registered viewer
// is chosen; the record then reads back with the dialog's start values.
TEST_F(DesktopEditors, NewClientSettingsAreStoredOnceTheirDefaultViewerIsSet)
{
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_FALSE((run<ClientCfg, ClientSettingsDialog>(
        vyxDmObjTypeClientCfg, kModeNew, "", kClientSettingsDialog, [](plat::DialogDriver& d) {
            d.type(kCsName, "Field staff");
            EXPECT_EQ(d.checked(kCsViewerByPath), 1);
            // Both an empty and a filled path are refused, which shows that the fault lies in
            // choosing a viewer by path and not in a missing path.
            for (const char* path : {"", "/usr/bin/viewer"}) {
                d.select(kCsTabs, 9);
                d.type(kCsViewerPath, path);
                // Leaves the programs page first, so that finding page 9 selected after OK proves
                // that the refusal went there.
                d.select(kCsTabs, 0);
                d.press(plat::IDOK);
                EXPECT_EQ(d.selection(kCsTabs), 9) << "the programs page is shown; path \"" << path << "\"";
            }
            d.press(kCsClose);
        })));
    // The boxes add up over the whole test, so this covers both rounds of the loop. The second
    // check for 2, after the next dialog, shows that it raised none.
    ASSERT_EQ(ui.messageBoxes().size(), 2u) << "each OK with a viewer by path is refused";
    for (const auto& box : ui.messageBoxes())
        EXPECT_NE(box.text.find("The registered viewer"), std::string::npos) << box.text;

    EXPECT_TRUE((run<ClientCfg, ClientSettingsDialog>(
        vyxDmObjTypeClientCfg, kModeNew, "", kClientSettingsDialog, [](plat::DialogDriver& d) {
            d.type(kCsName, "Field staff");
            d.select(kCsTabs, 9);
            d.press(kCsViewerRegistered);
            d.press(plat::IDOK);
        })));
    EXPECT_EQ(ui.messageBoxes().size(), 2u);
    OwnedRecord<ClientCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg);
    read(*stored.get(), "Field staff");
    const ClientCfg& s = *stored.get();
    EXPECT_EQ(s.mainTool.dwFlags & 1u, 1u) << "the registered viewer";
    // The script set none of the values checked from here on. They come from the dialog's starting
    // state, so a changed starting value shows up here.
    EXPECT_EQ(s.dwFlags, (1u << 1) | (1u << 3));
    EXPECT_EQ(s.lValue1, 250);
    EXPECT_EQ((s.dwFlags3 >> 2) & 7u, 1u);
    for (LONG v : {s.lValue2, s.lValue3, s.lValue4})
        EXPECT_EQ(v, 50);
    EXPECT_EQ(s.dwFlags6 & 1u, 1u);
}

TEST_F(DesktopEditors, TheDefaultEntryIsTheSettingsTheClientFallsBackTo)
{
    // A user linked to no client settings gets the one object the client
    // looks for; the designer's default entry must make that very object.
    utlVyxList fallback{};
    // Nothing links this user or group to client settings, so the list must come back with the
    // fallback object alone.
    ASSERT_EQ(vyxcache_clientReadUserGroupClientCfgList(&fallback, "Unlinked library", "", "", "nobody", "no group"),
              S_OK);
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&fallback, sizeof(PartialObject)), 1u);
    // Points into the list, so the name is read before the list is freed.
    const auto* entry = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&fallback, 0, sizeof(PartialObject)));
    EXPECT_EQ(fieldText(entry->hdr.achName), areaString(kDefaultSettingsName, 64));
    vyxdmobj_PartialObjectListFree(&fallback);
}

TEST_F(DesktopEditors, TheDefaultSettingsAreListedOnceAndNeverUnderAnArea)
{
    CfgNode root{};
    CfgNode library{};
    library.nodeType = kNodeLibrary;
    library.library = plat::Slot<ClientLib>::adopt(lib);
    vyxcfgutil_cfgobjAddToList(&library, &root);
    // The later steps use the node found under the root and not the local one that was handed to
    // cfgobjAddToList.
    CfgNode* top = vyxcfgNodeChild(&root, 0);
    // Adds a folder and returns it as the last child of its parent. Types from 5000 up go to the
    // application area and the rest to the library area. Only a client settings folder gets an
    // object type; an admin area gets 0.
    const auto folderUnder = [](CfgNode* parent, SHORT type) {
        CfgNode n{};
        n.area = type >= 5000 ? kAreaApplication : kAreaLibrary;
        n.nodeType = type;
        n.header.objType = type == kNodeClientSettings ? vyxDmObjTypeClientCfg : 0;
        vyxcfgutil_cfgobjAddToList(&n, parent);
        return vyxcfgNodeChild(parent, parent->childCount - 1);
    };
    const auto names = [](CfgNode* folder) {
        std::vector<std::string> out;
        for (DWORD i = 0; i < folder->childCount; ++i)
            out.push_back(vyxcfgNodeName(vyxcfgNodeChild(folder, i)));
        return out;
    };
    const std::string standard = areaString(kDefaultSettingsName);
    CfgNode* folder = folderUnder(top, kNodeClientSettings);
    clientSettingsExpand(folder);
    ASSERT_EQ(names(folder), (std::vector<std::string>{standard})) << "listed before it is stored";
    EXPECT_EQ(vyxcfgNodeChild(folder, 0)->hasChildren, 0);
    clientSettingsExpand(vyxcfgNodeChild(folder, 0));
    EXPECT_EQ(vyxcfgNodeChild(folder, 0)->childCount, 0u) << "no groups or users";

    OwnedRecord<ClientCfg> made(vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg);
    putField(made.get()->hdr.achName, standard);
    made.get()->mainTool.dwFlags = 1;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(made.get()), nullptr, kModeNew, lib, {}), S_OK);
    // A new folder under the same library, expanded now that the default object is stored. The
    // stored object and the entry that is listed without one have the same name and must not show
    // up as two.
    CfgNode* again = folderUnder(top, kNodeClientSettings);
    clientSettingsExpand(again);
    EXPECT_EQ(names(again), (std::vector<std::string>{standard})) << "stored, it is the same single entry";

    // The same kind of folder, but below an admin area. It has to stay empty even though the
    // default object is in the library by now.
    CfgNode* area = folderUnder(top, kNodeAdminArea);
    CfgNode* inArea = folderUnder(area, kNodeClientSettings);
    clientSettingsExpand(inArea);
    EXPECT_TRUE(names(inArea).empty()) << ::testing::PrintToString(names(inArea));
    vyxcfgutil_cfgobjFree(&root);
    // adopt() put the fixture's library into this slot, and the fixture still holds it, so the
    // slot lets go of it before the local node is destroyed.
    library.library.release();
}

TEST_F(DesktopEditors, ProfileUpdateRulesAreAddedReplacedAndCappedAtTen)
{
    EXPECT_TRUE((run<ProfUpdateCfg, ProfileUpdateDialog>(
        vyxDmObjTypeProfUpdateCfg, kModeNew, "", kProfileUpdateDialog, [&](plat::DialogDriver& d) {
            d.type(kPuName, "Titles");
            EXPECT_EQ(d.selection(kPuSource), 3) << "a new rule works both ways";
            // Properties A to C with values A1 to C1, so that the stored record can show that
            // replacing the middle rule left its neighbours alone.
            for (const char* p : {"A", "B", "C"}) {
                d.type(kPuProperty, p);
                d.type(22171, std::string(p) + "1");
                d.press(kPuAdd);
            }
            d.select(kPuRules, 1);
            d.type(kPuProperty, "B2");
            d.press(kPuReplace);
            // The three rows read alike, so the row text does not tell the property. Which rule
            // was replaced can be seen only in the stored record.
            EXPECT_EQ(d.items(kPuRules), (std::vector<std::string>(3, d.items(kPuRules)[0])));
            // The first source switches the rule off, and its other controls with it. Source 1 is
            // chosen afterwards so that the steps below work on a rule that is on.
            d.selectText(kPuSource, d.items(kPuSource)[0]);
            for (int id : {int(kPuDirection), int(kPuProperty), int(kPuPick)})
                EXPECT_FALSE(d.enabled(id)) << id << " with the rule off";
            d.select(kPuSource, 1);
            // The blanks around the name are cut, and start and length are accepted as they open,
            // 1 and 2056.
            ui.answerOnce(kSubstringDialog, [](plat::DialogDriver& s) {
                s.type(kSsName, "  Title ");
                s.press(plat::IDOK);
            });
            d.type(22171, "");
            d.press(kPuSubstring);
            EXPECT_EQ(d.text(22171), "%Title[1,2056]%");
            // The first OK has start 9 against length 9 and is refused, which leaves the dialog
            // open. The script can therefore type 12 and press OK again. The result is added
            // behind the text already in the edit, as withField does.
            ui.answerOnce(kSubstringDialog, [](plat::DialogDriver& s) {
                s.type(kSsName, "Title");
                s.type(kSsStart, "9");
                s.type(kSsLength, "9");
                s.press(plat::IDOK);
                EXPECT_NE(plat::windowFromHandle(plat::activeWindow()), nullptr);
                s.type(kSsLength, "12");
                s.press(plat::IDOK);
            });
            ui.answerMessageBoxes(plat::IDOK);
            d.press(kPuSubstring);
            EXPECT_EQ(d.text(22171), "%Title[1,2056]%%Title[9,12]%") << "a start not before the length is refused";
            // Three rules are there already, so i from 3 to 9 adds seven more and reaches the
            // limit of ten.
            for (int i = 3; i < kProfileRuleMax; ++i) {
                d.type(kPuProperty, "More" + std::to_string(i));
                d.press(kPuAdd);
            }
            EXPECT_EQ(d.items(kPuRules).size(), static_cast<std::size_t>(kProfileRuleMax));
            EXPECT_FALSE(d.enabled(kPuAdd)) << "ten rules at most";
            d.press(plat::IDOK);
        })));
    OwnedRecord<ProfUpdateCfg> stored(vyxLibTypeHoldfastMgr, vyxDmObjTypeProfUpdateCfg);
    read(*stored.get(), "Titles");
    const ProfUpdateCfg& c = *stored.get();
    // Type 4 in the low five bits and apply option 2 above them are the dialog's starting choices,
    // as the script set neither.
    EXPECT_EQ(c.dwFlags & 0x1Fu, 4u);
    EXPECT_EQ((c.dwFlags >> 5) & 3u, 2u);
    EXPECT_EQ(profileRuleCount(c), kProfileRuleMax);
    EXPECT_EQ(fieldText(c.entries[0].achText1), "A");
    EXPECT_EQ(fieldText(c.entries[0].achText2), "A1");
    EXPECT_EQ(fieldText(c.entries[1].achText1), "B2") << "the replaced rule";
    EXPECT_EQ(fieldText(c.entries[2].achText1), "C");
    EXPECT_EQ(fieldText(c.entries[2].achText2), "C1");
    // The rule's source is held in the low three bits. 3 is what profileDefaultSource gives for
    // type 4, and this rule was added before the script touched the source.
    EXPECT_EQ(c.entries[0].dwFlags & 7u, 3u);

    run<ProfUpdateCfg, ProfileUpdateDialog>(vyxDmObjTypeProfUpdateCfg, kModeView, "Titles", kProfileUpdateDialog,
                                            [](plat::DialogDriver& d) {
                                                for (int id : {int(kPuAdd), int(kPuReplace), int(kPuDelete),
                                                               int(kPuProperty), int(kPuType), int(kPuSource)})
                                                    EXPECT_FALSE(d.enabled(id)) << id;
                                                EXPECT_EQ(d.items(kPuRules).size(), 10u);
                                                d.press(kPuClose);
                                            });
}

} // namespace
