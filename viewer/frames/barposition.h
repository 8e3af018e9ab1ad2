// viewer/frames/barposition.h — one place on a catalogue-made bar (the bar,
// the item there, its index) and the moves, copies, insertions and removals
// the customizing drag and drop makes between such places. Items taken from
// the master's catalogue bar are copied, never taken out of it.
#pragma once

namespace viewer {

class CBaseBar;
struct CToolbarItem;

struct BarPosition {
    CBaseBar* bar = nullptr;
    const CToolbarItem* item = nullptr;   // the item at index, or none
    int index = -1;                       // -1: no item

    // A copy of q's item takes this place; this place's old item and q's
    // item go (the catalogue keeps its own). Replacing a place by itself
    // changes nothing. False without a bar here or an item at q.
    bool ReplaceWith(BarPosition& q);
    // A separator at this index; none is made for index -1. False without bar.
    bool InsertSeparator();
    // A copy of this item first (MoveToFront) or last (MoveToEnd) on q's
    // bar; the item leaves this bar unless it is the catalogue.
    bool MoveToFront(BarPosition& q);
    bool MoveToEnd(BarPosition& q);
    // A copy of this item before q's item, counted after this item left;
    // with q on no item it goes first on a bar of at most one item, else
    // last. This index becomes the place it went to.
    bool MoveBefore(BarPosition& q);
    // The item leaves its bar (unless the catalogue's); the place is empty.
    bool Remove();
    // The bar's kind of item at this index (separator or button); 0 without bar.
    int Kind() const noexcept;
    // The place after and before this one on the same bar; false when there
    // is none (after: the bar without an item; before: the empty place).
    bool Next(BarPosition& result) const;
    bool Previous(BarPosition& result) const;

    bool empty() const noexcept { return !bar && !item && index == -1; }
};

} // namespace viewer
