// designer/areas/application/tests/xml_test.cpp — the XML settings editors
// over a Holdfast library on disk: the import settings' stage list and its
// update button, the export settings' slots, the map's entries keyed by
// class and XML name ignoring case, and the record each editor stores.

#include "designer/areas/application/xmldlg.h"
#include "designer/areas/application/tests/editorfixture.h"
#include "designer/core/tests/holdfastlib.h"
#include "designer/core/tests/nodetree.h"

#include "core/objects/dmobj.h"
#include "core/util/vyxlist.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace cfgtw;
using cfgtwtest::Record;

// Checks how a stage's option number becomes the text of its row, and where in the record each
// option is kept.
TEST(XmlImportRules, TheStageRowShowsValidationOrMapAndEnforcement)
{
    // One record serves all the cases, so each turn of the loop must overwrite whatever the case
    // before it left behind.
    XMLImportCfg cfg{};
    // For the reader, options 0 and 2 read alike, 1 and 3 have texts of their own, and 7 gives an
    // empty detail. For the storage, 1 shows Prune and 2 shows Prevent. The filter and the
    // selection show no detail even with a map named.
    struct Case { int stage; LONG option; const char* map; std::string detail; } cases[] = {
        {kStageReader, 0, "", "Validation:" + areaString(24382)},
        {kStageReader, 2, "", "Validation:" + areaString(24382)},
        {kStageReader, 1, "", "Validation:" + areaString(24383)},
        {kStageReader, 3, "", "Validation:" + areaString(24384)},
        {kStageReader, 7, "", ""},
        {kStageStorage, 0, "", "Map:<None> | Enforce:<None>"},
        {kStageStorage, 1, "Items", "Map:Items | Enforce:<Prune>"},
        {kStageStorage, 2, "Items", "Map:Items | Enforce:<Prevent>"},
        {kStageFilter, 1, "Items", ""},
        {kStageSelection, 1, "Items", ""},
    };
    for (const Case& c : cases) {
        importStageOption(cfg, c.stage) = c.option;
        // The storage's option is put back to 0 for the other stages. Otherwise the 2 from the
        // last storage case would still be in the record when the filter's row is checked.
        importStageOption(cfg, kStageStorage) = c.stage == kStageStorage ? c.option : 0;
        putField(cfg.achName, c.map);
        EXPECT_EQ(importStageDetail(cfg, c.stage), c.detail) << c.stage << "/" << c.option;
    }
    // If the string were missing, the expected and the actual text would both be a bare
    // "Validation:" and the cases above would pass without proving anything.
    EXPECT_FALSE(areaString(24382).empty());
    // The options lie where the import chain reads them.
    EXPECT_EQ(&importStageOption(cfg, kStageReader), &cfg.groups[0].lValue);
    // The storage stage lies outside the groups array: its option is the record's own lValue and
    // its group is lastGroup, while the reader's option sits in groups[0].
    EXPECT_EQ(&importStageOption(cfg, kStageStorage), &cfg.lValue);
    EXPECT_EQ(&importStage(cfg, kStageStorage), &cfg.lastGroup);
}

TEST(XmlMapRules, EntriesAreKeyedByClassAndXmlNameIgnoringCase)
{
    // Class and XML name form the key; the update name and the kind are what an entry carries
    // under that key.
    auto entry = [](const char* cls, const char* xml, const char* update, LONG kind) {
        XmlMapEntry e{};
        putField(e.achName, cls);
        putField(e.achText1, xml);
        putField(e.achText3, update);
        e.lValue1 = kind;
        return e;
    };
    // The entries build up from case to case, so the expected positions and counts hold for this
    // order of the cases only.
    std::vector<XmlMapEntry> entries;
    struct Case { const char* cls; const char* xml; const char* update; int at; std::size_t count; } cases[] = {
        {"Part", "part", "A", 0, 1},
        {"PART", "Part", "B", 0, 1},     // the same key in other letters: updated
        {"Part", "", "C", 1, 2},          // an empty XML name is a key of its own
        {"part", "", "D", 1, 2},
        {"Sheet", "part", "E", 2, 3},
    };
    for (const Case& c : cases) {
        // Traced: Part/part goes to 0, PART/Part finds it and replaces A by B, Part with an empty
        // name is appended at 1, part with an empty name turns C into D there, and Sheet/part is
        // appended at 2.
        EXPECT_EQ(putMapEntry(entries, entry(c.cls, c.xml, c.update, 2)), c.at) << c.cls << "/" << c.xml;
        EXPECT_EQ(entries.size(), c.count);
        EXPECT_STREQ(entries[static_cast<std::size_t>(c.at)].achText3, c.update);
    }
    EXPECT_STREQ(entries[0].achName, "Part") << "the key keeps its first spelling";
    // The search ignores case in both halves of the key, and an entry that is missing gives -1.
    // Sheet with an empty name is missing, though Sheet/part exists.
    EXPECT_EQ(findMapEntry(entries, "SHEET", "PART"), 2);
    EXPECT_EQ(findMapEntry(entries, "Sheet", ""), -1);
}

std::vector<std::pair<SHORT, SHORT>> childrenOf(const CfgNode* node)
{
    // Pairs in child order, so that one comparison with a full vector also catches a child too
    // many or in the wrong place.
    std::vector<std::pair<SHORT, SHORT>> out;   // type and area
    for (DWORD i = 0; i < node->childCount; ++i)
        out.emplace_back(vyxcfgNodeChild(node, i)->nodeType, vyxcfgNodeChild(node, i)->area);
    return out;
}

TEST(XmlSettingsTree, ObjectNodesWithChildrenShowThemAndOnlyThem)
{
    designertest::NodeTree tree(vyxLibTypeHoldfastMgr, true);
    CfgNode* component = tree.addNode(tree.library(), kAreaApplication, kNodeXmlDtd, 1, 1, 0, "Parts", 39);
    // The node is expanded without a tree control, so its children can be read straight from the
    // node tree.
    expandNode(nullptr, 0, component);
    EXPECT_EQ(childrenOf(component), (std::vector<std::pair<SHORT, SHORT>>{{1220, kAreaLibrary}, {1230, kAreaLibrary}}))
        << "a DTD component's groups and users";
    CfgNode* integration = tree.addNode(tree.library(), kAreaApplication, 5211, 1, 1, 0, "Office", 33);
    expandNode(nullptr, 0, integration);
    EXPECT_EQ(childrenOf(integration), (std::vector<std::pair<SHORT, SHORT>>{{5180, kAreaApplication}}))
        << "an integration's only child is its profile updates";
}

class XmlEditors : public cfgtwtest::EditorFixture {
protected:
    XmlEditors() : EditorFixture("cfgtw_xml_repository_") {}
    // Runs the editor of the kind in a mode on a record of that name.
    bool edit(LONG kind, LONG mode, const char* n, const std::function<void(plat::DialogDriver&)>& body,
              const std::string& source = {})
    {
        // A new record starts without a name; in the other modes it bears the name of the record
        // wanted. A copy also needs the source's name, given separately.
        Record r(kind, mode == kModeNew ? "" : n);
        const UINT dialog = kind == vyxDmObjTypeXMLImportCfg   ? kXmlImportDialog
                            : kind == vyxDmObjTypeXMLExportCfg ? kXmlExportDialog : kXmlMapDialog;
        // The script must be waiting before doModal() is called, since that call returns only when
        // the body has closed the dialog.
        ui.answerOnce(dialog, body);
        if (kind == vyxDmObjTypeXMLImportCfg) {
            XmlImportDialog d(lib, &r.as<XMLImportCfg>(), mode, source);
            d.doModal();
            return d.stored();
        }
        if (kind == vyxDmObjTypeXMLExportCfg) {
            XmlExportDialog d(lib, &r.as<XMLExportCfg>(), mode, source);
            d.doModal();
            return d.stored();
        }
        // Whatever is neither import nor export is taken as a map, as in the choice of the dialog
        // id above.
        XmlMapDialog d(lib, &r.as<XMLMapCfg>(), mode, source);
        d.doModal();
        return d.stored();
    }
};

TEST_F(XmlEditors, ANewImportRunsOnlyTheReaderWhichCannotBeUnchecked)
{
    EXPECT_TRUE(edit(vyxDmObjTypeXMLImportCfg, kModeNew, "", [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kXiStages).size(), 4u);
        EXPECT_FALSE(d.visible(kXiValidation)) << "no stage chosen yet";
        EXPECT_FALSE(d.visible(kXiMap));
        // Unchecking the reader leaves it checked but chooses its row, which is why the validation
        // control shows right afterwards.
        d.checkItem(kXiStages, 0, false);
        EXPECT_TRUE(d.control(kXiStages)->itemChecked(0)) << "the reader always runs";
        EXPECT_TRUE(d.visible(kXiValidation));
        // The blanks around the name are trimmed on saving: the record is read back below as
        // "Import".
        d.type(kXiName, "  Import  ");
        d.press(plat::IDOK);
    }));
    auto stored = read(vyxDmObjTypeXMLImportCfg, "Import");
    const XMLImportCfg& cfg = stored->as<XMLImportCfg>();
    for (int s = kStageReader; s <= kStageStorage; ++s) {
        const XmlImportGroup& g = importStage(cfg, s);
        // Bit 0 of a group's flags says whether the stage runs. For a new import it is set for the
        // reader alone.
        EXPECT_EQ(g.dwFlags & 1u, s == kStageReader ? 1u : 0u) << s;
        EXPECT_EQ(g.achName[0], 0) << s;
        EXPECT_EQ(namedCount(g.names1) + namedCount(g.names2), 0) << s;
    }
    EXPECT_EQ(cfg.achName[0], 0);
    EXPECT_EQ(cfg.lValue, 0);
}

TEST_F(XmlEditors, StageEditsReachTheRecordOnlyThroughUpdate)
{
    // The plug-ins and the map are stored before the editor opens, so that its combos have them to
    // offer.
    designertest::writeObjects(lib, vyxDmObjTypePluginCfg, {"Tidy", "Stamp"});
    designertest::writeObjects(lib, vyxDmObjTypeXMLMapCfg, {"Items"});
    EXPECT_TRUE(edit(vyxDmObjTypeXMLImportCfg, kModeNew, "", [](plat::DialogDriver& d) {
        d.type(kXiName, "Staged");
        // Checking a stage chooses its row too, so the storage's controls replace the reader's.
        d.checkItem(kXiStages, kStageStorage, true);
        EXPECT_TRUE(d.visible(kXiMap));
        EXPECT_FALSE(d.visible(kXiValidation));
        d.selectText(kXiMap, "Items");
        d.selectText(kXiEnforce, areaString(24392));
        d.selectText(kXiBefore1 + 1, "Tidy");   // after an empty slot
        d.press(kXiUpdate);
        EXPECT_EQ(d.text(kXiBefore1), "Tidy") << "named slots move to the front";
        EXPECT_EQ(d.control(kXiStages)->itemText(kStageStorage, 2), "Map:Items | Enforce:<Prevent>");
        EXPECT_EQ(d.control(kXiStages)->itemText(kStageStorage, 3), "<1>");
        // A change left without update is lost when another stage is chosen.
        d.select(kXiStages, kStageFilter);
        d.selectText(kXiProcessor, "Stamp");
        d.select(kXiStages, kStageReader);
        // "Stamp" was chosen for the filter without pressing update, so its row still reads as it
        // did before.
        EXPECT_EQ(d.control(kXiStages)->itemText(kStageFilter, 1), areaString(24380));
        d.selectText(kXiValidation, areaString(24383));
        // The third slot is used on purpose: the record must hold the name in names2[0], moved to
        // the front.
        d.selectText(kXiAfter1 + 2, "Stamp");
        d.press(kXiUpdate);
        d.press(plat::IDOK);
    }));
    auto stored = read(vyxDmObjTypeXMLImportCfg, "Staged");
    const XMLImportCfg& cfg = stored->as<XMLImportCfg>();
    EXPECT_EQ(cfg.lastGroup.dwFlags & 1u, 1u);
    EXPECT_STREQ(cfg.achName, "Items");
    // Prevent is stored as 2, the option number that the stage row test above turns back into that
    // text.
    EXPECT_EQ(cfg.lValue, 2);
    // The stored form keeps the named slots only, in order.
    EXPECT_STREQ(cfg.lastGroup.names1[0], "Tidy");
    EXPECT_EQ(namedCount(cfg.lastGroup.names1), 1) << "the none entries name nothing";
    EXPECT_EQ(cfg.groups[kStageFilter].group.achName[0], 0);
    EXPECT_EQ(cfg.groups[kStageReader].lValue, 1);
    EXPECT_STREQ(cfg.groups[kStageReader].group.names2[0], "Stamp");

    // Read back, the rows show what was stored; a copy under the same name is refused.
    ui.answerMessageBoxes(plat::IDNO);
    EXPECT_FALSE(edit(vyxDmObjTypeXMLImportCfg, kModeCopy, "Staged", [](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(kXiStages)->itemText(kStageReader, 2), "Validation:" + areaString(24383));
        EXPECT_TRUE(d.control(kXiStages)->itemChecked(kStageStorage));
        EXPECT_FALSE(d.control(kXiStages)->itemChecked(kStageFilter));
        d.press(kXiApply);
        d.press(kXiClose);
    }, "Staged"));
    EXPECT_FALSE(ui.messageBoxes().empty()) << "the existing name was named";
}

TEST_F(XmlEditors, ExportSlotsAtTheirDefaultStoreNoPlugIn)
{
    designertest::writeObjects(lib, vyxDmObjTypePluginCfg, {"Sign"});
    designertest::writeObjects(lib, vyxDmObjTypeXMLMapCfg, {"Items", "Parts"});
    EXPECT_TRUE(edit(vyxDmObjTypeXMLExportCfg, kModeNew, "", [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kXeProcessor), areaString(24450));
        d.type(kXeName, "Out");
        // Only the third slot is filled; it is stored, and later shown, as the first.
        d.selectText(kXeAfter1 + 2, "Sign");
        d.selectText(kXeMap, "Parts");
        d.press(plat::IDOK);
    }));
    auto stored = read(vyxDmObjTypeXMLExportCfg, "Out");
    const XMLExportCfg& cfg = stored->as<XMLExportCfg>();
    // A processor left at its default is stored as an empty name, not as the text the combo
    // displays for it.
    EXPECT_EQ(cfg.achName[0], 0) << "the default processor";
    EXPECT_EQ(namedCount(cfg.names1), 0);
    EXPECT_STREQ(cfg.names2[0], "Sign");
    EXPECT_STREQ(cfg.achText, "Parts");

    // View mode shows the stored values with the checked controls disabled except the close
    // button, and the run ends without storing.
    EXPECT_FALSE(edit(vyxDmObjTypeXMLExportCfg, kModeView, "Out", [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kXeMap), "Parts");
        EXPECT_EQ(d.text(kXeAfter1), "Sign");
        for (int id : {int(kXeName), int(kXeMap), int(kXeApply), int(plat::IDOK)})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_TRUE(d.enabled(kXeClose));
        d.press(kXeClose);
    }));
}

TEST_F(XmlEditors, MapEntriesAreAddedUpdatedAndDeletedInTheRecord)
{
    designertest::writeObjects(lib, vyxDmObjTypeClassCfg, {"Part", "Sheet"});
    EXPECT_TRUE(edit(vyxDmObjTypeXMLMapCfg, kModeNew, "", [](plat::DialogDriver& d) {
        d.type(kXmName, "Items");
        d.selectText(kXmClass, "Part");
        // With no XML name typed, this adds the key Part with an empty name, which is distinct
        // from the Part/part added next.
        d.press(kXmAdd);
        EXPECT_EQ(d.control(kXmEntries)->itemText(0, 6), "") << "no kind chosen";
        d.type(kXmXmlName, "part");
        d.press(kXmAdd);
        d.type(kXmXmlName, "PART");
        d.type(kXmUpdate1, "Both");
        d.select(kXmKind, 2);
        d.setCheck(kXmFlag, true);
        // PART matches the key Part/part, so the second row takes the new update name, kind and
        // flag and no third row appears.
        d.press(kXmAdd);
        ASSERT_EQ(d.items(kXmEntries).size(), 2u) << "the same key in other letters";
        EXPECT_EQ(d.control(kXmEntries)->itemText(1, 3), "Both");
        EXPECT_EQ(d.control(kXmEntries)->itemText(1, 1), "part") << "the key keeps its first spelling";
        d.selectText(kXmClass, "Sheet");
        d.type(kXmXmlName, "sheet");
        d.press(kXmAdd);
        ASSERT_EQ(d.items(kXmEntries).size(), 3u);
        d.selectItems(kXmEntries, {1, 2});
        EXPECT_FALSE(d.enabled(kXmDelete)) << "only one row at a time";
        // Choosing a single row loads its key back into the fields, and Delete then acts on that
        // row.
        d.select(kXmEntries, 2);
        EXPECT_EQ(d.text(kXmXmlName), "sheet");
        EXPECT_EQ(d.text(kXmClass), "Sheet");
        EXPECT_TRUE(d.enabled(kXmDelete));
        d.press(kXmDelete);
        EXPECT_EQ(d.items(kXmEntries), (std::vector<std::string>{"Part", "Part"}));
        d.press(plat::IDOK);
    }));
    auto stored = read(vyxDmObjTypeXMLMapCfg, "Items");
    const XMLMapCfg& cfg = stored->as<XMLMapCfg>();
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&cfg.maps, sizeof(XmlMapEntry)), 2u);
    const auto* e = vyxutil_utlVyxListItems<XmlMapEntry>(cfg.maps);
    EXPECT_EQ(e[0].achText1[0], 0);
    // An entry without a kind is stored as -1, so it cannot be confused with a kind numbered 0.
    EXPECT_EQ(e[0].lValue1, -1) << "no kind chosen";
    EXPECT_STREQ(e[1].achText1, "part");
    EXPECT_STREQ(e[1].achText3, "Both");
    // Row 2 of the kind combo was chosen and 3 is stored: the record does not hold the row number.
    EXPECT_EQ(e[1].lValue1, 3);
    EXPECT_EQ(e[1].lValue2, 1);
}

TEST_F(XmlEditors, ANameOfBlanksIsRefusedAndTheDialogStaysOpen)
{
    for (LONG kind : {vyxDmObjTypeXMLImportCfg, vyxDmObjTypeXMLExportCfg, vyxDmObjTypeXMLMapCfg}) {
        const int nameEdit =
            kind == vyxDmObjTypeXMLImportCfg ? int(kXiName) : kind == vyxDmObjTypeXMLExportCfg ? int(kXeName) : int(kXmName);
        bool stayed = false;
        EXPECT_FALSE(edit(kind, kModeNew, "", [&](plat::DialogDriver& d) {
            d.type(nameEdit, "   ");
            d.press(plat::IDOK);
            // The sum relies on the close button's id lying three above the name field's in all
            // three dialogs. Had OK ended the dialog, stayed would not become true.
            stayed = d.press(nameEdit + 2 + 1);   // the close button answers: the dialog is still up
        })) << kind;
        EXPECT_TRUE(stayed) << kind;
    }
    EXPECT_TRUE(designertest::storedNames(lib, vyxDmObjTypeXMLMapCfg).empty());
}

} // namespace
