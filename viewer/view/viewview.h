// viewer/view/viewview.h — the page view: one window showing one page of a
// viewer document at a scale, a rotation and a fit mode, the page's
// annotations drawn over the engine's image.
//
// Units: a page distance p is the window distance round(p × scale × 0.001);
// a window distance d the page distance round(d / (scale × 0.001)); rounding
// adds 0.5 and truncates toward zero. Scroll sizes are truncated.
//
// Panes: a frame holds up to four views of one document; the active pane
// keeps its scroll position in the scroll view (device pixels, scrollPos),
// a passive pane in the stored scroll position (page units of the unrotated
// page) and paints from it.
//
// The window's client area is a surface of device pixels (plat::gdi) that
// the engine and the overlay library draw into; a device context id
// (viewer/engines/manager/devicecontext.h) names it in their records.
#pragma once

#include "viewer/docauto/oleview.h"
#include "viewer/document/viewdoc.h"
#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/overlays/qzoverlay.h"

#include "platform/gdisurface.h"
#include "platform/imagelist.h"
#include "platform/slot.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

class CViewView;

// Fit modes of the engine's layout.
enum FitMode : std::uint16_t {
    kFitNone = 1,
    kFitPageWidth = 3,
    kFitWindowWidth = 4,
    kFitPageLength = 5,
    kFitWindowLength = 6,
    kFitPageWithin = 7,
    kFitRect = 8,   // only inside zooming to a rectangle
};

// Engine capabilities the view asks for.
enum : std::int32_t {
    kCapRotate90 = 1,
    kCapRotate180 = 2,
    kCapRotate270 = 3,
    kCapInvert = 5,
    kCapEnhance = 6,
};

// Command ids of the view (the resource library's).
enum ViewCommand : std::uint32_t {
    kCmdRotate0 = 32771,
    kCmdRotate90 = 32772,
    kCmdRotate180 = 32773,
    kCmdRotate270 = 32774,
    kCmdRotateOn = 32831,
    kCmdRotateBack = 32832,
    kCmdFitNormal = 32833,
    kCmdFitImageWidth = 32817,
    kCmdFitImageLength = 32818,
    kCmdFitWithin = 32820,
    kCmdFitWindowWidth = 32821,
    kCmdFitWindowLength = 32822,
    kCmdEnhance = 32829,
    kCmdInvert = 32830,
    kCmdNextPage = 32824,
    kCmdPreviousPage = 32825,
    kCmdFirstPage = 32826,
    kCmdLastPage = 32827,
    kCmdGoToPage = 32828,
};

// Resource strings the view shows.
enum : unsigned {
    kStrShowingPage = 512,        // "Showing page "
    kStrCannotShow = 637,         // after the capability message
    kStrNoImage = 1141,           // the picture without a page
    kStrIdle = 57345,             // the idle status text
    kStrNoEnhance = 62001,
    kStrNoInvert = 62002,
    kStrNoRotate = 62021,
};
inline constexpr unsigned kNoImageIcon = 142;
// The picture control that fills the view's window: it shows the client
// surface and reports the mouse over it.
inline constexpr int kViewPictureControl = 100;

// Document update hints.
enum : int { kHintRepaint = 0, kHintItem = 1, kHintOverlayArea = 2, kHintNewView = 3 };

// The object of hint 2: the overlay library's repaint record of a changed
// annotation area (its margin word and, in its last word, whether the area
// turns with the page).
struct OverlayAreaHint {
    std::uintptr_t kind = 0;
    const qzov::QzOvRepaint* repaint = nullptr;
};

// What the view asks of the program around it: the frame's indicators and
// bars, message boxes, the go-to-page dialog. Each may be left empty.
struct ViewHost {
    std::function<void(const std::string& text)> statusText;
    std::function<void(unsigned page, unsigned count)> pageIndicator;
    std::function<void(bool fileOn)> fileIndicator;
    // A message box; the button pressed.
    std::function<int(const std::string& text, plat::UINT style)> messageBox;
    std::function<void()> beep;
    std::function<void()> zoomBoxRefresh;
    // The frame is told its active pane (null: none).
    std::function<void(CViewView* pane)> activePane;
    // A view has opened a page (its page number and annotations are set).
    std::function<void(CViewView* view)> pageShown;
    // The thumbnail bar's current page (0: no document shown).
    std::function<void(std::uint16_t page, CViewDoc* document)> thumbnailPage;
    // The main frame's thumbnail bar shows; a command of the view's menu
    // that the main frame carries (the thumbnail bar's switch).
    std::function<bool()> thumbnailBarShown;
    std::function<void(std::uint32_t id)> frameCommand;
    // The go-to-page dialog: the number entered, 0 when cancelled.
    std::function<std::uint16_t(std::uint16_t current, std::uint16_t count)> goToPage;
    // The application-wide switch that hides annotations and items.
    bool annotationsHidden = false;
    // The document's window is to close: false keeps it open (its changes
    // asked about and kept).
    std::function<bool(CViewDoc& document)> mayCloseDocument;
    // The trace file's entry (true) and exit lines of each operation.
    std::function<void(bool entering, const char* operation)> trace;
};
ViewHost& viewHost() noexcept;

// Writes the entry line of an operation now and its exit line when it ends.
class ViewTraceScope {
public:
    explicit ViewTraceScope(const char* operation) : operation_(operation)
    {
        if (viewHost().trace)
            viewHost().trace(true, operation_);
    }
    ~ViewTraceScope()
    {
        if (viewHost().trace)
            viewHost().trace(false, operation_);
    }
    ViewTraceScope(const ViewTraceScope&) = delete;
    ViewTraceScope& operator=(const ViewTraceScope&) = delete;

private:
    const char* operation_;
};

// A view's text resources, with the built-in text when the library has none.
std::string viewText(unsigned id);

// The engine's last error on the server with its level: the manager's text
// followed by " Critical Error" (level 1) or " Informational Error"; empty
// when the code is 0.
std::string engineErrorText();

class CViewView : public plat::Window, public CDocView, public ViewAutomation {
public:
    using RECT = plat::gdi::RECT;
    struct POINT {
        std::int32_t x = 0, y = 0;
        bool operator==(const POINT&) const = default;
    };

    explicit CViewView(CViewDoc* document);
    ~CViewView() override;

    CViewDoc* GetDocument() const noexcept { return document_; }

    // ---- CDocView ----
    void ViewPage(std::uint16_t page) override;
    std::uint16_t CurrentPage() const override { return currentPage_; }
    void ClosePage() override { closePage(); }
    bool OpenPageSize(std::int32_t& width, std::int32_t& height) const override;
    void SetPageNotify(bool notify) override { pageNotify_ = notify; }
    void FillOverlayRecord(qzov::QzOvDisplayInfo& record) const override;
    void ImageResolution(std::int32_t& x, std::int32_t& y) const override;
    void PageToDeviceRect(RECT& rect) const override { PageToClientRect(rect); }
    void DeviceToPageRect(RECT& rect) const override { ClientToPageRect(rect); }
    std::uint32_t ItemScale() const override { return scale; }
    RECT* InsertRect() override { return &markedRect; }
    void ItemUpdated(const void* item) override
    {
        (void)item;
        Invalidate(true);
    }
    void ItemPageModified() override;
    bool DrawPage(plat::gdi::Dc& dc, std::int32_t cx, std::int32_t cy) override
    {
        return DrawPagePicture(dc, cx, cy, true);
    }

    // ---- pages and panes ----
    bool OpenPage(std::uint16_t page) override;
    bool closePage();
    void ActivateView(bool set);
    void DeActivateView();
    void OnActivateView(bool activate, CViewView* activated, CViewView* deactivated);
    void OnInitialUpdate();

    // ---- layout and drawing ----
    // The engine's layout for the fit mode without painting.
    bool LayoutQuery(RECT& destination, RECT& source, std::uint32_t& scale, bool quiet);
    bool Relayout(RECT* destination, bool keepScroll);
    void AdjustScrollersOnFitImage();
    // The mapping of page units (of the rotated page) to the client area.
    plat::gdi::DcMapping PrepareMapping() const;
    // Paints the client surface: page, marked rectangle, annotations.
    void OnDraw();
    void OnUpdate(CViewView* sender, int hint, void* hintObject);
    void DrawFocusRect() {}
    void RemoveFocusRect();
    // The page, its annotations, or an error text at cx × cy into target.
    bool DrawPagePicture(plat::gdi::Dc& target, std::int32_t cx, std::int32_t cy, bool annotations);
    // Draws the engine's last error with its level at the top left of dc.
    void DrawPageErrorText(plat::gdi::Dc& dc);
    // The marked rectangle drawn inverted (twice: gone again).
    void ToggleMarkedRect();

    // ---- coordinate conversions ----
    std::int32_t toWindow(std::int32_t pageDistance) const;
    std::int32_t toPage(std::int32_t windowDistance) const;
    void ClientToPageRect(RECT& rect, std::int32_t* xShift = nullptr, std::int32_t* yShift = nullptr) const;
    void PageToClientRect(RECT& rect) const;
    // The top-left corner of the rotated page's visible part, page units,
    // from a stored scroll position (the unrotated page's corner), and back.
    POINT RotatedOrigin(std::int32_t sx, std::int32_t sy) const;
    // The client area in page units of the rotated page, at most the page.
    POINT VisibleExtent() const;
    void StoreScrollFromRotated(POINT origin);
    // The stored scroll position as the scroll view's device position.
    POINT DeviceScrollPosition() const;
    // The areas invalidated since the last paint (client pixels).
    const std::vector<RECT>& InvalidRects() const noexcept { return invalidRects_; }

    // ---- commands ----
    // A command of the view; false when the view does not carry it.
    bool runCommand(std::uint32_t id);
    void RotateRequest(std::uint16_t angle);
    bool RotateIt(std::uint16_t angle);
    void FitImage(std::uint16_t mode);
    void FitToggle(std::uint16_t mode);
    void WindowFit(std::uint16_t mode);
    void ToggleEnhance();
    void ToggleInvert();
    bool EngineHas(std::int32_t capability) const;

    // ---- the scroll view (device pixels) ----
    void SetScrollSizes(POINT total);
    POINT GetTotalSize() const noexcept { return totalSize_; }
    void ScrollToPosition(POINT position);
    POINT GetScrollPosition() const noexcept { return scrollPos_; }
    // Scroll-bar and window redrawing switched off around a change.
    void SetScrollRedraw(bool on) noexcept { scrollRedraw_ = on; }
    void SetRedraw(bool on) noexcept override { redraw_ = on; }
    // Marks the window for a repaint (erasing: the surface is whitened first).
    void Invalidate(bool erase = true);
    void InvalidateRect(const RECT& rect, bool erase = true);
    bool NeedsPaint() const noexcept { return invalid_; }
    // Paints when marked; the client surface.
    void UpdateWindow();
    RECT ClientRect() const;
    plat::gdi::Dc& ClientDc();
    // The device context id of the client surface for engine records.
    std::uint32_t ClientDcId();
    // What the client area shows, for the screen and the tests (valid until
    // the next Present).
    const plat::Image& Picture();
    // The client surface into the picture control, as the screen shows it.
    void Present();

    // ---- what its automation object does (viewer/docauto/oleview.h) ----
    std::int32_t Scale() const override { return static_cast<std::int32_t>(scale); }
    void SetScale(std::int32_t scale) override;
    bool Enhance() const override { return enhance; }
    bool Invert() const override { return invert; }
    void SetEnhance(bool on) override { enhance = on; }
    void SetInvert(bool on) override { invert = on; }
    void InvalidateWindow(bool erase) override { Invalidate(erase); }
    void LockWindow(bool lock) override { SetRedraw(!lock); }
    bool HasFrame() const override;
    bool FrameMaximized() const override { return frameMaximized_; }
    void ShowFrame(int showCommand) override;
    void FocusFrame() override;
    void Command(unsigned id) override { runCommand(id); }
    bool ZoomToRect(const Rect& pageRect) override;
    Rect VisibleRect() const override;
    Rect ClientToPage(const Rect& client) const override;
    Rect SelectionRect() const override { return {markedRect.left, markedRect.top, markedRect.right, markedRect.bottom}; }
    QZOV_HANDLE AnnotationManager() const override { return overlay; }

    // ---- state (the data model, in order) ----
    RECT lastPaintedDest{};
    QZIMG_HANDLE pageHandle = 0;
    bool enhance = false;
    bool invert = false;
    std::int32_t pageWidth = 0, pageHeight = 0;
    std::int32_t resolutionX = 0, resolutionY = 0;
    bool active = false;
    std::uint16_t currentPage_ = 0;
    std::int32_t scrollX = 0, scrollY = 0;   // page units of the unrotated page
    std::uint16_t rotation = 0;
    std::uint16_t fitMode = kFitPageWithin;
    std::uint32_t minScale = 30;
    std::uint32_t maxScale = 16000;
    std::uint32_t scale = 1000;
    struct ZoomBack {
        RECT rect{};
        std::uint32_t scale = 0;
    };
    std::vector<std::unique_ptr<ZoomBack>> zoomBack;
    QZOV_HANDLE overlay = 0;
    RECT lastMouseRect{};
    bool penCapture = false;
    bool contextMenuPending = false;
    bool noteFlag = false;
    void* markedItem = nullptr;
    void* selectedItem = nullptr;
    bool pageNotify_ = false;
    std::int32_t markAnchorX = 0, markAnchorY = 0;
    bool marking = false;
    RECT markedRect{};
    RECT markedRect2{};
    // What the last failed open or paint said, drawn in place of the page.
    std::string pageError;
    // Printing (viewer/view/viewprint.h): a silent print runs; a page is
    // being printed (the preview then draws nothing).
    bool silentPrint = false;
    bool printing = false;

protected:
    void onCreate() override;
    void onSize(int width, int height) override;
    // The view's menu: its items enabled and checked as the view's states say.
    void onInitMenuPopup(plat::Menu& menu) override;
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void layoutSurface();
    void eraseSurface();
    void drawError(plat::gdi::Dc& dc, const std::string& text, std::int32_t x, std::int32_t y);
    void showMessage(const std::string& text, plat::UINT style) const;
    void setTitleFromPage();
    // The page after the shown one, opened in the engine once the shown one
    // has been painted, so that turning to it does not wait for its reading.
    // A turn elsewhere, or closing the page, lets it go.
    void askAhead();
    void openAhead();
    QZIMG_HANDLE takeAhead(std::uint16_t page, std::uint32_t enginePage);
    void releaseAhead();

    CViewDoc* document_;
    QZIMG_HANDLE aheadHandle_ = 0;
    std::uint16_t aheadPage_ = 0;
    std::uint32_t aheadEnginePage_ = 0;
    // What the page was when it was opened ahead: a document whose files
    // changed since does not take it.
    const void* aheadObject_ = nullptr;
    std::uint16_t aheadTotal_ = 0;
    bool aheadAsked_ = false;
    POINT totalSize_{};
    POINT scrollPos_{};
    bool scrollRedraw_ = true;
    bool redraw_ = true;
    // The platform's frames have no maximised state: the view keeps what it was told.
    bool frameMaximized_ = false;
    bool invalid_ = true;
    bool erase_ = true;
    std::vector<RECT> invalidRects_;
    std::unique_ptr<plat::gdi::Window> surface_;
    qzimg::DeviceContext context_{};
    plat::Slot<qzimg::DeviceContext> contextSlot_;
    plat::ImageListHandle shown_{};
    plat::Image frame_;   // the surface as read by the last Present but one
};

// Every live page view of a document gets the hint (the document's update
// of all its views); the sender too.
void updateAllViews(const CViewDoc* document, CViewView* sender, int hint, void* hintObject);

// The 68-byte display record as the view fills it for the engine.
QzShowRecord makeShowRecord(std::uint32_t window, std::uint32_t dc, const plat::gdi::RECT& destination,
                            const plat::gdi::RECT& source, std::uint16_t rotation, std::uint16_t fit,
                            std::uint32_t scale, bool noPaint, bool enhance, bool invert);

// The source clipped to the page: the excess past the right (bottom) edge
// comes off both edges, the left (top) kept at 0 or above.
void clipSourceToPage(plat::gdi::RECT& source, std::int32_t width, std::int32_t height);

// The profile's start-up view settings ("View Options").
struct InitialView {
    bool enhance = false;
    std::uint32_t scale = 1000;
    std::uint16_t fit = kFitPageWithin;
};
InitialView readInitialView();

// An area rotated as the overlay library's repaint record asks; false for
// a rotation other than 0, 90, 180, 270.
bool rotateRepaintRect(plat::gdi::RECT& rect, std::uint16_t rotation);

} // namespace viewer
