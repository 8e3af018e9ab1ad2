// printstatus_fuzzer — libFuzzer's entry for the spooler's readers of the
// print scheduler's answers (tests/fuzz/printstatus_input.h). Seeds:
// tests/data/status-seeds/, with the dictionary printstatus.dict of the
// attribute names the readers look for; an input found wrong belongs there,
// where platform_spooler_tests replays it
// (SchedulerAnswers.EverySeedIsReadOrRefused).

#include "platform/spooler/tests/fuzz/printstatus_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    printstatusfuzz::readAnswer(data, size);
    return 0;
}
