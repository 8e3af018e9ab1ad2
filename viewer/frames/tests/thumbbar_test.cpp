// viewer/frames/tests/thumbbar_test.cpp — the thumbnail bar: its cell
// geometry, the row drag, scrolling, the page click, and the bar as people
// see it through the Qt view.
#include "viewer/frames/thumbbar.h"

#include "platform/gdisurface.h"
#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace viewer;

// A document of n pages whose pages paint themselves a colour of their own,
// in a frame of view area plus bar 0 .. 600.
struct BarFixture {
    // The bar works on this object and not on a copy: tests change it after construction and
    // expect the next paint to follow, and a drag writes the new row count back into it.
    ViewSettings settings;
    int pages = 0;
    int current = 0;
    // Counts calls of the page callback, not distinct pages, and the constructor's own paint has
    // already added to it. Tests that want the figures of a single paint reset it first.
    int drawn = 0;
    int annotated = 0;
    std::vector<int> opened;
    std::string status;
    std::vector<unsigned> commands;
    // Holds the last value handed to the relayout callback, which is how a test learns that the
    // bar asked to be hidden or brought back.
    bool shown = true;
    RECT area{0, 0, 800, 600};
    plat::Window frame{plat::DialogTemplate(0, "", {})};
    // Declared last so that it is destroyed first, while the settings, the frame and the counters
    // that its callbacks reach are still alive.
    std::unique_ptr<CThumbBar> bar;

    // Builds the host callbacks, then the bar, and paints once, so a test starts with a bar that
    // is laid out and drawn. The callbacks capture this, so the fixture must stay at the address
    // where it was built.
    explicit BarFixture(int n, bool large = true, int rows = 1) : pages(n)
    {
        ThumbBarHost host;
        host.pageCount = [this] { return pages; };
        host.currentPage = [this] { return current; };
        host.drawPage = [this](int page, plat::gdi::Dc& dc, const RECT& r) {
            ++drawn;
            // Neighbouring pages get different colours, and the pattern repeats every seven pages:
            // page 1 uses factor 2 and page 7 factor 1. The largest factor, 7, gives 0xE151C0,
            // which still fits in the 24 bits of a colour.
            dc.selectBrush({plat::gdi::BS_SOLID, static_cast<plat::gdi::COLORREF>(0x203040 * (page % 7 + 1))});
            dc.selectPen({plat::gdi::PS_NULL, 1, 0});
            dc.rectangle(r.left, r.top, r.right, r.bottom);
            return true;
        };
        host.drawAnnotations = [this](int page, plat::gdi::Dc& dc, const RECT& r) {
            // Counted before the page test, so the counter rises for every page asked about and
            // not just for the one page that has something to draw.
            ++annotated;
            if (page != 5)
                return;
            dc.selectBrush({plat::gdi::BS_NULL, 0});   // page 5 carries a red frame
            dc.selectPen({plat::gdi::PS_SOLID, 3, 0x0000FF});
            dc.rectangle(r.left + 10, r.top + 30, r.right - 10, r.top + 70);
        };
        host.openPage = [this](int page) { opened.push_back(page); };
        host.statusText = [this](const std::string& t) { status = t; };
        host.text = [](unsigned id) { return id == kStringPageStatus ? std::string("Page ") : std::string(); };
        host.frameArea = [this] { return area; };
        host.frameWindow = [this] { return &frame; };
        host.relayout = [this](bool on) { shown = on; };
        host.pageFileName = [](int page) { return "/scans/page" + std::to_string(page) + ".tif"; };
        host.engineTitle = [](int) { return std::string("TIFF pages"); };
        host.command = [this](unsigned id) { commands.push_back(id); };
        bar = std::make_unique<CThumbBar>(host, settings);
        // Size and row count are set before Create because the bar's height depends on both, and
        // that height goes into the client size two lines later.
        bar->SetLarge(large);
        settings.thumbnailRows = rows;
        EXPECT_TRUE(bar->Create({}, true, kThumbnailBarIdForTests));
        bar->setClientSize(area.right, bar->height());
        bar->RefreshPages();
        paint();
    }
    static constexpr int kThumbnailBarIdForTests = 32767;

    void paint()
    {
        // Both sides are at least 1, since a surface can't be made from an empty client area. The
        // surface is thrown away on return; what a test reads afterwards is the counters raised by
        // the callbacks.
        plat::gdi::Window surface(std::max(bar->clientWidth(), 1), std::max(bar->clientHeight(), 1),
                                  plat::gdi::DeviceKind::trueColour);
        bar->DoPaint(surface.dc(), bar->clientWidth());
    }
    // Pages count from 1, so 0 is free to mean a release on the same page. The point 10 pixels in
    // from the corner lies well inside either size of cell.
    void click(int page, int releaseOn = 0)
    {
        const RECT a = bar->cellRect(page);
        const RECT b = bar->cellRect(releaseOn ? releaseOn : page);
        bar->LButtonDown(a.left + 10, a.top + 10);
        bar->LButtonUp(b.left + 10, b.top + 10);
    }
};

TEST(ThumbBar, CellGeometryAndBarHeights)
{
    EXPECT_EQ(thumbButtonHeight(1, thumbnailSize(false).h), 72);
    EXPECT_EQ(thumbBarHeight(1, thumbnailSize(false).h), 78);
    EXPECT_EQ(thumbButtonHeight(1, thumbnailSize(true).h), 144);
    EXPECT_EQ(thumbBarHeight(1, thumbnailSize(true).h), 150);
    // Slots start 6 pixels in from the left and top and then step by the cell size, 105 by 132 for
    // large and 49 by 60 for small. Slot 8 at 7 a row is row 1, column 1: left 6 + 105 = 111, top
    // 6 + 132 = 138. Sixteen small cells would end at 6 + 16 * 49 = 790, yet 15 are expected in
    // 800, so a row keeps more room free than the margin.
    struct Case {
        bool large;
        int width, k;
        int perRow;
        RECT slot;
    } cases[] = {
        {true, 800, 0, 7, {6, 6, 111, 138}},
        {true, 800, 8, 7, {111, 138, 216, 270}},   // second row, second column
        {false, 800, 0, 15, {6, 6, 55, 66}},
        {false, 800, 15, 15, {6, 66, 55, 126}},
        {false, 70, 3, 1, {6, 186, 55, 246}},      // one a row
        {true, 100, 2, 0, {216, 6, 321, 138}},    // none fits: the slots run along row 0
    };
    for (const Case& c : cases) {
        const ThumbGeometry g(thumbnailSize(c.large), c.width, 1000, false);
        EXPECT_EQ(g.perRow(), c.perRow) << c.width;
        const RECT r = g.slot(c.k);
        EXPECT_EQ(r.left, c.slot.left) << c.width << " " << c.k;
        EXPECT_EQ(r.top, c.slot.top) << c.width << " " << c.k;
        EXPECT_EQ(r.right, c.slot.right) << c.width << " " << c.k;
        EXPECT_EQ(r.bottom, c.slot.bottom) << c.width << " " << c.k;
    }
    // A part row counts as a full one: 30 pages at 7 a row need 5 rows. With 0 a row each page
    // counts for itself, which avoids a division by zero.
    EXPECT_EQ(thumbRowPages(30, 7), 5);
    EXPECT_EQ(thumbRowPages(30, 0), 30);
    EXPECT_EQ(thumbRowsThatFit(600, 144), 4);
    // A height too small to hold a row gives 0 rows, not a negative or huge count.
    EXPECT_EQ(thumbRowsThatFit(600, 6), 0);
}

TEST(ThumbBar, RowsFollowTheDragBandAndTheRowCount)
{
    // The space between the line and the frame's bottom at 600 decides the rows: 450, 300 and 590
    // pixels give 3, 2 and 4. With 5 pixels left there is no room for a row, and the bar is to
    // hide.
    struct Case {
        int y, rows;
        bool hides;
    } cases[] = {{150, 3, false}, {300, 2, false}, {10, 4, false}, {595, 0, true}};
    for (const Case& c : cases) {
        const ThumbDragLine line = snapThumbDragLine(c.y, 0, 600, 144);
        EXPECT_EQ(line.rows, c.rows) << c.y;
        EXPECT_EQ(line.hides, c.hides) << c.y;
        EXPECT_GE(line.y, 0) << c.y;
    }

    BarFixture f(20);
    // The resize band is a thin strip along the top of the bar: y 3 is inside it, y 20 is already
    // below it.
    EXPECT_TRUE(f.bar->cursorIsSizeNS(50, 3));
    EXPECT_FALSE(f.bar->cursorIsSizeNS(50, 20));
    // A drag from the band to two rows' height lays out two rows.
    f.bar->LButtonDown(50, 3);
    EXPECT_TRUE(f.bar->dragging());
    // Mouse positions are relative to the bar, whose top lies at 600 - 150 = 450 in the frame. A y
    // of -150 is therefore 300 in the frame, the second case of the table above.
    f.bar->MouseMove(50, -150);   // 300 in the frame: two rows
    // The line lies across the frame where the bar's top would go.
    const plat::Control* line = f.frame.control(kThumbDragLineControl);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    ASSERT_NE(line->placement(), nullptr);
    const plat::ControlRect shown = *line->placement();
    EXPECT_EQ(shown.left, 0);
    EXPECT_EQ(shown.right, 800);
    EXPECT_EQ(shown.bottom - shown.top, 3);
    // The line is 3 pixels thick and centred on the snapped position, so its top is one pixel
    // above it.
    EXPECT_EQ(shown.top + 1, f.bar->dragLine().y);
    f.bar->LButtonUp(50, -150);
    EXPECT_FALSE(line->isVisible()) << "taken away before the bar moves";
    EXPECT_FALSE(f.bar->dragging());
    EXPECT_EQ(f.settings.thumbnailRows, 2);
    EXPECT_EQ(f.bar->height(), thumbBarHeight(2, 144));
    EXPECT_TRUE(f.shown);
    // Released near the bottom the bar goes.
    f.bar->LButtonDown(50, 3);
    // There is no MouseMove in this drag: the place of the release alone decides the outcome.
    f.bar->LButtonUp(50, f.bar->clientHeight() - 2);
    EXPECT_FALSE(f.shown);
    EXPECT_EQ(f.bar->GetRows(), 0);

    // A negative count is refused, while 0 is a valid request that hides the bar. Setting rows
    // again brings it back through the same relayout callback.
    EXPECT_FALSE(f.bar->SetRows(-1));
    EXPECT_TRUE(f.bar->SetRows(0));
    EXPECT_FALSE(f.shown);
    EXPECT_TRUE(f.bar->SetRows(3));
    EXPECT_TRUE(f.shown);
    EXPECT_EQ(f.bar->GetRows(), 3);
    EXPECT_EQ(f.bar->height(), thumbBarHeight(3, 144));
}

TEST(ThumbBar, ScrollRangesAndPositions)
{
    BarFixture f(100, false, 2);   // 15 a row, two rows in view
    EXPECT_EQ(f.bar->visibleCount(), 30);
    EXPECT_TRUE(f.bar->horizontalRange().shown);
    EXPECT_TRUE(f.bar->verticalRange().shown);
    const int perRow = f.bar->geometry().perRow();
    EXPECT_EQ(perRow, 15);
    // The horizontal position is the number of pages skipped, and its maximum leaves one full row
    // to show: 100 - 15 = 85. The vertical range counts rows instead, 100 pages at 15 a row making
    // 7.
    EXPECT_EQ(f.bar->horizontalRange().max, 100 - perRow);
    EXPECT_EQ(f.bar->verticalRange().max, thumbRowPages(100, perRow));

    f.bar->HScroll(CThumbBar::kLineDown);
    EXPECT_EQ(f.bar->firstVisible(), 1);
    f.bar->HScroll(CThumbBar::kThumbTrack, 1000);   // clamped into the range
    EXPECT_EQ(f.bar->firstVisible(), 100 - perRow);
    f.bar->HScroll(CThumbBar::kTop);
    EXPECT_EQ(f.bar->firstVisible(), 0);

    // The codes run one after another on the same bar, so each starts where the last one stopped.
    // Vertical scrolling moves by whole rows, which keeps the first page a multiple of 15, and row
    // positions count from 1, not 0.
    for (auto code : {CThumbBar::kLineDown, CThumbBar::kPageDown, CThumbBar::kBottom, CThumbBar::kLineUp}) {
        f.bar->VScroll(code);
        EXPECT_EQ(f.bar->firstVisible() % perRow, 0) << code;
        EXPECT_GE(f.bar->rowPosition(), 1);
        EXPECT_LE(f.bar->rowPosition(), f.bar->verticalRange().max);
    }
    f.bar->VScroll(CThumbBar::kTop);
    EXPECT_EQ(f.bar->rowPosition(), 1);
    EXPECT_EQ(f.bar->firstVisible(), 0);

    // A long list draws only the cells in view.
    BarFixture longList(20000, false, 2);
    EXPECT_EQ(longList.bar->visibleCount(), 30);
    // The counter includes everything since construction, so 30 also proves that neither creating
    // the bar nor refreshing its pages draws a picture outside the one paint.
    EXPECT_EQ(longList.drawn, 30);
}

TEST(ThumbBar, AClickOnACellOpensItsPage)
{
    BarFixture f(12);
    // The page opens on the release, and only if the release hits the cell that took the press.
    f.click(3);
    EXPECT_EQ(f.bar->clickedPage(), 3);
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0], 3);
    f.click(5, 6);   // released over another cell: nothing opens
    EXPECT_EQ(f.opened.size(), 1u);
    f.bar->HScroll(CThumbBar::kLineDown);
    f.paint();
    // After one step to the right page 2 is in the first slot, so page 5 has moved from slot 4 to
    // slot 3. A hit test that ignored the scroll position would open page 4 here.
    f.click(5);   // the cells count from the first one shown
    ASSERT_EQ(f.opened.size(), 2u);
    EXPECT_EQ(f.opened[1], 5);
    // The point 2, 2 lies in the margin before the first cell, which starts at 6, 6. Page 0 stands
    // for no page.
    EXPECT_EQ(f.bar->pageAt(2, 2), 0);

    const RECT r = f.bar->cellRect(4);
    EXPECT_EQ(f.bar->RButtonDown(r.left + 5, r.top + 20).page, 4);
    // Outside the cells there is no page to act on, and the result marks the menu's last item as
    // greyed.
    EXPECT_TRUE(f.bar->RButtonDown(2, 2).lastItemGreyed);
}

TEST(ThumbBar, PicturesAndAnnotationsFollowTheSettings)
{
    // The two settings are independent: plain thumbnails suppress the page pictures but leave the
    // annotations alone, as the third row shows with 0 pictures and 5 annotation calls.
    struct Case {
        int plain, annotations;
        int drawn, annotated;
    } cases[] = {{0, 1, 5, 5}, {0, 0, 5, 0}, {1, 1, 0, 5}, {1, 0, 0, 0}};
    for (const Case& c : cases) {
        BarFixture f(5);
        f.settings.plainThumbnails = c.plain;
        f.settings.thumbnailAnnotations = c.annotations;
        // The constructor has already painted with the settings as they were then, so both
        // counters are cleared to measure the next paint alone.
        f.drawn = f.annotated = 0;
        f.paint();
        EXPECT_EQ(f.bar->visibleCount(), 5);
        EXPECT_EQ(f.drawn, c.drawn) << c.plain << c.annotations;
        EXPECT_EQ(f.annotated, c.annotated) << c.plain << c.annotations;
    }
    // Without a document the bar draws its frame and no cells.
    BarFixture none(0);
    EXPECT_EQ(none.bar->visibleCount(), 0);
    EXPECT_EQ(none.drawn, 0);
}

class ThumbBarOnScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start"; }
    // Takes the Qt view away again so that later tests run without it. The fixture in a test body
    // is gone by then, because locals are destroyed before TearDown runs.
    void TearDown() override { plat::setWindowView(nullptr); }
};

TEST_F(ThumbBarOnScreen, TheCellsAndTheirLabels)
{
    BarFixture f(1200, true, 2);
    // The position is the number of pages skipped, so the first cell shows page 991 and the last
    // of the 14 shows page 1004. The labels pass from three digits to four within this one
    // picture.
    f.bar->HScroll(CThumbBar::kThumbTrack, 990);   // four-digit labels
    f.paint();
    plat::gui::refreshNow();
    QWidget* shown = plat::gui::widgetOfWindow(f.bar->window().handle());
    ASSERT_NE(shown, nullptr);
    std::vector<qantest::ShownControl> cells;
    for (int i = 0; i < f.bar->visibleCount(); ++i) {
        // Cell controls are numbered by their place in the view, not by page, so control i shows
        // page 991 + i here. The labels below follow the same numbering from a base of their own.
        QWidget* w = plat::gui::widgetOfControl(f.bar->window().handle(), kThumbCellControl + i);
        ASSERT_NE(w, nullptr);
        cells.push_back({"cell " + std::to_string(i), w});
    }
    EXPECT_EQ(qantest::checkControlsOnScreen(shown, cells, QString(qantest::screenshotFolder()),
                                             "viewer-thumbnail-bar.png"),
              14);
    for (int i = 0; i < f.bar->visibleCount(); ++i) {
        auto* label = qobject_cast<QLabel*>(
            plat::gui::widgetOfControl(f.bar->window().handle(), kThumbLabelControl + i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), std::to_string(991 + i));
        EXPECT_TRUE(cells[static_cast<std::size_t>(i)].widget->geometry().contains(label->geometry())) << i;
        // Compares the width of the text in the label's own font with the label's width, so a
        // number that would be cut off fails even though its text is right.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << i;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << i;
    }

    // The mouse on the third cell's picture opens its page.
    QWidget* third = cells[2].widget;
    const QPointF at(20, 60);
    QMouseEvent press(QEvent::MouseButtonPress, at, third->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(third, &press);
    // On a release Qt reports the button as the cause but no longer among the buttons held, hence
    // NoButton in the second place.
    QMouseEvent release(QEvent::MouseButtonRelease, at, third->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(third, &release);
    // sendEvent delivers at once; this call handles whatever the bar has posted in answer before
    // the results are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0], 993);
    EXPECT_EQ(f.status, "");
}

// A press and release of the left button at a point of a widget.
void clickAt(QWidget* w, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    QCoreApplication::processEvents();
}

// Twelve pages of large thumbnails, page 5 annotated, in one row and in two:
// the scroll bars show where pages lie out of view, and the mouse on their
// arrows and tracks moves the pages.
TEST_F(ThumbBarOnScreen, TwelvePagesInOneAndTwoRowsWithTheirScrollBars)
{
    struct Case {
        int rows;
        bool horizontal, vertical;
        int visible;
        const char* picture;
    } cases[] = {
        {1, true, true, 7, "viewer-thumbnail-bar-12-pages-1-row.png"},
        {2, true, false, 12, "viewer-thumbnail-bar-12-pages-2-rows.png"},
    };
    for (const Case& c : cases) {
        BarFixture f(12, true, c.rows);
        f.settings.thumbnailAnnotations = 1;
        f.bar->setClientSize(f.area.right, f.bar->height());
        // Painted again because the annotation setting was changed after the constructor's paint.
        f.paint();
        EXPECT_EQ(f.bar->visibleCount(), c.visible) << c.rows;
        EXPECT_EQ(f.bar->horizontalRange().shown, c.horizontal) << c.rows;
        EXPECT_EQ(f.bar->verticalRange().shown, c.vertical) << c.rows;
        EXPECT_GT(f.annotated, 0) << c.rows;
        plat::gui::refreshNow();
        QWidget* shown = plat::gui::widgetOfWindow(f.bar->window().handle());
        ASSERT_NE(shown, nullptr);
        std::vector<qantest::ShownControl> cells;
        for (int i = 0; i < f.bar->visibleCount(); ++i)
            cells.push_back({"cell " + std::to_string(i),
                             plat::gui::widgetOfControl(f.bar->window().handle(), kThumbCellControl + i)});
        EXPECT_EQ(qantest::checkControlsOnScreen(shown, cells, QString(qantest::screenshotFolder()), c.picture),
                  c.visible);
        // The scroll bars lie inside the bar, clear of every cell.
        for (const RECT& bar : {f.bar->horizontalBarRect(), f.bar->verticalBarRect()}) {
            // A scroll bar that is not shown has an empty rectangle and nothing to check.
            if (bar.right <= bar.left)
                continue;
            EXPECT_TRUE(bar.left >= 0 && bar.top >= 0 && bar.right <= f.bar->clientWidth() &&
                        bar.bottom <= f.bar->clientHeight())
                << c.rows;
            for (int p = 1; p <= 12; ++p) {
                const RECT cell = f.bar->cellRect(p);
                // Two rectangles overlap only if they do so in both directions, so all four
                // comparisons must hold. Pages out of view are asked too: their cells must not
                // fall under a scroll bar either.
                EXPECT_FALSE(cell.right > bar.left && cell.left < bar.right && cell.bottom > bar.top &&
                             cell.top < bar.bottom)
                    << "page " << p << " under a scroll bar, rows " << c.rows;
            }
        }

        QWidget* face = plat::gui::widgetOfControl(f.bar->window().handle(), 999);
        ASSERT_NE(face, nullptr);
        const RECT h = f.bar->horizontalBarRect();
        // The points are taken 3 pixels in from the ends of the bar, which puts them on the arrows
        // and not on the track. The events go straight to this widget, whatever lies above it.
        clickAt(face, QPointF(h.right - 3, h.top + 5));   // the right arrow
        EXPECT_EQ(f.bar->firstVisible(), 1) << c.rows;
        clickAt(face, QPointF(h.left + 3, h.top + 5));    // the left arrow
        EXPECT_EQ(f.bar->firstVisible(), 0) << c.rows;
        if (c.vertical) {
            const RECT v = f.bar->verticalBarRect();
            // The two horizontal clicks have cancelled out, so this starts from page 1. One row
            // down skips 7 pages, and row positions count from 1, which makes it position 2.
            clickAt(face, QPointF(v.left + 5, v.bottom - 3));   // the lower arrow: the next row
            EXPECT_EQ(f.bar->rowPosition(), 2);
            EXPECT_EQ(f.bar->firstVisible(), 7);
        }
        EXPECT_TRUE(f.opened.empty()) << "a scroll bar opens no page";
    }
}

// The right button on a cell opens the page menu at the pointer: the page's
// file and engine named and disabled, the rebuild command chosen reaching
// the frame. The picture shows the bar with its menu open.
TEST_F(ThumbBarOnScreen, ThePageMenuOpensAtTheRightClickAndNamesThePage)
{
    BarFixture f(12);
    f.paint();
    plat::gui::refreshNow();
    QWidget* shown = plat::gui::widgetOfWindow(f.bar->window().handle());
    QWidget* cell = plat::gui::widgetOfControl(f.bar->window().handle(), kThumbCellControl + 2);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(cell, nullptr);
    const QPointF at(30, 60);
    const QPoint global = cell->mapToGlobal(at.toPoint());
    // The menu opens at the real pointer, which events built by hand do not move, so the pointer
    // is placed on the cell first.
    QCursor::setPos(global);

    bool seen = false;
    // Set up before the press because a menu that runs its own event loop holds up sendEvent until
    // it closes; the timer then fires inside that loop. An ASSERT in here leaves only the lambda,
    // so the flag set near its end tells the test body whether the checks were reached.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items[0]->text().toStdString(), "/scans/page3.tif");
        EXPECT_EQ(items[1]->text().toStdString(), "TIFF pages");
        EXPECT_FALSE(items[0]->isEnabled());
        EXPECT_FALSE(items[1]->isEnabled());
        EXPECT_TRUE(items[2]->isSeparator());
        EXPECT_TRUE(items[3]->isEnabled());
        EXPECT_LE((menu->geometry().topLeft() - global).manhattanLength(), 4) << "at the pointer";
        for (QAction* a : items) {
            if (!a->isSeparator()) {
                EXPECT_LE(menu->fontMetrics().horizontalAdvance(a->text()), menu->actionGeometry(a).width())
                    << a->text().toStdString();
            }
        }
        // No controls are listed, so the expected count is 0; the call serves to check and picture
        // the menu as a whole.
        EXPECT_EQ(qantest::checkControlsOnScreen(menu, {}, QString(qantest::screenshotFolder()),
                                                 "viewer-thumbnail-bar-page-menu-alone.png"),
                  0);
        // The bar and its open menu in one picture, as they lie on the screen.
        const QRect bar(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        // Each widget is grabbed on its own and placed by its offset from the corner of the joint
        // rectangle, because the menu is a separate window and is missing from a grab of the bar.
        const QRect all = bar.united(menu->geometry());
        QImage picture(all.size(), QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        QPainter p(&picture);
        p.drawPixmap(bar.topLeft() - all.topLeft(), shown->grab());
        p.drawPixmap(menu->geometry().topLeft() - all.topLeft(), menu->grab());
        p.end();
        EXPECT_TRUE(picture.save(QString(qantest::screenshotFolder()) + "/viewer-thumbnail-bar-page-menu.png"));
        seen = true;
        // Triggering an action from code does not close its menu, so the close must follow, or the
        // menu would stay open.
        items[3]->trigger();
        menu->close();
    });
    QMouseEvent press(QEvent::MouseButtonPress, at, cell->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, cell->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &release);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen) << "no menu opened";
    // Compares the whole list, so the command must arrive exactly once and with no other beside
    // it.
    EXPECT_EQ(f.commands, std::vector<unsigned>{kCmdRebuildThumbnails});
}

} // namespace
