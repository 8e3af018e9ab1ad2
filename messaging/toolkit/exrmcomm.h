// messaging/toolkit/exrmcomm.h — the communication manager: one event loop
// per thread that turns socket readiness, host lookups and timers into calls
// on socket objects, and the transport's result codes.
//
// The loop runs on epoll with two timerfds (the 5000 ms tick and the 500 ms
// dispatch) and an eventfd that wakes it for work posted from other threads.
// Host names are looked up on a thread of their own; a cancelled lookup's
// answer is dropped. Nothing runs the loop behind the owner's back: the thread
// that owns a manager calls pump() or runUntil(), as a message loop would.
#pragma once

#include "messaging/toolkit/ozmicont.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace prly {

// Transport result codes.
enum : std::int32_t {
    kTcpOk = 0,
    kTcpBadDescriptor = 1,
    kTcpNoBuffers = 2,
    kTcpAccess = 3,
    kTcpTooManySockets = 4,
    kTcpAddressInUse = 5,
    kTcpNetworkDown = 7,
    kTcpHostDown = 8,
    kTcpHostUnreachable = 9,
    kTcpBadSequence = 10,
    kTcpNoMemory = 11,
    kTcpBadHttp = 12,
    kTcpHostNotFound = 31,
    kTcpNoRecovery = 32,
    kTcpTryAgain = 33,
    kTcpLost = 41,
    kTcpAborted = 42,
    kTcpRefused = 43,
    kTcpReset = 44,
    kTcpTimedOut = 45,
    kTcpDisconnected = 46,
};

// The code of a system error (errno), or fallback; kept as the thread's last error.
std::int32_t transportCode(int error, std::int32_t fallback);
// The code of a failed name lookup (getaddrinfo), or fallback.
std::int32_t lookupCode(int error, std::int32_t fallback);
int lastSystemError();

// Notification mask bits.
enum : std::uint32_t {
    kNotifyRead = 0x01,
    kNotifyWrite = 0x02,
    kNotifyConnect = 0x10,
    kNotifyClose = 0x20,
    kNotifyAll = kNotifyRead | kNotifyWrite | kNotifyConnect | kNotifyClose,
};

class ExrmCommMngr;

// A socket the manager knows: in its bucket of the socket table while its
// handle is open, deleted by the manager once closed.
class ExrmSocket : public OzmiDlListNode {
public:
    ~ExrmSocket() override;
    int handle() const { return handle_; }
    std::uint32_t mask() const { return mask_; }
    bool started() const { return started_; }
    // Closed (5) and not inside one of its handlers: the manager may delete it.
    virtual bool disposable() const = 0;

protected:
    friend class ExrmCommMngr;
    explicit ExrmSocket(ExrmCommMngr& manager) : manager_(manager) {}
    virtual void readEvent() = 0;
    virtual void writeEvent() = 0;
    virtual void closeEvent(std::int32_t code) = 0;
    virtual void tickCheck() = 0;
    virtual void lookupDone(std::uint64_t task, std::int32_t code, const std::vector<std::uint32_t>& addresses) = 0;

    ExrmCommMngr& manager_;
    bool blocking_ = false;
    int handle_ = -1;
    std::uint32_t mask_ = 0;
    bool started_ = false;
    std::uint32_t serial_ = 0;
};

// An object called by the 500 ms dispatch timer.
class ExrmDispatchable {
public:
    virtual ~ExrmDispatchable() = default;
    virtual void dispatch() = 0;
};

class ExrmCommMngr {
public:
    static constexpr std::uint32_t kBuckets = 1024;
    static constexpr std::uint32_t kSecondsPerTick = 5;
    static constexpr int kTickMs = 5000;
    static constexpr int kDispatchMs = 500;

    // The manager of the calling thread, made on first use.
    static ExrmCommMngr& forThread();
    // Ends the calling thread's manager, deleting its sockets.
    static void endForThread();

    ExrmCommMngr();
    ~ExrmCommMngr();
    ExrmCommMngr(const ExrmCommMngr&) = delete;
    ExrmCommMngr& operator=(const ExrmCommMngr&) = delete;

    bool valid() const { return epoll_ >= 0; }

    // Enters the socket in its bucket (the manager owns it from now on) and
    // posts its start; every sixth registration first deletes closed sockets.
    void registerSocket(ExrmSocket* socket);
    // Asks for the events of mask; 0, or the mapped system error (default 1).
    std::int32_t select(ExrmSocket& socket, std::uint32_t mask);
    // A lookup of the IPv4 addresses of host on the lookup thread; its answer
    // reaches the socket's lookupDone on this thread. Returns its task id.
    // A socket drops the answer of a lookup it no longer waits for.
    std::uint64_t startLookup(ExrmSocket& socket, const std::string& host);

    void registerDispatch(ExrmDispatchable* object);
    void unregisterDispatch(ExrmDispatchable* object);

    // True when the tick counter is a multiple of ceil(seconds / 5); false for 0.
    bool isTime(std::uint32_t seconds) const;
    std::uint32_t ticks() const { return ticks_; }

    // What the timers do, callable by the owner (and the tests) directly.
    void tick();
    void dispatchTimer();
    // Deletes the closed sockets and frees emptied buckets.
    void cleanUp();

    // Work for this thread, from any thread.
    void post(std::function<void()> work);
    // Handles what is ready, waiting at most timeoutMs for something.
    void pump(int timeoutMs);
    // Pumps until done() holds or timeoutMs passed; done()'s last answer.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);

    std::uint32_t socketCount() const;
    std::uint32_t bucketsInUse() const { return bucketsInUse_; }

private:
    struct Mailbox;
    ExrmSocket* find(int handle, std::uint32_t serial) const;
    void forEachSocket(const std::function<void(ExrmSocket&)>& visit);
    void handleEvent(std::uint64_t key, std::uint32_t events);
    void runPosted();

    int epoll_ = -1;
    int tickTimer_ = -1;
    int dispatchTimer_ = -1;
    std::shared_ptr<Mailbox> mailbox_;
    std::vector<std::unique_ptr<OzmiDlList>> buckets_;
    std::uint32_t bucketsInUse_ = 0;
    std::uint32_t registrations_ = 0;
    std::uint32_t nextSerial_ = 1;
    std::uint32_t ticks_ = 0;
    std::uint32_t rearmEvery_ = 3;
    std::vector<ExrmDispatchable*> dispatchList_, dispatchAdd_, dispatchRemove_;
    std::uint64_t nextLookup_ = 1;
};

} // namespace prly
