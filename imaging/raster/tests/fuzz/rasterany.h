// imaging/raster/tests/fuzz/rasterany.h — any bytes as a small picture and a
// chain of turning, scaling, widening and clipping sources over it, read by a
// few rectangles. Shared by the libFuzzer program and the sanitized test that
// runs it over mutations.
#pragma once

#include "imaging/raster/imgcpy.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"
#include "imaging/raster/tests/memras.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::test {

// The input read a byte at a time; past its end every byte is 0.
class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t between(std::int32_t low, std::int32_t high) { return low + next() % (high - low + 1); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline void readAnything(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    static constexpr std::uint16_t kDepths[] = {1, 4, 8, 24};
    static constexpr std::uint32_t kColours[] = {kColourBilevel, kColourGrey16, kColourGrey256, kColourRgb};
    const std::uint8_t kind = in.next() % 4;
    std::uint16_t depth = kDepths[kind];
    const auto width = std::uint32_t(in.between(1, 40)), height = std::uint32_t(in.between(1, 40));
    std::uint32_t stride = 0;
    ImgUtl::bytesPerLine(depth, width, stride, 1);
    std::vector<std::vector<std::uint8_t>> rows(height, std::vector<std::uint8_t>(stride));
    // The pixels come after the chain's choices, so that short inputs still
    // give every chain; a picture of n bytes repeats them.
    const std::uint8_t choices[12] = {in.next(), in.next(), in.next(), in.next(), in.next(), in.next(),
                                      in.next(), in.next(), in.next(), in.next(), in.next(), in.next()};
    std::vector<std::uint8_t> pixels;
    for (std::uint8_t b = in.next(), n = b % 32; n > 0; --n)
        pixels.push_back(in.next());
    std::size_t k = 0;
    for (auto& row : rows)
        for (auto& b : row)
            b = pixels.empty() ? std::uint8_t(k++ * 37) : pixels[k++ % pixels.size()];

    // Upstream lines: turned, or widened or narrowed in grey.
    RasFilt* lines = new MemRas(kColours[kind], depth, width, rows);
    static constexpr std::uint16_t kAngles[] = {0, 90, 180, 270, 90, 180, 270, 45};
    if (choices[0] & 1)
        lines = new RasRot(lines, kAngles[(choices[0] >> 1) % 8]);
    if ((choices[0] & 0x10) && depth == 4) {
        lines = new C41281(lines, 4);
        depth = 8;
    } else if ((choices[0] & 0x10) && depth == 8 && kind == 2) {
        lines = new C81241(lines, 4);
        depth = 4;
    }

    // Scaled and moved, with the thin-line option or a bad one now and then.
    static constexpr std::int32_t kSteps[][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {2, 1}, {3, 1}, {3, 2},
                                                 {5, 7}, {1, 8}, {7, 1}, {1, 5}, {4, 3}, {7, 5}, {1, 16}, {5, 1}};
    const auto* xs = kSteps[choices[1] % 16];
    const auto* ys = kSteps[choices[2] % 16];
    const Map mapping(Float(xs[0], xs[1]), double(std::int8_t(choices[3]) % 24), Float(ys[0], ys[1]),
                      double(std::int8_t(choices[4]) % 24));
    const std::uint32_t option = choices[5] % 8 == 7 ? 2u : choices[5] % 2;
    ImgSrc* image = new RasImScl(lines, mapping, option);

    // Image stages over it.
    if (choices[6] & 1)
        image = new ImgRot(image, kAngles[(choices[6] >> 1) % 8]);
    if ((choices[6] & 0x10) && depth < 8)
        image = new ImgBpp(image, choices[6] & 0x20 ? 8 : 4);
    if (choices[6] & 0x40) {
        const Rect clip{std::int32_t(std::int8_t(choices[7]) % 40), std::int32_t(choices[8] % 64),
                        std::int32_t(std::int8_t(choices[9]) % 40), std::int32_t(choices[10] % 64)};
        image = new ImgClpFl(image, clip, choices[6] >> 7);
    }

    std::uint16_t outDepth = 0;
    Rect extent;
    if (!image->getBitsPerPixel(outDepth) && !image->getExtent(extent) && image->getColInfo() &&
        (outDepth == 1 || outDepth == 4 || outDepth == 8 || outDepth == 24)) {
        // A few requests inside buffers a little larger, near the extent.
        for (int r = 0, n = 1 + choices[11] % 4; r < n; ++r) {
            const Rect requested{extent.x + in.between(-8, 8), in.between(0, 64), extent.y + in.between(-8, 8),
                                 in.between(0, 64)};
            const std::int32_t left = in.between(0, 9), top = in.between(0, 3);
            const Rect bufferRect{requested.x - left, requested.width + left + in.between(0, 9), requested.y - top,
                                  requested.height + top + in.between(0, 3)};
            std::uint32_t bufferStride = 0;
            ImgUtl::bytesPerLine(outDepth, std::uint32_t(bufferRect.width), bufferStride, 4);
            std::vector<std::uint8_t> buffer(std::size_t(bufferStride) * std::size_t(bufferRect.height) + 1, 0x5A);
            Rect delivered;
            image->readRect(buffer.data(), bufferRect, requested, in.next() % 5, delivered);
        }
    }
    delete image;
}

} // namespace vexa::test
