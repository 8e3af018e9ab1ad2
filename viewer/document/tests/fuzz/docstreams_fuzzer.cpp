// docstreams_fuzzer — libFuzzer's entry for the document storage readers:
// the input is the bytes of every stream they read. Seeds:
// viewer/document/tests/data/docstreams-seeds/ (DocumentStreams.* reads them).

#include "viewer/document/tests/fuzz/docstreams_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    docstreamsfuzz::readAllStreams(data, size);
    return 0;
}
