// messaging/services/storage/wdqstor.cpp — the storage channel, its bodies
// and the storage one-time messages.

#include "messaging/services/storage/wdqstor.h"

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmirt.h"
#include "platform/tracelog.h"

#include <cstdarg>
#include <cstdio>

namespace prly {

// Turns storage requests, answers and one-time messages into marshalled bodies and back. A get,
// set or remove fills a request body and sends it on the channel. An arriving channel message is
// dispatched by its type to a handler, which parses the answer and calls an overridable hook only
// if the body could be read. The request id is what ties an answer to its request; it is carried
// here but not tracked. A channel reports itself open only after the version check, and the
// one-time messages travel apart from it with their own manager.
ConfigTrace::ConfigTrace(const char* key) : on_(OzmiControlFlag(key, "Config")), label_(key) {}

void ConfigTrace::print(const char* format, ...) const
{
    // The flag was read when the object was made, so a later change of the settings reaches only
    // objects made after it.
    if (!on_)
        return;
    char message[2048];
    // The label is padded or cut to 20 characters and followed by a space, so n is 21 and 2027
    // bytes remain for the text. WDQ_PROT_STORAGE_TRACE, 22 characters long, loses its last two.
    // Longer text is cut to fit, still terminated.
    const int n = std::snprintf(message, sizeof message, "%-20.20s ", label_);
    va_list args;
    va_start(args, format);
    std::vsnprintf(message + n, sizeof message - static_cast<std::size_t>(n), format, args);
    va_end(args);
    toolkitLog().logMessage(message, plat::kTraceError);
}

// --- bodies ---

void writeKeyList(OzmiNdr& w, const std::vector<std::uint32_t>& keys)
{
    // The keys 7 and 9 become 00000002 00000007 00000009. An empty list is still written, as a
    // count of 0.
    w.putLong(static_cast<std::uint32_t>(keys.size()), true);
    for (std::uint32_t k : keys)
        w.putLong(k, true);
}

bool readKeyList(OzmiNdr& r, std::vector<std::uint32_t>& keys)
{
    std::uint32_t n = 0;
    // The count is checked before it sizes the vector. Dividing the bytes left avoids n * 4, which
    // could wrap in 32 bits. With 8 bytes left, a count of 2 passes and 3 is refused.
    if (!r.getLong(n, true) || n > r.remaining() / 4)
        return false;
    keys.resize(n);
    // The check above guarantees four bytes for each key, so these results need no test. Bytes
    // after the last key are left unread and are no error.
    for (std::uint32_t& k : keys)
        r.getLong(k, true);
    return true;
}

namespace {

void writeHead(OzmiNdr& w, const StorageRequestBody& b)
{
    w.putLong(b.requestId, true);
    if (b.withId)
        b.id.marshal(w);
}

// Nothing in the bytes tells whether a wire id follows, so withId must be set before reading. With
// the wrong setting, part of the id would be taken for the list, or the reverse.
bool readHead(OzmiNdr& r, StorageRequestBody& b)
{
    return r.getLong(b.requestId, true) && (!b.withId || b.id.unmarshal(r));
}

void writeAttributeList(OzmiNdr& w, const std::vector<OzmiAttribute>& list)
{
    // The pointers borrow from the caller's list and are used only during this call.
    std::vector<const OzmiAttribute*> pointers;
    for (const OzmiAttribute& a : list)
        pointers.push_back(&a);
    marshalAttributes(w, pointers);
}

} // namespace

void StorageRequestBody::writeKeys(OzmiNdr& w) const
{
    writeHead(w, *this);
    writeKeyList(w, keys);
}

void StorageRequestBody::writeAttributes(OzmiNdr& w) const
{
    writeHead(w, *this);
    writeAttributeList(w, attributes);
}

bool StorageRequestBody::readKeys(OzmiNdr& r) { return readHead(r, *this) && readKeyList(r, keys); }
bool StorageRequestBody::readAttributes(OzmiNdr& r) { return readHead(r, *this) && unmarshalAttributes(r, attributes); }

void StorageAnswerBody::writeGet(OzmiNdr& w) const
{
    // A get answer starts with the same request id and result as a set answer, so writeSet serves
    // as the common head.
    writeSet(w);
    writeAttributeList(w, attributes);
}

void StorageAnswerBody::writeSet(OzmiNdr& w) const
{
    w.putLong(requestId, true);
    w.putLong(result, true);
}

void StorageAnswerBody::writeRemove(OzmiNdr& w) const
{
    writeSet(w);
    writeKeyList(w, keys);
}

// Reading stops at the first part that fails, which can leave the earlier fields filled. The
// handlers therefore discard the body on false.
bool StorageAnswerBody::readGet(OzmiNdr& r) { return readSet(r) && unmarshalAttributes(r, attributes); }
bool StorageAnswerBody::readSet(OzmiNdr& r) { return r.getLong(requestId, true) && r.getLong(result, true); }
bool StorageAnswerBody::readRemove(OzmiNdr& r) { return readSet(r) && readKeyList(r, keys); }

// --- the channels ---

WdqBaseStorageCnl::WdqBaseStorageCnl(WdqkCnlMgr* manager, std::uint32_t prType)
    : WdqkChannel(manager, kStorageSvcType, prType, kStorageVersion)
{
}

void WdqBaseStorageCnl::created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t)
{
    trace_.print("WdqBaseStorageCnl::created");
}

void WdqBaseStorageCnl::accepted(const OzmiOpaque&, const WdqkLoginInfo&)
{
    trace_.print("WdqBaseStorageCnl::accepted");
}

void WdqBaseStorageCnl::receivedOnChannel(std::uint16_t msgType, const OzmiOpaque& data, bool)
{
    // The reader works directly over the received bytes, so a handler must finish with it before
    // returning.
    OzmiNdr r(data.length(), data.data());
    switch (msgType) {
    case kStorageGet:
        handleGet(r);
        break;
    case kStorageGetAnswer:
        handleGetAnswer(r);
        break;
    case kStorageSet:
        handleSet(r);
        break;
    case kStorageSetAnswer:
        handleSetAnswer(r);
        break;
    case kStorageRemove:
        handleRemove(r);
        break;
    case kStorageRemoveAnswer:
        handleRemoveAnswer(r);
        break;
    default:
        connectionTrace().print("invalid message type sent");
        break;
    }
}

int WdqBaseStorageCnl::destroyed(std::uint32_t, const OzmiOpaque&)
{
    trace_.print("WdqBaseStorageCnl::destroyed");
    return 1;
}

// The flag keys picks which of the body's two lists is written; the other is ignored. It has to
// agree with type, because the receiver chooses its parser by the type alone. The name is used
// only in the trace.
std::int32_t WdqStorageCnl::sendBody(std::uint16_t type, const char* name, const StorageRequestBody& body, bool keys)
{
    trace_.print("WdqStorageCnl::%s started", name);
    OzmiNdr w;
    if (keys)
        body.writeKeys(w);
    else
        body.writeAttributes(w);
    const std::int32_t code = send(type, OzmiOpaque(w.offset(), w.data(), false), false);
    trace_.print("WdqStorageCnl::%s ended", name);
    return code;
}

namespace {

StorageRequestBody requestOf(const WdqkChannel& c, std::uint32_t requestId)
{
    StorageRequestBody body;
    body.requestId = requestId;
    // The body's shape follows the protocol type of the channel, so callers need not know whether
    // a wire id is sent.
    body.withId = c.prType() == kStoragePrTypeWithId;
    return body;
}

} // namespace

// Returns the code of the send, not the result of the request; that comes later through onGet
// under the same request id.
std::int32_t WdqStorageCnl::get(std::uint32_t requestId, const std::vector<std::uint32_t>& keys)
{
    StorageRequestBody body = requestOf(*this, requestId);
    body.keys = keys;
    return sendBody(kStorageGet, "get", body, true);
}

std::int32_t WdqStorageCnl::set(std::uint32_t requestId, const std::vector<const OzmiAttribute*>& attributes)
{
    StorageRequestBody body = requestOf(*this, requestId);
    // Each attribute is put into the body by value, so the pointers are needed only during the
    // call. None of them may be null.
    for (const OzmiAttribute* a : attributes)
        body.attributes.emplace_back(*a);
    return sendBody(kStorageSet, "set", body, false);
}

std::int32_t WdqStorageCnl::remove(std::uint32_t requestId, const std::vector<std::uint32_t>& keys)
{
    StorageRequestBody body = requestOf(*this, requestId);
    body.keys = keys;
    return sendBody(kStorageRemove, "remove", body, true);
}

void WdqStorageCnl::created(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version)
{
    WdqBaseStorageCnl::created(data, peer, version);
    // With kStorageVersion at 1, a peer of version 0 is refused. The return skips opened, so a
    // derived class that sends its requests from there sends none on this channel.
    if (version < kStorageVersion) {
        close(kStorageVersionRefused, OzmiOpaque());
        return;
    }
    opened();
}

int WdqStorageCnl::destroyed(std::uint32_t reason, const OzmiOpaque& data)
{
    WdqBaseStorageCnl::destroyed(reason, data);
    trace_.print("WdqStorageCnl::destroyed");
    return 1;
}

// The client side answers no requests: one that arrives is traced and its body stays unread.
void WdqStorageCnl::handleGet(OzmiNdr&) { trace_.print("WdqStorageCnl::handleGet"); }
void WdqStorageCnl::handleSet(OzmiNdr&) { trace_.print("WdqStorageCnl::handleSet"); }
void WdqStorageCnl::handleRemove(OzmiNdr&) { trace_.print("WdqStorageCnl::handleRemove"); }

void WdqStorageCnl::handleGetAnswer(OzmiNdr& r)
{
    StorageAnswerBody body;
    if (!body.readGet(r)) {
        // The storage test searches the trace log for this exact text, so changing it breaks that
        // test.
        trace_.print("WdqStorageCnl::handleGet: protocol error");
        return;
    }
    // The attributes belong to the local body. A hook may move them out, but must not keep the
    // reference after it returns.
    onGet(body.requestId, body.result, body.attributes);
}

void WdqStorageCnl::handleSetAnswer(OzmiNdr& r)
{
    StorageAnswerBody body;
    if (!body.readSet(r)) {
        trace_.print("WdqStorageCnl::handleSet: protocol error");
        return;
    }
    onSet(body.requestId, body.result);
}

void WdqStorageCnl::handleRemoveAnswer(OzmiNdr& r)
{
    StorageAnswerBody body;
    if (!body.readRemove(r)) {
        trace_.print("WdqStorageCnl::handleOnRemove: protocol error");
        return;
    }
    onRemove(body.requestId, body.result, body.keys);
}

// The default hooks only trace; a derived class overrides them to use the answers.
void WdqStorageCnl::onGet(std::uint32_t, std::uint32_t, std::vector<OzmiAttribute>&)
{
    trace_.print("WdqStorageCnl::onGet");
}

void WdqStorageCnl::onSet(std::uint32_t, std::uint32_t) { trace_.print("WdqStorageCnl::onSet"); }

void WdqStorageCnl::onRemove(std::uint32_t, std::uint32_t, const std::vector<std::uint32_t>&)
{
    trace_.print("WdqStorageCnl::onRemove");
}

// --- one-time messages ---

WdqStorageClientOtm::WdqStorageClientOtm(WdqkOtmMngr* manager)
    : WdqkOtm(manager, kStorageOtmSvcType, kStorageOtmPrType, kStorageOtmVersion, WdqkId{}, 2)
{
}

std::uint32_t WdqStorageClientOtm::attach() { return send(kStorageAttach, OzmiOpaque(), false, 0); }
std::uint32_t WdqStorageClientOtm::detach() { return send(kStorageDetach, OzmiOpaque(), false, 0); }

std::uint32_t WdqStorageClientOtm::received(std::uint16_t msgType, const OzmiOpaque& data, std::uint32_t,
                                            const WdqkId&, std::uint32_t)
{
    std::vector<std::uint32_t> keys;
    OzmiNdr r(data.length(), data.data());
    // The type is tested first, so other bodies are never parsed. An update that announces 2 keys
    // with only 2 bytes after the count fails in readKeyList and is reported as not handled, just
    // like an unknown type.
    if (msgType != kStorageUpdated || !readKeyList(r, keys))
        return kCnlNotHandled;
    updated(keys);
    return 0;
}

WdqStorageServerOtm::WdqStorageServerOtm(WdqkOtmMngr* manager)
    : WdqkOtm(manager, kStorageOtmSvcType, kStorageOtmPrType, kStorageOtmVersion, WdqkId{}, 2)
{
}

std::uint32_t WdqStorageServerOtm::received(std::uint16_t msgType, const OzmiOpaque&, std::uint32_t,
                                            const WdqkId& sender, std::uint32_t)
{
    // The body is ignored for both messages; the sender's id is all that the application gets.
    if (msgType == kStorageAttach)
        attach(sender);
    else if (msgType == kStorageDetach)
        detach(sender);
    else
        return kCnlNotHandled;
    return 0;
}

std::uint32_t WdqStorageServerOtm::sendUpdate(const WdqkId& to, const std::vector<std::uint32_t>& keys)
{
    OzmiNdr w;
    writeKeyList(w, keys);
    return sendBuffer(kStorageUpdated, w, false, 0, &to);
}

} // namespace prly
