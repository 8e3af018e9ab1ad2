// Message pipes between a writer and its reader: each message arrives once,
// whole, whatever its length, and the writer's end is told apart from an
// empty message.
#include "platform/tests/fuzz/messagepipe_input.h"

#include "platform/statuswindow.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

TEST(MessagePipes, EveryMessageArrivesWholeAndTheWritersEndIsNoMessage)
{
    plat::MessagePipeServer writer;
    ASSERT_EQ(writer.create("whole", 1), 0u);
    plat::MessagePipeReader reader;
    ASSERT_EQ(reader.connect("whole", 1000), 0u);
    writer.wait(0);
    // Longer than a read of the console takes at once, an empty one, and
    // one after it.
    for (const std::string& message : {std::string(100000, 'm'), std::string(), std::string("after")}) {
        ASSERT_EQ(writer.send(message.data(), message.size()), 1) << message.size();
        std::string got = "(nothing)";
        ASSERT_EQ(reader.read(&got, 1000), 0u) << message.size();
        EXPECT_EQ(got.size(), message.size());
        EXPECT_TRUE(got == message) << "a message of " << message.size() << " bytes";
    }
    std::string none;
    EXPECT_EQ(reader.read(&none, 0), plat::WAIT_TIMEOUT);
    writer.close();
    EXPECT_EQ(reader.read(&none, 1000), plat::ERROR_BROKEN_PIPE);
}

// A status window's ready descriptor is readable while a record waits to be
// handled, and only then: not for a record of another size (dropped), not
// once dispatch has handled what came; the sender is let go by the dispatch.
TEST(StatusWindows, TheReadyDescriptorIsReadableWhileARecordWaits)
{
    struct Record {
        char text[40];
    };
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("ready", sizeof(Record)), 0u);
    const int ready = window.readyHandle();
    ASSERT_GE(ready, 0);
    const auto readable = [&](int ms) {
        pollfd p{ready, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
    };
    EXPECT_FALSE(readable(0));
    const char wrongSize[10] = "short";
    EXPECT_NE(plat::statusWindowSend(window.handleText(), wrongSize, sizeof wrongSize, 2000), 0u);
    EXPECT_FALSE(readable(0)) << "a dropped record is nothing to handle";

    DWORD sent = 1;
    std::thread sender([&] {
        Record r{"from a helper"};
        sent = plat::statusWindowSend(window.handleText(), &r, sizeof r, 600000);
    });
    EXPECT_TRUE(readable(600000));
    std::string got;
    EXPECT_EQ(window.dispatch([&](const void* record, std::size_t) { got = static_cast<const Record*>(record)->text; }),
              1);
    sender.join();
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(got, "from a helper");
    EXPECT_FALSE(readable(0)) << "handled: nothing waits";
    window.close();
    EXPECT_EQ(window.readyHandle(), -1);
}

// A send made on the window's own thread cannot wait for a dispatch that only
// that thread could make: the window's procedure takes it at once, after the
// record another thread sent before it, and its answer is the sender's. A
// record of another size is refused there as it is from elsewhere.
TEST(StatusWindows, ASendOnTheOwnersThreadIsHandledAtOnceInOrder)
{
    struct Record {
        char text[40];
    };
    constexpr DWORD kBoundMs = 20000;   // far below what a wait for a dispatch would take
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("own", sizeof(Record)), 0u);
    std::vector<std::string> handled;
    window.setProcedure([&](const void* record, std::size_t) {
        handled.emplace_back(static_cast<const Record*>(record)->text);
        return static_cast<std::int32_t>(handled.size() * 10);
    });
    DWORD sent = 1;
    std::int32_t otherAnswer = 0;
    std::thread other([&] {
        Record r{"from another thread"};
        sent = plat::statusWindowSendForAnswer(window.handleText(), &r, sizeof r, 600000, &otherAnswer);
    });
    pollfd p{window.readyHandle(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 600000), 1);

    Record own{"from the owner"};
    std::int32_t answer = 0;
    EXPECT_EQ(plat::statusWindowSendForAnswer(window.handleText(), &own, sizeof own, kBoundMs, &answer), 0u);
    EXPECT_EQ(answer, 20);
    other.join();
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(otherAnswer, 10);
    EXPECT_EQ(handled, (std::vector<std::string>{"from another thread", "from the owner"}));

    const char wrongSize[10] = "short";
    EXPECT_NE(plat::statusWindowSend(window.handleText(), wrongSize, sizeof wrongSize, kBoundMs), 0u);
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_EQ(window.dispatch([](const void*, std::size_t) {}), 0) << "nothing left queued";
}

// The fuzzer's seeds and the inputs it found wrong: each message of each
// arrives whole (messagepipe_input.h aborts otherwise).
TEST(MessagePipes, EverySeedArrivesWhole)
{
    messagepipefuzz::Pipe pipe;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MESSAGEPIPE_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        EXPECT_GT(messagepipefuzz::passMessages(pipe, bytes.data(), bytes.size()), 0u) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 5);
}

} // namespace
