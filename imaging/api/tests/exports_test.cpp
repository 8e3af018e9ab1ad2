// The set-up, environment, memory and byte-source exports as a client calls them.

#include "imaging/api/vexaapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Calls the C exports as a client does and compares each returned code with an expected number.
// The first test starts the toolkit, goes through the version, environment, memory and code page
// calls and terminates it. The source tests create, fill, read and destroy sources through handles
// and do not start the toolkit themselves. Each source keeps its own read position and environment
// values last between calls, so the order of steps inside a test matters.
rcStruct rcRecord() { return rcStruct{44, -1}; }

TEST(SetUpExports, VersionEnvironmentAndMemory)
{
    rcStruct rc = rcRecord();
    EXPECT_EQ(SimTbsInitialize(2, nullptr, &rc), kSimBadOption);
    EXPECT_EQ(SimTbsInitialize(0, nullptr, nullptr), kSimNoReturnRecord);
    EXPECT_EQ(SimTbsInitialize(1, nullptr, &rc), 0);
    const std::string missing = ::testing::TempDir() + "/no-font-map.ini";
    // The calls below still work after 3072, so this code reports the missing file and does not
    // mean that the start failed.
    EXPECT_EQ(SimTbsInitialize(0, missing.c_str(), &rc), 3072) << "started without the font map";
    // The same record goes into the later calls, so it is read here before the next one can change
    // it.
    EXPECT_EQ(rc.returnCode, 3072);

    std::uint32_t version = 0;
    EXPECT_EQ(SimTbsQueryVersion(&version, &rc), 0);
    EXPECT_EQ(version, 8u);
    EXPECT_EQ(SimTbsQueryVersion(nullptr, &rc), kSimNoOutput);

    std::uint16_t factor = 0;
    // Both start at 9, which neither query returns, so an output left unwritten fails the checks
    // for 1 and 0.
    std::uint32_t foreground = 9, background = 9;
    EXPECT_EQ(SimTbsQueryEnvVar(0, &factor, &rc), 0);
    EXPECT_EQ(SimTbsQueryEnvVar(1, &foreground, &rc), 0);
    EXPECT_EQ(SimTbsQueryEnvVar(2, &background, &rc), 0);
    EXPECT_EQ(factor, 100);
    EXPECT_EQ(foreground, 1u);
    EXPECT_EQ(background, 0u);
    EXPECT_EQ(SimTbsQueryEnvVar(3, &foreground, &rc), 6300);
    struct Set {
        std::uint32_t id, value;
        std::int32_t code;
    } sets[] = {{0, 256, 6307}, {0, 0, 6307}, {1, 16, 6307}, {2, 0xFFFFFFFF, 6307}, {3, 1, 6300}};
    for (const Set& s : sets)
        EXPECT_EQ(SimTbsSetEnvVar(s.id, s.value, &rc), s.code) << s.id << "=" << s.value;
    SimTbsQueryEnvVar(0, &factor, &rc);
    EXPECT_EQ(factor, 100) << "a refused value changes nothing";
    // 256 was refused above although it is smaller, so the range test does not apply to the full
    // 32-bit value: 65537 is 0x10001 and is taken as 1.
    EXPECT_EQ(SimTbsSetEnvVar(0, 65537, &rc), 0);
    SimTbsQueryEnvVar(0, &factor, &rc);
    EXPECT_EQ(factor, 1) << "the low 16 bits";
    // Puts back the value found at the start, so that nothing that follows works with a factor of
    // 1.
    SimTbsSetEnvVar(0, 100, &rc);

    void* block = nullptr;
    EXPECT_EQ(SimTbsAllocMem(0, &block, &rc), 6311);
    EXPECT_EQ(SimTbsAllocMem(16, nullptr, &rc), kSimNoOutput);
    ASSERT_EQ(SimTbsAllocMem(16, &block, &rc), 0);
    EXPECT_EQ(SimTbsSetMem(block, 0x41, 16, &rc), 0);
    // The block may move, so the call takes the variable's address. Byte 15 is the last one filled
    // before growing, and finding 'A' (0x41) there shows that the old contents came along.
    ASSERT_EQ(SimTbsReallocMem(32, &block, &rc), 0);
    EXPECT_EQ(static_cast<char*>(block)[15], 'A');
    char copy[16];
    EXPECT_EQ(SimTbsCopyMem(copy, block, 0, &rc), 0);
    // Each null pointer has its own code: 6310 for the first argument, 6309 for the second.
    EXPECT_EQ(SimTbsCopyMem(nullptr, block, 4, &rc), 6310);
    EXPECT_EQ(SimTbsMoveMem(copy, nullptr, 4, &rc), 6309);
    // Freeing also sets the caller's variable to null, which is how the second call can refuse
    // instead of freeing the block twice.
    EXPECT_EQ(SimTbsFreeMem(&block, &rc), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(SimTbsFreeMem(&block, &rc), kSimNoOutput) << "a variable that holds null";

    // A writable array, because the translation happens in place. Only three bytes are translated,
    // so the terminator stays and the result still compares as a C string.
    char text[] = "ABC";
    EXPECT_EQ(SimTbsCodePageTranslateString(437, 500, text, 3, &rc), 0);
    EXPECT_STREQ(text, "\xC1\xC2\xC3");
    EXPECT_EQ(SimTbsCodePageTranslateString(437, 500, nullptr, 3, &rc), 6341);
    EXPECT_EQ(SimTbsTerminate(&rc), 0);
}

// Reads until a call fails or delivers nothing. A failure is not reported, it only shows as short
// contents. An incomplete buffer source that has run dry also delivers nothing, so use this only
// when no more bytes will be added.
std::vector<std::uint8_t> readSource(SimHandle source, std::uint32_t step)
{
    rcStruct rc = rcRecord();
    std::vector<std::uint8_t> out, chunk(step);
    std::uint32_t got = 0;
    // Only the first got bytes of the chunk are valid: eight bytes read in steps of 3 arrive as 3,
    // 3, 2 and then 0.
    while (SimTbsReadByteSrc(source, chunk.data(), step, &got, 0, &rc) == 0 && got > 0)
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    return out;
}

TEST(SourceExports, BufferSourcesGrowUntilComplete)
{
    rcStruct rc = rcRecord();
    SimHandle source = 77;
    ASSERT_EQ(SimTbsCreateByteBufferSrc(nullptr, 0, 0, &source, &rc), 0);
    ASSERT_NE(source, 0u);
    std::uint8_t buffer[32];
    std::uint32_t got = 9;
    EXPECT_EQ(SimTbsReadByteSrc(source, buffer, 32, &got, 0, &rc), 0);
    EXPECT_EQ(got, 0u) << "an empty, incomplete source";
    char ten[] = "0123456789";
    EXPECT_EQ(SimTbsAppendByteBufferSrc(source, ten, 10, kSimBufferCopy, 0, &rc), 0);
    std::memset(ten, 'x', 10);   // a copy does not read the caller's block again
    EXPECT_EQ(SimTbsReadByteSrc(source, buffer, 5, &got, 0, &rc), 0);
    EXPECT_EQ(got, 5u);
    std::uint32_t length = 0;
    EXPECT_EQ(SimTbsQuerySrcLength(source, &length, 0, &rc), 0);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(SimTbsReadByteSrc(source, buffer, 32, &got, 0, &rc), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "56789") << "the length query leaves the position";

    std::uint32_t position = 0;
    EXPECT_EQ(SimTbsSeekByteSrc(source, 0, 3, &position, &rc), 6351);
    // The last read left the position at 10, so arriving at 2 shows that mode 0 counts from the
    // start.
    EXPECT_EQ(SimTbsSeekByteSrc(source, 2, 0, &position, &rc), 0);
    EXPECT_EQ(position, 2u);
    // The duplicate starts at 5 to show that the call succeeds and still writes a zero handle.
    SimHandle clone = 0, duplicate = 5;
    // The clone takes over the contents and position 2, then lives on its own: it is still
    // readable after the source is completed, and needs its own destroy call.
    ASSERT_EQ(SimTbsCloneByteSrc(source, &clone, &rc), 0);
    EXPECT_EQ(SimTbsDuplicateByteSrc(source, &duplicate, &rc), 0);
    EXPECT_EQ(duplicate, 0u);

    EXPECT_EQ(SimTbsSetByteSrcComplete(source, &rc), 0);
    void* adopted = nullptr;
    SimTbsAllocMem(4, &adopted, &rc);
    // Ownership passes with the call even when the append is refused, so the test must not free
    // the block itself.
    EXPECT_EQ(SimTbsAppendByteBufferSrc(source, adopted, 4, kSimBufferAdopt, 0, &rc), 3028)
        << "complete; the adopted block is freed";
    char more[] = "ab";
    // Each row spoils one argument of an otherwise valid append. The length 0x80000000 is negative
    // as a signed 32-bit number and gets the same code as 0.
    struct Bad {
        SimHandle handle;
        void* data;
        std::uint32_t length, mode, reserved;
        std::int32_t code;
    } bad[] = {{0, more, 2, 0, 0, kSimBadHandle},     {clone, nullptr, 2, 0, 0, kSimNoOutput},
               {clone, more, 0, 0, 0, 6311},          {clone, more, 0x80000000u, 0, 0, 6311},
               {clone, more, 2, 3, 0, kSimBadOption}, {clone, more, 2, 0, 1, 3028}};
    for (const Bad& b : bad)
        EXPECT_EQ(SimTbsAppendByteBufferSrc(b.handle, b.data, b.length, b.mode, b.reserved, &rc), b.code)
            << b.length << "/" << b.mode;
    // Exactly eight bytes also prove that none of the refused appends added anything.
    EXPECT_EQ(readSource(clone, 3), (std::vector<std::uint8_t>{'2', '3', '4', '5', '6', '7', '8', '9'}));
    EXPECT_EQ(SimTbsDestroySrc(source, &rc), 0);
    EXPECT_EQ(SimTbsDestroySrc(source, &rc), kSimBadHandle) << "a destroyed source's handle";
    EXPECT_EQ(SimTbsDestroySrc(clone, &rc), 0);

    void* owned = nullptr;
    SimTbsAllocMem(8, &owned, &rc);
    EXPECT_EQ(SimTbsCreateByteBufferSrc(owned, 8, kSimBufferAdopt, nullptr, &rc), kSimNoOutput)
        << "the adopted block is freed (the leak check sees it)";
    // The variable still holds the destroyed handle, so the zero checked next was written by the
    // refused call.
    EXPECT_EQ(SimTbsCreateByteBufferSrc(more, 2, 3, &source, &rc), kSimBadOption);
    EXPECT_EQ(source, 0u);
}

TEST(SourceExports, FileSourcesReadTheFileBack)
{
    std::vector<std::uint8_t> bytes(150000);
    std::mt19937 random(11);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    const std::string path = ::testing::TempDir() + "/file-source.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a source opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    rcStruct rc = rcRecord();
    SimHandle source = 0;
    EXPECT_EQ(SimTbsCreateByteFileSrc(path.c_str(), 0x1000, &source, &rc), kSimBadOption);
    EXPECT_EQ(SimTbsCreateByteFileSrc(nullptr, 0, &source, &rc), 6319);
    EXPECT_EQ(SimTbsCreateByteFileSrc((path + ".missing").c_str(), 0, &source, &rc), 3072);
    EXPECT_EQ(source, 0u);
    ASSERT_EQ(SimTbsCreateByteFileSrc(path.c_str(), 0, &source, &rc), 0);
    // 10007 does not divide 150000, so the fifteenth read is a short one of 9902 bytes.
    EXPECT_EQ(readSource(source, 10007), bytes);
    std::uint32_t length = 0;
    EXPECT_EQ(SimTbsQuerySrcLength(source, &length, 0, &rc), 0);
    EXPECT_EQ(length, bytes.size());
    std::uint8_t b = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(SimTbsReadByteSrc(source, &b, 1, &got, 7, &rc), kSimReservedNotZero);
    EXPECT_EQ(SimTbsReadByteSrc(source, nullptr, 1, &got, 0, &rc), 6309);
    EXPECT_EQ(SimTbsReadByteSrc(source, &b, 0, &got, 0, &rc), 6311);
    EXPECT_EQ(SimTbsAppendByteBufferSrc(source, &b, 1, 0, 0, &rc), kSimBadHandle) << "not a buffer source";
    EXPECT_EQ(SimTbsDestroySrc(source, &rc), 0);
}

// A client feeds a buffer source from another thread in random pieces while
// this one reads: what is read is what was fed.
TEST(SourceExports, ASourceFedFromAnotherThreadReadsTheSameBytes)
{
    std::vector<std::uint8_t> bytes(200000);
    std::mt19937 random(5);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    rcStruct rc = rcRecord();
    SimHandle source = 0;
    ASSERT_EQ(SimTbsCreateByteBufferSrc(nullptr, 0, 0, &source, &rc), 0);
    // Buffer sources take no lock: the reader and the feeder take turns.
    std::mutex turn;
    std::thread feeder([&] {
        std::mt19937 sizes(9);
        // The feeder has its own return record, since sharing one would let both threads write to
        // it at once.
        rcStruct feedRc = rcRecord();
        for (std::size_t at = 0; at < bytes.size();) {
            // Pieces are 1 to 5000 bytes long, the last cut to what remains. The 1 matters because
            // an append of length 0 is refused.
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + sizes() % 5000);
            {
                // The inner block releases the lock before the yield, so the reader can get its
                // turn.
                std::lock_guard<std::mutex> hold(turn);
                EXPECT_EQ(SimTbsAppendByteBufferSrc(source, bytes.data() + at, static_cast<std::uint32_t>(n),
                                                    kSimBufferCopy, 0, &feedRc),
                          0);
            }
            at += n;
            std::this_thread::yield();
        }
        std::lock_guard<std::mutex> hold(turn);
        SimTbsSetByteSrcComplete(source, &feedRc);
    });
    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> chunk(4096);
    while (true) {
        std::uint32_t got = 0;
        std::lock_guard<std::mutex> hold(turn);
        ASSERT_EQ(SimTbsReadByteSrc(source, chunk.data(), 4096, &got, 0, &rc), 0);
        read.insert(read.end(), chunk.begin(), chunk.begin() + got);
        // An empty read alone may only mean that the feeder is behind, so the total must match as
        // well.
        if (got == 0 && read.size() == bytes.size())
            break;
    }
    // The loop can end before the feeder has marked the source complete, so the thread must finish
    // before the source is destroyed.
    feeder.join();
    EXPECT_EQ(read, bytes);
    SimTbsDestroySrc(source, &rc);
}

} // namespace
