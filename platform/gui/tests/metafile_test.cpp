// Windows metafiles recorded behind the device context: their bytes, their
// playback and what libwmf reads of them.

#include "platform/gdisurface.h"
#include "platform/gui/tests/fuzz/metafile_input.h"
#include "platform/metafile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace plat::gdi {
namespace {


// Builds patterned device-independent bitmaps, records drawing calls into metafiles and checks the
// result three ways: byte by byte, by playing it into a window and comparing pixels, and by
// converting it with the external wmf2svg program. The round trip goes from a recording context
// through closeMetafile to raw bytes, and from those bytes back to a metafile that must play the
// same. Damaged bytes must come back as null, and a folder of seed files runs through the same
// reader. Metafiles are raw pointers that each test deletes itself, so bytes held by reference are
// good only until then.
struct Image {
    std::vector<std::uint8_t> info;   // header and colour table
    std::vector<std::uint8_t> rows;
    const BITMAPINFO* bitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// A patterned image of the depth; negative height for top-down rows.
Image patterned(std::int32_t width, std::int32_t height, std::uint16_t depth)
{
    Image image;
    // The table has room for 256 entries at each depth, which keeps the header at offset 0 and the
    // colours at offset 40. True colour rows do not use the table.
    image.info.assign(40 + 4 * 256, 0);
    BITMAPINFOHEADER h{40, width, height, 1, depth, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(image.info.data(), &h, sizeof h);
    auto* table = reinterpret_cast<RGBQUAD*>(image.info.data() + 40);
    // RGBQUAD is ordered blue, green, red. The three ramps differ, so swapped channels or a wrong
    // index change the colour; green wraps at 256, so entry 40 has 280 - 256 = 24.
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{std::uint8_t(255 - i), std::uint8_t(i * 7), std::uint8_t(i), 0};
    // Rows are padded to whole 32-bit units: 62 pixels of 24 bits are 1488 bits, which round up to
    // 47 units or 188 bytes, two more than the pixels need.
    const std::size_t stride = (std::size_t(width) * depth + 31) / 32 * 4;
    const std::size_t lines = std::size_t(height < 0 ? -height : height);
    image.rows.assign(stride * lines, 0);
    for (std::size_t y = 0; y < lines; ++y)
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
            std::uint8_t* row = image.rows.data() + y * stride;
            // The cast keeps the low byte: at x 61, y 123 the sum is 674, stored as 162.
            const auto v = std::uint8_t(x * 5 + y * 3);
            switch (depth) {
            // The leftmost pixel is the highest bit of its byte. The bits are only ever set, which
            // relies on the rows having been zeroed. The pattern is diagonal stripes three pixels
            // wide.
            case 1: row[x / 8] |= std::uint8_t(((x + y) / 3 % 2) << (7 - x % 8)); break;
            case 8: row[x] = v; break;
            default:
                row[3 * x] = v;
                row[3 * x + 1] = std::uint8_t(x * 11);
                row[3 * x + 2] = std::uint8_t(y * 13);
            }
        }
    return image;
}

// Differences are counted and reported once, not pixel by pixel. A failed ASSERT in here leaves
// only this helper, and the calling test carries on.
void expectSamePixels(const Dc& a, const Dc& b, const char* what)
{
    ASSERT_EQ(a.width(), b.width());
    int differing = 0;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differing, 0) << what;
}

TEST(Metafile, ThumbnailPictureRecordsStandardBytesAndPlaysBackItsPixels)
{
    // A page fitted to 62 x 124 copied as a 96 x 124 box onto white, as the
    // engines make their thumbnail pictures.
    std::unique_ptr<Dc> page(Dc::createMemory(DeviceKind::trueColour));
    const Image image = patterned(62, 124, 24);
    Bitmap* bitmap = createDIBitmap(*page, image.bitmapInfo()->bmiHeader);
    ASSERT_EQ(setDIBits(*page, bitmap, 0, 124, image.rows.data(), image.bitmapInfo(), DIB_RGB_COLORS), 124);
    page->select(bitmap);
    Dc* recording = Dc::createMetafile();
    recording->fillRect(RECT{0, 0, 96, 124}, WHITE_BRUSH);
    // The source box is 34 columns wider than the 62 pixel page. Those columns have no source
    // pixels, so the white filled before must remain there.
    ASSERT_TRUE(recording->stretchBlt(0, 0, 96, 124, *page, 0, 0, 96, 124, SRCCOPY));
    Metafile* picture = closeMetafile(recording);
    ASSERT_NE(picture, nullptr);

    const std::vector<std::uint8_t>& bytes = metafileBytes(picture);
    // Reads a little-endian 16-bit word at a byte offset, not a word index; 32-bit fields are put
    // together from two of them, low word first.
    const auto word = [&](std::size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(word(0), 1u) << "memory metafile";
    EXPECT_EQ(word(2), 9u) << "header words";
    EXPECT_EQ(word(4), 0x300u) << "version";
    EXPECT_EQ((word(6) | word(8) << 16) * 2, bytes.size()) << "size in words";
    EXPECT_EQ(word(10), 2u) << "objects";
    // The closing record is three words long with function 0. The record list read below does not
    // include it.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 6, bytes.end()), (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0}));
    std::vector<MetaRecord> records;
    ASSERT_TRUE(readMetaRecords(bytes.data(), bytes.size(), records));
    std::vector<std::uint16_t> functions;
    for (const MetaRecord& r : records)
        functions.push_back(r.function);
    // The fill becomes the first seven records: brush and pen made, both selected, the rectangle,
    // both deleted. The copy is the single last one, carrying its bitmap with it.
    EXPECT_EQ(functions, (std::vector<std::uint16_t>{META_CREATEBRUSHINDIRECT, META_CREATEPENINDIRECT,
                                                     META_SELECTOBJECT, META_SELECTOBJECT, META_RECTANGLE,
                                                     META_DELETEOBJECT, META_DELETEOBJECT, META_STRETCHDIB}));
    // A record's size counts its own header, two words of length and one of function. One with 2
    // bytes of parameters is therefore 4 words.
    std::uint32_t largest = 0;
    for (const MetaRecord& r : records)
        largest = std::max<std::uint32_t>(largest, std::uint32_t(r.parameterBytes / 2 + 3));
    EXPECT_EQ(word(12) | word(14) << 16, largest);

    // Played back over black: the page where it was, white beside it; the
    // bytes handed round through memory play the same.
    Window shown(96, 124, DeviceKind::trueColour), again(96, 124, DeviceKind::trueColour);
    // Black shows up any pixel the picture fails to paint. The second window needs no such fill,
    // as the picture covers all 96 x 124 pixels.
    shown.dc().fillRect(RECT{0, 0, 96, 124}, BLACK_BRUSH);
    ASSERT_TRUE(playMetafile(shown.dc(), picture));
    int wrong = 0;
    for (std::int32_t y = 0; y < 124; ++y)
        for (std::int32_t x = 0; x < 96; ++x)
            wrong += shown.dc().pixel(x, y) != (x < 62 ? page->pixel(x, y) : 0xFFFFFFu);
    EXPECT_EQ(wrong, 0);
    // The call without a buffer returns the size needed, which sizes the vector for the call that
    // copies.
    std::vector<std::uint8_t> copy(getMetaFileBitsEx(picture, 0, nullptr));
    ASSERT_EQ(getMetaFileBitsEx(picture, std::uint32_t(copy.size()), copy.data()), copy.size());
    Metafile* fromBits = setMetaFileBitsEx(std::uint32_t(copy.size()), copy.data());
    ASSERT_NE(fromBits, nullptr);
    ASSERT_TRUE(playMetafile(again.dc(), fromBits));
    expectSamePixels(shown.dc(), again.dc(), "from its bits");

    // libwmf reads it, with and without the placeable header.
    const auto folder = qantest::freshFolder();
    const std::vector<std::uint8_t> placeable = placeableMetafile(picture, RECT{0, 0, 96, 124}, 96);
    Metafile* unwrapped = setMetaFileBitsEx(std::uint32_t(placeable.size()), placeable.data());
    ASSERT_NE(unwrapped, nullptr) << "the placeable header is accepted";
    // The placeable header is taken off on reading, so what is kept equals the plain bytes
    // exactly.
    EXPECT_EQ(metafileBytes(unwrapped), bytes);
    for (const auto& [name, content] : {std::pair{"plain.wmf", bytes}, std::pair{"placeable.wmf", placeable}}) {
        const auto file = folder / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the converter opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        // Error output is joined to the result, so a failed conversion explains itself in the
        // message below.
        const std::string svg = qantest::commandOutput("wmf2svg '" + file.string() + "' 2>&1");
        EXPECT_NE(svg.find("<svg"), std::string::npos) << name << ": " << svg.substr(0, 400);
        EXPECT_NE(svg.find("<image"), std::string::npos) << name << ": the page bitmap";
    }
    for (Metafile* m : {picture, fromBits, unwrapped})
        deleteMetaFile(m);
    // The page outlives the bitmap until the end of the test, so it lets go of it first.
    page->select(nullptr);
    deleteObject(bitmap);
}

TEST(Metafile, RecordedImagesPlayAsTheyDrawDirectly)
{
    struct Case {
        const char* what;
        std::int32_t width, height;
        std::uint16_t depth;
        RECT to;   // destination left, top, width, height
    } cases[] = {
        {"bilevel, same size", 40, 30, 1, {5, 6, 40, 30}},
        {"bilevel, doubled", 40, 30, 1, {0, 0, 80, 60}},
        {"palette, shrunk", 50, 40, 8, {3, 3, 25, 20}},
        {"true colour bottom-up", 30, 20, 24, {10, 0, 30, 20}},
        {"true colour top-down, stretched", 30, -20, 24, {0, 10, 70, 35}},
    };
    for (const Case& c : cases) {
        const Image image = patterned(c.width, c.height, c.depth);
        const std::int32_t rows = c.height < 0 ? -c.height : c.height;
        Window direct(90, 70, DeviceKind::trueColour), played(90, 70, DeviceKind::trueColour);
        // The result counts source rows, not rows drawn: the doubled case returns 30 though it
        // fills 60. Recording must return the same count.
        EXPECT_EQ(stretchDIBits(direct.dc(), c.to.left, c.to.top, c.to.right, c.to.bottom, 0, 0, c.width, rows,
                                image.rows.data(), image.bitmapInfo(), DIB_RGB_COLORS, SRCCOPY),
                  rows)
            << c.what;
        Dc* recording = Dc::createMetafile();
        EXPECT_EQ(stretchDIBits(*recording, c.to.left, c.to.top, c.to.right, c.to.bottom, 0, 0, c.width, rows,
                                image.rows.data(), image.bitmapInfo(), DIB_RGB_COLORS, SRCCOPY),
                  rows)
            << c.what;
        Metafile* m = closeMetafile(recording);
        ASSERT_TRUE(playMetafile(played.dc(), m)) << c.what;
        expectSamePixels(direct.dc(), played.dc(), c.what);
        deleteMetaFile(m);
    }
}

TEST(Metafile, DamagedBytesAreRefused)
{
    MetafileRecorder recorder;
    recorder.setMapMode(1);
    recorder.setBkColor(0xFFFFFF);
    recorder.textOut(2, 3, "abc");
    Metafile* good = recorder.close();
    // A copy, since the metafile is deleted on the next line and the bytes serve every case below.
    const std::vector<std::uint8_t> bytes = metafileBytes(good);
    deleteMetaFile(good);
    // Offsets count from the start of the file: the header takes 18 bytes, so bytes 18 to 21 are
    // the first record's length in words. Setting byte 20 to 0x7F makes that length at least
    // 0x7F0000 words.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        {"cut inside the header", [](auto& b) { b.resize(10); }},
        {"without the end record", [](auto& b) { b.resize(b.size() - 6); }},
        {"a record of no size", [](auto& b) { b[18] = b[19] = b[20] = b[21] = 0; }},
        {"a record larger than the bytes", [](auto& b) { b[20] = 0x7F; }},
        {"an unknown header type", [](auto& b) { b[0] = 7; }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = bytes;
        c.damage(bad);
        EXPECT_EQ(setMetaFileBitsEx(std::uint32_t(bad.size()), bad.data()), nullptr) << c.what;
    }
    // The untouched bytes are still accepted, so each refusal above comes from its damage.
    Metafile* back = setMetaFileBitsEx(std::uint32_t(bytes.size()), bytes.data());
    ASSERT_NE(back, nullptr);
    std::vector<MetaRecord> records;
    ASSERT_TRUE(readMetaRecords(bytes.data(), bytes.size(), records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].function, META_TEXTOUT);
    // The text's length fills the first two parameter bytes, and the characters follow.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[2].parameters) + 2, 3), "abc");
    deleteMetaFile(back);
}

// The fuzzer's seeds and finds (tests/fuzz/metafile_input.h aborts on a
// wrong reading); a seed not named "refused-" is a picture that plays.
TEST(Metafile, EverySeedIsTakenOrRefused)
{
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_METAFILE_SEEDS)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The first eight bytes of a seed come before the metafile itself and are skipped below; a
        // shorter file would make the size subtraction wrap round.
        ASSERT_GE(bytes.size(), 8u);
        metafilefuzz::readPicture(bytes.data(), bytes.size());
        // Searching back from position 0 can match only at the start, so this tests for the
        // prefix.
        if (name.rfind("refused-", 0) != 0) {
            Metafile* picture = setMetaFileBitsEx(std::uint32_t(bytes.size() - 8), bytes.data() + 8);
            ASSERT_NE(picture, nullptr);
            Window shown(48, 36, DeviceKind::trueColour);
            EXPECT_TRUE(playMetafile(shown.dc(), picture));
            deleteMetaFile(picture);
        }
        ++seeds;
    }
    // An empty or nearly empty seed folder would otherwise pass without testing anything.
    EXPECT_GE(seeds, 5u);
}

} // namespace
} // namespace plat::gdi
