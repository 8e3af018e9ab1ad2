// designer/program/tests/cfgsv_test.cpp — the designer program's start:
// splash, library list from QanCfgSv.ini and back, Shift to skip the
// designer, one instance at a time.

#include "designer/program/cfgsv.h"

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the designer program step by step instead of through its loop: each test scripts the
// answers to the dialogs, calls start() and, where the start succeeds, makes idle passes until the
// start-up is over. The program and the helpers meet in one INI file in the data folder, which the
// fixture removes before each test. The designer runs modally inside an idle pass or a menu
// command, so its scripted answer has to be registered beforehand.
constexpr UINT kDesignerDialog = 20020;
constexpr int kTree = 20021;

void addLibrary(utlVyxList* list, const char* name)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    LibSession& s = lib->login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(s.hdr.achName, sizeof s.hdr.achName, name);
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, sizeof s.achVyxLibraryMachine, "here");
    vyxutil_utlSafeStrcpy(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem, "repo");
    // A failed assertion leaves only this helper, not the test that called it, so the later checks
    // of the list still run.
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(list, lib.get()), S_OK);
    vyxdmobj_ClientLibFree(lib.get());
}

std::vector<std::string> librariesIn(const std::string& ini)
{
    utlVyxList list{};
    vyxlibmg_libraryListReadFromIni(&list, ini.c_str(), nullptr);
    std::vector<std::string> names;
    for (DWORD i = 0; i < list.dwNumInList; ++i)
        names.emplace_back(static_cast<ClientLib*>(vyxutil_utlVyxListItem(&list, i, sizeof(ClientLib)))->login.hdr.achName);
    vyxdmobj_ClientLibListFree(&list);
    return names;
}

// Windows that have closed meanwhile count too: the tests expect 1 for the designer after it has
// ended.
int shown(const qantest::UiScript& ui, UINT templateId)
{
    int n = 0;
    for (const plat::SeenWindow& w : ui.windows())
        n += w.templateId == templateId;
    return n;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program is already constructed here, but its constructor only makes the frame
        // object; the file is first read in an idle pass, so removing it now is early enough.
        std::filesystem::remove(plat::dataHome() + "/" + cfgsv::kIniFile);
        program.splashTime = std::chrono::milliseconds(0);
    }
    void idleUntilStarted()
    {
        // The limit of 100 passes turns a start-up that never finishes into failed expectations
        // instead of a hanging test.
        for (int i = 0; i < 100 && program.idle(); ++i)
            plat::pumpMessages();
    }
    cfgsv::DesignerProgram program;
};

TEST_F(Program, WithoutItsIniFileTheDesignerOpensOnAnEmptyListAndWritesItBack)
{
    qantest::UiScript ui;
    ui.answer(kDesignerDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kTree), std::vector<std::string>{"Orv Tq5 Corvane Designer"});
        d.press(plat::IDCANCEL);
    });
    ASSERT_TRUE(program.start());
    // Looked up before the idle passes, since those destroy the splash.
    const plat::SeenWindow splash = ui.lastWindow(cfgsv::kSplashDialog);
    EXPECT_EQ(splash.text(20011), "Version 8.3.0.61");
    EXPECT_EQ(splash.text(20012), "Orv Tq5 Corvane Designer");
    idleUntilStarted();
    EXPECT_EQ(shown(ui, kDesignerDialog), 1);
    EXPECT_FALSE(program.frame().exists()) << "the program ends with the designer";
    EXPECT_TRUE(std::filesystem::exists(program.iniPath()));
    EXPECT_TRUE(librariesIn(program.iniPath()).empty());
}

TEST_F(Program, HoldingShiftLeavesTheMainFrameAndItsMenuRunsTheDesignerLater)
{
    qantest::UiScript ui;
    ui.answer(kDesignerDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    // The key has to be down before the first idle pass: with no splash time that pass may already
    // open the designer.
    plat::holdKey(plat::VK_SHIFT, true);
    ASSERT_TRUE(program.start());
    idleUntilStarted();
    EXPECT_EQ(shown(ui, kDesignerDialog), 0);
    ASSERT_TRUE(program.frame().exists());
    EXPECT_TRUE(program.frame().isVisible());
    EXPECT_EQ(program.frame().className(), cfgsv::kWindowClass);
    ASSERT_NE(program.frame().menu(), nullptr);
    EXPECT_NE(program.frame().menu()->find(cfgsv::kCmdLibraryList), nullptr);

    plat::holdKey(plat::VK_SHIFT, false);
    // Goes through the frame's onCommand to the program's command(), which returns only after the
    // designer has closed and the frame is destroyed.
    plat::UserInput(program.frame()).chooseMenu(cfgsv::kCmdDesigner);
    EXPECT_EQ(shown(ui, kDesignerDialog), 1);
    EXPECT_FALSE(program.frame().exists());
}

TEST_F(Program, TheLibraryListGoesFromItsIniFileThroughTheDesignerBackToIt)
{
    {
        utlVyxList list{};
        addLibrary(&list, "Alpha");
        ASSERT_EQ(vyxlibmg_libraryListWriteToIni((plat::dataHome() + "/" + cfgsv::kIniFile).c_str(), nullptr, &list),
                  S_OK);
        vyxdmobj_ClientLibListFree(&list);
    }
    qantest::UiScript ui;
    ui.answer(kDesignerDialog, [&](plat::DialogDriver& d) {
        ASSERT_EQ(program.libraries().dwNumInList, 1u) << "read before the designer runs";
        // Added to the live list while the designer is open, so it reaches the file only by the
        // write that follows the designer's return.
        addLibrary(&program.libraries(), "Beta");   // what the library list command does
        d.press(plat::IDCANCEL);
    });
    ASSERT_TRUE(program.start());
    idleUntilStarted();
    EXPECT_EQ(librariesIn(program.iniPath()), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(Program, ASecondStartBringsTheFirstForward)
{
    qantest::UiScript ui;
    plat::Window first;
    // The class name alone makes this plain window pass for a running instance: start() compares
    // class names and leaves out its own frame's handle.
    first.setClassName(cfgsv::kWindowClass);
    ASSERT_TRUE(first.create());
    first.minimize(true);
    first.show();
    EXPECT_FALSE(program.start());
    EXPECT_FALSE(first.isMinimized());
    // start() returned before it created its frame or the splash.
    EXPECT_EQ(shown(ui, cfgsv::kSplashDialog), 0);
}

}  // namespace
