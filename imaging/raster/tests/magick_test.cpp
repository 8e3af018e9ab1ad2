// Ordered dithering beside ImageMagick's -ordered-dither, given the eight
// threshold matrices as custom maps (thresholds.xml on
// MAGICK_CONFIGURE_PATH). ImageMagick makes a pixel white when its value is
// at least the map's entry, ours when it is above the matrix entry: each map
// entry is the matrix entry plus one step of the source's greys.

#include "imaging/raster/gray2bi.h"
#include "imaging/raster/tests/memras.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace vexa;
using test::MemRas;
using test::readAll;
using namespace test::pnm;

constexpr const char* kConvert = "/usr/bin/convert";

// The name is written into the XML and given again on the command line. Both come from here, since
// a map is found by its name alone.
std::string mapName(std::uint32_t type, std::uint16_t depth)
{
    return "qan" + std::to_string(type) + "d" + std::to_string(depth);
}

TEST(MagickCrossCheck, OrderedDitherWithTheEightMatrices)
{
    if (std::system((std::string(kConvert) + " -version >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << kConvert << " is not installed";
    const std::string folder = test::tempPath("magick", "config");
    std::filesystem::create_directories(folder);
    {
        // The inner block closes the stream, so the whole file is on disk before convert is
        // started to read it.
        std::ofstream xml(folder + "/thresholds.xml");
        xml << "<?xml version=\"1.0\"?>\n<thresholds>\n";
        for (std::uint32_t type = 0; type < 4; ++type)
            for (std::uint16_t depth : {4, 8}) {
                // 4-bit greys go to ImageMagick as 17 × v of 255.
                const int step = depth == 4 ? 17 : 1;
                xml << "<threshold map=\"" << mapName(type, depth) << "\"><description>q</description>"
                    << "<levels width=\"4\" height=\"4\" divisor=\"256\">";
                // With a 4-bit matrix entry of 5 the map holds 6 × 17 = 102. Grey 6 arrives as 102
                // and turns white, grey 5 as 85 and stays black, just as "above 5" decides it.
                for (int i = 0; i < 16; ++i)
                    xml << " " << (ditherMatrix(type, depth)[i] + 1) * step;
                xml << "</levels></threshold>\n";
            }
        xml << "</thresholds>\n";
    }
    for (std::uint16_t depth : {4, 8}) {
        // Neither 37 nor 11 is a multiple of 4, so the matrix is cut off at the right and bottom
        // edges, and the last byte of a bilevel line is only partly used.
        Picture grey = random("P5", 37, 11, depth);
        Lines rows;
        // The rows are taken by reference because the 4-bit case rounds them in place: the file
        // written below must hold the same greys as the packed lines.
        for (Bytes& row : grey.rows) {
            Bytes packed((row.size() * depth + 7) / 8, 0);
            for (std::size_t x = 0; x < row.size(); ++x) {
                if (depth == 4) {
                    // A value of 200 becomes 11 × 17 = 187 in the picture and 11 in the packed
                    // line, in the high nibble for an even x and the low one for an odd x.
                    row[x] = std::uint8_t(row[x] / 17 * 17);   // one of the 16 greys
                    packed[x / 2] |= std::uint8_t(x & 1 ? row[x] / 17 : row[x] / 17 << 4);
                } else {
                    packed[x] = row[x];
                }
            }
            rows.push_back(packed);
        }
        const std::string in = test::tempPath("magick", "in.pgm"), out = test::tempPath("magick", "out.pgm");
        write(grey, in);
        for (std::uint32_t type = 0; type < 4; ++type) {
            const std::string line = "MAGICK_CONFIGURE_PATH='" + folder + "' " + kConvert + " '" + in +
                                     "' -ordered-dither " + mapName(type, depth) + " -depth 8 '" + out + "'";
            ASSERT_EQ(std::system(line.c_str()), 0) << line;
            const Picture theirs = read(out);
            ASSERT_EQ(theirs.rows.size(), grey.height);
            Lines expected;
            for (const Bytes& row : theirs.rows) {
                Bytes bits((grey.width + 7) / 8, 0);
                for (std::uint32_t x = 0; x < grey.width; ++x)
                    if (row[x] == 255)
                        bits[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                expected.push_back(bits);
            }
            RasGr2Bi dithered(new MemRas(depth == 4 ? kColourGrey16 : kColourGrey256, depth, grey.width, rows), type);
            ASSERT_EQ(dithered.pendingError(), 0u);
            Lines ours = readAll(dithered, (grey.width + 7) / 8, 3);
            for (Bytes& row : ours)
                row.back() &= std::uint8_t(0xFF << (8 - grey.width % 8));
            EXPECT_EQ(ours, expected) << "type " << type << " at " << depth << " bits";
        }
    }
}

} // namespace
