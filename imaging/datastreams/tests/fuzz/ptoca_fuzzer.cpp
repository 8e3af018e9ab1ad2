// ptoca_fuzzer — libFuzzer's entry over the text of a page, read back as plain text.
// Seeds: imaging/datastreams/tests/data/modca-seeds/.

#include "imaging/datastreams/tests/fuzz/modcaany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readPtocaAnything(data, size);
    return 0;
}
