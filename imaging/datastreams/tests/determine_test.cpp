// Recognising a format from the first bytes: the built-in module's tests as
// a table of prefixes, and its answers beside file(1)'s over files written
// by Apache FOP, libtiff's tools, ImageMagick and Pillow.

#include "imaging/codecs/tests/memcoded.h"
#include "imaging/datastreams/tests/dstesting.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace vexa;
using namespace vexa::test;

// The built-in module's answer: the name, or the error code as text.
std::string determined(const Bytes& bytes, std::int32_t* endPosition = nullptr)
{
    BuffSrc source(bytes.data(), std::int32_t(bytes.size()), false);
    Str name;
    const Error e = BuiltinDsDetermine(&source, &name);
    std::int32_t position = -1;
    source.seek(0, kSeekCurrent, position);
    if (endPosition)
        *endPosition = position;
    if (e)
        return std::to_string(codeOf(e));
    return std::string(name.text(), name.length());
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kBeginDocument = {0x00, 0x10, 0xD3, 0xA8, 0xA8, 0, 0, 0, 'D', 'O', 'C', '1', 0, 0, 0, 0};
const Bytes kBeginOverlay = {0x00, 0x10, 0xD3, 0xA8, 0xDF, 0, 0, 0, 'O', 'V', 'L', '1', 0, 0, 0, 0};
const Bytes kNoOperation = {0x00, 0x0C, 0xD3, 0xEE, 0xEE, 0, 0, 0, 'n', 'o', 't', 'e'};
const Bytes k5A = {0x5A};
const Bytes kPad = {0, 0, 0, 0, 0, 0, 0, 0};

TEST(FormatRecognition, EachPrefixGivesItsFormatAndTheSourceStaysAtItsStart)
{
    Bytes manyNops;
    for (int i = 0; i < 5000; ++i)
        manyNops.insert(manyNops.end(), {0x00, 0x08, 0xD3, 0xEE, 0xEE, 0, 0, 0});
    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    } cases[] = {
        {"empty", {}, "1105"},
        {"seven bytes", {1, 2, 3, 4, 5, 6, 7}, "1105"},
        {"eight bytes of nothing", kPad, "1104"},
        {"Begin Document with carriage control", join({k5A, kBeginDocument}), "MO:DCA_P_IS2"},
        {"Begin Document without", kBeginDocument, "MO:DCA_P_IS2"},
        {"Begin Document of length 7", {0x00, 0x07, 0xD3, 0xA8, 0xA8, 0, 0, 0, 0}, "1104"},
        {"a No Operation, then Begin Overlay", join({kNoOperation, kBeginOverlay}), "MO:DCA_P_RES"},
        {"both with carriage control", join({k5A, kNoOperation, k5A, kBeginDocument}), "MO:DCA_P_IS2"},
        {"5000 short No Operations, then Begin Document", join({manyNops, kBeginDocument}), "MO:DCA_P_IS2"},
        {"Begin Overlay of length 15", {0x00, 0x0F, 0xD3, 0xA8, 0xDF, 0, 0, 0, 0}, "1104"},
        {"a No Operation of length 4 ends the test", join({{0x00, 0x04, 0xD3, 0xEE, 0xEE, 0, 0, 0}, kBeginDocument}),
         "1104"},
        {"a No Operation of length 0", join({{0x00, 0x00, 0xD3, 0xEE, 0xEE, 0, 0, 0}, kPad}), "1104"},
        {"a No Operation running past the end", {0x00, 0x20, 0xD3, 0xEE, 0xEE, 0, 0, 0, 1, 2, 3, 4}, "1105"},
        {"IOCA begin segment", {0x70, 0x00, 0x91, 0x01, 0xFF, 0, 0, 0}, "IOCA_FS11"},
        {"IOCA with a name", {0x70, 0x04, 'S', 'E', 'G', '1', 0x91, 0x01, 0xFF}, "IOCA_FS11"},
        {"IOCA with a name, no begin image", {0x70, 0x04, 'S', 'E', 'G', '1', 0x91, 0x01, 0xFE}, "1104"},
        {"IOCA with a name cut short", {0x70, 0x04, 'S', 'E', 'G', '1', 0x91, 0x01}, "1105"},
        {"TIFF little-endian, offset 8", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, "TIFF_V6"},
        {"TIFF big-endian, offset 8", {'M', 'M', 0, 0x2A, 0, 0, 0, 8}, "TIFF_V6"},
        {"TIFF of another version", {'I', 'I', 0x2B, 0, 8, 0, 0, 0}, "TIFF_V6"},
        {"TIFF with offset 4", {'I', 'I', 0x2A, 0, 4, 0, 0, 0}, "1104"},
        {"bitmap", {'B', 'M', 0x36, 0, 0, 0, 0, 0}, "KW7_BMP"},
        {"bitmap array", {'B', 'A', 0x36, 0, 0, 0, 0, 0}, "KW7_BMP"},
        {"icon", {'I', 'C', 0x36, 0, 0, 0, 0, 0}, "1104"},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, "JPG"},
        {"GIF87a", {'G', 'I', 'F', '8', '7', 'a', 1, 0}, "GIF"},
        {"GIF89a", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "GIF"},
        {"GIF8 with any fifth byte", {'G', 'I', 'F', '8', 'x', 'a', 1, 0}, "GIF"},
        {"PCX version 5", {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0}, "PCX"},
        {"PCX version 6", {0x0A, 0x06, 0x01, 0x08, 0, 0, 0, 0}, "1104"},
        {"DCX", {0xB1, 0x68, 0xDE, 0x3A, 0x10, 0x10, 0, 0}, "DCX"},
    };
    for (const Case& c : cases) {
        std::int32_t position = -1;
        EXPECT_EQ(determined(c.bytes, &position), c.expected) << c.what;
        EXPECT_EQ(position, 0) << c.what << ": the source is back at its start";
    }
}

// What file(1) says of a file, as the format name we should give.
std::string fromFile(const std::string& path)
{
    const std::string command = "file -b '" + path + "'";
    std::FILE* p = popen(command.c_str(), "r");
    std::string said;
    char buffer[512];
    while (p && std::fgets(buffer, sizeof buffer, p))
        said += buffer;
    if (p)
        pclose(p);
    struct Mapping {
        const char* phrase;
        const char* format;
    } mappings[] = {
        {"DCX multi-page", "DCX"}, {"PCX ", "PCX"},      {"TIFF image data", "TIFF_V6"}, {"PC bitmap", "KW7_BMP"},
        {"GIF image data", "GIF"}, {"JPEG image", "JPG"},
    };
    for (const Mapping& m : mappings) {
        if (said.find(m.phrase) != std::string::npos)
            return m.format;
    }
    return "(" + said.substr(0, said.find('\n')) + ")";
}

bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(FormatRecognition, AgreesWithFileOverFilesOtherToolsWrote)
{
    if (!runs("command -v file"))
        GTEST_SKIP() << "file(1) is not installed: nothing to compare with";
    const std::filesystem::path folder = scratchPath("recognition-corpus");
    std::filesystem::create_directories(folder);
    auto at = [&](const std::string& name) { return (folder / name).string(); };
    std::vector<std::string> skipped;

    // ImageMagick writes the raster formats; its DCX holds one PCX page.
    const std::string magick = "/usr/bin/convert";
    if (runs("test -x " + magick)) {
        const std::string picture = "-size 61x37 gradient:red-blue";
        for (const char* kind : {"bmp", "gif", "pcx", "dcx", "jpg", "tif"})
            ASSERT_TRUE(runs(magick + " " + picture + " " + kind + ":" + at(std::string("magick.") + kind))) << kind;
        ASSERT_TRUE(runs(magick + " " + picture + " -monochrome -compress Group4 tif:" + at("magick-g4.tif")));
        ASSERT_TRUE(runs(magick + " " + picture + " -endian MSB tif:" + at("magick-msb.tif")));
        ASSERT_TRUE(runs(magick + " " + picture + " bmp2:" + at("magick-core.bmp")));
    } else {
        skipped.push_back("ImageMagick (/usr/bin/convert)");
    }
    // Pillow, through the system's interpreter.
    if (runs("/usr/bin/python3 -c 'import PIL'")) {
        const std::string script = "from PIL import Image; import sys; im = Image.new('RGB', (45, 23), (10, 200, 30)); "
                                   "[im.save(sys.argv[1] + '/pillow.' + e, f) for e, f in "
                                   "(('bmp', 'BMP'), ('gif', 'GIF'), ('pcx', 'PCX'), ('tif', 'TIFF'), ('jpg', 'JPEG'))]; "
                                   "im.convert('1').save(sys.argv[1] + '/pillow-fax.tif', 'TIFF', compression='group3')";
        ASSERT_TRUE(runs("/usr/bin/python3 -c \"" + script + "\" '" + folder.string() + "'"));
    } else {
        skipped.push_back("Pillow (python3-pil)");
    }
    // libtiff's tiffcp rewrites a TIFF in another byte order and coding.
    if (runs("command -v tiffcp") && std::filesystem::exists(at("magick.tif"))) {
        ASSERT_TRUE(runs("tiffcp -B -c lzw " + at("magick.tif") + " " + at("tiffcp-msb.tif")));
        ASSERT_TRUE(runs("tiffcp -L -c none " + at("magick.tif") + " " + at("tiffcp-lsb.tif")));
    } else {
        skipped.push_back("tiffcp (libtiff-tools)");
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".afp")
            continue;
        EXPECT_EQ(determined(slurp(path)), fromFile(path)) << entry.path().filename();
    }

    // Apache FOP writes AFP; file(1) knows no AFP, so its answer is FOP's
    // own word that it wrote a MO:DCA document.
    if (runs("command -v fop")) {
        const std::string fo = at("page.fo");
        std::ofstream(fo) << "<?xml version=\"1.0\"?><fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">"
                             "<fo:layout-master-set><fo:simple-page-master master-name=\"p\" page-height=\"11in\" "
                             "page-width=\"8.5in\"><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
                             "<fo:page-sequence master-reference=\"p\"><fo:flow flow-name=\"xsl-region-body\">"
                             "<fo:block>One page of text.</fo:block></fo:flow></fo:page-sequence></fo:root>";
        ASSERT_TRUE(runs("fop -q -fo " + fo + " -afp " + at("fop.afp")));
        const Bytes afp = slurp(at("fop.afp"));
        ASSERT_GT(afp.size(), 16u);
        EXPECT_EQ(determined(afp), "MO:DCA_P_IS2");
        EXPECT_EQ(fromFile(at("fop.afp")), "(data)") << "file(1) has learnt AFP: compare with it";
    } else {
        skipped.push_back("Apache FOP (fop)");
    }
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped)
            list += " " + s;
        GTEST_SKIP() << "not installed, its files left out:" << list;
    }
}

} // namespace
