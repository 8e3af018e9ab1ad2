// imaging/raster/vexaxs2g/vexaxs2g.cpp — the scale-to-gray renderer: a
// bilevel image averaged into grey, one scale cell a grey pixel, and painted
// into a window turned and inverted as the draw record says.
//
// A grey pixel is the mean of its cell's pixels taken as 0 (ink) and 255
// (paper), rounded; the cell of grey column i covers the image columns from
// i * d / n up to (i + 1) * d / n for a scale of n / d (at least the one
// column under it when enlarging), rows likewise.

#include "imaging/raster/s2grec.h"
#include "platform/export.h"
#include "platform/gdisurface.h"
#include "platform/slot.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

using namespace vexa::s2g;
namespace gdi = plat::gdi;

// The rows of a grey picture, each padded to 4 bytes as the bitmaps take them.
struct GreyRows {
    std::int32_t width = 0, height = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> pixels;   // one byte a pixel, top down

    void resize(std::int32_t w, std::int32_t h)
    {
        width = w, height = h;
        stride = std::uint32_t((w + 3) / 4 * 4);
        pixels.assign(std::size_t(stride) * std::size_t(h), 0);
    }
    std::uint8_t* row(std::int32_t y) { return pixels.data() + std::size_t(y) * stride; }
    const std::uint8_t* row(std::int32_t y) const { return pixels.data() + std::size_t(y) * stride; }
};

// A rendered buffer, and the grey bitmap last drawn from it, kept for the
// repaints that follow with the same turn and negation.
struct GreyBuffer {
    GreyRows grey;
    std::unique_ptr<gdi::Dc> memory;
    gdi::Bitmap* bitmap = nullptr;
    std::uint32_t bitmapAngle = 0;
    bool bitmapNegated = false;

    GreyBuffer() = default;
    GreyBuffer(const GreyBuffer&) = delete;
    GreyBuffer& operator=(const GreyBuffer&) = delete;
    ~GreyBuffer()
    {
        if (memory)
            memory->select(nullptr);
        gdi::deleteObject(bitmap);
    }
};

// The image columns of each grey column.
std::vector<std::int32_t> cellStarts(std::int32_t from, std::int32_t to, std::uint32_t n, std::uint32_t d)
{
    std::vector<std::int32_t> starts(std::size_t(to) + 1);
    for (std::int32_t i = 0; i <= to; ++i)
        starts[std::size_t(i)] = std::min<std::int32_t>(from, std::int32_t(std::uint64_t(i) * d / n));
    return starts;
}

// For each byte of a line, its eight pixels as eight bytes in memory order
// (the byte's highest bit first): adding these for the lines of a cell row
// counts the ones of every column at once, up to 255 lines.
struct Spread {
    std::uint64_t of[256];
    Spread()
    {
        for (int b = 0; b < 256; ++b) {
            std::uint8_t lanes[8];
            for (int j = 0; j < 8; ++j)
                lanes[j] = std::uint8_t((b >> (7 - j)) & 1);
            std::memcpy(&of[b], lanes, sizeof lanes);
        }
    }
};

// The sum of the counts (bytes of at most 255) of the first eight that the
// mask keeps, the counts read as one little-endian word.
inline std::uint32_t countsOf(const std::uint8_t* counts, std::uint64_t mask)
{
    static_assert(std::endian::native == std::endian::little, "counts are read as little-endian words");
    std::uint64_t w;
    std::memcpy(&w, counts, sizeof w);
    w &= mask;
    w = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);   // four sums below 511
    return std::uint32_t((w * 0x0001000100010001ull) >> 48);
}

// The sum of the counts from .. to - 1, eight at a time; the counts have 8
// bytes of room after the last.
inline std::uint32_t countsIn(const std::uint8_t* counts, std::int32_t from, std::int32_t to)
{
    std::uint32_t sum = 0;
    for (; from < to; from += 8)
        sum += countsOf(counts + from, to - from >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (to - from))) - 1);
    return sum;
}

GreyBuffer* render(const std::uint32_t* r)
{
    const std::int32_t width = std::int32_t(r[kRenderWidth]), height = std::int32_t(r[kRenderHeight]);
    const std::uint32_t line = r[kRenderLineBytes];
    const std::uint32_t xn = r[kRenderXNumerator], xd = r[kRenderXDenominator];
    const std::uint32_t yn = r[kRenderYNumerator], yd = r[kRenderYDenominator];
    const Image* image = plat::Slot<Image>::fromId(r[kRenderData]).get();
    if (!image || width < 1 || height < 1 || !xn || !xd || !yn || !yd || line < std::uint32_t((width + 7) / 8) ||
        std::uint64_t(line) * std::uint32_t(height) > image->bytes)
        return nullptr;
    const std::int32_t greyWidth = std::int32_t(std::uint64_t(width) * xn / xd);
    const std::int32_t greyHeight = std::int32_t(std::uint64_t(height) * yn / yd);
    if (greyWidth < 1 || greyHeight < 1)
        return nullptr;
    auto buffer = std::make_unique<GreyBuffer>();
    buffer->grey.resize(greyWidth, greyHeight);
    const auto columns = cellStarts(width, greyWidth, xn, xd);
    const auto rows = cellStarts(height, greyHeight, yn, yd);
    // Each cell's columns, at least the one under it.
    std::vector<std::int32_t> cellFrom(static_cast<std::size_t>(greyWidth)), cellTo(static_cast<std::size_t>(greyWidth));
    for (std::int32_t gx = 0; gx < greyWidth; ++gx) {
        cellFrom[std::size_t(gx)] = columns[std::size_t(gx)];
        cellTo[std::size_t(gx)] = std::max(columns[std::size_t(gx) + 1], std::min(columns[std::size_t(gx)] + 1, width));
    }
    // Cells of at most 8 columns are summed from one word of counts.
    std::vector<std::uint64_t> cellMask(static_cast<std::size_t>(greyWidth));
    for (std::int32_t gx = 0; gx < greyWidth; ++gx) {
        const std::int32_t n = cellTo[std::size_t(gx)] - cellFrom[std::size_t(gx)];
        cellMask[std::size_t(gx)] = n >= 8 ? (n == 8 ? ~std::uint64_t{0} : 0) : (std::uint64_t{1} << (8 * n)) - 1;
    }
    // The ones of each column of a cell row are counted a byte of pixels at
    // a time, then summed over each cell's columns.
    static const Spread spread;
    std::vector<std::uint64_t> ones(static_cast<std::size_t>(greyWidth));
    std::vector<std::uint64_t> lanes(std::size_t(line) + 1);
    const auto* columnOnes = reinterpret_cast<const std::uint8_t*>(lanes.data());
    // The rounded means of each cell size, made when first met (a page has
    // few sizes of cell and many cells), and for the cell row in hand the
    // table of each cell.
    std::vector<std::vector<std::uint8_t>> means;
    auto meansOf = [&means](std::uint64_t count) -> const std::uint8_t* {
        if (count >= 65536)
            return nullptr;
        if (means.size() <= count)
            means.resize(std::size_t(count) + 1);
        std::vector<std::uint8_t>& m = means[std::size_t(count)];
        if (m.empty()) {
            m.resize(std::size_t(count) + 1);
            for (std::uint64_t k = 0; k <= count; ++k)
                m[std::size_t(k)] = std::uint8_t((k * 255 * 2 + count) / (2 * count));
        }
        return m.data();
    };
    std::vector<std::vector<const std::uint8_t*>> cellMeansOfHeight;   // by the cell row's height
    for (std::int32_t gy = 0; gy < greyHeight; ++gy) {
        const std::int32_t y0 = rows[std::size_t(gy)];
        const std::int32_t y1 = std::max(rows[std::size_t(gy) + 1], std::min(y0 + 1, height));
        std::fill(ones.begin(), ones.end(), 0u);
        for (std::int32_t y = y0; y < y1;) {
            const std::int32_t last = std::min(y1, y + 255);   // a lane holds 255
            std::fill(lanes.begin(), lanes.end(), 0u);
            for (; y < last; ++y) {
                const std::uint8_t* in = image->bits + std::size_t(y) * line;
                for (std::uint32_t i = 0; i < line; ++i)
                    lanes[i] += spread.of[in[i]];
            }
            for (std::int32_t gx = 0; gx < greyWidth; ++gx)
                ones[std::size_t(gx)] += cellMask[std::size_t(gx)]
                                             ? countsOf(columnOnes + cellFrom[std::size_t(gx)], cellMask[std::size_t(gx)])
                                             : countsIn(columnOnes, cellFrom[std::size_t(gx)], cellTo[std::size_t(gx)]);
        }
        const std::size_t cellHeight = std::size_t(y1 - y0);
        const std::size_t kept = std::min<std::size_t>(cellHeight, 1024);   // taller cells are rare: one shared entry
        if (cellMeansOfHeight.size() <= kept)
            cellMeansOfHeight.resize(kept + 1);
        std::vector<const std::uint8_t*>& cellMeans = cellMeansOfHeight[kept];
        if (kept == 1024)
            cellMeans.clear();
        if (cellMeans.empty())
            for (std::int32_t gx = 0; gx < greyWidth; ++gx)
                cellMeans.push_back(
                    meansOf(std::uint64_t(cellTo[std::size_t(gx)] - cellFrom[std::size_t(gx)]) * cellHeight));
        std::uint8_t* out = buffer->grey.row(gy);
        for (std::int32_t gx = 0; gx < greyWidth; ++gx) {
            const std::uint64_t sum = ones[std::size_t(gx)];
            if (const std::uint8_t* m = cellMeans[std::size_t(gx)]) {
                out[gx] = m[sum];
            } else {
                const std::uint64_t count =
                    std::uint64_t(cellTo[std::size_t(gx)] - cellFrom[std::size_t(gx)]) * std::uint64_t(y1 - y0);
                out[gx] = std::uint8_t((sum * 255 * 2 + count) / (2 * count));
            }
        }
    }
    return buffer.release();
}

// The picture turned clockwise by angle.
GreyRows turned(const GreyRows& b, std::uint32_t angle)
{
    GreyRows t;
    const bool quarter = angle == 90 || angle == 270;
    t.resize(quarter ? b.height : b.width, quarter ? b.width : b.height);
    for (std::int32_t y = 0; y < t.height; ++y) {
        std::uint8_t* out = t.row(y);
        for (std::int32_t x = 0; x < t.width; ++x) {
            std::int32_t sx = x, sy = y;
            switch (angle) {
            case 90: sx = y, sy = b.height - 1 - x; break;
            case 180: sx = b.width - 1 - x, sy = b.height - 1 - y; break;
            case 270: sx = b.width - 1 - y, sy = x; break;
            default: break;
            }
            out[x] = b.row(sy)[sx];
        }
    }
    return t;
}

// The grey bitmap of the buffer as turned and negated, made when either
// changed. It is held in a context of grey palette indices, so that every
// device takes each grey's own colour when it is copied out.
bool prepare(GreyBuffer& buffer, std::uint32_t angle, bool negated)
{
    if (buffer.bitmap && buffer.bitmapAngle == angle && buffer.bitmapNegated == negated)
        return true;
    if (!buffer.memory)
        buffer.memory.reset(gdi::Dc::createMemory(gdi::DeviceKind::palette8));
    if (!buffer.memory)
        return false;
    buffer.memory->select(nullptr);
    gdi::deleteObject(std::exchange(buffer.bitmap, nullptr));
    GreyRows turnedRows;
    if (angle)
        turnedRows = turned(buffer.grey, angle);
    const GreyRows& shown = angle ? turnedRows : buffer.grey;
    std::vector<std::uint8_t> info(40 + 256 * 4, 0);
    auto& header = *reinterpret_cast<gdi::BITMAPINFOHEADER*>(info.data());
    header = gdi::BITMAPINFOHEADER{40, shown.width, -shown.height, 1, 8, gdi::BI_RGB, 0, 0, 0, 0, 0};
    auto* table = reinterpret_cast<gdi::RGBQUAD*>(info.data() + 40);
    for (int i = 0; i < 256; ++i) {
        const auto v = std::uint8_t(negated ? 255 - i : i);
        table[i] = gdi::RGBQUAD{v, v, v, 0};
    }
    gdi::Bitmap* bitmap = gdi::createDIBitmap(*buffer.memory, header);
    if (!bitmap)
        return false;
    gdi::setDIBits(*buffer.memory, bitmap, 0, std::uint32_t(shown.height), shown.pixels.data(),
                   reinterpret_cast<const gdi::BITMAPINFO*>(info.data()), gdi::DIB_RGB_COLORS);
    buffer.bitmap = bitmap;
    buffer.bitmapAngle = angle;
    buffer.bitmapNegated = negated;
    buffer.memory->select(bitmap);
    return true;
}

void draw(const std::uint32_t* r)
{
    gdi::Window* window = plat::Slot<gdi::Window>::fromId(r[kDrawWindow]).get();
    gdi::Dc* target = window ? &window->dc() : plat::Slot<gdi::Dc>::fromId(r[kDrawWindow]).get();
    GreyBuffer* buffer = plat::Slot<GreyBuffer>::fromId(r[kDrawBuffer]).get();
    if (!target || !buffer || !prepare(*buffer, (r[kDrawAngle] & 0xFFFF) % 360, r[kDrawNegated] != 0))
        return;
    target->stretchBlt(std::int32_t(r[kDrawDestX]), std::int32_t(r[kDrawDestY]), std::int32_t(r[kDrawDestWidth]),
                            std::int32_t(r[kDrawDestHeight]), *buffer->memory, std::int32_t(r[kDrawSourceX]),
                            std::int32_t(r[kDrawSourceY]), std::int32_t(r[kDrawSourceWidth]),
                            std::int32_t(r[kDrawSourceHeight]), gdi::SRCCOPY);
}

} // namespace

QAN_EXPORT_C std::uint32_t RenderBuffer(const std::uint32_t* record)
{
    try {
        if (!record)
            return 0;
        GreyBuffer* buffer = render(record);
        if (!buffer)
            return 0;
        const std::uint32_t id = plat::Slot<GreyBuffer>::adopt(buffer).id();
        if (!id)
            delete buffer;
        return id;
    } catch (...) {
        return 0;
    }
}

QAN_EXPORT_C std::uint32_t DrawPageFromBuffer(const std::uint32_t* record)
{
    try {
        if (record)
            draw(record);
    } catch (...) {
    }
    return 0;
}

QAN_EXPORT_C std::uint32_t CloseBuffer(std::uint32_t buffer)
{
    delete static_cast<GreyBuffer*>(plat::slots::remove(buffer, plat::slots::tagOf<GreyBuffer>()));
    return 0;
}
