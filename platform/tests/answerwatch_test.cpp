// The answer watch over real loopback connections: a reader that takes a
// server's bytes in without handing any on is stopped a little past the
// allowance, one that hands them on is left alone, several exchanges at once
// are each watched, and a child of fork has a watch of its own.

#include "platform/answerwatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace answerwatch_test {
namespace {

// Far past the allowance, so that a watch that never stops the reader shows
// as the server reaching it.
constexpr std::uint64_t kServerSendsUpTo = 256ull << 20;
// The allowance, the socket buffers and a look's delay.
constexpr std::uint64_t kSentBeforeTheCut = 64ull << 20;
// What a reader that hands its bytes on reads before it ends by itself.
constexpr std::uint64_t kHandedOnReads = 8ull << 20;

// A loopback connection whose server end sends without end from a thread of
// its own, and whose client end a reader takes in as a connection library
// would, watched while it reads.
struct Exchange {
    int client = -1;
    int server = -1;
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> handed{0};
    std::atomic<bool> quit{false};   // the reader is done: the server stops sending
    std::thread sender;

    Exchange()
    {
        const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 1) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listening);
        // At most 64 KiB a millisecond: the allowance takes a good part of
        // the looks' interval to come, and a looker held up for a while
        // on a loaded machine lets far less than the bound through.
        sender = std::thread([this] {
            const std::vector<char> block(1u << 16, 'h');
            while (server >= 0 && sent < kServerSendsUpTo && !quit) {
                pollfd writable{server, POLLOUT, 0};
                if (::poll(&writable, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::send(server, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno == EAGAIN)
                    continue;
                if (n <= 0)
                    break;   // the client's end is gone
                sent += static_cast<std::uint64_t>(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::shutdown(server, SHUT_WR);
        });
    }
    ~Exchange()
    {
        if (sender.joinable())
            sender.join();
        ::close(client);
        ::close(server);
    }

    // Reads until the connection ends (or, handing on, until enough was
    // read): whether the watch stopped the reader.
    bool readWatched(bool handOn)
    {
        plat::AnswerWatch watch;
        std::atomic<bool> stopped{false};
        watch.begin({[this] { return client; }, [this] { return handed.load(); },
                     [this, &stopped] {
                         stopped = true;
                         ::shutdown(client, SHUT_RDWR);
                     }});
        std::vector<char> buffer(1u << 16);
        std::uint64_t read = 0;
        while (!stopped && !(handOn && read >= kHandedOnReads)) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            read += static_cast<std::uint64_t>(n);
            if (handOn)
                handed += static_cast<std::uint64_t>(n);
        }
        const bool cut = watch.end();
        EXPECT_EQ(cut, stopped.load());
        quit = true;
        return cut;
    }
};

TEST(AnswerWatch, AReaderThatHandsNothingOnIsStoppedPastTheAllowanceAndOnlyThat)
{
    struct Case {
        const char* what;
        bool handOn;
    };
    const Case cases[] = {{"handing nothing on", false}, {"handing every byte on", true}};
    for (const Case& c : cases) {
        Exchange exchange;
        ASSERT_GE(exchange.server, 0) << c.what;
        EXPECT_EQ(exchange.readWatched(c.handOn), !c.handOn) << c.what;
        exchange.sender.join();
        EXPECT_LT(exchange.sent.load(), kSentBeforeTheCut) << c.what;
        if (!c.handOn) {
            EXPECT_GT(exchange.sent.load(), plat::AnswerWatch::kAllowanceBytes) << c.what;
        }
    }
}

// One looker serves the process: exchanges on several threads at once are
// each looked at, and each is stopped or left alone by its own bytes.
TEST(AnswerWatch, ExchangesAtOnceAreEachWatchedByTheirOwnBytes)
{
    constexpr int kPairs = 4;
    std::vector<std::unique_ptr<Exchange>> exchanges;
    for (int i = 0; i < 2 * kPairs; ++i) {
        exchanges.push_back(std::make_unique<Exchange>());
        ASSERT_GE(exchanges.back()->server, 0);
    }
    std::vector<int> cut(exchanges.size(), -1);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < exchanges.size(); ++i)
        readers.emplace_back([&, i] { cut[i] = exchanges[i]->readWatched(i % 2 == 1) ? 1 : 0; });
    for (std::thread& reader : readers)
        reader.join();
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        EXPECT_EQ(cut[i], i % 2 == 1 ? 0 : 1) << "exchange " << i;
        exchanges[i]->sender.join();
        EXPECT_LT(exchanges[i]->sent.load(), kSentBeforeTheCut) << "exchange " << i;
    }
}

// A child of fork, made once the process's looker runs, watches its own
// exchanges: the looker's thread does not live on in it.
TEST(AnswerWatch, AChildOfForkWatchesItsOwnExchanges)
{
    {
        Exchange first;
        ASSERT_GE(first.server, 0);
        ASSERT_TRUE(first.readWatched(false));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Exchange exchange;
        const bool cut = exchange.server >= 0 && exchange.readWatched(false);
        exchange.sender.join();
        ::_exit(cut && exchange.sent < kSentBeforeTheCut ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's reader was not stopped at its bound";
}

} // namespace
} // namespace answerwatch_test
