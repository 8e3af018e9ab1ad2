// imaging/jpeg/tests/decode_test.cpp — streams libjpeg-turbo makes, decoded by
// the codec and compared with libjpeg's own decode.

#include "imaging/jpeg/tests/jpegtesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace jpegtest;

namespace {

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

std::vector<EncodeOptions> corpus()
{
    std::vector<EncodeOptions> all;
    auto add = [&](auto change) {
        EncodeOptions o;
        change(o);
        all.push_back(o);
    };
    add([](EncodeOptions& o) { o.components = 1; });
    add([](EncodeOptions& o) { o.sampling[0][0] = 2; o.sampling[0][1] = 2; });              // 4:2:0
    add([](EncodeOptions& o) { o.sampling[0][0] = 2; o.sampling[0][1] = 1; });              // 4:2:2
    add([](EncodeOptions&) {});                                                               // 4:4:4
    add([](EncodeOptions& o) { o.width = 37; o.height = 29; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.restartInterval = 1; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.restartInterval = 3; o.components = 1; o.width = 75; });
    add([](EncodeOptions& o) { o.arithmetic = true; });
    add([](EncodeOptions& o) { o.arithmetic = true; o.sampling[0][0] = 2; o.sampling[0][1] = 2; o.restartInterval = 2; });
    add([](EncodeOptions& o) { o.arithmetic = true; o.components = 1; o.quality = 95; });
    add([](EncodeOptions& o) { o.optimize = true; o.quality = 30; });
    add([](EncodeOptions& o) { o.separateScans = true; o.sampling[0][0] = 2; o.sampling[0][1] = 2; });
    add([](EncodeOptions& o) { o.components = 4; o.width = 40; o.height = 24; });
    add([](EncodeOptions& o) { o.quality = 100; o.width = 17; o.height = 9; });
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
        EXPECT_LE(largestDifference(reference, ours.planes), 2) << o.name();
    }
}

// The decode goes on from wherever the input ended: one byte at a time,
// chunks of odd sizes, the pels drained a few lines at a time.
TEST(JpegDecode, ResumesAtAnyByteAndAnyPelBuffer)
{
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
