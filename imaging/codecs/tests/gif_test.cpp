// The GIF decoder and its interlace filter: hand-made code streams for the
// table's corner cases, and the files giflib and Pillow write decoded to
// the indexes they were given.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/tests/memcoded.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace vexa;
using test::encoding;
using test::slurp;
using test::tempPath;
using test::MemPipe;
using test::MemCoded;
using test::readAll;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

// Codes packed least significant bit first into data sub-blocks, behind the
// minimum code size byte: the image data of a GIF.
class CodeWriter {
public:
    // The minimum code size is stored unchecked, so that the tests can also write sizes the
    // decoder must refuse.
    explicit CodeWriter(std::uint8_t minimum) : minimum_(minimum) {}
    // Adds a code above the bits still waiting and moves out full bytes. With 3-bit codes 4, 1 and
    // 6 the accumulator reaches 0x18C: byte 0x8C goes out and one bit waits. The code must be
    // below 1 << size, or its upper bits would mix with the next code. Fewer than 8 bits remain
    // between calls, so the accumulator has ample room for 12-bit codes.
    void put(std::uint32_t code, std::uint32_t size)
    {
        acc_ |= std::uint64_t{code} << bits_;
        bits_ += size;
        while (bits_ >= 8) {
            bytes_.push_back(std::uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    // Call once, after the last code: the waiting bits aren't cleared, so a second call could
    // append them again. Any unused upper bits of the last byte are zero.
    Bytes finish()
    {
        if (bits_)
            bytes_.push_back(std::uint8_t(acc_));
        Bytes out{minimum_};
        // A sub-block holds at most 255 bytes behind its length byte, so 300 bytes become blocks
        // of 255 and 45. The zero length after the loop ends the data.
        for (std::size_t i = 0; i < bytes_.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes_.size() - i);
            out.push_back(std::uint8_t(n));
            out.insert(out.end(), bytes_.begin() + std::ptrdiff_t(i), bytes_.begin() + std::ptrdiff_t(i + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::uint8_t minimum_;
    std::uint64_t acc_ = 0;
    // Number of bits in acc_ that don't yet fill a byte.
    std::uint32_t bits_ = 0;
    Bytes bytes_;
};

// Every pixel as its own code after a clear code, as the decoder's table
// grows the code size; full tells whether the table filled up.
Bytes literalCodes(std::uint8_t minimum, const Bytes& pixels, bool& full)
{
    CodeWriter w(minimum);
    // The codes below clear are the pixels themselves, clear + 1 is the end code and clear + 2 the
    // first free table entry. Pixels must therefore be below clear.
    const std::uint32_t clear = 1u << minimum;
    std::uint32_t size = minimum + 1u;
    std::uint32_t nextFree = clear + 2;
    full = false;
    w.put(clear, size);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        w.put(pixels[i], size);
        // The first code after a clear adds no entry, because there is no previous string to
        // extend; each later one adds one until the table is full. With minimum 2 the next free
        // code goes from 6 to 8 after the third pixel, so the fourth is written with 4 bits. The
        // width must change at the same code as in the decoder, or all that follows is misread.
        if (i > 0 && !full && ++nextFree == (1u << size)) {
            if (size < 12)
                ++size;
            else
                full = true;
        }
    }
    w.put(clear + 1, size);
    return w.finish();
}

// The rows delivered before the end or the first failure, with the error of the last call. A short
// image has fewer lines than its height and error 0.
struct Decoded {
    Lines lines;
    Error error = 0;
};

// Decodes through the whole filter chain, one line at a time, with the interlace flag passed as
// the descriptor's value. Lines keep their padding, so their length follows the alignment.
Decoded decodeGif(const Bytes& data, std::uint32_t colour, std::uint8_t depth, std::uint32_t width, std::uint32_t height,
                  bool interlaced, std::uint16_t alignment = 1)
{
    std::unique_ptr<EncDesc> e(encoding(Compression::Gif, colour, 1, depth, interlaced ? 1 : 0));
    MemPipe pipe(e.get(), data);
    const std::uint32_t size[2] = {width, height};
    RasFilt* chain = nullptr;
    Decoded d;
    d.error = EncPipe::openRasterPipe(pipe, chain, nullptr, nullptr, nullptr, 1, size, alignment);
    if (chain) {
        std::unique_ptr<RasFilt> owner(chain);
        std::uint32_t stride = 0;
        chain->getBytesPerLine(stride);
        Bytes line(stride);
        for (;;) {
            std::uint32_t got = 0;
            // No error and no line is the normal end of the image.
            d.error = chain->readLines(line.data(), 1, got);
            if (d.error || got == 0)
                break;
            d.lines.push_back(line);
        }
    }
    return d;
}

TEST(GifDec, TheStringTableCases)
{
    // Clear, 1, then the next free code itself: the previous string and its first pixel.
    CodeWriter kwkwk(2);
    // With minimum 2, code 4 clears, 5 ends and 6 is the first free entry. When 6 arrives it isn't
    // in the table yet: it stands for the previous string, 1, plus that string's first pixel, so 1
    // 1. By the end code the width has grown to 4 bits, and the zero bit finish() pads with makes
    // the three bits 101 read as 5 there too.
    for (std::uint32_t code : {4u, 1u, 6u, 2u, 5u})
        kwkwk.put(code, 3);
    EXPECT_EQ(decodeGif(kwkwk.finish(), kColourGrey256, 8, 4, 1, false).lines, (Lines{{1, 1, 1, 2}}));

    // Without clear codes the table fills at 4096 entries and stops growing:
    // codes stay 12 bits wide and no entries are added.
    std::mt19937 random(3);
    // With 8-bit pixels, entries start at 258 and the table is full after 3839 pixels, so 6000
    // leave a long stretch with the table frozen.
    Bytes pixels(6000);
    for (auto& p : pixels)
        p = std::uint8_t(random());
    bool full = false;
    const Decoded frozen = decodeGif(literalCodes(8, pixels, full), kColourGrey256, 8, 6000, 1, false);
    ASSERT_TRUE(full);
    ASSERT_EQ(frozen.lines.size(), 1u);
    EXPECT_EQ(frozen.lines[0], pixels);

    // The end code before the last row: short reads, no error.
    CodeWriter early(2);
    for (std::uint32_t code : {4u, 3u, 3u, 5u})
        early.put(code, 3);
    const Decoded shortImage = decodeGif(early.finish(), kColourGrey256, 8, 2, 3, false);
    EXPECT_EQ(shortImage.error, 0u);
    EXPECT_EQ(shortImage.lines, (Lines{{3, 3}}));

    // 10 pixels of 1 bit, alignment 4: two data bytes and two zero bytes a row.
    const Bytes row = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0};
    Bytes two(row);
    two.insert(two.end(), row.begin(), row.end());
    // The first eight pixels, 10110001, give 0xB1 and the last two, 10, give 0x80. Both rows are
    // one code stream: the codes know nothing of row ends.
    const Decoded narrow = decodeGif(literalCodes(2, two, full), kColourBilevel, 1, 10, 2, false, 4);
    EXPECT_EQ(narrow.lines, (Lines{{0xB1, 0x80, 0, 0}, {0xB1, 0x80, 0, 0}}));
}

TEST(GifDec, MalformedDataFails)
{
    // Minimum sizes 1 and 10 lie outside the accepted range. In 4, 1, 7 the next free code is 6,
    // so 7 names an entry that can't exist yet; in 4, 6 no string precedes the 6.
    struct Case { std::uint8_t minimum; std::vector<std::uint32_t> codes; std::uint16_t code; };
    for (const Case& c : {Case{1, {}, 1107}, Case{10, {}, 1107}, Case{2, {4, 1, 7}, 1107}, Case{2, {4, 6}, 1107}}) {
        CodeWriter w(c.minimum);
        for (std::uint32_t code : c.codes)
            w.put(code, 3);
        const Decoded d = decodeGif(w.finish(), kColourGrey256, 8, 8, 1, false);
        EXPECT_EQ(codeOf(d.error), c.code) << int(c.minimum);
    }
    // 9 is the largest minimum size accepted: clear is 512, end is 513, and codes start at 10
    // bits.
    CodeWriter nine(9);
    nine.put(512, 10);
    nine.put(7, 10);
    nine.put(513, 10);
    EXPECT_EQ(decodeGif(nine.finish(), kColourGrey256, 8, 1, 1, false).lines, (Lines{{7}}));
    // Data that end inside a code.
    EXPECT_EQ(codeOf(decodeGif({2, 1, 0x0C}, kColourGrey256, 8, 8, 1, false).error), 6);
}

TEST(Itl2Ras, PassSizes)
{
    std::uint32_t sizes[4];
    Itl2Ras::passSizes(10, sizes);
    // Of 10 rows, the passes take 0 and 8, then 4, then 2 and 6, then the five odd ones. In a
    // small image passes can be empty, as the height of 1 shows.
    EXPECT_EQ(std::vector<std::uint32_t>(sizes, sizes + 4), (std::vector<std::uint32_t>{2, 1, 2, 5}));
    Itl2Ras::passSizes(7, sizes);
    EXPECT_EQ(std::vector<std::uint32_t>(sizes, sizes + 4), (std::vector<std::uint32_t>{1, 1, 2, 3}));
    Itl2Ras::passSizes(1, sizes);
    EXPECT_EQ(std::vector<std::uint32_t>(sizes, sizes + 4), (std::vector<std::uint32_t>{1, 0, 0, 0}));
}

// The image data of the first image of a GIF file: from its minimum code
// size byte to its block terminator.
Bytes imageData(const Bytes& file, bool& interlaced)
{
    // The signature and the screen descriptor take 13 bytes. Bit 0x80 of byte 10 announces a
    // global colour table of 3 << (n + 1) bytes, n being the low three bits: 768 bytes for n = 7.
    // The walk trusts the file's lengths, so it suits just the well-formed files written by the
    // tests.
    std::size_t at = 13;
    if (file[10] & 0x80)
        at += 3u << ((file[10] & 7) + 1);
    while (at < file.size() && file[at] == 0x21) {   // extensions
        // Skips the introducer and the label, then sub-blocks by their length bytes up to the zero
        // one, which the last step passes over.
        at += 2;
        while (file[at])
            at += file[at] + 1u;
        ++at;
    }
    EXPECT_EQ(file[at], 0x2C);
    interlaced = (file[at + 9] & 0x40) != 0;
    const std::uint8_t packed = file[at + 9];
    at += 10;
    if (packed & 0x80)
        at += 3u << ((packed & 7) + 1);
    const std::size_t start = at;
    ++at;
    while (file[at])
        at += file[at] + 1u;
    // The copy includes the terminating zero, so it has the same form as what CodeWriter::finish()
    // returns.
    return Bytes(file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(at + 1));
}

// Rows of indexes below 1 << bits with runs, so that the coder's table is used.
Lines indexes(std::uint32_t width, std::uint32_t height, std::uint32_t bits, unsigned seed)
{
    // A fixed seed and plain remainders give the same rows in each run of the tests, so a failure
    // can be repeated. Runs are 1 to 9 pixels long and are cut off at the end of a row.
    std::mt19937 random(seed);
    Lines rows(height, Bytes(width));
    for (auto& row : rows)
        for (std::size_t i = 0; i < row.size();) {
            const std::size_t run = 1 + random() % 9;
            const auto v = std::uint8_t(random() % (1u << bits));
            for (std::size_t k = 0; k < run && i < row.size(); ++k, ++i)
                row[i] = v;
        }
    return rows;
}

// Our decoding of the rows, each pixel unpacked to a byte.
Lines unpacked(const Lines& lines, std::uint32_t width, std::uint8_t depth)
{
    Lines out;
    for (const Bytes& line : lines) {
        // Only width pixels are taken, which drops the padding. In 4-bit lines the even pixel is
        // the high half, so 0x5A gives 5 and 10; in 1-bit lines the highest bit is the leftmost
        // pixel.
        Bytes row(width);
        for (std::uint32_t i = 0; i < width; ++i)
            row[i] = depth == 8 ? line[i]
                     : depth == 4 ? std::uint8_t((line[i / 2] >> (i & 1 ? 0 : 4)) & 0x0F)
                                  : std::uint8_t((line[i / 8] >> (7 - i % 8)) & 1);
        out.push_back(row);
    }
    return out;
}

TEST(GifDec, DecodesWhatGiflibWrites)
{
    struct Case { std::uint32_t bits; bool interlace; std::uint32_t width; std::uint32_t height; };
    for (const Case& c : {Case{8, false, 317, 45}, Case{8, true, 64, 37}, Case{4, true, 33, 10}, Case{1, false, 21, 6},
                          Case{2, true, 50, 9}}) {
        const Lines rows = indexes(c.width, c.height, c.bits, c.width);
        const std::string path = tempPath("giflib.gif");
        int error = 0;
        GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
        ASSERT_NE(gif, nullptr);
        ColorMapObject* map = GifMakeMapObject(1 << c.bits, nullptr);
        ASSERT_EQ(EGifPutScreenDesc(gif, int(c.width), int(c.height), int(c.bits), 0, map), GIF_OK);
        ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, int(c.width), int(c.height), c.interlace, nullptr), GIF_OK);
        // Interlaced rows are written in the order of the four passes.
        std::vector<std::uint32_t> order;
        if (c.interlace) {
            // First row and step of each pass. Ten rows are written in the order 0 8, 4, 2 6, 1 3
            // 5 7 9, and the decoder has to put them back.
            for (auto [first, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
                for (std::uint32_t r = first; r < c.height; r += step)
                    order.push_back(r);
        } else {
            for (std::uint32_t r = 0; r < c.height; ++r)
                order.push_back(r);
        }
        for (std::uint32_t r : order)
            ASSERT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(rows[r].data()), int(c.width)), GIF_OK);
        ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
        GifFreeMapObject(map);

        bool interlaced = false;
        const Bytes data = imageData(slurp(path), interlaced);
        ASSERT_EQ(interlaced, c.interlace);
        // 2-bit images have no depth of their own here: they are decoded, like 4-bit ones, to two
        // pixels a byte.
        const std::uint8_t depth = c.bits == 8 ? 8 : c.bits == 1 ? 1 : 4;
        const std::uint32_t colour = depth == 8 ? kColourGrey256 : depth == 4 ? kColourGrey16 : kColourBilevel;
        const Decoded d = decodeGif(data, colour, depth, c.width, c.height, interlaced, 4);
        ASSERT_EQ(d.error, 0u) << c.bits << "/" << c.interlace;
        EXPECT_EQ(unpacked(d.lines, c.width, depth), rows) << c.bits << "/" << c.interlace;
        // The pieces below come straight from GifDec, without the filter that restores the row
        // order, so they could be compared with the finished lines only if the image isn't
        // interlaced.
        if (c.interlace)
            continue;
        // Read in pieces that end inside strings and rows: the same bytes.
        std::unique_ptr<EncDesc> e(encoding(Compression::Gif, colour, 1, depth, 0));
        Bytes whole;
        for (const Bytes& line : d.lines)
            whole.insert(whole.end(), line.begin(), line.end());
        for (std::int32_t piece : {1, 3, 7, 64}) {
            // A new decoder for each piece size, with the same alignment of 4 as above, so that
            // the padding bytes match those in whole.
            GifDec decoder(new MemCoded(*e, data), c.width, c.height, 4);
            Bytes pieces;
            Bytes chunk(static_cast<std::size_t>(piece));
            for (;;) {
                std::int32_t got = 0;
                ASSERT_EQ(decoder.read(chunk.data(), piece, got), 0u) << piece;
                if (got <= 0)
                    break;
                pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + got);
            }
            EXPECT_EQ(pieces, whole) << c.bits << " in pieces of " << piece;
        }
    }
}

TEST(GifDec, DecodesWhatPillowWritesAsPillowReadsIt)
{
    const std::string path = tempPath("pillow.gif");
    const std::string raw = tempPath("pillow.raw");
    // Pillow writes an interlaced image and then dumps the indexes it reads back, in normal row
    // order, so the comparison is with another decoder and not just with the input. The script
    // uses single quotes inside because the shell command wraps it in double ones. The test needs
    // /usr/bin/python3 with Pillow and fails, rather than being skipped, without them.
    const std::string command =
        "/usr/bin/python3 -c \"import random, sys; from PIL import Image; random.seed(9); "
        "im = Image.new('P', (203, 61)); im.putpalette([i for i in range(256) for _ in range(3)]); "
        "px = [(x // 5 + y // 3 + random.randrange(3)) % 256 for y in range(61) for x in range(203)]; "
        "im.putdata(px); im.save(sys.argv[1], optimize=False, interlace=True); "
        "back = Image.open(sys.argv[1]); back.load(); open(sys.argv[2], 'wb').write(back.tobytes())\" '" +
        path + "' '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    bool interlaced = false;
    const Bytes data = imageData(slurp(path), interlaced);
    EXPECT_TRUE(interlaced);
    const Bytes theirs = slurp(raw);
    ASSERT_EQ(theirs.size(), 203u * 61);
    const Decoded d = decodeGif(data, kColourGrey256, 8, 203, 61, interlaced, 1);
    ASSERT_EQ(d.error, 0u);
    ASSERT_EQ(d.lines.size(), 61u);
    // With alignment 1 a decoded line is exactly 203 bytes, so it can be compared whole with its
    // slice of the dump.
    for (std::uint32_t r = 0; r < 61; ++r)
        ASSERT_EQ(d.lines[r], Bytes(theirs.begin() + r * 203, theirs.begin() + (r + 1) * 203)) << r;
}

} // namespace
