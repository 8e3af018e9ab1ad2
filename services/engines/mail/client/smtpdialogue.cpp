// services/engines/mail/client/smtpdialogue.cpp — the recipients an SMTP
// server refused, and whether it took the message, read from its answers.

#include "services/engines/mail/client/smtpdialogue.h"

#include <strings.h>

namespace mailclient {

namespace {

// A line of a multi-line answer "nnn-" is followed by more; any other ends it.
bool lastOfAnswer(std::string_view text) { return text.size() < 4 || text[3] != '-'; }

} // namespace

bool watchLine(RecipientWatch& watch, bool sent, std::string_view text)
{
    if (sent) {
        constexpr std::string_view rcpt = "RCPT TO:<";
        watch.pending.clear();
        watch.answer.clear();
        if (text.size() >= 4 && strncasecmp(text.data(), "DATA", 4) == 0)
            watch.data = RecipientWatch::Data::kAsked;
        if (text.size() > rcpt.size() && strncasecmp(text.data(), rcpt.data(), rcpt.size()) == 0) {
            const auto end = text.find('>', rcpt.size());
            watch.pending = std::string(text.substr(rcpt.size(), end == std::string_view::npos ? text.size() : end - rcpt.size()));
            while (!watch.pending.empty() && (watch.pending.back() == '\r' || watch.pending.back() == '\n'))
                watch.pending.pop_back();
        }
        return false;
    }
    if (!watch.pending.empty()) {
        std::string line(text);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // A bare CR inside the line would break the text it is shown in.
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        watch.answer += (watch.answer.empty() ? "" : " ") + line;
        // A recipient is refused once, by its answer's last line, with all
        // of the answer's lines.
        if (lastOfAnswer(text)) {
            if (!line.empty() && (line[0] == '4' || line[0] == '5')) {
                watch.refused.push_back(watch.pending + " (" + watch.answer + ")");
                watch.refusedAddresses.push_back(watch.pending);
            }
            watch.pending.clear();
            watch.answer.clear();
        }
        return false;
    }
    if (watch.data == RecipientWatch::Data::kNone || watch.data == RecipientWatch::Data::kTaken || !lastOfAnswer(text))
        return false;
    if (watch.data == RecipientWatch::Data::kAsked) {
        watch.data = !text.empty() && text[0] == '3' ? RecipientWatch::Data::kSending : RecipientWatch::Data::kNone;
        return false;
    }
    if (!text.empty() && text[0] == '2') {
        watch.data = RecipientWatch::Data::kTaken;
        return true;
    }
    watch.data = RecipientWatch::Data::kNone;
    return false;
}

} // namespace mailclient
