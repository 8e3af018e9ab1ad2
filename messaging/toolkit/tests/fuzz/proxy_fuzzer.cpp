// prly_proxy_fuzzer — libFuzzer's entry over the proxies' answer readers.
// Seeds: messaging/toolkit/tests/data/seeds/ (proxy-*).

#include "messaging/toolkit/tests/fuzz/transportany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readProxyAnswersAnything(data, size);
    return 0;
}
