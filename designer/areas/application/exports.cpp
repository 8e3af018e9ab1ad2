// designer/areas/application/exports.cpp — the entry points through which the
// designer framework reaches the application area: expansion, commands,
// the context menu, the toolbar, drops and the lifecycle service's
// advanced settings. No exception leaves them.

#include "designer/areas/application/cfgtwarea.h"

#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

using namespace cfgtw;

namespace {

// Command ids serve unchanged as string ids, so the menu and toolbar text of a command is the area
// string of the same number.
std::string commandText(LONG id) { return areaString(static_cast<UINT>(id), 256); }

// Expansion takes every node of the application area but just these three node types of the
// library area. The toolbar below does not use this test and accepts application nodes only.
bool servedHere(const CfgNode* node)
{
    return node->area == kAreaApplication ||
           (node->area == kAreaLibrary && (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeMonitors ||
                                           node->nodeType == kNodeAdminArea));
}

} // namespace

extern "C" QAN_EXPORT int VyxCfgExpandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        return cfgarea::runExpand(tree, item, servedHere, expandNode);
    } catch (...) {
        // A failed expansion or command answers 0, while the popup menu and the drop answer
        // E_FAIL; callers see the two groups differently.
        return 0;
    }
}

extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        return cfgarea::runCommand(tree, node, command, kAreaApplication, routeCommand);
    } catch (...) {
        return 0;
    }
}

extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                                 plat::TreeItem item)
{
    try {
        return cfgarea::runPopupMenu(point, popup, tree, item, buildCommandTable, commandText, routeCommand);
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        // The node is tested first because the item may have none, and the command table is built
        // only once a toolbar exists to take its buttons.
        if (node && tree->commandToolbar && node->area == kAreaApplication)
            cfgarea::addToolbarButtons(tree, buildCommandTable(node), commandText);
    } catch (...) {
    }
    // The result is 0 whether buttons were added, the node was skipped or an exception was
    // swallowed.
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    try {
        // A drop needs both ends; with either missing nothing is routed and 0 comes back, not the
        // failure code.
        if (!dragged || !target)
            return 0;
        return routeDrop(tree, dragged, target);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}
