// imaging/codecs/tests/fuzz/decodeany.h — decodes hostile bytes with one of
// the toolkit's decoders, chosen and shaped by the input's first bytes: the
// body of the codec fuzzer and of the tests that feed it random input.
#pragma once

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/tests/memcoded.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexa::test {

// Header: decoder, colour space, depth, width (2 bytes), height (2 bytes),
// alignment, value; then the coded bytes.
constexpr std::size_t kDecodeHeader = 9;

inline void decodeAnything(const std::uint8_t* data, std::size_t size)
{
    if (size < kDecodeHeader || size > (1u << 20))
        return;
    static constexpr Compression kDecoders[] = {Compression::PackBits, Compression::BmpRle, Compression::Pcx,
                                                Compression::Gif,      Compression::None,   Compression::G4Mmr,
                                                Compression::G3Mh,     Compression::G3Mr,   Compression::Tiff2,
                                                Compression::OrvMmr,   Compression::Abic,   Compression::GrayAbic};
    const Compression c = kDecoders[data[0] % (sizeof kDecoders / sizeof kDecoders[0])];
    static constexpr std::uint8_t kDepths[] = {1, 4, 8, 24};
    // The bilevel decoders take one bit a pixel (grey ABIC four) and little else.
    const bool bilevel = c == Compression::G4Mmr || c == Compression::G3Mh || c == Compression::G3Mr ||
                         c == Compression::Tiff2 || c == Compression::OrvMmr || c == Compression::Abic;
    const std::uint8_t depth = bilevel ? 1 : c == Compression::GrayAbic ? 4 : kDepths[data[2] % 4];
    const std::uint32_t colour = depth == 1 ? kColourBilevel : depth == 4 ? kColourGrey16 : depth == 8 ? kColourGrey256 : kColourRgb;
    const std::uint32_t width = 1 + ((data[3] | data[4] << 8) % 2048);
    const std::uint32_t height = 1 + ((data[5] | data[6] << 8) % 512);
    const std::uint16_t alignment = static_cast<std::uint16_t>(1 + data[7] % 8);
    const std::uint32_t value = data[8] & 1;
    std::unique_ptr<EncDesc> e(encoding(c, colour, 1, depth, value, data[1] & 1, (data[1] >> 1) & 1, (data[1] >> 2) & 1));
    if (e->pendingError())
        return;
    MemPipe pipe(e.get(), std::vector<std::uint8_t>(data + kDecodeHeader, data + size));
    const std::uint32_t dimensions[2] = {width, height};
    RasFilt* chain = nullptr;
    if (EncPipe::openRasterPipe(pipe, chain, nullptr, nullptr, nullptr, 1, dimensions, alignment) || !chain) {
        delete chain;
        return;
    }
    std::unique_ptr<RasFilt> owner(chain);
    std::uint32_t stride = 0;
    chain->getBytesPerLine(stride);
    if (stride == 0 || stride > (1u << 16))
        return;
    std::vector<std::uint8_t> lines(std::size_t(stride) * 16);
    for (std::uint32_t read = 0; read <= height;) {
        std::uint32_t got = 0;
        if (chain->readLines(lines.data(), 16, got) || got == 0)
            break;
        read += got;
    }
    std::uint32_t at = 0;
    chain->seekLine(static_cast<std::int32_t>(height / 2), kLineFromStart, at);
    std::uint32_t got = 0;
    chain->readLines(lines.data(), 3, got);
}

} // namespace vexa::test
