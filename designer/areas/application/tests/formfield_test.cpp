// designer/areas/application/tests/formfield_test.cpp — the form field
// dialog driven headless: what each mode offers, what each type keeps in the
// entry, and a property name too long for the entry refused.

#include "designer/areas/application/formfielddlg.h"

#include "core/util/safestring.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace cfgtw;

// Checks the rule functions on their own, then runs the dialog under scripted bodies and looks at
// the entry it leaves behind. The fixture owns one zeroed entry and a short property list, and a
// run hands the dialog that entry's address, so a second run in the same test opens on what the
// first one stored. Expectations inside a body look at the controls while the dialog is open;
// those after the run look at the entry, by field or by byte offset.
TEST(FormFieldRules, ModesOfferTheirTypesValueKindsAndOperators)
{
    // Vectors compare element by element, so the order in which the types are offered is checked
    // too. Search leaves out 1, 9, 3 and 10 of the action list.
    EXPECT_EQ(fieldTypesOf(kFieldModeSearch), (std::vector<LONG>{2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(fieldTypesOf(kFieldModeAction), (std::vector<LONG>{1, 9, 2, 3, 4, 5, 6, 7, 8, 10}));
    // The kinds depend on type and mode together: type 8 allows 2, 3 and 4 in an action but only 2
    // in a search.
    struct Kinds { LONG type; int mode; std::vector<DWORD> kinds; } kinds[] = {
        {8, kFieldModeAction, {2, 3, 4}}, {8, kFieldModeSearch, {2}}, {2, kFieldModeSearch, {0, 1}},
        {5, kFieldModeAction, {0, 1}},    {6, kFieldModeAction, {0}},
    };
    // EXPECT goes on after a failure, so the streamed type and mode tell which row failed.
    for (const Kinds& k : kinds)
        EXPECT_EQ(valueKindsOf(k.type, k.mode), k.kinds) << k.type << " " << k.mode;
    // Order counts here as well and is not numeric: kind 0 on Holdfast puts 1 and 2 after 3 to 8,
    // and kinds 2 and 4 give 5 before 4.
    struct Ops { DWORD kind; LONG libType; std::vector<DWORD> ops; } ops[] = {
        {0, vyxLibTypeVelcorDoc, {3, 4, 5, 6, 7, 8}},
        {0, vyxLibTypeHoldfastMgr, {3, 4, 5, 6, 7, 8, 1, 2}},
        {1, vyxLibTypeVelcorDoc, {1, 2, 3, 4, 5, 6}},
        {2, vyxLibTypeBrixomDS, {5, 4}},
        {4, vyxLibTypeBrixomDS, {5, 4}},
    };
    for (const Ops& o : ops)
        EXPECT_EQ(operatorsOf(o.kind, o.libType), o.ops) << o.kind << " " << o.libType;
}

class FormFields : public ::testing::Test {
protected:
    // Runs the dialog on the entry, answered by body; the dialog's result.
    int run(int mode, const std::function<void(plat::DialogDriver&)>& body)
    {
        // Must be queued before doModal, which has nobody else to answer it.
        ui.answerOnce(kFormFieldDialog, body);
        FormFieldDialog dialog(&entry, properties, mode, vyxLibTypeHoldfastMgr, nullptr);
        return dialog.doModal();
    }
    static NameEntry property(const std::string& name, const char* display)
    {
        // The braces zero every field, so only the two names differ between properties.
        NameEntry e{};
        vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, name.c_str());
        vyxutil_utlSafeStrcpy(e.achDisplayName, sizeof e.achDisplayName, display);
        return e;
    }
    std::string text(std::size_t offset, std::size_t size) const
    {
        // strnlen stops at size, so a field filled to its last byte without a terminator is not
        // read past its end.
        const char* at = reinterpret_cast<const char*>(&entry) + offset;
        return std::string(at, strnlen(at, size));
    }

    qantest::UiScript ui;
    // TITLE stands first because a new field starts on the first property. The third name is 40
    // characters, over the 32 an entry keeps, behind a short display name that a script can
    // select.
    std::vector<NameEntry> properties{property("TITLE", "Title"), property("AUTHOR", "Author"),
                                      property(std::string(40, 'P'), "Long Name")};
    // Zeroed, so lType 0 means that nothing has been written yet; the refusal test relies on it.
    PropertyEntry entry{};
};

TEST_F(FormFields, ANewActionFieldIsTextAndALabelKeepsNoProperty)
{
    ASSERT_EQ(run(kFieldModeAction, [&](plat::DialogDriver& d) {
                  EXPECT_EQ(d.text(kFfType), "Text") << "a new entry starts as text";
                  EXPECT_EQ(d.text(kFfLabel), "Title") << "the first property's display name";
                  EXPECT_TRUE(d.visible(kFfRequired));
                  EXPECT_FALSE(d.visible(kFfOperator));
                  // Choosing another property replaces the label that was filled in from the
                  // first.
                  d.selectText(kFfProperty, "Author");
                  EXPECT_EQ(d.text(kFfLabel), "Author");
                  d.selectText(kFfType, "Label");
                  EXPECT_FALSE(d.visible(kFfProperty));
                  EXPECT_FALSE(d.visible(kFfRequired));
                  // Typed after both choices above, so neither can overwrite it.
                  d.type(kFfLabel, "Heading");
                  d.press(plat::IDOK);
              }),
              plat::IDOK);
    EXPECT_EQ(entry.lType, 9);
    // Author was chosen before the switch to a label, so the name has to be dropped and not merely
    // hidden.
    EXPECT_STREQ(entry.achName, "") << "a label names no property";
    EXPECT_STREQ(entry.achText, "Heading");
    EXPECT_EQ(entry.lNumber2, 1);
}

TEST_F(FormFields, SearchFieldsOfferOperatorsForTheirValueKind)
{
    ASSERT_EQ(run(kFieldModeSearch, [&](plat::DialogDriver& d) {
                  const auto types = d.items(kFfType);
                  for (const char* absent : {"Display", "Multi-line text", "Label", "Plug-in"})
                      EXPECT_EQ(std::find(types.begin(), types.end(), absent), types.end()) << absent;
                  EXPECT_TRUE(d.visible(kFfOperator));
                  EXPECT_FALSE(d.visible(kFfRequired));
                  EXPECT_FALSE(d.visible(kFfReadOnly));
                  // Chosen before the operator, because the operators offered depend on the value
                  // kind.
                  d.selectText(kFfValue, "Digits");
                  EXPECT_EQ(d.items(kFfOperator), (std::vector<std::string>{"(none)", "=", "<>", ">", "<", ">=", "<="}));
                  d.selectText(kFfOperator, ">");
                  d.setCheck(kFfMultiValue, true);
                  d.press(plat::IDOK);
              }),
              plat::IDOK);
    // The script picks no type: 2 is the first type search mode offers.
    EXPECT_EQ(entry.lType, 2);
    // The operator shares dwFlags with other bits, so it is masked and then shifted down. With
    // (none) as row 0, ">" is row 3 of the list, and 3 is what is stored.
    EXPECT_EQ((entry.dwFlags & kFieldOperatorMask) >> kFieldOperatorShift, 3u);
    EXPECT_TRUE(entry.dwFlags & kFieldMultiValueBit);
    EXPECT_STREQ(entry.achName, "TITLE");
    DWORD kind = 0;
    // The kind lies at a byte offset in the entry; copying it out needs no alignment and no DWORD
    // pointer into another type.
    std::memcpy(&kind, reinterpret_cast<const BYTE*>(&entry) + kPropertyValue, sizeof kind);
    EXPECT_EQ(kind, 1u);
}

TEST_F(FormFields, EachTypeKeepsItsTextsWhereTheEntryHoldsThem)
{
    ASSERT_EQ(run(kFieldModeAction, [&](plat::DialogDriver& d) {
                  d.selectText(kFfType, "Radio buttons");
                  EXPECT_TRUE(d.visible(kFfRadio1));
                  EXPECT_FALSE(d.enabled(kFfRadio5));
                  // The third pair of boxes opens only with this switch, so it must be set before
                  // boxes 5 and 6 are typed into.
                  d.setCheck(kFfRadioMore, true);
                  EXPECT_TRUE(d.enabled(kFfRadio5));
                  const std::pair<int, const char*> texts[] = {{kFfRadio1, "A"}, {kFfRadio2, "Approved"},
                                                               {kFfRadio3, "R"}, {kFfRadio4, "Rejected"},
                                                               {kFfRadio5, "P"}, {kFfRadio6, "Pending"}};
                  for (auto [id, value] : texts)
                      d.type(id, value);
                  d.selectText(kFfRadioChoice, "3");
                  d.press(plat::IDOK);
              }),
              plat::IDOK);
    EXPECT_EQ(entry.lType, 7);
    EXPECT_EQ(entry.lNumber3, 1);
    EXPECT_EQ(entry.lNumber2, 3);
    // Odd boxes go to 33-byte fields and even ones to 65-byte fields. The numbers in the
    // constants' names fit that layout: 116 + 33 = 149, and 149 + 65 + 33 = 247.
    EXPECT_EQ(text(kPropertyText116, 33), "A");
    EXPECT_EQ(text(kPropertyText149, 65), "Approved");
    EXPECT_EQ(text(kPropertyText247, 65), "Rejected");
    EXPECT_EQ(text(kPropertyText345, 65), "Pending");

    // Opened again, the field shows what it keeps; a plug-in field whose
    // plug-in is gone shows the none entry and stores no name.
    ASSERT_EQ(run(kFieldModeAction, [&](plat::DialogDriver& d) {
                  EXPECT_EQ(d.text(kFfType), "Radio buttons");
                  EXPECT_EQ(d.text(kFfRadio4), "Rejected");
                  EXPECT_EQ(d.checked(kFfRadioMore), 1);
                  d.selectText(kFfType, "Plug-in");
                  EXPECT_EQ(d.items(kFfPlugin), std::vector<std::string>{"<none>"});
                  d.press(plat::IDOK);
              }),
              plat::IDOK);
    EXPECT_EQ(entry.lType, 10);
    EXPECT_EQ(text(kFieldPluginName, 65), "");
}

// The entry keeps 32 characters of a property name: a longer one is refused
// and the entry stays as it was.
TEST_F(FormFields, APropertyNameTooLongForTheEntryIsRefused)
{
    // Set before the run, since the refusal's box comes up while the dialog is still open.
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_EQ(run(kFieldModeAction, [&](plat::DialogDriver& d) {
                  d.selectText(kFfProperty, "Long Name");
                  d.press(plat::IDOK);
                  EXPECT_TRUE(d.visible(kFfType)) << "the dialog stays open";
                  // The refused OK does not end the dialog, so the script has to close it, and
                  // Cancel becomes the run's result.
                  d.press(plat::IDCANCEL);
              }),
              plat::IDCANCEL);
    // ASSERT, because the next line indexes the first box.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("longer than 32 characters"), std::string::npos);
    EXPECT_EQ(entry.lType, 0) << "nothing written";
}

} // namespace
