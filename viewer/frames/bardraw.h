// viewer/frames/bardraw.h — what the viewer's bars draw with: the system's
// version flags, the screen's pixels per inch, the button colours with their
// brushes and pens, the shared status font, the border sizes; the drag
// position of bar customization; and the 3-D frame drawn around thumbnails.
#pragma once

#include "viewer/frames/barposition.h"
#include "viewer/frames/oldbars.h"

#include "platform/control.h"
#include "platform/gdisurface.h"
#include "platform/imagelist.h"

#include <cstdint>
#include <optional>

namespace viewer {

using plat::gdi::COLORREF;

inline constexpr COLORREF kLightGray = 0x00C0C0C0;
inline constexpr COLORREF kDarkGray = 0x00808080;
inline constexpr COLORREF kWhite = 0x00FFFFFF;
inline constexpr COLORREF kBlack = 0x00000000;
// The classic active-caption colour (navy).
inline constexpr COLORREF kActiveCaption = 0x00800000;

struct BarDrawData {
    // Major version in the high byte, minor in the low.
    std::uint16_t windowsVersion = 0;
    bool nonNt = false;
    bool newShell = false;   // major version 4 or higher
    bool oldShell = true;
    bool win32s = false;     // non-NT below version 4
    int pixelsPerInchX = 96;
    int pixelsPerInchY = 96;
    plat::gdi::DcBrush lightGrayBrush{plat::gdi::BS_SOLID, kLightGray};
    plat::gdi::DcBrush darkGrayBrush{plat::gdi::BS_SOLID, kDarkGray};
    COLORREF buttonFace = kLightGray;
    COLORREF buttonShadow = kDarkGray;
    COLORREF buttonHighlight = kWhite;
    COLORREF buttonText = kBlack;
    COLORREF windowFrame = kBlack;
    // Empty until the colours are built; rebuilding replaces them.
    std::optional<plat::gdi::DcBrush> faceBrush, shadowBrush, highlightBrush, frameBrush;
    std::optional<plat::gdi::DcPen> shadowPen, highlightPen, textPen;
    // The status bars' shared font, made by the first status bar.
    std::optional<StatusFontSpec> statusFont;
    int borderX = 1;
    int borderY = 1;

    // From the system's version and the screen.
    static BarDrawData fromSystem(std::uint32_t platformId, int major, int minor, int pixelsPerInchX,
                                  int pixelsPerInchY);
    // The colour objects anew from the current colours.
    void rebuildColours();
};

// The one set of the process, made at first use from the running system.
BarDrawData& barDrawData();

// Where a bar's customizing drag is: no bar, no item, index -1 at rest.
BarPosition& barDragPosition();

// Draws the frame inside rect and leaves the inner rectangle in it: an outer
// black ring, then a raised (white over a two-pixel dark shadow) or sunken
// ring, with the double flag a second ring (the sunken one in the active
// caption's colour when active). Nothing for a missing context or rectangle.
void drawFrame3D(plat::gdi::Dc* dc, plat::gdi::RECT* rect, bool raised, bool active, bool twice);

// Shows the picture in a picture control through an image list of the
// picture's own size (made anew when the size changes; the caller destroys it).
void showBarPicture(plat::Control& control, plat::ImageListHandle& list, const plat::Image& picture);

} // namespace viewer
