// imaging/jpeg/tests/encoder_test.cpp — an encoder's header template passed
// through to its output, and the forward stage's coefficients beside
// libjpeg's for the same samples and tables.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/tests/jpegtesting.h"

#include "platform/slot.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace jpegtest;

namespace {

EncodeOptions grey()
{
    EncodeOptions o;
    o.components = 1;
    o.quality = 80;
    return o;
}

struct Encoder {
    JpegHandle handle = 0;
    std::uint32_t rc = 0;
    Bytes samples;
    Buf_Desc pels{};
    Bytes out = Bytes(8192);
    std::uint32_t outLength = 8192;

    explicit Encoder(const Bytes& templateStream, int width, int height)
        : samples(makePicture(width, height, 1, 1))
    {
        pels = {samples.data(), static_cast<std::uint32_t>(samples.size()), 0, nullptr};
        JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(width), 1, 1, 0, &pels};
        rc = JPEGInit(&handle, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                      const_cast<std::uint8_t*>(templateStream.data()), static_cast<std::uint32_t>(templateStream.size()),
                      out.data(), &outLength, nullptr, 0, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height), 0, 1, &record);
    }
    ~Encoder() { JPEGFree(handle); }
};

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
    const std::uint8_t comment[] = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x06, 'O', 'R', 'V', 0x01};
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
        const std::uint16_t factors[2] = {c.factor, c.factor};
        ASSERT_EQ(JPEGSetParms(e.handle, 8, 4, factors), 0u);
        e.outLength = static_cast<std::uint32_t>(e.out.size());
        JPEGRun(e.handle, nullptr, 0, e.out.data(), &e.outLength, nullptr, 0);   // the entropy coder is not here
        const std::size_t out = find(e.out, 0xDB);
        ASSERT_LT(out, e.out.size());
        for (int k = 0; k < 64; ++k) {
            const int q = stream[dqt + 5 + k];
            int expected = q;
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
    ASSERT_EQ(FDCTCalc(e.handle, nullptr), 0u);
    const vexajpg::Instance* in = plat::Slot<vexajpg::Instance>::fromId(e.handle).get();
    const vexajpg::COMP_DESCR* c = in->frame->components;
    int blocks = 0, worst = 0;
    for (const vexajpg::CoefSegment* s = c->coefficients; s; s = s->next) {
        const std::int16_t* p = s->data;
        for (const std::int16_t* end = p + s->length / 2; p < end; p += 1 + *p, ++blocks) {
            const int row = static_cast<int>(s->blockRow), column = blocks % reference.widthInBlocks[0];
            const std::int16_t* expected = &reference.blocks[0][(static_cast<std::size_t>(row) * reference.widthInBlocks[0] + column) * 64];
            for (int z = 0; z < 64; ++z) {
                const int ours = z < p[0] ? p[1 + z] : 0;
                worst = std::max(worst, std::abs(ours - expected[vexajpg::kZigzagToNatural[z]]));
            }
        }
    }
    EXPECT_EQ(blocks, reference.widthInBlocks[0] * reference.heightInBlocks[0]);
    EXPECT_LE(worst, 1);
}

TEST(JpegForwardStage, APelElementOfPartBlockRowsIsRefused)
{
    const Bytes stream = encodeWithLibjpeg(grey());
    Encoder e(stream, 64, 48);
    ASSERT_EQ(e.rc, 0u);
    Bytes more(64 * 38);
    Buf_Desc second{more.data(), static_cast<std::uint32_t>(more.size()), 0, nullptr};
    e.pels.buflen = 64 * 10;   // ten lines, then the rest
    e.pels.next = &second;
    EXPECT_EQ(FDCTCalc(e.handle, nullptr), 0x8CE1u);
}
