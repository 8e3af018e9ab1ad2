// viewer/view/tests/viewreduce_test.cpp — bilevel pages shown reduced, as
// the page view draws them: a fine random dither, an ordered dither, a text
// page and a line drawing, each a 200-dpi letter page in a G4 TIFF, fitted
// into a window and at 25 to 50 %, enhanced and scaled to grey; scaled to
// grey, a scanner's light grey in an 8 × 8 ordered dither too.
#include "viewer/view/viewview.h"
#include "viewer/view/tests/viewtest.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"

#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace viewer;
namespace fs = std::filesystem;

constexpr int kPageWidth = 1700, kPageHeight = 2200;   // letter at 200 dpi

// A bilevel picture, true for ink.
struct Bits {
    int width = kPageWidth, height = kPageHeight;
    std::vector<bool> ink = std::vector<bool>(std::size_t(kPageWidth) * kPageHeight, false);
    void set(int x, int y) { ink[std::size_t(y) * width + x] = true; }
    double paperShare() const
    {
        std::size_t n = 0;
        for (bool b : ink)
            n += !b;
        return double(n) / double(ink.size());
    }
};

Bits dither(double inkShare)
{
    Bits b;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (u(random) < inkShare)
                b.set(x, y);
    return b;
}

// One-pixel lines across the page, every 23 pixels, both ways.
constexpr int kLineStep = 23, kLineMargin = 100;
Bits lines()
{
    Bits b;
    for (int y = kLineMargin; y < b.height - kLineMargin; y += kLineStep)
        for (int x = kLineMargin; x < b.width - kLineMargin; ++x)
            b.set(x, y);
    for (int x = kLineMargin; x < b.width - kLineMargin; x += kLineStep)
        for (int y = kLineMargin; y < b.height - kLineMargin; ++y)
            b.set(x, y);
    return b;
}

// A scanner's light grey: one pixel in nine black, in an 8 × 8 ordered
// dither.
Bits bayerDither()
{
    static constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                         {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                         {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                         {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    Bits b;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (kBayer[y % 8][x % 8] < 7)
                b.set(x, y);
    return b;
}

void writeTiff(const Bits& b, const fs::path& tiff, const char* compression)
{
    const fs::path pbm = fs::path(tiff).replace_extension(".pbm");
    {
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << b.width << " " << b.height << "\n";
        const int line = (b.width + 7) / 8;
        std::vector<unsigned char> row(static_cast<std::size_t>(line));
        for (int y = 0; y < b.height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < b.width; ++x)
                if (b.ink[std::size_t(y) * b.width + x])
                    row[std::size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
            out.write(reinterpret_cast<const char*>(row.data()), line);
        }
    }
    ASSERT_EQ(qantest::commandOutput("convert '" + pbm.string() + "' -units PixelsPerInch -density 200 -compress " +
                                     compression + " '" + tiff.string() + "' 2>&1"),
              "");
}

// The pixels of a bilevel TIFF as another program reads them.
Bits readBack(const fs::path& tiff)
{
    Bits b;
    const std::string pbm = qantest::commandOutput("convert '" + tiff.string() + "' pbm:-");
    const std::size_t header = pbm.find('\n', pbm.find('\n') + 1) + 1;
    const int line = (b.width + 7) / 8;
    EXPECT_EQ(pbm.size() - header, std::size_t(line) * b.height) << tiff;
    if (pbm.size() - header != std::size_t(line) * b.height)
        return b;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (std::uint8_t(pbm[header + std::size_t(y) * line + x / 8]) & (0x80 >> (x % 8)))
                b.set(x, y);
    return b;
}

// A page of running text in a 10-point face, as a letter's body is.
Bits textPage(const fs::path& tiff)
{
    std::string draw;
    const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789; a letter of some length.";
    for (int row = 0; row < 60; ++row)
        draw += "text 120," + std::to_string(160 + row * 31) + " '" + words + "' ";
    EXPECT_EQ(qantest::commandOutput("convert -size 1700x2200 -units PixelsPerInch -density 200 xc:white -font "
                                     "DejaVu-Sans -pointsize 10 -fill black -draw \"" +
                                     draw + "\" -threshold 60% -monochrome -compress Group4 '" + tiff.string() +
                                     "' 2>&1"),
              "");
    return readBack(tiff);
}

using viewtest::Pane;

double greyOf(std::uint32_t argb)
{
    return (((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3.0;
}

// The page's drawn part as greys, row by row.
struct Drawn {
    int width = 0, height = 0;
    std::vector<double> grey;
    double at(int x, int y) const { return grey[std::size_t(y) * width + x]; }
    double mean() const
    {
        double sum = 0;
        for (double g : grey)
            sum += g;
        return grey.empty() ? -1 : sum / double(grey.size());
    }
};

class ReducedPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewtest::startEngines(); }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }
    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        documentHost().profile = (folder_ / "lumoview.ini").string();
        documentHost().message = [](const std::string&, plat::UINT) {};
        viewHost().messageBox = [](const std::string&, plat::UINT) { return 1; };
    }
    void TearDown() override
    {
        viewHost() = {};
        documentHost().message = nullptr;
        documentHost().profile = "lumoview.ini";
    }

    // The page fitted into a 900 x 1200 window (scale 0), or at a scale in
    // thousandths, as the view draws it; the scale it was drawn at.
    Drawn show(const fs::path& file, std::uint32_t scale, std::uint32_t& shownAt, bool enhanced = false)
    {
        plat::profileWriteString("View Options", "Initial Fit", scale ? "NONE" : "PAGE_WITHIN",
                                 documentHost().profile.c_str());
        plat::profileWriteString("View Options", "Enhanced", enhanced ? "1" : "0", documentHost().profile.c_str());
        Pane pane(file.string(), 900, 1200);
        CViewView& v = *pane.view;
        Drawn d;
        EXPECT_NE(v.pageHandle, 0u) << file;
        if (!v.pageHandle)
            return d;
        v.ActivateView(false);
        if (scale) {
            v.scale = scale;
            EXPECT_TRUE(v.Relayout(nullptr, false));
        }
        v.Invalidate(true);
        const plat::Image shown = v.Picture();
        const auto& r = v.lastPaintedDest;
        d.width = r.right - r.left;
        d.height = r.bottom - r.top;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                d.grey.push_back(greyOf(shown.pixel(x, y)));
        shownAt = v.scale;
        return d;
    }
    struct Fixture {
        const char* name;
        Bits bits;
        fs::path file;
    };
    // A fine random dither, a line drawing, a text page, a regular dither
    // (where sampling every n-th pixel finds only paper, or only ink) and
    // a scanner's light grey, one pixel in nine black in an 8 × 8 ordered
    // dither.
    std::vector<Fixture> fixtures()
    {
        std::vector<Fixture> all;
        all.push_back({"random dither of 10 %", dither(0.10), folder_ / "dither.tif"});
        writeTiff(all.back().bits, all.back().file, "Group4");
        all.push_back({"line drawing", lines(), folder_ / "lines.tif"});
        writeTiff(all.back().bits, all.back().file, "Group4");
        all.push_back({"text", Bits{}, folder_ / "text.tif"});
        all.back().bits = textPage(all.back().file);
        const fs::path ordered = folder_ / "ordered.tif";
        EXPECT_EQ(qantest::commandOutput("convert -size 1700x2200 -units PixelsPerInch -density 200 xc:gray90 "
                                         "-ordered-dither o4x4 -monochrome -compress Group4 '" +
                                         ordered.string() + "' 2>&1"),
                  "");
        all.push_back({"ordered dither", readBack(ordered), ordered});
        all.push_back({"light grey of a scanner", bayerDither(), folder_ / "bayer.tif"});
        writeTiff(all.back().bits, all.back().file, "Group4");
        return all;
    }
    fs::path folder_;
};

// Enhanced, the bilevel page is drawn in greys where it is reduced;
// without, in black and white as it is.
TEST_F(ReducedPage, EnhancementShowsAReducedBilevelPageInGreys)
{
    const fs::path file = folder_ / "dither.tif";
    writeTiff(dither(0.25), file, "Group4");
    for (bool enhanced : {false, true}) {
        std::uint32_t shownAt = 0;
        const Drawn d = show(file, 500, shownAt, enhanced);
        ASSERT_GT(d.width, 100) << enhanced;
        std::size_t greys = 0;
        for (double g : d.grey)
            greys += g != 0 && g != 255;
        if (enhanced)
            EXPECT_GT(greys, d.grey.size() / 4) << "enhanced";
        else
            EXPECT_EQ(greys, 0u) << "not enhanced";
    }
}

// Scale to grey is asked for before the engines start the toolkit.
class ScaledToGrey : public ReducedPage {
protected:
    static void SetUpTestSuite()
    {
        setenv("VEXA_USEPIXEL_SCALETOGRAY", "true", 1);
        viewtest::startEngines();
    }
    static void TearDownTestSuite()
    {
        documentApp().ShutDownEngines();
        unsetenv("VEXA_USEPIXEL_SCALETOGRAY");
    }
};

// Scaled to grey, every page keeps its tone, however fine its dither and
// whatever its pattern, and every one-pixel line of a drawing stays.
TEST_F(ScaledToGrey, EveryPageKeepsItsToneAndItsLines)
{
    const std::vector<Fixture> fixtures = this->fixtures();
    for (const Fixture& f : fixtures) {
        const double page = 255 * f.bits.paperShare();
        for (std::uint32_t scale : {0u, 250u, 333u, 500u}) {
            std::uint32_t shownAt = 0;
            const Drawn d = show(f.file, scale, shownAt);
            ASSERT_GT(d.width, 100) << f.name << " at " << scale;
            // Whole rows and columns of the drawn page cover the whole page.
            const double mean = d.mean();
            EXPECT_NEAR(mean, page, 3.0) << f.name << " at " << shownAt;
            if (&f != &fixtures[1])
                continue;
            // Each horizontal line darkens the row it falls in (or the next).
            const double s = shownAt / 1000.0;
            int lost = 0, count = 0;
            for (int y = kLineMargin; y < kPageHeight - kLineMargin; y += kLineStep, ++count) {
                const int row = int(y * s);
                double darkest = 255;
                for (int r = std::max(row - 1, 0); r <= std::min(row + 1, d.height - 1); ++r) {
                    double sum = 0;
                    for (int x = d.width / 4; x < d.width * 3 / 4; ++x)
                        sum += d.at(x, r);
                    darkest = std::min(darkest, sum / (d.width / 2));
                }
                lost += darkest > 245;
            }
            EXPECT_EQ(lost, 0) << "of " << count << " lines at " << shownAt;
        }
    }
}

} // namespace
