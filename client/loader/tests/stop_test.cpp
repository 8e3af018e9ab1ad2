// client/loader/tests/stop_test.cpp — QanLoader in its window under the
// offscreen platform ends on Ctrl-C (SIGINT) and SIGTERM as on its Exit,
// with status 0, and nothing it keeps while it runs stays.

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

namespace {

TEST(LoaderStop, CtrlCAndSigtermEndTheWindowAsItsExitDoes)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::filesystem::path home = qantest::freshFolder("loader-stop");
        qantest::Child loader({plat::moduleFolder() + "/QanLoader"},
                              qantest::environmentWith({{"QAN_HOME", home.string()},
                                                        {"QAN_UI", ""},
                                                        {"QT_QPA_PLATFORM", "offscreen"}}));
        const pid_t pid = loader.pid();
        ASSERT_TRUE(qantest::waitUntil([&] { return !qantest::shownDialogs(home, pid, "Item Loader").empty(); },
                                       std::chrono::seconds(60)))
            << loader.output();
        loader.signal(signal);
        EXPECT_EQ(loader.endWithin(60, SIGKILL), 0) << loader.output();
        EXPECT_EQ(qantest::leftAfterEnd(home, pid), std::vector<std::string>{});
    }
}

} // namespace
