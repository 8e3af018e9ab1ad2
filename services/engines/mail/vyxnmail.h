// services/engines/mail/vyxnmail.h — QanKMail, the groupware mail sender: one
// notification sent as a memo of the groupware mail client
// (services/engines/mail/client/mailclient.h), which delivers it over SMTP.
// Its caller, the mail sender program QanSmtp, fills the mail request from a
// notification request file and hears of progress and failures through the
// status callback.
#pragma once

#include "platform/export.h"
#include "platform/slot.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kMailNameSize = 256;
inline constexpr std::size_t kMailAddressSize = 264;
inline constexpr std::size_t kMailPathSize = 261;
inline constexpr std::size_t kMailBodySize = 2056;
inline constexpr std::size_t kMailSubjectSize = 513;
inline constexpr std::size_t kMailMessageIdSize = 256;

// One recipient: an entry with an empty address is skipped.
struct MailRecipient {
    char achName[kMailNameSize];
    char achAddress[kMailAddressSize];
};
static_assert(sizeof(MailRecipient) == 520);

// One attachment: the full path of a file.
struct MailAttachment {
    char achPath[kMailPathSize];
};
static_assert(sizeof(MailAttachment) == 261);

// The mail request (little-endian; the two arrays are 32-bit slots).
#pragma pack(push, 1)
struct MailRequest {
    std::uint32_t dwRecipientCount;
    plat::Slot<MailRecipient> pRecipients;     // dwRecipientCount entries
    std::uint32_t dwAttachmentCount;
    plat::Slot<MailAttachment> pAttachments;   // dwAttachmentCount entries
    char achMessageId[kMailMessageIdSize];     // the message's Message-ID (no angle brackets); empty: one of its own
    std::uint8_t callerFields[787 - kMailMessageIdSize];   // the caller's own; not read here
    char achBody[kMailBodySize];
    char achSubject[kMailSubjectSize];
    std::int32_t lPriority;                    // 0 low, 2 high, else normal
};
#pragma pack(pop)
static_assert(sizeof(MailRequest) == 3376);
static_assert(offsetof(MailRequest, pRecipients) == 4);
static_assert(offsetof(MailRequest, dwAttachmentCount) == 8);
static_assert(offsetof(MailRequest, pAttachments) == 12);
static_assert(offsetof(MailRequest, achMessageId) == 16);
static_assert(offsetof(MailRequest, achBody) == 803);
static_assert(offsetof(MailRequest, achSubject) == 2859);
static_assert(offsetof(MailRequest, lPriority) == 3372);

// Progress (level 2) and errors (level 1): a message id of QanMsgs and its
// inserts (texts as const char*, numbers as unsigned).
using MailStatusCallback = void (*)(MailRequest* request, int level, unsigned messageId, ...);

enum : unsigned {
    kMailMsgReady = 12720,            // user name
    kMailMsgFileOpen = 12721,         // mail file path, mail server
    kMailMsgRecipientCount = 12722,   // count
    kMailMsgRecipient = 12723,        // name, address
    kMailMsgAttachment = 12724,       // path
    kMailMsgSending = 12725,
    kMailMsgTaken = 12726,            // the addresses the server refused, blank-separated
    kMailMsgInitFailed = 12770,
    kMailMsgNoUser = 12771,
    kMailMsgTimeFailed = 12772,
    kMailMsgNoMailServer = 12773,
    kMailMsgNoMailFile = 12774,
    kMailMsgFileOpenFailed = 12775,   // status, path, server
    kMailMsgCreateFailed = 12776,
    kMailMsgNoRecipients = 12777,
    kMailMsgList1Failed = 12778,
    kMailMsgList2Failed = 12779,
    kMailMsgAdd2Failed = 12780,
    kMailMsgAdd1Failed = 12781,
    kMailMsgRecipientsItem = 12782,
    kMailMsgSendToItem = 12783,
    kMailMsgFormItem = 12784,
    kMailMsgSenderItem = 12785,
    kMailMsgSubjectItem = 12786,
    kMailMsgPriorityItem = 12787,
    kMailMsgReportItem = 12788,
    kMailMsgComposedItem = 12789,
    kMailMsgBodyCreate = 12790,
    kMailMsgBodyAppend = 12791,
    kMailMsgBodyAdd = 12792,
    kMailMsgPostedItem = 12793,
    kMailMsgAttachFailed = 12794,
    kMailMsgRouterFailed = 12795,
    kMailMsgOriginatorFailed = 12796,
    kMailMsgWriteFailed = 12797,      // status, the server's answer
    kMailMsgRefused = 12798,          // address, the server's answer
};

// The status of a failure without a client status of its own (no
// MailServer, no MailFile, no recipient with an address).
inline constexpr std::uint16_t kMailStatusNotConfigured = 0x01F0;

// Sends the request: 0 when the message was handed to the router mailbox
// and every recipient was taken; otherwise the status of the failing client
// call (a message that went to some recipients only fails with the
// client's "refused" status, after one kMailMsgRefused per refused
// recipient), or kMailStatusNotConfigured.
QAN_EXPORT_C std::uint16_t vyxnmail_SendMessage(MailRequest* request, MailStatusCallback callback);
