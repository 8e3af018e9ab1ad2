// rasterwrite_bench — the TIFF writer beside libtiff's, in the same run:
// 20 text pages of 2550 x 3300 (300 dpi, letter size), held uncompressed,
// written as one G4 file and as one PackBits file, through the toolkit's
// writer (the pages decoded and coded again, the file read out of it) and
// through libtiff's TIFFWriteEncodedStrip (the pages' bits handed over as
// they are, the file written to the page cache). Each figure is the best of
// several rounds, in milliseconds for the 20 pages; both files are compared
// with tiffcmp once.
//
//   rasterwrite_bench [rounds] [g4 | packbits]   (one of the two alone)

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/codecs/cd.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/tests/scriptpipe.h"
#include "imaging/raster/bench/benchkit.h"

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vexa;
using benchkit::bestFigure;
using benchkit::check;
using benchkit::Figure;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPageWidth = 2550, kPageHeight = 3300;
constexpr std::uint32_t kStride = (kPageWidth + 7) / 8;
constexpr int kPages = 20;

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "rasterwrite_bench: %s failed\n", command.c_str());
        std::exit(1);
    }
}

// A text page, black is 1: rows of short strokes on white, as a letter has.
Bytes textPage()
{
    Bytes bits(std::size_t(kStride) * kPageHeight, 0);
    for (std::uint32_t y = 0; y < kPageHeight; ++y) {
        const bool textLine = y > 200 && y < kPageHeight - 200 && (y / 25) % 2 == 0 && y % 25 > 4;
        for (std::uint32_t x = 150; textLine && x < kPageWidth - 150; ++x)
            if ((x * 7 + y * 3) % 11 < 3 && (x / 40) % 5 != 4)
                bits[std::size_t(y) * kStride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
    return bits;
}

// libtiff's file of the pages in one compression, a strip a page.
void writeLibtiff(const std::string& path, const Bytes& page, std::uint16_t compression)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    check(tif == nullptr, "TIFFOpen");
    for (int i = 0; i < kPages; ++i) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kPageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kPageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kPageHeight);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, i, kPages);
        check(TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(page.data()), tmsize_t(page.size())) < 0,
              "TIFFWriteEncodedStrip");
        check(!TIFFWriteDirectory(tif), "TIFFWriteDirectory");
    }
    TIFFClose(tif);
}

// The pages as the toolkit's reader gives them, each asking for the
// compression wanted over its uncompressed data.
test::ScriptPipe::Script pagesAs(const std::vector<std::shared_ptr<Metaobj>>& images, Compression compression)
{
    test::ScriptPipe::Script script;
    for (const auto& m : images) {
        auto& image = static_cast<ImageMetaobj&>(*m);
        const EncDesc& e = *image.presentationEncoding();
        const std::uint8_t depths[4] = {1, 0, 0, 0};
        auto* wanted = new EncDesc(makeCD(compression), new ColInfo(kColourBilevel), 1, 0, 1, 0, e.negative(), 1, 1,
                                   depths);
        auto* coded = static_cast<CodedSrc*>(image.coded()->clone());
        script.push_back(std::make_shared<ImageMetaobj>(
            NLStr("", 850), image.width(), image.height(), image.dataXResolution(), image.dataYResolution(),
            image.width(), image.height(), image.xResolution(), image.yResolution(), coded, wanted));
    }
    return script;
}

// Our file of the pages: the writer started through the built-in module and
// read out in blocks (into the file when one is given).
std::size_t writeOurs(const test::ScriptPipe::Script& script, Bytes* file = nullptr)
{
    const Str name("TIFF_V6");
    ByteSrc* made = nullptr;
    check(BuiltinDsGenerate(new test::ScriptPipe(script), &name, nullptr, &made), "starting the writer");
    std::unique_ptr<ByteSrc> writer(made);
    constexpr std::int32_t kBlock = 1 << 20;
    static Bytes block(kBlock);
    std::size_t total = 0;
    for (;;) {
        std::int32_t got = 0;
        check(vexaIsError(writer->read(block.data(), kBlock, got)) ? 1 : 0, "writing");
        total += std::size_t(got);
        if (file)
            file->insert(file->end(), block.begin(), block.begin() + got);
        if (got < kBlock)
            return total;
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchkit::program = "rasterwrite_bench";
    benchkit::nameWidth = 38;
    if (argc > 1)
        benchkit::rounds = std::max(1, std::atoi(argv[1]));
    const std::string dir = std::filesystem::temp_directory_path().string() + "/rasterwrite_bench";
    std::filesystem::create_directories(dir);
    const Bytes page = textPage();
    const std::string plain = dir + "/pages-none.tif";
    writeLibtiff(plain, page, COMPRESSION_NONE);
    std::ifstream in(plain, std::ios::binary);
    const Bytes source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::shared_ptr<Metaobj>> images;
    {
        auto* bytes = new BuffSrc(source.data(), std::int32_t(source.size()), false);
        bytes->setComplete();
        const Str name("TIFF_V6");
        MOPipe* made = nullptr;
        check(BuiltinDsParse(bytes, &name, nullptr, 0, &made), "starting the reader");
        std::unique_ptr<MOPipe> pipe(made);
        for (;;) {
            Metaobj* m = nullptr;
            check(vexaIsError(pipe->getNext(m)) ? 1 : 0, "reading the pages");
            if (!m || m->queryType() == kMetaEnd) {
                delete m;
                break;
            }
            if (m->queryType() == kMetaImage)
                images.emplace_back(m);
            else
                delete m;
        }
        check(images.size() != std::size_t(kPages), "counting the pages");
    }

    std::printf("milliseconds for %d pages, best of %d; ratio = ours / libtiff\n\n", kPages, benchkit::rounds);
    std::printf("%-38s %9s %9s   %7s\n", "TIFF", "ours", "libtiff", "libtiff");
    struct Case {
        const char* what;
        Compression ours;
        std::uint16_t theirs;
        const char* name;
    } cases[] = {
        {"20 pages of 2550 x 3300, G4", Compression::G4Mmr, COMPRESSION_CCITTFAX4, "g4"},
        {"20 pages of 2550 x 3300, PackBits", Compression::PackBits, COMPRESSION_PACKBITS, "packbits"},
    };
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Case& c : cases) {
        if (!only.empty() && only != c.name)
            continue;
        const auto script = pagesAs(images, c.ours);
        const std::string theirsPath = dir + "/libtiff-" + c.name + ".tif";
        const Figure ours = bestFigure([&] { writeOurs(script); });
        Bytes file;
        writeOurs(script, &file);
        const Figure theirs = bestFigure([&] { writeLibtiff(theirsPath, page, c.theirs); });
        const std::string oursPath = dir + "/ours-" + c.name + ".tif";
        std::ofstream(oursPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                        std::streamsize(file.size()));
        // The same pages either way.
        run("tiffcmp -t '" + oursPath + "' '" + theirsPath + "' > /dev/null");
        std::printf("%-38s %9.2f %9.2f   %6.2fx   (%zu and %ju bytes)\n", c.what, ours.chosen(), theirs.chosen(),
                    ours.chosen() / theirs.chosen(), file.size(), std::uintmax_t(std::filesystem::file_size(theirsPath)));
        benchkit::clocks(ours, theirs);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
