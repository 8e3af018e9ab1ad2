// Message pipes between a writer and its reader: each message arrives once,
// whole, whatever its length, and the writer's end is told apart from an
// empty message.
#include "platform/tests/fuzz/messagepipe_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
