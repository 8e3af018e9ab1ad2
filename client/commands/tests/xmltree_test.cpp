// The XML document tree: component nodes from the DTD configuration and the
// document's links (in sequence order), labels, the root of a new document,
// and expansion in a tree control.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/xmltree.h"

#include "core/objects/records/repocfgrecords.h"
#include "tests/support/ui_script.h"

#include <filesystem>
#include <fstream>

using namespace clcmdtest;
using namespace clcmd;

namespace {

constexpr int kTreeId = 4311;

struct TreeWindow {
    plat::Window window;
    plat::Control* tree = nullptr;
    TreeWindow()
    {
        tree = window.addControl({kTreeId, plat::ControlKind::kTree});
        window.create();
    }
};

void storeDtd(const char* name, std::initializer_list<std::pair<const char*, DWORD>> components)
{
    Object dtd(vyxDmObjTypeDTDCfg, name);
    for (const auto& [component, flags] : components) {
        DTDComponentEntry entry{};
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, component);
        entry.dwFlags = flags;
        vyxutil_utlVyxListAdd(&dtd.as<DTDCfg>()->components, &entry, sizeof entry);
    }
    dtd.store();
}

void storeComponent(const char* name, const char* display, const char* cls, DWORD flags = 0)
{
    Object c(vyxDmObjTypeDTDCompCfg, name);
    c.setText(dtdcomp::kDisplayName, 65, display);
    c.setText(dtdcomp::kClassName, 65, cls);
    c.setWord(dtdcomp::kLinkKind, kLinkByClass);
    c.setWord(dtdcomp::kFlags, flags);
    c.store();
}

CpDoc link(const DocId& parent, const DocId& child, LONG relation, LONG sequence)
{
    CpDoc l{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&l), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
    l.parent = parent;
    l.child = child;
    l.lCommandId = relation;
    l.lSequence = sequence;
    l.lTick = kLinkByClass;
    vyxutil_utlSafeStrcpy(l.achTickText, sizeof l.achTickText, clcmd::fieldText(&child, kDocClass, 65).c_str());
    return l;
}

std::string item(const VyxXmlObject& node)
{
    return node.docId.id.holdfast.achItemId;
}

} // namespace

TEST(XmlTree, ComponentsTakeTheirLinksInSequenceOrder)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeDtd("Book", {{"Chapters", 0}, {"Notes", 1}, {"Appendix", 0}});
    storeComponent("Chapters", "All chapters", "Chapter", dtdcomp::kComponentBold);
    storeComponent("Notes", "Notes", "Note");
    storeComponent("Appendix", "Appendix", "Annex");
    auto lib = libraryRecord(true);
    TreeWindow w;
    XmlTree tree(w.tree, lib.get());

    VyxXmlObject book;
    book.settings = vyxXmlObjectTypeItem;
    book.docId = docId("B1", "Book");
    Object dtd(vyxDmObjTypeDTDCfg, "Book");
    const CacheKeys keys = cacheKeys(lib.get());
    ASSERT_EQ(vyxcache_clientReadObject(dtd.object, keys.library, keys.cacheMachine, keys.soapUrl,
                                        vyxDmObjTypeDTDCfg, "Book"),
              S_OK);
    book.iDmObjListDTDCfgIndex = tree.AddDmObjectToList(dtd.object);
    EXPECT_EQ(tree.AddDmObjectToList(dtd.object), book.iDmObjListDTDCfgIndex) << "one entry per kind and name";
    for (const CpDoc& l : {link(book.docId, docId("C1", "Chapter"), kXmlComponentRelation, 3),
                           link(book.docId, docId("X1", "Other"), kXmlComponentRelation, 1),
                           link(book.docId, docId("C2", "Chapter"), kXmlComponentRelation, 1),
                           link(book.docId, docId("R1", "Chapter"), 0, 1),
                           link(book.docId, docId("C3", "Chapter"), kXmlComponentRelation, 1)})
        vyxutil_utlVyxListAdd(&book.cpDocList, &l, sizeof l);

    tree.addComponentNodes(book);
    ASSERT_EQ(book.childObjectList.size(), 2u) << "a component marked hidden is left out";
    const VyxXmlObject& chapters = *book.childObjectList[0];
    const VyxXmlObject& appendix = *book.childObjectList[1];
    EXPECT_EQ(chapters.type(), vyxXmlObjectTypeComponent);
    EXPECT_EQ(tree.labelOf(chapters), "All chapters");
    EXPECT_EQ(item(chapters), "B1") << "a component carries its document's id";
    std::vector<std::string> order;
    std::vector<LONG> numbers;
    for (const auto& child : chapters.childObjectList) {
        order.push_back(item(*child));
        numbers.push_back(child->pCpDoc->lSequence);
        EXPECT_EQ(child->type(), vyxXmlObjectTypeItem);
        EXPECT_TRUE(child->has(xmlnode::kHasChildren));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"C2", "C3", "C1"})) << "sequence 3, 1, 1: second, third, first";
    EXPECT_EQ(numbers, (std::vector<LONG>{1, 2, 3}));
    EXPECT_TRUE(chapters.has(xmlnode::kHasChildren));
    EXPECT_TRUE(appendix.childObjectList.empty());
    EXPECT_FALSE(appendix.has(xmlnode::kHasChildren)) << "a component without links shows no expand button";
    EXPECT_FALSE(chapters.has(xmlnode::kMayEdit)) << "the session is not linked to the component";

    // A document under a component takes the component's configuration.
    VyxXmlObject& first = *book.childObjectList[0]->childObjectList[0];
    tree.XmlObjectItemSetDmObjListIndex(first);
    EXPECT_EQ(first.iDmObjListDTDCompCfgIndex, chapters.iDmObjListDTDCompCfgIndex);
    EXPECT_EQ(first.iDmObjListDTDCfgIndex, -1) << "no DTD configuration named Chapter";
}

TEST(XmlTree, TheUsersOfAComponentMayEditIt)
{
    qantest::UiScript ui;
    answerErrors(ui);
    storeDtd("Manual", {{"Sections", 0}});
    storeComponent("Sections", "Sections", "Section");
    storeLinks({{vyxDmObjTypeDTDCompCfg, "Sections"}}, vyxDmObjTypeUserCfg, nullptr,
               {partial(vyxDmObjTypeUserCfg, "JSMITH")});
    auto lib = libraryRecord(true, "jsmith");
    TreeWindow w;
    XmlTree tree(w.tree, lib.get());
    VyxXmlObject manual;
    manual.settings = vyxXmlObjectTypeItem;
    manual.docId = docId("M1", "Manual");
    Object dtd(vyxDmObjTypeDTDCfg, "Manual");
    const CacheKeys keys = cacheKeys(lib.get());
    ASSERT_EQ(vyxcache_clientReadObject(dtd.object, keys.library, keys.cacheMachine, keys.soapUrl,
                                        vyxDmObjTypeDTDCfg, "Manual"),
              S_OK);
    manual.iDmObjListDTDCfgIndex = tree.AddDmObjectToList(dtd.object);
    tree.addComponentNodes(manual);
    ASSERT_EQ(manual.childObjectList.size(), 1u);
    EXPECT_TRUE(manual.childObjectList[0]->has(xmlnode::kMayEdit));
}

TEST(XmlTree, RootsOfANewAndOfAnUnreachableDocument)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    TreeWindow w;
    XmlTree tree(w.tree, lib.get());
    std::vector<plat::TreeItem> selected;
    tree.onSelected = [&](plat::TreeItem i) { selected.push_back(i); };

    EXPECT_EQ(tree.AddStartXmlObject(nullptr), S_OK);
    const plat::TreeItem root = w.tree->treeRoot();
    ASSERT_NE(root, 0u);
    EXPECT_EQ(tree.root().type(), vyxXmlObjectTypeNew);
    EXPECT_EQ(w.tree->treeItemText(root).rfind(rscText(4301), 0), 0u) << "labelled with string 4301";
    EXPECT_TRUE(w.tree->treeItemBold(root));
    EXPECT_TRUE(w.tree->treeChildren(root).empty());
    EXPECT_EQ(w.tree->treeSelection(), root);
    EXPECT_FALSE(selected.empty()) << "the toolbars follow the selection";

    // A document the library cannot be asked about: labelled by library and
    // id, and its children are only its parent folder.
    const DocId start = docId("P7", "Book");
    EXPECT_EQ(tree.AddStartXmlObject(&start), S_OK);
    const plat::TreeItem doc = w.tree->treeRoot();
    EXPECT_EQ(tree.root().type(), vyxXmlObjectTypeItem);
    char expected[kLibraryAndIdNameSize] = {};
    vyxdmobj_DocIdBuildLibraryAndIdNameString(expected, &start, lib.get());
    EXPECT_EQ(w.tree->treeItemText(doc).rfind(expected, 0), 0u) << w.tree->treeItemText(doc);
    const auto children = w.tree->treeChildren(doc);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(tree.nodeOf(children[0])->type(), vyxXmlObjectTypeParentFolder);

    // Rebuilding drops the children; expanding again builds them anew.
    tree.RebuildChildList(doc, 1);
    EXPECT_TRUE(w.tree->treeChildren(doc).empty());
    EXPECT_FALSE(tree.root().has(xmlnode::kChildrenBuilt));
    tree.RebuildChildList(doc, 0);
    EXPECT_EQ(w.tree->treeChildren(doc).size(), 1u);
}

TEST(XmlTree, AComponentShowsTheBitmapItsConfigurationNames)
{
    qantest::UiScript ui;
    answerErrors(ui);
    // A 2 x 2 bitmap of 24 bits among the client's support files.
    const auto support = qantest::dataHome() / "zevozizi" / "support";
    std::filesystem::create_directories(support);
    std::vector<BYTE> bmp{'B', 'M'};
    const auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    le(54 + 16, 4), le(0, 4), le(54, 4), le(40, 4), le(2, 4), le(2, 4), le(1, 2), le(24, 2);
    for (int i = 0; i < 6; ++i)
        le(0, 4);
    bmp.insert(bmp.end(), {0, 0, 255, 0, 0, 255, 0, 0});         // bottom row: red, red, padding
    bmp.insert(bmp.end(), {255, 255, 255, 0, 0, 255, 0, 0});     // top row: white, red, padding
    std::ofstream(support / "chapter.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));

    Object chapters(vyxDmObjTypeDTDCompCfg, "Pictured");
    chapters.setText(dtdcomp::kDisplayName, 65, "Pictured");
    chapters.setText(dtdcomp::kIconName, 65, "chapter.bmp");
    auto lib = libraryRecord(true);
    TreeWindow w;
    XmlTree tree(w.tree, lib.get());
    VyxXmlObject node;
    node.settings = vyxXmlObjectTypeComponent;
    node.iDmObjListDTDCompCfgIndex = tree.AddDmObjectToList(chapters.object);
    const plat::TreeItem item = tree.AddXmlObjectToTree(node, 0);
    ASSERT_NE(item, 0u);
    EXPECT_EQ(node.iImage, 3) << "after the three icons of the tree";
    EXPECT_EQ(w.tree->treeItemImage(item), 3);
    const auto picture = plat::imageListImage(w.tree->imageList(), 3);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(picture->pixel(0, 0), 0u) << "the colour of the upper-left pixel is transparent";
}
