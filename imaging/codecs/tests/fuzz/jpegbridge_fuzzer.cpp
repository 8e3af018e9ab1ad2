// jpegbridge_fuzzer — libFuzzer's entry over the JPEG decoder bridge: six
// bytes of shape, scales and target, then the stream. Seeds:
// imaging/codecs/tests/data/jpegseeds/ (cjpeg files behind their six bytes).

#include "imaging/codecs/tests/fuzz/jpegany.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vexa::test::decodeJpegAnything(data, size);
    return 0;
}
