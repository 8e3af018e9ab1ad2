// The bitmap, GIF, PCX and DCX readers on small files built here: palettes
// and their normalisation, headers they refuse, windows that are the file's
// own bytes, and steps that end for want of data and are taken again once
// the data have come.

#include "imaging/rasterformats/bmp/bmpsrc.h"
#include "imaging/rasterformats/rasterio.h"
#include "imaging/rasterformats/tests/rastertesting.h"

#include <array>

namespace {

using namespace vexa;
using namespace vexa::test;

void putLe(Bytes& b, std::size_t at, std::uint32_t v, int bytes)
{
    if (b.size() < at + bytes)
        b.resize(at + bytes);
    for (int i = 0; i < bytes; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

struct BmpShape {
    std::uint32_t headerSize = 40;
    std::int32_t width = 8, height = 2;
    std::uint16_t bits = 1;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t pelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;   // red, green, blue
    Bytes data;                                         // empty: rows of zeros
    std::int64_t dataOffset = -1;                       // -1: after the palette
};

Bytes bmpFile(const BmpShape& s)
{
    Bytes b(14);
    b[0] = 'B';
    b[1] = 'M';
    if (s.headerSize == 12) {
        putLe(b, 14, 12, 4);
        putLe(b, 18, std::uint32_t(s.width), 2);
        putLe(b, 20, std::uint32_t(s.height), 2);
        putLe(b, 22, 1, 2);
        putLe(b, 24, s.bits, 2);
    } else {
        putLe(b, 14, s.headerSize, 4);
        putLe(b, 18, std::uint32_t(s.width), 4);
        putLe(b, 22, std::uint32_t(s.height), 4);
        putLe(b, 26, 1, 2);
        putLe(b, 28, s.bits, 2);
        putLe(b, 30, s.compression, 4);
        putLe(b, 34, s.imageSize, 4);
        putLe(b, 38, s.pelsPerMetre, 4);
        putLe(b, 42, s.pelsPerMetre, 4);
        putLe(b, 46, s.coloursUsed, 4);
        b.resize(14 + s.headerSize);
    }
    for (const auto& c : s.palette) {
        b.insert(b.end(), {c[2], c[1], c[0]});
        if (s.headerSize != 12)
            b.push_back(0);
    }
    const std::uint32_t offset = s.dataOffset < 0 ? std::uint32_t(b.size()) : std::uint32_t(s.dataOffset);
    Bytes data = s.data;
    if (data.empty() && s.compression == 0)
        data.assign((std::size_t(s.bits) * s.width + 31) / 32 * 4 * std::size_t(std::abs(s.height)), 0);
    if (b.size() < offset)
        b.resize(offset);
    b.insert(b.end(), data.begin(), data.end());
    putLe(b, 10, offset, 4);
    putLe(b, 2, std::uint32_t(b.size()), 4);
    return b;
}

TEST(BitmapReader, TwoColourPalettesBecomeBlackAndWhite)
{
    using Colour = std::array<std::uint8_t, 3>;
    const Colour black{0, 0, 0}, white{255, 255, 255}, darkBlue{0, 0, 100}, yellow{255, 255, 0};
    struct Case {
        Colour first, second;
        Colour expectedFirst;
        std::uint32_t negate;
    } cases[] = {
        {black, white, black, 0}, {white, black, black, 1}, {darkBlue, yellow, black, 0}, {yellow, darkBlue, black, 1},
    };
    for (const Case& c : cases) {
        BmpShape shape;
        shape.palette = {c.first, c.second};
        Stream s = drain(*readerOf(bmpFile(shape), "KW7_BMP"));
        ASSERT_EQ(s.error, 0u);
        const EncDesc* e = s.nth<ImageMetaobj>(kMetaImage).presentationEncoding();
        const std::uint8_t* rgb = nullptr;
        std::uint32_t n = 0;
        ASSERT_EQ(e->colour()->getRGBPalette(rgb, n), 0u);
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(Colour({rgb[0], rgb[1], rgb[2]}), c.expectedFirst) << int(c.first[2]);
        EXPECT_EQ(e->negative(), c.negate) << int(c.first[2]);
        EXPECT_EQ(e->lineOrder(), 0u) << "rows are stored bottom-up";
    }
}

TEST(BitmapReader, PalettesResolutionsAndTheDataWindow)
{
    std::vector<std::array<std::uint8_t, 3>> greys(256);
    for (int i = 0; i < 256; ++i)
        greys[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    // The colours-used field does not shorten a palette that the file holds
    // whole; no resolution is 100 an inch.
    BmpShape eight;
    eight.bits = 8;
    eight.width = 5;
    eight.coloursUsed = 16;
    eight.palette = greys;
    const Bytes file = bmpFile(eight);
    Stream s = drain(*readerOf(file, "KW7_BMP"));
    ASSERT_EQ(s.error, 0u);
    auto& image = s.nth<ImageMetaobj>(kMetaImage);
    EXPECT_EQ(image.presentationEncoding()->colourSpace(), kColourGrey256);
    EXPECT_NEAR(image.xResolution().value().value(), 39.37, 1e-9);
    EXPECT_EQ(image.xResolution().getUnit(), raster::kUnitCentimetre);
    // The window is the file's data: from the data offset, rows padded to 4.
    auto* window = dynamic_cast<DsBmpSrc*>(image.coded());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowOffset(), std::int32_t(14 + 40 + 1024));
    EXPECT_EQ(window->windowSize(), 8 * 2);
    std::unique_ptr<ByteSrc> copy(window->clone());
    Bytes read(64);
    std::int32_t got = 0;
    ASSERT_EQ(copy->read(read.data(), 64, got), 0u);
    read.resize(std::size_t(got));
    EXPECT_EQ(read, Bytes(file.end() - 16, file.end()));

    // A palette cut short by the data behind it is read as far as it goes.
    BmpShape shortPalette = eight;
    shortPalette.palette.resize(16);
    shortPalette.coloursUsed = 0;
    s = drain(*readerOf(bmpFile(shortPalette), "KW7_BMP"));
    ASSERT_EQ(s.error, 0u);
    EXPECT_EQ(s.nth<ImageMetaobj>(kMetaImage).presentationEncoding()->colour()->entryCount(), 256u);
    EXPECT_EQ(rgbOfImage(s.nth<ImageMetaobj>(kMetaImage)).pixels, Bytes(5 * 2 * 3, 0));

    // The core header's palette has three bytes an entry.
    BmpShape core;
    core.headerSize = 12;
    core.bits = 4;
    for (int i = 0; i < 16; ++i)
        core.palette.push_back({std::uint8_t(i * 16), 7, std::uint8_t(255 - i)});
    core.data.assign(8, 0x33);
    s = drain(*readerOf(bmpFile(core), "KW7_BMP"));
    ASSERT_EQ(s.error, 0u);
    const Rgb rgb = rgbOfImage(s.nth<ImageMetaobj>(kMetaImage));
    ASSERT_GE(rgb.pixels.size(), 3u);
    EXPECT_EQ(Bytes(rgb.pixels.begin(), rgb.pixels.begin() + 3), (Bytes{48, 7, 252}));
}

TEST(BitmapReader, RefusesHeadersItCannotReadAndEndlessArrays)
{
    struct Case {
        const char* what;
        std::function<void(BmpShape&)> change;
        std::uint16_t code;
    } cases[] = {
        {"header of 13 bytes", [](BmpShape& s) { s.headerSize = 13; }, 1107},
        {"top-down rows", [](BmpShape& s) { s.height = -2; }, 1107},
        {"a data size beyond 32 bits", [](BmpShape& s) { s.width = 0x7FFFFFF0; s.height = 0x100; s.data = {0}; }, 1107},
        {"RLE8 without an image size", [](BmpShape& s) { s.bits = 8; s.compression = 1; s.data = {0, 1}; }, 1107},
        {"Huffman on 8 bits", [](BmpShape& s) { s.bits = 8; s.compression = 3; s.imageSize = 2; s.data = {0, 1}; }, 1107},
        {"16 bits a pixel", [](BmpShape& s) { s.bits = 16; }, 1107},
        {"data beyond the end", [](BmpShape& s) { s.data = {0, 0}; }, 1105},
    };
    for (const Case& c : cases) {
        BmpShape shape;
        shape.palette = {{0, 0, 0}, {255, 255, 255}};
        c.change(shape);
        Stream s = drain(*readerOf(bmpFile(shape), "KW7_BMP"));
        EXPECT_EQ(codeOf(s.error), c.code) << c.what;
        EXPECT_EQ(s.shape, "") << c.what;
    }
    // An icon alone is no image; a one-byte file is too short to say.
    Bytes icon = {'I', 'C', 26, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 8, 0, 16, 0, 1, 0, 1, 0};
    EXPECT_EQ(drain(*readerOf(icon, "KW7_BMP")).shape, "256");
    EXPECT_EQ(codeOf(drain(*readerOf(Bytes{'B'}, "KW7_BMP")).error), 1105);

    // An array whose last entry leads back to itself or to an earlier one:
    // a bitmap at 0, icons at 84 and 124.
    BmpShape one;
    one.palette = {{0, 0, 0}, {255, 255, 255}};
    for (std::uint32_t back : {124u, 84u}) {
        auto header = [](Bytes& to, std::uint32_t next) {
            const std::size_t at = to.size();
            to.insert(to.end(), {'B', 'A'});
            putLe(to, at + 2, 14, 4);
            putLe(to, at + 6, next, 4);
            putLe(to, at + 10, 0, 4);
        };
        Bytes array;
        header(array, 84);
        Bytes bitmap = bmpFile(one);
        putLe(bitmap, 10, 62 + 14, 4);   // the data offset counts from the stream's start
        array.insert(array.end(), bitmap.begin(), bitmap.end());
        header(array, 124);
        array.insert(array.end(), icon.begin(), icon.end());
        header(array, back);
        array.insert(array.end(), icon.begin(), icon.end());
        ASSERT_EQ(array.size(), 164u);
        Stream s = drain(*readerOf(array, "KW7_BMP"));
        EXPECT_EQ(codeOf(s.error), 1107) << back;
        EXPECT_EQ(s.shape, "512") << back;
    }
}

// A source that receives its bytes in two parts.
struct Arriving {
    NfyBufSrc* source = new NfyBufSrc();
    Bytes whole;
    std::size_t first;
    Arriving(Bytes bytes, std::size_t cut) : whole(std::move(bytes)), first(cut)
    {
        source->append(copy(0, first), std::int32_t(first), true);
    }
    void rest()
    {
        source->append(copy(first, whole.size() - first), std::int32_t(whole.size() - first), true);
        source->setComplete();
    }
    void* copy(std::size_t at, std::size_t n)
    {
        void* block = nullptr;
        vexamem_Allocate(std::uint32_t(n ? n : 1), &block, __LINE__, "test");
        std::memcpy(block, whole.data() + at, n);
        return block;
    }
};

TEST(BitmapReader, AStepThatRanOutOfDataIsTakenAgainWhenTheyCome)
{
    BmpShape shape;
    shape.palette = {{0, 0, 0}, {255, 255, 255}};
    shape.data.assign(8, 0xFF);
    Arriving file(bmpFile(shape), 40);
    auto pipe = readerOf(file.source, "KW7_BMP");
    Metaobj* m = nullptr;
    EXPECT_EQ(codeOf(pipe->getNext(m)), 1105);
    EXPECT_EQ(m, nullptr);
    file.rest();
    Stream s = drain(*pipe);
    EXPECT_EQ(s.error, 0u);
    EXPECT_EQ(s.shape, "512 256");
}

// A GIF of one 1 x 1 image whose pixel is 0, with the given colour tables
// (entries of red, green, blue; none when empty).
Bytes gifFile(const Bytes& global, const Bytes& local, const char* signature = "GIF89a", int images = 1)
{
    Bytes b(signature, signature + 6);
    auto bitsOf = [](const Bytes& t) { std::uint8_t k = 0; while ((3u << (k + 1)) < t.size()) ++k; return k; };
    b.insert(b.end(), {1, 0, 1, 0});
    b.push_back(global.empty() ? 0 : std::uint8_t(0x80 | bitsOf(global)));
    b.insert(b.end(), {0, 0});
    b.insert(b.end(), global.begin(), global.end());
    b.insert(b.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});   // a comment
    for (int i = 0; i < images; ++i) {
        b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0});
        b.push_back(local.empty() ? 0 : std::uint8_t(0x80 | bitsOf(local)));
        b.insert(b.end(), local.begin(), local.end());
        b.insert(b.end(), {2, 2, 0x44, 0x01, 0});
    }
    b.push_back(0x3B);
    return b;
}

TEST(GifReader, ColourTablesAndTheirAbsence)
{
    Bytes sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.insert(sixteen.end(), {std::uint8_t(i * 9), 1, 2});
    Bytes thirtyTwo(32 * 3, 5), four(4 * 3, 9);
    struct Case {
        const char* what;
        Bytes global, local;
        std::uint8_t depth;
        std::uint32_t entries;
        std::uint32_t negative;
    } cases[] = {
        {"16 colours", sixteen, {}, 4, 16, 0},
        {"4 colours", four, {}, 4, 4, 0},
        {"32 colours in the image's own table", four, thirtyTwo, 8, 32, 0},
        {"white first of two", {255, 255, 255, 0, 0, 0}, {}, 1, 2, 1},
        {"black first of two", {0, 0, 0, 255, 255, 255}, {}, 1, 2, 0},
    };
    for (const Case& c : cases) {
        Stream s = drain(*readerOf(gifFile(c.global, c.local), "GIF"));
        ASSERT_EQ(s.error, 0u) << c.what;
        EXPECT_EQ(s.shape, "66 1024 512 128 256") << c.what;
        const EncDesc* e = s.nth<ImageMetaobj>(kMetaImage).presentationEncoding();
        EXPECT_EQ(e->depth(0), c.depth) << c.what;
        EXPECT_EQ(e->colour()->entryCount(), c.entries) << c.what;
        EXPECT_EQ(e->negative(), c.negative) << c.what;
    }
    // Without any table the values are greys, said with a warning.
    Stream bare = drain(*readerOf(gifFile({}, {}), "GIF"));
    ASSERT_EQ(bare.error, 0u);
    EXPECT_EQ(codeOf(bare.warnings), 1107);
    EXPECT_EQ(rgbOfImage(bare.nth<ImageMetaobj>(kMetaImage)).pixels, (Bytes{0, 0, 0}));
    Bytes noTable = gifFile({}, {});
    noTable[10] = 7;   // a screen of 256 colours, yet no table
    bare = drain(*readerOf(noTable, "GIF"));
    ASSERT_EQ(bare.error, 0u);
    EXPECT_EQ(bare.nth<ImageMetaobj>(kMetaImage).presentationEncoding()->colourSpace(), kColourGrey256);
}

TEST(GifReader, BlocksSignaturesAndTheDataWindow)
{
    const Bytes table = {0, 0, 0, 255, 255, 255};
    for (const char* bad : {"GIF88a", "gif89a"})
        EXPECT_EQ(codeOf(drain(*readerOf(gifFile(table, {}, bad), "GIF")).error), 1107) << bad;
    Bytes unknown = gifFile(table, {});
    unknown[unknown.size() - 1] = 0x2A;
    EXPECT_EQ(codeOf(drain(*readerOf(unknown, "GIF")).error), 1107);
    // Bytes after the trailer are never read.
    Bytes trailing = gifFile(table, {}, "GIF87a", 2);
    trailing.insert(trailing.end(), {0x2C, 0xFF, 0xFF});
    Stream s = drain(*readerOf(trailing, "GIF"));
    ASSERT_EQ(s.error, 0u);
    EXPECT_EQ(s.shape, "66 1024 512 1024 512 128 256");
    // The window runs from the code-size byte through the zero-length block.
    auto* window = dynamic_cast<DsBmpSrc*>(s.nth<ImageMetaobj>(kMetaImage).coded());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowSize(), 5);
    EXPECT_EQ(trailing[std::size_t(window->windowOffset())], 2);
    EXPECT_EQ(trailing[std::size_t(window->windowOffset() + 4)], 0);

    // A file that ends inside the second image: the first comes, the second
    // step fails for want of data and succeeds once they have come.
    Bytes whole = gifFile(table, {}, "GIF89a", 2);
    Arriving file(whole, whole.size() - 4);
    auto pipe = readerOf(file.source, "GIF");
    Stream first = drain(*pipe);
    EXPECT_EQ(first.shape, "66 1024 512 1024");
    EXPECT_EQ(codeOf(first.error), 1105);
    file.rest();
    Stream second = drain(*pipe);
    EXPECT_EQ(second.error, 0u);
    EXPECT_EQ(second.shape, "512 128 256");
}

// A PCX file of one plane of 8 bits: the window and, unless told not to,
// the 256-colour palette behind its marker.
Bytes pcxFile(std::uint16_t xMin, std::uint16_t yMin, std::uint16_t xMax, std::uint16_t yMax, bool marker = true,
              std::uint8_t version = 5, std::uint8_t bits = 8, std::uint8_t planes = 1)
{
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = version;
    b[2] = 1;
    b[3] = bits;
    putLe(b, 4, xMin, 2);
    putLe(b, 6, yMin, 2);
    putLe(b, 8, xMax, 2);
    putLe(b, 10, yMax, 2);
    putLe(b, 12, 300, 2);
    putLe(b, 14, 300, 2);
    b[65] = planes;
    const std::uint16_t width = std::uint16_t(xMax - xMin + 1);
    putLe(b, 66, width, 2);
    for (std::uint32_t y = 0; y <= std::uint32_t(yMax - yMin); ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            b.push_back(std::uint8_t((x + y) % 0xC0));
    b.push_back(marker ? 0x0C : 0x0B);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {std::uint8_t(i), std::uint8_t(255 - i), 9});
    return b;
}

TEST(PcxReader, WindowsOfOnePixelAndTheTrailerPalette)
{
    for (auto [xMax, yMax] : {std::pair{0, 2}, {2, 0}, {0, 0}}) {
        const Bytes file = pcxFile(0, 0, std::uint16_t(xMax), std::uint16_t(yMax));
        Stream s = drain(*readerOf(file, "PCX"));
        ASSERT_EQ(s.error, 0u) << xMax << "x" << yMax;
        EXPECT_EQ(s.shape, "66 1024 512 128 256");
        const Rgb rgb = rgbOfImage(s.nth<ImageMetaobj>(kMetaImage));
        EXPECT_EQ(rgb.width, std::uint32_t(xMax + 1));
        EXPECT_EQ(rgb.height, std::uint32_t(yMax + 1));
        EXPECT_EQ(Bytes(rgb.pixels.begin(), rgb.pixels.begin() + 3), (Bytes{0, 255, 9}));
        // The header's 300 dpi mean nothing: 100 an inch.
        EXPECT_NEAR(s.nth<PageMetaobj>(kMetaPage).page().xResolution.value().value(), 39.37, 1e-9);
        auto* window = dynamic_cast<DsBmpSrc*>(s.nth<ImageMetaobj>(kMetaImage).coded());
        EXPECT_EQ(window->windowOffset(), 128);
        EXPECT_EQ(window->windowSize(), std::int32_t(file.size() - 128 - 769));
    }
    struct Case {
        const char* what;
        Bytes file;
        std::uint16_t code;
    } cases[] = {
        {"no palette marker", pcxFile(0, 0, 3, 3, false), 1105},
        {"version 4", pcxFile(0, 0, 3, 3, true, 4), 1107},
        {"version 6", pcxFile(0, 0, 3, 3, true, 6), 1107},
        {"a window ending before it starts", pcxFile(5, 0, 3, 3), 1107},
        {"three planes of one bit", pcxFile(0, 0, 7, 1, true, 5, 1, 3), 1107},
        {"two bits in one plane", pcxFile(0, 0, 7, 1, true, 5, 2, 1), 1107},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(drain(*readerOf(c.file, "PCX")).error), c.code) << c.what;
    Bytes manufacturer = pcxFile(0, 0, 3, 3);
    manufacturer[0] = 11;
    EXPECT_EQ(codeOf(drain(*readerOf(manufacturer, "PCX")).error), 1107);
}

Bytes dcxFile(const std::vector<Bytes>& pages, std::size_t slots)
{
    Bytes b;
    putLe(b, 0, 987654321, 4);
    std::uint32_t at = std::uint32_t(4 + 4 * slots);
    for (std::size_t i = 0; i < slots; ++i) {
        putLe(b, 4 + 4 * i, i < pages.size() ? at : 0, 4);
        if (i < pages.size())
            at += std::uint32_t(pages[i].size());
    }
    for (const Bytes& p : pages)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(DcxReader, PagesOfTheDirectoryAndItsRefusals)
{
    // 1024 offsets and no 0: 1024 pages, the last to the end of the file.
    const std::vector<Bytes> many(1024, pcxFile(0, 0, 1, 1));
    Stream s = drain(*readerOf(dcxFile(many, 1024), "DCX"), 5000);
    ASSERT_EQ(s.error, 0u);
    EXPECT_EQ(s.count(kMetaPage), 1024u);
    EXPECT_EQ(rgbOfImage(s.nth<ImageMetaobj>(kMetaImage, 1023)).pixels.size(), 2u * 2 * 3);

    Bytes noPages = dcxFile({}, 4);
    EXPECT_EQ(codeOf(drain(*readerOf(noPages, "DCX")).error), 1107);
    Bytes magic = dcxFile({pcxFile(0, 0, 1, 1)}, 2);
    magic[0] ^= 1;
    EXPECT_EQ(codeOf(drain(*readerOf(magic, "DCX")).error), 1107);
    Bytes reversed = dcxFile({pcxFile(0, 0, 1, 1), pcxFile(0, 0, 1, 1)}, 3);
    putLe(reversed, 8, 10, 4);   // the second page before the first
    Stream r = drain(*readerOf(reversed, "DCX"));
    EXPECT_EQ(codeOf(r.error), kErrBadValue);
    EXPECT_EQ(r.shape, "64");

    // Still arriving: the last page waits for the end of the file.
    const Bytes two = dcxFile({pcxFile(0, 0, 2, 2), pcxFile(0, 0, 1, 1)}, 3);
    Arriving file(two, two.size());
    auto pipe = readerOf(file.source, "DCX");
    Stream first = drain(*pipe);
    EXPECT_EQ(codeOf(first.error), 1105);
    EXPECT_EQ(first.shape, "64 66 1024 512 128");
    file.rest();
    Stream rest = drain(*pipe);
    EXPECT_EQ(rest.error, 0u);
    EXPECT_EQ(rest.shape, "66 1024 512 128 128 256");
}

TEST(DcxReader, BytesArrivingAFewAtATimeAreReadOnce)
{
    // A full directory of 1024 pages of one line of 8 bilevel pixels, in
    // some 40,000 pieces, each answering a 1105. Reading the directory again
    // from its start after every piece, and walking the source's pieces from
    // the first on every read, would take minutes here; read once, seconds.
    Bytes page = pcxFile(0, 0, 7, 0, true, 5, 1, 1);
    page.resize(128 + 8);
    const Bytes file = dcxFile(std::vector<Bytes>(1024, page), 1024);
    const Fed whole = feedInPieces(file, "DCX", {}, 5000);
    ASSERT_EQ(whole.stream.error, 0u);
    ASSERT_EQ(whole.stream.count(kMetaPage), 1024u);
    const Fed pieces = feedInPieces(file, "DCX", {1, 3, 2, 8}, 5000);
    EXPECT_GT(pieces.pieces, file.size() / 4);
    EXPECT_EQ(pieces.stream.error, 0u);
    EXPECT_EQ(pieces.stream.shape, whole.stream.shape);
    EXPECT_EQ(pieces.images, whole.images);
}

} // namespace
