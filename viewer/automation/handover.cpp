// viewer/automation/handover.cpp — the single-viewer hand-over.
#include "viewer/automation/handover.h"

#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/peerintake.h"
#include "platform/profile.h"
#include "platform/rot.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace viewer::automation {
namespace {

constexpr const char16_t* kRunningName = u"qzWndClass_Quintrel_Viewer";
constexpr std::uint32_t kMagic = 0x4F48564Cu;   // "LVHO"
constexpr int kPeerTimeoutMs = 5000;            // a peer that sends nothing is dropped
constexpr std::size_t kMostArrivingPeers = 256;  // beyond, the oldest is dropped
constexpr const char* kNoFile = "NO FILE";
constexpr long kMostLoadFiles = 65535;

// One command: magic, command id (host order; both ends are one machine).
struct Frame {
    std::uint32_t magic;
    std::uint32_t command;
};
constexpr std::uint32_t kHandled = 1;
constexpr std::uint32_t kRefused = 0;
// Sent before the answer once the viewer has begun the command: from then on
// the sender waits for the answer however long the command takes.
constexpr std::uint32_t kTaken = 2;
// Held by a sender from the viewer's "begun" until its answer: a start that
// waits for "Viewer_Sync" behind it waits on a viewer that is at work (a box
// of the handed files waits for the person), not on a hung one.
constexpr const char* kBegunLock = "Viewer_Sync_Begun";

// The peer whose command the handler runs (one server to a viewer).
std::atomic<int> gCurrentPeer{-1};
// The viewer's own mark that it works on a command it has begun: the file
// <folder>/at-work, held locked (flock) by the viewer from the command's
// begin to its answer. The sender's "Viewer_Sync_Begun" goes with the
// sender; a sender killed while the viewer's box waited took it along, and
// the next start, its answer not coming, became a second viewer after the
// wait for a hung one. The system frees the mark with the viewer however it
// ends.
constexpr const char* kAtWorkLeaf = "at-work";
std::atomic<int> gAtWork{-1};

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Reads exactly size bytes within the time; false on end, error or time-out,
// and then timedOut (when given) says whether the time ran out.
bool readExactly(int fd, void* data, std::size_t size, int timeoutMs, bool* timedOut = nullptr)
{
    auto* at = static_cast<char*>(data);
    if (timedOut)
        *timedOut = false;
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (const int ready = ::poll(&p, 1, timeoutMs); ready <= 0) {
            if (timedOut)
                *timedOut = ready == 0;
            return false;
        }
        const ssize_t got = ::recv(fd, at, size, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::send(fd, at, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool peerIsSameUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == ::geteuid();
}

// The folder, made when missing; false unless it is a real folder of this
// user that nobody else may enter.
bool ownFolder(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        setError(error, "the hand-over folder " + folder + " is not the user's own");
        return false;
    }
    return true;
}

bool fillAddress(sockaddr_un& address, const std::string& path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// What the running-object table holds for the viewer: nothing to call, its
// entry only says that the viewer runs (the table serves automation objects).
constexpr plat::IID kIidRunningViewer = plat::guidLiteral("{5A3E7C11-91B4-4F2D-8C6A-2E0D4B7F1A31}");
struct IRunningViewer : plat::IDispatch {};
const plat::DispatchTable& runningViewerTable()
{
    static const plat::DispatchTable table(kIidRunningViewer, std::vector<plat::DispatchMember>{});
    return table;
}
class RunningMark : public plat::DualDispatch<IRunningViewer, runningViewerTable> {
public:
    void* findInterface(plat::REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&plat::IID_IDispatch, static_cast<IRunningViewer*>(this)},
                                       {&kIidRunningViewer, static_cast<IRunningViewer*>(this)}});
    }
};

} // namespace

std::uint32_t writeLoadFiles(std::string_view commandLine, const char* profile)
{
    return plat::profileWriteStrings({{kLoadFilesSection, "FILE 1", std::string(commandLine)},
                                      {kLoadFilesSection, "COUNT", "1"}},
                                     profile);
}

std::vector<std::string> takeLoadFiles(const char* profile)
{
    std::vector<std::string> files;
    {
        const plat::ProfileSection section(kLoadFilesSection, profile);
        const std::string* countText = section.find("COUNT");
        const long count = countText ? std::strtol(countText->c_str(), nullptr, 10) : 0;
        // A count written by hand is taken as it stands, up to a bound.
        for (long n = 1; n <= count && n <= kMostLoadFiles; ++n) {
            const std::string* file = section.find("FILE " + std::to_string(n));
            if (file && *file != kNoFile)
                files.push_back(*file);
        }
    }
    plat::profileWriteString(kLoadFilesSection, nullptr, nullptr, profile);
    return files;
}

std::string handOverFolder() { return (std::filesystem::path(plat::dataHome()) / "run" / "lumoview").string(); }

std::string handOverSocketPath() { return handOverFolder() + "/handover"; }

struct HandOverServer::State {
    Handler handler;
    int listener = -1;
    int atWork = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    plat::DWORD cookie = 0;
    bool registered = false;
    std::string path;

    // Peers whose frame has not come wait together, each for its own time,
    // so that a peer that connects and says nothing (or a thousand) holds
    // no other start back; the handler runs one command at a time.
    void serve()
    {
        plat::PeerIntake arriving(kMostArrivingPeers, std::chrono::milliseconds(kPeerTimeoutMs));
        std::vector<pollfd> fds;
        std::vector<std::pair<int, std::string>> came;
        for (;;) {
            fds.assign({{listener, POLLIN, 0}, {wake[0], POLLIN, 0}});
            arriving.watch(fds);
            if (::poll(fds.data(), fds.size(), arriving.pollTimeout()) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            came.clear();
            arriving.serve(fds.data() + 2, [&came](plat::PeerIntake::Arriving& a) {
                char chunk[sizeof(Frame)];
                const ssize_t got = ::recv(a.fd, chunk, sizeof chunk - a.bytes.size(), MSG_DONTWAIT);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    return plat::PeerIntake::Step::kWaitMore;
                if (got > 0)
                    a.bytes.append(chunk, static_cast<std::size_t>(got));
                if (got > 0 && a.bytes.size() < sizeof(Frame))
                    return plat::PeerIntake::Step::kWaitMore;
                came.emplace_back(a.fd, std::move(a.bytes));   // whole, or cut short by its end
                return plat::PeerIntake::Step::kDone;
            });
            for (const auto& [peer, bytes] : came) {
                answer(peer, bytes);
                ::close(peer);
            }
            if (fds[0].revents & POLLIN)
                arriving.acceptFrom(listener, [](int peer) {
                    if (peerIsSameUser(peer))
                        return true;
                    writeAll(peer, &kRefused, sizeof kRefused);
                    return false;
                });
        }
    }

    // One command of one peer; anything but a whole, known command is
    // refused without reaching the handler.
    void answer(int peer, const std::string& bytes)
    {
        Frame frame{};
        std::uint32_t reply = kRefused;
        if (bytes.size() == sizeof frame)
            std::memcpy(&frame, bytes.data(), sizeof frame);
        if (frame.magic == kMagic && frame.command == kLoadFilesCommand) {
            gCurrentPeer = peer;
            reply = handler(frame.command) ? kHandled : kRefused;
            gCurrentPeer = -1;
            if (atWork >= 0)
                ::flock(atWork, LOCK_UN);
        }
        writeAll(peer, &reply, sizeof reply);
    }
};

HandOverServer::HandOverServer() = default;

HandOverServer::~HandOverServer() { stop(); }

bool HandOverServer::running() const noexcept { return state_ != nullptr; }

bool HandOverServer::start(Handler handler, std::string* error)
{
    stop();
    auto state = std::make_unique<State>();
    state->handler = std::move(handler);
    state->path = handOverSocketPath();
    sockaddr_un address{};
    if (!ownFolder(handOverFolder(), error))
        return false;
    if (!fillAddress(address, state->path)) {
        setError(error, "the hand-over socket path is too long");
        return false;
    }
    state->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    state->atWork = ::open((handOverFolder() + "/" + kAtWorkLeaf).c_str(),
                           O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (state->listener < 0 || state->atWork < 0 || ::pipe2(state->wake, O_CLOEXEC) != 0) {
        setError(error, std::string("no socket: ") + std::strerror(errno));
        return false;
    }
    // A socket left by a viewer that ended: the caller holds the start-up
    // lock and found no viewer registered, so nobody serves it.
    ::unlink(state->path.c_str());
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::chmod(state->path.c_str(), 0600) != 0 || ::listen(state->listener, 8) != 0) {
        setError(error, "cannot serve " + state->path + ": " + std::strerror(errno));
        return false;
    }
    plat::IUnknown* mark = nullptr;
    plat::HRESULT hr = plat::ComObject<RunningMark>::create(nullptr, plat::IID_IUnknown, reinterpret_cast<void**>(&mark));
    if (SUCCEEDED(hr)) {
        hr = plat::registerRunningObject(mark, kRunningName, ACTIVEOBJECT_STRONG, &state->cookie);
        mark->Release();
    }
    if (FAILED(hr)) {
        ::unlink(state->path.c_str());
        setError(error, "the viewer could not be registered as running");
        return false;
    }
    state->registered = true;
    gAtWork = state->atWork;
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->serve(); });
    state_ = std::move(state);
    return true;
}

void HandOverServer::stop()
{
    if (!state_)
        return;
    State& s = *state_;
    if (s.registered)
        plat::RevokeActiveObject(s.cookie, nullptr);
    if (s.thread.joinable()) {
        const char stopByte = 0;
        [[maybe_unused]] const ssize_t put = ::write(s.wake[1], &stopByte, 1);
        s.thread.join();
    }
    gAtWork = -1;
    for (int fd : {s.listener, s.atWork, s.wake[0], s.wake[1]})
        if (fd >= 0)
            ::close(fd);
    if (s.listener >= 0)
        ::unlink(s.path.c_str());
    state_.reset();
}

void handOverTaken()
{
    // Once; the answer still goes to the peer when the handler returns.
    if (const int peer = gCurrentPeer.exchange(-1); peer >= 0) {
        if (const int mark = gAtWork; mark >= 0)
            ::flock(mark, LOCK_EX);
        writeAll(peer, &kTaken, sizeof kTaken);
    }
}

bool viewerWorksOnABegunCommand()
{
    const int fd = ::open((handOverFolder() + "/" + kAtWorkLeaf).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool aSenderWaitsOnABegunCommand()
{
    if (viewerWorksOnABegunCommand())
        return true;
    std::uint32_t lock = 0;
    if (plat::namedLockOpen(kBegunLock, &lock) != 0)
        return false;
    const plat::LockWait tried = plat::namedLockWait(lock, 0);
    if (tried == plat::LockWait::kAcquired || tried == plat::LockWait::kAbandoned)
        plat::namedLockRelease(lock);
    plat::namedLockClose(lock);
    return tried == plat::LockWait::kTimedOut;
}

bool viewerIsRunning()
{
    plat::IUnknown* object = nullptr;
    if (FAILED(plat::getRunningObject(kRunningName, &object)) || object == nullptr)
        return false;
    object->Release();
    return true;
}

bool sendViewerCommand(std::uint32_t command, std::string* error, int timeoutMs)
{
    const std::string path = handOverSocketPath();
    // The socket must be this user's own and closed to others, in a folder
    // that is too: a socket another user made there is not the viewer's.
    struct stat st {};
    if (!ownFolder(handOverFolder(), error))
        return false;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        setError(error, "the viewer's socket " + path + " is missing or not the user's own");
        return false;
    }
    sockaddr_un address{};
    if (!fillAddress(address, path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    std::uint32_t reply = kRefused;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        setError(error, "the running viewer does not answer: " + std::string(std::strerror(errno)));
    } else if (!peerIsSameUser(fd)) {
        setError(error, "the viewer's socket is served by another user");
    } else {
        const Frame frame{kMagic, command};
        // The viewer answers once it has handled the command; while it works
        // on another start's begun command it comes to this one after that.
        sent = writeAll(fd, &frame, sizeof frame);
        bool answered = false, timedOut = false;
        while (sent && !(answered = readExactly(fd, &reply, sizeof reply, timeoutMs, &timedOut)) && timedOut &&
               viewerWorksOnABegunCommand())
            ;
        sent = sent && answered;
        if (sent && reply == kTaken) {
            // Another start's look at the mark holds it for an instant: the
            // mark is waited for, or a start coming then would find it
            // missing and take the viewer at work for hung.
            const plat::NamedLockHold begun(kBegunLock, static_cast<plat::DWORD>(kHandOverWaitMs));
            sent = readExactly(fd, &reply, sizeof reply, -1);
        }
        if (!sent)
            setError(error, "the running viewer did not answer in time or ended during the hand-over");
        else if (reply != kHandled)
            setError(error, "the running viewer refused the command");
    }
    ::close(fd);
    return sent && reply == kHandled;
}

StartRole handOverOrServe(std::string_view commandLine, const char* profile, HandOverServer& server,
                          HandOverServer::Handler handler, std::string* error, bool handsFiles)
{
    // A lock not had in time is held by a start that hangs on a hung viewer,
    // unless that start waits on a command the viewer has begun: then this
    // start waits its turn, however long the person takes, so that one viewer
    // gets every file.
    std::optional<plat::NamedLockHold> hold;
    do
        hold.emplace(kViewerSyncLock, static_cast<plat::DWORD>(kHandOverWaitMs));
    while (!hold->held() && aSenderWaitsOnABegunCommand());
    if (!hold->held() || !viewerIsRunning())
        return server.start(std::move(handler), error) ? StartRole::kFirst : StartRole::kFailed;
    if (!handsFiles)
        return StartRole::kHandedOver;
    if (writeLoadFiles(commandLine, profile) != 0) {
        setError(error, "the files could not be written for the running viewer");
        return StartRole::kFailed;
    }
    if (sendViewerCommand(kLoadFilesCommand, error))
        return StartRole::kHandedOver;
    // Nobody took the files: leave no section for a later viewer to find,
    // and serve in place of the viewer that does not answer.
    plat::profileWriteString(kLoadFilesSection, nullptr, nullptr, profile);
    return server.start(std::move(handler), error) ? StartRole::kFirst : StartRole::kFailed;
}

} // namespace viewer::automation
