// platform/tests/fuzz/rotframes_input.h — what another process of the user
// sends the running-object table's server down its socket: the input's
// bytes go whole down one connection, whose sending side is then shut.
// "$ATTACH" in the input stands for a well-formed attach request of the
// object this process registered (an object whose one member, "Echo", gives
// its first argument back), so that seeds reach the names, invoke and
// release requests of the object attached; the server's first object number
// on a connection is 1.
//
// The server answers in whole frames of the kinds asked, ends the
// connection once its peer has, and gives back every count on the object it
// handed out: the object's references come back to what they were. A new
// connection's attach request is then answered with the object.
//
// Shared by rotframes_fuzzer and the seed replay of platform_tests
// (RunningObjects.EverySeedFrameStreamIsAnsweredAndLetGo).
#pragma once

#include "platform/rot.h"
#include "platform/tests/counted_object.h"
#include "platform/variant.h"
#include "platform/variantwire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rotframesfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "running-object frames: %s\n", what);
    std::abort();
}

// Its one member, Echo (id 1), gives back its first argument.
class EchoObject final : public plattest::CountedObject {
public:
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, DISPID* ids) override
    {
        HRESULT hr = plat::S_OK;
        for (UINT i = 0; i < count; ++i) {
            const bool echo = names[i] && std::u16string_view(names[i]) == u"Echo";
            ids[i] = echo && i == 0 ? 1 : plat::DISPID_UNKNOWN;
            if (ids[i] == plat::DISPID_UNKNOWN)
                hr = plat::DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID member, REFIID, plat::LCID, WORD, DISPPARAMS* params, plat::VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        if (member != 1)
            return plat::DISP_E_MEMBERNOTFOUND;
        if (!params || params->cArgs == 0 || !params->rgvarg)
            return plat::DISP_E_BADPARAMCOUNT;
        return result ? plat::VariantCopy(result, &params->rgvarg[params->cArgs - 1]) : plat::S_OK;
    }
};

struct Registered {
    EchoObject* object = nullptr;
    std::string folder, key, leaf;
    std::uint32_t cookie = 0;
};

// The object registered once per process, and where its server listens,
// as its entry file says.
inline const Registered& registered()
{
    static const Registered r = [] {
        Registered out;
        out.object = new EchoObject();   // ours for the life of the process
        DWORD cookie = 0;
        if (plat::registerRunningObject(out.object, u"rotframes fuzz", ACTIVEOBJECT_WEAK, &cookie) != plat::S_OK)
            wrong("the object is not registered");
        out.cookie = cookie;
        out.folder = plat::runningObjectFolder();
        const std::string mark = "." + std::to_string(::getpid()) + "." + std::to_string(cookie) + ".";
        for (const auto& e : std::filesystem::directory_iterator(out.folder)) {
            const std::string name = e.path().filename().string();
            if (name.find(mark) == std::string::npos || e.path().extension() != ".entry")
                continue;
            std::ifstream in(e.path());
            std::string magic;
            std::getline(in, magic);
            std::getline(in, out.key);
            std::getline(in, out.leaf);
        }
        if (out.key.empty() || out.leaf.empty())
            wrong("the registration has no entry file");
        return out;
    }();
    return r;
}

inline std::string attachFrame()
{
    plat::WireWriter payload;
    payload.u8(1);   // attach
    payload.text(registered().key);
    payload.u32(registered().cookie);
    plat::WireWriter frame;
    frame.u32(static_cast<std::uint32_t>(payload.size()));
    frame.raw(payload.bytes().data(), payload.size());
    return std::string(frame.bytes().begin(), frame.bytes().end());
}

inline int connectToServer()
{
    const Registered& r = registered();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = r.folder + "/" + r.leaf;
    int dir = -1;
    if (path.size() >= sizeof address.sun_path) {
        dir = ::open(r.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        path = "/proc/self/fd/" + std::to_string(dir) + "/" + r.leaf;
    }
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (dir >= 0)
        ::close(dir);
    if (fd < 0 || connected != 0)
        wrong("no connection to the server");
    return fd;
}

// Sends the bytes, shuts the sending side and reads until the server ends
// the connection; what it sent.
inline std::string exchange(const std::string& bytes)
{
    const int fd = connectToServer();
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the server refused what came before and closed
        at += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        const int polled = left <= 0 ? 0 : ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            wrong("the server holds a connection its peer ended");
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answers.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answers;
}

// The answers cut into frames: each of a kind asked about (attach, names,
// invoke), the stream ending with the last.
inline std::vector<std::string> framesOf(const std::string& answers)
{
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < answers.size();) {
        std::uint32_t length = 0;
        if (answers.size() - at < sizeof length)
            wrong("an answer cut inside its length");
        std::memcpy(&length, answers.data() + at, sizeof length);
        at += sizeof length;
        if (length == 0 || length > answers.size() - at)
            wrong("an answer frame cut short");
        const std::uint8_t kind = static_cast<std::uint8_t>(answers[at]);
        if (kind < 1 || kind > 3)
            wrong("an answer of a kind nobody asked");
        frames.push_back(answers.substr(at, length));
        at += length;
    }
    return frames;
}

// Waits for the server to give back what the connection held.
inline void expectReferences(ULONG refs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (registered().object->refs() != refs) {
        if (std::chrono::steady_clock::now() > until)
            wrong("counts handed to a peer outlive its connection");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

inline void sendFrames(const std::uint8_t* data, std::size_t size)
{
    const ULONG refs = registered().object->refs();
    std::string input(reinterpret_cast<const char*>(data), size);
    const std::string attach = attachFrame();
    for (std::size_t at = 0; (at = input.find("$ATTACH", at)) != std::string::npos; at += attach.size())
        input.replace(at, 7, attach);
    framesOf(exchange(input));
    expectReferences(refs);

    // The server still serves: a new connection attaches the object.
    const std::vector<std::string> frames = framesOf(exchange(attach));
    std::int32_t hr = -1;
    if (frames.size() != 1 || frames[0].size() < 5 || frames[0][0] != 1)
        wrong("an attach after the input not answered");
    std::memcpy(&hr, frames[0].data() + 1, sizeof hr);
    if (hr != plat::S_OK)
        wrong("the registered object not attached after the input");
    expectReferences(refs);
}

} // namespace rotframesfuzz
