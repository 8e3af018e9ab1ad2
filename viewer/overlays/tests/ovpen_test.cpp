// viewer/overlays/tests/ovpen_test.cpp — the freehand pen: drawing in its
// edit mode through the C interface, the click that leaves nothing, the
// erase that cuts a stroke, moving, options, the attribute record's points,
// the archive form and the class data.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovpen.h"
#include "viewer/overlays/tests/ovtest_support.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ovpen_tests {

using namespace ovtest;
using namespace qzov;

constexpr int kImageW = 200;
constexpr int kImageH = 100;
constexpr std::uint32_t kMouseMove = 0x200, kButtonDown = 0x201, kButtonUp = 0x202;

std::intptr_t at(int x, int y) { return static_cast<std::intptr_t>(std::uint32_t(y) << 16 | std::uint32_t(x)); }

std::vector<OvPoint> line(std::initializer_list<int> xs, int y)
{
    std::vector<OvPoint> out;
    for (int x : xs)
        out.push_back({x, y});
    return out;
}

class Pen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ovApp().LoadResources("ENU")); }

    // A pen of the strokes on the page, in the manager's list and active, as
    // one loaded stands.
    CqzOvObjPen* loaded(const std::vector<std::vector<OvPoint>>& strokes)
    {
        auto* pen = static_cast<CqzOvObjPen*>(ovApp().MakeAnnotation(&overlay.manager(), kOvPen, 0, nullptr));
        pen->SetDisplayInfo(info);
        for (const auto& points : strokes) {
            pen->strokes.push_back(std::make_unique<CStroke>());
            pen->strokes.back()->points = points;
            pen->strokes.back()->ComputeBounds();
        }
        pen->TrackCreate(0, 0, nullptr);
        overlay.manager().append(pen);
        return pen;
    }

    std::vector<std::vector<OvPoint>> pointsOf(const CqzOvObjPen& pen)
    {
        std::vector<std::vector<OvPoint>> out;
        for (const auto& s : pen.strokes)
            out.push_back(s->points);
        return out;
    }

    plat::HeadlessUi ui;
    View view;
    Page page{kImageW, kImageH};
    Overlay overlay{kImageW, kImageH};
    QzOvDisplayInfo info = viewOf(view, &page, kImageW, kImageH);
};

TEST_F(Pen, ADrawnStrokeShowsAtOnceAndBecomesThePensRectangle)
{
    const OvPoint start{50, 50};
    QzOvRepaint repaint{};
    ASSERT_EQ(qzOverlayCreate(overlay.handle, kOvPen, &start, &info, &repaint), 1);
    auto* pen = static_cast<CqzOvObjPen*>(overlay.manager().editing);
    ASSERT_TRUE(pen);   // in its edit mode at once
    EXPECT_EQ(qzOverlayOnMessage(overlay.handle, &info, &repaint, kButtonDown, 1, at(60, 50)), 0);
    EXPECT_EQ(qzOverlayOnMessage(overlay.handle, &info, &repaint, kMouseMove, 1, at(60, 50)), 1);
    EXPECT_EQ(qzOverlayOnMessage(overlay.handle, &info, &repaint, kMouseMove, 1, at(90, 50)), 1);
    EXPECT_EQ(page.dc().pixel(75, 50), 0xFF0000u);   // the segment, before any paint
    EXPECT_EQ(qzOverlayOnMessage(overlay.handle, &info, &repaint, kMouseMove, 1, at(90, 70)), 1);
    EXPECT_EQ(qzOverlayOnMessage(overlay.handle, &info, &repaint, kButtonUp, 0, at(90, 70)), 1);
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    ASSERT_EQ(qzOverlayGetNumTotal(overlay.handle), 1);
    EXPECT_EQ(pointsOf(*pen), (std::vector<std::vector<OvPoint>>{{{60, 50}, {90, 50}, {90, 70}}}));
    EXPECT_EQ(pen->objectRect, (OvRect{60, 50, 90, 70}));
    EXPECT_EQ(repaint.newRect, (OvRect{60, 50, 90, 70}));
    EXPECT_EQ(overlay.manager().editing, nullptr);
}

TEST_F(Pen, AClickWithoutMovingLeavesNothingAndThePenDeletesItself)
{
    const OvPoint start{50, 50};
    QzOvRepaint repaint{};
    ASSERT_EQ(qzOverlayCreate(overlay.handle, kOvPen, &start, &info, &repaint), 1);
    qzOverlayOnMessage(overlay.handle, &info, &repaint, kButtonDown, 1, at(60, 50));
    qzOverlayOnMessage(overlay.handle, &info, &repaint, kMouseMove, 1, at(60, 50));
    qzOverlayOnMessage(overlay.handle, &info, &repaint, kButtonUp, 0, at(60, 50));
    auto* pen = static_cast<CqzOvObjPen*>(overlay.manager().editing);
    ASSERT_TRUE(pen);
    EXPECT_TRUE(pen->strokes.empty());
    EXPECT_EQ(qzOverlayStopEdit(overlay.handle, 1, &repaint), 1);
    EXPECT_EQ(qzOverlayGetNumTotal(overlay.handle), 0);
    EXPECT_EQ(overlay.manager().editing, nullptr);
}

TEST_F(Pen, ErasingASegmentCutsTheStrokeAndTheLastSegmentTakesThePen)
{
    CqzOvObjPen* pen = loaded({line({10, 30, 50, 70, 90, 110}, 10)});
    pen->display.working = {60, 10, 60, 10};   // on the segment from p2 to p3
    OvRect changed;
    ASSERT_EQ(pen->EraseAt({60, 10}, &changed), 1);
    EXPECT_EQ(pointsOf(*pen), (std::vector<std::vector<OvPoint>>{line({10, 30, 50}, 10), line({90, 110}, 10)}));
    EXPECT_EQ(pen->objectRect, (OvRect{10, 10, 110, 10}));
    EXPECT_TRUE(changed.contains({60, 10}));
    // Nothing under the eraser: nothing changes.
    pen->display.working = {60, 60, 60, 60};
    EXPECT_EQ(pen->EraseAt({60, 60}, &changed), 0);
    EXPECT_EQ(pen->strokes.size(), 2u);

    // The only segment of a two-point stroke goes with its stroke; the last stroke takes the pen.
    CqzOvObjPen* small = loaded({line({20, 40}, 80)});
    ASSERT_EQ(overlay.manager().count(), 2);
    small->display.working = {30, 80, 30, 80};
    EXPECT_EQ(small->EraseAt({30, 80}, &changed), 1);
    ASSERT_EQ(overlay.manager().count(), 1);
    EXPECT_EQ(overlay.manager().at(0), pen);
}

TEST_F(Pen, MovingShiftsEveryPointAndTheSizeStaysTheStrokes)
{
    CqzOvObjPen* pen = loaded({line({10, 30}, 10), line({40, 60}, 20)});
    pen->objectRect = {10, 10, 60, 20};
    pen->SetRect(15, 17, 200, 200);
    EXPECT_EQ(pointsOf(*pen), (std::vector<std::vector<OvPoint>>{line({15, 35}, 17), line({45, 65}, 27)}));
    EXPECT_EQ(pen->objectRect, (OvRect{15, 17, 65, 27}));

    // The move bit moves it; it is never sized.
    pen->SetOptions(kOptionMoveResize | kOptionVisible);
    EXPECT_EQ(pen->movable, 1);
    EXPECT_EQ(pen->resizable, 0);
    EXPECT_EQ(pen->GetOptions() & kOptionMoveResize, kOptionMoveResize);
    pen->SetOptions(kOptionVisible);
    EXPECT_EQ(pen->GetOptions() & kOptionMoveResize, 0u);
    EXPECT_EQ(pen->GetTrackerStyle(), kTrackerSolidLine);
}

TEST_F(Pen, TheAttributeRecordsPointsBecomeItsOneStroke)
{
    CqzOvObjPen* pen = loaded({line({1, 2}, 3)});
    OvPenPoint entries[3] = {{0x00140010, 0}, {0x00200030, 7}, {static_cast<std::int32_t>(0xFFFF0001u), 0}};
    QzOvAttributes record{};
    pen->GetAttributes(&record);
    record.penPoints = plat::Slot<OvPenPoint>::adopt(entries);
    record.penPointCount = 0;
    EXPECT_EQ(pen->SetAttributes(&record), 0);   // attached, it needs points
    EXPECT_EQ(ovApp().errors.select(&overlay.manager()).code, kErrBadArgument);
    EXPECT_EQ(pen->strokes.size(), 1u);
    record.penPointCount = 3;
    ASSERT_EQ(pen->SetAttributes(&record), 1);
    // x in the low and y in the high word, both unsigned.
    EXPECT_EQ(pointsOf(*pen), (std::vector<std::vector<OvPoint>>{{{16, 20}, {48, 32}, {1, 65535}}}));
    record.penPoints.release();
}

TEST_F(Pen, TheArchiveClampsWhatLeavesItsSixteenBitFields)
{
    VersionGuard version(kOvVersion20022);
    CqzOvObjPen* pen = loaded({{{40000, -40000}, {5, 6}}, line({1, 2, 3}, 4)});
    OvArchive out;
    pen->Serialize(out);
    CqzOvObjPen back;
    OvArchive in(out.bytes());
    back.Serialize(in);
    EXPECT_EQ(pointsOf(back),
              (std::vector<std::vector<OvPoint>>{{{32767, -32768}, {5, 6}}, line({1, 2, 3}, 4)}));
    EXPECT_EQ(back.strokes[0]->bounds, (OvRect{5, -32768, 32767, 6}));
}

TEST_F(Pen, ClassDataHoldsEveryStrokeAndIsReadNoFurtherThanItsRecord)
{
    CqzOvObjPen* pen = loaded({line({10, 20}, 5), line({-3}, 7), line({1, 2, 3}, 9)});
    pen->strokes[1]->points.push_back({-4, 8});
    pen->strokes[1]->ComputeBounds();
    const int size = pen->GetClassDataSize();
    ASSERT_EQ(size, 2 + 18 * 3 + 8 * 7);
    std::vector<plat::BYTE> bytes(static_cast<std::size_t>(size));
    pen->WriteClassData(bytes.data());
    EXPECT_EQ(bytes[1], 3);   // the stroke count, big-endian

    struct Case {
        const char* what;
        std::size_t size;
        int result;
        std::size_t strokes;
    } cases[] = {
        {"whole", bytes.size(), 1, 3},
        {"one byte short", bytes.size() - 1, 0, 0},
        {"only the count", 2, 0, 0},
        {"nothing", 0, 0, 0},
    };
    for (const Case& c : cases) {
        CqzOvObjPen read;
        EXPECT_EQ(read.ReadClassData(bytes.data(), c.size), c.result) << c.what;
        EXPECT_EQ(read.strokes.size(), c.strokes) << c.what;
        if (c.result) {
            EXPECT_EQ(pointsOf(read), pointsOf(*pen)) << c.what;
        }
    }
    // A point count beyond what the record holds is not believed.
    std::vector<plat::BYTE> lying{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 0, 0, 0, 1};
    CqzOvObjPen read;
    EXPECT_EQ(read.ReadClassData(lying.data(), lying.size()), 0);
    EXPECT_TRUE(read.strokes.empty());
}

} // namespace ovpen_tests
