// imaging/raster/dsp.cpp — the display object: placing, repainting,
// negating and turning a rendered page.

#include "imaging/raster/dsp.h"

#include "imaging/api/device.h"
#include "imaging/raster/imgacl.h"
#include "imaging/raster/rasfilt.h"
#include "platform/gdisurface.h"

#undef VEXA_UNIT
// Places a rendered page on a device and keeps its geometry in step with the pixels. extent_ is
// the whole page and imageArea_ the part of it the surface covers; display shifts both to the
// caller's origin, draws the visible image and paints the rest as background. negate and rotate
// change the surface first and the object's own state after, so a surface error leaves that state
// as it was.
#define VEXA_UNIT "dsp"

namespace vexa {

namespace {

// Rect's members run x, width, y, height, so the offsets go to the first and third.
Rect shifted(const Rect& r, std::int32_t dx, std::int32_t dy) { return Rect{r.x + dx, r.width, r.y + dy, r.height}; }

} // namespace

Dsp::Dsp(SysRes* sysRes, bool ownsSysRes, const Resolution& targetX, const Resolution& targetY)
    : Export(kSimKindDisplay), xRes_(targetX), yRes_(targetY), deviceXRes_(targetX), deviceYRes_(targetY),
      sysRes_(sysRes), ownsSysRes_(ownsSysRes)
{
}

Dsp::~Dsp()
{
    delete surface_;
    if (ownsSysRes_)
        delete sysRes_;
}

Error Dsp::display(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, Point origin)
{
    const Rect placed = shifted(extent_, origin.x, origin.y);
    Rect dest = destination;
    // An empty destination stands for the window's whole client area; without a window it stays
    // empty and nothing is drawn.
    if (dest.isEmpty() && window) {
        const plat::gdi::RECT client = window->clientRect();
        dest = Rect::make(client.left, client.right - client.left, client.top, client.bottom - client.top);
    }
    const Rect visible = placed.intersect(dest);
    if (visible.isEmpty())
        return 0;
    const Rect drawn = shifted(imageArea_, origin.x, origin.y).intersect(dest);
    // Starts with the whole visible page as one band, which holds if no part of the image is in
    // view; otherwise split leaves the parts around the image.
    Rect bands[4] = {visible, {}, {}, {}};
    if (!drawn.isEmpty()) {
        // The part drawn, in the surface's own pixels.
        const Rect source = shifted(drawn, -(origin.x + imageArea_.x), -(origin.y + imageArea_.y));
        if (surface_) {
            if (Error e = surface_->draw(dc, window, drawn, source))
                return VEXA_SITE(e);
        }
        visible.split(drawn, bands[0], bands[1], bands[2], bands[3]);
    }
    // Without a window no background is painted, only the image.
    if (window)
        for (const Rect& band : bands)
            paintBackground(dc, band, negated_ != 0);
    return 0;
}

Error Dsp::display2(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source)
{
    const Rect clipped = source.intersect(extent_);
    if (!dc)
        VEXA_DIAGNOSE();
    if (destination.isEmpty() || !surface_ || clipped.isEmpty())
        return 0;
    if (Error e = surface_->draw(dc, window, destination, clipped))
        return VEXA_SITE(e);
    return 0;
}

void Dsp::querySize(std::int32_t& width, std::int32_t& height) const
{
    width = extent_.width;
    height = extent_.height;
}

Error Dsp::negate()
{
    if (surface_) {
        if (Error e = surface_->negate())
            return VEXA_SITE(e);
    }
    // Also remembered for display, which hands it to paintBackground.
    negated_ = !negated_;
    return 0;
}

Error Dsp::rotate(std::uint16_t angle)
{
    // Full turns drop out: 450 becomes 90.
    angle %= 360;
    if (angle % 90)
        VEXA_DIAGNOSE();
    if (surface_) {
        if (Error e = surface_->rotate(angle))
            return VEXA_SITE(e);
    }
    // Copies, because the cases below overwrite the members while still needing the old values.
    const Rect a = imageArea_, e = extent_;
    switch (angle) {
    case 90:
        // An area at x 10, y 20, 100 wide and 50 high on a page of 200 by 300 moves to x 20, y 200
        // - 10 - 100 = 90, 50 wide and 100 high; the page becomes 300 by 200.
        imageArea_ = Rect::make(a.y, a.height, e.width - a.x - a.width, a.width);
        extent_ = Rect::make(e.y, e.height, e.x, e.width);
        break;
    case 180:
        imageArea_ = Rect::make(e.width - a.x - a.width, a.width, e.height - a.y - a.height, a.height);
        break;
    case 270:
        // The same area lands at x 300 - 20 - 50 = 230, y 10.
        imageArea_ = Rect::make(e.height - a.y - a.height, a.height, a.x, a.width);
        extent_ = Rect::make(e.y, e.height, e.x, e.width);
        break;
    default: break;
    }
    return 0;
}

Error Dsp::realizePalette(SysRes* sysRes, plat::gdi::Dc* dc)
{
    if (!sysRes)
        return VEXA_ERROR(kErrBadArgument);
    DevInfo devInfo(*sysRes);
    if (Error e = devInfo.pendingError())
        return VEXA_SITE(e);
    DevInfoRealizePalette(dc);
    return 0;
}

} // namespace vexa
