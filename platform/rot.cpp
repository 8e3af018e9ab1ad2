// platform/rot.cpp — the running-object table across processes.
//
// Messages on a connection are frames: a 32-bit payload length, then the
// payload, whose first byte says what it is. The client sends one request at
// a time and waits for its answer; releases need none.
//
//   attach   key, cookie                      -> hr, object
//   names    object, locale, count, names     -> hr, count, ids
//   invoke   object, member, locale, flags, argument count, named count,
//            named ids, arguments, want result, want exception
//                                             -> hr, argument error, exception,
//                                                values (result, by-reference
//                                                arguments in order)
//   release  object, count                    (no answer)
//
// Objects are numbers in the server's table of the connection: a number
// sent by the server gives its client one more count on that object; the
// client gives counts back with release, and the server gives all of a
// connection's counts back when it closes.

#include "platform/rot.h"

#include "platform/entropy.h"
#include "platform/file.h"
#include "platform/winerror.h"
#include "platform/module.h"
#include "platform/peerintake.h"
#include "platform/variant.h"
#include "platform/variantwire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {
namespace {

constexpr std::uint32_t kMaxFrameBytes = 256u << 20;
constexpr std::uint32_t kMaxNames = 1024;
constexpr std::uint32_t kMaxArguments = 1024;
constexpr std::size_t kMaxKeyBytes = 4096;
constexpr std::size_t kMaxEntryBytes = 8192;
constexpr int kSendTimeoutSeconds = 10;
// A table answers a look-up from its own thread at once; one whose process
// is stopped or stuck is passed over after this, as one that has ended is.
constexpr int kAttachAnswerSeconds = 10;
constexpr const char* kEntryMagic = "qan-rot 1";
constexpr const char* kEntrySuffix = ".entry";
constexpr const char* kSocketSuffix = ".sock";

enum Message : std::uint8_t { kAttach = 1, kNames = 2, kInvoke = 3, kRelease = 4 };
// Whose table an object number on the wire belongs to.
enum ObjectOwner : std::uint8_t { kSendersObject = 1, kReceiversObject = 2 };

// Answers QueryInterface only on this process's proxies.
constexpr IID IID_RemoteDispatch = guidLiteral("{3F2A9C10-7B4E-4D1A-9E55-0C6B1D8A4E21}");

// ---------------------------------------------------------------- files

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The tag that starts the entry files of a key: 64-bit FNV-1a in hex.
std::string tagOf(std::string_view key)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string nonce()
{
    std::uint64_t n = 0;
    if (!fillRandomBytes(&n, sizeof n))
        n = static_cast<std::uint64_t>(::time(nullptr)) ^ static_cast<std::uint64_t>(::getpid());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
    return text;
}

// A folder (not a link to one) of the user's own.
bool isOwnFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Makes the folder if need be and checks it is the user's own and closed to
// others (mode 0700, which it is given when only the mode is wrong).
HRESULT makePrivateFolder(const std::string& folder)
{
    const DWORD error = makeOwnFolder(folder);
    return error == ERROR_SUCCESS ? S_OK : error == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : E_FAIL;
}

// seen, when given, receives the folder's status when it was found as it
// must be, else zeros.
HRESULT prepareFolder(std::string* folder, struct stat* seen = nullptr)
{
    const std::string home = dataHome();
    if (home.empty())
        return E_FAIL;
    const std::string run = home + "/run";
    *folder = run + "/rot";
    // Every look-up and registration comes here: a folder that is already
    // as it must be costs one stat; anything else is made or mended below.
    struct stat st {};
    if (::lstat(folder->c_str(), &st) == 0 && isOwnFolder(st) && (st.st_mode & 0777) == 0700) {
        if (seen)
            *seen = st;
        return S_OK;
    }
    if (seen)
        *seen = {};
    if (::mkdir(run.c_str(), 0700) != 0 && errno != EEXIST)
        return E_FAIL;
    return makePrivateFolder(*folder);
}

// Calls use(address, length) with the address of the socket file leaf in
// folder; a path too long for an address is reached through the folder's
// descriptor.
template <class Use>
int withSocketAddress(const std::string& folder, const std::string& leaf, Use use)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + leaf;
    Fd dir;
    if (path.size() >= sizeof address.sun_path) {
        dir.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            return -1;
        path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + leaf;
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return use(reinterpret_cast<const sockaddr*>(&address), static_cast<socklen_t>(sizeof address));
}

bool peerIsSameUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials &&
           credentials.uid == ::geteuid();
}

// ---------------------------------------------------------------- frames

// Moves all size bytes with step (one send or recv); false when the peer
// has gone or the step fails.
template <class Step>
bool transferAll(std::uint8_t* data, std::size_t size, Step step)
{
    while (size > 0) {
        const ssize_t n = step(data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendAll(int fd, std::uint8_t* data, std::size_t size)
{
    return transferAll(data, size, [fd](std::uint8_t* p, std::size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

bool receiveAll(int fd, std::uint8_t* data, std::size_t size)
{
    return transferAll(data, size, [fd](std::uint8_t* p, std::size_t n) { return ::recv(fd, p, n, 0); });
}

// A writer with room for the frame's length, holding the message kind.
WireWriter startFrame(std::uint8_t kind)
{
    WireWriter out;
    out.u32(0);
    out.u8(kind);
    return out;
}

bool sendFrame(int fd, WireWriter& frame)
{
    auto& bytes = frame.bytes();
    const auto length = static_cast<std::uint32_t>(bytes.size() - sizeof(std::uint32_t));
    std::memcpy(bytes.data(), &length, sizeof length);
    return sendAll(fd, bytes.data(), bytes.size());
}

bool receiveFrame(int fd, std::vector<std::uint8_t>* payload)
{
    std::uint32_t length = 0;
    if (!receiveAll(fd, reinterpret_cast<std::uint8_t*>(&length), sizeof length) || length == 0 ||
        length > kMaxFrameBytes)
        return false;
    payload->resize(length);
    return receiveAll(fd, payload->data(), length);
}

void clearAll(std::vector<VARIANT>& values)
{
    for (auto& v : values)
        VariantClear(&v);
}

void freeException(EXCEPINFO& e)
{
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    e = EXCEPINFO{};
}

// ---------------------------------------------------------------- server

struct Handout {
    IDispatch* object;
    std::uint32_t count;
};

// One connected client and the objects handed to it.
struct Peer {
    Fd fd;
    std::vector<std::uint8_t> input;
    // Set while its answers wait unread: its further requests are answered
    // once it has taken them.
    bool waitsForRoom = false;
    std::map<std::uint32_t, Handout> objects;
    std::map<IDispatch*, std::uint32_t> numbers;
    std::uint32_t nextNumber = 1;

    ~Peer()
    {
        for (auto& [number, handout] : objects)
            handout.object->Release();
    }

    IDispatch* find(std::uint32_t number) const
    {
        const auto it = objects.find(number);
        return it == objects.end() ? nullptr : it->second.object;
    }

    // Gives back count handed-out counts; false when the client holds fewer.
    bool giveBack(std::uint32_t number, std::uint32_t count)
    {
        const auto it = objects.find(number);
        if (it == objects.end() || count == 0 || count > it->second.count)
            return false;
        it->second.count -= count;
        if (it->second.count == 0) {
            IDispatch* object = it->second.object;
            numbers.erase(object);
            objects.erase(it);
            object->Release();
        }
        return true;
    }
};

// Objects of an answer: each object written is handed to the peer; when the
// answer cannot be sent as written, undo() takes them back.
class ServerCodec final : public ObjectCodec {
public:
    explicit ServerCodec(Peer& peer) : peer_(peer) {}

    HRESULT writeObject(WireWriter& out, IUnknown* object) noexcept override
    {
        try {
            IDispatch* dispatch = nullptr;
            if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
                return DISP_E_TYPEMISMATCH;
            std::uint32_t number = 0;
            if (const auto it = peer_.numbers.find(dispatch); it != peer_.numbers.end()) {
                number = it->second;
                ++peer_.objects[number].count;
                dispatch->Release();
            } else {
                number = peer_.nextNumber++;
                peer_.objects[number] = Handout{dispatch, 1};
                peer_.numbers[dispatch] = number;
            }
            handed_.push_back(number);
            out.u8(kSendersObject);
            out.u32(number);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT readObject(WireReader& in, IDispatch** object) noexcept override
    {
        std::uint8_t owner = 0;
        std::uint32_t number = 0;
        if (!in.u8(&owner) || owner != kReceiversObject || !in.u32(&number))
            return RPC_E_INVALID_DATAPACKET;
        IDispatch* found = peer_.find(number);
        if (!found)
            return RPC_E_INVALID_DATAPACKET;
        found->AddRef();
        *object = found;
        return S_OK;
    }

    void undo()
    {
        for (std::uint32_t number : handed_)
            peer_.giveBack(number, 1);
        handed_.clear();
    }

private:
    Peer& peer_;
    std::vector<std::uint32_t> handed_;
};

struct Registration {
    std::string key;
    IUnknown* object;
    bool strong;
    Fd entry;
    std::string entryPath;
};

class Table {
public:
    static Table& instance()
    {
        static Table table;
        return table;
    }

    ~Table() { stop(); }

    HRESULT add(IUnknown* object, const std::string& key, DWORD flags, DWORD* cookie);
    HRESULT revoke(DWORD cookie);
    // The object registered under the key by this process, with a reference.
    IUnknown* local(const std::string& key);

private:
    HRESULT startServer();
    void stop();
    void serve();
    void accept();
    // Reads what the peer sent and answers whole frames; false to drop it.
    bool readFrom(Peer& peer);
    // Answers the whole frames the peer's input holds while its connection
    // has room for the answers; false to drop it.
    bool answerWhole(Peer& peer);
    bool answer(Peer& peer, std::span<const std::uint8_t> payload);
    bool answerAttach(Peer& peer, WireReader& in);
    bool answerNames(Peer& peer, WireReader& in);
    bool answerInvoke(Peer& peer, WireReader& in);

    std::mutex mutex_;
    std::map<DWORD, Registration> registrations_;
    DWORD nextCookie_ = 1;
    std::string folder_;
    std::string socketLeaf_;
    Fd listener_;
    Fd wake_;
    std::thread server_;
    pid_t serverProcess_ = 0;
    std::vector<std::unique_ptr<Peer>> peers_;   // the server thread's own
};

HRESULT Table::startServer()
{
    if (server_.joinable())
        return S_OK;
    std::string folder;
    if (HRESULT hr = prepareFolder(&folder); FAILED(hr))
        return hr;
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!listener || !wake)
        return E_FAIL;
    const std::string leaf = std::to_string(::getpid()) + "." + nonce() + kSocketSuffix;
    // The folder admits nobody else, so the file is private from the start;
    // its mode closes it as well.
    const int bound = withSocketAddress(folder, leaf, [&](const sockaddr* address, socklen_t size) {
        return ::bind(listener.get(), address, size);
    });
    if (bound != 0 || ::chmod((folder + "/" + leaf).c_str(), 0600) != 0 || ::listen(listener.get(), 16) != 0) {
        ::unlink((folder + "/" + leaf).c_str());
        return E_FAIL;
    }
    folder_ = folder;
    socketLeaf_ = leaf;
    listener_ = std::move(listener);
    wake_ = std::move(wake);
    try {
        server_ = std::thread([this] { serve(); });
        serverProcess_ = ::getpid();
    } catch (...) {
        ::unlink((folder_ + "/" + socketLeaf_).c_str());
        listener_.reset();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void Table::stop()
{
    // A child forked without exec shares the wake descriptor and the entry
    // locks but not the thread: it leaves them to its parent.
    if (server_.joinable() && serverProcess_ != ::getpid()) {
        server_.detach();
        registrations_.clear();
        return;
    }
    if (server_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(wake_.get(), &one, sizeof one) < 0) {
            // The thread cannot be woken; it ends with the process.
            server_.detach();
            return;
        }
        server_.join();
        peers_.clear();
        ::unlink((folder_ + "/" + socketLeaf_).c_str());
    }
    for (auto& [cookie, registration] : registrations_) {
        ::unlink(registration.entryPath.c_str());
        if (registration.strong)
            registration.object->Release();
    }
    registrations_.clear();
}

HRESULT Table::add(IUnknown* object, const std::string& key, DWORD flags, DWORD* cookie)
{
    std::lock_guard guard(mutex_);
    if (HRESULT hr = startServer(); FAILED(hr))
        return hr;
    const DWORD number = nextCookie_++;
    const std::string path = folder_ + "/" + tagOf(key) + "." + std::to_string(::getpid()) + "." +
                             std::to_string(number) + "." + nonce() + kEntrySuffix;
    const std::string temporary = path + ".tmp";
    Fd entry(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!entry)
        return E_FAIL;
    // Locked before the entry can be seen: a lookup that finds it unlocked
    // knows its process has ended.
    const std::string content =
        std::string(kEntryMagic) + "\n" + key + "\n" + socketLeaf_ + "\n" + std::to_string(number) + "\n";
    if (::flock(entry.get(), LOCK_EX) != 0 ||
        ::write(entry.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return E_FAIL;
    }
    const bool strong = flags == ACTIVEOBJECT_STRONG;
    if (strong)
        object->AddRef();
    registrations_[number] = Registration{key, object, strong, std::move(entry), path};
    *cookie = number;
    return S_OK;
}

HRESULT Table::revoke(DWORD cookie)
{
    IUnknown* release = nullptr;
    {
        std::lock_guard guard(mutex_);
        const auto it = registrations_.find(cookie);
        if (it == registrations_.end())
            return E_INVALIDARG;
        ::unlink(it->second.entryPath.c_str());
        if (it->second.strong)
            release = it->second.object;
        registrations_.erase(it);
    }
    if (release)
        release->Release();
    return S_OK;
}

IUnknown* Table::local(const std::string& key)
{
    std::lock_guard guard(mutex_);
    for (auto& [cookie, registration] : registrations_) {
        if (registration.key == key) {
            registration.object->AddRef();
            return registration.object;
        }
    }
    return nullptr;
}

void Table::serve()
{
    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        watched.push_back({wake_.get(), POLLIN, 0});
        watched.push_back({listener_.get(), POLLIN, 0});
        for (const auto& peer : peers_)
            watched.push_back({peer->fd.get(), static_cast<short>(peer->waitsForRoom ? POLLOUT : POLLIN), 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents)
            return;
        // Peers first: their positions in watched follow peers_ until the
        // accept below adds one.
        for (std::size_t i = peers_.size(); i-- > 0;) {
            const short events = watched[i + 2].revents;
            if (!events)
                continue;
            Peer& peer = *peers_[i];
            bool keep = false;
            if (!peer.waitsForRoom) {
                keep = readFrom(peer);
            } else if (!(events & (POLLHUP | POLLERR))) {
                peer.waitsForRoom = false;
                keep = answerWhole(peer);
            }
            if (!keep)
                peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (watched[1].revents & POLLIN)
            accept();
    }
}

void Table::accept()
{
    Fd fd(acceptWithoutSpinning(listener_.get(), SOCK_CLOEXEC));
    if (!fd || !peerIsSameUser(fd.get()))
        return;
    // A client that stops reading must not hold the server for ever.
    const timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    try {
        auto peer = std::make_unique<Peer>();
        peer->fd = std::move(fd);
        peers_.push_back(std::move(peer));
    } catch (...) {
    }
}

bool Table::readFrom(Peer& peer)
{
    std::uint8_t chunk[65536];
    const ssize_t n = ::recv(peer.fd.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0)
        return false;
    try {
        peer.input.insert(peer.input.end(), chunk, chunk + n);
    } catch (...) {
        return false;
    }
    return answerWhole(peer);
}

bool Table::answerWhole(Peer& peer)
{
    // A client that sends request after request and reads no answer would
    // hold the whole table for the send time-out of each answer that finds
    // its connection full; its next request waits for it to read instead.
    const auto hasRoom = [&peer] {
        pollfd out{peer.fd.get(), POLLOUT, 0};
        return ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT);
    };
    try {
        std::size_t used = 0;
        for (;;) {
            const std::size_t held = peer.input.size() - used;
            if (held < sizeof(std::uint32_t))
                break;
            std::uint32_t length = 0;
            std::memcpy(&length, peer.input.data() + used, sizeof length);
            if (length == 0 || length > kMaxFrameBytes)
                return false;
            if (held - sizeof length < length)
                break;
            if (!hasRoom()) {
                peer.waitsForRoom = true;
                break;
            }
            if (!answer(peer, {peer.input.data() + used + sizeof length, length}))
                return false;
            used += sizeof length + length;
        }
        peer.input.erase(peer.input.begin(), peer.input.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
    } catch (...) {
        return false;
    }
}

bool Table::answer(Peer& peer, std::span<const std::uint8_t> payload)
{
    WireReader in(payload);
    std::uint8_t kind = 0;
    in.u8(&kind);
    switch (kind) {
    case kAttach: return answerAttach(peer, in);
    case kNames: return answerNames(peer, in);
    case kInvoke: return answerInvoke(peer, in);
    case kRelease: {
        std::uint32_t number = 0, count = 0;
        return in.u32(&number) && in.u32(&count) && in.atEnd() && peer.giveBack(number, count);
    }
    default: return false;
    }
}

bool Table::answerAttach(Peer& peer, WireReader& in)
{
    std::string key;
    std::uint32_t cookie = 0;
    if (!in.text(&key, kMaxKeyBytes) || !in.u32(&cookie) || !in.atEnd())
        return false;
    IUnknown* object = nullptr;
    {
        std::lock_guard guard(mutex_);
        const auto it = registrations_.find(cookie);
        if (it != registrations_.end() && it->second.key == key) {
            object = it->second.object;
            object->AddRef();
        }
    }
    WireWriter out = startFrame(kAttach);
    ServerCodec codec(peer);
    if (!object) {
        out.i32(MK_E_UNAVAILABLE);
    } else {
        WireWriter value;
        const HRESULT hr = codec.writeObject(value, object);
        object->Release();
        out.i32(hr);
        out.raw(value.bytes().data(), value.size());
    }
    if (!sendFrame(peer.fd.get(), out)) {
        codec.undo();
        return false;
    }
    return true;
}

bool Table::answerNames(Peer& peer, WireReader& in)
{
    std::uint32_t number = 0, locale = 0, count = 0;
    if (!in.u32(&number) || !in.u32(&locale) || !in.u32(&count) || count == 0 || count > kMaxNames ||
        count > in.remaining() / sizeof(std::uint32_t))
        return false;
    std::vector<Bstr> names(count);
    std::vector<LPOLESTR> pointers(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        BSTR name = nullptr;
        if (!in.bstr(&name))
            return false;
        names[i].reset(name);
        pointers[i] = name;
    }
    if (!in.atEnd())
        return false;
    std::vector<DISPID> ids(count, DISPID_UNKNOWN);
    IDispatch* object = peer.find(number);
    static const OLECHAR empty[] = {0};
    for (auto& p : pointers)
        if (!p)
            p = const_cast<LPOLESTR>(empty);
    const HRESULT hr =
        object ? object->GetIDsOfNames(GUID_NULL, pointers.data(), count, locale, ids.data()) : RPC_E_DISCONNECTED;
    WireWriter out = startFrame(kNames);
    out.i32(hr);
    out.u32(count);
    for (DISPID id : ids)
        out.i32(id);
    return sendFrame(peer.fd.get(), out);
}

bool Table::answerInvoke(Peer& peer, WireReader& in)
{
    std::uint32_t number = 0, locale = 0, count = 0, named = 0;
    std::int32_t member = 0;
    std::uint16_t flags = 0;
    if (!in.u32(&number) || !in.i32(&member) || !in.u32(&locale) || !in.u16(&flags) || !in.u32(&count) ||
        !in.u32(&named) || count > kMaxArguments || named > count ||
        count > in.remaining() / sizeof(std::uint16_t))
        return false;
    std::vector<DISPID> namedIds(named);
    for (auto& id : namedIds)
        if (!in.i32(&id))
            return false;
    ServerCodec codec(peer);
    // Values arrive owned; a by-reference argument refers to its storage.
    std::vector<VARIANT> values(count), storage(count), arguments(count);
    std::vector<bool> byReference(count, false);
    struct Cleanup {
        std::vector<VARIANT>& a;
        std::vector<VARIANT>& b;
        ~Cleanup()
        {
            clearAll(a);
            clearAll(b);
        }
    } cleanup{values, storage};
    for (std::uint32_t i = 0; i < count; ++i) {
        VARTYPE wireType = VT_EMPTY;
        VARIANT value;
        if (FAILED(readWireVariant(in, &value, &wireType, codec)))
            return false;
        if (wireType & VT_BYREF) {
            storage[i] = value;
            arguments[i] = referenceTo(&storage[i], wireType == (VT_BYREF | VT_VARIANT));
            byReference[i] = true;
        } else {
            values[i] = value;
            arguments[i] = values[i];
        }
    }
    std::uint8_t wantResult = 0, wantException = 0;
    if (!in.u8(&wantResult) || !in.u8(&wantException) || wantResult > 1 || wantException > 1 || !in.atEnd())
        return false;

    DISPPARAMS params{arguments.data(), namedIds.data(), count, named};
    Variant result;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    IDispatch* object = peer.find(number);
    HRESULT hr = RPC_E_DISCONNECTED;
    if (object) {
        object->AddRef();
        hr = object->Invoke(member, GUID_NULL, locale, flags, &params, wantResult ? &result : nullptr,
                            wantException ? &exception : nullptr, &argumentError);
        object->Release();
    }
    if (exception.pfnDeferredFillIn) {
        exception.pfnDeferredFillIn(&exception);
        exception.pfnDeferredFillIn = nullptr;
    }

    // The values travel only when all of them can.
    WireWriter values_;
    HRESULT written = S_OK;
    if (wantResult)
        written = writeWireVariant(values_, result, codec);
    for (std::uint32_t i = 0; i < count && SUCCEEDED(written); ++i)
        if (byReference[i])
            written = writeWireVariant(values_, arguments[i], codec);
    if (FAILED(written)) {
        codec.undo();
        hr = written;
    }
    WireWriter out = startFrame(kInvoke);
    out.i32(hr);
    out.u32(argumentError);
    const bool hasException = wantException && hr == DISP_E_EXCEPTION;
    out.u8(hasException ? 1 : 0);
    if (hasException) {
        out.u16(exception.wCode);
        out.bstr(exception.bstrSource);
        out.bstr(exception.bstrDescription);
        out.bstr(exception.bstrHelpFile);
        out.u32(exception.dwHelpContext);
        out.i32(exception.scode);
    }
    freeException(exception);
    out.u8(SUCCEEDED(written) ? 1 : 0);
    if (SUCCEEDED(written))
        out.raw(values_.bytes().data(), values_.size());
    if (!sendFrame(peer.fd.get(), out)) {
        codec.undo();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- client

class RemoteDispatch;

// A connection to another process's table; shared by the proxies of its
// objects and closed when the last of them goes.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(Fd fd) : fd_(std::move(fd)) {}

    // Sends the request and waits for its answer, without a limit unless
    // one is given; RPC_E_DISCONNECTED when the server has gone or let the
    // limit pass, which ends the connection (a late answer would be taken
    // for the next call's).
    HRESULT call(WireWriter& request, std::vector<std::uint8_t>* answer, int answerSeconds = 0)
    {
        std::lock_guard guard(callMutex_);
        if (broken_)
            return RPC_E_DISCONNECTED;
        const timeval limit{answerSeconds, 0};
        const timeval none{0, 0};
        if (answerSeconds > 0)
            ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const bool answered = sendFrame(fd_.get(), request) && receiveFrame(fd_.get(), answer);
        if (answerSeconds > 0)
            ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        if (!answered) {
            broken_ = true;
            ::shutdown(fd_.get(), SHUT_RDWR);
            return RPC_E_DISCONNECTED;
        }
        if (answer->empty() || (*answer)[0] != request.bytes()[sizeof(std::uint32_t)]) {
            broken_ = true;
            return RPC_E_INVALID_DATAPACKET;
        }
        return S_OK;
    }

    // Sends a message that has no answer.
    void post(WireWriter& message)
    {
        std::lock_guard guard(callMutex_);
        if (!broken_ && !sendFrame(fd_.get(), message))
            broken_ = true;
    }

    // An answer that did not read as it should ends the connection: the
    // server then gives back everything it handed out on it.
    void markBroken()
    {
        std::lock_guard guard(callMutex_);
        broken_ = true;
        ::shutdown(fd_.get(), SHUT_RDWR);
    }

    bool broken()
    {
        std::lock_guard guard(callMutex_);
        return broken_;
    }

    // True while no proxy of the connection's objects is held.
    bool unused()
    {
        std::lock_guard guard(proxiesMutex_);
        return proxies_.empty();
    }

    IDispatch* proxyFor(std::uint32_t number);
    void forget(std::uint32_t number, RemoteDispatch* proxy, std::uint32_t* counts);

private:
    Fd fd_;
    // Recursive: a release met while an answer is read goes out at once.
    std::recursive_mutex callMutex_;
    bool broken_ = false;
    std::mutex proxiesMutex_;
    std::unordered_map<std::uint32_t, RemoteDispatch*> proxies_;
};

class ClientCodec final : public ObjectCodec {
public:
    explicit ClientCodec(Connection& connection) : connection_(connection) {}
    HRESULT writeObject(WireWriter& out, IUnknown* object) noexcept override;
    HRESULT readObject(WireReader& in, IDispatch** object) noexcept override;

private:
    Connection& connection_;
};

class RemoteDispatch final : public IDispatch {
public:
    RemoteDispatch(std::shared_ptr<Connection> connection, std::uint32_t number)
        : connection_(std::move(connection)), number_(number)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_RemoteDispatch)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            std::uint32_t counts = 0;
            connection_->forget(number_, this, &counts);
            WireWriter message = startFrame(kRelease);
            message.u32(number_);
            message.u32(counts);
            connection_->post(message);
            delete this;
        }
        return left;
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

    // Only the connection's table (under its lock) and the last release use it.
    std::uint32_t counts = 1;
    std::atomic<ULONG> references_{1};
    Connection* connection() const noexcept { return connection_.get(); }
    std::uint32_t number() const noexcept { return number_; }

private:
    ~RemoteDispatch() = default;

    std::shared_ptr<Connection> connection_;
    std::uint32_t number_;
};

IDispatch* Connection::proxyFor(std::uint32_t number)
{
    std::lock_guard guard(proxiesMutex_);
    if (const auto it = proxies_.find(number); it != proxies_.end()) {
        RemoteDispatch* proxy = it->second;
        // Only a proxy still alive is taken; one on its way out is replaced.
        ULONG references = proxy->references_.load();
        while (references != 0 && !proxy->references_.compare_exchange_weak(references, references + 1)) {
        }
        if (references != 0) {
            ++proxy->counts;
            return proxy;
        }
    }
    auto* proxy = new RemoteDispatch(shared_from_this(), number);
    proxies_[number] = proxy;
    return proxy;
}

void Connection::forget(std::uint32_t number, RemoteDispatch* proxy, std::uint32_t* counts)
{
    std::lock_guard guard(proxiesMutex_);
    if (const auto it = proxies_.find(number); it != proxies_.end() && it->second == proxy)
        proxies_.erase(it);
    *counts = proxy->counts;
}

HRESULT ClientCodec::writeObject(WireWriter& out, IUnknown* object) noexcept
{
    // Only the server's own objects can go back to it.
    void* found = nullptr;
    if (FAILED(object->QueryInterface(IID_RemoteDispatch, &found)) || !found)
        return DISP_E_TYPEMISMATCH;
    auto* proxy = static_cast<RemoteDispatch*>(static_cast<IDispatch*>(found));
    const bool ours = proxy->connection() == &connection_;
    const std::uint32_t number = proxy->number();
    proxy->Release();
    if (!ours)
        return DISP_E_TYPEMISMATCH;
    out.u8(kReceiversObject);
    out.u32(number);
    return S_OK;
}

HRESULT ClientCodec::readObject(WireReader& in, IDispatch** object) noexcept
{
    std::uint8_t owner = 0;
    std::uint32_t number = 0;
    if (!in.u8(&owner) || owner != kSendersObject || !in.u32(&number))
        return RPC_E_INVALID_DATAPACKET;
    try {
        *object = connection_.proxyFor(number);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RemoteDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids)
{
    if (names == nullptr || ids == nullptr)
        return E_POINTER;
    if (count == 0 || count > kMaxNames)
        return E_INVALIDARG;
    try {
        WireWriter request = startFrame(kNames);
        request.u32(number_);
        request.u32(locale);
        request.u32(count);
        for (UINT i = 0; i < count; ++i) {
            const std::u16string_view name = names[i] ? std::u16string_view(names[i]) : std::u16string_view();
            request.u32(static_cast<std::uint32_t>(name.size() * sizeof(OLECHAR)));
            request.raw(name.data(), name.size() * sizeof(OLECHAR));
        }
        std::vector<std::uint8_t> answer;
        if (HRESULT hr = connection_->call(request, &answer); FAILED(hr))
            return hr;
        WireReader in(answer);
        std::uint8_t kind = 0;
        std::int32_t hr = 0;
        std::uint32_t answered = 0;
        std::vector<DISPID> found(count);
        bool ok = in.u8(&kind) && in.i32(&hr) && in.u32(&answered) && answered == count;
        for (UINT i = 0; ok && i < count; ++i)
            ok = in.i32(&found[i]);
        if (!ok || !in.atEnd()) {
            connection_->markBroken();
            return RPC_E_INVALID_DATAPACKET;
        }
        std::copy(found.begin(), found.end(), ids);
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RemoteDispatch::Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    if (params == nullptr)
        return E_POINTER;
    if (params->cArgs > kMaxArguments || params->cNamedArgs > params->cArgs ||
        (params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    try {
        ClientCodec codec(*connection_);
        WireWriter request = startFrame(kInvoke);
        request.u32(number_);
        request.i32(member);
        request.u32(locale);
        request.u16(flags);
        request.u32(params->cArgs);
        request.u32(params->cNamedArgs);
        for (UINT i = 0; i < params->cNamedArgs; ++i)
            request.i32(params->rgdispidNamedArgs[i]);
        for (UINT i = 0; i < params->cArgs; ++i)
            if (HRESULT hr = writeWireVariant(request, params->rgvarg[i], codec); FAILED(hr)) {
                if (argumentError)
                    *argumentError = i;
                return hr;
            }
        request.u8(result ? 1 : 0);
        request.u8(exception ? 1 : 0);

        std::vector<std::uint8_t> answer;
        if (HRESULT hr = connection_->call(request, &answer); FAILED(hr))
            return hr;

        // Everything is read before anything of the caller's changes.
        WireReader in(answer);
        std::uint8_t kind = 0, hasException = 0, hasValues = 0;
        std::int32_t hr = 0;
        std::uint32_t error = 0;
        EXCEPINFO received{};
        Variant value;
        std::vector<VARIANT> updates;
        struct Cleanup {
            EXCEPINFO& e;
            std::vector<VARIANT>& u;
            ~Cleanup()
            {
                freeException(e);
                clearAll(u);
            }
        } cleanup{received, updates};
        bool ok = in.u8(&kind) && in.i32(&hr) && in.u32(&error) && in.u8(&hasException) && hasException <= 1;
        if (ok && hasException)
            ok = in.u16(&received.wCode) && in.bstr(&received.bstrSource) && in.bstr(&received.bstrDescription) &&
                 in.bstr(&received.bstrHelpFile) && in.u32(&received.dwHelpContext) && in.i32(&received.scode);
        ok = ok && in.u8(&hasValues) && hasValues <= 1;
        if (ok && hasValues) {
            VARTYPE wireType = VT_EMPTY;
            if (result)
                ok = SUCCEEDED(readWireVariant(in, &value, &wireType, codec)) && !(wireType & VT_BYREF);
            for (UINT i = 0; ok && i < params->cArgs; ++i) {
                if (!(params->rgvarg[i].vt & VT_BYREF))
                    continue;
                VARIANT update;
                ok = SUCCEEDED(readWireVariant(in, &update, &wireType, codec));
                if (ok)
                    updates.push_back(update);
            }
        }
        if (!ok || !in.atEnd()) {
            connection_->markBroken();
            return RPC_E_INVALID_DATAPACKET;
        }

        if (argumentError)
            *argumentError = error;
        if (exception && hasException) {
            *exception = received;
            received = EXCEPINFO{};
        }
        if (hasValues) {
            if (result) {
                VariantInit(result);
                *result = value.detach();
            }
            std::size_t next = 0;
            for (UINT i = 0; i < params->cArgs; ++i) {
                if (!(params->rgvarg[i].vt & VT_BYREF))
                    continue;
                if (FAILED(storeThroughReference(params->rgvarg[i], &updates[next])))
                    VariantClear(&updates[next]);
                ++next;
            }
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

std::mutex& connectionsMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::weak_ptr<Connection>>& connections()
{
    static std::map<std::string, std::weak_ptr<Connection>> all;
    return all;
}

// The connection to the process serving the socket, opened when need be.
std::shared_ptr<Connection> connectTo(const std::string& folder, const std::string& leaf)
{
    const std::string path = folder + "/" + leaf;
    std::lock_guard guard(connectionsMutex());
    auto& all = connections();
    std::erase_if(all, [](const auto& item) { return item.second.expired(); });
    if (auto existing = all[path].lock(); existing && !existing->broken())
        return existing;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return nullptr;
    const int connected = withSocketAddress(folder, leaf, [&](const sockaddr* address, socklen_t size) {
        int r;
        do
            r = ::connect(fd.get(), address, size);
        while (r != 0 && errno == EINTR);
        return r;
    });
    if (connected != 0 || !peerIsSameUser(fd.get()))
        return nullptr;
    auto connection = std::make_shared<Connection>(std::move(fd));
    all[path] = connection;
    return connection;
}

// What an entry file says.
struct Entry {
    std::string key;
    std::string socketLeaf;
    std::uint32_t cookie = 0;
};

bool readEntry(int fd, Entry* entry)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 || static_cast<std::size_t>(st.st_size) > kMaxEntryBytes)
        return false;
    std::string content(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
        return false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(content.substr(start, end - start));
    if (lines.size() != 4 || lines[0] != kEntryMagic)
        return false;
    const std::string& leaf = lines[2];
    // The socket must be a file of the folder itself.
    if (leaf.find('/') != std::string::npos || !endsWith(leaf, kSocketSuffix) || leaf.size() <= 5)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long cookie = std::strtoul(lines[3].c_str(), &end, 10);
    if (errno != 0 || end == lines[3].c_str() || *end != '\0' || cookie == 0 || cookie > 0xFFFFFFFFul)
        return false;
    entry->key = lines[1];
    entry->socketLeaf = leaf;
    entry->cookie = static_cast<std::uint32_t>(cookie);
    return true;
}

// Removes the entry of a process that has ended, and its socket once nobody
// listens on it any more.
void removeStaleEntry(const std::string& folder, const std::string& path, int fd)
{
    Entry entry;
    const bool readable = readEntry(fd, &entry);
    ::unlink(path.c_str());
    if (!readable)
        return;
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe)
        return;
    const int connected = withSocketAddress(folder, entry.socketLeaf, [&](const sockaddr* address, socklen_t size) {
        return ::connect(probe.get(), address, size);
    });
    if (connected != 0 && errno == ECONNREFUSED)
        ::unlink((folder + "/" + entry.socketLeaf).c_str());
}

// The entry file open, while its process lives; null when it cannot be
// opened or its process has ended, in which case it is removed.
Fd openLiveEntry(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // The registering process holds its entry locked while it lives.
    if (fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        removeStaleEntry(folder, path, fd.get());
        fd.reset();
    }
    return fd;
}

// Removes the entries of every process that has ended. A look-up removes
// only those of the key it looks for, so a killed process's registrations
// under keys nobody looks up would stay for good; each registration sweeps.
void removeStaleEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* d = ::readdir(dir))
            if (endsWith(d->d_name, kEntrySuffix))
                names.emplace_back(d->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : names)
        openLiveEntry(folder, name);
}

// Asks the process that registered the entry for its object.
IUnknown* attach(const std::string& folder, const Entry& entry)
{
    const auto connection = connectTo(folder, entry.socketLeaf);
    if (!connection)
        return nullptr;
    WireWriter request = startFrame(kAttach);
    request.text(entry.key);
    request.u32(entry.cookie);
    std::vector<std::uint8_t> answer;
    // Limited only on a connection nobody uses yet: proxies already held
    // on it would go with it.
    const int limit = connection->unused() ? kAttachAnswerSeconds : 0;
    if (FAILED(connection->call(request, &answer, limit)))
        return nullptr;
    WireReader in(answer);
    std::uint8_t kind = 0;
    std::int32_t hr = 0;
    if (!in.u8(&kind) || !in.i32(&hr)) {
        connection->markBroken();
        return nullptr;
    }
    if (FAILED(hr))
        return nullptr;
    ClientCodec codec(*connection);
    IDispatch* object = nullptr;
    if (FAILED(codec.readObject(in, &object)))
        return nullptr;
    if (!in.atEnd()) {
        object->Release();
        connection->markBroken();
        return nullptr;
    }
    return object;
}

// The entry files of the folder as this thread last read them. A look-up
// that finds nothing (as every one made for an object that does not run)
// reads the folder again only when it has changed since: an entry made or
// removed changes the folder's modification time. That time is kept on a
// coarse clock, so a listing is trusted only when the folder had been left
// alone for a second before the look-up began; a change made after that
// beginning then bears a later time.
struct RotFolderNames {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified {};
    bool settled = false;
    std::vector<std::string> names;
};

const std::vector<std::string>& rotEntryNames(const std::string& folder, const struct stat& seen, const timespec& before)
{
    thread_local RotFolderNames last;
    const bool known = seen.st_ino != 0;
    if (known && last.settled && last.folder == folder && last.device == seen.st_dev && last.inode == seen.st_ino &&
        last.modified.tv_sec == seen.st_mtim.tv_sec && last.modified.tv_nsec == seen.st_mtim.tv_nsec)
        return last.names;
    last.names.clear();
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* d = ::readdir(dir)) {
            const std::string_view name(d->d_name);
            if (endsWith(name, kEntrySuffix))
                last.names.emplace_back(name);
        }
        ::closedir(dir);
    }
    last.folder = folder;
    last.device = seen.st_dev;
    last.inode = seen.st_ino;
    last.modified = seen.st_mtim;
    last.settled = known && (before.tv_sec - seen.st_mtim.tv_sec > 1 ||
                             (before.tv_sec - seen.st_mtim.tv_sec == 1 && before.tv_nsec >= seen.st_mtim.tv_nsec));
    return last.names;
}

HRESULT lookUp(const std::string& key, IUnknown** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (IUnknown* local = Table::instance().local(key)) {
        *object = local;
        return S_OK;
    }
    timespec before {};
    ::clock_gettime(CLOCK_REALTIME, &before);
    std::string folder;
    struct stat seen {};
    if (FAILED(prepareFolder(&folder, &seen)))
        return MK_E_UNAVAILABLE;
    const std::string prefix = tagOf(key) + ".";
    std::vector<std::string> candidates;
    for (const std::string& name : rotEntryNames(folder, seen, before))
        if (name.compare(0, prefix.size(), prefix) == 0)
            candidates.push_back(name);
    for (const std::string& name : candidates) {
        const Fd fd = openLiveEntry(folder, name);
        if (!fd)
            continue;
        Entry entry;
        if (!readEntry(fd.get(), &entry) || entry.key != key)
            continue;
        if (IUnknown* found = attach(folder, entry)) {
            *object = found;
            return S_OK;
        }
    }
    return MK_E_UNAVAILABLE;
}

std::string keyOfClass(REFCLSID clsid) { return "class:" + guidToString(clsid); }

// The key of a name; empty when the name cannot be one.
std::string keyOfName(const OLECHAR* name)
{
    if (name == nullptr || *name == 0)
        return {};
    const std::u16string_view text(name);
    if (text.find(u'\n') != std::u16string_view::npos || text.find(u'\r') != std::u16string_view::npos)
        return {};
    std::string key = "name:" + toUtf8(text);
    return key.size() <= kMaxKeyBytes ? key : std::string();
}

HRESULT registerUnder(IUnknown* object, const std::string& key, DWORD flags, DWORD* cookie)
{
    if (object == nullptr || cookie == nullptr || key.empty() || flags > ACTIVEOBJECT_WEAK)
        return E_INVALIDARG;
    *cookie = 0;
    std::string folder;
    if (SUCCEEDED(prepareFolder(&folder)))
        removeStaleEntries(folder);
    return Table::instance().add(object, key, flags, cookie);
}

} // namespace

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie) noexcept
{
    try {
        return registerUnder(object, keyOfClass(clsid), flags, cookie);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RevokeActiveObject(DWORD cookie, void*) noexcept
{
    try {
        return Table::instance().revoke(cookie);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** object) noexcept
{
    try {
        return lookUp(keyOfClass(clsid), object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT registerRunningObject(IUnknown* object, const OLECHAR* name, DWORD flags, DWORD* cookie) noexcept
{
    try {
        return registerUnder(object, keyOfName(name), flags, cookie);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT getRunningObject(const OLECHAR* name, IUnknown** object) noexcept
{
    try {
        const std::string key = keyOfName(name);
        if (key.empty()) {
            if (object)
                *object = nullptr;
            return E_INVALIDARG;
        }
        return lookUp(key, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

std::string runningObjectFolder()
{
    const std::string home = dataHome();
    return home.empty() ? std::string() : home + "/run/rot";
}

} // namespace plat
