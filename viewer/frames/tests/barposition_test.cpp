// The places on bars the customizing drag works on: moves, copies,
// insertions and removals between two bars and the catalogue.
#include "viewer/frames/barposition.h"
#include "viewer/frames/controlbar.h"

#include <gtest/gtest.h>

#include <functional>

namespace barposition_test {

using viewer::BarPosition;
using viewer::CBaseBar;
using viewer::CToolMaster;

// Each table row performs one operation on freshly filled bars and compares the returned flag, the
// command ids left on both bars, the index the position ends with and the catalogue's size. A
// position is a bar, a pointer to one of its items and an index; the operations take two of them
// and change the bars and the first position. The second test steps a position along one bar and
// reads what it holds after the last and before the first item.
constexpr std::uint32_t A = 57601, B = 57607, C = 32787, D = 32788, E = 32794;
using Ids = std::vector<std::uint32_t>;

// The master is declared before the bars that are created on it, so it is destroyed after them.
struct PlaceBars {
    CToolMaster master{false};
    CBaseBar x, y;

    PlaceBars()
    {
        // The separator takes catalogue index 0 and shifts the commands by one, so catalogue index
        // 3 is C, as the row that moves from the catalogue expects.
        master.addCatalogueItem(viewer::CToolbarItem::separator());
        std::uint32_t image = 0;
        for (std::uint32_t id : {A, B, C, D, E})
            master.addCatalogueItem({id, 0, image++});
        x.CreateBar(&master, "X", 1);
        y.CreateBar(&master, "Y", 2);
        // Index -1 appends, so x holds A to E at indices 0 to 4.
        for (std::uint32_t id : {A, B, C, D, E})
            x.InsertItem(-1, id);
        y.InsertItem(-1, A);
    }
    CBaseBar* bar(char name) { return name == 'x' ? &x : name == 'y' ? &y : name == 'c' ? &master.catalogueBar() : nullptr; }
    // An index outside the bar is kept, but with a null item: ('x', 9) gives the bar, no item and
    // 9. The item pointer points into the bar's own list, so take the position after the list has
    // been filled.
    BarPosition at(char name, int index)
    {
        CBaseBar* b = bar(name);
        const bool has = b && index >= 0 && index < static_cast<int>(b->items().size());
        return {b, has ? &b->items()[static_cast<std::size_t>(index)] : nullptr, index};
    }
};

Ids placeIds(const CBaseBar& bar)
{
    Ids out;
    for (const viewer::CToolbarItem& item : bar.items())
        out.push_back(item.commandId);
    return out;
}

TEST(BarPosition, MovesCopiesAndRemovesBetweenBarsAndKeepsTheCatalogueWhole)
{
    using Op = std::function<bool(BarPosition&, BarPosition&)>;
    const Op replace = [](BarPosition& p, BarPosition& q) { return p.ReplaceWith(q); };
    // Operations that need one position ignore the second, so that all of them fit the table's one
    // signature.
    const Op separator = [](BarPosition& p, BarPosition&) { return p.InsertSeparator(); };
    const Op front = [](BarPosition& p, BarPosition& q) { return p.MoveToFront(q); };
    const Op end = [](BarPosition& p, BarPosition& q) { return p.MoveToEnd(q); };
    const Op before = [](BarPosition& p, BarPosition& q) { return p.MoveBefore(q); };
    const Op remove = [](BarPosition& p, BarPosition&) { return p.Remove(); };
    struct Case {
        const char* name;
        Op op;
        char pBar;   // 'x', 'y', 'c' (the catalogue) or '-' (no bar)
        int pIndex;
        char qBar;
        int qIndex;
        bool result;
        Ids x, y;
        // Only the first position's index is compared, and it need not name the moved item: moving
        // E from x to the front of y leaves it at 4.
        int pIndexAfter;
    };
    const Ids all{A, B, C, D, E};
    // Taking an item out shifts those behind it. Moving B from 1 to before E at 4 first brings E
    // down to 3, so B lands at 3. Replacing D at 3 by A from 0 drops D and leaves A at 2. Without
    // a target item, a one-item bar receives the item in front, a longer one at its end.
    const Case cases[] = {
        {"replace by another bar's item", replace, 'x', 1, 'y', 0, true, {A, A, C, D, E}, {}, 1},
        {"replace within a bar", replace, 'x', 3, 'x', 0, true, {B, C, A, E}, {A}, 2},
        {"replace without a bar", replace, '-', 0, 'y', 0, false, all, {A}, 0},
        {"separator at an index", separator, 'x', 2, '-', -1, true, {A, B, 0, C, D, E}, {A}, 2},
        {"separator at no index is none", separator, 'x', -1, '-', -1, true, all, {A}, -1},
        {"to the front of another bar", front, 'x', 4, 'y', 0, true, {A, B, C, D}, {E, A}, 4},
        {"from the catalogue to the front", front, 'c', 3, 'y', 0, true, all, {C, A}, 3},
        {"to the front without a target bar", front, 'x', 0, '-', -1, false, all, {A}, 0},
        {"to the end of another bar", end, 'x', 0, 'y', -1, true, {B, C, D, E}, {A, A}, 0},
        {"before a later item of the same bar", before, 'x', 1, 'x', 4, true, {A, C, D, B, E}, {A}, 3},
        {"before an earlier item of the same bar", before, 'x', 3, 'x', 1, true, {A, D, B, C, E}, {A}, 1},
        {"before no item of a one-item bar", before, 'x', 2, 'y', -1, true, {A, B, D, E}, {C, A}, 0},
        {"before no item of a longer bar goes last", before, 'y', 0, 'x', -1, true, {A, B, C, D, E, A}, {}, 5},
        {"before, from no item", before, 'x', -1, 'y', 0, false, all, {A}, -1},
        {"remove", remove, 'x', 0, '-', -1, true, {B, C, D, E}, {A}, -1},
        {"remove at no index", remove, 'x', -1, '-', -1, false, all, {A}, -1},
        {"remove past the end keeps the bar", remove, 'x', 9, '-', -1, true, all, {A}, -1},
        {"remove from the catalogue", remove, 'c', 2, '-', -1, true, all, {A}, -1},
    };
    for (const Case& c : cases) {
        PlaceBars f;
        const std::size_t catalogue = f.master.catalogueBar().items().size();
        BarPosition p = f.at(c.pBar, c.pIndex), q = f.at(c.qBar, c.qIndex);
        // The operation runs inside this check, so the checks below see the bars after it.
        EXPECT_EQ(c.op(p, q), c.result) << c.name;
        EXPECT_EQ(placeIds(f.x), c.x) << c.name;
        EXPECT_EQ(placeIds(f.y), c.y) << c.name;
        EXPECT_EQ(p.index, c.pIndexAfter) << c.name;
        // Taking an item from the catalogue copies it and removing one there has no effect, so the
        // size must not change.
        EXPECT_EQ(f.master.catalogueBar().items().size(), catalogue) << c.name;
    }
}

TEST(BarPosition, StepsAlongABarAndNamesTheKindThere)
{
    PlaceBars f;
    f.x.setItems({});
    for (std::uint32_t id : {A, 0u, B})
        f.x.InsertItem(-1, id);
    f.x.RebuildButtons();
    BarPosition next, previous;
    EXPECT_TRUE(f.at('x', 0).Next(next));
    EXPECT_EQ(next.index, 1);
    EXPECT_EQ(next.Kind(), viewer::kItemSeparator);
    EXPECT_EQ(f.at('x', 2).Kind(), viewer::kItemButton);
    // After the last item: the bar, no item, index -1.
    EXPECT_FALSE(f.at('x', 2).Next(next));
    EXPECT_EQ(next.bar, &f.x);
    EXPECT_EQ(next.item, nullptr);
    EXPECT_EQ(next.index, -1);
    EXPECT_TRUE(f.at('x', 2).Previous(previous));
    EXPECT_EQ(previous.item->commandId, 0u);
    EXPECT_FALSE(f.at('x', 0).Previous(previous));
    EXPECT_TRUE(previous.empty());
    EXPECT_EQ(BarPosition{}.Kind(), 0);
    // Source and target are the same object here, so a replacement that removed the source first
    // would lose A.
    BarPosition self = f.at('x', 0);
    EXPECT_TRUE(self.ReplaceWith(self));   // itself: nothing changes
    EXPECT_EQ(placeIds(f.x), (Ids{A, 0, B}));
}

} // namespace barposition_test
