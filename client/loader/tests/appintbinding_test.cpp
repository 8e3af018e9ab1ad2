// The item loader reaches the desktop through the integration API it loads
// by name: the check-in of a definition file that the library does not know
// asks, through the client commands, whether to add it.

#include "client/loader/loader.h"

#include "client/commands/optiondlg.h"
#include "client/commands/tests/clcmdtest.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace loaderbinding {

TEST(LoaderIntegration, TheCheckInOfADefinitionGoesThroughTheIntegrationApi)
{
    const std::filesystem::path file = qantest::freshFolder("definition") / "parts.ldf";
    std::ofstream(file) << "[Definition]\r\n";
    loader::Loader loader;
    {
        qantest::UiScript ui;
        EXPECT_EQ(loader.checkInDefinition(file.string(), {}), 0) << "no desktop: nothing to do";
        EXPECT_TRUE(ui.windows().empty());
    }
    clcmdtest::DesktopStandIn desktop;
    qantest::UiScript ui;
    ui.answer(clcmd::kAddDialog, [](plat::DialogDriver& d) { d.press(clcmd::kAddNothing); });
    EXPECT_EQ(loader.checkInDefinition(file.string(), {}), 0);
    ASSERT_EQ(ui.windows().size(), 1u) << "the client asked whether to add the file";
    EXPECT_EQ(ui.windows()[0].templateId, clcmd::kAddDialog);
    EXPECT_NE(ui.windows()[0].text(clcmd::kAddFileName).find("parts.ldf"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file)) << "do nothing keeps the file";
}

} // namespace loaderbinding
