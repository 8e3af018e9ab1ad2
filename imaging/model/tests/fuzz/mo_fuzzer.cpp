// mo_fuzzer — libFuzzer's entry over the document model: the input is a
// metaobject stream coded in bytes (moany.h), read by a document whose every
// page is then queried, cropped and turned, and the document read back
// through its metaobject source before and after. Seeds:
// imaging/model/tests/data/seeds/.

#include "imaging/model/tests/fuzz/moany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::readAnyDocument(data, size);
    return 0;
}
