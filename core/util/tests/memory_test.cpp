/*
 * Checks memory blocks that know their own size, and the counted lists kept in such blocks. A list
 * head holds the number of entries in use and the block, but not the entry size, so the same size
 * has to be passed to each call on a list. Because vyxutil_utlMemSize also works on a list's
 * array, the tests can tell the room held from the entries used. Spare room is expected to be
 * zero, and a count is believed only as far as the block reaches.
 */
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Offsets are in bytes and the end is excluded, so an empty range counts as zero; a list that
// exactly fills its block relies on that.
bool allZero(const void* p, std::size_t from, std::size_t to)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b + from, b + to, [](unsigned char c) { return c == 0; });
}

TEST(MemoryBlock, GrowsInStepsOnlyWhenTheCountNoLongerFits)
{
    void* block = nullptr;
    // Asks for 7 elements in steps of 10 at 4 bytes each; 7 is rounded up to 10, which makes 40
    // bytes.
    ASSERT_EQ(vyxutil_utlMemAlloc(&block, 7, 10, 4), S_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(vyxutil_utlMemSize(block), 40u);
    EXPECT_TRUE(allZero(block, 0, 40));

    // Marks the last byte of the spare room, beyond the 7 elements asked for. A growth that copied
    // just those 28 bytes would lose it.
    static_cast<unsigned char*>(block)[39] = 0xAB;
    void* same = block;
    ASSERT_EQ(vyxutil_utlMemAlloc(&block, 10, 10, 4), S_OK);
    EXPECT_EQ(block, same) << "10 elements fit the 40-byte block";
    EXPECT_EQ(vyxutil_utlMemSize(block), 40u);

    // The eleventh element needs a second step: 20 elements of 4 bytes, 80 in all.
    ASSERT_EQ(vyxutil_utlMemAlloc(&block, 11, 10, 4), S_OK);
    EXPECT_EQ(vyxutil_utlMemSize(block), 80u);
    EXPECT_EQ(static_cast<unsigned char*>(block)[39], 0xAB) << "old bytes kept";
    EXPECT_TRUE(allZero(block, 40, 80)) << "new bytes zeroed";

    ASSERT_EQ(vyxutil_utlMemFree(&block), S_OK);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(vyxutil_utlMemFree(&block), S_OK) << "a null variable is success";
    // A null address of a variable is an error, unlike a variable that holds null.
    EXPECT_EQ(vyxutil_utlMemFree(static_cast<void**>(nullptr)), E_FAIL);
}

TEST(MemoryBlock, StepZeroIsOneAndOversizedRequestsFailCleanly)
{
    void* block = nullptr;
    // With a step of one nothing is rounded up: 3 elements of 5 bytes take 15.
    ASSERT_EQ(vyxutil_utlMemAlloc(&block, 3, 0, 5), S_OK);
    EXPECT_EQ(vyxutil_utlMemSize(block), 15u);

    void* kept = block;
    // The count rounded up to a step of 10 would be 4294967300, already more than 32 bits hold,
    // before it is multiplied by the element size.
    EXPECT_EQ(vyxutil_utlMemAlloc(&block, 0xFFFFFFFFu, 10, 0xFFFFFFFFu), E_FAIL);
    EXPECT_EQ(block, kept) << "a failed growth leaves the variable";
    vyxutil_utlMemFree(&block);

    // The product is exactly 2 to the 32nd, which wraps to 0 in 32 bits and would then pass for a
    // tiny request.
    EXPECT_EQ(vyxutil_utlMemAlloc(&block, 0x10000, 1, 0x10000), E_FAIL);
    EXPECT_EQ(block, nullptr);
}

// The padding makes an entry wider than its value, so an offset worked out from the value's size
// alone would land on a zero.
struct Element {
    int value;
    int pad[3];
};

Element element(int v) { return Element{v, {0, 0, 0}}; }

// Does no range check, so the index must lie within the block.
int valueAt(const utlVyxList& list, DWORD i) { return vyxutil_utlVyxListItems<Element>(list)[i].value; }

TEST(CountedList, CreateAddAndGrowInStepsOfTen)
{
    utlVyxList list{};
    // Creating a list for 0 entries succeeds without a block; the first add makes one with room
    // for ten.
    ASSERT_EQ(vyxutil_utlVyxListCreate(&list, 0, sizeof(Element)), S_OK);
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_TRUE(list.pArray.empty());

    Element e = element(1);
    ASSERT_EQ(vyxutil_utlVyxListAdd(&list, &e, sizeof e), S_OK);
    EXPECT_EQ(list.dwNumInList, 1u);
    EXPECT_EQ(vyxutil_utlMemSize(list.pArray.get()), 10 * sizeof(Element));

    // Values 2 to 10 fill the first block and 11 forces the growth to twenty.
    for (int v = 2; v <= 11; ++v) {
        e = element(v);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&list, &e, sizeof e), S_OK);
    }
    EXPECT_EQ(list.dwNumInList, 11u);
    EXPECT_EQ(vyxutil_utlMemSize(list.pArray.get()), 20 * sizeof(Element));
    for (DWORD i = 0; i < 11; ++i)
        EXPECT_EQ(valueAt(list, i), static_cast<int>(i + 1));
    EXPECT_TRUE(allZero(list.pArray.get(), 11 * sizeof(Element), 20 * sizeof(Element)));

    // An element of the list itself can be added although growth moves the block.
    for (int round = 0; round < 20; ++round)
        ASSERT_EQ(vyxutil_utlVyxListAdd(&list, vyxutil_utlVyxListItem(&list, 0, sizeof(Element)), sizeof(Element)),
                  S_OK);
    // Eleven entries and twenty more make 31, so index 30 is the last one added. The adds that
    // reach 21 and 31 outgrow the block while their source lies inside it.
    EXPECT_EQ(valueAt(list, 30), 1);

    vyxutil_utlVyxListFree(&list, nullptr, sizeof(Element));
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_TRUE(list.pArray.empty());
}

// Elements the size of an object list's entries: the block holds the next
// power of two of the count, so a list of one is one entry, and every growth
// keeps the entries and shows the new room zero.
TEST(CountedList, LargeElementsGrowByDoublingAndKeepTheirBytes)
{
    constexpr DWORD kEntry = 95000;
    std::vector<unsigned char> entry(kEntry);
    utlVyxList list{};
    const struct {
        DWORD count;
        // Room in entries, not bytes: a count of 5 no longer fits 4 and gives 8, and 9 gives 16.
        DWORD held;
    } steps[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {9, 16}, {17, 32}};
    DWORD added = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        while (added < step.count) {
            ++added;
            // Fills the whole entry with its number, counted from one, so a byte lost or moved
            // during growth shows up in the check that entry i holds i + 1.
            std::fill(entry.begin(), entry.end(), static_cast<unsigned char>(added));
            ASSERT_EQ(vyxutil_utlVyxListAdd(&list, entry.data(), kEntry), S_OK);
        }
        ASSERT_EQ(list.dwNumInList, step.count);
        ASSERT_EQ(vyxutil_utlMemSize(list.pArray.get()), std::size_t{step.held} * kEntry);
        const auto* bytes = static_cast<const unsigned char*>(list.pArray.get());
        for (DWORD i = 0; i < step.count; ++i) {
            const unsigned char* e = bytes + std::size_t{i} * kEntry;
            ASSERT_TRUE(std::all_of(e, e + kEntry, [&](unsigned char c) { return c == i + 1; })) << "entry " << i;
        }
        EXPECT_TRUE(allZero(bytes, std::size_t{step.count} * kEntry, std::size_t{step.held} * kEntry));
    }
    // A list made at its size holds exactly that, and one grown by many at once the next power of two.
    utlVyxList made{};
    // Room for 3 stays 3 and is not rounded up to 4; the power of two applies when a list grows.
    ASSERT_EQ(vyxutil_utlVyxListCreate(&made, 3, kEntry), S_OK);
    EXPECT_EQ(vyxutil_utlMemSize(made.pArray.get()), 3u * kEntry);
    // 3 entries and 17 more make 20, which needs room for 32.
    ASSERT_EQ(vyxutil_utlVyxListAppend(&made, &list, kEntry), S_OK);
    EXPECT_EQ(made.dwNumInList, 20u);
    EXPECT_EQ(vyxutil_utlMemSize(made.pArray.get()), 32u * kEntry);
    // Entries 0 to 2 came with the creation, so the first appended one, filled with 1, starts at
    // entry 3.
    EXPECT_EQ(static_cast<const unsigned char*>(made.pArray.get())[3u * kEntry], 1);
    vyxutil_utlVyxListFree(&made, nullptr, kEntry);
    vyxutil_utlVyxListFree(&list, nullptr, kEntry);
}

TEST(CountedList, DeleteMovesTheTailDownAndZeroesTheFreedSlot)
{
    struct Case {
        DWORD index;
        // The values expected afterwards, in order: deleting index 0 of 1, 2, 3 leaves 2, 3.
        std::vector<int> left;
    } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
    for (const auto& c : cases) {
        utlVyxList list{};
        for (int v : {1, 2, 3}) {
            Element e = element(v);
            ASSERT_EQ(vyxutil_utlVyxListAdd(&list, &e, sizeof e), S_OK);
        }
        ASSERT_EQ(vyxutil_utlVyxListDeleteItem(&list, c.index, sizeof(Element)), S_OK) << c.index;
        ASSERT_EQ(list.dwNumInList, 2u);
        EXPECT_EQ(valueAt(list, 0), c.left[0]) << c.index;
        EXPECT_EQ(valueAt(list, 1), c.left[1]) << c.index;
        EXPECT_TRUE(allZero(list.pArray.get(), 2 * sizeof(Element), 3 * sizeof(Element))) << c.index;
        // Index 2 was valid before the deletion and now equals the count, although its slot is
        // still inside the block.
        EXPECT_EQ(vyxutil_utlVyxListDeleteItem(&list, 2, sizeof(Element)), E_FAIL) << "index past the count";
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(Element));
    }
    utlVyxList empty{};
    EXPECT_EQ(vyxutil_utlVyxListDeleteItem(&empty, 0, sizeof(Element)), E_FAIL);
    EXPECT_EQ(vyxutil_utlVyxListDeleteItem(nullptr, 0, sizeof(Element)), E_FAIL);
}

TEST(CountedList, AppendCopyAndSizeWithAndWithoutRoutines)
{
    utlVyxList a{}, b{};
    for (int v : {1, 2}) {
        Element e = element(v);
        vyxutil_utlVyxListAdd(&a, &e, sizeof e);
    }
    ASSERT_EQ(vyxutil_utlVyxListAppend(&b, &a, sizeof(Element)), S_OK);
    // Source and destination are the same list, so the entries being read may move as it grows.
    // The values 1, 2 must become 1, 2, 1, 2 and the copying must stop there.
    ASSERT_EQ(vyxutil_utlVyxListAppend(&b, &b, sizeof(Element)), S_OK) << "appending a list to itself";
    ASSERT_EQ(b.dwNumInList, 4u);
    EXPECT_EQ(valueAt(b, 2), 1);
    EXPECT_EQ(valueAt(b, 3), 2);

    utlVyxList empty{};
    EXPECT_EQ(vyxutil_utlVyxListAppend(&b, &empty, sizeof(Element)), S_OK);
    EXPECT_EQ(b.dwNumInList, 4u);
    EXPECT_EQ(vyxutil_utlVyxListAppend(nullptr, &a, sizeof(Element)), E_FAIL);

    // Copy with a routine visits every element in order.
    utlVyxList c{};
    auto doubled = [](void* d, const void* s) -> HRESULT {
        static_cast<Element*>(d)->value = 2 * static_cast<const Element*>(s)->value;
        return S_OK;
    };
    ASSERT_EQ(vyxutil_utlVyxListCopy(&c, &b, doubled, sizeof(Element)), S_OK);
    ASSERT_EQ(c.dwNumInList, 4u);
    EXPECT_EQ(valueAt(c, 3), 4);

    // Copying an empty source zeroes the destination head.
    utlVyxList d{};
    // A leftover count with no block behind it must be overwritten, not taken for entries.
    d.dwNumInList = 99;
    ASSERT_EQ(vyxutil_utlVyxListCopy(&d, &empty, nullptr, sizeof(Element)), S_OK);
    EXPECT_EQ(d.dwNumInList, 0u);
    EXPECT_TRUE(d.pArray.empty());

    EXPECT_EQ(vyxutil_utlVyxListGetArrayBufferSize(&b, sizeof(Element), nullptr), 4 * sizeof(Element));
    auto valueSize = [](const void* e) -> DWORD { return static_cast<DWORD>(static_cast<const Element*>(e)->value); };
    // With a routine the size is the sum of its answers, here 6, and the entry size is not added.
    EXPECT_EQ(vyxutil_utlVyxListGetArrayBufferSize(&b, sizeof(Element), valueSize), 1u + 2 + 1 + 2);
    EXPECT_EQ(vyxutil_utlVyxListGetArrayBufferSize(&empty, sizeof(Element), nullptr), 0u);

    // Process stops at the first routine that answers 0.
    int visited = 0;
    // The routine counts the entry before it answers, so the 2 that stops the walk is included:
    // entries 1 and 2 make two visits.
    vyxutil_utlVyxListProcess(
        &b,
        [](void* e, void* p) -> BOOL {
            ++*static_cast<int*>(p);
            return static_cast<Element*>(e)->value != 2;
        },
        sizeof(Element), &visited);
    EXPECT_EQ(visited, 2);

    // Static, so that the lambda can reach it without a capture and still serve as a plain
    // function pointer. It is set to 0 separately because a static keeps its value if the test is
    // run again.
    static int freed = 0;
    freed = 0;
    vyxutil_utlVyxListFree(&c, [](void*) { ++freed; }, sizeof(Element));
    EXPECT_EQ(freed, 4);
    for (auto* l : {&a, &b})
        vyxutil_utlVyxListFree(l, nullptr, sizeof(Element));
}

TEST(CountedList, ACountLargerThanTheBlockIsNeverReadPast)
{
    utlVyxList list{};
    ASSERT_EQ(vyxutil_utlVyxListCreate(&list, 2, sizeof(Element)), S_OK);
    list.dwNumInList = 1000;   // as a damaged or foreign head might say

    utlVyxList copy{}, appended{};
    // Copy and append refuse such a list outright and do not take the two entries that exist.
    EXPECT_EQ(vyxutil_utlVyxListCopy(&copy, &list, nullptr, sizeof(Element)), E_FAIL);
    EXPECT_EQ(vyxutil_utlVyxListAppend(&appended, &list, sizeof(Element)), E_FAIL);
    EXPECT_EQ(appended.dwNumInList, 0u);
    EXPECT_EQ(vyxutil_utlVyxListHeldCount(&list, sizeof(Element)), 2u);
    // Index 2 is below the claimed 1000 but past the two entries held, so the block decides.
    EXPECT_EQ(vyxutil_utlVyxListItem(&list, 2, sizeof(Element)), nullptr);
    EXPECT_EQ(vyxutil_utlVyxListDeleteItem(&list, 5, sizeof(Element)), E_FAIL);
    static int visits = 0;
    visits = 0;
    vyxutil_utlVyxListFree(&list, [](void*) { ++visits; }, sizeof(Element));
    // Freeing still succeeds on a damaged head and hands the routine just the two real entries.
    EXPECT_EQ(visits, 2);
}

} // namespace
