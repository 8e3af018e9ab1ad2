// tracking_fuzzer — libFuzzer's entry for the document tracking record
// readers (tests/fuzz/tracking_input.h). Seeds: tests/data/tracking-seeds/;
// an input found wrong belongs there, where core_objects_tests replays it
// (TrackingRecords.EverySeedIsReadOrRefused).

#include "core/objects/tests/fuzz/tracking_input.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("tracking_fuzzer");
    static const bool home = setenv("QAN_HOME", work.path.c_str(), 1) == 0;
    (void)home;
    trackingfuzz::readRecord(data, size);
    return 0;
}
