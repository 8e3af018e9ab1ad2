// viewer/document/tests/docstreams_fuzz_test.cpp — the readers of the
// document storage streams on valid streams and on seeded mutations of them:
// every length and offset they take from the bytes stays inside them (the
// sanitizers stop the test otherwise). QAN_FUZZ_ITERATIONS runs more.
#include "viewer/document/tests/fuzz/docstreams_input.h"
#include "viewer/document/tests/fuzz/mutation.h"
#include "viewer/document/tests/fuzz/pageitems_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace docstreams_fuzz_test {

using viewerfuzz::Bytes;

TEST(DocumentStreams, TheReadersStayInsideEveryInput)
{
    const std::filesystem::path temp = qantest::freshFolder("temp");
    qantest::ScopedEnvironment tempVariable("TEMP", temp.string());
    const auto seeds = viewerfuzz::withFolderSeeds(docstreamsfuzz::seeds(), QAN_VIEWER_FUZZ_SEEDS "/docstreams-seeds", "streams");
    viewerfuzz::readMutations(seeds, 1500, 151, [](const Bytes& data) { docstreamsfuzz::readAllStreams(data.data(), data.size()); });
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "every file taken out was deleted";
}

// The page items' "Contents" stream and the embedding's extent bytes: what
// reads whole writes back to the same bytes (the input aborts otherwise).
TEST(PageItems, TheReadersStayInsideEveryInput)
{
    const auto seeds = viewerfuzz::withFolderSeeds(pageitemsfuzz::seeds(), QAN_VIEWER_FUZZ_SEEDS "/pageitems-seeds", "items");
    viewerfuzz::readMutations(seeds, 3000, 160, [](const Bytes& data) { pageitemsfuzz::readItems(data.data(), data.size()); });
}

} // namespace docstreams_fuzz_test
