// imaging/jpeg/tests/lossless_test.cpp — lossless frames: pictures encoded
// and decoded again exactly, for every predictor, precision, point transform
// and sampling; a stream made by hand decoded; resumption at any byte and
// any pel buffer; post-scaling; the failures.
//
// The libjpeg-turbo on this system (2.1) neither writes nor reads lossless
// frames, so the codec is checked against a stream worked out by hand and
// against itself, round trip.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/tests/jpegtesting.h"

#include "platform/slot.h"

#include <gtest/gtest.h>

#include <functional>

using namespace jpegtest;

namespace {

// The decode of a round trip at full size: subsampled components are
// delivered replicated to the frame's size.
Decoded decodeFull(const LosslessOptions& o, const Bytes& stream, const std::vector<std::uint32_t>& chunks = {},
                   int linesPerBuffer = 0)
{
    std::vector<int> widths, heights;
    for (int c = 0; c < o.components; ++c) {
        // A component with factor 1 beside a maximum of 2 arrives at the frame's width. At width
        // 19 it holds 10 samples per line but is delivered as 19.
        const bool doubled = o.hMax() == 2 && o.sampling[c][0] == 1;
        widths.push_back(doubled ? o.width : o.componentWidth(c));
        heights.push_back(o.vMax() == 2 && o.sampling[c][1] == 1 ? o.height : o.componentHeight(c));
    }
    return decodeLossless(stream, o.precision, widths, heights, chunks, linesPerBuffer);
}

// The original samples as the decode must give them back: reduced by the
// point transform, replicated where the frame doubles a component.
::testing::AssertionResult sameSamples(const LosslessOptions& o, const std::vector<Plane>& original,
                                       const Decoded& d)
{
    // Checked first, because after a failure the planes may be partly filled and a mismatch report
    // would hide the cause.
    if (d.rc != 0)
        return ::testing::AssertionFailure() << "rc 0x" << std::hex << d.rc;
    for (int c = 0; c < o.components; ++c) {
        const int w = o.componentWidth(c);
        const int dw = o.hMax() == 2 && o.sampling[c][0] == 1 ? o.width : w;
        const bool dx = dw != w;
        const bool dy = o.vMax() == 2 && o.sampling[c][1] == 1;
        const int dh = static_cast<int>(d.planes[c].size()) / dw;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                // Each stored sample covers two delivered ones, so columns 0 and 1 both map to 0.
                // In a frame 19 wide the last column, 18, maps to 9, the last of 10.
                const int sx = dx ? x / 2 : x, sy = dy ? y / 2 : y;
                // The point transform drops the low bits before coding and the decoder shifts
                // back, leaving zeros there: with a transform of 2, 171 becomes 42 and then 168.
                const int expected = original[c][static_cast<std::size_t>(sy) * w + sx] >> o.pointTransform
                                                                                     << o.pointTransform;
                const int got = d.planes[c][static_cast<std::size_t>(y) * dw + x];
                if (got != expected)
                    return ::testing::AssertionFailure()
                           << "component " << c << " at " << x << "," << y << ": " << got << " for " << expected;
            }
    }
    return ::testing::AssertionSuccess();
}

// Gives 36 cases: two for each of the seven predictors under both entropy coders, plus eight that
// vary precision, point transform, sampling and height.
std::vector<LosslessOptions> roundTrips()
{
    std::vector<LosslessOptions> all;
    for (int arithmetic = 0; arithmetic < 2; ++arithmetic)
        for (int predictor = 1; predictor <= 7; ++predictor) {
            LosslessOptions o;
            o.predictor = predictor;
            o.arithmetic = arithmetic != 0;
            o.restartLines = 2;   // markers after lines 2 and 4 of 5
            all.push_back(o);
            // push_back stored a copy, so o is reused: the three-component case keeps the
            // predictor and coder and changes the rest.
            o.components = 3;
            o.sampling[0][0] = o.sampling[0][1] = 2;
            // Odd dimensions make the half-size components round up, here to 10 x 5.
            o.width = 19;
            o.height = 9;
            // Cycles through 1, 2 and 0 restart lines, so predictors 3 and 6 run without markers.
            o.restartLines = predictor % 3;
            o.seed = static_cast<unsigned>(predictor);
            all.push_back(o);
        }
    auto add = [&](auto change) {
        LosslessOptions o;
        change(o);
        all.push_back(o);
    };
    add([](LosslessOptions& o) { o.precision = 12; o.predictor = 4; o.restartLines = 2; });
    add([](LosslessOptions& o) { o.precision = 16; o.predictor = 5; o.arithmetic = true; });
    add([](LosslessOptions& o) { o.precision = 16; o.predictor = 7; o.height = 8; });
    // The smallest precision tried: samples are 0 to 3.
    add([](LosslessOptions& o) { o.precision = 2; o.predictor = 6; });
    add([](LosslessOptions& o) { o.pointTransform = 2; o.predictor = 4; o.restartLines = 1; });
    add([](LosslessOptions& o) { o.pointTransform = 3; o.precision = 12; o.arithmetic = true; o.predictor = 6; });
    add([](LosslessOptions& o) {   // four components, 2x2 1x1 1x1 1x1, odd lines
        o.components = 4;
        o.sampling[0][0] = o.sampling[0][1] = 2;
        o.width = 13;
        o.height = 7;
        o.predictor = 7;
    });
    add([](LosslessOptions& o) { o.components = 3; o.predictor = 2; o.arithmetic = true; o.restartLines = 3; o.height = 7; });
    return all;
}

} // namespace

TEST(JpegLossless, RoundTripsAreExact)
{
    for (const LosslessOptions& o : roundTrips()) {
        const std::vector<Plane> picture = losslessPicture(o);
        const Encoded e = encodeLossless(o, picture);
        // Stops the test here, since an unfinished stream would only add misleading mismatches
        // below.
        ASSERT_EQ(e.rc, 0u) << o.name();
        EXPECT_TRUE(sameSamples(o, picture, decodeFull(o, e.stream))) << o.name();
    }
}

TEST(JpegLossless, RestartMarkersFollowLinesTwoAndFour)
{
    for (bool arithmetic : {false, true}) {
        LosslessOptions o;
        o.restartLines = 2;
        o.arithmetic = arithmetic;
        const Encoded e = encodeLossless(o, losslessPicture(o));
        ASSERT_EQ(e.rc, 0u);
        std::vector<std::uint8_t> markers;
        // Starting behind the headers leaves out their markers. 0xFF followed by 0x00 is a stuffed
        // data byte, not a marker, and is passed over. What remains is two restart markers and
        // EOI.
        for (std::size_t i = headerLength(e.stream); i + 1 < e.stream.size(); ++i)
            if (e.stream[i] == 0xFF && e.stream[i + 1] != 0x00)
                markers.push_back(e.stream[++i]);
        EXPECT_EQ(markers, (std::vector<std::uint8_t>{0xD0, 0xD1, 0xD9})) << arithmetic;
    }
}

// A 4 x 2 picture coded by hand: predictor 1, categories 0 ... 3 coded 00,
// 01, 10, 110. Differences 0 2 0 -3 / 0 0 1 0 give the bits
// 00 1010 00 1000 | 00 00 011 00, padded with ones: 28 80 67.
TEST(JpegLossless, DecodesAStreamMadeByHand)
{
    Bytes s = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x04, 0x01, 0x01, 0x11, 0x00,
               0xFF, 0xC4, 0x00, 0x17, 0x00, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3,
               0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x28, 0x80, 0x67, 0xFF, 0xD9};
    // The second pass feeds the three data bytes and EOI one at a time, so a code split between
    // calls must give the same samples.
    for (const std::vector<std::uint32_t>& chunks : {std::vector<std::uint32_t>{}, {1}}) {
        const Decoded d = decodeLossless(s, 8, {4}, {2}, chunks);
        ASSERT_EQ(d.rc, 0u);
        // The first sample is predicted as 128, half the 8-bit range, and the others of that line
        // from their left: 128, 128 + 2, 130 + 0, 130 - 3. The second line starts from the sample
        // above it, 128.
        EXPECT_EQ(d.planes[0], (Plane{128, 130, 130, 127, 128, 128, 129, 129}));
    }
}

// Selection 0 and 128 ... 255 predict as 3, 8 ... 127 as 6: the encoder
// (its scan's selection set past the parser's range) writes the same bytes.
TEST(JpegLossless, SelectionsOutsideOneToSevenPredictAsThreeOrSix)
{
    LosslessOptions o;
    o.height = 6;
    const std::vector<Plane> picture = losslessPicture(o);
    // The predictor goes into the template's header and the selection into the parsed scan, so two
    // calls with the same predictor start from the same header and can differ just in how the scan
    // is coded.
    auto encodeWith = [&](int predictor, int selection) {
        o.predictor = predictor;
        const Bytes header = losslessTemplate(o);
        Bytes pels = pelBytes(picture[0], 8);
        Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
        JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(o.width), 1, 1, 0, &desc};
        // Ample for 23 x 6 samples, so the single JPEGRun below is expected to finish without
        // asking for more room.
        Bytes out(4096);
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        JpegHandle h = 0;
        EXPECT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                           const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                           &length, nullptr, 0, static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height),
                           0, 1, &record),
                  0u);
        // Has to fall between JPEGInit, which sets up the scan from the header, and JPEGRun, which
        // codes with it.
        plat::Slot<vexajpg::Instance>::fromId(h).get()->scan->ss = static_cast<std::uint8_t>(selection);
        EXPECT_EQ(JPEGRun(h, nullptr, 0, out.data(), &length, nullptr, 0), 0u) << selection;
        JPEGFree(h);
        // Cut to the bytes written, or the comparison would include the unused rest of the buffer.
        out.resize(length);
        return out;
    };
    EXPECT_EQ(encodeWith(3, 0), encodeWith(3, 3));
    EXPECT_EQ(encodeWith(3, 128), encodeWith(3, 3));
    EXPECT_EQ(encodeWith(3, 255), encodeWith(3, 3));
    EXPECT_EQ(encodeWith(6, 8), encodeWith(6, 6));
    EXPECT_EQ(encodeWith(6, 127), encodeWith(6, 6));
    EXPECT_NE(encodeWith(3, 3), encodeWith(6, 6));
}

// Input one byte at a time or in odd pieces, pels a line or a few at a
// time, in both directions.
TEST(JpegLossless, ResumesAtAnyByteAndAnyPelBuffer)
{
    // One plain Huffman case, one arithmetic with restarts, and one with a 2x2 component and
    // two-byte samples, where requests for different components interleave.
    std::vector<LosslessOptions> cases(3);
    cases[1].arithmetic = true;
    cases[1].restartLines = 2;
    cases[2].components = 3;
    cases[2].sampling[0][0] = cases[2].sampling[0][1] = 2;
    cases[2].width = 17;
    cases[2].height = 9;
    cases[2].precision = 12;
    cases[2].restartLines = 1;
    for (const LosslessOptions& o : cases) {
        const std::vector<Plane> picture = losslessPicture(o);
        const Encoded whole = encodeLossless(o, picture);
        ASSERT_EQ(whole.rc, 0u) << o.name();
        for (int lines : {1, 2}) {
            // Output is taken 7 bytes at a time. The stream must equal the one made in a single
            // go: where buffers end may not influence the coding.
            const Encoded pieces = encodeLossless(o, picture, lines, 7);
            ASSERT_EQ(pieces.rc, 0u) << o.name() << " " << lines;
            EXPECT_EQ(pieces.stream, whole.stream) << o.name() << " " << lines;
        }
        // Pairs input pieces with pel buffer heights. 5, 1, 2, 33 repeats until the stream is used
        // up; an empty list hands over everything at once, and 0 lines means a buffer for the
        // whole component.
        struct Feed {
            std::vector<std::uint32_t> chunks;
            int lines;
        } feeds[] = {{{1}, 0}, {{5, 1, 2, 33}, 1}, {{}, 2}, {{2}, 3}};
        for (const Feed& f : feeds)
            EXPECT_TRUE(sameSamples(o, picture, decodeFull(o, whole.stream, f.chunks, f.lines)))
                << o.name() << " chunks " << f.chunks.size() << " lines " << f.lines;
    }
}

// Scale 4 averages 2 x 2 samples, scale 2 4 x 4, truncating; blocks cut
// by the picture's edge average what they hold.
TEST(JpegLossless, PostScalingAveragesBlocks)
{
    LosslessOptions o;
    o.width = 6;
    o.height = 5;
    std::vector<Plane> picture = losslessPicture(o);
    // With a width of 6, indices 0, 1, 6 and 7 are the top left 2 x 2 block. Their sum is 101,
    // which a quarter truncates to 25; the value 41 is there to leave a remainder.
    picture[0][0] = 10;
    picture[0][1] = 20;
    picture[0][6] = 30;
    picture[0][7] = 41;
    const Encoded e = encodeLossless(o, picture);
    ASSERT_EQ(e.rc, 0u);
    struct Case {
        std::uint16_t scale;
        int factor;
    } cases[] = {{4, 2}, {2, 4}};
    for (const Case& c : cases) {
        // Rounds up to count the blocks cut by the edge: 6 x 5 becomes 3 x 3 at factor 2 and 2 x 2
        // at factor 4.
        const int w = (o.width + c.factor - 1) / c.factor, h = (o.height + c.factor - 1) / c.factor;
        const Decoded d = decodeLossless(e.stream, 8, {w}, {h}, {}, 0, c.scale);
        ASSERT_EQ(d.rc, 0u) << c.scale;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int v = y * c.factor; v < std::min(o.height, (y + 1) * c.factor); ++v)
                    for (int u = x * c.factor; u < std::min(o.width, (x + 1) * c.factor); ++u, ++n)
                        sum += picture[0][static_cast<std::size_t>(v) * o.width + u];
                EXPECT_EQ(d.planes[0][static_cast<std::size_t>(y) * w + x], sum / n) << c.scale << " " << x << "," << y;
            }
        if (c.scale == 4) {
            EXPECT_EQ(d.planes[0][0], 25);
        }
    }
    // Scales other than 2, 4 and 8 have no post-scaling.
    JpegHandle h = 0;
    Bytes pels(64);
    Buf_Desc desc{pels.data(), 64, 0, nullptr};
    JpegComponentRecord record{1, 0, 6, 1, 1, 0, &desc};
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(e.stream.data()),
                       static_cast<std::uint32_t>(e.stream.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, &record),
              0u);
    // The handle was opened successfully, so the code expected here comes from setting the scale
    // and not from the stream.
    const std::uint16_t three = 3;
    EXPECT_EQ(JPEGSetParms(h, 6, 2, &three), 0x2C70u);
    JPEGFree(h);
}

TEST(JpegLossless, RefusesBadStreams)
{
    LosslessOptions o;
    o.restartLines = 2;
    const Encoded e = encodeLossless(o, losslessPicture(o));
    ASSERT_EQ(e.rc, 0u);
    const std::size_t head = headerLength(e.stream);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::uint32_t rc;
    } cases[] = {
        {"interval not a multiple of the line", [](Bytes& b) {
             for (std::size_t i = 0; i + 5 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xDD) {
                     // Raises the low byte of the interval from 46 to 47, no longer a multiple of
                     // the 23 samples in a line.
                     b[i + 5] = static_cast<std::uint8_t>(b[i + 5] + 1);
                     break;
                 }
         }, 0x2840},
        {"wrong restart marker", [&](Bytes& b) {
             // The search begins behind the headers, so it can only hit a marker within the scan
             // data. The first restart marker due is 0xD0.
             for (std::size_t i = head; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xD0) {
                     b[i + 1] = 0xD3;
                     break;
                 }
         }, 0xB832},
        {"no table", [](Bytes& b) {
             for (std::size_t i = 0; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC4) {
                     // The scan header still refers to table 0, which the stream now doesn't
                     // define.
                     b[i + 4] = 0x01;   // the table becomes id 1
                     break;
                 }
         }, 0xB832},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so the damages don't add up.
        Bytes damaged = e.stream;
        c.damage(damaged);
        const Decoded d = decodeLossless(damaged, 8, {o.width}, {o.height});
        EXPECT_EQ(d.rc, c.rc) << c.what;
    }
    // The wrong marker is named in the failure's first detail.
    Bytes damaged = e.stream;
    cases[1].damage(damaged);
    // Drives the codec directly, because decodeLossless frees its handle before returning and the
    // details can be read only while the handle is open.
    Bytes pels(static_cast<std::size_t>(o.width) * o.height);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(o.width), 1, 1, 0, &desc};
    JpegHandle h = 0;
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, damaged.data(),
                       static_cast<std::uint32_t>(damaged.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, &record),
              0u);
    EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0xB832u);
    std::uint16_t details[4] = {};
    JPEGGetErr(h, details, nullptr);
    EXPECT_EQ(details[0], 0x89AC);
    JPEGFree(h);
    // Input that ends before the scan does asks for more.
    Bytes cut(e.stream.begin(), e.stream.end() - 9);
    // The nine bytes removed are EOI and the seven before it. decodeLossless runs out of stream
    // and returns the unanswered request.
    EXPECT_EQ(decodeLossless(cut, 8, {o.width}, {o.height}).rc, static_cast<std::uint32_t>(kJpegNeedInput));
}

// Pels that cannot take one line end the scan rather than asking again.
TEST(JpegLossless, APelBufferShorterThanALineIsRefused)
{
    LosslessOptions o;
    const Encoded e = encodeLossless(o, losslessPicture(o));
    ASSERT_EQ(e.rc, 0u);
    // One byte short of a line of 23 samples, while the record below still declares the full line
    // length.
    Bytes pels(static_cast<std::size_t>(o.width) - 1);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(o.width), 1, 1, 0, &desc};
    JpegHandle h = 0;
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(e.stream.data()),
                       static_cast<std::uint32_t>(e.stream.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, &record),
              0u);
    // Asking for pels again could never succeed with a buffer of this size, so the run has to end
    // with an error code.
    EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0xB832u);
    std::uint16_t details[4] = {};
    ASSERT_EQ(JPEGGetErr(h, details, nullptr), 0u);
    EXPECT_EQ(details[0], 0x8605);
    JPEGFree(h);
}
