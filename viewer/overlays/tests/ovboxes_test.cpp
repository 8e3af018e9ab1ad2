// viewer/overlays/tests/ovboxes_test.cpp — the kinds as the factory makes
// them, and the rectangle, ellipse, highlight and hyperlink area drawn on
// the screen and on a printer.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovboxes.h"
#include "viewer/overlays/ovlines.h"
#include "viewer/overlays/ovnote.h"
#include "viewer/overlays/ovpen.h"
#include "viewer/overlays/ovtext.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace ovboxes_tests {

using namespace ovtest;
using namespace qzov;

// Makes annotations through the application object's factory, checks their classes, codes and
// defaults, then draws the box kinds and reads single pixels back. Objects come from make(), which
// binds them to the fixture's one view, page and manager at scale 1 to 1, so image coordinates are
// also page pixels. Drawing lands on the page's device context, which a test can make report a
// screen or a printer. The setting makeTransparentWhite belongs to the application object and
// outlives a test, so TearDown puts it back to 0.
constexpr int kImageW = 200;
constexpr int kImageH = 100;
// A COLORREF keeps red in its lowest byte and blue in the third, so 0x00FFFF is yellow and
// 0xFF0000 in the tables below is blue.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kYellow = 0x00FFFF;

class DrawnKinds : public ::testing::Test {
protected:
    // The fixture's members, the manager among them, are built before this runs. A failed ASSERT
    // in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(ovApp().LoadResources("ENU")); }
    void TearDown() override { ovApp().makeTransparentWhite = 0; }

    // Gives an empty pointer when the factory makes nothing. The rectangle is set directly after
    // the display information, and the caller owns the object.
    std::unique_ptr<CqzOvBase> make(std::uint16_t type, const OvRect& r)
    {
        std::unique_ptr<CqzOvBase> k(ovApp().MakeAnnotation(&overlay.manager(), type, 0, nullptr));
        if (k) {
            k->SetDisplayInfo(viewOf(view, &page, kImageW, kImageH));
            k->objectRect = r;
        }
        return k;
    }

    // Members are destroyed in reverse order, so the overlay goes before the page and view that
    // its objects were pointed at, and the window model goes last.
    plat::HeadlessUi ui;
    View view;
    Page page{kImageW, kImageH};
    Overlay overlay{kImageW, kImageH};
};

TEST_F(DrawnKinds, EachKindIsMadeWithItsClassItsCodesAndItsDefaults)
{
    struct Case {
        std::uint16_t type;
        const char* className;
        std::uint16_t typeQuery;
        std::uint8_t objectKind;
        int classData;   // -1: no class-data block
        COLORREF fill, line;
        std::uint16_t width;
        int transparent;
        int minimum;
        int dialog;
    } cases[] = {
        {kOvLine, "CqzOvObjLine", 2, 13, 16, kWhite, 0x0000FF, 10, 0, 0, 129},
        {kOvArrow, "CqzOvObjArrow", 3, 10, 34, kWhite, 0x0000FF, 10, 0, 0, 130},
        {kOvRectangle, "CqzOvObjRect", 4, 12, 0, kWhite, 0xFF0000, 5, 1, 8, 127},
        {kOvEllipse, "CqzOvObjCircle", 5, 11, 0, kWhite, 0x00FF00, 5, 1, 8, 128},
        {kOvHighlight, "CqzOvObjHiLite", 6, 3, -1, kYellow, 0x000000, 0, 1, 8, 126},
        {kOvPen, "CqzOvObjPen", 8, 16, 2, kWhite, 0xFF0000, 8, 0, 8, 125},
        {kOvHyperlink, "CqzOvObjHyperLink", 4, 12, 0, kWhite, 0xFF0000, 5, 1, 8, 133},
        {kOvText, "CqzOvObjText", 1, 14, 67, kWhite, 0xFF0000, 0, 1, 8, 131},
        {kOvNote, "CqzOvObjNote", 10, 1, -1, kYellow, 0x000000, 1, 0, 8, 136},
    };
    for (const Case& c : cases) {
        // Each object is destroyed at the end of its pass, and the test does not append it to the
        // manager. The name expected is 00000001 every time.
        auto k = make(c.type, {});
        ASSERT_TRUE(k) << c.type;
        EXPECT_STREQ(k->GetRuntimeClass()->name, c.className);
        // The two codes part ways for the hyperlink area: it answers 4 here, as the rectangle
        // does, while its stored code stays the one it was made with.
        EXPECT_EQ(k->GetTypeCode(), c.typeQuery) << c.className;
        EXPECT_EQ(k->GetStoredTypeCode(), c.type) << c.className;
        EXPECT_EQ(k->GetObjectKind(), c.objectKind) << c.className;
        // A static_cast checks nothing at run time, so the runtime class is asked first. A kind
        // outside COvGraphicBase counts as -1.
        auto* graphic = k->IsKindOf(&COvGraphicBase::kClass) ? static_cast<COvGraphicBase*>(k.get()) : nullptr;
        EXPECT_EQ(graphic ? graphic->GetClassDataSize() : -1, c.classData) << c.className;
        // The attach copied the kind's defaults object and named it on the page.
        EXPECT_EQ(k->fillColor, c.fill) << c.className;
        EXPECT_EQ(k->lineColor, c.line) << c.className;
        EXPECT_EQ(k->lineWidth, c.width) << c.className;
        EXPECT_EQ(k->transparent, c.transparent) << c.className;
        EXPECT_EQ(k->GetMinSize(), (OvSize{c.minimum, c.minimum})) << c.className;
        EXPECT_EQ(k->GetPropertyDialogId(), c.dialog) << c.className;
        EXPECT_EQ(k->GetName(), "00000001") << c.className;
        EXPECT_FALSE(k->GetKindName().empty()) << c.className;
        // The kind's defaults object is found by the code it was made with.
        ASSERT_TRUE(ovApp().FindDefault(c.type)) << c.className;
        EXPECT_STREQ(ovApp().FindDefault(c.type)->GetRuntimeClass()->name, c.className);
    }
}

TEST_F(DrawnKinds, ATransparentBoxPrintsWithoutCoveringThePageWhenTheSettingAsks)
{
    // Centre and a point of the edge of the box {40, 20, 100, 80}.
    struct Case {
        const char* what;
        std::uint16_t type;
        bool printer;
        int setting;
        int transparent;
        // Masking ANDs the colours: blue 0xFF0000 over yellow 0x00FFFF gives 0, so the outline is
        // expected black in those rows.
        COLORREF centre, edge;
    } cases[] = {
        {"rectangle on the screen", kOvRectangle, false, 1, 1, kYellow, 0xFF0000 & kYellow},   // the outline masked over the fill
        {"rectangle printed", kOvRectangle, true, 1, 1, kWhite, 0xFF0000},
        {"rectangle printed, setting off", kOvRectangle, true, 0, 1, kYellow, 0xFF0000 & kYellow},
        {"opaque rectangle printed", kOvRectangle, true, 1, 0, kYellow, 0xFF0000},
        {"hyperlink area printed", kOvHyperlink, true, 1, 1, kWhite, 0xFF0000},
        {"ellipse on the screen", kOvEllipse, false, 1, 1, kYellow, 0x00FF00},
        {"ellipse printed", kOvEllipse, true, 1, 1, kWhite, 0x00FF00},
        // A highlight of width 0 has no outline on the screen; printed it is a frame in its fill.
        {"highlight on the screen", kOvHighlight, false, 1, 1, kYellow, kYellow},
        {"highlight printed", kOvHighlight, true, 1, 1, kWhite, kYellow},
    };
    for (const Case& c : cases) {
        // All cases share one surface. It is whitened each time because masked drawing mixes with
        // whatever the case before left there.
        page.dc().fillRect(plat::gdi::RECT{0, 0, kImageW, kImageH}, plat::gdi::WHITE_BRUSH);
        page.dc().setTechnology(c.printer ? plat::gdi::DT_RASPRINTER : plat::gdi::DT_RASDISPLAY);
        ovApp().makeTransparentWhite = c.setting;
        auto k = make(c.type, {40, 20, 100, 80});
        // The default fill of the rectangle and ellipse is white, which could not be told from the
        // bare page.
        k->fillColor = kYellow;
        k->transparent = c.transparent;
        k->Draw();
        EXPECT_EQ(page.dc().pixel(70, 50), c.centre) << c.what;
        const bool round = c.type == kOvEllipse;
        // The ellipse is probed just under the top of its box at 70,21, the others just inside the
        // left side at 41,50.
        EXPECT_EQ(page.dc().pixel(round ? 70 : 41, round ? 21 : 50), c.edge) << c.what;
        EXPECT_EQ(page.dc().pixel(30, 50), kWhite) << c.what;
    }
}

TEST_F(DrawnKinds, AHighlightMarksThePageByAndingItsFill)
{
    // The page is dark grey with its first 60 columns white, so the box from x 40 to 100 lies
    // across both. Pixel 150,50 is outside the box and gives the untouched grey to compare with.
    page.dc().fillRect(plat::gdi::RECT{0, 0, kImageW, kImageH}, plat::gdi::DKGRAY_BRUSH);
    page.dc().fillRect(plat::gdi::RECT{0, 0, 60, kImageH}, plat::gdi::WHITE_BRUSH);
    auto k = make(kOvHighlight, {40, 20, 100, 80});
    k->Draw();
    EXPECT_EQ(page.dc().pixel(50, 50), kYellow);                       // white turns yellow
    EXPECT_EQ(page.dc().pixel(80, 50), page.dc().pixel(150, 50) & kYellow);   // dark stays dark
}

} // namespace ovboxes_tests
