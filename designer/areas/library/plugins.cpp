// designer/areas/library/plugins.cpp — a library's plug-in configurations in
// the designer's tree: their folder under the library area (never under an
// administration area), one node per configuration, the editor in its four
// modes, deleting them all and dropping them into another library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/plugindlgs.h"

#include "core/objects/records/cfgrecords.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfglb {
namespace {

constexpr LONG kPlKindPlugin = 14;

void listPlugins(CfgNode* folder)
{
    CfgNode node{};
    node.nodeType = kNodePlugin;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = kPlKindPlugin;
    node.stored = 1;
    node.draggable = 1;
    listFolderObjects(folder, node, kPlKindPlugin, kPlKindPlugin, true);
}

int runPluginEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kPlKindPlugin, mode);
    if (!record)
        return 0;
    PluginDialog dialog(lib, record.as<PluginCfg>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace

void pluginsExpand(CfgNode* node)
{
    if (node->nodeType == kNodeLibraryArea) {
        addFamilyFolder(node, {kNodePluginFolder, 27, 28, kPlKindPlugin, 20113, "Plug-ins", true});
    } else if (node->nodeType == kNodePluginFolder) {
        listPlugins(node);
    }
}

int pluginsCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return familyCommand(tree, node, command, node->nodeType == kNodePluginFolder, runPluginEditor, kPlKindPlugin,
                         listPlugins);
}

int pluginsDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    return familyDrop(tree, dragged, target, kNodePlugin, kPlKindPlugin, kNodePluginFolder, listPlugins);
}

} // namespace cfglb
