// Message pipes between a writer and its reader: each message arrives once,
// whole, whatever its length, and the writer's end is told apart from an
// empty message.
#include "platform/tests/fuzz/messagepipe_input.h"

#include "platform/statuswindow.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(MessagePipes, EveryMessageArrivesWholeAndTheWritersEndIsNoMessage)
{
    plat::MessagePipeServer writer;
    ASSERT_EQ(writer.create("whole", 1), 0u);
    plat::MessagePipeReader reader;
    ASSERT_EQ(reader.connect("whole", 1000), 0u);
    writer.wait(0);
    // Longer than a read of the console takes at once, an empty one, and
    // one after it.
    for (const std::string& message : {std::string(100000, 'm'), std::string(), std::string("after")}) {
        ASSERT_EQ(writer.send(message.data(), message.size()), 1) << message.size();
        std::string got = "(nothing)";
        ASSERT_EQ(reader.read(&got, 1000), 0u) << message.size();
        EXPECT_EQ(got.size(), message.size());
        EXPECT_TRUE(got == message) << "a message of " << message.size() << " bytes";
    }
    std::string none;
    EXPECT_EQ(reader.read(&none, 0), plat::WAIT_TIMEOUT);
    writer.close();
    EXPECT_EQ(reader.read(&none, 1000), plat::ERROR_BROKEN_PIPE);
}

// A status window's ready descriptor is readable while a record waits to be
// handled, and only then: not for a record of another size (dropped), not
// once dispatch has handled what came; the sender is let go by the dispatch.
TEST(StatusWindows, TheReadyDescriptorIsReadableWhileARecordWaits)
{
    struct Record {
        char text[40];
    };
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("ready", sizeof(Record)), 0u);
    const int ready = window.readyHandle();
    ASSERT_GE(ready, 0);
    const auto readable = [&](int ms) {
        pollfd p{ready, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
    };
    EXPECT_FALSE(readable(0));
    const char wrongSize[10] = "short";
    EXPECT_NE(plat::statusWindowSend(window.handleText(), wrongSize, sizeof wrongSize, 2000), 0u);
    EXPECT_FALSE(readable(0)) << "a dropped record is nothing to handle";

    DWORD sent = 1;
    std::thread sender([&] {
        Record r{"from a helper"};
        sent = plat::statusWindowSend(window.handleText(), &r, sizeof r, 600000);
    });
    EXPECT_TRUE(readable(600000));
    std::string got;
    EXPECT_EQ(window.dispatch([&](const void* record, std::size_t) { got = static_cast<const Record*>(record)->text; }),
              1);
    sender.join();
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(got, "from a helper");
    EXPECT_FALSE(readable(0)) << "handled: nothing waits";
    window.close();
    EXPECT_EQ(window.readyHandle(), -1);
}

// A sender that finds a window's socket reaches the window: the socket takes
// the window's name only once it listens. A helper that looked in the moment
// between the two was refused, and its record, which the window never saw,
// was lost without a word to anyone.
TEST(StatusWindows, ASenderThatFindsTheWindowIsNeverRefused)
{
    struct Record {
        char text[40];
    };
    const std::string handle = std::to_string(::getpid()) + ".opening";
    const std::filesystem::path path = qantest::dataHome() / "run" / "statuswindows" / handle;
    // The moment is short: a sender met it once in some tens to some hundreds of windows.
    for (int round = 0; round < 1000; ++round) {
        std::atomic<bool> ended = false;
        DWORD sent = 1;
        std::thread sender([&] {
            // Looks as fast as it can, as a helper started beside the window may.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until) {
            }
            Record r{"from a helper"};
            sent = plat::statusWindowSend(handle, &r, sizeof r, 600000);
            ended = true;
        });
        plat::StatusWindowEndpoint window;
        ASSERT_EQ(window.create("opening", sizeof(Record)), 0u);
        pollfd p{window.readyHandle(), POLLIN, 0};
        bool came = false;
        for (int waited = 0; !came && !ended && waited < 600; ++waited)
            came = ::poll(&p, 1, 100) == 1;
        window.dispatch([](const void*, std::size_t) {});
        sender.join();
        window.close();
        ASSERT_TRUE(came && sent == 0) << "round " << round << ": the send ended with " << sent;
    }
}

// Peers that connect to a window and say nothing hold no sender back: the
// window once waited a second for each in turn before it took the next
// connection, so that 100 of them kept a record waiting for a minute and a
// half, and a sender with a shorter time-out failed.
TEST(StatusWindows, SilentPeersHoldNoSenderBack)
{
    struct Record {
        char text[40];
    };
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("silent", sizeof(Record)), 0u);
    const std::filesystem::path path = qantest::dataHome() / "run" / "statuswindows" / window.handleText();
    constexpr int kSilent = 100;
    std::vector<int> silent;
    DWORD sent = 1;
    std::thread peers([&] {
        for (int i = 0; i < kSilent; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                silent.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
        // Far less than the silent peers' seconds one after another.
        Record r{"after the silent ones"};
        sent = plat::statusWindowSend(window.handleText(), &r, sizeof r, 30000);
    });
    pollfd ready{window.readyHandle(), POLLIN, 0};
    const bool came = ::poll(&ready, 1, 30000) == 1;
    std::string got;
    window.dispatch([&](const void* record, std::size_t) { got = static_cast<const Record*>(record)->text; });
    peers.join();
    EXPECT_TRUE(came) << "the record waited behind the silent peers";
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(got, "after the silent ones");
    EXPECT_EQ(silent.size(), static_cast<std::size_t>(kSilent));
    for (int fd : silent)
        ::close(fd);
}

// A listener whose process has no descriptor free for a newcomer waits for
// one without spinning, and serves the newcomer once one is free: the
// newcomer stays queued, so the listener read ready again at once and its
// loop took a whole processor for as long as the shortage lasted.
TEST(MessagePipes, AListenerOutOfDescriptorsNeitherSpinsNorLosesItsNewcomer)
{
    struct Record {
        char text[40];
    };
    auto processorSeconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    auto address = [](const std::filesystem::path& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    };
    plat::MessagePipeServer pipe;
    ASSERT_EQ(pipe.create("short of descriptors", 4), 0u);
    std::atomic<bool> serving{true};
    std::thread writer([&] {   // as a service's status pipe waits
        while (serving)
            pipe.wait(1000);
    });
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("short of descriptors", sizeof(Record)), 0u);
    struct Case {
        const char* what;
        std::filesystem::path socket;
    } cases[] = {
        {"a message pipe", plat::messagePipePath("short of descriptors")},
        {"a status window", qantest::dataHome() / "run" / "statuswindows" / window.handleText()},
    };
    int newcomers[std::size(cases)];
    for (std::size_t i = 0; i < std::size(cases); ++i)
        newcomers[i] = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    {
        const qantest::DescriptorsUsedUp usedUp(::getpid());
        ASSERT_TRUE(usedUp.ok());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const sockaddr_un a = address(cases[i].socket);
            ASSERT_EQ(::connect(newcomers[i], reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << cases[i].what;
        }
        const Record record{"queued in the shortage"};
        ASSERT_EQ(::send(newcomers[1], &record, sizeof record, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof record));
        const double before = processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_LT(processorSeconds() - before, 0.5) << "a listener spun over its queue";
    }
    // Both newcomers are served once descriptors are free again.
    serving = false;
    pipe.wake();
    writer.join();
    pipe.wait(200);   // takes the reader if the writer's last wait did not
    EXPECT_EQ(pipe.readerCount(), 1);
    EXPECT_EQ(pipe.send("after", 6), 1);
    char got[8] = {};
    EXPECT_EQ(::recv(newcomers[0], got, sizeof got, 0), 6);
    EXPECT_STREQ(got, "after");
    pollfd ready{window.readyHandle(), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 30000), 1) << "the status window's record was lost";
    std::string text;
    window.dispatch([&](const void* record, std::size_t) { text = static_cast<const Record*>(record)->text; });
    EXPECT_EQ(text, "queued in the shortage");
    for (int fd : newcomers)
        ::close(fd);
}

// A send made on the window's own thread cannot wait for a dispatch that only
// that thread could make: the window's procedure takes it at once, after the
// record another thread sent before it, and its answer is the sender's. A
// record of another size is refused there as it is from elsewhere.
TEST(StatusWindows, ASendOnTheOwnersThreadIsHandledAtOnceInOrder)
{
    struct Record {
        char text[40];
    };
    constexpr DWORD kBoundMs = 20000;   // far below what a wait for a dispatch would take
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("own", sizeof(Record)), 0u);
    std::vector<std::string> handled;
    window.setProcedure([&](const void* record, std::size_t) {
        handled.emplace_back(static_cast<const Record*>(record)->text);
        return static_cast<std::int32_t>(handled.size() * 10);
    });
    DWORD sent = 1;
    std::int32_t otherAnswer = 0;
    std::thread other([&] {
        Record r{"from another thread"};
        sent = plat::statusWindowSendForAnswer(window.handleText(), &r, sizeof r, 600000, &otherAnswer);
    });
    pollfd p{window.readyHandle(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 600000), 1);

    Record own{"from the owner"};
    std::int32_t answer = 0;
    EXPECT_EQ(plat::statusWindowSendForAnswer(window.handleText(), &own, sizeof own, kBoundMs, &answer), 0u);
    EXPECT_EQ(answer, 20);
    other.join();
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(otherAnswer, 10);
    EXPECT_EQ(handled, (std::vector<std::string>{"from another thread", "from the owner"}));

    const char wrongSize[10] = "short";
    EXPECT_NE(plat::statusWindowSend(window.handleText(), wrongSize, sizeof wrongSize, kBoundMs), 0u);
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_EQ(window.dispatch([](const void*, std::size_t) {}), 0) << "nothing left queued";
}

// Another user's program reaches neither a service's status pipe nor a
// status window, even where the way to the socket is left open to it: the
// pipe drops the reader at once, before any message, and the window drops
// the record unhandled. The test serves its end while the other user tries.
TEST(MessagePipes, AnotherUsersPeerIsRefusedByThePipeAndTheStatusWindow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to act as another user";
    constexpr DWORD kDroppedUnanswered = 1400;   // what a sender is told of a record dropped
    enum Outcome { kRefused = 0, kNoWay = 11, kServed = 12, kNoAnswer = 13 };
    struct Record {
        char text[40];
    };
    plat::MessagePipeServer pipe;
    ASSERT_EQ(pipe.create("status of a service", 4), 0u);
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("helpers", sizeof(Record)), 0u);
    int handled = 0;
    const struct {
        const char* what;
        std::filesystem::path socket;
        std::function<int()> asOther;
        std::function<void()> serve;
    } cases[] = {
        {"the status pipe", plat::messagePipePath("status of a service"),
         [] {
             plat::MessagePipeReader reader;
             if (reader.connect("status of a service", 5000) != 0)
                 return kNoWay;
             std::string message;
             const DWORD read = reader.read(&message, 60000);
             return read == plat::ERROR_BROKEN_PIPE ? kRefused : read == 0 ? kServed : kNoAnswer;
         },
         [&] {
             pipe.wait(50);
             const char status[] = "running";
             pipe.send(status, sizeof status);
         }},
        {"a status window", qantest::dataHome() / "run/statuswindows" / window.handleText(),
         [&] {
             Record r{"from another user"};
             const DWORD sent = plat::statusWindowSend(window.handleText(), &r, sizeof r, 60000);
             return sent == plat::ERROR_ACCESS_DENIED ? kNoWay
                    : sent == 0                      ? kServed
                    : sent == kDroppedUnanswered     ? kRefused
                                                     : kNoAnswer;
         },
         [&] {
             handled += window.dispatch([](const void*, std::size_t) {});
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qantest::exitCodeAsAnotherUser(c.socket, c.asOther, c.serve), kRefused) << c.what;
    EXPECT_EQ(pipe.readerCount(), 0) << "no reader of another user is kept";
    EXPECT_EQ(handled, 0) << "no record of another user is handled";
}

// The fuzzer's seeds and the inputs it found wrong: each message of each
// arrives whole (messagepipe_input.h aborts otherwise).
TEST(MessagePipes, EverySeedArrivesWhole)
{
    messagepipefuzz::Pipe pipe;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_MESSAGEPIPE_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        EXPECT_GT(messagepipefuzz::passMessages(pipe, bytes.data(), bytes.size()), 0u) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 5);
}

} // namespace
