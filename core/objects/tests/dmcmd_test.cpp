// core/objects/tests/dmcmd_test.cpp — command records with attached blocks
// across variants, document command records, command names and type data.

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"

#include "resultset_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Builds command, document command and search records, writes them to variants, reads them back,
// and checks return codes, contents and block ownership. The fill helpers attach blocks to slots,
// fullCommand combines them into one record, and expectSameCommand compares the original with the
// copy block by block. Several tests expand the variant first, so they can measure, cut or patch
// the plain bytes. Many tests also take the process-wide live slot count at the start and expect
// it unchanged at the end, so everything they allocate must be freed before that last check. The
// last tests cover the command name and type tables and the search records that hold a folder id.
DmCmd* asCmd(DmObj* obj) { return reinterpret_cast<DmCmd*>(obj); }

// Allocates size bytes through the slot and returns the block the slot now refers to. The size is
// separate from T because callers attach large records through slots typed as a plain DmObj or
// BYTE. The function returns a value, so it can only use EXPECT: a failed allocation is recorded
// and the slot's pointer is returned anyway.
template <class T>
T* attach(plat::Slot<T>* slot, DWORD size)
{
    EXPECT_EQ(vyxutil_utlMemAlloc(slot, 1, 1, size), S_OK);
    return slot->get();
}

// The bytes of a variant form before compression.
Bytes streamOf(const VARIANT* variant)
{
    // The expanded variant lives only inside this function, so its bytes are copied into the
    // returned vector.
    plat::Variant out;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&out, variant), S_OK);
    const auto bytes = plat::bytesOf(static_cast<const VARIANT*>(&out));
    return Bytes(bytes.begin(), bytes.end());
}

// Returns a pointer to the entry inside the list, not a copy, so changes through it alter the
// tree. The element size must match the one the nodes were added with.
CpDoc* nodeAt(const utlVyxList& list, DWORD i) { return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&list, i, sizeof(CpDoc))); }

// Initialization comes first, then the relation and sequence are set on top of it. A failed ASSERT
// leaves only this helper; the caller carries on.
void initNode(CpDoc* node, const char* relation, LONG sequence)
{
    LONG command = 11;
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, &command), S_OK);
    vyxutil_utlSafeStrcpy(node->achRelationType, relation);
    node->lSequence = sequence;
}

// Trees are equal when every node's bytes but its child handle are, and
// their children are.
void expectSameTree(const CpDoc* a, const CpDoc* b)
{
    // The array handles differ between two separately owned trees, so they are blanked in local
    // copies. The list count stays in the compared bytes: if the counts differ, the ASSERT returns
    // here, before the loop uses a's count to index b's children.
    CpDoc x = *a, y = *b;
    x.children.pArray = {};
    y.children.pArray = {};
    ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << a->achRelationType;
    for (DWORD i = 0; i < a->children.dwNumInList; ++i)
        expectSameTree(nodeAt(a->children, i), nodeAt(b->children, i));
}

VyxCriteria criteria(const char* name, const char* value)
{
    // Starting from zero keeps the bytes behind each short string defined, which matters because
    // whole criteria are later compared with memcmp.
    VyxCriteria c{};
    vyxutil_utlSafeStrcpy(c.achPropertyName, name);
    vyxutil_utlSafeStrcpy(c.achSearchOp, "=");
    vyxutil_utlSafeStrcpy(c.achValue, value);
    vyxutil_utlSafeStrcpy(c.achLogical1, "and");
    return c;
}

// Fills both lists: two entries in criteria and one phrase in contents. Tests rely on those
// counts, both in expectSameCommand and in the stream size that adds three VyxCriteria.
void fillSearch(VyxSearch* search)
{
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(search), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    search->lSearchType = kVyxSearchByCriteria;
    // These flags mark the record as one that keeps lists. Without them a search by criteria can
    // be taken for a folder search, whose id occupies the same bytes.
    search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    for (const VyxCriteria& c : {criteria("Title", "Drawing*"), criteria("Owner", "jo")})
        ASSERT_EQ(vyxutil_utlVyxListAdd(&search->criteria, &c, sizeof c), S_OK);
    const VyxCriteria phrase = criteria("", "bearing housing");
    ASSERT_EQ(vyxutil_utlVyxListAdd(&search->contents, &phrase, sizeof phrase), S_OK);
}

// Turns a zeroed or fresh block into a profile with the single attribute Title = "Gear box".
// expectSameCommand looks for exactly that pair, so change both together.
void fillProfile(DmObj* profile)
{
    ASSERT_EQ(vyxdmobj_ObjectInitialize(profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr), S_OK);
    auto* holdfast = reinterpret_cast<DocProfileHoldfast*>(profile);
    ProfileAttr attr{};
    vyxutil_utlSafeStrcpy(attr.achName, "Title");
    ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 32, "Gear box"), S_OK);
    // Must agree with the 32 passed to the allocation above, since the attribute carries its
    // buffer size along with the pointer.
    attr.lValueSize = 32;
    ASSERT_EQ(vyxdmobj_ProfileAttrListAddAttr(&holdfast->attributes, &attr), S_OK);
}

// The child list sits at a fixed byte offset inside an untyped block, so root must point to the
// start of a block of kExternalFileSize bytes.
utlVyxList* externalChildren(BYTE* root) { return reinterpret_cast<utlVyxList*>(root + kExternalFileChildList); }

// A command carrying a tree of three nodes, a profile, a search record, a
// result set and a security list.
DmObj* fullCommand()
{
    // The caller owns the result and releases it with vyxdmobj_DmCmdAllocFree, which also releases
    // the attached blocks.
    DmObj* obj = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr), S_OK);
    DmCmd* cmd = asCmd(obj);
    cmd->cmdId = 11;
    // The text has 19 characters, so 20 bytes include the terminating zero.
    std::memcpy(cmd->commandData, "check out to folder", 20);
    // An id with no list behind it here. Writing the record must clear it, which
    // FullCommandComesBackEqual checks right after the write.
    cmd->pDocIds = plat::Slot<utlVyxList>::fromId(0x1234);

    auto* root = reinterpret_cast<CpDoc*>(attach(&cmd->pCpDoc, sizeof(CpDoc)));
    initNode(root, "root", 0);
    // One local node serves as the source for each add, and is initialized again in between; the
    // list keeps its own copy of the bytes.
    CpDoc child{};
    initNode(&child, "reference", 2);
    EXPECT_EQ(vyxutil_utlVyxListAdd(&root->children, &child, sizeof child), S_OK);
    initNode(&child, "attachment", 1);
    EXPECT_EQ(vyxutil_utlVyxListAdd(&root->children, &child, sizeof child), S_OK);
    initNode(&child, "grandchild", 1);
    // The grandchild has to go into the list's own entry at index 0, the "reference" node. Adding
    // it to the local child would not reach the tree.
    EXPECT_EQ(vyxutil_utlVyxListAdd(&nodeAt(root->children, 0)->children, &child, sizeof child), S_OK);

    fillProfile(attach(&cmd->pProfile, sizeof(DocProfile)));
    fillSearch(reinterpret_cast<VyxSearch*>(attach(&cmd->pVyxSearch, sizeof(VyxSearch))));
    qantest::buildResults(attach(&cmd->pResults, sizeof(DocSearchResults)), vyxLibTypeHoldfastMgr, {"Title"},
                          {{"A", "1", "t", "d1", "d2", "d3", "a.doc", "Alpha"}});
    // A non-zero fill makes both later checks meaningful: that the block is copied, and that
    // freeing the command sets it to zero.
    std::memset(attach(&cmd->pBlock, kCmdBlockSize), 'q', kCmdBlockSize);
    BYTE file[kExternalFileSize] = {};
    // Eight characters plus the terminating zero make 9 bytes; the rest of the record stays zero.
    std::memcpy(file, "part.dwg", 9);
    EXPECT_EQ(vyxdmobj_ExternalFileListAddObject(externalChildren(attach(&cmd->pExternalFiles, kExternalFileSize)), file),
              S_OK);
    AccessEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, "engineering");
    entry.dwAccess = kAccessEntryKindGroup;
    EXPECT_EQ(vyxdmobj_SecurityListAddObject(attach(&cmd->pSecurity, sizeof(utlVyxList)), &entry), S_OK);
    return obj;
}

// Expects a to have been written to a variant already. pDocIds is not among the slots blanked
// below, so it takes part in the byte comparison and matches only once the write has cleared it in
// a, as the reader leaves it empty in b.
void expectSameCommand(const DmCmd* a, const DmCmd* b)
{
    // Each record owns its own blocks, so the slot values differ even when the contents agree.
    // They are blanked in copies, the remaining bytes are compared at once, and the blocks are
    // then checked one at a time through a and b.
    DmCmd x = *a, y = *b;
    for (DmCmd* c : {&x, &y}) {
        c->pCpDoc = {};
        c->pBlock = {};
        c->pExternalFiles = {};
        c->pProfile = {};
        c->pSecurity = {};
        c->pFolderActions = {};
        c->pVyxSearch = {};
        c->pResults = {};
    }
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
    // fullCommand attaches no folder actions, so the reader must not produce any.
    EXPECT_EQ(b->pFolderActions.get(), nullptr);
    ASSERT_NE(b->pBlock.get(), nullptr);
    EXPECT_EQ(std::memcmp(a->pBlock.get(), b->pBlock.get(), kCmdBlockSize), 0);
    ASSERT_NE(b->pExternalFiles.get(), nullptr);
    const utlVyxList* files = externalChildren(b->pExternalFiles.get());
    ASSERT_EQ(files->dwNumInList, 1u);
    EXPECT_STREQ(static_cast<const char*>(files->pArray.get()), "part.dwg");

    ASSERT_NE(b->pCpDoc.get(), nullptr);
    expectSameTree(reinterpret_cast<const CpDoc*>(a->pCpDoc.get()), reinterpret_cast<const CpDoc*>(b->pCpDoc.get()));
    ASSERT_NE(b->pProfile.get(), nullptr);
    EXPECT_EQ(vyxdmobj_DocProfileCompare(a->pProfile.get(), b->pProfile.get()), 0);
    char value[64] = {};
    // Two profiles that had both lost their attributes could still compare equal; reading the
    // title from b shows that the value itself arrived.
    EXPECT_EQ(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Title", b->pProfile.get()), S_OK);
    EXPECT_STREQ(value, "Gear box");

    const auto* s1 = reinterpret_cast<const VyxSearch*>(a->pVyxSearch.get());
    const auto* s2 = reinterpret_cast<const VyxSearch*>(b->pVyxSearch.get());
    ASSERT_NE(s2, nullptr);
    ASSERT_EQ(s2->criteria.dwNumInList, 2u);
    ASSERT_EQ(s2->contents.dwNumInList, 1u);
    EXPECT_EQ(std::memcmp(s1->criteria.pArray.get(), s2->criteria.pArray.get(), 2 * sizeof(VyxCriteria)), 0);
    EXPECT_EQ(std::memcmp(s1->contents.pArray.get(), s2->contents.pArray.get(), sizeof(VyxCriteria)), 0);
    // Only the bytes in front of the first list can be compared directly, because from there on
    // the record contains handles that differ between a and b.
    EXPECT_EQ(std::memcmp(s1, s2, offsetof(VyxSearch, criteria)), 0);

    ASSERT_NE(b->pResults.get(), nullptr);
    plat::Variant r1, r2;
    // Result sets are compared by writing both out again and matching the expanded streams, which
    // avoids walking their separately allocated contents.
    ASSERT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&r1, a->pResults.get()), S_OK);
    ASSERT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&r2, b->pResults.get()), S_OK);
    EXPECT_EQ(streamOf(&r1), streamOf(&r2));

    ASSERT_NE(b->pSecurity.get(), nullptr);
    ASSERT_EQ(b->pSecurity->dwNumInList, 1u);
    EXPECT_EQ(std::memcmp(a->pSecurity->pArray.get(), b->pSecurity->pArray.get(), sizeof(AccessEntry)), 0);
}

TEST(DmCmdVariant, FullCommandComesBackEqual)
{
    const auto liveBefore = plat::slots::liveCount();
    DmObj* original = fullCommand();
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, original), S_OK);
    EXPECT_TRUE(asCmd(original)->pDocIds.empty());   // cleared in the caller's record

    DmObj* copy = nullptr;
    ASSERT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&copy, &form), S_OK);
    expectSameCommand(asCmd(original), asCmd(copy));

    // Read again into the record that now has its blocks: the same again.
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy, &form), S_OK);
    expectSameCommand(asCmd(original), asCmd(copy));

    vyxdmobj_DmCmdAllocFree(&copy);
    vyxdmobj_DmCmdAllocFree(&original);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

// A stream that names a live list of this process in the result-id slot
// (never sent by a writer here) hands the reader nothing of it.
TEST(DmCmdVariant, AResultIdWordFromAStreamNamesNothing)
{
    // The list is on the stack and is only registered through the slot, so the reader must neither
    // attach it nor free it. The slot is released by hand at the end, before the list goes out of
    // scope.
    utlVyxList live{};
    auto slot = plat::Slot<utlVyxList>::adopt(&live);
    DmObj* sent = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&sent, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr), S_OK);
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, sent), S_OK);
    vyxdmobj_ObjectAllocFree(&sent);
    plat::Variant expanded;
    ASSERT_EQ(vyxutil_zipExpandVariantSafearray(&expanded, &form), S_OK);
    const std::uint32_t id = slot.id();
    // The command record is at the start of the expanded stream, so a field's offset in DmCmd is
    // also its offset in the stream. The compressed form has no such fixed positions, which is why
    // the patch is made after expansion; the reader accepts the expanded form as well.
    std::memcpy(plat::bytesOf(&expanded).data() + offsetof(DmCmd, pDocIds), &id, sizeof id);

    DmObj* read = nullptr;
    ASSERT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&read, &expanded), S_OK);
    EXPECT_TRUE(asCmd(read)->pDocIds.empty());
    vyxdmobj_DmCmdAllocFree(&read);
    slot.release();
}

// A folder-content search keeps its folder id where criteria searches keep
// their lists: the id travels whole, whatever its result kind.
TEST(SearchVariant, AFolderSearchKeepsItsFolderId)
{
    for (LONG resultKind : {kVyxSearchSubRows, kVyxSearchSubDocIds}) {
        DmObj* sent = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&sent, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
        auto* search = reinterpret_cast<VyxSearch*>(sent);
        search->lSearchType = kVyxSearchByCriteria;
        search->lSubType = resultKind;
        FolderId folder{};
        folder.dwFlags = 0x4;
        // Puts a non-zero byte in a part of the id that has no named field set here, so the
        // comparison below covers the whole id and not just its strings.
        std::memcpy(reinterpret_cast<BYTE*>(&folder) + 4, "\x01\0\0\0", 4);
        std::strcpy(folder.achLocalId, "21575978");
        folder.lLibType = vyxLibTypeHoldfastMgr;
        std::strcpy(folder.achName, "Pump Station");
        // The id is laid over the bytes where the list handles would be, so this record must not
        // be given criteria or contents as well.
        std::memcpy(reinterpret_cast<BYTE*>(sent) + kVyxSearchFolderId, &folder, sizeof folder);
        plat::Variant form;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, sent), S_OK);
        DmObj* read = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&read, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(read, &form), S_OK);
        EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(read) + kVyxSearchFolderId, &folder, sizeof folder), 0)
            << resultKind;
        vyxdmobj_ObjectAllocFree(&read);
        vyxdmobj_ObjectAllocFree(&sent);
    }
}

TEST(DmCmdVariant, TruncatedStreamsFailCleanly)
{
    const auto liveBefore = plat::slots::liveCount();
    DmObj* original = fullCommand();
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, original), S_OK);
    const Bytes whole = streamOf(&form);
    const std::size_t tree = sizeof(DmCmd) + 3 * sizeof(CpDoc);
    // The cuts fall inside the command record, exactly at its end, within the data that follows,
    // and one byte before the end of the stream. At sizeof(DmCmd) the record itself is complete,
    // but the blocks it announces are absent, and that must fail too.
    for (std::size_t cut : {std::size_t{3}, sizeof(DmCmd) - 1, sizeof(DmCmd), sizeof(DmCmd) + 100, tree - 1, tree + 10,
                            whole.size() - 1}) {
        SCOPED_TRACE(cut);
        plat::Variant shorter = plat::byteArrayVariant(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        DmObj* copy = nullptr;
        EXPECT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&copy, &shorter), E_FAIL);
        // A failed read can still hand back a record, so the copy is freed after the expected
        // error as well.
        vyxdmobj_DmCmdAllocFree(&copy);
        // Into a record without blocks too.
        DmObj* bare = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&bare, 0, vyxDmObjTypeDmCmd, nullptr), S_OK);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(bare, &shorter), E_FAIL);
        vyxdmobj_DmCmdAllocFree(&bare);
    }
    vyxdmobj_DmCmdAllocFree(&original);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);

    VARIANT number{};
    number.vt = VT_I4;
    // Starting from a non-null pointer proves that the call itself resets the output. A variant of
    // the wrong type gives E_INVALIDARG, whereas a byte array with bad contents gives E_FAIL.
    DmObj* none = reinterpret_cast<DmObj*>(1);
    EXPECT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&none, &number), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST(DmCmdVariant, SlotsTheReaderHasNoBlockForAreSkipped)
{
    const auto liveBefore = plat::slots::liveCount();
    DmObj* obj = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr), S_OK);
    asCmd(obj)->cmdId = 6;
    auto* search = reinterpret_cast<VyxSearch*>(attach(&asCmd(obj)->pVyxSearch, sizeof(VyxSearch)));
    fillSearch(search);
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, obj), S_OK);
    // The three criteria are the two in the criteria list plus the one phrase. No size of an
    // unattached block, such as CpDoc or DocProfile, enters the sum.
    EXPECT_EQ(streamOf(&form).size(), sizeof(DmCmd) + sizeof(VyxSearch) + 16 + 3 * sizeof(VyxCriteria));

    DmObj* copy = nullptr;
    ASSERT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&copy, &form), S_OK);
    EXPECT_NE(asCmd(copy)->pVyxSearch.get(), nullptr);
    // The copy must have a search block of its own; sharing one would make the two final frees
    // release it twice.
    EXPECT_NE(asCmd(copy)->pVyxSearch.get(), asCmd(obj)->pVyxSearch.get());
    EXPECT_EQ(asCmd(copy)->pCpDoc.get(), nullptr);
    EXPECT_EQ(asCmd(copy)->pResults.get(), nullptr);

    // A record without a search block reads the command and skips the search.
    DmObj* bare = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&bare, 0, vyxDmObjTypeDmCmd, nullptr), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(bare, &form), S_OK);
    EXPECT_EQ(asCmd(bare)->cmdId, 6);
    EXPECT_TRUE(asCmd(bare)->pVyxSearch.empty());

    // Freeing empties the blocks and keeps them attached.
    DmObj* const block = asCmd(copy)->pVyxSearch.get();
    // The block's address is saved beforehand, so the check can tell a block that was kept from
    // one that was released and allocated again.
    vyxdmobj_ObjectFree(copy);
    EXPECT_EQ(asCmd(copy)->pVyxSearch.get(), block);
    EXPECT_EQ(reinterpret_cast<VyxSearch*>(block)->criteria.dwNumInList, 0u);
    EXPECT_EQ(asCmd(copy)->cmdId, 0);

    for (DmObj** p : {&copy, &bare, &obj})
        vyxdmobj_DmCmdAllocFree(p);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

bool allZero(const void* bytes, std::size_t n)
{
    const auto* p = static_cast<const BYTE*>(bytes);
    return std::all_of(p, p + n, [](BYTE b) { return b == 0; });
}

// A free leaves the record and every block it keeps all zero, whatever each
// block held; the final free of a record freed before releases its blocks,
// also one that its owner refilled in between, and what that block owns.
TEST(DmCmdVariant, FreeingClearsEveryBlockAndTheFinalFreeReleasesThem)
{
    const auto liveBefore = plat::slots::liveCount();
    DmObj* obj = fullCommand();
    DmCmd* cmd = asCmd(obj);
    // The addresses are collected before the free so the same memory can be inspected afterwards.
    // Reading it is valid only because vyxdmobj_ObjectFree empties the blocks without releasing
    // them.
    const struct {
        const char* what;
        void* block;
        std::size_t size;
    } blocks[] = {
        {"tree", cmd->pCpDoc.get(), sizeof(CpDoc)},
        {"bytes", cmd->pBlock.get(), kCmdBlockSize},
        {"external files", cmd->pExternalFiles.get(), kExternalFileSize},
        {"profile", cmd->pProfile.get(), sizeof(DocProfile)},
        {"security", cmd->pSecurity.get(), sizeof(utlVyxList)},
        {"search", cmd->pVyxSearch.get(), sizeof(VyxSearch)},
        {"results", cmd->pResults.get(), sizeof(DocSearchResults)},
    };
    vyxdmobj_ObjectFree(obj);
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.what);
        ASSERT_NE(b.block, nullptr);
        EXPECT_TRUE(allZero(b.block, b.size));
    }
    // The seven kept slots are blanked in a copy, because in the record they must still refer to
    // their blocks. Everything else has to be zero, including the header, pDocIds and
    // pFolderActions. The final free therefore works on a record whose type field is already
    // cleared.
    DmCmd bare = *cmd;
    for (plat::Slot<void>* slot : {reinterpret_cast<plat::Slot<void>*>(&bare.pCpDoc),
                                   reinterpret_cast<plat::Slot<void>*>(&bare.pBlock),
                                   reinterpret_cast<plat::Slot<void>*>(&bare.pExternalFiles),
                                   reinterpret_cast<plat::Slot<void>*>(&bare.pProfile),
                                   reinterpret_cast<plat::Slot<void>*>(&bare.pSecurity),
                                   reinterpret_cast<plat::Slot<void>*>(&bare.pVyxSearch),
                                   reinterpret_cast<plat::Slot<void>*>(&bare.pResults)})
        *slot = {};
    EXPECT_TRUE(allZero(&bare, sizeof bare));

    AccessEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, "refilled");
    // Gives the emptied list new memory after the first free, so only the final free can release
    // it; the live count shows whether it did.
    ASSERT_EQ(vyxdmobj_SecurityListAddObject(cmd->pSecurity.get(), &entry), S_OK);
    vyxdmobj_DmCmdAllocFree(&obj);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);

    // A stream without a command record still gives the caller one, empty.
    DmObj* document = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&document, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr), S_OK);
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, document), S_OK);
    // The variant holds its own bytes, so the document command can be freed before the form is
    // read.
    vyxdmobj_DocCmdAllocFree(&document);
    DmObj* wrong = nullptr;
    EXPECT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&wrong, &form), E_FAIL);
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->hdr.objType, vyxDmObjTypeDmCmd);
    // The header is left out because it carries the object type checked just above; the rest of
    // the record must be zero.
    EXPECT_TRUE(allZero(reinterpret_cast<BYTE*>(wrong) + sizeof(DmObjHeader), sizeof(DmCmd) - sizeof(DmObjHeader)));
    vyxdmobj_DmCmdAllocFree(&wrong);
}

// Does the same round trip for the smaller document command, which here carries a profile and a
// security list, then offers its form to the other record's reader.
TEST(DocCmdVariant, ProfileAndSecurityComeBack)
{
    const auto liveBefore = plat::slots::liveCount();
    DmObj* obj = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr), S_OK);
    auto* cmd = reinterpret_cast<DocCmd*>(obj);
    cmd->docCmd = 9;
    fillProfile(attach(&cmd->pProfile, sizeof(DocProfile)));
    AccessEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, "jo");
    EXPECT_EQ(vyxdmobj_SecurityListAddObject(attach(&cmd->pSecurity, sizeof(utlVyxList)), &entry), S_OK);
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, obj), S_OK);

    DmObj* copy = nullptr;
    ASSERT_EQ(vyxdmobj_DocCmdAllocCreateFromVariant(&copy, &form), S_OK);
    auto* back = reinterpret_cast<DocCmd*>(copy);
    EXPECT_EQ(back->docCmd, 9);
    ASSERT_NE(back->pProfile.get(), nullptr);
    EXPECT_EQ(vyxdmobj_DocProfileCompare(cmd->pProfile.get(), back->pProfile.get()), 0);
    ASSERT_NE(back->pSecurity.get(), nullptr);
    EXPECT_STREQ(static_cast<AccessEntry*>(back->pSecurity->pArray.get())->achName, "jo");

    // A command record's reader refuses a document command's form.
    DmObj* wrong = nullptr;
    EXPECT_EQ(vyxdmobj_DmCmdAllocCreateFromVariant(&wrong, &form), E_FAIL);
    vyxdmobj_DmCmdAllocFree(&wrong);
    vyxdmobj_DocCmdAllocFree(&copy);
    vyxdmobj_DocCmdAllocFree(&obj);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(CommandNames, TableIdsAndGaps)
{
    char name[256] = "x";
    // An id without a name is not an error: the call succeeds and writes an empty string. A
    // missing name does not imply missing type data either: 60 is in this list and also in the
    // cases below, where its data is found, while 17 has neither.
    for (LONG id : {17, 22, 29, 33, 52, 53, 60, 74}) {
        EXPECT_EQ(vyxdmobj_DmCmdGetNameFromVyxCmdId(name, id), S_OK);
        EXPECT_STREQ(name, "") << id;
    }
    DmCmdTypeData data;
    EXPECT_EQ(vyxdmobj_DmCmdGetDataByCmdType(&data, 17), E_FAIL);
    // Even when the lookup fails, the output carries the requested id and a count of zero.
    EXPECT_EQ(data.cmdId, 17);
    EXPECT_EQ(data.lCount, 0);
    struct Case {
        LONG id;
        LONG settings[5];
        LONG count;
    } cases[] = {{60, {1, 0, 0, 0, 0}, 0},   {25, {1, 0, 0, 0, 0}, 100}, {63, {1, 0, 0, 0, 0}, 10},
                 {42, {0, 1, 1, 0, 0}, 1},   {27, {0, 1, 1, 1, 1}, 20},  {20, {0, 1, 1, 0, 1}, 100},
                 {71, {0, 1, 0, 0, 0}, 1},   {73, {0, 1, 1, 1, 1}, 100}};
    for (const Case& c : cases) {
        ASSERT_EQ(vyxdmobj_DmCmdGetDataByCmdType(&data, c.id), S_OK) << c.id;
        // Compares all five settings in one go, so their order in each case must follow the array
        // in DmCmdTypeData. Id 20, for example, expects 0, 1, 1, 0, 1 and a count of 100.
        EXPECT_EQ(std::memcmp(data.settings, c.settings, sizeof c.settings), 0) << c.id;
        EXPECT_EQ(data.lCount, c.count) << c.id;
    }
}

} // namespace

namespace {

// The folder id of a folder-content search lies where criteria searches keep
// their list handles: it travels whole, while handles in any other search
// record arrive cleared.
TEST(VyxSearchVariant, FolderIdOfAFolderContentSearchTravelsWhole)
{
    struct Case {
        LONG type;
        LONG subType;
        DWORD flags;
        bool folderKept;
    };
    // The first three rows differ only in their flags: 0 and 2 keep the folder id,
    // kVyxSearchCriteriaFlags does not. The last row also has flags of 0 yet loses the id, so the
    // flags alone do not decide; the search type and subtype count too.
    const Case cases[] = {
        {kVyxSearchByCriteria, kVyxSearchSubDocIds, 0, true},
        {kVyxSearchByCriteria, kVyxSearchSubDocIds, 2, true},
        {kVyxSearchByCriteria, kVyxSearchSubDocIds, kVyxSearchCriteriaFlags, false},
        {1, 0, 0, false},   // a configuration search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.subType << "/" << c.flags);
        auto search = std::make_unique<VyxSearch>();
        ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(search.get()), vyxLibTypeVelcorDoc, vyxDmObjTypeVyxSearch, nullptr),
                  S_OK);
        search->lSearchType = c.type;
        search->lSubType = c.subType;
        search->dwCriteriaFlags = c.flags;
        FolderId folder{};
        folder.dwFlags = kFolderIdRepository;
        std::memcpy(folder.reserved1, "\x01\x02\x03\x04", 4);
        std::strcpy(folder.achLocalId, "F00012345");
        folder.lLibType = vyxLibTypeVelcorDoc;
        // The folder bytes are planted in every case. Where the record is not a folder search,
        // they stand in for stray list handles, and the reader must deliver those cleared.
        std::memcpy(reinterpret_cast<BYTE*>(search.get()) + kVyxSearchFolderId, &folder, sizeof folder);

        plat::Variant v;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&v, asDmObj(search.get())), S_OK);
        auto back = std::make_unique<VyxSearch>();
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(asDmObj(back.get()), &v), S_OK);
        const auto* got = reinterpret_cast<const FolderId*>(reinterpret_cast<const BYTE*>(back.get()) + kVyxSearchFolderId);
        if (c.folderKept) {
            EXPECT_EQ(std::memcmp(got, &folder, sizeof folder), 0);
        } else {
            EXPECT_EQ(back->criteria.dwNumInList, 0u);
            EXPECT_TRUE(back->criteria.pArray.empty());
            EXPECT_TRUE(back->contents.pArray.empty());
        }
        // Empties the record's contents only; the memory of the record belongs to the unique_ptr.
        vyxdmobj_ObjectFree(asDmObj(back.get()));
    }
}

}  // namespace
