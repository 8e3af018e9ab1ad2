// integration/office/tests/office_screen_test.cpp — the office as a user sees
// it: shown on a virtual X display, the extension in its own profile, the
// add-ins connected inside its process. The client's windows that the add-in
// opens there are real windows on the display, above the office's window, and
// they take the clicks and keys a person gives them.

#include "client/commands/tests/clcmdtest.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officewait.h"
#include "integration/office/tests/virtualscreen.h"
#include "integration/office/unohost/unohost.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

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
using qantest::VirtualScreen;
using qantest::waitUntil;

constexpr int kScreenWidth = qantest::VirtualDisplay::kWidth;
constexpr int kScreenHeight = qantest::VirtualDisplay::kHeight;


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

class OfficeOnScreen : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        shown = new ShownOffice;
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
    static void TearDownTestSuite()
    {
        const bool asked = shown->writer && unohost::terminateOffice(*shown->writer);
        shown->writer.reset();
        shown->process.stop(asked);
        for (plat::ModuleHandle module : shown->hosts)
            plat::unloadModule(module);
        delete shown;
        shown = nullptr;
    }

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

// A call into the shown office that waits on the person's answers, made on a
// thread of its own while the test gives them. However the test leaves (a
// failed ASSERT returns at once), the wait ends with it: the office is
// stopped, which ends the call, and the thread is joined, so the failure is
// reported as what it is instead of ending the program.
class WaitingOnThePerson {
public:
    explicit WaitingOnThePerson(std::function<void(office::Application&)> call)
        : thread_([call = std::move(call), &writer = *shown->writer] {
              try {
                  call(writer);
              } catch (const office::HostError&) {
                  // The office ended under the call.
              }
          })
    {
    }
    WaitingOnThePerson(const WaitingOnThePerson&) = delete;
    WaitingOnThePerson& operator=(const WaitingOnThePerson&) = delete;
    ~WaitingOnThePerson()
    {
        if (!thread_.joinable())
            return;
        ADD_FAILURE() << "the office still waited on the person: stopped";
        shown->process.stop();
        thread_.join();
        shown->writer.reset();
    }
    // The call has returned: the office's thread is its own again.
    void finished() { thread_.join(); }

private:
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
    WaitingOnThePerson opening([&](office::Application& office) {
        office::Document* document = nullptr;
        qantest::openInOffice(office, file, document);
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
    opening.finished();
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

} // namespace

#endif
