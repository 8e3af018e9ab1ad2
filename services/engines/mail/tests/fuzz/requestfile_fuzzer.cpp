// requestfile_fuzzer — libFuzzer's entry for the notification request file
// as the mail sender reads it (tests/fuzz/requestfile_input.h). Seeds:
// tests/data/requestfile-seeds/; an input found wrong belongs there, where
// services_engines_mail_tests replays it
// (MailRequestFile.EverySeedIsReadAsItsValuesSay).

#include "services/engines/mail/tests/fuzz/requestfile_input.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 15))
        return 0;
    static const qantest::FuzzFolder work("requestfile_fuzzer");
    requestfilefuzz::readRequestFile(work.path, data, size);
    return 0;
}
