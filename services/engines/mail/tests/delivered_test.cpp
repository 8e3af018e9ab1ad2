// services/engines/mail/tests/delivered_test.cpp — the mail sender's
// delivered log: who took a message is had again when the request is tried
// again.

#include "services/engines/mail/tests/fuzz/delivered_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

void readInput(const fs::path& folder, const std::string& input)
{
    deliveredfuzz::readLog(folder, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// The fuzzer's seeds and finds (tests/fuzz/delivered_input.h aborts on a
// wrong answer).
TEST(DeliveredLog, EverySeedKeepsWhoTookTheMessage)
{
    const fs::path folder = qantest::freshFolder("delivered");
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_MAIL_TEST_DATA "/delivered-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        readInput(folder, std::string((std::istreambuf_iterator<char>(in)), {}));
        ++seeds;
    }
    EXPECT_GE(seeds, 4);
}

} // namespace
