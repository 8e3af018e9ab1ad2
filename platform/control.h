// platform/control.h — the controls of a window: one model for every kind.
//
// A control is an id inside its window plus the state a user sees: text,
// enabled, visible, check state, items, selection, range and value. The views
// (headless driver, Qt widgets; platform/windowview.h) only show this state
// and report what the user did; the window's handlers hold the logic.
//
// One class serves every kind, as every control takes the same messages on
// the original platform: an operation that does not fit the kind (items of an
// edit, a range of a tree) fails with false, -1 or an empty result and changes
// nothing. Indexes are 0-based; -1 means "none" where a selection is asked for.
//
// Kinds and what they carry:
//
//   kStatic    text (a label), or a picture: an image of its list (setImage)
//   kEdit      text; a character limit; styles kPassword, kMultiline, kReadOnly, kNumber
//   kButton    text; pressing it is a command (kDefaultButton: Enter presses it)
//   kCheckBox  text, check state 0/1 (2 with kThreeState); a click toggles it
//   kRadio     text, check state; a click checks it and clears the others of its group
//   kCombo     items with data, one selection; the text is the selected item's, or
//              free text with kEditableCombo
//   kListBox   items with data; one selection, or several with kMultiSelect
//   kListView  columns; rows of texts (one per column) with data, image, check box
//              (kCheckBoxes); one selected row, or several with kMultiSelect
//   kTree      items with parents, addressed by TreeItem handles; text, data, image,
//              bold, expanded, a "has children" mark; one selected item
//   kSpin      range and value (an up-down number)
//   kDate      a date (or a time with kTimeFormat); "no date" only with kShowNone
//   kProgress  range and value
//   kTab       items (the tab labels) and the selected tab; the window shows and
//              hides its controls when the tab changes
//
// Notifications: a user's action reaches the window's onEvent (see
// platform/window.h and UserInput). Changes made by the program notify only
// where the original controls notify, so that handlers written for them run
// the same way:
//   - setText on an edit or an editable combo    → kTextChanged
//   - changing a list-view row's selection        → kSelectionChanged (item, on)
//   - changing a list-view row's check box        → kItemChecked (item, on)
//   - selecting a tree item                       → kSelectionChanged (treeItem)
//   every other change (check state, combo and list-box selection, tab,
//   value, expanding a tree item) is silent.
// Nothing notifies while the window does not exist (before create, after destroy).
//
// Controls belong to their window and are used on its thread only.
#pragma once

#include "platform/export.h"
#include "platform/imagelist.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class Window;

// An opaque window handle (HWND). The empty handle (id 0) names no window.
struct WindowHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const WindowHandle&) const = default;
};
static_assert(sizeof(WindowHandle) == 4);
using HWND = WindowHandle;

// An opaque cursor handle (HCURSOR); the empty handle names no cursor.
struct CursorHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const CursorHandle&) const = default;
};
static_assert(sizeof(CursorHandle) == 4);
using HCURSOR = CursorHandle;

// A width and height in pixels.
struct SIZE {
    LONG cx;
    LONG cy;
};
static_assert(sizeof(SIZE) == 8);

enum class ControlKind : std::uint8_t {
    kStatic,
    kEdit,
    kButton,
    kCheckBox,
    kRadio,
    kCombo,
    kListBox,
    kListView,
    kTree,
    kSpin,
    kDate,
    kProgress,
    kTab,
};

// A short name of the kind ("edit", "list view" ...), for messages and records.
QAN_EXPORT const char* controlKindName(ControlKind kind) noexcept;

// Style bits of a control (combine with |).
namespace style {
inline constexpr DWORD kDisabled = 1u << 0;        // starts disabled
inline constexpr DWORD kHidden = 1u << 1;          // starts hidden
inline constexpr DWORD kDefaultButton = 1u << 2;   // button: Enter presses it
inline constexpr DWORD kPassword = 1u << 3;        // edit: shows no characters
inline constexpr DWORD kMultiline = 1u << 4;       // edit: several lines
inline constexpr DWORD kReadOnly = 1u << 5;        // edit: the user cannot type
inline constexpr DWORD kNumber = 1u << 6;          // edit: digits only
inline constexpr DWORD kSorted = 1u << 7;          // list box, combo: items kept sorted
inline constexpr DWORD kMultiSelect = 1u << 8;     // list box, list view: several selected
inline constexpr DWORD kEditableCombo = 1u << 9;   // combo: the user may type a text
inline constexpr DWORD kCheckBoxes = 1u << 10;     // list view: a check box per row
inline constexpr DWORD kThreeState = 1u << 11;     // check box: a third, indeterminate state
inline constexpr DWORD kGroup = 1u << 12;          // radio: starts a new group
inline constexpr DWORD kShowNone = 1u << 13;       // date: may hold no date
inline constexpr DWORD kTimeFormat = 1u << 14;     // date: shows and edits a time
inline constexpr DWORD kGroupBox = 1u << 15;       // static: a frame with its text as caption
// spin: shown as a scroll bar, vertical unless kHorizontal. Its range runs
// from the first position to the last (the whole less the part shown), the
// part shown is its page (Control::setPage); the user's clicks and drags
// reach the window as kScrolled.
inline constexpr DWORD kScrollBar = 1u << 16;
inline constexpr DWORD kHorizontal = 1u << 20;     // spin with kScrollBar: lies left to right
inline constexpr DWORD kWrap = 1u << 17;           // spin: a step past one end goes to the other
// static: a pane of a status bar: one line in a sunken frame, cut short with
// an ellipsis where it does not fit (the whole text then as its tip).
inline constexpr DWORD kStatusPane = 1u << 18;
// static: a file's path on one line, cut in the middle with an ellipsis where
// it does not fit so that its start and its file name stay (the whole path
// then as its tip).
inline constexpr DWORD kPathEllipsis = 1u << 19;
// static: a bar the user drags to move a border between the controls of a
// window that places its own controls. A bar wider than high moves up and
// down, any other left and right; the window is told how far
// (UserInput::dragBar) and places the bar and its neighbours anew.
inline constexpr DWORD kSizeBar = 1u << 27;

// any control of a window with the generic layout: it and the fields after
// it stand in a column of their own, right of those before it and from
// their top, so that a long form is wider rather than taller than the
// screen. A column whose fields are all hidden takes no room.
inline constexpr DWORD kNewColumn = 1u << 21;

// any control of a window that places its own controls: Tab reaches it after
// every control without this style (those with it in their order among
// themselves), so that the buttons a template lists before the fields the
// window adds once it opens come after those fields, as they stand below them.
inline constexpr DWORD kLastInTabOrder = 1u << 22;

// button: a tool button showing its image (Control::setImage), placed in the
// tool bar above the other controls of a window with the generic layout.
inline constexpr DWORD kToolButton = 1u << 24;
// list view: the owner keeps the rows' texts and is asked for a cell when it
// is shown (setVirtualRowSource, setVirtualItemCount); the control keeps
// only each row's selection, check state and data.
inline constexpr DWORD kOwnerData = 1u << 25;
// static: a picture that reports the mouse over it (kMouse… events, in the
// control's own pixels), as a window that draws itself takes the mouse.
// button: one that reports being pressed (kMouseDown) and let go (kMouseUp),
// by the mouse or the keyboard, in place of a click, for a window that
// repeats the button's step while it is held; the generic layout puts it
// among the fields, after the one before it.
inline constexpr DWORD kMouseInput = 1u << 26;
} // namespace style

// Where a window that places its own controls (Window::setPlacesControls)
// puts one: client pixels, right and bottom exclusive.
struct ControlRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const noexcept { return right - left; }
    int height() const noexcept { return bottom - top; }
    bool operator==(const ControlRect&) const = default;
};

// A tree item handle; 0 names no item. Handles are never reused within a
// control, so a handle of a deleted item is refused.
using TreeItem = std::uint32_t;
// Where insertTreeItem puts a new item among its siblings (or after a sibling's handle).
inline constexpr TreeItem kTreeFirst = 0xFFFF0001u;
inline constexpr TreeItem kTreeLast = 0xFFFF0002u;
inline constexpr TreeItem kTreeSort = 0xFFFF0003u;   // by text, ignoring case

// What a control reports to its window's onEvent.
struct ControlEvent {
    enum Kind : std::uint8_t {
        kClicked,            // button pressed, check box or radio clicked (after the state changed)
        kDoubleClicked,      // list box / list view row (item) or tree item (treeItem); size bar
        kRightClicked,       // as kDoubleClicked; item -1 and treeItem 0 for empty space
        kTextChanged,        // edit or editable combo
        kSelectionChanged,   // combo, list box, tab (item = the new selection); list view
                             // (item = the row, on = selected now); tree (treeItem = the new one)
        kItemChecked,        // list view row's check box (item, on = checked now)
        kValueChanged,       // spin (item = the value) or date; size bar (item = how far dragged)
        kExpanding,          // tree item about to open (on = true) or close (on = false);
                             // the handler may fill in its children first
        kColumnClicked,      // list view header (item = the column)
        kFocusGained,
        kFocusLost,
        // Dragging tree items with the mouse (see Control::startTreeDrag):
        kBeginDrag,          // the user starts to drag treeItem; the handler may take the drag;
                             // list view: rows are dragged from row item (UserInput::beginListDrag)
        kDragOver,           // the dragged item is held over treeItem (0: over no item)
        kDrop,               // released over treeItem (on = true), or the drag was
                             // cancelled (on = false, treeItem 0); the drag is over
        // The mouse over a kMouseInput static, at (x, y) in its pixels, with
        // the buttons held (keys: MK_LBUTTON 0x01, MK_RBUTTON 0x02):
        kMouseDown,          // the left button pressed; on a list view: at (x, y) of
                             // its rows, item the row under it (-1: none), column and
                             // part the hit (ListHit); a handler that uses the click
                             // itself calls Control::takeClick
        kMouseMove,
        kMouseUp,            // the left button released
        kRightMouseUp,       // the right button released
        kMouseDoubleClick,   // the left button pressed twice
        // A list view's tip of cell (item, column) is about to show where
        // Control::tipPlace says; the handler may limit its width
        // (Control::setTipMaxWidth) and ask to be told again (updateTip).
        kTipShowing,
        // A scroll bar (a kScrollBar spin) used: part the scroll code
        // (kScrollLineUp … kScrollEnd), item the thumb's position for the
        // thumb's codes and the bar's value otherwise. The value is left
        // for the window to set where its scrolling ends.
        kScrolled,
        // The mouse wheel turned over a kMouseInput static at (x, y): item
        // the turn (kWheelDelta a notch, positive away from the user), keys
        // the buttons and MK_SHIFT / MK_CONTROL.
        kMouseWheel,
    };
    // How a selection or a text came about (kSelectionChanged and
    // kTextChanged): the program's own change, a click, or the keyboard
    // (arrow keys, typing).
    enum Cause : std::uint8_t {
        kByProgram,
        kByMouse,
        kByKeyboard,
    };

    int controlId = 0;
    Kind kind = kClicked;
    int item = -1;
    TreeItem treeItem = 0;
    bool on = false;
    Cause cause = kByProgram;
    int x = 0;          // the mouse events' point and buttons
    int y = 0;
    UINT keys = 0;
    int column = -1;    // a list view's click: the column and the part hit
    UINT part = 0;
};

// The codes of kScrolled: a line or page towards the start (up, left) or
// the end, the thumb dragged (track) and let go (position), an end of the
// bar, and the end of the user's action.
enum ScrollBarCode : UINT {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,
};
// One notch of the mouse wheel, and the keys held with it.
inline constexpr int kWheelDelta = 120;
inline constexpr UINT kWheelShift = 0x0004;     // MK_SHIFT
inline constexpr UINT kWheelControl = 0x0008;   // MK_CONTROL

// How often a view moves a tree drag along while the mouse rests.
inline constexpr UINT kTreeDragTickMs = 75;
// One tick of a tree drag's automatic scrolling, with the mouse at screen y
// and the tree's client area reaching from top to bottom (screen y): -1 one
// line up, 1 one line down, 0 none. More than band pixels above or below the
// tree it scrolls at every tick; nearer, only at the third (tick counts 0, 1,
// 2 and scrolls at 2), so a user can creep up to the next line.
QAN_EXPORT int treeDragScrollLines(int y, int top, int bottom, int band, int tick) noexcept;
// A colour (COLORREF, 0x00BBGGRR) that leaves the view's own colour.
inline constexpr DWORD kDefaultColour = 0xFF000000u;

// A picture drawn in a cell: a picture of any image list, in a slot of its
// own width (0: the list's picture width). An index of -1 leaves the slot
// empty, as a row without that state keeps its place.
struct CellPicture {
    ImageListHandle list;
    int index = -1;
    int width = 0;
};

// What a cell shows: the pictures of a cell are at most this many.
inline constexpr int kCellPictures = 4;
// The open box of a row with children (as a tree's expand button).
enum class CellBox : std::uint8_t { kNone, kClosed, kOpen };
// The width of the box's place, at the end of the indent.
inline constexpr int kCellBoxWidth = 18;

// The dotted connector lines of a tree drawn in a cell's indent. The indent
// ends with the row's own place (where its box is drawn), kCellBoxWidth
// wide; each level above has a place as wide to the left of it. A row at
// level n > 0 joins its parent with a line from the top of its own place to
// the middle and on to the icon, carries it down to its next sibling unless
// it is the last child, and carries the lines of its ancestors' next
// siblings through: bit k of through for the place of level k (k < n; from
// level 32 on, none).
struct CellLines {
    int level = 0;                       // 0: a row at the top draws none
    std::uint32_t through = 0;
    bool lastChild = false;
    DWORD colour = kDefaultColour;       // COLORREF; kDefaultColour: no lines
};

// One cell of an owner-data list view, as its owner fills it in when the
// view shows it: the text and icon (the display-info answer) and how the
// cell is drawn (the custom-draw answer), from left to right: the indent
// (with the box in its last kCellBoxWidth pixels), the icon of the list's
// images, the pictures, the text.
struct VirtualCell {
    std::string text;
    int image = -1;   // an index of the list's images; -1: none
    DWORD textColour = kDefaultColour;
    DWORD backColour = kDefaultColour;
    bool bold = false;
    bool italic = false;
    int indent = 0;   // pixels before the box, icon and pictures
    CellBox box = CellBox::kNone;
    CellLines lines;
    int pictureCount = 0;
    CellPicture pictures[kCellPictures];

    bool addPicture(ImageListHandle list, int index, int width = 0) noexcept
    {
        if (pictureCount >= kCellPictures)
            return false;
        pictures[pictureCount++] = {list, index, width};
        return true;
    }
};
// Asked for a cell of an owner-data list view (row and column 0-based).
using VirtualRowSource = std::function<void(int row, int column, VirtualCell& cell)>;

// The tip of a list view's cell or a tree's item, asked of the owner when
// the mouse rests on it (the get-info-tip notification): row and column of
// a list view, or the tree's item. The owner puts the tip into text; an
// empty text shows no tip.
struct InfoTipRequest {
    int row = -1;
    int column = -1;
    TreeItem treeItem = 0;
    std::string text;
};
using InfoTipSource = std::function<void(InfoTipRequest& request)>;

// Where a point of a list view lies (the list's hit test): the parts, as
// bits of part. Points are in the pixels of the list's rows, (0, 0) the top
// left of the first row in sight.
inline constexpr UINT kListHitNowhere = 0x01;     // below the rows or beside the columns
inline constexpr UINT kListHitOnIcon = 0x02;      // the icon or one of the pictures
inline constexpr UINT kListHitOnLabel = 0x04;     // the text, or the cell's free space
inline constexpr UINT kListHitOnBox = 0x10;       // the box of a row with children
inline constexpr UINT kListHitIndent = 0x20;      // the indent beside the box
struct ListHit {
    int row = -1;
    int column = -1;
    UINT part = kListHitNowhere;
    ControlRect cell;   // the cell's rectangle, in the same pixels
};
// The row height a view without a screen (headless) lays a list view out
// with, rows from y 0 and columns from x 0 side by side.
inline constexpr int kHeadlessRowHeight = 17;
inline constexpr int kHeadlessColumnWidth = 100;   // for a column of width 0

// The places of a cell's parts (left to right, as VirtualCell draws them),
// within the cell's rectangle; widths of pictures from their lists.
struct CellLayout {
    ControlRect box;                 // empty without a box
    ControlRect icon;                // empty without an icon
    ControlRect pictures[kCellPictures];
    int textLeft = 0;
};
QAN_EXPORT CellLayout layoutCell(const VirtualCell& cell, ImageListHandle icons, const ControlRect& rect) noexcept;
// The part of a cell under x (kListHitOnBox, kListHitOnIcon, kListHitOnLabel, kListHitIndent).
QAN_EXPORT UINT cellPartAt(const CellLayout& layout, int x) noexcept;

// The template of one control; see DialogTemplate in platform/window.h.
struct ControlTemplate {
    ControlTemplate() = default;
    ControlTemplate(int id, ControlKind kind, std::string text = {}, DWORD style = 0, UINT textId = 0)
        : id(id), kind(kind), text(std::move(text)), style(style), textId(textId)
    {
    }

    int id = 0;
    ControlKind kind = ControlKind::kStatic;
    std::string text;   // used when textId is 0 or its string cannot be loaded
    DWORD style = 0;
    UINT textId = 0;    // a string of the window's resource module
};

// The font of a control's text, as a font description gives it. An empty
// face stands for the window's default font.
struct ControlFont {
    std::string face;   // at most 31 characters
    int height = 0;     // negative: the character height in pixels
    int weight = 400;   // 400 normal, 700 bold

    bool operator==(const ControlFont&) const = default;
};

class QAN_EXPORT Control {
public:
    struct Column {
        std::string text;
        int width = 0;   // in pixels; 0 lets the view choose
        // A picture shown at the header's right edge (a sort arrow); not
        // owned: whoever set it deletes it after taking it away.
        BitmapHandle bitmap{};
    };

    Control(Window& window, const ControlTemplate& tpl);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Window& window() const noexcept { return window_; }
    // The control's own handle, as controls are windows to the callers that
    // take "a combo box window" or "a tree control": valid while its window
    // exists (see controlFromHandle in platform/window.h); empty otherwise.
    WindowHandle handle() const noexcept { return handle_; }
    int id() const noexcept { return id_; }
    ControlKind kind() const noexcept { return kind_; }
    DWORD style() const noexcept { return style_; }
    bool hasStyle(DWORD bits) const noexcept { return (style_ & bits) == bits; }
    // Adds or removes style bits (a read-only edit becoming editable ...).
    void setStyle(DWORD bits, bool on) noexcept;

    // --- Text. For a drop-down-list combo the text is the selected item's.
    std::string text() const;
    // False for kinds without a text of their own (lists, trees, spin, date,
    // progress, tab) and for a drop-down-list combo. An edit cuts the text at
    // its limit, as it would when the text was set.
    bool setText(std::string_view text) noexcept;
    // The edit's character limit; 0 means none.
    int textLimit() const noexcept { return limit_; }
    void setTextLimit(int characters) noexcept;

    const ControlFont& font() const noexcept { return font_; }
    void setFont(const ControlFont& font) noexcept;

    bool isEnabled() const noexcept { return enabled_; }
    void setEnabled(bool on) noexcept;
    bool isVisible() const noexcept { return visible_; }
    void setVisible(bool on) noexcept;

    // --- Check boxes and radio buttons (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
    int checked() const noexcept { return checked_; }
    bool setChecked(int state) noexcept;

    // --- Items of combos, list boxes, list views and tabs. Item data is a
    // 32-bit value; a record's address goes in as a Slot id (platform/slot.h).
    int itemCount() const noexcept;
    // Appends, or with kSorted inserts in text order (ignoring case); the index.
    int addItem(std::string_view text, DWORD data = 0) noexcept;
    // Inserts before index (-1 or the count: at the end); the index, or -1.
    int insertItem(int index, std::string_view text, DWORD data = 0) noexcept;
    bool deleteItem(int index) noexcept;
    void clearItems() noexcept;
    // column 0 is the row's own text; list views have one text per column.
    std::string itemText(int index, int column = 0) const;
    bool setItemText(int index, int column, std::string_view text) noexcept;
    // The item's data; 0 for an index out of range (see hasItem).
    DWORD itemData(int index) const noexcept;
    bool setItemData(int index, DWORD data) noexcept;
    bool hasItem(int index) const noexcept { return index >= 0 && index < itemCount(); }
    // The first item from start + 1 on (wrapping round) whose text equals the
    // given one ignoring case; from the top when start is -1. -1 when none.
    int findItemText(std::string_view text, int start = -1) const noexcept;
    // The first item with this data; -1 when none.
    int findItemData(DWORD data) const noexcept;
    int itemImage(int index) const noexcept;
    bool setItemImage(int index, int image) noexcept;
    // List view check boxes.
    bool itemChecked(int index) const noexcept;
    bool setItemChecked(int index, bool on) noexcept;
    // Sorts the items by a comparison of their data (negative: a before b);
    // the selection moves with its items.
    bool sortItems(const std::function<int(DWORD a, DWORD b)>& compare) noexcept;

    // --- Owner-data list views (style kOwnerData). Rows are only counted
    // here: texts and images come from the source when asked (itemText,
    // itemImage, the view showing a row), so a list of many rows costs no
    // text per row. Adding, inserting, renaming and sorting rows are refused;
    // setVirtualItemCount sets how many there are (the rows from the count on
    // lose their selection), redrawVirtualRows tells the view that the
    // owner's cells changed.
    void setVirtualRowSource(VirtualRowSource source) noexcept;
    bool setVirtualItemCount(int count) noexcept;
    void redrawVirtualRows() noexcept;
    bool isOwnerData() const noexcept { return kind_ == ControlKind::kListView && hasStyle(style::kOwnerData); }
    // The whole cell as the owner fills it in; empty for a row out of range.
    VirtualCell virtualCell(int row, int column) const;

    // --- Where a point of a list view lies: asked of the view, which knows
    // the rows in sight and their heights; a view without a screen lays the
    // rows out kHeadlessRowHeight high from the top, unscrolled.
    ListHit listHitTest(int x, int y) const;
    // The rectangle of a cell in the same pixels; false for a row or column
    // out of range.
    bool listCellRect(int row, int column, ControlRect& out) const;
    // A kMouseDown handler of a list view that used the click (it opened a
    // row): the view then does not select the row as a click would.
    void takeClick() noexcept { clickTaken_ = true; }

    // --- Tool tips of list view cells and tree items, asked of the owner
    // (see InfoTipRequest). Without a source there are none.
    void setInfoTipSource(InfoTipSource source) noexcept { tipSource_ = std::move(source); }
    bool hasInfoTipSource() const noexcept { return static_cast<bool>(tipSource_); }
    std::string listInfoTip(int row, int column) const;
    std::string treeItemInfoTip(TreeItem item) const;
    // Where a list view's tip is about to show, noted by the view before the
    // owner hears of it (kTipShowing): the cell, its left edge and the right
    // edge of the screen it is on, in screen pixels.
    struct TipPlace {
        int row = -1;
        int column = -1;
        int cellLeft = 0;
        int screenRight = 0;

        bool operator==(const TipPlace&) const = default;
    };
    const TipPlace& tipPlace() const noexcept { return tipPlace_; }
    // The widest a tip of the list may be, in pixels; 0: as wide as its text.
    // The view breaks longer lines at blanks to keep within it.
    int tipMaxWidth() const noexcept { return tipMaxWidth_; }
    void setTipMaxWidth(int pixels) noexcept { tipMaxWidth_ = pixels > 0 ? pixels : 0; }
    // Asked during kTipShowing, as a tip told to update itself while it
    // shows: the owner is told kTipShowing again at once. False outside a
    // showing, or when the owner keeps asking (four times at most).
    bool updateTip() noexcept;

    // --- Selection of combos, list boxes, list views and tabs.
    // The selected item; with several selected, the first. -1 when none.
    int selection() const noexcept;
    // Selects one item and clears any other; -1 clears. False for an index
    // out of range (the selection is then unchanged).
    bool setSelection(int index) noexcept;
    // A list of one item with none selected selects it, as there is nothing
    // else a person could choose there; whether it did.
    bool selectSoleItem() noexcept;
    bool itemSelected(int index) const noexcept;
    // Adds or removes one item from a multiple selection; in a single
    // selection, selecting an item clears the other.
    bool setItemSelected(int index, bool on) noexcept;
    std::vector<int> selectedItems() const;
    // How many items are selected, kept as they change: a list view's
    // owner asks it for each row a selection of many rows reports.
    int selectedCount() const noexcept { return selectedCount_; }
    // A list view's view keeps where it is scrolled while its items are
    // changed, and starts again at the top once they were cleared (each
    // clearing counted); asked to, it scrolls the item into sight, once
    // for each asking.
    bool ensureItemVisible(int index) noexcept;
    unsigned listClearSerial() const noexcept { return listClearSerial_; }
    int itemToShow() const noexcept { return itemToShow_; }
    unsigned itemToShowSerial() const noexcept { return itemToShowSerial_; }

    // --- List view columns.
    int columnCount() const noexcept { return static_cast<int>(columns_.size()); }
    int addColumn(std::string_view text, int width = 0) noexcept;
    const Column* column(int index) const noexcept;
    bool setColumnText(int index, std::string_view text) noexcept;
    bool setColumnWidth(int index, int width) noexcept;
    // The empty handle takes the picture away.
    bool setColumnBitmap(int index, BitmapHandle bitmap) noexcept;
    void clearColumns() noexcept;

    // --- Tree items. parent 0 puts the item at the top level; after is
    // kTreeFirst, kTreeLast, kTreeSort or a sibling's handle. 0 on failure.
    TreeItem insertTreeItem(TreeItem parent, TreeItem after, std::string_view text, DWORD data = 0) noexcept;
    // Deletes the item and everything below it; a selection inside moves to none.
    bool deleteTreeItem(TreeItem item) noexcept;
    void clearTree() noexcept;
    bool isTreeItem(TreeItem item) const noexcept;
    // Navigation; 0 when there is no such item.
    TreeItem treeRoot() const noexcept;   // the first top-level item
    TreeItem treeParent(TreeItem item) const noexcept;
    TreeItem treeChild(TreeItem item) const noexcept;   // first child; 0 gives the first top-level item
    TreeItem treeNextSibling(TreeItem item) const noexcept;
    TreeItem treePreviousSibling(TreeItem item) const noexcept;
    std::vector<TreeItem> treeChildren(TreeItem item) const;   // 0: the top-level items
    std::string treeItemText(TreeItem item) const;
    bool setTreeItemText(TreeItem item, std::string_view text) noexcept;
    DWORD treeItemData(TreeItem item) const noexcept;
    bool setTreeItemData(TreeItem item, DWORD data) noexcept;
    // The images shown closed and open; -1 when none.
    int treeItemImage(TreeItem item, bool expandedImage = false) const noexcept;
    bool setTreeItemImage(TreeItem item, int image, int expandedImage) noexcept;
    bool treeItemBold(TreeItem item) const noexcept;
    bool setTreeItemBold(TreeItem item, bool on) noexcept;
    // "Has children" draws the expand button before the children are loaded.
    bool treeItemHasChildren(TreeItem item) const noexcept;
    bool setTreeItemHasChildren(TreeItem item, bool on) noexcept;
    bool treeItemExpanded(TreeItem item) const noexcept;
    bool expandTreeItem(TreeItem item, bool expand) noexcept;
    TreeItem treeSelection() const noexcept { return treeSelection_; }
    // Selects the item (0 clears) and notifies kSelectionChanged when it
    // changed; the view scrolls a new selection into sight once.
    bool selectTreeItem(TreeItem item) noexcept;
    // Counts the selection's changes: the view scrolls to the selection
    // once for each, and leaves the user's scrolling alone in between.
    unsigned treeSelectionSerial() const noexcept { return treeSelectionSerial_; }

    // --- Range and value of spins and progress bars. The value is kept inside the range.
    int rangeLow() const noexcept { return low_; }
    int rangeHigh() const noexcept { return high_; }
    bool setRange(int low, int high) noexcept;
    int value() const noexcept { return value_; }
    bool setValue(int value) noexcept;
    // A scroll bar's page: the part of the whole it shows (the thumb's length).
    int page() const noexcept { return page_; }
    bool setPage(int page) noexcept;

    // --- Placement, for windows that place their own controls; null until placed.
    const ControlRect* placement() const noexcept { return placed_ ? &placement_ : nullptr; }
    void setPlacement(const ControlRect& rect) noexcept;

    // --- Dates. False (date unchanged) when the control holds no date.
    bool date(SYSTEMTIME& out) const noexcept;
    // Null clears the date; only a kShowNone control may hold none.
    bool setDate(const SYSTEMTIME* date) noexcept;
    // How a date control shows its value: a picture of the system's date
    // and time formats ("dd.MM.yyyy", "HH':'mm tt" ...); empty: the view's own.
    const std::string& dateFormat() const noexcept { return dateFormat_; }
    bool setDateFormat(std::string_view picture) noexcept;

    // --- Dragging tree items with the mouse. A kBeginDrag handler that lets
    // the item go calls startTreeDrag; until the drop (or the cancel) the view
    // shows the item's drag image beside the mouse, captures the mouse and
    // scrolls the tree while the mouse is held above or below it
    // (treeDragScrollLines). Starting and ending a drag notifies nothing.
    bool startTreeDrag(TreeItem item) noexcept;
    // The item being dragged; 0 when no drag is under way.
    TreeItem treeDragItem() const noexcept { return treeDragItem_; }
    // The item shown as drop target (the drop highlight); 0 when none.
    TreeItem treeDropTarget() const noexcept { return treeDropTarget_; }
    // The window's own hit test moves the drop highlight (0 removes it),
    // for a drag of the tree's items or of another program's data; the view
    // shows it. False for an item the tree does not hold.
    bool setTreeDropTarget(TreeItem item) noexcept;
    // Ends the drag without a drop.
    void endTreeDrag() noexcept;
    // A list view's row shown as drop target (the Qt view draws it for
    // owner-data lists); -1 when none.
    int listDropRow() const noexcept { return listDropRow_; }
    bool setListDropRow(int row) noexcept;

    // --- Where a tree is scrolled, as its view shows it: the first line
    // shown (top, 0 to topMax) and the pixels scrolled to the right (left,
    // 0 to leftMax); a max of 0 means the tree cannot scroll that way. The
    // line's height and the rows area's size in pixels.
    struct TreeScroll {
        int top = 0;
        int topMax = 0;
        int left = 0;
        int leftMax = 0;
        int itemHeight = 16;
        int width = 0;
        int height = 0;

        bool operator==(const TreeScroll&) const = default;
    };
    const TreeScroll& treeScroll() const noexcept { return treeScroll_; }
    // The view tells what it shows now (the user's scrolling too); nothing is notified.
    void noteTreeScroll(const TreeScroll& scroll) noexcept { treeScroll_ = scroll; }
    // The program scrolls by lines down (negative: up) and pixels to the
    // right (negative: left), each kept inside its range; false when
    // nothing moved.
    bool scrollTree(int lines, int pixels) noexcept;

    // --- Images (platform/imagelist.h). Trees, list views, tool buttons and
    // pictures draw their images (treeItemImage, itemImage, image) from their
    // image list; the control does not own it: whoever set it destroys it,
    // after taking it away. setImageList returns the list it replaces.
    ImageListHandle imageList() const noexcept { return imageList_; }
    ImageListHandle setImageList(ImageListHandle list) noexcept;
    // A tool button's pictures while it is disabled and while the mouse is
    // over it (hot), at the same index as its image; an empty handle: the
    // normal list serves. Owned as the normal list; each returns the list it
    // replaces.
    ImageListHandle disabledImageList() const noexcept { return disabledImageList_; }
    ImageListHandle setDisabledImageList(ImageListHandle list) noexcept;
    ImageListHandle hotImageList() const noexcept { return hotImageList_; }
    ImageListHandle setHotImageList(ImageListHandle list) noexcept;
    // A flat tool button: drawn without edges, its text in the colour
    // (0x00BBGGRR) while the mouse is over it. kNoHotColour: drawn as usual.
    static constexpr DWORD kNoHotColour = 0xFFFFFFFFu;
    DWORD hotTextColour() const noexcept { return hotTextColour_; }
    void setHotTextColour(DWORD colour) noexcept;
    // A static's text colour (0x00BBGGRR), its text centred; kDefaultColour:
    // the window's text colour, left-aligned.
    DWORD textColour() const noexcept { return textColour_; }
    void setTextColour(DWORD colour) noexcept;
    // A tool button's image, or the picture a static shows in place of its
    // text (at the list's size); -1 when none.
    int image() const noexcept { return image_; }
    bool setImage(int index) noexcept;
    // The text shown while the mouse rests on the control; empty: none.
    const std::string& toolTip() const noexcept { return toolTip_; }
    void setToolTip(std::string_view text) noexcept;

private:
    friend class UserInput;
    friend class Window;

    struct Item {
        std::vector<std::string> texts;   // one per column; at least one
        DWORD data = 0;
        int image = -1;
        bool selected = false;
        bool checked = false;
    };
    struct TreeNode {
        TreeItem parent = 0;
        std::vector<TreeItem> children;
        std::string text;
        DWORD data = 0;
        int image = -1;
        int expandedImage = -1;
        bool bold = false;
        bool hasChildren = false;
        bool expanded = false;
        // The children's texts run in sorted order (ignoring case): a sorted
        // insertion then finds its place by halves.
        bool childrenInOrder = true;
        // Where the last sibling step among the children was: a walk from
        // one sibling to the next takes the next at once.
        mutable std::size_t childStep = 0;
    };

    bool hasItems() const noexcept;
    bool isSingleSelect() const noexcept;
    bool isKind(ControlKind a) const noexcept { return kind_ == a; }
    bool isTextKind() const noexcept;
    void changed() noexcept;
    void notify(const ControlEvent& event) noexcept;
    // Selects exactly one row of a list view, notifying per changed row.
    void selectListViewRow(int index) noexcept;
    std::vector<TreeItem>& siblingsOf(TreeItem parent) noexcept;
    bool& siblingsInOrder(TreeItem parent) noexcept;
    bool inOrderAt(const std::vector<TreeItem>& siblings, std::size_t at, std::string_view text) const noexcept;
    bool itemInOrderAt(std::size_t at, std::string_view text) const noexcept;
    // The item's place among its siblings (their count when it is not there).
    std::size_t siblingIndex(const TreeNode& n, TreeItem item) const noexcept;
    const TreeNode* node(TreeItem item) const noexcept;
    TreeNode* node(TreeItem item) noexcept;
    void eraseTreeNode(TreeItem item) noexcept;

    Window& window_;
    WindowHandle handle_;
    int id_;
    ControlKind kind_;
    DWORD style_;
    std::string text_;
    int limit_ = 0;
    ControlFont font_;
    bool enabled_ = true;
    bool visible_ = true;
    int checked_ = 0;
    std::vector<Item> items_;
    bool itemsInOrder_ = true;   // items_' first texts sorted, ignoring case
    int selectedCount_ = 0;   // of items_
    int current_ = -1;   // the selection of single-selection kinds
    std::vector<Column> columns_;
    std::map<TreeItem, TreeNode> tree_;
    std::vector<TreeItem> treeTop_;
    bool treeTopInOrder_ = true;
    mutable std::size_t treeTopStep_ = 0;
    TreeItem nextTreeItem_ = 1;
    TreeItem treeSelection_ = 0;
    unsigned treeSelectionSerial_ = 0;
    unsigned listClearSerial_ = 0;
    int itemToShow_ = -1;
    unsigned itemToShowSerial_ = 0;
    int low_ = 0;
    int high_ = 100;
    int value_ = 0;
    int page_ = 0;
    SYSTEMTIME date_{};
    bool hasDate_ = false;
    std::string dateFormat_;
    ControlRect placement_;
    bool placed_ = false;
    TreeItem treeDragItem_ = 0;
    TreeItem treeDropTarget_ = 0;
    int listDropRow_ = -1;
    TreeScroll treeScroll_;
    ImageListHandle imageList_;
    ImageListHandle disabledImageList_;
    ImageListHandle hotImageList_;
    DWORD hotTextColour_ = kNoHotColour;
    DWORD textColour_ = kDefaultColour;
    int image_ = -1;
    std::string toolTip_;
    VirtualRowSource rowSource_;
    InfoTipSource tipSource_;
    TipPlace tipPlace_;
    int tipMaxWidth_ = 0;
    int tipDepth_ = 0;   // kTipShowing notifications under way
    bool clickTaken_ = false;
};

} // namespace plat
