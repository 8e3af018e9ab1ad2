// prly_directory_fuzzer — libFuzzer's entry over the directory browse
// channel's answers: directory lists, open answers, entry pages as protocol
// versions 4 and 5 read them, and group members. Seeds:
// messaging/toolkit/tests/data/seeds/ (dir-*, content-*).

#include "messaging/toolkit/tests/fuzz/servicesany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prly::test::readDirectoryAnything(data, size);
    return 0;
}
