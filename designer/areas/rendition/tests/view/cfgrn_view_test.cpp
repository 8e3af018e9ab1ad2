// designer/areas/rendition/tests/view/cfgrn_view_test.cpp — the rendition
// area's dialogs as people see them: the rendition configuration editor on
// each page and the options of each type (the PDF sub-pages too), the font
// and colour pickers of a watermark (the swatch clicked on the screen and
// drawn in the colour chosen), the output editor for each kind
// of output, and the rendition service's advanced settings, over a Holdfast library under the offscreen platform.

#include "designer/areas/rendition/outputdlg.h"
#include "designer/areas/rendition/rendcfgdlg.h"

#include "designer/areas/common/tests/areaview.h"
#include "designer/areas/rendition/cfgrnarea.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/lists/typedlists.h"
#include "platform/colordialog.h"
#include "platform/fontdialog.h"
#include "platform/module.h"

#include <QColor>
#include <QImage>
#include <QLabel>

extern "C" int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* library, plat::HWND parent);

namespace {

using namespace cfgrn;
using areaview::dialogOnScreen;

TEST(RenditionAreaOnScreen, EveryDialogLaysOutItsPages)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgrn_view_repository");
    ClientLib* lib = libraries.at(0);

    // The kind of rendition is picked on its page, where its combo box lies.
    auto page = [](int tab, int type, std::function<void(qantest::ByHand&)> more = {}) {
        return [=](plat::Dialog& d) {
            qantest::ByHand input(d);
            constexpr int kTypePage = 2;
            if (type >= 0 && d.control(cfgarea::kQdType)->selection() != type) {
                input.select(cfgarea::kQdTabs, kTypePage);
                input.select(cfgarea::kQdType, type);
            }
            input.select(cfgarea::kQdTabs, tab);
            if (more)
                more(input);
        };
    };
    const auto openNewEditor = [&] {
        auto record = std::make_unique<RenditionCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeRenditionCfg, nullptr);
        RenditionCfgDialog dialog(lib, record.get(), 3, "");
        dialog.doModal();
    };
    dialogOnScreen("cfgrn-editor", kRenditionCfgDialog, cfgarea::kQdTabs, openNewEditor,
                   {{"general", page(0, 0)},
                    {"processing", page(1, 0, [](qantest::ByHand& i) { i.select(cfgarea::kQdKind, 2); })},
                    {"callbacks", page(3, 0)},
                    {"pdf", page(2, 0)},
                    {"pdf-print-configuration", page(2, 0, [](qantest::ByHand& i) {
                         i.click(kRcPdfPrint);
                         i.click(kRcPdfWithConfig);
                     })},
                    {"pdf-generation", page(2, 0, [](qantest::ByHand& i) { i.select(kRcPdfTabs, 1); })},
                    {"pdf-watermarks", page(2, 0, [](qantest::ByHand& i) {
                         i.select(kRcPdfTabs, 2);
                         i.select(kRcMarkRange, 1);
                     })},
                    {"tiff", page(2, 1)},
                    {"tiff-plugin", page(2, 1, [](qantest::ByHand& i) { i.select(kRcTiffSource, 1); })},
                    {"thumbnail", page(2, 2, [](qantest::ByHand& i) { i.select(kRcThumbGrid, 3); })},
                    {"native", page(2, 3)},
                    {"xml", page(2, 4)},
                    {"user", page(2, 5)},
                    {"group", page(2, 6)}});
    // The watermark's colour swatch, clicked on the screen: the colour
    // picker opens over the editor and the swatch shows what was chosen.
    dialogOnScreen("cfgrn-editor", kRenditionCfgDialog, cfgarea::kQdTabs, openNewEditor,
                   {{"watermark-colour", [](plat::Dialog& d) {
                         qantest::ByHand input(d);
                         input.select(cfgarea::kQdTabs, 2);
                         input.select(kRcPdfTabs, 2);
                         QWidget* swatch = QApplication::activeModalWidget()->findChild<QWidget*>(
                             QStringLiteral("control-%1").arg(kRcMarkColour));
                         ASSERT_NE(swatch, nullptr);
                         bool picked = false;
                         std::function<void()> pick = [&] {
                             auto* picker = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
                             if (!picker || picker->templateId() != plat::kColorDialogTemplate) {
                                 QTimer::singleShot(10, pick);
                                 return;
                             }
                             qantest::ByHand colour(*picker);
                             colour.setValue(plat::kColorRed, 0xFF);
                             colour.setValue(plat::kColorGreen, 0x80);
                             picked = true;
                             colour.click(plat::IDOK);
                         };
                         QTimer::singleShot(0, pick);
                         EXPECT_TRUE(qantest::clickByX(swatch, QPoint(4, 4)));
                         EXPECT_TRUE(qantest::waitFor([&] { return picked && QApplication::activeModalWidget() ==
                                                                                 plat::gui::widgetOfWindow(d.handle()); },
                                                      30))
                             << "the picker opened and closed";
                         plat::gui::refreshNow();
                         auto* label = qobject_cast<QLabel*>(swatch);
                         ASSERT_NE(label, nullptr);
                         const QImage shown = label->pixmap().toImage();
                         ASSERT_FALSE(shown.isNull());
                         EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(0xFF, 0x80, 0))
                             << "the swatch drawn in the colour chosen";
                     }}});
    // The pickers the watermark's font button and colour swatch open.
    dialogOnScreen("cfgrn-font", plat::kFontDialogTemplate, 0, [] {
        plat::FontChoice font{"DejaVu Sans", 240, false, false};
        plat::chooseFont({}, font, true);
    });
    dialogOnScreen("cfgrn-colour", plat::kColorDialogTemplate, 0, [] {
        DWORD colour = plat::rgb(0xC0, 0, 0x20);
        plat::chooseColor({}, colour);
    });
    dialogOnScreen("cfgrn-output", kOutputDialog, 0,
                   [&] {
                       auto record = std::make_unique<RenditionOutputCfg>();
                       vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                                 vyxDmObjTypeRenditionOutputCfg, nullptr);
                       OutputDialog dialog(lib, record.get(), 3, "");
                       dialog.doModal();
                   },
                   {{"library", [](plat::Dialog&) {}},
                    {"directory", [](plat::Dialog& d) { qantest::ByHand(d).select(kOcKind, 1); }}});
    dialogOnScreen("cfgrn-service", 28900, cfgarea::kSvTabs, [&] {
        utlVyxList processes{};
        vyxdmobj_ServiceProcessListCreate(&processes, 0);
        VyxCfgServiceAdvanced(&processes, 25, lib, {});
        vyxdmobj_ServiceProcessListFree(&processes);
    });
    dialogOnScreen("cfgrn-details", renditionMonitorKind().detailsDialog, 0, [&] {
        DmObj* request = nullptr;
        vyxdmobj_ObjectAllocInitialize(&request, vyxLibTypeHoldfastMgr, renditionMonitorKind().requestKind, nullptr);
        cfgarea::showRequestDetails(renditionMonitorKind(), lib, *request, {});
        vyxdmobj_ObjectAllocFree(&request);
    });
    {
        // The monitor is modeless: shown, photographed in each view, closed.
        cfgarea::RequestMonitor monitor(renditionMonitorKind(), *lib);
        ASSERT_TRUE(monitor.createModeless({}));
        monitor.show();
        for (int view = 0; view < 4; ++view) {
            qantest::ByHand(monitor).select(monitor.id(cfgarea::kMnViews), view);
            const std::string name = "cfgrn-monitor-" + std::to_string(view + 1) + ".png";
            EXPECT_GT(qantest::checkWindowOnScreen(monitor, QString(qantest::screenshotFolder()), name.c_str()), 1) << name;
        }
        monitor.destroy();
    }
    plat::setWindowView(nullptr);
}

} // namespace
