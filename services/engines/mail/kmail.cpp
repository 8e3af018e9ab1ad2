// services/engines/mail/kmail.cpp — QanKMail: vyxnmail_SendMessage composes
// one memo in the user's mail file and writes it into the router mailbox of
// the mail server.

#include "services/engines/mail/vyxnmail.h"

#include "services/engines/mail/client/mailclient.h"

#include "core/util/file.h"
#include "core/util/filepath.h"

#include <cstring>
#include <string>

namespace mc = mailclient;

namespace {

constexpr std::size_t kBodyChars = kMailBodySize - 1;
constexpr std::size_t kEnvironmentSize = 256;
constexpr std::uint32_t kAttachFlags = 0x1F00;
constexpr std::uint32_t kWriteFlags = 4;
constexpr const char* kFileItem = "$FILE";

std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// What one call holds, freed in the order of the end step whatever step it
// ended at.
struct Call {
    bool clientUp = false;
    mc::Database* mailFile = nullptr;
    mc::Message* message = nullptr;
    mc::TextList* list1 = nullptr;   // owned until the message takes it
    mc::TextList* list2 = nullptr;
    mc::Body* body = nullptr;
    mc::Database* router = nullptr;

    ~Call()
    {
        mc::freeTextList(list1);
        mc::freeTextList(list2);
        mc::closeMessage(message);
        mc::freeBody(body);
        mc::closeDatabase(router);
        mc::closeDatabase(mailFile);
        if (clientUp)
            mc::terminate();
    }
};

// Line feeds become zero bytes; bytes of a multi-byte character are stepped
// over whole, so that no trail byte is ever taken for one.
void lineFeedsToZeros(std::string* body)
{
    for (std::size_t i = 0; i < body->size();) {
        const auto c = static_cast<unsigned char>((*body)[i]);
        const std::size_t step = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (c == '\n')
            (*body)[i] = '\0';
        i += step;
    }
}

std::uint16_t send(MailRequest* r, MailStatusCallback post)
{
    Call call;
    // 1-2. The client and its user.
    mc::Status status = mc::initialise();
    if (status != mc::kOk) {
        post(r, 1, kMailMsgInitFailed, static_cast<unsigned>(status));
        return status;
    }
    call.clientUp = true;
    std::string user;
    if ((status = mc::userName(&user)) != mc::kOk) {
        post(r, 1, kMailMsgNoUser, static_cast<unsigned>(status));
        return status;
    }
    post(r, 2, kMailMsgReady, user.c_str());

    // 3-4. The body, and the time it was composed.
    std::string body = fieldText(r->achBody, kBodyChars);
    mc::TimeDate composed{};
    std::string composedText;
    if ((status = mc::currentTime(&composed)) != mc::kOk || (status = mc::timeToText(composed, &composedText)) != mc::kOk) {
        post(r, 1, kMailMsgTimeFailed, static_cast<unsigned>(status));
        return status;
    }
    const std::size_t bodyLength = body.size();
    lineFeedsToZeros(&body);

    // 5. Where the mail goes from.
    std::string server;
    std::string mailFile;
    if (!mc::environment("MailServer", &server) || server.size() >= kEnvironmentSize) {
        post(r, 1, kMailMsgNoMailServer);
        return kMailStatusNotConfigured;
    }
    if (!mc::environment("MailFile", &mailFile) || mailFile.size() >= kEnvironmentSize) {
        post(r, 1, kMailMsgNoMailFile);
        return kMailStatusNotConfigured;
    }

    // 6-7. The mail file and the message in it.
    std::string path;
    if ((status = mc::networkPath(server, mailFile, &path)) != mc::kOk
        || (status = mc::openMailFile(path, &call.mailFile)) != mc::kOk) {
        post(r, 1, kMailMsgFileOpenFailed, static_cast<unsigned>(status), path.c_str(), server.c_str());
        return status;
    }
    post(r, 2, kMailMsgFileOpen, path.c_str(), server.c_str());
    if ((status = mc::createMessage(call.mailFile, &call.message)) != mc::kOk) {
        post(r, 1, kMailMsgCreateFailed, static_cast<unsigned>(status));
        return status;
    }

    // 8-10. The recipients with an address, into both lists.
    const MailRecipient* recipients = r->dwRecipientCount ? r->pRecipients.get() : nullptr;
    const std::uint32_t recipientCount = recipients ? r->dwRecipientCount : 0;
    unsigned withAddress = 0;
    for (std::uint32_t i = 0; i < recipientCount; ++i)
        if (recipients[i].achAddress[0])
            ++withAddress;
    if (withAddress == 0) {
        post(r, 1, kMailMsgNoRecipients);
        return kMailStatusNotConfigured;
    }
    if ((status = mc::allocateTextList(&call.list1)) != mc::kOk) {
        post(r, 1, kMailMsgList1Failed, static_cast<unsigned>(status));
        return status;
    }
    if ((status = mc::allocateTextList(&call.list2)) != mc::kOk) {
        post(r, 1, kMailMsgList2Failed, static_cast<unsigned>(status));
        return status;
    }
    post(r, 2, kMailMsgRecipientCount, withAddress);
    std::size_t in1 = 0, in2 = 0;
    for (std::uint32_t i = 0; i < recipientCount; ++i) {
        const MailRecipient& e = recipients[i];
        if (!e.achAddress[0])
            continue;
        const std::string name = fieldText(e.achName, sizeof e.achName);
        const std::string address = fieldText(e.achAddress, sizeof e.achAddress);
        post(r, 2, kMailMsgRecipient, name.c_str(), address.c_str());
        if ((status = mc::addToTextList(call.list2, in2, address.c_str(), address.size())) != mc::kOk) {
            post(r, 1, kMailMsgAdd2Failed, static_cast<unsigned>(status));
            continue;
        }
        ++in2;
        if ((status = mc::addToTextList(call.list1, in1, address.c_str(), address.size())) != mc::kOk)
            post(r, 1, kMailMsgAdd1Failed, static_cast<unsigned>(status));
        else
            ++in1;
    }
    // 11. Nobody to send to.
    if (in1 == 0)
        return status;

    // 12. The recipients item and the send-to item; the lists go to the message.
    if ((status = mc::addRecipients(call.message, call.list1)) != mc::kOk) {
        post(r, 1, kMailMsgRecipientsItem, static_cast<unsigned>(status));
        return status;
    }
    call.list1 = nullptr;
    if ((status = mc::addHeaderList(call.message, mc::kItemSendTo, call.list2)) != mc::kOk) {
        post(r, 1, kMailMsgSendToItem, static_cast<unsigned>(status));
        return status;
    }
    call.list2 = nullptr;

    // 13. The header items, in order.
    const std::string subject = fieldText(r->achSubject, sizeof r->achSubject);
    const char* priority = r->lPriority == 0 ? "L" : r->lPriority == 2 ? "H" : "N";
    struct HeaderItem {
        int item;
        const void* value;
        std::size_t length;
        unsigned failure;
    } const items[] = {
        {mc::kItemForm, "Memo", 4, kMailMsgFormItem},
        {mc::kItemSender, user.data(), user.size(), kMailMsgSenderItem},
        {mc::kItemSubject, subject.data(), subject.size(), kMailMsgSubjectItem},
        {mc::kItemDeliveryPriority, priority, 1, kMailMsgPriorityItem},
        {mc::kItemDeliveryReport, "B", 1, kMailMsgReportItem},
        {mc::kItemComposedDate, &composed, sizeof composed, kMailMsgComposedItem},
    };
    for (const HeaderItem& h : items) {
        if ((status = mc::addHeader(call.message, h.item, h.value, h.length)) != mc::kOk) {
            post(r, 1, h.failure, static_cast<unsigned>(status));
            return status;
        }
    }
    if (const std::string id = fieldText(r->achMessageId, sizeof r->achMessageId); !id.empty())
        mc::addHeader(call.message, mc::kItemMessageId, id.data(), id.size());

    // 14. The body, in one piece of the length measured before.
    if ((status = mc::createBody(&call.body)) != mc::kOk) {
        post(r, 1, kMailMsgBodyCreate, static_cast<unsigned>(status));
        return status;
    }
    if ((status = mc::appendBody(call.body, body.data(), bodyLength)) != mc::kOk) {
        post(r, 1, kMailMsgBodyAppend, static_cast<unsigned>(status));
        return status;
    }
    if ((status = mc::addBody(call.message, call.body, bodyLength)) != mc::kOk) {
        post(r, 1, kMailMsgBodyAdd, static_cast<unsigned>(status));
        return status;
    }

    // 15. The posted date.
    mc::TimeDate posted{};
    if ((status = mc::currentTime(&posted)) != mc::kOk
        || (status = mc::addHeader(call.message, mc::kItemPostedDate, &posted, sizeof posted)) != mc::kOk) {
        post(r, 1, kMailMsgPostedItem, static_cast<unsigned>(status));
        return status;
    }

    // 16. The attachments that exist.
    const MailAttachment* attachments = r->dwAttachmentCount ? r->pAttachments.get() : nullptr;
    const std::uint32_t attachmentCount = attachments ? r->dwAttachmentCount : 0;
    for (std::uint32_t i = 0; i < attachmentCount; ++i) {
        const std::string file = fieldText(attachments[i].achPath, sizeof attachments[i].achPath);
        if (file.empty() || !vyxutil_fileDoesFileExist(file.c_str()))
            continue;
        char folder[kMailPathSize] = {};
        char name[kMailPathSize] = {};
        vyxutil_utlParseFileName(name, folder, file.c_str());
        post(r, 2, kMailMsgAttachment, file.c_str());
        const mc::Status attached = mc::attachFile(call.message, kFileItem, file, name, kAttachFlags);
        if (attached != mc::kOk)
            post(r, 1, kMailMsgAttachFailed, static_cast<unsigned>(attached));
    }

    // 17. The router mailbox of the mail server.
    post(r, 2, kMailMsgSending);
    std::string routerPath;
    if ((status = mc::networkPath(server, mc::kRouterMailbox, &routerPath)) != mc::kOk
        || (status = mc::openDatabase(routerPath, &call.router)) != mc::kOk) {
        post(r, 1, kMailMsgRouterFailed, static_cast<unsigned>(status));
        return status;
    }

    // 18. Into the router mailbox under a new originator, then back.
    std::uintptr_t database = 0, noteId = 0, originator = 0, fresh = 0;
    mc::getProperty(call.message, mc::kPropNoteId, &noteId);
    mc::getProperty(call.message, mc::kPropDatabase, &database);
    mc::getProperty(call.message, mc::kPropOriginatorId, &originator);
    if ((status = mc::newOriginatorId(call.router, &fresh)) != mc::kOk) {
        post(r, 1, kMailMsgOriginatorFailed, static_cast<unsigned>(status));
        return status;
    }
    mc::setProperty(call.message, mc::kPropDatabase, reinterpret_cast<std::uintptr_t>(call.router));
    mc::setProperty(call.message, mc::kPropNoteId, 0);
    mc::setProperty(call.message, mc::kPropOriginatorId, fresh);
    // The server's taking of the message goes to the caller at once, with
    // the addresses it refused (blank-separated).
    struct Taken {
        MailRequest* request;
        MailStatusCallback post;
    } taken{r, post};
    mc::onTaken(
        [](void* context, const std::vector<std::string>& refused) {
            const auto* t = static_cast<Taken*>(context);
            std::string addresses;
            for (const std::string& a : refused)
                addresses += (addresses.empty() ? "" : " ") + a;
            t->post(t->request, 2, kMailMsgTaken, addresses.c_str());
        },
        &taken);
    status = mc::writeMessage(call.message, kWriteFlags);
    mc::onTaken(nullptr, nullptr);
    if (status != mc::kOk) {
        for (const std::string& refused : mc::lastRefused()) {
            const auto open = refused.find(" (");
            const std::string address = refused.substr(0, open);
            const std::string answer = open == std::string::npos ? std::string() : refused.substr(open + 2, refused.size() - open - 3);
            post(r, 1, kMailMsgRefused, address.c_str(), answer.c_str());
        }
        post(r, 1, kMailMsgWriteFailed, static_cast<unsigned>(status), mc::lastErrorText().c_str());
        if (status != mc::kErrRefused)
            return status;
    }
    mc::setProperty(call.message, mc::kPropDatabase, database);
    mc::setProperty(call.message, mc::kPropNoteId, noteId);
    mc::setProperty(call.message, mc::kPropOriginatorId, originator);
    return status;
}

void silent(MailRequest*, int, unsigned, ...) {}

} // namespace

std::uint16_t vyxnmail_SendMessage(MailRequest* request, MailStatusCallback callback)
{
    if (!request)
        return mc::kErrBadHandle;
    try {
        return send(request, callback ? callback : silent);
    } catch (...) {
        return mc::kErrDelivery;
    }
}
