// tests/support/designer_walk_steps.h — the person's eye and hand on the
// designer started on the suite `make run` starts: the lines read off a
// part of the screen's picture, the rows of its tree opened by clicks, its
// window found where it stays, and its buttons read whole inside it.
#pragma once

#include "platform/module.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qantest::designerwalk {

using desktopwalk::kDesktop;

constexpr const char* kDesigner = "Orv Tq5 Corvane Designer";
// A dropped list's wheel (the fifth button) turns it three rows a notch; a
// few turns reach the end of the commands.
constexpr unsigned kWheelDown = 5;
constexpr int kWheelTurns = 12;
// The designer's own window is wider than this; the program's first
// window, of the same title, is a frame that shows at the toolkit's 640 by
// 480 in the screen's corner, then shrinks and stays behind it.
constexpr int kDesignerLeastWidth = 700;
// A step's window or list shows within this on two loaded cores.
constexpr std::chrono::seconds kStepWithin{60};

// The picture a walk's step took.
inline std::string pictureOf(const MakeRunWalk& walk, const std::string& step)
{
    return qantest::screenshotPath(walk.name() + "-" + step + ".png");
}

inline Box boxOf(const std::array<int, 4>& g) { return {g[0], g[1], g[2], g[3]}; }

// A line of words as read off a picture: its text and the box of its words.
struct Line {
    std::string text;
    Box box;
    std::vector<Word> words;
};

inline Line lineOf(const std::vector<Word>& words)
{
    Line line{"", words.empty() ? Box{} : words.front().box, words};
    for (const Word& w : words) {
        line.text += (line.text.empty() ? "" : " ") + w.text;
        const int right = std::max(line.box.right(), w.box.right()), bottom = std::max(line.box.bottom(), w.box.bottom());
        line.box.x = std::min(line.box.x, w.box.x);
        line.box.y = std::min(line.box.y, w.box.y);
        line.box.width = right - line.box.x;
        line.box.height = bottom - line.box.y;
    }
    return line;
}

// The lines read in a part of the screen's picture, top down: words whose
// middles lie within a few pixels of each other's height make one line.
inline std::vector<Line> linesIn(const std::string& picture, const Box& part, bool selected = false,
                                 int enlargement = qantest::kFirstEnlargement)
{
    // The buttons' and tabs' grey frames are no letters; a selected row's
    // band, darker, stays dark around its light letters.
    constexpr int kInkBelow = 45, kBandBelow = 70;   // per cent of white
    std::vector<Word> words =
        qantest::wordsIn(picture, part, selected ? kBandBelow : kInkBelow, selected, enlargement);
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return a.box.centreY() != b.box.centreY() ? a.box.centreY() < b.box.centreY() : a.box.x < b.box.x;
    });
    std::vector<std::vector<Word>> grouped;
    for (const Word& w : words) {
        if (grouped.empty() || std::abs(w.box.centreY() - grouped.back().front().box.centreY()) > 5)
            grouped.emplace_back();
        grouped.back().push_back(w);
    }
    std::vector<Line> lines;
    for (auto& group : grouped) {
        std::sort(group.begin(), group.end(), [](const Word& a, const Word& b) { return a.box.x < b.box.x; });
        lines.push_back(lineOf(group));
    }
    return lines;
}

inline std::string shownLines(const std::vector<Line>& lines)
{
    std::string out;
    for (const Line& l : lines)
        out += "\n  '" + l.text + "' at " + qantest::text(l.box);
    return out;
}

// A tree's expanding arrow is read as a word of one sign ('>', 'v'): no
// text of a row.
inline bool isMark(const std::string& word)
{
    return word.size() == 1 || std::none_of(word.begin(), word.end(), [](unsigned char c) { return std::isalnum(c); });
}

// The reader takes an O for a zero now and then; the phrases have no zeros.
inline std::string asLetters(std::string text)
{
    std::replace(text.begin(), text.end(), '0', 'O');
    return text;
}

// The words of a line that read the phrase: only the phrase, marks before
// it aside, when `whole`; else the words that begin with it, anywhere in the
// line (a button among the toolbar's). An empty line when none does.
inline Line lineReading(const std::vector<Line>& lines, const std::string& phrase, bool whole)
{
    for (const Line& l : lines) {
        std::size_t first = 0;
        while (first < l.words.size() && isMark(l.words[first].text))
            ++first;
        const auto count = static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), ' ') + 1);
        for (std::size_t from = first; from < l.words.size(); ++from) {
            const auto begin = l.words.begin() + static_cast<std::ptrdiff_t>(from);
            const Line rest = lineOf({begin, l.words.end()});
            const std::string read = asLetters(rest.text);
            if (whole ? read == phrase : read.rfind(phrase, 0) == 0)
                return whole ? rest : lineOf({begin, begin + static_cast<std::ptrdiff_t>(std::min(count, l.words.size() - from))});
            if (whole)
                break;
        }
    }
    return {};
}

// The line of the phrase in a part of a picture, read at the first
// enlargement or, not read there, at the second (screen_words.h); `lines`
// are the first reading's. An empty line when neither reads it.
inline Line phraseIn(const std::string& picture, const Box& part, const std::string& phrase, bool whole, bool selected,
                     std::vector<Line>& lines)
{
    lines = linesIn(picture, part, selected);
    const Line found = lineReading(lines, phrase, whole);
    if (found.box.width > 0)
        return found;
    return lineReading(linesIn(picture, part, selected, qantest::kSecondEnlargement), phrase, whole);
}

// The person's eye on one part of the screen: the step's picture taken
// anew until the phrase is read there; its line, empty when it is not
// read within the time (the lines read last in `seen`).
inline Line readOff(const MakeRunWalk& walk, const std::string& step, const Box& part, const std::string& phrase,
             bool whole = false, std::chrono::seconds within = kStepWithin, std::string* seen = nullptr)
{
    Line found;
    std::vector<Line> lines;
    const std::string why = qantest::waitUnlessLost(
        [&] {
            walk.shoot(step);
            found = phraseIn(pictureOf(walk, step), part, phrase, whole, false, lines);
            return found.box.width > 0;
        },
        within, [&] { return walk.lost(); });
    if (seen)
        *seen = shownLines(lines);
    return found;
}

// Until the program has taken in the clicks, wheel turns and keys sent to
// it so far, and what they set off: a program's events come in one queue,
// so its window of the title (the designer's, the desktop's) answers for
// all its windows.
inline void takenIn(const MakeRunWalk& walk, const char* program = kDesigner)
{
    if (!walk.screen.caughtUp(walk.screen.shownId(program), std::chrono::seconds(10)))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // its window went with the click
}

// The phrase read off a list that holds more rows than it shows: the
// person reads the rows the list shows, once two pictures read alike (the
// list drawn and still), and, the phrase not among them, turns the wheel
// down over it and reads again once the list shows other rows. A wait for
// the phrase alone ran out on every page of rows that did not hold it.
// The list turns as the program takes the notches in: a row read off a
// picture taken before that is no longer where the click meets the list
// (on a loaded machine the walk gave its entry the command "User
// preferences", further down the list, and the entry opened no search).
inline Line readOffScrolling(const MakeRunWalk& walk, const std::string& step, const Box& list, const std::string& phrase,
                      bool whole, std::string* seen)
{
    Line found;
    std::string turnedFrom, read;
    for (int turn = 0; turn < kWheelTurns; ++turn) {
        std::string last;
        const std::string why = qantest::waitUnlessLost(
            [&] {
                walk.shoot(step);
                std::vector<Line> lines;
                found = phraseIn(pictureOf(walk, step), list, phrase, whole, false, lines);
                last = std::exchange(read, shownLines(lines));
                return !lines.empty() && read == last && (found.box.width > 0 || read != turnedFrom);
            },
            kStepWithin, [&] { return walk.lost(); });
        *seen = read;
        if (found.box.width > 0 || !why.empty())
            return found;
        turnedFrom = read;
        for (int notch = 0; notch < 3; ++notch)
            walk.screen.click(list.centreX(), list.centreY(), kWheelDown);
        takenIn(walk);
    }
    return {};
}

// The phrase read off a list's selected row, light on its dark band.
inline Line readOffSelected(const MakeRunWalk& walk, const std::string& step, const Box& list, const std::string& phrase,
                     std::string* seen)
{
    Line found;
    std::vector<Line> lines;
    qantest::waitUnlessLost(
        [&] {
            walk.shoot(step);
            found = phraseIn(pictureOf(walk, step), list, phrase, false, true, lines);
            return found.box.width > 0;
        },
        kStepWithin, [&] { return walk.lost(); });
    *seen = shownLines(lines);
    return found;
}

// A click in the middle of what was read, once the program that shows it
// has taken it in.
inline void clickOn(const MakeRunWalk& walk, const Line& line, const char* program = kDesigner)
{
    walk.screen.click(line.box.centreX(), line.box.centreY());
    takenIn(walk, program);
}

// The designer's window (not the program's frame of the same title) once
// it shows where it stays; its place on the screen. A window is mapped, then
// sized and placed: its place counts once it is the same after the designer
// has caught up with what it was doing (the steps read and click every part
// of the window from that place).
inline Box designerWindow(const MakeRunWalk& walk)
{
    Box place;
    const auto settled = [&] {
        const std::string id = walk.screen.shownId(kDesigner);
        place = boxOf(walk.screen.geometryOf(id));
        if (place.width < kDesignerLeastWidth || !walk.screen.caughtUp(id, std::chrono::seconds(10)))
            return false;
        const Box again = boxOf(walk.screen.geometryOf(id));
        return again.x == place.x && again.y == place.y && again.width == place.width && again.height == place.height;
    };
    const std::string why = qantest::waitUnlessLost(settled, std::chrono::seconds(MakeRunWalk::kStartSeconds),
                                                    [&] { return walk.lost(); });
    EXPECT_EQ(why, "") << "the designer did not open:\n" << walk.screen.windows() << walk.said();
    return why.empty() ? place : Box{};
}

// The texts read whole in a part of a window, from one picture taken anew
// until all of them are read there, each at one enlargement or the other: a
// control cut by its window's edge, or too narrow for its text, is not read
// as its text at either.
inline void expectReadWhole(const MakeRunWalk& walk, const std::string& step, const Box& window, const Box& part,
                     const std::vector<std::string>& texts)
{
    std::vector<Line> lines, again;
    const auto lineOfText = [&](const std::string& t) {
        const Line l = lineReading(lines, t, false);
        return l.box.width > 0 ? l : lineReading(again, t, false);
    };
    const auto allRead = [&] {
        walk.shoot(step);
        const std::string picture = pictureOf(walk, step);
        lines = linesIn(picture, part);
        again.clear();
        const auto read = [&](const std::string& t) { return lineOfText(t).box.width > 0; };
        if (std::all_of(texts.begin(), texts.end(), read))
            return true;
        again = linesIn(picture, part, false, qantest::kSecondEnlargement);
        return std::all_of(texts.begin(), texts.end(), read);
    };
    qantest::waitUnlessLost(allRead, kStepWithin, [&] { return walk.lost(); });
    for (const std::string& t : texts) {
        const Line l = lineOfText(t);
        EXPECT_GT(l.box.width, 0) << step << ": \"" << t << "\" is not read whole; read:" << shownLines(lines)
                                  << "\nand enlarged further:" << shownLines(again);
        if (l.box.width > 0) {
            EXPECT_TRUE(l.box.inside(window)) << step << ": \"" << t << "\" lies outside its window";
        }
    }
}

// The window lies on the screen, and the buttons along its foot are read
// whole inside it.
inline void expectOnScreenWithButtons(const MakeRunWalk& walk, const std::string& step, const Box& window,
                               const std::vector<std::string>& buttons)
{
    const Box screen{0, 0, qantest::VirtualDisplay::kWidth, qantest::VirtualDisplay::kHeight};
    EXPECT_TRUE(window.inside(screen)) << step << ": the window " << qantest::text(window) << " leaves the screen";
    expectReadWhole(walk, step, window, {window.x, window.bottom() - 44, window.width, 44}, buttons);
}

// A row of the designer's tree clicked, as the person opens an item (a
// click selects it and the designer opens it), until the row below it
// that the opening shows is read; false when it never is.
inline bool openRow(const MakeRunWalk& walk, const Box& tree, const std::string& row, const std::string& shows,
             const std::string& step)
{
    std::string seen;
    for (int click = 0; click < 3; ++click) {
        const Line at = readOff(walk, step, tree, row, true, kStepWithin, &seen);
        if (at.box.width == 0) {
            ADD_FAILURE() << "the tree shows no row \"" << row << "\"; read:" << seen << walk.said();
            return false;
        }
        clickOn(walk, at);
        // Once opened, the row's first child shows below it.
        const Line child = readOff(walk, step, {tree.x, at.box.bottom(), tree.width, tree.bottom() - at.box.bottom()},
                                   shows, false, std::chrono::seconds(30), &seen);
        if (child.box.width > 0)
            return true;
        if (!walk.lost().empty())
            break;
    }
    ADD_FAILURE() << "a click on \"" << row << "\" did not open it to show \"" << shows << "\"; read:" << seen
                  << walk.said();
    return false;
}

// The id of a list or menu a program shows without a title of its own;
// empty while none shows.
inline std::string untitledOf(const MakeRunWalk& walk, const std::string& program)
{
    // The toolkit keeps such a window when it closes, unmapped.
    const std::string id = walk.screen.idOf("\"" + program + "\": (\"" + program + "\" \"" + program + "\")");
    return !id.empty() && walk.screen.viewable(id) ? id : std::string();
}

// The designer, started as the README says, on make run's data home, once
// the desktop make run opens has shown (a desktop shown after it lies over
// it, as on a loaded machine); what it wrote goes with a failing step's
// report.
inline void startDesigner(MakeRunWalk& walk, std::unique_ptr<qantest::Child>& designer)
{
    ASSERT_GT(walk.shown(kDesktop)[2], 0) << "the desktop did not open" << walk.said();
    designer = std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/QanCfgSv"},
                                                walk.programEnvironment({{"LSAN_OPTIONS", "suppressions=" QAN_QT_LEAKS}}));
    walk.moreSaid = [&designer] { return designer ? "\nthe designer wrote:\n" + designer->output() : std::string(); };
}

} // namespace qantest::designerwalk
