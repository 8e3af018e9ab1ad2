// imaging/jpeg/tests/threads_test.cpp — instances on several threads at once:
// decoders and encoders of every kind give the bytes they give alone.

#include "imaging/jpeg/tests/jpegtesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace jpegtest;

namespace {

// The codec's encode of a picture into the frame of a libjpeg stream: its
// headers as the template, the picture's samples as interleaved pels.
Bytes encodeDct(const EncodeOptions& o)
{
    // Only the headers of this stream are used. Its coded data is dropped, and the samples come
    // from makePicture with the same size and seed.
    const Bytes stream = encodeWithLibjpeg(o);
    Bytes header(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(headerLength(stream)));
    // FF D9 is the JPEG end-of-image marker, so the template closes straight after its headers.
    header.insert(header.end(), {0xFF, 0xD9});
    Bytes pels = makePicture(o.width, o.height, o.components, o.seed);
    Buf_Desc chain{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    std::vector<JpegComponentRecord> records;
    // Samples are interleaved, so all records share one chain and one pitch and differ only in id
    // and offset. With three components the spacing is 3 and the offsets are 0, 1 and 2; grey at
    // width 120 has pitch 120, spacing 1 and offset 0.
    const auto pitch = static_cast<std::uint16_t>(o.width * o.components);
    for (int c = 0; c < o.components; ++c)
        records.push_back({static_cast<std::uint16_t>(c + 1), 0, pitch, 1, static_cast<std::uint16_t>(o.components),
                           static_cast<std::uint16_t>(c), &chain});
    // JPEGRun is called once and gets no further buffer, so the whole stream must fit in these
    // 262,144 bytes. A request for more output is a non-zero code and ends as a failure.
    Bytes out(1 << 18);
    // Goes in as the capacity and is read back as the number of bytes produced, which trims the
    // result below.
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    JpegHandle h = 0;
    std::uint32_t rc = JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, header.data(),
                                static_cast<std::uint32_t>(header.size()), out.data(), &length, nullptr, 0,
                                static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height), 0,
                                static_cast<std::uint32_t>(o.components), records.data());
    if (rc == 0)
        rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    JPEGFree(h);
    // A failure becomes just its code, high byte first: 0x700 gives 07 00. The size check in the
    // test relies on this length of two.
    if (rc)
        return {static_cast<std::uint8_t>(rc >> 8), static_cast<std::uint8_t>(rc)};
    out.resize(length);
    return out;
}

// The code goes in front of the samples, so a comparison of bytes also compares the outcome.
Bytes flatten(const CodecResult& r)
{
    Bytes b = {static_cast<std::uint8_t>(r.rc >> 8), static_cast<std::uint8_t>(r.rc)};
    for (const Bytes& p : r.planes.plane)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Samples are 16 bits wide here and are split high byte first: 0x0ABC gives 0A BC.
Bytes flatten(const Decoded& d)
{
    Bytes b = {static_cast<std::uint8_t>(d.rc >> 8), static_cast<std::uint8_t>(d.rc)};
    for (const Plane& p : d.planes)
        for (std::uint16_t v : p)
            b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    return b;
}

} // namespace

// Eight jobs, four decodes and four encodes of different pictures and
// processes, each fed in small pieces so that they interleave.
TEST(JpegThreads, EightInstancesAtOnceGiveWhatEachGivesAlone)
{
    EncodeOptions baseline, progressive, arithmetic, grey, colour;
    baseline.width = 96, baseline.sampling[0][0] = baseline.sampling[0][1] = 2;
    progressive.progressive = true, progressive.seed = 2, progressive.width = 80;
    arithmetic.arithmetic = true, arithmetic.restartInterval = 3, arithmetic.seed = 3;
    grey.components = 1, grey.seed = 4, grey.width = 120;
    colour.seed = 5, colour.arithmetic = true;
    LosslessOptions lossless, losslessArithmetic;
    lossless.width = 70, lossless.height = 40, lossless.predictor = 4, lossless.restartLines = 8;
    lossless.components = 3, lossless.sampling[0][0] = lossless.sampling[0][1] = 2;
    losslessArithmetic.width = 90, losslessArithmetic.height = 30, losslessArithmetic.precision = 12;
    losslessArithmetic.arithmetic = true, losslessArithmetic.predictor = 7;

    // Inputs are made before any thread starts. The jobs capture them by reference and share them,
    // so they must stay unchanged and outlive the threads.
    const Bytes baselineStream = encodeWithLibjpeg(baseline);
    const Bytes progressiveStream = encodeWithLibjpeg(progressive);
    const Bytes arithmeticStream = encodeWithLibjpeg(arithmetic);
    const std::vector<Plane> losslessPlanes = losslessPicture(lossless);
    const std::vector<Plane> arithmeticPlanes = losslessPicture(losslessArithmetic);
    const Encoded losslessStream = encodeLossless(losslessArithmetic, arithmeticPlanes);
    ASSERT_EQ(losslessStream.rc, 0u);

    const std::vector<std::function<Bytes()>> jobs = {
        [&] { return flatten(decodeWithCodec(baselineStream, {3}, 8)); },
        [&] { return flatten(decodeWithCodec(progressiveStream, {5})); },
        [&] { return flatten(decodeWithCodec(arithmeticStream, {2}, 4)); },
        [&] {
            // 12, 90 and 30 repeat the precision, width and height of losslessArithmetic and must
            // change with them.
            return flatten(decodeLossless(losslessStream.stream, 12, {90}, {30}, {7}, 3));
        },
        [&] { return encodeDct(colour); },
        [&] { return encodeDct(grey); },
        [&] { return encodeLossless(lossless, losslessPlanes, 2, 64).stream; },
        [&] { return encodeLossless(losslessArithmetic, arithmeticPlanes, 1, 32).stream; },
    };
    std::vector<Bytes> alone;
    for (const auto& job : jobs)
        alone.push_back(job());
    for (std::size_t i = 0; i < alone.size(); ++i)
        ASSERT_GT(alone[i].size(), 2u) << "job " << i << " fails alone";
    for (int round = 0; round < 3; ++round) {
        // Sized before the threads start, so each writes only its own element and needs no lock.
        std::vector<Bytes> together(jobs.size());
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing it while threads run.
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] { together[i] = jobs[i](); });
        // Results may be read only after the joins, and destroying a thread still joinable would
        // terminate the process.
        for (std::thread& t : threads)
            t.join();
        for (std::size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(together[i], alone[i]) << "job " << i << " round " << round;
    }
}
