// messaging/bench/community_bench.cpp — instant messages through the
// community server stand-in under load, beside a plain TCP relay of the very
// same frames started here in the same run.
//
// A qancommunity is started on loopback with a data home of its own; this
// process logs in N sessions (default 1,000) of one account on the toolkit's
// own connection class, each over a socket of its own, the pairs spread over
// a few client threads (default 4), each with a loop of its own. They
// pair up; the first of each pair opens a conversation channel (service
// 0x1000) to its partner's login, and then every pair exchanges K text
// messages of type 100 (default 50) each way, one at a time: the second
// sends each one straight back. Latency is a message's round trip halved.
// The anchor relays the same frames, byte for byte, between the same number
// of raw sockets in pairs, with nothing read but the frame lengths. One pair
// alone, through a server of its own and through the relay, is measured
// beside the N sessions in the same run.
//
// The accounts' passwords are hashed at the minimal cost, so that a thousand
// logins measure the server and not the hash.
//
//   build/release/bench/community_bench [sessions] [messages] [client threads (default 4)]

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

// The sessions of one client thread, on that thread's own manager: logged
// in, paired, their channels opened; then, once every thread is ready, the
// messages.
struct ClientStart {
    std::atomic<std::size_t> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point at;
};

void clientThread(std::size_t count, int messages, const OzmiOpaque& text, ClientStart& start, Figures& figures,
                  Clock::time_point& ended)
{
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
    ++start.ready;
    while (!start.go)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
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
    ended = Clock::now();
    for (const auto& s : sessions)
        s->logout(0);
    manager.runUntil([&] { return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->out; }); },
                     20000);
}

// The pairs spread over the client threads, so that the clients' own loops
// do not bound what the server does; the time runs from the common start to
// the last thread's last answer.
Figures throughServer(std::uint16_t port, std::size_t count, int messages, const OzmiOpaque& text, std::size_t threads)
{
    if (std::FILE* f = std::fopen(settingsPath().c_str(), "wb")) {
        std::fprintf(f, "[Connectivity]\r\nWDQS_PORT=%u\r\n", port);
        std::fclose(f);
    }
    const std::size_t pairs = count / 2;
    threads = std::max<std::size_t>(1, std::min(threads, pairs));
    std::vector<Figures> each(threads);
    std::vector<Clock::time_point> ended(threads);
    ClientStart start;
    std::vector<std::thread> clients;
    for (std::size_t t = 0; t < threads; ++t) {
        const std::size_t mine = 2 * (pairs / threads + (t < pairs % threads ? 1 : 0));
        clients.emplace_back(clientThread, mine, messages, std::cref(text), std::ref(start), std::ref(each[t]),
                             std::ref(ended[t]));
    }
    while (start.ready < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start.at = Clock::now();
    start.go = true;
    for (std::thread& c : clients)
        c.join();
    Figures figures;
    for (std::size_t t = 0; t < threads; ++t) {
        figures.sessions += each[t].sessions;
        figures.messages += each[t].messages;
        figures.latencies.insert(figures.latencies.end(), each[t].latencies.begin(), each[t].latencies.end());
        figures.seconds = std::max(figures.seconds, std::chrono::duration<double>(ended[t] - start.at).count());
    }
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

struct RawClient {
    int fd = -1;
    bool opener = false;
    std::string in;
    int left = 0;
    Clock::time_point sent;
};

// One client thread's raw sockets, from the common start until each of its
// openers has had its last answer.
void rawClients(RawClient* raws, std::size_t count, const std::string& frame, Figures& figures,
                Clock::time_point& ended)
{
    std::vector<pollfd> waits;
    for (std::size_t i = 0; i < count; ++i)
        waits.push_back({raws[i].fd, POLLIN, 0});
    for (std::size_t i = 0; i < count; ++i)
        if (raws[i].opener) {
            raws[i].sent = Clock::now();
            ::send(raws[i].fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        }
    std::size_t openers = 0;
    for (std::size_t i = 0; i < count; ++i)
        openers += raws[i].opener ? 1 : 0;
    std::size_t done = 0;
    char buffer[65536];
    while (done < openers) {
        if (::poll(waits.data(), waits.size(), 5000) <= 0)
            fail("the relay stalled");
        for (std::size_t i = 0; i < count; ++i) {
            if (!(waits[i].revents & POLLIN))
                continue;
            RawClient& r = raws[i];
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
    ended = Clock::now();
}

// The relay's clients, spread over the same number of threads as the
// server's, a pair's two sockets on one thread.
Figures throughRelay(std::size_t count, int messages, const std::string& frame, std::size_t threads)
{
    std::uint16_t port = 0;
    const int listener = listenOnLoopback(port);
    std::atomic<bool> stop{false};
    std::thread relayer(relay, listener, count, std::ref(stop));
    std::vector<RawClient> raws(count);
    for (std::size_t i = 0; i < count; ++i) {
        RawClient& r = raws[i];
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
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // every pair joined at the relay
    const std::size_t pairs = count / 2;
    threads = std::max<std::size_t>(1, std::min(threads, pairs));
    std::vector<Figures> each(threads);
    std::vector<Clock::time_point> ended(threads);
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (std::size_t t = 0, from = 0; t < threads; ++t) {
        const std::size_t mine = t + 1 == threads ? count - from : 2 * (pairs / threads + (t < pairs % threads ? 1 : 0));
        clients.emplace_back(rawClients, raws.data() + from, mine, std::cref(frame), std::ref(each[t]),
                             std::ref(ended[t]));
        from += mine;
    }
    for (std::thread& c : clients)
        c.join();
    Figures figures;
    figures.sessions = count;
    for (std::size_t t = 0; t < threads; ++t) {
        figures.messages += each[t].messages;
        figures.latencies.insert(figures.latencies.end(), each[t].latencies.begin(), each[t].latencies.end());
        figures.seconds = std::max(figures.seconds, std::chrono::duration<double>(ended[t] - start).count());
    }
    stop = true;
    relayer.join();
    for (const RawClient& r : raws)
        ::close(r.fd);
    ::close(listener);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t sessions = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1000;
    const int messages = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::size_t threads = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 4;
    if (sessions < 2 || messages < 1 || threads < 1)
        fail("usage: community_bench [sessions >= 2] [messages >= 1] [client threads >= 1]");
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

    // One pair beside the N sessions, each on a server of its own: enough
    // messages that the pair's run is as long as a few thousand round trips.
    const int pairMessages = std::max(messages, 5000);
    Figures ours, ourPair;
    {
        Server server(home, sessions);
        ours = throughServer(server.port(), sessions, messages, text, threads);
    }
    {
        Server server(home, 2);
        ourPair = throughServer(server.port(), 2, pairMessages, text, 1);
    }
    Figures anchor = throughRelay(sessions, messages, frame, threads);
    Figures anchorPair = throughRelay(2, pairMessages, frame, 1);
    std::filesystem::remove_all(home);

    std::printf("community_bench: %zu sessions in pairs on %zu client threads, %d text messages each way a pair, "
                "%zu-byte frames\n",
                sessions, std::min(threads, sessions / 2), messages, frame.size());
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
    const double pairP50 = ourPair.percentile(0.5), anchorPairP50 = anchorPair.percentile(0.5);
    std::printf("  %-40s %8zu %12.0f %10.1f %10.1f  (%d messages each way)\n", "qancommunity, one pair", ourPair.sessions,
                ourPair.perSecond(), pairP50, ourPair.percentile(0.99), pairMessages);
    std::printf("  %-40s %8zu %12.0f %10.1f %10.1f\n", "plain TCP relay, one pair (anchor)", anchorPair.sessions,
                anchorPair.perSecond(), anchorPairP50, anchorPair.percentile(0.99));
    std::printf("  %zu sessions beside one pair: qancommunity %.2fx the messages/s, the relay %.2fx\n", sessions,
                ourPair.perSecond() > 0 ? ours.perSecond() / ourPair.perSecond() : 0,
                anchorPair.perSecond() > 0 ? anchor.perSecond() / anchorPair.perSecond() : 0);
    return ours.sessions == sessions && ourPair.sessions == 2 ? 0 : 1;
}
