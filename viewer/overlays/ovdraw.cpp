// viewer/overlays/ovdraw.cpp — rectangle primitives into a device context.

#include "viewer/overlays/ovdraw.h"

#include "platform/gdisurface.h"

namespace qzov {

namespace {

namespace gdi = plat::gdi;

// Saves the context's state for one primitive and puts it back at the end.
class StateGuard {
public:
    // A null context gives state 0, the same as a failed save, so saved() covers both cases.
    explicit StateGuard(gdi::Dc* dc) : dc_(dc), state_(dc ? dc->saveDC() : 0) {}
    ~StateGuard()
    {
        // Restores to the exact level saved, and only if there was one.
        if (state_)
            dc_->restoreDC(state_);
    }
    bool saved() const noexcept { return state_ != 0; }

private:
    gdi::Dc* dc_;
    int state_;
};

// Width 0, or a negative one, means no line at all. The null style is needed for that, since GDI
// draws a solid pen of width 0 one pixel wide.
gdi::DcPen penOf(COLORREF colour, int width)
{
    if (width < 0)
        width = 0;
    gdi::DcPen pen;
    pen.style = width == 0 ? gdi::PS_NULL : gdi::PS_SOLID;
    pen.width = width;
    pen.colour = colour;
    return pen;
}

void rectangle(gdi::Dc* dc, const OvRect* rect, COLORREF line, int width, COLORREF fill, int rop, bool hollow)
{
    if (!dc || !rect)
        return;
    // Taken before the first select, so the caller's pen, brush and raster operation come back on
    // every exit.
    StateGuard guard(dc);
    if (!guard.saved())
        return;
    dc->selectPen(penOf(line, width));
    gdi::DcBrush brush;
    brush.style = hollow ? gdi::BS_NULL : gdi::BS_SOLID;
    brush.colour = fill;
    dc->selectBrush(brush);
    dc->setROP2(rop);
    dc->rectangle(rect->left, rect->top, rect->right, rect->bottom);
}

void line(gdi::Dc* dc, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    dc->moveTo(x0, y0);
    dc->lineTo(x1, y1);
}

} // namespace

void ovDrawFilledRect(gdi::Dc* dc, const OvRect* rect, COLORREF line, int lineWidth, COLORREF fill, int rop)
{
    rectangle(dc, rect, line, lineWidth, fill, rop, false);
}

void ovDrawHollowRect(gdi::Dc* dc, const OvRect* rect, COLORREF line, int lineWidth, COLORREF fill, int rop)
{
    // The interior is left out only for kR2MaskPen; with any other operation this draws the same
    // as ovDrawFilledRect.
    rectangle(dc, rect, line, lineWidth, fill, rop, rop == kR2MaskPen);
}

void ovDrawOutline(gdi::Dc* dc, const OvRect* rect, COLORREF, int, COLORREF fill, int rop)
{
    if (!dc || !rect)
        return;
    StateGuard guard(dc);
    if (!guard.saved())
        return;
    // The outline takes the fill colour and a fixed width of 4, whatever line colour and width are
    // passed. No brush is involved, so the interior stays as it is.
    dc->selectPen(penOf(fill, 4));
    dc->setROP2(rop);
    const OvRect& r = *rect;
    dc->moveTo(r.left, r.top);
    dc->lineTo(r.right, r.top);
    dc->lineTo(r.right, r.bottom);
    dc->lineTo(r.left, r.bottom);
    dc->lineTo(r.left, r.top);
}

// Draws a black border with shading one unit inside it. Unlike the rectangle call, the lines run
// on r.right and r.bottom themselves.
void ovDrawSunkenFrame(gdi::Dc* dc, const OvRect* rect)
{
    if (!dc || !rect)
        return;
    StateGuard guard(dc);
    if (!guard.saved())
        return;
    const OvRect& r = *rect;
    // Set explicitly so that the frame's colours replace what is beneath, whatever operation the
    // context had.
    dc->setROP2(kR2CopyPen);
    dc->selectPen(penOf(0x000000, 1));
    line(dc, r.right - 1, r.top, r.left, r.top);
    line(dc, r.left, r.top + 1, r.left, r.bottom);
    line(dc, r.left + 1, r.bottom, r.right, r.bottom);
    line(dc, r.right, r.bottom - 1, r.right, r.top);
    // One unit inside: grey above and left, light grey below and right, twice.
    const OvRect in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // For a rectangle 0, 0, 10, 10 the inner one is 1, 1, 9, 9: grey runs along y = 1 and x = 1.
    dc->selectPen(penOf(0x808080, 1));
    dc->moveTo(in.right, in.top);
    dc->lineTo(in.left, in.top);
    dc->lineTo(in.left, in.bottom + 1);
    dc->selectPen(penOf(0xC0C0C0, 1));
    dc->moveTo(in.left + 1, in.bottom);
    dc->lineTo(in.right, in.bottom);
    dc->lineTo(in.right, in.top);
    // The second light grey pass lies one unit further in, at 8 in the same example, making the
    // lower right shade two units thick.
    dc->moveTo(in.left + 1, in.bottom - 1);
    dc->lineTo(in.right - 1, in.bottom - 1);
    dc->lineTo(in.right - 1, in.top);
}

} // namespace qzov
