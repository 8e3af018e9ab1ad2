// designer/areas/process/exports.cpp — the entry points through which the
// designer framework reaches the process area: expansion, commands, the
// context menu, the toolbar and drops. No exception leaves them.

#include "designer/areas/process/cfgpcarea.h"

#include "platform/winerror.h"

using namespace cfgpc;

namespace {

std::string commandText(LONG id) { return areaString(static_cast<UINT>(id), 256); }

bool servedHere(const CfgNode* node)
{
    return node->area == kAreaProcess ||
           (node->area == kAreaLibrary && (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeMonitors ||
                                           node->nodeType == kNodeAdminArea));
}

} // namespace

extern "C" QAN_EXPORT int VyxCfgExpandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        return cfgarea::runExpand(tree, item, servedHere, expandNode);
    } catch (...) {
        return 0;
    }
}

extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        return cfgarea::runCommand(tree, node, command, kAreaProcess, dispatchCommand);
    } catch (...) {
        return 0;
    }
}

// The chosen command's result is not returned: 0 after the refresh.
extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                                 plat::TreeItem item)
{
    try {
        const int result = cfgarea::runPopupMenu(point, popup, tree, item, buildCommandTable, commandText,
                                                 dispatchCommand);
        return result == E_FAIL ? result : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (node && tree->commandToolbar && node->area == kAreaProcess)
            cfgarea::addToolbarButtons(tree, buildCommandTable(node), commandText);
    } catch (...) {
    }
    return 0;
}

// Dropping a node on the process area changes nothing.
extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl*, CfgNode*, CfgNode*) { return 0; }
