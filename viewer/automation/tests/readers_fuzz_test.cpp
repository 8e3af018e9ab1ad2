// viewer/automation/tests/readers_fuzz_test.cpp — the hand-over's "LOAD
// FILES" section, the file-name list parser and the form request block on
// valid inputs and seeded mutations of them (the sanitizers, or the input's
// own checks, stop the test otherwise). QAN_FUZZ_ITERATIONS runs more.
#include "viewer/automation/tests/fuzz/formblock_input.h"
#include "viewer/automation/tests/fuzz/loadfiles_input.h"
#include "viewer/document/tests/fuzz/mutation.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

namespace readers_fuzz_test {

using viewerfuzz::Bytes;

TEST(HandOverReaders, TheLoadFilesSectionAndTheNameListStayInsideEveryInput)
{
    const std::string profile = (qantest::freshFolder("loadfiles") / "lumoview.ini").string();
    const auto seeds = viewerfuzz::withFolderSeeds(loadfilesfuzz::seeds(), QAN_VIEWER_FUZZ_SEEDS "/loadfiles-seeds", "loadfiles");
    viewerfuzz::readMutations(seeds, 1500, 163, [&](const Bytes& data) {
        loadfilesfuzz::takeFiles(data.data(), data.size(), profile);
    });
}

TEST(FormLookupReaders, TheRequestBlockAnswerStaysInsideItsBlockAndThePathBuffer)
{
    qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder("home").string());
    const auto seeds = viewerfuzz::withFolderSeeds(formblockfuzz::seeds(), QAN_VIEWER_FUZZ_SEEDS "/formblock-seeds", "formblock");
    viewerfuzz::readMutations(seeds, 500, 164, [](const Bytes& data) { formblockfuzz::lookUp(data.data(), data.size()); });
}

} // namespace readers_fuzz_test
