// raster_fuzzer — libFuzzer's entry over the raster chains: the input picks
// a small picture, the sources turned, scaled, widened and clipped over it,
// and the rectangles read. Seeds: imaging/raster/tests/data/seeds/raster-*.

#include "imaging/raster/tests/fuzz/rasterany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readAnything(data, size);
    return 0;
}
