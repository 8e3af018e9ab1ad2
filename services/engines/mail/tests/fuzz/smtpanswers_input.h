// services/engines/mail/tests/fuzz/smtpanswers_input.h — one input as an SMTP
// dialogue the mail client watches: each line starting with '>' a command it
// sent (the rest of the line), every other line a line of the server's
// answers. Whatever the server answers, each RCPT is refused at most once and
// under its own address, and the message is told taken only after a DATA
// whose answer asked for the data. Shared by smtpanswers_fuzzer and the seed
// replay of services_engines_mail_tests.
#pragma once

#include "services/engines/mail/client/smtpdialogue.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>

namespace smtpanswersfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "SMTP answers: %s\n", what);
    std::abort();
}

// Watches the dialogue, counting in `taken` the times the message was told
// taken; what the watch holds at its end.
inline mailclient::RecipientWatch watchDialogue(std::string_view input, int& taken)
{
    mailclient::RecipientWatch watch;
    std::size_t rcpts = 0;
    bool dataSent = false, dataAsked = false;
    taken = 0;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = input.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? input.size() : end + 1;
        std::string_view line = input.substr(at, next - at);
        at = next;
        const bool sent = !line.empty() && line[0] == '>';
        if (sent) {
            line.remove_prefix(1);
            if (line.size() >= 4 && strncasecmp(line.data(), "DATA", 4) == 0)
                dataSent = true, dataAsked = false;
            if (!line.empty() && (line[0] == 'R' || line[0] == 'r'))
                ++rcpts;
        } else if (dataSent && !line.empty() && line[0] == '3') {
            dataAsked = true;
        }
        const std::size_t refusedBefore = watch.refused.size();
        if (mailclient::watchLine(watch, sent, line)) {
            if (!dataAsked)
                wrong("taken with no DATA asked for");
            ++taken;
        }
        if (watch.refused.size() != watch.refusedAddresses.size())
            wrong("refused texts and addresses differ in number");
        if (watch.refused.size() > refusedBefore) {
            const std::string& address = watch.refusedAddresses.back();
            const std::string& text = watch.refused.back();
            if (address.empty() || text.rfind(address + " (", 0) != 0 || text.back() != ')')
                wrong("a refusal not under its address");
            // The address is the client's own, cleaned of line breaks
            // before it is sent; the answer is the server's.
            if (text.find_first_of("\r\n", address.size()) != std::string::npos)
                wrong("a refusal whose answer holds a line break");
        }
        if (watch.refused.size() > rcpts)
            wrong("a recipient refused more than once");
    }
    return watch;
}

} // namespace smtpanswersfuzz
