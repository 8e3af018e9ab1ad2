// rasterfile_fuzzer — libFuzzer's entry over the TIFF, bitmap, GIF, PCX and
// DCX readers: the same input goes through all five, and the images they
// find are decoded. Seeds: imaging/rasterformats/tests/data/ (the corpus).

#include "imaging/rasterformats/tests/fuzz/rasterfileany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readAnyRasterFile(data, size);
    return 0;
}
