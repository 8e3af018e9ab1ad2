// integration/office/mailhost/mailformats.h — the mail host's items as bytes:
// RFC 5322 messages (the kinds other than contacts and appointments carry
// their kind in a header), vCard 3.0 contacts, vCalendar 1.0 appointments,
// and the text and rich-text forms an item is saved in.
//
// Readers take bytes from anywhere: they bound what they read and fail
// rather than guess.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mailhost {

struct ItemFile {
    std::string name;
    std::string bytes;
};

struct ItemData {
    int itemClass = 43;                        // the host's class value
    std::map<std::string, std::string> props;  // Subject, SenderName, SenderAddress, To, SentOn, FullName ...
    std::string body;
    std::vector<ItemFile> files;
    // Header fields of a message that the fields above do not model
    // (Message-ID, Cc, Reply-To, a To of several addresses ...), in their
    // order, written back as they came.
    std::vector<std::pair<std::string, std::string>> headers;
};

// The header that names the kind of a message that is not a mail.
inline constexpr const char* kKindHeader = "X-Qan-Item-Kind";

bool readMessage(std::string_view bytes, ItemData& out);
// withSenderAndDate false: a template.
std::string writeMessage(const ItemData& item, bool withSenderAndDate);
// The addresses a message written from the item goes to: every To, Cc and
// Bcc mailbox.
std::vector<std::string> messageRecipients(const ItemData& item);

bool readVCard(std::string_view bytes, ItemData& out);
std::string writeVCard(const ItemData& item);
bool readVCalendar(std::string_view bytes, ItemData& out);
std::string writeVCalendar(const ItemData& item);

std::string writeText(const ItemData& item);
std::string writeRtf(const ItemData& item);

// Every reader on the same bytes, for the fuzzer and its replay.
void readAll(std::string_view bytes);

} // namespace mailhost
