// designer/areas/application/tests/view/xml_view_test.cpp — the XML import
// settings, export settings and map editors, the DTD editors, the
// library's application settings and the application-integration settings
// as people see them, under the
// offscreen platform over a Holdfast library: each page saved as a picture,
// its controls inside the dialog, apart and with their texts whole, with a
// stage chosen so that the reader's and the storage's own controls show.

#include "designer/areas/application/appintdlg.h"
#include "designer/areas/application/dbmaps.h"
#include "designer/areas/application/dtddlg.h"
#include "designer/areas/application/itemkinds.h"
#include "designer/areas/application/libappdlg.h"
#include "designer/areas/application/xmldlg.h"
#include "designer/core/tests/holdfastlib.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The display the editors show on, through which the person's clicks come.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

using namespace cfgtw;

// Shows the dialog open() runs, prepares it, photographs each tab and closes it.
void dialogOnScreen(const std::string& file, UINT templateId, int tabs, const std::function<void(plat::Dialog&)>& prepare,
                    const std::function<void()>& open)
{
    // The flag is set at the end of the timer's callback. Without it, a dialog that never opened
    // would run none of the expectations inside and the test would pass in silence.
    bool checked = false;
    // Queued before open(), because doModal() does not return until the dialog ends. The callback
    // then runs from the event loop that the modal dialog keeps turning.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        // ASSERT_NE leaves just this callback, not the test, so checked stays false and the last
        // expectation of the function speaks too.
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        // Runs before the tabs are counted, since a choice made here, such as the integration's
        // type, can decide which tabs there are.
        if (prepare)
            prepare(*dialog);
        plat::Control* tab = dialog->control(tabs);
        // A dialog in which the id finds no tab control counts as one page: the loop runs once and
        // chooses no tab. With three tabs, pages 0 to 2 give the pictures "-1.png" to "-3.png".
        const int pages = tab ? tab->itemCount() : 1;
        for (int page = 0; page < pages; ++page) {
            if (tab) {
                EXPECT_TRUE(qantest::chooseTabAt(*dialog, tabs, page)) << file << " tab " << page;
            }
            const std::string name = file + "-" + std::to_string(page + 1) + ".png";
            EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), name.c_str()), 1)
                << name;
        }
        checked = true;
        // Lets doModal() inside open() return. It comes after the last picture, as the window is
        // not to be used once it has ended.
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

// Owns an initialized record of one kind. Declared before the dialog in each use, it is destroyed
// after it, so the dialog's pointer to the record stays good while the dialog lives.
struct Blank {
    DmObj* object = nullptr;
    explicit Blank(LONG kind) { vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr); }
    ~Blank() { vyxdmobj_ObjectAllocFree(&object); }
    // An unchecked cast: T must be the record type that belongs to the kind given to the
    // constructor.
    template <class T> T* as() { return reinterpret_cast<T*>(object); }
};

TEST(XmlSettingsOnScreen, EveryEditorLaysOutItsPages)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    // The Qt view has to be in place before the first dialog is made; the last line of the test
    // takes it away again.
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    // Static, so that the handle is not given up when the test body ends.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgtw_xml_view_repository");
    ClientLib* lib = libraries.at(0);

    // The import dialog is shown twice because the stage chosen decides which controls are
    // visible: validation for the reader, map and enforcement for the storage.
    for (int stage : {kStageReader, kStageStorage})
        dialogOnScreen("cfgtw-xmlimport-stage" + std::to_string(stage), kXmlImportDialog, kXiTabs,
                       [stage](plat::Dialog& d) { qantest::ByHand(d).select(kXiStages, stage); }, [&] {
                           Blank record(vyxDmObjTypeXMLImportCfg);
                           XmlImportDialog dialog(lib, record.as<XMLImportCfg>(), kModeNew, "");
                           dialog.doModal();
                       });
    dialogOnScreen("cfgtw-xmlexport", kXmlExportDialog, kXeTabs, {}, [&] {
        Blank record(vyxDmObjTypeXMLExportCfg);
        XmlExportDialog dialog(lib, record.as<XMLExportCfg>(), kModeNew, "");
        dialog.doModal();
    });
    dialogOnScreen("cfgtw-xmlmap", kXmlMapDialog, kXmTabs, {}, [&] {
        Blank record(vyxDmObjTypeXMLMapCfg);
        XmlMapDialog dialog(lib, record.as<XMLMapCfg>(), kModeNew, "");
        dialog.doModal();
    });
    {
        // The next dialog opens in edit mode, where the others open on a new record, so a library
        // configuration is stored first. The inner block frees this record before the dialog makes
        // its own.
        Blank stored(vyxDmObjTypeLibCfg);
        putField(stored.object->hdr.achName, "Library Configuration");
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(stored.object, nullptr, kModeNew, lib, {}), S_OK);
    }
    dialogOnScreen("cfgtw-libapp", kLibAppDialog, kLaTabs, {}, [&] {
        Blank record(vyxDmObjTypeLibCfg);
        LibAppDialog dialog(lib, record.as<LibCfg>(), kModeEdit);
        dialog.doModal();
    });
    for (int inner : {0, 1})
        dialogOnScreen("cfgtw-dtdcomponent-display" + std::to_string(inner + 1), kDtdComponentDialog, kDcTabs,
                       [inner](plat::Dialog& d) {
                           // The inner tabs lie on the display page, the second.
                           qantest::ByHand input(d);
                           // The outer page is chosen first, because the inner tabs lie on it.
                           input.select(kDcTabs, 1);
                           input.select(kDcInnerTabs, inner);
                       }, [&] {
                           Blank record(vyxDmObjTypeDTDCompCfg);
                           DtdComponentDialog dialog(lib, record.as<DTDCompCfg>(), kModeNew, "");
                           dialog.doModal();
                       });
    dialogOnScreen("cfgtw-dtdconfig", kDtdConfigDialog, kDfTabs, {}, [&] {
        Blank record(vyxDmObjTypeDTDCfg);
        putField(record.object->hdr.achName, "Assembly");
        DtdConfigDialog dialog(lib, record.as<DTDCfg>(), kModeNew, "");
        dialog.doModal();
    });
    // The word processor's tabs and the mail host's, with its context column.
    for (LONG type : {4, 7, 10})
        dialogOnScreen("cfgtw-appint-type" + std::to_string(type), kAppIntDialog, kAiTabs,
                       [type](plat::Dialog& d) {
                           // The row is looked up by its item data, so the picture does not depend
                           // on where the type stands in the combo.
                           plat::Control* types = d.control(kAiType);
                           qantest::ByHand(d).select(kAiType, types->findItemData(static_cast<DWORD>(type)));
                       },
                       [&] {
                           // Initialized in place in memory from make_unique, so plain delete
                           // releases it, where Blank pairs the library's allocation with
                           // ObjectAllocFree.
                           auto record = std::make_unique<AppIntegrationCfg>();
                           vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                                     vyxDmObjTypeAppIntegrationCfg, nullptr);
                           AppIntDialog dialog(lib, record.get(), kModeNew, "");
                           dialog.doModal();
                       });
    // The groupware client's database mappings, on each inner page.
    for (int page : {1, 2, 3})
        dialogOnScreen("cfgtw-appint-databases" + std::to_string(page + 1), kAppIntDialog, kAiTabs,
                       [page](plat::Dialog& d) {
                           qantest::ByHand input(d);
                           // The type comes first, then the tab, then the inner page, each step
                           // bringing up what the next one chooses from.
                           input.select(kAiType, d.control(kAiType)->findItemData(10));
                           input.select(kAiTabs, 4);
                           // Inner pages 1 to 3 give file names numbered 2 to 4, to which
                           // dialogOnScreen() adds the outer tab's number.
                           input.select(kDbPages, page);
                       },
                       [&] {
                           auto record = std::make_unique<AppIntegrationCfg>();
                           vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                                     vyxDmObjTypeAppIntegrationCfg, nullptr);
                           AppIntDialog dialog(lib, record.get(), kModeNew, "");
                           dialog.doModal();
                       });
    // The picker is opened through its function rather than a dialog object, and 0 is passed for
    // the tab control, so it is photographed as a single page.
    dialogOnScreen("cfgtw-propertypicker", kPropertyPickerDialog, 0, {}, [] { pickPropertyName({}, false, 1); });
    plat::setWindowView(nullptr);
}

} // namespace
