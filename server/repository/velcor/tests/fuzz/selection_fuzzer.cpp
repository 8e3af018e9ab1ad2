// selection_fuzzer — libFuzzer's entry for the groupware store's reader of
// selections (tests/fuzz/selection_input.h). Seeds: tests/data/selection-seeds/;
// an input found wrong belongs there, where velcor_tests replays it
// (VelcorGroupware.EverySelectionSeedIsReadOrRefused).

#include "server/repository/velcor/tests/fuzz/selection_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    selectionfuzz::readSelection(data, size);
    return 0;
}
