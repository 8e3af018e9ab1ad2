// The bilevel codecs: fax strips of libtiff's and netpbm's tools decoded to
// the rows libtiff gives, resumption and positioning, damaged lines, the
// decoder's limits and faces, and our encoder's output decoded by libtiff.

#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/faxcodes.h"
#include "imaging/codecs/tests/abicref.h"
#include "imaging/codecs/tests/memcoded.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace vexa;
using test::encoding;
using test::MemCoded;
using test::MemRas;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;

// Rounds a pixel width up to whole bytes: 13 gives 2, and both 1725 and 1728 give 216. Rows in
// these tests have this length unless an alignment pads them further.
std::uint32_t packed(std::uint32_t width) { return (width + 7) / 8; }

// Equal rows, or where they first differ.
::testing::AssertionResult sameRows(const Rows& got, const Rows& want)
{
    // Only the rows both sides have are compared here. A difference in content is therefore
    // reported ahead of a difference in the number of rows, which is checked after the loop.
    for (std::size_t r = 0; r < std::min(got.size(), want.size()); ++r)
        if (got[r] != want[r]) {
            // Walks to the first byte that differs. If one row is merely the beginning of the
            // other, b stops at the length of the shorter one, so neither row is read past its
            // end.
            std::size_t b = 0;
            while (b < got[r].size() && b < want[r].size() && got[r][b] == want[r][b])
                ++b;
            return ::testing::AssertionFailure() << "row " << r << " differs from byte " << b;
        }
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " rows, not " << want.size();
    return ::testing::AssertionSuccess();
}

// Something like a scanned text page: lines of letter-sized blobs and
// strokes, some long black rules, much white. 1 bits are black.
Rows textPage(std::uint32_t width, std::uint32_t height, unsigned seed)
{
    // The standard fixes the sequence mt19937 gives for a seed, and the code takes remainders
    // instead of using a distribution, so a seed names the same page on any platform.
    std::mt19937 random(seed);
    // The bytes start at zero, which is white; the rest of the function just sets bits.
    Rows rows(height, Bytes(packed(width)));
    // Points outside the page are dropped, so callers need not clip. Pixel 13 lands in byte 1 with
    // mask 0x04: the leftmost pixel of a byte is its highest bit.
    auto set = [&](std::uint32_t x, std::uint32_t y) {
        if (x < width && y < height)
            rows[y][x >> 3] |= std::uint8_t(0x80u >> (x & 7));
    };
    for (std::uint32_t top = 4; top + 14 < height; top += 18) {
        // Blobs need 12 columns to spare on the right and start at column 8 or later, so pages up
        // to 20 pixels wide hold full-width rules at most.
        for (std::uint32_t x = 8 + random() % 16; x + 12 < width; x += 6 + random() % 14) {
            // Heights run from 6 to 14, so top + (14 - h) does not go above the band. All letters
            // of a band stand on the same last line, top + 13. One pixel in five or so is left out
            // below, which breaks the blobs into short runs.
            const std::uint32_t h = 6 + random() % 9;
            const std::uint32_t wide = 1 + random() % 8;
            for (std::uint32_t y = top + (14 - h); y < top + 14; ++y)
                for (std::uint32_t k = 0; k < wide; ++k)
                    if (random() % 5 != 0)
                        set(x + k, y);
        }
        // About one band in four gets a black rule across the whole width, two lines below its
        // letters. In the last band that line may lie past the page, where set drops it.
        if (random() % 4 == 0)
            for (std::uint32_t x = 0; x < width; ++x)
                set(x, top + 16);
    }
    return rows;
}

// The same name gives the same path, so a later write replaces an earlier file. Tests that reuse a
// name must read the file back before writing it again.
std::string temp(const std::string& name) { return (std::filesystem::path(::testing::TempDir()) / name).string(); }

// Binary mode keeps the coded bytes free of newline translation. A file that cannot be opened
// gives an empty result, not an exception.
Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The libtiff values that select a coding. The options are written for Group 3 alone and are left
// 0 for the other compressions.
struct Tiff {
    std::uint16_t compression;
    std::uint32_t options;   // T4 options
};

// Returns void because the ASSERT macros need it. A failed one leaves just this helper: the
// failure is recorded and the calling test goes on.
void writeTiff(const std::string& path, const Rows& rows, std::uint32_t width, Tiff kind)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(rows.size()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With white as 0, textPage's rows, where 1 is black, can be handed over without swapping
    // bits.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, kind.compression);
    // This tag belongs to the Group 3 codec, and libtiff knows it once the compression has been
    // set, so it has to come after that call.
    if (kind.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, kind.options);
    // The whole image goes into one strip, because readTiff takes strip 0 as the complete coded
    // stream.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rows.size()));
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(TIFFWriteScanline(t, const_cast<std::uint8_t*>(rows[r].data()), r, 0), 1);
    TIFFClose(t);
}

// The coded bytes of a one-strip TIFF, and the rows libtiff decodes from it.
void readTiff(const std::string& path, Bytes& raw, Rows& rows)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    // The raw strip gives the coded bytes exactly as stored, to feed our decoder. The second read
    // of the same strip has libtiff decode it, to give the rows our decoder is measured against.
    raw.resize(std::size_t(TIFFRawStripSize(t, 0)));
    ASSERT_GT(TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size())), 0);
    Bytes all(std::size_t(packed(width)) * height);
    ASSERT_GT(TIFFReadEncodedStrip(t, 0, all.data(), tmsize_t(all.size())), 0);
    TIFFClose(t);
    // The decoded strip is one block of rows without gaps, packed(width) bytes each; it is cut
    // into separate rows here so that sameRows can name the row that differs.
    rows.assign(height, Bytes(packed(width)));
    for (std::uint32_t r = 0; r < height; ++r)
        std::copy_n(all.begin() + std::ptrdiff_t(r) * packed(width), packed(width), rows[r].begin());
}

// A coded source that hands out at most `step` bytes a read.
class Trickle : public MemCoded {
public:
    Trickle(const EncDesc& e, Bytes bytes, std::int32_t step) : MemCoded(e, std::move(bytes)), step_(step) {}
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        // Capping the count forces short reads. With a step of 1 the decoder has to carry its
        // state over every byte boundary of the coded data, even in the middle of a code word.
        return MemCoded::read(buffer, std::min(count, step_), delivered);
    }

private:
    std::int32_t step_;
};

// The default takes kBilevelG4 and any number not listed, so a new algorithm needs its own case or
// it will be decoded as G4.
Compression bilevelOf(std::int32_t algorithm)
{
    switch (algorithm) {
    case kBilevelG3Mh: return Compression::G3Mh;
    case kBilevelG3Mr: return Compression::G3Mr;
    case kBilevelTiff2: return Compression::Tiff2;
    case kBilevelAbic: return Compression::Abic;
    case kBilevelOrvMmr: return Compression::OrvMmr;
    default: return Compression::G4Mmr;
    }
}

// Decodes through the descriptor's raster decoder; lines of packed bytes.
Rows decodeRows(std::int32_t algorithm, const Bytes& coded, std::uint32_t width, std::uint32_t height,
                Error* error = nullptr, std::int32_t step = 1 << 20, std::uint32_t negative = 0)
{
    std::unique_ptr<EncDesc> e(encoding(bilevelOf(algorithm), kColourBilevel, 1, 1, 0, 1, 1, negative));
    std::unique_ptr<CD> cd(makeCD(bilevelOf(algorithm)));
    const std::uint32_t size[2] = {width, height};
    RasFilt* decoder = nullptr;
    const Error made = cd->createRasterDecoder(new Trickle(*e, coded, step), nullptr, nullptr, nullptr, 1, size, 1,
                                               decoder);
    // Ownership is taken before the status is looked at, since creation can report an error and
    // still hand out a decoder that has to be deleted.
    std::unique_ptr<RasFilt> owner(decoder);
    // The caller's error starts as the creation status and is then replaced by each nonzero status
    // of a read. What remains is the last one reported, and clean reads after a warning do not
    // erase it.
    if (error)
        *error = made;
    // Only real errors stop here. A nonzero status that is not an error is a warning, and the
    // lines are still read.
    if (made && isError(made))
        return {};
    Rows rows;
    Bytes line(packed(width));
    // ABIC data have no end: they give lines for as long as they are read.
    while (algorithm != kBilevelAbic || rows.size() < height) {
        // Starts at 0 so that a read which fails without touching it ends the loop. The count, not
        // the status, decides: a line delivered with a warning, as in the damaged line test, is
        // kept and reading goes on.
        std::uint32_t got = 0;
        const Error e2 = decoder->readLines(line.data(), 1, got);
        if (error && e2)
            *error = e2;
        if (got == 0)
            break;
        rows.push_back(line);
    }
    return rows;
}

// Bits of a coded stream from bit `at`, as '0' and '1'.
std::string bitsOf(const Bytes& b, std::size_t at, std::size_t n)
{
    // Bits are taken from the highest of each byte down. The string comes out shorter than n when
    // the stream ends first, so a comparison with a full pattern fails without reading past the
    // end.
    std::string s;
    for (std::size_t i = at; i < at + n && i / 8 < b.size(); ++i)
        s += ((b[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

Bytes encodeRows(std::int32_t algorithm, const Rows& rows, std::uint32_t width, std::uint32_t alignEol = 0,
                 std::int32_t step = 1 << 20)
{
    // The description names G4 whatever is coded; the algorithm argument of MMREnc picks the
    // coding. The numbers used here are the encoder's, in which G4 is 4, while the decoder takes
    // kBilevelG4.
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    MMREnc enc(new MemRas(kColourBilevel, 1, width, rows, 1), *e, algorithm, alignEol);
    EXPECT_EQ(enc.pendingError(), 0u);
    Bytes out;
    Bytes chunk(static_cast<std::size_t>(step));
    // Reads until a read delivers nothing. The chunk may be partly filled, so just its first got
    // bytes are appended; with a step of 1 the encoder has to stop and resume after each byte.
    for (;;) {
        std::int32_t got = 0;
        EXPECT_EQ(enc.read(chunk.data(), step, got), 0u);
        if (got == 0)
            break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    return out;
}

// ---------------------------------------------------------------------------

TEST(MMRDec, DecodesLibtiffStripsToLibtiffsRows)
{
    struct Case {
        const char* what;
        Tiff tiff;
        std::int32_t algorithm;
        std::uint32_t width;
    } cases[] = {
        {"G3 1D", {COMPRESSION_CCITTFAX3, 0}, kBilevelG3Mh, 1728},
        {"G3 1D fill", {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS}, kBilevelG3Mh, 1000},
        {"G3 2D", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}, kBilevelG3Mr, 1728},
        {"G3 2D fill", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS}, kBilevelG3Mr, 2591},
        {"G4", {COMPRESSION_CCITTFAX4, 0}, kBilevelG4, 1728},
        {"G4 narrow", {COMPRESSION_CCITTFAX4, 0}, kBilevelG4, 13},
        {"G4 wide", {COMPRESSION_CCITTFAX4, 0}, kBilevelG4, 5100},
        {"TIFF2", {COMPRESSION_CCITTRLE, 0}, kBilevelTiff2, 1728},
        {"TIFF2 odd", {COMPRESSION_CCITTRLE, 0}, kBilevelTiff2, 999},
    };
    for (const Case& c : cases) {
        const std::uint32_t height = 120;
        // Named by width alone, so the three cases of width 1728 share one file. That works
        // because each case writes the file and reads it back before the next begins.
        const std::string path = temp(std::string("fax-") + std::to_string(c.width) + ".tif");
        writeTiff(path, textPage(c.width, height, c.width), c.width, c.tiff);
        Bytes raw;
        Rows theirs;
        readTiff(path, raw, theirs);
        Error e = 0;
        // The rows to match are libtiff's decoding of the strip, not the page that was written, so
        // the two decoders are compared on identical coded bytes.
        EXPECT_TRUE(sameRows(decodeRows(c.algorithm, raw, c.width, height, &e), theirs)) << c.what;
        EXPECT_EQ(e, 0u) << c.what;
        // Any split of the coded bytes gives the same lines.
        EXPECT_TRUE(sameRows(decodeRows(c.algorithm, raw, c.width, height, nullptr, 1), theirs)) << c.what << " byte by byte";
    }
}

TEST(MMRDec, DecodesTheToolsOutput)
{
    const std::uint32_t width = 1728;
    const std::uint32_t height = 64;
    const Rows page = textPage(width, height, 11);
    const std::string pbm = temp("page.pbm");
    {
        // Raw PBM has the layout of our rows: 1 is black, the highest bit is leftmost and rows are
        // padded to bytes. The rows can be written as they are. The enclosing block closes the
        // file before the tool opens it.
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << width << " " << height << "\n";
        for (const Bytes& r : page)
            out.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
    }
    const std::string g3 = temp("page.g3");
    // The tool must be on the path: a shell that cannot find it returns a nonzero status, which
    // ends the test here.
    ASSERT_EQ(std::system(("pbmtog3 " + pbm + " > " + g3 + " 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG3Mh, fileBytes(g3), width, height), page)) << "pbmtog3";

    struct Tool {
        const char* what;
        std::string command;
        std::int32_t algorithm;
    };
    // tiffcp converts from a TIFF, so it gets an uncompressed one, while fax2tiff starts from the
    // Group 3 file made above. The large -r value puts more rows in a strip than the page has,
    // which keeps the output to the single strip readTiff reads.
    const std::string plain = temp("page-none.tif");
    writeTiff(plain, page, width, {COMPRESSION_NONE, 0});
    const Tool tools[] = {
        {"fax2tiff G4", "fax2tiff -M -8 -m -r 100000 -o " + temp("t1.tif") + " " + g3, kBilevelG4},
        {"fax2tiff G3 2D", "fax2tiff -M -7 -6 -a -m -r 100000 -o " + temp("t1.tif") + " " + g3, kBilevelG3Mr},
        {"tiffcp g3:1d", "tiffcp -r 100000 -c g3:1d " + plain + " " + temp("t1.tif"), kBilevelG3Mh},
        {"tiffcp g3:2d", "tiffcp -r 100000 -c g3:2d " + plain + " " + temp("t1.tif"), kBilevelG3Mr},
        {"tiffcp g4", "tiffcp -r 100000 -c g4 " + plain + " " + temp("t1.tif"), kBilevelG4},
    };
    for (const Tool& t : tools) {
        // All the tools write the same file. Removing it first means that a tool which writes
        // nothing cannot pass on the output of the one before it.
        std::filesystem::remove(temp("t1.tif"));
        ASSERT_EQ(std::system((t.command + " 2>/dev/null").c_str()), 0) << t.what;
        Bytes raw;
        Rows theirs;
        readTiff(temp("t1.tif"), raw, theirs);
        // fax2tiff counts the end code's lines as white rows.
        ASSERT_TRUE(sameRows(Rows(theirs.begin(), theirs.begin() + std::min<std::size_t>(height, theirs.size())), page))
            << t.what;
        // The height asked for is that of the TIFF, which may exceed the page's 64 lines, so the
        // extra rows are compared as well.
        EXPECT_TRUE(sameRows(decodeRows(t.algorithm, raw, width, std::uint32_t(theirs.size())), theirs)) << t.what;
    }
}

TEST(MMRDec, ReadsOfAnySizeDeliverTheSameBytes)
{
    const std::uint32_t width = 1728;
    const Rows page = textPage(width, 50, 3);
    const Bytes coded = encodeRows(4, page, width);
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    // Builds a new decoder over the same coded bytes for each step, so the runs share no state and
    // differ only in how much is read at a time.
    auto readAllBytes = [&](std::int32_t step) {
        MMRDec d(new MemCoded(*e, coded), width, 50, nullptr, 1, 0, kBilevelG4, false, true);
        EXPECT_EQ(d.pendingError(), 0u);
        Bytes out;
        Bytes chunk(static_cast<std::size_t>(step));
        // Starts at 1 merely to enter the loop. The last read delivers 0 and appends nothing.
        for (std::int32_t got = 1; got > 0;) {
            EXPECT_EQ(d.read(chunk.data(), step, got), 0u);
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        }
        return out;
    };
    const Bytes whole = readAllBytes(1 << 20);
    // 50 lines of 1728 / 8 = 216 bytes, 10800 in all. The size is checked first because equal but
    // short results would satisfy the two comparisons that follow.
    EXPECT_EQ(whole.size(), 50u * 216);
    EXPECT_EQ(readAllBytes(100), whole);
    EXPECT_EQ(readAllBytes(1), whole);
}

TEST(MMRDec, WidthLimitsAndWideningToAByte)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    // The pairs sit on both sides of each limit: 13984 is accepted and 13985 refused, and ABIC
    // accepts 3 but refuses 2. Width 0 is refused too.
    struct Case {
        std::uint32_t width;
        std::int32_t algorithm;
        std::uint16_t code;
    } limits[] = {{13984, kBilevelG4, 0}, {13985, kBilevelG4, 0x520}, {0, kBilevelG4, 0x520},
                  {2, kBilevelAbic, 0x520}, {3, kBilevelAbic, 0}};
    for (const Case& c : limits) {
        // The coded source is empty, so the result depends on the parameters alone. A constructor
        // cannot return a status, which is why it is picked up through pendingError.
        MMRDec d(new MemCoded(*e, {}), c.width, 10, nullptr, 1, 0, c.algorithm, false, true);
        EXPECT_EQ(codeOf(d.pendingError()), c.code) << c.width;
    }

    // Lines coded 1728 wide, declared 1725: the decoder finds out and keeps
    // 216 bytes a line with the last three columns clear.
    const Rows page = textPage(1728, 40, 5);
    Rows cut = page;
    // Byte 215 holds columns 1720 to 1727. The mask 0xF8 keeps 1720 to 1724, the last five of a
    // 1725-pixel line, and clears the three beyond the declared width.
    for (Bytes& r : cut)
        r[215] &= 0xF8;
    for (std::int32_t algorithm : {kBilevelG4, kBilevelG3Mh, kBilevelTiff2}) {
        const Bytes coded = encodeRows(algorithm == kBilevelG4 ? 4 : algorithm, page, 1728);
        EXPECT_TRUE(sameRows(decodeRows(algorithm, coded, 1725, 40), cut)) << algorithm;
    }
}

TEST(MMRDec, BlocksAfterAnEndCodeAndTheEndOfTheData)
{
    const std::uint32_t width = 300;
    const Rows first = textPage(width, 30, 1);
    const Rows second = textPage(width, 20, 2);
    // Each G4 stream ends with its end code and zero fill up to a byte, so the second one starts
    // on a byte. Its first line is coded against a white line, not against the last line of the
    // first block, so the decoder has to start its reference line afresh after the end code.
    Bytes coded = encodeRows(4, first, width);
    const Bytes more = encodeRows(4, second, width);
    coded.insert(coded.end(), more.begin(), more.end());
    Rows both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG4, coded, width, 50), both));
    // The same with seven coded bytes a read, so that the end code and the change of block can
    // fall across a read boundary.
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG4, coded, width, 50, nullptr, 7), both));
    // An image taller than its data, padded after its end code, ends there.
    Bytes padded = encodeRows(4, first, width);
    padded.resize(padded.size() + 40, 0);
    Error e = 0;
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG4, padded, width, 45, &e), first));
    EXPECT_EQ(e, 0u);
    // TIFF type 2 has no end code: the lines there are.
    EXPECT_TRUE(sameRows(decodeRows(kBilevelTiff2, encodeRows(6, first, width), width, 45, &e), first));
    EXPECT_EQ(e, 0u);
    // A line cut off by the end of the data is not delivered.
    Bytes cut = encodeRows(4, first, width);
    cut.resize(cut.size() / 2);
    const Rows part = decodeRows(kBilevelG4, cut, width, 30);
    // The two bounds show that the cut fell inside the image: some lines came out, but not all 30.
    // The comparison after them then checks that the lines delivered are the first ones,
    // unchanged.
    ASSERT_GT(part.size(), 5u);
    ASSERT_LT(part.size(), 30u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), first.begin()));
}

// Bit positions right after each end-of-line code of a T.4 stream.
std::vector<std::size_t> afterEols(const Bytes& b)
{
    std::vector<std::size_t> out;
    // Counts the zeros since the last 1. An end-of-line code is eleven zeros and a 1, and fill
    // puts more zeros in front, hence the test for at least 11. A code starting at bit 0 has its 1
    // at bit 11 and gives position 12.
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < b.size() * 8; ++i) {
        if ((b[i / 8] >> (7 - i % 8)) & 1) {
            if (zeros >= 11)
                out.push_back(i + 1);
            zeros = 0;
        } else {
            ++zeros;
        }
    }
    return out;
}

TEST(MMRDec, ADamagedLineIsReplacedAndTheRestDecodes)
{
    const std::uint32_t width = 640;
    Rows page = textPage(width, 24, 9);
    for (Bytes& r : page)
        r[0] = 0;   // every line starts white
    for (std::int32_t algorithm : {kBilevelG3Mh, kBilevelG3Mr}) {
        Bytes coded = encodeRows(algorithm, page, width, 1);
        const auto starts = afterEols(coded);
        ASSERT_GE(starts.size(), 24u);
        // Line 10 starts on a byte: make its first code eight zeros and a one.
        const std::size_t at = starts[10] / 8;
        ASSERT_EQ(starts[10] % 8, 0u);
        // In the two-dimensional stream the first of these zeros falls on the tag bit that follows
        // the end-of-line code, so the line also reads as two-dimensional there.
        coded[at] = 0x00;
        coded[at + 1] = 0x80;
        Error e = 0;
        const Rows got = decodeRows(algorithm, coded, width, 24, &e);
        // T.4 two-dimensional: the search passes over line 11, coded against
        // the damaged one, to the next one-dimensional line.
        const std::uint32_t lost = algorithm == kBilevelG3Mr ? 1 : 0;
        ASSERT_EQ(got.size(), 24u - lost) << algorithm;
        // The damage is reported as a warning: the status carries code 0x521 but does not count as
        // an error, so decodeRows keeps reading and the later lines arrive.
        EXPECT_FALSE(isError(e));
        EXPECT_EQ(codeOf(e), 0x521) << algorithm;
        // The line expected in place of the damaged one is white except for its last 8 bytes,
        // columns 576 to 639, which are black.
        Bytes substitute(packed(width), 0);
        std::fill(substitute.end() - 8, substitute.end(), 0xFF);
        for (std::uint32_t r = 0; r < got.size(); ++r)
            EXPECT_EQ(got[r], r == 10 ? substitute : page[r < 10 ? r : r + lost]) << algorithm << " line " << r;
    }
}

TEST(MMRDec, PositionsReductionAndErrors)
{
    const std::uint32_t width = 200;
    const std::uint32_t bpl = 25;
    const Rows page = textPage(width, 20, 4);
    const Bytes coded = encodeRows(4, page, width);
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    MMRDec d(new MemCoded(*e, coded), width, 20, nullptr, 1, 0, kBilevelG4, false, true);
    Bytes line(bpl);
    std::int32_t got = 0;
    std::int32_t at = 0;
    ASSERT_EQ(d.read(line.data(), std::int32_t(bpl), got), 0u);
    EXPECT_EQ(line, page[0]);
    EXPECT_EQ(d.seek(5 * bpl, kSeekStart, at), 0u);   // forward
    ASSERT_EQ(d.read(line.data(), std::int32_t(bpl), got), 0u);
    EXPECT_EQ(line, page[5]);
    EXPECT_EQ(d.seek(2 * bpl, kSeekStart, at), 0u);   // backward restarts
    ASSERT_EQ(d.read(line.data(), std::int32_t(bpl), got), 0u);
    EXPECT_EQ(line, page[2]);
    EXPECT_EQ(d.seek(0, kSeekCurrent, at), 0u);
    EXPECT_EQ(at, std::int32_t(3 * bpl));
    EXPECT_EQ(d.seek(0, kSeekStart, at), 0u);   // from the first coded byte again
    ASSERT_EQ(d.read(line.data(), std::int32_t(bpl), got), 0u);
    EXPECT_EQ(line, page[0]);
    // Seeks that are refused with code 2: from the end, by a nonzero step from the current
    // position, to a negative byte, and to byte 500, just past the last of the 20 lines of 25
    // bytes.
    struct Bad {
        std::int32_t offset, origin;
    } bad[] = {{0, kSeekEnd}, {5, kSeekCurrent}, {-1, kSeekStart}, {20 * 25, kSeekStart}};
    for (const Bad& b : bad)
        EXPECT_EQ(codeOf(d.seek(b.offset, b.origin, at)), 2) << b.offset << "," << b.origin;
    // The decoder offers no copy of itself, so callers have to be ready for null.
    EXPECT_EQ(d.clone(), nullptr);

    // The scale is applied by keeping one line in n, with n whole. Asking 0.33 keeps one in 3,
    // which gives 6 lines of 20 and an applied scale of 0.3. Asking 2.0 does not enlarge: the
    // scale stays 1.
    struct Scale {
        double asked;
        std::uint32_t height;
        double applied;
        Rows rows;
    } scales[] = {{0.5, 10, 0.5, {}}, {0.33, 6, 0.3, {}}, {1.0, 20, 1.0, {}}, {2.0, 20, 1.0, {}}};
    for (Scale& s : scales) {
        MMRDec r(new MemCoded(*e, coded), width, 20, &s.asked, 1, 0, kBilevelG4, false, true);
        EXPECT_EQ(r.extent().height, std::int32_t(s.height)) << s.asked;
        EXPECT_DOUBLE_EQ(r.appliedScale(), s.applied) << s.asked;
        // Room for all 20 lines whatever the scale, so that a decoder delivering too many lines
        // shows up in got.
        Bytes all(20 * bpl);
        ASSERT_EQ(r.read(all.data(), std::int32_t(all.size()), got), 0u);
        ASSERT_EQ(got, std::int32_t(s.height * bpl)) << s.asked;
        const std::uint32_t n = 20 / s.height;
        for (std::uint32_t k = 0; k < s.height; ++k)
            EXPECT_TRUE(std::equal(page[k * n].begin(), page[k * n].end(), all.begin() + k * bpl)) << s.asked;
    }
    // A scale of 0 and an alignment of 0 are both turned down with code 2 when the decoder is
    // built.
    double zero = 0.0;
    MMRDec z(new MemCoded(*e, coded), width, 20, &zero, 1, 0, kBilevelG4, false, true);
    EXPECT_EQ(codeOf(z.pendingError()), 2);
    MMRDec unaligned(new MemCoded(*e, coded), width, 20, nullptr, 0, 0, kBilevelG4, false, true);
    EXPECT_EQ(codeOf(unaligned.pendingError()), 2);
}

TEST(MMRDec, NegativeOptionSwapsTheColours)
{
    const std::uint32_t width = 13;
    const Rows page = textPage(width, 30, 8);
    Rows inverse = page;
    // 13 pixels are one byte and five bits. After the swap the mask 0xF8 clears the last three
    // bits again, since padding stays 0 even when the colours are exchanged.
    for (Bytes& r : inverse) {
        r[0] = std::uint8_t(~r[0]);
        r[1] = std::uint8_t(~r[1] & 0xF8);
    }
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG4, encodeRows(4, page, width), width, 30, nullptr, 1 << 20, 1), inverse));
}

// Lines end inside a byte, on a 64-pixel word's edge or just past it, and
// are padded to 4 bytes: the pixels past the width and the padding stay
// clear whichever colour the line ends in.
TEST(MMRDec, EveryWidthAndAlignmentKeepsThePaddingClear)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    for (const std::uint32_t width : {1u, 63u, 64u, 65u, 127u, 1001u, 2550u})
        for (const std::uint16_t alignment : {1, 4})
            for (const std::uint32_t negate : {0u, 1u}) {
                const std::uint32_t height = 40;
                const Rows page = textPage(width, height, width);
                MMRDec d(new MemCoded(*e, encodeRows(4, page, width)), width, height, nullptr, alignment, negate, kBilevelG4,
                         false, true);
                ASSERT_EQ(d.pendingError(), 0u) << width;
                // With an alignment of 4 the stride is rounded up further: width 65 packs into 9
                // bytes and takes 12. Alignment 1 leaves the packed length as it is.
                const std::uint32_t stride = d.bytesPerLine();
                ASSERT_EQ(stride, alignment == 1 ? packed(width) : (packed(width) + 3) / 4 * 4) << width;
                Bytes got(std::size_t(stride) * height);
                std::int32_t n = 0;
                ASSERT_EQ(d.read(got.data(), std::int32_t(got.size()), n), 0u) << width;
                ASSERT_EQ(n, std::int32_t(got.size())) << width;
                for (std::uint32_t y = 0; y < height; ++y) {
                    // The expected row starts clear and gets bits for columns inside the width
                    // alone. Comparing the full stride then checks the padding too. A pixel is set
                    // when its coded bit differs from negate, which with negate 1 sets the white
                    // ones.
                    Bytes want(stride, 0);
                    for (std::uint32_t x = 0; x < width; ++x)
                        if (((page[y][x >> 3] >> (7 - (x & 7))) & 1) != negate)
                            want[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
                    ASSERT_EQ(Bytes(got.begin() + std::ptrdiff_t(y) * stride, got.begin() + std::ptrdiff_t(y + 1) * stride), want)
                        << "width " << width << ", alignment " << alignment << ", negate " << negate << ", row " << y;
                }
            }
}

TEST(Mmr2Ras, FacesForEveryBilevelCompression)
{
    const std::uint32_t size[2] = {64, 7};
    const Bytes coded = encodeRows(4, textPage(64, 7, 1), 64);
    // The same G4 bytes serve for each compression, because the loop asks the decoders for their
    // properties and reads no lines.
    for (Compression c : {Compression::OrvMmr, Compression::G4Mmr, Compression::G3Mh, Compression::G3Mr,
                          Compression::Tiff2, Compression::Abic}) {
        std::unique_ptr<CD> cd(makeCD(c));
        // Not a bilevel encoding: code 0x600, the decoder still handed out.
        struct Unsuitable {
            std::uint32_t colour;
            std::uint8_t depth;
            std::uint32_t grayCode;
        } unsuitable[] = {{kColourGrey16, 4, 0}, {kColourBilevel, 1, 1}};
        for (const Unsuitable& u : unsuitable) {
            std::uint8_t depths[4] = {u.depth};
            EncDesc e(makeCD(c), new ColInfo(u.colour), 1, u.grayCode, 1, 0, 0, 1, 1, depths);
            RasFilt* d = nullptr;
            EXPECT_EQ(codeOf(cd->createRasterDecoder(new MemCoded(e, coded), nullptr, nullptr, nullptr, 1, size, 4, d)),
                      0x600) << cd->getName();
            // The decoder exists despite the error, so it must be deleted here. A caller that
            // drops the pointer on an error would leak it.
            EXPECT_NE(d, nullptr);
            delete d;
        }
        std::unique_ptr<EncDesc> e(encoding(c, kColourBilevel, 1, 1));
        RasFilt* d = nullptr;
        ASSERT_EQ(cd->createRasterDecoder(new MemCoded(*e, coded), nullptr, nullptr, nullptr, 1, size, 4, d), 0u);
        std::unique_ptr<RasFilt> owner(d);
        std::uint16_t depth = 0;
        std::uint32_t bpl = 0;
        double x = 0;
        double y = 0;
        EXPECT_EQ(d->getBitsPerPixel(depth), 0u);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(d->getBytesPerLine(bpl), 0u);
        EXPECT_EQ(bpl, 8u);
        EXPECT_EQ(d->getColInfo()->colourSpace(), kColourBilevel);
        EXPECT_EQ(d->isNegative(), 0u);
        EXPECT_EQ(d->getScale(x, y), 0u);
        EXPECT_EQ(x, 1.0);
        EXPECT_EQ(y, 1.0);
    }
    // Ten lines asked of a seven-line image: seven.
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    Mmr2Ras r(new MemCoded(*e, coded), kBilevelG4, 64, 7, nullptr, 1);
    // Ten lines of 8 bytes, so the buffer would hold everything asked for and the count of 7 comes
    // from the height of the image.
    Bytes lines(80);
    std::uint32_t got = 0;
    EXPECT_EQ(r.readLines(lines.data(), 10, got), 0u);
    EXPECT_EQ(got, 7u);
    std::uint32_t at = 0;
    EXPECT_EQ(r.seekLine(3, kLineFromStart, at), 0u);
    EXPECT_EQ(at, 3u);
}

TEST(Mmr2Run, RecordsCutAcrossReadsAndReducedExtent)
{
    // A 32-wide line black in 10..19, a white line, a line starting black.
    Rows page = {{0x00, 0x3F, 0xF0, 0x00}, {0, 0, 0, 0}, {0xF0, 0, 0, 0x01}};
    const Bytes coded = encodeRows(4, page, 32);
    std::unique_ptr<CD> cd(makeCD(Compression::G4Mmr));
    const std::uint32_t size[2] = {32, 3};
    auto records = [&](std::uint32_t negative) {
        std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1, 0, 1, 1, negative));
        RasFilt* d = nullptr;
        EXPECT_EQ(cd->createRunDecoder(new MemCoded(*e, coded), nullptr, nullptr, nullptr, 1, size, 1, d), 0u);
        std::unique_ptr<RasFilt> owner(d);
        auto* runs = dynamic_cast<RunSrc*>(d);
        // The run decoder is returned through the raster interface; its records are reached by
        // casting to RunSrc. The raster call readLines is refused with code 14.
        EXPECT_NE(runs, nullptr);
        std::uint32_t got = 0;
        EXPECT_EQ(codeOf(d->readLines(nullptr, 1, got)), 14);
        std::vector<std::uint16_t> words;
        // The records are 16 and 20 bytes long, so reads of 10 bytes cut them in the middle. The
        // size is even, which keeps both bytes of a word in the same piece for the loop below.
        Bytes piece(10);
        for (std::int32_t n = 1; n > 0;) {
            EXPECT_EQ(runs->read(piece.data(), 10, n), 0u);
            for (std::int32_t i = 0; i + 1 < n; i += 2)
                words.push_back(std::uint16_t(piece[std::size_t(i)] | piece[std::size_t(i) + 1] << 8));
        }
        return words;
    };
    // The first word is the record's length in bytes, itself included: eight words give 16, ten
    // give 20. The positions where the colour changes begin at the fifth word, 10 and 20 for the
    // first line. The width then fills the rest, at least twice, up to a multiple of 4 bytes.
    EXPECT_EQ(records(0), (std::vector<std::uint16_t>{16, 0, 0, 0, 10, 20, 32, 32,       //
                                                      16, 0, 0, 0, 32, 32, 32, 32,       //
                                                      20, 0, 0, 0, 0, 4, 31, 32, 32, 32}));
    // Negated: a leading 0 makes the coded black the first colour.
    EXPECT_EQ(records(1), (std::vector<std::uint16_t>{20, 0, 0, 0, 0, 10, 20, 32, 32, 32,   //
                                                      16, 0, 0, 0, 0, 32, 32, 32,          //
                                                      20, 0, 0, 0, 0, 0, 4, 31, 32, 32}));

    const Bytes tall = encodeRows(4, textPage(64, 9, 2), 64);
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    double half = 0.5;
    // Half of 9 lines is rounded down to 4, and the scale reported is the true 4/9, not the 0.5
    // asked for. Without reduction the extent keeps all 9 lines and the scale is 1; the horizontal
    // scale is 1 both ways.
    for (bool reduce : {true, false}) {
        Mmr2Run r(new MemCoded(*e, tall), kBilevelG4, 64, 9, &half, 1, reduce);
        Rect extent;
        double x = 0;
        double y = 0;
        EXPECT_EQ(r.getExtent(extent), 0u);
        EXPECT_EQ(r.getScale(x, y), 0u);
        EXPECT_EQ(extent.height, reduce ? 4 : 9);
        EXPECT_EQ(x, 1.0);
        EXPECT_DOUBLE_EQ(y, reduce ? 4.0 / 9 : 1.0);
    }
}

// ---------------------------------------------------------------------------

TEST(MMREnc, LibtiffDecodesWhatWeCode)
{
    struct Case {
        std::int32_t algorithm;
        Compression compression;
        Tiff tiff;
        std::uint32_t width;
        std::uint32_t alignEol;
    } cases[] = {
        {1, Compression::G3Mh, {COMPRESSION_CCITTFAX3, 0}, 1728, 0},
        {1, Compression::G3Mh, {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS}, 1000, 1},
        {2, Compression::G3Mr, {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}, 1728, 0},
        {2, Compression::G3Mr, {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS}, 333, 1},
        {4, Compression::G4Mmr, {COMPRESSION_CCITTFAX4, 0}, 1728, 0},
        {4, Compression::G4Mmr, {COMPRESSION_CCITTFAX4, 0}, 5, 0},
        {6, Compression::Tiff2, {COMPRESSION_CCITTRLE, 0}, 1728, 0},
        {6, Compression::Tiff2, {COMPRESSION_CCITTRLE, 0}, 2999, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t height = 90;
        const Rows page = textPage(c.width, height, c.width + 1);
        // Through the descriptor, as a page is written.
        std::unique_ptr<CD> cd(makeCD(c.compression, c.alignEol));
        std::unique_ptr<EncDesc> e(encoding(c.compression, kColourBilevel, 1, 1, c.alignEol));
        CodedSrc* encoder = nullptr;
        ASSERT_EQ(cd->createEncoder(new MemRas(kColourBilevel, 1, c.width, page, 1), *e, encoder), 0u);
        std::unique_ptr<CodedSrc> owner(encoder);
        // Large enough for the whole stream, as the encoder is read just once and anything left
        // over would be missing from the comparisons below.
        Bytes coded(1 << 20);
        std::int32_t got = 0;
        ASSERT_EQ(encoder->read(coded.data(), std::int32_t(coded.size()), got), 0u);
        coded.resize(std::size_t(got));
        // Compares two routes at once: the encoder made by the descriptor and read in one go, and
        // MMREnc built directly and read a byte at a time. Both must give identical bytes.
        EXPECT_EQ(encodeRows(c.algorithm, page, c.width, c.alignEol, 1), coded) << "byte by byte";

        const std::string path = temp("ours.tif");
        TIFF* t = TIFFOpen(path.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, c.tiff.compression);
        if (c.tiff.compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, c.tiff.options);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        // The raw write stores our bytes untouched under the tags set above, so when readTiff
        // reads the file back, libtiff decodes our coding and not its own.
        ASSERT_GT(TIFFWriteRawStrip(t, 0, coded.data(), tmsize_t(coded.size())), 0);
        TIFFClose(t);
        Bytes raw;
        Rows theirs;
        readTiff(path, raw, theirs);
        EXPECT_TRUE(sameRows(theirs, page)) << c.algorithm << " " << c.width;
        // And our decoder agrees.
        EXPECT_TRUE(sameRows(decodeRows(c.algorithm == 4 ? kBilevelG4 : c.algorithm, coded, c.width, height), page))
            << c.algorithm;
    }
    // The toolkit's own MMR and K = 4 decode back.
    const Rows page = textPage(700, 33, 77);
    EXPECT_TRUE(sameRows(decodeRows(kBilevelOrvMmr, encodeRows(0, page, 700), 700, 33), page));
    // The tag bit after each end-of-line code says how the next line is coded, so the decoder
    // needs no word of how often one-dimensional lines occur.
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG3Mr, encodeRows(3, page, 700), 700, 33), page));
}

TEST(MMREnc, LineStructureAndEndCodes)
{
    const std::string eol = "000000000001";
    // A white run of 2600: make-up 2560, then terminating 40.
    const Rows white = {Bytes(packed(2600), 0)};
    const Bytes g3 = encodeRows(1, white, 2600);
    EXPECT_EQ(bitsOf(g3, 0, 12 + 12 + 8), eol + "000000011111" + "00101001");
    struct Case {
        std::int32_t algorithm;
        std::string all;   // the whole stream of an empty image, as bits
    } empty[] = {
        {0, ""}, {1, ""}, {2, ""}, {4, ""}, {6, ""},
    };
    // The list is indexed by place, not by algorithm: index 3 is algorithm 4 and index 4 is
    // algorithm 6, whose empty image codes to nothing. Index 0 gets six end-of-line codes, each
    // followed by a 1 bit, 78 bits in all.
    empty[0].all = "";
    for (int k = 0; k < 6; ++k)
        empty[0].all += eol + "1";
    for (int k = 0; k < 6; ++k)
        empty[1].all += eol;
    empty[2].all = empty[0].all;
    empty[3].all = eol + eol;
    for (Case& c : empty) {
        // The stream is filled with zeros to a whole byte: 78 bits become 80, while the 72 and 24
        // bits of the others already fit.
        while (c.all.size() % 8)
            c.all += '0';
        const Bytes coded = encodeRows(c.algorithm, {}, 64);
        EXPECT_EQ(bitsOf(coded, 0, coded.size() * 8), c.all) << c.algorithm;
    }
    // G4 ends with two end-of-line codes and zero fill.
    const Bytes g4 = encodeRows(4, textPage(100, 10, 1), 100);
    const std::string bits = bitsOf(g4, 0, g4.size() * 8);
    // Searches from the back, so the pattern found is the end code. It is 24 bits long; what
    // follows must be zeros, and fewer than 8 of them, or a needless byte was written.
    const auto endAt = bits.rfind(eol + eol);
    ASSERT_NE(endAt, std::string::npos);
    EXPECT_EQ(bits.find_first_not_of('0', endAt + 24), std::string::npos);
    EXPECT_LT(bits.size() - (endAt + 24), 8u);
    // Aligned end-of-line codes end on a byte.
    for (std::size_t at : afterEols(encodeRows(2, textPage(333, 10, 2), 333, 1)))
        EXPECT_EQ(at % 8, 0u) << at;   // the tag bit follows the byte boundary
}

TEST(MMREnc, ANegativeDescriptionDecodesToTheSource)
{
    const Rows page = textPage(99, 12, 4);
    std::unique_ptr<CD> cd(makeCD(Compression::G4Mmr));
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1, 0, 1, 1, 1));
    CodedSrc* encoder = nullptr;
    ASSERT_EQ(cd->createEncoder(new MemRas(kColourBilevel, 1, 99, page, 1), *e, encoder), 0u);
    std::unique_ptr<CodedSrc> owner(encoder);
    // The encoder passes the negative setting on in its own description, so whoever decodes from
    // that description knows to swap the colours.
    EXPECT_EQ(encoder->encoding()->negative(), 1u);
    Bytes coded(1 << 16);
    std::int32_t got = 0;
    ASSERT_EQ(encoder->read(coded.data(), std::int32_t(coded.size()), got), 0u);
    coded.resize(std::size_t(got));
    // Decoding with the negative setting swaps the colours, as an earlier test shows, so the
    // source comes back only if the encoder has swapped them as well.
    EXPECT_TRUE(sameRows(decodeRows(kBilevelG4, coded, 99, 12, nullptr, 1 << 20, 1), page));
}

TEST(MMREnc, RestartsFromTheStartOnly)
{
    const Rows page = textPage(200, 30, 6);
    const Bytes whole = encodeRows(4, page, 200);
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    MMREnc enc(new MemRas(kColourBilevel, 1, 200, page, 1), *e, 4);
    // Half the stream, so the encoder is stopped in the middle of the image and the return to the
    // start has real state to discard.
    Bytes part(whole.size() / 2);
    std::int32_t got = 0;
    std::int32_t at = 0;
    ASSERT_EQ(enc.read(part.data(), std::int32_t(part.size()), got), 0u);
    EXPECT_EQ(enc.seek(0, kSeekCurrent, at), 0u);
    EXPECT_EQ(at, got);
    // Asking for the position works, but a target other than the start is refused: code 2 for an
    // offset and code 14 for the end.
    EXPECT_EQ(codeOf(enc.seek(10, kSeekStart, at)), 2);
    EXPECT_EQ(codeOf(enc.seek(3, kSeekCurrent, at)), 2);
    EXPECT_EQ(codeOf(enc.seek(0, kSeekEnd, at)), 14);
    EXPECT_EQ(enc.clone(), nullptr);
    ASSERT_EQ(enc.seek(0, kSeekStart, at), 0u);
    EXPECT_EQ(at, 0);
    // The ten spare bytes let a second pass that is too long be seen. The result must be byte for
    // byte the first stream, which means that the raster source was started over too.
    Bytes again(whole.size() + 10);
    ASSERT_EQ(enc.read(again.data(), std::int32_t(again.size()), got), 0u);
    again.resize(std::size_t(got));
    EXPECT_EQ(again, whole);
}

// ---------------------------------------------------------------------------

// Pixels (0 or 1 each) of a page, and the same as packed raster rows.
using Pixels = std::vector<Bytes>;

// Spreads packed rows into one byte a pixel, the form abicEncode takes. Bits past the width are
// dropped, so padding does not reach the coder.
Pixels pixelsOf(const Rows& rows, std::uint32_t width)
{
    Pixels out;
    for (const Bytes& r : rows) {
        Bytes line(width);
        for (std::uint32_t x = 0; x < width; ++x)
            line[x] = (r[x >> 3] >> (7 - (x & 7))) & 1;
        out.push_back(line);
    }
    return out;
}

std::string describe(Error e)
{
    char text[256] = {};
    vexamem_DescribeError(e, text, sizeof text);
    return text;
}

TEST(AbicDec, RoundTripsThroughTheReferenceCoder)
{
    // Widths 3 and 4 lie on the two sides of the reference coder's special rule for lines of fewer
    // than four pixels. The noisy pages give its contexts more variety than text does.
    struct Case {
        const char* what;
        std::uint32_t width, height;
        unsigned seed;
        bool noise;
    } cases[] = {
        {"width 3", 3, 60, 1, true},   {"width 4", 4, 60, 2, true},      {"width 5", 5, 40, 3, true},
        {"narrow text", 37, 80, 4, false}, {"text page", 1728, 90, 5, false}, {"noise", 203, 50, 6, true},
    };
    // Records whether any stream held 0xFF before its last byte. The byte after an 0xFF carries
    // just 7 bits, and the check at the end makes sure that the cases really exercise this.
    bool sawCarryByte = false;
    for (const Case& c : cases) {
        Rows rows = textPage(c.width, c.height, c.seed);
        if (c.noise) {
            std::mt19937 random(c.seed);
            for (Bytes& r : rows)
                for (auto& b : r)
                    b = std::uint8_t(random() & random());   // mostly white
            // The noise also filled the padding, which the coder does not see and the decoder
            // leaves clear. For width 203 the last byte has 3 pixels and the mask is 0xE0; a width
            // of whole bytes would give 0xFF and keep all of it.
            for (Bytes& r : rows)
                r.back() &= std::uint8_t(0xFF00u >> (c.width % 8 ? c.width % 8 : 8));
        }
        const Bytes coded = test::abicEncode(pixelsOf(rows, c.width), c.width);
        for (std::size_t i = 0; i + 1 < coded.size(); ++i)
            sawCarryByte |= coded[i] == 0xFF;
        Error e = 0;
        EXPECT_TRUE(sameRows(decodeRows(kBilevelAbic, coded, c.width, c.height, &e), rows)) << c.what;
        EXPECT_EQ(e, 0u) << c.what << " " << describe(e);
        EXPECT_TRUE(sameRows(decodeRows(kBilevelAbic, coded, c.width, c.height, nullptr, 1), rows))
            << c.what << " byte by byte";
    }
    EXPECT_TRUE(sawCarryByte);
}

TEST(AbicDec, MarkersAndTheFirstBytes)
{
    // 0xFF then 0x90 or more is a marker; 0xFF 0x8F is data, its top bit a
    // carry into the first byte.
    Error e = 0;
    EXPECT_TRUE(decodeRows(kBilevelAbic, {0xFF, 0x90, 0, 0, 0, 0}, 16, 4, &e).empty());
    EXPECT_EQ(codeOf(e), 0x521);
    EXPECT_TRUE(isError(e));
    EXPECT_NE(describe(e).find("detail 36626"), std::string::npos) << describe(e);   // 0x8F12
    e = 0;
    EXPECT_EQ(decodeRows(kBilevelAbic, {0xFF, 0x8F, 0, 0, 0, 0, 0, 0}, 16, 2, &e).size(), 2u);
    EXPECT_FALSE(isError(e)) << describe(e);
    // A marker later in the data stops there.
    Rows rows = textPage(64, 30, 3);
    Bytes coded = test::abicEncode(pixelsOf(rows, 64), 64);
    coded.resize(coded.size() / 2);
    coded.push_back(0xFF);
    coded.push_back(0xD9);
    const Rows got = decodeRows(kBilevelAbic, coded, 64, 30, &e);
    EXPECT_LT(got.size(), 30u);
    EXPECT_EQ(codeOf(e), 0x521);
}

TEST(GBIC2Ras, FourPlanesMergeIntoGreyLevels)
{
    const std::uint32_t width = 21;
    const std::uint32_t height = 9;
    // Level of pixel (x, y).
    auto level = [](std::uint32_t x, std::uint32_t y) { return (x + 3 * y) % 16; };
    for (std::uint32_t grayCode : {0u, 1u}) {
        // The planes are laid one after another as a single image of 4 x 9 = 36 lines, the highest
        // bit of the level first. The coder runs through them without a restart, so its state
        // carries over from plane to plane.
        Pixels planes;
        for (std::uint32_t bit = 0; bit < 4; ++bit)
            for (std::uint32_t y = 0; y < height; ++y) {
                Bytes line(width);
                for (std::uint32_t x = 0; x < width; ++x) {
                    // With Gray code a level is stored as v ^ (v >> 1): 5, or 0101, becomes 0111.
                    // The decoder has to undo this, since the rows are compared with the plain
                    // levels.
                    const std::uint32_t v = grayCode ? level(x, y) ^ (level(x, y) >> 1) : level(x, y);
                    line[x] = (v >> (3 - bit)) & 1;
                }
                planes.push_back(line);
            }
        const Bytes coded = test::abicEncode(planes, width);
        const std::uint8_t depths[4] = {4};
        EncDesc e(makeCD(Compression::GrayAbic), new ColInfo(kColourGrey16), 1, grayCode, 1, 0, 0, 1, 1, depths);
        std::unique_ptr<CD> cd(makeCD(Compression::GrayAbic));
        const std::uint32_t size[2] = {width, height};
        // A scale of one half is asked for, but this decoder does not reduce: it reports 1 in both
        // directions and delivers all the lines.
        double scale = 0.5;
        RasFilt* d = nullptr;
        ASSERT_EQ(cd->createRasterDecoder(new MemCoded(e, coded), &scale, &scale, nullptr, 1, size, 4, d), 0u);
        std::unique_ptr<RasFilt> owner(d);
        std::uint16_t depth = 0;
        std::uint32_t bpl = 0;
        double x = 0;
        double y = 0;
        EXPECT_EQ(d->getBitsPerPixel(depth), 0u);
        EXPECT_EQ(depth, 4);
        EXPECT_EQ(d->getBytesPerLine(bpl), 0u);
        // 21 pixels of four bits need 11 bytes, which the alignment of 4 passed above rounds up to
        // 12.
        EXPECT_EQ(bpl, 12u);
        EXPECT_EQ(d->getScale(x, y), 0u);
        EXPECT_EQ(x + y, 2.0);
        EXPECT_EQ(d->getColInfo()->colourSpace(), kColourGrey16);
        Bytes all(std::size_t(bpl) * height);
        std::uint32_t got = 0;
        ASSERT_EQ(d->readLines(all.data(), height, got), 0u);
        ASSERT_EQ(got, height);
        for (std::uint32_t yy = 0; yy < height; ++yy)
            for (std::uint32_t xx = 0; xx < width; ++xx) {
                // Two pixels share a byte, the even column in the high half and the odd one in the
                // low half.
                const std::uint8_t b = all[yy * bpl + xx / 2];
                EXPECT_EQ(xx % 2 ? b & 15 : b >> 4, int(level(xx, yy))) << grayCode << " " << xx << "," << yy;
            }
    }
    // Not four-bit grey, or the other bit order: 0x600.
    std::unique_ptr<CD> cd(makeCD(Compression::GrayAbic));
    const std::uint32_t size[2] = {8, 8};
    struct Bad {
        std::uint32_t colour;
        std::uint8_t depth;
        std::uint32_t bitOrder;
    } bad[] = {{kColourBilevel, 1, 1}, {kColourGrey16, 4, 0}};
    for (const Bad& b : bad) {
        std::unique_ptr<EncDesc> e(encoding(Compression::GrayAbic, b.colour, 1, b.depth, 0, 1, b.bitOrder));
        RasFilt* d = nullptr;
        EXPECT_EQ(codeOf(cd->createRasterDecoder(new MemCoded(*e, {}), nullptr, nullptr, nullptr, 1, size, 4, d)),
                  0x600);
        delete d;
    }
}

} // namespace

namespace {

// The fuzzing seeds of the bilevel decoders decode as what they are.
TEST(BilevelSeeds, DecodeWithoutError)
{
    // The directory of the seeds comes from a macro that the build has to define.
    const std::filesystem::path dir(QAN_CODEC_SEEDS);
    struct Seed {
        const char* file;
        std::int32_t algorithm;
    } seeds[] = {{"g3mh-pbmtog3.bin", kBilevelG3Mh}, {"g4-fax2tiff.bin", kBilevelG4}, {"g3mr-fax2tiff.bin", kBilevelG3Mr}};
    for (const Seed& s : seeds) {
        const Bytes all = fileBytes((dir / s.file).string());
        // The coded data begin after the first 9 bytes of a seed, which are skipped below. The
        // size check keeps that range valid and not empty.
        ASSERT_GT(all.size(), 9u) << s.file;
        Error e = 0;
        const Rows rows = decodeRows(s.algorithm, Bytes(all.begin() + 9, all.end()), 200, 40, &e);
        EXPECT_EQ(rows.size(), 40u) << s.file;
        EXPECT_EQ(e, 0u) << s.file;
    }
}

} // namespace

namespace {

TEST(BiKernel, StatusesOfBadInput)
{
    // Lines of 8 pixels in a single byte, few enough that the codes of each case can be followed
    // by hand.
    BiKernel::Setup setup;
    setup.algorithm = kBilevelOrvMmr;
    setup.width = 8;
    setup.outputWidth = 8;
    setup.bytesPerLine = 1;
    setup.lines = 4;
    struct Case {
        const char* what;
        Bytes coded;
        std::uint16_t status;
    } cases[] = {
        {"a run past the width", {0x27, 0x0D, 0xC0}, kBiRunPastWidth},   // H, white 10, black 0
        {"no code word", {0x03, 0xC0}, kBiBadCode},                       // the extension code
    };
    for (const Case& c : cases) {
        // A new kernel for each case, because a bad status is permanent. The order is init, the
        // coded bytes, the mark that no more will come, the output buffer, then run.
        BiKernel k;
        ASSERT_TRUE(k.init(setup));
        k.feed(c.coded.data(), std::uint32_t(c.coded.size()));
        k.endOfInput();
        // 16 bytes are more than the 4 lines of one byte can fill, so the kernel cannot stop for
        // lack of room and the status must come from the coded data.
        Bytes out(16);
        k.setOutput(out.data(), 16);
        EXPECT_EQ(k.run(), c.status) << c.what;
        EXPECT_EQ(k.run(), c.status) << c.what << ": it stays stopped";
    }
    BiKernel k;
    ASSERT_TRUE(k.init(setup));
    // One byte more than the kernel accepts at a time; the refusal comes from feed itself, before
    // any decoding.
    Bytes big(BiKernel::kMaxInput + 1);
    EXPECT_EQ(k.feed(big.data(), std::uint32_t(big.size())), kBiInputTooLarge);
}

} // namespace

// A strip whose width is not a whole number of bytes, whole, damaged or cut
// short: the same bytes whether the coded source hands them out whole or
// three at a time, and whether they are read whole or three at a time.
TEST(MMRDec, EverySplitOfAStripGivesTheSameLines)
{
    std::mt19937 random(589);
    std::unique_ptr<EncDesc> e(encoding(Compression::G4Mmr, kColourBilevel, 1, 1));
    // A line coded 589 wide matches the width the decoder is given below, while 592 is wider than
    // declared. Both take 74 bytes a line.
    for (std::uint32_t coded : {589u, 592u})
        for (std::uint32_t height : {3u, 40u}) {
            const std::string path = temp("split-" + std::to_string(coded) + "-" + std::to_string(height) + ".tif");
            writeTiff(path, textPage(coded, height, 5), coded, {COMPRESSION_CCITTFAX4, 0});
            Bytes raw;
            Rows theirs;
            readTiff(path, raw, theirs);
            for (int trial = 0; trial < 60; ++trial) {
                Bytes damaged = raw;
                // The first trial leaves the strip whole; the others change it one to three times,
                // by flipping a bit, cutting it off or replacing a byte. A cut leaves at least one
                // byte, so the remainder taken for the next position is defined.
                for (int k = trial == 0 ? 0 : 1 + int(random() % 3); k > 0; --k) {
                    const std::size_t at = random() % damaged.size();
                    switch (random() % 3) {
                    case 0: damaged[at] ^= std::uint8_t(1u << (random() % 8)); break;
                    case 1: damaged.resize(std::max<std::size_t>(at, 1)); break;
                    default: damaged[at] = std::uint8_t(random()); break;
                    }
                }
                // source limits how much coded data the decoder gets at a time, step how much of
                // its output is asked for, so the two can be split independently.
                auto lines = [&](std::int32_t source, std::int32_t step) {
                    MMRDec d(new Trickle(*e, damaged, source), 589, height, nullptr, 1, 0, kBilevelG4, false, true);
                    Bytes out;
                    Bytes chunk(static_cast<std::size_t>(step));
                    for (std::int32_t got = 1; got > 0;) {
                        // The status is not looked at, because damaged strips may well report one.
                        // What is compared is the bytes delivered up to the first empty read.
                        d.read(chunk.data(), step, got);
                        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
                    }
                    return out;
                };
                // The reference is our own decoding without splits, not libtiff's rows: for
                // damaged data the question is whether the splits change the result, whatever that
                // result is.
                const Bytes whole = lines(1 << 20, 1 << 20);
                if (trial == 0) {
                    EXPECT_EQ(whole.size(), std::size_t{height} * 74);
                }
                EXPECT_EQ(lines(3, 1 << 20), whole) << coded << " " << height << " trial " << trial << " source in threes";
                EXPECT_EQ(lines(1 << 20, 3), whole) << coded << " " << height << " trial " << trial << " read in threes";
                EXPECT_EQ(lines(1, 7), whole) << coded << " " << height << " trial " << trial << " byte by byte";
            }
        }
}
