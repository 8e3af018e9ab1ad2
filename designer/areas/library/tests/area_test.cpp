// designer/areas/library/tests/area_test.cpp — the library area in the
// designer, loaded by name by the designer core over a Holdfast library on
// disk: the nodes of the root, the library and the library area, the
// command table with its context menu and toolbar, the property
// definition editor, and the export and import dialogs driven as a user
// drives them.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/export/cfgexportfile.h"
#include "designer/areas/library/export/exportimportdlg.h"
#include "designer/areas/library/propdefdlg.h"

#include "designer/core/cnfgdialog.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using cnfg::DesignerDialog;
using cnfg::kTreeControl;
using designertest::LibraryList;

constexpr const char* kTop = "Orv Tq5 Corvane Designer";

class LibraryArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "area_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
        cnfg::setAreaLibraryNames({"QanCfgLb", "", "", "", ""});
    }
    void TearDown() override { cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames()); }

    void run(int standalone, std::function<void(plat::DialogDriver&, DesignerDialog&)> body)
    {
        bool answered = false;
        ui.answer(cnfg::kDesignerDialog, [&](plat::DialogDriver& d) {
            answered = true;
            body(d, *d.as<DesignerDialog>());
            d.press(plat::IDCANCEL);
        });
        EXPECT_EQ(vyxConfigure(&libraries.list, {}, standalone), 1);
        EXPECT_TRUE(answered);
    }

    std::vector<std::string> toolbar(plat::DialogDriver& d)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < kCfgToolbarMaxButtons && d.visible(cnfg::kFirstToolbarButton + i); ++i)
            texts.push_back(d.text(cnfg::kFirstToolbarButton + i));
        return texts;
    }

    // The context menu the area shows for an item, answered with nothing.
    std::vector<std::string> contextMenu(DesignerDialog& dialog, plat::TreeItem item)
    {
        const plat::ModuleHandle area = plat::loadModule("QanCfgLb");
        auto popup = plat::moduleFunction<VyxCfgProcessPopupMenuFn>(area, "VyxCfgProcessPopupMenu");
        std::vector<std::string> seen;
        ui.answerMenuOnce([&](const plat::Menu& menu) {
            for (int i = 0; i < menu.count(); ++i)
                seen.push_back(menu.item(i).isSeparator() ? "-" : menu.item(i).text);
            return 0u;
        });
        const LONG point[2] = {10, 10};
        plat::Menu menu;
        EXPECT_EQ(popup(point, &menu, &dialog.treeObject(), item), 0);
        plat::unloadModule(area);
        return seen;
    }

    qantest::UiScript ui;
    LibraryList libraries;
    ClientLib* lib = nullptr;
};

TEST_F(LibraryArea, TheTreeOffersTheLibraryItsAreaAndItsCommands)
{
    run(1, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const plat::TreeItem top = dialog.treeControl()->treeRoot();
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, top));
        const plat::TreeItem library = d.treeItem(kTreeControl, {kTop, designertest::kLibraryName});
        ASSERT_NE(library, 0u) << ::testing::PrintToString(d.items(kTreeControl));
        EXPECT_EQ(dialog.nodeOf(library)->image, 6) << "a Holdfast library's icon";
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, library));
        const std::string areaText = "Library Area - [Administrator]";
        const plat::TreeItem area = d.treeItem(kTreeControl, {kTop, designertest::kLibraryName, areaText});
        ASSERT_NE(area, 0u) << ::testing::PrintToString(d.items(kTreeControl));
        EXPECT_NE(d.treeItem(kTreeControl, {kTop, designertest::kLibraryName, "Administration Areas"}), 0u);
        EXPECT_NE(d.treeItem(kTreeControl, {kTop, designertest::kLibraryName, "Monitors"}), 0u);
        ASSERT_TRUE(d.expandTreeItem(kTreeControl, area));
        const plat::TreeItem properties =
            d.treeItem(kTreeControl, {kTop, designertest::kLibraryName, areaText, "Document Properties"});
        ASSERT_NE(properties, 0u) << ::testing::PrintToString(d.items(kTreeControl));
        EXPECT_NE(d.treeItem(kTreeControl, {kTop, designertest::kLibraryName, areaText, "Library Administrators"}),
                  0u);

        // The standalone designer's library node: settings, export, import, about.
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, library));
        EXPECT_EQ(toolbar(d), (std::vector<std::string>{"Library Settings...", "Export Configuration...",
                                                        "Import Configuration...", "About"}));
        EXPECT_EQ(contextMenu(dialog, library),
                  (std::vector<std::string>{"Library Settings...", "-", "Export Configuration...",
                                            "Import Configuration...", "-", "About"}));
        // A list folder: new and delete with refresh and about, the hidden
        // entries' separators collapsed into one.
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, properties));
        EXPECT_EQ(toolbar(d), (std::vector<std::string>{"New", "Delete", "Refresh", "About"}));
        const auto menu = contextMenu(dialog, properties);
        for (std::size_t i = 1; i < menu.size(); ++i)
            EXPECT_FALSE(menu[i] == "-" && menu[i - 1] == "-") << ::testing::PrintToString(menu);
        EXPECT_EQ(std::vector<std::string>(menu.end() - 7, menu.end()),
                  (std::vector<std::string>{"New", "-", "Delete", "-", "Refresh", "-", "About"}));
        EXPECT_EQ(std::find(menu.begin(), menu.end(), "Modify"), menu.end());
        // The area node offers nothing.
        ASSERT_TRUE(d.selectTreeItem(kTreeControl, area));
        EXPECT_TRUE(toolbar(d).empty());
    });
}

// The library's property definitions are listed by the names the library
// shows for them, not by its own ids; their editor still finds them. The
// attributes the suite keeps its own objects in are not among them.
TEST_F(LibraryArea, ThePropertyDefinitionsShowTheirDisplayNames)
{
    {
        hf::Connection repository;
        repository.connect(lib->session.holdfast.achLibrarySystem, designertest::kAdmin, designertest::kPassword);
        auto definitions = repository.definitions();
        for (auto [name, display] : {std::pair{"DcTitle", "Title"}, {"ProjectCode", "Project code"}})
            definitions.addAttribute({name, display, hf::kAttrVarChar, 254});
    }
    utlVyxList names{};
    ASSERT_EQ(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib, 0, {}), S_OK);
    std::vector<std::pair<std::string, std::string>> renamed;   // id, shown name
    for (DWORD i = 0; i < names.dwNumInList; ++i) {
        const NameEntry& e = vyxutil_utlVyxListItems<NameEntry>(names)[i];
        if (e.achDisplayName[0] && std::string(e.achDisplayName) != e.achName)
            renamed.emplace_back(e.achName, e.achDisplayName);
    }
    vyxdmobj_NameListFree(&names);
    ASSERT_FALSE(renamed.empty()) << "the library names some of its properties";
    run(1, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
        const std::string areaText = "Library Area - [Administrator]";
        for (const std::vector<std::string>& path :
             {std::vector<std::string>{kTop}, {kTop, designertest::kLibraryName}, {kTop, designertest::kLibraryName, areaText},
              {kTop, designertest::kLibraryName, areaText, "Document Properties"}})
            ASSERT_TRUE(d.expandTreeItem(kTreeControl, d.treeItem(kTreeControl, path))) << path.back();
        const plat::TreeItem folder = d.treeItem(kTreeControl, {kTop, designertest::kLibraryName, areaText, "Document Properties"});
        plat::Control* tree = dialog.treeControl();
        std::vector<std::string> shown;
        for (plat::TreeItem child : tree->treeChildren(folder))
            shown.push_back(tree->treeItemText(child));
        std::size_t listed = 0;
        for (const auto& [id, display] : renamed) {
            if (std::find(shown.begin(), shown.end(), display) == shown.end() &&
                std::find(shown.begin(), shown.end(), id) == shown.end())
                continue;   // not a stored definition of the library
            ++listed;
            EXPECT_NE(std::find(shown.begin(), shown.end(), display), shown.end()) << display;
            EXPECT_EQ(std::find(shown.begin(), shown.end(), id), shown.end()) << id << " shown as its id";
        }
        EXPECT_GT(listed, 0u) << ::testing::PrintToString(shown);
        for (const std::string& name : shown)
            EXPECT_NE(name.rfind("VYX", 0), 0u) << name << " is not a document property";
        // The node behind the shown name is the definition of that id.
        for (plat::TreeItem child : tree->treeChildren(folder)) {
            if (tree->treeItemText(child) == renamed.front().second) {
                EXPECT_STREQ(dialog.nodeOf(child)->header.achName, renamed.front().first.c_str());
            }
        }
    });
}

TEST_F(LibraryArea, TheRootOffersTheLibraryListOnlyInTheStandaloneDesigner)
{
    for (int standalone : {1, 0}) {
        run(standalone, [&](plat::DialogDriver& d, DesignerDialog& dialog) {
            const plat::TreeItem top = dialog.treeControl()->treeRoot();
            ASSERT_TRUE(d.selectTreeItem(kTreeControl, top));
            const auto buttons = toolbar(d);
            if (standalone)
                EXPECT_EQ(buttons, (std::vector<std::string>{"Library List...", "About"}));
            else
                EXPECT_TRUE(buttons.empty()) << ::testing::PrintToString(buttons);
            ASSERT_TRUE(d.expandTreeItem(kTreeControl, top));
            const plat::TreeItem library = d.treeItem(kTreeControl, {kTop, designertest::kLibraryName});
            ASSERT_TRUE(d.selectTreeItem(kTreeControl, library));
            EXPECT_EQ(toolbar(d).size(), standalone ? 4u : 3u) << "settings only when standalone";
        });
    }
}

TEST_F(LibraryArea, AReplicatedNodeOffersOnlyWhatAReplicaAllows)
{
    CfgNode root{};
    CfgNode library{};
    library.nodeType = cfglb::kNodeLibrary;
    library.adminStatus = 1;
    vyxcfgutil_cfgobjAddToList(&library, &root);
    CfgNode definition{};
    definition.nodeType = cfglb::kNodePropDef;
    definition.stored = 1;
    definition.replicated = 1;
    vyxcfgutil_cfgobjAddToList(&definition, vyxcfgNodeChild(&root, 0));
    CfgNode* node = vyxcfgNodeChild(vyxcfgNodeChild(&root, 0), 0);
    std::vector<LONG> shown;
    for (const auto& e : cfglb::buildCommandTable(node, nullptr).entries)
        if (e.commandId && (e.enabled == 1 || e.commandId == 1))
            shown.push_back(e.commandId);
    EXPECT_EQ(shown, (std::vector<LONG>{20040, 20045, 1, 20042, 20043, 20041, 1, 20032}));
    vyxcfgNodeChild(&root, 0)->adminStatus = 0;
    shown.clear();
    for (const auto& e : cfglb::buildCommandTable(node, nullptr).entries)
        if (e.commandId > 1 && e.enabled == 1)
            shown.push_back(e.commandId);
    EXPECT_EQ(shown, (std::vector<LONG>{20042, 20043, 20041, 20032})) << "delete and unmark need rights";
    vyxcfgutil_cfgobjFree(&root);
}

// The editor refuses a maximum length below the minimum and stores nothing;
// a definition whose display name was left empty is stored under its name.
TEST_F(LibraryArea, ThePropertyEditorChecksTheLimitsBeforeItStores)
{
    plat::Slot<ClientLib> slot = plat::Slot<ClientLib>::adopt(lib);
    CfgNode root{};
    CfgNode library{};
    library.nodeType = cfglb::kNodeLibrary;
    library.library = slot;
    library.adminStatus = 1;
    vyxcfgutil_cfgobjAddToList(&library, &root);
    CfgNode folder{};
    folder.nodeType = cfglb::kNodePropDefFolder;
    vyxcfgutil_cfgobjAddToList(&folder, vyxcfgNodeChild(&root, 0));
    CfgNode* at = vyxcfgNodeChild(vyxcfgNodeChild(&root, 0), 0);

    std::vector<std::string> messages;
    ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
        messages.push_back(box.text);
        return plat::IDOK;
    });
    bool refusedOnce = false;
    ui.answer(cfglb::kPropDefDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "New Document Property");
        ASSERT_TRUE(d.type(cfglb::kPdName, "Weight-kg 1"));
        EXPECT_EQ(d.text(cfglb::kPdName), "Weightkg1") << "blanks and hyphens are not taken";
        ASSERT_TRUE(d.select(cfglb::kPdType, 0));
        EXPECT_EQ(d.text(cfglb::kPdParam3), "2048") << "the default maximum length";
        ASSERT_TRUE(d.type(cfglb::kPdParam2, "10"));
        ASSERT_TRUE(d.type(cfglb::kPdParam3, "5"));
        ASSERT_TRUE(d.press(plat::IDOK));
        refusedOnce = !d.as<cfglb::PropDefDialog>()->stored();
        ASSERT_TRUE(d.type(cfglb::kPdParam3, "10"));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    const int stored = cfglb::runPropDefEditor(lib, at, cfglb::kModeNew, {});
    EXPECT_TRUE(refusedOnce);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("maximum length must not be below"), std::string::npos) << messages[0];
    if (stored == 1) {
        DmObj* back = nullptr;
        vyxdmobj_ObjectAllocInitialize(&back, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
        vyxutil_utlSafeStrcpy(back->hdr.achName, sizeof back->hdr.achName, "Weightkg1");
        ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(back, lib, {}, 0), S_OK);
        const auto* def = reinterpret_cast<const DocPropDef*>(back);
        EXPECT_STREQ(def->achDisplayName, "Weightkg1");
        EXPECT_EQ(def->lValue2, 10);
        EXPECT_EQ(def->lValue3, 10);
        vyxdmobj_ObjectAllocFree(&back);

        // Modify shows what is stored, not the type's defaults, with the
        // name and the type fixed; Modify never asks for a refresh.
        CfgNode definition{};
        definition.nodeType = cfglb::kNodePropDef;
        definition.stored = 1;
        vyxutil_utlSafeStrcpy(definition.header.achName, sizeof definition.header.achName, "Weightkg1");
        vyxcfgutil_cfgobjAddToList(&definition, at);
        ui.answer(cfglb::kPropDefDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.caption(), "Modify Document Property");
            EXPECT_EQ(d.text(cfglb::kPdParam2), "10");
            EXPECT_EQ(d.text(cfglb::kPdParam3), "10");
            EXPECT_EQ(d.text(cfglb::kPdDisplayName), "Weightkg1");
            EXPECT_FALSE(d.enabled(cfglb::kPdName));
            EXPECT_FALSE(d.enabled(cfglb::kPdType));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        EXPECT_EQ(cfglb::runPropDefEditor(lib, vyxcfgNodeChild(at, 0), cfglb::kModeModify, {}), 0);
    } else {
        ADD_FAILURE() << "not stored: " << ::testing::PrintToString(messages);
    }
    vyxcfgutil_cfgobjFree(&root);
    slot.release();
}

// The dialogs as a user drives them: export two menus into a file, then
// read, analyse and import it back; the Start button's text follows.
TEST_F(LibraryArea, TheExportAndImportDialogsRunTheirWorker)
{
    for (const char* name : {"documents", "extra"}) {
        DmObj* menu = nullptr;
        vyxdmobj_ObjectAllocInitialize(&menu, vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
        vyxutil_utlSafeStrcpy(menu->hdr.achName, sizeof menu->hdr.achName, name);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(menu, nullptr, 3, lib, {}), S_OK);
        vyxdmobj_ObjectAllocFree(&menu);
    }
    const std::string file = (qantest::freshFolder() / "dialog.ini").string();
    ui.answer(cfglb::kObjectPicker, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.selectText(cfglb::kPickKind, "Menu"));
        EXPECT_EQ(d.items(cfglb::kPickList), (std::vector<std::string>{"documents", "extra"}));
        ASSERT_TRUE(d.press(cfglb::kPickAll));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ui.answer(cfglb::kExportDialog, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(cfglb::kEiStart)) << "no file, no items";
        ASSERT_TRUE(d.press(cfglb::kEiAdd));
        ASSERT_TRUE(d.type(cfglb::kEiFile, file));
        ASSERT_TRUE(d.enabled(cfglb::kEiStart));
        ASSERT_TRUE(d.press(cfglb::kEiStart));
        const plat::Control* list = d.control(cfglb::kEiList);
        ASSERT_EQ(list->itemCount(), 2);
        EXPECT_EQ(list->itemText(0, 2), "Exported");
        EXPECT_EQ(d.text(cfglb::kEiStart), "Start");
        ASSERT_TRUE(d.press(cfglb::kEiClose));
    });
    EXPECT_EQ(cfglb::runExportDialog(lib, {}), 0);
    EXPECT_EQ(cfglb::ExportFile(file).objectList().size(), 2u);

    ui.answer(cfglb::kImportDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(cfglb::kEiFile, file));
        EXPECT_FALSE(d.enabled(cfglb::kEiDirect)) << "the switches wait for the file to be read";
        ASSERT_TRUE(d.press(cfglb::kEiStart));   // read
        auto* dialog = d.as<cfglb::ImportDialog>();
        EXPECT_EQ(dialog->run().stage, 1);
        ASSERT_TRUE(d.setCheck(cfglb::kEiDirect, false));
        EXPECT_EQ(d.items(cfglb::kEiList), (std::vector<std::string>{"Menu", "Menu"}));
        ASSERT_TRUE(d.press(cfglb::kEiStart));   // analyse
        EXPECT_EQ(dialog->run().stage, 2);
        EXPECT_EQ(d.control(cfglb::kEiList)->itemText(0, 2), "Identical");
        EXPECT_EQ(d.text(cfglb::kEiSubItems), "All analysed items");
        ASSERT_TRUE(d.press(cfglb::kEiClose));
    });
    EXPECT_EQ(cfglb::runImportDialog(lib, {}), 0);
}

// A saved list loads back with its output file and switch; loading a list
// replaces the one shown, so two loads leave the second list only.
TEST_F(LibraryArea, AnExportListIsSavedAndLoadedWhole)
{
    const std::string folder = qantest::freshFolder().string();
    ui.answer(cfglb::kExportDialog, [&](plat::DialogDriver& d) {
        auto* dialog = d.as<cfglb::ExportDialog>();
        dialog->addItems(vyxDmObjTypeMenuCfg, {"documents", "a,b"});
        ASSERT_TRUE(d.type(cfglb::kEiFile, folder + "/out.ini"));
        ASSERT_TRUE(d.setCheck(cfglb::kEiSubItems, false));
        ASSERT_TRUE(dialog->saveList(folder + "/first.ini"));
        dialog->run().clearItems();
        dialog->addItems(vyxDmObjTypeViewCfg, {"Documents"});
        ASSERT_TRUE(dialog->saveList(folder + "/second.ini"));
        ASSERT_TRUE(dialog->loadList(folder + "/first.ini"));
        EXPECT_EQ(d.text(cfglb::kEiFile), folder + "/out.ini");
        EXPECT_EQ(d.checked(cfglb::kEiSubItems), 0);
        ASSERT_TRUE(dialog->loadList(folder + "/second.ini"));
        ASSERT_EQ(dialog->run().items().size(), 1u);
        EXPECT_EQ(dialog->run().items()[0].name, "Documents");
        ASSERT_TRUE(dialog->loadList(folder + "/first.ini"));
        ASSERT_EQ(dialog->run().items().size(), 2u);
        EXPECT_EQ(dialog->run().items()[1].name, "a,b");
        EXPECT_EQ(d.items(cfglb::kEiList), (std::vector<std::string>{"Menu", "Menu"}));
        ASSERT_TRUE(d.press(cfglb::kEiClose));
    });
    cfglb::runExportDialog(lib, {});
}

// On a Holdfast library that is not set up yet the import offers the
// starter configuration beside the modules, ready to start.
TEST_F(LibraryArea, TheImportOffersTheStarterToALibraryNotSetUp)
{
    ui.answer(cfglb::kImportDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(cfglb::kEiFile), plat::moduleFolder() + "/starter.ini");
        EXPECT_TRUE(d.enabled(cfglb::kEiStart));
        ASSERT_TRUE(d.press(cfglb::kEiClose));
    });
    cfglb::runImportDialog(lib, {});
}

} // namespace
