// tests/support/desktop_walk_steps.h — the steps a person takes on the
// suite's windows that the walks share: where the desktop that make run shows,
// its new-document form and its folder browser put what he clicks, and the
// steps made of those clicks (a document added, the one class chosen, a
// folder typed). A window moved by a change of the desktop's is mended here
// for every walk at once.
#pragma once

#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace qantest::desktopwalk {

inline constexpr const char* kDesktop = "Desktop";
inline constexpr const char* kNewDocument = "New Document";
inline constexpr const char* kAddFiles = "Add files";
inline constexpr const char* kBrowser = "Browse for Folder";
inline constexpr unsigned long kReturn = 0xff0d;

// From the desktop's top left corner: its Documents and Folders menus and
// the Documents menu's items, Log out, the view box and the first entry of
// its list, the starter's folder Reports in the tree, and the list's first
// row and the rows' height.
inline constexpr int kDocumentsMenu[] = {40, 11};
inline constexpr int kFoldersMenu[] = {150, 11};
inline constexpr int kMenuItemX = 40;
inline constexpr int kAddItemY = 33, kCheckOutItemY = 77, kLinksItemY = 253, kSecurityItemY = 297;
inline constexpr int kHistoryItemY = 231, kRenderItemY = 341;
// History's Close, from the window's bottom right corner: the form opens at
// the size the library's History action gives it.
inline constexpr int kHistoryCloseFromCorner[] = {42, 16};
inline constexpr int kLogOut[] = {139, 43};
inline constexpr int kViewBox[] = {463, 73};
inline constexpr int kDefaultViewItem[] = {450, 52};
inline constexpr int kReportsFolder[] = {108, 144};
inline constexpr int kFirstRow[] = {510, 140};
inline constexpr double kRowHeight = 17.5;
// The file dialog of Documents -> Add: its File name field.
inline constexpr int kFileName[] = {200, 457};
// The new-document form: the class box, the title, author and description
// fields, OK.
inline constexpr int kClassBox[] = {103, 65};
inline constexpr int kTitle[] = {200, 118}, kAuthor[] = {200, 159}, kDescription[] = {200, 223};
// OK stands at the form's lower right, 16 pixels above its bottom: the
// form opens taller than the starter's 300 when its fields need the room.
inline constexpr int kFormOkX = 279, kFormOkAboveBottom = 16;
// The folder browser: its Folder field and OK.
inline constexpr int kBrowserFolder[] = {183, 239};
inline constexpr int kBrowserOk[] = {183, 267};

// A menu of the desktop's opened by the person's click on its title. The
// menu is a window of the desktop's without a title, shown late on a
// loaded machine: an item clicked after a fixed half second met no menu,
// which then opened and stayed. And while the login still reads the
// library the menus open nothing: an item's place clicked then met the
// toolbar below the menu bar, where Folders -> Folders clicked Log out and
// the walk waited out its window (137 s). The item waits for the menu; the
// title is clicked again only when no menu came at all (a second click
// closes one). A pane's menu opens the same way by the right button
// (which 3) at a point of the pane.
inline void openTheMenu(const Hand& hand, const int (&title)[2], const char* name, unsigned which = 1)
{
    const VirtualScreen& screen = hand.screen();
    const auto lost = [&] { return hand.lost(); };
    std::string why;
    // A menu that opened and went again at once (its click taken late) is
    // no menu: it must still show once the desktop has taken in everything
    // sent to it, after which nothing closes it but the person.
    const auto menuStays = [&] {
        if (!screen.showsUntitledOf("qandesktop"))
            return false;
        if (!screen.caughtUp(screen.shownId(kDesktop), std::chrono::seconds(10)))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));   // a desktop that answers no ping
        return screen.showsUntitledOf("qandesktop");
    };
    for (int click = 0; click < 3; ++click) {
        ASSERT_TRUE(hand.clickIn(kDesktop, title[0], title[1], which));
        why = waitUnlessLost(menuStays, std::chrono::seconds(30), lost);
        if (why.empty() || !hand.lost().empty())
            break;
    }
    // The windows shown only: the program keeps the forms it closed (a
    // folder browser among them), which the full listing names as well. The
    // picture keeps what held the menu back (an error's text).
    if (!why.empty() && hand.lost().empty())
        hand.picture(std::string(name) + "-menu-shut");
    ASSERT_EQ(why, "") << "the " << name << " menu does not open:\n" << screen.shownWindows() << hand.told();
}

inline void openTheDocumentsMenu(const Hand& hand) { openTheMenu(hand, kDocumentsMenu, "Documents"); }

// Waits until the desktop's command and all it does after are over: the
// menus open only then (one clicked meanwhile opens at the end). The
// Documents menu is opened and closed again by Escape. A walk that stops
// the library's server waits so for the command before: a check-out goes
// on after it has kept the record of its copy.
inline void waitForTheCommandToEnd(const Hand& hand)
{
    constexpr unsigned long kEscape = 0xff1b;
    const VirtualScreen& screen = hand.screen();
    ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(hand));
    hand.press(kEscape);
    const std::string why = waitUnlessLost([&] { return !screen.showsUntitledOf("qandesktop"); },
                                           std::chrono::seconds(30), [&] { return hand.lost(); });
    ASSERT_EQ(why, "") << "the Documents menu stays after Escape:\n" << screen.shownWindows();
}

// The share of a part of a walk's picture (from the desktop's corner) that
// is not the light background: a text drawn there raises it; -1 when the
// picture cannot be read.
inline double inkIn(const std::string& picture, const std::array<int, 4>& desktop, int x, int y, int width, int height)
{
    const std::string out = commandOutput(
        VirtualScreen::kLook + "convert '" + qantest::screenshotPath(picture + ".png") + "' -crop " +
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(desktop[0] + x) + "+" +
        std::to_string(desktop[1] + y) + " -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: 2>&1");
    return out.empty() ? -1 : std::atof(out.c_str());
}

// Whether the desktop's list shows its row (0 the first), dark text on the
// light list: it fills a while after the library stored what was added,
// seconds on a loaded machine. Waited for up to a minute and a half.
inline bool listsRow(const Hand& hand, int row)
{
    const int y = kFirstRow[1] - 7 + static_cast<int>(row * kRowHeight);
    return waitUnlessLost([&] { return hand.inkIn(kDesktop, {440, y, 300, 14}) > 0.0; }, std::chrono::seconds(90),
                          [&] { return hand.lost(); })
        .empty();
}

// The row of the desktop's list (0 the first) clicked once the list shows
// it: a row clicked before it showed selected nothing, the Documents menu's
// items for a document stayed disabled, and the click on one left the menu
// open ("Selected: 0" beside the row listed by then).
inline void clickRow(const Hand& hand, int row)
{
    const bool listed = listsRow(hand, row);
    if (!listed)
        hand.picture("unlisted");
    ASSERT_TRUE(listed) << "the desktop lists no row " << row << ":\n" << hand.screen().windows();
    ASSERT_TRUE(hand.clickIn(kDesktop, kFirstRow[0], kFirstRow[1] + static_cast<int>(row * kRowHeight)));
}

// An item of the desktop's Documents menu chosen (its y from the items').
inline void fromTheDocumentsMenu(const Hand& hand, int itemY)
{
    ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(hand));
    ASSERT_TRUE(hand.clickIn(kDesktop, kMenuItemX, itemY));
}

// Where the form's OK is, from the form's top, as tall as the form is shown.
inline int formOkY(const VirtualScreen& screen)
{
    return screen.geometry(kNewDocument)[3] - kFormOkAboveBottom;
}
inline int formOkY(const Hand& hand) { return formOkY(hand.screen()); }

// The new-document form's one class (the starter library has one) chosen
// from the list the class box drops: the list is a window of the program
// that shows the form, without a title, over the box, its one class where
// the box's text was; a click before it shows, or one before it goes,
// would land elsewhere on a busy machine. As a menu may (openTheMenu), the
// list may open and go again at once when its click is taken late, or not
// open: it counts once it still shows after the program has taken in what
// was sent to it, and the box is clicked again only when no list stays.
inline void chooseTheOneClass(const Hand& hand, const std::string& program)
{
    const VirtualScreen& screen = hand.screen();
    const auto lost = [&] { return hand.lost(); };
    const auto listStays = [&] {
        if (!screen.showsUntitledOf(program))
            return false;
        if (!screen.caughtUp(screen.shownId(kNewDocument), std::chrono::seconds(10)))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));   // a program that answers no ping
        return screen.showsUntitledOf(program);
    };
    std::string why;
    for (int click = 0; click < 3; ++click) {
        ASSERT_TRUE(hand.clickIn(kNewDocument, kClassBox[0], kClassBox[1]));
        why = waitUnlessLost(listStays, std::chrono::seconds(30), lost);
        if (why.empty() || !hand.lost().empty())
            break;
    }
    ASSERT_EQ(why, "") << "the class list did not drop:\n" << screen.windows();
    waitOutADroppedListsOpening();
    ASSERT_TRUE(hand.clickIn(kNewDocument, kClassBox[0], kClassBox[1]));
    why = waitUnlessLost([&] { return !screen.showsUntitledOf(program); }, std::chrono::seconds(60), lost);
    ASSERT_EQ(why, "") << "the class list stays:\n" << screen.windows();
}

// Pictures a walk takes along an add (none where a name is empty).
struct AddPictures {
    std::string menu;   // the Documents menu open
    std::string file;   // the file's path typed
    std::string form;   // the form filled in
};

// The file dialog that Documents -> Add asked for, answered: the file's
// path typed, the one class chosen in the new-document form, the title
// typed, OK.
inline void answerTheAdd(const Hand& hand, const std::filesystem::path& file, const std::string& title,
                         const AddPictures& pictures = {})
{
    ASSERT_TRUE(hand.clickIn(kAddFiles, kFileName[0], kFileName[1]));
    hand.type(file.string());
    if (!pictures.file.empty())
        hand.picture(pictures.file);
    hand.press(kReturn);
    ASSERT_TRUE(hand.gone(kAddFiles));
    ASSERT_NO_FATAL_FAILURE(chooseTheOneClass(hand, "qandesktop"));
    ASSERT_TRUE(hand.clickIn(kNewDocument, kTitle[0], kTitle[1]));
    hand.type(title);
    if (!pictures.form.empty())
        hand.picture(pictures.form);
    ASSERT_TRUE(hand.clickIn(kNewDocument, kFormOkX, formOkY(hand)));
    ASSERT_TRUE(hand.gone(kNewDocument));
}

// Documents -> Add on the desktop, answered as above; the desktop adds to
// the folder selected in its tree.
inline void addDocument(const Hand& hand, const std::filesystem::path& file, const std::string& title,
                        const AddPictures& pictures = {})
{
    ASSERT_NO_FATAL_FAILURE(openTheDocumentsMenu(hand));
    if (!pictures.menu.empty())
        hand.picture(pictures.menu);
    ASSERT_TRUE(hand.clickIn(kDesktop, kMenuItemX, kAddItemY));
    ASSERT_NO_FATAL_FAILURE(answerTheAdd(hand, file, title, pictures));
}

// The folder browser's folder typed over the one it shows (the one chosen
// last), and OK.
inline void chooseFolder(const Hand& hand, const std::filesystem::path& folder)
{
    ASSERT_TRUE(hand.clickIn(kBrowser, kBrowserFolder[0], kBrowserFolder[1]));
    hand.retype(folder.string());
    ASSERT_TRUE(hand.clickIn(kBrowser, kBrowserOk[0], kBrowserOk[1]));
    ASSERT_TRUE(hand.gone(kBrowser));
}

} // namespace qantest::desktopwalk
