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
#include <random>

using namespace jpegtest;

namespace {

struct LosslessOptions {
    int width = 23, height = 5;
    int components = 1;
    int sampling[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    int precision = 8;
    int predictor = 1;
    int pointTransform = 0;
    int restartLines = 0;
    bool arithmetic = false;
    unsigned seed = 1;
    std::string name() const
    {
        std::string s = std::to_string(width) + "x" + std::to_string(height) + " c" + std::to_string(components) +
                        " P" + std::to_string(precision) + " sel" + std::to_string(predictor) + " Pt" +
                        std::to_string(pointTransform);
        for (int i = 0; i < components; ++i)
            s += " " + std::to_string(sampling[i][0]) + "x" + std::to_string(sampling[i][1]);
        if (restartLines)
            s += " rst" + std::to_string(restartLines);
        if (arithmetic)
            s += " arith";
        return s;
    }
    int hMax() const
    {
        int m = 1;
        for (int i = 0; i < components; ++i)
            m = std::max(m, sampling[i][0]);
        return m;
    }
    int vMax() const
    {
        int m = 1;
        for (int i = 0; i < components; ++i)
            m = std::max(m, sampling[i][1]);
        return m;
    }
    int componentWidth(int c) const { return (width * sampling[c][0] + hMax() - 1) / hMax(); }
    int componentHeight(int c) const { return (height * sampling[c][1] + vMax() - 1) / vMax(); }
};

void put16(Bytes& b, int v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// A Huffman table for every category 0 ... 16: six codes of 3 bits, three
// of 4, then one of each length 5 ... 12.
void putLosslessTable(Bytes& b)
{
    b.insert(b.end(), {0xFF, 0xC4});
    put16(b, 2 + 1 + 16 + 17);
    b.push_back(0x00);
    const std::uint8_t counts[16] = {0, 0, 6, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    b.insert(b.end(), counts, counts + 16);
    for (int s = 0; s <= 16; ++s)
        b.push_back(static_cast<std::uint8_t>(s));
}

// The headers an encoder takes: SOI, the frame, the table, the restart
// interval, the scan; then EOI.
Bytes losslessTemplate(const LosslessOptions& o)
{
    Bytes b = {0xFF, 0xD8, 0xFF, static_cast<std::uint8_t>(o.arithmetic ? 0xCB : 0xC3)};
    put16(b, 8 + 3 * o.components);
    b.push_back(static_cast<std::uint8_t>(o.precision));
    put16(b, o.height);
    put16(b, o.width);
    b.push_back(static_cast<std::uint8_t>(o.components));
    for (int c = 0; c < o.components; ++c)
        b.insert(b.end(), {static_cast<std::uint8_t>(c + 1),
                           static_cast<std::uint8_t>(o.sampling[c][0] << 4 | o.sampling[c][1]), 0});
    if (!o.arithmetic)
        putLosslessTable(b);
    if (o.restartLines) {
        const int perLine = o.components > 1 ? (o.width + o.hMax() - 1) / o.hMax() : o.width;
        b.insert(b.end(), {0xFF, 0xDD, 0x00, 0x04});
        put16(b, o.restartLines * perLine);
    }
    b.insert(b.end(), {0xFF, 0xDA});
    put16(b, 6 + 2 * o.components);
    b.push_back(static_cast<std::uint8_t>(o.components));
    for (int c = 0; c < o.components; ++c)
        b.insert(b.end(), {static_cast<std::uint8_t>(c + 1), 0x00});
    b.insert(b.end(), {static_cast<std::uint8_t>(o.predictor), 0, static_cast<std::uint8_t>(o.pointTransform)});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

using Plane = std::vector<std::uint16_t>;

// Each component's samples at its own resolution: noise over gradients,
// with runs of the extreme values.
std::vector<Plane> losslessPicture(const LosslessOptions& o)
{
    std::mt19937 random(o.seed);
    const int top = (1 << o.precision) - 1;
    std::vector<Plane> planes;
    for (int c = 0; c < o.components; ++c) {
        const int w = o.componentWidth(c), h = o.componentHeight(c);
        Plane p(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = (x * 37 + y * 91 + c * 50) * (top / 255 + 1) % (top + 1);
                if ((x + y) % 11 == 0)
                    v = static_cast<int>(random() % (top + 1));
                if ((x / 5 + y) % 7 == 3)
                    v = (x & 1) ? top : 0;
                p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(v);
            }
        planes.push_back(std::move(p));
    }
    return planes;
}

// The pels of a plane in the codec's layout: bytes, or 16-bit samples low
// byte first above 8 bits.
Bytes pelBytes(const Plane& p, int precision)
{
    Bytes b;
    for (std::uint16_t v : p) {
        b.push_back(static_cast<std::uint8_t>(v));
        if (precision > 8)
            b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return b;
}

struct Encoded {
    std::uint32_t rc = 0;
    Bytes stream;
};

// Encodes the planes, each component's pels handed over linesPerBuffer
// lines at a time (0: all at once), the output taken in pieces of outPiece.
Encoded encodeLossless(const LosslessOptions& o, const std::vector<Plane>& planes, int linesPerBuffer = 0,
                       std::uint32_t outPiece = 1 << 20)
{
    Encoded r;
    const Bytes header = losslessTemplate(o);
    const int bytesPerSample = o.precision > 8 ? 2 : 1;
    std::vector<Bytes> pels;
    std::vector<Buf_Desc> desc(o.components);
    std::vector<int> linesGiven(o.components, 0);
    std::vector<JpegComponentRecord> records;
    auto give = [&](int c) {
        const int w = o.componentWidth(c), h = o.componentHeight(c);
        const int lines = linesPerBuffer ? std::min(linesPerBuffer, h - linesGiven[c]) : h;
        const std::size_t pitch = static_cast<std::size_t>(w) * bytesPerSample;
        desc[c] = {pels[c].data() + linesGiven[c] * pitch, static_cast<std::uint32_t>(lines * pitch), 0, nullptr};
        linesGiven[c] += lines;
    };
    for (int c = 0; c < o.components; ++c) {
        pels.push_back(pelBytes(planes[c], o.precision));
        give(c);
        records.push_back({static_cast<std::uint16_t>(c + 1), 0,
                           static_cast<std::uint16_t>(o.componentWidth(c) * bytesPerSample), 1, 1, 0, &desc[c]});
    }
    Bytes out(std::max<std::uint32_t>(outPiece, 4096));   // the headers go out whole
    std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
    JpegHandle h = 0;
    r.rc = JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegRequestsNameComponent,
                    const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                    &outLength, nullptr, 0, static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height), 0,
                    static_cast<std::uint32_t>(o.components), records.data());
    if (r.rc) {
        JPEGFree(h);
        return r;
    }
    std::uint32_t rc = JPEGRun(h, nullptr, 0, out.data(), &outLength, nullptr, 0);
    for (int guard = 0; guard < 1000000; ++guard) {
        if (rc == kJpegNeedOutput) {
            r.stream.insert(r.stream.end(), out.begin(), out.begin() + outLength);
            outLength = outPiece;
            rc = JPEGRun(h, nullptr, 0, out.data(), &outLength, nullptr, 0);
        } else if ((rc & 0xFF00) == 0x200 && (rc & 0xFF) >= 1 && static_cast<int>(rc & 0xFF) <= o.components) {
            const int c = static_cast<int>(rc & 0xFF) - 1;
            if (linesGiven[c] >= o.componentHeight(c))
                break;
            give(c);
            rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc[c], 0);
        } else {
            break;
        }
    }
    if (rc == 0)
        r.stream.insert(r.stream.end(), out.begin(), out.begin() + outLength);
    r.rc = rc;
    JPEGFree(h);
    return r;
}

struct Decoded {
    std::uint32_t rc = 0;
    std::vector<Plane> planes;   // each at the size the codec delivers
};

// Decodes planar pels (each component its own chain) of the widths and
// lines given, the input fed in chunks, each component's pels linesPerBuffer
// lines at a time (0: all at once); scale other than 8 post-scales.
Decoded decodeLossless(const Bytes& stream, int precision, const std::vector<int>& widths,
                       const std::vector<int>& heights, const std::vector<std::uint32_t>& chunks = {},
                       int linesPerBuffer = 0, std::uint16_t scale = 8)
{
    Decoded r;
    const int components = static_cast<int>(widths.size());
    const int bytesPerSample = precision > 8 ? 2 : 1;
    std::vector<Bytes> pels(components);
    std::vector<Buf_Desc> desc(components);
    std::vector<int> linesTaken(components, 0);
    std::vector<JpegComponentRecord> records;
    for (int c = 0; c < components; ++c) {
        const int lines = linesPerBuffer ? linesPerBuffer : heights[c];
        pels[c].resize(static_cast<std::size_t>(widths[c]) * bytesPerSample * lines);
        desc[c] = {pels[c].data(), static_cast<std::uint32_t>(pels[c].size()), 0, nullptr};
        records.push_back({static_cast<std::uint16_t>(c + 1), 0, static_cast<std::uint16_t>(widths[c] * bytesPerSample),
                           1, 1, 0, &desc[c]});
        r.planes.emplace_back(static_cast<std::size_t>(widths[c]) * heights[c]);
    }
    auto drain = [&](int c) {
        const std::uint32_t pitch = static_cast<std::uint32_t>(widths[c] * bytesPerSample);
        const int n = std::min(static_cast<int>(desc[c].bufused / pitch), heights[c] - linesTaken[c]);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < widths[c]; ++x) {
                const std::uint8_t* s = &pels[c][static_cast<std::size_t>(y) * pitch + x * bytesPerSample];
                r.planes[c][static_cast<std::size_t>(linesTaken[c] + y) * widths[c] + x] =
                    static_cast<std::uint16_t>(precision > 8 ? s[0] | s[1] << 8 : s[0]);
            }
        linesTaken[c] += n;
        desc[c].bufused = 0;
    };
    const std::size_t head = chunks.empty() ? stream.size() : headerLength(stream);
    Bytes first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(head));
    JpegHandle h = 0;
    // The records follow the scale, which decides the lines' lengths.
    r.rc = JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegRequestsNameComponent,
                    first.data(), static_cast<std::uint32_t>(first.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                    nullptr);
    if (!r.rc && scale != 8)
        r.rc = JPEGSetParms(h, 6, 2, &scale);
    if (!r.rc)
        r.rc = JPEGSetParms(h, 7, static_cast<std::uint32_t>(records.size() * sizeof(JpegComponentRecord)),
                            reinterpret_cast<const std::uint16_t*>(records.data()));
    if (r.rc) {
        JPEGFree(h);
        return r;
    }
    std::size_t fed = first.size(), chunkIndex = 0;
    Bytes piece;
    std::uint32_t rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    for (int guard = 0; guard < 10000000; ++guard) {
        if (rc == kJpegNeedInput && fed < stream.size()) {
            const std::size_t n = std::min<std::size_t>(chunks.empty() ? stream.size() : chunks[chunkIndex++ % chunks.size()],
                                                        stream.size() - fed);
            piece.assign(stream.begin() + static_cast<std::ptrdiff_t>(fed),
                         stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
            fed += n;
            rc = JPEGRun(h, piece.data(), static_cast<std::uint32_t>(n), nullptr, nullptr, nullptr, 0);
        } else if ((rc & 0xFF00) == 0x200 && (rc & 0xFF) >= 1 && static_cast<int>(rc & 0xFF) <= components) {
            const int c = static_cast<int>(rc & 0xFF) - 1;
            drain(c);
            rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc[c], 0);
        } else {
            break;
        }
    }
    if (rc == 0)
        for (int c = 0; c < components; ++c)
            drain(c);
    r.rc = rc;
    JPEGFree(h);
    return r;
}

// The decode of a round trip at full size: subsampled components are
// delivered replicated to the frame's size.
Decoded decodeFull(const LosslessOptions& o, const Bytes& stream, const std::vector<std::uint32_t>& chunks = {},
                   int linesPerBuffer = 0)
{
    std::vector<int> widths, heights;
    for (int c = 0; c < o.components; ++c) {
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
                const int sx = dx ? x / 2 : x, sy = dy ? y / 2 : y;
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
            o.components = 3;
            o.sampling[0][0] = o.sampling[0][1] = 2;
            o.width = 19;
            o.height = 9;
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
    for (const std::vector<std::uint32_t>& chunks : {std::vector<std::uint32_t>{}, {1}}) {
        const Decoded d = decodeLossless(s, 8, {4}, {2}, chunks);
        ASSERT_EQ(d.rc, 0u);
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
    auto encodeWith = [&](int predictor, int selection) {
        o.predictor = predictor;
        const Bytes header = losslessTemplate(o);
        Bytes pels = pelBytes(picture[0], 8);
        Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
        JpegComponentRecord record{1, 0, static_cast<std::uint16_t>(o.width), 1, 1, 0, &desc};
        Bytes out(4096);
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        JpegHandle h = 0;
        EXPECT_EQ(JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                           const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                           &length, nullptr, 0, static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height),
                           0, 1, &record),
                  0u);
        plat::Slot<vexajpg::Instance>::fromId(h).get()->scan->ss = static_cast<std::uint8_t>(selection);
        EXPECT_EQ(JPEGRun(h, nullptr, 0, out.data(), &length, nullptr, 0), 0u) << selection;
        JPEGFree(h);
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
            const Encoded pieces = encodeLossless(o, picture, lines, 7);
            ASSERT_EQ(pieces.rc, 0u) << o.name() << " " << lines;
            EXPECT_EQ(pieces.stream, whole.stream) << o.name() << " " << lines;
        }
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
                     b[i + 5] = static_cast<std::uint8_t>(b[i + 5] + 1);
                     break;
                 }
         }, 0x2840},
        {"wrong restart marker", [&](Bytes& b) {
             for (std::size_t i = head; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xD0) {
                     b[i + 1] = 0xD3;
                     break;
                 }
         }, 0xB832},
        {"no table", [](Bytes& b) {
             for (std::size_t i = 0; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC4) {
                     b[i + 4] = 0x01;   // the table becomes id 1
                     break;
                 }
         }, 0xB832},
    };
    for (const Case& c : cases) {
        Bytes damaged = e.stream;
        c.damage(damaged);
        const Decoded d = decodeLossless(damaged, 8, {o.width}, {o.height});
        EXPECT_EQ(d.rc, c.rc) << c.what;
    }
    // Input that ends before the scan does asks for more.
    Bytes cut(e.stream.begin(), e.stream.end() - 9);
    EXPECT_EQ(decodeLossless(cut, 8, {o.width}, {o.height}).rc, static_cast<std::uint32_t>(kJpegNeedInput));
}
