// viewer/view/viewzoom.h — the page view's arithmetic of scale and place:
// page units to window pixels and back, the zoom steps, the zoom dialog's
// percentage, and the rectangles and scroll positions of a rotated page.
#pragma once

#include "platform/gdisurface.h"

#include <cstdint>
#include <string_view>

namespace viewer {

// The scale is per mille: 1000 shows one page unit per screen pixel.
inline constexpr std::uint32_t kScaleOfFullSize = 1000;

// round(p × scale × 0.001) and round(d / (scale × 0.001)), halves rounded
// up (-2.5 to -2, -20 stays -20). A scale of 0 counts as 1.
std::int32_t pageToWindow(std::int32_t pageDistance, std::uint32_t scale) noexcept;
std::int32_t windowToPage(std::int32_t windowDistance, std::uint32_t scale) noexcept;

// count zoom steps of a tenth of the scale (at least 1) up or down. A step
// that would pass the limit lands on it and ends the run. steps (optional)
// counts the steps taken, the one that landed on the limit included.
std::uint32_t zoomSteps(std::uint32_t scale, std::uint32_t count, bool up, std::uint32_t minimum,
                        std::uint32_t maximum, std::uint32_t* steps = nullptr) noexcept;

// The scale clamped to [minimum, maximum].
std::uint32_t clampScale(std::uint32_t scale, std::uint32_t minimum, std::uint32_t maximum) noexcept;

// A typed percentage: digits only, the last character may be "%". The
// empty text is 0. The value is read into 64 bits and stops growing at the
// largest 32-bit value, so a long run of digits is out of range, never a
// small wrapped-round number. False for any other text.
bool parsePercent(std::string_view text, std::uint64_t& value) noexcept;

// How a page is shown in a window: its unrotated size in page units, the
// rotation, the scale, and where the window's top-left pixel lies on the
// rotated, scaled page (the scroll position in window pixels).
struct PageMapping {
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    std::uint16_t rotation = 0;
    std::uint32_t scale = kScaleOfFullSize;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
};

// A window rectangle as a rectangle of the unrotated page: moved right and
// down to the page's edge when it starts before it (the shifts, 0 or
// negative, say how far), and cut at the page's right and bottom edges.
void clientToPage(plat::gdi::RECT& rect, const PageMapping& map, std::int32_t* shiftX = nullptr,
                  std::int32_t* shiftY = nullptr) noexcept;
// The inverse: a rectangle of the unrotated page in window pixels.
void pageToClient(plat::gdi::RECT& rect, const PageMapping& map) noexcept;

// The rectangle of the unrotated page turned to the rotated page and back
// (page units); any rotation other than 0, 90, 180, 270 leaves it as it is.
plat::gdi::RECT rotatePageRect(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept;
plat::gdi::RECT unrotatePageRect(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept;

// The scroll position (top-left of the visible area, page units of the
// unrotated page) as the scroll bars' position in window pixels and back.
// clientWidth and clientHeight are the window's size in page units.
struct ScrollPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScrollPoint&) const = default;
};
struct ScrollGeometry {
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    std::uint16_t rotation = 0;
    std::uint32_t scale = kScaleOfFullSize;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
};
ScrollPoint scrollToDevice(ScrollPoint p, const ScrollGeometry& g) noexcept;
ScrollPoint scrollFromDevice(ScrollPoint p, const ScrollGeometry& g) noexcept;

// An item's rectangle (an embedded object's) turned with the page: only its
// top-left corner moves, its width and height stay.
plat::gdi::RECT itemToPageOrientation(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept;
plat::gdi::RECT pageOrientationToItem(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept;

} // namespace viewer
