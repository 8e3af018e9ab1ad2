// The PackBits codec: the decoder's row structure, end and error rules and
// seeking, the encoder's exact choices and printer row header, and both
// against libtiff's PackBits.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/tests/memcoded.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <random>

namespace {

using namespace vexa;
using test::encoding;
using test::MemCoded;
using test::MemRas;
using Bytes = std::vector<std::uint8_t>;

// Decodes coded bytes of an image (depth bits, one component) into its rows.
Bytes decode(const Bytes& coded, std::uint8_t depth, std::uint32_t width, std::uint32_t height,
             std::uint16_t alignment, std::uint32_t ask, Error* error = nullptr)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, depth == 1 ? kColourBilevel : kColourGrey256, 1, depth));
    PackDec decoder(new MemCoded(*e, coded), width, height, alignment);
    Bytes out(ask);
    std::int32_t got = 0;
    const Error result = decoder.read(out.data(), std::int32_t(ask), got);
    if (error)
        *error = result;
    else
        EXPECT_EQ(result, 0u);
    out.resize(std::size_t(got));
    return out;
}

TEST(PackDec, RowsPaddingAndTheEnd)
{
    // 0x80 between two runs decodes to nothing.
    EXPECT_EQ(decode({0x01, 'A', 'B', 0x80, 0xFE, 'C'}, 8, 5, 1, 1, 10), (Bytes{'A', 'B', 'C', 'C', 'C'}));
    // 10 pixels of 1 bit, alignment 4: two coded bytes a row, two zero bytes after each.
    EXPECT_EQ(decode({0x01, 0xAA, 0xBB, 0x01, 0xCC, 0xDD}, 1, 10, 2, 4, 20),
              (Bytes{0xAA, 0xBB, 0, 0, 0xCC, 0xDD, 0, 0}));
    // A run is not cut at a row's end: six equal bytes fill a 3-byte row, its
    // padding byte and two bytes of the next row.
    EXPECT_EQ(decode({0xFB, 0x77, 0x00, 0x11}, 1, 24, 2, 4, 20), (Bytes{0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x11, 0}));
    // Data beyond the last row is not read; data that ends inside a literal is code 6,
    // and what came before it stays delivered.
    EXPECT_EQ(decode({0x01, 1, 2, 0x01, 3, 4}, 8, 2, 1, 1, 10), (Bytes{1, 2}));
    Error e = 0;
    EXPECT_EQ(decode({0x05, 1, 2}, 8, 6, 1, 1, 10, &e), (Bytes{1, 2}));
    EXPECT_EQ(codeOf(e), 6);
    EXPECT_EQ(decode({0xFD}, 8, 6, 1, 1, 10, &e), Bytes{});
    EXPECT_EQ(codeOf(e), 6);
}

// The same whether the coded bytes are read or taken where the source shows
// them (three at a time: the clone is made while the decoder holds some).
TEST(PackDec, SeeksAndClonesDecodeTheSameBytes)
{
    for (const std::int32_t piece : {0, 3}) {
        SCOPED_TRACE(piece);
        std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, kColourGrey256, 1, 8));
        const Bytes coded = {0x02, 1, 2, 3, 0xFE, 9, 0x00, 4, 0xFC, 7};   // rows of 4: 1 2 3 9 | 9 9 4 7 | 7 7 7 7
        PackDec decoder(new MemCoded(*e, coded, piece), 4, 3, 1);
        Bytes out(12);
        std::int32_t got = 0;
        std::int32_t at = 0;
        ASSERT_EQ(decoder.read(out.data(), 5, got), 0u);
        std::unique_ptr<ByteSrc> clone(decoder.clone());
        ASSERT_NE(clone, nullptr);
        ASSERT_EQ(decoder.read(out.data() + 5, 7, got), 0u);
        EXPECT_EQ(out, (Bytes{1, 2, 3, 9, 9, 9, 4, 7, 7, 7, 7, 7}));
        Bytes rest(7);
        ASSERT_EQ(clone->read(rest.data(), 7, got), 0u);
        EXPECT_EQ(rest, Bytes(out.begin() + 5, out.end()));

        ASSERT_EQ(decoder.seek(2, kSeekStart, at), 0u);
        EXPECT_EQ(at, 2);
        ASSERT_EQ(decoder.read(out.data(), 3, got), 0u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{3, 9, 9}));
        ASSERT_EQ(decoder.seek(-3, kSeekEnd, at), 0u);
        EXPECT_EQ(at, 9);
        ASSERT_EQ(decoder.seek(-2, kSeekCurrent, at), 0u);
        EXPECT_EQ(at, 7);
        EXPECT_EQ(codeOf(decoder.seek(-1, kSeekStart, at)), 2);
        EXPECT_EQ(codeOf(decoder.seek(1, kSeekEnd, at)), 2);
    }
}

Bytes codeRow(const Bytes& row)
{
    Bytes out(row.size() + row.size() / 64 + 32);
    out.resize(PackEnc::codeRow(row.data(), std::uint32_t(row.size()), out.data(), false));
    return out;
}

TEST(PackEnc, CodingChoices)
{
    struct Case { Bytes row; Bytes coded; };
    for (const Case& c : {Case{{0x41, 0x42, 0x42, 0x43}, {0x03, 0x41, 0x42, 0x42, 0x43}},
                          Case{{0x42, 0x42, 0x43}, {0xFF, 0x42, 0x00, 0x43}},
                          Case{{0x41, 0x42, 0x42}, {0x00, 0x41, 0xFF, 0x42}},
                          Case{{0x09}, {0x00, 0x09}},
                          Case{{1, 2, 2, 3, 3, 4}, {0x05, 1, 2, 2, 3, 3, 4}},
                          Case{{1, 1, 1, 2, 2}, {0xFE, 1, 0xFF, 2}},
                          Case{{5, 5, 5, 5, 5, 5, 5, 5, 5}, {0xF8, 5}}}) {
        EXPECT_EQ(codeRow(c.row), c.coded);
    }
    EXPECT_EQ(codeRow(Bytes(300, 0x33)), (Bytes{0x81, 0x33, 0x81, 0x33, 0xD5, 0x33}));
    EXPECT_EQ(codeRow(Bytes(129, 0x33)), (Bytes{0x81, 0x33, 0x00, 0x33}));
    Bytes distinct(130);
    for (std::size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = std::uint8_t(i);
    const Bytes coded = codeRow(distinct);
    ASSERT_EQ(coded.size(), 132u);
    EXPECT_EQ(coded[0], 127);
    EXPECT_EQ(coded[129], 1);
}

Bytes encodeAll(PackEnc& encoder, std::int32_t ask = 100000)
{
    Bytes out(static_cast<std::size_t>(ask));
    std::int32_t got = 0;
    EXPECT_EQ(encoder.read(out.data(), ask, got), 0u);
    out.resize(std::size_t(got));
    return out;
}

TEST(PackEnc, RowHeaderSeekAndTheLimitOfFourDigits)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, kColourGrey256, 1, 8));
    std::vector<Bytes> rows(2, Bytes(36));
    for (std::size_t i = 0; i < 36; ++i)
        rows[0][i] = rows[1][i] = std::uint8_t(i);
    PackEnc printer(new MemRas(kColourGrey256, 8, 36, rows), *e, 1);
    const Bytes coded = encodeAll(printer);
    ASSERT_EQ(coded.size(), 2u * 45);
    EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 8), (Bytes{0x1B, 0x2A, 0x62, 0x30, 0x30, 0x33, 0x37, 0x57}));
    EXPECT_EQ(coded[8], 35);

    PackEnc plain(new MemRas(kColourGrey256, 8, 36, rows), *e, 0);
    Bytes part(10);
    std::int32_t got = 0;
    std::int32_t at = -1;
    ASSERT_EQ(plain.read(part.data(), 10, got), 0u);
    ASSERT_EQ(plain.seek(0, kSeekStart, at), 0u);
    EXPECT_EQ(at, 0);
    const Bytes again = encodeAll(plain);
    ASSERT_EQ(again.size(), 2u * 37);
    EXPECT_EQ(again[0], 35);
    ASSERT_EQ(plain.seek(-40, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 34);
    ASSERT_EQ(plain.read(part.data(), 4, got), 0u);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 4), (Bytes{33, 34, 35, 35}));
    EXPECT_EQ(codeOf(plain.seek(-1, kSeekStart, at)), 2);
    EXPECT_EQ(plain.clone(), nullptr);

    // A row that codes into 10,000 bytes or more cannot carry the header.
    Bytes wide(9950);
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = std::uint8_t(i % 251);
    PackEnc tooWide(new MemRas(kColourGrey256, 8, 9950, {wide}), *e, 1);
    Bytes out(20000);
    EXPECT_EQ(codeOf(tooWide.read(out.data(), 20000, got)), 5);
}

// Rows with runs of every length, some literal stretches and some pairs.
std::vector<Bytes> testImage(std::uint32_t width, std::uint32_t height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Bytes> rows(height, Bytes(width));
    for (Bytes& row : rows) {
        for (std::size_t i = 0; i < row.size();) {
            const std::size_t run = 1 + random() % (random() % 4 == 0 ? 300 : 3);
            const auto v = std::uint8_t(random() % 7);
            for (std::size_t k = 0; k < run && i < row.size(); ++k, ++i)
                row[i] = random() % 3 == 0 ? std::uint8_t(random()) : v;
        }
    }
    return rows;
}

// The decoder takes whole runs straight from its read-ahead buffer (or the
// bytes the coded source shows, 1,000 at a time here), sixteen bytes at a
// time: requests of any size, cut anywhere in a run, a row's padding or the
// buffer, give the bytes of one whole request and write nothing past their
// end.
TEST(PackDec, RequestsOfAnySizeGiveTheBytesOfOne)
{
    const std::uint32_t width = 517, height = 40, line = 520;   // aligned to 4
    const auto rows = testImage(width, height, 11);
    std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, kColourGrey256, 1, 8));
    PackEnc encoder(new MemRas(kColourGrey256, 8, width, rows), *e, 0);
    const Bytes coded = encodeAll(encoder, 1 << 20);
    ASSERT_GT(coded.size(), 2u * 4096);
    const Bytes whole = decode(coded, 8, width, height, 4, line * height);
    ASSERT_EQ(whole.size(), std::size_t(line) * height);
    for (std::uint32_t r = 0; r < height; ++r) {
        ASSERT_EQ(Bytes(whole.begin() + r * line, whole.begin() + r * line + width), rows[r]) << r;
        ASSERT_EQ(Bytes(whole.begin() + r * line + width, whole.begin() + (r + 1) * line), Bytes(3, 0)) << r;
    }
    for (const std::int32_t step : {1, 3, 16, 17, 129, 521, 4097}) {
        for (const std::int32_t piece : {0, 1000}) {
            PackDec decoder(new MemCoded(*e, coded, piece), width, height, 4);
            Bytes out(whole.size() + step + 16, 0xEE);
            std::size_t done = 0;
            for (std::int32_t got = 1; got > 0; done += std::size_t(got)) {
                ASSERT_EQ(decoder.read(out.data() + done, step, got), 0u) << step << " " << piece;
                ASSERT_EQ(Bytes(out.begin() + done + step, out.begin() + done + step + 16), Bytes(16, 0xEE))
                    << step << " " << piece << " at " << done;
            }
            out.resize(done);
            EXPECT_EQ(out, whole) << step << " " << piece;
        }
    }
}

// A decoder told to invert as it decodes (a negated image's lines, which a
// filter would otherwise invert again) gives every byte's complement from
// there on, padding included, whatever the requests' sizes, and a clone
// made after goes on inverting.
TEST(PackDec, InvertingFromHereGivesTheComplementOfEveryByte)
{
    const std::uint32_t width = 517, height = 40, line = 520;   // padded rows: three bytes after each
    const auto rows = testImage(width, height, 5);
    std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, kColourGrey256, 1, 8));
    PackEnc encoder(new MemRas(kColourGrey256, 8, width, rows), *e, 0);
    const Bytes coded = encodeAll(encoder, 1 << 20);
    const Bytes plain = decode(coded, 8, width, height, 4, line * height);
    ASSERT_EQ(plain.size(), std::size_t(line) * height);
    for (const std::int32_t step : {1, 17, 130, 521, 4097}) {
        for (const std::int32_t piece : {0, 1000}) {
            for (const std::size_t from : {std::size_t{0}, std::size_t{3 * line + 7}}) {
                SCOPED_TRACE(::testing::Message() << step << " " << piece << " from " << from);
                PackDec decoder(new MemCoded(*e, coded, piece), width, height, 4);
                Bytes out(plain.size() + step + 16, 0xEE);
                std::size_t done = 0;
                std::int32_t got = 0;
                if (from > 0) {
                    ASSERT_EQ(decoder.read(out.data(), std::int32_t(from), got), 0u);
                    done = std::size_t(got);
                }
                EXPECT_TRUE(decoder.invertFromHere());
                std::unique_ptr<ByteSrc> clone;
                for (got = 1; got > 0; done += std::size_t(got)) {
                    ASSERT_EQ(decoder.read(out.data() + done, step, got), 0u);
                    ASSERT_EQ(Bytes(out.begin() + done + step, out.begin() + done + step + 16), Bytes(16, 0xEE));
                    if (!clone && done > plain.size() / 2)
                        clone.reset(decoder.clone());
                }
                out.resize(done);
                ASSERT_EQ(out.size(), plain.size());
                Bytes expected = plain;
                for (std::size_t i = from; i < expected.size(); ++i)
                    expected[i] = std::uint8_t(~expected[i]);
                EXPECT_EQ(out, expected);
                ASSERT_NE(clone, nullptr);
                std::int32_t at = 0;
                ASSERT_EQ(clone->seek(std::int32_t(from), kSeekStart, at), 0u);
                Bytes again(plain.size() - from);
                ASSERT_EQ(clone->read(again.data(), std::int32_t(again.size()), got), 0u);
                EXPECT_EQ(again, Bytes(expected.begin() + std::ptrdiff_t(from), expected.end()));
            }
        }
    }
}

std::string tempTiff(const char* name) { return (std::filesystem::path(::testing::TempDir()) / name).string(); }

TEST(PackBits, AgreesWithLibtiffBothWays)
{
    const std::uint32_t width = 517;
    const std::uint32_t height = 40;
    const auto rows = testImage(width, height, 7);
    auto open = [&](const std::string& path) {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        return t;
    };

    // libtiff codes, we decode.
    const std::string theirs = tempTiff("packbits-libtiff.tif");
    TIFF* out = open(theirs);
    ASSERT_NE(out, nullptr);
    for (std::uint32_t r = 0; r < height; ++r)
        ASSERT_EQ(TIFFWriteScanline(out, const_cast<std::uint8_t*>(rows[r].data()), r, 0), 1);
    TIFFClose(out);
    TIFF* in = TIFFOpen(theirs.c_str(), "r");
    ASSERT_NE(in, nullptr);
    Bytes raw(std::size_t(TIFFRawStripSize(in, 0)));
    ASSERT_GT(TIFFReadRawStrip(in, 0, raw.data(), tmsize_t(raw.size())), 0);
    TIFFClose(in);
    const Bytes decoded = decode(raw, 8, width, height, 1, width * height);
    ASSERT_EQ(decoded.size(), std::size_t(width) * height);
    for (std::uint32_t r = 0; r < height; ++r)
        ASSERT_EQ(Bytes(decoded.begin() + r * width, decoded.begin() + (r + 1) * width), rows[r]) << r;

    // We code, libtiff decodes.
    std::unique_ptr<EncDesc> e(encoding(Compression::PackBits, kColourGrey256, 1, 8));
    PackEnc encoder(new MemRas(kColourGrey256, 8, width, rows), *e, 0);
    const Bytes coded = encodeAll(encoder, 1 << 20);
    const std::string ours = tempTiff("packbits-ours.tif");
    out = open(ours);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(coded.data()), tmsize_t(coded.size())),
              tmsize_t(coded.size()));
    TIFFClose(out);
    in = TIFFOpen(ours.c_str(), "r");
    ASSERT_NE(in, nullptr);
    Bytes line(width);
    for (std::uint32_t r = 0; r < height; ++r) {
        ASSERT_EQ(TIFFReadScanline(in, line.data(), r, 0), 1);
        ASSERT_EQ(line, rows[r]) << r;
    }
    TIFFClose(in);
}

} // namespace
