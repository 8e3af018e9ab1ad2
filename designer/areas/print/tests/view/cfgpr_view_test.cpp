// designer/areas/print/tests/view/cfgpr_view_test.cpp — the print area's
// dialogs as people see them: the print configuration editor on each page
// and each print method, the printer setup, its options and the print service's
// advanced settings, over a Holdfast library under the offscreen platform.

#include "designer/areas/print/printcfgdlg.h"

#include "designer/areas/common/queuearea.h"

#include "designer/areas/common/tests/areaview.h"
#include "designer/areas/print/cfgprarea.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/lists/typedlists.h"
#include "platform/module.h"

#include <QComboBox>
#include <QLabel>

// Declared by hand with C linkage, which carries no parameter types: if the definition changes,
// the linker will not notice, so this line must be kept in step with it.
extern "C" int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* library, plat::HWND parent);

namespace {

using namespace cfgpr;
using areaview::dialogOnScreen;
using areaview::Shot;

// Opens each dialog through the same function the designer uses and hands it to dialogOnScreen,
// with named steps that bring up the pages to be looked at. The dialogs share one library, made at
// the start.
TEST(PrintAreaOnScreen, EveryDialogLaysOutItsPages)
{
    // Asked before Qt is started, so a machine with no virtual display skips the test instead of
    // failing it.
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgpr_view_repository");
    ClientLib* lib = libraries.at(0);

    // Makes a step that shows one tab, after choosing a print method if one is given. The inner
    // lambda captures by value because it runs after page has returned. For example, page(3, 1)
    // goes to tab 2, picks row 1, then moves to tab 3, while page(0, -1) leaves the method alone.
    auto page = [](int tab, int method) {
        return [tab, method](plat::Dialog& d) {
            // The method is picked on the method page, where its combo box lies.
            constexpr int kMethodPage = 2;
            if (method >= 0) {
                EXPECT_TRUE(qantest::chooseTabAt(d, cfgarea::kQdTabs, kMethodPage));
                EXPECT_TRUE(qantest::selectRow(d, cfgarea::kQdType, method)) << "method " << method;
            }
            EXPECT_TRUE(qantest::chooseTabAt(d, cfgarea::kQdTabs, tab)) << "tab " << tab;
        };
    };
    // Makes a step for the schedule page, tab 1, where the row picked in kQdKind decides which
    // settings appear: row 1 for the interval, row 2 for the calendar.
    auto schedule = [](int kind) {
        return [kind](plat::Dialog& d) {
            EXPECT_TRUE(qantest::chooseTabAt(d, cfgarea::kQdTabs, 1));
            EXPECT_TRUE(qantest::selectRow(d, cfgarea::kQdKind, kind)) << "kind " << kind;
        };
    };
    dialogOnScreen("cfgpr-editor", kPrintCfgDialog, cfgarea::kQdTabs,
                   [&] {
                       // Each opening starts from a fresh, initialized record, so choices made in
                       // one run of the dialog cannot show up in another.
                       auto record = std::make_unique<PrintCfg>();
                       vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                                 vyxDmObjTypePrintCfg, nullptr);
                       PrintCfgDialog dialog(lib, record.get(), 3, "");
                       dialog.doModal();
                   },
                   {{"general", page(0, -1)},
                    {"interval", schedule(1)},
                    {"calendar", schedule(2)},
                    {"plot", page(2, 0)},
                    {"printer",
                     [&](plat::Dialog& d) {
                         // The method page shows the method chosen, in view above it.
                         page(2, 1)(d);
                         // Brings the widgets up to date after the tab and row changes, before
                         // their text and geometry are read.
                         plat::gui::refreshNow();
                         QWidget* window = plat::gui::widgetOfWindow(d.handle());
                         auto* choice = qobject_cast<QComboBox*>(plat::gui::widgetOfControl(d.handle(), cfgarea::kQdType));
                         auto* caption = qobject_cast<QLabel*>(plat::gui::widgetOfControl(d.handle(), cfgarea::kQdTypeLabel));
                         // qobject_cast gives null for a widget of another class, so this also
                         // checks the kinds. A failed ASSERT leaves only this lambda; the test
                         // goes on with the next step.
                         ASSERT_TRUE(window && choice && caption);
                         EXPECT_TRUE(choice->isVisible());
                         EXPECT_EQ(choice->currentText().toStdString(), "Printer");
                         EXPECT_EQ(caption->text().toStdString(), "Print method:");
                         // The part of the combo box that can be seen must equal its whole
                         // rectangle in window coordinates, so a box that is clipped or partly
                         // covered fails even though isVisible is true.
                         EXPECT_EQ(qantest::screencheck::shownPart(choice, window),
                                   QRect(choice->mapTo(window, QPoint(0, 0)), choice->size()));
                     }},
                    {"submit", page(2, 2)},
                    {"group", page(2, 3)},
                    {"callbacks", page(3, 1)}});
    dialogOnScreen("cfgpr-printer-setup", kPrinterSetupDialog, 0, [&] {
        std::string chosen;
        // The names are given directly, so the setup dialog needs no printer on the machine.
        choosePrinter({}, {"First", "Second"}, chosen);
    });
    dialogOnScreen("cfgpr-printer-options", kPrinterOptionsDialog, 0, [&] {
        auto record = std::make_unique<PrintCfg>();
        plat::PrinterDetails printer;
        printer.name = "Office";
        printer.sourceNames = {"Upper", "Lower"};
        // Every capability is switched on, and two paper sources are named, so the options dialog
        // has something to offer in each of its parts.
        printer.duplex = printer.colour = printer.copies = printer.collate = true;
        // The printer's details go into the record first, because the options editor is given
        // nothing but the record.
        applyPrinterSetup(*record, printer);
        editPrinterOptions({}, *record);
    });
    dialogOnScreen("cfgpr-service", 26950, cfgarea::kSvTabs, [&] {
        utlVyxList processes{};
        // The list belongs to this lambda: it is created before the service dialog opens and freed
        // after the call returns.
        vyxdmobj_ServiceProcessListCreate(&processes, 0);
        VyxCfgServiceAdvanced(&processes, 23, lib, {});
        vyxdmobj_ServiceProcessListFree(&processes);
    });
    dialogOnScreen("cfgpr-details", printMonitorKind().detailsDialog, 0, [&] {
        // An initialized request with no content is enough to lay out the details. It is freed
        // only after showRequestDetails has returned.
        DmObj* request = nullptr;
        vyxdmobj_ObjectAllocInitialize(&request, vyxLibTypeHoldfastMgr, printMonitorKind().requestKind, nullptr);
        cfgarea::showRequestDetails(printMonitorKind(), lib, *request, {});
        vyxdmobj_ObjectAllocFree(&request);
    });
    {
        // The monitor is modeless: shown, photographed in each view, closed.
        cfgarea::RequestMonitor monitor(printMonitorKind(), *lib);
        ASSERT_TRUE(monitor.createModeless({}));
        monitor.show();
        for (int view = 0; view < 4; ++view) {
            EXPECT_TRUE(qantest::selectRow(monitor, monitor.id(cfgarea::kMnViews), view)) << "view " << view;
            // Views count from 0 and pictures from 1: view 0 gives cfgpr-monitor-1.png and view 3
            // gives cfgpr-monitor-4.png.
            const std::string name = "cfgpr-monitor-" + std::to_string(view + 1) + ".png";
            EXPECT_GT(qantest::checkWindowOnScreen(monitor, QString(qantest::screenshotFolder()), name.c_str()), 1) << name;
        }
        monitor.destroy();
    }
    // The window view is shared by the whole process, so it is taken out again for the tests that
    // run after this one.
    plat::setWindowView(nullptr);
}

} // namespace
