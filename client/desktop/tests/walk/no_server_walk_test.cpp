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
#include "platform/system.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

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
// From the desktop's corner: the list bar's Refresh.
constexpr int kRefresh[] = {709, 73};
constexpr int kReports[] = {108, 144};
constexpr const char* kPassword = "server-gone-secret";

// What the error dialog's message says, read off the screen, where it is
// read saying each of the phrases.
std::string messageRead(const qantest::VirtualScreen& screen, const std::string& picture,
                        const std::vector<std::string>& phrases = {})
{
    const auto dialog = screen.geometry(kError);
    return qantest::spoken(qantest::wordsSaying(QAN_SCREENSHOT_DIR "/" + picture + ".png",
                                                qantest::Box{dialog[0] + kMessageField[0], dialog[1] + kMessageField[1],
                                                             kMessageField[2], kMessageField[3]},
                                                phrases, 45));
}

TEST(NoServerWalk, ADesktopWhoseServerDoesNotAnswerSaysWhereAndWhatToDo)
{
    qantest::VirtualScreen screen{kStartSeconds};
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const std::string port = qantest::unusedPort();
    ASSERT_NE(port, "0");
    const std::string url = "http://127.0.0.1:" + port;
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
            read = messageRead(screen, "no-server-1-error", {"refused", "version", "No server answers", port});
            return read.find("refused") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "read: " << read;
    EXPECT_NE(read.find("version"), std::string::npos) << "the version query's message goes first; read: " << read;
    EXPECT_NE(read.find("No server answers"), std::string::npos) << read;
    EXPECT_NE(read.find(port), std::string::npos) << "the port is named; read: " << read;
    EXPECT_NE(read.find("Start the server"), std::string::npos) << "what to do is told; read: " << read;

    hand.press(0xff0d);   // OK
    EXPECT_TRUE(hand.gone(kError));
    desktop.end(SIGTERM);
}


// The server stopped while the person works on the desktop: Refresh on a
// folder says that the library cannot be reached, naming it and its
// server's address; once the server is back at that address the next
// Refresh reads the folder, with no new start of the desktop.
TEST(NoServerWalk, RefreshWithTheServerStoppedSaysSoAndWithItBackReadsAgain)
{
    qantest::VirtualScreen screen{kStartSeconds};
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const std::string port = qantest::unusedPort();
    const auto home = qantest::freshFolder("server-gone-home");
    // The server's own port, the same at its second start.
    auto settings = qantest::servedLibrarySettings(home.string(), "admin", kPassword);
    for (auto& [name, value] : settings)
        if (name == "QAN_LISTENER_PORT")
            value = port;
    const auto serverEnvironment = qantest::environmentWith(settings);
    auto server = std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/qanserver"},
                                                   serverEnvironment);
    ASSERT_FALSE(server->waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << server->output();
    qantest::Child desktop({plat::moduleFolder() + "/qandesktop", "--cache-server", plat::computerName(), "--library-group",
                            "Default"},
                           qantest::environmentWith({{"QAN_HOME", home.string()},
                                                     {"DISPLAY", screen.name()},
                                                     {"WAYLAND_DISPLAY", ""},
                                                     {"QT_QPA_PLATFORM", "xcb"},
                                                     {"QAN_UI", ""}}));
    const qantest::Hand hand{screen, "server-gone", [&] { return "\nqandesktop wrote:\n" + desktop.output(); }};
    ASSERT_NO_FATAL_FAILURE(hand.logInOnTheDesktop(kPassword));
    // The library's folders show below it once the login has read it.
    ASSERT_TRUE(qantest::waitUntil([&] { return hand.inkIn("Desktop", {86, 100, 90, 16}) > 0.0; },
                                   std::chrono::seconds(kStartSeconds)))
        << "the library's folders do not show after the login" << desktop.output();
    ASSERT_TRUE(hand.clickIn("Desktop", kReports[0], kReports[1]));   // taken in, the folder read
    hand.picture("1-logged-in");

    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
    ASSERT_TRUE(hand.clickIn("Desktop", kRefresh[0], kRefresh[1]));
    const auto error = hand.shown(kError);
    ASSERT_GT(error[2], 0) << "Refresh with the server stopped says nothing" << desktop.output();
    std::string read;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            hand.picture("2-refreshed");
            read = messageRead(screen, "server-gone-2-refreshed", {"cannot be reached", "Default", port});
            return read.find("cannot be reached") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "read: " << read;
    EXPECT_NE(read.find("Default"), std::string::npos) << "the library is named; read: " << read;
    EXPECT_NE(read.find(port), std::string::npos) << "its address is named; read: " << read;
    EXPECT_EQ(read.find("none given"), std::string::npos) << read;
    hand.press(0xff0d);   // OK
    ASSERT_TRUE(hand.gone(kError));

    // The server started again at its address: the next Refresh reads the
    // folder without a word, in the desktop that stayed open.
    server = std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/qanserver"},
                                              serverEnvironment);
    ASSERT_FALSE(server->waitFor("listening on (http://[0-9.:]+)/ ", 300).empty()) << server->output();
    ASSERT_TRUE(hand.clickIn("Desktop", kRefresh[0], kRefresh[1]));
    std::this_thread::sleep_for(std::chrono::seconds(5));   // an error would show by then
    hand.picture("3-back");
    EXPECT_TRUE(screen.shownId(kError).empty()) << "Refresh with the server back fails:\n"
                                                << screen.windows() << desktop.output();
    desktop.end(SIGTERM);
    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
}

} // namespace
