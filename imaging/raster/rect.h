// imaging/raster/rect.h — integer rectangles of pixels.
//
// A rectangle is empty when its width or height is below 1; the all-zero
// rectangle is the canonical empty one.
#pragma once

#include <cstdint>

namespace vexa {

struct Rect {
    std::int32_t x = 0;
    std::int32_t width = 0;
    std::int32_t y = 0;
    std::int32_t height = 0;

    // All four become 0 when the width or the height is below 1.
    static Rect make(std::int32_t x, std::int32_t width, std::int32_t y, std::int32_t height);
    bool isEmpty() const { return width < 1 || height < 1; }
    void clear() { *this = Rect{}; }
    // The common part; all zero when the two do not overlap.
    void intersect(const Rect& other);
    // The bounding box of both; an operand without extent leaves the other.
    void unite(const Rect& other);

    bool operator==(const Rect& o) const
    {
        return x == o.x && width == o.width && y == o.y && height == o.height;
    }
};

} // namespace vexa
