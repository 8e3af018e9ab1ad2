// modca_fuzzer — libFuzzer's entry over the MO:DCA reader, lenient and strict.
// Seeds: imaging/datastreams/tests/data/modca-seeds/.

#include "imaging/datastreams/tests/fuzz/modcaany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readModcaAnything(data, size);
    return 0;
}
