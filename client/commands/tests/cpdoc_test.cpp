// Compound documents on the client: the references of a drawing against the
// links of its tree (the operation flags each link is left with), the
// references read from a design file, and the markup files beside a document.

#include "client/commands/tests/doclibrary.h"

#include "client/commands/optiondlg.h"
#include "core/objects/files/tracking.h"
#include "core/objects/lists/typedlists.h"
#include "tests/support/ui_script.h"

#include <filesystem>
#include <map>
#include <tuple>

using namespace clcmdtest;

namespace {

// The version is fixed at "1" and the class is docId's default, "Drawing", so ids made here differ
// only in item id and file name.
DocId documentId(const std::string& item, const std::string& file)
{
    DocId id = docId(item);
    vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, file.c_str());
    vyxutil_utlSafeStrcpy(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion, "1");
    return id;
}

// A context of references to files of a folder: (name, reference kind).
struct Context {
    ExternalFileEntry root{};
    // The parent file is the root entry itself; what it references goes into root.children, which
    // the destructor frees.
    explicit Context(const std::filesystem::path& parent)
    {
        std::memset(static_cast<void*>(&root), 0, sizeof root);
        vyxutil_utlSafeStrcpy(root.fullPath, sizeof root.fullPath, parent.c_str());
    }
    ~Context() { vyxdmobj_ExternalFileListFree(&root.children); }
    // Only the path and its last part are recorded and the disk is not touched, so a reference may
    // name a file that does not exist.
    void add(const std::filesystem::path& file, LONG kind = 1)
    {
        ExternalFileEntry entry{};
        std::memset(static_cast<void*>(&entry), 0, sizeof entry);
        vyxutil_utlSafeStrcpy(entry.fullPath, sizeof entry.fullPath, file.c_str());
        vyxutil_utlSafeStrcpy(entry.fileName, sizeof entry.fileName, file.filename().c_str());
        entry.fileType = kind;
        vyxdmobj_ExternalFileListAddObject(&root.children, &entry);
    }
};

// The root is a link record of its own, viewed as a CpDoc, and the links under test are its
// children. link() appends them before a command runs; operations() reads back what the command
// decided for each.
struct Tree {
    clcmd::ObjectRecord record{vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink};
    CpDoc* get() const { return reinterpret_cast<CpDoc*>(record.get()); }
    void link(const DocId& child, LONG relation, DWORD flags, LONG targetKind = 0)
    {
        // The node starts zeroed, so its lOperation is 0 until a command sets it. A link still at
        // 0 afterwards was not processed.
        CpDoc node{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                  nullptr);
        node.child = child;
        node.lCommandId = relation;
        node.dwFlags = flags;
        // Written after vyxdmobj_ObjectInitialize, like the other fields, so that the
        // initialization cannot overwrite it.
        clcmd::setWordAt(&node, clcmd::kLinkTargetKind, static_cast<DWORD>(targetKind));
        // Children keep the order of the calls, which lets a test take the last child as the one a
        // command has added.
        vyxutil_utlVyxListAdd(&get()->children, &node, sizeof node);
    }
    // file name of the child → operation flag
    std::map<std::string, LONG> operations() const
    {
        std::map<std::string, LONG> out;
        // The "#1" suffix marks a link with a nonzero target kind. Without it the two links to
        // a.dgn would share one key and the later would hide the earlier. Two links with the same
        // file name and both with a target kind would still collide.
        for (DWORD i = 0; i < clcmd::cpdocChildCount(get()); ++i) {
            const CpDoc* node = clcmd::cpdocChild(get(), i);
            out[std::string(node->child.achFileName) + (clcmd::wordAt(node, clcmd::kLinkTargetKind) ? "#1" : "")] =
                node->lOperation;
        }
        return out;
    }
};

constexpr DWORD kCarried = clcmd::kLinkCarriedOn;
// Following the latest version is a bit on top of being carried on, so the two constants differ in
// that bit alone.
constexpr DWORD kLatest = clcmd::kLinkCarriedOn | clcmd::kLinkFollowsLatest;

} // namespace

// Each link of the tree stands for one situation, and the number it ends with is the decision: 6
// moves it to the latest version, 5 keeps it, 4 drops it and 3 marks a link newly added for a
// reference. The whole map is compared, so an unexpected extra link fails as well.
TEST(CompoundReferences, LinksAgainstReferencesGiveTheOperationTable)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    const auto folder = qantest::freshFolder("drawing");
    // There is no e.dgn on disk or among the references, so its link has lost its reference. The
    // file f.dgn exists but is not referenced, and no case expects a link for it.
    for (const char* name : {"plan.dgn", "a.dgn", "b.dgn", "c.dgn", "d.dgn", "f.dgn"})
        writeText(folder / name, name);
    // d.dgn is a document already: it was checked out to this machine.
    const DocId known = documentId("D-KNOWN", "d.dgn");
    // The tracking entry ties the file to an item id. Without it the reference to d.dgn could not
    // lead to the document D-KNOWN checked below.
    ASSERT_EQ(vyxtracking_objectAdd((folder / "d.dgn").c_str(), "d", &known, lib->session.hdr.achName, 11), S_OK);

    struct Case {
        const char* what;
        LONG cmdId;
        DWORD options3;
        std::map<std::string, LONG> expected;
    } cases[] = {
        {"check-in", 10, 0x1,
         {{"a.dgn", 6}, {"b.dgn", 5}, {"c.dgn", 4}, {"d.dgn", 3}, {"e.dgn", 4}, {"h.doc", 5}, {"a.dgn#1", 5},
          {"k.doc", 4}}},
        {"check-in, unknown references not processed", 10, 0x0,
         {{"a.dgn", 6}, {"b.dgn", 5}, {"c.dgn", 4}, {"e.dgn", 4}, {"h.doc", 5}, {"a.dgn#1", 5}, {"k.doc", 4}}},
        {"cancel check-out", 8, 0x1,
         {{"a.dgn", 5}, {"b.dgn", 5}, {"c.dgn", 5}, {"e.dgn", 5}, {"h.doc", 5}, {"a.dgn#1", 5}, {"k.doc", 4}}},
    };
    // Context and tree are built anew for each case, because processing writes operations into the
    // links and may append one; a reused tree would carry results into the next case.
    for (const Case& c : cases) {
        Context context(folder / "plan.dgn");
        for (const char* name : {"a.dgn", "b.dgn", "c.dgn", "d.dgn"})
            context.add(folder / name);
        Tree tree;
        tree.link(documentId("A", "a.dgn"), 2, kLatest);            // moves to the child's latest version
        tree.link(documentId("B", "b.dgn"), 2, kCarried);           // kept as it is
        tree.link(documentId("C", "c.dgn"), 4, 0);                  // not carried on
        tree.link(documentId("E", "e.dgn"), 2, kCarried);           // its reference is gone
        tree.link(documentId("H", "h.doc"), 0, kCarried);           // another relation, carried on
        // It shares its file name with link A, which has a reference and ends with 6 at check-in.
        // This one ends with 5, so the name alone does not make a match.
        tree.link(documentId("G", "a.dgn"), 2, kCarried, 1);        // of target kind 1: never matched
        tree.link(documentId("K", "k.doc"), 0, 0);                  // another relation, not carried on
        clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, c.cmdId);
        *clcmd::cmdDocId(cmd.get()) = documentId("PLAN", "plan.dgn");
        // Bit 0 decides about references that have no link yet: at check-in, 0x1 adds d.dgn with
        // operation 3 and 0x0 leaves it out. Cancelling the check-out adds nothing even with the
        // bit set.
        clcmd::setWordAt(cmd.get(), clcmd::kCmdActionOptions3, c.options3);
        DocList refresh;
        EXPECT_EQ(vyxcpdoccmd_cpdocProcessReferences(&refresh.list, &context.root, tree.get(), 7, cmd.get(), {},
                                                     lib.get()),
                  S_OK);
        EXPECT_EQ(tree.operations(), c.expected) << c.what;
        if (c.expected.count("d.dgn")) {
            // The tree began with seven links, so the added one is the eighth child, at index 7.
            const CpDoc* added = clcmd::cpdocChild(tree.get(), clcmd::cpdocChildCount(tree.get()) - 1);
            EXPECT_STREQ(added->child.id.holdfast.achItemId, "D-KNOWN") << c.what;
            EXPECT_STREQ(added->parent.id.holdfast.achItemId, "PLAN") << c.what;
            EXPECT_EQ(added->lCommandId, 2) << c.what;
            // The mask 0x78 covers bits 3 to 6, and 0x58 is 0x40 + 0x10 + 0x08, so the comparison
            // also proves that bit 5 is clear.
            EXPECT_EQ(added->dwFlags & 0x78, 0x58u) << c.what << ": bits 3, 4 and 6, not 5";
        }
    }

    // Without compound bit 0 nothing is looked at.
    Context context(folder / "plan.dgn");
    context.add(folder / "a.dgn");
    Tree tree;
    tree.link(documentId("A", "a.dgn"), 2, kLatest);
    clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 10);
    // Mode 6 is binary 110, the 7 used above without bit 0. The link that would get 6 at check-in
    // keeps its initial 0, and S_OK is still returned.
    EXPECT_EQ(vyxcpdoccmd_cpdocProcessReferences(nullptr, &context.root, tree.get(), 6, cmd.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(tree.operations(), (std::map<std::string, LONG>{{"a.dgn", 0}}));
}

// The same kind of link as e.dgn in the table above, which is dropped there without a question
// being set up. Here the answer decides: Yes gives 4 and the link goes, No gives 5 and it stays.
TEST(CompoundReferences, AskedBeforeALinkWhoseReferenceIsGoneIsDropped)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    const auto folder = qantest::freshFolder("ask-drop");
    writeText(folder / "plan.dgn", "plan");
    for (int answer : {plat::IDNO, plat::IDYES}) {
        ui.answerMessageBoxes(answer);
        // No reference is added, so e.dgn has nothing to match.
        Context context(folder / "plan.dgn");
        Tree tree;
        tree.link(documentId("E", "e.dgn"), 2, kCarried);
        clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 10);
        // Bit 6 of the options turns the question on.
        clcmd::setWordAt(cmd.get(), clcmd::kCmdActionOptions3, 1u << 6);
        vyxcpdoccmd_cpdocProcessReferences(nullptr, &context.root, tree.get(), 7, cmd.get(), {}, lib.get());
        EXPECT_EQ(tree.operations()["e.dgn"], answer == plat::IDYES ? 4 : 5) << answer;
    }
}

namespace {

// An action configuration whose extension table holds the entries
// (extension, relation type), all of type 1.
std::unique_ptr<clcmd::ObjectRecord> actionWithExtensions(std::initializer_list<std::pair<const char*, LONG>> entries)
{
    auto action = std::make_unique<clcmd::ObjectRecord>(vyxLibTypeHoldfastMgr, vyxDmObjTypeActionCfg);
    // The table begins at byte 48684 and each entry takes 432 bytes, so the second starts at
    // 49116. Within an entry the type is at 0, the extension at 4 with room for 24 bytes, and the
    // relation right behind it at 28.
    std::size_t at = 48684;
    for (const auto& [extension, relation] : entries) {
        clcmd::setWordAt(action->get(), at, 1);
        clcmd::setFieldText(action->get(), at + 4, 24, extension);
        clcmd::setWordAt(action->get(), at + 28, static_cast<DWORD>(relation));
        at += 432;
    }
    return action;
}

std::vector<std::string> markupNames(utlVyxList* found)
{
    std::vector<std::string> names;
    // The path is read from its place inside the AppIntDoc, byte 1187 with a size of 261, and cut
    // down to the file name.
    for (DWORD i = 0; i < found->dwNumInList; ++i)
        names.push_back(std::filesystem::path(clcmd::fieldText(
                                                  vyxutil_utlVyxListItem(found, i, sizeof(AppIntDoc)), 1187, 261))
                            .filename()
                            .string());
    // Sorted so that the comparison does not depend on the order in which the folder lists its
    // files.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Markups, FoundByTheMarkupExtensionsOfTheAction)
{
    const auto folder = qantest::freshFolder("markups");
    for (const char* name : {"plan.dwg", "plan.r01", "plan.r27", "plan.rev", "plan.r1a", "plan.pdf", "plan", "other.r02"})
        writeText(folder / name, name);
    // Only relation 3 makes an extension a markup, so plan.pdf is not found. The entry r01 also
    // stands for other numbers: plan.r27 matches, while plan.rev and plan.r1a lack the two digits
    // and other.r02 belongs to another base name.
    const auto action = actionWithExtensions({{"pdf", 0}, {"r01", 3}});
    utlVyxList found{};
    EXPECT_EQ(vyxcpdoccmd_cpdocFindMarkupFiles(&found, 0, (folder / "plan.dwg").c_str(), action->get(), 42, {},
                                               nullptr),
              2);
    EXPECT_EQ(markupNames(&found), (std::vector<std::string>{"plan.r01", "plan.r27"}));
    EXPECT_EQ(vyxcpdoccmd_cpdocFindMarkupFiles(nullptr, 0, (folder / "plan.dwg").c_str(), action->get(), 8, {},
                                               nullptr),
              2)
        << "cancel counts as check-in; counted without a list";
    EXPECT_EQ(vyxcpdoccmd_cpdocFindMarkupFiles(&found, 0, (folder / "plan.dwg").c_str(), action->get(), 13, {},
                                               nullptr),
              0)
        << "a copy has no markups";
    // The list still held the two files of the first call, so a search that finds nothing must
    // also empty the list it is given.
    EXPECT_EQ(found.dwNumInList, 0u);
    vyxdmobj_AppIntDocListFree(&found);
}

TEST(Markups, AnUntouchedMarkupIsDeletedAndAChangedOneIsOffered)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    const auto folder = qantest::freshFolder("viewed");
    const auto plan = folder / "plan.dwg";
    writeText(plan, "drawing");
    const DocId planId = documentId("PLAN", "plan.dwg");
    // The document is tracked before its markups, whose entries name it as parent by both id and
    // path.
    ASSERT_EQ(vyxtracking_objectAdd(plan.c_str(), "plan", &planId, lib->session.hdr.achName, 42), S_OK);
    // Both markups came down with the document; one is edited since.
    for (const char* name : {"plan.r01", "plan.m01"}) {
        writeText(folder / name, "markup");
        const DocId markupId = documentId(std::string("M-") + name, name);
        ASSERT_EQ(vyxtracking_markupAddByParentFileSpec((folder / name).c_str(), name, &markupId, &planId, "jsmith",
                                                        plan.c_str()),
                  S_OK);
    }
    // Rewritten only after its tracking entry was made, so this file differs from what came down
    // while plan.r01 does not.
    writeText(folder / "plan.m01", "markup with the reviewer's notes");

    int offered = 0;
    // The answer declines the offer, and the counter shows how many files led to a question.
    ui.answer(clcmd::kAddDialog, [&](plat::DialogDriver& d) {
        ++offered;
        d.press(clcmd::kAddNothing);
    });
    // The letter differs as well as the number, so m01 needs an entry of its own beside r01.
    const auto action = actionWithExtensions({{"r01", 3}, {"m01", 3}});
    utlVyxList found{};
    // An assertion, because the processing below works through this list; with fewer files the
    // later checks would say nothing about the missing one.
    ASSERT_EQ(vyxcpdoccmd_cpdocFindMarkupFiles(&found, 0, plan.c_str(), action->get(), 42, {}, lib.get()), 2);
    clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 42);
    Tree tree;
    EXPECT_EQ(vyxcpdoccmd_cpdocProcessMarkups(nullptr, tree.get(), &found, plan.c_str(), &planId, nullptr, cmd.get(), {},
                                              lib.get()),
              S_OK);
    vyxdmobj_AppIntDocListFree(&found);
    EXPECT_FALSE(std::filesystem::exists(folder / "plan.r01")) << "untouched: deleted without a question";
    EXPECT_EQ(offered, 1) << "the changed one is offered to be added";
    EXPECT_EQ(readText(folder / "plan.m01"), "markup with the reviewer's notes")
        << "the changed one stays when the user adds nothing";
    // Neither the deleted markup nor the declined one leaves a link behind.
    EXPECT_EQ(clcmd::cpdocChildCount(tree.get()), 0u);
}

TEST(AssociatedFiles, SiblingsByTheActionsExtensionsAreOfferedOnlyWhenNoDocumentYet)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    // The check-in action of every class lists pdf and plt as associated, r01 as markup.
    Object action(vyxDmObjTypeActionCfg, "RZ - Checkin");
    for (const auto& [index, extension, relation] :
         {std::tuple{0, "pdf", 0}, std::tuple{1, "plan.plt", 5}, std::tuple{2, "r01", 3}}) {
        // The same entry layout as in actionWithExtensions, written here into an object that can
        // be stored in the cache.
        const std::size_t at = 48684 + static_cast<std::size_t>(index) * 432;
        action.setWord(at, 1);
        action.setText(at + 4, 24, extension);
        action.setWord(at + 28, static_cast<DWORD>(relation));
    }
    // No action record is passed to vyxcpdoccmd_cpdocProcessSupportFiles, so the configuration has
    // to be in the server cache before the first run.
    action.store();

    const auto folder = qantest::freshFolder("associated");
    for (const char* name : {"plan.dwg", "plan.pdf", "plan.plt", "plan.r01", "notes"})
        writeText(folder / name, name);
    // plan.plt is a document already, but no child of plan.dwg.
    const DocId plot = documentId("PLOT", "plan.plt");
    // Being tracked under an item id of its own is what keeps plan.plt from being offered, though
    // its relation is not that of a markup.
    ASSERT_EQ(vyxtracking_objectAdd((folder / "plan.plt").c_str(), "plot", &plot, lib->session.hdr.achName, 11), S_OK);

    std::vector<std::string> offered;
    // Each offer is noted by file name and then declined, so every run must leave the tree without
    // children.
    ui.answer(clcmd::kLinkDialog, [&](plat::DialogDriver& d) {
        offered.push_back(std::filesystem::path(d.text(clcmd::kLinkPath)).filename().string());
        d.press(clcmd::kLinkNothing);
    });
    const auto run = [&](const std::filesystem::path& file, LONG mode) {
        clcmd::CommandRecord cmd(vyxLibTypeHoldfastMgr, 10);
        *clcmd::cmdDocId(cmd.get()) = documentId("PLAN", file.filename().string());
        // The file reaches the command only through this path field; its siblings are looked for
        // beside it.
        clcmd::setFieldText(cmd.get(), clcmd::kCmdLocalPath, clcmd::kPathSize, file.string());
        Tree tree;
        EXPECT_EQ(vyxcpdoccmd_cpdocProcessSupportFiles(nullptr, tree.get(), mode, cmd.get(), {}, lib.get()), S_OK);
        EXPECT_EQ(clcmd::cpdocChildCount(tree.get()), 0u);
    };
    run(folder / "plan.dwg", 0x2);
    EXPECT_EQ(offered, std::vector<std::string>{"plan.pdf"}) << "not the markup, not the document of another";
    // Cleared so that the next check sees the offers of its own run alone.
    offered.clear();
    run(folder / "plan.dwg", 0x1);
    EXPECT_TRUE(offered.empty()) << "without compound bit 1 no associated file is looked at";
    run(folder / "notes", 0x2);
    EXPECT_TRUE(offered.empty()) << "a document without an extension has none";
    // Declining an offer leaves the file on disk.
    EXPECT_TRUE(std::filesystem::exists(folder / "plan.pdf"));
}
