// highlight_fuzzer — libFuzzer's entry for the 200-byte annotation record a
// script's highlight is made from, then its name. Seeds:
// viewer/overlays/tests/data/highlight-seeds/ (HighlightRecords.* reads them).
#include "viewer/overlays/tests/fuzz/highlight_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QZOV_HANDLE manager = qzOverlayInitImage(1700, 2200);
    if (size > 4096)
        return 0;
    highlightfuzz::makeFromRecord(manager, data, size);
    return 0;
}
