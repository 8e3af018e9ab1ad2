// messaging/services/im/plynim.h — instant-message conversations: one
// partner each, texts and typed data both ways, on one channel of the
// channel service with a small payload protocol of its own.
//
// Conversation handles post their requests, which their implementation
// carries out on the dispatcher thread against its channel; an incoming
// conversation is offered to the service's listeners on the connection's
// thread, under the channel service's lock and then this service's.
#pragma once

#include "messaging/services/channels/plyncnl.h"

#include <memory>
#include <mutex>
#include <vector>

namespace prly {

class Im;
class ImImpl;
class InstantMessagingServiceImpl;

// The conversation protocol's channel and message.
enum : std::uint32_t {
    kImService = 0x1000,
    kImProtocol = 0x1000,
    kImVersion = 3,
    kImTypeText = 1,        // built in, as is 3
    kImTypeBuiltIn = 3,
    kImBuiltInType = 0x80002003u,
    kImTypeTaken = 0x80002004u,
    kImTypeUnknown = 0x80002005u,
};
enum : std::uint16_t { kImMessage = 100 };
enum : std::uint32_t { kImKindText = 1, kImKindData = 2 };

enum : std::int32_t {
    kImClose = 0,
    kImOpen = 1,
    kImSendData = 2,
    kImSendText = 3,
    kEventImClosed = static_cast<std::int32_t>(0x80000001u),
    kEventImData = static_cast<std::int32_t>(0x80000002u),
    kEventImOpenFailed = static_cast<std::int32_t>(0x80000003u),
    kEventImOpened = static_cast<std::int32_t>(0x80000004u),
    kEventImReceived = static_cast<std::int32_t>(0x80000005u),
    kEventImText = static_cast<std::int32_t>(0x80000006u),
};

// The payloads, for both ends of a conversation.
PLYNStream imCreateData(std::uint32_t imType);
PLYNStream imAcceptData(std::uint32_t imType, const UserStatusRef& own);
PLYNStream imTextMessage(const std::u16string& text);
PLYNStream imDataMessage(std::uint32_t type, std::uint32_t subtype, const PLYNStream& data);
// A message of type 100 taken apart; false for a kind that is neither.
struct ImMessage {
    std::uint32_t kind = 0;
    std::u16string text;
    std::uint32_t type = 0, subtype = 0;
    PLYNStream data;
};
bool readImMessage(const PLYNStream& body, ImMessage& out);
// The partner's status of accept data; fields past the end read as zero.
UserStatusRef readImAcceptStatus(const PLYNStream& body);

class ImEvent : public PLYNEvent {
public:
    ImEvent(std::int32_t type, PLYNComponentPart* source, ImImpl* impl, Im* handle, ComponentRegistry* registry);
    ImEvent(const ImEvent& other);
    ImEvent& operator=(const ImEvent&) = delete;
    ~ImEvent() override;

    // A copy of the carried conversation, else one with nobody and no channel.
    Im getIm() const;
    std::u16string getText() const { return text; }
    PLYNStream getData() const { return data; }
    std::uint32_t getDataType() const { return dataType; }
    std::uint32_t getDataSubType() const { return dataSubtype; }
    std::int32_t getReason() const { return reason; }
    bool isEncrypted() const { return encrypted; }

    PLYNStream data;
    std::uint32_t dataSubtype = 0, dataType = 0;
    std::unique_ptr<Im> im;
    std::int32_t reason = 0;
    std::u16string text;
    bool encrypted = false;
    ComponentRegistry* registry;
    ImImpl* impl;
    Im* handle;
};

struct ImListener {
    virtual ~ImListener() = default;
    virtual void dataReceived(ImEvent) {}
    virtual void imClosed(ImEvent) {}
    virtual void imOpened(ImEvent) {}
    virtual void openImFailed(ImEvent) {}
    virtual void textReceived(ImEvent) {}
};

struct ImServiceListener {
    virtual ~ImServiceListener() = default;
    virtual void imReceived(ImEvent event, std::int32_t* acceptCode) = 0;
};

// A handle of a conversation: copies share it, each with its own listeners.
class Im : public PLYNComponentPart {
public:
    Im(ComponentRegistry* registry, const PLYNUser& partner, std::uint32_t encryptionLevel, std::uint32_t imType,
       const Channel* offered = nullptr);
    Im(const Im& other);
    Im& operator=(const Im&) = delete;
    ~Im() override;

    void open();
    // Only while open.
    void close(std::int32_t reason);
    void sendText(bool encrypted, const std::u16string& text);
    void sendData(bool encrypted, std::uint32_t type, std::uint32_t subtype, const PLYNStream& data);
    void addImListener(ImListener* listener);
    void removeImListener(ImListener* listener);

    PLYNUserInstance getPartner() const;
    PLYNUser getPartnerUser() const;
    std::uint32_t getImType() const;
    std::uint32_t getEncryptionLevel() const;
    UserStatusRef getPartnerStatus() const;
    bool isOpen() const;
    // A copy of the conversation's channel, or none.
    std::unique_ptr<Channel> getChannel() const;
    ImImpl* impl() const { return impl_; }

    void processEvent(PLYNEvent& event) override;

private:
    void post(ImEvent* event);
    ListenerTable<ImListener, ImEvent> listeners_;
    ImImpl* impl_;
    std::recursive_mutex lock_;
    std::atomic<int>* handles_;
};

class InstantMessagingService : public PLYNComponent {
public:
    static constexpr const char16_t* kName = u"InstantMessagingService";
    // Makes the channel service when the registry has none; throws
    // DuplicateObjectException when the registry has this service already.
    explicit InstantMessagingService(ComponentRegistry* registry);
    // On another connection than the registry's (a loopback peer's).
    InstantMessagingService(ComponentRegistry* registry, PLYNConnection* connection);
    ~InstantMessagingService() override;

    void addImServiceListener(ImServiceListener* listener);
    void removeImServiceListener(ImServiceListener* listener);
    Im createIm(const PLYNUser& partner, std::uint32_t encryptionLevel, std::uint32_t imType);
    // To that one login of the partner.
    Im createIm(const PLYNUserInstance& partner, std::uint32_t encryptionLevel, std::uint32_t imType);
    std::uint32_t registerImType(std::uint32_t type);
    std::uint32_t unregisterImType(std::uint32_t type);
    bool isImTypeRegistered(std::uint32_t type) const;

    // On the connection's thread, with the channel service's lock held.
    void offer(const Im& im, std::int32_t* acceptCode);

private:
    std::recursive_mutex lock_;
    std::vector<ImServiceListener*> listeners_;
    InstantMessagingServiceImpl* impl_;
};

} // namespace prly
