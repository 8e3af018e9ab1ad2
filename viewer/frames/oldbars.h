// viewer/frames/oldbars.h — what the viewer's self-drawn bars share: the
// status bar's font, its fixed height, and the button layout of the in-place
// comment bar.
#pragma once

#include "platform/module.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// The face, size and character set the status bar's font is made with.
struct StatusFontSpec {
    int height = 0;    // negative: a character height in pixels
    int weight = 400;
    int charset = 0;
    int pitchAndFamily = 0;
    std::string face = "SYSTEM";
};

// String 62000 of the resource library may name the face, optionally with a
// line break and a point size.
inline constexpr unsigned kStringStatusFont = 62000;

// The character set of the OEM code page: 932 → 128, 949 → 129, 950 → 136,
// 1255 → 177, any other (1252 included) → 0.
int charsetOfCodePage(int oemCodePage) noexcept;

// The status font: 8 points with the new shell, else 10, at the screen's
// vertical pixels per inch; the resource library's face and size win.
StatusFontSpec statusFontSpec(plat::ModuleHandle resources, bool newShell, int pixelsPerInchY, int oemCodePage,
                              bool doubleByteSystem);

// The fixed height of the status bar for a font of this height and internal
// leading and the bar's top and bottom borders.
int statusBarHeight(int textHeight, int internalLeading, int borderTop, int borderBottom, bool newShell) noexcept;

// As the Windows MulDiv: a * b / c rounded half away from zero; -1 for c 0.
int mulDiv(int a, int b, int c) noexcept;

// The 31 button cells of the in-place comment bar: command ids, 0 for a
// separator, kEmptySlot where nothing was put.
inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
inline constexpr std::size_t kCommentBarSlots = 31;
std::array<std::uint32_t, kCommentBarSlots> commentBarSlots(bool extraTools);
// The buttons a bar shows of its cells: empty cells go, and so do separators
// at either end and a separator after another.
std::vector<std::uint32_t> rebuiltButtons(const std::array<std::uint32_t, kCommentBarSlots>& cells);

} // namespace viewer
