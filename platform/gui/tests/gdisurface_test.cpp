// The in-memory device contexts: the stretch copy's sampling rule, the rows
// of device-independent images, palettes and the stock brushes.

#include "platform/gdisurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace plat::gdi {
namespace {

// A header and table for a device-independent image.
struct Dib {
    // The buffer holds a 40-byte header and a table of 256 four-byte entries whatever the depth,
    // so a test may fill all 256 even for a 1-bit image. The fields not set here stay zero, which
    // means uncompressed rows and a full table for the depth. A negative height marks the rows as
    // stored top-down.
    Dib(std::int32_t width, std::int32_t height, std::uint16_t depth) : bytes(40 + 4 * 256, 0)
    {
        auto& h = header();
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = depth;
    }
    // The header, table and info views point into bytes, so they hold only as long as the vector
    // is not resized.
    BITMAPINFOHEADER& header() { return *reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
    RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(bytes.data() + 40); }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    std::vector<std::uint8_t> bytes;
};

// A COLORREF keeps red in its lowest byte: rgb(0, 0, 3) is 0x030000.
COLORREF rgb(int r, int g, int b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

// A memory context holding a true-colour bitmap of one row of distinct colours.
struct Row {
    // The bitmap is filled before it is selected. Columns hold blue 1, 2, 3 and so on, with red
    // and green zero, so a pixel read back names the column it came from, and none of them is
    // black. The count has to fit a byte, so a width beyond 255 would repeat colours.
    explicit Row(int width) : memory(Dc::createMemory(DeviceKind::trueColour))
    {
        Dib dib(width, 1, 24);
        // Rows are padded to a multiple of four bytes: five pixels take 15 bytes, stored as 16.
        std::vector<std::uint8_t> pixels(std::size_t((width * 3 + 3) / 4 * 4));
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(3 * x)] = std::uint8_t(x + 1);   // blue counts the column
        bitmap = createDIBitmap(*memory, dib.header());
        // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(setDIBits(*memory, bitmap, 0, 1, pixels.data(), dib.info(), DIB_RGB_COLORS), 1);
        memory->select(bitmap);
    }
    // The bitmap is taken out of the context before it is deleted. The context is still alive
    // here, as members are destroyed after this body.
    ~Row()
    {
        memory->select(nullptr);
        deleteObject(bitmap);
    }
    std::unique_ptr<Dc> memory;
    Bitmap* bitmap = nullptr;
};

TEST(GdiSurface, StretchCopiesSampleTheSourcePixelUnderEachCentre)
{
    // Shrinking, enlarging and equal sizes, mostly with ratios that do not divide evenly, where a
    // different rounding rule would pick other columns.
    struct Case {
        int from, to;
    } cases[] = {{5, 2}, {2, 5}, {3, 7}, {7, 3}, {4, 4}, {1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
        Row row(c.from);
        Window window(c.to, 1, DeviceKind::trueColour);
        ASSERT_TRUE(window.dc().stretchBlt(0, 0, c.to, 1, *row.memory, 0, 0, c.from, 1, SRCCOPY));
        for (int i = 0; i < c.to; ++i) {
            // The centre of target pixel i, (i + 1/2) * from / to, kept in integers and rounded
            // down. For 5 onto 2 this gives 5 / 4 = 1 and 15 / 4 = 3. For 2 onto 5 it gives
            // columns 0, 0, 1, 1, 1: the middle centre falls exactly on the boundary and takes the
            // right-hand column.
            const int column = (2 * i + 1) * c.from / (2 * c.to);
            EXPECT_EQ(window.dc().pixel(i, 0), rgb(0, 0, column + 1)) << i;
        }
    }
}

TEST(GdiSurface, CopiesClipToBothSurfacesInvertAndRefuseWhatTheyCannotDo)
{
    Row row(4);
    Window window(4, 1, DeviceKind::trueColour);
    // Scrolled two pixels to the left: only the last two columns land.
    ASSERT_TRUE(window.dc().stretchBlt(-2, 0, 4, 1, *row.memory, 0, 0, 4, 1, NOTSRCCOPY));
    // Window pixel 0 is the third pixel of the shifted copy, so it shows source column 2, whose
    // blue is 3; inverted, 0x030000 becomes 0xFCFFFF.
    EXPECT_EQ(window.dc().pixel(0, 0), rgb(0, 0, 3) ^ 0xFFFFFF);
    EXPECT_EQ(window.dc().pixel(1, 0), rgb(0, 0, 4) ^ 0xFFFFFF);
    EXPECT_EQ(window.dc().pixel(2, 0), 0xFFFFFFu);   // untouched white
    // Three refusals, each with otherwise valid arguments: a target of no width, a raster
    // operation other than the two copies used above, and a source context with no bitmap
    // selected.
    EXPECT_FALSE(window.dc().stretchBlt(0, 0, 0, 1, *row.memory, 0, 0, 4, 1, SRCCOPY));
    EXPECT_FALSE(window.dc().stretchBlt(0, 0, 4, 1, *row.memory, 0, 0, 4, 1, 0x00EE0086));
    std::unique_ptr<Dc> empty(Dc::createMemory(DeviceKind::trueColour));
    EXPECT_FALSE(window.dc().stretchBlt(0, 0, 4, 1, *empty, 0, 0, 4, 1, SRCCOPY));
}

TEST(GdiSurface, DeviceIndependentRowsRunEitherWayThroughTheirColourTables)
{
    std::unique_ptr<Dc> memory(Dc::createMemory(DeviceKind::trueColour));
    // 4-bit, 3 x 2: the first row stored is 1, 2, 3; the second 4, 5, 6.
    const std::uint8_t pixels[] = {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0};
    // The same stored bytes are used both times; only the sign of the height in the header
    // changes, and with it the row of the bitmap each stored row lands on.
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction > 0 ? "bottom-up" : "top-down");
        Dib dib(3, 2 * direction, 4);
        // The first member of an RGBQUAD is blue, so index 6 becomes rgb(0, 0, 60).
        for (int i = 0; i < 16; ++i)
            dib.table()[i] = RGBQUAD{std::uint8_t(i * 10), 0, 0, 0};
        Bitmap* bitmap = createDIBitmap(*memory, dib.header());
        ASSERT_EQ(setDIBits(*memory, bitmap, 0, 2, pixels, dib.info(), DIB_RGB_COLORS), 2);
        memory->select(bitmap);
        // Bottom-up, the first stored row is the lowest of the two, y = 1; top-down it is y = 0.
        // The other stored row is then at 1 - firstStoredRow.
        const int firstStoredRow = direction > 0 ? 1 : 0;
        EXPECT_EQ(memory->pixel(0, firstStoredRow), rgb(0, 0, 10));
        EXPECT_EQ(memory->pixel(2, 1 - firstStoredRow), rgb(0, 0, 60));
        // Read back at 8 bits through the same table: the indexes return.
        Dib back(3, 2 * direction, 8);
        // Only the 16 entries in use are copied; the rest stay black. The pixels use indexes 1 to
        // 6, whose colours occur once in the table, so the way back from colour to index has one
        // answer.
        std::memcpy(back.table(), dib.table(), 16 * 4);
        // Three 8-bit pixels are padded to four bytes, so two rows take eight; the zeros expected
        // at positions 3 and 7 are that padding.
        std::vector<std::uint8_t> read(8);
        ASSERT_EQ(getDIBits(*memory, bitmap, 0, 2, read.data(), back.info(), DIB_RGB_COLORS), 2);
        EXPECT_EQ(read, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
        memory->select(nullptr);
        deleteObject(bitmap);
    }
}

// Rows drawn straight from their bytes land as the same rows set into a
// bitmap and copied from it: every depth, row order, device and clip.
TEST(GdiSurface, DeviceIndependentStretchesMatchCopiesFromTheirBitmap)
{
    struct Case {
        const char* what;
        std::uint16_t depth;
        int direction;   // 1 bottom-up, -1 top-down
        DeviceKind device;
        std::uint32_t rop;
        RECT to;     // left, top, width, height on a 12 x 10 window
        RECT from;   // left, top, width, height in the 9 x 7 rows
    } cases[] = {
        {"bilevel, enlarged", 1, 1, DeviceKind::trueColour, SRCCOPY, {0, 0, 12, 10}, {0, 0, 9, 7}},
        {"bilevel, inverted, top-down", 1, -1, DeviceKind::trueColour, NOTSRCCOPY, {1, 2, 7, 5}, {1, 1, 8, 5}},
        {"4 bits onto 16-bit pixels", 4, 1, DeviceKind::highColour, SRCCOPY, {-3, -2, 12, 10}, {0, 0, 9, 7}},
        {"8 bits onto a palette device", 8, -1, DeviceKind::palette8, SRCCOPY, {0, 0, 5, 4}, {2, 1, 7, 6}},
        {"24 bits, shrunk, top-down", 24, -1, DeviceKind::trueColour, SRCCOPY, {2, 1, 4, 3}, {0, 0, 9, 7}},
        {"24 bits, inverted, bottom-up", 24, 1, DeviceKind::trueColour, NOTSRCCOPY, {0, 0, 12, 10}, {3, 2, 5, 4}},
        {"24 bits past the rows' edges", 24, 1, DeviceKind::trueColour, SRCCOPY, {0, 0, 12, 10}, {-2, -3, 12, 11}},
        {"24 bits onto a palette device", 24, 1, DeviceKind::palette8, NOTSRCCOPY, {5, 4, 9, 8}, {0, 0, 9, 7}},
        {"24 bits onto 16-bit pixels", 24, -1, DeviceKind::highColour, SRCCOPY, {0, 0, 12, 10}, {1, 0, 8, 7}},
    };
    constexpr int kWidth = 9, kRows = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The direction goes in as the sign of the height, so the header alone tells both ways of
        // drawing how the rows run.
        Dib dib(kWidth, kRows * c.direction, c.depth);
        // The values wrap at 256, but the entries stay distinct because green falls by one each
        // time. A wrongly read index therefore gives another table colour.
        for (int i = 0; i < 256; ++i)
            dib.table()[i] = RGBQUAD{std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 13), 0};
        // Bits per row rounded up to whole 32-bit words: nine pixels take 4 bytes at 1 bit, 8 at 4
        // bits, 12 at 8 bits and 28 at 24 bits.
        const std::size_t stride = std::size_t((kWidth * c.depth + 31) / 32 * 4);
        std::vector<std::uint8_t> pixels(stride * kRows);
        // A fixed pattern that wraps at 256, with an extra step after each eight bytes: byte 8 is
        // 296 + 11 = 307, stored as 51. It is the same on each run, so a failure can be repeated.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 37 + (i >> 3) * 11);
        // Both windows are of the same kind and size and start out alike, so pixels outside the
        // target rectangle must agree as well.
        Window direct(12, 10, c.device), copied(12, 10, c.device);
        // The result counts the scan lines of the image handed over, not those that were drawn: it
        // is 7 even where the source rectangle covers only four or five rows.
        EXPECT_EQ(stretchDIBits(direct.dc(), c.to.left, c.to.top, c.to.right, c.to.bottom, c.from.left, c.from.top,
                                c.from.right, c.from.bottom, pixels.data(), dib.info(), DIB_RGB_COLORS, c.rop),
                  kRows);
        // The intermediate bitmap is true-colour for all devices, so the reduction to 16 bits or
        // to a palette happens only in the copy to the window, as it does in the direct drawing.
        std::unique_ptr<Dc> memory(Dc::createMemory(DeviceKind::trueColour));
        Bitmap* bitmap = createDIBitmap(*memory, dib.header());
        ASSERT_EQ(setDIBits(copied.dc(), bitmap, 0, kRows, pixels.data(), dib.info(), DIB_RGB_COLORS), kRows);
        memory->select(bitmap);
        // A bottom-up image counts its source rows from the bottom.
        const int top = c.direction > 0 ? kRows - c.from.top - c.from.bottom : c.from.top;
        // For the source rectangle {3, 2, 5, 4} in bottom-up rows, top is 7 - 2 - 4 = 1, so the
        // copy takes bitmap rows 1 to 4. The rectangle reaching past the edges gives 7 + 3 - 11 =
        // -1, which still lies partly outside the bitmap.
        ASSERT_TRUE(copied.dc().stretchBlt(c.to.left, c.to.top, c.to.right, c.to.bottom, *memory, c.from.left, top,
                                           c.from.right, c.from.bottom, c.rop));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(direct.dc().pixel(x, y), copied.dc().pixel(x, y)) << x << ", " << y;
        memory->select(nullptr);
        deleteObject(bitmap);
    }
    // What a copy refuses, the rows refuse: no size, another raster operation.
    Dib dib(kWidth, kRows, 24);
    // Nine 24-bit pixels take 27 bytes, padded to 28 per row.
    std::vector<std::uint8_t> pixels(std::size_t(28 * kRows));
    Window window(12, 10, DeviceKind::trueColour);
    EXPECT_EQ(stretchDIBits(window.dc(), 0, 0, 0, 4, 0, 0, kWidth, kRows, pixels.data(), dib.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              0);
    EXPECT_EQ(stretchDIBits(window.dc(), 0, 0, 4, 4, 0, 0, kWidth, kRows, pixels.data(), dib.info(), DIB_RGB_COLORS,
                            0x00EE0086),
              0);
    std::unique_ptr<Dc> empty(Dc::createMemory(DeviceKind::trueColour));
    // Here it is the target that has no bitmap selected, and so no pixels to draw on; the other
    // arguments are valid.
    EXPECT_EQ(stretchDIBits(*empty, 0, 0, 4, 4, 0, 0, kWidth, kRows, pixels.data(), dib.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              0);
}

// An image drawn in bands of its scan lines lands as the image drawn whole,
// whatever the bands, the row order and the stretch.
TEST(GdiSurface, ScanLinesDrawnInBandsMatchTheWholeImage)
{
    // A band is the largest number of stored lines passed in one call; the last call may pass
    // fewer.
    struct Case {
        const char* what;
        std::uint16_t depth;
        int direction;
        RECT to, from;   // left, top, width, height
        std::uint32_t band;
    } cases[] = {
        {"24 bits, top-down, a line at a time", 24, -1, {0, 0, 12, 10}, {0, 0, 9, 7}, 1},
        {"24 bits, bottom-up, bands of 3", 24, 1, {1, 1, 11, 6}, {1, 2, 7, 4}, 3},
        {"bilevel, top-down, shrunk, bands of 2", 1, -1, {0, 0, 5, 3}, {0, 0, 9, 7}, 2},
        {"8 bits, bottom-up, inverted, bands of 4", 8, 1, {-2, -1, 14, 12}, {0, 0, 9, 7}, 4},
    };
    constexpr int kWidth = 9, kRows = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dib dib(kWidth, kRows * c.direction, c.depth);
        for (int i = 0; i < 256; ++i)
            dib.table()[i] = RGBQUAD{std::uint8_t(i * 5), std::uint8_t(i * 3), std::uint8_t(255 - i), 0};
        const std::size_t stride = std::size_t((kWidth * c.depth + 31) / 32 * 4);
        std::vector<std::uint8_t> pixels(stride * kRows);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 53 + 7);
        // Only the 8-bit case is inverted, so banding is checked with both copy operations.
        const std::uint32_t rop = c.depth == 8 ? NOTSRCCOPY : SRCCOPY;
        Window whole(12, 10, DeviceKind::trueColour), banded(12, 10, DeviceKind::trueColour);
        ASSERT_EQ(stretchDIBits(whole.dc(), c.to.left, c.to.top, c.to.right, c.to.bottom, c.from.left, c.from.top,
                                c.from.right, c.from.bottom, pixels.data(), dib.info(), DIB_RGB_COLORS, rop),
                  kRows);
        for (std::uint32_t first = 0; first < kRows; first += c.band) {
            const std::uint32_t lines = std::min<std::uint32_t>(c.band, kRows - first);
            ASSERT_EQ(stretchDIBitsLines(banded.dc(), c.to.left, c.to.top, c.to.right, c.to.bottom, c.from.left,
                                         c.from.top, c.from.right, c.from.bottom, first, lines,
                                         pixels.data() + first * stride, dib.info(), DIB_RGB_COLORS, rop),
                      std::int32_t(lines));
        }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(banded.dc().pixel(x, y), whole.dc().pixel(x, y)) << x << ", " << y;
    }
    // Lines the image does not have, none, or a context that records are refused.
    Dib dib(kWidth, -kRows, 24);
    std::vector<std::uint8_t> pixels(std::size_t(28 * kRows));
    Window window(12, 10, DeviceKind::trueColour);
    // The context is a parameter so that the same drawing can be tried on a window and on a
    // recording context.
    const auto draw = [&](Dc& dc, std::uint32_t first, std::uint32_t lines) {
        return stretchDIBitsLines(dc, 0, 0, 12, 10, 0, 0, kWidth, kRows, first, lines, pixels.data(), dib.info(),
                                  DIB_RGB_COLORS, SRCCOPY);
    };
    EXPECT_EQ(draw(window.dc(), 5, 3), 0);
    EXPECT_EQ(draw(window.dc(), 7, 1), 0);
    EXPECT_EQ(draw(window.dc(), 0, 0), 0);
    std::unique_ptr<Dc> recording(Dc::createMetafile());
    // The range is the whole image, which leaves the kind of context as the reason for the
    // refusal.
    EXPECT_EQ(draw(*recording, 0, kRows), 0);
}

TEST(GdiSurface, PaletteDevicesTakeTheNearestRealisedColour)
{
    const PaletteColour start[] = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}};
    // The device starts with three realised colours; a copied pixel takes whichever device colour
    // lies nearest to it.
    Window window(2, 1, DeviceKind::palette8, start, 3);
    std::unique_ptr<Dc> memory(Dc::createMemory(DeviceKind::trueColour));
    Dib dib(2, 1, 24);
    // 24-bit pixels are stored blue, green, red, so the first is red 250, green 20, blue 10, and
    // the second is red 190, green 200, blue 200. The last two bytes pad the row to eight.
    const std::uint8_t pixels[] = {10, 20, 250, 200, 200, 190, 0, 0};   // red-ish, light grey
    Bitmap* bitmap = createDIBitmap(*memory, dib.header());
    setDIBits(*memory, bitmap, 0, 1, pixels, dib.info(), DIB_RGB_COLORS);
    memory->select(bitmap);
    ASSERT_TRUE(window.dc().stretchBlt(0, 0, 2, 1, *memory, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(window.dc().pixel(0, 0), rgb(200, 0, 0));
    // Grey 197 differs from the source by 7, 3 and 3, far closer than white, which differs by 65,
    // 55 and 55.
    EXPECT_EQ(window.dc().pixel(1, 0), rgb(197, 197, 197));   // the grey ramp beyond the three
    // A palette index table (DIB_PAL_COLORS) names the context's entries.
    const PaletteColour green[] = {{0, 160, 0}};
    memory->select(nullptr);
    deleteObject(bitmap);
    std::unique_ptr<Dc> paletted(Dc::createMemory(DeviceKind::palette8));
    // The palette is realised before the bits are set, because the table of the image below refers
    // to entries of this context's palette.
    paletted->realizePalette(green, 1);
    Dib indexed(1, 1, 8);
    // With DIB_PAL_COLORS the table is read as 16-bit palette indexes instead of colours. The
    // pixel's value 0 picks table entry 0, which names palette entry 0, the green one.
    reinterpret_cast<std::uint16_t*>(indexed.table())[0] = 0;
    const std::uint8_t zero[4] = {};
    bitmap = createDIBitmap(*paletted, indexed.header());
    setDIBits(*paletted, bitmap, 0, 1, zero, indexed.info(), DIB_PAL_COLORS);
    paletted->select(bitmap);
    EXPECT_EQ(paletted->pixel(0, 0), rgb(0, 160, 0));
    paletted->select(nullptr);
    deleteObject(bitmap);
}

// A row read gives what pixel() gives, as opaque 0xAARRGGBB, on every kind
// of surface, and white where the row leaves the surface.
TEST(GdiSurface, ARowReadMatchesEachPixelAndIsWhiteOffTheSurface)
{
    // A COLORREF has red lowest and the row format has blue lowest, so the two swap ends while
    // green stays: 0x030201 becomes 0xFF010203.
    const auto opaque = [](COLORREF c) { return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu); };
    // Reads from two pixels left of the surface to three pixels right of it, and one whole row
    // above and below. The column x is therefore found at index x + 2, and a row that misses the
    // surface entirely must still report success.
    const auto compare = [&](const Dc& dc, const char* kind) {
        const int w = dc.width(), h = dc.height();
        std::vector<std::uint32_t> row(std::size_t(w + 5));
        for (int y = -1; y <= h; ++y) {
            ASSERT_TRUE(dc.readRow(-2, y, w + 5, row.data())) << kind;
            for (int x = -2; x < w + 3; ++x)
                EXPECT_EQ(row[std::size_t(x + 2)], opaque(dc.pixel(x, y))) << kind << " at " << x << ", " << y;
        }
    };
    Row colours(5);
    const PaletteColour palette[] = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}};
    for (const DeviceKind kind : {DeviceKind::trueColour, DeviceKind::highColour, DeviceKind::palette8}) {
        // Only the palette device is given colours; the other two kinds get a null table and a
        // count of zero.
        Window window(6, 3, kind, kind == DeviceKind::palette8 ? palette : nullptr, kind == DeviceKind::palette8 ? 3 : 0);
        // Row 0 stays white, row 1 is grey in its first three pixels, and row 2 holds the five
        // blues from column 1 on, so a read that mixed up rows or columns would show.
        window.dc().fillRect(RECT{0, 1, 3, 2}, GRAY_BRUSH);
        ASSERT_TRUE(window.dc().stretchBlt(1, 2, 5, 1, *colours.memory, 0, 0, 5, 1, SRCCOPY));
        compare(window.dc(), kind == DeviceKind::trueColour ? "true colour" : kind == DeviceKind::highColour ? "16-bit" : "palette");
    }
    // A 1-bit bitmap reads in the context's text and background colours.
    const std::uint8_t bits[] = {0xA5, 0x00, 0x3C, 0x00};
    // Rows given to createBitmap are padded to two bytes, not four as in a device-independent
    // image: eleven pixels take two bytes, and the four bytes make two rows.
    Bitmap* mono = createBitmap(11, 2, 1, 1, bits);
    std::unique_ptr<Dc> memory(Dc::createMemory(DeviceKind::trueColour));
    memory->select(mono);
    // The channels of both colours all differ, so red and blue swapped in the row format would be
    // noticed.
    memory->setTextColor(rgb(10, 20, 30));
    memory->setBkColor(rgb(200, 100, 50));
    compare(*memory, "1-bit");
    memory->select(nullptr);
    deleteObject(mono);
    // No surface: all white, and false.
    std::uint32_t none[3] = {};
    // With the bitmap deselected the context has no pixels. The buffer starts as zeros, so finding
    // white in it shows that the row is filled even when the call returns false.
    EXPECT_FALSE(memory->readRow(0, 0, 3, none));
    EXPECT_EQ(none[2], 0xFFFFFFFFu);
}

TEST(GdiSurface, BrushesAndSixteenBitPixels)
{
    Window window(4, 2, DeviceKind::highColour);
    // The right and bottom edges are not filled: this covers pixels 1 and 2 and leaves 3 white.
    window.dc().fillRect(RECT{1, 0, 3, 1}, BLACK_BRUSH);
    // Clipped to pixels 0 and 1 of the second row. The grey 0x80 is 0x10 in five bits and 0x20 in
    // six; repeating the top bits on widening gives 0x80 + 4 = 0x84 for red and blue and 0x80 + 2
    // = 0x82 for green.
    window.dc().fillRect(RECT{-5, 1, 2, 9}, GRAY_BRUSH);
    EXPECT_EQ(window.dc().pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(window.dc().pixel(1, 0), 0u);
    EXPECT_EQ(window.dc().pixel(3, 0), 0xFFFFFFu);
    // 0x80 in five and six bits, widened again: 0x84 and 0x82.
    EXPECT_EQ(window.dc().pixel(0, 1), rgb(0x84, 0x82, 0x84));
    EXPECT_EQ(window.dc().pixel(2, 1), 0xFFFFFFu);
}


TEST(GdiSurface, PensCombineWithThePixelsByTheBinaryRasterOperation)
{
    // Pen 0x00F0F0 over destination 0x0FF00F: each operation's truth table.
    constexpr COLORREF P = 0x00F0F0, D = 0x0FF00F, M = 0xFFFFFF;
    // Indexed by the operation's number, which runs from 1 to 16; entry 0 is only a filler. P and
    // D between them contain all four pairings of a pen bit with a destination bit, so no two
    // operations give the same result. Number 7, for example, gives P ^ D = 0x0F00FF. The mask
    // removes the top byte that ~ sets.
    const COLORREF expected[17] = {0,         0,          ~(P | D) & M, D & ~P & M, ~P & M,    P & ~D & M, ~D & M,
                                   P ^ D,     ~(P & D) & M, P & D,    ~(P ^ D) & M, D,        (D | ~P) & M,
                                   P,         (P | ~D) & M, P | D,     M};
    for (int rop = 1; rop <= 16; ++rop) {
        Window window(3, 3, DeviceKind::trueColour);
        Dc& dc = window.dc();
        // The horizontal line puts D on the middle row while the default operation, 13, still just
        // copies the pen. The operation under test is set only after that, and the vertical line
        // in P then crosses it at (1, 1).
        dc.selectPen(DcPen{PS_SOLID, 1, D});
        dc.moveTo(0, 1);
        dc.lineTo(3, 1);
        // setROP2 returns the operation it replaces, here the default of a new window.
        EXPECT_EQ(dc.setROP2(rop), 13);
        dc.selectPen(DcPen{PS_SOLID, 1, P});
        dc.moveTo(1, 0);
        dc.lineTo(1, 3);
        EXPECT_EQ(dc.pixel(1, 1), expected[rop]) << rop;
    }
    Window window(3, 3, DeviceKind::trueColour);
    // A number outside 1 to 16 returns 0 and leaves the current operation in place.
    EXPECT_EQ(window.dc().setROP2(17), 0);
    EXPECT_EQ(window.dc().rop2(), 13);
}

TEST(GdiSurface, SavedStatesComeBackByDepthOrFromTheLast)
{
    Window window(10, 10, DeviceKind::trueColour);
    Dc& dc = window.dc();
    // saveDC returns the new depth of the stack. Level 1 holds the defaults, level 2 operation 7
    // with a null pen, level 3 operation 9 with the shifted viewport.
    EXPECT_EQ(dc.saveDC(), 1);
    dc.setROP2(7);
    dc.selectPen(DcPen{PS_NULL, 0, 0xFF});
    EXPECT_EQ(dc.saveDC(), 2);
    dc.setROP2(9);
    DcMapping m;
    m.viewportOrgX = 5;
    dc.setMapping(m);
    EXPECT_EQ(dc.saveDC(), 3);
    // A negative number counts back from the latest save, so -1 takes level 3; a positive one
    // names a level directly.
    EXPECT_TRUE(dc.restoreDC(-1));
    EXPECT_EQ(dc.rop2(), 9);
    EXPECT_EQ(dc.mapping().viewportOrgX, 5);
    EXPECT_TRUE(dc.restoreDC(1));   // drops 2 as well
    EXPECT_EQ(dc.rop2(), 13);
    EXPECT_EQ(dc.mapping(), DcMapping{});
    // Restoring level 1 emptied the stack, so neither a level nor a count from the last finds
    // anything, and 0 names no state.
    EXPECT_FALSE(dc.restoreDC(2));
    EXPECT_FALSE(dc.restoreDC(0));
    EXPECT_FALSE(dc.restoreDC(-1));
}

TEST(GdiSurface, RectanglesAndLinesFollowTheMappingOntoEveryDevice)
{
    for (DeviceKind kind : {DeviceKind::trueColour, DeviceKind::highColour, DeviceKind::palette8}) {
        Window window(40, 40, kind);
        Dc& dc = window.dc();
        DcMapping m;
        // A logical coordinate v lands on pixel 4 + 2 * v in both directions.
        m.windowExtX = m.windowExtY = 1;
        m.viewportExtX = m.viewportExtY = 2;   // two pixels per unit
        m.viewportOrgX = m.viewportOrgY = 4;
        dc.setMapping(m);
        dc.selectBrush(DcBrush{BS_SOLID, 0});
        dc.selectPen(DcPen{PS_NULL, 0, 0});
        dc.rectangle(0, 0, 5, 5);   // pixels 4 .. 12 of 4 .. 14 without a pen
        EXPECT_EQ(dc.pixel(4, 4), 0u) << int(kind);
        EXPECT_EQ(dc.pixel(12, 12), 0u) << int(kind);
        // The box ends before pixel 14, and without a pen one more pixel is left off at the right
        // and bottom, so 13 stays white.
        EXPECT_EQ(dc.pixel(13, 13), 0xFFFFFFu) << int(kind);
        EXPECT_EQ(dc.pixel(3, 4), 0xFFFFFFu) << int(kind);
        dc.selectPen(DcPen{PS_SOLID, 1, 0});
        dc.moveTo(0, 15);
        dc.lineTo(10, 15);   // y pixel 34, x 4 .. 23
        EXPECT_EQ(dc.pixel(4, 34), 0u) << int(kind);
        EXPECT_EQ(dc.pixel(23, 34), 0u) << int(kind);
        // A line leaves out its end point: 10 maps to pixel 24, which stays white.
        EXPECT_EQ(dc.pixel(24, 34), 0xFFFFFFu) << int(kind);
    }
}

TEST(GdiSurface, EllipsesFillInsideTheirOutlineAndAContextKnowsItsTechnology)
{
    Window window(40, 40, DeviceKind::trueColour);
    Dc& dc = window.dc();
    EXPECT_EQ(dc.technology(), DT_RASDISPLAY);
    dc.selectBrush(DcBrush{BS_SOLID, 0x00FFFF});
    dc.selectPen(DcPen{PS_SOLID, 2, 0xFF0000});
    // The box spans x 10 to 29 and y 10 to 19, as its right and bottom edges are excluded; its
    // centre is near (20, 15).
    dc.ellipse(10, 10, 30, 20);
    EXPECT_EQ(dc.pixel(20, 15), 0x00FFFFu);   // inside
    EXPECT_EQ(dc.pixel(20, 10), 0xFF0000u);   // its top, under the pen
    EXPECT_EQ(dc.pixel(10, 10), 0xFFFFFFu);   // a corner of the box stays
    EXPECT_EQ(dc.pixel(30, 15), 0xFFFFFFu);   // right of right - 1
    // The pen stays selected, so the second ellipse has an outline but leaves the pixels within it
    // as they were.
    dc.selectBrush(DcBrush{BS_NULL, 0});
    dc.ellipse(10, 25, 30, 35);
    EXPECT_EQ(dc.pixel(20, 30), 0xFFFFFFu);   // hollow
    EXPECT_EQ(dc.pixel(20, 25), 0xFF0000u);
    dc.setTechnology(DT_RASPRINTER);
    EXPECT_EQ(dc.technology(), DT_RASPRINTER);
}

TEST(GdiSurface, TextIsMeasuredAndDrawnInTheSelectedFontAtTheMapping)
{
    Window surface(240, 80, DeviceKind::trueColour);
    Dc& dc = surface.dc();
    RECT r{10, 10, 10, 10};
    EXPECT_EQ(dc.drawText("Hello", r, DT_CALCRECT), 0) << "no font, nothing measured";
    TextFont font;
    // A negative height asks for the size of the characters rather than of the whole line, so the
    // measured line is at least 20 high.
    font.height = -20;
    font.face = "DejaVu Sans";
    // The result tells whether a font was selected before: false at this first call, true after
    // the saved state is restored further down.
    EXPECT_FALSE(dc.selectFont(font));
    // DT_CALCRECT draws nothing; it moves the right and bottom edges of the rectangle to fit the
    // text and returns the height.
    const int height = dc.drawText("Hello", r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GE(height, 20);
    EXPECT_EQ(r.bottom - r.top, height);
    const int width = r.right - r.left;
    EXPECT_GT(width, 30);
    // At twice the scale the same text measures the same in logical units.
    const int saved = dc.saveDC();
    dc.setMapping(DcMapping{0, 0, 1, 1, 0, 0, 2, 2});
    RECT twice{0, 0, 0, 0};
    dc.drawText("Hello", twice, DT_CALCRECT);
    // The font is scaled to whole pixels at either size, so the widths may differ by one unit from
    // rounding.
    EXPECT_NEAR(twice.right, width, 1);
    // The font is removed first, so that only the restore can bring it back. The restore also
    // returns the one-to-one mapping that the pixel checks below count on.
    dc.selectFont(std::nullopt);
    ASSERT_TRUE(dc.restoreDC(saved));
    EXPECT_TRUE(dc.selectFont(font)) << "the saved state kept the font";

    // Drawn in the text colour, inside its box; cut at the box unless told not to.
    dc.setTextColor(0x0000FF);
    dc.setBkMode(TRANSPARENT);
    RECT box{10, 10, 10 + width, 10 + height};
    // The box is exactly as large as the text was measured, and clipping is off, so any glyph
    // drawn beyond its measure would be counted as outside.
    dc.drawText("Hello", box, DT_NOCLIP);
    RECT cut{10, 40, 10 + width / 2, 40 + height};
    // Half the width with clipping on. Its rows start at 40, which keeps them apart from the first
    // box as long as the text is at most 30 high.
    dc.drawText("Hello", cut, 0);
    int inside = 0, outside = 0, beyondCut = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x) {
            // Only pixels of the exact text colour count; blended ones at the edges of letters, if
            // there are any, are passed over.
            if (dc.pixel(x, y) != 0x0000FF)
                continue;
            const bool inBox = x >= 10 && x < 10 + width && y >= 10 && y < 10 + height;
            const bool inCut = x >= 10 && x < 10 + width / 2 && y >= 40 && y < 40 + height;
            inside += inBox || inCut;
            outside += !inBox && !inCut;
            beyondCut += y >= 40 && x >= 10 + width / 2;
        }
    // Without this the two zero counts below would also hold for a surface on which nothing was
    // drawn.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(beyondCut, 0);
    // Right-aligned text ends at the box's right edge.
    RECT right{100, 10, 230, 10 + height};
    dc.drawText("Hello", right, DT_RIGHT | DT_NOCLIP);
    int rightmost = 0;
    for (int y = 10; y < 10 + height; ++y)
        for (int x = 100; x < 240; ++x)
            if (dc.pixel(x, y) == 0x0000FF)
                rightmost = std::max(rightmost, x);
    // The right edge 230 is excluded, which makes 229 the last pixel allowed. The lower limit
    // leaves room for the blank space after the last letter, yet text left at the box's left edge
    // would end well short of it.
    EXPECT_LE(rightmost, 229);
    EXPECT_GE(rightmost, 220);
}

} // namespace
} // namespace plat::gdi
