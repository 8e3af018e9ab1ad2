// viewer/view/viewframe.cpp — the view frame and its splitter.
#include "viewer/view/viewframe.h"

#include "viewer/view/viewinput.h"
#include "viewer/view/viewitems.h"
#include "viewer/view/viewpress.h"
#include "viewer/view/viewscroll.h"

#include "platform/control.h"
#include "platform/dataobject.h"
#include "platform/imagelist.h"
#include "platform/inputfilter.h"
#include "platform/viewservices.h"

#include <algorithm>

namespace viewer {
namespace {

// Shows a document in up to four panes and keeps views, controls and scroll bars in step. The
// splitter holds the views, and the frame has a static control for each place that displays a copy
// of the view's picture. Input reaches the controls, is mapped back to a view and handled there,
// and changed pictures are then replaced. A layout change saves the pane states, computes sizes,
// moves the views, places the controls and refreshes the bars. Bars take room from the panes, so
// that last step can start the chain again; updatingBars_ stops the recursion.
int paneId(int row, int column) { return kFirstPaneId + row * 16 + column; }

// The splitter's client size at the end of its last resize (shared by all).
plat::gdi::RECT& lastSplitterRect()
{
    // Starts empty, and OnSize then falls back on the splitter's own earlier size. An unsplit
    // splitter returns from OnSize before writing here.
    static plat::gdi::RECT rect{};
    return rect;
}

} // namespace

// ---- splitter ----

bool iCSplitterWnd::Create(CViewDoc* document, int maxRows, int maxColumns, int minimumWidth, int minimumHeight)
{
    (void)minimumWidth, (void)minimumHeight;
    // A nonzero rows_ marks a splitter already created, so a second call changes nothing. Places
    // and sizes are laid out for at most two in a direction.
    if (rows_ || maxRows < 1 || maxColumns < 1 || maxRows > 2 || maxColumns > 2)
        return false;
    document_ = document;
    maxRows_ = maxRows;
    maxColumns_ = maxColumns;
    rows_ = columns_ = 1;
    rowIdeal_ = {height_, 0};
    columnIdeal_ = {width_, 0};
    if (!CreateView(0, 0)) {
        rows_ = columns_ = 0;
        return false;
    }
    RecalcLayout();
    return true;
}

// The stride is 2 even with one column, so row 1, column 0 is at slot 2 in any layout. Places
// outside the present counts give null, which the frame's loops over four places rely on.
CViewView* iCSplitterWnd::GetPane(int row, int column) const noexcept
{
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_)
        return nullptr;
    return panes_[static_cast<std::size_t>(row * 2 + column)].get();
}

// Adds up the sizes before the pane, with a bar after each: column 1 behind a column of 200 starts
// at 200 + kSplitterBar. The sizes are those of the last makeSizes.
plat::ControlRect iCSplitterWnd::PaneRect(int row, int column) const noexcept
{
    int left = 0, top = 0;
    for (int c = 0; c < column; ++c)
        left += columnSize_[static_cast<std::size_t>(c)] + kSplitterBar;
    for (int r = 0; r < row; ++r)
        top += rowSize_[static_cast<std::size_t>(r)] + kSplitterBar;
    return {left, top, left + columnSize_[static_cast<std::size_t>(column)], top + rowSize_[static_cast<std::size_t>(row)]};
}

// Stores a wish for the next RecalcLayout; makeSizes reads the first entry, and that just while
// there are two rows. An ideal of 10 with a minimum of 30 is stored as 30.
void iCSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row >= 0 && row < 2)
        rowIdeal_[static_cast<std::size_t>(row)] = std::max(ideal, minimum);
}

void iCSplitterWnd::SetColumnInfo(int column, int ideal, int minimum)
{
    if (column >= 0 && column < 2)
        columnIdeal_[static_cast<std::size_t>(column)] = std::max(ideal, minimum);
}

// Makes a view for one place, gives it to the document, then restores the state saved for that
// place or copies the active pane. The caller must have raised rows_ or columns_ already. False
// means the view could not be created.
bool iCSplitterWnd::CreateView(int row, int column)
{
    auto view = std::make_shared<CViewView>(document_);
    if (!view->create(owner_ ? owner_->handle() : plat::WindowHandle{}))
        return false;
    panes_[static_cast<std::size_t>(row * 2 + column)] = view;
    if (document_)
        document_->AddView(view);
    if (!owner_)
        return true;
    // The index matches SavePaneStates: the column alone with one row, row * 2 + column with two.
    // Were rows_ still 1, row 1, column 0 would read slot 1, which belongs to the upper right
    // pane.
    const SavedPane& s = owner_->saved_[static_cast<std::size_t>(row * rows_ + column)];
    if (s.page == 0) {
        view->SetScrollSizes({0, 0});
        view->ScrollToPosition({0, 0});
        // A new place shows what the active pane shows.
        if (CViewView* from = owner_->GetActiveView()) {
            from->OnUpdate(from, kHintNewView, view.get());
            if (view->CurrentPage())
                view->OpenPage(view->CurrentPage());
        } else {
            // There is no pane to copy from, as when OnCreateClient makes the first one.
            view->OnInitialUpdate();
        }
        return true;
    }
    // The scroll position comes back last, after the page, rotation, scale and total size it was
    // saved with. Redraw is off until then.
    view->SetRedraw(false);
    view->OpenPage(s.page);
    view->RotateIt(s.rotation);
    SetScale(*view, s.scale);
    view->SetScrollSizes({s.totalWidth, s.totalHeight});
    view->scrollX = s.scrollX;
    view->scrollY = s.scrollY;
    view->ScrollToPosition(view->DeviceScrollPosition());
    view->SetRedraw(true);
    return true;
}

// One pane gets the whole length. Of two, the first gets its ideal, cut to the room beside the
// bar, and the second the rest: 400 with an ideal of 200 gives 200 and 200 - kSplitterBar. A total
// smaller than the bar gives two zeros, not negative sizes.
void iCSplitterWnd::makeSizes()
{
    const auto share = [](int count, int total, const std::array<int, 2>& ideal, std::array<int, 2>& size) {
        if (count <= 1) {
            size = {std::max(total, 0), 0};
            return;
        }
        const int room = std::max(total - kSplitterBar, 0);
        size[0] = std::clamp(ideal[0], 0, room);
        size[1] = room - size[0];
    };
    share(rows_, height_, rowIdeal_, rowSize_);
    share(columns_, width_, columnIdeal_, columnSize_);
}

void iCSplitterWnd::RecalcLayout()
{
    // Saved before the views move, so the states are still those of the layout being left.
    if (owner_)
        owner_->SavePaneStates();
    makeSizes();
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (CViewView* v = GetPane(r, c)) {
                const plat::ControlRect p = PaneRect(r, c);
                v->move({p.left, p.top, p.width(), p.height()});
            }
    // Comes after the moves, since placePanes ends by asking the views for their pictures.
    if (owner_)
        owner_->placePanes();
}

// Splits at cyBefore and fills the lower row with a pane per column. Both parts must reach
// kMinimumPane, the bar taken off, or nothing changes: at a height of 240 and a cut at 100 the
// lower part is 140 - kSplitterBar.
bool iCSplitterWnd::SplitRow(int cyBefore)
{
    if (rows_ >= maxRows_ || cyBefore < kMinimumPane || height_ - cyBefore - kSplitterBar < kMinimumPane)
        return false;
    rowIdeal_[0] = cyBefore;
    rows_ = 2;
    for (int c = 0; c < columns_; ++c)
        if (!CreateView(1, c))
            return false;
    RecalcLayout();
    return true;
}

// Works like SplitRow for columns; with two rows it fills slots 1 and 3.
bool iCSplitterWnd::SplitColumn(int cxBefore)
{
    if (columns_ >= maxColumns_ || cxBefore < kMinimumPane || width_ - cxBefore - kSplitterBar < kMinimumPane)
        return false;
    columnIdeal_[0] = cxBefore;
    columns_ = 2;
    for (int r = 0; r < rows_; ++r)
        if (!CreateView(r, 1))
            return false;
    RecalcLayout();
    return true;
}

// Removes one of two rows and leaves the other as row 0 with the full height. If the active pane
// goes, its neighbour in the same column takes over without a call to ActivateView.
void iCSplitterWnd::DeleteRow(int row)
{
    if (rows_ < 2 || row < 0 || row >= rows_)
        return;
    // Saves the states while the panes still exist. Saves made with one row do not touch the lower
    // slots, so CreateView can bring the state back when the row is split again.
    if (owner_)
        owner_->SavePaneStates();
    for (int c = 0; c < columns_; ++c) {
        std::shared_ptr<CViewView>& gone = panes_[static_cast<std::size_t>(row * 2 + c)];
        // The raw pointers to the view are redirected or cleared before it is released.
        if (owner_ && owner_->active_ == gone.get())
            owner_->active_ = panes_[static_cast<std::size_t>((1 - row) * 2 + c)].get();
        if (scrollTarget_ == gone.get())
            scrollTarget_ = nullptr;
        if (document_)
            document_->RemoveView(gone.get());
        gone.reset();
    }
    // A one-row layout reads slots 0 and 1, so the lower panes move up and leave slots 2 and 3
    // empty.
    if (row == 0)
        for (int c = 0; c < 2; ++c)
            panes_[static_cast<std::size_t>(c)] = std::move(panes_[static_cast<std::size_t>(2 + c)]);
    rows_ = 1;
    RecalcLayout();
}

// Mirrors DeleteRow. In row r the neighbour of the removed pane is at r * 2 + 1 - column, so slot
// 2 takes over from slot 3.
void iCSplitterWnd::DeleteColumn(int column)
{
    if (columns_ < 2 || column < 0 || column >= columns_)
        return;
    if (owner_)
        owner_->SavePaneStates();
    for (int r = 0; r < rows_; ++r) {
        std::shared_ptr<CViewView>& gone = panes_[static_cast<std::size_t>(r * 2 + column)];
        if (owner_ && owner_->active_ == gone.get())
            owner_->active_ = panes_[static_cast<std::size_t>(r * 2 + 1 - column)].get();
        if (scrollTarget_ == gone.get())
            scrollTarget_ = nullptr;
        if (document_)
            document_->RemoveView(gone.get());
        gone.reset();
    }
    if (column == 0)
        for (int r = 0; r < 2; ++r)
            panes_[static_cast<std::size_t>(r * 2)] = std::move(panes_[static_cast<std::size_t>(r * 2 + 1)]);
    columns_ = 1;
    RecalcLayout();
}

// Lays out at the new size and, if split, scales the first row and column in proportion and lays
// out again: a column of 200 in a width of 400 becomes 200 * 600 / 400 = 300 at a width of 600.
void iCSplitterWnd::OnSize(int cx, int cy)
{
    const int oldWidth = width_, oldHeight = height_;
    // Copied first, as RecalcLayout overwrites the sizes the proportion is taken from.
    const std::array<int, 2> rowsBefore = rowSize_, columnsBefore = columnSize_;
    width_ = std::max(cx, 0);
    height_ = std::max(cy, 0);
    if (cx > 0 && cy > 0)
        RecalcLayout();
    if (rows_ <= 1 && columns_ <= 1)
        return;
    const plat::gdi::RECT& last = lastSplitterRect();
    const int lastWidth = last.right - last.left > 0 ? last.right - last.left : oldWidth;
    const int lastHeight = last.bottom - last.top > 0 ? last.bottom - last.top : oldHeight;
    if (rows_ == 2) {
        const int old = lastHeight > 0 ? lastHeight : cy / 2;
        // The product is formed as long long so that it does not overflow int, and the divisor is
        // at least 1.
        rowIdeal_[0] = std::max(static_cast<int>(static_cast<long long>(rowsBefore[0]) * cy / std::max(old, 1)), kMinimumPane);
    }
    if (columns_ == 2) {
        const int old = lastWidth > 0 ? lastWidth : cx / 2;
        columnIdeal_[0] =
            std::max(static_cast<int>(static_cast<long long>(columnsBefore[0]) * cx / std::max(old, 1)), kMinimumPane);
    }
    RecalcLayout();
    lastSplitterRect() = {0, 0, width_, height_};
}

void iCSplitterWnd::OnScroll(bool vertical, int code, std::int32_t position)
{
    // The qualified name picks the free function; a plain OnScroll would find this member. Without
    // a target the scroll is dropped.
    if (scrollTarget_)
        viewer::OnScroll(*scrollTarget_, vertical, code, position);
}

// ---- frame ----

CViewFrame::CViewFrame(CViewDoc* document) : document_(document), splitter_(this)
{
    setPlacesControls(true);
    setAcceptDrops(true);
    systemMenu_.append(kFrameSysClose, "&Close");
}

// Ends a running overlay edit and tells the host that no pane is active, before the close can be
// turned down by a disabled menu entry or by the host. Window::onClose is reached when neither
// objects.
void CViewFrame::onClose()
{
    // Asked during a drag on the page: once the drawing has counted.
    if (postAfterPress(handle(), plat::WM_CLOSE))
        return;
    if (active_ && active_->overlay) {
        const std::uint16_t edited = qzOverlayGetBeingEditedType(active_->overlay);
        // Both 0 and 0xFFFF count as no edit to stop.
        if (edited != 0 && edited != 0xFFFF) {
            qzov::QzOvRepaint repaint;
            if (qzOverlayStopEdit(active_->overlay, 1, &repaint))
                active_->Invalidate(true);
        }
    }
    if (viewHost().activePane)
        viewHost().activePane(nullptr);
    if (!systemMenu_.isEnabled(kFrameSysClose))
        return;
    if (document_ && viewHost().mayCloseDocument && !viewHost().mayCloseDocument(*document_))
        return;
    Window::onClose();
}

// The frame owns the image lists and the controls refer to them, so the controls let go first,
// then the window is destroyed, and the lists come last.
CViewFrame::~CViewFrame()
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (plat::Control* pane = control(paneId(r, c)))
                pane->setImageList({});
    if (exists())
        destroy();
    for (plat::ImageListHandle& list : pictures_)
        if (list)
            plat::destroyImageList(list);
}

// Call this after anything that may have changed a page: the controls hold copies of the pictures,
// not the views. The bars are refreshed as well, since page size and scroll position may have
// changed too.
void CViewFrame::showPanePictures()
{
    if (!exists())
        return;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            CViewView* view = splitter_.GetPane(r, c);
            plat::Control* pane = control(paneId(r, c));
            if (!view || !pane)
                continue;
            const plat::Image picture = view->Picture();
            // A list of its own for each new picture: the pane's control is
            // told of a new list, not of a picture changed inside its list.
            plat::ImageListHandle& list = pictures_[static_cast<std::size_t>(r * 2 + c)];
            // An equal picture keeps its list, so a mouse move that alters nothing leaves the
            // control alone.
            if (list && plat::imageListImage(list, 0) == picture)
                continue;
            const plat::ImageListHandle shown = plat::createImageList(picture.width, picture.height);
            plat::imageListAdd(shown, picture);
            // The control gets the new list before the old one is destroyed, so it is not left
            // with a list that is gone.
            pane->setImageList(shown);
            if (list)
                plat::destroyImageList(list);
            list = shown;
            pane->setImage(0);
        }
    updateScrollBars();
}

// Hidden controls for four places and both bars are made up front, so a split just places and
// shows them. The client comes last because its layout looks these controls up.
void CViewFrame::onCreate()
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            addControl({paneId(r, c), plat::ControlKind::kStatic, {}, plat::style::kMouseInput | plat::style::kHidden});
    addControl({kFrameVScrollId, plat::ControlKind::kSpin, {}, plat::style::kScrollBar | plat::style::kHidden});
    addControl({kFrameHScrollId, plat::ControlKind::kSpin, {},
                plat::style::kScrollBar | plat::style::kHorizontal | plat::style::kHidden});
    OnCreateClient();
}

void CViewFrame::sizeSplitter()
{
    const plat::Rect r = rect();
    splitter_.OnSize(r.width - (verticalBar_ ? kFrameScrollBar : 0), r.height - (horizontalBar_ ? kFrameScrollBar : 0));
}

void CViewFrame::updateScrollBars()
{
    if (!exists() || updatingBars_)
        return;
    // sizeSplitter leads through OnSize, RecalcLayout, placePanes and showPanePictures back to
    // this method; the flag makes that inner call return at once.
    updatingBars_ = true;
    // A bar that comes takes room from the panes, which may call for the
    // other one; a page that fits its pane after all lets the bar go again.
    for (int round = 0; round < 3; ++round) {
        // The limit of three rounds ends the loop even if a bar's coming and going keeps changing
        // the answer.
        bool vertical = false, horizontal = false;
        if (active_) {
            const CViewView::POINT total = active_->GetTotalSize();
            const plat::gdi::RECT c = active_->ClientRect();
            vertical = total.y > c.bottom;
            horizontal = total.x > c.right;
        }
        if (vertical == verticalBar_ && horizontal == horizontalBar_)
            break;
        verticalBar_ = vertical;
        horizontalBar_ = horizontal;
        sizeSplitter();
    }
    const plat::Rect r = rect();
    const auto follow = [&](int id, bool shown, bool vertical) {
        plat::Control* bar = control(id);
        if (!bar)
            return;
        if (shown && active_) {
            const CViewView::POINT total = active_->GetTotalSize(), at = active_->GetScrollPosition();
            const plat::gdi::RECT c = active_->ClientRect();
            const int page = vertical ? c.bottom : c.right;
            // The range ends where the end of the page comes into view: a total of 1000 with 400
            // visible scrolls from 0 to 600.
            bar->setRange(0, std::max((vertical ? total.y : total.x) - page, 0));
            bar->setPage(page);
            bar->setValue(vertical ? at.y : at.x);
            // When both bars show, both stop short of the corner where they would overlap.
            const int across = horizontalBar_ ? kFrameScrollBar : 0, down = verticalBar_ ? kFrameScrollBar : 0;
            bar->setPlacement(vertical ? plat::ControlRect{r.width - kFrameScrollBar, 0, r.width, r.height - across}
                                       : plat::ControlRect{0, r.height - kFrameScrollBar, r.width - down, r.height});
        }
        showControl(id, shown);
    };
    follow(kFrameVScrollId, verticalBar_, true);
    follow(kFrameHScrollId, horizontalBar_, false);
    updatingBars_ = false;
}

// Turns wheel movement into three line scrolls per full kWheelDelta, sideways with Shift. The
// remainder is kept, so two turns of half a kWheelDelta scroll three lines on the second.
void CViewFrame::onWheel(CViewView& view, int delta, plat::UINT keys)
{
    // Checked before SetActiveView changes active_; a remainder from one pane must not scroll
    // another.
    if (&view != active_)
        wheelRest_ = 0;
    SetActiveView(&view);
    const bool vertical = (keys & plat::kWheelShift) == 0;
    wheelRest_ += delta;
    for (; wheelRest_ >= plat::kWheelDelta; wheelRest_ -= plat::kWheelDelta)
        for (int line = 0; line < 3; ++line)
            splitter_.OnScroll(vertical, kScrollLineUp, 0);
    for (; wheelRest_ <= -plat::kWheelDelta; wheelRest_ += plat::kWheelDelta)
        for (int line = 0; line < 3; ++line)
            splitter_.OnScroll(vertical, kScrollLineDown, 0);
}

bool CViewFrame::OnCreateClient()
{
    // Create takes the splitter's present size as the first ideal, so the size must be set before
    // it.
    sizeSplitter();
    if (!splitter_.Create(document_, 2, 2, kMinimumPane, kMinimumPane))
        return false;
    SetActiveView(splitter_.GetPane(0, 0));
    return true;
}

// Hands activity over, the old view being deactivated before the new one is activated, and lets
// scroll target and bars follow. The view already active changes nothing; null leaves no active
// view and hides the bars.
void CViewFrame::SetActiveView(CViewView* view)
{
    if (active_ == view)
        return;
    if (active_)
        active_->DeActivateView();
    active_ = view;
    splitter_.SetScrollTarget(view);
    if (view)
        view->ActivateView(true);
    updateScrollBars();
}

// Reverses paneId: an offset of 17 is row 1, column 1. An offset of 5 passes the range test, but
// GetPane refuses column 5 and gives null.
CViewView* CViewFrame::paneOfControl(int id) const noexcept
{
    const int n = id - kFirstPaneId;
    return n >= 0 && n < 32 ? splitter_.GetPane(n / 16, n % 16) : nullptr;
}

// Notes what CreateView needs to restore a pane. Slots outside the present layout keep their
// values; an empty place inside it is marked by page 0.
void CViewFrame::SavePaneStates()
{
    const int rows = splitter_.GetRowCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < splitter_.GetColumnCount(); ++c) {
            const std::size_t index = static_cast<std::size_t>(r * rows + c);
            if (index >= saved_.size())
                continue;
            SavedPane& s = saved_[index];
            CViewView* v = splitter_.GetPane(r, c);
            if (!v) {
                s.page = 0;
                continue;
            }
            s.page = v->CurrentPage();
            s.rotation = v->rotation;
            // std::clamp needs an upper limit not below the lower one, hence the max: with limits
            // of 100 and 50 the scale becomes 100.
            s.scale = std::clamp(v->scale, v->minScale, std::max(v->minScale, v->maxScale));
            s.scrollX = v->scrollX;
            s.scrollY = v->scrollY;
            s.totalWidth = v->GetTotalSize().x;
            s.totalHeight = v->GetTotalSize().y;
        }
}

// The splitter starts at the frame's origin, so its rectangles serve the controls without a shift.
// Controls without a view are hidden.
void CViewFrame::placePanes()
{
    if (!exists())
        return;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            plat::Control* pane = control(paneId(r, c));
            if (!pane)
                continue;
            const bool there = splitter_.GetPane(r, c) != nullptr;
            if (there)
                pane->setPlacement(splitter_.PaneRect(r, c));
            showControl(paneId(r, c), there);
        }
    showPanePictures();
}

// Goes back to one pane, then splits anew: bit 1 asks for two columns, bit 2 for two rows. An
// active pane at row 1, column 1 hands over to row 0, column 1 and then to row 0, column 0.
void CViewFrame::SplitLayout(int flags)
{
    if (splitter_.GetRowCount() < 1 || splitter_.GetColumnCount() < 1)
        return;
    for (int r = splitter_.GetRowCount() - 1; r >= 1; --r)
        splitter_.DeleteRow(r);
    for (int c = splitter_.GetColumnCount() - 1; c >= 1; --c)
        splitter_.DeleteColumn(c);
    CViewView* view = active_;
    if (!view)
        return;
    // Read after the deletions, when the remaining pane has the whole area; the halves are taken
    // from this size.
    const plat::gdi::RECT client = view->ClientRect();
    splitter_.SetRowInfo(0, client.bottom, kMinimumPane);
    splitter_.SetColumnInfo(0, client.right, kMinimumPane);
    if (flags & 1)
        splitter_.SplitColumn(client.right / 2);
    if (flags & 2) {
        // With a kMinimumPane above 0 the first call refuses before changing anything, and the
        // second cuts in half.
        if (!splitter_.SplitRow(0))
            splitter_.SplitRow(client.bottom / 2);
    }
    splitter_.RecalcLayout();
    // The deletions may have changed active_ without activating the view, so that is done here.
    view->ActivateView(true);
    view->Invalidate(true);
}

void CViewFrame::onSize(int width, int height)
{
    (void)width, (void)height;
    sizeSplitter();
    updateScrollBars();
}

void CViewFrame::onCommand(plat::UINT id)
{
    switch (id) {
    case kCmdOnePane: SplitLayout(0); return;
    case kCmdSideBySide: SplitLayout(1); return;
    case kCmdOneAboveOther: SplitLayout(2); return;
    case kCmdFourPanes: SplitLayout(3); return;
    default: break;
    }
    // The handlers are tried in this order, and the first to take the command ends the search. A
    // command that none takes goes to the base class.
    if (active_ && (runZoomScrollCommand(*active_, id) || active_->runCommand(id) || runItemCommand(*active_, id))) {
        showPanePictures();
        return;
    }
    Window::onCommand(id);
}

void CViewFrame::onEvent(const plat::ControlEvent& event)
{
    using E = plat::ControlEvent;
    if (event.controlId == kFrameVScrollId || event.controlId == kFrameHScrollId) {
        if (event.kind == E::kScrolled) {
            // The event's part is the scroll code and its item the position.
            splitter_.OnScroll(event.controlId == kFrameVScrollId, static_cast<int>(event.part), event.item);
            showPanePictures();
        }
        return;
    }
    CViewView* view = paneOfControl(event.controlId);
    if (!view) {
        Window::onEvent(event);
        return;
    }
    // Packs x into the low 16 bits and y into the high ones. The masks keep a negative x out of
    // y's half: x = -1, y = 2 gives 0x0002FFFF.
    const std::intptr_t at = static_cast<std::intptr_t>((static_cast<std::uint32_t>(event.y) & 0xFFFFu) << 16 |
                                                        (static_cast<std::uint32_t>(event.x) & 0xFFFFu));
    // A drag the view runs (a new annotation's rubber band, a move) follows
    // the mouse over the pane that shows the view's picture.
    if (plat::passToInputFilter(view->handle(), event))
        return;
    switch (event.kind) {
    case E::kMouseDown:
        bringToTop();   // above the other documents' windows
        // Done before the press is passed on, so the scroll target and bars already belong to this
        // pane.
        SetActiveView(view);
        viewInputMessage(*view, kMsgLButtonDown, event.keys, at);
        break;
    case E::kMouseMove:
        // The selection's tracker sets the cursor first; off it the arrow comes back.
        if (!OnItemSetCursor(*view, event.x, event.y) && plat::currentCursor().id >= plat::kSizeNwseCursor.id)
            plat::setCursor(plat::kArrowCursor);
        viewInputMessage(*view, kMsgMouseMove, event.keys, at);
        break;
    case E::kFocusGained: OnItemSetFocus(*view); return;
    case E::kMouseUp: viewInputMessage(*view, kMsgLButtonUp, event.keys, at); break;
    case E::kRightMouseUp: viewInputMessage(*view, kMsgRButtonDown, event.keys, at); break;
    case E::kMouseDoubleClick: viewInputMessage(*view, kMsgLButtonDblClk, event.keys, at); break;
    case E::kMouseWheel: onWheel(*view, event.item, event.keys); break;
    default: Window::onEvent(event); return;
    }
    showPanePictures();
}

plat::LRESULT CViewFrame::onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    // Its caption band pressed: its active pane's document becomes the active one.
    if (message == plat::WM_CHILDACTIVATE) {
        if (active_ && viewHost().activePane)
            viewHost().activePane(active_);
        return 0;
    }
    if (message == kMsgHScroll || message == kMsgVScroll) {
        // The low 16 bits hold the scroll code and those above it the position: 0x00780005 is code
        // 5 at position 120.
        splitter_.OnScroll(message == kMsgVScroll, static_cast<int>(wParam & 0xFFFF),
                           static_cast<std::int32_t>(wParam >> 16));
        updateScrollBars();
        return 0;
    }
    if (active_ && viewInputMessage(*active_, message, wParam, lParam)) {
        showPanePictures();
        return 0;
    }
    return Window::onMessage(message, wParam, lParam);
}

// Accepts a drag that offers a file list; QueryGetData asks about the format without fetching the
// data.
plat::DWORD CViewFrame::onDragOver(plat::IDataObject* data, const plat::DropPoint& at)
{
    (void)at;
    plat::FORMATETC files{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
    return data && data->QueryGetData(&files) == plat::S_OK ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
}

// Gives dropped files to the pane at row 0, column 0, wherever in the frame they land, and makes
// it the active one.
plat::DWORD CViewFrame::onDrop(plat::IDataObject* data, const plat::DropPoint& at)
{
    (void)at;
    CViewView* first = splitter_.GetPane(0, 0);
    if (!data || !first)
        return plat::DROPEFFECT_NONE;
    plat::FORMATETC format{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
    plat::STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != plat::S_OK)
        return plat::DROPEFFECT_NONE;
    // The names are copied into strings before the medium is released, as its handle must not be
    // used afterwards.
    const std::vector<std::string> files = plat::dropFileNames(medium.hGlobal);
    plat::ReleaseStgMedium(&medium);
    bringToTop();
    OnDropFiles(*first, files);
    SetActiveView(first);
    showPanePictures();
    return plat::DROPEFFECT_COPY;
}

} // namespace viewer
