// viewer/overlays/tracker.h — an annotation's selection tracker: the sizing
// rectangle around the selected annotation and the loops that move or size
// it, or drag out its first rectangle, under the annotation's rules: which
// handles a kind allows, its minimum size, whether it may be moved or
// resized, keeping it within the image, and updating it live while dragged.
// The tracker module installs itself as the annotations' tracker maker.
#pragma once

#include "viewer/overlays/recttracker.h"

#include <cstdint>

namespace qzov {

class CqzOvTracker : public RectTracker {
public:
    // The rectangle in view pixels; the style is the annotation's.
    CqzOvTracker(CqzOvBase* annotation, const OvRect& viewRect, std::uint32_t style);
    ~CqzOvTracker() override;

    // The loops under the annotation's rules: 1 when the user completed the
    // drag, 0 when it was cancelled or refused. An annotation that may be
    // neither moved nor sized answers 1 at once.
    int track(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert) override;
    int trackRubberBand(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert) override;

    bool Valid() const { return valid_ != 0; }
    CqzOvBase* annotation() const { return annotation_; }

    // Text and note annotations that do not turn with the image are sized
    // only by their right, bottom and bottom-right handles.
    bool refusesHandle(int hit) const;

protected:
    void drawTrackerRect(const OvRect& r, plat::WindowHandle window) override;
    void adjustRect(int hit, OvRect* r) override;
    plat::gdi::Dc* trackingDc() const override;

private:
    int run(bool rubberBand, plat::WindowHandle window, OvPoint viewPoint, bool allowInvert);
    OvRect trueRectOf(const OvRect& r) const;

    std::int32_t valid_ = 0;
    CqzOvBase* annotation_ = nullptr;
    OvRect lastTrue_;
    OvRect lastAccepted_;
};

} // namespace qzov
