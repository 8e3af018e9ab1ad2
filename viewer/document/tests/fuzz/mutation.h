// viewer/document/tests/fuzz/mutation.h — the seeded mutation loop the
// viewer's reader tests run under ctest: each seed is read, then so many
// mutations of them (QAN_FUZZ_ITERATIONS runs more): bits flipped, 32-bit
// lengths and offsets made large, small or odd, bytes cut, added, taken out.
// The seeds are those the test makes and every file of the libFuzzer
// program's seed folder in the tree (the valid forms and the finds kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace viewerfuzz {

using Bytes = std::vector<std::uint8_t>;

inline int fuzzIterations(int fallback)
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

inline void mutate(Bytes& data, std::mt19937& random)
{
    static const std::uint32_t words[] = {0, 1, 3, 8, 15, 16, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF, 0x10000, 48};
    const std::size_t at = data.empty() ? 0 : random() % data.size();
    switch (random() % 5) {
    case 0:
        if (!data.empty())
            data[at] ^= std::uint8_t(1u << (random() % 8));
        break;
    case 1:   // a length or an offset made large, small or odd
        if (data.size() >= 4) {
            const std::size_t word = (at & ~std::size_t{3}) % (data.size() - 3);
            const std::uint32_t v = words[random() % std::size(words)] + std::uint32_t(random() % 3);
            for (int i = 0; i < 4; ++i)
                data[word + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        }
        break;
    case 2:
        data.resize(at);
        break;
    case 3:
        data.insert(data.begin() + std::ptrdiff_t(at), std::uint8_t(random()));
        break;
    default:
        if (!data.empty())
            data.erase(data.begin() + std::ptrdiff_t(at));
    }
}

// Reads every seed, then iterations mutations of them (one to four changes
// each) from the random seed.
inline void readMutations(const std::vector<Bytes>& seeds, int iterations, unsigned seed,
                          const std::function<void(const Bytes&)>& read)
{
    for (const Bytes& s : seeds)
        read(s);
    std::mt19937 random(seed);
    for (int i = 0; i < fuzzIterations(iterations); ++i) {
        Bytes data = seeds[random() % seeds.size()];
        for (int m = 1 + int(random() % 4); m > 0; --m)
            mutate(data, random);
        read(data);
    }
}

// The made seeds followed by every file of folder, the libFuzzer program's
// seeds in the tree, which it is started on by hand (`<name>_fuzzer folder`).
// QAN_FUZZ_SEED_DIR makes the test write its made seeds there as
// <prefix>-1, <prefix>-2 ..., which remakes the folder when a form changes.
inline std::vector<Bytes> withFolderSeeds(std::vector<Bytes> made, const std::filesystem::path& folder,
                                          const char* prefix)
{
    if (const char* out = std::getenv("QAN_FUZZ_SEED_DIR")) {
        int n = 0;
        for (const Bytes& seed : made) {
            std::ofstream file(std::filesystem::path(out) / (std::string(prefix) + "-" + std::to_string(++n)),
                               std::ios::binary);
            file.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        made.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return made;
}

} // namespace viewerfuzz
