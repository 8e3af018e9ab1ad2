// The orientation, polarity and plane filters beside netpbm's tools, which
// do the same to the same small pictures: pamflip -tb and -lr, pnminvert,
// pamchannel and pamstack. Bit for bit.

#include "imaging/raster/rasfilters.h"
#include "imaging/raster/tests/memras.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace vexa;
using test::MemRas;
using test::readAll;
using namespace test::pnm;

std::string temp(const std::string& name) { return test::tempPath("netpbm", name); }

// The tool's picture of a picture, through a file each way.
Picture tool(const std::string& command, const Picture& input)
{
    const std::string in = temp("in"), out = temp("out");
    write(input, in);
    const std::string line = command + " '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return read(out);
}

// Our lines cut to the picture's row length, the bits past a PBM row's last pixel cleared.
Lines pixelsOf(RasFilt& filter, const Picture& p)
{
    Lines out = readAll(filter, std::uint32_t(rowBytes(p)), 3);
    if (p.magic == "P4" && p.width % 8)
        for (Bytes& row : out)
            row.back() &= std::uint8_t(0xFF << (8 - p.width % 8));
    return out;
}

TEST(NetpbmCrossCheck, FlipMirrorAndInvert)
{
    for (const Picture& p : {random("P4", 13, 7, 1), random("P4", 16, 5, 2), random("P5", 13, 7, 3),
                             random("P6", 11, 6, 4), random("P5", 1, 1, 5)}) {
        const std::string what = p.magic + " " + std::to_string(p.width) + "x" + std::to_string(p.height);
        WrFlip flip(lines(p));
        EXPECT_EQ(pixelsOf(flip, p), tool("pamflip -tb", p).rows) << what;
        LRevFilt mirror(lines(p));
        EXPECT_EQ(pixelsOf(mirror, p), tool("pamflip -lr", p).rows) << what;
        RasNeg negative(lines(p));
        EXPECT_EQ(pixelsOf(negative, p), tool("pnminvert", p).rows) << what;
    }
}

TEST(NetpbmCrossCheck, QuarterTurns)
{
    // pamflip -r90 turns counter-clockwise, as the filter does.
    for (const Picture& p : {random("P4", 13, 7, 21), random("P4", 9, 16, 22), random("P5", 13, 7, 23),
                             random("P6", 11, 6, 24)}) {
        for (std::uint16_t angle : {90, 180, 270}) {
            RasRot turned(lines(p), angle);
            ASSERT_EQ(turned.pendingError(), 0u);
            const Picture theirs = tool("pamflip -r" + std::to_string(angle), p);
            Picture shape{p.magic, theirs.width, theirs.height, 1, {}};
            Lines ours = readAll(turned, std::uint32_t(rowBytes(shape)), 4);
            if (p.magic == "P4" && shape.width % 8)
                for (Bytes& row : ours)
                    row.back() &= std::uint8_t(0xFF << (8 - shape.width % 8));
            EXPECT_EQ(ours, theirs.rows) << p.magic << " " << p.width << "x" << p.height << " at " << angle;
        }
    }
}

// Planes one after the other with one plane's height as the extent.
class Planes : public MemRas {
public:
    Planes(std::uint32_t width, std::uint32_t height, Lines rows)
        : MemRas(kColourRgb, 8, width, std::move(rows)), width_(width), height_(height)
    {
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = 24; return 0; }
    Error getExtent(Rect& e) override { e = Rect::make(0, std::int32_t(width_), 0, std::int32_t(height_)); return 0; }

private:
    std::uint32_t width_, height_;
};

TEST(NetpbmCrossCheck, PlanesSplitAndStacked)
{
    const Picture colour = random("P6", 13, 5, 6);
    // pamchannel's three single planes equal what IntTo3 delivers plane after plane.
    IntTo3 split(lines(colour));
    const Lines ours = readAll(split, colour.width, 4);
    ASSERT_EQ(ours.size(), 3u * colour.height);
    Lines planar;
    for (int channel = 0; channel < 3; ++channel) {
        const Picture plane = tool("pamchannel " + std::to_string(channel) + " -infile", colour);
        ASSERT_EQ(plane.rows.size(), colour.height) << channel;
        for (std::uint32_t y = 0; y < colour.height; ++y) {
            EXPECT_EQ(ours[channel * colour.height + y], plane.rows[y]) << channel << "," << y;
            planar.push_back(plane.rows[y]);
        }
    }
    // pamstack of those planes equals what ThreeToInt makes of them.
    const std::string files[3] = {temp("plane0"), temp("plane1"), temp("plane2")};
    for (int channel = 0; channel < 3; ++channel) {
        Picture plane{"P5", colour.width, colour.height, 1,
                      Lines(planar.begin() + channel * colour.height, planar.begin() + (channel + 1) * colour.height)};
        write(plane, files[channel]);
    }
    const std::string stacked = temp("stacked");
    const std::string command = "pamstack '" + files[0] + "' '" + files[1] + "' '" + files[2] + "' > '" + stacked + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Picture theirs = read(stacked);
    ASSERT_EQ(theirs.depth, 3u);
    ThreeToInt interleaved(new Planes(colour.width, colour.height, planar));
    EXPECT_EQ(readAll(interleaved, colour.width * 3, 2), theirs.rows);
    EXPECT_EQ(theirs.rows, colour.rows);
}

} // namespace
