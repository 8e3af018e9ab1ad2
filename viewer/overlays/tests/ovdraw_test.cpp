// viewer/overlays/tests/ovdraw_test.cpp — the rectangle primitives, checked
// on the pixels of a device context.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovdraw.h"

#include "platform/gdisurface.h"

#include <gtest/gtest.h>

using namespace qzov;
namespace gdi = plat::gdi;

namespace {

// Draws with the rectangle primitives into small windows that start out white, and compares chosen
// pixels on and beside each edge, so a shift of one pixel shows. The tables pass through
// expectPixels, which goes on after a mismatch and so reports each wrong pixel. Besides the
// pixels, the tests check that a primitive leaves the mix mode and pen as they were, and that the
// application object can guard a context's state.
constexpr COLORREF kWhite = 0xFFFFFF, kBlue = 0xFF0000, kRed = 0x0000FF, kYellow = 0x00FFFF, kBlack = 0;

struct Probe {
    int x, y;
    COLORREF colour;
};

void expectPixels(const gdi::Dc& dc, std::initializer_list<Probe> probes, const char* what)
{
    for (const Probe& p : probes)
        EXPECT_EQ(dc.pixel(p.x, p.y), p.colour) << what << " at " << p.x << "," << p.y;
}

} // namespace

TEST(OverlayDrawing, RectanglesFillAndOutlineAsTheDeviceContextDrawsThem)
{
    struct Case {
        const char* what;
        // One function type lets the three primitives share the table. The call below passes
        // outline colour, outline width, fill colour and mix mode, in that order.
        void (*draw)(gdi::Dc*, const OvRect*, COLORREF, int, COLORREF, int);
        int width;
        int rop;
        // Right and bottom lie outside the shape: the box to 20,15 has its last outline pixel at
        // 19,14. With no outline the fill ends one pixel sooner, at 18,13.
        std::initializer_list<Probe> probes;
    } cases[] = {
        {"filled, 1-pixel outline", ovDrawFilledRect, 1, kR2CopyPen,
         {{5, 5, kBlue}, {19, 14, kBlue}, {12, 5, kBlue}, {10, 10, kRed}, {20, 15, kWhite}, {4, 4, kWhite}}},
        {"filled, no outline", ovDrawFilledRect, 0, kR2CopyPen,
         {{5, 5, kRed}, {18, 13, kRed}, {19, 14, kWhite}, {19, 10, kWhite}}},
        {"hollow under the mask pen", ovDrawHollowRect, 1, kR2MaskPen,
         {{5, 5, kBlue}, {10, 10, kWhite}, {19, 14, kBlue}}},
        {"hollow copy fills", ovDrawHollowRect, 1, kR2CopyPen, {{10, 10, kRed}, {5, 5, kBlue}}},
        {"outline: a 4-pixel frame in the fill colour", ovDrawOutline, 1, kR2CopyPen,
         {{5, 5, kRed}, {12, 3, kRed}, {12, 6, kRed}, {12, 7, kWhite}, {12, 10, kWhite}, {3, 10, kRed}, {21, 10, kRed}}},
    };
    for (const Case& c : cases) {
        gdi::Window window(40, 40, gdi::DeviceKind::trueColour);
        gdi::Dc& dc = window.dc();
        const OvRect r{5, 5, 20, 15};
        c.draw(&dc, &r, kBlue, c.width, kRed, c.rop);
        expectPixels(dc, c.probes, c.what);
        // The context's own state is as it was.
        EXPECT_EQ(dc.rop2(), kR2CopyPen) << c.what;
        // The current pen can be read only by selecting another, which returns the one before. The
        // context is not used after this.
        EXPECT_EQ(dc.selectPen({}).colour, kBlack) << c.what;
    }
}

TEST(OverlayDrawing, TheMaskPenKeepsDarkMarksUnderAHighlight)
{
    gdi::Window window(20, 20, gdi::DeviceKind::trueColour);
    gdi::Dc& dc = window.dc();
    // The stroke covers x 8 to 11. Black ANDed with yellow stays black at 9,9, while the white
    // page at 4,4 turns yellow.
    dc.fillRect(gdi::RECT{8, 0, 12, 20}, gdi::BLACK_BRUSH);   // a stroke of the page
    const OvRect r{2, 2, 18, 18};
    ovDrawFilledRect(&dc, &r, kBlack, 0, kYellow, kR2MaskPen);
    expectPixels(dc, {{4, 4, kYellow}, {9, 9, kBlack}, {1, 1, kWhite}}, "highlight");
}

TEST(OverlayDrawing, TheSunkenFrameHasADarkEdgeAndLightInnerSides)
{
    gdi::Window window(40, 30, gdi::DeviceKind::trueColour);
    gdi::Dc& dc = window.dc();
    // Here the right and bottom edges are drawn on 30 and 20 themselves. The dark inner side is
    // probed one pixel deep, the light one at two depths.
    const OvRect r{10, 10, 30, 20};
    ovDrawSunkenFrame(&dc, &r);
    expectPixels(dc,
                 {{20, 10, kBlack}, {10, 15, kBlack}, {20, 20, kBlack}, {30, 15, kBlack}, {20, 11, 0x808080},
                  {11, 15, 0x808080}, {20, 19, 0xC0C0C0}, {29, 15, 0xC0C0C0}, {20, 18, 0xC0C0C0},
                  {28, 15, 0xC0C0C0}, {20, 15, kWhite}},
                 "sunken frame");
    // Nothing to draw into, or nothing to draw: no harm.
    ovDrawSunkenFrame(nullptr, &r);
    ovDrawFilledRect(&dc, nullptr, kBlue, 1, kRed, kR2CopyPen);
}

TEST(OverlayDrawing, TheLibraryGuardsOneContextsStateAroundADrawing)
{
    CqzOvApp& app = ovApp();
    EXPECT_FALSE(app.SaveDc(nullptr));
    gdi::Window window(4, 4, gdi::DeviceKind::trueColour);
    gdi::Dc& dc = window.dc();
    // The application object remembers the context, which is why RestoreDc takes no argument.
    ASSERT_TRUE(app.SaveDc(&dc));
    dc.setROP2(kR2XorPen);
    dc.selectPen(gdi::DcPen{gdi::PS_NULL, 0, 0});
    app.RestoreDc();
    EXPECT_EQ(dc.rop2(), kR2CopyPen);
    EXPECT_EQ(dc.selectPen({}).style, gdi::PS_SOLID);
    app.RestoreDc();   // nothing guarded any more: no effect
    // Nothing is left on the context's own stack, so the one save was matched by one restore.
    EXPECT_FALSE(dc.restoreDC(-1));
}
