// services/engines/mail/tests/fuzz/requestfile_input.h — one input as the
// notification request file the mail sender is started on, read as the
// sender reads it before it mails: the message (subject, text, priority,
// Message-ID), the recipients' addresses and the attachments.
//
// Every text ends inside its field of the mail request and is the file's
// value (line-break characters made line breaks) cut before the first
// character that does not fit whole: from a well-formed value, a
// well-formed text. An address is the value's text before its first ";" and
// reaches the mail request whole; an attachment's path reaches it whole or
// not at all, never cut to name another file.
//
// Shared by requestfile_fuzzer and the seed replay of
// services_engines_mail_tests (MailRequestFile.EverySeedIsReadAsItsValuesSay).
#pragma once

#include "services/engines/mail/tests/fuzz/qansmtp_program.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace requestfilefuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& text)
{
    std::fprintf(stderr, "mail request file: %s (%.80s)\n", what, text.c_str());
    std::abort();
}

template <std::size_t N>
std::string fieldText(const char (&field)[N], const char* what)
{
    const void* end = std::memchr(field, '\0', N);
    if (!end)
        wrong("a field without its end", what);
    return std::string(field, static_cast<const char*>(end));
}

// The file's value cut as a field of N bytes may hold it.
template <std::size_t N>
void expectCut(const char (&field)[N], const std::string& value, const char* what)
{
    const std::string text = fieldText(field, what);
    if (text != value.substr(0, plat::wholeUtf8Prefix(value, N - 1)))
        wrong("a text that is not the file's value cut before a whole character", what);
    if (plat::firstMalformedUtf8(value) == std::string::npos && plat::firstMalformedUtf8(text) != std::string::npos)
        wrong("a well-formed value made malformed", what);
}

inline void readRequestFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string file = (folder / "request.Ini").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));

    const MailRequest request = readMessage(file);
    expectCut(request.achSubject, withLineBreaks(iniValue(file, "Message", "Subject")), "subject");
    expectCut(request.achBody, withLineBreaks(iniValue(file, "Message", "Message")), "message");
    expectCut(request.achMessageId, iniValue(file, "System", "Message-ID"), "Message-ID");
    if (request.lPriority < 0 || request.lPriority > 2)
        wrong("a priority out of its range", std::to_string(request.lPriority));

    for (const std::string& address : recipientAddresses(file)) {
        if (address.find(';') != std::string::npos)
            wrong("an address holding its kind words", address);
        if (address.size() >= sizeof(MailRecipient::achAddress))
            continue;   // left out by the sender, as too long for the field
        const MailRecipient r = mailRecipient(address);
        if (fieldText(r.achAddress, "address") != address)
            wrong("an address that does not reach the request whole", address);
        expectCut(r.achName, address, "recipient's name");
    }
    std::vector<std::string> fitting;
    for (int n = 1;; ++n) {
        const std::string path = iniValue(file, "Attachments", ("Attachment_" + std::to_string(n)).c_str());
        if (path.empty())
            break;
        if (path.size() < sizeof(MailAttachment::achPath))
            fitting.push_back(path);
    }
    std::vector<std::string> sent;
    for (const MailAttachment& a : attachmentsOf(file))
        sent.push_back(fieldText(a.achPath, "attachment"));
    if (sent != fitting)
        wrong("attachments other than the file's paths that fit", sent.empty() ? std::string() : sent.front());
}

} // namespace requestfilefuzz
