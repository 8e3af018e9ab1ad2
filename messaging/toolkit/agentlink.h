// messaging/toolkit/agentlink.h — the link to the connection agent: two
// message queues in shared memory between this process and the agent, the
// records they carry, and the client end of one agent session.
//
// A queue is a segment of 52,424 bytes: a 1,024-byte header with the counters
// and two slot queues (free and filled), then 50 slots of 1,028 bytes, each
// one fragment of at most 1,012 bytes of a message. The consumer owns the
// segment; producers open it. A named lock guards the slot queues, a
// semaphore counts the free slots, a second one wakes the consumer.
//
// The objects are the user's alone: their names carry the user id and they
// are made owner-only. What the other process wrote into the segment is
// checked before it is used: slot numbers, queue positions, fragment index
// and count. Fragments of a message that never completes are dropped after
// a time-out, and a producer waits for a free slot only so long.
#pragma once

#include "messaging/toolkit/ozmindr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>

namespace prly {

constexpr std::uint32_t kSegmentSize = 52424;
constexpr std::uint32_t kSegmentHeaderSize = 1024;
constexpr std::uint32_t kSegmentSlots = 50;
constexpr std::uint32_t kSlotSize = 1028;
constexpr std::uint32_t kFragmentData = 1012;
// A message of more fragments than this (about a megabyte) is refused.
constexpr std::uint32_t kMaxFragments = 1024;
static_assert(kSegmentHeaderSize + kSegmentSlots * kSlotSize == kSegmentSize);

// Kinds of the records on the queues.
enum : std::uint32_t {
    kCommRegister = 0,
    kCommLinkClosing = 1,
    kCommOpen = 2,
    kCommDestroy = 3,
    kCommConnect = 4,
    kCommClose = 5,
    kCommData = 6,
    kCommConnected = 9,
    kCommConnectFailed = 10,
    kCommClosed = 11,
    kCommIncoming = 12,
    kCommNotice = 13,
    kCommText = 14,
};

// It crosses threads: its text is a std::string, not a shared string body.
struct CommMsg {
    std::uint32_t linkId = 0;
    std::string replyTo;
    std::uint32_t kind = 0;
    std::uint32_t value = 0;
    OzmiOpaque data;

    void marshal(OzmiNdr& writer) const;
    bool unmarshal(OzmiNdr& reader);
};

// The names of the agent's objects for a link name.
constexpr const char* kAgentExistPrefix = "SERVER_EXIST_PREFIX";
constexpr const char* kAgentReadyPrefix = "SERVER_READY_PREFIX";
constexpr const char* kAgentQueuePrefix = "CONNECTION_PREFIX";

// The system's name of a queue object: per user, without slashes (and
// shortened by a hash when long).
std::string systemObjectName(const std::string& name, const char* suffix);

struct Fragment {
    std::uint32_t id = 0;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    std::uint8_t data[kFragmentData] = {};
};

class SharedMemory {
public:
    explicit SharedMemory(const std::string& name);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    const std::string& name() const { return name_; }
    int lastError() const { return lastError_; }

    // Header counters (under the lock where they change).
    std::uint32_t consumed() const;
    std::uint32_t produced() const;
    std::uint32_t filledCount() const;

protected:
    bool map(bool create);
    // Under the segment's lock. False for an empty (or full) queue, or one
    // whose positions the other side left out of range.
    bool pop(std::uint32_t queueOffset, std::uint16_t& slot);
    bool push(std::uint32_t queueOffset, std::uint16_t slot);
    bool lock();
    void unlock();
    std::uint8_t* slot(std::uint16_t index) const;
    std::uint32_t& word(std::uint32_t offset) const;

    std::string name_;
    int lastError_ = 0;
    int mapping_ = -1;
    std::uint8_t* view_ = nullptr;
    std::uint32_t mutex_ = 0;
    sem_t* freeSlots_ = SEM_FAILED;
    sem_t* wake_ = SEM_FAILED;
    bool owner_ = false;
    std::vector<std::string> ownedNames_;
};

class PacketProducer : public SharedMemory {
public:
    using SharedMemory::SharedMemory;
    bool open();
    std::uint32_t takeMessageId();
    // Waits at most timeoutMs for a free slot.
    bool send(const Fragment& fragment, int timeoutMs);
};

class PacketConsumer : public SharedMemory {
public:
    using SharedMemory::SharedMemory;
    ~PacketConsumer();
    bool start();
    // Waits at most timeoutMs to be woken.
    bool wait(int timeoutMs);
    // One fragment from a filled slot; false when none (or a bad one, dropped).
    bool take(Fragment& out);
};

// Puts fragments of messages together: complete messages go to the
// callback; an index outside its count, a count that changes or exceeds
// the bound, and repeated fragments are dropped; so are the fragments of a
// message that saw none for the time-out.
class MessageCombiner {
public:
    using Callback = std::function<void(CommMsg&)>;
    explicit MessageCombiner(Callback callback, std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : callback_(std::move(callback)), timeout_(timeout)
    {
    }
    void add(const Fragment& fragment);
    std::size_t pending() const { return entries_.size(); }
    void expire(std::chrono::steady_clock::time_point now);

private:
    struct Entry {
        std::uint32_t count = 0;
        std::map<std::uint32_t, std::vector<std::uint8_t>> held;
        std::chrono::steady_clock::time_point last;
    };
    Callback callback_;
    std::chrono::milliseconds timeout_;
    std::map<std::uint32_t, Entry> entries_;
};

// The fragments of a message: 1,012 bytes each, the last one possibly empty.
std::vector<Fragment> splitMessage(const CommMsg& message, std::uint32_t id);

class SharedMemoryProducer {
public:
    static constexpr int kSlotWaitMs = 5000;
    bool open(const std::string& name);
    bool send(const CommMsg& message, int slotWaitMs = kSlotWaitMs);
    PacketProducer* packets() { return producer_.get(); }

private:
    std::unique_ptr<PacketProducer> producer_;
    std::mutex lock_;
};

class SharedMemoryConsumer {
public:
    explicit SharedMemoryConsumer(const std::string& name) : consumer_(name) {}
    ~SharedMemoryConsumer();
    bool start(MessageCombiner::Callback callback);
    const std::string& name() const { return consumer_.name(); }
    PacketConsumer& packets() { return consumer_; }

private:
    PacketConsumer consumer_;
    std::unique_ptr<MessageCombiner> combiner_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The client end of one agent session: outgoing messages go out on a sender
// thread of its own; incoming ones wait in a list for the owner's thread.
class AgentLink : public OzmiObject {
public:
    AgentLink();
    ~AgentLink() override;
    std::uint32_t id() const { return id_; }
    const std::string& linkName() const { return linkName_; }

    // Opens the agent's queue and starts the sender; false when it cannot.
    bool open(const std::string& linkName);
    void queue(CommMsg message);
    // From the reply queue's thread.
    void arrived(CommMsg message);
    std::deque<CommMsg> takeIncoming();
    // Messages taken and not handled go back before any that came since.
    void requeue(std::deque<CommMsg> messages);
    // Stops the sender thread, after what is queued went out.
    void stop();

    // The reply queue of this process and the routing of its messages.
    static const std::string& replyQueueName();
    static bool startReplyQueue();

private:
    void senderLoop();
    std::uint32_t id_;
    std::string linkName_;
    SharedMemoryProducer producer_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<CommMsg> outgoing_;
    bool stopping_ = false;
    std::mutex incomingLock_;
    std::deque<CommMsg> incoming_;
    std::thread sender_;
};

} // namespace prly
