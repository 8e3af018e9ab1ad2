// imaging/jpeg/tests/interface_test.cpp — the exports' handles, requests,
// parameters and queries, and the parser's answers to streams it refuses or
// corrects.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/tests/jpegtesting.h"

#include "platform/slot.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace jpegtest;

namespace {

// The offset of the first marker with this second byte.
std::size_t findMarker(const Bytes& jpeg, std::uint8_t marker, std::size_t from = 2)
{
    // Compares raw bytes and does not follow segment lengths, so a matching pair inside a payload
    // would be found too. A later start offset avoids hits in the headers.
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            return i;
    // The stream's size stands for "not found"; check for it before using the result as an index.
    return jpeg.size();
}

// Owns one decoder instance for the length of a scope. The constructor only calls JPEGInit and
// keeps its code, so a test can expect a refusal, and JPEGRun is left to the test. The destructor
// frees the handle after a failed JPEGInit as well, because that call still hands one back. Do not
// copy a Decoder: both copies would free the same handle.
struct Decoder {
    JpegHandle handle = 0;
    std::uint32_t rc = 0;
    explicit Decoder(const Bytes& jpeg, std::uint32_t mode = kJpegInputBuffer | kJpegOutputBuffer)
    {
        rc = JPEGInit(&handle, mode, const_cast<std::uint8_t*>(jpeg.data()), static_cast<std::uint32_t>(jpeg.size()),
                      nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr);
    }
    ~Decoder() { JPEGFree(handle); }
    std::string message() const
    {
        const char* m = nullptr;
        std::uint16_t d[4];
        JPEGGetErr(handle, d, &m);
        // The pointer stays null if no text was given, and a std::string must not be built from
        // null.
        return m ? m : "";
    }
    std::uint16_t detail(int i) const
    {
        // Zeroed first, so a call that writes nothing reads as 0. The index must be 0 to 3.
        std::uint16_t d[4] = {};
        JPEGGetErr(handle, d, nullptr);
        return d[i];
    }
};

// Only the first component's factors are set. Tests below count on the defaults giving a frame 64
// wide with three components.
EncodeOptions colour()
{
    EncodeOptions o;
    o.sampling[0][0] = o.sampling[0][1] = 2;
    return o;
}

} // namespace

TEST(JpegInterface, StaleAndMadeUpHandlesAreRefused)
{
    const Bytes jpeg = encodeWithLibjpeg(colour());
    JpegHandle freed = 0;
    {
        Decoder d(jpeg);
        ASSERT_EQ(d.rc, 0u);
        // Copied out before the scope ends, since the destructor then frees the instance and
        // leaves this value stale. No instance is opened afterwards that could be given the same
        // handle.
        freed = d.handle;
    }
    for (JpegHandle h : {JpegHandle{0}, freed, JpegHandle{0x12345678}}) {
        std::uint16_t size = 2, value = 0, details[4];
        EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0xCF1u);
        EXPECT_EQ(JPEGQuery(h, 1, &size, &value), 0xCF1u);
        EXPECT_EQ(JPEGSetParms(h, 9, 2, &value), 0xCF1u);
        EXPECT_EQ(JPEGGetErr(h, details, nullptr), 0xCF1u);
        EXPECT_EQ(IDCTCalc(h, nullptr), 0xCF1u);
        EXPECT_EQ(FDCTCalc(h, nullptr), 0xCF1u);
        EXPECT_EQ(JPEGFree(h), 0xCF1u);
    }
    EXPECT_EQ(JPEGInit(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr), 0xCF1u);
}

TEST(JpegInterface, InitChecksItsArgumentsAndStillHandsBackTheInstance)
{
    const Bytes jpeg = encodeWithLibjpeg(colour());
    std::uint8_t out[4096];
    std::uint32_t outLength = sizeof out;
    // The rows show 0x01 as an input form and 0x04 as an output form; 0x05 has both. inputLength
    // is only a switch: nonzero passes the stream's real size, zero passes 0. The row without
    // height sets a width so that the width check does not answer first.
    struct Case {
        const char* what;
        std::uint32_t mode, inputLength, width, height;
        bool output;
        std::uint32_t code;
    } cases[] = {
        {"a buffer without its length", 0x05, 0, 0, 0, false, 0xD20},
        {"no input form", 0x04, 10, 0, 0, false, 0xBD7},
        {"no output form", 0x01, 10, 0, 0, false, 0xBD8},
        {"an encoder without width", 0x225, 10, 0, 0, true, 0x4BD5},
        {"an encoder without height", 0x225, 10, 64, 0, true, 0x4BD6},
    };
    for (const Case& c : cases) {
        JpegHandle h = 0;
        const std::uint32_t rc = JPEGInit(&h, c.mode, const_cast<std::uint8_t*>(jpeg.data()),
                                          c.inputLength ? static_cast<std::uint32_t>(jpeg.size()) : 0,
                                          c.output ? out : nullptr, c.output ? &outLength : nullptr, nullptr, 0,
                                          c.width, c.height, 0, 0, nullptr);
        EXPECT_EQ(rc, c.code) << c.what;
        // Even a refused JPEGInit leaves an instance that the caller has to free.
        EXPECT_NE(h, 0u) << c.what;
        EXPECT_EQ(JPEGFree(h), 0u) << c.what;
    }
}

TEST(JpegInterface, QueriesAnswerTheFrame)
{
    const Bytes jpeg = encodeWithLibjpeg(colour());
    Decoder d(jpeg);
    ASSERT_EQ(d.rc, 0u);
    // size goes in as the room available and comes back as the size of the answer.
    std::uint16_t size = 2, value = 0;
    ASSERT_EQ(JPEGQuery(d.handle, 1, &size, &value), 0u);
    EXPECT_EQ(value, 64);
    ASSERT_EQ(JPEGQuery(d.handle, 3, &size, &value), 0u);
    EXPECT_EQ(value, 3);
    std::uint8_t ids[4] = {};
    // Room for two of the three identifiers is not an error: the list is cut to fit.
    size = 2;
    ASSERT_EQ(JPEGQuery(d.handle, 4, &size, ids), 0u);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    // A two-byte value cannot be cut, so one byte of room is refused and size comes back as the 2
    // needed.
    size = 1;
    EXPECT_EQ(JPEGQuery(d.handle, 1, &size, &value), 0xC02u);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(JPEGQuery(d.handle, 1, nullptr, &value), 0xC04u);
    EXPECT_EQ(JPEGQuery(d.handle, 99, &size, &value), 0xC01u);
    size = 2;
    ASSERT_EQ(JPEGQuery(d.handle, 14, &size, &value), 0u);
    EXPECT_EQ(value, 2);

    // A frame whose height a DNL segment is to give.
    Bytes noHeight = jpeg;
    const std::size_t sof = findMarker(noHeight, 0xC0);
    // The height follows the marker, length and precision, at offsets 5 and 6. Zero is accepted by
    // JPEGInit, but the height query has no answer yet.
    noHeight[sof + 5] = noHeight[sof + 6] = 0;
    Decoder later(noHeight);
    ASSERT_EQ(later.rc, 0u);
    size = 2;
    EXPECT_EQ(JPEGQuery(later.handle, 2, &size, &value), 0xC00u);
}

TEST(JpegInterface, RunAnswersOnlyWhatWasAskedFor)
{
    const Bytes jpeg = encodeWithLibjpeg(colour());
    const std::size_t head = headerLength(jpeg);
    JpegHandle h = 0;
    // Only the headers are handed over, so the first run has to ask for scan data.
    ASSERT_EQ(JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer, const_cast<std::uint8_t*>(jpeg.data()),
                       static_cast<std::uint32_t>(head), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr),
              0u);
    EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), kJpegNeedInput);
    // Asked for input and given none: the request stands.
    EXPECT_EQ(JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0), 0xC13u);
    std::uint16_t details[4];
    JPEGGetErr(h, details, nullptr);
    // The refusal does not clear the request: the first detail still names what is awaited.
    EXPECT_EQ(details[0], kJpegNeedInput);
    JPEGFree(h);

    // Input nobody asked for is refused.
    Decoder whole(jpeg);
    Bytes other(16, 0);
    // This instance was given the whole stream at JPEGInit and has not asked for more.
    EXPECT_EQ(JPEGRun(whole.handle, other.data(), 16, nullptr, nullptr, nullptr, 0), 0xC10u);
    std::uint16_t scale = 4;
    EXPECT_EQ(JPEGSetParms(whole.handle, 8, 2, &scale), 0xC22u);   // factors are the encoder's
    EXPECT_EQ(JPEGSetParms(whole.handle, 6, 2, &scale), 0u);
    EXPECT_EQ(JPEGSetParms(whole.handle, 77, 2, &scale), 0xC23u);
    EXPECT_EQ(JPEGSetParms(whole.handle, 6, 0, &scale), 0xC20u);
    // The length is right this time, so the refusal is about the value; 4 was accepted above.
    scale = 9;
    EXPECT_EQ(JPEGSetParms(whole.handle, 6, 2, &scale), 0xC21u);
}

TEST(JpegParser, NamesTheStreamFormsItRecognises)
{
    // Each row is the usual opening FF D8 FF E0 after one transformation. D8 with its nibbles
    // swapped is 8D, with its bits reversed 1B, and complemented 27; E0 likewise becomes 0E, 07
    // and 1F.
    struct Case {
        std::vector<std::uint8_t> start;
        const char* message;
    } cases[] = {
        {{0xFF, 0x8D, 0xFF, 0x0E}, "Detected byte flip (nibble swap) in data 0x8D"},
        {{0xFF, 0x1B, 0xFF, 0x07}, "Detected bit reversal in data 0x1B"},
        {{0x00, 0x27, 0x00, 0x1F}, "Detected complemented demarker 0x00"},
    };
    for (const Case& c : cases) {
        Bytes stream = c.start;
        stream.resize(64, 0x12);
        Decoder d(stream);
        EXPECT_EQ(d.rc, 0xC50u);
        EXPECT_EQ(d.message(), c.message);
    }
}

TEST(JpegParser, CorrectsHeaderValuesAndRefusesBadScans)
{
    const Bytes jpeg = encodeWithLibjpeg(colour());
    // A baseline frame with precision 12 is read as precision 8.
    Bytes twelve = jpeg;
    twelve[findMarker(twelve, 0xC0) + 4] = 12;
    {
        Decoder d(twelve);
        EXPECT_EQ(d.rc, 0u);
        // A corrected value leaves its message behind although the return code is 0.
        EXPECT_EQ(d.message(), "For baseline system, precision must be 8");
        std::uint16_t size = 1;
        std::uint8_t precision = 0;
        ASSERT_EQ(JPEGQuery(d.handle, 8, &size, &precision), 0u);
        EXPECT_EQ(precision, 8);
    }
    // A progressive scan mixing DC and AC terms.
    EncodeOptions o = colour();
    Bytes progressive = encodeWithLibjpeg(o);
    {
        const std::size_t sof = findMarker(progressive, 0xC0);
        // Baseline and progressive frame headers have the same layout, so changing the marker is
        // enough to have the scan checked by the progressive rules.
        progressive[sof + 1] = 0xC2;
        const std::size_t sos = findMarker(progressive, 0xDA);
        // Marker, length and count take five bytes, then each component takes two. With three
        // components the band's start is at sos + 11 and its end one byte later.
        const std::size_t ss = sos + 5 + 2 * progressive[sos + 4];
        progressive[ss] = 0;
        progressive[ss + 1] = 5;
        Decoder d(progressive);
        EXPECT_EQ(d.rc, 0x8CD6u);
        EXPECT_EQ(d.detail(1), 0);
        EXPECT_EQ(d.detail(2), 5);
        EXPECT_EQ(d.message(), "Spectral selection band range invalid; cannot include both DC and AC terms");
    }
    // A scan header whose length leaves no room for its count, at the very
    // end of the caller's buffer: refused without a byte read past it.
    {
        Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(findMarker(jpeg, 0xDA)));
        for (std::uint8_t b : {0xFF, 0xDA, 0x00, 0x02})
            cut.push_back(b);
        // Spare capacity behind the last byte could hide a read past the end from a memory
        // checker.
        cut.shrink_to_fit();
        Decoder d(cut);
        EXPECT_EQ(d.rc, 0x8CD0u);
        // The details give the length found and the least one possible: 6 bytes plus 2 for a
        // single component.
        EXPECT_EQ(d.detail(1), 2);
        EXPECT_EQ(d.detail(2), 8);
        EXPECT_EQ(d.message(), "Scan header length is not correct");
    }
    // A conditioning segment naming no table: its first byte is the failure.
    Bytes dac = jpeg;
    const std::uint8_t segment[] = {0xFF, 0xCC, 0x00, 0x04, 0x05, 0x10};
    dac.insert(dac.begin() + 2, std::begin(segment), std::end(segment));
    {
        Decoder d(dac);
        EXPECT_EQ(d.rc, 5u);
    }
    // Differential frames are not decoded.
    Bytes differential = jpeg;
    differential[findMarker(differential, 0xC0) + 1] = 0xC5;
    {
        Decoder d(differential);
        EXPECT_EQ(d.rc, 0x8C59u);
        EXPECT_EQ(d.detail(0), 0xFFC5);
    }
}

TEST(JpegDecodeFailures, AWrongRestartMarkerEndsTheScan)
{
    EncodeOptions o = colour();
    o.restartInterval = 1;
    Bytes jpeg = encodeWithLibjpeg(o);
    // With an interval of 1 the markers run D0, D1, D2 and so on. Searching from the scan data is
    // reliable, because a coded FF byte is followed there by 00.
    const std::size_t second = findMarker(jpeg, 0xD1, headerLength(jpeg));
    ASSERT_LT(second, jpeg.size());
    // D2 now stands where D1 is due, so the marker is well formed but out of sequence.
    jpeg[second + 1] = 0xD2;
    const CodecResult r = decodeWithCodec(jpeg);
    EXPECT_EQ(r.rc, 0xB832u);
}
