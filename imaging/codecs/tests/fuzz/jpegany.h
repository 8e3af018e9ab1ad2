// imaging/codecs/tests/fuzz/jpegany.h — any bytes as a JPEG image decoded
// through the bridge: the first bytes choose the stated size, the coded
// colour space, the scales, the target and the decode option, the rest is
// the stream. Lines are read in pieces, with a seek back now and then.
// Shared by the libFuzzer program and the sanitized test that runs it.
#pragma once

#include "imaging/codecs/jpeg2ras.h"
#include "imaging/codecs/tests/memcoded.h"

#include <memory>
#include <vector>

namespace vexa::test {

inline void decodeJpegAnything(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return;
    static constexpr std::uint32_t kCoded[] = {kColourGrey256, kColourRgb, kColourYCrCb, kColourYCbCr};
    static constexpr std::uint32_t kTargets[] = {kColourBilevel, kColourGrey256, kColourFixed16, kColourCube666,
                                                 kColourRgb, kColourYCrCb, kColourYCbCr};
    static constexpr double kScales[] = {1.0, 0.5, 0.3, 0.6, 0.99, 0.125};
    const std::uint32_t width = 1 + data[0] % 96 * 8 + data[1] % 8, height = 1 + data[1] / 8 * 3;
    const std::uint32_t coded = kCoded[data[2] % 4];
    const double sx = kScales[data[3] % 6], sy = kScales[data[3] / 6 % 6];
    const std::uint32_t target = kTargets[data[4] % 7];
    const std::uint32_t option = data[5] & 1;
    const std::uint8_t count = coded == kColourGrey256 ? 1 : 3;
    std::unique_ptr<EncDesc> description(encoding(Compression::Jpeg, coded, count, 8, kJpegBaseline));
    const ColInfo wanted(target);
    Jpeg2Ras bridge(new MemCoded(*description, std::vector<std::uint8_t>(data + 6, data + size)), width, height, &sx, &sy,
                    4, &wanted, option);
    if (bridge.pendingError())
        return;
    std::uint32_t stride = 0;
    bridge.getBytesPerLine(stride);
    std::vector<std::uint8_t> lines(std::size_t(stride) * 9);
    for (int pass = 0; pass < 2; ++pass) {
        for (int reads = 0; reads < 400; ++reads) {
            std::uint32_t got = 0;
            if (bridge.readLines(lines.data(), 1 + std::uint32_t(reads) % 9, got) || got == 0)
                break;
        }
        std::uint32_t at = 0;
        if (bridge.seekLine(0, kLineFromStart, at))
            break;
    }
}

} // namespace vexa::test
