// bitmapfile_fuzzer — libFuzzer's entry for the bitmap file reader: the
// input is the file's bytes.

#include "viewer/dialogs/bitmapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::Image image;
    viewer::decodeBitmapFile(data, size, image);
    return 0;
}
