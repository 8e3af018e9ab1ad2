// services/engines/snapshot/tests/snapshotfiles_test.cpp — the snapshot
// renderer's command file and DXF drawings: the fuzzer's seeds and the
// inputs it found wrong, through the same readers.

#include "services/engines/snapshot/tests/fuzz/snapshotfiles_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SnapshotFiles, EverySeedIsReadOrRefused)
{
    const fs::path folder = qantest::freshFolder();
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_SNAPSHOT_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        snapshotfuzz::readInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), folder);
        ++seeds;
    }
    EXPECT_GE(seeds, 4);
}

} // namespace
