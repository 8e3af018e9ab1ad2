// Stored forms of the action and search configurations.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

namespace {

using namespace codectest;
using namespace std::string_literals;

// The offset counts bytes from the start of the entry and isn't checked here, so callers must pass
// one of the kProperty offsets that the entry's type uses.
char* areaText(PropertyEntry& p, std::size_t offset) { return reinterpret_cast<char*>(&p) + offset; }
// The copy goes through memcpy, so the offset needs no LONG alignment and no LONG object has to be
// declared at that place.
void setAreaLong(PropertyEntry& p, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(&p) + offset, &value, sizeof value);
}
// Fills a text slot to its last usable character, so that a codec cutting one character too early
// or running into the next slot shows up in the comparison. The seed must be shorter than size to
// stay whole: "Mask" with size 25 becomes Mask and 20 x, 24 characters, and the copy of size bytes
// takes the closing NUL along.
void fillAreaText(PropertyEntry& p, std::size_t offset, std::size_t size, const std::string& seed)
{
    std::string text = seed;
    text.resize(size - 1, 'x');
    std::memcpy(areaText(p, offset), text.c_str(), size);
}

// A property entry of the given type with every element its type carries.
PropertyEntry property(LONG type, int seed)
{
    PropertyEntry p{};
    p.lType = type;
    // The seed goes into the numbers and names of the common members, so entries built with
    // different seeds differ and a swapped or shifted entry can't pass for the right one. The
    // negated number also checks that a sign survives.
    p.lNumber = 0x00FF00 + seed;
    p.dwFlags = bitsPattern(0x7F, seed % 2 != 0);
    p.lNumber2 = -seed;
    fill(p.achName, numbered("Prop", seed));
    fill(p.achText, numbered("Label", seed));
    // The type decides how the bytes behind the common members are used. Types not listed here,
    // such as 1, 3, 4 and 9, leave them zero, because anything put there would not be expected to
    // come back.
    switch (type) {
    case 2: case 5: case 8:
        setAreaLong(p, kPropertyValue, 116 + seed);
        setAreaLong(p, kPropertyValue2, -120 - seed);
        fillAreaText(p, kPropertyValueText, 25, "Mask");
        break;
    case 6:
        // The sizes follow the steps between the offsets in the names: 116 + 33 = 149 and 149 + 65
        // = 214. Each text therefore ends with its NUL right before the next one starts, and a
        // wrong size here would overwrite a neighbour.
        fillAreaText(p, kPropertyText116, 33, "Caption");
        fillAreaText(p, kPropertyText149, 65, "Checked");
        fillAreaText(p, kPropertyText214, 33, "Unchecked");
        break;
    case 7:
        fillAreaText(p, kPropertyText116, 33, "Caption1");
        fillAreaText(p, kPropertyText149, 65, "Value1");
        fillAreaText(p, kPropertyText214, 33, "Caption2");
        fillAreaText(p, kPropertyText247, 65, "Value2");
        fillAreaText(p, kPropertyText312, 33, "Caption3");
        fillAreaText(p, kPropertyText345, 65, "Value3");
        p.lNumber3 = 1;
        break;
    case 10:
        fillAreaText(p, kPropertyText116, 33, "Plugin");
        break;
    }
    return p;
}

// ---- Action configuration -----------------------------------------------------------------

std::unique_ptr<ActionCfg> filledActionCfg(LONG libType, DWORD actionType, DWORD optionMask, bool alt)
{
    auto cfg = newRecord<ActionCfg>(vyxDmObjTypeActionCfg, libType, "Check out");
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    vyxutil_utlSafeStrcpy(cfg->achDescription, "Checks out\r\nwith the form");
    // The action type sits in the low bits and the flags start at 0x100, so the pattern can't
    // alter the type, the largest of which is 46 in the table below.
    cfg->dwAction = actionType | bitsPattern(0x300, alt);
    for (int g = 0; g < kActionPluginGroups; ++g)
        for (int i = 0; i < 3; ++i)
            fill(cfg->aachPlugins[g][i], numbered("Plugin", g) + std::to_string(i), 30);
    vyxdmobj_DocIdSetIdAndVersion(&cfg->clientFormDoc, libType, "FORM0001", nullptr);
    cfg->dwClientFormFlags = bitsPattern(0x3, alt);
    fill(cfg->achClientFormText1, "Program");
    fill(cfg->achClientFormText2, "Argument");
    FormDef& form = cfg->form;
    fill(form.achTitle, "Title");
    fill(form.achOkCaption, "OK");
    fill(form.achCancelCaption, "Cancel");
    form.lWidth = 640;
    form.lHeight = -480;
    form.dwWindowFlags = bitsPattern(0x1, alt);
    // Neighbouring flag words take opposite patterns, so a codec that mixes up the window and
    // header flags is noticed.
    form.dwHeaderFlags = bitsPattern(0x1, !alt);
    fill(form.achHeaderCaption, "Header");
    form.lHeaderColumns = 3;
    // These header types, the body types further down and the types 4 and 5 in the search
    // configuration together run through every type from 1 to 10.
    const LONG headerTypes[] = {1, 2, 6, 9};
    for (int i = 0; i < 4; ++i)
        form.aHeaderFields[i] = property(headerTypes[i], i);
    form.dwBodyFlags = bitsPattern(0x1, alt);
    fill(form.achBodyCaption, "Body");
    form.lBodyColumns = 19;
    const LONG bodyTypes[] = {7, 10, 8, 3};
    for (int i = 0; i < 4; ++i)
        form.aBodyFields[i] = property(bodyTypes[i], 10 + i);
    cfg->adwOptions[0] = bitsPattern(0x3FFF, alt);
    cfg->adwOptions[1] = bitsPattern(0x7F, !alt);
    cfg->adwOptions[2] = bitsPattern(optionMask, alt);
    // Only these types get value entries here; for the others the table stays as newRecord made
    // it.
    if (actionType == 4 || actionType == 10 || actionType == 42) {
        for (int i = 0; i < kActionValueCount; ++i) {
            ActionValueEntry& e = cfg->aValues[i];
            // The kinds alternate between 1 and 2. With alt false entry 0 is of kind 1 and entry 1
            // of kind 2, with alt true the other way round, so each position is tried with both.
            // The kind must match the half of the entry filled below.
            e.lType = (i + alt) % 2 + 1;
            if (e.lType == 1) {
                fill(e.u.one.achText, numbered(".ext", i));
                e.u.one.lValue = 28 + i;
            } else {
                for (int n = 0; n < 20; ++n)
                    fill(e.u.two.aachNames[n], numbered("N", i) + numbered("-", n), 8);
                e.u.two.lValue = -424 - i;
            }
        }
    }
    return cfg;
}

// The bits of the third option word that each action type carries.
struct ActionType {
    DWORD type;
    DWORD optionMask;
};
// Type 2 stands for the types without option bits of their own: its mask of 0 leaves the third
// word empty.
constexpr ActionType kActionTypes[] = {{4, 0xFFF}, {10, 0x7FFFF}, {11, 0x7FF}, {13, 0x3FF},
                                       {37, 0xF},  {42, 0xFFF},    {46, 0x3FFF}, {2, 0}};

TEST(ActionCfgStoredForm, RoundTripsEveryCarriedField)
{
    // Three library types, eight action types and two patterns make 48 records, and the label
    // tells which of them failed.
    for (LONG libType : {1, 2, 3}) {
        for (const auto& t : kActionTypes) {
            for (bool alt : {false, true}) {
                auto cfg = filledActionCfg(libType, t.type, t.optionMask, alt);
                const std::string what = numbered("library type ", libType) + numbered(", action type ", t.type) +
                                         (alt ? ", other bits" : "");
                expectRoundTrip(*cfg, libType, what.c_str());
            }
        }
    }
}

// Bits no field carries (another tool's, an older version's, an import's)
// come back too, and a record without them is written as it always was.
TEST(ActionCfgStoredForm, KeepsBitsNoFieldCarries)
{
    for (const auto& t : kActionTypes) {
        for (bool alt : {false, true}) {
            // The mask is full here, so the third word also gets bits outside t.optionMask. The
            // patterns for dwAction start above its low byte, which keeps the action type
            // readable.
            auto cfg = filledActionCfg(2, t.type, 0xFFFFFFFFu, alt);
            cfg->dwAction = t.type | bitsPattern(0xFFFFFF00u, alt);
            cfg->adwOptions[0] = bitsPattern(0xFFFFFFFFu, alt);
            cfg->adwOptions[1] = bitsPattern(0xFFFFFFFFu, !alt);
            expectRoundTrip(*cfg, 2, numbered("action type ", t.type) + (alt ? ", other bits" : ""));
        }
        // With only carried bits set, none of the four extra tags may appear. The text read below
        // shows 242 holding the other bits of the third word.
        StoredForm plain;
        storeAndRead(plain, *filledActionCfg(2, t.type, t.optionMask, false), 2);
        for (LONG tag : {43, 240, 241, 242})
            EXPECT_EQ(countTag(plain.text(), tag), 0) << t.type << " " << tag;
    }

    // The third word's other bits follow the type read, a tagged field never
    // clears them, and a text without them reads as before.
    auto read = readText<ActionCfg>(vyxDmObjTypeActionCfg, 2,
                                    "40\x05" "13\x04" "242\x05" "4294966272\x04" "315\x05" "1\x04" "314\x05" "0\x04");
    // 4294966272 is 0xFFFFFC00, the bits above type 13's mask of 0x3FF, and too large for a signed
    // LONG. Tag 315 adds 0x200, which gives 0xFFFFFE00, and tag 314 with 0 takes nothing away.
    EXPECT_EQ(read->adwOptions[2], 0xFFFFFE00u);
    auto before = readText<ActionCfg>(vyxDmObjTypeActionCfg, 2, "40\x05" "13\x04" "315\x05" "1\x04");
    EXPECT_EQ(before->adwOptions[2], 0x200u);
}

// The action type decides which option tags are written and read: 290 to 296 belong to type 11,
// while 350 belongs to another type and must be neither written nor taken in.
TEST(ActionCfgStoredForm, ActionTypeChoosesOptionTagsAndValueTable)
{
    auto eleven = filledActionCfg(2, 11, 0x7FF, false);
    StoredForm form;
    storeAndRead(form, *eleven, 2);
    for (LONG tag = 290; tag <= 296; ++tag)
        EXPECT_EQ(countTag(form.text(), tag), 1) << tag;
    EXPECT_EQ(countTag(form.text(), 350), 0);
    EXPECT_EQ(countTag(form.text(), 500), 0);

    auto four = filledActionCfg(2, 4, 0xFFF, false);
    // A kind of 0 ends the table. The entries after it are still filled, yet only entries 0 and 1
    // are stored, hence the count of 2.
    four->aValues[2].lType = 0;
    StoredForm fourForm;
    auto back = storeAndRead(fourForm, *four, 2);
    EXPECT_EQ(countTag(fourForm.text(), 500), 2);
    EXPECT_EQ(back->aValues[0].lType, 1);
    EXPECT_EQ(back->aValues[1].lType, 2);
    EXPECT_EQ(back->aValues[2].lType, 0);
    // fieldsOf shows the byte 6 that opens an entry as { and the byte 7 that ends an element as |.
    // The text is .ext0 with 18 filler letters, the 23 characters its field can hold.
    const auto fields = fieldsOf(fourForm.text());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "500={1|28|.ext0abcdefghijklmnopqr|"), fields.end());

    // Option tags of another action type are not read.
    auto read = readText<ActionCfg>(vyxDmObjTypeActionCfg, 2, "40\x05" "11\x04" "350\x05" "1\x04" "290\x05" "5\x04");
    EXPECT_EQ(read->adwOptions[2], 5u);
}

// Command entries of the other kinds (markup, references, components) keep
// their one text, and the entries after them are stored too.
TEST(ActionCfgStoredForm, CommandEntriesOfEveryKindKeepTheirText)
{
    auto cfg = newRecord<ActionCfg>(vyxDmObjTypeActionCfg, 3, "Entries");
    cfg->dwAction = 42;
    // Kind 1 stands between the others on purpose: a writer that stopped at a kind it did not know
    // would lose the entries behind it.
    const LONG kinds[] = {3, 25, 1, 21};
    for (int i = 0; i < 4; ++i) {
        cfg->aValues[i].lType = kinds[i];
        vyxutil_utlSafeStrcpy(cfg->aValues[i].u.one.achText, numbered("Entry ", i).c_str());
    }
    StoredForm form;
    auto back = storeAndRead(form, *cfg, 3);
    EXPECT_EQ(countTag(form.text(), 500), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back->aValues[i].lType, kinds[i]) << i;
        EXPECT_EQ(std::string(back->aValues[i].u.one.achText), numbered("Entry ", i)) << i;
    }
    EXPECT_EQ(back->aValues[4].lType, 0);
}

TEST(ActionCfgStoredForm, PropertyListsStopAtTheirSize)
{
    auto cfg = newRecord<ActionCfg>(vyxDmObjTypeActionCfg, 2, "Many");
    for (int i = 0; i < kFormHeaderFieldCount; ++i) {
        cfg->form.aHeaderFields[i].lType = 1;
        vyxutil_utlSafeStrcpy(cfg->form.aHeaderFields[i].achName, numbered("P", i).c_str());
    }
    StoredForm form;
    auto back = storeAndRead(form, *cfg, 2);
    // A full list has no free entry to mark its end, so the writer must stop by count. Tag 183
    // belongs to the body fields, and one appearing there would mean the writer ran past the
    // header list.
    EXPECT_EQ(countTag(form.text(), 163), kFormHeaderFieldCount);
    EXPECT_EQ(countTag(form.text(), 183), 0);

    // A 31st header field goes nowhere.
    auto more = readText<ActionCfg>(vyxDmObjTypeActionCfg, 2,
                                    form.text() + "163\x05\x06" "1\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07" "0\x07"
                                                  "Extra\x07\x07\x04");
    // The comparison covers the whole record, so the surplus entry may neither replace the last
    // header field nor spill into the members behind the list.
    EXPECT_EQ(firstDifference(back.get(), more.get(), sizeof(ActionCfg)), -1);
}

TEST(ActionCfgStoredForm, ValueEntriesAreCutToTheirFields)
{
    // The literals are split after each control byte because a hex escape takes in all hex digits
    // that follow: written in one piece, \x07 and b would become the single character \x7b.
    const std::string names = "\x06" "2\x07" "-3\x07"s + std::string(30, 'n') + "\x07" "b\x07\x07";
    const std::string text = "40\x05" "42\x04" "500\x05\x06" "1\x07" "7\x07"s + std::string(30, 't') +
                             "\x07\x04" "500\x05" +
                             names + "\x04";
    auto back = readText<ActionCfg>(vyxDmObjTypeActionCfg, 2, text);
    EXPECT_EQ(back->aValues[0].u.one.lValue, 7);
    // Thirty characters are cut to the 23 that fit before the NUL. The names of a kind 2 entry are
    // cut to 20.
    EXPECT_EQ(std::string(back->aValues[0].u.one.achText), std::string(23, 't'));
    EXPECT_EQ(back->aValues[1].u.two.lValue, -3);
    EXPECT_EQ(std::string(back->aValues[1].u.two.aachNames[0]), std::string(20, 'n'));
    // Cutting the first name must not shift the rest: the reader skips to the end of the element,
    // so b still lands in the second place.
    EXPECT_STREQ(back->aValues[1].u.two.aachNames[1], "b");
    EXPECT_STREQ(back->aValues[1].u.two.aachNames[2], "");

    // Where the editors and client commands find them: entry k at 48684 + 432 k.
    const auto* bytes = reinterpret_cast<const BYTE*>(back.get());
    LONG type, value;
    // For entry 1 the kind is at 48684 + 432 = 49116 and the value 424 bytes further, at 49540.
    // Readers going by these offsets break when the layout changes, even if the round trips still
    // pass.
    std::memcpy(&type, bytes + 48684 + 432, sizeof type);
    std::memcpy(&value, bytes + 48684 + 432 + 424, sizeof value);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(value, -3);
}

// ---- Search configuration ---------------------------------------------------------------------

std::unique_ptr<SearchCfg> filledSearchCfg(LONG libType, bool alt)
{
    auto cfg = newRecord<SearchCfg>(vyxDmObjTypeSearchCfg, libType, "Find invoices");
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    cfg->dwDisplayFlags = bitsPattern(0xFF, alt);
    fill(cfg->achTitle, "Title");
    fill(cfg->achSearchCaption, "Search");
    fill(cfg->achCancelCaption, "Cancel");
    fill(cfg->achSaveCaption, "Save");
    fill(cfg->achOpenCaption, "Open");
    fill(cfg->achClearCaption, "Clear");
    cfg->lWidth = 800;
    cfg->lHeight = -600;
    cfg->dwFormFlags = bitsPattern(0x3, alt);
    fill(cfg->achGroupBoxCaption, "Group", 32);
    const LONG types[] = {2, 4, 5, 6, 7, 8};
    for (int i = 0; i < 6; ++i)
        cfg->aFields[i] = property(types[i], 20 + i);
    cfg->lColumns = 4;
    // The library type decides which criteria are filled: folders for 1, item types for 3 and none
    // for 2.
    if (libType == 1) {
        cfg->dwLibraryFlags = bitsPattern(0x7, !alt);
        for (int i = 0; i < kSearchFolderCount; ++i) {
            FolderId& folder = cfg->library.aFolders[i];
            folder.lLibType = 1;
            if (i >= 7)
                continue;   // empty folder ids travel too
            // Repository folders are the odd ones with alt false and the even ones with alt true.
            // Their dwKind is then 1, 3, 1 or 0, 2, 0, 2, so the two runs together try all four
            // kinds.
            folder.dwFlags = (i % 2) != alt ? kFolderIdRepository : 0;
            fill(folder.achName, numbered("Folder", i));
            if (folder.dwFlags) {
                fill(folder.achRepositoryId, numbered("Repo", i));
                folder.dwKind = static_cast<DWORD>(i % 4);
            } else {
                fill(folder.achLocalId, numbered("L", i));
            }
        }
    } else if (libType == 3) {
        cfg->dwLibraryFlags = bitsPattern(0x1F, !alt);
        for (int i = 0; i < kSearchItemTypeCount; ++i)
            if (i % 3 != 2)
                fill(cfg->library.aachItemTypes[i], numbered("ItemType", i));
    }
    vyxutil_utlSafeStrcpy(cfg->achDescription, "All invoices\r\nof a year");
    return cfg;
}

TEST(SearchCfgStoredForm, RoundTripsEveryCarriedField)
{
    for (LONG libType : {1, 2, 3}) {
        for (bool alt : {false, true}) {
            auto cfg = filledSearchCfg(libType, alt);
            expectRoundTrip(*cfg, libType, numbered("library type ", libType).c_str());
        }
    }
}

TEST(SearchCfgStoredForm, LibraryCriteriaByLibraryType)
{
    struct Case {
        LONG libType;
        // The counts are those of the full lists, empty places included: ten folders although only
        // seven are filled, and twenty item types although six are empty.
        int folders, itemTypes;
    } cases[] = {{1, 10, 0}, {2, 0, 0}, {3, 0, 20}};
    for (const auto& c : cases) {
        auto cfg = filledSearchCfg(c.libType, false);
        StoredForm form;
        storeAndRead(form, *cfg, c.libType);
        EXPECT_EQ(countTag(form.text(), 202), c.folders) << c.libType;
        EXPECT_EQ(countTag(form.text(), 303), c.itemTypes) << c.libType;
        for (LONG tag : {200, 201, 203})
            EXPECT_EQ(countTag(form.text(), tag), c.libType == 1 ? 1 : 0) << c.libType << " tag " << tag;
        for (LONG tag : {300, 301, 302, 304, 305})
            EXPECT_EQ(countTag(form.text(), tag), c.libType == 3 ? 1 : 0) << c.libType << " tag " << tag;
    }
}

TEST(SearchCfgStoredForm, ItemTypesAreTwentyAtMost)
{
    auto cfg = filledSearchCfg(3, false);
    StoredForm form;
    auto back = storeAndRead(form, *cfg, 3);
    const auto fields = fieldsOf(form.text());
    // An empty item type is stored as a single blank. Leaving it out would move the later ones up
    // a place on reading.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "303= "), fields.end());
    auto more = readText<SearchCfg>(vyxDmObjTypeSearchCfg, 3, form.text() + "303\x05" "Extra\x04");
    // The list is already full, so a 21st item type must leave every byte of the record as it was.
    EXPECT_EQ(firstDifference(back.get(), more.get(), sizeof(SearchCfg)), -1);
    auto cut = readText<SearchCfg>(vyxDmObjTypeSearchCfg, 3, "303\x05"s + std::string(80, 'i') + "\x04");
    EXPECT_EQ(std::string(cut->library.aachItemTypes[0]), std::string(64, 'i'));
}

// The bytes 4 to 7 separate the parts of the stored text, so one inside a value would split it on
// reading. The writer must refuse the record with this very code, however deep the text lies.
TEST(ActionAndSearchStoredForms, RefuseControlBytes)
{
    auto action = filledActionCfg(2, 4, 0xFFF, false);
    // Body field 0 is of type 7, which carries this text; in a type that doesn't, the byte would
    // not be written and the refusal would not be tested.
    areaText(action->form.aBodyFields[0], kPropertyText149)[2] = '\x07';
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(action.get()), 2), kDataObjControlCharRefused);

    auto values = filledActionCfg(2, 10, 0x7FFFF, false);
    // With alt false entry 1 is of kind 2, so its names are written. The last of the 20 is chosen
    // to show that the check reaches the end of the list.
    values->aValues[1].u.two.aachNames[19][0] = '\x06';
    StoredForm valuesForm;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(valuesForm.data, asDmObj(values.get()), 2), kDataObjControlCharRefused);

    auto search = filledSearchCfg(1, false);
    search->library.aFolders[0].achName[0] = '\x04';
    StoredForm searchForm;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(searchForm.data, asDmObj(search.get()), 1), kDataObjControlCharRefused);
}

} // namespace
