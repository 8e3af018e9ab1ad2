// core/objects/tests/cpdoctree_test.cpp — compound-document filters, operation
// flags, id lists, own download folders and sequenced lists.

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a link node by value with no children. The item id goes into the holdfast part because
// the node is initialised for that library type, and itemIds reads it back from the same place.
CpDoc node(LONG command, const char* relation, const char* itemId = "")
{
    CpDoc n{};
    // EXPECT is used because the ASSERT macros of gtest return without a value and do not compile
    // in a function that returns one.
    EXPECT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&n), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, &command), S_OK);
    vyxutil_utlSafeStrcpy(n.achRelationType, relation);
    vyxutil_utlSafeStrcpy(n.child.id.holdfast.achItemId, itemId);
    return n;
}

CpDocFilter filter(const char* relation, DWORD flags)
{
    // Fields not set here stay zero: no filtering by command, depth mode 0, number 0 and an empty
    // text. A test that needs one of them sets it on the returned filter.
    CpDocFilter f{};
    vyxutil_utlSafeStrcpy(f.achRelationType, relation);
    f.dwFlags = flags;
    return f;
}

// Gives the stored node itself, so what a test writes through the pointer is seen by the tree
// functions. The index must be below dwNumInList, since callers use the result without a null
// check.
CpDoc* child(CpDoc* parent, DWORD i)
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&parent->children, i, sizeof(CpDoc)));
}

// A tree that frees itself: root, children A ("Reference", asks for
// check-out) and B ("Attachment"), A's child C ("reference").
struct Tree {
    CpDoc root = node(11, "", "ROOT");
    Tree()
    {
        CpDoc a = node(11, "Reference", "A");
        // A and B differ in this bit, and the check-out test expects operation 1 for A but 2 for
        // B.
        a.dwAllowedCommands |= 1u << 8;
        EXPECT_EQ(vyxdmobj_CpDocListAddObject(&root.children, asDmObj(&a)), S_OK);
        CpDoc b = node(11, "Attachment", "B");
        EXPECT_EQ(vyxdmobj_CpDocListAddObject(&root.children, asDmObj(&b)), S_OK);
        CpDoc c = node(11, "reference", "C");
        // C has to hang below the stored A, reached through child(); the local a goes out of scope
        // with this constructor.
        EXPECT_EQ(vyxdmobj_CpDocListAddObject(&child(&root, 0)->children, asDmObj(&c)), S_OK);
    }
    ~Tree() { vyxdmobj_CpDocListFree(&root.children); }
};

std::vector<std::string> itemIds(const utlVyxList& ids)
{
    // The ids are copied into strings, so the result stays valid after the caller frees the id
    // list. The list order is kept because the tests compare it.
    std::vector<std::string> out;
    for (DWORD i = 0; i < ids.dwNumInList; ++i)
        out.push_back(static_cast<const DocId*>(vyxutil_utlVyxListItem(&ids, i, sizeof(DocId)))->id.holdfast.achItemId);
    return out;
}

TEST(CpDocFilters, RelationFilterByCommandAndFlags)
{
    struct Case {
        LONG command;
        const char* relation;
        DWORD flags;
        LONG relationFromFlag;
        bool flag6;
        LONG expected;
    } cases[] = {
        {3, "Ref", 0x10, 0, false, 1},                // bit 4: every command, by relation only
        {25, "Ref", 0x10, 0, false, 1},
        {1, "Ref", 1u << 3, 0, false, 0},             // bit 3: every command but 1
        {2, "Ref", 1u << 3, 0, false, 1},
        {6, "Ref", 0x10, 0, false, 0},                // command 6 without bit 16: never
        {6, "Ref", 1u << 16, 0, false, 1},
        {0, "Ref", 1u << 14, 1, false, 1},            // keyed by the flag: bit 14 gives the relation answer
        {0, "Ref", 1u << 1, 1, true, 1},              // bits 1 or 2 give flag bit 6
        {0, "Ref", 1u << 0, 1, true, 0},              // bit 0 its opposite
        {10, "Ref", 1u << 9, 0, false, 1},
        {4, "Ref", 1u << 8, 0, false, 1},             // the command's own bit
        {4, "Other", 1u << 8, 0, false, 0},
        {20, "Ref", 1u << 1, 0, false, 0},            // bit 1 excludes 3, 20, 21, 25
        {22, "Ref", 1u << 2, 0, false, 0},            // bit 2 excludes 1, 3, 20, 21, 22
        {22, "Ref", 1u << 0, 0, false, 1},            // bit 0 selects 3, 20, 21, 22
        {11, "Ref", 1u << 0, 0, false, 0},
        {11, "Ref", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The node says "ref" and the filters say "Ref", so the rows that expect 1 also show that
        // letter case does not matter.
        CpDoc n = node(c.command, "ref");
        n.lRelationFromFlag = c.relationFromFlag;
        // Bit 6 is set or cleared explicitly, so the case does not depend on what the
        // initialisation left in dwFlags.
        n.dwFlags = c.flag6 ? n.dwFlags | (1u << 6) : n.dwFlags & ~(1u << 6);
        const CpDocFilter f = filter(c.relation, c.flags);
        EXPECT_EQ(vyxdmobj_CpDocFilterByRelType(&n, &f), c.expected) << c.command << " flags " << c.flags;
    }
    // An empty relation text in the filter accepts any relation of the node, here "whatever".
    const CpDocFilter any = filter("", 0x10);
    for (LONG command : {0, 1, 3, 11, 42}) {
        const CpDoc n = node(command, "whatever");
        EXPECT_EQ(vyxdmobj_CpDocFilterByRelType(&n, &any), 1) << command;
    }

    // Under command 6 the number and text must match too.
    CpDoc keyed = node(6, "ref");
    keyed.lTick = 42;
    vyxutil_utlSafeStrcpy(keyed.achTickText, "Line 3");
    CpDocFilter f6 = filter("", 1u << 16);
    f6.lNumber = 42;
    vyxutil_utlSafeStrcpy(f6.achText, "line 3");
    EXPECT_EQ(vyxdmobj_CpDocFilterByRelType(&keyed, &f6), 1);
    f6.lNumber = 41;
    EXPECT_EQ(vyxdmobj_CpDocFilterByRelType(&keyed, &f6), 0);
}

TEST(CpDocFilters, CommandFilterReadsTheLinksCommands)
{
    CpDoc n = node(3, "ref");
    n.dwAllowedCommands = 1u << 4;   // command 42 under command 3 only
    // The relation part lets every node through here, so the combined answer of ApplyAllFilters
    // follows the command filter alone.
    CpDocFilter f = filter("", 0x10);
    f.lFilterByCmd = 1;
    f.lCmdId = 42;
    EXPECT_EQ(vyxdmobj_CpDocFilterByCmdId(&n, &f), 1);
    EXPECT_EQ(vyxdmobj_CpDocFilterApplyAllFilters(&n, &f), 1);
    // Only the link's own command changes; the mask still has bit 4. The same bit no longer admits
    // command 42.
    n.lCommandId = 5;
    EXPECT_EQ(vyxdmobj_CpDocFilterByCmdId(&n, &f), 0);
    EXPECT_EQ(vyxdmobj_CpDocFilterApplyAllFilters(&n, &f), 0);
    // Id 99 passes with the same mask and link command that just refused 42, so its answer does
    // not come from bit 4.
    f.lCmdId = 99;
    EXPECT_EQ(vyxdmobj_CpDocFilterByCmdId(&n, &f), 1);
    f.lCmdId = 13;
    n.dwAllowedCommands = 1u << 0;   // every command
    EXPECT_EQ(vyxdmobj_CpDocFilterByCmdId(&n, &f), 1);
}

TEST(CpDocTree, OperationFlagsCountsSetsAndIds)
{
    Tree t;
    vyxdmobj_CpDocSetCpDocOpFlagByLinkCheckoutFlag(&t.root);
    EXPECT_EQ(t.root.lOperation, 0);   // the root never changes
    EXPECT_EQ(child(&t.root, 0)->lOperation, 1);
    EXPECT_EQ(child(&t.root, 1)->lOperation, 2);
    // The count is set to 0 before each call, so the expected number holds whether the call adds
    // to it or overwrites it.
    LONG count = 0;
    vyxdmobj_CpDocGetNumberByOpFlag(&count, &t.root, 0);
    EXPECT_EQ(count, 1);   // the root itself counts
    count = 0;
    // After the check-out pass the operations are ROOT 0, A 1, B 2 and C 2, which makes two nodes
    // with 2.
    vyxdmobj_CpDocGetNumberByOpFlag(&count, &t.root, 2);
    EXPECT_EQ(count, 2);

    // "REFERENCE" matches A's "Reference" and C's "reference", which gives 2. With depth mode 1
    // only the direct child A is left, which gives 1.
    const CpDocFilter references = filter("REFERENCE", 0x10);
    count = 0;
    vyxdmobj_CpDocGetNumberByRelType(&count, &t.root, &references, 1);
    EXPECT_EQ(count, 2);
    CpDocFilter direct = references;
    direct.dwDepthMode = 1;
    count = 0;
    vyxdmobj_CpDocGetNumberByRelType(&count, &t.root, &direct, 1);
    EXPECT_EQ(count, 1);

    // The value 7 occurs nowhere else in the tree, so later searches for it find just the nodes
    // marked here, A and C.
    vyxdmobj_CpDocSetCpDocOpFlag(&t.root, &references, 7);
    CpDoc set = node(11, "");
    ASSERT_EQ(vyxdmobj_BuildCpDocSetFromSearchAndOpFlag(&set, &t.root, &references, 7), S_OK);
    // This must stop the test on failure, because the next lines read the first copy through
    // child().
    ASSERT_EQ(set.children.dwNumInList, 2u);
    EXPECT_EQ(child(&set, 0)->children.dwNumInList, 0u);   // copies come without children
    // Building the set must not take C away from the A that stays in the tree.
    EXPECT_EQ(child(&t.root, 0)->children.dwNumInList, 1u);
    vyxdmobj_CpDocListFree(&set.children);

    utlVyxList ids{};
    ASSERT_EQ(vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(&ids, &t.root, 7), S_OK);
    EXPECT_EQ(itemIds(ids), (std::vector<std::string>{"A", "C"}));
    // The same list receives the next result, so each result is released first.
    vyxdmobj_DocIdListFree(&ids);
    ASSERT_EQ(vyxdmobj_CpDocGetDocIdListByFilter(&ids, &t.root, &references), S_OK);
    EXPECT_EQ(itemIds(ids), (std::vector<std::string>{"A", "C"}));
    vyxdmobj_DocIdListFree(&ids);
    // Operation 0 acts as no filter here: the nodes hold 0, 7, 7 and 2 and all four are returned.
    // The counting call above treats 0 as a value and finds one node. The order is depth first, so
    // C comes before B.
    ASSERT_EQ(vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(&ids, &t.root, 0), S_OK);
    EXPECT_EQ(itemIds(ids), (std::vector<std::string>{"ROOT", "A", "C", "B"}));
    vyxdmobj_DocIdListFree(&ids);

    EXPECT_EQ(vyxdmobj_CpDocIsAlreadyNodeInTree(&child(child(&t.root, 0), 0)->child, &t.root), 1);
    // C is in the tree but has no children, so it is a node and not a parent node.
    EXPECT_EQ(vyxdmobj_CpDocIsAlreadyParentNodeInTree(&child(child(&t.root, 0), 0)->child, &t.root), 0);
}

TEST(CpDocTree, OwnDownloadFoldersAndProcessTexts)
{
    Tree t;
    CpDoc* a = child(&t.root, 0);
    a->lOperation = 1;
    // A folder text of ".\" does not count as a folder of its own, so the first query expects 0.
    vyxutil_utlSafeStrcpy(a->achFolder11, ".\\");
    EXPECT_EQ(vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(&t.root, 11), 0);
    CpDoc* c = child(a, 0);
    c->lOperation = 2;
    vyxutil_utlSafeStrcpy(c->achFolder11, "drawings");
    EXPECT_EQ(vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(&t.root, 12), 1);
    // The tree is the same as for the query with 12, so the number passed decides the answer along
    // with the folder texts.
    EXPECT_EQ(vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(&t.root, 13), 0);
    a->dwFlags |= 1u << 1;
    EXPECT_EQ(vyxdmobj_CpDocIsThereUniqueDownloadDirectorySpecified(&t.root, 14), 1);

    CpDoc process = node(11, "", "x");
    // The id is "c" while the tree holds "C", so the update has to find the node without regard to
    // case. The process root "x" matches nothing.
    CpDoc match = node(11, "", "c");
    vyxutil_utlSafeStrcpy(match.child.id.holdfast.achVersion, "7");
    // Eight bytes are the seven letters and the terminator that the string comparison below needs.
    std::memcpy(match.processText, "approve", 8);
    ASSERT_EQ(vyxdmobj_CpDocListAddObject(&process.children, asDmObj(&match)), S_OK);
    ASSERT_EQ(vyxdmobj_CpDocUpdateProcessAndDocIdFromProcessList(&t.root, &process), S_OK);
    // The pointer c was taken before the update, so the values must be written into the existing
    // node. B has no counterpart and keeps its empty version.
    EXPECT_STREQ(c->child.id.holdfast.achVersion, "7");
    EXPECT_STREQ(reinterpret_cast<const char*>(c->processText), "approve");
    EXPECT_STREQ(child(&t.root, 1)->child.id.holdfast.achVersion, "");
    vyxdmobj_CpDocListFree(&process.children);
}

TEST(CpDocList, SequencedListKeepsTiesInOrderAndRenumbers)
{
    struct Case {
        // Traced for 3, 1, 0, 2: n2 is the third node and gets 3, which gives n0=3, n1=1, n2=3,
        // n3=2. Sorting gives n1, n3, then the tie n0 and n2 in their input order.
        std::vector<LONG> sequences;
        std::vector<std::string> order;
    } cases[] = {
        {{2, 2}, {"n0", "n1"}},
        {{3, 1, 0, 2}, {"n1", "n3", "n0", "n2"}},   // n2 takes its position, 3, and moves behind n0
    };
    for (const Case& c : cases) {
        utlVyxList nodes{};
        for (std::size_t i = 0; i < c.sequences.size(); ++i) {
            CpDoc n = node(11, "ref", ("n" + std::to_string(i)).c_str());
            n.lSequence = c.sequences[i];
            ASSERT_EQ(vyxdmobj_CpDocListAddObject(&nodes, asDmObj(&n)), S_OK);
        }
        CpDoc other = node(12, "ref", "other");   // another command: not with the reference node
        ASSERT_EQ(vyxdmobj_CpDocListAddObject(&nodes, asDmObj(&other)), S_OK);
        utlVyxList out{};
        ASSERT_EQ(vyxdmobj_CpDocListCreateSequencedCpDocList(&out, &nodes, 0), S_OK);
        utlVyxList ids{};
        // This call returns the number of ids, not a result code. It equals the size of the
        // expected order only if the node with command 12 was left out.
        ASSERT_EQ(vyxdmobj_DocIdListFromCpDocList(&ids, &out, 1), static_cast<LONG>(c.order.size()));
        EXPECT_EQ(itemIds(ids), c.order);
        // The output is numbered from 1 without gaps, so the tie 2, 2 comes out as 1, 2.
        for (DWORD i = 0; i < out.dwNumInList; ++i)
            EXPECT_EQ(static_cast<CpDoc*>(vyxutil_utlVyxListItem(&out, i, sizeof(CpDoc)))->lSequence,
                      static_cast<LONG>(i) + 1);
        vyxdmobj_DocIdListFree(&ids);
        vyxdmobj_CpDocListFree(&out);
        vyxdmobj_CpDocListFree(&nodes);
    }
    utlVyxList out{};
    // The list is empty and is also passed as both input and output; the call must report failure.
    EXPECT_EQ(vyxdmobj_CpDocListCreateSequencedCpDocList(&out, &out, 0), E_FAIL);
}

} // namespace
