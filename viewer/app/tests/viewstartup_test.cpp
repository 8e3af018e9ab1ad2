// viewer/app/tests/viewstartup_test.cpp — the viewer's start-up and
// shut-down in this process over a test engine, and its installation as the
// program runs it: the registrations it writes into the registry store.
#include "viewer/app/locateform.h"
#include "viewer/app/menumanager.h"
#include "viewer/app/viewapp.h"
#include "viewer/app/viewparts.h"
#include "viewer/app/viewregistry.h"
#include "viewer/app/viewtrace.h"
#include "viewer/automation/oleauto.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/dialogs/optionsdlg.h"
#include "viewer/document/viewdoc.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/frames/mainframe.h"
#include "viewer/overlays/qzoverlay.h"
#include "viewer/print/printdlgs.h"
#include "viewer/view/viewview.h"
#include "viewer/overlays/tests/overlay_fixture.h"

#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QMouseEvent>
#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include "platform/association.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/dispatchdriver.h"
#include "platform/headless.h"
#include "platform/windowlist.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/storage.h"
#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string classesText(const std::string& key)
{
    return plat::regReadText(plat::HKEY_CLASSES_ROOT, key.c_str(), nullptr).value_or("<none>");
}

int linesWith(const fs::path& file, const std::string& text)
{
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// A copy of the test engine of its own (its log beside it) as the data
// home's only engine, with two file types of its own.
fs::path engineOfOwn()
{
    const fs::path folder = qantest::freshFolder("engine");
    const fs::path engine = folder / "fakeeng.ENG";
    fs::copy_file(QAN_FAKE_ENGINE, engine);
    std::ofstream(folder / "fakeeng.ENG.script") << "types=2\n";   // ".F0" and ".F1"
    const std::string list = (qantest::dataHome() / "VUZozaro.ini").string();
    plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                               {"QZIMG", "EnginesToLoad", "1"},
                               {"QZIMG", "Engine_1", "1"},
                               {"Engine_1", "FileName", engine.string()}},
                              list.c_str());
    return engine;
}

// The program as the suite installs it: its output and exit code, run with
// the changes of the environment given.
std::string runProgram(const std::string& arguments, const std::string& environment = {})
{
    return qantest::commandOutput("env -u DISPLAY -u VUZOZARO QT_QPA_PLATFORM=minimal LSAN_OPTIONS=suppressions=" +
                                  std::string(QAN_VIEWER_LSAN) + ":print_suppressions=0 " + environment + " '" + plat::moduleFolder() +
                                  "/lumoview' " + arguments + " 2>&1; echo \"end $?\"");
}

} // namespace

TEST(ViewerStart, SetsTheEnginesUpHandsThemTheFormLookupAndEndsInOrder)
{
    const fs::path engine = engineOfOwn();
    const std::string profile = plat::profilePath(viewer::kViewerProfile);
    plat::profileWriteString("Settings", "VEX_AFP_ROTATE", "true", profile.c_str());
    qantest::ScopedEnvironment program("VUZOZARO", "/opt/view/lumoview");
    qantest::ScopedEnvironment rotate("VEX_AFP_ROTATE", std::nullopt);
    qantest::ScopedEnvironment root("ZUVROOT", "/nowhere");
    qantest::ScopedEnvironment help("ZUVHELP", "/opt/help");
    plat::HeadlessUi ui;

    std::uint32_t server = 0;
    {
        viewer::CViewApp app;
        ASSERT_TRUE(app.InitInstance(""));
        // What the engines read from the environment.
        EXPECT_STREQ(std::getenv("VADI"), "/opt/view/DLL");
        EXPECT_STREQ(std::getenv("VEX_AFP_ROTATE"), "TRUE");
        EXPECT_EQ(app.helpPath(), "/opt/help/lumoview.hlp");   // no file in ZUVROOT
        EXPECT_TRUE(fs::exists(fs::path(plat::namedLockFolder()) / "Viewer_Sync.lock"));
        // Handed once when the server is made and once more by the start.
        server = app.engineServer();
        ASSERT_NE(server, 0u);
        EXPECT_EQ(linesWith(engine.string() + ".log", "RegFormCallback"), 2);
        // The documents work with the same server and the program's library.
        EXPECT_EQ(viewer::documentApp().EngineServer(), server);
        EXPECT_EQ(linesWith(engine.string() + ".log", "Init"), 1);
        EXPECT_EQ(viewer::documentHost().resources, app.resources());
        EXPECT_TRUE(viewer::documentHost().buildThumbnails) << "the stored switch, on by default";
        // A start that may write the registry refreshes the registrations.
        EXPECT_FALSE(app.restricted());
        // The test engine's own types are none the viewer is known to show,
        // so they keep whatever program they had.
        EXPECT_EQ(classesText(".f0"), "<none>");
        EXPECT_EQ(classesText(".f1"), "<none>");
        EXPECT_EQ(classesText("qzViewer\\CLSID"), viewer::kAutomationClsid);
        EXPECT_TRUE(app.notesAreAnnotations());   // no note server registered
        ASSERT_TRUE(app.parts() != nullptr);
        EXPECT_TRUE(ui.messageBoxes().empty());
        EXPECT_EQ(app.ExitInstance(), EXIT_SUCCESS);
        EXPECT_EQ(linesWith(engine.string() + ".log", "DeInit"), 1);
    }
    // The server went with the engines, and the annotation defaults were
    // written into the settings file beside the viewer's settings.
    EXPECT_EQ(qzImgDeInit(server), 0);
    plat::ComRef<plat::IStorage> file;
    ASSERT_EQ(plat::openDocfile((qantest::dataHome() / "lumoview.stg").c_str(),
                                plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, &file.p),
              plat::S_OK);
    plat::ComRef<plat::IEnumSTATSTG> names;
    ASSERT_EQ(file->EnumElements(0, nullptr, 0, &names.p), plat::S_OK);
    int streams = 0;
    for (plat::STATSTG seen{}; names->Next(1, &seen, nullptr) == plat::S_OK; plat::CoTaskMemFree(seen.pwcsName))
        ++streams;
    EXPECT_GE(streams, 2) << "the settings and the annotation defaults";
    fs::remove(qantest::dataHome() / "VUZozaro.ini");
    plat::profileWriteString("Settings", "VEX_AFP_ROTATE", nullptr, profile.c_str());
}

TEST(ViewerStart, AnAutomatedStartMakesTheEngineServerOnFirstUse)
{
    const fs::path engine = engineOfOwn();
    qantest::ScopedEnvironment program("VUZOZARO", "/opt/view/lumoview");
    // A note server registered under the profile's default name: notes are its objects.
    ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, "Varnholme.Note.1\\CLSID", nullptr,
                                 "{0E5A0001-0000-0000-0000-000000000001}"),
              0u);
    plat::HeadlessUi ui;
    viewer::CViewApp app;
    ASSERT_TRUE(app.InitInstance("/Automation"));
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, "Varnholme.Note.1");
    EXPECT_TRUE(app.automated());
    EXPECT_TRUE(app.noteServerFound());
    EXPECT_FALSE(app.notesAreAnnotations());
    EXPECT_EQ(linesWith(engine.string() + ".log", "Init"), 0);
    ASSERT_NE(app.engineServer(), 0u);
    EXPECT_EQ(linesWith(engine.string() + ".log", "RegFormCallback"), 1);
    // The lookup handed over is the program's export of that name.
    const plat::ModuleHandle self = plat::moduleOfAddress(reinterpret_cast<const void*>(&viewer::helpFilePath));
    EXPECT_EQ(plat::moduleSymbol(self, "LocateForm"), reinterpret_cast<void*>(&::LocateForm));
    app.ExitInstance();
    fs::remove(qantest::dataHome() / "VUZozaro.ini");
}

// A two-page scan in a fresh folder, and the engine list with the raster
// engine alone; the list's path.
std::string scanWithRasterEngine(const fs::path& folder, std::string* tiff)
{
    *tiff = (folder / "scan.tif").string();
    EXPECT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + QAN_TIFF_PAGE + ",0 '" + *tiff + "' 2>&1"), "");
    const std::string list = (qantest::dataHome() / "VUZozaro.ini").string();
    plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                               {"QZIMG", "EnginesToLoad", "1"},
                               {"QZIMG", "Engine_1", "1"},
                               {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                              list.c_str());
    return list;
}

TEST(ViewerStart, OpensTheCommandLineFileAndEachFurtherFileInADocumentWindowOfItsOwn)
{
    const fs::path folder = qantest::freshFolder("documents");
    std::string tiff;
    const std::string list = scanWithRasterEngine(folder, &tiff);
    qantest::ScopedEnvironment program("VUZOZARO", "/opt/view/lumoview");
    plat::HeadlessUi ui;
    {
        viewer::CViewApp app;
        ASSERT_TRUE(app.InitInstance(tiff));
        ASSERT_EQ(app.documentCount(), 1u) << ui.messageBoxes().size();
        viewer::CViewDoc* first = app.activeDocument();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(viewer::documentApp().currentDocument, first);
        EXPECT_EQ(first->TotalPages(), 2u);
        viewer::CViewView* view = app.activeViewOf(first);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->CurrentPage(), 1u);
        // The annotations the program works on are those of the page shown.
        EXPECT_NE(view->overlay, 0u);
        EXPECT_EQ(app.activeAnnotations(), view->overlay);
        viewer::COldStatusBar& status = app.frame()->statusBar();
        EXPECT_EQ(status.GetPaneText(status.CommandToIndex(viewer::kPagePaneId)), " 1 of 2");

        // The same file again: a second document in a second window, now the active one.
        viewer::CViewDoc* second = app.OpenDocumentFile(tiff);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(app.documentCount(), 2u);
        EXPECT_EQ(app.activeDocument(), second);
        EXPECT_EQ(viewer::documentApp().currentDocument, second);
        EXPECT_EQ(app.activeAnnotations(), app.activeViewOf(second)->overlay);
        // A file that does not open makes no window and leaves the active document as it was.
        EXPECT_EQ(app.OpenDocumentFile((folder / "missing.tif").string()), nullptr);
        EXPECT_EQ(app.documentCount(), 2u);
        EXPECT_EQ(app.activeDocument(), second);
        // The command line's file goes into the active document when there is one.
        const std::string more = (folder / "more.tif").string();
        fs::copy_file(tiff, more);
        EXPECT_TRUE(app.openCommandFile(more));
        EXPECT_EQ(app.documentCount(), 2u);
        EXPECT_EQ(second->TotalPages(), 4u);
        EXPECT_EQ(app.ExitInstance(), EXIT_SUCCESS);
        EXPECT_EQ(viewer::documentApp().currentDocument, nullptr);
        EXPECT_EQ(app.activeAnnotations(), 0u);
    }
    fs::remove(list);
}

// The main window with two documents as people see it: each document's
// window inside the documents' area with its caption band, the second a
// step down and right of the first and on top of it.
TEST(ViewerOnScreen, TwoDocumentWindowsLieCascadedInsideTheDocumentsArea)
{
    qantest::ScopedEnvironment offscreen("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    const fs::path folder = qantest::freshFolder("documents-on-screen");
    std::string tiff;
    const std::string list = scanWithRasterEngine(folder, &tiff);
    qantest::ScopedEnvironment program("VUZOZARO", "/opt/view/lumoview");
    {
        viewer::CViewApp app;
        ASSERT_TRUE(app.InitInstance(tiff));
        viewer::CMainFrame& main = *app.frame();
        main.show();
        viewer::CViewDoc* first = app.activeDocument();
        ASSERT_NE(app.OpenDocumentFile(tiff), nullptr);
        ASSERT_EQ(app.documentCount(), 2u);
        EXPECT_GE(qantest::checkWindowOnScreen(main, QString(qantest::screenshotFolder()), "viewer-two-documents.png"), 10);
        QWidget* area = plat::gui::widgetOfControl(main.handle(), viewer::kDocumentAreaId);
        ASSERT_NE(area, nullptr);
        std::vector<QWidget*> frames;
        for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
            if (w.local && w.title == "scan.tif")
                if (QWidget* shown = plat::gui::widgetOfWindow(w.handle))
                    frames.insert(frames.begin(), shown);   // the list runs top first
        ASSERT_EQ(frames.size(), 2u);
        QRect placed[2];
        for (int i = 0; i < 2; ++i) {
            QWidget* shown = frames[static_cast<std::size_t>(i)];
            EXPECT_TRUE(area->isAncestorOf(shown)) << i;
            EXPECT_TRUE(shown->isVisible()) << i;
            // The window with its caption band lies inside the area.
            placed[i] = QRect(shown->mapTo(area, QPoint(0, -plat::kChildCaptionHeight)),
                              shown->size() + QSize(0, plat::kChildCaptionHeight));
            EXPECT_TRUE(area->rect().contains(placed[i])) << i;
        }
        EXPECT_EQ(placed[1].topLeft() - placed[0].topLeft(), QPoint(24, 24));
        // The second is stacked above the first: its frame is the area's last child.
        EXPECT_EQ(area->children().last(), frames[1]->parentWidget());
        // Its caption band shows: the area's picture differs there from its ground.
        const QImage seen = area->grab().toImage();
        EXPECT_NE(seen.pixel(placed[1].x() + 2, placed[1].y() + 2), seen.pixel(placed[1].x() - 2, placed[1].y() - 2));
        // A press on the first one's band makes its document the active one again.
        QWidget* band = frames[0]->parentWidget()->childAt(40, plat::kChildCaptionHeight / 2);
        ASSERT_NE(band, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), band->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(band, &press);
        EXPECT_EQ(app.activeDocument(), first);
        plat::gui::refreshNow();
        EXPECT_EQ(area->children().last(), frames[0]->parentWidget());
        EXPECT_EQ(app.ExitInstance(), EXIT_SUCCESS);
    }
    plat::setWindowView(nullptr);
    fs::remove(list);
}

TEST(ViewerStart, EngineAndOverlayErrorsShowWithTheirIcons)
{
    fs::remove(qantest::dataHome() / "VUZozaro.ini");
    plat::profileWriteString("QZIMG", "EnginesBlocked", "1", (qantest::dataHome() / "VUZozaro.ini").c_str());
    plat::HeadlessUi ui;
    ui.answerMessageBoxes(plat::IDOK);
    viewer::CViewApp app;
    // The manager refuses: no server, nothing to show, asked again next time.
    EXPECT_EQ(app.engineServer(), 0u);
    app.showEngineError();
    EXPECT_TRUE(ui.messageBoxes().empty());
    fs::remove(qantest::dataHome() / "VUZozaro.ini");
    engineOfOwn();
    const std::uint32_t server = app.engineServer();
    ASSERT_NE(server, 0u);
    // A request the manager does not know leaves its error to show.
    EXPECT_EQ(qzImgGet(server, 0x7FFF, 0, nullptr), 0);
    app.showEngineError();
    // The overlay library's own error (a manager that is none) is an error, not a notice.
    qzOverlayDeInitImage(12345);
    app.showOverlayError(0);
    const std::vector<plat::SeenMessageBox> boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const plat::SeenMessageBox& box : boxes)
        EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(boxes[1].type & plat::MB_ICONMASK, plat::MB_ICONERROR);
    app.ExitInstance();
    fs::remove(qantest::dataHome() / "VUZozaro.ini");
}

TEST(ViewerInstall, WritesTheRegistrationsAndEndsWithoutAWindow)
{
    const fs::path trace = qantest::freshFolder() / "install.trc";
    const std::string profile = plat::profilePath(viewer::kViewerProfile);
    plat::profileWriteString("TRACE", "LUMOVIEW_TRACE_FILE", trace.c_str(), profile.c_str());
    fs::remove(qantest::dataHome() / "VUZozaro.ini");
    // No display: a window would need one, and the install makes none.
    EXPECT_EQ(runProgram("/install"), "end 0\n");
    plat::profileWriteString("TRACE", nullptr, nullptr, profile.c_str());
    const std::string written = qantest::fileContent(trace);
    EXPECT_NE(written.find("Loaded the resource file successfully: lumovire.dll"), std::string::npos) << written;
    EXPECT_NE(written.find("Exiting due to Install command-line option"), std::string::npos) << written;

    const std::string program = plat::moduleFolder() + "/lumoview";
    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"CLSID\\{D22C7EE0-6B43-101B-818D-04021C009402}\\LocalServer32", "\"" + program + "\" /Automation"},
        {"CLSID\\{D22C7EE0-6B43-101B-818D-04021C009402}\\ProgID", "qzViewer"},
        {"qzViewer\\CLSID", "{D22C7EE0-6B43-101B-818D-04021C009402}"},
        {"CLSID\\{7E34F620-26F9-101B-818D-04021C009402}\\LocalServer32", "\"" + program + "\""},
        {"qzViewer.Document\\CLSID", "{7E34F620-26F9-101B-818D-04021C009402}"},
        {"qzViewer.Document\\shell\\open\\command", "\"" + program + "\" \"%1\""},
        // Types of the MO:DCA engine's own table whose pages the viewer
        // shows, also those the host desktop has programs for (its pictures).
        {".mda", "qzViewer.Document"},
        // AFP print files are MO:DCA documents under the name print formatters give them.
        {".afp", "qzViewer.Document"},
        {".ica", "qzViewer.Document"},
        {".tif", "qzViewer.Document"},
        {".gif", "qzViewer.Document"},
        // Listed by the engine, but not shown yet: the system's programs keep them.
        {".dcx", "<none>"},
        {".pcx", "<none>"},
        {".jpg", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classesText(c.key), c.value) << c.key;
    // The program the desktop's View looks up for a file: the viewer for the
    // engines' types; no answer from the store for others, which the host's
    // programs keep.
    const fs::path files = qantest::freshFolder("view-files");
    for (const char* name : {"statement.mda", "letter.afp", "scan.TIF", "photo.jpg", "letter.pdf", "notes.txt"})
        std::ofstream(files / name) << "x";
    for (const char* name : {"statement.mda", "letter.afp", "scan.TIF"}) {
        std::string found;
        EXPECT_EQ(plat::findExecutable((files / name).string(), &found, plat::AssociationSources::kStoreOnly), 0u) << name;
        EXPECT_EQ(found, program) << name;
    }
    for (const char* name : {"photo.jpg", "letter.pdf", "notes.txt"}) {
        std::string found;
        EXPECT_EQ(plat::findExecutable((files / name).string(), &found, plat::AssociationSources::kStoreOnly),
                  plat::ERROR_NO_ASSOCIATION) << name;
    }
    // The text engine keeps no table of types of its own: what it also
    // shows (pages, pictures) stays with the programs that own those types.
    EXPECT_EQ(classesText(".htm"), "<none>");
    // The engines it found beside itself are the data home's engine list now.
    EXPECT_NE(qantest::fileContent(qantest::dataHome() / "VUZozaro.ini").find("ORVBR.ENG"), std::string::npos);
    char value[16];
    plat::profileGetString("PRINT", "NEW_OVERLAY_PRINT", "", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "0");
}

// The engines' tables give the types; the viewer keeps those it shows, and a
// MO:DCA engine's documents go by .afp as well.
TEST(ViewerInstall, RegistersTheShownTypesOfTheEnginesAndAfpBesideMoDcaDocuments)
{
    using Types = std::vector<std::string>;
    struct Case {
        Types engines, registered;
    } cases[] = {
        {{".mda", ".ica", ".tif", ".pcx", ".dcx", ".gif", ".jpg"}, {".mda", ".afp", ".ica", ".tif", ".gif"}},
        {{".tif", ".gif"}, {".tif", ".gif"}},   // no MO:DCA documents, no .afp
        {{".afp", ".mda", ".tif", ".mda"}, {".afp", ".mda", ".tif"}},   // each once
        {{".pcx", ".txt"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::viewerFileTypes(c.engines), c.registered) << ::testing::PrintToString(c.engines);
}

TEST(ViewerInstall, LeavesOtherProgramsTypesAloneAndSaysWhenTheStoreRefuses)
{
    struct Case {
        const char* entry;
        const char* registered;
    } cases[] = {{".MDA", ".mda"}, {".tif", ".tif"}, {"", ""}, {".", ""}, {"TIF", ""}, {".*", ""}, {".W?", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::registrableExtension(c.entry), c.registered) << c.entry;

    ASSERT_EQ(plat::regWriteText(plat::HKEY_CLASSES_ROOT, ".zqa", nullptr, "Other.Type"), 0u);
    std::string error;
    const std::vector<std::string> taken = viewer::writeRegistrations("/opt/lumoview", {".zqa", ".zqb"}, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(taken, std::vector<std::string>{".zqb"});
    EXPECT_EQ(classesText(".zqa"), "Other.Type");
    EXPECT_EQ(classesText(".zqb"), viewer::kDocumentFileType);
    // Written again, what is the viewer's stays the viewer's.
    EXPECT_EQ(viewer::writeRegistrations("/opt/lumoview", {".zqb"}, &error), std::vector<std::string>{".zqb"});

    // A data home where no store can be made: the install says why and fails.
    const fs::path blocker = qantest::freshFolder() / "file";
    std::ofstream(blocker) << "x";
    const std::string answer = runProgram("/INSTALL", "QAN_HOME='" + (blocker / "home").string() + "'");
    EXPECT_NE(answer.find("lumoview: the registry store refused"), std::string::npos) << answer;
    EXPECT_NE(answer.find("end 1\n"), std::string::npos) << answer;
}

// The program's main window as its parts are wired together: the menu
// manager, the idle step of the loop and the annotations of the active page.
class ViewerRunning : public ::testing::Test {
protected:
    void SetUp() override
    {
        engineOfOwn();
        ASSERT_TRUE(app.InitInstance(""));
        frame = app.frame();
        ASSERT_TRUE(frame && frame->exists());
    }
    void TearDown() override
    {
        app.ExitInstance();
        fs::remove(qantest::dataHome() / "VUZozaro.ini");
    }
    void close() { plat::sendMessage(frame->handle(), plat::WM_CLOSE); }

    qantest::ScopedEnvironment program{"VUZOZARO", "/opt/view/lumoview"};
    plat::HeadlessUi ui;
    viewer::CViewApp app;
    viewer::CMainFrame* frame = nullptr;
};

TEST_F(ViewerRunning, WhatAClientSwitchesOffStaysOffInTheMainWindow)
{
    viewer::CMenuManager& menus = *app.menus();
    ASSERT_TRUE(menus.EnableID(static_cast<std::int32_t>(viewer::kCmdMenuItems), 0));
    EXPECT_FALSE(frame->updateCommand(viewer::kCmdMenuItems).enabled);
    // Close switched off in the window's system menu: the window stays.
    ASSERT_TRUE(menus.SysEnable(static_cast<std::int32_t>(viewer::kSysCommandClose), false, 0));
    close();
    EXPECT_TRUE(frame->exists());
    ASSERT_TRUE(menus.SysEnable(static_cast<std::int32_t>(viewer::kSysCommandClose), true, 0));
    close();
    EXPECT_FALSE(frame->exists());
}

// A command switched off through the automation object the viewer hands out
// is greyed when its menu opens, in the toolbar's update too, and refused
// when chosen; switched back on, choosing it opens its dialog.
TEST_F(ViewerRunning, ACommandAScriptSwitchesOffIsGreyedAndRefused)
{
    constexpr std::uint32_t kPrintOptions = 32880;
    plat::DispatchDriver viewerObject(viewer::automation::createViewerAutomation(), true);
    plat::DispatchDriver menus(viewerObject.InvokeObject(viewerObject.IdOfName("GetMenuManager")), true);
    ASSERT_NE(menus.Dispatch(), nullptr);
    const plat::DISPID enable = menus.IdOfName("Enable");
    EXPECT_EQ(enable, 7);
    int answered = 0;
    ui.answer(viewer::kPrintOptionsDialog, [&](plat::DialogDriver& d) {
        ++answered;
        d.press(plat::IDCANCEL);
    });
    for (const int state : {0, 1}) {
        std::vector<plat::Variant> arguments;
        arguments.push_back(plat::Variant::ofText("File|Print Options..."));
        arguments.push_back(plat::Variant::ofI2(static_cast<plat::SHORT>(state)));
        EXPECT_EQ(menus.InvokeLong(enable, std::move(arguments)), state);
        EXPECT_EQ(plat::UserInput(*frame).chooseMenu(kPrintOptions), state == 1) << state;
        EXPECT_EQ(frame->menu()->isEnabled(kPrintOptions), state == 1) << state;
        EXPECT_EQ(frame->updateCommand(kPrintOptions).enabled, state == 1) << state;
        EXPECT_EQ(answered, state) << "the dialog opens only while the command is on";
    }
}

TEST_F(ViewerRunning, TheIdleStepRunsTheFramesIdleUpdate)
{
    frame->setPageIndicator(3, 12);
    frame->delayLayout();
    EXPECT_EQ(frame->itemText(viewer::kPagePaneId), " 3 of 12");
    EXPECT_TRUE(app.OnIdle(0));
    EXPECT_EQ(frame->itemText(viewer::kPagePaneId), "") << "no page view: the page pane shows nothing";
    EXPECT_FALSE(frame->layoutPending());
}

TEST_F(ViewerRunning, ClosingWhileATextIsTypedEndsTheTypingAndKeepsTheWindow)
{
    constexpr int kW = 400, kH = 200;
    ovtest::View view;
    ovtest::Page page{kW, kH};
    ovtest::Overlay overlay{kW, kH};
    qzov::QzOvDisplayInfo info = ovtest::viewOf(view, &page, kW, kH);
    qzov::QzOvRepaint repaint{};
    const qzov::OvPoint at{10, 20};
    ASSERT_EQ(qzOverlayCreate(overlay.handle, qzov::kOvText, &at, &info, &repaint), 1);
    ASSERT_EQ(qzOverlayGetBeingEditedType(overlay.handle), qzov::kOvText);
    for (const char c : {'o', 'k'})
        qzOverlayOnMessage(overlay.handle, &info, &repaint, 0x102, static_cast<std::uint32_t>(c), 0);   // typed
    int repaints = 0;
    app.setActiveAnnotations(overlay.handle, [&](const qzov::QzOvRepaint&) { ++repaints; });

    close();
    EXPECT_TRUE(frame->exists());
    EXPECT_EQ(qzOverlayGetBeingEditedType(overlay.handle), 0) << "the typing ended";
    EXPECT_EQ(qzOverlayGetNumTotal(overlay.handle), 1) << "what was typed is kept";
    EXPECT_EQ(repaints, 1);
    close();
    EXPECT_FALSE(frame->exists());
    app.setActiveAnnotations(0);
}

TEST_F(ViewerRunning, ViewerOptionsRunOverTheViewSettings)
{
    int shown = 0;
    ui.answer(viewer::kOptionsDialog, [&](plat::DialogDriver& d) {
        ++shown;
        d.setCheck(viewer::kOptionsShowThumbnails, true);
        d.setCheck(viewer::kOptionsHideAnnotations, true);
        d.press(plat::IDOK);
    });
    plat::sendMessage(frame->handle(), plat::WM_COMMAND, 32850, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(frame->thumbnailBarVisible());
    EXPECT_EQ(app.parts()->settings.annotationsHidden, 1);
    // Cancelled, nothing changes.
    ui.answer(viewer::kOptionsDialog, [&](plat::DialogDriver& d) {
        ++shown;
        d.setCheck(viewer::kOptionsHideAnnotations, false);
        d.press(plat::IDCANCEL);
    });
    plat::sendMessage(frame->handle(), plat::WM_COMMAND, 32850, 0);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(app.parts()->settings.annotationsHidden, 1);
}

// Viewers as the user starts them, on a data home of their own, each with
// the files given; the first start's file is in first.
struct ViewerStarts {
    fs::path home = qantest::freshFolder("hand-over-home");
    fs::path folder = qantest::freshFolder("hand-over-documents");
    std::string first = (folder / "first.tif").string();
    fs::path trace = home / "viewer.trace";
    std::string program = plat::moduleFolder() + "/lumoview";
    std::vector<std::string> environment = qantest::environmentWith(
        {{"QAN_HOME", home.string()}, {"VUZOZARO", ""}, {"DISPLAY", ""}, {"QT_QPA_PLATFORM", "minimal"},
         {"LSAN_OPTIONS", std::string("suppressions=") + QAN_VIEWER_LSAN + ":print_suppressions=0"}});

    ViewerStarts()
    {
        EXPECT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 '" + first + "' 2>&1"), "");
        plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                                   {"QZIMG", "EnginesToLoad", "1"},
                                   {"QZIMG", "Engine_1", "1"},
                                   {"Engine_1", "FileName", QAN_ORVBR_ENGINE}},
                                  (home / "VUZozaro.ini").c_str());
        plat::profileWriteStrings({{"TRACE", "LUMOVIEW_TRACE_FILE", trace.string()}, {"TRACE", "LUMOVIEW_TRACE_LEVEL", "1"}},
                                  (home / "lumoview.ini").c_str());
    }
    // Another document of the first's picture.
    std::string another(const std::string& name) const
    {
        const std::string path = (folder / name).string();
        fs::copy_file(first, path);
        return path;
    }
    bool opened(const std::string& path) const { return linesWith(trace, "Opened " + path) == 1; }
    fs::path handOverSocket() const { return home / "run" / "lumoview" / "handover"; }
};

// The second start hands its file to the first, which opens it, and ends.
TEST(ViewerHandOver, ASecondStartHandsItsFileToTheRunningViewerWhichOpensIt)
{
    ViewerStarts v;
    const std::string second = v.another("second page.tif");
    qantest::Child running({v.program, v.first}, v.environment);
    ASSERT_TRUE(qantest::waitUntil([&] { return v.opened(v.first); }, std::chrono::seconds(60))) << running.output();
    const std::string said = runProgram("'" + second + "'", "QAN_HOME='" + v.home.string() + "'");
    EXPECT_EQ(said, "end 0\n") << "the second start hands over and ends";
    EXPECT_TRUE(qantest::waitUntil([&] { return v.opened(second); }, std::chrono::seconds(30)))
        << "the running viewer opens the file handed over\n" << running.output();
    EXPECT_EQ(linesWith(v.trace, "The command line went to the running viewer: " + second), 1);
    EXPECT_TRUE(plat::profileGetSection("LOAD FILES", (v.home / "lumoview.ini").c_str()).empty());
    running.end(SIGKILL);
}

// A connection to the socket, made without waiting: -1 while the socket's
// queue is full.
int connectWithoutWaiting(const fs::path& socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A connection to the socket, tried again while its queue is full (the
// viewer takes what is queued one at a time): -1 when none came in 30 s.
int connectSoon(const fs::path& socket)
{
    int fd = -1;
    for (int i = 0; i < 3000 && (fd = connectWithoutWaiting(socket)) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fd;
}

// Peers of the user that connect to the running viewer's hand-over socket
// and misbehave hold no later start back. The viewer gave each in turn five
// seconds for its frame, so that a start behind two silent ones took the
// viewer for hung and became a second viewer; and out of descriptors it
// found its socket's queue ready again at once and spun.
TEST(ViewerHandOver, PeersThatSayNothingOrUseUpItsDescriptorsHoldNoStartBack)
{
    ViewerStarts v;
    qantest::Child running({v.program, v.first}, v.environment);
    ASSERT_TRUE(qantest::waitUntil([&] { return v.opened(v.first); }, std::chrono::seconds(60))) << running.output();
    auto handsOver = [&](const std::string& file) {
        qantest::Child start({v.program, file}, v.environment);
        EXPECT_EQ(start.endWithin(60, SIGKILL), 0) << "the start hands over and ends\n" << start.output();
        EXPECT_TRUE(qantest::waitUntil([&] { return v.opened(file); }, std::chrono::seconds(30)))
            << "the running viewer opens " << file << "\n" << running.output();
    };

    // A thousand that say nothing (the viewer keeps the newest few hundred
    // waiting), one that stops halfway through its frame, one that sends
    // without end.
    std::vector<int> peers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (peers.size() < 1000 && std::chrono::steady_clock::now() < until)
        if (const int fd = connectWithoutWaiting(v.handOverSocket()); fd >= 0)
            peers.push_back(fd);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(peers.size(), 1000u) << "the viewer took connections one at a time";
    const int half = connectSoon(v.handOverSocket());
    ASSERT_GE(half, 0);
    ASSERT_EQ(::send(half, "LVHO\x2a", 5, MSG_NOSIGNAL), 5);
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const int fd = connectSoon(v.handOverSocket());
        const std::string bytes(65536, 'x');
        while (fd >= 0 && flooding && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd >= 0)
            ::close(fd);
    });
    handsOver(v.another("behind silent peers.tif"));
    flooding = false;
    flood.join();
    for (int fd : peers)
        ::close(fd);
    ::close(half);
    // The viewer closes its ends of them before its descriptors are counted.
    EXPECT_TRUE(qantest::descriptorsSettle(running.pid(), 200)) << qantest::descriptorsOf(running.pid()).size();

    // A peer that connects while the viewer has no descriptor free waits in
    // the queue without the viewer spinning over it, and the next start is
    // served once one is free again.
    {
        const qantest::DescriptorsUsedUp usedUp(running.pid());
        ASSERT_TRUE(usedUp.ok());
        const int queued = connectSoon(v.handOverSocket());
        ASSERT_GE(queued, 0);
        const double before = qantest::processorSeconds(running.pid());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double took = qantest::processorSeconds(running.pid()) - before;
        EXPECT_LT(took, 0.5) << "the viewer spun over its queue for lack of descriptors";
        ::close(queued);
    }
    handsOver(v.another("after the shortage.tif"));
    EXPECT_TRUE(running.endedHow().empty()) << running.endedHow();
    running.end(SIGKILL);
}

TEST_F(ViewerRunning, TheFormLookupIsAskedBeforeTheFormsFolder)
{
    // The embedding window answers through the request block.
    std::vector<std::string> asked;
    app.parts()->formLookup.setParent([&](long number) -> long {
        viewer::automation::FormRequestBlock block;
        if (!block.open(number))
            return 0;
        asked.push_back(block.text());
        return block.put("/forms/from-the-window.ovl") ? 1 : 0;
    });
    char path[viewer::kFormPathSize];
    ASSERT_EQ(viewer::LocateForm("INVOICE", path, sizeof path), 1);
    EXPECT_STREQ(path, "/forms/from-the-window.ovl");
    EXPECT_EQ(asked, std::vector<std::string>{"INVOICE"});
    // An answer that does not fit the engine's buffer is not cut short.
    char small[8];
    EXPECT_EQ(viewer::LocateForm("INVOICE", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(asked.size(), 1u) << "the answer was kept";
}
