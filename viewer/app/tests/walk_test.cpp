// viewer/app/tests/walk_test.cpp — the viewer on a virtual display as `make
// run` installs it: "lumoview /INSTALL" on a data home of its own, then the
// program from the build's folder. Its main window is captured and read as a
// person sees it (the menu bar, the toolbar and the status bar inside the
// window, apart from each other, their texts whole); each menu of the menu
// bar is opened by a click and seen open; Options > Menu Items opens its
// dialog by clicks, Close closes it, and File > Exit ends the viewer, which
// writes its settings on the way out.

#include "tests/support/childprocess.h"
#include "tests/support/virtual_screen.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace viewerwalk {

namespace fs = std::filesystem;
using qantest::Child;
using qantest::VirtualScreen;

constexpr const char* kTitle = "Tq5 Corvane Viewer";
constexpr const char* kDialogTitle = "Menu Items";
constexpr const char* kWalk = "viewer-walk";
constexpr unsigned long kEscape = 0xff1b;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool inside(const Box& o) const { return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom(); }
    bool meets(const Box& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

std::string text(const Box& b)
{
    return std::to_string(b.width) + "x" + std::to_string(b.height) + "+" + std::to_string(b.x) + "+" +
           std::to_string(b.y);
}

// A word the reader found in a picture, where it lies in the picture.
struct Word {
    std::string text;
    Box box;
    int confidence = 0;
};

// The words of a part of a picture, read enlarged three times on a white
// margin (tesseract), with their places in the whole picture.
std::vector<Word> wordsIn(const std::string& picture, const Box& part)
{
    const std::string read = qantest::commandOutput(
        VirtualScreen::kLook + "convert '" + picture + "' -crop " + text(part) +
        " +repage -resize 300% -colorspace Gray -bordercolor white -border 30 png:- | "
        "timeout 60 tesseract - - --psm 11 tsv 2>/dev/null");
    std::vector<Word> words;
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            f.push_back(cell);
        if (f.size() < 12 || f[0] != "5" || f[11].empty())
            continue;
        Word w;
        w.text = f[11];
        w.box = {part.x + (std::atoi(f[6].c_str()) - 30) / 3, part.y + (std::atoi(f[7].c_str()) - 30) / 3,
                 (std::atoi(f[8].c_str()) + 2) / 3, (std::atoi(f[9].c_str()) + 2) / 3};
        w.confidence = std::atoi(f[10].c_str());
        words.push_back(w);
    }
    return words;
}

const Word* wordStarting(const std::vector<Word>& words, const std::string& start)
{
    for (const Word& w : words)
        if (w.text.rfind(start, 0) == 0)
            return &w;
    return nullptr;
}

std::string listed(const std::vector<Word>& words)
{
    std::string out;
    for (const Word& w : words)
        out += " " + w.text + "@" + text(w.box);
    return out;
}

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

// The words read in each of the boxes of a picture, inside their frames.
std::vector<Word> wordsInEach(const std::string& picture, const std::vector<Box>& boxes)
{
    std::vector<Word> all;
    for (const Box& b : boxes) {
        if (b.width <= 8 || b.height <= 8)
            continue;
        const std::vector<Word> some = wordsIn(picture, {b.x + 3, b.y + 3, b.width - 6, b.height - 6});
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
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

// A picture of one window, as the X server shows it.
std::string capture(const VirtualScreen& screen, const std::string& id, const std::string& step)
{
    fs::create_directories(QAN_SCREENSHOT_DIR);
    const std::string file = std::string(QAN_SCREENSHOT_DIR) + "/" + kWalk + "-" + step + ".png";
    qantest::commandOutput(VirtualScreen::kLook + "import -display " + screen.name() + " -window " + id + " '" + file + "'");
    return file;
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
        return {screen, kWalk, [this] { return "\nlumoview wrote:\n" + (viewer ? viewer->output() : std::string()); }};
    }
    // A click on the word of the main window's menu bar, repeated until a
    // menu shows (a busy display may lose the first); the menu's id.
    std::string openByClick(const std::string& mainId, const Word& title, int menuBarBottom)
    {
        const Box main = placeOf(screen, mainId);
        for (int attempt = 0; attempt < 5; ++attempt) {
            screen.click(main.x + title.box.centreX(), main.y + title.box.centreY());
            std::string id;
            if (qantest::waitUntil(
                    [&] {
                        return !(id = openMenu(screen, mainId, main.x + title.box.x, main.y + menuBarBottom)).empty();
                    },
                    std::chrono::seconds(10)))
                return id;
        }
        hand().picture("no-menu");
        ADD_FAILURE() << "no menu opened by " << title.text << ":\n" << screen.windows();
        return {};
    }

    VirtualScreen screen;
    fs::path home;
    std::unique_ptr<Child> viewer;
};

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
    const std::vector<Word> titles = wordsIn(picture, *menuBar);
    std::vector<Word> menus;
    for (const char* name : {"File", "View", "Options", "Help"}) {
        const Word* w = wordStarting(titles, name);
        ASSERT_TRUE(w) << name << " is not read in the menu bar:" << listed(titles);
        EXPECT_EQ(w->text, name) << "the title is cut";
        EXPECT_TRUE(w->box.inside(*menuBar)) << name;
        if (!menus.empty()) {
            EXPECT_GT(w->box.x, menus.back().box.right()) << name << " after " << menus.back().text;
        }
        menus.push_back(*w);
    }
    // Each button of the toolbar reads as words that end before its edges.
    for (const Box& button : toolbar) {
        const Box inner{button.x + 3, button.y + 3, button.width - 6, button.height - 6};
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

    // Each menu opens under its title at a click, shows its commands and
    // closes with Esc.
    const char* firstItem[] = {"Open", "Toolbar", "Menu", "About"};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        const std::string menu = openByClick(mainId, menus[i], menuBar->bottom());
        ASSERT_FALSE(menu.empty());
        const Box place = placeOf(screen, menu);
        const std::string seen = capture(screen, menu, "2-menu-" + menus[i].text);
        const std::vector<Word> items = wordsIn(seen, insideFrame(place));
        EXPECT_TRUE(wordStarting(items, firstItem[i])) << menus[i].text << ":" << listed(items);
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
        for (std::size_t a = 0; a < controls.size(); ++a) {
            EXPECT_TRUE(controls[a].inside(inDialog)) << text(controls[a]);
            for (std::size_t b = a + 1; b < controls.size(); ++b)
                EXPECT_FALSE(controls[a].meets(controls[b])) << text(controls[a]) << " overlaps " << text(controls[b]);
        }
        const std::vector<Word> said = wordsInEach(dialogPicture, controls);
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
    const std::vector<Word> items = wordsIn(capture(screen, file, "4-file"), insideFrame(place));
    const Word* exitItem = wordStarting(items, "Exit");
    ASSERT_TRUE(exitItem) << listed(items);
    screen.click(place.x + exitItem->box.centreX(), place.y + exitItem->box.centreY());
    EXPECT_EQ(viewer->endWithin(60, SIGKILL), 0) << viewer->output();
    viewer.reset();
    EXPECT_TRUE(fs::exists(home / "lumoview.stg"));
}

} // namespace viewerwalk
