// loaddef_fuzzer — libFuzzer's entry over a load definition file the loader
// opens (tests/fuzz/loaddef_input.h). Seeds: tests/data/loaddef-seeds/; an
// input found wrong belongs there, where client_loader_tests replays it
// (LoadDefinitionFile.EverySeedIsReadAsItsKeysSay).

#include "client/loader/tests/fuzz/loaddef_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qantest::FuzzFolder work("loaddef_fuzzer");
    if (size > (1u << 16))
        return 0;
    loaddeffuzz::readDefinition(work.path, data, size);
    return 0;
}
