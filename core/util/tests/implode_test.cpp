// core/util/tests/implode_test.cpp — the compression kit on its own.

#include "core/util/implode.h"
#include "core/util/tests/implodeio.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using implodeio::Bytes;
using implodeio::compress;
using implodeio::expand;

TEST(Implode, RoundTripsEveryKindOfInput)
{
    for (const auto& sample : implodeio::sampleInputs()) {
        Bytes packed;
        ASSERT_EQ(compress(sample.data, packed), dcl::kOk) << sample.name;
        ASSERT_GE(packed.size(), 4u) << sample.name;
        EXPECT_EQ(packed[0], dcl::kBinary) << sample.name;
        EXPECT_EQ(packed[1], 6) << sample.name << ": 4096-byte dictionary";
        Bytes unpacked;
        ASSERT_EQ(expand(packed, unpacked), dcl::kOk) << sample.name;
        EXPECT_TRUE(unpacked == sample.data) << sample.name;
    }
}

TEST(Implode, StreamsThroughReadsAndWritesOfAnySize)
{
    const Bytes original = implodeio::sampleText(20000, 9);
    Bytes whole;
    ASSERT_EQ(compress(original, whole), dcl::kOk);
    for (std::size_t chunk : {1u, 3u, 1000u}) {
        Bytes packed;
        ASSERT_EQ(compress(original, packed, chunk), dcl::kOk) << chunk;
        EXPECT_TRUE(packed == whole) << "reads of " << chunk << " bytes change the stream";
        Bytes unpacked;
        ASSERT_EQ(expand(packed, unpacked, chunk), dcl::kOk) << chunk;
        EXPECT_TRUE(unpacked == original) << chunk;
    }
}

TEST(Implode, CompressesAsTheFormatAllows)
{
    struct Case {
        const char* what;
        Bytes data;
        double atMost;
    } cases[] = {
        {"text", implodeio::sampleText(200000, 4), 0.40},
        {"zeros", Bytes(100000, 0), 0.01},
        // Nine bits per literal is the format's price for incompressible data.
        {"random", implodeio::sampleRandom(100000, 5), 9.0 / 8 + 0.001},
    };
    for (const auto& c : cases) {
        Bytes packed;
        ASSERT_EQ(compress(c.data, packed), dcl::kOk) << c.what;
        EXPECT_LE(static_cast<double>(packed.size()) / c.data.size(), c.atMost) << c.what;
    }
}

TEST(Implode, MatchesStreamsWrittenByHand)
{
    // "a": header, literal 0x61, end of stream (length 519).
    const Bytes a = {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01};
    Bytes packed;
    ASSERT_EQ(compress(Bytes{0x61}, packed), dcl::kOk);
    EXPECT_TRUE(packed == a);

    struct Case {
        const char* what;
        Bytes stream;
        std::string text;
    } cases[] = {
        {"one literal", a, "a"},
        // The format's published example: a 1024-byte dictionary and an
        // overlapping copy.
        {"published example", {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, "AIAIAIAIAIAIA"},
    };
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_EQ(expand(c.stream, out), dcl::kOk) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.text) << c.what;
    }
}

TEST(Implode, RefusesBadArgumentsAndBadRoutines)
{
    std::vector<char> work(dcl::kImplodeWorkSize);
    implodeio::Pipe pipe;
    unsigned type = dcl::kBinary;
    unsigned dict = dcl::kDictionary4096;
    EXPECT_EQ(dcl::implode(nullptr, implodeio::pipeWrite, work.data(), &pipe, &type, &dict), dcl::kAbort);
    EXPECT_EQ(dcl::implode(implodeio::pipeRead, implodeio::pipeWrite, nullptr, &pipe, &type, &dict), dcl::kAbort);
    EXPECT_EQ(dcl::explode(implodeio::pipeRead, nullptr, work.data(), &pipe), dcl::kAbort);

    unsigned ascii = dcl::kAscii;
    EXPECT_EQ(dcl::implode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &pipe, &ascii, &dict),
              dcl::kInvalidMode);
    for (unsigned size : {0u, 1024u, 2048u, 8192u}) {
        EXPECT_EQ(dcl::implode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &pipe, &type, &size),
                  dcl::kInvalidDictSize)
            << size;
    }
    EXPECT_TRUE(pipe.out.empty());

    // A read routine that claims more than it was asked for.
    auto overClaim = [](char*, unsigned* size, void*) -> unsigned { return *size + 1; };
    EXPECT_EQ(dcl::implode(overClaim, implodeio::pipeWrite, work.data(), &pipe, &type, &dict), dcl::kAbort);
    EXPECT_EQ(dcl::explode(overClaim, implodeio::pipeWrite, work.data(), &pipe), dcl::kAbort);
    EXPECT_TRUE(pipe.out.empty());
}

TEST(Explode, RefusesDamagedHeadersAndStreams)
{
    const Bytes good = {0x00, 0x06, 0xC2, 0x02, 0xFE, 0x01};
    struct Case {
        const char* what;
        Bytes stream;
        unsigned rc;
    } cases[] = {
        {"empty", {}, dcl::kBadData},
        {"one header byte", {0x00}, dcl::kBadData},
        {"header only", {0x00, 0x06}, dcl::kBadData},
        {"unknown literal mode", {0x02, 0x06, 0xC2, 0x02, 0xFE, 0x01}, dcl::kInvalidMode},
        {"dictionary too small", {0x00, 0x03, 0xC2, 0x02, 0xFE, 0x01}, dcl::kInvalidDictSize},
        {"dictionary too large", {0x00, 0x07, 0xC2, 0x02, 0xFE, 0x01}, dcl::kInvalidDictSize},
        {"end marker cut short", {0x00, 0x06, 0xC2, 0x02, 0xFE}, dcl::kBadData},
        // A match of length 3 at distance 1 before any byte was produced.
        {"distance before the start", {0x00, 0x06, 0x1F, 0x00, 0x00, 0x00}, dcl::kBadData},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(expand(c.stream, out), c.rc) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    Bytes out;
    EXPECT_EQ(expand(good, out), dcl::kOk);
}

TEST(Explode, RefusesEveryTruncation)
{
    const Bytes original = implodeio::sampleText(30000, 6);
    Bytes packed;
    ASSERT_EQ(compress(original, packed), dcl::kOk);
    for (std::size_t n = 0; n < packed.size(); n += (n < 64 || packed.size() - n < 64) ? 1 : 97) {
        Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
        Bytes out;
        ASSERT_NE(expand(cut, out), dcl::kOk) << "cut to " << n << " bytes";
        ASSERT_LE(out.size(), original.size());
        ASSERT_TRUE(std::equal(out.begin(), out.end(), original.begin())) << "cut to " << n << " bytes";
    }
    // Anything after the end of the stream is not part of it.
    Bytes longer = packed;
    longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Bytes out;
    ASSERT_EQ(expand(longer, out), dcl::kOk);
    EXPECT_TRUE(out == original);
}

// Random and randomly damaged streams: whatever the result, the expander stays
// inside its buffers (the sanitizers watch) and never claims success for a
// stream that lost its end.
TEST(Explode, SurvivesRandomAndDamagedStreams)
{
    std::mt19937 gen(20240611);
    for (int i = 0; i < 3000; ++i) {
        Bytes stream = implodeio::sampleRandom(gen() % 400, gen());
        if (stream.size() >= 2) {
            stream[0] = static_cast<std::uint8_t>(gen() % 2);
            stream[1] = static_cast<std::uint8_t>(4 + gen() % 3);
        }
        Bytes out;
        expand(stream, out, 1 + gen() % 64, 1u << 20);
    }

    const Bytes original = implodeio::sampleText(20000, 7);
    Bytes packed;
    ASSERT_EQ(compress(original, packed), dcl::kOk);
    for (int i = 0; i < 400; ++i) {
        Bytes damaged = packed;
        for (int flips = 1 + static_cast<int>(gen() % 3); flips > 0; --flips)
            damaged[2 + gen() % (damaged.size() - 2)] ^= static_cast<std::uint8_t>(1u << (gen() % 8));
        Bytes out;
        const unsigned rc = expand(damaged, out, SIZE_MAX, 1u << 22);
        EXPECT_TRUE(rc == dcl::kOk || rc == dcl::kBadData) << rc;
    }
}

} // namespace
