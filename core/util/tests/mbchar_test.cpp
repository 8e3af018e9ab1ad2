/*
 * Checks the calls that read UTF-8 text as logical characters, where a whole sequence of one to
 * four bytes is one character and a byte of a broken sequence counts by itself. Lookup by index,
 * replacement and conversion to a number all rest on that division. The search for multibyte
 * characters takes a length in bytes instead.
 */
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// a, e-acute (2 bytes), euro sign (3), a face (4), b.
const char kMixed[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b";

TEST(LogicalChar, StepsOverWholeUtf8Sequences)
{
    // Each offset adds the sizes before it: 1, then 1+2=3, 3+3=6, 6+4=10 and 10+1=11. Index 5, the
    // terminator, is still valid; index 6 fails.
    const std::size_t offsets[] = {0, 1, 3, 6, 10, 11};   // the last is the terminator
    for (int index = 0; index < 6; ++index) {
        const char* at = nullptr;
        ASSERT_EQ(vyxutil_utlLogicalCharPointerByIndex(kMixed, index, &at), S_OK) << index;
        EXPECT_EQ(at - kMixed, static_cast<std::ptrdiff_t>(offsets[index])) << index;
        char c = '?';
        ASSERT_EQ(vyxutil_utlLogicalCharByIndex(kMixed, index, &c), S_OK) << index;
        // One char cannot hold a longer sequence, so index 1 yields just the lead byte 0xC3.
        EXPECT_EQ(c, kMixed[offsets[index]]) << index;
    }
    // Text that may be written gives back a pointer that may be written too; index 2 skips x and
    // two bytes of e-acute, to offset 3.
    char writable[] = "x\xC3\xA9y";
    char* at = nullptr;
    ASSERT_EQ(vyxutil_utlLogicalCharPointerByIndex(writable, 2, &at), S_OK);
    EXPECT_EQ(at, writable + 3);

    const char* unused = nullptr;
    char c = 0;
    EXPECT_EQ(vyxutil_utlLogicalCharPointerByIndex(kMixed, 6, &unused), E_FAIL);
    EXPECT_EQ(vyxutil_utlLogicalCharPointerByIndex(kMixed, -1, &unused), E_FAIL);
    EXPECT_EQ(vyxutil_utlLogicalCharByIndex(nullptr, 0, &c), E_FAIL);
    EXPECT_EQ(vyxutil_utlLogicalCharByIndex(kMixed, 0, nullptr), E_FAIL);
}

TEST(LogicalChar, BrokenSequencesNeverStepPastTheTerminator)
{
    // A lead byte whose trail bytes are missing or wrong counts as one character.
    struct Case {
        // In the third row E2 wants two trail bytes but finds one and then a letter, so E2, 82 and
        // a count separately, making 3. The literal is split there because a is a hex digit and
        // would join the escape.
        const char* text;
        int length;   // in logical characters
    } cases[] = {
        {"a\xC3", 2},
        {"\xE2\x82", 2},
        {"\xE2\x82" "a", 3},
        {"\x80\x80", 2},
        {"\xF0\x9F\x98", 3},
    };
    for (const auto& c : cases) {
        const char* at = nullptr;
        ASSERT_EQ(vyxutil_utlLogicalCharPointerByIndex(c.text, c.length, &at), S_OK) << c.length;
        EXPECT_EQ(*at, '\0');
        EXPECT_EQ(at, c.text + std::strlen(c.text));
        EXPECT_EQ(vyxutil_utlLogicalCharPointerByIndex(c.text, c.length + 1, &at), E_FAIL);
    }
}

TEST(LogicalChar, ReplacesOneCharacterByAWholeOne)
{
    struct Case {
        const char* what;
        int index;
        const char* replacement;
        // Counts the terminator. The text takes 5 bytes with it, so a three-byte character in
        // place of a needs 7 and is refused at 6, while a two-byte one needs exactly 6.
        std::size_t size;
        const char* result;
    } cases[] = {
        {"multibyte by single", 1, "x", 16, "axb"},
        {"single by multibyte, rest ignored", 0, "\xE2\x82\xAC" "uro", 16, "\xE2\x82\xAC\xC3\xA9" "b"},
        {"at the length appends", 3, "!", 16, "a\xC3\xA9" "b!"},
        {"past the end", 4, "!", 16, "a\xC3\xA9" "b"},
        {"negative index", -1, "!", 16, "a\xC3\xA9" "b"},
        {"empty replacement", 0, "", 16, "a\xC3\xA9" "b"},
        {"does not fit", 0, "\xE2\x82\xAC", 6, "a\xC3\xA9" "b"},
        {"fits exactly", 0, "\xC3\xA9", 6, "\xC3\xA9\xC3\xA9" "b"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, "a\xC3\xA9" "b");
        vyxutil_utlLogicalCharReplaceByIndex(buffer, c.size, c.index, c.replacement);
        EXPECT_STREQ(buffer, c.result) << c.what;
        // The first byte past the stated size must keep its filler, which shows a write beyond the
        // limit even though the real buffer is larger.
        EXPECT_EQ(buffer[c.size], '#') << c.what;
    }
}

TEST(LogicalChar, NumbersKeepEqualityAndCodePointOrder)
{
    EXPECT_EQ(vyxutil_utlLogicalCharToUINT("A"), 65u);
    EXPECT_EQ(vyxutil_utlLogicalCharToUINT(""), 0u);
    EXPECT_EQ(vyxutil_utlLogicalCharToUINT("\x80"), 0xFFFFFF80u) << "a lone high byte is sign-extended";
    EXPECT_EQ(vyxutil_utlLogicalCharToUINT(nullptr), 0xFFFFFFFFu);

    // In code-point order: A, U+00E9, U+00FF, U+0100, U+20AC, U+FFFD, U+1F600.
    const char* ordered[] = {"A", "\xC3\xA9", "\xC3\xBF", "\xC4\x80", "\xE2\x82\xAC", "\xEF\xBF\xBD",
                             "\xF0\x9F\x98\x80"};
    // Comparing neighbours is enough, since a rising chain puts the whole row in order.
    for (std::size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(vyxutil_utlLogicalCharToUINT(ordered[i - 1]), vyxutil_utlLogicalCharToUINT(ordered[i])) << i;
    // Text after the first character has no part in the number.
    EXPECT_EQ(vyxutil_utlLogicalCharToUINT("\xC3\xA9x"), vyxutil_utlLogicalCharToUINT("\xC3\xA9y"));
}

TEST(LogicalChar, FindsMultibyteCharactersBeforeTheLastByte)
{
    struct Case {
        const char* text;
        std::size_t length;
        BOOL result;
    } cases[] = {
        {"abc", 3, 0},
        {"a\xC3\xA9", 3, 1},
        {"ab\xC3\xA9", 3, 0},   // the lead byte is the last byte looked at
        {"ab\xC3\xA9", 4, 1},
        {"\xC3\xA9", 1, 0},
        {"", 5, 0},
        {"ab", 40, 0},          // a length past the terminator reads no further
    };
    // The length goes into the message because two rows share the same text and differ by one byte
    // of length.
    for (const auto& c : cases)
        EXPECT_EQ(vyxutil_utlDoesStringContainDBCSChars(c.text, c.length), c.result) << c.text << " " << c.length;
    EXPECT_EQ(vyxutil_utlDoesStringContainDBCSChars(nullptr, 4), 0);
}

} // namespace
