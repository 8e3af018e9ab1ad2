// designer/areas/library/cfglbarea.cpp — QanCfgLb's entry points: the nodes
// of the root, of each library and of the library area; the command table
// with the context menu and the toolbar built from it; the command dispatch
// to the editor families; drops.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/servicedlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/winerror.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace cfglb {
namespace {

constexpr UINT kStringLibraryArea = 20100;
constexpr UINT kStringAdminAreas = 20101;
constexpr UINT kStringMonitors = 20102;
constexpr UINT kStringAdministrators = 20108;
constexpr UINT kStringIsAdmin = 20150;
constexpr UINT kStringNotAdmin = 20151;
constexpr UINT kMsgLoadingLibraries = 30810;
constexpr UINT kMsgLoadingLibrary = 30811;
constexpr LONG kScopeRights = 0;
constexpr LONG kScopeLibraryAdmin = 35;
constexpr LONG kScopeAreaAdmin = 36;
constexpr LONG kLoginFromDesigner = 6;
using cfgarea::areaResources;
using cfgarea::areaString;

// A command's text as the menu and the toolbar show it.
std::string commandText(LONG stringId) { return areaString(static_cast<UINT>(stringId), 99); }

// One slot id per library record for the life of the process.
plat::Slot<ClientLib> librarySlotOf(ClientLib* lib)
{
    static std::map<ClientLib*, plat::Slot<ClientLib>> slots;
    auto& slot = slots[lib];
    if (slot.get() != lib)
        slot = plat::Slot<ClientLib>::adopt(lib);
    return slot;
}

CfgNode areaNode(SHORT type, const std::string& name, SHORT image, SHORT openImage)
{
    CfgNode node{};
    node.area = 0;
    node.nodeType = type;
    node.image = image;
    node.openImage = openImage;
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, name.substr(0, 64).c_str());
    return node;
}

void expandRoot(CVyxCfgTreeCtrl* tree, CfgNode* root)
{
    if (!tree->libraries)
        return;
    const plat::HWND window = treeWindow(tree);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, areaResources(), 3, 0, kMsgLoadingLibraries);
    const DWORD count = vyxutil_utlVyxListHeldCount(tree->libraries, sizeof(ClientLib));
    for (DWORD i = 0; i < count; ++i) {
        auto* lib = static_cast<ClientLib*>(vyxutil_utlVyxListItem(tree->libraries, i, sizeof(ClientLib)));
        if (!lib || lib->session.lLoggedIn != 1)
            continue;
        vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, areaResources(), 4, 0, kMsgLoadingLibrary,
                                         lib->session.hdr.achName);
        const LONG type = lib->session.hdr.libType;
        const SHORT icon = type == vyxLibTypeVelcorDoc ? 4 : type == vyxLibTypeBrixomDS ? 2 : 6;
        CfgNode node = areaNode(kNodeLibrary, lib->session.hdr.achName, icon, icon);
        node.library = librarySlotOf(lib);
        node.hasChildren = 1;
        LONG admin = 0;
        vyxcfgutil_cfgobjGetLibraryAdminStatus(&admin, vyxDmObjTypeAdminLibCfg, nullptr, lib);
        node.adminStatus = admin == 1 ? 1 : 0;
        vyxcfgutil_cfgobjAddToList(&node, root);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
}

void expandLibrary(CfgNode* library)
{
    const bool admin = library->adminStatus == 1;
    const std::string areaText = areaString(kStringLibraryArea, 55) + " - [" +
                                 areaString(admin ? kStringIsAdmin : kStringNotAdmin, 55) + "]";
    CfgNode area = areaNode(kNodeLibraryArea, areaText, 9, 10);
    area.draggable = 1;
    area.hasChildren = 1;
    area.adminStatus = library->adminStatus;
    vyxcfgutil_cfgobjAddToList(&area, library);
    CfgNode areas = areaNode(kNodeAdminAreas, areaString(kStringAdminAreas), 9, 10);
    areas.editable = admin ? 1 : 0;
    areas.hasChildren = 1;
    vyxcfgutil_cfgobjAddToList(&areas, library);
    CfgNode monitors = areaNode(kNodeMonitors, areaString(kStringMonitors), 31, 32);
    monitors.draggable = 1;
    monitors.hasChildren = 1;
    vyxcfgutil_cfgobjAddToList(&monitors, library);
}

void expandArea(CfgNode* area)
{
    CfgNode administrators = areaNode(kNodeAdministrators, areaString(kStringAdministrators), 7, 8);
    administrators.header.objType = vyxDmObjTypeAdminLibCfg;
    administrators.stored = 1;
    administrators.draggable = 1;
    administrators.hasChildren = 1;
    administrators.refreshAnchor = 1;
    vyxcfgutil_cfgobjAddToList(&administrators, area);
    // An area the user does not administer shows its administrators alone.
    if (area->nodeType == kNodeAdminArea && FAILED(vyxcfgutil_cfgobjVerifyAdminRights(area, kScopeAreaAdmin, {}, 0)))
        return;
    propDefExpand(area);
    propModExpand(area);
    docTemplateExpand(area);
    messagesExpand(area);
    pluginsExpand(area);
    notificationsExpand(area);
}

bool inList(SHORT type, std::initializer_list<SHORT> types)
{
    for (SHORT t : types)
        if (t == type)
            return true;
    return false;
}

bool administratorsAbove(CfgNode* node)
{
    CfgNode* above = nullptr;
    return SUCCEEDED(vyxcfgutil_cfgobjGetParentNodeByType(&above, node, kNodeAdministrators)) && above;
}

int rootAndLibraryCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    const plat::HWND window = treeWindow(tree);
    if (command == kAreaCmdAbout) {
        vyxutilcfg_cmdAbout();
        return 0;
    }
    if (node->nodeType == kNodeRoot) {
        if (command != kAreaCmdLibraryList)
            return 0;
        vyxlibmg_libraryListConfigureDialog(tree->libraries, window);
        return 1;
    }
    ClientLib* lib = node->library.get();
    if (!lib)
        return 0;
    switch (command) {
    case kAreaCmdLibrarySettings:
        if (vyxlibmg_libraryConfigureDialog(lib, 1) != 1)
            return 0;
        if (lib->dwFlags & kClientLibAutoLogin)
            vyxlibmg_libraryLogin(lib, kLoginFromDesigner, window);
        vyxcfgutil_cfgobjGetParentNodeByType(refresh, node, kNodeRoot);
        return 1;
    case kAreaCmdExport:
        runExportDialog(lib, window);
        return 0;
    case kAreaCmdImport:
        runImportDialog(lib, window);
        return 0;
    default:
        return 0;
    }
}

} // namespace

CfgCommandTable buildCommandTable(CfgNode* node, const CVyxCfgTreeCtrl* tree)
{
    cfgarea::TableBuilder b;
    if (!node)
        return b.table();
    const bool libraryAdmin = SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeLibraryAdmin, {}, 0));
    const bool rights = SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeRights, {}, 0));
    const bool standalone = tree && tree->standalone == 1;
    const SHORT type = node->nodeType;
    if (node->replicated == 1) {
        b.add(kAreaCmdDelete, 204);
        b.add(kAreaCmdRemoveReplicateFlag, 20038);
        if (!rights) {
            b.hide({kAreaCmdDelete});
            b.hide({kAreaCmdRemoveReplicateFlag});
        }
        b.separator();
        b.add(kAreaCmdView, 203);
        b.add(kAreaCmdReferencedBy, 20036);
        b.add(kAreaCmdRefresh, 20035);
        b.separator();
        b.add(kAreaCmdAbout, 20102);
        return b.table();
    }
    if (type == kNodeLibraryArea || type == kNodeMonitors)
        return b.table();
    if (type == kNodeLibrary) {
        if (standalone) {
            b.add(kAreaCmdLibrarySettings, 202);
            b.separator();
        }
        b.add(kAreaCmdExport, 205);
        b.add(kAreaCmdImport, 206);
        b.separator();
        b.add(kAreaCmdAbout, 20102);
        return b.table();
    }
    if (type == kNodeRoot) {
        if (standalone) {
            b.add(kAreaCmdLibraryList, 20100);
            b.separator();
            b.add(kAreaCmdAbout, 20102);
        }
        return b.table();
    }
    if (type == kNodeNotificationMonitor) {
        b.add(kAreaCmdView, 203);
        b.separator();
        b.add(kAreaCmdAbout, 20102);
        return b.table();
    }
    b.add(kAreaCmdNew, 200);
    b.separator();
    b.add(kAreaCmdCopy, 201);
    b.add(kAreaCmdModify, 202);
    b.add(kAreaCmdDelete, 204);
    b.separator();
    b.add(kAreaCmdView, 203);
    b.add(kAreaCmdReferencedBy, 20036);
    b.add(kAreaCmdRefresh, 20035);
    b.separator();
    b.add(kAreaCmdAbout, 20102);
    const bool editable = node->editable == 1;
    if (inList(type, {11, 21, 900, 1000, 1020, 1100, 1102, 1104, 1240, 1250, 1251, 1252})) {
        for (LONG c : {kAreaCmdCopy, kAreaCmdModify, kAreaCmdView, kAreaCmdReferencedBy})
            b.hide({c});
        if (!rights) {
            b.hide({kAreaCmdNew});
            b.hide({kAreaCmdDelete});
        } else if (!editable) {
            b.hide({kAreaCmdNew});
        }
    } else if (inList(type, {20, 901, 1021, 1253, 1254, 1002, 1101, 1103, 1105, 1241})) {
        if (inList(type, {20, 901, 1021, 1253, 1254}))
            b.hide({kAreaCmdReferencedBy});
        if (!rights) {
            for (LONG c : {kAreaCmdNew, kAreaCmdCopy, kAreaCmdModify, kAreaCmdDelete})
                b.hide({c});
        } else if (!editable) {
            for (LONG c : {kAreaCmdNew, kAreaCmdCopy, kAreaCmdModify})
                b.hide({c});
        }
    } else if (inList(type, {1220, 1221, 1230, 1231})) {
        for (LONG c : {kAreaCmdCopy, kAreaCmdModify, kAreaCmdView, kAreaCmdReferencedBy})
            b.hide({c});
        if (rights || (administratorsAbove(node) && libraryAdmin)) {
            if (!editable)
                b.hide({kAreaCmdNew});
        } else {
            b.hide({kAreaCmdNew});
            b.hide({kAreaCmdDelete});
        }
    }
    return b.table();
}

int dispatchCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    *refresh = nullptr;
    int result = 0;
    if (node->stored == 1 && command == kAreaCmdDelete) {
        LONG confirm = 1;
        result = vyxcfgutil_cfgobjHandleGenericDelete(tree->tree, node, node->header.objType, &confirm, 1, 0);
    } else if (command == kAreaCmdRefresh) {
        vyxcfgutil_cfgobjNodeRefreshByCfgObj(node, 0, 0, tree->tree);
    } else if (command == kAreaCmdReferencedBy) {
        vyxcfgutil_cfgobjReferencedBy(node, tree->tree);
    } else if (command == kAreaCmdRemoveReplicateFlag) {
        vyxcfgutil_cfgobjRemoveReplicateFlag(node, tree->tree);
    } else if (command == kAreaCmdCopyNode || command == kAreaCmdPasteNode) {
        result = 0;   // only from the context menu, through the framework
    } else if (node->nodeType == kNodeRoot || node->nodeType == kNodeLibrary) {
        result = rootAndLibraryCommand(refresh, tree, node, command);
    } else if (node->nodeType == kNodePropDefFolder || node->nodeType == kNodePropDef) {
        result = propDefCommand(refresh, tree, node, command);
    } else if (isPropModNode(node->nodeType)) {
        result = propModCommand(refresh, tree, node, command);
    } else if (node->nodeType == kNodeDocTemplateFolder || node->nodeType == kNodeDocTemplate) {
        result = docTemplateCommand(tree, node, command);
    } else if (isMessageNode(node->nodeType)) {
        result = messagesCommand(tree, node, command);
    } else if (node->nodeType == kNodeAdminAreas || node->nodeType == kNodeAdminArea) {
        result = adminAreasCommand(tree, node, command);
    } else if (node->nodeType == kNodePluginFolder || node->nodeType == kNodePlugin) {
        result = pluginsCommand(tree, node, command);
    } else if (node->nodeType == kNodeNotificationFolder || node->nodeType == kNodeNotification ||
               node->nodeType == kNodeNotificationMonitor) {
        result = notificationsCommand(tree, node, command);
    } else if (isAdministratorsNode(node->nodeType)) {
        result = administratorsCommand(refresh, tree, node, command);
    }
    if (!*refresh) {
        if (node->stored == 0)
            *refresh = node;
        else if (node->stored == 1)
            *refresh = command == kAreaCmdModify ? node : node->parent.get();
    }
    return result;
}

} // namespace cfglb

using namespace cfglb;

extern "C" QAN_EXPORT int VyxCfgExpandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (!node)
            return 0;
        switch (node->nodeType) {
        case kNodeRoot: expandRoot(tree, node); break;
        case kNodeLibrary: expandLibrary(node); break;
        case kNodeLibraryArea:
        case kNodeAdminArea: expandArea(node); break;
        case kNodePropDefFolder:
        case kNodePropDef: propDefExpand(node); break;
        case kNodeDocTemplateFolder: docTemplateExpand(node); break;
        case kNodePluginFolder: pluginsExpand(node); break;
        case kNodeNotificationFolder:
        case kNodeMonitors: notificationsExpand(node); break;
        case kNodeAdminAreas: adminAreasExpand(node); break;
        default:
            if (isPropModNode(node->nodeType))
                propModExpand(node);
            else if (isMessageNode(node->nodeType))
                messagesExpand(node);
            else if (isAdministratorsNode(node->nodeType))
                administratorsExpand(node);
            break;   // another area's node, or a family not offered here
        }
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        if (!tree || !node || node->area != 0)
            return 0;
        CfgNode* refresh = nullptr;
        const int result = dispatchCommand(&refresh, tree, node, command);
        cfgarea::refreshAfter(tree, result, refresh);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                                 plat::TreeItem item)
{
    try {
        auto tableOf = [tree](CfgNode* node) { return buildCommandTable(node, tree); };
        return cfgarea::runPopupMenu(point, popup, tree, item, tableOf, commandText, dispatchCommand);
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (node && tree->commandToolbar)
            cfgarea::addToolbarButtons(tree, buildCommandTable(node, tree), commandText);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    try {
        if (!dragged || !target)
            return 0;
        if (dragged->nodeType == kNodePropDefFolder || dragged->nodeType == kNodePropDef)
            return propDefDrop(tree, dragged, target);
        if (isPropModNode(dragged->nodeType))
            return propModDrop(tree, dragged, target);
        if (dragged->nodeType == kNodeDocTemplateFolder || dragged->nodeType == kNodeDocTemplate)
            return docTemplateDrop(tree, dragged, target);
        if (isMessageNode(dragged->nodeType))
            return messagesDrop(tree, dragged, target);
        if (dragged->nodeType == kNodePluginFolder || dragged->nodeType == kNodePlugin)
            return pluginsDrop(tree, dragged, target);
        if (dragged->nodeType == kNodeNotificationFolder || dragged->nodeType == kNodeNotification)
            return notificationsDrop(tree, dragged, target);
        if (isAdministratorsNode(dragged->nodeType))
            return administratorsDrop(tree, dragged, target);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* serviceLibrary,
                                                plat::HWND parent)
{
    try {
        // The notification service's settings; a service library starts with its library record.
        if (objectType == vyxDmObjTypeNotification && processes && serviceLibrary) {
            ServiceAdvancedDialog dialog(processes, static_cast<ClientLib*>(serviceLibrary));
            dialog.doModal(parent ? parent : plat::activeWindow());
        }
    } catch (...) {
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, 0, 0, 0);
    return 0;
}
