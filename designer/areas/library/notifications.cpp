// designer/areas/library/notifications.cpp — a library's notification
// configurations in the designer's tree: their folder under the library
// area, an administration area or another configuration that links them,
// one node per configuration, the editor in its four modes, deleting them
// all and dropping them into another library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/notifydlg.h"
#include "designer/areas/library/notifymonitor.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfglb {
namespace {

constexpr LONG kNtKindNotification = 11;

void listNotifications(CfgNode* folder)
{
    CfgNode node{};
    node.nodeType = kNodeNotification;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = kNtKindNotification;
    node.stored = 1;
    node.draggable = 1;
    listFolderObjects(folder, node, kNtKindNotification, kNtKindNotification, true);
}

int runNotifyEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kNtKindNotification, mode);
    if (!record)
        return 0;
    NotifyDialog dialog(lib, record.as<NotifyCfg>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace

void notificationsExpand(CfgNode* node)
{
    if (node->nodeType == kNodeMonitors) {
        CfgNode monitor{};
        monitor.nodeType = kNodeNotificationMonitor;
        monitor.image = 15;
        monitor.openImage = 16;
        vyxutil_utlSafeStrcpy(monitor.header.achName, sizeof monitor.header.achName,
                              editorString(20104, "Notification Queue").c_str());
        vyxcfgutil_cfgobjAddToList(&monitor, node);
        return;
    }
    if (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeAdminArea) {
        addFamilyFolder(node, {kNodeNotificationFolder, 25, 26, kNtKindNotification, 20103, "Notifications", true});
    } else if (node->nodeType == kNodeNotificationFolder) {
        listNotifications(node);
    }
}

int notificationsCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // The queue monitor: every View opens another window of its own.
    if (node->nodeType == kNodeNotificationMonitor) {
        ClientLib* lib = nullptr;
        if (command == kAreaCmdAbout)
            vyxutilcfg_cmdAbout();
        else if (command == kAreaCmdView && SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) && lib)
            NotifyMonitor::open(lib, tree ? treeWindow(tree) : plat::HWND{});
        return 0;
    }
    return familyCommand(tree, node, command, node->nodeType == kNodeNotificationFolder, runNotifyEditor,
                         kNtKindNotification, listNotifications);
}

int notificationsDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    return familyDrop(tree, dragged, target, kNodeNotification, kNtKindNotification, kNodeNotificationFolder,
                      listNotifications);
}

} // namespace cfglb
