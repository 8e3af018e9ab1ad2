// The objects of a MO:DCA page and the IOCA segments inside them: image
// parameters into encodings, data joined from parameters and fields, the
// geometry of placed images, IM images, graphics and text, what strict
// reading refuses, and hostile fields that must fail cleanly.

#include "imaging/api/colinfo.h"
#include "imaging/codecs/bilevel.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/ioca/ioca.h"
#include "imaging/datastreams/modca/modca.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/datastreams/tests/modcabytes.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/tests/memras.h"

#include <memory>

namespace modcaobjtest {

using namespace vexa;
using namespace vexa::test;
using namespace vexa::test::modcabytes;
// Named here, so that no test helper of the same name elsewhere is meant.
using modcabytes::be16;
using modcabytes::be24;
using modcabytes::Bytes;
using modcabytes::document;
using modcabytes::ebcdic;
using modcabytes::environment;
using modcabytes::field;
using modcabytes::imageObject;
using modcabytes::iocaSegment;
using modcabytes::join;
using modcabytes::named;
using modcabytes::page;
using modcabytes::textObject;
using modcabytes::areaDescriptor;
using modcabytes::areaPosition;
using modcabytes::pageDescriptor;

using Stream = MetaStream;

// Takes over the pipe and deletes it on return, so a test can look only at what the returned
// Stream holds. A test that must go on using the pipe afterwards, as the table-limit test does
// with seek, has to own the pipe itself.
Stream drain(MOPipe* made)
{
    std::unique_ptr<MOPipe> pipe(made);
    return readStream(*pipe, 400);
}

// Reads leniently unless strict is given. The hostile cases below rely on that default: what they
// expect to be refused is refused even in lenient reading.
Stream modcaStream(const Bytes& bytes, std::uint32_t strict = 0)
{
    return drain(createModcaParser(new TrackedSrc(bytes, nullptr), strict));
}

Stream iocaStream(const Bytes& bytes, std::uint32_t strict = 0, std::uint32_t mode = 1)
{
    return drain(createIocaParser(new TrackedSrc(bytes, nullptr), strict, mode));
}

// Reads from wherever the source stands, without rewinding, to the first read that gives nothing.
// An error also ends the loop and is not reported: the bytes gathered so far are returned, so a
// failing source shows up as a shorter result in the caller's comparison.
Bytes readSource(ByteSrc& source)
{
    Bytes out;
    // Five bytes is less than the data runs used below, so reads fall across the joins between
    // them. A run of 11 takes two full reads and one byte of a third, whose other four come from
    // the next run or from a further read; both give the same result here.
    std::uint8_t buffer[5];
    std::int32_t got = 0;
    do {
        if (isError(source.read(buffer, sizeof buffer, got)))
            break;
        // Runs before the loop's test, which is harmless at the end: with got at 0 the range is
        // empty.
        out.insert(out.end(), buffer, buffer + got);
    } while (got > 0);
    return out;
}

// Gives from, from + 1 and so on, wrapping at 256: counting(23, 200) is 200 to 222, while the 384
// bytes made for the placed images pass through 0 at index 255.
Bytes counting(std::size_t n, std::uint8_t from = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(from + i);
    return b;
}

// The length is passed on explicitly, so a zero byte within the name would not cut it short, and
// the bytes are compared without any conversion.
std::string bytesOfName(const NLStr& s) { return std::string(s.text(), s.length()); }

// Zero stands for success, so a table can hold accepted and refused documents in one code column.
// A value that isError does not count as an error gives 0 as well.
std::uint32_t failure(const Stream& s) { return isError(s.error) ? codeOf(s.error) : 0; }
// The segment is parsed by itself, with no document round it. First one image is checked in full,
// then a table goes through the pairs of compression code and bits per pel.
TEST(IocaSegment, ImageParametersBecomeTheEncodingAndTheDataItsSource)
{
    // Nothing in this test asks for raster lines, so the 37 bytes need not form a picture that
    // decodes. They only have to come out of the coded source unchanged.
    const Bytes data = counting(37);
    const Bytes segment = iocaSegment(64, 48, 300, 0x01, 1, {data});
    // Through the built-in module, as the manager starts it.
    MOPipe* pipe = nullptr;
    const Str format("IOCA_FS11");
    ASSERT_EQ(BuiltinDsParse(new TrackedSrc(segment, nullptr), &format, nullptr, 0, &pipe), 0u);
    Stream s = drain(pipe);
    ASSERT_FALSE(isError(s.error)) << codeOf(s.error);
    EXPECT_EQ(s.types(), (std::vector<std::uint32_t>{kMetaImage, kMetaEnd}));
    auto* image = s.nth<ImageMetaobj>(kMetaImage);
    const EncDesc* coding = image->coded()->encoding();
    EXPECT_STREQ(coding->compression()->getName(), "ORVMMR");
    EXPECT_EQ(coding->colourSpace(), std::uint32_t(kColourBilevel));
    // Alone, the segment has both its coded and its presentation encoding negated. The split-data
    // test below puts a segment of the same parameters into a document and finds 0 for the coded
    // one and 1 for the presentation.
    EXPECT_EQ(coding->negative(), 1u);
    EXPECT_EQ(coding->bitOrder(), 1u);
    EXPECT_EQ(image->presentationEncoding()->negative(), 1u);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);
    EXPECT_EQ(perInch(image->xResolution()), 300.0);
    EXPECT_EQ(readSource(*image->coded()), data);

    // The compressions and their descriptors.
    struct Case {
        // Code 0x03 stands in three rows, with 1, 4 and 8 bits, so it is the size that tells
        // bilevel, Grey16 and Grey256 apart there. The three fax codes stay bilevel with their 1
        // bit.
        std::uint8_t code, ideSize;
        const char* name;
        std::uint32_t colourSpace;
    } cases[] = {{0x03, 1, "NONE", kColourBilevel},  {0x80, 1, "G3MH", kColourBilevel}, {0x81, 1, "G3MR", kColourBilevel},
                 {0x82, 1, "G4MMR", kColourBilevel}, {0x03, 8, "NONE", kColourGrey256}, {0x03, 4, "NONE", kColourGrey16},
                 {0x83, 24, "ORVJPEG", kColourYCrCb}};
    for (const Case& c : cases) {
        // The same four data bytes serve every row, though 8 × 2 pels need 2 bytes at 1 bit and 16
        // at 8 bits. Parsing must succeed all the same: the amount of data is not held against the
        // image's size at this stage.
        Stream one = iocaStream(iocaSegment(8, 2, 100, c.code, c.ideSize, {counting(4)}));
        ASSERT_FALSE(isError(one.error)) << c.name << " " << codeOf(one.error);
        const EncDesc* e = one.nth<ImageMetaobj>(kMetaImage)->coded()->encoding();
        EXPECT_STREQ(e->compression()->getName(), c.name);
        EXPECT_EQ(e->colourSpace(), c.colourSpace) << c.name;
        EXPECT_EQ(e->bitsPerPixel(), c.ideSize) << c.name;
    }
}

// A round trip: a chequered picture is encoded to MMR, wrapped in a segment, parsed and decoded,
// then compared pel by pel. It ties the polarity of the encoder, the segment and the raster
// together, so a negation changed in just one of them fails here.
TEST(IocaSegment, AnMmrImageDecodesThroughTheCodecWithItsSetBitsDark)
{
    // Blocks of 8 × 6 pels, every other one set.
    std::vector<Bytes> rows(48, Bytes(8));
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            if ((x / 8 + y / 6) % 2)
                rows[y][x / 8] |= std::uint8_t(0x80 >> (x % 8));
    const std::uint8_t depths[4] = {1, 0, 0, 0};
    EncDesc target(makeCD(Compression::G4Mmr), new ColInfo(kColourBilevel), 1, 0, 1, 0, 0, 1, 1, depths);
    MMREnc encoder(new MemRas(kColourBilevel, 1, 64, rows, 1), target, kBilevelOrvMmr);
    Bytes mmr(4096);
    std::int32_t got = 0;
    ASSERT_EQ(encoder.read(mmr.data(), std::int32_t(mmr.size()), got), 0u);
    mmr.resize(std::size_t(got));
    // One read has to deliver the whole picture. A result that filled the buffer could have been
    // cut off, so only a size below 4096 shows that the data are complete; the raw picture is just
    // 384 bytes.
    ASSERT_LT(mmr.size(), 4096u);

    Stream s = iocaStream(iocaSegment(64, 48, 300, 0x01, 1, {mmr}));
    ASSERT_FALSE(isError(s.error)) << codeOf(s.error);
    // Declared before the filter that is opened with its address, and so destroyed after it. Keep
    // that order, as the filter may still look at it while lines are read.
    ColInfo grey(kColourGrey256);
    RasFilt* lines = nullptr;
    ASSERT_EQ(s.nth<ImageMetaobj>(kMetaImage)->openRaster(lines, nullptr, nullptr, &grey, 0, 1), 0u);
    std::unique_ptr<RasFilt> owned(lines);
    // Bilevel lines come as bits, a set one light.
    std::uint16_t depth = 0;
    std::uint32_t bytesPerLine = 0;
    ASSERT_EQ(lines->getBitsPerPixel(depth), 0u);
    ASSERT_EQ(lines->getBytesPerLine(bytesPerLine), 0u);
    // An assertion rather than an expectation, because the comparison below picks out single bits
    // and would mean nothing at another depth.
    ASSERT_EQ(depth, 1);
    Bytes line(bytesPerLine);
    for (std::uint32_t y = 0; y < 48; ++y) {
        std::uint32_t delivered = 0;
        ASSERT_EQ(lines->readLines(line.data(), 1, delivered), 0u);
        ASSERT_EQ(delivered, 1u) << y;
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ((line[x / 8] >> (7 - x % 8)) & 1, (x / 8 + y / 6) % 2 ? 0 : 1) << x << ", " << y;
    }
}

TEST(IocaSegment, DataSplitAcrossParametersAndFieldsReadsAsOneStream)
{
    // The runs hold 1 to 11, 100 to 104 and 200 to 222. No value occurs twice in the 39 bytes, so
    // a byte skipped, repeated or taken from the wrong run is seen at once.
    const Bytes a = counting(11), b = counting(5, 100), c = counting(23, 200);
    const Bytes segment = iocaSegment(64, 48, 300, 0x01, 1, {a, b, c});
    const Bytes all = join({a, b, c});
    // Inside a document, the segment cut into fields of 13 bytes; the
    // document declares no interchange set, so the data's bits are not
    // negated, but the image's are.
    const Bytes begin = field(BDT, join({ebcdic("DOC00001"), {0, 0}, {5, 0x18, 1, 0, 0}}));
    const Bytes doc = join({begin, page(join({environment(), imageObject(segment, 300, 64, 48, 13)})),
                            named(EDT, "DOC00001")});
    Stream s = modcaStream(doc);
    ASSERT_FALSE(isError(s.error)) << codeOf(s.error);
    // The page and the document both close with kMetaEndDocument, which is why it stands twice.
    EXPECT_EQ(s.types(), (std::vector<std::uint32_t>{kMetaDocument, kMetaPage, kMetaArea, kMetaImage, kMetaEndDocument,
                                                     kMetaEndDocument, kMetaEnd}));
    auto* image = s.nth<ImageMetaobj>(kMetaImage);
    EXPECT_EQ(image->coded()->encoding()->negative(), 0u);
    EXPECT_EQ(image->presentationEncoding()->negative(), 1u);
    // The clone belongs to the test, which deletes it. It is read to its end before the first
    // seek, so that seek already has to lead back from the end of the data.
    std::unique_ptr<ByteSrc> source(image->coded()->clone());
    EXPECT_EQ(readSource(*source), all);
    // The runs start at 0, 11 and 16. Position 30 is inside the third (value 214), 2 inside the
    // first, 16 exactly on the third's first byte (200), 0 the very start and 38 the last byte
    // (222). Each read runs to the end, so each seek has to find the right run again from there.
    for (std::int32_t at : {30, 2, 16, 0, 38}) {
        std::int32_t position = -1;
        ASSERT_EQ(source->seek(at, kSeekStart, position), 0u);
        EXPECT_EQ(position, at);
        EXPECT_EQ(readSource(*source), Bytes(all.begin() + at, all.end())) << at;
    }
    std::int32_t position = -1;
    EXPECT_EQ(source->seek(0, kSeekEnd, position), 0u);
    EXPECT_EQ(position, std::int32_t(all.size()));

    // Band data: each parameter's band number and reserved bytes left out.
    Bytes banded = join({{0x70, 0x00}, {0x91, 0x01, 0xFF}, {0x94, 0x09, 0x00}, be16(1000), be16(1000), be16(2),
                         be16(1), {0x95, 0x02, 0x03, 0x01}, {0x96, 0x01, 24}, {0x98, 0x04, 3, 8, 8, 8}});
    // Each length of 5 counts the band number, two more bytes and two bytes of data, so band 2
    // carries 2, 0, 0, 20, 21. The image is 2 × 1 pels with three bands of 8 bits, which makes the
    // six bytes expected below.
    for (std::uint8_t band = 1; band <= 3; ++band)
        banded = join({banded, {0xFE, 0x9C}, be16(5), {band, 0, 0, std::uint8_t(band * 10), std::uint8_t(band * 10 + 1)}});
    banded = join({banded, {0x93, 0x00}, {0x71, 0x00}});
    Stream bands = iocaStream(banded);
    ASSERT_FALSE(isError(bands.error)) << codeOf(bands.error);
    EXPECT_EQ(readSource(*bands.nth<ImageMetaobj>(kMetaImage)->coded()), (Bytes{10, 11, 20, 21, 30, 31}));
}

TEST(IocaSegment, OnlyTheFirstSegmentMakesAnImage)
{
    const Bytes first = iocaSegment(8, 2, 100, 0x03, 1, {counting(2)});
    // A segment that opens and closes properly around one parameter, 0x33, that the reader does
    // not know. Only that parameter can cause the refusal.
    const Bytes unknownInSecond = {0x70, 0x00, 0x33, 0x00, 0x71, 0x00};
    EXPECT_EQ(iocaStream(join({first, first})).types(), (std::vector<std::uint32_t>{kMetaImage, kMetaEnd}));
    // The second segment yields no image, yet its parameters are still examined, so the unknown
    // one is refused even in lenient reading.
    Stream refused = iocaStream(join({first, unknownInSecond}));
    EXPECT_EQ(failure(refused), 1107u);
    EXPECT_EQ(detailOf(refused.error, 1107), 1u);
    // With the variable set the same bytes pass, but a lone 0x70 after the first segment still
    // fails. Both streams are read to their end before the variable is removed, and it is removed
    // before the checks, so later tests in the process do not see it.
    setenv("VEX_SINGLE_IMAGE", "1", 1);
    Stream dropped = iocaStream(join({first, unknownInSecond}));
    Stream odd = iocaStream(join({first, {0x70}}));
    unsetenv("VEX_SINGLE_IMAGE");
    EXPECT_EQ(dropped.types(), (std::vector<std::uint32_t>{kMetaImage, kMetaEnd}));
    EXPECT_EQ(failure(odd), 1105u) << "a parameter header cut short";
}

// A page with one IOCA image whose descriptor gives res per inch and
// w × h; the image itself is 64 × 48 at 300.
ImageMetaobj* placedImage(Stream& s, std::uint32_t res, std::uint32_t w, std::uint32_t h)
{
    const Bytes segment = iocaSegment(64, 48, 300, 0x03, 1, {counting(64 * 48 / 8)});
    // The stream is handed back through s because the image belongs to it: the returned pointer is
    // good only while the caller keeps s as it is.
    s = modcaStream(document(page(join({environment(), imageObject(segment, res, w, h)}))));
    EXPECT_FALSE(isError(s.error)) << codeOf(s.error);
    return s.nth<ImageMetaobj>(kMetaImage);
}

TEST(ModcaImages, TheDescriptorPlacesTheImageUnlessItStatesThePageGrid)
{
    // The rows vary the descriptor around an image of 64 pels. A width of 192 is three times that
    // and stands, 256 is four times and gives way, so the limit lies between the two. With the
    // size equal, 240 gives way because it is the page's own resolution.
    struct Case {
        const char* what;
        std::uint32_t res, w, h;
        double placedRes;
        std::int32_t placedWidth;
    } cases[] = {
        {"the page's 240 gives way to the image's own", 240, 64, 48, 300.0, 64},
        {"200 for the same grid stands", 200, 64, 48, 200.0, 64},
        {"a grid four times as large gives way", 200, 256, 48, 300.0, 64},
        {"a grid three times as large stands", 200, 192, 48, 200.0, 192},
    };
    for (const Case& c : cases) {
        Stream s;
        ImageMetaobj* image = placedImage(s, c.res, c.w, c.h);
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(perInch(image->xResolution()), c.placedRes) << c.what;
        EXPECT_EQ(image->width(), c.placedWidth) << c.what;
        // Whichever resolution wins the placing, that of the data must remain the segment's own
        // 300.
        EXPECT_EQ(perInch(image->dataXResolution()), 300.0) << c.what;
    }
}

TEST(ModcaImages, ImImageRasterDataFromSeveralFields)
{
    // The units are counts per ten inches, so 2400 is the 240 an inch expected below. The size is
    // 16 × 2 pels, which at one bit each takes 4 bytes.
    const Bytes iid = field(IID, join({{0, 0, 0x09, 0x60}, {0x09, 0x60, 0, 0}, {0, 0, 0, 0}, {0, 0}, be16(2400),
                                       be16(2400), be16(16), be16(2), {0, 0, 0}, {0, 0x2D, 0}, {0, 0, 0, 0}}));
    // The four bytes are spread over the fields as 2, 1 and 1, so the second line, 0xAA 0x55, is
    // itself split between two fields.
    const Bytes object = join({named(BII, "IM000001"), iid, field(IRD, {0xF0, 0x0F}), field(IRD, {0xAA}),
                               field(IRD, {0x55}), named(EII, "IM000001")});
    Stream s = modcaStream(document(page(join({environment(), object}))));
    ASSERT_FALSE(isError(s.error)) << codeOf(s.error);
    EXPECT_EQ(s.types(), (std::vector<std::uint32_t>{kMetaDocument, kMetaPage, kMetaArea, kMetaImage, kMetaEndDocument,
                                                     kMetaEndDocument, kMetaEnd}));
    auto* image = s.nth<ImageMetaobj>(kMetaImage);
    EXPECT_EQ(image->width(), 16);
    EXPECT_EQ(perInch(image->xResolution()), 240.0);
    EXPECT_STREQ(image->coded()->encoding()->compression()->getName(), "NONE");
    EXPECT_EQ(readSource(*image->coded()), (Bytes{0xF0, 0x0F, 0xAA, 0x55}));
    // The object has no area fields of its own. The only place that gives 16 is its image
    // descriptor, so the area must have taken its width from there.
    EXPECT_EQ(s.nth<AreaMetaobj>(kMetaArea)->values().width, 16);
}

TEST(ModcaObjects, GraphicsAndTextReadThroughTheirFieldRuns)
{
    // A second data field of {9, 9} follows whatever the caller passes, so the same object shows
    // both the joining of fields and the case in which the first field begins with an empty
    // segment header.
    auto graphics = [](const Bytes& first) {
        return join({named(BGR, "GR000001"), named(BOG, "OEG00001"), areaDescriptor(100, 200),
                     areaPosition(0, 0, 0x00002D00), field(GDD, {0}), named(EOG, "OEG00001"), field(GAD, first),
                     field(GAD, {9, 9}), named(EGR, "GR000001")});
    };
    Stream drawn = modcaStream(document(page(join({environment(), graphics({1, 2, 3})}))));
    ASSERT_FALSE(isError(drawn.error)) << codeOf(drawn.error);
    auto* graphic = drawn.nth<GraphicMetaobj>(kMetaGraphic);
    ASSERT_NE(graphic, nullptr);
    ASSERT_NE(graphic->cache(), nullptr);
    EXPECT_EQ(readSource(*graphic->cache()), (Bytes{1, 2, 3, 9, 9}));
    // The name stays in EBCDIC as the field holds it: G is 0xC7, R is 0xD9, the digit 0 is 0xF0
    // and 1 is 0xF1.
    EXPECT_EQ(bytesOfName(graphic->name()), std::string("") + char(0xC7) + char(0xD9) + "\xF0\xF0\xF0\xF0\xF0\xF1");

    Stream empty = modcaStream(document(page(join({environment(), graphics({0x70, 0x0C, 0, 0})}))));
    ASSERT_NE(empty.nth<GraphicMetaobj>(kMetaGraphic), nullptr);
    // The graphic is delivered but has no data source, although a second data field followed.
    // Users of a graphic must therefore allow for a null cache.
    EXPECT_EQ(empty.nth<GraphicMetaobj>(kMetaGraphic)->cache(), nullptr);
    EXPECT_EQ(empty.nth<GraphicMetaobj>(kMetaGraphic)->colour().value, 0xFFFF);

    // A text object of two fields: the second is read through the first's
    // source, and the text is placed in the page's area.
    const Bytes text = join({named(BPT, "PT000001"), field(PTX, {0x2B, 0xD3, 4, 0xDB, 0xC1, 0xC2}),
                             field(PTX, {0x03, 0xDB, 0xC3}), named(EPT, "PT000001")});
    Stream written = modcaStream(document(page(join({environment(), text}))));
    ASSERT_FALSE(isError(written.error)) << codeOf(written.error);
    auto* ptext = written.nth<PTextMetaobj>(kMetaText);
    ASSERT_NE(ptext, nullptr);
    // In the first field, length 4 counts itself, the code 0xDB and two characters. That code is
    // odd, which in PTOCA chains the next control sequence, so the second field begins directly
    // with a length, without 0x2B 0xD3. It makes sense only when joined on without a gap.
    EXPECT_EQ(readSource(*ptext->text()), (Bytes{0x2B, 0xD3, 4, 0xDB, 0xC1, 0xC2, 0x03, 0xDB, 0xC3}));
    // The text object has no descriptor, so its size and units are the page's: 2040 at 240 an
    // inch, or 8.5 inches.
    EXPECT_EQ(ptext->width(), 2040);
    EXPECT_EQ(perInch(ptext->xUnits()), 240.0);
    EXPECT_EQ(written.nth<AreaMetaobj>(kMetaArea)->values().mapping, 1u);
    EXPECT_EQ(written.nth<AreaMetaobj>(kMetaArea)->values().width, 2040);
}

TEST(ModcaStrict, DeparturesAreRefusedStrictAndPassedOverLenient)
{
    Bytes flagged = named(BPG, "PGN00001");
    // A field starts with two length bytes and three code bytes, which makes index 5 the flags.
    flagged[5] = 0x08;   // a flags byte set
    Bytes reserved = field(BDT, join({ebcdic("DOC00001"), {0x01, 0x00}, {5, 0x18, 1, 0x0C, 0}}));
    // The triplets ahead of the last are valid and in order, units (0x4B) before size (0x4C), so
    // 0x99 is the only thing for strict reading to object to.
    const Bytes unknownTriplet =
        field(OBD, join({{3, 0x43, 1}, {8, 0x4B, 0, 0}, be16(2400), be16(2400), {9, 0x4C, 2}, be24(10), be24(10),
                         {3, 0x99, 0}}));
    const Bytes twice = join({named(BPT, "PT000001"), field(PTX, {0x2B, 0xD3, 3, 0xDB, 0xC1}), named(EPT, "PT000001")});
    struct Case {
        const char* what;
        Bytes doc;
        std::uint32_t code;
    } cases[] = {
        {"a field with flags", document(page(join({environment()}))), 0},   // replaced below
        {"a reserved byte set in the begin", join({reserved, page(environment()), named(EDT, "DOC00001")}), 1107},
        {"an unknown triplet", document(page(join({named(BAG, "AEG00001"), pageDescriptor(2400, 10, 10),
                                                    unknownTriplet, named(EAG, "AEG00001")}))), 1107},
        {"a field the page does not know", document(page(join({environment(), field(0xD3A090, {1, 2}), twice}))),
         1106},
        {"a page-environment group", join({named(BDT, "DOC00001"), named(BPEG, "ENV00001"), named(EPEG, "ENV00001"),
                                           page(environment()), named(EDT, "DOC00001")}), 1107},
    };
    // The page helper puts in a begin field of its own, so the document with the flagged one is
    // assembled field by field. The first row is only complete after these two assignments, which
    // must come before the loop.
    cases[0].doc = join({named(BDT, "DOC00001"), flagged, environment(), named(EPG, "PGN00001"), named(EDT, "DOC00001")});
    cases[0].code = 1107;
    for (const Case& c : cases) {
        // The lenient pass has to reach kMetaEnd. That shows the document to be readable apart
        // from its one departure, so the code of the strict pass can be put down to that.
        Stream lenient = modcaStream(c.doc, 0);
        EXPECT_FALSE(isError(lenient.error)) << c.what << ": " << codeOf(lenient.error);
        EXPECT_EQ(lenient.types().back(), kMetaEnd) << c.what;
        Stream strict = modcaStream(c.doc, 1);
        EXPECT_EQ(failure(strict), c.code) << c.what;
    }
    // A repeated image parameter, lenient and strict.
    Bytes repeated = iocaSegment(8, 2, 100, 0x03, 1, {counting(2)});
    // The offset is 2 + 3 + 11 + 4, the sizes of parameters 0x70, 0x91, 0x94 and 0x95 as banded
    // lays them out above. The copy has to land between two parameters, or its bytes would be read
    // as part of another one, so a change to the layout iocaSegment writes means a new offset.
    const Bytes encoding = {0x95, 0x02, 0x03, 0x01};
    repeated.insert(repeated.begin() + 20, encoding.begin(), encoding.end());
    EXPECT_FALSE(isError(iocaStream(repeated, 0).error));
    // The high byte of the detail, 0x95, is the code of the parameter that came twice.
    EXPECT_EQ(detailOf(iocaStream(repeated, 1).error, 1106), 0x950Fu);
}

TEST(ModcaHostile, MalformedFieldsFailCleanly)
{
    // Only the segment says 0; the descriptor in the field around it gives 64 × 48 in the case
    // below, and that does not rescue the image.
    const Bytes segment = iocaSegment(0, 48, 300, 0x03, 1, {counting(8)});
    const Bytes areaSizeFirst =
        field(OBD, join({{3, 0x43, 1}, {9, 0x4C, 2}, be24(10), be24(10), {8, 0x4B, 0, 0}, be16(2400), be16(2400)}));
    // Shorter than the four bytes 0x70 0x0C 0 0 that the empty graphic above begins with, so a
    // reader may not look for the rest of the header. It is expected to pass without an error.
    const Bytes graphicsShort = join({named(BGR, "GR000001"), field(GAD, {0x70, 0x0C}), named(EGR, "GR000001")});
    // The detail is compared only where a code is expected. In the last row the length 0x0040
    // claims 64 bytes, but the stream ends after the 8 of the introducer.
    struct Case {
        const char* what;
        Bytes doc;
        std::uint32_t code, detail;
    } cases[] = {
        {"an area size before its units", document(page(join({named(BAG, "AEG00001"), pageDescriptor(2400, 10, 10),
                                                               areaSizeFirst, named(EAG, "AEG00001")}))), 1107, 2},
        {"an image of width 0", document(page(join({environment(), imageObject(segment, 300, 64, 48)}))), 1107, 2},
        {"graphics data of two bytes", document(page(join({environment(), graphicsShort}))), 0, 0},
        {"a data length beyond the stream", join({named(BDT, "DOC00001"), Bytes{0x00, 0x40, 0xD3, 0xA8, 0xAF, 0, 0, 0}}),
         1105, 0xFFFFFF80u},
    };
    for (const Case& c : cases) {
        Stream s = modcaStream(c.doc);
        EXPECT_EQ(failure(s), c.code) << c.what;
        if (c.code) {
            EXPECT_EQ(detailOf(s.error, std::uint16_t(c.code)), c.detail) << c.what;
        }
    }
    // A field a resource group does not know is passed by its length: its
    // data, which look like an End Document, are never read as a field.
    const Bytes hidden = field(0xD3A090, named(EDT, "DOC00001"));
    const Bytes doc = join({named(BDT, "DOC00001"), named(BPG, "PGN00001"), named(BRG, "RG000001"), hidden,
                            named(ERG, "RG000001"), environment(), named(EPG, "PGN00001"), named(EDT, "DOC00001")});
    Stream s = modcaStream(doc);
    ASSERT_FALSE(isError(s.error)) << codeOf(s.error);
    // The resource group appears as kMetaName and has an end of its own, so three ends follow, for
    // the group, the page and the document.
    EXPECT_EQ(s.types(), (std::vector<std::uint32_t>{kMetaDocument, kMetaPage, kMetaName, kMetaEndDocument,
                                                     kMetaEndDocument, kMetaEndDocument, kMetaEnd}));
}

TEST(ModcaHostile, TheMetaobjectTableEndsAtItsLimitRatherThanWrapping)
{
    // Each graphics descriptor gives an area: 70,000 of them pass the
    // table's 65,534 entries.
    Bytes doc = join({named(BDT, "DOC00001"), named(BPG, "PGN00001"), environment(), named(BGR, "GR000001")});
    // A descriptor without data is just its 8-byte introducer, so 70,000 of them come to 560,000
    // bytes. The document needs no end fields, since the table is full long before its last byte.
    const Bytes descriptor = field(GDD);
    for (int i = 0; i < 70000; ++i)
        doc.insert(doc.end(), descriptor.begin(), descriptor.end());
    // Held here instead of going through drain, because the pipe must survive its error for the
    // seek below.
    std::unique_ptr<MOPipe> pipe(createModcaParser(new TrackedSrc(doc, nullptr), 0));
    std::uint32_t delivered = 0;
    Error error = 0;
    for (;;) {
        Metaobj* m = nullptr;
        error = pipe->getNext(m);
        // The caller owns each object it is given. Deleting ahead of the check leaves no path out
        // of the loop that leaks, and deleting null does nothing.
        delete m;
        if (isError(error) || !m)
            break;
        ++delivered;
    }
    // The loop also ends on a null object without an error, the normal end of a stream. This check
    // tells the two apart.
    EXPECT_EQ(codeOf(error), std::uint16_t(kErrListFull));
    EXPECT_EQ(delivered, 65534u);
    std::int32_t at = 0;
    ASSERT_EQ(pipe->seek(0, kSeekStart, at), 0u);
    Metaobj* first = nullptr;
    ASSERT_EQ(pipe->getNext(first), 0u);
    EXPECT_EQ(first->queryType(), kMetaDocument) << "what was stored stays readable";
    delete first;
}

} // namespace modcaobjtest
