// prly_messenger_fuzzer — libFuzzer's entry over what a messenger reads of a
// peer's message and of its stored contact list. Seeds:
// messaging/toolkit/tests/data/seeds/msgr-*.

#include "messaging/toolkit/tests/fuzz/messengerany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readMessengerAnything(data, size);
    return 0;
}
