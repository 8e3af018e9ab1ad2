// services/engines/snapshot/pctl/text.h — the viewer control's text
// documents: the first page of a plain text file, laid out as a printer lays
// out plain text (a monospaced face on a letter page) and drawn with cairo.
// They live in their own module, pctltext, which the control loads only
// when it opens a text document, so that drawing a PDF page never loads
// cairo.
#pragma once

#include <cstdint>

namespace pctl {

struct TextPage;   // the first page of a text file

struct TextApi {
    // null when the file is no text; width and height: the page in points.
    TextPage* (*open)(const char* path, double* width, double* height);
    // Draws the page into target (x, y, width, height, in canvas pixels) in
    // the ink colour (0xRRGGBB), kept inside clip (the same four numbers), on
    // a canvas of 0xFFRRGGBB pixels, one row after the other.
    void (*draw)(TextPage* page, std::uint32_t* canvas, int width, int height, const double target[4],
                 const double clip[4], std::uint32_t ink);
    void (*close)(TextPage* page);
};

} // namespace pctl

// The module's one entry.
extern "C" const pctl::TextApi* pctl_TextApi();
