// viewer/frames/barposition.cpp — the moves between places on bars.
#include "viewer/frames/barposition.h"

#include "viewer/frames/controlbar.h"

#include <algorithm>

namespace viewer {
namespace {

// True only for an index that names an existing item; both -1 and the item count fail.
bool inBar(const CBaseBar& bar, int index) noexcept
{
    return index >= 0 && index < static_cast<int>(bar.items().size());
}

// Gives an insertion place, so the item count itself is allowed and means the end, while -1
// becomes 0.
int clampedIndex(const CBaseBar& bar, int index) noexcept
{
    return std::clamp(index, 0, static_cast<int>(bar.items().size()));
}

} // namespace

bool BarPosition::ReplaceWith(BarPosition& q)
{
    if (!bar)
        return false;
    if (this == &q)
        return true;
    if (!q.item || !q.bar)
        return false;
    // The copy is made first because q.item may point into the very list that is about to change.
    CToolbarItem copy = bar->copyOf(*q.item);
    // The catalogue keeps every item it has.
    if (!bar->isCatalogue() && inBar(*bar, index)) {
        bar->items_[static_cast<std::size_t>(index)] = std::move(copy);
        item = &bar->items_[static_cast<std::size_t>(index)];
    }
    if (!q.bar->isCatalogue() && (q.bar != bar || q.index != index) && inBar(*q.bar, q.index)) {
        q.bar->items_.erase(q.bar->items_.begin() + q.index);
        // Erasing an earlier item slides this place down: with q at 1 and this at 3, the new item
        // ends at 2 and the pointer is fetched again.
        if (q.bar == bar && q.index < index) {
            --index;
            item = inBar(*bar, index) ? &bar->items_[static_cast<std::size_t>(index)] : nullptr;
        }
        q.item = nullptr;
        q.index = -1;
    }
    return true;
}

bool BarPosition::InsertSeparator()
{
    if (!bar)
        return false;
    if (index != -1)
        bar->items_.insert(bar->items_.begin() + clampedIndex(*bar, index), CToolbarItem::separator());
    // The insertion can move the items in memory, so the pointer is taken anew; it now names the
    // separator.
    item = inBar(*bar, index) ? &bar->items_[static_cast<std::size_t>(index)] : nullptr;
    return true;
}

namespace {

// The item of p leaves its bar (unless the catalogue's).
void takeOut(BarPosition& p)
{
    if (!p.bar->isCatalogue() && inBar(*p.bar, p.index)) {
        // The pointer would dangle after the removal and is cleared; the index stays as it was,
        // for the caller to settle.
        p.bar->RemoveItem(p.index);
        p.item = nullptr;
    }
}

} // namespace

bool BarPosition::MoveToFront(BarPosition& q)
{
    if (!bar || !q.bar || !item)
        return false;
    // The copy must exist before takeOut, which destroys the original. Inserting into q's bar can
    // also move its items, so item pointers taken earlier have to be fetched again.
    CToolbarItem copy = q.bar->copyOf(*item);
    takeOut(*this);
    q.bar->items_.insert(q.bar->items_.begin(), std::move(copy));
    return true;
}

bool BarPosition::MoveToEnd(BarPosition& q)
{
    if (!bar || !q.bar || !item)
        return false;
    CToolbarItem copy = q.bar->copyOf(*item);
    if (index != -1)
        takeOut(*this);
    q.bar->items_.push_back(std::move(copy));
    return true;
}

bool BarPosition::MoveBefore(BarPosition& q)
{
    if (!bar || !item || !q.bar)
        return false;
    CToolbarItem copy = q.bar->copyOf(*item);
    // This is decided before the item leaves. Moving item 1 before item 4 of the same bar makes
    // the target 3, since the removal shifts everything behind it by one.
    const bool before = bar == q.bar && index < q.index;
    takeOut(*this);
    int target = q.index;
    if (target == -1)   // no item named: first on a bar of one item at most, else last
        target = q.bar->items().size() <= 1 ? 0 : static_cast<int>(q.bar->items().size());
    else if (before)
        --target;
    target = clampedIndex(*q.bar, target);
    q.bar->items_.insert(q.bar->items_.begin() + target, std::move(copy));
    index = target;
    return true;
}

bool BarPosition::Remove()
{
    if (!bar || index == -1)
        return false;
    // On the catalogue nothing is taken out, yet the place is still emptied and the result is
    // true.
    takeOut(*this);
    *this = {};
    return true;
}

int BarPosition::Kind() const noexcept
{
    // An index outside the bar counts as a button, so 0 appears only when there is no bar.
    return bar ? bar->ItemKind(index) : 0;
}

bool BarPosition::Next(BarPosition& result) const
{
    // The result is written before the index is tested, so it must be a different object from this
    // place.
    result = {bar, nullptr, -1};
    if (!bar || index == -1 || index + 1 >= static_cast<int>(bar->items().size()))
        return false;
    result = {bar, &bar->items()[static_cast<std::size_t>(index + 1)], index + 1};
    return true;
}

bool BarPosition::Previous(BarPosition& result) const
{
    result = {};
    if (!bar || index <= 0 || index - 1 >= static_cast<int>(bar->items().size()))
        return false;
    // An index just past the end is accepted: 3 on a bar of three items gives item 2.
    result = {bar, &bar->items()[static_cast<std::size_t>(index - 1)], index - 1};
    return true;
}

} // namespace viewer
