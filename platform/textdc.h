// platform/textdc.h — text drawn into a 1-bit bitmap in memory, the way a
// memory device context of the Windows GDI draws it.
//
// The context maps logical coordinates onto its bitmap's pixels by a window
// extent and a viewport extent (anisotropic: each axis on its own; origins
// 0), and writes text black on a transparent background with its reference
// point at the left end of the baseline. Fonts are asked for as GDI asks for
// them (cell height, average width, weight, italic, underline, character set,
// pitch and family, face) and found by fontconfig; text bytes are read in the
// ANSI code page of the font's character set. Lines are drawn in bitmap
// pixels, rectangles filled in logical units. The bits come out as a
// monochrome bitmap's: rows of the bitmap's width (a multiple of 16 pixels),
// the leftmost pixel in the top bit, 1 white and 0 black.
//
// Qt draws behind this header (QanPlatformGui): offscreen, without
// antialiasing, into 8-bit grey packed to bits afterwards. A Qt application
// is made on first use when the process has none.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// A font as CreateFont asks for it; sizes in logical units.
struct TextFont {
    int height = 0;   // cell height (ascent and descent); 0 the face's default
    int width = 0;    // average character width; 0 the face's own
    int escapement = 0;
    int orientation = 0;
    int weight = 400;   // 100 to 900
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;   // 0 ANSI, 1 default, 128 Japanese, 129 Korean, 134 and 136 Chinese, ...
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;   // low bits 1 fixed, 2 variable; 0x10 roman, 0x20 swiss, 0x30 modern
    std::string face;         // in the ANSI code page of the character set
    // Refuse the font when no installed family carries the face's own name
    // (otherwise the nearest face stands in, as GDI does).
    bool exactFace = false;
};

using TextFontId = std::uint32_t;   // 0: none

class TextDC {
public:
    virtual ~TextDC() = default;

    // A bitmap of width x height pixels, white, in place of any before;
    // false when it cannot be had (no size, or too large).
    virtual bool createBitmap(int width, int height) = 0;
    // Logical (window) to bitmap (viewport) pixels; both extents above 0.
    virtual void setExtents(int windowWidth, int windowHeight, int viewportWidth, int viewportHeight) = 0;

    // 0 when the font cannot be made.
    virtual TextFontId createFont(const TextFont& font) = 0;
    // The font that was selected before (0: the context's default font).
    virtual TextFontId selectFont(TextFontId font) = 0;
    virtual void deleteFont(TextFontId font) = 0;
    // The family the selected font was matched to.
    virtual std::string fontFamily() = 0;

    // Logical units added to every character's advance.
    virtual void setCharacterExtra(int extra) = 0;
    // Logical units spread over the break characters (spaces) of the next
    // text; 0 and 0 reset.
    virtual void setJustification(int extra, int breaks) = 0;

    // The text with its reference point at (x, y), logical units.
    virtual bool textOut(int x, int y, const char* text, int count) = 0;
    // The same, each byte's character advanced by its entry (logical units).
    virtual bool extTextOut(int x, int y, const char* text, int count, const int* advances) = 0;
    // The glyphs of the selected font for the text, in order.
    virtual bool glyphPlacement(const char* text, int count, std::vector<std::uint16_t>& glyphs) = 0;
    virtual bool glyphsOut(int x, int y, const std::uint16_t* glyphs, int count) = 0;
    // What textOut would cover, logical units.
    virtual bool textExtent(const char* text, int count, int& width, int& height) = 0;
    // The advances of the bytes first to last, logical units.
    virtual bool charWidths(int first, int last, int* widths) = 0;

    // A line of bitmap pixels from (x1, y1) up to, not including, (x2, y2).
    virtual void line(int x1, int y1, int x2, int y2) = 0;
    // A black rectangle, logical units, left and top included, right and
    // bottom not.
    virtual void fillRect(int left, int top, int right, int bottom) = 0;

    // The bitmap's bits (see above) into buffer; false when it holds fewer
    // bytes than the bitmap or there is no bitmap.
    virtual bool bits(void* buffer, std::uint32_t bytes) = 0;
};

// A context through the maker in place (tests put a recording one in front
// of the real one); null when no text layer can be had.
QAN_EXPORT std::unique_ptr<TextDC> createTextDC();
// The context Qt draws.
QAN_EXPORT std::unique_ptr<TextDC> createQtTextDC();

// Makes, once, the Qt application that drawing text needs (fonts), when the
// process has none: offscreen, unless QT_QPA_PLATFORM names a platform. For
// a module that lays out and draws text with Qt itself.
QAN_EXPORT void ensureTextApplication();

using TextDCMaker = std::unique_ptr<TextDC> (*)();
// Returns the maker it replaces; null restores the real one.
QAN_EXPORT TextDCMaker setTextDCMaker(TextDCMaker maker);

} // namespace plat
