// services/engines/mail/client/mailclient.h — the groupware mail client that
// the groupware mail sender drives: a mail file in which a memo is composed
// item by item, and the server's router mailbox into which it is written to
// be delivered. Here the router mailbox is an SMTP server: writing a message
// into it sends the message over SMTP (libcurl), with STARTTLS or SMTPS and
// AUTH as the settings ask.
//
// Settings (the client's "environment"), in the registry store under
// HKEY_LOCAL_MACHINE "SOFTWARE\ORV\TLXQAN\Mail":
//   MailServer   the SMTP server: "host", "host:port", "smtp://host:port" or
//                "smtps://host:port" (TLS from the first byte)
//   MailFile     the sender's mail address (the mail file of the user)
//   UserName     the sender's display name; default: MailFile
//   Login        the SMTP AUTH user; empty: no AUTH
//   Password     the SMTP AUTH password, only ever stored encrypted (the text
//                form of vyxutil_utlStringEncrypt with the default key)
//   Security     DWORD: 0 plain, 1 STARTTLS when the server offers it
//                (default), 2 STARTTLS required
//   TimeoutSecs  DWORD: the longest a delivery may take; default 60
//   CACertificate a PEM bundle the server's certificate is checked against;
//                default: the system's
//
// Statuses are 16-bit, 0 success. Nothing here writes the password anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mailclient {

using Status = std::uint16_t;

enum : Status {
    kOk = 0,
    kErrNotInitialised = 0x0101,
    kErrNoUser = 0x0102,
    kErrTime = 0x0103,
    kErrBadPath = 0x0104,
    kErrNoMailFile = 0x0105,
    kErrBadHandle = 0x0106,
    kErrBadItem = 0x0107,
    kErrNoFile = 0x0108,
    kErrNotRouter = 0x0109,
    kErrSettings = 0x010A,
    kErrDelivery = 0x0110,   // the server could not be reached or refused the message
    kErrRefused = 0x0111,    // delivered, but the server refused some recipients
};

inline constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\Mail";
inline constexpr const char* kRouterMailbox = "mail.box";

// Header items of a memo, by item number.
enum Item : int {
    kItemSendTo = 0,
    kItemSender = 2,
    kItemSubject = 3,
    kItemComposedDate = 4,
    kItemPostedDate = 5,
    kItemForm = 11,
    kItemDeliveryPriority = 14,
    kItemDeliveryReport = 15,
    kItemMessageId = 16,   // the message's Message-ID, without its angle brackets; none: one of the client's own
};

// A time-date: seconds since 1970 and microseconds, 8 bytes.
struct TimeDate {
    std::uint32_t seconds;
    std::uint32_t micros;
};
static_assert(sizeof(TimeDate) == 8);

struct TextList;
struct Body;
struct Database;
struct Message;

// Message properties (get and set).
enum Property : int { kPropDatabase = 0, kPropNoteId = 1, kPropOriginatorId = 2 };

// ---- The client ----------------------------------------------------------------------

Status initialise();
void terminate();
Status userName(std::string* name);
Status currentTime(TimeDate* now);
Status timeToText(const TimeDate& when, std::string* text);   // at most 80 characters
// A value of the client's environment; false when it has none.
bool environment(const char* name, std::string* value);
// The network path of a file on a server.
Status networkPath(const std::string& server, const std::string& file, std::string* path);

// ---- Mail files and the router mailbox -------------------------------------------------

Status openMailFile(const std::string& path, Database** file);
Status openDatabase(const std::string& path, Database** database);   // the router mailbox
void closeDatabase(Database* database);

Status createMessage(Database* file, Message** message);
void closeMessage(Message* message);

// ---- Text lists, items, bodies, attachments ------------------------------------------------

Status allocateTextList(TextList** list);
void freeTextList(TextList* list);
Status addToTextList(TextList* list, std::size_t index, const char* text, std::size_t length);
std::size_t textListSize(const TextList* list);
// The lists belong to the message afterwards.
Status addRecipients(Message* message, TextList* list);
Status addHeaderList(Message* message, int item, TextList* list);
Status addHeader(Message* message, int item, const void* value, std::size_t length);

Status createBody(Body** body);
void freeBody(Body* body);
// Appends text of that length; zero bytes in it are line breaks.
Status appendBody(Body* body, const char* text, std::size_t length);
Status addBody(Message* message, Body* body, std::size_t size);
// The bytes appended so far, as the body item holds them.
const std::string& bodyBytes(const Body* body);

Status attachFile(Message* message, const char* itemName, const std::string& path, const std::string& fileName,
                  std::uint32_t flags);

// ---- Writing ------------------------------------------------------------------------------

Status getProperty(Message* message, Property property, std::uintptr_t* value);
Status setProperty(Message* message, Property property, std::uintptr_t value);
Status newOriginatorId(Database* database, std::uintptr_t* id);
// Writes the message into its database; into the router mailbox that sends
// it. kErrRefused when it went to some recipients only.
Status writeMessage(Message* message, std::uint32_t flags);

// What the last failing call of this thread said: the server's answer, or
// the recipients it refused with their answers ("<address> (550 ...)", one
// per entry).
const std::string& lastErrorText();
const std::vector<std::string>& lastRefused();

// Called on this thread as soon as the server has taken a message (its
// positive answer to the end of the data), with the addresses it refused,
// before the goodbye: a sender that dies after that answer must already
// know who has the message, or it would send it again.
using TakenCallback = void (*)(void* context, const std::vector<std::string>& refusedAddresses);
void onTaken(TakenCallback callback, void* context);

} // namespace mailclient
