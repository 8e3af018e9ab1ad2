// printformat_fuzzer — libFuzzer's entry for the spooler's reading of a
// print file's type from its first bytes (tests/fuzz/printformat_input.h).
// Seeds: tests/data/format-seeds/; an input found wrong belongs there, where
// platform_spooler_tests replays it (PrintFileTypes.EverySeedIsTypedAsItsBytesSay).

#include "platform/spooler/tests/fuzz/printformat_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 12))
        return 0;
    printformatfuzz::readType(data, size);
    return 0;
}
