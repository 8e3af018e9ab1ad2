// viewer/overlays/tests/ovbase_test.cpp — the annotation base classes:
// archive form, names, options, the attribute record, geometry and creation.

#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/tests/ovtest_support.h"

#include "platform/gdisurface.h"
#include "platform/headless.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qzov;
using ovtest::Host;
using ovtest::VersionGuard;

namespace {

// Builds the expected bytes with the low byte first, whatever the machine's own order: 0x7B
// becomes 7B 00 00 00.
std::vector<plat::BYTE> le32(std::initializer_list<std::uint32_t> values)
{
    std::vector<plat::BYTE> out;
    for (std::uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(plat::BYTE(v >> (8 * i)));
    return out;
}

} // namespace

TEST(OverlayArchive, Version20022StoresCoordinatesPerImageSideAndReadsThemBackOnAnotherImage)
{
    VersionGuard version(kOvVersion20022);
    Host wide(10000, 20000);
    CqzOvBase a;
    ASSERT_EQ(a.Attach(&wide), 1);
    // Each coordinate is stored as hundred-thousandths of its image side: x 1000 of 10000 and y
    // 2000 of 20000 both become 10000, while 3000 becomes 30000 and 4000 becomes 20000. On the
    // image of 5000 by 5000 these read back as 500, 500, 1500 and 1000.
    a.SetRect(1000, 2000, 3000, 4000);
    OvArchive out;
    a.Serialize(out);

    // fill, line, width, head length, head angle, flags, the four coordinates,
    // then user data size 0 and the empty name.
    std::vector<plat::BYTE> expected = le32({0xFFFFFF, 0, 5, 0, 0, 0x7B, 10000, 10000, 30000, 20000});
    expected.insert(expected.end(), {0, 0, 0});
    EXPECT_EQ(out.bytes(), expected);

    Host square(5000, 5000);
    CqzOvBase b;
    b.Attach(&square);
    // Both are switched off before the load, so that the 1 found afterwards can only come from
    // Serialize.
    b.SetSelectable(0);
    b.SetEditable(0);
    OvArchive in(out.bytes());
    b.Serialize(in);
    EXPECT_EQ(b.objectRect, (OvRect{500, 500, 1500, 1000}));
    // Not stored, and set again by every load.
    EXPECT_EQ(b.IsSelectable(), 1);
    EXPECT_EQ(b.IsEditable(), 1);
}

TEST(OverlayArchive, LargeImagesNeitherOverflowNorWrap)
{
    VersionGuard version(kOvVersion20022);
    Host huge(30000, 30000);
    CqzOvBase a;
    a.Attach(&huge);
    // 30000 times 100000 is 3,000,000,000, more than a signed 32-bit number holds, although the
    // stored result of 100000 fits easily. The product therefore needs a wider type before it is
    // divided by the side.
    a.SetRect(0, 15000, 30000, 30000);
    OvArchive out;
    a.Serialize(out);
    CqzOvBase b;
    b.Attach(&huge);
    OvArchive in(out.bytes());
    b.Serialize(in);
    EXPECT_EQ(b.objectRect, (OvRect{0, 15000, 30000, 30000}));

    // A coordinate whose scaled value does not fit the 32-bit field is refused.
    Host narrow(1, 1);
    CqzOvBase c;
    c.Attach(&narrow);
    // On an image one pixel wide, 2000000 would be stored as 200,000,000,000. Serialize has to
    // throw here, because a cut value would load as a different place.
    c.SetRect(0, 0, 2000000, 10);
    OvArchive refused;
    try {
        c.Serialize(refused);
        // Reached only if Serialize did not throw. FAIL leaves the test function, so a missing
        // exception cannot go unnoticed.
        FAIL() << "stored a coordinate that does not fit";
    } catch (const OvException& e) {
        EXPECT_EQ(e.kind, OvException::archive);
    }
}

TEST(OverlayArchive, OlderVersionsKeepTheImageSizeAndAfterLoadRescales)
{
    VersionGuard version(kOvVersion20002);
    Host small(1000, 1000);
    CqzOvBase a;
    a.Attach(&small);
    a.SetRect(100, 200, 300, 400);
    a.SetName("N1");
    const plat::BYTE data[] = {1, 2, 3};
    a.SetUserData(data, 3);
    OvArchive out;
    a.Serialize(out);
    // This version stores plain pixel coordinates and puts the width and height of the image in
    // front of them, which is what the later rescaling is based on.
    EXPECT_EQ(std::vector<plat::BYTE>(out.bytes().begin(), out.bytes().begin() + 8), le32({1000, 1000}));

    CqzOvBase b;
    OvArchive in(out.bytes());
    // The annotation has no manager yet, so the coordinates stay in pixels of the stored image of
    // 1000 by 1000 until AfterLoad names the image they are to fit.
    b.Serialize(in);
    Host big(2000, 3000);
    b.AfterLoad(&big, nullptr);
    // x grows by 2000/1000 and y by 3000/1000: 100 and 300 become 200 and 600, 200 and 400 become
    // 600 and 1200. The stored width then follows the new image, so the rectangle and the size it
    // refers to stay in step.
    EXPECT_EQ(b.objectRect, (OvRect{200, 600, 600, 1200}));
    EXPECT_EQ(b.storedImageWidth, 2000);
    EXPECT_EQ(b.GetName(), "N1000000");
    EXPECT_EQ(b.userData, (std::vector<plat::BYTE>{1, 2, 3}));

    // A cut archive is an archive error, never a read past its end.
    std::vector<plat::BYTE> cut(out.bytes().begin(), out.bytes().end() - 4);
    CqzOvBase c;
    OvArchive short_(cut);
    EXPECT_THROW(c.Serialize(short_), OvException);
    // A manager that is gone is refused.
    CqzOvBase d;
    // The address of d belongs to no live manager and so stands for one that is gone. AfterLoad
    // must refuse it with an exception instead of using it as a host.
    EXPECT_THROW(d.AfterLoad(reinterpret_cast<COvHost*>(&d), nullptr), OvException);
}

TEST(OverlayNames, AreEightCharactersPaddedWithZeroOrCut)
{
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {{"AB", "AB000000"}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"", "00000000"}, {"12345678", "12345678"}};
    // Padding goes on the right, so "AB" becomes "AB000000", and a longer name keeps its first
    // eight characters. An empty name becomes eight zeros, not an empty string.
    for (const Case& c : cases) {
        CqzOvBase a;
        a.SetName(c.given);
        EXPECT_EQ(a.GetName(), c.stored) << c.given;
    }
}

TEST(OverlayOptions, OneBitMovesAndResizesAndTheOthersFollowTheirBits)
{
    CqzOvBase a;
    a.SetOptions(0x1);
    EXPECT_TRUE(a.IsResizable() && a.IsMovable());
    EXPECT_FALSE(a.IsDeletable() || a.IsVisible() || a.IsSelectable() || a.IsEditable() || a.GetTextOption());
    EXPECT_EQ(a.GetOptions(), 0x1u);
    // 0x100001E is 0x1000000 + 0x10 + 0x8 + 0x4 + 0x2, everything used here except bit 0x1. The
    // options come back unchanged, and moving is off because that one bit is missing.
    a.SetOptions(0x100001E);
    EXPECT_EQ(a.GetOptions(), 0x100001Eu);
    EXPECT_FALSE(a.IsMovable());
}

TEST(OverlayAttributes, TheRecordRoundTripsAndGetCopiesAtMostTheCallersSize)
{
    Host host(800, 600);
    CqzOvBase a;
    a.Attach(&host);
    a.SetRect(10, 20, 110, 220);
    a.SetFillColor(0x123456);
    a.SetLineColor(0x00FF00);
    a.SetLineWidth(7);
    a.SetHeadLength(25);
    a.SetHeadAngle(20);
    a.SetOptions(0x1000017);
    a.liveTracking = 1;
    const plat::BYTE data[] = {9, 8, 7, 6, 5};
    a.SetUserData(data, 5);

    // First the sizes, then the data into buffers of those sizes.
    QzOvAttributes r{};
    // The first call finds no buffer and reports the size, 5. AllocateRecordBuffers makes a buffer
    // from that count, and the second call fills it; both calls are needed, in this order.
    ASSERT_EQ(a.GetAttributes(&r), 1);
    EXPECT_EQ(r.userDataSize, 5);
    CqzOvApp::AllocateRecordBuffers(r);
    ASSERT_EQ(a.GetAttributes(&r), 1);
    CqzOvBase b;
    ASSERT_EQ(b.SetAttributes(&r), 1);
    QzOvAttributes back{};
    b.GetAttributes(&back);
    // The second record was given no buffer, so its handle would differ from the first one's and
    // upset the byte comparison. It borrows the handle for that; the buffer is still freed once,
    // through r.
    back.userData = r.userData;
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(b.userData, a.userData);
    EXPECT_EQ(b.objectRect, a.objectRect);
    EXPECT_EQ(b.GetOptions(), 0x1000017u);
    CqzOvApp::FreeRecordBuffers(r);
    EXPECT_TRUE(r.userData.empty());

    // A caller's buffer of 2 bytes gets 2 bytes, and learns the size it needs.
    plat::BYTE small[4] = {0, 0, 0xEE, 0xEE};
    QzOvAttributes s{};
    // The record points at an array on the stack whose last two bytes are 0xEE, so a copy that ran
    // past the 2 bytes offered would show in small[2].
    s.userData = plat::Slot<plat::BYTE>::adopt(small);
    s.userDataSize = 2;
    ASSERT_EQ(a.GetAttributes(&s), 1);
    EXPECT_EQ(small[0], 9);
    EXPECT_EQ(small[1], 8);
    EXPECT_EQ(small[2], 0xEE);
    // The size field works both ways: it goes in as the room available, 2, and comes out as the
    // length of the data, 5.
    EXPECT_EQ(s.userDataSize, 5);
    // The array is on the stack, so the record lets go of it here and is not passed to
    // FreeRecordBuffers.
    s.userData.release();

    // Unusable records: error 8 with the operation's detail, in the manager's record.
    ovApp().errors.add(&host);
    EXPECT_EQ(a.GetAttributes(nullptr), 0);
    EXPECT_EQ(ovApp().errors.select(&host).code, 8);
    QzOvAttributes noBuffer{};
    // A size of 3 without a buffer contradicts itself, so the record is refused before anything is
    // copied from it; the five bytes set earlier must survive.
    noBuffer.userDataSize = 3;
    EXPECT_EQ(a.SetAttributes(&noBuffer), 0);
    EXPECT_EQ(a.SetAttributes(nullptr), 0);
    EXPECT_EQ(ovApp().errors.select(&host).code, 8);
    ovApp().errors.remove(&host);
    EXPECT_EQ(a.userData.size(), 5u);   // a refused record changes nothing
}

TEST(OverlayGeometry, RotateRectAndRotateOriginFollowTheViewRotation)
{
    // The sides differ so that a mix-up of width and height shows in the results.
    Host host(100, 200);
    struct Case {
        int rotation;
        OvRect corners, origin;
    } cases[] = {
        {0, {10, 20, 30, 60}, {10, 20, 30, 60}},
        {90, {140, 10, 180, 30}, {180, 10, 200, 50}},
        {180, {70, 140, 90, 180}, {90, 180, 110, 220}},
        {270, {20, 70, 60, 90}, {20, 90, 40, 130}},
        {45, {10, 20, 30, 60}, {10, 20, 30, 60}},
    };
    for (const Case& c : cases) {
        CqzOvBase a;
        a.Attach(&host);
        a.display.rotation = c.rotation;
        OvRect r{10, 20, 30, 60};
        // At 90 degrees a point (x, y) goes to (200 - y, x). The corners (10, 20) and (30, 60)
        // become (180, 10) and (140, 30), which sort to {140, 10, 180, 30}.
        a.RotateRect(r);
        EXPECT_EQ(r, c.corners) << c.rotation;
        OvRect o{10, 20, 30, 60};
        // Here just the top left corner is turned and the size stays 20 by 40: at 90 degrees (10,
        // 20) becomes (180, 10), giving {180, 10, 200, 50}. An angle such as 45 changes nothing in
        // either method.
        a.RotateOrigin(o);
        EXPECT_EQ(o, c.origin) << c.rotation;
    }
}

TEST(OverlayGeometry, ViewMappingRoundsHalfAwayAndInvertsAtEveryRotation)
{
    Host host(1000, 1000);
    for (int rotation : {0, 90, 180, 270}) {
        CqzOvBase a;
        a.Attach(&host);
        QzOvDisplayInfo info{};
        info.source = {100, 50, 600, 450};
        info.rotation = rotation;
        info.scaleNumerator = 2;
        info.scaleDenominator = 0;   // counts as 1
        a.SetDisplayInfo(info);
        // The points are the first pixel of the source, one in the middle and the last one, as the
        // right and bottom edges 600 and 450 lie outside. At twice the size, each must come back
        // exactly.
        for (OvPoint p : {OvPoint{100, 50}, OvPoint{333, 222}, OvPoint{599, 449}}) {
            const OvPoint v = a.ImageToView(p);
            EXPECT_EQ(a.ViewToImage(v), p) << rotation;
        }
    }
    CqzOvBase a;
    QzOvDisplayInfo info{};
    info.source = {0, 0, 100, 100};
    info.scaleNumerator = 1;
    info.scaleDenominator = 2;
    a.SetDisplayInfo(info);
    EXPECT_EQ(a.ImageToView(OvPoint{3, -3}), (OvPoint{2, -2}));   // 1.5 and -1.5 round away from zero
    info.rotation = 90;
    a.SetDisplayInfo(info);
    // Turning comes before scaling: in a source of 100 by 100, (10, 20) goes to (80, 10), and half
    // of that is (40, 5).
    EXPECT_EQ(a.ImageToView(OvPoint{10, 20}), (OvPoint{40, 5}));
}

namespace {

// The tracker's rubber band as a person drags it: from the start point by
// a size the test sets.
OvSize g_dragBy{};
// Counts calls of trackRubberBand and is not reset between tests, so a test compares it with a
// value taken beforehand.
int g_rubberBands = 0;

// Takes the place of a real tracker so that drags need no mouse. As the result of a drag it writes
// the annotation's objectRect in image pixels, converted from its own rectangle in view pixels. It
// holds a reference, so the annotation must outlive it.
class DraggedTracker : public COvTracking {
public:
    explicit DraggedTracker(CqzOvBase& a) : a_(a) {}
    OvRect trueRect() const override { return rect; }
    int handleSize() const override { return 4; }
    int hitTest(OvPoint, bool) const override { return kHandleNone; }
    int setCursor(plat::WindowHandle, std::uint32_t) override { return 0; }
    void draw(plat::gdi::Dc&) override {}
    // A move by g_dragBy, or a cancel when it is (0, 0).
    int track(plat::WindowHandle, OvPoint, bool) override
    {
        // A cancel returns before either rectangle is touched, so the annotation stays where it
        // was.
        if (g_dragBy == OvSize{})
            return 0;
        rect = {rect.left + g_dragBy.cx, rect.top + g_dragBy.cy, rect.right + g_dragBy.cx, rect.bottom + g_dragBy.cy};
        a_.objectRect = a_.ViewToImage(rect);
        return 1;
    }
    int trackRubberBand(plat::WindowHandle, OvPoint start, bool) override
    {
        ++g_rubberBands;
        // The size is taken as it is: a negative drag gives a rectangle with left beyond right,
        // and a tiny one is still reported as done. Judging the size is left to the caller,
        // TrackCreate.
        rect = {start.x, start.y, start.x + g_dragBy.cx, start.y + g_dragBy.cy};
        a_.objectRect = a_.ViewToImage(rect);
        return 1;
    }

private:
    CqzOvBase& a_;
};

// Has the form setTrackerMaker expects, so that MakeTracker and TrackCreate get a DraggedTracker
// that starts on the rectangle they pass.
std::unique_ptr<COvTracking> makeDragged(CqzOvBase& a, const OvRect& r, std::uint32_t style)
{
    auto t = std::make_unique<DraggedTracker>(a);
    t->rect = r;
    t->style = style;
    return t;
}

} // namespace

TEST(OverlayCreation, ARubberBandBelowTheMinimumSizeIsRefused)
{
    plat::HeadlessUi ui;
    plat::Window view;
    ASSERT_TRUE(view.create());
    Host host(1000, 1000);
    // The maker is shared by all annotations, so the one in force is kept and put back at the end
    // of the test.
    const TrackerMaker before = setTrackerMaker(makeDragged);
    struct Case {
        OvSize drag;
        int answer;
    } cases[] = {{{5, 5}, -1}, {{8, 8}, 1}, {{8, 5}, -1}, {{-9, -9}, 1}};
    // Both sides must be long enough: 8 by 8 is taken, 8 by 5 is refused. The sign does not
    // matter, so a drag of -9 by -9, up and to the left, is accepted.
    for (const Case& c : cases) {
        CqzOvBase a;
        a.Attach(&host);
        QzOvDisplayInfo info{};
        info.source = {0, 0, 1000, 1000};
        info.working = {100, 100, 100, 100};
        info.window = view.handle();
        a.SetDisplayInfo(info);
        g_dragBy = c.drag;
        EXPECT_EQ(a.TrackCreate(1, 0, nullptr), c.answer) << c.drag.cx << "x" << c.drag.cy;
        // Tracking and grip are back at rest after a refusal as well as after a success, so a
        // refused drag does not leave the annotation in the middle of one.
        EXPECT_EQ(a.tracking, 0);
        EXPECT_EQ(a.grip, kHandleNone);
    }
    // Without interaction nothing is dragged.
    const int bands = g_rubberBands;
    CqzOvBase quiet;
    // With the first argument 0, the call succeeds without a manager, a window or a tracker, and
    // the counter shows that no rubber band was started.
    EXPECT_EQ(quiet.TrackCreate(0, 0, nullptr), 1);
    EXPECT_EQ(g_rubberBands, bands);
    setTrackerMaker(nullptr);
    CqzOvBase none;
    EXPECT_EQ(none.TrackCreate(1, 0, nullptr), 0);   // no tracker to be had
    setTrackerMaker(before);
}

TEST(OverlayGeometry, DraggedRectanglesKeepTouchingTheViewOrStayInsideIt)
{
    Host host(1000, 1000);
    struct Case {
        const char* what;
        std::uint16_t type;
        bool keepWithin;
        int grip;
        OvRect proposed, kept;
    } cases[] = {
        {"moved off the left: shifted back", kOvRectangle, false, kHandleMiddle, {-50, 10, -20, 30}, {-28, 10, 2, 30}},
        {"right edge dragged off: only that edge", kOvRectangle, false, kHandleRight, {-50, 10, -20, 30}, {-50, 10, 2, 30}},
        {"inside: unchanged", kOvRectangle, true, kHandleMiddle, {150, 150, 250, 260}, {150, 150, 250, 260}},
        {"past the destination's right", kOvRectangle, true, kHandleMiddle, {210, 10, 260, 40}, {198, 10, 248, 40}},
        {"a highlight stays inside", kOvHighlight, true, kHandleMiddle, {150, 10, 250, 40}, {98, 10, 198, 40}},
        {"a highlight's size is limited", kOvHighlight, true, kHandleRight, {0, 0, 500, 40}, {2, 2, 198, 40}},
    };
    for (const Case& c : cases) {
        // The kind decides the rule. A rectangle has to keep 2 pixels in view: moved to -50..-20
        // it is shifted by 22 to -28..2, and at 210 it is shifted by -12 to 198. A highlight with
        // keepWithin has to lie between 2 and 198 whole, so 150..250 is shifted by -52 to 98..198.
        std::unique_ptr<CqzOvBase> a(constructOvKind(c.type));
        a->Attach(&host);
        host.keepWithin = c.keepWithin;
        QzOvDisplayInfo info{};
        info.source = {0, 0, 100, 100};
        info.destination = {0, 0, 200, 200};
        a->SetDisplayInfo(info);
        OvRect r = c.proposed;
        // The grip chooses between shifting and trimming. With the middle handle the size is kept
        // and both sides move; with the right handle, {-50, 10, -20, 30} keeps its left side and
        // just the right edge goes to 2.
        a->ConstrainRect(c.grip, r);
        EXPECT_EQ(r, c.kept) << c.what;
    }
}

TEST(OverlayGeometry, TheDeviceContextMapsImagePixelsOntoTheDestination)
{
    Host host(1000, 800);
    CqzOvBase a;
    a.Attach(&host);
    QzOvDisplayInfo info{};
    info.source = {100, 50, 600, 450};
    info.destination = {10, 20, 1010, 820};
    info.scaleNumerator = 2;
    a.SetDisplayInfo(info);
    plat::gdi::Window window(20, 20, plat::gdi::DeviceKind::trueColour);
    ASSERT_TRUE(a.SetupImageMapping(window.dc()));
    const plat::gdi::DcMapping m = window.dc().mapping();
    // The origin is set so that the source corner (100, 50), at twice the size, lands on the
    // destination corner (10, 20): 10 - 2 * 100 and 20 - 2 * 50. The extents 2 to 1 carry the
    // scale.
    EXPECT_EQ(m.viewportOrgX, 10 - 200);
    EXPECT_EQ(m.viewportOrgY, 20 - 100);
    EXPECT_EQ(m.viewportExtX, 2);
    EXPECT_EQ(m.windowExtX, 1);
    a.display.rotation = 90;
    // The annotation's own orientation is added to the view's rotation.
    a.SetOrientation(90);
    ASSERT_TRUE(a.SetupImageMapping(window.dc()));   // 180 in all: the far corner leads
    EXPECT_EQ(window.dc().mapping().viewportOrgX, 10 - 2 * (1000 - 600));
    // 90 and 45 make 135, which is no quarter turn, so no mapping is set up and the answer is
    // false.
    a.SetOrientation(45);
    EXPECT_FALSE(a.SetupImageMapping(window.dc()));
}

TEST(OverlayRepaint, TheRecordAndTheInvalidatedAreaGrowByTheScaledLineWidth)
{
    Host host(1000, 1000);
    CqzOvBase a;
    a.Attach(&host);
    QzOvDisplayInfo info{};
    info.source = {0, 0, 1000, 1000};
    info.scaleNumerator = 3;
    a.SetDisplayInfo(info);
    // Both rectangles are given with their corners swapped, since a drag can leave them so; the
    // record must deliver them sorted.
    a.SetRect(30, 40, 10, 20);
    a.savedRect = {5, 5, 1, 1};
    QzOvRepaint r{};
    a.FillRepaintRecord(&r);
    EXPECT_EQ(r.newRect, (OvRect{10, 20, 30, 40}));
    EXPECT_EQ(r.oldRect, (OvRect{1, 1, 5, 5}));
    // The line width is 5 by default and the scale is 3, hence 15 pixels. Without this margin, the
    // outer part of a thick line would not be repainted.
    EXPECT_EQ(r.margin, 15);
    EXPECT_EQ(r.erase, 0);

    EXPECT_EQ(a.Invalidate(nullptr), 1);
    ASSERT_EQ(host.invalidated.size(), 1u);
    // The rectangle {10, 20, 30, 40} is first scaled to {30, 60, 90, 120} and then widened by 15
    // on each side.
    EXPECT_EQ(host.invalidated[0], (OvRect{30 - 15, 60 - 15, 90 + 15, 120 + 15}));
    // A hidden annotation has nothing to repaint, so Invalidate answers 0.
    a.SetVisible(0);
    EXPECT_EQ(a.Invalidate(nullptr), 0);
}

TEST(OverlayFonts, TheFontFitsTheRectangleOverItsLines)
{
    plat::HeadlessUi ui;
    const TrackerMaker before = setTrackerMaker(makeDragged);
    CqzOvBase a;
    a.font = OvLogFont{};
    ASSERT_TRUE(a.MakeTracker());
    // The bottom lies above the top, and the font still gets the positive height 12. The saved
    // rectangle was 20 wide and this one is 30, so the width is fitted as well.
    a.SetRect(0, 0, 30, -12);
    a.savedRect = {0, 0, 20, 5};
    EXPECT_EQ(a.FitFont(1), 1);
    EXPECT_EQ(a.font->height, 12);
    EXPECT_EQ(a.font->width, 30);
    a.savedRect = {0, 0, 30, 5};   // the sides did not move: the width stays
    a.SetRect(0, 0, 30, 40);
    // A width that no rectangle here has, so that it is clear the second fit left it alone.
    a.font->width = 7;
    a.FitFont(1);
    EXPECT_EQ(a.font->height, 40);
    EXPECT_EQ(a.font->width, 7);
    // The height is shared out over the lines, so a count of 0 is refused.
    EXPECT_EQ(a.FitFont(0), 0);
    CqzOvBase none;
    EXPECT_EQ(none.FitFont(1), 0);   // no description to fit
    setTrackerMaker(before);
}

TEST(OverlayHitTest, APointHitsInsideTheTrackerAndARectangleByOverlap)
{
    const TrackerMaker before = setTrackerMaker(makeDragged);
    CqzOvBase a;
    QzOvDisplayInfo info{};
    info.source = {100, 100, 300, 300};
    info.working = {110, 120, 150, 160};   // the tracker starts on it, in view pixels (10, 20, 50, 60)
    a.SetDisplayInfo(info);
    EXPECT_EQ(a.HitTest(OvRect{}), 0) << "no tracker, no hit";
    ASSERT_TRUE(a.MakeTracker());
    struct Case {
        OvRect working;
        int hit;
    } cases[] = {{{110, 120, 110, 120}, 1}, {{149, 159, 149, 159}, 1}, {{150, 160, 150, 160}, 0},
                 {{50, 50, 111, 121}, 1},   {{50, 50, 110, 120}, 0}};
    // Left and top belong to the tracker, right and bottom do not: (149, 159) hits and (150, 160)
    // misses. An empty rectangle counts as a point. A larger one must overlap by at least a pixel,
    // so {50, 50, 110, 120}, which merely touches the corner, is no hit.
    for (const Case& c : cases)
        EXPECT_EQ(a.HitTest(c.working), c.hit) << c.working.left << "," << c.working.top;
    setTrackerMaker(before);
}

TEST(OverlayTracking, AFinishedMoveBecomesTheSavedRectangleAndACancelKeepsIt)
{
    plat::HeadlessUi ui;
    plat::Window view;
    ASSERT_TRUE(view.create());
    Host host(1000, 1000);
    const TrackerMaker before = setTrackerMaker(makeDragged);
    CqzOvBase a;
    a.Attach(&host);
    QzOvDisplayInfo info{};
    info.source = {0, 0, 1000, 1000};
    info.working = {100, 100, 140, 130};
    info.window = view.handle();
    a.SetDisplayInfo(info);
    a.SetRect(100, 100, 140, 130);
    EXPECT_EQ(a.TrackMove(), 0) << "no tracker yet";
    ASSERT_TRUE(a.MakeTracker());
    // The saved rectangle is the last settled position, so it starts out equal to the current one.
    a.savedRect = a.objectRect;

    g_dragBy = {10, 5};
    EXPECT_EQ(a.TrackMove(), 1);
    EXPECT_EQ(a.objectRect, (OvRect{110, 105, 150, 135}));
    EXPECT_EQ(a.savedRect, a.objectRect);
    EXPECT_EQ(a.moving, 0);
    EXPECT_EQ(a.grip, kHandleNone);
    ASSERT_EQ(host.invalidated.size(), 2u);   // where it was, and where it is
    // The old place {100, 100, 140, 130}, widened by the line width of 5. It is invalidated
    // separately from the new place, so that the picture left behind there is cleared.
    EXPECT_EQ(host.invalidated[0], (OvRect{95, 95, 145, 135}));

    // A drag of (0, 0) makes the tracker report a cancel. TrackMove still answers 1, so its result
    // does not tell a cancel from a finished move; the unchanged saved rectangle does.
    g_dragBy = {};
    EXPECT_EQ(a.TrackMove(), 1);
    EXPECT_EQ(a.savedRect, (OvRect{110, 105, 150, 135}));
    setTrackerMaker(before);
}
