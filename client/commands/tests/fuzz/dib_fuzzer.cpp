// dib_fuzzer — libFuzzer's entry over the bitmap files the library hands the
// client (tests/fuzz/dib_input.h): the input is the file. Seeds:
// client/commands/tests/data/dib-seeds/; an input found wrong belongs there,
// where client_commands_tests replays it (ThumbnailBitmaps.EverySeedIsReadOrRefused).

#include "client/commands/tests/fuzz/dib_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    dibfuzz::readBitmap(data, size);
    return 0;
}
