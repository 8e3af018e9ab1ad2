// imaging/jpeg/tests/tables_test.cpp — Huffman code tables and buffer blocks.

#include "imaging/jpeg/jpegcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

using namespace vexajpg;

namespace {

HUFF_TBL tableOf(std::initializer_list<int> counts, std::initializer_list<int> symbols)
{
    HUFF_TBL t{};
    int length = 1;
    for (int c : counts)
        t.counts[length++] = static_cast<std::uint16_t>(c);
    int i = 0;
    for (int s : symbols)
        t.symbols[i++] = static_cast<std::uint8_t>(s);
    t.codeCount = static_cast<std::uint16_t>(i);
    return t;
}

// The luminance DC table of the standard's examples.
HUFF_TBL luminanceDc()
{
    return tableOf({0, 1, 5, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
}

} // namespace

TEST(HuffmanTables, TheStandardLuminanceDcTableBuildsItsQuickEntries)
{
    HUFF_TBL t = luminanceDc();
    ASSERT_EQ(setupHuffmanTable(t, false), 0);
    // Category 0 has the two-bit code 00: one look-up, nothing more to read.
    for (int prefix = 0; prefix < 0x40; ++prefix) {
        EXPECT_EQ(t.quick[prefix].flagsAndLength, 2) << prefix;
        EXPECT_EQ(t.quick[prefix].value, 0) << prefix;
    }
    // Category 2 (code 011) with its two extra bits 01 decodes to -2.
    EXPECT_EQ(t.quick[0b01101000].flagsAndLength, 5);
    EXPECT_EQ(t.quick[0b01101000].value, -2);
    // Category 11 (code 111111110, nine bits) needs the long path.
    EXPECT_EQ(t.quick[0xFF].flagsAndLength & 0xC0, kQuickLongCode);
    EXPECT_EQ(t.ept[11].length, 9);
    EXPECT_EQ(t.ept[11].code, 0x1FE);
    std::free(t.ept);
}

TEST(HuffmanTables, RefusesTablesThatCannotBeDecoded)
{
    struct Case {
        const char* what;
        HUFF_TBL table;
        bool ac;
        std::uint16_t code;
    } cases[] = {
        {"no code of 8 bits or fewer", tableOf({0, 0, 0, 0, 0, 0, 0, 0, 2}, {0, 1}), false, 0xCC2},
        {"codes left unused beyond the reserved one", tableOf({0, 1}, {0}), false, 0xCC6},
        {"a symbol beyond the DC categories", tableOf({0, 2}, {0, 17}), false, 0xCC3},
        {"a symbol coded twice", tableOf({0, 2, 1}, {1, 1, 2}), false, 0xCC4},
        {"more codes than a length holds", tableOf({0, 4}, {0, 1, 2, 3}), false, 0xCC5},
    };
    for (Case& c : cases) {
        EXPECT_EQ(setupHuffmanTable(c.table, c.ac), c.code) << c.what;
        std::free(c.table.ept);
    }
}

TEST(HuffmanTables, AnAcTableMarksEndOfBlockAndRunsOfSixteen)
{
    // Codes: 0x00 (EOB) "0", 0xF0 (ZRL) "10", 0x01 "110", 0x11 "1110"; 1111 is reserved.
    HUFF_TBL t = tableOf({1, 1, 1, 1}, {0x00, 0xF0, 0x01, 0x11});
    ASSERT_EQ(setupHuffmanTable(t, true), 0);
    EXPECT_EQ(t.quick[0x00].symbol, kQuickEob);
    EXPECT_EQ(t.quick[0x80].symbol, kQuickZrl);
    EXPECT_EQ(t.quick[0b11010000].symbol, 0);     // run 0, size 1, extra bit 1: +1
    EXPECT_EQ(t.quick[0b11010000].value, 1);
    EXPECT_EQ(t.quick[0b11100000].symbol, 1);     // run 1, size 1, extra bit 0: -1
    EXPECT_EQ(t.quick[0b11100000].value, -1);
    EXPECT_EQ(t.quick[0xF0].flagsAndLength, kQuickReserved);
    std::free(t.ept);
}

TEST(CodecBlocks, AReturnedBlockIsTheNextOneTaken)
{
    Instance in;
    Buf_Desc* first = takeDataBlock(in);
    first->bufused = 1234;
    giveDataBlocks(in, first);
    Buf_Desc* again = takeDataBlock(in);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->bufused, 0u);
    EXPECT_EQ(again->buflen, 262120u);
    Instance& i = in;
    freeInstanceRecords(i);
}
