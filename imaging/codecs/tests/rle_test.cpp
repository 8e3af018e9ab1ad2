// The bitmap run-length codec: the decoder's escapes and line rules, the
// encoder's choices, and the encoder's bitmaps read back by Pillow.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/tests/memcoded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace vexa;
using test::encoding;
using test::MemCoded;
using test::MemRas;
using Bytes = std::vector<std::uint8_t>;

Bytes rleDecode(const Bytes& coded, std::uint8_t bits, std::uint32_t width, std::uint32_t height, std::uint16_t alignment = 1)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::BmpRle,
                                        bits == 24 ? kColourRgb : bits == 8 ? kColourGrey256 : kColourGrey16, 1, bits));
    RLEDec decoder(new MemCoded(*e, coded), width, height, alignment);
    Bytes out(100000);
    std::int32_t got = 0;
    EXPECT_EQ(decoder.read(out.data(), std::int32_t(out.size()), got), 0u);
    out.resize(std::size_t(got));
    return out;
}

TEST(RLEDec, EscapesAndLines)
{
    // A run, then the end of the line fills it with zeros.
    EXPECT_EQ(rleDecode({0x03, 0x05, 0x00, 0x00}, 8, 6, 1), (Bytes{5, 5, 5, 0, 0, 0}));
    // A line filled by runs followed by 00 00: no extra empty line; two of them: one.
    EXPECT_EQ(rleDecode({0x04, 0x07, 0x00, 0x00, 0x04, 0x08, 0x00, 0x01}, 8, 4, 2), (Bytes{7, 7, 7, 7, 8, 8, 8, 8}));
    EXPECT_EQ(rleDecode({0x04, 0x07, 0x00, 0x00, 0x00, 0x00, 0x04, 0x08}, 8, 4, 3),
              (Bytes{7, 7, 7, 7, 0, 0, 0, 0, 8, 8, 8, 8}));
    // A delta at pixel 2 of a 10-pixel line: zeros for its rest and 5 pixels of the next.
    Bytes delta = rleDecode({0x02, 0x09, 0x00, 0x02, 0x03, 0x01, 0x05, 0x01}, 8, 10, 2);
    EXPECT_EQ(delta, (Bytes{9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    // The end of the bitmap: zeros to the end of the image.
    EXPECT_EQ(rleDecode({0x01, 0x04, 0x00, 0x01}, 8, 3, 2), (Bytes{4, 0, 0, 0, 0, 0}));
    // Absolute runs with their pad byte; 4-bit runs alternate their nibbles.
    EXPECT_EQ(rleDecode({0x00, 0x03, 1, 2, 3, 0, 0x02, 0x09}, 8, 5, 1), (Bytes{1, 2, 3, 9, 9}));
    EXPECT_EQ(rleDecode({0x05, 0x12, 0x00, 0x03, 0xAB, 0xC0}, 4, 8, 1), (Bytes{0x12, 0x12, 0x1A, 0xBC}));
    EXPECT_EQ(rleDecode({0x02, 1, 2, 3, 0x00, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}, 24, 5, 1),
              (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // A run past the line's end is cut there; padding to the alignment is zero.
    EXPECT_EQ(rleDecode({0x09, 0x06, 0x03, 0x07}, 8, 3, 2, 4), (Bytes{6, 6, 6, 0, 7, 7, 7, 0}));
    // Truncated data: the image ends at the last complete line, without an error.
    EXPECT_EQ(rleDecode({0x03, 0x05, 0x00, 0x00, 0x02}, 8, 3, 3), (Bytes{5, 5, 5}));
}

TEST(RLEDec, SeeksAndClones)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::BmpRle, kColourGrey256, 1, 8));
    const Bytes coded = {0x02, 1, 0x02, 2, 0x00, 0x00, 0x04, 3, 0x00, 0x00, 0x00, 0x04, 4, 5, 6, 7};
    RLEDec decoder(new MemCoded(*e, coded), 4, 3, 1);
    Bytes out(12);
    std::int32_t got = 0;
    ASSERT_EQ(decoder.read(out.data(), 6, got), 0u);
    std::unique_ptr<ByteSrc> clone(decoder.clone());
    ASSERT_EQ(decoder.read(out.data() + 6, 6, got), 0u);
    EXPECT_EQ(out, (Bytes{1, 1, 2, 2, 3, 3, 3, 3, 4, 5, 6, 7}));
    Bytes rest(6);
    ASSERT_EQ(clone->read(rest.data(), 6, got), 0u);
    EXPECT_EQ(rest, Bytes(out.begin() + 6, out.end()));
    std::int32_t at = 0;
    ASSERT_EQ(decoder.seek(-5, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 7);
    ASSERT_EQ(decoder.read(out.data(), 2, got), 0u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{3, 4}));
    EXPECT_EQ(codeOf(decoder.seek(1, kSeekEnd, at)), 2);
}

Bytes codeLine(const Bytes& line, std::uint16_t bits, std::uint32_t width)
{
    Bytes out(RLEEnc::codedCapacity(std::uint32_t(line.size())));
    out.resize(RLEEnc::codeLine(line.data(), width, bits, out.data()));
    return out;
}

TEST(RLEEnc, CodingChoices)
{
    struct Case { Bytes line; std::uint16_t bits; std::uint32_t width; Bytes coded; };
    for (const Case& c : {
             Case{{1, 2, 2, 3}, 8, 4, {0x00, 0x04, 1, 2, 2, 3, 0x00, 0x00}},
             Case{Bytes(10, 0), 8, 10, {0x00, 0x00}},
             Case{{7, 7, 7, 7, 7, 8}, 8, 6, {0x05, 0x07, 0x01, 0x08, 0x00, 0x00}},
             Case{{1, 2, 3, 3, 3, 3, 4, 5, 6}, 8, 9, {0x01, 1, 0x01, 2, 0x04, 3, 0x00, 0x03, 4, 5, 6, 0, 0x00, 0x00}},
             Case{{1, 2, 3, 3, 3, 4, 5}, 8, 7, {0x00, 0x07, 1, 2, 3, 3, 3, 4, 5, 0, 0x00, 0x00}},
             Case{{9, 9, 9, 1, 2, 0, 0, 0}, 8, 8, {0x03, 9, 0x01, 1, 0x01, 2, 0x00, 0x00}},
             // 24 bits: a black run that ends the line is left out; in the middle it is written.
             Case{{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 24, 4, {0x01, 1, 2, 3, 0x00, 0x00}},
             Case{{0, 0, 0, 0, 0, 0, 1, 2, 3}, 24, 3, {0x02, 0, 0, 0, 0x01, 1, 2, 3, 0x00, 0x00}},
             // 4 bits: counts in pixels.
             Case{{0x12, 0x12, 0x12, 0x34}, 4, 8, {0x06, 0x12, 0x02, 0x34, 0x00, 0x00}},
             Case{{0x11, 0x11, 0x10}, 4, 5, {0x04, 0x11, 0x01, 0x10, 0x00, 0x00}},
         }) {
        EXPECT_EQ(codeLine(c.line, c.bits, c.width), c.coded) << int(c.bits) << "/" << c.width;
    }
    EXPECT_EQ(codeLine(Bytes(600, 4), 8, 600), (Bytes{0xFF, 4, 0xFF, 4, 0x5A, 4, 0x00, 0x00}));
}

TEST(RLEEnc, EndsWithTheEndOfTheBitmapOnce)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::BmpRle, kColourGrey256, 1, 8));
    RLEEnc encoder(new MemRas(kColourGrey256, 8, 3, {{5, 5, 5}, {0, 0, 0}}, 1), *e);
    Bytes out(64);
    std::int32_t got = 0;
    ASSERT_EQ(encoder.read(out.data(), 64, got), 0u);
    out.resize(std::size_t(got));
    EXPECT_EQ(out, (Bytes{0x03, 5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
    ASSERT_EQ(encoder.read(out.data(), 8, got), 0u);
    EXPECT_EQ(got, 0);
    std::int32_t at = 0;
    ASSERT_EQ(encoder.seek(2, kSeekStart, at), 0u);
    ASSERT_EQ(encoder.read(out.data(), 8, got), 0u);
    EXPECT_EQ(got, 6);
    EXPECT_EQ(encoder.clone(), nullptr);
}

void put16(Bytes& b, std::uint32_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); }
void put32(Bytes& b, std::uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }

// A bitmap file around RLE data of an 8- or 4-bit image with a grey palette.
Bytes bitmapFile(const Bytes& data, std::uint32_t width, std::uint32_t height, std::uint16_t bits)
{
    const std::uint32_t colours = 1u << bits;
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    Bytes b{'B', 'M'};
    put32(b, offset + std::uint32_t(data.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, width);
    put32(b, height);
    put16(b, 1);
    put16(b, bits);
    put32(b, bits == 8 ? 1 : 2);   // RLE8, RLE4
    put32(b, std::uint32_t(data.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colours);
    put32(b, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const auto g = std::uint8_t(i * 255 / (colours - 1));
        b.insert(b.end(), {g, g, g, 0});
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Pillow's reading of a bitmap: its palette indexes, row by row from the top.
Bytes pillowIndexes(const std::string& path)
{
    const std::string out = path + ".raw";
    const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                "im = Image.open(sys.argv[1]); im.load(); "
                                "open(sys.argv[2], 'wb').write(bytes(im.getdata()))\" '" +
                                path + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RLEEnc, PillowReadsTheBitmapsItWrites)
{
    std::mt19937 random(11);
    // Pillow reads an absolute 4-bit run of an odd count as one pixel short,
    // so it reads the 4-bit image of even width only; the odd one is checked
    // by our own reading.
    struct Shape { std::uint16_t bits; std::uint32_t width; bool pillow; };
    for (const Shape& shape : {Shape{8, 301, true}, Shape{4, 156, true}, Shape{4, 157, false}}) {
        const std::uint16_t bits = shape.bits;
        const std::uint32_t width = shape.width;
        const std::uint32_t height = 37;
        std::vector<Bytes> pixels(height, Bytes(width));   // top row first
        for (Bytes& row : pixels)
            for (std::size_t i = 0; i < row.size();) {
                const std::size_t run = 1 + random() % (random() % 3 == 0 ? 400 : 5);
                const auto v = std::uint8_t(random() % 4 == 0 ? 0 : random() % (1u << bits));
                for (std::size_t k = 0; k < run && i < row.size(); ++k, ++i)
                    row[i] = random() % 4 == 0 ? std::uint8_t(random() % (1u << bits)) : v;
            }
        // Stored bottom-up, 4-bit pixels two a byte.
        std::vector<Bytes> stored;
        for (std::uint32_t r = height; r-- > 0;) {
            Bytes line;
            if (bits == 8) {
                line = pixels[r];
            } else {
                line.assign((width + 1) / 2, 0);
                for (std::uint32_t i = 0; i < width; ++i)
                    line[i / 2] = std::uint8_t(line[i / 2] | (pixels[r][i] << (i & 1 ? 0 : 4)));
            }
            stored.push_back(line);
        }
        std::unique_ptr<EncDesc> e(encoding(Compression::BmpRle, bits == 8 ? kColourGrey256 : kColourGrey16, 1, std::uint8_t(bits)));
        RLEEnc encoder(new MemRas(bits == 8 ? kColourGrey256 : kColourGrey16, bits, width, stored, 1), *e);
        Bytes coded(1 << 20);
        std::int32_t got = 0;
        ASSERT_EQ(encoder.read(coded.data(), std::int32_t(coded.size()), got), 0u);
        coded.resize(std::size_t(got));

        const std::string path = (std::filesystem::path(::testing::TempDir()) / ("rle" + std::to_string(bits) + "-" + std::to_string(width) + ".bmp")).string();
        const Bytes file = bitmapFile(coded, width, height, bits);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (shape.pillow) {
            const Bytes theirs = pillowIndexes(path);
            ASSERT_EQ(theirs.size(), std::size_t(width) * height) << bits;
            for (std::uint32_t r = 0; r < height; ++r)
                for (std::uint32_t i = 0; i < width; ++i)
                    ASSERT_EQ(int(theirs[r * width + i]), int(pixels[r][i])) << bits << " row " << r << " pixel " << i;
        }

        // And ours reads it back the same.
        const Bytes ours = rleDecode(coded, std::uint8_t(bits), width, height);
        const std::uint32_t perLine = bits == 8 ? width : (width + 1) / 2;
        ASSERT_EQ(ours.size(), std::size_t(perLine) * height);
        for (std::uint32_t r = 0; r < height; ++r)
            ASSERT_EQ(Bytes(ours.begin() + r * perLine, ours.begin() + (r + 1) * perLine), stored[r]) << bits << " row " << r;
    }
}

} // namespace
