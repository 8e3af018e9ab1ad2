// codec_fuzzer — libFuzzer's entry over the toolkit's decoders: the input's
// first bytes choose the decoder and the image's shape, the rest is the
// coded data. Seeds: imaging/codecs/tests/data/seeds/.

#include "imaging/codecs/tests/fuzz/decodeany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::decodeAnything(data, size);
    return 0;
}
