// prly_services_fuzzer — libFuzzer's entry over what the server sends the
// storage and awareness services: storage channel messages and updates, and
// buddy-list messages. Seeds: messaging/toolkit/tests/data/seeds/ (svc-*).

#include "messaging/toolkit/tests/fuzz/storageany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readServicesAnything(data, size);
    return 0;
}
