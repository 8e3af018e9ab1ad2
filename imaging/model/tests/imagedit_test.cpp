// Cropping, turning and scaling an image: the new grid, the stored bytes,
// failures that leave the image alone, and the pixels beside netpbm's
// pamcut and pamflip and Pillow's nearest-pixel transform.

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/tests/pnm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace imageedit {
namespace {

using namespace vexa;
using test::encoding;
using namespace test::pnm;

const Resolution kDpi(300.0, kUnitInch);

// An uncompressed image over the picture's rows, lines padded to 4 bytes;
// presented at width x height over the picture's data grid.
std::unique_ptr<Image> imageOf(const Picture& p, std::int32_t width = 0, std::int32_t height = 0,
                               std::uint32_t colour = 0, const Resolution& x = kDpi, const Resolution& y = kDpi)
{
    // Rounded up to four bytes: a row of 14 three-sample pixels has 42 bytes and takes 44.
    const std::size_t stride = (rowBytes(p) + 3) / 4 * 4;
    std::vector<std::uint8_t> bytes;
    for (const Bytes& row : p.rows) {
        bytes.insert(bytes.end(), row.begin(), row.end());
        // The row is already in, so this adds the missing bytes up to the stride, as zeros: two
        // for a 42-byte row.
        bytes.resize(bytes.size() + stride - row.size());
    }
    // A colour of 0 means the space that goes with the picture's own kind.
    const std::uint32_t space = colour ? colour : colourOf(p);
    // Three samples a pixel, interleaved: one component of 24 bits.
    const std::uint8_t count = 1, depth = std::uint8_t(depthOf(p));
    // The last argument states the 4-byte line alignment produced above. It has to agree with the
    // padding, or rows would be read from the wrong offsets.
    EncDesc* data = encoding(Compression::None, space, count, depth, 0, 1, 1, 0, 4);
    // Built from *data before the image takes over both pointers.
    auto* source = new test::MemCoded(*data, std::move(bytes));
    auto image = std::make_unique<Image>(std::int32_t(p.width), std::int32_t(p.height),
                                         width ? width : std::int32_t(p.width), height ? height : std::int32_t(p.height),
                                         x, y, x, y, NLStr("picture", 850), source, data,
                                         encoding(Compression::None, space, count, depth));
    EXPECT_EQ(image->queryError(), 0u);
    return image;
}

std::vector<std::uint8_t> codedBytes(const Image& image)
{
    // A clone is read and wound back first, so looking at the bytes does not move the image's own
    // source.
    ByteSrc* copy = image.metaobject()->coded()->clone();
    std::vector<std::uint8_t> out;
    std::int32_t at = 0, got = 0;
    copy->seek(0, 0, at);
    std::uint8_t block[4096];
    // A read error also stops the loop, and the size check in pictureOf then reports the
    // shortfall.
    while (copy->read(block, sizeof block, got) == 0 && got > 0)
        out.insert(out.end(), block, block + got);
    delete copy;
    return out;
}

// The image's stored data as a picture of the kind of like.
Picture pictureOf(const Image& image, const Picture& like)
{
    std::int32_t width = 0, height = 0;
    // Asks for the stored grid, not the presented size; the two differ when the data are finer
    // than the presentation.
    EXPECT_EQ(image.metaobject()->queryImageSize(width, height), 0u);
    Picture p{like.magic, std::uint32_t(width), std::uint32_t(height), 1, {}};
    const std::size_t row = rowBytes(p), stride = (row + 3) / 4 * 4;
    const std::vector<std::uint8_t> bytes = codedBytes(image);
    EXPECT_EQ(bytes.size(), stride * p.height);
    // The size check above does not stop the function, so the loop keeps to rows that are complete
    // in the bytes. Missing rows then show up in the comparison.
    for (std::uint32_t y = 0; y < p.height && (y + 1) * stride <= bytes.size(); ++y) {
        Bytes line(bytes.begin() + std::ptrdiff_t(y * stride), bytes.begin() + std::ptrdiff_t(y * stride + row));
        // Clears the unused bits of a bilevel line's last byte, which carry no pixels and need not
        // match the tool's. With 21 pixels, 21 % 8 = 5 and the mask 0xFF << 3 = 0xF8 keeps five
        // bits.
        if (p.magic == "P4" && p.width % 8)
            line.back() &= std::uint8_t(0xFF << (8 - p.width % 8));
        p.rows.push_back(line);
    }
    return p;
}

Picture tool(const std::string& command, const Picture& input)
{
    // The tool works on files: the input is written out, the command reads it and its standard
    // output is parsed back as a picture.
    const std::string in = test::tempPath("imagedit", "in"), out = test::tempPath("imagedit", "out");
    write(input, in);
    // The quotes keep a path with spaces together as one word for the shell.
    const std::string line = command + " '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return read(out);
}

std::uint32_t detailOf(Error e)
{
    // Tells refusals apart by their detail. The value for no record found is 0xFFFFFFFF, since 0
    // is a real detail here: scale() uses it.
    VexaErrorRecord record{};
    return vexamem_FindError(e, kErrBadArgument, &record) ? record.detail : 0xFFFFFFFFu;
}

// The presented size beside the stored one, since an edit has to change both in step.
struct Grid {
    std::int32_t width, height, dataWidth, dataHeight;
};

Grid gridOf(const Image& image)
{
    Grid g{};
    image.querySize(g.width, g.height);
    image.metaobject()->queryImageSize(g.dataWidth, g.dataHeight);
    return g;
}

TEST(ImageEdit, CropsToThePartThatStays)
{
    struct Case {
        // The crop is given in presented pixels. In the second case the data are twice as fine, so
        // keeping 100 x 50 keeps 200 x 100 stored pixels. In the third, 150 to 250 is cut at 200
        // and -10 to 30 at 0, which leaves 50 x 30.
        std::int32_t width, height, dataWidth, dataHeight;
        Rect crop;
        Grid expected;
        bool changed;
    } cases[] = {
        {200, 100, 200, 100, Rect::make(10, 50, 20, 30), {50, 30, 50, 30}, true},
        {200, 100, 400, 200, Rect::make(0, 100, 0, 50), {100, 50, 200, 100}, true},
        // Reaching past the image keeps what lies inside.
        {200, 100, 200, 100, Rect::make(150, 100, -10, 40), {50, 30, 50, 30}, true},
        {200, 100, 200, 100, Rect::make(-5, 300, -5, 300), {200, 100, 200, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.crop.x << "," << c.crop.width << " of " << c.dataWidth);
        auto image = imageOf(random("P5", std::uint32_t(c.dataWidth), std::uint32_t(c.dataHeight), 7), c.width,
                             c.height);
        const ImageMetaobj* before = image->metaobject();
        const std::uint32_t coding = image->queryEncoding()->compression() ? 1 : 0;
        ASSERT_EQ(image->crop(c.crop, 0), 0u);
        // A crop that covers the whole image must not rebuild anything, so the metaobject stays
        // the same object.
        EXPECT_EQ(image->metaobject() != before, c.changed);
        const Grid g = gridOf(*image);
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
        EXPECT_EQ(g.dataWidth, c.expected.dataWidth);
        EXPECT_EQ(g.dataHeight, c.expected.dataHeight);
        // Cropping takes pixels away and leaves their density alone, so the printed size shrinks
        // with the grid.
        EXPECT_EQ(image->metaobject()->xResolution(), kDpi);
        EXPECT_EQ(image->metaobject()->dataYResolution(), kDpi);
        EXPECT_EQ(image->queryEncoding()->compression() ? 1u : 0u, coding);
        EXPECT_EQ(image->metaobject()->coded()->encoding()->compression()->kind(), Compression::None);
    }

    // A crop that misses the image would leave no pixels: refused.
    auto image = imageOf(random("P5", 20, 10, 1));
    const ImageMetaobj* before = image->metaobject();
    // Starts at 30 in an image 20 wide. A graphic accepts such a crop and becomes 0 x 0, but an
    // image has to keep at least one pixel.
    const Error e = image->crop(Rect::make(30, 5, 0, 5), 0);
    EXPECT_TRUE(isError(e));
    EXPECT_TRUE(vexamem_FindError(e, kErrBadArgument, nullptr));
    EXPECT_EQ(image->metaobject(), before);
}

TEST(ImageEdit, TurnsByRightAnglesOnly)
{
    auto image = imageOf(random("P5", 300, 200, 3), 0, 0, 0, Resolution(300.0, kUnitInch),
                         Resolution(200.0, kUnitInch));
    const ImageMetaobj* before = image->metaobject();
    // Whole turns succeed without touching the data.
    for (std::uint16_t nothing : {0, 360, 720}) {
        ASSERT_EQ(image->rotate(nothing), 0u);
        EXPECT_EQ(image->metaobject(), before);
    }
    const Error e = image->rotate(45);
    EXPECT_TRUE(isError(e));
    // Detail 1 marks the angle as the refused argument; the image is unchanged.
    EXPECT_EQ(detailOf(e), 1u);
    EXPECT_EQ(image->metaobject(), before);

    // Angles are taken modulo a full turn: 450 - 360 = 90.
    ASSERT_EQ(image->rotate(450), 0u);
    const Grid g = gridOf(*image);
    EXPECT_EQ(g.width, 200);
    EXPECT_EQ(g.height, 300);
    EXPECT_EQ(g.dataWidth, 200);
    EXPECT_EQ(g.dataHeight, 300);
    // The resolutions change places with the sides. 300 pixels at 300 per inch and 200 at 200 both
    // measure one inch, and they still do after the turn. Leaving them in place would stretch the
    // picture.
    EXPECT_EQ(image->metaobject()->xResolution(), Resolution(200.0, kUnitInch));
    EXPECT_EQ(image->metaobject()->yResolution(), Resolution(300.0, kUnitInch));
    EXPECT_EQ(image->metaobject()->dataXResolution(), Resolution(200.0, kUnitInch));
    EXPECT_EQ(image->metaobject()->dataYResolution(), Resolution(300.0, kUnitInch));
}

TEST(ImageEdit, ScalesAtTheSameResolution)
{
    const Picture p = random("P5", 6, 4, 5);
    auto image = imageOf(p);
    const ImageMetaobj* before = image->metaobject();
    // Zero or less on either side is refused before anything changes.
    for (auto [w, h] : {std::pair{0, 50}, std::pair{50, 0}, std::pair{-1, 3}}) {
        const Error e = image->scale(w, h);
        EXPECT_TRUE(isError(e));
        EXPECT_EQ(detailOf(e), 0u);
        EXPECT_EQ(image->metaobject(), before);
    }
    // Doubling repeats every pixel twice each way.
    ASSERT_EQ(image->scale(12, 8), 0u);
    const Grid g = gridOf(*image);
    EXPECT_EQ(g.width, 12);
    EXPECT_EQ(g.dataHeight, 8);
    // The resolution stays, so twice the pixels make a picture twice as large in print, not a
    // finer one.
    EXPECT_EQ(image->metaobject()->xResolution(), kDpi);
    const Picture got = pictureOf(*image, p);
    ASSERT_EQ(got.rows.size(), 8u);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 12; ++x)
            ASSERT_EQ(got.rows[y][x], p.rows[y / 2][x / 2]) << x << "," << y;
}

TEST(ImageEdit, ANewPictureOfTwoGigabytesOrMoreIsRefusedBeforeAnythingIsTaken)
{
    // A file may state any size in a few bytes of header (here 60000 by
    // 60000 grey pixels, 3.6 GB, over 12 bytes of data), and a scale may ask
    // for any: each edit is refused as out of memory, the image left as it
    // was.
    auto stated = [] {
        // An encoding with lines aligned to four bytes; 60000 is a multiple of four, so padding
        // adds nothing to the size.
        EncDesc* data = encoding(Compression::None, kColourGrey256, 1, 8, 0, 1, 1, 0, 4);
        auto* source = new test::MemCoded(*data, std::vector<std::uint8_t>(12, 0x40));
        // 60000 * 60000 = 3600000000 is above 2^31 = 2147483648 but below 2^32. A check for
        // overflow of an unsigned 32-bit count would let it through, so the limit has to be tested
        // as such.
        return std::make_unique<Image>(60000, 60000, 60000, 60000, kDpi, kDpi, kDpi, kDpi, NLStr("stated", 850),
                                       source, data, encoding(Compression::None, kColourGrey256, 1, 8));
    };
    auto small = [] { return imageOf(random("P5", 6, 4, 2)); };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Image>()> make;
        // Both turns are covered because a half turn keeps the sides and a quarter turn swaps
        // them. The crop still leaves 59990 * 59990 pixels, and the scale starts from 6 x 4, so
        // there the requested size alone is too large.
        std::function<Error(Image&)> edit;
    } cases[] = {
        {"turn", stated, [](Image& i) { return i.rotate(90); }},
        {"half turn", stated, [](Image& i) { return i.rotate(180); }},
        {"crop", stated, [](Image& i) { return i.crop(Rect::make(1, 59990, 1, 59990), 0); }},
        {"scale", small, [](Image& i) { return i.scale(60000, 60000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = c.make();
        // Building the image succeeds although 12 bytes lie behind it: stated sizes are not
        // compared with the data until something uses them.
        ASSERT_EQ(image->queryError(), 0u);
        const ImageMetaobj* before = image->metaobject();
        const Error e = c.edit(*image);
        EXPECT_TRUE(isError(e));
        EXPECT_EQ(vexaErrorCode(e), kErrNoMemory);
        EXPECT_EQ(image->metaobject(), before);
    }
}

TEST(ImageEdit, StoresPaddedLinesAndKeepsThePresentationEncoding)
{
    // 13 pixels of three samples make 40-byte lines; YCbCr data become
    // YCrCb after a crop or a turn and stay after a scale.
    struct Case {
        const char* what;
        std::function<Error(Image&)> edit;
        std::uint32_t colour, bytes;
    } cases[] = {
        {"crop", [](Image& i) { return i.crop(Rect::make(0, 13, 0, 5), 0); }, kColourYCrCb, 40 * 5},
        {"turn", [](Image& i) { return i.rotate(270); }, kColourYCrCb, 20 * 14},
        {"scale", [](Image& i) { return i.scale(13, 3); }, kColourYCbCr, 40 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = imageOf(random("P6", 14, 6, 9), 0, 0, kColourYCbCr);
        ASSERT_EQ(c.edit(*image), 0u);
        // The stored data may change colour space in an edit. Later code has to ask the data's own
        // encoding and not assume the presented one.
        EXPECT_EQ(image->metaobject()->coded()->encoding()->colourSpace(), c.colour);
        EXPECT_EQ(image->queryEncoding()->colourSpace(), kColourYCbCr);
        // Taken before queryByteSize, which may recode the stored data. The crop has lines of 39
        // bytes padded to 40, five of them. The turn makes 14 x 6 into 6 x 14, so 18 bytes become
        // 20, fourteen times.
        EXPECT_EQ(codedBytes(*image).size(), c.bytes);
        std::uint32_t size = 0;
        // The stored and presented spaces can differ by now, so this also shows that the edited
        // data can still be brought to the presented encoding.
        ASSERT_EQ(image->queryByteSize(size), 0u);
        EXPECT_GT(size, 0u);
    }
}

TEST(ImageEdit, CropsAndTurnsAsNetpbmDoes)
{
    // The last picture fills more than one strip either way round.
    for (const Picture& p : {random("P4", 21, 13, 1), random("P5", 19, 11, 2), random("P6", 13, 7, 3),
                             random("P5", 301, 250, 4)}) {
        SCOPED_TRACE(p.magic);
        {
            // A fresh image for each edit, because an edit replaces the image's content and the
            // tool starts from the untouched picture.
            auto image = imageOf(p);
            // Height 5 from row 2 just fits the lowest picture, which has 7 rows. The large one
            // keeps 230 of its 250, so that the crop too covers more than one strip.
            const std::uint32_t height = p.height > 200 ? 230 : 5;
            // Starting at column 3 cuts into a byte of a bilevel line. The nine pixels span bits 3
            // to 11, so they have to be shifted across a byte boundary and cannot be copied whole.
            ASSERT_EQ(image->crop(Rect::make(3, 9, 2, std::int32_t(height)), 0), 0u);
            EXPECT_EQ(pictureOf(*image, p).rows,
                      tool("pamcut -left 3 -top 2 -width 9 -height " + std::to_string(height), p).rows);
        }
        for (int angle : {90, 180, 270}) {
            auto image = imageOf(p);
            ASSERT_EQ(image->rotate(std::uint16_t(angle)), 0u);
            // pamflip's -r angles turn counterclockwise, so this fixes the direction in which
            // rotate() counts as well.
            EXPECT_EQ(pictureOf(*image, p).rows, tool("pamflip -r" + std::to_string(angle), p).rows) << angle;
        }
    }
}

TEST(ImageEdit, ScalesAsPillowsNearestPixelTransform)
{
    // New pixel d shows old pixel floor(d * old / new). Pillow samples the
    // nearest pixel at d + 0.5, so its affine offset moves half a new pixel
    // back; the small lift keeps thirds off the floor's edge.
    const char* python = "/usr/bin/python3";
    // Without Pillow the import fails and the test is skipped, so a machine lacking it does not
    // report a failure.
    if (std::system((std::string(python) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no Pillow";
    const std::string script = test::tempPath("imagedit", "scale.py");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << R"(import sys
from PIL import Image
jobs = sys.argv[1:]
for i in range(0, len(jobs), 6):
    source, target, w, h, a, c = jobs[i:i + 6]
    w, h, a, c = int(w), int(h), float(a), float(c)
    im = Image.open(source).transform((w, h), Image.Transform.AFFINE, (a, 0, c, 0, a, c), Image.Resampling.NEAREST)
    im.save(target, format='PPM')
)";
    // Holds the scaled image until the whole batch has run, with the file Pillow writes and the
    // picture whose kind tells how to read the rows.
    struct Job {
        std::string what, out;
        std::unique_ptr<Image> image;
        Picture like;
    };
    std::vector<Job> jobs;
    std::vector<std::string> inputs;
    // All jobs go into one command, so Python starts once. Each adds six arguments, the step by
    // which the script walks its list; the two have to change together.
    std::string line = std::string(python) + " '" + script + "'";
    // Every factor takes 24 x 12 to whole sides, for example 5/6 to 20 x 10 and 1/4 to 6 x 3. One
    // ratio therefore holds exactly both ways, and the script can use the same two numbers across
    // and down.
    const std::pair<int, int> factors[] = {{2, 1}, {3, 1}, {1, 2}, {1, 4}, {2, 3}, {3, 2}, {5, 6}};
    for (const Picture& p : {random("P4", 24, 12, 21), random("P5", 24, 12, 22), random("P6", 24, 12, 23)}) {
        const std::string in = test::tempPath("imagedit", "scale-" + p.magic);
        write(p, in);
        inputs.push_back(in);
        for (auto [n, den] : factors) {
            // Bilevel lines halved across go through the table that decides
            // each pair by its neighbours, which keeps thin strokes.
            if (p.magic == "P4" && 2 * n == den)
                continue;
            // The job's index makes the output name unique, so results do not overwrite each other
            // within the batch.
            Job job{p.magic + " by " + std::to_string(n) + "/" + std::to_string(den),
                    test::tempPath("imagedit", "scaled-" + std::to_string(jobs.size())), imageOf(p), p};
            const int width = 24 * n / den, height = 12 * n / den;
            ASSERT_EQ(job.image->scale(width, height), 0u) << job.what;
            // Old pixels for each new one, the direction an affine transform works in: from the
            // target back to the source.
            const double inverse = double(den) / n;
            char numbers[80];
            // For 3/1 the ratio is 1/3. New pixel 3 is sampled at 3.5 / 3 - 1/6 = 1, on the edge
            // between two old pixels, where rounding could give 0; the lift of 1e-6 settles it at
            // 1. Seventeen digits carry a double over without loss.
            std::snprintf(numbers, sizeof numbers, " %d %d %.17g %.17g", width, height, inverse, -0.5 * inverse + 1e-6);
            line += " '" + in + "' '" + job.out + "'" + numbers;
            // The job owns its image through a unique_ptr, so it can be moved but not copied.
            jobs.push_back(std::move(job));
        }
    }
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    // The images were scaled while the command was put together; here they meet Pillow's files,
    // and each result file is removed once it has been compared.
    for (const Job& job : jobs) {
        EXPECT_EQ(pictureOf(*job.image, job.like).rows, read(job.out).rows) << job.what;
        std::remove(job.out.c_str());
    }
    for (const std::string& f : inputs)
        std::remove(f.c_str());
    std::remove(script.c_str());
}

} // namespace
} // namespace imageedit
