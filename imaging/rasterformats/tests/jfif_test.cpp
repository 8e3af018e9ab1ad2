// The JFIF reader and writer over files libjpeg-turbo's cjpeg made: what the
// frame header and the APP0 segment say, the segments passed over, the
// scan for the end of the image, data that arrive in pieces; then the file
// written again, copied or coded anew, read by djpeg and rdjpgcom.

#include "imaging/codecs/cd.h"
#include "imaging/rasterformats/tests/fuzz/rasterfileany.h"
#include "imaging/rasterformats/tests/rastertesting.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace jfiftest {
namespace {

using namespace vexa;
using namespace vexa::test;

// A smooth colour picture (or its grey) that JPEG codes well.
pnm::Picture drawn(const std::string& magic, std::uint32_t w, std::uint32_t h)
{
    // Red follows x and green follows y, both scaled to stay below 255: at w = 640 the last column
    // gives 639 * 255 / 640 = 254. A magic other than "P6" gets one byte per pixel, the mean of
    // red and green, so the blue value is not used there.
    pnm::Picture p;
    p.magic = magic;
    p.width = w;
    p.height = h;
    for (std::uint32_t y = 0; y < h; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t r = std::uint8_t(x * 255 / w), g = std::uint8_t(y * 255 / h), b = std::uint8_t((x + y) / 4);
            if (magic == "P6")
                row.insert(row.end(), {r, g, b});
            else
                row.push_back(std::uint8_t((r + g) / 2));
        }
        p.rows.push_back(row);
    }
    return p;
}

// Hands the command to the shell and returns what it printed on standard output. A non-zero exit
// is a non-fatal expectation that shows the command, so the caller still goes on to read whatever
// file the tool left.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // fread gives 0 once the child has closed its end, so the output is drained before pclose
        // waits. Closing earlier could stop a tool that is still writing, and its status would
        // then not be 0.
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

// cjpeg's file of a picture with the given options.
Bytes cjpeg(const pnm::Picture& picture, const std::string& options, const std::string& name)
{
    // The name decides both paths, so two calls with the same name overwrite each other's files;
    // each picture needs its own.
    const std::string in = tempPath("jfif", name + (picture.magic == "P6" ? ".ppm" : ".pgm"));
    const std::string out = tempPath("jfif", name + ".jpg");
    pnm::write(picture, in);
    run("cjpeg " + options + " -outfile " + out + " " + in);
    return fileBytes(out);
}

// djpeg's picture of a file, decoded with the options.
pnm::Picture djpeg(const Bytes& file, const std::string& name, const std::string& options = "")
{
    // The decoded picture stays on disk as name plus "-d.pnm". Two tests below read that file
    // again with rgbOfPnm instead of using the returned picture, so the suffix has to match
    // theirs.
    const std::string in = scratchFile("jfif-w-" + name + ".jpg", file);
    const std::string out = tempPath("jfif", name + "-d.pnm");
    run("djpeg -pnm " + options + " -outfile " + out + " " + in);
    return pnm::read(out);
}

// cjpeg runs at the first call and the bytes are kept for the rest of the process. Tests that need
// a variant change a copy, which withDensity and its neighbours get by taking their argument by
// value.
const Bytes& colourFile()
{
    static const Bytes b = cjpeg(drawn("P6", 640, 480), "", "colour");
    return b;
}

// The one-component counterpart, 40 by 24, made once in the same way.
const Bytes& greyFile()
{
    static const Bytes b = cjpeg(drawn("P5", 40, 24), "", "grey");
    return b;
}

// cjpeg's APP0 stands right after SOI: its units and densities changed.
Bytes withDensity(Bytes b, std::uint8_t units, std::uint16_t x, std::uint16_t y)
{
    // Offsets count from SOI: 2 bytes of SOI, 2 of marker, 2 of length, "JFIF" and its zero at 6
    // to 10, the version at 11 and 12, then the units at 13. Both densities are big-endian, so 300
    // (0x012C) is stored as 01 2C.
    EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 10), "JFIF");
    b[13] = units;
    b[14] = std::uint8_t(x >> 8);
    b[15] = std::uint8_t(x);
    b[16] = std::uint8_t(y >> 8);
    b[17] = std::uint8_t(y);
    return b;
}

// Takes out the first segment after SOI, whatever its code, so it relies on APP0 standing there.
Bytes withoutApp0(Bytes b)
{
    // The length field counts its own two bytes but not the marker, hence the 4 in the end offset.
    // For a length of 16, bytes 2 to 19 go and the next marker moves up to offset 2.
    b.erase(b.begin() + 2, b.begin() + 4 + (b[4] << 8 | b[5]));
    return b;
}

// The segment goes before those already present, so with nested calls the outermost one ends up
// first: inserting APP1 and then JFXX gives SOI, JFXX, APP1, APP0.
Bytes insertedAfterSoi(Bytes b, const Bytes& segment)
{
    b.insert(b.begin() + 2, segment.begin(), segment.end());
    return b;
}

// Returns the offset of the first FF byte followed by the code, or npos. It compares bytes and
// does not walk the segments, so an equal pair inside an earlier segment's payload would be the
// one found.
std::size_t findMarker(const Bytes& b, std::uint8_t code)
{
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code)
            return i;
    return std::string::npos;
}

TEST(JfifReader, TakesSizeComponentsDensityAndFrameTypeAndEndsAfterEoi)
{
    // Both segments carry true lengths, 16 and 8, each counting its own two bytes, so a reader
    // that skips by length lands exactly on the next marker.
    const Bytes jfxx = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'X', 'X', 0, 0x10, 1, 1, 1, 1, 1, 1, 0, 0};
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
    const pnm::Picture small = drawn("P6", 24, 17);
    // The frame field is the second byte of the frame header's marker, such as C0 for baseline or
    // C2 for progressive. The densities are what the reader should report per inch: 100 where the
    // file gives no usable one, including when just one of the two is 0, and 40 per centimetre as
    // 40 * 2.54 = 101.6.
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t width, height, space, bits, frame;
        double xPerInch, yPerInch;
    } cases[] = {
        {"baseline 300 dpi", withDensity(colourFile(), 1, 300, 300), 640, 480, kColourYCbCr, 24, 0xC0, 300, 300},
        {"no APP0", withoutApp0(colourFile()), 640, 480, kColourYCbCr, 24, 0xC0, 100, 100},
        {"units 0", withDensity(colourFile(), 0, 300, 300), 640, 480, kColourYCbCr, 24, 0xC0, 100, 100},
        {"one density 0", withDensity(colourFile(), 1, 300, 0), 640, 480, kColourYCbCr, 24, 0xC0, 100, 100},
        {"40 per centimetre", withDensity(colourFile(), 2, 40, 40), 640, 480, kColourYCbCr, 24, 0xC0, 101.6, 101.6},
        {"JFXX and APP1 before APP0", insertedAfterSoi(insertedAfterSoi(withDensity(colourFile(), 1, 72, 96), app1), jfxx),
         640, 480, kColourYCbCr, 24, 0xC0, 72, 96},
        {"grey", greyFile(), 40, 24, kColourGrey256, 8, 0xC0, 100, 100},
        {"progressive", cjpeg(small, "-progressive", "p"), 24, 17, kColourYCbCr, 24, 0xC2, 100, 100},
        {"arithmetic", cjpeg(small, "-arithmetic", "a"), 24, 17, kColourYCbCr, 24, 0xC9, 100, 100},
        {"arithmetic progressive", cjpeg(small, "-arithmetic -progressive", "ap"), 24, 17, kColourYCbCr, 24, 0xCA, 100,
         100},
        {"restart markers", cjpeg(small, "-restart 1B", "r"), 24, 17, kColourYCbCr, 24, 0xC0, 100, 100},
    };
    for (auto& c : cases) {
        auto pipe = readerOf(c.file, "JPG");
        ASSERT_TRUE(pipe) << c.what;
        Stream s = drain(*pipe);
        ASSERT_EQ(s.error, 0u) << c.what;
        ASSERT_EQ(s.shape, "512 256") << c.what;
        auto& image = s.nth<ImageMetaobj>(kMetaImage);
        EXPECT_EQ(image.width(), std::int32_t(c.width)) << c.what;
        EXPECT_EQ(image.height(), std::int32_t(c.height)) << c.what;
        const EncDesc& e = *image.presentationEncoding();
        EXPECT_EQ(e.colourSpace(), c.space) << c.what;
        EXPECT_EQ(e.bitsPerPixel(), c.bits) << c.what;
        EXPECT_EQ(e.compression()->kind(), Compression::Jpeg) << c.what;
        EXPECT_EQ(e.compression()->value(), c.frame) << c.what;
        EXPECT_NEAR(perInch(image.dataXResolution()), c.xPerInch, 0.01) << c.what;
        EXPECT_NEAR(perInch(image.dataYResolution()), c.yPerInch, 0.01) << c.what;
        // The end object carries the offset just past EOI, which in these files is the file's
        // size.
        EXPECT_EQ(s.nth<EndMetaobj>(kMetaEnd).value(), c.file.size()) << c.what;
        // The image's data are the whole file.
        Bytes data(c.file.size() + 1);
        // The buffer is one byte longer than the file, so image data that ran on past the end
        // would give a longer result and fail the comparison, where an exact buffer would hide it.
        std::int32_t got = 0, at = 0;
        image.coded()->seek(0, kSeekStart, at);
        image.coded()->read(data.data(), std::int32_t(data.size()), got);
        data.resize(std::size_t(got));
        EXPECT_EQ(data, c.file) << c.what;
    }
}

TEST(JfifReader, RefusesWhatIsNoJfifAndWantsTheEnd)
{
    const Bytes& good = colourFile();
    // From the marker, the height is at 5, the width at 7 and the component count at 9, after 2
    // bytes of marker, 2 of length and 1 of sample precision.
    const std::size_t sof = findMarker(good, 0xC0);
    // Each call starts from a fresh copy of the good file and overwrites bytes in place, so a case
    // has one defect and the file keeps its size.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    // Code 1107 is expected for contents that contradict the format, 1105 for data that end before
    // the reader has what it needs. The patches at offset 4 hit the length of APP0, which cannot
    // be under 2 because it counts itself.
    struct Case {
        const char* what;
        Bytes file;
        std::uint16_t code;
    } cases[] = {
        {"frame height 0", patched(sof + 5, {0, 0}), 1107},
        {"frame width 0", patched(sof + 7, {0, 0}), 1107},
        {"no components", patched(sof + 9, {0}), 1107},
        {"no marker after SOI", patched(2, {0x12}), 1107},
        {"segment length 0", patched(4, {0, 0}), 1107},
        {"segment length 1", patched(4, {0, 1}), 1107},
        {"JFIF units 3", withDensity(good, 3, 1, 1), 1107},
        {"SOI then EOI", {0xFF, 0xD8, 0xFF, 0xD9}, 1105},
        {"no EOI after the frame", Bytes(good.begin(), good.end() - 2), 1105},
    };
    for (auto& c : cases) {
        auto pipe = readerOf(c.file, "JPG");
        ASSERT_TRUE(pipe) << c.what;
        Stream s = drain(*pipe);
        EXPECT_EQ(codeOf(s.error), c.code) << c.what;
        // Only the file that lost its EOI gets as far as delivering an image before the error. The
        // four-byte file also ends with 1105 but has no frame header, so like the 1107 cases it
        // must deliver none.
        EXPECT_TRUE(c.code == 1105 && c.file.size() > 4 ? s.count(kMetaImage) == 1 : s.count(kMetaImage) == 0)
            << c.what;
    }
}

TEST(JfifReader, WaitsForTheRestOfTheDataAndTakesTheSameStepAgain)
{
    const Bytes& file = colourFile();
    const std::size_t dqt = findMarker(file, 0xDB);
    // The source first holds just the bytes before the cut and is not marked complete. A refused
    // step must leave it at the start of the marker it could not finish: with dqt + 1 only the FF
    // has arrived, and the position is still dqt.
    struct Case {
        const char* what;
        std::size_t cut;
        std::size_t standsAt;   // where the source is after the refused step
    } cases[] = {
        {"inside a table", dqt + 30, dqt},
        {"inside a marker", dqt + 1, dqt},
        {"the whole file, not yet complete", file.size(), findMarker(file, 0xC0)},
    };
    for (auto& c : cases) {
        // The pointer is kept beside the pipe because the test looks at the position and adds data
        // while the pipe is reading from this source.
        BuffSrc* source = sourceOf(Bytes(file.begin(), file.begin() + std::ptrdiff_t(c.cut)), false);
        auto pipe = readerOf(source, "JPG");
        ASSERT_TRUE(pipe) << c.what;
        Metaobj* m = nullptr;
        EXPECT_EQ(codeOf(pipe->getNext(m)), 1105) << c.what;
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_EQ(std::size_t(source->position()), c.standsAt) << c.what;
        const Bytes rest(file.begin() + std::ptrdiff_t(c.cut), file.end());
        if (!rest.empty()) {
            void* block = nullptr;
            vexamem_Allocate(std::uint32_t(rest.size()), &block, __LINE__, "test");
            std::memcpy(block, rest.data(), rest.size());
            ASSERT_EQ(source->append(block, std::int32_t(rest.size()), true), 0u) << c.what;
        }
        // In the last case nothing is left to append, so this call alone turns the refusal into
        // success: the reader has all the bytes but cannot give out the image until the source
        // says that no more will come.
        source->setComplete();
        // The same pipe goes on, and its stream has the full shape, so the refused step neither
        // lost an object nor left the reader in a failed state.
        Stream s = drain(*pipe);
        EXPECT_EQ(s.error, 0u) << c.what;
        EXPECT_EQ(s.shape, "512 256") << c.what;
    }
}

TEST(JfifReader, ScansEntropyDataToTheRealEoiAcrossTheBlockEdge)
{
    // SOI, a frame header of three components, then coded bytes with
    // stuffed FF 00, a restart marker and fill bytes, an FF as the last byte
    // of the scan's first 65,524-byte block and the D9 that ends the image
    // first in the next.
    Bytes file = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03};
    // The frame header's length says 17, but only 8 of those bytes are written above. The nine
    // bytes describing the components are the first 0x55 bytes of the data, which is why the
    // special sequences start no earlier than offset 100.
    const std::size_t scanStart = file.size();
    Bytes data(65524, 0x55);
    // In order: a stuffed FF 00, the restart marker FF D0, a fill FF before a stuffed FF 00, and a
    // fill FF before the restart marker FF D7. None holds FF D9, so a scan that stops inside them
    // has misread one.
    const std::uint8_t tricks[] = {0xFF, 0x00, 0x12, 0xFF, 0xD0, 0x34, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xD7};
    // The bound keeps the sequences out of the last ten bytes, so the FF set below follows a plain
    // 0x55 and is not taken for part of a run.
    for (std::size_t at = 100; at + sizeof tricks < data.size() - 10; at += 997)
        std::copy(std::begin(tricks), std::end(tricks), data.begin() + std::ptrdiff_t(at));
    data.back() = 0xFF;
    file.insert(file.end(), data.begin(), data.end());
    // The FF is at offset 12 + 65,523 = 65,535 and this D9 at 65,536, so the image ends at 65,537.
    // A scan that forgot the FF when it fetched its next block would miss the marker.
    file.push_back(0xD9);
    const std::size_t end = file.size();
    file.insert(file.end(), {0x00, 0x11, 0x22});   // after EOI: not read
    ASSERT_EQ(end, scanStart + 65525);
    auto pipe = readerOf(file, "JPG");
    Stream s = drain(*pipe);
    ASSERT_EQ(s.error, 0u);
    ASSERT_EQ(s.shape, "512 256");
    EXPECT_EQ(s.nth<EndMetaobj>(kMetaEnd).value(), end);
}

// Every target the decoder is asked for gives the colours djpeg gives. The
// codec replicates subsampled chroma (djpeg -nosmooth); the two inverse
// transforms may differ by a level.
TEST(JfifReader, DecodesToEachTargetAsDjpegDoes)
{
    struct File {
        const char* what;
        pnm::Picture picture;
        const char* options;
    } files[] = {
        {"patches 4:2:0", pnm::patches("P6"), ""},
        {"patches 4:4:4", pnm::patches("P6"), "-sample 1x1"},
        {"smooth 4:2:0", drawn("P6", 64, 40), "-quality 90"},
        {"grey patches", pnm::patches("P5"), ""},
    };
    struct Target {
        const char* what;
        std::int32_t space;   // -1: none (the stored colours)
        const char* djpeg;
    } targets[] = {
        {"stored", -1, "-nosmooth"},
        {"RGB", kColourRgb, "-nosmooth"},
        {"BGR", kColourBgr, "-nosmooth"},
        {"YCbCr", kColourYCbCr, "-nosmooth"},
        {"YCrCb", kColourYCrCb, "-nosmooth"},
        {"6x6x6 cube", kColourCube666, "-nosmooth"},
        {"256 greys", kColourGrey256, "-grayscale"},
    };
    for (File& f : files) {
        const std::string name = std::to_string(&f - files);
        const Bytes file = cjpeg(f.picture, f.options, "targets" + name);
        auto images = imagesOf(file, "JPG");
        ASSERT_EQ(images.size(), 1u) << f.what;
        // Six of the seven targets share the option -nosmooth, so djpeg runs twice for each file
        // rather than seven times.
        std::map<std::string, Rgb> decoded;   // djpeg's, by its options
        for (const Target& t : targets)
            if (!decoded.count(t.djpeg)) {
                // Each run for a file writes the same output path, so the result has to be loaded
                // into the map before the next option overwrites it.
                djpeg(file, "targets" + name, t.djpeg);
                decoded[t.djpeg] = rgbOfPnm(tempPath("jfif", "targets" + name + "-d.pnm"));
            }
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(f.what) + ", " + t.what);
            const Rgb& theirs = decoded[t.djpeg];
            // A space of -1 becomes a null target, which asks for the stored colours; the result
            // is compared as RGB like the others.
            const std::unique_ptr<ColInfo> target(t.space < 0 ? nullptr : new ColInfo(std::uint32_t(t.space)));
            const Rgb ours = rgbOfImage(static_cast<ImageMetaobj&>(*images[0]), target.get(), 1);
            ASSERT_EQ(ours.width, theirs.width);
            ASSERT_EQ(ours.height, theirs.height);
            ASSERT_EQ(ours.pixels.size(), theirs.pixels.size());
            // Two limits work together: no sample may be off by more than 2 levels, and the mean
            // must stay under 0.25, so even one-level differences may touch fewer than a quarter
            // of the samples. A small shift over the whole picture fails the second limit though
            // it passes the first.
            int most = 0;
            double total = 0;
            for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
                const int d = std::abs(int(ours.pixels[i]) - int(theirs.pixels[i]));
                most = std::max(most, d);
                total += d;
            }
            EXPECT_LE(most, 2);
            EXPECT_LT(total / double(ours.pixels.size()), 0.25);
        }
    }
}

// The hostile replay of the JFIF fuzzer's seeds: cjpeg's files, damaged.
TEST(JfifReader, HostileBytesNeitherCrashNorLoopNorLeak)
{
    std::vector<Bytes> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_RASTER_CORPUS))
        if (entry.path().extension() == ".jpg")
            seeds.push_back(fileBytes(entry.path().string()));
    ASSERT_GE(seeds.size(), 4u);
    // The fixed seed repeats the same sequence of numbers in each run. The environment variable
    // replaces the 200 rounds for a longer replay.
    std::mt19937 random(20261231);
    const char* more = std::getenv("QAN_FUZZ_ITERATIONS");
    const int iterations = more ? std::atoi(more) : 200;
    // The seeds go through unchanged first, before any damage. No result is checked here or below:
    // the test fails by crashing or by not coming back.
    for (const Bytes& seed : seeds)
        readAnyJfifFile(seed.data(), seed.size());
    for (int i = 0; i < iterations; ++i) {
        Bytes input = seeds[random() % seeds.size()];
        for (int k = 0, n = 1 + int(random() % 6); k < n; ++k) {
            // Two times in three the changed byte is among the first 200, where the headers are,
            // and otherwise anywhere in the file. The minimum keeps the offset inside a seed
            // shorter than that.
            const std::size_t at = random() % 3 ? random() % std::min<std::size_t>(input.size(), 200) : random() % input.size();
            input[at] = std::uint8_t(random());
        }
        // One input in five is also cut, to any length from 0 to its full size, so empty input is
        // tried as well.
        if (random() % 5 == 0)
            input.resize(random() % (input.size() + 1));
        readAnyJfifFile(input.data(), input.size());
    }
}

// --- the writer

std::unique_ptr<MOPipe> documentOf(const Bytes& file, const char* format) { return readerOf(file, format); }

// The pipe is released to writeAs, so each call needs a document of its own. The piece is the
// number of bytes asked for in one read, 65,536 unless a test wants otherwise.
Written written(const Bytes& file, const char* format, std::int32_t piece = 1 << 16)
{
    return writeAs(documentOf(file, format).release(), "JPG", nullptr, piece);
}

// rdjpgcom's account of a file.
std::string rdjpgcom(const Bytes& file, const std::string& name)
{
    return run("rdjpgcom -verbose " + scratchFile("jfif-c-" + name + ".jpg", file));
}

TEST(JfifWriter, CopiesBaselineFilesAsTheyAre)
{
    // Equality of all bytes is the point: decoding and coding again would rarely give back the
    // same file, so this shows the coded data were passed through.
    for (const Bytes* file : {&colourFile(), &greyFile()}) {
        const Written w = written(*file, "JPG");
        ASSERT_EQ(w.status, 0u);
        EXPECT_EQ(w.bytes, *file);
    }
}

TEST(JfifWriter, CodesOtherImagesAgainAsBaselineWithAJfifHeader)
{
    // The two densities differ, so the header written after recoding shows both that they were
    // carried over and that x and y were not exchanged.
    const Bytes progressive = withDensity(cjpeg(drawn("P6", 64, 40), "-progressive", "wp"), 1, 300, 200);
    // Zeros switch checks off: a width of 0 skips the size and an xDensity of 0 skips both
    // densities. The two palette images are expected as one component with code 1108, which must
    // count as a warning and not as an error.
    struct Case {
        const char* what;
        Bytes file;
        const char* format;
        std::uint32_t width, height;
        std::uint8_t components;
        std::uint16_t xDensity, yDensity;
        std::uint16_t warning;
        const char* reference;   // the picture the file holds; null: not compared
    } cases[] = {
        {"progressive", progressive, "JPG", 64, 40, 3, 300, 200, 0, nullptr},
        {"uncompressed RGB", corpusFile("tiff-rgb-none-L.tif"), "TIFF_V6", 61, 37, 3, 100, 100, 0, "tiff-rgb.pnm"},
        {"uncompressed grey", corpusFile("tiff-grey-none-B.tif"), "TIFF_V6", 61, 37, 1, 100, 100, 0, "tiff-grey.pnm"},
        {"bilevel G4, first of three pages", corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6", 173, 97, 1, 0, 0, 0,
         "tiff-bilevel-1.pnm"},
        {"4-bit palette", corpusFile("bmp-4bit.bmp"), "KW7_BMP", 0, 0, 1, 0, 0, 1108, nullptr},
        {"8-bit palette", corpusFile("tiff-palette8.tif"), "TIFF_V6", 0, 0, 1, 0, 0, 1108, nullptr},
    };
    for (auto& c : cases) {
        const Written w = written(c.file, c.format);
        char why[400] = {};
        vexamem_DescribeError(w.status, why, sizeof why);
        ASSERT_FALSE(isError(w.status)) << c.what << " " << why;
        EXPECT_EQ(codeOf(w.status), c.warning) << c.what;
        // The header checks below index up to byte 19, so a shorter file has to stop the test
        // here.
        ASSERT_GT(w.bytes.size(), 20u) << c.what;
        // These bytes are SOI, an APP0 of length 16, the identifier, version 1.2 and units 1. With
        // units 1 the densities that follow are per inch.
        EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 14),
                  (Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 1}))
            << c.what;
        if (c.xDensity) {
            EXPECT_EQ(w.bytes[14] << 8 | w.bytes[15], c.xDensity) << c.what;
            EXPECT_EQ(w.bytes[16] << 8 | w.bytes[17], c.yDensity) << c.what;
        }
        // Width and height of the thumbnail are both 0, so no pixels follow and the segment ends
        // at offset 20, as its length of 16 after the marker says.
        EXPECT_EQ(w.bytes[18], 0) << c.what;
        EXPECT_EQ(w.bytes[19], 0) << c.what;
        const std::size_t sof = findMarker(w.bytes, 0xC0);
        // A file without a baseline frame header gives npos, and the index sof + 9 would then be
        // meaningless, so this check has to be fatal.
        ASSERT_NE(sof, std::string::npos) << c.what;
        EXPECT_EQ(w.bytes[sof + 9], c.components) << c.what;
        EXPECT_NE(rdjpgcom(w.bytes, std::to_string(&c - cases)).find("Baseline"), std::string::npos) << c.what;
        const pnm::Picture back = djpeg(w.bytes, std::to_string(&c - cases));
        EXPECT_EQ(back.magic, c.components == 1 ? "P5" : "P6") << c.what;
        if (c.width) {
            EXPECT_EQ(back.width, c.width) << c.what;
            EXPECT_EQ(back.height, c.height) << c.what;
        }
        if (c.reference) {
            const Rgb want = rgbOfPnm(corpusPath(c.reference));
            // Reads the file the djpeg call above left behind, found by the same case index.
            const Rgb got = rgbOfPnm(tempPath("jfif", std::to_string(&c - cases) + "-d.pnm"));
            ASSERT_EQ(got.pixels.size(), want.pixels.size()) << c.what;
            double total = 0;
            for (std::size_t i = 0; i < got.pixels.size(); ++i)
                total += std::abs(int(got.pixels[i]) - int(want.pixels[i]));
            // Within what JPEG loses of these sharp, busy pictures.
            EXPECT_LT(total / double(got.pixels.size()), 16.0) << c.what;
        }
    }
}

TEST(JfifWriter, ReadsInPiecesAndThroughClonesTheSameFile)
{
    // One read size gives the reference; pieces of 1, 7 and 65,524 bytes must join to the same
    // file, so nothing may depend on where a read stops.
    const Bytes whole = written(corpusFile("tiff-grey-none-B.tif"), "TIFF_V6").bytes;
    ASSERT_FALSE(whole.empty());
    for (std::int32_t piece : {1, 7, 65524})
        EXPECT_EQ(written(corpusFile("tiff-grey-none-B.tif"), "TIFF_V6", piece).bytes, whole) << piece;
    const Str name("JPG");
    ByteSrc* made = nullptr;
    ASSERT_EQ(BuiltinDsGenerate(documentOf(corpusFile("tiff-grey-none-B.tif"), "TIFF_V6").release(), &name, nullptr,
                                &made),
              0u);
    std::unique_ptr<ByteSrc> writer(made);
    Bytes head(100);
    std::int32_t got = 0;
    ASSERT_EQ(writer->read(head.data(), 100, got), 0u);
    // The clone is made after 100 bytes were read and must go on from there with its own copy of
    // the state, not start the file again.
    std::unique_ptr<ByteSrc> copy(writer->clone());
    ASSERT_TRUE(copy);
    // The buffer is 100 bytes larger than what is left, so the read has to come back short, with
    // success, and the count shows where the file ended.
    Bytes rest(whole.size());
    ASSERT_EQ(copy->read(rest.data(), std::int32_t(rest.size()), got), 0u);
    EXPECT_EQ(std::size_t(got), whole.size() - 100);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + got, whole.begin() + 100));
    // Asking for zero bytes is refused as a bad argument; it is not a read that succeeds with
    // nothing.
    EXPECT_EQ(codeOf(writer->read(head.data(), 0, got)), kErrBadArgument);
}

TEST(JfifWriter, ADocumentWithoutAnImageHoldsNoFile)
{
    const Str name("JPG");
    ByteSrc* made = nullptr;
    // Making the writer succeeds even though the pipe has no objects to give. The missing image
    // shows only when data are asked for, and the seek after the failed read must report the same
    // error.
    ASSERT_EQ(BuiltinDsGenerate(new ScriptPipe({}), &name, nullptr, &made), 0u);
    std::unique_ptr<ByteSrc> writer(made);
    std::uint8_t b[4];
    std::int32_t got = 0;
    EXPECT_EQ(codeOf(writer->read(b, 4, got)), kErrBadValue);
    EXPECT_EQ(codeOf(writer->seek(0, kSeekStart, got)), kErrBadValue);
}

} // namespace
} // namespace jfiftest
