// procstat_fuzzer — libFuzzer's entry for the reading of a process's stat
// line (tests/fuzz/procstat_input.h). Seeds: tests/data/procstat-seeds/; an
// input found wrong belongs there, where platform_tests replays it
// (ProcStatLines.EverySeedReadsItsFields).

#include "platform/tests/fuzz/procstat_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    procstatfuzz::readLine(data, size);
    return 0;
}
