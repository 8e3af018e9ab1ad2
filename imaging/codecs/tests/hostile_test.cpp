// The decoders fed random and damaged input: they end or fail, never read or
// write outside their buffers (the sanitizers watch), never hang.

#include "imaging/codecs/tests/fuzz/decodeany.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Directory order is unspecified, so an index into the result can name a different file on another
// machine.
std::vector<std::vector<std::uint8_t>> seeds()
{
    std::vector<std::vector<std::uint8_t>> out;
    const std::filesystem::path dir = std::filesystem::path(QAN_CODEC_SEEDS);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(HostileCodecInput, SeedsRandomBytesAndMutations)
{
    const auto corpus = seeds();
    // Stops here because the loop below takes a remainder by corpus.size(), which must not be
    // zero.
    ASSERT_FALSE(corpus.empty());
    // The constant seed repeats the same draws every run, so a failing input comes back while the
    // corpus and its order stay the same.
    std::mt19937 random(20261230);
    for (const auto& seed : corpus)
        vexa::test::decodeAnything(seed.data(), seed.size());
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> input;
        if (i % 2 == 0) {
            // From kDecodeHeader to kDecodeHeader + 599 bytes, so random inputs are never shorter
            // than the header.
            input.resize(vexa::test::kDecodeHeader + random() % 600);
            for (auto& b : input)
                b = std::uint8_t(random());
        } else {
            input = corpus[random() % corpus.size()];
            // Overwrites one to eight bytes, possibly the same one twice; an empty seed skips the
            // loop, avoiding a remainder by zero.
            for (int k = 0, n = 1 + int(random() % 8); k < n && !input.empty(); ++k)
                input[random() % input.size()] = std::uint8_t(random());
            // About one in four is cut: 100 bytes become 0 to 100, so inputs shorter than the
            // header, even empty, get through.
            if (random() % 4 == 0)
                input.resize(random() % (input.size() + 1));
        }
        vexa::test::decodeAnything(input.data(), input.size());
    }
}

} // namespace
