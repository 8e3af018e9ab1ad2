// metafile_fuzzer — libFuzzer's entry over a picture pasted into a document
// page (tests/fuzz/metafile_input.h): its extents, then the metafile. Seeds:
// platform/gui/tests/data/metafile-seeds/; an input found wrong belongs
// there, where platform_gui_tests replays it (Metafile.EverySeedIsTakenOrRefused).

#include "platform/gui/tests/fuzz/metafile_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    metafilefuzz::readPicture(data, size);
    return 0;
}
