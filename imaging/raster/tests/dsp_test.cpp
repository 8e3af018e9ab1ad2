// Displays and their device bitmaps, judged by the pixels they leave in a
// window: where the page lands, the background around it, negation and
// quarter turns, the depth a page is rendered in.

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/device.h"
#include "imaging/foundation/array.h"
#include "imaging/api/vexaapi.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/page.h"
#include "imaging/model/ptext.h"
#include "imaging/model/tests/pagetesting.h"
#include "imaging/raster/dsp.h"
#include "imaging/raster/dsplpage.h"
#include "imaging/raster/psbmp.h"
#include "imaging/raster/psstrips.h"
#include "imaging/raster/s2gbuf.h"
#include "imaging/raster/tests/pnm.h"
#include "imaging/raster/tests/s2genv.h"
#include "platform/gdisurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace vexa::dsptest {
namespace {

using namespace vexa::test;
using test::ScaleToGrayEnvironment;
namespace gdi = plat::gdi;
using Pixels = std::vector<std::uint8_t>;

// Each of the three has equal channels, so the byte order of a COLORREF does not matter. kMarker
// is what the grey brush leaves; a pixel that still has it was not painted by the display.
constexpr gdi::COLORREF kWhite = 0xFFFFFF, kBlack = 0, kMarker = 0x808080;

// A device of its own that is also the toolkit's device, so that its
// palette state is the one the surfaces ask about.
struct Device {
    // Starting and stopping the toolkit's global device is tied to this object's life. Tests that
    // need several devices let one go out of scope before they make the next.
    explicit Device(DeviceCaps caps = {}) : context(caps), resource(&context)
    {
        EXPECT_EQ(DevInfo::startGlobal(resource), 0u);
    }
    // The destructor's body runs before the members are destroyed, so the global device is stopped
    // while resource and context still exist.
    ~Device() { DevInfo::stopGlobal(); }
    // Must stay declared ahead of resource, which is built with its address: members are
    // initialised in the order of declaration, not in that of the initialiser list.
    DeviceContext context;
    SysRes resource;
};

// With these caps a colour page is expected at 8 bits in the 6 x 6 x 6 cube, and negation is
// expected to rewrite pixel bytes.
DeviceCaps paletteCaps()
{
    DeviceCaps caps;
    caps.bitsPerPixel = 8;
    caps.paletteSupport = true;
    caps.paletteSize = 256;
    return caps;
}

DeviceCaps highColourCaps()
{
    DeviceCaps caps;
    caps.bitsPerPixel = 16;
    return caps;
}

// At depth 1 the colour argument is ignored and bilevel is used, so a caller may leave it at its
// grey default. The bytes are unpadded rows: 8 x 4 takes 32 bytes at depth 8 and 4 bytes at depth
// 1.
std::shared_ptr<Metaobj> imageOf(std::int32_t width, std::int32_t height, Pixels bytes, std::uint8_t depth = 8,
                                 std::uint32_t colour = kColourGrey256)
{
    // This descriptor is deleted when the function returns, which is why the object is given a
    // clone of it as the presented one.
    std::unique_ptr<EncDesc> data(encoding(Compression::None, depth == 1 ? kColourBilevel : colour, 1, depth));
    EncDesc* presented = nullptr;
    data->clone(presented);
    return std::make_shared<ImageMetaobj>(NLStr("I", 850), width, height, twips(), twips(), width, height, twips(),
                                          twips(), new MemCoded(*data, std::move(bytes)), presented);
}

// The script holds just the areas and their objects; the page's opening and closing elements are
// put around it here. A failed parse is reported with EXPECT because a fatal assertion cannot be
// used in a function that returns a value.
std::unique_ptr<Page> pageOf(Script script, std::int32_t width, std::int32_t height)
{
    script.insert(script.begin(), test::page("P", width, height));
    script.push_back(end());
    auto page = std::make_unique<Page>(new ScriptPipe(std::move(script)));
    EXPECT_EQ(page->parse(), 0u);
    return page;
}

// Grey values 10, 20, ... along the rows, so that any turn or shift shows.
Pixels ramp(std::int32_t width, std::int32_t height)
{
    Pixels p(std::size_t(width * height));
    // Gives 10, 17, 24 and so on, from 10 to 209, so no pixel is black or white. Values repeat
    // only after 200 pixels: the 32 pixels of an 8 x 4 ramp all differ, and none of them is the
    // marker's 128.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = std::uint8_t(10 + (i * 7) % 200);
    return p;
}

// Copies one byte into the three channels: 0x30 becomes 0x303030.
gdi::COLORREF grey(std::uint8_t v) { return gdi::COLORREF(v) * 0x010101; }

// A page at one pixel a page unit shown one to one.

// A page of 1440 per inch shown at another resolution; at 1440 one to one.
DspParams atResolution(double perInch)
{
    // Both axes get the same value. Page units are 1440 to the inch, so 720 halves the page, 2160
    // enlarges it by 3/2 and 480 shows it at a third.
    DspParams p;
    p.targetX = Resolution(perInch, kUnitInch);
    p.targetY = Resolution(perInch, kUnitInch);
    return p;
}

DspParams oneToOne() { return atResolution(1440.0); }

// Reports a failed creation with the toolkit's own text but still returns, possibly with null, so
// callers assert the pointer before they use it.
std::unique_ptr<Dsp> displayOf(Device& device, Page& page, DspParams params = oneToOne())
{
    Dsp* raw = nullptr;
    const Error e = Dsp2::createFromPage(raw, &device.resource, false, page, params);
    // Takes ownership at once, before the error is looked at, so nothing leaks whichever way the
    // creation went.
    std::unique_ptr<Dsp> display(raw);
    char text[512] = {};
    vexamem_DescribeError(e, text, sizeof text);
    EXPECT_EQ(e, 0u) << text;
    return display;
}

// The page drawn by a display of a device that does not scale to grey.
void showPlain(Page& page, gdi::Window& window, DspParams params = oneToOne())
{
    // Declared before the device, so that the setting is in place when the device and its display
    // are made and is the last of the three to go.
    ScaleToGrayEnvironment env(nullptr);
    Device device;
    auto plain = displayOf(device, page, params);
    ASSERT_TRUE(plain);
    // A fatal assertion leaves only this helper, not the test that called it; the caller then goes
    // on with whatever the window holds.
    ASSERT_EQ(plain->display(&window.dc(), &window, Rect{}, Point{}), 0u);
}


// Pixels go row by row from the top, so (x, y) is found at y * width + x; the rotation test
// indexes its 130-wide copy that way.
std::vector<gdi::COLORREF> picture(gdi::Dc& dc)
{
    std::vector<gdi::COLORREF> out;
    for (std::int32_t y = 0; y < dc.height(); ++y)
        for (std::int32_t x = 0; x < dc.width(); ++x)
            out.push_back(dc.pixel(x, y));
    return out;
}

// The page of these tests: 40 x 36 with an 8 x 4 grey ramp at (10, 6).
struct RampPage {
    // Has to precede page, whose initialiser reads it.
    Pixels image = ramp(8, 4);
    std::unique_ptr<Page> page = pageOf({test::area(10, 6, 8, 4), imageOf(8, 4, image)}, 40, 36);
    // Takes coordinates inside the ramp, x from 0 to 7 and y from 0 to 3, not page coordinates;
    // callers subtract the area's (10, 6) first.
    gdi::COLORREF at(int x, int y) const { return grey(image[std::size_t(y * 8 + x)]); }
};

TEST(PageDisplay, PaintsTheImageWhereItLiesBackgroundAroundItAndNothingOffTheDisplay)
{
    Device device;
    RampPage ramp;
    auto display = displayOf(device, *ramp.page);
    ASSERT_TRUE(display);
    // Rect::make takes x, width, y, height, whereas test::area takes x, y, width, height: the area
    // (10, 6, 8, 4) comes back as make(10, 8, 6, 4).
    EXPECT_EQ(display->extent(), Rect::make(0, 40, 0, 36));
    EXPECT_EQ(display->imageArea(), Rect::make(10, 8, 6, 4));

    // An empty destination stands for the whole client area. A destination clips what is painted
    // and does not move it: with make(12, 20, 0, 8) and origin (0, 0) only ramp columns 12 to 17
    // and rows 6 and 7 of the page show.
    struct Case {
        const char* what;
        Rect dest;
        Point origin;
        bool negated;
    } cases[] = {
        {"client area", Rect{}, {0, 0}, false},
        {"client area negated", Rect{}, {0, 0}, true},
        {"scrolled up and left", Rect{}, {-5, -3}, false},
        {"a destination of its own", Rect::make(12, 20, 0, 8), {0, 0}, false},
        {"image scrolled out, display still there", Rect::make(0, 60, 0, 50), {0, 25}, false},
        {"destination beside the display", Rect::make(45, 10, 40, 5), {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The display is shared by the cases and negate() is a toggle, so it is called only when
        // the state differs from the one the case wants.
        if (display->negated() != c.negated) {
            ASSERT_EQ(display->negate(), 0u);
        }
        // Larger than the 40 x 36 display on both axes, so that painting beyond the display's edge
        // would show on the marker.
        gdi::Window window(60, 50, gdi::DeviceKind::trueColour);
        window.dc().fillRect(gdi::RECT{0, 0, 60, 50}, gdi::GRAY_BRUSH);
        ASSERT_EQ(display->display(&window.dc(), &window, c.dest, c.origin), 0u);
        const Rect dest = c.dest.isEmpty() ? Rect::make(0, 60, 0, 50) : c.dest;
        // What may be painted: the display's rectangle moved to the origin, cut by the
        // destination. For origin (-5, -3) it is x 0 to 34 and y 0 to 32, and window pixel (5, 3)
        // is page pixel (10, 6), the ramp's first.
        const Rect placed = Rect::make(c.origin.x, 40, c.origin.y, 36).intersect(dest);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                // From window to page coordinates. These may lie outside the page, which is why
                // placed is asked before they are used.
                const int px = x - c.origin.x, py = y - c.origin.y;
                gdi::COLORREF want = kMarker;
                if (placed.contains(Rect::make(x, 1, y, 1))) {
                    const bool image = px >= 10 && px < 18 && py >= 6 && py < 10;
                    want = image ? ramp.at(px - 10, py - 6) : kWhite;
                    // Negation inverts the background along with the image, so white paper turns
                    // black. Pixels outside the placed display keep the marker unchanged.
                    if (c.negated)
                        want ^= 0xFFFFFF;
                }
                ASSERT_EQ(window.dc().pixel(x, y), want) << x << "," << y;
            }
    }
    if (display->negated())
        display->negate();
}

TEST(PageDisplay, StretchesASourceOntoADestinationAndIgnoresOneOutsideIt)
{
    Device device;
    RampPage ramp;
    auto display = displayOf(device, *ramp.page);
    ASSERT_TRUE(display);
    gdi::Window window(40, 20, gdi::DeviceKind::trueColour);
    // The surface's pixels start at the display's origin: its 8 x 4 doubled.
    ASSERT_EQ(display->display2(&window.dc(), &window, Rect::make(0, 16, 0, 8), Rect::make(0, 8, 0, 4)), 0u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(window.dc().pixel(x, y), ramp.at(x / 2, y / 2)) << x << "," << y;
    // Kept so that the next two calls can be shown to succeed without touching a pixel.
    const auto before = picture(window.dc());
    EXPECT_EQ(display->display2(&window.dc(), &window, Rect::make(0, 16, 0, 8), Rect::make(50, 8, 40, 4)), 0u);
    // An empty destination draws nothing here, unlike in display(), where it means the whole
    // client area.
    EXPECT_EQ(display->display2(&window.dc(), &window, Rect{}, Rect::make(0, 8, 0, 4)), 0u);
    EXPECT_EQ(picture(window.dc()), before);
}

TEST(PageDisplay, QuarterTurnsMoveRectanglesAndPixelsAndFourComeBack)
{
    Device device;
    // An image area of (10, 100, 20, 50) in an extent of (0, 120, 0, 90).
    const Pixels image = ramp(100, 50);
    auto page = pageOf({test::area(10, 20, 100, 50), imageOf(100, 50, image)}, 120, 90);
    auto display = displayOf(device, *page);
    ASSERT_TRUE(display);
    ASSERT_EQ(display->imageArea(), Rect::make(10, 100, 20, 50));
    // Holds the extent both ways round, 120 x 90 and 90 x 120, so one window size serves every
    // turn.
    gdi::Window window(130, 130, gdi::DeviceKind::trueColour);
    ASSERT_EQ(display->display(&window.dc(), &window, Rect{}, Point{}), 0u);
    // The upright picture is the reference for all the turns below, so it has to be taken before
    // the first rotate().
    const auto first = picture(window.dc());

    ASSERT_EQ(display->rotate(90), 0u);
    // Columns 10 to 109 of the 120-wide extent land on rows 119 - 109 = 10 to 119 - 10 = 109, and
    // rows 20 to 69 become the columns, hence x 20, width 50, y 10, height 100.
    EXPECT_EQ(display->imageArea(), Rect::make(20, 50, 10, 100));
    EXPECT_EQ(display->extent(), Rect::make(0, 90, 0, 120));
    gdi::Window turned(130, 130, gdi::DeviceKind::trueColour);
    ASSERT_EQ(display->display(&turned.dc(), &turned, Rect{}, Point{}), 0u);
    // A counter-clockwise quarter turn: (x, y) lands on (y, width - 1 - x).
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(turned.dc().pixel(y, 119 - x), first[std::size_t(y * 130 + x)]) << x << "," << y;

    // Turns add up: with the one above these three make a full circle, after which both the area
    // and the pixels must be the first ones again.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(display->rotate(90), 0u);
    EXPECT_EQ(display->imageArea(), Rect::make(10, 100, 20, 50));
    gdi::Window back(130, 130, gdi::DeviceKind::trueColour);
    ASSERT_EQ(display->display(&back.dc(), &back, Rect{}, Point{}), 0u);
    EXPECT_EQ(picture(back.dc()), first);

    ASSERT_EQ(display->rotate(180), 0u);
    // The half turn leaves the rectangle as it is because the image lies centred, with 10 pixels
    // free at either side and 20 above and below. Only the pixels show the turn: (10, 20) moves to
    // (109, 69).
    EXPECT_EQ(display->imageArea(), Rect::make(10, 100, 20, 50));
    gdi::Window half(130, 130, gdi::DeviceKind::trueColour);
    ASSERT_EQ(display->display(&half.dc(), &half, Rect{}, Point{}), 0u);
    EXPECT_EQ(half.dc().pixel(119 - 10, 89 - 20), first[std::size_t(20 * 130 + 10)]);
}

// Depth and colour space are chosen from the page's colour, the requested option and the device
// together. The same bilevel page gives 1 bit or, with the option set, 8-bit grey; the same RGB
// page gives 24 bits or, on the palette device, the 8-bit cube.
TEST(PageDisplay, RendersAtTheDepthThePageAndTheDeviceCallFor)
{
    struct Case {
        const char* what;
        DeviceCaps caps;
        std::uint8_t depth;
        std::uint32_t colour;
        std::uint32_t targetOption;
        std::uint16_t bits;   // of the surface
        std::uint32_t surfaceColour;
    } cases[] = {
        {"bilevel on true colour", DeviceCaps{}, 1, kColourBilevel, 0, 1, kColourBilevel},
        {"bilevel asked for grey", DeviceCaps{}, 1, kColourBilevel, 1, 8, kColourGrey256},
        {"16 greys on true colour", DeviceCaps{}, 4, kColourGrey16, 0, 8, kColourCube666},
        {"256 greys on true colour", DeviceCaps{}, 8, kColourGrey256, 0, 8, kColourGrey256},
        {"colour on true colour", DeviceCaps{}, 24, kColourRgb, 0, 24, kColourBgr},
        {"colour on a palette device", paletteCaps(), 24, kColourRgb, 0, 8, kColourCube666},
        {"colour on a 16-bit device", highColourCaps(), 24, kColourRgb, 0, 24, kColourBgr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, since the capabilities are part of what decides the depth.
        Device device(c.caps);
        // Bytes in one unpadded row of 8 pixels: 1 at depth 1, 4 at depth 4, 8 at depth 8 and 24
        // at depth 24.
        const std::size_t line = c.depth == 1 ? 1 : c.depth == 4 ? 4 : std::size_t(c.depth / 8) * 8;
        auto page = pageOf({test::area(0, 0, 8, 4), imageOf(8, 4, Pixels(line * 4, 0x5A), c.depth, c.colour)}, 40,
                           36);
        DspParams params = oneToOne();
        params.targetOption = c.targetOption;
        auto display = displayOf(device, *page, params);
        ASSERT_TRUE(display);
        // The cast checks that the page was rendered into one whole bitmap; info() and colInfo()
        // below are then read from it.
        auto* surface = dynamic_cast<PSBmp*>(display->surface());
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->info()->bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(surface->colInfo()->colourSpace(), c.surfaceColour);
    }
}

TEST(PageDisplay, ACustomPalettePageIsRenderedInColour)
{
    std::vector<std::uint8_t> rgb(256 * 3);
    // The bytes wrap modulo 256. Entry 7 is bytes 21 to 23, which come to 86, 187 and 32, a colour
    // whose channels cannot be mixed up unnoticed.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i * 101 + 13);
    std::unique_ptr<EncDesc> data(encodingWith(Compression::None, new ColInfo(rgb.data(), 256, false), 1, 8));
    // Guards the premise of the test: if the table were recognised as one of the standard
    // palettes, the page would be an ordinary indexed one.
    ASSERT_EQ(data->colour()->colourSpace(), kColourCustom);
    EncDesc* presented = nullptr;
    data->clone(presented);
    auto image = std::make_shared<ImageMetaobj>(NLStr("I", 850), 8, 4, twips(), twips(), 8, 4, twips(), twips(),
                                                new MemCoded(*data, Pixels(32, 7)), presented);
    auto page = pageOf({test::area(0, 0, 8, 4), image}, 40, 36);
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "true colour");
        Device device(sixteen ? highColourCaps() : DeviceCaps{});
        auto display = displayOf(device, *page);
        ASSERT_TRUE(display);
        auto* surface = dynamic_cast<PSBmp*>(display->surface());
        ASSERT_NE(surface, nullptr);
        // A palette of the page's own is shown in colour, not indexed.
        EXPECT_EQ(surface->info()->bmiHeader.biBitCount, 24);
        EXPECT_EQ(surface->colInfo()->colourSpace(), kColourBgr);
        gdi::Window window(8, 4, gdi::DeviceKind::trueColour);
        ASSERT_EQ(display->display(&window.dc(), &window, Rect::make(0, 8, 0, 4), Point{}), 0u);
        // Index 7 of the palette, through a 16-bit device's 5-6-5 pixels.
        const int r = rgb[21], g = rgb[22], b = rgb[23];
        const gdi::COLORREF got = window.dc().pixel(0, 0);
        // A 5-bit channel loses the low three bits of its value, at most 7; the 6-bit green loses
        // less. On true colour the palette's entry must come through exactly.
        const int within = sixteen ? 7 : 0;
        EXPECT_NEAR(int(got & 0xFF), r, within);
        EXPECT_NEAR(int((got >> 8) & 0xFF), g, within);
        EXPECT_NEAR(int((got >> 16) & 0xFF), b, within);
    }
}

TEST(PageDisplay, SmallPagesResolutionsAndTolerances)
{
    Device device;
    // A page smaller than 32 x 32 still gets a 32 x 32 display.
    auto small = pageOf({test::area(2, 3, 8, 4), imageOf(8, 4, ramp(8, 4))}, 10, 10);
    auto display = displayOf(device, *small);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->extent(), Rect::make(0, 32, 0, 32));
    EXPECT_EQ(display->imageArea(), Rect::make(2, 8, 3, 4));

    // A zero target resolution takes the device's on that axis; the display's
    // resolution is the page's times the scale.
    RampPage ramp;
    DspParams params = oneToOne();
    // Only x is zeroed. The y axis keeps 1440, so its scale must still be exactly 1 while x takes
    // the device's.
    params.targetX = Resolution(0.0, kUnitInch);
    auto mixed = displayOf(device, *ramp.page, params);
    ASSERT_TRUE(mixed);
    DevInfo info(device.resource);
    const double devicePerInch = info.xResolution().convert(kUnitInch).value();
    // The scale is display resolution over page resolution. The small tolerance allows for
    // rounding in the unit conversions on the way.
    EXPECT_NEAR(mixed->pageMap().xScale().value(), devicePerInch / 1440.0, 1e-12);
    EXPECT_DOUBLE_EQ(mixed->pageMap().yScale().value(), 1.0);
    EXPECT_NEAR(mixed->queryXResolution()->convert(kUnitInch).value(), devicePerInch, 1e-9);

    // Tolerances of 0 % keep the map exactly as the resolutions give it.
    DspParams exact = oneToOne();
    // 1440 x 0.37 over a page at 1440 gives 0.37, which is no simple fraction; a map rounded to a
    // handier scale would fail the comparison.
    exact.targetX = Resolution(1440.0 * 0.37, kUnitInch);
    exact.targetY = Resolution(1440.0 * 0.37, kUnitInch);
    auto kept = displayOf(device, *ramp.page, exact);
    ASSERT_TRUE(kept);
    EXPECT_DOUBLE_EQ(kept->pageMap().xScale().value(), 0.37);
    EXPECT_DOUBLE_EQ(kept->pageMap().yScale().value(), 0.37);
}

// Device bitmaps made directly.

struct Bilevel {
    // 16 x 2: the first row alternates bytes 0x0F, 0xF0; the second is all 1 bits.
    Pixels lines = {0x0F, 0xF0, 0, 0, 0xFF, 0xFF, 0, 0};
    // Width, then height, in pixels. The lines above are padded to four bytes, though 16 pixels
    // need only two.
    std::int32_t size[2] = {16, 2};
};

// Bytes of a width x height image of depth bits, rows unpadded, every byte
// different along a row and down the rows, so that a row shown for another
// or a shifted dither shows.
Pixels varied(std::int32_t width, std::int32_t height, std::uint8_t depth)
{
    // Whole bytes, rounded up: 37 pixels at depth 8 take 37, and 30 pixels at depth 4 take 15.
    const std::size_t line = (std::size_t(width) * depth + 7) / 8;
    Pixels p(line * std::size_t(height));
    // The last term keeps rows 256 apart from being equal. Row 256 would give 256 x 37 = 0 modulo
    // 256, the same as row 0, but 256 / 7 adds 36.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = std::uint8_t((i / line) * 37 + (i % line) * 11 + (i / line) / 7);
    return p;
}

TEST(PageDisplay, ALargeRenderingDrawnAsItIsShownDrawsTheWholeBitmapsPixels)
{
    // A page whose display would take more than its bound for a whole
    // bitmap is rendered a strip at a time when a draw reaches it, from a
    // copy of the page: each draw, scroll, stretch, negation and turn leaves
    // the pixels a display rendered whole leaves, after the page itself is
    // gone, and a draw near the top renders a few strips, not the page.
    struct Case {
        const char* what;
        DeviceCaps caps;
        std::int32_t width, height;
        std::uint8_t depth;
        std::uint32_t colour;
        double perInch;   // 1440: one to one
    } cases[] = {
        {"256 greys one to one", DeviceCaps{}, 37, 6000, 8, kColourGrey256, 1440},
        {"256 greys enlarged by 3/2", DeviceCaps{}, 37, 6000, 8, kColourGrey256, 2160},
        {"256 greys halved", DeviceCaps{}, 37, 14000, 8, kColourGrey256, 720},
        {"bilevel doubled", DeviceCaps{}, 64, 9000, 1, kColourBilevel, 2880},
        {"16 colours into the colour cube", DeviceCaps{}, 30, 7000, 4, kColourFixed16, 1440},
        {"colour enlarged by 5/4", DeviceCaps{}, 21, 3000, 24, kColourRgb, 1800},
        {"256 greys on a palette device", paletteCaps(), 37, 6000, 8, kColourGrey256, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One device serves both displays of a case, so a difference between their pixels can come
        // only from how the page was rendered.
        Device device(c.caps);
        auto page = pageOf({test::area(0, 0, c.width, c.height),
                            imageOf(c.width, c.height, varied(c.width, c.height, c.depth), c.depth, c.colour)},
                           c.width, c.height);
        DspParams params = atResolution(c.perInch);
        auto whole = displayOf(device, *page, params);
        // A bound of zero makes even these pages too large for a whole bitmap. It is the only
        // parameter that differs between the two displays.
        params.wholeUpTo = 0;
        auto shown = displayOf(device, *page, params);
        ASSERT_TRUE(whole && shown);
        // Both casts are needed: if the two displays had the same kind of surface, the comparisons
        // would pass without testing the strips.
        ASSERT_NE(dynamic_cast<PSBmp*>(whole->surface()), nullptr);
        auto* strips = dynamic_cast<PSStrips*>(shown->surface());
        ASSERT_NE(strips, nullptr);
        ASSERT_EQ(shown->extent(), whole->extent());
        ASSERT_EQ(shown->imageArea(), whole->imageArea());
        // Destroyed before the first draw, so any strip rendered from here on has to come from
        // what the display kept for itself.
        page.reset();

        // Taken from the upright display. The rectangles below keep these values after the turns,
        // when they reach other parts of the picture or lie beyond it; both displays are still
        // given the same ones.
        const std::int32_t h = whole->extent().height, w = whole->extent().width;
        // Stretch copies (destination, source) and repaints placed at an
        // origin (an empty source): at the top, scrolled, near the end and
        // beyond it, enlarged across a strip's edge.
        const struct {
            Rect destination, source;
            Point origin;
        } draws[] = {
            {Rect::make(0, 50, 0, 60), Rect::make(0, 50, 0, 60), {}},
            {Rect::make(0, 50, 0, 60), Rect::make(3, 50, h / 2, 60), {}},
            {Rect::make(0, 50, 0, 60), Rect::make(0, 50, h - 40, 60), {}},
            {Rect::make(0, 50, 0, 60), Rect::make(0, 50, h + 5, 60), {}},
            {Rect::make(5, 45, 0, 60), Rect::make(0, w / 2 + 1, h / 3, 23), {}},
            {Rect{}, Rect{}, {-2, -(h / 4)}},
            {Rect{}, Rect{}, {4, 7}},
        };
        // Runs every draw on both displays in their present state, each pair in fresh marked
        // windows, so nothing from an earlier draw can hide a pixel that was left out.
        const auto compare = [&](const char* when) {
            int n = 0;
            for (const auto& d : draws) {
                SCOPED_TRACE(std::string(when) + ", draw " + std::to_string(n++));
                gdi::Window a(50, 60, gdi::DeviceKind::trueColour), b(50, 60, gdi::DeviceKind::trueColour);
                a.dc().fillRect(gdi::RECT{0, 0, 50, 60}, gdi::GRAY_BRUSH);
                b.dc().fillRect(gdi::RECT{0, 0, 50, 60}, gdi::GRAY_BRUSH);
                // An empty source selects display() with its origin; otherwise the pair of
                // rectangles goes to display2().
                const auto draw = [&](Dsp& display, gdi::Window& window) {
                    return d.source.isEmpty() ? display.display(&window.dc(), &window, d.destination, d.origin)
                                              : display.display2(&window.dc(), &window, d.destination, d.source);
                };
                // The two results are compared with each other rather than with 0, so a draw
                // beyond the end has to be answered in the same way by both surfaces.
                ASSERT_EQ(draw(*whole, a), draw(*shown, b));
                ASSERT_EQ(picture(a.dc()), picture(b.dc()));
            }
        };
        {
            gdi::Window top(50, 60, gdi::DeviceKind::trueColour);
            ASSERT_EQ(shown->display2(&top.dc(), &top, Rect::make(0, 50, 0, 60), Rect::make(0, 50, 0, 60)), 0u);
            // Has to be checked before compare(), whose draws in the middle and at the end of the
            // page make the surface render more rows.
            EXPECT_LT(strips->rowsRendered(), std::uint32_t(h));
        }
        compare("upright");
        ASSERT_EQ(whole->negate(), 0u);
        ASSERT_EQ(shown->negate(), 0u);
        compare("negated");
        // Turned while negated, so that rows rendered after this point have to get both changes,
        // in whatever order they are applied.
        ASSERT_EQ(whole->rotate(90), 0u);
        ASSERT_EQ(shown->rotate(90), 0u);
        ASSERT_EQ(shown->extent(), whole->extent());
        compare("turned a quarter, negated");
        ASSERT_EQ(whole->negate(), 0u);
        ASSERT_EQ(shown->negate(), 0u);
        // On top of the quarter turn this makes 270 degrees, now with the negation undone.
        ASSERT_EQ(whole->rotate(180), 0u);
        ASSERT_EQ(shown->rotate(180), 0u);
        compare("turned three quarters");
    }
}

// A damaged 8-bit image: it delivers the left half of each line asked for,
// at most three lines a read, each pixel its row number.
class HalfLines : public ImgSrc {
public:
    Error getBitsPerPixel(std::uint16_t& depth) override
    {
        depth = 8;
        return 0;
    }
    Error getExtent(Rect& extent) override
    {
        extent = Rect::make(0, 16, 0, 10);
        return 0;
    }
    // Plays the part of a decoder that succeeds but comes short both ways. A request for 16 x 4 at
    // row 3 returns 0 and delivers make(0, 8, 3, 3), so the caller has to go by delivered and not
    // by the result.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t,
                   Rect& delivered) override
    {
        delivered = Rect::make(requested.x, requested.width / 2, requested.y, std::min(requested.height, 3));
        // Writes to a buffer with 16-byte lines, the width of the extent, and touches just the
        // first 8 bytes of each. Everything else in the buffer is left as the caller had it.
        for (std::int32_t y = 0; y < delivered.height; ++y)
            std::memset(static_cast<std::uint8_t*>(buffer) + std::size_t(y) * 16, delivered.y + y, 8);
        (void)bufferRect;
        return 0;
    }
    const ColInfo* getColInfo() override { return nullptr; }
};

TEST(PageDisplay, WhatADamagedImageLeavesOutOfItsLinesIsZero)
{
    // The display's reading of a rendering: the strip buffer held the
    // bytes of the strip before (or whatever its memory held), which were
    // shown where a damaged image's lines came short.
    HalfLines source;
    const Rect area = Rect::make(0, 16, 0, 10);
    // Filled with a byte that is neither a row number nor zero, so anything left unwritten stands
    // out.
    Pixels strip(16 * 4, 0xEE);
    std::uint32_t rows = 0;
    // Row 0 and a row in the middle get the three lines a read can deliver. From row 9 only one is
    // left of the ten, so rows must be min(3, 10 - 9) = 1.
    for (const std::uint32_t from : {0u, 3u, 9u}) {
        SCOPED_TRACE(from);
        ASSERT_EQ(readRenderedStrip(source, area, 4, strip.data(), std::uint32_t(strip.size()), from, rows), 0u);
        EXPECT_EQ(rows, std::min(3u, 10 - from));
        // Goes over all four lines of the buffer although at most three are delivered: the rest of
        // the strip must be zeroed too, as must the right half of the delivered lines.
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::size_t x = 0; x < 16; ++x)
                ASSERT_EQ(strip[y * 16 + x], y < rows && x < 8 ? std::uint8_t(from + y) : 0) << x << "," << y;
        // Undoes the zeroing of this round; without it the next round would find zeros that it had
        // not written itself.
        std::fill(strip.begin(), strip.end(), std::uint8_t(0xEE));
    }
}

TEST(DeviceBitmap, BilevelInkOnPaperNegatedAndInTheChosenColours)
{
    Device device;
    Bilevel b;
    PSBmp surface(&device.resource, 1, 1, new ColInfo(kColourBilevel), b.lines.data(), b.size,
                  Rect::make(0, 16, 0, 2), 4);
    ASSERT_EQ(surface.pendingError(), 0u);
    rcStruct rc{sizeof(rcStruct), 0};
    auto drawn = [&](gdi::COLORREF ink, gdi::COLORREF paper) {
        gdi::Window window(16, 2, gdi::DeviceKind::trueColour);
        EXPECT_EQ(surface.draw(&window.dc(), &window, Rect::make(0, 16, 0, 2), Rect::make(0, 16, 0, 2)), 0u);
        for (int x = 0; x < 16; ++x) {
            // Bits run from the highest down: 0x0F has zeros at x 0 to 3 and 0xF0 at x 12 to 15.
            // Zero bits are ink.
            const bool zeroBit = x < 4 || x >= 12;
            EXPECT_EQ(window.dc().pixel(x, 0), zeroBit ? ink : paper) << x;
            EXPECT_EQ(window.dc().pixel(x, 1), paper) << x;
        }
    };
    drawn(kBlack, kWhite);
    ASSERT_EQ(surface.negate(), 0u);
    drawn(kWhite, kBlack);
    ASSERT_EQ(surface.negate(), 0u);
    // The surface made above is not rebuilt after these settings and still draws in the new
    // colours, so the colours are looked up when it draws. A COLORREF has red in its low byte,
    // hence 0xFF0000 is blue.
    ASSERT_EQ(SimTbsSetEnvVar(1, 2, &rc), 0);
    ASSERT_EQ(SimTbsSetEnvVar(2, 7, &rc), 0);
    drawn(0xFF0000, 0x00FFFF);   // blue ink on yellow
    // The calls name no surface, so the chosen colours are not bound to the one tested here; they
    // are set again before the test ends.
    SimTbsSetEnvVar(1, 1, &rc);
    SimTbsSetEnvVar(2, 0, &rc);
}

// The same four greys are negated on two devices. With true colour the result is the exact
// complement, 0x30 giving 0xCF. With a palette it can only be the nearest colour the device has.
TEST(DeviceBitmap, NegatedGreyIsCopiedInvertedOrRewrittenThroughThePalette)
{
    const Pixels lines = {0x30, 0x90, 0xE0, 0x10};
    const std::int32_t size[2] = {4, 1};
    {
        Device device;
        PSBmp surface(&device.resource, 1, 8, new ColInfo(kColourGrey256), lines.data(), size,
                      Rect::make(0, 4, 0, 1), 4);
        ASSERT_EQ(surface.negate(), 0u);
        gdi::Window window(4, 1, gdi::DeviceKind::trueColour);
        ASSERT_EQ(surface.draw(&window.dc(), &window, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1)), 0u);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(window.dc().pixel(x, 0), grey(std::uint8_t(~lines[std::size_t(x)]))) << x;
    }
    {
        Device device(paletteCaps());
        PSBmp surface(&device.resource, 1, 8, new ColInfo(kColourGrey256), lines.data(), size,
                      Rect::make(0, 4, 0, 1), 4);
        std::vector<std::uint8_t> before, after;
        std::uint32_t lineBytes = 0, bytes = 0;
        // Read before and after negate(), because on this device the negation has to be visible in
        // the stored bytes and not just in the drawing.
        ASSERT_EQ(surface.getBits(before, lineBytes, bytes), 0u);
        ASSERT_EQ(surface.negate(), 0u);
        ASSERT_EQ(surface.getBits(after, lineBytes, bytes), 0u);
        EXPECT_NE(before, after);   // the pixels themselves changed
        gdi::Window window(4, 1, gdi::DeviceKind::palette8);
        ASSERT_EQ(surface.draw(&window.dc(), &window, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1)), 0u);
        // Each pixel is the device colour nearest to its complement: on the
        // 6 x 6 x 6 cube a grey g is one of its six levels.
        for (int x = 0; x < 4; ++x) {
            const int want = 255 - lines[std::size_t(x)];
            const gdi::COLORREF got = window.dc().pixel(x, 0);
            // The cube's levels are 51 apart, so the nearest is at most 25.5 away. For 0x30 the
            // complement is 207 and the nearest level 204; for 0xE0 it is 31 and the nearest level
            // 51.
            EXPECT_NEAR(int(got & 0xFF), want, 26) << x;
            // Near in each channel is not enough: a grey has to stay a grey and not pick up a tint
            // from the palette.
            EXPECT_EQ(got, (got & 0xFF) * 0x010101) << x;
        }
    }
}

TEST(DeviceBitmap, QuarterTurnsExchangeTheSizeAndOtherAnglesAreRefused)
{
    Device device;
    // A line of 100 one-bit pixels needs 13 bytes and is padded to 16. All bits set means all
    // paper.
    Pixels lines(16 * 40, 0xFF);
    lines[0] = 0x7F;   // one ink pixel at the top left
    const std::int32_t size[2] = {100, 40};
    PSBmp surface(&device.resource, 1, 1, new ColInfo(kColourBilevel), lines.data(), size,
                  Rect::make(0, 100, 0, 40), 4);
    ASSERT_EQ(surface.pendingError(), 0u);
    // The refusal must leave the surface as it was, so the area is checked again after it.
    EXPECT_EQ(codeOf(surface.rotate(45)), kErrBadArgument);
    EXPECT_EQ(surface.area(), Rect::make(0, 100, 0, 40));
    // A half turn keeps the size, and the same bitmap object must go on being used; comparing the
    // pointers shows that.
    gdi::Bitmap* first = surface.bitmap();
    ASSERT_EQ(surface.rotate(180), 0u);
    EXPECT_EQ(surface.bitmap(), first);
    ASSERT_EQ(surface.rotate(180), 0u);
    // The two half turns above cancel out, so this quarter turn starts from the upright picture.
    ASSERT_EQ(surface.rotate(90), 0u);
    EXPECT_EQ(surface.info()->bmiHeader.biWidth, 40);
    EXPECT_EQ(surface.info()->bmiHeader.biHeight, 100);
    EXPECT_EQ(surface.area(), Rect::make(0, 40, 0, 100));
    gdi::Window window(40, 100, gdi::DeviceKind::trueColour);
    ASSERT_EQ(surface.draw(&window.dc(), &window, Rect::make(0, 40, 0, 100), Rect::make(0, 40, 0, 100)), 0u);
    // Counter-clockwise: the top left goes to the bottom left.
    EXPECT_EQ(window.dc().pixel(0, 99), kBlack);
    EXPECT_EQ(window.dc().pixel(0, 0), kWhite);
}

TEST(DeviceBitmap, AFailedCopyIsReturnedAndBadRectanglesRefused)
{
    Device device;
    Bilevel b;
    PSBmp surface(&device.resource, 1, 1, new ColInfo(kColourBilevel), b.lines.data(), b.size,
                  Rect::make(0, 16, 0, 2), 4);
    gdi::Window window(16, 2, gdi::DeviceKind::trueColour);
    // An empty source makes the copy itself fail, which is reported with a code other than the one
    // for a missing device context below.
    EXPECT_EQ(codeOf(surface.draw(&window.dc(), &window, Rect::make(0, 16, 0, 2), Rect{})), kErrNoMemory);
    EXPECT_EQ(codeOf(surface.draw(nullptr, &window, Rect::make(0, 16, 0, 2), Rect::make(0, 16, 0, 2))),
              kErrBadArgument);
    // The area starts at column 17 of a bitmap 16 wide. A constructor has no result to return, so
    // the refusal is kept and read through pendingError().
    PSBmp outside(&device.resource, 1, 1, new ColInfo(kColourBilevel), b.lines.data(), b.size,
                  Rect::make(17, 4, 0, 2), 4);
    EXPECT_EQ(codeOf(outside.pendingError()), kErrBadArgument);
}

// Displays of a device that scales bilevel pages to grey.

TEST(ImageAreaDisplay, SendsBilevelScansToTheRendererAndEverythingElseToADeviceBitmap)
{
    // Set before any device is made and kept for the whole test, so all four cases run with grey
    // scaling asked for.
    ScaleToGrayEnvironment env("true");
    // One bilevel image gets a surface tree. A second one sends the page to a bitmap, unless the
    // target option asks for grey; then the composed page goes to a scaling buffer. An 8-bit image
    // takes the bitmap even with the renderer there.
    struct Case {
        const char* what;
        std::uint8_t depth;
        int images;
        std::uint32_t targetOption;
        const char* surface;
    } cases[] = {
        {"a grey image", 8, 1, 0, "bitmap"},
        {"one bilevel image", 1, 1, 0, "tree"},
        {"two bilevel images", 1, 2, 0, "bitmap"},
        {"two bilevel images asked for grey", 1, 2, 1, "scaled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        // Bytes of one 8 x 4 image: one byte a row at depth 1, eight at depth 8.
        const std::size_t bytes = c.depth == 1 ? 4 : 32;
        Script script = {test::area(0, 0, 8, 4), imageOf(8, 4, Pixels(bytes, 0x5A), c.depth)};
        if (c.images == 2) {
            script.push_back(test::area(16, 16, 8, 4));
            script.push_back(imageOf(8, 4, Pixels(bytes, 0xA5), c.depth));
        }
        auto page = pageOf(script, 40, 36);
        DspParams params = oneToOne();
        params.targetOption = c.targetOption;
        auto display = displayOf(device, *page, params);
        ASSERT_TRUE(display);
        ImgAcl* surface = display->surface();
        const char* kind = dynamic_cast<PSBmp*>(surface)       ? "bitmap"
                           : dynamic_cast<DspLPage*>(surface)  ? "tree"
                           : dynamic_cast<S2GBuffer*>(surface) ? "scaled"
                                                               : "none";
        EXPECT_STREQ(kind, c.surface);
    }
}

TEST(ImageAreaDisplay, ShowsEachScaleCellAsTheMeanOfItsPixels)
{
    // 16 x 8 bilevel with a pattern that gives every cell its own count.
    Pixels bits(2 * 8);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = std::uint8_t(i * 37 + 11);
    auto page = pageOf({test::area(0, 0, 16, 8), imageOf(16, 8, bits, 1, kColourBilevel)}, 40, 36);
    gdi::Window full(40, 36, gdi::DeviceKind::trueColour);
    // Shows the page one to one with scaling off. These pixels are what the expected means are
    // worked out from, so this has to come before scaling is switched on below.
    showPlain(*page, full);
    ScaleToGrayEnvironment env("true");
    Device device;
    // 720 is half the page's resolution, so each shown pixel covers a cell of 2 x 2 page pixels.
    auto scaled = displayOf(device, *page, atResolution(720.0));
    ASSERT_TRUE(scaled);
    // One image: the page's surface tree over the whole page.
    auto* tree = dynamic_cast<DspLPage*>(scaled->surface());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->childCount(), 1u);
    // The area is that of the whole page, 40 x 36 halved, and not of the 16 x 8 image: the surface
    // here is the page's tree.
    EXPECT_EQ(scaled->imageArea(), Rect::make(0, 20, 0, 18));
    gdi::Window window(32, 32, gdi::DeviceKind::trueColour);
    ASSERT_EQ(scaled->display(&window.dc(), &window, Rect{}, Point{}), 0u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint32_t sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += full.dc().pixel(2 * x + dx, 2 * y + dy) & 0xFF;
            // The mean of four pixels rounded to nearest, the same as (sum + 2) / 4. Cells with
            // one, two, three and four white pixels give 64, 128, 191 and 255.
            ASSERT_EQ(window.dc().pixel(x, y), grey((sum * 2 + 4) / 8)) << x << "," << y;
        }
    EXPECT_EQ(window.dc().pixel(20, 20), kWhite);   // background beyond the image
}

// At one to one the renderer's grey is the bitmap's black and white, so the
// surface tree must show what the page composition shows: turned areas,
// filtered objects.
TEST(ImageAreaDisplay, TheSurfaceTreeShowsWhatThePageComposes)
{
    Pixels bits(4 * 6);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = std::uint8_t(i * 53 + 7);
    struct Case {
        const char* what;
        std::int16_t orientation;
        bool filterSecond;
    } cases[] = {
        {"upright", 0, false}, {"a quarter turn", 90, false}, {"minus a quarter turn", -90, false},
        {"half a turn", 180, false}, {"only the filtered object", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script = {test::area(3, 5, 32, 6, c.orientation), imageOf(32, 6, bits, 1, kColourBilevel)};
        // Two bilevel images would send the page to a bitmap. Here the filter leaves only the
        // second, and the cast below requires that the tree is used all the same.
        if (c.filterSecond) {
            script.push_back(test::area(20, 20, 32, 6));
            script.push_back(imageOf(32, 6, Pixels(bits.size(), 0x0F), 1, kColourBilevel));
        }
        auto page = pageOf(script, 60, 50);
        // Called once for each display, so each gets a filter array of its own. The entry is a
        // pointer to the page's own object, so the page has to outlive both displays.
        auto paramsFor = [&]() {
            DspParams p = oneToOne();
            if (c.filterSecond) {
                PData* second = nullptr;
                // Objects are counted from 0, so 1 is the second image.
                EXPECT_EQ(page->queryPresObj(1, second), 0u);
                p.filter = new OwnArray(1, 4, false, nullptr);
                p.filter->insert(0, reinterpret_cast<ArraySlot>(second));
            }
            return p;
        };
        gdi::Window plainWindow(60, 50, gdi::DeviceKind::trueColour), treeWindow(60, 50, gdi::DeviceKind::trueColour);
        showPlain(*page, plainWindow, paramsFor());
        ScaleToGrayEnvironment env("true");
        Device device;
        auto tree = displayOf(device, *page, paramsFor());
        ASSERT_TRUE(tree);
        ASSERT_NE(dynamic_cast<DspLPage*>(tree->surface()), nullptr);
        ASSERT_EQ(tree->display(&treeWindow.dc(), &treeWindow, Rect{}, Point{}), 0u);
        const auto shown = picture(plainWindow.dc());
        // Without this two blank pictures would pass as equal.
        EXPECT_GT(std::count(shown.begin(), shown.end(), kBlack), 20);
        EXPECT_EQ(picture(treeWindow.dc()), shown);
    }
}

// A text area beside a scan: the tree draws the text through the text's own
// rendering, where the page composition draws it into the page; one to one
// and halved, both show the same ink.
TEST(ImageAreaDisplay, TextBesideAScanIsDrawnAsThePageComposesIt)
{
    std::shared_ptr<Metaobj> text(hiText());   // 1 by 1/3 inch, above a bilevel scan
    Pixels scan(8 * 40);
    for (std::size_t i = 0; i < scan.size(); ++i)
        scan[i] = std::uint8_t(i * 29 + 5);
    // The text takes rows 20 to 499 and the scan starts at row 560, so the two can be told apart
    // by row at either scale.
    auto page = pageOf({test::area(100, 20, 1440, 480), text, test::area(100, 560, 64, 40),
                        imageOf(64, 40, scan, 1, kColourBilevel)},
                       1700, 640);
    for (const double perInch : {1440.0, 720.0}) {
        SCOPED_TRACE(perInch);
        // The window is the size of the shown page: 1700 x 640 one to one and 850 x 320 when
        // halved.
        const std::int32_t w = std::int32_t(1700 * perInch / 1440), h = std::int32_t(640 * perInch / 1440);
        gdi::Window plainWindow(w, h, gdi::DeviceKind::trueColour), treeWindow(w, h, gdi::DeviceKind::trueColour);
        showPlain(*page, plainWindow, atResolution(perInch));
        ScaleToGrayEnvironment env("true");
        Device device;
        auto tree = displayOf(device, *page, atResolution(perInch));
        ASSERT_TRUE(tree);
        auto* surface = dynamic_cast<DspLPage*>(tree->surface());
        ASSERT_NE(surface, nullptr);
        // One child for the text and one for the scan: text next to a single scan does not keep
        // the page from being shown as a tree.
        EXPECT_EQ(surface->childCount(), 2u);
        ASSERT_EQ(tree->display(&treeWindow.dc(), &treeWindow, Rect{}, Point{}), 0u);
        // The text's area: ink there, and the same ink in both.
        const std::int32_t top = std::int32_t(20 * perInch / 1440), bottom = std::int32_t(500 * perInch / 1440);
        int ink = 0, differing = 0;
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const gdi::COLORREF shown = treeWindow.dc().pixel(x, y);
                ink += shown == kBlack;
                differing += shown != plainWindow.dc().pixel(x, y);
            }
        // A minimum of ink, so that a text missing from both windows does not count as agreement.
        // Halving leaves fewer black pixels, hence the lower bound.
        EXPECT_GT(ink, perInch > 1000 ? 400 : 100);
        EXPECT_EQ(differing, 0);
        // When halved, the scan is grey in the tree but black and white in the composed page, so
        // whole pictures can be compared only at one to one.
        if (perInch > 1000) {   // one to one the scan's grey is its black and white
            EXPECT_EQ(picture(treeWindow.dc()), picture(plainWindow.dc()));
        }
    }
}

// Against Pillow, in the system's own interpreter.
constexpr const char* kPython = "/usr/bin/python3";

// The first argument picks the work. "rgb" converts pairs of input and output files, "box" reduces
// one file to a given width and height, and anything else pastes files at given places on a white
// page and exits with 0 only if that equals the shown picture.
constexpr const char* kPillowScript = R"(import sys
from PIL import Image, ImageChops
op = sys.argv[1]
if op == 'rgb':
    for i in range(2, len(sys.argv), 2):
        Image.open(sys.argv[i]).convert('RGB').save(sys.argv[i + 1])
elif op == 'box':
    im = Image.open(sys.argv[2]).convert('L')
    im.resize((int(sys.argv[4]), int(sys.argv[5])), Image.Resampling.BOX).save(sys.argv[3])
else:
    shown = Image.open(sys.argv[2]).convert('RGB')
    page = Image.new('RGB', shown.size, 'white')
    for i in range(3, len(sys.argv), 3):
        page.paste(Image.open(sys.argv[i]).convert('RGB'), (int(sys.argv[i + 1]), int(sys.argv[i + 2])))
    sys.exit(0 if ImageChops.difference(page, shown).getbbox() is None else 1)
)";

class DisplayAgainstPillow : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test's body from running, so a machine without Pillow passes over
    // these tests instead of failing them. The script is written out before each test.
    void SetUp() override
    {
        const std::string probe = std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0)
            GTEST_SKIP() << kPython << " cannot import PIL";
        script_ = test::tempPath("dsp-pillow", "run.py");
        std::ofstream(script_) << kPillowScript;
    }
    // Returns what std::system returns, 0 only when the script ended with success. Callers quote
    // their own paths within the arguments.
    int run(const std::string& arguments)
    {
        return std::system((std::string(kPython) + " '" + script_ + "' " + arguments).c_str());
    }
    std::string script_;
};

// Keeps only the low byte of each pixel, which is right as long as the window shows nothing but
// greys.
test::pnm::Picture greyPicture(gdi::Dc& dc, int width, int height)
{
    test::pnm::Picture p{"P5", std::uint32_t(width), std::uint32_t(height), 1, {}};
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < width; ++x)
            row.push_back(std::uint8_t(dc.pixel(x, y) & 0xFF));
        p.rows.push_back(row);
    }
    return p;
}

TEST_F(DisplayAgainstPillow, APageOfTwoImagesIsPillowsPasteOfThem)
{
    const test::pnm::Picture first = test::pnm::random("P5", 12, 7, 3), second = test::pnm::random("P5", 9, 11, 4);
    // Joins the rows without padding, as imageOf() expects them, taking just the first width bytes
    // of each.
    auto flat = [](const test::pnm::Picture& p) {
        Pixels out;
        for (const auto& row : p.rows)
            out.insert(out.end(), row.begin(), row.begin() + p.width);
        return out;
    };
    auto page = pageOf({test::area(3, 4, 12, 7), imageOf(12, 7, flat(first)), test::area(20, 15, 9, 11),
                        imageOf(9, 11, flat(second))},
                       40, 36);
    Device device;
    auto display = displayOf(device, *page);
    ASSERT_TRUE(display);
    gdi::Window window(40, 36, gdi::DeviceKind::trueColour);
    ASSERT_EQ(display->display(&window.dc(), &window, Rect{}, Point{}), 0u);
    const std::string shown = test::tempPath("dsp-pillow", "shown.png"), a = test::tempPath("dsp-pillow", "a.pgm"),
                      b = test::tempPath("dsp-pillow", "b.pgm");
    ASSERT_TRUE(window.dc().savePng(shown));
    test::pnm::write(first, a);
    test::pnm::write(second, b);
    // The places are those given to the areas above, (3, 4) and (20, 15). The script's white page
    // then also checks the background around both images.
    EXPECT_EQ(run("paste '" + shown + "' '" + a + "' 3 4 '" + b + "' 20 15"), 0);
}

TEST_F(DisplayAgainstPillow, TheGreyOfAScanIsPillowsBoxReductionWithinOne)
{
    const test::pnm::Picture scan = test::pnm::random("P4", 60, 24, 9);
    Pixels bits;
    // 60 pixels of one bit end inside the eighth byte, so eight bytes a row are taken.
    for (const auto& row : scan.rows)
        bits.insert(bits.end(), row.begin(), row.begin() + 8);
    auto page = pageOf({test::area(0, 0, 60, 24), imageOf(60, 24, bits, 1, kColourBilevel)}, 60, 36);
    gdi::Window full(60, 36, gdi::DeviceKind::trueColour);
    showPlain(*page, full);
    ScaleToGrayEnvironment env("true");
    Device device;
    // A third of the page's resolution: each shown pixel is the mean of 3 x 3 page pixels, and 60
    // x 24 becomes 20 x 8.
    auto scaled = displayOf(device, *page, atResolution(480.0));
    ASSERT_TRUE(scaled);
    gdi::Window window(32, 32, gdi::DeviceKind::trueColour);
    ASSERT_EQ(scaled->display(&window.dc(), &window, Rect{}, Point{}), 0u);
    const std::string in = test::tempPath("dsp-pillow", "page.pgm"), out = test::tempPath("dsp-pillow", "box.pgm");
    // Only the 24 rows of the scan are written. The white page below it must stay out, or the box
    // reduction would not fall on the same cells.
    test::pnm::write(greyPicture(full.dc(), 60, 24), in);
    ASSERT_EQ(run("box '" + in + "' '" + out + "' 20 8"), 0);
    const test::pnm::Picture box = test::pnm::read(out);
    ASSERT_EQ(box.width, 20u);
    int differing = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) {
            const int ours = int(window.dc().pixel(x, y) & 0xFF), theirs = box.rows[std::size_t(y)][std::size_t(x)];
            // The two may round the mean of nine pixels differently, so a difference of one grey
            // level is allowed.
            EXPECT_NEAR(ours, theirs, 1) << x << "," << y;
            differing += ours != 0 && ours != 255;
        }
    EXPECT_GT(differing, 20);   // real greys, not only black and white
}

// A device-independent bitmap as a .bmp file: the file header, then the
// info's header and colour table and the rows as they are.
void writeBmp(const std::string& path, const gdi::BITMAPINFO* info, const std::uint8_t* rows)
{
    const gdi::BITMAPINFOHEADER& h = info->bmiHeader;
    // Four bytes for each of the 2^depth colours: 8 at depth 1, 1024 at depth 8 and none at 24.
    const std::uint32_t table = h.biBitCount <= 8 ? 4u << h.biBitCount : 0;
    // Rows are rounded up to 32 bits. A width of 13 gives 4 bytes at depth 1, 16 at depth 8 and 40
    // at depth 24.
    const std::uint32_t stride = std::uint32_t((h.biWidth * h.biBitCount + 31) / 32 * 4);
    // A top-down bitmap has a negative height, hence the absolute value. The offset of the pixels
    // is 62 at depth 1, 1078 at depth 8 and 54 at depth 24.
    const std::uint32_t bytes = stride * std::uint32_t(std::abs(h.biHeight)), offset = 14 + 40 + table;
    std::string file = "BM";
    // The whole file's size, a reserved zero and the offset of the pixels, written low byte first
    // whatever the machine's own byte order.
    for (std::uint32_t v : {offset + bytes, 0u, offset})
        for (int k = 0; k < 4; ++k)
            file.push_back(char((v >> (8 * k)) & 0xFF));
    // Reads the table straight on from the 40-byte header, so the caller's info must be one block
    // of memory holding both.
    file.append(reinterpret_cast<const char*>(info), 40 + table);
    file.append(reinterpret_cast<const char*>(rows), bytes);
    std::ofstream(path, std::ios::binary) << file;
}

std::vector<gdi::COLORREF> colours(const test::pnm::Picture& p)
{
    std::vector<gdi::COLORREF> out;
    for (const auto& row : p.rows)
        for (std::uint32_t x = 0; x < p.width; ++x)
            out.push_back(gdi::COLORREF(row[3 * x]) | gdi::COLORREF(row[3 * x + 1]) << 8 |
                          gdi::COLORREF(row[3 * x + 2]) << 16);
    return out;
}

TEST_F(DisplayAgainstPillow, DeviceIndependentBitmapsAreReadAsPillowAndNetpbmReadThem)
{
    // Each .bmp written and the picture it should be, read by both tools at the end.
    std::vector<std::pair<std::string, std::vector<gdi::COLORREF>>> files;
    // A fixed seed, so each run writes the same bytes and a failure can be repeated.
    std::mt19937 random(134);
    const std::int32_t width = 13, height = 5;   // rows that end inside a byte and need padding
    for (const std::uint16_t depth : {1, 8, 24})
        for (const bool bottomUp : {true, false}) {
            SCOPED_TRACE(testing::Message() << depth << " bits, " << (bottomUp ? "bottom-up" : "top-down"));
            // One zeroed block with room for the header and the largest table, 256 entries of four
            // bytes; the two casts below are views into it.
            std::vector<std::uint8_t> info(40 + 256 * 4, 0);
            auto* h = reinterpret_cast<gdi::BITMAPINFOHEADER*>(info.data());
            *h = gdi::BITMAPINFOHEADER{40, width, bottomUp ? height : -height, 1, depth, gdi::BI_RGB, 0, 0, 0, 0, 0};
            auto* table = reinterpret_cast<gdi::RGBQUAD*>(info.data() + 40);
            // At 24 bits the loop does not run, as such a bitmap has no table. Blue is i and green
            // 255 - i, which add up to an odd number and so are never equal; that is why no entry
            // is a grey.
            for (int i = 0; depth <= 8 && i < (1 << depth); ++i)   // distinct colours, none a grey
                table[i] = gdi::RGBQUAD{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(random() | 1), 0};
            const std::uint32_t stride = std::uint32_t((width * depth + 31) / 32 * 4);
            std::vector<std::uint8_t> rows(stride * height);
            // The padding at the end of the rows is random too, so a reader that took it for
            // pixels would show it.
            for (std::uint8_t& b : rows)
                b = std::uint8_t(random());
            const auto* dib = reinterpret_cast<const gdi::BITMAPINFO*>(info.data());
            // Into the device: the bitmap shows what the tools read from the same rows.
            std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
            gdi::Bitmap* bitmap = gdi::createDIBitmap(*memory, *h);
            ASSERT_EQ(gdi::setDIBits(*memory, bitmap, 0, height, rows.data(), dib, gdi::DIB_RGB_COLORS), height);
            // Selecting the bitmap makes it the surface of the memory context, so that picture()
            // reads its pixels.
            memory->select(bitmap);
            const std::vector<gdi::COLORREF> shown = picture(*memory);
            const std::string name = std::to_string(depth) + (bottomUp ? "-up" : "-down");
            const std::string in = test::tempPath("dsp-bmp", name + "-in.bmp");
            const std::string out = test::tempPath("dsp-bmp", name + "-out.bmp");
            writeBmp(in, dib, rows.data());
            // Paired with the picture the device shows. The tools' reading of the file is compared
            // with it at the end, so neither side is taken as right beforehand.
            files.emplace_back(in, shown);
            // Out of the device: the rows read back, in the same form, are the same picture to the tools.
            std::vector<std::uint8_t> back(rows.size(), 0xAA);
            ASSERT_EQ(gdi::getDIBits(*memory, bitmap, 0, height, back.data(), dib, gdi::DIB_RGB_COLORS), height);
            writeBmp(out, dib, back.data());
            files.emplace_back(out, shown);
            // Taken out of the context before it is deleted, so the context does not keep a bitmap
            // that no longer exists.
            memory->select(nullptr);
            gdi::deleteObject(bitmap);
        }
    // A device bitmap's own header, table and rows read back (bottom-up).
    Device device;
    const Pixels grey = ramp(13, 5);
    // The 13-byte rows of the ramp are copied into 16-byte lines, the four-byte alignment given to
    // the surface below.
    Pixels lines(16 * 5);
    for (int y = 0; y < 5; ++y)
        std::copy_n(grey.begin() + 13 * y, 13, lines.begin() + 16 * y);
    const std::int32_t size[2] = {13, 5};
    PSBmp surface(&device.resource, 1, 8, new ColInfo(kColourGrey256), lines.data(), size, Rect::make(0, 13, 0, 5), 4);
    ASSERT_EQ(surface.pendingError(), 0u);
    std::vector<std::uint8_t> bits;
    std::uint32_t lineBytes = 0, bytes = 0;
    ASSERT_EQ(surface.getBits(bits, lineBytes, bytes), 0u);
    const std::string file = test::tempPath("dsp-bmp", "surface.bmp");
    writeBmp(file, surface.info(), bits.data());
    std::vector<gdi::COLORREF> want;
    // The qualified name is needed because the local vector grey hides the function.
    for (std::uint8_t v : grey)
        want.push_back(vexa::dsptest::grey(v));
    files.emplace_back(file, want);
    // All files go to Pillow in a single run, as pairs of input and output, since starting the
    // interpreter for each would be slow.
    std::string pillowArguments;
    for (const auto& [bmp, picture] : files)
        pillowArguments += " '" + bmp + "' '" + bmp + ".pillow.ppm'";
    ASSERT_EQ(run("rgb" + pillowArguments), 0);
    for (const auto& [bmp, picture] : files) {
        SCOPED_TRACE(bmp);
        EXPECT_EQ(colours(test::pnm::read(bmp + ".pillow.ppm")), picture);
        // bmptopnm may write a bilevel or grey format, so ppmtoppm turns its output into three
        // bytes a pixel, as colours() reads them. The shell reports the status of the last
        // command, so a failure of the first shows up in the picture read back.
        const std::string line = "bmptopnm '" + bmp + "' 2>/dev/null | ppmtoppm > '" + bmp + ".netpbm.ppm'";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
        EXPECT_EQ(colours(test::pnm::read(bmp + ".netpbm.ppm")), picture);
    }
}

} // namespace
} // namespace vexa::dsptest
