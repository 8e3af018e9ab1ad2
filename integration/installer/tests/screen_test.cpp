// integration/installer/tests/screen_test.cpp — the installer's selection
// dialog: what its buttons do to the table, and the dialog as people see it
// through the Qt view, rendered to PNG and checked.

// Before any Qt header: Qt's "slots" keyword would change the platform's handles.
#include "platform/slot.h"

#include "integration/installer/dialog.h"

#include "client/commands/tests/clscreen.h"
#include "platform/association.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace installerscreen {

namespace fs = std::filesystem;

// A root where the CAD program and the groupware client are found, with
// the suite's files for both; the CAD editor is found without its file.
struct DialogRoot {
    DialogRoot()
    {
        root = fs::canonical(qantest::freshFolder("dialog-root"));
        layout = *integ::layoutFor(root.string(), plat::moduleFolder());
        fs::create_directories(layout.suite);
        for (const char* file : {"QanAc2K.arx", "QanKestoI.dll"})
            std::ofstream(fs::path(layout.suite) / file) << "x";
        for (const char* folder : {"apps/acad", "apps/ustn/config/appl", "apps/kesto"})
            fs::create_directories(root / folder);
        std::ofstream(root / "apps/kesto/kesto.ini") << "[Kesto]\r\nAddInMenus=\r\n";
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "AutoCAD.Application\\CLSID", nullptr,
                           "{0D0A0005-0000-0000-0000-000000000001}");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "CLSID\\{0D0A0005-0000-0000-0000-000000000001}\\LocalServer32",
                           nullptr, "/apps/acad/acad.exe");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "MicroStation.Application\\CLSID", nullptr,
                           "{0D0A0005-0000-0000-0000-000000000002}");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "CLSID\\{0D0A0005-0000-0000-0000-000000000002}\\LocalServer32",
                           nullptr, "/apps/ustn/ustation.exe");
        plat::regWriteText(plat::HKEY_LOCAL_MACHINE, (std::string(plat::kAppPathsKey) + "\\KESTO.EXE").c_str(), nullptr,
                           "/apps/kesto/kesto.exe");
    }
    ~DialogRoot()
    {
        for (const char* key : {"AutoCAD.Application", "MicroStation.Application"})
            plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, key);
        plat::regDeleteTree(plat::HKEY_LOCAL_MACHINE, (std::string(plat::kAppPathsKey) + "\\KESTO.EXE").c_str());
    }
    fs::path root;
    integ::Layout layout;
};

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
