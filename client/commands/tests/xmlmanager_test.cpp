// The XML manager: the command opens it only when interactive; the toolbars
// follow the selected node; commands on the new-document root and on
// components run through the processor; the dialog as people see it.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/clscreen.h"
#include "client/commands/xmlmanager.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/repocfgrecords.h"
#include "platform/gui/qtview.h"
#include "platform/menu.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

namespace {

struct ManagerTestHandler {
    LONG id;
    ManagerTestHandler(LONG cmdId, Handler handler) : id(cmdId) { setHandler(id, std::move(handler)); }
    ~ManagerTestHandler() { setHandler(id, {}); }
};

std::string commandName(LONG id)
{
    char name[100] = {};
    vyxdmobj_DmCmdGetNameFromVyxCmdId(name, id);
    return name;
}

HRESULT runManager(ClientLib* lib, const DocId* first, DWORD flags)
{
    CommandRecord record(vyxLibTypeHoldfastMgr, 67);
    setCmdFlags(record.get(), flags);
    return vyxxmlmgrcmd_cmdXMLMgr(nullptr, first, record.get(), {}, lib);
}

std::vector<int> shownButtons(plat::DialogDriver& d, int first)
{
    std::vector<int> shown;
    for (int i = 0; i < kXmlMgrButtons; ++i)
        if (d.visible(first + i))
            shown.push_back(i);
    return shown;
}

} // namespace

TEST(XmlManager, ANewDocumentOffersAddCopyAndImport)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    EXPECT_EQ(runManager(lib.get(), nullptr, 0), S_OK) << "not interactive: nothing shown";
    EXPECT_TRUE(ui.windows().empty());

    std::vector<LONG> ran;
    ManagerTestHandler add(66, [&](const HandlerCall& c) {
        ran.push_back(66);
        EXPECT_FALSE(c.hasDocs());
        EXPECT_EQ(cmdFlags(c.cmd) & (flag::kHandBackLibrary | flag::kAfterCommand | flag::kRefresh), 0u);
        EXPECT_TRUE(cmdFlags(c.cmd) & flag::kInteractive);
        const DocId made = docId("NEW1", "Book");
        std::memcpy(textAt(c.cmd, kCmdDocArea), &made, sizeof made);
        return S_OK;
    });
    ManagerTestHandler fromDocument(5, [&](const HandlerCall&) {
        ran.push_back(5);
        return S_OK;
    });
    ui.answerOnce(kXmlMgrDialog, [&](plat::DialogDriver& d) {
        const std::vector<std::string> root = d.items(kXmlMgrTree);
        ASSERT_EQ(root.size(), 1u);
        EXPECT_EQ(root[0].rfind(rscText(4301), 0), 0u);
        EXPECT_EQ(shownButtons(d, kXmlMgrFirstCommandButton), (std::vector<int>{0, 1, 2, 3}));
        std::vector<std::string> labels;
        for (int i = 0; i < 4; ++i)
            labels.push_back(d.text(kXmlMgrFirstCommandButton + i));
        EXPECT_EQ(labels, (std::vector<std::string>{commandName(66), commandName(5), commandName(13), commandName(68)}));
        EXPECT_TRUE(shownButtons(d, kXmlMgrFirstMenuButton).empty()) << "no menu bar";
        auto* dialog = d.as<XmlMgrDialog>();
        EXPECT_EQ(dialog->commandBar().entries[0].lValue1, 3) << "selection rule 3";
        EXPECT_EQ(dialog->popup().hdr.achName[0], '\0') << "no popup";

        // Command 5 with the library pick cancelled: nothing runs, the tree stays.
        d.press(kXmlMgrFirstCommandButton + 1);
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(d.items(kXmlMgrTree), root);
        EXPECT_EQ(dialog->ProcessToolbarCmd(1), E_FAIL);

        // Command 66 makes a document: the manager turns to it.
        d.press(kXmlMgrFirstCommandButton);
        EXPECT_EQ(ran, (std::vector<LONG>{66}));
        EXPECT_EQ(dialog->tree()->root().type(), vyxXmlObjectTypeItem);
        EXPECT_STREQ(dialog->tree()->startDocument().id.holdfast.achItemId, "NEW1");
        EXPECT_TRUE(shownButtons(d, kXmlMgrFirstCommandButton).empty()) << "no menus configured for documents";
        d.press(plat::IDOK);
    });
    EXPECT_EQ(runManager(lib.get(), nullptr, flag::kInteractive), S_OK);
}

TEST(XmlManager, ComponentsAndFoldersChangeTheToolbars)
{
    qantest::UiScript ui;
    answerErrors(ui);
    // A component whose command bar copies (13) and imports (68).
    Object bar(vyxDmObjTypeMenuCfg, "ChapterCommands");
    auto* menu = bar.as<MenuCfg>();
    for (int i = 0; i < 2; ++i) {
        menu->entries[i].lType = vyxMenuItemTypeCommand;
        menu->entries[i].area.type1.lValue = i == 0 ? 13 : 68;
        vyxutil_utlSafeStrcpy(menu->entries[i].achText, sizeof menu->entries[i].achText, i == 0 ? "Copy" : "Import");
    }
    menu->entries[2].lType = vyxMenuItemTypeSeperator;
    menu->entries[3].lType = vyxMenuItemTypeUserDefined;
    menu->lEntryCount = 4;
    bar.store();
    Object chapters(vyxDmObjTypeDTDCompCfg, "Chapters");
    chapters.setText(dtdcomp::kDisplayName, 65, "Chapters");
    chapters.setText(dtdcomp::kClassName, 65, "Chapter");
    chapters.setText(dtdcomp::kComponentMenus + 65, 65, "ChapterCommands");
    chapters.store();
    auto lib = libraryRecord(true);

    int copies = 0;
    ManagerTestHandler copy(13, [&](const HandlerCall&) { return ++copies, S_OK; });
    XmlMgrDialog* shown = nullptr;
    ui.answerOnce(kXmlMgrDialog, [&](plat::DialogDriver& d) {
        shown = d.as<XmlMgrDialog>();
        XmlTree& tree = *shown->tree();
        // A component node under the document, as its DTD configuration makes it.
        VyxXmlObject& root = tree.root();
        auto component = std::make_unique<VyxXmlObject>();
        component->settings = vyxXmlObjectTypeComponent;
        component->docId = root.docId;
        component->iDmObjListDTDCompCfgIndex = tree.AddDmObjectToList(chapters.object);
        VyxXmlObject* node = component.get();
        vyxxmlmgrcmd_xmlobjectAddToList(std::move(component), &root);
        const plat::TreeItem rootItem = tree.itemOf(&root);
        const plat::TreeItem item = tree.AddXmlObjectToTree(*node, rootItem);
        ASSERT_NE(item, 0u);

        d.selectTreeItem(kXmlMgrTree, item);
        EXPECT_EQ(shownButtons(d, kXmlMgrFirstCommandButton), (std::vector<int>{0, 1, 3}))
            << "commands and the user-defined entry; the separator takes no button";
        EXPECT_FALSE(d.enabled(kXmlMgrFirstCommandButton + 3)) << "a user-defined entry is an empty disabled button";
        EXPECT_EQ(d.text(kXmlMgrFirstCommandButton + 1), "Import");

        // Copy on a component sends its links again and rebuilds it; no copy runs.
        d.press(kXmlMgrFirstCommandButton);
        EXPECT_EQ(copies, 0);
        EXPECT_EQ(tree.selectedItem(), item);

        // The parent folder of the document empties both toolbars.
        const auto children = d.window().control(kXmlMgrTree)->treeChildren(rootItem);
        ASSERT_FALSE(children.empty());
        d.selectTreeItem(kXmlMgrTree, children.front());
        EXPECT_EQ(tree.nodeOf(children.front())->type(), vyxXmlObjectTypeParentFolder);
        EXPECT_TRUE(shownButtons(d, kXmlMgrFirstCommandButton).empty());
        EXPECT_TRUE(shownButtons(d, kXmlMgrFirstMenuButton).empty());
        d.press(plat::IDOK);
    });
    const DocId start = docId("B1", "Book");
    EXPECT_EQ(runManager(lib.get(), &start, flag::kInteractive), S_OK);
    EXPECT_EQ(runManager(nullptr, &start, flag::kInteractive), E_FAIL);
}

TEST(XmlManager, APopupMenuHoldsAtMost125Entries)
{
    qantest::UiScript ui;
    answerErrors(ui);
    // Seven submenus of twenty commands: 140 entries.
    Object sub(vyxDmObjTypeMenuCfg, "Twenty");
    for (int i = 0; i < 20; ++i) {
        MenuEntry& e = sub.as<MenuCfg>()->entries[i];
        e.lType = vyxMenuItemTypeCommand;
        e.area.type1.lValue = 42;
        vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, ("View " + std::to_string(i)).c_str());
    }
    sub.store();
    Object top(vyxDmObjTypeMenuCfg, "Big");
    for (int i = 0; i < 7; ++i) {
        MenuEntry& e = top.as<MenuCfg>()->entries[i];
        e.lType = vyxMenuItemTypeMenu;
        vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, ("Group " + std::to_string(i)).c_str());
        vyxutil_utlSafeStrcpy(e.area.achText100, sizeof e.area.achText100, "Twenty");
    }
    top.store();
    auto lib = libraryRecord(true);
    std::size_t groups = 0;
    ui.answerMenuOnce([&](const plat::Menu& menu) {
        groups = static_cast<std::size_t>(menu.count());
        int commands = 0;
        for (int g = 0; g < menu.count(); ++g)
            commands += menu.item(g).popup ? menu.item(g).popup->count() : 0;
        EXPECT_EQ(commands, 125);
        return 0u;
    });
    ui.answerOnce(kXmlMgrDialog, [&](plat::DialogDriver& d) {
        d.as<XmlMgrDialog>()->InterfaceProcessPopupMenu(10, 10, "Big", 0);
        d.press(plat::IDOK);
    });
    EXPECT_EQ(runManager(lib.get(), nullptr, flag::kInteractive), S_OK);
    EXPECT_EQ(groups, 7u);
}

TEST(XmlManagerOnScreen, TheManagerOfANewDocument)
{
    auto lib = libraryRecord(true);
    XmlMgrDialog dialog(nullptr, nullptr, lib.get());
    clcmdtest::renderAndCheck(dialog, "xml-manager.png");
}
