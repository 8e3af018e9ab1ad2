// viewer/view/viewzoom.h — the page view's zoom arithmetic: the zoom steps,
// the zoom dialog's percentage, and embedded items turned with the page.
#pragma once

#include "platform/gdisurface.h"

#include <cstdint>
#include <string_view>

namespace viewer {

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

// An item's rectangle (an embedded object's) turned with the page: only its
// top-left corner moves, its width and height stay.
plat::gdi::RECT itemToPageOrientation(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept;
plat::gdi::RECT pageOrientationToItem(const plat::gdi::RECT& r, std::int32_t w, std::int32_t h, std::uint16_t rotation) noexcept;

} // namespace viewer
