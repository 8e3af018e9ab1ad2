// The scale-to-gray surface and its renderer: when the renderer is loaded
// and released, what the records carry, and the grey the renderer paints.

#include "imaging/api/device.h"
#include "imaging/raster/s2gbuf.h"
#include "imaging/raster/tests/s2genv.h"
#include "platform/gdisurface.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexa::s2gtest {
namespace {

namespace gdi = plat::gdi;

using Environment = test::ScaleToGrayEnvironment;

std::unique_ptr<S2GBuffer> surfaceOf(SysRes& res, std::vector<std::uint8_t> bits, std::int32_t width,
                                     std::int32_t height, Fraction x = {}, Fraction y = {})
{
    const Rect image = Rect::make(0, width, 0, height);
    const Rect area = Rect::make(0, std::int32_t(width * x.numerator / x.denominator), 0,
                                 std::int32_t(height * y.numerator / y.denominator));
    return std::make_unique<S2GBuffer>(&res, std::move(bits), 0, image, area, x, y, 1);
}

struct Fixture {
    DeviceContext context{DeviceCaps{}};
    SysRes res{&context};
};

TEST(ScaleToGrayRenderer, IsLoadedOnlyWhenTheEnvironmentSaysTrue)
{
    struct Case {
        const char* value;
        bool loaded;
    } cases[] = {{nullptr, false}, {"yes", false}, {"1", false}, {"TRUE", true}, {"true", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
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
    first.reset();
    EXPECT_EQ(ScaleToGray::loadState(), ScaleToGray::kLoaded);
    second.reset();
    EXPECT_EQ(ScaleToGray::loadState(), ScaleToGray::kNotTried);
    auto third = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
    EXPECT_EQ(ScaleToGray::loadState(), ScaleToGray::kLoaded);
    EXPECT_EQ(third->pendingError(), 0u);
}

TEST(ScaleToGraySurface, RecordsCarryLineBytesTurnsAndNegation)
{
    Environment env("true");
    Fixture f;
    auto wide = surfaceOf(f.res, std::vector<std::uint8_t>(126 * 2, 0xFF), 1001, 2);
    EXPECT_EQ(wide->renderRecord()[s2g::kRenderLineBytes], 126u);
    EXPECT_EQ(wide->renderRecord()[s2g::kRenderWidth], 1001u);

    gdi::Window window(8, 8, gdi::DeviceKind::trueColour);
    auto drawn = [&](S2GBuffer& s) {
        EXPECT_EQ(s.draw(&window.dc(), &window, Rect::make(0, 8, 0, 8), Rect::make(0, 8, 0, 8)), 0u);
        return s.drawRecord();
    };
    auto square = surfaceOf(f.res, std::vector<std::uint8_t>(8, 0xFF), 8, 8);
    ASSERT_EQ(square->rotate(90), 0u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawAngle], 270u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawOne], 1u);
    EXPECT_EQ(drawn(*square)[s2g::kDrawBuffer], square->bufferHandle());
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
    const std::uint32_t want[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(window.dc().pixel(x, 0), want[x] * 0x010101) << x;
    // Negated and turned half round: read backwards and inverted.
    ASSERT_EQ(surface->negate(), 0u);
    ASSERT_EQ(surface->rotate(180), 0u);
    ASSERT_EQ(surface->draw(&window.dc(), &window, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1)), 0u);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(window.dc().pixel(x, 0), (255 - want[3 - x]) * 0x010101) << x;
}

} // namespace
} // namespace vexa::s2gtest
