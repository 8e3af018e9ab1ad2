// colour_bench — the toolkit's colour conversions, palettes and dithering
// beside Pillow and ImageMagick, and JPEG decoding through the bridge beside
// libjpeg-turbo's tjDecompress2, on one 3000 × 2000 photograph in one run.
// Figures are the best of several rounds, in milliseconds a picture; the
// anchors' leave out reading and writing files.
//
//   colour_bench [rounds] [encode]
//
// With "encode" only the JPEG encodes run, with "decode" only the JPEG decodes
// (for a profile of either alone).

#include "imaging/codecs/jpeg2ras.h"
#include "imaging/codecs/ras2jpeg.h"
#include "imaging/raster/bench/benchkit.h"
#include "imaging/raster/colfilt.h"
#include "imaging/raster/colkern.h"
#include "imaging/raster/gray2bi.h"
#include "imaging/raster/pal2rgb.h"
#include "imaging/raster/rgb2pal.h"

#include <turbojpeg.h>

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
#include <vector>

namespace {

using namespace vexa;
using benchkit::bestFigure;
using benchkit::bestMs;
using benchkit::check;
using benchkit::Figure;
using benchkit::row;
using benchkit::runOutput;
using Bytes = std::vector<std::uint8_t>;

// 3000 is a multiple of four, so packed lines of 3000 bytes (8 bits) and 9000 bytes (24 bits)
// already end on a four-byte boundary. Lines, Picture and writePnm below count on this: they work
// out a line as width times bytes a pixel and add no padding. A width such as 3001 would need
// padding in each of them. The printed heading also spells out 3000 x 2000 as plain text.
constexpr std::uint32_t kWidth = 3000;
constexpr std::uint32_t kHeight = 2000;
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kConvert = "/usr/bin/convert";

// Smooth colour with noise, as a photograph has: R, G, B, 9,000 bytes a line.
Bytes photograph()
{
    // The cast makes the whole product std::size_t; here it comes to 18,000,000 bytes.
    Bytes p(std::size_t(kWidth) * kHeight * 3);
    // The seed is fixed and the standard defines mt19937's sequence, so each run works on the same
    // picture. The noise is taken with % rather than through a distribution, whose results may
    // differ between standard libraries.
    std::mt19937 random(3);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* px = p.data() + (std::size_t(y) * kWidth + x) * 3;
            // The sums pass 255 and wrap, which puts some hard edges into the smooth shading: at x
            // = 2999, y = 1999 the red value is 249 + 222 = 471 before noise, stored as 215.
            px[0] = std::uint8_t((x / 12 + y / 9 + random() % 12) & 0xFF);
            px[1] = std::uint8_t((x / 7 + 2 * y / 13 + random() % 12) & 0xFF);
            // x / 12 is at most 249, so 255 - x / 12 stays at 6 or more and the unsigned
            // subtraction does not run below zero.
            px[2] = std::uint8_t((255 - x / 12 + y / 20 + random() % 12) & 0xFF);
        }
    return p;
}

// Lines held in memory, as a decoder hands them to a chain.
class Lines : public RasFilt {
public:
    // The bytes are held by reference and must outlive the whole chain built on this object. The
    // stride is the packed one, 3000 * 24 / 8 = 9000 or 3000 * 8 / 8 = 3000.
    Lines(const Bytes& bytes, std::uint32_t space, std::uint16_t depth)
        : bytes_(bytes), colour_(space), depth_(depth), stride_(kWidth * depth / 8)
    {
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = depth_; return 0; }
    Error getBytesPerLine(std::uint32_t& b) override { b = stride_; return 0; }
    // Rect's members come in the order x, width, y, height, not x, y, width, height.
    Error getExtent(Rect& e) override { e = Rect{0, std::int32_t(kWidth), 0, std::int32_t(kHeight)}; return 0; }
    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override
    {
        // The count is cut to the lines that remain, and zero with no error marks the end. Asked
        // for 64 lines at a time, 2000 lines come as 31 full blocks, then 16, then 0; readAllLines
        // stops on that 0.
        delivered = std::min(count, kHeight - line_);
        std::memcpy(buffer, bytes_.data() + std::size_t(line_) * stride_, std::size_t(delivered) * stride_);
        line_ += delivered;
        return 0;
    }
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override
    {
        // The position moves only when the seek succeeds, so a refused seek leaves the next read
        // where it was.
        Error e = seekByRule(offset, origin, line_, kHeight, position);
        if (!e)
            line_ = position;
        return e;
    }
    Error getScale(double& x, double& y) override { x = y = 1.0; return 0; }
    const ColInfo* getColInfo() override { return &colour_; }

private:
    const Bytes& bytes_;
    ColInfo colour_;
    std::uint16_t depth_;
    std::uint32_t stride_;
    std::uint32_t line_ = 0;
};

// An image source over a whole picture in memory.
class Picture : public ImgSrc {
public:
    // As with Lines, the picture's bytes stay with the caller and must outlive this object.
    Picture(const Bytes& bytes, std::uint32_t space, std::uint16_t depth) : bytes_(bytes), colour_(space), depth_(depth) {}
    Error getBitsPerPixel(std::uint16_t& d) override { d = depth_; return 0; }
    Error getExtent(Rect& e) override { e = Rect{0, std::int32_t(kWidth), 0, std::int32_t(kHeight)}; return 0; }
    // What is delivered is the part of the request that lies both in the buffer's rectangle and in
    // the picture. The combine mode is left unnamed because it is not used: pixels are always
    // written over what the buffer held.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t, Rect& delivered) override
    {
        delivered = requested.intersect(bufferRect).intersect(Rect{0, std::int32_t(kWidth), 0, std::int32_t(kHeight)});
        // The source stride is the packed one, while the buffer's stride is worked out below from
        // its own rectangle's width. The division gives whole bytes a pixel, so this class serves
        // 8 and 24 bits, not bilevel pictures.
        const std::size_t bytes = depth_ / 8, stride = kWidth * bytes;
        std::uint32_t out = 0;
        ImgUtl::bytesPerLine(depth_, std::uint32_t(bufferRect.width), out, 4);
        for (std::int32_t y = delivered.y; y < delivered.y + delivered.height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(buffer) + std::size_t(y - bufferRect.y) * out +
                            std::size_t(delivered.x - bufferRect.x) * bytes,
                        bytes_.data() + std::size_t(y) * stride + std::size_t(delivered.x) * bytes,
                        std::size_t(delivered.width) * bytes);
        return 0;
    }
    const ColInfo* getColInfo() override { return &colour_; }

private:
    const Bytes& bytes_;
    ColInfo colour_;
    std::uint16_t depth_;
};

// Reads a chain to its end in blocks of 64 lines into one buffer that is overwritten each time.
// The stride is asked of the filter itself, because a conversion can change the bytes a line: RGB
// to grey goes in at 24 bits and comes out narrower.
Figure readAllLines(RasFilt& filter)
{
    std::uint32_t stride = 0;
    filter.getBytesPerLine(stride);
    Bytes block(std::size_t(stride) * 64);
    // The watch starts after the buffer is allocated, so only the reading is counted.
    const benchkit::Stopwatch watch;
    for (;;) {
        std::uint32_t got = 0;
        check(filter.readLines(block.data(), 64, got), "reading lines");
        // A read of zero lines is the only way out of the loop, apart from an error, which ends
        // the run in check.
        if (got == 0)
            break;
    }
    return watch.elapsed();
}

// A chain's whole picture, best of the rounds, the chain made anew each time.
Figure chainFigure(const std::function<RasFilt*()>& make)
{
    // A chain is used up once it has been read to the end, so each round needs a new one. Building
    // and deleting it fall outside the time taken by readAllLines. The function passed in must
    // return an object made with new, since it is deleted here.
    Figure best;
    for (int r = 0; r < benchkit::rounds; ++r) {
        RasFilt* chain = make();
        // A constructor has no return value to carry an error code, so the chain is asked for one
        // before its first line is read.
        check(chain->pendingError(), "building a chain");
        best.keepBest(readAllLines(*chain));
        delete chain;
    }
    return best;
}

// For rows that need one number: the processor or the wall time, as benchkit's environment switch
// says.
double chainMs(const std::function<RasFilt*()>& make) { return chainFigure(make).chosen(); }

// The rectangle stages in 65,535-byte strips, as a display reads them.
double stageMs(ImgSrc& stage)
{
    // The number of whole lines that fit in 65,535 bytes at one byte a pixel: 65535 / 3000 = 21,
    // or 63,000 bytes, which fits the buffer below. The picture is then read in 96 strips. The
    // stage's output must therefore be 8 bits a pixel.
    const std::uint32_t lines = 65535 / ((kWidth + 3) / 4 * 4);
    Bytes strip(65536);
    // Unlike a line chain, the one stage serves every round, because each read names its rectangle
    // and nothing has to be rewound.
    return bestMs([&] {
        for (std::uint32_t top = 0; top < kHeight; top += lines) {
            const Rect r{0, std::int32_t(kWidth), std::int32_t(top), std::int32_t(std::min(lines, kHeight - top))};
            Rect got;
            // The same rectangle is given as the buffer's and as the request, so each strip is
            // written from the buffer's first byte.
            check(stage.readRect(strip.data(), r, r, kCombineReplace, got), "reading a stage");
        }
    });
}

// Takes the number of rounds and the picture's path, and prints one "name milliseconds" pair a
// line. The names are the keys main looks up, so they must be changed in both places. The inputs
// of the later conversions (ycbcr, grey, pal) are made before any timing starts.
constexpr const char* kPillowScript = R"(import sys, time
from PIL import Image
rounds = int(sys.argv[1])
rgb = Image.open(sys.argv[2]); rgb.load()
ycbcr = rgb.convert('YCbCr'); grey = rgb.convert('L')
pal = rgb.convert('P', palette=Image.Palette.WEB, dither=Image.Dither.NONE)
def best(name, work):
    t = 1e30
    for _ in range(rounds):
        s = time.perf_counter(); work(); t = min(t, time.perf_counter() - s)
    print(name, t * 1000.0, flush=True)
best('toycbcr', lambda: rgb.convert('YCbCr'))
best('torgb', lambda: ycbcr.convert('RGB'))
best('togrey', lambda: rgb.convert('L'))
best('expand', lambda: pal.convert('RGB'))
best('topalette', lambda: rgb.convert('P', palette=Image.Palette.WEB, dither=Image.Dither.FLOYDSTEINBERG))
best('tobilevel', lambda: grey.convert('1'))
)";

// The format allows no padding between lines; the pictures have none at this width, so the data
// goes out in one write. The file is closed when the function returns, before another program
// opens it.
void writePnm(const Bytes& data, std::uint32_t samples, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << (samples == 3 ? "P6" : "P5") << "\n" << kWidth << " " << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// ImageMagick's -bench on one thread, less the same command without the
// operation (reading the file), a picture.
double magickMs(const std::string& file, const std::string& operation)
{
    // Times ten iterations and returns the seconds of one, or -1 when no figure can be read.
    // runOutput collects only standard output, hence the 2>&1 for a report written to standard
    // error.
    auto seconds = [&](const std::string& op) {
        const std::string text = runOutput("OMP_NUM_THREADS=1 " + std::string(kConvert) + " '" + file + "' -bench 10 " + op +
                                           " null: 2>&1");
        // The elapsed time stands after the user time, as in "0.52u 0:01.20". Skipping the two
        // characters "u " leaves "0:01.20" to be read as minutes and seconds, and 1.20 over ten
        // iterations gives 0.12.
        const auto at = text.find("u ");
        int minutes = 0;
        double s = 0;
        if (text.find("Performance[1]") == std::string::npos || at == std::string::npos ||
            std::sscanf(text.c_str() + at + 2, "%d:%lf", &minutes, &s) != 2)
            return -1.0;
        return (minutes * 60 + s) / 10;
    };
    const double reading = seconds(""), working = seconds(operation);
    // Zero makes row print "-", so a command that gave no figure shows as having none. With 0.12 s
    // for reading and 0.15 s for the whole, the result is 30 ms. The max keeps noise between the
    // two commands from giving a negative time.
    return reading < 0 || working < 0 ? 0 : std::max(0.0, working - reading) * 1000.0;
}

// The JPEG stream as bytes a coded source hands out.
class Coded : public CodedSrc {
public:
    // The stream is held by reference, so it must outlive each decoder that reads from this
    // source.
    Coded(const EncDesc& e, const Bytes& bytes) : CodedSrc(e), bytes_(bytes) {}
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        // Delivers what is left when less than count remains: at 131,072 of 150,000 bytes a
        // request for 65,536 gets 18,928. The lower bound of zero keeps a negative count from
        // becoming a huge size in memcpy.
        delivered = std::max<std::int32_t>(0, std::min<std::int32_t>(count, std::int32_t(bytes_.size()) - at_));
        std::memcpy(buffer, bytes_.data() + at_, std::size_t(delivered));
        at_ += delivered;
        return 0;
    }
    Error seek(std::int32_t offset, std::int32_t, std::int32_t& position) override
    {
        // The offset counts from the start of the stream. Clamping it between 0 and the size keeps
        // the remaining length in read from going negative.
        position = at_ = std::clamp<std::int32_t>(offset, 0, std::int32_t(bytes_.size()));
        return 0;
    }
    ByteSrc* clone() override { return nullptr; }

private:
    const Bytes& bytes_;
    std::int32_t at_ = 0;
};

// The machine's load beside the figures: they are only comparable at
// a like load.
void printLoad(const char* when)
{
    double load[3] = {};
    // getloadavg returns how many of the three averages it could supply; with fewer than three
    // nothing is printed.
    if (getloadavg(load, 3) == 3)
        std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "colour_bench";
    // Must agree with the %-40s in the headings below, or the columns no longer stand under their
    // titles.
    benchkit::nameWidth = 40;
    // atoi gives 0 for a word that is not a number, and max turns that into one round. The mode is
    // looked for only in the second argument, so "colour_bench encode" does not select the
    // encodes: it runs everything, one round each.
    if (argc > 1)
        benchkit::rounds = std::max(1, std::atoi(argv[1]));
    const bool encodesOnly = argc > 2 && std::strcmp(argv[2], "encode") == 0;
    const bool decodesOnly = argc > 2 && std::strcmp(argv[2], "decode") == 0;
    const Bytes rgb = photograph();
    Bytes ycrcb(rgb.size()), grey(std::size_t(kWidth) * kHeight), indexes(std::size_t(kWidth) * kHeight);
    // The kernel takes a count of pixels, 18,000,000 / 3 = 6,000,000, then the target before the
    // source. These inputs are made once, ahead of all timing.
    kernel::RgbToYCrCbKernel(rgb.size() / 3, ycrcb.data(), rgb.data());
    kernel::RgbToGrayKernel(grey.size(), grey.data(), rgb.data());
    // The remainder keeps every index below 6 * 6 * 6 = 216, the entries of the colour cube. Grey
    // 100 at i = 5 gives 705 % 216 = 57. Adding i makes neighbouring pixels differ even where the
    // grey is flat.
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = std::uint8_t((grey[i] * 7 + i) % 216);

    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string rgbFile = dir + "/colour_bench.ppm", greyFile = dir + "/colour_bench.pgm",
                      script = dir + "/colour_bench.py";
    writePnm(rgb, 3, rgbFile);
    writePnm(grey, 1, greyFile);
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
    // script is complete on disk before Python is started.
    std::ofstream(script) << kPillowScript;
    std::map<std::string, double> pillow;
    if (!encodesOnly && !decodesOnly) {
        // Python's error messages are thrown away. If it cannot run the script the text is empty,
        // the map stays empty, and looking up a key then yields 0, which row prints as "-".
        std::istringstream lines(runOutput(std::string(kPython) + " '" + script + "' " + std::to_string(benchkit::rounds) + " '" +
                                           rgbFile + "' 2>/dev/null"));
        std::string name;
        double ms = 0;
        while (lines >> name >> ms)
            pillow[name] = ms;
    }

    std::printf("milliseconds a 3000 x 2000 picture, best of %d; ratio = ours / anchor\n", benchkit::rounds);
    printLoad("at the start");
    std::printf("\n");
    if (!encodesOnly && !decodesOnly) {
        std::printf("%-40s %9s %9s %9s   %7s %7s\n", "conversions (line filters)", "ours", "Pillow", "", "Pillow", "");
        row("RGB to Y, Cb, Cr (RGB2YBR)", chainMs([&] { return new RGB2YBR(new Lines(rgb, kColourRgb, 24)); }),
            pillow["toycbcr"], 0);
        row("Y, Cr, Cb to RGB (YRB2RGB)", chainMs([&] { return new YRB2RGB(new Lines(ycrcb, kColourYCrCb, 24)); }),
            pillow["torgb"], 0);
        row("RGB to grey (RGB2Gray)", chainMs([&] { return new RGB2Gray(new Lines(rgb, kColourRgb, 24)); }), pillow["togrey"], 0);
        row("palette to RGB (Pal2RGB; Pillow: P to RGB)",
            chainMs([&] { return new Pal2RGB(new Lines(indexes, kColourCube666, 8)); }), pillow["expand"], 0);

        std::printf("\n%-40s %9s %9s %9s   %7s %7s\n", "palettes and dithering", "ours", "Pillow", "Magick", "Pillow", "Magick");
        {
            // The palette is passed to the stage by address, so it is declared first and is
            // destroyed after the stage.
            const ColInfo cube(kColourCube666);
            RGB2Pal mapped(new Picture(rgb, kColourRgb, 24), &cube);
            check(mapped.pendingError(), "RGB2Pal");
            row("RGB to 6x6x6 + 40 greys (RGB2Pal, 2x2)", stageMs(mapped), pillow["topalette"], 0);
        }
        row("grey to bilevel, 4x4 ordered (RasGr2Bi)", chainMs([&] { return new RasGr2Bi(new Lines(grey, kColourGrey256, 8), 1); }),
            pillow["tobilevel"], magickMs(greyFile, "-ordered-dither o4x4"));
    }
    // Both handles serve all rounds, so creating them is in no figure. The compressor is needed
    // for the decoding rows too, where it makes the stream that both sides decode.
    tjhandle compressor = tjInitCompress(), decompressor = tjInitDecompress();
    if (!encodesOnly) {
        std::printf("\n%-40s %9s %9s %9s   %7s %7s\n", "JPEG decoding", "ours", "turbo", "", "turbo", "");
        for (const auto& [name, colour] : {std::pair{"grey, quality 85", false}, std::pair{"colour 4:4:4, quality 85", true}}) {
            // A null buffer and a zero length let TurboJPEG allocate the stream itself; such a
            // buffer has to go back through tjFree.
            unsigned char* jpeg = nullptr;
            unsigned long length = 0;
            // The 0 after the width is the pitch and means packed lines. With 4:4:4 the colour
            // components keep the full resolution, so neither decoder has to enlarge them.
            if (tjCompress2(compressor, colour ? rgb.data() : grey.data(), int(kWidth), 0, int(kHeight),
                            colour ? TJPF_RGB : TJPF_GRAY, &jpeg, &length, colour ? TJSAMP_444 : TJSAMP_GRAY, 85,
                            TJFLAG_ACCURATEDCT) != 0) {
                std::fprintf(stderr, "colour_bench: tjCompress2 failed\n");
                return 1;
            }
            // Copied into a vector because Coded reads from one; TurboJPEG's own buffer can then
            // be freed at once.
            const Bytes stream(jpeg, jpeg + length);
            tjFree(jpeg);
            Bytes out(std::size_t(kWidth) * kHeight * 3);
            // colour is captured by a new name because it comes from a structured binding, which a
            // lambda could not capture directly before C++20. The output buffer is made outside,
            // so its allocation is not timed.
            const Figure theirs = bestFigure([&, colour = colour] {
                tjDecompress2(decompressor, stream.data(), static_cast<unsigned long>(stream.size()), out.data(), int(kWidth), 0,
                              int(kHeight), colour ? TJPF_RGB : TJPF_GRAY, TJFLAG_ACCURATEDCT);
            });
            // One depth for each component: grey fills the first place only, colour the first
            // three.
            std::uint8_t depths[4] = {8, 0, 0, 0};
            if (colour)
                depths[1] = depths[2] = 8;
            EncDesc coded(makeCD(Compression::Jpeg, kJpegBaseline), new ColInfo(colour ? kColourYCbCr : kColourGrey256), 1, 0,
                          1, 0, 0, 4, colour ? 3 : 1, depths);
            const ColInfo target(colour ? kColourRgb : kColourGrey256);
            // The bridge receives the addresses of this value and of target. Both live outside the
            // lambda, so they are still there when chainFigure reads the chain after the lambda
            // has returned.
            const double one = 1.0;
            const Figure ours = chainFigure([&, colour = colour]() -> RasFilt* {
                auto* bridge = new Jpeg2Ras(new Coded(coded, stream), kWidth, kHeight, &one, &one, 4, &target, 1);
                // The cast gives both branches of the conditional one pointer type; two unrelated
                // filter classes have no common type of their own.
                return colour ? static_cast<RasFilt*>(new YRB2RGB(bridge)) : bridge;
            });
            row((std::string(name) + (colour ? " to RGB" : "")).c_str(), ours.chosen(), theirs.chosen(), 0);
            benchkit::clocks(ours, theirs);
        }
    }
    if (!decodesOnly)
        std::printf("\n%-40s %9s %9s %9s   %7s %7s\n", "JPEG encoding, quality factor 100", "ours", "turbo", "", "turbo", "");
    for (const auto& [name, colour] : {std::pair{"grey", false}, std::pair{"colour from RGB, 4:2:2", true}}) {
        if (decodesOnly)
            break;
        unsigned char* jpeg = nullptr;
        unsigned long length = 0;
        // The buffer pointer and the length carry over from round to round: the first call
        // allocates, later calls can use the same buffer again, and it is freed once after the
        // last round.
        const Figure theirs = bestFigure([&, colour = colour] {
            tjCompress2(compressor, colour ? rgb.data() : grey.data(), int(kWidth), 0, int(kHeight), colour ? TJPF_RGB : TJPF_GRAY,
                        &jpeg, &length, colour ? TJSAMP_422 : TJSAMP_GRAY, 50, TJFLAG_ACCURATEDCT);
        });
        tjFree(jpeg);
        std::uint8_t depths[4] = {8, 0, 0, 0};
        if (colour)
            depths[1] = depths[2] = 8;
        EncDesc target(makeCD(Compression::Jpeg, kJpegBaseline), new ColInfo(colour ? kColourYCbCr : kColourGrey256), 1, 0, 1,
                       0, 0, 4, colour ? 3 : 1, depths);
        Bytes chunk(65536);
        // The filter chain and the encoder are built and torn down inside the timed work, unlike
        // in chainFigure, where only the reading is timed.
        const Figure ours = bestFigure([&, colour = colour] {
            RasFilt* lines = colour ? static_cast<RasFilt*>(new RGB2YYBR(new Lines(rgb, kColourRgb, 24)))
                                    : new Lines(grey, kColourGrey256, 8);
            // The encoder pulls its lines from the chain as it is read, so the colour conversion
            // is part of our figure.
            Ras2Jpeg encoder(lines, target);
            check(encoder.pendingError(), "the encoder");
            // Each read overwrites the same 64 KiB buffer; the stream is not kept, as only the
            // time is wanted. A count of zero without an error is its end.
            for (;;) {
                std::int32_t got = 0;
                check(encoder.read(chunk.data(), std::int32_t(chunk.size()), got), "encoding");
                if (got <= 0)
                    break;
            }
        });
        row(name, ours.chosen(), theirs.chosen(), 0);
        benchkit::clocks(ours, theirs);
    }
    tjDestroy(compressor);
    tjDestroy(decompressor);
    // The files are removed only now, since the Python and ImageMagick rows above read them. They
    // were written in the encode and decode modes too.
    for (const std::string& f : {rgbFile, greyFile, script})
        std::filesystem::remove(f);
    std::printf("\n");
    printLoad("at the end");
    return 0;
}
