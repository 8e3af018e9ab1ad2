// devmode_fuzzer — libFuzzer's entry for the device mode and device names
// blocks automation clients and the settings hand back. Seeds:
// viewer/print/tests/data/devmode-seeds/ (DeviceModeBlocks.* reads them).
#include "viewer/print/tests/fuzz/devmode_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    devmodefuzz::readBlocks(data, size);
    return 0;
}
