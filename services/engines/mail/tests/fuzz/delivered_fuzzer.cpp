// delivered_fuzzer — libFuzzer's entry for the mail sender's delivered log
// (tests/fuzz/delivered_input.h). Seeds: tests/data/delivered-seeds/; an
// input found wrong belongs there, where services_engines_mail_tests
// replays it (DeliveredLog.EverySeedKeepsWhoTookTheMessage).

#include "services/engines/mail/tests/fuzz/delivered_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("delivered_fuzzer");
    deliveredfuzz::readLog(work.path, data, size);
    return 0;
}
