// Entry forms of keyed-text lists, built into this program: exact texts,
// round trips with distinctive values, and damaged entries.

#include "core/objects/keyed/entryforms.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

template <std::size_t N>
void fill(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, text.c_str());
}

// A text of n characters that differs by seed.
std::string distinct(std::size_t n, char seed) { return std::string(n, seed); }

// Compares padding and the bytes after each text's terminator too, so both records must start
// cleared, and a reader that leaves stray bytes behind fails even when the texts match.
template <class T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(EntryReader, EntriesAndElements)
{
    // The literal is split where a hex escape meets a letter such as a or b, which would otherwise
    // be taken as further hex digits. It holds an empty entry, then a and b, then c and an
    // unfinished d.
    const std::string value = "\x06\x06" "a\x07" "b\x07" "\x06" "c\x07" "d";
    EntryReader reader(value);
    std::string_view element;
    // One call passes both leading 0x06 bytes: the empty entry between them is not reported, so
    // the first element read is a.
    ASSERT_TRUE(reader.nextEntry());
    ASSERT_TRUE(reader.element(&element));
    EXPECT_EQ(element, "a");
    ASSERT_TRUE(reader.element(&element));
    EXPECT_EQ(element, "b");
    EXPECT_FALSE(reader.element(&element)) << "the entry ends at the next 0x06";
    ASSERT_TRUE(reader.nextEntry());
    ASSERT_TRUE(reader.element(&element));
    EXPECT_EQ(element, "c");
    EXPECT_FALSE(reader.element(&element)) << "an element without 0x07 ends the entry";
    EXPECT_FALSE(reader.nextEntry());

    EXPECT_FALSE(EntryReader("\x06\x06").nextEntry());
    EXPECT_FALSE(EntryReader("").nextEntry());
}

TEST(EntryWriter, ControlBytesInElementsAreRefused)
{
    std::vector<char> text(100, '\0');
    KeyedTextWriter out(text.data(), text.size());
    EntryWriter good;
    good.start().text("a").number(-1).bits(0x30u, 4, 2);
    dataObjEntryAppend(out, 5, good);
    EntryWriter bad;
    bad.start().text("a\x07" "b");
    EXPECT_EQ(bad.result(), kDataObjControlCharRefused);
    // The refusal passes from the entry writer to the field writer. Field 6 leaves no trace in the
    // buffer, so the text checked below is still field 5 alone.
    dataObjEntryAppend(out, 6, bad);
    EXPECT_EQ(out.result(), kDataObjControlCharRefused);
    EXPECT_EQ(std::string(text.data()), "5\x05\x06" "a\x07-1\x07" "3\x07\x04");
}

TEST(EntryForms, NameLists)
{
    EntryName names[4] = {"Alpha", "Beta", "", "Delta"};
    std::vector<char> text(200, '\0');
    KeyedTextWriter out(text.data(), text.size());
    dataObjNameListAppend(out, 60, names, 4);
    // Delta is missing because the list ends at its first empty name. The names before it become
    // separate fields under the same tag.
    EXPECT_EQ(std::string(text.data()), "60\x05" "Alpha\x04" "60\x05" "Beta\x04");

    EntryName back[2] = {"", ""};
    EXPECT_TRUE(dataObjNameListRead(back, 2, 0, "\x06" "Al\x07pha"));
    EXPECT_STREQ(back[0], "Alpha");
    // Index -1 asks for the first free slot, here 1 since Alpha holds 0. The 100 characters are
    // cut to the 64 that the field can hold. With both slots taken, the next call has nowhere to
    // put its name.
    EXPECT_TRUE(dataObjNameListRead(back, 2, -1, std::string(100, 'n')));
    EXPECT_EQ(std::string(back[1]), std::string(64, 'n'));
    EXPECT_FALSE(dataObjNameListRead(back, 2, -1, "Full")) << "no free slot";
    EXPECT_FALSE(dataObjNameListRead(back, 2, 2, "Past")) << "index past the array";
}

TEST(EntryForms, FolderIdEntries)
{
    FolderId repository{};
    fill(repository.achName, "Projects");
    repository.dwFlags = kFolderIdRepository;
    fill(repository.achRepositoryId, "F-0042");
    repository.dwKind = 2;
    FolderId local{};
    fill(local.achName, "Desk");
    fill(local.achLocalId, "L0000007");

    struct Case {
        const FolderId& folder;
        LONG libType;
        std::string text;
    } cases[] = {
        {repository, 1, "\x06Projects\x07" "1\x07" "F-0042\x07" "2\x07"},
        {repository, 2, "\x06Projects\x07" "1\x07" "F-0042\x07"},
        {local, 1, "\x06" "Desk\x07" "0\x07" "L0000007\x07"},
    };
    // The flag written as 1 or 0 decides which ID follows, and in these cases the kind comes last
    // only for the repository folder with library type 1. With type 2 the kind is not written, so
    // it reads back as 0.
    for (const auto& c : cases) {
        EntryWriter entry;
        dataObjFolderIdEntryWrite(entry, c.folder, c.libType);
        EXPECT_EQ(entry.value(), c.text);
        FolderId back{};
        EXPECT_TRUE(dataObjFolderIdEntryRead(back, entry.value(), c.libType));
        EXPECT_STREQ(back.achName, c.folder.achName);
        EXPECT_EQ(back.dwFlags, c.folder.dwFlags);
        EXPECT_STREQ(back.achLocalId, c.folder.achLocalId);
        EXPECT_STREQ(back.achRepositoryId, c.folder.achRepositoryId);
        EXPECT_EQ(back.dwKind, c.libType == 1 ? c.folder.dwKind : 0u);
    }
    FolderId back{};
    EXPECT_FALSE(dataObjFolderIdEntryRead(back, "\x06Projects\x07" "1\x07" "F-0042", 1));
}

StepEntry step(char seed, DWORD flags)
{
    StepEntry s{};
    fill(s.achName, distinct(64, seed));
    fill(s.achText, distinct(66, static_cast<char>(seed + 1)));
    s.dwFlags = flags;
    return s;
}

TEST(EntryForms, StepsAndGroups)
{
    // Three numbers share one word: 21 from bit 6, 5 in bits 3 to 5 and 3 in bits 0 to 2. The
    // entry carries them as separate elements in that order.
    StepEntry one = step('s', (21u << 6) | (5u << 3) | 3u);
    EntryWriter single;
    dataObjStepEntriesWrite(single, &one, 1);
    EXPECT_EQ(single.value(), "\x06" + distinct(64, 's') + "\x07" "21\x07" "5\x07" "3\x07" + distinct(66, 't') + "\x07");

    std::vector<GroupEntry> groups(kGroupEntryCount);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        GroupEntry& group = groups[g];
        // The low four bits alternate between 1 and 2, and bit 4 is clear where g divides by
        // three: group 1 gets 0x12, group 3 gets 2. Steps are filled only where the low bits are
        // 2; the other groups keep theirs zero, which the byte comparison also checks.
        group.dwFlags = (g % 2 ? 2u : 1u) | (g % 3 ? 0x10u : 0u);
        fill(group.achId, "G" + std::to_string(g));
        fill(group.achText, distinct(255, static_cast<char>('a' + g)));
        if ((group.dwFlags & 0xF) == 2)
            for (std::size_t s = 0; s < kStepEntryCount; ++s)
                group.steps[s] = step(static_cast<char>('A' + s), static_cast<DWORD>((s << 6) | (s % 8)));
    }
    EntryWriter entry;
    dataObjGroupEntriesWrite(entry, groups.data(), groups.size());
    std::vector<GroupEntry> back(kGroupEntryCount);
    dataObjGroupEntriesRead(back.data(), back.size(), entry.value());
    for (std::size_t g = 0; g < groups.size(); ++g)
        EXPECT_TRUE(sameBytes(back[g], groups[g])) << g;

    // A step text that is missing is not needed; a missing number is.
    StepEntry steps[2] = {};
    // A has its three numbers and is kept without a text, giving 64 + 16 + 3 = 83. B has one
    // number, so its slot stays empty instead of half filled.
    dataObjStepEntriesRead(steps, 2, "\x06" "A\x07" "1\x07" "2\x07" "3\x07" "\x06" "B\x07" "1\x07");
    EXPECT_STREQ(steps[0].achName, "A");
    EXPECT_EQ(steps[0].dwFlags, (1u << 6) | (2u << 3) | 3u);
    EXPECT_STREQ(steps[1].achName, "");
}

// Fills different fields for different types, so that the round trip covers the values of each
// type. Name, text and the texts placed by offset use three successive letters, which exposes a
// text read into the wrong one of these groups.
PropertyEntry property(LONG type, char seed)
{
    PropertyEntry p{};
    p.lType = type;
    p.lNumber = -7 * type;
    p.lNumber2 = 1000 + type;
    p.dwFlags = 0x7Fu;
    fill(p.achName, distinct(32, seed));
    fill(p.achText, distinct(66, static_cast<char>(seed + 1)));
    // The values that depend on the type are reached by byte offset. Numbers go through memcpy,
    // which needs no alignment, and each text is filled one byte short so that the zero after it
    // stays.
    char* area = reinterpret_cast<char*>(&p);
    auto text = [&](std::size_t offset, std::size_t size) { std::memset(area + offset, seed + 2, size - 1); };
    // Types 2, 5 and 8 take two numbers and a short text. Types 6, 7 and 10 take longer texts: one
    // for 10, three for 6, and six with a third number for 7. Types 1, 3, 4 and 9 get the common
    // fields alone.
    if (type == 2 || type == 5 || type == 8) {
        const LONG v = -123456, v2 = 654321;
        std::memcpy(area + kPropertyValue, &v, 4);
        std::memcpy(area + kPropertyValue2, &v2, 4);
        text(kPropertyValueText, 25);
    } else if (type == 6 || type == 7 || type == 10) {
        text(kPropertyText116, 33);
        if (type != 10) {
            text(kPropertyText149, 65);
            text(kPropertyText214, 33);
        }
        if (type == 7) {
            text(kPropertyText247, 65);
            text(kPropertyText312, 33);
            text(kPropertyText345, 65);
            p.lNumber3 = 77;
        }
    }
    return p;
}

TEST(EntryForms, PropertyEntriesOfEveryType)
{
    for (LONG type = 1; type <= 10; ++type) {
        const PropertyEntry p = property(type, static_cast<char>('a' + type));
        EntryWriter entry;
        dataObjPropertyEntryWrite(entry, p);
        PropertyEntry back{};
        dataObjPropertyEntryRead(back, entry.value());
        EXPECT_TRUE(sameBytes(back, p)) << "type " << type;
    }

    PropertyEntry p{};
    p.lType = 2;
    p.lNumber = 1;
    // 0x41 with 9 from bit 2 makes 0x65. The entry splits it into bit 0 (1), bit 1 (0), the four
    // bits from 2 (9) and bit 6 (1). The two 0x07 bytes after Size enclose the empty text, which
    // keeps the later elements in their places.
    p.dwFlags = 0x41u | (9u << 2);
    fill(p.achName, "Size");
    const LONG value = 5, value2 = 6;
    std::memcpy(reinterpret_cast<char*>(&p) + kPropertyValue, &value, 4);
    std::memcpy(reinterpret_cast<char*>(&p) + kPropertyValue2, &value2, 4);
    std::memcpy(reinterpret_cast<char*>(&p) + kPropertyValueText, "KB", 3);
    EntryWriter entry;
    dataObjPropertyEntryWrite(entry, p);
    EXPECT_EQ(entry.value(), "\x06" "2\x07" "1\x07" "0\x07" "1\x07" "0\x07" "9\x07" "1\x07Size\x07\x07" "5\x07KB\x07"
                             "6\x07");

    // The list stops at the first entry without a name unless it is of type 9.
    PropertyEntry list[4] = {property(1, 'a'), property(9, 'b'), property(11, 'c'), property(3, 'd')};
    // The nameless type 9 entry does not stop the list, the named type 11 entry becomes an empty
    // field, and the nameless type 3 entry ends it: three fields from four entries.
    list[1].achName[0] = '\0';
    list[3].achName[0] = '\0';
    std::vector<char> text(2000, '\0');
    KeyedTextWriter out(text.data(), text.size());
    dataObjPropertyEntriesAppend(out, 163, list, 4);
    std::vector<std::string> fields;
    dataObjForEachField(text.data(), [&](LONG, std::string_view v) { fields.emplace_back(v); });
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2], "") << "a type outside 1 to 10 is an empty value";
}

TEST(EntryForms, SubTagRecordsRoundTrip)
{
    AppIntSettingsA a{};
    a.dwFlags = 0x01A5A5A5u;
    a.dwFlags2 = 3;
    fill(a.achText1, distinct(64, '1'));
    fill(a.achText2, distinct(256, '2'));
    fill(a.achText3, distinct(256, '3'));
    fill(a.achText4, distinct(64, '4'));
    EntryWriter wa;
    dataObjSubTagsWriteA(wa, a);
    AppIntSettingsA backA;
    std::memset(&backA, 0xEE, sizeof backA);   // the reader clears the record first
    dataObjSubTagsReadA(backA, wa.value());
    EXPECT_TRUE(sameBytes(backA, a));

    // Starts from the values of A and clears the fields that B does not carry. Left set, they
    // would be lost in the round trip and the byte comparison would fail.
    AppIntSettingsB b = a;
    b.dwFlags2 = 0;
    std::memset(b.achText1, 0, sizeof b.achText1);   // no sub-tags of B
    std::memset(b.achText2, 0, sizeof b.achText2);
    EntryWriter wb;
    dataObjSubTagsWriteB(wb, b);
    EXPECT_EQ(wb.value().rfind("623\x06", 0), 0u);
    EXPECT_EQ(wb.value().find("636\x06"), std::string::npos);
    AppIntSettingsB backB{};
    dataObjSubTagsReadB(backB, wb.value());
    EXPECT_TRUE(sameBytes(backB, b));

    AppIntSettingsC c{};
    c.dwFlags = 9;
    fill(c.achName, "Word");
    EntryWriter wc;
    dataObjSubTagsWriteC(wc, c);
    EXPECT_EQ(wc.value(), "922\x06" "9\x07" "923\x06Word\x07");
    AppIntSettingsC backC{};
    // The tags come in reverse order, mixed with an unknown tag 999 and a piece without 0x06, both
    // of which are passed over. The last value has no closing 0x07 and still counts, unlike the
    // unfinished element in the EntryReader test.
    dataObjSubTagsReadC(backC, "999\x06x\x07" "923\x06Word\x07" "garbage\x07" "922\x06" "9");
    EXPECT_TRUE(sameBytes(backC, c));

    AppIntSettingsD d{};
    fill(d.achText1, distinct(256, 'a'));
    fill(d.achText2, distinct(256, 'b'));
    fill(d.achText3, distinct(256, 'c'));
    fill(d.achText4, distinct(511, 'd'));
    fill(d.achText5, distinct(256, 'e'));
    fill(d.achText6, distinct(256, 'f'));
    d.dwFlags1 = 2;
    d.dwFlags2 = 0xF9B6u;
    d.lValue1 = -1;
    d.lValue2 = 2;
    d.lValue3 = 0x7FFFFFFF;
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit a
    // signed 32-bit type before the minus is applied. With the largest value above, it checks both
    // ends of the range.
    d.lValue4 = -2147483647 - 1;
    d.dwFlags3 = 0xE4u;
    d.dwFlags4 = 0xBu;
    EntryWriter wd;
    dataObjSubTagsWriteD(wd, d);
    EXPECT_LT(wd.value().find("946\x06"), wd.value().find("945\x06"));
    AppIntSettingsD backD{};
    dataObjSubTagsReadD(backD, wd.value());
    EXPECT_TRUE(sameBytes(backD, d));
}

TEST(EntryForms, ApplicationLinks)
{
    AppLinkEntry link{4, 1, 2, 3, "Word", "Doc", {}};
    EntryWriter entry;
    ASSERT_TRUE(dataObjAppLinkEntryWrite(entry, link));
    EXPECT_EQ(entry.value(), "\x06Word\x07" "Doc\x07" "4\x07" "1\x07" "2\x07" "3\x07");
    AppLinkEntry back{};
    dataObjAppLinkEntryRead(back, entry.value());
    EXPECT_TRUE(sameBytes(back, link));

    AppLinkEntry otherBack{};
    dataObjAppLinkEntryRead(otherBack, "\x06Word\x07" "Doc\x07" "2\x07" "1\x07" "2\x07" "9\x07");
    EXPECT_EQ(otherBack.lValue3, 0) << "only link types 4 to 7 carry the sixth number";

    // The mail client's entries carry it whatever their first word.
    AppLinkEntry mail{0, 3, 1, 8, "Mail", "Library", {}};
    EntryWriter withContext;
    ASSERT_TRUE(dataObjAppLinkEntryWrite(withContext, mail, true));
    EXPECT_EQ(withContext.value(), "\x06Mail\x07" "Library\x07" "0\x07" "3\x07" "1\x07" "8\x07");
    AppLinkEntry mailBack{};
    // Writing and reading must agree on the flag: without it the first number, 0, is outside 4 to
    // 7 and the 8 would not be read back.
    dataObjAppLinkEntryRead(mailBack, withContext.value(), true);
    EXPECT_TRUE(sameBytes(mailBack, mail));

    AppLinkEntry empty{4, 1, 2, 3, "", "Doc", {}};
    EntryWriter none;
    EXPECT_FALSE(dataObjAppLinkEntryWrite(none, empty));
    EXPECT_TRUE(none.empty());
}

TEST(EntryForms, ProfileUpdateEntriesByType)
{
    ProfileUpdateEntry u{};
    u.dwFlags = 0x2Du;                  // 5 and 5
    u.dwFlags2 = (3u << 6) | (6u << 3) | 1u;
    fill(u.achText1, "Prop");
    fill(u.achText2, "Value");
    fill(u.achText3, "Third");
    struct Case {
        LONG type;
        std::string text;
        DWORD flags2Kept;
    } cases[] = {
        {2, "\x06" "5\x07" "5\x07Prop\x07Value\x07Third\x07" "1\x07", 1u},
        {4, "\x06" "5\x07" "5\x07" "1\x07" "6\x07" "3\x07Prop\x07Value\x07Third\x07", u.dwFlags2},
        {6, "\x06" "5\x07" "5\x07" "1\x07" "6\x07Prop\x07Value\x07Third\x07", (6u << 3) | 1u},
        {11, "\x06" "5\x07" "5\x07Prop\x07Value\x07", 0u},
    };
    // The types differ in where the parts of dwFlags2, 241 in all, stand and how many are kept.
    // Type 4 keeps all of it, type 6 loses 3 << 6 and keeps 49, type 2 keeps the 1 and puts it
    // after the texts, and type 11 drops the word and the third text.
    for (const auto& c : cases) {
        EntryWriter entry;
        ASSERT_TRUE(dataObjProfileUpdateEntryWrite(entry, u, c.type)) << c.type;
        EXPECT_EQ(entry.value(), c.text) << c.type;
        ProfileUpdateEntry back{};
        ASSERT_TRUE(dataObjProfileUpdateEntryRead(back, entry.value(), c.type)) << c.type;
        EXPECT_EQ(back.dwFlags, u.dwFlags) << c.type;
        EXPECT_EQ(back.dwFlags2, c.flags2Kept) << c.type;
        EXPECT_STREQ(back.achText2, "Value") << c.type;
    }
    EntryWriter none;
    EXPECT_FALSE(dataObjProfileUpdateEntryWrite(none, u, 8));
    ProfileUpdateEntry back{};
    EXPECT_TRUE(dataObjProfileUpdateEntryRead(back, "\x06" "1\x07" "2\x07" "A\x07" "B\x07" "C\x07", 3))
        << "the last bit of types 2 and 3 is optional";
    EXPECT_FALSE(dataObjProfileUpdateEntryRead(back, "\x06" "1\x07" "2\x07" "A\x07", 5));
    EXPECT_STREQ(back.achText1, "A") << "a rejected entry leaves the record as it was";
}

TEST(EntryForms, ClientEntries)
{
    ClientNameEntry name{42, "Viewer", {}};
    EntryWriter n;
    ASSERT_TRUE(dataObjClientNameEntryWrite(n, name));
    EXPECT_EQ(n.value(), "\x06Viewer\x07" "42\x07");
    ClientNameEntry nameBack{};
    dataObjClientNameEntryRead(nameBack, n.value());
    EXPECT_TRUE(sameBytes(nameBack, name));

    ClientToolEntry tool{};
    fill(tool.achName, distinct(20, 't'));
    fill(tool.achText1, distinct(260, 'u'));
    fill(tool.achText2, distinct(260, 'v'));
    tool.dwFlags = 1u | (5u << 1) | (31u << 4);
    EntryWriter t;
    dataObjClientToolEntryWrite(t, tool);
    ClientToolEntry toolBack{};
    dataObjClientToolEntryRead(toolBack, t.value());
    EXPECT_TRUE(sameBytes(toolBack, tool));

    ClientToolEntry tools[3] = {tool, {}, {}};
    // A slot counts as taken when its flag word is set, even with empty texts. Slot 0 is full and
    // slot 1 has the flag, so -1 finds slot 2.
    tools[1].dwFlags = 1;
    EXPECT_EQ(dataObjEntrySlot(tools, 3, -1, dataObjClientToolIsFree), &tools[2]);
}

TEST(EntryForms, WorkflowStatesAndRoutes)
{
    utlVyxList states{};
    WorkflowState state{};
    fill(state.achName, "Draft");
    state.lColor = 0xFF00;
    state.lX = -10;
    state.lY = 20;
    state.lZ = 3;
    EntryWriter s;
    dataObjWorkflowStateWrite(s, state);
    EXPECT_EQ(s.value(), "\x06" "Draft\x07" "65280\x07-10\x07" "20\x07" "3\x07");
    ASSERT_EQ(dataObjWorkflowStateRead(&states, s.value()), S_OK);
    // Three of the five elements are present. The call still returns S_OK, so the list's count is
    // the only sign that nothing was added.
    ASSERT_EQ(dataObjWorkflowStateRead(&states, "\x06" "Half\x07" "1\x07" "2\x07"), S_OK);
    ASSERT_EQ(states.dwNumInList, 1u) << "an incomplete state is not added";
    EXPECT_TRUE(sameBytes(*static_cast<WorkflowState*>(vyxutil_utlVyxListItem(&states, 0, 88)), state));
    vyxutil_utlVyxListFree(&states, nullptr, sizeof(WorkflowState));

    utlVyxList routes{};
    // Both routes go into one list in this order, so the type also serves as the index of the item
    // read back.
    for (DWORD type : {0u, 1u}) {
        WorkflowRoute route{};
        route.dwFlags = type | (11u << 3) | (1u << 7);
        fill(route.achPrompt, "Prompt" + std::to_string(type));
        fill(route.achSourceState, "From");
        fill(route.achDestState, "To");
        route.lColor = 1;
        route.lStyle = 2;
        route.lWidth = 3;
        for (std::size_t p = 0; p < kWorkflowPointCount; ++p)
            route.points[p] = {LONG(p), LONG(p * 10), -LONG(p)};
        // The backward, elapsed-time, answer-list and vote fields are set for type 1. Type 0
        // leaves them zero and must read back that way.
        if (type == 1) {
            fill(route.achBackwardState, "Back");
            fill(route.achBackwardPrompt, "Back?");
            fill(route.achElapsedTimeState, "Late");
            fill(route.achCvlList, "Answers");
            route.lElapsedTime = 3600;
            route.dwVote = 5u | (2u << 3) | (17u << 6);
            route.lBackwardColor = 4;
            route.lBackwardStyle = 5;
            route.lBackwardWidth = 6;
            for (std::size_t p = 0; p < kWorkflowPointCount; ++p)
                route.backwardPoints[p] = {LONG(p + 100), 7, 8};
        }
        for (std::size_t r = 0; r < kWorkflowRoleCount; ++r)
            route.roles[r] = WorkflowRole{{}, {}, LONG(r), LONG(r + 1), LONG(r + 2)};
        for (std::size_t r = 0; r < kWorkflowRoleCount; ++r)
            fill(route.roles[r].achName, "Role" + std::to_string(r));
        EntryWriter w;
        ASSERT_TRUE(dataObjWorkflowRouteWrite(w, route));
        ASSERT_EQ(dataObjWorkflowRouteRead(&routes, w.value()), S_OK);
        auto* back = static_cast<WorkflowRoute*>(vyxutil_utlVyxListItem(&routes, type, sizeof(WorkflowRoute)));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(sameBytes(*back, route)) << "route type " << type;
    }
    WorkflowRoute other{};
    other.dwFlags = 2;
    EntryWriter none;
    EXPECT_FALSE(dataObjWorkflowRouteWrite(none, other));
    vyxutil_utlVyxListFree(&routes, nullptr, sizeof(WorkflowRoute));
}

TEST(EntryForms, PublishSettings)
{
    PublishSettings settings{};
    settings.dwFlags = 0x7FFFu;
    fill(settings.achText, distinct(260, 'p'));
    // Gives -1, -1001 and so on to -5001: all different and negative, so a swapped field or a lost
    // sign is caught.
    for (int i = 0; i < 6; ++i)
        settings.lValues[i] = -i * 1000 - 1;
    std::vector<char> text(2000, '\0');
    KeyedTextWriter out(text.data(), text.size());
    dataObjPublishSettingsAppend(out, settings);
    std::vector<LONG> tags;
    PublishSettings back{};
    // The record is rebuilt one field at a time from the written text, and the tags are noted on
    // the way so that their number and order can be checked afterwards.
    dataObjForEachField(text.data(), [&](LONG tag, std::string_view value) {
        tags.push_back(tag);
        EXPECT_EQ(dataObjPublishSettingsFieldSet(back, tag, value), S_OK) << tag;
    });
    EXPECT_EQ(tags, (std::vector<LONG>{390, 391, 392, 393, 394, 395, 396, 397, 398, 399, 400, 401, 402}));
    EXPECT_TRUE(sameBytes(back, settings));
    EXPECT_EQ(dataObjPublishSettingsFieldSet(back, 403, "1"), E_FAIL);
    EXPECT_EQ(dataObjPublishSettingsFieldSet(back, 389, "1"), E_FAIL);
}

} // namespace
