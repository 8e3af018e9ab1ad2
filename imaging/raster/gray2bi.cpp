// imaging/raster/gray2bi.cpp — the dithering kernels and the image-rectangle
// stage.

#include "imaging/raster/gray2bi.h"

#include <algorithm>

#undef VEXA_UNIT
// Reads a grey source strip by strip and writes it as thresholded bits into a 1-bit buffer.
// readRect clips the request, loads each strip and describes it in a DitherBlock; ditherBlock
// chooses the kernel for the depth, and the kernel runs ditherLine on each line with a small
// function that fetches one grey value. Rows of the matrix follow the image line and columns the
// destination bit, so the pattern runs on unbroken from strip to strip.
#define VEXA_UNIT "gray2bi"

namespace vexa {

namespace {

// [type][0: 4-bit, 1: 8-bit][row * 4 + column]
constexpr std::uint8_t kMatrices[4][2][16] = {
    {{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
     {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
    {{14, 12, 6, 4, 10, 8, 2, 0, 5, 3, 13, 11, 1, 0, 9, 7},
     {241, 211, 120, 90, 181, 151, 60, 30, 105, 75, 226, 196, 45, 30, 166, 136}},
    {{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0},
     {241, 226, 211, 196, 181, 166, 151, 136, 120, 105, 90, 75, 60, 45, 30, 30}},
    {{2, 4, 8, 0, 10, 14, 13, 5, 6, 11, 12, 9, 0, 7, 3, 1},
     {60, 90, 151, 30, 181, 241, 226, 105, 120, 196, 211, 166, 30, 136, 75, 45}},
};

// Bits outside the mask always survive. With target 0xF0, bits 0x0C and mask 0x3C, replace gives
// 0xCC and AND gives 0xC0.
inline void combine(std::uint8_t& target, std::uint8_t bits, std::uint8_t mask, std::uint32_t mode)
{
    switch (mode) {
    case kCombineReplace: target = static_cast<std::uint8_t>((target & ~mask) | (bits & mask)); break;
    // Setting the bits outside the mask to 1 makes the AND leave them as they are.
    case kCombineAnd: target = static_cast<std::uint8_t>(target & (bits | ~mask)); break;
    case kCombineOr: target = static_cast<std::uint8_t>(target | (bits & mask)); break;
    case kCombineXor: target = static_cast<std::uint8_t>(target ^ (bits & mask)); break;
    default: break;
    }
}

// Dithers one line; Pixel(i) gives the grey value of the line's pixel i.
template <typename Pixel>
void ditherLine(const DitherBlock& b, const std::uint8_t* row, std::uint8_t* out, Pixel pixel)
{
    // A line splits into a partial first byte, whole bytes and a partial last byte. With firstBit
    // 6 and 20 pixels, pixels 0 and 1 fill bits 6 and 7, the next 16 fill two bytes, and the last
    // 2 go to bits 0 and 1.
    std::uint32_t i = 0;
    std::uint32_t bit = b.firstBit;
    // The first, partly covered byte.
    if (bit != 0) {
        std::uint8_t bits = 0;
        std::uint8_t mask = 0;
        // The test on the pixel count matters for a run that ends inside its first byte: firstBit
        // 2 with 3 pixels gives the mask 0x38.
        for (; bit < 8 && i < b.pixels; ++bit, ++i) {
            const std::uint8_t m = static_cast<std::uint8_t>(0x80u >> bit);
            mask |= m;
            if (pixel(i) > row[bit & 3])
                bits |= m;
        }
        combine(*out++, bits, mask, b.mode);
    }
    // Whole bytes: the column of bit j is j mod 4 from here on.
    for (; i + 8 <= b.pixels; i += 8) {
        std::uint8_t bits = 0;
        // Shifting left puts the first of the eight pixels into the most significant bit.
        for (std::uint32_t j = 0; j < 8; ++j)
            bits = static_cast<std::uint8_t>((bits << 1) | (pixel(i + j) > row[j & 3] ? 1 : 0));
        combine(*out++, bits, 0xFF, b.mode);
    }
    // The last, partly covered byte.
    if (i < b.pixels) {
        std::uint8_t bits = 0;
        std::uint8_t mask = 0;
        for (std::uint32_t j = 0; i < b.pixels; ++i, ++j) {
            const std::uint8_t m = static_cast<std::uint8_t>(0x80u >> j);
            mask |= m;
            if (pixel(i) > row[j & 3])
                bits |= m;
        }
        combine(*out, bits, mask, b.mode);
    }
}

} // namespace

const std::uint8_t* ditherMatrix(std::uint32_t type, std::uint16_t depth)
{
    if (type > 3 || (depth != 4 && depth != 8))
        return nullptr;
    // Every threshold lies below the greatest grey of its depth, at most 14 of 15 or 241 of 255,
    // and the comparison is strict. Full white therefore always becomes 1 and a value of 0 always
    // becomes 0.
    return kMatrices[type][depth == 8 ? 1 : 0];
}

void DitherGray8Kernel(const DitherBlock& b)
{
    for (std::uint32_t line = 0; line < b.lines; ++line) {
        const std::uint8_t* src = b.source + std::size_t{line} * b.sourceStride;
        const std::uint8_t* row = b.matrix + ((b.firstLine + line) & 3) * 4;
        ditherLine(b, row, b.destination + std::size_t{line} * b.destinationStride,
                   [src](std::uint32_t i) { return src[i]; });
    }
}

void DitherGray4Kernel(const DitherBlock& b)
{
    // With the shift set, pixel 0 is the low nibble of byte 0 and pixel 1 the high nibble of byte
    // 1.
    const std::uint32_t shift = b.lowNibbleFirst ? 1 : 0;
    for (std::uint32_t line = 0; line < b.lines; ++line) {
        const std::uint8_t* src = b.source + std::size_t{line} * b.sourceStride;
        const std::uint8_t* row = b.matrix + ((b.firstLine + line) & 3) * 4;
        ditherLine(b, row, b.destination + std::size_t{line} * b.destinationStride, [src, shift](std::uint32_t i) {
            const std::uint32_t n = i + shift;
            const std::uint8_t byte = src[n >> 1];
            return static_cast<std::uint8_t>((n & 1) ? byte & 0x0F : byte >> 4);
        });
    }
}

void ditherBlock(std::uint16_t depth, const DitherBlock& block)
{
    // Every depth but 4 goes to the 8-bit kernel, so callers have to rule out other depths first;
    // readRect does so by finding no matrix for them.
    if (depth == 4)
        DitherGray4Kernel(block);
    else
        DitherGray8Kernel(block);
}

// --- Gray2Bi ---

Gray2Bi::Gray2Bi(ImgSrc* upstream, const std::int32_t* bilevelOption) : upstream_(upstream)
{
    // Without an option the stage keeps type 0, whose matrix is one fixed threshold throughout.
    if (bilevelOption)
        option_ = *bilevelOption;
    else
        VEXA_DIAGNOSE();
    // The description's own failure (out of memory) is the stage's too.
    pending_ = colour_.pendingError();
}

// The stage owns its upstream source.
Gray2Bi::~Gray2Bi() { delete upstream_; }

Error Gray2Bi::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 1;
    return pending_;
}

Error Gray2Bi::getExtent(Rect& extent)
{
    return upstream_ ? upstream_->getExtent(extent) : VEXA_ERROR(kErrBadArgument);
}

Error Gray2Bi::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                        Rect& delivered)
{
    // Cleared first, so that every early return reports nothing as delivered.
    delivered.clear();
    if (pending_)
        return pending_;
    if (!upstream_ || !buffer)
        return VEXA_ERROR(kErrBadArgument);
    Error chain = 0;
    Rect clip;
    if (VEXA_PASS(chain, upstream_->getExtent(clip)))
        return chain;
    std::uint16_t depth = 0;
    if (VEXA_PASS(chain, upstream_->getBitsPerPixel(depth)))
        return chain;
    // The sign is checked before the cast, and a negative option gets no matrix.
    const std::uint8_t* matrix = option_ >= 0 ? ditherMatrix(static_cast<std::uint32_t>(option_), depth) : nullptr;
    if (!matrix)
        return VEXA_ERROR(kErrBadValue);   // an option outside 0..3 or a source not of 4 or 8 bits
    // Clipping to bufferRect as well keeps the writes inside the caller's buffer and makes the
    // offsets computed below non-negative.
    clip.intersectWith(bufferRect);
    clip.intersectWith(requested);
    if (clip.isEmpty())
        return 0;

    std::uint32_t stripLines = 0;
    std::uint32_t stripBytes = 0;
    std::uint16_t strips = 0;
    std::uint8_t* strip = nullptr;
    const auto width = static_cast<std::uint32_t>(clip.width);
    // The strip buffer obtained here belongs to this function, which must free it on every way out
    // from here on.
    if (VEXA_PASS(chain, ImgUtl::imageSize(depth, width, static_cast<std::uint32_t>(clip.height), stripLines,
                                           stripBytes, strips, strip)))
        return chain;
    std::uint32_t sourceStride = 0;
    std::uint32_t destinationStride = 0;
    ImgUtl::bytesPerLine(depth, width, sourceStride, 4);
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(1, static_cast<std::uint32_t>(bufferRect.width), destinationStride, 4))) {
        void* block = strip;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
        return chain;
    }

    // Distance in pixels from the left edge of the buffer to the clip.
    const std::int64_t q = std::int64_t{clip.x} - bufferRect.x;
    auto* row0 = static_cast<std::uint8_t*>(buffer) +
                 static_cast<std::size_t>(std::int64_t{clip.y} - bufferRect.y) * destinationStride;
    // A failed strip only leaves the loop: the buffer is still freed, and delivered keeps the
    // parts already written.
    Error result = 0;
    for (std::uint32_t i = 0; i < strips; ++i) {
        const std::int32_t top = clip.y + static_cast<std::int32_t>(i * stripLines);
        // The last strip may be shorter: 100 lines in strips of 32 leave 4 for the fourth.
        const std::int32_t lines = std::min<std::int32_t>(static_cast<std::int32_t>(stripLines), clip.y + clip.height - top);
        const Rect part = Rect::make(clip.x, clip.width, top, lines);
        Rect got;
        if (VEXA_PASS(result, upstream_->readRect(strip, part, part, kCombineReplace, got)))
            break;
        got.intersectWith(part);   // a source may deliver less, never more
        if (got.isEmpty())
            continue;
        // With 4-bit samples, clip.x 10, bufferRect.x 5 and got.x 13, q is 5, column 3 and bit 8.
        // Writing then starts at bit 0 of byte 1 of the line, and reading at the low nibble of
        // source byte 1.
        const std::uint32_t column = static_cast<std::uint32_t>(got.x - clip.x);
        const std::uint64_t bit = static_cast<std::uint64_t>(q) + column;
        DitherBlock block;
        block.mode = mode;
        block.firstBit = static_cast<std::uint32_t>(bit % 8);
        block.pixels = static_cast<std::uint32_t>(got.width);
        block.matrix = matrix;
        block.destinationStride = destinationStride;
        block.sourceStride = sourceStride;
        block.lines = static_cast<std::uint32_t>(got.height);
        // The line number counts from the image's origin, not from the strip's, which keeps the
        // matrix rows in step; a line of -1 still maps to row 3 after the cast.
        block.firstLine = static_cast<std::uint32_t>(got.y);
        block.lowNibbleFirst = depth == 4 && (column & 1);
        block.destination = row0 + static_cast<std::size_t>(got.y - clip.y) * destinationStride + bit / 8;
        block.source = strip + static_cast<std::size_t>(got.y - top) * sourceStride + (depth == 8 ? column : column / 2);
        ditherBlock(depth, block);
        delivered.unite(got);
    }
    void* block = strip;
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
    return result;
}

} // namespace vexa
