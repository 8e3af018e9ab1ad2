/*
 * Writes string tables to fresh folders, loads them through the module calls that also load shared
 * libraries, and checks the texts and errors that come back. A language library opens by base name
 * and language code or by its full name through loadModule; both ways give the same counted
 * handle, which loadString reads from. A load that fails leaves its reason in moduleErrorCode and
 * moduleErrorText, so the tests read these before they make another call.
 */
#include "platform/langlib.h"

#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path writeTable(const fs::path& folder, const std::string& leaf, const std::string& bytes)
{
    // Binary mode keeps the byte order mark, CR LF pairs and NUL bytes as the caller wrote them.
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(folder / leaf, std::ios::binary) << bytes;
    return folder / leaf;
}

TEST(LanguageLibrary, TheEnglishLibrariesLoadByBaseNameAndCodeInAnyCase)
{
    const plat::ModuleHandle rscs = plat::openLanguageLibrary("qanrscs", "enu");
    ASSERT_TRUE(rscs) << plat::moduleErrorText();
    // This load takes a second reference to the open table, which is why rscs is unloaded twice
    // below and turns invalid only after the second time.
    EXPECT_EQ(plat::loadModule("QanRscsENU.dll"), rscs);
    EXPECT_EQ(fs::path(plat::moduleFileName(rscs)).filename(), "QanRscsENU.strings");

    std::string text;
    ASSERT_EQ(plat::loadString(rscs, 140, text), plat::ERROR_SUCCESS);
    EXPECT_EQ(text.back(), '|') << "a dialog filter ends with its separator";
    ASSERT_EQ(plat::loadString(rscs, 152, text), plat::ERROR_SUCCESS);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "the lock-file text is one line";

    const plat::ModuleHandle msgs = plat::openLanguageLibrary("QanMsgs", "ENU");
    EXPECT_TRUE(msgs) << plat::moduleErrorText();

    EXPECT_FALSE(plat::openLanguageLibrary("QanRscs", "JPN"));
    EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_MOD_NOT_FOUND);

    EXPECT_TRUE(plat::unloadModule(rscs));
    EXPECT_TRUE(plat::unloadModule(rscs));
    EXPECT_TRUE(plat::unloadModule(msgs));
    EXPECT_EQ(plat::loadString(rscs, 140, text), plat::ERROR_INVALID_HANDLE);
}

TEST(LanguageLibrary, ReadsTheTableFormat)
{
    const fs::path folder = qantest::freshFolder();
    writeTable(folder, "QanTestXYZ.strings",
               "\xEF\xBB\xBF# comment\r\n"
               "\r\n"
               "1\tplain\r\n"
               "2\ttab\\there, line\\nbreak, cr\\r, backslash\\\\ and # kept\n"
               "65535\t%1 of %2\n"
               "7\ttrailing blanks stay  ");
    const plat::ModuleHandle m = plat::loadModule((folder / "qantestxyz.DLL").c_str());
    ASSERT_TRUE(m) << plat::moduleErrorText();

    // The last case asks for 65537, which cut to 16 bits would be 1 and wrongly yield "plain".
    struct Case {
        plat::UINT id;
        plat::DWORD result;
        const char* text;
    } cases[] = {
        {1, plat::ERROR_SUCCESS, "plain"},
        {2, plat::ERROR_SUCCESS, "tab\there, line\nbreak, cr\r, backslash\\ and # kept"},
        {65535, plat::ERROR_SUCCESS, "%1 of %2"},
        {7, plat::ERROR_SUCCESS, "trailing blanks stay  "},
        {3, plat::ERROR_RESOURCE_NAME_NOT_FOUND, "untouched"},
        {65536 + 1, plat::ERROR_RESOURCE_NAME_NOT_FOUND, "untouched"},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that a failed look-up is seen to leave the caller's string
        // alone.
        std::string text = "untouched";
        EXPECT_EQ(plat::loadString(m, c.id, text), c.result) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
    EXPECT_EQ(plat::moduleSymbol(m, "anything"), nullptr) << "a string table has no code";
    EXPECT_TRUE(plat::unloadModule(m));
}

TEST(LanguageLibrary, RefusesAMalformedTableNamingFileAndLine)
{
    const fs::path folder = qantest::freshFolder();
    struct Case {
        const char* what;
        // A std::string, because the last case holds a NUL: its length of 6 is given since a plain
        // literal would end after "5\ta".
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"no tab", "# ok\n12 text\n", "line 2: expected"},
        {"no number", "\ttext\n", "line 1: expected"},
        {"sign", "-1\ttext\n", "line 1: expected"},
        {"number too large", "65536\ttext\n", "line 1: string number above 65535"},
        {"huge number", "99999999999999999999\ttext\n", "above 65535"},
        {"empty text", "5\t\n", "line 1: empty text"},
        {"unknown escape", "5\ta\\qb\n", "unknown escape"},
        {"escape at end", "5\tab\\", "unknown escape"},
        {"twice", "5\ta\n\n5\tb\n", "line 3: string 5 given twice"},
        {"NUL", std::string("5\ta\0b\n", 6), "NUL"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own file, Bad0, Bad1 and so on, so the name found in the error can
        // only come from this case's load.
        const std::string leaf = "Bad" + std::to_string(n++);
        writeTable(folder, leaf + ".strings", c.bytes);
        EXPECT_FALSE(plat::loadModule((folder / leaf).c_str())) << c.what;
        EXPECT_EQ(plat::moduleErrorCode(), plat::ERROR_BAD_FORMAT) << c.what;
        const std::string error = plat::moduleErrorText();
        EXPECT_NE(error.find(leaf + ".strings"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(LanguageLibrary, AModuleWithCodeHoldsNoStrings)
{
    const plat::ModuleHandle m = plat::loadModule("QanTestModule");
    ASSERT_TRUE(m);
    std::string text;
    // The code differs from that of a table lacking the number, ERROR_RESOURCE_NAME_NOT_FOUND:
    // here there is no table at all.
    EXPECT_EQ(plat::loadString(m, 140, text), plat::ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_TRUE(plat::unloadModule(m));
}

} // namespace
