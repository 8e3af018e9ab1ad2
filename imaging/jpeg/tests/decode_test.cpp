// imaging/jpeg/tests/decode_test.cpp — streams libjpeg-turbo makes, decoded by
// the codec and compared with libjpeg's own decode.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/jpegcolour.h"
#include "imaging/jpeg/tests/jpegtesting.h"

#include "platform/slot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace jpegtest;

namespace {

// Planes of different shape score 1000, which no pair of 8-bit samples can reach (255 at most), so
// a mismatch in size or component count fails whatever bound the caller sets. Past that check the
// equal dimensions let one index serve both planes.
int largestDifference(const Planes& a, const Planes& b)
{
    if (a.width != b.width || a.height != b.height || a.components != b.components)
        return 1000;
    int worst = 0;
    for (int c = 0; c < a.components; ++c)
        for (std::size_t i = 0; i < a.plane[c].size(); ++i)
            worst = std::max(worst, std::abs(int(a.plane[c][i]) - int(b.plane[c][i])));
    return worst;
}

// The shared set of streams for the tests that sweep over options. Each entry is there for one
// feature or an awkward size, so adding one widens all those tests together.
std::vector<EncodeOptions> corpus()
{
    std::vector<EncodeOptions> all;
    // Each entry starts from a fresh set of defaults, so a change made for one case cannot leak
    // into the next.
    auto add = [&](auto change) {
        EncodeOptions o;
        change(o);
        all.push_back(o);
    };
    add([](EncodeOptions& o) { o.components = 1; });
    add([](EncodeOptions& o) { o.sampling[0][0] = 2; o.sampling[0][1] = 2; });              // 4:2:0
    add([](EncodeOptions& o) { o.sampling[0][0] = 2; o.sampling[0][1] = 1; });              // 4:2:2
    add([](EncodeOptions&) {});                                                               // 4:4:4
    // With 16x16 MCUs, 37x29 needs 3 MCUs across and 2 down; the last column holds 5 real pixels
    // and the last row 13 real lines, so the decoder has to crop on both edges.
    add([](EncodeOptions& o) { o.width = 37; o.height = 29; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.restartInterval = 1; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    // A lone component is coded one block at a time. 75 pixels make 10 blocks per row, which 3
    // does not divide, so restart intervals run over from one block row into the next.
    add([](EncodeOptions& o) { o.restartInterval = 3; o.components = 1; o.width = 75; });
    add([](EncodeOptions& o) { o.arithmetic = true; });
    add([](EncodeOptions& o) { o.arithmetic = true; o.sampling[0][0] = 2; o.sampling[0][1] = 2; o.restartInterval = 2; });
    add([](EncodeOptions& o) { o.arithmetic = true; o.components = 1; o.quality = 95; });
    add([](EncodeOptions& o) { o.optimize = true; o.quality = 30; });
    // With a scan per component, the luminance blocks arrive in plain row order instead of in
    // groups of four within an MCU.
    add([](EncodeOptions& o) { o.separateScans = true; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.components = 4; o.width = 40; o.height = 24; });
    // One pixel past two blocks across and one line past one block down, so the last column and
    // the last row of blocks hold a single real column and a single real line.
    add([](EncodeOptions& o) { o.quality = 100; o.width = 17; o.height = 9; });
    // Long codes, large values and many stuffed bytes, with restarts inside MCU rows.
    add([](EncodeOptions& o) { o.quality = 100; o.width = 160; o.height = 96; o.restartInterval = 7; });
    add([](EncodeOptions& o) { o.progressive = true; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.progressive = true; o.components = 1; o.width = 75; o.height = 31; });
    add([](EncodeOptions& o) { o.progressive = true; o.restartInterval = 2; o.sampling[0][0] = 2; o.sampling[0][1] = 1; });
    add([](EncodeOptions& o) { o.progressive = true; o.arithmetic = true; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.progressive = true; o.arithmetic = true; o.restartInterval = 3; o.width = 37; o.height = 29; });
    return all;
}

} // namespace

TEST(JpegDecode, CorpusMatchesLibjpeg)
{
    for (const EncodeOptions& o : corpus()) {
        const Bytes jpeg = encodeWithLibjpeg(o);
        const Planes reference = decodeWithLibjpeg(jpeg);
        const CodecResult ours = decodeWithCodec(jpeg);
        ASSERT_EQ(ours.rc, 0u) << o.name();
        // Inverse transforms may round differently, so samples are allowed to be 2 apart; exact
        // agreement is asked of the coefficients in CoefficientsMatchLibjpeg.
        EXPECT_LE(largestDifference(reference, ours.planes), 2) << o.name();
    }
}

// The decode goes on from wherever the input ended: one byte at a time,
// chunks of odd sizes, the pels drained a few lines at a time.
TEST(JpegDecode, ResumesAtAnyByteAndAnyPelBuffer)
{
    // Draining 5 lines or 1 line at a time stops inside 8-line block rows, so the decoder must
    // remember how far into a row it got. 16 lines match an MCU row of 4:2:0, and the last case
    // splits input and output at once.
    struct Case {
        std::vector<std::uint32_t> chunks;
        std::uint32_t lines;
    } cases[] = {{{1}, 0}, {{7, 1, 300, 2}, 0}, {{}, 16}, {{}, 5}, {{}, 1}, {{3, 64}, 8}};
    for (const EncodeOptions& o : corpus())
        for (const Case& c : cases) {
            const Bytes jpeg = encodeWithLibjpeg(o);
            const Planes reference = decodeWithLibjpeg(jpeg);
            const CodecResult ours = decodeWithCodec(jpeg, c.chunks, c.lines);
            ASSERT_EQ(ours.rc, 0u) << o.name() << " chunks " << c.chunks.size() << " lines " << c.lines;
            EXPECT_LE(largestDifference(reference, ours.planes), 2) << o.name() << " lines " << c.lines;
        }
}

// The decoded coefficients equal libjpeg's, block for block.
TEST(JpegDecode, CoefficientsMatchLibjpeg)
{
    for (const EncodeOptions& o : corpus()) {
        const Bytes jpeg = encodeWithLibjpeg(o);
        const Coefficients reference = coefficientsWithLibjpeg(jpeg);
        JpegHandle h = 0;
        // No component records and no pel buffers are given: in this mode the run leaves the
        // coefficients in the instance, where the loops below read them.
        ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegCallerTransforms,
                           const_cast<std::uint8_t*>(jpeg.data()), static_cast<std::uint32_t>(jpeg.size()), nullptr,
                           nullptr, nullptr, 0, 0, 0, 0, 0, nullptr),
                  0u)
            << o.name();
        ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u) << o.name();
        // This points into the live instance, so everything read through it, including the segment
        // data collected in blocks, has to be used before JPEGFree.
        const vexajpg::Instance* in = plat::Slot<vexajpg::Instance>::fromId(h).get();
        int ci = 0;
        for (const vexajpg::COMP_DESCR* c = in->frame->components; c; c = c->next, ++ci) {
            const int w = reference.widthInBlocks[ci], rows = reference.heightInBlocks[ci];
            // Segments may carry block rows beyond the reference's height. The four spare rows
            // take some of them and the bound check below drops the rest; the comparison looks
            // only at the first rows entries.
            std::vector<std::vector<const std::int16_t*>> blocks(static_cast<std::size_t>(rows) + 4);
            std::vector<std::int16_t> flattened;   // a progressive frame's grid as counted blocks
            // Progressive frames keep a dense grid of 64 values per block. Giving each block a
            // leading count of 64 puts it in the same form as the sequential segments, so one
            // comparison serves both.
            if (c->progressive) {
                flattened.reserve(static_cast<std::size_t>(rows) * w * 65);
                for (int row = 0; row < rows; ++row)
                    for (int b = 0; b < w; ++b) {
                        flattened.push_back(64);
                        // The grid's row stride is its own progressiveWidth, which need not equal
                        // w; stepping by w would drift into the wrong block from the second row
                        // on.
                        const std::int16_t* g = c->progressive + (static_cast<std::size_t>(row) * c->progressiveWidth + b) * 64;
                        flattened.insert(flattened.end(), g, g + 64);
                    }
                // Addresses are taken in a second pass, when flattened has stopped growing, so no
                // reallocation can leave them dangling. Block b of a row starts at (row * w + b) *
                // 65.
                for (int row = 0; row < rows; ++row)
                    for (int b = 0; b < w; ++b)
                        blocks[row].push_back(&flattened[(static_cast<std::size_t>(row) * w + b) * 65]);
            }
            // A segment packs blocks end to end, each a count n followed by n coefficients in
            // zigzag order. The length is in bytes, hence the halving; a block with count 3 takes
            // four values, so the pointer moves on by 1 + 3.
            for (const vexajpg::CoefSegment* s = c->coefficients; s; s = s->next) {
                const std::int16_t* p = s->data;
                const std::int16_t* end = p + s->length / 2;
                for (; p < end; p += 1 + *p)
                    if (s->blockRow < blocks.size())
                        blocks[s->blockRow].push_back(p);
            }
            for (int row = 0; row < rows; ++row) {
                // Exactly w blocks per row are expected: a lost block, or a padding block kept by
                // mistake, shows up here before it can shift the comparison.
                ASSERT_EQ(blocks[row].size(), static_cast<std::size_t>(w)) << o.name() << " row " << row;
                for (int b = 0; b < w; ++b) {
                    const std::int16_t* coded = blocks[row][b];
                    const std::int16_t* expected = &reference.blocks[ci][(static_cast<std::size_t>(row) * w + b) * 64];
                    for (int z = 0; z < 64; ++z) {
                        // Positions at or past the count are trailing zeros that were not stored.
                        // The stored order is zigzag while the reference is in natural order, so
                        // position 2, for one, is compared with natural index 8.
                        const int ours = z < coded[0] ? coded[1 + z] : 0;
                        ASSERT_EQ(ours, expected[vexajpg::kZigzagToNatural[z]])
                            << o.name() << " component " << ci << " block " << row << "," << b << " position " << z;
                    }
                }
            }
        }
        JPEGFree(h);
    }
}

// Reduced scales: libjpeg's scaled decode of the same stream agrees.
TEST(JpegDecode, ReducedScalesGiveTheImageAtThatSize)
{
    EncodeOptions o;
    o.components = 1;
    o.width = 64;
    o.height = 32;
    const Bytes jpeg = encodeWithLibjpeg(o);
    const Planes full = decodeWithLibjpeg(jpeg);
    // The scale counts eighths: 1, 2, 4 and 8 turn 64x32 into 8x4, 16x8, 32x16 and the full 64x32.
    for (std::uint16_t scale : {1, 2, 4, 8}) {
        const std::uint32_t width = (64u * scale + 7) / 8, height = (32u * scale + 7) / 8;
        Bytes pels(width * height);
        Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
        JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(width), 1, 1, 0, nullptr};
        JpegHandle h = 0;
        ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(jpeg.data()),
                           static_cast<std::uint32_t>(jpeg.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr),
                  0u);
        // The scale has to be set before the run. The instance was opened without components, so
        // the record, whose line length is the scaled width, follows through parameter 7.
        ASSERT_EQ(JPEGSetParms(h, 6, 2, &scale), 0u);
        record.pels = &desc;
        ASSERT_EQ(JPEGSetParms(h, 7, sizeof record, reinterpret_cast<const std::uint16_t*>(&record)), 0u);
        ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u) << scale;
        EXPECT_EQ(desc.bufused, width * height) << scale;
        // Each sample is the mean of the area it stands for (up to the
        // overshoots at edges, which the full decode clips first).
        const std::uint32_t step = 8 / scale;
        int worst = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                int sum = 0;
                for (std::uint32_t dy = 0; dy < step; ++dy)
                    for (std::uint32_t dx = 0; dx < step; ++dx)
                        sum += full.plane[0][(y * step + dy) * 64 + x * step + dx];
                worst = std::max(worst, std::abs(sum / int(step * step) - pels[y * width + x]));
            }
        EXPECT_LE(worst, 6) << scale;
        JPEGFree(h);
    }
}

// Palette output: the luminance of a grey picture through the grey map.
TEST(JpegDecode, PaletteOutputIndexesTheGreyPalette)
{
    EncodeOptions o;
    o.components = 1;
    const Bytes jpeg = encodeWithLibjpeg(o);
    const Planes reference = decodeWithLibjpeg(jpeg);
    Bytes pels(64 * 48);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord record{1, 0, 64, 1, 1, 0, &desc};
    JpegHandle h = 0;
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(jpeg.data()),
                       static_cast<std::uint32_t>(jpeg.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, &record),
              0u);
    const std::uint16_t grey = 4;
    // The value 4 selects the grey map and must be in place before the run, because the pels are
    // written as palette indexes.
    ASSERT_EQ(JPEGSetParms(h, 3, 2, &grey), 0u);
    ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u);
    std::uint8_t palette[768];
    std::uint16_t size = sizeof palette;
    ASSERT_EQ(JPEGQuery(h, 6, &size, palette), 0u);
    for (std::size_t i = 0; i < pels.size(); ++i) {
        // An index must stay below 16 for the lookup to mean anything. Entries are three bytes
        // wide, and the first byte of a grey entry is enough to compare with the luminance.
        ASSERT_LT(pels[i], 16);
        EXPECT_LE(std::abs(palette[3 * pels[i]] - reference.plane[0][i]), 24) << i;
    }
    JPEGFree(h);

    // Palette output asked for by the mode word alone: the VGA map.
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegPaletteOutput,
                       const_cast<std::uint8_t*>(jpeg.data()), static_cast<std::uint32_t>(jpeg.size()), nullptr,
                       nullptr, nullptr, 0, 0, 0, 0, 1, &record),
              0u);
    ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u);
    const std::uint8_t* vga = vexajpg::paletteVga();
    for (std::size_t i = 0; i < pels.size(); ++i) {
        ASSERT_LT(pels[i], 16);
        // The bound is far looser than the grey map's 24, because a general colour map offers few
        // entries close to a given grey.
        EXPECT_LE(std::abs(vga[3 * pels[i]] - reference.plane[0][i]), 100) << i;
    }
    JPEGFree(h);
}

// Instances keep all their state to themselves: several decode at once.
TEST(JpegDecode, InstancesDecodeSideBySide)
{
    std::vector<EncodeOptions> all = corpus();
    std::vector<Bytes> streams;
    std::vector<Planes> expected;
    // Both vectors are filled before the first thread starts, so the threads read them by
    // reference without any locking.
    for (const EncodeOptions& o : all) {
        streams.push_back(encodeWithLibjpeg(o));
        expected.push_back(decodeWithLibjpeg(streams.back()));
    }
    std::vector<int> worst(all.size(), 1000);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own element of worst and nothing else shared, and the results are judged after the joins, on
    // the main thread.
    for (std::size_t i = 0; i < all.size(); ++i)
        threads.emplace_back([&, i] {
            const CodecResult r = decodeWithCodec(streams[i], {5}, 8);
            worst[i] = r.rc ? 1000 : largestDifference(expected[i], r.planes);
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_LE(worst[i], 2) << all[i].name();
}

// A component nobody wants: its scan is read past, the others decode.
TEST(JpegDecode, AScanOfAnUnwantedComponentIsSkipped)
{
    EncodeOptions o;
    o.separateScans = true;
    const Bytes jpeg = encodeWithLibjpeg(o);
    const Planes reference = decodeWithLibjpeg(jpeg);
    Bytes pels(64 * 48 * 3, 0xEE);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord records[3];
    // The three components share one interleaved buffer: a line is 192 bytes, samples lie 3 apart
    // and component c starts at offset c. The records hold no pels of their own; the buffer is
    // passed to JPEGInit.
    for (std::uint16_t c = 0; c < 3; ++c)
        records[c] = {static_cast<std::uint16_t>(c + 1), 0, 64 * 3, 1, 3, c, nullptr};
    JpegHandle h = 0;
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(jpeg.data()),
                       static_cast<std::uint32_t>(jpeg.size()), nullptr, nullptr, &desc, 0, 0, 0, 0, 3, records),
              0u);
    // Each word holds a component id in the high byte and its need in the low byte: components 1
    // and 3 are wanted, and 0 turns component 2 off. The size passed is in bytes, 6 for three
    // words.
    const std::uint16_t needs[3] = {0x0100 | 255, 0x0200 | 0, 0x0300 | 255};
    ASSERT_EQ(JPEGSetParms(h, 1, sizeof needs, needs), 0u);
    ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u);
    int worstKept = 0;
    // Both kept components are checked against libjpeg, which also shows that the decoder found
    // the third scan after reading past the second. The 0xEE fill makes a stray write to the
    // middle byte visible.
    for (int i = 0; i < 64 * 48; ++i) {
        worstKept = std::max({worstKept, std::abs(pels[3 * i] - reference.plane[0][i]),
                              std::abs(pels[3 * i + 2] - reference.plane[2][i])});
        ASSERT_EQ(pels[3 * i + 1], 0xEE) << i;   // never written
    }
    EXPECT_LE(worstKept, 2);
    JPEGFree(h);
}
