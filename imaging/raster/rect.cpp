// imaging/raster/rect.cpp — rectangle algebra.
//
// Edges are computed in 64 bits: x + width of two 32-bit values can pass the
// 32-bit range, and a box that would not fit is no rectangle.

#include "imaging/raster/rect.h"

#include <algorithm>
#include <cstdint>

namespace vexa {

namespace {

std::int64_t rightOf(const Rect& r) { return std::int64_t{r.x} + r.width; }
std::int64_t bottomOf(const Rect& r) { return std::int64_t{r.y} + r.height; }

// (left, right - left, top, bottom - top), or all zero when that has no
// extent or does not fit.
Rect fromEdges(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    const std::int64_t w = right - left, h = bottom - top;
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX || left < INT32_MIN || left > INT32_MAX ||
        top < INT32_MIN || top > INT32_MAX)
        return Rect{};
    return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(w), static_cast<std::int32_t>(top),
                static_cast<std::int32_t>(h)};
}

// Union skips an operand whose width or height is exactly 0; one with a
// negative extent still takes part.
bool hasNoExtent(const Rect& r) { return r.width == 0 || r.height == 0; }

} // namespace

Rect Rect::make(std::int32_t x, std::int32_t width, std::int32_t y, std::int32_t height)
{
    Rect r;
    r.set(x, width, y, height);
    return r;
}

Rect& Rect::set(std::int32_t nx, std::int32_t nwidth, std::int32_t ny, std::int32_t nheight)
{
    if (nwidth < 1 || nheight < 1)
        return clear();
    *this = Rect{nx, nwidth, ny, nheight};
    return *this;
}

Rect Rect::intersect(const Rect& o) const
{
    return fromEdges(std::max(x, o.x), std::max(y, o.y), std::min(rightOf(*this), rightOf(o)),
                     std::min(bottomOf(*this), bottomOf(o)));
}

Rect& Rect::intersectWith(const Rect& o)
{
    *this = intersect(o);
    return *this;
}

Rect& Rect::unite(const Rect& o)
{
    if (hasNoExtent(o))
        return *this;
    if (hasNoExtent(*this)) {
        *this = o;
        return *this;
    }
    *this = fromEdges(std::min(x, o.x), std::min(y, o.y), std::max(rightOf(*this), rightOf(o)),
                      std::max(bottomOf(*this), bottomOf(o)));
    return *this;
}

Rect Rect::unionOf(const Rect& first, const Rect& second)
{
    if (hasNoExtent(first))
        return second;
    Rect box = first;
    return box.unite(second);
}

void Rect::split(const Rect& other, Rect& above, Rect& left, Rect& right, Rect& below) const
{
    const Rect common = intersect(other);
    if (other.isEmpty() || common.isEmpty()) {
        above = *this;
        left.clear();
        right.clear();
        below.clear();
        return;
    }
    // Within this rectangle every difference below fits 32 bits.
    const std::int32_t commonRight = common.x + common.width;
    const std::int32_t commonBottom = common.y + common.height;
    above = make(x, width, y, common.y - y);
    left = make(x, common.x - x, common.y, common.height);
    right = make(commonRight, static_cast<std::int32_t>(rightOf(*this) - commonRight), common.y, common.height);
    below = make(x, width, commonBottom, static_cast<std::int32_t>(bottomOf(*this) - commonBottom));
}

bool Rect::contains(const Rect& o) const
{
    return o.x >= x && o.y >= y && rightOf(o) <= rightOf(*this) && bottomOf(o) <= bottomOf(*this);
}

} // namespace vexa
