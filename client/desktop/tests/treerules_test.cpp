// client/desktop/tests/treerules_test.cpp — the library tree's rules: the
// image of each kind of node, the order of a library's children, and the
// tree settings read from a client configuration.

#include "client/desktop/desktop.h"
#include "core/objects/session/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qandsk;

// A library entry that holds only its record: it owns nothing to free, so
// it is never destroyed as the control's entries are.
struct LibraryEntry {
    // Clears the whole record and then sets just the library type and the login state, so every
    // other field nodeImage might read is zero.
    explicit LibraryEntry(LONG type, bool loggedIn)
    {
        // Runs after the member initializers, so it also wipes whatever ClientLib's own
        // initialization left; the two assignments below have to come after it.
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        lib->login.hdr.libType = type;
        lib->session.lLoggedIn = loggedIn ? 1 : 0;
        // The entry only borrows the record; the unique_ptr stays its owner.
        entry.lib = lib.get();
    }
    // Has to be written out: an anonymous union whose member has a non-trivial destructor deletes
    // the implicit one. The empty body still frees lib, but runs no destructor for entry.
    ~LibraryEntry() {}
    std::unique_ptr<ClientLib> lib = std::make_unique<ClientLib>();
    union {
        DesktopLib entry{};
    };
};

// Builds a folder node on the two id layouts: a repository id takes its kind in dwKind, another id
// as four raw bytes at offset 4. The name is copied unbounded, so it must fit achName with its
// terminator.
TreeNode folderNode(const char* name, bool repository, LONG type = vyxLibTypeHoldfastMgr, DWORD kind = 0,
                    DWORD entryFlags = 0)
{
    TreeNode node;
    node.kind = kNodeFolder;
    FolderId& id = node.folder.folder;
    id.dwFlags = repository ? kFolderIdRepository : 0;
    id.lLibType = type;
    if (repository)
        id.dwKind = kind;
    else
        std::memcpy(reinterpret_cast<BYTE*>(&id) + 4, &kind, sizeof kind);
    std::strcpy(id.achName, name);
    node.folder.dwAccess = entryFlags;
    return node;
}

TEST(TreeRules, EachKindOfNodeHasItsImage)
{
    // The login state alone picks between out and in. Type 9 is none of the three named types and
    // expects a pair of its own, 35 and 36.
    struct Library {
        LONG type;
        int out, in;
    } libraries[] = {{vyxLibTypeBrixomDS, 1, 2}, {vyxLibTypeVelcorDoc, 21, 22}, {vyxLibTypeHoldfastMgr, 33, 34}, {9, 35, 36}};
    for (const Library& l : libraries) {
        for (bool in : {false, true}) {
            // Declared before the node, which keeps a bare pointer into it.
            LibraryEntry library(l.type, in);
            TreeNode node;
            node.kind = kNodeLibrary;
            node.entry = &library.entry;
            EXPECT_EQ(nodeImage(node, false), in ? l.in : l.out) << l.type;
            EXPECT_EQ(nodeImage(node, true), in ? l.in : l.out) << "a library's selected image is the same";
        }
    }
    // The kind counts only together with the library type: kind 0 expects 23 under
    // vyxLibTypeVelcorDoc but the plain 3 under vyxLibTypeBrixomDS. Bit 5 of the entry flags moves
    // a smart folder from 5 to 7.
    struct Folder {
        TreeNode node;
        int image;
    } folders[] = {
        {folderNode("cabinet", true, vyxLibTypeVelcorDoc, 0), 23},
        {folderNode("drawer", true, vyxLibTypeVelcorDoc, 1), 25},
        {folderNode("folder", true, vyxLibTypeVelcorDoc, 2), 29},
        {folderNode("other", true, vyxLibTypeVelcorDoc, 3), 3},
        {folderNode("native", true, vyxLibTypeBrixomDS, 0), 3},
        {folderNode("smart", false, vyxLibTypeHoldfastMgr, 1), 5},
        {folderNode("smart shared", false, vyxLibTypeHoldfastMgr, 1, 1u << 5), 7},
        {folderNode("plain", false, vyxLibTypeHoldfastMgr, 0), 3},
    };
    for (const Folder& f : folders) {
        EXPECT_EQ(nodeImage(f.node, false), f.image) << f.node.folder.folder.achName;
        // Unlike a library, a folder has a separate selected image, the next number: the cabinet's
        // 23 becomes 24.
        EXPECT_EQ(nodeImage(f.node, true), f.image + 1) << f.node.folder.folder.achName;
    }
    // Kinds 3 and 6 expect the plain folder's image, 3.
    for (const auto& [kind, image] : std::vector<std::pair<int, int>>{
             {kNodeRoot, 0}, {kNodeHome, 9}, {kNodeRecent, 11}, {kNodeCheckedOut, 15}, {kNodeMine, 17},
             {kNodeWorkInProgress, 19}, {3, 3}, {6, 3}}) {
        TreeNode node;
        node.kind = kind;
        EXPECT_EQ(nodeImage(node, false), image) << kind;
    }
}

TEST(TreeRules, ALibrarysChildrenSortHomeDesktopThenRepositoryByTheirBytes)
{
    TreeNode home;
    home.kind = kNodeHome;
    std::vector<TreeNode> nodes{folderNode("b", true), folderNode("b", false), folderNode("B", false),
                                folderNode("a", true), home, folderNode("A", false)};
    // Holds pointers into nodes, so nodes must not grow from here on.
    std::vector<const TreeNode*> order;
    for (const TreeNode& n : nodes)
        order.push_back(&n);
    order.push_back(nullptr);
    // compareNodes is three-way; only a negative result means "before", which gives the sort the
    // strict order it needs.
    std::stable_sort(order.begin(), order.end(),
                     [](const TreeNode* a, const TreeNode* b) { return compareNodes(a, b) < 0; });
    std::vector<std::string> seen;
    for (const TreeNode* n : order)
        seen.push_back(!n ? "(none)"
                          : n->kind == kNodeHome ? "home"
                                                 : std::string(n->folder.folder.dwFlags ? "repository " : "desktop ") +
                                                       n->folder.folder.achName);
    // Bytes decide, not letters: 'A' is 0x41, 'B' 0x42 and 'b' 0x62, so "B" comes before "b". The
    // desktop's "b" still precedes the repository's "a", because the group is compared before the
    // name.
    EXPECT_EQ(seen, (std::vector<std::string>{"(none)", "home", "desktop A", "desktop B", "desktop b", "repository a",
                                              "repository b"}));
    EXPECT_EQ(compareNodes(nullptr, nullptr), 0);
    TreeNode special;
    special.kind = kNodeRecent;
    EXPECT_EQ(compareNodes(&special, &special), 0) << "two nodes of another kind are equal";
}

TEST(TreeRules, TheClientConfigurationNamesTheFolderSourceRootsAndHomeFolders)
{
    auto cfg = std::make_unique<ClientCfg>();
    std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
    const ClientTreeSettings none = clientTreeSettings(cfg.get());
    EXPECT_EQ(none.folderSource, 0) << "the client cache";
    EXPECT_EQ(none.rootsShown, 0) << "both roots";
    EXPECT_EQ(none.homeSwitches, 0u);
    // The word is 0x29. Shifted right by two it is 10, so the expected 2 shows that bit 5 must be
    // masked off.
    cfg->dwFlags3 = 0x1u | (2u << 2) | (1u << 5);
    // The word is 0x89; bits 0 and 7 lie just outside the switches and must drop out, while bit 3
    // keeps its place and gives 8.
    cfg->dwFlags6 = 0x1u | (1u << 3) | (1u << 7);
    std::strcpy(cfg->achText44, "Open");
    const ClientTreeSettings set = clientTreeSettings(cfg.get());
    EXPECT_EQ(set.folderSource, 1);
    EXPECT_EQ(set.rootsShown, 2);
    EXPECT_EQ(set.homeSwitches, 1u << 3) << "bits 1 to 4 only";
    EXPECT_EQ(set.doubleClickMenu, "Open");
    // A null configuration is accepted and yields the default source.
    EXPECT_EQ(clientTreeSettings(nullptr).folderSource, 0);
}

TEST(TreeRules, TheClientConfigurationsMenuNamesStayInTheirFields)
{
    auto cfg = std::make_unique<ClientCfg>();
    std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
    // Every name fills its 65 characters, so none ends before the next field.
    char* fields[] = {cfg->achText40, cfg->achText41, cfg->achText42, cfg->achText47, cfg->achText48};
    // A different letter for each field, 'a' to 'e', makes both a swapped field and a read running
    // into a neighbour visible. Names must therefore be read by length, not up to a terminator.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        std::memset(fields[i], static_cast<int>('a' + i), 65);
    cfg->dwFlags = 0x5u;
    cfg->dwFlags2 = 0x1u;
    const ClientMenuSettings set = clientMenuSettings(cfg.get());
    // Listed in the same order as fields, so each name is paired with the letter written to its
    // source.
    const std::pair<const std::string*, char> names[] = {{&set.mainMenu, 'a'},   {&set.libraryMenu, 'b'},
                                                         {&set.lowerMenu, 'c'},  {&set.listMenu, 'd'},
                                                         {&set.folderMenu, 'e'}};
    for (const auto& [name, letter] : names)
        EXPECT_EQ(*name, std::string(65, letter));
    EXPECT_EQ(set.toolbarFlags, 0x5u);
    EXPECT_TRUE(set.messagePane);
    EXPECT_TRUE(clientMenuSettings(nullptr).mainMenu.empty());
}

} // namespace
