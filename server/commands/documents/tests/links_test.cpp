// server/commands/documents/tests/links_test.cpp — compound-document links:
// the link manager (16) and the tree fetch (215) sent the client's way onto
// a scratch repository, the link layer's exports on the same repository, and
// the online limit of a type-2 library.

#include "server/commands/documents/tests/lnktest.h"

#include <gtest/gtest.h>

#include <map>
#include <type_traits>

using namespace cdtwstest;
using namespace lnktest;

namespace {

// On the real driver (Links), or on the double, whose link searches go to
// the object layer as the real driver sends them, where the test stands in
// for the repository's answer (AnsweredLinks).
template <class Base>
class LinksOn : public Base {
protected:
    // Base::SetUp has to run first, because the routing writes its handler into the fixture's
    // driver. The type test is resolved at compile time, so in the RealDocuments fixture the
    // routing call is discarded and its driver need not be a HoldfastDriver.
    void SetUp() override
    {
        Base::SetUp();
        if constexpr (std::is_same_v<Base, Documents>)
            routeLinkSearches(this->driver.get());
    }

    // Reads the holdfast part of the id, the same field storedLinks puts into its result, so the
    // two can be compared directly. It does not suit ids of the type-2 library, which are kept in
    // the brixom part.
    std::string item(const DocId& id) { return id.id.holdfast.achItemId; }
};
using Links = LinksOn<RealDocuments>;
using AnsweredLinks = LinksOn<Documents>;

// The values go unchanged into the operation field of command 16. The enum is unscoped with LONG
// beneath it, so an Op passes to sendLink without a cast. The listing operation, 5, is sent as a
// plain number instead.
enum Op : LONG { kAdd = 1, kRetire = 2, kUpdate = 3, kDelete = 4, kRewrite = 6, kLatestOff = 7, kLatestOn = 8 };

} // namespace

// Plays the steps of a case one after another and then looks at the result from three directions:
// the parent's children, the child's children and the child's parents. The third look catches a
// link that can be found from one end but not from the other.
TEST_F(Links, LinkManagerWritesAndRemovesSingleLinks)
{
    struct Step {
        Op op;
        LONG relation;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<LONG> parentSees;   // relation types of the parent's links to the child
        std::vector<LONG> childSees;    // relation types of the child's links to the parent
    };
    const Case cases[] = {
        {"a plain link goes one way", {{kAdd, 0}}, {0}, {}},
        {"relation type 1 makes two links", {{kAdd, 1}}, {1}, {1}},
        {"a retired link is not listed", {{kAdd, 0}, {kRetire, 0}}, {}, {}},
        {"deleting a mutual link removes both", {{kAdd, 1}, {kDelete, 1}}, {}, {}},
        {"an update keeps one link", {{kAdd, 2}, {kUpdate, 2}}, {2}, {}},
    };
    for (const Case& c : cases) {
        // Every case needs its own pair of documents, because links outlive the case that wrote
        // them: the first case leaves a type 0 link behind, and the second expects a type 1 link
        // and nothing else.
        const DocId parent = addDocument("p.dwg", "p");
        const DocId child = addDocument("c.dwg", "c");
        for (const Step& s : c.steps) {
            // A new node for each step, since sendLink reads the command's answer back into the
            // node it was lent. A reused node would send on whatever the previous step returned.
            Link link(parent, child, s.relation);
            EXPECT_EQ(sendLink(driver.get(), kLinkManager, s.op, link), S_OK) << c.what << ", operation " << s.op;
        }
        // storedLinks returns its pairs sorted, while these lists are built in table order. That
        // matches as long as a case expects at most one link per side; a case with more would have
        // to sort them first.
        Stored down, up;
        for (LONG r : c.parentSees)
            down.emplace_back(item(child), r);
        for (LONG r : c.childSees)
            up.emplace_back(item(parent), r);
        EXPECT_EQ(storedLinks(driver.get(), parent), down) << c.what;
        EXPECT_EQ(storedLinks(driver.get(), child), up) << c.what;
        // Seen from the child with direction 1, the parent's link must carry the same relation
        // type, for example {parent, 1} in the mutual case. The emptiness test comes first because
        // parentSees[0] does not exist when no link is expected.
        const Stored parents = down.empty() ? Stored{} : Stored{{item(parent), c.parentSees[0]}};
        EXPECT_EQ(storedLinks(driver.get(), child, 1), parents) << c.what << ": the child's parents";
    }
}

// One command carries a list of document ids, and the node names just the parent. The manager has
// to write a link to each listed document with the node's relation type, 0 here.
TEST_F(Links, OneWriteForEveryListedChild)
{
    const DocId parent = addDocument("p.dwg", "p");
    const DocId a = addDocument("a.dwg", "a");
    const DocId b = addDocument("b.dwg", "b");
    DocIds ids;
    ids.add(a);
    ids.add(b);
    Link link(parent, DocId{}, 0);
    EXPECT_EQ(sendLink(driver.get(), kLinkManager, kAdd, link, nullptr, &ids), S_OK);
    Stored expected{{item(a), 0}, {item(b), 0}};
    // The order of the item ids need not be the order in which the documents were added, so the
    // expectation is sorted the way storedLinks sorts its result.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedLinks(driver.get(), parent), expected);
}

TEST_F(Links, RefusedOperationsWriteNothing)
{
    const DocId parent = addDocument("p.dwg", "p");
    const DocId child = addDocument("c.dwg", "c");
    {
        // Links of other documents: the item type has its link rows.
        Link other(addDocument("o.dwg", "o"), addDocument("q.dwg", "q"), 0);
        ASSERT_EQ(sendLink(driver.get(), kLinkManager, kAdd, other), S_OK);
    }
    struct Case {
        const char* what;
        // A plain LONG rather than Op, because the table needs codes the enum does not have, such
        // as 0, 9 and 11.
        LONG op;
        bool withChild;
    };
    const Case cases[] = {
        {"a document link without its child", kAdd, false},
        {"operation 0", 0, true},
        {"operation 9", 9, true},
        {"an operation above 10", 11, true},
    };
    for (const Case& c : cases) {
        // An add without a child is refused here because no id list goes with it either; the same
        // childless node is accepted in OneWriteForEveryListedChild, where the list supplies the
        // children.
        Link link(parent, c.withChild ? child : DocId{}, 0);
        // Starts as success, so the negative value expected below can only come from the command
        // record that sendLink read.
        HRESULT failure = S_OK;
        EXPECT_LT(sendLink(driver.get(), kLinkManager, c.op, link, nullptr, nullptr, nullptr, &failure), 0) << c.what;
        EXPECT_LT(failure, 0) << c.what << ": the record carries the failure";
        // The parent is shared by all the cases, so a link written by a refused operation would
        // also show up in the cases after it.
        EXPECT_EQ(storedLinks(driver.get(), parent), Stored{}) << c.what;
    }
}

// Starts with one link to plain, without the follow-latest flag, then sends a set that names plain
// with the flag and mutual without it. The set must update the first link instead of adding a
// second one, and write the mutual link in both directions.
TEST_F(Links, RewritingASetKeepsOneLinkPerChildAndSwitchesFollowLatest)
{
    const DocId parent = addDocument("p.dwg", "p");
    const DocId plain = addDocument("a.dwg", "a");
    const DocId mutual = addDocument("b.dwg", "b");
    {
        Link first(parent, plain, 0);
        // Cleared explicitly, so that the flag found on this link after the rewrite must come from
        // the set and not from the first add or from the node's initial flags.
        first->dwFlags &= ~kFollowLatest;
        ASSERT_EQ(sendLink(driver.get(), kLinkManager, kAdd, first), S_OK);
    }
    // The set names the child again (now to be fetched at its latest) and a
    // mutual child: one link to each, and the mutual one both ways.
    Link set(parent, DocId{});
    CpDoc again = childNode(plain, 0);
    again.dwFlags |= kFollowLatest;
    set.add(again);
    CpDoc both = childNode(mutual, 1);
    both.dwFlags &= ~kFollowLatest;
    set.add(both);
    EXPECT_EQ(sendLink(driver.get(), kLinkManager, kRewrite, set), S_OK);
    Stored expected{{item(plain), 0}, {item(mutual), 1}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedLinks(driver.get(), parent), expected);
    EXPECT_EQ(storedLinks(driver.get(), mutual), (Stored{{item(parent), 1}}));

    // Operations 7 and 8 switch the flag of every child link.
    auto followLatest = [&] {
        // Keyed by the child's item id, so two links to the same child would fall together into
        // one entry. Duplicates are therefore checked separately through storedLinks, which keeps
        // them apart.
        std::map<std::string, bool> flags;
        Link list(parent, DocId{});
        Filter filter(0, kAllRelations);
        EXPECT_EQ(sendLink(driver.get(), kLinkManager, 5, list, &filter), S_OK);
        for (DWORD i = 0; i < list->children.dwNumInList; ++i)
            flags[childAt(list.node(), i)->child.id.holdfast.achItemId] = childAt(list.node(), i)->dwFlags & kFollowLatest;
        return flags;
    };
    EXPECT_EQ(followLatest(), (std::map<std::string, bool>{{item(plain), true}, {item(mutual), false}}));
    // Switching on comes first because the flags are mixed at this point, true for plain and false
    // for mutual: operation 8 has to change mutual, and operation 7 then has to change both. The
    // command names no child, as it applies to all links of the parent.
    for (auto [op, on] : {std::pair{kLatestOn, true}, std::pair{kLatestOff, false}}) {
        Link command(parent, DocId{});
        EXPECT_EQ(sendLink(driver.get(), kLinkManager, op, command), S_OK) << op;
        EXPECT_EQ(followLatest(), (std::map<std::string, bool>{{item(plain), on}, {item(mutual), on}})) << op;
    }
    EXPECT_EQ(storedLinks(driver.get(), parent), expected) << "still one link per child";
}

TEST_F(Links, SingleParentCheck)
{
    using Verify = HRESULT (*)(DmObj*, IVyxDmsLibrary*);
    // The lookup goes by name alone and cannot check the signature, so the alias above must match
    // the export exactly. The null check that follows ends the test before a missing export could
    // be called.
    const auto verify = linkExport<Verify>("vyxcdcpdocs_verifySingleParentForCpDoc");
    ASSERT_NE(verify, nullptr);
    const DocId p1 = addDocument("p1.dwg", "p1");
    const DocId p2 = addDocument("p2.dwg", "p2");
    const DocId only = addDocument("only.dwg", "only");
    const DocId shared = addDocument("shared.dwg", "shared");
    addLinks(driver.get(), {{p1, only}, {p1, shared}, {p2, shared}});
    struct Case {
        const char* what;
        DocId child;
        LONG relation;
        LONG kind;
        HRESULT result;
        LONG flag;   // the single-parent flag afterwards (it starts at 7)
    };
    const Case cases[] = {
        {"one parent", only, 0, 0, S_OK, 1},
        {"two parents", shared, 0, 0, S_OK, 0},
        {"relation type 21 is not marked", shared, 21, 0, S_OK, 7},
        {"a reference link fails", only, 0, 1, E_FAIL, 7},
    };
    for (const Case& c : cases) {
        Link node(p1, c.child, c.relation);
        node->lRelationFromFlag = c.kind;
        // 7 is neither of the two answers, 0 and 1, so finding it afterwards shows that the
        // function left the flag alone. A child with p1 as its one parent turns 7 into 1, and one
        // with both p1 and p2 turns it into 0.
        node->lCleared = 7;
        EXPECT_EQ(verify(node.object, driver.get()), c.result) << c.what;
        EXPECT_EQ(node->lCleared, c.flag) << c.what;
    }
}

TEST_F(Links, DeletingAllLinksOfADocumentTakesBothSides)
{
    using DeleteAll = HRESULT (*)(DocId*, LONG, LONG, IVyxDmsLibrary*);
    const auto deleteAll = linkExport<DeleteAll>("vyxcdcpdocs_deleteAllCpDocLinksForDocId");
    ASSERT_NE(deleteAll, nullptr);
    const DocId top = addDocument("top.dwg", "top");
    DocId middle = addDocument("middle.dwg", "middle");
    const DocId leaf = addDocument("leaf.dwg", "leaf");
    const DocId other = addDocument("other.dwg", "other");
    addLinks(driver.get(), {{top, middle}, {middle, leaf}, {top, other}});
    // middle is the child of one link and the parent of another, and both must go. The empty list
    // of middle shows that its link to leaf is gone; the list of top, left with other alone, shows
    // that the link from top to middle is gone.
    EXPECT_EQ(deleteAll(&middle, 1, 1, driver.get()), S_OK);
    EXPECT_EQ(storedLinks(driver.get(), middle), Stored{});
    EXPECT_EQ(storedLinks(driver.get(), top), (Stored{{item(other), 0}})) << "links of others stay";
}

TEST_F(Links, FetchingATreeSkipsWhatIsNotMarked)
{
    const DocId root = addDocument("root.dwg", "root");
    const DocId a = addDocument("a.dwg", "a");
    const DocId a1 = addDocument("a1.dwg", "a1");
    const DocId b = addDocument("b.dwg", "b");
    const DocId b1 = addDocument("b1.dwg", "b1");
    struct Case {
        const char* what;
        // The operation marks of the root and its two children. The grandchildren a1 and b1 always
        // carry 2, so when bOp is 0 the absence of b1.dwg shows that the skipped parent decides,
        // not the mark on b1 itself.
        LONG rootOp, aOp, bOp;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a root with operation 0 gives only its children", 0, 2, 2, {"a.dwg", "a1.dwg", "b.dwg", "b1.dwg"}},
        {"a node with operation 0 is skipped with its subtree", 2, 2, 0, {"a.dwg", "a1.dwg", "root.dwg"}},
        {"nothing marked below the root", 2, 0, 0, {"root.dwg"}},
    };
    for (const Case& c : cases) {
        // The root document sits in the child field of the top node and the parent stays empty, as
        // nothing stands above it.
        Link tree(DocId{}, root);
        tree->lOperation = c.rootOp;
        // add returns the copy held in the list, and the grandchild must be attached to that copy
        // to be sent with the tree. This is done before the next add, so the pointer need not stay
        // valid while the list grows.
        CpDoc* first = tree.add(childNode(a, 0, c.aOp));
        CpDoc under = childNode(a1, 0, 2);
        vyxutil_utlVyxListAdd(&first->children, &under, sizeof under);
        CpDoc* second = tree.add(childNode(b, 0, c.bOp));
        CpDoc below = childNode(b1, 0, 2);
        vyxutil_utlVyxListAdd(&second->children, &below, sizeof below);
        Reply reply;
        // Starts as a failure, so S_OK afterwards proves that the record's own result was read.
        HRESULT failure = E_FAIL;
        EXPECT_EQ(sendLink(driver.get(), kFetchTree, 0, tree, nullptr, nullptr, &reply, &failure), S_OK) << c.what;
        EXPECT_EQ(failure, S_OK) << c.what;
        std::vector<std::string> files;
        for (const auto& [name, content] : download(reply.transfer))
            files.push_back(name);
        // The comparison depends on order: the expected names are in alphabetical order, with
        // root.dwg last, not in the order of the tree.
        EXPECT_EQ(files, c.files) << c.what;
        EXPECT_FALSE(checkedOut(a)) << c.what << ": copies only";
    }
}

TEST_F(Links, FetchingATreeFails)
{
    const DocId root = addDocument("root.dwg", "root");
    DocId missing = root;
    // Only the item id is replaced. The rest of the id is copied from root, so it stays well
    // formed and the fetch fails on the item that cannot be found.
    std::strcpy(missing.id.holdfast.achItemId, "A1001001A20L01B12345F67890");
    {
        // Without a tree.
        Command command(kFetchTree);
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, E_FAIL);
        EXPECT_EQ(command.failure(), E_FAIL);
    }
    {
        // A member that cannot be had: no download at all.
        Link tree(DocId{}, root);
        tree->lOperation = 2;
        // The root itself exists and is marked, so it could be fetched alone. One unobtainable
        // member must still fail the whole command and leave the transfer empty, rather than
        // deliver part of the tree.
        tree.add(childNode(missing, 0, 2));
        Reply reply;
        HRESULT failure = S_OK;
        EXPECT_LT(sendLink(driver.get(), kFetchTree, 0, tree, nullptr, nullptr, &reply, &failure), 0);
        EXPECT_LT(failure, 0);
        EXPECT_EQ(reply.transfer, nullptr);
    }
}

TEST(OnlineLimit, KeepsTheLinksOfTheNewestParentVersions)
{
    // Loaded here ahead of the lookup, so that a module that cannot be loaded is reported with its
    // error text and not just as a missing function. Being static, the handle outlives the test.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned) << plat::moduleErrorText();
    using Process = HRESULT (*)(CpDoc*, IVyxDmsLibrary*);
    const auto process = linkExport<Process>("vyxcdcpdocs_processOnlineLimitLinks");
    ASSERT_NE(process, nullptr);
    struct Case {
        const char* what;
        LONG limit;
        DWORD flags;
        std::vector<std::string> kept;   // parent versions left, in store order
    };
    const Case cases[] = {
        {"limit 2 of five", 2, kOnlineLimit, {"4", "5"}},
        {"limit above the count", 6, kOnlineLimit, {"1", "2", "3", "4", "5"}},
        {"the limit does not apply", 2, 0, {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        auto* library = new MemoryLinkLibrary;
        for (const char* version : {"1", "2", "3", "4", "5"}) {
            // The node is copied by value and l frees its own children afterwards, which does no
            // harm as it has none. The ids come from id(), which zeroes them first; removal
            // compares their whole bytes, so stray bytes after the strings would stop a match.
            Link l(MemoryLinkLibrary::id("P", version), MemoryLinkLibrary::id("C", "1"), 0, vyxLibTypeBrixomDS);
            library->links.push_back(*l.node());
        }
        // Another child of the parent is not counted.
        Link unrelated(MemoryLinkLibrary::id("P", "1"), MemoryLinkLibrary::id("D", "1"), 0, vyxLibTypeBrixomDS);
        // The library's search answers by parent item, so this link is among the results for P.
        // With limit 2 the versions 1 to 3 of P lose their link to C, while this one stays
        // although it belongs to version 1: three links remain, 2 + 1.
        library->links.push_back(*unrelated.node());
        // Stands for the link just written, equal to the fifth stored one. The limit travels in
        // lInitMark and counts only when the flag is set: with flags 0 a limit of 2 removes
        // nothing.
        Link written(MemoryLinkLibrary::id("P", "5"), MemoryLinkLibrary::id("C", "1"), 0, vyxLibTypeBrixomDS);
        written->dwFlags = c.flags;
        written->lInitMark = c.limit;
        EXPECT_EQ(process(written.node(), library), S_OK) << c.what;
        std::vector<std::string> kept;
        for (const CpDoc& l : library->links)
            if (std::string(l.child.id.brixom.achItemId) == "C")
                kept.push_back(l.parent.id.brixom.achVersionId);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(library->links.size(), c.kept.size() + 1) << c.what << ": the other child's link stays";
        // Released last, because the remaining links are read from the library object itself.
        library->Release();
    }
}

TEST_F(Links, CompoundStatusFollowsTheStoredLinks)
{
    // The library names the property that carries the compound status.
    constexpr const char* kStatus = "CpdStatus";
    {
        auto defs = setup.definitions();
        // The attribute is defined first, then added to the item type, and only then named in the
        // library's configuration, so each step refers to something that already exists.
        defs.addAttribute({kStatus, "Compound status", hf::kAttrVarChar, 16});
        auto drawing = defs.itemType("Drawing");
        ASSERT_TRUE(drawing);
        drawing->attributes.push_back({kStatus});
        defs.updateItemType(*drawing);
        DmObj* library = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr), S_OK);
        std::strcpy(reinterpret_cast<LibCfg*>(library)->properties.achCompoundRelation, kStatus);
        ASSERT_EQ(driver->writeObject(library), S_OK);
        vyxdmobj_ObjectAllocFree(&library);
    }
    struct Step {
        Op op;
        LONG relation;
    };
    struct Case {
        const char* what;
        const char* before;
        std::vector<Step> steps;
        const char* after;
    };
    // The status is a number kept as text: bit 1 stands for children, bit 2 for redlines. "8" with
    // one of each becomes 8 + 1 + 2 = "11". Both bits are worked out again from the stored links,
    // so "3" falls to "0" when the only link has a type that is not counted.
    const Case cases[] = {
        {"a child", "", {{kAdd, 0}}, "1"},
        {"a redline", "", {{kAdd, 3}}, "2"},
        {"both, other bits kept", "8", {{kAdd, 2}, {kAdd, 3}}, "11"},
        {"the last child deleted", "1", {{kAdd, 5}, {kDelete, 5}}, "0"},
        {"a relation type that is not counted", "3", {{kAdd, 10}}, "0"},
    };
    for (const Case& c : cases) {
        const DocId parent = addDocument("p.dwg", "p");
        {
            // The starting value is written straight to the repository item, past the link
            // manager, so it need not agree with the links; the cases with "1" and "3" begin
            // without any.
            auto stored = setup.itemFromPid(parent.id.holdfast.achItemId);
            stored->retrieve(hf::kRetrieveAttributes);
            stored->setAttribute(kStatus, hf::Value::text(c.before));
            stored->update();
        }
        // Each add links another child; a delete takes the last one added.
        DocId last{};
        for (const Step& s : c.steps) {
            if (s.op == kAdd)
                last = addDocument("c.dwg", "c");
            Link link(parent, last, s.relation);
            EXPECT_EQ(sendLink(driver.get(), kLinkManager, s.op, link), S_OK) << c.what;
        }
        // Fetched again after the steps, so the value compared is the one the link manager stored
        // and not the one set above.
        auto stored = setup.itemFromPid(parent.id.holdfast.achItemId);
        stored->retrieve(hf::kRetrieveAttributes);
        EXPECT_EQ(stored->attribute(kStatus).asText(), c.after) << c.what;
    }
}

TEST_F(Links, MovingLinksToANewVersion)
{
    using Move = HRESULT (*)(VyxErrorBlock*, DocId*, DocId*, LONG, LONG, LONG, IVyxDmsLibrary*);
    const auto move = linkExport<Move>("vyxcdcpdocs_updateToNewDocIdVersion");
    ASSERT_NE(move, nullptr);
    struct Case {
        const char* what;
        // Passed to the export in this order, as three neighbouring LONG values that the compiler
        // cannot tell apart.
        LONG children, parents, retire;
        bool oldKeepsChild, oldKeepsParent, newHasChild, newHasParent;
    };
    const Case cases[] = {
        {"both sides, the old ones retired", 1, 1, 1, false, false, true, true},
        {"both sides, the old ones kept", 1, 1, 0, true, true, true, true},
        {"children only", 1, 0, 0, true, true, true, false},
    };
    for (const Case& c : cases) {
        const DocId top = addDocument("top.dwg", "top");
        DocId old = addDocument("old.dwg", "old");
        DocId fresh = addDocument("new.dwg", "new");
        const DocId leaf = addDocument("leaf.dwg", "leaf");
        addLinks(driver.get(), {{top, old}, {old, leaf}});
        VyxErrorBlock error{};
        // The new document comes before the old one, and both have the same type, so swapping them
        // would still compile. In the first case top to old to leaf becomes top to new to leaf,
        // and old lists nothing on either side.
        EXPECT_EQ(move(&error, &fresh, &old, c.children, c.parents, c.retire, driver.get()), S_OK) << c.what;
        EXPECT_EQ(error.hrCode, S_OK) << c.what;
        // Builds the expected list, either one link or none. The relation type is 0 because
        // addLinks writes the starting links with it, and a moved link must keep it.
        auto has = [](bool yes, const DocId& id) { return yes ? Stored{{id.id.holdfast.achItemId, 0}} : Stored{}; };
        EXPECT_EQ(storedLinks(driver.get(), old), has(c.oldKeepsChild, leaf)) << c.what;
        EXPECT_EQ(storedLinks(driver.get(), old, 1), has(c.oldKeepsParent, top)) << c.what;
        EXPECT_EQ(storedLinks(driver.get(), fresh), has(c.newHasChild, leaf)) << c.what;
        EXPECT_EQ(storedLinks(driver.get(), fresh, 1), has(c.newHasParent, top)) << c.what;
    }
}

TEST_F(AnsweredLinks, OrphanedLinksGoAndLinksBetweenLivingDocumentsStay)
{
    using Orphans = HRESULT (*)(DocId*, IVyxDmsLibrary*);
    const auto orphans = linkExport<Orphans>("vyxcdcpdocs_deleteOrphanedLinks");
    ASSERT_NE(orphans, nullptr);
    DocId parent = addDocument("p.dwg", "p");
    const DocId gone = addDocument("gone.dwg", "gone");
    const DocId under = addDocument("under.dwg", "under");
    const DocId kept = addDocument("kept.dwg", "kept");
    addLinks(driver.get(), {{parent, gone}, {gone, under}, {parent, kept}});
    // The repository keeps referenced items; the driver reports one as gone.
    auto searches = driver->intercept;
    const std::string missing = item(gone);
    // Wraps the handler installed by SetUp instead of replacing it, as the link searches still
    // have to reach the object layer. Both values are captured by copy because the handler stays
    // in the driver after the test body has ended.
    driver->intercept = [searches, missing](cmdtest::Call call, VARIANT* first, VARIANT* second) -> std::optional<HRESULT> {
        if (call == cmdtest::Call::DocCmd && first) {
            DmObj* record = nullptr;
            if (SUCCEEDED(vyxdmobj_DocCmdAllocCreateFromVariant(&record, first))) {
                auto* info = reinterpret_cast<DocCmd*>(record);
                // Only the information request for the missing item is answered here. The same
                // request for parent, under or kept goes on to the earlier handler, so those
                // documents count as existing.
                const bool answer = info->docCmd == vyxDmDocCmdGetInfo && missing == info->docId.id.holdfast.achItemId;
                if (answer) {
                    info->args.lCmdFlags |= 1;   // the document does not exist
                    // The incoming record is released before the changed one is written into the
                    // same variant; writing over it would lose its contents without freeing them.
                    plat::VariantClear(first);
                    vyxdmobj_ObjectWriteToVariant(first, record);
                }
                vyxdmobj_DocCmdAllocFree(&record);
                if (answer)
                    return S_OK;
            }
        }
        return searches(call, first, second);
    };
    // Of the three links, parent to gone and gone to under must disappear, the second even though
    // under still exists. Parent to kept has both ends alive and stays.
    EXPECT_EQ(orphans(&parent, driver.get()), S_OK);
    EXPECT_EQ(storedLinks(driver.get(), parent), (Stored{{item(kept), 0}}));
    EXPECT_EQ(storedLinks(driver.get(), gone), Stored{}) << "the missing child's own links go too";
}
