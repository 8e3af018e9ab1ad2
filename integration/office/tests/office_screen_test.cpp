// integration/office/tests/office_screen_test.cpp — the office as a user sees
// it: shown on a virtual X display, the extension in its own profile, the
// add-ins connected inside its process. The client's windows that the add-in
// opens there are real windows on the display, above the office's window, and
// they take the clicks and keys a person gives them.

#include "client/commands/tests/clcmdtest.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officewait.h"
#include "integration/office/unohost/unohost.h"

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "integration/api/vyxapint.h"
#include "interfaces/clcmdexports.h"
#include "library/libmg.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#ifdef QAN_ADDIN_OXT

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kScreenWidth = qantest::VirtualDisplay::kWidth;
constexpr int kScreenHeight = qantest::VirtualDisplay::kHeight;

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The virtual display, its person's hand, and what the person sees on it.
class VirtualScreen : public qantest::VirtualDisplay {
public:
    // The windows on the display, one a line: the root's children from the
    // top of the stack down.
    std::string windows() const { return qantest::run("xwininfo -display " + name() + " -root -children 2>/dev/null"); }
    // Whether a window of the title is on the screen (mapped: a hidden
    // window is no longer seen, whether or not it still exists).
    bool shows(const std::string& title) const
    {
        return qantest::run("xwininfo -display " + name() + " -name '" + title + "' 2>/dev/null").find("IsViewable") !=
               std::string::npos;
    }
    // The titles of the suite's windows on the screen.
    std::vector<std::string> clientWindows() const
    {
        std::vector<std::string> titles;
        std::istringstream lines(windows());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t open = line.find('"');
            const std::size_t close = line.find("\": (\"qan\" \"qan\")");
            if (open == std::string::npos || close == std::string::npos || close <= open)
                continue;
            const std::string title = line.substr(open + 1, close - open - 1);
            if (shows(title))
                titles.push_back(title);
        }
        return titles;
    }
    // The id of the window a window of the title says it belongs to (its
    // transient-for hint, which a window manager keeps it above), and the id
    // of the root's child whose line holds `text`; empty when none.
    std::string ownerOf(const std::string& title) const
    {
        const std::string hint = qantest::run("xprop -display " + name() + " -name '" + title + "' WM_TRANSIENT_FOR 2>/dev/null");
        const std::size_t at = hint.find("# ");
        return at == std::string::npos ? std::string() : hint.substr(at + 2, hint.find_first_of(" \n", at + 2) - at - 2);
    }
    std::string idOf(const std::string& text) const
    {
        std::istringstream lines(windows());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) {
                const std::size_t start = line.find("0x");
                return start == std::string::npos ? std::string() : line.substr(start, line.find(' ', start) - start);
            }
        return {};
    }
    // Whether the window whose line holds `upper` is stacked above the one
    // whose line holds `lower` (a click where both lie reaches `upper`).
    bool above(const std::string& upper, const std::string& lower) const
    {
        const std::string list = windows();
        const std::size_t up = list.find(upper);
        const std::size_t low = list.find(lower);
        return up != std::string::npos && low != std::string::npos && up < low;
    }

    void screenshot(const std::string& file) const
    {
        fs::create_directories(QAN_SCREENSHOT_DIR);
        qantest::run("import -display " + name() + " -window root '" QAN_SCREENSHOT_DIR "/" + file + ".png'");
    }

    // Where the named window is on the screen: left, top, width, height
    // (all 0 when it is not shown).
    std::array<int, 4> geometry(const std::string& title) const
    {
        const std::string info = qantest::run("xwininfo -display " + name() + " -name '" + title + "' 2>/dev/null");
        std::array<int, 4> out{};
        const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (int i = 0; i < 4; ++i)
            if (const std::size_t at = info.find(keys[i]); at != std::string::npos)
                out[i] = std::atoi(info.c_str() + at + std::strlen(keys[i]));
        return out;
    }
};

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
    std::thread opening([&] {
        office::Document* document = nullptr;
        qantest::openInOffice(writer, file, document);
    });
    const VirtualScreen& display = shown->display;
    constexpr const char* kQuestion = "Start the Desktop";
    ASSERT_TRUE(waitUntil([&] { return display.shows(kQuestion); }, 120s))
        << "no question on the display:\n" << display.windows() << "\n" << addinLog();
    // It waits for the person, above the office's window, where a click
    // reaches it.
    std::this_thread::sleep_for(500ms);
    display.screenshot("office-desktop-start-question");
    EXPECT_TRUE(display.shows(kQuestion)) << "the question ended by itself:\n" << addinLog();
    EXPECT_TRUE(display.above("\"Start the Desktop\"", "LibreOffice Writer\"")) << display.windows();
    EXPECT_EQ(display.ownerOf(kQuestion), display.idOf("LibreOffice Writer\"")) << display.windows();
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
    EXPECT_FALSE(display.shows(kQuestion)) << display.windows();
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
    for (const auto& [box, picture] : boxes) {
        ASSERT_TRUE(waitUntil([&] { return display.shows(box); }, 60s)) << box << "\n" << display.windows();
        display.screenshot(picture);
        EXPECT_TRUE(display.above("\"" + std::string(box) + "\"", "LibreOffice Writer\"")) << display.windows();
        EXPECT_EQ(display.ownerOf(box), display.idOf("LibreOffice Writer\"")) << display.windows();
        const auto [x, y, w, h] = display.geometry(box);
        EXPECT_LT(std::abs(x + w / 2 - kScreenWidth / 2), 8) << box << " " << x << " " << w;
        EXPECT_LT(std::abs(y + h / 2 - kScreenHeight / 2), 8) << box << " " << y << " " << h;
        EXPECT_TRUE(waitUntil(
            [&] {
                display.click(x + w / 2, y + 2);   // the pointer over it: its keys
                display.press(0xff0d);             // Return
                return !display.shows(box);
            },
            10s))
            << box << "\n" << display.windows();
    }
    opening.join();
    // The office's thread is its own again, with nothing of the suite's on
    // the screen.
    EXPECT_EQ(writer.documents().count(), 1);
    EXPECT_TRUE(display.clientWindows().empty()) << display.windows();
    display.screenshot("office-questions-answered");
    qantest::closeEveryDocument(writer);
    plat::profileWriteString("Startup", "DefaultPage", nullptr, "QanDsktp.ini");
    vyxdmobj_ClientLibListFree(&desktop->libraries);
    desktop.reset();
}


// ---- The walk on the suite as `make run` starts it -------------------------------------------

constexpr const char* kLibrary = "Default";   // the library the server's first start makes
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "walk-admin-secret";
constexpr int kStartSeconds = 300;            // a first start makes the library

// scripts/run.sh over this build's programs on the program's data home, its
// desktop on the office's display, the administrator logged in there.
struct MadeRun {
    std::unique_ptr<qantest::Child> script;
    std::string url;
    std::string failure;
    std::unique_ptr<ClientLib> lib;

    void start(const std::string& display)
    {
        script = std::make_unique<qantest::Child>(
            std::vector<std::string>{"/bin/bash", QAN_RUN_SCRIPT},
            qantest::environmentWith(qantest::servedLibrarySettings(
                qantest::dataHome().string(), kAdmin, kPassword,
                {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
                 {"QAN_UI", ""}, {"QT_QPA_PLATFORM", "xcb"}, {"QAN_DESKTOP_CACHE_SERVER", plat::computerName()}})),
            qantest::Child::Reach::Tree);
        url = script->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
        if (url.empty()) {
            failure = "scripts/run.sh did not start the server: " + script->output();
            return;
        }
        for (int attempt = 0; attempt < 480 && vyxapint_desktopIsRunning() != 0; ++attempt)
            ::usleep(250 * 1000);
        if (vyxapint_desktopIsRunning() != 0) {
            failure = "the desktop did not start: " + script->output();
            return;
        }
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);
        // Logged in, the session handed to the desktop as its active library,
        // as the client's commands hand over a login.
        lib = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        for (LibSession* s : {&lib->login, &lib->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
            vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kLibrary);
            vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->achClientCacheServer, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->achServerCacheMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->achSOAPServerURL, sizeof s->achSOAPServerURL, url.c_str());
            vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kLibrary);
            vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, kPassword, 0);
        }
        if (vyxlibmg_libraryLogin(lib.get(), 0, {}) != S_OK || vyxdsktpcmd_librarySetClientLib(lib.get(), 1, nullptr) != S_OK)
            failure = "the desktop could not be logged in";
    }
    ~MadeRun()
    {
        if (lib) {
            vyxlibmg_libraryLogout(lib.get());
            vyxdmobj_ClientLibFree(lib.get());
        }
        if (script && !url.empty())
            script->end(SIGINT);
    }
};

MadeRun* madeRun = nullptr;

class OfficeWalkOnScreen : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        shown = new ShownOffice;
        madeRun = new MadeRun;
        if (shown->display.keyboard())
            madeRun->start(shown->display.name());
        if (madeRun->failure.empty())
            showOffice();
    }
    static void TearDownTestSuite()
    {
        hideOffice();
        delete madeRun;
        madeRun = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!shown->skipReason.empty())
            GTEST_SKIP() << shown->skipReason;
        ASSERT_TRUE(madeRun->failure.empty()) << madeRun->failure;
        ASSERT_TRUE(shown->writer) << "no office";
    }
};

// Where the office shows the menu entries of the given name, from what it
// tells accessibility tools: left, top, width, height (all 0 when not shown).
std::array<int, 4> whereIs(const std::string& entry, std::string* all = nullptr)
{
    const std::string seen =
        qantest::run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/where.py " + std::to_string(shown->process.port()));
    if (all)
        *all = seen;
    std::array<int, 4> out{};
    std::istringstream lines(seen);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(entry + "=", 0) == 0) {
            std::istringstream numbers(line.substr(entry.size() + 1));
            char comma = 0;
            numbers >> out[0] >> comma >> out[1] >> comma >> out[2] >> comma >> out[3];
            break;
        }
    return out;
}

TEST_F(OfficeWalkOnScreen, WithTheDesktopLoggedInWritersLibraryMenuOpensTheDesktopsDocumentSelection)
{
    const VirtualScreen& display = shown->display;
    office::Application& writer = *shown->writer;
    // The person's Writer: a new text document in its window. The add-in
    // finds the desktop running and logged in, and asks whether to use it.
    std::thread starting([&] {
        office::Document* document = nullptr;
        qantest::openInOffice(writer, "private:factory/swriter", document);
    });
    constexpr const char* kQuestion = "Document Library";
    ASSERT_TRUE(waitUntil([&] { return display.shows(kQuestion); }, 120s)) << display.windows() << "\n" << addinLog();
    std::this_thread::sleep_for(500ms);
    display.screenshot("walk-01-use-the-library");
    {
        const auto [left, top, width, height] = display.geometry(kQuestion);
        display.click(left + width - 138, top + height - 23);   // Yes
    }
    EXPECT_TRUE(waitUntil([&] { return !display.shows(kQuestion); }, 30s)) << display.windows();
    starting.join();

    // The suite's menu on Writer's menu bar, and its Open: the document
    // selection opens in the desktop's own window.
    std::string all;
    std::array<int, 4> menu{};
    ASSERT_TRUE(waitUntil([&] { return (menu = whereIs("Library", &all))[2] > 0; }, 60s))
        << display.windows() << "\n" << all;
    display.screenshot("walk-02-writer-with-the-library");
    // The pointer on the page first: the office's window takes the keys.
    display.click(kScreenWidth / 2, kScreenHeight / 2);
    std::string before;
    whereIs("Library", &before);
    EXPECT_TRUE(waitUntil(
        [&] {
            display.click(menu[0] + menu[2] / 2, menu[1] + menu[3] / 2);
            std::this_thread::sleep_for(1s);
            whereIs("Library", &all);
            return all.size() > before.size();
        },
        20s))
        << all;
    display.screenshot("walk-03-library-menu");
    const auto [x, y, w, h] = whereIs("Open from Library...");
    ASSERT_GT(w, 0) << all;
    const std::string shownBefore = display.windows();
    display.click(x + w / 2, y + h / 2);
    // The desktop's document selection: a new window of the desktop's own
    // process, which takes the person's Escape.
    std::string selection;
    EXPECT_TRUE(waitUntil(
        [&] {
            std::istringstream lines(display.windows());
            for (std::string line; std::getline(lines, line);)
                if (line.find("(\"qandesktop\" \"qandesktop\")") != std::string::npos &&
                    line.find("\"Desktop\"") == std::string::npos && shownBefore.find(line) == std::string::npos)
                    selection = line;
            return !selection.empty();
        },
        60s))
        << display.windows() << "\n" << addinLog();
    std::this_thread::sleep_for(1s);
    display.screenshot("walk-04-document-selection");
    EXPECT_TRUE(display.above("\"Select a Document\"", "LibreOffice Writer\"")) << display.windows();

    // The person lets it go with Escape: Writer's thread is its own again.
    const auto [sx, sy, sw, sh] = display.geometry("Select a Document");
    EXPECT_TRUE(waitUntil(
        [&] {
            display.click(sx + sw / 2, sy + 4);   // the pointer over it: its keys
            display.press(0xff1b);                // Escape
            return !display.shows("Select a Document");
        },
        20s))
        << display.windows();
    EXPECT_TRUE(waitUntil([&] { return whereIs("Library")[2] > 0; }, 30s)) << "the office stays busy";
    display.screenshot("walk-05-selection-cancelled");
    EXPECT_EQ(writer.documents().count(), 1);
    qantest::closeEveryDocument(writer);
}

} // namespace

#endif
