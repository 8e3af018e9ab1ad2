// imaging/raster/imgfill.cpp — rectangle fill.

#include "imaging/raster/imgfill.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
// Fills a rectangle of a buffer with one pixel value at 1, 4, 8 or 24 bits. fill cuts the
// rectangle to the buffer and, if it spans whole lines and the value repeats a single byte, sets
// them all in one go. Otherwise it works line by line with the helper for the depth, which leaves
// pixels outside the rectangle alone.
#define VEXA_UNIT "imgfill"

namespace vexa {

namespace {

// Sets bits [first, first + count) of a line to the bit value, from the
// most significant bit of byte 0: the bytes at either end through a mask,
// those between in one fill (a narrow band down a page is two bits a line).
void fillBits(std::uint8_t* line, std::uint32_t first, std::uint32_t count, bool set)
{
    if (count == 0)
        return;
    // last is inclusive, so a count of zero has to be gone by now or this would wrap.
    const std::uint32_t last = first + count - 1;
    std::uint8_t* head = line + (first >> 3);
    std::uint8_t* tail = line + (last >> 3);
    auto apply = [set](std::uint8_t* at, unsigned mask) {
        *at = static_cast<std::uint8_t>(set ? *at | mask : *at & ~mask);
    };
    // Filling 10 bits from bit 3 ends at bit 12: the head mask is 0x1F and the tail mask 0xF8.
    const unsigned headMask = 0xFFu >> (first & 7), tailMask = (0xFF00u >> ((last & 7) + 1)) & 0xFFu;
    if (head == tail) {
        // Both ends fall in one byte, so only bits in both masks may change: 3 bits from bit 2
        // give 0x3F & 0xF8 = 0x38.
        apply(head, headMask & tailMask);
        return;
    }
    apply(head, headMask);
    if (tail - head > 1)
        std::memset(head + 1, set ? 0xFF : 0x00, static_cast<std::size_t>(tail - head - 1));
    apply(tail, tailMask);
}

// The nibble must be below 16, which the caller ensures by masking. Four pixels from pixel 3 are
// written as the low half of byte 1, all of byte 2 and the high half of byte 3.
void fillNibbles(std::uint8_t* line, std::uint32_t first, std::uint32_t count, std::uint8_t nibble)
{
    if (count > 0 && (first & 1)) {
        line[first >> 1] = static_cast<std::uint8_t>((line[first >> 1] & 0xF0) | nibble);
        ++first;
        --count;
    }
    // Times 17 puts the nibble in both halves: 0xA becomes 0xAA. first is even here, so the run
    // starts on a whole byte.
    std::memset(line + (first >> 1), nibble * 17, count >> 1);
    if (count & 1) {
        const std::uint32_t last = first + count - 1;
        line[last >> 1] = static_cast<std::uint8_t>((line[last >> 1] & 0x0F) | (nibble << 4));
    }
}

// count three-byte pixels of one value: grey as one run of bytes, a colour
// by doubling what is already written.
void fillTriples(std::uint8_t* at, std::uint32_t count, const std::uint8_t* value, bool sameBytes)
{
    const std::size_t bytes = 3 * std::size_t{count};
    if (sameBytes) {
        std::memset(at, value[0], bytes);
        return;
    }
    if (count == 0)
        return;
    std::memcpy(at, value, 3);
    for (std::size_t done = 3; done < bytes;) {
        // Taking at most what is already written keeps the copies from overlapping, and starting
        // at a multiple of 3 keeps the components in step. Five pixels grow from 3 to 6, 12 and 15
        // bytes.
        const std::size_t take = std::min(done, bytes - done);
        std::memcpy(at + done, at, take);
        done += take;
    }
}

} // namespace

namespace ImgFill {

Error fill(std::uint16_t depth, void* buffer, const Rect& bufferRect, const Rect& fillRect, const std::uint8_t* value)
{
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return VEXA_ERROR(kErrBadArgument);
    Rect clip = fillRect;
    clip.intersectWith(bufferRect);
    // An empty cut succeeds before the pointers are checked, so null is accepted when there is
    // nothing to fill.
    if (clip.isEmpty())
        return 0;
    if (!buffer || !value)
        return VEXA_ERROR(kErrBadArgument);
    std::uint32_t stride = 0;
    if (Error e = ImgUtl::bytesPerLine(depth, static_cast<std::uint32_t>(bufferRect.width), stride, 4))
        return VEXA_SITE(e);

    auto* base = static_cast<std::uint8_t*>(buffer) + static_cast<std::size_t>(clip.y - bufferRect.y) * stride;
    const auto x = static_cast<std::uint32_t>(clip.x - bufferRect.x);
    const auto width = static_cast<std::uint32_t>(clip.width);
    const auto lines = static_cast<std::uint32_t>(clip.height);
    const bool wholeLines = clip.x == bufferRect.x && clip.width == bufferRect.width;
    const std::uint8_t byte = depth == 1 ? (value[0] & 1 ? 0xFF : 0x00)
                              : depth == 4 ? static_cast<std::uint8_t>((value[0] & 0x0F) * 17)
                                           : value[0];
    // value[1] and value[2] are read at 24 bits only; for the other depths one byte is enough.
    const bool sameBytes = depth != 24 || (value[1] == value[0] && value[2] == value[0]);
    if (wholeLines && sameBytes) {
        std::memset(base, byte, std::size_t{stride} * lines);   // padding bytes too
        return 0;
    }
    for (std::uint32_t j = 0; j < lines; ++j) {
        std::uint8_t* line = base + std::size_t{j} * stride;
        switch (depth) {
        case 1: fillBits(line, x, width, value[0] & 1); break;
        case 4: fillNibbles(line, x, width, value[0] & 0x0F); break;
        case 8: std::memset(line + x, byte, width); break;
        default: fillTriples(line + 3 * std::size_t{x}, width, value, sameBytes); break;
        }
    }
    return 0;
}

} // namespace ImgFill
} // namespace vexa
