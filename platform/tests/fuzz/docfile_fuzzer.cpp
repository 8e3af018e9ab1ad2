// docfile_fuzzer — libFuzzer's entry for the compound-file reader: the input
// is the file. Seeds: tests/data/docfile-seeds/.

#include "platform/tests/fuzz/docfile_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    docfilefuzz::readWholeFile(data, size);
    return 0;
}
