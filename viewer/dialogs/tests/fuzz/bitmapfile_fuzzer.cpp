// bitmapfile_fuzzer — libFuzzer's entry for the bitmap file reader: the
// input is the file's bytes. Seeds: viewer/dialogs/tests/data/bitmap-seeds/
// (ImageMagick's 1-, 4- and 8-bit files, which BitmapFile.* reads too).

#include "viewer/dialogs/bitmapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::Image image;
    viewer::decodeBitmapFile(data, size, image);
    return 0;
}
