// integration/installer/tests/screen_test.cpp — the installer's selection
// dialog: what its buttons do to the table, and the dialog as people see it
// through the Qt view, rendered to PNG and checked.

// Before any Qt header: Qt's "slots" keyword would change the platform's handles.
#include "platform/slot.h"

#include "integration/installer/dialog.h"
#include "integration/installer/tests/dialogroot.h"

#include "client/commands/tests/clscreen.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace installerscreen {

namespace fs = std::filesystem;

using installertest::DialogRoot;

int rowOf(plat::DialogDriver& d, const std::string& name)
{
    const plat::Control* list = d.control(integ::kTargetList);
    for (int row = 0; row < list->itemCount(); ++row)
        if (list->itemText(row, 0) == name)
            return row;
    return -1;
}

// Set action gives the selected rows the chosen action, refusing install
// for a target without its application or its file; Run runs them and
// shows the table detected again.
TEST(InstallerDialog, SetActionAndRunChangeTheTargetsTheRowsName)
{
    DialogRoot fixture;
    integ::Installer installer(fixture.layout);
    installer.fill();
    qantest::UiScript ui;
    std::vector<std::string> refused;
    ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
        refused.push_back(box.text);
        return plat::IDOK;
    });
    const std::string acad = installer.text(15113), ustn = installer.text(15116), kesto = installer.text(15121);
    std::vector<std::string> afterRun;
    ui.answer(integ::kIntegDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(integ::kTargetList)->itemCount(), 9);
        EXPECT_EQ(d.control(integ::kInstallRadio)->checked(), 1);
        d.selectItems(integ::kTargetList, {rowOf(d, acad), rowOf(d, ustn), rowOf(d, kesto)});
        d.press(integ::kSetActionButton);
        EXPECT_EQ(d.control(integ::kTargetList)->itemText(rowOf(d, acad), 1), installer.text(15110));
        EXPECT_EQ(d.control(integ::kTargetList)->itemText(rowOf(d, ustn), 1), installer.text(15112)) << "refused";
        d.press(integ::kRunButton);
        for (const std::string& name : {acad, ustn, kesto})
            afterRun.push_back(d.control(integ::kTargetList)->itemText(rowOf(d, name), 4));
        EXPECT_EQ(d.control(integ::kTargetList)->itemText(rowOf(d, acad), 1), installer.text(15112)) << "actions back";
        d.press(plat::IDCANCEL);
    });
    integ::CVyxIntegDlg dialog(installer);
    dialog.doModal();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find(ustn), std::string::npos) << refused[0];
    EXPECT_EQ(afterRun, (std::vector<std::string>{installer.text(15145), installer.text(15144), installer.text(15145)}));
    EXPECT_TRUE(fs::exists(fixture.root / "apps/acad/QanInteg.lsp"));
    EXPECT_FALSE(fs::exists(fixture.root / "apps/ustn/config/appl/QanInteg.cfg"));
}

TEST(InstallerDialog, TheListOfTargetsOnScreen)
{
    DialogRoot fixture;
    integ::Installer installer(fixture.layout);
    installer.fill();
    integ::CVyxIntegDlg dialog(installer);
    clcmdtest::renderAndCheck(dialog, "installer-targets.png");
}

} // namespace installerscreen
