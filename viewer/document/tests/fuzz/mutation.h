// viewer/document/tests/fuzz/mutation.h — the seeded mutation loop the
// viewer's reader tests run under ctest: each seed is read, then so many
// mutations of them (QAN_FUZZ_ITERATIONS runs more): bits flipped, 32-bit
// lengths and offsets made large, small or odd, bytes cut, added, taken out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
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

} // namespace viewerfuzz
