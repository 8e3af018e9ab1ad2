// rasterread_bench — raster files read through the toolkit's readers and
// decoded through its codecs, beside other readers of the same files in
// the same run: a 20-page 300-dpi G4 TIFF and a PackBits colour TIFF beside
// libtiff's TIFFReadEncodedStrip and Pillow; BMP, GIF and PCX files beside
// Pillow's Image.open().load() and netpbm's bmptopnm, giftopnm and pcxtoppm.
// The 20 pages again, as G4 and as PackBits, through a page: the document
// read through the exports and every page rendered into uncompressed
// bilevel bytes, beside libtiff's strip reads of the same files.
// Each figure is the best of several rounds, in milliseconds a file; ours
// and libtiff's read the file from memory and the page cache, Pillow's are
// timed in its own process, netpbm's are whole runs of the program.
//
//   rasterread_bench [rounds] [pages [g4|packbits]]   (pages: only the TIFFs through a page, or one of them)

#include "imaging/api/bytesrc.h"
#include "imaging/api/vexaapi.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/mopipe.h"
#include "imaging/raster/bench/benchkit.h"
#include "imaging/raster/rasfilt.h"

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

constexpr const char* kPython = "/usr/bin/python3";
constexpr std::uint32_t kPageWidth = 2550, kPageHeight = 3300;   // 300 dpi, letter size
constexpr std::uint32_t kPhotoWidth = 3000, kPhotoHeight = 2000;
constexpr int kPages = 20;

// Runs a shell command and ends the program if it fails, so a missing converter stops the bench
// before it times anything with an incomplete set of files. The working directory is then left
// behind, as main removes it only at its end.
void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "rasterread_bench: %s failed\n", command.c_str());
        std::exit(1);
    }
}

// A file that cannot be opened comes back as no bytes, without an error here; the reader given
// them has to report it.
Bytes slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text page: rows of short strokes on white, as a scanned letter has.
void writePage(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << kPageWidth << " " << kPageHeight << "\n";
    // Rows of this format start on a byte, so 2550 pixels take 319 bytes with two spare bits, and
    // a set bit is black.
    const std::uint32_t stride = (kPageWidth + 7) / 8;
    std::vector<char> row(stride);
    for (std::uint32_t y = 0; y < kPageHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // Bands of 25 rows are used in turn for text and for spacing, and the first five rows of a
        // text band stay white. The first strokes thus fall on rows 205 to 224 and the next on 255
        // to 274.
        const bool textLine = y > 200 && y < kPageHeight - 200 && (y / 25) % 2 == 0 && y % 25 > 4;
        // About three pixels in eleven are inked, on a slant that shifts with each row. After
        // every 160 columns, 40 are left white like the gap between words. On a spacing row the
        // loop ends at once.
        for (std::uint32_t x = 150; textLine && x < kPageWidth - 150; ++x)
            if ((x * 7 + y * 3) % 11 < 3 && (x / 40) % 5 != 4)
                row[x / 8] = char(row[x / 8] | 0x80 >> (x % 8));
        out.write(row.data(), std::streamsize(stride));
    }
}

// A photograph-like picture: smooth shading; or one of at most 256 colours.
void writePhoto(const std::string& path, bool fewColours)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kPhotoWidth << " " << kPhotoHeight << "\n255\n";
    std::vector<char> row(3 * kPhotoWidth);
    for (std::uint32_t y = 0; y < kPhotoHeight; ++y) {
        for (std::uint32_t x = 0; x < kPhotoWidth; ++x) {
            // The sums run past 255 (red reaches 249 + 222 = 471), and the cast to char below
            // keeps their low eight bits, so the shading starts again from dark where it
            // overflows.
            std::uint32_t r = x / 12 + y / 9, g = x / 7, b = (x + 2 * y) / 16;
            // Steps of 32, 64 and 32 leave 8, 4 and 8 levels once cut to a byte, so at most 256
            // colours, as many as a GIF or an 8-bit PCX palette can hold.
            if (fewColours) {
                r = (r / 32) * 32;
                g = (g / 64) * 64;
                b = (b / 32) * 32;
            }
            row[3 * x] = char(r), row[3 * x + 1] = char(g), row[3 * x + 2] = char(b);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
}

// Every image of the file read through our reader and decoded to its lines.
void readOurs(const Bytes& file, const char* format, int expectedImages)
{
    auto* source = new BuffSrc(file.data(), std::int32_t(file.size()), false);
    source->setComplete();
    const Str name(format);
    MOPipe* made = nullptr;
    // Throughout this program the first argument of check is non-zero on failure, so conditions
    // are written as what went wrong, not as what is expected.
    check(BuiltinDsParse(source, &name, nullptr, 0, &made), "starting the reader");
    std::unique_ptr<MOPipe> pipe(made);
    std::vector<std::uint8_t> lines;
    int images = 0;
    // The stream is walked up to its end object. Objects that are not images are passed over, and
    // held deletes each one before the next is fetched.
    for (;;) {
        Metaobj* m = nullptr;
        check(vexaIsError(pipe->getNext(m)) ? 1 : 0, "reading the stream");
        std::unique_ptr<Metaobj> held(m);
        if (m->queryType() == kMetaEnd)
            break;
        if (m->queryType() != kMetaImage)
            continue;
        auto& image = static_cast<ImageMetaobj&>(*m);
        RasFilt* opened = nullptr;
        check(vexaIsError(image.openRaster(opened, nullptr, nullptr, nullptr, 0, 1)) ? 1 : 0, "opening an image");
        // Declared after held, so the raster is destroyed before the image object that opened it.
        std::unique_ptr<RasFilt> raster(opened);
        std::uint32_t stride = 0;
        raster->getBytesPerLine(stride);
        // One buffer of 64 lines serves all images; it grows only if a later image has longer
        // lines, which keeps allocation out of most of the timed work.
        lines.resize(std::size_t(stride) * 64);
        std::int32_t width = 0, height = 0, decoded = 0;
        check(image.queryImageSize(width, height), "the image's size");
        // got starts at 1 only to enter the loop. Each pass adds what was delivered, and a read of
        // nothing ends it: 3300 lines in full blocks are 51 reads of 64, one of 36 and one of 0.
        for (std::uint32_t got = 1; got > 0; decoded += std::int32_t(got))
            check(vexaIsError(raster->readLines(lines.data(), 64, got)) ? 1 : 0, "decoding");
        // A decoder that stops early without an error would look fast, so the lines are counted
        // against the image's own height.
        check(decoded != height, "decoding every line");
        ++images;
    }
    check(images != expectedImages, "counting the images");
}

// The file read as a document through the exports and every page rendered
// at 300 per inch into uncompressed bilevel bytes, read in 64 KiB blocks.
void readThroughPages(Bytes& file, SimHandle manager, int expectedPages, std::uint64_t* fingerprint = nullptr)
{
    rcStruct rc{44, 0};
    SimHandle source = 0, document = 0;
    check(SimTbsCreateByteBufferSrc(file.data(), std::uint32_t(file.size()), 0, &source, &rc), "the file's source");
    check(SimTbsSetByteSrcComplete(source, &rc), "completing the source");
    check(SimTbsCreateDocFromSource(source, manager, "TIFF_V6", nullptr, 0, nullptr, 0, &document, 0, &rc),
          "reading the document");
    std::uint32_t pages = 0;
    check(SimTbsQueryNumDocPages(document, &pages, &rc), "counting the pages");
    check(int(pages) != expectedPages, "the number of pages");
    // Static, so the 64 KiB are allocated and cleared once and not in each timed round.
    static Bytes chunk(1 << 16);
    for (std::uint32_t i = 0; i < pages; ++i) {
        SimHandle page = 0;
        check(SimTbsQueryDocPage(document, i, &page, &rc), "a page");
        SimRegion region{0, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
        SimRationalPair size{{0, 1}, {0, 1}}, resolution{{300, 1}, {300, 1}};
        SimHandle bytes = 0;
        std::uint32_t bytesPerLine = 0, lines = 0;
        check(SimTbsCreateByteSrcFromPage(page, &region, 0, &size, 0, &resolution, 1, 0, 0, 1, 1, 1,
                                          "SIMCOMP_UNCOMPRESSED", 0, 0, 0, nullptr, nullptr, &bytes, &bytesPerLine,
                                          &lines, 0, &rc),
              "rendering a page");
        std::size_t total = 0;
        std::uint32_t got = 0;
        // A failed read and the end of the data both leave this loop; the byte total checked
        // afterwards tells them apart.
        while (SimTbsReadByteSrc(bytes, chunk.data(), std::uint32_t(chunk.size()), &got, 0, &rc) == 0 && got > 0) {
            total += got;
            // Asked for only outside the timed rounds, since it copies each block. The running
            // value is multiplied before the next block's is added, so the order of the blocks
            // counts as well as their content.
            if (fingerprint)
                *fingerprint = *fingerprint * 1099511628211ull + benchkit::fingerprint(Bytes(chunk.begin(), chunk.begin() + got));
        }
        SimTbsDestroySrc(bytes, &rc);
        // The lines must also come to the page's full height, which holds because the rendering
        // resolution is the 300 per inch the files were made with.
        check(total != std::size_t(bytesPerLine) * lines || lines != kPageHeight, "reading every byte of a page");
    }
    // Taken down in reverse order: the document goes before the source it was read from.
    SimTbsDestroyDoc(document, &rc);
    SimTbsDestroySrc(source, &rc);
}

// libtiff's decoding of every strip of every directory.
void readLibtiff(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    check(tif == nullptr, "TIFFOpen");
    std::vector<std::uint8_t> buffer;
    // Opening the file has already read the first directory, so its strips are decoded before
    // moving on; TIFFReadDirectory returns 0 after the last one.
    do {
        // The strip size belongs to the current directory and is asked for again on each page.
        buffer.resize(std::size_t(TIFFStripSize(tif)));
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
            check(TIFFReadEncodedStrip(tif, s, buffer.data(), tmsize_t(buffer.size())) < 0, "TIFFReadEncodedStrip");
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
}

// Pillow's open and load of every frame, best of the rounds: "path milliseconds" a line.
constexpr const char* kPillowScript = R"(import sys, time
from PIL import Image
rounds = int(sys.argv[1])
for path in sys.argv[2:]:
    best = 1e30
    for r in range(rounds):
        start = time.perf_counter()
        im = Image.open(path)
        frames = getattr(im, "n_frames", 1)
        for i in range(frames):
            im.seek(i)
            im.load()
        best = min(best, (time.perf_counter() - start) * 1000)
    print(path, best)
)";

// Times the files in one Python process and returns milliseconds by path. The map is empty when
// Python or its imaging module is absent, so the bench goes on without those figures instead of
// stopping.
std::map<std::string, double> pillowFigures(const std::string& dir, const std::vector<std::string>& files)
{
    std::map<std::string, double> figures;
    if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        return figures;
    const std::string script = dir + "/rasterread_bench.py";
    std::ofstream(script) << kPillowScript;
    // The script gets the same number of rounds, so its best figure is drawn from as many tries as
    // ours.
    std::string command = std::string(kPython) + " '" + script + "' " + std::to_string(benchkit::rounds);
    for (const std::string& f : files)
        command += " '" + f + "'";
    std::istringstream lines(runOutput(command));
    std::string path;
    // Path and figure are split at white space, so the paths handed over must not contain any.
    for (double ms; lines >> path >> ms;)
        figures[path] = ms;
    return figures;
}

// A netpbm reader's whole run over the file, its picture thrown away.
double netpbmMs(const char* tool, const std::string& path)
{
    const std::string command = std::string(tool) + " '" + path + "' > /dev/null 2>&1";
    return bestMs([&] { run(command); });
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "rasterread_bench";
    benchkit::nameWidth = 38;
    // An argument that is not a number reads as 0 and is raised to 1, so there is at least one
    // round to take the best of.
    if (argc > 1)
        benchkit::rounds = std::max(1, std::atoi(argv[1]));
    const std::string dir = std::filesystem::temp_directory_path().string() + "/rasterread_bench";
    std::filesystem::create_directories(dir);
    const std::string page = dir + "/page.pbm", photo = dir + "/photo.ppm", few = dir + "/few.ppm";
    writePage(page);
    writePhoto(photo, false);
    writePhoto(few, true);
    const std::string g4 = dir + "/pages-g4.tif", packbits = dir + "/photo-packbits.tif", bmp = dir + "/photo.bmp",
                      gif = dir + "/few.gif", pcx24 = dir + "/photo-24.pcx", pcx8 = dir + "/few-8.pcx";
    run("pnmtotiff -xresolution 300 -yresolution 300 < '" + page + "' > '" + dir + "/page.tif' 2>/dev/null");
    std::string pages;
    // The single page is named twenty times on the command line, and tiffcp writes one directory
    // for each, which makes the multi-page file.
    for (int i = 0; i < kPages; ++i)
        pages += " '" + dir + "/page.tif'";
    run("tiffcp -c g4" + pages + " '" + g4 + "'");
    // Through a page: white as 0, as scanners and fax write bilevel TIFF,
    // so the reader's lines are the inverse of the page's.
    run("pnmtotiff -miniswhite -xresolution 300 -yresolution 300 < '" + page + "' > '" + dir + "/page-mw.tif' 2>/dev/null");
    std::string whitePages;
    for (int i = 0; i < kPages; ++i)
        whitePages += " '" + dir + "/page-mw.tif'";
    const std::string g4Pages = dir + "/pages-mw-g4.tif", packbitsPages = dir + "/pages-mw-packbits.tif";
    run("tiffcp -c g4" + whitePages + " '" + g4Pages + "'");
    run("tiffcp -c packbits" + whitePages + " '" + packbitsPages + "'");
    run("pnmtotiff < '" + photo + "' > '" + dir + "/photo.tif' 2>/dev/null");
    // Sixteen rows a strip cut the 2000 rows into 125 strips, each decoded by a call of its own on
    // the libtiff side.
    run("tiffcp -c packbits -r 16 '" + dir + "/photo.tif' '" + packbits + "'");
    run("ppmtobmp -bpp 24 '" + photo + "' > '" + bmp + "' 2>/dev/null");
    // Made from the picture of few colours because ppmtogif refuses one with more than 256.
    run("ppmtogif '" + few + "' > '" + gif + "' 2>/dev/null");
    run("ppmtopcx -24bit '" + photo + "' > '" + pcx24 + "' 2>/dev/null");
    run("ppmtopcx -8bit '" + few + "' > '" + pcx8 + "' 2>/dev/null");
    const bool onlyPages = argc > 2 && std::string(argv[2]) == "pages";
    // Not const, because figures are looked up with the index operator, which enters 0 for a path
    // that has none. The table rows below therefore get 0 where Pillow was not run.
    auto pillow = onlyPages ? std::map<std::string, double>{} : pillowFigures(dir, {g4, packbits, bmp, gif, pcx24, pcx8});
    if (pillow.empty() && !onlyPages)
        std::printf("(Pillow gave no figures: %s cannot import PIL)\n", kPython);

    std::printf("milliseconds a file, best of %d; ratio = ours / anchor; %s\n\n", benchkit::rounds,
                benchkit::loadAverage().c_str());
    std::printf("%-38s %9s %9s %9s   %7s %7s\n", "TIFF", "ours", "libtiff", "Pillow", "libtiff", "Pillow");
    if (!onlyPages) {
        // Loaded outside the timed function, so our figure holds reading and decoding but no file
        // access.
        const Bytes file = slurp(g4);
        const Figure ours = bestFigure([&] { readOurs(file, "TIFF_V6", kPages); });
        const Figure theirs = bestFigure([&] { readLibtiff(g4); });
        row("20 pages of 2550 x 3300, G4", ours.chosen(), theirs.chosen(), pillow[g4]);
        benchkit::clocks(ours, theirs);
    }
    if (!onlyPages) {
        const Bytes file = slurp(packbits);
        const Figure ours = bestFigure([&] { readOurs(file, "TIFF_V6", 1); });
        const Figure theirs = bestFigure([&] { readLibtiff(packbits); });
        row("3000 x 2000 RGB, PackBits", ours.chosen(), theirs.chosen(), pillow[packbits]);
        benchkit::clocks(ours, theirs);
    }
    std::printf("\n%-38s %9s %9s %9s   %7s %7s\n", "TIFF through a page", "ours", "libtiff", "", "libtiff", "");
    {
        rcStruct rc{44, 0};
        SimHandle manager = 0;
        // The toolkit and its manager are started once for both files and outside the timed
        // rounds, so their cost is in neither figure.
        check(SimTbsInitialize(0, nullptr, &rc), "starting the toolkit");
        check(SimTbsCreateDSMgr(&manager, &rc), "the data-stream manager");
        for (const auto& [what, path] : {std::pair{"20 pages of 2550 x 3300, G4", g4Pages},
                                         std::pair{"20 pages, PackBits", packbitsPages}}) {
            // The optional third argument picks one file: "g4" keeps the first, and anything else
            // keeps the PackBits one.
            if (argc > 3 && std::string(what).find(argv[3] == std::string("g4") ? "G4" : "PackBits") == std::string::npos)
                continue;
            // Not const, since the export that makes the source is given a pointer to writable
            // bytes.
            Bytes file = slurp(path);
            const Figure ours = bestFigure([&] { readThroughPages(file, manager, kPages); });
            // A C++17 lambda cannot capture a structured binding by name, so path is handed over
            // through an initialised capture.
            const Figure theirs = bestFigure([&, path = path] { readLibtiff(path); });
            row(what, ours.chosen(), theirs.chosen(), 0);
            benchkit::clocks(ours, theirs);
            std::uint64_t print = 0;
            // One more pass, after the timing, computes the fingerprint, so its cost does not
            // enter the figures.
            readThroughPages(file, manager, kPages, &print);
            std::printf("%-38s (the pages' bytes: %016llx, the same before and after a change)\n", "",
                        static_cast<unsigned long long>(print));
        }
        SimTbsDestroyDSMgr(manager, &rc);
        SimTbsTerminate(&rc);
    }
    std::printf("\n%-38s %9s %9s %9s   %7s %7s\n", "BMP, GIF, PCX", "ours", "Pillow", "netpbm", "Pillow", "netpbm");
    struct Case {
        const char* what;
        std::string path;
        const char* format;
        const char* tool;
    } cases[] = {
        {"BMP 3000 x 2000, 24 bits", bmp, "KW7_BMP", "bmptopnm"},
        {"GIF 3000 x 2000, 256 colours", gif, "GIF", "giftopnm"},
        {"PCX 3000 x 2000, 3 planes of 8 bits", pcx24, "PCX", "pcxtoppm"},
        {"PCX 3000 x 2000, 8 bits and palette", pcx8, "PCX", "pcxtoppm"},
    };
    for (const Case& c : cases) {
        if (onlyPages)
            break;
        const Bytes file = slurp(c.path);
        const double ours = bestMs([&] { readOurs(file, c.format, 1); });
        // The last column covers starting the netpbm program and loading the file as well as
        // decoding, while ours starts with the file in memory, so the two are not like for like on
        // small files.
        row(c.what, ours, pillow[c.path], netpbmMs(c.tool, c.path));
    }
    std::filesystem::remove_all(dir);
    std::printf("\nat the end: %s\n", benchkit::loadAverage().c_str());
    return 0;
}
