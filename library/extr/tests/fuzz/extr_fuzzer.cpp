// extr_fuzzer — libFuzzer's entry for the link extraction program's readers:
// the first byte picks the file, the rest is its contents
// (tests/fuzz/extr_input.h). Seeds: tests/data/extr-seeds/; an input found
// wrong belongs there, where library_extr_tests replays it
// (ExtrMalformed.EverySeedIsReadWithoutFault).

#include "library/extr/tests/fuzz/extr_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    static const qantest::FuzzFolder work("extr_fuzzer");
    extrfuzz::readInput(work.path, data, size);
    return 0;
}
