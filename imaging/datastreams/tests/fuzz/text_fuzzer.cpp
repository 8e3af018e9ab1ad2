// text_fuzzer — libFuzzer's entry over the printer-data and plain-text
// readers and the plain-text writer. Seeds: imaging/datastreams/tests/data/textseeds/.

#include "imaging/datastreams/tests/fuzz/textany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readTextAnything(data, size);
    return 0;
}
