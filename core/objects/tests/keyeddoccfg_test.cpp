// Stored forms of the class, state, notification and property-modification
// configurations.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace codectest;
using namespace std::string_literals;

// Taking the array by reference lets the compiler find the name length N and accepts only lists of
// exactly three. The index in each seed shows names that change places.
template <std::size_t N>
void fillNames(char (&names)[3][N], const std::string& seed)
{
    for (int i = 0; i < 3; ++i)
        fill(names[i], numbered(seed, i));
}

// ---- Class configuration ------------------------------------------------------------

std::unique_ptr<ClassCfg> filledClassCfg(LONG libType, LONG mapMode, bool alt)
{
    // Builds a class record with just the fields that its library type and map mode carry. The
    // flag alt turns the bit patterns round, so that over the two runs the flag words are tested
    // with opposite patterns.
    auto cfg = newRecord<ClassCfg>(vyxDmObjTypeClassCfg, libType, "Invoice");
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    cfg->dwOptions = bitsPattern(0x1, alt);
    for (int i = 0; i < kClassKeyPropertyCount; ++i) {
        // Neighbouring properties get opposite patterns, and alt swaps them.
        cfg->aKeyProperties[i].dwFlags = bitsPattern(0x3, (i % 2) != alt);
        fill(cfg->aKeyProperties[i].achName, numbered("Key", i));
    }
    fill(cfg->achText744, "T744");
    cfg->dwMajorRevision = bitsPattern(0x3FF, alt);
    fill(cfg->achText1008, "T1008");
    fill(cfg->achText1073, "T1073");
    fill(cfg->achText1330, "T1330");
    cfg->dwMinorRevision = bitsPattern(0x3FF, !alt);
    fill(cfg->achText1344, "T1344");
    // Types 1 and 3 each have fields of their own and type 2 has none. Filling those of another
    // type would leave values that storing drops.
    if (libType == 1) {
        cfg->lib.velcor.dwFlags = bitsPattern(0x1, !alt);
        FolderId& folder = cfg->lib.velcor.folder;
        folder.lLibType = 1;
        // Two forms of a folder: with the repository flag it has a repository id and a kind,
        // without it a local id. alt chooses between them, so both forms are stored for library
        // type 1.
        folder.dwFlags = alt ? 0 : kFolderIdRepository;
        fill(folder.achName, "Folder");
        if (alt) {
            fill(folder.achLocalId, "Local");
        } else {
            fill(folder.achRepositoryId, "Repository");
            folder.dwKind = 2;
        }
        fill(cfg->lib.velcor.achText1904, "T1904");
        fill(cfg->lib.velcor.achText2165, "T2165");
    } else if (libType == 3) {
        fill(cfg->lib.achHoldfast, "Holdfast");
    }
    cfg->dwLifeCycle = bitsPattern(0x3FFFF, alt);
    cfg->dwMode = bitsPattern(0xFFF, !alt);
    fill(cfg->achName2432, "N2432");
    fillNames(cfg->aachNames2497, "N2497-");
    fill(cfg->achText2692, "T2692");
    fill(cfg->achText2757, "T2757");
    cfg->lValue2824 = -2824;
    cfg->lValue2828 = 2828;
    fill(cfg->achText2832, "T2832");
    // Runs from -5000 in steps of 1000 and passes 0 at index 5, so both signs and zero occur.
    for (int i = 0; i < kClassValueCount; ++i)
        cfg->alValues[i] = i * 1000 - 5000;
    cfg->lValue2944 = -2944;
    cfg->lMapMode = mapMode;
    // The mode decides which part of map is filled, the table for 1 or the two texts for 2, and
    // has to match lMapMode set above.
    if (mapMode == 1) {
        for (int i = 0; i < kClassMapCount; ++i) {
            ClassMapEntry& row = cfg->map.aMap[i];
            fill(row.achText1, numbered("Map", i), 100);
            fill(row.achText2, numbered("Col", i), 100);
            // Must not be -1, the value that marks a row as unused. Row 3 holds 3, -3, 103 and
            // -103, four different values, so swapped columns show.
            row.lValue1 = i;
            row.lValue2 = -i;
            row.lValue3 = 100 + i;
            row.lValue4 = -100 - i;
        }
    } else if (mapMode == 2) {
        fill(cfg->map.texts.achText1, "First");
        fill(cfg->map.texts.achText2, "Second");
    }
    vyxutil_utlSafeStrcpy(cfg->achDescription, "An invoice.\r\nPaid or not.");
    fill(cfg->achText8529, "T8529");
    return cfg;
}

TEST(ClassCfgStoredForm, RoundTripsEveryCarriedField)
{
    for (LONG libType : {1, 2, 3}) {
        for (LONG mapMode : {1, 2}) {
            for (bool alt : {false, true}) {
                auto cfg = filledClassCfg(libType, mapMode, alt);
                // Kept in a variable so that the pointer passed below stays valid during the call.
                const std::string what = numbered("library type ", libType) + numbered(", map mode ", mapMode) +
                                         (alt ? ", other bits" : "");
                expectRoundTrip(*cfg, libType, what.c_str());
            }
        }
    }
}

TEST(ClassCfgStoredForm, LibraryFieldsOnlyForTheirLibraryType)
{
    // Filled for library type 1 but stored for type 2: the type given when storing decides what is
    // written, not the contents of the record.
    auto velcor = filledClassCfg(1, 2, false);
    StoredForm form;
    auto back = storeAndRead(form, *velcor, 2);
    for (LONG tag : {200, 201, 202, 203, 300})
        EXPECT_EQ(countTag(form.text(), tag), 0) << tag;
    // The result -1 means that no byte differs. All 1010 bytes are compared, not just the first,
    // so a stray value further in is found too.
    EXPECT_EQ(firstDifference(back->lib.achHoldfast, std::string(1010, '\0').data(), 1010), -1);

    // A text holding them for another library type changes nothing there.
    StoredForm velcorForm;
    // This form does hold the tags 200 to 203, and the reader for type 3 has to pass over them.
    storeAndRead(velcorForm, *velcor, 1);
    auto asHoldfast = readText<ClassCfg>(vyxDmObjTypeClassCfg, 3, velcorForm.text());
    EXPECT_EQ(firstDifference(asHoldfast->lib.achHoldfast, std::string(1010, '\0').data(), 1010), -1);
}

TEST(ClassCfgStoredForm, MapTableMarksUnusedRows)
{
    auto cfg = filledClassCfg(2, 1, false);
    // The texts and other values of these rows stay filled; -1 in lValue1 is enough to make a row
    // unused.
    for (int i = 3; i < kClassMapCount; ++i)
        cfg->map.aMap[i].lValue1 = -1;
    StoredForm form;
    auto back = storeAndRead(form, *cfg, 2);
    // The whole table goes into a single field, with the rows as entries inside it.
    EXPECT_EQ(countTag(form.text(), 222), 1);
    for (int i = 0; i < kClassMapCount; ++i)
        EXPECT_EQ(back->map.aMap[i].lValue1, i < 3 ? i : -1) << i;

    // Rows missing an element or holding an empty one do not count.
    const std::string text = "221\x05" "1\x04" "222\x05"
                             "\x06" "a\x07" "b\x07" "1\x07" "2\x07" "3\x07" "4\x07"
                             "\x06" "c\x07\x07" "1\x07" "2\x07" "3\x07" "4\x07"
                             "\x06" "d\x07" "e\x07" "5\x07" "6\x07" "7\x07"
                             "\x06" "f\x07" "g\x07" "8\x07" "9\x07" "10\x07" "11\x07\x04"s;
    auto read = readText<ClassCfg>(vyxDmObjTypeClassCfg, 2, text);
    // Of the four rows the second has an empty element and the third has five elements instead of
    // six. Both are dropped without leaving a gap, so "f" moves up to index 1.
    EXPECT_STREQ(read->map.aMap[0].achText1, "a");
    EXPECT_STREQ(read->map.aMap[1].achText1, "f");
    EXPECT_EQ(read->map.aMap[1].lValue4, 11);
    for (int i = 2; i < kClassMapCount; ++i)
        EXPECT_EQ(read->map.aMap[i].lValue1, -1) << i;
}

TEST(ClassCfgStoredForm, WritesFieldsInOrder)
{
    auto cfg = newRecord<ClassCfg>(vyxDmObjTypeClassCfg, 1, "Invoice");
    // One key property is named and the others stay empty; the expected list has tag 160 once, so
    // empty properties are not written.
    vyxutil_utlSafeStrcpy(cfg->aKeyProperties[0].achName, "Number");
    cfg->aKeyProperties[0].dwFlags = 2;
    cfg->lMapMode = 2;
    StoredForm form;
    storeAndRead(form, *cfg, 1);
    // The order as written, with 52 before 51 and, further down, 228 before 226. Tags 200 to 203
    // appear because the library type is 1, and 222 is absent because map mode 2 has no table.
    std::vector<LONG> expected = {1, 2, 9, 10, 11, 12, 13, 14, 20, 21, 30, 40, 41, 42, 43, 44, 50, 52, 51};
    for (LONG tag = 70; tag <= 84; ++tag)
        expected.push_back(tag);
    for (LONG tag : {90, 91, 100, 101, 102, 110, 111, 112, 140, 141, 142, 151, 160, 170, 171, 200, 201, 202, 203, 220,
                     221, 223, 224, 225, 228, 226})
        expected.push_back(tag);
    // The eleven values are written as one field each, even when they are 0.
    expected.insert(expected.end(), 11, 227);
    EXPECT_EQ(tagsOf(form.text()), expected);
    const auto fields = fieldsOf(form.text());
    // The flags value 2 is written as two elements, bit 0 as 0 and bit 1 as 1.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "160={Number|0|1|"), fields.end());
    EXPECT_EQ(fields.back(), "227={0|");
}

// ---- State configuration ------------------------------------------------------------------

std::unique_ptr<StateCfg> filledStateCfg(LONG libType, bool alt)
{
    auto cfg = newRecord<StateCfg>(vyxDmObjTypeStateCfg, libType, "Approved");
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    // dwLibFlags is shared by the three library types but differs in width: five bits for type 1,
    // seven for type 2, one for type 3. The values and texts in each case belong to that type
    // alone.
    switch (libType) {
    case 1:
        cfg->dwLibFlags = bitsPattern(0x1F, alt);
        cfg->lValue504 = -504;
        fill(cfg->achText508, "T508");
        break;
    case 2:
        cfg->dwLibFlags = bitsPattern(0x7F, alt);
        break;
    case 3:
        cfg->dwLibFlags = bitsPattern(0x1, alt);
        cfg->lValue64440 = 64440;
        fill(cfg->achText64444, "T64444");
        fill(cfg->achText64701, "T64701");
        cfg->lValue64960 = -64960;
        cfg->lValue64964 = 64964;
        cfg->lValue64968 = -64968;
        break;
    }
    fillNames(cfg->aachNames576, "N576-");
    fillNames(cfg->aachNames771, "N771-");
    cfg->dwFlags968 = bitsPattern(0x7, alt);
    for (std::size_t i = 0; i < kStepEntryCount; ++i) {
        fill(cfg->aSteps[i].achName, numbered("Step", i), 20);
        fill(cfg->aSteps[i].achText, numbered("Text", i), 20);
        // Even and odd steps get opposite patterns, which alt swaps; flags read into the
        // neighbouring step are therefore noticed.
        cfg->aSteps[i].dwFlags = bitsPattern(0x7FF, (i % 2) != alt);
    }
    cfg->dwFlags3692 = bitsPattern(0x1FFF, !alt);
    cfg->dwFlags3696 = bitsPattern(0x1FFFF, alt);
    fill(cfg->achText3700, "T3700");
    fill(cfg->achText3733, "T3733");
    fill(cfg->achText3766, "T3766");
    cfg->dwFlags3800 = bitsPattern(0x7, !alt);
    fill(cfg->achStateName, "Approved state");
    vyxutil_utlSafeStrcpy(cfg->achDescription, "Approved by\r\nthe board");
    for (std::size_t i = 0; i < kGroupEntryCount; ++i) {
        GroupEntry& group = cfg->aGroups[i];
        // Only group 3 gets type 2, the type that has steps. Indexes that would give 2 by
        // themselves get 5 instead: group 2 becomes 5, group 4 stays 4, group 18 becomes 5.
        const DWORD type = i == 3 ? 2 : i % 16 == 2 ? 5 : i % 16;
        // Bit 4 changes from group to group and with alt: group 3 has 0x12 in the first run and
        // 0x02 in the second.
        group.dwFlags = type | ((i % 2) != alt ? 0x10 : 0);
        fill(group.achId, numbered("G", i));
        fill(group.achText, numbered("Group", i), 40);
        if (type == 2) {
            for (std::size_t s = 0; s < kStepEntryCount; ++s) {
                fill(group.steps[s].achName, numbered("GS", s), 12);
                fill(group.steps[s].achText, numbered("GT", s), 12);
                // Uses the opposite comparison to the steps of the state itself, so a group's step
                // and the state's step with the same index have different flags.
                group.steps[s].dwFlags = bitsPattern(0x7FF, (s % 2) == alt);
            }
        }
    }
    fillNames(cfg->aachNames64048, "N64048-");
    fillNames(cfg->aachNames64243, "N64243-");
    return cfg;
}

TEST(StateCfgStoredForm, RoundTripsEveryCarriedField)
{
    for (LONG libType : {1, 2, 3}) {
        for (bool alt : {false, true}) {
            auto cfg = filledStateCfg(libType, alt);
            const std::string what = numbered("library type ", libType) + (alt ? ", other bits" : "");
            expectRoundTrip(*cfg, libType, what.c_str());
        }
    }
}

TEST(StateCfgStoredForm, AStateWithoutItsNameIsStoredUnderTheObjectName)
{
    auto cfg = newRecord<StateCfg>(vyxDmObjTypeStateCfg, 2, "Released");
    // achStateName is left empty on purpose; the name "Released" is in the record's header.
    StoredForm form;
    auto back = storeAndRead(form, *cfg, 2);   // also checks that the record stays as it was
    const auto fields = fieldsOf(form.text());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "31=Released"), fields.end());
    EXPECT_STREQ(back->achStateName, "Released");
}

TEST(StateCfgStoredForm, EntryNamesKeepTheirPlaces)
{
    const std::string text =
        "41\x05\x06" "a\x07\x04" "41\x05\x06\x07\x04" "41\x05\x06" "c\x07\x04" "41\x05\x06" "d\x07\x04"s;
    auto back = readText<StateCfg>(vyxDmObjTypeStateCfg, 2, text);
    EXPECT_STREQ(back->aachNames64048[0], "a");
    // An empty name keeps its place here, so "c" stays third. The rows of the class map table
    // behave the other way and close up.
    EXPECT_STREQ(back->aachNames64048[1], "");
    EXPECT_STREQ(back->aachNames64048[2], "c");
    EXPECT_STREQ(back->aachNames64243[0], "");   // a fourth name goes nowhere, not into the next list
}

// ---- Notification configuration -------------------------------------------------------------

std::unique_ptr<NotifyCfg> filledNotifyCfg(DWORD mode, bool alt)
{
    auto cfg = newRecord<NotifyCfg>(vyxDmObjTypeNotification, 2, "Notice");
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    // The mode starts at bit 2 above two flag bits; mode 7 gives 28 before those bits are added.
    cfg->dwFlags = mode << 2 | bitsPattern(0x3, alt);
    vyxutil_utlSafeStrcpy(cfg->achDescription, "Tells\r\nthe owner");
    fillNames(cfg->aachNames761, "N761-");
    fillNames(cfg->aachNames956, "N956-");
    cfg->dwFlags1152 = bitsPattern(0xF, !alt);
    cfg->dwFlags1156 = bitsPattern(0x7FF, alt);
    for (int i = 0; i < 5; ++i)
        cfg->alValues[i] = -1 - i * 1000;
    // Modes 2 and 7 have no message part, so filling it for them would make the round trip fail.
    if (mode == 0 || mode == 1 || mode == 3) {
        cfg->dwMessageFlags = bitsPattern(0x3FF, !alt);
        vyxutil_utlSafeStrcpy(cfg->achSubject, "Subject\r\nline two");
        std::string message(500, 'm');
        // Replaces two characters by two, so the message keeps its 500 characters and has a line
        // break well inside it.
        message.replace(100, 2, "\r\n");
        vyxutil_utlSafeStrcpy(cfg->achMessage, message.c_str());
        fill(cfg->achText3756, "T3756");
        for (int i = 0; i < kNotifyRecipientCount; ++i) {
            fill(cfg->aRecipients[i].achName, numbered("Recipient", i), 40);
            cfg->aRecipients[i].dwFlags = bitsPattern(0xFF, (i % 2) != alt);
        }
    }
    return cfg;
}

TEST(NotifyCfgStoredForm, RoundTripsEveryCarriedField)
{
    // Three modes with a message and two without one, so both branches of the filler are run.
    for (DWORD mode : {0u, 1u, 2u, 3u, 7u}) {
        for (bool alt : {false, true}) {
            auto cfg = filledNotifyCfg(mode, alt);
            expectRoundTrip(*cfg, 2, numbered("mode ", mode).c_str());
        }
    }
}

TEST(NotifyCfgStoredForm, MessageFieldsOnlyInModesThatSendOne)
{
    auto sending = filledNotifyCfg(1, false);
    StoredForm form;
    storeAndRead(form, *sending, 2);
    EXPECT_EQ(countTag(form.text(), 80), kNotifyRecipientCount);

    auto quiet = filledNotifyCfg(1, false);
    // Sets mode 2 but leaves the message fields filled: the tags are missing because of the mode,
    // not because there was nothing to write.
    quiet->dwFlags = 2u << 2;
    StoredForm quietForm;
    storeAndRead(quietForm, *quiet, 2);
    for (LONG tag : {60, 61, 62, 63, 64, 65, 70, 80})
        EXPECT_EQ(countTag(quietForm.text(), tag), 0) << tag;

    // Reading applies them only while the mode read so far sends a message.
    for (const char* mode : {"0", "1", "2", "3", "5"}) {
        // True for 0, 1 and 3. The mode stands first in the text because it applies to the fields
        // read after it.
        const bool applied = std::string("013").find(mode) != std::string::npos;
        const std::string text = "40\x05"s + mode + "\x04" "63\x05" "Late\x04" "80\x05\x06" "X\x07" "1\x07" "2\x07\x04";
        auto back = readText<NotifyCfg>(vyxDmObjTypeNotification, 2, text);
        EXPECT_STREQ(back->achSubject, applied ? "Late" : "") << mode;
        EXPECT_STREQ(back->aRecipients[0].achName, applied ? "X" : "") << mode;
    }
}

TEST(NotifyCfgStoredForm, RecipientsStopAtTheirFirstMissingElement)
{
    const std::string text =
        "80\x05\x06" "Ann\x07" "3\x07" "4\x07\x04" "80\x05\x06" "Bob\x07" "5\x04" "80\x05\x06" "Cy\x07\x04"s;
    auto back = readText<NotifyCfg>(vyxDmObjTypeNotification, 2, text);
    EXPECT_STREQ(back->aRecipients[0].achName, "Ann");
    // The two numbers share the flags word, the second shifted up by four bits: 3 | 4 << 4 = 0x43.
    EXPECT_EQ(back->aRecipients[0].dwFlags, 0x43u);
    EXPECT_STREQ(back->aRecipients[1].achName, "Bob");
    // The 5 is cut short, ended by the field and not by its own closing byte, so it is not
    // applied, while the name before it is kept.
    EXPECT_EQ(back->aRecipients[1].dwFlags, 0u);
    EXPECT_STREQ(back->aRecipients[2].achName, "Cy");
}

// ---- Property-modification configuration ------------------------------------------------------

std::unique_ptr<PropModCfg> filledPropModCfg(LONG kind, DWORD mode, bool alt)
{
    auto cfg = newRecord<PropModCfg>(kind, 3, "Stamp");
    fillHeaderBlock(*cfg);
    fillCommonBlock(*cfg);
    cfg->dwFlags = mode << 2 | bitsPattern(0x3, alt);
    vyxutil_utlSafeStrcpy(cfg->achDescription, "Stamps\r\nthe date");
    fill(cfg->achText761, "T761");
    fill(cfg->achText1018, "T1018");
    cfg->lValue1276 = -1276;
    if (mode <= 1) {
        // alt moves the types along by one place: the entries get 0, 1, 2, 1, 2 in one run and 1,
        // 2, 1, 2, 0 in the other, so each entry is stored with two different types.
        const DWORD types[kPropModEntryCount] = {0, 1, 2, 1, 2};
        for (int i = 0; i < kPropModEntryCount; ++i) {
            PropModEntry& e = cfg->aEntries[i];
            const DWORD type = types[(i + alt) % kPropModEntryCount];
            fill(e.achName, numbered("Prop", i));
            // Bits 4 to 7 are used by type 1 alone. Entry 1 in the first run gets 1 | 0x50 = 0x51,
            // which the test of the entries below sees written as 1 and, at the end, 5.
            e.dwFlags = type | (type == 1 ? bitsPattern(0xF0, (i % 2) != alt) : 0);
            e.lValue556 = 556 + i;
            e.lValue560 = -560 - i;
            // Types 0 and 2 have a value text, and type 2 adds a second text and two numbers. The
            // rest stays empty, since an entry's stored form depends on its type.
            if (type != 1)
                fill(e.achText33, numbered("Value", i), 200);
            if (type == 2) {
                fill(e.achText290, numbered("Format", i));
                e.lValue564 = 564 * i;
                e.lValue568 = -568 * i;
            }
        }
    }
    return cfg;
}

TEST(PropModCfgStoredForm, RoundTripsEveryCarriedField)
{
    // The three kinds use the same record and have to be stored alike.
    for (LONG kind : {12, 54, 55}) {
        for (DWORD mode : {0u, 1u, 2u}) {
            for (bool alt : {false, true}) {
                auto cfg = filledPropModCfg(kind, mode, alt);
                expectRoundTrip(*cfg, 3, (numbered("kind ", kind) + numbered(", mode ", mode)).c_str());
            }
        }
    }
}

TEST(PropModCfgStoredForm, EntriesOnlyInModesZeroAndOneAndAtMostFive)
{
    auto cfg = filledPropModCfg(12, 1, false);
    StoredForm form;
    storeAndRead(form, *cfg, 3);
    EXPECT_EQ(countTag(form.text(), 60), kPropModEntryCount);
    const auto fields = fieldsOf(form.text());
    // The name is "Prop1" followed by the alphabet, which starts again after z to make 32
    // characters. Then come the type 1, 556 + 1, -560 - 1 and the four upper flag bits as 5.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "60={Prop1abcdefghijklmnopqrstuvwxyza|1|557|-561|5|"),
              fields.end());

    auto moded = filledPropModCfg(12, 2, false);
    // Gives the record an entry that could be written, so that its absence shows the effect of
    // mode 2.
    moded->aEntries[0] = cfg->aEntries[0];
    StoredForm modedForm;
    storeAndRead(modedForm, *moded, 3);
    EXPECT_EQ(countTag(modedForm.text(), 60), 0);

    // A sixth entry leaves the record as the first five made it.
    auto five = readText<PropModCfg>(12, 3, form.text());
    // The same text with one more entry behind it. Comparing the whole records also shows whether
    // the extra entry was written over a neighbouring field.
    auto six = readText<PropModCfg>(12, 3, form.text() + "60\x05\x06" "Sixth\x07" "0\x07" "1\x07" "2\x07" "x\x07\x04");
    EXPECT_EQ(firstDifference(five.get(), six.get(), sizeof(PropModCfg)), -1);

    // Another entry type is written as an empty value.
    cfg->aEntries[1].dwFlags = 7;
    StoredForm other;
    storeAndRead(other, *cfg, 3);
    const auto otherFields = fieldsOf(other.text());
    // The entry still gets its field, holding the single blank that stands for an empty value.
    EXPECT_NE(std::find(otherFields.begin(), otherFields.end(), "60= "), otherFields.end());
}

// ---- Refusals ---------------------------------------------------------------------------------------

TEST(DocCfgStoredForms, RefuseControlBytesInEveryKindOfText)
{
    // Each case builds its own record and stores it with the library type for which the damaged
    // text is written; otherwise the text would be left out and nothing refused.
    struct Case {
        const char* what;
        std::function<HRESULT(DataObj*)> store;
    } cases[] = {
        {"class key property", [](DataObj* d) {
             auto cfg = filledClassCfg(1, 1, false);
             // Replaces a character inside the filled name, so the byte lies before the end of the
             // text and is seen when it is stored.
             cfg->aKeyProperties[2].achName[3] = '\x07';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 1);
         }},
        {"class folder name", [](DataObj* d) {
             // The folder is stored for library type 1 only, so both the filler and the call use
             // 1.
             auto cfg = filledClassCfg(1, 1, false);
             cfg->lib.velcor.folder.achName[0] = '\x06';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 1);
         }},
        {"class map text", [](DataObj* d) {
             // Needs map mode 1, the mode in which the table is written.
             auto cfg = filledClassCfg(2, 1, false);
             cfg->map.aMap[4].achText2[1] = '\x05';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 2);
         }},
        {"state step", [](DataObj* d) {
             auto cfg = filledStateCfg(2, false);
             cfg->aSteps[5].achText[0] = '\x04';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 2);
         }},
        {"state name list", [](DataObj* d) {
             auto cfg = filledStateCfg(2, false);
             cfg->aachNames576[1][2] = '\x07';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 2);
         }},
        {"notification message", [](DataObj* d) {
             auto cfg = filledNotifyCfg(0, false);
             cfg->achMessage[7] = '\x06';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 2);
         }},
        {"notification recipient", [](DataObj* d) {
             auto cfg = filledNotifyCfg(0, false);
             // Mode 0 has a message part, so the recipients are stored; index 24 checks an entry
             // far down the list.
             cfg->aRecipients[24].achName[1] = '\x07';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 2);
         }},
        {"modification entry", [](DataObj* d) {
             auto cfg = filledPropModCfg(12, 0, false);
             // With alt off entry 2 has type 2, the one type that carries achText290.
             cfg->aEntries[2].achText290[0] = '\x06';
             return vyxdataobj_DataObjFromDmObj(d, asDmObj(cfg.get()), 3);
         }},
    };
    for (const auto& c : cases) {
        StoredForm form;
        EXPECT_EQ(c.store(form.data), kDataObjControlCharRefused) << c.what;
    }
}

} // namespace
