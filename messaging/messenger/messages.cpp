// messaging/messenger/messages.cpp — the two queues, sending a message in
// either format and hearing how it went, and receiving messages.

#include "messaging/messenger/messenger.h"

#include "core/util/vyxtime.h"
#include "platform/langlib.h"
#include "platform/utf16.h"

#include <ctime>
#include <strings.h>

namespace prly::messenger {

namespace {

constexpr std::size_t kTimeTextBuffer = 33;
constexpr UINT kLabelPriority = 15500;   // then the code's and the text's, the five priority names
constexpr std::size_t kLabelCount = 8;
constexpr std::size_t kLabelLimit = 32;
// Any reason but 0 makes the sender's imClosed report a failure, which is all this value has to
// achieve there.
constexpr std::int32_t kUnreadableBlock = static_cast<std::int32_t>(0x80000001u);

plat::Variant timeText(std::int32_t when)
{
    // Zeroed first, so that the text is empty if the formatter writes nothing.
    char text[kTimeTextBuffer] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, when);
    return plat::Variant::ofText(text);
}

std::int32_t now() { return static_cast<std::int32_t>(std::time(nullptr)); }

} // namespace

// Maps format 0 to the text type and 1 to the data type; any other format gives -1. formatOfImType
// is the inverse, and imReceived refuses a conversation for which that one gives -1.
std::int32_t imTypeOfFormat(std::int32_t format)
{
    return format == 0 ? static_cast<std::int32_t>(kImTypeText) : format == 1 ? kImTypeVyx : -1;
}

std::int32_t formatOfImType(std::uint32_t imType)
{
    return imType == kImTypeText ? 0 : imType == kImTypeVyx ? 1 : -1;
}

// The list takes the record over and stamps it with its own queue id. The reference stays good
// until the record is removed, since the list holds pointers and the record itself does not move.
CVyxMsg& CVyxMsgList::append(std::unique_ptr<CVyxMsg> record)
{
    record->queueId = queueId_;
    records_.push_back(std::move(record));
    return *records_.back();
}

void CVyxMsgList::remove(const CVyxMsg* record)
{
    records_.remove_if([record](const std::unique_ptr<CVyxMsg>& r) { return r.get() == record; });
}

// A negative component id matches every component: find(-1, 7) gives the first record with message
// id 7, while find(3, 7) also wants component 3.
CVyxMsg* CVyxMsgList::find(std::int32_t componentId, std::int32_t messageId)
{
    for (auto& r : records_)
        if (r->messageId == messageId && (componentId < 0 || r->componentId == componentId))
            return r.get();
    return nullptr;
}

// The serial is given before a sent message has its message id, and listeners keep it in place of
// a pointer. Null means that the record was deleted meanwhile, so each event handler has to expect
// it.
CVyxMsg* CVyxMsgList::bySerial(std::uint64_t serial)
{
    for (auto& r : records_)
        if (r->serial == serial)
            return r.get();
    return nullptr;
}

std::size_t CVyxMessenger::queueSize(std::int16_t queueId)
{
    auto held = hold();
    // Any id but 0 counts as the sending queue here; unlike the interface methods, no id is
    // refused.
    return (queueId == 0 ? receivingQueue_ : sendingQueue_).size();
}

std::int32_t CVyxMessenger::lastMessageId(std::int16_t queueId)
{
    auto held = hold();
    const CVyxMsg* last = (queueId == 0 ? receivingQueue_ : sendingQueue_).last();
    return last ? last->messageId : -1;
}

TextLabels loadTextLabels()
{
    TextLabels labels;
    // The order has to follow the string ids: slot 0 is loaded from 15500, slot 2 from 15502, and
    // the five priority names from 15503 to 15507.
    std::string* slots[kLabelCount] = {&labels.priority,         &labels.code,
                                       &labels.text,             &labels.priorityNames[0],
                                       &labels.priorityNames[1], &labels.priorityNames[2],
                                       &labels.priorityNames[3], &labels.priorityNames[4]};
    // A string the table lacks stays empty.
    if (const plat::ModuleHandle table = plat::openLanguageLibrary("QanPrly", "ENU")) {
        for (std::size_t i = 0; i < kLabelCount; ++i)
            if (plat::loadString(table, kLabelPriority + static_cast<UINT>(i), *slots[i]) == 0)
                *slots[i] = cutText(*slots[i], kLabelLimit);
        plat::unloadModule(table);
    }
    return labels;
}

TextLabels CVyxMessenger::labels()
{
    // Loaded at the first use and kept, even when the language library was missing and every label
    // is empty.
    if (!labels_)
        labels_ = std::make_unique<TextLabels>(loadTextLabels());
    return *labels_;
}

// --- members ---

HRESULT CVyxMessenger::SetReceiveFormat(SHORT sQId, SHORT sFormat, VARIANT_BOOL bOnOff)
{
    if (sQId != vyxQDefaultReceiving || sFormat < 0 || sFormat > 1)
        return E_INVALIDARG;
    auto held = hold();
    // Only VARIANT_TRUE, which is -1 and so 0xFFFF in 16 bits, turns a format on; a plain 1 turns
    // it off.
    receiveFormats_[sFormat] = static_cast<std::uint16_t>(bOnOff) == 0xFFFF ? 1 : 0;
    return S_OK;
}

HRESULT CVyxMessenger::GetReceiveFormat(SHORT sQId, SHORT sFormat, VARIANT_BOOL* pbOnOff)
{
    if (sQId != vyxQDefaultReceiving || sFormat < 0 || sFormat > 1)
        return E_INVALIDARG;
    if (pbOnOff == nullptr)
        return E_POINTER;
    auto held = hold();
    *pbOnOff = receiveFormats_[sFormat] ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return S_OK;
}

HRESULT CVyxMessenger::DeleteMessageFromQ(SHORT sQId, LONG lCompId, LONG lMsgId)
{
    if (sQId != 0 && sQId != 1)
        return E_INVALIDARG;
    auto held = hold();
    CVyxMsgList& queue = sQId == 0 ? receivingQueue_ : sendingQueue_;
    // Message id 0 empties the whole queue, whatever the component id. A message that is not found
    // is no error either, so deleting twice gives S_OK both times.
    if (lMsgId == 0)
        queue.clear();
    else if (CVyxMsg* found = queue.find(lCompId, lMsgId))
        queue.remove(found);
    return S_OK;
}

HRESULT CVyxMessenger::GetOriginatorName(SHORT sQId, LONG lCompId, LONG lMsgId, BSTR* pbstrOriginatorName)
{
    // Only received messages have an originator, and id 0, which means the whole queue in
    // DeleteMessageFromQ, names no single message here.
    if (sQId != 0 || lMsgId == 0)
        return E_INVALIDARG;
    if (pbstrOriginatorName == nullptr)
        return E_POINTER;
    *pbstrOriginatorName = nullptr;
    auto held = hold();
    const CVyxMsg* found = receivingQueue_.find(lCompId, lMsgId);
    if (!found)
        return E_FAIL;   // no such message (any more)
    *pbstrOriginatorName =
        plat::SysAllocStringLen(found->originator.data(), static_cast<UINT>(found->originator.size()));
    return *pbstrOriginatorName ? S_OK : E_OUTOFMEMORY;
}

// Queues the message, finds the partner and opens a conversation; the content itself is sent
// later, from imOpened. S_OK therefore does not mean delivered: a failure after this point is told
// by an event.
HRESULT CVyxMessenger::SendMessagingMessage(SHORT sQId, LONG lCompId, SHORT sFormat, SHORT sMsgType,
                                            SHORT sMsgSubType, SHORT sListType, BSTR bstrDestination, BSTR bstrText,
                                            SHORT sPriority, LONG lCode, VARIANT vtAddlData)
{
    if (sQId != vyxQDefaultSending || sFormat < 0 || sFormat > 1)
        return E_INVALIDARG;
    auto record = std::make_unique<CVyxMsg>();
    record->format = sFormat;
    record->msgType = sMsgType;
    record->msgSubType = sMsgSubType;
    record->componentId = lCompId;
    record->priority = sPriority;
    record->code = lCode;
    record->text = cutText(plat::bstrToUtf8(bstrText), kTextBuffer - 1);
    // The references are kept only when the message type carries them, some were given and they
    // could be read; otherwise the message goes without them.
    if (carriesReferences(sMsgType, sMsgSubType) && vtAddlData.vt != VT_EMPTY &&
        referenceRecords(vtAddlData, record->referenceData))
        record->dataLength = static_cast<std::uint32_t>(record->referenceData.size());
    std::uint64_t serial = 0;
    {
        auto held = hold();
        // The serial is copied out because the record is moved into the queue, where another call
        // may delete it as soon as the lock is released. From here on it is reached through
        // bySerial.
        record->serial = serial = nextSerial_++;
        sendingQueue_.append(std::move(record));
    }

    // The partner: a name resolved now, or a person of a contact list.
    const std::u16string destination(plat::bstrView(bstrDestination));
    std::unique_ptr<PLYNUser> partner;
    bool reachable = true;
    if (sListType == 2) {
        // The wait for the resolver runs before the lock is taken, so other calls and events can
        // go on meanwhile.
        const std::shared_ptr<ResolveWait> wait = resolveAndWait(userResolver_.get(), destination, false);
        if (!wait)
            return E_FAIL;
        auto held = hold();
        if (!wait->ok)
            return E_FAIL;
        // A lookup that worked but found no user is not an error of the call: it ends in the
        // failure event below, while a failed lookup returns E_FAIL.
        if (wait->user)
            partner = std::move(wait->user);
        else
            reachable = false;
    } else {
        auto held = hold();
        CVyxPLYNPeopleList* list = listOf(sListType);
        if (!list)
            return E_FAIL;
        const std::string id = plat::toUtf8(destination);
        CVyxPLYNPerson* person = nullptr;
        // User ids compare without regard to ASCII case, so "Alice" finds "alice"; the first match
        // is taken.
        for (CVyxPLYNPerson& p : list->persons)
            if (::strcasecmp(p.userId.c_str(), id.c_str()) == 0) {
                person = &p;
                break;
            }
        if (!person)
            return E_FAIL;
        if (person->user && (person->status == 4 || person->status == 2))
            partner = std::make_unique<PLYNUser>(*person->user);
        else
            reachable = false;
    }
    // The event carries message id 0, because an id is given only further down, when a
    // conversation is opened. It is raised with no lock held.
    if (!reachable || !im_) {
        Outbox out;
        out.add(kOnMessageFailed, plat::Variant::ofI2(1), plat::Variant::ofI4(0), plat::Variant::ofI4(lCompId));
        raise(out);
        return S_OK;
    }

    auto im = std::make_unique<Im>(im_->createIm(*partner, kImEncryption, static_cast<std::uint32_t>(imTypeOfFormat(sFormat))));
    auto listener = std::make_unique<CVyxMsgListener>(*this, 1, serial, std::move(im));
    // Moving the unique_ptr into listeners_ does not move the listener, so this pointer stays good
    // for the calls below.
    CVyxMsgListener* conversation = listener.get();
    // Registered before open, so that no event of the opening is missed.
    conversation->im().addImListener(conversation);
    {
        auto held = hold();
        if (CVyxMsg* sent = sendingQueue_.bySerial(serial)) {
            sent->session = true;
            sent->messageId = newMessageId();
        }
        listeners_.push_back(std::move(listener));
        // Opened while the lock is held: imOpened and openImFailed take the same lock first, so
        // they cannot run before the record has its message id and the listener is in listeners_.
        conversation->im().open();
    }
    return S_OK;
}

// --- a conversation's events (the dispatcher thread) ---

void CVyxMessenger::retire(CVyxMsgListener* listener)
{
    // From here on the conversation brings no further events to this listener.
    listener->im().removeImListener(listener);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->get() == listener) {
            retired_.push_back(std::move(*it));
            listeners_.erase(it);
            return;
        }
}

// Conversations that ended in an earlier event go now that no call of
// theirs is under way.
void CVyxMessenger::retired() { retired_.clear(); }

// The conversation stands, so the queued message goes out. A record deleted before this moment is
// not sent.
void CVyxMsgListener::imOpened(ImEvent)
{
    auto held = m_.hold();
    m_.retired();
    CVyxMsg* record = queueId_ == 1 ? m_.sendingQueue_.bySerial(serial_) : nullptr;
    if (!record)
        return;
    record->time = now();
    if (record->format == 1) {
        PLYNStream block;
        // A message of type 0 goes with an empty block; its type and subtype still travel beside
        // it.
        if (record->msgType != 0) {
            DataBlock b;
            b.componentId = static_cast<std::uint32_t>(record->componentId);
            b.priority = record->priority;
            b.code = static_cast<std::uint32_t>(record->code);
            b.text = record->text;
            if (carriesReferences(record->msgType, record->msgSubType))
                b.references = record->referenceData;
            block = writeDataBlock(b);
        }
        im_->sendData(true, static_cast<std::uint16_t>(record->msgType), static_cast<std::uint16_t>(record->msgSubType),
                      block);
        // The data form stays open for the receiver to close. The reason it gives arrives in
        // imClosed, where 0 becomes kOnMessageSent and anything else kOnMessageFailed.
        return;
    }
    // The text form has no fields beside the text, so priority and code can only go inside it,
    // under the labels and when the header is switched on. Type 0 sends an empty text.
    const std::string text = record->msgType != 0
                                 ? composeText(record->text, m_.textHeaderOn_, record->priority, record->code,
                                               m_.labels())
                                 : std::string();
    im_->sendText(true, plat::toUtf16(text));
    // The text form waits for no answer: it is closed and retired within this same event.
    im_->close(0);
    record->session = false;
    m_.retire(this);
}

// The event is put together under the lock, while the record is sure to exist, and raised after
// the lock is released. The other handlers here follow the same pattern.
void CVyxMsgListener::openImFailed(ImEvent)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.retired();
        CVyxMsg* record = queueId_ == 1 ? m_.sendingQueue_.bySerial(serial_) : nullptr;
        if (!record)
            return;
        // Whatever the reason, the message did not go: the caller hears it.
        out.add(kOnMessageFailed, plat::Variant::ofI2(1), plat::Variant::ofI4(record->messageId),
                plat::Variant::ofI4(record->componentId));
    }
    m_.raise(out);
}

// Ends a conversation of either queue. Only a sent message raises an event, as a received one was
// already announced by textReceived or dataReceived.
void CVyxMsgListener::imClosed(ImEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.retired();
        // May be null when the message was deleted during the conversation; no event is raised
        // then, but the listener is retired all the same.
        CVyxMsg* record =
            queueId_ == 1 ? m_.sendingQueue_.bySerial(serial_) : m_.receivingQueue_.bySerial(serial_);
        if (record && queueId_ == 1)
            out.add(e.getReason() == 0 ? kOnMessageSent : kOnMessageFailed, plat::Variant::ofI2(1),
                    plat::Variant::ofI4(record->messageId), plat::Variant::ofI4(record->componentId));
        if (record)
            record->session = false;
        m_.retire(this);
    }
    m_.raise(out);
}

void CVyxMsgListener::textReceived(ImEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.retired();
        CVyxMsg* record = queueId_ == 0 ? m_.receivingQueue_.bySerial(serial_) : nullptr;
        // A text arriving in a conversation that was opened for data is ignored, and the
        // conversation stays as it is.
        if (!record || record->format != 0)
            return;
        // Type, component, priority and code are all read out of the text itself, and the record
        // keeps only the body that remains.
        TextHeader h = readTextHeader(plat::toUtf8(e.getText()));
        record->text = h.body;
        record->msgType = h.msgType;
        record->msgSubType = h.msgSubType;
        record->componentId = h.componentId;
        record->priority = h.priority;
        record->code = h.code;
        record->time = now();
        out.add(kOnMessageReceived, plat::Variant::ofI2(0), plat::Variant::ofI4(record->messageId),
                plat::Variant::ofI4(record->componentId), plat::Variant::ofI2(record->msgType),
                plat::Variant::ofI2(record->msgSubType), plat::Variant::ofI2(record->priority),
                plat::Variant::ofI4(record->code), utf8Variant(record->text), timeText(record->time), plat::Variant());
        // One conversation carries one message, so it ends after the first text.
        im_->close(0);
        record->session = false;
        m_.retire(this);
    }
    // This still uses m_ after retire, which works because the listener is only set aside and not
    // yet freed.
    m_.raise(out);
}

// The counterpart of the data form in imOpened: type and subtype come from the event, all other
// fields from the block.
void CVyxMsgListener::dataReceived(ImEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.retired();
        CVyxMsg* record = queueId_ == 0 ? m_.receivingQueue_.bySerial(serial_) : nullptr;
        if (!record || record->format != 1)
            return;
        DataBlock block;
        if (!readDataBlock(e.getData(), block)) {
            // Nothing to deliver: the sender learns that it did not arrive.
            im_->close(kUnreadableBlock);
            record->session = false;
            m_.retire(this);
            return;
        }
        record->text = block.text;
        // The sender casts its signed type to 16 unsigned bits and this cast undoes it: -1 travels
        // as 65535 and is -1 again here.
        record->msgType = static_cast<std::int16_t>(e.getDataType());
        record->msgSubType = static_cast<std::int16_t>(e.getDataSubType());
        record->componentId = static_cast<std::int32_t>(block.componentId);
        record->priority = block.priority;
        record->code = static_cast<std::int32_t>(block.code);
        record->time = now();
        plat::Variant references;
        // For other message types the references of a block are not looked at, and the event's
        // last argument stays empty.
        if (carriesReferences(record->msgType, record->msgSubType)) {
            record->dataLength = static_cast<std::uint32_t>(block.references.size());
            referenceArray(block.references, &references);
        }
        out.add(kOnMessageReceived, plat::Variant::ofI2(0), plat::Variant::ofI4(record->messageId),
                plat::Variant::ofI4(record->componentId), plat::Variant::ofI2(record->msgType),
                plat::Variant::ofI2(record->msgSubType), plat::Variant::ofI2(record->priority),
                plat::Variant::ofI4(record->code), utf8Variant(record->text), timeText(record->time),
                std::move(references));
        // Reason 0 tells the sender that the block was read; its imClosed turns that into
        // kOnMessageSent.
        im_->close(0);
        record->session = false;
        m_.retire(this);
    }
    m_.raise(out);
}

// An incoming conversation, on the connection's thread.
void CVyxCommunityService::imReceived(ImEvent e, std::int32_t* acceptCode)
{
    // The type of the conversation fixes the record's format for good; textReceived and
    // dataReceived later check against it.
    const std::int32_t format = formatOfImType(e.getIm().getImType());
    {
        auto held = m_.hold();
        // The sign is tested first, so -1 never reaches the array as an index. acceptCode is left
        // untouched on this way out.
        if (format < 0 || !m_.receiveFormats_[format])
            return;   // not taken: the sender hears that it was refused
    }
    auto im = std::make_unique<Im>(e.getIm());
    const std::string originator = cutText(plat::toUtf8(im->getPartner().getNickName()), kOriginatorBuffer - 1);
    std::uint64_t serial = 0;
    {
        auto held = m_.hold();
        // Taken ahead of the record, because the listener needs the serial when it is constructed.
        serial = m_.nextSerial_++;
    }
    auto listener = std::make_unique<CVyxMsgListener>(m_, 0, serial, std::move(im));
    CVyxMsgListener* conversation = listener.get();
    conversation->im().addImListener(conversation);
    // Held to the end of the method, so that the record and its listener appear together to anyone
    // who takes the lock.
    auto held = m_.hold();
    auto record = std::make_unique<CVyxMsg>();
    record->serial = serial;
    record->session = true;
    // The message id exists before any content has arrived; text, type and time are filled in by
    // textReceived or dataReceived.
    record->messageId = m_.newMessageId();
    record->format = static_cast<std::int16_t>(format);
    record->originator = plat::toUtf16(originator);
    m_.receivingQueue_.append(std::move(record));
    m_.listeners_.push_back(std::move(listener));
    *acceptCode = 0;
}

} // namespace prly::messenger
