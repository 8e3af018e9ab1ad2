// jfif_fuzzer — libFuzzer's entry over the JFIF reader: the marker walk, the
// scan for the end of the image, and the image decoded. Seeds:
// imaging/rasterformats/tests/data/*.jpg (cjpeg's files).

#include "imaging/rasterformats/tests/fuzz/rasterfileany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readAnyJfifFile(data, size);
    return 0;
}
