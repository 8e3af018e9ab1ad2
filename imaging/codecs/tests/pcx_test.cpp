// The PCX decoder: its run-length kernel, plane merging and end rules, and
// the files netpbm's ppmtopcx writes decoded to the picture it was given.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/tests/memcoded.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace vexa;
using test::encoding;
using test::slurp;
using test::tempPath;
using test::MemCoded;
using test::readAll;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<Bytes>;

// Builds a decoder over coded bytes held in memory. The default colour takes the custom palette
// and any other goes in as a plain colour space. The plane line length goes in twice, as the
// description's value and as the constructor's argument, so both agree. The description is
// destroyed on return, so the decoder must not depend on this object afterwards.
std::unique_ptr<PCX2Ras> pcx(const Bytes& coded, std::uint8_t planes, std::uint8_t depth, std::uint32_t width,
                             std::uint32_t height, std::uint32_t bytesPerPlaneLine, std::uint32_t colour = kColourCustom)
{
    std::unique_ptr<EncDesc> e(colour == kColourCustom
                                   ? test::encodingWith(Compression::Pcx, test::customPalette(), planes, depth, bytesPerPlaneLine)
                                   : encoding(Compression::Pcx, colour, planes, depth, bytesPerPlaneLine));
    EXPECT_EQ(e->pendingError(), 0u);
    const std::uint32_t size[2] = {width, height};
    return std::make_unique<PCX2Ras>(new MemCoded(*e, coded), size, bytesPerPlaneLine, *e);
}

TEST(PCX2Ras, RunLengthKernel)
{
    // With both top bits set the low six are a count: 0xC3 repeats the next byte three times.
    EXPECT_EQ(readAll(*pcx({0xC3, 0x41}, 1, 8, 3, 1, 3), 3), (Lines{{0x41, 0x41, 0x41}}));
    // A byte below 0xC0 stands for itself.
    EXPECT_EQ(readAll(*pcx({0x7F}, 1, 8, 1, 1, 1), 1), (Lines{{0x7F}}));
    // A count of zero means 256, so this one pair fills the whole line.
    EXPECT_EQ(readAll(*pcx({0xC0, 0x41}, 1, 8, 256, 1, 256), 256), (Lines{Bytes(256, 0x41)}));
    // A run longer than the rest of a line goes on at the start of the next.
    EXPECT_EQ(readAll(*pcx({0x01, 0xC4, 0x02, 0x03}, 1, 8, 3, 2, 3), 3), (Lines{{1, 2, 2}, {2, 2, 3}}));
    // Data that stop inside a line: the complete lines, then short reads without an error.
    auto cut = pcx({0xC3, 0x09, 0x01}, 1, 8, 3, 3, 3);
    std::uint8_t out[12];
    std::uint32_t got = 0;
    // The run gives line one, 9 9 9, and the lone 0x01 only starts line two. Three lines are asked
    // for, one is delivered, and the result is still 0; the next call reports no lines.
    EXPECT_EQ(cut->readLines(out, 3, got), 0u);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(cut->readLines(out, 3, got), 0u);
    EXPECT_EQ(got, 0u);
}

TEST(PCX2Ras, PlanesMergeIntoPixels)
{
    // Four 1-bit planes: plane 0 gives bit 0 of a pixel, plane 3 bit 3.
    auto four = pcx({0x80, 0x00, 0x00, 0x80}, 4, 1, 8, 1, 1);
    // Plane 0 and plane 3 each set their leftmost bit, so pixel 0 is 1 + 8 = 9. It lies in the
    // high nibble, with pixel 1 (zero) in the low one.
    EXPECT_EQ(readAll(*four, 4)[0][0], 0x90);
    auto two = pcx({0xC1, 0xC0, 0x40}, 2, 1, 8, 1, 1);   // a byte from 0xC0 up is coded as a run
    std::uint16_t depth = 0;
    EXPECT_EQ(two->getBitsPerPixel(depth), 0u);
    // Two planes make 2-bit values, yet they are delivered as 4-bit pixels.
    EXPECT_EQ(depth, 4);
    double x = 0;
    double y = 0;
    EXPECT_EQ(two->getScale(x, y), 0u);
    EXPECT_EQ(x, 1.0);
    // Plane 0 is 0xC0 and plane 1 is 0x40: pixel 0 has only bit 0 and gives 1, pixel 1 has both
    // bits and gives 3.
    EXPECT_EQ(readAll(*two, 4)[0][0], 0x13);
    // Three 8-bit planes interleave into 3-byte pixels.
    auto rgb = pcx({1, 2, 11, 12, 21, 22}, 3, 8, 2, 1, 2, kColourRgb);
    EXPECT_EQ(readAll(*rgb, 6), (Lines{{1, 11, 21, 2, 12, 22}}));
    // Plane lines shorter than the width are refused.
    EXPECT_EQ(codeOf(pcx({}, 4, 1, 20, 1, 2)->pendingError()), 0x600);
}

TEST(PCX2Ras, SeeksByLines)
{
    auto lines = pcx({0xC3, 1, 0xC3, 2, 0xC3, 3, 0xC3, 4}, 1, 8, 3, 4, 3);
    std::uint32_t at = 0;
    ASSERT_EQ(lines->seekLine(2, kLineFromStart, at), 0u);
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(readAll(*lines, 3), (Lines{{3, 3, 3}, {4, 4, 4}}));
    ASSERT_EQ(lines->seekLine(-3, kLineFromEnd, at), 0u);
    EXPECT_EQ(at, 1u);
    EXPECT_EQ(readAll(*lines, 3).front(), (Bytes{2, 2, 2}));
    EXPECT_EQ(codeOf(lines->seekLine(-1, kLineFromStart, at)), 2);
}

// ppmtopcx's file of a picture (RGB triplets), with its options.
Bytes netpbmPcx(const Bytes& rgb, std::uint32_t width, std::uint32_t height, const std::string& options)
{
    const std::string ppm = tempPath("pcx-in.ppm");
    const std::string out = tempPath("pcx-out.pcx");
    {
        // The inner scope closes the stream, so the whole picture is on disk before the command
        // reads it.
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n" << width << " " << height << "\n255\n";
        f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    const std::string command = "ppmtopcx -quiet " + options + " '" + ppm + "' > '" + out + "'";
    // A failed command does not stop the test here; the caller's check of the file's size does,
    // before it looks into the header.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return slurp(out);
}

TEST(PCX2Ras, DecodesWhatNetpbmWrites)
{
    std::mt19937 random(5);
    struct Case { std::uint32_t colours; const char* options; };
    for (const Case& c : {Case{2, ""}, Case{4, ""}, Case{16, ""}, Case{4, "-packed"}, Case{16, "-packed"},
                          Case{200, ""}, Case{16, "-8bit"}, Case{300, ""}}) {
        const std::uint32_t width = 93;
        const std::uint32_t height = 21;
        // All 300 colours differ: the products repeat after 256 entries, but i >> 8 then adds one
        // to the last byte. Entry 0 is (0, 255, 0) and entry 256 is (0, 255, 1).
        std::vector<std::array<std::uint8_t, 3>> palette(c.colours);
        for (std::uint32_t i = 0; i < c.colours; ++i)
            palette[i] = {std::uint8_t(i * 37), std::uint8_t(255 - i), std::uint8_t(i * 11 + (i >> 8))};
        Bytes rgb;
        for (std::uint32_t i = 0; i < width * height; ++i) {
            // Runs of a colour, so that the coder makes runs as well as literals.
            const std::uint32_t k = (i / (1 + i % 7) + random() % 2) % c.colours;
            rgb.insert(rgb.end(), palette[k].begin(), palette[k].end());
        }
        const Bytes file = netpbmPcx(rgb, width, height, c.options);
        ASSERT_GT(file.size(), 128u) << c.colours << c.options;
        // The layout is taken from the header written, not assumed from the options. The 16-bit
        // fields have their low byte first.
        const std::uint8_t bits = file[3];
        const std::uint8_t planes = file[65];
        const std::uint32_t perPlane = file[66] | file[67] << 8;
        // The corners are inclusive, hence the + 1.
        ASSERT_EQ(std::uint32_t((file[8] | file[9] << 8) - (file[4] | file[5] << 8) + 1), width);
        const bool trueColour = planes == 3 && bits == 8;
        const bool endPalette = bits == 8 && planes == 1;
        // The coded data follow the 128-byte header. An 8-bit single-plane file ends in 768
        // palette bytes with one byte before them, and these 769 must not be decoded as pixels.
        const Bytes coded(file.begin() + 128, file.end() - (endPalette ? 769 : 0));
        const std::uint8_t depth = trueColour ? 8 : bits;
        auto decoder = pcx(coded, planes, depth, width, height, perPlane, trueColour ? kColourRgb : kColourCustom);
        ASSERT_EQ(decoder->pendingError(), 0u) << c.colours << c.options << " bits " << int(bits) << " planes " << int(planes);
        // The delivered depth can differ from the file's, as several 1-bit planes come out as
        // 4-bit pixels, so the unpacking below goes by this value.
        std::uint16_t delivered = 0;
        decoder->getBitsPerPixel(delivered);
        const Lines lines = readAll(*decoder, 3 * width);
        ASSERT_EQ(lines.size(), height) << c.colours << c.options;
        // Up to 16 colours lie in the header from byte 16; 256 lie at the file's end. For true
        // colour the pointer is not used.
        const std::uint8_t* colours = endPalette ? &file[file.size() - 768] : &file[16];
        for (std::uint32_t r = 0; r < height; ++r)
            for (std::uint32_t i = 0; i < width; ++i) {
                // Colours are compared, not indexes, so the order in which the tool stored its
                // palette does not matter.
                const std::uint8_t* want = &rgb[3 * (r * width + i)];
                std::array<std::uint8_t, 3> got{};
                if (trueColour) {
                    got = {lines[r][3 * i], lines[r][3 * i + 1], lines[r][3 * i + 2]};
                } else {
                    // The leftmost pixel is in the highest bits. At 1 bit, pixel 9 is bit 6 of
                    // byte 1; at 4 bits, pixel 5 is the low nibble of byte 2.
                    std::uint32_t index = 0;
                    if (delivered == 1)
                        index = (lines[r][i / 8] >> (7 - i % 8)) & 1;
                    else if (delivered == 4)
                        index = (lines[r][i / 2] >> (i & 1 ? 0 : 4)) & 0x0F;
                    else
                        index = lines[r][i];
                    got = {colours[3 * index], colours[3 * index + 1], colours[3 * index + 2]};
                }
                ASSERT_EQ(got, (std::array<std::uint8_t, 3>{want[0], want[1], want[2]}))
                    << c.colours << c.options << " row " << r << " pixel " << i;
            }
    }
}

} // namespace
