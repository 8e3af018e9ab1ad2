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
#include <memory>
#include <new>
#include <vector>

namespace {

using namespace vexa::s2g;
namespace gdi = plat::gdi;

struct GreyBuffer {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;   // one byte a pixel, top down
};

// The image columns of each grey column.
std::vector<std::int32_t> cellStarts(std::int32_t from, std::int32_t to, std::uint32_t n, std::uint32_t d)
{
    std::vector<std::int32_t> starts(std::size_t(to) + 1);
    for (std::int32_t i = 0; i <= to; ++i)
        starts[std::size_t(i)] = std::min<std::int32_t>(from, std::int32_t(std::uint64_t(i) * d / n));
    return starts;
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
    auto buffer = std::make_unique<GreyBuffer>();
    buffer->width = std::int32_t(std::uint64_t(width) * xn / xd);
    buffer->height = std::int32_t(std::uint64_t(height) * yn / yd);
    if (buffer->width < 1 || buffer->height < 1)
        return nullptr;
    buffer->pixels.resize(std::size_t(buffer->width) * std::size_t(buffer->height));
    const auto columns = cellStarts(width, buffer->width, xn, xd);
    const auto rows = cellStarts(height, buffer->height, yn, yd);
    // Ones per column of one cell row, summed over the cell's rows.
    std::vector<std::uint32_t> ones(static_cast<std::size_t>(width));
    for (std::int32_t gy = 0; gy < buffer->height; ++gy) {
        const std::int32_t y0 = rows[std::size_t(gy)];
        const std::int32_t y1 = std::max(rows[std::size_t(gy) + 1], std::min(y0 + 1, height));
        std::fill(ones.begin(), ones.end(), 0u);
        for (std::int32_t y = y0; y < y1; ++y) {
            const std::uint8_t* in = image->bits + std::size_t(y) * line;
            for (std::int32_t x = 0; x < width; ++x)
                ones[std::size_t(x)] += (in[x >> 3] >> (7 - (x & 7))) & 1;
        }
        std::uint8_t* out = buffer->pixels.data() + std::size_t(gy) * std::size_t(buffer->width);
        for (std::int32_t gx = 0; gx < buffer->width; ++gx) {
            const std::int32_t x0 = columns[std::size_t(gx)];
            const std::int32_t x1 = std::max(columns[std::size_t(gx) + 1], std::min(x0 + 1, width));
            std::uint64_t sum = 0;
            for (std::int32_t x = x0; x < x1; ++x)
                sum += ones[std::size_t(x)];
            const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            out[gx] = std::uint8_t((sum * 255 * 2 + count) / (2 * count));
        }
    }
    return buffer.release();
}

// The buffer turned clockwise by angle.
GreyBuffer turned(const GreyBuffer& b, std::uint32_t angle)
{
    GreyBuffer t;
    const bool quarter = angle == 90 || angle == 270;
    t.width = quarter ? b.height : b.width;
    t.height = quarter ? b.width : b.height;
    t.pixels.resize(b.pixels.size());
    for (std::int32_t y = 0; y < t.height; ++y)
        for (std::int32_t x = 0; x < t.width; ++x) {
            std::int32_t sx = x, sy = y;
            switch (angle) {
            case 90: sx = y, sy = b.height - 1 - x; break;
            case 180: sx = b.width - 1 - x, sy = b.height - 1 - y; break;
            case 270: sx = b.width - 1 - y, sy = x; break;
            default: break;
            }
            t.pixels[std::size_t(y) * std::size_t(t.width) + std::size_t(x)] =
                b.pixels[std::size_t(sy) * std::size_t(b.width) + std::size_t(sx)];
        }
    return t;
}

void draw(const std::uint32_t* r)
{
    gdi::Window* window = plat::Slot<gdi::Window>::fromId(r[kDrawWindow]).get();
    const GreyBuffer* buffer = plat::Slot<GreyBuffer>::fromId(r[kDrawBuffer]).get();
    if (!window || !buffer)
        return;
    const std::uint32_t angle = (r[kDrawAngle] & 0xFFFF) % 360;
    const GreyBuffer shown = angle ? turned(*buffer, angle) : *buffer;
    // The shown buffer as an 8-bit grey bitmap, top down.
    std::vector<std::uint8_t> info(40 + 256 * 4, 0);
    auto& header = *reinterpret_cast<gdi::BITMAPINFOHEADER*>(info.data());
    header = gdi::BITMAPINFOHEADER{40, shown.width, -shown.height, 1, 8, gdi::BI_RGB, 0, 0, 0, 0, 0};
    auto* table = reinterpret_cast<gdi::RGBQUAD*>(info.data() + 40);
    const bool negated = r[kDrawNegated] != 0;
    for (int i = 0; i < 256; ++i) {
        const auto v = std::uint8_t(negated ? 255 - i : i);
        table[i] = gdi::RGBQUAD{v, v, v, 0};
    }
    const std::uint32_t stride = std::uint32_t((shown.width + 3) / 4 * 4);
    std::vector<std::uint8_t> rows(std::size_t(stride) * std::size_t(shown.height));
    for (std::int32_t y = 0; y < shown.height; ++y)
        std::copy_n(shown.pixels.data() + std::size_t(y) * std::size_t(shown.width), shown.width,
                    rows.data() + std::size_t(y) * stride);
    std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(window->dc().kind()));
    if (!memory)
        return;
    gdi::Bitmap* bitmap = gdi::createDIBitmap(*memory, header);
    if (!bitmap)
        return;
    gdi::setDIBits(*memory, bitmap, 0, std::uint32_t(shown.height), rows.data(),
                   reinterpret_cast<const gdi::BITMAPINFO*>(info.data()), gdi::DIB_RGB_COLORS);
    memory->select(bitmap);
    window->dc().stretchBlt(std::int32_t(r[kDrawDestX]), std::int32_t(r[kDrawDestY]), std::int32_t(r[kDrawDestWidth]),
                            std::int32_t(r[kDrawDestHeight]), *memory, std::int32_t(r[kDrawSourceX]),
                            std::int32_t(r[kDrawSourceY]), std::int32_t(r[kDrawSourceWidth]),
                            std::int32_t(r[kDrawSourceHeight]), gdi::SRCCOPY);
    memory->select(nullptr);
    gdi::deleteObject(bitmap);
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
