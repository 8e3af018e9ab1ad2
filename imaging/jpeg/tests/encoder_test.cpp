// imaging/jpeg/tests/encoder_test.cpp — an encoder's header template passed
// through to its output, and the forward stage's coefficients beside
// libjpeg's for the same samples and tables.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/jpegtransform.h"
#include "imaging/jpeg/tests/jpegtesting.h"

#include "platform/slot.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace jpegtest;

namespace {

// One component at the default size, which callers rely on when they pass 64 and 48 to Encoder.
EncodeOptions grey()
{
    EncodeOptions o;
    o.components = 1;
    o.quality = 80;
    return o;
}

// An encoder instance together with the buffers it works on. The instance keeps using pels and
// outLength after the constructor, so an Encoder must stay where it was built and must not be
// copied.
struct Encoder {
    JpegHandle handle = 0;
    std::uint32_t rc = 0;
    Bytes samples;
    Buf_Desc pels{};
    Bytes out = Bytes(8192);
    // Goes in as the room in out and comes back as the bytes written. After construction it holds
    // the header's length, so a test that passes the buffer again has to reset it first.
    std::uint32_t outLength = 8192;

    explicit Encoder(const Bytes& templateStream, int width, int height)
        : samples(makePicture(width, height, 1, 1))
    {
        pels = {samples.data(), static_cast<std::uint32_t>(samples.size()), 0, nullptr};
        JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(width), 1, 1, 0, &pels};
        // The result is stored, not asserted, since gtest's ASSERT macros cannot be used in a
        // constructor; each test checks rc before going on. The record lives only for this call,
        // while the pels it points to live as long as the object.
        rc = JPEGInit(&handle, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                      const_cast<std::uint8_t*>(templateStream.data()), static_cast<std::uint32_t>(templateStream.size()),
                      out.data(), &outLength, nullptr, 0, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height), 0, 1, &record);
    }
    // Freeing here covers the tests that leave early on a failed assertion.
    ~Encoder() { JPEGFree(handle); }
};

// Gives the offset of the 0xFF of the first such marker, or the size of the buffer when there is
// none, which callers test for. It looks at byte pairs without parsing segments, so an equal pair
// inside an earlier segment's payload would match as well.
std::size_t find(const Bytes& b, std::uint8_t marker)
{
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker)
            return i;
    return b.size();
}

} // namespace

TEST(JpegEncoderHeaders, TheTemplateGoesOutAfterSoiAndTheComment)
{
    const Bytes stream = encodeWithLibjpeg(grey());
    const std::size_t head = headerLength(stream);
    Encoder e(stream, 64, 48);
    ASSERT_EQ(e.rc, 0u);
    // SOI, then a comment segment: the length 0x0006 counts its own two bytes and four bytes of
    // text, so the whole prefix is 10 bytes.
    const std::uint8_t comment[] = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x06, 'O', 'R', 'V', 0x01};
    // The template's own SOI is not repeated, hence head - 2. The check comes before the
    // comparisons so that they stay within what was written.
    ASSERT_GE(e.outLength, sizeof comment + head - 2);
    EXPECT_EQ(std::memcmp(e.out.data(), comment, sizeof comment), 0);
    EXPECT_EQ(std::memcmp(e.out.data() + sizeof comment, stream.data() + 2, head - 2), 0);
}

TEST(JpegEncoderHeaders, FactorsScaleTheTemplatesTables)
{
    const Bytes stream = encodeWithLibjpeg(grey());
    const std::size_t dqt = find(stream, 0xDB);
    ASSERT_LT(dqt, stream.size());
    struct Case {
        std::uint16_t factor;
    } cases[] = {{50}, {200}, {10}};
    for (const Case& c : cases) {
        Encoder e(stream, 64, 48);
        ASSERT_EQ(e.rc, 0u);
        // Two factors of 16 bits each, so the size given is 4 bytes. Both are set alike, and
        // whichever one the grey component's table uses gives the same expectation.
        const std::uint16_t factors[2] = {c.factor, c.factor};
        ASSERT_EQ(JPEGSetParms(e.handle, 8, 4, factors), 0u);
        // JPEGInit left the header's length here; without the reset the run would be offered only
        // that much room.
        e.outLength = static_cast<std::uint32_t>(e.out.size());
        JPEGRun(e.handle, nullptr, 0, e.out.data(), &e.outLength, nullptr, 0);   // the entropy coder is not here
        const std::size_t out = find(e.out, 0xDB);
        ASSERT_LT(out, e.out.size());
        for (int k = 0; k < 64; ++k) {
            // The entries start 5 bytes after the marker's 0xFF: two bytes of marker, two of
            // length, one for precision and table number. Both streams list them in zigzag order,
            // so k can index both directly.
            const int q = stream[dqt + 5 + k];
            int expected = q;
            // The first entry, the DC step, is scaled only by factors below 100. With factor 200 a
            // step of 10 becomes (2000 + 50) / 100 = 20 for the other entries but stays 10 for DC;
            // with factor 10 a step of 3 gives 0, which the clamp lifts to 1, as a step of zero
            // could not divide.
            if (k > 0 || c.factor < 100)
                expected = std::clamp((c.factor * q + 50) / 100, 1, 255);
            EXPECT_EQ(e.out[out + 5 + k], expected) << c.factor << " " << k;
        }
    }
}

TEST(JpegForwardStage, CoefficientsAreLibjpegsWithinOne)
{
    EncodeOptions o = grey();
    const Bytes stream = encodeWithLibjpeg(o);   // the same picture, coded by libjpeg
    const Coefficients reference = coefficientsWithLibjpeg(stream);
    Encoder e(stream, o.width, o.height);
    ASSERT_EQ(e.rc, 0u);
    // This runs the forward stage alone, without entropy coding, and leaves the quantised
    // coefficients in the component's segments for the loop below.
    ASSERT_EQ(FDCTCalc(e.handle, nullptr), 0u);
    const vexajpg::Instance* in = plat::Slot<vexajpg::Instance>::fromId(e.handle).get();
    const vexajpg::COMP_DESCR* c = in->frame->components;
    int blocks = 0, worst = 0;
    for (const vexajpg::CoefSegment* s = c->coefficients; s; s = s->next) {
        const std::int16_t* p = s->data;
        for (const std::int16_t* end = p + s->length / 2; p < end; p += 1 + *p, ++blocks) {
            // The row comes from the segment, but the column is worked out from the running count,
            // which holds only while blocks arrive left to right and each row is complete. The
            // total checked at the end backs this up: 8 x 6 = 48 blocks.
            const int row = static_cast<int>(s->blockRow), column = blocks % reference.widthInBlocks[0];
            const std::int16_t* expected = &reference.blocks[0][(static_cast<std::size_t>(row) * reference.widthInBlocks[0] + column) * 64];
            for (int z = 0; z < 64; ++z) {
                const int ours = z < p[0] ? p[1 + z] : 0;
                worst = std::max(worst, std::abs(ours - expected[vexajpg::kZigzagToNatural[z]]));
            }
        }
    }
    EXPECT_EQ(blocks, reference.widthInBlocks[0] * reference.heightInBlocks[0]);
    // A value close to the middle between two quantiser steps may round either way, so each
    // coefficient may be one step off.
    EXPECT_LE(worst, 1);
}

// Interleaved, plain and paired samples (two of a component in each group
// of four bytes, as the luminance of a pixel pair) of a picture that ends
// inside blocks: every block is the transform of its samples quantised, the
// last line and column repeated past the picture's edges.
TEST(JpegForwardStage, BlocksPastThePicturesEdgesRepeatItsLastLineAndColumn)
{
    // Layout 1 is a single plane, 3 is three interleaved components, and 2 is one component stored
    // as pairs in groups of four bytes.
    for (int layout : {1, 3, 2}) {
        const bool paired = layout == 2;
        const int components = paired ? 1 : layout;
        EncodeOptions o;
        o.components = components;
        // 37 and 38 both need 5 blocks across, and 29 lines need 4 down, so the block arithmetic
        // below is the same for every layout.
        o.width = paired ? 38 : 37;   // pairs take whole pixel pairs
        o.height = 29;
        const Bytes stream = encodeWithLibjpeg(o);
        const Bytes picture = makePicture(o.width, o.height, components, 3);
        // In the paired layout two pixels take four bytes, so a line of 38 pixels is 76 bytes
        // long; the others take 37 and 111.
        const auto pitch = static_cast<std::uint16_t>(paired ? 2 * o.width : o.width * components);
        Bytes samples = picture;
        if (paired) {
            // Y0 Y1 and two bytes of something else in each group.
            samples.assign(std::size_t{pitch} * o.height, 0xA5);
            // Pixel x goes to byte x % 2 of group x / 2: pixel 5 lands at 2 * 4 + 1 = 9. The 0xA5
            // filler stays in the other two bytes, where reading it by mistake would spoil the
            // coefficients.
            for (int y = 0; y < o.height; ++y)
                for (int x = 0; x < o.width; ++x)
                    samples[std::size_t(y) * pitch + std::size_t(x / 2) * 4 + x % 2] =
                        picture[std::size_t(y) * o.width + std::size_t(x)];
        }
        Buf_Desc chain{samples.data(), static_cast<std::uint32_t>(samples.size()), 0, nullptr};
        std::vector<JpegComponentRecord> records;
        // Two samples are taken from each group of four bytes, starting at offset 0; the other
        // layouts take one sample per group, at the component's own offset.
        if (paired)
            records.push_back({1, 0, pitch, 2, 4, 0, &chain});
        for (int c = 0; !paired && c < components; ++c)
            records.push_back({static_cast<std::uint16_t>(c + 1), 0, pitch, 1, static_cast<std::uint16_t>(components),
                               static_cast<std::uint16_t>(c), &chain});
        Bytes out(8192);
        std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
        JpegHandle h = 0;
        ASSERT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                           const_cast<std::uint8_t*>(stream.data()), static_cast<std::uint32_t>(stream.size()), out.data(),
                           &outLength, nullptr, 0, static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height),
                           0, static_cast<std::uint32_t>(components), records.data()),
                  0u);
        ASSERT_EQ(FDCTCalc(h, nullptr), 0u);
        const vexajpg::Instance* in = plat::Slot<vexajpg::Instance>::fromId(h).get();
        int ci = 0;
        for (const vexajpg::COMP_DESCR* c = in->frame->components; c; c = c->next, ++ci) {
            // The expected blocks use the tables the instance itself holds, so a mismatch points
            // to how samples were gathered or extended at the edges and not to a difference in
            // tables.
            const std::uint16_t* quant = in->tables->quant[c->quantSelector].values;
            int blocks = 0;
            for (const vexajpg::CoefSegment* s = c->coefficients; s; s = s->next) {
                const std::int16_t* p = s->data;
                for (const std::int16_t* end = p + s->length / 2; p < end; p += 1 + *p, ++blocks) {
                    const int bx = blocks % 5, by = static_cast<int>(s->blockRow);
                    int block[64];
                    for (int i = 0; i < 64; ++i) {
                        const int x = std::min(8 * bx + i % 8, o.width - 1), y = std::min(8 * by + i / 8, o.height - 1);
                        block[i] = picture[(static_cast<std::size_t>(y) * o.width + static_cast<std::size_t>(x)) * components + ci];
                    }
                    std::int32_t natural[64];
                    vexajpg::forwardTransform(block, 8, natural);
                    std::int16_t expected[64];
                    // quantiseBlock returns how many coefficients are kept, and the stored count
                    // must be equal. The values are then compared over that length only, since the
                    // rest of expected is not needed.
                    ASSERT_EQ(p[0], vexajpg::quantiseBlock(natural, quant, 8, expected)) << layout << " " << blocks;
                    ASSERT_TRUE(std::equal(expected, expected + p[0], p + 1)) << layout << " " << ci << " " << blocks;
                }
            }
            EXPECT_EQ(blocks, 5 * 4) << layout;
        }
        JPEGFree(h);
    }
}

TEST(JpegForwardStage, APelElementOfPartBlockRowsIsRefused)
{
    const Bytes stream = encodeWithLibjpeg(grey());
    Encoder e(stream, 64, 48);
    ASSERT_EQ(e.rc, 0u);
    Bytes more(64 * 38);
    Buf_Desc second{more.data(), static_cast<std::uint32_t>(more.size()), 0, nullptr};
    // The two elements still add up to 48 lines, 10 and 38, but the first now ends two lines into
    // a block row. Changing the descriptor after JPEGInit works because the forward stage reads
    // the chain when it runs.
    e.pels.buflen = 64 * 10;   // ten lines, then the rest
    e.pels.next = &second;
    EXPECT_EQ(FDCTCalc(e.handle, nullptr), 0x8CE1u);
}

namespace {

// The header of a libjpeg stream up to its first scan's data, then EOI: the
// template an encoder instance takes.
Bytes templateOf(const Bytes& stream)
{
    // The scan's data is cut off but its SOS header stays, so the encoder learns the scan's
    // components and tables from the template and supplies the data itself.
    Bytes t(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(headerLength(stream)));
    t.push_back(0xFF);
    t.push_back(0xD9);
    return t;
}

// The entropy-coded data of a single-scan stream.
Bytes scanDataOf(const Bytes& stream)
{
    // The last two bytes, EOI, are dropped. Restart markers lie within the data and are kept, so
    // comparing two results also compares where the restarts fall. With several scans the later
    // headers would be caught up in the range too.
    return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(headerLength(stream)), stream.end() - 2);
}

// libjpeg's coefficients as each component's chain, as the forward stage
// would have left them.
void giveCoefficients(vexajpg::Instance& in, const Coefficients& k)
{
    int ci = 0;
    for (vexajpg::COMP_DESCR* c = in.frame->components; c; c = c->next, ++ci) {
        // Each component starts a chain of its own; within the component the current segment is
        // carried from block to block and from row to row.
        vexajpg::CoefSegment* current = nullptr;
        for (int row = 0; row < k.heightInBlocks[ci]; ++row) {
            for (int b = 0; b < k.widthInBlocks[ci]; ++b) {
                const std::int16_t* natural = &k.blocks[ci][(static_cast<std::size_t>(row) * k.widthInBlocks[ci] + b) * 64];
                std::int16_t zigzag[64];
                // At least one coefficient is stored, so a block of zeros still has its DC value.
                // Otherwise the count ends at the last non-zero position: if that is 5, six values
                // are stored, zeros between them included.
                int count = 1;
                for (int z = 0; z < 64; ++z) {
                    zigzag[z] = natural[vexajpg::kZigzagToNatural[z]];
                    if (zigzag[z])
                        count = z + 1;
                }
                vexajpg::appendCodedBlock(in, *c, current, static_cast<std::uint32_t>(row), zigzag, count);
            }
            // Marks where the block row ends once its last block is in. A row must have at least
            // one block for current to be set here.
            current->closed = vexajpg::kSegmentEndsRow;
        }
    }
}

} // namespace

// The encoder's bytes for libjpeg's own coefficients are libjpeg's bytes.
TEST(JpegEncoder, CodesTheSameCoefficientsIntoTheSameBytesAsLibjpeg)
{
    std::vector<EncodeOptions> cases(9);
    cases[0].components = 1;
    cases[1].sampling[0][0] = cases[1].sampling[0][1] = 2;
    cases[2].sampling[0][0] = 2;
    // Two luminance blocks per MCU make it 16 pixels wide, so 37 pixels take 3 MCUs, or 6
    // luminance blocks, although the picture covers only 5. The bytes match only if the encoder
    // fills in the sixth as libjpeg does.
    cases[2].width = 37;
    cases[2].height = 29;
    cases[3].restartInterval = 2;
    cases[3].sampling[0][0] = cases[3].sampling[0][1] = 2;
    cases[4].arithmetic = true;
    cases[5].arithmetic = true;
    cases[5].restartInterval = 3;
    // 45x21 covers 6 x 3 luminance blocks while the 16x16 MCUs need 6 x 4, so here a whole block
    // row is filler, this time with arithmetic coding and restarts.
    cases[5].width = 45;
    cases[5].height = 21;
    cases[5].sampling[0][0] = cases[5].sampling[0][1] = 2;
    cases[6].quality = 100;
    cases[6].components = 1;
    cases[6].width = 17;
    // Scans of one component's blocks, restart intervals ending inside
    // block rows and across them.
    cases[7].components = cases[8].components = 1;
    // 37 pixels are 5 blocks per row: the first interval ends inside the row, and the second,
    // blocks 3 to 5, runs into the next one.
    cases[7].restartInterval = 3;
    cases[7].width = 37;
    cases[7].height = 29;
    // 45 pixels are 6 blocks per row, so every interval of 7 is longer than a row.
    cases[8].restartInterval = 7;
    cases[8].width = 45;
    cases[8].height = 21;
    for (const EncodeOptions& o : cases) {
        const Bytes stream = encodeWithLibjpeg(o);
        const Coefficients k = coefficientsWithLibjpeg(stream);
        const Bytes header = templateOf(stream);
        Bytes out(1 << 20);
        std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
        // The records have no pels, because the coefficients are handed over directly; the line
        // lengths are filled in below once the sampling factors are known.
        std::vector<JpegComponentRecord> records;
        for (int c = 0; c < o.components; ++c)
            records.push_back({static_cast<std::uint16_t>(c + 1), 0, 0, 1, 1, 0, nullptr});
        JpegHandle h = 0;
        const std::uint32_t width = static_cast<std::uint32_t>(o.width), height = static_cast<std::uint32_t>(o.height);
        // Each record's line: the component's own width.
        {
            // A decoder instance is opened on the same stream just to have its header parsed, and
            // it is never run.
            JpegHandle probe = 0;
            ASSERT_EQ(JPEGInit(&probe, kJpegInputBuffer | kJpegOutputBuffer, const_cast<std::uint8_t*>(stream.data()),
                               static_cast<std::uint32_t>(stream.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr),
                      0u);
            const vexajpg::FRAME_HDR* f = plat::Slot<vexajpg::Instance>::fromId(probe).get()->frame;
            int c = 0;
            // The width is scaled by the component's share of the largest horizontal factor and
            // rounded up. For 37 pixels with factors 2 and 1, luminance gets 37 and chrominance
            // ceil(37 / 2) = 19. The frame belongs to the probe, so this comes before the free.
            for (const vexajpg::COMP_DESCR* comp = f->components; comp; comp = comp->next, ++c)
                records[c].lineLength = static_cast<std::uint16_t>(vexajpg::ceilDiv(comp->h() * width, f->hMax));
            JPEGFree(probe);
        }
        ASSERT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegCallerTransforms,
                           const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                           &outLength, nullptr, 0, width, height, 0, static_cast<std::uint32_t>(o.components), records.data()),
                  0u)
            << o.name();
        vexajpg::Instance& in = *plat::Slot<vexajpg::Instance>::fromId(h).get();
        giveCoefficients(in, k);
        // The output attached at the start goes on taking the bytes.
        ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u) << o.name();
        // The run wrote the total, header included, into the length whose address was given to
        // JPEGInit.
        out.resize(outLength);
        // Makes sure there is scan data beyond the header and EOI, so the ranges in scanDataOf are
        // valid. Only that data is compared, since the encoder's header has a comment that
        // libjpeg's lacks.
        ASSERT_GT(out.size(), headerLength(out) + 2) << o.name();
        EXPECT_EQ(scanDataOf(out), scanDataOf(stream)) << o.name();
        JPEGFree(h);
    }
}

// Pels in, a stream out that libjpeg reads back close to the pels.
TEST(JpegEncoder, EncodesPelsIntoAStreamLibjpegDecodes)
{
    struct Case {
        int components, width, height, restart;
        bool arithmetic;
    } cases[] = {{1, 64, 48, 0, false}, {3, 40, 24, 0, false}, {1, 37, 29, 2, false}, {3, 33, 17, 1, true}};
    for (const Case& k : cases) {
        EncodeOptions o;
        o.components = k.components;
        o.width = k.width;
        o.height = k.height;
        o.restartInterval = k.restart;
        o.arithmetic = k.arithmetic;
        o.quality = 90;
        const Bytes stream = encodeWithLibjpeg(o);
        const Bytes header = templateOf(stream);
        // The picture's samples, as the template's components (grey, or Y, Cb, Cr of 4:4:4).
        const Planes source = decodeWithLibjpeg(stream);
        const std::uint32_t pitch = static_cast<std::uint32_t>(k.width * k.components);
        Bytes pels(static_cast<std::size_t>(pitch) * k.height);
        // The planes are woven into one buffer, component c of pixel x at x * components + c,
        // which is the layout the records below describe with their spacing and offsets.
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                for (int c = 0; c < k.components; ++c)
                    pels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * k.components + c] =
                        source.plane[c][static_cast<std::size_t>(y) * k.width + x];
        Buf_Desc chain{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
        std::vector<JpegComponentRecord> records;
        for (int c = 0; c < k.components; ++c)
            records.push_back({static_cast<std::uint16_t>(c + 1), 0, static_cast<std::uint16_t>(pitch), 1,
                               static_cast<std::uint16_t>(k.components), static_cast<std::uint16_t>(c), &chain});
        Bytes out(1 << 16);
        std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
        JpegHandle h = 0;
        ASSERT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                           const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                           &outLength, nullptr, 0, static_cast<std::uint32_t>(k.width), static_cast<std::uint32_t>(k.height),
                           0, static_cast<std::uint32_t>(k.components), records.data()),
                  0u);
        ASSERT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u) << o.name();
        JPEGFree(h);
        out.resize(outLength);
        Planes back;
        // The helper throws on a stream libjpeg rejects; catching that here ties the failure to
        // the options in use.
        ASSERT_NO_THROW(back = decodeWithLibjpeg(out)) << o.name();
        long error = 0;
        for (int c = 0; c < k.components; ++c)
            for (std::size_t i = 0; i < back.plane[c].size(); ++i)
                error += std::abs(back.plane[c][i] - source.plane[c][i]);
        // The integer division rounds down, so the test passes exactly when the mean absolute
        // difference is below 3. The comparison is with the decoded source that was fed in, not
        // with the picture it was first made from.
        EXPECT_LT(error / (k.width * k.height * k.components), 3) << o.name();
    }
}

// Tables made for one small block lack codes that a larger picture needs:
// the encode fails, the kernel's status naming the missing code.
TEST(JpegEncoder, ASymbolWithoutACodeFailsTheEncode)
{
    EncodeOptions o = grey();
    o.width = o.height = 8;
    // Optimised tables hold codes only for the symbols that occurred, here those of a single 8x8
    // block. The 48 blocks encoded below need others.
    o.optimize = true;
    const Bytes stream = encodeWithLibjpeg(o);
    Encoder e(templateOf(stream), 64, 48);
    ASSERT_EQ(e.rc, 0u);
    e.outLength = static_cast<std::uint32_t>(e.out.size());
    EXPECT_EQ(JPEGRun(e.handle, nullptr, 0, e.out.data(), &e.outLength, nullptr, 0), 0xD832u);
    // The call's own result tells that the encode failed, while the first detail word keeps the
    // status from further down, so both are checked.
    EXPECT_EQ(plat::Slot<vexajpg::Instance>::fromId(e.handle).get()->details[0], 0x821D);
}

// A small output buffer: the encoder asks for the next one as each fills.
TEST(JpegEncoder, HandsItsBytesOnThroughSmallOutputBuffers)
{
    EncodeOptions o;
    o.components = 1;
    const Bytes stream = encodeWithLibjpeg(o);
    const Bytes header = templateOf(stream);
    const Planes source = decodeWithLibjpeg(stream);
    Bytes pels = source.plane[0];
    Buf_Desc chain{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord record{1, 0, 64, 1, 1, 0, &chain};
    // The header goes out at the start, into a buffer that holds it.
    Bytes first(1024), piece(97), whole;
    std::uint32_t length = static_cast<std::uint32_t>(first.size());
    JpegHandle h = 0;
    std::uint32_t rc = JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                                const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()),
                                first.data(), &length, nullptr, 0, 64, 48, 0, 1, &record);
    ASSERT_EQ(rc, 0u);
    // JPEGInit has already written the header into first, with its size in length. Those bytes
    // begin the stream, and leaving them out would make the collected pieces undecodable.
    whole.assign(first.begin(), first.begin() + length);
    std::uint32_t pieces = 0;
    // Each call is offered 97 bytes and reports in length how many it used, so length has to be
    // set again every time. The bytes are appended whatever the result, as the last call delivers
    // its remainder together with 0. The limit on pieces ends the loop if the encoder never
    // finishes.
    do {
        length = static_cast<std::uint32_t>(piece.size());
        rc = JPEGRun(h, nullptr, 0, piece.data(), &length, nullptr, 0);
        whole.insert(whole.end(), piece.begin(), piece.begin() + length);
        ++pieces;
    } while (rc == kJpegNeedOutput && pieces < 10000);
    // Shows that the output really was split, so that the resuming was put to use.
    EXPECT_GT(pieces, 5u);
    JPEGFree(h);
    EXPECT_EQ(rc, 0u);
    EXPECT_NO_THROW(decodeWithLibjpeg(whole));
}

TEST(JpegEncoder, AHeaderLargerThanTheFirstOutputIsRefusedAndFreed)
{
    EncodeOptions o;
    o.components = 1;
    const Bytes header = templateOf(encodeWithLibjpeg(o));
    Bytes pels(64 * 48);
    Buf_Desc chain{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord record{1, 0, 64, 1, 1, 0, &chain};
    // 97 bytes cannot hold the header, and JPEGInit has no way to hand it on in pieces as JPEGRun
    // does with its output.
    Bytes small(97);
    std::uint32_t length = static_cast<std::uint32_t>(small.size());
    JpegHandle h = 0;
    EXPECT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                       const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), small.data(),
                       &length, nullptr, 0, 64, 48, 0, 1, &record),
              0x8BD3u);
    std::uint16_t details[4];
    // The handle is set even though JPEGInit failed. It still gives access to the error details,
    // whose last word holds the cause, and the caller still has to free it.
    JPEGGetErr(h, details, nullptr);
    EXPECT_EQ(details[3], kJpegNeedOutput);
    EXPECT_EQ(JPEGFree(h), 0u);
}

namespace {

// A stream without its entropy-coded data: the template of every scan's
// header in turn.
Bytes headersOnly(const Bytes& stream)
{
    Bytes t(stream.begin(), stream.begin() + 2);
    std::size_t i = 2;
    while (i + 1 < stream.size()) {
        const std::uint8_t marker = stream[i + 1];
        if (marker == 0xD9)
            break;
        // The big-endian length counts its own two bytes but not the marker's, so a segment takes
        // 2 + length bytes: a length of 17 means copying and stepping over 19.
        const std::size_t length = static_cast<std::size_t>(stream[i + 2] << 8 | stream[i + 3]);
        t.insert(t.end(), stream.begin() + static_cast<std::ptrdiff_t>(i),
                 stream.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        i += 2 + length;
        // Inside scan data 0xFF 0x00 is a stuffed byte and 0xFF 0xD0 to 0xD7 are restart markers,
        // so neither ends the scan. The loop stops at the first other marker, which is the next
        // segment or EOI.
        if (marker == 0xDA)   // past the scan's data to the next marker
            while (i + 1 < stream.size() &&
                   !(stream[i] == 0xFF && stream[i + 1] != 0x00 && (stream[i + 1] < 0xD0 || stream[i + 1] > 0xD7)))
                ++i;
    }
    t.push_back(0xFF);
    t.push_back(0xD9);
    return t;
}

} // namespace

TEST(JpegEncoder, ProgressiveArithmeticScansAreLibjpegsBytes)
{
    std::vector<EncodeOptions> cases(3);
    for (EncodeOptions& o : cases) {
        o.progressive = true;
        o.arithmetic = true;
    }
    // The first case has no chrominance, the second has 4:2:0 at whole MCUs, and the third adds a
    // size that ends inside MCUs and restarts every 2 MCUs.
    cases[0].components = 1;
    cases[1].sampling[0][0] = cases[1].sampling[0][1] = 2;
    cases[2].sampling[0][0] = cases[2].sampling[0][1] = 2;
    cases[2].width = 45;
    cases[2].height = 21;
    cases[2].restartInterval = 2;
    for (const EncodeOptions& o : cases) {
        const Bytes stream = encodeWithLibjpeg(o);
        const Coefficients k = coefficientsWithLibjpeg(stream);
        const Bytes header = headersOnly(stream);
        Bytes out(1 << 20);
        std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
        std::vector<JpegComponentRecord> records;
        for (int c = 0; c < o.components; ++c)
            records.push_back({static_cast<std::uint16_t>(c + 1), 0, 0, 1, 1, 0, nullptr});
        const std::uint32_t width = static_cast<std::uint32_t>(o.width), height = static_cast<std::uint32_t>(o.height);
        // The line lengths come straight from the options here: only the first component is ever
        // given a factor above 1, so it sets the maximum. At 45 pixels with factor 2 the lengths
        // are 45, 23 and 23.
        for (int c = 0; c < o.components; ++c) {
            const int h = c == 0 ? o.sampling[0][0] : 1;
            const int hMax = o.sampling[0][0];
            records[c].lineLength = static_cast<std::uint16_t>(vexajpg::ceilDiv(h * width, hMax));
        }
        JpegHandle handle = 0;
        ASSERT_EQ(JPEGInit(&handle, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegCallerTransforms,
                           const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                           &outLength, nullptr, 0, width, height, 0, static_cast<std::uint32_t>(o.components), records.data()),
                  0u)
            << o.name();
        vexajpg::Instance& in = *plat::Slot<vexajpg::Instance>::fromId(handle).get();
        giveCoefficients(in, k);
        ASSERT_EQ(JPEGRun(handle, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u) << o.name();
        out.resize(outLength);
        // The encoder's stream is libjpeg's with this library's comment after SOI.
        ASSERT_GT(out.size(), 10u);
        // Bytes 2 to 9 are the comment segment, two of marker and six counted by its length. Once
        // they are cut out the whole stream is compared, so every scan header is checked along
        // with the data.
        Bytes withoutComment(out.begin(), out.begin() + 2);
        withoutComment.insert(withoutComment.end(), out.begin() + 10, out.end());
        EXPECT_EQ(withoutComment, stream) << o.name();
        JPEGFree(handle);
    }
}

// Mode 0x4000: each pel element goes back to the caller, out of the chain
// and marked used, once every component has read it; the stream is the
// one the encoder writes without the mode.
TEST(JpegEncoder, ConsumedPelElementsGoBackToTheCaller)
{
    EncodeOptions o;
    o.width = 40;
    o.height = 24;
    const Bytes header = templateOf(encodeWithLibjpeg(o));
    const Bytes samples = makePicture(o.width, o.height, 3, 7);
    // Encodes the same samples with the given extra mode bits. The caller supplies the descriptors
    // so that it can look at them after the instance is gone. EXPECT is used because ASSERT cannot
    // return from a lambda that yields a value.
    auto encode = [&](std::uint32_t mode, Buf_Desc* elements) {
        Bytes pels = samples;
        // The elements end on block row edges, as the forward stage requires: 40 * 3 * 8 = 960
        // bytes are 8 lines and 1920 bytes are 16, together the 24 lines of the picture.
        elements[1] = {pels.data() + 40 * 3 * 8, 40 * 3 * 16, 0, nullptr};   // two block rows
        elements[0] = {pels.data(), 40 * 3 * 8, 0, &elements[1]};            // one
        std::vector<JpegComponentRecord> records;
        // All three components read the same interleaved chain, so an element is not finished with
        // when the first component has passed it.
        for (std::uint16_t c = 0; c < 3; ++c)
            records.push_back({static_cast<std::uint16_t>(c + 1), 0, 40 * 3, 1, 3, c, &elements[0]});
        Bytes out(1 << 16);
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        JpegHandle h = 0;
        EXPECT_EQ(JPEGInit(&h, mode | kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                           const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                           &length, nullptr, 0, 40, 24, 0, 3, records.data()),
                  0u);
        EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u);
        JPEGFree(h);
        out.resize(length);
        return out;
    };
    Buf_Desc kept[2], released[2];
    const Bytes plain = encode(0, kept);
    // Without the mode the caller's chain comes back linked as it was.
    EXPECT_EQ(kept[0].next, &kept[1]);
    EXPECT_EQ(encode(kJpegFreeConsumedPels, released), plain);
    // A returned element is recognised by both signs: it no longer links to a neighbour, and its
    // used count equals its length.
    for (const Buf_Desc& e : released) {
        EXPECT_EQ(e.next, nullptr);
        EXPECT_EQ(e.bufused, e.buflen);
    }
}

// The forward stage gathers samples from pixel groups sixteen at a time:
// the same samples given as planes, as 4:4:4 pixels and as 4:2:2 pairs
// (Y, Y, Cb, Cr) code into the same bytes, at widths that end inside,
// at and after a run of sixteen (pairs take even widths only).
TEST(JpegEncoder, SamplesInEveryLayoutCodeIntoTheSameBytes)
{
    // Against runs of sixteen, 16 is exactly one, 40 ends halfway through the third, and 47 and
    // 126 stop one and two short of a full run.
    for (const int width : {16, 40, 47, 126}) {
        for (const bool pairs : {false, true}) {
            if (pairs && width % 2)
                continue;
            EncodeOptions o;
            o.width = width;
            // 17 lines leave a third block row with a single real line, so the repeating of the
            // last line is covered in each layout.
            o.height = 17;
            if (pairs)
                o.sampling[0][0] = 2;
            const Bytes header = templateOf(encodeWithLibjpeg(o));
            // Pairs share one sample of each chrominance component, so at width 40 those planes
            // are 20 wide; without pairs they are as wide as the luminance.
            const int chromaWidth = pairs ? (width + 1) / 2 : width;
            const Bytes y = makePicture(width, o.height, 1, 5), cb = makePicture(chromaWidth, o.height, 1, 6),
                        cr = makePicture(chromaWidth, o.height, 1, 7);
            // Buffers are passed by value, so each encode works on its own copy of the samples,
            // alive until the instance has been freed.
            auto encode = [&](std::vector<Bytes> buffers, const std::vector<JpegComponentRecord>& shapes) {
                std::vector<Buf_Desc> chains;
                for (Bytes& b : buffers)
                    chains.push_back({b.data(), static_cast<std::uint32_t>(b.size()), 0, nullptr});
                std::vector<JpegComponentRecord> records = shapes;
                // Addresses into chains are taken only after the last push_back, as growth would
                // move the descriptors. With three buffers each component gets its own; with one,
                // the min sends all three to it.
                for (std::size_t c = 0; c < records.size(); ++c)
                    records[c].pels = &chains[std::min(c, chains.size() - 1)];
                Bytes out(1 << 16);
                std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
                JpegHandle h = 0;
                EXPECT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                                   const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()),
                                   out.data(), &outLength, nullptr, 0, static_cast<std::uint32_t>(width),
                                   static_cast<std::uint32_t>(o.height), 0, 3, records.data()),
                          0u);
                EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u);
                JPEGFree(h);
                out.resize(outLength);
                return out;
            };
            // The record fields are 16 bits wide, and the braced lists below would not accept a
            // plain int without this conversion.
            auto length = [](int v) { return static_cast<std::uint16_t>(v); };
            const Bytes planar = encode({y, cb, cr}, {{1, 0, length(width), 1, 1, 0, nullptr},
                                                      {2, 0, length(chromaWidth), 1, 1, 0, nullptr},
                                                      {3, 0, length(chromaWidth), 1, 1, 0, nullptr}});
            // Groups of the three components' samples, a pixel or a pair each.
            const int perGroup = pairs ? 2 : 1, groupBytes = perGroup + 2;
            Bytes grouped(std::size_t(chromaWidth) * groupBytes * o.height);
            // Each pass fills one group. With pairs, group 1 of a line takes luminance samples 2
            // and 3 and chrominance sample 1 of each plane.
            for (int line = 0; line < o.height; ++line)
                for (int g = 0; g < chromaWidth; ++g) {
                    std::uint8_t* at = grouped.data() + (std::size_t(line) * chromaWidth + g) * groupBytes;
                    for (int s = 0; s < perGroup; ++s)
                        at[s] = y[std::size_t(line) * width + std::min(perGroup * g + s, width - 1)];
                    at[perGroup] = cb[std::size_t(line) * chromaWidth + g];
                    at[perGroup + 1] = cr[std::size_t(line) * chromaWidth + g];
                }
            const auto pitch = length(chromaWidth * groupBytes);
            const auto spacing = length(groupBytes);
            // The records mirror the groups: luminance takes perGroup samples at offset 0, and the
            // chrominance components take one each at the two offsets after it, all with the same
            // pitch and spacing.
            const Bytes interleaved =
                encode({grouped}, {{1, 0, pitch, length(perGroup), spacing, 0, nullptr},
                                   {2, 0, pitch, 1, spacing, length(perGroup), nullptr},
                                   {3, 0, pitch, 1, spacing, length(perGroup + 1), nullptr}});
            // The samples and the header are identical in both runs, so a difference in the bytes
            // can only come from how the samples were gathered.
            EXPECT_EQ(interleaved, planar) << width << (pairs ? " pairs" : " pixels");
        }
    }
}
