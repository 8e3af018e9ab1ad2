// The raster chains over hostile bytes: the seeds and a few thousand of their
// mutations through the fuzzer's own entry, under the sanitizers.

#include "imaging/raster/tests/fuzz/rasterany.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RasterChains, HostileBytesNeverCrashOrLeak)
{
    std::vector<Bytes> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_PTX_SEEDS)) {
        // Searching backwards from position 0 can match only at the start, so this keeps the files
        // whose names begin with the prefix.
        if (entry.path().filename().string().rfind("raster-", 0) != 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Stops before the mutation loop, whose choice of a seed divides by the corpus size.
    ASSERT_GE(corpus.size(), 4u);
    for (const Bytes& seed : corpus)
        vexa::test::readAnything(seed.data(), seed.size());
    // The fixed seed repeats the same numbers on each run, but the directory order is unspecified,
    // so a number may pick another file.
    std::mt19937 random(20261231);
    for (int i = 0; i < 4000; ++i) {
        Bytes input;
        // Every fifth input is pure noise of 0 to 79 bytes.
        if (i % 5 == 0) {
            input.resize(random() % 80);
            for (auto& b : input)
                b = std::uint8_t(random());
        } else {
            input = corpus[random() % corpus.size()];
            for (int k = 0, n = 1 + int(random() % 5); k < n; ++k)
                input[random() % input.size()] = std::uint8_t(random());
            // About one mutation in four is also cut short, anywhere from empty to full length.
            if (random() % 4 == 0)
                input.resize(random() % (input.size() + 1));
        }
        vexa::test::readAnything(input.data(), input.size());
    }
}

} // namespace
