// enginelist_fuzzer — libFuzzer's entry for the engine list (VUZozaro.ini):
// the input is the file. Seeds: tests/data/seeds/enginelist-*.ini.

#include "viewer/engines/manager/tests/fuzz/enginelist_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qantest::FuzzFolder folder("enginelist_fuzzer");
    static const bool home = ::setenv("QAN_HOME", folder.path.c_str(), 1) == 0;
    if (!home || size > (1u << 16))
        return 0;
    enginelistfuzz::readWholeList(data, size);
    return 0;
}
