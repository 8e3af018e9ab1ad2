// viewer/view/viewzoom.cpp — scale and place arithmetic of the page view.
#include "viewer/view/viewzoom.h"

#include <algorithm>
#include <limits>

namespace viewer {
// The maximum is applied last, so it wins if the two limits are ever crossed.
std::uint32_t clampScale(std::uint32_t scale, std::uint32_t minimum, std::uint32_t maximum) noexcept
{
    if (scale < minimum)
        scale = minimum;
    if (scale > maximum)
        scale = maximum;
    return scale;
}

// Each step is a tenth of the scale reached so far, so steps compound: 1000 goes up to 1100, then
// 1210, and one step up then one down gives 990, not 1000. A count of 0 returns the scale
// unclamped.
std::uint32_t zoomSteps(std::uint32_t scale, std::uint32_t count, bool up, std::uint32_t minimum,
                        std::uint32_t maximum, std::uint32_t* steps) noexcept
{
    std::uint32_t taken = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // At least 1, since the division gives 0 below 10 and the scale would stop moving. The
        // 64-bit type keeps the addition below from wrapping.
        const std::uint64_t step = std::max<std::uint32_t>(scale / 10, 1);
        // Counted before the limit test, so a step cut short by a limit is included.
        ++taken;
        if (up) {
            const std::uint64_t next = scale + step;
            if (next > maximum) {
                scale = maximum;
                break;
            }
            scale = static_cast<std::uint32_t>(next);
        } else {
            // The first test catches scale 0, where the subtraction would wrap.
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

// Empty text and a lone "%" succeed with 0; on failure value is left untouched.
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
        // Capping at every digit keeps long input from overflowing the product.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), kCeiling);
    }
    return true;
}

namespace {

// Width and height are kept, not swapped, even for quarter turns.
plat::gdi::RECT movedTo(const plat::gdi::RECT& r, std::int32_t left, std::int32_t top) noexcept
{
    return {left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
}

} // namespace

// Only the top-left corner turns; w and h are the unrotated page's size. With w 1000, h 2000 and
// 90 degrees, corner (100, 300) becomes (1700, 100).
plat::gdi::RECT itemToPageOrientation(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept
{
    switch (rotation) {
    case 90: return movedTo(r, h - r.top, r.left);
    case 180: return movedTo(r, w - r.left, h - r.top);
    case 270: return movedTo(r, r.top, w - r.left);
    default: return r;
    }
}

// Inverse of itemToPageOrientation, given the same unrotated w and h: (1700, 100) returns to (100,
// 300).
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
