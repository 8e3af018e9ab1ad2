// designer/areas/process/exports.cpp — the entry points through which the
// designer framework reaches the process area: expansion, commands, the
// context menu, the toolbar and drops. No exception leaves them.

#include "designer/areas/process/cfgpcarea.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

using namespace cfgpc;

namespace {

constexpr UINT kPopupFlags = 0x142;   // right button, vertical alignment, return the command

void refreshAfter(CVyxCfgTreeCtrl* tree, int result, CfgNode* refresh)
{
    if (result == 1 && refresh)
        vyxcfgutil_cfgobjNodeRefreshByCfgObj(refresh, 0, refresh->stored == 1 ? 1 : 0, tree->tree);
}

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
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (!node || !servedHere(node))
            return 1;
        expandNode(tree, item, node);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        if (!tree || !node || node->area != kAreaProcess)
            return 0;
        CfgNode* refresh = nullptr;
        const int result = dispatchCommand(&refresh, tree, node, command);
        refreshAfter(tree, result, refresh);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                                 plat::TreeItem item)
{
    if (!point || !popup)
        return E_FAIL;
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (!node)
            return 0;
        if (SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, 0, {}, 0)))
            vyxcfgutil_popupmenuCommon(popup, node);
        appendCommandTable(*popup, buildCommandTable(node));
        const UINT chosen = plat::trackPopupMenu(*popup, kPopupFlags, point[0], point[1], treeWindow(tree));
        if (!chosen)
            return 0;
        if (chosen == kCmdCopyNode || chosen == kCmdPasteNode) {
            vyxcfgutil_CmdProcess(tree->tree, node, static_cast<LONG>(chosen));
            return 0;
        }
        CfgNode* refresh = nullptr;
        const int result = dispatchCommand(&refresh, tree, node, static_cast<LONG>(chosen));
        refreshAfter(tree, result, refresh);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (!node || !tree->commandToolbar || node->area != kAreaProcess)
            return 0;
        const CfgCommandTable table = buildCommandTable(node);
        for (LONG command : toolbarCommands(table)) {
            if (command == kCmdSeparator)
                continue;
            for (const CfgCommandEntry& e : table.entries)
                if (e.commandId == command)
                    vyxcfgToolbarAddButton(tree->commandToolbar, command, e.iconId,
                                           areaString(static_cast<UINT>(e.stringId), 256).c_str());
        }
    } catch (...) {
    }
    return 0;
}

// Dropping a node on the process area changes nothing.
extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl*, CfgNode*, CfgNode*) { return 0; }
