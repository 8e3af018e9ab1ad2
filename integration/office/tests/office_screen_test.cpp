// integration/office/tests/office_screen_test.cpp — the office as a user sees
// it: shown on a virtual X display, the extension in its own profile, the
// add-ins connected inside its process. The client's windows that the add-in
// opens there are real windows on the display, above the office's window, and
// they take the clicks and keys a person gives them.

#include "client/commands/tests/clcmdtest.h"
#include "integration/office/tests/officemenus.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officewait.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/library_documents.h"
#include "tests/support/screen_words.h"
#include "tests/support/virtual_screen.h"
#include "integration/office/unohost/unohost.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef QAN_ADDIN_OXT

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qantest::VirtualScreen;

constexpr int kScreenWidth = qantest::VirtualDisplay::kWidth;
constexpr int kScreenHeight = qantest::VirtualDisplay::kHeight;

// Until the program of the window (an X id) has taken in what was sent to it
// and what that set off, asked by pings (VirtualDisplay::caughtUp); a program
// whose windows answer none is given the moment, as nothing else tells from
// outside that it has. What a click must not have made (a window, a file)
// is looked for after this.
void caughtUpOr(const VirtualScreen& screen, const std::string& id, std::chrono::milliseconds moment)
{
    if (!screen.caughtUp(id, std::chrono::seconds(10)))
        std::this_thread::sleep_for(moment);
}


// One shown office for the program, its profile holding the extension.
struct ShownOffice {
    VirtualScreen display;
    qantest::OfficeProcess process;
    std::shared_ptr<office::Application> writer;
    fs::path folder;
    std::string skipReason;
    std::vector<plat::ModuleHandle> hosts;
};

ShownOffice* shown = nullptr;

// How the suite that make run started for the walks ended; empty while it
// runs, or when none was started.
std::string madeRunEnded();

// How the shown office's process ended; empty while it runs.
std::string officeEnded() { return shown ? shown->process.endedHow() : std::string(); }

// Why the tests on the screen cannot go on: their display, their office or
// the suite that make run started ended (which, and how); empty while all
// run. A machine short of memory kills the largest processes, the office
// and the library server among them, and every window went with them.
std::string lostOnTheScreen()
{
    if (!shown)
        return {};
    if (std::string why = shown->display.lost(); !why.empty())
        return why;
    if (std::string why = officeEnded(); !why.empty())
        return why;
    return madeRunEnded();
}

// ---- What a walk waits for ------------------------------------------------------------------
// A walk still waiting when ctest's time-out ends its program leaves no word
// of what it waited for. Each wait of the walks, and each call into the
// office that may keep them waiting, notes what it waits for while it does
// (a wait's own line of the source says it); a wait that gives up says what
// it waited for, and the watch on the walks (WalksWatch, below) ends the
// program before the time-out, saying the same and where every thread waits.

struct WaitNote {
    std::mutex mutex;
    std::string what;
    std::chrono::steady_clock::time_point since;
};
WaitNote& waitNote()
{
    static WaitNote note;
    return note;
}

// What the walk waits for, noted for the life of the object; the wait it
// was in before comes back after it.
class Waiting {
public:
    explicit Waiting(std::string what)
    {
        WaitNote& note = waitNote();
        const std::lock_guard lock(note.mutex);
        before_ = std::exchange(note.what, std::move(what));
        beforeSince_ = std::exchange(note.since, std::chrono::steady_clock::now());
    }
    ~Waiting()
    {
        WaitNote& note = waitNote();
        const std::lock_guard lock(note.mutex);
        note.what = std::move(before_);
        note.since = beforeSince_;
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    std::string before_;
    std::chrono::steady_clock::time_point beforeSince_;
};

// A wait told by its line of the source and its place.
std::string waitAt(const qantest::SourceLocation& where)
{
    std::ifstream source(where.file_name());
    std::string line;
    for (std::uint_least32_t n = 0; n < where.line() && std::getline(source, line); ++n) {
    }
    const std::size_t first = line.find_first_not_of(' ');
    return (first == std::string::npos ? std::string() : line.substr(first) + " ") + "(" +
           fs::path(where.file_name()).filename().string() + ":" + std::to_string(where.line()) + ")";
}

// Waits as qantest::waitUntil does; once the display, the office or the
// suite is lost the wait ends at once, failing with the reason, where every
// later wait ran to its end for windows that could not come (a walk that
// lost them all took 863 s so).
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit,
               const qantest::SourceLocation& where = qantest::SourceLocation::current())
{
    const Waiting note(waitAt(where));
    const std::string why = qantest::waitUnlessLost(done, limit, lostOnTheScreen, where);
    if (why.empty())
        return true;
    if (lostOnTheScreen().empty())
        std::cerr << "the walk gave up after " << limit.count() << " s waiting at " << waitAt(where) << std::endl;
    if (const std::string lost = lostOnTheScreen(); !lost.empty()) {
        // Said once for each test; its later waits end as soon.
        static std::string toldIn;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()
                                     ? ::testing::UnitTest::GetInstance()->current_test_info()->name()
                                     : "";
        if (toldIn != test) {
            toldIn = test;
            ADD_FAILURE() << "the walk cannot go on: " << lost;
        }
    }
    return false;
}

std::string preload()
{
#ifdef QAN_OFFICE_PRELOAD
    return QAN_OFFICE_PRELOAD;
#else
    return {};
#endif
}

// Starts the program's shown office: the add-in and the hosts registered, the
// extension added to its profile by an office without windows first.
void showOffice()
{
    // A bridge that writes to the office after it ended gets an error, not
    // the signal that would end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (qantest::OfficeProcess::program().empty()) {
        shown->skipReason = "LibreOffice (soffice) is not installed";
        return;
    }
    if (!shown->display.keyboard()) {
        shown->skipReason = "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
        return;
    }
    // The add-in and the hosts' libraries registered, each host's add-in
    // key loading it at the office's start.
    if (plat::registerModuleClasses({"QanAddin", "QanWord9", "QanExcl9", "QanPpnt9"}) != 4) {
        ADD_FAILURE() << "the classes could not be registered";
        return;
    }
    for (const char* host : {"QanWord9", "QanExcl9", "QanPpnt9"}) {
        shown->hosts.push_back(plat::loadModule(host));
        auto registerHost = reinterpret_cast<HRESULT (*)()>(plat::moduleSymbol(shown->hosts.back(), "DllRegisterServer"));
        if (!registerHost || registerHost() != S_OK) {
            ADD_FAILURE() << host << " did not register";
            return;
        }
    }
    // The extension goes into the profile from inside an office without
    // windows; the office that shows them finds it there at its start.
    shown->folder = qantest::freshFolder("shown-office");
    const std::string profile = (shown->folder / "profile").string();
    if (!shown->process.start(profile, preload())) {
        ADD_FAILURE() << "the office did not start: " << shown->process.error();
        return;
    }
    const std::string added = qantest::run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/add_extension.py " +
                                           std::to_string(shown->process.port()) + " " QAN_ADDIN_OXT);
    if (added.find("added=org.qan.office.addin") == std::string::npos) {
        ADD_FAILURE() << "the extension was not added: " << added;
        return;
    }
    if (auto adding = qantest::reachHost(unohost::Host::Writer, shown->process.port(), nullptr))
        shown->process.stop(unohost::terminateOffice(*adding));
    shown->process.showOn(shown->display.name());
    // Its add-in's log says what it did with the person's answers.
    ::setenv("QAN_TRACE_LEVEL", "5", 1);
    const bool started = shown->process.start(profile, preload());
    ::unsetenv("QAN_TRACE_LEVEL");
    if (!started) {
        ADD_FAILURE() << "the shown office did not start: " << shown->process.error();
        return;
    }
    std::string error;
    shown->writer = qantest::reachHost(unohost::Host::Writer, shown->process.port(), &error);
    if (!shown->writer)
        ADD_FAILURE() << "the office could not be reached: " << error;
}

void hideOffice()
{
    const bool asked = shown->writer && unohost::terminateOffice(*shown->writer);
    shown->writer.reset();
    shown->process.stop(asked);
    for (plat::ModuleHandle module : shown->hosts)
        plat::unloadModule(module);
    delete shown;
    shown = nullptr;
}

class OfficeOnScreen : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        shown = new ShownOffice;
        showOffice();
    }
    static void TearDownTestSuite() { hideOffice(); }

protected:
    void SetUp() override
    {
        if (!shown->skipReason.empty())
            GTEST_SKIP() << shown->skipReason;
        ASSERT_TRUE(shown->writer) << "no office";
    }
};

// The page the desktop is started at opens with the store's "open" command
// of its type: here a program that makes the file, so the file shows that
// the person's answer started the desktop.
void openPagesBy(const char* program)
{
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, ".htm", nullptr, "qantest.page");
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, "qantest.page\\shell\\open\\command", nullptr,
                       std::string(program) + " \"%1\"");
}

std::string addinLog()
{
    return qantest::run("cat '" + (qantest::dataHome() / "logs").string() + "'/*.log 2>/dev/null");
}

// Where the shown office's threads are, their stacks as gdb reads them: the
// add-in and the client's windows run on the main thread and on the threads
// that take the bridge's calls, one at a time, and an open that does not
// return waits behind what they do.
std::string officeThreads()
{
    return qantest::run("timeout -k 5 60 gdb -p " + std::to_string(shown->process.pid()) +
                        " -batch -ex 'thread apply all bt 30' 2>&1 | grep -E '^(#|Thread )'");
}

// A file opened in the shown office on a thread of its own, as the office
// may wait on the person's answers before the open returns. However the test
// leaves (a failed ASSERT returns at once), the wait ends with it: the office
// is stopped, which ends the call, and the thread is joined, so the failure
// is reported as what it is instead of ending the program.
class OpeningInTheOffice {
public:
    OpeningInTheOffice(office::Application& host, std::string file)
        : thread_([this, &host, file = std::move(file)] {
              try {
                  office::Document* document = nullptr;
                  qantest::openInOffice(host, file, document);
              } catch (const office::HostError&) {
                  // The office ended under the call.
              }
              done_ = true;
          })
    {
    }
    OpeningInTheOffice(const OpeningInTheOffice&) = delete;
    OpeningInTheOffice& operator=(const OpeningInTheOffice&) = delete;
    ~OpeningInTheOffice()
    {
        if (!thread_.joinable())
            return;
        ADD_FAILURE() << "the office still waited on the person: stopped";
        shown->process.stop();
        thread_.join();
        shown->writer.reset();
    }
    // Whether the open has returned.
    bool done() const { return done_; }
    // The office's thread is its own again.
    void finished() { thread_.join(); }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(OfficeOnScreen, TheClientsQuestionTakesThePersonsClickAboveTheOfficeAndLeavesNothingBehind)
{
    // With the desktop down, a document opened in the office makes the
    // add-in offer to start the desktop, in a window of the office's process.
    const fs::path folder = qantest::freshFolder("shown-case");
    const std::string page = (folder / "desktop.htm").string();
    openPagesBy("/usr/bin/touch");
    plat::profileWriteString("Startup", "DefaultPage", page.c_str(), "QanDsktp.ini");
    const std::string file = (folder / "letter.odt").string();
    qantest::run("python3 " QAN_OFFICE_TEST_DATA "/make_odt.py '" + file + "'");
    office::Application& writer = *shown->writer;
    OpeningInTheOffice opening(writer, file);
    const VirtualScreen& display = shown->display;
    constexpr const char* kQuestion = "Start the Desktop";
    ASSERT_TRUE(waitUntil([&] { return display.shows(kQuestion); }, 120s))
        << "no question on the display:\n" << display.shownWindows() << "\n" << addinLog();
    // It waits for the person, above the office's window, where a click
    // reaches it: still there once its program has caught up.
    caughtUpOr(display, display.shownId(kQuestion), 500ms);
    display.screenshot("office-desktop-start-question");
    EXPECT_TRUE(display.shows(kQuestion)) << "the question ended by itself:\n" << addinLog();
    EXPECT_TRUE(display.above("\"Start the Desktop\"", "LibreOffice Writer\"")) << display.shownWindows();
    EXPECT_EQ(display.ownerOf(kQuestion), display.idOf("LibreOffice Writer\"")) << display.shownWindows();
    const auto [left, top, width, height] = display.geometry(kQuestion);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + width, kScreenWidth);
    EXPECT_LE(top + height, kScreenHeight);

    // OK, the left of the two buttons at the bottom: the desktop's page is
    // opened, and the question is gone from the screen.
    std::unique_ptr<clcmdtest::DesktopStandIn> desktop;
    display.click(left + width - 138, top + height - 23);
    EXPECT_TRUE(waitUntil([&] { return fs::exists(page); }, 30s)) << "the page was not opened\n" << addinLog();
    EXPECT_FALSE(display.shows(kQuestion)) << display.shownWindows();
    display.screenshot("office-desktop-start-answered");

    // The desktop comes up, and the add-in asks the person to log in there;
    // logged in, it goes on to integrate and reads the library's menus, which
    // this library cannot give: it says so. Each is a message box above the
    // office's window in the middle of the screen that takes the person's
    // Return and goes.
    auto library = clcmdtest::libraryRecord(true);
    desktop = std::make_unique<clcmdtest::DesktopStandIn>();
    vyxdmobj_ClientLibListAddLib(&desktop->libraries, library.get());
    const std::pair<const char*, const char*> boxes[] = {{"Log In", "office-login-box"},
                                                         {"Document Library", "office-menus-error-box"}};
    for (const auto& [boxTitle, picture] : boxes) {
        const char* box = boxTitle;   // the waits below look at it
        ASSERT_TRUE(waitUntil([&] { return display.shows(box); }, 60s)) << box << "\n" << display.shownWindows();
        display.screenshot(picture);
        EXPECT_TRUE(display.above("\"" + std::string(box) + "\"", "LibreOffice Writer\"")) << display.shownWindows();
        EXPECT_EQ(display.ownerOf(box), display.idOf("LibreOffice Writer\"")) << display.shownWindows();
        const std::array<int, 4> place = display.geometry(box);
        const int x = place[0], y = place[1], w = place[2], h = place[3];
        EXPECT_LT(std::abs(x + w / 2 - kScreenWidth / 2), 8) << box << " " << x << " " << w;
        EXPECT_LT(std::abs(y + h / 2 - kScreenHeight / 2), 8) << box << " " << y << " " << h;
        // Return is pressed again only while the box stays once its program
        // has taken the last one in: pressed again while the box was still
        // closing, it answered the next box as that one opened, before the
        // walk had looked for it.
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::string id = display.shownId(box);
                if (id.empty())
                    return true;
                display.click(x + w / 2, y + 2);   // the pointer over it: its keys
                display.press(0xff0d);             // Return
                caughtUpOr(display, id, 500ms);
                return !display.shows(box);
            },
            30s))
            << box << "\n" << display.shownWindows();
    }
    opening.finished();
    // The office's thread is its own again, with nothing of the suite's on
    // the screen.
    EXPECT_EQ(writer.documents().count(), 1);
    EXPECT_TRUE(display.clientWindows().empty()) << display.shownWindows();
    display.screenshot("office-questions-answered");
    qantest::closeEveryDocument(writer);
    plat::profileWriteString("Startup", "DefaultPage", nullptr, "QanDsktp.ini");
    vyxdmobj_ClientLibListFree(&desktop->libraries);
    desktop.reset();
}


// ---- The walk on the suite as `make run` starts it -------------------------------------------

constexpr const char* kPassword = "walk-admin-secret";
constexpr int kStartSeconds = 300;   // a first start makes the library
// What the library and the office do for a step (an add, a check-out, a
// check-in) takes minutes when the machine is loaded many times over.
constexpr auto kLibraryWait = std::chrono::seconds(240);
constexpr unsigned long kReturn = 0xff0d, kEscape = 0xff1b, kEnd = 0xff57, kBackSpace = 0xff08;

// scripts/run.sh over this build's programs on the program's data home (the
// office's add-in reads the same), its desktop on the office's display.
struct MadeRun {
    std::unique_ptr<qantest::Child> script;
    std::string failure;

    void start(const std::string& display)
    {
        script = std::make_unique<qantest::Child>(
            std::vector<std::string>{"/bin/bash", QAN_RUN_SCRIPT},
            qantest::environmentWith(qantest::servedLibrarySettings(
                qantest::dataHome().string(), "admin", kPassword,
                {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
                 {"QAN_UI", ""}, {"QT_QPA_PLATFORM", "xcb"}})),
            qantest::Child::Reach::Tree);
        if (script->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds).empty())
            failure = "scripts/run.sh did not start the server: " + script->output();
    }
    ~MadeRun()
    {
        if (script)
            script->end(SIGINT);
    }
};

MadeRun* madeRun = nullptr;

std::string madeRunEnded()
{
    const std::string how = madeRun && madeRun->script ? madeRun->script->endedHow() : std::string();
    return how.empty() ? how : "scripts/run.sh ended (the library server with it): " + how;
}

// Where the office shows the menu of its menu bar, or that menu's entry.
// A question the office waits on keeps it from answering: asked again.
std::array<int, 4> whereIs(const std::string& menu, const std::string& entry = {})
{
    return qantest::whereInTheOffice(shown->process.port(), menu, entry);
}

// A check-out the walk made as another user, checked in again however the
// test leaves, so that the walks after it find the letter free.
struct CheckedInAgain {
    const hf::ItemPtr& item;
    ~CheckedInAgain()
    {
        try {
            item->checkIn();
        } catch (const std::exception&) {
            // checked in already, or the library is gone with the walk
        }
    }
};

// One program of the office in the walk: its file, how it is made, the new
// document it starts with, the title the library gives the file.
struct Program {
    unohost::Host host;
    const char* name;      // of the pictures
    const char* file;      // the file added
    const char* maker;     // the script of tests/data that makes it
    const char* newOne;    // the office's URL of a new document of the program
    const char* title;     // in the library, found by its first word
    const char* window;    // the office's window title for the file
    const char* inEvery;   // text of the file that every version holds
    // Typed in the new-document form of a program whose properties the
    // library exchanges: the file's own title and author come with it.
    const char* description = nullptr;
    // Typed over the form's author: the library keeps it through the
    // document's opening and check-in.
    const char* author = nullptr;
};

// What a document's properties and its library attributes must agree on.
struct InStep {
    const char* property;   // as read_document.py names it
    const char* attribute;
};
constexpr InStep kExchanged[] = {{"title", "DcTitle"}, {"author", "Author"}, {"comments", "Description"}};

// The stack of each thread of this program, as gdb reads them.
std::string ownThreads()
{
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);   // a debugger started by this program may look
    return qantest::run("timeout -k 5 60 gdb -p " + std::to_string(::getpid()) +
                        " -batch -ex 'thread apply all bt 30' 2>&1 | grep -E '^(#|Thread )'");
}

// The program's start: ctest's time-out for the walks' entry counts from it.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

// Ends the walks' program a minute before the entry's time-out (TIMEOUT 900
// in the folder's CMakeLists.txt), saying which walk waits for what and since
// when, what the screen shows, where the program's and the office's threads
// wait and what the programs wrote; the office and the suite are ended with
// it. Nothing of that came when ctest ended a walk that waited past it.
// A run of its own with another time-out names it in QAN_WALKS_TIMEOUT
// (seconds).
class WalksWatch {
public:
    static constexpr auto kEntryTimeOut = std::chrono::seconds(900);
    static constexpr auto kStopBefore = std::chrono::seconds(60);

    explicit WalksWatch(std::function<std::string()> programsSaid)
        : thread_([this, said = std::move(programsSaid)] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_until(lock, kProgramStart + entryTimeOut() - kStopBefore, [this] { return done_; }))
                  return;
              stop(said);
          })
    {
    }
    static std::chrono::seconds entryTimeOut()
    {
        const char* given = std::getenv("QAN_WALKS_TIMEOUT");
        const long seconds = given ? std::atol(given) : 0;
        return seconds > kStopBefore.count() ? std::chrono::seconds(seconds) : kEntryTimeOut;
    }
    ~WalksWatch()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    WalksWatch(const WalksWatch&) = delete;
    WalksWatch& operator=(const WalksWatch&) = delete;

private:
    static void stop(const std::function<std::string()>& said)
    {
        using std::chrono::duration_cast;
        using std::chrono::seconds;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string what = "nothing a wait noted (the threads below say where it is)";
        {
            WaitNote& note = waitNote();
            const std::lock_guard lock(note.mutex);
            if (!note.what.empty())
                what = note.what + " since " +
                       std::to_string(duration_cast<seconds>(std::chrono::steady_clock::now() - note.since).count()) +
                       " s";
        }
        std::cerr << "\nthe walks are stopped " << kStopBefore.count() << " s before the entry's time-out ("
                  << entryTimeOut().count() << " s): " << (test ? test->name() : "no walk") << " waits for " << what
                  << "\n" << (shown ? shown->display.shownWindows() : std::string()) << "\nthis program's threads:\n"
                  << ownThreads() << "\nthe office's threads:\n"
                  << (shown && shown->process.endedHow().empty() ? officeThreads() : std::string()) << said()
                  << std::endl;
        if (shown)
            shown->process.stop();
        if (madeRun && madeRun->script)
            madeRun->script->end(SIGINT);
        std::cout.flush();
        std::_Exit(1);
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// The suite started as make run starts it, then the office shown beside it;
// each once for the walks, as both are slow to start.
class OfficeWalk : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        watch = new WalksWatch(&OfficeWalk::whatTheProgramsSaid);
        shown = new ShownOffice;
        madeRun = new MadeRun;
        if (shown->display.keyboard())
            madeRun->start(shown->display.name());
        if (madeRun->failure.empty())
            showOffice();
    }
    static void TearDownTestSuite()
    {
        // After a failure a window of the suite's may still hold the office
        // in a call, which would keep it from being asked to end.
        if (::testing::Test::HasFailure() || ::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
            shown->process.stop();
            shown->writer.reset();
        }
        hideOffice();
        delete madeRun;
        madeRun = nullptr;
        delete watch;
        watch = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!shown->skipReason.empty())
            GTEST_SKIP() << shown->skipReason;
        ASSERT_TRUE(madeRun->failure.empty()) << madeRun->failure;
        ASSERT_TRUE(shown->writer) << "no office";
        const std::string lost = lostOnTheScreen();
        if (!lost.empty()) {
            // What the programs wrote up to the loss, told with the first
            // walk that cannot start.
            static bool told = false;
            FAIL() << lost << (std::exchange(told, true) ? std::string() : whatTheProgramsSaid());
        }
    }

    const VirtualScreen& screen() const { return shown->display; }
    static std::string whatTheProgramsSaid()
    {
        return "\nscripts/run.sh and what it started wrote:\n" +
               (madeRun && madeRun->script ? madeRun->script->output() : std::string()) + "\nthe add-in's log:\n" +
               addinLog();
    }
    static inline WalksWatch* watch = nullptr;
    qantest::Hand hand{shown->display, "office-walk", &OfficeWalk::whatTheProgramsSaid, lostOnTheScreen};
    std::array<int, 4> shownWindow(const std::string& title) const { return hand.shown(title); }
    bool clickIn(const std::string& title, int x, int y) const { return hand.clickIn(title, x, y); }
    void type(const std::string& text) const { hand.type(text); }
    void retype(const std::string& text) const { hand.retype(text); }
    bool gone(const std::string& title) const { return hand.gone(title); }
    // The suite's menu on the office's menu bar, once the office shows it.
    std::array<int, 4> libraryMenu() const
    {
        std::array<int, 4> at{};
        if (!waitUntil([&] { return (at = whereIs("Library"))[2] > 0; }, 60s)) {
            screen().screenshot("office-walk-no-menu");
            ADD_FAILURE() << "no Library menu shown:\n" << screen().shownWindows() << whatTheProgramsSaid();
        }
        return at;
    }
    // The menu opened by the person, and its entry chosen.
    void fromTheLibraryMenu(const std::string& command, const std::string& shot) const
    {
        const auto menu = libraryMenu();
        ASSERT_GT(menu[2], 0);
        // The person clicks the menu's title and waits for the menu to
        // open. A second click on the title closes a menu that the office
        // opened but was slow to tell of (a loaded machine), and the
        // entry's click then met no menu: the title is clicked again only
        // when the menu has not opened at all.
        // The office's frame takes the keyboard focus on its first click
        // after another program's window (the client's question) had it,
        // and opens no menu on that click: the person clicks the bar's
        // empty end first, which does nothing else.
        screen().click(menu[0] + menu[2] + 200, menu[1] + menu[3] / 2);
        std::array<int, 4> at{};
        for (int click = 0; click < 3 && at[2] == 0; ++click) {
            screen().click(menu[0] + menu[2] / 2, menu[1] + menu[3] / 2);
            waitUntil([&] { return (at = whereIs("Library", command))[2] > 0; }, 60s);
        }
        ASSERT_GT(at[2], 0) << "the Library menu does not open";
        picture(shot);
        screen().click(at[0] + at[2] / 2, at[1] + at[3] / 2);
    }
    // The client's "New Document" form filled in: the one class of the
    // starter library chosen from the list and the title typed.
    // With a description, the person types that and leaves the title the
    // form took from the file.
    void newDocument(const std::string& title, const std::string& shot, const char* description = nullptr,
                     const char* author = nullptr) const
    {
        // The client's windows are the office process's (the class "qan").
        using namespace qantest::desktopwalk;
        ASSERT_NO_FATAL_FAILURE(chooseTheOneClass(hand, "qan"));
        if (description) {
            ASSERT_TRUE(clickIn(kNewDocument, kDescription[0], kDescription[1]));
            type(description);
        } else {
            ASSERT_TRUE(clickIn(kNewDocument, kTitle[0], kTitle[1]));
            type(title);
        }
        if (author) {
            ASSERT_TRUE(clickIn(kNewDocument, kAuthor[0], kAuthor[1]));
            retype(author);
        }
        picture(shot);
        ASSERT_TRUE(clickIn(kNewDocument, kFormOkX, formOkY(hand)));
        ASSERT_TRUE(gone(kNewDocument));
    }
    // The desktop's document selection: the person searches by title and
    // takes the one document found.
    void chooseInLibrary(const std::string& window, const std::string& title, const std::string& shot) const
    {
        ASSERT_TRUE(clickIn(window, 60, 455));   // Search...
        ASSERT_TRUE(clickIn("Find documents", 150, 153));   // Title
        type(title);
        ASSERT_TRUE(clickIn("Find documents", 279, 284));   // Search
        ASSERT_TRUE(gone("Find documents"));
        ASSERT_TRUE(hand.listsWhatWasFound(window));
        ASSERT_TRUE(clickIn(window, 400, 89));   // the first row
        picture(shot);
        ASSERT_TRUE(clickIn(window, 615, 455));   // OK
        ASSERT_TRUE(gone(window));
    }
    // In a new document of the host the person opens, from the Library
    // menu, the document whose title starts with the word, into a folder
    // he types (a path without capitals: the person's keys here are
    // unshifted), made afresh: /tmp/qan-office-walk-<name>-<pid>. The
    // pictures are the stem's, numbered from the first.
    // Without fresh, the folder is left as an earlier open left it.
    void openFromTheLibrary(office::Application& host, const std::string& newOne, const std::string& word,
                            const std::string& name, const std::string& shots, int first, fs::path& work,
                            bool fresh = true) const
    {
        openWithTheLibrary(host, newOne, {});
        if (::testing::Test::HasFatalFailure())
            return;
        work = fs::path("/tmp") / ("qan-office-walk-" + name + "-" + std::to_string(::getpid()));
        const auto shot = [&](int n, const char* what) {
            return shots + (n < 10 ? "0" : "") + std::to_string(n) + what;
        };
        fromTheLibraryMenu("Open from Library...", shot(first, "-library-menu"));
        chooseInLibrary("Select a Document", word, shot(first + 1, "-select-a-document"));
        if (fresh) {
            fs::remove_all(work);
            fs::create_directories(work);
        }
        // The field holds the folder chosen last (the home folder at first):
        // the person types over all of it.
        using namespace qantest::desktopwalk;
        ASSERT_TRUE(clickIn(kBrowser, kBrowserFolder[0], kBrowserFolder[1]));
        retype(work.string());
        picture(shot(first + 2, "-folder"));
        ASSERT_TRUE(clickIn(kBrowser, kBrowserOk[0], kBrowserOk[1]));
        ASSERT_TRUE(gone(kBrowser));
    }
    void loggedIn() const;
    // The program's documents closed at the walk's end, through the office
    // as the walk's own call. A window the office shows as it closes one (a
    // question or message of the add-in's, which once came at each close of
    // a copy whose check-out had ended) holds that call until someone
    // answers: it is named in a failure with its picture and answered with
    // Return, so that the close ends; a close that still does not end within
    // two minutes ends the office, which ends the call.
    void closeInTheOffice(office::Application& host) const
    {
        std::atomic<bool> closed{false};
        std::thread closing([&] {
            try {
                qantest::closeEveryDocument(host);
            } catch (const office::HostError&) {
                // the office ended under the call
            }
            closed = true;
        });
        std::vector<std::string> shownThen;
        const Waiting note("the office to close its documents");
        for (int answered = 0; answered < 3 && !closed; ++answered) {
            // The client's status windows come and go by themselves.
            const auto held = [&] {
                shownThen = screen().clientWindows();
                std::erase(shownThen, std::string("Status"));
                return !shownThen.empty();
            };
            if (!waitUntil([&] { return closed || held(); }, 120s))
                break;
            if (closed)
                break;
            picture("office-walk-close-held");
            ADD_FAILURE() << "the close of the office's documents showed " << shownThen.front() << ":\n"
                          << screen().shownWindows() << whatTheProgramsSaid();
            screen().click(screen().geometry(shownThen.front())[0] + 8, screen().geometry(shownThen.front())[1] + 8);
            screen().press(kReturn);
            waitUntil([&] { return closed || !screen().shows(shownThen.front()); }, 30s);
        }
        if (!closed && !waitUntil([&] { return closed.load(); }, 120s)) {
            ADD_FAILURE() << "the office did not close its documents within 120 s: stopped\n" << screen().shownWindows()
                          << "the office's threads:\n" << officeThreads();
            shown->process.stop();
            closing.join();
            shown->writer.reset();
            return;
        }
        closing.join();
    }
    // Whether the open has returned within two minutes. When it has not, the
    // failure says what the screen shows, with a picture, and where the
    // office's threads wait.
    bool returned(const OpeningInTheOffice& opening,
                  const qantest::SourceLocation& where = qantest::SourceLocation::current()) const
    {
        if (waitUntil([&] { return opening.done(); }, 120s, where))
            return true;
        picture("office-walk-open-not-returned");
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "the open did not return within 120 s; " << screen().shownWindows()
            << "the office's threads:\n" << officeThreads() << whatTheProgramsSaid();
        return false;
    }
    // A second user of the library, who holds none of its roles.
    static constexpr const char* kClerkPassword = "clerk-walk-secret";
    static void clerkExists()
    {
        hf::Connection admin;
        admin.connect("Default", "admin", kPassword);
        try {
            admin.users().addUser({"clerk", "The clerk", "", "", "ClientUserEdit"}, kClerkPassword);
        } catch (const std::exception&) {
            // made by an earlier walk of this run
        }
    }
    // The person logs out on the desktop and logs in again as the user.
    void logInAgainAs(const std::string& user, const std::string& password) const
    {
        ASSERT_TRUE(screen().raiseAbove("Desktop", "LibreOffice Writer")) << screen().shownWindows();
        ASSERT_TRUE(clickIn("Desktop", 129, 43));   // Log out
        ASSERT_TRUE(clickIn("Desktop", 88, 90));    // the library "Default"
        // Log in, once the logout has let it be pressed.
        ASSERT_TRUE(waitUntil(
            [&] { return screen().shows("Log in to Default") || (clickIn("Desktop", 45, 43), false); }, 60s))
            << screen().shownWindows();
        ASSERT_TRUE(clickIn("Log in to Default", 250, 100));   // User name
        retype(user);
        ASSERT_TRUE(clickIn("Log in to Default", 250, 128));   // Password
        type(password);
        screen().press(kReturn);
        ASSERT_TRUE(gone("Log in to Default"));
        ASSERT_NO_FATAL_FAILURE(loginEnded());
    }
    // The person turns to the office once the desktop's login is over, as he
    // sees it: the library's folders shown under it in the desktop's tree and
    // no status window left. A click on the office's Library menu while the
    // login still read the library opened no menu (one walk in seven), and
    // the walk clicked again once a minute had passed.
    void loginEnded() const
    {
        constexpr std::array<int, 4> kFirstFolder{86, 100, 90, 16};   // from the desktop's corner
        ASSERT_TRUE(waitUntil([&] { return hand.inkIn("Desktop", kFirstFolder) > 0.0 && !screen().shows("Status"); },
                              90s))
            << "the desktop's login does not end:\n" << screen().shownWindows() << whatTheProgramsSaid();
    }
    // Whether the desktop's list shows a row with the word (of a title or a
    // file name) within a minute, as the person reads it; the last picture
    // looked at is left under the name.
    bool desktopListShows(const std::string& word, const std::string& shot) const
    {
        return waitUntil(
            [&] {
                const auto [left, top, width, height] = shownWindow("Desktop");
                screen().screenshot(shot);
                const auto words = qantest::wordsStartingEach(qantest::screenshotPath(shot + ".png"),
                                                              {left + 420, top + 125, width - 430, height - 160},
                                                              {word});
                return qantest::wordStarting(words, word) != nullptr;
            },
            60s);
    }
    // A picture of the screen once the office has drawn its window (a window
    // just shown is blank for a moment).
    void picture(const std::string& name, const qantest::SourceLocation& where = qantest::SourceLocation::current()) const
    {
        const fs::path file = fs::path(qantest::screenshotFolder()) / (name + ".png");
        waitUntil(
            [&] {
                screen().screenshot(name);
                std::error_code ec;
                return fs::file_size(file, ec) > 16 * 1024;
            },
            5s, where);
    }
    // A picture of a small window alone on the screen, which holds too little
    // for the size above: taken once the window is drawn, its light face
    // with the dark of its text on it.
    void pictureOf(const std::string& title, const std::string& name) const
    {
        const auto [left, top, width, height] = shownWindow(title);
        waitUntil(
            [&, width = width, height = height] {
                const double ink = hand.inkIn(title, {0, 0, width, height});
                return ink > 0 && ink < 0.5;
            },
            30s);
        screen().screenshot(name);
    }
    // Whether the program asks whether to use the library as the file opens.
    enum class Question { kAsked, kIfFirst };
    // The file (or a new document of the program, "private:factory/...")
    // opened in the office. The program asks once per connection whether to
    // use the library: the person answers Yes, its picture taken when named.
    // A walk that may be the first of its program to open a document there
    // (run on its own) meets it or not, and waits for either.
    void openWithTheLibrary(office::Application& host, const std::string& file, const std::string& shot,
                            Question question = Question::kIfFirst) const;
    // The walks' opening: the person logged in on the desktop opens the file
    // in the program, and when its window's title is given, waits for the
    // window and the Library menu on its menu bar. False, the failure told,
    // when the walk cannot go on.
    bool opened(office::Application& host, const std::string& file, const char* window = nullptr) const
    {
        loggedIn();
        if (HasFatalFailure())
            return false;
        openWithTheLibrary(host, file, {});
        if (HasFatalFailure())
            return false;
        if (window) {
            if (!waitUntil([&] { return screen().shows(window); }, kLibraryWait)) {
                ADD_FAILURE() << window << " is not shown:\n" << screen().shownWindows() << whatTheProgramsSaid();
                return false;
            }
            libraryMenu();
        }
        return !HasFatalFailure();
    }
    // The Writer walk's letter checked out by the person, logged in, from the
    // Library menu of a new document into a folder of his (pictures named
    // by the stem, from 1), and open in Writer with the Library menu: its
    // folder; empty, the failure told, when the walk cannot go on.
    fs::path letterCheckedOut(const std::string& name, const std::string& shots) const
    {
        loggedIn();
        if (HasFatalFailure())
            return {};
        fs::path work;
        openFromTheLibrary(*shown->writer, "private:factory/swriter", "pump", name, shots, 1, work);
        if (HasFatalFailure())
            return {};
        if (!waitUntil([&] { return screen().shows(kLetterWindow); }, kLibraryWait)) {
            ADD_FAILURE() << "the letter is not shown:\n" << screen().shownWindows() << whatTheProgramsSaid();
            return {};
        }
        libraryMenu();
        return HasFatalFailure() ? fs::path() : work;
    }
    static constexpr const char* kLetterWindow = "letter.odt - LibreOffice Writer";
    void walk(const Program& program) const;
    // Copy from Library... in each of the programs (the cases of
    // CopyFromLibrary... whose program is one of them).
    void copiesFromLibrary(std::initializer_list<unohost::Host> programs) const;

    // The suite's toolbar shows in the office's windows (Writer's, Calc's and
    // Impress's alike: the bar of the two others once showed no button), each
    // of its buttons whole on the screen in every window (none behind a bar's
    // overflow arrow), and no docked bar lies over another, once the office
    // has laid out a window it just showed.
    static void expectBarsShownWhole(const std::string& when)
    {
        std::string faults;
        EXPECT_TRUE(waitUntil([&] { return (faults = barsNotShownWhole()).empty(); }, 20s)) << when << faults;
    }
    // What of that is not so, a line each; empty when all is.
    static std::string barsNotShownWhole()
    {
        std::istringstream lines(qantest::run("timeout 60 /usr/bin/python3 " QAN_OFFICE_TEST_DATA "/shown_bars.py " +
                                              std::to_string(shown->process.port())));
        using Box = std::array<int, 4>;
        const auto read = [](const std::string& numbers) {
            Box box{};
            char comma = 0;
            std::istringstream(numbers) >> box[0] >> comma >> box[1] >> comma >> box[2] >> comma >> box[3];
            return box;
        };
        std::string faults;
        std::map<std::string, std::vector<std::pair<std::string, Box>>> bars;   // by window
        int buttons = 0;
        for (std::string line; std::getline(lines, line);) {
            // "<kind>.<window>=<name> <box>[ shown|hidden]", the name read
            // up to the last words.
            const std::size_t dot = line.find('.'), equals = line.find('=');
            if (dot == std::string::npos || equals == std::string::npos || dot > equals)
                continue;
            const std::string window = line.substr(dot + 1, equals - dot - 1);
            std::string rest = line.substr(equals + 1), state;
            if (line.rfind("button.", 0) == 0) {
                state = rest.substr(rest.rfind(' ') + 1);
                rest.resize(rest.rfind(' '));
            }
            const std::string name = rest.substr(0, rest.rfind(' '));
            const Box box = read(rest.substr(rest.rfind(' ') + 1));
            if (state.empty()) {
                bars[window].emplace_back(name, box);
                continue;
            }
            ++buttons;
            if (state != "shown" || box[0] < 0 || box[1] < 0 || box[0] + box[2] > kScreenWidth ||
                box[1] + box[3] > kScreenHeight)
                faults += "\nnot shown whole: " + line;
        }
        if (buttons == 0)
            faults += "\nthe suite's toolbar is not shown";
        for (const auto& [window, docked] : bars) {
            for (std::size_t a = 0; a < docked.size(); ++a) {
                for (std::size_t b = a + 1; b < docked.size(); ++b) {
                    const Box& x = docked[a].second;
                    const Box& y = docked[b].second;
                    if (x[0] < y[0] + y[2] && y[0] < x[0] + x[2] && x[1] < y[1] + y[3] && y[1] < x[1] + x[3])
                        faults += "\nin window " + window + " " + docked[a].first + " lies over " + docked[b].first;
                }
            }
        }
        return faults;
    }

    // The library's latest version of the one document of the file, its
    // attributes by name ("version" its number), as the library gives them.
    static std::map<std::string, std::string> inTheLibrary(const std::string& file)
    {
        std::map<std::string, std::string> out;
        hf::Connection repository;
        repository.connect("Default", "admin", kPassword);
        if (const hf::ItemPtr latest = latestOf(repository, file)) {
            out["version"] = latest->pid().versionId;
            for (const InStep& x : kExchanged) {
                const hf::Value v = latest->attribute(x.attribute);
                out[x.attribute] = v.isNull() ? "" : v.asText();
            }
        }
        return out;
    }
    // The latest version of the one document of the file, its attributes
    // read, as the connection's user finds it; null without one.
    // A Writer document of the title in a folder of its own, its fields not
    // fixed, as a person's letter.
    static std::string madeLetter(const std::string& name, const std::string& title)
    {
        const std::string file = (qantest::freshFolder("walk-files") / name).string();
        qantest::run("python3 " QAN_OFFICE_TEST_DATA "/make_odt.py --unfixed --title '" + title + "' '" + file + "'");
        return file;
    }
    // Whether the library's folder of that name holds the file's document.
    static bool folderHolds(const std::string& folderName, const std::string& file)
    {
        hf::Connection repository;
        repository.connect("Default", "admin", kPassword);
        const hf::ItemPtr document = latestOf(repository, file);
        if (!document)
            return false;
        for (const hf::ItemPtr& folder : repository.evaluate("/VYXFolder", hf::kQueryLanguage, {})) {
            folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks);
            const hf::Value text = folder->attribute("VYXTextData");
            if (text.isNull() || text.asText().find(folderName) == std::string::npos)
                continue;
            for (const hf::ItemPtr& member : folder->folderMembers())
                if (member->pid().itemId == document->pid().itemId)
                    return true;
        }
        return false;
    }
    // The number of the latest version of the file's document, checked out;
    // 0 when it is not.
    static int checkedOutVersion(const std::string& file)
    {
        hf::Connection admin;
        admin.connect("Default", "admin", kPassword);
        const hf::ItemPtr latest = latestOf(admin, file);
        return latest && latest->isCheckedOut() ? std::stoi(latest->pid().versionId) : 0;
    }
    static hf::ItemPtr latestOf(hf::Connection& repository, const std::string& file)
    {
        return qantest::latestDocumentNamed(repository, file);
    }
    // A document read through the office (read_document.py): a stored
    // version (from 1) of those whose text holds the words, or the file as
    // the office shows it.
    static std::map<std::string, std::string> throughTheOffice(const std::string& words, std::size_t version)
    {
        const std::vector<fs::path> stored = storedFilesHolding(words);
        if (version < 1 || version > stored.size())
            return {};
        const fs::path copy = qantest::freshFolder("stored-version") / "stored.odt";
        fs::copy_file(stored[version - 1], copy);
        return shownFile(copy.string(), false);
    }
    // A read that the office keeps waiting (a question open in it, a call
    // of the add-in's on its main thread) ends after a minute with nothing.
    static std::map<std::string, std::string> shownFile(const std::string& file, bool asShown = true)
    {
        const Waiting note("the office to give the document " + file);
        return qantest::keyValues(qantest::run("timeout -k 5 60 /usr/bin/python3 " QAN_OFFICE_TEST_DATA "/read_document.py " +
                                               std::string(asShown ? "shown " : "") +
                                               std::to_string(shown->process.port()) + " '" + file + "'"));
    }
    // The person's click in the document of the file (the text's end, a
    // cell), and his wait until the keys go to its window: the office gives
    // it the keyboard as it takes the click in, unless no window has it
    // (keys then go to the window under the pointer); its windows answer no
    // ping. Keys sent at once went, on a loaded machine, to the window that
    // still had the keyboard, and a sheet took its words without their
    // first letter.
    void clickedIntoTheDocument(const std::string& file) const
    {
        std::string window;
        for (const char* program : {"Writer", "Calc"})
            if (window.empty())
                window = screen().shownId(fs::path(file).filename().string() + " - LibreOffice " + program);
        screen().click(kScreenWidth / 2, 600);
        if (!window.empty())
            waitUntil([&] { return screen().takesTheKeys(window); }, std::chrono::seconds(10));
    }
    // The words typed where the person clicks in the letter (or a sheet's
    // cell, where Return enters them), until the document shows them: keys
    // typed while the menu just looked at was still closing went to it, and
    // the letter once took only the last two.
    bool typedIntoTheLetter(const std::string& file, const std::string& words, bool entered = false) const
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            clickedIntoTheDocument(file);
            type(words);
            if (entered)
                screen().press(kReturn);
            if (waitUntil(
                    [&] {
                        const auto shownLetter = shownFile(file);
                        return shownLetter.count("body") && shownLetter.at("body").find(words) != std::string::npos;
                    },
                    std::chrono::seconds(15)))
                return true;
        }
        return false;
    }
    // The office shows the file again with the words in its text. The
    // window's title can show before the office lists the document opened
    // again under its file, so the look is made until it does.
    static bool showsTheLetterWith(const std::string& file, const std::string& words)
    {
        return waitUntil(
            [&] {
                const auto shownLetter = shownFile(file);
                return shownLetter.count("body") && shownLetter.at("body").find(words) != std::string::npos;
            },
            kLibraryWait);
    }
    // The document's properties and the library's attributes agree, and
    // the fields that show the title show the library's.
    static void expectInStep(const std::string& when, std::map<std::string, std::string> document,
                             std::map<std::string, std::string> library)
    {
        for (const InStep& x : kExchanged)
            EXPECT_EQ(document[x.property], library[x.attribute]) << when << ": " << x.property << " / " << x.attribute;
        EXPECT_EQ(document["header"], "Head: " + library["DcTitle"]) << when;
        EXPECT_EQ(document["footer"], "Foot: " + library["DcTitle"]) << when;
        EXPECT_NE(document["body"].find("Title: " + library["DcTitle"]), std::string::npos) << when << document["body"];
    }

    // The library's stored versions whose text holds the words.
    static int storedHolding(const std::string& words) { return static_cast<int>(storedFilesHolding(words).size()); }
    // Those files, the oldest first.
    static std::vector<fs::path> storedFilesHolding(const std::string& words)
    {
        std::istringstream lines(qantest::run(
            "python3 -c 'import sys,zipfile,pathlib\n"
            "held=[]\n"
            "for f in pathlib.Path(sys.argv[1]).rglob(\"*.lob\"):\n"
            "  try:\n"
            "    if sys.argv[2] in zipfile.ZipFile(f).read(\"content.xml\").decode(): held.append(f)\n"
            "  except Exception: pass\n"
            "for f in sorted(held, key=lambda f: f.stat().st_mtime): print(f)' '" +
            (qantest::dataHome() / "repositories").string() + "' '" + words + "'"));
        std::vector<fs::path> out;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                out.emplace_back(line);
        return out;
    }
};

// The walks that take no file of the Writer walk's (another file of the
// person's, Calc's and Impress's adds, the menus' looks, the log-out) walk
// on a session of their own, beside the letter's: each half ends well within
// its entry's time on two loaded cores, where all of them in one session
// took most of it.
class OfficeAddsWalk : public OfficeWalk {
};

void OfficeWalk::loggedIn() const
{
    static bool done = false;
    if (done)
        return;
    // The person logs in on the desktop that make run showed.
    hand.logInOnTheDesktop(kPassword);
    if (::testing::Test::HasFatalFailure())
        return;
    loginEnded();
    if (::testing::Test::HasFatalFailure())
        return;
    done = true;
}

void OfficeWalk::openWithTheLibrary(office::Application& host, const std::string& file, const std::string& shot,
                                    Question question) const
{
    // The program's first document: its add-in finds the desktop logged in
    // and asks whether to use the library (after the office has told of the
    // open, so the open may return first).
    constexpr const char* kQuestion = "Document Library";
    OpeningInTheOffice opening(host, file);
    if (question == Question::kIfFirst) {
        ASSERT_TRUE(waitUntil(
            [&] { return screen().shows(kQuestion) || (opening.done() && whereIs("Library")[2] > 0); }, 120s))
            << "neither the question nor the Library menu came:\n" << screen().shownWindows() << whatTheProgramsSaid();
    }
    if (question == Question::kAsked || screen().shows(kQuestion)) {
        const auto [left, top, width, height] = shownWindow(kQuestion);
        ASSERT_GT(width, 0);
        if (!shot.empty())
            pictureOf(kQuestion, shot);
        screen().click(left + width - 138, top + height - 23);   // Yes
        ASSERT_TRUE(gone(kQuestion));
    }
    ASSERT_TRUE(returned(opening));
    opening.finished();
}

void OfficeWalk::walk(const Program& p) const
{
    loggedIn();
    if (HasFatalFailure())
        return;
    std::shared_ptr<office::Application> host = p.host == unohost::Host::Writer
                                                    ? shown->writer
                                                    : qantest::reachHost(p.host, shown->process.port(), nullptr);
    ASSERT_TRUE(host);
    const std::string shots = std::string("office-walk-") + p.name + "-";
    const fs::path folder = qantest::freshFolder("walk-files");
    const std::string file = (folder / p.file).string();
    qantest::run("python3 " QAN_OFFICE_TEST_DATA "/" + std::string(p.maker) + " '" + file + "'");
    openWithTheLibrary(*host, file, shots + "01-use-the-library", Question::kAsked);
    if (HasFatalFailure())
        return;
    libraryMenu();
    picture(shots + "02-with-the-library");
    expectBarsShownWhole(p.name + std::string(": the first window"));

    // Added from the menu: the new document's class and title. The add
    // hands the file to the library and closes it in the office.
    fromTheLibraryMenu("Add to Library", shots + "03-library-menu");
    newDocument(p.title, shots + "04-new-document", p.description, p.author);
    EXPECT_TRUE(waitUntil([&] { return storedHolding(p.inEvery) == 1; }, kLibraryWait)) << whatTheProgramsSaid();
    EXPECT_TRUE(waitUntil([&] { return !screen().shows(p.window); }, kLibraryWait)) << screen().shownWindows();
    if (p.description) {
        // The library took the file's title and author and the person's
        // description; the stored file keeps its own properties. The file
        // reaches the store before the add has written its document's
        // record, which is looked at once the library gives it.
        std::map<std::string, std::string> library;
        waitUntil([&] { return (library = inTheLibrary(p.file))["version"] == "1" && !library["DcTitle"].empty(); },
                  kLibraryWait);
        EXPECT_EQ(library["version"], "1");
        EXPECT_EQ(library["DcTitle"], p.title);
        EXPECT_EQ(library["Author"], p.author ? p.author : "Bob");
        EXPECT_EQ(library["Description"], p.description);
        const auto stored = throughTheOffice(p.inEvery, 1);
        EXPECT_EQ(stored.count("title") ? stored.at("title") : "", library["DcTitle"]);
        EXPECT_EQ(stored.count("author") ? stored.at("author") : "", "Bob") << "the file's own";
    }

    // A new document of the program; from the menu the person opens the
    // file from the library into a folder of his.
    fs::path work;
    openFromTheLibrary(*host, p.newOne, std::string(p.title).substr(0, std::string(p.title).find(' ')), p.name, shots,
                       5, work);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return screen().shows(p.window); }, kLibraryWait)) << screen().shownWindows() << whatTheProgramsSaid();
    EXPECT_TRUE(fs::exists(work / p.file));
    libraryMenu();
    expectBarsShownWhole(p.name + std::string(": a later window"));
    if (p.description)   // opened, the file shows what the library holds of it
        expectInStep("opened", shownFile((work / p.file).string()), inTheLibrary(p.file));

    // A change typed where the person clicks (the text's end, a cell), once
    // the office shows it, checked in from the menu: the library's second
    // version holds it, and the file leaves the office.
    const std::string change = std::string("checked in from ") + p.name;
    ASSERT_TRUE(typedIntoTheLetter((work / p.file).string(), change, p.host == unohost::Host::Calc))
        << "the document did not take the keys";
    picture(shots + "08-changed");
    fromTheLibraryMenu("Check In", shots + "09-check-in");
    EXPECT_TRUE(waitUntil([&] { return storedHolding(change) == 1; }, kLibraryWait))
        << screen().shownWindows() << whatTheProgramsSaid();
    EXPECT_EQ(storedHolding(p.inEvery), 2) << "two versions";
    if (p.description) {
        std::map<std::string, std::string> library;
        waitUntil([&] { return (library = inTheLibrary(p.file))["version"] == "2"; }, kLibraryWait);
        EXPECT_EQ(library["version"], "2");
        expectInStep("checked in", throughTheOffice(p.inEvery, 2), library);
    }
    if (p.author) {
        std::map<std::string, std::string> library;
        waitUntil([&] { return (library = inTheLibrary(p.file))["version"] == "2"; }, kLibraryWait);
        EXPECT_EQ(library["version"], "2");
        EXPECT_EQ(library["Author"], p.author) << "the author the person typed, kept through the check-in";
    }
    EXPECT_TRUE(waitUntil([&] { return !screen().shows(p.window); }, kLibraryWait)) << screen().shownWindows();
    picture(shots + "10-checked-in");
    EXPECT_EQ(host->documents().count(), 1);
    closeInTheOffice(*host);
    fs::remove_all(work);
}

TEST_F(OfficeWalk, AFileAddedFromWriterOpenedFromTheLibraryChangedAndCheckedIn)
{
    walk({unohost::Host::Writer, "writer", "letter.odt", "make_odt.py --unfixed --title 'pump station letter'",
          "private:factory/swriter", "pump station letter", "letter.odt - LibreOffice Writer", "Project: ",
          "about the new pump", "Vera"});
}

// After the check-in from Writer the person looks at the letter's history
// on the desktop (Documents -> History): version 2 is listed above version
// 1, with the day it was checked in and the author the library keeps.
TEST_F(OfficeWalk, TheDesktopsHistoryShowsTheVersionCheckedInFromWriter)
{
    if (!opened(*shown->writer, "private:factory/swriter"))
        return;
    using namespace qantest::desktopwalk;
    constexpr int kLibraryRow[] = {88, 90};
    ASSERT_TRUE(screen().raiseAbove("Desktop", "LibreOffice Writer")) << screen().shownWindows();
    ASSERT_TRUE(clickIn("Desktop", kLibraryRow[0], kLibraryRow[1]));
    // The list shows what the library held when it was read last: the
    // person refreshes it.
    constexpr int kRefresh[] = {703, 73};
    ASSERT_TRUE(clickIn("Desktop", kRefresh[0], kRefresh[1]));
    picture("office-walk-history-01-desktop");
    ASSERT_NO_FATAL_FAILURE(clickRow(hand, 0)) << whatTheProgramsSaid();
    ASSERT_NO_FATAL_FAILURE(fromTheDocumentsMenu(hand, kHistoryItemY));
    const auto [left, top, width, height] = shownWindow("History");
    ASSERT_GT(width, 0) << screen().shownWindows() << whatTheProgramsSaid();
    picture("office-walk-history-02-history");
    const std::vector<qantest::Word> words = qantest::wordsStartingEach(
        qantest::screenshotPath("office-walk-history-02-history.png"), {left, top, width, height},
        {"Vera", "admin"});
    // Each version's author, who wrote it, and when, in the person's date
    // format rather than as the library stores times.
    EXPECT_TRUE(qantest::wordStarting(words, "Vera")) << qantest::listed(words);
    EXPECT_TRUE(qantest::wordStarting(words, "admin")) << qantest::listed(words);
    // A stored time reads "2027-01-03-22.12.46.654224".
    const auto stored = std::find_if(words.begin(), words.end(), [](const qantest::Word& w) {
        return std::count(w.text.begin(), w.text.end(), '-') >= 3 && w.text.find('.') != std::string::npos;
    });
    EXPECT_EQ(stored, words.end()) << "a stored time shown: " << qantest::listed(words);
    ASSERT_TRUE(clickIn("History", width - kHistoryCloseFromCorner[0], height - kHistoryCloseFromCorner[1]));
    ASSERT_TRUE(gone("History"));
    closeInTheOffice(*shown->writer);
}

// The person adds a letter he typed in, then cancels the library's form:
// nothing reaches the library, and the letter stays open in Writer as he
// left it, his text in it. The add had saved and closed it for the form,
// and the cancel once left the office with no document at all.
TEST_F(OfficeAddsWalk, ACancelledNewDocumentFormAddsNothingAndLeavesTheLetterOpen)
{
    const std::string file = madeLetter("draft.odt", "cancelled draft");
    constexpr const char* kWindow = "draft.odt - LibreOffice Writer";
    if (!opened(*shown->writer, file, kWindow))
        return;
    const std::string typed = "typed before the form";
    ASSERT_TRUE(typedIntoTheLetter(file, typed)) << "the letter did not take the keys";
    picture("office-walk-cancel-01-typed");

    fromTheLibraryMenu("Add to Library", "office-walk-cancel-02-library-menu");
    using namespace qantest::desktopwalk;
    const auto [left, top, width, height] = shownWindow(kNewDocument);
    ASSERT_GT(width, 0) << screen().shownWindows() << whatTheProgramsSaid();
    picture("office-walk-cancel-03-new-document");
    // Cancel, at the right of OK at the form's foot.
    ASSERT_TRUE(clickIn(kNewDocument, width - 42, height - 16));
    ASSERT_TRUE(gone(kNewDocument));

    EXPECT_TRUE(waitUntil([&] { return screen().shows(kWindow); }, kLibraryWait))
        << "the letter is no longer open:\n" << screen().shownWindows() << whatTheProgramsSaid();
    picture("office-walk-cancel-04-still-open");
    EXPECT_EQ(shown->writer->documents().count(), 1);
    EXPECT_TRUE(showsTheLetterWith(file, typed)) << "the person's text is not in the letter shown";
    EXPECT_EQ(storedHolding(typed), 0) << "stored in the library";
    {
        hf::Connection admin;
        admin.connect("Default", "admin", kPassword);
        EXPECT_FALSE(latestOf(admin, "draft.odt")) << "a document made in the library";
    }
    EXPECT_GT(libraryMenu()[2], 0);
    closeInTheOffice(*shown->writer);
}

// A document another user holds checked out: the open from the library
// tells the person who holds it, and nothing opens or lands in his folder.
TEST_F(OfficeWalk, ADocumentAnotherUserHoldsIsRefusedWithTheHoldersName)
{
    loggedIn();
    if (HasFatalFailure())
        return;
    clerkExists();
    hf::Connection clerk;
    clerk.connect("Default", "clerk", kClerkPassword);
    const hf::ItemPtr held = latestOf(clerk, "letter.odt");   // the Writer walk's letter
    ASSERT_TRUE(held) << "no letter in the library";
    held->checkOut();
    const CheckedInAgain again{held};

    fs::path work;
    openFromTheLibrary(*shown->writer, "private:factory/swriter", "pump", "held", "office-walk-held-", 1, work);
    if (HasFatalFailure())
        return;
    const auto [left, top, width, height] = shownWindow("Check Out");
    ASSERT_GT(width, 0) << screen().shownWindows() << whatTheProgramsSaid();
    picture("office-walk-held-04-refused");
    const std::vector<qantest::Word> words = qantest::wordsStartingEach(
        qantest::screenshotPath("office-walk-held-04-refused.png"), {left, top, width, height}, {"clerk"});
    EXPECT_TRUE(qantest::wordStarting(words, "clerk")) << "the holder named: " << qantest::listed(words);
    screen().click(left + width - 80, top + height - 20);   // OK
    ASSERT_TRUE(gone("Check Out"));
    caughtUpOr(screen(), screen().idOf("LibreOffice Writer\""), 2s);
    EXPECT_FALSE(screen().shows("letter.odt - LibreOffice Writer")) << screen().shownWindows();
    EXPECT_FALSE(fs::exists(work / "letter.odt"));
    EXPECT_EQ(latestOf(clerk, "letter.odt")->checkedOutBy().value_or(""), "clerk");
    closeInTheOffice(*shown->writer);
    fs::remove_all(work);
}

// The person changes the letter he checked out, but meanwhile his check-out
// was taken back and another user checked the letter out. His check-in is
// refused, naming the holder; nothing reaches the library, and his changed
// letter is in front of him again, his text in it.
TEST_F(OfficeWalk, ACheckInOfALetterAnotherUserNowHoldsIsRefusedWithTheHolderAndKeepsTheChange)
{
    const fs::path work = letterCheckedOut("taken", "office-walk-taken-");
    if (work.empty())
        return;
    clerkExists();
    // No letter twice in a row: on a loaded display xdotool has let one of a
    // pair go unseen ("tok" for "took").
    const std::string change = "changed while another had it";
    ASSERT_TRUE(typedIntoTheLetter((work / "letter.odt").string(), change)) << "the letter did not take the keys";
    picture("office-walk-taken-04-changed");

    hf::Connection admin, clerk;
    admin.connect("Default", "admin", kPassword);
    clerk.connect("Default", "clerk", kClerkPassword);
    const hf::ItemPtr mine = latestOf(admin, "letter.odt");
    ASSERT_TRUE(mine && mine->isCheckedOut());
    const std::string versions = mine->pid().versionId;
    mine->checkIn();   // the administrator takes the person's check-out back
    const hf::ItemPtr held = latestOf(clerk, "letter.odt");
    ASSERT_TRUE(held);
    held->checkOut();
    const CheckedInAgain again{held};

    fromTheLibraryMenu("Check In", "office-walk-taken-05-check-in");
    std::string box;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const char* title : {"Check In", "Error", "Default"})
                if (screen().shows(title))
                    return !(box = title).empty();
            return false;
        },
        kLibraryWait))
        << "no refusal shown:\n" << screen().shownWindows() << whatTheProgramsSaid();
    const auto [left, top, width, height] = shownWindow(box);
    picture("office-walk-taken-06-refused");
    const std::vector<qantest::Word> words = qantest::wordsStartingEach(
        qantest::screenshotPath("office-walk-taken-06-refused.png"), {left, top, width, height}, {"clerk"});
    EXPECT_TRUE(qantest::wordStarting(words, "clerk")) << "the holder named: " << qantest::listed(words);
    screen().click(left + width - 80, top + height - 20);   // OK
    ASSERT_TRUE(gone(box));

    EXPECT_TRUE(waitUntil([&] { return screen().shows(kLetterWindow); }, kLibraryWait))
        << "the changed letter is no longer open:\n" << screen().shownWindows() << whatTheProgramsSaid();
    EXPECT_TRUE(waitUntil([&] { return !screen().shows("Status"); }, 30s))
        << "a status window left standing:\n" << screen().shownWindows();
    picture("office-walk-taken-07-still-open");
    EXPECT_TRUE(showsTheLetterWith((work / "letter.odt").string(), change)) << "the person's change is not in the letter shown";
    EXPECT_EQ(storedHolding(change), 0) << "the refused change reached the library";
    const hf::ItemPtr latest = latestOf(clerk, "letter.odt");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->pid().versionId, versions);
    EXPECT_EQ(latest->checkedOutBy().value_or(""), "clerk");
    closeInTheOffice(*shown->writer);
    fs::remove_all(work);
}

// The library server of make run, a child of its script; -1 when none runs.
pid_t libraryServer()
{
    if (!madeRun || !madeRun->script)
        return -1;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string stat = qantest::fileContent(it->path() / "stat");
        // "<pid> (<name>) <state> <parent> ..."
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != "qanserver")
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == madeRun->script->pid())
            return static_cast<pid_t>(std::stol(it->path().filename().string()));
    }
    return -1;
}

// The client's time-out for its library requests, milliseconds, set for a
// scope and removed when it ends (the default then holds again).
class ClientTimeout {
public:
    explicit ClientTimeout(DWORD milliseconds)
    {
        if (plat::regCreateKey(plat::HKEY_LOCAL_MACHINE, kSoapSettings, plat::KEY_ALL_ACCESS, &key_, nullptr) == 0)
            plat::regSetValue(key_, "ClientTimeout", plat::REG_DWORD, &milliseconds, sizeof milliseconds);
    }
    ~ClientTimeout()
    {
        plat::regDeleteValue(key_, "ClientTimeout");
        plat::regCloseKey(key_);
    }
    ClientTimeout(const ClientTimeout&) = delete;
    ClientTimeout& operator=(const ClientTimeout&) = delete;

private:
    static constexpr const char* kSoapSettings = "SOFTWARE\\ORV\\TLXQAN\\SOAP";
    plat::RegistryKey key_{};
};

// The library server held, all its threads, from the moment a check-in
// reaches its repository until the test lets it go, as a debugger holds it:
// the request has arrived and nothing of it is done yet. Stopped from
// outside at a moment of the test's choosing, the server is held at the
// client's earlier read of the document instead, and never sees the
// check-in. Let go however the test leaves; the debugger then leaves it
// with no breakpoint behind.
class HeldAtTheCheckIn {
public:
    explicit HeldAtTheCheckIn(pid_t server) : go_(qantest::freshFolder("held-server") / "go")
    {
        const fs::path commands = go_.parent_path() / "commands.gdb";
        // Only the repository's library has its symbols read: the whole
        // server's took minutes on a loaded machine.
        std::ofstream(commands) << "set pagination off\nset confirm off\n"
                                   "sharedlibrary libQanObjHf\n"
                                   "break vyxdocumenthf_docCmdCheckin\n"
                                   "commands 1\n"
                                   "  echo held at the check-in\\n\n"
                                   "  shell while [ ! -e '" << go_.string() << "' ]; do sleep 0.1; done\n"
                                   "  detach\n"
                                   "  quit\n"
                                   "end\n"
                                   "echo armed for the check-in\\n\n"
                                   "continue\n";
        debugger_ = std::make_unique<qantest::Child>(
            std::vector<std::string>{"/usr/bin/gdb", "-q", "-nx", "-batch", "-iex", "set auto-solib-add off", "-p",
                                     std::to_string(server), "-x", commands.string()},
            qantest::environmentWith({}));
        armed_ = !debugger_->waitFor("armed for the check-in", 240).empty();
    }
    ~HeldAtTheCheckIn()
    {
        letGo();
        debugger_->endWithin(60, SIGTERM);
    }
    HeldAtTheCheckIn(const HeldAtTheCheckIn&) = delete;
    HeldAtTheCheckIn& operator=(const HeldAtTheCheckIn&) = delete;

    bool armed() const { return armed_; }
    // Whether the server is held at the check-in, within the seconds.
    bool held(int seconds) { return !debugger_->waitFor("held at the check-in", seconds).empty(); }
    void letGo() const { std::ofstream{go_}; }
    std::string said() { return debugger_->output(); }

private:
    fs::path go_;
    std::unique_ptr<qantest::Child> debugger_;
    bool armed_ = false;
};

// The person checks in a letter while the library's server is held (a
// machine that swaps, a debugger) as the check-in reaches it: the client
// gives up at its time-out and says that the library may still do it, and
// the server, let go, finishes the check-in. His letter is in front of him again with his words, and the
// library holds them as one new version. Check In again tells him that the
// check-out has ended and sends nothing: no version made twice. Told once,
// his file is no longer recorded as checked out, as the library holds no
// check-out of it: its close tells him nothing again, and a check-out into
// the same folder asks whether to replace it; his No keeps his words.
TEST_F(OfficeWalk, ACheckInTheServerFinishesAfterTheClientGaveUpKeepsTheWordsAndMakesOneVersion)
{
    fs::path work = letterCheckedOut("silent", "office-walk-silent-");
    if (work.empty())
        return;
    const std::string letter = (work / "letter.odt").string();
    const std::string change = "checked in while the server slept";
    ASSERT_TRUE(typedIntoTheLetter(letter, change)) << "the letter did not take the keys";
    picture("office-walk-silent-04-changed");
    const int versions = checkedOutVersion("letter.odt");
    ASSERT_GT(versions, 0) << "the letter is not checked out";
    const auto latestVersion = [&] {
        hf::Connection admin;
        admin.connect("Default", "admin", kPassword);
        const hf::ItemPtr latest = latestOf(admin, "letter.odt");
        return latest ? std::make_pair(std::stoi(latest->pid().versionId), latest->isCheckedOut()) : std::make_pair(0, true);
    };
    // Which of the client's message boxes shows, once one does.
    const auto messageShown = [&](const std::string& shot) {
        std::string box;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const char* title : {"Check In", "Check Out", "Error", "Default", "Question"})
                    if (screen().shows(title))
                        return !(box = title).empty();
                return false;
            },
            kLibraryWait))
            << "no message shown:\n" << screen().shownWindows() << whatTheProgramsSaid();
        if (!box.empty())
            picture(shot);
        return box;
    };
    const auto wordsOf = [&](const std::string& box, const std::string& shot,
                             const std::vector<std::string>& starts = {}) {
        const auto [left, top, width, height] = shownWindow(box);
        return qantest::wordsStartingEach(qantest::screenshotPath(shot + ".png"),
                                          {left, top, width, height}, starts);
    };
    const auto answerOk = [&](const std::string& box) {
        const auto [left, top, width, height] = shownWindow(box);
        screen().click(left + width - 80, top + height - 20);   // OK
        return gone(box);
    };

    const ClientTimeout quick(20000);
    const pid_t server = libraryServer();
    ASSERT_GT(server, 0) << "no library server found";
    {
        HeldAtTheCheckIn held(server);
        ASSERT_TRUE(held.armed()) << held.said();
        fromTheLibraryMenu("Check In", "office-walk-silent-05-check-in");
        ASSERT_TRUE(held.held(kLibraryWait.count())) << held.said() << whatTheProgramsSaid();
        const std::string box = messageShown("office-walk-silent-06-no-answer");
        ASSERT_FALSE(box.empty());
        const auto words = wordsOf(box, "office-walk-silent-06-no-answer", {"answer", "still"});
        EXPECT_TRUE(qantest::wordStarting(words, "answer")) << "the time-out told: " << qantest::listed(words);
        EXPECT_TRUE(qantest::wordStarting(words, "still")) << "that it may still be done: " << qantest::listed(words);
        EXPECT_EQ(storedHolding(change), 0) << "stored while held";
        held.letGo();
        // Let go, the server finishes the check-in the client gave up on.
        EXPECT_TRUE(waitUntil([&] { return storedHolding(change) == 1; }, kLibraryWait)) << whatTheProgramsSaid();
        EXPECT_TRUE(waitUntil([&] { return latestVersion() == std::make_pair(versions + 1, false); }, kLibraryWait));
        ASSERT_TRUE(answerOk(box));
    }
    EXPECT_TRUE(showsTheLetterWith(letter, change)) << "the person's words are not in the letter shown";
    picture("office-walk-silent-07-open-again");

    // Check In again: the check-out has ended; nothing is sent, the letter
    // stays open with the words.
    fromTheLibraryMenu("Check In", "office-walk-silent-08-check-in-again");
    {
        const std::string box = messageShown("office-walk-silent-09-ended");
        ASSERT_FALSE(box.empty());
        const auto words = wordsOf(box, "office-walk-silent-09-ended", {"longer"});
        EXPECT_TRUE(qantest::wordStarting(words, "longer")) << "the check-out's end told: " << qantest::listed(words);
        ASSERT_TRUE(answerOk(box));
    }
    EXPECT_TRUE(showsTheLetterWith(letter, change)) << "the letter is not open again with the words";
    EXPECT_EQ(storedHolding(change), 1) << "the check-in made twice";
    EXPECT_EQ(latestVersion(), std::make_pair(versions + 1, false));

    // Told once, the letter is no longer recorded as checked out here, as
    // the library holds no check-out of it: the person closes it and is not
    // told again (each close repeated the message). As for any file of no
    // library document's, the close asks what should happen to it; his Do
    // Nothing keeps it. His keys go to the letter once he clicked in it (the
    // display has no window manager to give it the keyboard when the
    // message went).
    clickedIntoTheDocument(letter);
    qantest::run("DISPLAY=" + screen().name() + " xdotool key ctrl+w");
    constexpr const char* kAddFile = "Add File";
    std::string told;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const char* title : {kAddFile, "Check In", "Error", "Default", "Question", "Save Document?"})
                if (screen().shows(title))
                    return !(told = title).empty();
            return !screen().shows(kLetterWindow);
        },
        kLibraryWait))
        << "the letter does not close:\n" << screen().shownWindows() << whatTheProgramsSaid();
    if (told == kAddFile) {
        const auto [left, top, width, height] = shownWindow(kAddFile);
        picture("office-walk-silent-10-close-asks");
        screen().click(left + width - 52, top + height - 22);   // Do Nothing
        ASSERT_TRUE(gone(kAddFile));
    } else if (!told.empty()) {
        picture("office-walk-silent-10-told-again");
        ADD_FAILURE() << "the close showed " << told << ": "
                      << qantest::listed(wordsOf(told, "office-walk-silent-10-told-again"));
        ASSERT_TRUE(answerOk(told));
    }
    EXPECT_TRUE(waitUntil([&] { return !screen().shows(kLetterWindow); }, kLibraryWait)) << screen().shownWindows();
    EXPECT_EQ(latestVersion(), std::make_pair(versions + 1, false));
    EXPECT_NE(qantest::run("unzip -p '" + letter + "' content.xml").find(change), std::string::npos)
        << "the file lost the person's words";

    // Open from Library into the same folder: the file there is no copy of
    // a check-out any more, and the person is asked whether to replace it.
    // His No keeps it: nothing is received, and it keeps his words.
    openFromTheLibrary(*shown->writer, "private:factory/swriter", "pump", "silent", "office-walk-silent-", 11, work,
                       false);
    if (HasFatalFailure())
        return;
    {
        const std::string box = messageShown("office-walk-silent-14-replace");
        ASSERT_EQ(box, "Question");
        const auto words = wordsOf(box, "office-walk-silent-14-replace", {"Replace"});
        EXPECT_TRUE(qantest::wordStarting(words, "Replace")) << "what is asked: " << qantest::listed(words);
        const auto [left, top, width, height] = shownWindow(box);
        screen().click(left + width - 52, top + height - 24);   // No
        ASSERT_TRUE(gone(box));
    }
    EXPECT_EQ(latestVersion(), std::make_pair(versions + 1, false)) << "checked out over the person's file";
    EXPECT_NE(qantest::run("unzip -p '" + letter + "' content.xml").find(change), std::string::npos)
        << "the file lost the person's words";
    closeInTheOffice(*shown->writer);
    fs::remove_all(work);
}

// Where the office shows a button of the suite's toolbars in its first
// window that shows it; zero when none does.
std::array<int, 4> suiteButton(const std::string& label)
{
    std::istringstream lines(qantest::run("timeout 60 /usr/bin/python3 " QAN_OFFICE_TEST_DATA "/shown_bars.py " +
                                          std::to_string(shown->process.port())));
    // "button.<window>=<label> <left>,<top>,<width>,<height> shown"
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (line.rfind("button.", 0) != 0 || equals == std::string::npos ||
            line.compare(equals + 1, label.size() + 1, label + " ") != 0 || line.find(" shown") == std::string::npos)
            continue;
        std::array<int, 4> box{};
        char comma = 0;
        std::istringstream(line.substr(equals + 1 + label.size() + 1)) >> box[0] >> comma >> box[1] >> comma >>
            box[2] >> comma >> box[3];
        return box;
    }
    return {};
}

// The toolbar's Insert Library Document and Link Library Document as a
// person first takes them in a letter of his: the chosen library document's
// text comes into the letter where he clicked, and then a section that shows
// the library's copy and follows it; the library's document stays as it was.
// The insert did nothing at all in the office: its view's cursor takes no
// document.
TEST_F(OfficeWalk, TheToolbarsInsertAndLinkPutTheLibraryDocumentIntoTheLetter)
{
    const std::string file = madeLetter("notes.odt", "site notes");
    if (!opened(*shown->writer, file, "notes.odt - LibreOffice Writer"))
        return;
    const fs::path work = fs::path("/tmp") / ("qan-office-walk-insert-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    struct Step {
        const char* button;
        const char* shots;
        std::function<bool(std::map<std::string, std::string>&)> done;
    } steps[] = {
        {"Insert Library Document", "office-walk-insert-1",
         [](auto& letter) { return letter["body"].find("checked in from writer") != std::string::npos; }},
        {"Link Library Document", "office-walk-insert-2",
         [&](auto& letter) { return letter["linked"].find("letter.odt") != std::string::npos; }},
    };
    for (const Step& step : steps) {
        std::array<int, 4> at{};
        ASSERT_TRUE(waitUntil([&] { return (at = suiteButton(step.button))[2] > 0; }, 60s)) << step.button;
        screen().click(kScreenWidth / 2, 600);   // the insertion point, in the letter
        screen().click(at[0] + at[2] / 2, at[1] + at[3] / 2);
        chooseInLibrary("Select a Document", "pump", std::string(step.shots) + "-select-a-document");
        using namespace qantest::desktopwalk;
        // Each copy in a folder of its own (one there already is asked about).
        const fs::path folder = work / step.shots;
        fs::create_directories(folder);
        if (waitUntil([&] { return screen().shows(kBrowser); }, 10s)) {
            ASSERT_TRUE(clickIn(kBrowser, kBrowserFolder[0], kBrowserFolder[1]));
            retype(folder.string());
            ASSERT_TRUE(clickIn(kBrowser, kBrowserOk[0], kBrowserOk[1]));
            ASSERT_TRUE(gone(kBrowser));
        }
        std::map<std::string, std::string> letter;
        EXPECT_TRUE(waitUntil([&] { return step.done(letter = shownFile(file)); }, kLibraryWait))
            << step.button << ": " << letter["body"] << " / " << letter["linked"] << screen().shownWindows()
            << whatTheProgramsSaid();
        picture(std::string(step.shots) + "-inserted");
    }
    hf::Connection admin;
    admin.connect("Default", "admin", kPassword);
    const hf::ItemPtr letter = latestOf(admin, "letter.odt");
    ASSERT_TRUE(letter);
    EXPECT_FALSE(letter->isCheckedOut());
    closeInTheOffice(*shown->writer);
    fs::remove_all(work);
}

// A person whose roles let him add nothing to the library is told so, with
// his name, as the add starts: before the office asks where to save the new
// document, and before the form he would fill for nothing.
TEST_F(OfficeAddsWalk, AnAddThePersonMayNotMakeIsRefusedAtTheStartWithTheReason)
{
    if (!opened(*shown->writer, "private:factory/swriter"))
        return;
    clerkExists();
    logInAgainAs("clerk", kClerkPassword);
    if (HasFatalFailure())
        return;
    fromTheLibraryMenu("Add to Library", "office-walk-refused-01-library-menu");
    const auto [left, top, width, height] = shownWindow("Error");
    ASSERT_GT(width, 0) << screen().shownWindows() << whatTheProgramsSaid();
    picture("office-walk-refused-02-refused");
    EXPECT_FALSE(screen().shows("Save As")) << "asked where to save first:\n" << screen().shownWindows();
    const std::vector<qantest::Word> words = qantest::wordsStartingEach(
        qantest::screenshotPath("office-walk-refused-02-refused.png"), {left, top, width, height},
        {"clerk", "roles"});
    EXPECT_TRUE(qantest::wordStarting(words, "clerk")) << "the person named: " << qantest::listed(words);
    EXPECT_TRUE(qantest::wordStarting(words, "roles")) << "the reason: " << qantest::listed(words);
    screen().click(left + width - 80, top + height - 20);   // OK
    ASSERT_TRUE(gone("Error"));
    caughtUpOr(screen(), screen().idOf("LibreOffice Writer\""), 2s);
    EXPECT_FALSE(screen().shows("Save As")) << screen().shownWindows();
    EXPECT_FALSE(screen().shows("New Document")) << "no form after the refusal:\n" << screen().shownWindows();
    ASSERT_EQ(shown->writer->documents().count(), 1) << "the document stays open";
    // The walks after this one are the administrator's again.
    logInAgainAs("admin", kPassword);
    closeInTheOffice(*shown->writer);
}

// A document added from Writer goes where the person is on the desktop, as
// one added there does: into the folder selected in the desktop's tree, whose
// list then shows it.
TEST_F(OfficeAddsWalk, ADocumentAddedFromWriterGoesIntoTheFolderSelectedOnTheDesktop)
{
    const std::string file = madeLetter("memo.odt", "folder memo");
    if (!opened(*shown->writer, file))
        return;
    // The starter's folder "Correspondence", the first below the library.
    constexpr int kDefaultRow[] = {88, 90}, kCorrespondenceRow[] = {134, 108};
    ASSERT_TRUE(screen().raiseAbove("Desktop", "LibreOffice Writer")) << screen().shownWindows();
    ASSERT_TRUE(clickIn("Desktop", kCorrespondenceRow[0], kCorrespondenceRow[1]));
    picture("office-walk-folder-01-folder-selected");
    fromTheLibraryMenu("Add to Library", "office-walk-folder-02-library-menu");
    newDocument("folder memo", "office-walk-folder-03-new-document", "filed where the desktop is");
    EXPECT_TRUE(waitUntil([&] { return inTheLibrary("memo.odt")["version"] == "1"; }, kLibraryWait))
        << whatTheProgramsSaid();

    // The add stored, its filing came with it: a short wait.
    EXPECT_TRUE(waitUntil([&] { return folderHolds("Correspondence", "memo.odt"); }, 30s))
        << "not in the folder selected" << whatTheProgramsSaid();
    EXPECT_FALSE(folderHolds("Drawings", "memo.odt"));
    // The desktop beside the office lists it in the folder it shows, as
    // after an add of its own, without the person's Refresh (its list
    // stayed at "Documents: 0"). The memo left the office with the add; a
    // window of Writer's still shown, or the office's start centre where
    // the memo was its one document, is brought below the desktop.
    if (screen().shows("LibreOffice Writer")) {
        ASSERT_TRUE(screen().raiseAbove("Desktop", "LibreOffice Writer")) << screen().shownWindows();
    }
    if (screen().shows("LibreOffice")) {
        ASSERT_TRUE(screen().raiseAbove("Desktop", "\"LibreOffice\": (")) << screen().shownWindows();
    }
    EXPECT_TRUE(desktopListShows("memo", "office-walk-folder-04-folder-lists-it"))
        << "the desktop's list does not show the document added" << whatTheProgramsSaid();
    ASSERT_TRUE(clickIn("Desktop", kDefaultRow[0], kDefaultRow[1]));
    closeInTheOffice(*shown->writer);
}

// The look at the office's menus, which the walks take many times, ends
// cleanly every time, also when it went through the whole menu bar and
// found nothing: its bridge's threads once met the interpreter's exit, and
// about one such look in twenty ended by a segmentation fault.
TEST_F(OfficeAddsWalk, ALookAtTheOfficesMenusEndsCleanlyEveryTime)
{
    if (!opened(*shown->writer, "private:factory/swriter"))
        return;
    libraryMenu();
    for (int look = 0; look < 100 && !HasFailure(); ++look)
        EXPECT_EQ(whereIs("Library", "no such entry")[2], 0);
    closeInTheOffice(*shown->writer);
}

TEST_F(OfficeAddsWalk, ASpreadsheetAddedFromCalcOpenedFromTheLibraryChangedAndCheckedIn)
{
    walk({unohost::Host::Calc, "calc", "readings.ods", "make_sheet_deck.py", "private:factory/scalc",
          "pressure readings", "readings.ods - LibreOffice Calc", ">pump<", nullptr, "Vera"});
}

TEST_F(OfficeAddsWalk, ANewPresentationAddedFromImpresssMenu)
{
    loggedIn();
    if (HasFatalFailure())
        return;
    const std::shared_ptr<office::Application> impress =
        qantest::reachHost(unohost::Host::Impress, shown->process.port(), nullptr);
    ASSERT_TRUE(impress);
    // With no presentation open at its connection the program's add-in may
    // integrate at once; when it asks, the person says Yes.
    openWithTheLibrary(*impress, "private:factory/simpress", "office-walk-impress-01-use-the-library");
    if (HasFatalFailure())
        return;
    libraryMenu();
    picture("office-walk-impress-02-with-the-library");
    expectBarsShownWhole("impress: the first window");

    // Added from the menu: never saved, it is saved first where the person
    // types (the name field has the focus), then given its class and title.
    fromTheLibraryMenu("Add to Library", "office-walk-impress-03-library-menu");
    const fs::path work = fs::path("/tmp") / ("qan-office-walk-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    shownWindow("Save As");
    screen().press(kEnd);
    for (int i = 0; i < 40; ++i)
        screen().press(kBackSpace);
    type((work / "talk.odp").string());
    picture("office-walk-impress-04-save-as");
    screen().press(kReturn);
    ASSERT_TRUE(gone("Save As"));
    newDocument("quarterly talk", "office-walk-impress-05-new-document", nullptr, "Vera");
    EXPECT_TRUE(waitUntil([&] { return storedHolding("<office:presentation") == 1; }, kLibraryWait)) << whatTheProgramsSaid();
    std::map<std::string, std::string> library;
    waitUntil([&] { return !(library = inTheLibrary("talk.odp"))["DcTitle"].empty(); }, kLibraryWait);
    EXPECT_EQ(library["Author"], "Vera");
    EXPECT_TRUE(waitUntil([&] { return !screen().shows("talk.odp - LibreOffice Impress"); }, kLibraryWait))
        << screen().shownWindows();
    picture("office-walk-impress-06-added");
    closeInTheOffice(*impress);
    fs::remove_all(work);
}

// Library -> Copy from Library... as a person first takes it in Writer, Calc
// and Impress: the document chosen in the library opens in its program as a
// copy in the folder he names, and the library's document stays as it was,
// checked out to nobody. Writer's copy is the letter's, on its session;
// Calc's and Impress's are of the documents their walks added.
TEST_F(OfficeWalk, CopyFromLibraryOpensACopyAndLeavesTheDocumentAsItWas)
{
    copiesFromLibrary({unohost::Host::Writer});
}

TEST_F(OfficeAddsWalk, CopyFromLibraryOpensACopyAndLeavesTheDocumentAsItWas)
{
    copiesFromLibrary({unohost::Host::Calc, unohost::Host::Impress});
}

void OfficeWalk::copiesFromLibrary(std::initializer_list<unohost::Host> programs) const
{
    loggedIn();
    if (HasFatalFailure())
        return;
    struct Case {
        unohost::Host host;
        const char* newOne;
        const char* word;   // the title's first word, searched by
        const char* file;
        const char* window;
    } cases[] = {
        {unohost::Host::Writer, "private:factory/swriter", "pump", "letter.odt", "letter.odt - LibreOffice Writer"},
        {unohost::Host::Calc, "private:factory/scalc", "pressure", "readings.ods", "readings.ods - LibreOffice Calc"},
        {unohost::Host::Impress, "private:factory/simpress", "quarterly", "talk.odp", "talk.odp - LibreOffice Impress"},
    };
    for (const Case& c : cases) {
        if (std::find(programs.begin(), programs.end(), c.host) == programs.end())
            continue;
        SCOPED_TRACE(c.file);
        const std::shared_ptr<office::Application> host =
            c.host == unohost::Host::Writer ? shown->writer : qantest::reachHost(c.host, shown->process.port(), nullptr);
        ASSERT_TRUE(host);
        const auto latest = [&] {
            hf::Connection admin;
            admin.connect("Default", "admin", kPassword);
            const hf::ItemPtr document = latestOf(admin, c.file);
            return document ? std::make_pair(document->pid().versionId, document->isCheckedOut())
                            : std::make_pair(std::string(), true);
        };
        const std::pair<std::string, bool> before = latest();
        ASSERT_FALSE(before.first.empty()) << "not in the library";
        // A program met first here asks whether to use the library.
        openWithTheLibrary(*host, c.newOne, {});
        if (HasFatalFailure())
            return;
        const std::string shots = std::string("office-walk-copy-") + c.file;
        const fs::path work = fs::path("/tmp") / ("qan-office-walk-copy-" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        fromTheLibraryMenu("Copy from Library...", shots + "-1-library-menu");
        chooseInLibrary("Select a Document", c.word, shots + "-2-select-a-document");
        using namespace qantest::desktopwalk;
        ASSERT_TRUE(waitUntil([&] { return screen().shows(kBrowser) || screen().shows(c.window); }, kLibraryWait))
            << screen().shownWindows() << whatTheProgramsSaid();
        if (screen().shows(kBrowser)) {
            ASSERT_TRUE(clickIn(kBrowser, kBrowserFolder[0], kBrowserFolder[1]));
            retype(work.string());
            picture(shots + "-3-folder");
            ASSERT_TRUE(clickIn(kBrowser, kBrowserOk[0], kBrowserOk[1]));
            ASSERT_TRUE(gone(kBrowser));
        }
        EXPECT_TRUE(waitUntil([&] { return screen().shows(c.window); }, kLibraryWait))
            << screen().shownWindows() << whatTheProgramsSaid();
        libraryMenu();
        picture(shots + "-4-copy-open");
        EXPECT_TRUE(fs::exists(work / c.file)) << "no copy in the folder named";
        EXPECT_EQ(latest(), std::make_pair(before.first, false));
        closeInTheOffice(*host);
        fs::remove_all(work);
    }
}

// After the desktop logged out, Add to Library asks for a login: the
// desktop's message, then the person logs in there and the add goes on.
TEST_F(OfficeAddsWalk, AfterALogoutAndAWrongPasswordAddAsksForALoginAndGoesOnOnceLoggedIn)
{
    // The program asks once per connection whether to use the library: a
    // walk run on its own meets the question here.
    if (!opened(*shown->writer, madeLetter("notice.odt", "site notice")))
        return;
    libraryMenu();

    // The person brings the desktop forward (the display has no window
    // manager to raise it on his click) and logs out there.
    const auto desktopForward = [&] { return screen().raiseAbove("Desktop", "LibreOffice Writer"); };
    ASSERT_TRUE(desktopForward()) << screen().shownWindows();
    ASSERT_TRUE(clickIn("Desktop", 129, 43));   // Log out
    picture("office-walk-logout-01-logged-out");
    // He logs in again at once and mistypes the password: the desktop says
    // so in words and asks again; he leaves the login for now.
    hand.logInOnTheDesktop("not-the-password");
    if (HasFatalFailure())
        return;
    const auto refused = shownWindow("Error");
    ASSERT_GT(refused[2], 0) << "a wrong password shows no error:\n" << screen().shownWindows() << whatTheProgramsSaid();
    picture("office-walk-logout-02-wrong-password");
    const std::vector<qantest::Word> told =
        qantest::wordsStartingEach(qantest::screenshotPath("office-walk-logout-02-wrong-password.png"),
                                   {refused[0], refused[1], refused[2], refused[3]}, {"password"});
    EXPECT_TRUE(qantest::wordStarting(told, "password")) << "the error names no password: " << qantest::listed(told);
    screen().press(kReturn);
    ASSERT_TRUE(gone("Error"));
    ASSERT_GT(shownWindow("Log in to Default")[2], 0) << "the login does not ask again:\n" << screen().shownWindows();
    screen().press(kEscape);
    ASSERT_TRUE(gone("Log in to Default"));
    // Add from the menu: the desktop's request to log in, not silence.
    fromTheLibraryMenu("Add to Library", "office-walk-logout-03-library-menu");
    const auto [left, top, width, height] = shownWindow("Log In");
    ASSERT_GT(width, 0) << "no login asked for" << whatTheProgramsSaid();
    picture("office-walk-logout-04-log-in-asked");
    screen().click(left + width - 51, top + height - 23);   // OK
    ASSERT_TRUE(gone("Log In"));
    ASSERT_TRUE(desktopForward()) << screen().shownWindows();
    hand.logInOnTheDesktop(kPassword);
    if (HasFatalFailure())
        return;
    // The title comes from the document by the starter's Writer exchange,
    // read right after that login: the person types the description only.
    newDocument("site notice", "office-walk-logout-05-new-document", "posted at the pump station");
    std::map<std::string, std::string> library;
    EXPECT_TRUE(waitUntil([&] { return (library = inTheLibrary("notice.odt"))["version"] == "1"; }, kLibraryWait))
        << whatTheProgramsSaid();
    EXPECT_EQ(library["DcTitle"], "site notice");
    picture("office-walk-logout-06-added");
    closeInTheOffice(*shown->writer);
}

// The suite stops under the person (make run ended by its Ctrl-C, or by its
// server's end) while he has a library document checked out and changed in
// Writer. Check In tells him in words that the desktop is not running, and
// his letter stays in front of him with his words; nothing is sent. Once the
// suite runs again and he has logged in, Check In takes the change. It
// starts the suite again, so it comes last of its session.
TEST_F(OfficeAddsWalk, WithTheSuiteStoppedCheckInSaysSoAndKeepsTheLetterUntilItRunsAgain)
{
    constexpr const char* kWindow = "minutes.odt - LibreOffice Writer";
    if (!opened(*shown->writer, madeLetter("minutes.odt", "board minutes"), kWindow))
        return;
    fromTheLibraryMenu("Add to Library", "office-walk-stopped-01-library-menu");
    // The form takes the title from the file: the person types the
    // description only.
    newDocument("board minutes", "office-walk-stopped-02-new-document", "kept by the secretary");
    ASSERT_TRUE(waitUntil([&] { return inTheLibrary("minutes.odt")["version"] == "1"; }, kLibraryWait))
        << whatTheProgramsSaid();
    ASSERT_TRUE(waitUntil([&] { return !screen().shows(kWindow); }, kLibraryWait)) << screen().shownWindows();
    fs::path work;
    openFromTheLibrary(*shown->writer, "private:factory/swriter", "board", "stopped", "office-walk-stopped-", 3, work);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return screen().shows(kWindow); }, kLibraryWait))
        << screen().shownWindows() << whatTheProgramsSaid();
    const std::string letter = (work / "minutes.odt").string();
    // No key twice in a row (the loaded office once took a second equal
    // key for the first one held).
    const std::string change = "noted as the suite ended";
    if (!typedIntoTheLetter(letter, change)) {
        picture("office-walk-stopped-06-not-typed");
        FAIL() << "the letter did not take the keys:\n" << screen().shownWindows();
    }
    picture("office-walk-stopped-06-changed");

    // The suite ends; the walk's own stop is no loss of the screen.
    madeRun->script->end(SIGINT);
    madeRun->script.reset();
    ASSERT_TRUE(gone("Desktop"));
    fromTheLibraryMenu("Check In", "office-walk-stopped-07-check-in");
    const auto box = shownWindow("Document Library");
    ASSERT_GT(box[2], 0) << "Check In with the suite stopped tells nothing:\n" << screen().shownWindows();
    pictureOf("Document Library", "office-walk-stopped-08-not-running");
    const std::vector<qantest::Word> told = qantest::wordsStartingEach(
        qantest::screenshotPath("office-walk-stopped-08-not-running.png"), {box[0], box[1], box[2], box[3]},
        {"desktop", "running"});
    EXPECT_TRUE(qantest::wordStarting(told, "desktop") && qantest::wordStarting(told, "running"))
        << "the message does not say that the desktop is not running: " << qantest::listed(told);
    screen().click(box[0] + box[2] - 51, box[1] + box[3] - 23);   // OK
    ASSERT_TRUE(gone("Document Library"));
    EXPECT_TRUE(screen().shows(kWindow)) << "the letter left the office:\n" << screen().shownWindows();
    EXPECT_TRUE(showsTheLetterWith(letter, change)) << "the person's words are not in the letter shown";
    EXPECT_EQ(storedHolding(change), 0) << "stored in the library";
    EXPECT_EQ(checkedOutVersion("minutes.odt"), 1) << "the check-out is no longer the person's";

    // The suite started again, as the person runs make run again; he logs
    // in and checks the letter in.
    madeRun->start(screen().name());
    ASSERT_TRUE(madeRun->failure.empty()) << madeRun->failure;
    ASSERT_GT(shownWindow("Desktop")[2], 0) << screen().shownWindows() << whatTheProgramsSaid();
    ASSERT_TRUE(screen().raiseAbove("Desktop", "LibreOffice Writer")) << screen().shownWindows();
    hand.logInOnTheDesktop(kPassword);
    if (HasFatalFailure())
        return;
    loginEnded();
    if (HasFatalFailure())
        return;
    // This time he brings the letter forward, right-clicks in it and takes
    // Check In from the menu that opens at the pointer.
    ASSERT_TRUE(screen().raiseAbove(kWindow, "\"Desktop\"")) << screen().shownWindows();
    const auto letterAt = shownWindow(kWindow);
    ASSERT_GT(letterAt[2], 0) << screen().shownWindows();
    const int clickX = letterAt[2] / 2, clickY = 400;
    ASSERT_TRUE(hand.clickIn(kWindow, clickX, clickY, 3));
    // The menu's window, which has no name, opens with its corner at the
    // pointer; its words are read inside its frame (the frame's lines,
    // read with them, made the reader take the words for others).
    const auto menuAtThePointer = [&] {
        std::istringstream lines(screen().shownWindows());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t start = line.find("0x");
            if (start == std::string::npos || line.find("(has no name)") == std::string::npos)
                continue;
            const auto at = screen().geometryOf(line.substr(start, line.find(' ', start) - start));
            if (std::abs(at[0] - (letterAt[0] + clickX)) <= 4 && std::abs(at[1] - (letterAt[1] + clickY)) <= 4)
                return qantest::Box{at[0] + 2, at[1] + 2, at[2] - 4, at[3] - 4};
        }
        return qantest::Box{};
    };
    std::vector<qantest::Word> offered;
    const qantest::Word* checkIn = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            const qantest::Box menu = menuAtThePointer();
            if (menu.width <= 0 || menu.height <= 0)
                return false;
            picture("office-walk-stopped-09-right-click");
            offered = qantest::wordsStartingEach(qantest::screenshotPath("office-walk-stopped-09-right-click.png"),
                                                 menu, {"Check"}, 60);
            return (checkIn = qantest::wordStarting(offered, "Check")) != nullptr;
        },
        60s))
        << "the right-click menu offers no Check In: " << qantest::listed(offered) << screen().shownWindows();
    screen().click(checkIn->box.centreX(), checkIn->box.centreY());
    EXPECT_TRUE(waitUntil([&] { return storedHolding(change) == 1; }, kLibraryWait))
        << screen().shownWindows() << whatTheProgramsSaid();
    EXPECT_TRUE(waitUntil([&] { return inTheLibrary("minutes.odt")["version"] == "2"; }, kLibraryWait));
    EXPECT_TRUE(waitUntil([&] { return !screen().shows(kWindow); }, kLibraryWait)) << screen().shownWindows();
    picture("office-walk-stopped-10-checked-in");
    closeInTheOffice(*shown->writer);
    fs::remove_all(work);
}

// The office ended by its own Exit while a library document is checked out
// and changed: the office asks to save it, and the saved change reaches the
// library as a new version, checked in, as the office closes. It ends the
// walk's office, so it comes last.
TEST_F(OfficeWalk, TheOfficeEndedWithAChangedDocumentCheckedOutChecksTheChangeIn)
{
    const fs::path work = letterCheckedOut("exit", "office-walk-exit-");
    if (work.empty())
        return;
    const int versions = checkedOutVersion("letter.odt");
    ASSERT_GT(versions, 0) << "the letter is not checked out";
    // No key twice in a row: the sanitized office, loaded, once took the
    // second of two equal keys for the first one held ("ofice").
    const std::string change = "changed before the exit";
    ASSERT_TRUE(typedIntoTheLetter((work / "letter.odt").string(), change)) << "the letter did not take the keys";
    picture("office-walk-exit-04-changed");

    // Exit by the office's keys; its question to save, answered by its
    // default button, Save (the dialog takes the keys once clicked: the
    // display has no window manager to give them).
    qantest::run("DISPLAY=" + screen().name() + " xdotool key ctrl+q");
    const auto [left, top, width, height] = shownWindow("Save Document?");
    ASSERT_GT(width, 0) << screen().shownWindows();
    picture("office-walk-exit-05-save-asked");
    screen().click(left + width / 2, top + 8);
    screen().press(kReturn);
    // From here the office ends: the waits are the plain ones.
    EXPECT_TRUE(qantest::waitUntil([&] { return !shown->process.endedHow().empty(); }, kLibraryWait))
        << screen().shownWindows() << whatTheProgramsSaid();
    EXPECT_TRUE(qantest::waitUntil([&] { return storedHolding(change) == 1; }, kLibraryWait)) << whatTheProgramsSaid();
    hf::Connection admin;
    admin.connect("Default", "admin", kPassword);
    const hf::ItemPtr latest = latestOf(admin, "letter.odt");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->pid().versionId, std::to_string(versions + 1));
    EXPECT_FALSE(latest->isCheckedOut());
    fs::remove_all(work);
}

// The walk in which the person closed the desktop before the office's
// first document opens: a session of its own, as the question comes only
// with a program's first document.
class OfficeDesktopStartWalk : public OfficeWalk {
};

std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The desktop programs among the processes that the process started, and
// those started by them.
std::vector<pid_t> desktopsStartedBy(pid_t ancestor)
{
    const auto parentOf = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        std::istringstream rest(close == std::string::npos ? std::string() : line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    };
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string program;
        std::getline(comm, program);
        if (program != "qandesktop")
            continue;
        const pid_t pid = std::stoi(name);
        for (pid_t up = parentOf(pid); up > 1; up = parentOf(up))
            if (up == ancestor) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

TEST_F(OfficeDesktopStartWalk, OkOnStartTheDesktopBringsTheDesktopUpAndTheOfficeGoesOnOnceLoggedIn)
{
    // make run's desktop came up and remembered its page; the person closes
    // it (the display has no window manager, so the desktop is ended as
    // closing its window ends it).
    ASSERT_GT(shownWindow("Desktop")[2], 0) << screen().shownWindows() << whatTheProgramsSaid();
    const std::string shipped = "file://" + plat::moduleFolder() + "/desktop/default.htm";
    char page[261] = {};
    plat::profileGetString("Startup", "DefaultPage", "", page, sizeof page, "QanDsktp.ini");
    EXPECT_EQ(page, shipped);
    EXPECT_TRUE(fs::is_regular_file(plat::moduleFolder() + "/desktop/default.htm")) << "the page is not shipped";
    const std::vector<pid_t> madeRuns = desktopsStartedBy(madeRun->script->pid());
    ASSERT_EQ(madeRuns.size(), 1u) << "make run's desktop";
    ::kill(madeRuns.front(), SIGTERM);
    ASSERT_TRUE(gone("Desktop"));

    // The office's first document: the question, answered OK.
    constexpr const char* kQuestion = "Start the Desktop";
    const std::string letter = madeLetter("welcome.odt", "welcome letter");
    OpeningInTheOffice opening(*shown->writer, letter);
    const auto question = shownWindow(kQuestion);
    ASSERT_GT(question[2], 0) << screen().shownWindows() << whatTheProgramsSaid();
    pictureOf(kQuestion, "office-desktop-start-01-question");
    screen().click(question[0] + question[2] - 138, question[1] + question[3] - 23);   // OK
    ASSERT_TRUE(gone(kQuestion));

    // The desktop comes up on its page, started by the office, and the
    // office asks the person to log in there; he does, as on make run's.
    const auto desktop = shownWindow("Desktop");
    ASSERT_GT(desktop[2], 0) << "OK started no desktop:\n" << screen().shownWindows() << whatTheProgramsSaid();
    const std::vector<pid_t> started = desktopsStartedBy(shown->process.pid());
    EXPECT_EQ(started.size(), 1u) << "the desktop is not the office's";
    const auto asked = shownWindow("Log In");
    ASSERT_GT(asked[2], 0) << screen().shownWindows() << whatTheProgramsSaid();
    pictureOf("Log In", "office-desktop-start-02-log-in-asked");
    screen().click(asked[0] + asked[2] / 2, asked[1] + 2);   // the pointer over it: its keys
    screen().press(kReturn);
    ASSERT_TRUE(gone("Log In"));
    ASSERT_TRUE(screen().raiseAbove("Desktop", "LibreOffice Writer")) << screen().shownWindows();
    hand.logInOnTheDesktop(kPassword);
    if (HasFatalFailure())
        return;
    loginEnded();
    if (HasFatalFailure())
        return;
    picture("office-desktop-start-03-logged-in");

    // The office goes on with its open: the letter in Writer, with the
    // library's menu on its menu bar.
    ASSERT_TRUE(returned(opening));
    opening.finished();
    ASSERT_TRUE(waitUntil([&] { return screen().shows("welcome.odt - LibreOffice Writer"); }, kLibraryWait))
        << screen().shownWindows();
    EXPECT_GT(libraryMenu()[2], 0);
    picture("office-desktop-start-04-going-on");
    closeInTheOffice(*shown->writer);

    // The person closes the desktop the office started. The office reaps
    // it: it leaves the process table, where it once stayed a zombie of the
    // office for as long as the office ran.
    for (const pid_t pid : started)
        ::kill(pid, SIGTERM);
    EXPECT_TRUE(gone("Desktop"));
    for (const pid_t pid : started) {
        const fs::path entry = "/proc/" + std::to_string(pid);
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(entry); }, kLibraryWait))
            << "the closed desktop is left in the process table: " << firstLine(entry / "stat");
    }
}

} // namespace

#endif
