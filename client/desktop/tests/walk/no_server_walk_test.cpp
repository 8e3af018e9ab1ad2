// client/desktop/tests/walk/no_server_walk_test.cpp — a desktop started
// against a server address where nothing answers (the server stopped, a
// port or a name mistyped), as a person meets it on a virtual display: the
// error it shows names the address, says what stood in the way, and what
// to do, below the message of the version query that failed.

#include "tests/support/childprocess.h"
#include "tests/support/screen_words.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

constexpr int kStartSeconds = 120;
constexpr const char* kError = "Error";
// From the error dialog's corner: its message field.
constexpr int kMessageField[] = {95, 35, 270, 205};

// A port of loopback on which nothing listens: bound, and closed again.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// What the error dialog's message says, read off the screen.
std::string messageRead(const qantest::VirtualScreen& screen, const std::string& picture)
{
    const auto dialog = screen.geometry(kError);
    std::string read;
    for (const qantest::Word& w :
         qantest::wordsIn(QAN_SCREENSHOT_DIR "/" + picture + ".png",
                          qantest::Box{dialog[0] + kMessageField[0], dialog[1] + kMessageField[1], kMessageField[2],
                                       kMessageField[3]},
                          45))
        read += w.text + " ";
    return read;
}

TEST(NoServerWalk, ADesktopWhoseServerDoesNotAnswerSaysWhereAndWhatToDo)
{
    qantest::VirtualScreen screen{kStartSeconds};
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const int port = closedPort();
    ASSERT_GT(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const auto home = qantest::freshFolder("no-server-home");
    qantest::Child desktop({plat::moduleFolder() + "/qandesktop", "--cache-server", "localhost", "--soap-server-url",
                            url, "--library-group", "Default"},
                           qantest::environmentWith({{"QAN_HOME", home.string()},
                                                     {"DISPLAY", screen.name()},
                                                     {"WAYLAND_DISPLAY", ""},
                                                     {"QT_QPA_PLATFORM", "xcb"},
                                                     {"QAN_UI", ""}}));
    const qantest::Hand hand{screen, "no-server", [&] { return "\nqandesktop wrote:\n" + desktop.output(); },
                             [&] {
                                 const std::string how = desktop.endedHow();
                                 return how.empty() ? screen.lost() : "qandesktop ended: " + how;
                             }};
    const auto error = hand.shown(kError);
    ASSERT_GT(error[2], 0) << "the desktop shows no error" << desktop.output();
    std::string read;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            hand.picture("1-error");
            read = messageRead(screen, "no-server-1-error");
            return read.find("refused") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "read: " << read;
    EXPECT_NE(read.find("version"), std::string::npos) << "the version query's message goes first; read: " << read;
    EXPECT_NE(read.find("No server answers"), std::string::npos) << read;
    EXPECT_NE(read.find(std::to_string(port)), std::string::npos) << "the port is named; read: " << read;
    EXPECT_NE(read.find("Start the server"), std::string::npos) << "what to do is told; read: " << read;

    hand.press(0xff0d);   // OK
    EXPECT_TRUE(hand.gone(kError));
    desktop.end(SIGTERM);
}

} // namespace
