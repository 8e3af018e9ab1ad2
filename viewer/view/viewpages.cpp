// viewer/view/viewpages.cpp — the page view's pages and panes: opening and
// closing a page in the engine and the overlay library, showing another page,
// the active and passive panes; and the commands of rotation, fit,
// enhancement, inversion and paging.

#include "viewer/view/viewview.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewfileobject.h"

#include "platform/profile.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <climits>

namespace viewer {

using plat::gdi::RECT;

namespace {

// Adding one half before the cast, which drops the fraction, rounds a value of zero or more to the
// nearest whole: 2.5 gives 3, 2.4 gives 2.
std::int32_t roundScaled(double v) noexcept { return static_cast<std::int32_t>(v + 0.5); }

constexpr std::uint32_t kKeyDown = 0x0100;
// Posted to the view itself once a page is on the screen: open the next one.
constexpr plat::UINT kMsgViewOpenAhead = plat::WM_USER + 0x1C1;
constexpr std::uintptr_t kKeyHome = 0x24, kKeyEnd = 0x23;

} // namespace

// Both sizes are written even when no page is open, so a caller must test the result before using
// them.
bool CViewView::OpenPageSize(std::int32_t& width, std::int32_t& height) const
{
    width = pageWidth;
    height = pageHeight;
    return pageHandle != 0;
}

// Leaves the document's title as it was when the current page has no page object.
void CViewView::setTitleFromPage()
{
    CPageObj* page = document_ ? document_->GetPage(currentPage_) : nullptr;
    if (!page)
        return;
    document_->SetTitle(page->GetTitle());
}

bool CViewView::OpenPage(std::uint16_t n)
{
    const ViewTraceScope trace("CViewView::OpenPage");
    if (!document_)
        return false;
    const std::uint16_t enginePage = document_->GetEnginePageNumber(n);
    // The page opened ahead serves when it is this one; any other is let go.
    const QZIMG_HANDLE ahead = takeAhead(n, enginePage);
    // takeAhead has to come before this: closePage releases whatever page is still held ahead,
    // which would close the very handle about to be shown. closePage also finds the old page
    // through currentPage_, so the new number is stored later.
    if (pageHandle)
        closePage();
    pageError.clear();
    pageHandle = ahead ? ahead
                       : static_cast<QZIMG_HANDLE>(
                             qzImgDo(document_->EngineDocument(), qzimg::QZDSP_DO_INIT_PAGE, enginePage, nullptr));
    // closePage has already set currentPage_ to 0 if a page was open, so after this failure the
    // same page can be asked for again and ViewPage will not take it for the one shown.
    if (!pageHandle) {
        // The page is not shown: the view draws why in its place.
        pageError = engineErrorText();
        if (pageError.empty())
            pageError = viewText(kStrNoImage);
        showEngineError();
        Invalidate(true);
        return false;
    }
    currentPage_ = n;
    std::int32_t size[2] = {}, dpi[2] = {};
    // On this failure the engine page stays open in pageHandle and counts as current; the next
    // OpenPage closes it through closePage.
    if (!qzImgGet(pageHandle, qzimg::QZDSP_GET_PAGE_SIZE, 0, size) ||
        !qzImgGet(pageHandle, qzimg::QZDSP_GET_PAGE_RESOLUTION, 0, dpi)) {
        showEngineError();
        return false;
    }
    pageWidth = size[0];
    pageHeight = size[1];
    resolutionX = dpi[0];
    resolutionY = dpi[1];
    if (n != 0 && !documentHost().inPlace && viewHost().pageIndicator)
        viewHost().pageIndicator(n, document_->TotalPages());
    // Scale factors are in thousandths. An engine that answers zero gets a minimum of 1 and a
    // maximum 100 above the minimum, so two zeros give 1 and 101. A minimum of at least 1 also
    // keeps RotateIt from dividing by a zero scale.
    const auto least = static_cast<std::uint32_t>(qzImgGet(pageHandle, qzimg::QZDSP_GET_MIN_SCALE_FACTOR, 0, nullptr));
    minScale = least ? least : 1;
    const auto most = static_cast<std::uint32_t>(qzImgGet(pageHandle, qzimg::QZDSP_GET_MAX_SCALE_FACTOR, 0, nullptr));
    maxScale = most ? most : minScale + 100;
    // The scaled page stays within signed 32-bit pixels.
    const std::int64_t longest = std::max<std::int64_t>({pageWidth, pageHeight, 1});
    // The longest side times the scale over 1000 must fit in 32 bits: a side of 100000 pixels
    // allows a factor of up to 21474836. The 1 in the list above prevents a division by zero for
    // an empty page.
    const std::int64_t limit = std::int64_t{INT32_MAX} * 1000 / longest;
    if (maxScale > limit)
        maxScale = static_cast<std::uint32_t>(std::max<std::int64_t>(limit, minScale));
    overlay = document_->GetPageOverlay(this, n, pageWidth, pageHeight);
    CPageObj* page = document_->GetPage(n);
    if (!page)
        return false;
    // Paired with RemoveView in closePage, which finds the page object by currentPage_.
    page->AddView(this);
    // The rotation belongs to the page object: RotateIt writes it there, so a page turned earlier
    // opens turned again.
    rotation = page->Rotation();
    setTitleFromPage();
    if (pageNotify_) {
        Relayout(nullptr, false);
        Invalidate(true);
    }
    // Called last, when the size, scale limits, overlay and rotation of the new page are all in
    // place.
    if (viewHost().pageShown)
        viewHost().pageShown(this);
    return true;
}

// Releases the overlay and the page object's link to this view before currentPage_ goes to 0,
// since both are looked up by that number. Without a document it gives up the selection and the
// page held ahead, then returns false.
bool CViewView::closePage()
{
    const ViewTraceScope trace("CViewView::ClosePage");
    selectedItem = nullptr;
    releaseAhead();
    if (!document_)
        return false;
    if (overlay) {
        document_->ReleasePageOverlay(currentPage_);
        overlay = 0;
    }
    CPageObj* page = document_->GetPage(currentPage_);
    if (page)
        page->RemoveView(this);
    // The engine page is closed even when its page object has gone.
    if (pageHandle)
        qzImgDo(pageHandle, qzimg::QZDSP_DO_DEINIT_PAGE, 0, nullptr);
    pageHandle = 0;
    currentPage_ = 0;
    markedRect = {};
    pageWidth = pageHeight = 0;
    return true;
}

// Posts at most one request at a time: aheadAsked_ stays set until onMessage receives it. Nothing
// is asked on the last page, or when the following page is already held.
void CViewView::askAhead()
{
    if (aheadAsked_ || !pageHandle || !document_ || currentPage_ >= document_->TotalPages() ||
        aheadPage_ == currentPage_ + 1 || !exists())
        return;
    // The flag takes the result of the post, so a post that fails leaves the way open for another
    // try.
    aheadAsked_ = plat::postMessage(handle(), kMsgViewOpenAhead);
}

void CViewView::openAhead()
{
    const ViewTraceScope trace("CViewView::OpenAhead");
    // The conditions of askAhead are tested again because the page may have been turned or closed
    // while the message waited in the queue.
    if (!pageHandle || !document_ || currentPage_ >= document_->TotalPages())
        return;
    const auto next = static_cast<std::uint16_t>(currentPage_ + 1);
    if (aheadPage_ == next)
        return;
    releaseAhead();
    const std::uint16_t enginePage = document_->GetEnginePageNumber(next);
    // A page that does not open is left to the turn, which shows why.
    aheadHandle_ = static_cast<QZIMG_HANDLE>(
        qzImgDo(document_->EngineDocument(), qzimg::QZDSP_DO_INIT_PAGE, enginePage, nullptr));
    if (aheadHandle_) {
        aheadPage_ = next;
        aheadEnginePage_ = enginePage;
        // The page object and the page count are kept as a snapshot. takeAhead compares them
        // later, so a page opened before the document's pages changed is not shown under a number
        // that now means another page.
        aheadObject_ = document_->GetPage(next);
        aheadTotal_ = document_->TotalPages();
    }
}

// Hands the page held ahead to the caller, who then has to close it, or returns 0 after releasing
// one that no longer matches. It uses document_ unchecked; OpenPage tests it first.
QZIMG_HANDLE CViewView::takeAhead(std::uint16_t page, std::uint32_t enginePage)
{
    if (!aheadHandle_ || aheadPage_ != page || aheadEnginePage_ != enginePage ||
        aheadObject_ != document_->GetPage(page) || aheadTotal_ != document_->TotalPages()) {
        releaseAhead();
        return 0;
    }
    const QZIMG_HANDLE ahead = aheadHandle_;
    // Cleared first, so that releaseAhead resets the remaining fields without closing the page
    // being handed over.
    aheadHandle_ = 0;
    releaseAhead();
    return ahead;
}

// Harmless when nothing is held. It leaves aheadAsked_ alone, because a request already posted
// will still arrive.
void CViewView::releaseAhead()
{
    if (aheadHandle_)
        qzImgDo(aheadHandle_, qzimg::QZDSP_DO_DEINIT_PAGE, 0, nullptr);
    aheadHandle_ = 0;
    aheadPage_ = 0;
    aheadEnginePage_ = 0;
    aheadObject_ = nullptr;
    aheadTotal_ = 0;
}

plat::LRESULT CViewView::onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message != kMsgViewOpenAhead)
        return Window::onMessage(message, wParam, lParam);
    // Cleared before the work, so a request that opens nothing does not block later ones.
    aheadAsked_ = false;
    openAhead();
    return 0;
}

void CViewView::ViewPage(std::uint16_t n)
{
    const ViewTraceScope trace("CViewView::ViewPage");
    // Asking for the page already shown is no error: it returns without a beep and leaves any
    // annotation editing running.
    if (n == currentPage_)
        return;
    // Editing ends while the page and its overlay are still open, as OpenPage closes both. It also
    // ends when the number turns out to be out of range.
    StopAnnotationEditing();
    markedRect = {};
    if (!document_ || n == 0 || n > document_->TotalPages()) {
        if (viewHost().beep)
            viewHost().beep();
        else
            plat::messageBeep();
        return;
    }
    if (viewHost().statusText)
        viewHost().statusText(viewText(kStrShowingPage) + std::to_string(n));
    active = true;
    // The result is not needed here: on failure OpenPage reports the error itself, and the status
    // text returns to idle either way.
    OpenPage(n);
    if (viewHost().statusText)
        viewHost().statusText(viewText(kStrIdle));
}

void CViewView::OnInitialUpdate()
{
    const ViewTraceScope trace("CViewView::OnInitialUpdate");
    selectedItem = nullptr;
    // A page still open is let go first, so that its page object forgets this view.
    if (pageHandle)
        closePage();
    // Reset even if no page was open, and before the hint goes out, so the settings of a sister
    // pane arrive before page 1 is laid out.
    currentPage_ = 0;
    // An active sister pane hands the new view its settings.
    updateAllViews(document_, this, kHintNewView, this);
    if (document_ && document_->TotalPages() > 0) {
        if (!documentHost().inPlace && viewHost().thumbnailPage)
            viewHost().thumbnailPage(1, document_);
        OpenPage(1);
    }
}

void CViewView::ActivateView(bool set)
{
    const ViewTraceScope trace("CViewView::ActivateView");
    if (!document_)
        return;
    SetRedraw(false);
    SetScrollRedraw(false);
    active = true;
    // The scroll area is the page at the present scale, in window pixels: 2000 pixels at a scale
    // of 500 make 1000. Width and height change places for a page turned by 90 or 270.
    POINT total{static_cast<std::int32_t>(pageWidth * scale * 0.001),
                static_cast<std::int32_t>(pageHeight * scale * 0.001)};
    if (rotation == 90 || rotation == 270)
        std::swap(total.x, total.y);
    // DeActivateView cleared the scroll size and position, so both are set up again here, the size
    // first.
    SetScrollSizes(total);
    ScrollToPosition(DeviceScrollPosition());
    if (!documentHost().inPlace && viewHost().activePane)
        viewHost().activePane(this);
    if (document_->GetPage(currentPage_)) {
        setTitleFromPage();
        if (!documentHost().inPlace && viewHost().thumbnailPage)
            viewHost().thumbnailPage(currentPage_, document_);
    } else if (viewHost().thumbnailPage) {
        viewHost().thumbnailPage(0, nullptr);
    }
    if (currentPage_ && !documentHost().inPlace && viewHost().pageIndicator)
        viewHost().pageIndicator(currentPage_, document_->TotalPages());
    if (viewHost().zoomBoxRefresh)
        viewHost().zoomBoxRefresh();
    // In place with set true, redrawing is still off on return; OnActivateView passes false and so
    // gets it switched on again.
    if (!documentHost().inPlace || !set) {
        SetRedraw(true);
        Invalidate(false);
        SetScrollRedraw(true);
    }
}

void CViewView::DeActivateView()
{
    const ViewTraceScope trace("CViewView::DeActivateView");
    if (!active)
        return;
    SetScrollRedraw(false);
    active = false;
    if (!documentHost().inPlace)
        RemoveFocusRect();
    SetRedraw(false);
    // The position is saved in page units before scrollPos_ is cleared below; RotateIt reads this
    // stored position while the pane is passive.
    StoreScrollFromRotated({toPage(scrollPos_.x), toPage(scrollPos_.y)});
    if (document_ && !documentHost().inPlace && viewHost().activePane)
        viewHost().activePane(nullptr);
    totalSize_ = {};
    scrollPos_ = {};
    SetRedraw(true);
    if (!documentHost().inPlace) {
        Invalidate(false);
        if (viewHost().thumbnailPage)
            viewHost().thumbnailPage(0, nullptr);
    }
    SetScrollRedraw(true);
}

void CViewView::OnActivateView(bool activate, CViewView* activated, CViewView* deactivated)
{
    // When both arguments name the same view, that view is the one switched, which need not be
    // this one.
    if (activated == deactivated && activated) {
        if (activate)
            activated->ActivateView(false);
        else
            activated->DeActivateView();
        return;
    }
    if (activate)
        ActivateView(false);
    else
        DeActivateView();
}

// ---- rotation ----

void CViewView::RotateRequest(std::uint16_t angle)
{
    const ViewTraceScope trace("CViewView::RotateRequest");
    // Going back to upright needs no engine capability, so it is handled before the test.
    if (angle == 0) {
        if (!RotateIt(0))
            RotateIt(0);
        return;
    }
    const std::int32_t cap = angle == 90 ? kCapRotate90 : angle == 180 ? kCapRotate180 : kCapRotate270;
    // Any angle beside the three is dropped here, before the capability chosen for it above is
    // used.
    if (angle != 90 && angle != 180 && angle != 270)
        return;
    if (EngineHas(cap)) {
        // A turn whose layout fails is taken back to upright.
        if (!RotateIt(angle))
            RotateIt(0);
    } else {
        showMessage(viewText(kStrNoRotate), plat::MB_ICONINFORMATION);
    }
}

// Turns the page about the point in the middle of the window. That point is first found on the
// unrotated page, then the scroll position that puts it in the middle again at the new angle is
// worked out. Returns whether the new layout succeeded; for the angle already set it returns true
// at once.
bool CViewView::RotateIt(std::uint16_t angle)
{
    const ViewTraceScope trace("CViewView::RotateIt");
    markedRect = {};
    if (angle == rotation)
        return true;
    const RECT c = ClientRect();
    const std::int32_t hx = (c.right + 1) / 2, hy = (c.bottom + 1) / 2;
    // std::clamp needs its lower bound not to exceed the upper, hence the inner max.
    scale = std::clamp(scale, minScale, std::max(minScale, maxScale));
    const double s = scale * 0.001;
    // Half the window, in page pixels at the present scale.
    const std::int32_t a = roundScaled(hx / s), b = roundScaled(hy / s);
    const POINT T = totalSize_;
    // The scroll position of a passive pane is its stored one.
    const POINT p = active ? POINT{roundScaled(scrollPos_.x / s), roundScaled(scrollPos_.y / s)}
                           : RotatedOrigin(scrollX, scrollY);
    const std::int32_t px = p.x, py = p.y;
    const std::int32_t w = pageWidth, h = pageHeight;
    std::int32_t gx = 0, gy = 0;
    POINT unrotated = T;
    // Example at scale 1000: page 1000 by 2000, a = 200, b = 150, upright and scrolled to (100,
    // 500). The middle is gx = 300, gy = 650.
    switch (rotation) {
    case 90: gx = b + py, gy = h - a - px, unrotated = {T.y, T.x}; break;
    case 180: gx = w - px - a, gy = h - b - py; break;
    case 270: gx = w - py - b, gy = a + px, unrotated = {T.y, T.x}; break;
    default: gx = a + px, gy = py + b; break;
    }
    rotation = angle;
    if (document_)
        if (CPageObj* page = document_->GetPage(currentPage_))
            page->SetRotation(angle);
    POINT position{}, sizes{};
    const POINT WH = unrotated;
    // The example turned to 90 scrolls to (2000 - 200 - 650, 300 - 150) = (1150, 150). Putting
    // that through the case for 90 above gives back (300, 650), so the two switches must stay
    // inverses of each other.
    switch (angle) {
    case 90: position = {h - a - gy, gx - b}, sizes = {WH.y, WH.x}; break;
    case 180: position = {w - a - gx, h - b - gy}, sizes = WH; break;
    case 270: position = {gy - a, w - b - gx}, sizes = {WH.y, WH.x}; break;
    default: position = {gx - a, gy - b}, sizes = WH; break;
    }
    SetRedraw(false);
    SetScrollRedraw(false);
    SetScrollSizes(sizes);
    // The position was worked out in page pixels and is scaled to window pixels for scrolling.
    ScrollToPosition({roundScaled(position.x * s), roundScaled(position.y * s)});
    // The stored position follows: the unrotated page's corner.
    StoreScrollFromRotated(position);
    const bool laidOut = Relayout(nullptr, false);
    SetScrollRedraw(true);
    SetRedraw(true);
    Invalidate(true);
    return laidOut;
}

// ---- fits ----

void CViewView::FitImage(std::uint16_t mode)
{
    const ViewTraceScope trace("CViewView::FitImage");
    markedRect = {};
    fitMode = mode;
    Relayout(nullptr, false);
    AdjustScrollersOnFitImage();
    Invalidate(true);
}

void CViewView::FitToggle(std::uint16_t mode)
{
    const ViewTraceScope trace("CViewView::FitToggle");
    // Asking for the fit already in force switches it off.
    if (fitMode == mode) {
        FitImage(kFitNone);
        return;
    }
    SetScrollRedraw(false);
    // The axis being fitted goes back to its start, while the other keeps its place; a fit of the
    // whole page resets both.
    if (mode == kFitPageWidth)
        scrollX = 0;
    else if (mode == kFitPageLength)
        scrollY = 0;
    else
        scrollX = scrollY = 0;
    if (mode == kFitPageWithin)
        ScrollToPosition({0, 0});
    else
        ScrollToPosition({toWindow(scrollX), toWindow(scrollY)});
    SetScrollRedraw(true);
    FitImage(mode);
}

void CViewView::WindowFit(std::uint16_t mode)
{
    const ViewTraceScope trace("CViewView::WindowFit");
    if (fitMode == mode) {
        FitImage(kFitNone);
        return;
    }
    markedRect = {};
    SetScrollRedraw(false);
    fitMode = mode;
    const bool upright = rotation == 0 || rotation == 180;
    const bool turned = rotation == 90 || rotation == 270;
    if (!upright && !turned)
        scrollX = scrollY = 0;
    else if ((mode == kFitWindowWidth) == upright)
        scrollX = 0;
    else
        scrollY = 0;
    ScrollToPosition({toWindow(scrollX), toWindow(scrollY)});
    Relayout(nullptr, false);
    AdjustScrollersOnFitImage();
    SetScrollRedraw(true);
    Invalidate(true);
}

// ---- enhancement and inversion ----

void CViewView::ToggleEnhance()
{
    const ViewTraceScope trace("CViewView::ToggleEnhance");
    if (!EngineHas(kCapEnhance)) {
        showMessage(viewText(kStrNoEnhance), plat::MB_ICONINFORMATION);
        return;
    }
    const char* profile = documentHost().profile.c_str();
    char value[16] = {};
    plat::profileGetString("View Options", "Enhanced", "0", value, sizeof value, profile);
    // The value in the profile is what gets flipped, not this view's enhance flag. A missing entry
    // reads as "0", so the first toggle switches enhancement on.
    const bool on = std::atoi(value) == 0;
    plat::profileWriteString("View Options", "Enhanced", on ? "1" : "0", profile);
    enhance = on;
    Invalidate(false);
}

void CViewView::ToggleInvert()
{
    const ViewTraceScope trace("CViewView::ToggleInvert");
    if (!EngineHas(kCapInvert)) {
        showMessage(viewText(kStrNoInvert), plat::MB_ICONINFORMATION);
        return;
    }
    // Unlike enhancement, inversion is kept in this view and not written to the profile.
    invert = !invert;
    Invalidate(false);
}

// ---- commands ----

bool CViewView::runCommand(std::uint32_t id)
{
    // The document shows pages in its page view; another pane shows them itself.
    const auto showPage = [this](unsigned n) {
        if (document_ && document_->GetPageView().get() == static_cast<CDocView*>(this))
            document_->ShowDocPage(static_cast<std::uint16_t>(n));
        else
            ViewPage(static_cast<std::uint16_t>(n));
    };
    switch (id) {
    case kCmdRotate0: RotateRequest(0); return true;
    case kCmdRotate90: RotateRequest(90); return true;
    case kCmdRotate180: RotateRequest(180); return true;
    case kCmdRotate270: RotateRequest(270); return true;
    case kCmdRotateOn: RotateRequest(static_cast<std::uint16_t>((rotation + 90) % 360)); return true;
    // Adding 270 steps back by 90 without going negative: 0 becomes 270, and 90 becomes 0.
    case kCmdRotateBack: RotateRequest(static_cast<std::uint16_t>((rotation + 270) % 360)); return true;
    case kCmdFitNormal: FitImage(kFitNone); return true;
    case kCmdFitImageWidth: FitToggle(kFitPageWidth); return true;
    case kCmdFitImageLength: FitToggle(kFitPageLength); return true;
    case kCmdFitWithin: FitToggle(kFitPageWithin); return true;
    case kCmdFitWindowWidth: WindowFit(kFitWindowWidth); return true;
    case kCmdFitWindowLength: WindowFit(kFitWindowLength); return true;
    case kCmdEnhance: ToggleEnhance(); return true;
    case kCmdInvert: ToggleInvert(); return true;
    case kCmdNextPage: showPage(std::uint16_t(currentPage_ + 1)); return true;
    // From page 1 this asks for page 0, which ViewPage refuses with a beep.
    case kCmdPreviousPage: showPage(std::uint16_t(currentPage_ - 1)); return true;
    case kCmdFirstPage:
    case kCmdLastPage: {
        // The overlay is offered the Home or End key first; if it uses the key, the page stays as
        // it is.
        if (overlay) {
            qzov::QzOvDisplayInfo info;
            FillOverlayRecord(info);
            qzov::QzOvRepaint repaint{};
            const std::uintptr_t key = id == kCmdFirstPage ? kKeyHome : kKeyEnd;
            if (qzOverlayOnMessage(overlay, &info, &repaint, kKeyDown, key, 0)) {
                OverlayAreaHint hint{0, &repaint};
                const bool was = active;
                active = false;   // the area is repainted as a passive pane repaints it
                OnUpdate(this, kHintOverlayArea, &hint);
                active = was;
                return true;
            }
        }
        showPage(id == kCmdFirstPage ? 1u : (document_ ? document_->TotalPages() : 0u));
        return true;
    }
    case kCmdGoToPage: {
        // Without a host dialog the command still counts as handled.
        if (!viewHost().goToPage)
            return true;
        const std::uint16_t n = viewHost().goToPage(currentPage_, document_ ? document_->TotalPages() : 0);
        // Zero from the dialog means no page was chosen.
        if (n)
            showPage(n);
        return true;
    }
    default: return false;
    }
}

} // namespace viewer
