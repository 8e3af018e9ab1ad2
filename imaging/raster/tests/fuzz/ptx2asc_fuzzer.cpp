// ptx2asc_fuzzer — libFuzzer's entry over the text-to-plain-text converter:
// the input is the data of one presentation-text metaobject. Seeds:
// imaging/raster/tests/data/seeds/.

#include "imaging/raster/tests/fuzz/ptx2ascany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::convertAnything(data, size);
    return 0;
}
