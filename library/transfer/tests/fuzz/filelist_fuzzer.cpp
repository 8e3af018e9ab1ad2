// filelist_fuzzer — libFuzzer's entry over the file-list strings the far side
// of a transfer hands the component (tests/fuzz/filelist_input.h says how the
// bytes are read). It runs in a data home of its own, removed at exit. Seeds:
// library/transfer/tests/data/filelist-seeds/; an input found wrong belongs
// there, where library_transfer_tests replays it
// (TransferFuzzTest.EveryFileListSeedIsTakenOrRefused).

#include "library/transfer/tests/fuzz/filelist_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const qantest::FuzzFolder home("filelist_fuzzer");
    setenv("QAN_HOME", home.path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17))
        return 0;
    filelistfuzz::readList(data, size);
    return 0;
}
