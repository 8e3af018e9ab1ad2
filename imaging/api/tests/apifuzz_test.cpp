// The interface fuzzer's inputs as a sanitized test: every seed document
// (each format the data-stream manager reads) and mutations of them.

#include "imaging/api/tests/fuzz/apiany.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace apifuzz {

// Feeds seed files and damaged copies of them through the interface, where a crash or a sanitizer
// report is the failure looked for. Each seed is read in pieces and run through the object script,
// while its mutations are only read. The library is initialized once before the loop and
// terminated after it.
std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ApiFuzzSeeds, EverySeedAndItsMutationsPassTheInterface)
{
    rcStruct rc{44, 0};
    ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    // A fixed seed repeats the same random numbers on each run.
    std::mt19937 random(135);
    std::size_t seen = 0;
    for (const char* folder : {QAN_MODCA_SEEDS, QAN_DS_SEEDS, QAN_TEXT_SEEDS, QAN_RASTER_CORPUS}) {
        std::size_t taken = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // The count comes last, so skipped files do not use up a folder's ten.
            if (!entry.is_regular_file() || entry.file_size() > 65536 || entry.path().extension() == ".pnm" ||
                ++taken > 10)
                continue;
            std::vector<std::uint8_t> seed = bytesOf(entry.path());
            SCOPED_TRACE(entry.path().string());
            vexa::test::readInPieces(seed.data(), seed.size());
            vexa::test::scriptObjects(seed.data(), seed.size());
            // An empty seed is left out because the modulo below would divide by zero.
            for (int m = 0; m < 2 && !seed.empty(); ++m) {
                std::vector<std::uint8_t> mutated = seed;
                for (int k = 0; k < 4; ++k)
                    mutated[random() % mutated.size()] ^= std::uint8_t(1u << (random() % 8));
                // Cuts off at most a quarter: 100 bytes lose 0 to 25.
                mutated.resize(mutated.size() - random() % (mutated.size() / 4 + 1));
                vexa::test::readInPieces(mutated.data(), mutated.size());
            }
            ++seen;
        }
    }
    // With ten files at most from each folder, this needs at least three folders to contribute.
    EXPECT_GT(seen, 20u);
    SimTbsTerminate(&rc);
}

} // namespace apifuzz
