// prly_message_fuzzer — libFuzzer's entry over the toolkit's message reader. Seeds:
// messaging/toolkit/tests/data/seeds/.

#include "messaging/toolkit/tests/fuzz/fuzzany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readMessageAnything(data, size);
    return 0;
}
