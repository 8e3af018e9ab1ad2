// viewer/overlays/tests/tracker_test.cpp — the selection tracker driven by
// mouse events injected into a view window of the window model: moves and
// sizes land where the drag takes them, refused handles beep, cancelling
// puts the rectangle back exactly, and a rubber band creates an annotation.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/tracker.h"

#include "platform/gdiimage.h"
#include "platform/headless.h"
#include "platform/viewservices.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tracker_tests {

using namespace ovtest;
using qzov::OvRect;

// Runs the selection tracker without a person at the mouse. A list of steps is queued on a view
// first, then a select or create call enters the tracker's loop, which consumes them and returns
// only when the drag is released, cancelled or its view is gone. The tests then compare the
// annotation's rectangle, the beeps and the mouse capture. Steps are in view pixels while
// rectangles and starting points are in image pixels, which matters once the scale is not 1.
constexpr int kImageW = 200;
constexpr int kImageH = 100;
// The box every drag starts from; its right handle is the square
// (100, 36)-(107, 43) of the view at scale 1, its bottom-left one
// (33, 60)-(40, 67).
constexpr OvRect kBox{40, 20, 100, 60};

// Shares one headless user interface and one view among a test's drags; overlays are made inside
// the tests so that each case starts from a fresh annotation.
class Tracker : public ::testing::Test {
protected:
    // Selects the box at an image point with tracking on: the drag runs
    // through the scripted steps.
    int drag(Overlay& o, const qzov::QzOvDisplayInfo& v, int x, int y, std::vector<Step> steps)
    {
        // Queued before the select call, because that call does not return until the drag has
        // ended.
        view.script(std::move(steps));
        qzov::QzOvRepaint repaint{};
        const auto point = at(v, x, y);
        return qzOverlaySelect(o.handle, &point, &repaint, 1, 1, 0);
    }

    plat::HeadlessUi ui;
    View view;
};

TEST_F(Tracker, MovesAndSizesLandWhereTheDragTakesThem)
{
    // The rectangle changes by the distance from the press, so a press off a handle's centre does
    // no harm: 103 to 123 moves the right side from 100 to 120, and the change in y is ignored for
    // a side. Going from 103 to 45 would leave a width of 2, which is held to 8. At scale 2 the
    // image point (60, 40) is (120, 80) in the view, so a release at (140, 100) moves the box by
    // 10, not 20.
    struct Case {
        const char* what;
        int scale;
        bool resizable;
        int x, y;                  // where the drag starts, image pixels
        std::vector<Step> steps;   // view pixels
        OvRect expected;
        bool beeps;
    } cases[] = {
        {"move by the middle", 1, true, 50, 30, {moveTo(60, 35), moveTo(70, 40), releaseAt(70, 40)},
         {60, 30, 120, 70}, false},
        {"right handle", 1, true, 103, 39, {moveTo(113, 39), moveTo(123, 45), releaseAt(123, 45)},
         {40, 20, 120, 60}, false},
        {"bottom-left handle", 1, true, 36, 63, {moveTo(26, 73), releaseAt(26, 73)}, {30, 20, 100, 70}, false},
        {"held to the minimum size", 1, true, 103, 39, {moveTo(45, 39), releaseAt(45, 39)}, {40, 20, 48, 60}, false},
        {"move at scale 2", 2, true, 60, 40, {moveTo(130, 90), moveTo(140, 100), releaseAt(140, 100)},
         {50, 30, 110, 70}, false},
        {"not resizable: a side keeps its size", 1, false, 103, 39, {moveTo(123, 39), releaseAt(123, 39)},
         kBox, true},
        {"not resizable: moved by the middle", 1, false, 50, 30, {moveTo(70, 40), releaseAt(70, 40)},
         {60, 30, 120, 70}, false},
    };
    for (const Case& c : cases) {
        // The count runs on over all cases, so only the difference belongs to this one.
        const int beepsBefore = ui.beeps();
        Overlay o(kImageW, kImageH);
        const auto v = viewOf(view, nullptr, kImageW, kImageH, 0, c.scale, 1);
        TestBox* box = o.add(kBox, v);
        if (!c.resizable) {
            box->SetResizable(0);
            box->MakeTracker();   // a fresh tracker has the class's handles
        }
        EXPECT_EQ(drag(o, v, c.x, c.y, c.steps), 1) << c.what;
        EXPECT_EQ(box->objectRect, c.expected) << c.what;
        EXPECT_EQ(ui.beeps() > beepsBefore, c.beeps) << c.what;
        // The grip must be cleared after each drag, refused ones included, as layout code chooses
        // the sides to change by it.
        EXPECT_EQ(box->grip, qzov::kHandleNone) << c.what;
        EXPECT_FALSE(plat::captureWindow()) << c.what << ": the mouse is given back";
        EXPECT_EQ(qzOverlayGetSelectedIndex(o.handle), 0) << c.what;
    }
}

TEST_F(Tracker, ATextThatDoesNotTurnRefusesAllButItsRightAndBottomHandles)
{
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    TestBox* text = o.add(kBox, v, qzov::kOvText);
    text->SetRotateWithImage(0);

    const int beepsBefore = ui.beeps();
    // Both moves before the release are refused, hence at least two beeps, and the rectangle does
    // not change at all.
    drag(o, v, 36, 16, {moveTo(26, 6), moveTo(20, 2), releaseAt(20, 2)});   // the top-left handle
    EXPECT_EQ(text->objectRect, kBox);
    EXPECT_GE(ui.beeps() - beepsBefore, 2) << "each move of a refused handle beeps";

    qzOverlaySelect(o.handle, nullptr, nullptr, 0, 0, 1);
    // The same text accepts this handle: 103 to 123 takes the right side from 100 to 120.
    drag(o, v, 103, 39, {moveTo(123, 39), releaseAt(123, 39)});   // the right handle
    EXPECT_EQ(text->objectRect, (OvRect{40, 20, 120, 60}));
}

TEST_F(Tracker, CancellingPutsTheRectangleBackExactly)
{
    // The box is kBox with its sides swapped, so the press at (50, 30) still hits it. Putting back
    // a normalised copy would give {40, 20, 100, 60} and fail. In the live case accepted steps
    // overwrite the saved rectangle during the drag, so cancelling must return to the rectangle
    // from before the first step.
    struct Case {
        const char* what;
        bool live;
        Step cancel;
    } cases[] = {
        {"Esc", false, escapeKey()},
        {"right button", false, rightClickAt(80, 45)},
        {"Esc while tracking live", true, escapeKey()},
    };
    for (const Case& c : cases) {
        Overlay o(kImageW, kImageH);
        const auto v = viewOf(view, nullptr, kImageW, kImageH);
        TestBox* box = o.add(OvRect{100, 60, 40, 20}, v);   // not normalised: kept as it is
        box->liveTracking = c.live ? 1 : 0;
        EXPECT_EQ(drag(o, v, 50, 30, {moveTo(60, 35), moveTo(80, 45), c.cancel}), 1) << c.what;
        EXPECT_EQ(box->objectRect, (OvRect{100, 60, 40, 20})) << c.what;
        EXPECT_EQ(box->savedRect, (OvRect{100, 60, 40, 20})) << c.what;
        // The tracker holds its own rectangle in view pixels, which has to go back along with the
        // annotation's.
        EXPECT_EQ(box->tracker()->rect, box->ImageToView(box->objectRect)) << c.what;
        EXPECT_FALSE(plat::captureWindow()) << c.what;
    }
}

TEST_F(Tracker, AnAnnotationThatMayNotBeMovedStaysPut)
{
    ASSERT_TRUE(qzov::ovApp().LoadResources("ENU"));
    // Answers the message box in advance, so that the select call can return with nobody there to
    // press OK.
    ui.answerMessageBoxes(plat::IDOK);
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    TestBox* box = o.add(kBox, v);
    box->SetMovable(0);

    // The host is told so before any drag starts.
    EXPECT_EQ(drag(o, v, 50, 30, {}), 0);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, qzov::ovApp().String(39));

    // A drag by the middle that reaches the tracker anyway is refused.
    const int beepsBefore = ui.beeps();
    // Sets the drag's starting point by hand, as TrackMove is called directly and the manager's
    // refusal is bypassed.
    box->display.working = OvRect{50, 30, 50, 30};
    view.script({moveTo(70, 40), releaseAt(70, 40)});
    box->TrackMove();
    EXPECT_EQ(box->objectRect, kBox);
    EXPECT_GT(ui.beeps(), beepsBefore);
}

TEST_F(Tracker, AViewThatGoesAwayMidDragCancelsIt)
{
    // A view of its own, since the script closes it; the fixture's view stays usable.
    View doomed;
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(doomed, nullptr, kImageW, kImageH);
    TestBox* box = o.add(kBox, v);
    // The move after the close must have no effect. The drag counts as cancelled, so the first
    // move is undone as well.
    doomed.script({moveTo(60, 35), closeView(), moveTo(80, 45)});
    const auto point = at(v, 50, 30);
    // Returns 1 although the drag was cancelled; the result does not tell a cancelled drag from a
    // finished one.
    EXPECT_EQ(qzOverlaySelect(o.handle, &point, nullptr, 1, 1, 0), 1);
    EXPECT_EQ(box->objectRect, kBox);
    EXPECT_FALSE(plat::captureWindow());
}

TEST_F(Tracker, LiveTrackingKeepsTheAnnotationWithTheDrag)
{
    Overlay o(kImageW, kImageH);
    const auto v = viewOf(view, nullptr, kImageW, kImageH);
    TestBox* box = o.add(kBox, v);
    box->liveTracking = 1;
    EXPECT_EQ(drag(o, v, 103, 39, {moveTo(113, 39), moveTo(123, 45), releaseAt(123, 45)}), 1);
    EXPECT_EQ(box->objectRect, (OvRect{40, 20, 120, 60}));
    // Without live tracking the annotation would change only at the end; here the saved rectangle
    // has followed it all the way.
    EXPECT_EQ(box->savedRect, box->objectRect) << "each accepted step became the saved rectangle";
}

TEST_F(Tracker, ARubberBandCreatesAnAnnotationLargeEnough)
{
    // Replaces the maker for rectangles with one that builds a TestBox and keeps the earlier
    // maker, which the last line puts back.
    const qzov::OvKindMaker before = qzov::registerOvKind(qzov::kOvRectangle, [] {
        return static_cast<qzov::CqzOvBase*>(new TestBox(qzov::kOvRectangle));
    });
    // The band starts at (30, 30), so a release at (60, 50) makes a box 30 x 20. One of 5 x 5 is
    // dropped, and so is a cancelled one.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int total;
        OvRect made;
    } cases[] = {
        {"30 x 20", {moveTo(40, 40), moveTo(60, 50), releaseAt(60, 50)}, 1, {30, 30, 60, 50}},
        {"5 x 5 is too small", {moveTo(35, 35), releaseAt(35, 35)}, 0, {}},
        {"cancelled", {moveTo(60, 50), escapeKey()}, 0, {}},
    };
    for (const Case& c : cases) {
        Overlay o(kImageW, kImageH);
        const auto v = viewOf(view, nullptr, kImageW, kImageH);
        const qzov::OvPoint start{30, 30};
        view.script(c.steps);
        qzov::QzOvRepaint repaint{};
        // The call returns 1 even when nothing was made, so the number of annotations is what
        // tells the cases apart.
        EXPECT_EQ(qzOverlayCreate(o.handle, qzov::kOvRectangle, &start, &v, &repaint), 1) << c.what;
        ASSERT_EQ(qzOverlayGetNumTotal(o.handle), c.total) << c.what;
        if (c.total) {
            EXPECT_EQ(o.manager().annotations[0]->objectRect, c.made) << c.what;
            EXPECT_EQ(qzOverlayGetNumSelected(o.handle), 0) << c.what << ": a new annotation ends unselected";
            EXPECT_EQ(repaint.newRect, c.made) << c.what;
        }
        // Holds for dropped and cancelled bands too: no half-made annotation may stay behind in
        // the manager.
        EXPECT_EQ(o.manager().inCreation, nullptr) << c.what;
    }
    // The registry is library-wide, and constructOvKind in the next test has to get the real
    // rectangle from it.
    qzov::registerOvKind(qzov::kOvRectangle, before);
}

TEST_F(Tracker, ALoadedRectangleWithSidesAtTheLimitsIsSelectedHitAndDrawn)
{
    // Sides as an annotation file may hold them: any 32-bit values. An
    // image of the archive's own scale keeps them as they are.
    constexpr int kWide = 100000;
    // Left is greater than right, and both right and bottom are at the ends of the 32-bit range.
    // Right minus left does not fit in 32 bits, so sizes and centres need wider arithmetic or
    // limits.
    constexpr OvRect kFar{10, 94, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max()};
    const std::string path = (qantest::freshFolder("tracker") / "far.ovl").string();
    {
        // Its own scope, so that the writing overlay is gone before another reads the file.
        Overlay o(kWide, kWide);
        o.manager().imageNumber = 1;
        qzov::CqzOvBase* a = qzov::constructOvKind(qzov::kOvRectangle);
        ASSERT_NE(a, nullptr);
        a->Attach(&o.manager());
        a->objectRect = kFar;
        a->SetName("far");
        o.manager().append(a);
        // Names are kept in a list beside the annotations, so the new last entry is filled in by
        // hand here.
        o.manager().names.back() = a->GetName();
        ASSERT_EQ(qzOverlayObjSave(o.handle, 1, 1, path.c_str(), nullptr), 1);
        ASSERT_EQ(qzOverlaySave(o.handle, 1, 1, path.c_str()), 1);
    }
    Overlay o(kWide, kWide);
    o.manager().imageNumber = 1;
    Page page(200, 200);
    const auto v = viewOf(view, &page, kWide, kWide);
    ASSERT_EQ(qzOverlayLoad(o.handle, 1, 1, path.c_str()), 1);
    ASSERT_EQ(qzOverlayObjLoad(o.handle, 1, 1, path.c_str(), nullptr, &v), 1);
    ASSERT_EQ(qzOverlayGetNumTotal(o.handle), 1);
    EXPECT_EQ(o.manager().annotations[0]->objectRect, kFar) << "the file's sides, as they were";
    // The view's drawing puts the tracker on the annotation as the view
    // shows it; then a click on its top edge, released where it was
    // pressed, selects it.
    qzov::CqzOvBase* far = o.manager().annotations[0];
    far->SetDisplayInfo(v);
    ASSERT_NE(far->tracker(), nullptr);
    // After normalising, the box reaches from far off on the left to x = 10, and from y = 94 far
    // down.
    far->tracker()->rect = far->ImageToView(far->objectRect);
    EXPECT_EQ(drag(o, v, 5, 94, {releaseAt(5, 94)}), 1);
    ASSERT_EQ(qzOverlayGetNumSelected(o.handle), 1);
    EXPECT_EQ(far->objectRect, kFar) << "a click moves nothing";
    auto* tracker = dynamic_cast<qzov::RectTracker*>(far->tracker());
    ASSERT_NE(tracker, nullptr);
    // The handles stand outside the box, so the top-right one starts at x = 10 and ends at y = 94,
    // and (12, 90) is in it. (20, 3700) lies right of the box and (5, 50) above it.
    struct Case {
        qzov::OvPoint at;
        int hit;
    } cases[] = {
        {{5, 3700}, qzov::kHandleMiddle},
        {{12, 90}, qzov::kHandleTopRight},
        {{20, 3700}, qzov::kHandleNone},
        {{5, 50}, qzov::kHandleNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker->hitTest(c.at, false), c.hit) << c.at.x << ", " << c.at.y;
    // The eight handles around the frame. Beside a side at the limit a square must keep its full
    // size and not wrap round or collapse.
    for (int h = qzov::kHandleTopLeft; h <= qzov::kHandleLeft; ++h) {
        const OvRect square = tracker->handleRect(h);
        EXPECT_EQ(square.right - square.left, qzov::RectTracker::kHandleSize) << h;
        EXPECT_EQ(square.bottom - square.top, qzov::RectTracker::kHandleSize) << h;
    }
    EXPECT_EQ(tracker->handleRect(qzov::kHandleRight).left, 10) << "against the right side";
    // Its frame and handles drawn onto a small page: the part there is.
    tracker->draw(page.dc());
    const plat::Image shown = plat::gdi::imageOfSurface(page.dc(), {0, 0, 200, 200});
    const auto dark = [&](int x, int y) { return (shown.pixels[static_cast<std::size_t>(y) * 200 + x] & 0xFFu) < 0x80u; };
    // The right side is at 10 and not itself part of the box, so its line is drawn in column 9.
    EXPECT_TRUE(dark(9, 150)) << "the right side";
    EXPECT_TRUE(dark(5, 94)) << "the top side";
    EXPECT_FALSE(dark(50, 150)) << "nothing right of it";
}

} // namespace tracker_tests
