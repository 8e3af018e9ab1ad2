// client/desktop/layout.cpp — where the desktop's controls go, from the
// window's size: the rows of the main and library toolbars, the tree and
// list row, the status bar and the lower toolbar, top to bottom.
//
// A toolbar's row is as high as its buttons reach (they wrap onto further
// lines when the window is narrow; no buttons, no height). The tree and list
// row takes what the other rows leave (never less than nothing); the tree
// has a third of the width at first and keeps its share as the window
// changes; a bar between the tree and the list moves their border, along
// the row only.
// Below the tree the message pane, when a library shows one, sits under a
// bar of its own: it starts at the lower third and keeps its share of the
// column when the window changes size. The status bar's four panes end at a
// third, five ninths and seven ninths of the width and at its right end.
// Nothing of this is kept between runs.

#include "client/desktop/desktop.h"

#include "platform/control.h"
#include "platform/imagelist.h"
#include "platform/viewservices.h"

#include <algorithm>

namespace qandsk {
namespace {

constexpr int kRowGap = 4;           // between two rows of the window
constexpr int kRowGaps = 4 * kRowGap;   // five rows, four gaps
constexpr int kBarThickness = 4;     // the size bars
constexpr int kMinPane = 4;          // the least of the tree and of the message pane
constexpr int kMinColumn = 10;       // the least of the tree's and the list's widths
constexpr int kButtonPadding = 16;   // a button's width beyond its text
constexpr int kFieldPadding = 8;     // a button's, combo's or edit's height beyond a line
constexpr int kImageGap = 6;         // between a button's picture and its text
constexpr int kBandGap = 8;          // between two bands of the list bar
constexpr int kLabelGap = 5;         // between a label and its field
constexpr int kViewComboWidth = 120;
constexpr int kSpinWidth = 18;
constexpr int kPopupHeight = 120;
constexpr int kShareUnits = 10000;   // the tree's share of its column

} // namespace

SIZE DesktopControl::textSize(const std::string& text) const
{
    SIZE size{static_cast<LONG>(8 * text.size()), 16};
    plat::textExtent(window_->handle(), text.empty() ? "X" : text, &size);
    if (text.empty())
        size.cx = 0;
    return size;
}

int DesktopControl::placeToolbar(int m, int top, int width)
{
    const int lineHeight = textSize("X").cy;
    const int buttons = m == kMenuList ? 1 : static_cast<int>(kMenuEntryCount);
    // A button's picture goes beside its text; the row is as high as the
    // taller of the two.
    int imageWidth = 0;
    int imageHeight = 0;
    if (plat::Control* first = window_->control(static_cast<int>(menuCommandId(m, 0))))
        plat::imageListSize(first->imageList(), &imageWidth, &imageHeight);
    const int buttonHeight = std::max(lineHeight, imageHeight) + kFieldPadding;
    int x = 0;
    int y = top;
    int bottom = top;   // of the last button placed
    for (int k = 0; k < buttons; ++k) {
        plat::Control* button = window_->control(static_cast<int>(menuCommandId(m, k)));
        if (!button)
            continue;
        if (!button->isVisible()) {
            button->setPlacement({0, top, 0, top});
            continue;
        }
        const bool pictured = button->image() >= 0 && imageWidth > 0;
        const int buttonWidth = static_cast<int>(textSize(button->text()).cx) + kButtonPadding +
                                (pictured ? imageWidth + (button->text().empty() ? 0 : kImageGap) : 0);
        if (x > 0 && x + buttonWidth > width) {   // the toolbar wraps
            x = 0;
            y = bottom;
        }
        button->setPlacement({x, y, x + buttonWidth, y + buttonHeight});
        x += buttonWidth;
        bottom = y + buttonHeight;
    }
    return bottom - top;
}

void DesktopControl::onWindowSized(int width, int height)
{
    closePopup();
    layOut(width, height);
}

void DesktopControl::relayOut()
{
    if (window_->exists())
        layOut(window_->rect().width, window_->rect().height);
}

void DesktopControl::layOut(int width, int height)
{
    DesktopWindow& w = *window_;
    if (!w.exists() || !w.control(kTree))
        return;   // nothing to place before the child windows exist
    layout.width = width;

    const int mainHeight = placeToolbar(kMenuMain, 0, width);
    const int libraryTop = mainHeight + kRowGap;
    const int libraryHeight = placeToolbar(kMenuLibrary, libraryTop, width);

    // The status bar and the lower toolbar below the tree and list row,
    // whose height is what they leave.
    const int statusHeight = textSize("X").cy + kFieldPadding;
    const int lowerHeight = placeToolbar(kMenuLower, 0, width);   // placed again below
    const int rowTop = libraryTop + libraryHeight + kRowGap;
    const int rowHeight = std::max(0, height - mainHeight - libraryHeight - statusHeight - lowerHeight - kRowGaps);
    const int statusTop = rowTop + rowHeight + kRowGap;
    placeToolbar(kMenuLower, statusTop + statusHeight + kRowGap, width);

    // The tree's column and the list's, with the bar between them: the
    // tree keeps its share of the width, within room for both.
    int treeWidth = static_cast<int>(width * layout.treeWidthShare + 1e-6);
    treeWidth = std::max(0, std::min(treeWidth, width - kBarThickness - kMinColumn));
    if (width - kBarThickness >= 2 * kMinColumn)
        treeWidth = std::max(treeWidth, kMinColumn);
    layout.treeWidth = treeWidth;
    w.control(kListBorder)->setPlacement({treeWidth, rowTop, treeWidth + kBarThickness, rowTop + rowHeight});
    placeTreeColumn(rowTop, rowHeight);
    placeRightPane(w, treeWidth + kBarThickness, rowTop, width, rowHeight);

    // The status bar's panes, and the pop-up list above them.
    const int edges[kStatusPaneCount + 1] = {0, width / 3, 5 * width / 9, 7 * width / 9, width};
    for (int pane = 0; pane < kStatusPaneCount; ++pane)
        if (plat::Control* c = w.control(statusPaneId(pane)))
            c->setPlacement({edges[pane], statusTop, edges[pane + 1], statusTop + statusHeight});
    placePopup();
}

void DesktopControl::placeTreeColumn(int top, int height)
{
    DesktopWindow& w = *window_;
    const int width = layout.treeWidth;
    layout.columnHeight = height;
    const plat::Control* host = w.control(kMessageHost);
    const bool split = host && host->isVisible();
    w.showControl(kSplitter, split);
    if (!split) {
        w.control(kTree)->setPlacement({0, top, width, top + height});
        return;
    }
    // The message pane starts at the lower third; afterwards its share stays.
    if (layout.treeShare < 0)
        layout.treeShare = height > 0 ? (2 * height / 3) * kShareUnits / height : 2 * kShareUnits / 3;
    const int room = std::max(0, height - kBarThickness);
    int bar = static_cast<int>(static_cast<long long>(height) * layout.treeShare / kShareUnits);
    bar = room >= 2 * kMinPane ? std::clamp(bar, kMinPane, room - kMinPane) : std::clamp(bar, 0, room);
    w.control(kTree)->setPlacement({0, top, width, top + bar});
    w.control(kSplitter)->setPlacement({0, top + bar, width, top + bar + kBarThickness});
    w.control(kMessageHost)->setPlacement({0, top + bar + kBarThickness, width, top + height});
}

void DesktopControl::placeRightPane(plat::Window& w, int left, int top, int right, int height)
{
    const int width = right - left;
    const int lineHeight = textSize("X").cy;
    const int fieldHeight = lineHeight + kFieldPadding;
    const int labelDrop = (fieldHeight - lineHeight) / 2;   // labels centred against the fields
    auto labelWidth = [&](int id) { return static_cast<int>(textSize(w.itemText(id)).cx); };

    // The list bar's bands, each on the row it fits in; a band wider than
    // what is left of a row starts the next one.
    int x = 0;
    int y = 0;
    auto band = [&](int bandWidth) {
        if (x > 0 && x + bandWidth > width) {
            x = 0;
            y += fieldHeight + kRowGap;
        }
        const int at = left + x;
        x += bandWidth + kBandGap;
        return at;
    };
    auto place = [&](int id, int from, int controlWidth, bool label) {
        const int dy = label ? labelDrop : 0;
        const int h = label ? lineHeight : fieldHeight;
        w.control(id)->setPlacement({from, top + y + dy, from + controlWidth, top + y + dy + h});
        return from + controlWidth;
    };
    if (w.control(kViewCombo)->isVisible()) {   // a hidden band takes no room
        const int label = labelWidth(kViewLabel);
        const int at = band(label + kLabelGap + kViewComboWidth);
        place(kViewCombo, place(kViewLabel, at, label, true) + kLabelGap, kViewComboWidth, false);
    }
    {
        const int label = labelWidth(kRowLabel);
        const int edit = static_cast<int>(textSize("99999999").cx) + kFieldPadding;
        const int at = band(label + kLabelGap + edit + kSpinWidth);
        const int editAt = place(kRowLabel, at, label, true) + kLabelGap;
        place(kRowSpin, place(kRowEdit, editAt, edit, false), kSpinWidth, false);
    }
    {
        const int refresh = static_cast<int>(menuCommandId(kMenuList, 0));
        const int buttonWidth = static_cast<int>(textSize(w.itemText(refresh)).cx) + kButtonPadding;
        place(refresh, band(buttonWidth), buttonWidth, false);
    }
    // The list's labels take a row of their own and its whole width, as
    // the list's views write their texts into them.
    x = width;
    const int countWidth = std::max(labelWidth(kCountLabel), width / 3);
    const int at = band(width);
    place(kCountLabel, place(kListLabel, at, std::max(0, width - countWidth - kBandGap), true) + kBandGap,
          std::max(0, std::min(countWidth, width)), true);
    const int bars = y + fieldHeight;

    const int listTop = std::min(top + height, top + bars + 2);
    w.control(kDocList)->setPlacement({left, listTop, right, listTop + std::max(0, height - bars - 2)});
}

void DesktopControl::placePopup()
{
    plat::Control* list = window_->control(kPopupList);
    if (!list)
        return;
    const plat::Control* pane = window_->control(statusPaneId(popupPane == 3 ? 3 : 0));
    const plat::ControlRect* below = pane ? pane->placement() : nullptr;
    if (!below)
        return;
    const int top = std::max(0, below->top - kPopupHeight);
    list->setPlacement({below->left, top, below->right, below->top});
}

bool DesktopControl::onBarDragged(int id, int offset)
{
    if (id == kListBorder) {
        // Only the border moves; the tree and the list keep their row.
        if (layout.width <= 0)
            return true;
        const int treeWidth = std::clamp(layout.treeWidth + offset, 0, layout.width);
        layout.treeWidthShare = static_cast<double>(treeWidth) / layout.width;
    } else if (id == kSplitter) {
        const int height = layout.columnHeight;
        if (height <= 0 || layout.treeShare < 0)
            return true;
        const int bar = static_cast<int>(static_cast<long long>(height) * layout.treeShare / kShareUnits) + offset;
        layout.treeShare = std::clamp(bar, 0, height) * kShareUnits / height;
    } else {
        return false;
    }
    relayOut();
    return true;
}

void DesktopControl::centreSplitter()
{
    if (layout.treeShare < 0)
        return;
    layout.treeShare = kShareUnits / 2;
    relayOut();
}

} // namespace qandsk
