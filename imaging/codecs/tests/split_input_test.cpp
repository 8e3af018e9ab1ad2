// A decoder's lines do not depend on how its coded bytes arrive: the same
// stream read whole and through sources that hand over a few bytes a read.

#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/jpeg2ras.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace codecsplits {
namespace {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

// Coded bytes handed over in pieces of the sizes given, cycled (the whole
// request when sizes is empty).
test::MemCoded* inPieces(const EncDesc& e, const Bytes& bytes, const std::vector<std::int32_t>& sizes)
{
    auto* coded = new test::MemCoded(e, bytes);
    coded->readInPieces(sizes);
    return coded;
}

class PiecesPipe : public EncPipe {
public:
    PiecesPipe(const EncDesc* e, Bytes bytes, std::vector<std::int32_t> sizes)
        : EncPipe(e), bytes_(std::move(bytes)), sizes_(std::move(sizes))
    {
    }
    CodedSrc* openCodedSrc() override { return inPieces(*encoding(), bytes_, sizes_); }

private:
    Bytes bytes_;
    std::vector<std::int32_t> sizes_;
};

// Every line the decoding pipe gives, read one at a time, and whether a
// read failed.
struct Lines {
    std::vector<Bytes> lines;
    bool failed = false;
    bool operator==(const Lines& o) const { return lines == o.lines && failed == o.failed; }
};

Lines decoded(const EncDesc& e, const Bytes& coded, std::vector<std::int32_t> sizes, std::uint32_t width,
              std::uint32_t height)
{
    Lines out;
    PiecesPipe pipe(&e, coded, std::move(sizes));
    const std::uint32_t dimensions[2] = {width, height};
    RasFilt* chain = nullptr;
    if (EncPipe::openRasterPipe(pipe, chain, nullptr, nullptr, nullptr, 1, dimensions, 1) || !chain) {
        delete chain;
        out.failed = true;
        return out;
    }
    std::unique_ptr<RasFilt> owner(chain);
    std::uint32_t stride = 0;
    chain->getBytesPerLine(stride);
    Bytes line(stride);
    for (;;) {
        std::uint32_t got = 0;
        if (isError(chain->readLines(line.data(), 1, got))) {
            out.failed = true;
            break;
        }
        if (got == 0)
            break;
        out.lines.push_back(line);
    }
    return out;
}

const std::vector<std::vector<std::int32_t>>& splits()
{
    static const std::vector<std::vector<std::int32_t>> table = {{1}, {2}, {3}, {3, 1, 4, 1, 5}, {7}, {64}};
    return table;
}

std::string named(const std::vector<std::int32_t>& sizes)
{
    std::string s;
    for (std::int32_t n : sizes)
        s += (s.empty() ? "" : ",") + std::to_string(n);
    return "pieces of " + s;
}

// The bridge's lines read one at a time, padded to 4 bytes.
Lines bridged(const Bytes& jpeg, std::uint32_t coded, std::uint32_t width, std::uint32_t height, std::uint32_t frame,
              std::uint32_t option, const std::vector<std::int32_t>& sizes)
{
    Lines out;
    std::unique_ptr<EncDesc> e(test::encoding(Compression::Jpeg, coded, coded == kColourGrey256 ? 1 : 3, 8, frame));
    const ColInfo wanted(kColourYCbCr);
    double scale = 1.0;
    Jpeg2Ras bridge(inPieces(*e, jpeg, sizes), width, height, &scale, &scale, 4, &wanted, option);
    if (bridge.pendingError()) {
        out.failed = true;
        return out;
    }
    std::uint32_t stride = 0;
    bridge.getBytesPerLine(stride);
    Bytes line(stride);
    for (;;) {
        std::uint32_t got = 0;
        if (isError(bridge.readLines(line.data(), 1, got))) {
            out.failed = true;
            break;
        }
        if (got == 0)
            break;
        out.lines.push_back(line);
    }
    return out;
}

Bytes hex(const char* text)
{
    Bytes b;
    for (const char* p = text; p[0] && p[1]; p += p[2] == ' ' ? 3 : 2)
        b.push_back(std::uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return b;
}

} // namespace

// Streams whose lines once depended on where a piece ended: an end code cut
// by the end of a piece was taken for a short one and its rest for a line.
TEST(CodecSplits, BilevelLinesAreTheSameWhateverTheSplit)
{
    const Bytes seed = test::slurp(std::string(QAN_CODEC_SEEDS) + "/g4-fax2tiff.bin");
    ASSERT_GT(seed.size(), 9u);
    struct Case {
        const char* what;
        Compression compression;
        std::uint32_t width, height;
        Bytes coded;
    } cases[] = {
        {"fax2tiff's G4 page", Compression::G4Mmr, 200, 40, Bytes(seed.begin() + 9, seed.end())},
        {"G4 after an empty block", Compression::G4Mmr, 9, 3, hex("00 10 01 80 08 00 80")},
        {"G4 in two blocks", Compression::G4Mmr, 3, 8, hex("04 12 8b c1 40 04 00 40 04 12 8b c1 40 04 00 40")},
        {"tagged MMR ending in six tagged end codes", Compression::OrvMmr, 1, 3,
         hex("00 19 aa 00 13 00 18 00 c0 06 00 30 01 80 0c")},
        {"tagged MMR in two blocks", Compression::OrvMmr, 10, 2,
         hex("00 19 c0 06 00 30 01 80 0c 00 60 03 00 19 c0 06 00 30 01 80 0c 00 60 03")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<EncDesc> e(test::encoding(c.compression, kColourBilevel, 1, 1));
        const Lines whole = decoded(*e, c.coded, {}, c.width, c.height);
        for (const auto& sizes : splits())
            EXPECT_TRUE(decoded(*e, c.coded, sizes, c.width, c.height) == whole) << c.what << ", " << named(sizes);
    }
}

// The bridge reads a stream handed over a few bytes a read as it reads it
// whole (the first buffer, which the headers are parsed from, filled as far
// as the source goes), and a line's padding is zeros, not what the buffer
// held before.
TEST(CodecSplits, JpegLinesAreTheSameWhateverTheSplit)
{
    if (std::system("which cjpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg is not installed";
    struct Case {
        const char* what;
        const char* magic;
        const char* options;
        std::uint32_t frame;
    } cases[] = {
        {"baseline 4:2:0", "P6", "-quality 58", 0xC0},
        {"progressive arithmetic 4:2:0", "P6", "-progressive -arithmetic", 0xCA},
        {"grey", "P5", "", 0xC0},
    };
    for (const Case& c : cases) {
        const std::string in = test::tempPath("pieces.pnm"), out = test::tempPath("pieces.jpg");
        test::pnm::write(test::pnm::random(c.magic, 49, 36, 11), in);
        ASSERT_EQ(std::system(("cjpeg " + std::string(c.options) + " -outfile " + out + " " + in).c_str()), 0);
        const Bytes jpeg = test::slurp(out);
        const std::uint32_t coded = std::string(c.magic) == "P6" ? kColourYCbCr : kColourGrey256;
        const std::size_t pixels = coded == kColourGrey256 ? 49 : 147;
        for (std::uint32_t option : {0u, 1u}) {
            const Lines whole = bridged(jpeg, coded, 49, 36, c.frame, option, {});
            ASSERT_EQ(whole.lines.size(), 36u) << c.what;
            for (const Bytes& line : whole.lines)
                EXPECT_EQ(Bytes(line.begin() + std::ptrdiff_t(pixels), line.end()), Bytes(line.size() - pixels, 0))
                    << c.what << ": padding";
            for (const auto& sizes : splits())
                EXPECT_TRUE(bridged(jpeg, coded, 49, 36, c.frame, option, sizes) == whole)
                    << c.what << ", option " << option << ", " << named(sizes);
        }
    }
}

} // namespace codecsplits
