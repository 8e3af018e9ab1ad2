// platform/drawing.h — a picture a window draws itself (a map, a chart):
// framed boxes with a label, lines with a pen and dots, in the window's
// pixels. The program builds the list; the view paints it (renderDrawing in
// platform/viewservices.h), scaled to the room it is given.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

namespace plat {

struct DrawPoint {
    int x = 0;
    int y = 0;
};

// A pen: a colour (COLORREF, 0x00BBGGRR), a pen style (solid 0, dash 1, dot 2,
// dash-dot 3, dash-dot-dot 4, none 5 in the low four bits) and a width.
struct DrawPen {
    DWORD colour = 0;
    int style = 0;
    int width = 1;
};

struct DrawLine {
    std::vector<DrawPoint> points;   // joined one after the other
    DrawPen pen;
};

struct DrawDot {
    DrawPoint centre;
    DWORD colour = 0;
    int diameter = 6;
};

// A raised box with a one-line label centred in its label rectangle.
struct DrawBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    DWORD face = 0x00F0F0F0;
    int labelLeft = 0;
    int labelTop = 0;
    int labelRight = 0;
    int labelBottom = 0;
    std::string label;
    DWORD labelColour = 0;
};

struct Drawing {
    // The part of the window's pixels the picture shows.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    DWORD background = 0x00C0C0C0;
    std::vector<DrawBox> boxes;   // drawn first
    std::vector<DrawLine> lines;  // then the lines
    std::vector<DrawDot> dots;    // and the dots over them
};

} // namespace plat
