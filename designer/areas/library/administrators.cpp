// designer/areas/library/administrators.cpp — the administrators of a
// library or of one administration area: the groups and users folders below
// the administrators node, the linked groups and users, linking more of
// them, unlinking them all, and dropping groups and users onto another
// administrators node of the same library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

namespace cfglb {
namespace {

constexpr LONG kAdKindGroup = 30;
constexpr LONG kAdKindUser = 31;
constexpr LONG kAdScopeRights = 0;
constexpr LONG kAdKindEnvironment = 69;

struct MemberFolder {
    SHORT folder;
    SHORT member;
    LONG kind;
    UINT nameId;
    const char* fallback;
};
constexpr MemberFolder kAdFolders[] = {
    {kNodeAdminGroups, kNodeAdminGroup, kAdKindGroup, 20106, "Groups"},
    {kNodeAdminUsers, kNodeAdminUser, kAdKindUser, 20107, "Users"},
};

const MemberFolder* memberFolderOf(SHORT nodeType)
{
    for (const MemberFolder& f : kAdFolders)
        if (f.folder == nodeType || f.member == nodeType)
            return &f;
    return nullptr;
}

// An area's administrators are linked below the area's administration
// environment, where the server looks for them; a library's at the top.
// The area's element, or false for the library's administrators.
bool areaElement(CfgNode* node, DmObjHeader& element)
{
    CfgNode* area = nullptr;
    if (FAILED(vyxcfgutil_cfgobjGetParentNodeByType(&area, node, kNodeAdminArea)) || !area)
        return false;
    element = {};
    element.objType = kAdKindEnvironment;
    vyxutil_utlSafeStrcpy(element.achName, sizeof element.achName, area->header.achName);
    return true;
}

void putAreaInFront(CfgLink& path, CfgNode* node)
{
    DmObjHeader area{};
    if (areaElement(node, area))
        putInFront(path, area);
}

// The members linked to the administrators object above the folder; none
// where the folder has no link path.
void listMembers(CfgNode* folder)
{
    const MemberFolder* f = memberFolderOf(folder->nodeType);
    if (!f)
        return;
    CfgNode node{};
    node.nodeType = f->member;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = f->kind;
    node.stored = 1;
    node.draggable = 1;
    DmObjHeader area{};
    listFolderObjects(folder, node, f->kind, f->kind, false, areaElement(folder, area) ? &area : nullptr);
    const bool rights = SUCCEEDED(vyxcfgutil_cfgobjVerifyAdminRights(folder, kAdScopeRights, {}, 0));
    for (DWORD i = 0; i < folder->childCount; ++i)
        vyxcfgNodeChild(folder, i)->editable = rights ? 1 : 0;
}

HRESULT linkMember(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, bool last, const MemberFolder& f)
{
    ClientLib* from = nullptr;
    ClientLib* to = nullptr;
    if (!dropAllowed(dragged, target, &from, &to) || from != to)
        return E_FAIL;   // groups and users belong to their own library
    LinkPlan plan;
    if (!planLink(plan, dragged, target, f.kind))
        return E_FAIL;
    putAreaInFront(plan.destination, target);
    const HRESULT hr = vyxcfgutil_cfgobjProcessCfgLinkCmd(&plan.destination, &plan.source, to, treeWindow(tree),
                                                          kCfgLinkAddWithLinks);
    if (last && plan.holder)
        vyxcfgutil_cfgobjRefreshNodeInTree(0, plan.holder, f.folder, 0, tree ? tree->tree : plat::HWND{});
    return hr;
}

int linkMore(CVyxCfgTreeCtrl* tree, CfgNode* node, const MemberFolder& f)
{
    ClientLib* lib = nullptr;
    if (FAILED(vyxcfgutil_cfgGetVyxLibPtrFromCfgObj(&lib, node)) || !lib)
        return 0;
    CfgLink path{};
    path.hdr.objType = vyxDmObjTypeCfgLink;
    vyxcfgutil_cfgobjBuildCfgLinkPath(&path, node);
    putAreaInFront(path, node);
    if (f.kind == kAdKindGroup)
        vyxcfgutil_BuildGroupCfgLink(&path, lib, treeWindow(tree));
    else
        vyxcfgutil_BuildUserCfgLink(&path, lib, treeWindow(tree));
    return 1;
}

} // namespace

bool isAdministratorsNode(SHORT nodeType)
{
    return nodeType == kNodeAdministrators || memberFolderOf(nodeType) != nullptr;
}

void administratorsExpand(CfgNode* node)
{
    if (node->nodeType == kNodeAdministrators) {
        for (const MemberFolder& f : kAdFolders) {
            CfgNode folder{};
            folder.nodeType = f.folder;
            folder.image = 13;
            folder.openImage = 14;
            folder.header.objType = f.kind;
            vyxutil_utlSafeStrcpy(folder.header.achName, sizeof folder.header.achName,
                                  editorString(f.nameId, f.fallback).c_str());
            folder.editable = 1;
            folder.draggable = 1;
            folder.hasChildren = 1;
            folder.refreshAnchor = 1;
            vyxcfgutil_cfgobjAddToList(&folder, node);
        }
    } else if (const MemberFolder* f = memberFolderOf(node->nodeType); f && f->folder == node->nodeType) {
        listMembers(node);
    }
}

int administratorsCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    if (command == kAreaCmdAbout) {
        vyxutilcfg_cmdAbout();
        return 0;
    }
    const MemberFolder* f = memberFolderOf(node->nodeType);
    if (!f)
        return 0;
    const bool onFolder = f->folder == node->nodeType;
    if (command == kAreaCmdNew) {
        if (!onFolder)
            *refresh = node->parent.get();
        return linkMore(tree, node, *f);
    }
    if (command == kAreaCmdDelete && onFolder)
        return deleteListed(tree, node, f->kind, listMembers);
    return 0;
}

int administratorsDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    const MemberFolder* f = memberFolderOf(dragged->nodeType);
    if (!f)
        return 0;
    if (f->member == dragged->nodeType)
        return linkMember(tree, dragged, target, true, *f);
    CfgNode copy = listedCopy(dragged, listMembers);
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (linkMember(tree, vyxcfgNodeChild(&copy, i), target, i + 1 == copy.childCount, *f) != 0)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

} // namespace cfglb
