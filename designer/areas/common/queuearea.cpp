// designer/areas/common/queuearea.cpp — what the print and rendition
// areas share over the areas' frame.

#include "designer/areas/common/queuearea.h"
#include "designer/areas/common/grouplist.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/control.h"
#include "platform/winerror.h"

namespace cfgarea {

bool hasRights(CfgNode* node) { return SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(node, kScopeRights, {}, 0)); }

void showGroupRows(plat::Control* list, const std::vector<GroupRow>& rows, UINT equals, UINT contains, UINT mark)
{
    list->clearItems();
    for (const GroupRow& r : rows) {
        const int row = list->addItem(r.target);
        list->setItemText(row, 1, r.property);
        list->setItemText(row, 2, r.value);
        list->setItemText(row, 3, areaString(r.compare == 1 ? contains : equals));
        list->setItemText(row, 4, r.isDefault ? areaString(mark) : " ");
    }
}

std::string dateTimeText(LONG seconds)
{
    char when[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, seconds);
    return when;
}

CfgNode makeNode(SHORT area, SHORT type, UINT nameId, SHORT image, LONG objectType)
{
    CfgNode node{};
    node.area = area;
    node.nodeType = type;
    node.image = image;
    node.openImage = static_cast<SHORT>(image + 1);
    node.header.objType = objectType;
    vyxutil_utlSafeStrcpy(node.header.achName, sizeof node.header.achName, areaString(nameId, 64).c_str());
    return node;
}

LONG folderRights(CfgNode* parent)
{
    CfgNode* owner = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentCfgNode(&owner, parent)) || !owner)
        return 1;
    return owner->header.objType == kAdminAreaKind ? 1 : 0;
}

void listConfigurations(CfgNode* folder, CfgNode templateNode)
{
    templateNode.parent = plat::Slot<CfgNode>{};
    listFolderObjects(folder, templateNode);
}

bool genericCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result)
{
    result = 0;
    switch (command) {
    case kCmdAbout: vyxutilcfg_cmdAbout(); return true;
    case kCmdDelete:
        if (node->stored != 1)
            return false;
        result = genericDelete(tree, node);
        return true;
    default: return frameCommand(tree, node, command);
    }
}

bool commonSteps(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, int& result)
{
    *refresh = refreshTarget(node, command);
    return genericCommand(tree, node, command, result);
}

int openEditor(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG mode, EditorRun editor)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib || !editor)
        return 0;
    char adminArea[sizeof node->header.achName]{};
    vyxcfgutil_cfgobjGetAdminArea(adminArea, node);
    const char* name = mode == kModeNew ? "" : node->header.achName;
    const char* oldName = mode == kModeCopy ? node->header.achName : "";
    const int stored = editor(lib, name, oldName, adminArea, mode, treeWindow(tree));
    return mode == kModeNew || mode == kModeCopy ? stored : 0;
}

int dropListed(CfgNode* folder, const std::function<void(CfgNode*)>& lister,
               const std::function<int(CfgNode* config, LONG last, LONG* states)>& drop)
{
    CfgNode copy = listedCopy(folder, lister);
    // Asked once and kept: ask, no mark, overwrite, links, users and groups.
    LONG states[5] = {1, 1, 0, 1, 1};
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (drop(vyxcfgNodeChild(&copy, i), i + 1 == copy.childCount ? 1 : 0, states) != 0)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

// ---- Entry points --------------------------------------------------------------------------

int areaExpandNode(const AreaParts& a, CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        if (CfgNode* node = vyxcfgTreeNode(tree, item))
            a.expand(tree, item, node);
    } catch (...) {
    }
    return 0;
}

int areaProcessCmd(const AreaParts& a, CVyxCfgTreeCtrl* tree, CfgNode* node, int command)
{
    try {
        if (node && node->area == a.area) {
            CfgNode* refresh = nullptr;
            refreshAfter(tree, a.route(&refresh, tree, node, command), refresh);
        }
    } catch (...) {
    }
    return 0;
}

namespace {
std::string commandText(LONG id) { return areaString(static_cast<UINT>(id), 256); }
} // namespace

int areaPopupMenu(const AreaParts& a, const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        runPopupMenu(point, popup, tree, item, a.table, commandText, a.route);
        return point && popup ? 0 : static_cast<int>(E_FAIL);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}

int areaBuildCmdInterfaces(const AreaParts& a, CVyxCfgTreeCtrl* tree, plat::TreeItem item)
{
    try {
        CfgNode* node = vyxcfgTreeNode(tree, item);
        if (node && node->area == a.area)
            addToolbarButtons(tree, a.table(node), commandText);
    } catch (...) {
    }
    return 0;
}

int areaHandleDrop(const AreaParts& a, CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    try {
        if (!dragged || !target || dragged->area != a.area)
            return 0;
        return a.drop(tree, dragged, target);
    } catch (...) {
        return static_cast<int>(E_FAIL);
    }
}

int areaServiceAdvanced(const AreaParts& a, utlVyxList* processes, void* library, plat::HWND parent)
{
    try {
        runServiceAdvanced(processes, static_cast<ClientLib*>(library), parent, a.serviceKind, a.serviceTexts);
    } catch (...) {
    }
    return 0;
}

} // namespace cfgarea
