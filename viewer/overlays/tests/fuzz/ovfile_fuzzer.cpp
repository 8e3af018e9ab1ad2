// ovfile_fuzzer — libFuzzer's entry for the overlay file reader: the input
// is the file. Seeds: tests/data/seeds/*.ovl.

#include "viewer/overlays/tests/fuzz/ovfile_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    ovfilefuzz::readWholeFile(data, size);
    return 0;
}
