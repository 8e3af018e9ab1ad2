// platform/gui/bench/longtree_bench.cpp — a folder of many items in a tree
// and a long sorted list box, as the designer's trees (its configuration
// tree, the folders' dialog) and the desktop's folder tree fill them: each
// item put in its place by its text (kTreeSort, a sorted list box), beside
// the same items put at the end in the order given (the anchor: what the
// filling costs without looking for a place); then the folder opened and
// shown by the Qt view, an item of it selected, and a search by item data
// that walks the folder sibling by sibling, and a row of a list view of as
// many rows clicked after another. Each step on 1,000 items beside
// 10,000 in one run, with the load printed. Runs offscreen.
//
//   build/release/bench/longtree_bench

#include "platform/control.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace plat;

constexpr int kTree = 40;
constexpr int kList = 41;
constexpr int kRows = 42;

// Folder names in no order, as a library's folder list may come.
std::vector<std::string> names(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Project %05d", i);
        out.emplace_back(name);
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(7));
    return out;
}

// A window with a tree and a sorted list box, shown by the Qt view.
struct Shown {
    Window window;
    Control* tree = nullptr;
    Control* list = nullptr;
    Control* rows = nullptr;

    Shown()
    {
        window.setTitle("Folders");
        tree = window.addControl({kTree, ControlKind::kTree});
        list = window.addControl({kList, ControlKind::kListBox, {}, style::kSorted});
        rows = window.addControl({kRows, ControlKind::kListView});
        rows->addColumn("Name", 160);
        rows->addColumn("Full name", 200);
        window.create();
        window.show();
        settle();
    }
    static void settle()
    {
        gui::refreshNow();
        QCoreApplication::processEvents();
    }
    // The tree's one top item with the folder's items below it; its handle.
    TreeItem fill(const std::vector<std::string>& items, TreeItem where)
    {
        tree->clearTree();
        const TreeItem folder = tree->insertTreeItem(0, kTreeLast, "Library");
        for (std::size_t i = 0; i < items.size(); ++i)
            tree->insertTreeItem(folder, where, items[i], static_cast<DWORD>(i + 1));
        return folder;
    }
};

Shown& shown()
{
    static Shown* one = new Shown;
    return *one;
}

void fillFolder(benchmark::State& state, TreeItem where)
{
    Shown& s = shown();
    const std::vector<std::string> items = names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.fill(items, where);
        state.PauseTiming();
        s.tree->clearTree();
        Shown::settle();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items.size());
}

// Each item put in its place by its text.
void BM_FillFolderSorted(benchmark::State& state) { fillFolder(state, kTreeSort); }
BENCHMARK(BM_FillFolderSorted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The anchor: the same items put at the end as they come.
void BM_FillFolderAtTheEnd(benchmark::State& state) { fillFolder(state, kTreeLast); }
BENCHMARK(BM_FillFolderAtTheEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A sorted list box filled item by item (the users or a class's values).
void BM_FillSortedList(benchmark::State& state)
{
    Shown& s = shown();
    const std::vector<std::string> items = names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& item : items)
            s.list->addItem(item);
        state.PauseTiming();
        s.list->clearItems();
        Shown::settle();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_FillSortedList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The filled folder opened and painted by the Qt view.
void BM_OpenFolderShown(benchmark::State& state)
{
    Shown& s = shown();
    const TreeItem folder = s.fill(names(static_cast<int>(state.range(0))), kTreeSort);
    Shown::settle();
    QWidget* view = gui::widgetOfControl(s.window.handle(), kTree);
    for (auto _ : state) {
        s.tree->expandTreeItem(folder, true);
        Shown::settle();
        if (view)
            view->repaint();
        state.PauseTiming();
        s.tree->expandTreeItem(folder, false);
        Shown::settle();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OpenFolderShown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// In the opened folder, one item selected after another, as clicks do.
void BM_SelectInOpenFolder(benchmark::State& state)
{
    Shown& s = shown();
    const TreeItem folder = s.fill(names(static_cast<int>(state.range(0))), kTreeSort);
    s.tree->expandTreeItem(folder, true);
    Shown::settle();
    const std::vector<TreeItem> items = s.tree->treeChildren(folder);
    QWidget* view = gui::widgetOfControl(s.window.handle(), kTree);
    std::size_t next = 0;
    for (auto _ : state) {
        s.tree->selectTreeItem(items[next++ % items.size()]);
        Shown::settle();
        if (view)
            view->repaint();
    }
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_SelectInOpenFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// An item found by its data, sibling by sibling from the folder's first, as
// the designer finds the item of a configuration object.
void BM_FindByDataWalk(benchmark::State& state)
{
    Shown& s = shown();
    const TreeItem folder = s.fill(names(static_cast<int>(state.range(0))), kTreeSort);
    const DWORD wanted = s.tree->treeItemData(s.tree->treeChildren(folder).back());   // the last one
    TreeItem found = 0;
    for (auto _ : state) {
        found = 0;
        for (TreeItem t = s.tree->treeChild(folder); t && !found; t = s.tree->treeNextSibling(t))
            if (s.tree->treeItemData(t) == wanted)
                found = t;
        benchmark::DoNotOptimize(found);
    }
    if (!found)
        state.SkipWithError("the item was not found");
    state.counters["items"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FindByDataWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A list view of rows (a library's users, say), a row clicked after another.
void BM_ClickInLongList(benchmark::State& state)
{
    Shown& s = shown();
    const std::vector<std::string> items = names(static_cast<int>(state.range(0)));
    s.rows->clearItems();
    for (const std::string& item : items) {
        const int row = s.rows->insertItem(-1, item);
        s.rows->setItemText(row, 1, "User " + item);
    }
    Shown::settle();
    QWidget* view = gui::widgetOfControl(s.window.handle(), kRows);
    int next = 0;
    for (auto _ : state) {
        UserInput(s.window).select(kRows, next++ % static_cast<int>(items.size()));
        Shown::settle();
        if (view)
            view->repaint();
    }
    s.rows->clearItems();
    Shown::settle();
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_ClickInLongList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!gui::useQtView()) {
        std::fprintf(stderr, "longtree_bench: Qt cannot start here\n");
        return 2;
    }
    if (QWidget* window = gui::widgetOfWindow(shown().window.handle()))
        window->resize(640, 860);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
