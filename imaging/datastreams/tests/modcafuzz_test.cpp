// The fuzzers' entries over their seeds and over damaged copies of them,
// under the sanitizers in every run: hand-made fixtures and FOP's output.

#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/datastreams/tests/fuzz/modcaany.h"

#include <fstream>
#include <random>

namespace modcafuzztest {

using namespace vexa::test;

std::vector<std::uint8_t> contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ModcaFuzzEntries, SeedsAndDamagedCopiesReadCleanly)
{
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MODCA_SEEDS))
        corpus.push_back(contentsOf(entry.path().string()));
    ASSERT_GE(corpus.size(), 4u);
    for (const auto& seed : corpus) {
        readModcaAnything(seed.data(), seed.size());
        readIocaAnything(seed.data(), seed.size());
        readPtocaAnything(seed.data(), seed.size());
    }
    std::mt19937 random(20261231);
    // Damage aimed at the places readers trust: lengths, class bytes,
    // identifiers and counts.
    const std::uint8_t likely[] = {0x00, 0xFF, 0x7F, 0x80, 0xD3, 0x5A, 0xEE, 0xFE, 0x92, 0x08, 0x10};
    for (int i = 0; i < 1200; ++i) {
        std::vector<std::uint8_t> input = corpus[random() % corpus.size()];
        for (int k = 0, n = 1 + int(random() % 4); k < n && !input.empty(); ++k)
            input[random() % input.size()] = i % 2 ? std::uint8_t(random()) : likely[random() % sizeof likely];
        if (random() % 4 == 0)
            input.resize(random() % (input.size() + 1));
        switch (i % 3) {
        case 0: readModcaAnything(input.data(), input.size()); break;
        case 1: readIocaAnything(input.data(), input.size()); break;
        default: readPtocaAnything(input.data(), input.size()); break;
        }
    }
}

} // namespace modcafuzztest
