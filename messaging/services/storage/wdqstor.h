// messaging/services/storage/wdqstor.h — how the storage service reaches the
// server's attribute store: a storage channel for get and set requests and
// their answers, and one-time messages on which the client asks to hear of
// changes and the server tells which stored keys changed.
//
// Bodies are big-endian: a request id, then (protocol type 38 only) a wire
// id, then a key list (a count and the keys) or an attribute list (a count
// and each attribute's block with its value). Readers never trust a count.
#pragma once

#include "messaging/services/channels/wdqkcnl.h"
#include "messaging/services/core/ozmiattr.h"

#include <cstdint>
#include <vector>

namespace prly {

enum : std::uint32_t {
    kStorageSvcType = 24,
    kStoragePrType = 37,
    kStoragePrTypeWithId = 38,
    kStorageVersion = 1,
    kStorageOtmSvcType = 0x80000026u,
    kStorageOtmPrType = 0x80000022u,
    kStorageOtmVersion = 0,
    kStorageVersionRefused = 0x80000010u,
};

enum : std::uint16_t {
    kStorageGet = 4,
    kStorageGetAnswer = 5,
    kStorageSet = 6,
    kStorageSetAnswer = 7,
    kStorageRemove = 10,
    kStorageRemoveAnswer = 11,
    kStorageAttach = 0x8001,
    kStorageDetach = 0x8002,
    kStorageUpdated = 0x8003,
};

// A trace switched on by its key in [Config] of the settings file, read
// when it is made; its lines go to the toolkit's trace log.
class ConfigTrace {
public:
    explicit ConfigTrace(const char* key);
    bool on() const { return on_; }
    void print(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    bool on_;
    const char* label_;
};

void writeKeyList(OzmiNdr& writer, const std::vector<std::uint32_t>& keys);
// At most as many keys as the bytes left can hold.
bool readKeyList(OzmiNdr& reader, std::vector<std::uint32_t>& keys);

// A request: its id, the wire id of protocol type 38, then its list.
struct StorageRequestBody {
    std::uint32_t requestId = 0;
    bool withId = false;
    WdqkId id;
    std::vector<std::uint32_t> keys;           // get and remove
    std::vector<OzmiAttribute> attributes;     // set
    void writeKeys(OzmiNdr& writer) const;
    void writeAttributes(OzmiNdr& writer) const;
    bool readKeys(OzmiNdr& reader);
    bool readAttributes(OzmiNdr& reader);
};

// An answer: the request id and the result, then the list of a get or a remove.
struct StorageAnswerBody {
    std::uint32_t requestId = 0;
    std::uint32_t result = 0;
    std::vector<OzmiAttribute> attributes;     // get
    std::vector<std::uint32_t> keys;           // remove
    void writeGet(OzmiNdr& writer) const;
    void writeSet(OzmiNdr& writer) const;
    void writeRemove(OzmiNdr& writer) const;
    bool readGet(OzmiNdr& reader);
    bool readSet(OzmiNdr& reader);
    bool readRemove(OzmiNdr& reader);
};

// Received messages by type; an unknown type is traced and dropped.
class WdqBaseStorageCnl : public WdqkChannel {
public:
    WdqBaseStorageCnl(WdqkCnlMgr* manager, std::uint32_t prType = kStoragePrType);
    void created(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version) override;
    void accepted(const OzmiOpaque& data, const WdqkLoginInfo& peer) override;
    void receivedOnChannel(std::uint16_t msgType, const OzmiOpaque& data, bool encrypted) override;
    int destroyed(std::uint32_t reason, const OzmiOpaque& data) override;

protected:
    virtual void handleGet(OzmiNdr&) {}
    virtual void handleGetAnswer(OzmiNdr&) {}
    virtual void handleSet(OzmiNdr&) {}
    virtual void handleSetAnswer(OzmiNdr&) {}
    virtual void handleRemove(OzmiNdr&) {}
    virtual void handleRemoveAnswer(OzmiNdr&) {}
    ConfigTrace trace_{"WDQ_PROT_STORAGE_TRACE"};
};

// The client side: requests, the answers read, and the version check.
class WdqStorageCnl : public WdqBaseStorageCnl {
public:
    using WdqBaseStorageCnl::WdqBaseStorageCnl;
    std::int32_t get(std::uint32_t requestId, const std::vector<std::uint32_t>& keys);
    std::int32_t set(std::uint32_t requestId, const std::vector<const OzmiAttribute*>& attributes);
    std::int32_t remove(std::uint32_t requestId, const std::vector<std::uint32_t>& keys);

    void created(const OzmiOpaque& data, const WdqkLoginInfo& peer, std::uint32_t version) override;
    int destroyed(std::uint32_t reason, const OzmiOpaque& data) override;

protected:
    void handleGet(OzmiNdr&) override;
    void handleGetAnswer(OzmiNdr& reader) override;
    void handleSet(OzmiNdr&) override;
    void handleSetAnswer(OzmiNdr& reader) override;
    void handleRemove(OzmiNdr&) override;
    void handleRemoveAnswer(OzmiNdr& reader) override;
    virtual void onGet(std::uint32_t requestId, std::uint32_t result, std::vector<OzmiAttribute>& attributes);
    virtual void onSet(std::uint32_t requestId, std::uint32_t result);
    virtual void onRemove(std::uint32_t requestId, std::uint32_t result, const std::vector<std::uint32_t>& keys);
    virtual void opened() {}

private:
    std::int32_t sendBody(std::uint16_t type, const char* name, const StorageRequestBody& body, bool keys);
};

// Attach and detach, sent without a reply expected; the update read.
class WdqStorageClientOtm : public WdqkOtm {
public:
    explicit WdqStorageClientOtm(WdqkOtmMngr* manager);
    std::uint32_t attach();
    std::uint32_t detach();
    // 0x8003 with a readable key list is taken (0); all else is not.
    std::uint32_t received(std::uint16_t msgType, const OzmiOpaque& data, std::uint32_t requestId,
                           const WdqkId& sender, std::uint32_t version) override;

protected:
    virtual void updated(const std::vector<std::uint32_t>&) {}
    ConfigTrace trace_{"WDQ_PROT_STORAGE_TRACE"};
};

// The server side: attach and detach to the application, the update sent.
class WdqStorageServerOtm : public WdqkOtm {
public:
    explicit WdqStorageServerOtm(WdqkOtmMngr* manager);
    std::uint32_t received(std::uint16_t msgType, const OzmiOpaque& data, std::uint32_t requestId,
                           const WdqkId& sender, std::uint32_t version) override;
    std::uint32_t sendUpdate(const WdqkId& to, const std::vector<std::uint32_t>& keys);

protected:
    virtual void attach(const WdqkId&) {}
    virtual void detach(const WdqkId&) {}
};

} // namespace prly
