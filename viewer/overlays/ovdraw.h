// viewer/overlays/ovdraw.h — the rectangle primitives the annotation kinds
// draw with, into the platform's device context (platform/gdisurface.h).
// Each does nothing without a context or rectangle and leaves the context's
// state as it found it. A negative line width counts as 0; width 0 draws no
// outline.
#pragma once

#include "viewer/overlays/ovrecords.h"

namespace plat::gdi {
class Dc;
}

namespace qzov {

// Raster operations of the pen (the binary ones of the GDI).
inline constexpr int kR2Black = 1;
inline constexpr int kR2Not = 6;
inline constexpr int kR2XorPen = 7;
inline constexpr int kR2MaskPen = 9;
inline constexpr int kR2NotXorPen = 10;
inline constexpr int kR2MergePen = 15;
inline constexpr int kR2CopyPen = 13;

// Filled with the fill colour, outlined in the line colour.
void ovDrawFilledRect(plat::gdi::Dc* dc, const OvRect* rect, COLORREF line, int lineWidth, COLORREF fill, int rop);
// The same, hollow when the raster operation is kR2MaskPen.
void ovDrawHollowRect(plat::gdi::Dc* dc, const OvRect* rect, COLORREF line, int lineWidth, COLORREF fill, int rop);
// A 4-pixel frame in the fill colour (the line colour and width are not used).
void ovDrawOutline(plat::gdi::Dc* dc, const OvRect* rect, COLORREF line, int lineWidth, COLORREF fill, int rop);
// The sunken frame the property dialogs put around their colour buttons.
void ovDrawSunkenFrame(plat::gdi::Dc* dc, const OvRect* rect);

} // namespace qzov
