// imaging/raster/imgcpy.cpp — rectangles of pixels copied between buffers.

#include "imaging/raster/imgcpy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#undef VEXA_UNIT
// Copies a rectangle of 1, 4, 8 or 24-bit pixels from one buffer to another under a combine mode.
// copy cuts the rectangle to both buffers, derives line strides from the buffer widths, and then
// picks the cheapest route: one run over whole lines, a run per line for byte-sized pixels, or
// nibble and bit loops that keep the neighbouring pixels in shared bytes. copyRun does the byte
// work for the first two routes and for the aligned middle of bit rows.
#define VEXA_UNIT "imgcpy"

namespace vexa {

namespace {

std::uint8_t combine(std::uint32_t mode, std::uint8_t old, std::uint8_t fresh)
{
    switch (mode) {
    case kCombineReplace: return fresh;
    case kCombineAnd: return old & fresh;
    case kCombineOr: return old | fresh;
    case kCombineXor: return old ^ fresh;
    // Halving before adding keeps the sum within a byte but drops both low bits: 3 and 5 give 1 +
    // 2 = 3, and 255 with 255 gives 254.
    default: return static_cast<std::uint8_t>((old >> 1) + (fresh >> 1));
    }
}

// The 8 bits of a row that start at bit offset `at`, bits beyond `limit`
// bytes read as 0.
std::uint8_t bitsAt(const std::uint8_t* row, std::size_t at, std::size_t limit)
{
    const std::size_t byte = at >> 3;
    const unsigned shift = static_cast<unsigned>(at & 7);
    const unsigned hi = byte < limit ? row[byte] : 0;
    // The second byte is checked separately, because the last byte of a row has no neighbour
    // within the limit.
    const unsigned lo = byte + 1 < limit ? row[byte + 1] : 0;
    // For bit 13 the shift is 5: the result is the low 3 bits of byte 1 followed by the top 5 bits
    // of byte 2. The cast drops what was shifted out above.
    return static_cast<std::uint8_t>(((hi << 8 | lo) << shift) >> 8);
}

// One 1-bit row: width pixels from bit sx of source to bit dx of destination.
void copyBits(std::uint32_t mode, const std::uint8_t* source, std::size_t sourceBytes, std::size_t sx,
              std::uint8_t* destination, std::size_t dx, std::size_t width)
{
    std::size_t done = 0;
    if ((sx & 7) == (dx & 7)) {
        // In step: after the first partial byte the bytes go whole, and the
        // modes other than the average (refused for bits) act bit by bit.
        const std::size_t head = std::min<std::size_t>((8 - (dx & 7)) & 7, width);
        // From bit 3 with width 30, head is 5 and whole is 3, so 29 bits are done here and the
        // loop below writes the last one.
        const std::size_t whole = (width - head) / 8;
        if (head == 0 && whole > 0) {
            ImgCpy::copyRun(mode, whole, source + (sx >> 3), destination + (dx >> 3));
            done = 8 * whole;
        } else if (whole > 0) {
            // The recursion goes one level deep: with only head bits to write, the inner call
            // finds no whole byte and falls through to the loop.
            copyBits(mode, source, sourceBytes, sx, destination, dx, head);
            ImgCpy::copyRun(mode, whole, source + ((sx + head) >> 3), destination + ((dx + head) >> 3));
            done = head + 8 * whole;
        }
    }
    while (done < width) {
        const std::size_t d = dx + done;
        const unsigned offset = static_cast<unsigned>(d & 7);
        // Each step stops at the end of a destination byte or of the run, so it writes one byte
        // only.
        const std::size_t take = std::min<std::size_t>(8 - offset, width - done);
        // The bits to write, placed at their position in the destination byte.
        const std::uint8_t fresh = static_cast<std::uint8_t>(bitsAt(source, sx + done, sourceBytes) >> offset);
        // The mask has take ones starting at offset: offset 2 and take 3 give 0xE0 >> 2 = 0x38.
        const auto mask = static_cast<std::uint8_t>((0xFF00u >> take & 0xFF) >> offset);
        std::uint8_t& out = destination[d >> 3];
        // The mode is applied to the full byte, but only the masked bits are kept; the others,
        // including any read past the run's end, do not reach the destination.
        out = static_cast<std::uint8_t>((out & ~mask) | (combine(mode, out, fresh) & mask));
        done += take;
    }
}

std::uint8_t nibbleAt(const std::uint8_t* row, std::size_t i) { return i & 1 ? row[i >> 1] & 0x0F : row[i >> 1] >> 4; }

} // namespace

namespace ImgCpy {

// One loop per mode, so that each runs over whole vectors.
void copyRun(std::uint32_t mode, std::size_t count, const std::uint8_t* source, std::uint8_t* destination)
{
    switch (mode) {
    // memmove allows the two runs to overlap.
    case kCombineReplace: std::memmove(destination, source, count); return;
    case kCombineAnd:
        for (std::size_t i = 0; i < count; ++i)
            destination[i] &= source[i];
        return;
    case kCombineOr:
        for (std::size_t i = 0; i < count; ++i)
            destination[i] |= source[i];
        return;
    case kCombineXor:
        for (std::size_t i = 0; i < count; ++i)
            destination[i] ^= source[i];
        return;
    default:
        for (std::size_t i = 0; i < count; ++i)
            destination[i] = combine(mode, destination[i], source[i]);
        return;
    }
}

Error copy(std::uint16_t depth, const void* sourceBuffer, void* destinationBuffer, const Rect& sourceBufferRect,
           const Rect& destinationBufferRect, const Rect& sourceRect, Point point, std::uint32_t mode)
{
    if (!sourceBuffer || !destinationBuffer) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    if (mode > kCombineAverage)
        return VEXA_ERROR(kErrBadArgument);
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return VEXA_ERROR(kErrBadArgument);
    // What lands in the destination, and the source part it comes from.
    const Rect target =
        Rect::make(point.x, sourceRect.width, point.y, sourceRect.height).intersect(destinationBufferRect);
    // Moves the cut made by the destination back into the source, then cuts by the source buffer.
    // With sourceRect.x 10, width 20 and point.x -4 on a destination starting at 0, target is 0 to
    // 16 and from starts at 14.
    Rect from = Rect::make(sourceRect.x + (target.x - point.x), target.width, sourceRect.y + (target.y - point.y),
                           target.height)
                    .intersect(sourceBufferRect);
    if (target.isEmpty() || sourceBufferRect.isEmpty() || destinationBufferRect.isEmpty() || sourceRect.isEmpty() ||
        from.isEmpty())
        return 0;
    // Whatever the source buffer cut off moves the landing place by the same amount. If that
    // buffer started at 16 in the case above, from would start at 16 and to.x would be 2.
    const Rect to{target.x + (from.x - (sourceRect.x + (target.x - point.x))), from.width,
                  target.y + (from.y - (sourceRect.y + (target.y - point.y))), from.height};
    std::uint32_t sourceStride = 0, destinationStride = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(sourceBufferRect.width), sourceStride, 4)) ||
        VEXA_PASS(chain, ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(destinationBufferRect.width),
                                              destinationStride, 4)))
        return chain;
    const auto* source = static_cast<const std::uint8_t*>(sourceBuffer);
    auto* destination = static_cast<std::uint8_t*>(destinationBuffer);
    const std::size_t rows = static_cast<std::size_t>(from.height);
    // Rectangles share no origin with the memory, so each offset is taken from its own buffer
    // rectangle's top and left.
    const std::size_t sourceRow0 = static_cast<std::size_t>(from.y - sourceBufferRect.y) * sourceStride;
    const std::size_t destinationRow0 = static_cast<std::size_t>(to.y - destinationBufferRect.y) * destinationStride;

    // Whole lines of both buffers over the same columns: one run.
    if (sourceBufferRect.x == destinationBufferRect.x && sourceBufferRect.width == destinationBufferRect.width &&
        from.x == sourceBufferRect.x && from.width == sourceBufferRect.width && to.x == from.x) {
        // Equal widths mean equal strides, so the lines follow each other identically in both
        // buffers; the padding bytes are combined along with the pixels.
        copyRun(mode, rows * sourceStride, source + sourceRow0, destination + destinationRow0);
        return 0;
    }
    const std::size_t sx = static_cast<std::size_t>(from.x - sourceBufferRect.x);
    const std::size_t dx = static_cast<std::size_t>(to.x - destinationBufferRect.x);
    const std::size_t width = static_cast<std::size_t>(from.width);
    switch (depth) {
    case 24:
    case 8: {
        // A 24-bit pixel is three bytes, so offsets and run lengths are scaled, and the mode acts
        // on each component separately.
        const std::size_t bytes = depth / 8;
        for (std::size_t j = 0; j < rows; ++j)
            copyRun(mode, width * bytes, source + sourceRow0 + j * sourceStride + sx * bytes,
                    destination + destinationRow0 + j * destinationStride + dx * bytes);
        return 0;
    }
    case 4: {
        if (mode == kCombineAverage)
            return VEXA_ERROR(kErrBadArgument);   // the average of two nibble pairs is no pixel
        for (std::size_t j = 0; j < rows; ++j) {
            const std::uint8_t* in = source + sourceRow0 + j * sourceStride;
            std::uint8_t* out = destination + destinationRow0 + j * destinationStride;
            // Pixels go singly because source and destination may start in different halves of a
            // byte. Destination pixel 5 is the low half of byte 2, and the high half is written
            // back unchanged.
            for (std::size_t i = 0; i < width; ++i) {
                const std::size_t d = dx + i;
                const std::uint8_t fresh = nibbleAt(in, sx + i);
                const std::uint8_t old = nibbleAt(out, d);
                const auto value = static_cast<std::uint8_t>(combine(mode, old, fresh) & 0x0F);
                out[d >> 1] = d & 1 ? static_cast<std::uint8_t>((out[d >> 1] & 0xF0) | value)
                                    : static_cast<std::uint8_t>((out[d >> 1] & 0x0F) | value << 4);
            }
        }
        return 0;
    }
    // Only depth 1 gets here, the other values having been refused at the top. The stride is
    // passed on as the limit for bitsAt, which keeps its look-ahead inside the row.
    default: {
        if (mode == kCombineAverage)
            return VEXA_ERROR(kErrBadArgument);
        for (std::size_t j = 0; j < rows; ++j)
            copyBits(mode, source + sourceRow0 + j * sourceStride, sourceStride, sx,
                     destination + destinationRow0 + j * destinationStride, dx, width);
        return 0;
    }
    }
}

} // namespace ImgCpy

} // namespace vexa
