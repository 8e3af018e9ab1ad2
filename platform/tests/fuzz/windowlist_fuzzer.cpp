// windowlist_fuzzer — libFuzzer's entry for the reading of another
// process's file of the window directory (tests/fuzz/windowlist_input.h).
// Seeds: tests/data/windowlist-seeds/; an input found wrong belongs there,
// where platform_tests replays it (WindowDirectory.EverySeedIsListedAsItsLinesSay).

#include "platform/tests/fuzz/windowlist_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("windowlist_fuzzer");
    windowlistfuzz::listWindows(work.path, data, size);
    return 0;
}
