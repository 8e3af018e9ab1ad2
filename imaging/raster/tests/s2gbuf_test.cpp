// The scale-to-gray surface and its renderer: when the renderer is loaded
// and released, what the records carry, and the grey the renderer paints.

#include "imaging/api/device.h"
#include "imaging/raster/s2gbuf.h"
#include "imaging/raster/tests/s2genv.h"
#include "platform/gdisurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace vexa::s2gtest {
namespace {

namespace gdi = plat::gdi;

using Environment = test::ScaleToGrayEnvironment;

// Builds a surface over bits packed one bit a pixel. The area it covers is the image's size times
// the scales, cut down to whole pixels: 203 columns at 7/23 give 1421 / 23, so 61. The renderer
// cuts its grey width and height the same way, so a window of that size shows the whole picture.
std::unique_ptr<S2GBuffer> surfaceOf(SysRes& res, std::vector<std::uint8_t> bits, std::int32_t width,
                                     std::int32_t height, Fraction x = {}, Fraction y = {})
{
    const Rect image = Rect::make(0, width, 0, height);
    const Rect area = Rect::make(0, std::int32_t(width * x.numerator / x.denominator), 0,
                                 std::int32_t(height * y.numerator / y.denominator));
    return std::make_unique<S2GBuffer>(&res, std::move(bits), 0, image, area, x, y, 1);
}

// The context is declared before res because res takes its address on construction; members are
// destroyed in reverse, so the context also outlives it.
struct Fixture {
    DeviceContext context{DeviceCaps{}};
    SysRes res{&context};
};

TEST(ScaleToGrayRenderer, IsLoadedOnlyWhenTheEnvironmentSaysTrue)
{
    // Upper and lower case both count as true, while "1" and "yes" leave the renderer as unloaded
    // as no value does.
    struct Case {
        const char* value;
        bool loaded;
    } cases[] = {{nullptr, false}, {"yes", false}, {"1", false}, {"TRUE", true}, {"true", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Made before the surface and so destroyed after it: the loader forgets its state before
        // each case asks for the renderer, and again once the case's surface has gone. Without
        // that, one case's load state would answer for the next.
        Environment env(c.value);
        Fixture f;
        auto surface = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
        EXPECT_EQ(ScaleToGray::loadState(), c.loaded ? ScaleToGray::kLoaded : ScaleToGray::kUnavailable);
        if (c.loaded) {
            EXPECT_EQ(surface->pendingError(), 0u);
            EXPECT_NE(surface->bufferHandle(), 0u);
        } else {
            // Asked for without a renderer: the surface cannot draw.
            EXPECT_EQ(codeOf(surface->pendingError()), kErrScaleToGray);
            EXPECT_EQ(surface->bufferHandle(), 0u);
        }
    }
}

TEST(ScaleToGrayRenderer, TheLastBufferClosedReleasesItAndTheNextSurfaceLoadsItAgain)
{
    Environment env("true");
    Fixture f;
    auto first = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
    auto second = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
    EXPECT_EQ(ScaleToGray::openBuffers(), 2u);
    // One of two buffers closes here, so the renderer has to stay for the other.
    first.reset();
    EXPECT_EQ(ScaleToGray::loadState(), ScaleToGray::kLoaded);
    second.reset();
    // The state goes back to not tried rather than to unavailable, which is what lets the third
    // surface load the renderer again.
    EXPECT_EQ(ScaleToGray::loadState(), ScaleToGray::kNotTried);
    auto third = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
    EXPECT_EQ(ScaleToGray::loadState(), ScaleToGray::kLoaded);
    EXPECT_EQ(third->pendingError(), 0u);
}

TEST(ScaleToGraySurface, RecordsCarryLineBytesTurnsAndNegation)
{
    Environment env("true");
    Fixture f;
    // A width that does not end on a byte: 1001 pixels take (1001 + 7) / 8 = 126 bytes, where
    // rounding down would give 125.
    auto wide = surfaceOf(f.res, std::vector<std::uint8_t>(126 * 2, 0xFF), 1001, 2);
    EXPECT_EQ(wide->renderRecord()[s2g::kRenderLineBytes], 126u);
    EXPECT_EQ(wide->renderRecord()[s2g::kRenderWidth], 1001u);

    gdi::Window window(8, 8, gdi::DeviceKind::trueColour);
    // The record is read after a draw because it is the draw that has to carry the current turn
    // and negation into it.
    auto drawn = [&](S2GBuffer& s) {
        EXPECT_EQ(s.draw(&window.dc(), &window, Rect::make(0, 8, 0, 8), Rect::make(0, 8, 0, 8)), 0u);
        return s.drawRecord();
    };
    auto square = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
    ASSERT_EQ(square->rotate(90), 0u);
    // The surface and the record count turns in opposite directions, so a quarter turn asked of
    // the surface reaches the renderer as 360 - 90 = 270.
    EXPECT_EQ(drawn(*square)[s2g::kDrawAngle], 270u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawOne], 1u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawBuffer], square->bufferHandle());
    // Three more quarter turns make a full circle, which the record must show as 0 and not as 360.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(square->rotate(90), 0u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawAngle], 0u);
    ASSERT_EQ(square->negate(), 0u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawNegated], 1u);
}

TEST(ScaleToGraySurface, EachGreyPixelIsTheMeanOfItsCell)
{
    Environment env("true");
    Fixture f;
    // 8 x 2, halved: cells of 2 x 2 with 0 to 4 paper pixels, then all ink.
    //   row 0: 00 10 11 11 | row 1: 00 00 10 11
    const std::vector<std::uint8_t> bits = {0b00101111, 0b00001011};
    auto surface = surfaceOf(f.res, bits, 8, 2, Fraction{1, 2}, Fraction{1, 2});
    ASSERT_EQ(surface->pendingError(), 0u);
    gdi::Window window(4, 1, gdi::DeviceKind::trueColour);
    ASSERT_EQ(surface->draw(&window.dc(), &window, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1)), 0u);
    // With four pixels a cell, one paper pixel is 63.75, rounded to 64, and three are 191.25,
    // rounded to 191.
    const std::uint32_t want[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(window.dc().pixel(x, 0), want[x] * 0x010101) << x;
    // Negated and turned half round: read backwards and inverted.
    ASSERT_EQ(surface->negate(), 0u);
    // A half turn keeps the picture 4 x 1, so the same rectangles serve for the second draw.
    ASSERT_EQ(surface->rotate(180), 0u);
    ASSERT_EQ(surface->draw(&window.dc(), &window, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1)), 0u);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(window.dc().pixel(x, 0), (255 - want[3 - x]) * 0x010101) << x;
}

// The renderer counts whole bytes of pixels: cells of every shape, lines
// not ending on a byte, more than 255 lines in a cell, enlargements, against
// the mean taken pixel by pixel by the rule the renderer states.
TEST(ScaleToGraySurface, CellsOfEveryShapeAreTheMeanOfTheirPixels)
{
    Environment env("true");
    Fixture f;
    struct Case {
        std::int32_t width, height;
        Fraction x, y;
        bool mostlyPaper;   // seven pixels in eight
    } cases[] = {
        {203, 97, {7, 23}, {3, 10}, false},   // the sizes of a letter page fitted into 1000 pixels
        {161, 600, {1, 17}, {1, 300}, true},  // cells wider than a word's bytes, over 255 paper pixels a column
        {37, 11, {3, 1}, {5, 2}, false},      // enlarged: cells of one pixel
        {64, 64, {1, 1}, {31, 31}, false},    // unscaled
    };
    // The fixed seed gives the same pictures on every run, so a failing cell can be found again.
    std::mt19937 random(134);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // 203 pixels take 26 bytes and leave five spare bits in the last. Those are filled at
        // random too, so a renderer that counted them would be caught.
        const std::int32_t line = (c.width + 7) / 8;
        std::vector<std::uint8_t> bits(std::size_t(line) * std::size_t(c.height));
        // A bit is clear after three random words are joined by OR only if it is clear in all
        // three, one time in eight. A cell of 300 lines then has about 262 paper pixels a column,
        // more than one byte can count.
        for (std::uint8_t& b : bits)
            b = std::uint8_t(c.mostlyPaper ? random() | random() | random() : random());
        auto surface = surfaceOf(f.res, bits, c.width, c.height, c.x, c.y);
        ASSERT_EQ(surface->pendingError(), 0u);
        const std::int32_t gw = std::int32_t(c.width * c.x.numerator / c.x.denominator);
        const std::int32_t gh = std::int32_t(c.height * c.y.numerator / c.y.denominator);
        gdi::Window window(gw, gh, gdi::DeviceKind::trueColour);
        ASSERT_EQ(surface->draw(&window.dc(), &window, Rect::make(0, gw, 0, gh), Rect::make(0, gw, 0, gh)), 0u);
        // The half-open range of image pixels under grey pixel i. At 7/23, pixel 1 covers 23 / 7 =
        // 3 up to 46 / 7 = 6. Enlarged by 3, pixel 1 would run from 0 to 0, so the end is moved up
        // to 1.
        auto cell = [](std::int32_t i, std::int32_t size, Fraction s) {
            const auto at = [&](std::int32_t k) {
                return std::min<std::int32_t>(size, std::int32_t(std::int64_t(k) * s.denominator / s.numerator));
            };
            return std::pair{at(i), std::max(at(i + 1), std::min(at(i) + 1, size))};
        };
        int wrong = 0;
        for (std::int32_t gy = 0; gy < gh; ++gy)
            for (std::int32_t gx = 0; gx < gw; ++gx) {
                const auto [x0, x1] = cell(gx, c.width, c.x);
                const auto [y0, y1] = cell(gy, c.height, c.y);
                std::uint64_t ones = 0;
                for (std::int32_t y = y0; y < y1; ++y)
                    for (std::int32_t x = x0; x < x1; ++x)
                        ones += (bits[std::size_t(y) * std::size_t(line) + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
                // Adding count before dividing by twice the count rounds to nearest: 4 ones in 9
                // pixels give (2040 + 9) / 18 = 113.
                const std::uint32_t grey = std::uint32_t((ones * 510 + count) / (2 * count));
                // The count goes up only on a mismatch, and the first three are printed, so one
                // broken rule does not flood the log with thousands of cells.
                if (window.dc().pixel(gx, gy) != grey * 0x010101 && ++wrong <= 3)
                    ADD_FAILURE() << "cell " << gx << ", " << gy << ": " << window.dc().pixel(gx, gy) << " for " << grey;
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace vexa::s2gtest
