// The TIFF writer: its directories entry by entry, the fax pages, several
// images, turned areas; and every file it writes read by libtiff's tools,
// Pillow and the toolkit's own reader with the pixels of its source.

#include "imaging/rasterformats/tests/rastertesting.h"

#include <cstdio>
#include <map>

namespace writerstest {
namespace {

using namespace vexa;
using namespace vexa::test;

std::uint32_t le(const Bytes& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + std::size_t(i)];
    return v;
}

// A TIFF directory as tag -> (type, count, value field).
struct Entry {
    std::uint32_t type, count, value;
};
using Directory = std::map<std::uint16_t, Entry>;

std::vector<Directory> directoriesOf(const Bytes& b, std::vector<std::uint32_t>* offsets = nullptr)
{
    std::vector<Directory> out;
    std::uint32_t at = le(b, 4, 4);
    while (at != 0 && at + 2 <= b.size() && out.size() < 10) {
        if (offsets)
            offsets->push_back(at);
        Directory d;
        const std::uint32_t n = le(b, at, 2);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t e = at + 2 + 12 * i;
            const std::uint32_t type = le(b, e + 2, 2);
            d[std::uint16_t(le(b, e, 2))] = {type, le(b, e + 4, 4), type == 3 && le(b, e + 4, 4) == 1 ? le(b, e + 8, 2) : le(b, e + 8, 4)};
        }
        out.push_back(d);
        at = le(b, at + 2 + 12 * n, 4);
    }
    return out;
}

// The images of a file as its reader gives them, and a document of some of them.
std::vector<std::shared_ptr<Metaobj>> imagesOf(const Bytes& file, const char* format)
{
    auto pipe = readerOf(file, format);
    Stream s = drain(*pipe);
    std::vector<std::shared_ptr<Metaobj>> out;
    for (auto& m : s.items)
        if (m->queryType() == kMetaImage)
            out.emplace_back(m.release());
    return out;
}

MOPipe* documentOf(std::vector<std::shared_ptr<Metaobj>> items) { return new ScriptPipe(std::move(items)); }

std::shared_ptr<Metaobj> areaTurnedBy(std::int16_t degrees)
{
    AreaValues v;
    v.orientation = degrees;
    return std::make_shared<AreaMetaobj>(v);
}

Bytes codedBytes(ImageMetaobj& image)
{
    Bytes out(1 << 20);
    std::int32_t got = 0, at = 0;
    image.coded()->seek(0, kSeekStart, at);
    image.coded()->read(out.data(), std::int32_t(out.size()), got);
    out.resize(std::size_t(got));
    return out;
}

std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        const int rc = ::pclose(pipe);
        if (status)
            *status = rc;
        else
            EXPECT_EQ(rc, 0) << command << "\n" << out;
    }
    return out;
}

TEST(TiffWriter, OneG4ImageKeepsItsDataAfterThirteenEntries)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    ASSERT_EQ(images.size(), 3u);
    static_cast<ImageMetaobj&>(*images[0]).setName(NLStr("", 850));
    const Bytes g4 = codedBytes(static_cast<ImageMetaobj&>(*images[0]));
    const Written w = writeAs(documentOf({images[0]}), "TIFF_V6");
    ASSERT_EQ(w.status, 0u);
    EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 8), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}));
    EXPECT_EQ(le(w.bytes, 8, 2), 13u);
    const auto dirs = directoriesOf(w.bytes);
    ASSERT_EQ(dirs.size(), 1u);
    std::vector<std::uint16_t> tags;
    for (auto& [tag, e] : dirs[0])
        tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296}));
    const Directory& d = dirs[0];
    EXPECT_EQ(d.at(254).value, 0u);
    EXPECT_EQ(d.at(259).value, 4u);
    EXPECT_EQ(d.at(282).value, 254u);
    EXPECT_EQ(d.at(283).value, 262u);
    EXPECT_EQ(d.at(273).value, 270u);
    EXPECT_EQ(d.at(279).value, g4.size());
    EXPECT_EQ(Bytes(w.bytes.begin() + 270, w.bytes.end()), g4);
}

TEST(TiffWriter, ANameIsHeldInTheEntryOrTheValuesOrLeftOut)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    auto& image = static_cast<ImageMetaobj&>(*images[0]);
    struct Case {
        std::string name;
        bool written;
    } cases[] = {{"abc", true}, {"a page", true}, {std::string(253, 'n'), true}, {std::string(254, 'n'), false}};
    for (auto& c : cases) {
        image.setName(NLStr(c.name.c_str(), 850));
        const Written w = writeAs(documentOf({images[0]}), "TIFF_V6");
        ASSERT_EQ(w.status, 0u) << c.name.size();
        const Directory d = directoriesOf(w.bytes).at(0);
        ASSERT_EQ(d.count(270), c.written ? 1u : 0u) << c.name.size();
        if (!c.written)
            continue;
        EXPECT_EQ(d.at(270).count, c.name.size() + 1) << c.name.size();
        const std::size_t at = c.name.size() + 1 <= 4 ? 8 + 2 + 12 * 6 + 8 : d.at(270).value;
        EXPECT_EQ(std::string(w.bytes.begin() + std::ptrdiff_t(at), w.bytes.begin() + std::ptrdiff_t(at + c.name.size() + 1)),
                  c.name + '\0')
            << c.name.size();
    }
}

TEST(TiffWriter, FaxPagesAreG3AtTheFaxResolutionsOnAPageOfTheFaxWidth)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6");
    struct Case {
        const char* format;
        std::uint32_t yResolution;
    } cases[] = {{"TIFF_V6_FS", 98}, {"TIFF_V6_FF", 196}};
    for (auto& c : cases) {
        const Written w = writeAs(documentOf({images[0]}), c.format);
        ASSERT_EQ(w.status, 0u) << c.format;
        const auto dirs = directoriesOf(w.bytes);
        ASSERT_EQ(dirs.size(), 1u) << c.format;
        const Directory& d = dirs[0];
        EXPECT_EQ(d.at(259).value, 3u) << c.format;
        EXPECT_EQ(d.at(292).value, 4u) << c.format;
        EXPECT_EQ(d.at(266).value, 2u) << c.format;
        EXPECT_EQ(d.at(262).value, 0u) << c.format;
        EXPECT_EQ(d.at(297).value, 0x10000u) << c.format;   // page 0 of 1
        EXPECT_EQ(d.at(327).value, 0u) << c.format;
        EXPECT_EQ(d.at(254).value, 2u) << c.format;
        EXPECT_EQ(d.at(256).value, 1728u) << c.format;
        EXPECT_EQ(le(w.bytes, d.at(282).value, 4) / le(w.bytes, d.at(282).value + 4, 4), 204u) << c.format;
        EXPECT_EQ(le(w.bytes, d.at(283).value, 4) / le(w.bytes, d.at(283).value + 4, 4), c.yResolution) << c.format;
        const std::string path = scratchFile(std::string("fax-") + c.format + ".tif", w.bytes);
        const std::string info = run("tiffinfo -D " + path);
        EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 1728"), std::string::npos) << info;
    }
}

TEST(TiffWriter, SeveralImagesAreNumberedPagesChainedBlockAfterBlock)
{
    auto images = imagesOf(corpusFile("tiff-bilevel-packbits-L.tif"), "TIFF_V6");
    ASSERT_EQ(images.size(), 3u);
    const Written w = writeAs(documentOf({images[0], images[1]}), "TIFF_V6");
    ASSERT_EQ(w.status, 0u);
    std::vector<std::uint32_t> offsets;
    const auto dirs = directoriesOf(w.bytes, &offsets);
    ASSERT_EQ(dirs.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(dirs[i].at(297).value, i | 2u << 16) << i;
        EXPECT_EQ(dirs[i].at(254).value, 2u) << i;
    }
    // The second block starts right after the first image's data.
    EXPECT_EQ(offsets[1], dirs[0].at(273).value + dirs[0].at(279).value);
}

TEST(TiffWriter, TurnedAreasAreRecordedAsTheOrientationsTheReaderTakesBack)
{
    auto images = imagesOf(corpusFile("tiff-grey-none-B.tif"), "TIFF_V6");
    struct Case {
        std::int16_t degrees;
        std::uint32_t orientation;   // 0: no entry
    } cases[] = {{0, 0}, {90, 8}, {180, 3}, {270, 6}, {-90, 6}};
    for (auto& c : cases) {
        const Written w = writeAs(documentOf({areaTurnedBy(c.degrees), images[0]}), "TIFF_V6");
        ASSERT_EQ(w.status, 0u) << c.degrees;
        const auto dirs = directoriesOf(w.bytes);
        ASSERT_EQ(dirs.size(), 1u) << c.degrees;
        if (c.orientation)
            EXPECT_EQ(dirs[0].at(274).value, c.orientation) << c.degrees;
        else
            EXPECT_EQ(dirs[0].count(274), 0u) << c.degrees;
    }
}

// Every file written goes to tiffinfo, tiffdump, Pillow and back through
// the toolkit's reader, with the pixels of its source; a copy in the same
// compression also compares equal with tiffcmp.
TEST(TiffWriter, WhatItWritesIsReadByLibtiffPillowAndTheReaderWithItsSourcesPixels)
{
    struct Case {
        const char* file;
        const char* format;
        std::uint32_t compression;
        bool sameAsSource;   // tiffcmp finds no difference
    } cases[] = {
        {"tiff-bilevel-g4-L.tif", "TIFF_V6", 4, true},
        {"tiff-bilevel-g3-2d-B.tif", "TIFF_V6", 3, false},
        {"tiff-bilevel-none-B.tif", "TIFF_V6", 1, false},
        {"tiff-grey-packbits-L.tif", "TIFF_V6", 32773, true},
        {"tiff-rgb-none-L.tif", "TIFF_V6", 1, true},
        {"tiff-palette8.tif", "TIFF_V6", 1, false},
        {"tiff-palette4.tif", "TIFF_V6", 1, false},
        {"bmp-24bit.bmp", "KW7_BMP", 1, false},
        {"bmp-rle8.bmp", "KW7_BMP", 32773, false},
        {"gif-256.gif", "GIF", 32773, false},
    };
    for (auto& c : cases) {
        const Bytes source = corpusFile(c.file);
        auto images = imagesOf(source, c.format);
        ASSERT_FALSE(images.empty()) << c.file;
        const Written w = writeAs(readerOf(source, c.format).release(), "TIFF_V6", nullptr, 4093);
        ASSERT_FALSE(isError(w.status)) << c.file;
        const std::string path = scratchFile(std::string("w-") + c.file + ".tif", w.bytes);
        const auto dirs = directoriesOf(w.bytes);
        ASSERT_EQ(dirs.size(), images.size()) << c.file;
        EXPECT_EQ(dirs[0].at(259).value, c.compression) << c.file;
        run("tiffinfo -D " + path + " > /dev/null");
        run("tiffdump " + path + " > /dev/null");
        if (c.sameAsSource)
            run("tiffcmp " + corpusPath(c.file) + " " + path);
        const std::string pillow = run("/usr/bin/python3 -c \"from PIL import Image, ImageSequence; "
                                       "print(sum(1 for f in ImageSequence.Iterator(Image.open('" +
                                       path + "')) if f.load() is not None))\"");
        EXPECT_EQ(std::atoi(pillow.c_str()), int(images.size())) << c.file << " " << pillow;
        auto back = imagesOf(w.bytes, "TIFF_V6");
        ASSERT_EQ(back.size(), images.size()) << c.file;
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(rgbOfImage(static_cast<ImageMetaobj&>(*back[i])), rgbOfImage(static_cast<ImageMetaobj&>(*images[i])))
                << c.file << " image " << i;
    }
}

TEST(TiffWriter, RestartsOnlyFromTheStartAndGivesTheSameBytes)
{
    const Str name("TIFF_V6");
    ByteSrc* made = nullptr;
    ASSERT_EQ(BuiltinDsGenerate(readerOf(corpusFile("tiff-bilevel-g4-L.tif"), "TIFF_V6").release(), &name, nullptr, &made),
              0u);
    std::unique_ptr<ByteSrc> writer(made);
    Bytes first(1 << 16), second(1 << 16);
    std::int32_t a = 0, b = 0, at = 0;
    ASSERT_EQ(writer->read(first.data(), std::int32_t(first.size()), a), 0u);
    EXPECT_EQ(codeOf(writer->seek(5, kSeekStart, at)), kErrBadArgument);
    ASSERT_EQ(writer->seek(0, kSeekStart, at), 0u);
    ASSERT_EQ(writer->read(second.data(), std::int32_t(second.size()), b), 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace writerstest
