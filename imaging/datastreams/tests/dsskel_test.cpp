// The page-by-page parser skeleton: a table shared by clones, seeking from
// either end, growth by blocks, and the table's limit.

#include "imaging/datastreams/dsskel.h"
#include "imaging/datastreams/tests/dstesting.h"

#include <memory>

namespace {

using namespace vexa;
using namespace vexa::test;

// Makes `total` group ends (0x80), then the end of the stream (0x100).
class CountingParser : public DsSkel {
public:
    // `parses` is borrowed: it must outlive the parser and its clones, which count through the
    // same pointer. With a total of 3, entries 0, 1 and 2 are group ends and entry 3 is the end.
    CountingParser(ByteSrc* source, std::uint16_t shift, std::uint32_t total, int* parses)
        : DsSkel(source, shift), total_(total), parses_(parses)
    {
    }
    // Copying made_ copies the pointer, not the number, so a clone goes on counting where the
    // other parser stopped instead of making entry 0 again.
    CountingParser(const CountingParser& other) = default;
    MOPipe* clone() override { return new CountingParser(*this); }

protected:
    Error parseNext(Metaobj*& next) override
    {
        ++*parses_;
        std::uint32_t& n = *made_;
        Metaobj* made = n < total_ ? static_cast<Metaobj*>(new EndDocMetaobj(n)) : new EndMetaobj(n);
        ++n;
        // The table gets one object and the caller a clone, because callers delete what getNext
        // hands them; sharing one object would leave a dangling entry in the table.
        Metaobj* copy = made->clone();
        if (Error e = storePage(made)) {
            delete copy;
            return e;
        }
        // The table is shared but each clone has its own position, so this parser steps past the
        // new entry itself. A clone still standing before it reads it from the table.
        std::int32_t position = 0;
        seekPage(1, kSeekCurrent, position);
        next = copy;
        return 0;
    }

private:
    std::uint32_t total_;
    std::shared_ptr<std::uint32_t> made_ = std::make_shared<std::uint32_t>(0);   // shared by clones, as the source is
    int* parses_;
};

std::uint32_t typeOfNext(MOPipe& pipe)
{
    Metaobj* m = nullptr;
    EXPECT_EQ(pipe.getNext(m), 0u);
    const std::uint32_t type = m ? m->queryType() : 0;
    delete m;
    return type;
}

TEST(ParserSkeleton, ClonesShareTheTableAndReadBackWithoutParsing)
{
    int parses = 0;
    bool gone = false;
    auto first = std::make_unique<CountingParser>(new TrackedSrc({1, 2, 3}, &gone), 3, 3, &parses);
    ASSERT_EQ(first->pendingError(), 0u);
    std::unique_ptr<MOPipe> second(first->clone());
    EXPECT_EQ(typeOfNext(*first), kMetaEndDocument);
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(typeOfNext(*second), kMetaEndDocument);
    EXPECT_EQ(parses, 1) << "the clone reads the stored entry";
    first.reset();
    EXPECT_FALSE(gone) << "a clone keeps the source and the table";
    std::int32_t position = 0;
    // Only entry 0 is stored so far, so the seek has to parse entries 1, 2 and the end at 3 before
    // it knows where the end lies.
    ASSERT_EQ(second->seek(0, kSeekEnd, position), 0u);
    EXPECT_EQ(position, 4) << "one past the end metaobject at 3";
    EXPECT_EQ(typeOfNext(*second), kMetaEnd) << "past the end, the end once more";
    EXPECT_EQ(typeOfNext(*second), kMetaEnd);
    second.reset();
    EXPECT_TRUE(gone);
}

TEST(ParserSkeleton, SeeksFromEitherEndAndRefusesBadOffsets)
{
    int parses = 0;
    CountingParser fresh(new BuffSrc(nullptr, 0, false), 3, 3, &parses);
    std::int32_t position = -1;
    ASSERT_EQ(fresh.seekPage(0, kSeekEnd, position), 0u);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(parses, 4);
    ASSERT_EQ(fresh.seekPage(0, kSeekEnd, position), 0u);
    EXPECT_EQ(position, 4) << "the same once the end was delivered";
    struct Case {
        std::int32_t offset, origin;
        std::uint16_t code;
        std::int32_t position;
    } cases[] = {
        {5, kSeekStart, 0, 4},       {-1, kSeekEnd, 0, 3},  {1, kSeekStart, 0, 1},  {-7, kSeekCurrent, 0, 0},
        {-1, kSeekStart, kErrBadArgument, 0}, {1, kSeekEnd, kErrBadArgument, 0}, {70000, kSeekStart, 0, 4},
    };
    // The order of the cases matters, since they move one parser: the case before leaves it at 1,
    // so -7 from there gives -6, which is held at 0. Offsets past the end, 5 and 70000, are held
    // at 4, while going before the start or past the end by sign is refused.
    for (const Case& c : cases) {
        const Error e = fresh.seekPage(c.offset, c.origin, position);
        EXPECT_EQ(codeOf(e), c.code) << c.offset << "/" << c.origin;
        if (!c.code) {
            EXPECT_EQ(position, c.position) << c.offset << "/" << c.origin;
        }
    }
    EXPECT_EQ(parses, 4) << "everything after the end is served from the table";

    // A constructor cannot return an error, so a refused argument is kept for pendingError.
    CountingParser none(nullptr, 3, 1, &parses);
    EXPECT_EQ(codeOf(none.pendingError()), kErrBadArgument);
    CountingParser wide(new BuffSrc(nullptr, 0, false), 9, 1, &parses);
    EXPECT_EQ(codeOf(wide.pendingError()), kErrBadArgument) << "a shift above 8";
}

TEST(ParserSkeleton, GrowsByBlocksAndRefusesTheEntryPastTheSixteenBitLimit)
{
    int parses = 0;
    CountingParser growing(new BuffSrc(nullptr, 0, false), 3, 100, &parses);
    EXPECT_EQ(growing.tableCapacity(), 8u);
    EXPECT_EQ(growing.slotCount(), 1u);
    // One slot counts as used before anything is stored, so seven entries just fill the first
    // block of 1 << 3 = 8 slots.
    for (int i = 0; i < 7; ++i)
        typeOfNext(growing);
    EXPECT_EQ(growing.tableCapacity(), 8u);
    typeOfNext(growing);
    EXPECT_EQ(growing.tableCapacity(), 16u) << "the eighth entry needs a ninth slot";
    EXPECT_EQ(growing.slotCount(), 9u);

    // A stream of more metaobjects than positions: the store fails rather
    // than wrap around to an earlier page.
    CountingParser huge(new BuffSrc(nullptr, 0, false), 8, 70000, &parses);
    std::uint32_t delivered = 0;
    Error e = 0;
    // Only an error ends the loop. Entries 0 to 65533 fit, 65534 in all, so the store fails before
    // the 70000 group ends are made.
    for (;;) {
        Metaobj* m = nullptr;
        e = huge.getNext(m);
        delete m;
        if (e)
            break;
        ++delivered;
    }
    EXPECT_EQ(delivered, DsSkel::kMaxEntries);
    EXPECT_EQ(codeOf(e), kErrListFull);
    EXPECT_TRUE(isError(e));
    std::int32_t position = 0;
    // A full table can still be read. Values equal positions here, so an entry overwritten by a
    // wrapped index would show a different number.
    ASSERT_EQ(huge.seekPage(65533, kSeekStart, position), 0u);
    EXPECT_EQ(position, 65533);
    Metaobj* last = nullptr;
    ASSERT_EQ(huge.getNext(last), 0u);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<EndDocMetaobj*>(last)->value(), 65533u) << "the last stored entry, not the first";
    delete last;
}

} // namespace
