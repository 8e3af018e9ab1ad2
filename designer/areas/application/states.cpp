// designer/areas/application/states.cpp — the lifecycle state family: the
// states folder under the area root and under classes, state nodes with
// their roles and link folders, the commands that open the editor, and the
// export through which the lifecycle map opens a state by its name.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/statedlg.h"

#include "core/objects/session/session.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/cfgtwexports.h"
#include "platform/winerror.h"

#include <memory>

namespace cfgtw {

void stateExpand(CfgNode* node)
{
    switch (node->nodeType) {
    case kNodeAreaRoot:
    case kNodeClass:
    case kNodeItemTypeClass: {
        CfgNode folder = folderNode(node, kNodeStates, 31120, vyxDmObjTypeStateCfg);
        vyxcfgutil_cfgobjAddToList(&folder, node);
        return;
    }
    case kNodeStates: {
        CfgNode state{};
        state.area = kAreaApplication;
        state.nodeType = kNodeState;
        state.image = 15;
        state.openImage = 16;
        state.header.objType = vyxDmObjTypeStateCfg;
        state.stored = 1;
        state.draggable = 1;
        state.hasChildren = 1;
        listFolderObjects(node, state);
        return;
    }
    case kNodeState: {
        roleExpand(node);
        CfgNode notifications = linkFolderNode(kNodeNotifications, 31123, 25, 11, false);
        vyxcfgutil_cfgobjAddToList(&notifications, node);
        CfgNode links1102 = linkFolderNode(kNodeStateLinks1102, 31124, 29, 54, false);
        vyxcfgutil_cfgobjAddToList(&links1102, node);
        CfgNode links1104 = linkFolderNode(kNodeStateLinks1104, 31125, 29, 55, false);
        vyxcfgutil_cfgobjAddToList(&links1104, node);
        return;
    }
    default: return;
    }
}

int runStateEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner, const char* name, LONG cache)
{
    auto record = std::make_unique<StateCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), lib->session.hdr.libType,
                              vyxDmObjTypeStateCfg, nullptr);
    if (node) {
        char area[65] = {};
        vyxcfgutil_cfgobjGetAdminArea(area, node);
        putField(record->hdr.achName2, area);
    }
    std::string source;
    if (mode != kModeNew) {
        putField(record->hdr.achName, name ? name : "");
        if (mode == kModeCopy)
            source = name ? name : "";
    }
    StateDialog dialog(lib, record.get(), mode, source, cache);
    dialog.doModal(owner);
    return dialog.stored() ? 1 : 0;
}

int stateCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)))
        return 0;
    const LONG mode = editorModeOf(command);
    if (node->nodeType == kNodeStates) {
        if (command == kCmdDelete)
            return deleteFolderObjects(tree, node);
        return mode == kModeNew ? runStateEditor(lib, node, mode, treeWindow(tree), nullptr, 0) : 0;
    }
    if (!mode)
        return 0;
    const int stored = runStateEditor(lib, node, mode, treeWindow(tree), vyxcfgNodeName(node), 0);
    return mode == kModeNew || mode == kModeCopy ? stored : 0;
}

} // namespace cfgtw

HRESULT vyxstatecfg_cmdCfgViewByName(const char* name, ClientLib* lib, plat::HWND window, LONG cache)
{
    try {
        if (lib && name)
            cfgtw::runStateEditor(lib, nullptr, cfgtw::kModeView, window, name, cache);
    } catch (...) {
    }
    return 0;
}
