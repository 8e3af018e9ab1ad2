// designer/areas/application/tests/editors_test.cpp — the rules of the
// application editors that need no library: version samples, the pages a
// class shows, callback packing, the classification list with its default
// mark, the filtering edit, the colour swatch and the map request.

#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/controls.h"
#include "designer/areas/application/rmclassify.h"
#include "designer/areas/application/statedlg.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/session.h"
#include "platform/colordialog.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace cfgtw;

// Calls the editors' rule functions and small controls directly and compares the results with
// expected values, many of them in case tables. The list tests build up state step by step, so
// their checks depend on the calls before them. The control tests send hand-made events, and the
// swatch test also scripts the colour dialog. The map test works on a zeroed ClientLib with only
// its type set and reads the request by byte offset.
TEST(ClassEditorRules, VersionSamplesFollowKindAndWidth)
{
    // The width sets the length and the kind the last character: kind 2 ends in "A", the others in
    // "1", with zeros in front. At width 1 only the last character is left.
    struct Case { DWORD kind; int chars; const char* sample; } cases[] = {
        {1, 4, "0001"}, {2, 4, "000A"}, {3, 2, "01"}, {4, 9, "000000001"}, {2, 1, "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionSample(c.kind, c.chars), c.sample) << c.kind << "/" << c.chars;
}

TEST(ClassEditorRules, PagesDependOnKindReplicaAndLibraryType)
{
    const UINT G = kPageGeneral, O = kPageOptions, L = kPageListed, P = kPagePlugins, N = kPageNumbering,
               V = kPageVersions, R = kPageReplica, Loc = kPageLocation, Rm = kPageRecords;
    // The vectors are compared whole, so the order of the pages counts too. Kind 0 shows six
    // pages, to which the replica case appends R and Loc; kind 1 shows L, followed by Rm when
    // records are on; kind 2 shows none.
    struct Case { DWORD kind; bool replica; LONG lib; bool rm; std::vector<UINT> pages; } cases[] = {
        {0, false, vyxLibTypeBrixomDS, false, {G, O, L, P, N, V}},
        {1, false, vyxLibTypeBrixomDS, false, {L}},
        {2, false, vyxLibTypeBrixomDS, false, {}},
        {0, true, vyxLibTypeVelcorDoc, false, {G, O, L, P, N, V, R, Loc}},
        {1, false, vyxLibTypeHoldfastMgr, true, {L, Rm}},
        {0, false, vyxLibTypeHoldfastMgr, false, {G, O, L, P, N, V}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classPages(c.kind, c.replica, c.lib, c.rm), c.pages) << c.kind << " " << c.lib;
}

TEST(StateEditorRules, CallbacksArePackedWithoutTheNoneEntry)
{
    const std::string none = "<none>";
    // The none entry is recognised in either case, empty texts are dropped as well, and the
    // remaining names keep their order.
    EXPECT_EQ(packCallbacks({"<NONE>", "A", none}, none), (std::vector<std::string>{"A"}));
    EXPECT_EQ(packCallbacks({"", "B", "C"}, none), (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(packCallbacks({none, none, ""}, none).empty());
}

TEST(ClassificationListRules, TenRowsDuplicatesAndTheDefaultMark)
{
    ClassificationList list;
    // The ids differ from row to row, so none of the ten is refused as a duplicate.
    for (LONG i = 1; i <= 10; ++i)
        EXPECT_TRUE(list.add({false, "Plan " + std::to_string(i), "Type", 7, 100 + i, i}));
    EXPECT_TRUE(list.full());
    // These ids are new too, so the refusal can only come from the list being full.
    EXPECT_FALSE(list.add({false, "Plan 11", "Type", 7, 111, 11})) << "an eleventh row";
    EXPECT_TRUE(list.rows()[0].isDefault) << "the first row is the default";

    ClassificationList two;
    EXPECT_TRUE(two.add({false, "A", "T", 1, 2, 3}));
    // Rows are compared by their three ids and not by name: "A again" is refused, while the next
    // row gets in by differing in the last id alone.
    EXPECT_FALSE(two.add({false, "A again", "T", 1, 2, 3})) << "the same three ids";
    EXPECT_TRUE(two.add({false, "B", "T", 1, 2, 4}));
    EXPECT_FALSE(two.rows()[1].isDefault);
    two.remove({0});
    ASSERT_EQ(two.rows().size(), 1u);
    EXPECT_TRUE(two.rows()[0].isDefault) << "the default moves to the row left";
    two.remove({0});
    EXPECT_TRUE(two.rows().empty());

    ClassificationList moved;
    for (LONG i = 1; i <= 3; ++i)
        moved.add({false, "P", "T", 1, 1, i});
    moved.setDefault(2);
    // Both numbers refer to the rows as they stood before the call; once row 0 was gone, a list of
    // two would have no row 2. The default, row 2, is among those removed, so the mark passes to
    // the one row left.
    moved.remove({0, 2});
    ASSERT_EQ(moved.rows().size(), 1u);
    EXPECT_TRUE(moved.rows()[0].isDefault);
}

TEST(ClassificationListRules, StoresRowsInOrderAndMarksTheRestUnused)
{
    // Zeroed entries count as unused, so loading stops at entry 1 and does not reach the 9 in
    // entry 3.
    ClassMapEntry entries[kClassMapCount] = {};
    entries[0].lValue1 = 5;   // a stored row, read back first
    std::strcpy(entries[0].achText1, "Old");
    entries[0].lValue4 = 1;
    entries[3].lValue1 = 9;   // behind a gap: not a row
    ClassificationList list;
    list.load(entries);
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_TRUE(list.rows()[0].isDefault);
    list.add({false, "New", "Type", 2, 3, 4});
    // The mark belongs to one row at a time: giving it to row 1 takes it from row 0, whose lValue4
    // is stored as 0.
    list.setDefault(1);
    list.store(entries);
    EXPECT_EQ(entries[0].lValue4, 0);
    EXPECT_STREQ(entries[1].achText1, "New");
    // The ids go out in reverse order: 2, 3, 4 as added become lValue3, lValue2 and lValue1.
    EXPECT_EQ(entries[1].lValue1, 4);
    EXPECT_EQ(entries[1].lValue2, 3);
    EXPECT_EQ(entries[1].lValue3, 2);
    EXPECT_EQ(entries[1].lValue4, 1);
    // Storing writes -1 to the whole remainder, which also clears the stale 9 in entry 3.
    for (int i = 2; i < kClassMapCount; ++i)
        EXPECT_EQ(entries[i].lValue1, -1) << i;
}

TEST(SharedControls, TheFilteringEditRefusesNameBreakingCharacters)
{
    // Looping over a std::string leaves out the terminating null that a loop over the bare literal
    // would include.
    for (char c : std::string("\\/:*?\"<>,|"))
        for (DWORD options : {0u, kFilterNoBlanks, kFilterLettersAndDigits})
            EXPECT_FALSE(filteringEditTakes(c, options)) << c << " " << options;
    // Backspace must pass even the strictest filter, or typing could not be corrected. The byte
    // 0xC3 lies outside ASCII and is taken as a letter; it is negative where char is signed.
    struct Case { char c; DWORD options; bool taken; } cases[] = {
        {'_', kFilterLettersAndDigits, true}, {'.', kFilterLettersAndDigits, true}, {'\b', kFilterLettersAndDigits, true},
        {' ', 0, true}, {' ', kFilterNoBlanks, false}, {'-', 0, true}, {'-', kFilterLettersAndDigits, false},
        {'x', kFilterLettersAndDigits | kFilterNoBlanks, true}, {'7', kFilterLettersAndDigits, true},
        {'\xC3', kFilterLettersAndDigits, true}, {'#', kFilterLettersAndDigits, false}, {'#', 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filteringEditTakes(c.c, c.options), c.taken) << int(c.c) << " " << c.options;
}

TEST(SharedControls, TypedCharactersAreFilteredPastedTextIsNot)
{
    static const plat::DialogTemplate tpl{40790, "Filter", {{100, plat::ControlKind::kEdit}}};
    plat::Window window(tpl);
    ASSERT_TRUE(window.create());
    plat::Control& edit = *window.control(100);
    FilteringEdit filter(100, kFilterNoBlanks);
    filter.attach(edit);
    // The text is set before the event is sent, because the filter reacts to a change already made
    // and puts the earlier text back. The calls therefore build on each other.
    auto typed = [&](const std::string& text, plat::ControlEvent::Cause cause) {
        edit.setText(text);
        plat::ControlEvent e{};
        e.kind = plat::ControlEvent::kTextChanged;
        e.controlId = 100;
        e.cause = cause;
        filter.onEvent(edit, e);
        return edit.text();
    };
    EXPECT_EQ(typed("a", plat::ControlEvent::kByKeyboard), "a");
    EXPECT_EQ(typed("a ", plat::ControlEvent::kByKeyboard), "a") << "a typed blank";
    EXPECT_EQ(typed("a*", plat::ControlEvent::kByKeyboard), "a") << "a typed star";
    // The cause is the keyboard here too, so only the text tells this apart: it grows by four
    // characters at once, where the refused entries grew by one.
    EXPECT_EQ(typed("a b*c", plat::ControlEvent::kByKeyboard), "a b*c") << "pasted text";
}

TEST(SharedControls, TheSwatchKeepsItsColourWhenThePickerIsCancelled)
{
    qantest::UiScript ui;
    ColourSwatch swatch(7);
    EXPECT_EQ(swatch.colour(), 0u) << "black at creation";
    EXPECT_EQ(swatch.brush().colour, 0u);
    // The generation is noted before the clicks, so the test can tell a kept brush from one made
    // again in the same colour.
    const int made = swatch.brush().generation;
    plat::ControlEvent click{};
    click.kind = plat::ControlEvent::kClicked;
    click.controlId = 7;
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    // The result tells whether the colour changed, so a cancelled picker gives false.
    EXPECT_FALSE(swatch.onEvent(click));
    EXPECT_EQ(swatch.colour(), 0u);
    EXPECT_EQ(swatch.brush().generation, made) << "the brush stays";
    ui.answerOnce(plat::kColorDialogTemplate, [](plat::DialogDriver& d) {
        d.setValue(plat::kColorRed, 0);
        d.setValue(plat::kColorGreen, 128);
        d.setValue(plat::kColorBlue, 255);
        d.press(plat::IDOK);
    });
    EXPECT_TRUE(swatch.onEvent(click));
    EXPECT_EQ(swatch.colour(), plat::rgb(0, 128, 255));
    EXPECT_EQ(swatch.brush().colour, plat::rgb(0, 128, 255));
    EXPECT_EQ(swatch.brush().generation, made + 1);
}

TEST(LifecycleMapNode, TheRequestCarriesModeEditFlagOptionAndClass)
{
    ClientLib lib{};
    lib.session.hdr.libType = vyxLibTypeHoldfastMgr;
    for (auto [mode, edit] : {std::pair{kModeView, 0}, std::pair{kModeEdit, 1}}) {
        // The option goes in as bit 1, which has the value 2, but must arrive in the request as 1.
        DmCmd* request = newMapRequest(&lib, "Contracts", mode, 1u << 1);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->hdr.objType, vyxDmObjTypeDmCmd);
        EXPECT_EQ(request->hdr.dwFlags & 0x1820u, 0x1820u) << "bits 5, 11 and 12";
        LONG values[3];
        // The three values fill the twelve bytes from 3828 up to the class name at 3840. Copying
        // them out avoids reading a LONG through a cast byte pointer.
        std::memcpy(values, reinterpret_cast<const BYTE*>(request) + 3828, sizeof values);
        EXPECT_EQ(values[0], mode);
        EXPECT_EQ(values[1], edit);
        EXPECT_EQ(values[2], 1) << "the class option";
        EXPECT_STREQ(reinterpret_cast<const char*>(request) + 3840, "Contracts");
        DmObj* object = reinterpret_cast<DmObj*>(request);
        // The caller owns the request and frees it in each pass, after the last check that reads
        // it.
        vyxdmobj_ObjectAllocFree(&object);
    }
}

} // namespace
