// What connections send the community server, through the server's own read
// of a connection: the fuzzer's seeds and the inputs it found wrong
// (frames_input.h aborts when something of a connection outlives it).
#include "messaging/community/tests/fuzz/frames_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(CommunityFrames, EverySeedIsReadAndLeavesNothingBehind)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_COMMUNITY_FRAME_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        communityfuzz::readFramesOf(bytes.data(), bytes.size());
        EXPECT_TRUE(gClients.empty()) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 12);
}

} // namespace
