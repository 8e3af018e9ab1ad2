// core/util/tests/implode_test.cpp — the compression kit on its own.

#include "core/util/implode.h"
#include "core/util/tests/implodeio.h"

#include <gtest/gtest.h>

#include <iterator>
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
        // The header bytes are read next, so a shorter stream must end the test here. Four bytes
        // is what an empty input takes: two of header and a 16-bit end marker.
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
    // The size of a read must not influence which matches are found, so input that arrives byte by
    // byte has to give the same stream as input that arrives at once. The same chunk sizes then
    // feed the expander, where a code may be split between two reads.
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
    // Each limit is packed size over original size. For random data, a flag bit plus eight literal
    // bits make 9/8, and the extra 0.001 leaves 100 bytes of 100000 for the header, the end marker
    // and rounding.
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
    // The literal takes 9 bits and the end marker 16; these 25 bits round up to four bytes, which
    // with the two header bytes make six.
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
    // In the published example the 13 characters are two literals and a copy of 11 bytes from
    // distance 2. The copy reads bytes it has just written, so it must run forward one byte at a
    // time; a block copy would pick up bytes not yet produced.
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_EQ(expand(c.stream, out), dcl::kOk) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.text) << c.what;
    }
}

// Inputs the record and file-set paths meet: runs of one byte around the
// longest match, zero-filled records with a few fields, runs of many bytes,
// repeated blocks, sparse data.
std::vector<implodeio::Sample> streamKeepingInputs()
{
    // Names are the keys into the table of expected streams below, so each must be unique, and a
    // change to any seed, length or content here changes the digest recorded under that name.
    std::vector<implodeio::Sample> s = implodeio::sampleInputs();
    // The longest match is 518 bytes, since length 519 marks the end. One literal and one match
    // cover 519 bytes, so 520 needs another symbol and the stream grows from 9 to 10 bytes;
    // likewise 1037 is 1 + 2 * 518, and 1038 grows from 12 to 13.
    for (std::size_t n : {3u, 4u, 517u, 518u, 519u, 520u, 521u, 1036u, 1037u, 1038u, 65536u})
        s.push_back({"run of " + std::to_string(n), Bytes(n, 'a')});
    {
        // The 20000 zeros are wider than the 4096-byte dictionary, so the second text cannot be
        // matched against the first.
        Bytes b = implodeio::sampleText(3000, 11);
        b.resize(b.size() + 20000, 0);
        const Bytes tail = implodeio::sampleText(3000, 12);
        b.insert(b.end(), tail.begin(), tail.end());
        s.push_back({"text, zeros, text", std::move(b)});
    }
    {
        Bytes b(6656, 0);
        // Field starts stay below 6500 and the longest text, with a four-digit number, has 18
        // characters, so even the last possible one ends before 6656.
        for (std::size_t i = 0; i < 40; ++i) {
            const std::string field = "field " + std::to_string(i * 37) + " = value";
            std::copy(field.begin(), field.end(), b.begin() + static_cast<std::ptrdiff_t>((i * 1543) % 6500));
        }
        s.push_back({"record", std::move(b)});
    }
    {
        Bytes b;
        // The standard fixes the sequence of mt19937, but not that of its distributions; taking
        // remainders of the raw draws keeps these bytes the same with every library.
        std::mt19937 gen(13);
        for (unsigned i = 0; b.size() < 200000; ++i) {
            // One draw after the other: as two arguments of one call, their
            // order was the compiler's.
            const auto value = static_cast<std::uint8_t>(gen() % 4);
            // Every fifth run may reach 1200 bytes, past the longest match, while the others stay
            // at 40 or less. Neighbouring runs may draw the same value and merge.
            const std::size_t length = 1 + gen() % (i % 5 == 0 ? 1200 : 40);
            b.resize(b.size() + length, value);
        }
        s.push_back({"runs of many lengths", std::move(b)});
    }
    {
        const Bytes block = implodeio::sampleRandom(1000, 14);
        Bytes b;
        std::mt19937 gen(15);
        for (int i = 0; i < 40; ++i) {
            b.insert(b.end(), block.begin(), block.end());
            // The draw is 0 to 999, so the index falls inside the copy just appended, and the XOR
            // with a nonzero value always changes the byte. Earlier copies lie 1000 bytes apart,
            // within the dictionary, so long matches exist but break at the changed bytes.
            b[b.size() - 1 - gen() % block.size()] ^= 0x55;
        }
        s.push_back({"repeated block", std::move(b)});
    }
    {
        Bytes b = implodeio::sampleRandom(100000, 16);
        // Only multiples of ten survive, 25 nonzero values out of 256, which leaves about one byte
        // in ten set, at irregular distances.
        for (std::size_t i = 0; i < b.size(); ++i)
            if (b[i] % 10 != 0)
                b[i] = 0;
        s.push_back({"sparse", std::move(b)});
    }
    {
        // A command record and its profile: a large record of a few fields,
        // then 37 attribute records (name, display name and sizes in fields
        // of fixed width), each with a short value after it.
        Bytes b(11412, 0);
        // The remainder plus one is 1 to 251, so the marker is never zero and fits a byte; offset
        // 500 gives 249 + 1 = 250.
        for (std::size_t at : {0u, 500u, 2244u, 2972u, 3828u})
            b[at] = static_cast<std::uint8_t>(at % 251 + 1);
        b.resize(b.size() + 860, 0);
        for (unsigned i = 0; i < 37; ++i) {
            Bytes attr(152, 0);
            const std::string name = "Attribute" + std::to_string(i * 7);
            const std::string shown = "Shown name " + std::to_string(i);
            std::copy(name.begin(), name.end(), attr.begin());
            std::copy(shown.begin(), shown.end(), attr.begin() + 65);
            attr[132] = static_cast<std::uint8_t>(i % 3 == 0 ? 254 : 64);
            attr[136] = static_cast<std::uint8_t>(i % 5);
            attr[144] = static_cast<std::uint8_t>(i + 1);
            b.insert(b.end(), attr.begin(), attr.end());
            // Three records of four have an empty value and add only the terminating zero, so the
            // next record starts 153 bytes on, while "Item 0" makes it 159. The distance back to
            // the same field of the previous record therefore varies.
            const std::string value = i % 4 == 0 ? "Item " + std::to_string(i) : "";
            b.insert(b.end(), value.begin(), value.end());
            b.push_back(0);
        }
        s.push_back({"command with profile", std::move(b)});
    }
    // Since 29 is odd, the values within a period stay distinct even after wrapping to a byte. The
    // nudges come 4099 bytes apart, just beyond the dictionary, so one nudge can never be matched
    // against the one before it.
    for (unsigned period : {3u, 4u, 5u, 8u, 13u, 64u}) {
        Bytes b(30000);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>((i % period) * 29 + (i % 4099 == 0 ? 1 : 0));
        s.push_back({"period " + std::to_string(period) + ", nudged", std::move(b)});
    }
    return s;
}

std::uint64_t fnv1a(const Bytes& bytes)
{
    // This is 64-bit FNV-1a: XOR first, then multiply, with overflow wrapping modulo 2^64 as part
    // of the hash. Swapping the two steps would invalidate every recorded digest.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}

// Records and file sets that were stored or sent stay byte for byte what they
// were: the compressor writes the streams it has always written, through
// either entry (the one for records walks runs of one byte at once).
TEST(Implode, KeepsItsStreamsByteForByte)
{
    // A row ties a sample's name to the length and hash of its stream. A mismatch means the
    // compressor now chooses other symbols, even if the result still expands correctly.
    struct Expected {
        const char* name;
        std::size_t size;
        std::uint64_t digest;
    };
    static const Expected expected[] = {
        {"empty", 4u, 0x192a117f805cba83ull},
        {"one byte", 6u, 0x389454d4f3500d1aull},
        {"two bytes", 7u, 0x8f879a968a99ad95ull},
        {"three equal bytes", 7u, 0x2c85ae57db8d3b9aull},
        {"text 10 KB", 3542u, 0x8e12fdeb627ace4ull},
        {"text 300 KB", 100496u, 0x148001df8f67ecc6ull},
        {"random 70 KB", 78563u, 0x45b49fa5a839dd05ull},
        {"zeros 100 KB", 587u, 0xe3d4ce362751431eull},
        {"period 2", 298u, 0x95bdc76fca5bbc23ull},
        {"period 7", 129u, 0xa7b92ced574156cbull},
        {"all byte values", 531u, 0xf75b57e4cfcead08ull},
        {"text 4095", 1552u, 0x5f56272e53c6f24eull},
        {"text 4096", 1565u, 0x9526fde1822a7b37ull},
        {"text 4097", 1553u, 0x88d285c962cbe5ecull},
        {"text 8191", 2932u, 0x17459cfaa59abfadull},
        {"text 8192", 2916u, 0xa10ca5436939c91eull},
        {"text 8193", 2905u, 0x6df8314342f096b8ull},
        {"text 8710", 3184u, 0x3de6c0809d1bb33ull},
        {"text 8711", 3140u, 0xeac3cbf0d15ae346ull},
        {"text 12289", 4321u, 0x5a472c62567b8538ull},
        {"mixed 1 MiB", 453911u, 0x8eb86e602654d759ull},
        {"run of 3", 7u, 0x33805f9a67732066ull},
        {"run of 4", 7u, 0xbe0a9941e59c9388ull},
        {"run of 517", 9u, 0x5975dff52f46f8b9ull},
        {"run of 518", 9u, 0xe40bfd7ef07acf17ull},
        {"run of 519", 9u, 0x89b45c5c709545b5ull},
        {"run of 520", 10u, 0x6a893e309f9da1f4ull},
        {"run of 521", 10u, 0x58d9749aaa9a119bull},
        {"run of 1036", 12u, 0x80ff25f6a30d3c0eull},
        {"run of 1037", 12u, 0xd48ac7191d2c7370ull},
        {"run of 1038", 13u, 0x1aae5f504d5892abull},
        {"run of 65536", 387u, 0x9a58f365e04b0494ull},
        {"text, zeros, text", 2493u, 0x73efd861e3addfaaull},
        {"record", 345u, 0x11593db41643219cull},
        {"runs of many lengths", 3599u, 0xb968a8be4096d9cfull},
        {"repeated block", 1576u, 0xea0f786d49bf10f2ull},
        {"sparse", 20043u, 0x5af01d5d9a3bfadaull},
        {"command with profile", 791u, 0xd1033f5d13dd33c5ull},
        {"period 3, nudged", 211u, 0x64069a8419ea213bull},
        {"period 4, nudged", 212u, 0x7c5dad69523e78d5ull},
        {"period 5, nudged", 213u, 0x52a8f0ae90dd6169ull},
        {"period 8, nudged", 217u, 0x230223815a1a83b8ull},
        {"period 13, nudged", 222u, 0x3b9b400a7ce183afull},
        {"period 64, nudged", 299u, 0xe70b877f9489da0cull},
    };
    // Counts the samples that found a row, so that a row left without a sample is noticed at the
    // end.
    std::size_t checked = 0;
    for (const auto& sample : streamKeepingInputs()) {
        Bytes packed, asRecords;
        ASSERT_EQ(compress(sample.data, packed), dcl::kOk) << sample.name;
        // The last argument selects the entry for records, and the reads are cut to 1000 bytes.
        // Runs therefore also cross read boundaries while being walked, and the output must still
        // equal that of the ordinary entry.
        ASSERT_EQ(compress(sample.data, asRecords, 1000, true), dcl::kOk) << sample.name;
        EXPECT_TRUE(asRecords == packed) << sample.name << ": the entry for records writes another stream";
        const Expected* e = nullptr;
        for (const Expected& candidate : expected)
            if (sample.name == candidate.name)
                e = &candidate;
        if (e == nullptr) {
            // A sample without a row fails and prints its row ready to be put in the table; the
            // continue keeps the missing row from being dereferenced.
            ADD_FAILURE() << "{\"" << sample.name << "\", " << packed.size() << "u, 0x" << std::hex << fnv1a(packed)
                          << std::dec << "ull},";
            continue;
        }
        ++checked;
        EXPECT_EQ(packed.size(), e->size) << sample.name;
        EXPECT_EQ(fnv1a(packed), e->digest) << sample.name;
    }
    EXPECT_EQ(checked, std::size(expected));
}

TEST(Implode, RefusesBadArgumentsAndBadRoutines)
{
    std::vector<char> work(dcl::kImplodeWorkSize);
    implodeio::Pipe pipe;
    unsigned type = dcl::kBinary;
    unsigned dict = dcl::kDictionary4096;
    // A missing routine or work buffer is reported as kAbort by both directions, before anything
    // is called or written.
    EXPECT_EQ(dcl::implode(nullptr, implodeio::pipeWrite, work.data(), &pipe, &type, &dict), dcl::kAbort);
    EXPECT_EQ(dcl::implode(implodeio::pipeRead, implodeio::pipeWrite, nullptr, &pipe, &type, &dict), dcl::kAbort);
    EXPECT_EQ(dcl::explode(implodeio::pipeRead, nullptr, work.data(), &pipe), dcl::kAbort);

    // The compressor writes binary literals only, though the format also has an ASCII mode.
    unsigned ascii = dcl::kAscii;
    EXPECT_EQ(dcl::implode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &pipe, &ascii, &dict),
              dcl::kInvalidMode);
    // 1024 and 2048 are sizes the format knows and the expander reads, but the compressor accepts
    // only 4096.
    for (unsigned size : {0u, 1024u, 2048u, 8192u}) {
        EXPECT_EQ(dcl::implode(implodeio::pipeRead, implodeio::pipeWrite, work.data(), &pipe, &type, &size),
                  dcl::kInvalidDictSize)
            << size;
    }
    // Arguments are checked before the header goes out, so a refused call leaves no partial
    // stream.
    EXPECT_TRUE(pipe.out.empty());

    // A read routine that claims more than it was asked for.
    auto overClaim = [](char*, unsigned* size, void*) -> unsigned { return *size + 1; };
    // The size a routine returns must be checked against the size requested; taking one byte more
    // as real would read past the end of the buffer.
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
        // In the stream with the cut end marker the literal can already be decoded, yet no output
        // is delivered: bytes are held back until a block is full or the end is reached.
        EXPECT_EQ(expand(c.stream, out), c.rc) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // The undamaged stream must still expand, which shows that the refusals above come from the
    // changes made to it.
    Bytes out;
    EXPECT_EQ(expand(good, out), dcl::kOk);
}

TEST(Explode, RefusesEveryTruncation)
{
    const Bytes original = implodeio::sampleText(30000, 6);
    Bytes packed;
    ASSERT_EQ(compress(original, packed), dcl::kOk);
    // The first cuts go byte by byte through the header and the first codes; a step of 97 then
    // keeps the number of expansions small.
    for (std::size_t n = 0; n < packed.size(); n += (n < 64 || packed.size() - n < 64) ? 1 : 97) {
        Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
        Bytes out;
        ASSERT_NE(expand(cut, out), dcl::kOk) << "cut to " << n << " bytes";
        // Output delivered before the damage is noticed may remain, but it has to be a prefix of
        // the original. The size is checked first because the comparison reads as many bytes of
        // the original as the output holds.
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
        // A valid mode (0 or 1) and dictionary byte (4 to 6) get the stream past the header
        // checks, so the random bytes reach the decoder itself. Streams of fewer than two bytes
        // stay as drawn.
        if (stream.size() >= 2) {
            stream[0] = static_cast<std::uint8_t>(gen() % 2);
            stream[1] = static_cast<std::uint8_t>(4 + gen() % 3);
        }
        Bytes out;
        // The result is ignored, since random bytes may happen to form a complete stream.
        expand(stream, out, 1 + gen() % 64, 1u << 20);
    }

    const Bytes original = implodeio::sampleText(20000, 7);
    Bytes packed;
    ASSERT_EQ(compress(original, packed), dcl::kOk);
    for (int i = 0; i < 400; ++i) {
        Bytes damaged = packed;
        // One to three bits are flipped, always past the two header bytes, so the mode and
        // dictionary errors cannot occur. A flip inside a literal leaves a stream that still ends
        // properly, which is why success is accepted as well as kBadData.
        for (int flips = 1 + static_cast<int>(gen() % 3); flips > 0; --flips)
            damaged[2 + gen() % (damaged.size() - 2)] ^= static_cast<std::uint8_t>(1u << (gen() % 8));
        Bytes out;
        const unsigned rc = expand(damaged, out, SIZE_MAX, 1u << 22);
        EXPECT_TRUE(rc == dcl::kOk || rc == dcl::kBadData) << rc;
    }
}

} // namespace
