// viewer/view/viewframe.h — the frame of one document's page views: a
// splitter of at most 2 × 2 panes, each a page view, split by command into a
// fixed layout. A pane made anew shows what the pane at its place showed
// before (page, rotation, scale, scroll position); the panes keep their
// shares when the frame is resized; the shared scroll bars drive the active
// pane; mouse and keys go to the pane they are meant for.
#pragma once

#include "viewer/view/viewview.h"

#include "platform/menu.h"
#include "platform/window.h"

#include <array>
#include <cstdint>
#include <memory>

namespace viewer {

class CViewFrame;

// What a pane showed, kept at its place (row × rows + column) while the
// pane is gone. A page of 0: nothing to restore.
struct SavedPane {
    std::uint16_t page = 0;
    std::uint16_t rotation = 0;
    std::uint32_t scale = 0;
    std::int32_t scrollX = 0, scrollY = 0;
    std::int32_t totalWidth = 0, totalHeight = 0;
};
static_assert(sizeof(SavedPane) == 24);

// Commands of the frame's layouts, and the first pane's control id.
enum : std::uint32_t {
    kCmdOnePane = 32881,
    kCmdSideBySide = 32857,
    kCmdOneAboveOther = 32873,
    kCmdFourPanes = 32856,
};
inline constexpr plat::UINT kFrameSysClose = 61536;   // the system menu's Close
inline constexpr int kFirstPaneId = 0xE900;   // + row × 16 + column
inline constexpr int kSplitterBar = 6;        // pixels between panes
inline constexpr int kMinimumPane = 10;
// The shared scroll bars: at the frame's right and bottom, this thick.
inline constexpr int kFrameVScrollId = 0xE930;
inline constexpr int kFrameHScrollId = 0xE931;
inline constexpr int kFrameScrollBar = 16;

class iCSplitterWnd {
public:
    explicit iCSplitterWnd(CViewFrame* owner = nullptr) : owner_(owner) {}
    virtual ~iCSplitterWnd() = default;

    // A dynamic splitter of at most maxRows × maxColumns panes over the
    // document, with its first pane.
    bool Create(CViewDoc* document, int maxRows, int maxColumns, int minimumWidth, int minimumHeight);
    int GetRowCount() const noexcept { return rows_; }
    int GetColumnCount() const noexcept { return columns_; }
    CViewView* GetPane(int row, int column) const noexcept;
    // The pane's place in its frame's client area.
    plat::ControlRect PaneRect(int row, int column) const noexcept;
    int RowHeight(int row) const noexcept { return rowSize_[static_cast<std::size_t>(row)]; }
    int ColumnWidth(int column) const noexcept { return columnSize_[static_cast<std::size_t>(column)]; }
    void SetRowInfo(int row, int ideal, int minimum);
    void SetColumnInfo(int column, int ideal, int minimum);

    virtual bool CreateView(int row, int column);
    virtual void RecalcLayout();
    virtual bool SplitRow(int cyBefore);
    virtual bool SplitColumn(int cxBefore);
    virtual void DeleteRow(int row);
    virtual void DeleteColumn(int column);

    // The frame's client area changed size.
    void OnSize(int cx, int cy);
    // The view the shared scroll bars drive (null: none).
    void SetScrollTarget(CViewView* view) noexcept { scrollTarget_ = view; }
    CViewView* ScrollTarget() const noexcept { return scrollTarget_; }
    void OnScroll(bool vertical, int code, std::int32_t position);

private:
    void makeSizes();

    CViewFrame* owner_;
    CViewDoc* document_ = nullptr;
    int maxRows_ = 1, maxColumns_ = 1;
    int rows_ = 0, columns_ = 0;
    int width_ = 0, height_ = 0;
    std::array<int, 2> rowIdeal_{}, columnIdeal_{};
    std::array<int, 2> rowSize_{}, columnSize_{};
    std::array<std::shared_ptr<CViewView>, 4> panes_{};   // row × 2 + column
    CViewView* scrollTarget_ = nullptr;
};

class CViewFrame : public plat::Window {
public:
    explicit CViewFrame(CViewDoc* document);
    ~CViewFrame() override;

    // Makes the splitter with its first pane; false when it cannot.
    bool OnCreateClient();
    iCSplitterWnd& splitter() noexcept { return splitter_; }
    CViewView* GetActiveView() const noexcept { return active_; }
    void SetActiveView(CViewView* view);
    // 0 one pane, 1 side by side, 2 one above the other, 3 four panes.
    void SplitLayout(int flags);
    // Stores what every pane shows at its place.
    void SavePaneStates();
    const SavedPane& savedPane(int index) const noexcept { return saved_[static_cast<std::size_t>(index)]; }
    CViewDoc* document() const noexcept { return document_; }
    // The frame's system menu (Close: an automation client may switch it off).
    plat::Menu& systemMenu() noexcept { return systemMenu_; }
    // Puts the pane controls where the splitter lays them out, each showing
    // its view's picture.
    void placePanes();
    // Shows the panes' pictures, then the scroll bars as the active pane is
    // scrolled now.
    void showPanePictures();
    // Each bar shows while the active pane's page is larger than the pane
    // that way (the panes give up its room), its range, page and value
    // following the pane.
    void updateScrollBars();

protected:
    void onCreate() override;
    void onSize(int width, int height) override;
    void onCommand(plat::UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    // Ends the annotation being typed (keeping it) and closes, unless the
    // system menu's Close is switched off.
    void onClose() override;
    // Keys and scroll messages: for the active pane.
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    // Files dropped anywhere on the frame go to the first pane's view.
    plat::DWORD onDragOver(plat::IDataObject* data, const plat::DropPoint& at) override;
    plat::DWORD onDrop(plat::IDataObject* data, const plat::DropPoint& at) override;

private:
    friend class iCSplitterWnd;
    CViewView* paneOfControl(int id) const noexcept;
    // The splitter laid over the client area less the bars that show.
    void sizeSplitter();
    // The wheel turned by delta over a pane: three lines a notch, Shift across.
    void onWheel(CViewView& view, int delta, plat::UINT keys);

    CViewDoc* document_;
    iCSplitterWnd splitter_;
    std::array<SavedPane, 4> saved_{};
    CViewView* active_ = nullptr;
    std::array<plat::ImageListHandle, 4> pictures_{};
    plat::Menu systemMenu_;
    bool verticalBar_ = false, horizontalBar_ = false;
    bool updatingBars_ = false;
    int wheelRest_ = 0;   // a turn short of a notch, kept for the next
};

} // namespace viewer
