// client/dialogs/formlayout.cpp — the layout of the profile form: options
// group, bottom row, the header grid and the scrolling body grid.
//
// Metrics: a field is a 13-pixel label, 2 pixels, and a control of 23 pixels
// per text row; 4 pixels separate it from the next field of its column, and
// row lines lie 38 pixels apart.

#include "client/dialogs/profileform.h"

#include "platform/viewservices.h"

#include <algorithm>

namespace cldlg {

namespace {

using plat::ControlRect;

constexpr int kLabelHeight = 13;
constexpr int kControlTop = 15;
constexpr int kRowHeight = 23;
constexpr int kRowPitch = 38;
constexpr int kColumnGap = 20;
constexpr int kMaxColumns = 20;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kStatusBarHeight = 20;
constexpr int kScrollBarWidth = 18;
constexpr int kOptionHeight = 12;
constexpr int kOptionPitch = 16;
constexpr int kOptionMinimumWidth = 100;
constexpr int kDropDownRoom = 200;

// Scroll requests, as the scroll bar reports them.
enum ScrollRequest { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kTop, kBottom };

int columnWidth(int innerWidth, int columns)
{
    // Unsigned arithmetic, as the column count and widths are taken.
    const unsigned w = static_cast<unsigned>(innerWidth - kColumnGap * columns + 12);
    return static_cast<int>(w / static_cast<unsigned>(columns));
}

int fieldHeight(const FormField& f)
{
    return kControlTop + kRowHeight * std::max<LONG>(1, f.rows());
}

// The rectangle of a field's control for its top-left corner and width.
ControlRect controlRect(const FormField& f, int left, int top, int right)
{
    ControlRect k{left, top + kControlTop, right, top + kControlTop + kRowHeight * std::max<LONG>(1, f.rows())};
    if (f.kind() == kFieldLabel)
        k.bottom += 4;
    return k;
}

ControlRect sizeOf(const plat::Control* c, int width, int height)
{
    if (const ControlRect* r = c ? c->placement() : nullptr)
        return *r;
    return {0, 0, width, height};
}

} // namespace

ControlRect ProfileForm::clientRect() const
{
    const plat::Rect r = rect();
    return {0, 0, r.width, r.height};
}

void ProfileForm::layoutAll()
{
    if (inLayout_)
        return;
    inLayout_ = true;
    const ControlRect c = clientRect();
    layoutOptions(c);
    layoutBottomRow(c);
    layoutHeaderGrid(c);
    layoutBodyGrid(c, true);
    laidOut_ = true;
    inLayout_ = false;
}

void ProfileForm::onSize(int width, int height)
{
    // The form cannot be made smaller than its minimum tracking size.
    const int minimumHeight = minHeight_ > 0 ? minHeight_ : kFormMinimumTrackWidth;
    if (exists() && laidOut_ && (width < kFormMinimumTrackWidth || height < minimumHeight)) {
        plat::Rect r = rect();
        r.width = std::max(width, kFormMinimumTrackWidth);
        r.height = std::max(height, minimumHeight);
        move(r);
        return;
    }
    layoutAll();
}

void ProfileForm::layoutOptions(const ControlRect& r)
{
    plat::Control* group = control(kFormOptionsGroup);
    if (!group)
        return;
    int widest = 0;
    int top = r.top + 22;
    int bottom = top;
    std::vector<plat::Control*> boxes;
    for (const DocumentOption& o : kDocumentOptions)
        if (plat::Control* box = control(o.checkBoxId)) {
            plat::SIZE extent{};
            const std::string caption = box->text().substr(0, 99);
            if (!plat::textExtent(box->handle(), caption, &extent))
                extent.cx = static_cast<LONG>(caption.size()) * 6;
            widest = std::max({widest, static_cast<int>(extent.cx), kOptionMinimumWidth});
            boxes.push_back(box);
        }
    // Every option is as wide as the widest caption (the check mark included).
    const int width = widest + 4 + 20;
    for (plat::Control* box : boxes) {
        box->setPlacement({r.left + 8, top, r.left + 8 + width, top + kOptionHeight + 4});
        bottom = top + kOptionHeight + 4;
        top += kOptionPitch + 4;
    }
    group->setPlacement({r.left + 4, r.top + 4, r.left + 8 + width + 6, bottom + 12});
}

void ProfileForm::layoutBottomRow(const ControlRect& r)
{
    int bottom = r.bottom;
    if (plat::Control* status = control(kFormStatusBar)) {
        const ControlRect s = sizeOf(status, r.width(), kStatusBarHeight);
        status->setPlacement({r.left, r.bottom - s.height(), r.right, r.bottom});
        bottom = r.bottom - s.height();
    }
    plat::Control* cancel = control(kFormCancel);
    plat::Control* ok = control(kFormOk);
    const ControlRect c = sizeOf(cancel, kButtonWidth, kButtonHeight);
    const ControlRect cancelRect{r.right - 4 - c.width(), bottom - 4 - c.height(), r.right - 4, bottom - 4};
    if (cancel)
        cancel->setPlacement(cancelRect);
    if (ok) {
        const ControlRect o = sizeOf(ok, kButtonWidth, kButtonHeight);
        ok->setPlacement({cancelRect.left - 4 - o.width(), cancelRect.bottom - o.height(), cancelRect.left - 4,
                          cancelRect.bottom});
    }
}

void ProfileForm::layoutHeaderGrid(const ControlRect& r)
{
    const FormDef& d = def();
    const int n = std::min<LONG>(d.lHeaderColumns, kMaxColumns);
    if (n <= 0)
        return;
    ControlRect grid{r.left + 4, r.top + 4, r.right - 4, r.top + 4};
    if (const plat::Control* options = control(kFormOptionsGroup); options && options->placement()) {
        grid.left = options->placement()->right + 4;
        grid.top = options->placement()->top;
    }
    plat::Control* box = control(kFormHeaderGroup);
    ControlRect inner = grid;
    if (box) {
        inner.left += 4;
        inner.right -= 4;
        inner.top += 18;
    }
    const int w = columnWidth(inner.right - inner.left, n);
    int freeTop[kMaxColumns];
    std::fill(std::begin(freeTop), std::end(freeTop), inner.top);
    int row = 0, col = 0;
    auto advance = [&] {
        if (++col >= n) {
            col = 0;
            ++row;
        }
    };
    for (auto& f : header_) {
        // Row lines are measured from the client top in this grid.
        for (int guard = 0; freeTop[col] >= kRowPitch * row && guard < 100000; ++guard)
            advance();
        const int top = freeTop[col];
        const int left = inner.left + 4 + col * (w + kColumnGap);
        f->place({left, top, left + w, top + kLabelHeight}, controlRect(*f, left, top, left + w));
        f->show(true, true);
        freeTop[col] = top + fieldHeight(*f) + 4;
        advance();
    }
    const int lowest = *std::max_element(std::begin(freeTop), std::end(freeTop));
    if (box) {
        box->setPlacement({grid.left, grid.top, grid.right, lowest + 10});
        bodyTop_ = lowest + 14;
    } else {
        bodyTop_ = lowest + 4;
    }
    minHeight_ = bodyTop_;
}

void ProfileForm::layoutBodyGrid(const ControlRect& c, bool update)
{
    const FormDef& d = def();
    const int n = std::min<LONG>(d.lBodyColumns, kMaxColumns - 1);
    if (n <= 0) {
        if (plat::Control* bar = control(kFormScrollBar))
            bar->setVisible(false);   // no body fields: nothing to scroll
        return;
    }
    const plat::Control* cancel = control(kFormCancel);
    ControlRect area{4, bodyTop_ > 0 ? bodyTop_ : c.top + 4, c.right - 4,
                     (cancel && cancel->placement() ? cancel->placement()->top : c.bottom) - 4};
    if (const plat::Control* options = control(kFormOptionsGroup); options && options->placement()) {
        if (options->placement()->bottom > area.top) {
            area.top = options->placement()->bottom + 4;
            area.left = options->placement()->left;
        }
    }
    plat::Control* box = control(kFormBodyGroup);
    ControlRect inner = area;
    int rowsTop = area.top + 10;
    if (box) {
        inner.left += 4;
        inner.right -= 4;
        rowsTop = area.top + 20;
    }
    plat::Control* bar = control(kFormScrollBar);
    const ControlRect barRect{inner.right - 22, area.top + 8, inner.right - 4, area.bottom - 4};
    if (bar && rows_ >= 0)
        bar->setPlacement(barRect);
    int gridRight = inner.right;
    const bool barShown = firstVisibleRow_ > 1 || lowestBottom_ > area.bottom;
    if (bar) {
        bar->setVisible(barShown);
        if (barShown)
            gridRight = barRect.left;
    }
    const int w = columnWidth(gridRight - inner.left, n);
    int freeTop[kMaxColumns];
    std::fill(std::begin(freeTop), std::end(freeTop), rowsTop);
    firstClippedRow_ = 0;
    int row = 1, col = 1, lastRow = 1;
    int lowest = -1;
    bool anyVisible = false;
    for (auto& f : body_) {
        lastRow = row;
        int line = rowsTop + kRowPitch * row;
        for (int guard = 0; freeTop[col - 1] >= line && guard < 100000; ++guard) {
            if (++col > n) {
                col = 1;
                ++row;
                line += kRowPitch;
            }
        }
        lastRow = row;
        const int top = freeTop[col - 1];
        const int left = inner.left + 4 + (col - 1) * (w + kColumnGap);
        const int bottom = top + fieldHeight(*f);
        if (bottom >= area.bottom && firstClippedRow_ == 0)
            firstClippedRow_ = row;
        lowest = std::max(lowest, bottom + 4);
        // Rows scrolled out of view take no room; a field that would cross
        // the area's bottom is hidden, not cut.
        const bool visible = row >= firstVisibleRow_ && top > area.top && bottom < area.bottom;
        if (visible)
            freeTop[col - 1] = bottom + 4;
        anyVisible = anyVisible || visible;
        const ControlRect label{left, top, left + w, top + kLabelHeight};
        if (rows_ >= 0)
            f->place(label, controlRect(*f, left, top, left + w));
        f->show(visible, visible && rows_ >= 0);
        if (++col > n) {
            col = 1;
            ++row;
        }
    }
    lowestBottom_ = lowest;
    if (rows_ < 0) {
        rows_ = lastRow;
        layoutBodyGrid(c, true);
        return;
    }
    if (box) {
        box->setVisible(anyVisible);
        if (anyVisible)
            box->setPlacement({c.left + 4, area.top, c.right - 4, area.bottom});
    }
    if (firstClippedRow_ == 0)
        firstClippedRow_ = lastRow;
    if (bar) {
        if (!anyVisible)
            bar->setVisible(false);
        else if (update)
            setScrollRange(firstVisibleRow_, firstClippedRow_, rows_);
    }
}

void ProfileForm::setScrollRange(int a, int b, int c)
{
    plat::Control* bar = control(kFormScrollBar);
    if (!bar)
        return;
    const int position = bar->value();
    bar->setRange(0, std::max(0, a + c - b));
    bar->setValue(position);
    pageSize_ = (b - a <= 0) ? 1 : c / (b - a) + 1;
}

void ProfileForm::scroll(int request, int thumb)
{
    plat::Control* bar = control(kFormScrollBar);
    if (!bar)
        return;
    int position = bar->value();
    switch (request) {
    case kLineUp: position -= 1; break;
    case kLineDown: position += 1; break;
    case kPageUp: position += 1 - pageSize_; break;
    case kPageDown: position += pageSize_ - 1; break;
    case kThumbPosition:
    case kThumbTrack: position = thumb; break;
    case kTop: position = 0; break;
    case kBottom: position = bar->rangeHigh(); break;
    default: return;
    }
    position = std::clamp(position, bar->rangeLow(), bar->rangeHigh());
    bar->setValue(position);
    firstVisibleRow_ = position + 1;
    layoutBodyGrid(clientRect(), false);
}

} // namespace cldlg
