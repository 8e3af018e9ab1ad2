// design_fuzzer — libFuzzer's entry for the design-file readers: the input
// is the file (tests/fuzz/design_input.h). Seeds: tests/data/design-seeds/;
// an input found wrong belongs there, where library_cadf_tests replays it
// (DamagedDesignFiles.EverySeedThroughEveryReader).

#include "library/cadf/tests/fuzz/design_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    static const qantest::FuzzFolder work("design_fuzzer");
    designfuzz::throughEveryReader(work.path, cadftest::Bytes(data, data + size));
    return 0;
}
