// designer/areas/rendition/exports.cpp — the entry points through which the
// designer framework and the service manager console reach the rendition
// area. No exception leaves them.

#include "designer/areas/rendition/cfgrnarea.h"

#include "platform/winerror.h"

using namespace cfgrn;

namespace {

constexpr AdvancedTexts kAdvancedTexts{28900, "Rendition Service", 28680, 28681, 28682, 28683, 28684};

} // namespace

extern "C" QAN_EXPORT int VyxCfgExpandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        if (CfgNode* node = vyxcfgTreeNode(tree, item))
            expandNode(tree, item, node);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessCmd(CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        if (!node || node->area != kAreaRendition)
            return 0;
        CfgNode* refresh = nullptr;
        const int result = routeCommand(&refresh, tree, node, command);
        refreshAfter(tree, result, refresh);
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgProcessPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree,
                                                 plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        return runPopupMenu(point, popup, tree, item, buildCommandTable(node), routeCommand);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}

extern "C" QAN_EXPORT int VyxCfgBuildCmdInterfaces(CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (node && node->area == kAreaRendition)
            buildToolbar(tree, buildCommandTable(node));
    } catch (...) {
    }
    return 0;
}

extern "C" QAN_EXPORT int VyxCfgHandleDropOfNode(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    try {
        if (!dragged || !target || dragged->area != kAreaRendition)
            return 0;
        return routeDrop(tree, dragged, target);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}

extern "C" QAN_EXPORT int VyxCfgServiceAdvanced(utlVyxList* processes, int, void* library, plat::HWND parent)
{
    try {
        runServiceAdvanced(processes, static_cast<ClientLib*>(library), parent, vyxDmObjTypeRenditionCfg,
                           kAdvancedTexts);
    } catch (...) {
    }
    return 0;
}
