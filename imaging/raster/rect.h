// imaging/raster/rect.h — integer rectangles of pixels or page units.
//
// A rectangle is empty when its width or height is below 1; the all-zero
// rectangle is the canonical empty one, which set, make, clear and an
// intersection without overlap produce. The in-place adjusters (moveX, moveY,
// addWidth, addHeight) do not re-normalise, so every test of emptiness copes
// with a zero or negative extent. Right and bottom edges are exclusive.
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
    Rect& set(std::int32_t x, std::int32_t width, std::int32_t y, std::int32_t height);
    Rect& clear()
    {
        *this = Rect{};
        return *this;
    }
    bool isEmpty() const { return width < 1 || height < 1; }
    // The rectangle itself when it has an extent, else null: test and use in one step.
    Rect* nonEmpty() { return isEmpty() ? nullptr : this; }
    const Rect* nonEmpty() const { return isEmpty() ? nullptr : this; }

    // The common part; all zero when the two do not overlap (by their edges,
    // so an operand without extent gives all zero too).
    Rect intersect(const Rect& other) const;
    Rect& intersectWith(const Rect& other);
    // The bounding box of both, in place; an operand whose width or height is
    // 0 leaves the other. A negative extent takes part in the box.
    Rect& unite(const Rect& other);
    // The bounding box of two, the first operand tested for "no extent" first.
    static Rect unionOf(const Rect& first, const Rect& second);
    // The parts of this rectangle outside other as four bands that never
    // overlap: full-width rows above and below, columns left and right over
    // the rows of the common part. Without a common part, above is this
    // rectangle and the other three are all zero.
    void split(const Rect& other, Rect& above, Rect& left, Rect& right, Rect& below) const;
    // Whether other lies within this one (edges compared, no emptiness test).
    bool contains(const Rect& other) const;

    Rect& moveX(std::int32_t dx)
    {
        x += dx;
        return *this;
    }
    Rect& moveY(std::int32_t dy)
    {
        y += dy;
        return *this;
    }
    Rect& addWidth(std::int32_t dw)
    {
        width += dw;
        return *this;
    }
    Rect& addHeight(std::int32_t dh)
    {
        height += dh;
        return *this;
    }

    bool operator==(const Rect& o) const
    {
        return x == o.x && width == o.width && y == o.y && height == o.height;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

} // namespace vexa
