// platform/tests/peversion_test.cpp — the version resource of modules made
// for Windows: what the mingw-w64 tools put in, read as pefile reads it, and
// damaged images refused without reading outside them.

#include "platform/peversion.h"
#include "platform/version.h"
#include "platform/tests/fuzz/modulefiles_input.h"

#include "tests/support/testing.h"
#include "tests/support/windows_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace peversiontest {

namespace fs = std::filesystem;

std::vector<unsigned char> bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// "table/name" to text, and "translation" to its words, as pefile reads them.
std::map<std::string, std::string> pefileReads(const fs::path& module)
{
    const std::string script =
        "import pefile,sys\n"
        "p=pefile.PE(sys.argv[1])\n"
        "for group in p.FileInfo[0]:\n"
        "  for t in getattr(group,'StringTable',[]):\n"
        "    for k,v in t.entries.items(): print(t.LangID.decode().lower()+'/'+k.decode().lower()+'='+v.decode())\n"
        "  for var in getattr(group,'Var',[]):\n"
        "    for k,v in var.entry.items(): print('translation='+v)\n";
    const fs::path file = qantest::freshFolder("pefile") / "read.py";
    std::ofstream(file) << script;
    std::map<std::string, std::string> out;
    std::istringstream lines(qantest::commandOutput("/usr/bin/python3 '" + file.string() + "' '" + module.string() + "' 2>&1"));
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

std::map<std::string, std::string> oursRead(const plat::PeVersionInfo& info)
{
    std::map<std::string, std::string> out;
    for (const auto& [table, values] : info.strings)
        for (const auto& [name, text] : values)
            out[table + "/" + name] = text;
    if (info.translation.size() >= 4) {
        char words[32];
        std::snprintf(words, sizeof words, "0x%04x 0x%04x", info.translation[0] | info.translation[1] << 8,
                      info.translation[2] | info.translation[3] << 8);
        out["translation"] = words;
    }
    return out;
}

class WindowsModuleVersions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qantest::canMakeWindowsModules())
            GTEST_SKIP() << "the mingw-w64 tools are not installed (scripts/deps.sh installs them)";
    }
};

TEST_F(WindowsModuleVersions, EveryValueReadsAsPefileReadsIt)
{
    struct Case {
        const char* what;
        qantest::WindowsModuleVersion version;
    } cases[] = {
        {"64-bit, Western code page",
         {"040904e4", {{"CompanyName", "Informative Graphics Corp."}, {"FileVersion", "1.2.3.4"}, {"ProductVersion", "5.6"}},
          "0x409, 1252", true}},
        {"32-bit, Unicode table", {"040904b0", {{"CompanyName", "Someone Else"}, {"FileVersion", "7"}}, "0x409, 1200", false}},
        {"no translation", {"000004e4", {{"CompanyName", "Plain"}}, "", true}},
        {"an empty value", {"040704e4", {{"CompanyName", ""}, {"Comments", "x"}}, "0x407, 1252", false}},
    };
    const fs::path folder = qantest::freshFolder("pe-versions");
    int n = 0;
    for (const Case& c : cases) {
        const fs::path module = folder / ("m" + std::to_string(n++) + ".dll");
        std::string told;
        ASSERT_TRUE(qantest::makeWindowsModule(module, c.version, &told)) << c.what << ": " << told;
        const std::vector<unsigned char> bytes = bytesOf(module);
        const std::optional<plat::PeVersionInfo> info = plat::readPeVersionResource(bytes.data(), bytes.size());
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(oursRead(*info), pefileReads(module)) << c.what;
        ASSERT_TRUE(info->fixed) << c.what;
        EXPECT_EQ(info->fixed->fileVersionMS, 0x00010002u) << c.what;
        EXPECT_EQ(info->fixed->productVersionLS, 0x00070008u) << c.what;

        // The same through the queries every caller makes.
        plat::VersionResource r;
        ASSERT_EQ(r.load(module.string()), 0u) << c.what;
        const void* data = nullptr;
        UINT length = 0;
        const std::string company = "\\StringFileInfo\\" + c.version.table + "\\CompanyName";
        ASSERT_TRUE(r.query(company, &data, &length)) << c.what;
        EXPECT_EQ(std::string(static_cast<const char*>(data)), c.version.values[0].second) << c.what;
        EXPECT_EQ(length, c.version.values[0].second.size() + 1) << c.what;
        EXPECT_EQ(r.query("\\VarFileInfo\\Translation", &data, &length), !c.version.translation.empty()) << c.what;
        EXPECT_FALSE(r.query("\\StringFileInfo\\" + c.version.table + "\\Missing", &data, &length)) << c.what;
    }
}

// Damaged images: every cut and many changed bytes of a real module are read
// without reading outside the buffer (the address sanitizer watches), and
// the plain faults are refused.
TEST_F(WindowsModuleVersions, DamagedImagesAreRefusedOrReadWithinTheirBytes)
{
    const fs::path module = qantest::freshFolder("pe-damaged") / "m.dll";
    ASSERT_TRUE(qantest::makeWindowsModule(module, {"040904e4", {{"CompanyName", "Informative Graphics"}}, "0x409, 1252", false}));
    const std::vector<unsigned char> good = bytesOf(module);
    const auto whole = plat::readPeVersionResource(good.data(), good.size());
    ASSERT_TRUE(whole);

    // A cut image holds the whole resource or gives none: never a part of it.
    for (std::size_t cut = 0; cut < good.size(); cut += 3) {
        // Copied to a buffer of exactly the cut length, so that a read past it is seen.
        const std::vector<unsigned char> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto info = plat::readPeVersionResource(shorter.data(), shorter.size());
        if (info) {
            EXPECT_EQ(oursRead(*info), oursRead(*whole)) << cut;
        }
    }
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> changed = good;
        for (int k = 0; k < 4; ++k)
            changed[random() % changed.size()] = static_cast<unsigned char>(random());
        (void)plat::readPeVersionResource(changed.data(), changed.size());
    }

    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<unsigned char> bytes;
    } refused[] = {
        {"no MZ", 0, {'X'}},
        {"the PE header beyond the file", 0x3C, {0xF0, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : refused) {
        std::vector<unsigned char> bad = good;
        std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(plat::readPeVersionResource(bad.data(), bad.size())) << c.what;
    }
    EXPECT_FALSE(plat::readPeVersionResource(nullptr, 10));
}

} // namespace peversiontest

// The seeds and finds of modulefiles_fuzzer, each a string table file or a
// module file read as the suite reads it (tests/fuzz/modulefiles_input.h
// aborts on a wrong answer).
TEST(ModuleFiles, EverySeedIsReadOrRefused)
{
    const std::filesystem::path folder = qantest::freshFolder("modulefiles-seeds");
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MODULEFILES_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<unsigned char> bytes = peversiontest::bytesOf(entry.path());
        modulefilesfuzz::readFile(folder, bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 8u);
}
