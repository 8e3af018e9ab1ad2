// messaging/toolkit/exrmcomm.cpp — the communication manager's event loop.

#include "messaging/toolkit/exrmcomm.h"

#include "messaging/toolkit/ozmictl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace prly {

namespace {

thread_local int tLastError = 0;

OzmiDebug& commTrace()
{
    static OzmiDebug category("EXRM_DEBUG", "EXRM");
    return category;
}

OzmiDebug& commKernelTrace()
{
    static OzmiDebug category("EXRM_KERNEL", "EXRM");
    return category;
}

OzmiDebug& selectTrace()
{
    static OzmiDebug category("EXRM_SELECT", "EXRM");
    return category;
}

// System errors and the codes they give.
struct ErrorCode {
    int error;
    std::int32_t code;
};
constexpr ErrorCode kSocketErrors[] = {
    {EBADF, 1},         {EINVAL, 1},         {EISCONN, 1},     {ENOTCONN, 1},      {ESHUTDOWN, 1},
    {EPIPE, 1},         {ENOBUFS, 2},        {ENOMEM, 2},      {EACCES, 3},        {EPERM, 3},
    {EMFILE, 4},        {ENFILE, 4},         {EADDRINUSE, 5},  {ENETDOWN, 7},      {ENETUNREACH, 7},
    {EHOSTDOWN, 8},     {EHOSTUNREACH, 9},   {ECONNABORTED, 42}, {ECONNREFUSED, 43}, {ENETRESET, 44},
    {ECONNRESET, 44},   {ETIMEDOUT, 45},
};

constexpr ErrorCode kLookupErrors[] = {
    {EAI_NONAME, 31}, {EAI_NODATA, 31}, {EAI_FAIL, 32}, {EAI_AGAIN, 33}, {EAI_MEMORY, 2},
};

constexpr std::uint64_t kTickKey = ~0ull;
constexpr std::uint64_t kDispatchKey = ~0ull - 1;
constexpr std::uint64_t kMailboxKey = ~0ull - 2;

std::uint64_t keyOf(int handle, std::uint32_t serial)
{
    return (static_cast<std::uint64_t>(serial) << 32) | static_cast<std::uint32_t>(handle);
}

int armTimer(int intervalMs)
{
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return -1;
    itimerspec spec{};
    spec.it_interval.tv_sec = intervalMs / 1000;
    spec.it_interval.tv_nsec = (intervalMs % 1000) * 1000000L;
    spec.it_value = spec.it_interval;
    ::timerfd_settime(fd, 0, &spec, nullptr);
    return fd;
}

thread_local std::unique_ptr<ExrmCommMngr> tManager;

} // namespace

std::int32_t transportCode(int error, std::int32_t fallback)
{
    tLastError = error;
    std::int32_t code = fallback;
    for (const ErrorCode& e : kSocketErrors)
        if (e.error == error) {
            code = e.code;
            break;
        }
    commTrace().print("sys error = %d, rc = %d", error, code);
    return code;
}

std::int32_t lookupCode(int error, std::int32_t fallback)
{
    tLastError = error;
    std::int32_t code = fallback;
    for (const ErrorCode& e : kLookupErrors)
        if (e.error == error) {
            code = e.code;
            break;
        }
    commTrace().print("sys error = %d, rc = %d", error, code);
    return code;
}

int lastSystemError() { return tLastError; }

ExrmSocket::~ExrmSocket()
{
    if (handle_ >= 0)
        ::close(handle_);
}

struct ExrmCommMngr::Mailbox {
    std::mutex lock;
    std::deque<std::function<void()>> work;
    int wake = -1;
    bool closed = false;

    void post(std::function<void()> item)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (closed)
            return;
        work.push_back(std::move(item));
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
    }
};

ExrmCommMngr& ExrmCommMngr::forThread()
{
    if (!tManager)
        tManager = std::make_unique<ExrmCommMngr>();
    return *tManager;
}

void ExrmCommMngr::endForThread() { tManager.reset(); }

ExrmCommMngr::ExrmCommMngr() : mailbox_(std::make_shared<Mailbox>())
{
    buckets_.resize(kBuckets);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    mailbox_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    tickTimer_ = armTimer(kTickMs);
    dispatchTimer_ = armTimer(kDispatchMs);
    if (epoll_ < 0 || mailbox_->wake < 0) {
        commTrace().print("Failed to create Winsock task");
        return;
    }
    if (tickTimer_ < 0)
        commTrace().print("Failed to create timer");
    if (dispatchTimer_ < 0)
        commTrace().print("Failed to create dispatch timer");
    const std::pair<int, std::uint64_t> sources[] = {
        {tickTimer_, kTickKey}, {dispatchTimer_, kDispatchKey}, {mailbox_->wake, kMailboxKey}};
    for (const auto& [fd, key] : sources) {
        if (fd < 0)
            continue;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = key;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }
    // T ticks between re-arming the masks; 0 never.
    const std::uint32_t seconds = OzmiControlUlong("EXRM_SELECT_TIMER", 15).value();
    rearmEvery_ = (seconds + 4) / kSecondsPerTick;
}

ExrmCommMngr::~ExrmCommMngr()
{
    // What was posted still runs (objects handed over for deletion), while
    // the sockets are there.
    for (int round = 0; round < 8; ++round) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> hold(mailbox_->lock);
            work.swap(mailbox_->work);
        }
        if (work.empty())
            break;
        for (auto& item : work)
            item();
    }
    {
        std::lock_guard<std::mutex> hold(mailbox_->lock);
        mailbox_->closed = true;
        mailbox_->work.clear();
    }
    buckets_.clear();   // the sockets go with their buckets
    for (int fd : {tickTimer_, dispatchTimer_, epoll_, mailbox_->wake})
        if (fd >= 0)
            ::close(fd);
}

void ExrmCommMngr::registerSocket(ExrmSocket* socket)
{
    if (!socket)
        return;
    if (++registrations_ % 6 == 0)
        cleanUp();
    socket->serial_ = nextSerial_++;
    if (nextSerial_ == 0)
        nextSerial_ = 1;
    // A socket that could not be opened waits in the first bucket for the
    // clean-up; no event ever finds it.
    const std::uint32_t index = socket->handle_ < 0 ? 0 : static_cast<std::uint32_t>(socket->handle_) % kBuckets;
    if (!buckets_[index])
        buckets_[index] = std::make_unique<OzmiDlList>();
    buckets_[index]->append(socket);
    if (index + 1 > bucketsInUse_)
        bucketsInUse_ = index + 1;
    const int handle = socket->handle_;
    const std::uint32_t serial = socket->serial_;
    if (handle < 0)
        return;
    post([this, handle, serial] {
        ExrmSocket* s = find(handle, serial);
        if (!s) {
            commTrace().print("Start event on non-existing socket %d", handle);
            return;
        }
        commTrace().print("Start event on socket %d", handle);
        s->started_ = true;
    });
}

std::int32_t ExrmCommMngr::select(ExrmSocket& socket, std::uint32_t mask)
{
    socket.mask_ = mask;
    if (socket.handle_ < 0)
        return kTcpBadDescriptor;
    epoll_event event{};
    if (mask & (kNotifyRead | kNotifyClose))
        event.events |= EPOLLIN | EPOLLRDHUP;
    if (mask & (kNotifyWrite | kNotifyConnect))
        event.events |= EPOLLOUT;
    event.data.u64 = keyOf(socket.handle_, socket.serial_);
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, socket.handle_, &event) == 0)
        return kTcpOk;
    if (errno == ENOENT && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket.handle_, &event) == 0)
        return kTcpOk;
    commKernelTrace().print("Winsock failed on WSAAsyncSelect()");
    return transportCode(errno, kTcpBadDescriptor);
}

std::uint64_t ExrmCommMngr::startLookup(ExrmSocket& socket, const std::string& host)
{
    const std::uint64_t task = nextLookup_++;
    const int handle = socket.handle_;
    const std::uint32_t serial = socket.serial_;
    std::weak_ptr<Mailbox> box = mailbox_;
    // The answer comes back through the mailbox; a manager gone by then, or
    // a lookup cancelled, drops it.
    std::thread([this, box, task, handle, serial, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        std::vector<std::uint32_t> addresses;
        for (addrinfo* a = rc == 0 ? found : nullptr; a; a = a->ai_next)
            addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        if (found)
            ::freeaddrinfo(found);
        const std::int32_t code = rc != 0 ? lookupCode(rc, kTcpNoRecovery) : addresses.empty() ? kTcpNoRecovery : 0;
        if (auto mailbox = box.lock())
            mailbox->post([this, task, handle, serial, code, addresses] {
                ExrmSocket* s = find(handle, serial);
                if (s)
                    s->lookupDone(task, code, addresses);
            });
    }).detach();
    return task;
}

void ExrmCommMngr::registerDispatch(ExrmDispatchable* object)
{
    if (object)
        dispatchAdd_.push_back(object);
}

void ExrmCommMngr::unregisterDispatch(ExrmDispatchable* object)
{
    if (!object)
        return;
    dispatchRemove_.push_back(object);
    std::erase(dispatchAdd_, object);
}

bool ExrmCommMngr::isTime(std::uint32_t seconds) const
{
    if (seconds == 0)
        return false;
    const std::uint32_t every = (seconds + kSecondsPerTick - 1) / kSecondsPerTick;
    return ticks_ % every == 0;
}

void ExrmCommMngr::tick()
{
    ++ticks_;
    if (rearmEvery_ != 0 && ticks_ % rearmEvery_ == 0)
        forEachSocket([this](ExrmSocket& s) {
            if (s.handle_ < 0)
                return;
            const std::uint32_t mask = s.mask_ ? s.mask_ : kNotifyAll;
            selectTrace().print("Socket %d, mask=%lx", s.handle_, static_cast<unsigned long>(mask));
            select(s, mask);
        });
    forEachSocket([](ExrmSocket& s) { s.tickCheck(); });
    cleanUp();
}

void ExrmCommMngr::dispatchTimer()
{
    for (ExrmDispatchable* d : dispatchAdd_)
        dispatchList_.push_back(d);
    dispatchAdd_.clear();
    for (ExrmDispatchable* d : dispatchRemove_)
        std::erase(dispatchList_, d);
    dispatchRemove_.clear();
    const std::vector<ExrmDispatchable*> now = dispatchList_;
    for (ExrmDispatchable* d : now)
        if (std::find(dispatchRemove_.begin(), dispatchRemove_.end(), d) == dispatchRemove_.end())
            d->dispatch();
}

void ExrmCommMngr::cleanUp()
{
    std::uint32_t inUse = 0;
    for (std::uint32_t i = 0; i < bucketsInUse_; ++i) {
        OzmiDlList* bucket = buckets_[i].get();
        if (!bucket)
            continue;
        for (OzmiDlListNode* node = bucket->first(); node;) {
            OzmiDlListNode* next = node->next();
            if (static_cast<ExrmSocket*>(node)->disposable())
                bucket->removeAndDelete(node);
            node = next;
        }
        if (bucket->count() == 0)
            buckets_[i].reset();
        else
            inUse = i + 1;
    }
    bucketsInUse_ = inUse;
}

void ExrmCommMngr::post(std::function<void()> work) { mailbox_->post(std::move(work)); }

ExrmSocket* ExrmCommMngr::find(int handle, std::uint32_t serial) const
{
    if (handle < 0)
        return nullptr;
    const OzmiDlList* bucket = buckets_[static_cast<std::uint32_t>(handle) % kBuckets].get();
    for (OzmiDlListNode* node = bucket ? bucket->first() : nullptr; node; node = node->next()) {
        auto* s = static_cast<ExrmSocket*>(node);
        if (s->serial_ == serial && s->handle_ == handle)
            return s;
    }
    return nullptr;
}

void ExrmCommMngr::forEachSocket(const std::function<void(ExrmSocket&)>& visit)
{
    std::vector<std::pair<int, std::uint32_t>> all;
    for (std::uint32_t i = 0; i < bucketsInUse_; ++i)
        if (const OzmiDlList* bucket = buckets_[i].get())
            for (OzmiDlListNode* node = bucket->first(); node; node = node->next()) {
                auto* s = static_cast<ExrmSocket*>(node);
                all.emplace_back(s->handle_, s->serial_);
            }
    for (const auto& [handle, serial] : all)
        if (ExrmSocket* s = find(handle, serial))
            visit(*s);
}

std::uint32_t ExrmCommMngr::socketCount() const
{
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < bucketsInUse_; ++i)
        if (buckets_[i])
            n += buckets_[i]->count();
    return n;
}

void ExrmCommMngr::runPosted()
{
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(mailbox_->wake, &count, sizeof count);
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> hold(mailbox_->lock);
        work.swap(mailbox_->work);
    }
    for (auto& item : work)
        item();
}

void ExrmCommMngr::handleEvent(std::uint64_t key, std::uint32_t events)
{
    const int handle = static_cast<int>(key & 0xFFFFFFFFu);
    const auto serial = static_cast<std::uint32_t>(key >> 32);
    ExrmSocket* s = find(handle, serial);
    if (!s) {
        commTrace().print("%s event on non-existing socket %d", events & EPOLLOUT ? "Write" : "Read", handle);
        return;
    }
    if (!s->started_)
        return;   // not started yet: the start comes first
    if (events & EPOLLERR) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
        commTrace().print("%s event on socket %d", "CLOSE  ", handle);
        s->closeEvent(transportCode(error ? error : ECONNRESET, kTcpLost));
        return;
    }
    if (events & EPOLLOUT) {
        commTrace().print("%s event on socket %d", "WRITE  ", handle);
        s->writeEvent();
        s = find(handle, serial);
        if (!s || s->handle_ < 0)
            return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
        commTrace().print("%s event on socket %d", "READ   ", handle);
        s->readEvent();
    }
}

void ExrmCommMngr::pump(int timeoutMs)
{
    if (epoll_ < 0)
        return;
    epoll_event events[64];
    const int n = ::epoll_wait(epoll_, events, 64, timeoutMs);
    // Posted work first: it carries the start of new sockets.
    for (int i = 0; i < n; ++i)
        if (events[i].data.u64 == kMailboxKey)
            runPosted();
    for (int i = 0; i < n; ++i) {
        const std::uint64_t key = events[i].data.u64;
        std::uint64_t expirations = 0;
        if (key == kTickKey) {
            [[maybe_unused]] ssize_t r = ::read(tickTimer_, &expirations, sizeof expirations);
            tick();
        } else if (key == kDispatchKey) {
            [[maybe_unused]] ssize_t r = ::read(dispatchTimer_, &expirations, sizeof expirations);
            dispatchTimer();
        } else if (key != kMailboxKey) {
            handleEvent(key, events[i].events);
        }
    }
}

bool ExrmCommMngr::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return done();
        pump(static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
}

} // namespace prly
