// Pages nobody here wrote: FOP's AFP of an FO document drawn through the
// engine at 200 dpi beside poppler's drawing of FOP's PDF of the same FO.

#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "tests/support/testing.h"
#include "viewer/engines/manager/imageeng.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Grey {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    bool ink(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 128; }
};

// pdftoppm's grey picture (binary PGM).
Grey readPgm(const fs::path& path)
{
    Grey g;
    const std::string b = qantest::fileContent(path);
    int maxval = 0, used = 0;
    if (std::sscanf(b.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &used) != 3)
        return g;
    g.pixels.assign(b.begin() + used + 1, b.end());
    return g;
}

Grey bitmapGrey(plat::gdi::Bitmap* bitmap)
{
    Grey g;
    plat::gdi::bitmapSize(bitmap, g.width, g.height);
    std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
    dc->select(bitmap);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const std::uint32_t c = dc->pixel(x, y);
            g.pixels.push_back(static_cast<std::uint8_t>(((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3));
        }
    dc->select(nullptr);
    return g;
}

// The leftmost column with ink in rows first .. last: where a line of text
// or an image starts.
int leftmostInk(const Grey& g, int first, int last)
{
    int left = g.width;
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < left; ++x)
            if (g.ink(x, y)) {
                left = x;
                break;
            }
    return left;
}

// The runs of rows that hold ink: where the lines of text and the images are.
std::vector<std::pair<int, int>> inkBands(const Grey& g)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < g.height; ++y) {
        bool any = false;
        for (int x = 0; x < g.width && !any; ++x)
            any = g.ink(x, y);
        if (any && (bands.empty() || bands.back().second != y - 1))
            bands.push_back({y, y});
        else if (any)
            bands.back().second = y;
    }
    return bands;
}

TEST(FopPagesThroughTheEngine, LieWherePopplerDrawsThem)
{
    const fs::path out = qantest::freshFolder();
    fs::copy_file(fs::path(QAN_DS_FO) / "pages.fo", out / "pages.fo");
    ASSERT_EQ(std::system(("/usr/bin/python3 -I '" QAN_DS_FO "/images.py' '" + out.string() +
                           "' && cd '" + out.string() +
                           "' && { fop -q -fo pages.fo -afp pages.afp & a=$!; fop -q -fo pages.fo -pdf pages.pdf & "
                           "p=$!; wait $a && wait $p; } >/dev/null 2>&1")
                              .c_str()),
              0);
    void* library = dlopen(QAN_ORVBR_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto fn = [&](const char* name) { return dlsym(library, name); };
    const auto instance = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngInit"))(qzimg::kEngineVersion);
    const auto doc = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngInitDocument"))(instance);
    const auto file = reinterpret_cast<std::uint32_t (*)(std::uint32_t, const char*, const char*)>(fn("ImageEngInitFile"))(
        instance, (out / "pages.afp").c_str(), nullptr);
    ASSERT_EQ(reinterpret_cast<std::int32_t (*)(std::uint32_t, std::uint32_t)>(fn("ImageEngAddFileToDocument"))(doc, file),
              1);
    const auto pages = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngGetNumberOfPages"))(doc);
    EXPECT_EQ(pages, 3u);
    for (std::uint16_t n = 1; n <= pages; ++n) {
        const auto page = reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint16_t)>(fn("ImageEngInitPage"))(doc, n);
        ASSERT_NE(page, 0u) << n;
        const auto size = reinterpret_cast<QzSizeRecord (*)(std::uint32_t)>(fn("ImageEngGetPageSize"))(page);
        const auto dpi = reinterpret_cast<QzSizeRecord (*)(std::uint32_t)>(fn("ImageEngPageResolution"))(page);
        const QzSizeRecord at200{size.x * 200 / dpi.x, size.y * 200 / dpi.y};
        const auto id = reinterpret_cast<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>(
            fn("ImageEngRectOfPageToBitmap"))(page, nullptr, at200);
        plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(id).release();
        ASSERT_TRUE(bitmap) << n;
        const Grey ours = bitmapGrey(bitmap);
        plat::gdi::deleteObject(bitmap);
        reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitPage"))(page);

        const std::string ppm = (out / ("poppler-" + std::to_string(n))).string();
        ASSERT_EQ(std::system(("pdftoppm -r 200 -gray -f " + std::to_string(n) + " -l " + std::to_string(n) +
                               " -singlefile '" + (out / "pages.pdf").string() + "' '" + ppm + "'")
                                  .c_str()),
                  0);
        const Grey theirs = readPgm(ppm + ".pgm");
        ASSERT_GT(theirs.width, 0) << n;
        // Page sizes in whole pixels: a few rows or columns apart at most.
        EXPECT_NEAR(ours.width, theirs.width, 3) << n;
        EXPECT_NEAR(ours.height, theirs.height, 3) << n;

        // The bands of ink (the lines of text, the images) lie on the same
        // rows, none missing and none of the engine's own, and start in the
        // same column (rows read at another length than they were written
        // slant the page).
        const auto a = inkBands(ours), b = inkBands(theirs);
        ASSERT_EQ(a.size(), b.size()) << n;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].first, b[i].first, 5) << n << " band " << i;
            EXPECT_NEAR(a[i].second, b[i].second, 5) << n << " band " << i;
            EXPECT_NEAR(leftmostInk(ours, a[i].first, a[i].second), leftmostInk(theirs, b[i].first, b[i].second), 5)
                << n << " band " << i;
        }
        // Pixels far apart in grey are few: glyph outlines and the edges of
        // images, under 1% of the page.
        const int w = std::min(ours.width, theirs.width), h = std::min(ours.height, theirs.height);
        long differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += std::abs(int(ours.pixels[std::size_t(y) * ours.width + x]) -
                                      int(theirs.pixels[std::size_t(y) * theirs.width + x])) > 96;
        EXPECT_LT(differing, long(w) * h / 100) << n;
    }
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitDocument"))(doc);
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitFile"))(file);
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInit"))(instance);
    dlclose(library);
}

} // namespace
