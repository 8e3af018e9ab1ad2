#include "platform/association.h"
#include "platform/version.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

TEST(Association, FindsTheProgramOfAFileByItsExtension)
{
    ASSERT_EQ(plat::associationSetOpenCommand("htm", "\"/opt/web browser/bin/browse\" --new \"%1\""), 0u);
    ASSERT_EQ(plat::associationSetOpenCommand(".dwg", "/usr/bin/cad %1"), 0u);
    const auto dir = qantest::freshFolder();
    std::ofstream(dir / "page.HTM") << "x";
    std::ofstream(dir / "plan.dwg") << "x";
    std::ofstream(dir / "plain") << "x";

    std::string command, program;
    ASSERT_EQ(plat::associationOpenCommand(".HTM", &command), 0u);
    EXPECT_EQ(command, "\"/opt/web browser/bin/browse\" --new \"%1\"") << "quotes survive the table";
    ASSERT_EQ(plat::associationProgramForFile((dir / "page.HTM").string(), &program), 0u);
    EXPECT_EQ(program, "/opt/web browser/bin/browse");
    ASSERT_EQ(plat::associationProgramForFile((dir / "plan.dwg").string(), &program), 0u);
    EXPECT_EQ(program, "/usr/bin/cad");

    EXPECT_EQ(plat::associationProgramForFile((dir / "missing.dwg").string(), &program), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat::associationProgramForFile((dir / "plain").string(), &program), plat::ERROR_NO_ASSOCIATION);
    EXPECT_EQ(plat::associationOpenCommand(".pdf", &command), plat::ERROR_NO_ASSOCIATION);

    ASSERT_EQ(plat::associationSetOpenCommand(".dwg", ""), 0u);
    EXPECT_EQ(plat::associationOpenCommand("dwg", &command), plat::ERROR_NO_ASSOCIATION) << "removed";
}

TEST(Association, FindsProgramsByExecutableName)
{
    ASSERT_EQ(plat::associationSetProgramPath("QanView.exe", "/opt/qan/QanView"), 0u);
    std::string path;
    ASSERT_EQ(plat::associationProgramPath("qanview.EXE", &path), 0u);
    EXPECT_EQ(path, "/opt/qan/QanView");
    EXPECT_EQ(plat::associationProgramPath("other.exe", &path), plat::ERROR_NO_ASSOCIATION);
}

TEST(ModuleVersion, EveryDeliverableCarriesItsRecord)
{
    plat::VersionResource r;
    ASSERT_EQ(r.load(QAN_PLATFORM_FILE), 0u);
    const void* data = nullptr;
    UINT length = 0;
    ASSERT_TRUE(r.query("\\", &data, &length));
    ASSERT_EQ(length, 52u);
    const auto* fixed = static_cast<const plat::FixedFileInfo*>(data);
    EXPECT_EQ(fixed->signature, plat::kFixedFileInfoSignature);
    EXPECT_EQ(fixed->fileVersionMS, (8u << 16) | 3u);
    EXPECT_EQ(fixed->fileVersionLS, (61u << 16) | 0u);

    ASSERT_TRUE(r.query("\\VarFileInfo\\Translation", &data, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, data, 4);
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    ASSERT_TRUE(r.query(block, &data, &length));
    EXPECT_STREQ(static_cast<const char*>(data), "8.3.61.0");
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\FileDescription", translation[0], translation[1]);
    ASSERT_TRUE(r.query(block, &data, &length));
    EXPECT_STREQ(static_cast<const char*>(data), "QanPlatform");
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\ProductVersion", translation[0], 1252);
    EXPECT_FALSE(r.query(block, &data, &length)) << "no strings under another code page";
}

TEST(ModuleVersion, FilesWithoutARecordHaveNoVersion)
{
    const auto dir = qantest::freshFolder();
    // A cut copy of a real module: headers that point past the end of the file.
    std::ifstream in(QAN_PLATFORM_FILE, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut.so", std::ios::binary).write(bytes.data(), 4096);
    std::ofstream(dir / "text.dll") << "not a module";

    struct Case {
        std::string file;
        DWORD error;
    } cases[] = {
        {QAN_TEST_HELPER, plat::ERROR_RESOURCE_TYPE_NOT_FOUND},   // a test program gets no record
        {(dir / "cut.so").string(), plat::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {(dir / "text.dll").string(), plat::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {(dir / "missing.dll").string(), plat::ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        plat::VersionResource r;
        EXPECT_EQ(r.load(c.file), c.error) << c.file;
        EXPECT_FALSE(r.query("\\", nullptr, nullptr)) << c.file;
    }
}

} // namespace
