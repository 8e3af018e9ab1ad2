// mimemap_fuzzer — libFuzzer's entry for the lookups through the MIME map
// file (tests/fuzz/mimemap_input.h). Seeds: tests/data/mimemap-seeds/; an
// input found wrong belongs there, where objhf_tests replays it
// (MimeMapFile.EverySeedIsLookedUpAsItsLinesSay).

#include "server/repository/holdfast/objhf/tests/fuzz/mimemap_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 13))
        return 0;
    static const qantest::FuzzFolder home("mimemap_fuzzer");
    setenv("QAN_HOME", home.path.c_str(), 1);
    mimemapfuzz::lookUp(home.path, data, size);
    return 0;
}
