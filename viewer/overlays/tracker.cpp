// viewer/overlays/tracker.cpp — the annotation's rules over the sizing
// rectangle's loops.

#include "viewer/overlays/tracker.h"


#include "platform/viewservices.h"

#include <cstdlib>
#include <memory>

namespace qzov {

namespace {


// Runs the base rectangle's drag loops while holding the dragged rectangle to the annotation's
// rules. Both public loops go through run, which works in view coordinates, keeps copies for a
// cancel and writes the result back in image coordinates. During the loop adjustRect corrects the
// proposed rectangle and records the handle in the annotation's grip, which run and
// drawTrackerRect read. The annotation's objectRect and savedRect are shared working state, so the
// steps of run and adjustRect depend on their order.
std::int32_t widthOf(const OvRect& r) { return std::abs(r.right - r.left); }
std::int32_t heightOf(const OvRect& r) { return std::abs(r.bottom - r.top); }

std::unique_ptr<COvTracking> makeTracker(CqzOvBase& annotation, const OvRect& viewRect, std::uint32_t style)
{
    return std::make_unique<CqzOvTracker>(&annotation, viewRect, style);
}

// Every annotation's tracker is this one.
const TrackerMaker kInstalled = setTrackerMaker(&makeTracker);

} // namespace

CqzOvTracker::CqzOvTracker(CqzOvBase* annotation, const OvRect& viewRect, std::uint32_t style)
    : RectTracker(viewRect, style), annotation_(annotation)
{
    lastTrue_ = trueRect();
    lastAccepted_ = rect;
    valid_ = 1;
}

CqzOvTracker::~CqzOvTracker() { valid_ = 0; }

bool CqzOvTracker::refusesHandle(int hit) const
{
    if (!annotation_)
        return false;
    const std::uint16_t type = annotation_->GetTypeCode();
    if ((type != kOvText && type != kOvNote) || annotation_->GetRotateWithImage())
        return false;
    // The middle handle passes here because it moves; whether moving is allowed is settled in
    // adjustRect.
    return hit != kHandleBottomRight && hit != kHandleRight && hit != kHandleBottom && hit != kHandleMiddle;
}

OvRect CqzOvTracker::trueRectOf(const OvRect& r) const
{
    const RectTracker probe(r, style);
    return probe.trueRect();
}

plat::gdi::Dc* CqzOvTracker::trackingDc() const { return annotation_ ? annotation_->ViewDc() : nullptr; }

int CqzOvTracker::track(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert)
{
    return run(false, window, viewPoint, allowInvert);
}

int CqzOvTracker::trackRubberBand(plat::WindowHandle window, OvPoint viewPoint, bool allowInvert)
{
    return run(true, window, viewPoint, allowInvert);
}

int CqzOvTracker::run(bool rubberBand, plat::WindowHandle window, OvPoint viewPoint, bool allowInvert)
{
    CqzOvBase& a = *annotation_;
    if ((a.GetOptions() & kOptionMoveResize) == 0)
        return 1;

    lastTrue_ = trueRect();
    const OvRect trackerAside = rect;
    const OvRect objectAside = a.objectRect;
    const OvRect trueAside = lastTrue_;

    // The drag starts from where the annotation lies in the view now, not from the rectangle the
    // tracker held before.
    rect = a.ImageToView(a.objectRect);
    lastAccepted_ = rect;
    a.savedRect = a.objectRect;

    if (plat::captureWindow())
        plat::releaseCapture();
    // The calls name RectTracker because unqualified ones would reach the overrides above and
    // recurse through run without end.
    const int done = rubberBand ? RectTracker::trackRubberBand(window, viewPoint, allowInvert)
                                : RectTracker::track(window, viewPoint, allowInvert);

    if (refusesHandle(a.grip))
        return 0;
    if (!done) {
        // Live updates have already changed the annotation, so the area it last covered is
        // invalidated before objectRect goes back.
        if (a.liveTracking) {
            a.Invalidate(&lastTrue_);
            lastTrue_ = trueAside;
        }
        a.objectRect = objectAside;
        a.savedRect = objectAside;
        rect = trackerAside;
        return 0;
    }
    if (!a.IsResizable() && a.grip != kHandleMiddle &&
        (widthOf(rect) != widthOf(trackerAside) || heightOf(rect) != heightOf(trackerAside)))
        rect = trackerAside;   // a size change is undone, a move kept
    a.objectRect = a.ViewToImage(rect);
    return 1;
}

void CqzOvTracker::adjustRect(int hit, OvRect* r)
{
    if (!annotation_ || !r)
        return;
    CqzOvBase& a = *annotation_;
    // Recorded before the refusal test, since run and drawTrackerRect repeat that test on grip.
    a.grip = hit;
    if (refusesHandle(hit)) {
        *r = lastAccepted_;
        plat::messageBeep();
        return;
    }
    minimumSize = a.GetMinSize();
    RectTracker::adjustRect(hit, r);

    // A middle drag moves: refused for an annotation that may not be moved,
    // as a side drag is for one that may not be sized.
    const bool allowed = hit == kHandleMiddle ? a.IsMovable() != 0 : a.IsResizable() != 0;
    // A disallowed drag falls back to savedRect: the rectangle at the start or, in live tracking,
    // the last one applied.
    if (!allowed) {
        plat::messageBeep();
        *r = a.ImageToView(a.savedRect);
        return;
    }
    if (a.IsMovable())
        a.ConstrainRect(hit, *r);
    if (a.liveTracking) {
        const OvRect newTrue = trueRectOf(*r);
        if (newTrue != lastTrue_) {
            const OvRect before = a.savedRect;
            // The old area is invalidated with the old rectangle in place, the new one only after
            // the new rectangle and font are set.
            a.objectRect = before;
            a.Invalidate(&lastTrue_);
            a.objectRect = a.ViewToImage(*r);
            if (widthOf(a.objectRect) != widthOf(before) || heightOf(a.objectRect) != heightOf(before))
                a.FitFont(1);
            OvRect update;
            a.GetUpdateRect(&update);
            a.Invalidate(&update);
            lastTrue_ = newTrue;
            // savedRect moves on with each live step, which is why run cancels from its own copy.
            a.savedRect = a.objectRect;
        }
    }
    lastAccepted_ = *r;
}

void CqzOvTracker::drawTrackerRect(const OvRect& r, plat::WindowHandle window)
{
    // Live, the annotation shows the change itself.
    if (!annotation_ || refusesHandle(annotation_->grip) || annotation_->liveTracking)
        return;
    RectTracker::drawTrackerRect(r, window);
}

} // namespace qzov
