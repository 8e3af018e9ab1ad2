// services/plugins/acx/tests/acxcsv_test.cpp — the import's working CSV
// from its list: lines cut on a whole character, and the fuzzer's seeds.

#include "services/plugins/acx/acxcommands.h"
#include "services/plugins/acx/tests/fuzz/acxcsv_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A line longer than the loader takes keeps its last character whole or
// leaves it out: the loader never reads half a character.
TEST(AcxImportList, LongLinesAreCutOnAWholeCharacter)
{
    const fs::path folder = qantest::freshFolder();
    const std::string file = (folder / "a.dwg").string();
    std::ofstream(file) << "a";
    const std::string euro = "\xE2\x82\xAC";
    const std::string header = std::string(3996, 'H') + euro + "tail";
    const std::string kept = file + "," + std::string(3996 - file.size() - 1, 't') + euro;
    std::istringstream in(header + "\r\n" + kept + "\r\n/no/such.dwg,x\r\n");
    std::ostringstream out;
    int looked = 0;
    EXPECT_EQ(acx::workingCsv(in, out, [&](const std::string&) { ++looked; }), 1);
    EXPECT_EQ(looked, 2);
    EXPECT_EQ(out.str(), std::string(3996, 'H') + "\n" + file + "," + std::string(3996 - file.size() - 1, 't') + "\n");
}

// A path is looked for whole: one with a NUL byte names no file, though the
// text before the NUL names one that exists.
TEST(AcxImportList, APathWithANulByteNamesNoFile)
{
    const fs::path folder = qantest::freshFolder();
    const std::string file = (folder / "a.dwg").string();
    std::ofstream(file) << "a";
    std::istringstream in("File\n" + file + std::string(1, '\0') + "x,nul\n" + file + ",kept\n");
    std::ostringstream out;
    EXPECT_EQ(acx::workingCsv(in, out, [](const std::string&) {}), 1);
    EXPECT_EQ(out.str(), "File\n" + file + ",kept\n");
}

// The fuzzer's seeds and finds, read as the import reads its list
// (tests/fuzz/acxcsv_input.h aborts on a wrong answer).
TEST(AcxImportList, EverySeedIsReadAsItsLinesSay)
{
    const fs::path folder = qantest::freshFolder();
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_ACX_TEST_DATA) / "acxcsv-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        acxcsvfuzz::readList(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 6u);
}

} // namespace
