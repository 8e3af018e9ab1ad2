// imaging/raster/imgcpycv.cpp — copying while widening 1 → 4, 1 → 8 and 4 → 8 bits.

#include "imaging/raster/imgcpy.h"

#include <array>
#include <cstring>

#undef VEXA_UNIT
// Copies a rectangle of pixels while widening them, and hands equal depths to ImgCpy::copy.
// copyConvert cuts the rectangle to both buffers, works out a stride for each depth, and then goes
// line by line. Bilevel to 8 bits under replace takes eight pixels at a time from a table;
// everything else goes through sample, which widens one pixel, and apply, which combines it with
// the old value.
#define VEXA_UNIT "imgcpycv"

namespace vexa {

namespace {

std::uint8_t apply(std::uint32_t mode, std::uint8_t old, std::uint8_t fresh)
{
    switch (mode) {
    case kCombineReplace: return fresh;
    case kCombineAnd: return old & fresh;
    case kCombineOr: return old | fresh;
    // No mode is refused on the widening path. Equal depths follow the rules of ImgCpy::copy
    // instead, where mode 4 is the average and higher ones are errors.
    default: return old ^ fresh;   // every higher mode
    }
}

// The widened sample of pixel i of a row at the source depth.
std::uint8_t sample(std::uint16_t sourceDepth, std::uint16_t destinationDepth, const std::uint8_t* row, std::size_t i)
{
    if (sourceDepth == 1) {
        // The leftmost pixel is the top bit: pixel 10 is in byte 1, shifted down by 5.
        const bool white = (row[i >> 3] >> (7 - (i & 7))) & 1;
        return white ? (destinationDepth == 8 ? 0xFF : 0x0F) : 0x00;
    }
    const std::uint8_t grey = i & 1 ? row[i >> 1] & 0x0F : row[i >> 1] >> 4;
    // The low half stays zero, so grey 15 becomes 240.
    return static_cast<std::uint8_t>(grey << 4);   // v × 16
}

// The eight 8-bit pixels of each bilevel byte.
constexpr auto kWidened = [] {
    // Built at compile time, with entry 0 of each row for the leftmost pixel: byte 0xA0 gives FF
    // 00 FF and then five zeros.
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = 0; b < 8; ++b)
            t[v][b] = (v >> (7 - b)) & 1u ? 0xFF : 0x00;
    return t;
}();

} // namespace

namespace ImgCpyCv {

Error copyConvert(std::uint16_t sourceDepth, std::uint16_t destinationDepth, const void* sourceBuffer,
                  void* destinationBuffer, const Rect& sourceBufferRect, const Rect& destinationBufferRect,
                  const Rect& sourceRect, Point point, std::uint32_t mode)
{
    if (!sourceBuffer || !destinationBuffer) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    if (sourceDepth == destinationDepth)
        return VEXA_SITE(ImgCpy::copy(sourceDepth, sourceBuffer, destinationBuffer, sourceBufferRect,
                                      destinationBufferRect, sourceRect, point, mode));
    // Widening only; a narrower destination is a bad argument.
    const bool known = (sourceDepth == 1 && (destinationDepth == 4 || destinationDepth == 8)) ||
                       (sourceDepth == 4 && destinationDepth == 8);
    if (!known)
        return VEXA_ERROR(kErrBadArgument);
    const Rect target =
        Rect::make(point.x, sourceRect.width, point.y, sourceRect.height).intersect(destinationBufferRect);
    const Rect from = Rect::make(sourceRect.x + (target.x - point.x), target.width,
                                 sourceRect.y + (target.y - point.y), target.height)
                          .intersect(sourceBufferRect);
    if (target.isEmpty() || from.isEmpty() || sourceBufferRect.isEmpty() || destinationBufferRect.isEmpty())
        return 0;
    // A cut on the source side moves the landing place too. With sourceRect.x 0, point.x 100 and a
    // source buffer starting at 8, from.x is 8 and toX is 108.
    const std::int32_t toX = target.x + (from.x - (sourceRect.x + (target.x - point.x)));
    const std::int32_t toY = target.y + (from.y - (sourceRect.y + (target.y - point.y)));
    std::uint32_t sourceStride = 0, destinationStride = 0;
    Error chain = 0;
    // Each side has its own stride: 100 pixels take 13 bytes at one bit, padded to 16, but 100
    // bytes at eight bits.
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(sourceDepth, static_cast<std::uint32_t>(sourceBufferRect.width),
                                              sourceStride, 4)) ||
        VEXA_PASS(chain, ImgUtl::bytesPerLine(destinationDepth,
                                              static_cast<std::uint32_t>(destinationBufferRect.width),
                                              destinationStride, 4)))
        return chain;
    const auto* source = static_cast<const std::uint8_t*>(sourceBuffer);
    auto* destination = static_cast<std::uint8_t*>(destinationBuffer);
    const std::size_t sx = static_cast<std::size_t>(from.x - sourceBufferRect.x);
    const std::size_t dx = static_cast<std::size_t>(toX - destinationBufferRect.x);
    for (std::int32_t j = 0; j < from.height; ++j) {
        const std::uint8_t* in =
            source + static_cast<std::size_t>(from.y - sourceBufferRect.y + j) * sourceStride;
        std::uint8_t* out =
            destination + static_cast<std::size_t>(toY - destinationBufferRect.y + j) * destinationStride;
        std::size_t i = 0;
        // The table needs the source to start on a byte boundary, so that one lookup covers one
        // source byte, and needs replace, since memcpy ignores the old pixels. The destination may
        // start at any pixel.
        if (sourceDepth == 1 && destinationDepth == 8 && mode == kCombineReplace && sx % 8 == 0)
            for (; i + 8 <= static_cast<std::size_t>(from.width); i += 8)
                std::memcpy(out + dx + i, kWidened[in[(sx + i) >> 3]].data(), 8);
        // This carries on from where the table loop stopped: of 21 pixels, 16 come from the table
        // and 5 from here. When the table does not apply, i is still 0 and the loop does the whole
        // line.
        for (; i < static_cast<std::size_t>(from.width); ++i) {
            const std::uint8_t fresh = sample(sourceDepth, destinationDepth, in, sx + i);
            const std::size_t d = dx + i;
            if (destinationDepth == 8) {
                out[d] = apply(mode, out[d], fresh);
            } else {
                // Two destination pixels share a byte, so the old one is extracted first and the
                // other half is written back as it was.
                const std::uint8_t old = d & 1 ? out[d >> 1] & 0x0F : out[d >> 1] >> 4;
                const auto value = static_cast<std::uint8_t>(apply(mode, old, fresh) & 0x0F);
                out[d >> 1] = d & 1 ? static_cast<std::uint8_t>((out[d >> 1] & 0xF0) | value)
                                    : static_cast<std::uint8_t>((out[d >> 1] & 0x0F) | value << 4);
            }
        }
    }
    return 0;
}

} // namespace ImgCpyCv

} // namespace vexa
