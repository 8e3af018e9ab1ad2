// designer/areas/print/cfgprarea.cpp — QanCfgPr's frame: the print area's
// nodes below the library area, administration areas and the monitors
// folder, the command tables, the dispatch to the editors and the monitor,
// and the drops between libraries.

#include "designer/areas/print/cfgprarea.h"

#include "designer/areas/print/printcfgdlg.h"

#include "designer/areas/common/requestmonitor.h"

#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfgpr {
namespace {

constexpr UINT kFolderName = 26500, kNotificationsName = 26503, kPreName = 26504, kPostName = 26505,
               kMonitorName = 26506;

CfgNode folderNode(CfgNode* parent)
{
    CfgNode node = makeNode(kAreaPrint, kNodePrintFolder, kFolderName, 34, vyxDmObjTypePrintCfg);
    node.editable = folderRights(parent);
    node.draggable = 1;
    node.hasChildren = 1;
    node.refreshAnchor = 1;
    return node;
}

CfgNode libraryFolder(SHORT type, UINT nameId, SHORT image, LONG kind)
{
    CfgNode node = makeNode(0, type, nameId, image, kind);
    node.draggable = 1;
    node.hasChildren = 1;
    node.refreshAnchor = 1;
    return node;
}

bool libraryAbove(CfgNode* node)
{
    ClientLib* lib = nullptr;
    return SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) && lib;
}

} // namespace

const MonitorKind& printMonitorKind()
{
    static const MonitorKind k{27150, "Print Requests", 27100, 27120, 27101, 27112, 27200, vyxDmObjTypePrintRequest,
                               vyxDmObjTypePrintCfg, 5, 2, 980, 1140, 9, 1u << 13, 1472, 1997, 0,
                               vyxServiceTypePrint, 27151,
                               27100, 1476, 1484, 2062, 1339, 1480};
    return k;
}

CommandTable buildCommandTable(CfgNode* node)
{
    TableBuilder b;
    if (!node)
        return b.table();
    const bool rights = hasRights(node);
    if (node->replicated == 1) {
        addReplicatedEntries(b, rights);
        return b.table();
    }
    switch (node->nodeType) {
    case kNodePrintMonitor: addViewAndAbout(b); break;
    case kNodePrintFolder:
        b.add(kCmdNew, 200);
        b.separator();
        b.add(kCmdDelete, 204);
        b.separator();
        b.add(kCmdRefresh, 20035);
        b.separator();
        b.add(kCmdAbout, 20102);
        if (!rights)
            b.hide({kCmdNew, kCmdDelete});
        else if (node->editable != 1)
            b.hide({kCmdNew});
        break;
    case kNodePrintCfg:
        addFullEntries(b);
        hideForObject(b, rights, node->editable == 1);
        break;
    default: break;
    }
    return b.table();
}

void listPrintConfigurations(CfgNode* folder)
{
    CfgNode config{};
    config.area = kAreaPrint;
    config.nodeType = kNodePrintCfg;
    config.image = 15;
    config.openImage = 16;
    config.header.objType = vyxDmObjTypePrintCfg;
    config.stored = 1;
    config.draggable = 1;
    config.hasChildren = 1;
    listConfigurations(folder, config);
}

void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node)
{
    switch (node->nodeType) {
    case kNodeAdminArea:
        if (FAILED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeAreaAdmin, {}, 0)))
            return;
        [[fallthrough]];
    case kNodeLibraryArea:
        if (libraryAbove(node)) {
            CfgNode folder = folderNode(node);
            vyxcfgutil_cfgobjAddToList(&folder, node);
        }
        return;
    case kNodeMonitors: {
        CfgNode monitor = makeNode(kAreaPrint, kNodePrintMonitor, kMonitorName, 15, 0);
        vyxcfgutil_cfgobjAddToList(&monitor, node);
        return;
    }
    case kNodePrintFolder:
        if (node->area == kAreaPrint)
            listPrintConfigurations(node);
        return;
    case kNodePrintCfg: {
        if (node->area != kAreaPrint)
            return;
        if (node->expanded == 0 && tree && item)
            vyxcfgutil_cfgobjDeleteTreeChildNodes(tree->tree, item);
        for (const CfgNode& folder : {libraryFolder(kNodeNotifications, kNotificationsName, 13, 11),
                                      libraryFolder(kNodeModifications1, kPreName, 29, 54),
                                      libraryFolder(kNodeModifications2, kPostName, 29, 55)})
            vyxcfgutil_cfgobjAddToList(&folder, node);
        return;
    }
    default: return;
    }
}

int routeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    int result = 0;
    if (commonSteps(refresh, tree, node, command, result))
        return result;
    const LONG mode = editorModeOf(command);
    switch (node->nodeType) {
    case kNodePrintFolder:
        if (command == kCmdNew)
            return openEditor(tree, node, kModeNew, runPrintEditor);
        if (command == kCmdDelete)
            return deleteListed(tree, node, listPrintConfigurations);
        return 0;
    case kNodePrintCfg:
        return mode ? openEditor(tree, node, mode, runPrintEditor) : 0;
    case kNodePrintMonitor:
        if (command == kCmdView) {
            ClientLib* lib = nullptr;
            if (SUCCEEDED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) && lib)
                RequestMonitor::open(printMonitorKind(), *lib, tree ? tree->tree : plat::HWND{});
        }
        return 0;
    default: return 0;
    }
}

int routeDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    CfgNode* from = nullptr;
    CfgNode* to = nullptr;
    vyxcfgutil_cfgobjGetParentNodeByType(&from, dragged, kNodeLibrary);
    vyxcfgutil_cfgobjGetParentNodeByType(&to, target, kNodeLibrary);
    if (from == to)
        return 0;   // within one library a drop does nothing here
    const plat::HWND window = tree ? tree->tree : plat::HWND{};
    if (dragged->nodeType == kNodePrintCfg)
        return static_cast<int>(vyxcfgutil_cfgobjGenericHandleDrop(window, dragged, to, 1, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, dragged->header.objType,
                                                                   kNodePrintFolder));
    if (dragged->nodeType != kNodePrintFolder)
        return 0;
    return dropListed(dragged, listPrintConfigurations, [&](CfgNode* config, LONG last, LONG* s) {
        return static_cast<int>(vyxcfgutil_cfgobjGenericHandleDrop(window, config, to, last, &s[0], &s[1], &s[2],
                                                                   &s[3], &s[4], config->header.objType,
                                                                   kNodePrintFolder));
    });
}

} // namespace cfgpr
