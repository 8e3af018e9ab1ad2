// Byte sources: buffers, windows, files and stores.

#include "imaging/api/bytesrc.h"
#include "imaging/api/filesrc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vexa;

// Checks the byte sources against data whose values give away their positions, so a wrong offset
// shows up as a wrong byte. The two helpers make such data and drain a source, and the tests apply
// them to buffers, windows, files, stores and pipes. Much of the checking concerns clones: which
// state they share with their source and which they keep to themselves. Ownership is tested mainly
// by leaving out deletes and relying on a leak checker to notice.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from = 0)
{
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

// Reads until nothing more is delivered. A short read does not end the loop, so sources that stop
// at a segment's end are drained as well.
std::vector<std::uint8_t> readAll(ByteSrc& source, std::int32_t step)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(step));
    while (true) {
        std::int32_t got = 0;
        EXPECT_EQ(source.read(chunk.data(), step, got), 0u);
        if (got == 0)
            break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    return out;
}

TEST(BuffSrc, ReadsAndSeeksWithinItsSegments)
{
    const auto ten = counting(10);
    std::unique_ptr<BuffSrc> source(new BuffSrc(ten.data(), 10, false));
    ASSERT_EQ(source->pendingError(), 0u);
    std::uint8_t buffer[16];
    std::int32_t got = 0, at = 0;
    EXPECT_EQ(source->read(buffer, 4, got), 0u);
    EXPECT_EQ(got, 4);
    // Three before the end of ten is 7, so the next read asks for 10 bytes and gets 3.
    EXPECT_EQ(source->seek(-3, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 7);
    EXPECT_EQ(source->read(buffer, 10, got), 0u);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(source->read(buffer, 10, got), 0u);
    EXPECT_EQ(got, 0);

    // The rows run in order, each from the position the last one left. Targets outside the data
    // are clamped to 0 or 10 without an error; -4 from 10 gives 6, and the unknown origin 3 is
    // refused and leaves 6 in place.
    struct Seek {
        std::int32_t offset, origin, position;
        bool refused;
    } seeks[] = {{20, kSeekStart, 10, false}, {-1, kSeekStart, 0, false}, {5, kSeekEnd, 10, false},
                 {-4, kSeekCurrent, 6, false}, {0, 3, 6, true}};
    for (const Seek& s : seeks) {
        const Error e = source->seek(s.offset, s.origin, at);
        EXPECT_EQ(e != 0, s.refused) << s.offset << "/" << s.origin;
        EXPECT_EQ(at, s.position) << s.offset << "/" << s.origin;
    }

    // Two segments of five: a read of eight from 3 crosses the boundary.
    std::unique_ptr<BuffSrc> two(new BuffSrc(ten.data(), 5, false));
    ASSERT_EQ(two->append(ten.data() + 5, 5, false), 0u);
    two->seek(3, kSeekStart, at);
    EXPECT_EQ(two->read(buffer, 8, got), 0u);
    ASSERT_EQ(got, 7);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 7), counting(7, 3));
    // Shown where they lie: up to a segment's end, then the next one's, then none.
    const std::uint8_t* shown = nullptr;
    two->seek(3, kSeekStart, at);
    // Eight bytes are asked for from position 3, but the first segment ends at 5, so two are
    // shown. The next view takes bytes 5 and 6, which leaves 7, 8 and 9 for the read.
    ASSERT_TRUE(two->view(8, shown, got));
    EXPECT_EQ(shown, ten.data() + 3);
    EXPECT_EQ(got, 2);
    ASSERT_TRUE(two->view(2, shown, got));
    EXPECT_EQ(shown, ten.data() + 5);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(two->read(buffer, 8, got), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + got), counting(3, 7)) << "a view moves the position";
    EXPECT_FALSE(two->view(8, shown, got));
    EXPECT_EQ(got, 0);

    // A clone reads on its own and outlives its source.
    two->seek(0, kSeekStart, at);
    // Cloned at position 0. The two bytes then read from the original must not move the clone,
    // which still returns all ten after the original is gone.
    std::unique_ptr<ByteSrc> clone(two->clone());
    ASSERT_TRUE(clone);
    two->read(buffer, 2, got);
    two.reset();
    EXPECT_EQ(readAll(*clone, 3), ten);
    EXPECT_TRUE(Source::of(clone.get()));
    EXPECT_EQ(Source::of(clone.get())->kind(), kSimKindBufferSource);
}

TEST(BuffSrc, TakesOwnedDataInEveryOutcome)
{
    // The sanitizer's leak check sees any owned block that is not freed.
    void* block = nullptr;
    vexamem_Allocate(8, &block, __LINE__, "test");
    // The length is refused, yet the block was passed as owned, so the source must still free it.
    std::unique_ptr<BuffSrc> refused(new BuffSrc(block, -1, true));
    EXPECT_EQ(codeOf(refused->pendingError()), kErrBadArgument);

    std::unique_ptr<BuffSrc> source(new BuffSrc("abc", 3, false));
    source->setComplete();
    vexamem_Allocate(8, &block, __LINE__, "test");
    EXPECT_EQ(codeOf(source->append(block, 8, true)), kErrBadValue) << "a complete source takes no more";
    vexamem_Allocate(8, &block, __LINE__, "test");
    std::unique_ptr<BuffSrc> open(new BuffSrc("abc", 3, false));
    for (int i = 0; i < 9; ++i)   // past the first four segment slots
        ASSERT_EQ(open->append("defg", 4, false), 0u);
    // An owned segment after ten referred ones: 3 + 9 * 4 + 8 makes the 47 bytes measured below.
    ASSERT_EQ(open->append(block, 8, true), 0u);
    std::int32_t at = 0;
    open->seek(0, kSeekEnd, at);
    EXPECT_EQ(at, 3 + 36 + 8);
}

// A listener standing for a document being parsed.
class Listener : public ExportNfy {
public:
    Listener() : ExportNfy(kSimKindDocument) {}
    Error notify(std::uint32_t event, void*, bool) override
    {
        events.push_back(event);
        return 0;
    }
    std::vector<std::uint32_t> events;
};

TEST(NfyBufSrc, TellsItsListenersOfDataAndCompletion)
{
    std::unique_ptr<NfyBufSrc> source(new NfyBufSrc);
    ASSERT_EQ(source->kind(), kSimKindBufferSourceWithCompletion);
    EXPECT_TRUE(Export::isKindOf(source.get(), kSimKindSource));
    EXPECT_EQ(source->isComplete(), 0u);
    Listener listener;
    // On a source, notify registers a listener for one event: here 0, which an append sets off,
    // and 7, which completion sets off. The false keeps the listener owned by the test.
    EXPECT_EQ(source->notify(0, &listener, false), 0u);
    EXPECT_EQ(source->notify(7, &listener, false), 0u);
    std::unique_ptr<ByteSrc> clone(source->clone());
    ASSERT_EQ(source->append("abc", 3, false), 0u);
    EXPECT_EQ(listener.events, (std::vector<std::uint32_t>{0}));
    // Completing the clone must reach the listener registered on the original and close the
    // original too.
    ASSERT_EQ(static_cast<NfyBufSrc*>(clone.get())->setComplete(), 0u);
    EXPECT_EQ(listener.events, (std::vector<std::uint32_t>{0, 7})) << "clones share the listeners";
    EXPECT_EQ(source->isComplete(), 1u);
    EXPECT_EQ(codeOf(source->append("d", 1, false)), kErrBadValue);
    EXPECT_EQ(readAll(*clone, 2), (std::vector<std::uint8_t>{'a', 'b', 'c'}));

    // An owned listener is destroyed with the last source.
    auto* owned = new Listener;
    std::unique_ptr<NfyBufSrc> other(new NfyBufSrc);
    // The true hands the listener over. No event is raised; the check is that destroying the
    // source frees it.
    other->notify(0, owned, true);
}

TEST(BoundSrc, IsAWindowOfItsInnerSource)
{
    const auto bytes = counting(200);
    auto* inner = new BuffSrc(bytes.data(), 200, false);
    // The window covers inner bytes 100 to 149 and takes the inner source over, so the test never
    // deletes inner.
    std::unique_ptr<BoundSrc> window(new BoundSrc(inner, 100, 50));
    ASSERT_EQ(window->pendingError(), 0u);
    std::int32_t at = 0;
    // A window refuses a seek past its end, where a plain buffer source clamps it.
    EXPECT_EQ(codeOf(window->seek(10, kSeekEnd, at)), kErrBadArgument);
    EXPECT_EQ(window->seek(-5, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 45);
    // Cloned at 45, so it has the last five bytes left, 145 to 149, however the original moves
    // afterwards.
    std::unique_ptr<ByteSrc> clone(window->clone());
    ASSERT_TRUE(clone);
    window->seek(0, kSeekStart, at);
    EXPECT_EQ(readAll(*window, 64), counting(50, 100)) << "at most the window's 50 bytes";
    EXPECT_EQ(readAll(*clone, 64), counting(5, 145)) << "the clone keeps its own position";
    const std::uint8_t* shown = nullptr;
    window->seek(40, kSeekStart, at);
    // Window position 40 is inner byte 140. The inner source has 60 more bytes there, but only the
    // window's remaining 10 may be shown.
    ASSERT_TRUE(window->view(64, shown, at));
    EXPECT_EQ(shown, bytes.data() + 140);
    EXPECT_EQ(at, 10) << "no byte past the window is shown";
    EXPECT_FALSE(window->view(64, shown, at));
}

std::string fixture(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = ::testing::TempDir() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is fully written
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(FileSrc, ReadsTheWholeFileAtOnceAndClosesIt)
{
    const auto hundred = counting(100);
    std::unique_ptr<FileSrc> source(new FileSrc(new File(fixture("hundred.bin", hundred).c_str()), 0));
    ASSERT_EQ(source->pendingError(), 0u);
    // The file stays open only until the first read, which buffers all 100 bytes though 10 were
    // asked for.
    EXPECT_TRUE(source->fileOpen());
    std::uint8_t buffer[10];
    std::int32_t got = 0, at = 0;
    EXPECT_EQ(source->read(buffer, 10, got), 0u);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(source->buffered(), 100) << "one step buffers the whole file";
    EXPECT_FALSE(source->fileOpen());
    // The clone starts at the original's position, 10, and has 90 bytes left although the file is
    // closed.
    std::unique_ptr<ByteSrc> clone(source->clone());
    EXPECT_EQ(readAll(*clone, 7), counting(90, 10)) << "a clone reads from memory";
    // Unlike the buffer source, this one reports the seek past the end, but it moves as far as it
    // can.
    EXPECT_EQ(codeOf(source->seek(5, kSeekEnd, at)), kErrBadArgument);
    EXPECT_EQ(at, 100) << "the seek still moves to the end";

    std::unique_ptr<FileSrc> fresh(new FileSrc(new File(fixture("hundred.bin", hundred).c_str()), 0));
    // Finding the end needs the whole file, so this seek alone fills the buffer without a read.
    EXPECT_EQ(fresh->seek(0, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 100);
    EXPECT_EQ(fresh->buffered(), 100);

    // A file of several fill steps reads back equal to its bytes.
    std::vector<std::uint8_t> big(300000);
    std::mt19937 random(3);
    for (auto& b : big)
        b = static_cast<std::uint8_t>(random());
    std::unique_ptr<FileSrc> large(new FileSrc(new File(fixture("large.bin", big).c_str()), 0));
    EXPECT_EQ(readAll(*large, 4099), big);

    // Construction gives no sign of failure by itself; a missing file, or no File at all, shows in
    // pendingError.
    std::unique_ptr<FileSrc> missing(new FileSrc(new File((::testing::TempDir() + "/none.bin").c_str()), 0));
    EXPECT_EQ(codeOf(missing->pendingError()), kErrFileNotFound);
    std::unique_ptr<FileSrc> nothing(new FileSrc(static_cast<File*>(nullptr), 0));
    EXPECT_EQ(codeOf(nothing->pendingError()), kErrBadArgument);
}

TEST(VMSrc, StoresAcrossBlocksAndReadsBackInOrder)
{
    std::unique_ptr<VMSrc> store(new VMSrc);
    ASSERT_EQ(store->pendingError(), 0u);
    std::vector<std::uint8_t> bytes(70000);
    // The second term breaks the 256-byte period of i * 7: bytes 0 and 256 become 0 and 1, so a
    // misplaced block cannot pass for the right one.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_EQ(store->write(bytes.data(), 30000), 0u);
    // Written in two parts and read back in one, so the order across the joint is checked too.
    ASSERT_EQ(store->write(bytes.data() + 30000, 40000), 0u);
    std::vector<std::uint8_t> back(70000);
    std::int32_t got = 0, at = 0;
    EXPECT_EQ(store->read(back.data(), 70000, got), 0u) << "a read above 65535 is only reported";
    EXPECT_EQ(got, 70000);
    EXPECT_EQ(back, bytes);
    // Both targets lie outside the store and are clamped without an error: 10 past the end gives
    // 70000, and -70001 from the end gives 0.
    EXPECT_EQ(store->seek(10, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 70000);
    EXPECT_EQ(store->seek(-70001, kSeekEnd, at), 0u);
    EXPECT_EQ(at, 0);
    // Cloned at 0, before the tail is written. It still reads 70000 + 4 bytes, because the data is
    // shared and only the position is its own.
    std::unique_ptr<ByteSrc> clone(store->clone());
    store->write("tail", 4);
    EXPECT_EQ(readAll(*clone, 5000).size(), 70004u) << "clones share the store";
    EXPECT_EQ(store->isComplete(), 0u);
    store->setComplete();
    EXPECT_EQ(clone->isComplete(), 1u);
}

} // namespace

namespace {

// A producer that counts how much each read asks for.
class CountingProducer : public vexa::VMSrc {
public:
    vexa::Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override
    {
        // Notes the size asked for, then lets the store do the real read, so the pipe sees
        // ordinary behaviour.
        largestAsk = std::max(largestAsk, count);
        return VMSrc::read(buffer, count, delivered);
    }
    std::int32_t largestAsk = 0;
};

TEST(BytePipX, HandsTheProducersBytesOnInPieces)
{
    auto* producer = new CountingProducer;
    std::vector<std::uint8_t> bytes(150000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 253);
    producer->write(bytes.data(), 150000);
    // The pipe owns the producer. The raw pointer is kept to look at largestAsk and is valid only
    // while the pipe lives.
    std::unique_ptr<vexa::BytePipX> pipe(new vexa::BytePipX(producer));
    EXPECT_EQ(pipe->isComplete(), 1u) << "complete before anything is read";
    EXPECT_EQ(pipe->kind(), kSimKindByteSource);
    std::vector<std::uint8_t> out(200000);
    std::int32_t got = 0;
    EXPECT_EQ(pipe->read(out.data(), 200000, got), 0u);
    EXPECT_EQ(got, 150000) << "a short read at the end";
    // One large read must reach the producer as several requests, none above kPiece.
    EXPECT_LE(producer->largestAsk, vexa::BytePipX::kPiece);
    // Drops the 50000 bytes the read did not fill, so that the vectors can be compared whole.
    out.resize(150000);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(pipe->read(out.data(), 10, got), 0u);
    EXPECT_EQ(got, 0);
}

} // namespace
