// rotentry_fuzzer — libFuzzer's entry for the running-object table's reading
// of another process's entry file (tests/fuzz/rotentry_input.h). Seeds:
// tests/data/rotentry-seeds/; an input found wrong belongs there, where
// platform_tests replays it (RunningObjects.EverySeedEntryIsFoundOrPassedOver).

#include "platform/tests/fuzz/rotentry_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    static const qantest::FuzzFolder home("rotentry_fuzzer");
    static const bool set = ::setenv("QAN_HOME", home.path.c_str(), 1) == 0;
    rotentryfuzz::must(set);
    rotentryfuzz::lookUp(data, size);
    return 0;
}
