// The engine's language library: the tag from the viewer's profile, checked
// before it names a file, and the library loaded by its full path. The
// library is chosen when the engine is loaded, once in a process, so each
// tag is tried in a process of its own.

#include "platform/profile.h"
#include "tests/support/testing.h"
#include "tests/support/this_program.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kTagVariable = "QAN_TEST_TEXT_LANGUAGE";

} // namespace

// The peer: the engine loaded under the tag, the text of error 5 printed.
TEST(TextEngineLanguage, PeerShowsTheTextOfItsTag)
{
    const char* tag = std::getenv(kTagVariable);
    if (!tag)
        GTEST_SKIP() << "run by TextEngineLanguage.ATagOfLetters...";
    ASSERT_EQ(plat::profileWriteString("Settings", "LANG", tag, "lumoview.ini"), 0u);
    void* engine = dlopen(QAN_LUMOTEXT_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(engine) << dlerror();
    auto text =
        reinterpret_cast<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>(dlsym(engine, "ImageEngGetErrorString"));
    char buffer[256] = "";
    text(5, buffer, sizeof buffer);
    std::printf("text=[%s]\n", buffer);
}

TEST(TextEngineLanguage, ATagOfLettersFoundInTheResourceFolderIsUsedAnyOtherTakesTheDefault)
{
    if (std::getenv(kTagVariable))
        GTEST_SKIP();
    const std::filesystem::path root = qantest::freshFolder();
    std::filesystem::create_directories(root / "DLL");
    std::ofstream(root / "DLL" / "lumomZZ.strings") << "1\tZZ:\\n%1\n26\tZZ bad argument.\n";
    std::ofstream(root / "lumomYY.strings") << "1\tYY:\\n%1\n26\tYY bad argument.\n";
    struct Case {
        const char* tag;
        const char* text;
    } cases[] = {
        {"ZZ", "ZZ:\nZZ bad argument."},
        {"YY", "Text engine error:\nAn argument or handle is not valid."},   // not in the resource folder
        {"../ZZ", "Text engine error:\nAn argument or handle is not valid."},
        {"ZZZZZZZZZ", "Text engine error:\nAn argument or handle is not valid."},
    };
    for (const Case& c : cases) {
        const std::string output = qantest::commandOutput(
            "ZUVROOT='" + root.string() + "' " + kTagVariable + "='" + c.tag + "' QT_QPA_PLATFORM=offscreen " +
            "LSAN_OPTIONS=detect_leaks=0 '" + qantest::thisProgram() +
            "' --gtest_filter=TextEngineLanguage.PeerShowsTheTextOfItsTag 2>&1");
        EXPECT_NE(output.find(std::string("text=[") + c.text + "]"), std::string::npos) << c.tag << "\n" << output;
    }
}
