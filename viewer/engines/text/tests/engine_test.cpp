// The text engine's entry points: start and stop, its format table, errors
// and their texts, files in documents and their pages, and what it asks of
// the outside viewer.

#include "viewer/engines/text/tests/text_fixture.h"

#include "platform/slot.h"

#include <cstring>

using namespace texttest;

namespace {

// An engine detail is packed as the detail number in the high 16 bits and 2500 in the low 16, so
// detail(54) is 0x003609C4. Small codes such as 2, 5 and 10 are used bare.
std::uint32_t detail(std::uint32_t d) { return d << 16 | 2500; }

class TextEngine : public TextEngineTest {
protected:
    // What data points to depends on the code: a 32-bit integer for 102 and 300, a QzTextRecord
    // for 100. The index matters for 300, where it carries the file type asked about.
    std::int32_t get(std::int32_t code, std::int32_t index, void* data)
    {
        return fn<std::int32_t (*)(std::uint32_t, std::int32_t, std::int32_t, void*)>("ImageEngGet")(instance_, code,
                                                                                                   index, data);
    }
};

} // namespace

TEST_F(TextEngine, TheFormatTableHas161RowsAndItsFilterText)
{
    std::int32_t count = 0;
    ASSERT_EQ(get(102, 0, &count), 1);
    EXPECT_EQ(count, 161);

    // Filling the buffer with 'x' means the text ends where the engine wrote its terminator, not
    // at a zero that was there before. The record names the buffer by slot id, and the string
    // keeps ownership of the memory, so the slot is released while the string still lives.
    std::string buffer(8192, 'x');
    const std::uint32_t id = plat::Slot<char>::adopt(buffer.data()).id();
    QzTextRecord record{static_cast<std::uint32_t>(buffer.size()), id};
    ASSERT_EQ(get(100, 0, &record), 1);
    const std::string filter = buffer.c_str();
    EXPECT_EQ(filter.rfind("Ascii Text (*.txt)|*.txt|EBCDIC (*.*)|*.*|COM.FORMAT (*.*)|*.*|WordStar (*.*)|*.*|", 0), 0u)
        << filter;
    EXPECT_TRUE(filter.ends_with("|WiziDraw/SysDraw (*.*)|*.*|HTML (*.htm)|*.htm||")) << filter;
    EXPECT_NE(filter.find("|Q&A Write (*.*)|*.*|"), std::string::npos);
    EXPECT_NE(filter.find("|Access 2.0(*.mdb)|*.mdb|"), std::string::npos);
    // One filter text per titled row: 85 of them, each with its "|".
    std::size_t bars = 0;
    // Each entry contributes two bars, one after its title and one after its pattern, and one more
    // closes the list: 2 * 85 + 1 = 171.
    for (char c : filter)
        bars += c == '|';
    EXPECT_EQ(bars, 2u * 85 + 1);

    // A buffer one short fails and leaves the error as it was.
    fn<std::uint32_t (*)(std::uint32_t, const char*)>("ImageEngGetFileType")(instance_, nullptr);
    // The call above fails on its null path and sets error 5, a known value to compare with
    // afterwards. The size now counts the characters but leaves no room for the terminating zero.
    record.size = static_cast<std::uint32_t>(filter.size());
    EXPECT_EQ(get(100, 0, &record), 0);
    EXPECT_EQ(error(), 5u);
    plat::Slot<char>::fromId(id).release();

    struct Case {
        std::int32_t type;
        std::int32_t answer;
    } cases[] = {{215, 1}, {2594, 1}, {1, 1}, {2626, 1}, {4, 0}, {2627, 0}, {99999, 0}};
    for (const Case& c : cases) {
        // The -7 shows whether the engine wrote to out: an accepted type stores 1, a refused one
        // leaves the -7 in place. Type 2627 is refused here although it is what
        // ImageEngGetFileType answers for a path.
        std::int32_t out = -7;
        EXPECT_EQ(get(300, c.type, &out), c.answer) << c.type;
        EXPECT_EQ(out, c.answer ? 1 : -7) << c.type;
        if (!c.answer) {
            EXPECT_EQ(error(), 5u) << c.type;
        }
    }
    // An unknown code gives error 2, while a known code with nowhere to put the answer gives error
    // 5.
    EXPECT_EQ(get(101, 0, &count), 0);
    EXPECT_EQ(error(), 2u);
    EXPECT_EQ(get(300, 215, nullptr), 0);
    EXPECT_EQ(error(), 5u);
}

// Starts are counted. The fixture has started the engine once, the refused version does not count,
// and the second start returns the same instance, so two stops are needed before calls begin to
// fail.
TEST_F(TextEngine, StartsOnceStopsOnTheLastStopAndSaysWhatWentWrong)
{
    auto init = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInit");
    auto deinit = fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInit");
    EXPECT_EQ(init(0x10002), 0u);
    EXPECT_EQ(error(), 5u);
    EXPECT_EQ(init(qzimg::kEngineVersion), instance_);
    EXPECT_EQ(deinit(instance_), 1);
    std::int32_t count = 0;
    EXPECT_EQ(get(102, 0, &count), 1);   // still started
    EXPECT_EQ(deinit(instance_), 1);
    // After the last stop the same handle gives a different detail by call: 88 from a query and 44
    // from another stop. A handle that was never the instance gives 5 instead.
    EXPECT_EQ(get(102, 0, &count), 0);
    EXPECT_EQ(error(), detail(88));
    EXPECT_EQ(deinit(instance_), 0);
    EXPECT_EQ(error(), detail(44));
    EXPECT_EQ(deinit(instance_ + 1), 0);
    EXPECT_EQ(error(), 5u);
    // The engine is stopped by now, so the fixture must not go on holding its old handle.
    instance_ = 0;

    // The last failure left error 5, yet this 16-bit form writes 0xFFFF. The variable starts at 0
    // to show that it was written.
    std::uint16_t d = 0;
    fn<std::uint32_t (*)(std::uint16_t*)>("ImageEngGetError")(&d);
    EXPECT_EQ(d, 0xFFFF);

    // The texts: string 1 around the message string of the code.
    struct Case {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {detail(34), "Text engine error:\nThe text engine's language library cannot be loaded."},
        {detail(54), "Text engine error:\nThe text viewer cannot open this document."},
        {detail(77), "Text engine error:\nUnknown error."},
        {5, "Text engine error:\nAn argument or handle is not valid."},
        {10, "Text engine error:\nThe file is in the document already."},
        {20, "Text engine error:\nUnknown error."},
        {2u << 16 | 2501, "Text engine error:\nThe file was not found."},
        {15u << 16 | 2501, "Text engine error:\nUnknown error."},
        {3u << 16 | 2502, "Text engine error:\nThe archive ended early."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorString(c.code), c.text) << c.code;
    // The size includes the terminating zero: 10 leaves room for the nine characters "Text engi".
    // A null buffer is accepted and still answers 1.
    EXPECT_EQ(errorString(detail(34), 10), "Text engi");
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString")(5, nullptr, 10), 1);
}

TEST_F(TextEngine, AnswersItsCapabilitiesAndClaimsEveryPath)
{
    auto capability = fn<std::int32_t (*)(std::uint32_t, std::int32_t)>("ImageEngCapability");
    for (std::int32_t code : {7, 10, 14, 16, 500, 1000, 1001})
        EXPECT_EQ(capability(instance_, code), 1) << code;
    for (std::int32_t code : {1, 6, 15, 2000, 3000})
        EXPECT_EQ(capability(instance_, code), 0) << code;
    auto fileType = fn<std::uint32_t (*)(std::uint32_t, const char*)>("ImageEngGetFileType");
    // The type is given without looking at the file: this path names nothing that exists and its
    // extension is made up. Just a null path or a wrong instance gets 0.
    EXPECT_EQ(fileType(instance_, "/no/such/file.xyz"), 2627u);
    EXPECT_EQ(fileType(instance_, nullptr), 0u);
    EXPECT_EQ(error(), 5u);
    EXPECT_EQ(fileType(instance_ + 1, "a.txt"), 0u);
    // Capture and printing are not this engine's.
    EXPECT_EQ(fn<std::uint32_t (*)(std::uint32_t)>("ImageEngCaptureDevicesCount")(instance_), 0u);
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, std::uint16_t, void*)>("ImageEngCaptureConfig")(instance_, 2, nullptr), 0);
    EXPECT_EQ(error(), 5u);
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, std::intptr_t)>("ImageEngPrintConfig")(instance_, 0), 0);
    EXPECT_EQ(error(), 2u);
}

// The lines passed to script steer what the viewer answers for that file. Identifier 1557 yields
// pages of 612 by 792, while 7 yields the 792 by 1024 that the other tests see without an id line.
TEST_F(TextEngine, TheViewerIsAskedInOrderAndItsFileIdentifierSizesThePages)
{
    struct Case {
        const char* lines;
        std::int32_t width, height;
    } cases[] = {{"id=1557\n", 612, 792}, {"id=7\n", 792, 1024}};
    for (const Case& c : cases) {
        const std::uint32_t file = openFile(script("doc.txt", c.lines));
        ASSERT_NE(file, 0u) << c.lines << std::hex << error() << viewerLog();
        // This read empties the log, so the comparison at the end of the loop sees just what came
        // later. Opening and measuring a page therefore adds no call to the viewer; after the
        // opening it hears nothing but the two end calls.
        EXPECT_EQ(viewerLog(), "view 296;info 608;begin;") << "no page is drawn before it is asked for";
        const std::uint32_t doc = newDocument();
        ASSERT_EQ(addFile(doc, file), 1);
        const std::uint32_t page = initPage(doc, 1);
        ASSERT_NE(page, 0u);
        const QzSizeRecord size = pageSize(page);
        EXPECT_EQ(size.x, c.width) << c.lines;
        EXPECT_EQ(size.y, c.height) << c.lines;
        deInitPage(page);
        deInitDocument(doc);
        closeFile(file);
        EXPECT_EQ(viewerLog(), "end1;end2;");
    }
}

// Either of the viewer's first two answers can refuse the document. The value -105 from view or
// info becomes detail 54, while the other values tried, including the positive 3 from info, become
// detail 29.
TEST_F(TextEngine, ARefusedDocumentFailsWithDetail54ForAFormatNotShownAnd29ForAnyOtherCause)
{
    struct Case {
        const char* lines;
        std::uint32_t error;
    } cases[] = {
        {"view=-105\n", detail(54)}, {"info=-105\n", detail(54)}, {"view=-1\n", detail(29)},
        {"view=-107\n", detail(29)}, {"info=3\n", detail(29)},
    };
    for (const Case& c : cases) {
        // The failing call sets the error to 5, so a detail left by the previous case cannot pass
        // for this one's.
        fn<std::uint32_t (*)(std::uint32_t, const char*)>("ImageEngGetFileType")(instance_, nullptr);
        EXPECT_EQ(openFile(script("refused.doc", c.lines)), 0u) << c.lines;
        EXPECT_EQ(error(), c.error) << c.lines;
    }
    // A missing file is reported as detail 29 like any other failed opening, not with the "file
    // was not found" text of the 2501 group.
    EXPECT_EQ(openFile((folder_ / "missing.doc").string()), 0u);
    EXPECT_EQ(error(), detail(29));
    EXPECT_EQ(errorString(detail(29)), "Text engine error:\nThe document could not be opened.");
}

// Page numbers start at 1 and run on through the files in the order they were added: with three
// and five pages, document pages 1 to 3 belong to the first file and 4 to 8 to the second. The
// differing page widths, 792 and 612, tell which file a page came from.
TEST_F(TextEngine, PagesOfADocumentAreFoundAcrossItsFiles)
{
    const std::uint32_t three = openFile(script("three.txt", "pages=3\n"));
    const std::uint32_t five = openFile(script("five.txt", "pages=5\nid=1557\n"));
    ASSERT_NE(three, 0u);
    ASSERT_NE(five, 0u);
    const std::uint32_t doc = newDocument();
    EXPECT_EQ(initPage(doc, 1), 0u);
    EXPECT_EQ(error(), detail(48));
    ASSERT_EQ(addFile(doc, three), 1);
    ASSERT_EQ(addFile(doc, five), 1);
    // The second attempt is refused with error 10 and must leave the document alone; the total
    // stays at 3 + 5 = 8, not 13.
    EXPECT_EQ(addFile(doc, five), 0);
    EXPECT_EQ(error(), 10u);
    auto pages = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngGetNumberOfPages");
    EXPECT_EQ(pages(doc), 8u);

    const std::uint32_t p4 = initPage(doc, 4);
    ASSERT_NE(p4, 0u);
    EXPECT_EQ(pageSize(p4).x, 612) << "page 1 of the second file";
    const std::uint32_t p3 = initPage(doc, 3);
    EXPECT_EQ(pageSize(p3).x, 792);
    const std::uint32_t p8 = initPage(doc, 8);
    EXPECT_NE(p8, 0u);
    EXPECT_EQ(initPage(doc, 9), 0u);
    EXPECT_EQ(error(), detail(48));
    fn<std::uint32_t (*)(std::uint32_t, const char*)>("ImageEngGetFileType")(instance_, nullptr);
    EXPECT_EQ(initPage(doc, 0), 0u);
    EXPECT_EQ(error(), 5u) << "page 0 fails without a new error";

    // A file outlives its closing while a page of it is open.
    closeFile(five);
    EXPECT_EQ(pageSize(p4).y, 792);
    // Page 8 still holds the closed file, so closing page 4 leaves the count at 8. When page 8
    // goes too, nothing holds the file any longer and its five pages drop out of the document.
    deInitPage(p4);
    EXPECT_EQ(pages(doc), 8u);
    deInitPage(p8);
    EXPECT_EQ(pages(doc), 8u - 5u) << "the file left the document when it went";
    // Reloading answers 1 and nevertheless sets error 2, so the return value alone does not tell
    // the whole result.
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t)>("ImageEngReloadFile")(three), 1);
    EXPECT_EQ(error(), 2u);
    // Removing the file works while its page 3 is still open; that page is closed afterwards in
    // the usual way.
    EXPECT_EQ(fn<std::int32_t (*)(std::uint32_t, std::uint32_t)>("ImageEngRemoveFileFromDocument")(doc, three), 1);
    EXPECT_EQ(pages(doc), 0u);
    deInitPage(p3);
    deInitDocument(doc);
    closeFile(three);
    // No page or document holds the file now, so closing it ended it and its old handle is refused
    // with error 5.
    EXPECT_EQ(fn<std::uint32_t (*)(std::uint32_t)>("ImageEngFileNumberOfPages")(three), 0u);
    EXPECT_EQ(error(), 5u);
}

// When the viewer reports 0 pages, the engine finds the count by drawing on until the last page.
// The viewer numbers pages from 0, so a last page of 3 makes four pages.
TEST_F(TextEngine, AViewerThatCountsNoPagesIsWalkedToItsLastPage)
{
    const std::uint32_t file = openFile(script("walk.txt", "pages=0\nlast=3\n"));
    ASSERT_NE(file, 0u);
    EXPECT_EQ(fn<std::uint32_t (*)(std::uint32_t)>("ImageEngFileNumberOfPages")(file), 4u);
    // The log is kept in a variable because reading it empties it and two searches follow. The
    // space after the number in the search text stops "draw 3" from matching a page such as 30.
    const std::string log = viewerLog();
    EXPECT_NE(log.find("draw 3 "), std::string::npos) << log;
    EXPECT_EQ(log.find("draw 4 "), std::string::npos) << log;
    closeFile(file);
}
