// designer/areas/rendition/tests/editor_test.cpp — the rendition
// configuration editor driven as a user drives it over a Holdfast library:
// the tabs and lists each type brings, the forced always-new setting, the
// thumbnail grid, group entries and their default, and a configuration
// made here read back by the rendition service's own rules.

#include "designer/areas/rendition/outputdlg.h"
#include "designer/areas/rendition/rendcfgdlg.h"

#include "designer/areas/common/tests/areatest.h"
#include "designer/core/tests/holdfastlib.h"
#include "services/rendition/rnprc.h"

#include "platform/colordialog.h"
#include "platform/fontdialog.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include "library/libcfgdlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace {

using namespace cfgrn;
using cfgarea::kQdName;
using cfgarea::kQdState;
using cfgarea::kQdTabs;
using cfgarea::kQdType;
using V = std::vector<std::string>;

// Makes an initialised Holdfast rendition configuration that carries nothing but a name. The
// library helpers work on the common DmObj header, hence the cast. The name is what a later
// retrieve looks the record up by, so callers that store or read must pass one.
std::unique_ptr<RenditionCfg> blankConfig(const char* name = "")
{
    auto cfg = std::make_unique<RenditionCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeRenditionCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, name);
    return cfg;
}

// Follows the default index through removals. B is added as the default at index 1; removing A
// shifts it to 0, and removing B itself must reset it to -1 rather than let C inherit the place.
TEST(RenditionGroup, EntriesKeepTheirDefaultAndStopAtTwenty)
{
    auto cfg = blankConfig("Group");
    // The default is an index into the entries, so having none must be -1; a 0 here would already
    // name the first entry.
    cfg->rendition.type5.lValue = -1;
    for (const char* c : {"A", "B", "C"})
        ASSERT_TRUE(addGroupEntry(*cfg, {c, "Type", "x", 0, std::string(c) == "B"}));
    ASSERT_TRUE(removeGroupEntry(*cfg, 0));
    EXPECT_EQ(cfg->rendition.type5.lValue, 0);
    EXPECT_STREQ(cfg->rendition.type5.entries[0].achName1, "B") << "the same configuration stays the default";
    ASSERT_TRUE(removeGroupEntry(*cfg, 0));
    EXPECT_EQ(cfg->rendition.type5.lValue, -1) << "removing the default leaves none";
    ASSERT_EQ(groupEntries(*cfg).size(), 1u);
    // C still holds one place, so the count starts at 1 and kMaxGroupEntries - 1 additions fill
    // the list exactly.
    for (int i = 1; i < kMaxGroupEntries; ++i)
        ASSERT_TRUE(addGroupEntry(*cfg, {"R" + std::to_string(i), "", "", 0, false}));
    EXPECT_FALSE(addGroupEntry(*cfg, {"One more", "", "", 0, false}));
    // Taking one from the middle of the full list must free a place at its end, so the next
    // addition succeeds.
    ASSERT_TRUE(removeGroupEntry(*cfg, 5));
    EXPECT_TRUE(addGroupEntry(*cfg, {"One more", "", "", 0, false})) << "room again";
}

// Checks the search for cycles without a library: a map plays the stored groups and a callback
// reads them. In the first case the map is empty, so the loop has to be found by comparing the
// entry name with the configuration's own, and "self" against "Self" shows that case is ignored.
TEST(RenditionGroup, AGroupThatReachesItselfIsFound)
{
    using Groups = std::map<std::string, V>;
    struct Case { const char* what; Groups groups; V entries; bool loops; } cases[] = {
        {"itself", {}, {"self"}, true},
        {"through another group", {{"Mid", {"Other", "Self"}}}, {"Mid"}, true},
        {"groups that end", {{"Mid", {"Pdf"}}}, {"Mid", "Tiff"}, false},
    };
    for (const Case& c : cases) {
        auto cfg = blankConfig("Self");
        for (const std::string& e : c.entries)
            addGroupEntry(*cfg, {e, "", "", 0, false});
        // The callback gets its data through a plain void pointer, which cannot take the address
        // of the const table entry, so each case works on its own copy.
        Groups groups = c.groups;
        // The reader captures nothing; it finds the map through p. It returns false for a name it
        // cannot read and otherwise fills out as a group.
        auto read = [](void* p, const std::string& name, RenditionCfg& out) {
            const Groups& g = *static_cast<const Groups*>(p);
            const auto it = g.find(name);
            // Pdf, Tiff and Other have no entry in the map. An unreadable name must end its branch
            // without counting as a loop, and without ending the whole search: in the second case
            // Other comes before Self, and the loop through Self must still be found.
            if (it == g.end())
                return false;
            // Starting from an empty record keeps entries left in out by an earlier read from
            // mixing with those added below.
            out = RenditionCfg{};
            out.dwType = kTypeGroup;
            for (const std::string& e : it->second)
                addGroupEntry(out, {e, "", "", 0, false});
            return true;
        };
        EXPECT_EQ(groupReachesItself(*cfg, read, &groups), c.loops) << c.what;
    }
}

// Runs three list kinds through one sequence: fill to the limit, be refused once, remove one, add
// again. Each row supplies its own add, remove and count, so a further list needs just another
// row.
TEST(RenditionLists, WatermarksRulesAndEntriesStopAtTheirLimits)
{
    struct Case { const char* what; int limit; std::function<bool(RenditionCfg&, int)> add;
                  std::function<bool(RenditionCfg&, int)> remove; std::function<std::size_t(const RenditionCfg&)> count; }
        cases[] = {
            {"watermarks", kMaxWatermarks,
             [](RenditionCfg& c, int i) { return addWatermark(c, {"Mark " + std::to_string(i), "Sans", 12}, -1); },
             [](RenditionCfg& c, int i) { return removeWatermark(c, i); },
             [](const RenditionCfg& c) { return watermarks(c).size(); }},
            {"size rules", kMaxTiffRules,
             [](RenditionCfg& c, int i) { return addTiffRule(c, {"Type", "v" + std::to_string(i), 0, 500, 600}); },
             [](RenditionCfg& c, int i) { return removeTiffRule(c, i); },
             [](const RenditionCfg& c) { return tiffRules(c).size(); }},
            {"group entries", kMaxGroupEntries,
             [](RenditionCfg& c, int i) { return addGroupEntry(c, {"R" + std::to_string(i), "", "", 0, false}); },
             [](RenditionCfg& c, int i) { return removeGroupEntry(c, i); },
             [](const RenditionCfg& c) { return groupEntries(c).size(); }},
        };
    for (const Case& c : cases) {
        auto cfg = blankConfig("Lists");
        // The index goes into each value or name, so the additions are distinct. For size rules
        // this matters, because a rule with a property and value already present would replace the
        // old one instead of using up a place.
        for (int i = 0; i < c.limit; ++i)
            ASSERT_TRUE(c.add(*cfg, i)) << c.what << " " << i;
        // The number c.limit has not been used yet, so this is a real extra row and not a
        // replacement that would succeed on a full list.
        EXPECT_FALSE(c.add(*cfg, c.limit)) << c.what << ": one past the limit";
        ASSERT_TRUE(c.remove(*cfg, 1)) << c.what;
        // The refused addition must leave nothing behind: limit rows less the removed one gives
        // limit - 1.
        EXPECT_EQ(c.count(*cfg), static_cast<std::size_t>(c.limit - 1)) << c.what;
        EXPECT_TRUE(c.add(*cfg, c.limit + 1)) << c.what << ": room again";
    }
}

// Covers the two ways a row is replaced. A watermark is replaced by the row index given as the
// last argument, with -1 meaning append; a size rule is replaced when its property and value match
// an existing one.
TEST(RenditionLists, ARowSelectedOrAMatchingRuleIsReplacedInPlace)
{
    auto cfg = blankConfig("Replace");
    ASSERT_TRUE(addWatermark(*cfg, {"Draft", "Sans", 10}, -1));
    ASSERT_TRUE(addWatermark(*cfg, {"Copy", "Sans", 10}, -1));
    EXPECT_FALSE(addWatermark(*cfg, {"", "Sans", 10}, -1)) << "an empty value is not added";
    // Index 0 overwrites Draft, so the count stays at two and Copy keeps its place.
    ASSERT_TRUE(addWatermark(*cfg, {"Final", "Serif", 14}, 0));
    ASSERT_EQ(watermarks(*cfg).size(), 2u);
    EXPECT_EQ(watermarks(*cfg)[0].value, "Final");
    EXPECT_EQ(watermarks(*cfg)[0].fontSize, 14);

    ASSERT_TRUE(addTiffRule(*cfg, {"Type", "Drawing", 0, 2000, 1500}));
    ASSERT_TRUE(addTiffRule(*cfg, {"Type", "Photo", 0, 800, 600}));
    // This differs from the first rule in letter case and in its comparison, 1 instead of 0, and
    // must still count as the same rule. Matching therefore goes by property and value without
    // regard to case.
    ASSERT_TRUE(addTiffRule(*cfg, {"type", "drawing", 1, 4000, 3000}));
    const auto rules = tiffRules(*cfg);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].width, 4000) << "the same property and value keep their place";
    EXPECT_EQ(rules[1].value, "Photo");
    // Sizes outside the range are pulled to its ends and the rule is accepted: the width 5 becomes
    // 100 and the height 5000000 becomes 1000000.
    EXPECT_TRUE(addTiffRule(*cfg, {"Size", "Tiny", 0, 5, 5000000}));
    EXPECT_EQ(tiffRules(*cfg)[2].width, 100) << "sizes within their range";
    EXPECT_EQ(tiffRules(*cfg)[2].height, 1000000);
}

// Gives a test a fresh Holdfast library and a script that plays the user. Modal dialogs block
// their caller, so the user's steps are handed over as a function before the dialog opens; the
// helpers then store records directly and read them back to see what the dialog really wrote.
class RenditionEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each test, and the counter gives each one its own repository name, so
        // records stored by one test cannot turn up in the next.
        static int repositories = 0;
        // The library's command server stays loaded for the whole run.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // the server module.
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgrn_editor_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
        // The standing answer to message boxes. The low four bits of the type hold the button set:
        // a Yes/No question is answered No, everything else OK. Tests rely on this No to see that
        // a replace is declined.
        ui.answerMessageBox([](const plat::SeenMessageBox& box) {
            return (box.type & 0xF) == plat::MB_YESNO ? plat::IDNO : plat::IDOK;
        });
    }
    // Opens the editor in the given mode and lets body act as the user. The answer must be
    // registered before doModal, which returns only when the dialog has closed; body therefore has
    // to end by closing it. The result tells whether the dialog stored the configuration.
    bool edit(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kRenditionCfgDialog, body);
        // In New mode the name argument is ignored and the record starts unnamed, so body has to
        // type the name itself before it can store.
        auto record = blankConfig(mode == cfgarea::kModeNew ? "" : name);
        RenditionCfgDialog dialog(lib, record.get(), mode, "");
        dialog.doModal();
        return dialog.stored();
    }
    // Reads a configuration into a fresh record that holds just the name, so whatever else it
    // contains came from the library. The check is an EXPECT because GoogleTest's fatal assertions
    // cannot be used in a function that returns a value.
    std::unique_ptr<RenditionCfg> read(const char* name)
    {
        auto record = blankConfig(name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record.get()), lib, {}), S_OK) << name;
        return record;
    }
    // Puts a record into the library without the editor. A failed assertion leaves this helper but
    // not the calling test, which goes on and then fails where it misses the record.
    void store(const RenditionCfg& cfg)
    {
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(&cfg), nullptr, cfgarea::kModeNew,
                                                   lib, {}),
                  S_OK);
    }
    // Reads the tab captions from the control itself, so the result is what the dialog shows at
    // that moment, in display order.
    static V tabs(plat::DialogDriver& d)
    {
        V out;
        for (int i = 0; i < d.control(kQdTabs)->itemCount(); ++i)
            out.push_back(d.control(kQdTabs)->itemText(i));
        return out;
    }

    // Collects the answers of the test and the message boxes shown so far. The list of boxes grows
    // over the whole test, so tests compare sizes or expect a total.
    qantest::UiScript ui;
    designertest::LibraryList libraries;
    // Borrowed from libraries, which has to outlive its use; at index 0 it is the library that the
    // dialogs edit.
    ClientLib* lib = nullptr;
};

// Walks one open dialog through the types, so it also shows that controls are set back properly
// when the type changes, not just when the dialog opens.
TEST_F(RenditionEditor, EachTypeBringsItsTabsStatesAndAlwaysNewSetting)
{
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        // The order matters beyond this check: other tests pick a type by its index here, such as
        // 2 for Thumbnail, 4 for XML Publish and 5 for User Defined.
        EXPECT_EQ(d.items(kQdType), (V{"PDF", "TIFF", "Thumbnail", "Native", "XML Publish", "User Defined", "Group"}));
        const V withCallbacks{"General", "Processing", "Options", "Callbacks"};
        const V without{"General", "Processing", "Options"};
        // The index is the row in the type list. Group alone has no Held state, and Thumbnail and
        // Group alone force a new rendition.
        struct Case { int index; V tabs; bool held; bool alwaysNewForced; } cases[] = {
            {0, withCallbacks, true, false}, {1, withCallbacks, true, false}, {2, without, true, true},
            {3, withCallbacks, true, false}, {4, withCallbacks, true, false}, {5, without, true, false},
            {6, without, false, true},
        };
        for (const Case& c : cases) {
            ASSERT_TRUE(d.select(kQdType, c.index));
            EXPECT_EQ(tabs(d), c.tabs) << c.index;
            const V states = d.items(kQdState);
            EXPECT_EQ(std::find(states.begin(), states.end(), "Held") != states.end(), c.held) << c.index;
            EXPECT_EQ(d.control(kRcAlwaysNew)->isEnabled(), !c.alwaysNewForced) << c.index;
            // Forced means both ticked and disabled; a disabled box left empty would show the user
            // the opposite of what is stored.
            if (c.alwaysNewForced) {
                EXPECT_EQ(d.control(kRcAlwaysNew)->checked(), 1) << c.index;
            }
        }
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
}

// Sets up a thumbnail in the editor, then gives the two stored option words to the service's own
// planning function. This ties the bit layout written by the editor to the one the service reads.
TEST_F(RenditionEditor, AThumbnailMadeHereIsWhatTheServicePlans)
{
    const bool stored = edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kQdName, "Thumbs"));
        ASSERT_TRUE(d.select(kQdType, 2));
        ASSERT_TRUE(d.select(kQdTabs, 2));
        ASSERT_TRUE(d.select(kRcThumbSize, 1));         // 128 x 128
        ASSERT_TRUE(d.select(kRcThumbBackground, 1));   // black
        ASSERT_TRUE(d.select(kRcThumbGrid, 2));         // nine sections
        // The section boxes have consecutive ids from kRcThumbSection1, so section n is at offset
        // n - 1. The box at offset 9, the tenth, must stay hidden with nine sections.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(d.control(kRcThumbSection1 + i)->checked(), 1) << "a new grid starts with every section";
        EXPECT_FALSE(d.control(kRcThumbSection1 + 9)->isVisible());
        ASSERT_TRUE(d.setCheck(kRcThumbWholePage, false));
        // Offsets 0 and 2 are left ticked. The plan counts sections from one, so they come back
        // below as 1 and 3.
        for (int i : {1, 3, 4, 5, 6, 7, 8})
            ASSERT_TRUE(d.setCheck(kRcThumbSection1 + i, false));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(stored);
    auto back = read("Thumbs");
    EXPECT_TRUE(back->dwFlags1 & kAlwaysNew) << "a thumbnail always makes a new rendition";
    EXPECT_EQ(rn::renditionType(*back), kTypeThumbnail);
    // The size, background and grid come from dwOptions, while the ticked boxes come from dwFlags;
    // both are needed for a plan.
    const rn::ThumbnailPlan plan = rn::thumbnailPlan(back->rendition.type2.dwOptions,
                                                               back->rendition.type2.dwFlags);
    EXPECT_EQ(plan.width, 128);
    EXPECT_EQ(plan.height, 128);
    EXPECT_EQ(plan.background, "0,0,0");
    EXPECT_EQ(plan.sections, 9);
    EXPECT_FALSE(plan.whole);
    EXPECT_EQ(plan.sectionRuns, (std::vector<int>{1, 3}));
}

// Tells visible from enabled on the PDF sub pages: the chosen page and printing side decide what
// is shown, the check boxes and radio buttons what can be used.
TEST_F(RenditionEditor, ThePdfSubPagesShowWhatTheirChoicesAsk)
{
    edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        // No type is chosen first. A new configuration opens as a PDF, and tab 2 is its Options
        // tab.
        ASSERT_TRUE(d.select(kQdTabs, 2));
        EXPECT_EQ(d.items(kRcPdfTabs), (V{"Printing", "PDF Generation", "Watermarks"}));
        // Printing: the system printer's side until a print configuration is chosen.
        struct Shown { int id; bool visible; };
        // Takes pairs of control id and expected visibility, and names the situation and the id on
        // failure, since one call checks several controls.
        auto expectShown = [&](const char* what, std::initializer_list<Shown> shown) {
            for (const Shown& s : shown)
                EXPECT_EQ(d.visible(s.id), s.visible) << what << " " << s.id;
        };
        EXPECT_EQ(d.checked(kRcPdfBySystem), 1);
        EXPECT_EQ(d.checked(kRcPdfConvert), 1);
        expectShown("system printer", {{kRcPdfPrinter, true}, {kRcPdfShellPrint, true}, {kRcPdfPrintCfg, false},
                                       {kRcPdfGenerate, false}, {kRcMarks, false}});
        EXPECT_FALSE(d.enabled(kRcPdfPrinter)) << "printing is off";
        ASSERT_TRUE(d.setCheck(kRcPdfPrint, true));
        EXPECT_TRUE(d.enabled(kRcPdfPrinter));
        // Choosing a print configuration swaps the controls. The printer was enabled a moment ago
        // and must now be hidden, so its state from the other side does not linger on the page.
        ASSERT_TRUE(d.press(kRcPdfWithConfig));
        EXPECT_EQ(d.checked(kRcPdfBySystem), 0);
        expectShown("print configuration", {{kRcPdfPrinter, false}, {kRcPdfNoConversion, false},
                                            {kRcPdfPrintCfg, true}});
        // Generation: the distiller's job options, or the program of its own.
        ASSERT_TRUE(d.select(kRcPdfTabs, 1));
        expectShown("generation", {{kRcPdfPrint, false}, {kRcPdfGenerate, true}, {kRcPdfJobOptions, true}});
        // The check box switches generation on, and the choice below it decides which field can be
        // used. Right after ticking, the job options apply; after kRcPdfCustom the two fields
        // trade places.
        ASSERT_TRUE(d.setCheck(kRcPdfGenerate, true));
        EXPECT_TRUE(d.enabled(kRcPdfJobOptions));
        EXPECT_FALSE(d.enabled(kRcPdfGenerator));
        ASSERT_TRUE(d.press(kRcPdfCustom));
        EXPECT_FALSE(d.enabled(kRcPdfJobOptions));
        EXPECT_TRUE(d.enabled(kRcPdfGenerator));
        // Watermarks: the pages only for a range.
        ASSERT_TRUE(d.select(kRcPdfTabs, 2));
        expectShown("all pages", {{kRcMarks, true}, {kRcMarkColour, true}, {kRcMarkStart, false}, {kRcPdfGenerate, false}});
        // Row 1 is the page range and row 0 all pages; the start and end fields appear with the
        // range.
        ASSERT_TRUE(d.select(kRcMarkRange, 1));
        expectShown("a range", {{kRcMarkStart, true}, {kRcMarkEnd, true}});
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
}

// Follows a watermark from the pickers through the list and the library to the keys the service
// derives from it. On the way it covers inserting a property, refusing one that does not fit, and
// replacing a row.
TEST_F(RenditionEditor, AWatermarkMadeWithTheFontAndColourPickersIsWhatTheServiceHandsOn)
{
    // The font picker is answered before the editor opens, because it comes up from inside the
    // editor's own modal loop. The face and size chosen here must appear in the editor's fields.
    ui.answer(plat::kFontDialogTemplate, [](plat::DialogDriver& f) {
        EXPECT_TRUE(f.visible(plat::kFontUnderline)) << "the effects";
        ASSERT_TRUE(f.type(plat::kFontFace, "DejaVu Serif"));
        ASSERT_TRUE(f.setValue(plat::kFontSize, 36));
        ASSERT_TRUE(f.press(plat::IDOK));
    });
    ui.answer(plat::kColorDialogTemplate, [](plat::DialogDriver& c) {
        // Green is left as it was, and the expected #C00020 shows that it was 0 to begin with.
        ASSERT_TRUE(c.setValue(plat::kColorRed, 0xC0));
        ASSERT_TRUE(c.setValue(plat::kColorBlue, 0x20));
        ASSERT_TRUE(c.press(plat::IDOK));
    });
    const bool stored = edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kQdName, "Stamped"));
        ASSERT_TRUE(d.select(kQdTabs, 2));
        ASSERT_TRUE(d.select(kRcPdfTabs, 2));
        ASSERT_TRUE(d.type(kRcMarkValue, "CONFIDENTIAL"));
        ASSERT_TRUE(d.press(kRcMarkChooseFont));
        EXPECT_EQ(d.text(kRcMarkFont), "DejaVu Serif");
        EXPECT_EQ(d.text(kRcMarkSize), "36");
        // The colour field is not pressed like a button; a mouse release inside it opens the
        // colour picker.
        ASSERT_TRUE(plat::UserInput(d.window()).mouse(kRcMarkColour, plat::ControlEvent::kMouseUp, 3, 3));
        ASSERT_TRUE(d.select(kRcMarkRange, 1));
        // Gives each number a different value, so two fields stored in each other's place would
        // show up in the keys below.
        for (auto [id, value] : {std::pair{kRcMarkStart, 2}, {kRcMarkEnd, 9}, {kRcMarkX, 10}, {kRcMarkY, 90},
                                 {kRcMarkAngle, 45}, {kRcMarkOpacity, 30}})
            ASSERT_TRUE(d.setValue(id, value)) << id;
        ASSERT_TRUE(d.press(kRcMarkAdd));
        ASSERT_TRUE(d.type(kRcMarkValue, "Copy "));
        // A property's text in the watermark: the library's property picker.
        ui.answerOnce(30720, [](plat::DialogDriver& p) {
            ASSERT_TRUE(p.select(30729, 0));
            // The 1 and 8 set here come back at the end of the inserted text as [1,8]%, which the
            // check on the second row looks for.
            ASSERT_TRUE(p.setValue(30724, 1));
            ASSERT_TRUE(p.setValue(30727, 8));
            ASSERT_TRUE(p.press(30721));
        });
        ASSERT_TRUE(d.press(kRcMarkInsert));
        // One that would not fit the value whole is not put in.
        const std::string before = d.text(kRcMarkValue);
        // Sixty characters leave too little room for the property text. A partly copied property
        // would be broken text, so the insertion has to leave the value exactly as it was.
        ASSERT_TRUE(d.type(kRcMarkValue, std::string(60, 'x')));
        ui.answerOnce(30720, [](plat::DialogDriver& p) {
            ASSERT_TRUE(p.select(30729, 0));
            ASSERT_TRUE(p.press(30721));
        });
        ASSERT_TRUE(d.press(kRcMarkInsert));
        EXPECT_EQ(d.text(kRcMarkValue), std::string(60, 'x'));
        // Brings back the text with the first property inserted, which is what the second
        // watermark is meant to hold.
        ASSERT_TRUE(d.type(kRcMarkValue, before));
        ASSERT_TRUE(d.select(kRcMarkRange, 0));
        ASSERT_TRUE(d.press(kRcMarkAdd));
        const V listed = d.items(kRcMarks);
        // Add appended the second watermark and did not overwrite the first, so adding a row does
        // not leave it selected for replacement.
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0], "CONFIDENTIAL");
        // The property's name depends on what the library offers first, so only the text around it
        // is compared.
        EXPECT_TRUE(listed[1].starts_with("Copy %") && listed[1].ends_with("[1,8]%")) << listed[1];
        // Choosing a row brings its fields back; Add then replaces it.
        ASSERT_TRUE(d.select(kRcMarks, 0));
        EXPECT_EQ(d.text(kRcMarkValue), "CONFIDENTIAL");
        EXPECT_EQ(d.control(kRcMarkAngle)->value(), 45);
        EXPECT_TRUE(d.visible(kRcMarkStart)) << "its range";
        // The tool tip gives the colour as red, green and blue in hex, which lets the test read a
        // field that has no text.
        EXPECT_EQ(d.control(kRcMarkColour)->toolTip(), "#C00020");
        // Row 0 is still selected, so Add replaces it in place; the list keeps two rows and the
        // second one is untouched.
        ASSERT_TRUE(d.type(kRcMarkValue, "SECRET"));
        ASSERT_TRUE(d.press(kRcMarkAdd));
        EXPECT_EQ(d.items(kRcMarks), (V{"SECRET", listed[1]}));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(stored);
    auto back = read("Stamped");
    // The last argument turns property texts into values. Returning the text unchanged keeps
    // library properties out of the test, so the keys show what was stored.
    const rn::KeyValues keys = rn::watermarkKeys(back->rendition.type0.channels, kRendChannelCount,
                                                 [](const std::string& text) { return text; });
    // One watermark yields twelve keys, so the first twelve belong to row 0. With two watermarks
    // the total must be 24, which means the one for all pages writes its full set as well.
    const rn::KeyValues first(keys.begin(), keys.begin() + 12);
    EXPECT_EQ(first, (rn::KeyValues{{"Value_0", "SECRET"}, {"Type_0", "0"}, {"PageRange_0", "1"},
                                    {"PageXLocation_0", "10"}, {"PageYLocation_0", "90"},
                                    {"TextColor_0", std::to_string(plat::rgb(0xC0, 0, 0x20))}, {"TextAngle_0", "45"},
                                    {"Opacity_0", "30"}, {"StartPage_0", "2"}, {"EndPage_0", "9"},
                                    {"Font_0", "DejaVu Serif"}, {"FontSize_0", "36"}}));
    EXPECT_EQ(keys.size(), 24u) << "two watermarks";
}

// View mode must block changes without blocking the look around: the sub page tabs still work
// while the fields on them are disabled.
TEST_F(RenditionEditor, InViewModeThePdfSubPagesCanBeTurnedButNothingChanged)
{
    auto cfg = blankConfig("Shown");
    cfg->rendition.type0.dwOptions = 0x1 | 0x8;   // printing, with a print configuration
    addWatermark(*cfg, {"Draft", "Sans", 10}, -1);
    store(*cfg);
    edit(cfgarea::kModeView, "Shown", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        // The stored options select a print configuration, so its field is shown at once, without
        // a click in the dialog.
        EXPECT_TRUE(d.visible(kRcPdfPrintCfg));
        // Printing is switched on in the stored record, so the box is disabled because of the mode
        // and not because of its setting.
        EXPECT_FALSE(d.enabled(kRcPdfPrint));
        ASSERT_TRUE(d.select(kRcPdfTabs, 2));
        EXPECT_EQ(d.items(kRcMarks), V{"Draft"});
        EXPECT_FALSE(d.enabled(kRcMarkAdd));
        EXPECT_FALSE(d.enabled(kRcMarkValue));
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
}

// A selected row must fill the edit fields from its own data. In both lists the rows share the
// leading name and differ in the later fields, so a lookup by that name would bring back the wrong
// row.
TEST_F(RenditionEditor, ChoosingARuleOrAGroupEntryBringsItsFieldsBack)
{
    auto tiff = blankConfig("Sizes");
    tiff->dwType = kTypeTiff;
    addTiffRule(*tiff, {"Title", "Plan", 0, 800, 600});
    addTiffRule(*tiff, {"Title", "Photo", 1, 2400, 1800});
    store(*tiff);
    edit(cfgarea::kModeEdit, "Sizes", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        // The rules with the default size, or the size plug-in alone.
        for (auto [source, rules] : {std::pair{1, false}, {0, true}}) {
            // Source 1 shows the plug-in and source 0 the rules with the default size. The loop
            // ends on 0 so that the rule list is visible for the selection that follows.
            ASSERT_TRUE(d.select(kRcTiffSource, source));
            EXPECT_EQ(d.visible(kRcRules), rules) << source;
            EXPECT_EQ(d.visible(kRcTiffWidth), rules) << source;
            EXPECT_EQ(d.visible(kRcTiffPlugin), !rules) << source;
        }
        ASSERT_TRUE(d.select(kRcRules, 1));
        EXPECT_EQ(d.text(kRcRuleValue), "Photo");
        EXPECT_EQ(d.selection(kRcRuleCompare), 1);
        EXPECT_EQ(d.text(kRcRuleWidth), "2400");
        EXPECT_EQ(d.text(kRcRuleHeight), "1800");
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
    // The group entries below refer to Pdf, so it has to exist in the library before the editor
    // fills its list of configurations.
    store(*blankConfig("Pdf"));
    auto group = blankConfig("Route");
    group->dwType = kTypeGroup;
    // Without this, index 0 would stand as the default before an entry asks for it.
    group->rendition.type5.lValue = -1;
    addGroupEntry(*group, {"Pdf", "Title", "x", 0, false});
    addGroupEntry(*group, {"Pdf", "Title", "Report", 1, true});
    store(*group);
    edit(cfgarea::kModeEdit, "Route", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        ASSERT_TRUE(d.select(kRcGroupEntries, 1));
        EXPECT_EQ(d.text(kRcGroupConfig), "Pdf");
        EXPECT_EQ(d.text(kRcGroupValue), "Report");
        EXPECT_EQ(d.selection(kRcGroupCompare), 1);
        EXPECT_EQ(d.checked(kRcGroupDefault), 1);
        // Going back to the first entry must clear the box; the default tick belongs to row 1 and
        // must not stay from the earlier selection.
        ASSERT_TRUE(d.select(kRcGroupEntries, 0));
        EXPECT_EQ(d.checked(kRcGroupDefault), 0);
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
}

// Switching from sixteen sections to four hides twelve boxes. Their stored bits must survive the
// edit, although the dialog no longer shows them.
TEST_F(RenditionEditor, TheSectionsOfOtherGridsKeepTheirBits)
{
    auto cfg = blankConfig("Grid");
    cfg->dwType = kTypeThumbnail;
    // The grid sits in dwOptions from bit 9 up, with 3 for sixteen sections; this is the same
    // numbering as the rows of the grid list, where 1 is four and 2 is nine.
    cfg->rendition.type2.dwOptions = 3u << 9;   // sixteen sections
    // Seventeen bits are set, so a bit that is wrongly cleared shows up in the result.
    cfg->rendition.type2.dwFlags = 0x1FFFF;
    store(*cfg);
    edit(cfgarea::kModeEdit, "Grid", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        ASSERT_TRUE(d.select(kRcThumbGrid, 1));   // four sections
        ASSERT_TRUE(d.setCheck(kRcThumbSection1 + 1, false));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    // Section 2 is bit 2, worth 4: 0x1FFFF less 4 is 0x1FFFB. Any other value means that a hidden
    // section, or another visible one, was changed too.
    EXPECT_EQ(read("Grid")->rendition.type2.dwFlags, 0x1FFFBu) << "section 2 off; sections 5 to 16 as they were";
}

// The document buttons follow the kind of the second source and its check box. The test also
// presses Select where no desktop can answer, and then stores, to see that the old document id is
// kept.
TEST_F(RenditionEditor, TheXmlPublishDocumentIsPickedOnlyWhenItsSourceIsChosen)
{
    auto cfg = blankConfig("Publish");
    cfg->dwType = kTypeXml;
    cfg->rendition.type7.dwOptions = 0x10;   // a second source: a library document
    // The id is later compared byte by byte, so its unused parts are cleared before the type and
    // item id go in.
    std::memset(&cfg->rendition.type7.docId, 0, sizeof cfg->rendition.type7.docId);
    cfg->rendition.type7.docId.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(cfg->rendition.type7.docId.id.holdfast.achItemId, 27, "X-5A");
    store(*cfg);
    // The id is read back before the edit, so the later comparison is against the form the library
    // keeps and not the one built here.
    const DocId chosen = read("Publish")->rendition.type7.docId;
    // The title is read through the client, which says that no library
    // holds this document.
    std::size_t errors = 0;
    // The error may come more than once, so this answer stands for the whole test and counts. The
    // final check asks for at least one and does not depend on how often the title is read.
    ui.answer(13760, [&](plat::DialogDriver& d) {
        ++errors;
        d.press(13766);
    });
    const bool stored = edit(cfgarea::kModeEdit, "Publish", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        // The number in each case below is an index into this array: 0 document, 1 property, 2
        // named entry.
        const int kinds[] = {kRcXmlSecondDocument, kRcXmlSecondFromProperty, kRcXmlSecondDtd};
        // The document comes first and last, so the buttons must be disabled on leaving it and
        // enabled again on return.
        struct Case { int kind; bool document; } cases[] = {{0, true}, {2, false}, {1, false}, {0, true}};
        for (const Case& c : cases) {
            ASSERT_TRUE(d.press(kinds[c.kind]));
            EXPECT_EQ(d.control(kRcXmlSelect)->isEnabled(), c.document) << c.kind;
            EXPECT_EQ(d.control(kRcXmlProperties)->isEnabled(), c.document) << c.kind;
            EXPECT_EQ(d.control(kRcXmlSecondName)->isEnabled(), c.kind == 2) << c.kind;
            EXPECT_EQ(d.control(kRcXmlSecondProperty)->isEnabled(), c.kind == 1) << c.kind;
        }
        // No desktop runs here: the selection cannot be made, and says so.
        const std::size_t boxes = ui.messageBoxes().size();
        ASSERT_TRUE(d.press(kRcXmlSelect));
        ASSERT_EQ(ui.messageBoxes().size(), boxes + 1);
        // The kind is still a document here; taking away the second source alone must disable the
        // button.
        ASSERT_TRUE(d.setCheck(kRcXmlSecond, false));
        EXPECT_FALSE(d.control(kRcXmlSelect)->isEnabled());
        // Ticked again so that the stored record still has its second source and the id is kept
        // for a source in use.
        ASSERT_TRUE(d.setCheck(kRcXmlSecond, true));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::memcmp(&read("Publish")->rendition.type7.docId, &chosen, sizeof chosen), 0)
        << "a failed selection keeps the document";
    EXPECT_GE(errors, 1u);
}

// An id names a document only when it has both a library type and an item id that is more than
// blanks. Each row leaves one part out, and the last one has both.
TEST(XmlPublishDocumentId, ABlankIdNamesNoDocumentAndAsksTheClientNothing)
{
    struct Case {
        const char* what;
        LONG libType;
        const char* item;
        bool empty;
    } cases[] = {
        {"all zero", 0, "", true},
        {"type 3, blank item id", vyxLibTypeHoldfastMgr, "   ", true},
        {"type 2, empty item id", vyxLibTypeBrixomDS, "", true},
        {"no library type", 0, "X-5A", true},
        {"a type 3 document", vyxLibTypeHoldfastMgr, " X-5A ", false},
    };
    for (const Case& c : cases) {
        DocId id;
        // Clears the whole id first, so the byte comparison at the end does not depend on leftover
        // memory.
        std::memset(&id, 0, sizeof id);
        id.lLibType = c.libType;
        // The item id lies in a different member for each library type. The rows without a type
        // use the Holdfast member, so "X-5A" there shows that text alone is not enough.
        if (c.libType == vyxLibTypeBrixomDS)
            vyxutil_utlSafeStrcpy(id.id.brixom.achItemId, sizeof id.id.brixom.achItemId, c.item);
        else
            vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, c.item);
        const DocId stored = id;
        EXPECT_EQ(cfgarea::documentIdIsEmpty(id), c.empty) << c.what;
        if (c.empty) {
            // S_FALSE means that there was nothing to show. The call is made for empty ids alone,
            // because a real one would go on to the client and need a library to answer.
            EXPECT_EQ(cfgarea::showDocumentProperties(id, plat::HWND{}), S_FALSE) << c.what;
        }
        // Blanks are ignored for the decision but not removed: " X-5A " must keep its spaces in
        // the caller's id.
        EXPECT_EQ(std::memcmp(&id, &stored, sizeof id), 0) << c.what << ": the id stays as stored";
    }
}

// Properties appear in the lists under their display names but are stored under their internal
// names. The test works out both from the library, picks by position, and compares the stored
// record with the internal ones.
TEST_F(RenditionEditor, EachXmlPublishChoiceEnablesItsOwnListAndStoresItsName)
{
    // These objects fill the two name lists of the Options tab: the exports the first, Component
    // the second.
    designertest::writeObjects(lib, 72, {"Export A", "Export B"});
    designertest::writeObjects(lib, 39, {"Component"});
    // The library's document properties: shown by display name, stored by name.
    utlVyxList found{};
    ASSERT_EQ(vyxcfgutil_cfgGetPropertyList(nullptr, &found, lib, 0, {}), S_OK);
    // Rows 1 and 0 are picked below, so fewer than two properties would leave nothing to tell them
    // apart.
    ASSERT_GE(vyxutil_utlVyxListHeldCount(&found, sizeof(NameEntry)), 2u);
    // Points into the list itself, so the names are copied into strings before the list is freed.
    const auto* entries = vyxutil_utlVyxListItems<NameEntry>(found);
    V names, shown;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(NameEntry)); ++i) {
        names.push_back(entries[i].achName);
        // A property without a display name is shown under its internal one, and the expected
        // texts must follow the same rule.
        shown.push_back(entries[i].achDisplayName[0] ? entries[i].achDisplayName : entries[i].achName);
    }
    vyxdmobj_NameListFree(&found);

    const bool stored = edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kQdName, "Publish"));
        ASSERT_TRUE(d.select(kQdType, 4));
        ASSERT_TRUE(d.select(kQdTabs, 2));
        EXPECT_EQ(d.items(kRcXmlName), (V{"Export A", "Export B"}));
        EXPECT_EQ(d.items(kRcXmlProperty), shown) << "the document properties";
        EXPECT_TRUE(d.enabled(kRcXmlName));
        EXPECT_FALSE(d.enabled(kRcXmlProperty));
        ASSERT_TRUE(d.press(kRcXmlFromProperty));
        EXPECT_FALSE(d.enabled(kRcXmlName));
        EXPECT_TRUE(d.enabled(kRcXmlProperty));
        // Row 1 here and row 0 for the second source: with different picks, a mix-up of the two
        // stored names cannot go unnoticed.
        ASSERT_TRUE(d.select(kRcXmlProperty, 1));
        EXPECT_EQ(d.items(kRcXmlSecondName), V{"Component"});
        EXPECT_EQ(d.items(kRcXmlSecondProperty), shown);
        ASSERT_TRUE(d.press(kRcXmlSecondFromProperty));
        ASSERT_TRUE(d.select(kRcXmlSecondProperty, 0));
        // Unticking and ticking the box again must not lose the choice made under it; the second
        // property is still expected in the stored record.
        ASSERT_TRUE(d.setCheck(kRcXmlSecond, false));
        for (int id : {kRcXmlText1, kRcXmlSecondDtd, kRcXmlSecondProperty})
            EXPECT_FALSE(d.enabled(id)) << id << ": the second source's group goes with its check box";
        ASSERT_TRUE(d.setCheck(kRcXmlSecond, true));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(stored);
    auto back = read("Publish");
    // Both property choices and the second source give 0x1 | 0x4 | 0x10 = 0x15. The mask leaves
    // out higher bits, which this test does not set.
    EXPECT_EQ(back->rendition.type7.dwOptions & 0x1Fu, 0x1u | (1u << 2) | 0x10u);
    EXPECT_EQ(std::string(back->rendition.type7.achName1), names[1]);
    EXPECT_EQ(std::string(back->rendition.type7.achName2), names[0]);
    // Read again, the property is chosen by its name.
    edit(cfgarea::kModeEdit, "Publish", [&](plat::DialogDriver& d) {
        // The way back: the stored internal name has to select the row with the matching display
        // name.
        EXPECT_EQ(d.checked(kRcXmlFromProperty), 1);
        EXPECT_EQ(d.text(kRcXmlProperty), shown[1]);
        EXPECT_EQ(d.checked(kRcXmlSecondFromProperty), 1);
        EXPECT_EQ(d.text(kRcXmlSecondProperty), shown[0]);
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
}

// Builds the circle Outer, Loop, Outer across stored records. The editor lets Loop into the list
// and refuses it at OK, since it is the stored Loop that shows where it leads.
TEST_F(RenditionEditor, AGroupTakesItsEntriesAndRefusesToReachItself)
{
    auto pdf = blankConfig("Pdf");
    store(*pdf);
    // Loop is stored before the Outer it refers to exists. Storing directly does not check
    // entries, which is how the half-finished circle gets into the library.
    auto loop = blankConfig("Loop");
    loop->dwType = kTypeGroup;
    addGroupEntry(*loop, {"Outer", "", "", 0, true});
    store(*loop);
    auto outer = blankConfig("Outer");
    outer->dwType = kTypeGroup;
    store(*outer);
    edit(cfgarea::kModeEdit, "Outer", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        const V offered = d.items(kRcGroupConfig);
        EXPECT_EQ(std::find(offered.begin(), offered.end(), "Outer"), offered.end()) << "not itself";
        ASSERT_TRUE(d.selectText(kRcGroupConfig, "Pdf"));
        ASSERT_TRUE(d.setCheck(kRcGroupDefault, true));
        ASSERT_TRUE(d.press(kRcGroupAdd));
        // Pdf must not be followed as a group; its entries lead nowhere, so this OK stores and
        // closes the dialog.
        ASSERT_TRUE(d.press(plat::IDOK));   // stored: Pdf is no group
    });
    auto back = read("Outer");
    ASSERT_EQ(groupEntries(*back).size(), 1u);
    EXPECT_TRUE(groupEntries(*back).front().isDefault);
    edit(cfgarea::kModeEdit, "Outer", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.select(kQdTabs, 2));
        ASSERT_TRUE(d.setCheck(kRcGroupDefault, false));
        ASSERT_TRUE(d.selectText(kRcGroupConfig, "Loop"));
        ASSERT_TRUE(d.press(kRcGroupAdd));
        // Add itself accepts the entry, so the refusal that follows comes from the check at OK.
        EXPECT_EQ(d.items(kRcGroupEntries), (V{"Pdf", "Loop"}));
        ASSERT_TRUE(d.press(plat::IDOK));
        // The count runs from the start of the test, so 1 also proves that the first edit stored
        // without a message.
        EXPECT_EQ(ui.messageBoxes().size(), 1u) << "Loop leads back here";
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
    // Read from the library again: the refused edit must leave the one entry that was stored
    // before.
    EXPECT_EQ(groupEntries(*read("Outer")).size(), 1u);
}

// A user defined type without a plug-in is refused at OK. The dialog stays open, which is why the
// body still has to close it.
TEST_F(RenditionEditor, AUserDefinedRenditionNeedsItsPlugin)
{
    const bool stored = edit(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kQdName, "Custom"));
        ASSERT_TRUE(d.select(kQdType, 5));
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_TRUE(ui.messageBoxes().empty()) << "refused without a message";
        ASSERT_TRUE(d.press(cfgarea::kQdClose));
    });
    EXPECT_FALSE(stored);
}

// The counterpart of blankConfig for output configurations. The object type passed to the
// initialiser decides which kind of record the library later reads into it.
std::unique_ptr<RenditionOutputCfg> blankOutput(const char* name = "")
{
    auto cfg = std::make_unique<RenditionOutputCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeRenditionOutputCfg, nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, name);
    return cfg;
}

// Adds the output dialog to the editor fixture. It shares the library, the script and the standing
// No to Yes/No questions, so both kinds of configuration can be used in one test.
class OutputEditor : public RenditionEditor {
protected:
    // Works like edit with the output dialog: the answer is registered first, New ignores the
    // name, and the result says whether the dialog stored.
    bool output(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kOutputDialog, body);
        auto record = blankOutput(mode == cfgarea::kModeNew ? "" : name);
        OutputDialog dialog(lib, record.get(), mode, "");
        dialog.doModal();
        return dialog.stored();
    }
    std::unique_ptr<RenditionOutputCfg> readOutput(const char* name)
    {
        auto record = blankOutput(name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record.get()), lib, {}), S_OK) << name;
        return record;
    }
};

// Goes through a refused OK and a good one in the same dialog, which shows that a refusal keeps
// the dialog and its entries.
TEST_F(OutputEditor, ALibraryOutputStoresItsOptionsAndRefusesWhatIsMissing)
{
    // Fills the class list with the one entry that is chosen by its text further down.
    designertest::writeObjects(lib, 9, {"Contract"});
    const bool stored = output(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kOcName, "Archive"));
        EXPECT_FALSE(d.control(kOcClassList)->isEnabled());
        ASSERT_TRUE(d.press(kOcClass));
        ASSERT_TRUE(d.press(kOcState));
        ASSERT_TRUE(d.control(kOcClassList)->isEnabled());
        // The state option is ticked but has no name. The standing answer dismisses the message,
        // and the body carries on in the same dialog.
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_EQ(ui.messageBoxes().size(), 1u) << "no state name yet";
        ASSERT_TRUE(d.type(kOcStateName, "Released"));
        ASSERT_TRUE(d.selectText(kOcClassList, "Contract"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(stored);
    auto back = readOutput("Archive");
    // The low three bits of dwFlags hold the kind of output, so the comparison must not look at
    // the rest.
    EXPECT_EQ(back->dwFlags & 7u, kOutputLibrary);
    const DWORD f = back->output.type1.dwOptions;
    // The mask includes kOutReserved9 although it is not expected, so the check also proves that
    // bit clear. kOutThisLibrary was not clicked; it is the setting a new output starts with.
    EXPECT_EQ(f & (kOutThisLibrary | kOutClass | kOutState | kOutReserved9),
              kOutThisLibrary | kOutClass | kOutState);
    EXPECT_STREQ(back->achName1, "Contract");
    EXPECT_STREQ(back->achName2, "Released");
}

// Two rounds create the same name with different folders. The second meets the existing record,
// and the standing No must leave the first folder in place.
TEST_F(OutputEditor, NewChecksTheNameAndAnUnreadableOneIsNeverStoredOver)
{
    for (int round = 0; round < 2; ++round) {
        const bool stored = output(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
            ASSERT_TRUE(d.type(kOcName, "Drop"));
            // Row 1 is the output into a folder, which brings up the folder field.
            ASSERT_TRUE(d.select(kOcKind, 1));
            EXPECT_TRUE(d.control(kOcFolder)->isVisible());
            ASSERT_TRUE(d.type(kOcFolder, round == 0 ? "/srv/renditions" : "/elsewhere"));
            ASSERT_TRUE(d.press(plat::IDOK));
            if (round == 1) {
                // The total is 1 in the second round, so the first stored without a question.
                // After the No the dialog is still open and has to be cancelled.
                ASSERT_EQ(ui.messageBoxes().size(), 1u) << "asked before a replace";
                ASSERT_TRUE(d.press(plat::IDCANCEL));
            }
        });
        EXPECT_EQ(stored, round == 0);
    }
    EXPECT_STREQ(readOutput("Drop")->output.achPath, "/srv/renditions") << "the second New did not replace it";
    const bool stored = output(cfgarea::kModeEdit, "Missing", [&](plat::DialogDriver& d) {
        // This body must not run. Should the dialog open after all, the test fails and the press
        // below is there to answer the dialog.
        ADD_FAILURE() << "a configuration that cannot be read is not shown";
        d.press(plat::IDOK);
    });
    EXPECT_FALSE(stored);
}

// The Edit buttons open their dialogs whatever the check boxes say; the boxes decide whether the
// actions apply, and that is what is stored in the flags.
TEST_F(OutputEditor, TheSecurityAndFolderActionsAreEditedOnTheDestinationAndApplyByTheirChecks)
{
    constexpr UINT kSecurityDialog = 29700, kFolderDialog = 20400;
    std::vector<UINT> opened;
    for (UINT dialog : {kSecurityDialog, kFolderDialog})
        ui.answer(dialog, [&opened, dialog](plat::DialogDriver& d) {
            // The id is captured by value, because the loop variable is gone by the time a dialog
            // opens. The list records the order of opening across the cases.
            opened.push_back(dialog);
            d.close();
        });
    struct Case { const char* name; bool security, folders; } cases[] = {
        {"Secured", true, false}, {"Filed", false, true}, {"Both", true, true}};
    for (const Case& c : cases) {
        const bool stored = output(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
            ASSERT_TRUE(d.type(kOcName, c.name));
            EXPECT_TRUE(d.control(kOcSecurity)->isEnabled());
            ASSERT_TRUE(d.press(kOcSecurityEdit));
            ASSERT_TRUE(d.press(kOcFolderActionsEdit));
            ASSERT_TRUE(d.setCheck(kOcSecurity, c.security));
            ASSERT_TRUE(d.setCheck(kOcFolderActions, c.folders));
            // Going to another library and back disables and enables the boxes; the ticks set
            // before must come through unchanged, since they are compared after storing.
            ASSERT_TRUE(d.press(kOcOtherLibrary));
            EXPECT_FALSE(d.control(kOcSecurity)->isEnabled()) << "only outputs into this library apply them";
            ASSERT_TRUE(d.press(kOcThisLibrary));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        ASSERT_TRUE(stored) << c.name;
        auto back = readOutput(c.name);
        // Bit 0 of each flag word says whether its action applies; the two words are independent,
        // as the cases with just one of them show.
        EXPECT_EQ(back->output.type1.dwStepFlags & 1u, c.security ? 1u : 0u) << c.name;
        EXPECT_EQ(back->output.type1.dwGroupFlags & 1u, c.folders ? 1u : 0u) << c.name;
    }
    // Three cases with two dialogs each give six openings, including those for an action that is
    // then left unticked.
    EXPECT_EQ(opened, (std::vector<UINT>{kSecurityDialog, kFolderDialog, kSecurityDialog, kFolderDialog,
                                         kSecurityDialog, kFolderDialog}));
}

// Stores two outputs that differ in name and repository, then confirms each in the editor. The one
// whose repository exists must log in and be stored again, the other must be refused.
TEST_F(OutputEditor, AnOutputIntoAnotherLibraryLogsInThereAndKeepsItsPasswordProtected)
{
    static int others = 0;
    designertest::holdfastLibrary(libraries, "cfgrn_other_repository_" + std::to_string(++others), "Other Library");
    // The second library in the list; the edited one stays at index 0.
    ClientLib* other = libraries.at(1);
    // Kept as the library record holds it, to compare with what the output stores after the edit.
    const std::string protectedPassword = other->login.holdfast.achPassword;
    ASSERT_FALSE(protectedPassword.empty());
    ASSERT_NE(protectedPassword, designertest::kPassword) << "the library record holds it protected";
    struct Case {
        const char* name;
        const char* repository;   // the other library's, as the output names it
        bool stored;
    };
    const Case cases[] = {
        {"Elsewhere", other->login.holdfast.achLibrarySystem, true},
        {"Nowhere", "cfgrn_no_such_repository", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = blankOutput(c.name);
        record->dwFlags = kOutputLibrary;
        // Fills the destination from the other library's login, including the protected password,
        // so both cases start from complete data.
        ASSERT_EQ(vyxdmobj_RendOutputFromSession(&record->output.type1, &other->login), S_OK);
        // Overwrites just the repository name. For Elsewhere this puts back the same value; for
        // Nowhere it is the single thing that makes the login fail.
        vyxutil_utlSafeStrcpy(record->output.type1.destination.kind3.achName1,
                              sizeof record->output.type1.destination.kind3.achName1, c.repository);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(record.get()), nullptr,
                                                   cfgarea::kModeNew, lib, {}),
                  S_OK);
        // The script keeps the boxes of earlier cases, so the refusal is seen as growth from this
        // count.
        const std::size_t boxes = ui.messageBoxes().size();
        const bool stored = output(cfgarea::kModeEdit, c.name, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.control(kOcOtherLibrary)->checked(), 1);
            EXPECT_EQ(d.control(kOcDestination)->text(), "Other Library");
            EXPECT_TRUE(d.control(kOcConfigure)->isEnabled());
            ASSERT_TRUE(d.press(plat::IDOK));
            if (!c.stored) {
                EXPECT_GT(ui.messageBoxes().size(), boxes) << "no destination library: refused and said";
                ASSERT_TRUE(d.press(plat::IDCANCEL));
            }
        });
        EXPECT_EQ(stored, c.stored);
    }
    auto back = readOutput("Elsewhere");
    EXPECT_EQ(back->output.type1.dwOptions & kOutThisLibrary, 0u);
    EXPECT_STREQ(back->output.type1.achName, "Other Library");
    // The protected form must come through the edit exactly: neither the clear password nor a
    // second protection on top of the first.
    EXPECT_EQ(back->output.type1.destination.kind3.achText2, protectedPassword) << "stored in its protected form";
    EXPECT_STREQ(back->output.type1.destination.kind3.achText1, designertest::kAdmin);
}

// Here the destination is entered by hand in the settings dialog, so a clear password does pass
// through the editor. The test then searches the stored record for it.
TEST_F(OutputEditor, AnotherLibraryConfiguredInTheEditorIsLoggedInAndStoredWithoutItsClearPassword)
{
    static int others = 0;
    const std::string repository = "cfgrn_configured_repository_" + std::to_string(++others);
    designertest::holdfastLibrary(libraries, repository, "Configured Library");
    // Registered before the output dialog, since the settings dialog opens from within it when
    // Configure is pressed.
    ui.answerOnce(libmg::kLibrarySettingsDialog, [&](plat::DialogDriver& d) {
        // The library type is found by its item data, so the test does not depend on the order or
        // captions of the list.
        ASSERT_TRUE(d.select(libmg::kSettingsType, d.control(libmg::kSettingsType)->findItemData(vyxLibTypeHoldfastMgr)));
        ASSERT_TRUE(d.type(libmg::kSettingsName, "Configured Library"));
        ASSERT_TRUE(d.type(libmg::kSettingsMachine, plat::computerName()));
        ASSERT_TRUE(d.type(libmg::kSettingsSystem, repository));
        ASSERT_TRUE(d.type(libmg::kSettingsUser, designertest::kAdmin));
        ASSERT_TRUE(d.type(libmg::kSettingsPassword, designertest::kPassword));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    const bool stored = output(cfgarea::kModeNew, "", [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kOcName, "Configured"));
        // Configure is of no use for an output into the edited library, so it stays disabled until
        // the other library is chosen.
        EXPECT_FALSE(d.control(kOcConfigure)->isEnabled());
        ASSERT_TRUE(d.press(kOcOtherLibrary));
        ASSERT_TRUE(d.press(kOcConfigure));
        // The name from the settings dialog is shown as soon as that dialog is confirmed, before
        // the output itself is stored.
        EXPECT_EQ(d.control(kOcDestination)->text(), "Configured Library");
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_TRUE(stored) << "the configured library was logged in";
    auto back = readOutput("Configured");
    // A reference into back, valid as long as that record lives.
    const RendOutputType1& t = back->output.type1;
    EXPECT_EQ(t.dwOptions & kOutThisLibrary, 0u);
    EXPECT_EQ(t.lDestinationKind, vyxLibTypeHoldfastMgr);
    EXPECT_STREQ(t.destination.kind3.achName1, repository.c_str());
    EXPECT_STREQ(t.destination.kind3.achText1, designertest::kAdmin);
    EXPECT_NE(t.destination.kind3.achText2[0], '\0') << "the protected password is kept";
    // The length is given explicitly because the record contains zero bytes, which would end a
    // plain C string early. This way the search covers all its fields, not just the password
    // field.
    const std::string bytes(reinterpret_cast<const char*>(back.get()), sizeof *back);
    EXPECT_EQ(bytes.find(designertest::kPassword), std::string::npos) << "never in the clear";
}

} // namespace
