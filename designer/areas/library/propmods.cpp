// designer/areas/library/propmods.cpp — property modifications in the
// designer's tree: their folder under the library area and each
// administration area, the two link folders other areas make under their
// objects, the editor in its four modes, and drops that link a
// modification to another object or replicate it into another library.

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/areas/library/propmoddlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/msgformat.h"
#include "platform/winerror.h"

#include <cstring>

namespace cfglb {
namespace {

constexpr UINT kPmStringPropModFolder = 20105;
constexpr UINT kPmStringLinkQuestion = 22058;
constexpr UINT kPmStringLinkCaption = 22059;
constexpr LONG kPmKindPropMod = vyxDmObjTypePropMod;
constexpr LONG kPmKindFirstLinks = 54;
constexpr LONG kPmKindSecondLinks = 55;
constexpr LONG kPmKindLifecycleState = 10;
constexpr LONG kPmKindAction = 13;
constexpr LONG kPmKindPrintCfg = 23;
constexpr LONG kPmKindRenditionCfg = 25;
constexpr LONG kPmScopeLibraryAdmin = 35;

struct FolderKind {
    SHORT folder;
    SHORT object;
    LONG kind;
};
constexpr FolderKind kPmFolders[] = {
    {kNodePropModFolder, kNodePropMod, kPmKindPropMod},
    {kNodePropModFirstLinks, kNodePropModFirstLink, kPmKindFirstLinks},
    {kNodePropModSecondLinks, kNodePropModSecondLink, kPmKindSecondLinks},
};

const FolderKind* folderKindOf(SHORT nodeType)
{
    for (const FolderKind& f : kPmFolders)
        if (f.folder == nodeType || f.object == nodeType)
            return &f;
    return nullptr;
}


CfgNode objectTemplate(const FolderKind& f)
{
    CfgNode node{};
    node.nodeType = f.object;
    node.image = 15;
    node.openImage = 16;
    node.header.objType = f.kind;
    node.stored = 1;
    node.draggable = 1;
    return node;
}

// The objects below a folder: the area's own at library or area level
// (the link folders only list links), else the links below the folder's
// configuration object.
void listObjects(CfgNode* folder)
{
    if (const FolderKind* f = folderKindOf(folder->nodeType))
        listFolderObjects(folder, objectTemplate(*f), kPmKindPropMod, f->kind, f->kind == kPmKindPropMod);
}

struct ReplicateAnswers {
    LONG ask = 1, noMark = 0, overwrite = 0, links = 0, usersAndGroups = 0;
};

// Which link list of the owning object the dropped modification joins;
// 0 when the question was cancelled.
LONG linkKindFor(SHORT targetType, LONG draggedKind, LONG ownerKind, const char* name, plat::HWND window)
{
    if (targetType == kNodePropModFirstLinks || targetType == kNodePropModFirstLink)
        return kPmKindFirstLinks;
    if (targetType == kNodePropModSecondLinks || targetType == kNodePropModSecondLink)
        return kPmKindSecondLinks;
    if (draggedKind != kPmKindPropMod)
        return draggedKind;
    if (ownerKind == kPmKindAction)
        return kPmKindSecondLinks;
    if (ownerKind != kPmKindLifecycleState && ownerKind != kPmKindPrintCfg && ownerKind != kPmKindRenditionCfg)
        return draggedKind;
    std::string question;
    plat::formatMessage(question,
                        editorString(kPmStringLinkQuestion, "Link %1 to be carried out after the step? "
                                                      "(No: before the step)")
                            .c_str(),
                        {std::string(name)});
    const int answer = plat::messageBox(window, question, editorString(kPmStringLinkCaption, "Property Modification"),
                                        plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION);
    if (answer == plat::IDYES)
        return kPmKindSecondLinks;
    if (answer == plat::IDNO)
        return kPmKindFirstLinks;
    return 0;
}

HRESULT dropObject(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, LONG refresh, ReplicateAnswers& answers)
{
    ClientLib* from = nullptr;
    ClientLib* to = nullptr;
    if (!dropAllowed(dragged, target, &from, &to))
        return E_FAIL;
    const plat::HWND window = treeWindow(tree);
    if (from != to) {
        if (FAILED(vyxcfgutil_cfgobjVerifyAdminRights(target, kPmScopeLibraryAdmin, {}, 0)))
            return 0;
        DmObj* record = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&record, from->session.hdr.libType, kPmKindPropMod, nullptr)))
            return E_FAIL;
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, dragged->header.achName);
        const HRESULT hr = vyxcfgutil_cfgobjReplicate(record, to, from, &answers.ask, &answers.noMark,
                                                      &answers.overwrite, &answers.links, &answers.usersAndGroups,
                                                      1, window);
        vyxdmobj_ObjectAllocFree(&record);
        return hr;
    }
    LONG draggedKind = kPmKindPropMod;
    vyxcfgutil_cfgobjGetDmObjectTypeFromCfgObjType(&draggedKind, dragged->nodeType);
    LinkPlan plan;
    if (!planLink(plan, dragged, target, draggedKind))
        return E_FAIL;
    const LONG linkKind = linkKindFor(target->nodeType, draggedKind, plan.ownerKind, dragged->header.achName, window);
    if (linkKind == 0)
        return 0;
    plan.destination.aNodes[plan.destination.lNodeCount - 1].objType = linkKind;
    const HRESULT hr =
        vyxcfgutil_cfgobjProcessCfgLinkCmd(&plan.destination, &plan.source, to, window, kCfgLinkAddWithLinks);
    if (refresh == 1 && plan.holder) {
        const SHORT folder = linkKind == kPmKindFirstLinks    ? kNodePropModFirstLinks
                             : linkKind == kPmKindSecondLinks ? kNodePropModSecondLinks
                                                              : kNodePropModFolder;
        vyxcfgutil_cfgobjRefreshNodeInTree(0, plan.holder, folder, 0, tree ? tree->tree : plat::HWND{});
    }
    return hr;
}

} // namespace

void propModExpand(CfgNode* node)
{
    if (node->nodeType == kNodeLibraryArea || node->nodeType == kNodeAdminArea)
        addFamilyFolder(node, {kNodePropModFolder, 29, 30, kPmKindPropMod, kPmStringPropModFolder,
                               "Property Modifications"});
    else if (folderKindOf(node->nodeType) && folderKindOf(node->nodeType)->folder == node->nodeType)
        listObjects(node);
}

bool isPropModNode(SHORT nodeType) { return folderKindOf(nodeType) != nullptr; }

int propModCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    (void)refresh;
    const FolderKind* f = folderKindOf(node->nodeType);
    return f ? familyCommand(tree, node, command, f->folder == node->nodeType, runPropModEditor, kPmKindPropMod,
                             listObjects)
             : 0;
}

int propModDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target)
{
    const FolderKind* f = folderKindOf(dragged->nodeType);
    if (!f)
        return 0;
    ReplicateAnswers answers;
    if (f->object == dragged->nodeType)
        return dropObject(tree, dragged, target, 1, answers);
    CfgNode copy = listedCopy(dragged, listObjects);
    for (DWORD i = 0; i < copy.childCount; ++i)
        if (dropObject(tree, vyxcfgNodeChild(&copy, i), target, i + 1 == copy.childCount ? 1 : 0, answers) != 0)
            break;
    vyxcfgutil_cfgobjFree(&copy);
    return 0;
}

int runPropModEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    EditedRecord record(lib, node, kPmKindPropMod, mode);
    if (!record)
        return 0;
    PropModDialog dialog(lib, record.as<PropModCfg>(), mode, record.oldName());
    dialog.doModal(owner);
    return mode != kModeModify && dialog.stored() ? 1 : 0;
}

} // namespace cfglb
