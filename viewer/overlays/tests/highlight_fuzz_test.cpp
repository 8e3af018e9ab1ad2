// viewer/overlays/tests/highlight_fuzz_test.cpp — the annotation record a
// script's highlight is made from, on valid records and seeded mutations of
// them: the sanitizers stop the test when a field reaches past what it
// holds. QAN_FUZZ_ITERATIONS runs more.
#include "viewer/document/tests/fuzz/mutation.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/tests/fuzz/highlight_input.h"

#include <gtest/gtest.h>

namespace highlight_fuzz_test {

TEST(HighlightRecords, AnnotationsAreMadeOnlyFromRecordsThatStayInside)
{
    ASSERT_TRUE(qzov::ovApp().LoadResources("ENU"));
    const QZOV_HANDLE manager = qzOverlayInitImage(1700, 2200);
    ASSERT_NE(manager, 0u);
    const auto seeds = viewerfuzz::withFolderSeeds(highlightfuzz::seeds(), QAN_VIEWER_FUZZ_SEEDS "/highlight-seeds", "highlight");
    viewerfuzz::readMutations(seeds, 1500, 165, [&](const viewerfuzz::Bytes& data) {
        highlightfuzz::makeFromRecord(manager, data.data(), data.size());
    });
    EXPECT_EQ(qzOverlayGetNumTotal(manager), 0);
    qzOverlayDeInitImage(manager);
}

} // namespace highlight_fuzz_test
