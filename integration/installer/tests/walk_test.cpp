// integration/installer/tests/walk_test.cpp — an administrator's walk
// through QanInteg on a virtual display: two rows chosen with the mouse
// (the second with Ctrl held), install set on them, run, the list showing
// them installed (read from the screen's picture), and the dialog closed;
// what the run wrote checked on the root afterwards.

#include "integration/installer/tests/dialogroot.h"

#include "tests/support/childprocess.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>
#include <utility>

namespace installerwalk {

using installertest::DialogRoot;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Integration Installer";
// Where the dialog's parts lie, from its top left corner (its layout:
// rows of 18 pixels below the list's header, the buttons below the list).
constexpr int kRowX = 100, kFirstRowY = 39, kRowHeight = 18;
constexpr int kSetActionX = 257, kRunX = 757, kActionsY = 363, kCancelX = 757, kCancelY = 395;
constexpr unsigned long kControlKey = 0xffe3;

// The dialog's lines as a reader sees them in the picture the hand took
// (tesseract over the dialog's part, enlarged): the row of a target is the
// line that names it.
std::string rowShown(const qantest::VirtualScreen& screen, const std::string& picture, const std::string& target)
{
    const auto [left, top, width, height] = screen.geometry(kTitle);
    const std::string file = std::string(QAN_SCREENSHOT_DIR) + "/installer-walk-" + picture + ".png";
    const std::string read = qantest::commandOutput(
        "convert '" + file + "' -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
        std::to_string(left) + "+" + std::to_string(top) + " -resize 300% -colorspace Gray png:- | "
        "timeout 60 tesseract - - 2>/dev/null");
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);)
        if (line.find(target) != std::string::npos)
            return line;
    // Not the target's own text: a caller looks for it in the answer.
    return "(no such line in:\n" + read + ")";
}

TEST(InstallerWalk, TwoRowsSetToInstallAndRunShowThemInstalled)
{
    qantest::VirtualScreen screen;
    if (!screen.keyboard())
        GTEST_SKIP() << "no virtual display (Xvfb and the X test extension)";
    DialogRoot fixture;
    qantest::Child program({QAN_INTEG_PROGRAM, "--root", fixture.root.string()},
                           qantest::environmentWith({{"DISPLAY", screen.name()}, {"QT_QPA_PLATFORM", "xcb"},
                                                     {"QAN_HOME", qantest::dataHome().string()},
                                                     // On a display Qt speaks D-Bus, whose library keeps what it took.
                                                     {"LSAN_OPTIONS", "suppressions=" QAN_DISPLAY_LSAN}}));
    qantest::Hand hand(screen, "installer-walk", [&] { return "\nQanInteg said:\n" + program.output(); });
    ASSERT_TRUE(hand.clickIn(kTitle, kRowX, kFirstRowY + integ::kAutoCad * kRowHeight));
    screen.key(kControlKey, true);
    hand.clickIn(kTitle, kRowX, kFirstRowY + integ::kGroupware * kRowHeight);
    screen.key(kControlKey, false);
    hand.clickIn(kTitle, kSetActionX, kActionsY);
    // A click below the rows takes the selection away, so that the rows read
    // dark on light as the others do.
    hand.clickIn(kTitle, kRowX, kFirstRowY + (integ::kTargetCount + 2) * kRowHeight);
    hand.picture("1-set");
    for (const char* target : {"AutoCAD", "groupware client"}) {
        const std::string row = rowShown(screen, "1-set", target);
        EXPECT_NE(row.find(" Install", row.find(target)), std::string::npos) << row;
    }
    hand.clickIn(kTitle, kRunX, kActionsY);
    const fs::path loader = fixture.root / "apps/acad/QanInteg.lsp";
    EXPECT_TRUE(qantest::waitUntil([&] { return fs::exists(loader); }, std::chrono::seconds(30)))
        << screen.windows() << program.output();
    // The list is drawn again once the run is over: detected anew.
    qantest::waitUntil(
        [&] {
            hand.picture("2-installed");
            return rowShown(screen, "2-installed", "AutoCAD").find(" Yes") != std::string::npos;
        },
        std::chrono::seconds(30));
    for (const auto& [target, shown] : {std::pair{"AutoCAD", " Yes"}, std::pair{"groupware client", " Yes"},
                                        std::pair{"MicroStation", " No"}}) {
        const std::string row = rowShown(screen, "2-installed", target);
        EXPECT_NE(row.find(shown), std::string::npos) << row;
        EXPECT_NE(row.find("Nothing"), std::string::npos) << "actions back to nothing: " << row;
    }

    // What the list shows is the table detected again: both integrated.
    integ::Installer after(fixture.layout);
    after.fill();
    EXPECT_EQ(after.targets()[integ::kAutoCad].installed, 1);
    EXPECT_EQ(after.targets()[integ::kGroupware].installed, 1);
    EXPECT_EQ(after.targets()[integ::kMicroStation].installed, 0);
    hand.clickIn(kTitle, kCancelX, kCancelY);
    EXPECT_EQ(program.endWithin(30, SIGKILL), 0) << program.output();
}

} // namespace installerwalk
