// services/console/tests/view/svmgr_view_test.cpp — the console's windows as
// people see them: the service list, the add-machine dialog, the library
// list, the library settings on each of their pages, the status selection
// and a status viewer, rendered by the Qt view (offscreen) into PNG files
// under the build folder, with every visible control inside its window, no
// two overlapping and no text wider than its control.

#include "services/console/svmgr.h"

#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace svmgr;

// SetUp clears, fills and saves the registry tree under this name, and the holders in the tests
// are built on it again, so all of them must use the same constant.
constexpr const char* kService = "ORVDMNotificationManager";

// Each test starts from two freshly saved libraries, Engineering and Archive, each with two
// blackouts. The counts of 2 expected in the tests come from here, so a change to SetUp changes
// those too.
class ConsoleOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, as nothing could be rendered
        // without the view.
        ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
        // What an earlier run saved goes first, otherwise its libraries could add to the two below
        // and upset the row counts.
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ORV\\Tq5 Corvane\\" + std::string(kService)).c_str());
        ServiceHolder holder(localMachineName(), kService, "Notifications");
        for (const char* name : {"Engineering", "Archive"}) {
            ServiceLib r;
            makeNewLibrary(&r, nullptr);
            std::strcpy(r.lib.login.hdr.achName, name);
            std::strcpy(r.lib.login.achVyxLibraryMachine, "LIBSRV01");
            setRecordLogin(r, "", "store", "admin", "pw");
            // The list is made with two entries before its array is written: b[0] and b[1] below
            // are all it has room for.
            ASSERT_EQ(vyxdmobj_ServiceBlackoutListCreate(&r.blackouts, 2), S_OK);
            auto* b = static_cast<ServiceBlackout*>(r.blackouts.pArray.get());
            b[0] = {kBlackoutDaily, 1, 2 * 3600, 1800};
            b[1] = {kBlackoutWeekly, 1, 22 * 3600, 3600};
            holder.append(r);
        }
        // The tests read the libraries back through holders of their own, so a failed save would
        // show up there as a puzzling row count.
        ASSERT_EQ(holder.save(), 0u);
    }
    // gtest calls this even after SetUp failed, so the view does not stay set for the tests that
    // follow.
    void TearDown() override { plat::setWindowView(nullptr); }
};

// The result is compared with the number of controls expected, so a control that is missing fails
// a test as a misplaced one does. A status viewer gives 4: its list, two buttons and the status
// bar.
int check(plat::Window& window, const char* file)
{
    return qantest::checkWindowOnScreen(window, QString(qantest::screenshotFolder()), file);
}

// Runs look on the dialog of the template once it is up, then presses one of its buttons.
void whenShown(UINT templateId, std::function<void(plat::Window&)> look, int pressId)
{
    // The callers arm this before doModal, which comes back only when the dialog has ended. The
    // timer outlives this function, so it lives on the heap and the lambda holds copies of its
    // arguments.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, templateId, look, pressId] {
        plat::Window* window = plat::windowFromHandle(plat::activeWindow());
        // At a tick the console may still be the active window, or there may be none; the next
        // tick, 20 ms later, looks again.
        if (!window || window->templateId() != templateId)
            return;
        // Stopped before look runs: processEvents is called below, and another tick in there would
        // enter this lambda a second time.
        poll->stop();
        // The lambda belongs to the timer's connection and is still running, so the timer may be
        // deleted only later, from the event loop.
        poll->deleteLater();
        plat::gui::refreshNow();
        QApplication::processEvents();
        look(*window);
        // This press ends the dialog, and the caller expects the same id back from doModal.
        plat::UserInput(*window).click(pressId);
    });
    poll->start();
}

TEST_F(ConsoleOnScreen, TheServiceListAndItsDialogs)
{
    ServiceManagerWindow console;
    ASSERT_TRUE(console.create());
    plat::Control* list = console.control(kServiceList);
    // Rows as the service control would give them: one running, one
    // stopped, one running whose library refuses its login.
    const struct {
        const char* service;
        // The id of a text resource, not the text; resourceText turns it into what the third
        // column shows.
        UINT state;
        int image;
    } rows[] = {{"Notification Manager", 16023, kImageRunning},
                {"Rendition Manager", 16020, kImageNotRunning},
                {"Lifecycle Manager", kStateTextLoginRefused, kImageLoginRefused}};
    for (const auto& r : rows) {
        const int at = list->addItem(localMachineName());
        list->setItemText(at, 1, r.service);
        list->setItemText(at, 2, resourceText(r.state));
        list->setItemImage(at, r.image);
    }
    // The columns are sized after the rows are in, because the check below wants the state texts
    // whole.
    console.sizeColumns();
    console.show();
    EXPECT_GE(check(console, "svmgr-main.png"), 10);
    auto* shown = qobject_cast<QTreeView*>(plat::gui::widgetOfControl(console.handle(), kServiceList));
    ASSERT_NE(shown, nullptr);
    // One for each of the three rows added above.
    EXPECT_EQ(qantest::checkListTextsShown(shown, "svmgr-main.png"), 3) << "each state whole in its column";

    whenShown(kAddMachineDialog, [](plat::Window& w) { EXPECT_EQ(check(w, "svmgr-add-machine.png"), 4); }, plat::IDCANCEL);
    AddMachineDialog add;
    EXPECT_EQ(add.doModal(console.handle()), plat::IDCANCEL);

    whenShown(16101, [](plat::Window& w) {
        EXPECT_EQ(w.itemText(1002), resourceText(kTitleString));
        EXPECT_EQ(check(w, "svmgr-about.png"), 4);
    }, plat::IDOK);
    AboutDialog about;
    EXPECT_EQ(about.doModal(console.handle()), plat::IDOK);

    // The test does not load this holder itself, so the two rows expected in the dialog also show
    // that the saved records reach it without help.
    ServiceHolder holder(localMachineName(), kService, "Notifications");
    whenShown(kLibraryListDialog, [](plat::Window& w) {
        EXPECT_EQ(w.control(LibraryListDialog::kList)->itemCount(), 2);
        EXPECT_EQ(check(w, "svmgr-libraries.png"), 7);
    }, plat::IDCANCEL);
    LibraryListDialog libraries(holder);
    EXPECT_EQ(libraries.doModal(console.handle()), plat::IDCANCEL);

    // StatusSelectionDialog loads its holder when it opens, so it gets a fresh one. Cancel keeps
    // its onOK from running, and no viewer opens.
    ServiceHolder chosen(localMachineName(), kService, "Notifications");
    whenShown(kStatusSelectionDialog, [](plat::Window& w) { EXPECT_EQ(check(w, "svmgr-status-selection.png"), 3); },
              plat::IDCANCEL);
    StatusSelectionDialog selection(console, chosen);
    EXPECT_EQ(selection.doModal(console.handle()), plat::IDCANCEL);
    console.destroy();
}

TEST_F(ConsoleOnScreen, TheLibrarySettingsOnEachPage)
{
    ServiceHolder holder(localMachineName(), kService, "Notifications");
    // The records must be loaded before at(0) is handed to the settings dialog below.
    ASSERT_EQ(holder.load(), 0u);
    whenShown(kLibrarySettingsDialog, [](plat::Window& w) {
        const char* files[] = {"svmgr-settings-general.png", "svmgr-settings-logging.png", "svmgr-settings-blackouts.png"};
        for (int tab = 0; tab < 3; ++tab) {
            // The page is changed as a user would change it, so the dialog's own handling of the
            // tab is tested too.
            plat::UserInput(w).select(settings::kTab, tab);
            plat::gui::refreshNow();
            QApplication::processEvents();
            EXPECT_GT(check(w, files[tab]), 5) << files[tab];
            EXPECT_GE(plat::gui::widgetOfControl(w.handle(), settings::kTab)->height(), 16) << "the tab bar shows";
        }
        EXPECT_EQ(w.control(settings::kBlackoutList)->itemCount(), 2);
        // The control keeps the plain text while the screen masks it. The value also shows that
        // the password given in SetUp came through saving and loading.
        EXPECT_EQ(w.itemText(settings::kPassword), "pw") << "masked on the screen";
        // The Advanced page is offered exactly when the editor library and its entry point are there.
        const plat::ModuleHandle editor = plat::loadModule("QanCfgLb");
        // The symbol is looked up only when the module loaded. The expected result depends on the
        // machine the test runs on, so both outcomes are valid.
        const bool found = editor && plat::moduleSymbol(editor, "VyxCfgServiceAdvanced");
        EXPECT_EQ(w.control(settings::kAdvanced)->isVisible(), found);
        if (editor)
            plat::unloadModule(editor);
    }, plat::IDCANCEL);
    LibrarySettingsDialog dlg(kService, holder.at(0), true);
    EXPECT_EQ(dlg.doModal(), plat::IDCANCEL);
}

TEST_F(ConsoleOnScreen, AStatusViewerWithItsLines)
{
    ServiceManagerWindow console;
    ASSERT_TRUE(console.create());
    console.show();
    ServiceHolder holder(localMachineName(), kService, "Notifications");
    ASSERT_EQ(holder.load(), 0u);
    // Record 0 with one session gives one viewer; the assertion also guards the use of
    // viewers()[0] on the next line.
    ASSERT_EQ(console.openViewers(holder, {0}, false), 1);
    StatusViewer& viewer = *console.viewers()[0];
    // Once this returns the reader has ended, so every later line comes from the test and not from
    // a pipe.
    viewer.stopReader();
    for (const char* text : {"Checking the request queue", "Sending notification 4711 to 3 recipients",
                             "Notification 4711 sent"})
        viewer.addLine(text);
    EXPECT_EQ(check(viewer, "svmgr-status-viewer.png"), 4);
    // Made smaller than it may be, it keeps its least size.
    viewer.move({viewer.rect().x, viewer.rect().y, 120, 90});
    // onSize answers a size below the minimum with a second move that raises the side that is too
    // small.
    EXPECT_GE(viewer.rect().width, kViewerMinimumSize);
    EXPECT_GE(viewer.rect().height, kViewerMinimumSize);
    console.destroy();
}

} // namespace
