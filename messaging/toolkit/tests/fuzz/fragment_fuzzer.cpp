// prly_fragment_fuzzer — libFuzzer's entry over the agent queue's fragment
// combiner and its records. Seeds: messaging/toolkit/tests/data/seeds/ (fragment-*).

#include "messaging/toolkit/tests/fuzz/transportany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readFragmentsAnything(data, size);
    return 0;
}
