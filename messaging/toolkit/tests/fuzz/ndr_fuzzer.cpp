// prly_ndr_fuzzer — libFuzzer's entry over the toolkit's ndr reader. Seeds:
// messaging/toolkit/tests/data/seeds/.

#include "messaging/toolkit/tests/fuzz/fuzzany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readNdrAnything(data, size);
    return 0;
}
