// pageitems_fuzzer — libFuzzer's entry for the page items' "Contents" stream
// and the embedding's extent bytes. QAN_FUZZ_SEED_DIR writes the valid
// streams there as a starting corpus.
#include "viewer/document/tests/fuzz/fuzzseeds.h"
#include "viewer/document/tests/fuzz/pageitems_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    viewerfuzz::writeSeeds("items", pageitemsfuzz::seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    pageitemsfuzz::readItems(data, size);
    return 0;
}
