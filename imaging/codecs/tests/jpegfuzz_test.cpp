// The JPEG decoder bridge over hostile bytes: the seeds and a few thousand of
// their mutations through the fuzzer's own entry, under the sanitizers.

#include "imaging/codecs/tests/fuzz/jpegany.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(JpegBridgeFuzz, HostileStreamsNeverCrashOrLeak)
{
    std::vector<Bytes> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_JPEG_BRIDGE_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(corpus.size(), 4u);
    for (const Bytes& seed : corpus)
        vexa::test::decodeJpegAnything(seed.data(), seed.size());
    std::mt19937 random(20261231);
    for (int i = 0; i < 2000; ++i) {
        Bytes input = corpus[random() % corpus.size()];
        for (int k = 0, n = 1 + int(random() % 6); k < n; ++k)
            input[random() % input.size()] = std::uint8_t(random());
        if (random() % 4 == 0)
            input.resize(6 + random() % (input.size() - 5));
        vexa::test::decodeJpegAnything(input.data(), input.size());
    }
}

} // namespace
