// imaging/jpeg/jpegpalettes.h — the chroma levels, the palettes and the
// nearest-colour rule behind the palette maps: shared by the library and by
// the build's generator, which fills the maps once, when the library is
// built, so that they are constant data that costs nothing at load.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexajpg::palettes {

constexpr std::uint8_t kCbStarts[17] = {0, 35, 60, 79, 93, 104, 113, 120, 126, 131, 137, 144, 153, 164, 178, 197, 222};
constexpr std::uint8_t kCrStarts[15] = {0, 40, 66, 86, 101, 112, 120, 126, 131, 137, 145, 156, 171, 191, 217};

template <std::size_t N>
constexpr std::array<std::uint8_t, 256> levels(const std::uint8_t (&starts)[N], int step)
{
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int level = 0;
        while (level + 1 < static_cast<int>(N) && starts[level + 1] <= v)
            ++level;
        t[v] = static_cast<std::uint8_t>(level * step);
    }
    return t;
}

constexpr auto kCbLevels = levels(kCbStarts, 15);
constexpr auto kCrLevels = levels(kCrStarts, 1);

constexpr std::array<std::uint8_t, 768> vgaPalette()
{
    constexpr std::uint8_t colours[16][3] = {
        {255, 255, 255}, {255, 0, 0},   {0, 0, 255},   {255, 0, 255}, {0, 255, 0},     {255, 255, 0},
        {0, 255, 255},   {0, 0, 0},     {128, 128, 128}, {128, 0, 0}, {0, 0, 128},     {128, 0, 128},
        {0, 128, 0},     {128, 128, 0}, {0, 128, 128}, {204, 204, 204}};
    std::array<std::uint8_t, 768> p{};
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            p[3 * i + k] = colours[i][k];
    return p;
}

constexpr std::array<std::uint8_t, 768> xgaPalette()
{
    std::array<std::uint8_t, 768> p{};
    auto put = [&](int index, int r, int g, int b) {
        p[3 * index] = static_cast<std::uint8_t>(r);
        p[3 * index + 1] = static_cast<std::uint8_t>(g);
        p[3 * index + 2] = static_cast<std::uint8_t>(b);
    };
    // The 6 x 6 x 6 cube: red levels 0 to 2 first, then 40 greys, then the rest.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const int index = 36 * r + 6 * g + b + (r >= 3 ? 40 : 0);
                put(index, 51 * r, 51 * g, 51 * b);
            }
    for (int k = 1; k <= 40; ++k) {
        const int grey = (k * 255 * 2 + 41) / (2 * 41);   // k * 255 / 41, rounded
        put(107 + k, grey, grey, grey);
    }
    return p;
}

// The palette of 32 greys and a 7 x 8 x 4 cube that the toolkit describes
// as its colour space 4: greys 1, 8 ... 246, 254 first, then red, green and
// blue levels rounded from 6, 7 and 3 steps, blue the fastest.
constexpr std::array<std::uint8_t, 768> bgaPalette()
{
    std::array<std::uint8_t, 768> p{};
    auto level = [](int k, int steps) { return static_cast<std::uint8_t>((k * 255 * 2 + steps) / (2 * steps)); };
    for (int k = 0; k < 32; ++k) {
        const int g = k == 0 ? 1 : k == 31 ? 254 : k * 255 / 31;
        p[3 * k] = p[3 * k + 1] = p[3 * k + 2] = static_cast<std::uint8_t>(g);
    }
    for (int r = 0; r < 7; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                const int e = 32 + 32 * r + 4 * g + b;
                p[3 * e] = level(r, 6);
                p[3 * e + 1] = level(g, 7);
                p[3 * e + 2] = level(b, 3);
            }
    return p;
}

constexpr std::array<std::uint8_t, 768> greyPalette()
{
    std::array<std::uint8_t, 768> p{};
    for (int k = 0; k < 16; ++k)
        p[3 * k] = p[3 * k + 1] = p[3 * k + 2] = static_cast<std::uint8_t>(17 * k);
    return p;
}

constexpr std::array<std::uint8_t, 1026> greyMap()
{
    std::array<std::uint8_t, 1026> m{};
    for (int index = 0; index < 256; ++index) {
        const int v = (index & 0xFC) >> 2;
        const int phase = index & 3;
        int level = 0;
        if (v >= 2) {
            const int k = (v - 2) / 4, r = (v - 2) % 4;
            const bool up = (r == 1 && phase == 1) || (r == 2 && (phase == 0 || phase == 2)) ||
                            (r == 3 && phase != 1);
            level = std::min(k + (up ? 1 : 0), 15);
        }
        m[index] = static_cast<std::uint8_t>(level);
    }
    return m;
}

constexpr auto kVga = vgaPalette();
constexpr auto kXga = xgaPalette();
constexpr auto kBga = bgaPalette();
constexpr auto kGrey = greyPalette();
constexpr auto kGreyMapTable = greyMap();

// The centre of each chroma level's range.
template <std::size_t N>
constexpr int levelCentre(const std::uint8_t (&starts)[N], int level)
{
    const int end = level + 1 < static_cast<int>(N) ? starts[level + 1] : 256;
    return (starts[level] + end - 1) / 2;
}

// Fills a map: each entry names the palette colour nearest to the colour of
// its luminance and chroma levels, with a 2 x 2 ordered dither of the
// luminance spreading the error over neighbouring samples.
inline void buildMap(std::uint8_t* map, const std::uint8_t* palette, int colours, double ditherStep)
{
    // By phase: the right-hand pixel of a line's pair rises first, then the
    // left-hand one of the next line, so that a grey of 150 on the 16 colours
    // gives 8, 15 on one line and 8, 8 on the next.
    static constexpr double kBayer[4] = {-0.375, 0.375, 0.125, -0.125};
    std::memset(map, 0, 65536);
    for (int cbLevel = 0; cbLevel < 17; ++cbLevel)
        for (int crLevel = 0; crLevel < 15; ++crLevel) {
            const int chroma = 15 * cbLevel + crLevel;
            const int cb = levelCentre(kCbStarts, cbLevel), cr = levelCentre(kCrStarts, crLevel);
            for (int y4 = 0; y4 < 256; y4 += 4)
                for (int phase = 0; phase < 4; ++phase) {
                    const double y = y4 + 1.5 + kBayer[phase] * ditherStep;
                    const double r = y + 1.402 * (cr - 128);
                    const double g = y - 0.34414 * (cb - 128) - 0.71414 * (cr - 128);
                    const double b = y + 1.772 * (cb - 128);
                    int best = 0;
                    double bestDistance = 1e30;
                    for (int i = 0; i < colours; ++i) {
                        const double dr = r - palette[3 * i], dg = g - palette[3 * i + 1], db = b - palette[3 * i + 2];
                        const double distance = 0.30 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            best = i;
                        }
                    }
                    map[(chroma << 8) | y4 | phase] = static_cast<std::uint8_t>(best);
                }
        }
}

} // namespace vexajpg::palettes
