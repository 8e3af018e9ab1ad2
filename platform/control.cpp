// platform/control.cpp — the state of one control and the changes a program
// makes to it.

#include "platform/control.h"

#include "platform/window.h"
#include "platform/windowview.h"

#include <algorithm>
#include <ctime>
#include <functional>

namespace plat {
namespace {

// Folds only A to Z and passes every other byte through, so the result does not depend on the
// locale and bytes of non-ASCII characters stay as they are.
char foldAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares ignoring the case of ASCII letters, as sorted lists do here.
int compareFolded(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The bytes are compared as unsigned, so values of 0x80 and above sort after all ASCII
        // whether or not plain char is signed on the platform.
        const auto ca = static_cast<unsigned char>(foldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(foldAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is the start of the other, the shorter comes first: "Bob" against "bobby"
    // gives -1, while "Bob" against "bob" gives 0 and counts as equal.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The text a sorted list orders an item by (an owner-data row has none).
template <class Item>
std::string_view firstText(const Item& item) noexcept
{
    // An owner-data row is a default-made Item whose texts may be empty, so front() is taken only
    // after the check.
    return item.texts.empty() ? std::string_view() : std::string_view(item.texts.front());
}

bool isLeapYear(int year) noexcept
{
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Checks the date and time fields against the calendar. wDayOfWeek is not looked at, so a caller's
// value for it is neither refused nor corrected.
bool isValidDate(const SYSTEMTIME& t) noexcept
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1)
        return false;
    // The month has been checked by now, so it can index kDays. February 2024 allows 28 + 1 = 29
    // days, February 2023 only 28.
    const int days = kDays[t.wMonth - 1] + (t.wMonth == 2 && isLeapYear(t.wYear) ? 1 : 0);
    return t.wDay <= days && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Tree handles count up from 1 and stay below the kTree... markers.
constexpr TreeItem kLastTreeHandle = 0xFFFF0000u;

} // namespace

const char* controlKindName(ControlKind kind) noexcept
{
    // The switch has no default, so a compiler can warn when a new ControlKind lacks a name. A
    // value outside the enumeration falls through to the plain "control" below.
    switch (kind) {
    case ControlKind::kStatic: return "static";
    case ControlKind::kEdit: return "edit";
    case ControlKind::kButton: return "button";
    case ControlKind::kCheckBox: return "check box";
    case ControlKind::kRadio: return "radio button";
    case ControlKind::kCombo: return "combo box";
    case ControlKind::kListBox: return "list box";
    case ControlKind::kListView: return "list view";
    case ControlKind::kTree: return "tree";
    case ControlKind::kSpin: return "spin";
    case ControlKind::kDate: return "date";
    case ControlKind::kProgress: return "progress bar";
    case ControlKind::kTab: return "tab";
    }
    return "control";
}

Control::Control(Window& window, const ControlTemplate& tpl)
    : window_(window), id_(tpl.id), kind_(tpl.kind), style_(tpl.style), text_(tpl.text)
{
    // The style bits only supply the starting state. From here on setEnabled and setVisible change
    // these two fields and leave style_ alone.
    enabled_ = (style_ & style::kDisabled) == 0;
    visible_ = (style_ & style::kHidden) == 0;
    if (kind_ == ControlKind::kDate && !hasStyle(style::kShowNone)) {
        // A date control always shows a date; it starts at today's.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // localtime_r fills the caller's own tm, so controls made on several threads do not share
        // a buffer. If it fails, date_ and hasDate_ keep their initial values.
        if (localtime_r(&now, &local)) {
            // tm counts years from 1900 and months from 0, whereas SYSTEMTIME holds the full year
            // and months from 1: tm_year 124 and tm_mon 0 become January 2024.
            date_.wYear = static_cast<WORD>(local.tm_year + 1900);
            date_.wMonth = static_cast<WORD>(local.tm_mon + 1);
            date_.wDayOfWeek = static_cast<WORD>(local.tm_wday);
            date_.wDay = static_cast<WORD>(local.tm_mday);
            hasDate_ = true;
        }
    }
}

Control::~Control()
{
    // This calls into the window through a reference, so the window must still be alive when its
    // controls are destroyed.
    window_.takeHandle(*this);
}

void Control::setStyle(DWORD bits, bool on) noexcept
{
    // All the given bits are set or cleared together, and the others are kept. When the outcome
    // equals the present style the window is not told.
    const DWORD next = on ? (style_ | bits) : (style_ & ~bits);
    if (next == style_)
        return;
    style_ = next;
    changed();
}

// Tells which kinds setText accepts. A combo box counts only while its edit field can be typed
// into; otherwise its text is that of the selected item.
bool Control::isTextKind() const noexcept
{
    switch (kind_) {
    case ControlKind::kStatic:
    case ControlKind::kEdit:
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadio:
        return true;
    case ControlKind::kCombo:
        return hasStyle(style::kEditableCombo);
    default:
        return false;
    }
}

bool Control::hasItems() const noexcept
{
    // Item methods rely on this test: for other kinds itemCount gives 0, and adding, sorting or
    // selecting items is refused. Trees are not among them, as they keep their nodes apart in
    // tree_.
    return kind_ == ControlKind::kCombo || kind_ == ControlKind::kListBox || kind_ == ControlKind::kListView ||
           kind_ == ControlKind::kTab;
}

bool Control::isSingleSelect() const noexcept
{
    // Combo boxes and tabs are single-select whatever their style says; only list boxes and list
    // views heed kMultiSelect.
    return !((kind_ == ControlKind::kListBox || kind_ == ControlKind::kListView) && hasStyle(style::kMultiSelect));
}

// The one way by which the setters here report altered state to the window. Most compare first and
// call it only on a real difference, so repeated identical calls cost little.
void Control::changed() noexcept
{
    window_.controlChanged(*this);
}

// Hands an event to the window for the program. Callers store the new state before they call this,
// so that a handler that reads the control back finds the values the event speaks of.
void Control::notify(const ControlEvent& event) noexcept
{
    window_.deliver(event);
}

// --- Text

std::string Control::text() const
{
    // A combo box without an edit field does not use text_; its text is read from the selected
    // item each time and is empty when nothing is selected.
    if (kind_ == ControlKind::kCombo && !hasStyle(style::kEditableCombo)) {
        const int sel = selection();
        return sel >= 0 ? items_[static_cast<std::size_t>(sel)].texts[0] : std::string();
    }
    return text_;
}

bool Control::setText(std::string_view text) noexcept
{
    if (!isTextKind())
        return false;
    // A limit of 0 means no limit. With a limit of 5, an edit given "abcdefg" takes "abcde"; the
    // cut comes before the comparison, so setting the same long text twice reports one change
    // only.
    if (kind_ == ControlKind::kEdit && limit_ > 0 && text.size() > static_cast<std::size_t>(limit_))
        text = text.substr(0, static_cast<std::size_t>(limit_));
    if (text_ == text)
        return true;
    text_.assign(text);
    changed();
    // Only kinds the user can type into report kTextChanged; a static or button is redrawn without
    // an event.
    if (kind_ == ControlKind::kEdit || kind_ == ControlKind::kCombo)
        notify({id_, ControlEvent::kTextChanged});
    return true;
}

void Control::setTextLimit(int characters) noexcept
{
    // Negative values become 0, which setText takes as unlimited. Text already in the control is
    // not cut here.
    limit_ = std::max(0, characters);
}

void Control::setPlacement(const ControlRect& rect) noexcept
{
    // placed_ is tested as well, so that the first placement is recorded even when it equals the
    // initial value of placement_.
    if (placed_ && placement_ == rect)
        return;
    placement_ = rect;
    placed_ = true;
    changed();
}

void Control::setFont(const ControlFont& font) noexcept
{
    if (font_ == font)
        return;
    try {
        font_ = font;
    } catch (...) {
        return;   // the font stays as it was
    }
    changed();
}

void Control::setEnabled(bool on) noexcept
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    changed();
}

void Control::setVisible(bool on) noexcept
{
    if (visible_ == on)
        return;
    visible_ = on;
    changed();
}

bool Control::setChecked(int state) noexcept
{
    if (kind_ != ControlKind::kCheckBox && kind_ != ControlKind::kRadio)
        return false;
    if (state < BST_UNCHECKED || state > BST_INDETERMINATE)
        return false;
    // The third state needs a check box with kThreeState. Radio buttons never take it, and a check
    // box without the style refuses it and keeps its present state.
    if (state == BST_INDETERMINATE && !(kind_ == ControlKind::kCheckBox && hasStyle(style::kThreeState)))
        return false;
    if (checked_ != state) {
        checked_ = state;
        changed();
    }
    return true;
}

// --- Items

int Control::itemCount() const noexcept
{
    return hasItems() ? static_cast<int>(items_.size()) : 0;
}

int Control::addItem(std::string_view text, DWORD data) noexcept
{
    if (!hasItems())
        return -1;
    int at = static_cast<int>(items_.size());
    if ((kind_ == ControlKind::kCombo || kind_ == ControlKind::kListBox) && hasStyle(style::kSorted)) {
        // Before the first item that sorts after the new one, as a walk from
        // the top finds it; items still in order are searched by halves, so
        // that each place of a long sorted list takes log n comparisons, not n.
        const auto sortsAfter = [text](const Item& item) { return compareFolded(firstText(item), text) > 0; };
        // partition_point is valid only if all items that do not sort after text stand before
        // those that do, which itemsInOrder_ vouches for. In "apple", "Bob", "cat" a new "bob" is
        // equal to "Bob", so it goes to index 2, behind it.
        const auto place = itemsInOrder_ ? std::partition_point(items_.begin(), items_.end(), std::not_fn(sortsAfter))
                                         : std::find_if(items_.begin(), items_.end(), sortsAfter);
        at = static_cast<int>(place - items_.begin());
    }
    return insertItem(at, text, data);
}

// Tells whether text could be inserted at this index without breaking the folded order, by
// comparing it with the item before and the one it would push down. Either neighbour may be
// missing at the ends, and equal texts are in order.
bool Control::itemInOrderAt(std::size_t at, std::string_view text) const noexcept
{
    return (at == 0 || compareFolded(firstText(items_[at - 1]), text) <= 0) &&
           (at >= items_.size() || compareFolded(text, firstText(items_[at])) <= 0);
}

int Control::insertItem(int index, std::string_view text, DWORD data) noexcept
{
    // Owner-data rows are made only through setVirtualItemCount, so inserting an item with a text
    // of its own is refused for them.
    if (!hasItems() || isOwnerData())
        return -1;
    // A negative index appends. An index equal to the count is also valid and appends too;
    // anything larger is refused.
    if (index < 0)
        index = static_cast<int>(items_.size());
    if (index > static_cast<int>(items_.size()))
        return -1;
    // This has to run before the insertion, while items_[index] is still the item that will
    // follow. Once false the flag stays false through later inserts, until clearItems or sortItems
    // sets it anew.
    itemsInOrder_ = itemsInOrder_ && itemInOrderAt(static_cast<std::size_t>(index), text);
    Item item;
    item.texts.emplace_back(text);
    item.data = data;
    items_.insert(items_.begin() + index, std::move(item));
    changed();
    return index;
}

bool Control::deleteItem(int index) noexcept
{
    if (!hasItem(index))
        return false;
    // selectedCount_ must match the selected flags in items_, so the count is lowered while the
    // row still exists. itemsInOrder_ needs no update, because taking an item out of an ordered
    // list leaves it ordered.
    if (items_[static_cast<std::size_t>(index)].selected)
        --selectedCount_;
    items_.erase(items_.begin() + index);
    // The drop mark is dropped if it now points past the end: with 5 rows and the mark on row 4,
    // deleting any row leaves indices 0 to 3.
    if (listDropRow_ >= itemCount())
        listDropRow_ = -1;
    changed();
    return true;
}

void Control::clearItems() noexcept
{
    if (items_.empty())
        return;
    items_.clear();
    // An empty list is in order by definition, so a sorted list that is refilled gets the search
    // by halves back even if its order had been broken before.
    itemsInOrder_ = true;
    selectedCount_ = 0;
    listDropRow_ = -1;
    ++listClearSerial_;
    changed();
}

bool Control::ensureItemVisible(int index) noexcept
{
    if (!hasItem(index))
        return false;
    itemToShow_ = index;
    // The serial goes up on every request, so asking for the same row twice can be told from
    // asking once, even though itemToShow_ does not change.
    ++itemToShowSerial_;
    changed();
    return true;
}

std::string Control::itemText(int index, int column) const
{
    if (!hasItem(index) || column < 0)
        return {};
    // The control holds no texts for owner-data rows, so each call asks the row source afresh.
    // Without a source the text of a default-made cell is returned.
    if (isOwnerData()) {
        VirtualCell cell;
        if (rowSource_)
            rowSource_(index, column, cell);
        return cell.text;
    }
    const auto& texts = items_[static_cast<std::size_t>(index)].texts;
    // A row stores texts only up to the highest column that was set, so a column beyond them reads
    // as empty rather than as an error.
    return static_cast<std::size_t>(column) < texts.size() ? texts[static_cast<std::size_t>(column)] : std::string();
}

bool Control::setItemText(int index, int column, std::string_view text) noexcept
{
    if (!hasItem(index) || column < 0 || isOwnerData())
        return false;
    // Only list views have texts beyond column 0, and only for existing columns. A list view with
    // no columns counts as having one, so column 1 is refused there.
    if (column > 0 && !(kind_ == ControlKind::kListView && column < std::max(1, columnCount())))
        return false;
    const auto at = static_cast<std::size_t>(index);
    // Only this item's text changes, so comparing it with the two neighbours is enough to keep the
    // flag right. The item itself is skipped, hence at + 1 here where itemInOrderAt uses at.
    if (column == 0 && itemsInOrder_)
        itemsInOrder_ = (at == 0 || compareFolded(firstText(items_[at - 1]), text) <= 0) &&
                        (at + 1 >= items_.size() || compareFolded(text, firstText(items_[at + 1])) <= 0);
    auto& texts = items_[at].texts;
    if (texts.size() <= static_cast<std::size_t>(column))
        texts.resize(static_cast<std::size_t>(column) + 1);
    texts[static_cast<std::size_t>(column)].assign(text);
    changed();
    return true;
}

DWORD Control::itemData(int index) const noexcept
{
    return hasItem(index) ? items_[static_cast<std::size_t>(index)].data : 0;
}

bool Control::setItemData(int index, DWORD data) noexcept
{
    if (!hasItem(index))
        return false;
    items_[static_cast<std::size_t>(index)].data = data;
    return true;
}

int Control::findItemText(std::string_view text, int start) const noexcept
{
    const int n = itemCount();
    if (n == 0)
        return -1;
    // The search begins behind start and wraps round, so start itself is looked at last. With 4
    // items and start 2 the order is 3, 0, 1, 2; with start -1 it is 0, 1, 2, 3.
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        // Matches the whole text, ignoring ASCII case, not a prefix. The conditional yields a
        // temporary string that lives until the comparison is done, so the view into it holds.
        if (compareFolded(isOwnerData() ? itemText(i) : items_[static_cast<std::size_t>(i)].texts[0], text) == 0)
            return i;
    }
    return -1;
}

// Returns the lowest index whose data matches. Searching for 0 also finds items whose data was
// left at 0.
int Control::findItemData(DWORD data) const noexcept
{
    for (int i = 0; i < itemCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].data == data)
            return i;
    return -1;
}

int Control::itemImage(int index) const noexcept
{
    // For owner-data rows the picture comes from column 0 of the row source, not from the image
    // stored in items_.
    if (isOwnerData() && hasItem(index)) {
        VirtualCell cell;
        if (rowSource_)
            rowSource_(index, 0, cell);
        return cell.image;
    }
    return hasItem(index) ? items_[static_cast<std::size_t>(index)].image : -1;
}

bool Control::setItemImage(int index, int image) noexcept
{
    if (!hasItem(index))
        return false;
    items_[static_cast<std::size_t>(index)].image = image;
    changed();
    return true;
}

bool Control::itemChecked(int index) const noexcept
{
    return kind_ == ControlKind::kListView && hasItem(index) && items_[static_cast<std::size_t>(index)].checked;
}

bool Control::setItemChecked(int index, bool on) noexcept
{
    if (kind_ != ControlKind::kListView || !hasItem(index))
        return false;
    Item& item = items_[static_cast<std::size_t>(index)];
    if (item.checked == on)
        return true;
    item.checked = on;
    changed();
    // The event goes out last, after flag and redraw request: a handler may add or delete rows,
    // after which the reference item could no longer be used. Setting the present state again
    // sends nothing.
    notify({id_, ControlEvent::kItemChecked, index, 0, on});
    return true;
}

// Orders items by the caller's comparison of their data values, not by text; a negative result
// puts a before b. Items it calls equal keep their order. The comparison must be consistent and
// must not alter the list, since it runs in the middle of the sort.
bool Control::sortItems(const std::function<int(DWORD a, DWORD b)>& compare) noexcept
{
    if (!hasItems() || !compare || isOwnerData())
        return false;
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const Item& a, const Item& b) { return compare(a.data, b.data) < 0; });
    // The caller's order need not be the text order, so the flag is worked out again from the
    // texts. Otherwise addItem could search by halves in a list that is not sorted that way.
    itemsInOrder_ = std::is_sorted(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return compareFolded(firstText(a), firstText(b)) < 0;
    });
    changed();
    return true;
}

// --- Owner-data list views

void Control::setVirtualRowSource(VirtualRowSource source) noexcept
{
    rowSource_ = std::move(source);
    changed();
}

bool Control::setVirtualItemCount(int count) noexcept
{
    if (!isOwnerData() || count < 0)
        return false;
    const auto n = static_cast<std::size_t>(count);
    // An unchanged count reports nothing. When the rows' contents change but their number does
    // not, redrawVirtualRows is what asks for the redraw.
    if (n == items_.size())
        return true;
    // The rows keep only their state; the texts stay the owner's.
    for (std::size_t i = n; i < items_.size(); ++i)
        selectedCount_ -= items_[i].selected ? 1 : 0;
    // Selections of rows that vanish were taken off the count just above: with rows 3 and 8 of 10
    // selected, a count of 5 leaves selectedCount_ at 1. Growing adds default rows, and rows that
    // stay keep their state.
    items_.resize(n);
    if (listDropRow_ >= count)
        listDropRow_ = -1;
    changed();
    return true;
}

void Control::redrawVirtualRows() noexcept
{
    if (isOwnerData())
        changed();
}

VirtualCell Control::virtualCell(int row, int column) const
{
    VirtualCell cell;
    // Every condition that fails leads to a default-made cell, so callers need no check of their
    // own before they use the result.
    if (isOwnerData() && hasItem(row) && column >= 0 && rowSource_)
        rowSource_(row, column, cell);
    return cell;
}

// --- Hit tests and cell places

namespace {

int headlessColumnWidth(const Control& c, int column)
{
    const Control::Column* col = c.column(column);
    return col && col->width > 0 ? col->width : kHeadlessColumnWidth;
}

} // namespace

bool Control::listCellRect(int row, int column, ControlRect& out) const
{
    if (kind_ != ControlKind::kListView || !hasItem(row) || column < 0 || column >= std::max(1, columnCount()))
        return false;
    // The view's answer comes first. Only when it has none are the cells laid out from the origin:
    // columns side by side by width, rows of equal height, with no header or scrolling.
    // listHitTest uses the same layout, so the two agree.
    if (windowView().listCellRect(*this, row, column, &out))
        return true;
    int left = 0;
    for (int k = 0; k < column; ++k)
        left += headlessColumnWidth(*this, k);
    out = {left, row * kHeadlessRowHeight, left + headlessColumnWidth(*this, column),
           (row + 1) * kHeadlessRowHeight};
    return true;
}

ListHit Control::listHitTest(int x, int y) const
{
    ListHit hit;
    if (kind_ != ControlKind::kListView)
        return hit;
    if (windowView().listHitTest(*this, x, y, &hit))
        return hit;
    // Starts again from an empty hit, so that nothing the view may have written before it declined
    // is kept.
    hit = {};
    // Integer division rounds towards zero, so without this check a y just above the list would be
    // taken for row 0.
    if (x < 0 || y < 0)
        return hit;
    const int row = y / kHeadlessRowHeight;
    if (!hasItem(row))
        return hit;
    int left = 0;
    for (int k = 0; k < std::max(1, columnCount()); ++k) {
        const int width = headlessColumnWidth(*this, k);
        // Columns are tried from the left, so x only needs comparing with the right edge. An x
        // beyond the last column leaves the loop and returns a hit without a row.
        if (x < left + width) {
            hit.row = row;
            hit.column = k;
            hit.cell = {left, row * kHeadlessRowHeight, left + width, (row + 1) * kHeadlessRowHeight};
            const VirtualCell cell = virtualCell(row, k);
            hit.part = cellPartAt(layoutCell(cell, imageList_, hit.cell), x);
            return hit;
        }
        left += width;
    }
    return hit;
}

// Places the parts of a cell from left to right: indent, icon, pictures, text. With rect.left 100,
// indent 20 and an icon 16 wide, the icon takes 120 to 136 and the text starts at 138.
CellLayout layoutCell(const VirtualCell& cell, ImageListHandle icons, const ControlRect& rect) noexcept
{
    CellLayout layout;
    int x = rect.left + std::max(0, cell.indent);
    // The box lies inside the indent, ending where the icon begins, so it does not move x. It is
    // cut at the cell's left edge; with no indent its width is 0 and cellPartAt cannot hit it.
    if (cell.box != CellBox::kNone)
        layout.box = {std::max(rect.left, x - kCellBoxWidth), rect.top, x, rect.bottom};
    int width = 0, height = 0;
    if (cell.image >= 0 && imageListSize(icons, &width, &height)) {
        layout.icon = {x, rect.top, x + width, rect.bottom};
        x += width;
    }
    for (int i = 0; i < std::min(cell.pictureCount, kCellPictures); ++i) {
        const CellPicture& p = cell.pictures[i];
        int w = p.width;
        // A picture's own width wins; otherwise the image list gives it. If the list cannot be
        // measured the picture gets width 0 and takes no room.
        if (w <= 0 && !imageListSize(p.list, &w, &height))
            w = 0;
        layout.pictures[i] = {x, rect.top, x + w, rect.bottom};
        x += w;
    }
    // The gap of 2 is added only if an icon or picture moved x. The result is held to the cell's
    // right edge, so in a narrow cell the text has no room but does not start outside.
    layout.textLeft = std::min(x + (x > rect.left + std::max(0, cell.indent) ? 2 : 0), rect.right);
    return layout;
}

UINT cellPartAt(const CellLayout& layout, int x) noexcept
{
    // Parts that are absent have empty rectangles, which the width test rules out. The right edge
    // is exclusive, so a point between two touching parts belongs to the right one.
    const auto inside = [x](const ControlRect& r) { return r.width() > 0 && x >= r.left && x < r.right; };
    if (inside(layout.box))
        return kListHitOnBox;
    if (inside(layout.icon))
        return kListHitOnIcon;
    for (const ControlRect& r : layout.pictures)
        if (inside(r))
            return kListHitOnIcon;
    // What is left is either indent or label, split where the first visible part begins. With the
    // icon at 120 to 136 and text at 138, x 110 is indent, while 137, in the gap, counts as label.
    const int picturesStart = layout.icon.width() > 0 ? layout.icon.left
                              : layout.pictures[0].width() > 0 ? layout.pictures[0].left
                                                               : layout.textLeft;
    return x < std::min(picturesStart, layout.textLeft) ? kListHitIndent : kListHitOnLabel;
}

// --- Tool tips

std::string Control::listInfoTip(int row, int column) const
{
    if (kind_ != ControlKind::kListView || !tipSource_ || !hasItem(row) || column < 0)
        return {};
    InfoTipRequest request;
    request.row = row;
    request.column = column;
    tipSource_(request);
    return request.text;
}

std::string Control::treeItemInfoTip(TreeItem item) const
{
    if (kind_ != ControlKind::kTree || !tipSource_ || !isTreeItem(item))
        return {};
    InfoTipRequest request;
    request.treeItem = item;
    tipSource_(request);
    return request.text;
}

bool Control::updateTip() noexcept
{
    // A tip that asks to update itself while the owner is being told would
    // tell it again without end; a handler gets four rounds.
    if (tipDepth_ == 0 || tipDepth_ > 4)
        return false;
    ++tipDepth_;
    ControlEvent event{id_, ControlEvent::kTipShowing, tipPlace_.row};
    event.column = tipPlace_.column;
    notify(event);
    --tipDepth_;
    return true;
}

// --- Selection

int Control::selection() const noexcept
{
    // With several items selected this gives the lowest index; selectedItems returns them all.
    for (int i = 0; i < itemCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].selected)
            return i;
    return -1;
}

void Control::selectListViewRow(int index) noexcept
{
    // Rows lose their selection first, then the new one gains it, one
    // notification per row that changed, as the list view reports them.
    for (int i = 0; i < itemCount(); ++i) {
        Item& item = items_[static_cast<std::size_t>(i)];
        if (i != index && item.selected) {
            // Flag and count are both changed before the event, so a handler sees them agree.
            // Moving the selection from row 2 to row 5 sends "2 off", then "5 on"; index -1 sends
            // only the first.
            item.selected = false;
            --selectedCount_;
            notify({id_, ControlEvent::kSelectionChanged, i, 0, false});
        }
    }
    if (index >= 0 && !items_[static_cast<std::size_t>(index)].selected) {
        items_[static_cast<std::size_t>(index)].selected = true;
        ++selectedCount_;
        notify({id_, ControlEvent::kSelectionChanged, index, 0, true});
    }
}

bool Control::setSelection(int index) noexcept
{
    if (!hasItems() || (index != -1 && !hasItem(index)))
        return false;
    // List views take their own path because they report each row that changes; the loop below
    // serves the other kinds and sends no events.
    if (kind_ == ControlKind::kListView) {
        changed();
        selectListViewRow(index);
        return true;
    }
    bool differs = false;
    for (int i = 0; i < itemCount(); ++i) {
        Item& item = items_[static_cast<std::size_t>(i)];
        if (item.selected != (i == index)) {
            item.selected = (i == index);
            // The count moves by one for each flag that flips, so it stays right whether items
            // were selected before or not.
            selectedCount_ += item.selected ? 1 : -1;
            differs = true;
        }
    }
    // An editable combo box keeps its text in text_, so the item's text has to be copied there, or
    // emptied for -1. Other combo boxes read it from the item in text().
    if (kind_ == ControlKind::kCombo && hasStyle(style::kEditableCombo))
        text_ = index >= 0 ? items_[static_cast<std::size_t>(index)].texts[0] : std::string();
    if (differs)
        changed();
    return true;
}

bool Control::selectSoleItem() noexcept
{
    // Selects only if there is exactly one item and it is not selected yet. The result is true
    // only when this call made the selection, not when it already stood.
    return itemCount() == 1 && selection() < 0 && setSelection(0);
}

bool Control::itemSelected(int index) const noexcept
{
    return hasItem(index) && items_[static_cast<std::size_t>(index)].selected;
}

bool Control::setItemSelected(int index, bool on) noexcept
{
    if (!hasItem(index))
        return false;
    // A single-select control goes through setSelection, so that selecting one item clears the
    // rest. Switching off an item that is not selected must leave the real selection alone and
    // just succeeds.
    if (isSingleSelect())
        return on ? setSelection(index) : (itemSelected(index) ? setSelection(-1) : true);
    Item& item = items_[static_cast<std::size_t>(index)];
    if (item.selected == on)
        return true;
    item.selected = on;
    selectedCount_ += on ? 1 : -1;
    changed();
    if (kind_ == ControlKind::kListView)
        notify({id_, ControlEvent::kSelectionChanged, index, 0, on});
    return true;
}

std::vector<int> Control::selectedItems() const
{
    std::vector<int> out;
    for (int i = 0; i < itemCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].selected)
            out.push_back(i);
    return out;
}

// --- Columns

int Control::addColumn(std::string_view text, int width) noexcept
{
    if (kind_ != ControlKind::kListView)
        return -1;
    columns_.push_back({std::string(text), std::max(0, width)});
    changed();
    return columnCount() - 1;
}

const Control::Column* Control::column(int index) const noexcept
{
    // The pointer leads into columns_ and must not be kept across addColumn or clearColumns, which
    // may move or destroy the columns.
    return (index >= 0 && index < columnCount()) ? &columns_[static_cast<std::size_t>(index)] : nullptr;
}

bool Control::setColumnText(int index, std::string_view text) noexcept
{
    if (!column(index))
        return false;
    columns_[static_cast<std::size_t>(index)].text.assign(text);
    changed();
    return true;
}

bool Control::setColumnWidth(int index, int width) noexcept
{
    if (!column(index))
        return false;
    columns_[static_cast<std::size_t>(index)].width = std::max(0, width);
    changed();
    return true;
}

bool Control::setColumnBitmap(int index, BitmapHandle bitmap) noexcept
{
    if (!column(index))
        return false;
    columns_[static_cast<std::size_t>(index)].bitmap = bitmap;
    changed();
    return true;
}

void Control::clearColumns() noexcept
{
    if (columns_.empty())
        return;
    columns_.clear();
    changed();
}

// --- Tree

const Control::TreeNode* Control::node(TreeItem item) const noexcept
{
    // Tree methods look their items up here, so a stale handle, the handle 0 or a control of
    // another kind all come back as null.
    if (kind_ != ControlKind::kTree)
        return nullptr;
    auto it = tree_.find(item);
    return it == tree_.end() ? nullptr : &it->second;
}

Control::TreeNode* Control::node(TreeItem item) noexcept
{
    if (kind_ != ControlKind::kTree)
        return nullptr;
    auto it = tree_.find(item);
    return it == tree_.end() ? nullptr : &it->second;
}

std::vector<TreeItem>& Control::siblingsOf(TreeItem parent) noexcept
{
    // Parent 0 stands for the top level, which has no node. For any other parent the node must
    // exist, since at() throws and this is noexcept; callers check it first.
    return parent == 0 ? treeTop_ : tree_.at(parent).children;
}

bool& Control::siblingsInOrder(TreeItem parent) noexcept
{
    return parent == 0 ? treeTopInOrder_ : tree_.at(parent).childrenInOrder;
}

// The tree's counterpart of itemInOrderAt: at is the place where text would be inserted, and the
// siblings there and just before are its neighbours.
bool Control::inOrderAt(const std::vector<TreeItem>& siblings, std::size_t at, std::string_view text) const noexcept
{
    return (at == 0 || compareFolded(tree_.at(siblings[at - 1]).text, text) <= 0) &&
           (at >= siblings.size() || compareFolded(text, tree_.at(siblings[at]).text) <= 0);
}

TreeItem Control::insertTreeItem(TreeItem parent, TreeItem after, std::string_view text, DWORD data) noexcept
{
    // The counter stops short of the marker values, so no handle can be mistaken for kTreeFirst,
    // kTreeSort or kTreeLast. Deleting and clearing do not turn it back, so a handle is not given
    // out twice.
    if (kind_ != ControlKind::kTree || (parent != 0 && !node(parent)) || nextTreeItem_ >= kLastTreeHandle)
        return 0;
    std::vector<TreeItem>& siblings = siblingsOf(parent);
    bool& inOrder = siblingsInOrder(parent);
    std::size_t at = siblings.size();
    if (after == kTreeFirst) {
        at = 0;
    } else if (after == kTreeSort) {
        // Before the first sibling that sorts after the new one, as a walk
        // from the first finds it; siblings still in order (all of a folder
        // filled sorted) are searched by halves, so that each place in a
        // folder of many items takes log n comparisons, not n.
        const auto sortsAfter = [&](TreeItem sibling) { return compareFolded(tree_.at(sibling).text, text) > 0; };
        const auto place = inOrder ? std::partition_point(siblings.begin(), siblings.end(), std::not_fn(sortsAfter))
                                   : std::find_if(siblings.begin(), siblings.end(), sortsAfter);
        at = static_cast<std::size_t>(place - siblings.begin());
    } else if (after != kTreeLast) {
        auto it = std::find(siblings.begin(), siblings.end(), after);
        // An after that is no child of this parent is refused before anything is altered, so a
        // failed insertion leaves tree and counter as they were.
        if (it == siblings.end())
            return 0;
        at = static_cast<std::size_t>(it - siblings.begin()) + 1;
    }
    // Updated before the handle is inserted, for inOrderAt reads the siblings as they stand.
    // Placing an item first, last or after another may break the order, and later kTreeSort
    // insertions then walk from the top.
    inOrder = inOrder && inOrderAt(siblings, at, text);
    const TreeItem handle = nextTreeItem_++;
    TreeNode n;
    n.parent = parent;
    n.text.assign(text);
    n.data = data;
    // siblings and inOrder refer into the parent's node and are used across this insertion, so
    // tree_ must be a map whose elements stay in place when it grows, as with std::map and
    // std::unordered_map.
    tree_.emplace(handle, std::move(n));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), handle);
    changed();
    return handle;
}

// Erases a node with all below it, children first, and clears selection, drop target and drag
// where they point at an erased item. It does not touch the parent's child list; deleteTreeItem
// has already done that.
void Control::eraseTreeNode(TreeItem item) noexcept
{
    auto it = tree_.find(item);
    if (it == tree_.end())
        return;
    // The child list is moved out before the recursion, so the walk does not depend on storage
    // inside a map that is being erased from.
    const std::vector<TreeItem> children = std::move(it->second.children);
    for (TreeItem child : children)
        eraseTreeNode(child);
    if (treeSelection_ == item)
        treeSelection_ = 0;
    if (treeDropTarget_ == item)
        treeDropTarget_ = 0;
    if (treeDragItem_ == item)
        endTreeDrag();
    tree_.erase(item);
}

bool Control::deleteTreeItem(TreeItem item) noexcept
{
    const TreeNode* n = node(item);
    if (!n)
        return false;
    // The handle leaves its parent's list first, while n is still valid; after eraseTreeNode the
    // node and its parent field are gone. The order flag can stay, as removal does not unsort the
    // siblings.
    std::vector<TreeItem>& siblings = siblingsOf(n->parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    eraseTreeNode(item);
    changed();
    return true;
}

void Control::clearTree() noexcept
{
    if (kind_ != ControlKind::kTree || tree_.empty())
        return;
    tree_.clear();
    treeTop_.clear();
    treeTopInOrder_ = true;
    treeSelection_ = 0;
    // Runs after the tree is empty and drops both drag item and drop target, since either would
    // name a node that no longer exists.
    endTreeDrag();
    changed();
}

bool Control::isTreeItem(TreeItem item) const noexcept
{
    return node(item) != nullptr;
}

TreeItem Control::treeRoot() const noexcept
{
    return (kind_ == ControlKind::kTree && !treeTop_.empty()) ? treeTop_.front() : 0;
}

TreeItem Control::treeParent(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    return n ? n->parent : 0;
}

TreeItem Control::treeChild(TreeItem item) const noexcept
{
    // Item 0 stands for the invisible parent of the top level, so its first child is the root
    // returned by treeRoot.
    if (item == 0)
        return treeRoot();
    const TreeNode* n = node(item);
    return (n && !n->children.empty()) ? n->children.front() : 0;
}

// Finds an item's place among its siblings, trying the place remembered from the last step first.
// The memory is only a hint and is checked against the list, so insertions and deletions need not
// maintain it; a wrong hint costs one search.
std::size_t Control::siblingIndex(const TreeNode& n, TreeItem item) const noexcept
{
    const std::vector<TreeItem>& siblings = n.parent == 0 ? treeTop_ : tree_.at(n.parent).children;
    std::size_t& step = n.parent == 0 ? treeTopStep_ : tree_.at(n.parent).childStep;
    if (step < siblings.size() && siblings[step] == item)
        return step;
    return static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), item) - siblings.begin());
}

TreeItem Control::treeNextSibling(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    if (!n)
        return 0;
    const std::vector<TreeItem>& siblings = n->parent == 0 ? treeTop_ : tree_.at(n->parent).children;
    const std::size_t at = siblingIndex(*n, item);
    if (at + 1 >= siblings.size())
        return 0;
    (n->parent == 0 ? treeTopStep_ : tree_.at(n->parent).childStep) = at + 1;
    return siblings[at + 1];
}

TreeItem Control::treePreviousSibling(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    if (!n)
        return 0;
    const std::vector<TreeItem>& siblings = n->parent == 0 ? treeTop_ : tree_.at(n->parent).children;
    const std::size_t at = siblingIndex(*n, item);
    // An at equal to the size means the item was not found, and an at of 0 that nothing comes
    // before it.
    if (at == 0 || at >= siblings.size())
        return 0;
    (n->parent == 0 ? treeTopStep_ : tree_.at(n->parent).childStep) = at - 1;
    return siblings[at - 1];
}

std::vector<TreeItem> Control::treeChildren(TreeItem item) const
{
    if (kind_ != ControlKind::kTree)
        return {};
    if (item == 0)
        return treeTop_;
    const TreeNode* n = node(item);
    return n ? n->children : std::vector<TreeItem>();
}

std::string Control::treeItemText(TreeItem item) const
{
    const TreeNode* n = node(item);
    return n ? n->text : std::string();
}

bool Control::setTreeItemText(TreeItem item, std::string_view text) noexcept
{
    TreeNode* n = node(item);
    if (!n)
        return false;
    // Declares a reference and tests the flag it refers to. Only an ordered list needs checking:
    // if the order is already broken, one new text is not taken as proof that it is restored.
    if (bool& inOrder = siblingsInOrder(n->parent)) {
        const std::vector<TreeItem>& siblings = siblingsOf(n->parent);
        const auto at = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), item) - siblings.begin());
        inOrder = (at == 0 || compareFolded(tree_.at(siblings[at - 1]).text, text) <= 0) &&
                  (at + 1 >= siblings.size() || compareFolded(text, tree_.at(siblings[at + 1]).text) <= 0);
    }
    n->text.assign(text);
    changed();
    return true;
}

DWORD Control::treeItemData(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    return n ? n->data : 0;
}

bool Control::setTreeItemData(TreeItem item, DWORD data) noexcept
{
    TreeNode* n = node(item);
    if (!n)
        return false;
    n->data = data;
    return true;
}

int Control::treeItemImage(TreeItem item, bool expandedImage) const noexcept
{
    const TreeNode* n = node(item);
    return n ? (expandedImage ? n->expandedImage : n->image) : -1;
}

bool Control::setTreeItemImage(TreeItem item, int image, int expandedImage) noexcept
{
    TreeNode* n = node(item);
    if (!n)
        return false;
    n->image = image;
    n->expandedImage = expandedImage;
    changed();
    return true;
}

bool Control::treeItemBold(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    return n && n->bold;
}

bool Control::setTreeItemBold(TreeItem item, bool on) noexcept
{
    TreeNode* n = node(item);
    if (!n)
        return false;
    n->bold = on;
    changed();
    return true;
}

bool Control::treeItemHasChildren(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    // The flag lets an item count as a parent before its children have been inserted; real
    // children count without it.
    return n && (n->hasChildren || !n->children.empty());
}

bool Control::setTreeItemHasChildren(TreeItem item, bool on) noexcept
{
    TreeNode* n = node(item);
    if (!n)
        return false;
    n->hasChildren = on;
    changed();
    return true;
}

bool Control::treeItemExpanded(TreeItem item) const noexcept
{
    const TreeNode* n = node(item);
    return n && n->expanded;
}

bool Control::expandTreeItem(TreeItem item, bool expand) noexcept
{
    TreeNode* n = node(item);
    // Expanding needs children or the hasChildren flag, so an item whose children come later can
    // be opened. Collapsing is accepted for any item that exists.
    if (!n || (expand && n->children.empty() && !n->hasChildren))
        return false;
    if (n->expanded != expand) {
        n->expanded = expand;
        changed();
    }
    return true;
}

bool Control::selectTreeItem(TreeItem item) noexcept
{
    if (kind_ != ControlKind::kTree || (item != 0 && !node(item)))
        return false;
    // Selecting the current item again sends no event and does not reopen ancestors that were
    // collapsed since.
    if (item == treeSelection_)
        return true;
    // The new selection is made visible: its ancestors open.
    for (TreeItem p = treeParent(item); p != 0; p = treeParent(p))
        tree_.at(p).expanded = true;
    treeSelection_ = item;
    // Counts each change of selection. The event follows last, with item 0 when the selection was
    // cleared.
    ++treeSelectionSerial_;
    changed();
    notify({id_, ControlEvent::kSelectionChanged, -1, item, true});
    return true;
}

// --- Dragging tree items

bool Control::startTreeDrag(TreeItem item) noexcept
{
    if (kind_ != ControlKind::kTree || !node(item))
        return false;
    treeDragItem_ = item;
    treeDropTarget_ = 0;
    return true;
}

void Control::endTreeDrag() noexcept
{
    treeDragItem_ = 0;
    // The window is told only if a drop mark was showing; ending a drag without one changes
    // nothing visible.
    if (treeDropTarget_ != 0) {
        treeDropTarget_ = 0;
        changed();
    }
}

bool Control::setTreeDropTarget(TreeItem item) noexcept
{
    if (kind_ != ControlKind::kTree || (item != 0 && !node(item)))
        return false;
    if (treeDropTarget_ != item) {
        treeDropTarget_ = item;
        changed();
    }
    return true;
}

bool Control::setListDropRow(int row) noexcept
{
    if (kind_ != ControlKind::kListView || (row != -1 && !hasItem(row)))
        return false;
    if (listDropRow_ != row) {
        listDropRow_ = row;
        changed();
    }
    return true;
}

bool Control::scrollTree(int lines, int pixels) noexcept
{
    if (kind_ != ControlKind::kTree)
        return false;
    TreeScroll& s = treeScroll_;
    const int top = std::clamp(s.top + lines, 0, std::max(0, s.topMax));
    const int left = std::clamp(s.left + pixels, 0, std::max(0, s.leftMax));
    if (top == s.top && left == s.left)
        return false;
    s.top = top;
    s.left = left;
    changed();
    return true;
}

int treeDragScrollLines(int y, int top, int bottom, int band, int tick) noexcept
{
    // Inside the edge band it scrolls only on tick 2, and beyond it on every tick. With bottom 100
    // and band 10, y 105 gives 1 only at tick 2, y 115 always. The sign suits the lines argument
    // of scrollTree.
    if (y > bottom)
        return y > bottom + band || tick == 2 ? 1 : 0;
    if (y < top)
        return y < top - band || tick == 2 ? -1 : 0;
    return 0;
}

// --- Range and value

bool Control::setRange(int low, int high) noexcept
{
    if (kind_ != ControlKind::kSpin && kind_ != ControlKind::kProgress)
        return false;
    low_ = low;
    high_ = high;
    // The range may run backwards, and the ends are stored as given, so they are ordered for
    // std::clamp. After setRange(100, 0) a value of 150 becomes 100.
    value_ = std::clamp(value_, std::min(low_, high_), std::max(low_, high_));
    changed();
    return true;
}

bool Control::setValue(int value) noexcept
{
    if (kind_ != ControlKind::kSpin && kind_ != ControlKind::kProgress)
        return false;
    value = std::clamp(value, std::min(low_, high_), std::max(low_, high_));
    if (value != value_) {
        value_ = value;
        changed();
    }
    return true;
}

bool Control::setPage(int page) noexcept
{
    if (kind_ != ControlKind::kSpin || !hasStyle(style::kScrollBar))
        return false;
    page = std::max(page, 0);
    if (page != page_) {
        page_ = page;
        changed();
    }
    return true;
}

// --- Dates

bool Control::date(SYSTEMTIME& out) const noexcept
{
    // When there is no date, out is left untouched, so callers must look at the result before they
    // read it.
    if (kind_ != ControlKind::kDate || !hasDate_)
        return false;
    out = date_;
    return true;
}

bool Control::setDate(const SYSTEMTIME* date) noexcept
{
    if (kind_ != ControlKind::kDate)
        return false;
    // A null pointer means "no date" and is accepted only with kShowNone; without that style the
    // control must keep a date. date_ retains its old fields, and hasDate_ alone tells whether
    // they count.
    if (!date) {
        if (!hasStyle(style::kShowNone))
            return false;
        if (hasDate_) {
            hasDate_ = false;
            changed();
        }
        return true;
    }
    // A refused date leaves the former one in place. An accepted one is stored whole, with
    // wDayOfWeek as the caller gave it.
    if (!isValidDate(*date))
        return false;
    date_ = *date;
    hasDate_ = true;
    changed();
    return true;
}

bool Control::setDateFormat(std::string_view picture) noexcept
{
    if (kind_ != ControlKind::kDate)
        return false;
    if (dateFormat_ != picture) {
        dateFormat_ = std::string(picture);
        changed();
    }
    return true;
}

} // namespace plat
