// library/cadf/tests/extfile_test.cpp — repeats of a file in a tree of
// external file entries.

#include "library/cadf/extfile.h"

#include "core/objects/lists/typedlists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<ExternalFileEntry> entry(const char* fullPath, const char* name = "")
{
    auto e = std::make_unique<ExternalFileEntry>();
    std::memset(static_cast<void*>(e.get()), 0, sizeof *e);
    std::strcpy(e->fullPath, fullPath);
    std::strcpy(e->fileName, name);
    return e;
}

ExternalFileEntry* child(ExternalFileEntry* parent, std::size_t i)
{
    return &static_cast<ExternalFileEntry*>(parent->children.pArray.get())[i];
}

} // namespace

TEST(ExternalFiles, RepeatsPointAtTheFirstOccurrence) {
    auto root = entry("C:\\plans\\root.dgn");   // no name yet
    ASSERT_EQ(vyxdmobj_ExternalFileListCreate(&root->children, 0), S_OK);
    ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&root->children, entry("C:\\plans\\a.dgn", "a.dgn").get()), S_OK);
    ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&root->children, entry("C:\\plans\\b.dgn", "b.dgn").get()), S_OK);
    ExternalFileEntry* b = child(root.get(), 1);
    ASSERT_EQ(vyxdmobj_ExternalFileListCreate(&b->children, 0), S_OK);

    // a.dgn again, referenced by b.dgn: a repeat of the first a.dgn.
    auto again = entry("");
    vyxcadf_extFileCheckDuplicate(again.get(), "D:/other/A.DGN", root.get());
    EXPECT_EQ(again->firstOccurrence, 0);
    EXPECT_EQ(again->repeat, 1);
    EXPECT_EQ(again->firstEntry.get(), child(root.get(), 0));
    EXPECT_STREQ(root->fileName, "root.dgn");
    std::strcpy(again->fileName, "A.DGN");
    ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&b->children, again.get()), S_OK);

    // A third a.dgn found through the repeat still points at the first.
    auto third = entry("");
    ExternalFileEntry* repeatInTree = child(b, 0);
    vyxcadf_extFileCheckDuplicate(third.get(), "a.dgn", repeatInTree);
    EXPECT_EQ(third->firstEntry.get(), child(root.get(), 0));

    // A new name stays a first occurrence.
    auto fresh = entry("");
    vyxcadf_extFileCheckDuplicate(fresh.get(), "C:\\plans\\c.dgn", root.get());
    EXPECT_EQ(fresh->firstOccurrence, 1);
    EXPECT_EQ(fresh->repeat, 0);
    EXPECT_FALSE(fresh->firstEntry);

    // The links end before the tree is freed.
    vyxcadf_extFileReleaseLinks(root.get());
    EXPECT_FALSE(repeatInTree->firstEntry);
    EXPECT_FALSE(again->firstEntry);   // the copy named the same link
    third->firstEntry.release();
    EXPECT_EQ(vyxdmobj_ExternalFileListFree(&root->children), S_OK);
}

TEST(ExternalFiles, ChildCountsBeyondTheArrayAreNotFollowed) {
    auto root = entry("r.dgn", "r.dgn");
    ASSERT_EQ(vyxdmobj_ExternalFileListCreate(&root->children, 0), S_OK);
    ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&root->children, entry("a.dgn", "a.dgn").get()), S_OK);
    const DWORD real = root->children.dwNumInList;
    root->children.dwNumInList = 1000;
    auto e = entry("");
    vyxcadf_extFileCheckDuplicate(e.get(), "zzz.dgn", root.get());
    EXPECT_EQ(e->firstOccurrence, 1);
    root->children.dwNumInList = real;
    EXPECT_EQ(vyxdmobj_ExternalFileListFree(&root->children), S_OK);
}
