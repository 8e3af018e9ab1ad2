// msgvw_fuzzer — libFuzzer's entry over what the message view reads that it
// did not write: its settings file and a peer's reference array. Seeds:
// client/messages/tests/data/seeds/ (settings-* with a leading 0 byte,
// refs-* with a leading 1 byte).

#include "client/messages/tests/fuzz/msgvwany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    msgvwtest::readViewAnything(data, size);
    return 0;
}
