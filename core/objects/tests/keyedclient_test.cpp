// Stored forms of profile updates, roles, views, menus, the client
// configuration, application integration and document templates: every
// carried field round-trips, the texts are written as stored texts have
// them, and damaged or hostile texts are refused or read within bounds.

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace codectest;
using namespace std::string_literals;

// A description of two lines filling its field (line breaks as CR LF, the
// form in which they are read back).
template <std::size_t N>
void fillDescription(char (&field)[N])
{
    fill(field, "First line\r\nSecond line ");
}

// ---- Fillers by kind -------------------------------------------------------------

void fillProfUpdate(ProfUpdateCfg& c, DWORD type)
{
    fillDescription(c.achDescription);
    // The type sits in the low bits and the value 2 starts at bit 5, so type 11 gives 0x0B | 0x40
    // = 0x4B. A type above 31 would run into that second value.
    c.dwFlags = type | (2u << 5);
    for (std::size_t i = 0; i < kProfUpdateEntryCount; ++i) {
        ProfileUpdateEntry& e = c.entries[i];
        // Two three-bit values that add up to 7, so they are never equal and a mix-up between them
        // shows: entry 0 gets 0x38, entry 1 gets 1 | 6 << 3 = 0x31, entry 7 gets 0x07.
        e.dwFlags = static_cast<DWORD>(i % 8) | (static_cast<DWORD>(7 - i % 8) << 3);
        fill(e.achText1, "U1-" + std::to_string(i));
        fill(e.achText2, "U2-" + std::to_string(i));
        // The type decides how many bits of dwFlags2 are used: one for type 2, nine for type 4,
        // six by default and none for type 11. A bit that the stored form does not carry would be
        // lost on reading and fail the round trip, so widen a mask only together with the codec.
        switch (type) {
        case 2: e.dwFlags2 = i % 2; break;
        case 4: e.dwFlags2 = 0x1FF & static_cast<DWORD>(0x123 + i); break;
        case 11: break;
        default: e.dwFlags2 = 0x3F & static_cast<DWORD>(0x21 + i); break;
        }
        // Type 11 entries stop after two texts; achText3 stays as the new record has it, like
        // dwFlags2 above.
        if (type != 11)
            fill(e.achText3, "U3-" + std::to_string(i));
    }
}

// Fills both lists to their full size and sets their counts to match. Reading sets the counts from
// the entries it finds, so a count that disagreed with the entries would come back changed.
void fillView(ViewCfg& c)
{
    fill(c.achName, "View-");
    fillDescription(c.achDescription);
    c.lValue1 = 1;
    c.lValue2 = -2;
    // Must differ from 1000, the value a new view already has here (see
    // ViewColumnsBecomeTheViewsList); otherwise a value that was never carried would look like one
    // that was.
    c.lValue3 = 3000;
    c.lValue4 = 400;
    c.lTextCount = static_cast<LONG>(kViewTextCount);
    for (std::size_t i = 0; i < kViewTextCount; ++i)
        fill(c.achTexts[i], "Text" + std::to_string(i) + "-");
    c.lValueCount = static_cast<LONG>(kViewValueCount);
    for (std::size_t i = 0; i < kViewValueCount; ++i) {
        fill(c.values[i].achName, "Value" + std::to_string(i) + "-");
        // The cast comes before the minus sign because i is unsigned and negating it would wrap.
        // Value 0 gives -1, value 3 gives -3001.
        c.values[i].lValue = -static_cast<LONG>(i) * 1000 - 1;
    }
    // Nine bits with bits 1 and 3 left clear, so that a flag read back as always set is noticed as
    // well as one that gets lost.
    c.dwFlags = 0x1F5;
}

// Entries take the types 0 to 3 in turn, and lType decides which member of area is filled: type 0
// fills none, type 1 a value and two texts, types 2 and 3 one text each. Text put into another
// member would not belong to the entry's stored form.
void fillMenu(MenuCfg& c)
{
    c.lValue = -20;
    fillDescription(c.achDescription);
    fill(c.achName, "Menu-");
    c.lEntryCount = static_cast<LONG>(kMenuEntryCount);
    for (std::size_t i = 0; i < kMenuEntryCount; ++i) {
        MenuEntry& m = c.entries[i];
        const std::string n = std::to_string(i);
        m.lType = static_cast<LONG>(i % 4);
        m.lValue1 = static_cast<LONG>(i);
        m.lValue2 = -static_cast<LONG>(i);
        m.lValue3 = static_cast<LONG>(i * 1000);
        fill(m.achText, "Entry" + n + "-");
        switch (m.lType) {
        case 1:
            // Type 1 falls on entries 1, 5, 9 and so on, which gives -49, -45, -41: negative
            // values inside an entry.
            m.area.type1.lValue = static_cast<LONG>(i) - 50;
            fill(m.area.type1.achText1, "Link" + n + "-");
            fill(m.area.type1.achText2, "Target" + n + "-");
            break;
        case 2: fill(m.area.achText100, "Hundred" + n + "-"); break;
        case 3: fill(m.area.achText65, "Sixty" + n + "-"); break;
        default: break;
        }
    }
}

// The texts take the requested length while the name stops at 20 characters, so the main tool,
// filled with 260, gets a name of 20 and two texts of 260. The letters N, P and Q keep the three
// apart if they are swapped.
void fillTool(ClientToolEntry& t, const std::string& seed, std::size_t length, DWORD flags)
{
    fill(t.achName, "N" + seed, std::min<std::size_t>(length, 20));
    fill(t.achText1, "P" + seed, length);
    fill(t.achText2, "Q" + seed, length);
    t.dwFlags = flags;
}

// withType3Texts must be true only for library type 3. The texts 148 and 149 are written for that
// type alone, so filling them for another would leave a difference after reading.
void fillClient(ClientCfg& c, bool withType3Texts)
{
    fillDescription(c.achDescription);
    const std::size_t texts[] = {offsetof(ClientCfg, achText40), offsetof(ClientCfg, achText41),
                                 offsetof(ClientCfg, achText42), offsetof(ClientCfg, achText43),
                                 offsetof(ClientCfg, achText44), offsetof(ClientCfg, achText45),
                                 offsetof(ClientCfg, achText46), offsetof(ClientCfg, achText47),
                                 offsetof(ClientCfg, achText48)};
    // Writes through raw offsets, so each field listed must be a char array of 65: 64 characters
    // and the terminator. The offset goes into the seed, which makes the nine texts differ and
    // exposes two tags that trade places.
    for (std::size_t offset : texts)
        fill(reinterpret_cast<char*>(&c) + offset, 65, "C" + std::to_string(offset) + "-", 64);
    c.dwFlags = 0xA;
    c.dwFlags2 = 1;
    c.lValue1 = 61;
    // The two low bits run through 1, 2, 3 and 0, so neighbouring options differ.
    for (std::size_t i = 0; i < kClientOptionCount; ++i) {
        fill(c.options[i].achText, "Option" + std::to_string(i) + "-");
        c.options[i].dwFlags = static_cast<DWORD>(i + 1) & 3;
    }
    // Option 0 alone gets bit 2 as well and ends as 1 | 4 = 5.
    c.options[0].dwFlags |= 4;
    c.dwFlags3 = 0x1F3;
    if (withType3Texts) {
        fill(c.achText148, "C148-");
        fill(c.achText149, "C149-");
    }
    fill(c.achText80, "C80-");
    c.lText81Count = static_cast<LONG>(kClientTextCount);
    // Entry i of both lists is filled in the same pass, and lText81Count is the one count set for
    // them. The different first letters tell the lists apart when their entries are mixed up.
    for (std::size_t i = 0; i < kClientTextCount; ++i) {
        fill(c.texts81[i].achText, "a" + std::to_string(i) + "-", 20);
        fill(c.texts91[i].achText, "b" + std::to_string(i) + "-", 20);
    }
    fill(c.achText90, "C90-");
    c.dwFlags4 = 0x2D;
    c.lValue2 = 121;
    c.lValue3 = -124;
    c.lValue4 = 126;
    c.dwFlags5 = 2;
    for (std::size_t i = 0; i < kClientNameCount; ++i) {
        fill(c.names[i].achName, "Name" + std::to_string(i) + "-", 30);
        // Starts at -10 and reaches 0 at name 10, so negative values, zero and positive ones are
        // all carried.
        c.names[i].lValue = static_cast<LONG>(i) - 10;
    }
    // A client without its main tool cannot be stored (see ClientNeedsItsMainTool), so this call
    // is needed even where a test looks at other fields.
    fillTool(c.mainTool, "main-", 260, 0x1FF);
    for (std::size_t i = 0; i < kClientToolCount; ++i)
        fillTool(c.tools[i], "t" + std::to_string(i) + "-", 12, static_cast<DWORD>(i) << 1);
    for (std::size_t i = 0; i < kClientExtraToolCount; ++i)
        fillTool(c.extraTools[i], "x" + std::to_string(i) + "-", 12, 0x100 | static_cast<DWORD>(i));
    c.dwFlags6 = 1;
    c.lValue5 = 300;
    fill(c.achText301, "C301-");
    fill(c.achText302, "C302-");
    fill(c.achText303, "C303-");
    fill(c.achText304, "C304-");
}

// With context every entry carries its value at 12 (the mail client's, whose
// first word is always 0, name their window or item context there).
void fillLinks(AppLinkEntry* links, std::size_t count, std::size_t length, bool withContext = false)
{
    for (std::size_t i = 0; i < count; ++i) {
        AppLinkEntry& l = links[i];
        // Without context the types run from 0 to 8 and start again at link 9.
        l.lType = withContext ? 0 : static_cast<LONG>(i % 9);
        l.lValue1 = static_cast<LONG>(i);
        l.lValue2 = -static_cast<LONG>(i);
        // The whole condition before the question mark is one test: with context, or a type from 4
        // to 7. Link 5 without context has type 5 and gets 6; link 3 gets 0. With context link 12
        // gets 12 % 10 + 1 = 3, so the value is never 0 there.
        l.lValue3 = withContext || (l.lType >= 4 && l.lType <= 7) ? static_cast<LONG>(i % 10) + 1 : 0;
        fill(l.achText1, "L" + std::to_string(i) + "-", length);
        fill(l.achText2, "M" + std::to_string(i) + "-", length);
    }
}

void fillSettingsA(AppIntSettingsA& s, std::size_t i, bool full)
{
    // Bits 4 to 24 are all set, and the low four bits run from 1 to 15 without ever being 0: entry
    // 14 gives 0x1FFFFFF, entry 15 starts again with 0x1FFFFF1.
    s.dwFlags = 0x1FFFFF0u | (1 + i % 15);
    fill(s.achText3, "S3-" + std::to_string(i), 12);
    fill(s.achText4, "S4-" + std::to_string(i), 12);
    // The second flag word and the first two texts are filled for application type 10 but not for
    // type 7, which uses the same structure with fewer carried fields.
    if (full) {
        s.dwFlags2 = i % 4;
        fill(s.achText1, "S1-" + std::to_string(i), 12);
        fill(s.achText2, "S2-" + std::to_string(i), 12);
    }
}

void fillSettingsD(AppIntSettingsD& d, std::size_t i)
{
    const std::string n = std::to_string(i);
    fill(d.achText1, "D1-" + n, 10);
    fill(d.achText2, "D2-" + n, 10);
    fill(d.achText3, "D3-" + n, 10);
    fill(d.achText4, "D4-" + n, 10);
    fill(d.achText5, "D5-" + n, 10);
    fill(d.achText6, "D6-" + n, 10);
    d.dwFlags1 = 2;
    // Taken in pairs of bits from the low end this is 0, 1, 2, 3, 0, 1, 2, 3, so neighbouring
    // pairs differ. The mask changes nothing for this value.
    d.dwFlags2 = 0xE4E4 & 0xFFFF;
    d.lValue1 = 1;
    d.lValue2 = -2;
    d.lValue3 = 3;
    d.lValue4 = static_cast<LONG>(i);
    d.dwFlags3 = 0xB7;
    d.dwFlags4 = 0x9;
}

void fillAppIntegration(AppIntegrationCfg& c, DWORD type)
{
    fillDescription(c.achDescription);
    // dwType has to agree with the member of area filled below, because the type decides which
    // tags are written: type 2 writes its block under 100 to 153, type 3 the same block under 200
    // to 253.
    c.dwType = type;
    AppIntArea& a = c.area;
    switch (type) {
    case 2: case 3:
        a.documents.dwFlags1 = 0xA;
        a.documents.dwFlags2 = 0x5;
        a.documents.lValue = -7;
        fill(a.documents.achText, "Doc-");
        break;
    case 4: case 5: case 6:
        a.linked.dwFlags1 = 0x2;
        a.linked.lValue1 = 10;
        a.linked.lValue2 = -11;
        // Bit 4 is set for type 4 and left out for types 5 and 6. The tag order expected for type
        // 4 also holds a tag, 312, that has no counterpart in the list for type 6.
        a.linked.dwFlags2 = type == 4 ? 0x15 : 0x5;
        a.linked.lValue3 = 20;
        fill(a.linked.achText, "Linked-");
        a.linked.lValue4 = 7;
        fillLinks(a.linked.links, kAppIntLinkCount, 64);
        break;
    case 7:
        a.many.dwFlags1 = 0x9;
        a.many.lValue1 = 71;
        fill(a.many.achText, "Many-");
        // Passes false for full: dwFlags2, achText1 and achText2 of these entries stay untouched.
        for (std::size_t i = 0; i < kAppIntSettingsBCount; ++i)
            fillSettingsA(a.many.settings[i], i, false);
        a.many.dwFlags2 = 0x2B;
        a.many.lValue2 = 70;
        // The links of type 7 are filled with context, so each has type 0 and a value from 1 to 10
        // in lValue3.
        fillLinks(a.many.links, kAppIntManyLinkCount, 5, true);
        a.many.lValue3 = 636;
        a.many.lValue4 = -637;
        break;
    case 8: case 9:
        a.simple.dwFlags = 0x5;
        a.simple.lValue = 89;
        break;
    case 10:
        a.settings.dwFlags1 = 0x2E;
        for (std::size_t i = 0; i < kAppIntSettingsACount; ++i)
            fillSettingsA(a.settings.settingsA[i], i, true);
        a.settings.dwFlags2 = 1;
        fill(a.settings.achText, "Settings-");
        for (std::size_t i = 0; i < kAppIntSettingsCCount; ++i) {
            a.settings.settingsC[i].dwFlags = 1 + static_cast<DWORD>(i);
            fill(a.settings.settingsC[i].achName, "C" + std::to_string(i) + "-");
        }
        for (std::size_t i = 0; i < kAppIntSettingsDCount; ++i)
            fillSettingsD(a.settings.settingsD[i], i);
        break;
    // Type 11 has no area to fill; its stored form ends with the description and the type, tags 30
    // and 40.
    default:
        break;
    }
}

void fillStep(StepEntry& s, const std::string& seed, std::size_t i)
{
    fill(s.achName, seed, 6);
    fill(s.achText, "t" + seed, 6);
    // Eleven bits, all set for step 0 and counting down from there (0x7FE, 0x7FD), so that no two
    // neighbouring steps carry the same flags.
    s.dwFlags = static_cast<DWORD>(0x7FF - i);
}

void fillDocTemplate(DocTemplateCfg& c, bool type1)
{
    fillDescription(c.achDescription);
    // Ten of the sixty pairs are filled, which is why tag 60 is expected ten times in
    // TagsInTheStoredOrder. Only pair 0 has a long second text, of 256 characters.
    for (std::size_t i = 0; i < 10; ++i) {
        fill(c.pairs[i].achFirst, "F" + std::to_string(i) + "-", 10);
        fill(c.pairs[i].achSecond, "G" + std::to_string(i) + "-", i == 0 ? 256 : 10);
    }
    for (std::size_t i = 0; i < kStepEntryCount; ++i)
        fillStep(c.steps[i], "s" + std::to_string(i), i);
    for (std::size_t g = 0; g < kGroupEntryCount; ++g) {
        GroupEntry& group = c.groups[g];
        // The low four bits are the group's type. Groups 0 and 1 get type 2; later ones get their
        // index modulo 16, with 3 in place of 2, and bit 4 when the index is odd. Group 2 gives
        // 0x03, group 3 gives 0x13, group 18 gives 0x03 again.
        group.dwFlags = g < 2 ? 0x12 : static_cast<DWORD>(g % 16 == 2 ? 3 : g % 16) | (g % 2 ? 0x10u : 0u);
        fill(group.achId, "g" + std::to_string(g), 8);
        fill(group.achText, "gt" + std::to_string(g), 8);
        // Steps go with type 2 alone, so just groups 0 and 1 have them. The seed joins group and
        // step, such as "1.4", so a step read into the wrong group is noticed.
        if ((group.dwFlags & 0xF) == 2)
            for (std::size_t i = 0; i < kStepEntryCount; ++i)
                fillStep(group.steps[i], std::to_string(g) + "." + std::to_string(i), i);
    }
    // The text and the folder are carried for library type 1 only, under tags 100 and 101.
    if (type1) {
        fill(c.achText, "Template-");
        c.folder.dwFlags = 1;
        c.folder.dwKind = 2;
        c.folder.lLibType = 1;
        fill(c.folder.achName, "Folder-");
        fill(c.folder.achRepositoryId, "Repo-");
    }
}

TEST(ClientCfgStoredForm, EveryCarriedFieldRoundTrips)
{
    std::vector<RoundTrip> cases = {
        {"profile update, type 2", vyxDmObjTypeProfUpdateCfg, 2, [](RecordBytes& r) { fillProfUpdate(r.as<ProfUpdateCfg>(), 2); }},
        {"profile update, type 4", vyxDmObjTypeProfUpdateCfg, 2, [](RecordBytes& r) { fillProfUpdate(r.as<ProfUpdateCfg>(), 4); }},
        {"profile update, type 7", vyxDmObjTypeProfUpdateCfg, 2, [](RecordBytes& r) { fillProfUpdate(r.as<ProfUpdateCfg>(), 7); }},
        {"profile update, type 11", vyxDmObjTypeProfUpdateCfg, 2, [](RecordBytes& r) { fillProfUpdate(r.as<ProfUpdateCfg>(), 11); }},
        {"role, all bits", vyxDmObjTypeRole, 2,
         [](RecordBytes& r) {
             fillDescription(r.as<RoleCfg>().achDescription);
             // Bit 3 has to be set in every role of this test: reading returns it set even if the
             // record lacked it, so a role without it would not come back equal.
             r.as<RoleCfg>().dwFlags = 0x3FF;
         }},
        {"role, bits 3 and 9", vyxDmObjTypeRole, 2, [](RecordBytes& r) { r.as<RoleCfg>().dwFlags = 0x208; }},
        {"view", vyxDmObjTypeViewCfg, 2, [](RecordBytes& r) { fillView(r.as<ViewCfg>()); }},
        {"menu", vyxDmObjTypeMenuCfg, 2, [](RecordBytes& r) { fillMenu(r.as<MenuCfg>()); }},
        {"client, type 3", vyxDmObjTypeClientCfg, 3, [](RecordBytes& r) { fillClient(r.as<ClientCfg>(), true); }},
        {"client, type 1", vyxDmObjTypeClientCfg, 1, [](RecordBytes& r) { fillClient(r.as<ClientCfg>(), false); }},
        {"document template, type 1", vyxDmObjTypeDocTemplateCfg, 1,
         [](RecordBytes& r) { fillDocTemplate(r.as<DocTemplateCfg>(), true); }},
        {"document template, type 2", vyxDmObjTypeDocTemplateCfg, 2,
         [](RecordBytes& r) { fillDocTemplate(r.as<DocTemplateCfg>(), false); }},
    };
    // The names are literals with static storage, so the pointers in the cases stay valid after
    // the loop below; text built inside that loop would be gone by then. Entry 0 is type 2, so the
    // table must have ten names for types 2 to 11.
    static const char* const kAppTypes[] = {"application type 2", "application type 3", "application type 4",
                                            "application type 5", "application type 6", "application type 7",
                                            "application type 8", "application type 9", "application type 10",
                                            "application type 11"};
    // The filler captures type by value because it runs after this loop has ended.
    for (DWORD type = 2; type <= 11; ++type)
        cases.push_back({kAppTypes[type - 2], vyxDmObjTypeAppIntegrationCfg, 2,
                         [type](RecordBytes& r) { fillAppIntegration(r.as<AppIntegrationCfg>(), type); }});

    for (const auto& c : cases) {
        StoredForm form;
        expectRoundTrip(form, c);
        // An upper limit for every case, so making the texts of a filler longer can fail this test
        // even when the round trip itself holds.
        EXPECT_LT(form.text().size(), 10000u) << c.what;
    }
}

// The order in which the tags are written, by kind and variant.
TEST(ClientCfgStoredForm, TagsInTheStoredOrder)
{
    // The list is taken by value and returned extended, so calls can be nested: repeat({30, 40},
    // 50, 2) gives 30, 40, 50, 50.
    auto repeat = [](std::vector<LONG> tags, LONG tag, int n) {
        tags.insert(tags.end(), n, tag);
        return tags;
    };
    auto then = [](std::vector<LONG> a, const std::vector<LONG>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        LONG kind;
        LONG libType;
        std::function<void(RecordBytes&)> fill;
        std::vector<LONG> tags;
    };
    // The order is the one written, not the numeric one: 63 comes before 62, and 127 before 123.
    // Sorting this list would break the test.
    const std::vector<LONG> clientHead = {30, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 60, 61, 63, 62,
                                          80, 81, 90, 91, 110, 112, 120, 121, 122, 127, 123, 124, 125, 126, 130,
                                          140, 142, 143, 144};
    const std::vector<LONG> clientTail = {180, 300, 301, 304, 302, 303};
    // The two tags of library type 3 stand between the fixed head and the repeated tags, not at
    // the end.
    auto clientTags = [&](bool type3) {
        std::vector<LONG> tags = clientHead;
        if (type3)
            tags = then(tags, {148, 149});
        tags = repeat(tags, 150, 20);
        // Tag 171 stands once, ahead of the twenty 170s; it is the main tool, the point at which
        // ClientNeedsItsMainTool sees the writing stop.
        tags = repeat(tags, 171, 1);
        tags = repeat(tags, 170, 20);
        tags = repeat(tags, 172, 4);
        return then(tags, clientTail);
    };
    auto app = [](DWORD type) {
        return [type](RecordBytes& r) { fillAppIntegration(r.as<AppIntegrationCfg>(), type); };
    };
    // Role and menu are stored straight from a new record: their tags are written whatever the
    // values are. Where a tag repeats per entry, the record is filled so that the number of
    // repeats is known.
    const Case cases[] = {
        {"profile update", vyxDmObjTypeProfUpdateCfg, 2, [](RecordBytes& r) { fillProfUpdate(r.as<ProfUpdateCfg>(), 5); },
         repeat({30, 40, 41}, 50, 10)},
        {"role", vyxDmObjTypeRole, 2, [](RecordBytes&) {}, {30, 40, 42, 43, 44, 45, 46, 47, 49, 48, 50}},
        {"view", vyxDmObjTypeViewCfg, 2, [](RecordBytes& r) { fillView(r.as<ViewCfg>()); },
         {30, 40, 50, 51, 60, 61, 70, 90, 130, 131, 132, 133, 134, 135, 136, 137, 138}},
        {"menu", vyxDmObjTypeMenuCfg, 2, [](RecordBytes&) {}, {30, 31, 32, 40}},
        {"client, type 3", vyxDmObjTypeClientCfg, 3, [](RecordBytes& r) { fillClient(r.as<ClientCfg>(), true); },
         clientTags(true)},
        {"client, type 2", vyxDmObjTypeClientCfg, 2, [](RecordBytes& r) { fillClient(r.as<ClientCfg>(), false); },
         clientTags(false)},
        {"application type 2", vyxDmObjTypeAppIntegrationCfg, 2, app(2),
         {30, 40, 100, 106, 107, 101, 102, 103, 150, 151, 152, 153}},
        {"application type 3", vyxDmObjTypeAppIntegrationCfg, 2, app(3),
         {30, 40, 200, 206, 207, 201, 202, 203, 250, 251, 252, 253}},
        {"application type 4", vyxDmObjTypeAppIntegrationCfg, 2, app(4),
         then(repeat({30, 40, 300, 306, 307, 301, 302, 312, 303, 304}, 305, 7), {308, 309, 310, 311})},
        {"application type 6", vyxDmObjTypeAppIntegrationCfg, 2, app(6),
         then(repeat({30, 40, 500, 506, 507, 501, 502, 503, 504}, 505, 7), {508, 509, 510, 511})},
        {"application type 7", vyxDmObjTypeAppIntegrationCfg, 2, app(7),
         then(repeat(then(repeat({30, 40, 600, 606, 607, 601, 602, 603, 604}, 605, 70), {620, 621}), 622, 7),
              {636, 637})},
        {"application type 9", vyxDmObjTypeAppIntegrationCfg, 2, app(9), {30, 40, 800, 801, 802, 803}},
        {"application type 10", vyxDmObjTypeAppIntegrationCfg, 2, app(10),
         repeat(repeat(then(repeat({30, 40, 900, 901}, 902, 10), {917, 918}), 921, 7), 924, 10)},
        {"application type 11", vyxDmObjTypeAppIntegrationCfg, 2, app(11), {30, 40}},
        {"document template, type 1", vyxDmObjTypeDocTemplateCfg, 1,
         [](RecordBytes& r) { fillDocTemplate(r.as<DocTemplateCfg>(), true); },
         then(repeat({30, 40, 50}, 60, 10), {100, 101})},
        {"document template, type 3", vyxDmObjTypeDocTemplateCfg, 3,
         [](RecordBytes& r) { fillDocTemplate(r.as<DocTemplateCfg>(), false); }, repeat({30, 40, 50}, 60, 10)},
    };
    for (const auto& c : cases) {
        RecordBytes record = newRecordBytes(c.kind, c.libType);
        c.fill(record);
        StoredForm form;
        // An ASSERT, because the tags of a form that could not be stored say nothing; it ends the
        // whole test, so later cases do not run either.
        ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), c.libType), S_OK) << c.what;
        // Starts at tag 30: the tags that open each stored record, 1 to 21, are left out of the
        // comparison.
        EXPECT_EQ(ownTagsOf(form.text()), c.tags) << c.what;
    }
}

TEST(ClientCfgStoredForm, RoleAlwaysHasBitThree)
{
    RecordBytes role = newRecordBytes(vyxDmObjTypeRole, 2);
    // The length equals that of the seed, so nothing is added and the name appears as it stands in
    // the text below.
    fill(role.obj()->hdr.achName, "Editors", 7);
    std::strcpy(role.as<RoleCfg>().achDescription, "Edits\r\ndocuments");
    role.as<RoleCfg>().dwFlags = 0x201;
    StoredForm form;
    RecordBytes back = storeAndRead(form, role, 2);
    // An empty value is stored as one blank, and the line break as the single byte 6. The literals
    // are split because a hex escape takes in every hex digit that follows: "\x04" directly before
    // "2" would be read as one number.
    EXPECT_EQ(form.text(), "1\x05" "Editors\x04" "2\x05 \x04" "9\x05 \x04" "10\x05" "0\x04" "11\x05" "0\x04"
                           "12\x05" "0\x04" "13\x05" "0\x04" "14\x05" "0\x04" "20\x05 \x04" "21\x05" "0\x04"
                           "30\x05" "Edits\x06" "documents\x04" "40\x05" "1\x04" "42\x05" "0\x04" "43\x05" "0\x04"
                           "44\x05" "1\x04" "45\x05" "0\x04" "46\x05" "0\x04" "47\x05" "0\x04" "49\x05" "0\x04"
                           "48\x05" "0\x04" "50\x05" "1\x04"s);
    // 0x201 has bits 0 and 9, which appear as tags 40 and 50. Tag 44 was written as 1 although bit
    // 3 was clear, hence 0x201 | 0x8 = 0x209.
    EXPECT_EQ(back.as<RoleCfg>().dwFlags, 0x209u);
    EXPECT_STREQ(back.as<RoleCfg>().achDescription, "Edits\r\ndocuments");

    RecordBytes read = readText(vyxDmObjTypeRole, 2, "1\x05Readers\x04" "40\x05" "1\x04");
    // Reading adds bit 3 by itself: tag 40 gives 1, and the result is 1 | 8 = 9.
    EXPECT_EQ(read.as<RoleCfg>().dwFlags, 0x9u) << "a text without tag 44";
}

TEST(ClientCfgStoredForm, InlineListsCountWhatIsRead)
{
    // Three of the forty texts, then an empty one.
    RecordBytes view = readText(vyxDmObjTypeViewCfg, 2, "90\x05\x06one\x07\x06two\x07\x06three\x07\x06\x07\x06four\x07\x04");
    // The empty element ends the list, so "four" behind it is neither counted nor stored in a
    // later place.
    EXPECT_EQ(view.as<ViewCfg>().lTextCount, 3);
    EXPECT_STREQ(view.as<ViewCfg>().achTexts[2], "three");
    EXPECT_STREQ(view.as<ViewCfg>().achTexts[3], "");

    // An element cut short ends the list.
    RecordBytes values = readText(vyxDmObjTypeViewCfg, 2, "70\x05\x06" "a\x07" "1\x07\x06" "b\x07" "2\x07\x06" "c\x07" "3\x04");
    // The third element ends with the field instead of with its own closing byte. It is not
    // counted, and its name, although complete, does not stay behind in the record.
    EXPECT_EQ(values.as<ViewCfg>().lValueCount, 2);
    EXPECT_EQ(values.as<ViewCfg>().values[1].lValue, 2);
    EXPECT_STREQ(values.as<ViewCfg>().values[2].achName, "");

    RecordBytes client = readText(vyxDmObjTypeClientCfg, 2, "81\x05\x06x\x07\x06y\x07\x04");
    EXPECT_EQ(client.as<ClientCfg>().lText81Count, 2);
}

TEST(ClientCfgStoredForm, MenuEntries)
{
    RecordBytes menu = newRecordBytes(vyxDmObjTypeMenuCfg, 2);
    MenuEntry& m = menu.as<MenuCfg>().entries[0];
    m.lType = 2;
    m.lValue1 = 1;
    m.lValue2 = -2;
    m.lValue3 = 3;
    std::strcpy(m.achText, "Open");
    std::strcpy(m.area.achText100, "Doc");
    StoredForm form;
    RecordBytes back = storeAndRead(form, menu, 2);
    std::string empty;
    for (int i = 1; i < 20; ++i)
        empty += "{|0|0|0|0|";
    // Braces and bars stand for the bytes 6 and 7. All twenty entries are written, used or not; a
    // type-0 entry has an empty label and four zeros but no element for its area.
    EXPECT_EQ(valueOf(form.text(), 40), "{Open|2|1|-2|3|Doc|" + empty);
    // The record never had its count set; reading finds it, and the nineteen empty entries at the
    // end do not count.
    EXPECT_EQ(back.as<MenuCfg>().lEntryCount, 1);
    EXPECT_STREQ(back.as<MenuCfg>().entries[0].area.achText100, "Doc");

    // Type-1 texts longer than their fields are cut to them; the next entry
    // is read whole.
    const std::string longText(300, 'w');
    // A type-1 entry has eight elements: label, type, three values, then the area's own value and
    // two texts. The second entry, of type 3, has six.
    RecordBytes read = readText(vyxDmObjTypeMenuCfg, 2,
                           "40\x05\x06" "First\x07" "1\x07" "0\x07" "0\x07" "0\x07" "5\x07" + longText + "\x07" +
                               longText + "\x07\x06" "Second\x07" "3\x07" "0\x07" "0\x07" "0\x07" "x\x07\x04");
    const MenuCfg& r = read.as<MenuCfg>();
    EXPECT_EQ(r.lEntryCount, 2);
    EXPECT_EQ(r.entries[0].area.type1.lValue, 5);
    // The two fields differ in size, so the same 300 characters are cut to 64 in one and to 66 in
    // the other.
    EXPECT_EQ(std::string(r.entries[0].area.type1.achText1), std::string(64, 'w'));
    EXPECT_EQ(std::string(r.entries[0].area.type1.achText2), std::string(66, 'w'));
    // What was cut off is skipped up to the closing byte of its element; if it were left over, the
    // rest of the long text would be taken for the next entry.
    EXPECT_STREQ(r.entries[1].achText, "Second");
    EXPECT_STREQ(r.entries[1].area.achText65, "x");
}

TEST(ClientCfgStoredForm, MenuEntriesGoOnPastASeparator)
{
    // A separator has no label of its own: none at all, or a blank.
    for (const char* separatorLabel : {"", " "}) {
        RecordBytes menu = newRecordBytes(vyxDmObjTypeMenuCfg, 2);
        MenuEntry* e = menu.as<MenuCfg>().entries;
        e[0].lType = 1;
        e[0].area.type1.lValue = 21;
        std::strcpy(e[0].achText, "Help topics");
        // The type alone marks the entry as used here, since its label is empty or blank and its
        // area is not filled.
        e[1].lType = 4;
        std::strcpy(e[1].achText, separatorLabel);
        e[2].lType = 1;
        e[2].area.type1.lValue = 3;
        std::strcpy(e[2].achText, "About");
        StoredForm form;
        RecordBytes back = storeAndRead(form, menu, 2);
        const MenuCfg& r = back.as<MenuCfg>();
        // Unlike the text list of a view, which ends at an empty text, the menu must go on past an
        // entry without a label. Stopping there would give 1 and lose "About".
        EXPECT_EQ(r.lEntryCount, 3) << '"' << separatorLabel << '"';
        EXPECT_EQ(r.entries[1].lType, 4) << '"' << separatorLabel << '"';
        EXPECT_STREQ(r.entries[2].achText, "About") << '"' << separatorLabel << '"';
        EXPECT_EQ(r.entries[2].area.type1.lValue, 3) << '"' << separatorLabel << '"';
    }
}

TEST(ClientCfgStoredForm, ViewColumnsBecomeTheViewsList)
{
    RecordBytes view = newRecordBytes(vyxDmObjTypeViewCfg, 2);
    ViewCfg& v = view.as<ViewCfg>();
    // Zeroed first because the comparison below covers the whole structures, including the bytes
    // behind the end of each text.
    ViewColumn columns[2] = {};
    for (int i = 0; i < 2; ++i) {
        columns[i].dwFlags = 0xA5u + static_cast<DWORD>(i);
        fill(columns[i].achName, "Column" + std::to_string(i) + "-");
        fill(columns[i].achText, "Text" + std::to_string(i) + "-");
        fill(columns[i].achText2, "Second" + std::to_string(i) + "-");
        columns[i].lValue = -1 - i;
        ASSERT_EQ(vyxutil_utlVyxListAdd(&v.columns, &columns[i], sizeof(ViewColumn)), S_OK);
    }
    StoredForm form;
    RecordBytes back = storeAndRead(form, view, 2);
    ViewCfg& b = back.as<ViewCfg>();
    // An ASSERT, so that the comparison below does not read past a shorter list.
    ASSERT_EQ(b.columns.dwNumInList, 2u);
    EXPECT_EQ(std::memcmp(b.columns.pArray.get(), columns, sizeof columns), 0);
    const std::vector<LONG> tags = ownTagsOf(form.text());
    // Six tags per column, with one column finished before the next begins; the last twelve tags
    // of the form are the two columns.
    EXPECT_EQ(std::vector<LONG>(tags.end() - 12, tags.end()),
              (std::vector<LONG>{170, 171, 172, 173, 174, 175, 170, 171, 172, 173, 174, 175}));
    EXPECT_EQ(b.lValue3, 1000) << "the new view's values are stored";
    // These two records have column lists attached, so both are released through the object
    // functions once the last check on them is done.
    vyxdmobj_ObjectFree(view.obj());
    vyxdmobj_ObjectFree(back.obj());
}

TEST(ClientCfgStoredForm, DocumentTemplateKeepsSixtyPairs)
{
    std::string text;
    // One pair more than the record holds, numbered 0 to 60. The blanks around the texts are there
    // to be removed on reading.
    for (int i = 0; i < 61; ++i)
        text += "60\x05\x06 first" + std::to_string(i) + " \x07 second" + std::to_string(i) + "\x07\x04";
    // A pair without its second part does not count.
    text = "60\x05\x06lonely\x04" + text;
    RecordBytes back = readText(vyxDmObjTypeDocTemplateCfg, 1, text + "101\x05\x06" "F\x07" "1\x07" "R7\x07" "3\x07\x04");
    const DocTemplateCfg& t = back.as<DocTemplateCfg>();
    // The incomplete pair in front took no place, so the first whole pair lands at index 0; the
    // blanks are gone.
    EXPECT_STREQ(t.pairs[0].achFirst, "first0");
    EXPECT_STREQ(t.pairs[0].achSecond, "second0");
    EXPECT_STREQ(t.pairs[59].achFirst, "first59");
    // The folder's elements come in the order name, library type, repository id, kind: "F", 1,
    // "R7", 3.
    EXPECT_EQ(t.folder.lLibType, 1);
    EXPECT_STREQ(t.folder.achRepositoryId, "R7");
    EXPECT_EQ(t.folder.dwKind, 3u);
    // Nothing past the pairs was written to.
    EXPECT_STREQ(t.steps[0].achName, "");
}

TEST(ClientCfgStoredForm, ClientNeedsItsMainTool)
{
    RecordBytes client = newRecordBytes(vyxDmObjTypeClientCfg, 2);
    fillClient(client.as<ClientCfg>(), false);
    // Everything else stays filled, so the failure can only come from the missing tool.
    client.as<ClientCfg>().mainTool = ClientToolEntry{};
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, client.obj(), 2), E_FAIL);
    const std::vector<LONG> tags = ownTagsOf(form.text());
    EXPECT_EQ(tags.back(), 150) << "formatting stops at the missing tool";
}

// Values holding the bytes that separate fields, tags, entries and elements
// would change what a reader finds: the record is not stored.
TEST(ClientCfgStoredForm, ControlBytesInValuesAreRefused)
{
    struct Case {
        const char* what;
        LONG kind;
        std::function<void(RecordBytes&)> damage;
    } cases[] = {
        {"role description", vyxDmObjTypeRole, [](RecordBytes& r) { std::strcpy(r.as<RoleCfg>().achDescription, "a\x04" "b"); }},
        {"view text", vyxDmObjTypeViewCfg, [](RecordBytes& r) { std::strcpy(r.as<ViewCfg>().achTexts[3], "a\x06" "b"); }},
        {"view value name", vyxDmObjTypeViewCfg,
         [](RecordBytes& r) { std::strcpy(r.as<ViewCfg>().values[0].achName, "a\x07"); }},
        {"menu entry text", vyxDmObjTypeMenuCfg,
         [](RecordBytes& r) { std::strcpy(r.as<MenuCfg>().entries[0].achText, "Open\x07" "9"); }},
        {"menu link text", vyxDmObjTypeMenuCfg,
         [](RecordBytes& r) {
             // The text belongs to the area of a type-1 entry, so the type is set first; a new
             // entry has type 0, for which no area is written.
             r.as<MenuCfg>().entries[1].lType = 1;
             std::strcpy(r.as<MenuCfg>().entries[1].area.type1.achText2, "\x06");
         }},
        {"client name", vyxDmObjTypeClientCfg,
         [](RecordBytes& r) { std::strcpy(r.as<ClientCfg>().names[2].achName, "x\x05y"); }},
        {"client tool", vyxDmObjTypeClientCfg,
         [](RecordBytes& r) { std::strcpy(r.as<ClientCfg>().tools[0].achText2, "x\x07y"); }},
        {"application link", vyxDmObjTypeAppIntegrationCfg,
         [](RecordBytes& r) { std::strcpy(r.as<AppIntegrationCfg>().area.linked.links[0].achText2, "\x07"); }},
        {"profile update entry", vyxDmObjTypeProfUpdateCfg,
         [](RecordBytes& r) { std::strcpy(r.as<ProfUpdateCfg>().entries[9].achText3, "\x06"); }},
        {"template pair", vyxDmObjTypeDocTemplateCfg,
         [](RecordBytes& r) { std::strcpy(r.as<DocTemplateCfg>().pairs[0].achSecond, "a\x07" "b"); }},
        {"template group", vyxDmObjTypeDocTemplateCfg,
         [](RecordBytes& r) { std::strcpy(r.as<DocTemplateCfg>().groups[5].achText, "\x04"); }},
    };
    for (const auto& c : cases) {
        RecordBytes record = newRecordBytes(c.kind, 2);
        // Some kinds need a filled record for the damage to be reached: the client would fail with
        // E_FAIL without its main tool, and the application link is stored only for a type that
        // has links, here 5. Role, view and menu do without.
        switch (c.kind) {
        case vyxDmObjTypeClientCfg: fillClient(record.as<ClientCfg>(), false); break;
        case vyxDmObjTypeAppIntegrationCfg: fillAppIntegration(record.as<AppIntegrationCfg>(), 5); break;
        case vyxDmObjTypeProfUpdateCfg: fillProfUpdate(record.as<ProfUpdateCfg>(), 3); break;
        case vyxDmObjTypeDocTemplateCfg: fillDocTemplate(record.as<DocTemplateCfg>(), false); break;
        default: break;
        }
        // Comes after the filling, which would otherwise overwrite the damaged text.
        c.damage(record);
        StoredForm form;
        storeAndRead(form, record, 2, kDataObjControlCharRefused);
    }
}

} // namespace
