/*
 * Checks the routines that edit text in place or into a sized buffer: trimming, replacing,
 * substituting, quoting, expanding variables, and also sorting and identifiers. Most tests walk a
 * table, copy the case into a fresh buffer, call the routine and compare the text left there.
 * Where a size limits the output, the buffer carries guard bytes behind that size, so an overrun
 * shows even when the visible text is right. Texts with two-byte UTF-8 letters check that a
 * character is matched, kept or cut as a whole.
 */
#include "core/util/vyxutil.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A buffer of size bytes holding text, followed by guard bytes that no
// routine may touch.
struct GuardedBuffer {
    // The size must be at least 1, since size - 1 would wrap at 0, and below 128 so that guard
    // bytes remain. A text too long for the size is cut and still terminated.
    GuardedBuffer(const char* text, std::size_t size) : size(size)
    {
        std::memset(bytes, '#', sizeof bytes);
        const std::size_t n = std::min(std::strlen(text), size - 1);
        std::memcpy(bytes, text, n);
        bytes[n] = '\0';
    }
    bool guardIntact() const
    {
        // Looks from the first byte behind the usable size to the end of the array; one changed
        // byte is enough to fail.
        for (std::size_t i = size; i < sizeof bytes; ++i)
            if (bytes[i] != '#')
                return false;
        return true;
    }
    char bytes[128];
    std::size_t size;
};

TEST(TextTrim, RemovesWhiteSpaceAtTheEndsOrEverywhere)
{
    struct Case {
        const char* text;
        const char* trimmed;
        const char* allRemoved;
    } cases[] = {
        {"  a b \t\r\n", "a b", "ab"},
        {"\v\fx", "x", "x"},
        {"", "", ""},
        {"   ", "", ""},
        {" caf\xC3\xA9 ", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"no-space", "no-space", "no-space"},
    };
    // Both routines change the text in place, so each gets its own copy. Only the second one also
    // removes the blank inside "a b".
    for (const auto& c : cases) {
        char a[32], b[32];
        std::strcpy(a, c.text);
        std::strcpy(b, c.text);
        vyxutil_utlTrimSpace(a);
        vyxutil_utlTrimAllSpace(b);
        EXPECT_STREQ(a, c.trimmed) << '"' << c.text << '"';
        EXPECT_STREQ(b, c.allRemoved) << '"' << c.text << '"';
    }
    // A null text must be accepted and do nothing; reaching the end of the test is the check.
    vyxutil_utlTrimSpace(nullptr);
    vyxutil_utlTrimAllSpace(nullptr);
}

TEST(TextReplace, ReplacesLogicalCharactersWithinTheSize)
{
    // Only the first character of find and replacement counts, and a character may take several
    // bytes. In the growth case three letters would need 6 bytes plus the null; size 6 leaves room
    // for 5, so two whole characters are kept and one byte stays unused.
    struct Case {
        const char* what;
        const char* text;
        std::size_t size;
        const char* find;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"single bytes", "a.b.c", 16, ".", "/", "a/b/c"},
        {"only the first character counts", "a.b", 16, ".x", "/y", "a/b"},
        {"multibyte to single", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9", 32, "\xC3\xA9", "e", "cafe ete"},
        {"a shared lead byte is not a match", "\xC3\xA3\xC3\xA9", 16, "\xC3\xA9", "e", "\xC3\xA3" "e"},
        {"growth is cut at a whole character", "eee", 6, "e", "\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"empty replacement changes nothing", "a.b", 16, ".", "", "a.b"},
    };
    for (const auto& c : cases) {
        GuardedBuffer buffer(c.text, c.size);
        vyxutil_utlReplaceChar(buffer.bytes, c.size, c.find, c.replacement);
        EXPECT_STREQ(buffer.bytes, c.result) << c.what;
        EXPECT_TRUE(buffer.guardIntact()) << c.what;
    }
}

TEST(TextReplace, LineBreaksBecomeOneCharacterEach)
{
    // Two break characters in a row count as one break, whether "\r\n", "\n\n" or "\n\r", so
    // "\n\n\n" gives two replacements. The routine gets no size, and the old length is therefore
    // its limit: "a\nb" has 3 bytes, the two-byte sign fills the last two, and the 'b' is lost.
    struct Case {
        const char* text;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"a\r\nb", " ", "a b"},
        {"a\n\nb", " ", "a b"},
        {"a\r\n\r\nb", " ", "a  b"},
        {"a\n\n\nb", " ", "a  b"},
        {"a\rb\n", "|", "a|b|"},
        {"\n\r", "|", "|"},
        // A two-byte replacement for a one-byte break may not make the text longer.
        {"a\nb", "\xC2\xB6", "a\xC2\xB6"},
        {"a\nbc", "\xE2\x82\xAC", "a\xE2\x82\xAC"},
        {"no breaks", "|", "no breaks"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.text);
        vyxutil_utlReplaceLineReturnChar(buffer, c.replacement);
        EXPECT_STREQ(buffer, c.result) << testing::PrintToString(std::string(c.text));
    }
}

TEST(TextReplace, RemovesACharacterKeepingOneOfAPair)
{
    // A pair leaves one character and a single one disappears. "%%%" is a pair and a single, so
    // one '%' remains.
    struct Case {
        const char* source;
        std::size_t size;
        const char* result;
    } cases[] = {
        {"ab%%cd%e", 32, "ab%cde"},
        {"%%%", 32, "%"},
        {"%a%", 32, "a"},
        {"abcdef%", 4, "abc"},
        {"plain", 32, "plain"},
    };
    for (const auto& c : cases) {
        char source[32];
        std::strcpy(source, c.source);
        GuardedBuffer destination("", c.size);
        vyxutil_utlRemoveCharFromString(source, destination.bytes, c.size, '%');
        EXPECT_STREQ(destination.bytes, c.result) << c.source;
        EXPECT_STREQ(source, c.source) << "the source stays whole";
        EXPECT_TRUE(destination.guardIntact()) << c.source;
    }
    // Source and destination may be the same buffer. The result is never longer than the source,
    // so writing does not overtake reading.
    char inPlace[] = "1%%0%";
    vyxutil_utlRemoveCharFromString(inPlace, inPlace, sizeof inPlace, '%');
    EXPECT_STREQ(inPlace, "1%0");
}

TEST(TextSubstitute, CountsOccurrencesAndCutsToTheSize)
{
    // The count covers occurrences found, not replacements that fitted. With "abab" and size 5 the
    // first 'b' turns the text into "aXYZ", which fills the buffer, and the second 'b' is still
    // counted, giving 2.
    struct Case {
        const char* what;
        const char* text;
        const char* search;
        const char* replacement;
        std::size_t size;
        const char* result;
        int count;
    } cases[] = {
        {"ignores case", "xABCyabcz", "abc", "X", 64, "xXyXz", 2},
        {"no occurrence", "hello", "z", "X", 64, "hello", 0},
        {"empty search", "hello", "", "X", 64, "hello", 0},
        {"null search", "hello", nullptr, "X", 64, "hello", 0},
        {"null text", nullptr, "a", "X", 64, "", 0},
        {"null replacement deletes", "a-b-c", "-", nullptr, 64, "abc", 2},
        {"no overlap", "aaaa", "aa", "b", 64, "bb", 2},
        {"replacement cut", "axa", "x", "12345", 4, "a12", 1},
        {"space runs out before the second", "abab", "b", "XYZ", 5, "aXYZ", 2},
        {"tail cut", "xa123456", "a", "", 5, "x123", 1},
        {"cut at a whole character", "a\xC3\xA9", "a", "\xC3\xA9", 4, "\xC3\xA9", 1},
    };
    for (const auto& c : cases) {
        // The old content makes a missing write visible: a null text must leave an empty string
        // here, not "untouched".
        GuardedBuffer destination("untouched", c.size);
        EXPECT_EQ(vyxutil_utlSubstituteString(destination.bytes, c.size, c.text, c.search, c.replacement), c.count)
            << c.what;
        EXPECT_STREQ(destination.bytes, c.result) << c.what;
        EXPECT_TRUE(destination.guardIntact()) << c.what;
    }

    // The text is read from the buffer the result goes to, so the routine must not overwrite what
    // it still has to read. The search also ignores case here.
    char same[32] = "Path: %ROOT%/x";
    EXPECT_EQ(vyxutil_utlSubstituteString(same, sizeof same, same, "%root%", "/srv"), 1);
    EXPECT_STREQ(same, "Path: /srv/x");

    // With size 0 there is no room even for a terminator, so the buffer must stay as it is and the
    // count is 0.
    char keep[8] = "keep";
    EXPECT_EQ(vyxutil_utlSubstituteString(keep, 0, "abc", "a", "b"), 0);
    EXPECT_STREQ(keep, "keep");
    EXPECT_EQ(vyxutil_utlSubstituteString(nullptr, 8, "abc", "a", "b"), 0);
}

// A match needs one whole character in common. Comparing single bytes would wrongly find the lead
// byte 0xC3 in both texts of the third check.
TEST(TextContains, ComparesWholeCharacters)
{
    EXPECT_EQ(vyxutil_utlStringContainsChars("hello", "xyz"), 0);
    EXPECT_EQ(vyxutil_utlStringContainsChars("hello", "ol"), 1);
    EXPECT_EQ(vyxutil_utlStringContainsChars("\xC3\xA3", "\xC3\xA9"), 0) << "same lead byte only";
    EXPECT_EQ(vyxutil_utlStringContainsChars("caf\xC3\xA9", "\xC3\xA9"), 1);
    EXPECT_EQ(vyxutil_utlStringContainsChars("abc", ""), 0);
    EXPECT_EQ(vyxutil_utlStringContainsChars(nullptr, "a"), 0);
    EXPECT_EQ(vyxutil_utlStringContainsChars("a", nullptr), 0);
}

TEST(PathQuote, TrimsStripsQuotesAndQuotesBlanks)
{
    // White space at the ends goes first, then the quotes inside the path, and new quotes are
    // added only if a blank remains. A path quoted without need therefore loses its quotes.
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {" /home/My \"Docs\"/a.txt ", "\"/home/My Docs/a.txt\""},
        {"  /tmp/\"x\"/y\t", "/tmp/x/y"},
        {"\"/a b/c\"", "\"/a b/c\""},
        {"\"/a/c\"", "/a/c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(vyxutil_utlQuotePath(buffer, sizeof buffer), S_OK) << c.path;
        EXPECT_STREQ(buffer, c.result) << c.path;
    }

    char tight[] = "/a b";   // quoted needs 7 bytes, the buffer has 5
    EXPECT_EQ(vyxutil_utlQuotePath(tight, sizeof tight), E_FAIL);
    EXPECT_STREQ(tight, "/a b") << "a path that cannot be quoted stays as it was";
    EXPECT_EQ(vyxutil_utlQuotePath(nullptr, 8), E_FAIL);
}

TEST(EnvironmentExpansion, ReplacesSetVariablesOnly)
{
    ASSERT_EQ(setenv("QANTEST_CITY", "Paris", 1), 0);
    ASSERT_EQ(setenv("QANTEST_EMPTY", "", 1), 0);
    ASSERT_EQ(setenv("QANTEST_LONG", std::string(260, 'v').c_str(), 1), 0);
    // Makes sure the name is unset whatever environment the test was started in.
    unsetenv("NO_SUCH_VARIABLE");
    // A reference stays as written when its variable is unset or empty, or holds the 260-character
    // value. In "50% of %NO_SUCH_VARIABLE%" the first '%' starts no known name and must not
    // disturb the rest. The case with size 15 has exactly 14 characters and the null.
    struct Case {
        const char* text;
        std::size_t size;
        const char* result;
    } cases[] = {
        {"%QANTEST_CITY%/x", 64, "Paris/x"},
        {"a %QANTEST_CITY% b %QANTEST_CITY%", 64, "a Paris b Paris"},
        {"50% of %NO_SUCH_VARIABLE%", 64, "50% of %NO_SUCH_VARIABLE%"},
        {"%QANTEST_EMPTY%.", 64, "%QANTEST_EMPTY%."},
        {"%QANTEST_LONG%", 64, "%QANTEST_LONG%"},
        {"100%", 64, "100%"},
        {"%%", 64, "%%"},
        {"%QANTEST_CITY%", 15, "Paris"},
        {"1%QANTEST_CITY%23456789", 24, "1Paris23456789"},
    };
    for (const auto& c : cases) {
        GuardedBuffer buffer(c.text, c.size);
        vyxutil_utlExpandEnvVariablesInString(buffer.bytes, c.size);
        EXPECT_STREQ(buffer.bytes, c.result) << c.text;
        EXPECT_TRUE(buffer.guardIntact()) << c.text;
    }

    // A result longer than the text is cut to the size it was given.
    ASSERT_EQ(setenv("QANTEST_CITY", "Constantinople", 1), 0);
    GuardedBuffer grown("%QANTEST_CITY%", 15);
    vyxutil_utlExpandEnvVariablesInString(grown.bytes, 15);
    EXPECT_STREQ(grown.bytes, "Constantinople");
    // The text fills its 17 bytes exactly. The 21-character value is cut so that '<' and 15 of its
    // characters fit before the null, and the closing '>' is lost.
    GuardedBuffer cut("<%QANTEST_CITY%>", 17);
    ASSERT_EQ(setenv("QANTEST_CITY", "Constantinople-on-sea", 1), 0);
    vyxutil_utlExpandEnvVariablesInString(cut.bytes, 17);
    EXPECT_STREQ(cut.bytes, "<Constantinople-");
    EXPECT_TRUE(cut.guardIntact());

    // Only the first 511 characters are read and the result holds 511.
    std::string big(600, 'x');
    big.replace(0, 14, "%QANTEST_CITY%");
    std::string buffer = big;
    vyxutil_utlExpandEnvVariablesInString(buffer.data(), buffer.size() + 1);
    // Of the 511 characters read, 14 are the reference and 497 are 'x'. Expanded they make 518,
    // and the cut to 511 leaves 21 + 490. c_str() is used because buffer keeps its old length of
    // 600 behind the new null.
    EXPECT_EQ(std::string(buffer.c_str()), "Constantinople-on-sea" + std::string(511 - 21, 'x'));

    unsetenv("QANTEST_CITY");
    unsetenv("QANTEST_EMPTY");
    unsetenv("QANTEST_LONG");
}

TEST(SortOrder, NumbersNumericallyTextsByCollation)
{
    // Texts of digits and dots are compared as decimal numbers, not as version numbers, so 1.10 is
    // smaller than 1.9. Reading ends at a second dot, which makes "1.2.3" equal to "1.2". Null and
    // empty are equal and sort before anything else.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.10", "1.9", -1},
        {"10", "9", 1},
        {"1.5", "1.50", 0},
        {"007", "7", 0},
        {".5", "0.4", 1},
        {"1.2.3", "1.2", 0},
        {"10a", "9", -1},   // not all digits: compared as text
        {"abc", "ABD", -1},
        {"ab", "AB", 0},
        {"\xC3\xA9t\xC3\xA9", "FIN", -1},   // by the language's letters, not by byte value
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"b", "abc", 1},
        {nullptr, "", 0},
        {"", nullptr, 0},
        {nullptr, "a", -1},
        {"", "0", -1},
        {"a", nullptr, 1},
    };
    for (const auto& c : cases) {
        const int r = vyxutil_utlSortByNumberAndString(c.a, c.b);
        const int sign = (r > 0) - (r < 0);
        EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
    }
    EXPECT_EQ(vyxutil_utlSortByNumberAndString("1.10", "1.9"), -1) << "numbers give exactly -1, 0 or 1";
}

TEST(Guid, StandardLowerCaseFormAndNewEachTime)
{
    char a[40], b[40];
    ASSERT_EQ(vyxutil_utlGenerateGUID(a, sizeof a), S_OK);
    ASSERT_EQ(vyxutil_utlGenerateGUID(b, sizeof b), S_OK);
    // The fixed 4 and the digit from 8, 9, a or b are the marks of a random (version 4)
    // identifier. The text has 36 characters, so 40 bytes are enough.
    EXPECT_TRUE(qantest::matchesPattern(a, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")) << a;
    EXPECT_STRNE(a, b);

    // Size 9 holds the first group of eight digits and the null. The cut is reported, but the text
    // is still terminated.
    GuardedBuffer small("", 9);
    EXPECT_EQ(vyxutil_utlGenerateGUID(small.bytes, 9), plat::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strlen(small.bytes), 8u);
    EXPECT_TRUE(small.guardIntact());
    EXPECT_EQ(vyxutil_utlGenerateGUID(nullptr, 40), E_FAIL);
}

} // namespace
