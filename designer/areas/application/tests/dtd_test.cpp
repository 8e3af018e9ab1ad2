// designer/areas/application/tests/dtd_test.cpp — the DTD component and DTD
// configuration editors over a Holdfast library on disk: counts kept in
// order, the display name defaulting to the name, the library document
// shown by its title and kept, the ordered component list of a class and
// the name it takes from the tree.

#include "designer/areas/application/dtddlg.h"
#include "designer/areas/application/tests/editorfixture.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/dmobj.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace cfgtw;
using cfgtwtest::Record;

// Two of the tests work on plain values, a pair of counts and a component list, while the others
// run the editors against a library on disk that the fixture prepares. In the editor tests a
// script is queued with answerOnce before doModal opens the dialog, and that script presses the
// button that ends it. What the dialog edited is then read back from the library under its name,
// so the checks cover the saved record and not the buffer the dialog was given. Records that a
// drop-down must offer have to be written before the dialog opens.
TEST(DtdRules, CountsAreSavedInOrder)
{
    // The first pair is reversed and must trade places; the others are already in order or equal
    // and must come back unchanged, including a minimum of 0.
    struct Case { LONG min, max, savedMin, savedMax; } cases[] = {
        {5, 2, 2, 5}, {2, 5, 2, 5}, {3, 3, 3, 3}, {0, 9999, 0, 9999},
    };
    for (const Case& c : cases) {
        // orderCounts changes its arguments in place, so it gets copies and the failure message
        // can still print the counts as entered.
        LONG min = c.min, max = c.max;
        orderCounts(min, max);
        EXPECT_EQ(min, c.savedMin) << c.min << "/" << c.max;
        EXPECT_EQ(max, c.savedMax) << c.min << "/" << c.max;
    }
}

// put returns the row of the entry, whether it was appended or already there, and move returns the
// row where the entry ends up.
TEST(DtdRules, TheComponentListUpdatesFlagsMovesWithinItsEndsAndRemoves)
{
    DtdComponentList list;
    EXPECT_EQ(list.put("Parts", 0), 0);
    EXPECT_EQ(list.put("Sheets", 1), 1);
    // Names are matched without regard to case: "PARTS" finds row 0, and the entry keeps its first
    // spelling while its flag goes from 0 to 1.
    EXPECT_EQ(list.put("PARTS", 1), 0) << "a name already listed changes only its flag";
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_STREQ(list.entries()[0].achName, "Parts");
    EXPECT_EQ(list.entries()[0].dwFlags, 1u);
    EXPECT_EQ(list.put("Notes", 0), 2);
    // The moves share one list, so their order matters. From Parts, Sheets, Notes the first two
    // run into an end and change nothing; the third gives Parts, Notes, Sheets and the fourth
    // Notes, Parts, Sheets.
    struct Move { int row, by, to; const char* first; } moves[] = {
        {0, -1, 0, "Parts"}, {2, 1, 2, "Parts"}, {2, -1, 1, "Parts"}, {1, -1, 0, "Notes"},
    };
    for (const Move& m : moves) {
        EXPECT_EQ(list.move(m.row, m.by), m.to) << m.row << " by " << m.by;
        EXPECT_STREQ(list.entries()[0].achName, m.first);
    }
    // Rows 2 and 0 are Sheets and Notes after the moves above, which leaves Parts.
    list.remove({2, 0});
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_STREQ(list.entries()[0].achName, "Parts");
}

class DtdEditors : public cfgtwtest::EditorFixture {
protected:
    // The base fixture appends a rising number to this prefix, so tests in one run get
    // repositories with different names.
    DtdEditors() : EditorFixture("cfgtw_dtd_repository_") {}
};

TEST_F(DtdEditors, AComponentIsSavedWithOrderedCountsAndItsNameAsDisplayName)
{
    // The class has to be in the library before the dialog opens, or there is no "Part" to select
    // in the class list.
    designertest::writeObjects(lib, vyxDmObjTypeClassCfg, {"Part"});
    ui.answerOnce(kDtdComponentDialog, [](plat::DialogDriver& d) {
        // The blanks around the name are dropped on saving: the record is read back below as
        // "Parts".
        d.type(kDcName, " Parts ");
        ASSERT_TRUE(d.selectText(kDcClass, "Part"));
        d.type(kDcMinimum, "5");
        d.setValue(kDcMaximumArrows, 4);
        // A third count of 3 fits under the maximum of 4, which gives the next step something to
        // lower. The minimum of 5 already exceeds the maximum and stays as typed until the record
        // is saved.
        d.type(kDcThird, "3");
        // Lowering the maximum below the third count lowers that count.
        d.setValue(kDcMaximumArrows, 2);
        EXPECT_EQ(d.text(kDcMaximum), "2");
        EXPECT_EQ(d.text(kDcThird), "2");
        d.select(kDcTabs, 1);
        // The index of an option box is also its bit in dwFlags: boxes 1 and 8 give 2 + 256 = 258.
        d.setCheck(kDtdOptionBoxes[1], true);
        d.select(kDcInnerTabs, 1);
        d.setCheck(kDtdOptionBoxes[8], true);
        d.press(plat::IDOK);
    });
    // The record starts without a name because a new component takes it from the dialog's name
    // field.
    Record fresh(vyxDmObjTypeDTDCompCfg, "");
    DtdComponentDialog dialog(lib, &fresh.as<DTDCompCfg>(), kModeNew, "");
    dialog.doModal();
    ASSERT_TRUE(dialog.stored());
    auto stored = read(vyxDmObjTypeDTDCompCfg, "Parts");
    const DTDCompCfg& c = stored->as<DTDCompCfg>();
    // lValue110 holds the minimum, lValue111 the maximum and lValue113 the third count. The third
    // was lowered to 2 in the dialog and takes no part in the exchange of the other two.
    EXPECT_EQ(c.lValue110, 2);
    EXPECT_EQ(c.lValue111, 5) << "minimum 5 and maximum 2 trade places";
    EXPECT_EQ(c.lValue113, 2);
    EXPECT_STREQ(c.achText150, "Parts") << "an empty display name is the name";
    EXPECT_STREQ(c.achText101, "Part");
    EXPECT_EQ(c.lValue100, 9);
    EXPECT_EQ(c.dwFlags, (1u << 1) | (1u << 8));
    EXPECT_EQ(c.achText158[0], 0) << "the none view names nothing";
}

TEST_F(DtdEditors, TheConfigurationOfAClassIsMadeOnceThenEdited)
{
    designertest::writeObjects(lib, vyxDmObjTypeDTDCompCfg, {"Parts", "Sheets"});
    // Each run starts from a fresh record that carries only the kind and the name. The entries the
    // edit run finds must therefore come from the library, not from the run before it.
    auto run = [&](LONG mode, const std::function<void(plat::DialogDriver&)>& body) {
        ui.answerOnce(kDtdConfigDialog, body);
        Record r(vyxDmObjTypeDTDCfg, "Assembly");
        DtdConfigDialog dialog(lib, &r.as<DTDCfg>(), mode, "");
        dialog.doModal();
        return dialog.stored();
    };
    EXPECT_TRUE(run(kModeNew, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kDfName), "Assembly");
        // The name is that of the class the configuration belongs to, so it is locked even when
        // the configuration is new.
        EXPECT_FALSE(d.enabled(kDfName));
        EXPECT_FALSE(d.enabled(kDfRemove));
        d.selectText(kDfComponent, "Sheets");
        d.press(kDfAdd);
        d.selectText(kDfComponent, "Parts");
        d.press(kDfAdd);
        EXPECT_TRUE(d.enabled(kDfUp));
        // Parts was added second and stands at row 1; moving it up puts it before Sheets, the
        // order that must survive saving.
        d.select(kDfList, 1);
        d.press(kDfUp);
        EXPECT_EQ(d.items(kDfList), (std::vector<std::string>{"Parts", "Sheets"}));
        EXPECT_EQ(d.selection(kDfList), 0) << "the moved entry stays selected";
        d.press(plat::IDOK);
    }));
    EXPECT_TRUE(run(kModeEdit, [](plat::DialogDriver& d) {
        ASSERT_EQ(d.items(kDfList), (std::vector<std::string>{"Parts", "Sheets"}));
        d.selectText(kDfComponent, "Sheets");
        // The flag box is set before Add is pressed, since Add applies its state to the entry.
        // Sheets is already listed, so its flag becomes 1 and its row stays 1.
        d.setCheck(kDfFlag, true);
        d.press(kDfAdd);
        EXPECT_EQ(d.items(kDfList).size(), 2u) << "only the flag changes";
        d.press(plat::IDOK);
    }));
    auto stored = read(vyxDmObjTypeDTDCfg, "Assembly");
    // This reference points into the record owned by stored, which must stay alive until the last
    // check.
    const auto& list = stored->as<DTDCfg>().components;
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&list, sizeof(DTDComponentEntry)), 2u);
    const auto* e = vyxutil_utlVyxListItems<DTDComponentEntry>(list);
    EXPECT_STREQ(e[0].achName, "Parts");
    EXPECT_EQ(e[0].dwFlags, 0u);
    EXPECT_STREQ(e[1].achName, "Sheets");
    EXPECT_EQ(e[1].dwFlags, 1u);
}

// A document of the class "Part" with that title, added as the client adds one.
DocId addPartDocument(ClientLib* lib, const std::string& title)
{
    {
        // The block ends the life of the setup connection before the library is activated, and the
        // attributes are added before the item type that names them.
        hf::Connection setup;
        setup.connect(lib->session.holdfast.achLibrarySystem, designertest::kAdmin, designertest::kPassword);
        auto defs = setup.definitions();
        defs.addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        hf::ItemTypeDef type;
        type.name = cdtwstest::kDocType;
        type.classification = 2;
        type.attributes = {{"FileName"}, {"Title"}};
        defs.addItemType(type);
    }
    // This function returns a value, so it uses EXPECT; the fatal ASSERT checks of GoogleTest
    // compile only in functions returning void.
    EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    Record part(vyxDmObjTypeClassCfg, "Part");
    // This ties the class "Part" to the item type defined above, so a document added under the
    // class has a type to go to.
    putField(part.as<ClassCfg>().lib.achHoldfast, cdtwstest::kDocType);
    part.as<ClassCfg>().dwMode = 2;
    vyxcfgutil_cfgobjAddToLibraryCmd(part.object, nullptr, 3, lib, {});
    const std::filesystem::path file = qantest::freshFolder("dtd-document") / "gearbox.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the command reads the file.
    std::ofstream(file) << title;
    cdtwstest::Command add(4);
    // The cast turns the bare pointer into a reference to an array of 65 characters, which keeps
    // the size of the field in its type.
    putField(*reinterpret_cast<char(*)[65]>(add.text(cdtwstest::kClassField)), "Part");
    vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.c_str());
    cdtwstest::Profile profile(add, {{"Title", title}, {"FileName", ""}});
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib), S_OK);
    return add.docId();
}

// The component's library document: a stored one is shown by its title and
// can be opened; with no desktop running, choosing another says so and the
// stored document stays.
TEST_F(DtdEditors, TheStoredDocumentIsShownByItsTitleAndKeptWhenNoneCanBeChosen)
{
    const DocId document = addPartDocument(lib, "Gearbox drawing");
    Record stored(vyxDmObjTypeDTDCompCfg, "Parts");
    putField(stored.as<DTDCompCfg>().achText101, "Part");
    stored.as<DTDCompCfg>().lValue111 = 1;
    stored.as<DTDCompCfg>().document = document;
    designertest::writeRecords(lib, {stored.object});
    // The id is taken from the stored component, so the comparison at the end is between two
    // records read the same way.
    const DocId kept = read(vyxDmObjTypeDTDCompCfg, "Parts")->as<DTDCompCfg>().document;
    ui.answerMessageBoxes(plat::IDOK);
    std::size_t boxes = 0;
    ui.answerOnce(kDtdComponentDialog, [&](plat::DialogDriver& d) {
        d.select(kDcTabs, 1);
        EXPECT_TRUE(d.visible(kDcDocumentTitle));
        EXPECT_TRUE(d.visible(kDcChooseDocument));
        EXPECT_EQ(d.text(kDcDocumentTitle), "Gearbox drawing");
        EXPECT_TRUE(d.enabled(kDcOpenDocument));
        // Counting just before the press keeps earlier message boxes out of the check.
        boxes = ui.messageBoxes().size();
        d.press(kDcChooseDocument);
        ASSERT_EQ(ui.messageBoxes().size(), boxes + 1) << "the failed choice is refused";
        EXPECT_EQ(ui.messageBoxes().back().text, "The documents of the library could not be chosen.");
        EXPECT_EQ(d.text(kDcDocumentTitle), "Gearbox drawing");
        d.press(plat::IDOK);
    });
    Record edited(vyxDmObjTypeDTDCompCfg, "Parts");
    DtdComponentDialog dialog(lib, &edited.as<DTDCompCfg>(), kModeEdit, "");
    dialog.doModal();
    ASSERT_TRUE(dialog.stored());
    auto back = read(vyxDmObjTypeDTDCompCfg, "Parts");
    EXPECT_EQ(std::memcmp(&back->as<DTDCompCfg>().document, &kept, sizeof kept), 0)
        << "the stored document is kept";

    // A component without a document shows no title and cannot open one.
    ui.answerOnce(kDtdComponentDialog, [](plat::DialogDriver& d) {
        d.select(kDcTabs, 1);
        EXPECT_EQ(d.text(kDcDocumentTitle), "");
        EXPECT_FALSE(d.enabled(kDcOpenDocument));
        d.press(kDcClose);
    });
    Record fresh(vyxDmObjTypeDTDCompCfg, "");
    DtdComponentDialog blank(lib, &fresh.as<DTDCompCfg>(), kModeNew, "");
    blank.doModal();
}

} // namespace
