// ini_fuzzer — libFuzzer's entry for the INI file readers: the first byte
// picks the size of the cutting buffers, the rest is the file
// (tests/fuzz/ini_input.h). Seeds: tests/data/ini-seeds/; an input found
// wrong belongs there, where platform_tests replays it
// (ProfileReaders.EverySeedIsReadAndWrittenWithoutFault).

#include "platform/tests/fuzz/ini_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("ini_fuzzer");
    inifuzz::readSettings(work.path, data, size);
    return 0;
}
