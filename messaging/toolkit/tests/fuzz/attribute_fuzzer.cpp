// prly_attribute_fuzzer — libFuzzer's entry over the readers of attributes,
// attribute lists and the community objects' stream forms. Seeds:
// messaging/toolkit/tests/data/seeds/ (attr-*).

#include "messaging/services/core/tests/attrany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readAttributesAnything(data, size);
    return 0;
}
