// designer/areas/application/tests/listlink_test.cpp — the list-link editor
// over a Holdfast library on disk: the mapping table replaced by parent
// value, the parent property never the constrained one, the table kept for
// an independent link, and value lists read only when another is chosen.

#include "designer/areas/application/listlinkdlg.h"
#include "designer/areas/application/tests/editors_fixture.h"

#include "core/objects/lists/typedlists.h"

#include <gtest/gtest.h>

namespace {

using namespace cfgtw;

// Runs the list-link editor by script over two value lists that SetUp stores, then checks the link
// read back from the library. The editor helper returns how often the dialog read a value list and
// leaves in stored whether it wrote the link. The test takes one link through two runs: saved as
// independent with a filled table, then reopened by name and made dependent, so the second run
// needs what the first one stored.
class ListLinkEditors : public cfgtwtest::ApplicationEditors {
protected:
    void SetUp() override
    {
        // The base class goes first, because the lists below are stored through its lib.
        ApplicationEditors::SetUp();
        // Countries is stored before Cities, yet the dialog must offer Cities first. The values
        // inside a list are unsorted on purpose: they have to come back in the stored order.
        for (auto [name, values] : {std::pair{"Countries", std::vector<const char*>{"France", "Norway"}},
                                    std::pair{"Cities", std::vector<const char*>{"Oslo", "Paris", "Bergen"}}}) {
            auto list = std::make_unique<CvlListCfg>();
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(list.get()), vyxLibTypeHoldfastMgr,
                                      vyxDmObjTypeCvlListCfg, nullptr);
            vyxutil_utlSafeStrcpy(list->hdr.achName, sizeof list->hdr.achName, name);
            // A failed ASSERT in SetUp also keeps the test body from running, so no script starts
            // without its lists.
            ASSERT_EQ(vyxdmobj_CvlListStoreValues(&list->values, values.data(), static_cast<DWORD>(values.size())),
                      S_OK);
            ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(list.get()), nullptr, kModeNew, lib, {}),
                      S_OK);
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(list.get()));
        }
    }
    int editor(LONG mode, const char* name, const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kListLinkDialog, body);
        auto record = std::make_unique<CvlLinkCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeCvlLinkCfg, nullptr);
        if (mode != kModeNew)
            vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        int reads = 0;
        {
            ListLinkDialog dialog(lib, record.get(), mode, "");
            dialog.doModal();
            stored = dialog.stored();
            // The count lives in the dialog, so it is taken before the block ends.
            reads = dialog.listReads();
        }
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get()));
        return reads;
    }
    bool stored = false;
};

TEST_F(ListLinkEditors, AParentValueMapsOnceAndTheTableOutlivesAnIndependentLink)
{
    // 64 characters that must survive typing and storing uncut, since the record is looked up by
    // the whole name.
    const std::string longName(64, 'n');
    const int reads = editor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kLlName, longName);
        const auto properties = d.items(kLlProperty);
        ASSERT_GE(properties.size(), 2u) << "the library's properties";
        d.select(kLlProperty, 0);
        const auto parents = d.items(kLlParent);
        EXPECT_EQ(std::find(parents.begin(), parents.end(), properties[0]), parents.end())
            << "the constrained property is not its own parent";
        EXPECT_EQ(parents.size(), properties.size() - 1);
        EXPECT_EQ(d.items(kLlValueList), (std::vector<std::string>{"Cities", "Countries"}));
        // Cities comes first and is chosen at the start, so its values are already loaded: the
        // first of the two reads.
        EXPECT_EQ(d.items(kLlDefault), (std::vector<std::string>{"Oslo", "Paris", "Bergen"}));
        EXPECT_FALSE(d.enabled(kLlParentValue)) << "an independent link at first";
        d.press(kLlDependent);
        EXPECT_TRUE(d.enabled(kLlParentValue));
        d.type(kLlParentValue, "Norway");
        d.selectText(kLlDefault, "Oslo");
        d.press(kLlAddMapping);
        d.type(kLlParentValue, "France");
        d.selectText(kLlDefault, "Paris");
        d.press(kLlAddMapping);
        d.selectText(kLlValueList, "Cities");   // the same list: not read again
        // Parent values match without regard to case: NORWAY finds the Norway row and replaces
        // both its text and its value, so the table stays at two rows.
        d.type(kLlParentValue, "NORWAY");
        d.selectText(kLlDefault, "Bergen");
        d.press(kLlAddMapping);
        const plat::Control* table = d.control(kLlTable);
        ASSERT_EQ(table->itemCount(), 2) << "the row of that parent value changed in place";
        EXPECT_EQ(table->itemText(0, 0), "NORWAY");
        EXPECT_EQ(table->itemText(0, 2), "Bergen");
        // Changes the link's own list after the rows were made; each row keeps the list it was
        // added with, so the first entry still says Cities.
        d.selectText(kLlValueList, "Countries");
        // Switched back just before OK: the parent property is dropped from the record, but the
        // rows are not.
        d.press(kLlIndependent);
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(stored) << ::testing::PrintToString(messages());
    EXPECT_EQ(reads, 2) << "Cities at the start, Countries when it was chosen";
    auto link = read<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg, longName.c_str());
    EXPECT_STREQ(link->achText3, "") << "independent: no parent property";
    EXPECT_STREQ(link->achName, "Countries");
    // ASSERT, because entries 0 and 1 are read next.
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&link->links, sizeof(CvlLinkEntry)), 2u) << "the table is kept";
    const auto* entries = static_cast<const CvlLinkEntry*>(link->links.pArray.get());
    EXPECT_STREQ(entries[0].achText1, "NORWAY");
    EXPECT_STREQ(entries[0].achName, "Cities");
    EXPECT_STREQ(entries[1].achText1, "France");
    // Frees the first record's contents before link is given another record below.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link.get()));

    // Opened again as a dependent link: the table and parent come back.
    editor(kModeEdit, longName.c_str(), [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kLlIndependent), 1);
        EXPECT_EQ(d.control(kLlTable)->itemCount(), 2);
        EXPECT_FALSE(d.enabled(kLlTable)) << "the table waits for a dependent link";
        d.press(kLlDependent);
        // Choosing a row fills the boxes from it. Paris comes from Cities, the row's own list,
        // although the link now uses Countries.
        d.selectItems(kLlTable, {1});
        EXPECT_EQ(d.text(kLlParentValue), "France");
        EXPECT_EQ(d.text(kLlDefault), "Paris");
        // Moves the chosen row 1 up to row 0, ahead of NORWAY; the stored table is checked for the
        // same order.
        d.press(kLlUp);
        EXPECT_EQ(d.control(kLlTable)->itemText(0, 0), "France");
        d.press(plat::IDOK);
    });
    link = read<CvlLinkCfg>(vyxDmObjTypeCvlLinkCfg, longName.c_str());
    // The script picks no parent property, so the dialog must supply one when the link turns
    // dependent.
    EXPECT_STRNE(link->achText3, "") << "dependent now";
    EXPECT_STREQ(static_cast<const CvlLinkEntry*>(link->links.pArray.get())[0].achText1, "France");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link.get()));
}

} // namespace
