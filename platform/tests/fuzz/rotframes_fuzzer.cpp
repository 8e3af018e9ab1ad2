// rotframes_fuzzer — libFuzzer's entry for what another process of the user
// sends the running-object table's server (tests/fuzz/rotframes_input.h).
// Seeds: tests/data/rotframes-seeds/; an input found wrong belongs there,
// where platform_tests replays it
// (RunningObjects.EverySeedFrameStreamIsAnsweredAndLetGo).

#include "platform/tests/fuzz/rotframes_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const qantest::FuzzFolder home("rotframes_fuzzer");
    setenv("QAN_HOME", home.path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    rotframesfuzz::sendFrames(data, size);
    return 0;
}
