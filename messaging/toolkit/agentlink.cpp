// messaging/toolkit/agentlink.cpp — the shared-memory queues to and from the
// connection agent, and the agent link.

#include "messaging/toolkit/agentlink.h"

#include "messaging/toolkit/ozmirt.h"
#include "platform/entropy.h"
#include "platform/namedlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace prly {

namespace {

// Carries messages between this process and the connection agent through shared-memory segments of
// fixed-size slots. A sender splits a marshalled message into fragments and moves a slot for each
// from the free queue to the filled queue; the reader copies it out, gives the slot back and joins
// the fragments by message id. A named lock guards the queues and counters, one semaphore counts
// free slots and another wakes the reader. The reader creates the segment, so it must start before
// a producer can open it. Each AgentLink sends from its own thread, and one reply queue per
// process routes answers to links by id.
constexpr std::uint32_t kActiveProducers = 0;
constexpr std::uint32_t kCompletedProducers = 4;
constexpr std::uint32_t kConsumedMessages = 8;
constexpr std::uint32_t kProducedMessages = 12;
constexpr std::uint32_t kNextMessageId = 16;
constexpr std::uint32_t kFreeQueue = 20;
// A slot queue takes 12 bytes of head, tail and count, 50 slot numbers of 2 bytes and 4 bytes of
// capacity, 116 in all, so the second starts at 20 + 116 = 136. Both processes use these offsets,
// so they can change only together.
constexpr std::uint32_t kFilledQueue = 136;
// A slot queue: head, tail, count, 50 slot numbers, capacity.
constexpr std::uint32_t kQueueHead = 0;
constexpr std::uint32_t kQueueTail = 4;
constexpr std::uint32_t kQueueCount = 8;
constexpr std::uint32_t kQueueSlots = 12;
constexpr std::uint32_t kQueueCapacity = 112;
// A slot: 4 bytes not used, message id, fragment index, fragment count, data.
constexpr std::uint32_t kSlotId = 4;
constexpr std::uint32_t kSlotIndex = 8;
constexpr std::uint32_t kSlotCount = 12;
constexpr std::uint32_t kSlotData = 16;

// Each segment has three companion objects, named by adding these suffixes to its own name. Both
// sides must use the same ones to meet.
constexpr const char* kMutexSuffix = "control.mutex.suffix";
constexpr const char* kSemaphoreSuffix = "produced.semaphore.suffix";
constexpr const char* kEventSuffix = "waiting.msg.event.suffix";

// sem_timedwait wants an absolute time on the realtime clock, not a duration.
timespec deadlineIn(int ms)
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // The nanoseconds must stay below one second or the wait fails with EINVAL. From .7 s, 1500 ms
    // gives 1200000000 ns, which becomes one more second and 200000000 ns.
    if (t.tv_nsec >= 1000000000L) {
        ++t.tv_sec;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

bool waitSemaphore(sem_t* s, int ms)
{
    // Computed once, before the loop, so a wait that signals interrupt keeps its first deadline
    // instead of starting over.
    const timespec until = deadlineIn(ms);
    for (;;) {
        if (::sem_timedwait(s, &until) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// FNV-1a: the same in every process of the suite.
std::uint64_t stableHash(const std::string& text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Every link of this process, by id, for the reply queue to route to.
std::mutex gLinksLock;
// The pointers are not owned. A link enters itself in open and leaves in its destructor, both
// under gLinksLock.
std::map<std::uint32_t, AgentLink*> gLinks;
std::atomic<std::uint32_t> gNextLinkId{1};

} // namespace

// --- CommMsg ---

void CommMsg::marshal(OzmiNdr& w) const
{
    // The order of the fields is the format itself; unmarshal must read them in the same order.
    w.putLong(linkId, true);
    w.putString(OzmiRcString(replyTo.c_str(), static_cast<std::int64_t>(replyTo.size())));
    w.putLong(kind, true);
    w.putLong(value, true);
    data.marshal(w);
}

// Fields are filled as they are read, so after false the message may be partly overwritten and
// must be dropped.
bool CommMsg::unmarshal(OzmiNdr& r)
{
    OzmiRcString name;
    if (!r.getLong(linkId, true) || !r.getString(name) || !r.getLong(kind, true) || !r.getLong(value, true) ||
        !data.unmarshal(r, true))
        return false;
    replyTo.assign(name.c_str(), name.length());
    return true;
}

std::string systemObjectName(const std::string& name, const char* suffix)
{
    // Per user and per data home: the system's names are shared by all.
    static const std::string home = [] {
        // The 64-bit hash is folded to 32 bits, giving eight hex digits. This runs once per
        // process, so every name made here shares the same home part.
        const std::uint64_t hash = stableHash(programFolder());
        char text[20];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash ^ (hash >> 32)));
        return std::string(text);
    }();
    std::string plain;
    for (char c : name + suffix) {
        const bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '@';
        // A backslash is dropped and any other character outside the kept set becomes an
        // underscore: a\b c turns into ab_c.
        if (c != '\\')
            plain += keep ? c : '_';
    }
    // A long name is cut to 120 characters plus a dash and 16 hex digits, 137 in all. The hash
    // covers the whole text with its suffix, so the objects of one segment keep different names
    // even when the cut removes the suffix.
    if (plain.size() > 160) {
        char tail[24];
        std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(stableHash(plain)));
        plain = plain.substr(0, 120) + tail;
    }
    return "/qan-" + std::to_string(::getuid()) + "-" + home + "-" + plain;
}

// --- SharedMemory ---

SharedMemory::SharedMemory(const std::string& name)
{
    for (char c : name)
        if (c != '\\')
            name_ += c;
}

SharedMemory::~SharedMemory()
{
    // Each handle is tested by itself because map can fail after any of its steps.
    if (view_)
        ::munmap(view_, kSegmentSize);
    if (mapping_ >= 0)
        ::close(mapping_);
    if (freeSlots_ != SEM_FAILED)
        ::sem_close(freeSlots_);
    if (wake_ != SEM_FAILED)
        ::sem_close(wake_);
    if (mutex_)
        plat::namedLockClose(mutex_);
    // Only the creator removes the names. Processes that still have the objects open keep using
    // them until they close them.
    if (owner_) {
        ::shm_unlink(systemObjectName(name_, "").c_str());
        ::sem_unlink(systemObjectName(name_, kSemaphoreSuffix).c_str());
        ::sem_unlink(systemObjectName(name_, kEventSuffix).c_str());
    }
}

bool SharedMemory::map(bool create)
{
    const std::string segment = systemObjectName(name_, "");
    // O_EXCL makes creation fail when the name exists, so two consumers never share one segment.
    mapping_ = ::shm_open(segment.c_str(), create ? O_RDWR | O_CREAT | O_EXCL : O_RDWR, 0600);
    if (mapping_ < 0) {
        lastError_ = errno;
        return false;
    }
    if (create) {
        // Set before the remaining steps, so that the destructor removes the names even if one of
        // them fails.
        owner_ = true;
        ::fchmod(mapping_, 0600);
        if (::ftruncate(mapping_, kSegmentSize) != 0) {
            lastError_ = errno;
            return false;
        }
    } else {
        // The system's names are open to every user: a queue that another
        // user made, or left open to others, would carry this user's messages
        // to them.
        struct stat info {};
        // Mode 0600 passes; 0640 leaves 040 after the mask and is refused.
        if (::fstat(mapping_, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
            lastError_ = EACCES;
            return false;
        }
        // Touching a mapping beyond the end of its object raises SIGBUS. This also refuses a
        // segment that its creator has opened but not yet sized.
        if (info.st_size < static_cast<off_t>(kSegmentSize)) {
            lastError_ = EINVAL;
            return false;
        }
    }
    void* view = ::mmap(nullptr, kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, mapping_, 0);
    if (view == MAP_FAILED) {
        lastError_ = errno;
        return false;
    }
    view_ = static_cast<std::uint8_t*>(view);
    // The leading slash is there for the shared memory and semaphore calls; the named lock is
    // opened without it.
    const std::string lockName = systemObjectName(name_, kMutexSuffix).substr(1);
    if (const DWORD rc = plat::namedLockOpen(lockName, &mutex_)) {
        lastError_ = static_cast<int>(rc);
        mutex_ = 0;
        return false;
    }
    const int flags = create ? O_CREAT | O_EXCL : 0;
    // Semaphores left by a creator that ended without cleaning up would make O_EXCL fail below.
    // They are removed only after this process has created the segment itself.
    if (create) {
        ::sem_unlink(systemObjectName(name_, kSemaphoreSuffix).c_str());
        ::sem_unlink(systemObjectName(name_, kEventSuffix).c_str());
    }
    // All slots count as free at the start and no message is waiting. Without O_CREAT the mode and
    // the initial value are ignored.
    freeSlots_ = ::sem_open(systemObjectName(name_, kSemaphoreSuffix).c_str(), flags, 0600, kSegmentSlots);
    wake_ = ::sem_open(systemObjectName(name_, kEventSuffix).c_str(), flags, 0600, 0);
    if (freeSlots_ == SEM_FAILED || wake_ == SEM_FAILED) {
        lastError_ = errno;
        return false;
    }
    return true;
}

std::uint32_t& SharedMemory::word(std::uint32_t offset) const
{
    return *reinterpret_cast<std::uint32_t*>(view_ + offset);
}

// The index must be below kSegmentSlots, which pop checks before it hands one out.
std::uint8_t* SharedMemory::slot(std::uint16_t index) const
{
    return view_ + kSegmentHeaderSize + static_cast<std::uint32_t>(index) * kSlotSize;
}

// The three counters are read without the lock, so a value may be out of date as soon as it is
// returned.
std::uint32_t SharedMemory::consumed() const { return view_ ? word(kConsumedMessages) : 0; }
std::uint32_t SharedMemory::produced() const { return view_ ? word(kProducedMessages) : 0; }
std::uint32_t SharedMemory::filledCount() const { return view_ ? word(kFilledQueue + kQueueCount) : 0; }

bool SharedMemory::lock()
{
    const plat::LockWait w = plat::namedLockWait(mutex_, 5000);
    // An abandoned lock counts as acquired, so a process that died holding it does not block the
    // queue for good.
    return w == plat::LockWait::kAcquired || w == plat::LockWait::kAbandoned;
}

void SharedMemory::unlock() { plat::namedLockRelease(mutex_); }

// The caller must hold the lock. The words are writable by the other process, so each is checked
// before it serves as an offset. A segment not yet set up has capacity 0 and yields nothing.
bool SharedMemory::pop(std::uint32_t q, std::uint16_t& out)
{
    std::uint32_t& head = word(q + kQueueHead);
    std::uint32_t& count = word(q + kQueueCount);
    if (word(q + kQueueCapacity) != kSegmentSlots || head >= kSegmentSlots || count == 0 || count > kSegmentSlots)
        return false;
    std::uint16_t value = 0;
    std::memcpy(&value, view_ + q + kQueueSlots + head * 2, 2);
    // Refused before head and count change, so a failed pop leaves the queue as it was.
    if (value >= kSegmentSlots)
        return false;
    // The queue is a ring: after slot position 49, head returns to 0.
    head = (head + 1) % kSegmentSlots;
    --count;
    out = value;
    return true;
}

// The caller must hold the lock. Each queue has room for every slot number, so it cannot overflow
// while each number sits in one queue at a time.
bool SharedMemory::push(std::uint32_t q, std::uint16_t value)
{
    std::uint32_t& tail = word(q + kQueueTail);
    std::uint32_t& count = word(q + kQueueCount);
    if (word(q + kQueueCapacity) != kSegmentSlots || tail >= kSegmentSlots || count >= kSegmentSlots)
        return false;
    std::memcpy(view_ + q + kQueueSlots + tail * 2, &value, 2);
    tail = (tail + 1) % kSegmentSlots;
    ++count;
    return true;
}

// --- PacketProducer ---

bool PacketProducer::open() { return map(false); }

std::uint32_t PacketProducer::takeMessageId()
{
    if (!lock())
        return 0;
    // The counter lives in the segment, so producers in different processes draw from one sequence
    // and the reader can tell their fragments apart.
    const std::uint32_t id = word(kNextMessageId)++;
    unlock();
    return id;
}

bool PacketProducer::send(const Fragment& fragment, int timeoutMs)
{
    // The wait for a free slot comes before the lock. Waiting with the lock held would keep the
    // reader from giving back the very slot awaited.
    if (!view_ || !waitSemaphore(freeSlots_, timeoutMs))
        return false;
    if (!lock())
        return false;
    std::uint16_t index = 0;
    const bool got = pop(kFreeQueue, index);
    if (got) {
        std::uint8_t* s = slot(index);
        std::memcpy(s + kSlotId, &fragment.id, 4);
        std::memcpy(s + kSlotIndex, &fragment.index, 4);
        std::memcpy(s + kSlotCount, &fragment.count, 4);
        std::memcpy(s + kSlotData, fragment.data, kFragmentData);
        // The slot is queued only once it is fully written, within the same lock, so the reader
        // never sees half a fragment.
        push(kFilledQueue, index);
        ++word(kProducedMessages);
    }
    unlock();
    if (!got)
        return false;
    ::sem_post(wake_);
    return true;
}

// --- PacketConsumer ---

PacketConsumer::~PacketConsumer()
{
    // Without a mapping there are no counters to print. The base destructor runs after this one,
    // so the view is still mapped here.
    if (!view_)
        return;
    if (lock()) {
        std::fprintf(stderr, "/r/n -------- PacketConsumer has finished!! --------- /r/n");
        std::fprintf(stderr, "number of consumed messages: %u/r/n", word(kConsumedMessages));
        std::fprintf(stderr, "number of produced messages: %u/r/n", word(kProducedMessages));
        std::fprintf(stderr, "number of messages left to consume: %u/r/n", word(kFilledQueue + kQueueCount));
        std::fprintf(stderr, "number active producer: %u/r/n", word(kActiveProducers));
        std::fprintf(stderr, "number completed producer: %u/r/n", word(kCompletedProducers));
        unlock();
    }
}

bool PacketConsumer::start()
{
    if (!map(true))
        return false;
    std::memset(view_, 0, kSegmentHeaderSize);
    // Both capacities must be set before the loop, since push refuses a queue whose capacity is
    // not kSegmentSlots.
    word(kFreeQueue + kQueueCapacity) = kSegmentSlots;
    word(kFilledQueue + kQueueCapacity) = kSegmentSlots;
    for (std::uint16_t i = 0; i < kSegmentSlots; ++i)
        push(kFreeQueue, i);
    return true;
}

// The semaphore is raised once per fragment but take does not lower it. After a batch is drained
// in one go, later waits may return at once and find nothing.
bool PacketConsumer::wait(int timeoutMs) { return view_ && waitSemaphore(wake_, timeoutMs); }

bool PacketConsumer::take(Fragment& out)
{
    if (!view_ || !lock())
        return false;
    std::uint16_t index = 0;
    const bool got = pop(kFilledQueue, index);
    if (got) {
        const std::uint8_t* s = slot(index);
        std::memcpy(&out.id, s + kSlotId, 4);
        std::memcpy(&out.index, s + kSlotIndex, 4);
        std::memcpy(&out.count, s + kSlotCount, 4);
        std::memcpy(out.data, s + kSlotData, kFragmentData);
        // The slot goes back only after its data is copied out; a producer may overwrite it as
        // soon as the lock is released.
        push(kFreeQueue, index);
        ++word(kConsumedMessages);
    }
    unlock();
    // Raised after the slot is back in the free queue, so a producer that wakes on it finds a slot
    // there.
    if (got)
        ::sem_post(freeSlots_);
    return got;
}

// --- splitting and combining ---

std::vector<Fragment> splitMessage(const CommMsg& message, std::uint32_t id)
{
    OzmiNdr writer;
    message.marshal(writer);
    const std::uint32_t length = writer.offset();
    // There is always at least one fragment, and a length that is an exact multiple of
    // kFragmentData gets an extra one without message bytes.
    const std::uint32_t count = length / kFragmentData + 1;
    std::vector<Fragment> out(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        out[i].id = id;
        out[i].index = i;
        out[i].count = count;
        const std::uint32_t start = i * kFragmentData;
        // The inner min keeps the unsigned subtraction from wrapping. For a length of two and a
        // half fragments, the three sizes are full, full and half.
        const std::uint32_t n = std::min(kFragmentData, length - std::min(length, start));
        if (n)
            std::memcpy(out[i].data, writer.data() + start, n);
    }
    return out;
}

// A message is given up when no new fragment of it was accepted for longer than timeout_. Its held
// fragments go with it.
void MessageCombiner::expire(std::chrono::steady_clock::time_point now)
{
    for (auto it = entries_.begin(); it != entries_.end();)
        it = now - it->second.last > timeout_ ? entries_.erase(it) : std::next(it);
}

void MessageCombiner::add(const Fragment& fragment)
{
    const auto now = std::chrono::steady_clock::now();
    expire(now);
    // What the other process wrote is checked before it sizes anything.
    if (fragment.count == 0 || fragment.count > kMaxFragments || fragment.index >= fragment.count)
        return;
    Entry& entry = entries_[fragment.id];
    // A count of 0 marks an entry that the lookup has just made; the first fragment then sets the
    // count for the whole message.
    if (entry.count == 0)
        entry.count = fragment.count;
    // A fragment that disagrees on the count or repeats an index is dropped without renewing the
    // entry's time.
    if (entry.count != fragment.count || entry.held.count(fragment.index))
        return;
    entry.last = now;
    entry.held.emplace(fragment.index, std::vector<std::uint8_t>(fragment.data, fragment.data + kFragmentData));
    // Indexes are below the count and never repeat, so holding count fragments means holding every
    // index from 0 up, whatever order they came in.
    if (entry.held.size() < entry.count)
        return;
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(entry.count) * kFragmentData);
    for (const auto& [index, bytes] : entry.held)
        std::memcpy(whole.data() + static_cast<std::size_t>(index) * kFragmentData, bytes.data(), kFragmentData);
    entries_.erase(fragment.id);
    // The reader also covers the filler after the message, because a fragment always carries its
    // full size. The fields themselves tell where the message ends.
    OzmiNdr reader(static_cast<std::uint32_t>(whole.size()), whole.data());
    CommMsg message;
    if (!message.unmarshal(reader))
        return;
    std::fprintf(stderr, "MessageCombiner::MessageCompleted: MsgType is %u\r\n", message.kind);
    callback_(message);
}

// --- producer and consumer ---

bool SharedMemoryProducer::open(const std::string& name)
{
    auto p = std::make_unique<PacketProducer>(name);
    if (!p->open())
        return false;
    producer_ = std::move(p);
    return true;
}

bool SharedMemoryProducer::send(const CommMsg& message, int slotWaitMs)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!producer_)
        return false;
    std::fprintf(stderr, "MessageSplitter::SendMsg: MsgType is %u\r\n", message.kind);
    // The wait applies to each fragment, not to the whole message. If one fails, those already
    // sent stay queued, and the receiving combiner drops them when they expire.
    for (const Fragment& f : splitMessage(message, producer_->takeMessageId()))
        if (!producer_->send(f, slotWaitMs))
            return false;
    return true;
}

SharedMemoryConsumer::~SharedMemoryConsumer()
{
    // The thread uses the other members, so it must end before they are destroyed. It sees the
    // flag after its current wait, at most about 200 ms, and any draining.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool SharedMemoryConsumer::start(MessageCombiner::Callback callback)
{
    if (!consumer_.start())
        return false;
    // Made before the thread starts, since the loop uses it unguarded. The callback runs on that
    // thread.
    combiner_ = std::make_unique<MessageCombiner>(std::move(callback));
    thread_ = std::thread([this] {
        while (!stop_) {
            // The result is ignored on purpose of the loop below: even after a timeout it must
            // reach expire, or unfinished messages would stay while nothing arrives.
            consumer_.wait(200);
            Fragment f;
            while (consumer_.take(f))
                combiner_->add(f);
            combiner_->expire(std::chrono::steady_clock::now());
        }
    });
    return true;
}

// --- AgentLink ---

AgentLink::AgentLink() : id_(gNextLinkId++) {}

AgentLink::~AgentLink()
{
    {
        // The reply thread holds this lock while it delivers to a link, so once the erase is done
        // no delivery is running and none can begin.
        std::lock_guard<std::mutex> hold(gLinksLock);
        gLinks.erase(id_);
    }
    // Joining the sender first lets the queued messages go out, so the closing message is the last
    // one from this link.
    stop();
    CommMsg closing;
    closing.kind = kCommLinkClosing;
    closing.replyTo = replyQueueName();
    producer_.send(closing);
}

bool AgentLink::open(const std::string& linkName)
{
    linkName_ = linkName;
    if (!producer_.open(kAgentQueuePrefix + linkName))
        return false;
    {
        // The link is entered before its sender starts, so a reply to its first message already
        // finds it.
        std::lock_guard<std::mutex> hold(gLinksLock);
        gLinks[id_] = this;
    }
    sender_ = std::thread([this] { senderLoop(); });
    return true;
}

// Returns without touching shared memory; the sender thread does that. The link id and reply queue
// are overwritten here, so whatever the caller put there is lost.
void AgentLink::queue(CommMsg message)
{
    message.linkId = id_;
    message.replyTo = replyQueueName();
    std::lock_guard<std::mutex> hold(lock_);
    outgoing_.push_back(std::move(message));
    wake_.notify_one();
}

void AgentLink::arrived(CommMsg message)
{
    std::lock_guard<std::mutex> hold(incomingLock_);
    incoming_.push_back(std::move(message));
}

std::deque<CommMsg> AgentLink::takeIncoming()
{
    std::lock_guard<std::mutex> hold(incomingLock_);
    std::deque<CommMsg> out;
    out.swap(incoming_);
    return out;
}

void AgentLink::requeue(std::deque<CommMsg> messages)
{
    std::lock_guard<std::mutex> hold(incomingLock_);
    // Messages handed back go ahead of those that came meanwhile: with A and B returned and C
    // newly arrived, the next take gives A, B, C.
    messages.insert(messages.end(), std::make_move_iterator(incoming_.begin()), std::make_move_iterator(incoming_.end()));
    incoming_.swap(messages);
}

void AgentLink::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        wake_.notify_one();
    }
    // The joinable test allows a link that was never opened, and a second call.
    if (sender_.joinable())
        sender_.join();
}

void AgentLink::senderLoop()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || !outgoing_.empty(); });
        while (!outgoing_.empty()) {
            CommMsg message = std::move(outgoing_.front());
            outgoing_.pop_front();
            // Sending can wait for a free slot, so the lock is released to let queue and stop go
            // on meanwhile.
            hold.unlock();
            const bool sent = producer_.send(message);
            hold.lock();
            if (!sent) {
                // An agent that takes nothing more: the session hears of it.
                CommMsg lost;
                lost.kind = kCommClosed;
                lost.value = 0x80000243u;
                // Here incomingLock_ is taken while lock_ is held. Code that holds incomingLock_
                // must therefore never take lock_, or the two could deadlock.
                arrived(lost);
                // After one failure the rest is discarded, so the session gets one notice for the
                // batch instead of one per message.
                outgoing_.clear();
            }
        }
        // Tested only when the queue is empty, so messages queued before stop are still tried.
        if (stopping_)
            return;
    }
}

const std::string& AgentLink::replyQueueName()
{
    static const std::string name = [] {
        static std::atomic<int> counter{0};
        char time[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(time, sizeof time, "%H:%M:%S", std::localtime(&now));
        // Random letters beside the counter: a name of the process id and the
        // time could be taken by another user first, and no reply would come.
        std::uint64_t random = 0;
        if (!plat::fillRandomBytes(&random, sizeof random))
            random = static_cast<std::uint64_t>(::getpid());
        char unique[24];
        std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(random));
        // Slashes and colons in this text do no harm, as systemObjectName turns them into
        // underscores.
        return (std::filesystem::temp_directory_path() / ("OCD" + std::string(unique) + "-" + std::to_string(counter++)))
                   .string() +
               time;
    }();
    return name;
}

bool AgentLink::startReplyQueue()
{
    // Both statics are set on the first call and shared by all links. A failed start is remembered
    // too, so later calls return false without trying again.
    static SharedMemoryConsumer queue(replyQueueName());
    static const bool started = queue.start([](CommMsg& message) {
        // Held until arrived returns, so the link found cannot be destroyed in between. A reply
        // for an id no longer listed is dropped.
        std::lock_guard<std::mutex> hold(gLinksLock);
        const auto found = gLinks.find(message.linkId);
        if (found != gLinks.end())
            found->second->arrived(std::move(message));
    });
    return started;
}

} // namespace prly
