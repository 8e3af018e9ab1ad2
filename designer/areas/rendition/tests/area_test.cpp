// designer/areas/rendition/tests/area_test.cpp — the rendition area:
// command tables over node records, what each node gets when expanded, and,
// over a Holdfast library on disk, the outputs folder by rendition type,
// output drops that link or are refused, and the rendition service's
// advanced settings.

#include "designer/areas/rendition/cfgrnarea.h"

#include "designer/areas/common/tests/areatest.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

// Drives the area through its node functions and two exported C entry points, and judges the
// outcome by reading the tree back. The first two tests work on node records alone; the fixture's
// tests store configurations in a library of their own, expand the library area down to the
// rendition folder, then expand, drop or run a dialog. A node's contents are looked up only after
// expandNode has run on it. Links made by a drop are checked in a second tree, so the answer comes
// from the library and not from nodes already in memory.
extern "C" int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* library, plat::HWND parent);
extern "C" int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);

namespace {

using namespace cfgrn;
using areatest::childNames;
using areatest::childTypes;
using areatest::menuOf;
using areatest::NodeTree;
using V = std::vector<std::string>;

TEST(RenditionArea, TheCommandTableFollowsRightsLinksAndReplicas)
{
    // The full menus, with "-" for a separator. The shorter lists below keep a leading "-" where
    // New is gone, because the table is compared exactly as built.
    const V all{"New", "-", "Copy", "Modify", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"};
    const V folderAll{"New", "-", "Delete", "-", "Refresh", "-", "About"};
    // Rights and the two flags act separately: Delete needs rights alone, while New, Copy and
    // Modify need an editable node as well. A replica swaps those three for Remove Replicate Flag,
    // but only with rights; without them its menu equals that of an ordinary configuration.
    struct Case { SHORT type; LONG stored; bool rights; LONG editable; LONG replicated; V menu; } cases[] = {
        {kNodeRenditionFolder, 0, true, 1, 0, folderAll},
        {kNodeOutputFolder, 0, true, 1, 0, folderAll},
        {kNodeOutputFolder, 0, true, 0, 0, {"-", "Delete", "-", "Refresh", "-", "About"}},
        {kNodeRenditionFolder, 0, false, 1, 0, {"-", "Refresh", "-", "About"}},
        {kNodeRenditionCfg, 1, true, 1, 0, all},
        {kNodeOutputCfg, 1, true, 1, 0, all},
        {kNodeRenditionCfg, 1, true, 0, 0, {"-", "Delete", "-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeOutputCfg, 1, false, 1, 0, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeRenditionCfg, 1, true, 1, 1,
         {"Delete", "Remove Replicate Flag", "-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeOutputCfg, 1, false, 1, 1, {"-", "View", "Referenced By", "Refresh", "-", "About"}},
        {kNodeRequests, 0, true, 0, 0, {"View", "-", "About"}},
    };
    for (const Case& c : cases) {
        // Rights belong to the tree and not to the node, so each row needs a tree of its own.
        NodeTree tree(vyxLibTypeHoldfastMgr, c.rights);
        CfgNode* node = tree.add(tree.library(), kAreaRendition, c.type, c.stored, c.editable, c.replicated, "Pdf",
                                 vyxDmObjTypeRenditionCfg);
        EXPECT_EQ(menuOf(buildCommandTable(node)), c.menu)
            << c.type << " rights " << c.rights << " editable " << c.editable << " replica " << c.replicated;
    }
}

TEST(RenditionArea, ExpansionHangsItsNodesWhereTheAreaRightsAllow)
{
    // areaAdmin counts only in the two kNodeAdminArea rows; the loop does not pass it on for the
    // others.
    struct Case { const char* what; SHORT parentType; LONG areaAdmin; std::vector<SHORT> children; } cases[] = {
        {"library area", kNodeLibraryArea, 1, {kNodeRenditionFolder}},
        {"administered area", kNodeAdminArea, 1, {kNodeRenditionFolder}},
        {"area of someone else", kNodeAdminArea, 0, {}},
        {"monitors", kNodeMonitors, 1, {kNodeRequests}},
    };
    for (const Case& c : cases) {
        NodeTree tree(vyxLibTypeHoldfastMgr);
        CfgNode* parent = tree.add(tree.library(), 0, c.parentType);
        if (c.parentType == kNodeAdminArea) {
            // An administration area is recognised by more than its node type, so the stored flag,
            // object kind and status are filled in by hand before expanding.
            parent->stored = 1;
            parent->header.objType = kAdminAreaKind;
            parent->adminStatus = c.areaAdmin;
        }
        expandNode(nullptr, 0, parent);
        EXPECT_EQ(childTypes(parent), c.children) << c.what;
        if (!c.children.empty() && c.parentType != kNodeMonitors) {
            EXPECT_EQ(vyxcfgNodeChild(parent, 0)->editable, 1) << c.what;
        }
    }
    NodeTree tree(vyxLibTypeHoldfastMgr);
    CfgNode* output = tree.add(tree.library(), kAreaRendition, kNodeOutputCfg, 1, 1, 0, "Out",
                               vyxDmObjTypeRenditionOutputCfg);
    expandNode(nullptr, 0, output);
    ASSERT_EQ(childTypes(output), (std::vector<SHORT>{kNodeNotifications}));
    EXPECT_EQ(vyxcfgNodeChild(output, 0)->area, 0);
    EXPECT_EQ(vyxcfgNodeChild(output, 0)->header.objType, 11);
    // A configuration with no library above it shows no outputs folder.
    CfgNode orphan{};
    // The record starts zeroed and is never added to a tree, so it has no parent through which a
    // library could be found.
    orphan.area = kAreaRendition;
    orphan.nodeType = kNodeRenditionCfg;
    orphan.stored = 1;
    expandNode(nullptr, 0, &orphan);
    EXPECT_EQ(childTypes(&orphan), (std::vector<SHORT>{kNodeModifications1, kNodeModifications2}));
    // No NodeTree owns this node, so the test has to release what expansion hung on it.
    vyxcfgutil_cfgobjFree(&orphan);
}

// Gives each test a fresh library on disk and helpers to fill and walk it. lib is borrowed from
// libraries, which must outlive every tree built on it.
class RenditionAreaLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the count runs on across tests: the first gets cfgrn_repository_1, the next
        // cfgrn_repository_2, and none sees another's records.
        static int repositories = 0;
        // The library's command server stays loaded for the whole run.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgrn_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
    }
    void storeRendition(const char* name, DWORD type)
    {
        auto record = std::make_unique<RenditionCfg>();
        // Initialising comes first, since the name and type are then written into the prepared
        // record.
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeRenditionCfg, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        record->dwType = type;
        // A failed assertion leaves only this helper; the calling test carries on without the
        // record.
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(record.get()), nullptr, kModeNew, lib, {}),
                  S_OK)
            << name;
    }
    // The library area expanded down to the rendition folder's children.
    CfgNode* renditionFolder(NodeTree& tree)
    {
        // Two expansions are needed: the first creates the folder, the second fills it. Child 0 is
        // taken unchecked, relying on the rendition folder being the library area's first child.
        CfgNode* area = tree.add(tree.library(), 0, kNodeLibraryArea);
        expandNode(nullptr, 0, area);
        CfgNode* folder = vyxcfgNodeChild(area, 0);
        expandNode(nullptr, 0, folder);
        return folder;
    }
    // Returns the first child whose name matches exactly, or null. The parent must already be
    // expanded.
    CfgNode* child(CfgNode* parent, const char* name)
    {
        for (DWORD i = 0; i < parent->childCount; ++i)
            if (std::string(vyxcfgNodeName(vyxcfgNodeChild(parent, i))) == name)
                return vyxcfgNodeChild(parent, i);
        return nullptr;
    }

    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;
};

TEST_F(RenditionAreaLibrary, OnlyTypesThatSendResultsHaveAnOutputsFolder)
{
    // The type sits in the low four bits: 0x17 & 0xF = 7, kTypeXml, with 0x10 left over. This
    // shows that other bits in the stored value do not disturb the choice.
    const std::pair<const char*, DWORD> types[] = {{"Pdf", 0},  {"Tiff", 1},  {"Thumbs", 2}, {"Custom", 4},
                                                   {"Group", 5}, {"Native", 6}, {"Xml", 0x17}};
    for (const auto& [name, type] : types)
        storeRendition(name, type);
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* folder = renditionFolder(tree);
    ASSERT_EQ(childTypes(folder).front(), kNodeOutputFolder) << "the library's outputs come first";
    EXPECT_EQ(vyxcfgNodeChild(folder, 0)->editable, 1);
    for (const auto& [name, type] : types) {
        CfgNode* config = child(folder, name);
        ASSERT_NE(config, nullptr) << name;
        expandNode(nullptr, 0, config);
        std::vector<SHORT> expected{kNodeModifications1, kNodeModifications2};
        // The expectation asks typeHasOutputs itself, so this checks that expansion agrees with it
        // and puts the folder ahead of the two modification nodes.
        if (typeHasOutputs(static_cast<LONG>(type & 0xF)))
            expected.insert(expected.begin(), kNodeOutputFolder);
        EXPECT_EQ(childTypes(config), expected) << name;
        // Three children means the outputs folder is present; the other types have just two.
        if (config->childCount == 3) {
            EXPECT_EQ(vyxcfgNodeChild(config, 0)->editable, 0) << "outputs come to a configuration by drops only";
        }
    }
}

TEST_F(RenditionAreaLibrary, AnOutputDroppedOnAConfigurationIsLinkedOnlyWhereItsTypeSendsResults)
{
    storeRendition("Pdf", 0);
    storeRendition("Thumbs", 2);
    designertest::writeObjects(lib, vyxDmObjTypeRenditionOutputCfg, {"Archive"});
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* folder = renditionFolder(tree);
    CfgNode* outputs = vyxcfgNodeChild(folder, 0);
    expandNode(nullptr, 0, outputs);
    ASSERT_EQ(childNames(outputs), (V{"Archive"}));
    CfgNode* archive = vyxcfgNodeChild(outputs, 0);

    // The same output node is used for both drops, so the refusal must leave it fit for the
    // accepted one.
    EXPECT_EQ(VyxCfgHandleDropOfNode(nullptr, archive, child(folder, "Thumbs")), static_cast<int>(E_FAIL));
    EXPECT_EQ(VyxCfgHandleDropOfNode(nullptr, archive, child(folder, "Pdf")), 0);

    NodeTree again(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* reread = renditionFolder(again);
    for (const auto& [name, linked] : {std::pair{"Pdf", V{"Archive"}}, {"Thumbs", V{}}}) {
        CfgNode* config = child(reread, name);
        expandNode(nullptr, 0, config);
        // A refused type has no outputs folder at all, rather than an empty one, so there is
        // nothing further to expand.
        if (linked.empty()) {
            EXPECT_NE(childTypes(config).front(), kNodeOutputFolder) << name;
            continue;
        }
        CfgNode* linkedOutputs = vyxcfgNodeChild(config, 0);
        ASSERT_EQ(linkedOutputs->nodeType, kNodeOutputFolder);
        expandNode(nullptr, 0, linkedOutputs);
        EXPECT_EQ(childNames(linkedOutputs), linked) << name;
        for (DWORD i = 0; i < linkedOutputs->childCount; ++i)
            EXPECT_EQ(vyxcfgNodeChild(linkedOutputs, i)->editable, 0) << "a link";
    }
}

TEST_F(RenditionAreaLibrary, AnOutputOfAnAdministrationAreaIsNotLinkedOutsideIt)
{
    storeRendition("Pdf", 0);
    designertest::writeObjects(lib, vyxDmObjTypeRenditionOutputCfg, {"Archive"});
    // Must be set before the drop, which puts up the message box while it runs.
    ui.answerMessageBoxes(plat::IDOK);
    NodeTree tree(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* folder = renditionFolder(tree);
    CfgNode* area = tree.add(tree.library(), 0, kNodeAdminArea, 1, 1, 0, "Engineering", kAdminAreaKind);
    // The user administers this area, so the refusal comes from where the output hangs and not
    // from missing rights. A record of the same name in the library does not help.
    area->adminStatus = 1;
    CfgNode* output = tree.add(area, kAreaRendition, kNodeOutputCfg, 1, 1, 0, "Archive",
                               vyxDmObjTypeRenditionOutputCfg);
    EXPECT_EQ(VyxCfgHandleDropOfNode(nullptr, output, child(folder, "Pdf")), static_cast<int>(E_FAIL));
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "the user is told why";
    NodeTree again(vyxLibTypeHoldfastMgr, true, lib);
    CfgNode* pdf = child(renditionFolder(again), "Pdf");
    expandNode(nullptr, 0, pdf);
    CfgNode* outputs = vyxcfgNodeChild(pdf, 0);
    // Pdf has its outputs folder whether or not anything is linked. Without this expansion the
    // count would be zero in any case and prove nothing.
    expandNode(nullptr, 0, outputs);
    EXPECT_EQ(outputs->childCount, 0u) << "nothing linked";
}

TEST_F(RenditionAreaLibrary, TheAdvancedSettingsKeepANameTheLibraryNoLongerHas)
{
    storeRendition("Pdf", 0);
    storeRendition("Thumbs", 2);
    utlVyxList processes{};
    vyxdmobj_ServiceProcessListCreate(&processes, 0);
    areatest::addProcess(processes, "Pdf", 1);
    areatest::addProcess(processes, "Gone", 0);
    // Registered ahead of the call below, because the dialog opens and closes inside it.
    ui.answer(28900, [&](plat::DialogDriver& d) {
        const plat::Control* rows = d.control(kSvRows);
        // The rows join both sources by name: Pdf is stored and listed but appears once, Thumbs is
        // only stored and Gone only listed, which makes three.
        ASSERT_EQ(rows->itemCount(), 3);
        ASSERT_TRUE(d.press(kSvApply));
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    EXPECT_EQ(VyxCfgServiceAdvanced(&processes, 25, lib, {}), 0);
    // Gone went in with 0 and comes back as "Gone-"; Pdf went in with 1 and leaves no entry, nor
    // does Thumbs, which was never listed.
    EXPECT_EQ(areatest::processNames(processes), (V{"Gone-"})) << "the active one drops out, the lost one stays";
    vyxdmobj_ServiceProcessListFree(&processes);
}

} // namespace
