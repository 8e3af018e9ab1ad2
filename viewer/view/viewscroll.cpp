// viewer/view/viewscroll.cpp — zoom and scrolling of the page view.
#include "viewer/view/viewscroll.h"

#include "viewer/document/dochost.h"
#include "viewer/view/viewzoom.h"
#include "viewer/view/zoomdlg.h"

#include "platform/messagebox.h"

#include <algorithm>
#include <cstdio>

namespace viewer {
namespace {

using RECT = plat::gdi::RECT;

// The hook is optional: without a host that sets it, zooming works the same and no zoom box is
// told.
void refreshZoomBox()
{
    if (viewHost().zoomBoxRefresh)
        viewHost().zoomBoxRefresh();
}

// The engine's error text is read before any box opens. A host that sets messageBox gets the text
// itself; otherwise the platform's box opens over the view's window.
void showEngineFailure(const CViewView& view)
{
    const std::string text = engineErrorText();
    if (viewHost().messageBox)
        viewHost().messageBox(text, plat::MB_ICONEXCLAMATION);
    else
        plat::messageBox(view.handle(), text, "", plat::MB_ICONEXCLAMATION);
}

// The new scale shown: the layout recomputed without painting around the
// stored scroll position, the window repainted.
void applyScale(CViewView& view)
{
    // Both kinds of redraw stay off while the position and the layout change, so no half-updated
    // state is painted. They must be on again before Invalidate, which then asks for a single full
    // repaint.
    view.SetRedraw(false);
    view.SetScrollRedraw(false);
    view.ScrollToPosition(view.DeviceScrollPosition());
    if (view.pageHandle)
        view.Relayout(nullptr, true);
    view.SetScrollRedraw(true);
    view.SetRedraw(true);
    view.Invalidate(true);
    refreshZoomBox();
}

// The marked rectangle is in window pixels and would cover another part of the page at the new
// scale, so it is dropped. Fitting goes off before applyScale recomputes the layout, so that the
// stepped scale is the one that counts.
void zoomBy(CViewView& view, std::uint32_t count, bool up)
{
    view.markedRect = {};
    view.fitMode = kFitNone;
    std::uint32_t steps = 0;
    view.scale = zoomSteps(view.scale, count, up, view.minScale, view.maxScale, &steps);
    if (steps)
        refreshZoomBox();
    applyScale(view);
}

} // namespace

void ZoomIn(CViewView& view, std::uint32_t count) { zoomBy(view, count, true); }
void ZoomOut(CViewView& view, std::uint32_t count) { zoomBy(view, count, false); }

// A scale outside the view's limits is clamped, not refused, so a caller that needs the scale in
// force must read view.scale afterwards. The return value is the scale before the call, which can
// be passed back in to restore it.
std::uint32_t SetScale(CViewView& view, std::uint32_t scale)
{
    const std::uint32_t previous = view.scale;
    view.scale = clampScale(scale, view.minScale, view.maxScale);
    view.markedRect = view.markedRect2 = {};
    view.markedItem = nullptr;
    view.fitMode = kFitNone;
    applyScale(view);
    return previous;
}

bool ZoomToRect(CViewView& view, const RECT& rect, bool noHistory)
{
    if (!noHistory) {
        // The entry records the visible area in page units together with its scale. It has to be
        // taken here, before the scale and the scroll position below are overwritten.
        auto entry = std::make_unique<CViewView::ZoomBack>();
        RECT visible = view.ClientRect();
        view.ClientToPageRect(visible);
        entry->rect = visible;
        entry->scale = view.scale;
        view.zoomBack.push_back(std::move(entry));
    }
    view.fitMode = kFitNone;
    if (viewHost().statusText) {
        char text[200];
        // The status text's format must take the four edges in the order left, right, top, bottom.
        // Text beyond the buffer is cut off and still terminated.
        std::snprintf(text, sizeof text, viewText(kStrZoomedTo).c_str(), rect.left, rect.right, rect.top, rect.bottom);
        viewHost().statusText(text);
    }
    // The record asks the engine to fit rect into the client area. The engine's answer comes back
    // in the same record: its scale field is read below as the new scale.
    QzShowRecord record =
        makeShowRecord(0, 0, view.ClientRect(), rect, view.rotation, kFitRect, view.scale, true, false, false);
    if (!view.pageHandle || !qzImgDo(view.pageHandle, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record)) {
        showEngineFailure(view);
        return false;
    }
    // A negative scale is raised to 0 before the cast; otherwise -1 would become 4294967295 and be
    // clamped to the largest scale instead of the smallest.
    view.scale = clampScale(static_cast<std::uint32_t>(std::max(record.scale, 0)), view.minScale, view.maxScale);
    // The corner is kept in page units of the unrotated page, the form in which the view stores
    // its scroll position, so it does not depend on the scale.
    view.scrollX = rect.left;
    view.scrollY = rect.top;
    if (view.active) {
        view.SetScrollRedraw(false);
        // The whole page's extent in window pixels, turned with the page.
        std::int32_t w = view.toWindow(view.pageWidth), h = view.toWindow(view.pageHeight);
        // A quarter turn exchanges the sides: a page 800 wide and 1000 high in window pixels
        // scrolls over 1000 by 800 at 90 or 270 degrees, while 0 and 180 keep the order.
        if (view.rotation == 90 || view.rotation == 270)
            std::swap(w, h);
        view.SetScrollSizes({w, h});
        // The scroll sizes are set first, because the position is to be taken within the new
        // extent and not the old one.
        view.ScrollToPosition(view.DeviceScrollPosition());
        view.SetScrollRedraw(true);
    }
    view.markedRect = {};
    view.Invalidate(true);
    refreshZoomBox();
    if (viewHost().statusText)
        viewHost().statusText(viewText(kStrIdle));
    return true;
}

void ZoomBack(CViewView& view)
{
    if (view.zoomBack.empty())
        return;
    // The entry is moved out before the pop, so that its rectangle and scale outlive the stack
    // element while ZoomToRect runs.
    std::unique_ptr<CViewView::ZoomBack> entry = std::move(view.zoomBack.back());
    view.zoomBack.pop_back();
    // Set before ZoomToRect, which passes the view's current scale to the engine in its show
    // record.
    view.scale = entry->scale;
    // The rectangle fitted to a pane that has since changed size (the frame's
    // scroll bars came or went) comes out at another scale: the one kept wins.
    if (ZoomToRect(view, entry->rect, true) && view.scale != entry->scale) {
        view.scale = clampScale(entry->scale, view.minScale, view.maxScale);
        applyScale(view);
    }
}

void ZoomToMarkedRect(CViewView& view)
{
    if (!view.pageHandle || isEmptyRect(view.markedRect))
        return;
    view.fitMode = kFitNone;
    // The conversion works on a copy, since the marked rectangle itself stays in window pixels.
    RECT r = view.markedRect;
    view.ClientToPageRect(r);
    // A rectangle that reaches past the page's right or bottom edge is not zoomed to, though
    // fitting has already been turned off.
    if (r.right <= view.pageWidth && r.bottom <= view.pageHeight)
        ZoomToRect(view, r, false);
}

// A page step is a tenth of the whole scrollable extent, not of the window, and a line step is a
// tenth of that: an extent of 3000 gives 300 and 30. The lower bound of 1 keeps a tiny extent from
// giving a step that does not move.
std::int32_t ScrollPageSize(const CViewView& view, bool vertical)
{
    const CViewView::POINT total = view.GetTotalSize();
    return std::max((vertical ? total.y : total.x) / 10, 1);
}

std::int32_t ScrollLineSize(const CViewView& view, bool vertical)
{
    return std::max(ScrollPageSize(view, vertical) / 10, 1);
}

void OnScroll(CViewView& view, bool vertical, int code, std::int32_t position)
{
    if (!view.active)
        return;
    // The mark is in window pixels and would no longer lie over the same content once the page has
    // moved.
    if (!isEmptyRect(view.markedRect))
        view.markedRect = {};
    const RECT c = view.ClientRect();
    const CViewView::POINT now = view.GetScrollPosition();
    const std::int32_t current = vertical ? now.y : now.x;
    // The strip of 3 pixels that scrolls into sight.
    RECT first = c, last = c;
    if (vertical) {
        first.bottom = c.top + 3;
        last.top = c.bottom - 3;
    } else {
        first.right = c.left + 3;
        last.left = c.right - 3;
    }
    switch (code) {
    case kScrollLineUp:
    case kScrollPageUp: view.InvalidateRect(first, true); break;
    case kScrollLineDown:
    case kScrollPageDown: view.InvalidateRect(last, true); break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
    {
        const CViewView::POINT device = view.DeviceScrollPosition();
        // The thumb codes carry no direction, so it comes from comparing the thumb with the
        // present position: at 200, a thumb at 150 marks the top or left strip and one at 260 the
        // opposite strip.
        view.InvalidateRect(position < (vertical ? device.y : device.x) ? first : last, true);
    }
        break;
    case kScrollEnd: {
        const RECT& p = view.lastPaintedDest;
        // When the last painting covered the whole client area, the final repaint leaves out
        // erasing the background, which avoids a flash. The end code moves nothing, so the method
        // returns here.
        const bool same = p.left == c.left && p.top == c.top && p.right == c.right && p.bottom == c.bottom;
        view.Invalidate(!same);
        return;
    }
    default: break;
    }
    std::int32_t target = current;
    const std::int32_t line = ScrollLineSize(view, vertical), page = ScrollPageSize(view, vertical);
    switch (code) {
    case kScrollLineUp: target -= line; break;
    case kScrollLineDown: target += line; break;
    case kScrollPageUp: target -= page; break;
    case kScrollPageDown: target += page; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: target = position; break;
    case kScrollTop: target = 0; break;
    case kScrollBottom: target = vertical ? view.GetTotalSize().y : view.GetTotalSize().x; break;
    default: return;
    }
    CViewView::POINT next = now;
    (vertical ? next.y : next.x) = target;
    // The target is not limited here: a line up from 0 is negative, and the bottom code asks for
    // the full extent. The position is therefore read back after the call, and only that one is
    // stored.
    view.ScrollToPosition(next);
    // The new place kept in page units of the unrotated page.
    const CViewView::POINT moved = view.GetScrollPosition();
    view.StoreScrollFromRotated({view.toPage(moved.x), view.toPage(moved.y)});
    // A scroll that ended where it began, as at either end of the range, causes no full repaint.
    if (moved.x != now.x || moved.y != now.y)
        view.Invalidate(true);
}

// The return value tells whether the command belongs here, not whether it did anything: a disabled
// command still returns true, so the caller does not pass it on.
bool runZoomScrollCommand(CViewView& view, std::uint32_t id)
{
    const bool ours = id == kCmdZoomIn || id == kCmdZoomOut || id == kCmdZoomDialog || id == kCmdZoomToMarked ||
                      id == kCmdZoomBack || (id >= kCmdScrollPageDown && id <= kCmdScrollPageLeft);
    if (!ours)
        return false;
    if (!zoomScrollCommandEnabled(view, id))
        return true;
    switch (id) {
    case kCmdScrollLineDown: OnScroll(view, true, kScrollLineDown, 0); return true;
    case kCmdScrollLineUp: OnScroll(view, true, kScrollLineUp, 0); return true;
    // Along the horizontal axis the up codes mean left and the down codes mean right.
    case kCmdScrollLineLeft: OnScroll(view, false, kScrollLineUp, 0); return true;
    case kCmdScrollLineRight: OnScroll(view, false, kScrollLineDown, 0); return true;
    case kCmdScrollPageDown: OnScroll(view, true, kScrollPageDown, 0); return true;
    case kCmdScrollPageUp: OnScroll(view, true, kScrollPageUp, 0); return true;
    case kCmdScrollPageLeft: OnScroll(view, false, kScrollPageUp, 0); return true;
    case kCmdScrollPageRight: OnScroll(view, false, kScrollPageDown, 0); return true;
    case kCmdZoomIn: ZoomIn(view, 1); return true;
    case kCmdZoomOut: ZoomOut(view, 1); return true;
    case kCmdZoomToMarked: ZoomToMarkedRect(view); return true;
    case kCmdZoomBack: ZoomBack(view); return true;
    case kCmdZoomDialog: {
        CZoomDialog dialog(&view, documentHost().resources);
        dialog.doModal(view.handle());
        return true;
    }
    default: return false;
    }
}

// A limit of 0 turns off zooming in that direction. Scroll commands are enabled even without a
// page, as OnScroll itself returns when the view is not active.
bool zoomScrollCommandEnabled(const CViewView& view, std::uint32_t id)
{
    const bool page = view.pageHandle != 0;
    switch (id) {
    case kCmdZoomIn: return view.maxScale != 0 && page && view.scale < view.maxScale;
    case kCmdZoomOut: return view.minScale != 0 && page && view.minScale < view.scale;
    case kCmdZoomToMarked:
    case kCmdZoomDialog: return page;
    case kCmdZoomBack: return !view.zoomBack.empty();
    default: return id >= kCmdScrollPageDown && id <= kCmdScrollPageLeft;
    }
}

bool PageInserted(CViewView& view, std::uint16_t n)
{
    if (n == 0)
        return false;
    // With page 3 shown, an insertion at 2 or at 3 makes it page 4, and one at 4 leaves it at 3.
    // Only the number changes, since the page on screen is still the same one.
    if (view.currentPage_ >= n)
        ++view.currentPage_;
    return true;
}

bool PageRemoved(CViewView& view, std::uint16_t n)
{
    if (n == 0)
        return false;
    if (view.currentPage_ < n)
        return true;
    // With page 5 shown, removing page 3 makes it page 4; nothing is reopened.
    if (view.currentPage_ > n) {
        --view.currentPage_;
        return true;
    }
    view.closePage();
    CViewDoc* doc = view.GetDocument();
    if (!doc)
        return false;
    const std::uint16_t count = doc->TotalPages();
    if (count == 0)
        return true;
    // The count is the one after the removal. If page 2 of 5 goes, page 2 of the remaining 4 is
    // opened, formerly page 3; if page 5 goes, page 4 is opened.
    view.OpenPage(n < count ? n : count);
    return true;
}

// The function lives in a local static and is empty until someone assigns it, so callers must test
// it before calling. All views share it.
std::function<bool(std::uint32_t id)>& commandAvailable() noexcept
{
    static std::function<bool(std::uint32_t)> available;
    return available;
}

namespace {

// Fit commands and their capabilities and modes.
struct FitCommand {
    std::uint32_t id;
    // The number handed to EngineHas: the command is disabled when the engine lacks it for this
    // view.
    std::int32_t capability;
    std::uint16_t mode;
};
constexpr FitCommand kFitCommands[] = {
    {kCmdFitImageWidth, 8, kFitPageWidth},     {kCmdFitWindowWidth, 9, kFitWindowWidth},
    {kCmdFitImageLength, 10, kFitPageLength},  {kCmdFitWindowLength, 11, kFitWindowLength},
    {kCmdFitWithin, 13, kFitPageWithin},
};

// The rotation command of each angle, and the angle a quarter turn on.
std::uint32_t rotationCommand(std::uint16_t angle)
{
    switch (angle) {
    case 90: return kCmdRotate90;
    case 180: return kCmdRotate180;
    case 270: return kCmdRotate270;
    default: return kCmdRotate0;
    }
}

// Turning back to 0 needs only an open page, while the other angles need the engine's capability.
// For other commands the state is left untouched.
bool rotationState(const CViewView& view, std::uint32_t id, CommandState& state)
{
    switch (id) {
    case kCmdRotate0: state = {view.pageHandle != 0, view.rotation == 0}; return true;
    case kCmdRotate90: state = {view.EngineHas(kCapRotate90), view.rotation == 90}; return true;
    case kCmdRotate180: state = {view.EngineHas(kCapRotate180), view.rotation == 180}; return true;
    case kCmdRotate270: state = {view.EngineHas(kCapRotate270), view.rotation == 270}; return true;
    default: return false;
    }
}

} // namespace

bool viewCommandState(const CViewView& view, std::uint32_t id, CommandState& state)
{
    state = {};
    const CViewDoc* doc = view.GetDocument();
    const unsigned count = doc ? doc->TotalPages() : 0;
    const unsigned page = view.CurrentPage();
    bool known = true;
    switch (id) {
    case kCmdZoomIn:
    case kCmdZoomOut:
    case kCmdZoomToMarked:
    case kCmdZoomDialog:
    case kCmdZoomBack: state.enabled = zoomScrollCommandEnabled(view, id); break;
    // The state is that of the command for the angle the turn would lead to: from 270, 360 wraps
    // to 0. Turning back adds 270 instead of subtracting 90, so 0 leads to 270 without going
    // negative.
    case kCmdRotateOn: rotationState(view, rotationCommand(static_cast<std::uint16_t>((view.rotation + 90) % 360)), state); break;
    case kCmdRotateBack:
        rotationState(view, rotationCommand(static_cast<std::uint16_t>((view.rotation + 270) % 360)), state);
        break;
    case kCmdFitNormal: state = {view.pageHandle != 0, view.fitMode == kFitNone}; break;
    case kCmdEnhance: state = {view.EngineHas(kCapEnhance), view.enhance}; break;
    case kCmdInvert: state = {view.EngineHas(kCapInvert), view.invert}; break;
    case kCmdNextPage: state.enabled = page != 0 && page < count; break;
    case kCmdPreviousPage: state.enabled = page != 0 && page != 1; break;
    case kCmdFirstPage: state.enabled = count >= 2 && page >= 2; break;
    case kCmdLastPage: state.enabled = count > 1 && page != count; break;
    case kCmdGoToPage: state.enabled = count > 1; break;
    case kCmdViewThumbnailBar: state = {true, viewHost().thumbnailBarShown && viewHost().thumbnailBarShown()}; break;
    default:
        known = rotationState(view, id, state);
        for (const FitCommand& fit : kFitCommands)
            if (fit.id == id) {
                state = {view.EngineHas(fit.capability), view.fitMode == fit.mode};
                known = true;
            }
        break;
    }
    if (!known)
        return false;
    // The menu manager can only take a command away; it cannot enable one that the view disabled,
    // and the check mark stays as it was.
    if (commandAvailable() && !commandAvailable()(id))
        state.enabled = false;
    return true;
}

} // namespace viewer
