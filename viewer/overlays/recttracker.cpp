// viewer/overlays/recttracker.cpp — the sizing rectangle and its modal loops.

#include "viewer/overlays/recttracker.h"

#include "platform/gdisurface.h"
#include "platform/inputfilter.h"
#include "platform/viewservices.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qzov {

namespace {

// How long the loop waits for input before it looks again whether the
// window and the capture are still there.
constexpr DWORD kLoopPollMs = 50;

// Which edges a handle moves.
struct MovedEdges {
    bool left, top, right, bottom;
};

MovedEdges edgesOf(int hit)
{
    switch (hit) {
    case kHandleTopLeft: return {true, true, false, false};
    case kHandleTopRight: return {false, true, true, false};
    case kHandleBottomRight: return {false, false, true, true};
    case kHandleBottomLeft: return {true, false, false, true};
    case kHandleTop: return {false, true, false, false};
    case kHandleRight: return {false, false, true, false};
    case kHandleBottom: return {false, false, false, true};
    case kHandleLeft: return {true, false, false, false};
    default: return {true, true, true, true};   // the middle moves the whole
    }
}

// Draws in the view's pixels whatever mapping an annotation left set.
class ViewPixels {
public:
    explicit ViewPixels(plat::gdi::Dc& dc) : dc_(dc), saved_(dc.saveDC()) { dc_.setMapping(plat::gdi::DcMapping{}); }
    ~ViewPixels()
    {
        if (saved_)
            dc_.restoreDC(saved_);
    }
    ViewPixels(const ViewPixels&) = delete;
    ViewPixels& operator=(const ViewPixels&) = delete;

private:
    plat::gdi::Dc& dc_;
    int saved_;
};

void fill(plat::gdi::Dc& dc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
{
    if (r > l && b > t)
        dc.fillRect(plat::gdi::RECT{l, t, r, b}, plat::gdi::BLACK_BRUSH);
}

// The farthest a tracked edge goes from the view's origin: beyond any
// view, and near enough that adding a handle or halving a side never
// overflows. An annotation file may hold any 32-bit sides.
constexpr std::int32_t kMostTracked = 1 << 29;

OvRect trackedRect(const OvRect& r)
{
    const OvRect n = r.normalized();
    const auto c = [](std::int32_t v) { return std::clamp(v, -kMostTracked, kMostTracked); };
    return OvRect{c(n.left), c(n.top), c(n.right), c(n.bottom)};
}

std::int32_t saturated(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The frame of r, solid or every other pixel, only where the surface has
// pixels.
void drawFrame(plat::gdi::Dc& dc, const OvRect& frame, bool dotted)
{
    const OvRect r = trackedRect(frame);
    const std::int32_t step = dotted ? 2 : 1;
    const auto from = [&](std::int32_t start, std::int32_t lowest) {
        return start >= lowest ? start : start + (lowest - start + step - 1) / step * step;
    };
    const std::int32_t xEnd = std::min(r.right, std::max(dc.width(), 0) + 1);
    for (std::int32_t x = from(r.left, -1); x < xEnd; x += step) {
        fill(dc, x, r.top, x + 1, r.top + 1);
        fill(dc, x, r.bottom - 1, x + 1, r.bottom);
    }
    const std::int32_t yEnd = std::min(r.bottom, std::max(dc.height(), 0) + 1);
    for (std::int32_t y = from(r.top, -1); y < yEnd; y += step) {
        fill(dc, r.left, y, r.left + 1, y + 1);
        fill(dc, r.right - 1, y, r.right, y + 1);
    }
}

} // namespace

OvRect RectTracker::trueRect() const
{
    const OvRect r = trackedRect(rect);
    const int by = (style & kTrackerResizeOutside) ? kHandleSize : 0;
    return OvRect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

OvRect RectTracker::handleRect(int hit, bool inside) const
{
    if (hit < kHandleTopLeft || hit > kHandleLeft || !hasHandles())
        return OvRect{};
    const OvRect r = trackedRect(rect);
    const int s = kHandleSize;
    // Outside handles lie against the rectangle, inside ones within it.
    const bool out = !inside && (style & kTrackerResizeOutside) != 0;
    const std::int32_t left = out ? r.left - s : r.left;
    const std::int32_t right = out ? r.right : r.right - s;
    const std::int32_t top = out ? r.top - s : r.top;
    const std::int32_t bottom = out ? r.bottom : r.bottom - s;
    const std::int32_t midX = r.left + (r.right - r.left - s) / 2;
    const std::int32_t midY = r.top + (r.bottom - r.top - s) / 2;
    std::int32_t x = 0, y = 0;
    switch (hit) {
    case kHandleTopLeft: x = left, y = top; break;
    case kHandleTopRight: x = right, y = top; break;
    case kHandleBottomRight: x = right, y = bottom; break;
    case kHandleBottomLeft: x = left, y = bottom; break;
    case kHandleTop: x = midX, y = top; break;
    case kHandleRight: x = right, y = midY; break;
    case kHandleBottom: x = midX, y = bottom; break;
    default: x = left, y = midY; break;
    }
    return OvRect{x, y, x + s, y + s};
}

int RectTracker::hitTest(OvPoint p, bool handlesInside) const
{
    if (!trueRect().contains(p))
        return kHandleNone;
    if (hasHandles())
        for (int h = kHandleTopLeft; h <= kHandleLeft; ++h)
            if (handleRect(h, handlesInside).contains(p))
                return h;
    return trackedRect(rect).contains(p) ? kHandleMiddle : kHandleNone;
}

int RectTracker::setCursor(plat::WindowHandle window, std::uint32_t)
{
    // The window model has the arrow only: over the rectangle it stays.
    int x = 0, y = 0;
    if (!plat::isWindow(window) || !plat::cursorPosition(&x, &y))
        return 0;
    plat::setCursor(plat::kArrowCursor);
    return 1;
}

void RectTracker::draw(plat::gdi::Dc& dc)
{
    const ViewPixels pixels(dc);
    if (style & (kTrackerSolidLine | kTrackerDottedLine))
        drawFrame(dc, rect, (style & kTrackerDottedLine) != 0);
    if (hasHandles())
        for (int h = kHandleTopLeft; h <= kHandleLeft; ++h) {
            const OvRect s = handleRect(h);
            fill(dc, s.left, s.top, s.right, s.bottom);
        }
}

void RectTracker::drawTrackerRect(const OvRect& r, plat::WindowHandle)
{
    // The erased frame is the host's to repaint; only the new one is drawn.
    plat::gdi::Dc* dc = trackingDc();
    if (!dc || erase_)
        return;
    const ViewPixels pixels(*dc);
    drawFrame(*dc, r, true);
}

void RectTracker::adjustRect(int hit, OvRect* r)
{
    if (rubberBand_ || hit == kHandleMiddle)
        return;
    const MovedEdges e = edgesOf(hit);
    const auto hold = [](std::int32_t fixed, std::int32_t& moving, int minimum, bool forward) {
        const std::int64_t size = std::int64_t{moving} - fixed;
        if (std::abs(size) >= minimum)
            return;
        const int sign = size != 0 ? (size > 0 ? 1 : -1) : (forward ? 1 : -1);
        moving = saturated(std::int64_t{fixed} + std::int64_t{sign} * minimum);
    };
    if (e.right)
        hold(r->left, r->right, minimumSize.cx, true);
    else if (e.left)
        hold(r->right, r->left, minimumSize.cx, false);
    if (e.bottom)
        hold(r->top, r->bottom, minimumSize.cy, true);
    else if (e.top)
        hold(r->bottom, r->top, minimumSize.cy, false);
}

int RectTracker::track(plat::WindowHandle window, OvPoint p, bool allowInvert)
{
    const int hit = hitTest(p, false);
    if (hit == kHandleNone)
        return 0;
    allowInvert_ = allowInvert;
    rubberBand_ = false;
    return trackHandle(hit, window, p) ? 1 : 0;
}

int RectTracker::trackRubberBand(plat::WindowHandle window, OvPoint p, bool allowInvert)
{
    allowInvert_ = allowInvert;
    rubberBand_ = true;
    rect = OvRect{p.x, p.y, p.x, p.y};
    const bool done = trackHandle(kHandleBottomRight, window, p);
    rubberBand_ = false;
    return done ? 1 : 0;
}

bool RectTracker::trackHandle(int hit, plat::WindowHandle window, OvPoint start)
{
    const int x = start.x, y = start.y;
    if (!plat::isWindow(window))
        return false;
    const OvRect saved = rect;
    const MovedEdges edges = edgesOf(hit);
    const bool middle = hit == kHandleMiddle;
    // 64-bit: the sides may lie anywhere a 32-bit value reaches.
    const std::int64_t width = std::int64_t{rect.right} - rect.left, height = std::int64_t{rect.bottom} - rect.top;
    // Each dragged edge keeps its distance from the mouse.
    const std::int64_t dLeft = std::int64_t{rect.left} - x, dTop = std::int64_t{rect.top} - y;
    const std::int64_t dRight = std::int64_t{rect.right} - x, dBottom = std::int64_t{rect.bottom} - y;

    bool moved = false, ended = false, cancelled = false;
    const auto follow = [&](int px, int py, bool up) {
        const OvRect old = rect;
        if (middle) {
            rect.left = saturated(px + dLeft);
            rect.top = saturated(py + dTop);
            rect.right = saturated(rect.left + width);
            rect.bottom = saturated(rect.top + height);
        } else {
            if (edges.left)
                rect.left = saturated(px + dLeft);
            if (edges.top)
                rect.top = saturated(py + dTop);
            if (edges.right)
                rect.right = saturated(px + dRight);
            if (edges.bottom)
                rect.bottom = saturated(py + dBottom);
            if (!allowInvert_) {
                // The dragged edge stops at the one facing it.
                if (edges.left)
                    rect.left = std::min(rect.left, rect.right);
                if (edges.right)
                    rect.right = std::max(rect.right, rect.left);
                if (edges.top)
                    rect.top = std::min(rect.top, rect.bottom);
                if (edges.bottom)
                    rect.bottom = std::max(rect.bottom, rect.top);
            }
        }
        adjustRect(hit, &rect);
        finalErase_ = up;
        if (old != rect || up) {
            if (moved) {
                erase_ = true;
                drawTrackerRect(old, window);
            }
            onChangedRect(old);
            if (!up)
                moved = true;
        }
        if (up) {
            ended = true;
            return;
        }
        if (old != rect) {
            erase_ = false;
            drawTrackerRect(rect, window);
        }
    };
    const auto cancel = [&] {
        if (moved) {
            erase_ = finalErase_ = true;
            drawTrackerRect(rect, window);
        }
        rect = saved;
        cancelled = ended = true;
    };

    // Only a window of this thread can hand its input to the loop.
    const bool filtered = plat::setInputFilter(window, [&](const plat::ControlEvent& e) {
        if (ended)
            return false;
        switch (e.kind) {
        case plat::ControlEvent::kMouseMove: follow(e.x, e.y, false); return true;
        case plat::ControlEvent::kMouseUp: follow(e.x, e.y, true); return true;
        case plat::ControlEvent::kMouseDown:
        case plat::ControlEvent::kMouseDoubleClick: return true;
        case plat::ControlEvent::kRightMouseUp: cancel(); return true;
        case plat::ControlEvent::kClicked:
            if (e.controlId == plat::IDCANCEL) {
                cancel();
                return true;
            }
            return false;
        default: return false;
        }
    });
    if (!filtered)
        return false;
    plat::setCapture(window);
    const plat::WindowHandle holder = plat::captureWindow();
    while (!ended) {
        // The window gone or the mouse taken by another ends the drag as a cancel.
        if (!plat::isWindow(window) || plat::captureWindow() != holder) {
            cancel();
            break;
        }
        plat::waitForMessages(kLoopPollMs);
        plat::pumpMessages();
    }
    plat::setInputFilter(window, {});
    if (plat::captureWindow() == holder)
        plat::releaseCapture();
    if (!moved)
        rect = saved;
    erase_ = finalErase_ = false;
    // A rubber band released where it began is still a finished drag: the
    // kind's minimum size decides (lines and arrows have none).
    return !cancelled && (rubberBand_ || saved != rect);
}

} // namespace qzov
