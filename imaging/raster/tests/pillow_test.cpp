// Quarter turns, point scaling and the black-keeping bilevel reduction beside
// Pillow's transpose, nearest affine transform and reduce, on the same small
// pictures exchanged as PBM, PGM and PPM files. Bit for bit.

#include "imaging/raster/colkern.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"
#include "imaging/raster/tests/memras.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace vexa;
using test::MemRas;
using test::readAll;
using namespace test::pnm;

// Pillow imports in the system's own interpreter, not in others on the path.
constexpr const char* kPython = "/usr/bin/python3";

// Each run takes op, source and target, then the op's own arguments. The affine coefficients b and
// d are fixed at 0, so x and y scale independently and four numbers are enough. An op that matches
// no branch saves the picture unchanged.
constexpr const char* kScript = R"(import sys
from PIL import Image
op, source, target = sys.argv[1:4]
im = Image.open(source)
im.load()
if op == 'turn':
    im = im.transpose({'90': Image.Transpose.ROTATE_90, '180': Image.Transpose.ROTATE_180,
                       '270': Image.Transpose.ROTATE_270}[sys.argv[4]])
elif op == 'affine':
    w, h = int(sys.argv[4]), int(sys.argv[5])
    a, c, e, f = (float(v) for v in sys.argv[6:10])
    im = im.transform((w, h), Image.Transform.AFFINE, (a, 0, c, 0, e, f), Image.Resampling.NEAREST)
elif op == 'reduce':
    im = im.reduce(int(sys.argv[4]))
im.save(target)
)";

// Raw samples in and out: RGB and YCbCr converted both ways, and palette
// indexes expanded through a palette file.
constexpr const char* kRawScript = R"(import sys
from PIL import Image
op, source, target, w, h = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
data = open(source, 'rb').read()
if op == 'ycbcr':
    out = Image.frombytes('RGB', (w, h), data).convert('YCbCr')
elif op == 'rgb':
    out = Image.frombytes('YCbCr', (w, h), data).convert('RGB')
else:
    im = Image.frombytes('P', (w, h), data)
    im.putpalette(open(sys.argv[6], 'rb').read())
    out = im.convert('RGB')
open(target, 'wb').write(out.tobytes())
)";

std::string pillowPath(const std::string& name) { return test::tempPath("pillow", name); }

// Seventeen significant digits bring a double back unchanged when Python's float() parses the
// text. The affine test depends on this, since its shift carries a lift of only 1e-6 that a
// shorter form could round away.
std::string exactText(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// Pillow's save() picks the file format from the suffix, so the output name needs a netpbm one.
// Any magic other than P4 and P6 is treated as grey.
std::string pnmExtension(const std::string& magic) { return magic == "P4" ? ".pbm" : magic == "P6" ? ".ppm" : ".pgm"; }

class PillowCrossCheck : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the script is written afresh each time, under a
    // name that carries the process id.
    void SetUp() override
    {
        const std::string probe = std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1";
        // A missing interpreter and a failed import both give a nonzero status. GTEST_SKIP returns
        // from SetUp and gtest then leaves the test body out, so no test runs without script_
        // being set.
        if (std::system(probe.c_str()) != 0)
            GTEST_SKIP() << kPython << " cannot import PIL";
        script_ = pillowPath("run.py");
        std::ofstream(script_) << kScript;
    }

    // Pillow's picture of a picture after op with its arguments.
    Picture pillow(const std::string& op, const Picture& input, const std::string& arguments)
    {
        // Both files carry the suffix of the input's magic, so Pillow writes back the kind of
        // picture it was given. The names are the same on every call, so a later call overwrites
        // the files of an earlier one.
        const std::string in = pillowPath("in" + pnmExtension(input.magic)), out = pillowPath("out" + pnmExtension(input.magic));
        write(input, in);
        // The paths are quoted so that a space in the temp folder does not split them. The
        // arguments are left bare on purpose: the shell has to break "26 14 0.5 ..." into separate
        // argv entries.
        const std::string line = std::string(kPython) + " '" + script_ + "' " + op + " '" + in + "' '" + out + "' " + arguments;
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        return read(out);
    }

    // Pillow's bytes of raw bytes after op.
    Bytes pillowRaw(const std::string& op, const Bytes& input, std::uint32_t width, std::uint32_t height,
                    const Bytes& palette = {})
    {
        const std::string script = pillowPath("raw.py"), in = pillowPath("raw.in"), out = pillowPath("raw.out"),
                          pal = pillowPath("raw.pal");
        // These streams are temporaries, closed and flushed at the end of their own statement. The
        // script, the samples and the palette are therefore complete on disk before Python starts.
        // The palette file is written even when empty, as its path is always passed and just the
        // palette op opens it.
        std::ofstream(script) << kRawScript;
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
        std::ofstream(pal, std::ios::binary).write(reinterpret_cast<const char*>(palette.data()), std::streamsize(palette.size()));
        const std::string line = std::string(kPython) + " '" + script + "' " + op + " '" + in + "' '" + out + "' " +
                                 std::to_string(width) + " " + std::to_string(height) + " '" + pal + "'";
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        // Opened at its end so that tellg() gives the size. If the file cannot be opened tellg()
        // gives -1, which max() turns into 0, and the caller gets an empty result that fails its
        // comparison.
        std::ifstream file(out, std::ios::binary | std::ios::ate);
        Bytes bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
        file.seekg(0);
        file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }

    std::string script_;
};

// Rows cut to the picture's row length, the bits past a PBM row's last pixel cleared.
Lines trimmed(Lines rows, const Picture& shape)
{
    // Rows are compared byte for byte, so padding must not take part. At width 13 a PBM row is 2
    // bytes, and 8 - 13 % 8 = 3 gives the mask 0xF8, which keeps the last byte's five pixels. A
    // width that is a multiple of 8 needs no mask.
    for (Bytes& row : rows) {
        row.resize(rowBytes(shape));
        if (shape.magic == "P4" && shape.width % 8)
            row.back() &= std::uint8_t(0xFF << (8 - shape.width % 8));
    }
    return rows;
}

// The sizes cover rows that end inside a byte (13), rows that fill it exactly (8) and a single
// column, where a turn changes a picture one pixel wide into one that is one pixel high.
TEST_F(PillowCrossCheck, QuarterTurns)
{
    // ROTATE_90 turns counter-clockwise, as the filter does at 90.
    for (const Picture& p : {random("P4", 13, 5, 31), random("P4", 8, 11, 32), random("P5", 13, 5, 33),
                             random("P6", 7, 12, 34), random("P5", 1, 9, 35)}) {
        for (std::uint16_t angle : {90, 180, 270}) {
            RasRot turned(lines(p), angle);
            ASSERT_EQ(turned.pendingError(), 0u);
            const Picture theirs = pillow("turn", p, std::to_string(angle));
            // read() stops early at a truncated file, so a row count below the header's height
            // shows that Pillow's output was cut short.
            ASSERT_EQ(theirs.rows.size(), theirs.height);
            // Carries the magic and Pillow's size but no rows, which is all rowBytes() and
            // trimmed() look at. Taking the size from Pillow saves working out here when width and
            // height change places: 13 x 5 comes back as 5 x 13 at 90 and 270.
            const Picture shape{p.magic, theirs.width, theirs.height, 1, {}};
            EXPECT_EQ(trimmed(readAll(turned, std::uint32_t(rowBytes(shape)), 4), shape), theirs.rows)
                << p.magic << " " << p.width << "x" << p.height << " at " << angle;
        }
    }
}

// A destination laid out as a rectangle from the origin, read in one request.
Lines scaledRows(ImgSrc& scaled, std::uint16_t depth, const Rect& canvas, const Rect& request, std::size_t keep)
{
    std::uint32_t stride = 0;
    ImgUtl::bytesPerLine(depth, std::uint32_t(canvas.width), stride, 4);
    // The canvas sets the layout of the buffer and the request says which part of it is filled.
    // Pixels outside the request keep this 0, which is also what Pillow's transform puts where the
    // source has no pixel.
    Bytes bytes(std::size_t(stride) * canvas.height, 0);
    Rect delivered;
    EXPECT_EQ(scaled.readRect(bytes.data(), canvas, request, kCombineReplace, delivered), 0u);
    EXPECT_EQ(delivered, request);
    Lines rows;
    // Rows lie stride bytes apart, but only the first keep bytes of each are pixels, so the
    // alignment padding is dropped here.
    for (std::int32_t j = 0; j < canvas.height; ++j)
        rows.emplace_back(bytes.begin() + std::ptrdiff_t(j * stride), bytes.begin() + std::ptrdiff_t(j * stride + keep));
    return rows;
}

TEST_F(PillowCrossCheck, PointScalingAtExactSteps)
{
    // Destination d shows source floor((d - offset) / scale). Pillow samples
    // the nearest pixel at d + 0.5, so its affine offset moves half a
    // destination pixel back; the small lift keeps thirds off the floor's edge.
    struct Step { std::int64_t n, den; std::int32_t offset; };
    // Numerator, denominator and offset: reductions, enlargements and the uneven step 2/3 first
    // from the origin, then three of the scales again from a shifted start.
    const Step steps[] = {{1, 2, 0}, {1, 3, 0}, {2, 3, 0}, {2, 1, 0}, {3, 1, 0}, {1, 2, 3}, {2, 3, 5}, {3, 1, 2}};
    for (const Picture& p : {random("P5", 13, 7, 41), random("P6", 11, 6, 42)}) {
        const std::uint16_t depth = depthOf(p);
        for (const Step& s : steps) {
            const std::string what = p.magic + " " + std::to_string(s.n) + "/" + std::to_string(s.den) + " from " +
                                     std::to_string(s.offset);
            const Float scale(s.n, s.den);
            RasImScl scaled(lines(p), Map(scale, double(s.offset), scale, double(s.offset)), 0);
            Rect extent;
            ASSERT_EQ(scaled.getExtent(extent), 0u) << what;
            ASSERT_EQ(extent.x, s.offset) << what;
            // Rect lists x, width, y, height. Pillow's output starts at 0, so the canvas does too
            // and reaches the far edge of the extent: an extent at 3 that is 7 wide needs a canvas
            // of 10, with columns 0 to 2 left blank.
            const Rect canvas{0, extent.x + extent.width, 0, extent.y + extent.height};
            const Picture shape{p.magic, std::uint32_t(canvas.width), std::uint32_t(canvas.height), 1, {}};
            const Lines ours = scaledRows(scaled, depth, canvas, extent, rowBytes(shape));
            const double inverse = double(s.den) / double(s.n);
            // Traced for scale 3 and offset 2: inverse is 1/3 and shift is -2.5/3 + 1e-6.
            // Destination 5 samples (5.5 - 2.5)/3 + 1e-6, just above 1, so source pixel 1 is
            // shown. Without the lift, rounding could leave the sum just below 1 and give pixel 0.
            const double shift = -(s.offset + 0.5) * inverse + 1e-6;
            const Picture theirs = pillow("affine", p,
                                          std::to_string(canvas.width) + " " + std::to_string(canvas.height) + " " +
                                              exactText(inverse) + " " + exactText(shift) + " " + exactText(inverse) + " " + exactText(shift));
            EXPECT_EQ(ours, theirs.rows) << what;
        }
    }
}

TEST_F(PillowCrossCheck, BilevelReductionKeepsEveryBlackPixel)
{
    // Our bit 1 is white: the page goes to Pillow as 0 and 255 grey, and a
    // destination pixel is black where its cell's mean is below white.
    for (const Picture& page : {random("P4", 29, 17, 51), random("P4", 24, 24, 52)}) {
        Picture grey{"P5", page.width, page.height, 1, {}};
        for (const Bytes& row : page.rows) {
            // One grey byte for each packed pixel, taken from the high bit down: x = 10 reads byte
            // 1, bit 5.
            Bytes out(page.width);
            for (std::uint32_t x = 0; x < page.width; ++x)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            grey.rows.push_back(out);
        }
        for (int n : {2, 3, 4}) {
            const std::string what = std::to_string(page.width) + "x" + std::to_string(page.height) + " by " + std::to_string(n);
            const Float scale(1, n);
            RasImScl reduced(lines(page), Map(scale, 0.0, scale, 0.0), kScaleKeepThinLines);
            Rect extent;
            ASSERT_EQ(reduced.getExtent(extent), 0u) << what;
            const Picture theirs = pillow("reduce", grey, std::to_string(n));
            // Cells cut off by the right or bottom edge still give a pixel in Pillow, so 29
            // columns reduced by 2 make 15. The extent has to round up in the same way before the
            // rows can be compared.
            ASSERT_EQ(std::uint32_t(extent.width), theirs.width) << what;
            ASSERT_EQ(std::uint32_t(extent.height), theirs.height) << what;
            const Picture shape{"P4", theirs.width, theirs.height, 1, {}};
            Lines expected;
            for (const Bytes& row : theirs.rows) {
                Bytes bits(rowBytes(shape), 0);
                // Only a cell that is white throughout averages 255. One black pixel in a 4 x 4
                // cell gives 15 * 255 / 16, about 239, so its bit stays 0, which is black.
                for (std::uint32_t x = 0; x < theirs.width; ++x)
                    if (row[x] == 255)
                        bits[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                expected.push_back(bits);
            }
            EXPECT_EQ(trimmed(scaledRows(reduced, 1, extent, extent, rowBytes(shape)), shape), expected) << what;
        }
    }
}

TEST_F(PillowCrossCheck, RgbAndYCbCrOverEveryColour)
{
    // Every 24-bit colour once, 4096 x 4096, converted both ways by both.
    constexpr std::uint32_t kSide = 4096;
    Bytes colours(std::size_t(kSide) * kSide * 3);
    std::uint8_t* at = colours.data();
    // The counter's three low bytes are the colour: i = 0x123456 gives 12 34 56. The product 4096
    // * 4096 is 2^24, so it fits the 32-bit counter and no colour is left out or repeated.
    for (std::uint32_t i = 0; i < kSide * kSide; ++i, at += 3) {
        at[0] = std::uint8_t(i >> 16);
        at[1] = std::uint8_t(i >> 8);
        at[2] = std::uint8_t(i);
    }
    Bytes ours(colours.size());
    // The kernels take a count of pixels, not bytes, then the destination and then the source.
    kernel::RgbToYCbCrKernel(ours.size() / 3, ours.data(), colours.data());
    const Bytes theirs = pillowRaw("ycbcr", colours, kSide, kSide);
    ASSERT_EQ(theirs.size(), ours.size());
    // Read as Y, Cb, Cr, as both store it; ours goes back through Y, Cr, Cb.
    Bytes swapped(colours.size()), back(colours.size());
    kernel::SwapChromaKernel(colours.size() / 3, swapped.data(), colours.data());
    kernel::YCrCbToRgbKernel(swapped.size() / 3, back.data(), swapped.data());
    const Bytes theirsBack = pillowRaw("rgb", colours, kSide, kSide);
    ASSERT_EQ(theirsBack.size(), back.size());
    // The members a and b are references, so the four buffers must outlive the tallies. The
    // initialisers name three members and leave exact and worst at 0.
    struct Tally { const char* what; const Bytes& a; const Bytes& b; std::size_t exact = 0; int worst = 0; };
    Tally tallies[] = {{"RGB to YCbCr", ours, theirs}, {"YCbCr to RGB", back, theirsBack}};
    for (Tally& t : tallies) {
        const std::uint8_t *a = t.a.data(), *b = t.b.data();
        // Differences are counted modulo 256: a sample one above Pillow's falls in bucket 1, one
        // below it in bucket 255. That is why bucket d is looked at together with 256 - d.
        std::size_t histogram[256] = {};
        for (std::size_t i = 0, n = t.a.size(); i < n; ++i)
            ++histogram[std::uint8_t(a[i] - b[i])];
        t.exact = histogram[0];
        for (int d = 1; d < 128; ++d)
            if (histogram[d] || histogram[256 - d])
                t.worst = d;
        // This bound is what can fail the test. The number of exact matches is printed for
        // information and is not checked.
        EXPECT_LE(t.worst, 2) << t.what;
        std::printf("%s: %zu of %zu samples as Pillow's, the rest within %d\n", t.what, t.exact, t.a.size(), t.worst);
    }
}

TEST_F(PillowCrossCheck, PaletteExpansionAsPillowsConvertToRgb)
{
    struct Case { std::uint32_t space; std::uint16_t depth; } cases[] = {{kColourCube666, 8}, {kColourCube784, 8},
                                                                         {kColourFixed16, 4}, {kColourGrey16, 4},
                                                                         {kColourGrey256, 8}};
    constexpr std::uint32_t kWidth = 37, kHeight = 5;
    for (const Case& c : cases) {
        const ColInfo colour(c.space);
        const std::uint8_t* entries = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(colour.getRGBPalette(entries, count), 0u) << c.space;
        // The palette is copied out as three bytes an entry, the form in which putpalette() takes
        // it, so both sides expand through the same colours.
        Bytes indexes, palette(entries, entries + 3 * count);
        Lines rows;
        std::uint32_t seed = c.space;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            // Rounded up to whole bytes: 37 pixels of 4 bits are 148 bits, so 19 bytes, and the
            // low half of the last one stays 0.
            Bytes row((kWidth * c.depth + 7) / 8, 0);
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // A fixed generator seeded with the colour space gives the same indexes on every
                // run. The unsigned product wraps by definition, and the remainder keeps the index
                // inside the palette.
                const auto index = std::uint8_t(((seed = seed * 1103515245u + 12345u) >> 16) % count);
                // Pillow's P mode takes a byte for each pixel, so the indexes are kept unpacked
                // for it, while the row under test is packed to the case's depth. At 4 bits the
                // even pixel takes the high half: indexes 5 and 3 make 0x53.
                indexes.push_back(index);
                if (c.depth == 8)
                    row[x] = index;
                else
                    row[x / 2] |= std::uint8_t(x & 1 ? index : index << 4);
            }
            rows.push_back(row);
        }
        Pal2RGB expanded(new MemRas(c.space, c.depth, kWidth, rows));
        ASSERT_EQ(expanded.pendingError(), 0u) << c.space;
        Bytes ours;
        for (const Bytes& line : readAll(expanded, kWidth * 3, 2))
            ours.insert(ours.end(), line.begin(), line.end());
        EXPECT_EQ(ours, pillowRaw("palette", indexes, kWidth, kHeight, palette)) << "colour space " << c.space;
    }
}

} // namespace
