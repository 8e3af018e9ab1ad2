// Documents nobody here wrote: the FO pages of tests/data/fo turned into AFP
// (and PDF, for the rendering checks) by Apache FOP once per run, read to
// the end, their images decoded to the pixels Pillow reads from the source
// images and their text read back as the FO's text.

#include "imaging/api/colinfo.h"
#include "imaging/datastreams/modca/modca.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/datastreams/tests/modcabytes.h"
#include "imaging/raster/ptx2asc.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

namespace modcafoptest {

using namespace vexa;
using namespace vexa::test;
namespace fs = std::filesystem;

// True only for exit status 0, so a program that is not installed counts as a failure like any
// other. The redirection is appended to the command's end; the FOP command ends in a brace group,
// so it covers both runs inside.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    // A file that cannot be opened gives an empty vector and no error, so callers check the size
    // before they index.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The folder with pages.afp, pages.pdf, the images and their pixels; empty
// when FOP or Pillow is missing.
const fs::path& fopOutput()
{
    static fs::path folder;
    // The work is done once per process, and a failed command is not tried again: folder stays
    // empty and the tests skip. An exception from the file calls is different, as call_once then
    // leaves the flag unset and the next caller starts over.
    static std::once_flag once;
    std::call_once(once, [] {
        const fs::path out = QAN_DS_FOP_OUT;
        fs::create_directories(out);
        // The FO is copied next to the images because FOP is run inside that folder. Overwriting
        // makes an edited FO take effect where an earlier run left its copy.
        fs::copy_file(fs::path(QAN_DS_FO) / "pages.fo", out / "pages.fo", fs::copy_options::overwrite_existing);
        // The two outputs are written side by side: each start of FOP is a
        // second or more.
        if (run("/usr/bin/python3 -I '" QAN_DS_FO "/images.py' '" + out.string() + "'") &&
            run("cd '" + out.string() + "' && { fop -q -fo pages.fo -afp pages.afp & a=$!; "
                "fop -q -fo pages.fo -pdf pages.pdf & p=$!; wait $a && wait $p; }"))
            folder = out;
    });
    return folder;
}

using vexa::test::modcabytes::MetaStream;

// The bytes and the pipe are both gone on return, yet the tests decode images and clone texts
// afterwards, so the metaobjects must not depend on either. Reading stops after 1000 metaobjects,
// the default limit of readStream.
MetaStream readDocument(const fs::path& path)
{
    const auto bytes = fileBytes(path);
    std::unique_ptr<MOPipe> pipe(createModcaParser(new TrackedSrc(bytes, nullptr), 0));
    return vexa::test::modcabytes::readStream(*pipe);
}

// Width, height and grey bytes as images.py wrote them.
struct Grey {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

Grey pillowGrey(const fs::path& path)
{
    Grey g;
    const auto b = fileBytes(path);
    // Too short for the two sizes, which includes a missing file: the result is 0 by 0 without
    // pixels.
    if (b.size() < 4)
        return g;
    // Sizes are two bytes, high byte first: 0x01 0x40 is 320.
    g.width = std::uint32_t(b[0] << 8 | b[1]);
    g.height = std::uint32_t(b[2] << 8 | b[3]);
    g.pixels.assign(b.begin() + 4, b.end());
    return g;
}

// Asks the image for 256 greys and brings what it gets to one byte per pixel, so that it can be
// compared with pillowGrey directly. A failure leaves pixels short or empty, and the caller sees
// that in the count.
Grey decodedGrey(ImageMetaobj& image)
{
    Grey g;
    ColInfo grey(kColourGrey256);
    RasFilt* lines = nullptr;
    EXPECT_EQ(image.openRaster(lines, nullptr, nullptr, &grey, 0, 1), 0u);
    if (!lines)
        return g;
    std::unique_ptr<RasFilt> owned(lines);
    Rect extent;
    std::uint32_t bytesPerLine = 0;
    EXPECT_EQ(lines->getExtent(extent), 0u);
    EXPECT_EQ(lines->getBytesPerLine(bytesPerLine), 0u);
    g.width = std::uint32_t(extent.width);
    g.height = std::uint32_t(extent.height);
    std::uint16_t depth = 0;
    EXPECT_EQ(lines->getBitsPerPixel(depth), 0u);
    std::vector<std::uint8_t> line(bytesPerLine);
    for (std::uint32_t y = 0; y < g.height; ++y) {
        std::uint32_t delivered = 0;
        // An error or a missing line ends the loop; the pixels so far are kept, and the size
        // comparison in the test fails.
        if (isError(lines->readLines(line.data(), 1, delivered)) || delivered != 1)
            break;
        // The second condition keeps the index inside the line buffer when the extent is wider
        // than the bytes delivered. A depth other than 8 is read as one bit per pixel, highest bit
        // first: pixel 9 is bit 6 of byte 1, and a set bit becomes 255.
        for (std::uint32_t x = 0; x < g.width && x * depth / 8 < bytesPerLine; ++x)
            g.pixels.push_back(depth == 8 ? line[x] : (line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
    }
    return g;
}

TEST(FopDocuments, ReadToTheEndWithThePagesTheFoGives)
{
    if (fopOutput().empty())
        GTEST_SKIP() << "Apache FOP or Pillow is not installed";
    const MetaStream d = readDocument(fopOutput() / "pages.afp");
    ASSERT_FALSE(isError(d.error)) << codeOf(d.error);
    ASSERT_FALSE(d.items.empty());
    EXPECT_EQ(d.items.back()->queryType(), kMetaEnd);
    // A4 and letter at FOP's 240 per inch.
    struct Size {
        // A4 is 210 by 297 mm: 210 / 25.4 * 240 is 1984.25 and 297 / 25.4 * 240 is 2806.3, both
        // cut to whole units. Letter is 8.5 * 240 = 2040 by 11 * 240 = 2640.
        std::int32_t width, height;
    } sizes[] = {{1984, 2806}, {2040, 2640}, {1984, 2806}};
    const auto pages = d.all<PageMetaobj>(kMetaPage);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i]->page().width, sizes[i].width) << i;
        EXPECT_EQ(pages[i]->page().height, sizes[i].height) << i;
        EXPECT_EQ(pages[i]->page().xResolution.convert(kUnitInch).value(), 240.0) << i;
    }
    const auto overlays = d.all<ResRefMetaobj>(kMetaResourceRef);
    ASSERT_EQ(overlays.size(), 1u) << "the letter page includes its overlay";
    // A copy, because convertTo changes the string in place. Code page 850 agrees with ASCII for
    // these letters and digits, so the plain literal can be compared.
    NLStr name = overlays[0]->name();
    ASSERT_EQ(name.convertTo(850), 0u);
    EXPECT_EQ(std::string(name.text(), name.length()), "O1OVLY01");

    // The PDF of the same pages is there for the rendering checks.
    const auto pdf = fileBytes(fopOutput() / "pages.pdf");
    // Must stop the test when it fails, since the next line takes four bytes from the start.
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
}

TEST(FopDocuments, ImagesDecodeToThePixelsOfTheirSources)
{
    if (fopOutput().empty())
        GTEST_SKIP() << "Apache FOP or Pillow is not installed";
    const MetaStream d = readDocument(fopOutput() / "pages.afp");
    ASSERT_FALSE(isError(d.error)) << codeOf(d.error);
    const auto images = d.all<ImageMetaobj>(kMetaImage);
    ASSERT_EQ(images.size(), 2u);
    // In the order in which the images come in the document; a new image in the FO needs its entry
    // here and a higher count.
    const char* sources[] = {"grey.png.grey", "bits.tif.grey"};
    for (std::size_t i = 0; i < 2; ++i) {
        const Grey expected = pillowGrey(fopOutput() / sources[i]);
        const Grey got = decodedGrey(*images[i]);
        EXPECT_EQ(got.width, expected.width) << sources[i];
        EXPECT_EQ(got.height, expected.height) << sources[i];
        // An ASSERT, because the loop below indexes both vectors by the size of one.
        ASSERT_EQ(got.pixels.size(), expected.pixels.size()) << sources[i];
        std::size_t differ = 0;
        // Stops at the first difference or at the end, so a wrong image gives one message with the
        // pixel's index and not one for every pixel.
        while (differ < got.pixels.size() && got.pixels[differ] == expected.pixels[differ])
            ++differ;
        EXPECT_EQ(differ, got.pixels.size()) << sources[i] << ": the first pixel that differs";
    }
}

TEST(FopDocuments, TextReadsBackAsTheFoText)
{
    if (fopOutput().empty())
        GTEST_SKIP() << "Apache FOP or Pillow is not installed";
    const MetaStream d = readDocument(fopOutput() / "pages.afp");
    ASSERT_FALSE(isError(d.error)) << codeOf(d.error);
    const auto texts = d.all<PTextMetaobj>(kMetaText);
    const char* expected[] = {"Hello from the first page", "Second page text", "The third page"};
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(texts[i]->fonts(), nullptr) << i;
        EXPECT_EQ(texts[i]->fonts()->count(), 1u) << i;
        PTX2ASC converter;
        // The converter works on a clone; the original stays with d, which deletes it.
        ASSERT_EQ(converter.setObject(static_cast<PTextMetaobj*>(texts[i]->clone()), 240, 144), 0u);
        char* text = nullptr;
        std::uint32_t length = 0;
        ASSERT_FALSE(isError(converter.getText(text, length, false, true))) << i;
        // Copied before the block is freed. A null text becomes an empty string, and then there is
        // nothing to free.
        const std::string got(text ? text : "", length);
        if (text) {
            void* block = text;
            vexamem_Free(&block, __LINE__, "test");
        }
        // Searched for and not compared whole, so line ends or other characters the converter puts
        // around the text do not matter.
        EXPECT_NE(got.find(expected[i]), std::string::npos) << i << ": " << got;
    }
}

} // namespace modcafoptest
