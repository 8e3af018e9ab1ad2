// integration/installer/tests/fuzzseeds_test.cpp — every seed of the
// fuzzer, and many changed copies of each, through the same readers in the
// ordinary test run.

#include "integration/installer/tests/fuzz/installerfuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Replays the fuzzer's seed files, and up to 300 altered copies of each, through the one fuzz
// entry, where a broken promise aborts the whole run. The generator starts from a fixed number, so
// a sequence of changes can be repeated.
TEST(InstallerFuzzSeeds, EverySeedAndItsMutationsPassTheReaders)
{
    int seeds = 0;
    std::mt19937 random(127);
    for (const auto& entry : std::filesystem::directory_iterator(QAN_INSTALLER_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        installerfuzz::oneInput(bytes.data(), bytes.size());
        for (int round = 0; round < 300 && bytes.size() > 1; ++round) {
            std::vector<std::uint8_t> changed = bytes;
            // Byte 0 chooses the reader, so only later bytes change.
            for (int k = 0; k < 3; ++k)
                changed[1 + random() % (changed.size() - 1)] = static_cast<std::uint8_t>(random());
            // The cut leaves from one byte to the full length.
            changed.resize(1 + random() % (changed.size()));
            installerfuzz::oneInput(changed.data(), changed.size());
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 3);
}
