// viewer/dialogs/tests/bitmapfile_test.cpp — bitmap files made by ImageMagick
// read pixel for pixel as ImageMagick itself reads them; damaged headers
// refused with their reason and the caller's bitmap left alone; and seeded
// mutations of valid files read without leaving their bytes (the sanitizers
// stop the test otherwise). QAN_FUZZ_ITERATIONS runs more.
#include "viewer/dialogs/bitmapfile.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace bitmapfile_test {

using qantest::Bytes;
using viewer::BitmapFileError;

// Checks the bitmap reader with files that ImageMagick's convert command makes while the tests
// run, so that command must be installed. The table of small images below feeds all three tests:
// one compares every pixel with ImageMagick's own reading, one patches or cuts a good file and
// expects a particular error, and one mutates the files at random. The first two load through a
// real file and a bitmap handle, while the mutations go straight to the decoder in memory.
struct Made {
    const char* what;
    const char* options;   // ImageMagick's, before the output
    int width, height, bits;
};

// Odd widths: every depth has rows that need padding to 4 bytes.
const Made kMade[] = {
    {"1-bit", "-size 5x3 xc:white -fill black -draw \"point 1,1 point 4,2\" -type bilevel", 5, 3, 1},
    {"4-bit", "-size 7x3 gradient:red-blue -colors 12 -type palette", 7, 3, 4},
    {"8-bit", "-size 6x5 plasma:fractal -colors 200 -type palette", 6, 5, 8},
};

// The BMP3 prefix asks for the version 3 layout with its 40-byte info header, on which the fixed
// offsets in these tests rely. The command's output is dropped, so a failed command shows up only
// when a caller checks the bytes.
std::filesystem::path make(const std::filesystem::path& folder, const std::string& name, const std::string& options,
                           const char* compression = "None")
{
    const std::filesystem::path out = folder / name;
    qantest::commandOutput("convert " + options + " -compress " + compression + " BMP3:" + out.string() + " 2>&1");
    return out;
}

Bytes bytesOf(const std::filesystem::path& path)
{
    const std::string text = qantest::fileContent(path);
    return Bytes(text.begin(), text.end());
}

BitmapFileError load(const std::filesystem::path& path, plat::BitmapHandle& bitmap)
{
    plat::File file;
    EXPECT_EQ(file.open(path.string(), plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting), 0u);
    // Starts as an error so that a loader reporting success without setting the code is caught by
    // the comparison below.
    BitmapFileError error = BitmapFileError::noBitmap;
    const bool loaded = viewer::LoadBitmapFile(bitmap, file, &error);
    // The return value and the error code must agree: true exactly when the code is none.
    EXPECT_EQ(loaded, error == BitmapFileError::none);
    return error;
}

TEST(BitmapFile, EachDepthReadsAsImageMagickReadsIt)
{
    const std::filesystem::path folder = qantest::freshFolder();
    for (const Made& m : kMade) {
        const std::filesystem::path file = make(folder, std::string(m.what) + ".bmp", m.options);
        const Bytes bytes = bytesOf(file);
        // The file header takes 14 bytes and the info header 40, so a longer file makes the byte
        // accesses below valid.
        ASSERT_GT(bytes.size(), 54u) << m.what;
        // Bytes 28 and 30 are the low bytes of the bit count and the compression field. They
        // confirm that ImageMagick really made the depth under test, as it could have picked
        // another for so few colours.
        ASSERT_EQ(bytes[28], m.bits) << m.what;
        ASSERT_EQ(bytes[30], 0) << m.what << ": uncompressed";
        plat::BitmapHandle bitmap;
        ASSERT_EQ(load(file, bitmap), BitmapFileError::none) << m.what;
        const std::optional<plat::Image> image = plat::bitmapImage(bitmap);
        ASSERT_TRUE(image) << m.what;
        ASSERT_EQ(image->width, m.width) << m.what;
        ASSERT_EQ(image->height, m.height) << m.what;
        // ImageMagick's own reading: rows top first, red, green, blue.
        const std::string rgb = qantest::commandOutput("convert " + file.string() + " -depth 8 rgb:-");
        ASSERT_EQ(rgb.size(), std::size_t(m.width) * std::size_t(m.height) * 3) << m.what;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                // Three bytes per pixel with no row padding: in an image 5 wide, pixel (2, 1)
                // starts at (1 * 5 + 2) * 3 = 21.
                const std::size_t at = (std::size_t(y) * std::size_t(m.width) + std::size_t(x)) * 3;
                // The alpha byte is expected to be fully opaque. Each char goes through an
                // unsigned byte first, because a negative one would spread its sign over the
                // higher colour bits.
                const std::uint32_t expected = 0xFF000000u | std::uint32_t(std::uint8_t(rgb[at])) << 16 |
                                               std::uint32_t(std::uint8_t(rgb[at + 1])) << 8 | std::uint8_t(rgb[at + 2]);
                ASSERT_EQ(image->pixel(x, y), expected) << m.what << " at " << x << "," << y;
            }
        plat::deleteBitmap(bitmap);
    }
}

// Writes the value low byte first, as bitmap headers store it: 257 becomes 01 01 00 00. Bytes at
// to at + 3 must exist already, since nothing is added.
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

TEST(BitmapFile, DamagedOrUnreadableFilesAreRefusedAndTheBitmapKept)
{
    const std::filesystem::path folder = qantest::freshFolder();
    const Bytes good = bytesOf(make(folder, "good.bmp", kMade[2].options));   // 8-bit, 256 colours, 6x5
    // 256 colours of 4 bytes make 1024, and a row of 6 one-byte pixels is padded to 8, for 5 rows:
    // 1118 bytes in all. The offsets and cuts below hold only for this layout.
    ASSERT_EQ(good.size(), 14u + 40u + 1024u + 8u * 5u);
    const Bytes rle = bytesOf(make(folder, "rle.bmp", kMade[2].options, "RLE"));
    const Bytes deep = bytesOf(make(folder, "deep.bmp", "-size 3x2 xc:red -type truecolor"));
    // These checks make sure that the two extra files really are 24-bit and run-length coded.
    // Otherwise their cases would be testing something else.
    ASSERT_TRUE(deep.size() > 54 && deep[28] == 24);
    ASSERT_TRUE(rle.size() > 54 && rle[30] == 1);

    struct Case {
        const char* what;
        Bytes bytes;
        BitmapFileError error;
    };
    // Copies the good file with one header field changed. The offsets used are 10 for the start of
    // the pixels, 14 for the info header's size, 18 for width, 22 for height and 46 for the number
    // of colours used.
    const auto with = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        put32(b, at, v);
        return b;
    };
    const auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)); };
    // Each case breaks one thing, so that a single check has to catch it. Cut to 40 bytes, the
    // file has its first header but only 26 bytes of the second. With a height of 6 the rows need
    // 48 bytes where the file holds 40.
    const Case cases[] = {
        {"empty", {}, BitmapFileError::shortFileHeader},
        {"13 bytes", cut(13), BitmapFileError::shortFileHeader},
        {"no BM", [&] { Bytes b = good; b[0] = 'P'; return b; }(), BitmapFileError::notBitmap},
        {"info header cut", cut(40), BitmapFileError::shortInfoHeader},
        {"info header of 12 bytes", with(14, 12), BitmapFileError::unknownHeader},
        {"info header of 4 GB", with(14, 0xFFFFFFFF), BitmapFileError::unknownHeader},
        {"run-length coded", rle, BitmapFileError::compressed},
        {"24 bits", deep, BitmapFileError::bitCount},
        {"32 bits claimed", [&] { Bytes b = good; b[28] = 32; return b; }(), BitmapFileError::bitCount},
        {"top-down", with(22, std::uint32_t(-5)), BitmapFileError::badSize},
        {"no width", with(18, 0), BitmapFileError::badSize},
        {"huge width", with(18, 0x7FFFFFFF), BitmapFileError::badSize},
        {"huge height", with(22, 0x40000000), BitmapFileError::badSize},
        {"more colours than 8 bits hold", with(46, 257), BitmapFileError::badColourTable},
        {"colour table cut", cut(14 + 40 + 1000), BitmapFileError::badColourTable},
        {"pixels inside the colour table", with(10, 54), BitmapFileError::badPixelOffset},
        {"pixels past the end", with(10, 0xFFFFFFF0), BitmapFileError::badPixelOffset},
        {"last row cut", cut(good.size() - 1), BitmapFileError::shortPixels},
        {"taller than the pixels", with(22, 6), BitmapFileError::shortPixels},
    };
    plat::Image kept;
    kept.width = 1, kept.height = 1, kept.pixels = {0xFF123456};
    const plat::BitmapHandle before = plat::createBitmap(kept);
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / "damaged.bmp";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        // The handle goes in holding a valid bitmap and must come out the same, so a refused file
        // costs the caller nothing.
        plat::BitmapHandle bitmap = before;
        EXPECT_EQ(load(file, bitmap), c.error) << c.what;
        EXPECT_EQ(bitmap, before) << c.what;
        // Each error needs a text that differs from the one for success.
        EXPECT_STRNE(viewer::bitmapFileErrorText(c.error), viewer::bitmapFileErrorText(BitmapFileError::none));
    }
    // A short colour table (the used-colour count) is read as the file says.
    Bytes shortTable = good;
    // Two used colours take 8 bytes, so the other 1016 bytes of the table are removed and the
    // pixel offset moves from 1078 to 62.
    put32(shortTable, 46, 2);
    shortTable.erase(shortTable.begin() + 54 + 8, shortTable.begin() + 54 + 1024);
    put32(shortTable, 10, 54 + 8);
    // Only indexes 0 and 1 exist in the short table, so every pixel byte is brought down to one of
    // them.
    for (std::size_t i = 54 + 8; i < shortTable.size(); ++i)
        shortTable[i] = std::uint8_t(i & 1);
    plat::Image image;
    ASSERT_EQ(viewer::decodeBitmapFile(shortTable.data(), shortTable.size(), image), BitmapFileError::none);
    // Colours are stored as blue, green, red. The first stored pixel, at offset 62, has index 0,
    // and because rows are stored bottom first it belongs to row 4, the lowest of five.
    const std::uint32_t first = 0xFF000000u | std::uint32_t(good[56]) << 16 | std::uint32_t(good[55]) << 8 | good[54];
    EXPECT_EQ(image.pixel(0, 4), first);
}

// An unset, non-numeric, zero or negative setting falls back to 3000 rounds.
int fuzzIterations()
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 3000;
}

TEST(BitmapFile, SeededMutationsStayInsideTheirBytes)
{
    const std::filesystem::path folder = qantest::freshFolder();
    std::vector<Bytes> seeds;
    for (const Made& m : kMade)
        seeds.push_back(bytesOf(make(folder, std::string(m.what) + ".bmp", m.options)));
    // bitmapfile_fuzzer's seeds and finds in the tree.
    for (const auto& entry : std::filesystem::directory_iterator(QAN_BITMAP_SEEDS))
        seeds.push_back(bytesOf(entry.path()));
    // Values at the edges: zero, small counts, the header sizes 14, 40 and 54, and numbers that
    // overflow signed or unsigned size arithmetic.
    static const std::uint32_t words[] = {0, 1, 2, 4, 8, 14, 40, 54, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000, 0x80000000};
    // The fixed seed gives the same random numbers in each run, so a failure can be reproduced.
    std::mt19937 random(158);
    int decoded = 0;
    for (int i = 0; i < fuzzIterations(); ++i) {
        // A fresh copy each round, so damage does not pile up from one round to the next.
        Bytes data = seeds[std::size_t(i) % seeds.size()];
        // The limit is drawn again at every turn, which gives one to three mutations: the first
        // always happens, and a fourth never can.
        for (int n = 0; n < 1 + int(random() % 3); ++n) {
            const std::size_t at = random() % data.size();
            switch (random() % 4) {
            case 0:
                data[at] ^= std::uint8_t(1u << (random() % 8));
                break;
            case 1:   // a header word made large, small or odd
                // The highest word starts at 2 + 4 * 13 = 54 and ends at 58, which is why shorter
                // data is left alone. Starting from 2 lines the words up with the header's 32-bit
                // fields.
                if (data.size() >= 58) {
                    const std::size_t word = 2 + 4 * (random() % 14);
                    put32(data, word, words[random() % std::size(words)] + std::uint32_t(random() % 3));
                }
                break;
            case 2:
                // At least one byte stays, because the next mutation takes a remainder by the
                // size.
                data.resize(std::max<std::size_t>(at, 1));
                break;
            default:
                data.insert(data.begin() + std::ptrdiff_t(at), std::uint8_t(random()));
            }
        }
        plat::Image image;
        if (viewer::decodeBitmapFile(data.data(), data.size(), image) == BitmapFileError::none) {
            ++decoded;
            ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height));
        }
    }
    // Guards the test itself: if every mutation were refused, the pixel decoding would never have
    // run.
    EXPECT_GT(decoded, 0);
}

} // namespace bitmapfile_test
