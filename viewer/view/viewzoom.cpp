// viewer/view/viewzoom.cpp — scale and place arithmetic of the page view.
#include "viewer/view/viewzoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewer {
namespace {

// Half up, also below zero: a whole negative distance stays what it is.
std::int32_t roundHalfUp(double v) noexcept
{
    v = std::floor(v + 0.5);
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

double factor(std::uint32_t scale) noexcept { return static_cast<double>(scale ? scale : 1) * 0.001; }

} // namespace

std::int32_t pageToWindow(std::int32_t pageDistance, std::uint32_t scale) noexcept
{
    return roundHalfUp(static_cast<double>(pageDistance) * factor(scale));
}

std::int32_t windowToPage(std::int32_t windowDistance, std::uint32_t scale) noexcept
{
    return roundHalfUp(static_cast<double>(windowDistance) / factor(scale));
}

std::uint32_t clampScale(std::uint32_t scale, std::uint32_t minimum, std::uint32_t maximum) noexcept
{
    if (scale < minimum)
        scale = minimum;
    if (scale > maximum)
        scale = maximum;
    return scale;
}

std::uint32_t zoomSteps(std::uint32_t scale, std::uint32_t count, bool up, std::uint32_t minimum,
                        std::uint32_t maximum, std::uint32_t* steps) noexcept
{
    std::uint32_t taken = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t step = std::max<std::uint32_t>(scale / 10, 1);
        ++taken;
        if (up) {
            const std::uint64_t next = scale + step;
            if (next > maximum) {
                scale = maximum;
                break;
            }
            scale = static_cast<std::uint32_t>(next);
        } else {
            if (step > scale || scale - step < minimum) {
                scale = minimum;
                break;
            }
            scale = static_cast<std::uint32_t>(scale - step);
        }
    }
    if (steps)
        *steps = taken;
    return scale;
}

bool parsePercent(std::string_view text, std::uint64_t& value) noexcept
{
    // Read from the last character to the first: only there may a "%" stand.
    for (std::size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '%' && i + 1 == text.size())
            continue;
        return false;
    }
    constexpr std::uint64_t kCeiling = std::numeric_limits<std::uint32_t>::max();
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), kCeiling);
    }
    return true;
}

plat::gdi::RECT unrotatePageRect(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept
{
    switch (rotation) {
    case 90: return {r.top, h - r.right, r.bottom, h - r.left};
    case 180: return {w - r.right, h - r.bottom, w - r.left, h - r.top};
    case 270: return {w - r.bottom, r.left, w - r.top, r.right};
    default: return r;
    }
}

plat::gdi::RECT rotatePageRect(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept
{
    switch (rotation) {
    case 90: return {h - r.bottom, r.left, h - r.top, r.right};
    case 180: return {w - r.right, h - r.bottom, w - r.left, h - r.top};
    case 270: return {r.top, w - r.right, r.bottom, w - r.left};
    default: return r;
    }
}

void clientToPage(plat::gdi::RECT& rect, const PageMapping& map, std::int32_t* shiftX, std::int32_t* shiftY) noexcept
{
    // Window pixels to the rotated page's units, as the view's prepared
    // drawing surface maps them.
    plat::gdi::RECT logical{windowToPage(rect.left + map.originX, map.scale), windowToPage(rect.top + map.originY, map.scale),
                       windowToPage(rect.right + map.originX, map.scale),
                       windowToPage(rect.bottom + map.originY, map.scale)};
    plat::gdi::RECT r = unrotatePageRect(logical, map.pageWidth, map.pageHeight, map.rotation);
    std::int32_t dx = 0, dy = 0;
    if (r.left < 0) {
        dx = r.left;
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        dy = r.top;
        r.bottom -= r.top;
        r.top = 0;
    }
    r.right = std::min(r.right, map.pageWidth);
    r.bottom = std::min(r.bottom, map.pageHeight);
    if (shiftX)
        *shiftX = dx;
    if (shiftY)
        *shiftY = dy;
    rect = r;
}

void pageToClient(plat::gdi::RECT& rect, const PageMapping& map) noexcept
{
    const plat::gdi::RECT r = rotatePageRect(rect, map.pageWidth, map.pageHeight, map.rotation);
    rect = {pageToWindow(r.left, map.scale) - map.originX, pageToWindow(r.top, map.scale) - map.originY,
            pageToWindow(r.right, map.scale) - map.originX, pageToWindow(r.bottom, map.scale) - map.originY};
}

ScrollPoint scrollToDevice(ScrollPoint p, const ScrollGeometry& g) noexcept
{
    const std::int32_t w = g.pageWidth, h = g.pageHeight, cw = g.clientWidth, ch = g.clientHeight;
    ScrollPoint q = p;
    switch (g.rotation) {
    case 90: q = {h - p.y - cw, p.x}; break;
    case 180: q = {w - p.x - cw, h - p.y - ch}; break;
    case 270: q = {p.y, w - p.x - ch}; break;
    default: break;
    }
    return {pageToWindow(q.x, g.scale), pageToWindow(q.y, g.scale)};
}

ScrollPoint scrollFromDevice(ScrollPoint p, const ScrollGeometry& g) noexcept
{
    const std::int32_t w = g.pageWidth, h = g.pageHeight, cw = g.clientWidth, ch = g.clientHeight;
    const ScrollPoint q{windowToPage(p.x, g.scale), windowToPage(p.y, g.scale)};
    switch (g.rotation) {
    case 90: return {q.y, h - cw - q.x};
    case 180: return {w - cw - q.x, h - ch - q.y};
    case 270: return {w - ch - q.y, q.x};
    default: return q;
    }
}

namespace {

plat::gdi::RECT movedTo(const plat::gdi::RECT& r, std::int32_t left, std::int32_t top) noexcept
{
    return {left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
}

} // namespace

plat::gdi::RECT itemToPageOrientation(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept
{
    switch (rotation) {
    case 90: return movedTo(r, h - r.top, r.left);
    case 180: return movedTo(r, w - r.left, h - r.top);
    case 270: return movedTo(r, r.top, w - r.left);
    default: return r;
    }
}

plat::gdi::RECT pageOrientationToItem(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept
{
    switch (rotation) {
    case 90: return movedTo(r, r.top, h - r.left);
    case 180: return movedTo(r, w - r.left, h - r.top);
    case 270: return movedTo(r, w - r.top, r.left);
    default: return r;
    }
}

} // namespace viewer
