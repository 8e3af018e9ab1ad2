// tests/support/make_run_walk.h — a walk on the suite as `make run` starts
// it: a virtual display, scripts/run.sh (QAN_RUN_SCRIPT, which the test
// program defines) on a data home of its own, new as on a new machine, the
// desktop it shows there, and the person's hand on the windows of every
// program on that display. Started once per walk, as it is slow to start.
#pragma once

#include "platform/module.h"
#include "tests/support/childprocess.h"
#include "tests/support/display_leaks.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qantest {

class MakeRunWalk {
public:
    static constexpr int kStartSeconds = 300;   // the server's first start makes the library
    static constexpr unsigned long kReturn = 0xff0d, kEnd = 0xff57, kBackSpace = 0xff08;

    // `name` names the walk's screenshots ("<name>-<step>.png"); `more`
    // adds to the script's environment, and `prepare` sees the new data
    // home before the script starts on it.
    MakeRunWalk(std::string name, const std::string& admin, const std::string& password,
                std::vector<std::pair<std::string, std::string>> more = {},
                const std::function<void(const std::filesystem::path&)>& prepare = {})
        : name_(std::move(name))
    {
        if (!screen.keyboard()) {
            skip = "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
            return;
        }
        home = freshFolder("make-run-home");
        if (prepare)
            prepare(home);
        more.insert(more.begin(), {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", screen.name()}, {"WAYLAND_DISPLAY", ""},
                                   {"QT_QPA_PLATFORM", "xcb"}, {"QAN_UI", ""}});
        suite = std::make_unique<Child>(std::vector<std::string>{"/bin/bash", QAN_RUN_SCRIPT},
                                        environmentWith(servedLibrarySettings(home.string(), admin, password,
                                                                              displayLeaksLeftOut(std::move(more)))),
                                        Child::Reach::Tree);
        serverUrl = suite->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
        if (serverUrl.empty())
            ADD_FAILURE() << "scripts/run.sh did not start the server: " << suite->output();
    }
    // Stops the suite (the desktop with it) as Ctrl-C does, and then for
    // good when it has not ended within two minutes; its exit code.
    int end()
    {
        if (!suite)
            return 0;
        suite->signal(SIGINT);
        return suite->endWithin(120, SIGKILL);
    }

    // The environment of another program on the display, with the data
    // home of the suite, and more changes.
    std::vector<std::string> programEnvironment(std::vector<std::pair<std::string, std::string>> more = {}) const
    {
        std::vector<std::pair<std::string, std::string>> settings{
            {"QAN_HOME", home.string()}, {"DISPLAY", screen.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"QAN_UI", ""}};
        settings.insert(settings.end(), more.begin(), more.end());
        return environmentWith(displayLeaksLeftOut(std::move(settings)));
    }

    // What the script and the programs it started (the desktop's lines and
    // its end among them) wrote so far, and what `moreSaid` adds.
    std::string said() const
    {
        std::string text = "\nscripts/run.sh and what it started wrote:\n" + (suite ? suite->output() : "");
        return moreSaid ? text + moreSaid() : text;
    }
    void shoot(const std::string& step) const { hand().picture(step); }

    // The person's hand on the windows of the display; its failures say
    // what the suite's programs wrote, and its waits end at once when the
    // display or the script (whose server's end ends the desktop) ended.
    const std::string& name() const { return name_; }
    Hand hand() const { return {screen, name_, [this] { return said(); }, [this] { return lost(); }}; }
    // Why the walk cannot go on: the display or scripts/run.sh ended (how),
    // or what `moreLost` tells (a program the walk started itself, such as
    // an office); empty while all run.
    std::string lost() const
    {
        if (std::string why = screen.lost(); !why.empty())
            return why;
        const std::string how = suite ? suite->endedHow() : std::string();
        if (!how.empty())
            return "scripts/run.sh ended: " + how;
        return moreLost ? moreLost() : std::string();
    }
    std::array<int, 4> shown(const std::string& title) const { return hand().shown(title); }
    bool clickIn(const std::string& title, int x, int y, unsigned which = 1) const
    {
        return hand().clickIn(title, x, y, which);
    }
    void type(const std::string& text) const { hand().type(text); }
    void retype(const std::string& text) const { hand().retype(text); }
    bool gone(const std::string& title) const { return hand().gone(title); }
    bool closeBy(const std::string& title, int x, int y) const { return hand().closeBy(title, x, y); }
    // The person logs in to the library "Default" on the desktop that make
    // run showed, and waits, as he does, until its folders show under it in
    // the tree. Until the login has read the library the desktop's menus
    // open nothing: on two loaded cores a walk's next click, on the place of
    // a menu's item, met the toolbar below the menu bar (Folders -> Folders
    // clicked Log out, and the walk waited out a window that could not come).
    bool logIn(const std::string& password) const
    {
        hand().logInOnTheDesktop(password);
        if (::testing::Test::HasFatalFailure())
            return false;
        const std::string why = waitUnlessLost([this] { return libraryFoldersShown(); },
                                               std::chrono::seconds(kStartSeconds), [this] { return lost(); });
        EXPECT_EQ(why, "") << "the library's folders do not show after the login:\n" << screen.windows() << said();
        return why.empty();
    }
    // Whether the desktop's tree shows a row below the library's: the
    // starter's first folder, dark text on the light tree.
    bool libraryFoldersShown() const
    {
        const auto desktop = screen.geometry("Desktop");
        if (desktop[2] <= 0)
            return false;
        constexpr int kFirstFolder[] = {86, 100, 90, 16};   // from the desktop's corner
        const std::string ink = commandOutput(
            VirtualScreen::kLook + "import -display " + screen.name() + " -window root png:- 2>/dev/null | convert - -crop " +
            std::to_string(kFirstFolder[2]) + "x" + std::to_string(kFirstFolder[3]) + "+" +
            std::to_string(desktop[0] + kFirstFolder[0]) + "+" + std::to_string(desktop[1] + kFirstFolder[1]) +
            " -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: 2>/dev/null");
        return !ink.empty() && std::atof(ink.c_str()) > 0.0;
    }

    VirtualScreen screen{kStartSeconds};
    std::filesystem::path home;
    std::unique_ptr<Child> suite;
    std::string serverUrl;   // the library server's address, as its start printed it
    std::string skip;   // why the walk cannot run here; empty when it can
    std::function<std::string()> moreSaid;
    std::function<std::string()> moreLost;

private:
    // The programs on the display (the suite's server, desktop and services
    // that scripts/run.sh starts, and those a walk starts itself) check
    // their leaks as the screen tests do, without what Qt's libraries hold
    // there, unless the walk names options of its own.
    static std::vector<std::pair<std::string, std::string>>
    displayLeaksLeftOut(std::vector<std::pair<std::string, std::string>> settings)
    {
        for (const auto& setting : settings)
            if (setting.first == "LSAN_OPTIONS")
                return settings;
        settings.emplace_back("LSAN_OPTIONS", displayLeakOptions());
        return settings;
    }

    std::string name_;
};

} // namespace qantest
