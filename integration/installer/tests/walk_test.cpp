// integration/installer/tests/walk_test.cpp — an administrator's walk
// through QanInteg on a virtual display: two rows chosen with the mouse
// (the second with Ctrl held), install set on them, run, the list showing
// them installed, and the dialog closed; what the run wrote checked on the
// root afterwards.

#include "integration/installer/tests/dialogroot.h"

#include "tests/support/childprocess.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace installerwalk {

using installertest::DialogRoot;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Integration Installer";
// Where the dialog's parts lie, from its top left corner (its layout:
// rows of 18 pixels below the list's header, the buttons below the list).
constexpr int kRowX = 100, kFirstRowY = 39, kRowHeight = 18;
constexpr int kSetActionX = 257, kRunX = 757, kActionsY = 363, kCancelX = 757, kCancelY = 395;
constexpr unsigned long kControlKey = 0xffe3;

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
    hand.picture("1-set");
    hand.clickIn(kTitle, kRunX, kActionsY);
    const fs::path loader = fixture.root / "apps/acad/QanInteg.lsp";
    EXPECT_TRUE(qantest::waitUntil([&] { return fs::exists(loader); }, std::chrono::seconds(30)))
        << screen.windows() << program.output();
    hand.picture("2-installed");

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
