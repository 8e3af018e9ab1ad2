// prly_lookup_fuzzer — libFuzzer's entry over the lookup exchanges' bodies:
// resolve answers and requests, records in both forms, group-content
// answers. Seeds: messaging/toolkit/tests/data/seeds/ (resolve-*, content-*).

#include "messaging/toolkit/tests/fuzz/servicesany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readLookupAnything(data, size);
    return 0;
}
