// tiffpages_fuzzer — libFuzzer's entry for the print engine's look at a TIFF's
// pages (tests/fuzz/tiffpages_input.h). Seeds: tests/data/tiffpages-seeds/
// and the TIFFs of imaging/rasterformats/tests/data/; an input found wrong
// belongs in tiffpages-seeds/, where services_engines_print_tests replays it
// (TiffPages.EverySeedIsCountedAsLibtiffReadsIt).

#include "services/engines/print/tests/fuzz/tiffpages_input.h"

#include <unistd.h>

namespace {

// The document's file, in memory's file system: one a process, removed at
// its exit.
const std::string& documentPath()
{
    static const std::string path = "/dev/shm/qan-tiffpages-" + std::to_string(getpid()) + ".tif";
    static const bool removedAtExit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    tiffpagesfuzz::askAbout(data, size, documentPath());
    return 0;
}
