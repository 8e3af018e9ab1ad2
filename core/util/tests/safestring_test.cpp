/*
 * Pins down how the bounded string calls copy, append, format, compare and duplicate, working on
 * small local buffers. Cases run from tables or as short sequences in which a later call builds on
 * the text left by an earlier one. The result code and the bytes left behind are both checked,
 * because a cut copy reports an error and still stores a terminated prefix.
 */
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SafeString, CopyCutsAndReports)
{
    // The terminator counts towards size: with size 4 the text "abcdef" is stored as "abc" plus
    // the null. A limit n shorter than the text is no truncation, so n = 3 in 10 bytes returns
    // S_OK.
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t n;   // 0: the plain copy
        HRESULT result;
        const char* stored;
    } cases[] = {
        {"fits exactly", 7, 0, S_OK, "abcdef"},
        {"cut to size - 1", 4, 0, plat::STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},
        {"size one", 1, 0, plat::STRSAFE_E_INSUFFICIENT_BUFFER, ""},
        {"n shorter than the text", 10, 3, S_OK, "abc"},
        {"n longer than the room", 3, 5, plat::STRSAFE_E_INSUFFICIENT_BUFFER, "ab"},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        HRESULT hr = c.n ? vyxutil_utlSafeStrncpy(buffer, c.size, "abcdef", c.n)
                         : vyxutil_utlSafeStrcpy(buffer, c.size, "abcdef");
        EXPECT_EQ(hr, c.result) << c.what;
        EXPECT_STREQ(buffer, c.stored) << c.what;
        // The buffer was filled with 'x', so the byte just behind the given size must still hold
        // it. Sizes have to stay below 16 for this read to be in range.
        EXPECT_EQ(buffer[c.size], 'x') << c.what << ": wrote past the size";
    }
}

TEST(SafeString, RefusedSizesWriteNothing)
{
    char buffer[8] = "keep";
    EXPECT_EQ(vyxutil_utlSafeStrcpy(buffer, 0, "x"), E_INVALIDARG);
    // 2147483648 is one more than the largest signed 32-bit number. The real buffer has 8 bytes,
    // so the call must refuse before it writes.
    EXPECT_EQ(vyxutil_utlSafeStrcpy(buffer, 2147483648u, "x"), E_INVALIDARG);
    EXPECT_EQ(vyxutil_utlSafeStrncpy(buffer, 8, "x", 2147483648u), E_INVALIDARG);
    EXPECT_EQ(vyxutil_utlSafeStrcat(buffer, 0, "x"), E_INVALIDARG);
    EXPECT_EQ(vyxutil_utlSafeSNPrintf(buffer, 0, "%d", 1), E_INVALIDARG);
    EXPECT_STREQ(buffer, "keep");
}

TEST(SafeString, AppendMeasuresWithinTheSize)
{
    char buffer[12] = "abc";
    EXPECT_EQ(vyxutil_utlSafeStrcat(buffer, sizeof buffer, "def"), S_OK);
    EXPECT_STREQ(buffer, "abcdef");
    // Size 8 leaves room for seven characters: six are there already, so only the 'g' of "ghij" is
    // added.
    EXPECT_EQ(vyxutil_utlSafeStrcat(buffer, 8, "ghij"), plat::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, "abcdefg");

    // No null lies within the first 8 bytes, so the append finds no end to start from and must
    // refuse.
    char unterminated[9];
    std::memcpy(unterminated, "12345678X", 9);
    EXPECT_EQ(vyxutil_utlSafeStrcat(unterminated, 8, "z"), E_INVALIDARG);
    EXPECT_EQ(std::string(unterminated, 9), "12345678X") << "nothing changes";
}

TEST(SafeString, FormatReportsTruncation)
{
    char buffer[8];
    EXPECT_EQ(vyxutil_utlSafeSNPrintf(buffer, 6, "%s-%d", "ab", 12), S_OK) << "exactly size - 1";
    EXPECT_STREQ(buffer, "ab-12");
    EXPECT_EQ(vyxutil_utlSafeSNPrintf(buffer, 5, "%s-%d", "ab", 12), plat::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, "ab-1");
}

TEST(SafeString, CaseInsensitiveCompareAndDuplicate)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {nullptr, "", 0}, {"abc", "ABC", 0}, {"abc", "ABD", -1}, {"b", "A", 1},
        {"a_", "aB", 1},   // letters compare upper-cased: '_' (0x5F) sorts after 'B'
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9", 0}, {"z", "\xC3\xA9", -1},
    };
    for (const auto& c : cases) {
        const int r = vyxutil_utlStricmp(c.a, c.b);
        // Only the sign is compared, since the size of a non-zero result is not fixed. A null text
        // counts as equal to an empty one.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "(null)") << " vs " << c.b;
    }
    EXPECT_EQ(vyxutil_utlStrnicmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(vyxutil_utlStrnicmp("abcX", "ABCy", 4), 0);

    char* copy = nullptr;
    ASSERT_EQ(vyxutil_utlStrdup(&copy, "text"), S_OK);
    EXPECT_STREQ(copy, "text");
    // The free call takes the address of a void pointer, so copy itself keeps its old value. The
    // failing duplicate below must therefore set it to null.
    void* block = copy;
    vyxutil_utlMemFree(&block);
    EXPECT_EQ(vyxutil_utlStrdup(&copy, nullptr), E_FAIL);
    EXPECT_EQ(copy, nullptr);
}

} // namespace
