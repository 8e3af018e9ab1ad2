// integration/office/tests/installer_walk_test.cpp — a new user's way into the
// office integration, by real input on a virtual display: the suite as
// `make run` starts it on a new data home, the person runs QanInteg's dialog,
// which finds the office where Debian installs it, and sets Writer to be
// installed (the classes registered in that data home, the extension added to
// the person's own office profile); the office's program is started as the
// installer says (its first start ends asking for a second), and a letter
// opened in Writer goes to the library by the Library menu's Add to Library,
// the office's start centre left where the letter's window was.

#include "integration/installer/installer.h"
#include "integration/installer/tests/installer_walk_steps.h"
#include "integration/office/tests/officemenus.h"
#include "integration/office/tests/officeperson.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officewait.h"
#include "integration/office/unohost/unohost.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(QAN_ADDIN_OXT) && defined(QAN_INTEG_PROGRAM)

namespace installerofficewalk {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qantest::waitUntil;

constexpr const char* kPassword = "installer-walk-secret";
constexpr auto kLibraryWait = 240s;
using namespace qantest::installerwalk;
constexpr unsigned long kReturn = 0xff0d;

// How many windows of the installer's title the display shows (the dialog,
// and the message box that tells what the run did).
int installerWindows(const qantest::VirtualScreen& screen)
{
    int shown = 0;
    std::istringstream lines(screen.windows());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("0x");
        if (line.find(std::string("\"") + kInstaller + "\": (") != std::string::npos && at != std::string::npos &&
            screen.viewable(line.substr(at, line.find(' ', at) - at)))
            ++shown;
    }
    return shown;
}

// The library's stored versions under the data home whose text holds the
// words.
int storedHolding(const fs::path& home, const std::string& words)
{
    return std::stoi("0" + qantest::run("python3 -c 'import sys,zipfile,pathlib\n"
                                        "n=0\n"
                                        "for f in pathlib.Path(sys.argv[1]).rglob(\"*.lob\"):\n"
                                        "  try:\n"
                                        "    n+=sys.argv[2] in zipfile.ZipFile(f).read(\"content.xml\").decode()\n"
                                        "  except Exception: pass\n"
                                        "print(n)' '" +
                                        (home / "repositories").string() + "' '" + words + "'"));
}

class InstallerOfficeWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qantest::OfficeProcess::program().empty() || ::access(qantest::kUnopkg, X_OK) != 0)
            GTEST_SKIP() << "LibreOffice (soffice and unopkg) is not installed";
        std::signal(SIGPIPE, SIG_IGN);
    }
};

TEST_F(InstallerOfficeWalk, QanIntegFindsTheOfficeOnAFreshDataHomeAndWritersAddReachesTheLibrary)
{
    qantest::MakeRunWalk walk("office-installer-walk", "admin", kPassword);
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    ASSERT_FALSE(walk.serverUrl.empty());
    const qantest::VirtualScreen& screen = walk.screen;
    qantest::Person person(walk.home);
    if (!person.mayRun(QAN_INTEG_PROGRAM))
        GTEST_SKIP() << qantest::Person::cannotRun(QAN_INTEG_PROGRAM);

    // Once the desktop shows, the person runs the installer's dialog on the
    // suite's data home, and brings it forward (the display has no window
    // manager to raise it on a click).
    ASSERT_GT(walk.shown("Desktop")[2], 0);
    person.ownAgain();
    qantest::Child installer(
        person.asThePerson({QAN_INTEG_PROGRAM, "--root", "/"},
                           {"DISPLAY=" + screen.name(), "QT_QPA_PLATFORM=xcb",
                            "LSAN_OPTIONS=suppressions=" QAN_OFFICE_TEST_DATA
                            "/../../../../client/desktop/tests/screen/lsan.supp"}),
        qantest::environmentWith({{"QAN_UI", ""}}));
    walk.moreSaid = [&] { return "\nQanInteg said:\n" + installer.output(); };
    ASSERT_GT(walk.shown(kInstaller)[2], 0);
    ASSERT_TRUE(screen.raiseAbove(kInstaller, "\"Desktop\"")) << screen.windows();
    walk.shoot("01-installer");
    const std::string found = rowShown(screen, qantest::screenshotPath("office-installer-walk-01-installer.png"), "Word",
                                       {"Found"});
    EXPECT_NE(found.find("Found"), std::string::npos) << "the office where Debian installs it: " << found;
    EXPECT_EQ(found.find("Not found"), std::string::npos) << found;
    const int wordRow = kFirstRowY + static_cast<int>(integ::kWord) * kRowHeight;
    ASSERT_TRUE(walk.clickIn(kInstaller, kRowX, wordRow));
    ASSERT_TRUE(walk.clickIn(kInstaller, kSetActionX, kActionsY));   // Install
    ASSERT_TRUE(walk.clickIn(kInstaller, kRunX, kActionsY));         // Run
    // What the run did is told in a message box above the dialog, which
    // the person reads and closes with Return.
    ASSERT_TRUE(waitUntil([&] { return installerWindows(screen) == 2; }, 120s)) << screen.windows() << walk.said();
    walk.shoot("02-installed");
    const auto box = screen.geometry(kInstaller);   // the upper of the two
    // Return again only while the box is still shown: one sent after it
    // closed would reach the dialog beneath and press its default button.
    EXPECT_TRUE(waitUntil(
        [&] {
            if (installerWindows(screen) == 2) {
                screen.click(box[0] + box[2] / 2, box[1] + 2);
                screen.press(kReturn);
                waitUntil([&] { return installerWindows(screen) != 2; }, 3s);
            }
            return installerWindows(screen) == 1;
        },
        20s))
        << screen.windows();
    ASSERT_TRUE(walk.clickIn(kInstaller, kCancelX, kCancelY));   // Close
    EXPECT_EQ(installer.endWithin(30, SIGKILL), 0) << installer.output();
    const std::string listed = person.run(std::string(qantest::kUnopkg) + " list");
    EXPECT_NE(listed.find("Identifier: org.qan.office.addin"), std::string::npos) << listed;

    // The office, started as the installer said: its first start ends and
    // asks for a second one, which shows Writer with the suite inside.
    qantest::OfficeProcess office;
    office.showOn(screen.name());
    person.startOffice(office);
    // From here the office is the walk's as much as the suite is: once it
    // ended (a machine short of memory kills it first), the walk's waits end
    // at once and say so, where they waited out every look for its menus
    // (217 s) and told of a menu that did not open.
    walk.moreLost = [&] { return office.endedHow(); };
    const auto until = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const std::string why = qantest::waitUnlessLost(done, limit, [&] { return walk.lost(); });
        EXPECT_EQ(walk.lost(), "") << "the walk cannot go on";
        return why.empty();
    };
    EXPECT_EQ(office.restartsAsked(), 1);
    std::string error;
    std::shared_ptr<office::Application> writer = qantest::reachHost(unohost::Host::Writer, office.port(), &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(walk.logIn(kPassword));

    // A letter opened in Writer: the add-in asks whether to use the library
    // (while the office's open waits), and the person says Yes.
    const fs::path letter = person.top / "letter.odt";
    qantest::run("python3 " QAN_OFFICE_TEST_DATA "/make_odt.py --unfixed --title 'water board letter' '" +
                 letter.string() + "'");
    std::atomic<bool> opened{false};
    std::thread opening([&] {
        try {
            office::Document* document = nullptr;
            qantest::openInOffice(*writer, letter.string(), document);
        } catch (const office::HostError&) {
            // The office ended under the call.
        }
        opened = true;
    });
    struct Joined {
        std::thread& thread;
        qantest::OfficeProcess& office;
        ~Joined()
        {
            if (thread.joinable()) {
                office.stop();
                thread.join();
            }
        }
    } joined{opening, office};
    const auto question = walk.shown("Document Library");
    ASSERT_GT(question[2], 0);
    walk.shoot("03-use-the-library");
    screen.click(question[0] + question[2] - 138, question[1] + question[3] - 23);   // Yes
    ASSERT_TRUE(walk.gone("Document Library"));
    ASSERT_TRUE(until([&] { return opened.load(); }, 120s)) << screen.windows() << walk.said();
    opening.join();

    // Library > Add to Library, once the office shows the menu.
    std::array<int, 4> menu{};
    ASSERT_TRUE(until([&] { return (menu = qantest::whereInTheOffice(office.port(), "Library"))[2] > 0; }, 60s))
        << screen.windows() << walk.said();
    walk.shoot("04-with-the-library");
    const std::array<int, 4> letterWindow = screen.geometry("letter.odt - LibreOffice Writer");
    // The office's frame takes the focus on its first click after another
    // program's window had it: the person clicks the bar's empty end first.
    screen.click(menu[0] + menu[2] + 200, menu[1] + menu[3] / 2);
    std::array<int, 4> entry{};
    for (int click = 0; click < 3 && entry[2] == 0 && walk.lost().empty(); ++click) {
        screen.click(menu[0] + menu[2] / 2, menu[1] + menu[3] / 2);
        until([&] { return (entry = qantest::whereInTheOffice(office.port(), "Library", "Add to Library"))[2] > 0; }, 60s);
    }
    ASSERT_GT(entry[2], 0) << "the Library menu does not open";
    walk.shoot("05-library-menu");
    screen.click(entry[0] + entry[2] / 2, entry[1] + entry[3] / 2);

    // The desktop's new-document form: the starter library's one class
    // chosen from its list, the title typed, OK.
    ASSERT_NO_FATAL_FAILURE(qantest::desktopwalk::chooseTheOneClass(walk.hand(), "qan"));
    ASSERT_TRUE(walk.clickIn("New Document", 200, 118));   // Title
    walk.retype("water board letter");
    walk.shoot("06-new-document");
    ASSERT_TRUE(walk.clickIn("New Document", qantest::desktopwalk::kFormOkX, qantest::desktopwalk::formOkY(screen)));   // OK
    ASSERT_TRUE(walk.gone("New Document"));
    EXPECT_TRUE(waitUntil([&] { return storedHolding(walk.home, "Project: ") == 1; }, kLibraryWait)) << walk.said();
    EXPECT_TRUE(waitUntil([&] { return !screen.shows("letter.odt - LibreOffice Writer"); }, kLibraryWait))
        << screen.windows();
    // The letter was the one document open: the office stays on the
    // screen, its start centre where the letter's window was, as after its
    // own Close of a last document (the office once showed no window at
    // all, running on unseen).
    EXPECT_TRUE(waitUntil([&] { return screen.shows("LibreOffice"); }, 60s)) << screen.shownWindows();
    EXPECT_EQ(screen.geometry("LibreOffice"), letterWindow) << screen.shownWindows();
    screen.caughtUp(screen.shownId("LibreOffice"), 10s);
    walk.shoot("07-added");

    qantest::closeEveryDocument(*writer);
    const bool asked = unohost::terminateOffice(*writer);
    writer.reset();
    office.stop(asked);
    walk.end();
}

} // namespace installerofficewalk

#endif
