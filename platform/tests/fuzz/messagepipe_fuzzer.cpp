// messagepipe_fuzzer — libFuzzer's entry over the message pipes: messages a
// service writes, taken by a reader (tests/fuzz/messagepipe_input.h). It runs
// in a data home of its own, removed at exit. Seeds:
// tests/data/messagepipe-seeds/; an input found wrong belongs there, where
// platform_tests replays it (MessagePipes.EverySeedArrivesWhole).

#include "platform/tests/fuzz/messagepipe_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const qantest::FuzzFolder home("messagepipe_fuzzer");
    setenv("QAN_HOME", home.path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static messagepipefuzz::Pipe pipe;
    if (size > (1u << 16))
        return 0;
    messagepipefuzz::passMessages(pipe, data, size);
    return 0;
}
