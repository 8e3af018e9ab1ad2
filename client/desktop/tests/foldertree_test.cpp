// client/desktop/tests/foldertree_test.cpp — the folders of a library in the
// desktop's tree as the client cache holds them: which are shown and in what
// order, the children of a folder read on its first expansion, and the
// folder link of a node deeper than a link can name.

#include "client/desktop/tests/desktoptest.h"

#include <gtest/gtest.h>

namespace {

using namespace desktoptest;

class FolderTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        ui.answerMessageBoxes(plat::IDOK);
        // The folders' documents cannot be read here (no library answers).
        ui.answer(13760, [](plat::DialogDriver& d) { d.press(13766); });
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        writeLibraryList("Trees", {{"Pumps"}});
        writeLibrarySettings("Pumps");
        // Desktop folders only, from the client cache.
        DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
        reinterpret_cast<ClientCfg*>(object)->dwFlags3 = 1u << 2;
        storeObject(object, "Pumps");
        desktop = std::make_unique<Desktop>();
        ASSERT_EQ(desktop->start("Trees"), S_OK);
    }
    std::vector<std::string> children(plat::TreeItem item)
    {
        std::vector<std::string> names;
        plat::Control* tree = desktop->control(kTree);
        for (plat::TreeItem child : tree->treeChildren(item))
            names.push_back(tree->treeItemText(child));
        return names;
    }
    plat::TreeItem child(plat::TreeItem item, const std::string& name)
    {
        plat::Control* tree = desktop->control(kTree);
        for (plat::TreeItem c : tree->treeChildren(item))
            if (tree->treeItemText(c) == name)
                return c;
        return 0;
    }

    qantest::UiScript ui;
    std::unique_ptr<Desktop> desktop;
};

TEST_F(FolderTree, ShownFoldersInByteOrderAndTheirChildrenOnTheirFirstExpansion)
{
    writeFolders("Pumps", "{VYXROOT}",
                 {{"b"}, {"Valves", 2, "L_VALVES"}, {"B"}, {"Hidden", 0}, {"", 2}, {"Alpha"}});
    writeFolders("Pumps", "L_VALVES", {{"Gate"}, {"Check", 2, "L_CHECK"}});
    ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    const plat::TreeItem library = desktop->libraryNode("Pumps");
    // No folder without a name or without access; the names by their bytes.
    EXPECT_EQ(children(library), (std::vector<std::string>{"Alpha", "B", "Valves", "b"}));
    const plat::TreeItem valves = child(library, "Valves");
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.expandTreeItem(kTree, valves));
    EXPECT_EQ(children(valves), (std::vector<std::string>{"Check", "Gate"}));
}

TEST_F(FolderTree, AFolderLinkNamesTheRootAndFourteenLevelsAtMost)
{
    // A chain of 16 folders below the root, each the only child of the one above.
    constexpr int kDepth = 16;
    for (int level = 0; level < kDepth; ++level) {
        const std::string parent = level == 0 ? "{VYXROOT}" : "L" + std::to_string(level - 1);
        writeFolders("Pumps", parent, {{"F" + std::to_string(level), 2, "L" + std::to_string(level)}});
    }
    ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    plat::UserInput user(*desktop->window);
    plat::TreeItem item = desktop->libraryNode("Pumps");
    for (int level = 0; level < kDepth; ++level) {
        item = child(item, "F" + std::to_string(level));
        ASSERT_NE(item, 0u) << level;
        ASSERT_TRUE(user.expandTreeItem(kTree, item));
    }
    const struct {
        int level;
        LONG count;
        const char* last;
    } cases[] = {{0, 2, "F0"}, {12, 14, "F12"}, {13, 15, "F13"}, {14, 15, "F13"}, {15, 15, "F13"}};
    for (const auto& k : cases) {
        plat::TreeItem at = desktop->libraryNode("Pumps");
        for (int level = 0; level <= k.level; ++level)
            at = child(at, "F" + std::to_string(level));
        ASSERT_TRUE(user.selectTreeItem(kTree, at));
        plat::pumpMessages();
        plat::Variant v;
        ASSERT_EQ(desktop->desktop->GetSelectedFolderLink(&v), S_OK) << k.level;
        DmObj* object = listObject(vyxDmObjTypeFolderLink, "");
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(object, &v), S_OK);
        const auto* link = reinterpret_cast<const FolderLink*>(object);
        EXPECT_EQ(link->lNodeCount, k.count) << k.level;
        EXPECT_STREQ(link->aNodes[0].achLocalId, kFolderRootId) << "the library's root first";
        EXPECT_STREQ(link->aNodes[link->lNodeCount - 1].achName, k.last) << k.level;
        vyxdmobj_ObjectAllocFree(&object);
    }
}

} // namespace

TEST_F(FolderTree, AFolderWithADescriptionHasItsNameAndDescriptionAsItsTip)
{
    const std::string longDescription(300, 'd');
    writeFolders("Pumps", "{VYXROOT}",
                 {{"Valves", 2, {}, 0, "Gate and check valves"}, {"Plain"}, {"Long", 2, {}, 0, longDescription}});
    ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    plat::Control* tree = desktop->control(kTree);
    const plat::TreeItem library = desktop->libraryNode("Pumps");
    struct Case {
        plat::TreeItem item;
        std::string tip;
    } cases[] = {
        {child(library, "Valves"), "Valves\nGate and check valves"},
        {child(library, "Plain"), ""},   // no description: the tree's own tip
        {child(library, "Long"), "Long\n" + std::string(256, 'd')},   // as stored, 256 characters
        {library, ""},
        {tree->treeRoot(), ""},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.item, 0u);
        EXPECT_EQ(tree->treeItemInfoTip(c.item), c.tip) << tree->treeItemText(c.item);
    }
}

// A right click on a folder selects it and opens the folder menu its
// library's client configuration names, read with the library's context.
TEST_F(FolderTree, ARightClickOnAFolderOpensTheLibrarysFolderMenu)
{
    writeFolders("Pumps", "{VYXROOT}", {{"Valves"}, {"Gates"}});
    DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
    auto* cfg = reinterpret_cast<ClientCfg*>(object);
    cfg->dwFlags3 = 1u << 2;
    setText(cfg->achText48, "foldermenu");
    storeObject(object, "Pumps");
    writeMenu("Pumps", "foldermenu", {{"&Add here", 1}, {"&Refresh", 43}});
    ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    ui.answerMenu([](const plat::Menu&) { return 0u; });
    const plat::TreeItem gates = child(desktop->libraryNode("Pumps"), "Gates");
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.rightClickTreeItem(kTree, gates, 10, 10)) << user.error();
    EXPECT_EQ(desktop->control(kTree)->treeSelection(), gates);
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(ui.menus()[0].items, (std::vector<std::string>{"&Add here", "&Refresh"}));
}

// Other programs ask for the folder selected in the tree: a folder node
// answers its folder entry, any other node nothing.
TEST_F(FolderTree, TheSelectedFolderIsTheDesktopFolderList)
{
    writeFolders("Pumps", "{VYXROOT}", {{"Valves", 2, "L_VALVES"}, {"Gauges"}});
    ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    const plat::TreeItem library = desktop->libraryNode("Pumps");
    plat::UserInput user(*desktop->window);
    const auto selectedFolders = [&] {
        plat::Variant answer;
        EXPECT_EQ(desktop->desktop->GetDesktopFolderList(&answer, 0), S_OK);
        utlVyxList folders{};
        EXPECT_EQ(vyxdmobj_DesktopFolderListCreateFromVariant(&folders, &answer), S_OK);
        std::vector<std::string> names;
        for (DWORD i = 0; i < folders.dwNumInList; ++i)
            names.emplace_back(static_cast<const DesktopFolder*>(folders.pArray.get())[i].folder.achName);
        vyxdmobj_DesktopFolderListFree(&folders);
        return names;
    };
    ASSERT_TRUE(user.selectTreeItem(kTree, child(library, "Valves")));
    EXPECT_EQ(selectedFolders(), std::vector<std::string>{"Valves"});
    ASSERT_TRUE(user.selectTreeItem(kTree, child(library, "Gauges")));
    EXPECT_EQ(selectedFolders(), std::vector<std::string>{"Gauges"});
    ASSERT_TRUE(user.selectTreeItem(kTree, library));
    EXPECT_TRUE(selectedFolders().empty()) << "a library node is no folder";
}

// The home node of a Velcor library names the user the library was logged in
// with, as its status bar does, not the user as the library knows it.
TEST_F(FolderTree, TheHomeNodeOfAVelcorLibraryNamesTheLoginUser)
{
    desktop.reset();
    writeLibraryList("Velcor", {{"Docs", vyxLibTypeVelcorDoc}});
    writeLibrarySettings("Docs");
    DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
    auto* cfg = reinterpret_cast<ClientCfg*>(object);
    cfg->dwFlags3 = 1u << 2;
    cfg->dwFlags6 = 0x1E;   // the home node's special folders
    storeObject(object, "Docs");
    desktop = std::make_unique<Desktop>();
    ASSERT_EQ(desktop->start("Velcor"), S_OK);
    Record lib = desktop->record("Docs");
    LibSession& s = lib->session;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeVelcorDoc, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, "Docs");
    setText(s.velcorDoc.achLibraryUser, "CN=jdoe/O=Plant");
    setText(s.velcorDoc.achLoginUser, "jdoe");
    setText(s.velcorDoc.achGroup, "Design");
    s.lLoggedIn = 1;
    plat::Variant record;
    vyxdmobj_ClientLibWriteToVariant(&record, lib.get());
    ASSERT_EQ(desktop->desktop->SetClientLibrary(record, plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    const std::vector<std::string> shown = children(desktop->libraryNode("Docs"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Home of jdoe");
}
