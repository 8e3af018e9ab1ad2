// ptoca_fuzzer — libFuzzer's entry over presentation text: the bytes as the
// text of a page, read back as plain text, and as a text object's data,
// rendered with a font list and without one.
// Seeds: imaging/datastreams/tests/data/modca-seeds/ and
// imaging/raster/tests/data/seeds/ (real control-sequence chains).

#include "imaging/datastreams/tests/fuzz/modcaany.h"
#include "imaging/raster/tests/fuzz/ptocaany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readPtocaAnything(data, size);
    vexa::test::renderAnything(data, size);
    return 0;
}
