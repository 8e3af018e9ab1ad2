// designer/program/tests/view/stop_test.cpp — QanCfgSv under the offscreen
// platform ends on Ctrl-C (SIGINT) and SIGTERM as on closing the designer:
// the library list is written back, and nothing it keeps while it runs stays.

#include "platform/module.h"
#include "tests/support/childprocess.h"
#include "tests/support/stopped_clean.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(DesignerStop, CtrlCAndSigtermEndItAsClosingTheDesignerDoes)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path home = qantest::freshFolder("designer-stop");
        qantest::Child designer({plat::moduleFolder() + "/QanCfgSv"},
                                qantest::environmentWith({{"QAN_HOME", home.string()},
                                                          {"QAN_UI", ""},
                                                          {"QT_QPA_PLATFORM", "offscreen"}}));
        const pid_t pid = designer.pid();
        // The designer's dialog is shown and waits for its Close: a window
        // of no class of its own with the designer's title, as the splash
        // before it is.
        std::string splash;
        ASSERT_TRUE(qantest::waitUntil(
            [&] {
                const std::vector<std::string> ids = qantest::shownDialogs(home, pid, "Orv Tq5 Corvane Designer");
                if (splash.empty() && !ids.empty())
                    splash = ids.front();
                return !ids.empty() && ids.front() != splash;
            },
            std::chrono::seconds(60)))
            << designer.output();
        EXPECT_FALSE(fs::exists(home / "QanCfgSv.ini")) << "written before the designer ended";
        designer.signal(signal);
        EXPECT_EQ(designer.endWithin(60, SIGKILL), 0) << designer.output();
        EXPECT_TRUE(fs::exists(home / "QanCfgSv.ini")) << "the library list was not written back";
        EXPECT_EQ(qantest::leftAfterEnd(home, pid), std::vector<std::string>{});
    }
}

} // namespace
