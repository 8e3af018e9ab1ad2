// designer/areas/library/adminareas.cpp — the administration areas of a
// library in the designer's tree: the areas a user may see (all of them for
// a library administrator, otherwise those he administers), their editor,
// and deleting them all. Areas are never dropped.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/namedtextdlg.h"

#include "core/objects/records/cfgrecords.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfglb {
namespace {

constexpr LONG kAaKindArea = 69;
constexpr LONG kAaKindAreaAdmin = 36;
constexpr LONG kAaScopeLibraryAdmin = 35;

void listAreas(CfgNode* folder)
{
    CfgNode node{};
    node.nodeType = kNodeAdminArea;
    node.image = 9;
    node.openImage = 10;
    node.header.objType = kAaKindArea;
    node.stored = 1;
    node.hasChildren = 1;
    node.editable = 1;
    vyxcfgutil_cfgobjBuildCfgList(&node, folder, kAaKindArea);
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, folder)) || !lib)
        return;
    const bool libraryAdmin = SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(folder, kAaScopeLibraryAdmin, {}, 0));
    for (DWORD i = folder->childCount; i-- > 0;) {
        CfgNode* area = vyxcfgNodeChild(folder, i);
        LONG status = 0;
        if (FAILED(vyxcfgutil_cfgobjGetLibraryAdminStatus(&status, kAaKindAreaAdmin, area->header.achName, lib)))
            status = 0;
        area->adminStatus = status == 1 ? 1 : 0;
        if (libraryAdmin || area->adminStatus == 1)
            area->editable = area->adminStatus;
        else
            vyxcfgutil_cfgobjDeleteFromList(i, vyxcfgNodeChildList(folder));
    }
}

int runAreaEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kAaKindArea, mode);
    if (!record)
        return 0;
    if (mode != kModeView)
        record.as<DmObj>()->hdr.achName2[0] = '\0';   // an area belongs to no area but in View
    NamedTextDialog dialog(adminAreaSpec(), lib, record.as<DmObj>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace

void adminAreasExpand(CfgNode* node)
{
    if (node->nodeType == kNodeAdminAreas)
        listAreas(node);
}

int adminAreasCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    return familyCommand(tree, node, command, node->nodeType == kNodeAdminAreas, runAreaEditor, kAaKindArea,
                         listAreas);
}

} // namespace cfglb
