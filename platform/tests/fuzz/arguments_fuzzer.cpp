// arguments_fuzzer — libFuzzer's entry for the readers of environment
// settings and configured command texts (tests/fuzz/arguments_input.h).
// Seeds: tests/data/arguments-seeds/; an input found wrong belongs there,
// where platform_tests replays it (ProgramArguments.EverySeedCutsAsItReadsBack).

#include "platform/tests/fuzz/arguments_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 12))
        return 0;
    argumentsfuzz::readArguments(data, size);
    return 0;
}
