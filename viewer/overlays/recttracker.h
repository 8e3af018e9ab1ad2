// viewer/overlays/recttracker.h — a rectangle with eight sizing handles in a
// view's pixels, its hit test, its drawing, and the modal mouse loops that
// move or size it (track) or drag out a new one (rubber band).
//
// The loops take the view window's input while they run (platform/
// inputfilter.h): the mouse over the window's picture moves the dragged
// edges, the left button's release ends the drag, the right button or Esc
// cancels it, and losing the mouse capture or the window cancels it too. So
// real mouse events and events a test injects take the same road.
#pragma once

#include "viewer/overlays/ovbase.h"

#include <cstdint>

namespace qzov {

inline constexpr std::uint32_t kTrackerDottedLine = 0x02;

class RectTracker : public COvTracking {
public:
    // The side of a handle square in pixels.
    static constexpr int kHandleSize = 7;

    RectTracker() = default;
    RectTracker(const OvRect& r, std::uint32_t trackerStyle)
    {
        rect = r;
        style = trackerStyle;
    }
    RectTracker(const RectTracker&) = delete;
    RectTracker& operator=(const RectTracker&) = delete;

    // The rectangle, normalised, with room for handles drawn outside it.
    OvRect trueRect() const override;
    int handleSize() const override { return kHandleSize; }
    // The handle, middle (8) or nothing (-1) under a point of the view;
    // with handlesInside the handles are looked for inside the rectangle.
    int hitTest(OvPoint viewPoint, bool handlesInside) const override;
    int setCursor(plat::WindowHandle window, std::uint32_t hitCode) override;
    // The border and, with a resize style, the handles, in black.
    void draw(plat::gdi::Dc& dc) override;
    // Track starts from the handle or middle under the point and answers 1
    // when the drag ended with another rectangle; a cancelled drag puts the
    // rectangle back. The rubber band starts an empty rectangle at the point
    // and drags its bottom-right corner.
    int track(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert) override;
    int trackRubberBand(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert) override;

    // The square of a handle (0 to 7); empty for any other code.
    OvRect handleRect(int hit, bool inside = false) const;
    bool hasHandles() const { return (style & (kTrackerResizeInside | kTrackerResizeOutside)) != 0; }
    bool inRubberBand() const { return rubberBand_; }

protected:
    // Shows the rectangle being dragged: the base draws a dotted frame into
    // trackingDc(), and leaves a frame to erase (erasing()) to the host's
    // repaint; finalErase() at the end of the drag.
    virtual void drawTrackerRect(const OvRect& r, plat::WindowHandle window);
    // Every proposed rectangle of the drag, before it is shown: the base
    // holds a size change to the minimum size (a rubber band excepted: its
    // caller judges the result).
    virtual void adjustRect(int hit, OvRect* r);
    virtual void onChangedRect(const OvRect& old) { (void)old; }
    virtual plat::gdi::Dc* trackingDc() const { return nullptr; }

    bool erasing() const { return erase_; }
    bool finalErase() const { return finalErase_; }

private:
    bool trackHandle(int hit, plat::WindowHandle window, OvPoint start);

    bool allowInvert_ = false;
    bool erase_ = false;
    bool finalErase_ = false;
    bool rubberBand_ = false;
};

} // namespace qzov
