// imaging/raster/rect.cpp — rectangle algebra.

#include "imaging/raster/rect.h"

#include <algorithm>

namespace vexa {

Rect Rect::make(std::int32_t x, std::int32_t width, std::int32_t y, std::int32_t height)
{
    if (width < 1 || height < 1)
        return Rect{};
    return Rect{x, width, y, height};
}

void Rect::intersect(const Rect& o)
{
    const std::int64_t left = std::max<std::int64_t>(x, o.x);
    const std::int64_t top = std::max<std::int64_t>(y, o.y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, std::int64_t{o.x} + o.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, std::int64_t{o.y} + o.height);
    if (isEmpty() || o.isEmpty() || right <= left || bottom <= top) {
        clear();
        return;
    }
    *this = Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(right - left),
                 static_cast<std::int32_t>(top), static_cast<std::int32_t>(bottom - top)};
}

void Rect::unite(const Rect& o)
{
    if (o.width == 0 || o.height == 0)
        return;
    if (width == 0 || height == 0) {
        *this = o;
        return;
    }
    const std::int64_t left = std::min<std::int64_t>(x, o.x);
    const std::int64_t top = std::min<std::int64_t>(y, o.y);
    const std::int64_t right = std::max<std::int64_t>(std::int64_t{x} + width, std::int64_t{o.x} + o.width);
    const std::int64_t bottom = std::max<std::int64_t>(std::int64_t{y} + height, std::int64_t{o.y} + o.height);
    const std::int64_t w = right - left, h = bottom - top;
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) {
        clear();
        return;
    }
    *this = Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(w), static_cast<std::int32_t>(top),
                 static_cast<std::int32_t>(h)};
}

} // namespace vexa
