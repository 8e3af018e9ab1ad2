// viewer/frames/thumbbar.cpp — the thumbnail bar: geometry, painting of the
// cells in view, the row drag, scrolling and the page click.

#include "viewer/frames/thumbbar.h"

#include "viewer/frames/bardraw.h"

#include "platform/gdiimage.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstdio>

namespace viewer {

namespace {

using plat::gdi::DcBrush;
using plat::gdi::DcPen;

// Space each digit of a label takes, and the label's margins, in pixels.
constexpr int kLabelDigit = 8;
// Added once to a label's width, so it covers both sides together.
constexpr int kLabelMargin = 6;
constexpr int kLabelHeight = 16;

// The pen has the fill colour too, so the rectangle shows no outline of its own. Empty or inverted
// bounds draw nothing, which lets callers pass computed edges unchecked.
void fillLightGray(plat::gdi::Dc& dc, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    dc.selectBrush(DcBrush{plat::gdi::BS_SOLID, kLightGray});
    dc.selectPen(DcPen{plat::gdi::PS_SOLID, 1, kLightGray});
    dc.rectangle(left, top, right, bottom);
}

void hLine(plat::gdi::Dc& dc, int left, int right, int y, plat::gdi::COLORREF c)
{
    dc.selectPen(DcPen{plat::gdi::PS_SOLID, 1, c});
    dc.moveTo(left, y);
    dc.lineTo(right, y);
}

void vLine(plat::gdi::Dc& dc, int x, int top, int bottom, plat::gdi::COLORREF c)
{
    dc.selectPen(DcPen{plat::gdi::PS_SOLID, 1, c});
    dc.moveTo(x, top);
    dc.lineTo(x, bottom);
}

// The right and bottom edges are outside, so two cells that share an edge never both claim the
// same point.
bool contains(const RECT& r, int x, int y) noexcept
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// ---- geometry ----

ThumbSize thumbnailSize(bool large) noexcept
{
    return large ? ThumbSize{111, 144} : ThumbSize{55, 72};
}

// Five pixels are kept off the right side in either case, but off the bottom only without a
// horizontal scroll bar, which takes that strip for itself. A client 600 wide gives an innerRight
// of 595.
ThumbGeometry::ThumbGeometry(ThumbSize s, int clientWidth, int clientHeight, bool horizontalBar) noexcept
    : size(s), innerRight(clientWidth - 5), innerBottom(horizontalBar ? clientHeight : clientHeight - 5)
{
}

int ThumbGeometry::perRow() const noexcept
{
    // A cell is narrower than the nominal thumbnail by the left inset; slot() uses the same width,
    // so the count here and the positions there must change together.
    const int cell = size.w - innerLeft;
    if (cell <= 0)
        return 0;
    // Room for the vertical scroll bar is set aside whether or not it shows, so its appearing
    // never changes the cells per row. A window too narrow for one cell gives 0, not a negative
    // count.
    return std::max((innerRight - innerLeft - kScrollBar) / cell, 0);
}

// Cells are numbered from 0 along each row, then downwards: with 4 a row, k = 6 is column 2 of row
// 1. When no cell fits a row, all of them count as one row, which avoids dividing by zero.
RECT ThumbGeometry::slot(int k) const noexcept
{
    const int n = perRow();
    const int col = n > 0 ? k % n : k;
    const int row = n > 0 ? k / n : 0;
    const int cellW = size.w - innerLeft;
    // The step equals the height of a slot, so consecutive rows touch without a gap.
    const int step = size.h - 2 * innerTop;
    RECT r;
    r.left = innerLeft + col * cellW;
    r.top = innerTop + row * step;
    r.right = r.left + cellW;
    r.bottom = (size.h - innerTop) + row * step;
    return r;
}

// A slot must fit whole; one cut off by an edge counts as outside and is not painted.
bool ThumbGeometry::inside(const RECT& r) const noexcept
{
    return r.left >= innerLeft && r.top >= innerTop && r.right <= innerRight && r.bottom <= innerBottom;
}

// Neighbouring rows share 12 pixels, so only the first one costs the full height: one row of 144
// takes 144, two take 2 * 132 + 12 = 276.
int thumbButtonHeight(int rows, int h) noexcept
{
    return rows * (h - 12) + 12;
}

int thumbBarHeight(int rows, int h) noexcept
{
    return thumbButtonHeight(rows, h) + 6;
}

// Rounds up, so a last row that is only partly filled still counts: 10 pages at 4 a row make 13 /
// 4 = 3 rows. A perRow of 0 is treated as 1.
int thumbRowPages(int pageCount, int perRow) noexcept
{
    const int n = std::max(perRow, 1);
    return pageCount <= 0 ? 0 : (pageCount + n - 1) / n;
}

int thumbRowsThatFit(int H, int h) noexcept
{
    const int cellH = h - ThumbGeometry::kInset;
    if (cellH <= 0)
        return 0;
    // H / cellH is a whole-number division, so the 12 pixels are granted only for each complete
    // cell height in H; one such share is taken off again.
    return std::max((H + (H / cellH) * 12 - 12) / cellH, 0);
}

// Turns a pointer height in the frame into a row count and the place where the drag line snaps. A
// cell height of 12 or less leaves the default result, since the step h - 12 would not be
// positive.
ThumbDragLine snapThumbDragLine(int y, int top, int bottom, int h) noexcept
{
    ThumbDragLine line;
    if (h <= 12)
        return line;
    // Counts the multiples of h between the two heights, not their distance. With h = 144 and
    // bottom = 300, a y of 280 gives 2 - 1 = 1 row although it lies only 20 pixels up.
    const int c = bottom / h - y / h;
    line.rows = std::max(c, 0);
    // Uses the unclamped count, so a pointer below the area can put the line past the bottom; the
    // test for hiding then catches it. With bottom = 720, h = 144 and 2 rows the line is at 720 -
    // 12 - 264 = 444.
    line.y = std::max(bottom - 12 - c * (h - 12), top);
    const int half = (h - ThumbGeometry::kInset) / 2;
    // Less than half a cell of height left means the bar is to close, and the line then rests just
    // above the bottom edge.
    if (bottom - line.y < half) {
        line.y = bottom - 6;
        line.hides = true;
    }
    return line;
}

// ---- the window: one picture and one label a cell in view ----

namespace {

// One picture of an image list of its own size, made anew when the size changes.
void showPicture(plat::Control& c, plat::ImageListHandle& list, const plat::Image& image)
{
    int w = 0, h = 0;
    if (list)
        plat::imageListSize(list, &w, &h);
    if (!list || w != image.width || h != image.height) {
        // The control lets go of the old list before it is destroyed, so it is never left holding
        // a dead handle.
        c.setImageList({});
        if (list)
            plat::destroyImageList(list);
        list = plat::createImageList(image.width, image.height, 1);
    }
    // The list has a single slot: the first picture is added, later ones of the same size replace
    // it in place.
    if (plat::imageListCount(list) == 0)
        plat::imageListAdd(list, image);
    else
        plat::imageListReplace(list, 0, image);
    c.setImageList(list);
    // The index stays 0 from one picture to the next; passing through -1 makes it a real change
    // each time.
    c.setImage(-1);
    c.setImage(0);
}

} // namespace

// The bar's window: its whole face as one picture (the frame, the grey fill),
// then one picture and one label a cell in view. The mouse over any of them
// goes to the bar in its client pixels.
class CThumbBar::View : public plat::Window {
public:
    // This id must stay apart from those of the cells and labels, because onEvent uses it to
    // recognise events that are already in client pixels.
    static constexpr int kFace = 999;

    explicit View(CThumbBar& bar)
        : plat::Window(plat::DialogTemplate(
              0, "", {plat::ControlTemplate(kFace, plat::ControlKind::kStatic, "", plat::style::kMouseInput)})),
          bar_(bar)
    {
        setPlacesControls(true);
    }
    ~View() override
    {
        // The window goes first, so no control is still showing a list when the lists are
        // destroyed below.
        if (exists())
            destroy();
        for (plat::ImageListHandle& l : pictures_)
            if (l)
                plat::destroyImageList(l);
        if (face_)
            plat::destroyImageList(face_);
    }

    // Copies the pixels out of the finished surface, so it has to run after all drawing. The
    // labels run parallel to the slots: entry i of both belongs to the same cell.
    void showCells(const plat::gdi::Dc& surface, int width, int height, const std::vector<RECT>& slots,
                   const std::vector<Label>& labels)
    {
        if (plat::Control* face = control(kFace); face && width > 0 && height > 0) {
            face->setPlacement({0, 0, width, height});
            showPicture(*face, face_, plat::gdi::imageOfSurface(surface, {0, 0, width, height}));
        }
        // Cells past the limit get no control of their own, but are still seen, as the face shows
        // the whole surface.
        const int count = std::min(static_cast<int>(slots.size()), kMaxThumbCellsShown);
        // The vector only grows, so a cell position keeps its image list for later paints.
        if (pictures_.size() < static_cast<std::size_t>(count))
            pictures_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const RECT& r = slots[static_cast<std::size_t>(i)];
            plat::Control* cell = control(kThumbCellControl + i);
            // Controls are made the first time a position is needed and reused from then on.
            if (!cell)
                cell = addControl(plat::ControlTemplate(kThumbCellControl + i, plat::ControlKind::kStatic, "",
                                                        plat::style::kMouseInput));
            plat::Control* label = control(kThumbLabelControl + i);
            if (!label)
                label = addControl(plat::ControlTemplate(kThumbLabelControl + i, plat::ControlKind::kStatic));
            if (!cell || !label)
                continue;   // that position stays empty
            cell->setPlacement({r.left, r.top, r.right, r.bottom});
            showPicture(*cell, pictures_[static_cast<std::size_t>(i)], plat::gdi::imageOfSurface(surface, r));
            cell->setVisible(true);
            const Label& l = labels[static_cast<std::size_t>(i)];
            label->setPlacement({l.rect.left, l.rect.top, l.rect.right, l.rect.bottom});
            label->setText(l.text);
            label->setTextColour(kThumbLabelColour);
            label->setVisible(true);
        }
        // Hides the positions an earlier, fuller paint used. After 12 cells and then 5, positions
        // 5 to 11 are hidden.
        for (int i = count; i < shown_; ++i) {
            if (plat::Control* c = control(kThumbCellControl + i))
                c->setVisible(false);
            if (plat::Control* c = control(kThumbLabelControl + i))
                c->setVisible(false);
        }
        // This is the highest count so far, not the last one, so it never drops and no old
        // position is missed.
        shown_ = std::max(shown_, count);
    }

    void onEvent(const plat::ControlEvent& e) override
    {
        int x = e.x, y = e.y;
        // Events of a cell come in that control's own pixels; adding its placement gives the
        // client pixels the bar works in. Without a placement the point cannot be converted and
        // the event is dropped.
        if (e.controlId != kFace) {
            const plat::Control* c = control(e.controlId);
            const plat::ControlRect* at = c ? c->placement() : nullptr;
            if (!at)
                return;
            x += at->left;
            y += at->top;
        }
        switch (e.kind) {
        case plat::ControlEvent::kMouseDown: bar_.LButtonDown(x, y); break;
        case plat::ControlEvent::kMouseMove: bar_.MouseMove(x, y); break;
        case plat::ControlEvent::kMouseUp: bar_.LButtonUp(x, y); break;
        case plat::ControlEvent::kRightMouseUp: {
            int sx = 0, sy = 0;
            // If the cursor cannot be read, the screen point is worked out from the window's
            // origin and the client point.
            if (!plat::cursorPosition(&sx, &sy)) {
                sx = rectOnScreen().x + x;
                sy = rectOnScreen().y + y;
            }
            bar_.ShowPageMenu(x, y, sx, sy);
            break;
        }
        default: plat::Window::onEvent(e); break;
        }
    }

private:
    CThumbBar& bar_;
    std::vector<plat::ImageListHandle> pictures_;
    plat::ImageListHandle face_;
    int shown_ = 0;
};

// ---- the bar ----

CThumbBar::CThumbBar(ThumbBarHost host, ViewSettings& settings)
    : host_(std::move(host)), settings_(settings), view_(std::make_unique<View>(*this))
{
    // A new bar starts with one row of large thumbnails, whatever the settings passed in held.
    settings_.thumbnailRows = 1;
    settings_.largeThumbnails = 1;
}

CThumbBar::~CThumbBar()
{
    ClearCells();
    if (linePicture_) {
        // The line control lives in the frame's window and can outlast the bar, while its picture
        // belongs to the bar. The control must therefore drop the list before it is destroyed.
        plat::Window* frame = host_.frameWindow ? host_.frameWindow() : nullptr;
        if (plat::Control* line = frame ? frame->control(kThumbDragLineControl) : nullptr)
            line->setImageList({});
        plat::destroyImageList(linePicture_);
    }
}

bool CThumbBar::Create(plat::WindowHandle owner, bool visible, int id)
{
    if (!COldToolBar::Create(id))
        return false;
    // The sizes are worked out before the window is made, so it is shown only once they are in
    // place.
    layout();
    if (!view_->create(owner))
        return false;
    view_->show(visible);
    return true;
}

plat::Window& CThumbBar::window() noexcept
{
    return *view_;
}

// Relies on hRange_.shown, which DoPaint decides; between paints this describes the layout painted
// last.
ThumbGeometry CThumbBar::geometry() const noexcept
{
    return ThumbGeometry(size(), width_, height_, hRange_.shown);
}

// Derives button size and bar height from the row setting, so call it after each change of rows or
// thumbnail size. One row of large thumbnails gives a button of 111 by 144 and a bar height of
// 150.
void CThumbBar::layout()
{
    const ThumbSize s = size();
    SetSizes({s.w, thumbButtonHeight(settings_.thumbnailRows, s.h)}, {1, 1});
    SetHeight(thumbBarHeight(settings_.thumbnailRows, s.h));
    CurrentPageChanged();
}

void CThumbBar::setClientSize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    view_->move({0, 0, width_, height_});
    invalid_.push_back({0, 0, width_, height_});
}

// Zero rows is valid and closes the bar, because the top then falls on the area's bottom. Negative
// counts, or a host that gives no frame area, are refused with the setting untouched.
bool CThumbBar::SetRows(int rows)
{
    if (rows < 0 || !host_.frameArea)
        return false;
    settings_.thumbnailRows = rows;
    const RECT area = host_.frameArea();
    // With the area's bottom at 720, two rows of large thumbnails ask for a top of 720 - 288 =
    // 432.
    applyTop(std::max(area.bottom - rows * size().h, 0));
    return true;
}

// A hidden bar reports 0 rows, though the setting can still hold another count.
int CThumbBar::GetRows() const noexcept
{
    return view_->isVisible() ? settings_.thumbnailRows : 0;
}

int CThumbBar::MaxRows() const noexcept
{
    if (!host_.frameArea)
        return 0;
    const RECT area = host_.frameArea();
    int H = area.bottom - area.top;
    if (hRange_.shown)
        H -= 10;
    return thumbRowsThatFit(H, size().h);
}

// The top only decides between hiding and showing; the height itself comes from the row setting
// through layout(). Callers must therefore store the rows first. The host is told in both cases,
// so it can give the space back or take it.
void CThumbBar::applyTop(int top)
{
    const RECT area = host_.frameArea ? host_.frameArea() : RECT{0, 0, width_, height_};
    const bool hide = area.bottom - top < (size().h - ThumbGeometry::kInset) / 2 || settings_.thumbnailRows == 0;
    if (hide) {
        view_->show(false);
    } else {
        layout();
        view_->show(true);
    }
    if (host_.relayout)
        host_.relayout(!hide);
}

void CThumbBar::RefreshPages()
{
    pageCount_ = host_.pageCount ? std::clamp(host_.pageCount(), 0, 0xFFFF) : 0;
    // One cell state is kept for each page from the first visible one onwards. The vector is never
    // shortened here, so existing states survive a falling page count.
    const auto needed = static_cast<std::size_t>(std::max(pageCount_ - firstVisible_, 0));
    if (cells_.size() < needed)
        cells_.resize(needed);
    layout();
}

void CThumbBar::ClearCells()
{
    cells_.clear();
    labels_.clear();
    drawn_.clear();
    pageCount_ = 0;
    visibleCount_ = 0;
}

// The cells painted last are consecutive pages, so the position follows by subtraction: with
// firstVisible_ at 10, page 12 is drawn_[1]. A page out of view gives an empty rectangle.
RECT CThumbBar::cellRect(int page) const noexcept
{
    const int i = page - 1 - firstVisible_;
    if (i < 0 || i >= static_cast<int>(drawn_.size()))
        return {};
    return drawn_[static_cast<std::size_t>(i)];
}

void CThumbBar::CurrentPageChanged()
{
    // Once some page is known, only the cells it left and entered need repainting; before that,
    // the whole bar does.
    if (pageCount_ > 0 && (clickedPage_ || currentPage_)) {
        const int now = host_.currentPage ? host_.currentPage() : 0;
        const int before = currentPage_;
        currentPage_ = now;
        if (now == before)
            return;
        for (int page : {before, now}) {
            RECT r = cellRect(page);
            // A page out of view has an empty rectangle and is skipped. The margin of 4 takes in
            // the surroundings of the cell's frame.
            if (r.right > r.left)
                invalid_.push_back({r.left - 4, r.top - 4, r.right + 4, r.bottom + 4});
        }
        return;
    }
    invalid_.push_back({0, 0, width_, height_});
}

// Keeps the last row's worth of pages as the furthest start: 10 pages at 4 a row allow
// firstVisible_ from 0 to 6 and rowPosition_ from 1 to 3. With no pages they settle at 0 and 1.
void CThumbBar::clampScroll(const ThumbGeometry& g)
{
    const int perRow = g.perRow();
    firstVisible_ = std::clamp(firstVisible_, 0, std::max(pageCount_ - perRow, 0));
    rowPosition_ = std::clamp(rowPosition_, 1, std::max(thumbRowPages(pageCount_, perRow), 1));
}

// The index is the position in view, not the page, so the stored state tells how that spot was
// last drawn even after scrolling put another page there.
void CThumbBar::drawCell(plat::gdi::Dc& dc, std::size_t index, int page, const RECT& slot, bool current)
{
    if (index >= cells_.size())
        cells_.resize(index + 1);
    Cell& cell = cells_[index];
    const bool selected = host_.pageSelected && host_.pageSelected(page);
    const bool sunken = current || selected || (mouseDown_ && pressedPage_ == page);
    // When the look changes, the old outline is painted over in grey first. The null brush leaves
    // the inside alone.
    if (sunken != cell.previousSunken) {
        dc.selectBrush(DcBrush{plat::gdi::BS_NULL, 0});
        dc.selectPen(DcPen{plat::gdi::PS_SOLID, 1, kLightGray});
        dc.rectangle(slot.left, slot.top, slot.right, slot.bottom);
    }
    cell.previousSunken = cell.sunken;
    cell.sunken = sunken;
    RECT frame = slot;
    drawFrame3D(&dc, &frame, !sunken, current && sunken, sunken);
    // The picture stays 4 pixels inside the slot, clear of the frame. Annotations come after the
    // page, so they lie on top of it.
    const RECT picture{slot.left + 4, slot.top + 4, slot.right - 4, slot.bottom - 4};
    if (host_.drawPage && !settings_.plainThumbnails)
        host_.drawPage(page, dc, picture);
    if (settings_.thumbnailAnnotations && view_->isVisible() && host_.drawAnnotations)
        host_.drawAnnotations(page, dc, picture);
    cell.previousSunken = sunken;
}

// The order matters: the page count decides whether the horizontal bar shows, that fixes the
// geometry, and the scroll position is clamped to it before any cell is placed. The surface is
// handed to the window last.
void CThumbBar::DoPaint(plat::gdi::Dc& dc, int width)
{
    COldToolBar::DoPaint(dc, width);
    const ThumbSize s = size();
    pageCount_ = host_.pageCount ? std::clamp(host_.pageCount(), 0, 0xFFFF) : pageCount_;
    // The horizontal bar shows when a row cannot hold every page.
    const int perRowFull = ThumbGeometry(s, width_, height_, false).perRow();
    hRange_.shown = perRowFull < pageCount_;
    const ThumbGeometry g(s, width_, height_, hRange_.shown);
    const int perRow = g.perRow();
    clampScroll(g);

    // The frame: a raised edge along the top, grey on the left, white on the right.
    const int top = 0, left = 0, right = width_, bottom = height_;
    hLine(dc, left, right, top + 1, kWhite);
    hLine(dc, left, right, top + 2, kWhite);
    hLine(dc, left, right, top + 3, kLightGray);
    hLine(dc, left, right, top + 4, kDarkGray);
    hLine(dc, left, right, top + 5, kDarkGray);
    for (int x : {left + 3, left + 4, left + 5})
        vLine(dc, x, top, bottom, kDarkGray);
    // With the horizontal scroll bar showing, these lines would run through its strip.
    if (!hRange_.shown) {
        hLine(dc, left, right, bottom - 3, kWhite);
        hLine(dc, left, right, bottom - 4, kWhite);
    }
    vLine(dc, right - 3, top, bottom, kWhite);
    vLine(dc, right - 4, top, bottom, kWhite);
    // The horizontal range counts pages from 0, the vertical one rows from 1. For 10 pages at 4 a
    // row they are 0 to 6 and 1 to 3.
    hRange_.min = 0;
    hRange_.max = std::max(pageCount_ - perRow, 0);
    vRange_.min = 1;
    vRange_.max = std::max(thumbRowPages(pageCount_, perRow), 1);
    // Reads the rows back from the actual height, so resizing the bar changes the setting. Each
    // row gets back its shared 12 pixels: two large rows make a bar of 282, and (24 + 282) / 144
    // is 2 again.
    if (s.h > 0)
        settings_.thumbnailRows = std::max((settings_.thumbnailRows * 12 + height_) / s.h, 0);

    // The cells in view only: rows that fit, perRow cells a row.
    labels_.clear();
    drawn_.clear();
    visibleCount_ = 0;
    if (!host_.pageCount) {
        vRange_.shown = false;
        present(dc);
        return;
    }
    currentPage_ = host_.currentPage ? host_.currentPage() : 0;
    if (firstVisible_ < 0 || firstVisible_ > pageCount_)
        firstVisible_ = 0, rowPosition_ = 0;
    const int fillRight = g.innerRight;
    int index = firstVisible_;
    int k = 0;
    int lastBottom = g.innerTop;
    for (int row = 0; row < settings_.thumbnailRows && perRow > 0; ++row) {
        int rowRight = -1;
        for (int col = 0; col < perRow && index < pageCount_; ++col, ++index, ++k) {
            const RECT slot = g.slot(k);
            // perRow already fits the width, so a slot can fail only at the bottom, and all rows
            // below fail as well. The painted pages therefore stay consecutive, which cellRect and
            // pageAt depend on.
            if (!g.inside(slot))
                continue;
            const int page = index + 1;
            const std::size_t at = drawn_.size();
            drawCell(dc, at, page, slot, page == currentPage_);
            drawn_.push_back(slot);
            ++visibleCount_;
            rowRight = slot.right;
            lastBottom = slot.bottom;
            Label l;
            l.text = std::to_string(page);
            // Page 120 has three digits and gets 3 * 8 + 6 = 30 pixels; the label grows leftwards
            // from the cell's upper right corner.
            const int textW = static_cast<int>(l.text.size()) * kLabelDigit + kLabelMargin;
            l.rect = {slot.right - 4 - textW, slot.top + 6, slot.right - 4, slot.top + 6 + kLabelHeight};
            labels_.push_back(std::move(l));
        }
        // Greys the rest of the row, which clears cells left from an earlier paint when the last
        // row is short. k - 1 is the row's last slot and supplies its top and bottom.
        if (rowRight >= 0)
            fillLightGray(dc, rowRight, g.slot(k - 1).top, fillRight, g.slot(k - 1).bottom);
    }
    vRange_.shown = visibleCount_ < pageCount_;
    // The area below the cells is filled only up to the scroll bars, which are drawn afterwards.
    const int fillR = vRange_.shown ? g.innerRight - 10 : g.innerRight;
    const int fillB = hRange_.shown ? g.innerBottom - 10 : g.innerBottom;
    fillLightGray(dc, g.innerLeft, visibleCount_ ? lastBottom : g.innerTop, fillR, fillB);
    if (hRange_.shown)
        drawScrollBar(dc, horizontalBarRect(), false, firstVisible_, hRange_);
    if (vRange_.shown)
        drawScrollBar(dc, verticalBarRect(), true, rowPosition_, vRange_);
    present(dc);
}

RECT CThumbBar::horizontalBarRect() const noexcept
{
    // A hidden bar has an empty rectangle, so it is neither drawn nor hit by a press.
    if (!hRange_.shown)
        return {};
    const ThumbGeometry g = geometry();
    const int bottom = height_;
    // The right end stops one bar thickness short, leaving the corner free where the vertical bar
    // would meet it.
    return {g.innerLeft, bottom - ThumbGeometry::kScrollBar, g.innerRight - ThumbGeometry::kScrollBar, bottom};
}

RECT CThumbBar::verticalBarRect() const noexcept
{
    if (!vRange_.shown)
        return {};
    const ThumbGeometry g = geometry();
    return {g.innerRight - ThumbGeometry::kScrollBar, g.innerTop, g.innerRight,
            g.innerBottom - ThumbGeometry::kScrollBar};
}

namespace {

// The parts of a scroll bar along its length: the two arrow boxes at the
// ends and the thumb, placed by the position in the range.
struct ScrollParts {
    int start = 0, end = 0;             // the track between the arrows
    int thumbStart = 0, thumbEnd = 0;
};

// Maps a position to pixels. A bar from 0 to 200, 10 thick, at position 3 of 0 to 6 has its track
// from 10 to 190 and its thumb from 10 + 170 * 3 / 6 = 95 to 105. min must not exceed max, as
// std::clamp requires.
ScrollParts scrollParts(int from, int to, int position, int min, int max, int thickness)
{
    ScrollParts p;
    p.start = from + thickness;
    // On a bar too short for both arrows the track shrinks to nothing, and the thumb with it,
    // instead of turning negative.
    p.end = std::max(to - thickness, p.start);
    const int track = p.end - p.start;
    const int thumb = std::min(thickness, track);
    // A range with a single position would otherwise divide by zero.
    const int span = std::max(max - min, 1);
    p.thumbStart = p.start + (track - thumb) * (std::clamp(position, min, max) - min) / span;
    p.thumbEnd = p.thumbStart + thumb;
    return p;
}

} // namespace

void CThumbBar::drawScrollBar(plat::gdi::Dc& dc, const RECT& bar, bool vertical, int position, const Range& range)
{
    if (bar.right <= bar.left || bar.bottom <= bar.top)
        return;
    fillLightGray(dc, bar.left, bar.top, bar.right, bar.bottom);
    const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    // The parts come from the same function that scrollBarPressed uses, so what is seen and what
    // is hit agree.
    const ScrollParts p = vertical ? scrollParts(bar.top, bar.bottom, position, range.min, range.max, thickness)
                                   : scrollParts(bar.left, bar.right, position, range.min, range.max, thickness);
    const auto box = [&](int a, int b) {
        RECT r = vertical ? RECT{bar.left, a, bar.right, b} : RECT{a, bar.top, b, bar.bottom};
        drawFrame3D(&dc, &r, true, false, false);
    };
    box(vertical ? bar.top : bar.left, p.start);
    box(p.end, vertical ? bar.bottom : bar.right);
    box(p.thumbStart, p.thumbEnd);
}

bool CThumbBar::scrollBarPressed(int x, int y)
{
    for (const bool vertical : {false, true}) {
        const RECT bar = vertical ? verticalBarRect() : horizontalBarRect();
        if (!contains(bar, x, y))
            continue;
        const Range& range = vertical ? vRange_ : hRange_;
        const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
        const int at = vertical ? y : x;
        const ScrollParts p = vertical
                                  ? scrollParts(bar.top, bar.bottom, rowPosition_, range.min, range.max, thickness)
                                  : scrollParts(bar.left, bar.right, firstVisible_, range.min, range.max, thickness);
        // The arrows are tested first, so the later tests only divide the track. On a bar from 0
        // to 200 with its thumb at 95 to 105, a press at 50 pages back, one at 195 steps forward,
        // and one on the thumb only asks for a repaint.
        const ScrollCode code = at < p.start        ? kLineUp
                                : at >= p.end        ? kLineDown
                                : at < p.thumbStart  ? kPageUp
                                : at >= p.thumbEnd   ? kPageDown
                                                     : kEndScroll;
        if (vertical)
            VScroll(code);
        else
            HScroll(code);
        // A press on the thumb counts as handled too, so it does not go on to select a page.
        return true;
    }
    return false;
}

void CThumbBar::present(const plat::gdi::Dc& dc)
{
    view_->showCells(dc, width_, height_, drawn_, labels_);
}

// ---- the mouse ----

int CThumbBar::pageAt(int x, int y) const noexcept
{
    for (std::size_t i = 0; i < drawn_.size(); ++i)
        if (contains(drawn_[i], x, y)) {
            // With firstVisible_ at 10, the third painted cell is page 10 + 2 + 1 = 13.
            const int page = firstVisible_ + static_cast<int>(i) + 1;
            // The page count may have dropped since the cells were painted; such a cell no longer
            // stands for a page.
            return page <= pageCount_ ? page : 0;
        }
    return 0;
}

// The strip along the top edge, without its first pixel row, is the handle for resizing the bar.
bool CThumbBar::cursorIsSizeNS(int, int y) const noexcept
{
    return y > 0 && y < ThumbGeometry::kInset;
}

void CThumbBar::LButtonDown(int x, int y)
{
    // The scroll bars come first and leave mouseDown_ unset, so the release that follows is
    // ignored.
    if (scrollBarPressed(x, y))
        return;
    mouseDown_ = true;
    if (cursorIsSizeNS(x, y)) {
        drag_ = {};
        splitterDrag_ = true;
        return;
    }
    previousCurrentPage_ = currentPage_;
    clickedPage_ = pageAt(x, y);
    pressedPage_ = clickedPage_;
    // The page becomes current in the bar at the press already, but it is opened only on release.
    if (clickedPage_) {
        currentPage_ = clickedPage_;
        if (host_.statusText) {
            const std::string prefix = host_.text ? host_.text(kStringPageStatus) : std::string();
            host_.statusText(prefix + std::to_string(clickedPage_));
        }
        invalid_.push_back(cellRect(clickedPage_));
    }
}

void CThumbBar::MouseMove(int, int y)
{
    if (!splitterDrag_)
        return;
    const RECT area = host_.frameArea ? host_.frameArea() : RECT{0, 0, width_, height_};
    // The pointer in the frame's coordinates: the bar sits at the area's bottom.
    const int barTop = area.bottom - height_;
    drag_ = snapThumbDragLine(barTop + y, area.top, area.bottom, size().h);
    showDragLine(drag_.y);
}

// A y of 0 means no line and hides it. The last height is remembered, so moves within the same
// snapped position cost nothing.
void CThumbBar::showDragLine(int y)
{
    plat::Window* frame = host_.frameWindow ? host_.frameWindow() : nullptr;
    if (!frame || y == lineY_)
        return;
    plat::Control* line = frame->control(kThumbDragLineControl);
    // The control is made only when there is a line to show; hiding one that never existed creates
    // nothing.
    if (!line && y != 0)
        line = frame->addControl(plat::ControlTemplate(kThumbDragLineControl, plat::ControlKind::kStatic));
    lineY_ = y;
    if (!line)
        return;
    if (y == 0) {
        line->setVisible(false);
        return;
    }
    const RECT area = host_.frameArea ? host_.frameArea() : RECT{0, 0, width_, height_};
    const int width = std::max(area.right - area.left, 1);
    // The line is 3 pixels high with y in its middle, matching the height of the picture below.
    line->setPlacement({area.left, y - 1, area.left + width, y + 2});
    plat::Image black{width, 3, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * 3, 0xFF000000u)};
    showPicture(*line, linePicture_, black);
    line->setVisible(true);
}

void CThumbBar::LButtonUp(int x, int y)
{
    if (!mouseDown_)
        return;
    if (splitterDrag_) {
        // Takes the release point as the last move, so drag_ is current even if the pointer never
        // moved after the press.
        MouseMove(x, y);
        showDragLine(0);
        // Must be stored before applyTop, which reads the row count for both hiding and layout.
        settings_.thumbnailRows = drag_.rows;
        applyTop(drag_.y);
    } else if (pressedPage_ && pageAt(x, y) == pressedPage_) {
        if (host_.openPage)
            host_.openPage(clickedPage_);
    }
    // Replaces the page number that the press put in the status line; a splitter drag never wrote
    // one.
    if (!splitterDrag_ && host_.statusText)
        host_.statusText(host_.text ? host_.text(57345) : std::string());
    mouseDown_ = false;
    splitterDrag_ = false;
    pressedPage_ = 0;
}

// Only gathers what the menu is to say and shows nothing itself. Away from any page, page is 0 and
// the last item is marked to be greyed.
ThumbPageMenu CThumbBar::RButtonDown(int x, int y)
{
    ThumbPageMenu menu;
    menu.shown = true;
    menu.page = pageAt(x, y);
    if (!menu.page || !host_.pageCount) {
        menu.page = 0;
        menu.lastItemGreyed = true;
        return menu;
    }
    if (host_.pageFileName)
        menu.fileName = host_.pageFileName(menu.page);
    if (host_.engineTitle)
        menu.engineTitle = host_.engineTitle(menu.page);
    if (menu.engineTitle.empty() && host_.text)
        menu.engineTitle = host_.text(kStringNoEnginePage);
    return menu;
}

// Without a page the first two items fall back to fixed words, so the menu keeps the same shape.
plat::Menu thumbPageMenu(const ThumbPageMenu& page)
{
    plat::Menu menu;
    menu.append(kCmdPageFileName, page.page ? page.fileName : std::string("File"), plat::MF_GRAYED);
    menu.append(kCmdPageEngineTitle, page.page ? page.engineTitle : std::string("Engine"), plat::MF_GRAYED);
    menu.appendSeparator();
    menu.append(kCmdRebuildThumbnails, "&Rebuild Thumbnails...");
    return menu;
}

void CThumbBar::ShowPageMenu(int x, int y, int screenX, int screenY)
{
    // While the host reports an active item, no menu comes up.
    if (host_.itemActive && host_.itemActive())
        return;
    const ThumbPageMenu page = RButtonDown(x, y);
    plat::Menu menu = thumbPageMenu(page);
    // The host may alter any item here, so the fixed states are set only afterwards.
    if (host_.updateMenu)
        host_.updateMenu(menu);
    // The page items only ever name; without a page the last item is greyed.
    menu.enable(kCmdPageFileName, false);
    menu.enable(kCmdPageEngineTitle, false);
    if (page.lastItemGreyed)
        menu.enable(kCmdRebuildThumbnails, false);
    // With TPM_RETURNCMD the call returns the chosen command itself, and 0 when the menu is
    // dismissed. The client point finds the page; the screen point only places the menu.
    const plat::UINT chosen = plat::trackPopupMenu(menu, plat::TPM_RIGHTBUTTON | plat::TPM_RETURNCMD, screenX,
                                                   screenY, view_ ? view_->handle() : plat::WindowHandle{});
    if (chosen != 0 && host_.command)
        host_.command(chosen);
}

// ---- scrolling ----

void CThumbBar::HScroll(ScrollCode code, int pos)
{
    const int perRow = geometry().perRow();
    const int cells = static_cast<int>(cells_.size());
    int v = firstVisible_;
    switch (code) {
    case kLineUp: --v; break;
    case kLineDown: ++v; break;
    // Pages by a tenth of the cells held, but at least one: 45 cells move by 4.
    case kPageUp: v -= std::max(cells / 10, 1); break;
    case kPageDown: v += std::max(cells / 10, 1); break;
    case kThumbPosition:
    case kThumbTrack: v = pos; break;
    case kTop: v = 0; break;
    case kBottom: v = cells - perRow; break;
    // The position is already set by then, so ending a scroll only repaints.
    case kEndScroll: invalid_.push_back({0, 0, width_, height_}); return;
    }
    // Puts an unusable range in order first, because std::clamp needs its lower bound not to
    // exceed the upper.
    Range r = hRange_;
    if (r.max < r.min || r.min < 0)
        r = {0, std::max(r.max, 0), r.shown};
    firstVisible_ = std::clamp(v, r.min, r.max);
    const int row = firstVisible_ / std::max(visibleCount_, 1) + 1;
    if (row != rowPosition_)
        rowPosition_ = row;
    invalid_.push_back({0, 0, width_, height_});
}

// Works in rows counted from 1 and pages by the number of rows set for the bar.
void CThumbBar::VScroll(ScrollCode code, int pos)
{
    Range r = vRange_;
    if (r.max < r.min || r.min < 1)
        r = {1, std::max(r.max, 1), r.shown};
    int v = rowPosition_;
    switch (code) {
    case kLineUp: --v; break;
    case kLineDown: ++v; break;
    case kPageUp: v -= settings_.thumbnailRows; break;
    case kPageDown: v += settings_.thumbnailRows; break;
    case kTop: v = 1; break;
    case kBottom: v = r.max; break;
    case kEndScroll: invalid_.push_back({0, 0, width_, height_}); return;
    // The thumb codes end up here and take the position passed in.
    default: v = pos; break;
    }
    v = std::clamp(v, r.min, r.max);
    // An unchanged row leaves firstVisible_ alone, so an offset set by horizontal scrolling
    // survives. Row 3 at 4 a row starts at index 8; with only 10 pages the next paint pulls that
    // back to 6.
    if (v != rowPosition_) {
        rowPosition_ = v;
        firstVisible_ = geometry().perRow() * (rowPosition_ - 1);
    }
    invalid_.push_back({0, 0, width_, height_});
}

} // namespace viewer
