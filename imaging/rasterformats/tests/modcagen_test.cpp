// The MO:DCA writers: the order of the fields a document's metaobjects give,
// the containers the writer opens by itself, reads of any size, restarts,
// the overlay resource; and FOP's AFP read, written and read again as the
// same metaobjects and pixels.

#include "imaging/datastreams/modca/sfwriter.h"
#include "imaging/rasterformats/rastergen.h"
#include "imaging/rasterformats/tests/rastertesting.h"

namespace modcagentest {
namespace {

using namespace vexa;
using namespace vexa::test;

// The codes of the structured fields of a stream, data fields counted once
// for each run of them.
std::vector<std::uint16_t> fieldCodes(const Bytes& b, bool runsOnce = true)
{
    // A stream of no bytes gives an empty list and passes the length check below, which the case
    // of an empty document relies on.
    std::vector<std::uint16_t> out;
    std::size_t at = 0;
    while (at + 8 <= b.size()) {
        // The length is big-endian and counts the eight introducer bytes too. It is put together
        // unsigned, so a field with 32,767 bytes of data, whose length is 32,775 (0x8007), is
        // stepped over like any other.
        const std::size_t length = std::size_t(b[at]) << 8 | b[at + 1];
        EXPECT_EQ(b[at + 2], 0xD3) << at;
        // A length under eight cannot cover its own introducer, and a length of zero would keep
        // the loop in place for ever. Leaving here keeps at short of the end, so the check after
        // the loop reports the damage.
        if (length < 8)
            break;
        const auto code = std::uint16_t(b[at + 3] << 8 | b[at + 4]);
        // Only neighbouring IPD fields are folded into one, so the expected lists need not know
        // into how many fields the image data were cut. Other repeated codes stay visible, and an
        // IPD after another field counts anew.
        if (!runsOnce || out.empty() || out.back() != code || code != modca::kFieldIPD)
            out.push_back(code);
        at += length;
    }
    // Fails both when bytes are left over and when the last length reaches past the end of the
    // stream.
    EXPECT_EQ(at, b.size());
    return out;
}

// A file that gives no image is reported as a failure, but the test goes on with a null pointer.
std::shared_ptr<Metaobj> firstImage(const char* file, const char* format)
{
    auto images = imagesOf(corpusFile(file), format);
    EXPECT_FALSE(images.empty()) << file;
    return images.empty() ? nullptr : images[0];
}

// The size is in units of 1/1440 inch: 12240 / 1440 is 8.5 inches across and 15840 / 1440 is 11
// inches down.
std::shared_ptr<Metaobj> page(const char* name = "PAGE0001")
{
    return std::make_shared<PageMetaobj>(NLStr(name, 850), 12240, 15840, Resolution(1440, kUnitInch),
                                         Resolution(1440, kUnitInch), 0, nullptr, 0);
}

// Begins a resource group, which lasts until its own end(). A page inside it is written as an
// overlay.
std::shared_ptr<Metaobj> group() { return std::make_shared<NameMetaobj>(NLStr("RESOURCE", 850)); }

// A page carrying the caller data of the given length.
std::shared_ptr<Metaobj> pageWithData(std::uint32_t length)
{
    void* data = nullptr;
    vexamem_Allocate(length, &data, __LINE__, "test");
    std::memset(data, 0x5A, length);
    return std::make_shared<PageMetaobj>(NLStr("PAGE0001", 850), 12240, 15840, Resolution(1440, kUnitInch),
                                         Resolution(1440, kUnitInch), 0, data, length);
}

std::shared_ptr<Metaobj> document() { return std::make_shared<DocMetaobj>(NLStr("DOCUMENT", 850), nullptr, 0); }
// Closes whatever was begun last, be it a page, a resource group or the document, so the items of
// a test nest like brackets. Containers the writer opened by itself get no end() in the lists.
std::shared_ptr<Metaobj> end() { return std::make_shared<EndDocMetaobj>(0); }

using namespace vexa::modca;

TEST(ModcaWriter, FieldsComeInTheOrderOfTheDocumentAndMissingContainersAreOpened)
{
    const auto image = firstImage("tiff-bilevel-g4-L.tif", "TIFF_V6");
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Metaobj>> items;
        // A page's environment (BAG, PGD, EAG) follows its BPG directly, except where the page
        // holds a resource group: that is written first and the environment comes after the ERG.
        std::vector<std::uint16_t> codes;
    } cases[] = {
        {"a document of one page with one image",
         {document(), page(), image, end(), end()},
         {kFieldBDT, kFieldBPG, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG, kFieldOBD, kFieldOBP,
          kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEPG, kFieldEDT}},
        {"an image alone: a document and a page begun for it",
         {image},
         {kFieldBDT, kFieldBPG, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG, kFieldOBD, kFieldOBP,
          kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEPG, kFieldEDT}},
        {"two images alone: a page each",
         {image, image},
         {kFieldBDT, kFieldBPG, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG, kFieldOBD, kFieldOBP,
          kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEPG, kFieldBPG, kFieldBAG, kFieldPGD, kFieldEAG,
          kFieldBIM, kFieldBOG, kFieldOBD, kFieldOBP, kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEPG,
          kFieldEDT}},
        {"a positioned image gets its mapping",
         {document(), page(), areaTurnedBy(0), image, end(), end()},
         {kFieldBDT, kFieldBPG, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG, kFieldOBD, kFieldOBP,
          kFieldMIO, kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEPG, kFieldEDT}},
        {"a resource group outside a page: a page begun around it",
         {document(), group(), page("OVERLAY1"), image, end(), end(), end()},
         {kFieldBDT, kFieldBPG, kFieldBRG, kFieldBMO, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG,
          kFieldOBD, kFieldOBP, kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEMO, kFieldERG, kFieldBAG,
          kFieldPGD, kFieldEAG, kFieldEPG, kFieldEDT}},
        {"an image in a group outside an overlay: an overlay begun around it",
         {document(), group(), image, end(), end()},
         {kFieldBDT, kFieldBPG, kFieldBRG, kFieldBMO, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG,
          kFieldOBD, kFieldOBP, kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEMO, kFieldERG, kFieldBAG,
          kFieldPGD, kFieldEAG, kFieldEPG, kFieldEDT}},
        // The page's data fill a no-operation field to its most, beside the
        // environment in the same step.
        {"a page with 32,767 bytes of data",
         {document(), pageWithData(32767), image, end(), end()},
         {kFieldBDT, kFieldBPG, kFieldNOP, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG, kFieldOBD,
          kFieldOBP, kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM, kFieldEPG, kFieldEDT}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        const Written w = writeAs(documentOf(c.items), "MO:DCA_P_IS2");
        // Warnings are let through here, as isError alone decides. A failed write ends the whole
        // test, while a wrong order of fields below still lets the remaining cases run.
        ASSERT_FALSE(isError(w.status)) << c.what;
        EXPECT_EQ(fieldCodes(w.bytes), c.codes) << c.what;
    }
    // The second document begins while the first is still open, which the writer refuses.
    const Written twice = writeAs(documentOf({document(), document()}), "MO:DCA_P_IS2");
    EXPECT_EQ(codeOf(twice.status), 1106);
}

// The document's name and code page go in its begin; a name in no code page
// is taken as code page 500, its characters as they are.
TEST(ModcaWriter, ADocumentsNameAndCodePageGoInItsBegin)
{
    struct Case {
        NLStr name;
        // Eight bytes of name, two zero bytes, then groups that start with their own length. The
        // code page ends the six-byte group: 0x01F4 is 500, given also for code page 0, and 0x0352
        // is 850. MEMO is shorter than eight characters, so the name field is filled with 0xFF and
        // the name follows in a group of its own, 4 + 4 = 8 bytes long. The literals hold zero
        // bytes, so each needs its explicit count; without it the string would stop at the first
        // zero.
        std::string begin;   // the BDT's data up to the interchange set
    } cases[] = {
        {NLStr("LETTER01", 0), std::string("LETTER01") + std::string("\0\0\x06\x01\x02\xB9\x01\xF4", 8)},
        {NLStr("LETTER01", 850), std::string("LETTER01") + std::string("\0\0\x06\x01\x03\xD4\x03\x52", 8)},
        {NLStr("MEMO", 500),
         std::string(8, '\xFF') + std::string("\0\0\x06\x01\x02\xB9\x01\xF4\x08\x02\x01\x00MEMO", 16)},
    };
    for (const Case& c : cases) {
        const Written w = writeAs(documentOf({std::make_shared<DocMetaobj>(c.name, nullptr, 0), end()}), "MO:DCA_P_IS2");
        ASSERT_EQ(w.status, 0u) << c.name.text();
        // Guards the iterators below, which skip the eight introducer bytes and then take as many
        // bytes as the case expects.
        ASSERT_GT(w.bytes.size(), 8 + c.begin.size());
        EXPECT_EQ(std::string(w.bytes.begin() + 8, w.bytes.begin() + 8 + std::ptrdiff_t(c.begin.size())), c.begin)
            << c.name.text();
        EXPECT_EQ(fieldCodes(w.bytes), (std::vector<std::uint16_t>{kFieldBDT, kFieldEDT})) << c.name.text();
    }
}

TEST(ModcaWriter, ReadsOfAnySizeAndRestartsGiveTheSameStream)
{
    const auto image = firstImage("tiff-grey-packbits-L.tif", "TIFF_V6");
    const std::vector<std::shared_ptr<Metaobj>> items = {document(), page(), image, image, end(), end()};
    const Written whole = writeAs(documentOf(items), "MO:DCA_P_IS2");
    ASSERT_EQ(whole.status, 0u);
    // Single bytes split even the introducers over several reads, and nine bytes take an
    // introducer with one byte more. As writeAs stops at the first read that gives less than was
    // asked, the writer must fill every read up to the end of the stream for these to match.
    for (std::int32_t piece : {1, 9, 8199})
        EXPECT_EQ(writeAs(documentOf(items), "MO:DCA_P_IS2", nullptr, piece).bytes, whole.bytes) << piece;
    const Str name("MO:DCA_P_IS2");
    ByteSrc* made = nullptr;
    // The writer is made directly, not through writeAs, because it has to outlive its first
    // reading to be sought and cloned.
    ASSERT_EQ(BuiltinDsGenerate(documentOf(items), &name, nullptr, &made), 0u);
    std::unique_ptr<ByteSrc> writer(made);
    // The second buffer must hold the whole stream, since a single read is expected to fetch all
    // of it.
    Bytes part(300), again(1 << 20);
    std::int32_t got = 0, at = 0;
    ASSERT_EQ(writer->read(part.data(), 300, got), 0u);
    // The first read has left the writer 300 bytes into the stream. A seek to anywhere but the
    // start is refused here, and the refusal must not spoil the seek to 0 that follows.
    EXPECT_EQ(codeOf(writer->seek(1, kSeekStart, at)), kErrBadArgument);
    ASSERT_EQ(writer->seek(0, kSeekStart, at), 0u);
    ASSERT_EQ(writer->read(again.data(), std::int32_t(again.size()), got), 0u);
    again.resize(std::size_t(got));
    EXPECT_EQ(again, whole.bytes);
    // The copy is taken when the original has been read to its end, yet it must begin at the first
    // byte and not where the original stands.
    std::unique_ptr<ByteSrc> copy(writer->clone());
    ASSERT_TRUE(copy);
    Bytes cloned(1 << 20);
    ASSERT_EQ(copy->read(cloned.data(), std::int32_t(cloned.size()), got), 0u);
    cloned.resize(std::size_t(got));
    EXPECT_EQ(cloned, whole.bytes);
    // After the end, nothing more.
    ASSERT_EQ(writer->read(part.data(), 300, got), 0u);
    // The end shows as a successful read of no bytes, not as an error.
    EXPECT_EQ(got, 0);
}

TEST(ModcaWriter, TheOverlayResourceIsTheFirstPageOrTheFirstObject)
{
    const auto image = firstImage("tiff-bilevel-g4-L.tif", "TIFF_V6");
    // One overlay and nothing around it: no document, page or resource group. The single BIM also
    // shows that the second page or second image of a case is left out.
    const std::vector<std::uint16_t> overlay = {kFieldBMO, kFieldBAG, kFieldPGD, kFieldEAG, kFieldBIM, kFieldBOG,
                                                kFieldOBD, kFieldOBP, kFieldIDD, kFieldEOG, kFieldIPD, kFieldEIM,
                                                kFieldEMO};
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Metaobj>> items;
        // The first eight data bytes of the BMO. They come from the page's name where there is a
        // page; for an image alone the writer supplies a name.
        std::string name;
    } cases[] = {
        {"the first of two pages", {document(), page("FORM0001"), image, end(), page("FORM0002"), image, end(), end()},
         "FORM0001"},
        {"an image alone", {image, image}, "\xD6\xE5\xD3\x6D\x6D\x6D\x6D\x6D"},
        // A resource group before the page is passed over, the page's end
        // kept.
        {"a page after a resource group", {document(), group(), image, end(), page("FORM0003"), image, end(), end()},
         "FORM0003"},
    };
    for (const Case& c : cases) {
        const Written w = writeAs(documentOf(c.items), "MO:DCA_P_RES");
        ASSERT_EQ(w.status, 0u) << c.what;
        EXPECT_EQ(fieldCodes(w.bytes), overlay) << c.what;
        ASSERT_GT(w.bytes.size(), 16u);
        EXPECT_EQ(std::string(w.bytes.begin() + 8, w.bytes.begin() + 16), c.name) << c.what;
    }
}

// Text, images and all of a document nobody here wrote: read, written and
// read again, the same metaobjects with the same data; written again, the
// same bytes.
TEST(ModcaWriter, FopsAfpReadWrittenAndReadAgainIsTheSameDocument)
{
    const Bytes afp = fileBytes(std::string(QAN_MODCA_SEEDS) + "/fop-pages.afp");
    ASSERT_FALSE(afp.empty());
    // The bound is raised from drain's default of 300 so that a long document is not cut off. The
    // reader is gone once this statement ends, so the metaobjects kept in the stream must remain
    // usable without it.
    Stream first = drain(*readerOf(afp, "MO:DCA_P_IS2"), 5000);
    ASSERT_EQ(first.error, 0u);
    // Draining has used up the first reader, so a fresh one over the same bytes feeds the writer
    // directly. It is released because the writer takes the pipe over.
    const Written written = writeAs(readerOf(afp, "MO:DCA_P_IS2").release(), "MO:DCA_P_IS2");
    ASSERT_EQ(written.status, 0u);
    Stream second = drain(*readerOf(written.bytes, "MO:DCA_P_IS2"), 5000);
    ASSERT_EQ(second.error, 0u);
    EXPECT_EQ(second.shape, first.shape);
    // Without these two checks the loops below could pass by comparing nothing.
    ASSERT_GT(first.count(kMetaImage), 0u);
    ASSERT_GT(first.count(kMetaText), 0u);
    // Differing shapes do not stop the test, so both counts bound the loop and nth is never asked
    // for an image that is not there.
    for (std::size_t i = 0; i < first.count(kMetaImage) && i < second.count(kMetaImage); ++i) {
        auto& a = first.nth<ImageMetaobj>(kMetaImage, i);
        auto& b = second.nth<ImageMetaobj>(kMetaImage, i);
        if (a.coded()->encoding()->compression()->kind() == Compression::Jpeg)
            continue;   // lossy either way: its frame is compared by the IOCA writer's tests
        EXPECT_EQ(rgbOfImage(b), rgbOfImage(a)) << "image " << i;
    }
    for (std::size_t i = 0; i < first.count(kMetaText) && i < second.count(kMetaText); ++i) {
        Bytes x, y;
        ASSERT_FALSE(isError(raster::gather(*first.nth<PTextMetaobj>(kMetaText, i).text(), x, "test", __LINE__)));
        ASSERT_FALSE(isError(raster::gather(*second.nth<PTextMetaobj>(kMetaText, i).text(), y, "test", __LINE__)));
        EXPECT_EQ(y, x) << "text " << i;
    }
    // The second writing is held against the first, not against the original file, whose bytes may
    // be laid out differently for the same metaobjects.
    const Written again = writeAs(readerOf(written.bytes, "MO:DCA_P_IS2").release(), "MO:DCA_P_IS2");
    EXPECT_EQ(again.bytes, written.bytes);
}

} // namespace
} // namespace modcagentest
