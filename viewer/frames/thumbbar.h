// viewer/frames/thumbbar.h — the strip of page thumbnails docked at the bottom
// of the main frame: a grid of cells, one or more rows high, each with its
// page number, a drag band along the top edge that sets the number of rows,
// and the horizontal and vertical scroll positions. The bar draws the frames
// of its cells; each page draws its own thumbnail (and annotations) into the
// slot it is given, through the host.
//
// The bar is a window of the window model: each cell in view is a picture
// control (ids from kThumbCellControl) with its page-number label (ids from
// kThumbLabelControl); cells outside the view are not drawn at all.
#pragma once

#include "viewer/app/viewsettings.h"
#include "viewer/frames/oldbars.h"

#include "platform/gdisurface.h"
#include "platform/imagelist.h"
#include "platform/menu.h"
#include "platform/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

using plat::gdi::RECT;

inline constexpr int kThumbCellControl = 1000;
inline constexpr int kThumbLabelControl = 3000;
inline constexpr int kThumbDragLineControl = 32766;   // the row-drag line, on the frame
inline constexpr int kMaxThumbCellsShown = 2000;   // the cells a bar can hold in view
inline constexpr std::uint32_t kCmdPageFileName = 32930;
inline constexpr std::uint32_t kCmdPageEngineTitle = 32931;
inline constexpr std::uint32_t kCmdRebuildThumbnails = 32884;   // the page menu's last item
inline constexpr plat::DWORD kThumbLabelColour = 0xFF0000;       // blue (0x00BBGGRR)
inline constexpr unsigned kStringPageStatus = 513;      // "Page " before the number
inline constexpr unsigned kStringNoEnginePage = 540;

// --- Geometry, in bar client pixels

struct ThumbSize {
    int w = 0;
    int h = 0;
};
// 111 × 144 large, 55 × 72 small.
ThumbSize thumbnailSize(bool large) noexcept;

// The bar's layout for a client rectangle and a thumbnail size: the inner
// rectangle inside the painted frame (left 6, top 6, right 5, bottom 5 only
// without the horizontal scroll bar) and the cell slots in it.
struct ThumbGeometry {
    static constexpr int kInset = 6;
    static constexpr int kScrollBar = 10;
    ThumbSize size;
    int innerLeft = kInset;
    int innerTop = kInset;
    int innerRight = 0;
    int innerBottom = 0;

    ThumbGeometry(ThumbSize size, int clientWidth, int clientHeight, bool horizontalBar) noexcept;
    // Cells per row; 0 when not one fits.
    int perRow() const noexcept;
    // The drawn slot of the k-th cell in view (counted from the first visible page).
    RECT slot(int k) const noexcept;
    // Whether a slot lies wholly inside the inner rectangle.
    bool inside(const RECT& r) const noexcept;
};

// The bar's button height for rows of this thumbnail height, and its height.
int thumbButtonHeight(int rows, int h) noexcept;
int thumbBarHeight(int rows, int h) noexcept;
// Rows of a page count at this many cells a row (at least one cell a row).
int thumbRowPages(int pageCount, int perRow) noexcept;
// Rows of height h that fit in height H (the view area with the bar, less
// the horizontal scroll bar); 0 for no cell height.
int thumbRowsThatFit(int H, int h) noexcept;

// Where the row-drag line goes for a pointer at y: the frame's area for
// view and bar spans top .. bottom; the rows it gives, and whether the line
// is so near the bottom that the bar would go.
struct ThumbDragLine {
    int y = 0;
    int rows = 0;
    bool hides = false;
};
ThumbDragLine snapThumbDragLine(int y, int top, int bottom, int h) noexcept;

// --- The bar

// What the bar asks of its frame and the active document. Null functions
// answer "nothing": no pages, no current page, nothing drawn.
struct ThumbBarHost {
    std::function<int()> pageCount;
    std::function<int()> currentPage;   // 1-based, 0 when none
    // Draws page n's thumbnail into the rectangle; false when the document
    // cannot supply the page.
    std::function<bool(int page, plat::gdi::Dc& dc, const RECT& into)> drawPage;
    std::function<void(int page, plat::gdi::Dc& dc, const RECT& into)> drawAnnotations;
    std::function<bool(int page)> pageSelected;
    std::function<void(int page)> openPage;
    std::function<void(const std::string& text)> statusText;
    // The frame's area for the view and the bar (its client coordinates).
    std::function<RECT()> frameArea;
    // The frame's window, on which the row-drag line shows; null: no line.
    std::function<plat::Window*()> frameWindow;
    // The frame lays itself out again: the bar shown or hidden.
    std::function<void(bool shown)> relayout;
    std::function<std::string(int page)> pageFileName;
    std::function<std::string(int page)> engineTitle;   // empty without an engine page
    std::function<std::string(unsigned id)> text;         // resource strings
    // The frame's command states on a menu before it shows, and a command
    // chosen from the bar's page menu.
    std::function<void(plat::Menu& menu)> updateMenu;
    std::function<void(unsigned command)> command;
    // True while the active view's selected item is open or active in place:
    // the page menu does not show.
    std::function<bool()> itemActive;
};

// The page menu for a point: its two page items, disabled, and whether the
// last item is greyed (no cell under the point).
struct ThumbPageMenu {
    bool shown = false;
    int page = 0;
    std::string fileName;
    std::string engineTitle;
    bool lastItemGreyed = false;
};

// The page menu as it shows: the page's file name and engine title, both
// disabled, then the rebuild command (greyed without a page).
plat::Menu thumbPageMenu(const ThumbPageMenu& page);

class CThumbBar : public COldToolBar {
public:
    CThumbBar(ThumbBarHost host, ViewSettings& settings);
    ~CThumbBar() override;

    // The bar of this id (32767), one row of large thumbnails; its window
    // is made and shown under the owner with visible.
    bool Create(plat::WindowHandle owner, bool visible, int id);
    plat::Window& window() noexcept;

    bool SetRows(int rows);
    int GetRows() const noexcept;
    void SetLarge(bool on) noexcept { settings_.largeThumbnails = on ? 1 : 0; }
    bool GetLarge() const noexcept { return settings_.largeThumbnails != 0; }
    int MaxRows() const noexcept;

    void RefreshPages();
    void ClearCells();
    void CurrentPageChanged();

    // The bar placed in its frame (client rectangle of the bar).
    void setClientSize(int width, int height);
    int clientWidth() const noexcept { return width_; }
    int clientHeight() const noexcept { return height_; }
    ThumbSize size() const noexcept { return thumbnailSize(GetLarge()); }
    ThumbGeometry geometry() const noexcept;

    void DoPaint(plat::gdi::Dc& dc, int width) override;
    int HitTest(int, int) const override { return -1; }

    void LButtonDown(int x, int y);
    void MouseMove(int x, int y);
    void LButtonUp(int x, int y);
    ThumbPageMenu RButtonDown(int x, int y);
    // The page menu of the point shown at the pointer (screen x, y), the
    // frame's states on its items; the command chosen goes to the frame.
    void ShowPageMenu(int x, int y, int screenX, int screenY);
    bool cursorIsSizeNS(int x, int y) const noexcept;

    // Scroll codes as the platform's scroll bars send them.
    enum ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kTop, kBottom, kEndScroll };
    void HScroll(ScrollCode code, int pos = 0);
    void VScroll(ScrollCode code, int pos = 0);

    int firstVisible() const noexcept { return firstVisible_; }
    int rowPosition() const noexcept { return rowPosition_; }
    int visibleCount() const noexcept { return visibleCount_; }
    int pageCount() const noexcept { return pageCount_; }
    int clickedPage() const noexcept { return clickedPage_; }
    int cellCount() const noexcept { return static_cast<int>(cells_.size()); }
    bool dragging() const noexcept { return splitterDrag_; }
    const ThumbDragLine& dragLine() const noexcept { return drag_; }
    struct Range {
        int min = 0, max = 0;
        bool shown = false;
    };
    // The scroll bars as the last paint drew them (empty when not shown).
    RECT horizontalBarRect() const noexcept;
    RECT verticalBarRect() const noexcept;
    Range horizontalRange() const noexcept { return hRange_; }
    Range verticalRange() const noexcept { return vRange_; }
    // The cell of page n in view (its slot), or an empty rectangle.
    RECT cellRect(int page) const noexcept;
    // The 1-based page of the cell in view under a point; 0 when none.
    int pageAt(int x, int y) const noexcept;
    // The label's text and rectangle of the i-th cell drawn.
    struct Label {
        std::string text;
        RECT rect{};
    };
    const std::vector<Label>& labels() const noexcept { return labels_; }
    const std::vector<RECT>& invalidated() const noexcept { return invalid_; }

private:
    struct Cell {
        bool previousSunken = false;
        bool sunken = false;
    };
    class View;
    void layout();
    void applyTop(int top);
    // The three-pixel drag line across the frame's area at frame y; 0 takes it away.
    void showDragLine(int y);
    void drawCell(plat::gdi::Dc& dc, std::size_t index, int page, const RECT& slot, bool current);
    void present(const plat::gdi::Dc& dc);
    void clampScroll(const ThumbGeometry& g);
    void drawScrollBar(plat::gdi::Dc& dc, const RECT& bar, bool vertical, int position, const Range& range);
    // A press on a scroll bar scrolls as its part says; false when the point is on neither.
    bool scrollBarPressed(int x, int y);

    ThumbBarHost host_;
    ViewSettings& settings_;
    std::vector<Cell> cells_;
    std::vector<Label> labels_;
    std::vector<RECT> drawn_;   // slots of the cells drawn by the last paint
    std::vector<RECT> invalid_;
    Range hRange_, vRange_;
    int width_ = 0;
    int height_ = 0;
    int firstVisible_ = 0;
    int rowPosition_ = 1;
    int clickedPage_ = 0;
    int pageCount_ = 0;
    int visibleCount_ = 0;
    bool mouseDown_ = false;
    bool splitterDrag_ = false;
    int pressedPage_ = 0;
    int currentPage_ = 0;
    int previousCurrentPage_ = 0;
    ThumbDragLine drag_;
    int lineY_ = 0;   // y of the drag line shown on the frame, 0 when none
    plat::ImageListHandle linePicture_;
    std::unique_ptr<View> view_;
};

} // namespace viewer
