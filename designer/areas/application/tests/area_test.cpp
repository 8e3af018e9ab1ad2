// designer/areas/application/tests/area_test.cpp — the application area: the
// command table over node records of every kind, the area root's children
// in each library type, and, over a Holdfast library on disk, the tree in
// the designer core and the class, state and role editors driven as a user
// drives them.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/classdlg.h"
#include "designer/areas/application/rmclassify.h"
#include "designer/areas/application/roledlg.h"
#include "designer/areas/application/statedlg.h"

#include "designer/core/cnfgdialog.h"
#include "designer/areas/application/tests/editors_fixture.h"
#include "designer/core/tests/holdfastlib.h"
#include "designer/core/tests/nodetree.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "interfaces/cfgtwexports.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace cfgtw;
using cfgtwtest::ApplicationEditors;
using designertest::LibraryList;

// A library node with a record of the given type above the nodes a test adds.
class NodeTree : public designertest::NodeTree {
public:
    using designertest::NodeTree::NodeTree;
    // A type of 5000 or more puts the node in the application area and a lower one in the library
    // area, so 5999 counts as an application node. The defaults describe a folder node: not
    // stored, editable, not a replica, with no name and no object type.
    CfgNode* add(CfgNode* parent, SHORT type, LONG stored = 0, LONG editable = 1, LONG replicated = 0,
                 const char* name = "", LONG objType = 0)
    {
        return addNode(parent, type >= 5000 ? kAreaApplication : kAreaLibrary, type, stored, editable, replicated,
                       name, objType);
    }
};

// The command table is put into a real menu and read back, so a test compares what a user would
// see. Separators come out as "-", which lets one vector comparison check the texts, their order
// and the grouping.
std::vector<std::string> menuOf(CfgNode* node)
{
    plat::Menu menu;
    appendCommandTable(menu, buildCommandTable(node));
    std::vector<std::string> items;
    for (int i = 0; i < menu.count(); ++i)
        items.push_back(menu.item(i).isSeparator() ? "-" : menu.item(i).text);
    return items;
}

// Only the direct children are read, in their order under the node. Comparing the whole vector
// therefore catches a missing, an extra and a misplaced child alike.
std::vector<SHORT> childTypes(const CfgNode* node)
{
    std::vector<SHORT> types;
    for (DWORD i = 0; i < node->childCount; ++i)
        types.push_back(vyxcfgNodeChild(node, i)->nodeType);
    return types;
}

// Each row fixes the node type, the stored, editable and replica marks and the user's rights, and
// gives the whole menu expected for them. Neighbouring rows of one type mostly differ in one
// input, so a failure points at the rule that changed.
TEST(ApplicationArea, TheCommandTableFollowsRightsEditableReplicaAndNodeType)
{
    using V = std::vector<std::string>;
    // The fullest menu in the table, for a stored, editable node that is no replica, seen with the
    // rights. The numbering row spells its list out because it has no Referenced By.
    const V allObject{"New", "-", "Copy", "Modify", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"};
    // Missing rights take away New, Copy, Modify and Delete. With the rights, a node that is not
    // editable still keeps Delete, and a replica offers only Delete and Remove Replicate Flag as
    // changes. A lifecycle map needs both the rights and the editable mark for Modify. An empty
    // list means the type has no menu.
    struct Case { SHORT type; LONG stored; bool rights; LONG editable; LONG replicated; V menu; } cases[] = {
        {kNodeStates, 0, true, 1, 0, {"New", "-", "Delete", "-", "Refresh", "-", "About"}},
        {kNodeStates, 0, true, 0, 0, {"-", "Delete", "-", "Refresh", "-", "About"}},
        {kNodeRoles, 0, false, 1, 0, {"-", "Refresh", "-", "About"}},
        {kNodeState, 1, true, 1, 0, allObject},
        {kNodeClass, 1, true, 0, 0, {"-", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeRole, 1, false, 1, 0, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeNumbering, 1, true, 1, 0, {"New", "-", "Copy", "Modify", "Delete", "-", "View", "Refresh", "-", "About"}},
        {kNodeState, 1, true, 1, 1, {"Delete", "Remove Replicate Flag", "-", "View", "Referenced By", "Refresh", "-",
                                     "About"}},
        {kNodeClass, 1, false, 1, 1, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeAreaRoot, 0, true, 1, 0, {}},
        {kNodeXmlGroup, 0, true, 1, 0, {}},
        {kNodeValueListGroup, 0, true, 1, 0, {}},
        {kNodeRequestMonitor, 0, true, 1, 0, {"View", "-", "About"}},
        {kNodeLifecycleMap, 1, true, 1, 0, {"Modify", "-", "View", "-", "About"}},
        {kNodeLifecycleMap, 1, false, 1, 0, {"View", "-", "About"}},
        {kNodeLifecycleMap, 1, true, 0, 0, {"View", "-", "About"}},
        {kNodeItemTypeClass, 1, true, 1, 0, {"-", "Modify", "-", "View", "-", "About"}},
        {kNodeItemTypeClass, 1, false, 1, 0, {"-", "View", "-", "About"}},
    };
    for (const Case& c : cases) {
        // The tree is built anew for each row because the rights belong to the tree and not to the
        // node; the marks go to the node itself.
        NodeTree tree(vyxLibTypeHoldfastMgr, c.rights);
        CfgNode* node = tree.add(tree.library(), c.type, c.stored, c.editable, c.replicated);
        const V menu = menuOf(node);
        EXPECT_EQ(menu, c.menu) << c.type << " rights " << c.rights << " editable " << c.editable << " replica "
                                << c.replicated;
        // Starting at 1 gives every item a predecessor, and an empty or one-item menu runs no
        // pass. A separator at the top is allowed here, as several rows expect one; only two in a
        // row are refused.
        for (std::size_t i = 1; i < menu.size(); ++i)
            EXPECT_FALSE(menu[i] == "-" && menu[i - 1] == "-") << c.type;
        // The toolbar is made from the same command table but is stricter than the menu: for a
        // states folder without rights the menu starts with "-", the toolbar may not.
        const std::vector<LONG> bar = toolbarCommands(buildCommandTable(node));
        // Some types have no commands, and front() on an empty vector is undefined, so the check
        // needs this guard.
        if (!bar.empty()) {
            EXPECT_NE(bar.front(), kCmdSeparator) << "the toolbar never starts with a separator: " << c.type;
        }
    }
}

// The expected list is put together from parts: two settings nodes that depend on the parent, a
// fixed head, one slot that depends on the library type, and a fixed tail. A new folder has to be
// added to the right part at its right place.
TEST(ApplicationArea, TheRootListsItsFoldersInOrderForEveryLibraryType)
{
    const std::vector<SHORT> head{kNodeValueListGroup, kNodeActions, kNodeXmlGroup, kNodeNumberings, kNodeRoles,
                                  kNodeStates};
    const std::vector<SHORT> tail{kNodeMenus, kNodeViews, kNodeSearches, kNodeProfileUpdates, kNodeIntegrations,
                                  kNodeClientSettings};
    // Three library types, each with and without an administration area above the root, make six
    // trees.
    for (LONG libType : {vyxLibTypeVelcorDoc, vyxLibTypeBrixomDS, vyxLibTypeHoldfastMgr})
        for (bool underAdminArea : {false, true}) {
            NodeTree tree(libType);
            // The root node is made the same way in both cases; only its parent differs, and that
            // alone decides whether the two settings nodes appear.
            CfgNode* parent = underAdminArea ? tree.add(tree.library(), kNodeAdminArea) : tree.library();
            CfgNode* root = tree.add(parent, kNodeAreaRoot);
            expandNode(nullptr, 0, root);
            std::vector<SHORT> expected;
            // The XML and cache settings come first, and only when the root stands directly below
            // the library. Under an administration area the list starts with the value list group.
            if (!underAdminArea)
                expected = {kNodeXmlSettings, kNodeCacheSettings};
            expected.insert(expected.end(), head.begin(), head.end());
            // One slot changes with the library: a Holdfast library shows item types where the
            // other two types show document classes.
            expected.push_back(libType == vyxLibTypeHoldfastMgr ? kNodeItemTypes : kNodeClasses);
            expected.insert(expected.end(), tail.begin(), tail.end());
            EXPECT_EQ(childTypes(root), expected) << "library type " << libType << " admin area " << underAdminArea;
            // The type list says nothing about the labels, so each child is also checked for a
            // name that is not empty.
            for (DWORD i = 0; i < root->childCount; ++i)
                EXPECT_FALSE(std::string(vyxcfgNodeName(vyxcfgNodeChild(root, i))).empty())
                    << vyxcfgNodeChild(root, i)->nodeType << " has its name";
        }
}

// The library's application settings (its service account among them) are
// the library's own record: the root adds their node editable, so that an
// administrator is offered Modify and anyone else only View.
TEST(ApplicationArea, TheLibraryApplicationSettingsAreModifiedByAUserWithTheRights)
{
    using V = std::vector<std::string>;
    for (bool rights : {true, false}) {
        NodeTree tree(vyxLibTypeHoldfastMgr, rights);
        CfgNode* root = tree.add(tree.library(), kNodeAreaRoot);
        expandNode(nullptr, 0, root);
        // An ASSERT and not an EXPECT, because the next line takes child 0 and means nothing when
        // the root has no children.
        ASSERT_GT(root->childCount, 0u);
        // The settings node is the first child only because this root stands directly below the
        // library; below an administration area another node would be first.
        CfgNode* settings = vyxcfgNodeChild(root, 0);
        ASSERT_EQ(settings->nodeType, kNodeXmlSettings);
        // The whole menu is compared, so a user without the rights is shown to get View and not
        // merely to lose Modify.
        const V expected = rights ? V{"Modify", "-", "View", "-", "About"} : V{"View", "-", "About"};
        EXPECT_EQ(menuOf(settings), expected) << "rights " << rights;
    }
}

// The editable mark of a folder follows its direct owner: a state or a class makes the folder
// read-only, an administration environment leaves it editable. The three cases below take one
// owner each.
TEST(ApplicationArea, FoldersBelowAStoredOwnerAreEditableOnlyUnderAnEnvironment)
{
    NodeTree tree(vyxLibTypeHoldfastMgr);
    // The state itself is stored and editable, and the tree is built with its default rights, so a
    // read-only folder below it can only come from the ownership rule.
    CfgNode* state = tree.add(tree.library(), kNodeState, 1, 1, 0, "Draft", vyxDmObjTypeStateCfg);
    roleExpand(state);
    ASSERT_EQ(childTypes(state), (std::vector<SHORT>{kNodeRoles}));
    EXPECT_EQ(vyxcfgNodeChild(state, 0)->editable, 0) << "the roles of a state";
    // The mark alone is not what the user sees, so the menu is checked too: a folder that is not
    // editable loses New, as in the command table test.
    const auto menu = menuOf(vyxcfgNodeChild(state, 0));
    EXPECT_EQ(std::find(menu.begin(), menu.end(), "New"), menu.end()) << "no new role under a state";
    // 5999 is not below 5000, so add() puts this node in the application area.
    CfgNode* environment = tree.add(tree.library(), 5999, 1, 1, 0, "Env", 69);
    // The class hangs below the environment, but the states folder hangs below the class. The
    // nearest owner counts, so the environment further up does not make the folder editable.
    stateExpand(tree.add(environment, kNodeClass, 1, 1, 0, "Cls", vyxDmObjTypeClassCfg));
    CfgNode* cls = vyxcfgNodeChild(environment, 0);
    ASSERT_EQ(childTypes(cls), (std::vector<SHORT>{kNodeStates}));
    EXPECT_EQ(vyxcfgNodeChild(cls, 0)->editable, 0) << "its owner is the class";
    // The same environment node now owns the folder through an area root, and the mark turns to 1.
    // An area root is therefore looked through to its parent, while a class is not.
    CfgNode* roots = tree.add(environment, kNodeAreaRoot);
    roleExpand(roots);
    EXPECT_EQ(vyxcfgNodeChild(roots, 0)->editable, 1) << "owned by an administration environment";
}

// This test goes through the designer's own dialog: it opens the tree level by level as a user
// would and looks for each node by its path of labels.
TEST_F(ApplicationEditors, TheDesignerShowsTheApplicationAreaBelowTheLibraryArea)
{
    // Only the first two area libraries are named; the empty entries leave the other areas out.
    // The names outlive this call, so the test puts the defaults back at its end.
    cnfg::setAreaLibraryNames({"QanCfgLb", "QanCfgTw", "", "", ""});
    // The checks stand inside the handler and would be skipped without a word if the dialog never
    // opened. This flag turns that into a failure.
    bool answered = false;
    ui.answer(cnfg::kDesignerDialog, [&](plat::DialogDriver& d) {
        answered = true;
        auto& dialog = *d.as<cnfg::DesignerDialog>();
        const std::string top = "Orv Tq5 Corvane Designer";
        // A parent is expanded before a path below it is looked up, so every level has its nodes
        // by the time it is searched. An ASSERT in here returns from the handler only, not from
        // the test.
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, dialog.treeControl()->treeRoot()));
        const plat::TreeItem library = d.treeItem(cnfg::kTreeControl, {top, designertest::kLibraryName});
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, library));
        const std::string libraryArea = "Library Area - [Administrator]";
        const plat::TreeItem area = d.treeItem(cnfg::kTreeControl, {top, designertest::kLibraryName, libraryArea});
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, area));
        const std::vector<std::string> path{top, designertest::kLibraryName, libraryArea, "Application Area"};
        const plat::TreeItem root = d.treeItem(cnfg::kTreeControl, path);
        // A lookup gives 0 for a path that is not in the tree. The items are printed on failure
        // because a changed label anywhere along the path has the same effect.
        ASSERT_NE(root, 0u) << ::testing::PrintToString(d.items(cnfg::kTreeControl));
        ASSERT_TRUE(d.expandTreeItem(cnfg::kTreeControl, root));
        // These are samples and not the whole list; the order and completeness of the folders are
        // checked on bare nodes in the root test.
        for (const char* folder : {"States", "Roles", "Item Types", "Menus", "Client Settings"}) {
            auto p = path;
            p.push_back(folder);
            EXPECT_NE(d.treeItem(cnfg::kTreeControl, p), 0u) << folder;
        }
        // The counterpart of Item Types above: the slot holds one or the other, so the document
        // classes must be absent.
        auto classes = path;
        classes.push_back("Document Classes");
        EXPECT_EQ(d.treeItem(cnfg::kTreeControl, classes), 0u) << "a Holdfast library lists item types instead";
        d.press(plat::IDCANCEL);
    });
    // The call runs the dialog to its end, so the handler has finished and its flag can be read on
    // the next line.
    EXPECT_EQ(vyxConfigure(&libraries.list, {}, 1), 1);
    EXPECT_TRUE(answered);
    // Without this, later tests in the same process would open a designer that has only two areas.
    cnfg::setAreaLibraryNames(cnfg::defaultAreaLibraryNames());
}

// A class written by the editor reads back field for field; the listed
// properties keep at most six entries and one revision mark.
TEST_F(ApplicationEditors, AClassRoundTripsThroughTheLibrary)
{
    // The handler is only registered here; it runs inside doModal() further down. The values it
    // enters go from the controls into the record and the library, and are then read back from
    // there.
    ui.answerOnce(kClassDialog, [&](plat::DialogDriver& d) {
        d.type(kClName, "Contracts");
        d.type(kClDescription, "Signed agreements");
        EXPECT_EQ(d.items(kClTabs), (std::vector<std::string>{"General", "Options", "Listed Properties", "Plug-ins",
                                                              "Numbering", "Versions"}));
        // The kind decides which pages exist. A reference class keeps only the listed properties,
        // and going back to a document brings the other pages back, which the page numbers used
        // below rely on.
        d.selectText(kClKind, "Reference");
        EXPECT_EQ(d.items(kClTabs), (std::vector<std::string>{"Listed Properties"}));
        d.selectText(kClKind, "Document");
        d.select(kClTabs, 1);
        // The two boxes do not follow the order of their bits: 20560 is bit 1 and 20575 is bit 0.
        // Setting both gives 0x3 in the stored word.
        d.setCheck(20560, true);
        d.setCheck(20575, true);
        d.select(kClTabs, 2);
        // At least seven properties are needed, or the loop could not try to go past the limit of
        // six.
        const int properties = static_cast<int>(d.items(kClListedProperty).size());
        ASSERT_GE(properties, 7) << ::testing::PrintToString(d.items(kClListedProperty));
        // Passes 0 to 5 fill the six entries. Passes 1 and 4 ask for the revision mark, so the
        // later one has to take it from entry 1; pass 6 finds Add disabled.
        for (int i = 0; i < 7; ++i) {
            d.select(kClListedProperty, i);
            d.setCheck(kClListedShown, i % 2 == 0);
            d.setCheck(kClListedRevision, i == 1 || i == 4);
            // Add goes dark once six entries are listed, so the seventh pass must not press it.
            if (d.enabled(kClListedAdd))
                d.press(kClListedAdd);
        }
        EXPECT_EQ(d.items(kClListed).size(), 6u) << "a seventh cannot be added";
        EXPECT_FALSE(d.enabled(kClListedAdd));
        d.select(kClTabs, 5);
        // Four characters are chosen for each part, and the samples show the first value padded to
        // that width: "0001" for numbers and "000A" for letters.
        d.selectText(kClMajorKind, "Numbers");
        d.selectText(kClMajorChars, "4");
        EXPECT_EQ(d.text(kClMajorSample), "0001");
        d.selectText(kClMinorKind, "Letters");
        d.selectText(kClMinorChars, "4");
        EXPECT_EQ(d.text(kClMinorSample), "000A");
        // Nothing was typed into this field; the text is what the dialog offers by itself, and it
        // is looked for in the record at the end.
        EXPECT_EQ(d.text(kClSeparator), " - ");
        EXPECT_NE(std::find(d.items(kClMinorKind).begin(), d.items(kClMinorKind).end(), "Plug-in"),
                  d.items(kClMinorKind).end());
        // The kinds offered for the minor part depend on the major one: with no major part there
        // is no plug-in to choose, though it was on offer a moment ago.
        d.selectText(kClMajorKind, "None");
        const auto minors = d.items(kClMinorKind);
        EXPECT_EQ(std::find(minors.begin(), minors.end(), "Plug-in"), minors.end()) << "no plug-in kind after none";
        // The detour through None may have changed both parts, so kind and length are chosen again
        // before OK. The stored values checked below come from these four lines.
        d.selectText(kClMajorKind, "Numbers");
        d.selectText(kClMajorChars, "4");
        d.selectText(kClMinorKind, "Letters");
        d.selectText(kClMinorChars, "4");
        d.press(plat::IDOK);
    });
    auto record = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg,
                              nullptr);
    // The item type is set before the dialog opens, and the handler never touches it. Finding it
    // in the stored record shows that the dialog keeps what it was given.
    vyxutil_utlSafeStrcpy(record->lib.achHoldfast, sizeof record->lib.achHoldfast, "Document");
    ClassDialog dialog(lib, record.get(), kModeNew, "");
    dialog.doModal();
    // The test stops here if nothing was stored, since reading the class back would make no sense.
    // The messages are printed because they hold the reason for a refusal.
    ASSERT_TRUE(dialog.stored()) << ::testing::PrintToString(messages());
    // The record is fetched from the library again, so the checks see what was stored and not what
    // the dialog still holds.
    const auto stored = read<ClassCfg>(vyxDmObjTypeClassCfg, "Contracts");
    EXPECT_STREQ(stored->achDescription, "Signed agreements");
    // The kind "Document" is 0 under the mask, the same value the next test uses for a class that
    // has states.
    EXPECT_EQ(stored->dwMode & kClassKindMask, 0u);
    EXPECT_EQ(stored->dwLifeCycle & 0x3u, 0x3u) << "boxes 20575 and 20560 are bits 0 and 1";
    // An entry without a name is unused, so counting the names gives the number of listed
    // properties. Marks are counted over the whole array, which would also find one left in an
    // unused entry.
    int listed = 0, revisions = 0;
    for (const ClassKeyProperty& p : stored->aKeyProperties) {
        listed += p.achName[0] ? 1 : 0;
        revisions += (p.dwFlags & kListedRevision) ? 1 : 0;
    }
    EXPECT_EQ(listed, 6);
    EXPECT_EQ(revisions, 1) << "the second mark moved to the later entry";
    // Pass 4 filled entry 4 because no pass before it was skipped, so the mark must be found
    // there.
    EXPECT_TRUE(stored->aKeyProperties[4].dwFlags & kListedRevision);
    // One word holds the kind and the number of characters in separate bit fields. Numbers with
    // four characters give 1 under the kind mask and 4 after the shift.
    EXPECT_EQ(stored->dwMajorRevision & kSchemeKindMask, 1u);
    EXPECT_EQ((stored->dwMajorRevision & kSchemeCharsMask) >> kSchemeCharsShift, 4u);
    EXPECT_STREQ(stored->achText744, "0001");
    EXPECT_STREQ(stored->achText1073, "000A");
    EXPECT_STREQ(dialog.record().achText1330, " - ");
    EXPECT_STREQ(stored->lib.achHoldfast, "Document");

    // Read-only: every control but Cancel stays disabled on every page.
    ui.answerOnce(kClassDialog, [&](plat::DialogDriver& d) {
        // The pages are walked by their count, so a page added later is included. The ids are cast
        // to int because a braced list needs one element type, and some of them are plain numbers.
        for (int tab = 0; tab < static_cast<int>(d.items(kClTabs).size()); ++tab) {
            d.select(kClTabs, tab);
            for (int id : {int(kClName), int(kClDescription), int(kClIcon), 20560, int(kClListedAdd), int(kClMajorKind)})
                EXPECT_FALSE(d.enabled(id)) << id << " on tab " << tab;
            EXPECT_TRUE(d.enabled(kClCancel));
        }
        d.press(kClCancel);
    });
    auto again = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(again.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(again->hdr.achName, sizeof again->hdr.achName, "Contracts");
    ClassDialog view(lib, again.get(), kModeView, "");
    view.doModal();
}

// The kind in the stored record decides the children of a class node. Both classes are written
// straight to the library, without the editor, so only the expansion is under test.
TEST_F(ApplicationEditors, AClassOfKindOneHasNoLifecycleMapNode)
{
    for (auto [name, kind] : {std::pair{"Plain", 1u}, std::pair{"Living", 0u}}) {
        auto record = std::make_unique<ClassCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeClassCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        vyxutil_utlSafeStrcpy(record->lib.achHoldfast, sizeof record->lib.achHoldfast, "Document");
        // The whole mode word is set to the kind, so no other bit can have a part in the result.
        record->dwMode = kind;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(record.get()), nullptr, kModeNew, lib, {}),
                  S_OK);
    }
    // This tree is given the library, unlike the bare trees above, because expanding a class node
    // has to read the class's record.
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    // "Unreadable" was never stored. Its record cannot be fetched, and the node then gets the same
    // five children as a class of kind 0, so a failed read hides nothing from the user.
    for (auto [name, children] :
         {std::pair{"Plain", std::vector<SHORT>{kNodeActions, kNodeTemplates, kNodeClassXml}},
          std::pair{"Living", std::vector<SHORT>{kNodeStates, kNodeActions, kNodeTemplates, kNodeLifecycleMap,
                                                 kNodeClassXml}},
          std::pair{"Unreadable", std::vector<SHORT>{kNodeStates, kNodeActions, kNodeTemplates, kNodeLifecycleMap,
                                                     kNodeClassXml}}}) {
        // The name ties the node to its record: "Plain" and "Living" were stored above under just
        // these names.
        CfgNode* cls = tree.add(tree.library(), kNodeClass, 1, 1, 0, name, vyxDmObjTypeClassCfg);
        classExpand(cls);
        EXPECT_EQ(childTypes(cls), children) << name;
    }
}

// Below an item type stand its own class folder or its one class node: the
// second flag word decides, not the classification in the first.
TEST_F(ApplicationEditors, AnItemTypeWithClassesOfItsOwnGetsAClassFolder)
{
    // The first two rows share classification 2 and differ only in the second flag word, which
    // changes the child. The third has another classification and a clear flag, and gets the same
    // child as the second.
    struct Case { const char* name; DWORD classification; DWORD own; SHORT child; } cases[] = {
        {"Contract", 2, 1, kNodeClasses},
        {"Invoice", 2, 0, kNodeItemTypeClass},
        {"Drawing", 1, 0, kNodeItemTypeClass},
    };
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    for (const Case& c : cases) {
        auto type = std::make_unique<HFItemTypeCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(type.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeHFItemTypeCfg, nullptr);
        vyxutil_utlSafeStrcpy(type->hdr.achName, sizeof type->hdr.achName, c.name);
        type->dwFlags = c.classification;
        type->dwFlags2 = c.own;
        type->lValue73 = 3;
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(type.get()), nullptr, kModeNew, lib, {}),
                  S_OK) << c.name;
        // This frees what the record holds inside; the structure itself still belongs to the
        // unique_ptr and goes with it at the end of the pass.
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(type.get()));
        // The item type is stored before its node is made and expanded, so the expansion finds the
        // flags set above.
        CfgNode* node = tree.add(tree.library(), kNodeItemType, 1, 1, 0, c.name, vyxDmObjTypeHFItemTypeCfg);
        classExpand(node);
        EXPECT_EQ(childTypes(node), std::vector<SHORT>{c.child}) << c.name;
    }
}

// The item types folder lists the user's item types: those the library
// configures, whatever their classification, and the repository's others
// but the document model's parts, whatever a user's type is named.
TEST_F(ApplicationEditors, TheItemTypesFolderListsTheUsersTypesNotTheDocumentModelsParts)
{
    {
        // The connection lives only in this inner block and is gone before the library is used
        // again. The three types are made in the repository alone and have no configuration
        // record.
        hf::Connection setup;
        setup.connect(repository, designertest::kAdmin, designertest::kPassword);
        auto defs = setup.definitions();
        // "Page" has classification 3 and must stay out of the folder. "TLXBASEPLAN" has an
        // ordinary classification and must be listed in spite of its name.
        for (auto [name, classification] : {std::pair{"Drawing", 2}, std::pair{"TLXBASEPLAN", 2}, std::pair{"Page", 3}}) {
            hf::ItemTypeDef type;
            type.name = name;
            type.classification = classification;
            defs.addItemType(type);
        }
    }
    auto type = std::make_unique<HFItemTypeCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(type.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeHFItemTypeCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(type->hdr.achName, sizeof type->hdr.achName, "Sheet");
    type->dwFlags = 3;   // a document part of the user's own
    type->lValue73 = 3;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(type.get()), nullptr, kModeNew, lib, {}), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(type.get()));

    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    // The folder is not a stored object, hence the 0, but it carries the object type of the
    // records it lists.
    CfgNode* folder = tree.add(tree.library(), kNodeItemTypes, 0, 1, 0, "Item Types", vyxDmObjTypeHFItemTypeCfg);
    expandNode(nullptr, 0, folder);
    std::vector<std::string> listed;
    for (DWORD i = 0; i < folder->childCount; ++i)
        listed.push_back(vyxcfgNodeName(vyxcfgNodeChild(folder, i)));
    // "Sheet" has the same classification 3 as "Page" but is configured in the library, and so it
    // is listed. The configured type stands in name order among the two from the repository, and
    // the exact comparison also proves that "Page" is absent.
    EXPECT_EQ(listed, (std::vector<std::string>{"Drawing", "Sheet", "TLXBASEPLAN"}));
}

// An item type's class folder holds the classes of that type; its Delete
// takes those and leaves the library's other classes.
TEST_F(ApplicationEditors, AnItemTypesClassFolderHoldsAndDeletesOnlyItsOwnClasses)
{
    auto type = std::make_unique<HFItemTypeCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(type.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeHFItemTypeCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(type->hdr.achName, sizeof type->hdr.achName, "Ledger");
    type->dwFlags = 2;
    // This flag gives the item type a class folder of its own; without it the node would get a
    // single class node and there would be no folder to delete from.
    type->dwFlags2 = 1;
    type->lValue73 = 3;
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(type.get()), nullptr, kModeNew, lib, {}), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(type.get()));
    // Both classes are stored in the same library and differ in their item type only, so that
    // field alone decides which folder holds them.
    for (auto [name, itemType] : {std::pair{"Entry", "Ledger"}, std::pair{"Memo", "Document"}}) {
        auto record = std::make_unique<ClassCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeClassCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        vyxutil_utlSafeStrcpy(record->lib.achHoldfast, sizeof record->lib.achHoldfast, itemType);
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(record.get()), nullptr, kModeNew, lib, {}),
                  S_OK);
    }
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* ledger = tree.add(tree.library(), kNodeItemType, 1, 1, 0, "Ledger", vyxDmObjTypeHFItemTypeCfg);
    // Two expansions are needed: the first makes the folder below the item type, the second, on
    // the folder, lists its classes.
    classExpand(ledger);
    ASSERT_EQ(childTypes(ledger), std::vector<SHORT>{kNodeClasses});
    CfgNode* folder = vyxcfgNodeChild(ledger, 0);
    classExpand(folder);
    std::vector<std::string> listed;
    for (DWORD i = 0; i < folder->childCount; ++i)
        listed.push_back(vyxcfgNodeName(vyxcfgNodeChild(folder, i)));
    EXPECT_EQ(listed, std::vector<std::string>{"Entry"});
    int asked = 0;
    // The handler stays registered and counts its calls, so a second question would show up as 2
    // and not go unseen.
    ui.answer(30670, [&](plat::DialogDriver& d) {
        ++asked;
        d.press(30673);   // yes to all
    });
    CfgNode* refresh = nullptr;
    classCommand(&refresh, nullptr, folder, kCmdDelete);
    EXPECT_EQ(asked, 1);
    // The names are read from the library and not from the tree, because a node could vanish while
    // its record stays. Both sides are checked: "Entry" is gone and "Memo" is still there.
    const std::vector<std::string> left = designertest::storedNames(lib, vyxDmObjTypeClassCfg);
    EXPECT_FALSE(std::count(left.begin(), left.end(), "Entry")) << ::testing::PrintToString(left);
    EXPECT_TRUE(std::count(left.begin(), left.end(), "Memo")) << "another type's class is kept";
}

// The records page is there once the repository defines the records
// attribute, and starts checked when the class's item type holds it.
TEST_F(ApplicationEditors, TheRecordsPageStartsCheckedFromTheItemTypesAttribute)
{
    auto cfg = std::make_unique<LibCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, "Library Configuration");
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(cfg.get()), nullptr, kModeNew, lib, {}), S_OK);
    // The connection stays open through the whole test, since a further attribute and item type
    // are added between the dialog runs.
    hf::Connection setup;
    setup.connect(repository, designertest::kAdmin, designertest::kPassword);
    auto defs = setup.definitions();
    auto itemType = [&](const char* name, std::vector<hf::TypeAttribute> attributes) {
        hf::ItemTypeDef type;
        type.name = name;
        type.classification = 2;
        type.attributes = std::move(attributes);
        defs.addItemType(type);
    };
    // The result has three values: -1 when there is no records page, otherwise the state of its
    // box, 0 or 1. The handler may write to the local variable because doModal() returns only
    // after it has run.
    auto pageOf = [&](const char* type) {
        int checked = -1;
        ui.answerOnce(kClassDialog, [&](plat::DialogDriver& d) {
            const auto tabs = d.items(kClTabs);
            // The page is looked up by its label, as its position depends on which other pages the
            // class has. The distance from the first label is the page number.
            const auto records = std::find(tabs.begin(), tabs.end(), "Records");
            if (records != tabs.end()) {
                d.select(kClTabs, static_cast<int>(records - tabs.begin()));
                checked = d.checked(kClDeclare);
            }
            // Cancelling stores no class, so the runs do not influence each other.
            d.press(kClCancel);
        });
        auto record = std::make_unique<ClassCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeClassCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->lib.achHoldfast, sizeof record->lib.achHoldfast, type);
        ClassDialog dialog(lib, record.get(), kModeNew, "");
        dialog.doModal();
        return checked;
    };
    // The order matters here: "Plain" is tried once before the repository knows the attribute and
    // again afterwards. It goes from -1 to 0 although the type itself has not changed, so the page
    // depends on the repository and the box on the item type.
    itemType("Plain", {});
    EXPECT_EQ(pageOf("Plain"), -1) << "no records attribute, no records page";
    defs.addAttribute({"eKastel", "Records", hf::kAttrVarChar, 32});
    itemType("Ledger", {{"eKastel"}});
    // "Missing" was never added to the repository. The page is still shown, with its box clear,
    // and the failed lookup does not stop the dialog.
    struct Case { const char* type; int checked; } cases[] = {{"Ledger", 1}, {"Plain", 0}, {"Missing", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pageOf(c.type), c.checked) << c.type;
}

// A folder of classes dropped on another library copies every class, and
// the options chosen for the first hold for the rest.
TEST_F(ApplicationEditors, AFolderOfClassesDroppedOnAnotherLibraryCopiesEveryClass)
{
    // The names stand in alphabetical order because they are compared below with a sorted list.
    const std::vector<std::string> names{"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    for (const std::string& name : names) {
        auto record = std::make_unique<ClassCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeClassCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name.c_str());
        vyxutil_utlSafeStrcpy(record->lib.achHoldfast, sizeof record->lib.achHoldfast, "Document");
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(record.get()), nullptr, kModeNew, lib, {}),
                  S_OK);
    }
    cfgtwtest::TwoLibraries two(libraries, kNodeClasses, vyxDmObjTypeClassCfg);
    ClientLib* to = two.to;
    lib = two.from;   // the list moved as it grew
    // The target must start empty, or names found there later would not prove that the drop copied
    // them.
    ASSERT_TRUE(designertest::storedNames(to, vyxDmObjTypeClassCfg).empty());
    int asked = 0;
    // The handler would answer every question and counts them. Five classes and a count of 1 show
    // that the options were asked for once and then kept.
    ui.answer(30640, [&](plat::DialogDriver& d) {
        ++asked;
        d.press(30643);   // copy, and do not ask again
    });
    // The source folder comes first and the target second; 0 means the drop went through.
    EXPECT_EQ(routeDrop(nullptr, two.folder(0), two.folder(1)), 0);
    EXPECT_EQ(asked, 1) << "the first answer serves the whole folder";
    std::vector<std::string> copied = designertest::storedNames(to, vyxDmObjTypeClassCfg);
    // The library's own order is not part of the promise, so the names are sorted before they are
    // compared.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, names);
    // Matching names do not show that the contents came along, so one copy is read whole from the
    // target library and its item type is checked.
    auto copy = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(copy.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(copy->hdr.achName, sizeof copy->hdr.achName, "Echo");
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(copy.get()), to, {}), S_OK);
    EXPECT_STREQ(copy->lib.achHoldfast, "Document");
    // Bit 0 of the header flags marks a replica. A copy must not carry it, since a replica loses
    // New, Copy and Modify in its menu.
    EXPECT_FALSE(copy->hdr.dwFlags & 1u) << "copied, not marked as a replica";
}

// One state is edited three times in a row, and each part starts from what the part before it
// stored. The parts cannot be reordered or run alone.
TEST_F(ApplicationEditors, StateVersionRulesKeepWhatTheUserDidNotChange)
{
    auto base = std::make_unique<StateCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(base.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeStateCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(base->hdr.achName, sizeof base->hdr.achName, "Review");
    // The word has the single-version check and three of its options, but neither the delete nor
    // the move bit. The first edit has to fill that gap.
    base->dwFlags3696 = version::kSinglePrevious | version::kAddVersion | version::kAddVersionOption | version::kMerge;
    storeState(*base);

    // Neither delete nor move was stored: the editor shows and saves delete.
    auto seen = stateEditor(kModeEdit, "Review", [&](plat::DialogDriver& d) {
        d.select(kStTabs, 1);
        EXPECT_EQ(d.checked(kStDeleteThis), 1);
        d.press(plat::IDOK);
    });
    // OK was pressed without touching a box, so the default that was shown is also what gets
    // written.
    EXPECT_TRUE(read<StateCfg>(vyxDmObjTypeStateCfg, "Review")->dwFlags3696 & version::kDeleteThis);

    // Clearing the single-version check keeps bits 6-12; checking it again shows them.
    stateEditor(kModeEdit, "Review", [&](plat::DialogDriver& d) {
        d.select(kStTabs, 1);
        // Clearing this box only disables the options that depend on it; their values stay behind
        // it, as the recheck a few lines on shows.
        d.setCheck(kStSinglePrevious, false);
        EXPECT_FALSE(d.enabled(kStAddVersion));
        // Saving here, before the box is checked again, is what stores the cleared bit. The
        // recheck is left unsaved by Close, and the record read afterwards shows the bit still
        // clear.
        d.press(kStSave);
        d.setCheck(kStSinglePrevious, true);
        EXPECT_EQ(d.checked(kStAddVersion), 1);
        EXPECT_EQ(d.checked(kStMerge), 1);
        d.press(kStClose);
    });
    const auto kept = read<StateCfg>(vyxDmObjTypeStateCfg, "Review");
    EXPECT_FALSE(kept->dwFlags3696 & version::kSinglePrevious);
    // The group still holds the three options set at the start, and the delete bit that the first
    // edit added.
    EXPECT_EQ(kept->dwFlags3696 & version::kSingleGroup,
              version::kAddVersion | version::kAddVersionOption | version::kMerge | version::kDeleteThis);

    // Moving this document needs a target state that fits the record.
    auto longName = std::make_unique<StateCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(longName.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeStateCfg,
                              nullptr);
    // Forty characters fit a state's own name but not the 32 the move target may have. Such a
    // state can exist and be picked, and is refused only on saving.
    const std::string tooLong(40, 'L');
    vyxutil_utlSafeStrcpy(longName->hdr.achName, sizeof longName->hdr.achName, tooLong.c_str());
    storeState(*longName);
    // The refusals come up as message boxes, which need an answer before the editor can go on.
    ui.answerMessageBoxes(plat::IDOK);
    stateEditor(kModeEdit, "Review", [&](plat::DialogDriver& d) {
        d.select(kStTabs, 1);
        // The edit before stored this box cleared, and moving is one of the options behind it, so
        // it has to be checked first.
        d.setCheck(kStSinglePrevious, true);
        d.setCheck(kStMoveThis, true);
        // Two saves are tried in one run: the first with no target chosen, the second with one
        // that is too long. Each must give its own message and leave the editor open.
        d.press(kStSave);
        d.selectText(kStThisState, tooLong);
        d.press(kStSave);
        d.press(kStClose);
    });
    const auto refused = messages();
    // Both messages are indexed next, so the test stops unless there are exactly two.
    ASSERT_EQ(refused.size(), 2u) << ::testing::PrintToString(refused);
    EXPECT_EQ(refused[0], "Choose the state this document moves to.");
    EXPECT_NE(refused[1].find("longer than 32 characters"), std::string::npos) << refused[1];
    EXPECT_FALSE(read<StateCfg>(vyxDmObjTypeStateCfg, "Review")->dwFlags3696 & version::kMoveThis) << "not stored";
}

// The other states come from one configuration search, through the client
// cache when the caller asks for it; without a cache the library answers.
TEST_F(ApplicationEditors, OtherStatesAreSearchedWithTheCallersCacheFlag)
{
    for (const char* name : {"Draft", "Review"}) {
        auto s = std::make_unique<StateCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeStateCfg,
                                  nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, name);
        storeState(*s);
    }
    // Both values of the flag must give the same list: "Draft" is offered and the state being
    // shown is left out. With no cache set up, asking for it must not empty the list.
    for (LONG cache : {0, 1}) {
        ui.answerOnce(kStateDialog, [&](plat::DialogDriver& d) {
            const auto others = d.items(kStPreviousState);
            EXPECT_NE(std::find(others.begin(), others.end(), "Draft"), others.end()) << cache;
            EXPECT_EQ(std::find(others.begin(), others.end(), "Review"), others.end()) << "not itself: " << cache;
            d.press(kStClose);
        });
        auto record = std::make_unique<StateCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeStateCfg, nullptr);
        // The record gets only its name. That name is also what the dialog leaves out of the list
        // of other states.
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, "Review");
        StateDialog dialog(lib, record.get(), kModeView, "", cache);
        dialog.doModal();
    }
}

TEST_F(ApplicationEditors, ADeclaredStateWithoutAClassificationStoresZeroIds)
{
    stateEditor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kStName, "Filed");
        // The page with this number holds two sets of controls, and the type of the library
        // decides which one shows. The test further down gets the other set by changing that type.
        d.select(kStTabs, 4);
        EXPECT_TRUE(d.visible(kStRmOn)) << "a Holdfast library's page";
        EXPECT_FALSE(d.visible(kStHfOn));
        d.setCheck(kStRmOn, true);
        // The state is declared but no classification is picked, so the three id fields must be a
        // clean 0 and the text empty.
        d.press(kStRmDeclared);
        d.press(plat::IDOK);
    });
    const auto s = read<StateCfg>(vyxDmObjTypeStateCfg, "Filed");
    EXPECT_EQ(s->lValue64440, 1);
    EXPECT_EQ(s->lValue64960, 0);
    EXPECT_EQ(s->lValue64964, 0);
    EXPECT_EQ(s->lValue64968, 0);
    EXPECT_STREQ(s->achText64444, "");
    EXPECT_STREQ(s->achStateName, "Filed") << "the display name defaults to the name";
}

// Five bits hold a library of type 2's number of versions: a larger number
// is cut to the largest that fits, and the user is told.
TEST_F(ApplicationEditors, ANumberTooLargeForItsBitsIsCutAndTheUserTold)
{
    ui.answerMessageBoxes(plat::IDOK);
    // The Holdfast library refuses a record of another library type: its
    // error is shown and the dialog stays open.
    ui.answer(13760, [](plat::DialogDriver& d) { d.press(13766); });
    // The real type is kept, as the library below is still a Holdfast one; only what the session
    // reports is changed for a while.
    const LONG realType = lib->session.hdr.libType;
    // The dialog chooses its page by this field, so the change has to come before the editor
    // opens.
    lib->session.hdr.libType = vyxLibTypeBrixomDS;
    auto record = stateEditor(kModeNew, "", [&](plat::DialogDriver& d) {
        d.type(kStName, "Kept");
        d.select(kStTabs, 4);
        EXPECT_TRUE(d.visible(kStHfOn)) << "the page of a library of type 2";
        d.setCheck(kStHfOn, true);
        // Five bits reach from 0 to 31. Masking 40, binary 101000, would leave 8, a number nobody
        // chose; cutting it gives 31.
        d.type(kStHfNumber, "40");
        d.press(kStSave);
        // The field itself is corrected on saving, so the user sees the number that the record
        // really holds.
        EXPECT_EQ(d.text(kStHfNumber), "31");
        d.press(kStClose);
    });
    // The type goes back as soon as the editor has closed, so that whatever uses the session
    // afterwards sees a Holdfast library again.
    lib->session.hdr.libType = realType;
    // The store was refused, so nothing can be read from the library. The bits are checked in the
    // record the editor hands back.
    EXPECT_EQ((record->dwLibFlags & kHfNumberMask) >> kHfNumberShift, 31u);
    EXPECT_EQ(record->dwLibFlags & 1u, 1u);
    const auto seen = messages();
    // Other messages may follow the first one, so only its presence is required before it is read.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "The number 40 does not fit this setting; 31 is stored instead.");
}

TEST_F(ApplicationEditors, TheRecordsClientComesFromTheSuitesOwnFolder)
{
    const plat::ModuleHandle ter = loadRecordsClient();
    ASSERT_TRUE(ter);
    // Comparing the folders shows that the module was loaded from beside the program's own files
    // and not found elsewhere on a search path.
    EXPECT_EQ(std::filesystem::path(plat::moduleFileName(ter)).parent_path(),
              std::filesystem::path(plat::moduleFolder()));
    plat::unloadModule(ter);
}

TEST_F(ApplicationEditors, ThePickerTakesAtMostThreeConfigurationsInListOrder)
{
    // Four objects are the smallest number that can show a limit of three.
    designertest::writeObjects(lib, vyxDmObjTypePrintCfg, {"PDF", "TIFF", "JPEG", "PNG"});
    ASSERT_EQ(designertest::storedNames(lib, vyxDmObjTypePrintCfg).size(), 4u);
    ConfigPickerDialog picker(lib, vyxDmObjTypePrintCfg, "", {"tiff"});
    ui.answerOnce(kConfigPickerDialog, [&](plat::DialogDriver& d) {
        const auto rows = d.items(29941);
        // The rows are selected by position 0 to 3, so all four have to be there first.
        ASSERT_EQ(rows.size(), 4u);
        // All four rows are asked for at once and three stay selected, so the limit holds at the
        // time of selection and not only on OK.
        d.selectItems(29941, {0, 1, 2, 3});
        EXPECT_EQ(d.control(29941)->selectedItems().size(), 3u) << "a fourth is refused";
        d.press(plat::IDOK);
    });
    ASSERT_EQ(picker.doModal(), plat::IDOK);
    EXPECT_EQ(picker.chosen().size(), 3u);
}

TEST_F(ApplicationEditors, ARoleIsMadeAndItsMembersDisplayAddsOnePathElement)
{
    ui.answerOnce(kRoleDialog, [&](plat::DialogDriver& d) {
        d.type(kRlName, "Reviewer");
        // The numbers of the boxes do not run along with the bits: 29213 sets bit 2, which is 0x4.
        d.setCheck(29213, true);
        d.press(plat::IDOK);
    });
    auto role = std::make_unique<RoleCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(role.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeRole, nullptr);
    RoleDialog dialog(lib, role.get(), kModeNew, "");
    dialog.doModal();
    EXPECT_TRUE(dialog.stored());
    // The mask keeps the ten bits that have boxes and takes out those that every role carries.
    // What is left must be the ticked bit and nothing else.
    EXPECT_EQ(read<RoleCfg>(vyxDmObjTypeRole, "Reviewer")->dwFlags & 0x3FFu & ~kRoleAlwaysSet, 1u << 2)
        << "box 29213 is bit 2";

    ui.answerOnce(kRoleDialog, [&](plat::DialogDriver& d) {
        for (int id : {int(kRlName), int(kRlDescription), 29210, 29219, int(kRlSave)})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_TRUE(d.enabled(kRlCancel));
        d.press(kRlCancel);
    });
    // A view needs only the name of a stored role. Every field checked and Save must be disabled,
    // which leaves Cancel as the way out.
    auto view = std::make_unique<RoleCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(view.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeRole, nullptr);
    vyxutil_utlSafeStrcpy(view->hdr.achName, sizeof view->hdr.achName, "Reviewer");
    RoleDialog viewer(lib, view.get(), kModeView, "");
    viewer.doModal();

    // The path is zeroed and then filled by hand: a type in its header, a count, and one element
    // for each level from the class down to the role.
    CfgLink path{};
    path.hdr.objType = vyxDmObjTypeCfgLink;
    path.lNodeCount = 3;
    const std::pair<LONG, const char*> elements[] = {
        {vyxDmObjTypeClassCfg, "Contracts"}, {vyxDmObjTypeStateCfg, "Review"}, {vyxDmObjTypeRole, "Reviewer"}};
    for (int i = 0; i < 3; ++i) {
        path.aNodes[i].objType = elements[i].first;
        vyxutil_utlSafeStrcpy(path.aNodes[i].achName, sizeof path.aNodes[i].achName, elements[i].second);
    }
    ui.answerOnce(kMembersDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kMbClass), "Contracts");
        EXPECT_EQ(d.text(kMbState), "Review");
        EXPECT_EQ(d.text(kMbRole), "Reviewer");
        EXPECT_TRUE(d.visible(kMbClass));
        d.press(kMbClose);
    });
    EXPECT_EQ(vyxRoleMembersDisplay(reinterpret_cast<const DmObj*>(&path), lib, {}), 0);
    // The call writes to the path it is given: the count goes from 3 to 4 and aNodes[3] is filled
    // with type -1. A caller therefore needs a path that may change and has room for one more
    // element.
    EXPECT_EQ(path.lNodeCount, 4);
    EXPECT_EQ(path.aNodes[3].objType, -1);
}

// Each box is labelled with what the client and the server make of its bit:
// the box a designer ticks by its label sets the bit that is checked.
TEST_F(ApplicationEditors, RoleAndStateBoxesSetTheBitTheirLabelNames)
{
    // The box is searched for by its label and not by its id, so two swapped labels make the test
    // fail even though every box still sets its own bit.
    const auto tick = [](plat::DialogDriver& d, const int* boxes, int count, const std::string& label) {
        for (int i = 0; i < count; ++i)
            if (d.text(boxes[i]) == label)
                return d.setCheck(boxes[i], true);
        // ADD_FAILURE records the failure and goes on. An ASSERT would return without a value,
        // which a lambda that returns bool cannot do.
        ADD_FAILURE() << "no box " << label;
        return false;
    };
    const std::pair<const char*, DWORD> rights[] = {
        {"Add documents", 0x1}, {"Revise", 0x10}, {"Transition", 0x80}, {"View", 0x200}};
    for (const auto& [label, bit] : rights) {
        // Each pass stores a role under its own name, so the record read back is the one just
        // made.
        const std::string name = std::string("Right ") + label;
        // The label is copied into the lambda by name because C++17 does not let a lambda capture
        // a structured binding directly.
        ui.answerOnce(kRoleDialog, [&, label = label](plat::DialogDriver& d) {
            d.type(kRlName, name);
            tick(d, kRoleFlagBoxes, 10, label);
            d.press(plat::IDOK);
        });
        auto role = std::make_unique<RoleCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(role.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeRole,
                                  nullptr);
        RoleDialog(lib, role.get(), kModeNew, "").doModal();
        // With one box ticked, the ten bits must equal that single bit; for "View" this is 0x200.
        // A box that set a second bit as well would fail here.
        EXPECT_EQ(read<RoleCfg>(vyxDmObjTypeRole, name.c_str())->dwFlags & 0x3FFu & ~kRoleAlwaysSet, bit) << label;
    }

    // The order of the ids does not matter, as tick() goes by the label. The third box is never
    // ticked, but it is searched too and its bit is covered by the mask below.
    static constexpr int kStateBoxes[3] = {kStNewDocumentsStart, kStRevisionsStart, kStSecurityToChildren};
    const std::pair<const char*, DWORD> starts[] = {
        {"New documents may start in this state", 0x1}, {"New revisions may start in this state", 0x2}};
    for (const auto& [label, bit] : starts) {
        const std::string name = std::string("Start ") + std::to_string(bit);
        stateEditor(kModeNew, "", [&, label = label](plat::DialogDriver& d) {
            d.type(kStName, name);
            d.select(kStTabs, 2);   // security
            tick(d, kStateBoxes, 3, label);
            d.press(plat::IDOK);
        });
        // The mask 0x7 covers the three boxes, so ticking one must leave the other two bits clear:
        // 0x1 for new documents and 0x2 for new revisions.
        EXPECT_EQ(read<StateCfg>(vyxDmObjTypeStateCfg, name.c_str())->dwFlags968 & 0x7u, bit) << label;
    }
}

} // namespace
