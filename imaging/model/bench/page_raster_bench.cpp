// page_raster_bench — a page composed into one raster and re-encoded, beside
// the same work done by libtiff and by Pillow in the same run:
// - a 300-dpi letter page of one G4 image composed and written as G4 again
//   (no pass-through) beside libtiff's TIFFReadEncodedStrip plus
//   TIFFWriteEncodedStrip (COMPRESSION_CCITTFAX4) of the same strip;
// - a 24-bit page of two photographs composed at 0.5 beside Pillow's
//   resize(NEAREST) and paste onto a white page.
// Prints milliseconds, best of the rounds (first argument, default 5), by
// the wall clock and by the timing thread's processor time on both sides.

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/page.h"
#include "imaging/model/bench/benchpage.h"
#include "imaging/model/pagemap.h"
#include "imaging/raster/bench/benchkit.h"
#include "imaging/raster/ras2img.h"

#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

// The interpreter that runs kPillowScript, so it must have Pillow installed for the second table
// to show figures.
constexpr const char* kPython = "/usr/bin/python3";
using benchpage::kWidth;
using benchpage::kHeight;
using benchpage::letterPage;
using benchpage::setG4PageFields;
using benchpage::describe;
using benchpage::imageOver;
using benchpage::ListPipe;
using benchpage::areaAt;

// A smooth picture with some noise, 3 bytes a pixel.
Bytes photograph(std::uint32_t width, std::uint32_t height, unsigned seed)
{
    // The cast widens the product to size_t before the multiplications, so a large picture can't
    // overflow 32 bits.
    Bytes rgb(std::size_t(width) * height * 3);
    // The fixed seed gives the same picture on each run, which keeps figures from different runs
    // comparable; another seed changes only the noise.
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            // Red ramps with x, green with y and blue with their sum. At x = 800 of 1600 red is
            // 800 * 255 / 1600 = 127, plus noise of 0 to 7 from the remainder by 8.
            p[0] = std::uint8_t((x * 255) / width + random() % 8);
            p[1] = std::uint8_t((y * 255) / height + random() % 8);
            p[2] = std::uint8_t(((x + y) * 127) / (width + height) + random() % 8);
        }
    return rgb;
}

// Reads the source to its end, throws the bytes away and returns how many there were. A nonzero
// return from read stops the loop just as an empty read does, and the count so far is returned.
std::size_t drain(ByteSrc& source)
{
    // Static, so the block is allocated on the first call and not in each timed round. All calls
    // share it, so drain must stay on one thread.
    static Bytes block(65524);
    std::size_t total = 0;
    std::int32_t got = 0;
    while (source.read(block.data(), std::int32_t(block.size()), got) == 0 && got > 0)
        total += std::size_t(got);
    return total;
}

// Pillow's figures for the colour page: milliseconds by the wall clock, then
// by its thread's processor time, each the best of the rounds.
constexpr const char* kPillowScript = R"(import sys, time
from PIL import Image
rounds, a, b = int(sys.argv[1]), Image.open(sys.argv[2]), Image.open(sys.argv[3])
a.load(); b.load()
wall = cpu = 1e30
for _ in range(rounds):
    s, c = time.perf_counter(), time.thread_time()
    page = Image.new('RGB', (1275, 1650), 'white')
    page.paste(a.resize((a.width // 2, a.height // 2), Image.Resampling.NEAREST), (100, 150))
    page.paste(b.resize((b.width // 2, b.height // 2), Image.Resampling.NEAREST), (100, 850))
    wall, cpu = min(wall, time.perf_counter() - s), min(cpu, time.thread_time() - c)
print(wall * 1000.0, cpu * 1000.0)
)";

void writePpm(const Bytes& rgb, std::uint32_t width, std::uint32_t height, const std::string& path)
{
    // Binary mode keeps the pixel bytes as they are on platforms that would translate line ends.
    std::ofstream out(path, std::ios::binary);
    // The P6 header: 255 as the largest sample means one byte a sample, and the single newline
    // after it is where the pixel data begin.
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "page_raster_bench";
    // atoi gives 0 for text that is no number, and max turns that, like zero or a negative count,
    // into one round.
    if (argc > 1)
        benchkit::rounds = std::max(1, std::atoi(argv[1]));
    vexamem_Start();
    const std::string dir = std::filesystem::temp_directory_path().string();

    // The G4 page, written once by libtiff.
    const Bytes bits = letterPage();
    const std::string tif = dir + "/page_raster_bench.tif";
    const Bytes g4 = benchpage::writeG4Page(tif);
    // Opened once, outside the timed rounds; each round then decodes strip 0 again through this
    // handle.
    TIFF* t = TIFFOpen(tif.c_str(), "r");   // libtiff decodes it as the anchor

    std::printf("milliseconds a page, best of %d; ratio = ours / anchor\n\n", benchkit::rounds);
    std::printf("%-34s %9s %9s %9s   %7s %7s\n", "300-dpi letter page, G4 to G4", "ours", "libtiff", "", "libtiff", "");
    {
        // The page is 12240 by 15840 units at 1440 an inch, which is 8.5 by 11 inches, and the
        // image covers all of it.
        Page page(new ListPipe({std::make_shared<PageMetaobj>(NLStr("P", 850), 12240, 15840, Resolution(1440.0, kUnitInch),
                                                              Resolution(1440.0, kUnitInch), 0, nullptr, 0),
                                areaAt(0, 0, 12240, 15840),
                                imageOver(g4, describe(Compression::G4Mmr, kColourBilevel, 1), kWidth, kHeight, 300.0),
                                std::make_shared<EndDocMetaobj>(0)}));
        // Parsed once before the timing, so the rounds measure only the composition and the
        // reading of its output.
        benchkit::check(page.parse(), "page parse");
        // Scales page units to dots: 12240 * 300 / 1440 = 2550 across and 15840 * 300 / 1440 =
        // 3300 down, with no offset.
        const Map toDots(300.0 / 1440.0, 0.0, 300.0 / 1440.0, 0.0);
        ColInfo bilevel(kColourBilevel);
        std::size_t written = 0;
        const benchkit::Figure ours = benchkit::bestFigure([&] {
            RasterRequest request{&toDots, &bilevel, 1, 1, 0};
            ByteSrc* out = nullptr;
            Rect extent;
            benchkit::check(PageMap::buildRaster(page, Rect::make(0, 12240, 0, 15840), request,
                                                 describe(Compression::G4Mmr, kColourBilevel, 1), out, extent, 0),
                            "composition");
            // The output is read to its end inside the round, so any encoding done on reading is
            // timed too. The caller owns the source and deletes it.
            written = drain(*out);
            delete out;
        });
        // Room for the whole decoded page, allocated before the rounds so that libtiff isn't
        // charged for it.
        Bytes strip(bits.size());
        const std::string copy = dir + "/page_raster_bench_out.tif";
        const benchkit::Figure theirs = benchkit::bestFigure([&] {
            TIFFReadEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size()));
            TIFF* w = TIFFOpen(copy.c_str(), "w");
            setG4PageFields(w);
            TIFFWriteEncodedStrip(w, 0, strip.data(), tmsize_t(strip.size()));
            // Closing writes out the directory and whatever is still buffered, so it belongs to
            // the timed work.
            TIFFClose(w);
        });
        benchkit::row("decode, compose, encode", ours.chosen(), theirs.chosen(), 0);
        benchkit::clocks(ours, theirs);
        // Both sizes are of the same picture in G4: ours from the last round, libtiff's from the
        // strip written at the start.
        std::printf("%-34s %9zu %9zu bytes\n", "  G4 written", written, g4.size());
        std::remove(copy.c_str());
    }
    TIFFClose(t);
    std::remove(tif.c_str());

    std::printf("\n%-34s %9s %9s %9s   %7s %7s\n", "24-bit page, two photographs, 0.5", "ours", "Pillow", "", "Pillow", "");
    {
        // The two seeds give the same ramps with different noise.
        const Bytes a = photograph(1600, 1200, 1), b = photograph(1600, 1200, 2);
        const std::string aFile = dir + "/page_raster_bench_a.ppm", bFile = dir + "/page_raster_bench_b.ppm";
        writePpm(a, 1600, 1200, aFile);
        writePpm(b, 1600, 1200, bFile);
        // Page units are pixels here: the photographs at 1440 per inch.
        Page page(new ListPipe({std::make_shared<PageMetaobj>(NLStr("P", 850), 2550, 3300, Resolution(1440.0, kUnitInch),
                                                              Resolution(1440.0, kUnitInch), 0, nullptr, 0),
                                areaAt(200, 300, 1600, 1200),
                                imageOver(a, describe(Compression::None, kColourRgb, 24), 1600, 1200, 1440.0),
                                areaAt(200, 1700, 1600, 1200),
                                imageOver(b, describe(Compression::None, kColourRgb, 24), 1600, 1200, 1440.0),
                                std::make_shared<EndDocMetaobj>(0)}));
        benchkit::check(page.parse(), "page parse");
        // Halves the page to 1275 by 1650 and moves the areas from (200, 300) and (200, 1700) to
        // (100, 150) and (100, 850), 800 by 600 each. The Pillow script has these numbers written
        // in, so a change here needs the same change there.
        const Map half(0.5, 0.0, 0.5, 0.0);
        ColInfo rgb(kColourRgb);
        const benchkit::Figure ours = benchkit::bestFigure([&] {
            RasterRequest request{&half, &rgb, 24, 1, 0};
            ByteSrc* out = nullptr;
            Rect extent;
            benchkit::check(PageMap::buildRaster(page, Rect::make(0, 2550, 0, 3300), request,
                                                 describe(Compression::None, kColourRgb, 24), out, extent, 0),
                            "composition");
            // Here the byte count isn't wanted; the drain only makes sure that the whole page is
            // produced within the round.
            drain(*out);
            delete out;
        });
        const std::string script = dir + "/page_raster_bench.py";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before Python is started on it.
        std::ofstream(script) << kPillowScript;
        // The arguments follow the script's sys.argv order: rounds, first picture, second picture.
        // The quotes keep a temporary path with spaces in one piece, and error text is dropped so
        // that only the two figures are parsed.
        std::istringstream figure(benchkit::runOutput(std::string(kPython) + " '" + script + "' " +
                                                      std::to_string(benchkit::rounds) + " '" + aFile + "' '" + bFile +
                                                      "' 2>/dev/null"));
        benchkit::Figure pillow;
        // Wall clock first, then processor time, in the order the script prints them. Without
        // output the extractions fail and the fields keep what Figure gave them.
        figure >> pillow.wall >> pillow.processor;
        benchkit::row("compose and write", ours.chosen(), pillow.chosen(), 0);
        benchkit::clocks(ours, pillow);
        for (const std::string& f : {aFile, bFile, script})
            std::remove(f.c_str());
    }
    // Both pages lived in inner blocks, so their destructors have run before vexamem stops.
    vexamem_Stop();
    return 0;
}
