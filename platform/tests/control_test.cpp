// platform/tests/control_test.cpp — the control model: items, selection,
// trees, values, and which changes notify the window.

#include "platform/control.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

namespace {

using namespace plat;

// A shown window that writes down every notification it gets.
class Recorder : public Window {
public:
    Recorder()
    {
        create();
        show();
    }
    Control& add(int id, ControlKind kind, DWORD style = 0, std::string text = {})
    {
        return *addControl({id, kind, std::move(text), style});
    }
    std::vector<std::string> events;
    // Runs after the event is written down, so what a handler causes in turn is logged behind the
    // event that caused it. Tests set it to react to events as a window would.
    std::function<void(const ControlEvent&)> also;

protected:
    // Builds one line per event: the control's id, the kind, then just the fields that differ from
    // their defaults. A list view row being selected gives "20 selection item 1 on", and its
    // deselection the same without "on".
    void onEvent(const ControlEvent& e) override
    {
        // Indexed by the number of e.kind, so the order must be that of the kinds in ControlEvent;
        // a new kind put in the middle would shift the names after it.
        static const char* kNames[] = {"clicked", "double",    "right",  "text",     "selection", "checked",
                                       "value",   "expanding", "column", "focus-in", "focus-out", "drag",
                                       "over",    "drop"};
        std::ostringstream line;
        line << e.controlId << ' ';
        // A kind past the end of the table is printed by number instead of reading outside the
        // array.
        if (e.kind < std::size(kNames))
            line << kNames[e.kind];
        else
            line << "kind " << int(e.kind);
        // -1 means no item, so row 0 is still written. A spin control's new value travels in this
        // field too: value 3 gives "1 value item 3".
        if (e.item != -1)
            line << " item " << e.item;
        if (e.treeItem != 0)
            line << " tree " << e.treeItem;
        if (e.on)
            line << " on";
        events.push_back(line.str());
        if (also)
            also(e);
    }
    void onContextMenu(int x, int y) override { events.push_back("menu " + std::to_string(x) + "," + std::to_string(y)); }
    void onCommand(UINT id) override { events.push_back("command " + std::to_string(id)); }
};

std::vector<std::string> texts(const Control& c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c.itemCount(); ++i)
        out.push_back(c.itemText(i));
    return out;
}

TEST(Controls, ListsKeepItemsDataAndSelection)
{
    qantest::UiScript ui;
    Recorder w;
    Control& list = w.add(10, ControlKind::kListBox, style::kSorted);
    // The data is 100 plus the number of items already in the list: pear 100, Apple 101, fig 102,
    // apple 103. As sorting moves the items, the data tells whether it moved with its item.
    for (const char* t : {"pear", "Apple", "fig", "apple"})
        list.addItem(t, static_cast<DWORD>(list.itemCount() + 100));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Apple", "apple", "fig", "pear"}));   // equal ones keep their order
    EXPECT_EQ(list.itemData(2), 102u);
    EXPECT_EQ(list.findItemText("APPLE"), 0);
    EXPECT_EQ(list.findItemText("apple", 0), 1);   // searching on from the next item
    EXPECT_EQ(list.findItemData(100u), 3);
    EXPECT_EQ(list.findItemText("plum"), -1);

    EXPECT_TRUE(list.setSelection(2));
    EXPECT_TRUE(list.setItemSelected(3, true));   // single selection: moves
    EXPECT_EQ(list.selectedItems(), std::vector<int>{3});
    EXPECT_FALSE(list.setSelection(4));
    EXPECT_EQ(list.selection(), 3);
    // pear, selected at 3, slides to 2 when the item in front goes.
    EXPECT_TRUE(list.deleteItem(0));
    EXPECT_EQ(list.selection(), 2);   // the selection moves with its item
    EXPECT_TRUE(w.events.empty()) << "a program's changes to a list box are silent";

    Control& combo = w.add(11, ControlKind::kCombo);
    combo.addItem("one", 1);
    combo.addItem("two", 2);
    EXPECT_FALSE(combo.setText("free text")) << "a drop-down list takes no text";
    combo.setSelection(combo.findItemData(2));
    EXPECT_EQ(combo.text(), "two");
    EXPECT_EQ(list.addColumn("x"), -1) << "only list views have columns";
    EXPECT_EQ(combo.insertTreeItem(0, kTreeLast, "x"), 0u) << "only trees have tree items";
}

TEST(Controls, UserSelectionNotifiesAsTheControlsDo)
{
    qantest::UiScript ui;
    Recorder w;
    Control& list = w.add(10, ControlKind::kListBox, style::kMultiSelect);
    Control& view = w.add(20, ControlKind::kListView, style::kMultiSelect | style::kCheckBoxes);
    Control& tab = w.add(30, ControlKind::kTab);
    for (const char* t : {"a", "b", "c"}) {
        list.addItem(t);
        view.addItem(t);
        tab.addItem(t);
    }
    view.addColumn("Name", 120);
    view.addColumn("Size");
    EXPECT_TRUE(view.setItemText(1, 1, "2 KB"));
    EXPECT_FALSE(view.setItemText(1, 2, "no such column"));
    EXPECT_EQ(view.itemText(1, 1), "2 KB");

    UserInput user(w);
    EXPECT_TRUE(user.selectItems(10, {0, 2}));
    EXPECT_TRUE(user.selectItems(10, {0, 2}));   // no change, no notification
    EXPECT_EQ(list.selectedItems(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(user.select(20, 1));
    EXPECT_TRUE(user.selectItems(20, {1, 2}));
    EXPECT_TRUE(user.checkItem(20, 0, true));
    EXPECT_TRUE(user.select(30, 2));
    // A click on a column header leaves the focus where it is: "30 focus-out" comes later, with
    // the double click on 10.
    EXPECT_TRUE(user.clickColumn(20, 1));
    // The double click first selects the item under it, then reports itself.
    EXPECT_TRUE(user.doubleClick(10, 1));
    // The user cannot clear a tab's selection, nor pick index 3 of three items; neither try leaves
    // an event.
    EXPECT_FALSE(user.select(30, -1));
    EXPECT_FALSE(user.select(10, 3));
    // A list box tells a change of several rows once, with row 0 here, while the list view sends
    // one event per row that changed.
    EXPECT_EQ(w.events, (std::vector<std::string>{
                            "10 focus-in", "10 selection item 0",
                            "10 focus-out", "20 focus-in", "20 selection item 1 on", "20 selection item 2 on",
                            "20 checked item 0 on",
                            "20 focus-out", "30 focus-in", "30 selection item 2",
                            "20 column item 1",
                            "30 focus-out", "10 focus-in", "10 selection item 1", "10 double item 1"}));

    // A program's changes to a list view notify per row, as the list view does.
    w.events.clear();
    // The rows losing the selection are told first, 1 and 2 without "on", then row 0 with it.
    view.setSelection(0);
    view.setItemChecked(0, false);
    EXPECT_EQ(w.events, (std::vector<std::string>{"20 selection item 1", "20 selection item 2",
                                                  "20 selection item 0 on", "20 checked item 0"}));
}

// The count of selected items is kept as the selection changes, not counted
// when asked: every way items and their selection change keeps it true,
// also while a handler asks for it in the middle of a user's selection.
TEST(Controls, TheSelectedCountFollowsEveryChangeOfItemsAndSelection)
{
    qantest::UiScript ui;
    Recorder w;
    Control& box = w.add(10, ControlKind::kListBox, style::kMultiSelect);
    Control& view = w.add(20, ControlKind::kListView, style::kMultiSelect);
    // Owner-data lists have no items of their own, just a row count, so this list is filled by
    // setVirtualItemCount instead of addItem.
    Control& rows = w.add(30, ControlKind::kListView, style::kMultiSelect | style::kOwnerData);
    Control& single = w.add(40, ControlKind::kListBox);
    for (Control* c : {&box, &view, &single})
        for (const char* t : {"a", "b", "c", "d", "e"})
            c->addItem(t);
    rows.setVirtualItemCount(6);
    UserInput user(w);
    // The steps run in order on the same four controls, and later ones build on the selection that
    // earlier ones left. The first passes {4, 0, 2, 2} to the list view, out of order and with a
    // duplicate, so a row named twice must not raise the count twice.
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"the user selects three", [&] { user.selectItems(10, {0, 2, 4}); user.selectItems(20, {4, 0, 2, 2}); user.selectItems(30, {1, 3, 5}); }},
        {"one more, one less", [&] { box.setItemSelected(1, true); view.setItemSelected(0, false); rows.setItemSelected(5, false); }},
        {"set twice", [&] { box.setItemSelected(1, true); view.setItemSelected(0, false); }},
        {"a selected item deleted", [&] { box.deleteItem(2); view.deleteItem(4); }},
        {"an unselected item deleted", [&] { box.deleteItem(0); view.deleteItem(0); }},
        {"one item alone", [&] { box.setSelection(1); view.setSelection(2); rows.setSelection(4); }},
        {"fewer rows", [&] { user.selectItems(30, {0, 2, 3, 4, 5}); rows.setVirtualItemCount(3); }},
        {"more rows", [&] { rows.setVirtualItemCount(9); }},
        {"a single selection moves", [&] { single.setSelection(1); single.setItemSelected(3, true); }},
        {"none", [&] { box.setSelection(-1); user.selectItems(20, {}); single.setItemSelected(3, false); }},
        {"cleared with items selected", [&] { user.selectItems(10, {0, 1}); box.clearItems(); view.addItem("f"); view.setItemSelected(view.itemCount() - 1, true); view.clearItems(); }},
    };
    // Asked for in the handler of each row's notification, as the desktop's
    // list bar does while a selection of many rows is reported.
    std::vector<std::string> wrong;
    // Compares in the middle of a change: a user's selection of several list view rows sends one
    // event per row, so a count updated after the last event would be caught here. Mismatches are
    // collected and checked after the step, where its name is known.
    w.also = [&](const ControlEvent& e) {
        const Control* c = w.control(e.controlId);
        if (e.kind == ControlEvent::kSelectionChanged && c && c->selectedCount() != static_cast<int>(c->selectedItems().size()))
            wrong.push_back(std::to_string(e.controlId) + " item " + std::to_string(e.item));
    };
    for (const Step& step : steps) {
        step.change();
        for (const Control* c : {&box, &view, &rows, &single})
            EXPECT_EQ(c->selectedCount(), static_cast<int>(c->selectedItems().size()))
                << step.what << ", control " << c->id();
        EXPECT_TRUE(wrong.empty()) << step.what << ", " << (wrong.empty() ? "" : wrong.front());
        wrong.clear();
    }
    // Of the rows 0, 2, 3, 4 and 5, the cut to three rows leaves 0 and 2 selected. Growing to nine
    // afterwards must not bring the others back.
    EXPECT_EQ(rows.selectedCount(), 2) << "the rows left of fewer rows";
}

TEST(Controls, ButtonsChecksAndRadioGroups)
{
    qantest::UiScript ui;
    Recorder w;
    w.add(1, ControlKind::kCheckBox, style::kThreeState);
    // kGroup opens a radio group that runs until the next control with the style, so 2 and 3
    // belong together and 4 stands alone.
    w.add(2, ControlKind::kRadio, style::kGroup);
    w.add(3, ControlKind::kRadio);
    w.add(4, ControlKind::kRadio, style::kGroup);   // a group of its own
    w.add(5, ControlKind::kButton, style::kDisabled);
    w.setChecked(4, BST_CHECKED);
    EXPECT_FALSE(w.setChecked(2, BST_INDETERMINATE)) << "only three-state check boxes";

    UserInput user(w);
    std::vector<int> states;
    // Three clicks go once round: unchecked to checked, to indeterminate and back to unchecked.
    for (int i = 0; i < 3; ++i) {
        user.click(1);
        states.push_back(w.isChecked(1));
    }
    EXPECT_EQ(states, (std::vector<int>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
    user.click(2);
    user.click(3);
    EXPECT_EQ(w.isChecked(2), BST_UNCHECKED);
    EXPECT_EQ(w.isChecked(3), BST_CHECKED);
    EXPECT_EQ(w.isChecked(4), BST_CHECKED);
    EXPECT_FALSE(user.click(5));
    EXPECT_EQ(user.error(), "window \"\": control 5 (button) is disabled");
    // Enabling it as well leaves being hidden as the one reason to refuse the click.
    w.control(5)->setVisible(false);
    w.control(5)->setEnabled(true);
    EXPECT_FALSE(user.click(5));
    EXPECT_EQ(user.error(), "window \"\": control 5 (button) is hidden");
}

TEST(Controls, EditsTakeTextAsTyped)
{
    qantest::UiScript ui;
    Recorder w;
    Control& number = w.add(1, ControlKind::kEdit, style::kNumber);
    Control& fixed = w.add(2, ControlKind::kEdit, style::kReadOnly, "fixed");
    Control& combo = w.add(3, ControlKind::kCombo, style::kEditableCombo);
    combo.addItem("listed");
    UserInput user(w);
    // One character that is no digit refuses the whole text, and no text event comes of it: the
    // single "1 text" in the log is from "123".
    EXPECT_FALSE(user.type(1, "12a"));
    EXPECT_TRUE(user.type(1, "123"));
    EXPECT_EQ(number.text(), "123");
    EXPECT_FALSE(user.type(2, "x"));
    EXPECT_TRUE(fixed.setText("the program may"));   // read-only is for the user
    EXPECT_TRUE(user.type(3, "typed"));
    EXPECT_EQ(combo.text(), "typed");
    EXPECT_TRUE(user.select(3, 0));
    EXPECT_EQ(combo.text(), "listed");
    // "2 text" is the program's setText; the refused typing into 2 did not even take the focus
    // from 1. Choosing an item in the combo changes its text but sends just the selection event.
    EXPECT_EQ(w.events, (std::vector<std::string>{"1 focus-in", "1 text", "2 text", "1 focus-out", "3 focus-in",
                                                  "3 text", "3 selection item 0"}));
}

TEST(Controls, TreesHaveHandlesParentsAndLazyChildren)
{
    qantest::UiScript ui;
    Recorder w;
    Control& tree = w.add(7, ControlKind::kTree);
    const TreeItem root = tree.insertTreeItem(0, kTreeLast, "Root", 1);
    const TreeItem b = tree.insertTreeItem(root, kTreeSort, "beta", 2);
    const TreeItem a = tree.insertTreeItem(root, kTreeSort, "Alpha", 3);
    const TreeItem first = tree.insertTreeItem(root, kTreeFirst, "zero", 4);
    const TreeItem afterA = tree.insertTreeItem(root, a, "after alpha", 5);
    // kTreeSort puts Alpha before beta, kTreeFirst goes in front of both, and a handle given as
    // the place inserts right behind that sibling.
    EXPECT_EQ(tree.treeChildren(root), (std::vector<TreeItem>{first, a, afterA, b}));
    EXPECT_EQ(tree.treeParent(a), root);
    EXPECT_EQ(tree.treeNextSibling(a), afterA);
    EXPECT_EQ(tree.treePreviousSibling(a), first);
    EXPECT_EQ(tree.treeItemData(b), 2u);
    // 999 is no sibling under root, so the insert is refused with 0, the handle that stands for no
    // item.
    EXPECT_EQ(tree.insertTreeItem(root, 999, "after a stranger"), 0u);

    // Children loaded when the user opens an item.
    const TreeItem lazy = tree.insertTreeItem(b, kTreeLast, "lazy");
    // Makes an item without children openable, so the kExpanding event is sent and the handler
    // gets a chance to add them.
    tree.setTreeItemHasChildren(lazy, true);
    // e.on tells opening from closing. The check for no children keeps a second opening from
    // adding "loaded" again.
    w.also = [&](const ControlEvent& e) {
        if (e.kind == ControlEvent::kExpanding && e.on && tree.treeChildren(e.treeItem).empty())
            tree.insertTreeItem(e.treeItem, kTreeLast, "loaded");
    };
    UserInput user(w);
    EXPECT_FALSE(user.selectTreeItem(7, lazy)) << "inside closed items";
    // The items are opened from the top down, because the user reaches an item just when those
    // above it are open.
    EXPECT_TRUE(user.expandTreeItem(7, root));
    EXPECT_TRUE(user.expandTreeItem(7, b));
    EXPECT_TRUE(user.expandTreeItem(7, lazy));
    EXPECT_TRUE(tree.treeItemExpanded(lazy));
    ASSERT_EQ(tree.treeChildren(lazy).size(), 1u);
    const TreeItem loaded = tree.treeChild(lazy);
    EXPECT_TRUE(user.doubleClickTreeItem(7, loaded));
    EXPECT_EQ(tree.treeSelection(), loaded);

    // Deleting a branch ends its handles and its selection.
    w.events.clear();
    // Takes lazy and loaded along with b. loaded was selected by the double click, so the tree
    // ends with no selection.
    EXPECT_TRUE(tree.deleteTreeItem(b));
    EXPECT_FALSE(tree.isTreeItem(lazy));
    EXPECT_FALSE(tree.isTreeItem(loaded));
    EXPECT_EQ(tree.treeSelection(), 0u);
    EXPECT_FALSE(tree.setTreeItemText(loaded, "stale"));
    EXPECT_FALSE(user.selectTreeItem(7, loaded));
    const TreeItem fresh = tree.insertTreeItem(0, kTreeLast, "fresh");
    // Handles grow, so an old handle kept by a caller cannot come to mean a newer item.
    EXPECT_GT(fresh, loaded) << "handles are not reused";
    EXPECT_TRUE(tree.selectTreeItem(fresh));   // a program's selection notifies too
    EXPECT_EQ(w.events.back(), "7 selection tree " + std::to_string(fresh) + " on");
}

// Where a walk from the first sibling puts a sorted item: before the first
// whose text sorts after it, ignoring ASCII case.
std::size_t walkedPlace(const std::vector<std::string>& shown, const std::string& text)
{
    // Folds A to Z alone and asks no locale, so the expected order does not depend on the
    // machine's settings.
    const auto folded = [](std::string t) {
        for (char& c : t)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return t;
    };
    std::size_t at = 0;
    // The <= steps past equal texts, so a new one goes behind those already there: "b" into {"a",
    // "B", "c"} goes to index 2. In a list out of order the walk stops at the first larger text,
    // even if smaller ones follow.
    while (at < shown.size() && folded(shown[at]) <= folded(text))
        ++at;
    return at;
}

TEST(Controls, SortedInsertsGoWhereAWalkFromTheFirstPutsThemInOrderOrNot)
{
    // A tree folder and a sorted list box fed the same steps beside a plain
    // list of texts; the steps that put them out of order (an item put first,
    // last or after another, a text changed) come among sorted inserts, and a
    // deletion, so a search by halves among items out of order shows.
    qantest::UiScript ui;
    Recorder w;
    Control& tree = w.add(7, ControlKind::kTree);
    Control& list = w.add(8, ControlKind::kListBox, style::kSorted);
    const TreeItem folder = tree.insertTreeItem(0, kTreeLast, "Folder");
    std::vector<std::string> expected;
    // The fixed seed gives the same numbers on each run, so a failing step can be repeated.
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t n) {
        // Unsigned arithmetic wraps around by definition. The low eight bits are dropped, as those
        // of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Upper and lower case of the same letters make texts that are equal when folded come up
    // often, which tests where equal ones go.
    const char* letters[] = {"a", "B", "c", "D", "e", "b", "C"};
    for (int step = 0; step < 600; ++step) {
        std::string text = std::string(letters[next(7)]) + letters[next(7)] + std::to_string(next(3));
        // The first 150 steps insert sorted only, so the texts stay in order; after that about
        // four in ten steps place, change or delete an item without regard to order.
        const std::uint32_t kind = step < 150 ? 0 : next(10);   // sorted only, at first
        // Read before the change, so children[at] and expected[at] name the same item below.
        const std::vector<TreeItem> children = tree.treeChildren(folder);
        std::string what;
        // An empty list takes this branch whatever the kind, because next(0) would divide by zero
        // in the branches that pick an item.
        if (kind <= 5 || expected.empty()) {
            what = "sorted";
            ASSERT_NE(tree.insertTreeItem(folder, kTreeSort, text), 0u);
            list.addItem(text);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(walkedPlace(expected, text)), text);
        } else if (kind == 6) {
            what = "first";
            tree.insertTreeItem(folder, kTreeFirst, text);
            list.insertItem(0, text);
            expected.insert(expected.begin(), text);
        } else if (kind == 7) {
            what = "after another";
            const std::size_t at = next(static_cast<std::uint32_t>(expected.size()));
            tree.insertTreeItem(folder, children[at], text);
            // An insert at a given index keeps that place even in a list with kSorted; the index
            // at + 1 matches the tree's place behind children[at].
            list.insertItem(static_cast<int>(at + 1), text);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at + 1), text);
        } else if (kind == 8) {
            what = "text changed";
            const std::size_t at = next(static_cast<std::uint32_t>(expected.size()));
            tree.setTreeItemText(children[at], text);
            // A changed text stays where it is in both controls, which can leave them out of order
            // for the sorted inserts to come.
            list.setItemText(static_cast<int>(at), 0, text);
            expected[at] = text;
        } else {
            what = "deleted";
            const std::size_t at = next(static_cast<std::uint32_t>(expected.size()));
            tree.deleteTreeItem(children[at]);
            list.deleteItem(static_cast<int>(at));
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        }
        std::vector<std::string> inTree, walked, walkedBack;
        for (TreeItem child : tree.treeChildren(folder))
            inTree.push_back(tree.treeItemText(child));
        // ASSERT stops at the first difference, since later steps build on this list and would
        // likely fail as well.
        ASSERT_EQ(inTree, expected) << "step " << step << ", " << what << " \"" << text << '"';
        ASSERT_EQ(texts(list), expected) << "step " << step << ", " << what << " \"" << text << '"';
        // Walked sibling by sibling, both ways, as the designer's searches go.
        for (TreeItem t = tree.treeChild(folder); t; t = tree.treeNextSibling(t))
            walked.push_back(tree.treeItemText(t));
        ASSERT_EQ(walked, expected) << "step " << step;
        if (!expected.empty())
            for (TreeItem t = tree.treeChildren(folder).back(); t; t = tree.treePreviousSibling(t))
                walkedBack.insert(walkedBack.begin(), tree.treeItemText(t));
        ASSERT_EQ(walkedBack, expected) << "step " << step;
        // And a step from anywhere, after a walk that went elsewhere.
        const std::vector<TreeItem> now = tree.treeChildren(folder);
        if (!now.empty()) {
            const std::size_t at = next(static_cast<std::uint32_t>(now.size()));
            EXPECT_EQ(tree.treeNextSibling(now[at]), at + 1 < now.size() ? now[at + 1] : 0u) << "step " << step;
            EXPECT_EQ(tree.treePreviousSibling(now[at]), at > 0 ? now[at - 1] : 0u) << "step " << step;
        }
    }
}

TEST(Controls, ValuesStayInTheirRange)
{
    qantest::UiScript ui;
    Recorder w;
    Control& spin = w.add(1, ControlKind::kSpin);
    Control& progress = w.add(2, ControlKind::kProgress);
    Control& date = w.add(3, ControlKind::kDate);
    Control& optionalDate = w.add(4, ControlKind::kDate, style::kShowNone);

    spin.setRange(1, 10);
    // The program's value is drawn to the nearest end of the range and accepted; a user's value
    // outside it is refused below.
    EXPECT_TRUE(spin.setValue(50));
    EXPECT_EQ(spin.value(), 10);
    UserInput user(w);
    EXPECT_FALSE(user.setValue(1, 11));
    EXPECT_TRUE(user.setValue(1, 3));
    EXPECT_EQ(w.events.back(), "1 value item 3");
    progress.setRange(0, 4);
    progress.setValue(-1);
    EXPECT_EQ(progress.value(), 0);

    SYSTEMTIME t{};
    EXPECT_TRUE(date.date(t)) << "a date control starts at today";
    EXPECT_FALSE(optionalDate.date(t));
    // The fields are year, month, weekday, day: 29 February 2024, a Thursday.
    const SYSTEMTIME leapDay{2024, 2, 4, 29, 0, 0, 0, 0};
    const SYSTEMTIME noSuchDay{2023, 2, 3, 29, 0, 0, 0, 0};
    EXPECT_TRUE(date.setDate(&leapDay));
    // 2023 is no leap year. The refused dates must leave the leap day in place, which the check of
    // wDay below reads back.
    EXPECT_FALSE(date.setDate(&noSuchDay));
    EXPECT_FALSE(date.setDate(nullptr)) << "only a show-none control holds no date";
    ASSERT_TRUE(date.date(t));
    EXPECT_EQ(t.wDay, 29);
    EXPECT_FALSE(user.setDate(3, nullptr));
    // With kShowNone the user may set a date and take it away again, which control 3 refuses.
    EXPECT_TRUE(user.setDate(4, &leapDay));
    EXPECT_TRUE(user.setDate(4, nullptr));
    EXPECT_FALSE(optionalDate.date(t));

    // The display format is the control's own; other kinds have none.
    w.events.clear();
    EXPECT_TRUE(date.setDateFormat("dd.MM.yyyy"));
    EXPECT_EQ(date.dateFormat(), "dd.MM.yyyy");
    EXPECT_FALSE(spin.setDateFormat("dd"));
    EXPECT_TRUE(spin.dateFormat().empty());
    EXPECT_TRUE(w.events.empty()) << "a format is no value change";
    ui.takeFailures();
}

TEST(Controls, RightClickOnTheWindowGivesTheScreenPoint)
{
    qantest::UiScript ui;
    Recorder w;
    w.move({100, 50, 300, 200});
    UserInput user(w);
    // The window's corner at 100,50 is added to the point inside it: 10,20 becomes 110,70.
    EXPECT_TRUE(user.rightClickWindow(10, 20));
    EXPECT_FALSE(user.rightClickWindow(300, 20)) << user.error();
    EXPECT_FALSE(user.rightClickWindow(-1, 0));
    w.enable(false);
    EXPECT_FALSE(user.rightClickWindow(10, 20)) << "a disabled window takes no input";
    EXPECT_EQ(w.events, (std::vector<std::string>{"menu 110,70"}));
    ui.takeFailures();
}

TEST(Controls, SortingByDataKeepsTheSelectionOnItsRow)
{
    qantest::UiScript ui;
    Recorder w;
    Control& view = w.add(1, ControlKind::kListView);
    for (DWORD d : {30u, 10u, 20u})
        view.addItem(std::to_string(d), d);
    view.setSelection(0);
    // Compares rather than subtracts: DWORD is unsigned, so 10 - 20 would wrap to a large number.
    EXPECT_TRUE(view.sortItems([](DWORD a, DWORD b) { return a < b ? -1 : (a > b ? 1 : 0); }));
    EXPECT_EQ(texts(view), (std::vector<std::string>{"10", "20", "30"}));
    // The selected row held 30, the largest, so it ends at index 2.
    EXPECT_EQ(view.selection(), 2);
}

} // namespace

namespace {

TEST(Controls, SelectionsTellAClickFromTheKeyboardAndFromTheProgram)
{
    qantest::UiScript ui;
    Recorder w;
    Control& list = w.add(3, ControlKind::kListBox);
    Control& tree = w.add(7, ControlKind::kTree);
    for (const char* text : {"a", "b", "c"})
        list.addItem(text);
    const TreeItem one = tree.insertTreeItem(0, kTreeLast, "one");
    const TreeItem two = tree.insertTreeItem(0, kTreeLast, "two");
    std::vector<std::pair<int, ControlEvent::Cause>> seen;
    w.also = [&](const ControlEvent& e) {
        if (e.kind != ControlEvent::kSelectionChanged)
            return;
        // Noted before the handler selects anything itself, so the outer event stands in front of
        // the one it causes.
        seen.emplace_back(e.controlId, e.cause);
        // A handler's own selection is the program's, even inside a user's action.
        if (e.controlId == 7 && e.treeItem == two && e.cause == ControlEvent::kByMouse)
            tree.selectTreeItem(one);
    };
    UserInput user(w);
    EXPECT_TRUE(user.select(3, 0));
    EXPECT_TRUE(user.select(3, 1, ControlEvent::kByKeyboard));
    EXPECT_TRUE(user.selectTreeItem(7, one, ControlEvent::kByKeyboard));
    // The click on two is told as the mouse's, then the handler moves the selection to one as the
    // program. The handler looks for kByMouse, so its own event does not set it off again, and the
    // program's selection of two afterwards stands.
    EXPECT_TRUE(user.selectTreeItem(7, two));
    EXPECT_EQ(tree.treeSelection(), one);
    EXPECT_TRUE(tree.selectTreeItem(two));
    const std::vector<std::pair<int, ControlEvent::Cause>> expected{
        {3, ControlEvent::kByMouse},   {3, ControlEvent::kByKeyboard}, {7, ControlEvent::kByKeyboard},
        {7, ControlEvent::kByMouse},   {7, ControlEvent::kByProgram},  {7, ControlEvent::kByProgram}};
    EXPECT_EQ(seen, expected);
}

// Text a person types into an edit is told as typed, so that an edit taking
// only some characters can leave out a key; what a handler writes meanwhile,
// and what the program writes, is the program's. Typing was told as the
// program's, and no typed key was ever left out.
TEST(Controls, TypedTextIsToldAsTypedAndAHandlersOwnTextAsTheProgramsOwn)
{
    qantest::UiScript ui;
    Recorder w;
    Control& edit = w.add(4, ControlKind::kEdit);
    std::vector<std::pair<std::string, ControlEvent::Cause>> seen;
    w.also = [&](const ControlEvent& e) {
        if (e.kind != ControlEvent::kTextChanged)
            return;
        // Takes the text as it is at the event, before the handler strips the blank: first "ab ",
        // then "ab" from the nested setText. "ab" no longer matches the test, so the nesting ends
        // there.
        seen.emplace_back(edit.text(), e.cause);
        if (edit.text() == "ab ")
            edit.setText("ab");   // the blank refused
    };
    UserInput user(w);
    EXPECT_TRUE(user.type(4, "ab "));
    EXPECT_TRUE(edit.setText("abc"));
    const std::vector<std::pair<std::string, ControlEvent::Cause>> expected{
        {"ab ", ControlEvent::kByKeyboard}, {"ab", ControlEvent::kByProgram}, {"abc", ControlEvent::kByProgram}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(edit.text(), "abc");
}

TEST(Controls, TreeDragsNeedTheWindowsConsentAndEndAtTheDrop)
{
    qantest::UiScript ui;
    Recorder w;
    Control& tree = w.add(7, ControlKind::kTree);
    const TreeItem top = tree.insertTreeItem(0, kTreeLast, "top");
    const TreeItem fixed = tree.insertTreeItem(0, kTreeLast, "fixed");
    const TreeItem movable = tree.insertTreeItem(0, kTreeLast, "movable");
    w.also = [&](const ControlEvent& e) {
        // Calling startTreeDrag from the handler is how the window agrees; without it
        // beginTreeDrag returns false, as for fixed.
        if (e.kind == ControlEvent::kBeginDrag && e.treeItem != fixed)
            tree.startTreeDrag(e.treeItem);
        // The dragged item can still be asked for during the drop event; it is 0 once dropTreeItem
        // has returned.
        if (e.kind == ControlEvent::kDrop)
            w.events.push_back("dragged " + std::to_string(tree.treeDragItem()));
    };
    UserInput user(w);
    EXPECT_FALSE(user.beginTreeDrag(7, fixed)) << "the window did not take it";
    EXPECT_EQ(tree.treeDragItem(), 0u);
    EXPECT_FALSE(user.dragTreeItemOver(7, top)) << "no drag under way";

    const std::string m = std::to_string(movable);
    const std::string t = std::to_string(top);
    w.events.clear();
    ASSERT_TRUE(user.beginTreeDrag(7, movable));
    EXPECT_FALSE(user.beginTreeDrag(7, top)) << "one drag at a time";
    EXPECT_TRUE(user.dragTreeItemOver(7, fixed));
    EXPECT_TRUE(user.dragTreeItemOver(7, top));
    EXPECT_EQ(tree.treeDropTarget(), top);
    EXPECT_TRUE(user.dropTreeItem(7, top));
    EXPECT_EQ(tree.treeDragItem(), 0u);
    EXPECT_EQ(tree.treeDropTarget(), 0u);
    EXPECT_EQ(w.events, (std::vector<std::string>{"7 drag tree " + m + " on", "7 over tree " + std::to_string(fixed) + " on",
                                                   "7 over tree " + t + " on", "7 drop tree " + t + " on",
                                                   "dragged " + m}));

    // A cancelled drag drops nowhere; a drag whose item goes is over.
    w.events.clear();
    ASSERT_TRUE(user.beginTreeDrag(7, movable));
    EXPECT_TRUE(user.cancelTreeDrag(7));
    EXPECT_EQ(w.events.back(), "dragged " + m);
    // No tree item in the event means the drag ended without a target. The window still hears of
    // it and can clean up.
    EXPECT_EQ(w.events[w.events.size() - 2], "7 drop");
    ASSERT_TRUE(user.beginTreeDrag(7, movable));
    // Deleting the dragged item ends the drag, so no handle of a deleted item can be dropped.
    EXPECT_TRUE(tree.deleteTreeItem(movable));
    EXPECT_EQ(tree.treeDragItem(), 0u);
    EXPECT_FALSE(user.dropTreeItem(7, top));
}

TEST(Controls, ADragScrollsEveryTickFarOutsideTheTreeAndEveryThirdNearIt)
{
    // The tree's client area runs from y 100 to 300; the band is 16 pixels.
    struct Case {
        int y;
        int lines[3];   // at ticks 0, 1, 2
    } cases[] = {
        {200, {0, 0, 0}},    {100, {0, 0, 0}},    {300, {0, 0, 0}},     {301, {0, 0, 1}},
        {316, {0, 0, 1}},    {317, {1, 1, 1}},    {99, {0, 0, -1}},     {84, {0, 0, -1}},
        {83, {-1, -1, -1}},  {-5, {-1, -1, -1}},
    };
    // Inside, both edges included, nothing scrolls. From 301 to 316 and from 99 down to 84 the
    // tree moves one line at tick 2; from 317 down the screen and from 83 up it moves at each
    // tick. Negative lines go up. The function takes the tick as an argument, so no timer is
    // needed.
    for (const Case& k : cases)
        for (int tick = 0; tick < 3; ++tick)
            EXPECT_EQ(treeDragScrollLines(k.y, 100, 300, 16, tick), k.lines[tick]) << "y " << k.y << " tick " << tick;
}

TEST(Controls, SpinStepsWrapOnlyWithTheWrapStyle)
{
    qantest::UiScript ui;
    Recorder w;
    Control& plain = w.add(1, ControlKind::kSpin);
    Control& wrapping = w.add(2, ControlKind::kSpin, style::kWrap);
    for (Control* c : {&plain, &wrapping}) {
        c->setRange(1, 5);
        c->setValue(4);
    }
    UserInput user(w);
    // 4 plus 3 would be 7; without kWrap the value stops at 5.
    EXPECT_TRUE(user.stepSpin(1, 3));
    EXPECT_EQ(plain.value(), 5);
    EXPECT_TRUE(user.stepSpin(2, 3));
    EXPECT_EQ(wrapping.value(), 2) << "4, 5, 1, 2";
    EXPECT_TRUE(user.stepSpin(2, -2));
    EXPECT_EQ(wrapping.value(), 5);
    EXPECT_TRUE(user.stepSpin(1, -9));
    EXPECT_EQ(plain.value(), 1);
    EXPECT_EQ(w.events.back(), "1 value item 1");
}

TEST(Controls, AcceleratorsRunTheirCommandWithExactlyTheirModifiers)
{
    qantest::UiScript ui;
    Recorder w;
    w.setAccelerators({{'C', kAcceleratorControl, 20046}, {'V', kAcceleratorControl, 20047}, {0x2E, 0, 20040}});
    UserInput user(w);
    EXPECT_TRUE(user.pressKey('C', kAcceleratorControl));
    EXPECT_TRUE(user.pressKey(0x2E));
    EXPECT_FALSE(user.pressKey('C')) << "without Ctrl";
    // An extra Shift is enough to miss, so a command is not run by a longer key combination that
    // contains its own.
    EXPECT_FALSE(user.pressKey('V', kAcceleratorControl | kAcceleratorShift));
    EXPECT_TRUE(user.pressKey('V', kAcceleratorControl));
    EXPECT_EQ(w.events, (std::vector<std::string>{"command 20046", "command 20040", "command 20047"}));
    w.enable(false);
    EXPECT_FALSE(user.pressKey('C', kAcceleratorControl)) << "a disabled window takes no keys";
}

// A press on a list view: the window hears of it first, with the row,
// column and part under the point as a screenless view lays the list out
// (rows kHeadlessRowHeight high, columns side by side); a handler may take it.
class PressWindow : public Window {
public:
    PressWindow()
    {
        create();
        show();
    }
    std::vector<ControlEvent> presses;
    bool takeBox = true;

protected:
    void onEvent(const ControlEvent& e) override
    {
        if (e.kind != ControlEvent::kMouseDown)
            return;
        // Stored before the press is taken or left, so the list holds both sorts.
        presses.push_back(e);
        // takeClick tells the control that the window dealt with this press itself; clickList
        // passes that back through its last argument.
        if (takeBox && e.part == kListHitOnBox)
            control(e.controlId)->takeClick();
    }
};

TEST(Controls, OwnerDataListsHitTestTheirCellsAndAskTheirOwnerForTips)
{
    PressWindow w;
    Control& list = *w.addControl({9, ControlKind::kListView, {}, style::kOwnerData});
    list.addColumn("Name", 120);
    list.addColumn("Size");   // the view's width: kHeadlessColumnWidth
    const ImageListHandle states = createImageList(13, 13);
    // The owner-data list gets its cells from this function. In row 1, column 0 the indent is 18 *
    // 1 + 19 = 37, and the open box fills the 18 pixels in front of that edge.
    list.setVirtualRowSource([&](int row, int column, VirtualCell& cell) {
        cell.text = "cell";
        if (column == 0) {
            cell.indent = 18 * row + 19;   // one level deeper each row
            cell.box = row == 1 ? CellBox::kOpen : CellBox::kNone;
            cell.addPicture(states, row, 16);
            cell.addPicture(states, -1);   // an empty slot of the list's width
        }
    });
    ASSERT_TRUE(list.setVirtualItemCount(3));

    // Row 1: indent 37, the box in 19..37, the picture 37..53, the slot
    // 53..66, the text after it.
    const CellLayout layout = layoutCell(list.virtualCell(1, 0), list.imageList(), {0, 17, 120, 34});
    // The cell is row 1 of the 120 wide first column; rows are 17 high, so it runs from y 17 to
    // 34. The box ends where the indent ends.
    EXPECT_EQ(layout.box, (ControlRect{19, 17, 37, 34}));
    EXPECT_EQ(layout.pictures[0], (ControlRect{37, 17, 53, 34}));
    EXPECT_EQ(layout.pictures[1], (ControlRect{53, 17, 66, 34}));
    EXPECT_GE(layout.textLeft, 66);

    // Right and bottom edges do not belong to a cell: x 36 is still the box that ends at 37, 219
    // is the last pixel of column 1 and 220 is outside. 3 * 17 is the first line below the three
    // rows.
    struct Case {
        int x, y;
        int row, column;
        UINT part;
    } cases[] = {
        {5, 20, 1, 0, kListHitIndent},        {20, 20, 1, 0, kListHitOnBox},
        {36, 33, 1, 0, kListHitOnBox},        {40, 20, 1, 0, kListHitOnIcon},
        {60, 20, 1, 0, kListHitOnIcon},       {90, 20, 1, 0, kListHitOnLabel},
        {5, 2, 0, 0, kListHitIndent},         {130, 40, 2, 1, kListHitOnLabel},
        {219, 40, 2, 1, kListHitOnLabel},     {220, 40, -1, -1, kListHitNowhere},
        {10, 3 * 17, -1, -1, kListHitNowhere}, {-1, 5, -1, -1, kListHitNowhere},
    };
    for (const Case& c : cases) {
        const ListHit hit = list.listHitTest(c.x, c.y);
        EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(hit.column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(hit.part, c.part) << c.x << "," << c.y;
    }
    ControlRect cell;
    ASSERT_TRUE(list.listCellRect(2, 1, cell));
    EXPECT_EQ(cell, (ControlRect{120, 34, 220, 51}));
    EXPECT_FALSE(list.listCellRect(3, 0, cell));

    UserInput user(w);
    bool taken = false;
    // 20,20 lies on row 1's box, which PressWindow takes; 90,20 is on the label and passes.
    ASSERT_TRUE(user.clickList(9, 20, 20, 0, &taken));
    EXPECT_TRUE(taken);
    ASSERT_TRUE(user.clickList(9, 90, 20, 0, &taken));
    EXPECT_FALSE(taken) << "each press is taken anew";
    ASSERT_EQ(w.presses.size(), 2u);
    EXPECT_EQ(w.presses[0].item, 1);
    EXPECT_EQ(w.presses[0].part, kListHitOnBox);
    EXPECT_EQ(w.presses[1].part, kListHitOnLabel);
    EXPECT_EQ(w.focus(), 9) << "a press puts the focus on the list";

    // Tips: none without a source; the owner's text for a cell of a row
    // that is there, and for a tree item.
    EXPECT_EQ(list.listInfoTip(0, 0), "");
    // For row 3 this source would answer "3/0", so the empty text below shows that the row is
    // checked first.
    list.setInfoTipSource([](InfoTipRequest& tip) { tip.text = std::to_string(tip.row) + "/" + std::to_string(tip.column); });
    EXPECT_EQ(list.listInfoTip(2, 1), "2/1");
    EXPECT_EQ(list.listInfoTip(3, 0), "") << "no such row";
    Control& tree = *w.addControl({10, ControlKind::kTree});
    const TreeItem item = tree.insertTreeItem(0, kTreeLast, "Folder");
    tree.setInfoTipSource([](InfoTipRequest& tip) { tip.text = "item " + std::to_string(tip.treeItem); });
    EXPECT_EQ(tree.treeItemInfoTip(item), "item " + std::to_string(item));
    EXPECT_EQ(tree.treeItemInfoTip(item + 1), "") << "no such item";
    // Comes after the last layout and hit test, since the row source hands out this image list's
    // handle.
    destroyImageList(states);
}

}  // namespace
