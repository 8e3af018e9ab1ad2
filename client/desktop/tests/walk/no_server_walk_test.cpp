// client/desktop/tests/walk/no_server_walk_test.cpp — a desktop started
// against a server address where nothing answers (the server stopped, a
// port or a name mistyped), as a person meets it on a virtual display: the
// error it shows names the address, says what stood in the way, and what
// to do, below the message of the version query that failed. A document's
// properties typed while the server stops are not lost: the form comes back
// with them after the error, and its OK once the server is back stores them;
// so does an add's new-document form. A check-in or a transition met by the
// stopped server is told once, and the list keeps its rows.

#include "tests/support/childprocess.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/display_leaks.h"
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
#include <filesystem>
#include <fstream>
#include <functional>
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
constexpr const char* kListening = "listening on (http://[0-9.:]+)/ ";
// From the new-document form's corner: its File name, left, top and width.
constexpr int kFileNameField[] = {2, 282, 300};

// The environment of a library server of its own on the data home, on the
// same port at each of its starts.
std::vector<std::string> serverEnvironmentOnPort(const std::string& home, const std::string& port)
{
    auto settings = qantest::servedLibrarySettings(home, "admin", kPassword);
    for (auto& [name, value] : settings)
        if (name == "QAN_LISTENER_PORT")
            value = port;
    return qantest::environmentWith(settings);
}

// The desktop on the data home, on the virtual display, reading this
// computer's cache server and the library group "Default".
std::unique_ptr<qantest::Child> desktopOn(const std::filesystem::path& home, const qantest::VirtualScreen& screen)
{
    return std::make_unique<qantest::Child>(
        std::vector<std::string>{plat::moduleFolder() + "/qandesktop", "--cache-server", plat::computerName(),
                                 "--library-group", "Default"},
        qantest::environmentWith({{"QAN_HOME", home.string()},
                                  {"DISPLAY", screen.name()},
                                  {"WAYLAND_DISPLAY", ""},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  {"QAN_UI", ""},
                                  {"LSAN_OPTIONS", qantest::displayLeakOptions()}}));
}

std::unique_ptr<qantest::Child> serverStarted(const std::vector<std::string>& environment)
{
    return std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/qanserver"}, environment);
}

// What the error dialog's message says, read off the screen, where it is
// read saying each of the phrases. What is lighter than 60 % turns white
// first: at 45 % the grey edges of the digits' strokes went too, and a
// port beginning 333 never read (33329 as "2272 Joo 29", at both
// enlargements), one port in three hundred that the system hands out.
constexpr int kMessageThreshold = 60;
std::string messageRead(const qantest::VirtualScreen& screen, const std::string& picture,
                        const std::vector<std::string>& phrases = {})
{
    const auto dialog = screen.geometry(kError);
    return qantest::spoken(qantest::wordsSaying(qantest::screenshotPath(picture + ".png"),
                                                qantest::Box{dialog[0] + kMessageField[0], dialog[1] + kMessageField[1],
                                                             kMessageField[2], kMessageField[3]},
                                                phrases, kMessageThreshold));
}

// The command's error, read off the walk's picture, says that the library
// cannot be reached; Return closes it.
void toldNotReached(const qantest::Hand& hand, const std::string& walk, const std::string& picture)
{
    std::string read;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            hand.picture(picture);
            read = messageRead(hand.screen(), walk + "-" + picture);
            return read.find("cannot be reached") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "read: " << read;
    hand.press(qantest::desktopwalk::kReturn);
    ASSERT_TRUE(hand.gone(kError));
}

// After a command whose server was not reached has told so: the desktop
// takes the person's next click once the command and all it did after are
// over (a second error would hold the menu back), no second error shows,
// and the list keeps its row, its bar reading "Documents: 1".
void theListKeptItsRow(const qantest::Hand& hand, const std::string& walk, const std::string& picture)
{
    using namespace qantest::desktopwalk;
    // From the desktop's corner: the list bar's count line.
    constexpr int kCountLineY = 88, kCountLineHeight = 22;
    const qantest::VirtualScreen& screen = hand.screen();
    ASSERT_NO_FATAL_FAILURE(waitForTheCommandToEnd(hand));
    EXPECT_TRUE(screen.shownId(kError).empty()) << "the error is told a second time:\n" << screen.windows();
    EXPECT_TRUE(listsRow(hand, 0)) << "the list lost its row:\n" << screen.windows();
    std::string read;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            hand.picture(picture);
            const auto shown = screen.geometry(kDesktop);
            read = qantest::spoken(qantest::wordsSaying(qantest::screenshotPath(walk + "-" + picture + ".png"),
                                                        qantest::Box{shown[0], shown[1] + kCountLineY, shown[2],
                                                                     kCountLineHeight},
                                                        {"Documents"}, 45));
            return read.find("Documents: 1") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << "the list bar reads \"" << read << "\"";
}

// What a walk on a desktop of a server of its own is given.
struct Walked {
    const qantest::Hand& hand;
    qantest::Child& server;
    std::filesystem::path home;
    std::function<std::string()> said;
};

// A server of its own on a data home named after the walk, and a desktop on
// a virtual display logged in to its library, the folder Reports chosen and
// the document "Notes" added and listed there; then the walk's steps.
void withTheNotesListed(const std::string& walk, const std::function<void(const Walked&)>& steps)
{
    using namespace qantest::desktopwalk;
    qantest::VirtualScreen screen{kStartSeconds};
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const std::string port = qantest::unusedPort();
    const auto home = qantest::freshFolder(walk + "-home");
    auto server = serverStarted(serverEnvironmentOnPort(home.string(), port));
    ASSERT_FALSE(server->waitFor(kListening, 300).empty()) << server->output();
    const auto started = desktopOn(home, screen);
    qantest::Child& desktop = *started;
    const auto said = [&] { return "\nqandesktop wrote:\n" + desktop.output(); };
    const qantest::Hand hand{screen, walk, said};
    ASSERT_NO_FATAL_FAILURE(hand.logInOnTheDesktop(kPassword));
    ASSERT_TRUE(qantest::waitUntil([&] { return hand.inkIn(kDesktop, {86, 100, 90, 16}) > 0.0; },
                                   std::chrono::seconds(kStartSeconds)))
        << "the library's folders do not show after the login" << said();
    ASSERT_TRUE(hand.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    const auto files = qantest::freshFolder(walk + "-files");
    std::ofstream(files / "notes.txt") << "the notes\n";
    ASSERT_NO_FATAL_FAILURE(addDocument(hand, files / "notes.txt", "Notes"));
    ASSERT_TRUE(listsRow(hand, 0)) << "the document added is not listed" << said();
    steps(Walked{hand, *server, home, said});
    desktop.end(SIGTERM);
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
                                                     {"QAN_UI", ""},
                                                     {"LSAN_OPTIONS", qantest::displayLeakOptions()}}));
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
    const auto serverEnvironment = serverEnvironmentOnPort(home.string(), port);
    auto server = serverStarted(serverEnvironment);
    ASSERT_FALSE(server->waitFor(kListening, 300).empty()) << server->output();
    const auto started = desktopOn(home, screen);
    qantest::Child& desktop = *started;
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
    server = serverStarted(serverEnvironment);
    ASSERT_FALSE(server->waitFor(kListening, 300).empty()) << server->output();
    ASSERT_TRUE(hand.clickIn("Desktop", kRefresh[0], kRefresh[1]));
    std::this_thread::sleep_for(std::chrono::seconds(5));   // an error would show by then
    hand.picture("3-back");
    EXPECT_TRUE(screen.shownId(kError).empty()) << "Refresh with the server back fails:\n"
                                                << screen.windows() << desktop.output();
    desktop.end(SIGTERM);
    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
}

// A document's Properties, the title typed over, with the server stopped
// before OK: the error says that the library cannot be reached, and the
// form then shows again with the title typed (it was gone with the error,
// and the title with it); its OK once the server is back at its address
// stores the title, which the list then shows.
TEST(NoServerWalk, PropertiesTypedWhileTheServerStoppedComeBackAndAreStoredOnceItIsBack)
{
    using namespace qantest::desktopwalk;
    constexpr const char* kProperties = "Properties";
    constexpr int kPropertiesItemY = 55;
    constexpr const char* kTyped = "Typed while away";
    qantest::VirtualScreen screen{kStartSeconds};
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const std::string port = qantest::unusedPort();
    const auto home = qantest::freshFolder("properties-kept-home");
    const auto serverEnvironment = serverEnvironmentOnPort(home.string(), port);
    const auto startServer = [&] {
        auto started = serverStarted(serverEnvironment);
        EXPECT_FALSE(started->waitFor(kListening, 300).empty()) << started->output();
        return started;
    };
    auto server = startServer();
    const auto started = desktopOn(home, screen);
    qantest::Child& desktop = *started;
    const qantest::Hand hand{screen, "properties-kept", [&] { return "\nqandesktop wrote:\n" + desktop.output(); }};
    const auto wordsOf = [&](const std::string& picture, const qantest::Box& part) {
        hand.picture(picture);
        std::string read;
        for (const qantest::Word& w : qantest::wordsIn(qantest::screenshotPath("properties-kept-" + picture + ".png"), part))
            read += w.text + " ";
        return read;
    };
    ASSERT_NO_FATAL_FAILURE(hand.logInOnTheDesktop(kPassword));
    ASSERT_TRUE(qantest::waitUntil([&] { return hand.inkIn(kDesktop, {86, 100, 90, 16}) > 0.0; },
                                   std::chrono::seconds(kStartSeconds)))
        << "the library's folders do not show after the login" << desktop.output();
    ASSERT_TRUE(hand.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    const auto files = qantest::freshFolder("properties-kept-files");
    std::ofstream(files / "plan.txt") << "the pump plan\n";
    ASSERT_NO_FATAL_FAILURE(addDocument(hand, files / "plan.txt", "Pump plan"));
    ASSERT_NO_FATAL_FAILURE(clickRow(hand, 0));

    // The form opens with its title ready to be typed over.
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(hand, kPropertiesItemY));
    ASSERT_GT(hand.shown(kProperties)[2], 0) << "Properties shows no form" << desktop.output();
    hand.retype(kTyped);
    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
    hand.press(kReturn);   // OK
    ASSERT_GT(hand.shown(kError)[2], 0) << "OK with the server stopped says nothing" << desktop.output();
    std::string read;
    ASSERT_NO_FATAL_FAILURE(toldNotReached(hand, "properties-kept", "1-error"));

    const auto form = hand.shown(kProperties);
    ASSERT_GT(form[2], 0) << "the form is gone with what was typed:\n" << screen.windows() << desktop.output();
    // The title is read dark on light: End takes the selection the form
    // opens with off it.
    constexpr unsigned long kEnd = 0xff57;
    hand.press(kEnd);
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            read = wordsOf("2-form-again", qantest::Box{form[0] + 10, form[1] + 21, 300, 18});   // the title
            return read.find("away") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "the form does not show the title typed; read: " << read;

    server = startServer();
    hand.press(kReturn);   // OK, the title field still has the keyboard
    EXPECT_TRUE(hand.gone(kProperties)) << "the form stays after its OK with the server back" << desktop.output();
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            const auto shown = screen.geometry(kDesktop);
            read = wordsOf("3-stored", qantest::Box{shown[0] + 360, shown[1] + kFirstRow[1] - 9, 400, 18});
            return read.find("away") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << "the list does not show the title stored; read: " << read << "\n" << screen.windows();
    EXPECT_TRUE(screen.shownId(kError).empty()) << "the OK with the server back fails:\n" << screen.windows();
    desktop.end(SIGTERM);
    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
}

// Documents -> Add with the server stopped before the new-document form's
// OK: the error says that the library cannot be reached, and the form then
// shows again with the title typed and the file's name (the form was gone
// with the error, and what was typed with it); its OK once the server is
// back at its address adds the document, which the folder's list then shows.
// The form's display-only File name shows the chosen file's name from the
// start (it was empty until the add).
TEST(NoServerWalk, AnAddTypedWhileTheServerStoppedComesBackAndIsDoneOnceItIsBack)
{
    using namespace qantest::desktopwalk;
    constexpr const char* kTyped = "Typed while away";
    qantest::VirtualScreen screen{kStartSeconds};
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    const std::string port = qantest::unusedPort();
    const auto home = qantest::freshFolder("add-kept-home");
    const auto serverEnvironment = serverEnvironmentOnPort(home.string(), port);
    const auto startServer = [&] {
        auto started = serverStarted(serverEnvironment);
        EXPECT_FALSE(started->waitFor(kListening, 300).empty()) << started->output();
        return started;
    };
    auto server = startServer();
    const auto started = desktopOn(home, screen);
    qantest::Child& desktop = *started;
    const qantest::Hand hand{screen, "add-kept", [&] { return "\nqandesktop wrote:\n" + desktop.output(); }};
    const auto wordsOf = [&](const std::string& picture, const qantest::Box& part) {
        hand.picture(picture);
        std::string read;
        for (const qantest::Word& w : qantest::wordsIn(qantest::screenshotPath("add-kept-" + picture + ".png"), part))
            read += w.text + " ";
        return read;
    };
    // The form's title and its File name, from the form's corner.
    const auto titleOf = [](const std::array<int, 4>& form) {
        return qantest::Box{form[0] + 2, form[1] + kTitle[1] - 9, 300, 18};
    };
    const auto fileNameOf = [](const std::array<int, 4>& form) {
        return qantest::Box{form[0] + kFileNameField[0], form[1] + kFileNameField[1], kFileNameField[2], 18};
    };
    ASSERT_NO_FATAL_FAILURE(hand.logInOnTheDesktop(kPassword));
    ASSERT_TRUE(qantest::waitUntil([&] { return hand.inkIn(kDesktop, {86, 100, 90, 16}) > 0.0; },
                                   std::chrono::seconds(kStartSeconds)))
        << "the library's folders do not show after the login" << desktop.output();
    ASSERT_TRUE(hand.clickIn(kDesktop, kReportsFolder[0], kReportsFolder[1]));
    const auto files = qantest::freshFolder("add-kept-files");
    std::ofstream(files / "pumpplan.txt") << "the pump plan\n";

    ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(hand));
    ASSERT_TRUE(hand.clickIn(kDesktop, kMenuItemX, kAddItemY));
    ASSERT_TRUE(hand.clickIn(kAddFiles, kFileName[0], kFileName[1]));
    hand.type((files / "pumpplan.txt").string());
    hand.press(kReturn);
    ASSERT_TRUE(hand.gone(kAddFiles));
    ASSERT_NO_FATAL_FAILURE(chooseTheOneClass(hand, "qandesktop"));
    std::string read;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            read = wordsOf("1-form", fileNameOf(hand.shown(kNewDocument)));
            return read.find("pumpplan") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "the form's File name does not show the file chosen; read: " << read;
    ASSERT_TRUE(hand.clickIn(kNewDocument, kTitle[0], kTitle[1]));
    hand.type(kTyped);
    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
    ASSERT_TRUE(hand.clickIn(kNewDocument, kFormOkX, formOkY(hand)));   // OK
    ASSERT_GT(hand.shown(kError)[2], 0) << "OK with the server stopped says nothing" << desktop.output();
    ASSERT_NO_FATAL_FAILURE(toldNotReached(hand, "add-kept", "2-error"));

    const auto form = hand.shown(kNewDocument);
    ASSERT_GT(form[2], 0) << "the form is gone with what was typed:\n" << screen.windows() << desktop.output();
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            read = wordsOf("3-form-again", titleOf(form));
            return read.find("away") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "the form does not show the title typed; read: " << read;
    read = wordsOf("3-form-again", fileNameOf(form));
    EXPECT_NE(read.find("pumpplan"), std::string::npos) << "the form again has no file name; read: " << read;

    server = startServer();
    ASSERT_TRUE(hand.clickIn(kNewDocument, kFormOkX, formOkY(hand)));   // OK
    EXPECT_TRUE(hand.gone(kNewDocument)) << "the form stays after its OK with the server back" << desktop.output();
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            const auto shown = screen.geometry(kDesktop);
            read = wordsOf("4-added", qantest::Box{shown[0] + 360, shown[1] + kFirstRow[1] - 9, 400, 18});
            return read.find("away") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << "the list does not show the document added; read: " << read << "\n" << screen.windows();
    EXPECT_TRUE(screen.shownId(kError).empty()) << "the OK with the server back fails:\n" << screen.windows();
    desktop.end(SIGTERM);
    EXPECT_EQ(server->end(SIGINT), 0) << server->output();
}

// Documents -> Check in with the server stopped: the error says that the
// library cannot be reached, once, and the list keeps its rows. The
// desktop's read of the list after a failed command once met the stopped
// server too: a second error, and the list at "Documents: 0" with the rows
// the person was working on gone.
TEST(NoServerWalk, ACheckInWhileTheServerStoppedIsToldOnceAndTheListKeepsItsRows)
{
    using namespace qantest::desktopwalk;
    namespace fs = std::filesystem;
    constexpr int kCheckInItemY = kCheckOutItemY + 22;
    const auto working = qantest::freshFolder("checkin-kept-working");
    ASSERT_NO_FATAL_FAILURE(withTheNotesListed("checkin-kept", [&](const Walked& walked) {
        const qantest::Hand& hand = walked.hand;
        ASSERT_NO_FATAL_FAILURE(clickRow(hand, 0));
        ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(hand, kCheckOutItemY));
        ASSERT_NO_FATAL_FAILURE(chooseFolder(hand, working));
        // The check-out has made its copy once it keeps the record of it.
        const auto copyRecorded = [&] {
            std::error_code ec;
            for (fs::directory_iterator it(walked.home / "zevozizi" / "doctrack", ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->is_regular_file(ec) && it->path().filename().string().rfind(".writing.", 0) != 0)
                    return fs::exists(working / "notes.txt");
            return false;
        };
        ASSERT_TRUE(qantest::waitUntil(copyRecorded, std::chrono::seconds(60))) << "no working copy" << walked.said();
        std::ofstream(working / "notes.txt") << "the notes, changed\n";
        // The check-out goes on after the record (its row is read again, its
        // status window closes): the server stops once the desktop takes a
        // click again, the command over, so that only the check-in meets it.
        ASSERT_NO_FATAL_FAILURE(waitForTheCommandToEnd(hand));
        EXPECT_TRUE(hand.screen().shownId(kError).empty()) << "the check-out fails:\n" << walked.said();

        EXPECT_EQ(walked.server.end(SIGINT), 0) << walked.server.output();
        ASSERT_NO_FATAL_FAILURE(clickRow(hand, 0));
        ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(hand, kCheckInItemY));
        ASSERT_GT(hand.shown(kError)[2], 0) << "Check in with the server stopped says nothing" << walked.said();
        ASSERT_NO_FATAL_FAILURE(toldNotReached(hand, "checkin-kept", "1-error"));
        ASSERT_NO_FATAL_FAILURE(theListKeptItsRow(hand, "checkin-kept", "2-kept"));
        EXPECT_TRUE(fs::exists(working / "notes.txt")) << "the working copy is gone";
    }));
}

// Documents -> Transition with the server stopped: the error says that
// the library cannot be reached, once, and the list keeps its row. The
// desktop reads the list again before a transition, and that read once
// emptied the list when the server did not answer, the transition then
// telling a second time.
TEST(NoServerWalk, ATransitionWhileTheServerStoppedIsToldOnceAndTheListKeepsItsRow)
{
    using namespace qantest::desktopwalk;
    constexpr int kTransitionItemY = 275;
    ASSERT_NO_FATAL_FAILURE(withTheNotesListed("transition-kept", [&](const Walked& walked) {
        const qantest::Hand& hand = walked.hand;
        EXPECT_EQ(walked.server.end(SIGINT), 0) << walked.server.output();
        ASSERT_NO_FATAL_FAILURE(clickRow(hand, 0));
        ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(hand, kTransitionItemY));
        ASSERT_GT(hand.shown(kError)[2], 0) << "Transition with the server stopped says nothing" << walked.said();
        ASSERT_NO_FATAL_FAILURE(toldNotReached(hand, "transition-kept", "1-error"));
        ASSERT_NO_FATAL_FAILURE(theListKeptItsRow(hand, "transition-kept", "2-kept"));
    }));
}

} // namespace
