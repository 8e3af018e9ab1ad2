// designer/areas/application/tests/itemtype_test.cpp — the item-type editor
// over a Holdfast library on disk: the filtered name, the classification's
// rules, the clamped numbers, and attributes the repository holds kept.

#include "designer/areas/application/itemtypedlg.h"
#include "designer/areas/application/tests/editors_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace cfgtw;

// Drives the item-type editor by script over a Holdfast repository and reads the record back to
// see what was kept. The editor helper builds a record, runs one dialog on it and leaves in stored
// whether that dialog wrote anything, so the flag speaks for the latest run only. Where a test
// needs attributes or types to exist already, it puts them into the repository before the editor
// opens. An edit is given just the name, so whatever else the dialog shows has come from the
// library.
class ItemTypeEditors : public cfgtwtest::ApplicationEditors {
protected:
    void editor(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kItemTypeDialog, body);
        auto record = std::make_unique<HFItemTypeCfg>();
        // Pairs with the ObjectFree at the end of this method: the unique_ptr gives back the
        // struct, while ObjectFree releases what the object holds.
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeHFItemTypeCfg, nullptr);
        if (mode != kModeNew)
            vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        {
            // The dialog works on the record through a raw pointer, so this inner block ends it
            // before the record is freed.
            ItemTypeDialog dialog(lib, record.get(), mode, "");
            dialog.doModal();
            // Copied out while the dialog still exists; each call overwrites the value of the one
            // before.
            stored = dialog.stored();
        }
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get()));
    }
    static int rowOf(plat::DialogDriver& d, int list, const std::string& text)
    {
        const auto rows = d.items(list);
        const auto at = std::find(rows.begin(), rows.end(), text);
        // The first match wins, and -1 means no such row. Callers use that both to require a row
        // and to prove one gone.
        return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
    }
    bool stored = false;
};

TEST_F(ItemTypeEditors, TheNameIsFilteredAndTheClassificationDecidesWhatElseApplies)
{
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        // Letters, underscore, period and digit all pass: the record is read back under this same
        // name below.
        d.type(kItName, "Ab_.9");
        EXPECT_EQ(d.control(kItName)->textLimit(), 15);
        EXPECT_EQ(d.text(kItClassification), "Item");
        EXPECT_FALSE(d.enabled(kItContentClass)) << "an item has no content class";
        EXPECT_EQ(d.selection(kItContentClass), -1);
        d.selectText(kItClassification, "Resource");
        EXPECT_TRUE(d.enabled(kItContentClass));
        EXPECT_EQ(d.text(kItContentClass), "Image") << "content class 3";
        EXPECT_TRUE(d.enabled(kItStorage));
        // The classification changes three times, so the controls must be set anew on each change:
        // version control goes off for a document part and comes back for a document.
        d.selectText(kItClassification, "Document part");
        EXPECT_FALSE(d.enabled(kItVersionControl));
        EXPECT_FALSE(d.enabled(kItStorage));
        d.selectText(kItClassification, "Document");
        EXPECT_TRUE(d.enabled(kItVersionControl));
        EXPECT_TRUE(d.enabled(kItContentOption));
        d.press(kItMaxVersionsOn);
        // The number is held to 1 through 9999: 0 becomes 1, 20000 becomes 9999 and 12 stays. 12
        // comes last because it is the value the stored record is checked for.
        for (auto [typed, shown] : {std::pair{"0", "1"}, std::pair{"20000", "9999"}, std::pair{"12", "12"}}) {
            d.type(kItMaxVersions, typed);
            // The text is compared only after another control is pressed, when the typed number
            // has been corrected.
            d.press(kItRetentionOn);
            EXPECT_EQ(d.text(kItMaxVersions), shown) << typed;
        }
        d.type(kItRetention, "30");
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    const auto t = read<HFItemTypeCfg>(vyxDmObjTypeHFItemTypeCfg, "Ab_.9");
    // Document was the last classification chosen and is stored as 2. The mask covers the lowest
    // bits, so no shift is needed, unlike the versioning field below.
    EXPECT_EQ(t->dwFlags & kItClassificationMask, 2u);
    EXPECT_EQ(t->sValue71, 12);
    EXPECT_EQ((t->dwFlags & kItVersioningMask) >> kItVersioningShift, 2u);
    EXPECT_EQ(t->lValue78, 30);
    EXPECT_TRUE(t->dwFlags2 & kItOwnClassesFlag) << "own classes by default";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(t.get()));
}

// A new type's Add, Remove, Apply and attribute details wait for a row
// chosen: they opened enabled with none, and a default typed went nowhere.
TEST_F(ItemTypeEditors, ANewTypesAttributeButtonsWaitForARowChosen)
{
    {
        // The block ends this setup connection before the editor opens; the attribute is there so
        // that the list of available ones has a row to choose.
        hf::Connection setup;
        setup.connect(repository, designertest::kAdmin, designertest::kPassword);
        setup.definitions().addAttribute({"Sheet", "Sheet", hf::kAttrVarChar, 8});
    }
    editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.select(kItTabs, 2);
        // The casts give the braced list a single element type and make a failing id print as a
        // number.
        for (int id : {int(kItAddAttribute), int(kItRemoveAttribute), int(kItApply), int(kItOption), int(kItDefault)})
            EXPECT_FALSE(d.enabled(id)) << id;
        ASSERT_FALSE(d.items(kItAvailable).empty());
        d.selectItems(kItAvailable, {0});
        EXPECT_TRUE(d.enabled(kItAddAttribute));
        d.press(kItAddAttribute);
        d.selectItems(kItAttributes, {0});
        for (int id : {int(kItRemoveAttribute), int(kItApply), int(kItOption), int(kItDefault)})
            EXPECT_TRUE(d.enabled(id)) << id;
        // Closed without a save, so the added row is never written.
        d.press(kItClose);
    });
}

// An edit offers the application's version control alone, yet a type
// stored with another shows it and keeps it through OK.
TEST_F(ItemTypeEditors, AnEditShowsAndKeepsTheStoredVersionControl)
{
    // Each round stores a type under its own name, \"Kept 0\" to \"Kept 2\", so no round finds
    // another's record.
    for (DWORD versionControl : {0u, 1u, 2u}) {
        const std::string name = "Kept " + std::to_string(versionControl);
        auto type = std::make_unique<HFItemTypeCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(type.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeHFItemTypeCfg, nullptr);
        vyxutil_utlSafeStrcpy(type->hdr.achName, sizeof type->hdr.achName, name.c_str());
        // 2 is the document classification in the low bits; the version control is shifted into
        // its own field beside it.
        type->dwFlags = 2 | (versionControl << kItVersionControlShift);
        // Stored straight into the library, past the dialog, because the editor itself would not
        // offer all three values.
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(type.get()), nullptr, kModeNew, lib, {}),
                  S_OK);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(type.get()));
        editor(kModeEdit, name.c_str(), [&](plat::DialogDriver& d) {
            // The three captions have consecutive string ids: value 2 is looked up as 24127.
            EXPECT_EQ(d.text(kItVersionControl), areaString(24125 + versionControl)) << name;
            d.press(plat::IDOK);
        });
        // OK is pressed with nothing changed and must still write, so that the check below reads a
        // record the dialog has rewritten.
        ASSERT_TRUE(stored) << name << ::testing::PrintToString(messages());
        const auto kept = read<HFItemTypeCfg>(vyxDmObjTypeHFItemTypeCfg, name.c_str());
        EXPECT_EQ((kept->dwFlags & kItVersionControlMask) >> kItVersionControlShift, versionControl) << name;
    }
}

TEST_F(ItemTypeEditors, AttributesTheRepositoryHoldsStayAndNewOnesGoUntilStored)
{
    {
        hf::Connection setup;
        setup.connect(repository, designertest::kAdmin, designertest::kPassword);
        auto defs = setup.definitions();
        for (const char* name : {"LedgerCode", "LedgerRegion"})
            defs.addAttribute({name, name, hf::kAttrVarChar, 32});
    }
    auto ledger = std::make_unique<HFItemTypeCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(ledger.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeHFItemTypeCfg, nullptr);
    vyxutil_utlSafeStrcpy(ledger->hdr.achName, sizeof ledger->hdr.achName, "Ledger");
    ledger->dwFlags = 2;
    // The type has to be in the library first, since the editor below opens it in edit mode by
    // name.
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(ledger.get()), nullptr, kModeNew, lib, {}),
              S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(ledger.get()));

    editor(kModeEdit, "Ledger", [&](plat::DialogDriver& d) {
        d.select(kItTabs, 2);
        const int code = rowOf(d, kItAvailable, "LedgerCode");
        const int region = rowOf(d, kItAvailable, "LedgerRegion");
        // A failed ASSERT in here returns from the lambda only, not from the test; the checks
        // after the run still execute.
        ASSERT_GE(code, 0) << ::testing::PrintToString(d.items(kItAvailable));
        ASSERT_GE(region, 0);
        // The library's properties, not the attributes the suite keeps its
        // configuration objects in.
        for (const std::string& offered : d.items(kItAvailable))
            EXPECT_NE(offered.rfind("VYX", 0), 0u) << offered << " is not a property of the library";
        // Counted first because the loaded type may bring attributes of its own; the checks below
        // look at the growth, not at a total.
        const std::size_t before = d.items(kItAttributes).size();
        d.selectItems(kItAvailable, {code});
        d.press(kItAddAttribute);
        ASSERT_EQ(d.items(kItAttributes).size(), before + 1);
        // code and region are row numbers taken once, so this step and the one for LedgerRegion
        // need the available list to keep its rows while attributes are added.
        d.selectItems(kItAvailable, {code});
        d.press(kItAddAttribute);
        EXPECT_EQ(d.items(kItAttributes).size(), before + 1) << "the same property is not added twice";
        d.selectItems(kItAttributes, {rowOf(d, kItAttributes, "LedgerCode")});
        EXPECT_TRUE(d.enabled(kItRemoveAttribute)) << "added in this dialog";
        d.setCheck(kItOption, true);
        d.type(kItDefault, "L-1");
        // Apply puts the option and the default on the chosen row, and Save then writes the type;
        // in the other order the write would miss both.
        d.press(kItApply);
        d.press(kItSave);
        // The row is looked up and chosen again after the save, so the button reflects the
        // attribute's new state.
        d.selectItems(kItAttributes, {rowOf(d, kItAttributes, "LedgerCode")});
        EXPECT_FALSE(d.enabled(kItRemoveAttribute)) << "stored: the repository has it now";
        d.selectItems(kItAvailable, {region});
        d.press(kItAddAttribute);
        d.selectItems(kItAttributes, {rowOf(d, kItAttributes, "LedgerRegion")});
        EXPECT_TRUE(d.enabled(kItRemoveAttribute));
        // LedgerRegion was added after the save and is not stored yet, which is why it can still
        // be removed.
        d.press(kItRemoveAttribute);
        EXPECT_EQ(rowOf(d, kItAttributes, "LedgerRegion"), -1);
        d.press(kItClose);
    });
    // Close alone would not write; the Save in the middle of the script sets this.
    EXPECT_TRUE(stored);
    editor(kModeEdit, "Ledger", [&](plat::DialogDriver& d) {
        d.select(kItTabs, 2);
        const int code = rowOf(d, kItAttributes, "LedgerCode");
        ASSERT_GE(code, 0) << ::testing::PrintToString(d.items(kItAttributes));
        d.selectItems(kItAttributes, {code});
        EXPECT_FALSE(d.enabled(kItRemoveAttribute)) << "loaded in edit mode: the repository's";
        EXPECT_EQ(d.text(kItDefault), "L-1");
        d.press(kItClose);
    });
    const auto t = read<HFItemTypeCfg>(vyxDmObjTypeHFItemTypeCfg, "Ledger");
    bool found = false;
    // The list is untyped, so the element size is passed for the count and again for each item.
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&t->properties, sizeof(DocPropDef)); ++i) {
        const auto* p = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&t->properties, i, sizeof(DocPropDef)));
        if (std::string(p->hdr.achName) == "LedgerCode") {
            found = true;
            // The option ticked before Apply comes back as this bit.
            EXPECT_TRUE(p->dwTypeWord & kPropDefMultiValue);
        }
    }
    // Without the flag, an empty list would skip the loop and the test would pass with nothing
    // checked.
    EXPECT_TRUE(found) << "the attribute reached the repository";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(t.get()));
}

} // namespace
