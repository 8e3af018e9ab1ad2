// docstreams_fuzzer — libFuzzer's entry for the document storage readers:
// the input is the bytes of every stream they read. QAN_FUZZ_SEED_DIR writes
// the valid streams there as a starting corpus.

#include "viewer/document/tests/fuzz/docstreams_input.h"
#include "viewer/document/tests/fuzz/fuzzseeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    viewerfuzz::writeSeeds("streams", docstreamsfuzz::seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    docstreamsfuzz::readAllStreams(data, size);
    return 0;
}
