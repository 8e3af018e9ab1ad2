// viewer/app/tests/walk_test.cpp — the viewer on a virtual display as `make
// run` installs it: "lumoview /INSTALL" on a data home of its own, then the
// program from the build's folder. Its main window is captured and read as a
// person sees it (the menu bar, the toolbar and the status bar inside the
// window, apart from each other, their texts whole); each menu of the menu
// bar is opened by a click and seen open; Options > Menu Items opens its
// dialog by clicks, Close closes it, and File > Exit ends the viewer, which
// writes its settings on the way out. Started with a document (an AFP that
// FOP wrote, a TIFF of two pages), it shows page 1 in a window over the
// documents' area as the engine itself draws it, with "1 of 2" beside it;
// the End key turns it to page 2 ("2 of 2"), and File > Open with a path
// typed into its dialog opens a second document in a window of its own. A
// rectangle picked from the Annotate menu and dragged on the page is saved
// when the closing document asks, and shows again when the file is reopened;
// a note inserted from the Edit menu is typed where the page was clicked;
// the Options dialog shows the thumbnail bar with the pages' pictures, and
// an annotation's right-button menu deletes it.
// On the suite that `make run` starts, the desktop's View of a TIFF and of
// an AFP added to the library opens each in the viewer at page 1.

#include "platform/spooler/tests/privatecupsd.h"
#include "tests/support/childprocess.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/screen_words.h"
#include "tests/support/stopped_clean.h"
#include "tests/support/virtual_screen.h"

#include "platform/com.h"
#include "platform/gdisurface.h"
#include "platform/module.h"
#include "platform/slot.h"
#include "tests/support/testing.h"
#include "viewer/automation/handover.h"
#include "viewer/document/summary.h"
#include "platform/window.h"
#include "viewer/engines/manager/imageeng.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace viewerwalk {

// What the viewer wrote, and how it ended if it did (a start that handed its
// file to another viewer ends at once, with no window and nothing written).
std::string toldByTheViewer(qantest::Child* viewer)
{
    if (!viewer)
        return "\nlumoview wrote:\n";
    const std::string ended = viewer->endedHow();
    return "\nlumoview wrote:\n" + viewer->output() + (ended.empty() ? "(still running)\n" : "(" + ended + ")\n");
}

namespace fs = std::filesystem;
using qantest::Child;
using qantest::VirtualScreen;

constexpr const char* kTitle = "Tq5 Corvane Viewer";
constexpr const char* kDialogTitle = "Menu Items";
constexpr const char* kWalk = "viewer-walk";
constexpr unsigned long kEscape = 0xff1b;
// The titles of the main window's menu bar with or without a document, in
// their order.
constexpr const char* kMenuTitles[] = {"File", "View", "Options", "Help"};
// The viewer takes in a click, a key or a close sent to it, and what it set
// off, within this on two loaded cores (VirtualDisplay::caughtUp).
constexpr std::chrono::seconds kTakenInWithin{30};

using qantest::Box;
using qantest::listed;
using qantest::text;
using qantest::Word;
using qantest::wordsIn;
using qantest::wordStarting;

// The windows the program's widgets have inside a window (every widget of
// the program is a window of its own) that show and hold no other shown
// window: the controls a person sees, from the window's top left corner.
std::vector<Box> shownControls(const VirtualScreen& screen, const std::string& id, const Box& onScreen)
{
    const std::string tree =
        qantest::commandOutput(VirtualScreen::kLook + "xwininfo -display " + screen.name() + " -id " + id + " -tree");
    struct Node {
        std::size_t depth;
        Box box;
    };
    std::vector<Node> nodes;
    std::istringstream lines(tree);
    bool below = false;   // past the window's own line
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find("0x");
        if (start == std::string::npos || line.find("window id") != std::string::npos ||
            line.find("Window id") != std::string::npos) {
            below = below || line.find("Window id") != std::string::npos;
            continue;
        }
        if (!below)
            continue;
        const std::string child = line.substr(start, line.find(' ', start) - start);
        if (!screen.viewable(child))
            continue;
        // "  800x24+0+0  +0+0": size, place in the parent, place on the screen.
        Box b;
        int inX = 0, inY = 0;
        const std::size_t geometry = line.find_last_of(')');
        if (geometry == std::string::npos ||
            std::sscanf(line.c_str() + geometry + 1, " %dx%d+%d+%d +%d+%d", &b.width, &b.height, &inX, &inY, &b.x,
                        &b.y) != 6)
            continue;
        b.x -= onScreen.x;
        b.y -= onScreen.y;
        nodes.push_back({start, b});
    }
    std::vector<Box> leaves;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (i + 1 == nodes.size() || nodes[i + 1].depth <= nodes[i].depth)
            leaves.push_back(nodes[i].box);
    return leaves;
}

// The words read in each of the boxes of a picture, inside their frames;
// where a word starting with each of the starts is not read among them, the
// boxes are read again at the second enlargement (screen_words.h), and that
// reading is given where it reads them all.
std::vector<Word> wordsInEach(const std::string& picture, const std::vector<Box>& boxes,
                              const std::vector<std::string>& starts = {})
{
    const auto readAt = [&](int enlargement) {
        std::vector<Word> all;
        for (const Box& b : boxes) {
            if (b.width <= 8 || b.height <= 8)
                continue;
            const std::vector<Word> some =
                wordsIn(picture, {b.x + 3, b.y + 3, b.width - 6, b.height - 6}, 0, false, enlargement);
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    };
    const auto holdsEach = [&](const std::vector<Word>& words) {
        return std::all_of(starts.begin(), starts.end(),
                           [&](const std::string& start) { return wordStarting(words, start) != nullptr; });
    };
    std::vector<Word> first = readAt(qantest::kFirstEnlargement);
    if (holdsEach(first))
        return first;
    std::vector<Word> second = readAt(qantest::kSecondEnlargement);
    return holdsEach(second) ? second : first;
}

// The id of a shown window of the program without a title of its own whose
// top left corner lies near the point (an open menu, which drops down from
// its title), empty when none shows.
std::string openMenu(const VirtualScreen& screen, const std::string& mainId, int x, int y)
{
    std::istringstream lines(screen.windows());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find("0x");
        if (start == std::string::npos || line.find("\"qan\": (\"qan\" \"qan\")") == std::string::npos)
            continue;
        const std::string id = line.substr(start, line.find(' ', start) - start);
        Box b;
        const std::size_t geometry = line.find_last_of(')');
        if (id == mainId ||
            std::sscanf(line.c_str() + geometry + 1, " %dx%d+%d+%d", &b.width, &b.height, &b.x, &b.y) != 4 ||
            std::abs(b.x - x) > 20 || std::abs(b.y - y) > 8 || b.height < 16)
            continue;
        if (screen.viewable(id))
            return id;
    }
    return {};
}

// A menu's picture within its frame, whose lines the reader would take for letters.
Box insideFrame(const Box& menu) { return {3, 3, menu.width - 6, menu.height - 6}; }

Box placeOf(const VirtualScreen& screen, const std::string& id)
{
    const std::string info = qantest::commandOutput(VirtualScreen::kLook + "xwininfo -display " + screen.name() + " -id " + id);
    Box b;
    const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
    int* out[] = {&b.x, &b.y, &b.width, &b.height};
    for (int i = 0; i < 4; ++i)
        if (const std::size_t at = info.find(keys[i]); at != std::string::npos)
            *out[i] = std::atoi(info.c_str() + at + std::strlen(keys[i]));
    return b;
}

// The window holding the window of the id on the display.
std::string parentOf(const VirtualScreen& screen, const std::string& id)
{
    const std::string info = qantest::commandOutput(VirtualScreen::kLook + "xwininfo -display " + screen.name() + " -tree -id " + id);
    const std::string key = "Parent window id: ";
    const std::size_t at = info.find(key);
    return at == std::string::npos ? std::string() : info.substr(at + key.size(), info.find_first_of(" \n", at + key.size()) - at - key.size());
}

// A picture of one window, as the X server shows it.
std::string capture(const VirtualScreen& screen, const std::string& id, const std::string& step)
{
    fs::create_directories(qantest::screenshotFolder());
    const std::string file = qantest::screenshotPath(std::string(kWalk) + "-" + step + ".png");
    qantest::commandOutput(VirtualScreen::kLook + "import -display " + screen.name() + " -window " + id + " '" + file + "'");
    return file;
}

using FindWord = std::function<const Word*(const std::vector<Word>&)>;

// The main window's menu bar read off a picture, every title there is on
// each of its menu bars among its words where one enlargement or the other
// reads them all (screen_words.h): the titles looked for later, "View" among
// them, are read as they stand.
std::vector<Word> menuTitlesIn(const std::string& picture, const Box& bar)
{
    return qantest::wordsReading(picture, bar, [](const std::vector<Word>& words) {
        return std::all_of(std::begin(kMenuTitles), std::end(kMenuTitles),
                           [&](const char* title) { return wordStarting(words, title) != nullptr; });
    });
}

FindWord starting(const std::string& start)
{
    return [start](const std::vector<Word>& words) { return wordStarting(words, start); };
}

// The word that starts so, read where the menu's other item shows too: the
// item is read off the menu itself, not off what lay under it. The File
// menu's place showed the toolbar's Open once on loaded cores though the
// viewer had caught up with the menu's showing, and the click there met New.
FindWord startingBeside(const std::string& start, const std::string& beside)
{
    return [start, beside](const std::vector<Word>& words) {
        return wordStarting(words, beside) ? wordStarting(words, start) : nullptr;
    };
}

// The words of an open menu's picture (taken as the step) once `find` finds
// its word among them: a menu taken before it has painted shows no words,
// or what lay under it on the screen (the thumbnails once, which the View
// menu's Rotate 90 was looked for in), and is taken again while it stays
// open. Each picture is taken once the viewer has caught up with the
// menu's showing: what lay under the File menu is the toolbar's Open,
// which a picture taken before the menu painted found as the menu's item,
// and the click there met another item. The word found, or none;
// `picture`, when given, the last picture.
const Word* wordOnceShown(const VirtualScreen& screen, const std::string& menu, const Box& place,
                          const std::string& step, const FindWord& find, std::vector<Word>* words,
                          std::string* picture = nullptr)
{
    const Word* found = nullptr;
    qantest::waitUntil(
        [&] {
            screen.caughtUp(menu, std::chrono::seconds(10));
            const std::string taken = capture(screen, menu, step);
            if (picture)
                *picture = taken;
            *words = qantest::wordsReading(taken, insideFrame(place),
                                           [&](const std::vector<Word>& read) { return find(read) != nullptr; });
            found = find(*words);
            return found || !screen.viewable(menu);
        },
        std::chrono::seconds(20));
    return found;
}

// A click on the word of the main window's menu bar, repeated until a menu
// shows (a busy display may lose the first); the menu's id.
std::string menuByClick(const VirtualScreen& screen, const qantest::Hand& hand, const std::string& mainId,
                        const Word& title, int menuBarBottom)
{
    const Box main = placeOf(screen, mainId);
    for (int attempt = 0; attempt < 5; ++attempt) {
        screen.click(main.x + title.box.centreX(), main.y + title.box.centreY());
        std::string id;
        if (qantest::waitUntil(
                [&] { return !(id = openMenu(screen, mainId, main.x + title.box.x, main.y + menuBarBottom)).empty(); },
                std::chrono::seconds(10)))
            return id;
    }
    hand.picture("no-menu");
    ADD_FAILURE() << "no menu opened by " << title.text << ":\n" << screen.windows();
    return {};
}

// The item that starts so of the menu under the title, opened by a click and
// clicked; false when the menu or the item does not show.
bool clickMenuItem(const VirtualScreen& screen, const qantest::Hand& hand, const std::string& mainId,
                   const Word& title, int menuBarBottom, const std::string& start, const std::string& step)
{
    const std::string menu = menuByClick(screen, hand, mainId, title, menuBarBottom);
    if (menu.empty())
        return false;
    const Box place = placeOf(screen, menu);
    std::vector<Word> items;
    const Word* item = wordOnceShown(screen, menu, place, step, starting(start), &items);
    EXPECT_TRUE(item) << start << " not in" << listed(items);
    if (!item)
        return false;
    screen.click(place.x + item->box.centreX(), place.y + item->box.centreY());
    return true;
}

// The controls a dialog shows lie inside it and apart from each other.
void expectLaidOut(const std::vector<Box>& controls, const Box& inDialog)
{
    for (std::size_t a = 0; a < controls.size(); ++a) {
        EXPECT_TRUE(controls[a].inside(inDialog)) << text(controls[a]);
        for (std::size_t b = a + 1; b < controls.size(); ++b)
            EXPECT_FALSE(controls[a].meets(controls[b])) << text(controls[a]) << " overlaps " << text(controls[b]);
    }
}

// The main window's menu bar: the widget across its top.
Box menuBarOf(const VirtualScreen& screen, const std::string& mainId)
{
    const Box main = placeOf(screen, mainId);
    for (const Box& b : shownControls(screen, mainId, main))
        if (b.y == 0 && b.width == main.width)
            return b;
    return {};
}

class ViewerWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen.keyboard())
            GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
        home = qantest::freshFolder("viewer-walk-home");
        const std::string program = plat::moduleFolder() + "/lumoview";
        const std::vector<std::pair<std::string, std::string>> common{
            {"QAN_HOME", home.string()},
            {"VUZOZARO", ""},
            {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"}};
        // Installed as make run installs it, without a window.
        auto installing = common;
        installing.push_back({"QAN_UI", "headless"});
        Child install({program, "/INSTALL"}, qantest::environmentWith(installing));
        ASSERT_EQ(install.endWithin(120, SIGKILL), 0) << install.output();
        // Then started from the build's folder on the display, each of its
        // widgets a window of its own, so that the display tells where they lie.
        auto showing = common;
        showing.insert(showing.end(), {{"DISPLAY", screen.name()},
                                       {"QT_QPA_PLATFORM", "xcb"},
                                       {"QAN_UI", ""},
                                       {"QT_USE_NATIVE_WINDOWS", "1"}});
        viewer = std::make_unique<Child>(std::vector<std::string>{program}, qantest::environmentWith(showing));
    }
    void TearDown() override
    {
        if (viewer)
            viewer->endWithin(0, SIGKILL);
    }

    qantest::Hand hand() const
    {
        return {screen, kWalk, [this] { return toldByTheViewer(viewer.get()); }};
    }
    std::string openByClick(const std::string& mainId, const Word& title, int menuBarBottom)
    {
        return menuByClick(screen, hand(), mainId, title, menuBarBottom);
    }

    VirtualScreen screen;
    fs::path home;
    std::unique_ptr<Child> viewer;
};

// A grey picture, one byte a pixel.
struct Grey {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    bool ink(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 128; }
};

// The part of a picture file as ImageMagick reads it, one byte a pixel of
// what the conversion makes of its colours.
Grey partOf(const std::string& picture, const Box& part, const std::string& conversion)
{
    const std::string pgm = qantest::commandOutput(VirtualScreen::kLook + "convert '" + picture + "' -crop " +
                                                   text(part) + " +repage -strip " + conversion + " -depth 8 pgm:-");
    Grey g;
    int maxval = 0, used = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &used) != 3)
        return g;
    g.pixels.assign(pgm.begin() + used + 1, pgm.end());
    if (g.pixels.size() != static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height))
        g = {};
    return g;
}

// The part of a picture file in grey.
Grey greyOf(const std::string& picture, const Box& part) { return partOf(picture, part, "-colorspace Gray"); }

TEST_F(ViewerWalk, TheMainWindowItsMenusAndTheMenuItemsDialogAreThereForClicks)
{
    const auto shown = hand().shown(kTitle);
    ASSERT_GT(shown[2], 0);
    const std::string mainId = screen.shownId(kTitle);
    const Box window{0, 0, shown[2], shown[3]};
    EXPECT_GE(shown[0], 0);
    EXPECT_GE(shown[1], 0);
    EXPECT_LE(shown[0] + shown[2], qantest::VirtualDisplay::kWidth);
    EXPECT_LE(shown[1] + shown[3], qantest::VirtualDisplay::kHeight);
    const std::string picture = capture(screen, mainId, "1-main");

    // Where the widgets lie: inside the window and apart, the size grip in
    // the corner too (the status bar leaves room for it).
    std::vector<Box> parts = shownControls(screen, mainId, placeOf(screen, mainId));
    auto isGrip = [&](const Box& b) {
        return b.width <= 20 && b.height <= 20 && b.right() == window.right() && b.bottom() == window.bottom();
    };
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), isGrip), 1) << "one size grip in the corner";
    ASSERT_GE(parts.size(), 10u) << "menu bar, toolbar buttons, documents' area, status panes and the grip";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(parts[i].inside(window)) << text(parts[i]) << " leaves the window " << text(window);
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i].meets(parts[j])) << text(parts[i]) << " overlaps " << text(parts[j]);
    }
    const auto menuBar = std::find_if(parts.begin(), parts.end(), [&](const Box& b) { return b.y == 0 && b.width == window.width; });
    ASSERT_NE(menuBar, parts.end()) << "no menu bar across the window's top";
    const auto area = std::max_element(parts.begin(), parts.end(),
                                       [](const Box& a, const Box& b) { return a.width * a.height < b.width * b.height; });
    std::vector<Box> toolbar, status;
    for (const Box& b : parts) {
        if (b.bottom() <= area->y && b.y >= menuBar->bottom())
            toolbar.push_back(b);
        else if (b.y >= area->bottom() && !isGrip(b))
            status.push_back(b);
    }
    EXPECT_FALSE(toolbar.empty()) << "no toolbar between the menu bar and the documents' area";
    EXPECT_EQ(status.size(), 6u) << "the status bar's panes below the documents' area";
    for (const Box& pane : status)
        EXPECT_EQ(pane.bottom(), window.bottom()) << text(pane);

    // What they say, read whole: the menu titles in the menu bar in order,
    // and each word of the toolbar inside one button.
    const std::vector<Word> titles = menuTitlesIn(picture, *menuBar);
    std::vector<Word> menus;
    for (const char* name : kMenuTitles) {
        const Word* w = wordStarting(titles, name);
        ASSERT_TRUE(w) << name << " is not read in the menu bar:" << listed(titles);
        EXPECT_EQ(w->text, name) << "the title is cut";
        EXPECT_TRUE(w->box.inside(*menuBar)) << name;
        if (!menus.empty()) {
            EXPECT_GT(w->box.x, menus.back().box.right()) << name << " after " << menus.back().text;
        }
        menus.push_back(*w);
    }
    // Each button of the toolbar reads as words that end before its edges;
    // the comment bar's row below it shows a picture on each button.
    const int firstRow = std::min_element(toolbar.begin(), toolbar.end(), [](const Box& a, const Box& b) {
                             return a.y < b.y;
                         })->y;
    int commentButtons = 0;
    for (const Box& button : toolbar) {
        const Box inner{button.x + 3, button.y + 3, button.width - 6, button.height - 6};
        if (button.y > firstRow) {
            const Grey face = greyOf(picture, inner);
            ASSERT_GT(face.width, 0) << text(button);
            const long drawn = std::count_if(face.pixels.begin(), face.pixels.end(), [&](std::uint8_t p) {
                return std::abs(int(p) - int(face.pixels.front())) > 40;
            });
            EXPECT_GT(drawn, 10) << "no picture on the comment bar's button at " << text(button);
            ++commentButtons;
            continue;
        }
        std::vector<Word> label = wordsIn(picture, inner);
        // Its edges read as bars: only words with letters count.
        label.erase(std::remove_if(label.begin(), label.end(),
                                   [](const Word& w) {
                                       return std::none_of(w.text.begin(), w.text.end(),
                                                           [](unsigned char c) { return std::isalpha(c); });
                                   }),
                    label.end());
        EXPECT_FALSE(label.empty()) << "nothing read on the button at " << text(button);
        for (const Word& w : label)
            EXPECT_TRUE(w.box.x > inner.x && w.box.right() < inner.right())
                << "\"" << w.text << "\" at " << text(w.box) << " is cut by its button at " << text(button);
    }
    EXPECT_GE(commentButtons, 10) << "the comment bar's tools below the toolbar";

    // Each menu opens under its title at a click, shows its commands and
    // closes with Esc.
    const char* firstItem[] = {"Open", "Toolbar", "Menu", "About"};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        const std::string menu = openByClick(mainId, menus[i], menuBar->bottom());
        ASSERT_FALSE(menu.empty());
        const Box place = placeOf(screen, menu);
        std::vector<Word> items;
        EXPECT_TRUE(wordOnceShown(screen, menu, place, "2-menu-" + menus[i].text, starting(firstItem[i]), &items))
            << menus[i].text << ":" << listed(items);
        if (i + 1 == menus.size() || menus[i].text != "Options") {
            screen.press(kEscape);
            EXPECT_TRUE(qantest::waitUntil([&] { return !screen.viewable(menu); }, std::chrono::seconds(20)))
                << menus[i].text << " stays open";
            continue;
        }
        // Options > Menu Items: the dialog, by a click on its item.
        const Word* item = wordStarting(items, "Menu");
        ASSERT_TRUE(item);
        screen.click(place.x + item->box.centreX(), place.y + item->box.centreY());
        const auto dialog = hand().shown(kDialogTitle);
        ASSERT_GT(dialog[2], 0);
        const std::string dialogId = screen.shownId(kDialogTitle);
        const std::string dialogPicture = capture(screen, dialogId, "3-menu-items");
        const Box inDialog{0, 0, dialog[2], dialog[3]};
        const Box dialogPlace = placeOf(screen, dialogId);
        const std::vector<Box> controls = shownControls(screen, dialogId, dialogPlace);
        EXPECT_GE(controls.size(), 3u) << "the list's rows, the check box and Close";
        expectLaidOut(controls, inDialog);
        const std::vector<Word> said = wordsInEach(dialogPicture, controls, {"File", "Close"});
        EXPECT_TRUE(wordStarting(said, "File")) << "the list shows the menus:" << listed(said);
        const Word* close = wordStarting(said, "Close");
        ASSERT_TRUE(close) << listed(said);
        ASSERT_TRUE(hand().clickIn(kDialogTitle, close->box.centreX(), close->box.centreY()));
        ASSERT_TRUE(hand().gone(kDialogTitle));
    }

    // File > Exit ends the viewer, which keeps its settings for the next start.
    const std::string file = openByClick(mainId, menus[0], menuBar->bottom());
    ASSERT_FALSE(file.empty());
    const Box place = placeOf(screen, file);
    const std::vector<Word> items = qantest::wordsStartingEach(capture(screen, file, "4-file"), insideFrame(place), {"Exit"});
    const Word* exitItem = wordStarting(items, "Exit");
    ASSERT_TRUE(exitItem) << listed(items);
    screen.click(place.x + exitItem->box.centreX(), place.y + exitItem->box.centreY());
    EXPECT_EQ(viewer->endWithin(60, SIGKILL), 0) << viewer->output();
    viewer.reset();
    EXPECT_TRUE(fs::exists(home / "lumoview.stg"));
}

// ---- the viewer with a document ----

// The part of a picture that holds ink, and its share of the picture in per cent.
Box inkBox(const Grey& g, long* percent = nullptr)
{
    int left = g.width, top = g.height, right = 0, bottom = 0;
    long inked = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
                ++inked;
            }
    if (percent)
        *percent = g.width > 0 && g.height > 0 ? inked * 100 / (long(g.width) * g.height) : 0;
    return left < right ? Box{left, top, right - left, bottom - top} : Box{};
}

// Page n of a file as the MO:DCA engine draws it at a zoom in per cent (at
// 100 one page pixel is one screen pixel).
Grey engineDrawing(const std::string& path, std::uint16_t n, int zoom, std::string* error)
{
    void* library = dlopen(QAN_ORVBR_ENGINE, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *error = dlerror();
        return {};
    }
    auto fn = [&](const char* name) { return dlsym(library, name); };
    const auto instance = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngInit"))(qzimg::kEngineVersion);
    const auto doc = reinterpret_cast<std::uint32_t (*)(std::uint32_t)>(fn("ImageEngInitDocument"))(instance);
    const auto file = reinterpret_cast<std::uint32_t (*)(std::uint32_t, const char*, const char*)>(
        fn("ImageEngInitFile"))(instance, path.c_str(), nullptr);
    Grey g;
    if (reinterpret_cast<std::int32_t (*)(std::uint32_t, std::uint32_t)>(fn("ImageEngAddFileToDocument"))(doc, file) != 1) {
        *error = "the engine does not take " + path;
        return g;
    }
    const auto page = reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint16_t)>(fn("ImageEngInitPage"))(doc, n);
    if (!page) {
        *error = "no page " + std::to_string(n);
        return g;
    }
    QzSizeRecord size = reinterpret_cast<QzSizeRecord (*)(std::uint32_t)>(fn("ImageEngGetPageSize"))(page);
    size = {size.x * zoom / 100, size.y * zoom / 100};
    const auto id = reinterpret_cast<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>(
        fn("ImageEngRectOfPageToBitmap"))(page, nullptr, size);
    plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(id).release();
    if (bitmap) {
        plat::gdi::bitmapSize(bitmap, g.width, g.height);
        std::unique_ptr<plat::gdi::Dc> dc(plat::gdi::Dc::createMemory(plat::gdi::DeviceKind::trueColour));
        dc->select(bitmap);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const std::uint32_t c = dc->pixel(x, y);
                g.pixels.push_back(static_cast<std::uint8_t>(((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3));
            }
        dc->select(nullptr);
        plat::gdi::deleteObject(bitmap);
    } else {
        *error = "the engine drew no bitmap";
    }
    reinterpret_cast<std::int32_t (*)(std::uint32_t)>(fn("ImageEngDeInitPage"))(page);
    return g;
}

// How many pixels of the screen's picture, from (dx, dy) on, differ in ink
// from the page's top left part of the same size; and how many of them are
// ink on the page.
struct Match {
    long differing = 0, inked = 0, compared = 0;
};
Match compare(const Grey& screen, const Grey& page, int dx, int dy)
{
    Match m;
    const int w = std::min(screen.width - dx, page.width), h = std::min(screen.height - dy, page.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool ink = page.ink(x, y);
            m.inked += ink ? 1 : 0;
            m.differing += ink != screen.ink(x + dx, y + dy) ? 1 : 0;
            ++m.compared;
        }
    return m;
}

// The viewer shows its main window and the file's document window, titled
// with the file's name: the main window's id and place, and the document's
// place in it (empty when it does not show).
Box documentArea(const VirtualScreen& screen, const qantest::Hand& hand, const std::string& file, std::string* mainId,
                 Box* main)
{
    const std::string name = fs::path(file).filename().string();
    if (hand.shown(kTitle)[2] <= 0 || hand.shown(name)[2] <= 0)
        return {};
    *mainId = screen.shownId(kTitle);
    *main = placeOf(screen, *mainId);
    const Box document = placeOf(screen, screen.shownId(name));
    return {document.x - main->x, document.y - main->y, document.width, document.height};
}

// The main window (main, on the screen) as the screen shows it, taken from
// the screen's picture: the whole of what lies there, the document windows
// inside it too.
std::string seenOnScreen(const VirtualScreen& screen, const Box& main, const std::string& step)
{
    fs::create_directories(qantest::screenshotFolder());
    const std::string file = qantest::screenshotPath(std::string(kWalk) + "-" + step + ".png");
    qantest::commandOutput(VirtualScreen::kLook + "import -display " + screen.name() + " -window root -crop " +
                           text(main) + " +repage '" + file + "'");
    return file;
}

// The pane's picture against the page from its top left corner, give or
// take the pane's border: the best match.
Match bestMatch(const Grey& seen, const Grey& page)
{
    Match best;
    best.differing = -1;
    for (int dy = 0; dy <= 6; ++dy)
        for (int dx = 0; dx <= 6; ++dx) {
            const Match m = compare(seen, page, dx, dy);
            if (best.differing < 0 || m.differing < best.differing)
                best = m;
        }
    return best;
}

// The main window's picture once the pane (area, in the main window) shows
// the page from its top left corner, within a few seconds, no more than the
// share of its pixels given (in hundredths) differing; the best match seen.
Match shownPage(const VirtualScreen& screen, const Box& main, const Box& area, const Grey& page, const std::string& step,
                std::string* picture, int differingAtMost = 1)
{
    Match best;
    qantest::waitUntil(
        [&] {
            *picture = seenOnScreen(screen, main, "document-" + step);
            best = bestMatch(greyOf(*picture, area), page);
            return best.compared > 0 && best.differing * 100 < best.compared * differingAtMost;
        },
        std::chrono::seconds(20));
    return best;
}

// Two pages of text FOP writes as AFP into the folder, the lines starting
// near the top left.
std::string afpLetter(const fs::path& folder)
{
    std::ofstream(folder / "letter.fo") <<
        R"(<?xml version="1.0"?>
<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format">
 <fo:layout-master-set><fo:simple-page-master master-name="p" page-width="8.5in" page-height="11in" margin="0.3in">
  <fo:region-body/></fo:simple-page-master></fo:layout-master-set>
 <fo:page-sequence master-reference="p"><fo:flow flow-name="xsl-region-body">
  <fo:block font-size="40pt" font-weight="bold">Statement of account</fo:block>
  <fo:block font-size="28pt">Invoice 2041 due in March</fo:block>
  <fo:block font-size="28pt" break-after="page">WWW MMM ### 888</fo:block>
  <fo:block font-size="40pt">Second page</fo:block>
 </fo:flow></fo:page-sequence></fo:root>)";
    const std::string out = (folder / "letter.afp").string();
    EXPECT_EQ(qantest::commandOutput("cd '" + folder.string() + "' && timeout 120 fop -q -fo letter.fo -afp letter.afp >/dev/null 2>&1; echo $?"), "0\n");
    return out;
}

// The pixels of the picture's box whose red, green and blue pass the test.
int pixelsWhere(const std::string& picture, const Box& box, bool (*test)(int r, int g, int b))
{
    const std::string rgb = qantest::commandOutput(VirtualScreen::kLook + "convert '" + picture + "' -crop " +
                                                   text(box) + " +repage -depth 8 rgb:- 2>/dev/null");
    int count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        count += test(static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                      static_cast<unsigned char>(rgb[i + 2]));
    return count;
}
bool dark(int r, int g, int b) { return r + g + b < 3 * 80; }
bool red(int r, int g, int b) { return r > 180 && g < 80 && b < 80; }

// Whether the caption band above a document window (its place in the
// picture) is lit: most of it, its text and buttons left out, is the
// selection's blue.
bool captionLit(const std::string& picture, const Box& window)
{
    const Box band{window.x + 40, window.y - plat::kChildCaptionHeight + 3, 120, plat::kChildCaptionHeight - 6};
    return pixelsWhere(picture, band, [](int r, int, int b) { return b > r + 60; }) > band.width * band.height / 2;
}

class ViewerDocumentWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen.keyboard())
            GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
        folder = qantest::freshFolder("viewer-documents");
    }
    void TearDown() override
    {
        if (viewer)
            viewer->endWithin(0, SIGKILL);
    }
    // The viewer with the file, its pages shown at the zoom (per cent) without
    // fitting; prepare runs on its data home before it starts.
    void start(const std::string& file, int zoom, std::vector<std::pair<std::string, std::string>> more = {},
               const std::function<void()>& prepare = {})
    {
        home = qantest::freshFolder("viewer-document-home");
        if (prepare)
            prepare();
        std::ofstream(home / "lumoview.ini") << "[View Options]\nInitial Fit=NONE\nInitial Zoom=" << zoom << "\n";
        std::vector<std::pair<std::string, std::string>> settings{
            {"QAN_HOME", home.string()},
            {"VUZOZARO", ""},
            {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"},
            {"DISPLAY", screen.name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QAN_UI", ""},
            {"QT_USE_NATIVE_WINDOWS", "1"}};
        settings.insert(settings.end(), more.begin(), more.end());
        viewer = std::make_unique<Child>(std::vector<std::string>{plat::moduleFolder() + "/lumoview", file},
                                         qantest::environmentWith(settings));
    }
    qantest::Hand hand() const
    {
        return {screen, kWalk, [this] { return toldByTheViewer(viewer.get()); }};
    }

    // Whether a box with the program's title comes up holding each of the
    // words within a minute; what it showed goes into read. Each window of
    // the title leaves a picture of its own (the step's name, then a number
    // after the first), so that a box that failed is not drawn over by the
    // main window's.
    bool boxSays(const std::vector<std::string>& words, const std::string& step, std::string& read,
                 const std::string& title = kTitle)
    {
        const auto said = [&] {
            read.clear();
            int taken = 0;
            std::istringstream list(screen.windows());
            for (std::string line; std::getline(list, line);) {
                if (line.find("\"" + title + "\"") == std::string::npos)
                    continue;
                std::istringstream fields(line);
                std::string id;
                fields >> id;
                const Box place = placeOf(screen, id);
                if (place.width <= 0)
                    continue;
                const std::string picture = capture(screen, id, taken++ ? step + "-" + std::to_string(taken) : step);
                const auto holdsEach = [&](const std::vector<Word>& read) {
                    const std::string inIt = listed(read);
                    return std::all_of(words.begin(), words.end(),
                                       [&](const std::string& w) { return inIt.find(w) != std::string::npos; });
                };
                const std::vector<Word> inIt = qantest::wordsReading(picture, {0, 0, place.width, place.height}, holdsEach);
                read += "\n  " + id + ":" + listed(inIt);
                if (holdsEach(inIt))
                    return true;
            }
            return false;
        };
        if (qantest::waitUntil(said, std::chrono::seconds(60)))
            return true;
        // A box mapped but never drawn (black on the screen) by a viewer that
        // still takes its events in is a fault of the drawing, not a hang.
        read += screen.caughtUp(screen.shownId(kTitle), std::chrono::seconds(10)) ? "\n(the viewer answers pings)"
                                                                                : "\n(the viewer answers no ping)";
        return false;
    }

    // The viewer started on the file as start() starts it, its windows and
    // the words of its menu bar as they show; an empty area when they do not.
    struct Shown {
        std::string mainId;
        Box main, area, bar;
        std::vector<Word> titles;
    };
    Shown startShown(const std::string& file, int zoom, std::vector<std::pair<std::string, std::string>> more,
                     const std::string& step)
    {
        start(file, zoom, std::move(more));
        Shown s;
        s.area = documentArea(file, &s.mainId, &s.main);
        if (s.area.width > 0)
            s.bar = menuBarOf(screen, s.mainId);
        if (s.bar.width > 0)
            s.titles = menuTitlesIn(capture(screen, s.mainId, step), s.bar);
        else
            s.area = {};
        return s;
    }
    bool chooseFromMenu(const Shown& s, const std::string& title, const std::string& start, const std::string& step)
    {
        return chooseFromMenu(s.mainId, s.bar, s.titles, title, start, step);
    }

    // The item that starts so in the menu under the title (one of the menu
    // bar's words), chosen by clicks; false when it is not there or the
    // menu stays open.
    bool chooseFromMenu(const std::string& mainId, const Box& bar, const std::vector<Word>& titles,
                        const std::string& title, const std::string& start, const std::string& step)
    {
        const Word* heading = wordStarting(titles, title);
        EXPECT_TRUE(heading) << title << " not in" << listed(titles);
        const std::string menu = heading ? menuByClick(screen, hand(), mainId, *heading, bar.bottom()) : "";
        if (menu.empty())
            return false;
        const Box place = placeOf(screen, menu);
        std::vector<Word> items;
        const Word* item = wordOnceShown(screen, menu, place, step, starting(start), &items);
        EXPECT_TRUE(item) << start << " not in" << listed(items);
        if (!item)
            return false;
        screen.click(place.x + item->box.centreX(), place.y + item->box.centreY());
        return qantest::waitUntil([&] { return !screen.viewable(menu); }, std::chrono::seconds(20));
    }

    // A question of the program: a window of its title beside the main
    // window, with the keyboard; empty while there is none.
    std::string question(const std::string& mainId) const
    {
        std::istringstream list(screen.windows());
        for (std::string line; std::getline(list, line);) {
            const std::size_t id = line.find("0x");
            if (line.find(std::string("\"") + kTitle + "\": (") == std::string::npos || id == std::string::npos)
                continue;
            const std::string window = line.substr(id, line.find(' ', id) - id);
            if (window != mainId && screen.viewable(window) && screen.hasKeyboard(window))
                return window;
        }
        return {};
    }

    std::string afp() { return afpLetter(folder); }
    // Two pages, each a copy of the raster test page.
    std::string tiff()
    {
        const std::string out = (folder / "scan.tif").string();
        EXPECT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + QAN_TIFF_PAGE + ",0 '" + out + "' 2>&1"), "");
        return out;
    }

    Box documentArea(const std::string& file, std::string* mainId, Box* main)
    {
        return viewerwalk::documentArea(screen, hand(), file, mainId, main);
    }
    std::string seenOnScreen(const Box& main, const std::string& step)
    {
        return viewerwalk::seenOnScreen(screen, main, step);
    }
    Match shownPage(const Box& main, const Box& area, const Grey& page, const std::string& step, std::string* picture,
                    int differingAtMost = 1)
    {
        return viewerwalk::shownPage(screen, main, area, page, step, picture, differingAtMost);
    }
    // What the status bar of the main window's picture reads, below the pane,
    // without spaces.
    std::string statusRead(const std::string& mainId, const Box& main, const Box& area, const std::string& picture,
                           std::string* words)
    {
        const std::vector<Word> read = wordsInEach(picture, shownControls(screen, mainId, main));
        std::string status;
        for (const Word& w : read)
            if (w.box.y > area.bottom() - 4)
                status += w.text;
        // The reader takes a lone 1 for an l or an I at times.
        std::replace_if(status.begin(), status.end(), [](char ch) { return ch == 'l' || ch == 'I' || ch == '|'; }, '1');
        *words = listed(read);
        return status;
    }
    // Whether the status bar reads the text (without spaces) in a picture of
    // the main window taken anew until it does, within a few seconds: each
    // widget is a window of its own, the page's and the pane's drawn apart,
    // so a picture that shows a new page may hold the pane before it changed
    // (and the pane shows no text until the viewer enables it when idle).
    bool statusReads(const std::string& text, const std::string& mainId, const Box& main, const Box& area,
                     const std::string& step, std::string* words)
    {
        return qantest::waitUntil(
            [&] {
                return statusRead(mainId, main, area, seenOnScreen(main, "status-" + step), words).find(text) !=
                       std::string::npos;
            },
            std::chrono::seconds(20));
    }

    // File > Open by clicks on the menu bar and the menu; true once its
    // dialog shows.
    bool openDialogByClicks(const std::string& mainId, const std::string& step)
    {
        const Box bar = menuBarOf(screen, mainId);
        if (bar.width <= 0) {
            ADD_FAILURE() << "no menu bar";
            return false;
        }
        const std::vector<Word> titles = menuTitlesIn(capture(screen, mainId, step), bar);
        const Word* fileTitle = wordStarting(titles, "File");
        if (!fileTitle) {
            ADD_FAILURE() << "no File menu: " << listed(titles);
            return false;
        }
        const std::string menu = menuByClick(screen, hand(), mainId, *fileTitle, bar.bottom());
        if (menu.empty())
            return false;
        const Box menuPlace = placeOf(screen, menu);
        std::vector<Word> items;
        const Word* open = wordOnceShown(screen, menu, menuPlace, step + "-file", startingBeside("Open", "New"), &items);
        if (!open) {
            ADD_FAILURE() << "no Open in the File menu: " << listed(items);
            return false;
        }
        screen.click(menuPlace.x + open->box.centreX(), menuPlace.y + open->box.centreY());
        return hand().shown("Open")[2] > 0;
    }

    VirtualScreen screen;
    fs::path folder, home;
    std::unique_ptr<Child> viewer;
};

TEST_F(ViewerDocumentWalk, ShowsPageOneOfTheFileOnItsCommandLineAsTheEngineDrawsIt)
{
    struct Case {
        const char* kind;
        std::string file;
        // The page's pixels from the engine's own drawing, or for a picture
        // from the file itself, as ImageMagick reads it.
        bool fromEngine;
    } cases[] = {{"afp", afp(), true}, {"tiff", tiff(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(fs::exists(c.file));
        start(c.file, 100);
        // The document's window lies over the main window's documents'
        // area, below its bars.
        std::string mainId;
        Box main;
        const Box area = documentArea(c.file, &mainId, &main);
        ASSERT_GT(area.width, 0);
        EXPECT_TRUE(area.inside({0, 0, main.width, main.height})) << text(area) << " in " << text(main);
        EXPECT_GT(area.y, 40) << "below the menu bar and the toolbar";

        // The main window as a person sees it, and in it page 1 at 100 per
        // cent (the picture is let come: the first paint may follow the
        // window).
        std::string error;
        const Grey page = c.fromEngine ? engineDrawing(c.file, 1, 100, &error) : greyOf(c.file + "[0]", {0, 0, 4096, 4096});
        ASSERT_GT(page.width, 0) << error;
        std::string picture;
        const Match best = shownPage(main, area, page, c.kind, &picture);
        EXPECT_GT(best.inked * 100, best.compared) << "the part shown holds ink";
        EXPECT_LT(best.differing * 100, best.compared)
            << best.differing << " of " << best.compared << " pixels differ from the engine's drawing: " << picture;

        // The status bar's page pane tells the page and the count.
        std::string words;
        EXPECT_TRUE(statusReads("1of2", mainId, main, area, c.kind, &words))
            << "no \"1 of 2\" in the status bar:" << words;
        viewer->endWithin(0, SIGKILL);
        viewer.reset();
    }
}

// The keys a person presses reach the page: End turns to the last page (the
// view maps no key to Page Down). Then File > Open, with the path typed into
// its dialog, opens a second document in a window of its own.
TEST_F(ViewerDocumentWalk, EndTurnsToTheLastPageAndFileOpenOpensASecondDocument)
{
    constexpr unsigned long kEnd = 0xff57, kReturn = 0xff0d;
    const std::string file = afp();
    ASSERT_TRUE(fs::exists(file));
    start(file, 100);
    std::string mainId;
    Box main;
    const Box area = documentArea(file, &mainId, &main);
    ASSERT_GT(area.width, 0);
    const std::string name = fs::path(file).filename().string();
    std::string error;
    const Grey first = engineDrawing(file, 1, 100, &error), second = engineDrawing(file, 2, 100, &error);
    ASSERT_GT(second.width, 0) << error;
    std::string picture;
    ASSERT_LT(shownPage(main, area, first, "keys-1", &picture).differing * 100, first.width * first.height)
        << "page 1 first: " << picture;

    // A click on the document's window gives it the keyboard, as a person's
    // would; the key comes once the viewer has taken the click in.
    screen.click(main.x + area.centreX(), main.y + area.centreY());
    ASSERT_TRUE(screen.caughtUp(mainId, kTakenInWithin)) << "the click was not taken in" << viewer->output();
    screen.press(kEnd);
    const Match last = shownPage(main, area, second, "keys-2", &picture);
    EXPECT_GT(last.inked, 1000) << "the part shown holds the page's one line";
    EXPECT_LT(last.differing * 100, last.compared)
        << last.differing << " of " << last.compared << " pixels differ from page 2 as the engine draws it: " << picture;
    const Grey seen = greyOf(picture, area);
    EXPECT_GT(compare(seen, first, 0, 0).differing * 100, last.compared) << "page 1 is still shown: " << picture;
    std::string words;
    EXPECT_TRUE(statusReads("2of2", mainId, main, area, "keys-2", &words)) << "no \"2 of 2\" in the status bar:" << words;

    // File > Open: the path typed into the dialog's file name, Return.
    const fs::path other = folder / "second.tif";
    EXPECT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + other.string() + "' 2>&1"), "");
    ASSERT_TRUE(openDialogByClicks(mainId, "keys-3"));
    hand().type(other.string());
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Open"));
    EXPECT_TRUE(qantest::waitUntil([&] { return screen.shows("second.tif"); }, std::chrono::seconds(30)))
        << "no window for the second document:\n" << screen.windows() << viewer->output();
    EXPECT_TRUE(screen.shows(name)) << "the first document's window went";
    EXPECT_NE(screen.shownId("second.tif"), screen.shownId(name));

    // Both lie inside the documents' area (the window holding a document's
    // window and its caption band), caption and all, the second a step down
    // and right of the first; and they move with the main window.
    const std::string firstId = screen.shownId(name), secondId = screen.shownId("second.tif");
    const Box documents = placeOf(screen, parentOf(screen, parentOf(screen, firstId)));
    const Box one = placeOf(screen, firstId), two = placeOf(screen, secondId);
    for (const Box& b : {one, two}) {
        EXPECT_TRUE(b.inside(documents)) << text(b) << " in " << text(documents);
        EXPECT_GE(b.y - plat::kChildCaptionHeight, documents.y) << text(b) << " in " << text(documents);
    }
    EXPECT_EQ(two.x - one.x, 24);
    EXPECT_EQ(two.y - one.y, 24);
    qantest::commandOutput(VirtualScreen::kLook + "env DISPLAY=" + screen.name() + " xdotool windowmove " + mainId + " " +
                           std::to_string(main.x + 40) + " " + std::to_string(main.y + 30));
    EXPECT_TRUE(qantest::waitUntil([&] { return placeOf(screen, mainId).x == main.x + 40; }, std::chrono::seconds(10)))
        << text(placeOf(screen, mainId));
    const Box oneMoved = placeOf(screen, firstId), twoMoved = placeOf(screen, secondId);
    EXPECT_EQ(oneMoved.x - one.x, 40);
    EXPECT_EQ(oneMoved.y - one.y, 30);
    EXPECT_EQ(twoMoved.x - two.x, 40);
    EXPECT_EQ(twoMoved.y - two.y, 30);
    EXPECT_TRUE(placeOf(screen, secondId).inside(placeOf(screen, mainId)));
}

// File > New, Help > About and Options > Configure Engines, each by its menu
// item and by its key: an untitled document's window, the about box, and the
// engine manager's set-up dialog owned by the main window.
TEST_F(ViewerDocumentWalk, NewAboutAndConfigureEnginesComeByTheirMenuItemsAndKeys)
{
    constexpr unsigned long kControl = 0xffe3, kF1 = 0xffbe, kReturn = 0xff0d;
    constexpr const char* kAbout = "About Tq5 Corvane Viewer";
    constexpr const char* kEngines = "Configure Display Engines";
    const std::string file = tiff();
    const Shown s = startShown(file, 100, {}, "commands-1");
    ASSERT_GT(s.area.width, 0);
    const auto withControl = [&](unsigned long key) {
        screen.key(kControl, true);
        screen.press(key);
        screen.key(kControl, false);
    };
    const auto appears = [&](const std::string& title) {
        return qantest::waitUntil([&] { return screen.shows(title); }, std::chrono::seconds(30));
    };

    ASSERT_TRUE(chooseFromMenu(s, "File", "New", "commands-new"));
    EXPECT_TRUE(appears("Untitled1")) << "no window for the new document:\n" << screen.windows() << viewer->output();
    withControl('n');
    EXPECT_TRUE(appears("Untitled2")) << "Ctrl+N made no document:\n" << screen.windows() << viewer->output();
    EXPECT_TRUE(screen.shows("scan.tif")) << "the document before stays";

    // The about box tells the program's name; Return on its OK closes it.
    ASSERT_TRUE(chooseFromMenu(s, "Help", "About", "commands-about"));
    const auto about = hand().shown(kAbout);
    ASSERT_GT(about[2], 0);
    const std::string aboutId = screen.shownId(kAbout);
    const std::vector<Word> said =
        wordsInEach(capture(screen, aboutId, "commands-about-box"), shownControls(screen, aboutId, placeOf(screen, aboutId)),
                    {"Corvane", "OK"});
    EXPECT_TRUE(wordStarting(said, "Corvane")) << listed(said);
    EXPECT_TRUE(wordStarting(said, "OK")) << listed(said);
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone(kAbout));
    withControl(kF1);
    ASSERT_GT(hand().shown(kAbout)[2], 0) << "Ctrl+F1 shows no about box";
    screen.press(kEscape);
    ASSERT_TRUE(hand().gone(kAbout));

    // The engines' set-up, as the engine manager shows it, over the main window.
    ASSERT_TRUE(chooseFromMenu(s, "Options", "Configure", "commands-engines"));
    ASSERT_GT(hand().shown(kEngines)[2], 0);
    screen.press(kEscape);
    ASSERT_TRUE(hand().gone(kEngines));
    withControl('e');
    ASSERT_GT(hand().shown(kEngines)[2], 0) << "Ctrl+E shows no engine set-up";
    screen.press(kEscape);
    ASSERT_TRUE(hand().gone(kEngines));
    EXPECT_TRUE(screen.shows(kTitle)) << "the viewer ended";
}

// A TIFF the engines cannot decode, handed to the viewer as the desktop's View
// hands it: a box names its compression and the ones the viewer reads, and
// no document window opens.
TEST_F(ViewerDocumentWalk, ATiffInLzwSaysWhichCompressionsTheViewerReads)
{
    const std::string file = (folder / "scan-lzw.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 300x200 xc:white -fill black -draw 'rectangle 30,30 200,150' "
                                     "-depth 8 -type grayscale -compress LZW '" + file + "' 2>&1"),
              "");
    start(file, 100);
    // The box has the program's title, as the main window has.
    std::string read;
    EXPECT_TRUE(boxSays({"LZW", "PackBits"}, "lzw", read))
        << "no box names the compression:" << read << "\n" << screen.windows() << viewer->output();
    EXPECT_FALSE(screen.shows("scan-lzw.tif")) << "a window for a file with no page";
}

// A 16-bit grey scan, which the engines do not draw: the box names its depth
// and the depths the viewer reads, not invalid data, and no window opens.
TEST_F(ViewerDocumentWalk, ATiffOfSixteenBitGreySaysWhichDepthsTheViewerReads)
{
    const std::string file = (folder / "scan-16.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 300x200 xc:white -fill black -draw 'rectangle 30,30 200,150' "
                                     "-depth 16 -type grayscale -compress None '" + file + "' 2>&1"),
              "");
    start(file, 100);
    std::string read;
    EXPECT_TRUE(boxSays({"16", "sample", "palette"}, "sixteen-bits", read))
        << "no box names the depth:" << read << "\n" << screen.windows() << viewer->output();
    EXPECT_FALSE(screen.shows("scan-16.tif")) << "a window for a file with no page";
}

// A bitmap of 32 bits a pixel (a picture with transparency, as image editors
// save one): the box names its depth and the depths the viewer reads, where
// it said the document held invalid data, and no window opens.
TEST_F(ViewerDocumentWalk, ABitmapOfThirtyTwoBitsSaysWhichDepthsTheViewerReads)
{
    const std::string file = (folder / "logo-32.bmp").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 300x200 xc:white -fill black -draw 'rectangle 30,30 200,150' "
                                     "-alpha on '" + file + "' 2>&1"),
              "");
    start(file, 100);
    std::string read;
    EXPECT_TRUE(boxSays({"32", "pixel", "bottom"}, "bitmap-32", read))
        << "no box names the depth:" << read << "\n" << screen.windows() << viewer->output();
    EXPECT_FALSE(screen.shows("logo-32.bmp")) << "a window for a file with no page";
}

// A scan cut short (a copy that broke off): the box says the file is
// incomplete, where it once said "Error 3400.", with the information icon,
// and no window opens.
TEST_F(ViewerDocumentWalk, ATiffCutShortSaysItIsIncompleteAndOpensNoWindow)
{
    const std::string whole = (folder / "whole.tif").string(), file = (folder / "scan-cut.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 300x200 gradient: -depth 8 -compress None '" + whole + "' 2>&1"), "");
    const std::string bytes = qantest::fileContent(whole);
    std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    start(file, 100);
    std::string read;
    EXPECT_TRUE(boxSays({"incomplete", "short"}, "cut-short", read))
        << "no box says the file is incomplete:" << read << "\n" << screen.windows() << viewer->output();
    // Beside the text the information icon, as for every engine error that
    // is not critical (the box once came with none): the corner of the box
    // holds colour, where the box itself is grey.
    const std::string saturation = qantest::commandOutput(
        VirtualScreen::kLook + "convert '" + qantest::screenshotPath(std::string(kWalk) + "-cut-short.png") +
        "' -crop 60x60+0+0 -colorspace HSL -channel G -separate -format '%[fx:maxima]' info: 2>&1");
    EXPECT_GT(std::atof(saturation.c_str()), 0.4) << "the box shows no icon: " << saturation;
    EXPECT_FALSE(screen.shows("scan-cut.tif")) << "a window for a file cut short";
}

// An empty GIF holds no picture: a box says the file cannot be opened, as for
// other files the engines refuse, and no window shows it as a blank page.
TEST_F(ViewerDocumentWalk, AnEmptyGifSaysItCannotBeOpenedAndOpensNoWindow)
{
    const std::string file = (folder / "x.gif").string();
    std::ofstream(file, std::ios::binary).flush();
    ASSERT_TRUE(fs::exists(file));
    start(file, 100);
    std::string read;
    EXPECT_TRUE(boxSays({"cannot", "open", "document"}, "empty-gif", read))
        << "no box says the file cannot be opened:" << read << "\n" << screen.windows() << viewer->output();
    EXPECT_FALSE(screen.shows("x.gif")) << "a window for a file with no picture";
}

// A file that does not open is named in its box above the reason: the
// desktop's View of several documents hands them over one after the other,
// and a box that said only "cannot open this document" or "invalid data"
// left the person to guess which one it was about. A JPEG picture named as a
// TIFF whose data breaks off after its first marker, and a TIFF of 70,000
// pages (each page's directory over one shared strip), more than the viewer
// numbers, which once said only that the document held invalid data.
TEST_F(ViewerDocumentWalk, AFileThatDoesNotOpenIsNamedAboveTheReason)
{
    const std::string picture = (folder / "holiday.tif").string();
    std::ofstream(picture, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    const std::string ledger = (folder / "ledger.tif").string();
    {
        const auto put16 = [](std::string& out, std::uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
        const auto put32 = [&](std::string& out, std::uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); };
        // An 8 by 8 white page, uncompressed, its eight bytes at offset 8.
        const std::uint32_t entries[][4] = {{256, 3, 1, 8}, {257, 3, 1, 8},   {258, 3, 1, 1}, {259, 3, 1, 1},
                                            {262, 3, 1, 0}, {273, 4, 1, 8},   {277, 3, 1, 1}, {278, 3, 1, 8},
                                            {279, 4, 1, 8}};
        constexpr std::uint32_t kPages = 70000, kDirectory = 2 + 9 * 12 + 4;
        std::string bytes("II*\0", 4);
        put32(bytes, 16);
        bytes.append(8, '\0');
        for (std::uint32_t page = 0; page < kPages; ++page) {
            put16(bytes, 9);
            for (const auto& e : entries) {
                put16(bytes, e[0]), put16(bytes, e[1]), put32(bytes, e[2]);
                e[1] == 3 ? (put16(bytes, e[3]), put16(bytes, 0)) : put32(bytes, e[3]);
            }
            put32(bytes, page + 1 < kPages ? 16 + (page + 1) * kDirectory : 0);
        }
        std::ofstream(ledger, std::ios::binary) << bytes;
    }
    ASSERT_EQ(qantest::commandOutput("tiffinfo '" + ledger + "' 2>/dev/null | grep -c 'Image Width: 8'"), "70000\n");
    const struct {
        std::string file, step;
        std::vector<std::string> words;
    } cases[] = {
        {picture, "named-picture", {"holiday", "cannot", "opened", "document"}},
        {ledger, "named-pages", {"ledger", "cannot", "opened", "65,535", "pages"}},
    };
    for (const auto& c : cases) {
        if (viewer)
            viewer->endWithin(0, SIGKILL);
        start(c.file, 100);
        std::string read;
        EXPECT_TRUE(boxSays(c.words, c.step, read))
            << "no box names " << c.file << " and why:" << read << "\n" << screen.windows() << viewer->output();
        EXPECT_EQ(read.find("Invalid"), std::string::npos) << read;
    }
}

// A scan a stranger sent whose header declares 100000 by 100000 pixels over
// eight bytes of PackBits: the page's window says there is not enough memory
// to draw it, where the viewer once took a gigabyte and a half for a blank
// page. File > Open then opens a grey strip 100000 pixels wide, whose page
// says it is too wide and which widths the viewer draws, where it said
// "Error 6307." alone, and then the next file, in the same viewer.
TEST_F(ViewerDocumentWalk, APageTooLargeToDrawSaysWhyAndTheNextFileOpens)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = (folder / "stranger.tif").string();
    ASSERT_EQ(qantest::commandOutput(
                  "/usr/bin/python3 -c \"import struct; e = [(256, 4, 100000), (257, 4, 100000), (258, 3, 1), "
                  "(259, 3, 32773), (262, 3, 0), (273, 4, 8), (278, 4, 100000), (279, 4, 8), (282, 5, 8), "
                  "(283, 5, 8), (296, 3, 2)]; open('" + file + "', 'wb').write(b'II*\\0' + struct.pack('<III', 16, "
                  "200, 1) + struct.pack('<H', len(e)) + b''.join(struct.pack('<HHII', t, y, 1, v) for t, y, v in e) "
                  "+ bytes(4))\" 2>&1"),
              "");
    start(file, 100);
    std::string mainId;
    Box main;
    const Box area = documentArea(file, &mainId, &main);
    ASSERT_GT(area.width, 0) << viewer->output();
    std::string read;
    const bool said = qantest::waitUntil(
        [&] {
            read = listed(qantest::wordsSaying(capture(screen, mainId, "huge-1"), area, {"enough", "memory"}));
            return read.find("enough") != std::string::npos && read.find("memory") != std::string::npos;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(said) << "the page does not say it cannot be drawn:" << read;
    std::string status = qantest::fileContent("/proc/" + std::to_string(viewer->pid()) + "/status");
    const std::size_t peak = status.find("VmHWM:");
    ASSERT_NE(peak, std::string::npos);
    EXPECT_LT(std::atol(status.c_str() + peak + 6), 768L << 10) << "kilobytes held at most:\n" << status;

    // Eight lines of 8-bit grey, uncompressed, each 100000 bytes long.
    const std::string wide = (folder / "wide-strip.tif").string();
    ASSERT_EQ(qantest::commandOutput(
                  "/usr/bin/python3 -c \"import struct; w = 100000; e = [(256, 4, w), (257, 4, 8), (258, 3, 8), "
                  "(259, 3, 1), (262, 3, 1), (273, 4, 8), (278, 4, 8), (279, 4, 8 * w), (282, 5, 8 * w + 8), "
                  "(283, 5, 8 * w + 8), (296, 3, 2)]; open('" + wide + "', 'wb').write(b'II*\\0' + struct.pack('<I', "
                  "16 + 8 * w) + bytes(x * 255 // w for x in range(w)) * 8 + struct.pack('<II', 200, 1) + "
                  "struct.pack('<H', len(e)) + b''.join(struct.pack('<HHII', t, y, 1, v) for t, y, v in e) "
                  "+ bytes(4))\" 2>&1"),
              "");
    ASSERT_EQ(qantest::commandOutput("tiffinfo '" + wide + "' 2>&1 | grep -c 'Image Width: 100000'"), "1\n");
    ASSERT_TRUE(openDialogByClicks(mainId, "huge-2"));
    hand().type(wide);
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Open"));
    ASSERT_TRUE(qantest::waitUntil([&] { return screen.shows("wide-strip.tif"); }, std::chrono::seconds(30)))
        << "no window for the wide strip:\n" << screen.windows() << viewer->output();
    const Box strip = documentArea(wide, &mainId, &main);
    ASSERT_GT(strip.width, 0) << viewer->output();
    const bool told = qantest::waitUntil(
        [&] {
            read = listed(qantest::wordsSaying(capture(screen, mainId, "huge-3"), strip, {" too", " wide", " 65,520"}));
            return read.find(" too@") != std::string::npos && read.find(" wide@") != std::string::npos &&
                   read.find(" 65,520@") != std::string::npos;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(told) << "the page does not say it is too wide and what the viewer draws:" << read;
    EXPECT_EQ(read.find(" 6307"), std::string::npos) << read;

    const fs::path next = folder / "next.tif";
    EXPECT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + next.string() + "' 2>&1"), "");
    ASSERT_TRUE(openDialogByClicks(mainId, "huge-4"));
    hand().type(next.string());
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Open"));
    EXPECT_TRUE(qantest::waitUntil([&] { return screen.shows("next.tif"); }, std::chrono::seconds(30)))
        << "no window for the next file:\n" << screen.windows() << viewer->output();
}

// A file that is not there (moved since the desktop's View, or a name typed
// wrong), handed over as the desktop hands one: the box says so and names it,
// where the text engine's "cannot open this document" sent the person looking
// for a fault in a file that is not there at all.
TEST_F(ViewerDocumentWalk, AFileThatIsNotThereIsSaidToBeMissing)
{
    const std::string file = (folder / "moved-away.tif").string();
    ASSERT_FALSE(fs::exists(file));
    start(file, 100);
    std::string read;
    // The name's stem and ending apart: the screen's reading may take the
    // dot that joins them for a comma.
    EXPECT_TRUE(boxSays({"moved-away", "tif", "does", "not", "exist"}, "missing", read))
        << "no box says the file does not exist:" << read << "\n" << screen.windows() << viewer->output();
    EXPECT_EQ(read.find("engine"), std::string::npos) << "an engine's error for a file that is not there:" << read;
}

// A stop (SIGTERM, Ctrl-C) while a message box is open ends the viewer: the
// box is answered as Escape answers it, where the program once waited for a
// person to close the box before it ended.
TEST_F(ViewerDocumentWalk, AStopWhileAMessageBoxIsOpenEndsTheViewer)
{
    const std::string file = (folder / "stopped.gif").string();
    std::ofstream(file, std::ios::binary).flush();
    start(file, 100);
    std::string read;
    ASSERT_TRUE(boxSays({"cannot", "open", "document"}, "stop-box", read))
        << "no box to stop under:" << read << "\n" << screen.windows() << viewer->output();
    viewer->signal(SIGTERM);
    EXPECT_EQ(viewer->endWithin(30, SIGKILL), 0) << "the box held the stop:\n" << viewer->output();
    viewer.reset();
}

// A first File > Open starts on every type the engines show: in the folder of
// the documents it lists the TIFF and the AFP file, not only MO:DCA ones.
TEST_F(ViewerDocumentWalk, TheFirstOpenDialogListsTheTiffAndTheAfpFile)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(afp()));
    start(file, 100);
    std::string mainId;
    Box main;
    ASSERT_GT(documentArea(file, &mainId, &main).width, 0);
    ASSERT_TRUE(openDialogByClicks(mainId, "first-open-1"));
    hand().type(folder.string() + "/");
    screen.press(kReturn);
    std::string read;
    const auto lists = [&] {
        const std::string id = screen.shownId("Open");
        const Box place = placeOf(screen, id);
        read = listed(qantest::wordsSaying(capture(screen, id, "first-open-2"), {0, 0, place.width, place.height},
                                            {"scan.tif", "letter.afp"}));
        return read.find("scan.tif") != std::string::npos && read.find("letter.afp") != std::string::npos;
    };
    EXPECT_TRUE(qantest::waitUntil(lists, std::chrono::seconds(30))) << "the dialog lists:" << read;
    screen.press(kEscape);
    EXPECT_TRUE(hand().gone("Open"));
}

// A second start made while File > Open's dialog is open hands its file over
// at once, and the running viewer opens it beside the dialog.
TEST_F(ViewerDocumentWalk, ASecondStartWhileTheOpenDialogIsOpenHandsItsFileOverAtOnce)
{
    const std::string file = tiff();
    start(file, 100);
    std::string mainId;
    Box main;
    ASSERT_GT(documentArea(file, &mainId, &main).width, 0);
    ASSERT_TRUE(openDialogByClicks(mainId, "dialog-1"));

    const fs::path other = folder / "handed.tif";
    EXPECT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + other.string() + "' 2>&1"), "");
    // The dialog stays open until the Escape below: a second start that
    // waited for it would not end, or would give up waiting and become a
    // viewer of its own, and no window here would show its file. So it is
    // given the time a start takes on a loaded machine, not a moment.
    Child second({plat::moduleFolder() + "/lumoview", other.string()},
                 qantest::environmentWith({{"QAN_HOME", home.string()},
                                           {"VUZOZARO", ""},
                                           {"QAN_UI", "headless"},
                                           {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"}}));
    EXPECT_EQ(second.endWithin(60, SIGKILL), 0) << "the second start waited for the dialog\n" << second.output();
    EXPECT_TRUE(qantest::waitUntil([&] { return screen.shows("handed.tif"); }, std::chrono::seconds(30)))
        << "no window for the file handed over:\n" << screen.windows() << viewer->output();
    EXPECT_GT(hand().shown("Open")[2], 0) << "the dialog stays open";
    screen.press(kEscape);
    EXPECT_TRUE(hand().gone("Open"));
}

// File > Print: the platform's print dialog, Return on its printer, and the
// two pages reach the private scheduler's queue as a PDF of two sheets; the
// document's own name as the PDF file's is asked about and kept;
// File > Print Options opens its dialog, File > Print Preview the preview
// window, each seen on the display and closed by Escape.
TEST_F(ViewerDocumentWalk, PrintsTheDocumentThroughThePrintDialogAndShowsOptionsAndPreview)
{
    constexpr unsigned long kReturn = 0xff0d, kEnd = 0xff57, kTab = 0xff09, kSpace = 0x20;
    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    const std::string file = tiff();
    const Shown shown = startShown(file, 50, {{"CUPS_SERVER", scheduler.socket()}}, "print-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const auto chooseFromFile = [&](const std::string& start, const std::string& step) {
        return chooseFromMenu(shown, "File", start, step);
    };

    ASSERT_TRUE(chooseFromFile("Print.", "print-2-file"));
    ASSERT_GT(hand().shown("Print")[2], 0) << viewer->output();
    capture(screen, screen.shownId("Print"), "print-3-dialog");
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Print"));
    // The first queue of the dialog's list took the job: its output is a
    // PDF of the two pages, one a sheet.
    std::string pages;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            std::vector<fs::path> outputs{scheduler.rawOutput(), scheduler.pdfOutput()};
            if (fs::exists(scheduler.jobsFolder()))
                for (const auto& entry : fs::directory_iterator(scheduler.jobsFolder()))
                    outputs.push_back(entry.path());
            for (const fs::path& out : outputs)
                if (fs::exists(out) && fs::file_size(out) > 0) {
                    pages = qantest::commandOutput("pdfinfo '" + out.string() + "' 2>/dev/null | grep '^Pages:' | tr -s ' '");
                    if (!pages.empty())
                        return true;
                }
            return false;
        },
        std::chrono::seconds(60)))
        << "nothing printed:\n" << viewer->output();
    EXPECT_EQ(pages, "Pages: 2\n");

    // "PDF file" (the list's last) with the name of a file that is there,
    // the document shown itself, asks before replacing it; No keeps the
    // document and the dialog, which Cancel then closes.
    const std::string document = qantest::fileContent(file);
    ASSERT_TRUE(chooseFromFile("Print.", "print-2-file-again"));
    ASSERT_GT(hand().shown("Print")[2], 0) << viewer->output();
    screen.press(kEnd);
    screen.press(kTab);
    hand().type(file);
    screen.press(kReturn);
    std::string read;
    EXPECT_TRUE(boxSays({"already", "exists", "replace"}, "print-3-replace", read, "Print"))
        << "no question before the document is replaced:" << read << "\n" << screen.windows() << viewer->output();
    screen.press(kTab);
    screen.press(kSpace);
    const auto printWindows = [&] {
        std::istringstream list(screen.windows());
        int count = 0;
        for (std::string line; std::getline(list, line);)
            count += line.find("\"Print\"") != std::string::npos;
        return count;
    };
    EXPECT_TRUE(qantest::waitUntil([&] { return printWindows() == 1; }, std::chrono::seconds(30)))
        << "the question stays, or the dialog went with it:\n" << screen.windows();
    // No window manager gives the dialog the keyboard back: Cancel is clicked.
    const std::string dialogId = screen.shownId("Print");
    const Box dialogPlace = placeOf(screen, dialogId);
    const std::vector<Word> dialog =
        qantest::wordsStartingEach(capture(screen, dialogId, "print-4-kept"), {0, 0, dialogPlace.width, dialogPlace.height},
                                   {"Cancel"});
    const Word* cancel = wordStarting(dialog, "Cancel");
    ASSERT_TRUE(cancel) << listed(dialog);
    EXPECT_TRUE(hand().clickIn("Print", cancel->box.centreX(), cancel->box.centreY()));
    EXPECT_TRUE(hand().gone("Print"));
    EXPECT_TRUE(qantest::fileContent(file) == document) << "the document was printed over";

    ASSERT_TRUE(chooseFromFile("Options", "print-4-file"));
    ASSERT_GT(hand().shown("Print Options")[2], 0) << viewer->output();
    capture(screen, screen.shownId("Print Options"), "print-5-options");
    screen.press(kEscape);
    EXPECT_TRUE(hand().gone("Print Options"));

    ASSERT_TRUE(chooseFromFile("Preview", "print-6-file"));
    ASSERT_GT(hand().shown("Print Preview")[2], 0) << viewer->output();
    capture(screen, screen.shownId("Print Preview"), "print-7-preview");
    screen.press(kEscape);
    EXPECT_TRUE(hand().gone("Print Preview"));
}

// View > Rotate 90, chosen by clicks in the main window's View menu, turns
// the page shown a quarter clockwise.
TEST_F(ViewerDocumentWalk, ViewMenuRotatesThePage)
{
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(file));
    start(file, 100);
    std::string mainId;
    Box main;
    const Box area = documentArea(file, &mainId, &main);
    ASSERT_GT(area.width, 0);
    std::string picture;
    const Grey upright = greyOf(file + "[0]", {0, 0, 4096, 4096});
    ASSERT_GT(upright.width, 0);
    ASSERT_LT(shownPage(main, area, upright, "view-1", &picture).differing * 100, upright.width * upright.height)
        << "the page upright first: " << picture;

    const Box bar = menuBarOf(screen, mainId);
    ASSERT_GT(bar.width, 0) << "no menu bar";
    const Word* viewTitle = nullptr;
    std::vector<Word> titles;
    const auto choose = [&](const std::string& step, const FindWord& which) {
        titles = menuTitlesIn(capture(screen, mainId, step), bar);
        viewTitle = wordStarting(titles, "View");
        ASSERT_TRUE(viewTitle) << listed(titles);
        const std::string menu = menuByClick(screen, hand(), mainId, *viewTitle, bar.bottom());
        ASSERT_FALSE(menu.empty());
        const Box place = placeOf(screen, menu);
        std::vector<Word> items;
        const Word* item = wordOnceShown(screen, menu, place, step + "-menu", which, &items);
        ASSERT_TRUE(item) << listed(items);
        screen.click(place.x + item->box.centreX(), place.y + item->box.centreY());
        ASSERT_TRUE(qantest::waitUntil([&] { return !screen.viewable(menu); }, std::chrono::seconds(20)));
    };
    // The word after another on its line ("Fit" then "Width").
    const auto after = [](const std::vector<Word>& items, const std::string& first, const std::string& second) -> const Word* {
        for (const Word& w : items) {
            if (w.text != first)
                continue;
            const Word* next = nullptr;
            for (const Word& o : items)
                if (std::abs(o.box.centreY() - w.box.centreY()) < 5 && o.box.x > w.box.right() &&
                    (!next || o.box.x < next->box.x))
                    next = &o;
            if (next && next->text.rfind(second, 0) == 0)
                return &w;
        }
        return nullptr;
    };

    // Rotate 90: the page turned a quarter clockwise, still at 100 per cent.
    choose("view-2", [&](const std::vector<Word>& items) { return after(items, "Rotate", "90"); });
    ASSERT_FALSE(HasFatalFailure());
    const std::string turnedFile = (folder / "turned.png").string();
    ASSERT_EQ(qantest::commandOutput(VirtualScreen::kLook + "convert '" + file + "[0]' -rotate 90 '" + turnedFile + "' 2>&1"), "");
    const Grey turned = greyOf(turnedFile, {0, 0, 4096, 4096});
    ASSERT_EQ(turned.width, upright.height);
    // (The engine's turn and ImageMagick's may part by a line of the page.)
    const Match seenTurned = shownPage(main, area, turned, "view-3-rotated", &picture, 2);
    EXPECT_GT(seenTurned.inked * 100, seenTurned.compared) << "the part shown holds ink";
    EXPECT_LT(seenTurned.differing * 50, seenTurned.compared)
        << seenTurned.differing << " of " << seenTurned.compared << " pixels differ from the page turned: " << picture;

    // Fit Width: the engine fits the page's own width, which now lies
    // across the pane's height, into the pane: the turned page scaled up,
    // whole, as high as the pane.
    choose("view-4", [&](const std::vector<Word>& items) { return after(items, "Fit", "Width"); });
    ASSERT_FALSE(HasFatalFailure());
    const Box page = inkBox(turned);
    ASSERT_GT(page.width, 0);
    Box shown, before;
    long percent = 0;
    qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "view-5-fitted");
            before = shown;
            shown = inkBox(greyOf(picture, area), &percent);
            // Drawn, and the same in two pictures running.
            return percent > 10 && percent < 90 && shown.width == before.width && shown.height == before.height;
        },
        std::chrono::seconds(20));
    const double scale = double(shown.height) / double(page.height);
    EXPECT_GT(scale, 2) << "the page is not scaled up: " << picture;
    EXPECT_NEAR(double(shown.width) / double(page.width), scale, 0.05 * scale) << "not turned: " << picture;
    EXPECT_GE(shown.bottom() + (turned.height - page.bottom()) * scale, area.height - 40) << picture;
    EXPECT_LE(shown.bottom(), area.height) << picture;
}

// The page row at the top of the pane's picture (the pane's border given
// or taken): the rows' ink against the page's rows finds the place, the
// pixels there confirm it (they differ in a third of the ink at most); -1
// when the picture is no part of the page.
int pageRowShown(const Grey& seen, const Grey& page)
{
    const auto rowInk = [](const Grey& g, int y, int width) {
        int n = 0;
        for (int x = 0; x < width; ++x)
            n += g.ink(x, y) ? 1 : 0;
        return n;
    };
    const int width = std::min(seen.width, page.width), rows = std::min(seen.height, page.height) - 8;
    if (width <= 0 || rows <= 0)
        return -1;
    std::vector<int> seenInk(static_cast<std::size_t>(seen.height)), pageInk(static_cast<std::size_t>(page.height));
    for (int y = 0; y < seen.height; ++y)
        seenInk[static_cast<std::size_t>(y)] = rowInk(seen, y, width);
    for (int y = 0; y < page.height; ++y)
        pageInk[static_cast<std::size_t>(y)] = rowInk(page, y, width);
    long best = -1;
    int bestRow = -1, bestBorder = 0;
    for (int border = 0; border <= 6; ++border)
        for (int top = 0; top + rows <= page.height; ++top) {
            long off = 0;
            for (int y = 0; y < rows && (best < 0 || off < best); ++y)
                off += std::abs(seenInk[static_cast<std::size_t>(y + border)] - pageInk[static_cast<std::size_t>(y + top)]);
            if (best < 0 || off < best)
                best = off, bestRow = top, bestBorder = border;
        }
    long differing = 0, inked = 0, compared = 0;
    for (int dx = 0; dx <= 6; ++dx) {
        long d = 0, k = 0, c = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x + dx < width; ++x) {
                const bool ink = page.ink(x, y + bestRow);
                k += ink ? 1 : 0;
                d += ink != seen.ink(x + dx, y + bestBorder) ? 1 : 0;
                ++c;
            }
        if (dx == 0 || d < differing)
            differing = d, inked = k, compared = c;
    }
    // (The engine's drawing and the screen's part by a pixel at edges.)
    return inked * 100 > compared && differing * 3 < inked ? bestRow : -1;
}

// A page zoomed past its pane shows the frame's scroll bars: the vertical
// bar's thumb dragged down shows a part further down the page, and a notch
// of the mouse wheel over the page one further still.
TEST_F(ViewerDocumentWalk, AZoomedPageScrollsByItsBarsThumbAndTheWheel)
{
    const std::string file = afp();
    ASSERT_TRUE(fs::exists(file));
    start(file, 400);
    std::string mainId;
    Box main;
    const Box area = documentArea(file, &mainId, &main);
    ASSERT_GT(area.width, 0);
    std::string error;
    const Grey page = engineDrawing(file, 1, 400, &error);
    ASSERT_GT(page.width, area.width) << error;
    ASSERT_GT(page.height, area.height);
    // The pane: the area less the bars at its right and bottom.
    constexpr int kBar = 16;
    const Box pane{area.x, area.y, area.width - kBar, area.height - kBar};
    std::string picture;
    int row = -1;
    const auto shownFrom = [&](const std::string& step, int after) {
        qantest::waitUntil(
            [&] {
                picture = seenOnScreen(main, "scroll-" + step);
                row = pageRowShown(greyOf(picture, pane), page);
                return row > after;
            },
            std::chrono::seconds(20));
        return row;
    };
    const int top = shownFrom("1-top", -1);
    ASSERT_TRUE(top >= 0 && top <= 3) << "the page from its top first, not from row " << top << ": " << picture;

    // The thumb lies at the top of the bar, below its arrow.
    const int barX = main.x + area.right() - kBar / 2, thumbY = main.y + area.y + kBar + 10;
    screen.drag(barX, thumbY, barX, thumbY + 40);
    const int dragged = shownFrom("2-dragged", top + 3);
    EXPECT_GT(dragged, top + 3) << "the thumb's drag showed no other part: " << picture;

    screen.click(main.x + pane.centreX(), main.y + pane.centreY(), 5);   // the wheel turned towards the user
    const int before = std::max(dragged, top);
    EXPECT_GT(shownFrom("3-wheel", before), before)
        << "the wheel showed no other part: " << picture;
}

// The pages turn from the View menu (Next Page, Previous Page, Go To Page
// with the number typed) and from the thumbnail bar, which the toolbar's
// Thumbnails button shows with each page's picture in its cell: a click on a
// page's cell shows that page at once.
TEST_F(ViewerDocumentWalk, TheViewMenuAndTheThumbnailBarTurnThePages)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = (folder / "pages.tif").string();
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + QAN_TIFF_PAGE + ",1 '" + file + "' 2>&1"), "");
    const std::string name = fs::path(file).filename().string();
    Shown shown = startShown(file, 100, {}, "pages-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const Box& main = shown.main;
    const Grey pages[] = {greyOf(file + "[0]", {0, 0, 4096, 4096}), greyOf(file + "[1]", {0, 0, 4096, 4096})};
    ASSERT_GT(pages[1].width, 0);
    // The pane of the document's window (area, in the main window) shows
    // page n (0 the first), not the other one.
    const auto showsPage = [&](int n, const std::string& step, const Box& area) {
        std::string picture;
        const Match m = shownPage(main, area, pages[n], step, &picture);
        EXPECT_LT(m.differing * 100, m.compared) << "page " << n + 1 << " is not shown: " << picture;
        const Match other = compare(greyOf(picture, area), pages[1 - n], 0, 0);
        EXPECT_GT(other.differing * 100, other.compared) << "page " << 2 - n << " is still shown: " << picture;
    };
    showsPage(0, "pages-2", shown.area);

    struct Step {
        const char* item;
        const char* typed;   // into the dialog the item opens
        int page;
    } steps[] = {{"Next", nullptr, 1}, {"Previous", nullptr, 0}, {"Go", "2", 1}};
    for (const Step& step : steps) {
        const std::string at = std::string("pages-") + step.item;
        ASSERT_TRUE(chooseFromMenu(shown, "View", step.item, at + "-menu"));
        if (step.typed) {
            ASSERT_GT(hand().shown("Go To Page")[2], 0) << viewer->output();
            capture(screen, screen.shownId("Go To Page"), at + "-dialog");
            // The number shown is selected: what is typed replaces it.
            hand().type(step.typed);
            screen.press(kReturn);
            ASSERT_TRUE(hand().gone("Go To Page"));
        }
        showsPage(step.page, at, shown.area);
    }

    // The thumbnail bar, below the document's window made smaller for it:
    // the first cell lies at its left end.
    const Box toolbar{0, shown.bar.bottom(), main.width, 32};
    const std::vector<Word> buttons = qantest::wordsStartingEach(capture(screen, shown.mainId, "pages-thumbs-1"), toolbar, {"Thumbnails"});
    const Word* thumbnails = wordStarting(buttons, "Thumbnails");
    ASSERT_TRUE(thumbnails) << listed(buttons);
    screen.click(main.x + thumbnails->box.centreX(), main.y + thumbnails->box.centreY());
    Box document;
    ASSERT_TRUE(qantest::waitUntil(
        [&] {
            document = placeOf(screen, screen.shownId(name));
            return document.height > 0 && document.height + 40 < shown.area.height;
        },
        std::chrono::seconds(20)))
        << "the document's window kept its height for the thumbnail bar";
    // The bar takes no activation from the document: its caption stays lit
    // and its keys turn its pages (page 2 shows: Home, then End). Shown, the
    // bar once became the active window: the caption went grey and Home
    // turned no page.
    const Box inMain{document.x - main.x, document.y - main.y, document.width, document.height};
    EXPECT_TRUE(qantest::waitUntil([&] { return captionLit(capture(screen, shown.mainId, "pages-thumbs-lit"), inMain); },
                                   std::chrono::seconds(10)))
        << "the document's caption went grey as the thumbnail bar showed";
    constexpr unsigned long kEnd = 0xff57, kHome = 0xff50;
    screen.press(kHome);
    showsPage(0, "pages-thumbs-home", shown.area);
    screen.press(kEnd);
    showsPage(1, "pages-thumbs-end", shown.area);
    // Each cell shows its own page's picture, not the plain grey face: ink
    // in both, and the two unlike (the left part of each picture, clear of
    // the cell's number).
    const int barTop = document.bottom() - main.y;
    const auto inked = [](const Grey& g) {
        return std::count_if(g.pixels.begin(), g.pixels.end(), [](std::uint8_t p) { return p < 128; });
    };
    Grey cells[2];
    qantest::waitUntil(
        [&] {
            const std::string picture = capture(screen, shown.mainId, "pages-thumbs-cells");
            for (int i = 0; i < 2; ++i)
                cells[i] = greyOf(picture, {12 + 48 * i, barTop + 10, 24, 48});
            return inked(cells[0]) > 0 && inked(cells[1]) > 0;
        },
        std::chrono::seconds(10));
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(inked(cells[i]) * 20, long(cells[i].pixels.size())) << "cell " << i + 1 << " is a plain face";
    const Match apart = compare(cells[0], cells[1], 0, 0);
    EXPECT_GT(apart.differing * 20, apart.compared) << "the two cells show the same picture";
    screen.click(main.x + 30, document.bottom() + 35);
    showsPage(0, "pages-thumbs-2", shown.area);

    // Saving (Ctrl+S, the File menu's key, typed in the document's window)
    // loads the annotations of the pages not yet shown, turning the view to
    // the last of them: the window shows that page.
    ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", "pages-save-1"));
    screen.drag(main.x + shown.area.x + 20, main.y + shown.area.y + 20, main.x + shown.area.x + 60,
                main.y + shown.area.y + 60);
    constexpr unsigned long kControl = 0xffe3;
    // The viewer ends the drawing after it has taken the release in (a
    // Ctrl+S as soon as the release was taken in saved nothing), and shows
    // nothing else that tells it has: a moment stands for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screen.key(kControl, true);
    screen.press('s');
    screen.key(kControl, false);
    showsPage(1, "pages-save-3", shown.area);
    EXPECT_TRUE(fs::exists(fs::path(file).replace_extension(".ovl"))) << "Ctrl+S saved nothing";

    // A document opened while the bar shows has its pages there: a click on
    // the second cell shows its page 2.
    const fs::path other = folder / "other.tif";
    fs::copy_file(file, other);
    ASSERT_TRUE(openDialogByClicks(shown.mainId, "pages-open"));
    hand().type(other.string());
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Open"));
    ASSERT_GT(hand().shown(other.filename().string())[2], 0) << viewer->output();
    const Box second = placeOf(screen, screen.shownId(other.filename().string()));
    const Box secondArea{second.x - main.x, second.y - main.y, second.width, second.height};
    showsPage(0, "pages-open-1", secondArea);
    screen.click(main.x + 78, document.bottom() + 35);
    showsPage(1, "pages-open-2", secondArea);
}

// Options > Viewer Options, "Show the thumbnail bar" clicked and OK: the bar
// shows below the document's window with the first page's picture in its
// first cell.
TEST_F(ViewerDocumentWalk, TheOptionsDialogShowsTheThumbnailBarWithThePagesPictures)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    const std::string name = fs::path(file).filename().string();
    const Shown shown = startShown(file, 100, {}, "options-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const Box& main = shown.main;
    ASSERT_TRUE(chooseFromMenu(shown, "Options", "Viewer", "options-2-menu"));
    const auto [left, top, width, height] = hand().shown("Viewer Options");
    ASSERT_GT(width, 0) << viewer->output();
    const std::string dialog = screen.shownId("Viewer Options");
    const std::vector<Word> words = qantest::wordsStartingEach(capture(screen, dialog, "options-3-dialog"), {0, 0, width, height}, {"Show"});
    const Word* show = wordStarting(words, "Show");
    ASSERT_TRUE(show) << listed(words);
    screen.click(left + show->box.centreX(), top + show->box.centreY());
    ASSERT_TRUE(screen.caughtUp(dialog, kTakenInWithin)) << viewer->output();
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Viewer Options"));
    Box document;
    ASSERT_TRUE(qantest::waitUntil(
        [&] {
            document = placeOf(screen, screen.shownId(name));
            return document.height > 0 && document.height + 40 < shown.area.height;
        },
        std::chrono::seconds(20)))
        << "no room was made for the thumbnail bar";
    const int barTop = document.bottom() - main.y;
    long inked = 0;
    std::string picture;
    qantest::waitUntil(
        [&] {
            picture = capture(screen, shown.mainId, "options-4-bar");
            const Grey cell = greyOf(picture, {12, barTop + 10, 24, 48});
            inked = std::count_if(cell.pixels.begin(), cell.pixels.end(), [](std::uint8_t p) { return p < 128; });
            return inked * 20 > long(cell.pixels.size());
        },
        std::chrono::seconds(10));
    EXPECT_GT(inked, 0) << "the first cell shows no page: " << picture;
}

// How many pixels of two pictures of the same size differ in grey by more
// than a little.
long changedPixels(const Grey& a, const Grey& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long changed = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        changed += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 24 ? 1 : 0;
    return changed;
}

// The rectangle tool picked from the Annotate menu, a rectangle dragged on
// the page; closing the changed document asks to save it: Cancel keeps its
// window, File > Save saves it; a second rectangle, and Yes saves it and
// closes the document. Started again on the file, the viewer shows both
// where they were drawn; the comment file (read by olefile) and the overlay
// object file were written. A third rectangle, and No drops it.
TEST_F(ViewerDocumentWalk, ARectangleDrawnOnThePageIsSavedOnClosingAndShownAgain)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(file));
    const std::string name = fs::path(file).filename().string();
    Shown shown = startShown(file, 100, {}, "rect-2");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const Box& main = shown.main;
    const Box area = shown.area;
    const Grey page = greyOf(file + "[0]", {0, 0, 4096, 4096});
    std::string picture;
    ASSERT_LT(shownPage(main, area, page, "rect-1", &picture).differing * 100, page.width * page.height)
        << "the page first: " << picture;
    // Two rectangles' places on the page (172 x 96 pixels at its top left),
    // in the document's area, side by side.
    ASSERT_GE(page.width, 160);
    ASSERT_GE(page.height, 80);
    const Box places[] = {{area.x + 12, area.y + 12, 60, 60}, {area.x + 95, area.y + 12, 60, 60}};
    const auto around = [](const Box& b) { return Box{b.x - 6, b.y - 6, b.width + 12, b.height + 12}; };
    std::vector<Grey> drawn;
    long changed = 0;
    const auto choose = [&](const std::string& title, const std::string& start, const std::string& step) {
        return chooseFromMenu(shown, title, start, step);
    };
    // The rectangle tool picked, the rectangle dragged and seen on the screen.
    const auto draw = [&](const Box& place, const std::string& step) {
        const Grey before = greyOf(seenOnScreen(main, step + "-before"), around(place));
        if (!choose("Annotate", "Rectangle", step + "-annotate"))
            return false;
        screen.drag(main.x + place.x, main.y + place.y, main.x + place.right(), main.y + place.bottom());
        const bool seen = qantest::waitUntil(
            [&] {
                picture = seenOnScreen(main, step + "-drawn");
                changed = changedPixels(before, greyOf(picture, around(place)));
                return changed > 2 * (place.width + place.height);
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(seen) << "no rectangle drawn (" << changed << " pixels changed): " << picture << viewer->output();
        drawn.push_back(greyOf(picture, around(place)));
        return seen;
    };
    // The question a close asks, waited for as a person sees it: shown, with
    // the keyboard, before a key answers it. It bears the main window's
    // title, so a look by the title alone found the main window, which has
    // the keyboard, before the question came: the key went to the closing
    // menu, and the question stayed over the window the next step clicked.
    const auto asked = [&](const std::string& step) {
        std::string id;
        const bool came = qantest::waitUntil([&] { return !(id = question(shown.mainId)).empty(); },
                                             std::chrono::seconds(20));
        if (came)
            capture(screen, id, step);
        else
            ADD_FAILURE() << "the close asked nothing (no window of the viewer's title with the keyboard beside "
                             "its main window):\n"
                          << screen.shownWindows() << viewer->output();
        return came;
    };
    const std::string comments = (folder / "scan.qzc").string();
    const fs::path overlays = folder / "scan.ovl";
    const auto written = [](const fs::path& f) { return fs::exists(f) ? fs::last_write_time(f) : fs::file_time_type{}; };

    // File > Close asks; Escape (Cancel) keeps the window and writes nothing.
    ASSERT_TRUE(draw(places[0], "rect-3"));
    ASSERT_TRUE(choose("File", "Close", "rect-4-file"));
    ASSERT_TRUE(asked("rect-5-asked"));
    screen.press(kEscape);
    ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << "the answer was not taken in" << viewer->output();
    EXPECT_TRUE(screen.shows(name)) << "Cancel closed the document";
    EXPECT_FALSE(fs::exists(overlays)) << "Cancel saved the document";
    // File > Save writes the annotations.
    ASSERT_TRUE(choose("File", "Save", "rect-6-file"));
    EXPECT_TRUE(qantest::waitUntil([&] { return fs::exists(overlays); }, std::chrono::seconds(20)))
        << "File > Save wrote nothing:\n" << viewer->output();
    const fs::file_time_type saved = written(overlays);
    // Saving leaves the view on the last page; Home (after a click on the
    // page's window) turns back to page 1 with its rectangle.
    screen.click(main.x + area.centreX(), main.y + area.centreY());
    screen.press(0xff50);
    long apart = -1;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "rect-7-first");
            apart = changedPixels(drawn[0], greyOf(picture, around(places[0])));
            return apart >= 0 && apart * 20 < changed;
        },
        std::chrono::seconds(20)))
        << "page 1 with its rectangle is not back: " << picture;
    // A second rectangle; closed again, Return (Yes) saves it and closes the document.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a later time stamp
    ASSERT_TRUE(draw(places[1], "rect-8"));
    ASSERT_TRUE(choose("File", "Close", "rect-9-file"));
    ASSERT_TRUE(asked("rect-9-asked"));
    screen.press(kReturn);
    EXPECT_TRUE(qantest::waitUntil([&] { return !screen.shows(name); }, std::chrono::seconds(20)))
        << "the document stays open:\n" << viewer->output();
    EXPECT_NE(written(overlays), saved) << "Yes did not save";
    EXPECT_TRUE(fs::exists(comments)) << viewer->output();
    viewer->endWithin(0, SIGKILL);
    viewer.reset();

    // The comment file is a compound file others read, with the page's
    // storage; the annotations are in the file's overlay object file beside it.
    const std::string streams = qantest::commandOutput(
        "/usr/bin/python3 -c \"import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "print(' '.join('/'.join(e) for e in o.listdir()))\" '" + comments + "' 2>&1");
    EXPECT_NE(streams.find("Page1/PageInfo"), std::string::npos) << streams;
    ASSERT_TRUE(fs::exists(overlays));
    EXPECT_GT(fs::file_size(overlays), 0u);

    // Started again: both rectangles are on the page where they were drawn.
    shown = startShown(file, 100, {}, "rect-10");
    ASSERT_EQ(shown.area.width, area.width);
    ASSERT_EQ(drawn.size(), 2u);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_TRUE(qantest::waitUntil(
            [&] {
                picture = seenOnScreen(main, "rect-11-reopened");
                apart = changedPixels(drawn[k], greyOf(picture, around(places[k])));
                return apart >= 0 && apart * 20 < changed;
            },
            std::chrono::seconds(20)))
            << "rectangle " << k << ": " << apart << " pixels differ from the page as drawn: " << picture;
    }
    // A third one below them, and No (Tab from Yes, Space) drops it: the
    // document closes and its files stay as they were.
    const fs::file_time_type kept = written(overlays);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a later time stamp
    ASSERT_TRUE(draw({area.x + 12, area.y + 80, 140, 12}, "rect-12"));
    ASSERT_TRUE(choose("File", "Close", "rect-13-file"));
    ASSERT_TRUE(asked("rect-13-asked"));
    screen.press(0xff09);
    screen.press(0x20);
    EXPECT_TRUE(qantest::waitUntil([&] { return !screen.shows(name); }, std::chrono::seconds(20)))
        << "No kept the document open:\n" << viewer->output();
    EXPECT_EQ(written(overlays), kept) << "No saved the annotations";
}

// Ctrl-C (SIGINT) ends the viewer as closing its window does, though a
// rectangle drawn on the page is unsaved: the stop asks nothing and saves
// nothing unasked, writes the settings kept at exit and leaves none of what
// it keeps while it runs.
TEST_F(ViewerDocumentWalk, CtrlCEndsItAsClosingDoesWithoutAskingAndLeavesNothingItKeeps)
{
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(file));
    Shown shown = startShown(file, 100, {}, "stop-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const Box& main = shown.main;
    const Box place{shown.area.x + 12, shown.area.y + 12, 60, 60};
    const Box around{place.x - 6, place.y - 6, place.width + 12, place.height + 12};
    const Grey before = greyOf(seenOnScreen(main, "stop-2-before"), around);
    ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", "stop-3-annotate"));
    screen.drag(main.x + place.x, main.y + place.y, main.x + place.right(), main.y + place.bottom());
    std::string picture;
    ASSERT_TRUE(qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "stop-4-drawn");
            return changedPixels(before, greyOf(picture, around)) > 2 * (place.width + place.height);
        },
        std::chrono::seconds(20)))
        << "no rectangle drawn: " << picture << viewer->output();
    // The settings' file is written again on the way out.
    const fs::path settings = home / "lumoview.stg";
    ASSERT_TRUE(fs::exists(settings));
    const fs::file_time_type started = fs::last_write_time(settings);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a later time stamp
    const pid_t pid = viewer->pid();
    EXPECT_EQ(viewer->endedHow(), "") << "it ended before it was stopped: " << viewer->output();
    viewer->signal(SIGINT);
    EXPECT_EQ(viewer->endWithin(60, SIGKILL), 0) << viewer->output();
    EXPECT_FALSE(fs::exists(folder / "scan.ovl")) << "the stop saved the annotations unasked";
    EXPECT_GT(fs::last_write_time(settings), started) << "no settings written at exit";
    EXPECT_EQ(qantest::leftAfterEnd(home, pid), std::vector<std::string>{});
    viewer.reset();
}

// A window asked to close while a rectangle is dragged out on the page, the
// button still held, asks to save it once the button is let go: such a close
// once closed the window unasked inside the drag, before the drawing counted
// as a change, and the rectangle was lost. The document window's close, and
// Cancel keeps it with its rectangle (File > Save then saves it); then the
// main window's, and Yes saves the second one.
TEST_F(ViewerDocumentWalk, AWindowClosedWhileARectangleIsDraggedAsksToSaveIt)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(file));
    const std::string name = fs::path(file).filename().string();
    Shown shown = startShown(file, 100, {}, "closing-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const Box& main = shown.main;
    const std::string documentId = screen.shownId(name);
    ASSERT_FALSE(documentId.empty()) << screen.windows();
    const fs::path overlays = folder / "scan.ovl";
    struct Close {
        const char* what;
        std::string window;
        unsigned long answer;
        Box place;
    } closes[] = {
        {"the document window's close", documentId, kEscape, {shown.area.x + 12, shown.area.y + 12, 60, 60}},
        {"the main window's close", shown.mainId, kReturn, {shown.area.x + 95, shown.area.y + 12, 60, 60}},
    };
    const auto pointer = [&](const std::string& moves) {
        qantest::commandOutput(VirtualScreen::kLook + "env DISPLAY=" + screen.name() + " xdotool " + moves + " 2>&1");
    };
    const auto at = [&](int x, int y) {
        return "mousemove " + std::to_string(main.x + x) + " " + std::to_string(main.y + y) + " sleep 0.1 ";
    };
    fs::file_time_type saved{};
    for (const Close& c : closes) {
        const Box& place = c.place;
        const Box around{place.x - 6, place.y - 6, place.width + 12, place.height + 12};
        const std::string step = std::string("closing-") + (c.answer == kReturn ? "main" : "document");
        const Grey before = greyOf(seenOnScreen(main, step + "-before"), around);
        ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", step + "-annotate")) << c.what;
        // Pressed and half dragged; the close asked and taken in with the
        // button held; the drag finished and let go.
        pointer(at(place.x, place.y) + "mousedown 1 sleep 0.1 " + at(place.centreX(), place.centreY()));
        screen.askToClose(c.window);
        ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << c.what << ": the close was not taken in";
        pointer(at(place.right(), place.bottom()) + "mouseup 1");
        std::string id;
        ASSERT_TRUE(qantest::waitUntil([&] { return !(id = question(shown.mainId)).empty(); }, std::chrono::seconds(20)))
            << c.what << ": nothing asked" << (screen.shows(name) ? "" : ", the document is gone") << "\n"
            << screen.windows() << viewer->output();
        screen.screenshot(std::string(kWalk) + "-" + step + "-asked");
        screen.press(c.answer);
        if (c.answer != kEscape)
            continue;
        ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << viewer->output();
        EXPECT_TRUE(screen.shows(name)) << "Cancel closed the document";
        std::string picture;
        long changed = 0;
        EXPECT_TRUE(qantest::waitUntil(
            [&] {
                picture = seenOnScreen(main, step + "-kept");
                changed = changedPixels(before, greyOf(picture, around));
                return changed > 2 * (place.width + place.height);
            },
            std::chrono::seconds(20)))
            << "the rectangle is not on the page (" << changed << " pixels changed): " << picture;
        EXPECT_FALSE(fs::exists(overlays)) << "Cancel saved the document";
        // Saved, the document is unchanged again for the next close.
        ASSERT_TRUE(chooseFromMenu(shown, "File", "Save", step + "-save"));
        ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(overlays); }, std::chrono::seconds(20)))
            << "File > Save wrote nothing:\n" << viewer->output();
        saved = fs::last_write_time(overlays);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a later time stamp
    }
    // Yes saved the second rectangle and ended the viewer.
    EXPECT_EQ(viewer->endWithin(60, SIGKILL), 0) << viewer->output();
    EXPECT_NE(fs::last_write_time(overlays), saved) << "Yes saved nothing";
    viewer.reset();
}

// A saved rectangle dragged by its middle to another place on the page is a
// change of the document: closing the document asks to save it, and Yes
// saves it. The move once counted as no change, and the close dropped it
// unasked.
TEST_F(ViewerDocumentWalk, ARectangleMovedOnThePageAsksToBeSavedOnClosing)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(file));
    const std::string name = fs::path(file).filename().string();
    Shown shown = startShown(file, 100, {}, "moved-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const Box& main = shown.main;
    const Box place{shown.area.x + 12, shown.area.y + 12, 60, 60};
    const Box around{place.x - 6, place.y - 6, place.width + 70, place.height + 12};
    const Grey before = greyOf(seenOnScreen(main, "moved-2-before"), around);
    ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", "moved-3-annotate"));
    screen.drag(main.x + place.x, main.y + place.y, main.x + place.right(), main.y + place.bottom());
    std::string picture;
    Grey drawn;
    ASSERT_TRUE(qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "moved-4-drawn");
            drawn = greyOf(picture, around);
            return changedPixels(before, drawn) > 2 * (place.width + place.height);
        },
        std::chrono::seconds(20)))
        << "no rectangle drawn: " << picture << viewer->output();
    const fs::path overlays = folder / "scan.ovl";
    ASSERT_TRUE(chooseFromMenu(shown, "File", "Save", "moved-5-file"));
    ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(overlays); }, std::chrono::seconds(20)))
        << "File > Save wrote nothing:\n" << viewer->output();
    const fs::file_time_type saved = fs::last_write_time(overlays);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a later time stamp
    // Saving leaves the view on the last page: Home turns back to page 1.
    screen.click(main.x + shown.area.centreX(), main.y + shown.area.centreY());
    screen.press(0xff50);
    ASSERT_TRUE(qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "moved-6-first");
            return changedPixels(drawn, greyOf(picture, around)) * 20 < 2 * (place.width + place.height);
        },
        std::chrono::seconds(20)))
        << "page 1 with its rectangle is not back: " << picture;
    screen.drag(main.x + place.centreX(), main.y + place.centreY(), main.x + place.centreX() + 50,
                main.y + place.centreY());
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "moved-7-moved");
            return changedPixels(drawn, greyOf(picture, around)) > 2 * (place.width + place.height);
        },
        std::chrono::seconds(20)))
        << "the rectangle did not move: " << picture;
    ASSERT_TRUE(chooseFromMenu(shown, "File", "Close", "moved-8-file"));
    std::string id;
    ASSERT_TRUE(qantest::waitUntil([&] { return !(id = question(shown.mainId)).empty(); }, std::chrono::seconds(20)))
        << "the close asked nothing" << (screen.shows(name) ? "" : ", the document is gone") << "\n"
        << viewer->output();
    capture(screen, id, "moved-9-asked");
    screen.press(kReturn);
    EXPECT_TRUE(qantest::waitUntil([&] { return !screen.shows(name); }, std::chrono::seconds(20)))
        << "the document stays open:\n" << viewer->output();
    EXPECT_NE(fs::last_write_time(overlays), saved) << "Yes did not save";
}

// Edit > Insert Note and a click on the page: the note's edit opens there,
// over the page, and the words typed into it show where the page was
// clicked; a click elsewhere ends the edit and leaves the note with them in
// that place.
TEST_F(ViewerDocumentWalk, ANoteIsTypedWhereThePageWasClicked)
{
    const std::string file = (folder / "blank.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 600x500 xc:white -compress Group4 '" + file + "' 2>&1"), "");
    const Shown shown = startShown(file, 100, {}, "note-1");
    ASSERT_GT(shown.area.width, 300) << "no document window or menu bar";
    const Box& main = shown.main;
    const Box& area = shown.area;
    const Box at{area.x + 60, area.y + 60, 0, 0};
    const Box around{at.x - 10, at.y - 10, 180, 60};
    const auto readNear = [&](const std::string& step) {
        std::vector<Word> words;
        const Word* word = nullptr;
        qantest::waitUntil(
            [&] {
                words = qantest::wordsStartingEach(seenOnScreen(main, step), around, {"Memo"});
                word = wordStarting(words, "Memo");
                return word != nullptr;
            },
            std::chrono::seconds(20));
        return word ? std::string() : "no \"Memo\" where the page was clicked:" + listed(words) + viewer->output();
    };
    ASSERT_TRUE(chooseFromMenu(shown, "Edit", "Note", "note-2-edit"));
    screen.click(main.x + at.x, main.y + at.y);
    ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << "the click was not taken in" << viewer->output();
    // The note's edit is a window of its own, titled with the note's name,
    // over the page: the person types once it shows with the caret, as keys
    // sent before it had the keyboard went to the document's window.
    const std::string popup = "00010001";
    ASSERT_GT(hand().shown(popup)[2], 0) << "no note's edit opened where the page was clicked";
    EXPECT_TRUE(qantest::waitUntil([&] { return screen.hasKeyboard(screen.shownId(popup)); }, std::chrono::seconds(30)))
        << "the note's edit does not take the keyboard" << viewer->output();
    hand().type("Memo");
    EXPECT_EQ(readNear("note-3-typed"), "");
    screen.click(main.x + area.x + 400, main.y + area.y + 300);
    EXPECT_EQ(readNear("note-4-ended"), "");

    // Typed into again, its popup (titled with the note's name) follows the
    // page when View > Zoom In shows it larger: it moves away from the page's
    // corner and grows.
    screen.doubleClick(main.x + at.x + 20, main.y + at.y + 10);   // a double click opens it for typing
    ASSERT_GT(hand().shown(popup)[2], 0);
    const auto before = screen.geometry(popup);
    ASSERT_TRUE(chooseFromMenu(shown, "View", "Zoom", "note-5-zoom"));
    std::array<int, 4> after{};
    EXPECT_TRUE(qantest::waitUntil([&] { return (after = screen.geometry(popup))[2] > before[2]; },
                                   std::chrono::seconds(20)))
        << "the popup stays " << before[2] << " wide";
    EXPECT_GT(after[0], before[0]) << "the popup stays where the page was shown";
    EXPECT_GT(after[1], before[1]);
}

// The part of a picture file in the saturation of its colours: every
// annotation kind draws in a colour of its own (the highlight's yellow is
// nearly as light as the white page beneath it), and the page's black and
// white both have none.
Grey saturationOf(const std::string& picture, const Box& part)
{
    return partOf(picture, part, "-colorspace HSL -channel G -separate");
}

// Each kind of the Annotate menu made on the page as a person makes it: a
// line, an arrow, an ellipse and a highlight dragged, a pen stroke drawn, a
// text typed where the page was clicked and a stamp chosen from its list,
// after a tool pressed beside the page was told to start on it. The pen's
// stroke begins where the button went down, where it began at the
// first move the mouse reported. File > Save, and the viewer started again
// shows each where it was made: a stamp once came back in the page's corner,
// and a text could no longer be selected by a click on its words.
TEST_F(ViewerDocumentWalk, EachKindMadeOnThePageIsShownWhereItWasMadeWhenTheFileOpensAgain)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = (folder / "blank.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 1200x1000 xc:white -compress Group4 '" + file + "' 2>&1"), "");
    Shown shown = startShown(file, 50, {}, "kinds-1");
    ASSERT_GT(shown.area.width, 560) << "no document window or menu bar";
    ASSERT_GT(shown.area.height, 300);
    const Box main = shown.main;
    const Box area = shown.area;
    enum class Way { drag, type, choose };
    struct Kind {
        const char* item;   // in the Annotate menu
        Way how;
        Box place;          // in the document's area: dragged across, or clicked at its top left
    } kinds[] = {
        {"Line", Way::drag, {20, 20, 180, 20}},      {"Arrow", Way::drag, {20, 60, 180, 30}},
        {"Ellipse", Way::drag, {240, 20, 100, 70}},  {"Highlight", Way::drag, {380, 20, 100, 30}},
        {"Pen", Way::drag, {20, 120, 180, 30}},      {"Text", Way::type, {240, 120, 90, 30}},
        {"Stamp", Way::choose, {20, 200, 300, 40}},
    };
    const auto onScreen = [&](const Box& b) { return Box{area.x + b.x, area.y + b.y, b.width, b.height}; };
    const auto around = [&](const Box& b) {
        const Box s = onScreen(b);
        return Box{s.x - 6, s.y - 6, s.width + 12, s.height + 12};
    };
    const std::string blankPage = seenOnScreen(main, "kinds-2-blank");
    std::vector<Grey> blank;
    for (const Kind& k : kinds)
        blank.push_back(saturationOf(blankPage, around(k.place)));
    std::string picture;

    // A tool pressed beside the page, where the window shows none of it: a
    // box says so and where to start, and the page takes the next tool.
    ASSERT_GT(area.width, 660);
    ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", "kinds-3-beside"));
    screen.drag(main.x + area.x + 640, main.y + area.y + 40, main.x + area.x + 700, main.y + area.y + 90);
    std::string read;
    ASSERT_TRUE(boxSays({"outside", "start", "page"}, "kinds-3-beside-box", read)) << read << viewer->output();
    screen.press(kReturn);
    ASSERT_TRUE(qantest::waitUntil([&] { return question(shown.mainId).empty(); }, std::chrono::seconds(20)))
        << "the box stays:\n" << screen.shownWindows();
    ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << viewer->output();

    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const Kind& k = kinds[i];
        const std::string step = std::string("kinds-3-") + k.item;
        ASSERT_TRUE(chooseFromMenu(shown, "Annotate", k.item, step)) << k.item;
        const Box at = onScreen(k.place);
        if (k.how == Way::drag) {
            screen.drag(main.x + at.x, main.y + at.y, main.x + at.right(), main.y + at.bottom());
        } else {
            screen.click(main.x + at.x, main.y + at.y);
            ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << k.item << viewer->output();
            if (k.how == Way::type) {
                hand().type("Seen");
            } else {
                ASSERT_GT(hand().shown("Stamps")[2], 0) << "no list of stamps to choose from" << viewer->output();
                const std::string chooser = screen.shownId("Stamps");
                ASSERT_TRUE(qantest::waitUntil([&] { return screen.hasKeyboard(chooser); }, std::chrono::seconds(30)))
                    << "the list of stamps does not take the keyboard";
                capture(screen, chooser, "kinds-4-stamps");
                screen.press(kReturn);
                ASSERT_TRUE(hand().gone("Stamps"));
            }
        }
        long changed = 0;
        EXPECT_TRUE(qantest::waitUntil(
            [&] {
                picture = seenOnScreen(main, step + "-made");
                changed = changedPixels(blank[i], saturationOf(picture, around(k.place)));
                return changed > k.place.width / 2;
            },
            std::chrono::seconds(20)))
            << k.item << ": nothing made on the page (" << changed << " pixels changed): " << picture
            << viewer->output();
        if (std::string(k.item) == "Pen") {
            // The first of the drag's eight steps, from the point the button
            // went down to the first move.
            const Box start{at.x - 3, at.y - 5, at.width / 8 - 2, 10};
            const long inked = changedPixels(saturationOf(blankPage, start), saturationOf(picture, start));
            EXPECT_GT(inked, at.width / 16) << "the pen's stroke does not begin where the button went down: " << picture;
        }
    }
    // A click on the page away from them ends the text's typing; what the
    // page shows then, once two pictures show it alike where the kinds were
    // made, is what the file must give back.
    screen.click(main.x + area.x + 540, main.y + area.y + 290);
    ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << viewer->output();
    std::vector<Grey> made;
    const auto still = [&] {
        picture = seenOnScreen(main, "kinds-6-all");
        std::vector<Grey> now;
        for (const Kind& k : kinds)
            now.push_back(saturationOf(picture, around(k.place)));
        const bool alike = now.size() == made.size() &&
                           std::equal(now.begin(), now.end(), made.begin(),
                                      [](const Grey& a, const Grey& b) { return changedPixels(a, b) == 0; });
        made = std::move(now);
        return alike;
    };
    ASSERT_TRUE(qantest::waitUntil(still, std::chrono::seconds(30))) << "the page does not keep still: " << picture;

    const fs::path overlays = folder / "blank.ovl";
    ASSERT_TRUE(chooseFromMenu(shown, "File", "Save", "kinds-7-file"));
    ASSERT_TRUE(qantest::waitUntil([&] { return fs::exists(overlays); }, std::chrono::seconds(20)))
        << "File > Save wrote nothing:\n" << viewer->output();
    ASSERT_TRUE(screen.caughtUp(shown.mainId, kTakenInWithin)) << viewer->output();
    viewer->endWithin(0, SIGKILL);
    viewer.reset();

    shown = startShown(file, 50, {}, "kinds-8");
    ASSERT_EQ(shown.area.width, area.width);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const long drawn = changedPixels(blank[i], made[i]);
        long apart = -1;
        EXPECT_TRUE(qantest::waitUntil(
            [&] {
                picture = seenOnScreen(main, std::string("kinds-9-") + kinds[i].item);
                apart = changedPixels(made[i], saturationOf(picture, around(kinds[i].place)));
                return apart >= 0 && apart * 10 < drawn;
            },
            std::chrono::seconds(20)))
            << kinds[i].item << ": " << apart << " of " << drawn << " pixels differ from it as made: " << picture;
    }
    // The text is selected by a click on its words: its handles show round it.
    const Box text = onScreen(kinds[5].place);
    const Grey unselected = greyOf(picture, around(kinds[5].place));
    screen.click(main.x + text.x + 15, main.y + text.y + 12);
    long handles = 0;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            picture = seenOnScreen(main, "kinds-10-text-selected");
            handles = changedPixels(unselected, greyOf(picture, around(kinds[5].place)));
            return handles > 20;
        },
        std::chrono::seconds(20)))
        << "a click on the text opened again does not select it: " << picture;
}

// A rectangle drawn on the page, then the right button on its edge: the
// menu it opens offers Delete, which takes the rectangle away.
TEST_F(ViewerDocumentWalk, TheRightButtonMenuOfAnAnnotationDeletesIt)
{
    const std::string file = (folder / "blank.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 600x500 xc:white -compress Group4 '" + file + "' 2>&1"), "");
    const Shown shown = startShown(file, 100, {}, "context-1");
    ASSERT_GT(shown.area.width, 300) << "no document window or menu bar";
    const Box& main = shown.main;
    const Box place{shown.area.x + 40, shown.area.y + 40, 80, 60};
    const Box around{place.x - 6, place.y - 6, place.width + 12, place.height + 12};
    const Grey before = greyOf(seenOnScreen(main, "context-2-before"), around);
    std::string picture;
    long changed = 0;
    const auto drawn = [&](const std::string& step) {
        picture = seenOnScreen(main, step);
        changed = changedPixels(before, greyOf(picture, around));
        return changed > place.width + place.height;
    };
    ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", "context-3-annotate"));
    screen.drag(main.x + place.x, main.y + place.y, main.x + place.right(), main.y + place.bottom());
    ASSERT_TRUE(qantest::waitUntil([&] { return drawn("context-4-drawn"); }, std::chrono::seconds(20)))
        << "no rectangle drawn: " << picture;
    // The first right click after the drawing opens the menu.
    screen.click(main.x + place.x, main.y + place.centreY(), 3);
    std::string menu;
    ASSERT_TRUE(qantest::waitUntil(
        [&] { return !(menu = openMenu(screen, shown.mainId, main.x + place.x, main.y + place.centreY())).empty(); },
        std::chrono::seconds(20)))
        << "no menu at the right button";
    const Box menuPlace = placeOf(screen, menu);
    std::vector<Word> items;
    const Word* remove = wordOnceShown(screen, menu, menuPlace, "context-5-menu", starting("Delete"), &items);
    ASSERT_TRUE(remove) << listed(items);
    screen.click(menuPlace.x + remove->box.centreX(), menuPlace.y + remove->box.centreY());
    EXPECT_TRUE(qantest::waitUntil([&] { return !drawn("context-6-deleted"); }, std::chrono::seconds(20)))
        << "the rectangle stays (" << changed << " pixels changed): " << picture;

    // Drawn again, the first right click beside it opens the page's menu.
    ASSERT_TRUE(chooseFromMenu(shown, "Annotate", "Rectangle", "context-7-annotate"));
    screen.drag(main.x + place.x, main.y + place.y, main.x + place.right(), main.y + place.bottom());
    ASSERT_TRUE(qantest::waitUntil([&] { return drawn("context-8-drawn"); }, std::chrono::seconds(20)))
        << "no rectangle drawn: " << picture;
    const int besideX = main.x + place.right() + 60, besideY = main.y + place.bottom() + 60;
    screen.click(besideX, besideY, 3);
    ASSERT_TRUE(qantest::waitUntil([&] { return !(menu = openMenu(screen, shown.mainId, besideX, besideY)).empty(); },
                                   std::chrono::seconds(20)))
        << "no menu at the first right click beside the drawing";
    std::vector<Word> pageItems;
    EXPECT_TRUE(wordOnceShown(screen, menu, placeOf(screen, menu), "context-9-menu", starting("Zoom"), &pageItems))
        << listed(pageItems);
    screen.press(kEscape);
}

// Closes asked while the modal print preview shows (of the document's window
// and of the main window, as a window manager asks) are refused: the preview
// stays and works, and the document is whole after it. Asked again once the
// preview is gone, they close the document and end the viewer cleanly.
TEST_F(ViewerDocumentWalk, ClosesAskedDuringThePrintPreviewLeaveItAndTheDocumentWhole)
{
    qantest::PrivateCupsd scheduler(QAN_PPD_FOLDER);
    const std::string file = tiff();
    const std::string name = fs::path(file).filename().string();
    const Shown shown = startShown(file, 50, {{"CUPS_SERVER", scheduler.socket()}}, "wait-1");
    ASSERT_GT(shown.area.width, 0) << "no document window or menu bar";
    const std::string& mainId = shown.mainId;

    ASSERT_TRUE(chooseFromMenu(shown, "File", "Preview", "wait-2-file"));
    ASSERT_GT(hand().shown("Print Preview")[2], 0) << viewer->output();
    screen.askToClose(screen.shownId(name));
    screen.askToClose(mainId);
    ASSERT_TRUE(screen.caughtUp(mainId, kTakenInWithin)) << "the close was not taken in" << viewer->output();
    EXPECT_TRUE(screen.shows("Print Preview")) << "the preview went with the close:\n" << viewer->output();
    capture(screen, screen.shownId("Print Preview"), "wait-3-preview");
    screen.press(kEscape);
    ASSERT_TRUE(hand().gone("Print Preview"));
    ASSERT_TRUE(screen.caughtUp(mainId, kTakenInWithin)) << viewer->output();
    EXPECT_TRUE(screen.shows(name)) << "the document went during the preview:\n" << viewer->output();
    EXPECT_TRUE(screen.shows(kTitle)) << viewer->output();

    screen.askToClose(screen.shownId(name));
    EXPECT_TRUE(qantest::waitUntil([&] { return !screen.shows(name); }, std::chrono::seconds(20)))
        << "the document's window stays after the preview";
    screen.askToClose(mainId);
    EXPECT_EQ(viewer->endWithin(60, SIGKILL), 0) << viewer->output();
    viewer.reset();
}

// The test program run again on its own holds a red picture on the display's
// clipboard through Qt, as any program that copies a picture does.
TEST(ViewerClipboardOwner, DISABLED_HoldsARedPicture)
{
    int argc = 1;
    char name[] = "clipboard-owner";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QImage picture(120, 120, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    QGuiApplication::clipboard()->setImage(picture);
    std::printf("holding\n");
    std::fflush(stdout);
    QTimer::singleShot(120000, &application, &QGuiApplication::quit);
    application.exec();
}

// A JPEG picture opens in a window of its own and shows its picture, also
// when it is named as a TIFF (a scanner's JPEG saved as ".tif"): the box
// once said only that the text viewer could not open it.
TEST_F(ViewerDocumentWalk, AJpegPictureIsShownAlsoWhenNamedAsATiff)
{
    const std::string picture = (folder / "holiday.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 200x100 xc:white -fill blue -draw 'rectangle 20,20 180,80' 'jpeg:" +
                                     picture + "' 2>&1"),
              "");
    start(picture, 100);
    std::string mainId;
    Box main;
    const Box area = documentArea(picture, &mainId, &main);
    ASSERT_GT(area.width, 0) << "no window for the picture:\n" << screen.windows() << viewer->output();
    const auto blue = [](int r, int g, int b) { return b > 150 && r < 90 && g < 90; };
    int shown = 0;
    int step = 0;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            const std::string seen = seenOnScreen(main, "jpeg-" + std::to_string(++step % 2));
            shown = pixelsWhere(seen, area, blue);
            return shown > 2000;
        },
        std::chrono::seconds(30)))
        << "the picture's blue rectangle is not on the page: " << shown << " blue pixels";
    EXPECT_FALSE(screen.shows("Error")) << screen.windows();
}

// A file a second start hands over opens as the active document: its caption
// is lit and the one of the document open before goes grey, as the status
// bar's page is the new document's. The viewer came to the top after the
// file had opened, above the new window, and then no caption showed which
// document the menus and keys worked on, the older one's still lit.
TEST_F(ViewerDocumentWalk, AFileHandedOverIsTheDocumentWhoseCaptionIsLit)
{
    const std::string file = tiff();
    start(file, 100);
    std::string mainId;
    Box main;
    const Box first = documentArea(file, &mainId, &main);
    ASSERT_GT(first.width, 0);
    const fs::path other = folder / "handed.tif";
    ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + other.string() + "' 2>&1"), "");
    Child second({plat::moduleFolder() + "/lumoview", other.string()},
                 qantest::environmentWith({{"QAN_HOME", home.string()},
                                           {"VUZOZARO", ""},
                                           {"QAN_UI", "headless"},
                                           {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"}}));
    EXPECT_EQ(second.endWithin(60, SIGKILL), 0) << second.output();
    ASSERT_TRUE(qantest::waitUntil([&] { return screen.shows("handed.tif"); }, std::chrono::seconds(30)))
        << "no window for the file handed over:\n" << screen.windows() << viewer->output();
    const Box handedOnScreen = placeOf(screen, screen.shownId("handed.tif"));
    const Box handed{handedOnScreen.x - main.x, handedOnScreen.y - main.y, handedOnScreen.width, handedOnScreen.height};
    int step = 0;
    bool handedLit = false, firstLit = true;
    EXPECT_TRUE(qantest::waitUntil(
        [&] {
            const std::string picture = seenOnScreen(main, "handed-" + std::to_string(++step % 2));
            handedLit = captionLit(picture, handed);
            firstLit = captionLit(picture, first);
            return handedLit && !firstLit;
        },
        std::chrono::seconds(20)))
        << "the handed file's caption is " << (handedLit ? "lit" : "grey") << ", the first file's "
        << (firstLit ? "lit" : "grey") << "\n" << screen.windows();
}

// A file handed over whose box waits for the person (a TIFF in LZW, viewed
// from the desktop while the viewer runs) keeps the second start waiting for
// as long as the box is up, and it ends once the box is answered: it once
// took the viewer for hung after ten seconds and became a second viewer,
// which showed the same box again over a main window of its own. A third
// start meanwhile (View pressed again) waits its turn behind it as long, and
// its file opens in the same viewer once the box is answered: it once took
// the viewer for hung as well and became a second viewer itself. So it does
// when the second start is killed while the box waits (a terminal's Ctrl-C):
// it once waited the ten seconds given a hung viewer and then became a
// viewer of its own, where its file opened out of sight.
TEST_F(ViewerDocumentWalk, AFileHandedOverWhoseBoxWaitsKeepsOneViewer)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    start(file, 100);
    std::string mainId;
    Box main;
    ASSERT_GT(documentArea(file, &mainId, &main).width, 0);
    const std::string lzw = (folder / "handed-lzw.tif").string();
    ASSERT_EQ(qantest::commandOutput("convert -size 300x200 xc:white -depth 8 -type grayscale -compress LZW '" + lzw +
                                     "' 2>&1"),
              "");
    const auto handing = [&](const std::string& path) {
        return Child({plat::moduleFolder() + "/lumoview", path},
                     qantest::environmentWith({{"QAN_HOME", home.string()},
                                               {"VUZOZARO", ""},
                                               {"QAN_UI", "headless"},
                                               {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"}}));
    };
    for (const bool secondKilled : {false, true}) {
        SCOPED_TRACE(secondKilled ? "the second start killed" : "the second start waits");
        const std::string name = secondKilled ? "after-the-killed.tif" : "handed-third.tif";
        const std::string third = (folder / name).string();
        fs::copy_file(file, third);
        Child second = handing(lzw);
        std::string read;
        ASSERT_TRUE(boxSays({"LZW", "PackBits"}, secondKilled ? "handed-lzw-killed" : "handed-lzw", read))
            << "no box for the file handed over:" << read;
        if (secondKilled)
            second.end(SIGKILL);
        Child again = handing(third);
        // Past the wait for a hung viewer, the box still up.
        std::this_thread::sleep_for(std::chrono::milliseconds(viewer::automation::kHandOverWaitMs + 2000));
        EXPECT_TRUE(secondKilled || second.endedHow().empty()) << "the second start gave up waiting:\n"
                                                               << second.output();
        EXPECT_EQ(again.endedHow(), "") << "the third start gave up waiting:\n" << again.output();
        screen.press(kReturn);
        if (!secondKilled) {
            EXPECT_EQ(second.endWithin(30, SIGKILL), 0) << "the second start did not end with the box answered\n"
                                                        << second.output() << screen.windows();
        }
        EXPECT_EQ(again.endWithin(30, SIGKILL), 0) << "the third start did not hand its file over\n"
                                                   << again.output() << screen.windows();
        EXPECT_TRUE(qantest::waitUntil([&] { return screen.shows(name); }, std::chrono::seconds(20)))
            << "the third file has no window in the viewer:\n" << screen.windows() << viewer->output();
    }
}

// Edit > Paste, clicked, makes the picture another program holds on the
// clipboard an item of the page, which is then selected: the Edit menu's
// Clear, greyed before, is black. File > Rebuild Thumbnails opens the file
// selection over the document's file and builds on OK.
TEST_F(ViewerDocumentWalk, PastesAPictureFromTheClipboardAndRebuildsThumbnailsOfTheChosenFile)
{
    constexpr unsigned long kReturn = 0xff0d;
    const std::string file = tiff();
    ASSERT_TRUE(fs::exists(file));
    Child owner({fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                 "--gtest_filter=ViewerClipboardOwner.DISABLED_HoldsARedPicture"},
                qantest::environmentWith({{"DISPLAY", screen.name()},
                                          {"QT_QPA_PLATFORM", "xcb"},
                                          {"QAN_UI", ""},
                                          {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"}}));
    ASSERT_FALSE(owner.waitFor("holding", 30).empty()) << owner.output();
    start(file, 100);
    std::string mainId;
    Box main;
    const Box area = documentArea(file, &mainId, &main);
    ASSERT_GT(area.width, 0);
    const Box bar = menuBarOf(screen, mainId);
    ASSERT_GT(bar.width, 0) << "no menu bar";
    const std::vector<Word> titles = menuTitlesIn(capture(screen, mainId, "paste-1"), bar);
    // The menu under the title opened by a click: its picture and words,
    // once the word that starts so shows.
    const auto open = [&](const std::string& title, const std::string& start, const std::string& step,
                          std::string* picture, Box* place) {
        const Word* heading = wordStarting(titles, title);
        EXPECT_TRUE(heading) << title << " not in" << listed(titles);
        if (!heading)
            return std::vector<Word>{};
        const std::string menu = menuByClick(screen, hand(), mainId, *heading, bar.bottom());
        if (menu.empty())
            return std::vector<Word>{};
        *place = placeOf(screen, menu);
        std::vector<Word> words;
        wordOnceShown(screen, menu, *place, step, starting(start), &words, picture);
        return words;
    };
    const auto choose = [&](const std::string& title, const std::string& start, const std::string& step) {
        std::string picture;
        Box place;
        const std::vector<Word> items = open(title, start, step, &picture, &place);
        const Word* item = wordStarting(items, start);
        EXPECT_TRUE(item) << start << " not in" << listed(items);
        if (!item)
            return false;
        screen.click(place.x + item->box.centreX(), place.y + item->box.centreY());
        return true;
    };
    // How dark the Edit menu's Clear is (greyed: no dark pixels). A greyed
    // word is not read, so its row is the one after Paste's.
    const auto clearInk = [&](const std::string& step) {
        std::string picture;
        Box place;
        const std::vector<Word> items = open("Edit", "Paste", step, &picture, &place);
        const Word* copy = wordStarting(items, "Copy");
        const Word* paste = wordStarting(items, "Paste");
        EXPECT_TRUE(copy && paste) << "Copy and Paste not in" << listed(items);
        screen.press(kEscape);
        if (!copy || !paste)
            return -1;
        const Box clear{paste->box.x, paste->box.y + (paste->box.y - copy->box.y), paste->box.width,
                        paste->box.height};
        return pixelsWhere(picture, clear, dark);
    };
    EXPECT_EQ(clearInk("paste-2-edit"), 0) << "Clear is greyed while nothing is selected";

    ASSERT_TRUE(choose("Edit", "Paste", "paste-3-edit"));
    int ink = 0;
    EXPECT_TRUE(qantest::waitUntil([&] { return (ink = clearInk("paste-4-edit")) > 10; }, std::chrono::seconds(20)))
        << "the pasted item is not selected (Clear stays greyed):\n" << viewer->output();
    // The pasted picture, 120 pixels square, lies over the page at the pane's
    // top left corner. The document's window is a window of its own over the
    // main one, so the screen's picture is the one that shows it.
    const Box pasted{area.x, area.y, std::min(120, area.width), std::min(120, area.height)};
    int shown = 0;
    EXPECT_TRUE(qantest::waitUntil(
        [&] { return (shown = pixelsWhere(seenOnScreen(main, "paste-5-shown"), pasted, red)) > 100 * 100; },
        std::chrono::seconds(20)))
        << shown << " red pixels where the picture was pasted:\n" << viewer->output();

    // Opened, the picture runs in place and the main frame's toolbar goes; a
    // right click on the page beside it ends that and the toolbar is back.
    const auto toolbarShown = [&](const std::string& step) {
        const Box band{0, bar.bottom(), main.width, std::max(area.y - bar.bottom(), 1)};
        return wordStarting(qantest::wordsStartingEach(capture(screen, mainId, step), band, {"Annotations"}),
                            "Annotations") != nullptr;
    };
    ASSERT_TRUE(toolbarShown("paste-6-toolbar"));
    ASSERT_TRUE(choose("Edit", "Open", "paste-7-edit"));
    EXPECT_TRUE(qantest::waitUntil([&] { return !toolbarShown("paste-8-in-place"); }, std::chrono::seconds(20)))
        << "the toolbar stays while the picture runs in place:\n" << viewer->output();
    screen.click(main.x + area.x + 150, main.y + area.y + 150, 3);
    EXPECT_TRUE(qantest::waitUntil([&] { return toolbarShown("paste-9-closed"); }, std::chrono::seconds(20)))
        << "the toolbar does not come back:\n" << viewer->output();
    screen.press(kEscape);

    ASSERT_TRUE(choose("File", "Rebuild", "thumbs-1-file"));
    ASSERT_GT(hand().shown("Rebuild Thumbnails")[2], 0) << viewer->output();
    capture(screen, screen.shownId("Rebuild Thumbnails"), "thumbs-2-dialog");
    screen.press(kReturn);
    EXPECT_TRUE(hand().gone("Rebuild Thumbnails"));
    capture(screen, mainId, "thumbs-3-built");
    owner.endWithin(0, SIGKILL);
}

// The tests' image-fix server registered in the data home VIEWER_WALK_HOME names.
TEST(ViewerImageFixServer, DISABLED_RegistersIntoTheViewersHome)
{
    const char* home = std::getenv("VIEWER_WALK_HOME");
    ASSERT_TRUE(home && *home);
    qantest::ScopedEnvironment theirs("QAN_HOME", home);
    const plat::ModuleHandle fakes = plat::loadModule("QanTestAutomationFakes");
    ASSERT_TRUE(fakes);
    auto registration = plat::moduleFunction<plat::DllRegisterServerFunction>(fakes, "DllRegisterServer");
    ASSERT_TRUE(registration && registration() == plat::S_OK);
}

// File > Image Fix, with the image-fix server the tests register in the
// viewer's data home: the file selection dialog offers the document's file,
// OK converts it in place (the server's converter turns its pages upside
// down) and the viewer reads it again, still of two pages. File > Close
// takes the document's window away, the main window painted again where it
// was; opened again by File > Open, the file shows the converted page's
// pixels where the original's were. File > Summary Info: the
// dialog lays out its controls apart, a subject typed into it is written to
// the file's comment file on OK.
TEST_F(ViewerDocumentWalk, FixesTheImageOfTheChosenFileAndWritesTheSummaryTyped)
{
    // Two pages, each black in its upper three eighths: turned upside down,
    // the black lies below.
    const std::string file = (folder / "scan.tif").string(), page = (folder / "band.tif").string();
    ASSERT_EQ(qantest::commandOutput(VirtualScreen::kLook + "convert -size 240x160 xc:white -fill black -draw "
                                     "'rectangle 0,0 239,59' -alpha off -depth 1 -compress RLE '" + page + "' 2>&1"),
              "");
    ASSERT_EQ(qantest::commandOutput("tiffcp '" + page + "' '" + page + "' '" + file + "' 2>&1"), "");
    const auto bytesOf = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytesOf();
    const Grey original = greyOf(file + "[0]", {0, 0, 4096, 4096});
    ASSERT_GT(original.width, 0);
    // Registered by a process of its own: this one's registry store may be open on its own home.
    start(file, 100, {}, [this] {
        Child registering({fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                           "--gtest_filter=ViewerImageFixServer.DISABLED_RegistersIntoTheViewersHome"},
                          qantest::environmentWith({{"VIEWER_WALK_HOME", home.string()}}));
        ASSERT_EQ(registering.endWithin(60, SIGKILL), 0) << registering.output();
    });
    std::string mainId;
    Box main;
    const Box area = documentArea(file, &mainId, &main);
    ASSERT_GT(area.width, 0);
    const Box bar = menuBarOf(screen, mainId);
    ASSERT_GT(bar.width, 0) << "no menu bar";
    const std::vector<Word> titles = menuTitlesIn(capture(screen, mainId, "fix-1"), bar);
    const Word* fileTitle = wordStarting(titles, "File");
    ASSERT_TRUE(fileTitle) << listed(titles);
    const auto choose = [&](const std::string& start, const std::string& step) {
        return clickMenuItem(screen, hand(), mainId, *fileTitle, bar.bottom(), start, step);
    };
    // A dialog's controls and the words read in them.
    std::string picture;
    const auto dialogWords = [&](const std::string& title, const std::string& step, std::vector<Box>* controls,
                                 const std::vector<std::string>& starts) {
        const auto shown = hand().shown(title);
        const std::string id = screen.shownId(title);
        picture = capture(screen, id, step);
        *controls = shownControls(screen, id, placeOf(screen, id));
        expectLaidOut(*controls, Box{0, 0, shown[2], shown[3]});
        return wordsInEach(picture, *controls, starts);
    };

    ASSERT_TRUE(choose("Image", "fix-2-file"));
    std::vector<Box> controls;
    std::vector<Word> said = dialogWords("Image Fix", "fix-3-dialog", &controls, {"OK"});
    // The document's file is offered, selected: a highlighted row in the upper list.
    const Box upper = placeOf(screen, screen.shownId("Image Fix"));
    EXPECT_GT(pixelsWhere(picture, Box{0, 0, upper.width, upper.height / 2},
                          [](int r, int g, int b) { return b > 150 && r < 120 && g < 200; }),
              1000)
        << "no file offered, selected";
    const Word* ok = wordStarting(said, "OK");
    ASSERT_TRUE(ok) << listed(said);
    ASSERT_TRUE(hand().clickIn("Image Fix", ok->box.centreX(), ok->box.centreY()));
    ASSERT_TRUE(hand().gone("Image Fix"));
    EXPECT_TRUE(qantest::waitUntil([&] { return bytesOf() != before; }, std::chrono::seconds(20)))
        << "the converter's output did not take the file's place";
    // The page as ImageMagick draws the converted file, far from the original.
    const Grey converted = greyOf(file + "[0]", {0, 0, 4096, 4096});
    ASSERT_EQ(converted.width, original.width);
    ASSERT_GT(compare(converted, original, 0, 0).differing * 10, converted.width * converted.height)
        << "the conversion left the page as it was";
    // Read again, the document keeps its two pages.
    std::string words;
    EXPECT_TRUE(statusReads("1of2", mainId, main, area, "fix-4-reloaded", &words)) << words << "\n" << viewer->output();

    // The engines read a file's pages when it opens (a reload reads nothing
    // again). Closed, the document's window goes and the main window shows
    // none of the page's black where it was.
    const std::string name = fs::path(file).filename().string();
    ASSERT_TRUE(choose("Close", "fix-5-file"));
    EXPECT_TRUE(qantest::waitUntil([&] { return !screen.shows(name); }, std::chrono::seconds(20)))
        << screen.windows() << viewer->output();
    long black = 0;
    EXPECT_TRUE(qantest::waitUntil(
        [&] { return (black = pixelsWhere(seenOnScreen(main, "fix-6-closed"), area, dark)) < 100; },
        std::chrono::seconds(20)))
        << black << " dark pixels left where the document's window was";

    // Opened again, the pane shows the converted page.
    constexpr unsigned long kReturn = 0xff0d;
    ASSERT_TRUE(openDialogByClicks(mainId, "fix-7"));
    hand().type(file);
    screen.press(kReturn);
    ASSERT_TRUE(hand().gone("Open"));
    Box again;
    EXPECT_TRUE(qantest::waitUntil([&] { return (again = documentArea(file, &mainId, &main)).width > 0; },
                                   std::chrono::seconds(30)))
        << screen.windows() << viewer->output();
    const Match seen = shownPage(main, again, converted, "fix-8-opened", &picture);
    EXPECT_GT(seen.inked * 100, seen.compared) << "the part shown holds ink";
    EXPECT_LT(seen.differing * 100, seen.compared)
        << seen.differing << " of " << seen.compared << " pixels differ from the converted page: " << picture;
    EXPECT_GT(bestMatch(greyOf(picture, again), original).differing * 10, seen.compared)
        << "the original page is shown: " << picture;

    ASSERT_TRUE(choose("Summary", "summary-1-file"));
    said = dialogWords("Summary Information", "summary-2-dialog", &controls, {"Subject", "OK"});
    const Word* label = wordStarting(said, "Subject");
    ASSERT_TRUE(label) << listed(said);
    // The field is the control right of its label, on its row.
    const Box* field = nullptr;
    for (const Box& c : controls)
        if (c.x >= label->box.right() && c.y <= label->box.centreY() && c.bottom() >= label->box.centreY() &&
            (!field || c.x < field->x))
            field = &c;
    ASSERT_TRUE(field) << "no field beside Subject";
    ASSERT_TRUE(hand().clickIn("Summary Information", field->centreX(), field->centreY()));
    hand().type("quarterly");
    capture(screen, screen.shownId("Summary Information"), "summary-3-typed");
    const Word* done = wordStarting(said, "OK");
    ASSERT_TRUE(done) << listed(said);
    ASSERT_TRUE(hand().clickIn("Summary Information", done->box.centreX(), done->box.centreY()));
    ASSERT_TRUE(hand().gone("Summary Information"));
    const std::string comment = fs::path(file).replace_extension(".qzc").string();
    viewer::SummaryInfo summary;
    EXPECT_TRUE(qantest::waitUntil([&] { return summary.ReadFromFile(comment.c_str()) == plat::S_OK; },
                                   std::chrono::seconds(20)))
        << comment;
    EXPECT_EQ(summary.text(viewer::SummaryInfo::subject), "quarterly");
}

// ---- the viewer from the desktop ----

// A checked-in TIFF and an AFP that FOP wrote, added to the library through
// the desktop that `make run` shows and viewed there by Documents > View: the
// viewer that make run installed opens each, its window showing page 1 as
// the picture's own pixels or the engine's drawing; the second View opens a
// second document window in the same viewer.
TEST(ViewerFromTheDesktop, EachDocumentViewedOpensInTheViewerAtPageOne)
{
    constexpr const char* kPassword = "viewer-desktop-secret";
    constexpr const char* kDesktop = "Desktop";
    const fs::path files = qantest::freshFolder("desktop-view-files");
    const fs::path tiff = files / "scan.tif";
    fs::copy_file(QAN_TIFF_PAGE, tiff);
    const fs::path afp = afpLetter(files);
    ASSERT_TRUE(fs::exists(afp));
    // The viewer's pages at 100 per cent, unfitted, as the person set it.
    // No viewer path from this program's environment, where a viewer started
    // in it by an earlier test may have left its own: make run's viewer is
    // the built one, and so are the file types its installation registers.
    qantest::MakeRunWalk walk{"viewer-desktop-walk", "admin", kPassword,
                              {{"VUZOZARO", ""}, {"LSAN_OPTIONS", "suppressions=" QAN_VIEWER_LSAN ":print_suppressions=0"}},
                              [](const fs::path& home) {
                                  std::ofstream(home / "lumoview.ini")
                                      << "[View Options]\nInitial Fit=NONE\nInitial Zoom=100\n";
                              }};
    if (!walk.skip.empty())
        GTEST_SKIP() << walk.skip;
    const VirtualScreen& screen = walk.screen;
    // The viewer the desktop starts ends with the walk, passed or not: its
    // process found by its main window.
    struct ViewerEnd {
        const VirtualScreen& screen;
        std::string id;
        ~ViewerEnd() { end(); }
        void end()
        {
            const std::string said = id.empty() ? std::string() :
                qantest::commandOutput(VirtualScreen::kLook + "xprop -display " + screen.name() + " -id " + id + " _NET_WM_PID");
            const std::size_t at = said.find("= ");
            if (at != std::string::npos && std::atoi(said.c_str() + at + 2) > 0)
                ::kill(std::atoi(said.c_str() + at + 2), SIGKILL);
            id.clear();
        }
    } viewerEnd{screen, {}};
    ASSERT_TRUE(walk.logIn(kPassword));
    // The library's folders read in the tree before the first is clicked:
    // the desktop fills it after the log-in, late on a busy machine.
    const std::string desktopId = screen.shownId(kDesktop);
    const Box desktop = placeOf(screen, desktopId);
    std::vector<Word> folders;
    qantest::waitUntil(
        [&] {
            folders = qantest::wordsStartingEach(capture(screen, desktopId, "desktop-tree"), {0, 60, desktop.width / 3, 120},
                                                 {"Reports"});
            return wordStarting(folders, "Reports") != nullptr;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(wordStarting(folders, "Reports")) << "no folder Reports in the tree:" << listed(folders);

    // Each file added to the folder Reports: Documents > Add, its path typed
    // into the file dialog, the class and the title in the new-document form.
    const auto add = [&](const fs::path& file, const std::string& title) {
        ASSERT_TRUE(walk.clickIn(kDesktop, qantest::desktopwalk::kReportsFolder[0], qantest::desktopwalk::kReportsFolder[1]));
        ASSERT_NO_FATAL_FAILURE(qantest::desktopwalk::addDocument(walk.hand(), file, title));
    };
    ASSERT_NO_FATAL_FAILURE(add(tiff, "scan"));
    ASSERT_NO_FATAL_FAILURE(add(afp, "letter"));
    walk.shoot("1-added");

    // The rows of the folder's list, found by the file names read there.
    std::vector<Word> rows;
    const Word *tiffRow = nullptr, *afpRow = nullptr;
    qantest::waitUntil(
        [&] {
            rows = qantest::wordsStartingEach(capture(screen, desktopId, "desktop-list"),
                                              {desktop.width / 3, 100, desktop.width * 2 / 3, 200}, {"scan", "letter"});
            tiffRow = wordStarting(rows, "scan");
            afpRow = wordStarting(rows, "letter");
            return tiffRow && afpRow;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(tiffRow && afpRow) << "the files are not read in the list:" << listed(rows);

    // The row clicked at the list's right, where no viewer lies over it, and
    // the list's menu opened on it by the right button: View, then the
    // folder of the read-only copy typed.
    const fs::path copies = qantest::freshFolder("desktop-view-copies");
    const auto view = [&](const Word& row, const std::string& step) {
        const int x = desktop.width - 80, y = row.box.centreY();
        ASSERT_TRUE(walk.clickIn(kDesktop, x, y));
        ASSERT_TRUE(walk.clickIn(kDesktop, x, y, 3));
        const Box near{std::max(0, desktop.x + x - 300), std::max(0, desktop.y + y - 40), 600, 520};
        const Word* item = nullptr;
        std::vector<Word> read;
        qantest::waitUntil(
            [&] {
                const auto holdsView = [](const std::vector<Word>& words) {
                    return std::any_of(words.begin(), words.end(), [](const Word& w) { return w.text == "View"; });
                };
                read = qantest::wordsReading(seenOnScreen(screen, near, step + "-menu"), {0, 0, near.width, near.height},
                                             holdsView);
                item = nullptr;
                for (const Word& w : read)
                    if (w.text == "View")
                        item = &w;
                return item != nullptr;
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(item) << "no View in the list's menu:" << listed(read);
        screen.click(near.x + item->box.centreX(), near.y + item->box.centreY());
        ASSERT_TRUE(walk.clickIn("Browse for Folder", 183, 239));   // Folder
        walk.retype(copies.string());
        ASSERT_TRUE(walk.clickIn("Browse for Folder", 183, 267));   // OK
        ASSERT_TRUE(walk.gone("Browse for Folder"));
    };
    // While the viewer that View started comes up, the list's menu opens at
    // the first right click on the row, and Escape closes it. A desktop kept
    // busy for the whole of View's item dropped that click: the walk still
    // passed whenever its next View came once the item had ended, after the
    // first document's page was compared, and failed only when it came before.
    const auto menuOpensWhileTheViewerStarts = [&](const Word& row) {
        constexpr unsigned long kEscape = 0xff1b;
        const auto lost = [&] { return walk.lost(); };
        ASSERT_TRUE(walk.clickIn(kDesktop, desktop.width - 80, row.box.centreY(), 3));
        std::string why = qantest::waitUnlessLost([&] { return screen.showsUntitledOf("qandesktop"); },
                                                  std::chrono::seconds(30), lost);
        if (!why.empty())
            walk.shoot("menu-while-the-viewer-starts");
        ASSERT_EQ(why, "") << "the list's menu did not open while the viewer started:\n" << screen.shownWindows();
        walk.hand().press(kEscape);
        why = qantest::waitUnlessLost([&] { return !screen.showsUntitledOf("qandesktop"); }, std::chrono::seconds(30),
                                      lost);
        ASSERT_EQ(why, "") << "the list's menu stays after Escape:\n" << screen.shownWindows();
    };
    struct Case {
        fs::path file;
        const Word* row;
        bool fromEngine;   // the page's pixels from the engine's drawing, or from the picture itself
    } cases[] = {{tiff, tiffRow, false}, {afp, afpRow, true}};
    std::vector<std::string> documents, viewers;
    for (const Case& c : cases) {
        const std::string name = c.file.filename().string();
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(view(*c.row, "desktop-view-" + name));
        if (documents.empty()) {
            ASSERT_NO_FATAL_FAILURE(menuOpensWhileTheViewerStarts(*c.row));
        }
        std::string mainId;
        Box main;
        const Box area = documentArea(screen, walk.hand(), name, &mainId, &main);
        ASSERT_GT(area.width, 0);
        viewerEnd.id = mainId;
        std::string error;
        const Grey page = c.fromEngine ? engineDrawing(c.file.string(), 1, 100, &error)
                                       : greyOf(c.file.string() + "[0]", {0, 0, 4096, 4096});
        ASSERT_GT(page.width, 0) << error;
        std::string picture;
        const Match best = shownPage(screen, main, area, page, "desktop-" + name, &picture);
        EXPECT_GT(best.inked * 100, best.compared) << "the part shown holds ink: " << picture;
        EXPECT_LT(best.differing * 100, best.compared)
            << best.differing << " of " << best.compared << " pixels differ from page 1: " << picture;
        documents.push_back(screen.shownId(name));
        viewers.push_back(mainId);
    }
    // One viewer, a window for each document.
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_NE(documents[0], documents[1]);
    EXPECT_EQ(viewers[0], viewers[1]) << "the second View went to the running viewer";
    EXPECT_TRUE(screen.shows("scan.tif")) << "the first document's window went";
    walk.shoot("2-viewed");
    viewerEnd.end();
    EXPECT_EQ(walk.end(), 0) << walk.said();
}

} // namespace viewerwalk
