// viewer/view/viewview.cpp — the page view: its state, layout, the
// mapping of page units onto the client area, drawing and update hints.

#include "viewer/view/viewview.h"
#include "viewer/view/viewitems.h"

#include "viewer/view/viewmenu.h"
#include "viewer/view/viewscroll.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"

#include "platform/gdiimage.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/textdc.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace viewer {

using plat::gdi::RECT;

namespace {

// The built-in texts of the view's resource strings.
const char* builtInViewText(unsigned id)
{
    // These texts are handed to documentText as the fallback for viewText. An id without a case
    // gives an empty text, not an error.
    switch (id) {
    case kStrShowingPage: return "Showing page ";
    case kStrCannotShow: return "The page is shown without these settings.";
    case kStrNoImage: return "No page is shown.";
    case kStrIdle: return "Ready";
    case kStrNoEnhance: return "The engine of this page cannot enhance the image.";
    case kStrNoInvert: return "The engine of this page cannot invert the image.";
    case kStrNoRotate: return "The engine of this page cannot rotate the image by this angle.";
    default: return "";
    }
}

constexpr const char* kViewOptions = "View Options";

// At 90 and 270 degrees the page's height lies across the window, so callers swap the width and
// height they compare or store.
bool isTurned(std::uint16_t rotation) noexcept { return rotation == 90 || rotation == 270; }

// round(v): adds 0.5 and truncates toward zero.
std::int32_t roundHalf(double v) noexcept { return static_cast<std::int32_t>(v + 0.5); }

// A rectangle with its edges in reverse order counts as empty too, so callers need no separate
// test for one that was cut past its other side.
bool emptyRect(const RECT& r) noexcept { return r.right <= r.left || r.bottom <= r.top; }

// Maps one coordinate the way a window/viewport mapping does: scale by the extents, then add the
// viewport origin. With extents 1000 and 500 and viewport origin -30, logical 200 becomes 100 - 30
// = 70. The product is formed in double, so large page units cannot overflow it. A negative
// product rounds toward zero: -2.6 gives -2.
std::int32_t toDevice(std::int32_t logical, std::int32_t windowOrg, std::int32_t windowExt, std::int32_t viewportOrg,
                      std::int32_t viewportExt) noexcept
{
    return roundHalf(double(logical - windowOrg) * viewportExt / windowExt) + viewportOrg;
}

// The inverse of toDevice. The viewport extent is the divisor and must not be 0, which is why
// PrepareMapping holds the scale at 1 or more.
std::int32_t toLogical(std::int32_t device, std::int32_t windowOrg, std::int32_t windowExt, std::int32_t viewportOrg,
                       std::int32_t viewportExt) noexcept
{
    return roundHalf(double(device - viewportOrg) * windowExt / viewportExt) + windowOrg;
}

// The page views that exist, in the order they were made.
std::vector<CViewView*>& liveViews()
{
    static std::vector<CViewView*> views;
    return views;
}

} // namespace

// The sender is not left out of the round: a sender on this document gets the hint as well,
// because OnUpdate ignores that argument.
void updateAllViews(const CViewDoc* document, CViewView* sender, int hint, void* hintObject)
{
    const std::vector<CViewView*> views = liveViews();   // a view may go meanwhile
    for (CViewView* view : views)
        if (view->GetDocument() == document &&
            std::find(liveViews().begin(), liveViews().end(), view) != liveViews().end())
            view->OnUpdate(sender, hint, hintObject);
}

ViewHost& viewHost() noexcept
{
    static ViewHost host;
    return host;
}

std::string viewText(unsigned id)
{
    return documentText(id, builtInViewText(id));
}

// An empty result means there is no engine server or no error is recorded. drawError draws nothing
// for an empty text, so callers can pass the result on without a test.
std::string engineErrorText()
{
    const QZIMG_HANDLE server = documentApp().EngineServer();
    if (!server)
        return {};
    std::uint16_t level = 0;
    const std::int32_t code = qzImgGetLastError(server, &level);
    if (code == 0)
        return {};
    const char* text = qzImgGetErrorString(server, code);
    std::string copy = text ? text : "";
    copy += level == 1 ? " Critical Error" : " Informational Error";
    return copy;
}

// With noPaint set the engine is only asked for the layout, as LayoutQuery does with window and dc
// 0. A painting call needs the id of a device context slot in dc.
QzShowRecord makeShowRecord(std::uint32_t window, std::uint32_t dc, const RECT& destination, const RECT& source,
                            std::uint16_t rotation, std::uint16_t fit, std::uint32_t scale, bool noPaint, bool enhance,
                            bool invert)
{
    QzShowRecord r{};
    r.window = window;
    r.dc = dc;
    r.destination = {destination.left, destination.top, destination.right, destination.bottom};
    r.source = {source.left, source.top, source.right, source.bottom};
    r.rotation = rotation;
    r.padding = 0;
    r.fit = fit;
    r.scale = static_cast<std::int32_t>(scale);
    r.noPaint = noPaint ? 1 : 0;
    r.enhance = enhance ? 1 : 0;
    r.invert = invert ? 1 : 0;
    r.extra = 0;
    return r;
}

void clipSourceToPage(RECT& source, std::int32_t width, std::int32_t height)
{
    if (source.right > width) {
        const std::int32_t e = source.right - width;
        source.left -= std::min(e, std::max(source.left, 0));
        source.right -= e;
    }
    if (source.bottom > height) {
        const std::int32_t e = source.bottom - height;
        source.top -= std::min(e, std::max(source.top, 0));
        source.bottom -= e;
    }
}

// Reads the start settings for a new view; the constructor copies them into its members. A missing
// or unusable zoom falls back to a default, so the view never starts with scale 0.
InitialView readInitialView()
{
    const char* profile = documentHost().profile.c_str();
    char value[64] = {};
    InitialView v;
    plat::profileGetString(kViewOptions, "Enhanced", "0", value, sizeof value, profile);
    v.enhance = std::atoi(value) == 1;
    plat::profileGetString(kViewOptions, "Initial Zoom", "0", value, sizeof value, profile);
    // The profile holds percent and the view works in thousandths, so "100" becomes 1000. The
    // accepted range of 30 to 16000 is thus 3 to 1600 percent; the default "0" and text that is
    // not a number end up at 1000.
    const auto zoom = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) * 10u;
    v.scale = zoom >= 30 && zoom <= 16000 ? zoom : 1000;
    // The buffer still holds the zoom text, which must not be taken for a fit name.
    value[0] = 0;
    plat::profileGetString(kViewOptions, "Initial Fit", "", value, sizeof value, profile);
    std::string fit = value;
    for (char& c : fit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (fit.empty()) {
        // An empty entry gets the default and is also written back, so the profile then shows the
        // setting in use. An unknown name is left as it stands and means no fit.
        v.fit = kFitPageWithin;
        plat::profileWriteString(kViewOptions, "Initial Fit", "PAGE_WITHIN", profile);
    } else if (fit == "PAGE_WITHIN") {
        v.fit = kFitPageWithin;
    } else if (fit == "PAGE_WIDTH") {
        v.fit = kFitPageWidth;
    } else if (fit == "PAGE_LENGTH") {
        v.fit = kFitPageLength;
    } else if (fit == "WINDOW_WIDTH") {
        v.fit = kFitWindowWidth;
    } else if (fit == "WINDOW_LENGTH") {
        v.fit = kFitWindowLength;
    } else {
        v.fit = kFitNone;
    }
    return v;
}

// Turns a repaint area about its left top corner, with width and height changing places at 90 and
// 270. At 90 degrees {100, 200, 150, 220} is 50 by 20 and becomes {100, 150, 120, 200}. False
// means the angle is not a right angle and the rectangle is untouched; OnUpdate then skips that
// area.
bool rotateRepaintRect(RECT& r, std::uint16_t rotation)
{
    const std::int32_t w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
    const std::int32_t L = r.left, T = r.top;
    switch (rotation) {
    case 0: return true;
    case 90: r = {L, T - w, L + h, T}; return true;
    case 180: r = {L - w, T - h, L, T}; return true;
    case 270: r = {L - h, T, L, T + w}; return true;
    default: return false;
    }
}

// ---- construction ----

CViewView::CViewView(CViewDoc* document)
    : plat::Window(plat::DialogTemplate(
          0, "", {plat::ControlTemplate(kViewPictureControl, plat::ControlKind::kStatic, "", plat::style::kMouseInput)})),
      document_(document)
{
    setPlacesControls(true);
    const InitialView initial = readInitialView();
    enhance = initial.enhance;
    scale = initial.scale;
    fitMode = initial.fit;
    // The slot gives context_ an id that can travel in the integer dc field of the engine and
    // overlay records. It refers to the member itself, so the destructor releases it before the
    // member goes.
    contextSlot_ = plat::Slot<qzimg::DeviceContext>::adopt(&context_);
    layoutSurface();
    // Registered as the last step, so that updateAllViews finds the view only once its settings
    // and surface are in place.
    liveViews().push_back(this);
}

CViewView::~CViewView()
{
    // Taken off the list first, so that hints sent while the page is being closed no longer reach
    // a view that is half gone.
    std::erase(liveViews(), this);
    if (pageHandle)
        closePage();
    releaseAhead();
    selectedItem = nullptr;
    zoomBack.clear();
    contextSlot_.release();
    if (exists())
        destroy();
    // The image list goes after the window, since the window's picture control was still showing
    // it.
    if (shown_)
        plat::destroyImageList(shown_);
}

void CViewView::onCreate()
{
    const plat::Rect r = rect();
    if (plat::Control* picture = control(kViewPictureControl))
        picture->setPlacement({0, 0, r.width, r.height});
    // The constructor filled the context before the window was created, so the window id is set
    // again here.
    context_.window = handle().id;
}

// Brings the painted surface to the screen: the surface is copied into an image list of one
// picture, and the static control shows that list. Without a window or control nothing happens,
// and the surface keeps what was drawn.
void CViewView::Present()
{
    plat::Control* picture = control(kViewPictureControl);
    if (!picture || !exists())
        return;
    plat::gdi::Dc& dc = ClientDc();
    // The surface is read into the picture the list held before (handed back
    // by the exchange), so that a turn copies the surface once, into memory
    // already in use.
    plat::gdi::readSurface(dc, {0, 0, dc.width(), dc.height()}, frame_);
    int w = 0, h = 0;
    if (shown_)
        plat::imageListSize(shown_, &w, &h);
    // The list has a fixed picture size, so a new surface size needs a new list. The control lets
    // go of the old one before it is destroyed.
    if (!shown_ || w != frame_.width || h != frame_.height) {
        picture->setImageList({});
        if (shown_)
            plat::destroyImageList(shown_);
        shown_ = plat::createImageList(frame_.width, frame_.height, 1);
    }
    // A new list is empty and takes the frame by move. Otherwise the exchange leaves the old
    // picture in frame_ for reuse on the next turn, and a failed exchange falls back to a plain
    // replacement.
    if (plat::imageListCount(shown_) == 0)
        plat::imageListAdd(shown_, std::move(frame_));
    else if (!plat::imageListExchange(shown_, 0, frame_))
        plat::imageListReplace(shown_, 0, frame_);
    picture->setImageList(shown_);
    // The index passes through -1 so that setting 0 is a change even when 0 was already set; the
    // list handle may be the same with new pixels in it.
    picture->setImage(-1);
    picture->setImage(0);
}

void CViewView::onInitMenuPopup(plat::Menu& menu) { updatePageMenu(this, menu); }

void CViewView::onSize(int width, int height)
{
    if (plat::Control* picture = control(kViewPictureControl))
        picture->setPlacement({0, 0, width, height});
    // The surface must have the new size before anything is laid out or painted on it.
    layoutSurface();
    // A fit keeps fitting the window as its size changes.
    if (fitMode != kFitNone && pageHandle != 0) {
        // Relayout lets the engine find the scale for the new client area, and the scroll range is
        // then set from that scale, so this order matters.
        Relayout(nullptr, false);
        AdjustScrollersOnFitImage();
    }
    Invalidate(true);
}

// Makes the surface match the client area and does nothing when it already does, so it is cheap to
// call before each use. The size is held at 1 by 1 or more, because a minimized or uncreated
// window may report 0.
void CViewView::layoutSurface()
{
    const plat::Rect r = rect();
    const std::int32_t w = std::max(r.width, 1), h = std::max(r.height, 1);
    if (surface_ && surface_->dc().width() == w && surface_->dc().height() == h)
        return;
    surface_ = std::make_unique<plat::gdi::Window>(w, h, plat::gdi::DeviceKind::trueColour);
    context_.width = w;
    context_.height = h;
    // The former surface is gone at this point, so the pointer in the context has to follow. The
    // new one has no page on it yet, hence both the paint and the erase flag.
    context_.surface = &surface_->dc();
    context_.window = handle().id;
    invalid_ = erase_ = true;
}

RECT CViewView::ClientRect() const
{
    const plat::Rect r = rect();
    return {0, 0, r.width, r.height};
}

// The reference holds until the client size changes, because layoutSurface then replaces the
// surface; do not keep it across a resize.
plat::gdi::Dc& CViewView::ClientDc()
{
    layoutSurface();
    return surface_->dc();
}

// The number the engine takes as its device context. Surface and window id are brought up to date
// first, since the engine reads them through the slot.
std::uint32_t CViewView::ClientDcId()
{
    layoutSurface();
    context_.window = handle().id;
    return contextSlot_.id();
}

void CViewView::Invalidate(bool erase)
{
    invalid_ = true;
    // An erase request sticks: a later call with false cannot withdraw it before the next
    // UpdateWindow.
    erase_ = erase_ || erase;
}

void CViewView::InvalidateRect(const RECT& rect, bool erase)
{
    invalidRects_.push_back(rect);   // the surface is painted whole
    Invalidate(erase);
}

void CViewView::eraseSurface()
{
    plat::gdi::Dc& dc = ClientDc();
    // Without the reset the fill would be scaled and shifted by whatever mapping the last drawing
    // left behind. The mapping is not put back afterwards.
    dc.setMapping({});
    dc.fillRect({0, 0, dc.width(), dc.height()}, plat::gdi::WHITE_BRUSH);
}

void CViewView::UpdateWindow()
{
    // While redraw is switched off the request stays pending, and a later call carries it out.
    if (!invalid_ || !redraw_)
        return;
    if (erase_)
        eraseSurface();
    // The flags are cleared before OnDraw, not after it, because OnDraw may itself call Invalidate
    // when it drops a setting the engine lacks. That request has to survive for the next call.
    invalid_ = erase_ = false;
    invalidRects_.clear();
    OnDraw();
    Present();
    askAhead();
}

// Paints what is pending and returns the picture held by the image list. Present is called
// directly when nothing has been shown so far, for instance while redraw is off. The reference is
// to the list's own picture, so the next Present may change it.
const plat::Image& CViewView::Picture()
{
    static const plat::Image none;
    UpdateWindow();
    if (!shown_)
        Present();
    const plat::Image* image = plat::imageListPicture(shown_, 0);
    return image ? *image : none;
}

void CViewView::showMessage(const std::string& text, plat::UINT style) const
{
    if (viewHost().messageBox)
        viewHost().messageBox(text, style);
    else
        plat::messageBox(handle(), text, documentHost().applicationName, style);
}

// ---- scroll view ----

void CViewView::SetScrollSizes(POINT total)
{
    totalSize_ = {std::max(total.x, 0), std::max(total.y, 0)};
    // Scrolling to the present position clamps it again, since a smaller total may have put it out
    // of range.
    ScrollToPosition(scrollPos_);
}

// Clamps to the range the client area leaves: a total of 1200 in a client width of 800 allows 0 to
// 400, and content smaller than the window stays at 0. It neither repaints nor touches scrollX and
// scrollY, which are kept in page units.
void CViewView::ScrollToPosition(POINT position)
{
    const RECT c = ClientRect();
    const std::int32_t maxX = std::max(totalSize_.x - c.right, 0), maxY = std::max(totalSize_.y - c.bottom, 0);
    scrollPos_ = {std::clamp(position.x, 0, maxX), std::clamp(position.y, 0, maxY)};
}

// ---- units ----

std::int32_t CViewView::toWindow(std::int32_t pageDistance) const
{
    // The scale is in thousandths of a pixel per page unit: at 500, 2000 page units make 1000
    // pixels.
    return roundHalf(pageDistance * (scale * 0.001));
}

// The reverse way: 800 pixels at scale 500 are 1600 page units. Scale 0 gives 0 instead of a
// division by zero.
std::int32_t CViewView::toPage(std::int32_t windowDistance) const
{
    return scale ? roundHalf(windowDistance / (scale * 0.001)) : 0;
}

// The visible part in page units, as it lies in the window: x runs across the window even when the
// page is turned. The page side that lies that way is therefore the limit, so a page smaller than
// the window counts with its own size.
CViewView::POINT CViewView::VisibleExtent() const
{
    const RECT c = ClientRect();
    const std::int32_t cw = toPage(c.right), ch = toPage(c.bottom);
    if (isTurned(rotation))
        return {std::min(cw, pageHeight), std::min(ch, pageWidth)};
    return {std::min(cw, pageWidth), std::min(ch, pageHeight)};
}

// Converts the stored scroll position, which belongs to the unturned page, into the origin on the
// turned one. For a 1000 by 2000 page at 90 degrees with 400 by 300 visible, scroll (100, 500)
// gives {2000 - 500 - 400, 100} = {1100, 100}.
CViewView::POINT CViewView::RotatedOrigin(std::int32_t sx, std::int32_t sy) const
{
    const auto [cw, ch] = VisibleExtent();
    switch (rotation) {
    case 90: return {pageHeight - sy - cw, sx};
    case 180: return {pageWidth - sx - cw, pageHeight - sy - ch};
    case 270: return {sy, pageWidth - sx - ch};
    default: return {sx, sy};
    }
}

// Undoes RotatedOrigin: at 90 degrees the origin {1100, 100} of that example gives back scrollX
// 100 and scrollY 2000 - 1100 - 400 = 500. The two switches must be changed together.
void CViewView::StoreScrollFromRotated(POINT o)
{
    const auto [cw, ch] = VisibleExtent();
    switch (rotation) {
    case 90: scrollX = o.y, scrollY = pageHeight - o.x - cw; break;
    case 180: scrollX = pageWidth - o.x - cw, scrollY = pageHeight - o.y - ch; break;
    case 270: scrollX = pageWidth - o.y - ch, scrollY = o.x; break;
    default: scrollX = o.x, scrollY = o.y; break;
    }
    // An origin beyond the end of the page would give a negative scroll, so it stops at 0.
    scrollX = std::max(scrollX, 0);
    scrollY = std::max(scrollY, 0);
}

CViewView::POINT CViewView::DeviceScrollPosition() const
{
    const POINT o = RotatedOrigin(scrollX, scrollY);
    return {toWindow(o.x), toWindow(o.y)};
}

plat::gdi::DcMapping CViewView::PrepareMapping() const
{
    plat::gdi::DcMapping m;
    // The active view takes its origin from the scroll position in pixels; other views have it
    // worked out from scrollX and scrollY. Any change to the scroll of an active view must
    // therefore keep both in step, as Relayout does.
    if (active) {
        m.viewportOrgX = -scrollPos_.x;
        m.viewportOrgY = -scrollPos_.y;
    } else {
        if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270)
            return m;
        const POINT origin = RotatedOrigin(scrollX, scrollY);
        m.viewportOrgX = -toWindow(origin.x);
        m.viewportOrgY = -toWindow(origin.y);
    }
    // 1000 page units map to as many pixels as the scale says. The lower limit of 1 keeps
    // toLogical from dividing by zero.
    m.windowExtX = m.windowExtY = 1000;
    m.viewportExtX = m.viewportExtY = static_cast<std::int32_t>(std::max<std::uint32_t>(scale, 1));
    return m;
}

// Works in two steps: the mapping turns pixels into units of the turned page, then the switch
// turns the rectangle back onto the unturned page. On a 1000 by 2000 page at 90 degrees, {100, 50,
// 300, 150} after the first step becomes {50, 1700, 150, 1900}. The result is then fitted to the
// page.
void CViewView::ClientToPageRect(RECT& r, std::int32_t* xShift, std::int32_t* yShift) const
{
    const plat::gdi::DcMapping m = PrepareMapping();
    const std::int32_t L = toLogical(r.left, m.windowOrgX, m.windowExtX, m.viewportOrgX, m.viewportExtX);
    const std::int32_t T = toLogical(r.top, m.windowOrgY, m.windowExtY, m.viewportOrgY, m.viewportExtY);
    const std::int32_t R = toLogical(r.right, m.windowOrgX, m.windowExtX, m.viewportOrgX, m.viewportExtX);
    const std::int32_t B = toLogical(r.bottom, m.windowOrgY, m.windowExtY, m.viewportOrgY, m.viewportExtY);
    const std::int32_t w = pageWidth, h = pageHeight;
    switch (rotation) {
    case 0: r = {L, T, R, B}; break;
    case 90: r = {T, h - R, B, h - L}; break;
    case 180: r = {w - R, h - B, w - L, h - T}; break;
    case 270: r = {w - B, L, w - T, R}; break;
    default: r = {L, T, R, B}; break;
    }
    // A rectangle that starts before the page is slid to 0 with its size kept, and the shift is
    // reported as a negative number: -20..80 becomes 0..100 with a shift of -20.
    std::int32_t dx = 0, dy = 0;
    if (r.left < 0) {
        dx = r.left;
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        dy = r.top;
        r.bottom -= r.top;
        r.top = 0;
    }
    // Only the far edges are cut here. A rectangle that starts beyond the page ends up with right
    // less than left, which OnDraw tests for.
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    if (xShift)
        *xShift = dx;
    if (yShift)
        *yShift = dy;
}

// The reverse of ClientToPageRect, in reverse order: turn first, then map to pixels. Nothing is
// clipped, so the result may lie partly or wholly outside the client area.
void CViewView::PageToClientRect(RECT& r) const
{
    const std::int32_t w = pageWidth, h = pageHeight;
    const RECT p = r;
    switch (rotation) {
    case 90: r = {h - p.bottom, p.left, h - p.top, p.right}; break;
    case 180: r = {w - p.right, h - p.bottom, w - p.left, h - p.top}; break;
    case 270: r = {p.top, w - p.right, p.bottom, w - p.left}; break;
    default: break;
    }
    const plat::gdi::DcMapping m = PrepareMapping();
    r = {toDevice(r.left, m.windowOrgX, m.windowExtX, m.viewportOrgX, m.viewportExtX),
         toDevice(r.top, m.windowOrgY, m.windowExtY, m.viewportOrgY, m.viewportExtY),
         toDevice(r.right, m.windowOrgX, m.windowExtX, m.viewportOrgX, m.viewportExtX),
         toDevice(r.bottom, m.windowOrgY, m.windowExtY, m.viewportOrgY, m.viewportExtY)};
}

// ---- layout ----

bool CViewView::LayoutQuery(RECT& destination, RECT& source, std::uint32_t& s, bool quiet)
{
    const ViewTraceScope trace("CViewView::LayoutQuery");
    if (!pageHandle)
        return false;
    // The source may be clipped even when the query then fails; destination and scale change only
    // on success.
    clipSourceToPage(source, pageWidth, pageHeight);
    QzShowRecord record = makeShowRecord(0, 0, destination, source, rotation, fitMode, s, true, enhance, invert);
    if (!qzImgDo(pageHandle, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record)) {
        if (!quiet)
            showEngineError();
        return false;
    }
    // A scale of 0 in the answer leaves the caller's scale as it was.
    if (record.scale)
        s = static_cast<std::uint32_t>(record.scale);
    destination = {record.destination.left, record.destination.top, record.destination.right,
                   record.destination.bottom};
    source = {record.source.left, record.source.top, record.source.right, record.source.bottom};
    return true;
}

// Recomputes scale, scroll and scroll range from the client area and the fit mode. With keepScroll
// the stored position stays as it is. When the engine refuses, false is returned and the scroll
// values are unchanged; the refusal is quiet.
bool CViewView::Relayout(RECT* destination, bool keepScroll)
{
    const ViewTraceScope trace("CViewView::Relayout");
    RECT c = ClientRect();
    std::int32_t w = c.right - c.left, h = c.bottom - c.top;
    // The spans below run along the page's own sides, so for a turned page the window's sides are
    // swapped to match.
    if (isTurned(rotation))
        std::swap(w, h);
    // At scale 0 toPage would give 0 and the source would be empty.
    if (scale == 0)
        scale = minScale;
    RECT source{};
    const auto span = [&](std::int32_t visible, std::int32_t page, std::int32_t scroll, std::int32_t& lo,
                          std::int32_t& hi) {
        // Finds the visible stretch of one page side. With 800 pixels at scale 500, m is 1600: on
        // a side of 2000 with scroll 600, 600..2200 passes the end and becomes 400..2000. A side
        // of 1500 fits and is taken whole, 0..1500.
        const std::int32_t m = toPage(visible);
        if (m < page) {
            lo = scroll;
            hi = scroll + m;
            if (hi > page) {
                hi = page;
                lo = page - m;
            }
        } else {
            lo = 0;
            hi = page;
        }
    };
    span(w, pageWidth, scrollX, source.left, source.right);
    span(h, pageHeight, scrollY, source.top, source.bottom);
    std::uint32_t s = scale;
    if (!LayoutQuery(c, source, s, true))
        return false;
    scale = s;
    if (destination)
        *destination = c;
    // The engine may have moved the source to suit the fit, so its answer becomes the stored
    // scroll position.
    if (!keepScroll) {
        scrollX = source.left;
        scrollY = source.top;
    }
    if (active) {
        SetScrollRedraw(false);
        POINT total{static_cast<std::int32_t>(pageWidth * scale * 0.001),
                    static_cast<std::int32_t>(pageHeight * scale * 0.001)};
        if (isTurned(rotation))
            std::swap(total.x, total.y);
        // The sizes come first because ScrollToPosition clamps against them; with the old total a
        // valid position could be cut short.
        SetScrollSizes(total);
        if (!keepScroll)
            ScrollToPosition(DeviceScrollPosition());
        SetScrollRedraw(true);
    }
    if (viewHost().zoomBoxRefresh)
        viewHost().zoomBoxRefresh();
    return true;
}

void CViewView::AdjustScrollersOnFitImage()
{
    const ViewTraceScope trace("CViewView::AdjustScrollersOnFitImage");
    const POINT t{toPage(totalSize_.x), toPage(totalSize_.y)};
    const bool turned = isTurned(rotation);
    // The page sides as they lie in the window: for a turned page the height runs across and the
    // width runs down.
    const std::int32_t across = turned ? pageHeight : pageWidth, down = turned ? pageWidth : pageHeight;
    if (t.x < across && scrollX > 0) {
        scrollX = 0;
        ScrollToPosition({0, scrollY});
        if (!turned)
            Invalidate(true);
    }
    if (t.y < down && scrollY > 0) {
        scrollY = 0;
        ScrollToPosition({scrollX, 0});
        if (!turned)
            Invalidate(true);
    }
    POINT total{static_cast<std::int32_t>(pageWidth * scale * 0.001),
                static_cast<std::int32_t>(pageHeight * scale * 0.001)};
    if (turned)
        std::swap(total.x, total.y);
    // Sets the range from the scale now in force, which also clamps the scroll position once more.
    SetScrollSizes(total);
}

// Capabilities belong to an engine, not to the page, so the page is first asked which engine
// serves it. The capability number travels by value in the pointer argument and is not an address.
// Without a page the answer is false.
bool CViewView::EngineHas(std::int32_t capability) const
{
    if (!pageHandle)
        return false;
    const std::intptr_t engine = qzImgGet(pageHandle, qzimg::QZIMG_GET_ENG_ID_FROM_PAGE, 0, nullptr);
    return qzImgGet(documentApp().EngineServer(), qzimg::QZENG_GET_CAPS, engine,
                    reinterpret_cast<void*>(static_cast<std::intptr_t>(capability))) != 0;
}

// ---- drawing ----

void CViewView::drawError(plat::gdi::Dc& dc, const std::string& text, std::int32_t x, std::int32_t y)
{
    // The text is drawn in black on white into a one-bit bitmap of its own and copied from there,
    // so the target needs no font of its own.
    if (text.empty())
        return;
    std::unique_ptr<plat::TextDC> t = plat::createTextDC();
    if (!t)
        return;
    // One line of the text a row; the text's own line breaks break it.
    std::vector<std::string> lines;
    std::string line;
    // The loop runs one step past the end and treats that step as a line break, which stores the
    // last line. "a\r\nb" gives two lines, since the carriage return is dropped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\r')
            continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    const plat::TextFontId font = t->createFont(plat::TextFont{16, 0, 0, 0, 400, false, false, false, 0, 0, 0, 0, 0x20,
                                                               "Sans"});
    int lineHeight = 16, widest = 1;
    for (const std::string& l : lines) {
        int lw = 0, lh = 0;
        // Measuring needs a bitmap in the text context, so a small one serves. The font is
        // selected again after each createBitmap, here and before the real drawing.
        if (t->createBitmap(16, 16)) {
            if (font)
                t->selectFont(font);
            if (t->textExtent(l.c_str(), static_cast<int>(l.size()), lw, lh)) {
                widest = std::max(widest, lw);
                lineHeight = std::max(lineHeight, lh);
            }
        }
    }
    // The bitmap is cut at the right and bottom edges of the target, so long text is clipped and
    // not wrapped.
    const int width = std::min<int>(widest + 1, std::max<int>(dc.width() - x, 1));
    const int height = std::min<int>(lineHeight * static_cast<int>(lines.size()), std::max<int>(dc.height() - y, 1));
    if (width <= 0 || height <= 0 || !t->createBitmap(width, height))
        return;
    t->setExtents(width, height, width, height);
    if (font)
        t->selectFont(font);
    // textOut is given a height one fifth above the bottom of the row: with rows of 20 the first
    // text is placed at 16 and the second at 36.
    for (std::size_t i = 0; i < lines.size(); ++i)
        t->textOut(0, static_cast<int>(i) * lineHeight + lineHeight - lineHeight / 5, lines[i].c_str(),
                   static_cast<int>(lines[i].size()));
    // Bitmap rows are padded to 16 bits: a width of 17 needs (17 + 15) / 16 * 2 = 4 bytes.
    const int stride = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    if (!t->bits(bits.data(), static_cast<std::uint32_t>(bits.size())))
        return;
    if (font)
        t->deleteFont(font);
    plat::gdi::Bitmap* bitmap = plat::gdi::createBitmap(width, height, 1, 1, bits.data());
    std::unique_ptr<plat::gdi::Dc> memory(plat::gdi::Dc::createMemory(dc.kind()));
    if (!bitmap || !memory) {
        plat::gdi::deleteObject(bitmap);
        return;
    }
    plat::gdi::Bitmap* old = memory->select(bitmap);
    // x and y are pixels, so the page mapping is taken out for the copy and put back after it.
    const plat::gdi::DcMapping mapping = dc.setMapping({});
    // A copy from a one-bit bitmap takes its two colours from the target's text and background
    // colours, so both are set for it and restored.
    const plat::gdi::COLORREF text0 = dc.setTextColor(0x000000), back0 = dc.setBkColor(0xFFFFFF);
    dc.stretchBlt(x, y, width, height, *memory, 0, 0, width, height, plat::gdi::SRCCOPY);
    dc.setTextColor(text0);
    dc.setBkColor(back0);
    dc.setMapping(mapping);
    // The bitmap has to be out of the memory context before it can be deleted.
    memory->select(old);
    plat::gdi::deleteObject(bitmap);
}

void CViewView::DrawPageErrorText(plat::gdi::Dc& dc)
{
    drawError(dc, engineErrorText(), 0, 0);
}

// Draws the outline by inverting pixels, so a second call with the same rectangle removes it
// again. Call it before markedRect changes to take the old outline away, and after the change to
// show the new one.
void CViewView::ToggleMarkedRect()
{
    if (emptyRect(markedRect))
        return;
    plat::gdi::Dc& dc = ClientDc();
    const plat::gdi::DcMapping mapping = dc.setMapping({});
    const int rop = dc.setROP2(6);   // R2_NOT
    const plat::gdi::DcBrush brush = dc.selectBrush({plat::gdi::BS_NULL, 0});
    const plat::gdi::DcPen pen = dc.selectPen({2, 1, 0});   // dotted, as the focus rectangle
    dc.rectangle(markedRect.left, markedRect.top, markedRect.right, markedRect.bottom);
    dc.selectPen(pen);
    dc.selectBrush(brush);
    dc.setROP2(rop);
    dc.setMapping(mapping);
}

// Describes the visible part of the page to the overlay library, with the same source and
// destination as the page painting so that annotations land on the right spot. The slot id is
// taken without laying out the surface; OnDraw has already done that through ClientDc.
void CViewView::FillOverlayRecord(qzov::QzOvDisplayInfo& record) const
{
    const RECT c = ClientRect();
    RECT source = c;
    ClientToPageRect(source);
    record.source = {source.left, source.top, source.right, source.bottom};
    record.destination = {c.left, c.top, c.right, c.bottom};
    record.working = record.source;
    record.window = handle();
    record.deviceContext = contextSlot_.id();
    record.rotation = rotation;
    record.scaleNumerator = static_cast<std::int32_t>(std::max<std::uint32_t>(scale, 1));
    record.scaleDenominator = 1000;
    record.interactive = 1;
}

void CViewView::ImageResolution(std::int32_t& x, std::int32_t& y) const
{
    x = resolutionX;
    y = resolutionY;
}

void CViewView::OnDraw()
{
    const ViewTraceScope trace("CViewView::OnDraw");
    plat::gdi::Dc& dc = ClientDc();
    if (!pageHandle) {
        // A page that could not be opened shows why, never a blank page.
        if (!pageError.empty())
            drawError(dc, pageError, 0, 0);
        return;
    }
    const RECT destination = ClientRect();
    RECT source = destination;
    ClientToPageRect(source);
    // If the client area starts beyond the page there is nothing to paint, but the marked
    // rectangle and the annotations below still get their turn.
    if (source.left < pageWidth && source.top < pageHeight) {
        if (emptyRect(source))
            return;
        std::string message;
        // Settings the engine cannot carry out are dropped from the view itself. Lost rotation and
        // inversion are collected into one message, while enhancement goes without a word.
        if (rotation != 0) {
            const std::int32_t cap = rotation == 90 ? kCapRotate90 : rotation == 180 ? kCapRotate180 : kCapRotate270;
            if (!EngineHas(cap)) {
                message = viewText(kStrNoRotate);
                rotation = 0;
            }
        }
        if (enhance && !EngineHas(kCapEnhance))
            enhance = false;
        if (invert && !EngineHas(kCapInvert)) {
            if (!message.empty())
                message += "\r\n";
            message += viewText(kStrNoInvert);
            invert = false;
        }
        if (!message.empty()) {
            showMessage(message + "\r\n\n" + viewText(kStrCannotShow), plat::MB_ICONINFORMATION);
            // The settings have changed since the mapping was computed, so this paint is given up
            // and the next UpdateWindow starts afresh.
            Invalidate(true);
            return;
        }
        if (scale == 0)
            return;
        // Copies go into the query because only the fitted scale is wanted. The paint below then
        // uses that scale with kFitNone, so the engine does not fit a second time.
        if (fitMode != kFitNone) {
            RECT d = destination, s = source;
            std::uint32_t fitted = scale;
            if (LayoutQuery(d, s, fitted, true))
                scale = fitted;
        }
        QzShowRecord record = makeShowRecord(handle().id, ClientDcId(), destination, source, rotation, kFitNone, scale,
                                             false, enhance, invert);
        if (!qzImgDo(pageHandle, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record)) {
            // A paint that failed shows the engine's error in place of the
            // page, whatever its level.
            pageError = engineErrorText();
            eraseSurface();
            drawError(dc, pageError, 0, 0);
            return;
        }
        pageError.clear();
        lastPaintedDest = {record.destination.left, record.destination.top, record.destination.right,
                           record.destination.bottom};
    }
    // The outline inverts what is beneath it, so it has to come after the page, which would
    // otherwise cover it.
    ToggleMarkedRect();
    if (viewHost().annotationsHidden || !document_)
        return;
    CPageObj* page = document_->GetPage(currentPage_);
    if (!page)
        return;
    // Embedded items come before the overlay, so annotations lie on top of them.
    DrawPageItems(*this, dc);
    if (overlay) {
        qzov::QzOvDisplayInfo info;
        FillOverlayRecord(info);
        if (!qzOverlayDraw(overlay, &info))
            showOverlayError(overlay);
    }
}

// Draws the whole page, unturned and fitted into cx by cy, without using the view's scroll or
// scale. Without an open page it draws a notice and still returns true. False means a size of 0 or
// less, a failed page paint, or no page object when annotations are wanted.
bool CViewView::DrawPagePicture(plat::gdi::Dc& target, std::int32_t cx, std::int32_t cy, bool annotations)
{
    const ViewTraceScope trace("CViewView::DrawPagePicture");
    if (cx <= 0 || cy <= 0)
        return false;
    target.setMapping({});
    if (pageHandle && document_) {
        plat::gdi::Window picture(cx, cy, target.kind());
        qzimg::DeviceContext context{cx, cy, 0, 0, &picture.dc()};
        // The slot points at a local context, so each way out below releases it before the context
        // goes.
        plat::Slot<qzimg::DeviceContext> slot = plat::Slot<qzimg::DeviceContext>::adopt(&context);
        const RECT area{0, 0, cx, cy};
        // Scale 0 leaves the size to the fit mode.
        QzShowRecord record = makeShowRecord(0, slot.id(), area, area, 0, kFitPageWithin, 0, false, false, false);
        const bool shown = qzImgDo(pageHandle, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record) != 0;
        if (!shown) {
            slot.release();
            if (pageWidth && pageHeight)
                drawError(target, engineErrorText(), 0, 0);
            return false;
        }
        if (!viewHost().annotationsHidden && annotations) {
            if (!document_->GetPage(currentPage_)) {
                slot.release();
                return false;
            }
            if (overlay) {
                qzov::QzOvDisplayInfo info;
                info.source = info.working = {0, 0, pageWidth, pageHeight};
                info.destination = {0, 0, cx, cy};
                info.deviceContext = slot.id();
                // The overlay scale is the ratio of picture width to page width, here as a plain
                // fraction. The limit of 1 keeps a page of unknown width from giving a zero
                // denominator.
                info.scaleNumerator = cx;
                info.scaleDenominator = std::max(pageWidth, 1);
                info.interactive = 0;
                qzOverlayDraw(overlay, &info);   // a failure is not shown
            }
        }
        slot.release();
        target.stretchBlt(0, 0, cx, cy, picture.dc(), 0, 0, cx, cy, plat::gdi::SRCCOPY);
        return true;
    }
    std::int32_t textY = 0;
    if (documentHost().resources) {
        if (std::optional<plat::Image> icon = plat::loadIcon(documentHost().resources, kNoImageIcon)) {
            plat::gdi::Window iconSurface(icon->width, icon->height, target.kind());
            for (int y = 0; y < icon->height; ++y)
                for (int x = 0; x < icon->width; ++x) {
                    const std::uint32_t p = icon->pixel(x, y);
                    // Pixels less than half opaque are left out, so the surface shows through
                    // there.
                    if ((p >> 24) < 0x80)
                        continue;
                    plat::gdi::Dc& d = iconSurface.dc();
                    // The icon has red in the high byte and a COLORREF has it in the low one:
                    // 0xFF102030 becomes 0x302010.
                    const plat::gdi::DcBrush b = d.selectBrush(
                        {plat::gdi::BS_SOLID, ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu)});
                    const plat::gdi::DcPen pen = d.selectPen({plat::gdi::PS_NULL, 1, 0});
                    // A rectangle drawn with a null pen comes out one pixel smaller each way, so
                    // the size of 2 fills exactly one pixel.
                    d.rectangle(x, y, x + 2, y + 2);
                    d.selectPen(pen);
                    d.selectBrush(b);
                }
            target.stretchBlt(0, 0, icon->width, icon->height, iconSurface.dc(), 0, 0, icon->width, icon->height,
                              plat::gdi::SRCCOPY);
            textY = icon->height + 5;
            drawError(target, viewText(kStrNoImage), 0, textY);
            return true;
        }
    }
    drawError(target, "Not viewing an image.", 0, 0);
    return true;
}

// ---- update hints and focus ----

void CViewView::OnUpdate(CViewView* sender, int hint, void* hintObject)
{
    const ViewTraceScope trace("CViewView::OnUpdate");
    (void)sender;
    switch (hint) {
    // The hint object is only a flag here: any pointer that is not null asks for an erase as well.
    case kHintRepaint: Invalidate(hintObject != nullptr); break;
    case kHintItem: Invalidate(true); break;
    case kHintOverlayArea: {
        const auto* object = static_cast<const OverlayAreaHint*>(hintObject);
        const qzov::QzOvRepaint* repaint = object ? object->repaint : nullptr;
        if (!repaint || active)
            return;
        const std::int32_t margin = repaint->margin;
        const bool rotate = repaint->erase != 0;
        // Both areas are needed: the old one to clear the annotation's former place, the new one
        // to show it.
        for (const qzov::OvRect& area : {repaint->oldRect, repaint->newRect}) {
            RECT r{area.left, area.top, area.right, area.bottom};
            if (rotate && !rotateRepaintRect(r, rotation))
                continue;
            PageToClientRect(r);
            // The margin is added after the mapping, so it is in pixels and does not grow with the
            // scale.
            r = {r.left - margin, r.top - margin, r.right + margin, r.bottom + margin};
            InvalidateRect(r, true);
        }
        break;
    }
    case kHintNewView: {
        auto* view = static_cast<CViewView*>(hintObject);
        // The hint goes to every view of the document, but only the active one hands its settings
        // to the new view. The scroll position is not passed on.
        if (!view || view == this || !active)
            return;
        view->currentPage_ = currentPage_;
        view->fitMode = fitMode;
        view->rotation = rotation;
        view->scale = scale;
        view->enhance = enhance;
        view->invert = invert;
        view->minScale = minScale;
        view->maxScale = maxScale;
        break;
    }
    default: break;
    }
}

void CViewView::RemoveFocusRect()
{
    const ViewTraceScope trace("CViewView::RemoveFocusRect");
    const RECT c = ClientRect();
    // Four strips, each 3 pixels wide, along the edges of the client area cover the place of the
    // focus rectangle.
    InvalidateRect({c.left, c.top, c.right, 3});
    InvalidateRect({c.left, c.bottom - 3, c.right, c.bottom});
    InvalidateRect({c.right - 3, c.top, c.right, c.bottom});
    InvalidateRect({c.left, c.top, 3, c.bottom});
}

// ---- what its automation object does ----

void CViewView::SetScale(std::int32_t newScale)
{
    // The qualified name is needed, since a plain SetScale would be this member calling itself.
    // Negative values become 0 before the conversion to unsigned, which would turn them into huge
    // scales.
    viewer::SetScale(*this, newScale > 0 ? static_cast<std::uint32_t>(newScale) : 0u);
}

bool CViewView::HasFrame() const { return plat::windowFromHandle(owner()) != nullptr; }

void CViewView::ShowFrame(int showCommand)
{
    plat::Window* frame = plat::windowFromHandle(owner());
    if (!frame)
        return;
    // Any command other than minimize also ends a minimized state. Maximizing is only noted in the
    // flag here, and a minimized frame is not shown.
    frame->minimize(showCommand == kShowMinimized);
    frameMaximized_ = showCommand == kShowMaximized;
    if (showCommand != kShowMinimized)
        frame->show();
}

void CViewView::FocusFrame()
{
    if (plat::Window* frame = plat::windowFromHandle(owner()))
        frame->bringToTop();
}

bool CViewView::ZoomToRect(const Rect& pageRect)
{
    return viewer::ZoomToRect(*this, RECT{pageRect[0], pageRect[1], pageRect[2], pageRect[3]}, false);
}

ViewAutomation::Rect CViewView::VisibleRect() const
{
    // The result is in window pixels, not page units; ClientToPage converts it.
    const RECT r = ClientRect();
    return {r.left, r.top, r.right, r.bottom};
}

ViewAutomation::Rect CViewView::ClientToPage(const Rect& client) const
{
    RECT r{client[0], client[1], client[2], client[3]};
    // The shifts are not asked for, so a caller cannot tell that a rectangle starting off the page
    // was moved onto it.
    ClientToPageRect(r);
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace viewer
