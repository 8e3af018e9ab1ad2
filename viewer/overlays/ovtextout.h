// viewer/overlays/ovtextout.h — one line of text measured and painted for
// the annotations that show text, through the platform's text layer
// (platform/textdc.h): measured in the font's own units, painted into a
// device context as a box that may be turned by any angle.
#pragma once

#include "viewer/overlays/ovrecords.h"

#include "platform/textdc.h"

#include <string_view>

namespace plat::gdi {
class Dc;
}

namespace qzov {

// The width and height the text covers in the font (a height of a line
// for an empty text); 0, 0 when the text layer cannot be had.
OvSize ovTextExtent(const plat::TextFont& font, std::string_view text);

// Paints the text into the box whose top-left, top-right and bottom-left
// corners (device pixels of dc) are given, turned as the corners are: the
// text in its colour, and with opaque the rest of the box in background.
// The font's sizes are device pixels. The context is left as it was.
void ovPaintText(plat::gdi::Dc& dc, const plat::TextFont& font, std::string_view text, OvPoint topLeft,
                 OvPoint topRight, OvPoint bottomLeft, COLORREF colour, bool opaque, COLORREF background);

} // namespace qzov
