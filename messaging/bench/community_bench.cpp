// messaging/bench/community_bench.cpp — instant messages through the
// community server stand-in under load, beside a plain TCP relay of the very
// same frames started here in the same run.
//
// A qancommunity is started on loopback with a data home of its own; this
// process logs in N sessions (default 1,000) of one account on the toolkit's
// own connection class, each over a socket of its own, on one loop. They
// pair up; the first of each pair opens a conversation channel (service
// 0x1000) to its partner's login, and then every pair exchanges K text
// messages of type 100 (default 50) each way, one at a time: the second
// sends each one straight back. Latency is a message's round trip halved.
// The anchor relays the same frames, byte for byte, between the same number
// of raw sockets in pairs, with nothing read but the frame lengths.
//
// The accounts' passwords are hashed at the minimal cost, so that a thousand
// logins measure the server and not the hash.
//
//   build/release/bench/community_bench [sessions] [messages]

#include "messaging/services/im/plynim.h"
#include "messaging/toolkit/exrmcomm.h"
#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/wdqkconn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace prly;
using Clock = std::chrono::steady_clock;

constexpr const char* kAccount = "bench";
constexpr const char* kPassword = "bench pass";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "community_bench: %s\n", what.c_str());
    std::exit(1);
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Figures {
    std::size_t sessions = 0;
    double seconds = 0;
    std::size_t messages = 0;
    std::vector<double> latencies;   // microseconds, one way

    double perSecond() const { return seconds > 0 ? messages / seconds : 0; }
    double percentile(double p)
    {
        if (latencies.empty())
            return 0;
        std::sort(latencies.begin(), latencies.end());
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    }
};

// --- the server ---

class Server {
public:
    // Every session may be connecting before any has logged in: the server
    // is told to keep that many connections that have not logged in yet.
    Server(const std::filesystem::path& home, std::size_t sessions) : log_(home / "server.out")
    {
        const std::string strangers = std::to_string(std::max<std::size_t>(1024, sessions + 16));
        const std::string program = QAN_COMMUNITY_PROGRAM;
        const std::string add = "printf '%s\\n' '" + std::string(kPassword) + "' | QAN_HOME='" + home.string() +
                                "' QAN_PASSWORD_HASH_COST=minimal " + program + " --add-user " + kAccount +
                                " >/dev/null";
        if (std::system(add.c_str()) != 0)
            fail("cannot add the account");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* argv[] = {program.c_str(), "--port", "0", "--max-strangers", strangers.c_str(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            fail("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 1000 && port_ == 0; ++i) {
            std::ifstream in(log_);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::size_t at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                port_ = static_cast<std::uint16_t>(std::atoi(text.c_str() + at + 23));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port_ == 0)
            fail("the server did not start");
    }
    ~Server()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::uint16_t port() const { return port_; }

private:
    std::filesystem::path log_;
    pid_t pid_ = 0;
    std::uint16_t port_ = 0;
};

// --- through qancommunity ---

class Session final : public WdqkConnection {
public:
    using WdqkConnection::WdqkConnection;
    Session* partner = nullptr;
    bool opener = false;
    bool in = false, out = false;
    std::uint32_t chId = 0;
    bool open = false;
    int left = 0;
    Clock::time_point sent;
    Figures* figures = nullptr;
    OzmiOpaque text;

    void next()
    {
        sent = Clock::now();
        sendOnChannel(chId, kImMessage, text, false);
    }

protected:
    void onLoggedIn() override { in = true; }
    void onLoggedOut(std::uint32_t) override { out = true; }
    void onChannelRequested(ChannelRequest& request) override
    {
        chId = request.chId;
        request.answer(0);
    }
    void onChannelCreated(const ChannelReport&) override { open = true; }
    void onChannelAccepted(const ChannelReport&) override { open = true; }
    void onChannelMessage(std::uint32_t id, std::uint16_t type, const OzmiOpaque& data, bool) override
    {
        if (!opener) {
            sendOnChannel(id, type, data, false);   // straight back
            return;
        }
        figures->latencies.push_back(microseconds(Clock::now() - sent) / 2);
        figures->messages += 2;
        if (--left > 0)
            next();
    }
};

Figures throughServer(std::uint16_t port, std::size_t count, int messages, const OzmiOpaque& text)
{
    if (std::FILE* f = std::fopen(settingsPath().c_str(), "wb")) {
        std::fprintf(f, "[Connectivity]\r\nWDQS_PORT=%u\r\n", port);
        std::fclose(f);
    }
    Figures figures;
    ExrmCommMngr manager;
    std::vector<std::unique_ptr<Session>> sessions;
    for (std::size_t i = 0; i < count; ++i)
        sessions.push_back(std::make_unique<Session>(manager));
    // Logged in a batch at a time, as the server's listen queue takes them.
    for (std::size_t from = 0; from < count; from += 50) {
        const std::size_t to = std::min(count, from + 50);
        for (std::size_t i = from; i < to; ++i)
            sessions[i]->loginByPassword("127.0.0.1", kLoginUserClient, kAccount, kPassword, 0, UserStatus(),
                                         ExrmProxyData::none(0), "main");
        if (!manager.runUntil(
                [&] {
                    return std::all_of(sessions.begin() + from, sessions.begin() + to,
                                       [](const auto& s) { return s->in || s->out; });
                },
                120000))
            fail("logins did not end");
    }
    for (const auto& s : sessions)
        figures.sessions += s->isLoggedIn() ? 1 : 0;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        Session& a = *sessions[i];
        Session& b = *sessions[i + 1];
        a.partner = &b;
        b.partner = &a;
        a.opener = true;
        a.figures = &figures;
        a.left = messages;
        a.text = text;
        if (a.createChannel(a.chId, WdqkId{b.ownLogin().loginId, b.ownLogin().community}, kImService, kImProtocol,
                            kImVersion, 0, imCreateData(200001).toOpaque()) != 0)
            fail("a channel was refused");
    }
    if (!manager.runUntil(
            [&] {
                for (std::size_t i = 0; i + 1 < count; i += 2)
                    if (!sessions[i]->open)
                        return false;
                return true;
            },
            60000))
        fail("channels did not open");
    const auto start = Clock::now();
    for (std::size_t i = 0; i + 1 < count; i += 2)
        sessions[i]->next();
    manager.runUntil(
        [&] {
            for (std::size_t i = 0; i + 1 < count; i += 2)
                if (sessions[i]->left > 0)
                    return false;
            return true;
        },
        300000);
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& s : sessions)
        s->logout(0);
    manager.runUntil([&] { return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->out; }); },
                     20000);
    return figures;
}

// --- the plain relay ---

std::string frameOf(const WdqkMsg& message)
{
    const std::uint32_t n = message.offset();
    std::string out(4, '\0');
    out[0] = static_cast<char>(n >> 24);
    out[1] = static_cast<char>(n >> 16);
    out[2] = static_cast<char>(n >> 8);
    out[3] = static_cast<char>(n);
    out.append(reinterpret_cast<const char*>(message.data()), n);
    return out;
}

int listenOnLoopback(std::uint16_t& port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1024) != 0)
        fail("the relay cannot listen");
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return s;
}

void noDelay(int s)
{
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Bytes as they come, from each connection to the one that named the same pair.
void relay(int listener, std::size_t count, std::atomic<bool>& stop)
{
    std::vector<pollfd> waits{{listener, POLLIN, 0}};
    std::vector<int> partner(1, -1);
    std::map<std::uint32_t, std::size_t> waiting;   // pair number -> the first to come
    std::vector<std::string> head(1);
    while (!stop) {
        if (::poll(waits.data(), waits.size(), 100) < 0)
            break;
        if (waits[0].revents & POLLIN) {
            const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (s >= 0) {
                noDelay(s);
                waits.push_back({s, POLLIN, 0});
                partner.push_back(-1);
                head.emplace_back();
            }
        }
        char buffer[65536];
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if (!(waits[i].revents & POLLIN))
                continue;
            const ssize_t n = ::recv(waits[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                waits[i].events = 0;
                continue;
            }
            std::size_t at = 0;
            if (partner[i] < 0) {   // four bytes: the pair's number
                while (head[i].size() < 4 && at < static_cast<std::size_t>(n))
                    head[i] += buffer[at++];
                if (head[i].size() < 4)
                    continue;
                std::uint32_t pair = 0;
                std::memcpy(&pair, head[i].data(), 4);
                const auto found = waiting.find(pair);
                if (found == waiting.end()) {
                    waiting[pair] = i;
                } else {
                    partner[i] = static_cast<int>(found->second);
                    partner[found->second] = static_cast<int>(i);
                    waiting.erase(found);
                }
            }
            if (partner[i] >= 0 && at < static_cast<std::size_t>(n)) {
                const int to = waits[static_cast<std::size_t>(partner[i])].fd;
                for (std::size_t sent = at; sent < static_cast<std::size_t>(n);) {
                    const ssize_t m = ::send(to, buffer + sent, static_cast<std::size_t>(n) - sent, MSG_NOSIGNAL);
                    if (m <= 0)
                        break;
                    sent += static_cast<std::size_t>(m);
                }
            }
        }
    }
    for (std::size_t i = 1; i < waits.size(); ++i)
        ::close(waits[i].fd);
    (void)count;
}

Figures throughRelay(std::size_t count, int messages, const std::string& frame)
{
    std::uint16_t port = 0;
    const int listener = listenOnLoopback(port);
    std::atomic<bool> stop{false};
    std::thread relayer(relay, listener, count, std::ref(stop));
    struct Raw {
        int fd = -1;
        bool opener = false;
        std::string in;
        int left = 0;
        Clock::time_point sent;
    };
    std::vector<Raw> raws(count);
    Figures figures;
    for (std::size_t i = 0; i < count; ++i) {
        Raw& r = raws[i];
        r.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(r.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            fail("cannot reach the relay");
        noDelay(r.fd);
        const std::uint32_t pair = static_cast<std::uint32_t>(i / 2);
        ::send(r.fd, &pair, 4, MSG_NOSIGNAL);
        r.opener = i % 2 == 0 && i + 1 < count;
        r.left = messages;
        figures.sessions++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // every pair joined at the relay
    std::vector<pollfd> waits;
    for (const Raw& r : raws)
        waits.push_back({r.fd, POLLIN, 0});
    const auto start = Clock::now();
    for (Raw& r : raws)
        if (r.opener) {
            r.sent = Clock::now();
            ::send(r.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        }
    std::size_t openers = 0;
    for (const Raw& r : raws)
        openers += r.opener ? 1 : 0;
    std::size_t done = 0;
    char buffer[65536];
    while (done < openers) {
        if (::poll(waits.data(), waits.size(), 5000) <= 0)
            fail("the relay stalled");
        for (std::size_t i = 0; i < raws.size(); ++i) {
            if (!(waits[i].revents & POLLIN))
                continue;
            Raw& r = raws[i];
            const ssize_t n = ::recv(r.fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                continue;
            r.in.append(buffer, static_cast<std::size_t>(n));
            // Whole frames only, by their lengths.
            while (r.in.size() >= 4) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(r.in.data());
                const std::size_t length = (std::size_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
                if (r.in.size() < 4 + length)
                    break;
                const std::string got = r.in.substr(0, 4 + length);
                r.in.erase(0, 4 + length);
                if (!r.opener) {
                    ::send(r.fd, got.data(), got.size(), MSG_NOSIGNAL);
                    continue;
                }
                figures.latencies.push_back(microseconds(Clock::now() - r.sent) / 2);
                figures.messages += 2;
                if (--r.left > 0) {
                    r.sent = Clock::now();
                    ::send(r.fd, got.data(), got.size(), MSG_NOSIGNAL);
                } else {
                    ++done;
                }
            }
        }
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    relayer.join();
    for (const Raw& r : raws)
        ::close(r.fd);
    ::close(listener);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t sessions = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1000;
    const int messages = argc > 2 ? std::atoi(argv[2]) : 50;
    if (sessions < 2 || messages < 1)
        fail("usage: community_bench [sessions >= 2] [messages >= 1]");
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("community_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("QAN_HOME", home.c_str(), 1);
    ::setenv("QAN_PASSWORD_HASH_COST", "minimal", 1);

    const OzmiOpaque text = imTextMessage(u"Are you coming to the review at ten?").toOpaque();
    SendOnChannelBody body;
    body.msgType = kImMessage;
    body.data = text;
    const std::string frame = frameOf(WdqkMsgSendOnCnl(1, body));

    Figures ours;
    {
        Server server(home, sessions);
        ours = throughServer(server.port(), sessions, messages, text);
    }
    Figures anchor = throughRelay(sessions, messages, frame);
    std::filesystem::remove_all(home);

    std::printf("community_bench: %zu sessions in pairs, %d text messages each way a pair, %zu-byte frames\n",
                sessions, messages, frame.size());
    std::printf("  %-40s %8s %12s %10s %10s\n", "", "held", "messages/s", "p50 us", "p99 us");
    const double ourP50 = ours.percentile(0.5), ourP99 = ours.percentile(0.99);
    const double anchorP50 = anchor.percentile(0.5), anchorP99 = anchor.percentile(0.99);
    std::printf("  %-40s %8zu %12.0f %10.1f %10.1f\n", "qancommunity (conversation channels)", ours.sessions,
                ours.perSecond(), ourP50, ourP99);
    std::printf("  %-40s %8zu %12.0f %10.1f %10.1f\n", "plain TCP relay, same frames (anchor)", anchor.sessions,
                anchor.perSecond(), anchorP50, anchorP99);
    std::printf("  ratio: %.2fx the anchor's messages/s, p50 %.2fx, p99 %.2fx\n",
                anchor.perSecond() > 0 ? ours.perSecond() / anchor.perSecond() : 0,
                anchorP50 > 0 ? ourP50 / anchorP50 : 0, anchorP99 > 0 ? ourP99 / anchorP99 : 0);
    return ours.sessions == sessions ? 0 : 1;
}
