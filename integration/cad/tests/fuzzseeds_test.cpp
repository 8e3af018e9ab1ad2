// integration/cad/tests/fuzzseeds_test.cpp — every seed of the fuzzer
// through the same readers, in the ordinary test run.

#include "integration/cad/tests/fuzz/cadfuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

TEST(CadFuzzSeeds, EverySeedPassesTheReaders)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_CAD_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cadfuzz::oneInput(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 9);
}
