// imaging/codecs/abic.cpp — the ABIC arithmetic decoder.

#include "imaging/codecs/abic.h"

#include <algorithm>

namespace vexa {

namespace abic {

const State kStateTable[kStates] = {
    {0xAC1, 1, 0},   {0xA81, 2, 0},   {0xA01, 3, 1},   {0x901, 4, 2},   {0x701, 5, 3},   {0x681, 6, 4},
    {0x601, 7, 5},   {0x501, 8, 5},   {0x481, 9, 6},   {0x441, 10, 7},  {0x381, 11, 8},  {0x301, 12, 9},
    {0x2C1, 13, 10}, {0x281, 14, 11}, {0x241, 15, 12}, {0x181, 16, 13}, {0x121, 17, 14}, {0xE1, 18, 15},
    {0xA1, 19, 16},  {0x71, 20, 17},  {0x59, 21, 18},  {0x53, 22, 19},  {0x27, 23, 20},  {0x17, 24, 21},
    {0x13, 25, 21},  {0xB, 26, 23},   {0x7, 27, 23},   {0x5, 28, 25},   {0x3, 29, 25},   {0x1, 29, 27},
};

} // namespace abic

namespace {

constexpr std::uint8_t kMarkerFloor = 0x90;   // 0xFF followed by this or more is a marker
constexpr int kLateDoublings = 3;             // a byte may come this many doublings late

} // namespace

bool AbicDecoder::init(std::uint32_t width)
{
    if (width < 3)
        return false;
    width_ = width;
    start();
    return true;
}

void AbicDecoder::start()
{
    live_ = Registers{};
    for (int r = 0; r < abic::kContexts; ++r)
        live_.sense[r] = static_cast<std::uint8_t>(r & 1);   // every context first predicts white
    saved_ = live_;
}

AbicDecoder::Result AbicDecoder::decodeLine(const std::uint8_t* input, std::uint32_t held, std::uint64_t& bitPos,
                                            const std::uint16_t* ref, std::uint32_t refCount,
                                            std::uint16_t* changes, std::uint32_t& count, bool inputEnded)
{
    (void)inputEnded;   // a line is decoded only with all its bytes in hand
    saved_ = live_;
    Registers& g = live_;
    std::uint32_t at = static_cast<std::uint32_t>(bitPos >> 3);
    bool marker = false;

    // Takes in the next byte; false when none is in hand (or at a marker).
    auto takeByte = [&]() -> bool {
        if (at >= held)
            return false;
        const std::uint8_t y = input[at];
        const int late = -g.ct;   // 0 when the byte comes on time
        if (g.afterFf) {
            if (y >= kMarkerFloor) {
                marker = true;
                return false;
            }
            g.c += std::uint32_t(y) << (10 + late);
            g.ct += 7;
        } else {
            g.c += std::uint32_t(y) << (9 + late);
            g.ct += 8;
        }
        g.afterFf = y == 0xFF;
        ++at;
        return true;
    };
    // Doubles A and C until A is normal again; false when a byte is needed
    // that is not there.
    auto renormalise = [&]() -> bool {
        while (g.a < 0x8000) {
            if (g.ct <= -kLateDoublings && !takeByte())
                return false;
            g.a <<= 1;
            g.c <<= 1;
            --g.ct;
            if (g.ct <= 0)
                takeByte();
            if (marker)
                return false;
        }
        return true;
    };

    if (!g.begun) {
        if (held < at + 2)
            return Result::NeedInput;
        const std::uint32_t b0 = input[at];
        const std::uint32_t b1 = input[at + 1];
        if (b0 != 0xFF) {
            g.c = ((b0 << 8) | b1) << 15;
            g.ct = 2;
        } else {
            if (b1 >= kMarkerFloor)
                return Result::Marker;
            g.c = (0x7F80 + b1) << 16;
            g.ct = 1;
        }
        g.afterFf = b1 == 0xFF;
        g.a = 0x8000;
        g.begun = true;
        at += 2;
    }

    const std::uint32_t w = width_;
    std::uint8_t r = g.context;
    // Bit 1 of pixel 0 is column 2 of the line above.
    std::uint32_t k = 0;
    while (k < refCount && ref[k] < 2)
        ++k;
    if (k < refCount && ref[k] == 2) {
        r ^= 2;
        ++k;
    }
    std::uint32_t n = 0;
    bool flipLast = false;   // bit 1 of column w − 1 flips: column 1 differs from column 0
    std::uint8_t previous = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
        // In a context that leads to itself and predicts its left neighbour,
        // most probable decisions follow one another without renormalising
        // until A or the code value runs out or the line above changes: take
        // them at once.
        if (x > 0 && g.sense[r] == 0 && abic::link(r) == r && g.ct > -kLateDoublings) {
            const std::uint32_t q = std::uint32_t(abic::kStateTable[g.state[r]].qe) << 3;
            const std::uint32_t above = k < refCount ? ref[k] : w;   // the next change of the line above
            const std::uint32_t room = std::min(above, w) >= x + 3 + 1 ? std::min(above, w) - 3 - x : 0;
            std::uint32_t n = std::min((g.a - 0x8000) / q, (g.c >> 16) / q);
            n = std::min(n, room);
            if (n > 0) {
                g.c -= (q * n) << 16;
                g.a -= q * n;
                x += n - 1;   // the pixels equal their left neighbour: no change, the same context
                continue;
            }
        }
        if (g.ct <= -kLateDoublings && !takeByte())
            return marker ? Result::Marker : Result::NeedInput;
        const std::uint8_t s = g.state[r];
        const std::uint8_t sense = g.sense[r];
        const std::uint32_t q = std::uint32_t(abic::kStateTable[s].qe) << 3;
        bool lps = false;
        if ((g.c >> 16) < q) {
            lps = true;
            g.a = q;
            if (s == 0)
                g.sense[r] ^= 1;
            g.state[r] = abic::kStateTable[s].nextLps;
            if (!renormalise())
                return marker ? Result::Marker : Result::NeedInput;
        } else {
            g.c -= q << 16;
            g.a -= q;
            if (g.a < 0x8000) {
                g.state[r] = abic::kStateTable[s].nextMps;
                if (!renormalise())
                    return marker ? Result::Marker : Result::NeedInput;
            }
        }
        const std::uint8_t left = r & 1;
        const std::uint8_t pixel = static_cast<std::uint8_t>(left ^ sense ^ (lps ? 1 : 0));
        if (pixel != previous)
            changes[n++] = static_cast<std::uint16_t>(x);
        previous = pixel;

        // The context of pixel x + 1.
        std::uint8_t next = abic::link(r);
        if (pixel != left)
            next ^= 1;
        if (x + 3 < w) {
            while (k < refCount && ref[k] == x + 3) {
                next ^= 2;
                ++k;
            }
        } else if (x + 1 == w - 2) {
            // Columns w − 2 and w − 1 see the line's own first pixels above right.
            const bool blackFirst = n > 0 && changes[0] == 0;
            next = static_cast<std::uint8_t>((next & ~2u) | (blackFirst ? 2u : 0u));
            flipLast = w >= 4 && ((n > 0 && changes[0] == 1) || (n > 1 && changes[1] == 1));
        } else if (x + 1 == w - 1) {
            if (flipLast)
                next ^= 2;
        }
        r = next;
    }
    count = n;
    bitPos = std::uint64_t(at) * 8;
    g.context = r;
    return Result::Done;
}

} // namespace vexa
