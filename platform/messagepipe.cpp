// platform/messagepipe.cpp — message pipes and status windows over
// SOCK_SEQPACKET sockets.

#include "platform/messagepipe.h"
#include "platform/statuswindow.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/peerintake.h"
#include "platform/slot.h"
#include "platform/winerror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr int kSlowReaderMs = 1000;

std::string pipeFolder() { return dataHome() + "/run/pipes"; }

std::string safeName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                           || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

// A folder of another user is never used; our own is kept private.
bool makePipeFolder(const std::string& folder)
{
    const std::string run = folder.substr(0, folder.rfind('/'));
    ::mkdir(run.c_str(), 0755);
    return makeOwnFolder(folder) == ERROR_SUCCESS;
}

bool fillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

bool peerIsOwnUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

} // namespace

std::string messagePipePath(const std::string& name) { return pipeFolder() + "/" + safeName(name); }

struct MessagePipeServer::Impl {
    int listener = -1;
    int wakeFd = -1;
    int maxReaders = 1;
    std::string path;
    std::vector<int> readers;

    void drop(std::size_t i)
    {
        ::close(readers[i]);
        readers.erase(readers.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Readers only read: anything they sent, or their end, drops them.
    void dropGone()
    {
        std::vector<pollfd> fds;
        for (int r : readers)
            fds.push_back({r, POLLIN | POLLHUP, 0});
        if (poll(fds.data(), fds.size(), 0) <= 0)
            return;
        for (std::size_t i = fds.size(); i-- > 0;)
            if (fds[i].revents)
                drop(i);
    }

    void acceptAll()
    {
        for (;;) {
            const int fd = acceptWithoutSpinning(listener, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            // A reader that has gone makes room at once, not at the next wait.
            if (static_cast<int>(readers.size()) >= maxReaders)
                dropGone();
            if (!peerIsOwnUser(fd) || static_cast<int>(readers.size()) >= maxReaders) {
                ::close(fd);
                continue;
            }
            readers.push_back(fd);
        }
    }
};

MessagePipeServer::MessagePipeServer() : impl_(std::make_unique<Impl>()) {}

MessagePipeServer::~MessagePipeServer() { close(); }

DWORD MessagePipeServer::create(const std::string& name, int maxReaders)
{
    close();
    const std::string folder = pipeFolder();
    if (!makePipeFolder(folder))
        return ERROR_ACCESS_DENIED;
    const std::string path = messagePipePath(name);
    sockaddr_un address{};
    if (!fillAddress(path, &address))
        return ERROR_FILENAME_EXCED_RANGE;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errorFromErrno(errno);
    ::unlink(path.c_str());
    // Made 0600 from the start: no other user can connect in between.
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        const DWORD e = errorFromErrno(errno);
        ::close(fd);
        return e;
    }
    ::chmod(path.c_str(), 0600);
    impl_->listener = fd;
    impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl_->maxReaders = std::max(1, maxReaders);
    impl_->path = path;
    return 0;
}

bool MessagePipeServer::wait(DWORD timeoutMs)
{
    if (impl_->listener < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(timeoutMs, 1000)));
        return false;
    }
    std::vector<pollfd> fds{{impl_->listener, POLLIN, 0}, {impl_->wakeFd, POLLIN, 0}};
    for (int r : impl_->readers)
        fds.push_back({r, POLLIN | POLLHUP, 0});
    const int timeout = timeoutMs == 0xFFFFFFFF ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
    if (poll(fds.data(), fds.size(), timeout) <= 0)
        return false;
    // Readers only read: anything they send, or their end, drops them.
    for (std::size_t i = fds.size(); i-- > 2;)
        if (fds[i].revents)
            impl_->drop(i - 2);
    if (fds[0].revents & POLLIN)
        impl_->acceptAll();
    bool woken = false;
    if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        woken = ::read(impl_->wakeFd, &count, sizeof count) == sizeof count;
    }
    return woken;
}

void MessagePipeServer::wake()
{
    if (impl_->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(impl_->wakeFd, &one, sizeof one);
    }
}

namespace {

// A reader is given a second to take a message. A full buffer is waited
// out; so is a kernel briefly short of the memory for a large message,
// which is no sign of a slow reader.
bool sendWithinAllowance(int fd, const void* data, std::size_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowReaderMs);
    bool polled = false;
    for (;;) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n == static_cast<ssize_t>(size);
        const int e = errno;
        if (e == EINTR)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            if (polled)   // room for a little, not yet for the whole message
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            polled = true;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) != 1 || !(p.revents & POLLOUT))
                return false;
        } else if (e == ENOBUFS || e == ENOMEM) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            return false;
        }
    }
}

}  // namespace

int MessagePipeServer::send(const void* data, std::size_t size)
{
    if (impl_->listener >= 0)
        impl_->acceptAll();
    int sent = 0;
    for (std::size_t i = impl_->readers.size(); i-- > 0;) {
        if (sendWithinAllowance(impl_->readers[i], data, size))
            ++sent;
        else
            impl_->drop(i);
    }
    return sent;
}

int MessagePipeServer::readerCount() const { return static_cast<int>(impl_->readers.size()); }

void MessagePipeServer::close()
{
    for (int fd : impl_->readers)
        ::close(fd);
    impl_->readers.clear();
    if (impl_->listener >= 0) {
        ::close(impl_->listener);
        ::unlink(impl_->path.c_str());
        impl_->listener = -1;
    }
    if (impl_->wakeFd >= 0) {
        ::close(impl_->wakeFd);
        impl_->wakeFd = -1;
    }
}

MessagePipeReader::~MessagePipeReader() { close(); }

DWORD MessagePipeReader::connect(const std::string& name, DWORD timeoutMs)
{
    close();
    sockaddr_un address{};
    if (!fillAddress(messagePipePath(name), &address))
        return ERROR_FILENAME_EXCED_RANGE;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return errorFromErrno(errno);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            fd_ = fd;
            return 0;
        }
        const int e = errno;
        ::close(fd);
        if (e == EACCES || e == EPERM)
            return ERROR_ACCESS_DENIED;
        if (std::chrono::steady_clock::now() >= until)
            return ERROR_FILE_NOT_FOUND;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DWORD MessagePipeReader::read(std::string* message, DWORD timeoutMs)
{
    if (fd_ < 0 || !message)
        return ERROR_BROKEN_PIPE;
    pollfd p{fd_, POLLIN, 0};
    const int timeout = timeoutMs == 0xFFFFFFFF ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
    const int ready = poll(&p, 1, timeout);
    if (ready == 0)
        return WAIT_TIMEOUT;
    if (ready < 0)
        return errorFromErrno(errno);
    // A message keeps its bounds: its whole length is asked first, so that
    // one longer than any buffer set aside is taken whole, never cut at it
    // (the socket's own buffer bounds what one message can hold). An empty
    // message and the writer's end both read as no bytes: the end is the
    // one with the hang-up.
    const ssize_t length = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (length < 0 || (length == 0 && (p.revents & POLLHUP)))
        return ERROR_BROKEN_PIPE;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
    if (n != length)
        return ERROR_BROKEN_PIPE;
    *message = std::move(bytes);
    return 0;
}

void MessagePipeReader::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace plat

// ---- Status windows -------------------------------------------------------------------


namespace plat {

namespace {

std::string windowFolder() { return dataHome() + "/run/statuswindows"; }

constexpr DWORD kErrorInvalidWindowHandle = 1400;

} // namespace

namespace {

// The open status windows of this process by number. The numbers come from
// the process's table of live handles, so that none names two things. Each
// knows its owner's thread, and takes a send made there when it can.
struct OpenWindow {
    std::string handle;
    std::thread::id owner;
    std::function<std::optional<DWORD>(const void* record, std::size_t size, std::int32_t* answer)> ownSend;
    std::function<int()> dispatchOwn;   // the queued records to the procedure, if any
};

struct OpenWindows {
    std::mutex lock;
    std::map<DWORD, OpenWindow> byNumber;
};

OpenWindows& openWindows()
{
    static OpenWindows* windows = new OpenWindows;   // lives as long as the process
    return *windows;
}

} // namespace

struct StatusWindowEndpoint::Impl {
    int listener = -1;
    DWORD number = 0;
    int wakeFd = -1;
    int readyFd = -1;   // readable while pending holds records
    std::size_t recordSize = 0;
    std::string handle;
    std::string path;
    std::thread receiver;
    std::mutex lock;
    struct Pending {
        int fd;
        std::string record;
    };
    std::deque<Pending> pending;
    Procedure procedure;   // called on the owner's thread only

    // Connections whose record has not come yet wait together, a second
    // each: one peer that connects and says nothing, or a thousand, holds no
    // other sender back.
    static constexpr std::size_t kMaxArriving = 256;   // beyond, the oldest is dropped
    static constexpr std::chrono::seconds kRecordTime{1};

    void receive()
    {
        PeerIntake arriving(kMaxArriving, kRecordTime);
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign({{listener, POLLIN, 0}, {wakeFd, POLLIN, 0}});
            arriving.watch(fds);
            if (poll(fds.data(), fds.size(), arriving.pollTimeout()) < 0 && errno != EINTR)
                break;
            if (fds[1].revents)
                break;
            arriving.serve(fds.data() + 2, [this](PeerIntake::Arriving& a) {
                take(a.fd);
                return PeerIntake::Step::kDone;
            });
            if (fds[0].revents & POLLIN)
                arriving.acceptFrom(listener, peerIsOwnUser);
        }
    }

    // One record per connection, of the one size.
    void take(int fd)
    {
        std::string record(recordSize + 1, '\0');
        const ssize_t n = ::recv(fd, record.data(), record.size(), MSG_DONTWAIT);
        if (n != static_cast<ssize_t>(recordSize)) {
            ::close(fd);
            return;
        }
        record.resize(recordSize);
        std::lock_guard hold(lock);
        pending.push_back({fd, std::move(record)});
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(readyFd, &one, sizeof one);
    }

    // Called with lock held, once pending is empty.
    void emptied()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(readyFd, &count, sizeof count);
    }

    int drain(const Procedure& handler)
    {
        int handled = 0;
        for (;;) {
            Pending next{};
            {
                std::lock_guard hold(lock);
                if (pending.empty()) {
                    emptied();
                    return handled;
                }
                next = std::move(pending.front());
                pending.pop_front();
            }
            const std::int32_t answer = handler(next.record.data(), next.record.size());
            [[maybe_unused]] auto n = ::send(next.fd, &answer, sizeof answer, MSG_NOSIGNAL);
            ::close(next.fd);
            ++handled;
        }
    }

    // A send made on the owner's thread: no dispatch can come while it
    // waits, so the procedure takes it here, after the records that came
    // before it. Nothing when the window has no procedure.
    std::optional<DWORD> ownSend(const void* record, std::size_t size, std::int32_t* answer)
    {
        if (!procedure)
            return std::nullopt;
        if (size != recordSize)
            return kErrorInvalidWindowHandle;   // dropped unanswered, as from another thread
        const Procedure handler = procedure;
        drain(handler);
        const std::int32_t done = handler(record, size);
        if (answer)
            *answer = done;
        return DWORD{0};
    }
};

StatusWindowEndpoint::StatusWindowEndpoint() : impl_(std::make_unique<Impl>()) {}

StatusWindowEndpoint::~StatusWindowEndpoint() { close(); }

DWORD StatusWindowEndpoint::create(const std::string& name, std::size_t recordSize)
{
    close();
    if (!makePipeFolder(windowFolder()))
        return ERROR_ACCESS_DENIED;
    const std::string handle = safeName(std::to_string(getpid()) + "." + name);
    const std::string path = windowFolder() + "/" + handle;
    // The socket listens under a name of its own and only then takes the
    // window's: a sender that finds the window's name reaches the window,
    // where one that came between the bind and the listen was refused and
    // its record lost.
    static std::atomic<unsigned> opened = 0;
    const std::string opening = windowFolder() + "/~" + std::to_string(getpid()) + "." + std::to_string(++opened);
    sockaddr_un address{};
    if (!fillAddress(path, &address) || !fillAddress(opening, &address))
        return ERROR_FILENAME_EXCED_RANGE;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errorFromErrno(errno);
    ::unlink(opening.c_str());   // left by an earlier process of this number
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 16) != 0 || ::rename(opening.c_str(), path.c_str()) != 0) {
        const DWORD e = errorFromErrno(errno);
        ::close(fd);
        if (bound == 0)
            ::unlink(opening.c_str());
        return e;
    }
    impl_->listener = fd;
    impl_->recordSize = recordSize;
    impl_->handle = handle;
    impl_->path = path;
    impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl_->readyFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0 || impl_->readyFd < 0) {
        const DWORD e = errorFromErrno(errno);
        close();
        return e;
    }
    try {
        impl_->receiver = std::thread([this] { impl_->receive(); });
        impl_->number = slots::add(impl_.get(), slots::tagOf<StatusWindowEndpoint>());
        if (impl_->number) {
            Impl* impl = impl_.get();
            std::lock_guard hold(openWindows().lock);
            openWindows().byNumber[impl_->number] = {
                handle, std::this_thread::get_id(),
                [impl](const void* record, std::size_t size, std::int32_t* answer) {
                    return impl->ownSend(record, size, answer);
                },
                [impl] { return impl->procedure ? impl->drain(Procedure(impl->procedure)) : 0; }};
        }
    } catch (...) {
        close();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

const std::string& StatusWindowEndpoint::handleText() const { return impl_->handle; }

void StatusWindowEndpoint::setProcedure(Procedure procedure) { impl_->procedure = std::move(procedure); }

int StatusWindowEndpoint::readyHandle() const { return impl_->listener >= 0 ? impl_->readyFd : -1; }

DWORD StatusWindowEndpoint::number() const { return impl_->number; }

std::string statusWindowHandleText(DWORD number)
{
    std::lock_guard hold(openWindows().lock);
    const auto found = openWindows().byNumber.find(number);
    return found == openWindows().byNumber.end() ? std::string() : found->second.handle;
}

DWORD statusWindowNumber(const std::string& handleText)
{
    std::lock_guard hold(openWindows().lock);
    for (const auto& [number, window] : openWindows().byNumber)
        if (window.handle == handleText)
            return number;
    return 0;
}

int StatusWindowEndpoint::dispatch(const std::function<void(const void*, std::size_t)>& handler)
{
    return dispatchAnswering([&](const void* record, std::size_t size) {
        handler(record, size);
        return std::int32_t{1};
    });
}

int StatusWindowEndpoint::dispatchAnswering(const Procedure& handler) { return impl_->drain(handler); }

void StatusWindowEndpoint::close()
{
    if (impl_->number) {
        {
            std::lock_guard hold(openWindows().lock);
            openWindows().byNumber.erase(impl_->number);
        }
        slots::remove(impl_->number, slots::tagOf<StatusWindowEndpoint>());
        impl_->number = 0;
    }
    if (impl_->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(impl_->wakeFd, &one, sizeof one);
    }
    if (impl_->receiver.joinable())
        impl_->receiver.join();
    {
        std::lock_guard hold(impl_->lock);
        for (auto& p : impl_->pending)
            ::close(p.fd);
        impl_->pending.clear();
    }
    if (impl_->listener >= 0) {
        ::close(impl_->listener);
        ::unlink(impl_->path.c_str());
        impl_->listener = -1;
    }
    if (impl_->wakeFd >= 0) {
        ::close(impl_->wakeFd);
        impl_->wakeFd = -1;
    }
    if (impl_->readyFd >= 0) {
        ::close(impl_->readyFd);
        impl_->readyFd = -1;
    }
}

namespace {

// A send to a window of this process made on the window's own thread,
// handled at once when the window can; nothing otherwise.
std::optional<DWORD> sendOnOwnThread(const std::string& handleText, const void* record, std::size_t size,
                                     std::int32_t* answer)
{
    decltype(OpenWindow::ownSend) ownSend;
    {
        std::lock_guard hold(openWindows().lock);
        for (const auto& [number, window] : openWindows().byNumber)
            if (window.handle == handleText && window.owner == std::this_thread::get_id())
                ownSend = window.ownSend;
    }
    return ownSend ? ownSend(record, size, answer) : std::nullopt;
}

} // namespace

int dispatchOwnStatusWindows() noexcept
{
    try {
        std::vector<std::function<int()>> own;
        {
            std::lock_guard hold(openWindows().lock);
            for (const auto& [number, window] : openWindows().byNumber)
                if (window.owner == std::this_thread::get_id())
                    own.push_back(window.dispatchOwn);
        }
        int handled = 0;
        for (const auto& dispatch : own)
            handled += dispatch();
        return handled;
    } catch (...) {
        return 0;
    }
}

DWORD statusWindowSend(const std::string& handleText, const void* record, std::size_t size, DWORD timeoutMs) noexcept
{
    return statusWindowSendForAnswer(handleText, record, size, timeoutMs, nullptr);
}

DWORD statusWindowSendForAnswer(const std::string& handleText, const void* record, std::size_t size, DWORD timeoutMs,
                                std::int32_t* answer) noexcept
{
    try {
        if (answer)
            *answer = 0;
        if (handleText.empty() || safeName(handleText) != handleText || !record)
            return kErrorInvalidWindowHandle;
        if (const auto handled = sendOnOwnThread(handleText, record, size, answer))
            return *handled;
        sockaddr_un address{};
        if (!fillAddress(windowFolder() + "/" + handleText, &address))
            return kErrorInvalidWindowHandle;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return errorFromErrno(errno);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const int e = errno;
            ::close(fd);
            return e == EACCES || e == EPERM ? ERROR_ACCESS_DENIED : kErrorInvalidWindowHandle;
        }
        DWORD result = WAIT_TIMEOUT;
        if (::send(fd, record, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size)) {
            pollfd p{fd, POLLIN, 0};
            const int timeout = timeoutMs == 0xFFFFFFFF ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
            std::int32_t done = 0;
            if (poll(&p, 1, timeout) == 1) {
                result = ::recv(fd, &done, sizeof done, 0) == static_cast<ssize_t>(sizeof done) ? 0
                                                                                                 : kErrorInvalidWindowHandle;
                if (result == 0 && answer)
                    *answer = done;
            }
        } else {
            result = kErrorInvalidWindowHandle;
        }
        ::close(fd);
        return result;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace plat
