// raster_bench — the toolkit's raster stages beside pixman, Pillow and
// ImageMagick on the same pictures in the same run: copy and fill, 1-to-8-bit
// widening, point scaling by 1/3, 2/3 and 2 at 8 and 24 bits, the
// black-keeping bilevel reduction to 1/4, and quarter and half turns at 1, 8
// and 24 bits; and the photograph made a page through the exports and
// rendered into bytes turned by 90 degrees and scaled to 1/4 and 3 times,
// beside pixman doing the same to the picture. Each figure is the best of
// several rounds, in milliseconds a picture; the anchors' figures leave out
// reading and writing files.
//
//   raster_bench [rounds] [page [turn8|turn24|scale]]   (only the rows through a page, or one of them)

#include "imaging/api/vexaapi.h"
#include "imaging/raster/bench/benchkit.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/imgfill.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vexa;
using benchkit::bestMs;
using benchkit::check;
using benchkit::row;
using benchkit::runOutput;
using Bytes = std::vector<std::uint8_t>;

// At this width lines of 8 and 24 bits take 3000 and 9000 bytes and need no padding. The pixel
// comparison with pixman further down also relies on the height, 2000, being a multiple of four,
// because a turned line is that long.
constexpr std::uint32_t kPhotoWidth = 3000;
constexpr std::uint32_t kPhotoHeight = 2000;
// 8.5 inches * 300 = 2550 and 11 * 300 = 3300. A bilevel line takes 319 bytes and is padded to
// 320, so for the page, unlike the photographs, stride and line length differ.
constexpr std::uint32_t kPageWidth = 2550;   // 300 dpi, letter size
constexpr std::uint32_t kPageHeight = 3300;
// The system's own interpreter and ImageMagick, not stand-ins on the path.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kConvert = "/usr/bin/convert";

// Bytes of a line rounded up to a multiple of four: 2550 pixels at 1 bit give 320, 750 pixels at
// 24 bits give 2252. pixman also requires a stride that is a multiple of four, so the same buffers
// can be handed to it.
std::uint32_t strideOf(std::uint16_t depth, std::uint32_t width)
{
    std::uint32_t bytes = 0;
    ImgUtl::bytesPerLine(depth, width, bytes, 4);
    return bytes;
}

// Built by listing its members in order, so a new member in the middle would shift every such
// initialiser. The line sources and pixman images made from a picture point into its bytes; the
// picture must outlive them, and bytes must not be resized meanwhile.
struct Picture {
    std::uint16_t depth;
    std::uint32_t width, height, stride;
    Bytes bytes;   // lines 4-byte aligned
    Rect rect() const { return Rect{0, std::int32_t(width), 0, std::int32_t(height)}; }
};

// Smooth shading with noise, as a photograph has.
Picture photo(std::uint16_t depth)
{
    Picture p{depth, kPhotoWidth, kPhotoHeight, strideOf(depth, kPhotoWidth), {}};
    p.bytes.assign(std::size_t(p.stride) * p.height, 0);
    // Seeding with the depth gives the grey and the colour picture different noise, yet each comes
    // out the same in every run.
    std::mt19937 random(depth);
    // One sample for 8 bits and three for 24. A depth below 8 would give none and leave the
    // picture black.
    const std::uint32_t samples = depth / 8;
    // Each component shades down the page at its own rate, y / 8, y / 12 and y / 16, so the three
    // are not copies of one another. Sums beyond 255 wrap: x = 2999, y = 1999, c = 0 gives 249 +
    // 249 = 498 before noise, stored as 242.
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (std::uint32_t c = 0; c < samples; ++c)
                p.bytes[std::size_t(y) * p.stride + x * samples + c] =
                    std::uint8_t((x / 12 + y / (8 + 4 * c) + random() % 16) & 0xFF);
    return p;
}

// A text page: rows of short strokes on white (bit 1), black 0.
Picture page()
{
    Picture p{1, kPageWidth, kPageHeight, strideOf(1, kPageWidth), {}};
    // Every bit is set, including the padding at the end of each line.
    p.bytes.assign(std::size_t(p.stride) * p.height, 0xFF);
    std::mt19937 random(7);
    // The leftmost pixel is the highest bit of its byte: x = 10 clears 0x20 in the second byte.
    // Clearing a bit twice changes nothing, so strokes may overlap.
    auto black = [&](std::uint32_t x, std::uint32_t y) { p.bytes[std::size_t(y) * p.stride + x / 8] &= std::uint8_t(~(0x80u >> (x % 8))); };
    for (std::uint32_t top = 300; top + 60 < kPageHeight - 300; top += 50)
        for (std::uint32_t x = 300; x + 40 < kPageWidth - 300; x += 16 + random() % 10) {
            // About one stroke in three is 40 lines tall and the rest 28. Since h is at most 40,
            // top + 40 - h does not fall above the row's top.
            const std::uint32_t h = random() % 3 == 0 ? 40 : 28;
            for (std::uint32_t k = 0; k < h; ++k)
                black(x + random() % 3, top + 40 - h + k);   // a one-pixel stroke
            // Twelve single pixels side by side, each at a random height of the stroke: isolated
            // dots, which a reduction that keeps black must not lose.
            for (std::uint32_t k = 0; k < 12; ++k)
                black(x + k, top + 40 - random() % h);
        }
    return p;
}

// A picture's lines handed out as a decoder hands them to a chain.
class MemLines : public RasFilt {
public:
    // Only the picture's address is kept, while the line position is this object's own, so several
    // sources can read one picture. Any depth other than 24 or 8 is described as bilevel.
    explicit MemLines(const Picture& p) : p_(p), colour_(p.depth == 24 ? kColourRgb : p.depth == 8 ? kColourGrey256 : kColourBilevel) {}
    Error getBitsPerPixel(std::uint16_t& d) override { d = p_.depth; return 0; }
    Error getBytesPerLine(std::uint32_t& b) override { b = p_.stride; return 0; }
    Error getExtent(Rect& e) override { e = p_.rect(); return 0; }
    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override
    {
        // Past the last line this gives zero with no error, the sign of the end for whoever reads
        // the chain.
        delivered = std::min(count, p_.height - line_);
        // Whole strides are copied, padding included, as the stride reported above promises.
        std::memcpy(buffer, p_.bytes.data() + std::size_t(line_) * p_.stride, std::size_t(delivered) * p_.stride);
        line_ += delivered;
        return 0;
    }
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override
    {
        // A seek that fails leaves the position as it was.
        Error e = seekByRule(offset, origin, line_, p_.height, position);
        if (!e)
            line_ = position;
        return e;
    }
    Error getScale(double& x, double& y) override { x = y = 1.0; return 0; }
    const ColInfo* getColInfo() override { return &colour_; }

private:
    const Picture& p_;
    ColInfo colour_;
    std::uint32_t line_ = 0;
};

// Our scaled picture, read as one rectangle from a chain over the lines.
double oursScaled(const Picture& p, std::int32_t n, std::int32_t den, std::uint32_t option, Rect& extent)
{
    // A first chain, outside the timing, only tells how large the result is. The size goes back to
    // the caller through extent, and engineScaled and pixmanScaled are then given the same
    // rectangle, so all sides produce equally many pixels. This function must therefore be called
    // before them.
    RasImScl probe(new MemLines(p), Map(Float(n, den), 0.0, Float(n, den), 0.0), option);
    check(probe.getExtent(extent), "scaling");
    Bytes out(std::size_t(strideOf(p.depth, std::uint32_t(extent.width))) * std::uint32_t(extent.height));
    // The chain is rebuilt in each round because its source has been read to the end; building it
    // is part of the figure.
    return bestMs([&] {
        RasImScl scaled(new MemLines(p), Map(Float(n, den), 0.0, Float(n, den), 0.0), option);
        Rect delivered;
        // One request covers the whole result. The rectangle is both the buffer's and the wanted
        // one, so the output starts at the buffer's first byte.
        check(scaled.readRect(out.data(), extent, extent, kCombineReplace, delivered), "scaling");
    });
}

// The engine alone, from the whole picture in memory as the anchors read it.
double engineScaled(const Picture& p, std::int32_t n, std::int32_t den, std::uint32_t option, const Rect& extent)
{
    // The target and the mapping are made before the clock starts, and no line source stands
    // between the picture and the engine. The gap between this row and the chain's is what passing
    // the lines along costs.
    Bytes out(std::size_t(strideOf(p.depth, std::uint32_t(extent.width))) * std::uint32_t(extent.height));
    Map mapping(Float(n, den), 0.0, Float(n, den), 0.0);
    return bestMs([&] {
        check(ImgScl::scale(p.depth, mapping, option, p.rect(), extent, p.bytes.data(), out.data(), p.rect(), extent, 0,
                            kCombineReplace), "scaling");
    });
}

// Source and target are given the same format in the copies, scalings and turns, so the order of
// the colour bytes does not matter there: a pixel's three bytes arrive as they left. Depths other
// than 24 and 8 are taken as 1 bit.
pixman_format_code_t pixmanFormat(std::uint16_t depth) { return depth == 24 ? PIXMAN_r8g8b8 : depth == 8 ? PIXMAN_a8 : PIXMAN_a1; }

// The image refers to the picture's own bytes without copying them, so it must be released before
// the picture goes. The const is cast away because pixman takes a writable pointer for sources as
// well. Used as a target, as with the widened page in main, it writes into the picture, which then
// must not be a const object.
pixman_image_t* pixmanOf(const Picture& p)
{
    return pixman_image_create_bits(pixmanFormat(p.depth), int(p.width), int(p.height),
                                    reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(p.bytes.data())), int(p.stride));
}

// The picture's 24-bit pixels as pixman's 32-bit x8r8g8b8, the format its
// fast paths are written for (one word a pixel, the fourth byte unused).
struct Words {
    std::uint32_t width, height;
    std::vector<std::uint32_t> pixels;
};

// For 24-bit pictures only, as three bytes are read for each pixel. The result has no padding, so
// its stride is exactly four times the width.
Words wordsOf(const Picture& p)
{
    Words w{p.width, p.height, std::vector<std::uint32_t>(std::size_t(p.width) * p.height)};
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.bytes.data() + std::size_t(y) * p.stride + 3 * x;
            // The bytes 5A, 33, 99 become the word 0x005A3399.
            w.pixels[std::size_t(y) * p.width + x] = std::uint32_t(q[0]) << 16 | std::uint32_t(q[1]) << 8 | q[2];
        }
    return w;
}

// Scales by n / den with the nearest pixel, into a rectangle of the size our own scaling reported.
// With words set, the picture is first converted to 32 bits a pixel, outside the timing.
double pixmanScaled(const Picture& p, std::int32_t n, std::int32_t den, const Rect& extent, bool words = false)
{
    pixman_image_t* source = pixmanOf(p);
    std::uint32_t stride = strideOf(p.depth, std::uint32_t(extent.width));
    pixman_format_code_t format = pixmanFormat(p.depth);
    // Declared outside the if because the pixman image points into its pixels until the last
    // composite.
    Words copy;
    if (words) {
        copy = wordsOf(p);
        // The 24-bit image made above is released before its pointer is replaced, or it would
        // leak.
        pixman_image_unref(source);
        source = pixman_image_create_bits(PIXMAN_x8r8g8b8, int(p.width), int(p.height), copy.pixels.data(),
                                          int(4 * p.width));
        // Four bytes a pixel need no rounding up. For 750 pixels the stride is 3000, against 2252
        // at 24 bits.
        stride = 4 * std::uint32_t(extent.width);
        format = PIXMAN_x8r8g8b8;
    }
    Bytes out(std::size_t(stride) * std::uint32_t(extent.height));
    pixman_image_t* target = pixman_image_create_bits(format, extent.width, extent.height,
                                                      reinterpret_cast<std::uint32_t*>(out.data()), int(stride));
    pixman_transform_t t;
    // pixman's transform leads from the target back to the source, so the ratio is turned over:
    // scaling by 1/3 steps 3.0 source pixels for each target pixel, and by 2 it steps 0.5. The
    // values are 16.16 fixed point, so for a scale of 3 the step is 21845 / 65536, slightly under
    // a third.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(den) / n), pixman_double_to_fixed(double(den) / n));
    pixman_image_set_transform(source, &t);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const double ms = bestMs([&] {
        // The SRC operator with no mask replaces the target's pixels, so each round does the same
        // work whatever the last one left there.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, extent.width, extent.height);
    });
    // Releasing the images frees only pixman's own records; the pixels belong to the vectors,
    // which go when the function returns.
    pixman_image_unref(target);
    pixman_image_unref(source);
    return ms;
}

double oursTurned(const Picture& p, std::uint16_t angle)
{
    // A quarter turn swaps the sides: the 2550 x 3300 page becomes 3300 x 2550, with a stride of
    // 416 bytes instead of 320. A half turn keeps them.
    const bool quarter = angle == 90 || angle == 270;
    const std::uint32_t w = quarter ? p.height : p.width, h = quarter ? p.width : p.height;
    Bytes out(std::size_t(strideOf(p.depth, w)) * h);
    return bestMs([&] {
        // Built anew in each round because the lines beneath it can be read through only once. All
        // lines of the result are asked for in a single call.
        RasRot turned(new MemLines(p), angle);
        std::uint32_t got = 0;
        check(turned.readLines(out.data(), h, got), "turning");
    });
}

// A page of the picture's size at 300 per inch holding it uncompressed, through the exports.
SimHandle pageOf(const Picture& p)
{
    rcStruct rc{44, 0};
    const SimRationalPair pixels{{std::int32_t(p.width), 1}, {std::int32_t(p.height), 1}};
    // Fractions keep the size exact: 3000/300 is 10 inches, and 2000/300 is 6 2/3 inches, which a
    // decimal could only approach. At 300 per inch the page therefore has exactly the picture's
    // pixels.
    const SimRationalPair inches{{std::int32_t(p.width), 300}, {std::int32_t(p.height), 300}};
    const SimRationalPair at300{{300, 1}, {300, 1}};
    SimHandle image = 0, page = 0;
    // The buffer's full length is given, padding included, and the 4 that follows matches the
    // alignment strideOf used. The cast is there because the parameter is not const.
    check(SimTbsCreateImg(nullptr, p.depth, 2, &pixels, 0, &at300, "SIMCOMP_UNCOMPRESSED",
                          const_cast<std::uint8_t*>(p.bytes.data()), std::uint32_t(p.bytes.size()), 4, nullptr, 0x2,
                          p.depth == 24 ? 11 : 0, &image, 0, &rc),
          "the page's image");
    // Image and page must both exist before the one can be placed on the other. Each call returns
    // a code, and any code but zero ends the run. The page is handed to the caller, who destroys
    // it.
    check(SimTbsCreatePage(nullptr, 0, &inches, 0, nullptr, 0, &page, &rc), "the page");
    std::uint32_t index = 0;
    check(SimTbsInsertPagePresObj(page, image, 0, nullptr, nullptr, nullptr, 0, 0, &index, &rc), "placing");
    return page;
}

// The page rendered at its depth (24 bits as three components of RGB), at
// a resolution and turned counter-clockwise, every byte read in the 64 KiB
// blocks a caller reads, into out (kept from call to call, as pixman's
// target is).
void pageBytes(SimHandle page, std::uint16_t depth, std::int32_t dpi, std::int32_t rotation, Bytes& out)
{
    rcStruct rc{44, 0};
    SimRegion region{0, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SimRationalPair size{{0, 1}, {0, 1}}, resolution{{dpi, 1}, {dpi, 1}};
    SimHandle source = 0;
    std::uint32_t bytesPerLine = 0, lines = 0;
    // The call reports the bytes a line and the number of lines of its result; the buffer is sized
    // from these rather than from a size worked out here, so the same code serves turned and
    // scaled pages.
    check(SimTbsCreateByteSrcFromPage(page, &region, 0, &size, 0, &resolution, 1, 0, rotation, depth == 24 ? 3 : 1, 8,
                                      4, "SIMCOMP_UNCOMPRESSED", depth == 24 ? 11 : 0, 0, 0, nullptr, nullptr, &source,
                                      &bytesPerLine, &lines, 0, &rc),
          "rendering the page");
    // From the second round on the size is the same, so nothing is allocated or cleared again; the
    // first round bears that cost.
    out.resize(std::size_t(bytesPerLine) * lines);
    std::size_t total = 0;
    std::uint32_t got = 0;
    // Asks for at most 65,536 bytes at a time and never for more than there is room for:
    // 18,000,000 bytes take at least 275 reads, the last of 43,136. An error or an empty read also
    // ends the loop, so it cannot run on for ever.
    while (total < out.size() &&
           SimTbsReadByteSrc(source, out.data() + total, std::uint32_t(std::min<std::size_t>(out.size() - total, 1 << 16)),
                             &got, 0, &rc) == 0 &&
           got > 0)
        total += got;
    SimTbsDestroySrc(source, &rc);
    // check treats any value but zero as a failure, so the condition is written the wrong way
    // round on purpose: true means that bytes are still to come. The source is destroyed first,
    // whatever the outcome.
    check(total != out.size(), "reading every byte of the page");
}

// pixman's nearest-neighbour turn by 90 degrees counter-clockwise: result
// pixel (x, j) from source pixel (W - 1 - j, x); of the picture as it is, or
// (words) of its x8r8g8b8 copy.
double pixmanTurned(const Picture& p, Bytes& out, bool words = false)
{
    Words copy;
    pixman_image_t* source = pixmanOf(p);
    // The target's lines are as long as the source is high, so the stride is taken from the
    // height.
    std::uint32_t stride = strideOf(p.depth, p.height);
    pixman_format_code_t format = pixmanFormat(p.depth);
    if (words) {
        copy = wordsOf(p);
        pixman_image_unref(source);
        source = pixman_image_create_bits(PIXMAN_x8r8g8b8, int(p.width), int(p.height), copy.pixels.data(),
                                          int(4 * p.width));
        stride = 4 * p.height;
        format = PIXMAN_x8r8g8b8;
    }
    // The pixels are left in the caller's buffer, because main compares them with the toolkit's.
    // The buffer is sized and cleared before the clock starts.
    out.assign(std::size_t(stride) * p.width, 0);
    pixman_image_t* target = pixman_image_create_bits(format, int(p.height), int(p.width),
                                                      reinterpret_cast<std::uint32_t*>(out.data()), int(stride));
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = 0;
    t.matrix[0][1] = -pixman_fixed_1;
    t.matrix[0][2] = pixman_int_to_fixed(int(p.width));
    t.matrix[1][0] = pixman_fixed_1;
    t.matrix[1][1] = 0;
    t.matrix[1][2] = 0;
    pixman_image_set_transform(source, &t);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The result is p.height wide and p.width high, the sides in the opposite order to the
    // source's.
    const double ms = bestMs([&] {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, int(p.height), int(p.width));
    });
    pixman_image_unref(target);
    pixman_image_unref(source);
    return ms;
}

// 24-bit lines (4-byte aligned) as the page's bytes give three components:
// every line's first samples, then every line's second, then the third.
Bytes planes(const Bytes& lines, std::uint32_t w, std::uint32_t h)
{
    const std::uint32_t from = strideOf(24, w), to = strideOf(8, w);
    // Filled with zeros, so any padding has a known value when the result is compared.
    Bytes out(std::size_t(to) * h * 3, 0);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                out[(std::size_t(c) * h + y) * to + x] = lines[std::size_t(y) * from + 3 * x + c];
    return out;
}

void writePnm(const Picture& p, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << (p.depth == 1 ? "P4" : p.depth == 8 ? "P5" : "P6") << "\n" << p.width << " " << p.height << "\n";
    // A bilevel file has no line for the largest sample value, so it is written for the other two
    // kinds only.
    if (p.depth != 1)
        out << "255\n";
    // The file's lines carry no padding: the page writes 319 of its 320 bytes a line. That is why
    // the lines are written one by one and not the buffer as a whole.
    const std::size_t row = p.depth == 1 ? (p.width + 7) / 8 : std::size_t(p.width) * p.depth / 8;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const auto* line = p.bytes.data() + std::size_t(y) * p.stride;
        if (p.depth == 1) {
            // Inverted in a copy, because the picture itself is const and is still to be measured.
            Bytes inverted(line, line + row);   // PBM's 1 is black
            for (auto& b : inverted)
                b = std::uint8_t(~b);
            out.write(reinterpret_cast<const char*>(inverted.data()), std::streamsize(row));
        } else {
            out.write(reinterpret_cast<const char*>(line), std::streamsize(row));
        }
    }
}

// Pillow's figures, one process: "name milliseconds" a line.
constexpr const char* kPillowScript = R"(import sys, time
from PIL import Image
rounds = int(sys.argv[1])
grey, rgb, page = (Image.open(p) for p in sys.argv[2:5])
for im in (grey, rgb, page):
    im.load()
def best(name, work):
    t = 1e30
    for _ in range(rounds):
        s = time.perf_counter(); work(); t = min(t, time.perf_counter() - s)
    print(name, t * 1000.0, flush=True)
for name, im in (('8', grey), ('24', rgb)):
    w, h = im.size
    for n, d in ((1, 3), (2, 3), (2, 1)):
        best('scale%s_%d/%d' % (name, n, d), lambda: im.resize((w * n // d, h * n // d), Image.Resampling.NEAREST))
bilevel = page.convert('L')
best('reduce4', lambda: bilevel.reduce(4))
best('widen1to8', lambda: page.convert('L'))
for name, im in (('1', page), ('8', grey), ('24', rgb)):
    best('turn%s_90' % name, lambda: im.transpose(Image.Transpose.ROTATE_90))
    best('turn%s_180' % name, lambda: im.transpose(Image.Transpose.ROTATE_180))
)";

// The three paths go to the script in the order grey, rgb, page, which its sys.argv[2:5] takes
// apart again. The map's keys are the names the script prints, such as "scale8_1/3" and
// "turn24_90"; main builds the same names from its own numbers, so the spelling must stay alike on
// both sides.
std::map<std::string, double> pillowFigures(const std::string& dir, const std::string& grey, const std::string& rgb,
                                            const std::string& bilevel)
{
    std::map<std::string, double> figures;
    const std::string script = dir + "/raster_bench.py";
    // The stream lives only for this statement, so the script is written out and closed before the
    // command below starts.
    std::ofstream(script) << kPillowScript;
    // Error output is dropped. When Pillow cannot be used no pair is read and the map comes back
    // empty, which main reports.
    std::istringstream lines(runOutput(std::string(kPython) + " '" + script + "' " + std::to_string(benchkit::rounds) + " '" + grey +
                                       "' '" + rgb + "' '" + bilevel + "' 2>/dev/null"));
    std::string name;
    double ms = 0;
    while (lines >> name >> ms)
        figures[name] = ms;
    return figures;
}

// ImageMagick's -bench on one thread: the elapsed time of its iterations,
// less the same command's without the turn (reading the file), a picture.
double magickSeconds(const std::string& file, const std::string& operation, int iterations)
{
    // An empty operation times the reading alone. The report is sent to standard output by 2>&1,
    // the only stream runOutput collects.
    const std::string text = runOutput("OMP_NUM_THREADS=1 " + std::string(kConvert) + " '" + file + "' -bench " +
                                       std::to_string(iterations) + " " + operation + " null: 2>&1");
    // The elapsed time follows the user time's "u ", as in "3.90u 0:04.50"; over ten iterations
    // that gives 0.45 seconds. Text without such a figure gives 0.
    const auto at = text.find("u ");
    if (text.find("Performance[1]") == std::string::npos || at == std::string::npos)
        return 0;
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(text.c_str() + at + 2, "%d:%lf", &minutes, &seconds) != 2)
        return 0;
    return (minutes * 60 + seconds) / iterations;
}

double magickTurnMs(const std::string& file, int angle)
{
    constexpr int kIterations = 10;
    const double reading = magickSeconds(file, "", kIterations);
    const double turning = magickSeconds(file, "-rotate " + std::to_string(angle), kIterations);
    // With 0.12 s for reading and 0.20 s for the turn, the figure is 80 ms. No answer for the
    // turn, or a turn no slower than the reading, gives 0, which row shows as "-".
    return turning > 0 ? std::max(0.0, turning - reading) * 1000.0 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "raster_bench";
    // A word that is no number counts as 0 and is raised to one round. So "raster_bench page" runs
    // all the tables with one round; the word "page" is recognised only as the second argument.
    if (argc > 1)
        benchkit::rounds = std::max(1, std::atoi(argv[1]));
    const bool onlyPages = argc > 2 && std::string(argv[2]) == "page";
    const std::string onlyRow = argc > 3 ? argv[3] : "";
    // With no third argument each row through a page is wanted. The names asked for below are
    // turn8, turn24 and scale, and another word leaves that table empty. The earlier tables do not
    // consult it.
    auto wanted = [&](const std::string& name) { return onlyRow.empty() || onlyRow == name; };
    // These stay alive and unchanged until main ends, as the line sources and pixman images below
    // point into their bytes.
    const Picture grey = photo(8), rgb = photo(24), bilevel = page();
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string greyFile = dir + "/raster_bench.pgm", rgbFile = dir + "/raster_bench.ppm",
                      pageFile = dir + "/raster_bench.pbm";
    writePnm(grey, greyFile);
    writePnm(rgb, rgbFile);
    writePnm(bilevel, pageFile);
    std::printf("milliseconds a picture, best of %d; ratio = ours / anchor; %s\n\n", benchkit::rounds,
                benchkit::loadAverage().c_str());
    if (!onlyPages) {
        auto pillow = pillowFigures(dir, greyFile, rgbFile, pageFile);
        if (pillow.empty())
            std::printf("(Pillow gave no figures: %s cannot import PIL)\n", kPython);

        std::printf("%-34s %9s %9s %9s   %7s %7s\n", "copy and fill, 3000 x 2000", "ours", "pixman", "", "pixman", "");
        for (const Picture* p : {&grey, &rgb}) {
            // The vector is filled with zeros on creation, so its memory has been touched before
            // either side is timed. Both sides then write into this same buffer, first the copies
            // and then the fills.
            Bytes out(p->bytes.size());
            const double ours = bestMs([&] {
                check(ImgCpy::copy(p->depth, p->bytes.data(), out.data(), p->rect(), p->rect(), p->rect(), Point{0, 0},
                                   kCombineReplace), "copy");
            });
            pixman_image_t* source = pixmanOf(*p);
            pixman_image_t* target = pixman_image_create_bits(pixmanFormat(p->depth), int(p->width), int(p->height),
                                                              reinterpret_cast<std::uint32_t*>(out.data()), int(p->stride));
            const double theirs = bestMs([&] {
                pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, int(p->width), int(p->height));
            });
            row(p->depth == 8 ? "copy, 8 bits" : "copy, 24 bits", ours, theirs, 0);
            const std::uint8_t value[3] = {0x5A, 0x33, 0x99};
            const double oursFill = bestMs([&] { check(ImgFill::fill(p->depth, out.data(), p->rect(), p->rect(), value), "fill"); });
            // pixman's colours have 16 bits a channel. An 8-bit value is widened by repeating it,
            // 0x5A becoming 0x5A5A (0x5A * 257), which keeps the same shade.
            const pixman_color_t colour{0x5A5A, 0x3333, 0x9999, 0xFFFF};
            const pixman_rectangle16_t all{0, 0, std::uint16_t(p->width), std::uint16_t(p->height)};
            const double theirsFill = bestMs([&] { pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &colour, 1, &all); });
            row(p->depth == 8 ? "fill, 8 bits" : "fill, 24 bits", oursFill, theirsFill, 0);
            // Released here, inside the loop, while the buffer the target points into still
            // exists.
            pixman_image_unref(target);
            pixman_image_unref(source);
        }
        {
            // Its lines are 2552 bytes for 2550 pixels. The buffer serves our widening and then
            // pixman's, which writes into it through pixmanOf.
            Picture wide{8, bilevel.width, bilevel.height, strideOf(8, bilevel.width), {}};
            wide.bytes.resize(std::size_t(wide.stride) * wide.height);
            const double ours = bestMs([&] {
                check(ImgCpyCv::copyConvert(1, 8, bilevel.bytes.data(), wide.bytes.data(), bilevel.rect(), wide.rect(),
                                            bilevel.rect(), Point{0, 0}, kCombineReplace), "widening");
            });
            pixman_image_t* source = pixmanOf(bilevel);
            pixman_image_t* target = pixmanOf(wide);
            const double theirs = bestMs([&] {
                pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, int(wide.width), int(wide.height));
            });
            std::printf("\n%-34s %9s %9s %9s   %7s %7s\n", "widening, 2550 x 3300 page", "ours", "pixman", "Pillow", "pixman", "Pillow");
            row("1 to 8 bits", ours, theirs, pillow["widen1to8"]);
            pixman_image_unref(target);
            pixman_image_unref(source);
        }

        std::printf("\n%-34s %9s %9s %9s   %7s %7s\n", "point scaling, 3000 x 2000", "ours", "pixman", "Pillow", "pixman", "Pillow");
        for (const Picture* p : {&grey, &rgb})
            for (auto [n, den] : {std::pair{1, 3}, std::pair{2, 3}, std::pair{2, 1}}) {
                Rect extent;
                // Has to come first: it sets extent, which pixmanScaled and engineScaled then use.
                const double ours = oursScaled(*p, n, den, 0, extent);
                const double theirs = pixmanScaled(*p, n, den, extent);
                const std::string name = std::to_string(p->depth) + " bits by " + std::to_string(n) + "/" + std::to_string(den);
                // Builds the script's key, for instance "scale24_2/3". A key that is not in the
                // map is added with 0, so the row shows "-".
                const double pil = pillow["scale" + std::to_string(p->depth) + "_" + std::to_string(n) + "/" + std::to_string(den)];
                // The chain's and the engine's rows stand beside the same two anchor figures, so
                // their ratios can be compared directly.
                row((name + ", chain").c_str(), ours, theirs, pil);
                row((name + ", engine").c_str(), engineScaled(*p, n, den, 0, extent), theirs, pil);
            }

        std::printf("\n%-34s %9s %9s %9s   %7s %7s\n", "black-keeping reduction, page", "ours", "reduce(4)", "", "Pillow", "");
        {
            Rect extent;
            // This row fills in extent and the next one reads it, so the two statements must keep
            // their order.
            row("1 bit to 1/4, chain", oursScaled(bilevel, 1, 4, kScaleKeepThinLines, extent), pillow["reduce4"], 0);
            row("1 bit to 1/4, engine", engineScaled(bilevel, 1, 4, kScaleKeepThinLines, extent), pillow["reduce4"], 0);
        }

        std::printf("\n%-34s %9s %9s %9s   %7s %7s\n", "turns", "ours", "Pillow", "Magick", "Pillow", "Magick");
        for (const auto& [p, file] : {std::pair{&bilevel, pageFile}, std::pair{&grey, greyFile}, std::pair{&rgb, rgbFile}})
            for (std::uint16_t angle : {90, 180}) {
                const std::string name = std::to_string(p->depth) + (p->depth == 1 ? " bit (page) by " : " bits by ") +
                                         std::to_string(angle);
                // Each of these rows starts ImageMagick twice, once for the turn and once for the
                // reading that is taken off.
                row(name.c_str(), oursTurned(*p, angle),
                    pillow["turn" + std::to_string(p->depth) + "_" + std::to_string(angle)], magickTurnMs(file, angle));
            }
    }
    std::printf("\n%-34s %9s %9s %9s   %7s %7s\n", "through a page, 3000 x 2000", "ours", "pixman", "pixman32",
                "pixman", "pixman32");
    {
        rcStruct rc{44, 0};
        // Comes before any page is made; the matching SimTbsTerminate follows once the last page
        // has been destroyed.
        check(SimTbsInitialize(0, nullptr, &rc), "starting the toolkit");
        for (const Picture* p : {&grey, &rgb}) {
            if (!wanted("turn" + std::to_string(p->depth)))
                continue;
            const SimHandle page = pageOf(*p);
            Bytes theirs;
            // Leaves pixman's turned pixels in theirs, the reference for the comparison below.
            const double pixman = pixmanTurned(*p, theirs);
            Bytes ours;
            // ours is overwritten in each round, so the comparison that follows looks at the last
            // round's bytes.
            const double ms = bestMs([&] { pageBytes(page, p->depth, 300, 90, ours); });
            // The same pixels as pixman's (three components come out one
            // after another, a plane each).
            check(ours != (p->depth == 24 ? planes(theirs, p->height, p->width) : theirs), "the same pixels as pixman's");
            Bytes words;
            // Only the colour picture has a 32-bit form here; 0 puts "-" in the grey row's column.
            const double pixman32 = p->depth == 24 ? pixmanTurned(*p, words, true) : 0;
            row((std::to_string(p->depth) + " bits turned by 90").c_str(), ms, pixman, pixman32);
            SimTbsDestroyPage(page, &rc);
        }
        const SimHandle page = pageOf(rgb);
        // The page is scaled by asking for another resolution: 300 * 1/4 = 75 and 300 * 3 = 900
        // per inch. The three numbers of an entry must agree, since pixman is given the ratio and
        // the toolkit the resolution.
        for (auto [n, den, dpi] : {std::tuple{1, 4, 75}, std::tuple{3, 1, 900}}) {
            if (!wanted("scale"))
                continue;
            // Multiplied before dividing, so that nothing is rounded away too soon: 3000 * 1 / 4 =
            // 750 by 500, and 9000 by 6000 for the factor 3.
            Rect extent{0, std::int32_t(rgb.width * n / den), 0, std::int32_t(rgb.height * n / den)};
            const double theirs = pixmanScaled(rgb, n, den, extent);
            Bytes scaled;
            // dpi is captured by a new name because it comes from a structured binding.
            const double ours = bestMs([&, dpi = dpi] { pageBytes(page, 24, dpi, 0, scaled); });
            row(("24 bits scaled by " + std::to_string(n) + "/" + std::to_string(den)).c_str(), ours, theirs,
                pixmanScaled(rgb, n, den, extent, true));
            // The hash covers the last round's bytes. The scaled pixels, unlike the turned ones,
            // are not compared with pixman's; only the printed value shows whether they have
            // changed between runs.
            std::printf("%-34s (our bytes' FNV-1a %016llx, the same before and after a change)\n", "",
                        static_cast<unsigned long long>(benchkit::fingerprint(scaled)));
        }
        // The page goes before the toolkit is shut down.
        SimTbsDestroyPage(page, &rc);
        SimTbsTerminate(&rc);
    }
    // In a run of the page rows alone the script was not written; remove simply returns false for
    // a file that does not exist.
    for (const std::string& f : {greyFile, rgbFile, pageFile, dir + "/raster_bench.py"})
        std::filesystem::remove(f);
    std::printf("\nat the end: %s\n", benchkit::loadAverage().c_str());
    return 0;
}
