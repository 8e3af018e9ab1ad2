// loadfiles_fuzzer — libFuzzer's entry for the hand-over's "LOAD FILES"
// section and the file-name list parser. QAN_FUZZ_SEED_DIR writes the valid
// inputs there as a starting corpus.
#include "viewer/automation/tests/fuzz/loadfiles_input.h"
#include "viewer/document/tests/fuzz/fuzzseeds.h"

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    viewerfuzz::writeSeeds("loadfiles", loadfilesfuzz::seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string profile = "/tmp/loadfiles-fuzz-" + std::to_string(getpid()) + ".ini";
    if (size > (1u << 16))
        return 0;
    loadfilesfuzz::takeFiles(data, size, profile);
    return 0;
}
