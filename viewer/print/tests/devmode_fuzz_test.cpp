// viewer/print/tests/devmode_fuzz_test.cpp — the device mode and device
// names readers on valid blocks and seeded mutations of them: every length
// and offset stays inside the bytes, and what is kept reads back to itself
// (the input aborts otherwise). QAN_FUZZ_ITERATIONS runs more.
#include "viewer/document/tests/fuzz/mutation.h"
#include "viewer/print/tests/fuzz/devmode_input.h"

#include <gtest/gtest.h>

namespace devmode_fuzz_test {

TEST(DeviceModeBlocks, TheReadersStayInsideEveryInput)
{
    const auto seeds = viewerfuzz::withFolderSeeds(devmodefuzz::seeds(), QAN_VIEWER_FUZZ_SEEDS "/devmode-seeds", "devmode");
    viewerfuzz::readMutations(seeds, 3000, 162, [](const viewerfuzz::Bytes& data) {
        devmodefuzz::readBlocks(data.data(), data.size());
    });
}

} // namespace devmode_fuzz_test
