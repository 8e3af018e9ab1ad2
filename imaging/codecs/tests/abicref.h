// imaging/codecs/tests/abicref.h — a reference ABIC encoder for the tests:
// the probability states and context template written from the coding's
// definition (the context straight from the pixel sequence), the code value
// kept exactly, bytes after 0xFF carrying 7 bits.
#pragma once

#include "imaging/codecs/abic.h"

#include <cstdint>
#include <vector>

namespace vexa::test {

// Pixels 0 (the coding's white) and 1, line after line.
inline std::vector<std::uint8_t> abicEncode(const std::vector<std::vector<std::uint8_t>>& image, std::uint32_t w)
{
    const std::uint32_t h = static_cast<std::uint32_t>(image.size());
    auto p = [&](std::int64_t i) -> std::uint32_t {
        if (i < 0)
            return 0;
        return image[std::size_t(i / w)][std::size_t(i % w)];
    };
    // Bit 1 of the template at pixel i, whose history gives bits 2 to 5: the
    // pixel two right of the one above, wrapping into the line itself at
    // its end. Lines of three pixels take it as the steps of the decoder
    // define them.
    std::vector<std::uint8_t> above(std::size_t(w) * h + 1);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::int64_t i = std::int64_t(y) * w + x;
            std::uint32_t b;
            if (w >= 4)
                b = p(i - w + 2);
            else if (x == 0)
                b = y == 0 ? 0 : p(i - 3) ^ p(i - 2) ^ p(i - 1);
            else
                b = p(std::int64_t(y) * w);
            above[std::size_t(i)] = std::uint8_t(b);
        }
    auto bit1 = [&](std::int64_t i) -> std::uint32_t { return i < 0 ? 0 : above[std::size_t(i)]; };

    std::uint8_t state[abic::kContexts] = {};
    std::uint8_t sense[abic::kContexts];
    for (int r = 0; r < abic::kContexts; ++r)
        sense[r] = std::uint8_t(r & 1);
    std::vector<std::uint8_t> low(64);   // bit t has the weight 2^-(t+1)
    std::uint32_t a = 0x8000;
    std::uint64_t shift = 0;
    auto addBit = [&](std::uint64_t t) {
        if (low.size() <= t + 64)
            low.resize(std::size_t(t) + 128);
        while (low[std::size_t(t)]) {
            low[std::size_t(t)] = 0;
            --t;
        }
        low[std::size_t(t)] = 1;
    };
    for (std::int64_t i = 0; i < std::int64_t(w) * h; ++i) {
        const std::uint32_t r = p(i - 1) | bit1(i) << 1 | bit1(i - 1) << 2 | bit1(i - 2) << 3 | bit1(i - 3) << 4 |
                                bit1(i - 4) << 5 | p(i - 2) << 6;
        const std::uint32_t left = p(i - 1);
        const std::uint32_t mps = sense[r] ? 1 - left : left;
        const std::uint8_t s = state[r];
        const std::uint32_t q = std::uint32_t(abic::kStateTable[s].qe) << 3;
        if (p(i) == mps) {
            for (int k = 0; k < 16; ++k)
                if ((q >> k) & 1)
                    addBit(14 + shift - std::uint64_t(k));
            a -= q;
            if (a >= 0x8000)
                continue;
            state[r] = abic::kStateTable[s].nextMps;
        } else {
            a = q;
            if (s == 0)
                sense[r] ^= 1;
            state[r] = abic::kStateTable[s].nextLps;
        }
        while (a < 0x8000) {
            a <<= 1;
            ++shift;
        }
    }
    // The lowest value of the interval, to well past the last bit decided.
    const std::uint64_t bits = 15 + shift + 16;
    low.resize(std::size_t(bits) + 8);
    std::vector<std::uint8_t> out;
    bool afterFf = false;
    for (std::uint64_t t = 0; t < bits;) {
        const int n = afterFf ? 7 : 8;
        std::uint32_t v = 0;
        for (int k = 0; k < n; ++k)
            v = v << 1 | low[std::size_t(t++)];
        out.push_back(std::uint8_t(v));
        afterFf = v == 0xFF;
    }
    return out;
}

} // namespace vexa::test
