// designer/areas/library/doctemplates.cpp — document templates in the
// designer's tree: their folder under the library area and each
// administration area, the templates or a linking object's links, the
// editor in its four modes, and drops that link or replicate templates.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/doctemplatedlg.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfglb {
namespace {

constexpr UINT kDtStringTemplateFolder = 20109;
constexpr LONG kDtKindTemplate = vyxDmObjTypeDocTemplateCfg;

void listTemplates(CfgNode* folder)
{
    CfgNode node{};
    node.nodeType = kNodeDocTemplate;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = kDtKindTemplate;
    node.stored = 1;
    node.draggable = 1;
    listFolderObjects(folder, node, kDtKindTemplate, kDtKindTemplate, true);
}

} // namespace

void docTemplateExpand(CfgNode* node)
{
    if (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeAdminArea)
        addFamilyFolder(node, {kNodeDocTemplateFolder, 23, 24, kDtKindTemplate, kDtStringTemplateFolder,
                               "Document Templates"});
    else if (node->nodeType == kNodeDocTemplateFolder)
        listTemplates(node);
}

int docTemplateCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return familyCommand(tree, node, command, node->nodeType == kNodeDocTemplateFolder, runDocTemplateEditor,
                         kDtKindTemplate, listTemplates);
}

int docTemplateDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    return familyDrop(tree, dragged, target, kNodeDocTemplate, kDtKindTemplate, kNodeDocTemplateFolder, listTemplates);
}

int runDocTemplateEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kDtKindTemplate, mode);
    if (!record)
        return 0;
    DocTemplateDialog dialog(lib, record.as<DocTemplateCfg>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace cfglb
