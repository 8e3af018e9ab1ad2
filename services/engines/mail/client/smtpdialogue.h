// services/engines/mail/client/smtpdialogue.h — what the mail client reads
// of an SMTP server's answers: which recipients it refused, and whether it
// took the message. The lines are those libcurl shows of the dialogue, one
// command or one answer line at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mailclient {

// Pairs each RCPT command with the server's answer to it, and tells when
// the server has taken the message: its answer to the end of the data.
struct RecipientWatch {
    std::string pending;
    std::string answer; // the lines so far of the answer to `pending`
    std::vector<std::string> refused;          // "address (answer)", one a recipient
    std::vector<std::string> refusedAddresses; // the addresses alone
    enum class Data { kNone, kAsked, kSending, kTaken } data = Data::kNone;
};

// Reads one line of the dialogue, a command the client sent or a line of
// the server's answer; true when that line tells that the server took the
// message.
bool watchLine(RecipientWatch& watch, bool sent, std::string_view text);

} // namespace mailclient
