// smtpanswers_fuzzer — libFuzzer's entry for the SMTP server's answers as the
// mail client reads them (tests/fuzz/smtpanswers_input.h). Seeds:
// tests/data/smtpanswers-seeds/; an input found wrong belongs there, where
// services_engines_mail_tests replays it
// (SmtpAnswers.EverySeedRefusesEachRecipientOnce).

#include "services/engines/mail/tests/fuzz/smtpanswers_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    int taken = 0;
    smtpanswersfuzz::watchDialogue({reinterpret_cast<const char*>(data), size}, taken);
    return 0;
}
