// designer/areas/library/tests/view/cfglb_view_test.cpp — the library
// area's dialogs as people see them: the property definition editor, the
// export dialog with its object picker and the import dialog, each shown by
// the Qt view under the offscreen platform over a Holdfast library, saved
// as a picture, its controls inside the dialog, apart and with their texts
// whole.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/doctemplatedlg.h"
#include "designer/areas/library/export/exportimportdlg.h"
#include "designer/areas/library/msgdlgs.h"
#include "designer/areas/library/namedtextdlg.h"
#include "designer/areas/library/notifydlg.h"
#include "designer/areas/library/notifymonitor.h"
#include "designer/areas/library/plugindlgs.h"
#include "designer/areas/library/servicedlg.h"
#include "designer/areas/library/propdefdlg.h"
#include "designer/areas/library/propmoddlg.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/records/requestrecords.h"
#include "platform/gui/qtview.h"
#include "platform/mailbook.h"
#include "platform/mapi/mapi.h"
#include "platform/module.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The display the dialogs show on, through which the person's clicks come.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

// Shows one modal dialog and checks it while it is up. The check is queued before open() is
// called, because open() does not return until the dialog is closed; the dialog's own message loop
// then runs the queued check, which ends the dialog and lets open() come back. The optional
// prepare step brings the dialog into another state before its picture is taken.
void dialogOnScreen(const char* file, UINT templateId, const std::function<void()>& open,
                    const std::function<void(plat::Dialog&)>& prepare = {})
{
    // Set only once the check has run to its end, so a dialog that never appeared, or a check that
    // stopped early, is reported after open() returns.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        // An ASSERT inside a lambda leaves only that lambda, not the test. A null here means the
        // active window is missing or is not a plat::Dialog, and checked then stays false.
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        // An empty std::function throws when called, and most callers pass no prepare step.
        if (prepare)
            prepare(*dialog);
        EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), file), 1) << file;
        checked = true;
        // Must come after the picture and the control checks, which need the dialog still open.
        // Ending with IDCANCEL makes each dialog finish as if it had been cancelled.
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

// Walks through the dialogs in one test because they share a library and a small node tree: root,
// then one library node, then folders added as later dialogs need them. Dialogs that take a node
// come before the tree is freed; those after it need only the library.
TEST(LibraryAreaOnScreen, EveryDialogLaysOutItsControls)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    // Being static, the handle is kept beyond this test body, and nothing here unloads the module.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfglb_view_repository");
    ClientLib* lib = libraries.at(0);

    // Paired with slot.release() further down. The raw lib pointer is still used after that
    // release, by the export, picker and import dialogs.
    plat::Slot<ClientLib> slot = plat::Slot<ClientLib>::adopt(lib);
    CfgNode root{};
    CfgNode library{};
    library.nodeType = cfglb::kNodeLibrary;
    library.library = slot;
    library.adminStatus = 1;
    vyxcfgutil_cfgobjAddToList(&library, &root);
    CfgNode folder{};
    folder.nodeType = cfglb::kNodePropDefFolder;
    vyxcfgutil_cfgobjAddToList(&folder, vyxcfgNodeChild(&root, 0));
    // The first child of the library node, which is the property definition folder since it was
    // added first. This pointer is used only before more folders join the library.
    CfgNode* at = vyxcfgNodeChild(vyxcfgNodeChild(&root, 0), 0);
    dialogOnScreen("cfglb-property.png", cfglb::kPropDefDialog,
                   [&] { cfglb::runPropDefEditor(lib, at, cfglb::kModeNew, {}); });
    dialogOnScreen("cfglb-propmod.png", cfglb::kPropModDialog,
                   [&] { cfglb::runPropModEditor(lib, at, cfglb::kModeNew, {}); });
    dialogOnScreen("cfglb-template.png", cfglb::kDocTemplateDialog,
                   [&] { cfglb::runDocTemplateEditor(lib, at, cfglb::kModeNew, {}); });
    CfgNode errors{};
    errors.nodeType = cfglb::kNodeErrorMsgFolder;
    std::strcpy(errors.header.achName, "Error Messages");
    vyxcfgutil_cfgobjAddToList(&errors, vyxcfgNodeChild(&root, 0));
    CfgNode statuses{};
    statuses.nodeType = cfglb::kNodeStatusMsgFolder;
    std::strcpy(statuses.header.achName, "Status Messages");
    vyxcfgutil_cfgobjAddToList(&statuses, vyxcfgNodeChild(&root, 0));
    // Both start as null so that the assertion below can tell a failed lookup. The lookups follow
    // both additions, and neither pointer is used once another folder is added.
    CfgNode* errorFolder = nullptr;
    CfgNode* statusFolder = nullptr;
    vyxcfgutil_cfgobjGetChildNodeByType(&errorFolder, vyxcfgNodeChild(&root, 0), cfglb::kNodeErrorMsgFolder);
    vyxcfgutil_cfgobjGetChildNodeByType(&statusFolder, vyxcfgNodeChild(&root, 0), cfglb::kNodeStatusMsgFolder);
    ASSERT_TRUE(errorFolder && statusFolder);
    dialogOnScreen("cfglb-errormsgs.png", cfglb::kErrorMsgDialog,
                   [&] { cfglb::messagesCommand(nullptr, errorFolder, cfglb::kAreaCmdNew); });
    dialogOnScreen("cfglb-statusmsg.png", cfglb::kStatusMsgDialog,
                   [&] { cfglb::messagesCommand(nullptr, statusFolder, cfglb::kAreaCmdNew); });
    dialogOnScreen("cfglb-plugin.png", cfglb::kPluginDialog,
                   [&] { cfglb::pluginsCommand(nullptr, errorFolder, cfglb::kAreaCmdNew); });
    dialogOnScreen("cfglb-notification.png", cfglb::kNotifyDialog,
                   [&] { cfglb::notificationsCommand(nullptr, errorFolder, cfglb::kAreaCmdNew); });
    // Opens the notification dialog a second time, now selecting entry 2 of its tabs before the
    // picture, so that page is checked as well as the one shown at opening.
    dialogOnScreen(
        "cfglb-notification-recipients.png", cfglb::kNotifyDialog,
        [&] { cfglb::notificationsCommand(nullptr, errorFolder, cfglb::kAreaCmdNew); },
        [](plat::Dialog& dialog) { qantest::ByHand(dialog).select(cfglb::kNfTabs, 2); });
    dialogOnScreen("cfglb-addressbook.png", plat::mapi::kAddressDialog, [&] {
        const plat::ModuleHandle mapi = plat::loadModule("MAPI32");
        ASSERT_TRUE(mapi);
        // decltype only takes the function's type, so the call goes through the pointer looked up
        // in the loaded module and not through a linked symbol.
        const auto logon = plat::moduleFunction<decltype(&MAPILogon)>(mapi, "MAPILogon");
        const auto address = plat::moduleFunction<decltype(&MAPIAddress)>(mapi, "MAPIAddress");
        ULONG session = 0, count = 0;
        plat::mapi::RecipDesc* chosen = nullptr;
        // Supplies two entries for the address book and has to stay alive until the address call
        // has returned.
        plat::MailBookScope book({{"Carol Example", "carol@example.org"}, {"The reviewers", "Reviewers"}});
        ASSERT_EQ(logon(0, nullptr, nullptr, 0, 0, &session), plat::mapi::kSuccess);
        // The call blocks while the dialog is up. The check closes it with IDCANCEL, which is why
        // a user abort is the expected result and not success.
        EXPECT_EQ(address(session, 0, nullptr, 1, nullptr, 0, nullptr, 0, 0, &count, &chosen), plat::mapi::kUserAbort);
        // Only after the last call through logon and address, as both point into this module.
        plat::unloadModule(mapi);
    });
    dialogOnScreen("cfglb-requeststate.png", cfglb::kRequestStateDialog,
                   [&] { cfglb::chooseRequestState(5, {}); });
    dialogOnScreen("cfglb-requestdetails.png", cfglb::kRequestDetailsDialog, [&] {
        NotifyRequest request{};
        vyxutil_utlSafeStrcpy(request.achTextA, sizeof request.achTextA, "carol");
        request.lValue1 = 1'700'000'000;
        cfglb::showRequestDetails(request, vyxLibTypeHoldfastMgr, {});
    });
    {
        // The queue monitor is modeless: shown, checked and closed here.
        cfglb::NotifyMonitor* monitor = cfglb::NotifyMonitor::open(lib, {});
        // Unlike the assertions inside the lambdas, this one stands in the test body and ends the
        // whole test on failure.
        ASSERT_NE(monitor, nullptr);
        EXPECT_GT(qantest::checkWindowOnScreen(*monitor, QString(qantest::screenshotFolder()), "cfglb-queuemonitor.png"), 1);
        monitor->destroy();
    }
    dialogOnScreen("cfglb-pluginfile.png", cfglb::kPluginFileDialog, [&] {
        cfglb::PluginFileDialog dialog(PluginFileEntry{});
        dialog.doModal();
    });
    CfgNode areas{};
    areas.nodeType = cfglb::kNodeAdminAreas;
    std::strcpy(areas.header.achName, "Administration Areas");
    vyxcfgutil_cfgobjAddToList(&areas, vyxcfgNodeChild(&root, 0));
    CfgNode* areaFolder = nullptr;
    vyxcfgutil_cfgobjGetChildNodeByType(&areaFolder, vyxcfgNodeChild(&root, 0), cfglb::kNodeAdminAreas);
    dialogOnScreen("cfglb-adminarea.png", cfglb::kAdminAreaDialog,
                   [&] { cfglb::adminAreasCommand(nullptr, areaFolder, cfglb::kAreaCmdNew); });
    dialogOnScreen("cfglb-service.png", cfglb::kServiceAdvancedDialog, [&] {
        // Declared before the dialog, which receives its address, so the empty list outlives it.
        utlVyxList processes{};
        cfglb::ServiceAdvancedDialog dialog(&processes, lib);
        dialog.doModal();
    });
    dialogOnScreen("cfglb-errornumber.png", cfglb::kErrorNumberDialog, [&] {
        std::string number = "0x80044818";
        cfglb::askErrorNumber(number, {});
    });
    // The last dialog that needs a node has closed by now; freeing the tree earlier would leave
    // areaFolder and the other folder pointers dangling.
    vyxcfgutil_cfgobjFree(&root);
    slot.release();

    dialogOnScreen("cfglb-export.png", cfglb::kExportDialog, [&] {
        cfglb::ExportDialog dialog(lib);
        // The row has to be added before doModal(), which returns only after the picture has been
        // taken.
        dialog.run().addItem(vyxDmObjTypeMenuCfg, "documents", cfglb::kItemWaiting);
        dialog.doModal();
    });
    dialogOnScreen("cfglb-picker.png", cfglb::kObjectPicker, [&] {
        cfglb::ObjectPicker picker(lib);
        picker.doModal();
    });
    dialogOnScreen("cfglb-import.png", cfglb::kImportDialog, [&] { cfglb::runImportDialog(lib, {}); });
    // Left until the end, since the dialogs above are shown through the view.
    plat::setWindowView(nullptr);
}

} // namespace
