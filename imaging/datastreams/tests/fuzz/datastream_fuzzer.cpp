// datastream_fuzzer — libFuzzer's entry over format recognition and the
// font-mapping reader: the same input goes through both. Seeds:
// imaging/datastreams/tests/data/seeds/.

#include "imaging/datastreams/tests/fuzz/dsany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::recogniseAnything(data, size);
    vexa::test::readFontMapAnything(data, size);
    return 0;
}
