// integration/installer/tests/walk_test.cpp — an administrator's walk
// through QanInteg on a virtual display: two rows chosen with the mouse
// (the second with Ctrl held), install set on them, run, the list showing
// them installed (read from the screen's picture), and the dialog closed;
// what the run wrote checked on the root afterwards.

#include "integration/installer/tests/dialogroot.h"
#include "integration/installer/tests/installer_walk_steps.h"

#include "tests/support/childprocess.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>
#include <utility>

namespace installerwalk {

using installertest::DialogRoot;
namespace fs = std::filesystem;

using namespace qantest::installerwalk;
constexpr unsigned long kControlKey = 0xffe3;

// A picture the hand took, read as the installer's rows.
std::string rowIn(const qantest::VirtualScreen& screen, const std::string& picture, const std::string& target,
                  const std::vector<std::string>& holding)
{
    return rowShown(screen, qantest::screenshotPath("installer-walk-" + picture + ".png"), target, holding);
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
    ASSERT_TRUE(hand.clickIn(kInstaller, kRowX, kFirstRowY + integ::kAutoCad * kRowHeight));
    screen.key(kControlKey, true);
    hand.clickIn(kInstaller, kRowX, kFirstRowY + integ::kGroupware * kRowHeight);
    screen.key(kControlKey, false);
    hand.clickIn(kInstaller, kSetActionX, kActionsY);
    // A click below the rows takes the selection away, so that the rows read
    // dark on light as the others do.
    hand.clickIn(kInstaller, kRowX, kFirstRowY + (integ::kTargetCount + 2) * kRowHeight);
    hand.picture("1-set");
    for (const char* target : {"AutoCAD", "groupware client"}) {
        const std::string row = rowIn(screen, "1-set", target, {" Install"});
        EXPECT_NE(row.find(" Install", row.find(target)), std::string::npos) << row;
    }
    hand.clickIn(kInstaller, kRunX, kActionsY);
    const fs::path loader = fixture.root / "apps/acad/QanInteg.lsp";
    EXPECT_TRUE(qantest::waitUntil([&] { return fs::exists(loader); }, std::chrono::seconds(30)))
        << screen.windows() << program.output();
    // The list is drawn again once the run is over: detected anew.
    qantest::waitUntil(
        [&] {
            hand.picture("2-installed");
            return rowIn(screen, "2-installed", "AutoCAD", {" Yes"}).find(" Yes") != std::string::npos;
        },
        std::chrono::seconds(30));
    for (const auto& [target, shown] : {std::pair{"AutoCAD", " Yes"}, std::pair{"groupware client", " Yes"},
                                        std::pair{"MicroStation", " No"}}) {
        const std::string row = rowIn(screen, "2-installed", target, {shown, "Nothing"});
        EXPECT_NE(row.find(shown), std::string::npos) << row;
        EXPECT_NE(row.find("Nothing"), std::string::npos) << "actions back to nothing: " << row;
    }

    // What the list shows is the table detected again: both integrated.
    integ::Installer after(fixture.layout);
    after.fill();
    EXPECT_EQ(after.targets()[integ::kAutoCad].installed, 1);
    EXPECT_EQ(after.targets()[integ::kGroupware].installed, 1);
    EXPECT_EQ(after.targets()[integ::kMicroStation].installed, 0);
    hand.clickIn(kInstaller, kCancelX, kCancelY);
    EXPECT_EQ(program.endWithin(30, SIGKILL), 0) << program.output();
}

} // namespace installerwalk
