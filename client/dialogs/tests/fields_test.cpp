// client/dialogs/tests/fields_test.cpp — the fields of the profile forms:
// each kind loads, shows, reads and writes back its attribute; required and
// masked fields refuse bad values; value lists, dependent fields and the
// list editor.

#include "client/dialogs/fieldmask.h"
#include "client/dialogs/listeditor.h"
#include "client/dialogs/tests/dlgtest.h"
#include "client/dialogs/tests/fuzz/fieldmask_input.h"
#include "core/util/vyxtime.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace cldlg;
using namespace dlgtest;
using plat::ControlKind;

// Ids of a field run upwards from its base: radio options sit at +0 to +2, a field's label at +1
// and the list editor's button at +2. Tests with several fields space the bases at least six apart
// so that these do not collide.
constexpr int kBase = 13000;

// ---- set, get, apply ---------------------------------------------------------------

TEST(FormFields, EachKindShowsItsValueAndWritesBackWhatTheUserMade)
{
    struct Case {
        const char* what;
        LONG kind;
        const char* stored;
        std::function<void(PropertyEntry&)> define;
        std::function<void(plat::Window&)> edit;   // what the user does; null: nothing
        const char* shown;                         // what getValue gives before the edit
        const char* expected;                      // the attribute afterwards
    };
    // Each radio option is a pair, the caption the user sees and then the value that is stored:
    // "Yes" is shown, "Y" is written.
    auto options = [](PropertyEntry& d) {
        setDefText(d, kPropertyText116, "Yes");
        setDefText(d, kPropertyText149, "Y");
        setDefText(d, kPropertyText214, "No");
        setDefText(d, kPropertyText247, "N");
        setDefText(d, kPropertyText312, "Maybe");
        setDefText(d, kPropertyText345, "M");
        // Switches the third option on; with 0 the field has two options even if the third's texts
        // are filled in, as the layout test below shows.
        d.lNumber3 = 1;
    };
    auto checkBox = [](PropertyEntry& d) {
        setDefText(d, kPropertyText116, "Approved");
        setDefText(d, kPropertyText149, "TRUE");
        // A check box takes its unchecked value from offset 214, next to the caption and the
        // checked value set above.
        setDefText(d, 214, "FALSE");
    };
    // Stored values are matched without regard to case and given back as the definition spells
    // them: "true" reads as TRUE and "m" as M. A value that matches nothing is not kept: the check
    // box turns "perhaps" into FALSE and the radio field turns "X" into an empty value.
    const Case cases[] = {
        {"display", kFieldDisplay, "D-100", nullptr, nullptr, "D-100", "D-100"},
        {"text typed", kFieldText, "old", nullptr, [](plat::Window& w) { plat::UserInput(w).type(kBase, "new"); },
         "old", "new"},
        {"multi-line", kFieldMultiLine, "", nullptr,
         [](plat::Window& w) { plat::UserInput(w).type(kBase, "line 1\r\nline 2"); }, "", "line 1\r\nline 2"},
        {"combo typed", kFieldCombo, "Draft", nullptr,
         [](plat::Window& w) { plat::UserInput(w).type(kBase, "Final"); }, "Draft", "Final"},
        {"check box, stored checked", kFieldCheckBox, "true", checkBox,
         [](plat::Window& w) { plat::UserInput(w).click(kBase); }, "TRUE", "FALSE"},
        {"check box, stored neither", kFieldCheckBox, "perhaps", checkBox, nullptr, "FALSE", "FALSE"},
        {"radio, third option", kFieldRadio, "m", options, nullptr, "M", "M"},
        {"radio, no match", kFieldRadio, "X", options, nullptr, "", ""},
        {"radio clicked", kFieldRadio, "Y", options, [](plat::Window& w) { plat::UserInput(w).click(kBase + 1); },
         "Y", "N"},
        {"label", kFieldLabel, "", nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        Library lib("FieldLib");
        Profile profile;
        profile.add("Value", c.stored);
        HostForm form(lib.get(), profile.get());
        // A label is tied to no attribute, so it gets an empty name; the attribute "Value" still
        // exists in that case and has to stay as it was.
        PropertyEntry def = fieldDef(c.kind, c.kind == kFieldLabel ? "" : "Value", "Value");
        if (c.define)
            c.define(def);
        FormField* f = form.add(def, kBase);
        ASSERT_NE(f, nullptr) << c.what;
        // Null means no value is supplied from outside, so the field loads what its attribute
        // holds.
        f->setValue(nullptr);
        EXPECT_EQ(f->getValue(), c.shown) << c.what;
        if (c.edit)
            c.edit(form);
        ASSERT_EQ(f->apply(false), S_OK) << c.what;
        EXPECT_EQ(profile.value("Value"), c.expected) << c.what;
        // The attribute is marked as applied only if its text changed, and the comparison is
        // exact: "m" written back as "M" counts as a change, "D-100" written back as "D-100" does
        // not.
        EXPECT_EQ(profile.applied("Value"), std::string(c.stored) != c.expected) << c.what;
    }
}

TEST(FormFields, RadioOptionsSpreadOverTheirRows)
{
    struct Case {
        LONG rows;
        bool third;
        std::vector<plat::ControlRect> expected;
    };
    // Options in one row share the width with gaps of 5: three get (300 - 10) / 3 = 96 each and
    // start at 0, 101 and 202; two get (300 - 5) / 2 = 147. With two rows the third option wraps
    // below the first. With three rows each option takes the full width.
    const Case cases[] = {
        {1, true, {{0, 0, 96, 23}, {101, 0, 197, 23}, {202, 0, 298, 23}}},
        {1, false, {{0, 0, 147, 23}, {152, 0, 299, 23}}},
        {2, true, {{0, 0, 147, 23}, {152, 0, 299, 23}, {0, 30, 147, 53}}},
        {3, true, {{0, 0, 300, 23}, {0, 20, 300, 43}, {0, 40, 300, 63}}},
    };
    for (const Case& c : cases) {
        Library lib("RadioLib");
        HostForm form(lib.get(), nullptr);
        PropertyEntry def = fieldDef(kFieldRadio, "Choice", "Choice", 0, c.rows);
        setDefText(def, kPropertyText116, "One");
        setDefText(def, kPropertyText214, "Two");
        setDefText(def, kPropertyText312, "Three");
        def.lNumber3 = c.third ? 1 : 0;
        FormField* f = form.add(def, kBase);
        // The first rectangle is the label's, above the field, the second the field's own. Its
        // height of 60 sets the row distance, 30 for two rows and 20 for three, while each button
        // stays 23 high.
        f->place({0, -15, 300, -2}, {0, 0, 300, c.rows == 3 ? 60 : 60});
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const plat::ControlRect* r = form.control(kBase + static_cast<int>(i))->placement();
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(*r, c.expected[i]) << "rows " << c.rows << " option " << i;
        }
        // The control is tested for null before its kind is asked, because without a third option
        // nothing need exist under that id.
        EXPECT_EQ(form.control(kBase + 2) != nullptr && form.control(kBase + 2)->kind() == ControlKind::kRadio,
                  c.third);
    }
}

TEST(FormFields, ReadOnlyRulesAndTextLimits)
{
    Library lib("LimitLib");
    Profile profile;
    // The size counts the terminating zero, so a buffer of 10 leaves 9 characters for the user to
    // type.
    profile.add("Title", "Pump", 10);
    profile.add("Locked", "keep", 20, kProfileAttrReadOnly);
    HostForm form(lib.get(), profile.get());
    PropertyEntry title = fieldDef(kFieldText, "Title", "Title");
    PropertyEntry locked = fieldDef(kFieldText, "Locked", "Locked");
    // Bound to the same writable attribute as the first field, so the definition's flag is the one
    // thing that can disable this one.
    PropertyEntry fixed = fieldDef(kFieldCombo, "Title", "Title again", kFieldReadOnly);
    form.add(title, kBase);
    form.add(locked, kBase + 6);
    form.add(fixed, kBase + 12);
    EXPECT_EQ(form.control(kBase)->textLimit(), 9) << "value size - 1";
    EXPECT_TRUE(form.control(kBase)->isEnabled());
    EXPECT_FALSE(form.control(kBase + 6)->isEnabled()) << "the attribute is read-only";
    EXPECT_FALSE(form.control(kBase + 12)->isEnabled()) << "the definition is read-only";
}

TEST(FormFields, RequiredEmptyFieldIsRefusedWithItsName)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    Library lib("RequiredLib");
    Profile profile;
    // The display name differs from the attribute name, so the message text shows which of the two
    // the user gets to see.
    profile.add("Title", "", 64, 0, 0, "Document Title");
    profile.add("Part", "123", 64);
    HostForm form(lib.get(), profile.get());
    PropertyEntry title = fieldDef(kFieldText, "Title", "Title", kFieldRequired);
    PropertyEntry part = fieldDef(kFieldText, "Part", "Part", kFieldRequired);
    // Offset 124 holds the input mask for a text field. Date fields keep their format at the same
    // offset, as the date tests further down show.
    setDefText(part, 124, "###");
    FormField* t = form.add(title, kBase);
    FormField* p = form.add(part, kBase + 6);
    // Loads "123" first, so that the next step is a real emptying of a filled field and not a
    // field that was blank from the start.
    p->setValue(nullptr);
    plat::UserInput(form).type(kBase + 6, "");   // a masked field that had a value, emptied
    EXPECT_EQ(t->apply(false), E_FAIL);
    EXPECT_EQ(p->apply(false), E_FAIL);
    EXPECT_EQ(t->apply(true), S_OK) << "the plug-in button skips the required check";
    const auto boxes = ui.messageBoxes();
    // Two boxes for three calls: the apply with true passed without a message.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("Document Title"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Document Properties");
    // The type combines button and icon bits, so the mask isolates the icon before the comparison.
    EXPECT_EQ(boxes[0].type & plat::MB_ICONMASK, plat::MB_ICONSTOP);
    EXPECT_NE(boxes[1].text.find("Please fill in"), std::string::npos) << "13601, not 13602: " << boxes[1].text;
    EXPECT_FALSE(profile.applied("Title"));
}

// ---- masks ------------------------------------------------------------------------------

TEST(InputMasks, TemplatesSetsAndWholeTextChecks)
{
    // The template is the mask without its bracketed sets: each set only narrows the position
    // before it, so [A-F] belongs to the question mark and [0-5] to the second digit.
    EXPECT_EQ(maskTemplate("##-?[A-F]#[0-5]"), "##-?#");
    EXPECT_EQ(maskTemplate("AB-"), "AB-");
    // A mask of literals alone leaves nothing to type.
    EXPECT_FALSE(templateHasPositions("AB-"));
    struct Case {
        const char* mask;
        const char* text;
        MaskRefusal expected;
        // Index of the refused character in the text, counted from 0.
        std::size_t at;
    };
    const Case cases[] = {
        {"", "anything", MaskRefusal::kAccepted, 0},
        {"###", "123", MaskRefusal::kAccepted, 0},
        {"###", "12", MaskRefusal::kAccepted, 0},
        {"###", "1#3", MaskRefusal::kNotDigit, 1},
        {"?" "?-##", "AB-1?", MaskRefusal::kNotDigit, 4},
        {"?" "?-##", "A1", MaskRefusal::kNotLetter, 1},
        {"?" "?-##", "AB_12", MaskRefusal::kLiteral, 2},
        {"#[0-5]#", "61", MaskRefusal::kNotInSet, 0},
        {"#[5-0]#", "51", MaskRefusal::kAccepted, 0},
        {"?[-xz]", "-", MaskRefusal::kAccepted, 0},
        {"?[xz-]", "y", MaskRefusal::kNotInSet, 0},
        {"?[xz-]", "-", MaskRefusal::kAccepted, 0},
        {"##", "123", MaskRefusal::kNoPosition, 2},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        EXPECT_EQ(checkMaskText(c.mask, c.text, &at), c.expected) << c.mask << " / " << c.text;
        // The position is compared for refusals only; the 0 in the accepted cases is a filler.
        if (c.expected != MaskRefusal::kAccepted) {
            EXPECT_EQ(at, c.at) << c.mask << " / " << c.text;
        }
    }
}

TEST(InputMasks, TypingFollowsTheMaskAndNamesTheRefusedCharacter)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    Library lib("MaskLib");
    Profile profile;
    profile.add("Code", "", 16);
    HostForm form(lib.get(), profile.get());
    PropertyEntry def = fieldDef(kFieldText, "Code", "Code");
    // The set [1-3] restricts the first digit and does not appear in the template the edit shows.
    setDefText(def, 124, "#[1-3]?-#");
    FormField* f = form.add(def, kBase);
    plat::Control* edit = form.control(kBase);
    EXPECT_EQ(edit->text(), "#?-#") << "an empty masked field shows the template";
    plat::UserInput in(form);
    // type() hands over the whole text as it stands after the keystroke, so a typed character is
    // an extra one in front of its placeholder. The field then drops that placeholder: "2#?-#"
    // becomes "2?-#".
    in.type(kBase, "2#?-#");   // "2" typed at the first position
    EXPECT_EQ(edit->text(), "2?-#");
    in.type(kBase, "2x?-#");
    EXPECT_EQ(edit->text(), "2x-#");
    in.type(kBase, "2x-a#");   // a letter where a digit goes
    EXPECT_EQ(edit->text(), "2x-#");
    in.type(kBase, "2x");      // deleting is ignored while the mask is active
    EXPECT_EQ(edit->text(), "2x-#");
    const auto typed = ui.messageBoxes();
    // One box for the refused letter and none for the deletion, which is undone without a message.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].caption, "Document Management");
    EXPECT_NE(typed[0].text.find("\"a\" is not a digit"), std::string::npos) << typed[0].text;

    // The unfilled last position fails on apply: the digit message, then 13602.
    EXPECT_EQ(f->apply(false), E_FAIL);
    const auto boxes = ui.messageBoxes();
    // One box from the typing above and two from the failed apply.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].text.find("\"#\" is not a digit"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[2].text.find("does not match its input mask"), std::string::npos) << boxes[2].text;
    // Here the digit comes after the placeholder, not before it, and still fills that position.
    in.type(kBase, "2x-#7");
    EXPECT_EQ(edit->text(), "2x-7");
    EXPECT_EQ(f->apply(false), S_OK);
    EXPECT_EQ(profile.value("Code"), "2x-7");

    // A set refuses what it does not hold, naming the set.
    PropertyEntry ranged = fieldDef(kFieldText, "Code", "Code");
    setDefText(ranged, 124, "#[1-3]");
    // The successful apply left "2x-7" in the attribute. It is emptied so that the second field
    // starts from its template and not from a value made for another mask.
    profile.attr("Code")->pchValue.get()[0] = '\0';
    form.add(ranged, kBase + 6);
    in.type(kBase + 6, "7#");
    EXPECT_EQ(form.control(kBase + 6)->text(), "#");
    EXPECT_NE(ui.messageBoxes().back().text.find("\"7\" is not one of the characters 1-3"), std::string::npos)
        << ui.messageBoxes().back().text;
}

// ---- multi-values and the list editor ---------------------------------------------------

TEST(MultiValues, QuotedValuesRoundTrip)
{
    // Commas and quotes are the characters that could break the format, so the cases hold each
    // alone and both together.
    const std::vector<std::vector<std::string>> cases = {
        {"Pumps"},
        {"Pumps", "Valves"},
        {"Pumps, large", "Valves"},
        {"say \"hi\"", "plain", "a,b \"c\""},
    };
    for (const auto& values : cases) {
        const std::string text = joinMultiValue(values);
        EXPECT_EQ(splitMultiValue(text), values) << text;
    }
    // Both values are quoted, one for its comma and one for its quote, and the inner quote is
    // doubled. Plain values stay bare, spaces included, as "New one" does in the list editor test.
    EXPECT_EQ(joinMultiValue({"a,b", "x\"y"}), "\"a,b\", \"x\"\"y\"");
    // Blanks around a value are trimmed and the empty entry between two commas is dropped, but a
    // comma inside quotes does not split.
    EXPECT_EQ(splitMultiValue(" one ,two,, \"three, four\" , five"),
              (std::vector<std::string>{"one", "two", "three, four", "five"}));
}

// The libFuzzer program's seeds and finds, each a mask and a text.
TEST(InputMasks, EverySeedKeepsTheMasksPromises)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_FIELDMASK_SEEDS)) {
        const std::string bytes = qantest::fileContent(entry.path());
        fieldmaskfuzz::readMaskAndText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // The loop has no expectation of its own, so the count keeps an empty seed folder from passing
    // as a success.
    EXPECT_GE(seeds, 6);
}

TEST(MultiValues, ListEditorSelectsTheCurrentValuesAndWritesTheChosenOnes)
{
    qantest::UiScript ui;
    Library lib("EditorLib");
    lib.writePropertyValues("Keywords", {"Pumps", "Valves, large", "Seals \"X\""});
    Profile profile;
    // "Extra" is not among the property's values, so the editor has to add it to its list or the
    // stored value would be lost.
    profile.add("Keywords", "\"Valves, large\", Extra", 200);
    HostForm form(lib.get(), profile.get());
    PropertyEntry def = fieldDef(kFieldText, "Keywords", "Keywords", kFieldMultiValue);
    form.add(def, kBase);
    // The edit itself is read-only, so the values change through the list editor and its quoting.
    EXPECT_TRUE(form.control(kBase)->hasStyle(plat::style::kReadOnly));
    ASSERT_NE(form.control(kBase + 2), nullptr) << "the list editor's button";
    std::vector<std::string> shown;
    std::vector<int> selected;
    ui.answer(kListEditorTemplate, [&](plat::DialogDriver& d) {
        // Read before anything is added or selected: this is the state in which the editor opens.
        shown = d.items(kListEditorList);
        selected = d.control(kListEditorList)->selectedItems();
        EXPECT_TRUE(d.visible(kListEditorAdd)) << "no link: free entry";
        d.type(kListEditorEntry, "  New one ");
        d.press(kListEditorAdd);
        // The items are now Pumps, Valves, Seals, Extra and New one, so 2, 3 and 4 pick the last
        // three. This replaces the opening selection of 1 and 3, which drops "Valves, large" from
        // the result.
        d.selectItems(kListEditorList, {2, 3, 4});
        d.press(plat::IDOK);
    });
    plat::UserInput(form).click(kBase + 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"Pumps", "Valves, large", "Seals \"X\"", "Extra"}));
    EXPECT_EQ(selected, (std::vector<int>{1, 3}));
    // The chosen values are written in list order. The blanks typed around "New one" are gone, and
    // only the value with quotes in it is quoted.
    EXPECT_EQ(form.control(kBase)->text(), "\"Seals \"\"X\"\"\", Extra, New one");
}

// ---- value lists and dependent fields ---------------------------------------------------

TEST(ValueLists, ListShowsStoredValuesAndTheNoneEntryStoresNothing)
{
    qantest::UiScript ui;
    Library lib("ListLib");
    // Four values leave two items, Draft and Final: the blank and the second Draft drop out. The
    // stored "Withdrawn" comes third.
    lib.writePropertyValues("Status", {"Draft", "", "Final", "Draft"});
    lib.writeValueList("Sizes", {"S", "M", "L"}, 0x10);
    Profile profile;
    profile.add("Status", "Withdrawn");
    profile.add("Size", "M");
    HostForm form(lib.get(), profile.get());
    PropertyEntry status = fieldDef(kFieldList, "Status", "Status");
    PropertyEntry size = fieldDef(kFieldList, "Size", "Size");
    FormField* s = form.add(status, kBase);
    FormField* z = form.add(size, kBase + 6);
    s->setValue(nullptr);
    EXPECT_EQ(form.control(kBase)->itemCount(), 3) << "empty and repeated values are left out; the stored one added";
    EXPECT_EQ(form.control(kBase)->itemText(2), "Withdrawn");
    EXPECT_EQ(s->getValue(), "Withdrawn");
    // Unlike loading a stored value, selecting one the list lacks does not add it; the field ends
    // up with no selection.
    s->selectListValue("Gone");
    EXPECT_EQ(s->getValue(), "") << "select list value adds nothing";

    Record link(vyxDmObjTypeCvlLinkCfg, "SizeLink");
    // Neither a default nor a controlling attribute: the link's sole job here is to give the Size
    // field the list "Sizes".
    fillLink(link.object, "Size", "Sizes", "", "", {});
    z->setLink(link.object);
    // Loaded after the link is set, so that "M" is looked up in the linked list.
    z->setValue(nullptr);
    EXPECT_EQ(form.control(kBase + 6)->itemText(0), "(none)");
    EXPECT_EQ(z->getValue(), "M");
    // Item 0 is the none entry. Its caption is for display and must not reach the attribute, which
    // becomes empty.
    plat::UserInput(form).select(kBase + 6, 0);
    ASSERT_EQ(z->apply(false), S_OK);
    EXPECT_EQ(profile.value("Size"), "");
}

TEST(ValueLists, DependentEditKeepsItsTextWhileTheDependentListTakesTheDefault)
{
    qantest::UiScript ui;
    Library lib("LinkLib");
    lib.writeValueList("Regions", {"Europe", "Asia"});
    lib.writeValueList("EuropeSites", {"Berlin", "Lyon"});
    lib.writeValueList("AsiaSites", {"Pune", "Osaka"});
    Profile profile;
    profile.add("Region", "Europe");
    // Lyon is in Europe's list without being its default, Berlin, so finding it after loading
    // shows that the stored value was kept and not replaced by the default.
    profile.add("Site", "Lyon");
    profile.add("Contact", "already typed");
    profile.add("Office", "");
    HostForm form(lib.get(), profile.get());
    PropertyEntry region = fieldDef(kFieldList, "Region", "Region");
    PropertyEntry site = fieldDef(kFieldList, "Site", "Site");
    PropertyEntry contact = fieldDef(kFieldText, "Contact", "Contact");
    PropertyEntry office = fieldDef(kFieldText, "Office", "Office");
    FormField* r = form.add(region, kBase);
    FormField* s = form.add(site, kBase + 6);
    FormField* c = form.add(contact, kBase + 12);
    FormField* o = form.add(office, kBase + 18);
    Record regionLink(vyxDmObjTypeCvlLinkCfg, "RegionLink");
    fillLink(regionLink.object, "Region", "Regions", "Europe", "", {});
    // Each entry reads as controlling value, list to offer, default to select: Region "Asia" gives
    // Site the list AsiaSites and selects Osaka.
    const std::vector<LinkEntryDef> bySite = {{"Europe", "EuropeSites", "Berlin"}, {"Asia", "AsiaSites", "Osaka"}};
    Record siteLink(vyxDmObjTypeCvlLinkCfg, "SiteLink");
    fillLink(siteLink.object, "Site", "", "", "Region", bySite);
    Record contactLink(vyxDmObjTypeCvlLinkCfg, "ContactLink");
    // No list names here: for an edit an entry supplies just a default text, which the filled
    // Contact field does not take.
    fillLink(contactLink.object, "Contact", "", "", "Region",
             {{"Europe", "", "Mrs Berger"}, {"Asia", "", "Mr Sato"}});
    Record officeLink(vyxDmObjTypeCvlLinkCfg, "OfficeLink");
    fillLink(officeLink.object, "Office", "", "", "Region", {{"Europe", "", "EU-1"}, {"Asia", "", "AS-1"}});
    // The links go in before the values are loaded, since a dependent field gets its list and
    // default through its link.
    r->setLink(regionLink.object);
    s->setLink(siteLink.object);
    c->setLink(contactLink.object);
    o->setLink(officeLink.object);
    // The load pass: the controlling field first, its dependants after.
    c->setValue(nullptr);
    // The two edits are loaded before Region and the list after it, so the checks cover dependants
    // on either side of their controlling field.
    o->setValue(nullptr);
    r->setValue(nullptr);
    s->setValue(nullptr);
    EXPECT_EQ(s->getValue(), "Lyon") << "a stored value found in the list stays";
    EXPECT_EQ(o->getValue(), "EU-1") << "an empty dependent edit takes the entry's default";

    plat::UserInput(form).select(kBase, 1);   // Asia
    EXPECT_EQ(form.control(kBase + 6)->itemText(0), "Pune");
    // Osaka is the second item, so this shows the entry's default being used and not simply the
    // first item of the new list. Lyon cannot stay, as Asia's list lacks it.
    EXPECT_EQ(s->getValue(), "Osaka") << "a dependent list takes the new entry's default";
    EXPECT_EQ(c->getValue(), "already typed") << "an edit never overwrites its text";
    // "EU-1" came from a default and not from the user, yet it counts as text once it is there, so
    // the switch to Asia does not turn it into "AS-1".
    EXPECT_EQ(o->getValue(), "EU-1");
}

// ---- dates --------------------------------------------------------------------------------

TEST(DateFields, StoredInUtcExceptHoldfastLocalTypes)
{
    qantest::ScopedEnvironment zone("TZ", qantest::kBerlin);
    // The C library keeps the zone it has read, so it must be told to read the changed variable
    // again before any time is converted.
    tzset();
    struct Case {
        const char* what;
        LONG libType;
        // The code is shifted left by one because bit 0 is not part of it: code 7 is stored as 14.
        LONG definitionWord;   // the repository type code in bits 1 to 8
        WORD shownHour;
    };
    // The stored time is 12:00 and Berlin is two hours ahead of UTC in June, so a converted value
    // shows 14. Codes 7 and 8 are taken as local time and show 12; another Holdfast code is
    // converted like type 1.
    const Case cases[] = {
        {"type 1: converted", vyxLibTypeVelcorDoc, 0, 14},
        {"Holdfast, other code", vyxLibTypeHoldfastMgr, 3 << 1, 14},
        {"Holdfast code 7", vyxLibTypeHoldfastMgr, 7 << 1, 12},
        {"Holdfast code 8", vyxLibTypeHoldfastMgr, 8 << 1, 12},
    };
    for (const Case& c : cases) {
        Library lib("DateLib", c.libType);
        Profile profile(c.libType);
        profile.add("Due", "2026-06-01-12.00.00.000000", 32, 0, c.definitionWord);
        HostForm form(lib.get(), profile.get());
        PropertyEntry def = fieldDef(kFieldDate, "Due", "Due");
        setDefNumber(def, kPropertyValue, kSubtypeDate);
        FormField* f = form.add(def, kBase);
        SYSTEMTIME shown{};
        ASSERT_TRUE(form.control(kBase)->date(shown)) << c.what;
        EXPECT_EQ(shown.wHour, c.shownHour) << c.what;
        // Whatever hour the picker shows, reading gives the stored text again: the conversion made
        // for display is undone.
        EXPECT_EQ(f->getValue(), "2026-06-01-12.00.00.000000") << c.what;
        // A null date clears the picker, which has to read as an empty value and not as some
        // default date.
        plat::UserInput(form).setDate(kBase, nullptr);
        EXPECT_EQ(f->getValue(), "") << c.what << ": no date";
    }
}

// A library's timestamp keeps a fraction of a second finer than the
// picker's: a picker left as it was writes nothing back (the History's
// Properties, with nothing changed, stored the version's profile again and
// moved its date), while one the person changed writes the date picked.
TEST(DateFields, APickerLeftAsItWasWritesNothingBack)
{
    Library lib("StampLib", vyxLibTypeHoldfastMgr);
    for (const LONG subtype : {kSubtypeDate, kSubtypeDateTime}) {
        Profile profile(vyxLibTypeHoldfastMgr);
        // SYSTEMTIME stops at milliseconds, so the fraction .123456 cannot survive a trip through
        // the picker. Rebuilding the text from the picker would make an untouched value look
        // changed.
        profile.add("Changed", "2027-01-04-22.31.19.123456", 32, 0, 9 << 1);
        HostForm form(lib.get(), profile.get());
        PropertyEntry def = fieldDef(kFieldDate, "Changed", "Changed");
        setDefNumber(def, kPropertyValue, subtype);
        FormField* f = form.add(def, kBase);
        // Nothing was touched since the field was added, so the stored text must come through
        // character for character.
        EXPECT_EQ(f->apply(true), S_OK);
        EXPECT_FALSE(profile.applied("Changed")) << subtype << ": " << profile.value("Changed");
        EXPECT_EQ(profile.value("Changed"), "2027-01-04-22.31.19.123456");

        SYSTEMTIME shown{};
        ASSERT_TRUE(form.control(kBase)->date(shown));
        // The 4th becomes the 5th, which stays inside the month, so the date is valid without any
        // carrying.
        ++shown.wDay;
        plat::UserInput(form).setDate(kBase, &shown);
        EXPECT_EQ(f->apply(true), S_OK);
        EXPECT_TRUE(profile.applied("Changed")) << subtype;
        // The day alone is compared; what becomes of the time part is left open here.
        EXPECT_EQ(profile.value("Changed").substr(0, 10), "2027-01-05") << subtype;
    }
}

TEST(DateFields, DateAttributesAlwaysGetAPickerAndFormatsComeFromTheSettings)
{
    Library lib("PickerLib");
    Profile profile;
    // The flag 0x08 on the attribute decides the kind of control here: the definition asks for a
    // text field and gets a picker all the same.
    profile.add("Created", "", 32, 0x08);
    HostForm form(lib.get(), profile.get());
    std::strcpy(form.settings.achDateFormat, "dd.MM.yyyy");
    std::strcpy(form.settings.achTimeFormat, "HH:mm");
    // Until this is set the host hands out null instead of its display settings, and the two
    // formats above would not be seen.
    form.hasSettings = true;
    PropertyEntry def = fieldDef(kFieldText, "Created", "Created");
    // A mask meant for typed text; the picker's format takes its place at the same offset.
    setDefText(def, 124, "####");
    form.add(def, kBase);
    // add() takes the definition by reference and changes it, so code that uses the definition
    // afterwards finds the new type, subtype and format.
    EXPECT_EQ(def.lType, kFieldDate);
    LONG subtype = 0;
    // The subtype sits at a byte offset inside the record, so it is copied out and not read
    // through a cast pointer.
    std::memcpy(&subtype, reinterpret_cast<const char*>(&def) + kPropertyValue, sizeof subtype);
    EXPECT_EQ(subtype, kSubtypeDate);
    EXPECT_STREQ(reinterpret_cast<const char*>(&def) + 124, "dd.MM.yyyy") << "written back into the definition";
    EXPECT_EQ(form.control(kBase)->kind(), ControlKind::kDate);
    EXPECT_EQ(form.control(kBase)->dateFormat(), "dd.MM.yyyy") << "the picker shows the format";
    EXPECT_TRUE(form.control(kBase)->isEnabled()) << "a text field's picker takes a date";
    // A display field's picker only shows its date (a version's date in the
    // history, its other fields display fields too, could be changed).
    PropertyEntry shown = fieldDef(kFieldDisplay, "Created", "Created");
    form.add(shown, kBase + 30);
    EXPECT_EQ(form.control(kBase + 30)->kind(), ControlKind::kDate);
    EXPECT_FALSE(form.control(kBase + 30)->isEnabled());

    PropertyEntry both = fieldDef(kFieldDate, "Created", "Created");
    setDefNumber(both, kPropertyValue, kSubtypeDateTime);
    form.add(both, kBase + 6);
    // Date and time pictures are joined by one blank. The attribute is the same as before, so the
    // definition's subtype is what adds the time.
    EXPECT_STREQ(reinterpret_cast<const char*>(&both) + 124, "dd.MM.yyyy HH:mm");
    EXPECT_EQ(form.control(kBase + 6)->dateFormat(), "dd.MM.yyyy HH:mm");

    // Without a time picture in the settings the locale's stands in; without
    // either, the locale's short date and time pictures (the defaults here).
    struct Case {
        const char* date;
        const char* expected;
    } fallbacks[] = {{"dd.MM.yyyy", "dd.MM.yyyy h:mm:ss tt"}, {"", "M/d/yyyy h:mm:ss tt"}};
    // The loop uses +18 and +24: +12 is left for the last field of the test and +30 is already
    // taken by the display field.
    int id = kBase + 18;
    for (const Case& c : fallbacks) {
        std::strcpy(form.settings.achDateFormat, c.date);
        // The time picture stays empty in both rounds, so "h:mm:ss tt" comes from the locale each
        // time; the date picture falls back only when it is empty too.
        form.settings.achTimeFormat[0] = '\0';
        PropertyEntry stamp = fieldDef(kFieldDate, "Created", "Created");
        setDefNumber(stamp, kPropertyValue, kSubtypeDateTime);
        form.add(stamp, id);
        EXPECT_EQ(form.control(id)->dateFormat(), c.expected) << "date picture \"" << c.date << "\"";
        id += 6;
    }
    // Put back so that the last check has a real rival: "HH:mm" in the settings against "hh:mm tt"
    // in the definition.
    std::strcpy(form.settings.achDateFormat, "dd.MM.yyyy");
    std::strcpy(form.settings.achTimeFormat, "HH:mm");

    // The definition's own format comes before the settings.
    PropertyEntry own = fieldDef(kFieldDate, "Created", "Created");
    setDefNumber(own, kPropertyValue, kSubtypeTime);
    setDefText(own, 124, "hh:mm tt");
    form.add(own, kBase + 12);
    EXPECT_EQ(form.control(kBase + 12)->dateFormat(), "hh:mm tt");
}

TEST(FormFields, DefinitionWithoutNameMakesNoField)
{
    Library lib("NoNameLib");
    HostForm form(lib.get(), nullptr);
    PropertyEntry noName = fieldDef(kFieldText, "", "Nameless");
    // Without a name there is no attribute to tie the field to, so add() gives null and callers
    // have to check for it.
    EXPECT_EQ(form.add(noName, kBase), nullptr);
    // A label is the exception, as it stores nothing. Its text goes into the control at its base
    // id, and the id after it, where other fields have their label, stays empty.
    PropertyEntry label = fieldDef(kFieldLabel, "", "A heading");
    FormField* l = form.add(label, kBase + 6);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(form.itemText(kBase + 6), "A heading");
    EXPECT_EQ(form.itemText(kBase + 7), "") << "a label's own label stays empty";
    // A row count of 0 is raised to 1 in the definition itself, so later layout work does not meet
    // a field without rows.
    PropertyEntry zeroRows = fieldDef(kFieldText, "X", "X", 0, 0);
    form.add(zeroRows, kBase + 12);
    EXPECT_EQ(zeroRows.lNumber2, 1);
}

} // namespace
