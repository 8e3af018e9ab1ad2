// Documents: their pages and resources, names, caller data and listeners;
// the parse of a document's structure from a metaobject stream, also from a
// source that grows; and the document read from hostile bytes.

#include "imaging/model/doc.h"
#include "imaging/model/page.h"
#include "imaging/model/tests/fuzz/moany.h"
#include "imaging/model/tests/pagetesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace {

using namespace vexa;
using namespace vexa::test;

// Drives documents by three routes: loose pages put in by hand, a scripted list of metaobjects,
// and bytes that a CodedPipe decodes. On the parsing routes a document gets its pipe, then usually
// its listeners, then parseAll, and the checks look at the error code, the parse state, the page
// names and what the Recorders were told. Pages read their content when asked for it, so several
// checks count live objects to show that parsing alone made none. In the growing-source tests the
// source's own append and setComplete drive the parse, after the document has been registered with
// it.
std::unique_ptr<Page> loosePage(const char* name = "B")
{
    return std::make_unique<Page>(NLStr(name, 850), Ration(100, 1), Ration(100, 1), kUnitPixel, 0);
}

// The parameter drops the pointer's type without adjusting the address, so callers cast first to
// the base class that the event carries. A base part may lie at another address than the whole
// object, and the comparison would then fail for the right object.
std::uintptr_t word(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Joins the names with commas and writes "?" for an entry that cannot be fetched. A nameless page
// adds nothing but its comma, so three of them give ",," and a named page followed by a nameless
// one gives "overlay,". No pages and one nameless page both give an empty string.
std::string pageNames(const Doc& doc, bool resources = false)
{
    std::string names;
    std::uint32_t count = 0;
    resources ? doc.queryNumResources(count) : doc.queryNumPages(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Page* page = nullptr;
        resources ? doc.queryResource(i, page) : doc.queryPage(i, page);
        names += (i ? "," : "") + (page ? nameOf(*page) : std::string("?"));
    }
    return names;
}

TEST(Doc, AnEmptyDocumentItsPagesAndResources)
{
    Doc doc(NLStr("letters", 850));
    ASSERT_EQ(doc.queryError(), 0u);
    EXPECT_EQ(doc.parseAll(), 0u);
    EXPECT_EQ(doc.parseState(), kDocFinished);
    std::uint32_t count = 9;
    EXPECT_EQ(doc.queryNumPages(count), 0u) << "no warning";
    EXPECT_EQ(count, 0u);
    NLStr name;
    EXPECT_EQ(doc.getName(name), 0u);
    EXPECT_STREQ(name.text(), "letters");

    Recorder added;
    doc.setCallback(&added, kDocPageAdded, false);
    auto first = loosePage("first");
    auto second = loosePage("second");
    ASSERT_EQ(doc.insertPage(0, first.get()), 0u);
    ASSERT_EQ(doc.insertPage(1, second.get()), 0u) << "at the count: appended";
    // The unique_ptr lets go after the insert has returned 0, because from then on the document
    // owns the page. A refused page, like the third one below, stays with its unique_ptr and is
    // freed there.
    Page* firstPage = first.release();
    Page* secondPage = second.release();
    ASSERT_EQ(added.told.size(), 2u);
    EXPECT_EQ(added.told[1].event, kDocPageAdded);
    EXPECT_EQ(added.told[1].first, word(static_cast<ExportNfy*>(&doc)));
    EXPECT_EQ(added.told[1].second, word(static_cast<Resource*>(secondPage)));
    EXPECT_EQ(pageNames(doc), "first,second");
    auto third = loosePage("third");
    // Two pages are held, so index 2 would append and index 3 would leave a gap.
    EXPECT_EQ(codeOf(doc.insertPage(3, third.get())), kErrIndexBeyondCount);

    // A page of another document is refused, and stays where it is.
    Doc other(NLStr("other", 850));
    EXPECT_EQ(codeOf(other.insertPage(0, firstPage)), kErrAlreadyHeld);
    EXPECT_EQ(firstPage->queryOwner(), &doc);
    EXPECT_EQ(codeOf(other.removePage(firstPage)), kErrNotHeld);

    Page* taken = nullptr;
    ASSERT_EQ(doc.removePageAt(0, taken), 0u);
    EXPECT_EQ(taken, firstPage);
    EXPECT_EQ(taken->queryOwner(), nullptr);
    // Removal cleared the owner, so the document that refused this page above now takes it.
    ASSERT_EQ(other.insertPage(0, taken), 0u);
    EXPECT_EQ(codeOf(doc.queryPage(1, taken)), kErrIndexBeyondCount);

    // Resources: the list comes with the first one.
    Page* none = nullptr;
    EXPECT_EQ(codeOf(doc.queryResource(0, none)), kErrIndexBeyondCount);
    auto overlay = loosePage("overlay");
    ASSERT_EQ(doc.insertResource(0, overlay.get()), 0u);
    Page* overlayPage = overlay.release();
    EXPECT_EQ(codeOf(other.insertResource(0, overlayPage)), kErrAlreadyHeld);
    EXPECT_EQ(pageNames(doc, true), "overlay");
    ASSERT_EQ(doc.removeResource(overlayPage), 0u);
    // What is removed belongs to the caller again, so the overlay goes into a unique_ptr here and
    // the second page is deleted by hand below.
    std::unique_ptr<Page> released(overlayPage);
    EXPECT_EQ(overlayPage->queryOwner(), nullptr);
    ASSERT_EQ(doc.removePage(secondPage), 0u);
    delete secondPage;
}

TEST(Doc, NameDataAndCallbacks)
{
    auto pipeDoc = std::make_unique<Doc>(new ScriptPipe({page("only"), end()}));
    // Starts with a text and code page 1252 so that the checks can see getName reset both, to
    // empty and 850, although it fails.
    NLStr name("x", 1252);
    EXPECT_EQ(codeOf(pipeDoc->getName(name)), kErrIncomplete) << "not parsed yet";
    EXPECT_EQ(name.length(), 0u);
    EXPECT_EQ(name.codePage(), 850u);

    // Counted up to the document's end, where it frees the callback it holds.
    std::atomic<int> destroyed{0};
    Doc named(NLStr("named", 850));
    // Both start non-zero: a document without caller data answers success, and must itself clear
    // the pointer and the length.
    void* data = reinterpret_cast<void*>(1);
    std::uint32_t length = 1;
    ASSERT_EQ(named.getData(data, length), 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    char mine[] = "held";
    ASSERT_EQ(named.setData(mine, sizeof mine, false), 0u);
    // Changing the buffer after setData shows that the document took a copy: this one still gives
    // back "held", while the next document, set after the change, gives "Xeld".
    mine[0] = 'X';
    auto owner = std::make_unique<Doc>(new ScriptPipe({doc(), end()}));
    ASSERT_EQ(owner->setData(mine, sizeof mine, false), 0u) << "a metaobject is made for the data";
    ASSERT_EQ(owner->getData(data, length), 0u);
    owner.reset();
    EXPECT_STREQ(static_cast<char*>(data), "Xeld") << "the copy outlives the document";
    vexamem_Release(data);
    ASSERT_EQ(named.getData(data, length), 0u);
    EXPECT_STREQ(static_cast<char*>(data), "held");
    vexamem_Release(data);
    ASSERT_EQ(named.setName(NLStr("renamed", 850)), 0u);
    named.getName(name);
    EXPECT_STREQ(name.text(), "renamed");

    // Event 4 is answered with 0, yet the Recorder passed with ownership is destroyed at once
    // rather than held.
    EXPECT_EQ(named.setCallback(new Recorder(&destroyed), 4, true), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(codeOf(named.setCallback(nullptr, kDocParsed, false)), kErrBadArgument);
    named.setCallback(new Recorder(&destroyed), kDocParsed, true);
    // A second owned listener for the same event replaces the first and frees it. That makes 2
    // destroyed, one from event 4 and one from here, with the last still held.
    named.setCallback(new Recorder(&destroyed), kDocParsed, true);
    EXPECT_EQ(destroyed, 2);

    // The cast selects the constructor that takes a pipe. Its failure is kept in the document,
    // where queryError reports it and parseAll fails too.
    Doc broken(static_cast<MOPipe*>(nullptr));
    EXPECT_EQ(codeOf(broken.queryError()), kErrBadArgument);
    EXPECT_TRUE(isError(broken.parseAll()));
}

TEST(DocParse, StreamsOfADocument)
{
    struct Case {
        const char* what;
        Script script;
        const char* pages;
        const char* resources;
        std::uint16_t code;
        std::uint32_t state;
        int made;   // objects of pages around bare presentation data
    } cases[] = {
        {"two pages", {doc(), page("1"), area(), shape(), end(), page("2"), end(), end(), streamEnd()}, "1,2", "", 0,
         kDocFinished, 0},
        {"a page first, no document metaobject", {page("alone"), area(), shape(), end(), streamEnd()}, "alone", "", 0,
         kDocFinished, 0},
        {"three bare images", {shape("a"), shape("b"), shape("c"), streamEnd()}, ",,", "", 0, kDocFinished, 3},
        {"a nested structure inside a page is skipped whole",
         {doc(), page("1"), group("n"), page("deep"), end(), end(), area(), shape(), end(), page("2"), end(), end()},
         "1,2", "", 0, kDocFinished, 0},
        {"the stream ends inside a page", {doc(), page("1"), end(), page("2"), area(), streamEnd()}, "1", "",
         kErrUnexpectedMetaobj, kDocSkipPage, 0},
        {"the stream ends inside a resource page", {doc(), group(), page("r"), streamEnd()}, "", "",
         kErrUnexpectedMetaobj, kDocSkipResource, 0},
        {"a resource group of an overlay page and an image",
         {doc(), group(), page("overlay"), area(), shape(), end(), shape("image"), end(), page("1"), end(), end()},
         "1", "overlay,", 0, kDocFinished, 1},
        {"an empty stream", {}, "", "", 0, kDocFinished, 0},
        {"an area where a page belongs", {doc(), area()}, "", "", kErrUnexpectedMetaobj, kDocBody, 0},
        {"something after the end", {doc(), end(), page()}, "", "", kErrUnexpectedMetaobj, kDocEnded, 0},
    };
    for (Case& c : cases) {
        Doc document(new ScriptPipe(c.script));
        Recorder told;
        document.setCallback(&told, kDocResourceAdded, false);
        EXPECT_EQ(codeOf(document.parseAll()), c.code) << c.what;
        EXPECT_EQ(document.parseState(), c.state) << c.what;
        // A page joins the list once its end has been read. In the row whose stream stops inside
        // page "2", the list is therefore just "1" and the state is still kDocSkipPage.
        EXPECT_EQ(pageNames(document), c.pages) << c.what;
        EXPECT_EQ(pageNames(document, true), c.resources) << c.what;
        // The 2 fits the one row with resources, an overlay page and a nameless page made around
        // an image. A new row with another number of resources needs its own count here.
        EXPECT_EQ(told.told.size(), std::string(c.resources).empty() ? 0u : 2u) << c.what;
        // The count takes no document as argument, so it fits the row because the previous row's
        // document was destroyed at the end of its turn.
        EXPECT_EQ(liveObjects(), c.made) << c.what << ": no page read its content";
        std::uint32_t count = 0;
        document.queryNumPages(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Page* page = nullptr;
            document.queryPage(i, page);
            EXPECT_EQ(page->queryOwner(), &document) << c.what;
        }
    }

    Doc pageFirst(new ScriptPipe({page("alone"), end()}));
    pageFirst.parseAll();
    NLStr name("x", 437);
    // Once parsed, a stream without a document metaobject has an empty name and no error, unlike
    // the unparsed document above, which answers kErrIncomplete.
    EXPECT_EQ(pageFirst.getName(name), 0u);
    EXPECT_EQ(name.length(), 0u);
    EXPECT_EQ(name.codePage(), 850u);

    Doc images(new ScriptPipe({shape("a"), shape("b"), shape("c"), streamEnd()}));
    images.parseAll();
    Page* second = nullptr;
    // Each bare image became a page of its own with one object. The page has no name, but the
    // object keeps its own, so index 1 leads to "b".
    images.queryPage(1, second);
    std::uint32_t objects = 0;
    ASSERT_EQ(second->queryNumPresObj(objects), 0u);
    EXPECT_EQ(objects, 1u);
    PData* object = nullptr;
    second->queryPresObj(0, object);
    EXPECT_EQ(nameOf(*object), "b");
}

TEST(DocParse, ListenersOfTheEndAndOfPages)
{
    Doc document(new ScriptPipe({doc("D"), page("1"), end(), page("2"), end(), end(), streamEnd(7)}));
    Recorder pages, parsed;
    document.setCallback(&pages, kDocPageAdded, false);
    document.setCallback(&parsed, kDocParsed, false);
    ASSERT_EQ(document.parseAll(), 0u);
    ASSERT_EQ(pages.told.size(), 2u);
    Page* first = nullptr;
    document.queryPage(0, first);
    EXPECT_EQ(pages.told[0].first, word(static_cast<ExportNfy*>(&document)));
    EXPECT_EQ(pages.told[0].second, word(static_cast<Resource*>(first)));
    ASSERT_EQ(parsed.told.size(), 1u);
    EXPECT_EQ(parsed.told[0].event, kDocParsed);
    EXPECT_EQ(parsed.told[0].first, word(static_cast<ExportNfy*>(&document)));
    EXPECT_EQ(parsed.told[0].second, 7u) << "the end metaobject's value";
    NLStr name;
    document.getName(name);
    EXPECT_STREQ(name.text(), "D");

    // A listener that fails ends the parse after the page has joined; the
    // next parse goes on with the page after it.
    Doc again(new ScriptPipe({doc("D"), page("1"), end(), page("2"), end(), end()}));
    Recorder failing;
    failing.failWith = kErrBadValue;
    again.setCallback(&failing, kDocPageAdded, false);
    EXPECT_EQ(codeOf(again.parseAll()), kErrBadValue);
    EXPECT_EQ(pageNames(again), "1");
    // Cleared before parsing again, or the event for page "2" would stop the parse in the same
    // way.
    failing.failWith = 0;
    EXPECT_EQ(again.parseAll(), 0u);
    EXPECT_EQ(pageNames(again), "1,2");
}

TEST(DocParse, APageFindsAResourceOnlyTheDocumentHolds)
{
    Doc document(new ScriptPipe({doc(), group(), page("logo"), area(), shape("mark"), end(), end(), page("1"), area(),
                                 shape(), end(), end()}));
    ASSERT_EQ(document.parseAll(), 0u);
    Page* page = nullptr;
    ASSERT_EQ(document.queryPage(0, page), 0u);
    const NLStr name("logo", 850);
    Resource* found = nullptr;
    EXPECT_EQ(page->notify(kPageLocate, requestFor(name, &found), true), 0u);
    ASSERT_NE(found, nullptr);
    // The caller owns what a locate request hands back, so the clone needs an owner at once.
    std::unique_ptr<Resource> clone(found);
    Page* held = nullptr;
    document.queryResource(0, held);
    EXPECT_NE(found, held) << "a clone, not the document's own";
    EXPECT_EQ(found->queryOwner(), nullptr);
    std::uint32_t objects = 0;
    static_cast<Page*>(found)->queryNumPresObj(objects);
    EXPECT_EQ(objects, 1u);

    // A name nobody has goes on to the document's listener.
    Recorder asked;
    document.setCallback(&asked, kDocLocate, false);
    const NLStr missing("missing", 850);
    // Cleared so that the earlier result cannot pass for a new one. The request returns 0 even
    // when nothing is found, so the pointer is what tells. The clone is still freed by its
    // unique_ptr.
    found = nullptr;
    EXPECT_EQ(page->notify(kPageLocate, requestFor(missing, &found), true), 0u);
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(asked.requested.size(), 1u);
    EXPECT_EQ(asked.requested[0], "missing");
}

TEST(DocParse, NothingPerPageButItsEntryUntilAsked)
{
    constexpr int kPages = 10000;
    Script script{doc()};
    for (int i = 0; i < kPages; ++i) {
        script.push_back(page());
        script.push_back(area());
        script.push_back(shape());
        script.push_back(end());
    }
    script.push_back(end());
    Doc document(new ScriptPipe(std::move(script)));
    ASSERT_EQ(document.parseAll(), 0u);
    std::uint32_t count = 0;
    ASSERT_EQ(document.queryNumPages(count), 0u);
    ASSERT_EQ(count, std::uint32_t(kPages));
    EXPECT_EQ(liveObjects(), 0);
    Page* page = nullptr;
    document.queryPage(kPages / 2, page);
    EXPECT_EQ(page->parseState(), kPageHeadRead);
    std::uint32_t objects = 0;
    // Asking for the objects makes this page read its content; until then it had read just its
    // head. The neighbour checked below stays in that state.
    ASSERT_EQ(page->queryNumPresObj(objects), 0u);
    EXPECT_EQ(objects, 1u);
    EXPECT_EQ(liveObjects(), 1) << "the one page asked for";
    Page* other = nullptr;
    document.queryPage(kPages / 2 + 1, other);
    EXPECT_EQ(other->parseState(), kPageHeadRead);
}

TEST(DocParse, ASourceAppendedToLater)
{
    // Two pages arrive in three pieces; the document parses as they come.
    auto source = std::make_unique<NfyBufSrc>();
    auto document = std::make_unique<Doc>(new CodedPipe(source->clone()));
    Recorder pages;
    document->setCallback(&pages, kDocPageAdded, false);
    // Registers the document, without ownership, to be told of new data. From here append and
    // setComplete run the parse themselves and return its result, which is why the checks below
    // look at their return values.
    source->notify(kDocAppended, document.get(), false);
    source->notify(kDocSourceComplete, document.get(), false);
    EXPECT_EQ(codeOf(document->parseAll()), kErrDataEnded) << "nothing there yet";

    // The pieces break off inside records: the first after an image's name, the second between a
    // page's width and height. The pipe stays at the start of a cut record and reads it again when
    // more has come. The literals are split because a hex escape takes in any hex digit after it:
    // "\x01d" would be one escape, not a 1 and a "d".
    static const char piece1[] = "D\x01" "dP\x01" "1\x02\x02" "A\x00\x00\x01\x01" "I\x01i";
    static const char piece2[] = "\x04\x04\x00" "EP\x01" "2\x02";
    static const char piece3[] = "\x02" "EE";
    ASSERT_EQ(codeOf(source->append(piece1, sizeof piece1 - 1, false)), kErrDataEnded);
    EXPECT_EQ(document->parseState(), kDocSkipPage) << "inside the first page";
    EXPECT_EQ(pages.told.size(), 0u);
    ASSERT_EQ(codeOf(source->append(piece2, sizeof piece2 - 1, false)), kErrDataEnded);
    EXPECT_EQ(pages.told.size(), 1u);
    ASSERT_EQ(codeOf(source->append(piece3, sizeof piece3 - 1, false)), kErrDataEnded);
    EXPECT_EQ(document->parseState(), kDocEnded) << "the end of the stream is not there yet";
    ASSERT_EQ(source->setComplete(), 0u);
    EXPECT_EQ(document->parseState(), kDocFinished);
    EXPECT_EQ(pageNames(*document), "1,2");
    Page* first = nullptr;
    document->queryPage(0, first);
    std::uint32_t objects = 0;
    ASSERT_EQ(first->queryNumPresObj(objects), 0u);
    EXPECT_EQ(objects, 1u);

    // Data in no known format: found when the source is complete.
    auto garbage = std::make_unique<NfyBufSrc>();
    Doc unknown(new CodedPipe(garbage->clone()));
    garbage->notify(kDocSourceComplete, &unknown, false);
    EXPECT_EQ(codeOf(unknown.parseAll()), kErrDataEnded);
    // The length is given by hand because the data hold a zero byte, the length of an empty name.
    // The "?" after it is no record letter, so the pipe refuses it.
    garbage->append("D\x00?", 3, false);
    const Error complete = garbage->setComplete();
    EXPECT_TRUE(isError(complete));
    EXPECT_EQ(codeOf(complete), kErrStreamNotRecognised);
    // The event decides how the same byte is reported: as an unrecognised stream when the source
    // is complete, and as the pipe's own kErrUnknownFormat after an append.
    EXPECT_EQ(codeOf(unknown.notify(kDocSourceComplete, nullptr, false)), kErrStreamNotRecognised);
    EXPECT_EQ(codeOf(unknown.notify(kDocAppended, nullptr, false)), kErrUnknownFormat);
}

// Feeds the source the rest of the stream when told of the first page.
class Feeder : public Recorder {
public:
    Feeder(NfyBufSrc& source, const char* rest, std::int32_t length) : source_(source), rest_(rest), length_(length) {}
    Error notify(std::uint32_t event, void* data, bool owns) override
    {
        Recorder::notify(event, data, owns);
        if (rest_) {
            // Emptied before append is called, so that a page event arriving during or after that
            // call finds nothing left to feed.
            const char* rest = std::exchange(rest_, nullptr);
            source_.append(rest, length_, false);
            source_.setComplete();
        }
        return 0;
    }

private:
    NfyBufSrc& source_;
    const char* rest_;
    std::int32_t length_;
};

TEST(DocParse, AListenerFeedingTheSourceDoesNotParseInsideTheParse)
{
    static const char first[] = "I\x01" "a\x04\x04\x00";
    static const char rest[] = "I\x01" "b\x04\x04\x00" "Z";
    auto source = std::make_unique<NfyBufSrc>();
    // The subtraction leaves out the literal's closing zero and gives 7 bytes. strlen would stop
    // at the zero inside the image record and give 5.
    Feeder feeder(*source, rest, sizeof rest - 1);
    Doc document(new CodedPipe(source->clone()));
    document.setCallback(&feeder, kDocPageAdded, false);
    source->notify(kDocAppended, &document, false);
    source->notify(kDocSourceComplete, &document, false);
    // Returns 0 rather than kErrDataEnded because the Feeder supplies the rest and completes the
    // source while the page of "a" is being announced. The running parse then finds image "b" and
    // the end of the stream.
    EXPECT_EQ(source->append(first, sizeof first - 1, false), 0u);
    EXPECT_EQ(document.parseState(), kDocFinished);
    EXPECT_EQ(feeder.told.size(), 2u);
    std::uint32_t pages = 0;
    EXPECT_EQ(document.queryNumPages(pages), 0u);
    EXPECT_EQ(pages, 2u);
}

TEST(DocParse, HostileStreamsNeverCrashOrLeak)
{
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MODEL_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Also keeps the remainder by corpus.size() below from dividing by zero.
    ASSERT_GE(corpus.size(), 6u);
    for (const auto& seed : corpus)
        readAnyDocument(seed.data(), seed.size());
    const char letters[] = "DGPEZIFAM?";
    // A fixed seed makes the rounds repeat for the same files in the same order. Adding a seed
    // file changes what they draw.
    std::mt19937 random(20261231);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> input = corpus[random() % corpus.size()];
        // Makes one to four changes, and stops early once the input is empty, since a position
        // could no longer be drawn from size 0.
        for (int k = 0, n = 1 + int(random() % 4); k < n && !input.empty(); ++k) {
            const std::size_t at = random() % input.size();
            switch (random() % 4) {
            case 0: input[at] = std::uint8_t(random()); break;
            case 1: input[at] = std::uint8_t(letters[random() % (sizeof letters - 1)]); break;
            // The remainder by 9 leaves out the tenth letter, "?", so an insertion adds a known
            // record letter; the overwrite above can also pick "?".
            case 2: input.insert(input.begin() + std::ptrdiff_t(at), std::uint8_t(letters[random() % 9])); break;
            // The position is below the size, so this shortens the input each time, and position 0
            // empties it.
            default: input.resize(at); break;
            }
        }
        readAnyDocument(input.data(), input.size());
    }
    // Each document ended inside readAnyDocument, so an object still alive after all the seeds and
    // rounds has been leaked.
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
