// The raster file readers over the corpus that libtiff's tools, ImageMagick,
// netpbm and Pillow wrote (tests/data/make-corpus.sh): the metaobject stream
// of each file, and its images decoded through the codecs beside the
// pictures tifftopnm's source, bmptopnm, giftopnm, pcxtoppm and ImageMagick
// give; then the files they refuse, and hostile mutations of all of them.

#include "imaging/rasterformats/tests/fuzz/rasterfileany.h"
#include "imaging/rasterformats/tests/rastertesting.h"

#include <filesystem>
#include <random>

namespace {

using namespace vexa;
using namespace vexa::test;

// Drives the readers over a table of corpus files and compares what comes out with an expected
// stream and reference pictures. Each case goes from raw bytes through format detection, a reader,
// a full drain, a rewind and a clone. Other tests compare compressed TIFF files with an
// uncompressed one, expect certain files to be refused, and feed damaged copies to the readers.
// The strings below list a stream's metaobjects in order; 512 stands in them once for each picture
// of a case, so three pages hold it three times.
constexpr const char* kTiffPages = "64 66 1024 512 128 66 1024 512 128 66 1024 512 128 128 256";
// The same frame as above with the page group 66 1024 512 128 once instead of three times.
constexpr const char* kOneTiffPage = "64 66 1024 512 128 128 256";
constexpr const char* kOneBitmap = "512 256";
// Shared by the single-image GIF and PCX cases, which have a page group but not the leading 64 of
// the TIFF and DCX strings.
constexpr const char* kOnePage = "66 1024 512 128 256";

struct CorpusCase {
    const char* file;
    // The name the reader is started with. For TIFF it may be one of several variants, such as
    // TIFF_V6_SS, that lead to the same stream.
    const char* format;
    const char* shape;
    std::vector<const char*> pictures;   // the reference of each image, in order
};

// The table is built once, on the first call, and stays alive for the run, so references into it
// remain valid.
const std::vector<CorpusCase>& corpusCases()
{
    // The bilevel TIFF files hold the same three pages whatever their compression, byte order or
    // polarity, so they share one list of references.
    static const std::vector<const char*> pages = {"tiff-bilevel-1.pnm", "tiff-bilevel-2.pnm", "tiff-bilevel-3.pnm"};
    static const std::vector<CorpusCase> cases = {
        {"tiff-bilevel-none-B.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-none-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-packbits-B.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-packbits-L.tif", "TIFF_V6_SS", kTiffPages, pages},
        {"tiff-bilevel-g3-B.tif", "TIFF_V6_FF", kTiffPages, pages},
        {"tiff-bilevel-g3-L.tif", "TIFF_V6_FS", kTiffPages, pages},
        {"tiff-bilevel-g3-2d-B.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-g3-2d-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-g4-B.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-g4-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-g4-lsb2msb-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-packbits-strips-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-g3-strips-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-g4-strips-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-white-none-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-white-packbits-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-bilevel-white-g4-L.tif", "TIFF_V6", kTiffPages, pages},
        {"tiff-grey-none-B.tif", "TIFF_V6", kOneTiffPage, {"tiff-grey.pnm"}},
        {"tiff-grey-packbits-L.tif", "TIFF_V6", kOneTiffPage, {"tiff-grey.pnm"}},
        {"tiff-grey-nounit.tif", "TIFF_V6", kOneTiffPage, {"tiff-grey.pnm"}},
        {"tiff-rgb-none-L.tif", "TIFF_V6", kOneTiffPage, {"tiff-rgb.pnm"}},
        {"tiff-rgb-packbits-B.tif", "TIFF_V6", kOneTiffPage, {"tiff-rgb.pnm"}},
        {"tiff-palette8.tif", "TIFF_V6", kOneTiffPage, {"tiff-palette8.pnm"}},
        {"tiff-palette4.tif", "TIFF_V6", kOneTiffPage, {"tiff-palette4.pnm"}},
        {"tiff-rgba-none-L.tif", "TIFF_V6", kOneTiffPage, {"tiff-rgba-none-L.pnm"}},
        {"bmp-1bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-1bit.pnm"}},
        {"bmp-4bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-4bit.pnm"}},
        {"bmp-8bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-8bit.pnm"}},
        {"bmp-24bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-24bit.pnm"}},
        {"bmp-core-8bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-core-8bit.pnm"}},
        {"bmp-core-24bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-core-24bit.pnm"}},
        {"bmp-rle4.bmp", "KW7_BMP", kOneBitmap, {"bmp-rle4.pnm"}},
        {"bmp-rle8.bmp", "KW7_BMP", kOneBitmap, {"bmp-rle8.pnm"}},
        {"bmp-v4-24bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-v4-24bit.pnm"}},
        {"bmp-v5-24bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-v5-24bit.pnm"}},
        {"bmp-pillow-1bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-pillow-1bit.pnm"}},
        {"bmp-pillow-8bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-pillow-8bit.pnm"}},
        {"bmp-pillow-24bit.bmp", "KW7_BMP", kOneBitmap, {"bmp-pillow-24bit.pnm"}},
        {"bmp-array.bmp", "KW7_BMP", "512 512 256", {"bmp-array-1.pnm", "bmp-array-2.pnm"}},
        {"gif-2.gif", "GIF", kOnePage, {"gif-2.pnm"}},
        {"gif-4.gif", "GIF", kOnePage, {"gif-4.pnm"}},
        {"gif-16.gif", "GIF", kOnePage, {"gif-16.pnm"}},
        {"gif-256.gif", "GIF", kOnePage, {"gif-256.pnm"}},
        {"gif-interlaced.gif", "GIF", kOnePage, {"gif-interlaced.pnm"}},
        {"gif-pillow.gif", "GIF", kOnePage, {"gif-pillow.pnm"}},
        {"gif-frames.gif", "GIF", "66 1024 512 1024 512 128 256", {"gif-frames-1.pnm", "gif-frames-2.pnm"}},
        {"pcx-1x1.pcx", "PCX", kOnePage, {"pcx-1x1.pnm"}},
        {"pcx-1x2.pcx", "PCX", kOnePage, {"pcx-1x2.pnm"}},
        {"pcx-1x4.pcx", "PCX", kOnePage, {"pcx-1x4.pnm"}},
        {"pcx-4x1.pcx", "PCX", kOnePage, {"pcx-4x1.pnm"}},
        {"pcx-8x1.pcx", "PCX", kOnePage, {"pcx-8x1.pnm"}},
        {"pcx-8x3.pcx", "PCX", kOnePage, {"pcx-8x3.pnm"}},
        {"pcx-pillow-8x1.pcx", "PCX", kOnePage, {"pcx-pillow-8x1.pnm"}},
        {"pcx-pillow-8x3.pcx", "PCX", kOnePage, {"pcx-pillow-8x3.pnm"}},
        {"dcx-3pages.dcx", "DCX", "64 66 1024 512 128 66 1024 512 128 66 1024 512 128 128 256",
         {"dcx-3pages-1.pnm", "dcx-3pages-2.pnm", "dcx-3pages-3.pnm"}},
    };
    return cases;
}

TEST(RasterCorpus, EveryFileGivesItsStreamAndItsPicturesAsTheOtherReadersSeeThem)
{
    for (const CorpusCase& c : corpusCases()) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = corpusFile(c.file);
        // An unreadable or missing file would otherwise show up as a confusing failure of the
        // reader. An ASSERT here leaves the whole test, so the files after it in the table are not
        // tried.
        ASSERT_FALSE(bytes.empty());
        // The format is recognised from the bytes, and the reader is the one
        // the module starts for it.
        {
            BuffSrc probe(bytes.data(), std::int32_t(bytes.size()), false);
            Str found;
            ASSERT_EQ(BuiltinDsDetermine(&probe, &found), 0u);
            // Just the first four characters are compared, because the table may name a variant
            // that the detection does not: TIFF_V6_FF and TIFF_V6 both give TIFF. GIF is shorter
            // than four and is compared whole.
            const std::string name(found.text(), found.length());
            EXPECT_EQ(name.substr(0, 4), std::string(c.format).substr(0, 4));
        }
        auto pipe = readerOf(bytes, c.format);
        ASSERT_NE(pipe, nullptr);
        Stream s = drain(*pipe);
        EXPECT_EQ(s.error, 0u);
        EXPECT_EQ(s.shape, c.shape);
        // The counts must agree before the loop below, which indexes the images of the stream by
        // the positions of the pictures.
        ASSERT_EQ(s.count(kMetaImage), c.pictures.size());
        for (std::size_t i = 0; i < c.pictures.size(); ++i)
            EXPECT_EQ(rgbOfImage(s.nth<ImageMetaobj>(kMetaImage, i)), rgbOfPnm(corpusPath(c.pictures[i])))
                << "image " << i + 1;
        // After the end the end again, and from the start the same stream.
        Metaobj* again = nullptr;
        ASSERT_EQ(pipe->getNext(again), 0u);
        // A caller that reads on past the end is given a further end object with success, not a
        // null pointer or an error.
        EXPECT_EQ(again->queryType(), kMetaEnd);
        delete again;
        std::int32_t at = -1;
        ASSERT_EQ(pipe->seek(0, kSeekStart, at), 0u);
        // The second pass compares just the shape; the pixels were checked on the first.
        EXPECT_EQ(drain(*pipe).shape, c.shape);
        // A clone made once everything was read sees all of it from its start.
        std::unique_ptr<MOPipe> clone(pipe->clone());
        ASSERT_NE(clone, nullptr);
        ASSERT_EQ(clone->seek(0, kSeekStart, at), 0u);
        Stream again2 = drain(*clone);
        EXPECT_EQ(again2.shape, c.shape);
        EXPECT_EQ(again2.count(kMetaImage), c.pictures.size());
    }
}

// Every compressed TIFF of the corpus decodes to what the uncompressed one
// holds, page by page, in either byte order.
TEST(RasterCorpus, TiffCompressionsDecodeToTheUncompressedPages)
{
    // Gives the decoded pages of one file in order. The stream's error is not looked at here;
    // missing pages show when the vectors are compared.
    auto pagesOf = [](const char* file) {
        auto pipe = readerOf(corpusFile(file), "TIFF_V6");
        Stream s = drain(*pipe);
        std::vector<Rgb> pages;
        for (std::size_t i = 0; i < s.count(kMetaImage); ++i)
            pages.push_back(rgbOfImage(s.nth<ImageMetaobj>(kMetaImage, i)));
        return pages;
    };
    const std::vector<Rgb> plain = pagesOf("tiff-bilevel-none-L.tif");
    // Without this check an empty reference would equal the result of any reader that also found
    // nothing.
    ASSERT_EQ(plain.size(), 3u);
    for (const char* file : {"tiff-bilevel-none-B.tif", "tiff-bilevel-packbits-B.tif", "tiff-bilevel-g3-L.tif",
                             "tiff-bilevel-g3-2d-B.tif", "tiff-bilevel-g4-B.tif", "tiff-bilevel-g4-lsb2msb-L.tif"})
        EXPECT_EQ(pagesOf(file), plain) << file;
}

TEST(RasterCorpus, FilesOutsideTheReadersReachAreRefusedByRule)
{
    struct Case {
        const char* file;
        const char* format;
        std::uint32_t detail;   // of the 1107 record; 0xFFFFFFFF: any
    } cases[] = {
        {"tiff-rgb-unsupported-lzw.tif", "TIFF_V6", 10},
        {"tiff-rgb-unsupported-zip.tif", "TIFF_V6", 10},
        {"tiff-rgb-unsupported-jpeg.tif", "TIFF_V6", 10},
        // Extra samples inside compressed data cannot be taken out: the
        // warning, then the pixel of four samples is refused.
        {"tiff-rgba-packbits-L.tif", "TIFF_V6", 21},
        {"bmp-16bit.bmp", "KW7_BMP", 0},
        {"bmp-32bit.bmp", "KW7_BMP", 0},
        {"pcx-2x1.pcx", "PCX", 0},
    };
    // The checks in this loop are EXPECTs, so one wrong code does not hide the cases after it.
    for (const Case& c : cases) {
        auto pipe = readerOf(corpusFile(c.file), c.format);
        Stream s = drain(*pipe);
        EXPECT_EQ(codeOf(s.error), 1107) << c.file;
        // Being refused also means that no image has been handed out before the error.
        EXPECT_EQ(s.count(kMetaImage), 0u) << c.file;
        // The detail tells the reasons for a refusal apart, as the code 1107 is the same for all
        // of these files.
        EXPECT_EQ(detailOf(s.error, 1107), c.detail) << c.file;
    }
}

TEST(RasterCorpus, HostileBytesNeitherCrashNorLoopNorLeak)
{
    std::vector<Bytes> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_RASTER_CORPUS)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".tif" || ext == ".bmp" || ext == ".gif" || ext == ".pcx" || ext == ".dcx")
            seeds.push_back(fileBytes(entry.path().string()));
    }
    // Guards against a missing or half-built corpus, with which the test would pass while trying
    // little; the choice by remainder below also needs at least one seed.
    ASSERT_GE(seeds.size(), 40u);
    // The undamaged files go first, including those the readers refuse, each through all five
    // formats and not just its own.
    for (const Bytes& seed : seeds)
        readAnyRasterFile(seed.data(), seed.size());
    // A fixed seed gives the same sequence of numbers on each run. The file a number picks also
    // depends on the order of the directory walk, which the standard leaves open.
    std::mt19937 random(20261231);
    const char* more = std::getenv("QAN_FUZZ_ITERATIONS");   // a longer run on demand
    const int iterations = more ? std::atoi(more) : 300;
    for (int i = 0; i < iterations; ++i) {
        // A copy is damaged, so the seeds stay whole and damage does not add up from one round to
        // the next.
        Bytes input = seeds[random() % seeds.size()];
        // Damage falls mostly on the headers and directories, where the
        // readers' decisions are.
        for (int k = 0, n = 1 + int(random() % 6); k < n; ++k) {
            // About two choices in three fall in the first 160 bytes, or in the whole file if it
            // is shorter; the rest fall anywhere.
            const std::size_t at = random() % 3 ? random() % std::min<std::size_t>(input.size(), 160) : random() % input.size();
            input[at] = std::uint8_t(random());
        }
        // About one input in five is also cut. The new length runs from 0 to the full size, so
        // empty input and uncut input both occur.
        if (random() % 5 == 0)
            input.resize(random() % (input.size() + 1));
        readAnyRasterFile(input.data(), input.size());
    }
}

} // namespace
