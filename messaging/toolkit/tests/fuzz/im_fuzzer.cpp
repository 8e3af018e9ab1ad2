// prly_im_fuzzer — libFuzzer's entry over what a conversation's peer sends:
// create and accept data and the messages of type 100. Seeds:
// messaging/toolkit/tests/data/seeds/ (im-*).

#include "messaging/toolkit/tests/fuzz/servicesany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readConversationAnything(data, size);
    return 0;
}
