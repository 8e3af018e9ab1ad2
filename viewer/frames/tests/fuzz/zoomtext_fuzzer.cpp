// zoomtext_fuzzer — libFuzzer's entry for the text typed into the zoom box:
// the fit entry, or a whole percentage within the zoom limits, or nothing.
// Seeds: viewer/frames/tests/data/zoom-seeds/.
#include "viewer/frames/zoombox.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto zoom = viewer::parseZoomText(text, "Fit Page");
    if (zoom && *zoom != -1 && (*zoom < 30 || *zoom > 16000 || *zoom % 10 != 0))
        std::abort();
    return 0;
}
