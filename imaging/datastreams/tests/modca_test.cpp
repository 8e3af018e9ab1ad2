// The MO:DCA reader over hand-made documents: the metaobject stream of
// documents, pages and objects, names and private data, the joined data of
// field runs, the page environment, fonts, and what strict reading refuses.

#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/ioca/ioca.h"
#include "imaging/datastreams/modca/modca.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/datastreams/tests/modcabytes.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/ptx2asc.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace modcatest {

using namespace vexa;
using namespace vexa::test;
using namespace vexa::test::modcabytes;
// Named here, so that no test helper of the same name elsewhere is meant.
using modcabytes::join;
using modcabytes::ebcdic;
using modcabytes::be16;
using modcabytes::be24;
using modcabytes::field;
using modcabytes::named;
using modcabytes::pageDescriptor;
using modcabytes::environment;
using modcabytes::textObject;
using modcabytes::areaDescriptor;
using modcabytes::areaPosition;
using modcabytes::iocaSegment;
using modcabytes::imageObject;
using modcabytes::ptocaText;
using modcabytes::document;
using modcabytes::page;
using modcabytes::twoPages;
using modcabytes::Bytes;

// Error details are compared as unsigned numbers, so -128 is held here as 4294967168; raisedAt
// prints the same detail as -128 again.
constexpr std::uint32_t kBadLength = std::uint32_t(-128);

using Parsed = MetaStream;

// Reads up to the end of the stream (or the first error).
Parsed readAll(MOPipe& pipe) { return readStream(pipe, 500); }

// The source is handed to the parser and not deleted here; the caller owns only the pipe. Strict
// defaults to 0, so a test that wants refusals has to pass 1.
std::unique_ptr<MOPipe> modcaOver(const Bytes& bytes, std::uint32_t strict = 0)
{
    return std::unique_ptr<MOPipe>(createModcaParser(new TrackedSrc(bytes, nullptr), strict));
}

// For tests that need only the result. The pipe is destroyed on return, so whatever a test asks of
// the metaobjects must work without it; a test that goes on to seek or clone keeps its own pipe
// through modcaOver.
Parsed parse(const Bytes& bytes, std::uint32_t strict = 0)
{
    auto pipe = modcaOver(bytes, strict);
    return readAll(*pipe);
}

// Reads from the source's current position, so after a seek it gives just the tail. The end is a
// read that succeeds with 0 bytes.
Bytes allOf(ByteSrc& source)
{
    Bytes out;
    // Seven bytes is less than the 11-byte run it is used on, so that run takes at least two reads
    // and the source has to keep its place between them, also in the middle of a field.
    std::uint8_t buffer[7];
    std::int32_t got = 0;
    do {
        EXPECT_EQ(source.read(buffer, sizeof buffer, got), 0u);
        out.insert(out.end(), buffer, buffer + got);
    } while (got > 0);
    return out;
}

// The raw bytes, with no conversion: a name kept in EBCDIC has to be compared with ebcdic(...) and
// not with a plain literal. The length is passed on, so a zero byte does not cut the name.
std::string bytesOf(const NLStr& s) { return std::string(s.text(), s.length()); }
std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Where a failure was raised, for the messages of the tests.
std::string raisedAt(Error e)
{
    // The record is looked up by the error and its own code. Success and an error without a record
    // both give "no error", so this text serves messages and not decisions.
    VexaErrorRecord rec{};
    if (!isError(e) || !vexamem_FindError(e, codeOf(e), &rec))
        return "no error";
    // The detail is printed signed, so a bad length reads "1107/-128 at" and then the source and
    // line of the raise.
    return std::to_string(rec.code) + "/" + std::to_string(std::int32_t(rec.detail)) + " at " +
           (rec.source ? rec.source : "?") + ":" + std::to_string(rec.line);
}

// Gives 0 for a stream read without error, so a table row can write 0 for "must succeed" and
// compare it in the same way as a refusal code.
std::uint32_t codeOfFailure(const Parsed& p) { return isError(p.error) ? codeOf(p.error) : 0; }

TEST(ModcaDocument, TwoPagesGiveTheMetaobjectSequenceAndTheirEndValues)
{
    const Bytes doc = twoPages();
    // The pipe is kept, because the test goes on to ask it for more after the end, then seeks and
    // clones it.
    auto pipe = modcaOver(doc);
    const Parsed p = readAll(*pipe);
    ASSERT_FALSE(isError(p.error)) << codeOf(p.error);
    const std::vector<std::uint32_t> expected = {kMetaDocument, kMetaPage, kMetaArea, kMetaText, kMetaEndDocument,
                                                 kMetaPage, kMetaArea, kMetaText, kMetaEndDocument,
                                                 kMetaEndDocument, kMetaEnd};
    EXPECT_EQ(p.types(), expected);
    // A page's end holds its length, the document's end and the stream's
    // end the position behind them.
    const std::size_t pageLength = page(join({environment(), textObject(ptocaText("FIRST"))})).size();
    // Fields are 8 bytes plus data, and 16 with an 8-letter name. The first page is 16 for its
    // begin, 55 for the environment, 49 for the text object and 16 for its end, 136 in sum. SECOND
    // is one letter longer, so that page has 137, and the document has 16 + 136 + 137 + 16 = 305.
    EXPECT_EQ(p.nth<EndDocMetaobj>(kMetaEndDocument, 0)->value(), pageLength);
    // Pages and the document close with the same metaobject type. Index 0 and 1 are the two pages,
    // so index 2 is the document's own end.
    EXPECT_EQ(p.nth<EndDocMetaobj>(kMetaEndDocument, 2)->value(), doc.size());
    EXPECT_EQ(p.nth<EndMetaobj>(kMetaEnd)->value(), doc.size());
    const PageRecord& first = p.nth<PageMetaobj>(kMetaPage)->page();
    EXPECT_EQ(first.width, 2040);
    EXPECT_EQ(first.height, 2640);
    EXPECT_EQ(bytesOf(p.nth<PageMetaobj>(kMetaPage)->name()), asText(ebcdic("PGN00001")));

    // The end comes again on every request; read back from the start, the
    // same sequence comes from the table.
    Metaobj* again = nullptr;
    ASSERT_EQ(pipe->getNext(again), 0u);
    EXPECT_EQ(again->queryType(), kMetaEnd);
    // getNext hands over an object that the caller must delete; readStream does it through its
    // unique_ptrs, this direct call by hand.
    delete again;
    std::int32_t at = -1;
    ASSERT_EQ(pipe->seek(0, kSeekStart, at), 0u);
    // The clone is made after the seek, so it starts at 0 as well. It is read to its end before
    // the original, which shows that reading the clone does not move the original.
    std::unique_ptr<MOPipe> clone(pipe->clone());
    EXPECT_EQ(readAll(*clone).types(), expected);
    EXPECT_EQ(readAll(*pipe).types(), expected);

    // The text of each page is its own.
    for (int n : {0, 1}) {
        PTX2ASC converter;
        // The converter gets a clone, because the metaobject itself belongs to p and is deleted
        // with it.
        ASSERT_EQ(converter.setObject(static_cast<PTextMetaobj*>(p.nth<PTextMetaobj>(kMetaText, n)->clone()), 240, 144), 0u);
        char* text = nullptr;
        std::uint32_t length = 0;
        ASSERT_FALSE(isError(converter.getText(text, length, false, false)));
        EXPECT_NE(std::string(text, length).find(n ? "SECOND" : "FIRST"), std::string::npos);
        // The text comes in a block of the library's memory and has to go back through
        // vexamem_Free, which takes the address of the pointer. The std::string above has made its
        // copy by then.
        void* block = text;
        vexamem_Free(&block, __LINE__, "test");
    }
}

TEST(ModcaDocument, BeginDocumentNamesAndPrivateData)
{
    // Two bytes stand between the token name and the first triplet. The triplet's length of 12
    // counts its own 4 leading bytes and the 8 of the name.
    const Bytes fqn = join({{0, 0}, {12, 0x02, 0x01, 0x00}, ebcdic("LONGNAME")});
    // The 6-byte triplet holds its length, its identifier 0x01, then character set 697 and code
    // page 850. It stands before the name, which is written in ASCII to suit 850; the row expects
    // those bytes unchanged and labelled 850 in place of the default 500.
    const Bytes charset = join({{0, 0}, {6, 0x01}, be16(697), be16(850), {12, 0x02, 0x01, 0x00},
                                Bytes{'A', 'S', 'C', 'I', 'I', 'N', 'A', 'M'}});
    struct Case {
        const char* what;
        Bytes begin;
        std::string name;
        std::uint32_t codePage;
    } cases[] = {
        {"16-byte begin: the token name", named(BDT, "DOC00001"), asText(ebcdic("DOC00001")), 500},
        {"a fully qualified name", field(BDT, join({ebcdic("TOKEN001"), fqn})), asText(ebcdic("LONGNAME")), 500},
        {"a character set names the code page", field(BDT, join({ebcdic("TOKEN001"), charset})), "ASCIINAM", 850},
        {"no name at all", field(BDT), "", 500},
    };
    for (const Case& c : cases) {
        // The No Operation has to follow the begin directly to count as private data; with a page
        // begin between them, as in the last part of this test, the length is 0.
        const Parsed p = parse(join({c.begin, field(NOP, {1, 2, 3}), named(EDT, "DOC00001")}));
        ASSERT_FALSE(isError(p.error)) << c.what;
        auto* doc = p.nth<DocMetaobj>(kMetaDocument);
        ASSERT_NE(doc, nullptr) << c.what;
        EXPECT_EQ(bytesOf(doc->name()), c.name) << c.what;
        EXPECT_EQ(doc->name().codePage(), c.codePage) << c.what;
        void* data = nullptr;
        std::uint32_t length = 0;
        // The block stays the metaobject's: it is not freed here and is read while p is alive.
        doc->queryData(data, length);
        ASSERT_EQ(length, 3u) << c.what << ": the No Operation behind the begin is the private data";
        EXPECT_EQ(static_cast<std::uint8_t*>(data)[2], 3) << c.what;
        EXPECT_EQ(p.types().size(), 3u) << c.what << ": document, end, end of stream";
    }
    // A No Operation elsewhere is only passed over.
    const Parsed later = parse(join({named(BDT, "DOC00001"), named(BPG, "P0000000"), field(NOP, {9}), environment(),
                                     named(EPG, "P0000000"), named(EDT, "DOC00001")}));
    void* data = nullptr;
    std::uint32_t length = 0;
    later.nth<DocMetaobj>(kMetaDocument)->queryData(data, length);
    EXPECT_EQ(length, 0u);
}

TEST(ModcaDocument, EndNamesAndStandAloneOverlays)
{
    const Bytes anyName = field(EDT, Bytes(8, 0xFF));
    const Bytes otherName = named(EDT, "OTHER001");
    // A code of 0 stands for a stream that must be read without error. A last of 0 means that the
    // final metaobject is not looked at, as in the refused rows, where reading stops at the error.
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t code;
        std::uint32_t last;
    } cases[] = {
        {"an end named 0xFFFF matches", join({named(BDT, "DOC00001"), anyName}), 0, kMetaEnd},
        {"another end name is only a warning", join({named(BDT, "DOC00001"), otherName}), 0, kMetaEnd},
        {"an overlay with its environment",
         join({named(BMO, "OVL00001"), environment(), textObject(ptocaText("O")), named(EMO, "OVL00001")}), 0,
         kMetaEnd},
        {"an overlay without one", join({named(BMO, "OVL00001"), named(EMO, "OVL00001")}), 1106, 0},
        {"a page outside a document", page(environment()), 1106, 0},
        {"a field after the end", join({named(BDT, "DOC00001"), anyName, named(BPG, "PGN00001")}), 1106, 0},
    };
    for (const Case& c : cases) {
        // Through the built-in module, with the strict flag.
        MOPipe* pipe = nullptr;
        // Bytes 0 and 1 of a field are its length and 2 to 4 its identifier, so 0xA8 and 0xDF at 3
        // and 4 mean a stream that begins with an overlay (0xD3A8DF). Those rows are opened in the
        // resource format, the others in the document format.
        const Str format(c.bytes[3] == 0xA8 && c.bytes[4] == 0xDF ? "MO:DCA_P_RES" : "MO:DCA_P_IS2");
        ASSERT_EQ(BuiltinDsParse(new TrackedSrc(c.bytes, nullptr), &format, nullptr, 1, &pipe), 0u) << c.what;
        // The module returns a raw pointer; it is owned from here on, so that a failed ASSERT
        // further down does not leak the pipe.
        std::unique_ptr<MOPipe> owned(pipe);
        const Parsed p = readAll(*pipe);
        // Strict mode is on in these rows, so the row with another end name shows that strict
        // reading lets a mismatch pass too.
        EXPECT_EQ(codeOfFailure(p), c.code) << c.what << ": " << raisedAt(p.error);
        if (c.last) {
            ASSERT_FALSE(p.items.empty()) << c.what;
            EXPECT_EQ(p.items.back()->queryType(), c.last) << c.what;
        }
    }
}

TEST(ModcaFieldRun, JoinsTheDataOfOneKindAcrossNoOperationsAndSeeks)
{
    // The lengths 5, 2 and 4 put the joined offsets 0 to 4 in the first field, 5 and 6 in the
    // second and 7 to 10 in the third.
    const Bytes a = {1, 2, 3, 4, 5}, b = {6, 7}, c = {8, 9, 10, 11};
    // Between the data stand a No Operation, whose 0xEE bytes must not turn up in the result, and
    // a single 0x5A in front of the third field, which has to be stepped over before the length is
    // read.
    const Bytes run = join({field(IPD, a), field(NOP, {0xEE, 0xEE}), field(IPD, b), {0x5A}, field(IPD, c),
                            named(EIM, "IMG00001")});
    // A plain pointer is kept so that the test can ask for the position of the stream underneath;
    // the source is handed to the joined one and not deleted here.
    auto* inner = new TrackedSrc(run, nullptr);
    // The kind is given by the low two bytes of the identifier: 0xEEFB for IPD, which is 0xD3EEFB.
    DsModSrc joined(inner, 0xEEFB);
    ASSERT_EQ(joined.pendingError(), 0u);
    const Bytes all = allOf(joined);
    EXPECT_EQ(all, join({a, b, c}));
    // The field that ended the run stays unread for the stream's owner.
    std::int32_t at = 0;
    inner->seek(0, kSeekCurrent, at);
    // The run is 13 + 10 + 10 + 1 + 12 + 16 = 62 bytes. The last 16 are the EIM field, so the
    // stream must stand at 46, in front of its length.
    EXPECT_EQ(std::size_t(at), run.size() - 16);

    // Starts from the end of the data and goes back and forth: 9 is inside the third field, 3
    // inside the first, 5 the first byte of the second, 10 the last byte. From 9 the rest is {10,
    // 11}.
    for (std::int32_t from : {9, 3, 0, 5, 10}) {
        std::int32_t position = -1;
        ASSERT_EQ(joined.seek(from, kSeekStart, position), 0u);
        EXPECT_EQ(position, from);
        EXPECT_EQ(allOf(joined), Bytes(all.begin() + from, all.end())) << from;
    }
    std::int32_t position = -1;
    // Going past the end is no error: the position stops at the 11 bytes there are. A position
    // before the start is refused instead.
    EXPECT_EQ(joined.seek(100, kSeekStart, position), 0u);
    EXPECT_EQ(position, 11) << "clamped to the data";
    EXPECT_EQ(joined.seek(0, kSeekEnd, position), 0u);
    EXPECT_EQ(position, 11);
    EXPECT_TRUE(isError(joined.seek(-1, kSeekStart, position)));

    // A clone reads on its own; a fresh source located lazily seeks
    // forward first.
    DsModSrc lazy(new TrackedSrc(run, nullptr), 0xEEFB);
    // Nothing has been read yet, so offset 8 can be found only by walking over the first two
    // fields, which hold 7 bytes, to the second byte of the third.
    ASSERT_EQ(lazy.seek(8, kSeekStart, position), 0u);
    std::unique_ptr<ByteSrc> copy(lazy.clone());
    // The copy is read first and to its end; lazy must still stand at 8 afterwards and give the
    // same three bytes.
    EXPECT_EQ(allOf(*copy), Bytes(all.begin() + 8, all.end()));
    EXPECT_EQ(allOf(lazy), Bytes(all.begin() + 8, all.end()));

    // A run whose first field is of another kind is empty.
    DsModSrc empty(new TrackedSrc(named(EIM, "X0000000"), nullptr), 0xEEFB);
    EXPECT_TRUE(allOf(empty).empty());
    for (std::int32_t origin : {kSeekStart, kSeekCurrent, kSeekEnd}) {
        // Seeks on an empty run succeed from the three origins, and the 5 from the start is
        // clamped to 0.
        EXPECT_EQ(empty.seek(origin == kSeekStart ? 5 : 0, origin, position), 0u);
        EXPECT_EQ(position, 0);
    }
}

TEST(ModcaPage, DescriptorsGiveSizeAndResolution)
{
    // The descriptor says 2400 units per 10 inches, so 12240 by 15840 would be a sheet of 51 by 66
    // inches. Divided by 6, which is 1440 / 240, it becomes 2040 by 2640, a letter page.
    const Parsed lenient = parse(document(page(environment(12240, 15840))));
    ASSERT_FALSE(isError(lenient.error)) << codeOf(lenient.error);
    const PageRecord& fixed = lenient.nth<PageMetaobj>(kMetaPage)->page();
    EXPECT_EQ(fixed.width, 2040) << "1440-unit extents at 240 are taken as 240-unit ones";
    EXPECT_EQ(fixed.height, 2640);
    EXPECT_EQ(fixed.xResolution.convert(kUnitInch).value(), 240.0);
    // The same bytes in strict mode: the extents are not reinterpreted but refused.
    const Parsed strict = parse(document(page(environment(12240, 15840))), 1);
    EXPECT_EQ(codeOfFailure(strict), 1107u);

    // A letter page at 1440 is taken as it stands.
    const Parsed fine = parse(document(page(join({named(BAG, "A0000000"), pageDescriptor(14400, 12240, 15840), named(EAG, "A0000000")}))));
    ASSERT_NE(fine.nth<PageMetaobj>(kMetaPage), nullptr) << codeOf(fine.error) << " " << detailOf(fine.error, 1107);
    // Here the descriptor says 14400 per 10 inches, and 12240 / 1440 is 8.5 inches, so nothing is
    // rescaled.
    EXPECT_EQ(fine.nth<PageMetaobj>(kMetaPage)->page().width, 12240);
    EXPECT_EQ(fine.nth<PageMetaobj>(kMetaPage)->page().xResolution.convert(kUnitInch).value(), 1440.0);
}

// The area of a graphics object placed by an Object Area Position.
AreaValues graphicsArea(std::uint32_t x, std::uint32_t y, std::uint32_t rotation)
{
    // The area is 100 wide and 200 high. The rows of the test that place it at 100, 200 use just
    // these extents, so changing them here changes the expected origins there.
    const Bytes object = join({named(BGR, "GR000001"), named(BOG, "OEG00000"), areaDescriptor(100, 200),
                               areaPosition(x, y, rotation), field(GDD, {0, 0, 0}), named(EOG, "OEG00000"),
                               named(EGR, "GR000001")});
    const Parsed p = parse(document(page(join({environment(), object}))));
    EXPECT_FALSE(isError(p.error)) << codeOf(p.error);
    auto* area = p.nth<AreaMetaobj>(kMetaArea);
    // Without an area the defaults come back, so the caller's comparisons still run and no null
    // pointer is followed.
    return area ? area->values() : AreaValues{};
}

TEST(ModcaPage, ObjectAreaPositionTurnsAndPlaces)
{
    // The upper half of rotation turns the x axis and the lower half the y axis: 0x2D00 is 90
    // degrees, 0x5A00 is 180, 0x8700 is 270. At 180 degrees the position 100, 200, equal to the
    // area's extents, gives the origin 0, 0, while 7, 9 stays as it is. The mirrored rows expect
    // 360 less the angle, so 90 becomes 270 and 180 stays, with the origin at 0, 0.
    struct Case {
        std::uint32_t rotation, x, y;
        bool mirrored;
        std::int16_t orientation;
        std::int32_t atX, atY;
    } cases[] = {
        {0x00002D00, 10, 20, false, 0, 10, 20},    {0x2D005A00, 100, 200, false, 90, 100, 200},
        {0x5A008700, 100, 200, false, 180, 0, 0},  {0x5A008700, 7, 9, false, 180, 7, 9},
        {0x87000000, 5, 6, false, 270, 5, 6},      {0x2D005A00, 100, 200, true, 270, 0, 0},
        {0x87000000, 5, 6, true, 90, 0, 0},        {0x5A008700, 7, 9, true, 180, 0, 0},
    };
    for (const Case& c : cases) {
        // Rows with and without the variable run in one process, so the reader has to look at it
        // anew for a parse; a value remembered from the first row would fail the mirrored ones.
        if (c.mirrored)
            setenv("VEX_AFP_ROTATE", "", 1);
        const AreaValues v = graphicsArea(c.x, c.y, c.rotation);
        // Removed at once, so that neither the next row nor a later test reads with it.
        unsetenv("VEX_AFP_ROTATE");
        EXPECT_EQ(v.orientation, c.orientation) << std::hex << c.rotation << " " << c.mirrored;
        EXPECT_EQ(v.originX, c.atX) << std::hex << c.rotation << " " << c.mirrored;
        EXPECT_EQ(v.originY, c.atY) << std::hex << c.rotation << " " << c.mirrored;
    }
}

TEST(ModcaPage, DefaultEnvironmentAndTheHeldBackOrder)
{
    // 1700 by 2200 differs from the 2040 by 2640 of the overlay's environment, so the page's size
    // shows which of the two was used.
    const Bytes group = join({named(BPEG, "ENV00001"), pageDescriptor(2400, 1700, 2200), named(EPEG, "ENV00001")});
    // An overlay of one image and one text, unmixed, in the page's
    // resource group: an include of it with conditional processing type 1
    // is of kind 3.
    const Bytes overlay = join({named(BMO, "OVL00001"), environment(), named(BIM, "I0000000"), named(EIM, "I0000000"),
                                textObject(ptocaText("O")), named(EMO, "OVL00001")});
    // The triplet at the end is 4 long, with identifier 0x46, the type 1 and a last byte of 7. As
    // 1 and 7 differ, the expected level of 1 shows that the last byte was not taken for it.
    const Bytes include = field(IPO, join({ebcdic("OVL00001"), be24(30), be24(40), {0, 0}, {4, 0x46, 1, 7}}));
    const Bytes doc = join({named(BDT, "DOC00001"), group, named(BPG, "PGN00001"), named(BRG, "RG000001"), overlay,
                            named(ERG, "RG000001"), include, named(EPG, "PGN00001"), named(EDT, "DOC00001")});
    const Parsed p = parse(doc);
    ASSERT_FALSE(isError(p.error)) << raisedAt(p.error) << " after " << p.types().size();
    const std::vector<std::uint32_t> expected = {
        kMetaDocument, kMetaPage,                                  // the page, from the defaults, first
        kMetaName,                                                 // the resource group
        kMetaPage, kMetaArea, kMetaText, kMetaEndDocument,         // the overlay
        kMetaEndDocument,                                          // the end of the group
        kMetaArea, kMetaResourceRef,                               // the include: area, then reference
        kMetaEndDocument, kMetaEndDocument, kMetaEnd};
    // The page has no environment of its own, and that is known only after its begin. Its
    // metaobject must still come out before the resource group, or the overlay's page would come
    // first.
    EXPECT_EQ(p.types(), expected);
    const PageRecord& defaults = p.nth<PageMetaobj>(kMetaPage)->page();
    EXPECT_EQ(defaults.width, 1700);
    EXPECT_EQ(defaults.height, 2200);
    auto* reference = p.nth<ResRefMetaobj>(kMetaResourceRef);
    EXPECT_EQ(reference->referenceType(), 3u);
    EXPECT_EQ(reference->level(), 1u);
    EXPECT_EQ(bytesOf(reference->name()), asText(ebcdic("OVL00001")));
    // Area 0 belongs to the text inside the overlay; area 1 is the one made for the include, at
    // its 30, 40.
    auto* placed = p.nth<AreaMetaobj>(kMetaArea, 1);
    EXPECT_EQ(placed->values().originX, 30);
    EXPECT_EQ(placed->values().originY, 40);
    EXPECT_EQ(placed->values().sizeKnown, 0u) << "an overlay's area";

    // Without the group the page has no environment: it is refused at its end.
    const Parsed bare = parse(join({named(BDT, "DOC00001"), named(BPG, "P0000000"), named(EPG, "P0000000"), named(EDT, "D0000000")}));
    EXPECT_EQ(codeOfFailure(bare), 1106u);
}

// The fonts a page maps, as its text metaobject holds them.
struct MappedFonts {
    // The error travels with the fonts, because a failed read can leave the list empty; tests
    // check it before they look at an entry.
    Error error = 0;
    std::vector<FontEntry> fonts;
};

MappedFonts fontsOf(const Bytes& mapping, std::uint32_t strict = 0)
{
    MappedFonts out;
    // The mapping goes into the active environment, between its begin and the page descriptor. The
    // text object is there because the fonts are read off its metaobject.
    const Parsed p = parse(document(page(join({environment(2040, 2640, mapping), textObject(ptocaText("T"))}))), strict);
    out.error = p.error;
    if (auto* text = p.nth<PTextMetaobj>(kMetaText); text && text->fonts())
        for (std::uint16_t i = 0; i < text->fonts()->count(); ++i)
            out.fonts.push_back(*static_cast<FontEntry*>(text->fonts()->at(i)));
    return out;
}

// A group is 4 + 8 + 8 + 8 = 28 bytes, the length written in front of it in the MCF1 field. The
// grid must be 8 bytes and a name 8 letters; an empty name becomes eight 0xFF bytes, which stand
// for "not given".
Bytes mcf1Group(std::uint8_t id, const Bytes& grid, const std::string& codePage, const std::string& charSet)
{
    return join({{id, 0, 0, 0}, grid, codePage.empty() ? Bytes(8, 0xFF) : ebcdic(codePage),
                 charSet.empty() ? Bytes(8, 0xFF) : ebcdic(charSet)});
}

// The length in front counts its own two bytes, so 12 bytes of triplets give 14.
Bytes mcf2Group(const Bytes& triplets) { return join({be16(std::uint32_t(triplets.size() + 2)), triplets}); }
// The length is fixed at 12, so the name must have 8 letters; another length would shift the
// triplets behind it.
Bytes nameTriplet(std::uint8_t type, const std::string& name) { return join({{12, 0x02, type, 0}, ebcdic(name)}); }

TEST(ModcaFonts, MapCodedFontResolvesNamesByTheRules)
{
    FreshTables tables;   // no font-mapping file
    const Bytes noGrid(8, 0xFF);
    const MappedFonts one = fontsOf(field(MCF1, join({{28, 0, 0, 0}, mcf1Group(1, noGrid, "", "C0H20080")})));
    ASSERT_FALSE(isError(one.error)) << codeOf(one.error);
    ASSERT_EQ(one.fonts.size(), 1u);
    EXPECT_EQ(one.fonts[0].localId, 1);
    EXPECT_EQ(one.fonts[0].typeface, 2304);
    EXPECT_EQ(one.fonts[0].nominalIncrement, 53);
    EXPECT_EQ(one.fonts[0].verticalSize, 159);
    EXPECT_EQ(one.fonts[0].typefaceKind, 1u);
    EXPECT_EQ(one.fonts[0].attributes, 0);

    // A gcsgid of 0 leaves the character set unchecked. T1XYZ123 is an unknown name and falls back
    // to code page 500 with set 697, the same result as T1V10500.
    struct Case {
        const char* codePage;
        std::uint16_t cpgid, gcsgid;
    } pages[] = {{"T1V10850", 850, 980}, {"T1GE0200", 395, 0}, {"T1XYZ123", 500, 697}, {"T1V10500", 500, 697}};
    for (const Case& c : pages) {
        // The last byte of the 0x24 triplet is the local identifier, 7, and 0x2D in the 0x26
        // triplet is a turn of 90 degrees. The character set name is the same in the four rows, so
        // typeface and increment do not vary with the code page.
        const Bytes group = mcf2Group(join({{4, 0x24, 5, 7}, nameTriplet(0x85, c.codePage), nameTriplet(0x86, "C04200B0"),
                                            {4, 0x26, 0x2D, 0}}));
        const MappedFonts f = fontsOf(field(MCF, group));
        ASSERT_FALSE(isError(f.error)) << c.codePage << " " << codeOf(f.error);
        ASSERT_EQ(f.fonts.size(), 1u) << c.codePage;
        EXPECT_EQ(f.fonts[0].codePage, c.cpgid) << c.codePage;
        if (c.gcsgid) {
            EXPECT_EQ(f.fonts[0].characterSet, c.gcsgid) << c.codePage;
        }
        EXPECT_EQ(f.fonts[0].localId, 7) << c.codePage;
        EXPECT_EQ(f.fonts[0].typeface, 416) << c.codePage;
        EXPECT_EQ(f.fonts[0].nominalIncrement, 144) << c.codePage;
        EXPECT_EQ(f.fonts[0].rotation, 90) << c.codePage;
    }
    // Strict, an unknown name is refused.
    const Bytes unknown = mcf2Group(join({nameTriplet(0x85, "T1XYZ123"), nameTriplet(0x86, "C04200B0")}));
    // The name that was replaced by the default in the loop above; strict reading gives 1107 for
    // it instead.
    EXPECT_EQ(codeOf(fontsOf(field(MCF, unknown), 1).error), 1107u);

    // The two length rows claim more than the field holds: 60 where 2 + 12 + 12 = 26 bytes are
    // there, and 30 where a group has 28. Both must be caught as a bad length before bytes behind
    // the field are read.
    struct Refused {
        const char* what;
        Bytes mapping;
        std::uint32_t detail;
    } refused[] = {
        {"a code page name alone", field(MCF, mcf2Group(join({nameTriplet(0x85, "T1V10500"), {4, 0x24, 5, 1}}))), 4},
        {"a format-2 group longer than the field",
         field(MCF, join({be16(60), nameTriplet(0x85, "T1V10500"), nameTriplet(0x86, "C04200B0")})), kBadLength},
        {"a format-1 group cut short by the field",
         field(MCF1, join({{30, 0, 0, 0}, mcf1Group(1, noGrid, "", "C0H20080")})), kBadLength},
    };
    for (const Refused& r : refused) {
        // Read without the strict flag, so these three are refused in lenient mode as well.
        const MappedFonts f = fontsOf(r.mapping);
        EXPECT_EQ(codeOf(f.error), 1107u) << r.what;
        EXPECT_EQ(detailOf(f.error, 1107), r.detail) << r.what;
    }
}

} // namespace modcatest

namespace modcatest {

// The overlay library's files are MO:DCA documents of their own: each one it
// writes (its golden seeds) reads to its end in strict mode.
TEST(ModcaDocument, OverlayFilesReadStrictly)
{
    // Found from the path of this source file, so the source tree has to be there when the test
    // runs: three folders up from tests, then down into the overlay library's seeds.
    const std::filesystem::path seeds =
        std::filesystem::path(__FILE__).parent_path() / "../../../viewer/overlays/tests/data/seeds";
    int files = 0;
    // Whatever lies directly in the folder is read as a document, so a file of another kind put
    // there fails the test. The order is unspecified, hence the file name in the messages.
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Parsed strict = parse(bytes, 1);
        EXPECT_FALSE(isError(strict.error)) << entry.path().filename() << ": " << raisedAt(strict.error);
        ASSERT_FALSE(strict.items.empty()) << entry.path().filename();
        EXPECT_EQ(strict.items.back()->queryType(), kMetaEnd) << entry.path().filename();
        ++files;
    }
    // A floor on the count, so that an emptied folder does not pass without a single file read.
    EXPECT_GE(files, 2);
}

} // namespace modcatest
