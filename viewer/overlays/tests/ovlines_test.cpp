// viewer/overlays/tests/ovlines_test.cpp — the line and arrow annotations:
// the head's barbs, the end points on a turned view, the corners of a
// created segment, the pixels drawn and the class data.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovdraw.h"
#include "viewer/overlays/ovlines.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ovlines_tests {

using namespace ovtest;
using namespace qzov;

constexpr int kImageW = 200;
constexpr int kImageH = 100;
constexpr COLORREF kWhite = 0xFFFFFF;

class LineAndArrow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ovApp().LoadResources("ENU")); }

    // A kind as the factory makes it for the manager, shown on the page.
    template <class Kind>
    std::unique_ptr<Kind> make(std::uint16_t type, const OvRect& r, int rotation = 0)
    {
        std::unique_ptr<Kind> k(static_cast<Kind*>(ovApp().MakeAnnotation(&overlay.manager(), type, 0, nullptr)));
        if (k) {
            k->SetDisplayInfo(viewOf(view, &page, kImageW, kImageH, rotation));
            k->objectRect = r;
        }
        return k;
    }

    plat::HeadlessUi ui;
    View view;
    Page page{kImageW, kImageH};
    Overlay overlay{kImageW, kImageH};
};

TEST_F(LineAndArrow, TheBarbsPointBackAlongTheShaftAtTheHeadAngle)
{
    struct Case {
        const char* what;
        OvRect shaft;
        std::uint16_t length, angle;
        OvPoint barb1, barb2;
    } cases[] = {
        {"the defaults", {0, 0, 100, 0}, 25, 20, {77, -8}, {77, 8}},
        {"zero length", {40, 30, 40, 30}, 25, 20, {40, 30}, {40, 30}},
        {"angle 0: both on the shaft", {0, 0, 100, 0}, 25, 0, {75, 0}, {76, 0}},
        {"length 99", {0, 0, 100, 0}, 99, 20, {7, -33}, {7, 33}},
        {"up and to the left", {100, 50, 0, 0}, 25, 20, {26, 2}, {18, 19}},
    };
    for (const Case& c : cases) {
        auto arrow = make<CqzOvObjArrow>(kOvArrow, c.shaft);
        ASSERT_TRUE(arrow) << c.what;
        arrow->headLength = c.length;
        arrow->headAngle = c.angle;
        arrow->LayOut();
        EXPECT_EQ(arrow->start, (OvPoint{c.shaft.left, c.shaft.top})) << c.what;
        EXPECT_EQ(arrow->tip, (OvPoint{c.shaft.right, c.shaft.bottom})) << c.what;
        EXPECT_EQ(arrow->barb1, c.barb1) << c.what;
        EXPECT_EQ(arrow->barb2, c.barb2) << c.what;
    }
}

TEST_F(LineAndArrow, TheStartStaysTheImagesFirstCornerOnEveryTurnOfTheView)
{
    const OvRect r{10, 20, 60, 40};
    for (int rotation : {0, 90, 180, 270}) {
        auto line = make<CqzOvObjLine>(kOvLine, r, rotation);
        ASSERT_TRUE(line->LayOut()) << rotation;
        EXPECT_EQ(line->start, line->ImageToView(OvPoint{10, 20})) << rotation;
        EXPECT_EQ(line->end, line->ImageToView(OvPoint{60, 40})) << rotation;
        // Not turning with the image, the mapped rectangle's first corner starts it.
        line->rotateWithImage = 0;
        ASSERT_TRUE(line->LayOut()) << rotation;
        const OvRect v = line->ImageToView(r);
        EXPECT_EQ(line->start, (OvPoint{v.left, v.top})) << rotation;
    }
    // A rotation the line cannot take draws nothing; the arrow keeps its last layout.
    auto line = make<CqzOvObjLine>(kOvLine, r, 45);
    EXPECT_FALSE(line->LayOut());
    line->Draw();
    for (int x = 0; x < kImageW; ++x)
        for (int y = 0; y < kImageH; ++y)
            ASSERT_EQ(page.dc().pixel(x, y), kWhite) << x << "," << y;
    auto arrow = make<CqzOvObjArrow>(kOvArrow, r);
    arrow->LayOut();
    const OvPoint tip = arrow->tip;
    arrow->display.rotation = 45;
    arrow->objectRect = {0, 0, 5, 5};
    arrow->LayOut();
    EXPECT_EQ(arrow->tip, tip);
}

TEST_F(LineAndArrow, ACreatedSegmentHasItsCornersExchangedByTheViewRotation)
{
    struct Case {
        int rotation;
        OvRect line, arrow;   // from the dragged {1, 2, 3, 4}
        bool taken;
    } cases[] = {
        {0, {1, 2, 3, 4}, {1, 2, 3, 4}, true},
        {90, {3, 2, 1, 4}, {1, 4, 3, 2}, true},
        {180, {3, 4, 1, 2}, {3, 4, 1, 2}, true},
        {270, {1, 4, 3, 2}, {3, 2, 1, 4}, true},
        {45, {1, 2, 3, 4}, {1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        auto line = make<CqzOvObjLine>(kOvLine, {1, 2, 3, 4}, c.rotation);
        auto arrow = make<CqzOvObjArrow>(kOvArrow, {1, 2, 3, 4}, c.rotation);
        EXPECT_EQ(ovOrderCreatedCorners(*line, false), c.taken) << c.rotation;
        EXPECT_EQ(ovOrderCreatedCorners(*arrow, true), c.taken) << c.rotation;
        EXPECT_EQ(line->objectRect, c.line) << c.rotation;
        EXPECT_EQ(arrow->objectRect, c.arrow) << c.rotation;
    }
}

TEST_F(LineAndArrow, AZeroSizeDragCreatesASegmentAndTheTurnedViewDecidesWhereTheHeadLies)
{
    const QzOvDisplayInfo upright = viewOf(view, nullptr, kImageW, kImageH);
    const OvPoint start{30, 30};
    for (std::uint16_t type : {kOvLine, kOvArrow, kOvRectangle}) {
        Overlay o(kImageW, kImageH);
        view.script({releaseAt(30, 30)});
        QzOvRepaint repaint{};
        EXPECT_EQ(qzOverlayCreate(o.handle, type, &start, &upright, &repaint), 1) << type;
        // Segments have no minimum size; boxes keep the base's 8 by 8.
        EXPECT_EQ(qzOverlayGetNumTotal(o.handle), type == kOvRectangle ? 0 : 1) << type;
    }

    // Dragged alike on a view turned by 90 degrees: the line exchanges left
    // and right, the arrow top and bottom.
    const QzOvDisplayInfo turned = viewOf(view, nullptr, kImageW, kImageH, 90);
    OvRect made[2];
    for (int i = 0; i < 2; ++i) {
        Overlay o(kImageW, kImageH);
        view.script({moveTo(60, 40), moveTo(80, 70), releaseAt(80, 70)});
        QzOvRepaint repaint{};
        ASSERT_EQ(qzOverlayCreate(o.handle, i == 0 ? kOvLine : kOvArrow, &start, &turned, &repaint), 1);
        ASSERT_EQ(qzOverlayGetNumTotal(o.handle), 1);
        made[i] = o.manager().annotations[0]->objectRect;
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_EQ(made[1], (OvRect{made[0].right, made[0].bottom, made[0].left, made[0].top}));
}

TEST_F(LineAndArrow, ALineIsDrawnShortenedAtBothEndsAndMaskedWhenTransparent)
{
    page.dc().fillRect(plat::gdi::RECT{0, 0, kImageW, kImageH}, plat::gdi::LTGRAY_BRUSH);
    auto line = make<CqzOvObjLine>(kOvLine, {20, 20, 20, 20});
    ASSERT_EQ(line->lineColor, 0x0000FFu);   // the kind's default, copied in by its attach
    line->lineWidth = 1;
    line->Draw();
    // Zero length: from (x + 1, y + 1) towards (x - 1, y - 1), its end left out.
    EXPECT_EQ(page.dc().pixel(21, 21), 0x0000FFu);
    EXPECT_EQ(page.dc().pixel(20, 20), 0x0000FFu);
    EXPECT_EQ(page.dc().pixel(19, 19), 0xC0C0C0u);
    line->objectRect = {60, 20, 60, 20};
    line->transparent = 1;
    line->Draw();
    EXPECT_EQ(page.dc().pixel(61, 61 - 40), 0x0000C0u);   // red ANDed with the grey beneath
    EXPECT_EQ(page.dc().rop2(), kR2CopyPen);                // and the context as it was
}

TEST_F(LineAndArrow, AnArrowDrawsItsShaftAndBothBarbs)
{
    auto arrow = make<CqzOvObjArrow>(kOvArrow, {20, 50, 120, 50});
    arrow->lineWidth = 1;
    arrow->Draw();
    EXPECT_EQ(page.dc().pixel(60, 50), 0x0000FFu);
    EXPECT_EQ(page.dc().pixel(arrow->barb1.x, arrow->barb1.y), 0x0000FFu);
    int above = 0, below = 0;
    for (int x = 95; x < 120; ++x)
        for (int y = 40; y < 60; ++y)
            if (page.dc().pixel(x, y) == 0x0000FFu)
                (y < 50 ? above : below) += y != 50;
    EXPECT_GT(above, 15);
    EXPECT_GT(below, 15);
}

TEST_F(LineAndArrow, AnArrowsUpdateRectangleTakesInItsHeadAndPen)
{
    auto arrow = make<CqzOvObjArrow>(kOvArrow, {20, 50, 120, 50});
    OvRect update{1, 1, 1, 1};
    arrow->GetUpdateRect(&update);
    EXPECT_EQ(update, (OvRect{}));   // no tracker yet
    arrow->display.working = arrow->objectRect;
    ASSERT_TRUE(arrow->MakeTracker());
    arrow->GetUpdateRect(&update);
    const int grow = arrow->tracker()->handleSize() + arrow->lineWidth;
    for (const OvPoint& p : {arrow->start, arrow->tip, arrow->barb1, arrow->barb2}) {
        EXPECT_LE(update.left, p.x - grow);
        EXPECT_LE(update.top, p.y - grow);
        EXPECT_GE(update.right, p.x + grow);
        EXPECT_GE(update.bottom, p.y + grow);
    }
    EXPECT_EQ(update.top, arrow->barb1.y - grow);   // the head reaches beyond the flat tracker
}

TEST_F(LineAndArrow, ClassDataIsBigEndianAndReadOnlyWhenItIsWhole)
{
    auto line = make<CqzOvObjLine>(kOvLine, {0, 0, 1, 1});
    ASSERT_EQ(line->GetClassDataSize(), 16);
    line->start = {1, -2};
    line->end = {0x01020304, 5};
    std::vector<plat::BYTE> bytes(16);
    line->WriteClassData(bytes.data());
    EXPECT_EQ(bytes, (std::vector<plat::BYTE>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0, 0, 0, 5}));
    auto back = make<CqzOvObjLine>(kOvLine, {0, 0, 1, 1});
    EXPECT_EQ(back->ReadClassData(bytes.data(), 15), 0);
    EXPECT_EQ(back->start, (OvPoint{}));
    EXPECT_EQ(back->ReadClassData(bytes.data(), 16), 1);
    EXPECT_EQ(back->start, line->start);
    EXPECT_EQ(back->end, line->end);

    auto arrow = make<CqzOvObjArrow>(kOvArrow, {0, 0, 100, 0});
    ASSERT_EQ(arrow->GetClassDataSize(), 34);
    arrow->LayOut();
    std::vector<plat::BYTE> head(34);
    arrow->WriteClassData(head.data());
    EXPECT_EQ(head[0], 0);
    EXPECT_EQ(head[1], 25);   // the head length comes first
    EXPECT_EQ(head[21], 77);  // the first barb's x
    auto read = make<CqzOvObjArrow>(kOvArrow, {0, 0, 1, 1});
    read->headLength = 0;
    EXPECT_EQ(read->ReadClassData(head.data(), 33), 0);
    EXPECT_EQ(read->headLength, 0);
    EXPECT_EQ(read->ReadClassData(nullptr, 34), 0);
    ASSERT_EQ(read->ReadClassData(head.data(), 34), 1);
    EXPECT_EQ(read->headLength, 25);
    EXPECT_EQ(read->barb1, (OvPoint{77, -8}));
    EXPECT_EQ(read->barb2, (OvPoint{77, 8}));
}

} // namespace ovlines_tests

namespace ovlines_tests {

// A head length beyond the property dialog's range, from a record, class data
// or the member itself, on a shaft as long as the plane allows: held to the
// range, and the barbs lie on the plane and short of the shaft's start.
TEST_F(LineAndArrow, AHeadLongerThanTheDialogOffersIsHeldToItOnAnyShaft)
{
    constexpr std::int32_t kTall = 100000000;
    const OvRect shafts[] = {{0, 0, 0, kTall}, {0, INT32_MIN + 1, 0, INT32_MAX}};
    for (const OvRect& shaft : shafts) {
        auto given = make<CqzOvObjArrow>(kOvArrow, shaft);
        QzOvAttributes record{};
        ASSERT_EQ(given->GetAttributes(&record), 1);
        record.headLength = 65535;
        record.objectRect = {0, 0, 0, kTall};
        ASSERT_EQ(given->SetAttributes(&record), 1);
        EXPECT_EQ(given->headLength, CqzOvObjArrow::kMostHeadLength);
        given->objectRect = shaft;

        std::vector<plat::BYTE> data(CqzOvObjArrow::kClassDataSize);
        given->WriteClassData(data.data());
        data[0] = data[1] = 0xFF;
        auto read = make<CqzOvObjArrow>(kOvArrow, shaft);
        ASSERT_EQ(read->ReadClassData(data.data(), data.size()), 1);
        EXPECT_EQ(read->headLength, CqzOvObjArrow::kMostHeadLength);

        auto set = make<CqzOvObjArrow>(kOvArrow, shaft);
        set->headLength = 65535;   // as a caller of the member may leave it
        for (CqzOvObjArrow* a : {given.get(), read.get(), set.get()}) {
            a->LayOut();
            const bool down = a->tip.y > a->start.y;
            for (const OvPoint& barb : {a->barb1, a->barb2}) {
                EXPECT_TRUE(down ? barb.y >= a->start.y : barb.y <= a->start.y)
                    << barb.y << " beyond the start " << a->start.y;
                EXPECT_TRUE(down ? barb.y <= a->tip.y : barb.y >= a->tip.y) << barb.y;
            }
        }
    }
}

} // namespace ovlines_tests
