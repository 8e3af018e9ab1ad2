// fieldmask_fuzzer — libFuzzer's entry for the text fields' input masks and
// the list editor's multi-value texts (tests/fuzz/fieldmask_input.h). Seeds:
// tests/data/fieldmask-seeds/; an input found wrong belongs there, where
// client_dialogs_tests replays it (InputMasks.EverySeedKeepsTheMasksPromises).

#include "client/dialogs/tests/fuzz/fieldmask_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    fieldmaskfuzz::readMaskAndText(data, size);
    return 0;
}
