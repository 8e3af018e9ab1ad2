// server/host/tests/hostsettings_test.cpp — qanserver's settings from the
// environment.

#include "server/host/tests/fuzz/hostsettings_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The fuzzer's seeds and finds (tests/fuzz/hostsettings_input.h aborts on a
// wrong answer).
TEST(HostSettings, EverySeedIsTakenOrRefused)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_HOST_SETTINGS_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        hostsettingsfuzz::readSettings(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
}

} // namespace
