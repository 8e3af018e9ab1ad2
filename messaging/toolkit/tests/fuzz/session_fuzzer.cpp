// prly_session_fuzzer — libFuzzer's entry over what reaches a logged-in
// session: one-time messages for the OTM manager and channel requests for the
// vote and the channel managers. Seeds: messaging/toolkit/tests/data/seeds/
// (otm-* and msg-*).

#include "messaging/toolkit/tests/fuzz/sessionany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readSessionAnything(data, size);
    return 0;
}
