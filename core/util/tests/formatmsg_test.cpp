/*
 * Checks the message formatters of formatmsg.h, which fill numbered inserts such as %2!d! or
 * printf fields from variable arguments and return a Win32 error code. The first tests pass the
 * format directly; those on ResourceMessages take it by number from a string table that the
 * fixture writes and loads as a module. The two families differ when the buffer is short or the
 * string is missing, and the tests pin both behaviours.
 */
#include "core/util/formatmsg.h"

#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(FormatMessage, ReadsEachInsertAsItsConversionSays)
{
    char text[256] = "junk";
    // The number picks the argument, so %2 may stand before %1. 5.1f pads 99.5 to five places,
    // which gives the blank after the bracket, and %% prints one percent sign.
    ASSERT_EQ(vyxutil_utlFormatMsg(text, sizeof text, "%2!d! files in %1 (%3!5.1f!%%), id %4!I64u!, %5!x!, %6!c!",
                                   "/docs", -12, 99.5, std::uint64_t{1} << 40, 255u, 'A'),
              plat::ERROR_SUCCESS);
    EXPECT_STREQ(text, "-12 files in /docs ( 99.5%), id 1099511627776, ff, A");

    // Inserts the message leaves out are still passed, and skipped.
    ASSERT_EQ(vyxutil_utlFormatMsg(text, sizeof text, "only %3, twice %3", 1, 2, "three"), plat::ERROR_SUCCESS);
    EXPECT_STREQ(text, "only three, twice three");

    // The cast makes the null a char pointer, since a variable argument carries no type of its
    // own.
    ASSERT_EQ(vyxutil_utlFormatMsg(text, sizeof text, "%1!s! and %2!lu!", static_cast<const char*>(nullptr), 7u),
              plat::ERROR_SUCCESS);
    EXPECT_STREQ(text, "(null) and 7");
}

TEST(FormatMessage, FailuresLeaveTheBufferEmpty)
{
    // The argument is "abcde", five characters plus a zero: size 5 fails here, and size 6 succeeds
    // below the loop.
    struct Case {
        const char* what;
        std::size_t size;
        const char* format;
        DWORD expected;
    } cases[] = {
        {"too small", 10, "%1 is longer than ten", plat::ERROR_INSUFFICIENT_BUFFER},
        {"exactly too small", 5, "%1", plat::ERROR_INSUFFICIENT_BUFFER},
        {"unknown conversion", 64, "%1!q!", plat::ERROR_INVALID_PARAMETER},
        {"unclosed conversion", 64, "%1!d", plat::ERROR_INVALID_PARAMETER},
        {"null format", 64, nullptr, plat::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Filled anew for each case, so the empty text afterwards is the failing call's doing.
        char text[64] = "junk";
        EXPECT_EQ(vyxutil_utlFormatMsg(text, c.size, c.format, "abcde"), c.expected) << c.what;
        EXPECT_STREQ(text, "") << c.what;
    }
    char text[8] = "junk";
    EXPECT_EQ(vyxutil_utlFormatMsg(text, 6, "%1", "abcde"), plat::ERROR_SUCCESS) << "the terminator fits";
    EXPECT_EQ(vyxutil_utlFormatMsg(nullptr, 8, "x"), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vyxutil_utlFormatMsg(text, 0, "x"), plat::ERROR_INVALID_PARAMETER);
}

class ResourceMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto table = qantest::freshFolder() / "QanTestMsgsENU.strings";
        // One string a line: its number, a tab and the text. The line end is not part of the
        // string.
        std::ofstream(table, std::ios::binary) << "10\tCannot open %1 (error %2!d!).\n"
                                               << "11\t%s has %d pages\n"
                                               << "12\t" << std::string(1500, 'x') << "\n";
        module_ = plat::loadModule(table.c_str());
        // A fatal failure in SetUp() keeps the test body from running without a module.
        ASSERT_TRUE(module_) << plat::moduleErrorText();
    }
    void TearDown() override { plat::unloadModule(module_); }

    plat::ModuleHandle module_;
};

TEST_F(ResourceMessages, FormatTheStringsOfAModule)
{
    char text[2048] = "junk";
    ASSERT_EQ(vyxutil_utlRscFormatMsg(text, sizeof text, module_, 10, "a.txt", 5), plat::ERROR_SUCCESS);
    EXPECT_STREQ(text, "Cannot open a.txt (error 5).");
    ASSERT_EQ(vyxutil_utlRscSNPrintf(text, sizeof text, module_, 11, "Report", 12), plat::ERROR_SUCCESS);
    EXPECT_STREQ(text, "Report has 12 pages");
    ASSERT_EQ(vyxutil_utlRscFormatMsg(text, sizeof text, module_, 12), plat::ERROR_SUCCESS);
    EXPECT_EQ(std::strlen(text), 1023u) << "a resource string is read up to 1023 characters";

    // Eight bytes take seven characters and the zero, so "Report " keeps its blank. The insert
    // form would report an insufficient buffer instead.
    ASSERT_EQ(vyxutil_utlRscSNPrintf(text, 8, module_, 11, "Report", 12), plat::ERROR_SUCCESS) << "cut is success";
    EXPECT_STREQ(text, "Report ");
}

TEST_F(ResourceMessages, AMissingStringGivesTheLoadersError)
{
    char text[64] = "kept";
    EXPECT_EQ(vyxutil_utlRscFormatMsg(text, sizeof text, module_, 99, "x"), plat::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_STREQ(text, "kept") << "the formatter leaves the buffer untouched";
    EXPECT_EQ(vyxutil_utlRscSNPrintf(text, sizeof text, module_, 99, "x"), plat::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_STREQ(text, "") << "the printf form clears it first";

    // The printf form has just emptied the buffer, so it needs a new marker.
    std::strcpy(text, "kept");
    // An empty module handle fails too; only the failure is fixed here, not its code.
    EXPECT_NE(vyxutil_utlRscFormatMsg(text, sizeof text, plat::ModuleHandle{}, 10, "x"), plat::ERROR_SUCCESS);
    EXPECT_STREQ(text, "kept");
}

} // namespace
