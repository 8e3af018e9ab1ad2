// viewer/overlays/ovtextout.cpp — one line of text measured and painted.

#include "viewer/overlays/ovtextout.h"

#include "platform/gdisurface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qzov {

namespace textout {

// The text layer reports no ascent; the faces here put four fifths of their
// cell above the baseline.
int ascentOf(int cellHeight) { return (cellHeight * 4 + 2) / 5; }

// Neither side of the painted box may exceed this, which bounds the one-bit bitmap: 8192 by 8192
// pixels is 1024 bytes a row, 8 MiB in all.
constexpr int kLargestSide = 8192;

} // namespace textout

using namespace textout;

OvSize ovTextExtent(const plat::TextFont& font, std::string_view text)
{
    // A text context of its own for each measurement, so no device context of the caller is
    // touched. Without one the answer is 0, 0.
    std::unique_ptr<plat::TextDC> tdc = plat::createTextDC();
    if (!tdc)
        return {};
    // An id of 0 means the font could not be made; the text is then measured in whatever font the
    // context already has.
    const plat::TextFontId id = tdc->createFont(font);
    const plat::TextFontId before = id ? tdc->selectFont(id) : 0;
    int width = 0, height = 0;
    // An empty text is measured as one space so that the height is that of a line; the space's
    // width is taken back below.
    const std::string_view measured = text.empty() ? std::string_view(" ") : text;
    tdc->textExtent(measured.data(), static_cast<int>(measured.size()), width, height);
    if (text.empty())
        width = 0;
    // The earlier font goes back in before the delete, so the font being deleted is not the
    // selected one.
    if (id) {
        tdc->selectFont(before);
        tdc->deleteFont(id);
    }
    return {width, height};
}

void ovPaintText(plat::gdi::Dc& dc, const plat::TextFont& font, std::string_view text, OvPoint tl, OvPoint tr,
                 OvPoint bl, COLORREF colour, bool opaque, COLORREF background)
{
    // Vectors along the top edge (a) and down the left edge (b). Their lengths are the unturned
    // box in pixels: corners 10,10 and 13,14 give a = 3,4 and w = 5.
    const double ax = tr.x - tl.x, ay = tr.y - tl.y, bx = bl.x - tl.x, by = bl.y - tl.y;
    const int w = static_cast<int>(std::lround(std::hypot(ax, ay)));
    const int h = static_cast<int>(std::lround(std::hypot(bx, by)));
    if (w <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide)
        return;
    std::unique_ptr<plat::TextDC> tdc = plat::createTextDC();
    // Rows are rounded up to whole 16-bit words: w = 100 gives 112 bits, or 14 bytes a row.
    const int stride = (w + 15) / 16 * 16;
    if (!tdc || !tdc->createBitmap(stride, h))
        return;
    if (const plat::TextFontId id = tdc->createFont(font)) {
        tdc->selectFont(id);
        int tw = 0, th = 0;
        tdc->textExtent(text.data(), static_cast<int>(text.size()), tw, th);
        // The y given is the baseline, not the top: a height of 20 puts it at 16.
        tdc->textOut(0, ascentOf(th), text.data(), static_cast<int>(text.size()));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(stride) / 8;
    std::vector<std::uint8_t> bits(rowBytes * static_cast<std::size_t>(h));
    if (!tdc->bits(bits.data(), static_cast<std::uint32_t>(bits.size())))
        return;
    // A clear bit is text, and the highest bit of a byte is its leftmost pixel: u = 10 tests mask
    // 0x20 of byte 1.
    const auto dark = [&](int u, int v) {
        return (bits[static_cast<std::size_t>(v) * rowBytes + static_cast<std::size_t>(u) / 8] &
                (0x80u >> (u % 8))) == 0;
    };

    // Each device pixel of the turned box takes the pixel of the text it falls on.
    const OvPoint br{tr.x + bl.x - tl.x, tr.y + bl.y - tl.y};
    const int x0 = std::min({tl.x, tr.x, bl.x, br.x}), x1 = std::max({tl.x, tr.x, bl.x, br.x});
    const int y0 = std::min({tl.y, tr.y, bl.y, br.y}), y1 = std::max({tl.y, tr.y, bl.y, br.y});
    // e is the device step for one text column, f for one text row. Parallel edges make det 0, and
    // the mapping back to text pixels cannot be solved.
    const double ex = ax / w, ey = ay / w, fx = bx / h, fy = by / h;
    const double det = ex * fy - fx * ey;
    if (det == 0)
        return;
    const int state = dc.saveDC();
    if (!state)
        return;
    dc.setMapping(plat::gdi::DcMapping{});
    dc.setROP2(13);
    dc.selectPen(plat::gdi::DcPen{plat::gdi::PS_NULL, 0, 0});
    // 0 outside the box or a light pixel without opaque, 1 the text, 2 the background.
    const auto kindAt = [&](int x, int y) {
        // Solves d = u*e + v*f for the pixel's centre. Unturned at 100,50, device pixel 103,52
        // gives u = 3.5 and v = 2.5, so text pixel 3,2.
        const double dx = x + 0.5 - tl.x, dy = y + 0.5 - tl.y;
        const double u = (dx * fy - fx * dy) / det, v = (ex * dy - dx * ey) / det;
        if (u < 0 || v < 0 || u >= w || v >= h)
            return 0;
        if (dark(static_cast<int>(u), static_cast<int>(v)))
            return 1;
        return opaque ? 2 : 0;
    };
    for (int y = y0; y < y1; ++y) {
        int x = x0;
        while (x < x1) {
            const int kind = kindAt(x, y);
            // Neighbours of one kind are joined into a single rectangle; starting end at x + 1
            // makes each run at least one pixel wide.
            int end = x + 1;
            while (end < x1 && kindAt(end, y) == kind)
                ++end;
            if (kind) {
                dc.selectBrush(plat::gdi::DcBrush{plat::gdi::BS_SOLID, kind == 1 ? colour : background});
                dc.rectangle(x, y, end + 1, y + 2);   // without a pen the brush stops one short
            }
            x = end;
        }
    }
    dc.restoreDC(state);
}

} // namespace qzov
