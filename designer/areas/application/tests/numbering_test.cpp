// designer/areas/application/tests/numbering_test.cpp — the document
// numbering editor over a Holdfast library on disk: the format's sample, the
// flags and step stored, a copy that starts counting afresh, and the format
// locked once numbers were issued.

#include "designer/areas/application/numberdlg.h"
#include "designer/areas/application/tests/editors_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace cfgtw;

// Kind 2 pads with zeros up to a final A, while kinds 1, 3 and 4 pad up to a final 1, so length 4
// gives 000A or 0001. Kinds 0 and 5 give an empty sample whatever the length asked for here.
TEST(NumberingRules, TheSampleFollowsKindAndLength)
{
    struct Case { DWORD kind; int length; const char* sample; } cases[] = {
        {2, 4, "000A"}, {1, 6, "000001"}, {3, 4, "0001"}, {4, 12, "000000000001"}, {0, 4, ""}, {5, 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberingSample(c.kind, c.length), c.sample) << c.kind << " " << c.length;
}

class NumberingEditors : public cfgtwtest::ApplicationEditors {
protected:
    // Runs one numbering dialog from opening to closing. The body is registered first because
    // doModal returns only after the dialog has ended, so the body has to do its checks and also
    // press the button that closes it.
    void editor(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kNumberingDialog, body);
        auto record = std::make_unique<DocNumberCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeDocNumberCfg, nullptr);
        // Only the name is filled in for an existing scheme; the values the editor then shows come
        // from the library. A new scheme starts unnamed, and the body types its name.
        if (mode != kModeNew)
            vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        NumberingDialog dialog(lib, record.get(), mode, mode == kModeCopy ? name : "");
        dialog.doModal();
        stored = dialog.stored();
    }
    // Holds the outcome of the latest editor call only, so it has to be checked before the next
    // one overwrites it.
    bool stored = false;
};

TEST_F(NumberingEditors, ANewSchemeStoresItsFormatFlagsAndStep)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kNmName, "Invoices");
        EXPECT_FALSE(d.enabled(kNmReferenceChoose));
        d.setCheck(kNmReferenceOn, true);
        EXPECT_TRUE(d.enabled(kNmReferenceChoose));
        d.setCheck(23730, true);
        d.stepSpin(kNmStepSpin, -1);
        EXPECT_EQ(d.text(kNmStep), "100") << "a step below 1 wraps";
        // 250 is above the upper limit of 100. The edit takes it as typed, and choosing another
        // tab moves the focus away and brings it down to 100, the value found in the library at
        // the end.
        d.type(kNmStep, "250");
        d.select(kNmTabs, 1);
        EXPECT_EQ(d.text(kNmStep), "100") << "clamped when the edit lost the focus";
        EXPECT_FALSE(d.visible(kNmSample)) << "number only shows nothing more";
        d.selectText(kNmKind, "Letters");
        EXPECT_TRUE(d.visible(kNmSample));
        EXPECT_FALSE(d.visible(kNmText1));
        d.selectText(kNmLength, "6");
        EXPECT_EQ(d.text(kNmSample), "00000A");
        d.selectText(kNmKind, "Number only");
        EXPECT_EQ(d.text(kNmSample), "");
        d.selectText(kNmKind, "Text and number");
        EXPECT_TRUE(d.visible(kNmText1));
        // The text is typed while its field shows, and the kind then goes back to Letters, which
        // hides that field. The stored record still has INV-, so hiding the field does not clear
        // it.
        d.type(kNmText1, "INV-");
        d.selectText(kNmOption, "After the text");
        d.selectText(kNmKind, "Letters");
        d.selectText(kNmLength, "4");
        EXPECT_EQ(d.text(kNmSample), "000A");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    const auto n = read<DocNumberCfg>(vyxDmObjTypeDocNumberCfg, "Invoices");
    EXPECT_EQ(n->dwFlags & kFormatKindMask, 2u);
    // The length shares dwFlags with the kind, so it is masked and then shifted down: the 4 picked
    // last is stored, not the earlier 6.
    EXPECT_EQ((n->dwFlags & kFormatLengthMask) >> kFormatLengthShift, 4u);
    EXPECT_STREQ(n->achText61, "000A");
    EXPECT_STREQ(n->achText70, "INV-");
    // The mask keeps the low ten bits, and the expected value is 2 + 4 = 6, so any other box
    // stored as set among them fails the check.
    EXPECT_EQ(n->dwBits & 0x3FFu, (1u << 1) | (1u << 2)) << "boxes 23730 and 23725 are bits 1 and 2";
    EXPECT_EQ(n->lValue120, 100);
}

TEST_F(NumberingEditors, ACopyCountsAfreshAndIssuedNumbersLockTheFormat)
{
    // The scheme is built by hand and added straight to the library, so that it already has issued
    // numbers when the editor first opens it.
    auto issued = std::make_unique<DocNumberCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(issued.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeDocNumberCfg, nullptr);
    vyxutil_utlSafeStrcpy(issued->hdr.achName, sizeof issued->hdr.achName, "Orders");
    issued->dwFlags = 1u | (6u << kFormatLengthShift);
    issued->dwFlags160 = 1;
    vyxutil_utlSafeStrcpy(issued->achText151, sizeof issued->achText151, "000007");
    issued->lValue153 = 7;
    issued->lValue154 = 7;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(issued.get()), nullptr, kModeNew, lib, {}),
              S_OK);

    editor(kModeEdit, "Orders", [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.enabled(kNmStep)) << "the general page stays editable";
        d.select(kNmTabs, 1);
        // The casts give the braced list a single element type, which the loop needs.
        for (int id : {int(kNmKind), int(kNmLength), int(kNmSample)})
            EXPECT_FALSE(d.enabled(id)) << id;
        // Kind 1 with length 6 would give 000001 by the sample rule, but a locked format shows no
        // sample.
        EXPECT_EQ(d.text(kNmSample), "");
        d.select(kNmTabs, 2);
        EXPECT_EQ(d.text(kNmLastNumber), "000007");
        EXPECT_EQ(d.text(kNmSecondCounter), "7");
        EXPECT_EQ(d.checked(kNmCounterFlag), 1);
        d.press(kNmCancel);
    });
    editor(kModeCopy, "Orders", [&](plat::DialogDriver& d) {
        d.type(kNmName, "Returns");
        d.select(kNmTabs, 2);
        EXPECT_EQ(d.text(kNmLastNumber), "");
        EXPECT_EQ(d.text(kNmSecondCounter), "0");
        d.select(kNmTabs, 1);
        EXPECT_TRUE(d.enabled(kNmKind)) << "a copy's format stays editable";
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    const auto copy = read<DocNumberCfg>(vyxDmObjTypeDocNumberCfg, "Returns");
    // The source held 7, 7, 1 and 000007 in these fields, so zeros and an empty text show that the
    // copy took none of its counting.
    EXPECT_EQ(copy->lValue154, 0);
    EXPECT_EQ(copy->lValue153, 0);
    EXPECT_EQ(copy->dwFlags160, 0u);
    EXPECT_STREQ(copy->achText151, "");
    EXPECT_EQ(copy->dwFlags, 1u | (6u << kFormatLengthShift)) << "the format is copied";
    // The source is read from the library again, which would reveal a copy that had reset the
    // counters of the original.
    EXPECT_EQ(read<DocNumberCfg>(vyxDmObjTypeDocNumberCfg, "Orders")->lValue154, 7) << "the source keeps its count";

    // All five controls are checked on every one of the three tabs, including those that belong to
    // another page, so changing tabs must not enable any of them.
    editor(kModeView, "Orders", [&](plat::DialogDriver& d) {
        for (int tab = 0; tab < 3; ++tab) {
            d.select(kNmTabs, tab);
            for (int id : {int(kNmName), int(kNmStep), int(kNmKind), int(kNmCounterFlag), int(kNmSave)})
                EXPECT_FALSE(d.enabled(id)) << id;
        }
        EXPECT_TRUE(d.enabled(kNmCancel));
        d.press(kNmCancel);
    });
}

} // namespace
