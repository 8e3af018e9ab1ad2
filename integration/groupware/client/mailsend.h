// integration/groupware/client/mailsend.h — the stand-in's outgoing mail: an
// RFC 5322 message with its files, handed to an SMTP server.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kesto {

struct OutgoingFile {
    std::string name;      // as the message names it
    std::string content;   // the bytes
};

struct OutgoingMail {
    std::string from;                 // an address
    std::vector<std::string> to;      // addresses
    std::string subject;
    std::string body;                 // plain text, line ends as "\n"
    std::vector<OutgoingFile> files;
};

// The message as its bytes (CR LF line ends).
std::string composeMail(const OutgoingMail& mail);
// How long a send waits while the SMTP server takes none of the message: a
// server that stops reading it (hung, or its disk full) fails the send then.
inline constexpr std::chrono::seconds kSmtpStallLimit{60};

// Sends the message to the SMTP server of the URL ("smtp://host:port", or
// "host:port"); false with the reason when it was not taken, or when the
// server took nothing of it for the stall limit.
bool sendMail(const std::string& server, const OutgoingMail& mail, std::string* error,
              std::chrono::seconds stallLimit = kSmtpStallLimit);

// A groupware name ("CN=John Smith/O=Acme", "Bob Doe/Acme") or an address as
// an address: the common name, lower case, blanks as dots, at the domain.
std::string mailAddressOf(const std::string& name, const std::string& domain);
// The names of a recipients text: "," between them, a name in double quotes
// kept whole.
std::vector<std::string> recipientNames(const std::string& text);

}  // namespace kesto
