// integration/office/tests/virtualscreen.h — the virtual display as the
// office tests look at it: the windows other processes show on it, where
// they lie, pictures of it, and the person's hand on their controls.
#pragma once

#include "integration/office/tests/officeprocess.h"
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qantest {

inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The virtual display, its person's hand, and what the person sees on it.
class VirtualScreen : public qantest::VirtualDisplay {
public:
    using VirtualDisplay::VirtualDisplay;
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
    // Whether a window of the program without a title of its own (the list
    // a combo box drops down, a menu) is on the screen.
    bool showsUntitledOf(const std::string& program) const
    {
        const std::string line = "\"" + program + "\": (\"" + program + "\" \"" + program + "\")";
        std::istringstream lines(windows());
        for (std::string l; std::getline(lines, l);) {
            const std::size_t start = l.find("0x");
            if (l.find(line) == std::string::npos || start == std::string::npos)
                continue;
            const std::string id = l.substr(start, l.find(' ', start) - start);
            if (qantest::run("xwininfo -display " + name() + " -id " + id + " 2>/dev/null").find("IsViewable") !=
                std::string::npos)
                return true;
        }
        return false;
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
        std::filesystem::create_directories(QAN_SCREENSHOT_DIR);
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

// A person's walk through the windows of the screen by their titles: each
// step waits for its window, and a window that does not come or go fails the
// test with a picture ("<name>-missing", "<name>-stays"), the screen's
// windows and what the programs said.
class ScreenWalk {
public:
    ScreenWalk(const VirtualScreen& screen, std::string name, std::function<std::string()> said)
        : screen_(screen), name_(std::move(name)), said_(std::move(said))
    {
    }
    // The window of the title once it shows; its left, top, width, height.
    std::array<int, 4> shown(const std::string& title) const
    {
        if (!waitUntil([&] { return screen_.shows(title); }, std::chrono::seconds(120))) {
            screen_.screenshot(name_ + "-missing");
            ADD_FAILURE() << "no window \"" << title << "\":\n" << screen_.windows() << said_();
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // drawn and taking input
        return screen_.geometry(title);
    }
    // A click at the point of the window, from its top left corner.
    bool clickIn(const std::string& title, int x, int y) const
    {
        const auto [left, top, width, height] = shown(title);
        if (width == 0)
            return false;
        screen_.click(left + x, top + y);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    }
    void type(const std::string& text) const
    {
        for (char c : text)
            screen_.press(static_cast<unsigned char>(c));
    }
    bool gone(const std::string& title) const
    {
        if (waitUntil([&] { return !screen_.shows(title); }, std::chrono::seconds(60)))
            return true;
        screen_.screenshot(name_ + "-stays");
        ADD_FAILURE() << "\"" << title << "\" stays:\n" << screen_.windows() << said_();
        return false;
    }

private:
    const VirtualScreen& screen_;
    std::string name_;
    std::function<std::string()> said_;
};

} // namespace qantest
