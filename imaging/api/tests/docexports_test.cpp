// Documents and pages as a client opens, walks and edits them through the
// exports.

#include "imaging/api/tests/exporttesting.h"
#include "imaging/api/vexaapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace docexports {

using vexa::test::rcRecord;

// Unit codes as the exports take them. Inch extents come back as fractions of an inch, and pixel
// extents count 1440 to the inch.
constexpr std::uint32_t kInch = 0, kPixels = 2;

// Gives an empty vector when the file cannot be opened, so users have to check the bytes before
// relying on them.
std::vector<std::uint8_t> fixture(const char* name)
{
    std::ifstream in(std::string(QAN_DS_SEEDS) + "/../modca-seeds/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Starts the toolkit, a manager and a two-page document's bytes for each test. The helpers hand
// out handles that belong to the caller, who destroys them or passes them on to a document or
// page.
struct Documents : vexa::test::StartedToolkit {
    void SetUp() override
    {
        // The toolkit must run before the first export is called, and TearDown goes the other way
        // round: the manager goes first, then the toolkit.
        StartedToolkit::SetUp();
        rcStruct rc = rcRecord();
        ASSERT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
        afp = fixture("two-pages.afp");
        ASSERT_FALSE(afp.empty());
    }
    void TearDown() override
    {
        rcStruct rc = rcRecord();
        SimTbsDestroyDSMgr(manager, &rc);
        StartedToolkit::TearDown();
    }
    // A complete buffer source over the bytes.
    SimHandle sourceOf(std::vector<std::uint8_t>& bytes)
    {
        rcStruct rc = rcRecord();
        SimHandle source = 0;
        EXPECT_EQ(SimTbsCreateByteBufferSrc(bytes.data(), std::uint32_t(bytes.size()), 0, &source, &rc), 0);
        // Completion says that no more bytes will come. Without it a document on this source keeps
        // answering 3400, as the test with the growing source shows.
        EXPECT_EQ(SimTbsSetByteSrcComplete(source, &rc), 0);
        return source;
    }
    // The pages seen so far; 3400 while the document is not read whole.
    std::uint32_t pagesOf(SimHandle doc, std::int32_t code = 0)
    {
        rcStruct rc = rcRecord();
        // The count starts at a value no test expects, so a call that fails to set it is noticed.
        std::uint32_t count = 99;
        EXPECT_EQ(SimTbsQueryNumDocPages(doc, &count, &rc), code);
        return count;
    }
    // The document written out as MO:DCA and read back as a new document.
    SimHandle writtenAndReadBack(SimHandle doc)
    {
        rcStruct rc = rcRecord();
        SimHandle written = 0;
        EXPECT_EQ(SimTbsCreateDSSrcFromDoc(doc, manager, "MO:DCA_P_IS2", nullptr, 0, &written, &rc), 0);
        std::vector<std::uint8_t> bytes, chunk(4096);
        std::uint32_t n = 0;
        std::int32_t code = 0;
        // The end of the data is a successful read of 0 bytes. An error code also stops the loop,
        // and the check after it then reports the code.
        while ((code = SimTbsReadByteSrc(written, chunk.data(), 4096, &n, 0, &rc)) == 0 && n > 0)
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        EXPECT_EQ(code, 0);
        SimTbsDestroySrc(written, &rc);
        const SimHandle again = sourceOf(bytes);
        SimHandle reread = 0;
        // No format name is given, so the written bytes must also be recognisable as they stand.
        EXPECT_EQ(SimTbsCreateDocFromSource(again, manager, nullptr, nullptr, 0, nullptr, 0, &reread, 0, &rc), 0);
        SimTbsDestroySrc(again, &rc);
        return reread;
    }
    SimHandle newPage(std::int32_t widthInches = 1, std::int32_t heightInches = 1)
    {
        rcStruct rc = rcRecord();
        const SimRationalPair size{{widthInches, 1}, {heightInches, 1}};
        SimHandle page = 0;
        // The new page has no owner yet. Inserting it hands it to the document; otherwise the test
        // has to destroy it.
        EXPECT_EQ(SimTbsCreatePage(nullptr, kInch, &size, 0, nullptr, 0, &page, &rc), 0);
        return page;
    }
    SimHandle manager = 0;
    std::vector<std::uint8_t> afp;
};

// Collects the page handles passed to the callback, in the order of the calls. It is shared by the
// whole process, so a test clears it before creating its document.
std::vector<std::uintptr_t> gAdded;
void pageAdded(std::uintptr_t, std::uintptr_t page, std::uintptr_t) { gAdded.push_back(page); }

TEST_F(Documents, ADocumentFromASourceFindsItsFormatAndTellsEachPage)
{
    const SimHandle source = sourceOf(afp);
    const SimNotificationRecord added{0, pageAdded, 7, 0};
    const SimNotificationRecord five[5] = {added, added, added, added, added};
    const SimNotificationRecord badType[1] = {{2, pageAdded, 0, 0}};
    rcStruct rc = rcRecord();
    // Each row spoils one argument of an otherwise good call. Handles know their kind: a manager
    // passed as the source gives the same 3020 as a number that was never handed out.
    struct Case {
        const char* what;
        SimHandle source, manager;
        std::uint32_t option;
        const SimNotificationRecord* records;
        std::uint16_t count;
        std::uint32_t reserved;
        std::int32_t code;
    } cases[] = {
        {"five records", source, manager, 0, five, 5, 0, 6313},
        {"record type 2", source, manager, 0, badType, 1, 0, 6316},
        {"parse option 2", source, manager, 2, nullptr, 0, 0, 3005},
        {"reserved", source, manager, 0, nullptr, 0, 1, 3004},
        {"a manager as source", manager, manager, 0, nullptr, 0, 0, 3020},
        {"a source as manager", source, source, 0, nullptr, 0, 0, 3020},
        {"a made-up source", 0x7777, manager, 0, nullptr, 0, 0, 3020},
    };
    for (const Case& c : cases) {
        // The handle starts at 55, so the check below proves that a refused call sets it to 0 and
        // does not merely leave it alone.
        SimHandle doc = 55;
        EXPECT_EQ(SimTbsCreateDocFromSource(c.source, c.manager, nullptr, nullptr, c.option, c.records, c.count, &doc,
                                            c.reserved, &rc),
                  c.code)
            << c.what;
        EXPECT_EQ(doc, 0u) << c.what << ": nothing made";
    }
    // Cleared right before the one creation that counts, so that the size checked later is the
    // number of pages this document announced.
    gAdded.clear();
    SimHandle doc = 0;
    ASSERT_EQ(SimTbsCreateDocFromSource(source, manager, nullptr, nullptr, 0, &added, 1, &doc, 0, &rc), 0);
    EXPECT_EQ(pagesOf(doc), 2u);
    SimHandle first = 0, beyond = 9;
    ASSERT_EQ(SimTbsQueryDocPage(doc, 0, &first, &rc), 0);
    // Indexes start at 0, so 2 is one past the last page. The refusal also sets the handle to 0,
    // which had been 9.
    EXPECT_EQ(SimTbsQueryDocPage(doc, 2, &beyond, &rc), 6304);
    EXPECT_EQ(beyond, 0u);
    ASSERT_EQ(gAdded.size(), 2u);
    // The handle told to the callback is the same one a later query gives, so a client can keep
    // it.
    EXPECT_EQ(gAdded[0], first);
    SimHandle owner = 0;
    EXPECT_EQ(SimTbsQueryPageOwner(first, &owner, &rc), 0);
    EXPECT_EQ(owner, doc);
    // A page in a document cannot be destroyed by its handle; it must be removed first or go with
    // the document.
    EXPECT_EQ(SimTbsDestroyPage(first, &rc), 6306) << "the document's page stays";
    std::uint32_t objects = 0;
    EXPECT_EQ(SimTbsQueryNumPagePresObj(first, &objects, &rc), 0);
    EXPECT_EQ(SimTbsDestroySrc(source, &rc), 0) << "the document reads a clone of its own";
    EXPECT_EQ(pagesOf(doc), 2u);
    EXPECT_EQ(SimTbsDestroyDoc(doc, &rc), 0);
    // After the destruction the old handles are refused with 3020 and not followed, for the
    // document as well as for its pages.
    EXPECT_EQ(SimTbsQueryNumDocPages(doc, &objects, &rc), 3020);
    EXPECT_EQ(SimTbsQueryNumPagePresObj(first, &objects, &rc), 3020) << "its pages went with it";
}

TEST_F(Documents, ADocumentOfAGrowingSourceShowsItsPagesWhenTheyArrive)
{
    // A buffer source with completion, empty: the document has no pages
    // and no name yet.
    rcStruct rc = rcRecord();
    SimHandle source = 0, doc = 0;
    ASSERT_EQ(SimTbsCreateByteBufferSrc(nullptr, 0, 0, &source, &rc), 0);
    // 3400 is no failure here: the call made a document, and the caller has to keep and destroy
    // its handle despite the code.
    EXPECT_EQ(SimTbsCreateDocFromSource(source, manager, "MO:DCA_P_IS2", nullptr, 0, nullptr, 0, &doc, 0, &rc), 3400);
    ASSERT_NE(doc, 0u) << "handed out while it waits for its data";
    EXPECT_EQ(pagesOf(doc, 3400), 0u);
    SIMNLSNAME name{};
    EXPECT_EQ(SimTbsGetDocName(doc, &name, &rc), 3400);
    EXPECT_EQ(name.length, 0u);
    void* text = const_cast<char*>(name.text);
    // Even a name of length 0 comes with memory of its own, which the caller gives back.
    // SimTbsFreeMem wants the address of a void pointer, hence the copy without const.
    EXPECT_EQ(SimTbsFreeMem(&text, &rc), 0);
    // The cut falls at whatever byte the middle is, so the reader has to cope with a structure
    // that is split between two appends.
    const std::size_t half = afp.size() / 2;
    // Each append lets the document read on (3400 while it is not whole).
    SimTbsAppendByteBufferSrc(source, afp.data(), std::uint32_t(half), 2, 0, &rc);
    // The second part takes the rest and not another half, so an odd size loses nothing: 5 bytes
    // are sent as 2 and 3.
    SimTbsAppendByteBufferSrc(source, afp.data() + half, std::uint32_t(afp.size() - half), 2, 0, &rc);
    ASSERT_EQ(SimTbsSetByteSrcComplete(source, &rc), 0);
    EXPECT_EQ(pagesOf(doc), 2u);

    // A second document on the same source, destroyed while the client
    // goes on feeding it: the source no longer tells the document.
    SimHandle growing = 0, other = 0;
    ASSERT_EQ(SimTbsCreateByteBufferSrc(nullptr, 0, 0, &growing, &rc), 0);
    // The code is not checked because the document is still waiting for data; the handle shows
    // that it was made.
    SimTbsCreateDocFromSource(growing, manager, "MO:DCA_P_IS2", nullptr, 0, nullptr, 0, &other, 0, &rc);
    ASSERT_NE(other, 0u);
    ASSERT_EQ(SimTbsDestroyDoc(other, &rc), 0);
    // Success here means that feeding the source does not depend on the destroyed document any
    // more.
    EXPECT_EQ(SimTbsAppendByteBufferSrc(growing, afp.data(), std::uint32_t(afp.size()), 2, 0, &rc), 0);
    EXPECT_EQ(SimTbsSetByteSrcComplete(growing, &rc), 0);
    SimTbsDestroySrc(growing, &rc);
    SimTbsDestroyDoc(doc, &rc);
    SimTbsDestroySrc(source, &rc);
}

TEST_F(Documents, ABuiltDocumentTakesPagesNameAndData)
{
    rcStruct rc = rcRecord();
    SimHandle doc = 0;
    std::string longName(257, 'n');
    const SIMNLSNAME tooLong{longName.data(), 257, 850};
    // 257 characters are too long, and so are 256 further down, so the boundary lies below 256.
    EXPECT_EQ(SimTbsCreateDoc(&tooLong, nullptr, 0, &doc, &rc), 6319);
    EXPECT_EQ(SimTbsCreateDoc(nullptr, nullptr, 0, nullptr, &rc), 6308);
    ASSERT_EQ(SimTbsCreateDoc(nullptr, nullptr, 0, &doc, &rc), 0);

    SIMNLSNAME name{};
    EXPECT_EQ(SimTbsGetDocName(doc, &name, &rc), 0) << "a built document is read whole";
    EXPECT_EQ(name.length, 0u);
    // A document without a name still answers with an empty string and not with null, so the text
    // can be used without a test.
    ASSERT_NE(name.text, nullptr);
    EXPECT_STREQ(name.text, "");
    void* text = const_cast<char*>(name.text);
    SimTbsFreeMem(&text, &rc);
    const SIMNLSNAME named{"Letters", 7, 437};
    EXPECT_EQ(SimTbsSetDocName(doc, &named, &rc), 0);
    EXPECT_EQ(SimTbsGetDocName(doc, &name, &rc), 0);
    // The name is compared by its length and not by a terminator, and it comes back with the code
    // page it was set with.
    EXPECT_EQ(std::string(name.text, name.length), "Letters");
    EXPECT_EQ(name.codePage, 437u);
    text = const_cast<char*>(name.text);
    SimTbsFreeMem(&text, &rc);
    const SIMNLSNAME at256{longName.data(), 256, 850};
    EXPECT_EQ(SimTbsSetDocName(doc, &at256, &rc), 6319);
    // A missing name is reported with the same 6319 as one that is too long.
    EXPECT_EQ(SimTbsSetDocName(doc, nullptr, &rc), 6319);

    char data[32760] = "caller's data";
    // 32760 bytes are refused although the buffer has them, so the largest size lies below that. A
    // length of 0 is refused too when a pointer is given.
    EXPECT_EQ(SimTbsSetDocData(doc, data, 32760, 0, &rc), 6355);
    EXPECT_EQ(SimTbsSetDocData(doc, data, 0, 0, &rc), 6355);
    // With a null pointer the length does not count: the size refused above is accepted, and it
    // means that there is no data.
    EXPECT_EQ(SimTbsSetDocData(doc, nullptr, 32760, 0, &rc), 0);
    // 14 bytes are the 13 characters and the terminator, which is why the returned block can be
    // compared as a string.
    EXPECT_EQ(SimTbsSetDocData(doc, data, 14, 0, &rc), 0);
    data[0] = 'X';   // the document keeps a copy
    void* got = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(SimTbsGetDocData(doc, &got, &length, &rc), 0);
    ASSERT_EQ(length, 14u);
    EXPECT_STREQ(static_cast<char*>(got), "caller's data");
    SimTbsFreeMem(&got, &rc);
    EXPECT_EQ(SimTbsGetDocData(doc, nullptr, &length, &rc), 6308);

    // Written out as MO:DCA, the empty document reads back named and empty.
    SimHandle reread = writtenAndReadBack(doc);
    ASSERT_NE(reread, 0u);
    EXPECT_EQ(pagesOf(reread), 0u);
    ASSERT_EQ(SimTbsGetDocName(reread, &name, &rc), 0);
    EXPECT_EQ(std::string(name.text, name.length), "Letters");
    text = const_cast<char*>(name.text);
    SimTbsFreeMem(&text, &rc);
    SimTbsDestroyDoc(reread, &rc);

    // Three pages, then one more at index 1000: it goes to the end, at 3.
    for (std::uint32_t i = 0; i < 3; ++i) {
        std::uint32_t at = i;
        // The index goes both ways: in as the wished place, out as the place the page got. The
        // document owns the page from here on.
        ASSERT_EQ(SimTbsInsertDocPage(doc, newPage(), &at, &rc), 0);
    }
    const SimHandle last = newPage(2, 3);
    std::uint32_t at = 1000;
    ASSERT_EQ(SimTbsInsertDocPage(doc, last, &at, &rc), 0);
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(pagesOf(doc), 4u);
    SimHandle fourth = 0;
    ASSERT_EQ(SimTbsQueryDocPage(doc, 3, &fourth, &rc), 0);
    EXPECT_EQ(fourth, last);
    // With its pages it reads back page for page, each of its size.
    reread = writtenAndReadBack(doc);
    // Another round trip, now with pages, to show that their number, order and size survive the
    // writing.
    ASSERT_NE(reread, 0u);
    EXPECT_EQ(pagesOf(reread), 4u);
    SimHandle readFourth = 0;
    ASSERT_EQ(SimTbsQueryDocPage(reread, 3, &readFourth, &rc), 0);
    SimRationalPair size{};
    ASSERT_EQ(SimTbsQueryPageExtents(readFourth, kInch, &size, &rc), 0);
    // A size is a fraction that need not come back in lowest terms, so the quotient is compared
    // and not the numerator.
    EXPECT_EQ(size.x.numerator * 1.0 / size.x.denominator, 2.0);
    EXPECT_EQ(size.y.numerator * 1.0 / size.y.denominator, 3.0);
    SimTbsDestroyDoc(reread, &rc);
    // A missing index is answered with 6304 here, the code for a bad index, while inserting an
    // object on a page answers 6308.
    EXPECT_EQ(SimTbsInsertDocPage(doc, last, nullptr, &rc), 6304);
    EXPECT_EQ(SimTbsInsertDocPage(doc, doc, &at, &rc), 3020) << "a document is no page";
    EXPECT_EQ(SimTbsDestroyPage(last, &rc), 6306);
    // Removing hands the page back to the caller: its owner becomes 0, and the destruction refused
    // just before now succeeds.
    ASSERT_EQ(SimTbsRemoveDocPage(doc, last, &rc), 0);
    SimHandle owner = 9;
    EXPECT_EQ(SimTbsQueryPageOwner(last, &owner, &rc), 0);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(SimTbsDestroyPage(last, &rc), 0);

    SimHandle written = 0;
    // Unlike reading, writing cannot do without a format name. The next call names the format but
    // sets an option that is refused, and neither call leaves a source behind.
    EXPECT_EQ(SimTbsCreateDSSrcFromDoc(doc, manager, nullptr, nullptr, 0, &written, &rc), 6315);
    EXPECT_EQ(SimTbsCreateDSSrcFromDoc(doc, manager, "MO:DCA_P_IS2", nullptr, 0x800, &written, &rc), 3005);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SimTbsDestroyDoc(doc, &rc), 0);
}

TEST_F(Documents, PagesAreMadeAt1440AnInchAndAnswerTheirQueries)
{
    rcStruct rc = rcRecord();
    // The letter size is 17/2 by 11 inches. The other two are refused because a page needs a width
    // above 0.
    const SimRationalPair letter{{17, 2}, {11, 1}}, zeroWidth{{0, 1}, {11, 1}}, negative{{-1, 1}, {11, 1}};
    // The types 2, 4 and 5 are valid for a page, and 2 may occur once more. The table passes all
    // four and is refused for their number; the creation after it passes the first three and
    // succeeds.
    const SimNotificationRecord four[4] = {{2, nullptr, 0, 0}, {4, nullptr, 0, 0}, {5, nullptr, 0, 0},
                                           {2, nullptr, 0, 0}};
    const SimNotificationRecord typeThree{3, nullptr, 0, 0};
    SimHandle page = 0;
    struct Case {
        const char* what;
        std::uint32_t unit;
        const SimRationalPair* size;
        std::uint32_t flag;
        const SimNotificationRecord* records;
        std::uint16_t count;
        std::int32_t code;
    } cases[] = {
        {"unit 8", 8, &letter, 0, nullptr, 0, 6348},
        {"zero width", kInch, &zeroWidth, 0, nullptr, 0, 6328},
        {"negative width", kInch, &negative, 0, nullptr, 0, 6328},
        {"no size", kInch, nullptr, 0, nullptr, 0, 6328},
        {"flag 2", kInch, &letter, 2, nullptr, 0, 6318},
        {"four records", kInch, &letter, 0, four, 4, 6313},
        {"record type 3", kInch, &letter, 0, &typeThree, 1, 6316},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SimTbsCreatePage(nullptr, c.unit, c.size, c.flag, c.records, c.count, &page, &rc), c.code) << c.what;
        EXPECT_EQ(page, 0u) << c.what;
    }
    ASSERT_EQ(SimTbsCreatePage(nullptr, kInch, &letter, 0, four, 3, &page, &rc), 0);
    SimRationalPair got{};
    ASSERT_EQ(SimTbsQueryPageExtents(page, kPixels, &got, &rc), 0);
    // In pixel units the size is 8.5 * 1440 = 12240 by 11 * 1440 = 15840.
    EXPECT_EQ(got.x.numerator, 12240);
    EXPECT_EQ(got.y.numerator, 15840);
    ASSERT_EQ(SimTbsQueryPageExtents(page, kInch, &got, &rc), 0);
    // Asked in inches, the page gives back the fraction 17/2 and no rounded number.
    EXPECT_EQ(got.x.numerator, 17);
    EXPECT_EQ(got.x.denominator, 2);
    EXPECT_EQ(SimTbsQueryPageExtents(page, 8, &got, &rc), 6348);
    EXPECT_EQ(SimTbsQueryPageExtents(page, kInch, nullptr, &rc), 6328);
    SimHandle owner = 9, object = 9;
    EXPECT_EQ(SimTbsQueryPageOwner(page, &owner, &rc), 0);
    EXPECT_EQ(owner, 0u);
    std::uint32_t count = 9, bits = 0, space = 0;
    EXPECT_EQ(SimTbsQueryNumPagePresObj(page, &count, &rc), 0);
    EXPECT_EQ(count, 0u);
    // The page is empty, so even index 0 is out of range, and the handle is set from 9 to 0.
    EXPECT_EQ(SimTbsQueryPagePresObj(page, 0, &object, &rc), 6304) << "index equal to the count";
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(SimTbsQueryPageMaxBitsPerPixel(page, &bits, &rc), 0);
    // An empty page still answers 1 bit and colour space 1, so a caller never gets a depth of 0.
    EXPECT_EQ(bits, 1u);
    EXPECT_EQ(SimTbsQueryPageMaxColorSpace(page, &space, &rc), 0);
    EXPECT_EQ(space, 1u);

    // Turning: -90 is 270, a full turn is nothing, 45 is refused.
    const struct Turn {
        std::int32_t degrees;
        std::int32_t code, width, height;
    } turns[] = {{-90, 0, 15840, 12240}, {360, 0, 15840, 12240}, {0, 0, 15840, 12240}, {45, 6323, 15840, 12240},
                 {90, 0, 12240, 15840}};
    for (const Turn& t : turns) {
        EXPECT_EQ(SimTbsRotatePage(page, t.degrees, &rc), t.code) << t.degrees;
        ASSERT_EQ(SimTbsQueryPageExtents(page, kPixels, &got, &rc), 0);
        EXPECT_EQ(got.x.numerator, t.width) << t.degrees;
        EXPECT_EQ(got.y.numerator, t.height) << t.degrees;
    }

    // Name and data.
    std::string text(256, 'p');
    const SIMNLSNAME of255{text.data(), 255, 850}, of256{text.data(), 256, 850};
    EXPECT_EQ(SimTbsSetPageName(page, &of255, &rc), 0);
    // A refused name leaves the old one in place, which is why 255 characters are read back below.
    EXPECT_EQ(SimTbsSetPageName(page, &of256, &rc), 6319);
    SIMNLSNAME name{};
    ASSERT_EQ(SimTbsGetPageName(page, &name, &rc), 0);
    EXPECT_EQ(name.length, 255u);
    void* block = const_cast<char*>(name.text);
    SimTbsFreeMem(&block, &rc);
    EXPECT_EQ(SimTbsGetPageName(page, nullptr, &rc), 6319);
    char data[32760] = "page data";
    EXPECT_EQ(SimTbsSetPageData(page, data, 32760, 0, &rc), 6355);
    ASSERT_EQ(SimTbsSetPageData(page, data, 10, 0, &rc), 0);
    void* got2 = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(SimTbsGetPageData(page, &got2, &length, &rc), 0);
    EXPECT_EQ(length, 10u);
    SimTbsFreeMem(&got2, &rc);
    EXPECT_EQ(SimTbsSetPageData(page, nullptr, 5, 0, &rc), 0) << "removes the data";
    ASSERT_EQ(SimTbsGetPageData(page, &got2, &length, &rc), 0);
    // Without data the query succeeds and gives null and 0, so there is nothing to free.
    EXPECT_EQ(got2, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(SimTbsSetPageMixOption(page, 2, &rc), 6318);
    EXPECT_EQ(SimTbsSetPageMixOption(page, 1, &rc), 0);

    // Copies: a clone and an independent duplicate, both the caller's.
    SimHandle clone = 0, copy = 0;
    ASSERT_EQ(SimTbsClonePage(page, &clone, &rc), 0);
    // The third argument is reserved: 1 gives 3004, and the same call with 0 succeeds.
    EXPECT_EQ(SimTbsDuplicatePage(page, &copy, 1, &rc), 3004);
    ASSERT_EQ(SimTbsDuplicatePage(page, &copy, 0, &rc), 0);
    EXPECT_NE(copy, page);
    // Each of the three handles has to be destroyed by itself; the clone and the copy do not end
    // with the page they came from.
    for (SimHandle h : {clone, copy, page})
        EXPECT_EQ(SimTbsDestroyPage(h, &rc), 0);
    EXPECT_EQ(SimTbsDestroyPage(page, &rc), 3020) << "stale";
}

// A 1-bit uncompressed image of width x height pixels at 300 per inch.
SimHandle bilevelImage(std::int32_t width, std::int32_t height, std::vector<std::uint8_t>& bits)
{
    rcStruct rc = rcRecord();
    const SimRationalPair size{{width, 1}, {height, 1}}, at300{{300, 1}, {300, 1}};
    bits.assign(std::size_t((width + 7) / 8) * std::size_t(height), 0x55);
    SimHandle image = 0;
    EXPECT_EQ(SimTbsCreateImg(nullptr, 1, kPixels, &size, kInch, &at300, "SIMCOMP_UNCOMPRESSED", bits.data(),
                              std::uint32_t(bits.size()), 1, nullptr, 0x2, 0, &image, 0, &rc),
              0);
    return image;
}

TEST_F(Documents, ObjectsArePlacedOnPagesAndTakenOff)
{
    rcStruct rc = rcRecord();
    const SimHandle page = newPage(4, 4);
    std::vector<std::uint8_t> bits;
    SimHandle images[4];
    for (SimHandle& image : images)
        image = bilevelImage(300, 150, bits);
    // A denominator of 0 is what spoils a position or an offset, while for a size a width of 0 is
    // enough.
    const SimRationalPair position{{1, 2}, {1, 1}}, zeroWidth{{0, 1}, {1, 1}}, zeroDen{{1, 0}, {1, 1}};
    std::uint32_t index = 0;
    // One argument is wrong in each row, and the codes tell which: 6339 for the position, 6328 for
    // the size, 6340 for the offset, 6308 for the index pointer.
    struct Refusal {
        const char* what;
        SimHandle object;
        std::uint32_t unit, mapping, flag;
        std::uint32_t* index;
        const SimRationalPair *position, *size, *offset;
        std::int32_t code;
    } refusals[] = {
        {"a page as object", page, kInch, 0, 0, &index, nullptr, nullptr, nullptr, 3020},
        {"unit 8", images[0], 8, 0, 0, &index, nullptr, nullptr, nullptr, 6348},
        {"mapping 3", images[0], kInch, 3, 0, &index, nullptr, nullptr, nullptr, 6322},
        {"flag 2", images[0], kInch, 0, 2, &index, nullptr, nullptr, nullptr, 6318},
        {"no index", images[0], kInch, 0, 0, nullptr, nullptr, nullptr, nullptr, 6308},
        {"position over 0", images[0], kInch, 0, 0, &index, &zeroDen, nullptr, nullptr, 6339},
        {"zero width", images[0], kInch, 0, 0, &index, nullptr, &zeroWidth, nullptr, 6328},
        {"offset over 0", images[0], kInch, 0, 0, &index, nullptr, nullptr, &zeroDen, 6340},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(SimTbsInsertPagePresObj(page, r.object, r.unit, r.position, r.size, r.offset, r.mapping, r.flag,
                                          r.index, &rc),
                  r.code)
            << r.what;
    for (std::uint32_t i = 0; i < 3; ++i) {
        index = i;
        ASSERT_EQ(SimTbsInsertPagePresObj(page, images[i], kInch, &position, nullptr, nullptr, 1, 0, &index, &rc), 0);
    }
    index = 1000;
    ASSERT_EQ(SimTbsInsertPagePresObj(page, images[3], kInch, &position, nullptr, nullptr, 2, 0, &index, &rc), 0);
    // The last object lands at 3, so the three inserts before it were the first to stay on the
    // page and none of the refused calls left an object there.
    EXPECT_EQ(index, 3u);
    SimHandle fourth = 0;
    ASSERT_EQ(SimTbsQueryPagePresObj(page, 3, &fourth, &rc), 0);
    EXPECT_EQ(fourth, images[3]);
    SimHandle owner = 0;
    EXPECT_EQ(SimTbsQueryPresObjOwner(images[3], &owner, &rc), 0);
    EXPECT_EQ(owner, page);

    // Without a size the object keeps its own: 300 x 150 at 300 per inch.
    SimRationalPair at{}, size{}, offset{};
    std::uint32_t mapping = 9;
    ASSERT_EQ(SimTbsQueryPagePresObjArea(page, images[3], kInch, &at, &size, &offset, &mapping, &rc), 0);
    // 300 pixels at 300 per inch are 1 inch, and 150 are 1/2.
    EXPECT_EQ(size.x.numerator, 1);
    EXPECT_EQ(size.x.denominator, 1);
    EXPECT_EQ(size.y.numerator, 1);
    EXPECT_EQ(size.y.denominator, 2);
    EXPECT_EQ(at.x.numerator, 1);
    EXPECT_EQ(at.x.denominator, 2);
    EXPECT_EQ(mapping, 2u);
    // The output pointers are required here, and a null one gets the code of the value it stands
    // for: 6308 for the mapping, 6339 for the position.
    EXPECT_EQ(SimTbsQueryPagePresObjArea(page, images[3], kInch, &at, &size, &offset, nullptr, &rc), 6308);
    EXPECT_EQ(SimTbsQueryPagePresObjArea(page, images[3], kInch, nullptr, &size, &offset, &mapping, &rc), 6339);
    const SimRationalPair twoByOne{{2, 1}, {1, 1}};
    // The setter, in contrast to the query, accepts null for the position and the offset; the size
    // and mapping it was given are read back next.
    ASSERT_EQ(SimTbsSetPagePresObjArea(page, images[3], kInch, nullptr, &twoByOne, nullptr, 1, 0, &rc), 0);
    ASSERT_EQ(SimTbsQueryPagePresObjArea(page, images[3], kInch, &at, &size, &offset, &mapping, &rc), 0);
    EXPECT_EQ(size.x.numerator, 2);
    EXPECT_EQ(mapping, 1u);
    EXPECT_EQ(SimTbsSetPagePresObjArea(page, images[3], kInch, nullptr, &zeroWidth, nullptr, 1, 0, &rc), 6328);

    std::uint32_t deepest = 0;
    EXPECT_EQ(SimTbsQueryPageMaxBitsPerPixel(page, &deepest, &rc), 0);
    EXPECT_EQ(deepest, 1u);
    EXPECT_EQ(SimTbsRotatePagePresObj(page, images[0], 45, &rc), 6323);
    EXPECT_EQ(SimTbsRotatePagePresObj(page, images[0], 90, &rc), 0);

    const SimRationalPair inch{{1, 1}, {1, 1}};
    const SimNotificationRecord wrongCrop{2, nullptr, 0, 0};
    // Type 2 is valid when a page is created but not when one is cropped, so the set of types
    // depends on the call.
    EXPECT_EQ(SimTbsCropPage(page, kInch, &inch, &inch, &wrongCrop, &rc), 6316);
    EXPECT_EQ(SimTbsCropPage(page, 8, &inch, &inch, nullptr, &rc), 6348);
    EXPECT_EQ(SimTbsCropPage(page, kInch, nullptr, &inch, nullptr, &rc), 6339);

    // An object on a page is the page's until it is taken off.
    EXPECT_EQ(SimTbsDestroyPresObj(images[0], &rc), 6306);
    // Taking the image off gives it back to the caller. The page does not know it any more, and
    // destroying it now succeeds.
    ASSERT_EQ(SimTbsRemovePagePresObj(page, images[0], &rc), 0);
    EXPECT_EQ(SimTbsQueryPagePresObjArea(page, images[0], kInch, &at, &size, &offset, &mapping, &rc), 6347)
        << "not on the page";
    EXPECT_EQ(SimTbsDestroyPresObj(images[0], &rc), 0);
    EXPECT_EQ(SimTbsDestroyPage(page, &rc), 0);
    EXPECT_EQ(SimTbsQueryPresObjOwner(images[1], &owner, &rc), 3020) << "the page's objects went with it";
}

// A page that includes an overlay its stream does not hold: the document
// asks the client's lookup, which answers with a page of its own making.
struct FormLookup {
    // What the client will answer, and the name it was asked for. The test passes the address of
    // this struct through the record's user value, so each case has its own.
    std::uintptr_t answer = 0;
    std::string asked;
};
// The three integers are addresses: the name asked for, the place for the answer, and the client's
// own value. The name is copied by its length into a string, so it can be checked after the call.
// An answer of 0 means that the client has no such page.
void answerLookup(std::uintptr_t name, std::uintptr_t slot, std::uintptr_t user)
{
    const auto* n = reinterpret_cast<const SIMNLSNAME*>(name);
    auto* lookup = reinterpret_cast<FormLookup*>(user);
    lookup->asked.assign(n->text, n->length);
    *reinterpret_cast<std::uintptr_t*>(slot) = lookup->answer;
}

// Black (0) pixels of the page drawn at 100 per inch, one bit each, with
// the overlays of every level.
std::uint32_t blackPixels(SimHandle page)
{
    rcStruct rc = rcRecord();
    const SimLevelSetting overlays{0, 254};
    const SimProcessingOrder order{&overlays, nullptr, 1, 0};
    SimRegion whole{kInch, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SimRationalPair size{{0, 1}, {0, 1}}, resolution{{100, 1}, {100, 1}};
    SimHandle source = 0;
    std::uint32_t bytesPerLine = 0, lines = 0;
    EXPECT_EQ(SimTbsCreateByteSrcFromPage(page, &whole, kInch, &size, kInch, &resolution, 1, 0, 0, 1, 1, 1,
                                          "SIMCOMP_UNCOMPRESSED", 0, 0, 0, nullptr, &order, &source, &bytesPerLine,
                                          &lines, 0, &rc),
              0);
    std::uint32_t black = 0, got = 0;
    std::vector<std::uint8_t> chunk(65536);
    // A set bit is white, so each byte adds 8 minus its number of set bits: 0xF0 adds 4. Reading
    // stops at an error or at 0 bytes, and is skipped if no source was made.
    while (source && SimTbsReadByteSrc(source, chunk.data(), 65536, &got, 0, &rc) == 0 && got > 0)
        for (std::uint32_t i = 0; i < got; ++i)
            black += 8 - std::uint32_t(__builtin_popcount(chunk[i]));
    SimTbsDestroySrc(source, &rc);
    return black;
}

TEST_F(Documents, AFormNotInTheStreamIsTheOneTheClientsLookupAnswers)
{
    // The page includes "OVL00002"; its stream holds only "OVL00001".
    std::vector<std::uint8_t> bytes = fixture("overlay-include.afp");
    // The three bytes are the MO:DCA identifier of the field that includes a page overlay. They
    // are followed by one flag byte and two bytes of sequence number.
    const std::uint8_t includeOverlay[3] = {0xD3, 0xAF, 0xD8};
    auto at = std::search(bytes.begin(), bytes.end(), includeOverlay, includeOverlay + 3);
    ASSERT_NE(at, bytes.end());
    // The name starts 6 bytes after the identifier and has eight characters, so its last one is at
    // offset 13. Names are in EBCDIC here, where 0xF2 is the digit 2.
    at[3 + 3 + 7] = 0xF2;   // after the flags and sequence number, the name's last character
    // The client's form: a page of its own, a black third of an inch.
    rcStruct rc = rcRecord();
    // 100 pixels take 13 bytes a line, for 100 lines. Zero bits are black, and at 300 per inch the
    // image is a third of an inch wide and fills the form.
    std::vector<std::uint8_t> ink(13 * 100, 0x00);
    const SimRationalPair pixels{{100, 1}, {100, 1}}, third{{1, 3}, {1, 3}}, at300{{300, 1}, {300, 1}};
    SimHandle image = 0, form = 0;
    ASSERT_EQ(SimTbsCreateImg(nullptr, 1, kPixels, &pixels, kInch, &at300, nullptr, ink.data(),
                              std::uint32_t(ink.size()), 1, nullptr, 0x2, 0, &image, 0, &rc),
              0);
    ASSERT_EQ(SimTbsCreatePage(nullptr, kInch, &third, 0, nullptr, 0, &form, &rc), 0);
    std::uint32_t index = 0;
    ASSERT_EQ(SimTbsInsertPagePresObj(form, image, kInch, nullptr, nullptr, nullptr, 0, 0, &index, &rc), 0);
    // The form must show ink by itself, or the drawing checks in the loop could not tell whether
    // it was used.
    ASSERT_GT(blackPixels(form), 0u);
    const SimHandle keptSource = sourceOf(afp);
    SimHandle keptDoc = 0, kept = 0, stale = 0, held = 0;
    ASSERT_EQ(SimTbsCreateDocFromSource(keptSource, manager, nullptr, nullptr, 0, nullptr, 0, &keptDoc, 0, &rc), 0);
    // This page is valid but belongs to a document, which makes it one of the answers that must be
    // refused.
    ASSERT_EQ(SimTbsQueryDocPage(keptDoc, 0, &kept, &rc), 0);
    stale = newPage();
    ASSERT_EQ(SimTbsDestroyPage(stale, &rc), 0);

    const SimHandle source = sourceOf(bytes);
    // The order of the rows matters: the last one answers with the form that the row before gave
    // away, so it has an owner by then.
    const struct {
        const char* what;
        std::uintptr_t answer;
        bool shown;
    } cases[] = {
        {"no answer", 0, false},
        {"a stale handle", stale, false},
        {"a handle beyond 32 bits", (std::uintptr_t(1) << 40) | form, false},
        {"a document's handle", keptDoc, false},
        {"a page still in its document", kept, false},
        {"the form found", form, true},
        {"the form taken over already", form, false},
    };
    for (const auto& c : cases) {
        FormLookup lookup{c.answer, ""};
        const SimNotificationRecord locate{5, answerLookup, reinterpret_cast<std::uintptr_t>(&lookup), 0};
        SimHandle doc = 0, page = 0, reference = 0, found = 0;
        // Creation succeeds for each row: a useless answer leaves the overlay unresolved but does
        // not spoil the document. The same source serves all seven documents.
        ASSERT_EQ(SimTbsCreateDocFromSource(source, manager, nullptr, nullptr, 0, &locate, 1, &doc, 0, &rc), 0);
        ASSERT_EQ(SimTbsQueryDocPage(doc, 0, &page, &rc), 0) << c.what;
        ASSERT_EQ(SimTbsQueryPagePresObj(page, 0, &reference, &rc), 0) << c.what;
        // found stays 0 if the reference has no page, so the handle is compared and not the return
        // code.
        SimTbsQueryResRefResource(reference, &found, &rc);
        EXPECT_EQ(lookup.asked, "OVL00002") << c.what;
        // In the row beyond 32 bits the lower half equals the form's handle, so an answer cut to
        // 32 bits would wrongly find the form.
        EXPECT_EQ(found, c.shown ? form : 0) << c.what;
        // The drawing is checked as well as the handle: ink appears on the page only when the
        // reference got the form.
        EXPECT_EQ(blackPixels(page) > 0, c.shown) << c.what;
        // The reference holds the form it took; a later case answers it
        // again while this document still holds it.
        if (c.shown) {
            EXPECT_EQ(SimTbsDestroyPage(form, &rc), 6306);
            // This document is kept beyond its row, because destroying it would end the form and
            // turn the last row into another case of a stale handle.
            held = doc;
        } else {
            EXPECT_EQ(SimTbsDestroyDoc(doc, &rc), 0) << c.what;
        }
    }
    // The form had passed to the reference, so destroying this document ends it too, and the
    // client must not destroy it again.
    EXPECT_EQ(SimTbsDestroyDoc(held, &rc), 0);
    SimRationalPair extents{};
    EXPECT_EQ(SimTbsQueryPageExtents(form, kPixels, &extents, &rc), 3020) << "the form went with the document";
    SimTbsDestroySrc(source, &rc);
    SimTbsDestroyDoc(keptDoc, &rc);
    SimTbsDestroySrc(keptSource, &rc);
}

} // namespace docexports
