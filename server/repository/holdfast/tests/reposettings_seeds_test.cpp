// server/repository/holdfast/tests/reposettings_seeds_test.cpp —
// reposettings_fuzzer's seeds and finds, each read as a repository's
// settings file (the input aborts on damage taken for settings).

#include "server/repository/holdfast/tests/fuzz/reposettings_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

namespace reposettings_seeds_test {

TEST(RepositorySettings, EverySeedIsTakenWholeOrRefused)
{
    int seeds = 0, taken = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_REPOSETTINGS_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = qantest::fileContent(entry.path());
        taken += reposettingsfuzz::readSettings("seeds" + std::to_string(seeds),
                                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 9);
    EXPECT_EQ(taken, 3) << "schema.conf, postgresql-crlf.conf and content-folder.conf";
}

} // namespace reposettings_seeds_test
