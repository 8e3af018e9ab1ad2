/*
 * Checks how a QAN_LANGUAGE setting becomes the file name of a language library, and which string
 * file then answers for it. Names follow the environment at the time of the call, so those checks
 * change the variable and nothing else. Handles come from the library's set-up, which is shared by
 * the process, so a changed setting reaches them after another vyxutil_utilLibraryStartUp. The
 * last test covers the right-to-left answer, which falls back on LANG when QAN_LANGUAGE gives no
 * code.
 */
#include "core/util/langdll.h"

#include "core/util/filelist.h"

#include "platform/langlib.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using qantest::ScopedEnvironment;

std::string languageDllName(const char* baseName)
{
    // Starts as junk, so a call that reports success but writes nothing shows up as a wrong name.
    char name[261] = "junk";
    EXPECT_EQ(vyxutil_utilGetLanguageDllName(name, sizeof name, baseName), S_OK);
    return name;
}

std::string loadedFile(const char* baseName)
{
    // The handle is turned back into its file name without the directory, so the result does not
    // depend on where the tests are installed. A null handle gives "(none)", which matches no
    // expected name.
    const plat::ModuleHandle module = vyxutil_utilGetLanguageDllHandle(baseName);
    return module ? std::filesystem::path(plat::moduleFileName(module)).filename().string() : "(none)";
}

TEST(LanguageLibrary, IsLoadedWhenTheUtilityLibraryIs)
{
    // Runs before any test here restarts the set-up.
    EXPECT_TRUE(vyxutil_utilGetLanguageDllHandle("QanRscs"));
    EXPECT_TRUE(vyxutil_utilGetLanguageDllHandle("QanMsgs"));
}

TEST(LanguageCode, FoldsRegionalVariantsOntoTheShippedCode)
{
    struct Case {
        const char* setting;
        const char* rscs;
    } cases[] = {
        {"ENU", "QanRscsENU.dll"}, {"ENG", "QanRscsENU.dll"}, {"ENA", "QanRscsENU.dll"}, {"eng", "QanRscsENU.dll"},
        {"ESM", "QanRscsESP.dll"}, {"ESN", "QanRscsESP.dll"}, {"DEA", "QanRscsDEU.dll"}, {"FRC", "QanRscsFRA.dll"},
        {"ITS", "QanRscsITA.dll"}, {"NLB", "QanRscsNLD.dll"}, {"NON", "QanRscsNOR.dll"}, {"SVF", "QanRscsSVE.dll"},
        {"SLV", "QanRscsSLO.dll"}, {"JPN", "QanRscsJPN.dll"}, {"HEB", "QanRscsHEB.dll"}, {"ARE", "QanRscsARE.dll"},
        {"EN", "QanRscsEN.dll"},   // shorter than three: as it is
    };
    // No start-up is run in this loop, so a name kept from an earlier setting would fail at the
    // second row.
    for (const Case& c : cases) {
        ScopedEnvironment language("QAN_LANGUAGE", c.setting);
        EXPECT_EQ(languageDllName("QanRscs"), c.rscs) << c.setting;
    }
    ScopedEnvironment language("QAN_LANGUAGE", "ENG");
    EXPECT_EQ(languageDllName("QanMsgs"), "QanMsgsENU.dll");

    // The list holds one name per library, resources before messages, still under the ENG setting
    // made above.
    utlVyxList names{};
    ASSERT_EQ(vyxutil_utilGetLanguageDllNames(&names), S_OK);
    ASSERT_EQ(names.dwNumInList, 2u);
    EXPECT_STREQ(vyxutil_fileFileNameListEntry(&names, 0), "QanRscsENU.dll");
    EXPECT_STREQ(vyxutil_fileFileNameListEntry(&names, 1), "QanMsgsENU.dll");
    vyxutil_fileFileNameListFree(&names);

    // Eight bytes hold the seven letters of "QanRscs" and the terminator. The code and extension
    // are lost, yet the answer is still S_OK, so success does not mean the name is complete.
    char small[8] = "junk";
    EXPECT_EQ(vyxutil_utilGetLanguageDllName(small, sizeof small, "QanRscs"), S_OK);
    EXPECT_STREQ(small, "QanRscs") << "cut to the buffer";
}

// Each test restarts the library's language set-up under its own setting;
// the set-up of the environment the tests started with comes back after.
class LanguageLibraries : public ::testing::Test {
protected:
    // A test body's ScopedEnvironment objects are gone by the time this runs, so the set-up reads
    // the environment as it was before the test.
    void TearDown() override { vyxutil_utilLibraryStartUp(); }
};

TEST_F(LanguageLibraries, LoadTheLanguagesOwnFilesElseTheEnglishOnes)
{
    struct Case {
        const char* setting;
        const char* wanted;   // the file of the language's own code, absent here but for ENU
    } cases[] = {
        {"ENG", "QanRscsENU.dll"},
        {"ESM", "QanRscsESP.dll"},
        {"JPN", "QanRscsJPN.dll"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment language("QAN_LANGUAGE", c.setting);
        // Must come after the setting above, or the handles would still belong to the previous
        // row.
        vyxutil_utilLibraryStartUp();
        // The name keeps the language's own code even when the file loaded is the English one: JPN
        // names QanRscsJPN.dll but loads QanRscsENU.strings.
        EXPECT_EQ(languageDllName("QanRscs"), c.wanted) << c.setting;
        // Base names are looked up without regard to case, hence the two odd spellings.
        EXPECT_EQ(loadedFile("qanrscs"), "QanRscsENU.strings") << c.setting;
        EXPECT_EQ(loadedFile("QANMSGS"), "QanMsgsENU.strings") << c.setting;
        std::string text;
        EXPECT_EQ(plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), 140, text), plat::ERROR_SUCCESS);
    }
    // The base name must be given without a code; a name that already carries one finds nothing,
    // as do an empty and a null one.
    EXPECT_FALSE(vyxutil_utilGetLanguageDllHandle("QanRscsENU"));
    EXPECT_FALSE(vyxutil_utilGetLanguageDllHandle(""));
    EXPECT_FALSE(vyxutil_utilGetLanguageDllHandle(nullptr));
}

TEST_F(LanguageLibraries, AreReadWhenFirstAskedForNotAtStartUp)
{
    ScopedEnvironment language("QAN_LANGUAGE", "ENG");
    vyxutil_utilLibraryStartUp();
    // A reference of our own, dropped at once: the table is gone with it
    // unless the start-up holds one too.
    const plat::ModuleHandle probe = plat::loadModule("QanRscsENU.dll");
    ASSERT_TRUE(probe);
    plat::unloadModule(probe);
    std::string text;
    EXPECT_EQ(plat::loadString(probe, 140, text), plat::ERROR_INVALID_HANDLE) << "start-up read the table";

    // Asking for the handle and reading a string from it brings the table in, which the dropped
    // probe could no longer do.
    EXPECT_EQ(plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), 140, text), plat::ERROR_SUCCESS);
}

TEST_F(LanguageLibraries, ShutDownLeavesNoLibraryLoaded)
{
    vyxutil_utilLibraryShutDown();
    EXPECT_FALSE(vyxutil_utilGetLanguageDllHandle("QanRscs"));
    EXPECT_FALSE(vyxutil_utilGetLanguageDllHandle("QanMsgs"));
    // Start-up must work again after a shut-down, not just once per process.
    vyxutil_utilLibraryStartUp();
    EXPECT_TRUE(vyxutil_utilGetLanguageDllHandle("QanRscs"));
}

TEST(RightToLeft, IsOnForHebrewAndArabicOfSaudiArabiaOnly)
{
    struct Case {
        const char* setting;
        const char* lang;
        BOOL rtl;
    } cases[] = {
        {"HEB", nullptr, 1},
        {"heb", nullptr, 1},
        {"ARA", nullptr, 1},
        {"ARE", nullptr, 0},   // Arabic (Egypt)
        {"ENU", nullptr, 0},
        {"JPN", nullptr, 0},
        {nullptr, "he_IL.UTF-8", 1},
        {nullptr, "ar_SA.UTF-8", 1},
        {nullptr, "ar_EG.UTF-8", 0},
    };
    for (const Case& c : cases) {
        ScopedEnvironment language("QAN_LANGUAGE", c.setting ? std::optional<std::string>(c.setting) : std::nullopt);
        // LC_ALL outranks LANG, so one set on the test machine would decide the last three rows.
        ScopedEnvironment all("LC_ALL", std::nullopt);
        ScopedEnvironment lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        EXPECT_EQ(vyxutil_utilIsCurrentLanguageRTL(), c.rtl) << (c.setting ? c.setting : c.lang);
    }
}

} // namespace
