// api_fuzzer — libFuzzer's entry over the exported interface: the input is
// a document appended in pieces to a growing source and read, shown and
// rendered page by page, then a script of the object exports. Seeds: the
// documents of imaging/datastreams/tests/data/ (every format the data-stream
// manager reads) and imaging/rasterformats/tests/data/.

#include "imaging/api/tests/fuzz/apiany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = [] {
        rcStruct rc{44, 0};
        return SimTbsInitialize(0, nullptr, &rc) == 0;
    }();
    if (!started)
        return 0;
    vexa::test::readInPieces(data, size);
    vexa::test::scriptObjects(data, size);
    return 0;
}
