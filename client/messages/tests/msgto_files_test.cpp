// client/messages/tests/msgto_files_test.cpp — the message sender's readers
// of its control, settings and reference files over the fuzzer's seeds and
// finds (tests/fuzz/msgto_input.h aborts on a wrong answer).

#include "client/messages/tests/fuzz/msgto_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(MessageSenderFiles, EverySeedIsReadOrRefused)
{
    const std::filesystem::path folder = qantest::freshFolder("msgto-files");
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MSGTO_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        msgtofuzz::readControlFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
}

} // namespace
