// imaging/raster/rgb2pal.cpp — mapping onto the built-in palettes.

#include "imaging/raster/rgb2pal.h"

#include "imaging/jpeg/jpegpalettes.h"
#include "imaging/jpeg/vexajpg.h"
#include "imaging/raster/colkern.h"
#include "imaging/raster/imgcpy.h"

#include <algorithm>
#include <array>

#undef VEXA_UNIT
// Turns 24-bit colour and 8-bit grey pixels into indexes of three built-in palettes through lookup
// tables of 65536 entries, dithering by putting row and column parity into the table index. The
// constructors check the target colour space and the upstream's depth and keep a failure in
// pending_, which readRect hands back before it touches the buffer. ColourToPalette reads its
// upstream in strips, converts R, G, B to Y, Cr, Cb where needed, and maps each strip into the
// caller's buffer. Gray2Pal reads straight into that buffer, or into a scratch buffer kept between
// calls when new indexes must be combined with old ones.
#define VEXA_UNIT "rgb2pal"

namespace vexa {

namespace {

// The chrominance cell of a pixel, as the codec's maps are laid out: 15 ×
// the level of Cb (17 levels) + the level of Cr (15 levels), both narrow
// near the neutral 128. Read the other way round (15 × the Cr level), red
// would show as blue.
inline unsigned cellOf(std::uint8_t cr, std::uint8_t cb)
{
    // kCbLevels already holds the level times 15, so a plain sum gives the cell. With 17 × 15
    // cells the largest is 16 × 15 + 14 = 254, which keeps cell × 256 plus a low byte inside the
    // 65536 entries.
    return unsigned{vexajpg::palettes::kCbLevels[cb]} + vexajpg::palettes::kCrLevels[cr];
}

// Grey means Cr = Cb = 128, so Gray2Pal uses this constant where the colour stages call cellOf().
// The assertion stops the build if the codec's level tables no longer agree with it.
constexpr std::uint32_t kNeutralCell = 127;
static_assert(vexajpg::palettes::kCbLevels[128] + vexajpg::palettes::kCrLevels[128] == kNeutralCell);

// For old 0x0C and fresh 0x0A, And gives 0x08, Or 0x0E and Xor 0x06. The default branch serves
// replace and also unknown modes; both readRect methods reject modes above kCombineXor, the kernel
// itself does not check.
inline std::uint8_t combined(std::uint32_t mode, std::uint8_t old, std::uint8_t fresh)
{
    switch (mode) {
    case kCombineAnd: return old & fresh;
    case kCombineOr: return old | fresh;
    case kCombineXor: return old ^ fresh;
    default: return fresh;
    }
}

// Frees the strip on every way out of ColourToPalette::readRect, early error returns included. It
// must stay the only owner, since a copy would free the same memory again.
struct Block {
    void* memory = nullptr;
    ~Block()
    {
        if (memory)
            vexamem_Free(&memory, __LINE__, VEXA_UNIT);
    }
};

} // namespace

namespace {

// The codec's maps index the codec's palettes; where a colour space's
// description lists the same colours in another order (the 6 x 6 x 6 cube
// runs blue-major here, red-major there), the map is carried over to the
// description's indexes once, so that stored images keep their colours.
class DescribedMap {
public:
    // Finds for each colour of the map's palette the nearest entry of the description, then
    // rewrites the map through that list. If the description gives no palette, table_ stays null,
    // and inversePaletteTable passes that on as "no table".
    DescribedMap(std::uint32_t space, const std::uint8_t* map, const std::uint8_t* mapPalette, std::uint32_t colours)
    {
        const ColInfo description(space);
        const std::uint8_t* entries = nullptr;
        std::uint32_t count = 0;
        if (isError(description.getRGBPalette(entries, count)) || !entries || count == 0)
            return;
        // Places from colours upward stay 0, so when a 16-colour map is rewritten, a map byte
        // above 15 would become index 0.
        std::array<std::uint8_t, 256> index{};
        bool same = true;
        for (std::uint32_t i = 0; i < colours; ++i) {
            // The start value exceeds the largest possible distance, 3 × 255 × 255 = 195075, so
            // the first candidate is accepted. The strict comparison below keeps the lowest index
            // among equally near entries, and an exact match ends the search.
            std::uint32_t best = 0, bestDistance = ~0u;
            for (std::uint32_t j = 0; j < count && bestDistance != 0; ++j) {
                std::uint32_t distance = 0;
                for (int k = 0; k < 3; ++k) {
                    const int d = int(mapPalette[3 * i + k]) - int(entries[3 * j + k]);
                    distance += std::uint32_t(d * d);
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = j;
                }
            }
            index[i] = static_cast<std::uint8_t>(best);
            same = same && best == i;
        }
        // With every colour already at its own index the codec's map is used as it is, and own_ is
        // not filled.
        if (same) {
            table_ = map;
            return;
        }
        // If index[5] is 180, every 5 in the map becomes 180; the cell, luminance and phase layout
        // of the table is unchanged.
        for (std::size_t e = 0; e < own_.size(); ++e)
            own_[e] = index[map[e]];
        table_ = own_.data();
    }
    const std::uint8_t* table() const { return table_; }

private:
    // Points either at the codec's map or into own_. A copied object would still refer to the
    // first one's array, so these objects must stay where they were built.
    const std::uint8_t* table_ = nullptr;
    std::array<std::uint8_t, 65536> own_{};
};

} // namespace

// Each table is built at the first request for its space and shared from then on; C++ makes that
// first initialisation of a local static thread-safe. The stages can therefore keep the pointer
// without owning it.
const std::uint8_t* inversePaletteTable(std::uint32_t colourSpace)
{
    using namespace vexajpg::palettes;
    switch (colourSpace) {
    case kColourFixed16: {
        static const DescribedMap vga(kColourFixed16, _FPUCPALTABVGA, kVga.data(), 16);
        return vga.table();
    }
    case kColourCube784: {
        static const DescribedMap bga(kColourCube784, _FPUCPALTABBGA, kBga.data(), 256);
        return bga.table();
    }
    case kColourCube666: {
        static const DescribedMap xga(kColourCube666, _FPUCPALTABXGA, kXga.data(), 256);
        return xga.table();
    }
    default: return nullptr;
    }
}

void YCrCbToPaletteKernel(std::uint32_t mode, std::uint16_t phase, std::uint32_t lines, std::uint32_t pixels,
                          std::size_t destinationStride, std::size_t sourceStride, const std::uint8_t* table,
                          std::uint8_t* destination, const std::uint8_t* source)
{
    // Only bit 1 of phase counts. The row bit flips between 0 and 2 from line to line, while the
    // column bit starts at 0 on each line.
    unsigned row = phase & 2u;
    for (std::uint32_t j = 0; j < lines; ++j, row ^= 2u) {
        const std::uint8_t* in = source + j * sourceStride;
        std::uint8_t* out = destination + j * destinationStride;
        for (std::uint32_t i = 0; i < pixels; ++i, in += 3) {
            // The parts occupy separate bits: cell from bit 8, the upper six bits of Y in bits 2
            // to 7, row in bit 1, column in bit 0. Cell 127, Y 200, row bit set and an odd column
            // give 32512 + 200 + 2 + 1 = 32715.
            const unsigned index = cellOf(in[1], in[2]) << 8 | (in[0] & 0xFCu) | row | (i & 1u);
            out[i] = combined(mode, out[i], table[index]);
        }
    }
}

// --- the colour stages ---

ColourToPalette::ColourToPalette(ImgSrc* upstream, const ColInfo* target, bool fromRgb)
    : ImgSrcFilter(upstream), fromRgb_(fromRgb)
{
    if (pending_)
        return;
    // An upstream that already failed is not asked for its depth, so its own error is the one
    // kept.
    if (Error e = upstream_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    if (depth != 24) {
        // Read as 3-byte pixels, other lines would be read past their end.
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    // A missing target counts as kColourCustom, for which there is no table, so it ends in
    // kErrBadValue below.
    const std::uint32_t space = target ? target->colourSpace() : kColourCustom;
    table_ = inversePaletteTable(space);
    if (!table_) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    colour_ = new ColInfo(space);
    if (!colour_)
        pending_ = VEXA_ERROR(kErrNoMemory);
    else if (Error e = colour_->pendingError())
        pending_ = VEXA_SITE(e);
}

ColourToPalette::~ColourToPalette() { delete colour_; }

Error ColourToPalette::getBitsPerPixel(std::uint16_t& depth)
{
    // One index byte per pixel, whatever the upstream's depth; the value is set even when an error
    // is pending.
    depth = 8;
    return pending_;
}

Error ColourToPalette::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                                Rect& delivered)
{
    delivered.clear();
    if (pending_)
        return pending_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    if (mode > kCombineXor)
        return VEXA_ERROR(kErrBadValue);
    // Only pixels in both rectangles can be written. Without a common part the call succeeds with
    // delivered all zero.
    const Rect area = requested.intersect(bufferRect);
    if (area.isEmpty())
        return 0;
    const auto width = static_cast<std::uint32_t>(area.width);
    std::uint32_t linesPerStrip = 0, stripBytes = 0, sourceStride = 0, destinationStride = 0;
    std::uint16_t strips = 0;
    std::uint8_t* strip = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, ImgUtl::imageSize(24, width, static_cast<std::uint32_t>(area.height), linesPerStrip, stripBytes,
                                           strips, strip)))
        return chain;
    Block held{strip};
    if (!strip || linesPerStrip == 0)
        return VEXA_ERROR(kErrLineTooLong);
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(24, width, sourceStride, 4)) ||
        VEXA_PASS(chain, ImgUtl::bytesPerLine(8, static_cast<std::uint32_t>(bufferRect.width), destinationStride, 4)))
        return chain;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The position is 64-bit because the area's bottom edge can pass the 32-bit range. An area of
    // 100 lines with 40 lines to a strip runs as 40, 40 and 20.
    for (std::int64_t top = area.y; top < std::int64_t{area.y} + area.height; top += linesPerStrip) {
        const auto lines = static_cast<std::int32_t>(std::min<std::int64_t>(linesPerStrip, std::int64_t{area.y} + area.height - top));
        const Rect part = Rect::make(area.x, area.width, static_cast<std::int32_t>(top), lines);
        Rect got;
        // The strip has exactly the shape of part, so its first byte belongs to pixel (part.x,
        // part.y). The caller's mode applies to the final indexes, not to these 24-bit pixels,
        // hence replace. After an error here delivered still covers the strips already mapped.
        if (VEXA_PASS(chain, upstream_->readRect(strip, part, part, kCombineReplace, got)))
            return chain;
        got.intersectWith(part);   // a source may deliver less, never more
        if (got.isEmpty())
            continue;
        std::uint8_t* first = strip + std::size_t(got.y - part.y) * sourceStride + std::size_t(got.x - part.x) * 3;
        const auto n = static_cast<std::uint32_t>(got.width);
        // Converted in place, so that cellOf() finds Cr and Cb in bytes 1 and 2 for both kinds of
        // source.
        if (fromRgb_)
            for (std::int32_t j = 0; j < got.height; ++j)
                kernel::RgbToYCrCbKernel(n, first + std::size_t(j) * sourceStride, first + std::size_t(j) * sourceStride);
        // The colour stage carries the row bit from the buffer's first line,
        // the Y, Cr, Cb stage takes it from the image line.
        const std::int64_t rowOrigin = fromRgb_ ? std::int64_t{got.y} - area.y + bufferRect.y : got.y;
        // With bufferRect.y 10 and area.y 13, the first line gives origin 10 and phase 0 for R, G,
        // B, but origin 13 and phase 2 for Y, Cr, Cb.
        const auto phase = static_cast<std::uint16_t>((rowOrigin & 1) << 1);
        std::uint8_t* target = out + std::size_t(got.y - bufferRect.y) * destinationStride + std::size_t(got.x - bufferRect.x);
        // The column bit counts from the converted rectangle's left edge.
        if ((got.x - area.x) & 1) {
            // Rare: a source that starts inside the rectangle at an odd column.
            for (std::int32_t j = 0; j < got.height; ++j)
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint8_t* px = first + std::size_t(j) * sourceStride + 3 * i;
                    // The kernel starts each line with column bit 0, so an odd start needs i + 1
                    // here. The row bit is phase, flipped on odd j, as in the kernel.
                    const unsigned index = cellOf(px[1], px[2]) << 8 | (px[0] & 0xFCu) |
                                           ((phase ^ (unsigned(j) & 1u) << 1) & 2u) | ((i + 1) & 1u);
                    std::uint8_t& b = target[std::size_t(j) * destinationStride + i];
                    b = combined(mode, b, table_[index]);
                }
        } else {
            YCrCbToPaletteKernel(mode, phase, static_cast<std::uint32_t>(got.height), n, destinationStride, sourceStride,
                                 table_, target, first);
        }
        delivered.unite(got);
    }
    return chain;
}

// --- grey ---

Gray2Pal::Gray2Pal(ImgSrc* upstream, const ColInfo* target) : ImgSrcFilter(upstream)
{
    if (pending_)
        return;
    space_ = target ? target->colourSpace() : kColourCustom;
    // Only tests that a table exists; readRect fetches it again by space_.
    if (!inversePaletteTable(space_)) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (Error e = upstream_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    std::uint16_t depth = 0;
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth)))
        return;
    if (depth != 8) {
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    // The indexes are described by their palette, not by the grey source's.
    colour_ = new ColInfo(space_);
    if (!colour_)
        pending_ = VEXA_ERROR(kErrNoMemory);
    else if (Error e = colour_->pendingError())
        pending_ = VEXA_SITE(e);
}

Gray2Pal::~Gray2Pal()
{
    if (combine_) {
        void* memory = combine_;
        vexamem_Free(&memory, __LINE__, VEXA_UNIT);
    }
    delete colour_;
}

Error Gray2Pal::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 8;
    return pending_;
}

Error Gray2Pal::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                         Rect& delivered)
{
    delivered.clear();
    if (pending_)
        return pending_;
    const std::uint8_t* table = inversePaletteTable(space_);
    if (!table)
        return VEXA_ERROR(kErrBadValue);
    // A missing buffer is an error, an empty buffer rectangle a successful read of nothing.
    if (!buffer || bufferRect.isEmpty())
        return buffer ? 0 : VEXA_ERROR(kErrBadArgument);
    if (mode > kCombineXor)
        return VEXA_ERROR(kErrBadValue);
    std::uint32_t stride = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(8, static_cast<std::uint32_t>(bufferRect.width), stride, 4)))
        return chain;
    auto* target = static_cast<std::uint8_t*>(buffer);
    // Grey values are replaced by indexes in place, so reading them into the caller's buffer would
    // destroy the old indexes that And, Or and Xor need.
    if (mode != kCombineReplace) {
        // The indexes are made in a buffer of the caller's shape, then combined in.
        const std::size_t bytes = std::size_t{stride} * static_cast<std::uint32_t>(bufferRect.height);
        // The scratch buffer only grows, and smaller reads reuse it. Pointer and size are reset
        // before the new allocation, so a failure there does not leave the destructor freeing the
        // old memory again.
        if (bytes > combineBytes_) {
            if (combine_) {
                void* old = combine_;
                vexamem_Free(&old, __LINE__, VEXA_UNIT);
                combine_ = nullptr;
                combineBytes_ = 0;
            }
            void* memory = nullptr;
            if (VEXA_PASS(chain, vexamem_Allocate(bytes, &memory, __LINE__, VEXA_UNIT)))
                return chain;
            if (!memory)
                return VEXA_ERROR(kErrNoMemory);
            combine_ = static_cast<std::uint8_t*>(memory);
            combineBytes_ = bytes;
        }
        target = combine_;
    }
    Rect got;
    if (VEXA_PASS(chain, upstream_->readRect(target, bufferRect, requested, kCombineReplace, got)))
        return chain;
    got.intersectWith(bufferRect.intersect(requested));
    if (got.isEmpty())
        return chain;
    const Rect area = requested.intersect(bufferRect);
    for (std::int32_t y = got.y; y < got.y + got.height; ++y) {
        std::uint8_t* line = target + std::size_t(y - bufferRect.y) * stride + std::size_t(got.x - bufferRect.x);
        // The conversion to unsigned keeps the parity of negative lines: y = -3 is odd and gives
        // 2.
        const unsigned row = (unsigned(y) & 1u) << 1;
        const unsigned column = unsigned(got.x - area.x) & 1u;
        // Grey 130 on an odd line and an even column reads entry 32512 + 128 + 2 = 32642.
        for (std::int32_t i = 0; i < got.width; ++i)
            line[i] = table[kNeutralCell << 8 | (line[i] & 0xFCu) | row | ((column + unsigned(i)) & 1u)];
    }
    // The scratch buffer has the caller's shape, so bufferRect describes both sides of the copy.
    // delivered is set only once the copy has succeeded.
    if (mode != kCombineReplace &&
        VEXA_PASS(chain, ImgCpy::copy(8, combine_, buffer, bufferRect, bufferRect, got, Point{got.x, got.y}, mode)))
        return chain;
    delivered = got;
    return chain;
}

} // namespace vexa
