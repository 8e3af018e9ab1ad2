// devmode_fuzzer — libFuzzer's entry for the device mode and device names
// blocks automation clients and the settings hand back. QAN_FUZZ_SEED_DIR
// writes the valid blocks there as a starting corpus.
#include "viewer/document/tests/fuzz/fuzzseeds.h"
#include "viewer/print/tests/fuzz/devmode_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    viewerfuzz::writeSeeds("devmode", devmodefuzz::seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    devmodefuzz::readBlocks(data, size);
    return 0;
}
