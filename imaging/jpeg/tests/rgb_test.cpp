// imaging/jpeg/tests/rgb_test.cpp — colour pixels from the inverse stage
// (JPEGSetParms type 10): the same pixels as the component samples put
// through the library's conversion afterwards, in every sampling, size,
// scale and pel buffer; the caller's own conversion tables; the refusals;
// damaged streams.

#include "imaging/jpeg/tests/jpegtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace jpegtest;

namespace {

// What one call of decode asks of the library. The defaults give a full-size decode of three
// interleaved components into one whole-picture buffer, so a test sets just the fields it varies.
struct Layout {
    int components = 3;
    // Eighths of the full size: 8 is full size, 4 is half.
    std::uint16_t scale = 8;
    std::uint16_t pixels = 0;      // type 10's value; 0: samples
    int pelLines = 0;              // lines of each pel buffer (0: the whole picture)
    // Bytes from one sample of a component to its next: 3 interleaves the components, 1 lays them
    // out as planes.
    std::uint16_t spacing = 3;
    // Borrowed, so the vector must outlive the decode. It is read only when pixels is not 0.
    const std::vector<std::int16_t>* tables = nullptr;
};

struct Result {
    // The first library call that fails leaves its code here. decode itself puts 0xFFFF here when
    // the library reports success but lines are missing.
    std::uint32_t rc = 0;
    int width = 0, height = 0;
    Bytes pels;   // 3 bytes a pixel, line after line
};

// The stream decoded into 3-byte pixel groups; samples of components
// missing from the frame stay 128.
Result decode(const Bytes& jpeg, const Layout& l, int width, int height)
{
    Result r;
    // Scaled sizes round up: 75 x 31 at scale 4 gives (300 + 7) / 8 = 38 by (124 + 7) / 8 = 16.
    r.width = (width * l.scale + 7) / 8;
    r.height = (height * l.scale + 7) / 8;
    const auto pitch = static_cast<std::uint16_t>(3 * r.width);
    // 128 is the neutral chrominance value. A grey frame fills only the first byte of each group,
    // and the two left at 128 let the later conversion yield R = G = B.
    r.pels.assign(std::size_t{pitch} * r.height, 128);
    const int lines = l.pelLines ? l.pelLines : r.height;
    Bytes strip(std::size_t{pitch} * lines, 128);
    // JPEGInit is handed this descriptor, which is why the component records below carry a null
    // one. Both strip and desc must live until JPEGFree.
    Buf_Desc desc{strip.data(), static_cast<std::uint32_t>(strip.size()), 0, nullptr};
    JpegComponentRecord records[3];
    for (int c = 0; c < l.components; ++c)
        records[c] = {static_cast<std::uint16_t>(c + 1), 0, pitch, 1, l.spacing, static_cast<std::uint16_t>(c), nullptr};
    JpegHandle h = 0;
    r.rc = JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(jpeg.data()),
                    static_cast<std::uint32_t>(jpeg.size()), nullptr, nullptr, &desc, 0, 0, 0, 0, 0, nullptr);
    // The scale first: it decides the lines the records describe.
    if (r.rc == 0 && l.scale != 8)
        r.rc = JPEGSetParms(h, 6, 2, &l.scale);
    if (r.rc == 0)
        r.rc = JPEGSetParms(h, 7, static_cast<std::uint32_t>(sizeof(JpegComponentRecord)) * l.components,
                            reinterpret_cast<const std::uint16_t*>(records));
    // Type 10 takes one run of 16-bit values: the pixel order, then the caller's tables if there
    // are some. With 1024 entries that is 1025 values, or 2050 bytes. Negative entries keep their
    // bit pattern in the unsigned vector.
    if (r.rc == 0 && l.pixels) {
        std::vector<std::uint16_t> values{l.pixels};
        if (l.tables)
            values.insert(values.end(), l.tables->begin(), l.tables->end());
        r.rc = JPEGSetParms(h, 10, static_cast<std::uint32_t>(2 * values.size()), values.data());
    }
    int line = 0;
    if (r.rc == 0)
        r.rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    // Result 0 enters the loop too, because the last buffer still holds lines to copy. With 29
    // lines and 5-line buffers, five full buffers are followed by one of 4 lines.
    while (r.rc == kJpegNeedPels || r.rc == 0) {
        // Only whole lines count, and no more than the picture still lacks, so the copy stays
        // within r.pels.
        const int got = std::min<int>(static_cast<int>(desc.bufused / pitch), r.height - line);
        std::copy_n(strip.begin(), std::size_t{pitch} * got, r.pels.begin() + std::ptrdiff_t{pitch} * line);
        line += got;
        // A request for room that brought no new line ends the loop, which could otherwise go on
        // forever; rc then stays kJpegNeedPels.
        if (r.rc == 0 || got == 0)
            break;
        // Without this, bytes the codec leaves alone would show the previous strip's content
        // instead of 128.
        std::fill(strip.begin(), strip.end(), 128);
        r.rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc, 0);
    }
    JPEGFree(h);
    // A short picture must not pass as a success, since its missing lines would merely hold the
    // 128 filling.
    if (r.rc == 0 && line != r.height)
        r.rc = 0xFFFF;
    return r;
}

// h and v are the sampling factors of the first component alone; the others keep the defaults of
// EncodeOptions. So 2, 2 gives 4:2:0 and 2, 1 gives 4:2:2.
EncodeOptions stream(int width, int height, int components, int h, int v)
{
    EncodeOptions o;
    o.width = width;
    o.height = height;
    o.components = components;
    o.sampling[0][0] = h;
    o.sampling[0][1] = v;
    o.quality = 85;
    return o;
}

TEST(JpegColourPixels, EqualTheSamplesConvertedAfterwards)
{
    struct Case {
        const char* name;
        EncodeOptions stream;
        Layout layout;
    };
    auto layout = [](int components, std::uint16_t pixels, int pelLines = 0, std::uint16_t scale = 8) {
        Layout l;
        l.components = components;
        l.pixels = pixels;
        l.pelLines = pelLines;
        l.scale = scale;
        return l;
    };
    EncodeOptions progressive = stream(37, 29, 3, 2, 2);
    progressive.progressive = true;
    EncodeOptions separate = stream(64, 48, 3, 2, 2);
    separate.separateScans = true;
    EncodeOptions restarts = stream(160, 96, 3, 2, 2);
    restarts.restartInterval = 3;
    const Case cases[] = {
        {"4:2:0", stream(64, 48, 3, 2, 2), layout(3, 1)},
        {"4:2:0 odd, 5-line buffers", stream(37, 29, 3, 2, 2), layout(3, 1, 5)},
        {"4:2:0 B, G, R, 16-line buffers", restarts, layout(3, 2, 16)},
        {"4:2:0 3 x 5", stream(3, 5, 3, 2, 2), layout(3, 1)},
        {"4:2:0 at half size", stream(75, 31, 3, 2, 2), layout(3, 1, 0, 4)},
        {"4:2:0 progressive", progressive, layout(3, 1, 7)},
        {"4:2:0 one scan a component", separate, layout(3, 1)},
        {"4:2:2 odd", stream(33, 17, 3, 2, 1), layout(3, 1, 3)},
        {"4:4:0", stream(41, 19, 3, 1, 2), layout(3, 1)},
        {"4:4:4 B, G, R", stream(50, 21, 3, 1, 1), layout(3, 2)},
        {"grey odd", stream(41, 23, 1, 1, 1), layout(1, 1, 6)},
    };
    for (const Case& c : cases) {
        const Bytes jpeg = encodeWithLibjpeg(c.stream);
        // The reference keeps the case's scale and component count but takes plain samples in one
        // buffer, so the two decodes differ only in where the conversion happens and how the lines
        // are handed out.
        Layout samples = c.layout;
        samples.pixels = 0;
        samples.pelLines = 0;
        Result expected = decode(jpeg, samples, c.stream.width, c.stream.height);
        ASSERT_EQ(expected.rc, 0u) << c.name;
        // Source and destination are the same buffer: the samples are converted in place and
        // become the expected pixels.
        rgbToYCbCr(expected.pels.data(), expected.pels.data(), static_cast<std::uint32_t>(expected.height),
                   static_cast<std::uint32_t>(expected.width), 3u * expected.width, 3u * expected.width,
                   c.layout.pixels == 2 ? 1u : 0u, 0);
        const Result pixels = decode(jpeg, c.layout, c.stream.width, c.stream.height);
        ASSERT_EQ(pixels.rc, 0u) << c.name;
        EXPECT_EQ(pixels.pels, expected.pels) << c.name;
    }
}

TEST(JpegColourPixels, TheCallersTablesGiveItsOwnArithmetic)
{
    // Offsets unlike the library's, some beyond what limits to 0..255.
    std::vector<std::int16_t> tables(1024);
    // Four tables of 256 follow each other: Cr for red, Cr for green, Cb for green, Cb for blue.
    // With y 100, cb 98 and cr 228, red is 100 + 200, limited to 255; green is 100 - ((100 - 10)
    // >> 1) = 55; blue is 100 - 90 = 10.
    for (int c = 0; c < 256; ++c) {
        tables[c] = static_cast<std::int16_t>(2 * (c - 128));
        tables[256 + c] = static_cast<std::int16_t>(c - 128);
        tables[512 + c] = static_cast<std::int16_t>((c - 128) / 3);
        tables[768 + c] = static_cast<std::int16_t>(3 * (c - 128));
    }
    const EncodeOptions o = stream(45, 27, 3, 2, 2);
    const Bytes jpeg = encodeWithLibjpeg(o);
    Layout l;
    const Result samples = decode(jpeg, l, o.width, o.height);
    ASSERT_EQ(samples.rc, 0u);
    l.pixels = 1;
    l.tables = &tables;
    const Result pixels = decode(jpeg, l, o.width, o.height);
    ASSERT_EQ(pixels.rc, 0u);
    for (std::size_t i = 0; i < samples.pels.size(); i += 3) {
        const int y = samples.pels[i], cb = samples.pels[i + 1], cr = samples.pels[i + 2];
        // The two green parts are added before the halving, and the shift rounds down: cr 128 with
        // cb 125 sums to -1, which stays -1, so green is y + 1.
        const int rgb[3] = {y + tables[cr], y - ((tables[256 + cr] + tables[512 + cb]) >> 1), y + tables[768 + cb]};
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(pixels.pels[i + k], std::clamp(rgb[k], 0, 255)) << "pixel " << i / 3 << " part " << k;
    }
}

// The first handle meets three refusals and then accepts a plain request, which shows that a
// refused call leaves it usable.
TEST(JpegColourPixels, RefusedWhereTheFrameOrThePelsCannotTakePixels)
{
    const EncodeOptions o = stream(32, 16, 3, 2, 2);
    const Bytes jpeg = encodeWithLibjpeg(o);
    JpegHandle h = 0;
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(jpeg.data()),
                       static_cast<std::uint32_t>(jpeg.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr),
              0u);
    // Two values are neither the order alone nor the order with 1024 table entries, so the length
    // is refused with a code of its own, 0xC20.
    const std::uint16_t three = 3, one = 1, longer[2] = {1, 0};
    EXPECT_EQ(JPEGSetParms(h, 10, 2, &three), 0xC21u);
    EXPECT_EQ(JPEGSetParms(h, 10, 4, longer), 0xC20u);
    // The length is right here, 1 + 1024 values, and so is the order; only the table entry 2000
    // can cause the refusal.
    std::vector<std::uint16_t> wild(1025, 0);
    wild[0] = 1;
    wild[1] = 2000;
    EXPECT_EQ(JPEGSetParms(h, 10, 2 * 1025, wild.data()), 0xC21u);
    EXPECT_EQ(JPEGSetParms(h, 10, 2, &one), 0u);
    JPEGFree(h);

    // Planar pels take no pixels.
    Layout planar;
    planar.pixels = 1;
    planar.spacing = 1;
    EXPECT_EQ(decode(jpeg, planar, o.width, o.height).rc, 0xBDDu);
    // Four components are no YCbCr.
    EncodeOptions cmyk = stream(16, 16, 4, 1, 1);
    const Bytes four = encodeWithLibjpeg(cmyk);
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(four.data()),
                       static_cast<std::uint32_t>(four.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr),
              0u);
    // The same value was accepted for three components above, so here it is the frame that is
    // refused.
    EXPECT_EQ(JPEGSetParms(h, 10, 2, &one), 0xC21u);
    JPEGFree(h);
}

TEST(JpegColourPixels, DamagedStreamsEndWithAnAnswer)
{
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 random(2027);
    EncodeOptions progressive = stream(40, 24, 3, 2, 1);
    progressive.progressive = true;
    const EncodeOptions seeds[] = {stream(40, 24, 3, 2, 2), progressive, stream(33, 9, 1, 1, 1)};
    for (const EncodeOptions& o : seeds) {
        const Bytes original = encodeWithLibjpeg(o);
        for (int i = 0; i < 150; ++i) {
            Bytes damaged = original;
            // One to three edits, each flipping one bit or replacing a whole byte. Headers are hit
            // as well as scan data, while the length stays the same.
            for (int e = 1 + static_cast<int>(random() % 3); e > 0; --e) {
                const std::size_t at = random() % damaged.size();
                if (random() % 2)
                    damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                else
                    damaged[at] = static_cast<std::uint8_t>(random());
            }
            Layout l;
            l.components = o.components;
            l.pixels = static_cast<std::uint16_t>(1 + random() % 2);
            // Gives 0, 3, 6 or 9 lines, where 0 means the whole picture.
            l.pelLines = static_cast<int>(random() % 4) * 3;
            // The expected size is still that of the undamaged stream, even if the damage changed
            // the one in the header.
            decode(damaged, l, o.width, o.height);   // any answer, no fault
        }
    }
}

} // namespace
