// pageitems_fuzzer — libFuzzer's entry for the page items' "Contents" stream
// and the embedding's extent bytes. Seeds:
// viewer/document/tests/data/pageitems-seeds/ (PageItems.* reads them).
#include "viewer/document/tests/fuzz/pageitems_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    pageitemsfuzz::readItems(data, size);
    return 0;
}
