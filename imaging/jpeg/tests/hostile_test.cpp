// imaging/jpeg/tests/hostile_test.cpp — damaged and hostile streams end with
// an answer, never a crash, a hang or a huge allocation.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/tests/jpegtesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

using namespace jpegtest;

namespace {

// Feeds the decoder streams that are damaged, misleading, repetitive or cut up, and checks that it
// comes back with an answer. The seed functions supply small sound streams, and the first test
// damages copies of them without checking the result, since only a crash or a hang counts as
// failure there. The other tests each alter or assemble one particular stream and check the return
// code, two of them against a five-second limit.
std::vector<EncodeOptions> seeds()
{
    std::vector<EncodeOptions> all(6);
    all[0].components = 1;
    all[1].sampling[0][0] = all[1].sampling[0][1] = 2;
    all[1].restartInterval = 2;
    all[2].arithmetic = true;
    all[3].separateScans = true;
    all[3].width = 24;
    all[3].height = 16;
    all[4].progressive = true;
    all[4].sampling[0][0] = all[4].sampling[0][1] = 2;
    all[5].progressive = true;
    all[5].arithmetic = true;
    all[5].restartInterval = 1;
    return all;
}

std::uint32_t fuzzIterations()
{
    // The text is read as decimal. Anything strtoul cannot read gives 0, and the damage loop then
    // makes no pass.
    const char* s = std::getenv("QAN_FUZZ_ITERATIONS");
    return s ? static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10)) : 250;
}

// Lossless streams of the codec's own: Huffman and arithmetic coded, one
// component and interleaved, with restart intervals.
std::vector<Bytes> losslessSeeds()
{
    std::vector<LosslessOptions> all(3);
    all[0].restartLines = 2;
    all[1].arithmetic = true;
    all[1].predictor = 4;
    all[2].components = 3;
    all[2].sampling[0][0] = all[2].sampling[0][1] = 2;
    all[2].predictor = 6;
    all[2].restartLines = 1;
    std::vector<Bytes> streams;
    for (const LosslessOptions& o : all)
        streams.push_back(encodeLossless(o, losslessPicture(o)).stream);
    return streams;
}

} // namespace

TEST(JpegHostileInput, DamagedStreamsEndWithAnAnswer)
{
    // The seed is fixed, so the same build with the same iteration count repeats the same damage.
    // Changing the count shifts the draws for each stream after the first.
    std::mt19937 random(2026);
    std::vector<Bytes> originals;
    for (const EncodeOptions& o : seeds())
        originals.push_back(encodeWithLibjpeg(o));
    for (Bytes& b : losslessSeeds())
        originals.push_back(std::move(b));
    for (const Bytes& original : originals) {
        // The count applies to each original: six DCT and three lossless streams at 250 passes
        // make 2,250 decodes.
        for (std::uint32_t i = 0; i < fuzzIterations(); ++i) {
            Bytes damaged = original;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // The size is read afresh because earlier edits may have changed it. It cannot be
                // zero, as a cut leaves at least four bytes.
                const std::size_t at = random() % damaged.size();
                // One bit flipped, a byte turned into a possible marker prefix, a cut, or an
                // inserted byte that pushes all later bytes out of step with the segment lengths.
                switch (random() % 4) {
                case 0: damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: damaged[at] = 0xFF; break;
                case 2: damaged.resize(std::max<std::size_t>(at, 4)); break;
                default: damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
                }
            }
            const std::vector<std::uint32_t> chunks = {static_cast<std::uint32_t>(1 + random() % 97)};
            // About half the passes use pieces of 1 to 97 bytes, the others an empty list. The
            // result is dropped because any return code will do.
            decodeWithCodec(damaged, random() % 2 ? chunks : std::vector<std::uint32_t>{},
                            static_cast<std::uint32_t>(random() % 3 ? 0 : 8));
        }
    }
}

TEST(JpegHostileInput, AHugeFrameWithoutDataFailsQuickly)
{
    EncodeOptions o;
    o.components = 1;
    Bytes jpeg = encodeWithLibjpeg(o);
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Marker, length and precision take five bytes, so height is at i + 5 and width at i +
            // 7.
            jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xFF;   // 65535 x 65535
            break;
        }
    const auto start = std::chrono::steady_clock::now();
    const CodecResult r = decodeWithCodec(jpeg, {}, 16);
    // The scan still holds only the small picture's data, far too little for some 4.29 billion
    // samples.
    EXPECT_NE(r.rc, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(JpegHostileInput, ThousandsOfRepeatedScansAreSkipped)
{
    EncodeOptions o;
    o.components = 1;
    o.width = o.height = 8;
    const Bytes one = encodeWithLibjpeg(o);
    const std::size_t head = headerLength(one);
    // Walks back from the end of the headers to the scan header nearest the data.
    std::size_t sos = head;
    while (!(one[sos] == 0xFF && one[sos + 1] == 0xDA))
        --sos;
    // The scan (its header and its data) over and over.
    Bytes stream(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(sos));
    // Leaves out the two-byte end marker, which must follow the last copy only; it is added after
    // the loop.
    const Bytes scan(one.begin() + static_cast<std::ptrdiff_t>(sos), one.end() - 2);
    for (int i = 0; i < 5000; ++i)
        stream.insert(stream.end(), scan.begin(), scan.end());
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    const auto start = std::chrono::steady_clock::now();
    const CodecResult r = decodeWithCodec(stream);
    EXPECT_EQ(r.rc, 0u);   // a scan that repeats an earlier one is skipped
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(JpegHostileInput, ALargeSegmentAcrossBuffersIsRead)
{
    EncodeOptions o;
    o.components = 1;
    Bytes jpeg = encodeWithLibjpeg(o);
    // A 3,000-byte application segment right after SOI, split by the chain.
    Bytes app = {0xFF, 0xE2, 0x0B, 0xBA};
    // The length field counts itself but not the marker: 0x0BBA is 3002, so the whole segment is
    // 3004 bytes. It covers offsets 2 to 3005, and the cut at 1500 falls inside it.
    app.resize(2 + 0x0BBA, 0x41);
    jpeg.insert(jpeg.begin() + 2, app.begin(), app.end());
    Bytes first(jpeg.begin(), jpeg.begin() + 1500), second(jpeg.begin() + 1500, jpeg.end());
    Buf_Desc b2{second.data(), static_cast<std::uint32_t>(second.size()), 0, nullptr};
    Buf_Desc b1{first.data(), static_cast<std::uint32_t>(first.size()), 0, &b2};
    Bytes pels(64 * 48);
    Buf_Desc p{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord record{1, 0, 64, 1, 1, 0, &p};
    JpegHandle h = 0;
    ASSERT_EQ(JPEGInit(&h, kJpegInputChain | kJpegOutputBuffer | kJpegPelsChains, &b1, 0, nullptr, nullptr, nullptr, 0,
                       0, 0, 0, 1, &record),
              0u);
    EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0u);
    // One run fills the buffer exactly: 64 x 48 samples of one byte, 3072 in all.
    EXPECT_EQ(p.bufused, pels.size());
    JPEGFree(h);
}
