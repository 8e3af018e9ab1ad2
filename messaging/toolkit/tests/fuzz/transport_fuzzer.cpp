// prly_transport_fuzzer — libFuzzer's entry over the framing's receive path,
// framed and behind the tunnel's answer. Seeds: messaging/toolkit/tests/data/seeds/ (frame-*, tunnel-*).

#include "messaging/toolkit/tests/fuzz/transportany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readTransportAnything(data, size);
    return 0;
}
