// ioca_fuzzer — libFuzzer's entry over the IOCA image-segment reader in both modes.
// Seeds: imaging/datastreams/tests/data/modca-seeds/.

#include "imaging/datastreams/tests/fuzz/modcaany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readIocaAnything(data, size);
    return 0;
}
