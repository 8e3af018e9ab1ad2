// tests/support/virtual_screen.h — the virtual display as the walks and
// screen tests look at it: the windows other processes show on it, where
// they lie, pictures of it, and the person's hand on their controls.
#pragma once

#include "tests/support/testing.h"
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
#include <utility>
#include <vector>

namespace qantest {

inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit,
                      const SourceLocation& where = SourceLocation::current())
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            noteRunOut(where, limit);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The same wait, given up at once when `lost` says why what it waits for
// cannot come (the display or a program of the walk ended): the reason,
// empty when it came.
inline std::string waitUnlessLost(const std::function<bool()>& done, std::chrono::seconds limit,
                                  const std::function<std::string()>& lost,
                                  const SourceLocation& where = SourceLocation::current())
{
    std::string why;
    if (waitUntil([&] { return !(why = lost()).empty() || done(); }, limit, where))
        return why;
    return "not within " + std::to_string(limit.count()) + " s";
}

// The virtual display, its person's hand, and what the person sees on it.
class VirtualScreen : public qantest::VirtualDisplay {
public:
    using VirtualDisplay::VirtualDisplay;
    // Each look at the screen is a program of its own, given a time: a
    // display that stops answering fails the step that looks instead of
    // holding the test until its time-out.
    static inline const std::string kLook = "timeout -k 5 30 ";
    // The windows on the display, one a line: the root's children from the
    // top of the stack down.
    std::string windows() const { return qantest::commandOutput(kLook + "xwininfo -display " + name() + " -root -children 2>/dev/null"); }
    // The windows shown on the display (mapped), one a line from the top of
    // the stack down, as failures tell what the person sees: the listing
    // above holds the hidden ones too, and a program keeps a form or a
    // status window it closed (every office walk's listing names a "New
    // Document" form and two "Status" windows once an add has run).
    std::string shownWindows() const
    {
        std::string out;
        std::istringstream lines(windows());
        for (std::string line; std::getline(lines, line);) {
            // A window's line starts with its id (the root's and its
            // parent's lines above them name theirs later).
            const std::size_t start = line.find_first_not_of(' ');
            if (start != std::string::npos && line.compare(start, 2, "0x") == 0 &&
                viewable(line.substr(start, line.find(' ', start) - start)))
                out += line + "\n";
        }
        return out.empty() ? "no window shown\n" : "shown:\n" + out;
    }
    // Whether a window of the title is on the screen (mapped: a hidden
    // window is no longer seen, whether or not it still exists).
    bool shows(const std::string& title) const { return !shownId(title).empty(); }
    // The id of the mapped window of the title, empty when none is: a
    // program may keep hidden windows of the same title (a form shown again
    // is a new window), which a look by name alone may find first.
    // A child window (a document inside its frame) is looked for among all
    // the windows when no top-level one has the title.
    std::string shownId(const std::string& title) const
    {
        if (std::string id = shownIdIn(windows(), title); !id.empty())
            return id;
        return shownIdIn(qantest::commandOutput(kLook + "xwininfo -display " + name() + " -root -tree 2>/dev/null"), title);
    }
    std::string shownIdIn(const std::string& list, const std::string& title) const
    {
        const std::string named = "\"" + title + "\": (";
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t start = line.find("0x");
            if (line.find(named) == std::string::npos || start == std::string::npos)
                continue;
            const std::string id = line.substr(start, line.find(' ', start) - start);
            if (viewable(id))
                return id;
        }
        return {};
    }
    bool viewable(const std::string& id) const
    {
        return qantest::commandOutput(kLook + "xwininfo -display " + name() + " -id " + id + " 2>/dev/null").find("IsViewable") !=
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
        const std::string hint = qantest::commandOutput(kLook + "xprop -display " + name() + " -name '" + title + "' WM_TRANSIENT_FOR 2>/dev/null");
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
            if (viewable(l.substr(start, l.find(' ', start) - start)))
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
    // Brings the shown window of the title above the one whose line holds
    // `lower` (the display has no window manager to raise it on a click):
    // true once it lies above it. The window is raised by its id, again on
    // each look until it lies above: a search of the tree by name met a
    // window closing as it walked past, and the X error it ended on raised
    // nothing.
    bool raiseAbove(const std::string& title, const std::string& lower,
                    std::chrono::seconds limit = std::chrono::seconds(10)) const
    {
        return waitUntil(
            [&] {
                if (const std::string id = shownId(title); !id.empty())
                    qantest::commandOutput("DISPLAY=" + name() + " " + kLook + "xdotool windowraise " + id + " 2>&1");
                return above("\"" + title + "\"", lower);
            },
            limit);
    }

    void screenshot(const std::string& file) const
    {
        std::filesystem::create_directories(qantest::screenshotFolder());
        qantest::commandOutput(kLook + "import -display " + name() + " -window root '" +
                               qantest::screenshotPath(file + ".png") + "'");
    }

    // Where the named window is on the screen: left, top, width, height
    // (all 0 when it is not shown).
    std::array<int, 4> geometry(const std::string& title) const { return geometryOf(shownId(title)); }
    // The same for the window of the id (a window without a title of its
    // own: a menu, a combo box's list).
    std::array<int, 4> geometryOf(const std::string& id) const
    {
        if (id.empty())
            return {};
        const std::string info = qantest::commandOutput(kLook + "xwininfo -display " + name() + " -id " + id + " 2>/dev/null");
        std::array<int, 4> out{};
        const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (int i = 0; i < 4; ++i)
            if (const std::size_t at = info.find(keys[i]); at != std::string::npos)
                out[i] = std::atoi(info.c_str() + at + std::strlen(keys[i]));
        return out;
    }
};

// The moment after a list a box dropped shows before a click into it: the
// toolkit takes a release within its double-click time (Qt's 400 ms, which
// the suite's programs keep) of the list opening for the opening click's
// own, and the list stays. Nothing on the screen shows the end of that time.
inline void waitOutADroppedListsOpening()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + 50));
}

// The person's hand in a walk over the windows of the display: a click in a
// window once it shows, text typed (capitals with the shift key), a wait for
// a window to go. A failure says what the screen holds and what the walk's
// programs said (told), with a picture named after the walk.
// The hand's waits end at once when the walk is lost (`lost` says why: the
// display ended, or a program the walk needs); the display's end by default.
class Hand {
public:
    Hand(const VirtualScreen& screen, std::string walk, std::function<std::string()> told,
         std::function<std::string()> lost = {})
        : screen_(screen), walk_(std::move(walk)), told_(std::move(told)), lost_(std::move(lost))
    {
        if (!lost_)
            lost_ = [&screen] { return screen.lost(); };
    }
    // Why the walk cannot go on; empty while it can.
    std::string lost() const { return lost_(); }
    // What the walk's program wrote, as failures tell it.
    std::string told() const { return told_ ? told_() : std::string(); }
    const VirtualScreen& screen() const { return screen_; }
    // One press of the key (an X keysym).
    void press(unsigned long keysym) const { screen_.press(keysym); }

    void picture(const std::string& name) const { screen_.screenshot(walk_ + "-" + name); }

    // The window of the title once it shows; its left, top, width, height.
    std::array<int, 4> shown(const std::string& title) const { return shownWindow(title).second; }
    // A click at the point of the window, from its top left corner (with
    // the right button: which 3), once the window's program has taken it in.
    bool clickIn(const std::string& title, int x, int y, unsigned which = 1) const
    {
        const auto [id, place] = shownWindow(title);
        if (place[2] == 0)
            return false;
        clickAt(id, place, x, y, which);
        return true;
    }
    // A click on the window's button that closes it, clicked again while
    // the window stays once its program has taken the click in: a form
    // holds the mouse, with the wait cursor, while a call to the library
    // it made runs (its Apply), and a click meanwhile does nothing, as the
    // person sees, who clicks again. True once the window has gone.
    bool closeBy(const std::string& title, int x, int y) const
    {
        if (!clickIn(title, x, y))
            return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!waitUntil([&] { return !screen_.shows(title) || !lost().empty(); }, std::chrono::seconds(2)) &&
               std::chrono::steady_clock::now() < until) {
            const std::string id = screen_.shownId(title);
            const std::array<int, 4> place = screen_.geometryOf(id);
            if (place[2] == 0)
                break;
            clickAt(id, place, x, y, 1);
        }
        return gone(title);
    }
    void type(const std::string& text) const
    {
        constexpr unsigned long kShift = 0xffe1;
        for (char c : text) {
            const bool capital = c >= 'A' && c <= 'Z';
            if (capital)
                screen_.key(kShift, true);
            screen_.press(static_cast<unsigned char>(capital ? c - 'A' + 'a' : c));
            if (capital)
                screen_.key(kShift, false);
        }
    }
    // The text of the edit with the focus replaced: all of it selected
    // (End, then Shift+Home), then typed over.
    void retype(const std::string& text) const
    {
        constexpr unsigned long kShift = 0xffe1, kHome = 0xff50, kEnd = 0xff57;
        screen_.press(kEnd);
        screen_.key(kShift, true);
        screen_.press(kHome);
        screen_.key(kShift, false);
        type(text);
    }
    // A window of a display that ended shows no more, but did not go as
    // the person's step made it go: that fails as well.
    bool gone(const std::string& title) const
    {
        const std::string why = waitUnlessLost([&] { return !screen_.shows(title); }, std::chrono::seconds(60), lost_);
        if (why.empty())
            return true;
        if (lost_().empty())
            picture("stays");
        ADD_FAILURE() << "\"" << title << "\" did not go (" << why << "):\n" << screen_.shownWindows() << told_();
        return false;
    }
    // The login on the desktop that make run shows, to its library "Default";
    // with a user, his name typed over the one the login offers.
    void logInOnTheDesktop(const std::string& password, const std::string& user = {}) const
    {
        constexpr unsigned long kReturn = 0xff0d;
        ASSERT_TRUE(clickIn("Desktop", 88, 90));   // the library "Default"
        ASSERT_TRUE(clickIn("Desktop", 45, 43));   // Log in
        if (!user.empty()) {
            ASSERT_TRUE(clickIn("Log in to Default", 250, 100));   // User name
            retype(user);
        }
        ASSERT_TRUE(clickIn("Log in to Default", 250, 128));   // Password
        type(password);
        screen_.press(kReturn);
        ASSERT_TRUE(gone("Log in to Default"));
    }
    // The desktop's window choosing library documents: the person searches
    // by title and takes the first document found.
    void chooseInLibrary(const std::string& window, const std::string& title, const std::string& pictureName) const
    {
        ASSERT_TRUE(clickIn(window, 60, 455));   // Search...
        ASSERT_TRUE(clickIn("Find documents", 150, 153));   // Title
        type(title);
        ASSERT_TRUE(clickIn("Find documents", 279, 284));   // Search
        ASSERT_TRUE(gone("Find documents"));
        ASSERT_TRUE(listsWhatWasFound(window));
        ASSERT_TRUE(clickIn(window, 400, 89));   // the first row
        picture(pictureName);
        ASSERT_TRUE(clickIn(window, 615, 455));   // OK
        ASSERT_TRUE(gone(window));
    }

    // Whether the chooser's list has filled with what its search found (its
    // first row drawn) within a minute; a failure says what shows.
    bool listsWhatWasFound(const std::string& window) const
    {
        const std::string why = waitUnlessLost([&] { return inkIn(window, kFirstRow) > 0.0; }, std::chrono::seconds(60), lost_);
        EXPECT_EQ(why, "") << "\"" << window << "\" lists nothing found (" << why << "):\n" << screen_.shownWindows() << told_();
        return why.empty();
    }

    // The share of a part of the window of the title (left, top, width,
    // height from its corner) that is not the light background, in a look
    // at the screen now: a text drawn there raises it; -1 when the window
    // does not show or the look fails.
    double inkIn(const std::string& title, const std::array<int, 4>& part) const
    {
        const auto [id, place] = shownWindow(title);
        if (place[2] == 0)
            return -1;
        const std::string ink = qantest::commandOutput(
            VirtualScreen::kLook + "import -display " + screen_.name() + " -window root png:- 2>/dev/null | convert - -crop " +
            std::to_string(part[2]) + "x" + std::to_string(part[3]) + "+" + std::to_string(place[0] + part[0]) + "+" +
            std::to_string(place[1] + part[1]) + " -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: 2>/dev/null");
        return ink.empty() ? -1 : std::atof(ink.c_str());
    }

private:
    void clickAt(const std::string& id, const std::array<int, 4>& place, int x, int y, unsigned which) const
    {
        // A click at the point of the last one within the toolkit's
        // double-click time is the second of a double click (and a list a
        // box dropped takes no click that soon after it opened): the
        // person's next click there comes after that time, counted from
        // when the last was taken in.
        const int atX = place[0] + x, atY = place[1] + y;
        if (std::abs(atX - lastX_) + std::abs(atY - lastY_) <= kDoubleClickDistance)
            std::this_thread::sleep_until(lastTakenIn_ + kDoubleClickTime);
        screen_.click(atX, atY, which);
        caughtUp(id, std::chrono::milliseconds(200));
        lastX_ = atX;
        lastY_ = atY;
        lastTakenIn_ = std::chrono::steady_clock::now();
    }

    // The toolkit's double-click time (Qt's, which the suite's programs
    // keep), with a margin, and how near a click counts as at one point.
    static constexpr std::chrono::milliseconds kDoubleClickTime{400 + 50};
    static constexpr int kDoubleClickDistance = 5;
    // The library choosers' list: its first row's file name and title.
    static constexpr std::array<int, 4> kFirstRow{300, 82, 200, 14};

    // The window of the title once it shows and takes input, its X id and
    // its left, top, width and height: its place the same on two looks (a
    // window is mapped, then placed, and a look that failed on a busy
    // machine finds no place), and its program caught up with its showing
    // (its first drawing, as it takes in the exposure before a click sent
    // now).
    std::pair<std::string, std::array<int, 4>> shownWindow(const std::string& title) const
    {
        std::string id;
        std::array<int, 4> place{};
        const auto settled = [&] {
            const std::string now = screen_.shownId(title);
            const std::array<int, 4> at = screen_.geometryOf(now);
            const bool still = !now.empty() && at[2] > 0 && now == id && at == place;
            id = now;
            place = at;
            return still;
        };
        const std::string why = waitUnlessLost(settled, std::chrono::seconds(120), lost_);
        if (why.empty()) {
            caughtUp(id, kTakingInput);
            // A window shown takes the keyboard a moment later: until it
            // has, or for that moment at most (not every window takes it,
            // one shown behind a modal one, say).
            waitUntilWithin([&] { return screen_.hasKeyboard(id); }, kTakingInput);
            return {id, place};
        }
        if (lost_().empty())   // a display that ended has no picture
            picture("missing");
        ADD_FAILURE() << "no window \"" << title << "\" (" << why << "):\n" << screen_.shownWindows() << told_();
        return {};
    }
    // Until the program of the window (an X id) has taken in what was sent
    // to it. A program that answers no ping (not every toolkit does) is
    // given the moment a person's next step comes after: nothing else tells
    // from outside that it has.
    void caughtUp(const std::string& id, std::chrono::milliseconds moment) const
    {
        if (!screen_.caughtUp(id, std::chrono::seconds(10)))
            std::this_thread::sleep_for(moment);
    }

    // The moment a window took to draw itself and take input once it was
    // seen, on a busy machine, before its program was asked.
    static constexpr std::chrono::milliseconds kTakingInput{300};
    static void waitUntilWithin(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const VirtualScreen& screen_;
    std::string walk_;
    std::function<std::string()> told_;
    std::function<std::string()> lost_;
    // Where the last click of any hand of this program was, and when it was
    // taken in (the walks make a hand for each step).
    static inline int lastX_ = -100, lastY_ = -100;
    static inline std::chrono::steady_clock::time_point lastTakenIn_{};
};

} // namespace qantest
