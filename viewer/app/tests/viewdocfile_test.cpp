// viewer/app/tests/viewdocfile_test.cpp — the commands of the document's
// file as the program's menu runs them, on a TIFF the engine reads: putting
// the document into the repository through a registered profile server,
// opening the file in its associated program, the toggle with its check
// mark, and closing the document, which lets its view's annotations go.
#include "viewer/app/viewapp.h"
#include "viewer/automation/oleauto.h"
#include "viewer/docauto/docauto.h"
#include "viewer/document/docapp.h"
#include "viewer/document/viewdoc.h"
#include "viewer/frames/mainframe.h"
#include "viewer/view/viewview.h"

#include "tests/support/testing.h"

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/dispatchdriver.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPutInRepository = 32780;
constexpr std::uint32_t kToggle = 32855;
constexpr std::uint32_t kOpenInProgram = 32888;
constexpr std::uint32_t kClose = 57602;

// The viewer over the MO:DCA engine with one document of a two-page TIFF.
class ViewerDocumentFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = qantest::freshFolder("document-file");
        tiff = (folder / "scan.tif").string();
        ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + QAN_TIFF_PAGE + ",0 '" + tiff +
                                         "' 2>&1"),
                  "");
        plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                                   {"QZIMG", "EnginesToLoad", "1"},
                                   {"QZIMG", "Engine_1", "1"},
                                   {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                                  list.c_str());
        ui.answerMessageBoxes(plat::IDOK);
        ASSERT_TRUE(app.InitInstance(tiff));
        frame = app.frame();
        document = app.activeDocument();
        ASSERT_TRUE(frame && document);
    }
    void TearDown() override
    {
        app.ExitInstance();
        fs::remove(list);
    }
    // The command as the File menu shows it, opened; the toolbar's update agrees.
    struct Shown {
        bool enabled = false, checked = false;
    };
    Shown shown(std::uint32_t id)
    {
        plat::Menu& file = *frame->menu()->item(0).popup;
        EXPECT_TRUE(plat::UserInput(*frame).openMenu(file));
        const Shown s{file.isEnabled(id), file.isChecked(id)};
        const viewer::CommandState update = frame->updateCommand(id);
        EXPECT_EQ(update.enabled, s.enabled) << id;
        EXPECT_EQ(update.checked, s.checked) << id;
        return s;
    }
    bool choose(std::uint32_t id) { return plat::UserInput(*frame).chooseMenu(id); }
    // A paint of the main window was queued after the first paints recorded.
    bool mainPaintedSince(std::size_t paints)
    {
        const std::vector<plat::WindowHandle> queued = ui.paints();
        return std::find(queued.begin() + long(std::min(paints, queued.size())), queued.end(), frame->handle()) !=
               queued.end();
    }

    const std::string list = (qantest::dataHome() / "VUZozaro.ini").string();
    qantest::ScopedEnvironment program{"VUZOZARO", "/opt/view/lumoview"};
    fs::path folder;
    std::string tiff;
    plat::HeadlessUi ui;
    viewer::CViewApp app;
    viewer::CMainFrame* frame = nullptr;
    viewer::CViewDoc* document = nullptr;
};

// Greyed until a profile server is registered; then the document's file,
// with its page count, goes to the server's new list and the document's
// window closes.
TEST_F(ViewerDocumentFile, PutInRepositoryHandsTheFilesToTheProfileServerAndClosesTheDocument)
{
    EXPECT_FALSE(shown(kPutInRepository).enabled);
    EXPECT_FALSE(choose(kPutInRepository));

    const plat::ModuleHandle fakes = plat::loadModule("QanTestAutomationFakes");
    ASSERT_TRUE(fakes);
    auto registration = plat::moduleFunction<plat::DllRegisterServerFunction>(fakes, "DllRegisterServer");
    ASSERT_TRUE(registration && registration() == plat::S_OK);
    {
        plat::DispatchDriver server;
        ASSERT_EQ(server.CreateDispatch("QanTest.ProfileServer.1"), plat::S_OK);
        plat::DispatchDriver viewerObject(viewer::automation::createViewerAutomation(), true);
        std::vector<plat::Variant> arguments(1);
        arguments[0].vt = plat::VT_DISPATCH;
        arguments[0].pdispVal = server.Dispatch();
        server.Dispatch()->AddRef();
        ASSERT_TRUE(viewerObject.InvokeBool(viewerObject.IdOfName("RegisterProfileServer"), std::move(arguments)));

        EXPECT_TRUE(shown(kPutInRepository).enabled);
        ASSERT_TRUE(choose(kPutInRepository));
        const plat::Variant calls = server.Invoke(server.IdOfName("CallLog"));
        EXPECT_EQ(plat::bstrToUtf8(calls.bstrVal), "profile.FilesInQueue()\nprofile.StartNewFileList()\n"
                                                   "profile.AddFileToList(" + tiff + ",,1)\nprofile.OnAddNewFiles()\n");
        // The close was posted: the window goes once the loop runs.
        EXPECT_EQ(app.activeDocument(), document);
        plat::pumpMessages();
        app.closeDocumentWindows(false);
        EXPECT_EQ(app.documentCount(), 0u);
        EXPECT_EQ(app.activeDocument(), nullptr);
        std::vector<plat::Variant> again(1);
        again[0].vt = plat::VT_DISPATCH;
        again[0].pdispVal = server.Dispatch();
        server.Dispatch()->AddRef();
        viewerObject.InvokeBool(viewerObject.IdOfName("UnregisterProfileServer"), std::move(again));
    }
    plat::unloadModule(fakes);
}

// The file opens in the program the store associates with its type; a
// program that cannot be started is reported with the open's message.
TEST_F(ViewerDocumentFile, OpenInAssociatedProgramStartsTheProgramOrSaysWhyNot)
{
    const fs::path opened = folder / "opened.txt";
    const fs::path script = folder / "open-file";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // The type the extension names, whatever the viewer registered for it.
    const std::optional<std::string> type = plat::regReadText(plat::HKEY_CLASSES_ROOT, ".tif", nullptr);
    ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, ".tif", nullptr, "QanTest.Opener"), 0u);
    const auto opener = [](const std::string& program) {
        return plat::regWriteText(plat::HKEY_CLASSES_ROOT, "QanTest.Opener\\shell\\open\\command", nullptr,
                                  program + " %1");
    };
    ASSERT_EQ(opener(script.string()), 0u);
    EXPECT_TRUE(shown(kOpenInProgram).enabled);
    ASSERT_TRUE(choose(kOpenInProgram));
    std::string seen;
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(opened);
        std::getline(in, seen);
    }
    EXPECT_EQ(seen, tiff);
    EXPECT_TRUE(ui.messageBoxes().empty()) << ui.messageBoxes().at(0).text;

    ASSERT_EQ(opener((folder / "no-such-program").string()), 0u);
    ASSERT_TRUE(choose(kOpenInProgram));
    const std::vector<plat::SeenMessageBox> boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(boxes[0].type & 0xF, plat::MB_OK);
    if (type)
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, ".tif", nullptr, *type);
}

// The toggle is checked after each odd choice, and greyed with no page open.
TEST_F(ViewerDocumentFile, TheToggleChecksAndUnchecksAndNeedsAPage)
{
    EXPECT_TRUE(shown(kToggle).enabled);
    EXPECT_FALSE(shown(kToggle).checked);
    for (const bool checked : {true, false}) {
        ASSERT_TRUE(choose(kToggle));
        EXPECT_EQ(shown(kToggle).checked, checked);
        EXPECT_EQ(document->automation.toggle32855, checked);
    }
    ASSERT_TRUE(choose(kClose));
    EXPECT_FALSE(shown(kToggle).enabled) << "no document, no page";
    EXPECT_FALSE(shown(kToggle).checked);
}

// File > Close: the view stops being the active one (its annotations are
// no longer the program's), the window goes and the main window is painted
// again; the document shown before becomes active.
TEST_F(ViewerDocumentFile, CloseLetsTheActiveViewGoAndTheWindowBelowTakesOver)
{
    viewer::CViewDoc* second = app.OpenDocumentFile(tiff);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(app.activeAnnotations(), 0u);
    EXPECT_EQ(app.activeAnnotations(), app.activeViewOf(second)->overlay);
    const std::size_t painted = ui.paints().size();
    ASSERT_TRUE(choose(kClose));
    EXPECT_TRUE(mainPaintedSince(painted));
    app.closeDocumentWindows(false);
    EXPECT_EQ(app.documentCount(), 1u);
    EXPECT_EQ(app.activeDocument(), document);
    EXPECT_EQ(viewer::documentApp().currentDocument, document);
    EXPECT_EQ(app.activeAnnotations(), app.activeViewOf(document)->overlay);

    ASSERT_TRUE(choose(kClose));
    app.closeDocumentWindows(false);
    EXPECT_EQ(app.documentCount(), 0u);
    EXPECT_EQ(app.activeDocument(), nullptr);
    EXPECT_EQ(viewer::documentApp().currentDocument, nullptr);
    EXPECT_EQ(app.activeAnnotations(), 0u);
    EXPECT_FALSE(shown(kClose).enabled);
}

// Closing the program with two changed documents: No for the first and
// Cancel for the second keeps the program open with both still changed
// (nothing dropped on a close that did not happen); No for both closes it.
TEST_F(ViewerDocumentFile, ACancelledCloseOfTheProgramKeepsTheChangesOfDocumentsAnsweredNo)
{
    viewer::CViewDoc* second = app.OpenDocumentFile(tiff);
    ASSERT_NE(second, nullptr);
    document->SetModifiedFlag(true);
    second->SetModifiedFlag(true);
    std::vector<std::string> asked;
    const auto answering = [&](int button) {
        return [&asked, button](const plat::SeenMessageBox& box) {
            asked.push_back(box.text);
            return button;
        };
    };
    ui.answerMessageBoxOnce(answering(plat::IDNO));
    ui.answerMessageBoxOnce(answering(plat::IDCANCEL));
    plat::UserInput(*frame).close();
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_TRUE(frame->exists());
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(second->IsModified());

    asked.clear();
    ui.answerMessageBoxOnce(answering(plat::IDNO));
    ui.answerMessageBoxOnce(answering(plat::IDNO));
    plat::UserInput(*frame).close();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(frame->exists());
}

// A close the automation posts (Put in Repository's) takes File > Close's
// path for the active document: once it is delivered, before any idle time,
// the document's view is no longer the active one and the main window is
// painted again. A document below the active one closes alone.
TEST_F(ViewerDocumentFile, AnAutomationCloseOfTheActiveDocumentLetsItsViewGoFirst)
{
    viewer::CViewDoc* second = app.OpenDocumentFile(tiff);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(app.activeDocument(), second);
    viewer::documentAutomationHost().PostClose(*document);
    plat::pumpMessages();
    app.closeDocumentWindows(false);
    EXPECT_EQ(app.documentCount(), 1u);
    EXPECT_EQ(app.activeDocument(), second);
    EXPECT_EQ(app.activeAnnotations(), app.activeViewOf(second)->overlay);

    const std::size_t painted = ui.paints().size();
    viewer::documentAutomationHost().PostClose(*second);
    EXPECT_EQ(app.activeDocument(), second) << "posted, not run at once";
    plat::pumpMessages();
    EXPECT_EQ(app.activeDocument(), nullptr);
    EXPECT_EQ(viewer::documentApp().currentDocument, nullptr);
    EXPECT_EQ(app.activeAnnotations(), 0u);
    EXPECT_TRUE(mainPaintedSince(painted));
    app.closeDocumentWindows(false);
    EXPECT_EQ(app.documentCount(), 0u);
}

} // namespace
